// Columns: type setters through the type rules, validation, images, the
// three column expressions with the columns they read, the row layout of the
// column list and the alteration flags of a changed column.
#include "dbengine/catalog/columns.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/datatypes.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/validator.h"

namespace dbengine {

namespace {

// Validate applies the length bounds to CHAR and BYTE columns and the scale bounds to DECIMAL
// columns. Both ends are included, so a length of 1024 passes and 1025 raises.
constexpr int32_t kMinCharLength = 1;
constexpr int32_t kMaxCharLength = 1024;
constexpr int32_t kMinScale = 0;
constexpr int32_t kMaxScale = 4;
constexpr int32_t kMaxCompression = 9;
constexpr int32_t kLobRowSpace = 9;  // null indicator and the 8-byte BLOB reference
constexpr int32_t kMaxColumns = 2048;

// A + B, held at the int32 bounds (sizes read from a damaged image must not
// overflow the layout).
int32_t SaturatedSum(int32_t A, int32_t B) {
    // The sum is formed in 64 bits, where two int32 values cannot overflow, and only then clamped.
    // For example 2147483647 + 1 gives 2147483648 here and returns 2147483647, where a plain int32
    // addition would be undefined behaviour.
    const int64_t sum = static_cast<int64_t>(A) + B;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool IsLob(int32_t DataType) {
    return DataType == static_cast<int32_t>(DATATYPE_LOB);
}

// The text of an expression, empty when there is none.
const std::string& TextOf(const TBVXColumnExpr* Expr) {
    static const std::string empty;
    return Expr ? Expr->Text : empty;
}

// Shared body of the plain setters. Assigning the value a field already holds does nothing, so
// Changed is reported only for a real difference. Setters with side effects on other fields do not
// go through here.
template <class Value>
void SetChanged(TBVXColumn& Column, Value& Field, const Value& NewValue) {
    if (Field == NewValue) return;
    Field = NewValue;
    Column.Changed(true);
}

// Sorts a reference list by ID without duplicates.
void Tidy(TBVXSelectedColumns* List) {
    if (!List) return;
    List->SortByID();
    List->RemoveDuplicateIDs();
}

// Matches by ID and not by pointer, and a missing list holds nothing. The ID says nothing about
// the kind of object, so callers first make sure that the object they ask about is a column.
bool ListHas(const TBVXSelectedColumns* List, int32_t AID) {
    if (!List) return false;
    for (int32_t i = 0; i < List->Count; ++i)
        if (List->GetItem(i)->ID == AID) return true;
    return false;
}

// Removes every reference with the ID from a non-owning list.
void RemoveID(TBVXSelectedColumns* List, int32_t AID) {
    if (!List) return;
    // Walks from the end because Delete shifts the later entries down. With IDs 7, 7, 3 and AID 7,
    // the entries at 1 and 0 both go; a forward walk would step over the second 7 after deleting
    // the first.
    for (int32_t i = List->Count - 1; i >= 0; --i)
        if (List->GetItem(i)->ID == AID) List->Delete(i);
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXSelectedColumns
// ---------------------------------------------------------------------------

TBVXSelectedColumns::TBVXSelectedColumns(TBVXConfig* ARoot) : TBVXSelectedConfigObjects(ARoot) {}

// The bounds check is the one in at(): an index past the end, or a negative one turned into a huge
// size_t, throws std::out_of_range. The cast is unchecked, so nothing but columns may be put in
// this list.
TBVXColumn* TBVXSelectedColumns::GetItem(int32_t Index) const {
    return static_cast<TBVXColumn*>(Items.at(static_cast<size_t>(Index)));
}

// ---------------------------------------------------------------------------
// Column expressions
// ---------------------------------------------------------------------------

void BindColumnReference(TBVXExprToken* Token, const TBVXColumn& Column) {
    // Index takes the column's position in its list, which is what ReferencedColumn later uses to
    // get from the token back to the column. The type fields are copied, so a token bound before
    // the column's type changes keeps the old type until it is bound again.
    Token->Index = Column.Position;
    Token->DataType = Column.DataType;
    Token->SubType = Column.SubType;
    Token->Length = Column.Length;
    Token->Scale = Column.Scale;
    Token->Collation = Column.Collation;
}

// AColumn must not be null, but its Catalog may be. A column without a catalog belongs to a
// free-standing column list, and the methods below then use that list's own parser, validator and
// builder in place of the catalog's.
TBVXColumnExpr::TBVXColumnExpr(TBVXColumn* AColumn) : TBVXCatalogExpr(AColumn) {
    SetCatalog(AColumn->Catalog);
}

// The cast needs no check because the constructor accepts nothing but a TBVXColumn as the owner.
TBVXColumn& TBVXColumnExpr::GetColumn() const {
    return *static_cast<TBVXColumn*>(Owner);
}

void TBVXColumnExpr::GetDescription(std::string& Text) {
    Text = "column expression";
}

// Picks the parser: the catalog's way when the column has a catalog, otherwise the Parser of the
// column's list. A column that is in no list either passes a null parser on to ParseWith.
TBVXExprToken* TBVXColumnExpr::ParseColumnText(ParsePermissions Flags) {
    TBVXColumn& column = GetColumn();
    if (column.Catalog) return ParseWith(&TBVXExprParser::ParseExpression, Flags);
    TBVXColumns* list = column.GetColumns();
    return ParseWith(list ? list->Parser : nullptr, &TBVXExprParser::ParseExpression, Flags);
}

// The default parse passes ppNoUserFunctions. Generated and default expressions override this
// method and parse with no flags.
TBVXExprToken* TBVXColumnExpr::Parse() {
    return ParseColumnText(ppNoUserFunctions);
}

// The expression is validated against the type and subtype of its own column, so a change of the
// column's type also changes what its expressions may yield.
void TBVXColumnExpr::Validate() {
    TBVXColumn& column = GetColumn();
    if (column.Catalog) {
        ValidateAs(column.DataType, column.SubType);
        return;
    }
    TBVXColumns* list = column.GetColumns();
    ValidateWith(list ? list->Validator : nullptr, column.DataType, column.SubType);
}

// Without a catalog or an owning table there is no schema to look up, and the name falls back to
// "Default".
void TBVXColumnExpr::GetDefaultSchemaName(const TBVXExprToken* Token, std::string& Name) {
    (void)Token;
    TBVXColumn& column = GetColumn();
    TBVXConfigObject* table = column.GetTable();
    Name = column.Catalog && table ? column.Catalog->GetTableSchemaName(table) : "Default";
}

void TBVXColumnExpr::GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) {
    (void)Token;
    TBVXColumn& column = GetColumn();
    TBVXConfigObject* table = column.GetTable();
    Name = column.Catalog && table ? table->GetName() : std::string();
}

TBVXConfigObject* TBVXColumnExpr::GetOwnerTable() {
    return GetColumn().GetTable();
}

// Binds names while compiling. With a catalog the base class does all of it; without one only
// column references are resolved, by name within the column's own list, and other kinds of token
// are left as they are.
void TBVXColumnExpr::BindToken(TBVXExprToken* Token, TokenKind Kind) {
    TBVXColumn& column = GetColumn();
    if (column.Catalog) {
        TBVXCatalogExpr::BindToken(Token, Kind);
        return;
    }
    if (Kind != TokenKind::tkColumnReference) return;
    try {
        TBVXColumns* list = column.GetColumns();
        if (!list) return;
        // The true argument makes an unknown name raise instead of returning null, which is why
        // the result is dereferenced unchecked. The handler below passes the failure on through
        // RaiseAtToken, tied to the token that caused it.
        auto* found = static_cast<TBVXColumn*>(list->FindByName(Token->Name, true));
        BindColumnReference(Token, *found);
    } catch (...) {
        RaiseAtToken(Token);
    }
}

void TBVXColumnExpr::BuildText(const TBVXExprToken* Token, bool Plan, bool Costs, bool ParamValues,
                               std::string& AText) {
    TBVXColumn& column = GetColumn();
    if (column.Catalog) {
        TBVXCatalogExpr::BuildText(Token, Plan, Costs, ParamValues, AText);
        return;
    }
    TBVXColumns* list = column.GetColumns();
    BuildWith(list ? list->Builder : nullptr, Token, false, Plan, Costs, ParamValues, AText);
}

// Turns a bound token back into a column of this column's own list, or returns null. A token that
// carries a Reference belongs to another token, so its Index is no position in this list, and an
// Index outside 0 to Count - 1 is refused too.
TBVXColumn* TBVXColumnExpr::ReferencedColumn(const TBVXExprToken* Token) const {
    if (Token->Kind != TokenKind::tkColumnReference || Token->Reference) return nullptr;
    TBVXColumns* list = GetColumn().GetColumns();
    if (!list || Token->Index < 0 || Token->Index >= list->Count) return nullptr;
    return list->GetItem(Token->Index);
}

namespace {

// The shared notifications of generated and computed expressions.
void RecordReadColumn(TBVXColumn& Column, TBVXColumn* Read) {
    // Adds without looking for duplicates: an expression such as A + A may record A twice.
    // AfterCompile then sorts the list and drops the repeats.
    if (Read && Column.ReferencedColumns) Column.ReferencedColumns->Add(Read);
}

// Any call sets UsesFunctions; a call of a user function also records it.
void RecordFunctionCall(TBVXColumn& Column, const TBVXExprToken& Call) {
    Column.UsesFunctions = true;
    TBVXFunction* called = FindCalledFunction(Column.Catalog, Call);
    if (called && Column.ReferencedFunctions) Column.ReferencedFunctions->Add(called);
}

void TidyFunctions(TBVXSelectedFunctions* List) {
    if (!List) return;
    List->SortByID();
    List->RemoveDuplicateIDs();
}

void TidyGenerateLists(TBVXColumn& Column) {
    Tidy(Column.ReferencedColumns.get());
    TidyFunctions(Column.ReferencedFunctions.get());
}

// The cast keeps objects of other kinds out, since the list compares bare IDs and a column could
// carry the same number as a function.
bool CallsFunction(const TBVXSelectedFunctions* List, const TBVXConfigObject& Target) {
    return List && dynamic_cast<const TBVXFunction*>(&Target) && List->HoldsID(Target.ID);
}

// The column leaves the dependents of the columns it read, and forgets them.
void UnregisterReads(TBVXColumn& Column) {
    // The back links must go first: the list of columns read is the only way to find whose
    // DependentColumns mention this column. Clearing it before the loop would leave those entries
    // behind. This undoes for one reader what BuildDependentColumns sets up.
    if (Column.ReferencedColumns) {
        for (int32_t i = 0; i < Column.ReferencedColumns->Count; ++i)
            RemoveID(Column.ReferencedColumns->GetItem(i)->DependentColumns.get(), Column.ID);
        Column.ReferencedColumns->Clear();
    }
    Column.UsesFunctions = false;
    if (Column.ReferencedFunctions) Column.ReferencedFunctions->Clear();
}

}  // namespace

TBVXGeneratedColumnExpr::TBVXGeneratedColumnExpr(TBVXColumn* AColumn) : TBVXColumnExpr(AColumn) {}

void TBVXGeneratedColumnExpr::GetDescription(std::string& Text) {
    Text = "generated column expression";
}

// A generated expression needs a catalog. In a free-standing column list there is no tree at all,
// unlike the base class, which parses there with the list's parser.
TBVXExprToken* TBVXGeneratedColumnExpr::Parse() {
    if (!GetColumn().Catalog) return nullptr;
    return ParseWith(&TBVXExprParser::ParseExpression, 0);
}

void TBVXGeneratedColumnExpr::NoticeColumnReference(TBVXExprToken* Token) {
    RecordReadColumn(GetColumn(), ReferencedColumn(Token));
}

void TBVXGeneratedColumnExpr::NoticeFunctionCall(TBVXExprToken* Token) {
    RecordFunctionCall(GetColumn(), *Token);
}

void TBVXGeneratedColumnExpr::AfterCompile() {
    TidyGenerateLists(GetColumn());
}

void TBVXGeneratedColumnExpr::AfterUncompile() {
    UnregisterReads(GetColumn());
}

TBVXComputedColumnExpr::TBVXComputedColumnExpr(TBVXColumn* AColumn) : TBVXColumnExpr(AColumn) {}

void TBVXComputedColumnExpr::GetDescription(std::string& Text) {
    Text = "computed column expression";
}

void TBVXComputedColumnExpr::NoticeColumnReference(TBVXExprToken* Token) {
    RecordReadColumn(GetColumn(), ReferencedColumn(Token));
}

void TBVXComputedColumnExpr::NoticeFunctionCall(TBVXExprToken* Token) {
    RecordFunctionCall(GetColumn(), *Token);
}

void TBVXComputedColumnExpr::AfterCompile() {
    TidyGenerateLists(GetColumn());
}

void TBVXComputedColumnExpr::AfterUncompile() {
    UnregisterReads(GetColumn());
}

TBVXDefaultColumnExpr::TBVXDefaultColumnExpr(TBVXColumn* AColumn) : TBVXColumnExpr(AColumn) {}

void TBVXDefaultColumnExpr::GetDescription(std::string& Text) {
    Text = "default column expression";
}

TBVXExprToken* TBVXDefaultColumnExpr::Parse() {
    if (!GetColumn().Catalog) return nullptr;
    return ParseWith(&TBVXExprParser::ParseExpression, 0);
}

// Columns read by a default go to lists of their own, apart from those of generated and computed
// expressions. A column can therefore have a default that reads one set of columns while its
// DependentColumns links, built from the other lists, are unaffected.
void TBVXDefaultColumnExpr::NoticeColumnReference(TBVXExprToken* Token) {
    TBVXColumn& column = GetColumn();
    TBVXColumn* read = ReferencedColumn(Token);
    if (read && column.DefaultReferencedColumns) column.DefaultReferencedColumns->Add(read);
}

// Unlike the generated and computed case, a call in a default leaves UsesFunctions alone; only a
// user function that is found gets recorded.
void TBVXDefaultColumnExpr::NoticeFunctionCall(TBVXExprToken* Token) {
    TBVXColumn& column = GetColumn();
    TBVXFunction* called = FindCalledFunction(column.Catalog, *Token);
    if (called && column.DefaultReferencedFunctions) column.DefaultReferencedFunctions->Add(called);
}

void TBVXDefaultColumnExpr::AfterCompile() {
    Tidy(GetColumn().DefaultReferencedColumns.get());
    TidyFunctions(GetColumn().DefaultReferencedFunctions.get());
}

// Only clears. Defaults never register in the DependentColumns of what they read, so there are no
// back links to take out as UnregisterReads does.
void TBVXDefaultColumnExpr::AfterUncompile() {
    if (TBVXSelectedColumns* list = GetColumn().DefaultReferencedColumns.get()) list->Clear();
    if (TBVXSelectedFunctions* list = GetColumn().DefaultReferencedFunctions.get()) list->Clear();
}

// ---------------------------------------------------------------------------
// TBVXColumn
// ---------------------------------------------------------------------------

TBVXColumn::TBVXColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObject(ARoot, ACatalog),
      DependentColumns(std::make_unique<TBVXSelectedColumns>(ARoot)) {
    // DependentColumns exists for the whole life of the column, so it is used without a null
    // check. The other reference lists are made on demand and have to be tested before use.
    DependentColumns->Parent = this;
}

TBVXColumn::~TBVXColumn() {
    // The expressions go before the lists their notifications fill.
    GenerateExpr.reset();
    ComputeExpr.reset();
    DefaultExpr.reset();
}

// The direct parent is the column list and the list's parent is the table. A column not yet added
// to a list has no table, and a list may itself have no parent, so callers must expect null.
TBVXConfigObject* TBVXColumn::GetTable() const {
    return Parent ? Parent->Parent : nullptr;
}

TBVXColumns* TBVXColumn::GetColumns() const {
    return dynamic_cast<TBVXColumns*>(Parent);
}

// The version that decides which fields a stored image holds comes from the owning list when there
// is one, because a column is loaded as part of its catalog. A column on its own uses its own
// version. WriteVersion makes the same choice for saving.
int64_t TBVXColumn::ImageVersion() const {
    if (const auto* list = dynamic_cast<const TBVXCatalogObjects*>(Parent))
        return GetCatalogVersion(*list);
    return GetVersion();
}

int64_t TBVXColumn::WriteVersion() const {
    if (const auto* list = dynamic_cast<const TBVXCatalogObjects*>(Parent))
        return GetWriteVersion(*list);
    return GetVersion();
}

void TBVXColumn::SetHidden(bool Value) {
    SetChanged(*this, Hidden, Value);
}

void TBVXColumn::SetReadOnly(bool Value) {
    SetChanged(*this, ReadOnly, Value);
}

std::string TBVXColumn::GetTypeName() const {
    return "column";
}

void TBVXColumn::CollectDependencies() {
    if (Catalog) Catalog->ReportReferencesTo(*this);
}

void TBVXColumn::BroadcastRename(const std::string& NewName) {
    if (Catalog) Catalog->RenameReferencesTo(*this, NewName);
}

// Adds this column to Target's dependencies when one of its expressions uses Target. Compiling
// comes first because the reference lists are filled by the notifications sent during compilation;
// before that they may be empty and a real reference would go unseen.
void TBVXColumn::ReportReferenceTo(TBVXConfigObject& Target) {
    Compile();
    // ListHas compares IDs only, so this flag keeps a function whose ID equals that of a column
    // read from being taken for that column.
    const bool column = dynamic_cast<TBVXColumn*>(&Target) != nullptr;
    if ((Generated || Computed) && ((column && ListHas(ReferencedColumns.get(), Target.ID)) ||
                                    CallsFunction(ReferencedFunctions.get(), Target)))
        Target.GetDependencies().Add(this);
    if (HasDefault && ((column && ListHas(DefaultReferencedColumns.get(), Target.ID)) ||
                       CallsFunction(DefaultReferencedFunctions.get(), Target)))
        Target.GetDependencies().Add(this);
}

// Compiled first so that the lists hold the references that are to get the new ID. The expression
// texts stay as they are, since they refer to objects by name.
void TBVXColumn::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    Compile();
    if (ReferencedColumns) ReferencedColumns->ChangeReferenceID(Target, NewID);
    if (ReferencedFunctions) ReferencedFunctions->ChangeReferenceID(Target, NewID);
    if (DefaultReferencedColumns) DefaultReferencedColumns->ChangeReferenceID(Target, NewID);
    if (DefaultReferencedFunctions) DefaultReferencedFunctions->ChangeReferenceID(Target, NewID);
}

// Rewrites the name inside the expression texts. Only columns and functions can be named in them,
// so a target of another kind returns at once without compiling. The lists tell whether Target is
// used at all, and a column that does not use it is not marked as changed.
void TBVXColumn::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    const bool column = dynamic_cast<TBVXColumn*>(&Target) != nullptr;
    if (!column && !dynamic_cast<TBVXFunction*>(&Target)) return;
    Compile();
    const std::string oldName = Target.GetName();
    const TokenKind kind = column ? TokenKind::tkColumnReference : TokenKind::tkFunctionCall;
    if ((Generated || Computed) && (column ? ListHas(ReferencedColumns.get(), Target.ID)
                                           : CallsFunction(ReferencedFunctions.get(), Target))) {
        if (ComputeExpr) ComputeExpr->RenameReferences(kind, oldName, NewName);
        if (GenerateExpr) GenerateExpr->RenameReferences(kind, oldName, NewName);
        Changed(true);
    }
    if (HasDefault && (column ? ListHas(DefaultReferencedColumns.get(), Target.ID)
                              : CallsFunction(DefaultReferencedFunctions.get(), Target))) {
        // HasDefault implies that DefaultExpr exists: SetHasDefault, Assign and LoadFromStream
        // each make or free the expression together with the flag. Code that sets the flag
        // directly would break this line.
        DefaultExpr->RenameReferences(kind, oldName, NewName);
        Changed(true);
    }
}

int32_t TBVXColumn::GetMemorySize() const {
    int32_t size = TBVXCatalogObject::GetMemorySize() +
                   static_cast<int32_t>(sizeof(TBVXColumn) - sizeof(TBVXCatalogObject)) +
                   static_cast<int32_t>(ErrorMessage.size() + SourceColumnName.size());
    if (GenerateExpr) size += GenerateExpr->MemorySize();
    if (ComputeExpr) size += ComputeExpr->MemorySize();
    if (DefaultExpr) size += DefaultExpr->MemorySize();
    if (ReferencedColumns) size += ReferencedColumns->GetMemorySize();
    if (ReferencedFunctions) size += ReferencedFunctions->GetMemorySize();
    if (DefaultReferencedColumns) size += DefaultReferencedColumns->GetMemorySize();
    if (DefaultReferencedFunctions) size += DefaultReferencedFunctions->GetMemorySize();
    size += DependentColumns->GetMemorySize();
    return size;
}

// The column list and the function list are made and freed as a pair, so testing one is enough.
// They are shared by the generated and the computed expression.
void TBVXColumn::MakeReferenceLists() {
    if (ReferencedColumns) return;
    ReferencedColumns = std::make_unique<TBVXSelectedColumns>(Root);
    ReferencedColumns->Parent = this;
    ReferencedFunctions = std::make_unique<TBVXSelectedFunctions>(Root);
    ReferencedFunctions->Parent = this;
}

void TBVXColumn::FreeReferenceLists() {
    UsesFunctions = false;
    ReferencedColumns.reset();
    ReferencedFunctions.reset();
}

void TBVXColumn::MakeGenerateExpr() {
    if (!GenerateExpr) GenerateExpr = std::make_unique<TBVXGeneratedColumnExpr>(this);
    MakeReferenceLists();
}

void TBVXColumn::MakeComputeExpr() {
    if (!ComputeExpr) ComputeExpr = std::make_unique<TBVXComputedColumnExpr>(this);
    MakeReferenceLists();
}

void TBVXColumn::MakeDefaultExpr() {
    if (!DefaultExpr) DefaultExpr = std::make_unique<TBVXDefaultColumnExpr>(this);
    if (!DefaultReferencedColumns) {
        DefaultReferencedColumns = std::make_unique<TBVXSelectedColumns>(Root);
        DefaultReferencedColumns->Parent = this;
        DefaultReferencedFunctions = std::make_unique<TBVXSelectedFunctions>(Root);
        DefaultReferencedFunctions->Parent = this;
    }
}

// The expression goes before its lists, the same order as in the destructor, because its
// notifications write to them.
void TBVXColumn::FreeDefaultExpr() {
    DefaultExpr.reset();
    DefaultReferencedColumns.reset();
    DefaultReferencedFunctions.reset();
}

// Copies the fields directly and not through the setters: the source's length, scale and storage
// size already fit together, and running the type rules again could alter them. A source of
// another class gets only the base part copied.
void TBVXColumn::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObject::Assign(Source);
    const auto* c = dynamic_cast<const TBVXColumn*>(&Source);
    if (!c) return;
    Offset = c->Offset;
    DataType = c->DataType;
    SubType = c->SubType;
    Length = c->Length;
    StorageSize = c->StorageSize;
    Scale = c->Scale;
    Collation = c->Collation;
    NotNull = c->NotNull;
    ErrorCode = c->ErrorCode;
    ErrorMessage = c->ErrorMessage;
    // Each expression is made or freed by its flag and takes the text and
    // the reference lists of the source.
    auto copyList = [](TBVXSelectedConfigObjects* To, const TBVXSelectedConfigObjects* From) {
        if (To && From) To->Assign(*From);
    };
    Generated = c->Generated;
    Computed = c->Computed;
    if (Generated) {
        MakeGenerateExpr();
        // Reads the source's expression unchecked and so relies on its Generated flag and its
        // expression existing together. The computed and default branches rely on the same
        // pairing.
        GenerateExpr->SetText(c->GenerateExpr->Text);
    } else {
        GenerateExpr.reset();
    }
    if (Computed) {
        MakeComputeExpr();
        ComputeExpr->SetText(c->ComputeExpr->Text);
    } else {
        ComputeExpr.reset();
    }
    if (Generated || Computed) {
        copyList(ReferencedColumns.get(), c->ReferencedColumns.get());
        copyList(ReferencedFunctions.get(), c->ReferencedFunctions.get());
        UsesFunctions = c->UsesFunctions;
    } else {
        FreeReferenceLists();
    }
    Identity = c->Identity;
    IdentityByDefault = c->IdentityByDefault;
    IdentitySeed = c->IdentitySeed;
    IdentityIncrement = c->IdentityIncrement;
    DependentColumns->Assign(*c->DependentColumns);
    HasDefault = c->HasDefault;
    if (HasDefault) {
        MakeDefaultExpr();
        DefaultExpr->SetText(c->DefaultExpr->Text);
        copyList(DefaultReferencedColumns.get(), c->DefaultReferencedColumns.get());
        copyList(DefaultReferencedFunctions.get(), c->DefaultReferencedFunctions.get());
    } else {
        FreeDefaultExpr();
    }
    Compression = c->Compression;
    SourceColumnName = c->SourceColumnName;
    SourceInUniqueKey = c->SourceInUniqueKey;
    SourceInPrimaryKey = c->SourceInPrimaryKey;
    // The value equals the field, so no type rule runs and nothing is marked as changed. The call
    // is here for its second half, which passes the copied collation on to the key columns of the
    // table's indexes.
    SetCollation(Collation);
}

