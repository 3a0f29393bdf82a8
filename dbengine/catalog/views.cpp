// Views of a catalog: the catalog query, the view definition with its binding
// hooks and after-compile step, the view object, and the view lists.
#include "dbengine/catalog/views.h"

#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/parser.h"

namespace dbengine {

namespace {

// Matches by ID and not by name, so it needs no sorting of the list. An empty list gives false.
bool Holds(const TBVXConfigObjects& List, int32_t AID) {
    for (const TBVXConfigObject* item : List.Items)
        if (item->ID == AID) return true;
    return false;
}

// Named tables in a FROM clause are tkTableReference tokens as well, so the kind alone is not
// enough; the clause code tells the two apart.
bool IsDerivedTable(const TBVXExprToken* Token) {
    return Token->Kind == TokenKind::tkTableReference &&
           Token->Code == CodeByte(ClauseCode::ccDerivedTable);
}

// The name a select item gives its result column.
const std::string& ItemName(const TBVXExprToken* Item) {
    // For "SELECT Price AS Cost" the result column is Cost, without the alias it is Price. The
    // reference points into the token, so it must not outlive the tree.
    return Item->Alias.empty() ? Item->Name : Item->Alias;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXCatalogQuery
// ---------------------------------------------------------------------------

const TBVXCatalogExpr::ClassRef& TBVXCatalogQuery::ClassType() {
    // Built on the first call and kept for the whole run. Asking for the parent's ClassType in the
    // initializer makes sure that the parent's reference exists before this one.
    static const ClassRef ref(
        "TBVXCatalogQuery", &TBVXCatalogExpr::ClassType(),
        platform::MakeFactory<TBVXCatalogQuery, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXCatalogQuery::TBVXCatalogQuery(TBVXConfigObject* AOwner) : TBVXCatalogExpr(AOwner) {}

void TBVXCatalogQuery::GetDescription(std::string& Text) {
    Text = "query";
}

// Answers null when there is no configuration or no parser, so a caller must be ready for a
// missing tree. The catalog is reset before that test and therefore in every case.
TBVXExprToken* TBVXCatalogQuery::Parse() {
    ResetCatalog();
    TBVXConfig* config = GetConfig();
    if (!config || !config->Parser) return nullptr;
    TBVXExprParser& parser = *config->Parser;
    // The parser belongs to the configuration and not to this expression, so the expression's own
    // terminator has to be handed over before each parse begins.
    parser.StatementTerminator = static_cast<uint8_t>(StatementTerminator);
    parser.BeginParse(this, Text);
    // Only a query statement: SELECT, or its TABLE shorthand.
    if (!parser.IsKeyword("SELECT") && !parser.IsKeyword("TABLE")) parser.ErrorExpected("SELECT");
    return parser.ParseStatement(BVX_CATALOG_STATEMENT_FLAGS);
}

void TBVXCatalogQuery::BuildText(const TBVXExprToken* Token, bool Plan, bool Costs,
                                 bool ParamValues, std::string& AText) {
    BuildWith(ConfigBuilder(), Token, true, Plan, Costs, ParamValues, AText);
}

// ---------------------------------------------------------------------------
// TBVXViewDefinition
// ---------------------------------------------------------------------------

const TBVXCatalogExpr::ClassRef& TBVXViewDefinition::ClassType() {
    static const ClassRef ref(
        "TBVXViewDefinition", &TBVXCatalogQuery::ClassType(),
        platform::MakeFactory<TBVXViewDefinition, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXViewDefinition::TBVXViewDefinition(TBVXConfigObject* AOwner) : TBVXCatalogQuery(AOwner) {}

void TBVXViewDefinition::GetDescription(std::string& Text) {
    Text = "view";
}

// Null when the owner is not a view. The hooks below test for that before they touch the view's
// lists.
TBVXView* TBVXViewDefinition::GetView() const {
    return dynamic_cast<TBVXView*>(Owner);
}

// A derived table only borrows its tree from the enclosing query, so its definition must not claim
// it. A definition without a view owns its tree like an ordinary query.
bool TBVXViewDefinition::OwnsTree() {
    const TBVXView* view = GetView();
    return !view || !view->Internal;
}

// Collects the tables and views that the definition names, which is what the view's reference
// walks search later. Derived tables are passed over, as is everything inside an internal view.
// The same table may be added more than once, for example in a self join; RefreshColumns removes
// the duplicates.
void TBVXViewDefinition::NoticeTableReference(TBVXExprToken* Token) {
    TBVXView* view = GetView();
    if (!view || view->Internal || IsDerivedTable(Token)) return;
    try {
        // Tables of another database are not objects of this catalog.
        TBVXCatalog* catalog = GetTokenCatalog(Token);
        if (!catalog || catalog != HomeCatalog) return;
        TBVXConfigObject* schema = catalog->FindSchemaOfToken(Token, true);
        TBVXConfigObject* table =
            catalog->FindTableOrView(schema, Token->Name, true, true, nullptr);
        view->ReferencedVirtualTables->Add(table);
    } catch (...) {
        // Called inside the handler, where the exception being handled is still current, and given
        // the token at which the lookup failed.
        RaiseAtToken(Token);
    }
}

// The counterpart of NoticeTableReference for functions. Built-in functions are filtered out by
// the token's code, and a call for which FindCalledFunction gives null adds nothing.
void TBVXViewDefinition::NoticeFunctionCall(TBVXExprToken* Token) {
    TBVXView* view = GetView();
    if (!view || view->Internal ||
        Token->Code != static_cast<uint8_t>(SQLFunctionCode::fcUserFunction))
        return;
    try {
        TBVXCatalog* catalog = GetTokenCatalog(Token);
        if (!catalog || catalog != HomeCatalog) return;
        if (TBVXFunction* function = FindCalledFunction(catalog, *Token))
            view->SelectedFunctions->Add(function);
    } catch (...) {
        RaiseAtToken(Token);
    }
}

// The columns can be worked out only now, because RefreshColumns reads the finished tree and
// tidies the lists that the two Notice hooks fill.
void TBVXViewDefinition::AfterCompile() {
    if (TBVXView* view = GetView()) view->RefreshColumns();
}

// Empties both lists so that the next compile starts afresh; otherwise objects named only by an
// older text would still count as referenced. The view's columns are left alone, which lets
// ColumnsMatchQuery compare them with the next tree.
void TBVXViewDefinition::AfterUncompile() {
    TBVXView* view = GetView();
    if (!view) return;
    view->ReferencedVirtualTables->Clear();
    view->SelectedFunctions->Clear();
}

TBVXViewDefinition::~TBVXViewDefinition() = default;

TBVXReferencedVirtualTables::TBVXReferencedVirtualTables(TBVXConfig* ARoot)
    : TBVXSelectedConfigObjects(ARoot) {}

// ---------------------------------------------------------------------------
// TBVXView
// ---------------------------------------------------------------------------

TBVXView::TBVXView(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner)
    : TBVXVirtualTable(ARoot, ACatalog, AOwner),
      Definition(std::make_unique<TBVXViewDefinition>(this)),
      ReferencedVirtualTables(std::make_unique<TBVXReferencedVirtualTables>(ARoot)),
      SelectedFunctions(std::make_unique<TBVXSelectedFunctions>(ARoot)) {
    // The definition was created with this view as its owner, which is what GetView casts back to.
    // It still needs the catalog, and both reference lists need the view as their parent, before
    // the view can be compiled.
    Definition->SetCatalog(ACatalog);
    ReferencedVirtualTables->Parent = this;
    SelectedFunctions->Parent = this;
    UsePrivileges(std::make_unique<TBVXViewPrivileges>(ARoot));
}

// The body runs before the members are destroyed, so the borrowed tree is detached while the
// definition still exists. Without this step the definition would be left pointing at a tree it
// does not own.
TBVXView::~TBVXView() {
    // The tree of a derived table belongs to the enclosing query.
    if (Internal && Definition) Definition->Tree = nullptr;
}

std::string TBVXView::GetTypeName() const {
    return Internal ? "derived table" : "view";
}

// Compiles before asking the lists, since they are filled by the hooks during compilation and
// would otherwise be empty. A definition that does not compile therefore makes the walk itself
// fail. Targets that are neither tables, views nor functions are left to the base class.
void TBVXView::ReportReferenceTo(TBVXConfigObject& Target) {
    TBVXVirtualTable::ReportReferenceTo(Target);
    Compile();
    if (dynamic_cast<TBVXVirtualTable*>(&Target))
        ReferencedVirtualTables->ReportReferenceTo(Target);
    else if (dynamic_cast<TBVXFunction*>(&Target))
        SelectedFunctions->ReportReferenceTo(Target);
}

// Only the IDs held in the lists change here. The definition's text refers to objects by name, so
// it needs no edit.
void TBVXView::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    TBVXVirtualTable::ChangeReferenceID(Target, NewID);
    Compile();
    if (dynamic_cast<TBVXVirtualTable*>(&Target))
        ReferencedVirtualTables->ChangeReferenceID(Target, NewID);
    else if (dynamic_cast<TBVXFunction*>(&Target))
        SelectedFunctions->ChangeReferenceID(Target, NewID);
}

// Rewrites the definition's text when a table, view or function it uses gets a new name. It must
// run while Target still answers its old name, because Target.GetName() supplies the name to look
// for.
void TBVXView::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    TBVXVirtualTable::RenameReferenceTo(Target, NewName);
    const bool table = dynamic_cast<TBVXVirtualTable*>(&Target) != nullptr;
    // The view's own new name does not occur as a reference in its definition, and other kinds of
    // object are not tracked in the two lists.
    if (&Target == this || (!table && !dynamic_cast<TBVXFunction*>(&Target))) return;
    Compile();
    // The text is touched only if the compiled definition really refers to this object; an equal
    // name in another schema or database is not enough. Both branches are cast to the common base
    // because a conditional expression needs one type.
    if (!Holds(table ? *static_cast<TBVXConfigObjects*>(ReferencedVirtualTables.get())
                     : *static_cast<TBVXConfigObjects*>(SelectedFunctions.get()),
               Target.ID))
        return;
    // The token kind keeps the two sorts of name apart: renaming a table Total leaves a call of a
    // function Total as it is.
    Definition->RenameReferences(table ? TokenKind::tkTableReference : TokenKind::tkFunctionCall,
                                 Target.GetName(), NewName);
    Changed(true);
}

// Only the bytes this class adds to its base are counted, as the base call accounts for its own
// part. With sizes of 400 and 300 bytes, for example, 100 are added, followed by the definition
// and the two lists.
int32_t TBVXView::GetMemorySize() const {
    return TBVXVirtualTable::GetMemorySize() +
           static_cast<int32_t>(sizeof(TBVXView) - sizeof(TBVXVirtualTable)) +
           Definition->MemorySize() + ReferencedVirtualTables->GetMemorySize() +
           SelectedFunctions->GetMemorySize();
}

int32_t TBVXView::GetObjectCount() const {
    return TBVXVirtualTable::GetObjectCount() + 1;
}

// A source that is not a view passes on only the base part. The definition is taken over as text;
// the tree and the reference lists are not copied, since they belong to the source's own
// compilation.
void TBVXView::Assign(const TBVXConfigObject& Source) {
    TBVXVirtualTable::Assign(Source);
    const auto* source = dynamic_cast<const TBVXView*>(&Source);
    if (!source) return;
    Definition->SetText(source->Definition->Text);
    WithCheck = source->WithCheck;
    Updateable = source->Updateable;
}

// Other must be a view once the base comparison has passed, because the static_cast does not check
// it. Definitions are compared as text and not as trees, so a difference in spacing alone makes
// two views unequal.
bool TBVXView::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXVirtualTable::Equals(Other)) return false;
    const auto& other = static_cast<const TBVXView&>(Other);
    return WithCheck == other.WithCheck && Updateable == other.Updateable &&
           Definition->Text == other.Definition->Text;
}

// The order is base image, definition, WithCheck, Updateable. LoadFromStream has to read in
// exactly this order, so a field added to one must be added at the same place in the other.
void TBVXView::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXVirtualTable::SaveToStream(Stream, StructureOnly);
    Definition->SaveToStream(Stream);
    Stream.WriteBoolean(WithCheck);
    Stream.WriteBoolean(Updateable);
}

void TBVXView::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXVirtualTable::LoadFromStream(Stream);
    Definition->LoadFromStream(Stream);
    // Assigned directly and not through the setters, so that reading a stored view does not pass
    // through StoreChanged.
    WithCheck = Stream.ReadBoolean();
    Updateable = Stream.ReadBoolean();
}

// The tree of a derived table comes from the enclosing query, so there is nothing to parse here;
// only the step that brings the columns in line with the tree is run.
void TBVXView::Compile() {
    if (Internal) {
        Definition->AfterCompile();
        return;
    }
    Definition->Compile();
}

// Does nothing for a derived table, whose tree is not this view's to discard.
void TBVXView::Uncompile() {
    if (!Internal) Definition->Uncompile();
}

void TBVXView::GrantAllPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) {
    // Both ends are included, so the privilege constants from piSelect to piDelete must stay
    // consecutive. An error in one Grant ends the loop and leaves the earlier grants in place.
    for (int32_t index = piSelect; index <= piDelete; ++index) Grant(Grantor, Grantee, index);
}

