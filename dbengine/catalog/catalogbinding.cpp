// Name binding of the catalog: where compiled SQL finds its schemas, tables,
// views, columns, routines and collations, and how a derived table becomes a
// temporary view for as long as its tree lives.
#include <memory>
#include <string>
#include <string_view>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/typelists.h"
#include "dbengine/catalog/users.h"
#include "dbengine/catalog/views.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine {

namespace {

// A chain of live views longer than the number of tables a schema can hold
// is a loop in a damaged catalog: the walk ends there.
constexpr int32_t kMaxViewChain = 4096;

const TBVXUser* AsUser(const TBVXConfigObject* User) {
    return dynamic_cast<const TBVXUser*>(User);
}

TBVXSchema& AsSchema(TBVXConfigObject* Schema) {
    return *static_cast<TBVXSchema*>(Schema);
}

// A system table of the configuration (not an Information table): its name
// is the same in every session, so hiding it from a user who may not read it
// would tell him nothing; he is refused the reading instead.
bool IsRefusedNotHidden(const TBVXPrivilegedConfigObject& Object) {
    return Object.System && !Object.Internal && dynamic_cast<const TBVXBaseTable*>(&Object);
}

// Object unless User may not see it (then as missing: 401 when asked to
// raise, else nullptr). Asked to raise for a system table of the
// configuration, 503 for the missing Select privilege instead.
TBVXPrivilegedConfigObject* VisibleTo(TBVXPrivilegedConfigObjects& List, const std::string& AName,
                                      const TBVXUser* User, bool RaiseIfMissing) {
    auto* found = static_cast<TBVXPrivilegedConfigObject*>(List.FindByName(AName, RaiseIfMissing));
    if (!found || !User || found->IsVisibleToUser(*User)) return found;
    if (!RaiseIfMissing) return nullptr;
    if (IsRefusedNotHidden(*found))
        RaiseError(TBVXErrorMessage::PrivilegeRequired, {"SELECT FROM " + found->Name});
    return List.FindByNameFor(AName, User, true);
}

bool IsRowQualifier(const std::string& Qualifier) {
    return SameTextCI(Qualifier, "OldRow") || SameTextCI(Qualifier, "NewRow");
}

bool IsDerivedTable(const TBVXExprToken* Token) {
    return Token->Kind == TokenKind::tkTableReference &&
           Token->Code == CodeByte(ClauseCode::ccDerivedTable);
}

// A live view: one whose query is served from its base table.
TBVXView* AsLiveView(TBVXConfigObject* Table) {
    // A base table, the usual case, is told by its exact class without the
    // hierarchy search of a failing dynamic_cast.
    if (!Table || IsExactly<TBVXBaseTable>(*Table)) return nullptr;
    auto* view = dynamic_cast<TBVXView*>(Table);
    return view && view->Updateable ? view : nullptr;
}

// The name an item of a column list answers: a column's is its Name field,
// read in place; any other item's is asked of it.
std::string_view ItemName(const TBVXConfigObject& Item, std::string& Copy) {
    if (IsExactly<TBVXColumn>(Item)) return Item.Name;
    Copy = Item.GetName();
    return Copy;
}

// The column of Columns that AName names, as the list's FindByName answers:
// the first whose name is the same word, with the list's own error when
// there is none and MustExist. Each name is compared in place, and one of
// another length is passed over at once where neither ends in a blank (the
// word comparison tells such names apart by their lengths alone).
TBVXColumn* FindColumnByName(TBVXColumns& Columns, const std::string& AName, bool MustExist) {
    const bool plain = !AName.empty() && AName.back() != ' ';
    std::string copy;
    for (TBVXConfigObject* item : Columns.Items) {
        if (!item) continue;
        const std::string_view name = ItemName(*item, copy);
        if (plain && !name.empty() && name.back() != ' ' && name.size() != AName.size()) continue;
        if (SameWordCI(name, AName)) return static_cast<TBVXColumn*>(item);
    }
    return MustExist ? static_cast<TBVXColumn*>(Columns.FindByName(AName, true)) : nullptr;
}

// The column at the place a column reference's Index gives when it bears the
// reference's name (a star's expansion places each reference so): names are
// unique in a column list, so it is the column the name finds. nullptr
// otherwise.
TBVXColumn* ColumnAtTokenIndex(const TBVXColumns& Columns, const TBVXExprToken& Token) {
    if (Token.Index < 0 || Token.Index >= Columns.Count) return nullptr;
    TBVXColumn* column = Columns.GetItem(Token.Index);
    if (!column) return nullptr;
    std::string copy;
    return ItemName(*column, copy) == Token.Name ? column : nullptr;
}

void CopyColumnType(TBVXExprToken& Token, const TBVXColumn& Column) {
    Token.DataType = Column.DataType;
    Token.SubType = Column.SubType;
    Token.Length = Column.Length;
    Token.Scale = Column.Scale;
    Token.Collation = Column.Collation;
}

// A new token typed like a routine parameter at Index.
TBVXExprToken* NewParamToken(const TBVXRoutineParam& Param, int32_t Index) {
    auto* token = new TBVXExprToken();
    token->Kind = TokenKind::tkParameter;
    token->Name = Param.GetName();
    token->Index = Index;
    token->DataType = Param.DataType;
    token->SubType = Param.SubType;
    token->Length = Param.Length;
    token->Scale = Param.Scale;
    token->Collation = Param.Collation;
    return token;
}

TBVXExprToken* RoutineParamToken(TBVXConfigObjects& Routines, const std::string& AName,
                                 int32_t Index) {
    auto* routine = static_cast<TBVXRoutine*>(Routines.FindByName(AName, false));
    if (!routine || Index < 0 || Index >= routine->Params->Count) return nullptr;
    return NewParamToken(*routine->Params->GetItem(Index), Index);
}

}  // namespace

