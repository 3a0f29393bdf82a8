// The request catalogue: field readers refuse counts that run past the
// message, composite fields and every call round-trip in field order, version
// gates add and drop their fields, and the layouts that matter hold their
// bytes.
#include "dbengine/net/requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/storefiles.h"
#include "tests/support/dbengine_cursor_doubles.h"

namespace dbengine {
namespace requests_test {
namespace {

using testing::TMemoryCursor;

// Prints the stream from its first byte whatever its position is, as two lower-case digits per
// byte with a single space between bytes and none at the end. An empty stream gives an empty
// string. The expected texts below rely on exactly this form.
std::string Hex(const TBVXMemoryStream& S) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int32_t i = 0; i < S.Size(); ++i) {
        if (i) out += ' ';
        out += digits[S.Memory[i] >> 4];
        out += digits[S.Memory[i] & 15];
    }
    return out;
}

// The length is passed explicitly, so zero bytes, which these binary payloads are full of, do not
// end the string early.
std::string Content(const TBVXMemoryStream& S) {
    return std::string(reinterpret_cast<const char*>(S.Memory), static_cast<size_t>(S.Size()));
}

// Rewinds after writing; without that a reader would start at the end and find nothing. Callers
// pass a new stream, so the message consists of Bytes and nothing else.
void Fill(TBVXMemoryStream& S, const std::string& Bytes) {
    S.Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    S.SetPosition(0);
}

// Builds counts by hand, so damaged messages do not depend on the writer under test. The cast to
// unsigned makes the shifts work on the bit pattern: 4 gives 04 00 00 00 and -1 gives ff ff ff ff.
std::string Le32(int32_t V) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((static_cast<uint32_t>(V) >> (8 * i)) & 0xFF);
    return s;
}

// The code of the engine error F raises, 0 when it raises none.
int32_t ErrorOf(const std::function<void()>& F) {
    // Catches engine errors alone. Another exception type passes through and fails the test
    // instead of being mistaken for a result.
    try {
        F();
    } catch (const EBVXException& e) {
        return e.ErrorCode;
    }
    return 0;
}

// Writes Call's request and reply, reads both into Fresh and checks that the
// whole payload was taken and that Fresh writes the same bytes again.
template <class C>
void RoundTrip(C& Call, C& Fresh, int64_t Peer = BVX_PROTOCOL_VERSION) {
    // Compares bytes rather than fields, so the call types need no equality operator. A field left
    // at its default in Call proves little, since a Fresh that never received it would write the
    // same bytes; callers therefore fill in the fields they care about.
    TBVXMemoryStream request, reply;
    WriteRequest(request, Call, Peer);
    WriteReply(reply, Call, Peer);
    request.SetPosition(0);
    reply.SetPosition(0);
    // The request half and the reply half both land in the one Fresh object, and both reads have
    // to be done before it is written again below.
    ReadRequest(request, Fresh, Peer);
    ReadReply(reply, Fresh, Peer);
    // A remainder means that the writer and the reader disagree on the fields for this Peer
    // version, even if the values read so far look right.
    EXPECT_EQ(request.Remaining(), 0) << "request of " << C::Code;
    EXPECT_EQ(reply.Remaining(), 0) << "reply of " << C::Code;
    TBVXMemoryStream again, againReply;
    WriteRequest(again, Fresh, Peer);
    WriteReply(againReply, Fresh, Peer);
    EXPECT_EQ(Content(again), Content(request)) << "request of " << C::Code;
    EXPECT_EQ(Content(againReply), Content(reply)) << "reply of " << C::Code;
}

template <class C>
void RoundTrip(C& Call) {
    // Suits calls that hold their values themselves. A call that points at a row, a bookmark or a
    // parameter list needs the form with two arguments, because the caller has to attach a target
    // to Fresh before anything can be read into it.
    C fresh;
    RoundTrip(Call, fresh);
}

// ---- field readers ----

TEST(FieldReaders, CountsThatRunPastTheMessageGiveTheCorruptError) {
    // One damaged message body and the single read that has to refuse it. The body is a
    // std::string because several cases contain zero bytes.
    struct TCase {
        const char* name;
        std::string bytes;
        std::function<void(TBVXFieldReader&)> read;
    };
    // Targets for the reads, captured by reference in the lambdas. Their contents are not checked,
    // since each case is expected to end in an error.
    std::string s;
    std::vector<std::string> list;
    int32_t i32 = 0;
    double dbl = 0;
    bool flag = false;
    // The cases sit on the edges of the length check: a count of 4 with 3 bytes left, or a list
    // count of 3 with 8 bytes left, where three items need at least 12 bytes for their own
    // prefixes. The huge counts have to be compared without the sum overflowing and without
    // reserving that much memory. A trailing field may be missing entirely, but two bytes of it
    // are an error.
    const std::vector<TCase> cases = {
        {"negative Str count", Le32(-1) + "abc", [&](TBVXFieldReader& f) { f.Str(s); }},
        {"Str count one past", Le32(4) + "abc", [&](TBVXFieldReader& f) { f.Str(s); }},
        {"huge Str count", Le32(0x7FFFFFFF), [&](TBVXFieldReader& f) { f.Str(s); }},
        {"Str count cut short", std::string("\x02\x00", 2), [&](TBVXFieldReader& f) { f.Str(s); }},
        {"negative Bytes count", Le32(-8), [&](TBVXFieldReader& f) { f.Bytes(s); }},
        {"huge Bytes count", Le32(0x40000000) + "xy", [&](TBVXFieldReader& f) { f.Bytes(s); }},
        {"negative list count", Le32(-1), [&](TBVXFieldReader& f) { f.StrList(list); }},
        {"list count beyond prefixes", Le32(3) + Le32(0) + Le32(0),
         [&](TBVXFieldReader& f) { f.StrList(list); }},
        {"list item past the end", Le32(1) + Le32(9) + "abc",
         [&](TBVXFieldReader& f) { f.StrList(list); }},
        {"I32 of 3 bytes", "abc", [&](TBVXFieldReader& f) { f.I32(i32); }},
        {"Dbl of 7 bytes", "1234567", [&](TBVXFieldReader& f) { f.Dbl(dbl); }},
        {"Bool of nothing", "", [&](TBVXFieldReader& f) { f.Bool(flag); }},
        {"trailing I32 of 2 bytes", "ab", [&](TBVXFieldReader& f) { f.TrailingI32(i32); }},
    };
    for (const TCase& c : cases) {
        TBVXMemoryStream stream;
        Fill(stream, c.bytes);
        // The last argument is the message code, which the reader puts into its error text; that
        // is where the 217 looked for below comes from.
        TBVXFieldReader reader(stream, BVX_PROTOCOL_VERSION, 217);
        try {
            c.read(reader);
            // Records a failure without leaving the loop, so the remaining cases still run and
            // each is reported by name.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EBVXException& e) {
            // The code alone would not show which message was damaged, so the text is checked for
            // the number too.
            EXPECT_EQ(e.ErrorCode, 601) << c.name;
            EXPECT_NE(e.ErrorMsg.find("The message 217 is corrupt"), std::string::npos) << c.name;
        }
        // Nothing was taken beyond the message.
        EXPECT_LE(stream.Position(), stream.Size()) << c.name;
    }
}

