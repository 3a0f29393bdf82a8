// Cursor filters: bitmaps of expression, range and sequence-range filters,
// the ordered filter list, and the filter expression's index choice with its
// estimates.
#include "dbengine/exec/filters.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/filternav.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/patterns.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/wordlists.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/scananalysis.h"
#include "dbengine/sql/validator.h"
#include "dbengine/sql/vocabulary.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {
namespace {

using K = TokenKind;
using O = OperatorCode;

constexpr uint8_t kCorrelatedQuery = 121;
constexpr ParsePermissions kFilterExpressionFlags = 0x800000;

bool IsExtended(const TBVXExprToken* Token, O Code) {
    return Token->Kind == K::tkExtendedOperator && Token->Code == CodeByte(Code);
}

// AND and OR are binary operators too but give false here, which is how OptimizeCondition leaves
// them without an index of their own.
bool IsComparison(const TBVXExprToken* Token) {
    if (Token->Kind != K::tkBinaryOperator) return false;
    switch (static_cast<O>(Token->Code)) {
        case O::opEqual:
        case O::opGreaterOrEqual:
        case O::opGreater:
        case O::opLessOrEqual:
        case O::opLess:
        case O::opNotEqual:
            return true;
        default:
            return false;
    }
}

bool IsMaxOrMin(const TBVXExprToken* Token) {
    return Token->Kind == K::tkFunctionCall && (Token->Code == CodeByte(SQLFunctionCode::fcMax) ||
                                                Token->Code == CodeByte(SQLFunctionCode::fcMin));
}

// The column side of a leaf condition.
TBVXExprToken* ColumnSide(TBVXExprToken* Token) {
    // The column is taken from the left of a comparison, and Right is not looked at. A condition
    // of any other kind gives nullptr, which OptimizeCondition and BuildToken take as no usable
    // column.
    if (Token->Kind == K::tkBinaryOperator) return Token->Left;
    if (Token->Kind == K::tkFunctionCall) return ItemAt(Token, kFirstArgument);
    if (Token->Kind == K::tkExtendedOperator) return ItemAt(Token, kPredicateValue);
    return nullptr;
}

// TRUE in the strict sense: a missing token, a missing value and SQL NULL all count as not true,
// so a condition that evaluates to NULL rejects its row.
bool ValueIsTrue(const TBVXExprToken* Token) {
    return Token && Token->Value && !Token->Value->IsNull() && Token->Value->GetAsBoolean();
}

// The prefix flag and length of a LIKE or NOT LIKE from its evaluated
// pattern: only a text column with a non-NULL pattern can have one.
void SetLikePrefix(TBVXExprToken* Token) {
    // Both fields are cleared first, because the same token is set again at each build. A pattern
    // that has become NULL must not leave the prefix of the former one behind.
    Token->PrefixSearch = false;
    Token->PartialLength = 0;
    TBVXExprToken* pattern = ItemAt(Token, kLikePattern);
    TBVXExprToken* column = ColumnSide(Token);
    if (!pattern || !pattern->Value || pattern->Value->IsNull() || !column ||
        column->DataType != DATATYPE_CHAR)
        return;
    char escape = 0;
    // The third operand is the optional escape. Just its first character counts, and a NULL or
    // empty escape leaves 0, the same as no ESCAPE at all.
    if (Token->Count >= 3) {
        TBVXExprToken* e = ItemAt(Token, kLikeEscape);
        const std::string text =
            e && e->Value && !e->Value->IsNull() ? e->Value->GetAsString() : "";
        if (!text.empty()) escape = text[0];
    }
    int32_t length = 0;
    // The column's collation decides, not the pattern's: the prefix is compared with keys that are
    // ordered by the column.
    Token->PrefixSearch =
        FindLikePrefix(pattern->Value->GetAsString(), column->Collation, escape, length);
    Token->PartialLength = Token->PrefixSearch ? length : 0;
}

// Installs a filter's context on the session's evaluator for a scope; the
// context's current row is set for the scope and put back after it.
class TFilterScope {
  public:
    TFilterScope(TBVXLocalExprEvaluator& Evaluator, TBVXEvaluatorContext& AContext,
                 TBVXRowValues* Row)
        : Swap(Evaluator, &AContext), Context(AContext), Former(AContext.CurrentRow) {
        // The former row is read in the initialiser list, before this assignment. A scope opened
        // inside another on the same context therefore gives back the outer scope's row.
        Context.CurrentRow = Row;
    }
    // This body runs before the members are destroyed, so the context has its former row again by
    // the time Swap ends.
    ~TFilterScope() { Context.CurrentRow = Former; }
    TFilterScope(const TFilterScope&) = delete;
    TFilterScope& operator=(const TFilterScope&) = delete;

  private:
    TBVXContextSwap Swap;
    TBVXEvaluatorContext& Context;
    TBVXRowValues* Former;
};

}  // namespace

// Decides whether a LIKE can be answered by a key range, and how long its prefix is. A false
// result costs speed but no rows, since callers then test the pattern key by key. PrefixLength
// stays 0 on each false return.
bool FindLikePrefix(const std::string& Pattern, int32_t Collation, char Escape,
                    int32_t& PrefixLength) {
    PrefixLength = 0;
    uint32_t stripped = static_cast<uint32_t>(Collation);
    StripCollationFlags(stripped);
    // A case-insensitive column orders its keys apart from the byte order
    // the prefix comparison needs: it is tested key by key instead.
    if (stripped != 0 || Collation != 0) return false;
    // An underscore anywhere rules the prefix out, even an escaped one, because the search does
    // not look at Escape. So 'a_c%' is tested key by key although it begins with a literal letter.
    if (Pattern.find('_') != std::string::npos) return false;
    if (!IsPrefixPattern(Pattern, '%', Escape)) return false;
    // StripPrefixPattern changes its argument, so it works on a copy and Pattern stays whole for
    // the caller.
    std::string prefix = Pattern;
    PrefixLength = StripPrefixPattern(prefix, '%', Escape);
    return true;
}

// ---- TBVXLocalFilter -------------------------------------------------------

TBVXLocalFilter::TBVXLocalFilter(TBVXLocalCursor* ACursor)
    : Cursor(ACursor), RowBitmap(std::make_unique<TBVXSparseBitmap>(true, true, 0)) {
    // One empty slot for each index the table has now. GetIndexNavigator fills a slot on first use
    // and throws for a number outside these slots.
    TBVXIndexes* indexes = GetManager()->GetIndexes();
    IndexNavigators.resize(static_cast<size_t>(indexes ? indexes->Count : 0));
}

TBVXLocalFilter::~TBVXLocalFilter() = default;

// Switching off empties the bitmap and forgets the noted build, so a filter switched on again has
// no rows until it is built. Setting the flag it already has changes nothing, which keeps the rows
// of an active filter.
void TBVXLocalFilter::SetActive(bool Flag) {
    if (Flag == FActive) return;
    FActive = Flag;
    if (!Flag) {
        RowBitmap->ClearAll();
        ForgetBuild();
    }
}

void TBVXLocalFilter::SetPosition(int32_t Index) {
    FPosition = Index;
}

void TBVXLocalFilter::SetReevaluate(bool Flag) {
    FReevaluate = Flag;
}

void TBVXLocalFilter::Prepare(int32_t) {}
void TBVXLocalFilter::Unprepare() {}
void TBVXLocalFilter::Compile() {}
void TBVXLocalFilter::Combine(TBVXLocalFilter&) {}

bool TBVXLocalFilter::RowPasses(TBVXRowValues&) {
    return true;
}

// Makes room for a row number past the bitmap's end, as a newly added row may have. The bitmap is
// not shrunk here.
void TBVXLocalFilter::GrowTo(int32_t RowID) {
    if (RowBitmap->Size < RowID) RowBitmap->Size = RowID;
}

// Brings one row's bit up to date after the row changed. The noted build is forgotten first: from
// here on the bitmap is a build plus single changes, and must not be taken for the condition's own
// result.
bool TBVXLocalFilter::TestRow(int32_t RowID, TBVXRowValues& Row) {
    ForgetBuild();
    GrowTo(RowID);
    const bool passes = RowPasses(Row);
    if (passes)
        RowBitmap->SetBit(RowID);
    else
        RowBitmap->ClearBit(RowID, true);
    return passes;
}

// The base version admits the row untested. Filters with a condition of their own override it and
// clear the bit again when the row fails.
void TBVXLocalFilter::IncludeRow(int32_t RowID, TBVXRowValues&) {
    ForgetBuild();
    GrowTo(RowID);
    RowBitmap->SetBit(RowID);
}

void TBVXLocalFilter::ExcludeRow(int32_t RowID) {
    ForgetBuild();
    GrowTo(RowID);
    RowBitmap->ClearBit(RowID, true);
}

// A plain filter remembers no build, so BuildFilter makes its rows anew each time. The expression
// filter overrides this together with NoteBuild.
bool TBVXLocalFilter::KeepsBuild(int32_t) {
    return false;
}

// First half of a two-step note: the key is copied here with no row attached, and NoteWalkedRow
// then says which row it belongs to. WalkedRow is zeroed first so that KeyOfWalkedRow cannot pair
// the former row with the new key.
void TBVXLocalFilter::TakeWalkedKey(int32_t IndexNumber, TBVXIndexKeyValues& Key) {
    WalkedRow = 0;
    // The key object is reused while the walks stay on one index, and replaced when the index
    // changes, since its values are laid out for that index.
    if (!WalkedKey || WalkedIndex != IndexNumber) {
        WalkedKey = std::make_unique<TBVXContainedIndexKeyValues>(Key.Index);
        WalkedIndex = IndexNumber;
    }
    WalkedKey->Assign(Key);
    WalkedKey->SetRowID(Key.GetRowID());
}