TBVXConfigObject* TBVXCatalog::FindSchemaOfToken(const TBVXExprToken* Token, bool RaiseIfMissing) {
    // Only the names of objects of a schema carry a schema qualifier; the
    // qualifier of a column names its table.
    std::string qualifier;
    switch (Token->Kind) {
        case TokenKind::tkTableReference:
        case TokenKind::tkFunctionCall:
        case TokenKind::tkProcedureCall:
            qualifier = Token->QualifierName;
            break;
        default:
            break;
    }
    if (qualifier.empty()) return DefaultSchema;
    return Schemas->FindByName(qualifier, RaiseIfMissing);
}

void TBVXCatalog::BeginLookupMemo() {
    ++FLookupMemoDepth;
}

void TBVXCatalog::EndLookupMemo() {
    if (FLookupMemoDepth > 0 && --FLookupMemoDepth == 0) FTableLookups.clear();
}

TBVXConfigObject* TBVXCatalog::FindTableOrView(TBVXConfigObject* Schema, const std::string& AName,
                                               bool IncludeTemporary, bool RaiseIfMissing,
                                               TBVXConfigObject* User) {
    // A validation asks for its few tables again and again (each column
    // reference, each expanded column of a star).
    constexpr size_t kMaxLookups = 16;
    if (FLookupMemoDepth > 0)
        for (const TTableLookup& lookup : FTableLookups)
            if (lookup.Schema == Schema && lookup.User == User &&
                lookup.IncludeTemporary == IncludeTemporary &&
                lookup.RaiseIfMissing == RaiseIfMissing && lookup.Name == AName)
                return lookup.Found;
    TBVXSchema& schema = AsSchema(Schema);
    TBVXConfigObject* found = nullptr;
    if (IncludeTemporary) {
        found = schema.TemporaryTables->FindByName(AName, false);
        if (!found) found = schema.TemporaryViews->FindByName(AName, false);
    }
    if (!found) found = VisibleTo(*schema.VirtualTables, AName, AsUser(User), RaiseIfMissing);
    if (found && FLookupMemoDepth > 0 && FTableLookups.size() < kMaxLookups)
        FTableLookups.push_back({Schema, AName, User, IncludeTemporary, RaiseIfMissing, found});
    return found;
}

