// Query analysis of the catalog: what a compiled SELECT holds, whether it can
// be served live from one base table and through which index, and the
// columns and hidden indexes of its insensitive result table or live view.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/views.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

using K = TokenKind;

// The most ORDER BY and GROUP BY columns a result index takes, and the most
// select items a "__Distinct" index takes.
constexpr int32_t kMaxSortIndexColumns = 256;
constexpr int32_t kMaxDistinctIndexColumns = 128;

constexpr uint8_t Cl(ClauseCode Code) {
    return CodeByte(Code);
}

// The set operation that leads to Query (0 when it leads no operation).
uint8_t SetOperationOf(const TBVXExprToken* Query) {
    const TBVXExprToken* operation = ItemAt(Query, kQuerySetOperation);
    return operation ? operation->Code : 0;
}

// The set operation that leads to the next query of Query's chain.
uint8_t NextSetOperationOf(const TBVXExprToken* Query) {
    return SetOperationOf(ItemAt(Query, kQueryRightOperand));
}

// EXCEPT, INTERSECT or UNION without ALL: duplicates go.
bool RemovesDuplicates(uint8_t Code) {
    return Code == Cl(ClauseCode::ccExcept) || Code == Cl(ClauseCode::ccIntersect) ||
           Code == Cl(ClauseCode::ccUnion);
}

// The set operations whose result is kept through equal rows: every one but
// UNION ALL.
bool ComparesRows(uint8_t Code) {
    return RemovesDuplicates(Code) || Code == Cl(ClauseCode::ccExceptAll) ||
           Code == Cl(ClauseCode::ccIntersectAll);
}

// The members of a list token (FROM, select, WHERE, GROUP BY, ORDER BY).
int32_t MemberCount(const TBVXExprToken* List) {
    return List ? List->Count : 0;
}

const TBVXExprToken* SelectExpression(const TBVXExprToken* Item) {
    return ItemAt(Item, kSelectExpression);
}

bool IsColumnReference(const TBVXExprToken* Token) {
    return Token && Token->Kind == K::tkColumnReference;
}

// The select item an ordering item stands for: a select item itself, or the
// one its expression refers to; nullptr for anything else.
const TBVXExprToken* OrderedSelectItem(const TBVXExprToken* Item) {
    if (!Item) return nullptr;
    if (Item->Kind == K::tkSelectItem) return Item;
    const TBVXExprToken* expression = ItemAt(Item, kSortExpression);
    if (expression && expression->Kind == K::tkSelectColumnReference && expression->Reference &&
        expression->Reference->Kind == K::tkSelectItem)
        return expression->Reference;
    return nullptr;
}

// The position of a select item in its list; -1 when it is not listed.
int32_t SelectItemPosition(const TBVXExprToken* Item) {
    const TBVXExprToken* list = Item ? Item->Parent : nullptr;
    for (int32_t i = 0; i < MemberCount(list); ++i)
        if (list->Items[static_cast<size_t>(i)] == Item) return i;
    return -1;
}

// The COLLATE clause of an ordering item (select items carry none).
const TBVXExprToken* CollateClause(const TBVXExprToken* Item) {
    if (!Item || Item->Kind == K::tkSelectItem) return nullptr;
    const TBVXExprToken* clause = ItemAt(Item, kCollateItem);
    return clause && clause->Code == Cl(ClauseCode::ccCollate) ? clause : nullptr;
}

bool IsDescending(const TBVXExprToken* Item) {
    if (!Item || Item->Kind == K::tkSelectItem) return false;
    const TBVXExprToken* direction = ItemAt(Item, kDirectionItem);
    return direction && direction->Code == Cl(ClauseCode::ccDescending);
}

// The column of Catalog's Table named AName; raises 401 when there is none
// (an object without columns has none of any name).
TBVXColumn* ColumnNamed(TBVXCatalog& Catalog, TBVXConfigObject* Table, const std::string& AName) {
    if (TBVXColumns* columns = Catalog.GetTableColumns(Table))
        return static_cast<TBVXColumn*>(columns->FindByName(AName, true));
    TBVXColumns none(Catalog.Root, &Catalog);
    none.Parent = Table;
    none.RaiseNotFoundByName(AName);
}

