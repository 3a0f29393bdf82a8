// The execution of one prepared data-manipulation statement: the execution
// manager base, the query manager with its sensitive and insensitive results
// (generation and joins in querygenerate.cpp and queryjoins.cpp), the table
// manager of a query's result table, the query a view runs, and the values
// that carry a query inside an expression.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/values.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

class TBVXBaseTable;
class TBVXCatalog;
class TBVXCursor;
class TBVXCursorRow;
class TBVXEvaluatorContext;
class TBVXExprToken;
class TBVXIndexKeyValues;
class TBVXLocalCursor;
class TBVXLocalDatabaseManager;
class TBVXLocalExprEvaluator;
class TBVXRowsetRow;
class TBVXRowsetRowValues;
class TBVXSchemaObjectManager;
class TBVXVirtualTableManager;
class TBVXQueryFilter;
class TBVXQueryManager;
struct TBVXResultCursorTie;

// TBVXExecutionManager: the base of the objects that execute one prepared
// SELECT, INSERT, UPDATE or DELETE.
//
// Ownership: owns Context and PlanText; Evaluator and Token are borrowed.
// Threading: the session's thread.
// Failures: raises nothing of its own.
//
// The virtual operations are declared in their slot order.
class TBVXExecutionManager : public platform::TObject {
  public:
    // Create(Evaluator, Token): Context's home and current database are the
    // database current in the evaluator's context now.
    TBVXExecutionManager(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    ~TBVXExecutionManager() override;
    TBVXExecutionManager(const TBVXExecutionManager&) = delete;
    TBVXExecutionManager& operator=(const TBVXExecutionManager&) = delete;

    // ---- fields, in order ----
    TBVXLocalExprEvaluator* Evaluator = nullptr;  // not owned
    std::unique_ptr<TBVXEvaluatorContext> Context;
    TBVXExprToken* Token = nullptr;  // not owned
    std::unique_ptr<TBVXStringBuilder> PlanText;
    int32_t RowsAffected = 0;
    int32_t ExecutionTime = 0;  // milliseconds

    // ---- virtual operations, in slot order ----
    // The first line gives PlanText a capacity of 2,048; CR LF goes before
    // every later line; with Wrap the text is wrapped at 80 after " " or
    // ","; an empty Text adds an empty line.
    virtual void AddPlanLine(const std::string& Text, bool Wrap);
    virtual void ClearPlan();
    virtual void Prepare();  // nothing here
    virtual void Reset();    // nothing here
    // RowsAffected 0, ExecutionTime 0, Reset. Answers true (the statement
    // ran to its end); the managers of statements answer false when the
    // application stopped them through progress.
    virtual bool Execute();

    // ---- operations ----
    // The catalog of the context's database manager.
    TBVXCatalog* GetCatalog();
    void GetPlan(std::string& Text) const;
    void SetPlan(const std::string& Text);
    // An empty line (a nil text in the plan).
    void AddPlanLine() { AddPlanLine(std::string(), false); }
    // The plan's banner: 80 "=", "<Statement> (Executed by Brevantix 2.05
    // Build 9)", an empty line, the note that the SQL shown is generated (and
    // an empty line after it when BlankAfterNote), 80 "=", an empty line.
    void AddPlanBanner(const std::string& Statement, bool BlankAfterNote);

  protected:
    // A line has been written since the plan was last cleared.
    bool PlanStarted = false;
};

// The set-operation codes of a query token's first item, and the query
// token's own codes that mark sub-queries (a correlated one, another one).
constexpr uint8_t BVX_SETOP_EXCEPT = 126;
constexpr uint8_t BVX_SETOP_EXCEPT_ALL = 127;
constexpr uint8_t BVX_SETOP_INTERSECT = 129;
constexpr uint8_t BVX_SETOP_INTERSECT_ALL = 130;
constexpr uint8_t BVX_SETOP_UNION = 136;
constexpr uint8_t BVX_SETOP_UNION_ALL = 137;
constexpr uint8_t BVX_QUERY_CORRELATED = 121;
constexpr uint8_t BVX_QUERY_SUBQUERY = 138;

// TBVXJoinKeys: the integer keys of a hashed join, each with the first and
// the last of its rows (numbered by the caller, who chains them), kept by
// open addressing: a power of two slots, at most half of them in use, a
// key's slot the first free or its own from the slot its hash names on.
// No node is made per key.
//
// Ownership: plain values. Threading: one thread.
class TBVXJoinKeys {
  public:
    // Room for about Count keys (up to a cap) before the table grows; it
    // doubles whenever it must.
    void Reserve(int64_t Count);
    // Entry becomes the last row of Key; answers the row that was last
    // before it, or -1 when Key was not held yet (Entry is then its first).
    // Entry is 0 or more.
    int32_t Add(int64_t Key, int32_t Entry);
    // The first row of Key; -1 when Key is not held.
    int32_t First(int64_t Key) const;
    int32_t Count() const { return KeyCount; }
    // No key held, the slots freed.
    void Clear();