TEST(FieldReaders, ExactCountsReadWhole) {
    TBVXMemoryStream stream;
    // In order: a string of 3 bytes, an empty byte field, then a list of two items, "x" and an
    // empty one. That makes 7 + 4 + 4 + 5 + 4 = 24 bytes, and the three reads below have to use up
    // all of them.
    Fill(stream, Le32(3) + "abc" + Le32(0) + Le32(2) + Le32(1) + "x" + Le32(0));
    TBVXFieldReader f(stream, BVX_PROTOCOL_VERSION, 1);
    std::string s, empty;
    std::vector<std::string> list;
    f.Str(s);
    // A count of zero is valid and takes just its four prefix bytes.
    f.Bytes(empty);
    f.StrList(list);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(empty, "");
    EXPECT_EQ(list, (std::vector<std::string>{"x", ""}));
    EXPECT_EQ(stream.Remaining(), 0);
    // Starts at 7 so that the 0 expected below shows that the reader stored it; an untouched
    // variable would still hold 7.
    int32_t v = 7;
    f.TrailingI32(v);  // the message ended exactly here
    EXPECT_EQ(v, 0);
}

TEST(FieldReaders, GoldenBytesOfTheTypedFields) {
    TBVXMemoryStream s;
    TBVXFieldWriter f(s, BVX_PROTOCOL_VERSION);
    // The values are picked so that a wrong width, sign or byte order shows: a negative number,
    // four different bytes, and a byte with its top bit set.
    int32_t i = -2;
    uint32_t u = 0x01020304;
    int64_t dec = 20500;
    bool b = true;
    uint8_t byte = 0xAB;
    std::string str = "hi";
    f.I32(i);
    f.U32(u);
    f.Dec(dec);
    f.Bool(b);
    f.Byte(byte);
    f.Str(str);
    // Numbers go low byte first. -2 is fe ff ff ff, and 20500 is 0x5014, so the eight-byte Dec
    // starts with 14 50. Bool and Byte take one byte each, and the string is its count 2 followed
    // by 68 69.
    EXPECT_EQ(Hex(s), "fe ff ff ff 04 03 02 01 14 50 00 00 00 00 00 00 01 ab 02 00 00 00 68 69");
}

// ---- composite fields ----

TEST(CompositeFields, CursorStateGoldenBytesAndRoundTrip) {
    // The two integers at the end differ, so swapping them would change the bytes.
    TBVXCursorState state{2, true, 1.5, true, 7, 9};
    TBVXMemoryStream s;
    TBVXFieldWriter w(s, BVX_PROTOCOL_VERSION);
    state.Fields(w);
    // 4 + 1 + 8 + 1 + 4 + 4 = 22 bytes with no padding between fields. The 1.5 is the IEEE double
    // 0x3FF8000000000000, low byte first, hence the f8 3f at its end.
    EXPECT_EQ(Hex(s), "02 00 00 00 01 00 00 00 00 00 00 f8 3f 01 07 00 00 00 09 00 00 00");
    s.SetPosition(0);
    TBVXCursorState back;
    TBVXFieldReader r(s, BVX_PROTOCOL_VERSION, 0);
    // Fields is called with a writer above and with a reader here, so the order of fields has to
    // be the same in both directions.
    back.Fields(r);
    EXPECT_EQ(back, state);
}

// Items: hidden row ID, Name Char(12), Qty Integer, Notes CLOB; index ByQty.
class CursorFields : public ::testing::Test {
  protected:
    // Two cursors with the same columns and index. C holds the rows and plays the sending side;
    // Remote gets no rows and supplies the current row and bookmark that received images are
    // loaded into.
    TMemoryCursor C{"Items"};
    TMemoryCursor Remote{"Items"};
    void SetUp() override {
        for (TMemoryCursor* c : {&C, &Remote}) {
            // The hidden column comes first and takes slot 0 of a row's values, which is why Name
            // is Values[1] and Qty is Values[2] in the tests.
            c->AddColumn("__RowID", DATATYPE_INTEGER, 0, true);
            c->AddColumn("Name", DATATYPE_CHAR, 12);
            c->AddColumn("Qty", DATATYPE_INTEGER);
            c->AddColumn("Notes", DATATYPE_LOB)->SetSubType(SUBTYPE_CLOB);
            c->AddIndex("ByQty", itIndex, {"Qty"});
            c->Open();
            // Makes ByQty the active index. The row's bookmark then starts with Qty, which the
            // bookmark check in RowWithItsChangedBlobColumns depends on.
            c->SetActiveIndex(0);
        }
        // Qty rises with the insertion order (10, 20, 30, 40), so a row has the same place in
        // C.Rows as in ByQty order. The tests use this to compute an expected Qty from a row's
        // index.
        const char* names[] = {"apple", "pear", "plum", "fig"};
        for (int32_t i = 0; i < 4; ++i)
            C.AddRow([&](TBVXRowValues& R) {
                R.Values[1]->SetAsString(names[i]);
                R.Values[2]->SetAsInteger(10 * (i + 1));
            });
    }
    // The plain image length of a row of C, plus the entry's row number.
    int32_t EntrySize() {
        // Measures the current row and uses the result for every entry. This works because entries
        // in a block have one fixed size, so entry n starts at n times that size.
        TBVXMemoryStream s;
        C.CurrentRow->SaveToStreamEx(s, false);
        return s.Size() + 4;
    }
    // A block of Count rows from Pos as the server collects them.
    TBVXRowBlock Block(int32_t First, int32_t Count, bool Backward) {
        // Moves C as it goes: afterwards C.Pos and C.CurrentRow are at the last row collected. A
        // caller that points a call at C.CurrentRow sends that row unless it reads another one
        // first. First + Count must not go past the four rows of the fixture.
        TBVXRowBlock block;
        for (int32_t i = First; i < First + Count; ++i) {
            C.Pos = i;
            C.ReadCurrentRow(*C.CurrentRow);
            block.AddEntry(C.Rows[static_cast<size_t>(i)].RowNumber, *C.CurrentRow);
        }
        // Has to come after the last AddEntry, because a backward block's offset depends on how
        // many entries there are: three entries give 2 * size, while a forward block gives 0.
        block.Finish(Backward, EntrySize());
        return block;
    }
};