// The table token a column reference belongs to: the one it was bound to,
// else First (the query's first FROM item).
const TBVXExprToken* ReferencedTable(const TBVXExprToken& Column, const TBVXExprToken* First) {
    const TBVXExprToken* table = Column.Reference;
    return table && table->Kind == K::tkTableReference ? table : First;
}

// A new column of Columns (not yet added) typed like Token.
std::unique_ptr<TBVXColumn> NewTypedColumn(TBVXColumns& Columns, const std::string& AName,
                                           int32_t DataType, int32_t SubType, int32_t Length,
                                           int32_t Scale, int32_t Collation) {
    std::unique_ptr<TBVXConfigObject> made = Columns.NewItem();
    std::unique_ptr<TBVXColumn> column(static_cast<TBVXColumn*>(made.release()));
    column->Name = AName;
    column->SetDataType(DataType);
    column->SetSubType(SubType);
    column->SetLength(Length);
    column->SetScale(Scale);
    column->SetCollation(Collation);
    return column;
}

std::unique_ptr<TBVXColumn> NewColumnLike(TBVXColumns& Columns, const std::string& AName,
                                          const TBVXExprToken& Token) {
    return NewTypedColumn(Columns, AName, Token.DataType, Token.SubType, Token.Length, Token.Scale,
                          Token.Collation);
}

std::unique_ptr<TBVXColumn> NewColumnLike(TBVXColumns& Columns, const std::string& AName,
                                          const TBVXColumn& Source) {
    return NewTypedColumn(Columns, AName, Source.DataType, Source.SubType, Source.Length,
                          Source.Scale, Source.Collation);
}

void AddColumn(TBVXColumns& Columns, std::unique_ptr<TBVXColumn> Column) {
    Columns.Add(Column.get());
    Column.release();
}

// Whether a select item of List gives its column the name AName.
bool ItemNamed(const TBVXExprToken* List, const std::string& AName) {
    for (int32_t i = 0; i < MemberCount(List); ++i)
        if (SameTextCI(ItemAt(List, i)->Alias, AName)) return true;
    return false;
}

// The hidden row identifier that a result table starts with. A query may
// select a table's own "__RowID": the select item keeps the name it gives
// its column, and the result's row identifier takes the first free name of
// the form "__RowID" followed by 1, 2, ...
void AddResultRowIDColumn(TBVXVirtualTable& Table, const TBVXExprToken* List) {
    Table.AddRowIDColumn();
    TBVXColumn& rowID = *Table.Columns->GetItem(0);
    const std::string base = rowID.Name;
    for (int32_t n = 1; ItemNamed(List, rowID.Name); ++n) rowID.Name = base + IntToText(n);
}

// A new hidden ordinary index of Table named AName (not yet added).
std::unique_ptr<TBVXIndex> NewResultIndex(TBVXVirtualTable& Table, const std::string& AName) {
    std::unique_ptr<TBVXConfigObject> made = Table.Indexes->NewItem();
    std::unique_ptr<TBVXIndex> index(static_cast<TBVXIndex*>(made.release()));
    index->Name = AName;
    index->Hidden = true;
    index->IndexType = itIndex;
    return index;
}

// Adds a new key column of Index bound to Column.
TBVXIndexColumn* AddKeyColumn(TBVXIndex& Index, TBVXColumn* Column, bool Descending) {
    std::unique_ptr<TBVXConfigObject> made = Index.Columns->NewItem();
    auto* key = static_cast<TBVXIndexColumn*>(made.get());
    key->SetColumn(Column);
    key->Descending = Descending;
    Index.Columns->Add(key);
    made.release();
    return key;
}

// The table takes the index (a base table first grows its index pages).
void AddResultIndex(TBVXVirtualTable& Table, std::unique_ptr<TBVXIndex> Index) {
    Table.AddResultIndex(Index.get());
    Index.release();
}

}  // namespace

TBVXCatalog* TBVXCatalog::GetCatalogOfDatabase(const std::string& DatabaseName) {
    if (DatabaseName.empty() || !Root || !Root->Databases) return this;
    auto* entry =
        static_cast<TBVXDatabaseContainer*>(Root->Databases->FindByName(DatabaseName, true));
    if (!entry->Catalog) entry->RaiseCatalogNotRead();
    return entry->Catalog;
}