void TBVXLocalFilter::NoteWalkedRow(int32_t IndexNumber, int32_t Row) {
    if (WalkedKey && WalkedIndex == IndexNumber) WalkedRow = Row;
}

// Gives the key noted for Row in this index, or nullptr when another row, another index or no row
// was noted. The key stays the filter's, and the next TakeWalkedKey overwrites or replaces it.
TBVXContainedIndexKeyValues* TBVXLocalFilter::KeyOfWalkedRow(int32_t IndexNumber, int32_t Row) {
    if (WalkedRow <= 0 || WalkedRow != Row || WalkedIndex != IndexNumber) return nullptr;
    return WalkedKey.get();
}

void TBVXLocalFilter::NoteBuild(int32_t, bool) {}

TBVXFilterRowsetNavigator& TBVXLocalFilter::GetRowsetNavigator() {
    if (!RowsetNavigator) RowsetNavigator = std::make_unique<TBVXFilterRowsetNavigator>(this);
    return *RowsetNavigator;
}

TBVXFilterIndexNavigator& TBVXLocalFilter::GetIndexNavigator(int32_t IndexNumber) {
    if (IndexNumber < 0 || IndexNumber >= static_cast<int32_t>(IndexNavigators.size()))
        throw platform::Exception("filter index navigator out of range");
    // The slot is a reference, so a navigator taken from the cursor or made below is kept in the
    // vector and found there next time.
    auto& slot = IndexNavigators[static_cast<size_t>(IndexNumber)];
    // A navigator a filter of the cursor's last statement parked serves first.
    if (!slot) slot = Cursor->TakeFilterNavigator(*this, IndexNumber);
    if (!slot) slot = std::make_unique<TBVXFilterIndexNavigator>(this, IndexNumber);
    // Selected on each call, not just for a new navigator, so a caller can start its walk without
    // selecting the index itself.
    slot->SelectIndex();
    return *slot;
}

// Sets the bit of each row in use. Walking an index's keys reads no rows, so the primary key is
// used, failing that the first index, and the rows file when neither will do.
void TBVXLocalFilter::MarkAllRows(TBVXSparseBitmap& Bitmap) {
    TBVXIndexes* indexes = GetManager()->GetIndexes();
    int32_t primary = indexes ? indexes->FindByType(itPrimaryKey) : -1;
    if (primary < 0 && indexes && indexes->Count > 0) primary = 0;
    // A text index holds the rows of words, not every row.
    if (primary >= 0 && indexes->GetItem(primary)->IndexType == itTextIndex) primary = -1;
    if (primary >= 0)
        GetIndexNavigator(primary).MarkAllKeyRows(Bitmap);
    else
        GetRowsetNavigator().MarkAllRows(Bitmap);
}

TBVXVirtualTableManager* TBVXLocalFilter::GetManager() const {
    return Cursor->Manager;
}

// Read by the expression filter both when it notes a build and when it looks for one, since the
// same condition may select other rows under the other NULL setting.
bool TBVXLocalFilter::StandardNullBehavior() const {
    // The evaluator's own setting: the row test and the index walks then
    // treat NULL alike whatever the plan.
    TBVXLocalSession& session = Cursor->GetSession();
    if (TBVXLocalExprEvaluator* evaluator = session.GetEvaluator())
        return evaluator->StandardNullBehavior;
    return session.GetSettings().StandardNullBehavior();
}

// Returns nullptr for a cursor without a query manager. Otherwise the caller owns the row and
// fills it through ComputeDerivedRow for each row it tests.
std::unique_ptr<TBVXCursorRow> TBVXLocalFilter::CreateDerivedRow() {
    if (!Cursor->QueryManager) return nullptr;
    return Cursor->CreateRow();
}

void TBVXLocalFilter::ComputeDerivedRow(TBVXCursorRow& Row, TBVXRowsetRow& Block,
                                        TBVXRowValues& Values) {
    // The row's number, ID, version and stored values are set before the cursor computes the
    // derived columns, so that the computation sees the row being tested and not the one before
    // it.
    Row.RowNumber = Block.BlockNumber;
    Row.RowID = Block.GetRowID();
    Row.RowVersion = Block.RowVersion();
    Row.RowValues->Assign(Values);
    Cursor->ComputeDerivedColumnsForFilter(Row);
}

// Returns the cursor's own key object, not a copy. Use CopyRowKey to hold on to the values,
// because the next key built for this index goes through the same object.
TBVXKeyValues& TBVXLocalFilter::BuildRowKey(TBVXRowValues& Values, int32_t IndexNumber) {
    Cursor->BuildIndexKey(Values, IndexNumber);
    return *Cursor->GetIndexKeyValues(IndexNumber);
}

// Copies the key the cursor holds at the moment, so BuildRowKey must have run for the wanted row
// and index. The row ID is set separately after the values.
void TBVXLocalFilter::CopyRowKey(TBVXKeyValues& Target, int32_t IndexNumber) {
    TBVXIndexKeyValues& key = *Cursor->GetIndexKeyValues(IndexNumber);
    Target.Assign(key);
    Target.SetRowID(key.GetRowID());
}

// ---- TBVXExprFilter --------------------------------------------------------

TBVXExprFilter::TBVXExprFilter(TBVXLocalCursor* ACursor)
    : TBVXLocalFilter(ACursor),
      Evaluator(ACursor->GetSession().GetEvaluator()),
      Context(std::make_unique<TBVXEvaluatorContext>()) {
    Kind = BVX_FILTER_EXPRESSION;
    TBVXVirtualTableManager* manager = GetManager();
    Context->SetDatabaseManager(manager->DatabaseManager);
    Context->CurrentTable = manager->Table;
    // In a constructor this virtual call reaches this class's version, whatever filter is being
    // made. A derived filter that needs another expression has to call its own version again.
    CreateExpression();
}

TBVXExprFilter::~TBVXExprFilter() {
    try {
        // The tree goes while the evaluator's context and the catalog still
        // answer for its tokens.
        Expression.reset();
    } catch (...) {  // a destructor lets nothing out
    }
}

void TBVXExprFilter::CreateExpression() {
    Expression = std::make_unique<TBVXFilterExpr>(this);
    Expression->SetCatalog(GetManager()->DatabaseManager->Catalog.get());
    Expression->User = Cursor->GetSession().GetCurrentUser();
}

TBVXExprToken* TBVXExprFilter::Root() const {
    return Expression ? Expression->Tree : nullptr;
}

// Preparation runs with no current row, because nothing has been read yet. It forgets the noted
// build even when there is no condition to prepare.
void TBVXExprFilter::Prepare(int32_t) {
    ForgetBuild();
    if (!Root() || !Evaluator) return;
    TFilterScope scope(*Evaluator, *Context, nullptr);
    Evaluator->PrepareTree(Root());
}

void TBVXExprFilter::Unprepare() {
    ForgetBuild();
    // A tree borrowed from a query is left compiled, since the query still uses it. Just a tree
    // the expression owns is uncompiled.
    if (Expression && Expression->OwnsTree() && Expression->Compiled) Expression->Uncompile();
}

void TBVXExprFilter::Compile() {
    ForgetBuild();
    Expression->Compile();
    if (!Root()) return;
    // Optimising changes the scan kinds in the tree, so the filter's level is read from the root
    // afterwards. That level decides in BuildFilter whether the filter runs over all rows or just
    // over those the earlier filters left.
    Expression->Optimize();
    OptimizationLevel = Root()->ScanKind;
}

// The scope sets Row as current for this one evaluation and puts the former row back, even when
// the evaluation throws.
bool TBVXExprFilter::EvaluatesTrue(TBVXExprToken* Token, TBVXRowValues* Row) {
    TFilterScope scope(*Evaluator, *Context, Row);
    Evaluator->Evaluate(Token);
    return ValueIsTrue(Token);
}

bool TBVXExprFilter::RowPasses(TBVXRowValues& Row) {
    // An expression filter without a condition lets each row through.
    if (!Root()) return true;
    return EvaluatesTrue(Root(), &Row);
}

void TBVXExprFilter::IncludeRow(int32_t RowID, TBVXRowValues& Row) {
    // The base sets the bit and makes room for the row. The test afterwards takes the bit away
    // again, so a row that fails the condition does not stay included.
    TBVXLocalFilter::IncludeRow(RowID, Row);
    if (!RowPasses(Row)) RowBitmap->ClearBit(RowID, true);
}

