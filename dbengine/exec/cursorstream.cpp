// The local cursor's stream of rows (saved in blocks behind a signature
// header and the column names, loaded back through InsertRow in one
// table-local transaction) and its side of cached updates and of published
// updates applied from a stream.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/viewmanager.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

namespace {

// A saved row block is closed once its content passes this many bytes.
constexpr int32_t kRowBlockTarget = 65536;
// The longest header or column block a reader takes.
constexpr int32_t kFixedBlockLimit = 262144;
// The stream's version, 2.05 as a scaled decimal.
constexpr int64_t kStreamVersion = 20500;
// The header block: the signature digest and the version.
constexpr int32_t kDigestSize = 16;

const char* const kTruncated = "The stream data is truncated or invalid";
const char* const kBadSignature = "The stream signature is invalid";
const char* const kBadColumnCount = "The stream column count is invalid";
const char* const kNotWritten = "The stream data could not be written";

// Reads the length-prefixed blocks of a stream, never more than Size bytes
// from where it started. A block that Size or the stream does not hold in
// full is refused, so that no row is read from a partial block.
class TStreamBlockReader {
  public:
    TStreamBlockReader(TBVXLocalCursor& ACursor, TBVXStream& AStream, int64_t ASize)
        : Cursor(ACursor), Stream(AStream), Size(ASize) {}

    // The next block into Buffer (position 0); false when Size is used up.
    // Limited: a block above the header and column block limit is refused.
    bool Next(TBVXMemoryStream& Buffer, bool Limited) {
        if (Consumed >= Size) return false;
        int32_t Length = 0;
        if (Size - Consumed < 4 || Stream.ReadInt32(Length) != 4)
            Cursor.RaiseStreamError(kTruncated);
        const int64_t Held = std::min(Size - Consumed - 4, Stream.GetSize() - Stream.GetPosition());
        if (Length < 0 || Length > Held || (Limited && Length > kFixedBlockLimit))
            Cursor.RaiseStreamError(kTruncated);
        Buffer.SetSize(Length);
        Buffer.SetPosition(0);
        if (Length > 0 && Stream.Read(Buffer.Memory, Length) != Length)
            Cursor.RaiseStreamError(kTruncated);
        Consumed += static_cast<int64_t>(Length) + 4;
        return true;
    }