TBVXConfigObject* TBVXCatalog::FindBaseTable(TBVXConfigObject* Schema, const std::string& AName,
                                             bool IncludeTemporary, bool RaiseIfMissing,
                                             TBVXConfigObject* User) {
    TBVXSchema& schema = AsSchema(Schema);
    if (IncludeTemporary)
        if (TBVXConfigObject* table = schema.TemporaryTables->FindByName(AName, false))
            return table;
    return VisibleTo(*schema.BaseTables, AName, AsUser(User), RaiseIfMissing);
}

TBVXConfigObject* TBVXCatalog::ResolveColumnTable(const TBVXExprToken* ColumnToken,
                                                  TBVXConfigObject* User, bool IncludeTemporary,
                                                  const std::string& DefaultTableName,
                                                  const std::string& DefaultSchemaName,
                                                  TBVXConfigObject* OwnerTable) {
    const TBVXExprToken* table = ColumnToken->Reference;
    if (ColumnToken->Kind == TokenKind::tkColumnReference && table &&
        table->Kind == TokenKind::tkTableReference) {
        TBVXConfigObject* schema = FindSchemaOfToken(table, true);
        return FindTableOrView(schema, table->Name, IncludeTemporary, true, User);
    }
    if (!ColumnToken->QualifierName.empty() || !OwnerTable) {
        TBVXConfigObject* schema = DefaultSchemaName.empty()
                                       ? DefaultSchema
                                       : Schemas->FindByName(DefaultSchemaName, true);
        const std::string& qualifier = ColumnToken->QualifierName;
        const std::string& name =
            qualifier.empty() || IsRowQualifier(qualifier) ? DefaultTableName : qualifier;
        return FindTableOrView(schema, name, IncludeTemporary, true, User);
    }
    return OwnerTable;
}

TBVXColumn* TBVXCatalog::FollowSourceColumn(TBVXColumn* Column) {
    TBVXColumn* current = Column;
    for (int32_t step = 0; current && !current->SourceColumnName.empty() && step < kMaxViewChain;
         ++step) {
        TBVXView* view = AsLiveView(current->GetTable());
        if (!view) break;
        view->Compile();
        TBVXConfigObject* table = nullptr;
        TBVXCatalog* catalog = view->Catalog ? view->Catalog : this;
        current = catalog->FindColumnByQualifiedName(current->SourceColumnName, table, catalog);
    }
    return current;
}

void TBVXCatalog::NumberLiveViewColumns(TBVXVirtualTable* View, int32_t& Count) {
    NumberLiveViewColumnsFrom(View, Count, 0);
}

void TBVXCatalog::NumberLiveViewColumnsFrom(TBVXVirtualTable* View, int32_t& Count, int32_t Depth) {
    TBVXView* view = AsLiveView(View);
    const TBVXExprToken* query = view ? view->Definition->Tree : nullptr;
    if (!query) return;
    // The FROM object, in the catalog of its database qualifier.
    TBVXCatalog* catalog = this;
    TBVXConfigObject* source = FindTableOfToken(ItemAt(FromList(query), kFirstItem), catalog);
    TBVXView* inner = AsLiveView(source);
    if (inner && inner != view && Depth < kMaxViewChain) {
        inner->Compile();
        catalog->NumberLiveViewColumnsFrom(inner, Count, Depth + 1);
    } else {
        TBVXColumns* columns = catalog->GetTableColumns(source);
        Count = columns ? columns->Count : 0;
    }
    const TBVXExprToken* list = ItemAt(query, kQuerySelectList);
    for (int32_t i = 0; list && i < list->Count; ++i) {
        const TBVXExprToken* item = list->Items[static_cast<size_t>(i)];
        if (!item || item->Hidden) continue;
        const TBVXExprToken* expression = ItemAt(item, kSelectExpression);
        if (expression && expression->Kind == TokenKind::tkColumnReference) continue;
        auto* column = static_cast<TBVXColumn*>(view->Columns->FindByName(item->Alias, false));
        if (column) column->LiveViewNumber = Count;
        ++Count;
    }
}