TEST_F(CursorFields, RowBlockOffsetsForwardAndBackward) {
    struct TCase {
        int32_t first, count;
        bool backward;
        int32_t currentEntry;  // the entry the offset names
    };
    // Covers one entry in both directions, where the offset is 0 either way, and longer blocks,
    // where the direction matters. The case {1, 3, true, 2} collects rows 1, 2 and 3 and names the
    // last of them.
    for (const TCase& c : std::vector<TCase>{{0, 1, false, 0},
                                             {0, 1, true, 0},
                                             {0, 3, false, 0},
                                             {1, 3, true, 2},
                                             {0, 4, true, 3}}) {
        TBVXRowBlock block = Block(c.first, c.count, c.backward);
        // The two flags get different values in several cases, for instance false and true for the
        // block from row 1, so a mix-up of Bof and Eof would be noticed.
        block.Bof = c.first == 0;
        block.Eof = c.backward;
        const int32_t size = EntrySize();
        EXPECT_EQ(block.Offset, c.currentEntry * size);
        TBVXMemoryStream s;
        TBVXFieldWriter w(s, BVX_PROTOCOL_VERSION);
        block.Fields(w);
        s.SetPosition(0);
        TBVXFieldReader r(s, BVX_PROTOCOL_VERSION, fcNextRow);
        TBVXRowBlock back;
        back.Fields(r);
        EXPECT_EQ(s.Remaining(), 0);
        EXPECT_EQ(back.Bof, block.Bof);
        EXPECT_EQ(back.Eof, block.Eof);
        // Stops the test on a wrong count, since the offsets used below would then no longer point
        // at whole entries.
        ASSERT_EQ(back.EntryCount(size), c.count);
        // Turns the entry within the block into a row of C: first 1 plus entry 2 gives row 3,
        // whose Qty is 10 * (3 + 1) = 40.
        const int32_t index = c.first + c.currentEntry;
        EXPECT_EQ(back.RowNumberAt(back.Offset, size),
                  C.Rows[static_cast<size_t>(index)].RowNumber);
        // Loads into Remote's row, so the Qty checked next can only have come from the block. The
        // target row needs the same columns as the sender's row.
        back.LoadRowAt(back.Offset, size, *Remote.CurrentRow);
        EXPECT_EQ(Remote.CurrentRow->RowValues->Values[2]->GetAsInteger(), 10 * (index + 1));
    }
}

TEST_F(CursorFields, RowBlockLayoutAndDamagedOffsets) {
    TBVXRowBlock block = Block(0, 1, false);
    TBVXMemoryStream s;
    TBVXFieldWriter w(s, BVX_PROTOCOL_VERSION);
    block.Fields(w);
    // Bool BOF, Bool EOF, I32 n, n bytes, I32 offset.
    ASSERT_EQ(s.Size(), 2 + 4 + EntrySize() + 4);
    // The count is a number of bytes, not of entries. It follows the two flag bytes, and the
    // entries start at byte 6 with the row number in front of the row image.
    EXPECT_EQ(Content(s).substr(2, 4), Le32(EntrySize()));
    EXPECT_EQ(Content(s).substr(6, 4), Le32(C.Rows[0].RowNumber));
    // Below zero, three bytes before the end of the entries, and far beyond them. With three bytes
    // left not even the four-byte row number fits. Fields has no entry size to go by, so these are
    // the offsets it can refuse by itself.
    for (int32_t offset : {-4, EntrySize() - 3, 1 << 30}) {
        std::string bytes = Content(s);
        bytes.replace(bytes.size() - 4, 4, Le32(offset));
        TBVXMemoryStream damaged;
        Fill(damaged, bytes);
        TBVXFieldReader r(damaged, BVX_PROTOCOL_VERSION, fcNextRow);
        TBVXRowBlock back;
        EXPECT_EQ(ErrorOf([&] { back.Fields(r); }), 601) << offset;
    }
    // An offset inside the entries that starts no whole entry.
    EXPECT_EQ(ErrorOf([&] { (void)block.RowNumberAt(4, EntrySize()); }), 601);
    // The bytes of one entry are no multiple of a size one larger, so a block that does not divide
    // evenly is refused rather than rounded down.
    EXPECT_EQ(ErrorOf([&] { (void)block.EntryCount(EntrySize() + 1); }), 601);
}

TEST_F(CursorFields, CursorOpenWithAndWithoutACursor) {
    // With no cursor the handle is zero and nothing follows it. The reader can tell from these
    // four bytes that no name, state or lists are to come.
    TBVXCursorOpen none;
    TBVXMemoryStream s;
    TBVXFieldWriter w(s, BVX_PROTOCOL_VERSION);
    none.Fields(w);
    EXPECT_EQ(Hex(s), "00 00 00 00");

    TBVXCursorOpen open;
    open.Handle = 12;
    open.Name = "Items";
    open.ReadOnly = true;
    // Points the call at the column and index lists of C, which has to stay alive until the call
    // has been written.
    open.AttachCursor(C);
    open.State = {0, false, 0, false, 4, 4};
    TBVXMemoryStream t;
    TBVXFieldWriter wt(t, BVX_PROTOCOL_VERSION);
    open.Fields(wt);
    t.SetPosition(0);
    // Starts without columns or indexes, so whatever it has after the read came out of the
    // message.
    TMemoryCursor client{"x"};
    TBVXCursorOpen back;
    // Has to happen before the read, because the lists in the message are loaded straight into the
    // attached cursor.
    back.AttachCursor(client);
    TBVXFieldReader r(t, BVX_PROTOCOL_VERSION, fcExecuteStatement);
    back.Fields(r);
    EXPECT_EQ(t.Remaining(), 0);
    EXPECT_EQ(back.Handle, 12);
    EXPECT_EQ(back.Name, "Items");
    EXPECT_TRUE(back.ReadOnly);
    EXPECT_EQ(back.State, open.State);
    // Ends the test if the column list is incomplete, since the next line asks for the column at
    // position 1.
    ASSERT_EQ(client.Columns->Count, C.Columns->Count);
    EXPECT_EQ(client.Columns->GetItem(1)->Name, "Name");
    EXPECT_EQ(client.CursorColumns->Count, C.CursorColumns->Count);
    EXPECT_EQ(client.Indexes->Count, 1);
}

TEST_F(CursorFields, RowWithItsChangedBlobColumns) {
    // Row 1 is pear with Qty 20, the values expected on the other side. The row is read before the
    // call takes its pointers, so row and bookmark both belong to it.
    C.Pos = 1;
    C.ReadCurrentRow(*C.CurrentRow);
    TBVXUpdateRowCall call;
    call.Cursor = 3;
    call.Row.Row = C.CurrentRow.get();
    // Two entries for the same column, the second one empty. Neither may be merged or dropped, and
    // their order has to survive.
    call.Row.Blobs = {{4, "long notes"}, {4, ""}};
    call.Position.Bookmark = C.CurrentRow->BookmarkValues.get();
    call.Position.Eof = true;
    call.RowsPerFetch = 5;
    TBVXMemoryStream s;
    WriteRequest(s, call, BVX_PROTOCOL_VERSION);
    s.SetPosition(0);
    TBVXUpdateRowCall back;
    // Row and bookmark are targets supplied by the caller; the call stores plain pointers to them,
    // so they must outlive it.
    back.Row.Row = Remote.CurrentRow.get();
    TBVXContainedBookmarkValues bookmark(&Remote);
    back.Position.Bookmark = &bookmark;
    ReadRequest(s, back, BVX_PROTOCOL_VERSION);
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(back.Cursor, 3);
    EXPECT_EQ(back.Row.Blobs, call.Row.Blobs);
    EXPECT_EQ(Remote.CurrentRow->RowValues->Values[1]->GetAsString(), "pear");
    // The first bookmark value is the Qty of the sent row, as ByQty is the active index on both
    // cursors.
    EXPECT_EQ(bookmark.Values[0]->GetAsInteger(), 20);
    EXPECT_TRUE(back.Position.Eof);
    // Eof was set and Bof was not, which shows that the two flags travel separately.
    EXPECT_FALSE(back.Position.Bof);
    EXPECT_EQ(back.RowsPerFetch, 5);

    // A BLOB count the message cannot hold is refused before anything is made.
    TBVXMemoryStream row;
    // The image is taken once and placed between hand-made fields below, so that the damaged part
    // is the BLOB count and nothing before it.
    C.CurrentRow->SaveToStreamEx(row, false);
    for (int32_t count : {-1, 0x10000000}) {
        TBVXMemoryStream damaged;
        // Lays out the request by hand: cursor 3, the row image, the BLOB count and one column
        // number. Just four bytes follow the count, far too few for 0x10000000 BLOBs, and -1 is no
        // count at all.
        Fill(damaged, Le32(3) + Content(row) + Le32(count) + Le32(4));
        TBVXUpdateRowCall bad;
        bad.Row.Row = Remote.CurrentRow.get();
        bad.Position.Bookmark = &bookmark;
        EXPECT_EQ(ErrorOf([&] { ReadRequest(damaged, bad, BVX_PROTOCOL_VERSION); }), 601) << count;
        EXPECT_TRUE(bad.Row.Blobs.empty());
    }
}

