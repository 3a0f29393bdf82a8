// The rows file: row blocks and their header, the file's counters and
// identity values, row locks, verification with repair, and the navigator's
// walks and physical row writes.
#include "dbengine/storage/rowset.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/eval/numeric.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/filesection.h"
#include "dbengine/storage/resultwrites.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// The header keeps an identity column's last value issued, and the seed is
// the sequence's first value: a counter that starts (or starts again) stands
// one step before the seed, the step taken back with the counter's own
// wrap-around arithmetic.
int32_t ValueBeforeSeed(const TBVXColumn& Column) {
    return static_cast<int32_t>(static_cast<uint32_t>(Column.IdentitySeed) -
                                static_cast<uint32_t>(Column.IdentityIncrement));
}

// The row ID column's value: after its null indicator at the image's start.
constexpr int32_t kRowIDOffset = BVX_ROW_BLOCK_HEADER_LENGTH + 1;

int32_t GetInt32At(const TBVXMemoryStream& Data, int32_t At) {
    if (At < 0 || At + 4 > Data.Size()) return 0;
    const uint8_t* p = Data.Memory + At;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

void PutInt32At(TBVXMemoryStream& Data, int32_t At, int32_t Value) {
    if (At < 0 || At + 4 > Data.Size()) return;
    const auto v = static_cast<uint32_t>(Value);
    uint8_t* p = Data.Memory + At;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Stores Value in Field; true when that changed it.
template <class T>
bool Change(T& Field, T Value) {
    if (Field == Value) return false;
    Field = Value;
    return true;
}

TBVXRowsetRow* AsRow(TBVXTableFileBuffer* Buffer) {
    return static_cast<TBVXRowsetRow*>(Buffer);
}

// Trunc(Done / Total x 100) without overflow.
int32_t Percent(int32_t Done, int32_t Total) {
    if (Total <= 0) return 100;
    return static_cast<int32_t>(static_cast<int64_t>(Done) * 100 / Total);
}

// Unpins a block on every way out of a scope (through the scan that handed
// it out, where one did).
class TPinnedRow {
  public:
    TPinnedRow(TBVXRowsetManager& AFile, TBVXRowsetRow* ARow, TBVXRowsetScan* AScan = nullptr)
        : File(AFile), Row(ARow), Scan(AScan) {}
    ~TPinnedRow() {
        try {
            Release();
        } catch (...) {  // a destructor lets nothing out
        }
    }
    TPinnedRow(const TPinnedRow&) = delete;
    TPinnedRow& operator=(const TPinnedRow&) = delete;
    void Release() {
        TBVXRowsetRow* held = Row;
        Row = nullptr;
        if (!held) return;
        if (Scan)
            Scan->Release(held);
        else
            File.ReleaseBlock(held);
    }
    TBVXRowsetManager& File;
    TBVXRowsetRow* Row;
    TBVXRowsetScan* Scan;
};

}  // namespace

// ---- TBVXRowsetRow ----------------------------------------------------------

TBVXRowsetRow::TBVXRowsetRow(TBVXRowsetManager* ARowsFile)
    : TBVXTableFileBuffer(ARowsFile), RowsFile(ARowsFile) {}

int32_t TBVXRowsetRow::GetHeaderLength() {
    return BVX_ROW_BLOCK_HEADER_LENGTH;
}

void TBVXRowsetRow::WriteHeader(TBVXMemoryStream& Stream) {
    // Into a stream holding the whole header (a block's own data always
    // does) in place, as ReadHeader reads it.
    const int32_t at = Stream.Position();
    if (at >= 0 && Stream.Remaining() >= BVX_ROW_BLOCK_HEADER_LENGTH) {
        uint8_t* bytes = Stream.Memory + at;
        std::memcpy(bytes + BVX_ROW_BLOCK_LINK, &Link, 4);
        Modified = false;
        bytes[BVX_ROW_BLOCK_STATUS] = FStatus;
        std::memcpy(bytes + BVX_ROW_BLOCK_VERSION, &FRowVersion, 4);
        std::memcpy(bytes + BVX_ROW_BLOCK_UPDATE_COUNTER, &FUpdateCounter, 4);
        std::memcpy(bytes + BVX_ROW_BLOCK_RESERVED, &Reserved, 4);
        Stream.SetPosition(at + BVX_ROW_BLOCK_HEADER_LENGTH);
        return;
    }
    TBVXTableFileBuffer::WriteHeader(Stream);
    Stream.WriteByte(FStatus);
    Stream.WriteInteger(FRowVersion);
    Stream.WriteInteger(FUpdateCounter);
    Stream.WriteInteger(Reserved);
}

void TBVXRowsetRow::ReadHeader(TBVXMemoryStream& Stream) {
    // A stream holding the whole header (a block's own data always does) is
    // read in place: each read through the stream cost a call and a check.
    const int32_t at = Stream.Position();
    if (at >= 0 && Stream.Remaining() >= BVX_ROW_BLOCK_HEADER_LENGTH) {
        const uint8_t* bytes = Stream.Memory + at;
        std::memcpy(&Link, bytes + BVX_ROW_BLOCK_LINK, 4);
        Modified = false;
        FStatus = bytes[BVX_ROW_BLOCK_STATUS];
        std::memcpy(&FRowVersion, bytes + BVX_ROW_BLOCK_VERSION, 4);
        std::memcpy(&FUpdateCounter, bytes + BVX_ROW_BLOCK_UPDATE_COUNTER, 4);
        std::memcpy(&Reserved, bytes + BVX_ROW_BLOCK_RESERVED, 4);
        Stream.SetPosition(at + BVX_ROW_BLOCK_HEADER_LENGTH);
        return;
    }
    TBVXTableFileBuffer::ReadHeader(Stream);
    FStatus = Stream.ReadByte();
    FRowVersion = Stream.ReadInteger();
    FUpdateCounter = Stream.ReadInteger();
    Reserved = Stream.ReadInteger();
}

void TBVXRowsetRow::Reset() {
    TBVXTableFileBuffer::Reset();
    FRowVersion = 0;
    FUpdateCounter = 0;
    Reserved = 0;
    FStatus = FStatus == BVX_ROW_STATUS_FREE ? BVX_ROW_STATUS_TAKEN : BVX_ROW_STATUS_USED;
}

void TBVXRowsetRow::AssignRow(const TBVXRowsetRow& Source) {
    Assign(Source);
    FStatus = Source.FStatus;
    FRowVersion = Source.FRowVersion;
    FUpdateCounter = Source.FUpdateCounter;
    Reserved = Source.Reserved;
}

bool TBVXRowsetRow::SameRow(const TBVXRowsetRow& Other) const {
    return SameHeader(Other) && FStatus == Other.FStatus && FRowVersion == Other.FRowVersion &&
           FUpdateCounter == Other.FUpdateCounter && Reserved == Other.Reserved;
}

void TBVXRowsetRow::SetStatus(uint8_t Value) {
    if (Change(FStatus, Value)) Modified = true;
}

void TBVXRowsetRow::SetRowVersion(int32_t Value) {
    if (Change(FRowVersion, Value)) Modified = true;
}

void TBVXRowsetRow::SetUpdateCounter(int32_t Value) {
    if (Change(FUpdateCounter, Value)) Modified = true;
}

void TBVXRowsetRow::IncrementUpdateCounter() {
    IncrementCounter(FUpdateCounter, 1);
    Modified = true;
}

int32_t TBVXRowsetRow::GetRowID() const {
    return GetInt32At(*DataStream, kRowIDOffset);
}

// ---- TBVXRowsetManager ------------------------------------------------------

TBVXRowsetManager::TBVXRowsetManager(TBVXTableManager* AOwner) : TBVXTableFileManager(AOwner) {}

TBVXRowsetManager::~TBVXRowsetManager() {
    Unmap();
}

void TBVXRowsetManager::Close() {
    Unmap();
    TBVXTableFileManager::Close();
}

int32_t TBVXRowsetManager::ColumnCount() const {
    return Owner->Table->Columns->Count;
}

TBVXColumn* TBVXRowsetManager::IdentityColumn(int32_t Index) const {
    if (Index < 0 || Index >= ColumnCount()) return nullptr;
    auto* column = static_cast<TBVXColumn*>(Owner->Table->Columns->Items[Index]);
    return column->Identity ? column : nullptr;
}

void TBVXRowsetManager::GetFileExtension(std::string& Ext) {
    Ext = GetSessionManager().GetSettings().TableExtension();
}

void TBVXRowsetManager::CheckFull() {
    const int64_t limit = Owner->FileManager->GetMaxRowFileSize();
    if (int64_t{GetDataStart()} + int64_t{GetBlockSize()} * NextBlockNumber > limit)
        RaiseError(TBVXErrorMessage::ObjectFull,
                   {Owner->Table->GetTypeName(), Owner->Table->GetName(), GetFileName()});
}

int32_t TBVXRowsetManager::GetDataStart() {
    return Owner->Table->System ? BVX_ROWSET_SYSTEM_DATA_START : BVX_ROWSET_DATA_START;
}

int32_t TBVXRowsetManager::GetHeaderSize() {
    return RoundUpToMultiple(BVX_ROWSET_HEADER_IDENTITY + 4 * ColumnCount(), 8);
}

void TBVXRowsetManager::InitHeader() {
    TBVXTableFileManager::InitHeader();
    FRowCount = 0;
    FLastRowID = 0;
    FLastRowVersion = 0;
    ReservedByte = 0;
    LastWriteTimestamp = CurrentTimestampValue(false);
    LastIdentityValues.assign(static_cast<size_t>(ColumnCount()), 0);
    for (int32_t i = 0; i < ColumnCount(); ++i) {
        const auto* column = static_cast<TBVXColumn*>(Owner->Table->Columns->Items[i]);
        LastIdentityValues[static_cast<size_t>(i)] =
            column->Identity ? ValueBeforeSeed(*column) : column->IdentitySeed;
    }
}

void TBVXRowsetManager::ReadHeaderFields() {
    TBVXTableFileManager::ReadHeaderFields();
    TBVXMemoryStream& s = *HeaderStream;
    s.SetPosition(BVX_ROWSET_HEADER_ROW_COUNT);
    FRowCount = s.ReadInteger();
    FLastRowID = s.ReadInteger();
    FLastRowVersion = s.ReadInteger();
    ReservedByte = s.ReadByte();
    LastWriteTimestamp = s.ReadInt64();
    LastIdentityValues.assign(static_cast<size_t>(ColumnCount()), 0);
    for (int32_t& value : LastIdentityValues) value = s.ReadInteger();
}

void TBVXRowsetManager::WriteHeaderFields(bool IncrementCounter) {
    TBVXTableFileManager::WriteHeaderFields(IncrementCounter);
    // The time of the write is taken when the header is written.
    LastWriteTimestamp = CurrentTimestampValue(false);
    TBVXMemoryStream& s = *HeaderStream;
    s.SetPosition(BVX_ROWSET_HEADER_ROW_COUNT);
    s.WriteInteger(FRowCount);
    s.WriteInteger(FLastRowID);
    s.WriteInteger(FLastRowVersion);
    s.WriteByte(ReservedByte);
    s.WriteInt64(LastWriteTimestamp);
    LastIdentityValues.resize(static_cast<size_t>(ColumnCount()), 0);
    for (int32_t value : LastIdentityValues) s.WriteInteger(value);
}

void TBVXRowsetManager::SaveHeaderFields(THeaderFields& Into) {
    TBVXTableFileManager::SaveHeaderFields(Into);
    Into.Words.insert(Into.Words.end(), {FRowCount, FLastRowID, FLastRowVersion});
    // As a header write would hold them: one per column.
    LastIdentityValues.resize(static_cast<size_t>(ColumnCount()), 0);
    Into.Words.insert(Into.Words.end(), LastIdentityValues.begin(), LastIdentityValues.end());
    Into.Byte = ReservedByte;
    Into.Stamp = LastWriteTimestamp;
}

void TBVXRowsetManager::RestoreHeaderFields(const THeaderFields& From) {
    TBVXTableFileManager::RestoreHeaderFields(From);
    // The rows file's own words follow the common ones.
    const std::vector<int32_t>& words = From.Words;
    auto word = [&](size_t i) {
        return kCommonHeaderWords + i < words.size() ? words[kCommonHeaderWords + i] : 0;
    };
    FRowCount = word(0);
    FLastRowID = word(1);
    FLastRowVersion = word(2);
    ReservedByte = From.Byte;
    LastWriteTimestamp = From.Stamp;
    LastIdentityValues.assign(static_cast<size_t>(ColumnCount()), 0);
    for (size_t i = 0; i < LastIdentityValues.size(); ++i) LastIdentityValues[i] = word(i + 3);
}

void TBVXRowsetManager::CopyHeaderFields(TBVXTableFileManager& Source) {
    auto* source = dynamic_cast<TBVXRowsetManager*>(&Source);
    if (!source) return;
    FLastRowID = source->FLastRowID;
    FLastRowVersion = source->FLastRowVersion;
    ReservedByte = source->ReservedByte;
    LastIdentityValues.resize(static_cast<size_t>(ColumnCount()), 0);
    TBVXConfigObjects& oldColumns = *source->Owner->Table->Columns;
    for (int32_t i = 0; i < ColumnCount(); ++i) {
        TBVXColumn* column = IdentityColumn(i);
        if (!column || column->AlterSourcePosition == -1 || column->RestartIdentity) continue;
        const int32_t at = column->AlterSourcePosition;
        if (at < 0 || at >= oldColumns.Count ||
            static_cast<size_t>(at) >= source->LastIdentityValues.size())
            continue;
        if (!static_cast<TBVXColumn*>(oldColumns.Items[at])->Identity) continue;
        LastIdentityValues[static_cast<size_t>(i)] =
            source->LastIdentityValues[static_cast<size_t>(at)];
    }
    HeaderModified = true;
}

void TBVXRowsetManager::GetBlockNoun(std::string& Noun) {
    Noun = "row";
}

std::unique_ptr<TBVXTableFileBuffer> TBVXRowsetManager::CreateBuffer() {
    return std::make_unique<TBVXRowsetRow>(this);
}

int32_t TBVXRowsetManager::GetBufferCount() {
    const int32_t rowSize = GetBlockSize();
    const int32_t fit = rowSize > 0 ? Owner->Table->MaxRowBufferSize / rowSize : 0;
    return std::max(fit, BVX_ROWSET_BUFFER_FLOOR);
}

bool TBVXRowsetManager::ReadsAloneBesideCache() {
    return Owner->Table->QueryResult && WalkPassesCache();
}

const uint8_t* TBVXRowsetManager::MemoryOfRow(int32_t N, bool Whole) {
    if (!Owner->Table->QueryResult || !FileStream || N < 1 || N >= NextBlockNumber) return nullptr;
    // A result's file is its session's alone: its pages change only on
    // this thread.
    const TBVXFile& stored = *FileStream->File;
    if (!IsExactly<TBVXSpillFile>(stored)) return nullptr;
    const auto* file = static_cast<const TBVXSpillFile*>(&stored);
    if (file->Spilled()) return nullptr;
    const int32_t size = GetBlockSize();
    const int64_t offset =
        static_cast<int64_t>(GetDataStart()) + static_cast<int64_t>(N - 1) * size;
    const auto page = static_cast<size_t>(offset / TBVXMemoryFile::PageSize);
    const int64_t within = offset % TBVXMemoryFile::PageSize;
    if (page >= file->Pages.size()) return nullptr;
    // The whole row: written to the file already, on one page.
    if (Whole && (offset + size > file->FSize || within + size > TBVXMemoryFile::PageSize))
        return nullptr;
    return file->Pages[page].data() + within;
}

void TBVXRowsetManager::PrefetchRow(int32_t N) {
    if (const uint8_t* row = MemoryOfRow(N, false)) __builtin_prefetch(row);
}

const uint8_t* TBVXRowsetManager::RowInMemory(int32_t N) {
    if (Owner->Table->Encrypted) return nullptr;
    return MemoryOfRow(N, true);
}

void TBVXRowsetManager::CountRowReadBeside() {
    // As ReadUncachedRun's read of one row.
    ++Misses;
    ++Reads;
    BytesRead += GetBlockSize();
}

bool TBVXRowsetManager::AppendsBesideCache() {
    return Owner->Table->QueryResult && NextBlockNumber > BucketCount && IsOpen() &&
           !OnBlockRetrieved && GetNextFreeBlock() == NextBlockNumber && NextBlockNumber > 0 &&
           !HasSpilledBlocks() &&
           (NextBlockNumber > HighestNoted || !FindBuffer(NextBlockNumber)) &&
           TBVXPrivateResultWrites::Holds(*Owner);
}

int32_t TBVXRowsetManager::GetBlockSize() {
    return Owner->Table->RowSize;
}

int32_t TBVXRowsetManager::GetBufferSize() {
    return GetBlockSize();
}

void TBVXRowsetManager::StartKeptRows() {
    DropKeptRows();
    KeptChangeCounter = ChangeCounter;
    KeptNextBlock = NextBlockNumber;
    KeptContent = ContentChanges;
}

bool TBVXRowsetManager::KeptCurrent() const {
    return ChangeCounter == KeptChangeCounter && NextBlockNumber == KeptNextBlock &&
           ContentChanges == KeptContent;
}

void TBVXRowsetManager::DropKeptRows() {
    KeptNumbers.clear();
    KeptBytes.clear();
    KeptNext = 0;
}

void TBVXRowsetManager::KeepRow(const TBVXRowsetRow& Row) {
    if (static_cast<size_t>(Row.DataStream->Size()) < static_cast<size_t>(GetBlockSize())) return;
    KeepRowBytes(Row.BlockNumber, Row.DataStream->Memory);
}

bool TBVXRowsetManager::KeepRowBytes(int32_t N, const uint8_t* Bytes) {
    const auto size = static_cast<size_t>(GetBlockSize());
    if (size == 0 || KeptBytes.size() + size > kKeptRowBytes || !KeptCurrent() ||
        (!KeptNumbers.empty() && N <= KeptNumbers.back()))
        return false;
    KeptNumbers.push_back(N);
    KeptBytes.insert(KeptBytes.end(), Bytes, Bytes + size);
    return true;
}

bool TBVXRowsetManager::IsRowKept(int32_t N) const {
    if (!KeptCurrent()) return false;
    // A walk asks for the row after the one it took last.
    if (KeptNext < KeptNumbers.size() && KeptNumbers[KeptNext] == N) return true;
    return std::binary_search(KeptNumbers.begin(), KeptNumbers.end(), N);
}

const uint8_t* TBVXRowsetManager::KeptRowBytes(int32_t N) {
    if (KeptNumbers.empty()) return nullptr;
    if (!KeptCurrent()) {
        DropKeptRows();
        return nullptr;
    }
    auto at = KeptNumbers.begin() + static_cast<std::ptrdiff_t>(KeptNext);
    if (KeptNext >= KeptNumbers.size() || *at != N)
        at = std::lower_bound(KeptNumbers.begin(), KeptNumbers.end(), N);
    if (at == KeptNumbers.end() || *at != N || HoldsBlock(N)) return nullptr;
    KeptNext = static_cast<size_t>(at - KeptNumbers.begin()) + 1;
    return KeptBytes.data() +
           static_cast<size_t>(at - KeptNumbers.begin()) * static_cast<size_t>(GetBlockSize());
}

bool TBVXRowsetManager::TakeKeptRow(int32_t N, TBVXRowsetRow& Target) {
    const uint8_t* bytes = KeptRowBytes(N);
    if (!bytes) return false;
    const auto size = static_cast<size_t>(GetBlockSize());
    TBVXMemoryStream& data = *Target.DataStream;
    if (static_cast<size_t>(data.Size()) < size) return false;
    Target.Reset();
    Target.SetBlockNumber(N);
    std::memcpy(data.Memory, bytes, size);
    data.SetPosition(0);
    Target.ReadHeader(data);
    return true;
}

int32_t TBVXRowsetManager::KeptRowRoom() {
    const int32_t blockSize = GetBlockSize();
    return blockSize > 0 ? static_cast<int32_t>(kKeptRowBytes / static_cast<size_t>(blockSize)) : 0;
}

const uint8_t* TBVXRowsetManager::MappedFile(int64_t End) {
    if (!FileStream || Owner->Table->Encrypted || End <= 0) return nullptr;
    auto* file = dynamic_cast<TBVXOSFile*>(FileStream->File);
    if (!file) return nullptr;
    TBVXFileSection Section(FileStream.get());
    struct stat info {};
    if (file->Handle < 0 || ::fstat(file->Handle, &info) != 0 || info.st_size < End) return nullptr;
    const auto device = static_cast<uint64_t>(info.st_dev);
    const auto inode = static_cast<uint64_t>(info.st_ino);
    if (Mapped && (device != MappedDevice || inode != MappedInode ||
                   static_cast<int64_t>(MappedLength) < End))
        Unmap();
    if (!Mapped) {
        const auto length = static_cast<size_t>(info.st_size);
        void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file->Handle, 0);
        if (at == MAP_FAILED) return nullptr;
        Mapped = static_cast<uint8_t*>(at);
        MappedLength = length;
        MappedDevice = device;
        MappedInode = inode;
    }
    return Mapped;
}

