// The published-updates file of a table: its block class, header timestamp
// and sizes, with the record chains run over the file's block cache.
#include "dbengine/storage/publishfile.h"

#include <algorithm>

#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/storage/blobchain.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/chainfile.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// Both the block's GetHeaderLength and the chain walk's HeaderLength come here, so they agree on
// where a block's data begins. Every type other than BLOB_FIRST_BLOCK gets the next-block length,
// in step with WriteHeader, which leaves the total size out of those blocks.
constexpr int32_t PublishHeaderLength(uint8_t BlockType) {
    return BlockType == BLOB_FIRST_BLOCK ? PUBLISH_FIRST_HEADER_LENGTH : PUBLISH_NEXT_HEADER_LENGTH;
}

// The published-updates file as the chain walks see it: the header lengths
// and texts of its own, and a verify that checks each record's total size.
class TPublishFileBlocks : public TTableFileChainBlocks<TBVXPublishedUpdatesBlock> {
  public:
    static constexpr bool TotalSizeChecked = true;
    using TTableFileChainBlocks::TTableFileChainBlocks;

    int32_t HeaderLength(uint8_t BlockType) const { return PublishHeaderLength(BlockType); }
    const char* TypeError() const { return PUBLISH_TYPE_ERROR; }
    const char* VerifyStatus() const { return PUBLISH_VERIFY_STATUS; }
};

// The three block setters go through this, so storing the value a field already holds does not
// mark the block as modified. Field and Value share one T, so a call with two different types does
// not compile.
template <class T>
void Change(TBVXPublishedUpdatesBlock& Block, T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Block.Modified = true;
}

}  // namespace

// ---- TBVXPublishedUpdatesBlock ----

const TBVXTableFileBuffer::ClassRef& TBVXPublishedUpdatesBlock::ClassType() {
    // Built on the first call and kept for the life of the program. The parent's ClassType() runs
    // while this one is being built, so the parent reference exists first.
    static const ClassRef Ref("TBVXPublishedUpdatesBlock", &TBVXTableFileBuffer::ClassType(),
                              platform::MakeFactory<TBVXPublishedUpdatesBlock, TBVXTableFileBuffer,
                                                    TBVXTableFileManager*>());
    return Ref;
}

// PublishFile is null when the manager passed in is of another class, because the pointer cast
// then yields null.
TBVXPublishedUpdatesBlock::TBVXPublishedUpdatesBlock(TBVXTableFileManager* AFileManager)
    : TBVXTableFileBuffer(AFileManager),
      PublishFile(dynamic_cast<TBVXPublishedUpdatesManager*>(AFileManager)) {}

int32_t TBVXPublishedUpdatesBlock::GetHeaderLength() {
    return PublishHeaderLength(FBlockType);
}

// Copies the fields directly and not through the setters, so these lines leave Modified alone. A
// source of another block class hands over its base part only.
void TBVXPublishedUpdatesBlock::Assign(const TBVXTableFileBuffer& Source) {
    TBVXTableFileBuffer::Assign(Source);
    if (const auto* Other = dynamic_cast<const TBVXPublishedUpdatesBlock*>(&Source)) {
        FBlockType = Other->FBlockType;
        FTotalSize = Other->FTotalSize;
        FUsed = Other->FUsed;
    }
}

bool TBVXPublishedUpdatesBlock::SameHeader(const TBVXTableFileBuffer& Other) const {
    const auto* Block = dynamic_cast<const TBVXPublishedUpdatesBlock*>(&Other);
    return Block != nullptr && TBVXTableFileBuffer::SameHeader(Other) &&
           FBlockType == Block->FBlockType && FTotalSize == Block->FTotalSize &&
           FUsed == Block->FUsed;
}

// The order here is the layout on disk and has to match ReadHeader: base fields, block type, total
// size in a first block only, then used.
void TBVXPublishedUpdatesBlock::WriteHeader(TBVXMemoryStream& Stream) {
    TBVXTableFileBuffer::WriteHeader(Stream);
    Stream.WriteByte(FBlockType);
    if (FBlockType == BLOB_FIRST_BLOCK) Stream.WriteInteger(FTotalSize);
    Stream.WriteInteger(FUsed);
}

