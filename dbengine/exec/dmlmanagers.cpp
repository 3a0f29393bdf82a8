// INSERT, UPDATE and DELETE execution: the plan sections, the progress run,
// the target cursor's table-local transaction and fixed row set, the
// statement's filters and residual conditions, and the row writes.
#include "dbengine/exec/dmlmanagers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/cursornav.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

namespace {

// The statement words of the plan: header word and past tense.
struct TStatementWords {
    const char* Header;
    const char* Done;
};
constexpr TStatementWords kInsertWords{"SQL Insert", "inserted"};
constexpr TStatementWords kUpdateWords{"SQL Update", "updated"};
constexpr TStatementWords kDeleteWords{"SQL Delete", "deleted"};

// The statement's parts in the shape of a query (the statement token's first
// item; a query-shaped token is taken as it is).
TBVXExprToken* StatementParts(TBVXExprToken* Token) {
    if (Token && Token->Kind == TokenKind::tkStatement) return ItemAt(Token, kDataChangeQuery);
    return Token;
}

TBVXExprToken* FromListOf(TBVXExprToken* Parts) {
    return ItemAt(Parts, kQueryFrom);
}

// The value a reference of Kind stands for when it answers every read and
// write of an assignment as the reference does (the same type, subtype and
// scale); else Value itself. Kind is the reference's exact class, whose
// Assign is the value's own.
template <class Kind>
TBVXValue& SettledValue(TBVXValue& Value) {
    if (!IsExactly<Kind>(Value)) return Value;
    TBVXValue& Referenced = *static_cast<Kind&>(Value).GetReferencedValue();
    const bool Alike = Referenced.DataType == Value.DataType &&
                       Referenced.SubType == Value.SubType && Referenced.Scale == Value.Scale;
    return Alike ? Referenced : Value;
}

// Target.Assign(Source) between a column of the row being written and a
// parameter or value given for it (TargetKind and SourceKind the classes of
// their references, either way round): where the target is such a reference
// given a value of its own type, the assignment runs as the reference's own
// Assign on the value it stands for (and on the source's, when that is a
// reference of SourceKind), each found once instead of at each of the
// assignment's reads and writes. Conversions, and their errors, still run
// through the references.
template <class TargetKind, class SourceKind>
void AssignSettled(TBVXValue& Target, TBVXValue& Source) {
    // The source is read before the target, as the assignment reads them.
    TBVXValue& From = SettledValue<SourceKind>(Source);
    TBVXValue& To = SettledValue<TargetKind>(Target);
    if (&To != &Target && To.DataType == From.DataType)
        To.TBVXValue::Assign(From);
    else
        Target.Assign(Source);
}

// The target table reference: the first of the FROM list.
TBVXExprToken* TargetReference(TBVXExprToken* Parts) {
    return ItemAt(FromListOf(Parts), kFirstItem);
}

// The members of a list token, walked in place (nil slots and a nil list
// give nothing): a statement run walks its lists every row it writes.
class TMembers {
  public:
    class TIterator {
      public:
        TIterator(const TBVXExprToken* AList, int32_t AAt) : List(AList), At(AAt) { Skip(); }
        TBVXExprToken* operator*() const { return List->Items[static_cast<size_t>(At)]; }
        TIterator& operator++() {
            ++At;
            Skip();
            return *this;
        }
        bool operator!=(const TIterator& Other) const { return At != Other.At; }

      private:
        void Skip() {
            while (List && At < List->Count && !List->Items[static_cast<size_t>(At)]) ++At;
        }
        const TBVXExprToken* List;
        int32_t At;
    };
    explicit TMembers(const TBVXExprToken* AList) : List(AList) {}
    TIterator begin() const { return {List, 0}; }
    TIterator end() const { return {List, List ? List->Count : 0}; }
    bool empty() const { return !(begin() != end()); }
    // The members listed, for a walk that takes them by position.
    std::vector<TBVXExprToken*> Listed() const {
        std::vector<TBVXExprToken*> Members;
        for (TBVXExprToken* Item : *this) Members.push_back(Item);
        return Members;
    }

