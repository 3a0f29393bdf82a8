/*
 * Turns the fields of a request message into bytes and back, and packs cursor rows into blocks of
 * equal-sized entries. The writer and the reader have matching field methods over a memory stream;
 * plain fields carry no tag, so they must be read in the order and with the types they were
 * written. The reader checks the bytes left before it takes a plain field and reports a short
 * message as corrupt, naming the request code. A row block is filled by adding entries and then
 * finished, which sets the offset of its starting entry.
 */
#include "dbengine/net/requestfields.h"

#include <cstring>

#include "dbengine/catalog/catalogbase.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/foundation/valuelists.h"

namespace dbengine {

namespace {

// A null object is a mistake of the calling side, not damage in the message, so it raises a plain
// exception instead of the corrupt-object error.
template <class T>
T& Present(T* Object, const char* Field) {
    if (Object == nullptr)
        throw platform::Exception(std::string("Missing object for the ") + Field + " field");
    return *Object;
}

}  // namespace

// ---- TBVXFieldWriter ----

TBVXFieldWriter::TBVXFieldWriter(TBVXMemoryStream& AStream, int64_t APeerVersion)
    : Stream(AStream), PeerVersion(APeerVersion) {}

// The plain field methods take a non-const reference although they only read it, which keeps their
// signatures equal to the reader's.
void TBVXFieldWriter::I32(int32_t& Value) {
    Stream.WriteInteger(Value);
}
void TBVXFieldWriter::U32(uint32_t& Value) {
    Stream.WriteCardinal(Value);
}
void TBVXFieldWriter::I64(int64_t& Value) {
    Stream.WriteInt64(Value);
}
void TBVXFieldWriter::Dbl(double& Value) {
    Stream.WriteFloat(Value);
}
void TBVXFieldWriter::Dec(int64_t& Value) {
    Stream.WriteCurrency(Value);
}
void TBVXFieldWriter::Bool(bool& Value) {
    Stream.WriteBoolean(Value);
}
void TBVXFieldWriter::Byte(uint8_t& Value) {
    Stream.WriteByte(Value);
}
void TBVXFieldWriter::Str(std::string& Value) {
    Stream.WriteString(Value);
}
void TBVXFieldWriter::Bytes(std::string& Value) {
    Stream.WriteString(Value);
}

// The count goes first, then each string with its own length; an empty list is just a zero count.
void TBVXFieldWriter::StrList(std::vector<std::string>& Value) {
    Stream.WriteInteger(static_cast<int32_t>(Value.size()));
    for (const std::string& item : Value) Stream.WriteString(item);
}

void TBVXFieldWriter::Values(TBVXValues* Values) {
    Present(Values, "values").SaveToStream(Stream);
}

void TBVXFieldWriter::Objects(TBVXConfigObjects* List, const char* Field) {
    TBVXConfigObjects& list = Present(List, Field);
    // A list of catalog objects writes the form the peer's version reads, for
    // this image only; a table's own lists keep their catalog's version.
    auto* catalogList = dynamic_cast<TBVXCatalogObjects*>(&list);
    if (catalogList == nullptr) {
        list.SaveToStream(Stream, false);
        return;
    }
    // The list outlives this message, so its own PeerVersion is put back on success and on failure
    // alike; otherwise a later save would use this peer's form.
    const int64_t held = catalogList->PeerVersion;
    catalogList->PeerVersion = PeerVersion;
    try {
        list.SaveToStream(Stream, false);
    } catch (...) {
        catalogList->PeerVersion = held;
        throw;
    }
    catalogList->PeerVersion = held;
}

void TBVXFieldWriter::Params(TBVXParamValues* Params) {
    Present(Params, "parameters").SaveToStream(Stream);
}

void TBVXFieldWriter::OutParams(TBVXParamValues* Params) {
    Present(Params, "output parameters").SaveOutputValues(Stream);
}

// Flagged is not written here, so the reading side must pass the same value.
void TBVXFieldWriter::Row(TBVXCursorRow* Row, bool Flagged) {
    Present(Row, "row").SaveToStreamEx(Stream, Flagged);
}

void TBVXFieldWriter::StoreFiles(TBVXStoreFilesList* List) {
    Present(List, "store files").SaveToStream(Stream);
}

// ---- TBVXFieldReader ----

TBVXFieldReader::TBVXFieldReader(TBVXMemoryStream& AStream, int64_t APeerVersion, int32_t ACode)
    : Stream(AStream), PeerVersion(APeerVersion), Code(ACode) {}

void TBVXFieldReader::RaiseCorrupt(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::ObjectCorrupt, {"message", std::to_string(Code), Detail});
}

void TBVXFieldReader::Expect(bool Condition, const char* Detail) {
    if (!Condition) RaiseCorrupt(Detail);
}