// Compares the definition only. Offset follows from the neighbouring columns, and the reference
// lists and source column fields are left out as well. Expression texts are compared exactly, so a
// difference in letter case makes two columns unequal.
bool TBVXColumn::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXCatalogObject::Equals(Other)) return false;
    const auto* c = dynamic_cast<const TBVXColumn*>(&Other);
    if (!c) return false;
    return DataType == c->DataType && SubType == c->SubType && Length == c->Length &&
           StorageSize == c->StorageSize && Scale == c->Scale && Collation == c->Collation &&
           NotNull == c->NotNull && ErrorCode == c->ErrorCode && ErrorMessage == c->ErrorMessage &&
           Generated == c->Generated &&
           TextOf(GenerateExpr.get()) == TextOf(c->GenerateExpr.get()) && Identity == c->Identity &&
           IdentityByDefault == c->IdentityByDefault && IdentitySeed == c->IdentitySeed &&
           IdentityIncrement == c->IdentityIncrement && Computed == c->Computed &&
           TextOf(ComputeExpr.get()) == TextOf(c->ComputeExpr.get()) &&
           HasDefault == c->HasDefault &&
           TextOf(DefaultExpr.get()) == TextOf(c->DefaultExpr.get()) &&
           Compression == c->Compression;
}

// The order and the version tests here must mirror LoadFromStream field by field. The stream
// carries no field names, so one field more or less on either side shifts everything after it.
void TBVXColumn::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXCatalogObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteInteger(DataType);
    Stream.WriteInteger(SubType);
    Stream.WriteInteger(Length);
    Stream.WriteInteger(StorageSize);
    Stream.WriteInteger(Scale);
    // The short form ends after three more fields. LoadFromStream reads the full form only, so a
    // structure image is not something it can take back.
    if (StructureOnly) {
        Stream.WriteBoolean(Identity);
        Stream.WriteBoolean(Computed);
        Stream.WriteInteger(Compression);
        return;
    }
    const int64_t version = WriteVersion();
    Stream.WriteInteger(Collation);
    Stream.WriteBoolean(NotNull);
    if (version >= BVX_COLUMN_ERRORS_VERSION) {
        Stream.WriteInteger(ErrorCode);
        Stream.WriteString(ErrorMessage);
    }
    // This test is strict, unlike the two others: an image of exactly BVX_COLUMN_GENERATED_AFTER
    // has no generated part. The reader uses the same comparison.
    if (version > BVX_COLUMN_GENERATED_AFTER) {
        Stream.WriteBoolean(Generated);
        if (Generated) GenerateExpr->SaveToStream(Stream);
    }
    Stream.WriteBoolean(Identity);
    Stream.WriteBoolean(IdentityByDefault);
    Stream.WriteInteger(IdentitySeed);
    Stream.WriteInteger(IdentityIncrement);
    Stream.WriteBoolean(Computed);
    if (Computed) ComputeExpr->SaveToStream(Stream);
    Stream.WriteBoolean(HasDefault);
    if (HasDefault) DefaultExpr->SaveToStream(Stream);
    Stream.WriteInteger(Compression);
    Stream.WriteString(SourceColumnName);
    if (version >= BVX_COLUMN_SOURCE_KEYS_VERSION) {
        Stream.WriteBoolean(SourceInUniqueKey);
        Stream.WriteBoolean(SourceInPrimaryKey);
    }
}