TBVXParamValue* AddParam(TBVXParamValues& List, const char* Name, int32_t Direction,
                         uint32_t Type) {
    // The list creates the value, so it has the right concrete type for the cast. Passing the
    // present count as its index places it at the end.
    auto* p = static_cast<TBVXParamValue*>(List.CreateValue(List.Count()));
    p->Name = Name;
    p->Direction = Direction;
    // The type is set before the callers assign a value, so SetAsInteger and SetAsString work on a
    // value that already has its type.
    p->SetDataType(Type);
    // The list takes this very object, so a value the caller sets through the returned pointer
    // afterwards is part of the list too.
    List.Add(p);
    return p;
}

TEST(CompositeFields, ParamListAndOutParams) {
    // One parameter of each direction. The reply to an execute has to carry Out and Result and
    // leave In behind.
    TBVXParamValues params;
    AddParam(params, "In", PARAM_DIRECTION_INPUT, DATATYPE_INTEGER)->SetAsInteger(5);
    AddParam(params, "Out", PARAM_DIRECTION_OUTPUT, DATATYPE_INTEGER)->SetAsInteger(6);
    AddParam(params, "Result", PARAM_DIRECTION_RESULT, DATATYPE_CHAR)->SetAsString("done");

    // Prepare: the server sends the whole list with its definitions.
    TBVXPrepareProcedureCall prepare;
    prepare.Database = 1;
    prepare.Text = "Totals";
    prepare.Handle = 8;
    prepare.Params = &params;
    // Starts empty: the reply to a prepare contains the definitions, so reading it creates the
    // three parameters. The execute reply further down has no definitions and relies on this list
    // being filled first.
    TBVXParamValues clientParams;
    TBVXPrepareProcedureCall fresh;
    fresh.Params = &clientParams;
    RoundTrip(prepare, fresh);
    ASSERT_EQ(clientParams.Count(), 3);
    EXPECT_EQ(clientParams.FindParam("Result")->GetAsString(), "done");

    // Execute: the reply carries only the output kinds, in list order.
    TBVXExecuteProcedureCall exec;
    exec.Procedure = 8;
    exec.Want.LogMessages = true;
    // Params belongs to the request and OutParams to the reply. Both point at the same list here,
    // and the writer picks the values it needs from it.
    exec.Params = &params;
    exec.OutParams = &params;
    exec.ExecutionTime = 44;
    TBVXMemoryStream reply;
    WriteReply(reply, exec, BVX_PROTOCOL_VERSION);
    reply.SetPosition(0);
    // Puts a mark on the client's input value. If the reply carried inputs as well, the -1 would
    // be overwritten with 5.
    clientParams.FindParam("In")->SetAsInteger(-1);
    TBVXExecuteProcedureCall back;
    // Params stays unset in this call, because only the reply is read and the reply uses
    // OutParams.
    back.OutParams = &clientParams;
    ReadReply(reply, back, BVX_PROTOCOL_VERSION);
    EXPECT_EQ(reply.Remaining(), 0);
    EXPECT_EQ(clientParams.FindParam("In")->GetAsInteger(), -1);
    EXPECT_EQ(clientParams.FindParam("Out")->GetAsInteger(), 6);
    EXPECT_EQ(back.ExecutionTime, 44);
    // A procedure that returns no cursor answers with handle 0.
    EXPECT_EQ(back.Result.Handle, 0);
}

// ---- calls ----

TEST(Calls, SessionCallsRoundTrip) {
    TBVXConnectSessionCall connect;
    connect.EditionTag = "BVXServer";
    connect.Encrypted = true;
    connect.ClientID = "host/app";
    connect.SessionName = "S";
    connect.SessionDescription = "desc";
    connect.ClientThreadID = 77;
    connect.KeepTablesOpen = true;
    connect.RecordLockProtocol = 1;
    connect.RecordLockRetryCount = 4;
    connect.RecordLockWaitTime = 50;
    connect.RecordChangeDetection = true;
    connect.ForceBufferFlush = true;
    connect.ProgressTimeInterval = 250;
    connect.SessionSetting = 8;
    // The server's part starts here. One call object holds request and reply, so the client's and
    // the server's edition tag are separate fields.
    connect.ServerEditionTag = "BVXServer";
    connect.ServerSessionID = 1234;
    connect.ReconnectSecret = "{9F1C-secret}";
    RoundTrip(connect);

    TBVXReconnectSessionCall reconnect;
    reconnect.EditionTag = "BVXServer";
    reconnect.ClientID = "c";
    reconnect.SessionName = "S";
    reconnect.ClientThreadID = 2;
    reconnect.ServerSessionID = 1234;
    reconnect.ReconnectCount = 3;
    // Sixteen raw bytes, the length of an MD5 digest. They are not printable text, so the field
    // has to keep arbitrary bytes.
    reconnect.ReconnectProof = std::string(16, '\x9c');
    RoundTrip(reconnect);

    TBVXLoginToSessionCall login;
    login.UserName = "Admin";
    login.Password = "pw";
    RoundTrip(login);
    TBVXOpenDatabaseCall db;
    db.Name = "Help";
    db.Flag = 1;
    db.Handle = 3;
    RoundTrip(db);
    TBVXOpenStoreCall store;
    store.Name = "Files";
    store.Handle = 2;
    RoundTrip(store);
    TBVXGetServerNameCall name;
    name.Text = "Server";
    RoundTrip(name);
    TBVXGetServerUTCDateTimeCall when;
    // A quarter of a day has an exact binary form, so the value is the same double before and
    // after.
    when.DateTime = 46000.25;
    RoundTrip(when);
    TBVXCloseDatabaseCall close;
    close.Handle = 3;
    RoundTrip(close);
}