// Runs before anything is consumed, so the reported offset is the start of the field. A negative
// count is refused as well.
void TBVXFieldReader::Need(int64_t Count, const char* Field) {
    if (Count < 0 || Stream.Remaining() < Count)
        RaiseCorrupt(std::string("the ") + Field + " at offset " +
                     std::to_string(Stream.Position()) + " runs past the message");
}

int32_t TBVXFieldReader::ReadCount(int32_t ItemSize, const char* Field) {
    Need(4, Field);
    const int32_t count = Stream.ReadInteger();
    // ItemSize is the least number of bytes one item can take and must not be zero. Dividing
    // avoids the overflow that count * ItemSize could cause: with 10 bytes left and items of 4, a
    // count of 2 passes and 3 is refused.
    if (count < 0 || count > Stream.Remaining() / ItemSize)
        RaiseCorrupt(std::string("the ") + Field + " count " + std::to_string(count) +
                     " runs past the message");
    return count;
}

void TBVXFieldReader::I32(int32_t& Value) {
    // As in the other fixed-size readers, the check comes first, so a short message raises before
    // Value changes.
    Need(4, "Int32 field");
    Value = Stream.ReadInteger();
}

void TBVXFieldReader::U32(uint32_t& Value) {
    Need(4, "UInt32 field");
    Value = Stream.ReadCardinal();
}

void TBVXFieldReader::I64(int64_t& Value) {
    Need(8, "Int64 field");
    Value = Stream.ReadInt64();
}

void TBVXFieldReader::Dbl(double& Value) {
    Need(8, "Double field");
    Value = Stream.ReadFloat();
}

void TBVXFieldReader::Dec(int64_t& Value) {
    Need(8, "Decimal field");
    Value = Stream.ReadCurrency();
}

void TBVXFieldReader::Bool(bool& Value) {
    Need(1, "Boolean field");
    Value = Stream.ReadBoolean();
}

void TBVXFieldReader::Byte(uint8_t& Value) {
    Need(1, "Byte field");
    Value = Stream.ReadByte();
}

void TBVXFieldReader::Str(std::string& Value) {
    const int32_t count = ReadCount(1, "string");
    // The bytes are copied straight out of the stream's memory, which does not move its position;
    // the line after must skip them or the next field would start inside this string.
    Value.assign(reinterpret_cast<const char*>(Stream.Memory) + Stream.Position(),
                 static_cast<size_t>(count));
    Stream.SetPosition(Stream.Position() + count);
}

void TBVXFieldReader::Bytes(std::string& Value) {
    const int32_t count = ReadCount(1, "byte block");
    Value.assign(reinterpret_cast<const char*>(Stream.Memory) + Stream.Position(),
                 static_cast<size_t>(count));
    Stream.SetPosition(Stream.Position() + count);
}

void TBVXFieldReader::StrList(std::vector<std::string>& Value) {
    // Four bytes is the smallest string, a bare length of zero. This bounds the reserve below by
    // the message size: 40 bytes left allow at most 10 items.
    const int32_t count = ReadCount(4, "string list");
    Value.clear();
    Value.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        std::string item;
        Str(item);
        Value.push_back(std::move(item));
    }
}

// For a field that may be absent at the very end of a message: nothing left gives 0, while one to
// three leftover bytes still raise. It can only be the last field, since any following bytes would
// be taken as its value.
void TBVXFieldReader::TrailingI32(int32_t& Value) {
    if (Stream.Remaining() == 0) {
        Value = 0;
        return;
    }
    I32(Value);
}

void TBVXFieldReader::Values(TBVXValues* Values) {
    Present(Values, "values").LoadFromStream(Stream);
}

void TBVXFieldReader::Objects(TBVXConfigObjects* List, const char* Field) {
    TBVXConfigObjects& list = Present(List, Field);
    if (auto* catalogList = dynamic_cast<TBVXCatalogObjects*>(&list);
        catalogList != nullptr && catalogList->Catalog == nullptr)
        catalogList->OwnVersion = PeerVersion;
    try {
        list.LoadFromStream(Stream);
    } catch (const EBVXException& e) {
        // A list whose image names an object the message does not hold (an
        // index on a missing column, say), repeats a name or passes a maximum
        // is a damaged message, not a fault of a catalog; a metadata error of
        // the image already says the image is not valid.
        if (e.ErrorCode == 601 || e.ErrorCode == 100) throw;
        RaiseCorrupt(std::string("the ") + Field + " do not load: " + e.what());
    }
}

void TBVXFieldReader::Params(TBVXParamValues* Params) {
    Present(Params, "parameters").LoadFromStream(Stream);
}

// The statement, procedure and script runs pass the same list here that they sent as input, so the
// output values land in the caller's own parameters.
void TBVXFieldReader::OutParams(TBVXParamValues* Params) {
    Present(Params, "output parameters").LoadOutputValues(Stream);
}