  private:
    const TBVXExprToken* List;
};

TMembers Members(const TBVXExprToken* List) {
    return TMembers(List);
}

// The cursor value a table reference evaluated to; the value's closed-cursor
// error when the reference has not opened its table.
TBVXCursorValue& CursorValueOf(TBVXExprToken* Reference) {
    auto* value = Reference ? dynamic_cast<TBVXCursorValue*>(Reference->Value.get()) : nullptr;
    if (!value)
        RaiseError(TBVXErrorMessage::CursorErrorAt,
                   {Reference ? Reference->Name : std::string(),
                    std::to_string(Reference ? Reference->Line : 0),
                    std::to_string(Reference ? Reference->Column : 0),
                    "An attempt was made to access a closed cursor"});
    if (!value->Cursor || !value->Row) value->GetValue();  // raises the closed-cursor error
    return *value;
}

TBVXLocalCursor& LocalCursorOf(TBVXCursorValue& Value) {
    auto* cursor = dynamic_cast<TBVXLocalCursor*>(Value.Cursor.get());
    if (!cursor)
        RaiseError(TBVXErrorMessage::CursorError,
                   {Value.Cursor->Name, "The statement's target is not a local cursor"});
    return *cursor;
}

TBVXLocalSession& SessionOf(TBVXExecutionManager& Manager) {
    return *Manager.Evaluator->SessionManager;
}

// The session's SQL builder; nullptr when the session has none.
TBVXExprBuilder* SessionBuilder(TBVXExecutionManager& Manager) {
    TBVXConfig* config = SessionOf(Manager).GetConfig();
    return config ? config->Builder : nullptr;
}

// Token written by the session's builder: a statement formatted with line
// breaks, anything else on one line.
std::string BuildSqlText(TBVXExecutionManager& Manager, const TBVXExprToken* Token,
                         bool Statement) {
    TBVXExprBuilder* builder = SessionBuilder(Manager);
    std::string text;
    if (!builder) return text;
    builder->Clear();
    builder->IndentLevel = -1;
    builder->LineBreaks = Statement;
    builder->Plan = false;
    builder->Costs = false;
    builder->ParamValues = false;
    if (Statement)
        builder->BuildStatement(Token);
    else
        builder->BuildExpression(Token);
    builder->GetText(text);
    builder->Clear();
    builder->LineBreaks = false;
    return text;
}

// The table a cursor shows, by its schema object's name.
std::string CursorTableName(TBVXLocalCursor& Cursor) {
    TBVXVirtualTableManager* manager = Cursor.Manager;
    return manager && manager->SchemaObject ? manager->SchemaObject->Name : Cursor.Name;
}

// Seconds of a millisecond count, as a decimal number.
std::string SecondsText(int32_t Milliseconds) {
    return FloatToText(static_cast<double>(Milliseconds) / 1000.0);
}

// Trunc(Done / Total x 100); 0 without a total.
int32_t PercentOf(int32_t Done, int32_t Total) {
    if (Total <= 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(Done) * 100 / Total);
}

// Sections 1 to 3 of the plan: header and note, the statement, the target.
void AddPlanHead(TBVXExecutionManager& Manager, const TStatementWords& Words, TBVXExprToken* Target,
                 int32_t TargetRowCount) {
    Manager.AddPlanBanner(Words.Header, true);
    Manager.AddPlanLine(BuildSqlText(Manager, Manager.Token, true), true);
    Manager.AddPlanLine();
    Manager.AddPlanLine("Target Table", true);
    Manager.AddPlanLine(std::string(12, '-'), true);
    Manager.AddPlanLine();
    Manager.AddPlanLine(
        (Target ? Target->Name : std::string()) + ": " + IntToText(TargetRowCount) + " rows", true);
    Manager.AddPlanLine();
}

// Section 5: the rows written and the time taken.
void AddPlanFoot(TBVXExecutionManager& Manager, const TStatementWords& Words, bool Completed) {
    const std::string rule(80, '=');
    std::string line =
        FormatText(std::string("%s row(s) ") + Words.Done + " in %s secs",
                   {IntToText(Manager.RowsAffected), SecondsText(Manager.ExecutionTime)});
    if (!Completed) line = "The execution was aborted, " + line;
    Manager.AddPlanLine(rule, true);
    Manager.AddPlanLine(line, true);
    Manager.AddPlanLine(rule, true);
    Manager.AddPlanLine();
}

// The run shared by the three statements: counters cleared and parameters
// evaluated again, the plan emptied, a progress run around Body (finished
// and the time taken also on failure), then the footer. Body answers the
// continue flag, which is the result.
template <class Body>
bool RunStatement(TBVXExecutionManager& Manager, bool Plan, const TStatementWords& Words,
                  Body&& Run) {
    TBVXContextSwap swap(*Manager.Evaluator, Manager.Context.get());
    TBVXSessionManager& session = SessionOf(Manager).GetEngineSession();
    Manager.TBVXExecutionManager::Execute();
    Manager.ClearPlan();
    session.ProgressStart();
    bool proceed = true;
    try {
        proceed = Run();
    } catch (...) {
        session.ProgressFinish();
        Manager.ExecutionTime = session.GetLastExecutionTime();
        throw;
    }
    session.ProgressFinish();
    Manager.ExecutionTime = session.GetLastExecutionTime();
    if (Plan) AddPlanFoot(Manager, Words, proceed);
    return proceed;
}

// Evaluates every parameter definition of the statement again.
void EvaluateParameters(TBVXExecutionManager& Manager) {
    TBVXContextSwap swap(*Manager.Evaluator, Manager.Context.get());
    for (TBVXExprToken* parameter :
         Members(ItemAt(StatementParts(Manager.Token), kQueryParameters)))
        Manager.Evaluator->Evaluate(parameter);
}

// Evaluates every table reference of the FROM list (opening each cursor, or
// refreshing it and reading its first row).
void EvaluateTableReferences(TBVXExecutionManager& Manager, TBVXExprToken* Parts) {
    for (TBVXExprToken* reference : Members(FromListOf(Parts)))
        Manager.Evaluator->Evaluate(reference);
}

// The target of INSERT ... VALUES made ready for a run: a cursor the
// statement's preparation or an earlier run opened is only refreshed (other
// sessions' changes taken in), not positioned on its first row and read:
// the insert clears the row buffer before the values go in and reads
// nothing through the cursor. A reference not yet open is evaluated.
void RefreshInsertTarget(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Target) {
    auto* value = Target ? dynamic_cast<TBVXCursorValue*>(Target->Value.get()) : nullptr;
    if (value && value->Cursor && value->Row) {
        value->Cursor->Refresh();
        return;
    }
    Evaluator.Evaluate(Target);
}

// The rows of the fixed row set read ahead last (a hint only: a row evicted
// since is read again by the positioning).
struct TRowsAhead {
    int32_t First = 0;
    int32_t Last = -1;
};

// Before the positioning on row Wanted of the fixed row set: when it lies
// outside the run read last, the run of selected rows from it (up to the
// rows file's read-ahead count) comes in one file read, so that the walk
// finds its next rows cached instead of reading them one by one.
void ReadRowsAhead(TBVXLocalCursor& Cursor, int32_t Wanted, TRowsAhead& Ahead) {
    if (Wanted >= Ahead.First && Wanted <= Ahead.Last) return;
    TBVXRowsetManager& rows = *Cursor.RowsetNavigator->RowsFile;
    if (Wanted < 1 || Wanted > rows.GetBlockCount()) return;
    const TBVXSparseBitmap& selected = *Cursor.FilterBitmap;
    if (Wanted > selected.Size) return;
    const int32_t count = selected.RunLengthAfter(Wanted - 1, rows.GetReadAheadCount());
    if (count <= 1) return;
    bool retry = false;
    TBVXRowsetRow* block = rows.GetRow(Wanted, true, retry, count, BVX_READ_FORWARD);
    if (!block) {
        // The table changed under the read: the positioning reads it anew.
        Cursor.ChangeCheck(false);
        return;
    }
    rows.ReleaseBlock(block);
    Ahead.First = Wanted;
    Ahead.Last = Wanted + count - 1;
}

// The next row of the target cursor's fixed row set after Number, in row
// number order, read into the value's row; false when there is none. The set
// is walked by row number rather than in the order of the cursor's index, so
// that a row whose key the statement changes is not met again further on and
// does not make the walk pass over the rows its old and new keys lie between,
// and a deleted row does not carry the walk on by one.
bool NextSelectedRow(TBVXCursorValue& Value, TBVXLocalCursor& Cursor, int32_t& Number,
                     TRowsAhead& Ahead) {
    const TBVXSparseBitmap& rows = *Cursor.FilterBitmap;
    TBVXCursorRow& row = *Value.Row;
    while (rows.FindNextSet(Number)) {
        const int32_t wanted = Number;
        // The cursor follows rows only for the walk: its index position is
        // found once, when the walk ends (TFixedRowSet).
        const bool there = Cursor.RunOperation(0, [&] {
            ReadRowsAhead(Cursor, wanted, Ahead);
            bool retry = true;
            while (retry) Cursor.PositionToRowNumber(wanted, retry);
            return Cursor.GetCurrentRowNumber() == wanted;
        });
        if (!there) continue;
        Cursor.GetCurrentRow(row, false);
        if (row.RowNumber == wanted && row.Status != BVX_ROW_STATUS_FREE) return true;
    }
    return false;
}

// The query filter of the cursor's current level made for Condition.
TBVXLocalFilter* FindConditionFilter(TBVXLocalCursor& Cursor, TBVXExprToken* Condition) {
    if (Cursor.FilterLevelCount <= 0) return nullptr;
    TBVXLocalFilters& list = *Cursor.QueryFilters[static_cast<size_t>(Cursor.FilterLevelCount - 1)];
    for (int32_t i = 0; i < list.Count(); ++i) {
        auto* filter = dynamic_cast<TBVXQueryFilter*>(list.GetItem(i));
        if (filter && filter->Root() == Condition) return filter;
    }
    return nullptr;
}

// True when every residual condition is TRUE for the current row; the
// evaluation stops at the first that is not.
bool PassesResidual(TBVXExecutionManager& Manager, TBVXExprToken* Where) {
    for (TBVXExprToken* condition : Members(Where)) {
        Manager.Evaluator->Evaluate(condition);
        TBVXValue* value = condition->Value.get();
        if (!value || value->IsNull() || !value->GetAsBoolean()) return false;
    }
    return true;
}

// UPDATE and DELETE step 2: the filters of the table references made afresh
// (the plan's filtering section written) and then all activated.
void SetUpFilters(TBVXExecutionManager& Manager, bool Plan, TBVXExprToken* Parts) {
    TBVXExprToken* where = ItemAt(Parts, kQueryWhere);
    if (!where) return;
    if (Plan) {
        Manager.AddPlanLine("Filtering", true);
        Manager.AddPlanLine(std::string(9, '-'), true);
        Manager.AddPlanLine();
    }
    const std::vector<TBVXExprToken*> references = Members(FromListOf(Parts)).Listed();
    // What the last execution left goes first.
    for (TBVXExprToken* reference : references) {
        TBVXLocalCursor& cursor = LocalCursorOf(CursorValueOf(reference));
        for (TBVXExprToken* condition : Members(ItemAt(reference, kTableRestrictions)))
            if (TBVXLocalFilter* old = FindConditionFilter(cursor, condition))
                cursor.DropQueryFilter(old->ID);
    }
    struct TMade {
        TBVXLocalCursor* Cursor;
        int32_t ID;
    };
    std::vector<TMade> made;
    for (TBVXExprToken* reference : references) {
        TBVXLocalCursor& cursor = LocalCursorOf(CursorValueOf(reference));
        for (TBVXExprToken* condition : Members(ItemAt(reference, kTableRestrictions))) {
            TBVXLocalFilter* filter = FindConditionFilter(cursor, condition);
            if (!filter) {
                filter = cursor.CreateQueryFilter(Manager.Context.get(), condition, false,
                                                  reference, true, false, false, false, false);
                made.push_back({&cursor, filter->ID});
            }
            if (Plan) {
                std::string text;
                auto* query = static_cast<TBVXQueryFilter*>(filter);
                if (query->Expression)
                    query->Expression->BuildText(nullptr, true, false, false, text);
                Manager.AddPlanLine(
                    FormatText("The following filter condition was applied to the %s table:",
                               {CursorTableName(cursor)}),
                    true);
                Manager.AddPlanLine();
                Manager.AddPlanLine(text, true);
                Manager.AddPlanLine();
            }
        }
    }
    if (Plan) {
        for (TBVXExprToken* condition : Members(where)) {
            Manager.AddPlanLine(
                "The following filter condition was applied to the result set rows as they were "
                "generated:",
                true);
            Manager.AddPlanLine();
            Manager.AddPlanLine(BuildSqlText(Manager, condition, false), true);
            Manager.AddPlanLine();
        }
    }
    // Whatever their level of index optimisation.
    for (const TMade& m : made) m.Cursor->ActivateQueryFilter(m.ID);
}

// Keeps the first failure and swallows what a clean-up step raises after it.
template <class Step>
void CleanUpAfterFailure(Step&& Run) noexcept {
    try {
        Run();
    } catch (...) {
        // The failure being handled is the one that passes on.
    }
}

// Leaves a cursor's fixed row-set mode however the loop ends. For the walk
// by row number the cursor follows rows only; at its end an indexed cursor
// finds its row's key again (a failure there leaves the position to the
// cursor's next positioning: the statement's own failure, if any, passes on).
class TFixedRowSet {
  public:
    explicit TFixedRowSet(TBVXLocalCursor& ACursor) : Cursor(ACursor) {
        Cursor.SetRowSetFixed(true);
        Cursor.FollowRowsOnly(true);
    }
    ~TFixedRowSet() {
        CleanUpAfterFailure([&] { Cursor.SetRowSetFixed(false); });
        CleanUpAfterFailure([&] { Cursor.FollowRowsOnly(false); });
    }
    TFixedRowSet(const TFixedRowSet&) = delete;
    TFixedRowSet& operator=(const TFixedRowSet&) = delete;