  private:
    struct TSlot {
        int64_t Key = 0;
        int32_t First = -1;  // -1: the slot is free
        int32_t Last = -1;
    };
    std::vector<TSlot> Slots;
    int32_t KeyCount = 0;
    int32_t Shift = 64;  // 64 less the bits of the slot count
    size_t SlotOf(int64_t Key) const;
    // The table at 2 ^ Bits slots, its keys placed again.
    void Resize(int32_t Bits);
};

// TBVXQueryManager: executes a SELECT (also a sub-query, a view's query and
// the source query of INSERT ... SELECT) into a sensitive result (a live
// cursor on its one table or view, the WHERE conditions as filters) or an
// insensitive one (rows generated into a temporary result table), keeps an
// insensitive result while its sources do not change, and writes the plan.
//
// Ownership: owns ResultDefinition (unless predefined) and the generation's
// buffers; opens DatabaseManager and ResultManager for itself and closes them
// at release; LinkedCursor is freed at release when still registered in the
// database manager's cursor table; the result cursor kept for reuse
// (KeepResultCursor) is owned and freed at release. PredefinedResult,
// ParentQuery and the source managers are borrowed.
// Threading: the session's thread.
// Failures: 1011 from the scalar check; errors of generation, evaluation and
// storage pass on after the clean-up of ExecuteQuery. A stop through progress
// is no error: ExecuteQuery answers false.
class TBVXQueryManager : public TBVXExecutionManager {
  public:
    // Create(Evaluator, Token): the range fields and the regeneration rules.
    TBVXQueryManager(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    // CloseResultCursor, then ReleaseResult; raises nothing.
    ~TBVXQueryManager() override;

    // ---- fields, in order ----
    bool RequestSensitive = false;
    bool Constrained = false;
    bool RequestPlan = false;
    int32_t RangeStart = 1;
    int32_t RangeEnd = -1;           // -1: no end
    int32_t GeneratedRangeEnd = -1;  // the RANGE end the stored result covers
    bool Sensitive = false;
    bool SensitiveOrdered = false;
    int32_t SensitiveIndex = -1;
    bool RegenerateAlways = false;
    bool RegenerateUntilExecuted = false;
    bool RegenerateOnExecute = false;
    int32_t ExecutionCount = 0;
    bool HasInto = false;
    bool GroupBy = false;
    bool OrderBy = false;
    bool DistinctOrSetOp = false;
    bool SetOpChain = false;
    bool HasSetOp = false;
    bool SingleRowAggregate = false;
    bool SourceEncrypted = false;
    bool HasRange = false;
    int32_t SimpleAggregate = 0;
    bool ResultValid = false;
    bool ContinueGeneration = false;
    bool PlanCurrent = false;
    // Prepare left every FROM item's cursor on its first row and no
    // generation has walked them since (the first PrepareSources takes it).
    bool SourcesAtFirstRow = false;
    TBVXLocalDatabaseManager* DatabaseManager = nullptr;
    // The result table's manager, or for a sensitive result the manager of
    // the source table or view; opened for this query.
    TBVXVirtualTableManager* ResultManager = nullptr;
    TBVXBaseTable* ResultDefinition = nullptr;  // owned unless predefined
    TBVXBaseTable* PredefinedResult = nullptr;  // not owned
    bool GeneratePredefined = false;
    TBVXLocalCursor* LinkedCursor = nullptr;
    int32_t GroupIndex = -1;
    // Generation's buffers (querygenerate.cpp): cached row blocks of the
    // result table with their values (the probe row made at its first use,
    // by DISTINCT and the set operations), and the key of the index at
    // GroupIndex.
    std::unique_ptr<TBVXRowsetRow> ResultBlock;
    std::unique_ptr<TBVXRowsetRowValues> ResultRow;
    std::unique_ptr<TBVXRowsetRow> ProbeBlock;
    std::unique_ptr<TBVXRowsetRowValues> ProbeRow;
    std::unique_ptr<TBVXIndexKeyValues> KeyValues;
    // The counters of one generation.
    int32_t TotalRowsVisited = 0;
    int32_t DriverRowsVisited = 0;
    int32_t DriverRowNumber = 0;
    bool Executing = false;
    std::vector<TBVXSchemaObjectManager*> SourceManagers;  // grown in steps of 16
    int32_t SourceChangeCount = 0;
    TBVXQueryManager* ParentQuery = nullptr;
    bool PlanWanted = false;

    // ---- overrides ----
    void Prepare() override;
    void Reset() override;

    // ---- virtual operations added, in slot order (after Execute) ----
    // The result cursor; nullptr when there is no result manager. A failure
    // frees the cursor and passes on.
    virtual std::unique_ptr<TBVXLocalCursor> OpenResultCursor(const std::string& CursorName,
                                                              bool ReadOnly, bool Indexed);
    // Runs the query (see the class comment); false when the application
    // stopped the generation through progress. Cursor receives the result
    // cursor of a new execution (the caller owns it; nullptr with INTO).
    virtual bool ExecuteQuery(bool NewExecution, const std::string& CursorName, bool Timed,
                              bool& Executed, std::unique_ptr<TBVXLocalCursor>& Cursor,
                              bool ReadOnly, bool Indexed);

    // ---- operations ----
    // True when a change check of a source manager reported a change, or the
    // sum of their change counts moved (then kept).
    bool SourcesChanged();
    // The sum of the source managers' change counts.
    int32_t SumSourceChangeCounts();
    // Records Manager (no duplicates) and passes it on to ParentQuery.
    void AddSourceManager(TBVXSchemaObjectManager* Manager);
    // Walks the select list, the FROM items with their conditions and joins,
    // WHERE and the next set-operation query, recording the managers of the
    // tables read (also through views and sub-queries); then
    // SourceChangeCount := their change counts' sum.
    void CollectSources();
    // A row of the sensitive cursor becomes the current row of the first
    // FROM table reference, so that expressions over that table see it.
    void ShowRowInSources(TBVXCursorRow& Row);
    // The sensitive cursor's column positions its computed select items fill.
    std::vector<int32_t> DerivedColumnIndexes() const;
    // The linked cursor is freed when still registered in the database
    // manager's cursor table.
    void CloseResultCursor();
    // A result cursor that its caller frees and that holds nothing of its
    // use (TBVXLocalCursor::IsReusable) is kept, out of the cursor tables,
    // when it is the one the last new execution delivered and no spare is
    // kept yet: the next new execution takes it instead of making a cursor
    // (its plan wanted excepted), and runs on it as an execution on a kept
    // cursor does. Answers whether it was kept; raises nothing.
    bool KeepResultCursor(TBVXLocalCursor& Cursor) noexcept;
    // The result cursor kept for the next new execution, or nullptr.
    const TBVXLocalCursor* GetSpareCursor() const { return SpareCursor.get(); }
    // Closes the result manager; an insensitive result table is parked for
    // reuse with the kept spare result cursor that reads it
    // (TBVXLocalDatabaseManager::ParkResultTable), else dropped from the
    // temporary tables and its definition freed; a spare cursor not parked
    // is freed; the database manager is closed.
    void ReleaseResult();

    // ---- generation (querygenerate.cpp) ----
    // Generates the insensitive result; false when the application stopped
    // it. Runs the path, the set-operation merge and the I/O statistics.
    bool Generate(bool NewExecution);
    // Evaluates every FROM item, writes the table lines and the result set
    // and filtering sections, creates the condition and join filters and
    // chooses the join order (queryjoins.cpp).
    void PrepareSources(bool NewExecution);
    // The residual WHERE: true when every item is True against the current
    // joined row.
    bool PassesWhere();
    // The equal-row test through GroupIndex with the key built from Row.
    bool FindEqualRow(TBVXRowsetRowValues& Row);

    // ---- joins (queryjoins.cpp); T and U are FROM items of the query ----
    // Re-orders the joins; true when the order changed.
    bool ReorderJoins();
    // The join list of the plan.
    void AddJoinPlan();
    bool FirstJoinedRow(TBVXExprToken* T, bool NewExecution, bool& Continue);
    bool NextJoinedRow(TBVXExprToken* T, bool NewExecution, bool& Continue);
    // T's rows come from a hash of its cursor in this generation, not from
    // its join filter (a join over many outer rows, or over no index).
    bool JoinHashed(const TBVXExprToken* T) const;

  private:
    // ---- joins (queryjoins.cpp) ----
    // A condition filter (Join false) or join filter that PrepareSources made
    // on a FROM item's cursor: Owner is the condition token, or the join
    // token of a join filter.
    struct TBVXSourceFilter {
        TBVXExprToken* Owner = nullptr;
        TBVXLocalCursor* Cursor = nullptr;
        int32_t Handle = 0;
        int32_t Level = 0;
        bool Join = false;
    };
    std::vector<TBVXSourceFilter> SourceFilters;

    // Drops the filters of the last generation that are still on their
    // cursors.
    void DropSourceFilters();
    // Activates the condition filters whose optimisation level lies between
    // MinLevel and MaxLevel; Position false leaves each cursor where it
    // stood (for a walk that positions it next).
    void ActivateConditionFilters(int32_t MinLevel, int32_t MaxLevel, bool Position = true);
    // The plan lines that announce a filter and its plan text.
    void AddFilterPlan(const std::string& Message, TBVXQueryFilter& Filter);
    // Level and estimate of the joins led by T (the costing of the
    // re-ordering).
    void CostJoins(TBVXExprToken* T, bool Costs, int32_t Depth, int32_t& Level, double& Estimate);
    // The cursor's first (next) row that is not marked deleted, read into the
    // FROM item's row; false at EOF.
    bool FirstRow(TBVXExprToken* T);
    bool NextRow(TBVXExprToken* T);
    // The rows from T's current row (from its next one with MoveOn) on
    // until one joins (AllJoinsFirst); false at EOF, where the items T leads
    // show NULL rows.
    bool SeekJoinedRow(TBVXExprToken* T, bool MoveOn, bool NewExecution, bool& Continue);
    bool JoinFirst(TBVXExprToken* J, bool NewExecution, bool& Continue);
    // A join whose target's rows come from a hash of the target built once
    // per generation, keyed by the target's side of an equality of the join
    // condition, in place of its join filter run for every outer row. The
    // hash keeps an image of each of the target's rows (its cursor with its
    // condition filters, in the cursor's order); only keys whose equal values
    // hash alike are taken (integers), and every row found is tested against
    // the whole join condition (unless it is the hashed equality alone, which
    // every row found meets), so the rows are those the join filter selects,
    // in the same order.
    struct TBVXJoinHash {
        TBVXExprToken* Join = nullptr;
        TBVXExprToken* Owner = nullptr;  // the FROM item whose join list holds Join
        TBVXExprToken* Target = nullptr;
        TBVXQueryFilter* Filter = nullptr;  // the join filter, never activated when hashed
        int32_t InnerIndex = -1;            // the key column's position in Target's row
        TBVXExprToken* Outer = nullptr;     // the column of another item compared with it
        TBVXExprToken* Equality = nullptr;  // the comparison of the two columns
        bool Decided = false;
        bool Hashed = false;
        std::unique_ptr<TBVXMemoryStream> Images;  // the row images, one after another
        std::unique_ptr<TBVXMemoryStream> Image;   // lent the image read back now
        // The images are the hash's own (the header fields and the row's
        // bytes of a local cursor's row, read back by a copy) rather than
        // the row's stream images.
        bool OwnImages = false;
        // Per kept row: where its image lies in Images, its length, and the
        // next kept row of its key (-1 after the last), in the cursor's order.
        struct TImageEntry {
            int32_t At = 0;
            int32_t Length = 0;
            int32_t Next = -1;
        };
        std::vector<TImageEntry> Entries;
        // A chain of rows: its first and last entry.
        using TChain = std::pair<int32_t, int32_t>;
        TBVXJoinKeys Keys;
        // The rows whose key is NULL, kept under the non-standard NULL
        // behaviour, where NULL equals NULL.
        TChain NullRows{-1, -1};
        bool NullsEqual = false;
        int32_t First = -1;  // the first entry of the outer key's rows; -1: none
        int32_t Next = -1;   // the entry read back next; -1: none left
    };
    std::vector<TBVXJoinHash> JoinHashes;
    // The hash that serves T's rows now; nullptr when its cursor does.
    TBVXJoinHash* HashOf(TBVXExprToken* T);
    // Records the join's hash when its condition holds a usable equality.
    void NoteJoinHash(TBVXExprToken* Owner, TBVXExprToken* J, TBVXQueryFilter& Filter);
    // At J's first row for the outer rows now current: decides once between
    // hash and join filter, builds the hash, and finds the outer key's rows.
    bool ProbeJoinHash(TBVXJoinHash& H);
    // The next row of the current bucket that passes the join condition,
    // read into the target's row; false, with no current row, when none is
    // left.
    bool NextHashedRow(TBVXJoinHash& H, TBVXExprToken* T);
    // At preparation: a WHERE comparison of a column of one FROM item with a
    // column of another (alone or a side of an AND) becomes the condition of
    // the comma join that leads to one of them, now an inner join, so that
    // the join order and the index or hash that serves the join are chosen
    // as for the ON form. The rest of WHERE stays as it was.
    void PlanWhereJoins();
    bool AllJoinsFirst(TBVXExprToken* T, bool NewExecution, bool& Continue);
    bool AdvanceJoins(TBVXExprToken* T, int32_t Index, bool NewExecution, bool& Continue);

    // ---- the result cursor kept for the next new execution ----
    std::shared_ptr<TBVXResultCursorTie> ResultTie;
    std::unique_ptr<TBVXLocalCursor> SpareCursor;
    int32_t DeliveredIndex = -1;  // the active index the delivered cursor had
    // The spare, made ready for this new execution, or nullptr (a spare that
    // does not fit is freed).
    std::unique_ptr<TBVXLocalCursor> TakeSpareCursor(const std::string& CursorName, bool ReadOnly,
                                                     bool Indexed);
    // The result cursor of a new execution: the spare when it fits (Reused),
    // else a new one (OpenResultCursor).
    std::unique_ptr<TBVXLocalCursor> NewResultCursor(const std::string& CursorName, bool ReadOnly,
                                                     bool Indexed, bool& Reused);
    void DropSpareCursor() noexcept;
    // Cursor as the local cursor it is; nullptr (Cursor freed) for another.
    static std::unique_ptr<TBVXLocalCursor> TakeLocalCursor(
        std::unique_ptr<TBVXCursor> Cursor) noexcept;

  protected:
    // True: a generation or the sensitive set-up is due.
    bool PrepareResult(bool NewExecution);
    // RangeStart (at least 1) and RangeEnd (-1 without an end) from the
    // RANGE option's expressions.
    void EvaluateRange();
    // The database manager closed after a failed first execution (its own
    // failure is dropped) and forgotten.
    void ForgetDatabase() noexcept;
    // The plan header (a new plan, or the cached plan note before a
    // continued generation).
    void WritePlanHeader();
    // The sensitive result's plan section and filter, on Cursor.
    void SetUpSensitiveFilters(TBVXLocalCursor* Cursor, bool NewCursor);
    // The scalar check of a sub-query: 1011 when it returned 2 rows or more.
    void CheckScalarResult(TBVXCursor& Cursor);
    // INTO: each target takes the value of the cursor column at its
    // position in the current row.
    void AssignInto(TBVXCursor& Cursor);
    // Whether a FROM table (also one read through a view or a derived
    // table) is encrypted, so that the result table is made encrypted too.
    bool ReadsEncryptedSource();
    // The image of all that defines this query's result table besides the
    // catalog's contents: the catalog's load count, the owner, encryption,
    // each FROM table's object and structure, and every field of the select
    // list's, GROUP BY's and ORDER BY's tokens (not WHERE's nor the join
    // conditions', which define no column). Two queries of one image define
    // tables of one shape. Empty when the query reads what the image does
    // not cover: a view, a derived table, a temporary or system table, a
    // sub-query, a set operation.
    std::string ResultDefinitionImage();
    // The image this query's result table was taken or defined by, parked
    // with the table for the next query of the same image.
    std::string DefinitionImage;
    // The shape of the spare this query's result table was taken as (empty
    // for a table defined anew), parked with it again.
    std::string ResultShape;
    // The columns of a sensitive cursor from the select list.
    void BuildSensitiveColumns(TBVXLocalCursor& Cursor);
    // The handle of the sensitive cursor's query filter (0: none).
    int32_t SensitiveFilterID = 0;
    // The computed select items of the sensitive cursor: the cursor column
    // position each fills and the item's expression.
    struct TDerivedColumn {
        int32_t ColumnIndex;
        TBVXExprToken* Expression;
    };
    std::vector<TDerivedColumn> DerivedColumns;

    friend class TBVXLocalCursor;
};

// TBVXQueryResultTableManager: the table manager of a query's result table.
// Its change count is that of its own files while its query executes, else
// the sum of the query's source managers' change counts; its change check
// runs the query as an internal execution when the query is not executing
// and the caller asks for it or the query belongs to a view.
//
// The index upkeep slots come with table maintenance; until then a subclass
// (a test's) supplies them.
class TBVXQueryResultTableManager : public TBVXTableManager {
  public:
    using TBVXTableManager::TBVXTableManager;