void TBVXView::GrantStandardPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) {
    GrantAllPrivileges(Grantor, Grantee);
}

void TBVXView::SetWithCheck(bool Value) {
    StoreChanged(*this, WithCheck, Value);
}

void TBVXView::SetUpdateable(bool Value) {
    StoreChanged(*this, Updateable, Value);
}

// Tells whether the stored columns still fit the compiled query, so that RefreshColumns can keep
// them. Visible select items and visible columns are compared pair by pair in order: "SELECT A, B
// AS C" fits the columns A, C but not C, A. A changed Updateable state counts as a mismatch even
// if all columns agree.
bool TBVXView::ColumnsMatchQuery(bool Sensitive) const {
    if (Sensitive != Updateable) return false;
    std::vector<const TBVXExprToken*> items;
    // A missing select list is treated as empty, which then fits only a view without visible
    // columns.
    const TBVXExprToken* list = ItemAt(Definition->Tree, kQuerySelectList);
    for (int32_t i = 0; list && i < list->Count; ++i) {
        const TBVXExprToken* item = list->Items[static_cast<size_t>(i)];
        if (item && !item->Hidden) items.push_back(item);
    }
    std::vector<const TBVXColumn*> columns;
    for (int32_t i = 0; i < Columns->Count; ++i)
        if (!Columns->GetItem(i)->Hidden) columns.push_back(Columns->GetItem(i));
    // Besides settling the answer early, this keeps the loop below within both vectors, since it
    // uses one index for the two.
    if (items.size() != columns.size()) return false;
    for (size_t i = 0; i < items.size(); ++i) {
        const TBVXExprToken& item = *items[i];
        const TBVXColumn& column = *columns[i];
        // Names are compared without regard to case, everything else exactly. If a base column
        // grows from length 20 to 30, the lengths differ and the columns are defined again.
        if (!SameTextCI(ItemName(&item), column.Name) || item.DataType != column.DataType ||
            item.SubType != column.SubType || item.Length != column.Length ||
            item.Scale != column.Scale || item.Collation != column.Collation)
            return false;
    }
    return true;
}