TBVXConfigObject* TBVXCatalog::FindTableOfToken(const TBVXExprToken* Token, TBVXCatalog*& Found) {
    Found = GetCatalogOfDatabase(Token->DatabaseName);
    TBVXConfigObject* schema = Found->FindSchemaOfToken(Token, true);
    return Found->FindTableOrView(schema, Token->Name, true, true, nullptr);
}

TBVXColumn* TBVXCatalog::FindColumnByQualifiedName(const std::string& AName,
                                                   TBVXConfigObject*& Table, TBVXCatalog*& Found) {
    TBVXExprToken token;
    token.Kind = K::tkTableReference;
    std::string columnName;
    SplitQualifiedName(AName, token.DatabaseName, token.QualifierName, token.Name, columnName);
    Table = FindTableOfToken(&token, Found);
    return ColumnNamed(*Found, Table, columnName);
}

bool TBVXCatalog::QueryHasInto(const TBVXExprToken* Query) const {
    return ItemAt(Query, kQueryInto) != nullptr;
}

bool TBVXCatalog::QueryHasGroupBy(const TBVXExprToken* Query) const {
    return ItemAt(Query, kQueryGroupBy) != nullptr;
}

bool TBVXCatalog::QueryHasOrderBy(const TBVXExprToken* Query) const {
    return ItemAt(Query, kQueryOrderBy) != nullptr;
}

bool TBVXCatalog::QueryHasNextSetOperation(const TBVXExprToken* Query) const {
    return ItemAt(Query, kQueryRightOperand) != nullptr;
}

bool TBVXCatalog::QueryNeedsDistinct(const TBVXExprToken* Query) const {
    const TBVXExprToken* list = SelectList(Query);
    if (list && list->Code == Cl(ClauseCode::ccDistinct)) return true;
    return RemovesDuplicates(SetOperationOf(Query)) || RemovesDuplicates(NextSetOperationOf(Query));
}

bool TBVXCatalog::QueryIsSetOperand(const TBVXExprToken* Query) const {
    return IsSetOperationCode(SetOperationOf(Query));
}

bool TBVXCatalog::QueryIsAggregateOnly(const TBVXExprToken* Query) const {
    const TBVXExprToken* list = SelectList(Query);
    bool aggregate = false;
    for (int32_t i = 0; i < MemberCount(list); ++i) {
        const TBVXExprToken* expression = SelectExpression(ItemAt(list, i));
        if (HasAggregateFunction(expression))
            aggregate = true;
        else if (HasColumnReference(expression))
            return false;
    }
    return aggregate;
}

bool TBVXCatalog::CanAnswerAggregateDirectly(const TBVXExprToken* Query) {
    const TBVXExprToken* list = SelectList(Query);
    const TBVXExprToken* from = FromList(Query);
    if (MemberCount(list) != 1 || MemberCount(from) != 1) return false;
    const TBVXExprToken* call = SelectExpression(ItemAt(list, kFirstItem));
    if (!call || call->Kind != K::tkFunctionCall) return false;
    const TBVXExprToken* argument = ItemAt(call, kFirstArgument);
    if (!IsColumnReference(argument)) return false;
    if (call->Code == CodeByte(SQLFunctionCode::fcCount)) return argument->Name == "*";
    if (call->Code != CodeByte(SQLFunctionCode::fcMax) &&
        call->Code != CodeByte(SQLFunctionCode::fcMin))
        return false;
    TBVXConfigObject* table = GetQueryBaseTable(Query, true);
    TBVXIndexes* indexes = table ? GetTableIndexes(table) : nullptr;
    return indexes && indexes->FindByLeadingColumn(argument) >= 0;
}

bool TBVXCatalog::QueryHasRange(const TBVXExprToken* Query) const {
    for (int32_t i = kQueryFirstOption; Query && i < Query->Count; ++i) {
        const TBVXExprToken* option = ItemAt(Query, i);
        if (option && option->Code == Cl(ClauseCode::ccRange)) return true;
    }
    return false;
}