void TBVXRowsetManager::Unmap() {
    if (!Mapped) return;
    ::munmap(Mapped, MappedLength);
    Mapped = nullptr;
    MappedLength = 0;
}

bool TBVXRowsetManager::KeepRowsMapped(const std::vector<int32_t>& Rows, bool& Retry, bool& Kept) {
    Retry = false;
    Kept = true;
    if (!FileStream || Owner->Table->Encrypted || !dynamic_cast<TBVXOSFile*>(FileStream->File))
        return false;
    const int32_t blockSize = GetBlockSize();
    const int32_t blocks = GetBlockCount();
    // The rows within the file, those the cache holds left out (its copy is
    // the newest): none to read, nothing is checked.
    const auto begin = std::lower_bound(Rows.begin(), Rows.end(), 1);
    const auto end = std::upper_bound(begin, Rows.end(), blocks);
    const auto wanted = std::find_if(begin, end, [&](int32_t Row) { return !HoldsBlock(Row); });
    if (wanted == end) return true;
    // A miss of the cache: the file is checked for another writer's change
    // first, as ReadUncachedRun does; the read lock it takes stays for the
    // copies.
    if (Owner->CheckForChanges(false)) {
        Retry = true;
        Kept = false;
        DropKeptRows();
        return true;
    }
    const int64_t start = GetDataStart();
    const uint8_t* file = MappedFile(start + static_cast<int64_t>(*(end - 1)) * blockSize);
    if (!file) return false;
    ++Misses;
    const auto place = [&](int32_t Row) {
        return file + start + static_cast<int64_t>(Row - 1) * blockSize;
    };
    // Rows apart lie on pages apart: the bytes of a row some places ahead
    // are asked for while this one is copied.
    constexpr std::ptrdiff_t kAhead = 8;
    for (auto at = wanted; at != end; ++at) {
        if (end - at > kAhead) {
            const uint8_t* ahead = place(*(at + kAhead));
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + blockSize - 1);
        }
        const int32_t row = *at;
        if (HoldsBlock(row)) continue;
        const uint8_t* bytes = place(row);
        if (!KeepRowBytes(row, bytes)) {
            Kept = false;  // no room left
            return true;
        }
        BytesRead += blockSize;
    }
    return true;
}