// Fields are set directly, without the type rules, so a damaged image can leave values out of
// range until Validate looks at them. Fields that an older image does not hold keep the value they
// had before the load.
void TBVXColumn::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObject::LoadFromStream(Stream);
    const int64_t version = ImageVersion();
    DataType = Stream.ReadInteger();
    SubType = Stream.ReadInteger();
    Length = Stream.ReadInteger();
    StorageSize = Stream.ReadInteger();
    Scale = Stream.ReadInteger();
    Collation = Stream.ReadInteger();
    NotNull = Stream.ReadBoolean();
    if (version >= BVX_COLUMN_ERRORS_VERSION) {
        ErrorCode = Stream.ReadInteger();
        Stream.ReadString(ErrorMessage);
    }
    if (version > BVX_COLUMN_GENERATED_AFTER) {
        Generated = Stream.ReadBoolean();
        if (Generated) {
            MakeGenerateExpr();
            GenerateExpr->LoadFromStream(Stream);
        } else {
            GenerateExpr.reset();
        }
    }
    Identity = Stream.ReadBoolean();
    IdentityByDefault = Stream.ReadBoolean();
    IdentitySeed = Stream.ReadInteger();
    IdentityIncrement = Stream.ReadInteger();
    Computed = Stream.ReadBoolean();
    if (Computed) {
        MakeComputeExpr();
        ComputeExpr->LoadFromStream(Stream);
    } else {
        ComputeExpr.reset();
    }
    // Done only once both flags have been read, because the two kinds of expression share these
    // lists. Freeing them in the branch for generated columns would be premature while Computed is
    // still unknown.
    if (!Generated && !Computed) FreeReferenceLists();
    HasDefault = Stream.ReadBoolean();
    if (HasDefault) {
        MakeDefaultExpr();
        DefaultExpr->LoadFromStream(Stream);
    } else {
        FreeDefaultExpr();
    }
    Compression = Stream.ReadInteger();
    Stream.ReadString(SourceColumnName);
    if (version >= BVX_COLUMN_SOURCE_KEYS_VERSION) {
        SourceInUniqueKey = Stream.ReadBoolean();
        SourceInPrimaryKey = Stream.ReadBoolean();
    }
}