TEST(Calls, ConnectRequestGoldenBytesEndWithTheSettingFromClients201On) {
    // The fields not set here go out with their defaults, so the bytes below pin those down as
    // well: retry count 15 (0f), wait time 100 (64) and progress interval 1000 (e8 03).
    TBVXConnectSessionCall connect;
    connect.EditionTag = "E";
    connect.ClientID = "c";
    connect.SessionName = "s";
    connect.SessionDescription = "";
    connect.SessionSetting = 3;
    TBVXMemoryStream s;
    WriteRequest(s, connect, BVX_PROTOCOL_VERSION);
    EXPECT_EQ(Hex(s),
              "14 50 00 00 00 00 00 00 "                    // Dec 2.05
              "09 00 00 00 "                                // build
              "01 00 00 00 45 00 "                          // edition, encrypted
              "01 00 00 00 63 01 00 00 00 73 00 00 00 00 "  // client, name, description
              "00 00 00 00 00 00 "                          // thread, keep open, lock protocol
              "0f 00 00 00 64 00 00 00 00 00 "              // retry, wait, detection, flush
              "e8 03 00 00 03 00 00 00");                   // interval, setting
    // A client of 2.00 sends no setting; the server then keeps its default.
    TBVXConnectSessionCall old = connect;
    // The gate follows the version inside the message, not the Peer argument, which is the newest
    // one in both the write and the read here.
    old.ClientVersion = 20000;
    old.SessionSetting = 9;
    TBVXMemoryStream o;
    WriteRequest(o, old, BVX_PROTOCOL_VERSION);
    // The missing four bytes are the setting, an I32 at the very end, so the fields before it keep
    // their places.
    EXPECT_EQ(o.Size(), s.Size() - 4);
    o.SetPosition(0);
    TBVXConnectSessionCall read;
    ReadRequest(o, read, BVX_PROTOCOL_VERSION);
    // The 3 is the value a new call starts with. The 9 given to the old client's call was never
    // written, so it cannot turn up here.
    EXPECT_EQ(read.SessionSetting, 3);
    EXPECT_EQ(o.Remaining(), 0);

    // The reply ends with the reconnect secret.
    connect.ServerEditionTag = "E";
    connect.ServerSessionID = 5;
    connect.ReconnectSecret = "k";
    TBVXMemoryStream r;
    WriteReply(r, connect, BVX_PROTOCOL_VERSION);
    // The server's version and build come first, then the tag "E", the session ID 5 and the secret
    // "k", each text with its four-byte count.
    EXPECT_EQ(Hex(r),
              "14 50 00 00 00 00 00 00 09 00 00 00 01 00 00 00 45 05 00 00 00 01 00 00 00 6b");
}

// The reconnect proof is HMAC-MD5 over the secret, the ID and the count
// (little-endian): the published test of 16 key bytes 0xAA over 50 bytes
// 0xDD, then what each input changes.
TEST(Calls, TheReconnectProofIsTheKeyedDigestOfSecretIdAndCount) {
    TBVXDigest Key;
    Key.Digest = TBVXBytes(16, 0xAA);
    const std::string Secret(42, '\xDD');
    // Every byte of this number is DD, so as ID and as count it extends the 42 bytes of the secret
    // to 42 + 4 + 4 = 50 equal bytes. As a signed number it is negative, which must not matter to
    // the digest.
    const auto Dd = static_cast<int32_t>(0xDDDDDDDDu);
    const std::string Proof = MakeReconnectProof(Key, Secret, Dd, Dd);
    TBVXMemoryStream s;
    s.Write(Proof.data(), static_cast<int32_t>(Proof.size()));
    // The proof is returned as 16 raw bytes, not as text, so it goes through a stream to be
    // printed.
    EXPECT_EQ(Hex(s), "56 be 34 52 1d 14 4c 88 db b8 c7 33 f0 e8 b3 f6");

    TBVXDigest Other;
    Other.DigestText("another password");
    // Changes one input at a time: the key, the count, the ID and then the secret. An input left
    // out of the digest would give the same proof again.
    for (const std::string& Changed :
         {MakeReconnectProof(Other, Secret, Dd, Dd), MakeReconnectProof(Key, Secret, Dd, Dd + 1),
          MakeReconnectProof(Key, Secret, Dd + 1, Dd),
          MakeReconnectProof(Key, std::string(42, '\xDC'), Dd, Dd)})
        EXPECT_NE(Changed, Proof);
}

TEST(Calls, LoginTextsAreTakenOnlyWithinTheirLimit) {
    struct TCase {
        std::string bytes;
        bool valid;
    };
    const std::string forty(40, 'u');
    // Forty characters pass and forty-one do not, and an empty password is allowed. Both texts
    // have to be whole: the last case has a complete name but no password count, and the result is
    // still invalid.
    for (const TCase& c : std::vector<TCase>{{Le32(5) + "Admin" + Le32(2) + "pw", true},
                                             {Le32(40) + forty + Le32(0), true},
                                             {Le32(41) + forty + "u" + Le32(0), false},
                                             {Le32(-1) + Le32(0), false},
                                             {Le32(5) + "Adm", false},
                                             {Le32(5) + "Admin", false}}) {
        TBVXMemoryStream s;
        Fill(s, c.bytes);
        // Reports damage through Valid instead of raising an error, unlike the field readers
        // above.
        const TBVXLoginTexts texts = ReadLoginTexts(s);
        EXPECT_EQ(texts.Valid, c.valid) << c.bytes;
        if (!c.valid) {
            // An invalid result gives no partial data: the name is empty even where it had been
            // read whole before the password failed.
            EXPECT_EQ(texts.UserName, "");
        }
    }
}

TEST(Calls, DatabaseStatementAndStoreCallsRoundTrip) {
    TBVXStartTransactionCall start;
    start.Database = 1;
    start.Tables = {"Pages", "Books"};
    start.Option = 30;
    RoundTrip(start);
    TBVXCommitTransactionCall commit;
    commit.Database = 1;
    commit.Flag2 = true;
    RoundTrip(commit);

    // An empty list still has to be attached, because the call writes through the pointer. The
    // reading side gets none2, so nothing it loads can change the list being written.
    TBVXParamValues none;
    TBVXExecuteStatementCall exec;
    exec.Statement = 4;
    exec.RequestSensitive = true;
    exec.RequestFlag3 = true;
    exec.Want.Progress = true;
    exec.Params = &none;
    exec.OutParams = &none;
    exec.Sensitive = true;
    exec.Plan = "plan";
    exec.RowsAffected = 17;
    exec.ExecutionTime = 3;
    TBVXParamValues none2;
    TBVXExecuteStatementCall exec2;
    exec2.Params = &none2;
    exec2.OutParams = &none2;
    RoundTrip(exec, exec2);
    EXPECT_EQ(exec2.Result.Handle, 0);

    TBVXDebugScriptCall debug;
    debug.Script = 2;
    debug.WantDebuggerEvents = true;
    debug.DebugOption = true;
    debug.Params = &none;
    TBVXDebugScriptCall debug2;
    debug2.Params = &none2;
    RoundTrip(debug, debug2);
    TBVXScriptBreakpointCall bp;
    bp.Script = 2;
    bp.Line = 14;
    bp.Result = true;
    RoundTrip(bp);
    TBVXGetScriptVariableNamesCall names;
    // The empty last name checks that the list keeps its length and does not treat an empty item
    // as its end.
    names.Names = {"a", "bb", ""};
    RoundTrip(names);
    TBVXGetScriptVariableDataCall data;
    data.VariableName = "x";
    data.Name = "x";
    data.Kind = 2;
    data.Line = 3;
    data.Column = 4;
    data.TypeText = "INTEGER";
    data.Count = 1;
    data.ValueText = "5";
    RoundTrip(data);

    TBVXStoreFilesList files;
    TBVXListStoreFilesCall list;
    list.Pattern = "*.txt";
    list.Files = &files;
    // The list of files is the caller's object as well, so the reading call needs one of its own
    // before RoundTrip reads the reply into it.
    TBVXStoreFilesList files2;
    TBVXListStoreFilesCall list2;
    list2.Files = &files2;
    RoundTrip(list, list2);
    TBVXBeginReadingFileCall begin;
    begin.FileName = "a.txt";
    // Above the 32-bit range: a size cut to 32 bits would come back as 0.
    begin.FileSize = int64_t(1) << 40;
    RoundTrip(begin);
    TBVXReadFileCall read;
    read.Wanted = 100;
    // The data starts with a zero byte. The explicit length 3 keeps it, where a plain literal
    // would give an empty string.
    read.Data = std::string("\0\1\2", 3);
    RoundTrip(read);
    TBVXWriteFileCall write;
    write.Data = "bytes";
    write.Written = 5;
    RoundTrip(write);
    TBVXRenameFileCall rename;
    rename.Text1 = "a";
    rename.Text2 = "b";
    RoundTrip(rename);
}