bool TBVXRowsetManager::KeepRowsRead(const std::vector<int32_t>& Rows, bool& Retry) {
    Retry = false;
    const int32_t blockSize = GetBlockSize();
    if (blockSize <= 0) return true;
    const int32_t blocks = GetBlockCount();
    const int32_t spanBlocks = std::max(kKeptSpanBytes / blockSize, 1);
    const int32_t gapBlocks = std::max(kKeptGapBytes / blockSize, 1);
    StartKeptRows();
    if (bool kept = true; KeepRowsMapped(Rows, Retry, kept)) return kept;
    if (!KeptSpan) KeptSpan = std::make_unique<TBVXMemoryStream>();
    TBVXMemoryStream& Span = *KeptSpan;
    const size_t count = Rows.size();
    for (size_t i = 0; i < count;) {
        const int32_t first = Rows[i];
        if (first < 1) {
            ++i;
            continue;
        }
        if (first > blocks) break;
        if (HoldsBlock(first)) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < count) {
            const int32_t next = Rows[j + 1];
            if (next > blocks || next - first >= spanBlocks || next - Rows[j] > gapBlocks) break;
            ++j;
        }
        const int32_t last = Rows[j];
        // The first span's read takes the read lock and looks at the
        // headers; the later ones find the lock held.
        const int32_t read = ReadUncachedRun(first, last - first + 1, Span, Retry);
        if (Retry) {
            DropKeptRows();
            return false;
        }
        for (; i <= j; ++i) {
            const int32_t row = Rows[i];
            if (row - first >= read) break;  // a span read short
            if (HoldsBlock(row)) continue;
            const uint8_t* bytes = Span.Memory + static_cast<int64_t>(row - first) * blockSize;
            if (!KeepRowBytes(row, bytes)) return false;  // no room left
        }
        i = j + 1;
    }
    return true;
}