  private:
    TBVXLocalCursor& Cursor;
    TBVXStream& Stream;
    int64_t Size;
    int64_t Consumed = 0;
};

// The int32 at the buffer's position, little-endian (Remaining >= 4).
int32_t PeekInt32(const TBVXMemoryStream& Buffer, int32_t At) {
    uint32_t Value = 0;
    for (int32_t I = 3; I >= 0; --I) Value = (Value << 8) | Buffer.Memory[At + I];
    return static_cast<int32_t>(Value);
}

// Whether the value image of Value's kind at the buffer's position lies
// wholly inside the buffer: a value that runs past its block is a damaged
// stream, not a shorter value.
bool ValueImageFits(const TBVXMemoryStream& Buffer, TBVXRowValue& Value) {
    // A computed column takes no room in a row image of the stream.
    if (dynamic_cast<TBVXComputedRowValue*>(&Value)) return true;
    int32_t Left = Buffer.Remaining();
    const int32_t At = Buffer.Position();
    if (Left < 1) return false;
    if (Buffer.Memory[At] != 0) return true;  // NULL: the marker alone
    --Left;
    switch (Value.DataType) {
        case DATATYPE_CHAR:
        case DATATYPE_BYTE:
        case DATATYPE_LOB: {
            if (Left < 4) return false;
            const int32_t Length = PeekInt32(Buffer, At + 1);
            return Length >= 0 && Length <= Left - 4;
        }
        case DATATYPE_BOOLEAN:
            return Left >= 1;
        case DATATYPE_SMALLINT:
            return Left >= 2;
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            return Left >= 4;
        case DATATYPE_BIGINT:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_DAYTIME:
        case DATATYPE_FLOAT:
        case DATATYPE_DECIMAL:
            return Left >= 8;
        default:
            return true;
    }
}

// The name at the buffer's position (int32 length, then its characters),
// refused when the block does not hold it.
std::string ReadColumnName(TBVXLocalCursor& Cursor, TBVXMemoryStream& Buffer) {
    if (Buffer.Remaining() < 4) Cursor.RaiseStreamError(kTruncated);
    const int32_t Length = PeekInt32(Buffer, Buffer.Position());
    if (Length < 0 || Length > Buffer.Remaining() - 4) Cursor.RaiseStreamError(kTruncated);
    std::string Name;
    Buffer.ReadString(Name);
    return Name;
}

// The table manager whose rows the cursor shows (through a view, its base
// table's); a cursor without one cannot take updates.
TBVXTableManager& UpdatedTable(TBVXLocalCursor& Cursor) {
    auto* Table = dynamic_cast<TBVXTableManager*>(Cursor.Manager);
    if (auto* View = dynamic_cast<TBVXViewManager*>(Cursor.Manager))
        Table = dynamic_cast<TBVXTableManager*>(View->BaseTableManager);
    if (!Table) Cursor.RaiseReadOnlyError();
    return *Table;
}

// Runs Writes inside the cursor's table-local transaction: committed when
// they succeed, rolled back when anything fails (the first failure passes).
template <class Body>
void InWriteTransaction(TBVXLocalCursor& Cursor, Body Writes) {
    Cursor.BeginWrites();
    try {
        Writes();
        Cursor.CommitWrites();
    } catch (...) {
        try {
            Cursor.RollbackWrites();
        } catch (...) {
        }
        throw;
    }
}

// Applies Total bytes of published-updates entries of Stream to the
// cursor's table in one transaction; the cursor's filters and position
// follow the changed rows.
void ApplyUpdates(TBVXLocalCursor& Cursor, TBVXStream& Stream, int64_t Total,
                  bool IgnoreMissingRows, bool NeedsPrimaryKey) {
    InWriteTransaction(Cursor, [&] {
        TBVXTableManager& Table = UpdatedTable(Cursor);
        if (NeedsPrimaryKey) Table.FindPrimaryKeyIndex();
        Table.LoadUpdates(Stream, IgnoreMissingRows, Total);
        Cursor.ChangeCheck(false);
        Cursor.Resync();
    });
}

}  // namespace

void TBVXLocalCursor::RaiseStreamError(const std::string& Message) {
    RaiseError(TBVXErrorMessage::CursorStreamError, {Message});
}

