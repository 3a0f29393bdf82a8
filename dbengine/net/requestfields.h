// The fields of the client/server protocol's requests and replies: the typed
// writer and the bounds-checked reader both ends share, and the composite
// fields many requests carry. One field list per request serves both
// directions: each request names its fields once in a template over the
// field writer or reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/foundation/stream.h"

namespace dbengine {

class TBVXConfigObjects;
class TBVXCursor;
class TBVXCursorRow;
class TBVXParamValues;
class TBVXStoreFilesList;
class TBVXValues;

// Protocol versions (fixed point, times 10,000) at which fields were added.
constexpr int64_t BVX_PROTOCOL_1_02 = 10200;
constexpr int64_t BVX_PROTOCOL_1_06 = 10600;
constexpr int64_t BVX_PROTOCOL_1_09 = 10900;
constexpr int64_t BVX_PROTOCOL_2_01 = 20100;
constexpr int64_t BVX_PROTOCOL_2_02 = 20200;
constexpr int64_t BVX_PROTOCOL_2_03 = 20300;
constexpr int64_t BVX_PROTOCOL_2_04 = 20400;
constexpr int64_t BVX_PROTOCOL_2_05 = 20500;
// What this system sends in its handshakes.
constexpr int64_t BVX_PROTOCOL_VERSION = BVX_PROTOCOL_2_05;
constexpr int32_t BVX_PROTOCOL_BUILD = 9;

// TBVXFieldWriter: writes fields at the stream's position, in the form the
// peer of version PeerVersion reads.
//
// Ownership: Stream and the objects handed to it are borrowed.
// Failures: none of its own; a composite field without its object raises the
// plain platform::Exception "Missing object for the <field> field".
class TBVXFieldWriter {
  public:
    static constexpr bool Reading = false;

    TBVXFieldWriter(TBVXMemoryStream& AStream, int64_t APeerVersion);

    TBVXMemoryStream& Stream;
    int64_t PeerVersion;

    // Whether a field added at Gate goes on the wire.
    bool Reaches(int64_t Gate) const { return PeerVersion >= Gate; }

    void I32(int32_t& Value);
    void U32(uint32_t& Value);
    void I64(int64_t& Value);
    void Dbl(double& Value);
    void Dec(int64_t& Value);  // the value times 10,000
    void Bool(bool& Value);
    void Byte(uint8_t& Value);
    void Str(std::string& Value);
    // I32 n, then n raw bytes.
    void Bytes(std::string& Value);
    // I32 count, then count x Str.
    void StrList(std::vector<std::string>& Value);
    // I32 read the way a message-only reply allows (see the reader).
    void TrailingI32(int32_t& Value) { I32(Value); }
    // Conditions only a reader checks.
    void Expect(bool, const char*) {}

    // Composite fields through their objects' own stream forms; a list of
    // catalog objects writes the form of PeerVersion.
    void Values(TBVXValues* Values);
    void Objects(TBVXConfigObjects* List, const char* Field);
    void Params(TBVXParamValues* Params);
    void OutParams(TBVXParamValues* Params);
    // A cursor row's plain or flagged form.
    void Row(TBVXCursorRow* Row, bool Flagged);
    void StoreFiles(TBVXStoreFilesList* List);
};

// TBVXFieldReader: reads fields from the stream's position; every count is
// checked against the bytes the message still holds before anything is
// taken or made for it.
//
// Ownership: Stream and the objects handed to it are borrowed.
// Failures: a field that runs past the message, or a count (of a Str, of
// Bytes(n), of a list) that is negative or larger than the message can hold,
// raises 601 "The message <Code> is corrupt (<detail>)"; the position is then
// undefined. The composite fields raise what their objects' loads raise.
class TBVXFieldReader {
  public:
    static constexpr bool Reading = true;

    TBVXFieldReader(TBVXMemoryStream& AStream, int64_t APeerVersion, int32_t ACode);

    TBVXMemoryStream& Stream;
    int64_t PeerVersion;
    int32_t Code;

    bool Reaches(int64_t Gate) const { return PeerVersion >= Gate; }

    void I32(int32_t& Value);
    void U32(uint32_t& Value);
    void I64(int64_t& Value);
    void Dbl(double& Value);
    void Dec(int64_t& Value);
    void Bool(bool& Value);
    void Byte(uint8_t& Value);
    void Str(std::string& Value);
    void Bytes(std::string& Value);
    void StrList(std::vector<std::string>& Value);
    // 0 when the message has ended exactly here (a reply that carries its
    // message only), else a checked I32.
    void TrailingI32(int32_t& Value);
    // Raises the corrupt-message error with Detail unless Condition holds.
    void Expect(bool Condition, const char* Detail);

    void Values(TBVXValues* Values);
    // A list without a catalog takes PeerVersion as the version of its image;
    // a list that does not load gives the corrupt-message error (a mapped
    // list keeps its metadata error).
    void Objects(TBVXConfigObjects* List, const char* Field);
    void Params(TBVXParamValues* Params);
    void OutParams(TBVXParamValues* Params);
    void Row(TBVXCursorRow* Row, bool Flagged);
    void StoreFiles(TBVXStoreFilesList* List);

    [[noreturn]] void RaiseCorrupt(const std::string& Detail);