TEST_F(CursorFields, CursorCallsRoundTrip) {
    // A reference into C's current row, not a copy, so it follows that row whenever another one is
    // read into it.
    TBVXBookmarkValues& mark = *C.CurrentRow->BookmarkValues;
    TBVXContainedBookmarkValues mark2(&Remote);
    // Fills in what the navigating calls have in common. It is generic because it works on any
    // call type that has Position, RowsPerFetch and Result. The Block call inside it moves C to
    // row 1.
    auto position = [&](auto& Call, auto& Fresh) {
        Call.Position.Bookmark = &mark;
        Call.Position.Bof = true;
        Call.RowsPerFetch = 3;
        Call.Result.State = {0, true, 2.5, false, 4, 4};
        Call.Result.Block = Block(0, 2, false);
        // Only the bookmark needs preparing on the reading side; the state and the block are
        // stored in the call itself.
        Fresh.Position.Bookmark = &mark2;
    };
    C.Pos = 0;
    C.ReadCurrentRow(*C.CurrentRow);
    {
        TBVXRefreshCursorCall call, fresh;
        position(call, fresh);
        call.Changed = true;
        RoundTrip(call, fresh);
        EXPECT_TRUE(fresh.Changed);
        EXPECT_EQ(fresh.Result.Block.Entries, call.Result.Block.Entries);
    }
    {
        TBVXSetActiveIndexCall call, fresh;
        position(call, fresh);
        call.Number = 0;
        RoundTrip(call, fresh);
    }
    {
        TBVXPriorRowCall call, fresh;
        position(call, fresh);
        // Replaces the forward block that position put in, since this call collects its rows
        // backward. With three entries the offset names the third, 2 * EntrySize().
        call.Result.Block = Block(0, 3, true);
        RoundTrip(call, fresh);
        EXPECT_EQ(fresh.Result.Block.Offset, 2 * EntrySize());
        EXPECT_TRUE(TBVXPriorRowCall::Backward);
    }
    {
        TBVXFindRowByKeyCall call, fresh;
        position(call, fresh);
        // The bookmark values also serve as key values on the writing side. The reading side needs
        // a separate key object, or the key would overwrite the bookmark in mark2.
        call.KeyValues = &mark;
        call.PartialKey = true;
        call.Found = true;
        TBVXContainedCursorKeyValues key(&Remote);
        fresh.KeyValues = &key;
        RoundTrip(call, fresh);
        EXPECT_TRUE(fresh.Found);
    }
    {
        TBVXSetRangeCall call, fresh;
        position(call, fresh);
        call.StartValues = &mark;
        call.EndValues = &mark;
        // Writing can use the same values for both ends of the range, but reading needs two
        // objects, as the second end would otherwise replace the first.
        TBVXContainedCursorKeyValues a(&Remote), b(&Remote);
        fresh.StartValues = &a;
        fresh.EndValues = &b;
        RoundTrip(call, fresh);
    }
    {
        TBVXSetSequenceRangeCall call, fresh;
        position(call, fresh);
        call.First = 2;
        call.Last = 9;
        RoundTrip(call, fresh);
    }
    {
        TBVXApplyCachedUpdatesCall call, fresh;
        position(call, fresh);
        call.Flag = true;
        call.Updates = "cache";
        RoundTrip(call, fresh);
    }
    {
        TBVXSaveToStreamCall call, fresh;
        position(call, fresh);
        call.Data = "cursor image";
        RoundTrip(call, fresh);
    }
    {
        TBVXInsertRowCall call, fresh;
        call.Row.Row = C.CurrentRow.get();
        call.Row.Blobs = {{4, "n"}};
        fresh.Row.Row = Remote.CurrentRow.get();
        // Block reads row 1 into C.CurrentRow, the object call.Row.Row already points at. The
        // request written next therefore carries that same row.
        call.Result.Block = Block(1, 1, false);
        RoundTrip(call, fresh);
    }
    {
        TBVXLockRowCall call, fresh;
        call.Row.Row = C.CurrentRow.get();
        fresh.Row.Row = Remote.CurrentRow.get();
        call.LockArg1 = 1;
        call.LockArg2 = 2;
        RoundTrip(call, fresh);
        // Older clients send no lock arguments; the server takes -1 and -1.
        TBVXLockRowCall old;
        old.Row.Row = Remote.CurrentRow.get();
        // Set to 5 so that the -1 below shows the reader storing a fallback, not merely leaving
        // the field alone.
        old.LockArg1 = 5;
        TBVXMemoryStream s;
        // The call has 1 and 2 as its lock arguments, but at 2.03 the writer leaves them out.
        WriteRequest(s, call, BVX_PROTOCOL_2_03);
        s.SetPosition(0);
        ReadRequest(s, old, BVX_PROTOCOL_2_03);
        EXPECT_EQ(s.Remaining(), 0);
        EXPECT_EQ(old.LockArg1, -1);
        EXPECT_EQ(old.LockArg2, -1);
    }
    {
        TBVXInitializeRowCall call, fresh;
        call.Row = C.CurrentRow.get();
        fresh.Row = Remote.CurrentRow.get();
        RoundTrip(call, fresh);
        TBVXMemoryStream flagged, plain;
        WriteReply(flagged, call, BVX_PROTOCOL_2_05);
        WriteReply(plain, call, BVX_PROTOCOL_2_04);
        // Checks merely that 2.05 changes the reply to the same call; the round trip above covers
        // reading it at the newest version.
        EXPECT_NE(Content(flagged), Content(plain));
    }
    {
        TBVXReadBlobCall call;
        call.Arg1 = 4;
        call.Arg2 = 1;
        call.Arg3 = true;
        call.Data = "blob";
        RoundTrip(call);
        TBVXCreateFilterCall filter;
        filter.Expression = "Qty > 10";
        filter.Option3 = true;
        filter.Filter = 2;
        RoundTrip(filter);
    }
}