bool TBVXLocalCursor::SaveToStream(TBVXStream& Stream, bool WithTotal) {
    RunOperation(fcSaveToStream, [&] {
        // The block in the making runs from 0 to the buffer's position, so
        // that emptying it keeps its memory for the next block.
        TBVXMemoryStream Block;
        Block.Granularity = kRowBlockTarget;
        Block.SetCapacity(kRowBlockTarget);
        const int64_t Start = Stream.GetPosition();
        if (WithTotal && Stream.WriteInt32(0) != 4) RaiseStreamError(kNotWritten);
        int64_t Total = 0;
        auto WriteBlock = [&] {
            const int32_t Length = Block.Position();
            if (Stream.WriteInt32(Length) != 4 ||
                (Length > 0 && Stream.Write(Block.Memory, Length) != Length))
                RaiseStreamError(kNotWritten);
            Total += static_cast<int64_t>(Length) + 4;
            Block.SetPosition(0);
        };

        GetSession().GetSettings().SignatureDigest().WriteToStream(Block);
        Block.WriteCurrency(kStreamVersion);
        WriteBlock();

        // The table's columns after the hidden row ID.
        std::vector<int32_t> Positions;
        for (int32_t I = 1; I < Columns->Count; ++I)
            Positions.push_back(static_cast<TBVXColumn*>(Columns->Items[I])->Position);
        Block.WriteInteger(static_cast<int32_t>(Positions.size()));
        for (int32_t I = 1; I < Columns->Count; ++I) Block.WriteString(Columns->Items[I]->Name);
        WriteBlock();

        std::unique_ptr<TBVXCursorRow> Row = CreateRow();
        First();
        bool More = !GetEOF();
        while (More) {
            while (More && Block.Position() <= kRowBlockTarget) {
                GetCurrentRow(*Row, false);
                if (Row->RowNumber == 0) break;
                for (const int32_t Position : Positions)
                    Row->RowValues->RowValue(Position)->SaveToStream(Block);
                Next();
                More = !GetEOF();
            }
            if (Block.Position() == 0) break;
            WriteBlock();
        }

        if (WithTotal) {
            // The total is an int32: a longer stream could not be read back.
            if (Total > INT32_MAX) RaiseStreamError(kNotWritten);
            const int64_t End = Stream.GetPosition();
            Stream.SetPosition(Start);
            if (Stream.WriteInt32(static_cast<int32_t>(Total)) != 4) RaiseStreamError(kNotWritten);
            Stream.SetPosition(End);
        }
    });
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXLocalCursor::LoadFromStream(TBVXStream& Stream, int64_t Size) {
    RunOperation(fcLoadFromStream, [&] {
        if (Size == 0) Size = Stream.GetSize() - Stream.GetPosition();
        InWriteTransaction(*this, [&] {
            TStreamBlockReader Blocks(*this, Stream, Size);
            TBVXMemoryStream Block;
            Block.Granularity = kRowBlockTarget;

            if (!Blocks.Next(Block, true) || Block.Size() < kDigestSize)
                RaiseStreamError(kTruncated);
            TBVXDigest Signature;
            Signature.ReadFromStream(Block);
            if (!GetSession().GetSettings().SignatureMatches(Signature))
                RaiseStreamError(kBadSignature);

            if (!Blocks.Next(Block, true) || Block.Size() < 4) RaiseStreamError(kTruncated);
            const int32_t Count = Block.ReadInteger();
            // Every name takes at least its length field.
            if (Count < 1 || Count > Block.Remaining() / 4) RaiseStreamError(kBadColumnCount);
            std::vector<TBVXColumn*> Targets;
            Targets.reserve(static_cast<size_t>(Count));
            for (int32_t I = 0; I < Count; ++I)
                Targets.push_back(static_cast<TBVXColumn*>(
                    Columns->FindByName(ReadColumnName(*this, Block), true)));

            std::unique_ptr<TBVXCursorRow> Row = CreateRow();
            while (Blocks.Next(Block, false)) {
                while (Block.Remaining() > 0) {
                    Row->ClearValues();
                    for (TBVXColumn* Column : Targets) {
                        TBVXRowValue& Value = *Row->RowValues->RowValue(Column->Position);
                        if (!ValueImageFits(Block, Value)) RaiseStreamError(kTruncated);
                        Value.LoadFromStream(Block);
                    }
                    InsertRow(*Row);
                }
            }
            Resync();
        });
    });
    return SkipFilteredRows(BVX_SKIP_HERE);
}

TBVXCursor* TBVXLocalCursor::StartCachedUpdates() {
    return RunOperation(fcStartCachedUpdates, [&] {
        TBVXLocalSession& Session = GetSession();
        if (!CacheTable) CacheTable = Session.CreateCacheTable(*this).release();
        auto* Cache = static_cast<TBVXCursor*>(CacheTable);
        Session.LoadCacheTable(*this, *Cache);
        return Cache;
    });
}

bool TBVXLocalCursor::ApplyCachedUpdates(bool IgnoreMissingRows) {
    RunOperation(fcApplyCachedUpdates, [&] {
        // Nothing was cached before the first start.
        if (!CacheTable) return;
        TBVXLocalSession& Session = GetSession();
        auto& Cache = *static_cast<TBVXCursor*>(CacheTable);
        TBVXMemoryStream Updates;
        Updates.Granularity = kRowBlockTarget;
        Session.SaveCachedUpdates(Cache, Updates, false);
        Updates.SetPosition(0);
        ApplyUpdates(*this, Updates, Updates.Size(), IgnoreMissingRows, false);
        // The edits stay cached when applying them failed.
        Session.ClearCachedUpdates(Cache);
    });
    return SkipFilteredRows(BVX_SKIP_HERE);
}

void TBVXLocalCursor::CancelCachedUpdates() {
    RunOperation(fcCancelCachedUpdates, [&] {
        if (CacheTable) GetSession().ClearCachedUpdates(*static_cast<TBVXCursor*>(CacheTable));
    });
}

bool TBVXLocalCursor::ApplyUpdatesFromStream(TBVXStream& Stream, int64_t Size,
                                             bool IgnoreMissingRows) {
    RunOperation(fcApplyCachedUpdates,
                 [&] { ApplyUpdates(*this, Stream, Size, IgnoreMissingRows, true); });
    return SkipFilteredRows(BVX_SKIP_HERE);
}

}  // namespace dbengine