  private:
    // Raises unless Count bytes remain.
    void Need(int64_t Count, const char* Field);
    // A count read for a list whose every item takes at least ItemSize bytes.
    int32_t ReadCount(int32_t ItemSize, const char* Field);
};

// ---- composite fields ----

// CursorPosition: the client's current row.
struct TBVXCursorPosition {
    TBVXValues* Bookmark = nullptr;  // borrowed
    bool Bof = false;
    bool Eof = false;

    template <class F>
    void Fields(F& f) {
        f.Values(Bookmark);
        f.Bool(Bof);
        f.Bool(Eof);
    }
};

// CursorState: what the client keeps of the server cursor after a move.
struct TBVXCursorState {
    int32_t ActiveIndex = -1;
    bool Filtered = false;
    double FilterTime = 0;  // ms
    bool RangeActive = false;
    int32_t RowCount = 0;
    int32_t TotalRowCount = 0;

    template <class F>
    void Fields(F& f) {
        f.I32(ActiveIndex);
        f.Bool(Filtered);
        f.Dbl(FilterTime);
        f.Bool(RangeActive);
        f.I32(RowCount);
        f.I32(TotalRowCount);
    }
    bool operator==(const TBVXCursorState&) const = default;
};

// RowBlock: rows read in one go. Entries holds, per row, I32 row number and
// the row's plain stream form, all of one length (EntrySize = 4 + the
// length of the row's plain form); Offset names the client's current entry.
//
// Failures: reading a block whose Offset lies outside its entries raises
// the corrupt-message error; the entry accessors raise 601 for an offset
// that does not start a whole entry.
struct TBVXRowBlock {
    bool Bof = false;
    bool Eof = false;
    std::string Entries;
    int32_t Offset = 0;

    template <class F>
    void Fields(F& f) {
        f.Bool(Bof);
        f.Bool(Eof);
        f.Bytes(Entries);
        f.I32(Offset);
        f.Expect(Entries.empty() ? Offset == 0
                                 : Offset >= 0 && static_cast<size_t>(Offset) + 4 <= Entries.size(),
                 "the row block's offset lies outside its entries");
    }

    // Server side: empties the block.
    void Clear();
    void AddEntry(int32_t RowNumber, TBVXCursorRow& Row);
    void AddEntry(int32_t RowNumber, const std::string& RowImage);
    // Sets Offset: 0 for a forward read, the last entry for a backward one
    // (Entries size - EntrySize, which is 0 for one entry); 0 when empty.
    void Finish(bool Backward, int32_t EntrySize);

    // Client side: the number of entries, and the entry at an offset.
    int32_t EntryCount(int32_t EntrySize) const;
    int32_t RowNumberAt(int32_t EntryOffset, int32_t EntrySize) const;
    void LoadRowAt(int32_t EntryOffset, int32_t EntrySize, TBVXCursorRow& Row) const;
    // The plain row image of the entry at EntryOffset.
    std::string RowImageAt(int32_t EntryOffset, int32_t EntrySize) const;

  private:
    void CheckEntry(int32_t EntryOffset, int32_t EntrySize) const;
};

// CursorOpen: a handle, and for a cursor (handle not 0) its name, flags,
// lists and state. The lists are borrowed; AttachCursor points them at a
// cursor's own.
struct TBVXCursorOpen {
    int32_t Handle = 0;
    std::string Name;
    bool ReadOnly = false;
    bool SecondCursor = false;
    TBVXConfigObjects* Columns = nullptr;
    TBVXConfigObjects* CursorColumns = nullptr;
    TBVXConfigObjects* Indexes = nullptr;
    TBVXCursorState State;

    void AttachCursor(TBVXCursor& Cursor);

    template <class F>
    void Fields(F& f) {
        f.I32(Handle);
        if (Handle == 0) return;
        f.Str(Name);
        f.Bool(ReadOnly);
        f.Bool(SecondCursor);
        f.Objects(Columns, "columns");
        f.Objects(CursorColumns, "cursor columns");
        f.Objects(Indexes, "indexes");
        State.Fields(f);
    }
};

// One changed BLOB column of a row sent by the client.
struct TBVXBlobColumn {
    int32_t Column = 0;
    std::string Data;
    bool operator==(const TBVXBlobColumn&) const = default;
};

// Row: a cursor row's stream form; a row the client sends with its changed
// BLOB columns is followed by I32 count, then per column I32 column number
// and I32 byte count with the bytes.
struct TBVXRowField {
    TBVXCursorRow* Row = nullptr;  // borrowed
    bool Flagged = false;
    bool WithBlobs = false;
    std::vector<TBVXBlobColumn> Blobs;

    template <class F>
    void Fields(F& f) {
        f.Row(Row, Flagged);
        if (!WithBlobs) return;
        int32_t count = static_cast<int32_t>(Blobs.size());
        f.I32(count);
        if constexpr (F::Reading) {
            // Each column takes at least its two I32 fields.
            f.Expect(count >= 0 && count <= f.Stream.Remaining() / 8,
                     "the BLOB column count runs past the message");
            Blobs.assign(static_cast<size_t>(count), TBVXBlobColumn());
        }
        for (TBVXBlobColumn& blob : Blobs) {
            f.I32(blob.Column);
            f.Bytes(blob.Data);
        }
    }
};

}  // namespace dbengine