TBVXConfigObject* TBVXCatalog::GetQueryBaseTable(const TBVXExprToken* Query, bool ResolveViews) {
    const TBVXExprToken* item = ItemAt(FromList(Query), kFirstItem);
    TBVXCatalog* catalog = this;
    TBVXConfigObject* object = nullptr;
    // A chain of views that comes back to a view it passed (a damaged
    // catalog) ends at that view.
    std::vector<const TBVXView*> passed;
    while (item) {
        object = catalog->FindTableOfToken(item, catalog);
        auto* view = ResolveViews ? dynamic_cast<TBVXView*>(object) : nullptr;
        if (!view || std::find(passed.begin(), passed.end(), view) != passed.end()) break;
        passed.push_back(view);
        view->Compile();
        if (!view->Updateable) break;
        item = ItemAt(FromList(view->Definition->Tree), kFirstItem);
    }
    return object;
}

bool TBVXCatalog::CanQueryBeSensitive(const TBVXExprToken* Query, int32_t& IndexPosition) {
    IndexPosition = -1;
    // The object the query reads, through live views.
    TBVXConfigObject* table = GetQueryBaseTable(Query, true);
    if (!table) return false;
    TBVXColumns* columns = GetTableColumns(table);
    TBVXIndexes* indexes = GetTableIndexes(table);
    if (!columns || !indexes) return false;
    // One table, no grouping, no set operation.
    if (QueryIsSetOperand(Query) || MemberCount(FromList(Query)) != 1 || QueryHasGroupBy(Query) ||
        QueryHasNextSetOperation(Query))
        return false;
    const TBVXExprToken* list = SelectList(Query);
    // An IN sub-query reads its first column from the table itself.
    if (Query->Code == Cl(ClauseCode::ccCorrelatedSubquery) ||
        Query->Code == Cl(ClauseCode::ccNestedSubquery)) {
        const TBVXExprToken* parent = Query->Parent;
        if (parent && parent->Kind == K::tkExtendedOperator &&
            (parent->Code == CodeByte(OperatorCode::opIn) ||
             parent->Code == CodeByte(OperatorCode::opNotIn)) &&
            !IsColumnReference(SelectExpression(ItemAt(list, kFirstItem))))
            return false;
    }
    // DISTINCT rows are the primary key's rows.
    int32_t found = -1;
    if (list && list->Code == Cl(ClauseCode::ccDistinct)) {
        for (int32_t i = 0; i < indexes->Count && found < 0; ++i) {
            TBVXIndex* index = indexes->GetItem(i);
            if (index->IndexType == itPrimaryKey && index->Columns->Count == list->Count &&
                ItemsMatchIndex(Query, columns, list, index))
                found = i;
        }
        if (found < 0) return false;
    }
    // Row by row: no aggregates, nothing from other tables.
    for (int32_t i = 0; i < MemberCount(list); ++i) {
        const TBVXExprToken* expression = SelectExpression(ItemAt(list, i));
        if (HasAggregateFunction(expression) || HasOuterColumnReference(expression)) return false;
    }
    // A correlated sub-query cannot be re-read as the table changes.
    const TBVXExprToken* where = ItemAt(Query, kQueryWhere);
    for (int32_t i = 0; i < MemberCount(where); ++i)
        if (HasCorrelatedQuery(ItemAt(where, i))) return false;
    // The ORDER BY is an ordinary index's order.
    if (const TBVXExprToken* order = ItemAt(Query, kQueryOrderBy)) {
        for (int32_t i = 0; i < indexes->Count; ++i) {
            TBVXIndex* index = indexes->GetItem(i);
            if (index->IndexType != itTextIndex && ItemsMatchIndex(Query, columns, order, index)) {
                IndexPosition = i;
                return true;
            }
        }
        return false;
    }
    // Otherwise the DISTINCT key, the primary key, or the first index.
    IndexPosition = found >= 0 ? found : std::max(indexes->FindByType(itPrimaryKey), 0);
    return true;
}