// Checks the finished column, since the setters let many combinations through. The order matters
// at the start: the later checks compare DataType with known codes, so an unknown code is refused
// first.
void TBVXColumn::Validate() {
    TBVXCatalogObject::Validate();
    // A code past the known types comes from a damaged catalog image.
    if (DataType <= 0 || DataType > static_cast<int32_t>(DATATYPE_DAYTIME)) RaiseInvalidDataType();
    const bool sized = DataType == static_cast<int32_t>(DATATYPE_CHAR) ||
                       DataType == static_cast<int32_t>(DATATYPE_BYTE);
    if (sized) {
        if (Length < kMinCharLength) RaiseSizeBelowMinimum();
        if (Length > kMaxCharLength) RaiseSizeAboveMaximum();
    }
    if (DataType == static_cast<int32_t>(DATATYPE_DECIMAL)) {
        if (Scale < kMinScale) RaiseScaleBelowMinimum();
        if (Scale > kMaxScale) RaiseScaleAboveMaximum();
    }
    // Compression belongs to LOB columns alone. A LOB passes with 0 to 9 and raises with 10, while
    // a column of another type raises with anything but 0.
    if (IsLob(DataType) ? (Compression < 0 || Compression > kMaxCompression) : Compression != 0)
        RaiseInvalidCompression();
    // An identity column must be an INTEGER and gets its values from its sequence, so a default is
    // refused. A generated column in turn refuses both identity and a default: at most one source
    // may supply the value.
    if (Identity) {
        if (DataType != static_cast<int32_t>(DATATYPE_INTEGER)) RaiseInvalidIdentityType();
        if (HasDefault) RaiseIdentityDefault();
    }
    if (Generated) {
        if (Identity) RaiseIdentityGenerated();
        if (HasDefault) RaiseGeneratedDefault();
    }
}