  private:
    TBVXLocalCursor& Cursor;
};

// Runs the write loop inside the target cursor's table-local transaction:
// committed at the end, rolled back (what was flushed stays written) on a
// failure, which then passes on.
template <class Loop>
bool InTableTransaction(TBVXLocalCursor& Target, Loop&& Run) {
    Target.BeginWrites();
    bool proceed = true;
    try {
        proceed = Run();
        Target.CommitWrites();
    } catch (...) {
        CleanUpAfterFailure([&] { Target.RollbackWrites(); });
        throw;
    }
    return proceed;
}

// The batch size N: the target table's row cache in rows.
int32_t BatchSize(TBVXLocalCursor& Target) {
    const int32_t rows = Target.Manager->GetRowBufferCount();
    return rows > 0 ? rows : 1;
}

// Whether evaluating Tree for a row reads nothing but the row, constants
// and parameters: no sub-query and no function of the user's, either of
// which could read the target table while its key changes wait, or change
// the row between its lock and its write.
bool ReadsOnlyTheRow(const TBVXExprToken* Tree) {
    if (!Tree) return true;
    switch (Tree->Kind) {
        case TokenKind::tkFunctionCall:
            if (Tree->Code == CodeByte(SQLFunctionCode::fcUserFunction)) return false;
            break;
        case TokenKind::tkConstant:
        case TokenKind::tkColumnReference:
        case TokenKind::tkBinaryOperator:
        case TokenKind::tkUnaryOperator:
        case TokenKind::tkExtendedOperator:
        case TokenKind::tkDynamicParameter:
        case TokenKind::tkDynamicParameterReference:
        case TokenKind::tkDataType:
        case TokenKind::tkCollation:
        case TokenKind::tkRowValue:
            break;
        default:
            return false;
    }
    if (!ReadsOnlyTheRow(Tree->Left) || !ReadsOnlyTheRow(Tree->Right)) return false;
    for (int32_t i = 0; i < Tree->Count; ++i)
        if (!ReadsOnlyTheRow(Tree->Items[static_cast<size_t>(i)])) return false;
    return true;
}

// The SET list of an UPDATE: its target columns and their values, listed
// once for the rows of the walk.
struct TSetList {
    std::vector<TBVXExprToken*> Targets, Values;
    // Whether the new values read nothing but the row: then nothing run
    // between a row's lock and its write can change the row.
    bool RowOnly = true;
    explicit TSetList(TBVXExprToken* Parts)
        : Targets(Members(ItemAt(Parts, kQueryUpdateTargets)).Listed()),
          Values(Members(ItemAt(Parts, kQueryUpdateValues)).Listed()) {
        for (const TBVXExprToken* Value : Values)
            if (!ReadsOnlyTheRow(Value)) RowOnly = false;
    }
};

// UPDATE step 4b for the current row of Value.
void UpdateCurrentRow(TBVXExecutionManager& Manager, TBVXCursorValue& Value,
                      TBVXLocalCursor& Cursor, const TSetList& Set) {
    const bool pessimistic =
        SessionOf(Manager).GetEngineSession().RecordLockProtocol == lpPessimistic;
    TBVXCursorRow& row = *Value.Row;
    // The lock for the update is not one of the cursor's own locked rows.
    if (pessimistic) Cursor.GetCurrentRow(row, true);
    try {
        const std::vector<TBVXExprToken*>& targets = Set.Targets;
        const std::vector<TBVXExprToken*>& values = Set.Values;
        for (size_t i = 0; i < targets.size() && i < values.size(); ++i) {
            Manager.Evaluator->Evaluate(values[i]);
            Manager.Evaluator->Evaluate(targets[i]);
            AssignSettled<TBVXColumnReferenceValue, TBVXDynamicParamReferenceValue>(
                *targets[i]->Value, *values[i]->Value);
        }
        if (pessimistic && Set.RowOnly)
            Cursor.UpdateLockedRow(row);
        else
            Cursor.UpdateRow(row);
    } catch (...) {
        // The row's lock goes back unless the cursor itself holds the row.
        if (pessimistic) CleanUpAfterFailure([&] { Cursor.CancelRow(row); });
        throw;
    }
}

// An UPDATE's index key changes kept for the end of its walk (the table
// manager's DeferIndexKeyChanges) when its values and conditions read only
// the row. They are applied when the walk ends, before the cursor finds its
// index position again, and also when the walk fails: the rows written
// before the failure keep their keys.
class TDeferredKeys {
  public:
    TDeferredKeys(TBVXLocalCursor& Cursor, TBVXExprToken* Parts, bool Update) {
        if (!Update) return;
        auto* manager = dynamic_cast<TBVXTableManager*>(Cursor.Manager);
        if (!manager) return;
        for (int32_t slot : {kQueryUpdateValues, kQueryWhere})
            for (TBVXExprToken* item : Members(ItemAt(Parts, slot)))
                if (!ReadsOnlyTheRow(item)) return;
        for (TBVXExprToken* condition : Members(ItemAt(TargetReference(Parts), kTableRestrictions)))
            if (!ReadsOnlyTheRow(condition)) return;
        if (manager->DeferIndexKeyChanges()) Manager = manager;
    }
    ~TDeferredKeys() {
        if (Manager) CleanUpAfterFailure([&] { Manager->ApplyDeferredKeyChanges(); });
    }
    TDeferredKeys(const TDeferredKeys&) = delete;
    TDeferredKeys& operator=(const TDeferredKeys&) = delete;