    // ---- fields added ----
    TBVXQueryManager* QueryManager = nullptr;  // not owned

    // The result's files are the engine's result files (in memory while
    // small) when the database keeps its files on disk.
    void DoOpen() override;
    int32_t GetChangeCount() override;
    bool CheckForChanges(bool Force) override;
    // Evaluates the tree with Row as the evaluation context's current row.
    void ComputeColumn(TBVXRowValues& Row, TBVXExprToken* Tree) override;
};

// TBVXViewQueryManager: the query a view runs, for its view manager.
class TBVXViewQueryManager : public TBVXQueryManager {
  public:
    // Created with the view manager's evaluator and the view's compiled
    // query.
    TBVXViewQueryManager(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken,
                         TBVXVirtualTableManager* AViewManager);

    // ---- fields added ----
    TBVXVirtualTableManager* ViewManager = nullptr;  // not owned

    std::unique_ptr<TBVXLocalCursor> OpenResultCursor(const std::string& CursorName, bool ReadOnly,
                                                      bool Indexed) override;
};

// TBVXQueryManagerValue: a query that follows another in a set operation;
// it only executes its query.
class TBVXQueryManagerValue : public TBVXReferenceValue {
  public:
    TBVXQueryManagerValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    ~TBVXQueryManagerValue() override;

