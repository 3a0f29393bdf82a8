// The cursor stream of the local cursor: rows of every stored kind saved and
// loaded back into tables on disk (with and without the total, blocks above
// the reader's fixed-block limit), damaged streams refused before any row
// stays inserted, failed writes, and the cursor's side of cached updates and
// of published updates applied from a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_stream_table.h"

namespace dbengine::testing {
namespace cursorstream_test {
namespace {

// The columns of Items in reverse order: a target that takes them by name.
std::vector<TStreamColumn> ReversedColumns() {
    // ItemColumns returns a list of its own, so reversing it here leaves the column order of Items
    // as it was.
    std::vector<TStreamColumn> Columns = ItemColumns();
    std::reverse(Columns.begin(), Columns.end());
    return Columns;
}

// Takes the rows by value and returns them in text order, where Id=10 comes before Id=2. It serves
// comparisons in which the order of the walk does not matter.
std::vector<std::string> Sorted(std::vector<std::string> Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

// Copies the four bytes out, because the offset of a block need not be aligned for an int32_t. The
// stream's position does not move. The caller must make sure that At + 4 lies within the stream.
int32_t ReadInt32At(const TBVXMemoryStream& Stream, int32_t At) {
    int32_t Value = 0;
    std::memcpy(&Value, Stream.Memory + At, 4);
    return Value;
}

// Overwrites four bytes in place. Size and position stay as they were, so offsets taken before the
// change still hold.
void WriteInt32At(TBVXMemoryStream& Stream, int32_t At, int32_t Value) {
    std::memcpy(Stream.Memory + At, &Value, 4);
}

// The offsets of the length fields of the stream's blocks from Start.
std::vector<int32_t> BlockOffsets(const TBVXMemoryStream& Stream, int32_t Start) {
    std::vector<int32_t> Offsets;
    // A block is a four-byte length followed by that many bytes. The header block at 0 has length
    // 24, so the next one starts at 0 + 4 + 24 = 28. The step relies on the length fields as they
    // stand, so the walk is meant for a stream before it is damaged.
    for (int32_t At = Start; At + 4 <= Stream.Size(); At += 4 + ReadInt32At(Stream, At))
        Offsets.push_back(At);
    return Offsets;
}

// A stream that takes only Budget bytes in all.
class TShortStream : public TBVXMemoryStream {
  public:
    explicit TShortStream(int32_t ABudget) : Budget(ABudget) {}
    int32_t Write(const void* Buffer, int32_t Count) override {
        return TBVXMemoryStream::Write(Buffer, Take(Count));
    }
    int32_t WriteBytes(const TBVXBytes& Bytes, int32_t Offset, int32_t Count) override {
        return TBVXMemoryStream::WriteBytes(Bytes, Offset, Take(Count));
    }

  private:
    // Grants what is left of the budget and uses it up. With a budget of 10, a write of 4 passes
    // whole and leaves 6; a following write of 24 is cut to 6, and later writes get 0. Both write
    // methods share the one budget, so it does not matter which of them the saving code calls.
    int32_t Take(int32_t Count) {
        const int32_t Taken = std::min(Count, Budget);
        Budget -= Taken;
        return Taken;
    }
    int32_t Budget;
};

class CursorStream : public ::testing::Test {
  protected:
    // World has to be declared before Items and Copy, whose initializers call it: members are
    // initialized in the order of their declaration.
    TStreamWorld World;
    TBVXBaseTable& Items = World.AddTable("Items", ItemColumns());
    TBVXBaseTable& Copy = World.AddTable("Copy", ReversedColumns());

    // Items with Count rows (Photo of PhotoSize bytes) saved into Stream.
    std::vector<std::string> SaveItems(TBVXMemoryStream& Stream, int32_t Count, int32_t PhotoSize,
                                       bool WithTotal) {
        // The rows are inserted with numbers from 1 up, so a test calls this once for its Items
        // table; a second call would insert the same Ids again. The returned dump is what a load
        // of the stream has to reproduce.
        auto Source = World.OpenCursor(Items);
        InsertItems(*Source, 1, Count, PhotoSize);
        Source->SaveToStream(Stream, WithTotal);
        return DumpRows(*Source);
    }
    // The function code of the last error entry written (0: none).
    int32_t LastLoggedCode() {
        // The last matching entry wins, so an error left from an earlier step would be found as
        // well. Tests that provoke several errors clear LogEntries before each one.
        int32_t Code = 0;
        for (const auto& Entry : World.Session.LogEntries)
            if (Entry.Category == 2) Code = Entry.FunctionCode;
        return Code;
    }
};

// Each case saves one table, checks the layout of the blocks in the stream, and loads it into a
// second table whose columns stand in reverse order. Equal dumps therefore need the values to be
// matched to columns by name.
TEST_F(CursorStream, SavedRowsLoadIntoAnEmptyTableEqual) {
    struct Case {
        const char* What;
        int32_t Rows;
        int32_t PhotoSize;
        bool WithTotal;
    };
    const Case kCases[] = {
        {"empty cursor", 0, 0, false},
        {"empty cursor with the total", 0, 0, true},
        {"a few rows", 9, 10, false},
        {"rows over several blocks", 400, 300, true},
        // A row block far above the reader's limit for fixed blocks.
        {"large objects", 3, 300000, false},
        {"large objects with the total", 2, 300000, true},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.What);
        // A world of its own for each case keeps both tables empty at the start, so rows of one
        // case cannot collide with those of the next.
        TStreamWorld W;
        TBVXBaseTable& From = W.AddTable("Items", ItemColumns());
        TBVXBaseTable& To = W.AddTable("Copy", ReversedColumns());
        auto Source = W.OpenCursor(From);
        InsertItems(*Source, 1, C.Rows, C.PhotoSize);
        TBVXMemoryStream Stream;
        Source->SaveToStream(Stream, C.WithTotal);
        const std::vector<std::string> Expected = DumpRows(*Source);
        ASSERT_EQ(static_cast<int32_t>(Expected.size()), C.Rows);
        // Makes sure that the source really held the large objects; two dumps that both lacked
        // them would also compare equal. A size of 300000 is looked for as "Photo=300000:", and a
        // size of 0 is expected to be stored as NULL.
        const std::string Photo =
            C.PhotoSize > 0 ? "Photo=" + std::to_string(C.PhotoSize) + ":" : "Photo=NULL";
        for (const std::string& Text : Expected) {
            EXPECT_NE(Text.find(Photo), std::string::npos) << Text.substr(0, 300);
        }

        const int32_t Start = C.WithTotal ? 4 : 0;
        if (C.WithTotal) {
            // The total counts the bytes after itself, without its own four.
            EXPECT_EQ(ReadInt32At(Stream, 0), Stream.Size() - 4);
        }
        const std::vector<int32_t> Blocks = BlockOffsets(Stream, Start);
        ASSERT_GE(Blocks.size(), 2u);
        EXPECT_EQ(ReadInt32At(Stream, Blocks[0]), 24);      // digest and version
        // The column count is the first integer inside the second block, so the four bytes of the
        // block's length are skipped to reach it.
        EXPECT_EQ(ReadInt32At(Stream, Blocks[1] + 4), 14);  // the columns after the row ID
        if (C.Rows == 0) {
            EXPECT_EQ(Blocks.size(), 2u);
        }
        // Every row block but the last is closed once it passes 64 KiB.
        for (size_t I = 2; I + 1 < Blocks.size(); ++I) {
            EXPECT_GT(ReadInt32At(Stream, Blocks[I]), 65536);
        }

        // Something after the stream is not read when the total gives its size.
        const int32_t End = Stream.Size();
        Stream.SetPosition(End);
        // Read as a block length, -1 would make the load fail, so a reader that went past the
        // given size would be noticed.
        Stream.WriteInteger(-1);
        auto Target = W.OpenCursor(To);
        Stream.SetPosition(Start);
        // The size counts from the stream's current position. With the total, the load starts at 4
        // and takes Size - 4 bytes; without it, it starts at 0 and takes End bytes. Both end
        // exactly at End, before the extra integer.
        Target->LoadFromStream(Stream, C.WithTotal ? ReadInt32At(Stream, 0) : End);
        EXPECT_EQ(Stream.Position(), End);
        EXPECT_EQ(DumpRows(*Target), Expected);
    }
}

TEST_F(CursorStream, SizeZeroReadsToTheEndOfTheStream) {
    TBVXMemoryStream Stream;
    const std::vector<std::string> Expected = SaveItems(Stream, 12, 50, false);
    auto Target = World.OpenCursor(Copy);
    Stream.SetPosition(0);
    // A size of 0 does not mean an empty stream here: it stands for everything from the position
    // to the end.
    Target->LoadFromStream(Stream, 0);
    EXPECT_EQ(DumpRows(*Target), Expected);
}

// Damage done to a saved stream of five rows in three row blocks (the header
// block at 0, the column block at 28).
struct Damage {
    const char* What;
    // Changes a private copy of the saved stream. Blocks holds the offsets in the undamaged
    // stream, which fit the copy until the function moves something.
    std::function<void(TBVXMemoryStream&, const std::vector<int32_t>& Blocks)> Apply;
    const char* Message;
};

TEST_F(CursorStream, DamagedStreamsInsertNothing) {
    const char* kTruncated =
        "Brevantix Error #1003 An error occurred in the cursor stream (The stream data is "
        "truncated or invalid)";
    const Damage kDamage[] = {
        {"another signature", [](TBVXMemoryStream& S, auto&) { S.Memory[4] ^= 0x5A; },
         "Brevantix Error #1003 An error occurred in the cursor stream (The stream signature is "
         "invalid)"},
        {"no columns", [](TBVXMemoryStream& S, auto& B) { WriteInt32At(S, B[1] + 4, 0); },
         "Brevantix Error #1003 An error occurred in the cursor stream (The stream column count "
         "is invalid)"},
        {"more columns than the block holds",
         [](TBVXMemoryStream& S, auto& B) { WriteInt32At(S, B[1] + 4, 1000000); },
         "Brevantix Error #1003 An error occurred in the cursor stream (The stream column count "
         "is invalid)"},
        {"a name longer than its block",
         [](TBVXMemoryStream& S, auto& B) { WriteInt32At(S, B[1] + 8, 10000); }, kTruncated},
        {"a header block above the limit",
         [](TBVXMemoryStream& S, auto&) {
             // The header grows by what its length claims, so that only the
             // limit refuses it.
             TBVXMemoryStream Longer;
             // Builds the stream anew with a longer header: the enlarged length, the 24 original
             // header bytes, filler up to the claimed length, then all blocks from offset 28 on.
             // Lengths and stream size agree, so the truncation checks have nothing to object to.
             Longer.WriteInteger(262145);
             Longer.Write(S.Memory + 4, 24);
             Longer.SetSize(4 + 262145);
             Longer.SetPosition(Longer.Size());
             Longer.Write(S.Memory + 28, S.Size() - 28);
             S.SetSize(0);
             S.Write(Longer.Memory, Longer.Size());
         },
         kTruncated},
        {"the last block cut short", [](TBVXMemoryStream& S, auto&) { S.SetSize(S.Size() - 10); },
         kTruncated},
        {"a block length beyond the stream",
         [](TBVXMemoryStream& S, auto& B) {
             // Only the length grows and no bytes are added, so the last block claims 1000 bytes
             // more than the stream has.
             WriteInt32At(S, B.back(), ReadInt32At(S, B.back()) + 1000);
         },
         kTruncated},
        {"a negative block length",
         [](TBVXMemoryStream& S, auto& B) { WriteInt32At(S, B.back(), -5); }, kTruncated},
        {"a length field cut short", [](TBVXMemoryStream& S, auto& B) { S.SetSize(B.back() + 2); },
         kTruncated},
        {"a row that runs past its block",
         [](TBVXMemoryStream& S, auto& B) {
             // The block and the stream shrink by the same 3 bytes. The block still ends exactly
             // at the end of the stream, and the shortage shows only when its row is read.
             WriteInt32At(S, B.back(), ReadInt32At(S, B.back()) - 3);
             S.SetSize(S.Size() - 3);
         },
         kTruncated},
    };
    TBVXMemoryStream Saved;
    // Rows of about 40 KB: two to a block.
    SaveItems(Saved, 5, 40000, false);
    const std::vector<int32_t> Blocks = BlockOffsets(Saved, 0);
    // Header, columns and three row blocks. Two rows of 40 KB pass 64 KiB and close a block, so
    // the five rows are split 2, 2 and 1.
    ASSERT_EQ(Blocks.size(), 5u);
    // The damage to the header copies from offset 28 as a literal, so the column block has to
    // start there.
    ASSERT_EQ(Blocks[1], 28);
    for (const Damage& D : kDamage) {
        SCOPED_TRACE(D.What);
        TBVXMemoryStream Stream;
        Stream.Write(Saved.Memory, Saved.Size());
        D.Apply(Stream, Blocks);
        Stream.SetPosition(0);
        World.Session.LogEntries.clear();
        auto Target = World.OpenCursor(Copy);
        const EBVXException Error = CatchEngineError([&] { Target->LoadFromStream(Stream, 0); });
        EXPECT_EQ(Error.ErrorCode, 1003);
        EXPECT_STREQ(Error.what(), D.Message);
        // Where the damage sits in the last block, the two row blocks before it are intact and
        // hold four rows; these must not stay in the table either. Copy is shared by all cases, so
        // a row left behind would also upset the next case.
        EXPECT_TRUE(DumpRows(*Target).empty());
        EXPECT_EQ(LastLoggedCode(), fcLoadFromStream);
    }
}

TEST_F(CursorStream, ASizeShorterThanTheStreamEndsInsideABlock) {
    TBVXMemoryStream Stream;
    SaveItems(Stream, 3, 300000, false);
    auto Target = World.OpenCursor(Copy);
    // The sizes end in three different places: one byte before the end of the last block, two
    // bytes into the length field of the column block (28 + 2), and two bytes into the length
    // field of the header.
    for (const int64_t Size : {int64_t{Stream.Size() - 1}, int64_t{30}, int64_t{2}}) {
        SCOPED_TRACE(Size);
        Stream.SetPosition(0);
        EXPECT_EQ(CatchEngineError([&] { Target->LoadFromStream(Stream, Size); }).ErrorCode, 1003);
        EXPECT_TRUE(DumpRows(*Target).empty());
    }
}

TEST_F(CursorStream, AColumnTheTargetLacksFailsBeforeAnyRow) {
    std::vector<TStreamColumn> Fewer = ItemColumns();
    Fewer.pop_back();  // no Memo
    TBVXBaseTable& Narrow = World.AddTable("Narrow", Fewer);
    TBVXMemoryStream Stream;
    SaveItems(Stream, 4, 10, false);
    auto Target = World.OpenCursor(Narrow);
    Stream.SetPosition(0);
    const EBVXException Error = CatchEngineError([&] { Target->LoadFromStream(Stream, 0); });
    // The error has to name the missing column, and the table must still be empty: the columns are
    // matched before rows go in.
    EXPECT_EQ(Error.ErrorCode, 401);
    EXPECT_NE(std::string(Error.what()).find("Memo"), std::string::npos) << Error.what();
    EXPECT_TRUE(DumpRows(*Target).empty());
}

TEST_F(CursorStream, ARowTheTableRefusesRollsBackTheWholeLoad) {
    // Row 151 is there already: its key collides halfway through the load.
    TBVXMemoryStream Stream;
    SaveItems(Stream, 300, 300, false);
    auto Target = World.OpenCursor(Copy);
    // The load brings rows 1 to 300, so 150 of them come before the one that is already there.
    // Comparing with Before shows both that these are gone again and that the old row 151
    // survived.
    InsertItems(*Target, 151, 1, 300);
    const std::vector<std::string> Before = DumpRows(*Target);
    Stream.SetPosition(0);
    CatchEngineError([&] { Target->LoadFromStream(Stream, 0); });
    EXPECT_EQ(DumpRows(*Target), Before);
    EXPECT_EQ(LastLoggedCode(), fcLoadFromStream);
}

TEST_F(CursorStream, AReadOnlyCursorRefusesBeforeReading) {
    TBVXMemoryStream Stream;
    SaveItems(Stream, 2, 0, false);
    auto Target = World.OpenCursor(Copy, true);
    Stream.SetPosition(0);
    EXPECT_EQ(CatchEngineError([&] { Target->LoadFromStream(Stream, 0); }).ErrorCode, 1000);
    // An unmoved position proves that the refusal came before anything was taken from the stream,
    // which the caller could still load elsewhere.
    EXPECT_EQ(Stream.Position(), 0);
    EXPECT_EQ(LastLoggedCode(), fcLoadFromStream);
}

TEST_F(CursorStream, AShortWriteFailsTheSave) {
    auto Source = World.OpenCursor(Items);
    InsertItems(*Source, 1, 300, 300);
    // The total, the header block, a row block.
    for (const int32_t Budget : {2, 10, 100000}) {
        SCOPED_TRACE(Budget);
        // A fresh stream for each budget, since writing uses it up. A budget of 2 ends inside the
        // four bytes of the total; 10 leaves 6 for a header block of 28 bytes; 100000 gets past
        // both and runs out among the rows.
        TShortStream Stream(Budget);
        World.Session.LogEntries.clear();
        const EBVXException Error = CatchEngineError([&] { Source->SaveToStream(Stream, true); });
        EXPECT_STREQ(Error.what(),
                     "Brevantix Error #1003 An error occurred in the cursor stream (The stream "
                     "data could not be written)");
        EXPECT_EQ(LastLoggedCode(), fcSaveToStream);
    }
}

// ---- cached updates ----

class CachedUpdates : public CursorStream {
  protected:
    void SetUp() override {
        World.UseCache();
        Source = World.OpenCursor(Items);
        InsertItems(*Source, 1, 6, 20);
    }
    // The updates the cache holds, as saved for applying.
    int32_t CachedBytes(TBVXCursor& Cache) {
        // Serves as a probe for recorded edits: a size of 0 means that the cache has nothing to
        // apply.
        TBVXMemoryStream Updates;
        World.Session.SaveCachedUpdates(Cache, Updates, false);
        return Updates.Size();
    }
    // Edits through Cache: row Id 2 renamed, Id 3 deleted, Id 99 added.
    static void Edit(TBVXCursor& Cache) {
        // One row buffer serves the whole walk and the insert after it. From the six rows of SetUp
        // the edits leave Ids 1, 2 (renamed), 4, 5, 6 and 99, so an update, a delete and an insert
        // are all recorded.
        std::unique_ptr<TBVXCursorRow> Row = Cache.CreateRow();
        Cache.First();
        while (!Cache.GetEOF()) {
            Cache.GetCurrentRow(*Row, false);
            const int32_t Id = Row->RowValues->RowValue(1)->GetAsInteger();
            if (Id == 2) {
                Cache.GetCurrentRow(*Row, true);
                Row->RowValues->RowValue(2)->SetAsString("renamed");
                Cache.UpdateRow(*Row);
            } else if (Id == 3) {
                Cache.GetCurrentRow(*Row, true);
                Cache.DeleteRow(*Row);
            }
            Cache.Next();
        }
        // The buffer still holds the last row that was read; without clearing it, the new row
        // could carry over values from there.
        Row->ClearValues();
        // Without large objects: a cursor's insert stores no chains.
        FillItem(*Row->RowValues, *Cache.Columns, 99, 0);
        Row->RowValues->RowValue(Cache.Columns->FindByName("Memo", true)->Position)->SetNull(true);
        Cache.InsertRow(*Row);
    }
    // Belongs to the derived fixture and is therefore destroyed before World, which holds the
    // table it is open on.
    std::unique_ptr<TBVXLocalCursor> Source;
};

TEST_F(CachedUpdates, ASessionWithoutACacheRefusesToStart) {
    // The cache is taken away after SetUp has opened the cursor, so the refusal comes from the
    // start itself and not from opening.
    World.Session.Cache = nullptr;
    const EBVXException Error = CatchEngineError([&] { Source->StartCachedUpdates(); });
    EXPECT_STREQ(Error.what(),
                 "Brevantix Error #1307 Error caching updates for the cursor Items (This session "
                 "cannot create a cache table)");
    EXPECT_EQ(LastLoggedCode(), fcStartCachedUpdates);
    // Nothing was cached: applying and cancelling have nothing to do.
    EXPECT_NO_THROW(Source->ApplyCachedUpdates(false));
    EXPECT_NO_THROW(Source->CancelCachedUpdates());
}

TEST_F(CachedUpdates, StartCopiesTheRowsWithoutRecordingEdits) {
    TBVXCursor* Cache = Source->StartCachedUpdates();
    ASSERT_NE(Cache, nullptr);
    auto& Local = static_cast<TBVXLocalCursor&>(*Cache);
    // Both dumps are sorted because the test asks only for the same rows, not for the same order
    // in the cache.
    EXPECT_EQ(Sorted(DumpRows(Local)), Sorted(DumpRows(*Source)));
    // Filling the cache must not count as inserting: otherwise applying would add all six rows to
    // the table a second time.
    EXPECT_EQ(CachedBytes(*Cache), 0);
    // A second start reuses the cache and fills it again from the rows.
    Edit(*Cache);
    EXPECT_GT(CachedBytes(*Cache), 0);
    Source->CancelCachedUpdates();
    EXPECT_EQ(Source->StartCachedUpdates(), Cache);
    EXPECT_EQ(Sorted(DumpRows(Local)), Sorted(DumpRows(*Source)));
    EXPECT_EQ(CachedBytes(*Cache), 0);
}

TEST_F(CachedUpdates, ApplyWritesTheEditsOnceAndCancelForgetsThem) {
    TBVXCursor* Cache = Source->StartCachedUpdates();
    auto& Local = static_cast<TBVXLocalCursor&>(*Cache);
    const std::vector<std::string> Before = Sorted(DumpRows(*Source));

    Edit(*Cache);
    // After the cancel, the apply that follows finds nothing recorded, and the table keeps its
    // rows although the cache had been edited.
    Source->CancelCachedUpdates();
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Sorted(DumpRows(*Source)), Before);