// The catalog lists write their newest image whatever the version, so the
// gates are shown with a table without columns; a full image is read in
// CursorOpenWithAndWithoutACursor.
TEST(Calls, OpenTableReplyFollowsTheServersVersion) {
    TMemoryCursor server{"Empty"};
    TBVXOpenTableCall call;
    call.Cursor = 6;
    call.CursorReadOnly = true;
    call.AttachCursorLists(server);
    call.State = {0, false, 0, false, 4, 4};
    // Writes the cursor columns by themselves to learn how many bytes they take, so the sizes
    // expected below need no fixed number.
    TBVXMemoryStream lists;
    TBVXFieldWriter w(lists, BVX_PROTOCOL_VERSION);
    w.Objects(server.CursorColumns.get(), "cursor columns");
    const int32_t cursorColumnsSize = lists.Size();
    struct TCase {
        int64_t version;
        bool readOnly, cursorColumns;
    };
    int32_t sizeOf105 = 0;
    // The 1.05 case must stay first, because the later sizes are measured against it. 1.06 adds
    // the read-only byte, 2.03 adds the cursor columns, and 2.05 adds nothing more.
    for (const TCase& c : std::vector<TCase>{{10500, false, false},
                                             {BVX_PROTOCOL_1_06, true, false},
                                             {BVX_PROTOCOL_2_03, true, true},
                                             {BVX_PROTOCOL_2_05, true, true}}) {
        SCOPED_TRACE(c.version);
        TBVXMemoryStream s;
        WriteReply(s, call, c.version);
        if (c.version == 10500) sizeOf105 = s.Size();
        EXPECT_EQ(s.Size(),
                  sizeOf105 + (c.readOnly ? 1 : 0) + (c.cursorColumns ? cursorColumnsSize : 0));
        s.SetPosition(0);
        TMemoryCursor client{"x"};
        TBVXOpenTableCall back;
        back.AttachCursorLists(client);
        // Stops here if the read fails, since the checks below would then look at fields that were
        // never filled.
        ASSERT_EQ(ErrorOf([&] { ReadReply(s, back, c.version); }), 0);
        EXPECT_EQ(s.Remaining(), 0);
        EXPECT_EQ(back.Cursor, 6);
        // The server sent true each time. At 1.05 the field is not in the reply, so the client's
        // call keeps false.
        EXPECT_EQ(back.CursorReadOnly, c.readOnly);
        EXPECT_EQ(back.State, call.State);
    }
}

// A reply whose lists do not load together is a damaged message: an index on
// a column the reply's column list lacks gives 601, whatever the version.
TEST(Calls, OpenTableReplyWithAnIndexOnAMissingColumnIsCorrupt) {
    // Both tables have ID, but only full has Qty and the index on it. Combining narrow's columns
    // with full's index gives a reply whose parts are well formed and do not fit together.
    TMemoryCursor full{"Full"}, narrow{"Narrow"};
    full.AddColumn("ID", DATATYPE_INTEGER);
    full.AddColumn("Qty", DATATYPE_INTEGER);
    full.AddIndex("ByQty", itIndex, {"Qty"});
    full.Open();
    narrow.AddColumn("ID", DATATYPE_INTEGER);
    narrow.Open();
    for (const int64_t version : {BVX_PROTOCOL_1_02, BVX_PROTOCOL_VERSION}) {
        SCOPED_TRACE(version);
        TBVXOpenTableCall call;
        call.Cursor = 6;
        call.AttachCursorLists(narrow);
        TBVXMemoryStream good, damaged;
        WriteReply(good, call, version);
        // Swaps only the index list, after the good reply has been written, so this is the one
        // difference between the two replies.
        call.Indexes = full.Indexes.get();
        WriteReply(damaged, call, version);
        // The good reply is read in the same way and must give no error, which ties the 601 to the
        // index and not to the version or the set-up.
        for (TBVXMemoryStream* s : {&good, &damaged}) {
            s->SetPosition(0);
            TMemoryCursor client{"x"};
            TBVXOpenTableCall back;
            back.AttachCursorLists(client);
            EXPECT_EQ(ErrorOf([&] { ReadReply(*s, back, version); }), s == &good ? 0 : 601);
        }
    }
}

TEST(Calls, StartTransactionAndDebugScriptGates) {
    struct TCase {
        int64_t version;
        int32_t extra;  // bytes the gated field adds
    };
    for (const TCase& c : std::vector<TCase>{{BVX_PROTOCOL_2_02, 0}, {BVX_PROTOCOL_2_03, 4}}) {
        TBVXStartTransactionCall call;
        call.Tables = {"T"};
        call.Option = 7;
        TBVXMemoryStream s;
        WriteRequest(s, call, c.version);
        // The database takes 4 bytes, the list count 4 and the item "T" 4 + 1, which makes 13
        // bytes at 2.02 and 17 at 2.03 with the option.
        EXPECT_EQ(s.Size(), 4 + 4 + 5 + c.extra);
        s.SetPosition(0);
        TBVXStartTransactionCall back;
        ReadRequest(s, back, c.version);
        EXPECT_EQ(s.Remaining(), 0);
        // A server reading an older request sees -1, which it can tell apart from an option that
        // was sent, such as 7.
        EXPECT_EQ(back.Option, c.extra ? 7 : -1);
    }
    TBVXParamValues none;
    for (int64_t version : {BVX_PROTOCOL_2_01, BVX_PROTOCOL_2_02}) {
        TBVXDebugScriptCall call;
        call.Params = &none;
        call.DebugOption = true;
        TBVXMemoryStream s;
        WriteRequest(s, call, version);
        // 12 bytes at 2.01 and 13 at 2.02. DebugOption is true in both, so the version decides
        // whether its byte is written, not the value.
        EXPECT_EQ(s.Size(), 4 + 4 + (version >= BVX_PROTOCOL_2_02 ? 1 : 0) + 4);
    }
}

