// The execution manager base and the query manager: choosing a sensitive or
// insensitive result, keeping an insensitive result while its sources do not
// change, the result cursor, and the plan text; also the result table's
// manager and the query of a view.
#include "dbengine/exec/querymanager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/schemamanagers.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/viewmanager.h"

namespace dbengine {

namespace {

using K = TokenKind;

// The width in characters at which AddPlanLine wraps plan text and at which the rules of "="
// around a query's notes are drawn. AddPlanBanner writes its own 80 for the same rule, so a new
// width has to be set in both places.
constexpr int32_t kPlanWidth = 80;
// Room reserved when a plan gets its first line, so that the many short appends that follow need
// not grow the text each time. It is a starting size and no limit.
constexpr int32_t kInitialPlanCapacity = 2048;
// The three sizes below go to each result table that PrepareResult defines itself. A predefined
// result keeps the sizes its owner gave it, and a parked table taken back keeps those it was made
// with.
constexpr int32_t kResultRowCache = 256 * 1024;
constexpr int32_t kResultIndexCache = 2 * 1024 * 1024;
constexpr int32_t kResultBlobCache = 2 * 1024 * 1024;

uint8_t Cl(ClauseCode Code) {
    return static_cast<uint8_t>(Code);
}

bool IsSetOperationCode(uint8_t Code) {
    return Code == BVX_SETOP_EXCEPT || Code == BVX_SETOP_EXCEPT_ALL ||
           Code == BVX_SETOP_INTERSECT || Code == BVX_SETOP_INTERSECT_ALL ||
           Code == BVX_SETOP_UNION || Code == BVX_SETOP_UNION_ALL;
}

// The set-operation code that links Query to the one before it; 0 none.
uint8_t SetOperationCode(const TBVXExprToken* Query) {
    const TBVXExprToken* item = ItemAt(Query, kQuerySetOperation);
    return item && IsSetOperationCode(item->Code) ? item->Code : 0;
}

// A missing list counts as empty, so the loops over optional clauses (WHERE, joins, GROUP BY) need
// no null test of their own.
int32_t Members(const TBVXExprToken* List) {
    return List ? List->Count : 0;
}

// Unwraps a select item to the expression it holds. A token of another kind is taken to be the
// expression itself, so a caller may pass either form; null gives null.
const TBVXExprToken* SelectItemExpression(const TBVXExprToken* Item) {
    if (!Item) return nullptr;
    if (Item->Kind == K::tkSelectItem) return ItemAt(Item, kSelectExpression);
    return Item;
}

// The const version does the work. Casting the constness away again is allowed because Item was
// handed in as non-const.
TBVXExprToken* SelectItemExpression(TBVXExprToken* Item) {
    return const_cast<TBVXExprToken*>(
        SelectItemExpression(static_cast<const TBVXExprToken*>(Item)));
}

// A live result on a view is the view's own cursor, with the view's columns
// and order: it serves a query only when the select list gives those columns
// as they are, in their order, and no ORDER BY asks for another order. A
// query on a base table is not limited here.
bool SelectsViewAsItIs(TBVXCatalog& Catalog, const TBVXExprToken* Query) {
    // Example: with the view columns A, B (hidden) and C, the list "A, C" passes: next goes from 0
    // to 2 and then to 3, the end. "C, A" fails on its first item, "A" alone fails at the last
    // test because next stops at 2, and "A AS X" fails because an alias would rename the column.
    TBVXConfigObject* object = Catalog.GetQueryBaseTable(Query, false);
    if (!object || CastByClass<TBVXBaseTable>(object)) return true;
    if (ItemAt(Query, kQueryOrderBy)) return false;
    TBVXColumns* columns = Catalog.GetTableColumns(object);
    if (!columns) return false;
    // Gives the first visible position at or after From, or Count when none is left. Hidden
    // columns of the view are thus passed over just as hidden select items are in the loop below.
    auto nextVisible = [&](int32_t From) {
        while (From < columns->Count && columns->GetItem(From)->Hidden) ++From;
        return From;
    };
    const TBVXExprToken* list = ItemAt(Query, kQuerySelectList);
    int32_t next = nextVisible(0);
    for (int32_t i = 0; i < Members(list); ++i) {
        const TBVXExprToken* item = list->Items[static_cast<size_t>(i)];
        if (!item || item->Hidden) continue;
        if (next >= columns->Count) return false;
        const std::string name = columns->GetItem(next)->GetName();
        const TBVXExprToken* expression = SelectItemExpression(item);
        if (!expression || expression->Kind != K::tkColumnReference ||
            !SameTextCI(expression->Name, name) ||
            (!item->Alias.empty() && !SameTextCI(item->Alias, name)))
            return false;
        next = nextVisible(next + 1);
    }
    // Columns left over mean that the list names fewer columns than the view shows, so the view's
    // own cursor would show too many.
    return next >= columns->Count;
}

std::string Dashes(char C, size_t Count) {
    return std::string(Count, C);
}

// The walks over a query's expressions descend through operators,
// functions and row values.
bool DescendsThrough(TokenKind Kind) {
    switch (Kind) {
        case K::tkBinaryOperator:
        case K::tkUnaryOperator:
        case K::tkExtendedOperator:
        case K::tkFunctionCall:
        case K::tkRowValue:
            return true;
        default:
            return false;
    }
}

// A "?" marker reached through operators, functions and row values.
bool ExpressionHasParameter(const TBVXExprToken* Node) {
    // Depth-first, stopping at the first marker. A nested query is not entered, since
    // DescendsThrough refuses its kind; a sub-query's manager makes this test for its own tree in
    // its constructor.
    if (!Node) return false;
    if (Node->Kind == K::tkDynamicParameterReference) return true;
    if (!DescendsThrough(Node->Kind)) return false;
    if (ExpressionHasParameter(Node->Left) || ExpressionHasParameter(Node->Right)) return true;
    for (int32_t i = 0; i < Node->Count; ++i)
        if (ExpressionHasParameter(Node->Items[static_cast<size_t>(i)])) return true;
    return false;
}

bool ListHasParameter(const TBVXExprToken* List) {
    for (int32_t i = 0; i < Members(List); ++i)
        if (ExpressionHasParameter(List->Items[static_cast<size_t>(i)])) return true;
    return false;
}

// The "has parameters" walk of the regeneration rules: the FROM items (a
// derived table's query, the conditions on the item and on its joins),
// WHERE and HAVING.
bool QueryHasParameters(const TBVXExprToken* Query) {
    const TBVXExprToken* from = FromList(Query);
    for (int32_t i = 0; i < Members(from); ++i) {
        const TBVXExprToken* item = from->Items[static_cast<size_t>(i)];
        if (!item) continue;
        // A derived table's query is walked by recursion, since its rows feed this query and a
        // marker inside it makes this query's result depend on the parameter too.
        const TBVXExprToken* derived = ItemAt(item, kTableDerivedQuery);
        if (derived && derived->Kind == K::tkQuery && QueryHasParameters(derived)) return true;
        if (ListHasParameter(ItemAt(item, kTableRestrictions))) return true;
        const TBVXExprToken* joins = JoinList(item);
        for (int32_t j = 0; j < Members(joins); ++j) {
            const TBVXExprToken* join = joins->Items[static_cast<size_t>(j)];
            // A join token's items from kJoinCondition to its end are its conditions; the ones
            // before that place are something else and are passed over. The null test on join sits
            // in the loop condition, so a missing join ends the loop at once.
            for (int32_t c = kJoinCondition; join && c < join->Count; ++c)
                if (ExpressionHasParameter(join->Items[static_cast<size_t>(c)])) return true;
        }
    }
    return ListHasParameter(ItemAt(Query, kQueryWhere)) ||
           ExpressionHasParameter(ItemAt(Query, kQueryHaving));
}

// The query option with Code among the options; nullptr when absent.
TBVXExprToken* FindOption(TBVXExprToken* Query, uint8_t Code) {
    // Options fill the query's items from kQueryFirstOption to the end, in no fixed place, so they
    // are looked up by code. The first match wins; a null Query gives nullptr.
    for (int32_t i = kQueryFirstOption; Query && i < Query->Count; ++i) {
        TBVXExprToken* option = ItemAt(Query, i);
        if (option && option->Code == Code) return option;
    }
    return nullptr;
}

// The FROM item's name for the plan: name, " (" alias ")" when aliased.
std::string PlanTableName(const TBVXExprToken* Item) {
    std::string name = Item ? Item->Name : std::string();
    if (Item && !Item->Alias.empty() && !SameTextCI(Item->Alias, Item->Name))
        name += " (" + Item->Alias + ")";
    return name;
}

// The local cursor that evaluating a FROM item left in its value. It is null when the item is
// missing, not yet evaluated, or holds a value or cursor of another class, so callers test the
// result and not each step.
TBVXLocalCursor* CursorOfItem(const TBVXExprToken* Item) {
    auto* value = Item ? CastByClass<TBVXCursorValue>(Item->Value.get()) : nullptr;
    return value ? CastByClass<TBVXLocalCursor>(value->Cursor.get()) : nullptr;
}

// The image takes the number's raw bytes in memory order. That is enough for comparing images
// within one process, but it is no format to store or to send.
void PutImage(std::string& Image, int64_t Value) {
    Image.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// A token's fields and a text's length take four bytes: every one is a
// 32-bit number, and the image of a short query then stays below the size
// at which the allocator gathers its freed small blocks.
void PutImage(std::string& Image, int32_t Value) {
    Image.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// The length goes in front of the text so that neighbouring texts cannot run together: "ab" then
// "c" gives other bytes than "a" then "bc".
void PutImage(std::string& Image, const std::string& Text) {
    PutImage(Image, static_cast<int32_t>(Text.size()));
    Image += Text;
}

// A result definition's image of tokens: every field but positions,
// estimates and run-time state, and a reference as the place of the token
// it names among Tokens; one that names no token there leaves the image
// incomplete (Covered false), as does a sub-query.
struct TDefinitionImage {
    std::vector<const TBVXExprToken*> Tokens;
    std::string Image;
    bool Covered = true;

    // Adds T and its subtree in the order token, left, right, items. The order decides the place
    // numbers that PlaceOf gives, so two equal definitions get equal numbers although their tokens
    // lie at other addresses.
    void Collect(const TBVXExprToken* T) {
        if (!T) return;
        Tokens.push_back(T);
        Collect(T->Left);
        Collect(T->Right);
        for (int32_t i = 0; i < T->Count; ++i) Collect(T->Items[static_cast<size_t>(i)]);
    }
    // Gives -1 for no reference, else the position in Tokens. An unknown token gives the list's
    // size and clears Covered, which makes ResultDefinitionImage drop the image, so that number is
    // not compared with anything.
    int64_t PlaceOf(const TBVXExprToken* T) {
        if (!T) return -1;
        const auto at = std::find(Tokens.begin(), Tokens.end(), T);
        if (at == Tokens.end()) Covered = false;
        return at - Tokens.begin();
    }
    // Writes T as sixteen 32-bit fields (64 bytes), five length-prefixed texts, then its children.
    // A missing child leaves a -1 in its place, so a token with just a left operand differs from
    // one with just a right operand. Count is among the fields, so the number of items is fixed
    // before they follow.
    void Write(const TBVXExprToken* T) {
        if (!T) {
            PutImage(Image, int32_t{-1});
            return;
        }
        // A nested query cannot be described by its tokens alone, so the whole image is given up
        // and the result table is found by defining and comparing it instead.
        if (T->Kind == K::tkQuery) Covered = false;
        const int32_t fields[] = {static_cast<int32_t>(T->Kind),
                                  int32_t{T->Code},
                                  T->SubCode,
                                  T->DataType,
                                  T->SubType,
                                  T->Length,
                                  T->Scale,
                                  T->Collation,
                                  T->PartialLength,
                                  int32_t{T->PrefixSearch},
                                  int32_t{T->Parenthesized},
                                  T->Index,
                                  int32_t{T->Hidden},
                                  T->Count,
                                  static_cast<int32_t>(PlaceOf(T->Reference)),
                                  static_cast<int32_t>(PlaceOf(T->Target))};
        Image.append(reinterpret_cast<const char*>(fields), sizeof fields);
        for (const std::string* text :
             {&T->Text, &T->DatabaseName, &T->QualifierName, &T->Name, &T->Alias})
            PutImage(Image, *text);
        Write(T->Left);
        Write(T->Right);
        for (int32_t i = 0; i < T->Count; ++i) Write(T->Items[static_cast<size_t>(i)]);
    }
};

TBVXQueryManager* QueryManagerOfToken(const TBVXExprToken* Token) {
    auto* value = Token ? dynamic_cast<TBVXQueryManagerValue*>(Token->Value.get()) : nullptr;
    return value ? value->QueryManager.get() : nullptr;
}

TBVXExprBuilder* SessionBuilder(TBVXLocalExprEvaluator* Evaluator) {
    if (!Evaluator || !Evaluator->SessionManager) return nullptr;
    TBVXConfig* config = Evaluator->SessionManager->GetConfig();
    return config ? config->Builder : nullptr;
}

// The query as SQL text: formatted over several lines, or on one line.
std::string QueryText(TBVXLocalExprEvaluator* Evaluator, const TBVXExprToken* Query,
                      bool Formatted) {
    // The builder belongs to the session's configuration and is shared, so every setting used here
    // is set anew before building and the text is cleared before and after. Without a builder the
    // plan or message simply gets an empty text.
    TBVXExprBuilder* builder = SessionBuilder(Evaluator);
    if (!builder) return std::string();
    builder->Clear();
    builder->Plan = false;
    builder->Costs = false;
    builder->ParamValues = false;
    builder->LineBreaks = Formatted;
    // One-line text uses the level -1 and passes true as the last argument of BuildQuery;
    // formatted text starts at level 0.
    builder->IndentLevel = Formatted ? 0 : -1;
    builder->BuildQuery(Query, !Formatted);
    std::string text;
    builder->GetText(text);
    builder->Clear();
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXExecutionManager

TBVXExecutionManager::TBVXExecutionManager(TBVXLocalExprEvaluator* AEvaluator,
                                           TBVXExprToken* AToken)
    : Evaluator(AEvaluator), Token(AToken) {
    Context = std::make_unique<TBVXEvaluatorContext>();
    PlanText = std::make_unique<TBVXStringBuilder>();
    // The new context starts on the database the evaluator is working in now. Evaluator, its
    // context and the database may each be missing, and then null is set.
    TBVXLocalDatabaseManager* current =
        Evaluator && Evaluator->Context ? Evaluator->Context->CurrentDatabase : nullptr;
    Context->SetDatabaseManager(current);
}

TBVXExecutionManager::~TBVXExecutionManager() = default;

// The line break goes in front of each line except the first, so the plan has no trailing break.
// The lines "A", empty, "B" give "A\r\n\r\nB". An empty first line adds no text but still marks
// the plan as started, so the next line begins with a break.
void TBVXExecutionManager::AddPlanLine(const std::string& Text, bool Wrap) {
    if (!PlanStarted) {
        PlanText->SetCapacity(kInitialPlanCapacity);
        PlanStarted = true;
    } else {
        PlanText->Append("\r\n");
    }
    if (Text.empty()) return;
    if (Wrap)
        PlanText->Append(WrapText(Text, "\r\n", " ,", kPlanWidth, false));
    else
        PlanText->Append(Text);
}

void TBVXExecutionManager::AddPlanBanner(const std::string& Statement, bool BlankAfterNote) {
    const std::string rule(80, '=');
    AddPlanLine(rule, true);
    AddPlanLine(Statement + " (Executed by Brevantix 2.05 Build 9)", true);
    AddPlanLine();
    AddPlanLine(
        "Note: The SQL  shown here is generated by Brevantix and may not be exactly the same as "
        "the SQL that was originally entered.  However, none of the differences alter the "
        "execution results in any way.",
        true);
    if (BlankAfterNote) AddPlanLine();
    AddPlanLine(rule, true);
    AddPlanLine();
}

// PlanStarted has to go back together with the text; otherwise the next plan would open with a
// line break.
void TBVXExecutionManager::ClearPlan() {
    PlanText->SetLength(0);
    PlanStarted = false;
}

void TBVXExecutionManager::Prepare() {}

void TBVXExecutionManager::Reset() {}

// Clears the counts of the former run before Reset, which gives a derived manager its chance to
// refresh what depends on the parameters.
bool TBVXExecutionManager::Execute() {
    RowsAffected = 0;
    ExecutionTime = 0;
    Reset();
    return true;
}

TBVXCatalog* TBVXExecutionManager::GetCatalog() {
    return Context->HomeDatabase ? Context->HomeDatabase->Catalog.get() : nullptr;
}

void TBVXExecutionManager::GetPlan(std::string& Text) const {
    Text = PlanText->GetText();
}

// A plan set from outside counts as started when it holds text, so that a line added later goes on
// a line of its own instead of joining the last one.
void TBVXExecutionManager::SetPlan(const std::string& Text) {
    ClearPlan();
    PlanText->Append(Text);
    PlanStarted = !Text.empty();
}

// ---------------------------------------------------------------------------
// TBVXQueryManager: creation, preparation and the sources

TBVXQueryManager::TBVXQueryManager(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken)
    : TBVXExecutionManager(AEvaluator, AToken) {
    // The tie is shared with the cursors handed out (ExecuteQuery stores it in each). A cursor can
    // outlive this manager, and through the tie it can tell that the manager is gone, because the
    // destructor sets Manager to null.
    ResultTie = std::make_shared<TBVXResultCursorTie>();
    ResultTie->Manager = this;
    // The starting range is the whole result: from row 1, with -1 as the end for "no upper bound".
    // RangeStart keeps this 1 when the RANGE option gives no start.
    RangeStart = 1;
    RangeEnd = -1;
    GeneratedRangeEnd = -1;
    SourceManagers.reserve(16);
    if (!Token) return;
    const bool derived = Token->Parent && Token->Parent->Kind == K::tkTableReference;
    // Chooses when an unchanged source is not reason enough to keep the rows. With parameters, a
    // set-operation member, a derived table or a correlated query is made anew on every call, a
    // plain sub-query until its first completed execution, and another query at each new
    // execution. Without parameters just a correlated query is regenerated, since its outer row
    // changes.
    if (QueryHasParameters(Token)) {
        if (SetOperationCode(Token) != 0 || derived)
            RegenerateAlways = true;
        else if (Token->Code == BVX_QUERY_CORRELATED)
            RegenerateAlways = true;
        else if (Token->Code == BVX_QUERY_SUBQUERY)
            RegenerateUntilExecuted = true;
        else
            RegenerateOnExecute = true;
    } else if (Token->Code == BVX_QUERY_CORRELATED) {
        RegenerateAlways = true;
    }
}

TBVXQueryManager::~TBVXQueryManager() {
    // A result cursor its caller frees from now on is destroyed.
    ResultTie->Manager = nullptr;
    // Two separate blocks, so that a failure in closing the cursor does not skip the release of
    // the result. The cursor goes first because CloseResultCursor looks it up through
    // DatabaseManager, which ReleaseResult sets to null. Nothing may leave a destructor, hence the
    // empty handlers.
    try {
        CloseResultCursor();
    } catch (...) {
    }
    try {
        ReleaseResult();
    } catch (...) {
    }
}

void TBVXQueryManager::Prepare() {
    // Runs before any tree is prepared, so the preparation below sees the clauses as this step
    // leaves them.
    PlanWhereJoins();
    TBVXContextSwap swap(*Evaluator, Context.get());
    Evaluator->PrepareTree(ItemAt(Token, kQuerySelectList));
    TBVXExprToken* from = FromList(Token);
    Evaluator->PrepareTree(from);
    Evaluator->PrepareTree(ItemAt(Token, kQueryWhere));
    // Evaluating a FROM item gives it the cursor value that CursorOfItem reads. CollectSources
    // depends on those cursors and on the query managers of prepared sub-queries, which is why it
    // comes at the very end.
    for (int32_t i = 0; i < Members(from); ++i)
        if (TBVXExprToken* item = from->Items[static_cast<size_t>(i)]) Evaluator->Evaluate(item);
    SourcesAtFirstRow = true;
    // The next query of a set-operation chain has a manager of its own; preparing it here prepares
    // the rest of the chain, since that manager does the same for its right operand.
    if (TBVXExprToken* next = ItemAt(Token, kQueryRightOperand)) {
        Evaluator->PrepareTokenValue(next);
        if (auto* value = dynamic_cast<TBVXQueryManagerValue*>(next->Value.get())) value->Prepare();
    }
    CollectSources();
}

void TBVXQueryManager::Reset() {
    TBVXExprToken* params = ItemAt(Token, kQueryParameters);
    if (!params) return;
    // The parameters are evaluated in this query's context. The swap puts the evaluator's former
    // context back at the end of the scope, also when an evaluation throws.
    TBVXContextSwap swap(*Evaluator, Context.get());
    for (int32_t i = 0; i < params->Count; ++i)
        if (TBVXExprToken* item = params->Items[static_cast<size_t>(i)]) Evaluator->Evaluate(item);
}

// Keeps each source once, in the order found, and passes it on to the parent query even if it was
// known here already: the parent may have been linked after this query first collected its
// sources. The parent drops duplicates in the same way. The pointers are kept without opening the
// managers.
void TBVXQueryManager::AddSourceManager(TBVXSchemaObjectManager* Manager) {
    if (!Manager) return;
    if (std::find(SourceManagers.begin(), SourceManagers.end(), Manager) == SourceManagers.end()) {
        if (SourceManagers.size() == SourceManagers.capacity())
            SourceManagers.reserve(SourceManagers.capacity() + 16);
        SourceManagers.push_back(Manager);
    }
    if (ParentQuery) ParentQuery->AddSourceManager(Manager);
}

namespace {

// The walk of source collection over one expression tree.
void CollectFromTree(TBVXQueryManager& Collector, const TBVXExprToken* Node);

// Makes Other collect its sources for Collector.
void CollectThrough(TBVXQueryManager& Collector, TBVXQueryManager* Other) {
    // The parent link is set before the collection starts, because AddSourceManager sends every
    // source found up along that link. The test against Collector keeps a query from becoming its
    // own parent, which would make that climb endless.
    if (!Other || Other == &Collector) return;
    Other->ParentQuery = &Collector;
    Other->CollectSources();
}

void CollectFromTableReference(TBVXQueryManager& Collector, const TBVXExprToken* Item) {
    TBVXLocalCursor* cursor = CursorOfItem(Item);
    if (!cursor) return;
    // A result table is not a source itself: its rows are derived, so its query is asked for the
    // tables it reads. The outer query then notices a change in a base table beneath the view or
    // derived table.
    if (auto* result = CastByClass<TBVXQueryResultTableManager>(cursor->Manager)) {
        // An insensitive view or derived table: its query reads the tables.
        CollectThrough(Collector, result->QueryManager);
    } else if (CastByClass<TBVXTableManager>(cursor->Manager)) {
        Collector.AddSourceManager(cursor->Manager);
    }
    // The query of a sensitive view that showed the table, and those of the
    // views the cursor was opened through.
    CollectThrough(Collector, cursor->QueryManager);
    for (TBVXVirtualTableManager* manager : cursor->ViewManagers)
        if (auto* view = CastByClass<TBVXViewManager>(manager))
            CollectThrough(Collector, view->ViewQuery.get());
}

void CollectFromTree(TBVXQueryManager& Collector, const TBVXExprToken* Node) {
    if (!Node) return;
    switch (Node->Kind) {
        case K::tkQuery:
            // A query right below a table reference is a derived table. It is reached through the
            // cursor of that reference, so it is passed over here.
            if (!(Node->Parent && Node->Parent->Kind == K::tkTableReference))
                CollectThrough(Collector, QueryManagerOfToken(Node));
            return;
        case K::tkTableReference:
            CollectFromTableReference(Collector, Node);
            return;
        default:
            // Select items are entered besides the operators, functions and row values; a token of
            // any other kind, such as a constant or a column reference, cannot lead to a source
            // and ends the walk.
            if (Node->Kind != K::tkSelectItem && !DescendsThrough(Node->Kind)) return;
    }
    CollectFromTree(Collector, Node->Left);
    CollectFromTree(Collector, Node->Right);
    for (int32_t i = 0; i < Node->Count; ++i)
        CollectFromTree(Collector, Node->Items[static_cast<size_t>(i)]);
}

}  // namespace

// Gathers the sources from the select list, the FROM items with their restrictions and join
// conditions, WHERE and the right operand of a set operation. It may run again for another parent,
// since duplicates are dropped. Sub-queries collect in turn through CollectThrough, so a base
// table deep in a nested query also reaches the outermost list.
void TBVXQueryManager::CollectSources() {
    const TBVXExprToken* list = ItemAt(Token, kQuerySelectList);
    for (int32_t i = 0; i < Members(list); ++i)
        CollectFromTree(*this, list->Items[static_cast<size_t>(i)]);
    const TBVXExprToken* from = FromList(Token);
    for (int32_t i = 0; i < Members(from); ++i) {
        const TBVXExprToken* item = from->Items[static_cast<size_t>(i)];
        if (!item) continue;
        CollectFromTableReference(*this, item);
        const TBVXExprToken* conditions = ItemAt(item, kTableRestrictions);
        for (int32_t c = 0; c < Members(conditions); ++c)
            CollectFromTree(*this, conditions->Items[static_cast<size_t>(c)]);
        const TBVXExprToken* joins = JoinList(item);
        for (int32_t j = 0; j < Members(joins); ++j) {
            const TBVXExprToken* join = joins->Items[static_cast<size_t>(j)];
            for (int32_t c = kJoinCondition; join && c < join->Count; ++c)
                CollectFromTree(*this, join->Items[static_cast<size_t>(c)]);
        }
    }
    const TBVXExprToken* where = ItemAt(Token, kQueryWhere);
    for (int32_t i = 0; i < Members(where); ++i)
        CollectFromTree(*this, where->Items[static_cast<size_t>(i)]);
    CollectThrough(*this, QueryManagerOfToken(ItemAt(Token, kQueryRightOperand)));
    // The starting value that SourcesChanged compares with. Without it the first check would
    // report a change merely because the counts are not zero.
    SourceChangeCount = SumSourceChangeCounts();
}

int32_t TBVXQueryManager::SumSourceChangeCounts() {
    // Unsigned, because a signed overflow is undefined in C++. Adding 2 to 4294967295 wraps to 1,
    // which does no harm here: the sum is compared for equality and not for size.
    uint32_t sum = 0;  // a wrapping counter
    for (TBVXSchemaObjectManager* manager : SourceManagers)
        if (auto* table = manager->AsVirtualTable())
            sum += static_cast<uint32_t>(table->GetChangeCount());
    return static_cast<int32_t>(sum);
}

// Two tests: each table is asked to look for changes, and then the sum of the change counts is
// compared with the one remembered. The second finds a source whose count has moved although its
// check reported nothing, for instance because the change had been noticed earlier through another
// cursor.
bool TBVXQueryManager::SourcesChanged() {
    bool changed = false;
    for (TBVXSchemaObjectManager* manager : SourceManagers) {
        auto* table = manager->AsVirtualTable();
        if (!table) continue;
        try {
            // The loop does not stop at the first change, so every source gets checked and brings
            // its count up to date before the sum is taken. The read lock is given back after each
            // check, on the failing path too.
            if (table->CheckForChanges(false)) changed = true;
        } catch (...) {
            table->UnlockObject(LOCK_READ);
            throw;
        }
        table->UnlockObject(LOCK_READ);
    }
    const int32_t sum = SumSourceChangeCounts();
    if (changed) return true;
    // Here the new sum is remembered at once. When a check itself reported the change, the sum is
    // left alone and ExecuteQuery stores it after the run.
    if (sum != SourceChangeCount) {
        SourceChangeCount = sum;
        return true;
    }
    return false;
}

// One encrypted source is enough. The cursors of the FROM items are asked as well, since an item
// can read a view or a result table, whose own manager is not in SourceManagers.
bool TBVXQueryManager::ReadsEncryptedSource() {
    for (TBVXSchemaObjectManager* manager : SourceManagers)
        if (auto* table = manager->AsVirtualTable())
            if (table->IsEncrypted()) return true;
    const TBVXExprToken* from = FromList(Token);
    for (int32_t i = 0; i < Members(from); ++i)
        if (TBVXLocalCursor* cursor = CursorOfItem(from->Items[static_cast<size_t>(i)]))
            if (cursor->Manager->IsEncrypted()) return true;
    return false;
}

// Builds the key under which a parked result table can be found again without defining a new one.
// An empty string means "no key": set operations, an empty FROM list, derived tables, tables named
// with another database, and temporary, system or result tables. WHERE, HAVING and RANGE are not
// written, since the key describes the result's table and not its rows.
std::string TBVXQueryManager::ResultDefinitionImage() {
    if (!DatabaseManager || !DatabaseManager->Catalog || HasSetOp || SetOpChain ||
        SetOperationCode(Token) != 0 || ItemAt(Token, kQueryRightOperand))
        return {};
    const TBVXExprToken* from = FromList(Token);
    if (Members(from) == 0) return {};
    TDefinitionImage image;
    // Most images are a few hundred bytes; a first request below the
    // allocator's large sizes does not make it gather its freed small blocks.
    image.Image.reserve(960);
    image.Tokens.reserve(64);
    const TBVXUser* owner = Evaluator->SessionManager->GetCurrentUser();
    // Ties the key to this state of the catalog, to the current user and to the encryption wanted.
    // An encrypted result and a plain one thus do not share a key, and neither do results from
    // before and after a reload that raises CatalogLoads. Addresses are written as numbers, so a
    // key has meaning within this process alone.
    for (int64_t value :
         {DatabaseManager->CatalogLoads,
          static_cast<int64_t>(reinterpret_cast<intptr_t>(DatabaseManager->Catalog.get())),
          static_cast<int64_t>(reinterpret_cast<intptr_t>(owner)), int64_t{SourceEncrypted},
          int64_t{Token->Code}})
        PutImage(image.Image, value);
    PutImage(image.Image, owner ? owner->Name : std::string());
    // The FROM tables: each a plain table of the home database open for this
    // query, by object and structure; the joins they lead by kind and table.
    for (int32_t i = 0; i < Members(from); ++i)
        image.Tokens.push_back(from->Items[static_cast<size_t>(i)]);
    // The FROM items entered Tokens first, so a column that refers to the second table has place 1
    // whatever the rest of the query looks like. Select list, GROUP BY and ORDER BY follow, and
    // all are listed before the first PlaceOf call.
    const TBVXExprToken* list = ItemAt(Token, kQuerySelectList);
    const TBVXExprToken* group = ItemAt(Token, kQueryGroupBy);
    const TBVXExprToken* order = ItemAt(Token, kQueryOrderBy);
    for (const TBVXExprToken* part : {list, group, order}) image.Collect(part);
    for (int32_t i = 0; i < Members(from); ++i) {
        const TBVXExprToken* item = from->Items[static_cast<size_t>(i)];
        if (!item || !item->DatabaseName.empty() || ItemAt(item, kTableDerivedQuery)) return {};
        TBVXLocalCursor* cursor = CursorOfItem(item);
        auto* files = cursor ? CastByClass<TBVXTableManager>(cursor->Manager) : nullptr;
        const TBVXBaseTable* table = files ? files->Table : nullptr;
        if (!table || table->Temporary || table->Internal || table->System || table->QueryResult)
            return {};
        // The table's address alone could be used again by another table, so its ID, its structure
        // ID and the number of its columns, indexes and constraints are written with it. A table
        // without a constraint list gives -1, which differs from an empty list's 0.
        for (int64_t value : {static_cast<int64_t>(reinterpret_cast<intptr_t>(table)),
                              int64_t{table->ID}, int64_t{table->StructureID},
                              int64_t{table->Columns->Count}, int64_t{table->Indexes->Count},
                              int64_t{table->Constraints ? table->Constraints->Count : -1},
                              int64_t{static_cast<int32_t>(item->Kind)}, int64_t{item->Code}})
            PutImage(image.Image, value);
        for (const std::string* text : {&item->QualifierName, &item->Name, &item->Alias})
            PutImage(image.Image, *text);
        const TBVXExprToken* joins = ItemAt(item, kTableJoins);
        // The number of joins goes first, so that the joins of one table cannot be read as part of
        // the next table's entry.
        PutImage(image.Image, int64_t{Members(joins)});
        for (int32_t j = 0; j < Members(joins); ++j) {
            const TBVXExprToken* join = joins->Items[static_cast<size_t>(j)];
            if (!join) return {};
            for (int64_t value : {int64_t{static_cast<int32_t>(join->Kind)}, int64_t{join->Code},
                                  int64_t{join->SubCode}, image.PlaceOf(join->Reference),
                                  image.PlaceOf(join->Target)})
                PutImage(image.Image, value);
        }
    }
    for (const TBVXExprToken* part : {list, group, order}) image.Write(part);
    if (!image.Covered) return {};
    // The text is a member of a local object, which return would copy; the explicit move hands its
    // buffer over instead.
    return std::move(image.Image);
}

// ---------------------------------------------------------------------------
// The result

bool TBVXQueryManager::PrepareResult(bool NewExecution) {
    ContinueGeneration = false;
    TBVXContextSwap swap(*Evaluator, Context.get());
    if (ResultManager) {
        // The bounds may hold parameters, so they are evaluated anew before the stored range is
        // compared with them.
        if (HasRange) {
            EvaluateRange();
            PlanCurrent = true;
        }
        const bool forced = RegenerateAlways || (RegenerateUntilExecuted && ExecutionCount == 0) ||
                            (RegenerateOnExecute && NewExecution);
        // A sensitive result has no rows of its own to empty; a change of the sources just has to
        // reach the caller. SourcesChanged stands first so that the tables are checked even when
        // the run is forced.
        if (Sensitive) return SourcesChanged() || forced;
        // Deletes the stored rows and marks the result as not valid, so that the following
        // generation starts from nothing. The table itself stays open for it.
        auto emptyResult = [&] {
            ResultManager->Empty(true);
            ResultValid = false;
            return true;
        };
        if (forced) return emptyResult();
        if (NewExecution && !ResultValid) return emptyResult();
        if (ResultValid && SourcesChanged()) return emptyResult();
        // A result that is grouped, sorted, made distinct, chained or a single aggregate row
        // cannot be lengthened by reading on, so it is kept as it is. An invalid result outside a
        // new execution is also left alone.
        if (GroupBy || OrderBy || DistinctOrSetOp || SetOpChain || SingleRowAggregate ||
            !ResultValid)
            return false;
        // Rows can be added to a range that was cut short. With rows stored up to 20, a request up
        // to 10 is served as it stands; one up to 30 goes on generating, and so does one without
        // an end (-1), since 20 >= -1 holds but the second condition fails.
        if (GeneratedRangeEnd >= RangeEnd && (RangeEnd != -1 || GeneratedRangeEnd == -1))
            return false;
        ContinueGeneration = true;
        PlanCurrent = false;
        return true;
    }

    TBVXCatalog* catalog = GetCatalog();
    if (!catalog) RaiseError(TBVXErrorMessage::ObjectNotFound, {"database", std::string()});
    Sensitive = false;
    if (RequestSensitive) {
        int32_t index = -1;
        // A live result needs all three: no predefined table, a query the catalog can serve live,
        // and a select list that takes a view as it is. The index is passed along to the catalog's
        // test and used later when the cursor is opened.
        Sensitive = !PredefinedResult && catalog->CanQueryBeSensitive(Token, index) &&
                    SelectsViewAsItIs(*catalog, Token);
        SensitiveIndex = Sensitive ? index : -1;
        SensitiveOrdered = ItemAt(Token, kQueryOrderBy) != nullptr;
    }
    HasInto = ItemAt(Token, kQueryInto) != nullptr;
    if (!Sensitive) {
        SingleRowAggregate = catalog->QueryIsAggregateOnly(Token);
        // A single aggregate row needs no grouping, sorting or removal of duplicates, so these
        // flags are cleared and the clauses are not even looked at.
        if (SingleRowAggregate) {
            SimpleAggregate = catalog->CanAnswerAggregateDirectly(Token) ? 1 : 0;
            GroupBy = false;
            OrderBy = false;
            DistinctOrSetOp = false;
        } else {
            DistinctOrSetOp = catalog->QueryNeedsDistinct(Token);
            GroupBy = ItemAt(Token, kQueryGroupBy) != nullptr;
            OrderBy = ItemAt(Token, kQueryOrderBy) != nullptr;
        }
    }
    // These flags have to be set before the insensitive branch below, because
    // ResultDefinitionImage reads HasSetOp and SetOpChain to decide whether the query can have a
    // key.
    SetOpChain = ItemAt(Token, kQueryRightOperand) != nullptr;
    HasSetOp = SetOperationCode(Token) != 0;
    HasRange = FindOption(Token, Cl(ClauseCode::ccRange)) != nullptr;
    if (HasRange) EvaluateRange();

    TBVXSessionManager& session = Evaluator->SessionManager->GetEngineSession();
    if (Sensitive) {
        const TBVXExprToken* first = ItemAt(FromList(Token), kFirstItem);
        // The database's open and the table's each look at the catalog: under
        // one read bracket it is locked and checked once for both.
        TBVXLocalDatabaseManager* home =
            first->DatabaseName.empty() ? Context->HomeDatabase : nullptr;
        TBVXCatalogManager* catalogFile =
            home && home->UseCount > 0 ? home->CatalogManager.get() : nullptr;
        // Stands before the try block: when BeginRead itself fails there is no bracket to close.
        // From here on both the normal path and the handler end it exactly once.
        if (catalogFile) catalogFile->BeginRead();
        try {
            if (!first->DatabaseName.empty()) {
                DatabaseManager = dynamic_cast<TBVXLocalDatabaseManager*>(
                    session.OpenDatabase(first->DatabaseName, LOCK_SHARED));
                if (!DatabaseManager)
                    RaiseError(TBVXErrorMessage::ObjectNotFound, {"database", first->DatabaseName});
            } else {
                // DatabaseManager is set after the open has succeeded. ForgetDatabase and
                // ReleaseResult close whatever DatabaseManager names, so setting it earlier would
                // close a database that this query had not opened.
                Context->HomeDatabase->Open(LOCK_NONE);
                DatabaseManager = Context->HomeDatabase;
            }
            TBVXSchemaObjectManager* opened =
                DatabaseManager->OpenSchemaObject(first->QualifierName, first->Name, false);
            ResultManager = CastByClass<TBVXVirtualTableManager>(opened);
            if (!ResultManager) {
                // What was opened is no table or view that can be read. It is closed here since
                // ResultManager stays null and nobody else would do so.
                opened->Close(false, true);
                RaiseError(TBVXErrorMessage::ObjectNotFound, {"table", first->Name});
            }
        } catch (...) {
            if (catalogFile) catalogFile->EndRead();
            ForgetDatabase();
            throw;
        }
        if (catalogFile) catalogFile->EndRead();
        return true;
    }

    try {
        Context->HomeDatabase->Open(LOCK_NONE);
        DatabaseManager = Context->HomeDatabase;
        // The manager of a spare result table taken over (open, with this
        // query's use of it), else the one opened here.
        TBVXSchemaObjectManager* opened = nullptr;
        // The result cursor that read the spare, parked with it.
        std::unique_ptr<TBVXCursor> parkedCursor;
        if (PredefinedResult) {
            // The caller owns a predefined table. It is opened and filled like any other, but it
            // is neither linked to this query below nor dropped on a failure or in ReleaseResult.
            ResultDefinition = PredefinedResult;
        } else {
            // The result of an encrypted source is encrypted from its first
            // row on, so that no source row is ever written in plain.
            SourceEncrypted = ReadsEncryptedSource();
            // A spare that a query of the same definition image parked
            // serves without a table defined to compare with it.
            DefinitionImage = ResultDefinitionImage();
            ResultShape.clear();
            ResultDefinition = DatabaseManager->TakeResultTableByDefinition(
                DefinitionImage, Token->Name, opened, parkedCursor, ResultShape);
        }
        // No spare matched by key, so the table is defined from the query. AddResultTable takes
        // the definition over and may answer with an older table of the same shape; opened is then
        // set already, and the open below is left out.
        if (!ResultDefinition) {
            std::unique_ptr<TBVXBaseTable> table = DatabaseManager->NewResultTable(Token->Name);
            table->MaxRowBufferSize = kResultRowCache;
            table->MaxIndexBufferSize = kResultIndexCache;
            table->MaxBlobBufferSize = kResultBlobCache;
            table->QueryResult = true;
            table->Encrypted = SourceEncrypted;
            DatabaseManager->Catalog->DefineResultTable(Token, table.get(), true, false);
            // A result table of the same shape that an earlier query let go
            // of serves in its place, its files still open.
            ResultDefinition = DatabaseManager->AddResultTable(std::move(table), opened,
                                                               parkedCursor, &ResultShape);
        }
        try {
            if (!opened)
                opened =
                    DatabaseManager->TableManagers->OpenManager(*ResultDefinition, LOCK_EXCLUSIVE);
            ResultManager = CastByClass<TBVXVirtualTableManager>(opened);
        } catch (...) {
            // The parked cursor holds the table's manager open, so it has to go before the table
            // can be dropped.
            parkedCursor.reset();
            if (!PredefinedResult) DatabaseManager->DropTemporaryTable(ResultDefinition);
            ResultDefinition = nullptr;
            throw;
        }
        if (!PredefinedResult)
            if (auto* result = CastByClass<TBVXQueryResultTableManager>(ResultManager))
                result->QueryManager = this;
        // The parked cursor serves this query's new execution as a cursor it
        // kept itself would (TakeSpareCursor).
        if (parkedCursor) {
            DropSpareCursor();
            SpareCursor = TakeLocalCursor(std::move(parkedCursor));
        }
    } catch (...) {
        ForgetDatabase();
        throw;
    }
    return true;
}

// Reads the RANGE bounds for this run. A start below 1 becomes 1, so FROM 0 and FROM -5 both begin
// at the first row. The end is set to -1 first, so that without a TO bound no end of an earlier
// run is left over.
void TBVXQueryManager::EvaluateRange() {
    TBVXExprToken* range = FindOption(Token, Cl(ClauseCode::ccRange));
    TBVXExprToken* from = ItemAt(range, kRangeFrom);
    TBVXExprToken* to = ItemAt(range, kRangeTo);
    if (from) {
        Evaluator->Evaluate(from);
        RangeStart = std::max(1, from->Value->GetInteger());
    }
    RangeEnd = -1;
    if (to) {
        Evaluator->Evaluate(to);
        RangeEnd = to->Value->GetInteger();
    }
}

// Gives back the one database open of a failed PrepareResult. It is called from handlers and
// therefore must not throw; the pointer is cleared before the close, so a second call does
// nothing.
void TBVXQueryManager::ForgetDatabase() noexcept {
    if (!DatabaseManager) return;
    TBVXLocalDatabaseManager* database = DatabaseManager;
    DatabaseManager = nullptr;
    try {
        database->Close(false);
    } catch (...) {  // the failure being handled is the one that passes on
    }
}

void TBVXQueryManager::CloseResultCursor() {
    ResultTie->Delivered = nullptr;
    if (!LinkedCursor) return;
    TBVXLocalCursor* cursor = LinkedCursor;
    LinkedCursor = nullptr;
    // The cursor may be gone (its owner freed it): it is only looked for,
    // never touched, until it is found registered.
    if (!DatabaseManager || !DatabaseManager->Cursors) return;
    int32_t handle = 0;
    TBVXHandleObject* object = nullptr;
    // Compares addresses alone until the registry shows the cursor to be alive. A cursor that is
    // not found was freed by its owner or kept as the spare, and KeepResultCursor has cleared the
    // link in that case.
    while (DatabaseManager->Cursors->FindNext(handle, object)) {
        if (object == cursor) {
            delete cursor;
            return;
        }
    }
}

// Gives up the result, the database and the kept cursor. It may be called without a result, and a
// second call finds nothing to do. After it, PrepareResult starts over as on a first call.
void TBVXQueryManager::ReleaseResult() {
    // A kept result cursor holds the result manager open once more: it goes
    // with a parked result table, else before the manager closes.
    ResultTie->Delivered = nullptr;
    std::unique_ptr<TBVXCursor> cursor;
    if (SpareCursor && ResultManager && SpareCursor->Manager == ResultManager) {
        SpareCursor->ResultTie.reset();
        SpareCursor->LinkQueryManager(nullptr);
        if (LinkedCursor == SpareCursor.get()) LinkedCursor = nullptr;
        cursor = std::move(SpareCursor);
    }
    DropSpareCursor();
    std::exception_ptr failure;
    // Runs one part of the release and remembers the first failure. The later parts still run, so
    // a failed close does not leave the table or the database open; the failure is thrown at the
    // very end.
    auto step = [&](auto&& Run) {
        try {
            Run();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    if (ResultManager) {
        TBVXVirtualTableManager* manager = ResultManager;
        ResultManager = nullptr;
        // A table taken over by another query must not keep pointing at this one. The comparison
        // leaves the link alone if another query has set it meanwhile.
        if (auto* result = CastByClass<TBVXQueryResultTableManager>(manager))
            if (result->QueryManager == this) result->QueryManager = nullptr;
        // True for a table that this query defined or took over. The live table of a sensitive
        // result and a predefined table belong to others: they are closed but not parked, freed or
        // dropped.
        const bool own = !Sensitive && ResultDefinition && ResultDefinition != PredefinedResult &&
                         DatabaseManager;
        // A result table that no cursor reads any more stays open, emptied,
        // for the session's next query of the same shape.
        bool parked = false;
        if (own)
            step([&] {
                parked = DatabaseManager->ParkResultTable(ResultDefinition, *manager, cursor,
                                                          DefinitionImage, std::move(ResultShape));
            });
        cursor.reset();
        // For an own table ResultDefinition was not null a few lines above, so a null here means
        // that the parking step has given the table up already, and there is nothing left to close
        // or drop.
        if (!parked && (!own || ResultDefinition)) {
            step([&] { manager->Close(false, true); });
            if (own) {
                step([&] { DatabaseManager->TableManagers->FreeManager(*ResultDefinition); });
                step([&] { DatabaseManager->DropTemporaryTable(ResultDefinition); });
            }
        }
    }
    ResultDefinition = nullptr;
    DefinitionImage.clear();
    ResultShape.clear();
    ResultValid = false;
    if (DatabaseManager) {
        TBVXLocalDatabaseManager* database = DatabaseManager;
        DatabaseManager = nullptr;
        // The database is closed last, because the steps above still use its table managers and
        // its list of temporary tables.
        step([&] { database->Close(false); });
    }
    if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------
// Execution

void TBVXQueryManager::WritePlanHeader() {
    if (!PlanWanted) return;
    if (!ContinueGeneration) {
        PlanCurrent = false;
        ClearPlan();
        if (!HasSetOp) AddPlanBanner("SQL Query", false);
        AddPlanLine(QueryText(Evaluator, Token, true), true);
        AddPlanLine();
        AddPlanLine("Source Tables", true);
        AddPlanLine(Dashes('-', 13), false);
        AddPlanLine();
        return;
    }
    if (PlanCurrent) return;
    // A generation that goes on from stored rows: the plan of the run that
    // made them follows a note that says so.
    std::string stored;
    GetPlan(stored);
    ClearPlan();
    AddPlanLine(Dashes('=', kPlanWidth), false);
    AddPlanLine(
        "Cached Execution Plan:  The query result set was cached from the last execution and "
        "this is a copy of the execution plan from the last actual execution of the query.  This "
        "is due to the fact that the source tables referenced by the query had not changed since "
        "the last execution.",
        true);
    AddPlanLine(Dashes('=', kPlanWidth), false);
    // Two empty lines give two line breaks after the rule, that is one blank line, and the stored
    // plan then begins on a line of its own. It is appended directly because its lines are wrapped
    // already.
    AddPlanLine();
    AddPlanLine();
    PlanText->Append(stored);
    PlanCurrent = true;
}

// Writes the plan of a live result and puts the query's condition on the cursor as a filter.
// NewCursor is false for a cursor that was used before and still has its filter; the filter is
// then just switched on again under the remembered ID.
void TBVXQueryManager::SetUpSensitiveFilters(TBVXLocalCursor* Cursor, bool NewCursor) {
    if (!Cursor) return;
    TBVXExprToken* first = ItemAt(FromList(Token), kFirstItem);
    TBVXExprToken* conditions = ItemAt(first, kTableRestrictions);
    TBVXExprToken* condition = ItemAt(conditions, kFirstItem);
    if (PlanWanted) {
        AddPlanLine(PlanTableName(first) + ": " + IntToText(Cursor->GetTotalRowCount()) + " rows",
                    true);
        AddPlanLine();
        AddPlanLine("Result Set", true);
        AddPlanLine(Dashes('-', 10), false);
        AddPlanLine();
        AddPlanLine("The result set was sensitive", true);
        AddPlanLine("The result set consisted of zero or more rows", true);
        const std::string index = Cursor->GetActiveIndexName();
        // These names belong to indexes the engine makes by itself, so to the reader of the plan
        // they count as the table's natural order.
        if (index.empty() || SameTextCI(index, "__PrimaryKey") || SameTextCI(index, "__Distinct") ||
            SameTextCI(index, "__GroupBy") || SameTextCI(index, "__OrderBy"))
            AddPlanLine("The result set was ordered using the table's natural order", true);
        else
            AddPlanLine("The result set was ordered using the index " + index, true);
    }
    if (!condition) return;
    // A new cursor knows no filter yet, whatever ID an earlier cursor left in SensitiveFilterID.
    // An ID of 0 means that none has been made so far.
    if (NewCursor || SensitiveFilterID == 0) {
        TBVXQueryFilter* filter = Cursor->CreateQueryFilter(Context.get(), condition, false, first,
                                                            true, false, false, false, false);
        SensitiveFilterID = filter->ID;
        if (PlanWanted) {
            AddPlanLine("Filtering", true);
            AddPlanLine(Dashes('-', 9), false);
            AddPlanLine();
            AddFilterPlan("The following filter condition was applied to the " +
                              PlanTableName(first) + " table:",
                          *filter);
        }
    }
    // ExecuteQuery puts the cursor on its first row next.
    Cursor->ActivateQueryFilter(SensitiveFilterID, false);
}

// A sub-query used as a value may give no row or one; with two or more an error is raised that
// shows the query. A derived table and the operands of EXISTS, IN and NOT IN may give many rows
// and are let through, as is a query without a parent or directly inside another query.
void TBVXQueryManager::CheckScalarResult(TBVXCursor& Cursor) {
    if (Token->Code != BVX_QUERY_CORRELATED && Token->Code != BVX_QUERY_SUBQUERY) return;
    const TBVXExprToken* parent = Token->Parent;
    if (!parent || parent->Kind == K::tkQuery) return;
    if (parent->Code == Cl(ClauseCode::ccDerivedTable) ||
        parent->Code == CodeByte(SQLFunctionCode::fcExists) ||
        parent->Code == CodeByte(OperatorCode::opIn) ||
        parent->Code == CodeByte(OperatorCode::opNotIn))
        return;
    if (Cursor.GetRowCount() >= 2)
        RaiseError(TBVXErrorMessage::ValueError, {"query", QueryText(Evaluator, Token, false),
                                                  "A scalar query can only return a single value"});
}

namespace {

// The read locks of a query's base tables, held for one execution (outside
// a transaction): taken in lock-number order, as transactions take theirs,
// so that readers and committing writers never wait on each other in a
// circle; given back in the reverse order.
class TStatementReads {
  public:
    explicit TStatementReads(const std::vector<TBVXSchemaObjectManager*>& Sources) {
        std::vector<TBVXTableManager*> Tables;
        for (TBVXSchemaObjectManager* Source : Sources)
            if (auto* Table = dynamic_cast<TBVXTableManager*>(Source)) Tables.push_back(Table);
        // Example: sources with the lock numbers 12 and 5 are locked as 5, 12 and given back as
        // 12, 5. Two statements that need the same tables thus ask for them in the same order,
        // however their FROM lists are written.
        std::sort(Tables.begin(), Tables.end(), [](TBVXTableManager* A, TBVXTableManager* B) {
            return A->Table->LockNumber < B->Table->LockNumber;
        });
        try {
            for (TBVXTableManager* Table : Tables)
                if (Table->HoldStatementRead()) Held.push_back(Table);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the locks
            // taken so far are given back here.
            Release();
            throw;
        }
    }
    ~TStatementReads() { Release(); }
    TStatementReads(const TStatementReads&) = delete;
    TStatementReads& operator=(const TStatementReads&) = delete;

  private:
    void Release() noexcept {
        for (auto Table = Held.rbegin(); Table != Held.rend(); ++Table)
            (*Table)->ReleaseStatementRead();
        Held.clear();
    }
    std::vector<TBVXTableManager*> Held;
};

}  // namespace

// Brings the result up to date and, for a new execution, opens a cursor on it. Without
// NewExecution the cursor passed in, which may be null, is moved to the refreshed rows. Executed
// tells whether the query ran or its stored rows served. The return value is false when generation
// was broken off; errors are thrown.
bool TBVXQueryManager::ExecuteQuery(bool NewExecution, const std::string& CursorName, bool Timed,
                                    bool& Executed, std::unique_ptr<TBVXLocalCursor>& Cursor,
                                    bool ReadOnly, bool Indexed) {
    if (NewExecution) {
        Execute();
        // The old cursor is freed while ResultTie still names it as the delivered one, so that it
        // can come back through KeepResultCursor and serve this very execution. Clearing Delivered
        // first would rule that out.
        Cursor.reset();
        LinkedCursor = nullptr;
        ResultTie->Delivered = nullptr;
    }
    // Every row of the result comes from one state of each table.
    TStatementReads Reads(SourceManagers);
    Executed = false;
    TBVXSessionManager& session = Evaluator->SessionManager->GetEngineSession();
    bool result = true;
    if (Timed) session.ProgressStart();
    try {
        if (PrepareResult(NewExecution)) {
            // A refresh of existing rows keeps the plan of the execution that the user asked for.
            // A member of a set operation is the exception and writes its part each time.
            PlanWanted = RequestPlan && (NewExecution || HasSetOp);
            WritePlanHeader();
            // While this is set, the result table's manager reports its own state instead of
            // asking this query, which would lead back into ExecuteQuery, and KeepResultCursor
            // takes no cursor. It has to be cleared on the failing path too.
            Executing = true;
            Executed = true;
            try {
                bool reused = false;
                if (Sensitive) {
                    if (NewExecution) {
                        Cursor = NewResultCursor(CursorName, ReadOnly, Indexed, reused);
                        SetUpSensitiveFilters(Cursor.get(), !reused);
                    } else if (Cursor) {
                        SetUpSensitiveFilters(Cursor.get(), false);
                    }
                } else if (!PredefinedResult || GeneratePredefined) {
                    {
                        // Sub-queries may keep their answers for this
                        // generation: the statement's reads hold the tables.
                        TBVXGenerationMark mark(*Context);
                        result = Generate(NewExecution);
                    }
                    if (NewExecution)
                        Cursor = NewResultCursor(CursorName, ReadOnly, Indexed, reused);
                    if (Cursor && (!NewExecution || reused)) {
                        // A result made anew from unchanged sources (its
                        // parameters or outer row changed) leaves the change
                        // count the cursor knows as it was: the kept cursor
                        // (or one taken back) reads the new rows all the same.
                        Cursor->ChangeCheck(true);
                        Cursor->Resync();
                    }
                }
            } catch (...) {
                Executing = false;
                throw;
            }
            Executing = false;
        } else {
            PlanWanted = false;
            if (NewExecution) {
                bool reused = false;
                Cursor = NewResultCursor(CursorName, ReadOnly, Indexed, reused);
                if (Sensitive) {
                    SetUpSensitiveFilters(Cursor.get(), !reused);
                } else if (reused) {
                    Cursor->ChangeCheck(true);
                    Cursor->Resync();
                }
            }
        }
        // Taken after the run and under the read locks, so the remembered sum belongs to the state
        // the rows were made from. SourcesChanged compares with it next time.
        SourceChangeCount = SumSourceChangeCounts();
        if (Cursor) {
            if (HasRange)
                Cursor->SetSequenceRange(RangeStart, RangeEnd == -1 ? INT32_MAX : RangeEnd);
            Cursor->First();
            RowsAffected = Cursor->GetRowCount();
            CheckScalarResult(*Cursor);
            // With INTO the values go to the targets and the caller gets no cursor. It is freed
            // here, before the step that would register it as delivered.
            if (HasInto) {
                AssignInto(*Cursor);
                Cursor.reset();
            }
        }
        // The cursor handed out may come back when its caller frees it.
        if (NewExecution && Cursor) {
            // The index is remembered because the caller may change it. KeepResultCursor refuses a
            // cursor that no longer stands on this index.
            DeliveredIndex = Cursor->GetActiveIndex();
            Cursor->ResultTie = ResultTie;
            ResultTie->Delivered = Cursor.get();
        }
    } catch (...) {
        // The time measurement was started above and has to be ended on this path as well, so that
        // the session does not stay in progress after an error.
        if (Timed) {
            session.ProgressFinish();
            ExecutionTime = session.GetLastExecutionTime();
        }
        Cursor.reset();
        throw;
    }
    // Reached by runs that did not throw, so a parameterised sub-query whose first run failed is
    // generated again on its next call.
    ++ExecutionCount;
    if (Timed) {
        session.ProgressFinish();
        ExecutionTime = session.GetLastExecutionTime();
    }
    if (NewExecution && Executed && PlanWanted) {
        // The session's time is divided by 1000 for the text, so 1500 appears as 1.5 secs.
        const std::string seconds = FloatToText(static_cast<double>(ExecutionTime) / 1000.0);
        AddPlanLine(Dashes('=', kPlanWidth), false);
        if (result)
            AddPlanLine(IntToText(RowsAffected) + " row(s) returned in " + seconds + " secs", true);
        else
            AddPlanLine("The execution was aborted, " + IntToText(RowsAffected) +
                            " row(s) returned in " + seconds + " secs",
                        true);
        AddPlanLine(Dashes('=', kPlanWidth), false);
        AddPlanLine();
    }
    return result;
}

void TBVXQueryManager::AssignInto(TBVXCursor& Cursor) {
    TBVXExprToken* targets = ItemAt(Token, kQueryInto);
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    Cursor.GetCurrentRow(*row, false);
    TBVXContextSwap swap(*Evaluator, Context.get());
    for (int32_t i = 0; i < Members(targets); ++i) {
        TBVXExprToken* target = targets->Items[static_cast<size_t>(i)];
        // Targets beyond the last result column keep their values instead of raising an error.
        if (!target || i >= Cursor.CursorColumns->Count) continue;
        Evaluator->Evaluate(target);
        TBVXColumn* column = Cursor.CursorColumns->GetItem(i)->GetSourceColumn();
        // The value is found through the source column's position in the row, not through i,
        // because hidden columns can make the cursor's order differ from that of the row.
        target->Value->Assign(*row->RowValues->RowValue(column->Position));
    }
}

// ---------------------------------------------------------------------------
// The result cursor

namespace {

// A new local cursor on Manager, which is opened once more for it (the
// cursor closes it); a failure closes it again.
std::unique_ptr<TBVXLocalCursor> NewCursorOn(TBVXVirtualTableManager* Manager, bool Indexed,
                                             bool ReadOnly, const std::string& Name) {
    // Opened before the cursor exists, since the cursor's own close is the counterpart. Until it
    // is built the handler has that duty.
    Manager->Open(true);
    try {
        if (Indexed)
            return std::make_unique<TBVXIndexedLocalCursor>(Manager, false, ReadOnly, Name);
        return std::make_unique<TBVXLocalCursor>(Manager, false, ReadOnly, Name);
    } catch (...) {
        Manager->Close(false, true);
        throw;
    }
}

}  // namespace

// Opens a cursor on the live table or on the stored result. A live view opens its cursor by
// itself; a base table gets a local cursor with the query's index and columns. A stored result is
// read-only whatever the caller asked for. A range needs an indexed cursor in both of these cases.
std::unique_ptr<TBVXLocalCursor> TBVXQueryManager::OpenResultCursor(const std::string& CursorName,
                                                                    bool ReadOnly, bool Indexed) {
    if (!ResultManager) return nullptr;
    std::unique_ptr<TBVXLocalCursor> cursor;
    try {
        if (Sensitive) {
            const bool view = !CastByClass<TBVXTableManager>(ResultManager);
            const bool readOnly = ReadOnly || ResultManager->Table->ReadOnly;
            if (view) {
                ResultManager->Open(true);
                cursor = ResultManager->OpenCursor(CursorName, readOnly, true, false);
            } else {
                cursor = NewCursorOn(ResultManager, Indexed || HasRange, readOnly, CursorName);
                cursor->LinkQueryManager(this);
                // An index the cursor already has is kept unless the query has an ORDER BY, whose
                // order goes first. A SensitiveIndex below 0 means there is none to set.
                if (cursor->GetActiveIndex() == -1 || SensitiveOrdered)
                    if (SensitiveIndex >= 0) cursor->SetActiveIndex(SensitiveIndex);
                cursor->Constrained = Constrained;
                BuildSensitiveColumns(*cursor);
            }
        } else {
            const bool indexed = Indexed || HasRange;
            cursor = NewCursorOn(ResultManager, indexed, true, CursorName);
            cursor->LinkQueryManager(this);
            if (indexed && GroupIndex >= 0) cursor->SetActiveIndex(GroupIndex);
            cursor->CursorColumns->Clear();
            cursor->BuildCursorColumns();
        }
    } catch (...) {
        // The cursor may have been linked before the failure; without this, LinkedCursor would
        // point at a freed object. When no cursor was made, both sides are null and nothing
        // changes.
        if (LinkedCursor == cursor.get()) LinkedCursor = nullptr;
        cursor.reset();
        throw;
    }
    return cursor;
}

// ---------------------------------------------------------------------------
// The result cursor kept for the next new execution

bool TBVXQueryManager::KeepResultCursor(TBVXLocalCursor& Cursor) noexcept {
    if (ResultTie->Delivered != &Cursor || SpareCursor || Executing || !ResultManager ||
        Cursor.Manager != ResultManager || Cursor.QueryManager != this)
        return false;
    // Cleared before the remaining tests, so a cursor that is refused is not offered a second
    // time.
    ResultTie->Delivered = nullptr;
    try {
        if (!DatabaseManager || DatabaseManager->Closing || DatabaseManager->Releasing ||
            Cursor.GetActiveIndex() != DeliveredIndex || !Cursor.IsReusable())
            return false;
    } catch (...) {
        return false;
    }
    // A kept cursor must not be found by those who walk the database's cursors, such as
    // CloseResultCursor. TakeSpareCursor registers it again.
    if (!Cursor.Unregister()) return false;
    if (LinkedCursor == &Cursor) LinkedCursor = nullptr;
    SpareCursor.reset(&Cursor);
    return true;
}

// Gives the kept cursor when it equals the one OpenResultCursor would make, else null. It is moved
// out of SpareCursor first, so a cursor that does not fit is destroyed and not tried again.
std::unique_ptr<TBVXLocalCursor> TBVXQueryManager::TakeSpareCursor(const std::string& CursorName,
                                                                   bool ReadOnly, bool Indexed) {
    if (!SpareCursor) return nullptr;
    // A spare that does not fit goes when this returns.
    std::unique_ptr<TBVXLocalCursor> cursor = std::move(SpareCursor);
    const bool indexed = Indexed || HasRange;
    const bool readOnly = !Sensitive || ReadOnly || ResultManager->Table->ReadOnly;
    const bool indexedCursor = CastByClass<TBVXIndexedLocalCursor>(cursor.get()) != nullptr;
    // A plan asked for shows the filter made for a new cursor.
    // An insensitive result's cursor stands on the index a new one gets (a
    // cursor parked by another query may stand on another).
    if (PlanWanted || cursor->Manager != ResultManager || indexedCursor != indexed ||
        cursor->ReadOnly != readOnly ||
        (!Sensitive && cursor->GetActiveIndex() != (indexed && GroupIndex >= 0 ? GroupIndex : -1)))
        return nullptr;
    // Gives the cursor this execution's name and options and forgets where the last reader stood.
    // Its filters and position are then set up by ExecuteQuery.
    cursor->Register();
    cursor->Name = CursorName;
    cursor->Constrained = Sensitive && Constrained;
    cursor->ForgetWalkState();
    cursor->LinkQueryManager(this);
    return cursor;
}

std::unique_ptr<TBVXLocalCursor> TBVXQueryManager::NewResultCursor(const std::string& CursorName,
                                                                   bool ReadOnly, bool Indexed,
                                                                   bool& Reused) {
    std::unique_ptr<TBVXLocalCursor> cursor = TakeSpareCursor(CursorName, ReadOnly, Indexed);
    // Reused tells the caller to bring an old cursor in line with the new rows, or to use its
    // existing filter, steps that a freshly opened one does not need.
    Reused = cursor != nullptr;
    if (!cursor) cursor = OpenResultCursor(CursorName, ReadOnly, Indexed);
    return cursor;
}

// Changes the owner's type. The cast comes before the release, so that a cursor of another class
// is still owned by the argument and freed with it.
std::unique_ptr<TBVXLocalCursor> TBVXQueryManager::TakeLocalCursor(
    std::unique_ptr<TBVXCursor> Cursor) noexcept {
    auto* local = CastByClass<TBVXLocalCursor>(Cursor.get());
    if (!local) return nullptr;  // Cursor is freed
    (void)Cursor.release();
    return std::unique_ptr<TBVXLocalCursor>(local);
}

void TBVXQueryManager::DropSpareCursor() noexcept {
    // The cursor's destructor logs a failure of its close and raises nothing.
    SpareCursor.reset();
}

// Makes a live cursor show the select list instead of the table's columns. A plain column is taken
// over under its alias; an expression gets a new column at the end of the cursor's own columns,
// noted in DerivedColumns with its place and expression so that its value can be computed for each
// row.
void TBVXQueryManager::BuildSensitiveColumns(TBVXLocalCursor& Cursor) {
    DerivedColumns.clear();
    TBVXCursorColumns& cursorColumns = *Cursor.CursorColumns;
    cursorColumns.Clear();
    const TBVXExprToken* first = ItemAt(FromList(Token), kFirstItem);
    const TBVXLocalDatabaseManager* home = Context->HomeDatabase;
    const bool otherDatabase = first && !first->DatabaseName.empty() && home && home->Database &&
                               !SameTextCI(first->DatabaseName, home->Database->Name);
    // Computed items number their columns downwards from -1, or from below
    // the smallest column ID when that is lower.
    int32_t nextID = -1;
    for (int32_t i = 0; i < Cursor.Columns->Count; ++i)
        nextID = std::min(nextID, Cursor.Columns->GetItem(i)->ID - 1);
    bool computed = false;
    TBVXExprToken* list = ItemAt(Token, kQuerySelectList);
    for (int32_t i = 0; i < Members(list); ++i) {
        TBVXExprToken* item = list->Items[static_cast<size_t>(i)];
        if (!item || item->Hidden) continue;
        TBVXExprToken* expression = SelectItemExpression(item);
        TBVXColumn* column = nullptr;
        if (expression && expression->Kind != K::tkColumnReference) {
            std::unique_ptr<TBVXConfigObject> made = Cursor.Columns->NewItem();
            column = static_cast<TBVXColumn*>(made.get());
            column->ID = nextID--;
            // The ID is negative, so the name carries its sign, as in "__Column-1".
            column->Name = "__Column" + IntToText(column->ID);
            column->SetDataType(item->DataType);
            column->SetSubType(item->SubType);
            column->SetLength(item->Length);
            column->SetScale(item->Scale);
            column->SetCollation(item->Collation);
            // The unique pointer lets go after Add has succeeded; if Add throws, the column is
            // still freed here.
            Cursor.Columns->Add(column);
            (void)made.release();
            DerivedColumns.push_back({Cursor.Columns->Count - 1, expression});
            computed = true;
        } else if (expression) {
            column = static_cast<TBVXColumn*>(Cursor.Columns->FindByName(expression->Name, false));
            // An ID above 0 marks a column of the table itself; a computed column has no place in
            // the source to name.
            if (column && column->ID > 0) {
                column->SourceColumnName =
                    BuildQualifiedName(otherDatabase ? first->DatabaseName : std::string(),
                                       first->QualifierName, first->Name, column->Name, "Default");
            }
        }
        if (!column) RaiseError(TBVXErrorMessage::ObjectNotFound, {"column", item->Alias});
        std::unique_ptr<TBVXConfigObject> made = cursorColumns.NewItem();
        auto* cursorColumn = static_cast<TBVXCursorColumn*>(made.get());
        cursorColumn->SetSourceColumn(column);
        cursorColumn->ColumnID = column->ID;
        cursorColumn->Name = item->Alias.empty() ? column->Name : item->Alias;
        cursorColumn->Description = column->Description;
        cursorColumn->ReadOnly = column->ReadOnly;
        cursorColumns.Add(cursorColumn);
        (void)made.release();
    }
    if (computed) {
        // The rows of the cursor now carry the computed values after the
        // table's own.
        Cursor.Columns->ComputeLayout();
        Cursor.CurrentRow = Cursor.CreateRow();
    }
}

// Copies the cursor's row into the row of the first FROM item, where the query's expressions find
// their column values. When both are the same object there is nothing to copy.
void TBVXQueryManager::ShowRowInSources(TBVXCursorRow& Row) {
    const TBVXExprToken* first = ItemAt(FromList(Token), kFirstItem);
    auto* value = first ? CastByClass<TBVXCursorValue>(first->Value.get()) : nullptr;
    if (!value || !value->Row || value->Row.get() == &Row) return;
    value->Row->Assign(Row);
}

std::vector<int32_t> TBVXQueryManager::DerivedColumnIndexes() const {
    std::vector<int32_t> indexes;
    for (const TDerivedColumn& derived : DerivedColumns) indexes.push_back(derived.ColumnIndex);
    return indexes;
}

// ---------------------------------------------------------------------------
// TBVXQueryResultTableManager

void TBVXQueryResultTableManager::DoOpen() {
    TBVXEngineManager* engine =
        DatabaseManager && DatabaseManager->SessionManager ? GetEngineManager() : nullptr;
    if (engine) FileManager = engine->GetResultFileManager(FileManager);
    TBVXTableManager::DoOpen();
}

// Outside a generation the count is that of the sources, so a cursor on the result sees a change
// in a base table as a change of the result. During a generation, or with no query linked, the
// table's own count applies.
int32_t TBVXQueryResultTableManager::GetChangeCount() {
    if (!QueryManager || QueryManager->Executing) return TBVXTableManager::GetChangeCount();
    return QueryManager->SumSourceChangeCounts();
}

bool TBVXQueryResultTableManager::CheckForChanges(bool Force) {
    if (!QueryManager || QueryManager->Executing) return TBVXTableManager::CheckForChanges(Force);
    // An ordinary result is brought up to date just when the caller forces it, while a view's
    // result follows its sources at every check.
    if (!Force && !CastByClass<TBVXViewQueryManager>(QueryManager)) return false;
    bool executed = false;
    std::unique_ptr<TBVXLocalCursor> none;
    // A refresh without a cursor: no new execution, no name, no timing. The answer is whether the
    // query had to run again.
    QueryManager->ExecuteQuery(false, std::string(), false, executed, none, true, false);
    return executed;
}

// Evaluates Tree with Row as the current row, in the query's context when one is linked and else
// in the manager's own. The former current row is put back on both paths, since computing a column
// can be nested in other work on the same context.
void TBVXQueryResultTableManager::ComputeColumn(TBVXRowValues& Row, TBVXExprToken* Tree) {
    TBVXEvaluatorContext* context = QueryManager ? QueryManager->Context.get() : Context.get();
    TBVXContextSwap swap(*Evaluator, context);
    TBVXRowValues* former = context->CurrentRow;
    context->CurrentRow = &Row;
    try {
        Evaluator->Evaluate(Tree);
    } catch (...) {
        context->CurrentRow = former;
        throw;
    }
    context->CurrentRow = former;
}

// ---------------------------------------------------------------------------
// TBVXViewQueryManager

TBVXViewQueryManager::TBVXViewQueryManager(TBVXLocalExprEvaluator* AEvaluator,
                                           TBVXExprToken* AToken,
                                           TBVXVirtualTableManager* AViewManager)
    : TBVXQueryManager(AEvaluator, AToken), ViewManager(AViewManager) {}

// A live view gets the cursor of the base class with the view's manager added, so the cursor also
// holds the view open. A stored view result is read through the view's manager, under the view's
// name. When that manager is not ResultManager, KeepResultCursor does not keep such a cursor.
std::unique_ptr<TBVXLocalCursor> TBVXViewQueryManager::OpenResultCursor(
    const std::string& CursorName, bool ReadOnly, bool Indexed) {
    if (!ResultManager) return nullptr;
    if (Sensitive) {
        std::unique_ptr<TBVXLocalCursor> cursor =
            TBVXQueryManager::OpenResultCursor(CursorName, ReadOnly, Indexed);
        try {
            if (ViewManager) {
                // The cursor closes every view manager in its list once.
                ViewManager->Open(true);
                try {
                    cursor->AddViewManager(ViewManager);
                } catch (...) {
                    // The list did not take the manager, so the open made for it is given back
                    // here. Once it is in the list, closing it is the cursor's duty.
                    ViewManager->Close(false, true);
                    throw;
                }
            }
        } catch (...) {
            if (LinkedCursor == cursor.get()) LinkedCursor = nullptr;
            throw;
        }
        return cursor;
    }
    TBVXVirtualTableManager* manager = ViewManager ? ViewManager : ResultManager;
    const bool indexed = Indexed || HasRange;
    const std::string name =
        ViewManager && ViewManager->Table ? ViewManager->Table->Name : CursorName;
    std::unique_ptr<TBVXLocalCursor> cursor;
    try {
        cursor = NewCursorOn(manager, indexed, true, name);
        cursor->LinkQueryManager(this);
        if (indexed && GroupIndex >= 0) cursor->SetActiveIndex(GroupIndex);
        // The view's visible columns, as a generated result shows its own.
        cursor->CursorColumns->Clear();
        cursor->BuildCursorColumns();
    } catch (...) {
        if (LinkedCursor == cursor.get()) LinkedCursor = nullptr;
        throw;
    }
    return cursor;
}

}  // namespace dbengine