    // Starting again refills the same cache object, so the pointer from the first start stays
    // usable and Edit meets the original six rows once more.
    Source->StartCachedUpdates();
    Edit(*Cache);
    const std::vector<std::string> Edited = Sorted(DumpRows(Local));
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Sorted(DumpRows(*Source)), Edited);
    EXPECT_EQ(CachedBytes(*Cache), 0);
    // Applied edits are not applied twice.
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Sorted(DumpRows(*Source)), Edited);
}

TEST_F(CachedUpdates, AFailedApplyChangesNothingAndKeepsTheEdits) {
    TBVXCursor* Cache = Source->StartCachedUpdates();
    auto& Local = static_cast<TBVXLocalCursor&>(*Cache);
    Edit(*Cache);
    const std::vector<std::string> Edited = Sorted(DumpRows(Local));
    // Row Id 2, which the cache renamed, goes from the table meanwhile.
    std::unique_ptr<TBVXCursorRow> Row = Source->CreateRow();
    Source->First();
    while (!Source->GetEOF()) {
        Source->GetCurrentRow(*Row, false);
        if (Row->RowValues->RowValue(1)->GetAsInteger() == 2) {
            Source->GetCurrentRow(*Row, true);
            Source->DeleteRow(*Row);
            break;
        }
        Source->Next();
    }
    // Taken after the delete, so it describes the five rows that the failed apply has to leave
    // alone, including Id 3, which the cache wants to delete.
    const std::vector<std::string> Before = Sorted(DumpRows(*Source));
    World.Session.LogEntries.clear();
    EXPECT_EQ(CatchEngineError([&] { Source->ApplyCachedUpdates(false); }).ErrorCode, 1305);
    EXPECT_EQ(Sorted(DumpRows(*Source)), Before);
    EXPECT_EQ(LastLoggedCode(), fcApplyCachedUpdates);
    // The edits must outlive the failure, since the second apply below works from them.
    EXPECT_GT(CachedBytes(*Cache), 0);

    // Ignoring the missing row applies the rest.
    Source->ApplyCachedUpdates(true);
    std::vector<std::string> Expected;
    // Ids 1, 4, 5, 6 and 99 are expected. The semicolon in the prefix keeps an Id such as 20 from
    // matching, and dropping entries from a sorted list leaves it sorted, so Expected needs no
    // sorting of its own.
    for (const std::string& Text : Edited)
        if (Text.find("Id=2;") != 0) Expected.push_back(Text);
    EXPECT_EQ(Sorted(DumpRows(*Source)), Expected);
}