void TBVXPublishedUpdatesBlock::ReadHeader(TBVXMemoryStream& Stream) {
    TBVXTableFileBuffer::ReadHeader(Stream);
    FBlockType = Stream.ReadByte();
    // The type must be read before this, as it decides whether a total size follows. Other blocks
    // get 0, so a reused buffer keeps no size from the block it held before.
    FTotalSize = FBlockType == BLOB_FIRST_BLOCK ? Stream.ReadInteger() : 0;
    FUsed = Stream.ReadInteger();
}

// A reset block counts as a first block with no data, so its header length is the first-block one
// until SetBlockType or ReadHeader changes the type.
void TBVXPublishedUpdatesBlock::Reset() {
    TBVXTableFileBuffer::Reset();
    FBlockType = BLOB_FIRST_BLOCK;
    FTotalSize = 0;
    FUsed = 0;
}

void TBVXPublishedUpdatesBlock::SetBlockType(uint8_t Value) {
    Change(*this, FBlockType, Value);
}

void TBVXPublishedUpdatesBlock::SetTotalSize(int32_t Value) {
    Change(*this, FTotalSize, Value);
}

void TBVXPublishedUpdatesBlock::SetUsed(int32_t Value) {
    Change(*this, FUsed, Value);
}

// ---- TBVXPublishedUpdatesManager ----

const TBVXTableFileManager::ClassRef& TBVXPublishedUpdatesManager::ClassType() {
    static const ClassRef Ref("TBVXPublishedUpdatesManager", &TBVXTableFileManager::ClassType(),
                              platform::MakeFactory<TBVXPublishedUpdatesManager,
                                                    TBVXTableFileManager, TBVXTableManager*>());
    return Ref;
}

TBVXPublishedUpdatesManager::TBVXPublishedUpdatesManager(TBVXTableManager* AOwner)
    : TBVXTableFileManager(AOwner) {}

TBVXPublishedUpdatesManager::~TBVXPublishedUpdatesManager() {
    try {
        // Closing here and not in the base destructor matters: once that one runs, virtual calls
        // no longer reach this class's overrides.
        Close();
    } catch (...) {
        // A destructor raises nothing; the header write that failed is the
        // table manager's to report when it closes the file itself.
    }
}

void TBVXPublishedUpdatesManager::GetFileExtension(std::string& Ext) {
    Ext = GetSessionManager().GetSettings().TablePublishExtension();
}

int32_t TBVXPublishedUpdatesManager::GetDataStart() {
    return Owner->Table->System ? BVX_SYSTEM_DATA_START : BVX_PUBLISH_DATA_START;
}

int32_t TBVXPublishedUpdatesManager::GetHeaderSize() {
    // Adds 8 bytes for the 64-bit timestamp, then rounds up to a multiple of 8. A base size of 61
    // gives 76 / 8 = 9, so 72; a base size of 64 gives 79 / 8 = 9, also 72.
    return (TBVXTableFileManager::GetHeaderSize() + 8 + 7) / 8 * 8;
}

void TBVXPublishedUpdatesManager::InitHeader() {
    TBVXTableFileManager::InitHeader();
    LastUpdateTimestamp = 0;
}

void TBVXPublishedUpdatesManager::ReadHeaderFields() {
    TBVXTableFileManager::ReadHeaderFields();
    // The position is set outright, so the timestamp does not depend on where the base class left
    // the stream. WriteHeaderFields uses the same offset.
    HeaderStream->SetPosition(BVX_PUBLISH_HEADER_TIMESTAMP);
    LastUpdateTimestamp = HeaderStream->ReadInt64();
    GetEngineManager()->AdvanceTimestamp(LastUpdateTimestamp);
}

void TBVXPublishedUpdatesManager::WriteHeaderFields(bool IncrementCounter) {
    TBVXTableFileManager::WriteHeaderFields(IncrementCounter);
    HeaderStream->SetPosition(BVX_PUBLISH_HEADER_TIMESTAMP);
    HeaderStream->WriteInt64(LastUpdateTimestamp);
}

