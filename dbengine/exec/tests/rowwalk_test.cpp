// The forward walk of a filtered indexed cursor in row order: where the
// active index's selection meets its rows in rising row order, the walk goes
// from selected row to selected row of the filter bitmap. Walked in lockstep
// with the same cursor walking by index, both stand on the same row with the
// same values, row number, BOF and EOF after every move, whatever this
// session, another session or another process changes between two moves;
// a selection whose rows do not rise in index order is walked by index.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/tests/indexedcursor_fixture.h"
#include "tests/support/dbengine_cursor_table.h"

namespace dbengine::testing {
namespace rowwalk_test {
namespace {

// Rows enough that the rows file is larger than its cache.
constexpr int32_t kRows = 3200;

// The row a cursor stands on: its number and values.
std::string RowText(TBVXLocalCursor& Cursor) {
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    Cursor.GetCurrentRow(*row, false);
    std::string text = std::to_string(row->RowNumber) + ":";
    for (int32_t i = 0; i < row->RowValues->Count(); ++i) {
        TBVXValue& value = *row->RowValues->RowValue(i);
        text += (i ? "," : "") + (value.IsNull() ? std::string("NULL") : value.GetAsString());
    }
    return text;
}

// Where a cursor stands: its row number, the row, BOF and EOF.
std::string Place(TBVXIndexedLocalCursor& Cursor) {
    std::string place = std::to_string(Cursor.GetCurrentRowNumber()) + "/" + RowText(Cursor);
    if (Cursor.GetBOF()) place += " BOF";
    if (Cursor.GetEOF()) place += " EOF";
    return place;
}

// Who changes the table, and when.
enum class TWriter : uint8_t { None, ThisSession, AnotherSession, AnotherProcess };

struct TCase {
    const char* What;
    const char* Filter;
    // Before the walk, the row of this code (0: none) takes the code
    // kRows + 100, its key moving behind every other while its row stays.
    int32_t RecodedBefore;
    // Before the walk, the rows of every code divisible by this (0: none)
    // are deleted.
    int32_t DeletedEvery;
    TWriter Writer;  // changes the table before the step numbered 25
    // Whether the walk goes on in row order (before the writer's change).
    bool InRowOrder;
};

const TCase kCases[] = {
    {"a word", "Notes CONTAINS 'kestrel'", 0, 0, TWriter::None, true},
    {"another word", "Notes CONTAINS 'amber'", 0, 0, TWriter::None, true},
    {"a word and a test", "Notes CONTAINS 'kestrel' AND Amount > 3", 0, 0, TWriter::None, true},
    // The walk of every key serves a selection of most rows.
    {"most rows", "Amount > 0", 0, 0, TWriter::None, false},
    {"a word, rows deleted", "Notes CONTAINS 'kestrel'", 0, 7, TWriter::None, true},
    {"a word, this session's write", "Notes CONTAINS 'kestrel'", 0, 0, TWriter::ThisSession, true},
    {"a word, another session's commit", "Notes CONTAINS 'kestrel'", 0, 0, TWriter::AnotherSession,
     true},
    {"a word, another process's commit", "Notes CONTAINS 'kestrel'", 0, 0, TWriter::AnotherProcess,
     true},
    // The recoded row holds the word: its key is the last, its row is not.
    {"a word, a row out of key order", "Notes CONTAINS 'kestrel'", 31, 0, TWriter::None, false},
    {"a word, a row out of key order, another session's commit", "Notes CONTAINS 'kestrel'", 31, 0,
     TWriter::AnotherSession, false},
};

class RowWalkTest : public ::testing::Test {
  protected:
    // A new table of codes 1 to kRows, written in code order.
    void MakeTable() {
        Table = std::make_unique<TCursorTable>();
        TBVXTableManager& manager = Table->Keyed.Open();
        for (int32_t code = 1; code <= kRows; ++code)
            InsertKeyed(manager, {code, code % 10, KeyedNotes(code)});
        manager.Close(false, true);
    }
    std::unique_ptr<TBVXIndexedLocalCursor> Filtered(const std::string& Filter, bool InRowOrder) {
        std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(*Table, kKeyedPrimaryKey);
        cursor->WalksInRowOrder = InRowOrder;
        cursor->ActivateFilter(cursor->CreateFilter(Filter, false, false, 0));
        return cursor;
    }
    // The row of Code through a cursor of its own, changed by Write.
    void ChangeRow(TCursorTable& In, int32_t Code,
                   const std::function<void(TBVXIndexedLocalCursor&)>& Write) {
        std::unique_ptr<TBVXIndexedLocalCursor> writer = OpenIndexed(In, kKeyedPrimaryKey);
        ASSERT_TRUE(writer->FindKey(*CodeKey(*writer, Code), false, false)) << Code;
        Write(*writer);
    }
    static void Erase(TBVXIndexedLocalCursor& Cursor) {
        std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
        Cursor.GetCurrentRow(*row, false);
        ASSERT_TRUE(Cursor.DeleteRow(*row));
    }
    // The writer's change: a row of the word inserted with the lowest key
    // (its row the last), a row of the word ahead of the walk given a key
    // behind every other, and another one deleted.
    void Change(TWriter Writer) {
        const auto write = [&](TCursorTable& In) {
            In.Insert({-1, true, 5, "kestrel inserted"});
            ChangeRow(In, 2403, [](TBVXIndexedLocalCursor& C) { Recode(C, kRows + 200); });
            ChangeRow(In, 2406, Erase);
        };
        switch (Writer) {
            case TWriter::None:
                return;
            case TWriter::ThisSession:
                write(*Table);
                return;
            case TWriter::AnotherSession: {
                TCursorTable other(Table->Folder.Path);
                write(other);
                return;
            }
            case TWriter::AnotherProcess:
                ASSERT_TRUE(WriteInChild(Table->Folder.Path, [&](TCursorTable& Other) {
                    write(Other);
                    if (::testing::Test::HasFailure()) throw std::runtime_error("write");
                }));
                return;
        }
    }
    std::unique_ptr<TCursorTable> Table;
    bool Changed = false;
};

TEST_F(RowWalkTest, WalksTheRowsTheWalkByIndexGives) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.What);
        // A table the last case left as it was made serves again.
        if (!Table || Changed) MakeTable();
        Changed = c.RecodedBefore != 0 || c.DeletedEvery != 0 || c.Writer != TWriter::None;
        if (c.RecodedBefore != 0)
            ChangeRow(*Table, c.RecodedBefore,
                      [](TBVXIndexedLocalCursor& C) { Recode(C, kRows + 100); });
        if (c.DeletedEvery != 0)
            for (int32_t code = c.DeletedEvery; code <= kRows; code += c.DeletedEvery)
                ChangeRow(*Table, code, Erase);
        std::unique_ptr<TBVXIndexedLocalCursor> rows = Filtered(c.Filter, true);
        std::unique_ptr<TBVXIndexedLocalCursor> index = Filtered(c.Filter, false);
        rows->First();
        index->First();
        ASSERT_EQ(Place(*rows), Place(*index));
        int32_t steps = 0;
        int64_t inRowOrder = 0;
        while (!index->GetEOF() && steps < 2 * kRows) {
            if (steps == 25) {
                inRowOrder = rows->StepsInRowOrder;
                Change(c.Writer);
            }
            for (TBVXIndexedLocalCursor* cursor : {rows.get(), index.get()}) {
                cursor->Next();
                if (steps % 97 == 96) {
                    cursor->Prior();
                    cursor->Next();
                }
            }
            ++steps;
            const std::string place = Place(*index);
            ASSERT_EQ(Place(*rows), place) << "after step " << steps;
        }
        ASSERT_GT(steps, 60);
        EXPECT_TRUE(rows->GetEOF());
        // Past the end and back: both stay at the end and step back alike.
        for (TBVXIndexedLocalCursor* cursor : {rows.get(), index.get()}) cursor->Next();
        EXPECT_EQ(Place(*rows), Place(*index));
        for (TBVXIndexedLocalCursor* cursor : {rows.get(), index.get()}) cursor->Prior();
        EXPECT_EQ(Place(*rows), Place(*index));
        // Every step before the change went in row order, or none did.
        if (c.InRowOrder)
            EXPECT_GE(inRowOrder, 10);
        else
            EXPECT_EQ(inRowOrder, 0);
        EXPECT_EQ(index->StepsInRowOrder, 0);
    }
}

}  // namespace
}  // namespace rowwalk_test
}  // namespace dbengine::testing