void TBVXRowsetManager::Empty() {
    DropKeptRows();
    const int32_t lastVersion = FLastRowVersion;
    // A query result's rows file is emptied for its next generation, whose
    // row blocks take the buffers of this one's.
    EmptyKeeping(Owner->Table->QueryResult);
    FLastRowVersion = lastVersion;
}

TBVXRowsetRow* TBVXRowsetManager::GetRow(int32_t BlockNumber, bool ReadAhead, bool& Retry,
                                         int32_t Count, int32_t Direction) {
    TBVXRowsetRow* Row = AsRow(GetBlockEx(BlockNumber, ReadAhead, Retry, Count, Direction));
    if (Row && !HoldsRowID(Row->DataStream->Memory)) {
        try {
            CheckRowRead(*Row);
        } catch (...) {
            ReleaseBlock(Row);
            throw;
        }
    }
    return Row;
}

void TBVXRowsetManager::RaiseInvalidRowID(int32_t N, const uint8_t* Bytes) {
    std::string Noun;
    GetBlockNoun(Noun);
    // As VERIFY reports the block.
    int32_t ID = 0;
    std::memcpy(&ID, Bytes + kRowIDOffset, 4);
    const std::string Detail =
        FormatText("Invalid %s %s ID (%s)", {Noun, std::to_string(N), std::to_string(ID)});
    RaiseCorrupt(Detail);
    // An override must raise; should one return, the base raises anyway.
    TBVXTableFileManager::RaiseCorrupt(Detail);
}

int32_t TBVXRowsetManager::NextRowID() {
    HeaderModified = true;
    return IncrementCounter(FLastRowID, 1);
}

int32_t TBVXRowsetManager::NextRowVersion() {
    HeaderModified = true;
    return IncrementCounter(FLastRowVersion, 1);
}

int32_t TBVXRowsetManager::NextIdentityValue(int32_t ColumnIndex) {
    if (ColumnIndex < 0 || ColumnIndex >= ColumnCount()) return 0;
    LastIdentityValues.resize(static_cast<size_t>(ColumnCount()), 0);
    const auto* column = static_cast<TBVXColumn*>(Owner->Table->Columns->Items[ColumnIndex]);
    HeaderModified = true;
    return IncrementCounter(LastIdentityValues[static_cast<size_t>(ColumnIndex)],
                            column->IdentityIncrement);
}

void TBVXRowsetManager::SeedIdentityValue(int32_t ColumnIndex) {
    if (ColumnIndex < 0 || ColumnIndex >= ColumnCount()) return;
    SetIdentityValue(
        ColumnIndex,
        ValueBeforeSeed(*static_cast<TBVXColumn*>(Owner->Table->Columns->Items[ColumnIndex])));
}

void TBVXRowsetManager::SetIdentityValue(int32_t ColumnIndex, int32_t Value) {
    if (ColumnIndex < 0 || ColumnIndex >= ColumnCount()) return;
    LastIdentityValues.resize(static_cast<size_t>(ColumnCount()), 0);
    LastIdentityValues[static_cast<size_t>(ColumnIndex)] = Value;
    HeaderModified = true;
}

void TBVXRowsetManager::SetLastRowID(int32_t Value) {
    if (Change(FLastRowID, Value)) HeaderModified = true;
}

void TBVXRowsetManager::SetLastRowVersion(int32_t Value) {
    if (Change(FLastRowVersion, Value)) HeaderModified = true;
}

void TBVXRowsetManager::SetRowCount(int32_t Value) {
    FRowCount = Value;
    HeaderModified = true;
}

void TBVXRowsetManager::IncrementRowCount() {
    if (FRowCount < INT32_MAX) ++FRowCount;
    HeaderModified = true;
}

void TBVXRowsetManager::DecrementRowCount() {
    if (FRowCount > INT32_MIN) --FRowCount;
    HeaderModified = true;
}

void TBVXRowsetManager::UpdateIdentityValues(TBVXRowValues& RowValues) {
    // Every row written passes here: the column list is looked up once.
    const std::vector<TBVXConfigObject*>& columns = Owner->Table->Columns->Items;
    const int32_t count = ColumnCount();
    LastIdentityValues.resize(static_cast<size_t>(count), 0);
    const int32_t n = std::min(count, RowValues.Count());
    for (int32_t i = 0; i < n; ++i) {
        if (!static_cast<const TBVXColumn*>(columns[static_cast<size_t>(i)])->Identity) continue;
        TBVXValue& value = *RowValues.RowValue(i);
        if (value.IsNull()) continue;
        int32_t& last = LastIdentityValues[static_cast<size_t>(i)];
        last = std::max(last, value.GetAsInteger());
    }
}

bool TBVXRowsetManager::LockRow(int32_t RowNumber) {
    return LockRows(RowNumber, 1);
}

bool TBVXRowsetManager::UnlockRow(int32_t RowNumber) {
    return UnlockRows(RowNumber, 1);
}

bool TBVXRowsetManager::LockRows(int32_t First, int32_t Count) {
    return FileStream && FileStream->SetLock(true, BVX_ROW_LOCK_BASE + First, Count);
}

bool TBVXRowsetManager::UnlockRows(int32_t First, int32_t Count) {
    return FileStream && FileStream->SetLock(false, BVX_ROW_LOCK_BASE + First, Count);
}

bool TBVXRowsetManager::UnlockRowRun(int32_t First, int32_t Count) {
    return FileStream && FileStream->UnlockRun(BVX_ROW_LOCK_BASE + First, Count);
}

bool TBVXRowsetManager::LockRowRun(int32_t First, int32_t Count) {
    return FileStream && FileStream->LockEach(BVX_ROW_LOCK_BASE + First, Count);
}

namespace {

// Whether Row, not free, starts with zeros up to the end of its row ID: its
// status, link, version, update counter and ID were all zeroed, so that no
// row can be told from it.
bool HasLostItsRow(const TBVXRowsetRow& Row) {
    const uint8_t* Bytes = Row.DataStream->Memory;
    const int32_t End = std::min<int32_t>(kRowIDOffset + 4, Row.DataStream->Size());
    return std::all_of(Bytes, Bytes + End, [](uint8_t Byte) { return Byte == 0; });
}

}  // namespace