bool TBVXCatalog::ItemsMatchIndex(const TBVXExprToken* Query, TBVXColumns* Columns,
                                  const TBVXExprToken* Items, TBVXIndex* Index) {
    (void)Query;
    bool matches = true;
    for (int32_t i = 0; i < MemberCount(Items); ++i) {
        const TBVXExprToken* item = ItemAt(Items, i);
        const TBVXExprToken* expression = SelectExpression(OrderedSelectItem(item));
        if (!IsColumnReference(expression) || i >= Index->Columns->Count) return false;
        TBVXIndexColumn* key = Index->Columns->GetItem(i);
        TBVXColumn* keyColumn = key->GetColumn();
        if (!keyColumn || !SameTextCI(keyColumn->GetName(), expression->Name)) return false;
        if (CollateClause(item)) {
            if (key->Collation != item->Collation) return false;
        } else {
            // A key of another collation orders the column differently; the
            // remaining items are still looked at.
            const TBVXColumn* column =
                Columns ? static_cast<TBVXColumn*>(Columns->FindByName(expression->Name, false))
                        : nullptr;
            if (!column || key->Collation != column->Collation) matches = false;
        }
        if (key->Descending != IsDescending(item)) return false;
    }
    return matches;
}

void TBVXCatalog::DefineResultTable(const TBVXExprToken* Query, TBVXVirtualTable* Table,
                                    bool CopySourceNames, bool AddPrimaryKey) {
    TBVXColumns& columns = *Table->Columns;
    // The hidden row identifier first, then one column per select item.
    const TBVXExprToken* list = SelectList(Query);
    AddResultRowIDColumn(*Table, list);
    const TBVXExprToken* first = ItemAt(FromList(Query), kFirstItem);
    for (int32_t i = 0; i < MemberCount(list); ++i) {
        const TBVXExprToken* item = ItemAt(list, i);
        std::unique_ptr<TBVXColumn> column = NewColumnLike(columns, item->Alias, *item);
        column->Hidden = item->Hidden;
        const TBVXExprToken* expression = SelectExpression(item);
        if (CopySourceNames && IsColumnReference(expression)) {
            if (const TBVXExprToken* table = ReferencedTable(*expression, first)) {
                column->SetSourceColumnName(BuildQualifiedName(table->DatabaseName,
                                                               table->QualifierName, table->Name,
                                                               expression->Name, "Default"));
                column->ResolveSourceKeyFlags(Table);
            }
        }
        AddColumn(columns, std::move(column));
    }
    // The hidden indexes.
    const bool keyed =
        ComparesRows(SetOperationOf(Query)) || ComparesRows(NextSetOperationOf(Query));
    auto addDistinct = [&]() {
        std::unique_ptr<TBVXIndex> index = NewResultIndex(*Table, "__Distinct");
        AddIndexColumnsFromItems(&columns, index.get(), kMaxDistinctIndexColumns, list);
        if (index->Columns->Count > 0) AddResultIndex(*Table, std::move(index));
    };
    if (const TBVXExprToken* group = ItemAt(Query, kQueryGroupBy)) {
        std::unique_ptr<TBVXIndex> grouping = NewResultIndex(*Table, "__GroupBy");
        AddIndexColumnsFromItems(&columns, grouping.get(), kMaxSortIndexColumns, group);
        AddResultIndex(*Table, std::move(grouping));
        if (const TBVXExprToken* order = ItemAt(Query, kQueryOrderBy)) {
            std::unique_ptr<TBVXIndex> ordering = NewResultIndex(*Table, "__OrderBy");
            AddIndexColumnsFromItems(&columns, ordering.get(), kMaxSortIndexColumns, order);
            AddResultIndex(*Table, std::move(ordering));
        }
        if (keyed) addDistinct();
    } else {
        if ((list && list->Code == Cl(ClauseCode::ccDistinct)) || keyed) addDistinct();
        std::unique_ptr<TBVXIndex> ordering = NewResultIndex(*Table, "__OrderBy");
        if (const TBVXExprToken* order = ItemAt(Query, kQueryOrderBy)) {
            AddIndexColumnsFromItems(&columns, ordering.get(), kMaxSortIndexColumns, order);
            AddResultIndex(*Table, std::move(ordering));
        } else {
            AddDefaultOrderColumns(Query, &columns, ordering.get());
            if (ordering->Columns->Count > 0) AddResultIndex(*Table, std::move(ordering));
        }
    }
    // The row-identifier key when asked for, then the whole table is checked.
    if (AddPrimaryKey)
        if (auto* base = dynamic_cast<TBVXBaseTable*>(Table)) base->EnsurePrimaryKey();
    Table->Validate();
}