    // ---- fields, in order ----
    TBVXLocalExprEvaluator* Evaluator = nullptr;  // not owned
    TBVXExprToken* Token = nullptr;               // not owned
    std::unique_ptr<TBVXQueryManager> QueryManager;
    bool Prepared = false;

    // The query manager's Prepare, once.
    void Prepare();
    // ExecuteQuery as an internal execution.
    virtual void Evaluate();
    // A NULL of the token's type: a set operand's query has no value.
    TBVXValue* GetReferencedValue() override;

  protected:
    std::unique_ptr<TBVXValue> NullValue;
};

class TBVXSubqueryAnswers;

// TBVXQueryValue: a scalar or row sub-query, and the query of IN and EXISTS.
class TBVXQueryValue : public TBVXQueryManagerValue {
  public:
    TBVXQueryValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    ~TBVXQueryValue() override;

    // ---- fields added, in order ----
    std::unique_ptr<TBVXLocalCursor> Cursor;
    std::unique_ptr<TBVXCursorRow> Row;
    // For IN: the result cursor's columns of the visible select items and
    // the look-up key values over them.
    std::unique_ptr<TBVXMappedCursorColumns> MappedColumns;
    std::unique_ptr<TBVXContainedCursorColumnValues> LookupValues;
    // A scalar or EXISTS sub-query without side effects keeps its answers
    // per outer value while a query generates its result (queryvalues.cpp):
    // nullptr when it cannot; looked at by the first evaluation.
    std::unique_ptr<TBVXSubqueryAnswers> Answers;
    bool AnswersChecked = false;
    // The last evaluation was answered from Answers: whether it had rows.
    bool AnswerServed = false;
    bool ServedRows = false;
    // Off: every evaluation runs the query (tests compare both ways).
    static std::atomic<bool> KeepAnswers;
    // Evaluations answered from kept answers, for tests.
    static std::atomic<int64_t> AnswersServed;

    // The first evaluation executes the query anew and keeps its cursor and
    // a row; later ones run it as an internal execution on the kept cursor;
    // then the current row is read.
    void Evaluate() override;
    // The value of the result cursor's first column in the current row
    // (NULL before the first evaluation and when there is no row).
    TBVXValue* GetFirstColumnValue();
    TBVXValue* GetReferencedValue() override;
    // IN: assigns Left's values to the look-up list and asks the result
    // cursor's LocateRow (comparing PartialLength leading characters when
    // not 0, ignoring case when asked).
    bool Contains(TBVXValue& Left, int32_t PartialLength = 0, bool IgnoreCase = false);
    // EXISTS: whether the result cursor has rows.
    bool HasRows();

  private:
    // Keeps the answer of the run just made under the current outer values.
    void KeepAnswer();
};

}  // namespace dbengine