void TBVXFieldReader::Row(TBVXCursorRow* Row, bool Flagged) {
    Present(Row, "row").LoadFromStreamEx(Stream, Flagged);
}

void TBVXFieldReader::StoreFiles(TBVXStoreFilesList* List) {
    Present(List, "store files").LoadFromStream(Stream);
}

// ---- TBVXRowBlock ----

void TBVXRowBlock::Clear() {
    Bof = false;
    Eof = false;
    Entries.clear();
    Offset = 0;
}

// The image is saved unflagged, as LoadRowAt expects. The entry size given to the other methods
// must be this image's size plus 4 for the row number.
void TBVXRowBlock::AddEntry(int32_t RowNumber, TBVXCursorRow& Row) {
    TBVXMemoryStream image;
    Row.SaveToStreamEx(image, false);
    AddEntry(RowNumber, std::string(reinterpret_cast<const char*>(image.Memory),
                                    static_cast<size_t>(image.Size())));
}

void TBVXRowBlock::AddEntry(int32_t RowNumber, const std::string& RowImage) {
    char number[4];
    const auto n = static_cast<uint32_t>(RowNumber);
    // Lowest byte first, whatever the machine's byte order: row 258 is stored as 02 01 00 00. The
    // unsigned copy lets a negative number pass through the shifts and come back unchanged.
    for (int i = 0; i < 4; ++i) number[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    Entries.append(number, 4);
    Entries.append(RowImage);
}

void TBVXRowBlock::Finish(bool Backward, int32_t EntrySize) {
    // A backward block starts at its last entry: three entries of 20 bytes make 60, so the offset
    // is 40. A forward or empty block starts at 0.
    Offset = Backward && !Entries.empty() ? static_cast<int32_t>(Entries.size()) - EntrySize : 0;
}

int32_t TBVXRowBlock::EntryCount(int32_t EntrySize) const {
    // An entry of 4 bytes or fewer has no room for an image; testing that first also keeps a zero
    // size out of the remainder. With a size of 20, 60 bytes give 3 entries and 50 bytes raise.
    if (EntrySize <= 4 || Entries.size() % static_cast<size_t>(EntrySize) != 0)
        RaiseError(TBVXErrorMessage::ObjectCorrupt,
                   {"row block", std::to_string(Entries.size()), "its entries are not whole"});
    return static_cast<int32_t>(Entries.size() / static_cast<size_t>(EntrySize));
}

void TBVXRowBlock::CheckEntry(int32_t EntryOffset, int32_t EntrySize) const {
    // The sign is tested before the casts, as a negative offset would become a huge size_t. With
    // 60 bytes and entries of 20, offsets 0, 20 and 40 pass, 30 is not on a boundary, and 60 fails
    // because it would end at 80.
    if (EntrySize <= 4 || EntryOffset < 0 || EntryOffset % EntrySize != 0 ||
        static_cast<size_t>(EntryOffset) + static_cast<size_t>(EntrySize) > Entries.size())
        RaiseError(TBVXErrorMessage::ObjectCorrupt,
                   {"row block", std::to_string(Entries.size()),
                    "no whole entry at offset " + std::to_string(EntryOffset)});
}

int32_t TBVXRowBlock::RowNumberAt(int32_t EntryOffset, int32_t EntrySize) const {
    CheckEntry(EntryOffset, EntrySize);
    uint32_t n = 0;
    // The cast to uint8_t matters where char is signed: a byte of FF would otherwise widen to a
    // negative value and set all the higher bits.
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(
                 static_cast<uint8_t>(Entries[static_cast<size_t>(EntryOffset + i)]))
             << (8 * i);
    return static_cast<int32_t>(n);
}

std::string TBVXRowBlock::RowImageAt(int32_t EntryOffset, int32_t EntrySize) const {
    CheckEntry(EntryOffset, EntrySize);
    return Entries.substr(static_cast<size_t>(EntryOffset) + 4, static_cast<size_t>(EntrySize) - 4);
}

void TBVXRowBlock::LoadRowAt(int32_t EntryOffset, int32_t EntrySize, TBVXCursorRow& Row) const {
    const std::string image = RowImageAt(EntryOffset, EntrySize);
    TBVXMemoryStream stream;
    stream.Write(image.data(), static_cast<int32_t>(image.size()));
    // Back to the start, since loading reads from the current position and the write left it
    // behind the image.
    stream.SetPosition(0);
    Row.LoadFromStreamEx(stream, false);
}

// ---- TBVXCursorOpen ----

void TBVXCursorOpen::AttachCursor(TBVXCursor& Cursor) {
    // These are borrowed pointers: the cursor keeps its lists and must stay alive until the reply
    // is read.
    Columns = Cursor.Columns.get();
    CursorColumns = Cursor.CursorColumns.get();
    Indexes = Cursor.Indexes.get();
}

}  // namespace dbengine