bool TBVXRowsetManager::VerifyBlocks(bool& Repaired, bool Repair) {
    Repaired = false;
    TBVXSessionManager& session = GetSessionManager().GetEngineSession();
    std::string noun;
    GetBlockNoun(noun);
    auto report = [&](const char* Template, std::vector<std::string> Args) {
        ReportVerifyError(FormatText(Template, Args), nullptr, Repair);
        Repaired = true;
    };
    session.StatusMessage("Verifying rows (structure-only)", false);
    session.ProgressStart();
    const int32_t n = GetBlockCount();
    bool retry = false;
    // The blocks as they are, those without a row ID too: they are reported.
    auto fetch = [&](int32_t K, bool ReadAhead) {
        TBVXRowsetRow* row =
            AsRow(GetBlockEx(K, ReadAhead, retry, GetReadAheadCount(), BVX_READ_FORWARD));
        if (!row) RaiseCorrupt(FormatText("Cannot find %s during retrieval from cache", {noun}));
        return row;
    };

    // The free list, each block visited once.
    bool damaged = false;
    {
        TBVXSparseBitmap visited(true, false, 0);
        int32_t block = FreeListHead;
        while (block >= 1 && block <= n && !visited.IsSet(block)) {
            visited.SetBit(block);
            TPinnedRow pinned(*this, fetch(block, false));
            TBVXRowsetRow& row = *pinned.Row;
            if (row.Status() != BVX_ROW_STATUS_FREE) {
                report("Invalid next free %s pointer (%s)", {noun, std::to_string(block)});
                if (Repair) {
                    row.SetLink(0);
                    SetFreeListHead(0);
                }
                damaged = true;
                break;
            }
            const int32_t link = row.Link;
            if (link < 0 || link > n + 1) {
                report("Invalid next free %s pointer (%s)", {noun, std::to_string(link)});
                if (Repair) row.SetLink(0);
                damaged = true;
                break;
            }
            if (link >= 1 && link <= n && visited.IsSet(link)) {
                report("Recursive next %s pointer (%s)", {noun, std::to_string(link)});
                if (Repair) row.SetLink(0);
                damaged = true;
                break;
            }
            block = link;
        }
    }
    if (Repair && damaged) SetFreeListHead(0);

    // Every block.
    TBVXSparseBitmap seenIDs(true, false, 0);
    const int32_t columns = ColumnCount();
    std::vector<int32_t> largestIdentity(static_cast<size_t>(columns), INT32_MIN);
    std::vector<bool> identitySeen(static_cast<size_t>(columns), false);
    TBVXRowsetRowValues values(this, Owner->Table->Columns.get());
    // Rows whose IDs and versions are replaced once every one in use is
    // known, so that a new ID never repeats one of a later block and no
    // damaged last value hands out another negative version.
    std::vector<int32_t> renumber;
    std::vector<int32_t> reversion;
    int32_t counted = 0;
    int32_t largestID = 0;
    int32_t largestVersion = INT32_MIN;
    bool stopped = false;
    // A repair gives up a block that holds no row a reader can take: it goes
    // to the free list uncounted, its version (still read by later checks,
    // as every block's is) kept among the largest. False when the session
    // stops the verification.
    auto giveUp = [&](TBVXRowsetRow& row, TPinnedRow& pinned, int32_t k) {
        largestVersion = std::max(largestVersion, row.RowVersion());
        row.SetStatus(BVX_ROW_STATUS_FREE);
        FreeBlock(&row);
        pinned.Release();
        return session.ProgressStep(Percent(k, n));
    };
    for (int32_t k = 1; k <= n; ++k) {
        TPinnedRow pinned(*this, fetch(k, true));
        TBVXRowsetRow& row = *pinned.Row;
        if (row.Status() != BVX_ROW_STATUS_FREE) {
            // A status no write gives (neither in use nor taken from the free
            // list): no reader takes the block for a row.
            if (row.Status() != BVX_ROW_STATUS_USED && row.Status() != BVX_ROW_STATUS_TAKEN) {
                report("Invalid %s %s status (%s)",
                       {noun, std::to_string(k), std::to_string(row.Status())});
                if (Repair) {
                    if (!giveUp(row, pinned, k)) {
                        stopped = true;
                        break;
                    }
                    continue;
                }
            }
            if (row.Link != 0) {
                report("Invalid next %s pointer (%s)", {noun, std::to_string(row.Link)});
                if (Repair) row.SetLink(0);
            }
            if (row.RowVersion() < 0) {
                report("Invalid %s %s version (%s)",
                       {noun, std::to_string(k), std::to_string(row.RowVersion())});
                if (Repair) reversion.push_back(k);
            }
            if (row.UpdateCounter() < 0) {
                report("Invalid %s %s update counter (%s)",
                       {noun, std::to_string(k), std::to_string(row.UpdateCounter())});
                if (Repair) row.SetUpdateCounter(1);
            }
            const int32_t rowID = row.GetRowID();
            if (HasLostItsRow(row)) {
                // A zeroed stretch of the file: nothing says which row the
                // block held. Repair gives the block up; each one so lost is
                // reported.
                report("Invalid %s %s ID (%s)", {noun, std::to_string(k), std::to_string(rowID)});
                if (Repair) {
                    if (!giveUp(row, pinned, k)) {
                        stopped = true;
                        break;
                    }
                    continue;
                }
            } else if (rowID <= 0 || seenIDs.IsSet(rowID)) {
                report("Invalid %s %s ID (%s)", {noun, std::to_string(k), std::to_string(rowID)});
                if (Repair) renumber.push_back(k);
            } else {
                seenIDs.SetBit(rowID);
                largestID = std::max(largestID, rowID);
            }
            ++counted;
            values.SetRow(&row);
            for (int32_t i = 0; i < std::min(columns, values.Count()); ++i) {
                if (!IdentityColumn(i)) continue;
                TBVXValue& value = *values.RowValue(i);
                if (value.IsNull()) continue;
                largestIdentity[static_cast<size_t>(i)] =
                    std::max(largestIdentity[static_cast<size_t>(i)], value.GetAsInteger());
                identitySeen[static_cast<size_t>(i)] = true;
            }
            values.SetRow(nullptr);
        } else if (Repair && damaged) {
            FreeBlock(&row);
        }
        largestVersion = std::max(largestVersion, row.RowVersion());
        pinned.Release();
        if (!session.ProgressStep(Percent(k, n))) {
            stopped = true;
            break;
        }
    }

    if (!stopped) {
        if (FRowCount != counted) {
            report("Invalid %s count (%s)", {noun, std::to_string(FRowCount)});
            if (Repair) SetRowCount(counted);
        }
        if (FLastRowID < largestID) {
            report("Invalid last %s ID (%s)", {noun, std::to_string(FLastRowID)});
            if (Repair) SetLastRowID(largestID);
        }
        if (n > 0 && FLastRowVersion < largestVersion) {
            report("Invalid last %s version (%s)", {noun, std::to_string(FLastRowVersion)});
            if (Repair) SetLastRowVersion(largestVersion);
        }
        LastIdentityValues.resize(static_cast<size_t>(columns), 0);
        for (int32_t i = 0; i < columns; ++i) {
            const auto at = static_cast<size_t>(i);
            if (!IdentityColumn(i) || !identitySeen[at]) continue;
            if (LastIdentityValues[at] < largestIdentity[at]) {
                report("Invalid last %s identity value (%s)",
                       {noun, std::to_string(LastIdentityValues[at])});
                if (Repair) SetIdentityValue(i, largestIdentity[at]);
            }
        }
    }
    if (!renumber.empty()) {
        if (FLastRowID < largestID) SetLastRowID(largestID);
        for (int32_t k : renumber) {
            TPinnedRow pinned(*this, fetch(k, false));
            TBVXRowsetRow& row = *pinned.Row;
            int32_t rowID = NextRowID();
            while (seenIDs.IsSet(rowID)) rowID = NextRowID();  // after a wrap-around
            seenIDs.SetBit(rowID);
            largestID = std::max(largestID, rowID);
            row.DataStream->Memory[kRowIDOffset - 1] = 1;  // the row ID is not NULL
            PutInt32At(*row.DataStream, kRowIDOffset, rowID);
            row.Modified = true;
        }
        // A counter that wrapped while renumbering still names the largest ID.
        if (FLastRowID < largestID) SetLastRowID(largestID);
    }
    if (!reversion.empty()) {
        const int32_t floor = std::max(largestVersion, 0);
        if (FLastRowVersion < floor) SetLastRowVersion(floor);
        for (int32_t k : reversion) {
            TPinnedRow pinned(*this, fetch(k, false));
            pinned.Row->SetRowVersion(NextRowVersion());
            largestVersion = std::max(largestVersion, pinned.Row->RowVersion());
        }
        if (FLastRowVersion < largestVersion) SetLastRowVersion(largestVersion);
    }
    session.ProgressFinish();
    return !stopped;
}

// ---- TBVXRowsetRowValues ----------------------------------------------------

TBVXRowsetRowValues::TBVXRowsetRowValues(TBVXRowsetManager* ARowsFile, TBVXColumns* AColumns)
    : TBVXRowValues(AColumns), RowsFile(ARowsFile) {}

void TBVXRowsetRowValues::LoadBlobHook(int32_t Block, TBVXMemoryStream& Stream, bool Compressed) {
    RowsFile->Owner->ReadBlob(Row ? Row->RowVersion() : RowVersion, Block, Stream, Compressed);
}

void TBVXRowsetRowValues::SaveBlobHook(void* /*Arg*/, int32_t& Block, int32_t& Length,
                                       int32_t Compression, TBVXMemoryStream& Stream) {
    RowsFile->Owner->WriteBlob(Row ? Row->RowVersion() : RowVersion, Block, Stream, Compression,
                               Length);
}

void TBVXRowsetRowValues::ComputeColumnHook(TBVXExprToken* Tree) {
    RowsFile->Owner->ComputeColumn(*this, Tree);
}