TEST_F(CachedUpdates, UpdatesFromAStreamNeedAPrimaryKey) {
    TBVXCursor* Cache = Source->StartCachedUpdates();
    Edit(*Cache);
    const std::vector<std::string> Edited = Sorted(DumpRows(static_cast<TBVXLocalCursor&>(*Cache)));
    TBVXMemoryStream Updates;
    World.Session.SaveCachedUpdates(*Cache, Updates, false);

    TBVXBaseTable& Loose = World.AddTable("Loose", ItemColumns(), true);
    auto Keyless = World.OpenCursor(Loose);
    // The keyless table gets the same six rows as Items, so the missing primary key is what stands
    // in the way of the updates, not a missing row.
    InsertItems(*Keyless, 1, 6, 20);
    const std::vector<std::string> Before = Sorted(DumpRows(*Keyless));
    Updates.SetPosition(0);
    const EBVXException Error =
        CatchEngineError([&] { Keyless->ApplyUpdatesFromStream(Updates, Updates.Size(), false); });
    EXPECT_EQ(Error.ErrorCode, 1305);
    EXPECT_NE(
        std::string(Error.what()).find("No primary key constraint present in the table Loose"),
        std::string::npos)
        << Error.what();
    EXPECT_EQ(Sorted(DumpRows(*Keyless)), Before);

    // The refused attempt may have moved the position, so the stream is rewound. Applying the same
    // bytes to the table with a key shows that the updates themselves were usable. Source still
    // has its original rows, since Edit touched only the cache.
    Updates.SetPosition(0);
    Source->ApplyUpdatesFromStream(Updates, Updates.Size(), false);
    EXPECT_EQ(Sorted(DumpRows(*Source)), Edited);
}

}  // namespace
}  // namespace cursorstream_test
}  // namespace dbengine::testing
