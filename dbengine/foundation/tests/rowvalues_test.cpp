// Row values: the row image byte for byte, reads and writes in place,
// rebinding, modified flags reaching computed columns, large objects through
// the hooks, truncation, the row stream image and damaged images.
#include "dbengine/foundation/rowvalues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/tests/test_support.h"
#include "tests/support/dbengine_row_doubles.h"

namespace dbengine {
namespace rowvalues_test {
namespace {

using testing::CatchEngineError;
using testing::TTestColumns;
using testing::TTestRowValues;

// Copies Count bytes without a bounds check, so From + Count must stay within the stream's size.
// The result is a snapshot that later writes to the image don't change.
std::vector<uint8_t> Bytes(const TBVXMemoryStream& S, int32_t From, int32_t Count) {
    return std::vector<uint8_t>(S.Memory + From, S.Memory + From + Count);
}

// The column list of the layout example: Integer, VarChar(10), CLOB, computed
// Integer (reading the Integer), Boolean.
class RowValues : public ::testing::Test {
  protected:
    // Declared first and so destroyed last: Row is built on a pointer to this column list, which
    // has to outlive it.
    TTestColumns Cols;
    TBVXColumn* A = nullptr;
    TBVXColumn* V = nullptr;
    TBVXColumn* B = nullptr;
    TBVXColumn* C = nullptr;
    TBVXColumn* F = nullptr;
    std::unique_ptr<TTestRowValues> Row;
    TBVXMemoryStream Image;