void TBVXRowsetRowValues::SetRow(TBVXRowsetRow* Block) {
    Row = Block;
    SetRowStream(Block ? Block->DataStream.get() : nullptr);
}

// ---- TBVXRowsetScan ---------------------------------------------------------

TBVXRowsetScan::TBVXRowsetScan(TBVXRowsetManager& AFile)
    : File(AFile), Run(std::make_unique<TBVXMemoryStream>()) {}

TBVXRowsetScan::~TBVXRowsetScan() = default;

bool TBVXRowsetScan::RunCurrent() const {
    return RunFirst > 0 && File.ChangeCounter == RunChangeCounter &&
           File.NextBlockNumber == RunNextBlock && File.ContentChanges == RunContent;
}

const uint8_t* TBVXRowsetScan::KeptInPlace(int32_t N) {
    // As Get: the run read last comes first, and a write's retrieval is
    // handed blocks.
    if (!File.HasKeptRows() || File.OnBlockRetrieved ||
        (N >= RunFirst && N <= RunLast && RunCurrent()))
        return nullptr;
    return File.KeptRowBytes(N);
}

TBVXRowsetRow* TBVXRowsetScan::Get(int32_t N, int32_t Count, bool& Retry) {
    Retry = false;
    // A file the cache holds whole is walked through the cache, and so is a
    // row the cache holds (its copy is the newest) or a write's retrieval,
    // which keeps an image of every block it is handed. A row of the run
    // read last comes from it whatever the walk reads ahead now, and a row
    // a scan kept from the file as it still is comes from there.
    const bool inRun = N >= RunFirst && N <= RunLast && RunCurrent();
    if (!inRun && File.HasKeptRows() && !File.OnBlockRetrieved) {
        if (!Own) Own = std::make_unique<TBVXRowsetRow>(&File);
        if (File.TakeKeptRow(N, *Own)) {
            File.CheckRowRead(*Own);
            OwnFromRun = false;
            Own->Pin();
            return Own.get();
        }
    }
    if ((!inRun && Count <= 1) || !File.WalkPassesCache() || File.OnBlockRetrieved ||
        File.HoldsBlock(N))
        return File.GetRow(N, Count > 1 && !File.HoldsBlock(N), Retry, Count, BVX_READ_FORWARD);
    return FromRun(N, Count, inRun, Retry);
}

const uint8_t* TBVXRowsetScan::AloneInPlace(int32_t N, bool& Retry) {
    Retry = false;
    // What GetAlone hands out from the run read last, it still does.
    if (N >= RunFirst && N <= RunLast && RunCurrent()) return nullptr;
    if (File.OnBlockRetrieved || File.HoldsBlock(N)) return nullptr;
    const uint8_t* bytes = File.RowInMemory(N);
    if (!bytes) return nullptr;
    // The row taken last so counts as a row of the run read last: its visit
    // again reads nothing.
    if (N == InPlaceRow && InPlaceCurrent()) return bytes;
    InPlaceRow = 0;
    RunFirst = 0;
    // As GetAlone's read beside the cache: the file is checked for another
    // writer's change first.
    if (File.Owner->CheckForChanges(false)) {
        Retry = true;
        return nullptr;
    }
    File.CountRowReadBeside();
    InPlaceRow = N;
    InPlaceChangeCounter = File.ChangeCounter;
    InPlaceNextBlock = File.NextBlockNumber;
    InPlaceContent = File.ContentChanges;
    return bytes;
}

bool TBVXRowsetScan::InPlaceCurrent() const {
    return InPlaceRow > 0 && File.ChangeCounter == InPlaceChangeCounter &&
           File.NextBlockNumber == InPlaceNextBlock && File.ContentChanges == InPlaceContent;
}

TBVXRowsetRow* TBVXRowsetScan::GetAlone(int32_t N, bool& Retry) {
    Retry = false;
    const bool inRun = N >= RunFirst && N <= RunLast && RunCurrent();
    if (File.OnBlockRetrieved || File.HoldsBlock(N))
        return File.GetRow(N, false, Retry, 1, BVX_READ_NONE);
    return FromRun(N, 1, inRun, Retry);
}

TBVXRowsetRow* TBVXRowsetScan::FromRun(int32_t N, int32_t Count, bool InRun, bool& Retry) {
    if (!InRun) {
        RunFirst = 0;
        InPlaceRow = 0;
        const int32_t read = File.ReadUncachedRun(N, Count, *Run, Retry);
        if (Retry) return nullptr;
        RunFirst = N;
        RunLast = N + read - 1;
        RunChangeCounter = File.ChangeCounter;
        RunNextBlock = File.NextBlockNumber;
        RunContent = File.ContentChanges;
    }
    const int32_t blockSize = File.GetBlockSize();
    const uint8_t* bytes = Run->Memory + static_cast<int64_t>(N - RunFirst) * blockSize;
    File.CheckRowRead(N, bytes);
    if (!Own) Own = std::make_unique<TBVXRowsetRow>(&File);
    Own->Reset();
    Own->SetBlockNumber(N);
    // The row's bytes straight from the run; the header is then read in place.
    TBVXMemoryStream& data = *Own->DataStream;
    const int64_t size = std::min<int64_t>(blockSize, data.Size());
    std::memcpy(data.Memory, bytes, static_cast<size_t>(size));
    data.SetPosition(0);
    Own->ReadHeader(data);
    OwnFromRun = true;
    Own->Pin();
    return Own.get();
}

// ---- a row of the run, read in place ----

const uint8_t* TBVXRowsetScan::RunRow(int32_t N) const {
    if (N < RunFirst || N > RunLast || !RunCurrent() || !File.WalkPassesCache() ||
        File.OnBlockRetrieved || File.HoldsBlock(N))
        return nullptr;
    return Run->Memory + static_cast<int64_t>(N - RunFirst) * File.GetBlockSize();
}

void TBVXRowsetScan::Release(TBVXRowsetRow* Row) {
    if (!Row) return;
    if (Row == Own.get())
        Own->Unpin();
    else
        File.ReleaseBlock(Row);
}

// ---- TBVXRowsetNavigator ----------------------------------------------------

TBVXRowsetNavigator::TBVXRowsetNavigator(TBVXRowsetManager* ARowsFile) : RowsFile(ARowsFile) {
    TBVXColumns* columns = RowsFile->Owner->Table->Columns.get();
    CurrentRow.reset(AsRow(RowsFile->CreateBlock().release()));
    CurrentValues = std::make_unique<TBVXRowsetRowValues>(RowsFile, columns);
    CurrentValues->SetRow(CurrentRow.get());
    ScratchValues = std::make_unique<TBVXRowsetRowValues>(RowsFile, columns);
    WriteValues = std::make_unique<TBVXRowsetRowValues>(RowsFile, columns);
}

TBVXRowsetNavigator::~TBVXRowsetNavigator() {
    try {
        ReleaseWritten();
    } catch (...) {  // a destructor lets nothing out
    }
}

int32_t TBVXRowsetNavigator::GetRowCount() {
    return RowsFile->RowCount();
}

void TBVXRowsetNavigator::ClearCurrentRow() {
    CurrentRow->SetBlockNumber(0);
    CurrentRow->Reset();
    CurrentValues->SetAllNull();
}

int32_t TBVXRowsetNavigator::GetRowID() {
    return CurrentRow->BlockNumber;
}

void TBVXRowsetNavigator::SetCurrentRow(TBVXRowsetRow* Block) {
    if (!Block) {
        ClearCurrentRow();
        return;
    }
    if (CurrentRow->BlockNumber == Block->BlockNumber &&
        CurrentRow->RowVersion() == Block->RowVersion() &&
        CurrentRow->UpdateCounter() == Block->UpdateCounter())
        return;
    CurrentValues->ReleaseBlobs();
    CurrentRow->AssignRow(*Block);
}

bool TBVXRowsetNavigator::ReadAheadFrom(int32_t Row, int32_t Count, int32_t Direction,
                                        bool& Retry) {
    Retry = false;
    if (Direction == BVX_READ_FORWARD && RowsFile->WalkPassesCache()) {
        if (!AheadRun) AheadRun = std::make_unique<TBVXRowsetScan>(*RowsFile);
        TBVXRowsetRow* row = AheadRun->Get(Row, Count, Retry);
        if (!row) return false;
        AheadRun->Release(row);
        return true;
    }
    TBVXRowsetRow* row = RowsFile->GetRow(Row, true, Retry, Count, Direction);
    if (!row) return false;
    RowsFile->ReleaseBlock(row);
    return true;
}