    void Apply() {
        if (TBVXTableManager* manager = std::exchange(Manager, nullptr))
            manager->ApplyDeferredKeyChanges();
    }

  private:
    TBVXTableManager* Manager = nullptr;
};

// The row locks of an UPDATE's or DELETE's walk taken ahead, a run of
// selected rows side by side in one file lock call (the table manager's
// LockRowsAhead) instead of one call a row: only without a residual
// condition, so that each row of a run is one the walk changes unless it
// fails first. Rows the walk passes by (gone since the selection was made)
// go back as it passes them, and what is left of the run when it ends.
class TRowLocksAhead {
  public:
    TRowLocksAhead(TBVXLocalCursor& ACursor, TBVXExprToken* Where) : Cursor(ACursor) {
        if (!Members(Where).empty()) return;
        Manager = dynamic_cast<TBVXTableManager*>(Cursor.Manager);
    }
    ~TRowLocksAhead() {
        if (Manager) CleanUpAfterFailure([&] { Finish(); });
    }
    TRowLocksAhead(const TRowLocksAhead&) = delete;
    TRowLocksAhead& operator=(const TRowLocksAhead&) = delete;

    // Before the walk locks row Number.
    void Reach(int32_t Number) {
        if (!Manager) return;
        if (Manager->InRowsAhead(Number)) {
            Manager->ReleaseRowsAhead(Number);
            return;
        }
        if (Number < RefusedBelow) return;
        const int32_t run =
            Cursor.FilterBitmap->RunLengthAfter(Number - 1, TBVXTableManager::kRowsAheadMost);
        // A run the file refused (another holder among its rows) is locked
        // row by row up to its end.
        if (run > 1 && !Manager->LockRowsAhead(Number, run)) RefusedBelow = Number + run;
    }
    void Finish() {
        if (TBVXTableManager* manager = std::exchange(Manager, nullptr))
            manager->ReleaseRowsAhead(std::numeric_limits<int32_t>::max());
    }