void TBVXCatalog::BindToken(TBVXExprToken* Token, TokenKind Kind,
                            const std::string& DefaultTableName,
                            const std::string& DefaultSchemaName, TBVXConfigObject* OwnerTable,
                            TBVXConfigObject* User) {
    switch (Kind) {
        case TokenKind::tkCollation: {
            std::string base;
            bool ci = false, ai = false, ki = false, wi = false;
            ParseCollationName(Token->Name, base, ci, ai, ki, wi);
            TBVXConfigObject* collation = Root->Collations->FindByName(base, true);
            Token->Collation = collation->ID;
            Token->SetCaseInsensitive(ci);
            Token->SetAccentInsensitive(ai);
            Token->SetKanaInsensitive(ki);
            Token->SetWidthInsensitive(wi);
            return;
        }
        case TokenKind::tkColumnReference:
        case TokenKind::tkRowColumnReference: {
            // Row columns of a trigger see temporary tables only when the
            // trigger's own table is temporary.
            const bool temporary =
                Kind == TokenKind::tkColumnReference || !OwnerTable || OwnerTable->Temporary;
            TBVXConfigObject* table = ResolveColumnTable(Token, User, temporary, DefaultTableName,
                                                         DefaultSchemaName, OwnerTable);
            TBVXView* live = Kind == TokenKind::tkColumnReference ? AsLiveView(table) : nullptr;
            if (live) live->Compile();
            TBVXColumns& columns = *GetTableColumns(table);
            TBVXColumn* column = ColumnAtTokenIndex(columns, *Token);
            if (!column) column = FindColumnByName(columns, Token->Name, true);
            if (live) {
                TBVXColumn* source = FollowSourceColumn(column);
                Token->Index = source != column              ? source->Position
                               : column->LiveViewNumber != 0 ? column->LiveViewNumber
                                                             : column->Position;
                CopyColumnType(*Token, *source);
            } else {
                Token->Index = column->Position;
                CopyColumnType(*Token, *column);
            }
            return;
        }
        case TokenKind::tkFunctionCall: {
            TBVXSchema& schema = AsSchema(FindSchemaOfToken(Token, true));
            auto* function = static_cast<TBVXFunction*>(
                VisibleTo(*schema.Functions, Token->Name, AsUser(User), true));
            const TBVXRoutineParam& result = *function->Result;
            Token->DataType = result.DataType;
            Token->SubType = result.SubType;
            Token->Length = result.Length;
            Token->Scale = result.Scale;
            Token->Collation = result.Collation;
            Token->Index = function->Position;
            return;
        }
        case TokenKind::tkProcedureCall:
            VisibleTo(*AsSchema(FindSchemaOfToken(Token, true)).Procedures, Token->Name,
                      AsUser(User), true);
            return;
        case TokenKind::tkTableReference:
            if (IsDerivedTable(Token)) {
                if (Token->SubCode == 0) BindDerivedTable(Token, User);
                return;
            }
            FindTableOrView(FindSchemaOfToken(Token, true), Token->Name, true, true, User);
            return;
        default:
            return;
    }
}

void TBVXCatalog::BindDerivedTable(TBVXExprToken* Token, TBVXConfigObject* User) {
    // The schema's temporary views change: no answer kept stands on them.
    FTableLookups.clear();
    TBVXSchema& schema = AsSchema(FindSchemaOfToken(Token, true));
    TBVXTemporaryViews& views = *schema.TemporaryViews;
    std::unique_ptr<TBVXPrivilegedConfigObject> made = views.NewItemFor(AsUser(User));
    auto* view = static_cast<TBVXView*>(made.get());
    view->SetInternal(true);
    // The first of name 1, name 2, ... that no table or view of the schema
    // holds: a name only the temporary views lack could still be a table's.
    std::string name;
    for (int32_t n = 1; name.empty() || schema.TableNameTaken(name); ++n)
        name = Token->Name + std::to_string(n);
    view->Name = name;
    view->StoredName = Token->Name;
    view->Definition->Text = Token->Text;
    view->Definition->TextLength = static_cast<int32_t>(Token->Text.size());
    view->Definition->Tree = ItemAt(Token, kTableDerivedQuery);
    view->Definition->Compiled = true;
    view->GrantOwnerPrivileges();
    view->Compile();
    views.Add(view);
    made.release();
    const std::string written = Token->Name;
    Token->SubCode = view->ID;
    Token->Name = view->Name;
    try {
        if (OnTemporaryViewCreated) OnTemporaryViewCreated(view);
    } catch (...) {
        Token->SubCode = 0;
        Token->Name = written;
        views.Extract(view);
        delete view;
        throw;
    }
}