    // The order matters: Layout needs all the columns to set offsets and RowLength, the image
    // takes its size from RowLength, and only then can the row be bound to it and cleared.
    void SetUp() override {
        A = Cols.Add("a", DATATYPE_INTEGER);
        V = Cols.Add("v", DATATYPE_CHAR, 10);
        B = Cols.Add("b", DATATYPE_LOB, 0, SUBTYPE_CLOB);
        C = Cols.AddComputed("c", DATATYPE_INTEGER, {A});
        F = Cols.Add("f", DATATYPE_BOOLEAN);
        Cols.Layout();
        Row = std::make_unique<TTestRowValues>(&Cols.List);
        // c is a * 2 when a has a value.
        Row->Compute = [this](TBVXExprToken& Tree) {
            // NULL passes through, so an empty a gives an empty c; an a of 21 gives 42.
            if (Row->Values[0]->IsNull())
                Tree.Value->SetNull(true);
            else
                Tree.Value->SetAsInteger(Row->Values[0]->GetAsInteger() * 2);
        };
        Image.SetSize(Cols.List.RowLength);
        Row->SetRowStream(&Image);
        Row->SetAllNull();
    }
    TBVXRowValue& Value(int32_t I) { return *Row->RowValue(I); }
};

// The slots start behind a 17-byte header, and each stored column takes one flag byte plus its
// data: Integer 1 + 4, VarChar(10) 1 + 2 + 10, CLOB 1 + 8, Boolean 1 + 1. That gives 17, 22, 35,
// 44 and a length of 46. The computed column takes no room, which is why c and f share offset 44.
TEST_F(RowValues, LayOutTheImageByTheColumnRule) {
    EXPECT_EQ(A->Offset, 17);
    EXPECT_EQ(V->Offset, 22);
    EXPECT_EQ(B->Offset, 35);
    EXPECT_EQ(C->Offset, 44);
    EXPECT_EQ(F->Offset, 44);
    EXPECT_EQ(Cols.List.RowLength, 46);
    EXPECT_NE(dynamic_cast<TBVXComputedRowValue*>(&Value(3)), nullptr);
    EXPECT_NE(dynamic_cast<TBVXStaticRowValue*>(&Value(4)), nullptr);
}

TEST_F(RowValues, AFreshRowReadsNullAndAStoreWritesInPlace) {
    for (int32_t i = 0; i < Row->Count(); ++i) EXPECT_TRUE(Value(i).IsNull()) << i;
    EXPECT_FALSE(Row->Modified);
    Value(0).SetAsInteger(5);
    // The flag byte is 1 for a column that has a value, followed by the integer with its lowest
    // byte first.
    EXPECT_EQ(Bytes(Image, 17, 5), (std::vector<uint8_t>{1, 5, 0, 0, 0}));
    EXPECT_TRUE(Value(0).Modified);
    EXPECT_TRUE(Row->Modified);
    EXPECT_FALSE(Value(4).Modified);

    Value(4).SetAsBoolean(true);
    EXPECT_EQ(Bytes(Image, 44, 2), (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(Value(0).GetAsInteger(), 5);
    EXPECT_TRUE(Value(4).GetAsBoolean());

    // The header is the table storage's; SetAllNull zero-fills it too.
    Image.Memory[4] = 7;
    Row->SetAllNull();
    EXPECT_EQ(Bytes(Image, 0, 46), std::vector<uint8_t>(46, 0));
    EXPECT_FALSE(Value(0).Modified);
    EXPECT_FALSE(Row->Modified);
}

// A shorter text overwrites only what it needs, so the 'b' and 'c' of the old one stay behind it.
// The stored length alone says where the text ends, and two rows with equal texts can therefore
// differ byte for byte.
TEST_F(RowValues, VarCharKeepsItsLengthPrefixAndLeavesTheRestOfTheSlot) {
    Value(1).SetAsString("abc");
    EXPECT_EQ(Bytes(Image, 22, 6), (std::vector<uint8_t>{1, 3, 0, 'a', 'b', 'c'}));
    Value(1).SetAsString("x");
    EXPECT_EQ(Bytes(Image, 22, 6), (std::vector<uint8_t>{1, 1, 0, 'x', 'b', 'c'}));
    EXPECT_EQ(Value(1).GetAsString(), "x");
    EXPECT_EQ(Value(1).GetLength(), 1);
    int32_t length = 0;
    const char* chars = Value(1).GetStringBuffer(length);
    // The buffer is the image itself and not a copy: offset 22, plus one flag byte and two length
    // bytes, is 25. It is good only as long as the image's memory stays where it is.
    EXPECT_EQ(chars, reinterpret_cast<const char*>(Image.Memory + 25));
    EXPECT_EQ(length, 1);
    // Trailing blanks beyond the length are cut, not refused.
    Value(1).SetAsString("abcdefghij   ");
    EXPECT_EQ(Value(1).GetAsString(), "abcdefghij");
}

struct TruncationCase {
    uint32_t DataType;
    bool Raise;
    const char* Expected;  // the stored text, or the error message
};

TEST(RowValueTruncation, RaisesOrCutsByTheRowSetting) {
    const TruncationCase kCases[] = {
        {DATATYPE_CHAR, true,
         "Brevantix Error #1011 An error occurred with the value abcdefghijkl (The value would "
         "result in truncation)"},
        {DATATYPE_CHAR, false, "abcdefghij"},
        {DATATYPE_BYTE, true,
         "Brevantix Error #1011 An error occurred with the value 6162636465666768696A6B6C (The "
         "value would result in truncation)"},
        {DATATYPE_BYTE, false, "abcdefghij"},
    };
    for (const TruncationCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.DataType) + (c.Raise ? " raise" : " cut"));
        TTestColumns cols;
        cols.Add("s", c.DataType, 10);
        cols.Layout();
        TTestRowValues row(&cols.List);
        TBVXMemoryStream image;
        image.SetSize(cols.List.RowLength);
        row.SetRowStream(&image);
        row.RaiseOnTruncation = c.Raise;
        // Two more than the column holds, and with no trailing blanks, since those would be cut
        // from a text without an error.
        const std::string twelve = "abcdefghijkl";
        TBVXValue& v = *row.Values[0];
        // Kept as one callable so that the raising and the cutting cases go through exactly the
        // same store.
        auto store = [&] {
            if (c.DataType == DATATYPE_CHAR)
                v.SetAsString(twelve);
            else
                v.SetAsBytes(TBVXBytes(twelve.begin(), twelve.end()));
        };
        if (c.Raise) {
            EBVXException e = CatchEngineError(store);
            EXPECT_EQ(e.ErrorCode, 1011);
            EXPECT_EQ(std::string(e.what()), c.Expected);
            // The datum is untouched; the store had made the column not NULL.
            EXPECT_EQ(Bytes(image, 18, image.Size() - 18), std::vector<uint8_t>(12, 0));
        } else {
            store();
            TBVXBytes b;
            v.GetBytes(b);
            EXPECT_EQ(std::string(b.begin(), b.end()), c.Expected);
            // The flag byte, then the length after the cut, 10, in two bytes with the low one
            // first.
            EXPECT_EQ(Bytes(image, 17, 3), (std::vector<uint8_t>{1, 10, 0}));
        }
    }
}

TEST(RowValueFixedKinds, CharAndByteAreFilledToTheirLength) {
    TTestColumns cols;
    cols.Add("c", DATATYPE_CHAR, 4, SUBTYPE_FIXED);
    cols.Add("b", DATATYPE_BYTE, 3, SUBTYPE_FIXED);
    cols.Add("s", DATATYPE_SMALLINT);
    cols.Add("d", DATATYPE_FLOAT);
    cols.Layout();
    // Fixed kinds carry no length prefix: the header of 17, then Char(4) 1 + 4, Byte(3) 1 + 3,
    // SmallInt 1 + 2 and Float 1 + 8.
    EXPECT_EQ(cols.List.RowLength, 17 + 5 + 4 + 3 + 9);
    TTestRowValues row(&cols.List);
    TBVXMemoryStream image;
    image.SetSize(cols.List.RowLength);
    row.SetRowStream(&image);
    row.Values[0]->SetAsString("ab");
    row.Values[1]->SetAsBytes({9});
    row.Values[2]->SetAsSmallInt(-2);
    row.Values[3]->SetAsFloat(1.5);
    // Characters are filled up with blanks and bytes with zeros. As no length is stored, the
    // filling can't be told from the data, and reading "ab" gives back "ab" with two blanks.
    EXPECT_EQ(Bytes(image, 17, 5), (std::vector<uint8_t>{1, 'a', 'b', ' ', ' '}));
    EXPECT_EQ(Bytes(image, 22, 4), (std::vector<uint8_t>{1, 9, 0, 0}));
    EXPECT_EQ(Bytes(image, 26, 3), (std::vector<uint8_t>{1, 0xFE, 0xFF}));
    EXPECT_EQ(row.Values[0]->GetAsString(), "ab  ");
    EXPECT_EQ(row.Values[2]->GetAsSmallInt(), -2);
    EXPECT_EQ(row.Values[3]->GetAsFloat(), 1.5);
    // Too long for a fixed kind: cut, never an error.
    row.Values[0]->SetAsString("abcdef");
    EXPECT_EQ(row.Values[0]->GetAsString(), "abcd");
}

// The row keeps no stored values of its own; it reads and writes whichever image is bound.
// Rebinding copies nothing, so the 1 stays in Image and the 2 in the other stream, and each is
// found again on return.
TEST_F(RowValues, RebindingMovesToAnotherRowAndClearsTheFlags) {
    Value(0).SetAsInteger(1);
    TBVXMemoryStream other;
    other.SetSize(Cols.List.RowLength);
    Row->SetRowStream(&other);
    EXPECT_FALSE(Row->Modified);
    EXPECT_FALSE(Value(0).Modified);
    // The new image is all zeros, and a flag byte of 0 reads as NULL.
    EXPECT_TRUE(Value(0).IsNull());
    Value(0).SetAsInteger(2);
    Row->SetRowStream(&Image);
    EXPECT_EQ(Value(0).GetAsInteger(), 1);
    Row->SetRowStream(&other);
    EXPECT_EQ(Value(0).GetAsInteger(), 2);
}

TEST_F(RowValues, AChangeReachesTheComputedColumnThatReadsIt) {
    EXPECT_TRUE(Value(3).IsNull());
    EXPECT_EQ(Row->Computes, 1);
    // A NULL result is remembered like any other, so the second read must not compute again.
    EXPECT_TRUE(Value(3).IsNull());
    EXPECT_EQ(Row->Computes, 1);  // evaluated once until something changes

    Value(0).SetAsInteger(21);
    // The store marks the dependent column at once, but the new result is worked out only when it
    // is read, as the count of 2 after the next read shows.
    EXPECT_TRUE(Value(3).Modified);
    EXPECT_EQ(Value(3).GetAsInteger(), 42);
    EXPECT_EQ(Row->Computes, 2);

    // A column it does not read leaves it alone.
    Value(4).SetAsBoolean(false);
    EXPECT_EQ(Value(3).GetAsInteger(), 42);
    EXPECT_EQ(Row->Computes, 2);

    // Rebinding evaluates again; writes do nothing.
    TBVXMemoryStream other;
    other.SetSize(Cols.List.RowLength);
    Row->SetRowStream(&other);
    Value(3).SetAsInteger(7);
    // The 7 written above is dropped. The new image has no value in a, so the fresh evaluation
    // gives NULL.
    EXPECT_TRUE(Value(3).IsNull());
    EXPECT_EQ(Row->Computes, 3);
}

TEST_F(RowValues, AComputedColumnReachingItselfReadsItsLastResult) {
    Value(0).SetAsInteger(3);
    Row->Compute = [this](TBVXExprToken& Tree) {
        // This reads c while c is being evaluated. The read has to answer with the last result and
        // not start another evaluation, or it would recurse without end.
        const int32_t self = Value(3).IsNull() ? 0 : Value(3).GetAsInteger();
        Tree.Value->SetAsInteger(self + 1);
    };
    // There is no earlier result yet, so the inner read gives NULL, self is 0 and the sum is 1.
    // The change of a below brings a second evaluation, which sees that 1 and gives 2.
    EXPECT_EQ(Value(3).GetAsInteger(), 1);
    Value(0).SetAsInteger(4);
    EXPECT_EQ(Value(3).GetAsInteger(), 2);
}

TEST_F(RowValues, LargeObjectsLoadThroughTheHookOnFirstRead) {
    // Block 0: empty without asking the hook.
    Value(2).SetNullFlag(false);
    Value(2).ClearModified();
    EXPECT_EQ(Value(2).GetAsString(), "");
    EXPECT_TRUE(Row->Loaded.empty());

    Row->Blobs[7] = {'h', 'e', 'l', 'l', 'o'};
    // Whatever the read of block 0 left behind has to go before the block number changes, or the
    // next read could answer from it and not ask for block 7.
    Value(2).ReleaseBlob();
    Value(2).SetBlobBlock(7);
    Value(2).SetBlobLength(5);
    Value(2).ClearModified();
    EXPECT_EQ(Value(2).GetAsString(), "hello");
    EXPECT_EQ(Value(2).GetAsString(), "hello");
    // Two reads but one load: the second is answered from the stream that the first one filled.
    EXPECT_EQ(Row->Loaded, (std::vector<int32_t>{7}));
    EXPECT_EQ(Value(2).GetDataSize(), 5);

    // A new text is kept while modified, saved through the hook, then dropped.
    Value(2).SetAsString("new text");
    EXPECT_EQ(Value(2).GetBlobLength(), 8);
    // This leaves the stream alone, because until SaveBlobs has run the new text exists nowhere
    // else.
    Value(2).ReleaseBlob();
    EXPECT_EQ(Value(2).GetAsString(), "new text");
    Row->SaveBlobs(nullptr);
    EXPECT_EQ(Value(2).GetBlobBlock(), 100);
    EXPECT_EQ(Value(2).GetBlobLength(), 8);
    EXPECT_EQ(Row->Blobs[100], (TBVXBytes{'n', 'e', 'w', ' ', 't', 'e', 'x', 't'}));
    // With the text saved and the flag cleared, the loaded stream is let go. The next read
    // therefore goes to the hook for block 100, which is the second entry in Loaded.
    Row->ClearModified();
    EXPECT_EQ(Value(2).GetAsString(), "new text");
    EXPECT_EQ(Row->Loaded, (std::vector<int32_t>{7, 100}));

    // A result-set column (no ID) keeps its loaded data.
    B->ID = 0;
    // With an ID of 0 the same call keeps the stream, so Loaded doesn't grow with the read that
    // follows.
    Row->ClearModified();
    EXPECT_EQ(Value(2).GetAsString(), "new text");
    EXPECT_EQ(Row->Loaded, (std::vector<int32_t>{7, 100}));
}

TEST(RowValueLargeObjects, AWholeNewValueIsStoredWithoutReadingTheOldOne) {
    TTestColumns Cols;
    Cols.Add("a", DATATYPE_INTEGER);
    Cols.Add("p", DATATYPE_LOB);
    Cols.Layout();
    TTestRowValues Row(&Cols.List);
    TBVXMemoryStream Image;
    Image.SetSize(Cols.List.RowLength);
    Row.SetRowStream(&Image);
    Row.SetAllNull();
    Row.Blobs[7] = {1, 2, 3, 4, 5};
    TBVXRowValue& Photo = *Row.RowValue(1);
    ASSERT_TRUE(Photo.IsBlob());
    TBVXContainedValue New;
    New.SetDataType(DATATYPE_LOB);
    New.SetAsBytes({9, 8});
    TBVXMemoryStream Stream;
    // The same two bytes as in New, so that both ways of replacing the value can be held to the
    // same expectation.
    Stream.Write("\x09\x08", 2);
    struct Case {
        const char* Name;
        std::function<void()> Replace;
        TBVXBytes Expected;
        bool Replaced;
    };
    const Case kCases[] = {
        {"assigned", [&] { Photo.Assign(New); }, {9, 8}, true},
        {"from a stream",
         [&] {
             Stream.SetPosition(0);
             Photo.SetBlobFromStream(&Stream, 2);
         },
         {9, 8},
         true},
        // The value given itself keeps what it holds, untouched.
        {"itself", [&] { Photo.Assign(Photo); }, {1, 2, 3, 4, 5}, false},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Name);
        // Each round puts the column back to an unmodified value of 5 bytes in block 7 and empties
        // the list of loads, so that only a load made by Replace can show up in it.
        Row.Loaded.clear();
        Photo.ReleaseBlob();
        Photo.SetNullFlag(false);
        Photo.SetBlobBlock(7);
        Photo.SetBlobLength(5);
        Photo.ClearModified();
        C.Replace();
        // This has to be checked before the value is read: in the "itself" case GetAsBytes loads
        // block 7, which is correct there and would fail the check.
        EXPECT_TRUE(Row.Loaded.empty());
        EXPECT_EQ(Photo.GetAsBytes(), C.Expected);
        if (C.Replaced) {
            EXPECT_TRUE(Photo.Modified);
            Row.SaveBlobs(nullptr);
            // The block number is taken from the column after the save, since saving stores the
            // new value under a block of its own and writes that number into the slot.
            EXPECT_EQ(Row.Blobs[Photo.GetBlobBlock()], C.Expected);
            EXPECT_EQ(Photo.GetBlobLength(), static_cast<int32_t>(C.Expected.size()));
        }
    }
}

// ReleaseBlobs lets go of what every way of loading a stream left loaded
// (each load is noted with the row, a fresh row for each way), and keeps
// what a modified value holds.
TEST_F(RowValues, ReleaseBlobsLetsGoOfEveryLoadedStream) {
    TBVXMemoryStream stream;
    stream.Write("xyz", 3);
    struct Case {
        const char* Name;
        int32_t Column;
        std::function<void(TBVXStaticRowValue&)> Load;
    };
    const Case kCases[] = {
        {"a large object read", 2, [](TBVXStaticRowValue& V) { (void)V.GetAsString(); }},
        {"a large object's stream asked for", 2,
         [](TBVXStaticRowValue& V) { (void)V.GetBlobStream(); }},
        {"a text's stream asked for", 1, [](TBVXStaticRowValue& V) { (void)V.GetBlobStream(); }},
        {"a whole new large object from a stream", 2,
         [&](TBVXStaticRowValue& V) {
             stream.SetPosition(0);
             V.SetBlobFromStream(&stream, 3);
             // The flag is cleared directly and not through ClearModified, which would also let
             // the stream go and leave nothing for ReleaseBlobs to do.
             V.Modified = false;
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TTestRowValues row(&Cols.List);
        TBVXMemoryStream image;
        image.SetSize(Cols.List.RowLength);
        row.SetRowStream(&image);
        row.SetAllNull();
        row.Blobs[7] = {'h', 'e', 'l', 'l', 'o'};
        row.RowValue(1)->SetAsString("ab");
        row.RowValue(2)->SetNullFlag(false);
        row.RowValue(2)->SetBlobBlock(7);
        row.RowValue(2)->SetBlobLength(5);
        row.ClearModified();
        // The row has its own note of whether anything is loaded. It must be off here, so that the
        // Load step alone is what turns it on.
        EXPECT_FALSE(row.BlobsLoaded);
        // The cast holds because the cases name only columns 1 and 2, which are stored in the
        // image; the computed column 3 is of another class.
        auto& value = static_cast<TBVXStaticRowValue&>(*row.RowValue(c.Column));
        c.Load(value);
        // Both conditions are needed for the check to mean anything: a value not loaded has
        // nothing to release, and a modified one would keep its stream.
        ASSERT_TRUE(value.BlobLoaded);
        ASSERT_FALSE(value.Modified);
        row.ReleaseBlobs();
        EXPECT_FALSE(value.BlobLoaded);
        // The contents are dropped as well, not just the mark that they were loaded.
        EXPECT_EQ(value.BlobStream->Size(), 0);
    }
    // A modified value keeps its stream through the release.
    auto& lob = static_cast<TBVXStaticRowValue&>(Value(2));
    lob.SetAsString("kept");
    Row->ReleaseBlobs();
    EXPECT_TRUE(lob.BlobLoaded);
    EXPECT_EQ(lob.GetAsString(), "kept");
}

TEST_F(RowValues, BlobStreamWritesMarkTheColumn) {
    // Asking for the stream changes nothing; it is the write through it that marks the column and
    // makes it not NULL.
    TBVXMemoryStream* s = Value(2).GetRowBlobStream();
    EXPECT_FALSE(Value(2).Modified);
    s->Write("xy", 2);
    EXPECT_TRUE(Value(2).Modified);
    EXPECT_FALSE(Value(2).IsNull());
    // A character column's stream is a copy: the image is not changed.
    Value(1).SetAsString("ab");
    // Clears the mark left by SetAsString, so that the one checked below can only come from the
    // write to the stream.
    Row->ClearModified();
    TBVXMemoryStream* copy = Value(1).GetBlobStream();
    EXPECT_EQ(copy->Size(), 2);
    copy->SetPosition(0);
    copy->Write("zz", 2);
    // The write marks the column although the stored text stays "ab", so Modified doesn't prove
    // that the image differs.
    EXPECT_TRUE(Value(1).Modified);
    EXPECT_EQ(Value(1).GetAsString(), "ab");
}

TEST_F(RowValues, BlobBlocksCopyAndClear) {
    Value(2).SetBlobBlock(55);
    TBVXMemoryStream otherImage;
    otherImage.SetSize(Cols.List.RowLength);
    TTestRowValues other(&Cols.List);
    other.SetRowStream(&otherImage);
    other.CopyBlobBlocks(*Row);
    EXPECT_EQ(other.RowValue(2)->GetBlobBlock(), 55);
    // A column that isn't a large object answers 0, so code going over all columns can ask each
    // for its block.
    EXPECT_EQ(other.RowValue(0)->GetBlobBlock(), 0);
    Row->ClearBlobBlocks();
    EXPECT_EQ(Value(2).GetBlobBlock(), 0);
}

// The row stream image is the slots without the header, optionally followed by one flag byte for
// each column. Loading must be told the same choice as saving, because the sizes differ: 46 - 17 =
// 29 bytes without the flags, 34 with them.
TEST_F(RowValues, RowStreamImageRoundTripsWithModifiedFlags) {
    Value(0).SetAsInteger(9);
    Value(1).SetAsString("hi");
    TBVXMemoryStream out;
    Row->SaveRowToStream(out, true);
    ASSERT_EQ(out.Size(), 46 - 17 + 5);
    EXPECT_EQ(Bytes(out, 0, 29), Bytes(Image, 17, 29));
    // The computed column has a flag too, although it has no slot. It is set here because c reads
    // a, which was written.
    EXPECT_EQ(Bytes(out, 29, 5), (std::vector<uint8_t>{1, 1, 0, 1, 0}));

    TBVXMemoryStream otherImage;
    otherImage.SetSize(Cols.List.RowLength);
    otherImage.Memory[0] = 3;  // the header is not part of the image
    TTestRowValues other(&Cols.List);
    other.SetRowStream(&otherImage);
    // Writing left the position at the end, and loading reads from the current position.
    out.SetPosition(0);
    other.LoadRowFromStream(out, true);
    EXPECT_EQ(otherImage.Memory[0], 3);
    EXPECT_EQ(other.Values[0]->GetAsInteger(), 9);
    EXPECT_EQ(other.Values[1]->GetAsString(), "hi");
    EXPECT_TRUE(other.RowValue(0)->Modified);
    EXPECT_FALSE(other.RowValue(4)->Modified);
    EXPECT_TRUE(other.Modified);

    TBVXMemoryStream plain;
    Row->SaveRowToStream(plain, false);
    EXPECT_EQ(plain.Size(), 29);
}

TEST_F(RowValues, AssignCopiesTheImageBehindTheHeaderAndCompareSkipsHidden) {
    Value(0).SetAsInteger(4);
    // A byte within the 17-byte header, which Assign must not carry over to the other row.
    Image.Memory[5] = 9;
    TBVXMemoryStream otherImage;
    otherImage.SetSize(Cols.List.RowLength);
    TTestRowValues other(&Cols.List);
    // The other row needs a computation of its own, because Compare takes in the computed column
    // as well: both sides have to come to 4 * 2 = 8 to be equal.
    other.Compute = [&other](TBVXExprToken& Tree) {
        Tree.Value->SetAsInteger(other.Values[0]->GetAsInteger() * 2);
    };
    other.SetRowStream(&otherImage);
    other.Assign(*Row);
    EXPECT_EQ(otherImage.Memory[5], 0);
    EXPECT_EQ(Bytes(otherImage, 17, 29), Bytes(Image, 17, 29));
    EXPECT_EQ(other.Compare(*Row, 0, false), 0);
    other.Values[4]->SetAsBoolean(true);
    // The two rows now differ only in f, where true against NULL counts as greater.
    EXPECT_EQ(other.Compare(*Row, 0, false), 1);
    // Both rows are built on the same column list, so hiding the column here takes it out of the
    // comparison for both.
    F->Hidden = true;
    EXPECT_EQ(other.Compare(*Row, 0, false), 0);
}

TEST_F(RowValues, CompareColumnsTakesTheGivenPositions) {
    Value(0).SetAsInteger(4);
    Value(1).SetAsString("abc");
    TBVXValues key;
    auto* k1 = new TBVXContainedValue();
    k1->SetDataType(DATATYPE_CHAR);
    k1->SetAsString("abd");
    key.Add(k1);
    // The list says which columns the key values stand for: the first value in key is compared
    // with v, although v is the second column of the row.
    TBVXSelectedColumns list(nullptr);
    list.Add(V);
    // "abc" against "abd": less; with a partial length of 2 equal.
    EXPECT_EQ(Row->CompareColumns(key, 0, false, list), -1);
    EXPECT_EQ(Row->CompareColumns(key, 2, false, list), 0);
}

// A damaged image is refused, never read outside.
TEST(RowValueDamage, StoredLengthsBeyondTheSlotAndShortImagesAreRefused) {
    TTestColumns cols;
    cols.Add("v", DATATYPE_CHAR, 4);
    cols.Add("i", DATATYPE_INTEGER);
    cols.Layout();
    TTestRowValues row(&cols.List);
    TBVXMemoryStream image;
    image.SetSize(cols.List.RowLength);
    row.SetRowStream(&image);
    image.Memory[17] = 1;
    // Offset 18 is the low byte of the stored length, behind the flag byte set above. Reading on
    // its word would run far past the four characters of the slot.
    image.Memory[18] = 200;  // 200 characters in a VarChar(4)
    EBVXException e = CatchEngineError([&] { row.Values[0]->GetAsString(); });
    EXPECT_EQ(e.ErrorCode, 601);
    EXPECT_EQ(std::string(e.what()),
              "Brevantix Error #601 The column v is corrupt (The stored length exceeds the "
              "column's length)");

    // v takes 1 + 2 + 4 bytes from 17, so the Integer slot starts at 24 and none of it is left.
    // Even its flag byte is outside, which is why IsNull has to refuse too.
    image.SetSize(24);  // the Integer slot is cut
    e = CatchEngineError([&] { row.Values[1]->IsNull(); });
    EXPECT_EQ(e.ErrorCode, 601);
    EXPECT_EQ(std::string(e.what()),
              "Brevantix Error #601 The column i is corrupt (The column's slot lies outside the "
              "row image)");
    // Stores go through the same check as reads, or this one would write behind the end of the
    // image.
    e = CatchEngineError([&] { row.Values[1]->SetAsInteger(1); });
    EXPECT_EQ(e.ErrorCode, 601);
}

}  // namespace
}  // namespace rowvalues_test
}  // namespace dbengine