// ---- the row of a walk's read-ahead, taken in place ----

bool TBVXRowsetNavigator::HoldsAheadRow(int32_t Row) {
    return AheadRun && !RowsFile->ReadsAloneBesideCache() && AheadRun->RunRow(Row);
}

bool TBVXRowsetNavigator::TakeAheadRow(int32_t Row) {
    if (!AheadRun || RowsFile->ReadsAloneBesideCache()) return false;
    const uint8_t* bytes = AheadRun->RunRow(Row);
    if (!bytes) return false;
    TakeRowBytes(Row, bytes);
    FBOF = FEOF = false;
    return true;
}

bool TBVXRowsetNavigator::TakeRowInMemory(int32_t Row, bool& Restart) {
    Restart = false;
    if (Row < 1 || Row > RowsFile->GetBlockCount() || !RowsFile->ReadsAloneBesideCache())
        return false;
    if (!AheadRun) AheadRun = std::make_unique<TBVXRowsetScan>(*RowsFile);
    // The file's memory does not serve a row the cache holds: the cache's
    // block does (found again at once, the look-up's last find).
    if (const uint8_t* bytes = AheadRun->AloneInPlace(Row, Restart))
        TakeRowBytes(Row, bytes);
    else if (Restart || !TakeCachedRow(Row))
        return false;
    FBOF = FEOF = false;
    return true;
}

void TBVXRowsetNavigator::TakeRowBytes(int32_t Row, const uint8_t* Bytes) {
    RowsFile->CheckRowRead(Row, Bytes);
    // As SetCurrentRow: an unchanged row is not copied again.
    TBVXRowsetRow& current = *CurrentRow;
    int32_t version = 0;
    int32_t counter = 0;
    std::memcpy(&version, Bytes + BVX_ROW_BLOCK_VERSION, 4);
    std::memcpy(&counter, Bytes + BVX_ROW_BLOCK_UPDATE_COUNTER, 4);
    if (current.BlockNumber != Row || current.RowVersion() != version ||
        current.UpdateCounter() != counter) {
        CurrentValues->ReleaseBlobs();
        TBVXMemoryStream& data = *current.DataStream;
        std::memcpy(data.Memory, Bytes,
                    static_cast<size_t>(std::min<int64_t>(RowsFile->GetBlockSize(), data.Size())));
        current.SetBlockNumber(Row);
        const int64_t at = data.Position();
        data.SetPosition(0);
        current.ReadHeader(data);
        data.SetPosition(at);
    }
}

void TBVXRowsetNavigator::Park() {
    ReleaseWritten();
    VisitedRow = nullptr;
    ScratchValues->SetRow(nullptr);
    AheadRun.reset();
    ClearCurrentRow();
    FBOF = false;
    FEOF = false;
    Resyncing = false;
}

bool TBVXRowsetNavigator::FitsRowsFile(TBVXRowsetManager& File) {
    return &File == RowsFile && File.Owner && File.Owner->Table &&
           CurrentValues->Columns == File.Owner->Table->Columns.get();
}

bool TBVXRowsetNavigator::WithoutBlocks() {
    if (RowsFile->GetBlockCount() >= 1) return false;
    ClearCurrentRow();
    FBOF = FEOF = true;
    return true;
}

bool TBVXRowsetNavigator::TakeCachedRow(int32_t K) {
    // Every way of Visit hands out the cache's block where the cache holds
    // it (its copy is the newest): the run, the kept rows and a result
    // file's memory all give way to it.
    TBVXRowsetRow* row = AsRow(RowsFile->GetCachedBlock(K));
    if (!row) return false;
    TPinnedRow pinned(*RowsFile, row);
    RowsFile->CheckRowRead(*row);
    VisitedRow = row;
    SetCurrentRow(row);
    VisitedRow = nullptr;
    pinned.Release();
    return true;
}

bool TBVXRowsetNavigator::Visit(int32_t K, bool ReadAhead, int32_t Direction, bool& Restart) {
    bool retry = false;
    // A row read ahead beside the cache comes from that run, and a row a
    // filter's scan kept from there (the scan takes the cache's copy where
    // the cache holds one). A query result's row visited alone (a walk in
    // its ordering index's order) is read beside the cache too when the
    // cache cannot hold the whole result: such a walk seldom meets a cached
    // row, and a row placed in the cache for one visit evicts another for
    // nothing.
    const bool alone = !ReadAhead && RowsFile->ReadsAloneBesideCache();
    // A forward walk of a file larger than its cache reads its runs beside
    // the cache, as a filter's scan does: no cached buffer made and evicted
    // per row, nothing evicted that the next statement reads again.
    const bool scanned = ReadAhead && Direction == BVX_READ_FORWARD && RowsFile->WalkPassesCache();
    // A row of the run read already goes straight into the current row, also
    // at a visit of the row alone (a positioning on it), which the run would
    // hand out as well.
    if ((scanned || !ReadAhead) && TakeAheadRow(K)) return true;
    if ((scanned || (!ReadAhead && (alone || RowsFile->HasKeptRows()))) && !AheadRun)
        AheadRun = std::make_unique<TBVXRowsetScan>(*RowsFile);
    if (alone) {
        // A row of a result file held in memory goes from there straight
        // into the current row: one copy, no run or block between; a row the
        // cache holds, from its block.
        const uint8_t* bytes = AheadRun->AloneInPlace(K, retry);
        if (retry) {
            Restart = true;
            return false;
        }
        if (bytes) {
            TakeRowBytes(K, bytes);
            return true;
        }
        if (TakeCachedRow(K)) return true;
    }
    TBVXRowsetScan* scan = ReadAhead && !scanned ? nullptr : AheadRun.get();
    // A row a scan kept goes from there straight into the current row, as
    // the scan would hand it out: one copy, no row between.
    if (scan && !alone && CurrentRow->DataStream->Size() >= RowsFile->GetBlockSize()) {
        if (const uint8_t* bytes = scan->KeptInPlace(K)) {
            TakeRowBytes(K, bytes);
            return true;
        }
    }
    TBVXRowsetRow* row =
        alone     ? scan->GetAlone(K, retry)
        : scanned ? scan->Get(K, RowsFile->GetReadAheadCount(), retry)
        : scan    ? scan->Get(K, 1, retry)
                  : RowsFile->GetRow(K, ReadAhead, retry, RowsFile->GetReadAheadCount(), Direction);
    if (!row) {
        Restart = true;
        return false;
    }
    VisitedRow = row;
    TPinnedRow pinned(*RowsFile, row, scan);
    SetCurrentRow(row);
    VisitedRow = nullptr;
    pinned.Release();
    return true;
}

bool TBVXRowsetNavigator::First(bool& Restart) {
    Restart = false;
    if (WithoutBlocks()) return false;
    if (!Visit(1, true, BVX_READ_FORWARD, Restart)) return false;
    FBOF = true;
    FEOF = false;
    Resync(BVX_NAVIGATE_FORWARD, Restart);
    return !Restart && !FEOF;
}

void TBVXRowsetNavigator::Next(bool& Restart) {
    Restart = false;
    if (WithoutBlocks()) return;
    const int32_t n = RowsFile->GetBlockCount();
    if (GetRowNumber() >= n) {
        FBOF = false;
        FEOF = true;
        Resync(BVX_NAVIGATE_BACKWARD, Restart);
        return;
    }
    if (!Visit(GetRowNumber() + 1, true, BVX_READ_FORWARD, Restart)) return;
    FBOF = FEOF = false;
    Resync(BVX_NAVIGATE_FORWARD, Restart);
}

void TBVXRowsetNavigator::Prior(bool& Restart) {
    Restart = false;
    if (WithoutBlocks()) return;
    if (GetRowNumber() < 2) {
        FBOF = true;
        FEOF = false;
        Resync(BVX_NAVIGATE_FORWARD, Restart);
        return;
    }
    if (!Visit(GetRowNumber() - 1, true, BVX_READ_BACKWARD, Restart)) return;
    FBOF = FEOF = false;
    Resync(BVX_NAVIGATE_BACKWARD, Restart);
}

