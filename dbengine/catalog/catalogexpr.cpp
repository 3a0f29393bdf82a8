// Catalog expressions: parsing and validation with the configuration's tools,
// name binding through the catalog, row references of trigger statements,
// routine renames and the parse flags of stored bodies.
#include "dbengine/catalog/catalogexpr.h"

#include <exception>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/preprocessor.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/validator.h"

namespace dbengine {

namespace {

// Frees a token tree when the scope ends.
struct TreeGuard {
    // Declared as a local, the guard frees the tree on a normal return and during exception
    // unwinding alike, so the function holding it needs no cleanup path of its own.
    TBVXExprToken* Tree;
    ~TreeGuard() { FreeExprTree(Tree); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Routines used by compiled texts
// ---------------------------------------------------------------------------

TBVXSelectedFunctions::TBVXSelectedFunctions(TBVXConfig* ARoot)
    : TBVXSelectedConfigObjects(ARoot) {}

TBVXSelectedProcedures::TBVXSelectedProcedures(TBVXConfig* ARoot)
    : TBVXSelectedConfigObjects(ARoot) {}

// The position stored in the call is tried first and the name decides. Only calls of user
// functions pass the first test; for other function calls the result is nullptr, not an error.
TBVXFunction* FindCalledFunction(TBVXCatalog* Catalog, const TBVXExprToken& Call) {
    if (!Catalog || Call.Kind != TokenKind::tkFunctionCall ||
        Call.Code != CodeByte(SQLFunctionCode::fcUserFunction))
        return nullptr;
    TBVXFunctions& functions = *Catalog->DefaultSchema->Functions;
    // Index is only a hint, since the list may no longer match it. With Count 3, an Index of 3 or
    // -1 skips straight to the search by name, and an Index of 1 counts only if the function there
    // bears the called name.
    if (Call.Index >= 0 && Call.Index < functions.Count) {
        TBVXFunction* atPosition = functions.GetItem(Call.Index);
        if (SameTextCI(atPosition->GetName(), Call.Name)) return atPosition;
    }
    return static_cast<TBVXFunction*>(functions.FindByName(Call.Name, true));
}

// Unlike FindCalledFunction this checks neither the token's kind nor a stored position, so the
// caller must pass a token whose Name is the procedure's.
TBVXProcedure* FindCalledProcedure(TBVXCatalog* Catalog, const TBVXExprToken& Call) {
    if (!Catalog) return nullptr;
    return static_cast<TBVXProcedure*>(
        Catalog->DefaultSchema->Procedures->FindByName(Call.Name, true));
}

// ---------------------------------------------------------------------------
// TBVXCatalogExpr
// ---------------------------------------------------------------------------

const TBVXCatalogExpr::ClassRef& TBVXCatalogExpr::ClassType() {
    // A function-local static is built on first use, so descriptors that name a parent class can
    // ask for it during start-up without depending on the order in which source files are
    // initialised.
    static const ClassRef ref(
        "TBVXCatalogExpr", nullptr,
        platform::MakeFactory<TBVXCatalogExpr, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXCatalogExpr::TBVXCatalogExpr(TBVXConfigObject* AOwner) : Owner(AOwner) {}

TBVXCatalogExpr::~TBVXCatalogExpr() {
    // The tree must go here and not in the base destructor: by then virtual calls would no longer
    // reach this class's ReleaseToken, and the catalog pointers would be gone. Destructors are
    // noexcept by default, so an exception that got out would end the process.
    try {
        ClearTree();
    } catch (...) {
        // Nothing leaves a destructor; the tree is freed all the same.
    }
}

void TBVXCatalogExpr::GetDescription(std::string& Text) {
    Text = "expression";
}

// The owner's Root wins over the home catalog's. A nullptr result is an ordinary case: the callers
// then parse, validate or build nothing.
TBVXConfig* TBVXCatalogExpr::GetConfig() const {
    if (Owner && Owner->Root) return Owner->Root;
    return HomeCatalog ? HomeCatalog->Root : nullptr;
}

TBVXExprToken* TBVXCatalogExpr::ParseWith(ParseEntry Entry, ParsePermissions Flags) {
    TBVXConfig* config = GetConfig();
    return ParseWith(config ? config->Parser : nullptr, Entry, Flags);
}

TBVXExprToken* TBVXCatalogExpr::ParseWith(TBVXExprParser* Parser, ParseEntry Entry,
                                          ParsePermissions Flags) {
    // An earlier run that threw between EnterDatabase and LeaveDatabase can leave CurrentCatalog
    // on another database. The reset comes before the parser test, so it happens even when nothing
    // is parsed.
    ResetCatalog();
    if (!Parser) return nullptr;
    TBVXExprParser& parser = *Parser;
    // The parser is shared by the expressions of the configuration, so the terminator is written
    // for each run and none is carried over from another text.
    parser.StatementTerminator = static_cast<uint8_t>(StatementTerminator);
    parser.BeginParse(this, Text);
    // Entry is a pointer to a parser method, which lets expressions, statements and routine bodies
    // share this one set-up. It must follow BeginParse, which hands over the text.
    return (parser.*Entry)(Flags);
}

TBVXExprToken* TBVXCatalogExpr::Parse() {
    return ParseWith(&TBVXExprParser::ParseExpression, BVX_CATALOG_EXPR_FLAGS);
}

void TBVXCatalogExpr::ValidateAs(int32_t DataType, int32_t SubType) {
    TBVXConfig* config = GetConfig();
    ValidateWith(config ? config->Validator : nullptr, DataType, SubType);
}

void TBVXCatalogExpr::ValidateWith(TBVXExprValidater* Validator, int32_t DataType,
                                   int32_t SubType) {
    ResetCatalog();
    if (!Validator) return;
    TBVXExprValidater& validator = *Validator;
    // The home catalog keeps its answers to table look-ups while the text
    // is validated.
    struct LookupMemo {
        // The pointer is kept in the memo so that Begin and End reach the same catalog, whatever
        // CurrentCatalog becomes during validation. The destructor ends the memo on failure too,
        // and copying is deleted because a copy would end it twice.
        TBVXCatalog* Catalog;
        explicit LookupMemo(TBVXCatalog* ACatalog) : Catalog(ACatalog) {
            if (Catalog) Catalog->BeginLookupMemo();
        }
        ~LookupMemo() {
            if (Catalog) Catalog->EndLookupMemo();
        }
        LookupMemo(const LookupMemo&) = delete;
        LookupMemo& operator=(const LookupMemo&) = delete;
    } memo{HomeCatalog};
    validator.BeginValidate(this);
    // The validator is shared as well, so both expectations are set on each run, even to 0;
    // otherwise the type demanded for one expression could be applied to the next.
    validator.ExpectedDataType = DataType;
    validator.ExpectedSubType = SubType;
    try {
        validator.Validate();
    } catch (...) {
        // The release runs on the validator that did the work, which need not be the
        // configuration's own. The memo is still open at this point, as it ends only when the
        // function is left, and the bare throw then passes on the original exception unchanged.
        validator.ReleaseBindings();
        throw;
    }
}

void TBVXCatalogExpr::Validate() {
    ValidateAs(0, 0);
}

void TBVXCatalogExpr::RaiseAtToken(const TBVXExprToken* Token) {
    std::string message;
    try {
        // Rethrowing the exception in flight lets one function sort out its type for all the catch
        // blocks that call it. With no exception being handled, this statement would terminate the
        // program. Types matched by neither handler pass through without a position.
        throw;
    } catch (const EBVXException& e) {
        // A refused privilege is no fault of the text: it passes on as it is.
        if (e.ErrorCode == ErrorCodeOf(TBVXErrorMessage::PrivilegeRequired)) throw;
        message = e.what();
    } catch (const std::exception& e) {
        message = e.what();
    }
    // This stands after the try block, so the new error is not caught by the handlers above.
    // Without a token the position is 0, 0.
    TBVXCompiledExpr::RaiseError(message, Token ? Token->Line : 0, Token ? Token->Column : 0);
}

TBVXCatalog* TBVXCatalogExpr::GetTokenCatalog(const TBVXExprToken* Token) {
    std::string database = Token->DatabaseName;
    if (database.empty()) {
        // A token that has a Reference takes the database from it even if that name is empty; the
        // default database is then not asked for, and the result is CurrentCatalog.
        if (Token->Reference) {
            database = Token->Reference->DatabaseName;
        } else {
            GetDefaultDatabaseName(Token, database);
        }
        if (database.empty()) return CurrentCatalog;
    }
    TBVXConfig* config = GetConfig();
    if (!config) return CurrentCatalog;
    // The flag true makes an unknown name raise an error, which is why entry is used without a
    // null test.
    auto* entry =
        static_cast<TBVXDatabaseContainer*>(config->Databases->FindByName(database, true));
    if (!entry->Catalog) entry->RaiseCatalogNotRead();
    return entry->Catalog;
}

std::string TBVXCatalogExpr::DefaultSchemaName(const TBVXExprToken* Token) {
    std::string name;
    GetDefaultSchemaName(Token, name);
    return name;
}

std::string TBVXCatalogExpr::DefaultTableName(const TBVXExprToken* Token) {
    std::string name;
    GetDefaultTableName(Token, name);
    return name;
}

void TBVXCatalogExpr::EnterDatabase(TBVXExprToken* Token) {
    if (!Token) {
        CurrentCatalog = HomeCatalog;
        return;
    }
    // CurrentCatalog is assigned last, so a database that is unknown or not yet read leaves it as
    // it was. Without a configuration the name is ignored and the current catalog stays.
    try {
        TBVXConfig* config = GetConfig();
        if (!config) return;
        auto* entry =
            static_cast<TBVXDatabaseContainer*>(config->Databases->FindByName(Token->Name, true));
        if (!entry->Catalog) entry->RaiseCatalogNotRead();
        CurrentCatalog = entry->Catalog;
    } catch (...) {
        RaiseAtToken(Token);
    }
}

void TBVXCatalogExpr::LeaveDatabase(TBVXExprToken* Token) {
    (void)Token;  // every database is left for the home catalog
    CurrentCatalog = HomeCatalog;
}

// Replaces a star item of a select list by the columns of the tables in the FROM list, or of
// TableReference alone when one is given. The tables are taken in FROM order and share one running
// Index.
void TBVXCatalogExpr::ExpandSelectAll(TBVXExprToken* Query, TBVXExprToken* TableReference,
                                      TBVXExprToken* StarItem, int32_t& Index) {
    TBVXExprToken* list = SelectList(Query);
    TBVXExprToken* from = FromList(Query);
    int32_t at = -1;
    for (int32_t i = 0; list && i < list->Count; ++i)
        if (list->Items[static_cast<size_t>(i)] == StarItem) at = i;
    // A star that is not in the list is neither freed nor expanded and Index keeps its value,
    // because the guard below takes over the item only after it has left the list.
    if (at < 0) return;
    // The star item leaves the list now and is freed at the end, also on
    // failure; it keeps its Parent link for the catalog's expansion.
    list->DeleteItem(at);
    TreeGuard star{StarItem};
    // In SELECT a, *, b the star is at 1. Its removal moves b to 1, so an Index of 1 marks the gap
    // between a and b where the expansion starts.
    Index = at;
    for (int32_t t = 0; from && t < from->Count; ++t) {
        TBVXExprToken* table = from->Items[static_cast<size_t>(t)];
        // Tables are compared by token and not by name, so with the same table listed twice a
        // qualified star still picks just one of them.
        if (!table || (TableReference && table != TableReference)) continue;
        try {
            TBVXCatalog* catalog = GetTokenCatalog(table);
            if (!catalog) continue;
            TBVXConfigObject* schema = catalog->FindSchemaOfToken(table, true);
            TBVXConfigObject* object =
                catalog->FindTableOrView(schema, table->Name, true, true, nullptr);
            catalog->ExpandTableColumns(object, Index, StarItem, table, User);
        } catch (...) {
            // The error is placed at the star's own expression and not at the table. StarItem is
            // still alive here, since the guard frees it only when unwinding leaves the function.
            RaiseAtToken(ItemAt(StarItem, kSelectExpression));
        }
    }
}

// Works like the star expansion for one table, but the columns go to List through
// ExpandColumnReferences. The schema is resolved first because the table is then looked up in it.
void TBVXCatalogExpr::ExpandColumnNames(TBVXExprToken* TableReference, TBVXExprToken* List) {
    try {
        TBVXCatalog* catalog = GetTokenCatalog(TableReference);
        if (!catalog) return;
        TBVXConfigObject* schema = catalog->FindSchemaOfToken(TableReference, true);
        TBVXConfigObject* object =
            catalog->FindTableOrView(schema, TableReference->Name, true, true, nullptr);
        catalog->ExpandColumnReferences(object, TableReference, List, User);
    } catch (...) {
        RaiseAtToken(TableReference);
    }
}

TBVXExprToken* TBVXCatalogExpr::FindFunctionParams(const std::string& Name, int32_t Index) {
    return CurrentCatalog ? CurrentCatalog->GetFunctionParamToken(Name, Index) : nullptr;
}

TBVXExprToken* TBVXCatalogExpr::FindProcedureParams(const std::string& Name, int32_t Index) {
    return CurrentCatalog ? CurrentCatalog->GetProcedureParamToken(Name, Index) : nullptr;
}

bool TBVXCatalogExpr::IsColumnOfTable(const TBVXExprToken* TableReference,
                                      const TBVXExprToken* ColumnToken) {
    // This is a question and not a demand: a std::exception raised by the lookup means no, where
    // the neighbouring methods turn a failure into an error at the token.
    try {
        TBVXCatalog* catalog = GetTokenCatalog(TableReference);
        return catalog && catalog->TableHasColumn(TableReference, ColumnToken, User);
    } catch (const std::exception&) {
        return false;  // an unknown database has no columns
    }
}

void TBVXCatalogExpr::BindToken(TBVXExprToken* Token, TokenKind Kind) {
    try {
        TBVXCatalog* catalog = GetTokenCatalog(Token);
        if (!catalog) return;
        // The default names and the owner's table come from virtual methods, so a subclass changes
        // how unqualified names bind by overriding those and not this method. Without a catalog
        // the token stays unbound and no error is raised.
        catalog->BindToken(Token, Kind, DefaultTableName(Token), DefaultSchemaName(Token),
                           GetOwnerTable(), User);
    } catch (...) {
        RaiseAtToken(Token);
    }
}

void TBVXCatalogExpr::ReleaseToken(TBVXExprToken* Token) {
    // Both tests must hold: ordinary table references and tokens of other kinds hold nothing to
    // give back and return at once, without a catalog lookup.
    if (Token->Kind != TokenKind::tkTableReference ||
        Token->Code != CodeByte(ClauseCode::ccDerivedTable))
        return;
    try {
        if (TBVXCatalog* catalog = GetTokenCatalog(Token)) catalog->ReleaseTableToken(Token, User);
    } catch (...) {
        RaiseAtToken(Token);
    }
}

bool TBVXCatalogExpr::HasTextIndex(const TBVXExprToken* ColumnToken) {
    try {
        TBVXCatalog* catalog = GetTokenCatalog(ColumnToken);
        return catalog &&
               catalog->ColumnHasTextIndex(ColumnToken, User, DefaultTableName(ColumnToken),
                                           DefaultSchemaName(ColumnToken), GetOwnerTable());
    } catch (...) {
        // RaiseAtToken is declared noreturn, so this path needs no return value.
        RaiseAtToken(ColumnToken);
    }
}

void TBVXCatalogExpr::Invalidate() {
    // The base call drops the tree before the owner hears of the change, so an owner that reacts
    // at once does not meet the tree of the old text.
    TBVXCompiledExpr::Invalidate();
    if (Owner) Owner->Changed(true);
}

TBVXExprBuilder* TBVXCatalogExpr::ConfigBuilder() const {
    TBVXConfig* config = GetConfig();
    return config ? config->Builder : nullptr;
}

void TBVXCatalogExpr::BuildWith(TBVXExprBuilder* Builder, const TBVXExprToken* Token,
                                bool Statement, bool Plan, bool Costs, bool ParamValues,
                                std::string& AText) {
    AText.clear();
    if (!Builder) return;
    TBVXExprBuilder& builder = *Builder;
    // The builder is shared, and an earlier build that threw may have left text in it. For the
    // same reason each option below is set anew on every call.
    builder.Clear();
    builder.IndentLevel = -1;
    builder.LineBreaks = false;
    builder.Plan = Plan;
    builder.Costs = Costs;
    builder.ParamValues = ParamValues;
    const TBVXExprToken* root = Token ? Token : Tree;
    if (root) {
        if (Statement)
            builder.BuildStatement(root);
        else
            builder.BuildExpression(root);
    }
    builder.GetText(AText);
    // The text has to be fetched before this call, which leaves nothing of the finished build
    // behind in the shared builder.
    builder.Clear();
}

void TBVXCatalogExpr::BuildText(const TBVXExprToken* Token, bool Plan, bool Costs, bool ParamValues,
                                std::string& AText) {
    BuildWith(ConfigBuilder(), Token, false, Plan, Costs, ParamValues, AText);
}

void TBVXCatalogExpr::ReleaseBindings() {
    TBVXConfig* config = GetConfig();
    if (!config || !config->Validator) return;
    // The validator may last have worked for another expression, so it is pointed at this one
    // before its release pass runs.
    config->Validator->BeginValidate(this);
    config->Validator->ReleaseBindings();
}

TBVXConfigObject* TBVXCatalogExpr::GetOwnerTable() {
    return nullptr;
}

void TBVXCatalogExpr::SetCatalog(TBVXCatalog* Catalog) {
    HomeCatalog = Catalog;
    CurrentCatalog = Catalog;
}

void TBVXCatalogExpr::ResetCatalog() {
    CurrentCatalog = HomeCatalog;
}

// ---------------------------------------------------------------------------
// TBVXCatalogStatement
// ---------------------------------------------------------------------------

namespace {

// The CREATE or ALTER TRIGGER statement at the root of Token's tree, or
// nullptr.
const TBVXExprToken* TriggerStatementOf(const TBVXExprToken* Token) {
    // Climbing the Parent links lets a token at any depth of a trigger body find its statement.
    // Kind is tested before Code, because code values are numbered separately for clauses and
    // statements and mean nothing without the kind.
    const TBVXExprToken* root = Token;
    while (root && root->Parent) root = root->Parent;
    if (!root || root->Kind != TokenKind::tkStatement) return nullptr;
    if (root->Code != CodeByte(StatementCode::scCreate) &&
        root->Code != CodeByte(StatementCode::scAlter))
        return nullptr;
    if (root->SubCode != static_cast<int32_t>(StatementObjectType::otTrigger)) return nullptr;
    return root;
}

// The same for a writable Token: its statement is writable too.
TBVXExprToken* TriggerStatementOf(TBVXExprToken* Token) {
    // The static_cast selects the const overload; without it the function would call itself
    // without end. Dropping const from the result is justified because the caller already holds a
    // writable token of the same tree.
    return const_cast<TBVXExprToken*>(TriggerStatementOf(static_cast<const TBVXExprToken*>(Token)));
}

// Which rows a trigger of an event code sees.
struct TriggerRows {
    bool OldRow;
    bool NewRow;
};

// Events outside the three groups see neither row. The offsets rely on the clause codes of each
// group being consecutive and in this order, so reordering them would give triggers the wrong
// rows.
TriggerRows RowsOfEvent(uint8_t Event) {
    // Each group of five codes runs All, Delete, Insert, Load, Update.
    const uint8_t groups[] = {CodeByte(ClauseCode::ccAfterAll), CodeByte(ClauseCode::ccBeforeAll),
                              CodeByte(ClauseCode::ccErrorAll)};
    for (uint8_t first : groups) {
        // If a group started at 10, codes 10 to 14 would belong to it, and 12 would give offset 2,
        // an Insert with NewRow only. The sum first + 4 is computed as int, so it cannot wrap at
        // 255.
        if (Event < first || Event > first + 4) continue;
        switch (Event - first) {
            case 1:
                return {true, false};  // Delete
            case 2:
                return {false, true};  // Insert
            default:
                return {true, true};  // All, Load, Update
        }
    }
    return {false, false};
}

}  // namespace

const TBVXCatalogExpr::ClassRef& TBVXCatalogStatement::ClassType() {
    // The parent argument mirrors the C++ base class, while the factory's second type stays
    // TBVXCatalogExpr throughout the family, so every descriptor has the same ClassRef type.
    static const ClassRef ref(
        "TBVXCatalogStatement", &TBVXCatalogExpr::ClassType(),
        platform::MakeFactory<TBVXCatalogStatement, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXCatalogStatement::TBVXCatalogStatement(TBVXConfigObject* AOwner) : TBVXCatalogExpr(AOwner) {}

void TBVXCatalogStatement::GetDescription(std::string& Text) {
    Text = "statement";
}

TBVXExprToken* TBVXCatalogStatement::Parse() {
    // The statement flags are the expression flags 0xC00 with the bit 0x40 added.
    return ParseWith(&TBVXExprParser::ParseStatement, BVX_CATALOG_STATEMENT_FLAGS);
}

void TBVXCatalogStatement::GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) {
    if (const TBVXExprToken* statement = TriggerStatementOf(Token)) {
        // The first table item directly under the statement gives the name; tables deeper in the
        // body are not looked at. Outside a trigger, or with no such item, the base class answers.
        for (int32_t i = 0; i < statement->Count; ++i) {
            const TBVXExprToken* item = statement->Items[static_cast<size_t>(i)];
            if (item &&
                (item->Kind == TokenKind::tkTable || item->Kind == TokenKind::tkTableReference)) {
                Name = item->Name;
                return;
            }
        }
    }
    TBVXCatalogExpr::GetDefaultTableName(Token, Name);
}

void TBVXCatalogStatement::BindRowReference(TBVXExprToken* Token) {
    TBVXExprToken* statement = TriggerStatementOf(Token);
    if (!statement) return;
    TBVXExprToken* trigger = ItemAt(statement, kStatementObject);
    if (!trigger) return;
    // The kind changes before the event is checked. An OldRow in an Insert trigger thus becomes a
    // row column reference too, but no Reference is set for it here. Tokens outside a trigger have
    // already returned untouched.
    Token->Kind = TokenKind::tkRowColumnReference;
    const TriggerRows allowed = RowsOfEvent(trigger->Code);
    TBVXExprToken* rows = ItemAt(trigger, kRoutineRows);
    if (SameTextCI(Token->QualifierName, "OldRow") && allowed.OldRow)
        Token->Reference = ItemAt(rows, TriggerOldRow);
    else if (SameTextCI(Token->QualifierName, "NewRow") && allowed.NewRow)
        Token->Reference = ItemAt(rows, TriggerNewRow);
}

void TBVXCatalogStatement::BuildText(const TBVXExprToken* Token, bool Plan, bool Costs,
                                     bool ParamValues, std::string& AText) {
    BuildWith(ConfigBuilder(), Token, true, Plan, Costs, ParamValues, AText);
}

// ---------------------------------------------------------------------------
// TBVXCatalogRoutine
// ---------------------------------------------------------------------------

const TBVXCatalogExpr::ClassRef& TBVXCatalogRoutine::ClassType() {
    static const ClassRef ref(
        "TBVXCatalogRoutine", &TBVXCatalogStatement::ClassType(),
        platform::MakeFactory<TBVXCatalogRoutine, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXCatalogRoutine::TBVXCatalogRoutine(TBVXConfigObject* AOwner) : TBVXCatalogStatement(AOwner) {}

void TBVXCatalogRoutine::GetDescription(std::string& Text) {
    Text = "routine";
}

TBVXExprToken* TBVXCatalogRoutine::Parse() {
    // Both hooks are virtual and asked on every parse, so subclasses override them and not Parse,
    // and a change in what they depend on counts from the next parse.
    return ParseWith(BodyEntry(), ParseFlags());
}

ParsePermissions TBVXCatalogRoutine::ParseFlags() {
    return BVX_PROCEDURE_BODY_FLAGS;
}

TBVXCatalogExpr::ParseEntry TBVXCatalogRoutine::BodyEntry() {
    return &TBVXExprParser::ParseProcedureDefinition;
}

// Reads two words from the front of the text, with position moving past each, and puts the text
// together again. From PROCEDURE "Old" and the new name New comes PROCEDURE "New", followed by the
// untouched remainder.
void TBVXCatalogRoutine::Rename(const std::string& NewName) {
    int32_t position = 1;
    const std::string keyword = PreprocessSQLText(Text, position);
    const std::string oldName = PreprocessSQLText(Text, position);
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing quote.
    const bool quoted = oldName.size() >= 2 && oldName.front() == '"' && oldName.back() == '"';
    // position counts from 1 and substr from 0. When the name ends the text, as with position 14
    // in 13 characters, 13 < 13 is false and rest is empty; a start beyond the end would make
    // substr throw.
    const std::string rest =
        position - 1 < static_cast<int32_t>(Text.size()) ? Text.substr(position - 1) : "";
    const std::string name = quoted ? "\"" + NewName + "\"" : NewName;
    SetText(keyword + " " + name + " " + rest);
}

// ---------------------------------------------------------------------------
// TBVXConfigRoutine and TBVXJobRoutine
// ---------------------------------------------------------------------------

const TBVXCatalogExpr::ClassRef& TBVXConfigRoutine::ClassType() {
    static const ClassRef ref(
        "TBVXConfigRoutine", &TBVXCatalogRoutine::ClassType(),
        platform::MakeFactory<TBVXConfigRoutine, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXConfigRoutine::TBVXConfigRoutine(TBVXConfigObject* AOwner) : TBVXCatalogRoutine(AOwner) {}

ParsePermissions TBVXConfigRoutine::ParseFlags() {
    // The cast gives nullptr for a missing owner as well as for one that is not a job, and both
    // get the plain flags.
    const auto* job = dynamic_cast<const TBVXJob*>(Owner);
    // A job with ConfigVersion 20399 parses with 0x81000C90, one with 20400 with 0x1000C90.
    if (job && job->ConfigVersion < BVX_BODY_NAMES_VERSION)
        return BVX_CONFIG_ROUTINE_FLAGS | BVX_LEGACY_BODY_FLAG;
    return BVX_CONFIG_ROUTINE_FLAGS;
}

// Scripts inherit this entry too, so their bodies are parsed by the same rule as those of jobs.
TBVXCatalogExpr::ParseEntry TBVXConfigRoutine::BodyEntry() {
    return &TBVXExprParser::ParseJobDefinition;
}

const TBVXCatalogExpr::ClassRef& TBVXJobRoutine::ClassType() {
    static const ClassRef ref(
        "TBVXJobRoutine", &TBVXConfigRoutine::ClassType(),
        platform::MakeFactory<TBVXJobRoutine, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXJobRoutine::TBVXJobRoutine(TBVXConfigObject* AOwner) : TBVXConfigRoutine(AOwner) {}

void TBVXJobRoutine::GetDescription(std::string& Text) {
    Text = "job";
}

// ---------------------------------------------------------------------------
// TBVXScriptRoutine
// ---------------------------------------------------------------------------

const TBVXCatalogExpr::ClassRef& TBVXScriptRoutine::ClassType() {
    // The parent is TBVXConfigRoutine and not the job class: scripts and jobs are siblings that
    // share flags and parser entry and differ in their description.
    static const ClassRef ref(
        "TBVXScriptRoutine", &TBVXConfigRoutine::ClassType(),
        platform::MakeFactory<TBVXScriptRoutine, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXScriptRoutine::TBVXScriptRoutine(TBVXConfigObject* AOwner) : TBVXConfigRoutine(AOwner) {}

void TBVXScriptRoutine::GetDescription(std::string& Text) {
    Text = "script";
}

}  // namespace dbengine