// Each gate adds its field's bytes at the gate's version and not before,
// and a reader at the same version takes the payload whole.
TEST(Calls, GatedFieldsAppearAtTheirVersion) {
    TBVXParamValues params;
    AddParam(params, "Out", PARAM_DIRECTION_OUTPUT, DATATYPE_INTEGER)->SetAsInteger(6);
    TBVXMemoryStream outImage;
    // The image of the output values alone, measured here because its size is what the statement
    // reply gains at 1.06.
    params.SaveOutputValues(outImage);
    // Hides the call's type behind two functions, so that calls of different types fit in one
    // table.
    struct TCase {
        const char* name;
        int64_t before;  // the version below the gate
        int64_t gate;
        int32_t added;  // bytes the gated field takes
        std::function<void(TBVXMemoryStream&, int64_t)> write;
        std::function<void(TBVXMemoryStream&, int64_t)> read;
    };
    // A case of call type C whose request (or reply) carries the gate;
    // Setup points the call's parameter fields at the list.
    auto gateCase = [&]<class C>(const char* Name, int64_t Before, int64_t Gate, int32_t Added,
                                 bool InRequest, C*) {
        // Attaches the list to whichever of the two pointers the call type has; the requires
        // checks drop the assignment for types without that field. The last parameter of gateCase
        // serves to name the type C, and its null value is never used.
        auto setup = [&](C& Call) {
            if constexpr (requires { Call.Params; }) Call.Params = &params;
            if constexpr (requires { Call.OutParams; }) Call.OutParams = &params;
        };
        return TCase{Name,
                     Before,
                     Gate,
                     Added,
                     [=](TBVXMemoryStream& S, int64_t V) {
                         // A new call for each write, with its plain fields at their defaults. The
                         // gated field must take up its bytes even so.
                         C call;
                         setup(call);
                         InRequest ? WriteRequest(S, call, V) : WriteReply(S, call, V);
                     },
                     [=](TBVXMemoryStream& S, int64_t V) {
                         C call;
                         setup(call);
                         InRequest ? ReadRequest(S, call, V) : ReadReply(S, call, V);
                     }};
    };
    // Each pair brackets one gate as closely as possible, for example 10500 and 1.06. If another
    // field of the same call changed between the two versions, the difference in size would no
    // longer match.
    const std::vector<TCase> cases = {
        gateCase("Execute Procedure want flags", 10100, BVX_PROTOCOL_1_02, 3, true,
                 static_cast<TBVXExecuteProcedureCall*>(nullptr)),
        gateCase("Execute Procedure time", 10500, BVX_PROTOCOL_1_06, 4, false,
                 static_cast<TBVXExecuteProcedureCall*>(nullptr)),
        gateCase("Execute Script time", 10500, BVX_PROTOCOL_1_06, 4, false,
                 static_cast<TBVXExecuteScriptCall*>(nullptr)),
        gateCase("Execute Statement output values", 10500, BVX_PROTOCOL_1_06, outImage.Size(),
                 false, static_cast<TBVXExecuteStatementCall*>(nullptr)),
        gateCase("Refresh Cursor changed", 20000, BVX_PROTOCOL_2_01, 1, false,
                 static_cast<TBVXRefreshCursorCall*>(nullptr)),
        gateCase("Debug Script option", 20100, BVX_PROTOCOL_2_02, 1, true,
                 static_cast<TBVXDebugScriptCall*>(nullptr)),
    };
    for (const TCase& c : cases) {
        TBVXMemoryStream old, gated;
        c.write(old, c.before);
        c.write(gated, c.gate);
        EXPECT_EQ(gated.Size() - old.Size(), c.added) << c.name;
        old.SetPosition(0);
        gated.SetPosition(0);
        // Each payload is read at the version it was written for. Reading one at the other version
        // would shift the fields after the gate or leave bytes over.
        c.read(old, c.before);
        c.read(gated, c.gate);
        EXPECT_EQ(old.Remaining(), 0) << c.name;
        EXPECT_EQ(gated.Remaining(), 0) << c.name;
    }
}

TEST(Calls, CallbacksAndTheirAnswersRoundTrip) {
    // In a callback the request half is what the server asks and the reply half is the client's
    // answer, so the same RoundTrip covers both. The prompt and its answer have separate name and
    // password fields.
    TBVXLoginPromptCallback login;
    login.UserName = "u";
    login.Password = "p";
    login.Continue = true;
    login.Handled = true;
    login.AnswerUserName = "Admin";
    login.AnswerPassword = "secret";
    login.AnswerContinue = true;
    RoundTrip(login);
    EXPECT_EQ(TBVXLoginPromptCallback::Code, 9000);
    EXPECT_EQ(TBVXLoginPromptCallback::AnswerCode, 9998);
    TBVXProgressCallback progress;
    progress.PercentDone = 40;
    progress.Continue = false;
    RoundTrip(progress);
    EXPECT_EQ(TBVXProgressCallback::AnswerCode, 9999);
    TBVXStatusMessageCallback status;
    status.Text = "working";
    RoundTrip(status);
    TBVXLogMessageCallback log;
    log.Text = "line";
    RoundTrip(log);
    EXPECT_EQ(TBVXLogMessageCallback::Code, 9003);
    TBVXScriptEndCallback end;
    end.Flag = true;
    RoundTrip(end);

    // A script break carries the error's text and place only with an error.
    TBVXScriptBreakCallback plain;
    plain.Line = 12;
    // Set although ErrorCode is 0, to show that the code decides what is sent and not whether
    // there is a text.
    plain.ErrorMessage = "not sent";
    TBVXMemoryStream s;
    WriteRequest(s, plain, BVX_PROTOCOL_VERSION);
    EXPECT_EQ(Hex(s), "0c 00 00 00 00 00 00 00");
    TBVXScriptBreakCallback error;
    error.Line = 12;
    error.ErrorCode = 700;
    error.ErrorMessage = "bad";
    error.ErrorLine = 12;
    error.ErrorColumn = 5;
    RoundTrip(error);
}

TEST(Calls, FailureRepliesFollowTheClientsVersion) {
    struct TCase {
        int64_t version;
        int32_t size;  // of the payload
        int32_t line, column;
    };
    // The text "bad" takes 4 + 3 bytes. From 1.09 on, line and column add 4 bytes each, giving 15
    // instead of 7.
    for (const TCase& c :
         std::vector<TCase>{{10800, 4 + 3, 0, 0}, {BVX_PROTOCOL_1_09, 4 + 3 + 8, 3, 9}}) {
        TBVXFailureReply reply{700, "bad", 3, 9};
        TBVXMemoryStream s;
        WriteFailureReply(s, reply, c.version);
        EXPECT_EQ(s.Size(), c.size);
        s.SetPosition(0);
        TBVXFailureReply back;
        // The payload has no room for the code, as the sizes above show, so the caller has to set
        // it before the reply is raised.
        back.Code = 700;
        ReadFailureReply(s, back, c.version);
        EXPECT_EQ(back.Message, "bad");
        EXPECT_EQ(back.Line, c.line);
        EXPECT_EQ(back.Column, c.column);
        try {
            // Turns the reply back into the engine error, so the client's caller can catch it like
            // a local one.
            RaiseFailureReply(back);
            ADD_FAILURE();
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 700);
            EXPECT_EQ(e.ErrorMsg, "bad");
            EXPECT_EQ(e.ErrorLine, c.line);
        }
    }
    // The 1103 of an unknown request carries its message only.
    const std::string text = "An invalid or unknown request was sent to the server";
    TBVXMemoryStream only;
    Fill(only, Le32(static_cast<int32_t>(text.size())) + text);
    // Line and column start at 7 so that the zeros below show the reader clearing them when the
    // message ends after its text, even at the newest version.
    TBVXFailureReply back{1103, "", 7, 7};
    ReadFailureReply(only, back, BVX_PROTOCOL_VERSION);
    EXPECT_EQ(back.Message, text);
    EXPECT_EQ(back.Line, 0);
    EXPECT_EQ(back.Column, 0);
    // A message whose count runs past the reply is refused.
    TBVXMemoryStream bad;
    // The count claims 100 bytes and five follow. Even while reading a failure, damage is reported
    // as 601 and does not pass as the 1103 it was meant to be.
    Fill(bad, Le32(100) + "short");
    TBVXFailureReply damaged{1103, "", 0, 0};
    EXPECT_EQ(ErrorOf([&] { ReadFailureReply(bad, damaged, BVX_PROTOCOL_VERSION); }), 601);
}

}  // namespace
}  // namespace requests_test
}  // namespace dbengine