// The last step of compiling a view: tidies the reference lists, rebuilds the columns if they no
// longer fit the query, and numbers the columns of an updateable view. For a derived table,
// Compile reaches it directly through AfterCompile.
void TBVXView::RefreshColumns() {
    for (TBVXSelectedConfigObjects* list :
         {static_cast<TBVXSelectedConfigObjects*>(ReferencedVirtualTables.get()),
          static_cast<TBVXSelectedConfigObjects*>(SelectedFunctions.get())}) {
        // Sorting brings equal IDs together before the duplicates go: 7, 3, 7 becomes 3, 7, 7 and
        // then 3, 7. This happens before the early return below, so the lists are tidy even
        // without a catalog or a tree.
        list->SortByID();
        list->RemoveDuplicateIDs();
    }
    const TBVXExprToken* query = Definition->Tree;
    if (!Catalog || !query) return;
    int32_t indexPosition = -1;
    const bool sensitive = Catalog->CanQueryBeSensitive(query, indexPosition);
    if (!ColumnsMatchQuery(sensitive)) {
        // Bringing the stored columns in step is not a change of the catalog
        // by itself: its modified flag is put back, also on failure.
        const bool modified = Catalog->IsModified();
        try {
            // Columns and indexes are both emptied first, because the definition that follows
            // builds the set anew and old entries would otherwise remain beside the new ones.
            Columns->Clear();
            Indexes->Clear();
            if (sensitive)
                Catalog->DefineViewColumns(query, this);
            else
                Catalog->DefineResultTable(query, this, true, false);
            // Set only after the columns have been defined, so Updateable keeps its former value
            // if that step throws. It goes through the setter, whose change mark is covered by the
            // flag restored below.
            SetUpdateable(sensitive);
        } catch (...) {
            Catalog->Changed(modified);
            throw;
        }
        Catalog->Changed(modified);
    }
    // Updateable agrees with sensitive here on both paths: either the match required it or it was
    // just set. The numbering stands outside the rebuild, so it also runs when the stored columns
    // were kept.
    if (Updateable) {
        int32_t count = 0;
        Catalog->NumberLiveViewColumns(this, count);
    }
}