void TBVXPublishedUpdatesManager::SaveHeaderFields(THeaderFields& Into) {
    TBVXTableFileManager::SaveHeaderFields(Into);
    Into.Stamp = LastUpdateTimestamp;
}

// Takes back the stamp that SaveHeaderFields put away and, as after a read from the file, passes
// it to the engine manager.
void TBVXPublishedUpdatesManager::RestoreHeaderFields(const THeaderFields& From) {
    TBVXTableFileManager::RestoreHeaderFields(From);
    LastUpdateTimestamp = From.Stamp;
    GetEngineManager()->AdvanceTimestamp(LastUpdateTimestamp);
}

// Takes over the timestamp alone. A source of another class changes nothing, while a matching one
// marks the header modified even if the stamps are equal.
void TBVXPublishedUpdatesManager::CopyHeaderFields(TBVXTableFileManager& Source) {
    const auto* Other = dynamic_cast<const TBVXPublishedUpdatesManager*>(&Source);
    if (Other == nullptr) return;
    LastUpdateTimestamp = Other->LastUpdateTimestamp;
    HeaderModified = true;
}

void TBVXPublishedUpdatesManager::GetBlockNoun(std::string& Noun) {
    Noun = "published updates log block";
}

std::unique_ptr<TBVXTableFileBuffer> TBVXPublishedUpdatesManager::CreateBuffer() {
    // Passing this as the manager is what gives the new block its PublishFile.
    return TBVXPublishedUpdatesBlock::ClassType().Create(this);
}

int32_t TBVXPublishedUpdatesManager::GetBufferCount() {
    const TBVXBaseTable& Table = *Owner->Table;
    // Guards the division below against a block size of zero. Otherwise the count is the whole
    // blocks that fit the buffer limit: 65536 / 4096 gives 16, raised to the minimum if that is
    // larger.
    if (Table.PublishBlockSize < 1) return BVX_PUBLISH_MIN_BUFFERS;
    return std::max(Table.MaxPublishBufferSize / Table.PublishBlockSize, BVX_PUBLISH_MIN_BUFFERS);
}

int32_t TBVXPublishedUpdatesManager::GetBlockSize() {
    return Owner->Table->PublishBlockSize;
}

int32_t TBVXPublishedUpdatesManager::GetBufferSize() {
    return GetBlockSize();
}

bool TBVXPublishedUpdatesManager::VerifyBlocks(bool& Repaired, bool Repair) {
    TBVXTableFileManager::VerifyBlocks(Repaired, Repair);
    TPublishFileBlocks Blocks(*this);
    return VerifyBlobChains(Blocks, Repaired, Repair);
}

// The last argument is ignored: blocks of this file are always requested with BVX_READ_FORWARD.
TBVXTableFileBuffer* TBVXPublishedUpdatesManager::GetBlockEx(int32_t BlockNumber, bool ReadAhead,
                                                             bool& Retry, int32_t Count, int32_t) {
    return RetrieveBlock(BlockNumber, ReadAhead, Retry, Count, BVX_READ_FORWARD);
}

// Changes memory only; the new stamp gets into the header stream when WriteHeaderFields runs. The
// test is for equality, so an earlier timestamp is accepted too.
void TBVXPublishedUpdatesManager::SetLastUpdateTimestamp(int64_t Timestamp) {
    if (LastUpdateTimestamp == Timestamp) return;
    LastUpdateTimestamp = Timestamp;
    HeaderModified = true;
}

void TBVXPublishedUpdatesManager::AppendRecord(TBVXMemoryStream& Stream) {
    TPublishFileBlocks Blocks(*this);
    int32_t FirstBlock = 0;  // always a new chain at the end of the log
    // FirstBlock ends with this call, so the caller is not told where the record begins.
    WriteBlobChain(Blocks, 0, FirstBlock, Stream);
}

// BlockNumber is a non-const reference handed on to the chain read, so a caller that still needs
// the starting block should keep its own copy.
void TBVXPublishedUpdatesManager::ReadRecord(int32_t& BlockNumber, TBVXMemoryStream& Stream) {
    TPublishFileBlocks Blocks(*this);
    ReadRecordChain(Blocks, BlockNumber, Stream);
}

}  // namespace dbengine