namespace {

// Kept builds per base table, all for one state of the table: up to a few
// hundred (a correlated look-up or a join keeps one an outer value), holding
// together at most kMostKeptRows selected rows; and the conditions seen
// lately, of which only one seen before keeps its build.
constexpr size_t kKeptBuildsPerTable = 256;
// Twice as many hashes as builds are remembered. A condition must come round again within the last
// 512 new ones to count as seen.
constexpr size_t kSeenConditionsPerTable = 512;
// A build with more selected rows than this is not kept with its table, and
// the builds kept with one table hold no more rows than this together.
constexpr int32_t kMostKeptRows = 1 << 16;

// Puts in the number's eight bytes as they lie in memory. That is enough because images are
// compared within this process and are not stored.
void PutNumber(std::string& Image, int64_t Value) {
    Image.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// The length goes in before the text so that neighbouring texts cannot run together: "ab" and "c"
// give another image than "a" and "bc".
void PutText(std::string& Image, const std::string& Text) {
    PutNumber(Image, static_cast<int64_t>(Text.size()));
    Image += Text;
}

// The builds kept with one base table for the session's next statements.
// They all hold for the table's change count and structure they were made
// at; a table seen with others drops them.
class TKeptFilterBuilds : public platform::TObject {
  public:
    struct TBuild {
        size_t Hash = 0;  // of Image
        std::string Image;
        int32_t Size = 0;
        bool StandardNulls = false;
        int32_t RowCount = 0;  // selected rows
        uint64_t Used = 0;     // when kept or taken last
        std::unique_ptr<TBVXSparseBitmap> Rows;
    };
    int32_t ChangeCount = 0;
    uint32_t StructureID = 0;
    std::vector<TBuild> Builds;
    int64_t KeptRows = 0;  // the builds' selected rows together
    uint64_t Clock = 0;
    // Hashes of the images of conditions built lately, in the order seen,
    // and as a set.
    std::deque<size_t> SeenOrder;
    std::unordered_set<size_t> Seen;

    // Whether an image of Hash was built before in this state of the table;
    // notes it.
    bool SeenBefore(size_t Hash) {
        // A condition seen again keeps its place in SeenOrder, so the hash dropped at the limit is
        // the one first seen longest ago. Two images with the same hash merely let a build be kept
        // one time sooner.
        if (Seen.count(Hash) != 0) return true;
        if (SeenOrder.size() >= kSeenConditionsPerTable) {
            Seen.erase(SeenOrder.front());
            SeenOrder.pop_front();
        }
        SeenOrder.push_back(Hash);
        Seen.insert(Hash);
        return false;
    }

    // The build kept for Image, Size and the NULL behaviour, or nullptr.
    TBuild* Find(size_t Hash, const std::string& Image, int32_t Size, bool StandardNulls) {
        // The returned pointer goes into the Builds vector and is good until the next Keep or
        // Follow. Finding a build also marks it as used last, which protects it from being given
        // up soon.
        const size_t at = IndexOf(Hash, Image, Size, StandardNulls);
        if (at == Builds.size()) return nullptr;
        Builds[at].Used = ++Clock;
        return &Builds[at];
    }

    // Keeps a copy of Rows (RowCount selected) as the build of Image, in
    // place of one of the same condition, and gives up the builds used
    // longest ago while there are too many or they hold too many rows.
    void Keep(size_t Hash, const std::string& Image, int32_t Size, bool StandardNulls,
              TBVXSparseBitmap& Rows, int32_t RowCount) {
        // The old build of the same condition goes first, so that its rows do not count against
        // the limit and no condition is held twice.
        const size_t same = IndexOf(Hash, Image, Size, StandardNulls);
        if (same != Builds.size()) Drop(same);
        // Worked example: with 60000 rows kept and 10000 coming, 70000 is over 65536, so the
        // builds used longest ago go until at most 55536 rows remain. A RowCount above the limit
        // would empty the whole list, so the caller must refuse such a build beforehand.
        while (!Builds.empty() &&
               (Builds.size() >= kKeptBuildsPerTable || KeptRows + RowCount > kMostKeptRows)) {
            size_t oldest = 0;
            for (size_t i = 1; i < Builds.size(); ++i)
                if (Builds[i].Used < Builds[oldest].Used) oldest = i;
            Drop(oldest);
        }
        TBuild build;
        build.Hash = Hash;
        build.Image = Image;
        build.Size = Size;
        build.StandardNulls = StandardNulls;
        build.RowCount = RowCount;
        build.Used = ++Clock;
        build.Rows = std::make_unique<TBVXSparseBitmap>(true, true, 0);
        // The rows are copied, because the filter goes on changing its own bitmap through TestRow,
        // IncludeRow and ExcludeRow.
        build.Rows->Assign(Rows);
        KeptRows += RowCount;
        Builds.push_back(std::move(build));
    }

    // Drops every build when the table is not in the state they were made at.
    void Follow(int32_t AChangeCount, uint32_t AStructureID) {
        // Any difference counts, not just a higher number. The seen hashes go as well, so after a
        // change a condition has to be built twice again before its rows are kept.
        if (AChangeCount == ChangeCount && AStructureID == StructureID) return;
        Builds.clear();
        KeptRows = 0;
        Seen.clear();
        SeenOrder.clear();
        ChangeCount = AChangeCount;
        StructureID = AStructureID;
    }

  private:
    // The position of the build kept for Image, Size and the NULL
    // behaviour; Builds.size() when there is none.
    size_t IndexOf(size_t Hash, const std::string& Image, int32_t Size, bool StandardNulls) const {
        for (size_t i = 0; i < Builds.size(); ++i) {
            const TBuild& build = Builds[i];
            // The cheap comparisons come first and the image last. The image has to be compared
            // all the same, because two different conditions can share a hash.
            if (build.Hash == Hash && build.Size == Size && build.StandardNulls == StandardNulls &&
                build.Image == Image)
                return i;
        }
        return Builds.size();
    }
    void Drop(size_t At) {
        KeptRows -= Builds[At].RowCount;
        // The last build fills the gap, so nothing has to be shifted. The order in Builds carries
        // no meaning, as age is read from Used. The test avoids moving the last build onto itself.
        if (At + 1 != Builds.size()) Builds[At] = std::move(Builds.back());
        Builds.pop_back();
    }
};

// The kept builds of Manager (made when Make), in the state Manager is in
// now; nullptr unless Manager is a base table's (not a query result's, whose
// rows a generation replaces) outside a transaction: its
// change counters move with every committed change, and a statement re-reads
// them before it builds, so that a state seen again holds the same rows. A
// table with computed columns has none: their values are worked out at each
// read and may differ with nothing stored changed.
TKeptFilterBuilds* KeptBuildsOf(TBVXVirtualTableManager& Manager, bool Make) {
    auto* table = dynamic_cast<TBVXTableManager*>(&Manager);
    // The query result manager is tested separately because the first cast does not by itself tell
    // a base table from a query result.
    if (!table || dynamic_cast<TBVXQueryResultTableManager*>(&Manager)) return nullptr;
    if (table->InTransaction() || table->InTableTransaction()) return nullptr;
    TBVXColumns* columns = Manager.GetColumns();
    if (!columns || (columns->ComputedColumns && columns->ComputedColumns->Count > 0))
        return nullptr;
    if (!Manager.KeptFilterBuilds) {
        // A caller that just wants to look passes Make as false, so a table whose builds are never
        // kept gets no store.
        if (!Make) return nullptr;
        Manager.KeptFilterBuilds = std::make_unique<TKeptFilterBuilds>();
    }
    // The manager holds the store under a general object type. The cast holds as long as nothing
    // but a TKeptFilterBuilds is put in that field, as is done just above.
    auto* kept = static_cast<TKeptFilterBuilds*>(Manager.KeptFilterBuilds.get());
    TBVXRowsetManager* rows = Manager.GetRowsetManager();
    // Called on each access, so a caller never receives a build made at another change count or
    // structure.
    kept->Follow(Manager.GetChangeCount(), rows ? rows->StructureID : 0);
    return kept;
}

}  // namespace

// Counts what is held at the moment without comparing change counts, so builds that the next
// access will drop are still included.
int32_t KeptFilterBuildCount(TBVXVirtualTableManager& Manager) {
    const auto* kept = static_cast<const TKeptFilterBuilds*>(Manager.KeptFilterBuilds.get());
    return kept ? static_cast<int32_t>(kept->Builds.size()) : 0;
}

// Writes the condition as a byte string that is equal for two builds exactly when tree, plan and
// outer values are the same. It walks the tree from the root, node before operands. It returns
// false with an empty Image when there is no condition or when some part may change its value
// between builds.
bool TBVXExprFilter::ConditionImage(std::string& Image) {
    Image.clear();
    if (!Root() || !Evaluator) return false;
    TFilterScope scope(*Evaluator, *Context, nullptr);
    TBVXMemoryStream values;
    // Function calls, sub-queries and variables may give another value at
    // the next build; columns, constants and operators give the same rows
    // for the same table, outer and parameter values.
    bool repeatable = true;
    auto visit = [&](auto& Self, TBVXExprToken* Token) -> void {
        if (!repeatable) return;
        if (!Token) {
            // An absent operand leaves a mark of its own, so a node with just a left side and one
            // with just a right side give different images.
            Image.push_back('\0');
            return;
        }
        bool evaluated = false;
        switch (Token->Kind) {
            case K::tkOtherTableColumnReference:
            case K::tkDynamicParameterReference:
            case K::tkParameterReference:
                // Parameters and columns of other tables keep one value during a build but may
                // have another at the next. Their present value therefore goes into the image, and
                // a new parameter value gives a new image.
                evaluated = true;
                break;
            case K::tkColumnReference:
            case K::tkConstant:
            case K::tkCollation:
            case K::tkBinaryOperator:
            case K::tkUnaryOperator:
            case K::tkExtendedOperator:
            case K::tkRowValue:
                break;
            default:
                // A kind of token not listed above makes the whole condition unrepeatable. A new
                // token kind is thus left out of keeping until it is added to a case on purpose.
                repeatable = false;
                return;
        }
        Image.push_back(static_cast<char>(Token->Kind));
        Image.push_back(static_cast<char>(Token->Code));
        // The node's fields go in as one run of numbers.
        const int64_t fields[] = {Token->SubCode,        Token->DataType,     Token->SubType,
                                  Token->Length,         Token->Scale,        Token->Collation,
                                  Token->PartialLength,  Token->PrefixSearch, Token->ScanKind,
                                  Token->NavigatorIndex, Token->Index,        Token->Count};
        // Count is among these fields, so the image tells where a node's items end. The plan
        // fields are included too, so a condition optimised differently does not match.
        Image.append(reinterpret_cast<const char*>(fields), sizeof fields);
        PutText(Image, Token->Name);
        PutText(Image, Token->Text);
        if (evaluated) {
            Evaluator->Evaluate(Token);
            values.Clear();
            if (Token->Value)
                Token->Value->SaveToStream(values);
            else
                values.WriteByte(0xFF);
            const auto size = static_cast<size_t>(values.GetSize());
            // The size comes before the value's bytes, for the same reason as in PutText. The
            // stream is cleared for each token and holds just this value.
            PutNumber(Image, static_cast<int64_t>(size));
            Image.append(reinterpret_cast<const char*>(values.Memory), size);
            return;
        }
        Self(Self, Token->Left);
        Self(Self, Token->Right);
        for (int32_t i = 0; i < Token->Count; ++i) Self(Self, ItemAt(Token, i));
    };
    visit(visit, Root());
    if (!repeatable) Image.clear();
    return repeatable;
}

// Hands over the image KeepsBuild made a moment ago, so that one build does not walk the tree
// twice. It can be taken once; the next call makes a new image.
bool TBVXExprFilter::CurrentImage(std::string& Image) {
    if (PendingImageMade) {
        PendingImageMade = false;
        Image.swap(PendingImage);
        return !Image.empty();
    }
    return ConditionImage(Image);
}

// Recognises a fully optimised equality between a column and a single value on a primary or unique
// index of one column. For such a condition KeepsBuild and NoteBuild skip the image, and the key
// is simply searched again each time.
bool TBVXExprFilter::IsKeyLookUp() const {
    const TBVXExprToken* root = Root();
    if (!root || root->Kind != K::tkBinaryOperator || root->Code != CodeByte(O::opEqual) ||
        root->ScanKind != BVX_FILTER_FULLY_OPTIMIZED || root->NavigatorIndex < 0)
        return false;
    if (!root->Left || root->Left->Kind != K::tkColumnReference || !root->Right) return false;
    switch (root->Right->Kind) {
        case K::tkConstant:
        case K::tkParameterReference:
        case K::tkDynamicParameterReference:
        case K::tkOtherTableColumnReference:
            break;
        default:
            return false;
    }
    TBVXIndexes* indexes = GetManager()->GetIndexes();
    if (!indexes || root->NavigatorIndex >= indexes->Count) return false;
    const TBVXIndex& index = *indexes->GetItem(root->NavigatorIndex);
    return (index.IndexType == itPrimaryKey || index.IndexType == itUnique) && index.Columns &&
           index.Columns->Count == 1;
}

bool TBVXExprFilter::KeepsBuild(int32_t Size) {
    // A leftover image from an earlier call is given up first: the parameter values may have
    // changed since it was made.
    PendingImageMade = false;
    if (!Evaluator || IsKeyLookUp() || !ConditionImage(PendingImage)) return false;
    PendingImageMade = true;
    const bool nulls = StandardNullBehavior();
    // The bitmap still holds the right rows when size, change count, NULL behaviour and image are
    // all as they were. The image is compared last because it is the longest. Failing that, the
    // builds kept with the table are tried.
    if (BuildNoted && Size == BuiltSize && GetManager()->GetChangeCount() == BuiltChangeCount &&
        nulls == BuiltStandardNulls && PendingImage == BuiltImage)
        return true;
    return TakeTableBuild(PendingImage, Size, nulls);
}

void TBVXExprFilter::NoteBuild(int32_t Size, bool Whole) {
    // Cleared before anything can return, so that a build which cannot be noted does not leave the
    // note of an older one standing for the new rows.
    BuildNoted = false;
    if (IsKeyLookUp()) return;
    std::string image;
    // Fetched before Whole is tested, so that the image left by KeepsBuild is used up here even
    // when the build is not noted.
    const bool repeatable = CurrentImage(image);
    // A build that started from the rows of earlier filters holds fewer rows than the condition
    // selects. Noted as the condition's own, it would lose rows for a later statement without
    // those filters.
    if (!Whole || !Evaluator || !repeatable) return;
    BuiltSize = Size;
    BuiltChangeCount = GetManager()->GetChangeCount();
    BuiltStandardNulls = StandardNullBehavior();
    BuiltImage.swap(image);
    BuildNoted = true;
    KeepBuildForTable();
}

// Fills the bitmap from a build another statement left with the table, and notes it as this
// filter's own build. On false the bitmap is untouched and the caller has to build.
bool TBVXExprFilter::TakeTableBuild(const std::string& Image, int32_t Size, bool StandardNulls) {
    TKeptFilterBuilds* kept = KeptBuildsOf(*GetManager(), false);
    if (!kept || kept->Builds.empty()) return false;
    TKeptFilterBuilds::TBuild* build =
        kept->Find(std::hash<std::string>{}(Image), Image, Size, StandardNulls);
    if (!build) return false;
    ForgetBuild();
    RowBitmap->Assign(*build->Rows);
    BuiltSize = Size;
    // The store has just been brought to the table's present state, so its change count is the one
    // these rows hold for.
    BuiltChangeCount = kept->ChangeCount;
    BuiltStandardNulls = StandardNulls;
    BuiltImage = Image;
    BuildNoted = true;
    return true;
}

void TBVXExprFilter::KeepBuildForTable() {
    TKeptFilterBuilds* kept = KeptBuildsOf(*GetManager(), true);
    // The store has followed the table to its present change count. If that is no longer the count
    // noted for this build, the table changed in between and the rows must not be filed under the
    // new state.
    if (!kept || kept->ChangeCount != BuiltChangeCount) return;
    // A condition met once (a look-up with a new key each time) costs no
    // copy; one built again keeps its rows for the next time.
    const size_t hash = std::hash<std::string>{}(BuiltImage);
    if (!kept->SeenBefore(hash)) return;
    const int32_t rows = RowBitmap->CountSet();
    // Exactly 65536 rows are still kept, one more is not. This also keeps Keep from emptying the
    // whole list for one large build.
    if (rows > kMostKeptRows) return;
    kept->Keep(hash, BuiltImage, BuiltSize, BuiltStandardNulls, *RowBitmap, rows);
}

void TBVXExprFilter::BuildBitmap(int32_t State, int32_t) {
    // A bitmap without size has no rows to choose from, and without a condition the rows given
    // stay as they are.
    if (RowBitmap->Size == 0 || !Root()) return;
    TFilterScope scope(*Evaluator, *Context, nullptr);
    BuildToken(Root(), *RowBitmap, State);
}

// Builds the rows of one node and calls itself for the two sides of an AND or OR. BVX_BUILD_FILL
// starts from nothing and BVX_BUILD_AND from the rows already set. Some builders below take no
// State and simply replace Bitmap, so the callers combine the result with the rows they had.
void TBVXExprFilter::BuildToken(TBVXExprToken* Token, TBVXSparseBitmap& Bitmap, int32_t State) {
    if (Bitmap.Size == 0) return;
    // Tested first because MAX and MIN need the index whose leading column is their argument.
    // Without such an index the token goes on to the general cases.
    if (IsMaxOrMin(Token)) {
        TBVXIndexes* indexes = GetManager()->GetIndexes();
        TBVXExprToken* column = ColumnSide(Token);
        const int32_t index = column && column->Kind == K::tkColumnReference && indexes
                                  ? indexes->FindByLeadingColumn(column)
                                  : -1;
        if (index >= 0) {
            GetIndexNavigator(index).BuildKeyTestBitmap(Bitmap, State, Token);
            return;
        }
    }
    if (!HasColumnReference(Token)) {
        Evaluator->Evaluate(Token);
        // Clearing also works for BVX_BUILD_OR, because the OR branch adds the rows of its left
        // side back afterwards. With a true value under BVX_BUILD_AND the rows already set are the
        // answer, so nothing is done.
        if (!ValueIsTrue(Token))
            Bitmap.ClearAll();
        else if (State != BVX_BUILD_AND)
            MarkAllRows(Bitmap);
        return;
    }
    // An AND or OR with no optimised side is not split: it falls through to the scan, which tests
    // the whole condition in one pass over the rows.
    if (IsAndOrCondition(Token) && Token->ScanKind > BVX_FILTER_NOT_OPTIMIZED) {
        const bool isAnd = IsAndCondition(Token);
        // The rows this node may keep, for an OR inside a restricted build.
        std::unique_ptr<TBVXSparseBitmap> incoming;
        // Bitmap is overwritten with the left side's rows below, so the incoming rows have to be
        // copied now to be applied at the end.
        if (!isAnd && State == BVX_BUILD_AND) {
            incoming = std::make_unique<TBVXSparseBitmap>(true, true, 0);
            incoming->Assign(Bitmap);
        }
        TBVXSparseBitmap left(true, true, 0);
        // An optimised left side is built by itself from its index. A left side that must be
        // scanned while the rows are already restricted starts from those rows, so fewer rows are
        // read.
        if (Token->Left->ScanKind > BVX_FILTER_NOT_OPTIMIZED || State != BVX_BUILD_AND) {
            left.Size = Bitmap.Size;
            BuildToken(Token->Left, left, BVX_BUILD_FILL);
        } else {
            left.Assign(Bitmap);
            BuildToken(Token->Left, left, BVX_BUILD_AND);
            left.AndWith(Bitmap);
        }
        Bitmap.Assign(left);
        if (isAnd) {
            BuildToken(Token->Right, Bitmap, BVX_BUILD_AND);
            // The right side may have come from an index that ignores the rows set. With left rows
            // 1, 2, 3 and index rows 2, 3, 9 this line drops 9 and leaves 2 and 3.
            Bitmap.AndWith(left);
        } else {
            BuildToken(Token->Right, Bitmap, BVX_BUILD_OR);
            // The right side may have replaced the bitmap instead of adding to it. Adding the left
            // rows again is harmless where it did not, and needed where it did.
            Bitmap.OrWith(left);
            if (incoming) Bitmap.AndWith(*incoming);
        }
        return;
    }
    // A leaf without an index number goes to the scan below, whatever its scan kind says.
    if (Token->ScanKind == BVX_FILTER_FULLY_OPTIMIZED && Token->NavigatorIndex >= 0) {
        if (IsContainsCondition(Token))
            BuildContains(Token, Bitmap);
        else
            BuildIndexed(Token, Bitmap, State);
        return;
    }
    BuildByScan(Token, Bitmap, State);
}

// Evaluates the operands, then lets the index navigator walk the keys. BuildKeyBitmap searches a
// key range and takes no State. BuildKeyTestBitmap tests keys one by one and takes State, so it
// can keep to the rows already set.
void TBVXExprFilter::BuildIndexed(TBVXExprToken* Token, TBVXSparseBitmap& Bitmap, int32_t State) {
    // The constant operands take their values now.
    if (Token->Kind == K::tkBinaryOperator) {
        Evaluator->Evaluate(Token->Right);
    } else {
        // The item at kPredicateValue is the column itself and is skipped, since there is no
        // current row to read it from during an index walk.
        for (int32_t i = kPredicateValue + 1; i < Token->Count; ++i)
            if (TBVXExprToken* item = ItemAt(Token, i)) Evaluator->Evaluate(item);
    }
    TBVXFilterIndexNavigator& navigator = GetIndexNavigator(Token->NavigatorIndex);
    const bool isLike = IsExtended(Token, O::opLike);
    const bool isNotLike = IsExtended(Token, O::opNotLike);
    if (isLike || isNotLike) {
        // The prefix follows the pattern's value at this build, so that a
        // changed parameter never leaves a stale key range behind.
        SetLikePrefix(Token);
        if (Token->PrefixSearch)
            navigator.BuildKeyBitmap(Bitmap, Token);
        else
            navigator.BuildKeyTestBitmap(Bitmap, State, Token);
        return;
    }
    if (IsExtended(Token, O::opNotIn))
        navigator.BuildKeyTestBitmap(Bitmap, State, Token);
    else
        navigator.BuildKeyBitmap(Bitmap, Token);
}

// Cuts the search text into words the way the index does and asks the text index for their rows. A
// NULL search text is treated as an empty one. The rows set before the call are not taken into
// account; BuildToken's callers apply them.
void TBVXExprFilter::BuildContains(TBVXExprToken* Token, TBVXSparseBitmap& Bitmap) {
    TBVXExprToken* search = ItemAt(Token, kContainsSearch);
    Evaluator->Evaluate(search);
    TBVXFilterIndexNavigator& navigator = GetIndexNavigator(Token->NavigatorIndex);
    const std::string text =
        search->Value && !search->Value->IsNull() ? search->Value->GetAsString() : "";
    std::unique_ptr<TBVXWordList> words = navigator.SearchKey->Index->BuildWordList(text, true);
    if (words->HasWildcards())
        navigator.BuildWildcardWordsBitmap(Bitmap, *words);
    else
        navigator.BuildWordsBitmap(Bitmap, Token, *words);
    if (IsExtended(Token, O::opDoesNotContain)) {
        // Inverting also sets numbers that belong to no row, so the result is cut down to the rows
        // in use. With rows 1, 2 and 4 in use and 2 holding the words, inverting gives 1, 3 and 4,
        // and the cut leaves 1 and 4.
        Bitmap.Invert();
        TBVXSparseBitmap all(true, true, 0);
        all.Size = Bitmap.Size;
        MarkAllRows(all);
        Bitmap.AndWith(all);
    }
}

// The word rows are a preselection, not the answer: a row can hold all the words and still fail
// the pattern. That is why the full condition is tested on them with BVX_BUILD_AND.
void TBVXExprFilter::BuildByScan(TBVXExprToken* Token, TBVXSparseBitmap& Bitmap, int32_t State) {
    // A LIKE whose pattern holds whole words (alone or ANDed with other
    // tests) is tested only on the rows whose text index words hold them:
    // every other row fails it.
    if (std::unique_ptr<TBVXSparseBitmap> rows = LikeWordRows(Token, Bitmap.Size)) {
        // Under BVX_BUILD_AND a row must also be among those set before. For the other states
        // Bitmap is replaced, and an OR adds its left rows again itself.
        if (State == BVX_BUILD_AND) rows->AndWith(Bitmap);
        GetRowsetNavigator().BuildBitmapByScan(*rows, BVX_BUILD_AND, *Evaluator, Token);
        Bitmap.Assign(*rows);
        return;
    }
    GetRowsetNavigator().BuildBitmapByScan(Bitmap, State, *Evaluator, Token);
}

// Returns rows of which every match of Token is one, or nullptr when the text index cannot narrow
// the condition. Callers must take nullptr as "test all rows", not as "no rows".
std::unique_ptr<TBVXSparseBitmap> TBVXExprFilter::LikeWordRows(TBVXExprToken* Token, int32_t Size) {
    // A row passes an AND only when it passes each side: the words of every
    // LIKE among them narrow it.
    if (IsAndCondition(Token)) {
        std::unique_ptr<TBVXSparseBitmap> left = LikeWordRows(Token->Left, Size);
        std::unique_ptr<TBVXSparseBitmap> right = LikeWordRows(Token->Right, Size);
        if (left && right) left->AndWith(*right);
        // When just one side of the AND can be narrowed, its rows serve alone, since a row that
        // fails that side fails the AND too.
        return left ? std::move(left) : std::move(right);
    }
    if (!IsExtended(Token, O::opLike)) return nullptr;
    TBVXExprToken* column = ItemAt(Token, kPredicateValue);
    TBVXExprToken* pattern = ItemAt(Token, kLikePattern);
    TBVXExprToken* escape = Token->Count >= 3 ? ItemAt(Token, kLikeEscape) : nullptr;
    // The pattern and escape are the same for every row.
    const auto constant = [](const TBVXExprToken* Operand) {
        return !HasColumnReference(Operand) && !HasQuery(Operand);
    };
    // The column has to be a plain reference and the pattern constant during the build, because
    // the index is asked once for all rows.
    if (!column || column->Kind != K::tkColumnReference || !pattern || !constant(pattern) ||
        (escape && !constant(escape)))
        return nullptr;
    TBVXIndexes* indexes = GetManager()->GetIndexes();
    const int32_t position = indexes ? indexes->FindTextIndex(column) : -1;
    if (position < 0) return nullptr;
    TBVXIndex* index = indexes->GetItem(position);
    // Only words the built-in generator cut from the column's own text.
    TBVXWordGenerator* generator = index->GetWordGenerator();
    // With a filter type column or a generator of another kind, the indexed words need not be the
    // words of the column's text. A matching row could then be missing from the index, so the
    // narrowing is given up.
    if (index->GetFilterTypeColumn() || (generator && !generator->System)) return nullptr;
    Evaluator->Evaluate(pattern);
    if (!pattern->Value || pattern->Value->IsNull()) return nullptr;
    char escapeChar = 0;
    if (escape) {
        Evaluator->Evaluate(escape);
        const std::string text =
            escape->Value && !escape->Value->IsNull() ? escape->Value->GetAsString() : "";
        if (!text.empty()) escapeChar = text[0];
    }
    const auto indexCollation = static_cast<uint32_t>(index->Columns->GetItem(0)->Collation);
    const std::vector<std::string> words =
        LikePatternWords(pattern->Value->GetAsString(), escapeChar,
                         static_cast<uint32_t>(column->Collation), indexCollation);
    // A pattern without a whole word says nothing about the index. An empty list must not be taken
    // for an empty set of rows.
    if (words.empty()) return nullptr;
    TBVXWordList list(indexCollation);
    for (const std::string& word : words) list.AddWord(word);
    auto rows = std::make_unique<TBVXSparseBitmap>(true, true, 0);
    rows->Size = Size;
    // The last argument is 0, so words are compared whole and not as beginnings of keys. Letter
    // case follows the index's collation, because the keys are stored under that.
    GetIndexNavigator(position).BuildWordsBitmap(
        *rows, list, IsBitSet(indexCollation, COLLATION_CASE_INSENSITIVE_BIT), 0);
    return rows;
}

// ---- TBVXQueryFilter -------------------------------------------------------

TBVXQueryFilter::TBVXQueryFilter(TBVXLocalCursor* ACursor) : TBVXExprFilter(ACursor) {
    // The base made a plain filter expression: the query's takes its place.
    CreateExpression();
}

void TBVXQueryFilter::CreateExpression() {
    auto expression = std::make_unique<TBVXQueryFilterExpr>(this);
    expression->SetCatalog(GetManager()->DatabaseManager->Catalog.get());
    expression->User = Cursor->GetSession().GetCurrentUser();
    // Takes the place of the plain expression made by the base constructor, which is destroyed
    // here. The user and catalog are set beforehand, so the filter never holds a half-made
    // expression.
    Expression = std::move(expression);
}

// ---- TBVXRangeFilter -------------------------------------------------------

TBVXRangeFilter::TBVXRangeFilter(TBVXLocalCursor* ACursor) : TBVXLocalFilter(ACursor) {
    Kind = BVX_FILTER_RANGE;
    OptimizationLevel = BVX_FILTER_FULLY_OPTIMIZED;
}

TBVXRangeFilter::~TBVXRangeFilter() = default;

// Switching off also ends the combination, so that the next Combine starts from the other filter's
// range and rows instead of narrowing old ones.
void TBVXRangeFilter::SetActive(bool Flag) {
    TBVXLocalFilter::SetActive(Flag);
    if (!Flag) Combined = false;
}

// Unlike SetActive(false) this leaves RowBitmap as it is. DropStaleRows clears it later if the
// filter is still off by then.
void TBVXRangeFilter::SwitchOffKeepingRows() {
    if (!FActive) return;
    FActive = false;
    ForgetBuild();
    Combined = false;
}

void TBVXRangeFilter::DropStaleRows() {
    if (!FActive) RowBitmap->ClearAll();
}

void TBVXRangeFilter::Prepare(int32_t Data) {
    // Once prepared, the filter keeps its index and key objects and ignores Data. Unprepare has to
    // come first to move it to another index.
    if (Prepared) return;
    TBVXIndex* index = GetManager()->GetIndexes()->GetItem(Data);
    IndexNumber = Data;
    StartValues = std::make_unique<TBVXContainedIndexKeyValues>(index);
    EndValues = std::make_unique<TBVXContainedIndexKeyValues>(index);
    Prepared = true;
}

void TBVXRangeFilter::Unprepare() {
    StartValues.reset();
    EndValues.reset();
    Prepared = false;
}

// Folds another active, prepared range into this one. The first takes over keys and rows whole.
// Each further one widens the keys to cover both ranges and narrows the bitmap to the rows in
// both: 10 to 20 with 15 to 30 gives keys 10 to 30, but rows 15 to 20.
void TBVXRangeFilter::Combine(TBVXLocalFilter& Other) {
    auto* other = dynamic_cast<TBVXRangeFilter*>(&Other);
    if (!other || !other->Active() || !other->StartValues || !other->EndValues) return;
    Prepare(other->IndexNumber);
    // A key takes the other's values and their count: a range on fewer
    // columns than its index holds (a detail linked on the leading ones)
    // stays a range on those columns.
    TBVXIndex* index = GetManager()->GetIndexes()->GetItem(IndexNumber);
    const auto take = [index](std::unique_ptr<TBVXContainedIndexKeyValues>& Key,
                              TBVXContainedIndexKeyValues& From) {
        // A key of the index holding at least the other's values is reused
        // (a look-up per statement makes no keys): the copy drops the values
        // past the other's count, as it would from a new key.
        if (!Key || Key->Index != index || Key->Count() < From.Count())
            Key = std::make_unique<TBVXContainedIndexKeyValues>(index);
        CopyLeadingKeyValues(*Key, From);
        Key->RowID = From.RowID;
    };
    if (!Combined) {
        take(StartValues, *other->StartValues);
        take(EndValues, *other->EndValues);
        RowBitmap->Assign(*other->RowBitmap);
        Combined = true;
        return;
    }
    if (other->StartValues->Compare(*StartValues, 0, false) < 0)
        take(StartValues, *other->StartValues);
    if (other->EndValues->Compare(*EndValues, 0, false) > 0) take(EndValues, *other->EndValues);
    RowBitmap->AndWith(*other->RowBitmap);
}

// The state is ignored because a range counts as fully optimised: BuildFilter gives it an empty
// start and the key walk alone decides the rows. Start and end values must be set before this is
// called.
void TBVXRangeFilter::BuildBitmap(int32_t, int32_t Data) {
    Prepare(Data);
    GetIndexNavigator(IndexNumber).MarkKeyRange(*RowBitmap);
}

bool TBVXRangeFilter::RowPasses(TBVXRowValues& Row) {
    return Cursor->IsRowInRange(this, Row, IndexNumber);
}

// The base version sets the bit untested, so a row outside the range has its bit cleared again
// here.
void TBVXRangeFilter::IncludeRow(int32_t RowID, TBVXRowValues& Row) {
    TBVXLocalFilter::IncludeRow(RowID, Row);
    if (!RowPasses(Row)) RowBitmap->ClearBit(RowID, true);
}

TBVXExprRangeFilter::TBVXExprRangeFilter(TBVXLocalCursor* ACursor) : TBVXRangeFilter(ACursor) {
    Kind = BVX_FILTER_EXPR_RANGE;
    // Marked as not optimised so that BuildFilter first fills the bitmap with the rows the earlier
    // active filters let through.
    OptimizationLevel = BVX_FILTER_NOT_OPTIMIZED;
}

void TBVXExprRangeFilter::BuildBitmap(int32_t, int32_t Data) {
    Prepare(Data);
    // Works the other way round from the base class: the rows are given and the keys are found.
    // The start and end values become the lowest and highest key among the rows set.
    GetRowsetNavigator().FindKeyRangeOfRows(*RowBitmap, IndexNumber, *StartValues, *EndValues);
}

// Sets both bounds to the same key and row ID, for a range that is one known entry. No row has to
// be read to find it.
void TBVXExprRangeFilter::TakeKeyRange(int32_t Data, TBVXKeyValues& Key) {
    Prepare(Data);
    for (TBVXContainedIndexKeyValues* bound : {StartValues.get(), EndValues.get()}) {
        bound->Assign(Key);
        bound->SetRowID(Key.GetRowID());
    }
}

TBVXSeqRangeFilter::TBVXSeqRangeFilter(TBVXLocalCursor* ACursor) : TBVXRangeFilter(ACursor) {
    // The base constructor has set the level to fully optimised and it stays so, hence this filter
    // is built without regard to the ones before it.
    Kind = BVX_FILTER_SEQ_RANGE;
}

void TBVXSeqRangeFilter::BuildBitmap(int32_t, int32_t Data) {
    Prepare(Data);
    Cursor->ScanSequenceRange(*RowBitmap, IndexNumber, *StartValues, *EndValues, LastSequence,
                              FirstSequence);
}

// ---- TBVXLocalFilters ------------------------------------------------------

TBVXLocalFilters::TBVXLocalFilters(TBVXLocalCursor* ACursor) : Cursor(ACursor) {}

TBVXLocalFilters::~TBVXLocalFilters() {
    try {
        Clear();
    } catch (...) {  // a destructor lets nothing out
    }
}

TBVXLocalFilter* TBVXLocalFilters::GetItem(int32_t Index) const {
    // Callers get a borrowed pointer, which is good until the filter is removed or the list
    // cleared.
    if (Index < 0 || Index >= FCount) throw platform::Exception("filter index out of range");
    return Filters[static_cast<size_t>(Index)].get();
}

// Takes over the filter, gives it a positive ID and inserts it so that the list stays sorted by
// Kind. The order matters, because BuildFilter starts a filter that is not fully optimised from
// the rows of those before it.
void TBVXLocalFilters::Add(std::unique_ptr<TBVXLocalFilter> Filter, bool Ordered) {
    // The counter goes back to 1 at its upper end instead of overflowing.
    IDCounter = IDCounter >= INT32_MAX || IDCounter < 0 ? 1 : IDCounter + 1;
    Filter->ID = IDCounter;
    int32_t at = 0;
    for (int32_t i = 0; i < FCount; ++i)
        if (Filters[static_cast<size_t>(i)]->Kind <= Filter->Kind) at = i + 1;
    if (Ordered) {
        // Better optimised filters of a kind come first: they run over all
        // rows and narrow what the others test.
        while (at > 0) {
            TBVXLocalFilter& before = *Filters[static_cast<size_t>(at - 1)];
            // Stops at the first filter that is at least as well optimised, so filters of equal
            // level keep the order they were added in. A fully optimised filter moves ahead of the
            // unoptimised ones of its kind, but not ahead of another kind.
            if (before.Kind != Filter->Kind ||
                before.OptimizationLevel >= Filter->OptimizationLevel)
                break;
            --at;
        }
    }
    Filters.insert(Filters.begin() + at, std::move(Filter));
    ++FCount;
    // Rounds up to a multiple of eight: one to eight filters give 8, nine give 16.
    FCapacity = (FCount + 7) / 8 * 8;
}

namespace {

// The index navigators of a filter that goes serve its cursor's next filters
// (not while the cursor closes).
void KeepNavigatorsOf(TBVXLocalFilter& Filter) {
    TBVXLocalCursor* cursor = Filter.Cursor;
    if (cursor && !cursor->Closing && !cursor->Closed) cursor->KeepNavigatorsOf(Filter);
}

}  // namespace

// A filter that is not in the list is ignored. The filter is destroyed on return, so the caller's
// pointer is no longer good afterwards.
void TBVXLocalFilters::Remove(TBVXLocalFilter* Filter) {
    for (int32_t i = 0; i < FCount; ++i) {
        if (Filters[static_cast<size_t>(i)].get() != Filter) continue;
        std::unique_ptr<TBVXLocalFilter> held = std::move(Filters[static_cast<size_t>(i)]);
        Filters.erase(Filters.begin() + i);
        --FCount;
        held->Unprepare();
        // Has to come before the filter is destroyed, as its navigators would go with it.
        KeepNavigatorsOf(*held);
        return;
    }
}

void TBVXLocalFilters::Clear() {
    // Each filter leaves the list and the count before its own clean-up runs. If that throws, the
    // list is still consistent and holds the filters not yet reached.
    while (FCount > 0) {
        std::unique_ptr<TBVXLocalFilter> held = std::move(Filters.back());
        Filters.pop_back();
        --FCount;
        held->Unprepare();
        KeepNavigatorsOf(*held);
    }
    FCapacity = 0;
}

TBVXLocalFilter* TBVXLocalFilters::FindFilter(int32_t ID) {
    for (int32_t i = 0; i < FCount; ++i) {
        TBVXLocalFilter* filter = Filters[static_cast<size_t>(i)].get();
        if (filter->ID != ID) continue;
        filter->SetPosition(i);
        filter->SetReevaluate(false);
        // Tells whether rows must be tested again when this filter changes. That is so when it is
        // not fully optimised itself, or when an active later one is not, since that one was built
        // from this filter's rows.
        bool dependants = filter->OptimizationLevel < BVX_FILTER_FULLY_OPTIMIZED;
        for (int32_t j = i + 1; j < FCount && !dependants; ++j) {
            TBVXLocalFilter& later = *Filters[static_cast<size_t>(j)];
            dependants = later.Active() && later.OptimizationLevel < BVX_FILTER_FULLY_OPTIMIZED;
        }
        filter->SetReevaluate(dependants);
        return filter;
    }
    // An unknown ID is reported through the cursor, as is one whose filter has been removed.
    Cursor->RaiseFilterError("Filter not found");
    return nullptr;
}

bool TBVXLocalFilters::AnyActive() const {
    for (int32_t i = 0; i < FCount; ++i)
        if (Filters[static_cast<size_t>(i)]->Active()) return true;
    return false;
}

// Stops at the first active filter that fails and leaves the bitmaps alone. TestRowAll is the
// version that records the result.
bool TBVXLocalFilters::RowPassesAll(TBVXRowValues& Row) {
    for (int32_t i = 0; i < FCount; ++i) {
        TBVXLocalFilter& filter = *Filters[static_cast<size_t>(i)];
        if (filter.Active() && !filter.RowPasses(Row)) return false;
    }
    return true;
}

void TBVXLocalFilters::TestRowAll(int32_t RowID, TBVXRowValues& Row) {
    // Goes on after a failure, because each filter keeps its own bit for the row and all of them
    // have to be brought up to date.
    for (int32_t i = 0; i < FCount; ++i) {
        TBVXLocalFilter& filter = *Filters[static_cast<size_t>(i)];
        if (filter.Active()) filter.TestRow(RowID, Row);
    }
}

void TBVXLocalFilters::ExcludeRowAll(int32_t RowID) {
    for (int32_t i = 0; i < FCount; ++i) {
        TBVXLocalFilter& filter = *Filters[static_cast<size_t>(i)];
        if (filter.Active()) filter.ExcludeRow(RowID);
    }
}

// Makes the rows of one filter, unless the ones it has still hold. A fully optimised filter is
// filled from nothing. Any other starts from the rows that all active filters before it have in
// common, so those must have been built already.
void TBVXLocalFilters::BuildFilter(TBVXLocalFilter& Filter, int32_t Size, int32_t Data) {
    if (!Filter.Active() || Size <= 0 || KeepsBuild(Filter, Size)) return;
    Filter.ForgetBuild();
    Filter.RowBitmap->Size = Size;
    int32_t state = BVX_BUILD_FILL;
    bool whole = true;
    if (Filter.OptimizationLevel != BVX_FILTER_FULLY_OPTIMIZED) {
        // The rows the active filters before it let through.
        bool first = true;
        for (int32_t i = 0; i < FCount; ++i) {
            TBVXLocalFilter& before = *Filters[static_cast<size_t>(i)];
            if (&before == &Filter) break;
            if (!before.Active()) continue;
            if (first)
                Filter.RowBitmap->Assign(*before.RowBitmap);
            else
                Filter.RowBitmap->AndWith(*before.RowBitmap);
            first = false;
        }
        // The size is set again because the bitmap was filled from the earlier filters, whose size
        // may differ from the one asked for.
        Filter.RowBitmap->Size = Size;
        // With no filter before it every row is a candidate.
        if (first) Filter.RowBitmap->SetAll();
        // The build is the condition's full result just when no active filter came before.
        // NoteBuild relies on this to decide whether the rows may be used again.
        whole = first;
        state = BVX_BUILD_AND;
    }
    Filter.BuildBitmap(state, Data);
    Filter.NoteBuild(Size, whole);
}

bool TBVXLocalFilters::KeepsBuild(TBVXLocalFilter& Filter, int32_t Size) {
    if (!Filter.Active() || Size <= 0) return false;
    // With an active filter before it, such a filter's rows also depend on that filter, which the
    // image of its own condition does not cover. It is therefore built anew.
    if (Filter.OptimizationLevel != BVX_FILTER_FULLY_OPTIMIZED)
        for (int32_t i = 0; i < FCount; ++i) {
            TBVXLocalFilter& before = *Filters[static_cast<size_t>(i)];
            if (&before == &Filter) break;
            if (before.Active()) return false;
        }
    return Filter.KeepsBuild(Size);
}

void TBVXLocalFilters::BuildFilters(int32_t FromIndex, int32_t Size, int32_t Data) {
    // Goes in list order, because each filter may start from the bitmaps of those before it. A
    // negative FromIndex starts at the first.
    for (int32_t i = std::max(FromIndex, 0); i < FCount; ++i)
        BuildFilter(*Filters[static_cast<size_t>(i)], Size, Data);
}

void TBVXLocalFilters::CombineFilters(TBVXSparseBitmap& Result, TBVXRangeFilter& Range,
                                      bool& Combined, bool& Ranges, bool& Expressions) {
    for (int32_t i = 0; i < FCount; ++i) {
        TBVXLocalFilter& filter = *Filters[static_cast<size_t>(i)];
        if (!filter.Active()) continue;
        // Goes by Kind and not by class: expression-range and sequence-range filters count as
        // expressions here although they derive from TBVXRangeFilter. The flags are just set, not
        // cleared, so the caller must start them as false.
        if (filter.Kind == BVX_FILTER_RANGE) {
            Range.Combine(filter);
            Ranges = true;
        } else {
            Expressions = true;
        }
        // The first active filter's rows are copied over whatever Result held. With no active
        // filter Combined stays as it was and Result is untouched, which the caller must not read
        // as an empty selection.
        if (!Combined) {
            Result.Assign(*filter.RowBitmap);
            Combined = true;
        } else {
            Result.AndWith(*filter.RowBitmap);
        }
    }
}

// ---- TBVXFilterExpr --------------------------------------------------------

TBVXFilterExpr::TBVXFilterExpr(TBVXExprFilter* AFilter)
    : TBVXCatalogExpr(nullptr), Filter(AFilter) {}

TBVXFilterExpr::~TBVXFilterExpr() {
    try {
        ClearTree();
    } catch (...) {  // a destructor lets nothing out
    }
}

void TBVXFilterExpr::GetDescription(std::string& Text) {
    Text = "filter expression";
}

TBVXExprToken* TBVXFilterExpr::Parse() {
    return ParseWith(&TBVXExprParser::ParseExpression, kFilterExpressionFlags);
}

void TBVXFilterExpr::Validate() {
    ResetCatalog();
    TBVXConfig* config = GetConfig();
    // Without a validator in the configuration the expression is left unvalidated and no error is
    // raised.
    if (!config || !config->Validator) return;
    TBVXExprValidater& validator = *config->Validator;
    validator.BeginValidate(this);
    // A filter has to yield a boolean, so the validator is told the expected type before it walks
    // the tree.
    validator.ExpectedDataType = DATATYPE_BOOLEAN;
    validator.ExpectedSubType = 0;
    validator.InCondition = true;
    try {
        validator.Validate();
    } catch (...) {
        // Bindings made before the failure are given up, so the expression does not stay tied to
        // objects after a failed validation.
        validator.ReleaseBindings();
        throw;
    }
}

void TBVXFilterExpr::GetDefaultTableName(const TBVXExprToken*, std::string& Name) {
    GetTableName(Name);
}

void TBVXFilterExpr::BindToken(TBVXExprToken* Token, TokenKind Kind) {
    if (Kind != K::tkColumnReference) {
        TBVXCatalogExpr::BindToken(Token, Kind);
        return;
    }
    try {
        // Column names are looked up among the cursor's columns, so a filter on a query sees the
        // columns the query delivers. An error from the look-up or the binding is raised again at
        // the token's place in the text.
        TBVXColumns* columns = Filter->Cursor->Columns.get();
        auto* found = static_cast<TBVXColumn*>(columns->FindByName(Token->Name, true));
        BindColumnReference(Token, *found);
    } catch (...) {
        RaiseAtToken(Token);
    }
}

bool TBVXFilterExpr::HasTextIndex(const TBVXExprToken* ColumnToken) {
    TBVXIndexes* indexes = Filter->GetManager()->GetIndexes();
    return indexes && indexes->FindTextIndex(ColumnToken) >= 0;
}

int32_t TBVXFilterExpr::GetRowSize() {
    return Filter->GetManager()->GetRowBlockSize();
}

int32_t TBVXFilterExpr::GetRowCount() {
    return Filter->GetManager()->GetRowCount();
}

void TBVXFilterExpr::GetTableName(std::string& Name) {
    Name = Filter->Cursor->Name;
}

void TBVXFilterExpr::Invalidate() {
    Uncompile();
}

void TBVXFilterExpr::AfterCompile() {
    if (Tree) Filter->OptimizationLevel = Tree->ScanKind;
}

// Returns the number of an index that can answer the condition, or -1. Word searches need a text
// index and a plain column; the others need an index that begins with the column.
int32_t TBVXFilterExpr::FindConditionIndex(TBVXExprToken* Token, TBVXExprToken* Column) {
    TBVXIndexes* indexes = Filter->GetManager()->GetIndexes();
    if (!indexes || !Column) return -1;
    if (IsContainsCondition(Token)) {
        if (Column->Kind != K::tkColumnReference) return -1;
        return indexes->FindTextIndex(Column);
    }
    return indexes->FindByLeadingColumn(Column);
}

void TBVXFilterExpr::EvaluateOperand(TBVXExprToken* Token) {
    if (Token) Filter->Evaluator->Evaluate(Token);
}

// Chooses the index of one leaf condition and writes it into the token as ScanKind, NavigatorIndex
// and ScanName, which BuildToken later follows. With costs it also asks the index how many rows to
// expect. Nothing is decided for a token that returns early.
void TBVXFilterExpr::OptimizeCondition(TBVXExprToken* Token, bool WithCosts) {
    if (!Token || !Filter->Evaluator) return;
    // Evaluates with no current row, so just operands that do not depend on the filtered row may
    // be evaluated from here on.
    TFilterScope scope(*Filter->Evaluator, *Filter->Context, nullptr);

    // 1. A condition without the row's columns is evaluated once; under an
    // AND a value that is not TRUE lets the AND produce no row.
    if (!HasColumnReference(Token)) {
        EvaluateOperand(Token);
        TBVXExprToken* parent = Token->Parent;
        if (parent && IsAndCondition(parent) && !ValueIsTrue(Token)) {
            Token->ScanKind = ScanKindRowScan;
            Token->NavigatorIndex = -1;
            Token->ScanName.clear();
            Token->HintColumn.clear();
            if (WithCosts) {
                Token->EstimatedRows = 0;
                Token->EstimatedCost = 0;
            }
        }
        return;
    }
    // 8. Function calls, row values and unary operators: only the
    // sub-queries among their operands are evaluated.
    if (Token->Kind == K::tkFunctionCall || Token->Kind == K::tkRowValue ||
        Token->Kind == K::tkUnaryOperator) {
        if (Token->Left && Token->Left->Kind == K::tkQuery) EvaluateOperand(Token->Left);
        for (int32_t i = 0; i < Token->Count; ++i) {
            TBVXExprToken* item = ItemAt(Token, i);
            if (item && item->Kind == K::tkQuery) EvaluateOperand(item);
        }
        return;
    }
    // AND, OR and arithmetic get no index here; just a comparison can use one.
    if (Token->Kind == K::tkBinaryOperator && !IsComparison(Token)) return;
    if (Token->Kind == K::tkBinaryOperator && Token->Right && Token->Right->Kind == K::tkQuery &&
        Token->Right->Code == kCorrelatedQuery)
        return;
    // 5. An IN over a sub-query evaluates the sub-query only.
    if (IsExtended(Token, O::opIn) || IsExtended(Token, O::opNotIn)) {
        TBVXExprToken* first = ItemAt(Token, kInFirstMember);
        if (first && first->Kind == K::tkQuery) {
            EvaluateOperand(first);
            return;
        }
    }

    TBVXExprToken* column = ColumnSide(Token);
    const int32_t index = FindConditionIndex(Token, column);
    if (index < 0) {
        // Without an index the token just gets its column's text in HintColumn. Once an index is
        // found the hint is cleared again further down.
        if (column) BuildText(column, false, false, false, Token->HintColumn);
        return;
    }
    TBVXIndexes* indexes = Filter->GetManager()->GetIndexes();
    TBVXIndex* found = indexes->GetItem(index);
    Token->ScanKind = ScanKindIndexScan;
    Token->NavigatorIndex = index;
    std::string table;
    GetTableName(table);
    Token->ScanName = table + "." + found->GetName();
    Token->HintColumn.clear();
    if (!WithCosts) return;

    // The estimates: the constants evaluated, then the index asked.
    TBVXFilterIndexNavigator& navigator = Filter->GetIndexNavigator(index);
    // At least 1, so that a key size of 0 cannot make every estimate cost nothing.
    const int64_t keySize = std::max<int64_t>(found->Columns->KeySize, 1);
    int32_t rows = 0;
    if (IsContainsCondition(Token)) {
        TBVXExprToken* search = ItemAt(Token, kContainsSearch);
        EvaluateOperand(search);
        const std::string text =
            search->Value && !search->Value->IsNull() ? search->Value->GetAsString() : "";
        std::unique_ptr<TBVXWordList> words = found->BuildWordList(text, true);
        // Words with wildcards cannot be searched as keys, so the estimate covers all keys of the
        // index.
        rows = words->HasWildcards() ? navigator.EstimateAllKeys(Token)
                                     : navigator.EstimateWordRows(Token);
        Token->EstimatedRows = rows;
        // Cost is counted in bytes of keys read: 200 rows with a key size of 12 cost 2400. The
        // 64-bit key size keeps the product from overflowing.
        Token->EstimatedCost = rows * keySize;
        if (IsExtended(Token, O::opDoesNotContain)) {
            // Reading every row comes on top.
            const int32_t all = GetRowCount();
            // The same choice as in MarkAllRows, which BuildContains runs to find all rows for
            // this operator. With 1000 rows and a primary key size of 8 this adds 8000; without a
            // usable index the whole row size counts instead.
            int32_t primary = indexes->FindByType(itPrimaryKey);
            if (primary < 0 && indexes->Count > 0 && indexes->GetItem(0)->IndexType != itTextIndex)
                primary = 0;
            Token->EstimatedCost +=
                primary >= 0 ? static_cast<int64_t>(all) *
                                   std::max<int64_t>(indexes->GetItem(primary)->Columns->KeySize, 1)
                             : static_cast<int64_t>(all) * GetRowSize();
        }
        return;
    }
    if (Token->Kind == K::tkBinaryOperator) {
        EvaluateOperand(Token->Right);
    } else {
        for (int32_t i = kPredicateValue + 1; i < Token->Count; ++i)
            EvaluateOperand(ItemAt(Token, i));
    }
    // NOT IN has no single key range to search, so each key is tested and the estimate takes them
    // all.
    if (IsExtended(Token, O::opNotIn)) {
        rows = navigator.EstimateAllKeys(Token);
    } else if (IsExtended(Token, O::opLike) || IsExtended(Token, O::opNotLike)) {
        // Needed before the estimate, which depends on whether the pattern has a prefix.
        // BuildIndexed works it out again, because a parameter may have another value by then.
        SetLikePrefix(Token);
        rows = Token->PrefixSearch ? navigator.EstimateRowCount(Token)
                                   : navigator.EstimateAllKeys(Token);
    } else {
        rows = navigator.EstimateRowCount(Token);
    }
    Token->EstimatedRows = rows;
    Token->EstimatedCost = rows * keySize;
}

// ---- TBVXQueryFilterExpr ---------------------------------------------------

TBVXQueryFilterExpr::TBVXQueryFilterExpr(TBVXExprFilter* AFilter) : TBVXFilterExpr(AFilter) {}

// Must clear here and not leave it to the base destructor: there the virtual call no longer
// reaches this class, and a tree that belongs to the query would be destroyed with the filter.
TBVXQueryFilterExpr::~TBVXQueryFilterExpr() {
    try {
        ClearTree();
    } catch (...) {  // a destructor lets nothing out
    }
}

bool TBVXQueryFilterExpr::OwnsTree() {
    return FOwnsTree;
}

void TBVXQueryFilterExpr::ClearTree() {
    if (FOwnsTree) {
        TBVXFilterExpr::ClearTree();
        return;
    }
    // The query keeps its condition: only the link goes.
    Tree = nullptr;
}

// There is no text to parse: the condition comes ready-made from the query. Validate is empty for
// the same reason.
TBVXExprToken* TBVXQueryFilterExpr::Parse() {
    return nullptr;
}

void TBVXQueryFilterExpr::Validate() {}

void TBVXQueryFilterExpr::GetDefaultTableName(const TBVXExprToken*, std::string& Name) {
    GetTableName(Name);
}

}  // namespace dbengine