// A generated expression is compiled only once the column sits in a table. A column that has been
// built but not yet added skips it here and needs another Compile afterwards.
void TBVXColumn::Compile() {
    if (GenerateExpr && GetTable()) GenerateExpr->Compile();
    if (ComputeExpr) ComputeExpr->Compile();
    if (DefaultExpr) DefaultExpr->Compile();
}

// Dropping the compiled trees also runs the AfterUncompile steps, which empty the reference lists
// and take this column out of the DependentColumns of the columns it read.
void TBVXColumn::Uncompile() {
    if (GenerateExpr) GenerateExpr->Uncompile();
    if (ComputeExpr) ComputeExpr->Uncompile();
    if (DefaultExpr) DefaultExpr->Uncompile();
}

// Names are compared without regard to letter case, so "__rowid" is protected just like "__RowID".
void TBVXColumn::CheckNotSystem() {
    TBVXCatalogObject::CheckNotSystem();
    if (SameTextCI(Name, "__RowID")) RaiseSystemObject();
}

void TBVXColumn::RaiseInvalidDataType() {
    RaiseMetadata(*this,
                  FormatText("The data type %s is invalid", {GetDataTypeName(DataType, SubType)}));
}

// The limit is put into the message from the constant that Validate tests, so the two cannot drift
// apart. For a length of 0 the text reads "The size is below the minimum of 1".
void TBVXColumn::RaiseSizeBelowMinimum() {
    RaiseMetadata(
        *this, FormatText("The size is below the minimum of %s", {std::to_string(kMinCharLength)}));
}