// ---------------------------------------------------------------------------
// View lists
// ---------------------------------------------------------------------------

TBVXViews::TBVXViews(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXSchemaTableList(ARoot, ACatalog) {}

std::string TBVXViews::GetSystemTableName() {
    return "Views";
}

std::string TBVXViews::GetTypeName() const {
    return "view";
}

// Views made through the general list interface start without an owner; CreateItemFor is the way
// to name one.
std::unique_ptr<TBVXConfigObject> TBVXViews::CreateItem() {
    return CreateItemFor(nullptr);
}

std::unique_ptr<TBVXPrivilegedConfigObject> TBVXViews::CreateItemFor(const TBVXUser* Owner) {
    return std::make_unique<TBVXView>(Root, Catalog, Owner);
}

TBVXView* TBVXViews::GetItem(int32_t Index) const {
    // An index outside the list raises std::out_of_range; -1 is caught too, since it turns into a
    // huge unsigned value. The cast is unchecked and relies on the list holding nothing but views.
    return static_cast<TBVXView*>(Items.at(static_cast<size_t>(Index)));
}

TBVXTemporaryViews::TBVXTemporaryViews(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXViews(ARoot, ACatalog) {}

std::string TBVXTemporaryViews::GetSystemTableName() {
    return "TemporaryViews";
}

std::string TBVXTemporaryViews::GetTypeName() const {
    return "derived table";
}

// Left empty on purpose of effect: a change in the list of derived tables goes no further than the
// list, unlike in TBVXViews.
void TBVXTemporaryViews::Changed(bool) {}

// Likewise, adding or removing a derived table triggers no follow-up work.
void TBVXTemporaryViews::ListChanged() {}

// Names the parent in the message only when both its type and its name are known. RaiseError
// leaves by an exception, so the shorter message is reached only when one of them is empty.
void TBVXTemporaryViews::RaiseAlreadyExists(TBVXConfigObject& Item) {
    // The user wrote the stored name; the generated one means nothing to him.
    const std::string name = Item.StoredName.empty() ? Item.GetName() : Item.StoredName;
    const std::string parentType = GetParentTypeName();
    const std::string parentName = GetParentName();
    if (!parentType.empty() && !parentName.empty())
        RaiseError(TBVXErrorMessage::ObjectExistsIn,
                   {Item.GetTypeName(), name, parentType, parentName});
    RaiseError(TBVXErrorMessage::ObjectExists, {Item.GetTypeName(), name});
}

TBVXViewColumns::TBVXViewColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXColumns(ARoot, ACatalog) {}

std::string TBVXViewColumns::GetSystemTableName() {
    return "ViewColumns";
}

TBVXViewPrivileges::TBVXViewPrivileges(TBVXConfig* ARoot) : TBVXPrivileges(ARoot) {}

std::string TBVXViewPrivileges::GetSystemTableName() {
    return "ViewPrivileges";
}

// ---------------------------------------------------------------------------
// Information tables
// ---------------------------------------------------------------------------

void TBVXViews::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(
        *Table,
        InformationSchemaObjectColumns(
            {{"Definition", icClob}, {"Updateable", icBoolean}, {"WithCheck", icBoolean}}),
        {"Name"});
}

void TBVXTemporaryViews::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // Spells out all its columns instead of extending the common schema object columns as
    // TBVXViews does, and has no WithCheck column.
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"Definition", icClob},
                            {"Updateable", icBoolean}},
                           {"Name"});
}

void TBVXViewColumns::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // Two views may each have a column of the same name, so Name alone does not identify a row;
    // the closing list therefore puts ViewName before it.
    DefineInformationTable(*Table,
                           {{"ViewName", icVarChar, 40},
                            {"Name", icVarChar, 40},
                            {"Origin", icVarChar, 120},
                            {"Type", icVarChar, 30},
                            {"Collation", icVarChar, 40},
                            {"Length", icInteger},
                            {"Precision", icInteger},
                            {"Scale", icInteger},
                            {"OrdinalPos", icInteger}},
                           {"ViewName", "Name"});
}

void TBVXViewPrivileges::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineInformationPrivilegesTable(*Table);
}

}  // namespace dbengine
