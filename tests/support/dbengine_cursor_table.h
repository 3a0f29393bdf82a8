// The keyed table "Orders" in a fresh temporary folder, opened through the
// table manager with the test session, and local cursors on it: the world of
// the cursor, filter and locate tests. Orders has __RowID, Code Integer NOT
// NULL (primary key "OrdersKey"), Amount Integer, nullable (index
// "ByAmount"), Notes VarChar(120) (text index "NoteWords").
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"
#include "tests/support/dbengine_keyed_table.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine::testing {

// Column positions of Orders in a cursor row.
constexpr int32_t kOrdersRowID = 0;
constexpr int32_t kOrdersCode = 1;
constexpr int32_t kOrdersAmount = 2;
constexpr int32_t kOrdersNotes = 3;

// One row to insert; Amount absent means NULL.
struct TCursorTableRow {
    int32_t Code = 0;
    bool HasAmount = true;
    int32_t Amount = 0;
    std::string Notes;
};

// The table in its own folder, with the session's evaluator, parser,
// validator and builder in place, so that filters compile and run.
// Everything lives in this object, so that a forked child makes its own.
class TCursorTable {
  public:
    // Path: the folder of the database; empty makes a fresh temporary one.
    // IndexPageSize: the table's index pages when the table is made.
    explicit TCursorTable(const std::string& Path = "", bool ForceFlush = false,
                          int32_t IndexPageSize = 4096)
        : Folder("bvxcursor"),
          Keyed(Path.empty() ? Folder.Path : Path, nullptr, ForceFlush, IndexPageSize) {
        Keyed.Config.Parser = &Parser;
        Keyed.Config.Validator = &Validator;
        Keyed.Config.Builder = &Builder;
        Session().RecordLockRetryCount = 2;
        Session().RecordLockWaitTime = 1;
        Session().SetProgressTimeInterval(0);
        Evaluator = std::make_unique<TTestEvaluator>(&Session());
        Session().Evaluator = Evaluator.get();
    }
    // Cursors first: they close their managers.
    ~TCursorTable() {
        Cursors.clear();
        Keyed.Manager.reset();
        Session().Evaluator = nullptr;
    }
    TCursorTable(const TCursorTable&) = delete;
    TCursorTable& operator=(const TCursorTable&) = delete;

    TTestLocalSession& Session() { return Keyed.Session(); }
    TBVXTableManager& Manager() { return Keyed.Table(); }
    TBVXLocalDatabaseManager& Database() { return *Keyed.Manager; }

    // A cursor through the table manager's OpenCursor (physical order, or
    // the primary key's order when Indexed): the manager is opened once more
    // for it. The caller owns the cursor and frees it before this object.
    std::unique_ptr<TBVXLocalCursor> OpenCursor(bool ReadOnly = false,
                                                const std::string& Name = "Orders",
                                                bool Indexed = false) {
        return Keyed.Open().OpenCursor(Name, ReadOnly, Indexed, false);
    }
    std::unique_ptr<TBVXLocalCursor> OpenIndexedCursor(bool ReadOnly = false) {
        return OpenCursor(ReadOnly, "Orders", true);
    }
    // The same, kept by this object (freed with it, first).
    TBVXLocalCursor& KeptCursor(bool ReadOnly = false) {
        Cursors.push_back(OpenCursor(ReadOnly));
        return *Cursors.back();
    }

    // Rows written through the table manager (not through a cursor); answer
    // the row numbers.
    int32_t Insert(const TCursorTableRow& Row) {
        TBVXTableManager& M = Keyed.Open();
        TKeyedValues New(M);
        New.Values.RowValue(kOrdersCode)->SetAsInteger(Row.Code);
        if (Row.HasAmount) New.Values.RowValue(kOrdersAmount)->SetAsInteger(Row.Amount);
        New.Values.RowValue(kOrdersNotes)->SetAsString(Row.Notes);
        int32_t Number = 0, Version = 0;
        try {
            M.InsertRow(New.Values, Number, false, 0, Version);
        } catch (...) {
            M.Close(false, true);
            throw;
        }
        M.Close(false, true);
        return Number;
    }
    std::vector<int32_t> Insert(const std::vector<TCursorTableRow>& Rows) {
        std::vector<int32_t> Numbers;
        for (const TCursorTableRow& Row : Rows) Numbers.push_back(Insert(Row));
        return Numbers;
    }
    // Codes 1..Count with Amount = Code mod Modulus (NULL when the remainder
    // is 0 and NullAtZero) and notes from the keyed table's vocabulary.
    void InsertSeries(int32_t Count, int32_t Modulus = 10, bool NullAtZero = false) {
        for (int32_t Code = 1; Code <= Count; ++Code) {
            const int32_t Amount = Code % Modulus;
            Insert({Code, !(NullAtZero && Amount == 0), Amount, KeyedNotes(Code)});
        }
    }

    // A row through Cursor's InsertRow; answers whether it was written.
    static bool InsertThrough(TBVXLocalCursor& Cursor, const TCursorTableRow& Row) {
        std::unique_ptr<TBVXCursorRow> New = Cursor.CreateRow();
        Cursor.InitializeRow(*New);
        New->RowValues->RowValue(kOrdersCode)->SetAsInteger(Row.Code);
        if (Row.HasAmount) New->RowValues->RowValue(kOrdersAmount)->SetAsInteger(Row.Amount);
        New->RowValues->RowValue(kOrdersNotes)->SetAsString(Row.Notes);
        return Cursor.InsertRow(*New);
    }

    // The codes of the rows Cursor shows, walked from First with Next.
    static std::vector<int32_t> Codes(TBVXLocalCursor& Cursor) {
        std::vector<int32_t> Result;
        std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
        Cursor.First();
        while (!Cursor.GetEOF()) {
            Cursor.GetCurrentRow(*Row, false);
            if (Row->RowNumber == 0) break;
            Result.push_back(Row->RowValues->RowValue(kOrdersCode)->GetAsInteger());
            Cursor.Next();
        }
        return Result;
    }

    TNamedTempFolder Folder;
    TBVXExprParser Parser;
    TBVXExprValidater Validator{false};
    TBVXExprBuilder Builder;
    TKeyedSession Keyed;
    std::unique_ptr<TTestEvaluator> Evaluator;
    std::vector<std::unique_ptr<TBVXLocalCursor>> Cursors;
};

// Runs Write on the table at Path (of index pages of IndexPageSize bytes) in
// a forked process with its own engine and session; true when it finished
// without a failure.
inline bool WriteInChild(const std::string& Path, const std::function<void(TCursorTable&)>& Write,
                         int32_t IndexPageSize = 4096) {
    const pid_t Pid = fork();
    if (Pid == 0) {
        int Code = 1;
        try {
            TCursorTable Other(Path, false, IndexPageSize);
            Write(Other);
            Code = 0;
        } catch (...) {
            Code = 1;
        }
        _exit(Code);
    }
    int Status = 0;
    if (Pid < 0 || waitpid(Pid, &Status, 0) != Pid) return false;
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

}  // namespace dbengine::testing