void TBVXCatalog::AddIndexColumnsFromItems(TBVXColumns* Columns, TBVXIndex* Index,
                                           int32_t MaxColumns, const TBVXExprToken* Items) {
    const int32_t count = std::min(MemberCount(Items), MaxColumns);
    for (int32_t i = 0; i < count; ++i) {
        const TBVXExprToken* item = ItemAt(Items, i);
        if (!item || item->Hidden) continue;
        // The result column of the select item, past "__RowID".
        const int32_t position =
            item->Kind == K::tkSelectItem ? i : SelectItemPosition(OrderedSelectItem(item));
        if (position < 0 || position + 1 >= Columns->Count) continue;
        TBVXIndexColumn* key =
            AddKeyColumn(*Index, Columns->GetItem(position + 1), IsDescending(item));
        if (CollateClause(item)) key->SetCollation(item->Collation);
    }
}

void TBVXCatalog::AddDefaultOrderColumns(const TBVXExprToken* Query, TBVXColumns* Columns,
                                         TBVXIndex* Index) {
    TBVXConfigObject* table = GetQueryBaseTable(Query, true);
    TBVXIndexes* indexes = table ? GetTableIndexes(table) : nullptr;
    TBVXIndex* key = nullptr;
    if (indexes && indexes->Count > 0)
        key = indexes->GetItem(std::max(indexes->FindByType(itPrimaryKey), 0));
    const TBVXExprToken* list = SelectList(Query);
    const TBVXExprToken* first = ItemAt(FromList(Query), kFirstItem);
    for (int32_t i = 0; key && i < MemberCount(list); ++i) {
        const TBVXExprToken* item = ItemAt(list, i);
        const TBVXExprToken* expression = SelectExpression(item);
        if (item->Hidden || !IsColumnReference(expression) || expression->Reference != first ||
            i + 1 >= Columns->Count)
            continue;
        for (int32_t k = 0; k < key->Columns->Count; ++k) {
            TBVXIndexColumn* keyColumn = key->Columns->GetItem(k);
            TBVXColumn* column = keyColumn->GetColumn();
            if (column && SameTextCI(column->GetName(), expression->Name)) {
                AddKeyColumn(*Index, Columns->GetItem(i + 1), keyColumn->Descending);
                break;
            }
        }
    }
    if (Index->Columns->Count == 0 && Columns->Count > 0)
        AddKeyColumn(*Index, Columns->GetItem(0), false);
}

void TBVXCatalog::DefineViewColumns(const TBVXExprToken* Query, TBVXVirtualTable* View) {
    TBVXColumns& columns = *View->Columns;
    View->AddRowIDColumn();
    const TBVXExprToken* first = ItemAt(FromList(Query), kFirstItem);
    const TBVXExprToken* list = SelectList(Query);
    for (int32_t i = 0; i < MemberCount(list); ++i) {
        const TBVXExprToken* item = ItemAt(list, i);
        const TBVXExprToken* expression = SelectExpression(item);
        // A column's own table: the query's base object (not resolved
        // through views), or the joined table the reference names.
        const TBVXExprToken* tableToken =
            IsColumnReference(expression) ? ReferencedTable(*expression, first) : nullptr;
        if (!tableToken) {
            AddColumn(columns, NewColumnLike(columns, item->Alias, *item));
            continue;
        }
        TBVXCatalog* catalog = this;
        TBVXConfigObject* table = FindTableOfToken(tableToken, catalog);
        TBVXColumn* source = ColumnNamed(*catalog, table, expression->Name);
        if (source->Hidden) continue;
        std::unique_ptr<TBVXColumn> column = NewColumnLike(columns, item->Alias, *source);
        column->SetSourceColumnName(
            BuildQualifiedName(tableToken->DatabaseName, catalog->GetTableSchemaName(table),
                               table->GetName(), source->GetName(), "Default"));
        column->ResolveSourceKeyFlags(View);
        AddColumn(columns, std::move(column));
    }
    View->Validate();
}

}  // namespace dbengine