  private:
    TBVXLocalCursor& Cursor;
    TBVXTableManager* Manager = nullptr;
    int32_t RefusedBelow = 0;
};

// UPDATE and DELETE from step 1 on (within the run of RunStatement).
bool ChangeRows(TBVXExecutionManager& Manager, bool Plan, const TStatementWords& Words,
                bool Update) {
    TBVXExprToken* parts = StatementParts(Manager.Token);
    TBVXExprToken* target = TargetReference(parts);
    Manager.Evaluator->Evaluate(target);
    TBVXCursorValue& value = CursorValueOf(target);
    TBVXLocalCursor& cursor = LocalCursorOf(value);
    if (Plan) AddPlanHead(Manager, Words, target, cursor.GetRowCount());
    SetUpFilters(Manager, Plan, parts);

    TBVXSessionManager& session = SessionOf(Manager).GetEngineSession();
    TBVXExprToken* where = ItemAt(parts, kQueryWhere);
    const int32_t batch = BatchSize(cursor);
    int32_t count = 0;
    const bool proceed = InTableTransaction(cursor, [&] {
        TFixedRowSet fixed(cursor);
        TDeferredKeys deferred(cursor, parts, Update);
        const TSetList set(Update ? parts : nullptr);
        bool go = true;
        int32_t number = 0;
        TRowsAhead ahead;
        TRowLocksAhead locks(cursor, where);
        bool found = NextSelectedRow(value, cursor, number, ahead);
        while (found && go) {
            locks.Reach(number);
            if (PassesResidual(Manager, where)) {
                if (Update)
                    UpdateCurrentRow(Manager, value, cursor, set);
                else
                    cursor.DeleteRow(*value.Row);
                ++count;
                if (count % batch == 0) {
                    cursor.FlushWrites();
                    Manager.RowsAffected = count;
                }
            }
            found = NextSelectedRow(value, cursor, number, ahead);
            if (found) go = session.ProgressUpdate(PercentOf(count, cursor.GetRowCount()));
        }
        locks.Finish();
        deferred.Apply();
        return go;
    });
    Manager.RowsAffected = count;
    return proceed;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXInsertManager

TBVXInsertManager::TBVXInsertManager(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken)
    : TBVXExecutionManager(AEvaluator, AToken) {
    if (TBVXExprToken* source = ItemAt(StatementParts(AToken), kQueryInsertSource)) {
        SourceQuery = std::make_unique<TBVXQueryManager>(AEvaluator, source);
        SourceQuery->RequestSensitive = true;
    }
}

TBVXInsertManager::~TBVXInsertManager() = default;

void TBVXInsertManager::Prepare() {
    TBVXContextSwap swap(*Evaluator, Context.get());
    TBVXExprToken* parts = StatementParts(Token);
    Evaluator->PrepareTree(ItemAt(parts, kQueryInsertColumns));
    Evaluator->PrepareTree(ItemAt(parts, kQueryInsertRows));
    EvaluateTableReferences(*this, parts);
    if (SourceQuery) SourceQuery->Prepare();
}

void TBVXInsertManager::Reset() {
    EvaluateParameters(*this);
}

bool TBVXInsertManager::Execute() {
    return RunStatement(*this, RequestPlan, kInsertWords, [&] {
        TBVXExprToken* parts = StatementParts(Token);
        TBVXExprToken* target = TargetReference(parts);
        if (RequestPlan) {
            TBVXCursorValue& value = CursorValueOf(target);
            AddPlanHead(*this, kInsertWords, target, value.Cursor->GetRowCount());
        }
        if (SourceQuery)
            Evaluator->Evaluate(target);
        else
            RefreshInsertTarget(*Evaluator, target);
        for (TBVXExprToken* column : Members(ItemAt(parts, kQueryInsertColumns)))
            Evaluator->Evaluate(column);
        return SourceQuery ? InsertFromQuery() : InsertValues();
    });
}

bool TBVXInsertManager::InsertFromQuery() {
    TBVXExprToken* parts = StatementParts(Token);
    TBVXCursorValue& value = CursorValueOf(TargetReference(parts));
    TBVXLocalCursor& target = LocalCursorOf(value);
    const std::vector<TBVXExprToken*> columns =
        Members(ItemAt(parts, kQueryInsertColumns)).Listed();

    bool executed = false;
    std::unique_ptr<TBVXLocalCursor> source;
    if (!SourceQuery->ExecuteQuery(true, "Query", false, executed, source, true, false))
        return false;
    if (!source) return true;
    std::unique_ptr<TBVXCursorRow> sourceRow = source->CreateRow();
    // The i-th visible source column feeds the i-th target column.
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < source->CursorColumns->Count; ++i)
        positions.push_back(source->CursorColumns->GetItem(i)->GetSourceColumn()->Position);

    // A live source on the target table itself could meet a row this
    // statement wrote into a block freed before it (the fixed row set keeps
    // every position it had): such rows are passed over.
    const bool sameTable = source->Manager == target.Manager;
    TBVXSparseBitmap written(true, true, 0);

    TBVXSessionManager& session = SessionOf(*this).GetEngineSession();
    const int32_t batch = BatchSize(target);
    int32_t count = 0;
    const bool proceed = InTableTransaction(target, [&] {
        TFixedRowSet fixed(*source);
        const int32_t total = source->GetRowCount();
        bool go = true;
        source->First();
        while (!source->GetEOF() && go) {
            source->GetCurrentRow(*sourceRow, false);
            const bool ours = sameTable && written.IsSet(sourceRow->RowNumber);
            if (sourceRow->Status != BVX_ROW_STATUS_FREE && !ours) {
                value.Row->RowValues->SetAllNull();
                for (size_t i = 0; i < columns.size() && i < positions.size(); ++i)
                    columns[i]->Value->Assign(*sourceRow->RowValues->RowValue(positions[i]));
                target.InsertRow(*value.Row);
                if (sameTable) written.SetBit(value.Row->RowNumber);
                ++count;
                if (count % batch == 0) {
                    target.FlushWrites();
                    RowsAffected = count;
                }
            }
            source->Next();
            go = session.ProgressUpdate(PercentOf(count, total));
        }
        return go;
    });
    RowsAffected = count;
    return proceed;
}

bool TBVXInsertManager::InsertValues() {
    TBVXExprToken* parts = StatementParts(Token);
    TBVXCursorValue& value = CursorValueOf(TargetReference(parts));
    TBVXLocalCursor& target = LocalCursorOf(value);
    // The statement reads nothing through its target: a row it writes need
    // not become the cursor's position.
    target.InsertsUnread = true;
    const TMembers columns = Members(ItemAt(parts, kQueryInsertColumns));
    const uint8_t out = CodeByte(ClauseCode::ccOut);
    const uint8_t inOut = CodeByte(ClauseCode::ccInOut);
    for (TBVXExprToken* constructor : Members(ItemAt(parts, kQueryInsertRows))) {
        value.Row->RowValues->SetAllNull();
        // The i-th value of the row constructor feeds the i-th column listed.
        int32_t i = 0;
        for (TBVXExprToken* column : columns) {
            if (i >= constructor->Count) break;
            TBVXExprToken* expression = constructor->Items[static_cast<size_t>(i++)];
            if (!expression) continue;
            Evaluator->Evaluate(expression);
            AssignSettled<TBVXColumnReferenceValue, TBVXDynamicParamReferenceValue>(
                *column->Value, *expression->Value);
        }
        target.InsertRow(*value.Row);
        // A generated or converted value goes back to its output parameter.
        i = 0;
        for (TBVXExprToken* column : columns) {
            if (i >= constructor->Count) break;
            TBVXExprToken* expression = constructor->Items[static_cast<size_t>(i++)];
            if (!expression || expression->Kind != TokenKind::tkDynamicParameterReference) continue;
            TBVXExprToken* definition = expression->Reference;
            if (!definition || (definition->Code != out && definition->Code != inOut)) continue;
            AssignSettled<TBVXDynamicParamReferenceValue, TBVXColumnReferenceValue>(
                *expression->Value, *column->Value);
        }
        ++RowsAffected;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TBVXUpdateManager

TBVXUpdateManager::TBVXUpdateManager(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken)
    : TBVXExecutionManager(AEvaluator, AToken) {}

TBVXUpdateManager::~TBVXUpdateManager() = default;

void TBVXUpdateManager::Prepare() {
    TBVXContextSwap swap(*Evaluator, Context.get());
    TBVXExprToken* parts = StatementParts(Token);
    Evaluator->PrepareTree(ItemAt(parts, kQueryUpdateTargets));
    Evaluator->PrepareTree(ItemAt(parts, kQueryUpdateValues));
    Evaluator->PrepareTree(FromListOf(parts));
    Evaluator->PrepareTree(ItemAt(parts, kQueryWhere));
    EvaluateTableReferences(*this, parts);
}

void TBVXUpdateManager::Reset() {
    EvaluateParameters(*this);
}

bool TBVXUpdateManager::Execute() {
    return RunStatement(*this, RequestPlan, kUpdateWords,
                        [&] { return ChangeRows(*this, RequestPlan, kUpdateWords, true); });
}

// ---------------------------------------------------------------------------
// TBVXDeleteManager

TBVXDeleteManager::TBVXDeleteManager(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken)
    : TBVXExecutionManager(AEvaluator, AToken) {}

TBVXDeleteManager::~TBVXDeleteManager() = default;

void TBVXDeleteManager::Prepare() {
    TBVXContextSwap swap(*Evaluator, Context.get());
    TBVXExprToken* parts = StatementParts(Token);
    Evaluator->PrepareTree(FromListOf(parts));
    Evaluator->PrepareTree(ItemAt(parts, kQueryWhere));
    EvaluateTableReferences(*this, parts);
}

void TBVXDeleteManager::Reset() {
    EvaluateParameters(*this);
}

bool TBVXDeleteManager::Execute() {
    return RunStatement(*this, RequestPlan, kDeleteWords,
                        [&] { return ChangeRows(*this, RequestPlan, kDeleteWords, false); });
}

}  // namespace dbengine