bool TBVXRowsetNavigator::Last(bool& Restart) {
    Restart = false;
    if (WithoutBlocks()) return false;
    const int32_t n = RowsFile->GetBlockCount();
    if (!Visit(n, true, BVX_READ_FORWARD, Restart)) return false;
    FBOF = false;
    FEOF = true;
    Resync(BVX_NAVIGATE_BACKWARD, Restart);
    return !Restart && !FBOF;
}

bool TBVXRowsetNavigator::SetToRow(int32_t Row, bool& Restart) {
    Restart = false;
    if (WithoutBlocks()) return false;
    const int32_t n = RowsFile->GetBlockCount();
    if (Row <= 0) {
        if (!Visit(1, false, BVX_READ_NONE, Restart)) return false;
        FBOF = true;
        FEOF = false;
    } else if (Row > n) {
        if (!Visit(n, false, BVX_READ_NONE, Restart)) return false;
        FBOF = false;
        FEOF = true;
    } else {
        if (!Visit(Row, false, BVX_READ_NONE, Restart)) return false;
        FBOF = FEOF = false;
    }
    return true;
}

void TBVXRowsetNavigator::SetToPosition(int32_t /*N*/, bool& Restart) {
    Restart = false;  // rows have no order of their own beyond their numbers
}

int32_t TBVXRowsetNavigator::GetReadAheadCount() {
    return 1;
}

int32_t TBVXRowsetNavigator::FindRow(TBVXValues& Values, int32_t PartialLength, bool& Retry,
                                     bool IgnoreCase) {
    Retry = false;
    if (WithoutBlocks()) return 1;
    const int32_t n = RowsFile->GetBlockCount();
    for (int32_t k = 1; k <= n; ++k) {
        TBVXRowsetRow* row =
            RowsFile->GetRow(k, true, Retry, RowsFile->GetReadAheadCount(), BVX_READ_FORWARD);
        if (!row) return 1;
        TPinnedRow pinned(*RowsFile, row);
        if (row->Status() == BVX_ROW_STATUS_FREE) continue;
        bool stop = false;  // a refusal does not end the scan
        if (!IsRowAccepted(k, BVX_NAVIGATE_FORWARD, stop)) continue;
        ScratchValues->SetRow(row);
        const int32_t order = ScratchValues->Compare(Values, PartialLength, IgnoreCase);
        ScratchValues->SetRow(nullptr);
        if (order == 0) {
            SetCurrentRow(row);
            FBOF = FEOF = false;
            return 0;
        }
        if (k == n) {
            SetCurrentRow(row);
            FBOF = false;
            FEOF = true;
        }
    }
    return 1;
}

TBVXRowsetRow* TBVXRowsetNavigator::GetForWrite(int32_t RowNumber) {
    std::string noun;
    RowsFile->GetBlockNoun(noun);
    if (RowNumber < 1 || RowNumber > RowsFile->GetBlockCount())
        RowsFile->RaiseCorrupt(
            FormatText("Invalid %s number specified for retrieval from cache", {noun}));
    bool retry = false;
    TBVXRowsetRow* row = RowsFile->GetRow(RowNumber, false, retry, 1, BVX_READ_NONE);
    if (!row)
        RowsFile->RaiseCorrupt(FormatText("Cannot find %s during retrieval from cache", {noun}));
    return row;
}

void TBVXRowsetNavigator::ReleaseWritten() {
    TBVXRowsetRow* row = WrittenRow;
    WrittenRow = nullptr;
    WriteValues->SetRow(nullptr);
    if (row) RowsFile->ReleaseBlock(row);
}

template <class F>
void TBVXRowsetNavigator::WriteRowWith(TBVXRowsetRow* Row, F Change) {
    WrittenRow = Row;
    try {
        WriteValues->SetRow(Row);
        Change(*Row);
    } catch (...) {
        ReleaseWritten();
        throw;
    }
    ReleaseWritten();
}

namespace {

// Writes the chain of every large object of Values that holds new contents
// (loaded and modified) under RowVersion, the version of the row being
// stored, and sets the chain's first block and stored length into the
// value, so that they reach the row image copied after. The chain of the
// old value is rewritten from its first block.
void StoreLargeObjects(TBVXTableManager& Table, TBVXRowValues& Values, int32_t RowVersion) {
    TBVXSelectedColumns* Lobs = Values.Columns ? Values.Columns->BlobColumns.get() : nullptr;
    for (int32_t I = 0; Lobs && I < Lobs->Count; ++I) {
        const int32_t At = Lobs->GetItem(I)->Position;
        if (At < 0 || At >= Values.Count()) continue;
        auto* Value = dynamic_cast<TBVXStaticRowValue*>(Values.RowValue(At));
        if (!Value || !Value->BlobStream || !Value->BlobLoaded || !Value->Modified) continue;
        int32_t Block = Value->GetBlobBlock();
        int32_t Length = 0;
        Table.WriteBlob(RowVersion, Block, *Value->BlobStream,
                        Value->Column ? Value->Column->Compression : 0, Length);
        Value->SetBlobBlock(Block);
        Value->SetBlobLength(Length);
    }
}

}  // namespace

void TBVXRowsetNavigator::InsertRow(int32_t RowVersion, TBVXRowValues& RowValues,
                                    int32_t& UpdateCounter, int32_t& RowNumber) {
    auto fill = [&](TBVXRowsetRow& Row) {
        RowNumber = Row.BlockNumber;
        Row.SetRowVersion(RowVersion);
        Row.IncrementUpdateCounter();
        UpdateCounter = Row.UpdateCounter();
        if (Row.Status() == BVX_ROW_STATUS_TAKEN) {
            // The new row takes over the old row's BLOB chains for reuse.
            RowValues.CopyBlobBlocks(*WriteValues);
            WriteValues->SetAllNull();
            Row.SetStatus(BVX_ROW_STATUS_USED);
        } else {
            RowValues.ClearBlobBlocks();
        }
        RowValues.SetRowVersion(Row.RowVersion());
        StoreLargeObjects(*RowsFile->Owner, RowValues, Row.RowVersion());
        WriteValues->Assign(RowValues);
        Row.Modified = true;
        RowsFile->SetLastRowID(std::max(RowsFile->LastRowID(), Row.GetRowID()));
        RowsFile->SetLastRowVersion(Row.RowVersion());
        RowsFile->UpdateIdentityValues(RowValues);
        RowsFile->IncrementRowCount();
    };
    if (!RowsFile->AppendsBesideCache()) {
        WriteRowWith(AsRow(RowsFile->AllocateBlock()), fill);
        return;
    }
    // A new block as the cache would hand it out: reset and zeroed.
    RowsFile->CheckFull();
    if (!AppendedRow) AppendedRow.reset(AsRow(RowsFile->CreateBlock().release()));
    TBVXRowsetRow& row = *AppendedRow;
    row.Reset();
    row.SetStatus(BVX_ROW_STATUS_USED);
    std::memset(row.DataStream->Memory, 0, static_cast<size_t>(row.DataStream->Size()));
    row.SetBlockNumber(RowsFile->NextBlockNumber);
    WriteValues->SetRow(&row);
    try {
        fill(row);
    } catch (...) {
        WriteValues->SetRow(nullptr);
        throw;
    }
    WriteValues->SetRow(nullptr);
    RowsFile->AppendBesideCache(row);
}

void TBVXRowsetNavigator::UpdateRow(TBVXRowValues& RowValues, int32_t RowNumber,
                                    int32_t& UpdateCounter) {
    WriteRowWith(GetForWrite(RowNumber), [&](TBVXRowsetRow& Row) {
        Row.IncrementUpdateCounter();
        UpdateCounter = Row.UpdateCounter();
        RowValues.SetRowVersion(Row.RowVersion());
        StoreLargeObjects(*RowsFile->Owner, RowValues, Row.RowVersion());
        WriteValues->Assign(RowValues);
        Row.Modified = true;
    });
}

void TBVXRowsetNavigator::DeleteRow(int32_t RowNumber, int32_t& UpdateCounter) {
    WriteRowWith(GetForWrite(RowNumber), [&](TBVXRowsetRow& Row) {
        Row.SetStatus(BVX_ROW_STATUS_FREE);
        Row.IncrementUpdateCounter();
        UpdateCounter = Row.UpdateCounter();
        RowsFile->FreeBlock(&Row);
        RowsFile->DecrementRowCount();
    });
}

}  // namespace dbengine