void TBVXColumn::RaiseSizeAboveMaximum() {
    RaiseMetadata(
        *this, FormatText("The size is above the maximum of %s", {std::to_string(kMaxCharLength)}));
}

void TBVXColumn::RaiseScaleBelowMinimum() {
    RaiseMetadata(*this,
                  FormatText("The scale is below the minimum of %s", {std::to_string(kMinScale)}));
}

void TBVXColumn::RaiseScaleAboveMaximum() {
    RaiseMetadata(*this,
                  FormatText("The scale is above the maximum of %s", {std::to_string(kMaxScale)}));
}

void TBVXColumn::RaiseInvalidIdentityType() {
    RaiseMetadata(*this, FormatText("The data type %s is invalid for an identity column",
                                    {GetDataTypeName(DataType, SubType)}));
}

void TBVXColumn::RaiseIdentityDefault() {
    RaiseMetadata(*this, "Default expressions cannot be specified for identity columns");
}

void TBVXColumn::RaiseNotIdentityRestart() {
    RaiseMetadata(*this, "Only identity columns can have their sequence restarted");
}

void TBVXColumn::RaiseInvalidCompression() {
    RaiseMetadata(*this,
                  FormatText("The compression %s is invalid", {std::to_string(Compression)}));
}

void TBVXColumn::RaiseIdentityGenerated() {
    RaiseMetadata(*this, "Identity columns cannot be also generated columns");
}

void TBVXColumn::RaiseGeneratedDefault() {
    RaiseMetadata(*this, "Default expressions cannot be specified for generated columns");
}

// The type rules receive the dependent fields as well and may adjust them to the new type. A
// caller building a column should therefore set the type first, then subtype, length, scale and
// collation; the later setters work from the type already stored.
void TBVXColumn::SetDataType(int32_t T) {
    if (T == DataType) return;
    ApplyDataType(T, DataType, SubType, Length, StorageSize, Scale, Collation);
    Changed(true);
}

void TBVXColumn::SetSubType(int32_t S) {
    if (S == SubType) return;
    ApplyDataSubType(DataType, S, SubType, Collation, Scale, StorageSize, Length);
    Changed(true);
}

// StorageSize has no setter of its own and is worked out from the length by the type rules. The
// row layout depends on it, so offsets in the owning list are out of date until ComputeLayout runs
// again.
void TBVXColumn::SetLength(int32_t L) {
    if (L == Length) return;
    ApplyDataLength(DataType, SubType, L, true, StorageSize, Length);
    Changed(true);
}

void TBVXColumn::SetScale(int32_t S) {
    if (S == Scale) return;
    ApplyDataScale(DataType, S, Scale);
    Changed(true);
}

// The refresh also runs when the collation does not change. Assign depends on that, since it has
// already stored the new value by the time it calls this.
void TBVXColumn::SetCollation(int32_t C) {
    if (C != Collation) {
        ApplyCollation(DataType, SubType, C, Collation);
        Changed(true);
    }
    RefreshKeyCollations();
}

// Gives the column's collation to its key columns in the table's indexes, so that keys compare
// text the way the column does. Columns outside a base table, or without a catalog, have nothing
// to refresh.
void TBVXColumn::RefreshKeyCollations() {
    TBVXConfigObject* table = GetTable();
    if (!Catalog || !table || !Catalog->IsBaseTable(table)) return;
    TBVXIndexes* indexes = Catalog->GetTableIndexes(table);
    for (int32_t i = 0; indexes && i < indexes->Count; ++i) {
        TBVXIndex* index = indexes->GetItem(i);
        // The range test relies on the order of the index type values, from itPrimaryKey to
        // itUnique. Ordinary and text indexes are passed over, as their keys may carry a collation
        // of their own from a COLLATE clause.
        if (index->IndexType < itPrimaryKey || index->IndexType > itUnique) continue;
        for (int32_t j = 0; j < index->Columns->Count; ++j) {
            TBVXIndexColumn* key = index->Columns->GetItem(j);
            if (key->ColumnID == ID) key->SetCollation(Collation);
        }
    }
}

// Switches one flag within the collation; its remaining bits stay as they are.
void TBVXColumn::SetCaseInsensitive(bool Flag) {
    if (Flag)
        Collation |= BVX_COLLATION_CASE_INSENSITIVE;
    else
        Collation &= ~BVX_COLLATION_CASE_INSENSITIVE;
    Changed(true);
}

void TBVXColumn::SetNotNull(bool Flag) {
    SetChanged(*this, NotNull, Flag);
}

void TBVXColumn::SetErrorCode(int32_t Code) {
    SetChanged(*this, ErrorCode, Code);
}

void TBVXColumn::SetErrorMessage(const std::string& Message) {
    SetChanged(*this, ErrorMessage, Message);
}

void TBVXColumn::SetIdentity(bool Flag) {
    SetChanged(*this, Identity, Flag);
}

void TBVXColumn::SetIdentityByDefault(bool Flag) {
    SetChanged(*this, IdentityByDefault, Flag);
}

void TBVXColumn::SetIdentitySeed(int32_t Seed) {
    SetChanged(*this, IdentitySeed, Seed);
}

void TBVXColumn::SetIdentityIncrement(int32_t Increment) {
    SetChanged(*this, IdentityIncrement, Increment);
}

void TBVXColumn::SetCompression(int32_t Level) {
    SetChanged(*this, Compression, Level);
}