bool TBVXCatalog::TableHasColumn(const TBVXExprToken* TableToken, const TBVXExprToken* ColumnToken,
                                 TBVXConfigObject* User) {
    if (ColumnToken->Kind != TokenKind::tkColumnReference) return false;
    TBVXConfigObject* schema = FindSchemaOfToken(TableToken, false);
    if (!schema) return false;
    TBVXConfigObject* table = FindTableOrView(schema, TableToken->Name, true, false, User);
    TBVXColumns* columns = table ? GetTableColumns(table) : nullptr;
    return columns && FindColumnByName(*columns, ColumnToken->Name, false);
}

bool TBVXCatalog::ColumnHasTextIndex(const TBVXExprToken* ColumnToken, TBVXConfigObject* User,
                                     const std::string& DefaultTableName,
                                     const std::string& DefaultSchemaName,
                                     TBVXConfigObject* OwnerTable) {
    TBVXConfigObject* table = ResolveColumnTable(ColumnToken, User, true, DefaultTableName,
                                                 DefaultSchemaName, OwnerTable);
    return FindColumnTextIndex(table, ColumnToken) != nullptr;
}

TBVXIndex* TBVXCatalog::FindColumnTextIndex(TBVXConfigObject* Table,
                                            const TBVXExprToken* ColumnToken) {
    if (TBVXView* live = AsLiveView(Table)) {
        live->Compile();
        auto* column = static_cast<TBVXColumn*>(live->Columns->FindByName(ColumnToken->Name, true));
        TBVXColumn* source = FollowSourceColumn(column);
        TBVXConfigObject* sourceTable = source->GetTable();
        if (!IsBaseTable(sourceTable)) return nullptr;
        // The text index is asked about the source column, as collated in
        // the query.
        TBVXExprToken probe;
        probe.Kind = TokenKind::tkColumnReference;
        probe.Name = source->GetName();
        probe.Collation = ColumnToken->Collation;
        TBVXIndexes* indexes = GetTableIndexes(sourceTable);
        const int32_t position = indexes->FindTextIndex(&probe);
        return position < 0 ? nullptr : indexes->GetItem(position);
    }
    if (!IsBaseTable(Table)) return nullptr;
    TBVXIndexes* indexes = GetTableIndexes(Table);
    const int32_t position = indexes->FindTextIndex(ColumnToken);
    return position < 0 ? nullptr : indexes->GetItem(position);
}

TBVXExprToken* TBVXCatalog::GetFunctionParamToken(const std::string& FunctionName, int32_t Index) {
    return RoutineParamToken(*DefaultSchema->Functions, FunctionName, Index);
}

TBVXExprToken* TBVXCatalog::GetProcedureParamToken(const std::string& ProcedureName,
                                                   int32_t Index) {
    return RoutineParamToken(*DefaultSchema->Procedures, ProcedureName, Index);
}

void TBVXCatalog::ReleaseTableToken(TBVXExprToken* Token, TBVXConfigObject* User) {
    (void)User;  // the view was made for the user; releasing needs no privilege
    // The view may leave the schema's list: no answer kept may name it.
    FTableLookups.clear();
    if (!IsDerivedTable(Token) || Token->SubCode == 0) return;
    TBVXConfigObject* schema = FindSchemaOfToken(Token, false);
    if (!schema) return;
    auto* view =
        static_cast<TBVXView*>(AsSchema(schema).TemporaryViews->FindByID(Token->SubCode, false));
    Token->SubCode = 0;
    // Only the tree that made the view releases it, not a copy of that tree.
    if (!view || view->Definition->Tree != ItemAt(Token, kTableDerivedQuery)) return;
    // The tree goes with the enclosing query; the view must not keep it.
    view->Definition->Tree = nullptr;
    view->Definition->Compiled = false;
    if (OnTemporaryViewReleased) OnTemporaryViewReleased(view);
}

}  // namespace dbengine