// Names are compared without letter case, so a new spelling that differs only in case is not
// stored and does not mark the column as changed.
void TBVXColumn::SetSourceColumnName(const std::string& AName) {
    if (SameTextCI(SourceColumnName, AName)) return;
    SourceColumnName = AName;
    Changed(true);
}

// Finds out whether this column comes, perhaps through several views, from a key column of a base
// table. Table only lends its catalog when the column has none. The query code calls this before
// the column is added, so GetTable could not be used here.
void TBVXColumn::ResolveSourceKeyFlags(TBVXConfigObject* Table) {
    SourceInUniqueKey = false;
    SourceInPrimaryKey = false;
    auto* owner = dynamic_cast<TBVXCatalogObject*>(Table);
    TBVXCatalog* catalog = Catalog ? Catalog : (owner ? owner->Catalog : nullptr);
    TBVXColumn* column = this;
    TBVXConfigObject* table = nullptr;
    // A chain that comes back to a column it passed (a damaged catalog) ends.
    std::vector<const TBVXColumn*> passed;
    // Each turn follows one source name. If a view's column A names column B of another view, and
    // B names ID of a base table, the second turn lands on ID and the loop breaks. A column
    // without a source name ends it too.
    while (catalog && !column->SourceColumnName.empty() &&
           std::find(passed.begin(), passed.end(), column) == passed.end()) {
        passed.push_back(column);
        // A source name is resolved from the catalog of the column that holds it, which may differ
        // from the one the chain started in. The lookup then replaces both table and catalog with
        // those where the named column was found.
        if (column->Catalog) catalog = column->Catalog;
        column = catalog->FindColumnByQualifiedName(column->SourceColumnName, table, catalog);
        if (catalog->IsBaseTable(table)) break;
    }
    // The chain may have stopped short of a base table, or never started when there is no source
    // name. Both flags then stay false.
    if (!table || !catalog->IsBaseTable(table)) return;
    TBVXConstraints* constraints = catalog->GetTableConstraints(table);
    for (int32_t i = 0; constraints && i < constraints->Count; ++i) {
        TBVXConstraint* constraint = constraints->GetItem(i);
        if (constraint->ConstraintType != ctPrimaryKey && constraint->ConstraintType != ctUnique)
            continue;
        // The first primary or unique constraint that lists the column decides and ends the
        // search, so at most one of the two flags is set. A column at any position of a composite
        // key counts.
        for (int32_t k = 0; k < constraint->Columns->Count; ++k) {
            if (constraint->Columns->GetItem(k)->ColumnID != column->ID) continue;
            (constraint->ConstraintType == ctPrimaryKey ? SourceInPrimaryKey : SourceInUniqueKey) =
                true;
            return;
        }
    }
}

// Generated and computed exclude each other: switching one on drops the other's expression. The
// shared reference lists survive that switch and are freed only when neither kind is left.
void TBVXColumn::SetGenerated(bool Flag) {
    if (Flag == Generated) return;
    Generated = Flag;
    if (Flag) {
        if (Computed) {
            Computed = false;
            ComputeExpr.reset();
        }
        MakeGenerateExpr();
        ReadOnly = true;
    } else {
        GenerateExpr.reset();
        if (!Computed) FreeReferenceLists();
    }
    Changed(true);
}

// The mirror image of SetGenerated. The difference lies in storage: a computed column takes no row
// space in ComputeLayout, while a generated one does.
void TBVXColumn::SetComputed(bool Flag) {
    if (Flag == Computed) return;
    Computed = Flag;
    if (Flag) {
        if (Generated) {
            Generated = false;
            GenerateExpr.reset();
        }
        MakeComputeExpr();
        ReadOnly = true;
    } else {
        ComputeExpr.reset();
        if (!Generated) FreeReferenceLists();
    }
    Changed(true);
}

void TBVXColumn::SetHasDefault(bool Flag) {
    if (Flag == HasDefault) return;
    HasDefault = Flag;
    if (Flag) {
        MakeDefaultExpr();
    } else {
        FreeDefaultExpr();
    }
    Changed(true);
}

// Only a request to restart is checked, so Identity has to be set before it; clearing the flag is
// allowed on any column. The flag is neither written to the image nor compared by Equals.
void TBVXColumn::SetRestartIdentity(bool Flag) {
    if (Flag && !Identity) RaiseNotIdentityRestart();
    RestartIdentity = Flag;
}

// One byte more than the value itself, for the null indicator. A value of 4 bytes takes 5. The sum
// saturates because StorageSize may come from a damaged image.
int32_t TBVXColumn::GetRowDataSize() const {
    return SaturatedSum(StorageSize, 1);
}

// LOB data is kept outside the row, so such a column takes the same 9 bytes whatever its
// StorageSize says.
int32_t TBVXColumn::GetRowSpace() const {
    return IsLob(DataType) ? kLobRowSpace : GetRowDataSize();
}

// Called on the new definition with the old one as argument; returns the work an ALTER has to do
// as a set of flags. It also marks the dependent constraints and indexes of this column, so it is
// more than a comparison.
int32_t TBVXColumn::ComparePhysical(const TBVXColumn& Old) {
    const bool sameStorage =
        DataType == Old.DataType && Length == Old.Length && StorageSize == Old.StorageSize;
    // Generated values are stored in the rows, so a new expression means rewriting them. Letter
    // case in the text does not count as a difference here.
    const bool sameGenerate =
        Generated == Old.Generated &&
        (!Generated || SameTextCI(TextOf(GenerateExpr.get()), TextOf(Old.GenerateExpr.get())));
    // A changed computed expression does not restructure the table, because the value is not
    // stored in the row. It still counts as changed values further down, since checks and indexes
    // on the column may now see other results. Turning Computed on or off does restructure, as row
    // space is gained or lost.
    const bool sameCompute =
        Computed == Old.Computed && TextOf(ComputeExpr.get()) == TextOf(Old.ComputeExpr.get());
    int32_t flags = sameStorage && sameGenerate && Computed == Old.Computed ? BVX_ALTER_UNCHANGED
                                                                            : BVX_ALTER_RESTRUCTURE;
    if (IsLob(DataType) && Compression != Old.Compression) flags |= BVX_ALTER_RECOMPRESS;
    // Existing rows may hold nulls only if the old column allowed them, so dropping NOT NULL needs
    // no check.
    if (NotNull && !Old.NotNull) flags |= BVX_ALTER_RECHECK;
    const bool valuesChanged = !sameStorage || !sameGenerate || !sameCompute;
    // Past this point the change affects whoever uses the column. Going from compression 0 to 5 on
    // a LOB, with nothing else changed, returns here with only the recompress flag added.
    if (!valuesChanged && Collation == Old.Collation) return flags;
    BuildDependencies();
    // A change of collation alone reaches the constraints, since it can make values equal that
    // were not, but leaves the indexes alone. Those need valuesChanged.
    for (int32_t i = 0; Dependencies && i < Dependencies->Count; ++i) {
        TBVXConfigObject* referrer = Dependencies->Items[static_cast<size_t>(i)];
        if (auto* constraint = dynamic_cast<TBVXConstraint*>(referrer)) {
            constraint->NeedsRecheck = true;
            if (constraint->ConstraintType == ctCheck)
                flags |= BVX_ALTER_RECHECK;
            else if (constraint->ConstraintType >= ctPrimaryKey &&
                     constraint->ConstraintType <= ctUnique)
                flags |= BVX_ALTER_REKEY;
        } else if (auto* index = dynamic_cast<TBVXIndex*>(referrer); index && valuesChanged) {
            // Only ordinary and text indexes are rebuilt from here. Key indexes are covered by the
            // constraint branch above through BVX_ALTER_REKEY.
            if (index->IndexType != itIndex && index->IndexType != itTextIndex) continue;
            index->NeedsRebuild = true;
            index->RefreshColumnKeySettings(*this);
            flags |= BVX_ALTER_REINDEX;
        }
    }
    return flags;
}

// ---------------------------------------------------------------------------
// TBVXColumns
// ---------------------------------------------------------------------------

TBVXColumns::TBVXColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {
    // The six lists are views onto the columns by kind, filled by ComputeLayout. They are made
    // here once, so the other methods use them without null checks.
    for (auto* list : {&BlobColumns, &NotNullColumns, &GeneratedColumns, &IdentityColumns,
                       &ComputedColumns, &DefaultColumns}) {
        *list = std::make_unique<TBVXSelectedColumns>(ARoot);
    }
}

std::string TBVXColumns::GetSystemTableName() {
    return "TableColumns";
}

std::string TBVXColumns::GetTypeName() const {
    return "column";
}

// New columns take over the list's Catalog, which may be null. That is how the columns of a
// free-standing list come to use its own parser and validator.
std::unique_ptr<TBVXConfigObject> TBVXColumns::CreateItem() {
    return std::make_unique<TBVXColumn>(Root, Catalog);
}

int32_t TBVXColumns::MaxCount() const {
    return kMaxColumns;
}

TBVXColumn* TBVXColumns::GetItem(int32_t Index) const {
    return static_cast<TBVXColumn*>(Items.at(static_cast<size_t>(Index)));
}

// The layout comes last, once the columns have passed their checks. Offsets and the lists by kind
// are out of date after a column is added or altered until this, Assign or LoadFromStream has run.
void TBVXColumns::Validate() {
    TBVXCatalogObjects::Validate();
    ComputeLayout();
}

// The copied columns bring the source's offsets with them, and the lists by kind may still point
// to the columns held before, so both are worked out anew.
void TBVXColumns::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObjects::Assign(Source);
    ComputeLayout();
}

void TBVXColumns::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObjects::LoadFromStream(Stream);
    ComputeLayout();
}

int32_t TBVXColumns::GetMemorySize() const {
    int32_t size = TBVXCatalogObjects::GetMemorySize();
    for (const auto* list : {&BlobColumns, &NotNullColumns, &GeneratedColumns, &IdentityColumns,
                             &ComputedColumns, &DefaultColumns})
        size += (*list)->GetMemorySize();
    return size;
}

// Places the columns one after another behind the row header and sorts them into the lists by
// kind. After a header of H bytes, a 4-byte column sits at H, a LOB at H + 5 and the next column
// at H + 14.
void TBVXColumns::ComputeLayout() {
    RowLength = BVX_ROW_HEADER_SIZE;
    for (auto* list : {&BlobColumns, &NotNullColumns, &GeneratedColumns, &IdentityColumns,
                       &ComputedColumns, &DefaultColumns})
        (*list)->Clear();
    for (int32_t i = 0; i < Count; ++i) {
        TBVXColumn* column = GetItem(i);
        column->Offset = RowLength;
        if (IsLob(column->DataType)) BlobColumns->Add(column);
        if (column->NotNull) NotNullColumns->Add(column);
        if (column->Generated) GeneratedColumns->Add(column);
        if (column->Identity) IdentityColumns->Add(column);
        if (column->Computed) ComputedColumns->Add(column);
        if (column->HasDefault) DefaultColumns->Add(column);
        // A computed column gets an offset but takes no space, so the stored column after it has
        // the same offset. Its own Offset must not be used to read row data.
        if (!column->Computed) RowLength = SaturatedSum(RowLength, column->GetRowSpace());
    }
}

// Records for each column which generated or computed columns read it: with Total generated from
// Price * Qty, both Price and Qty list Total. Only direct reads count. The ReferencedColumns lists
// must be filled beforehand, by compiling or by Assign.
void TBVXColumns::BuildDependentColumns() {
    for (int32_t i = 0; i < Count; ++i) {
        TBVXColumn* column = GetItem(i);
        for (int32_t j = 0; j < Count; ++j) {
            TBVXColumn* reader = GetItem(j);
            // A column that reads itself is not recorded as its own dependent, and columns that
            // merely have a default are no readers.
            if (reader == column || !(reader->Generated || reader->Computed)) continue;
            if (ListHas(reader->ReferencedColumns.get(), column->ID))
                column->DependentColumns->Add(reader);
        }
        // The lists are not cleared first, so a second run adds the same readers again; this step
        // reduces them to one entry per ID.
        Tidy(column->DependentColumns.get());
    }
}

void TBVXColumns::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // A column name can repeat from table to table, so the last argument pairs TableName with Name
    // to tell the rows apart.
    DefineInformationTable(*Table,
                           {{"TableName", icVarChar, 40},   {"Name", icVarChar, 40},
                            {"Description", icClob},        {"Type", icVarChar, 30},
                            {"Collation", icVarChar, 40},   {"Length", icInteger},
                            {"Precision", icInteger},       {"Scale", icInteger},
                            {"BlobCompression", icInteger}, {"Nullable", icBoolean},
                            {"ErrorCode", icInteger},       {"ErrorMessage", icClob},
                            {"Generated", icBoolean},       {"GeneratedWhen", icVarChar, 15},
                            {"GenerateExpr", icClob},       {"Identity", icBoolean},
                            {"IdentitySeed", icInteger},    {"IdentityIncrement", icInteger},
                            {"Computed", icBoolean},        {"ComputeExpr", icClob},
                            {"DefaultExpr", icClob},        {"OrdinalPos", icInteger}},
                           {"TableName", "Name"});
}

}  // namespace dbengine
