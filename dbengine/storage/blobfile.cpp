// The BLOB file of a table: its block class and the file kind's sizes, with
// the chain operations run over the file's block cache.
#include "dbengine/storage/blobfile.h"

#include <algorithm>

#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/storage/blobchain.h"
#include "dbengine/storage/chainfile.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// The BLOB file as the chain operations see it.
using TBlobFileBlocks = TTableFileChainBlocks<TBVXBlobBlock>;

}  // namespace

// ---- TBVXBlobBlock ----

const TBVXTableFileBuffer::ClassRef& TBVXBlobBlock::ClassType() {
    static const ClassRef Ref(
        "TBVXBlobBlock", &TBVXTableFileBuffer::ClassType(),
        platform::MakeFactory<TBVXBlobBlock, TBVXTableFileBuffer, TBVXTableFileManager*>());
    return Ref;
}

TBVXBlobBlock::TBVXBlobBlock(TBVXTableFileManager* AFileManager)
    : TBVXTableFileBuffer(AFileManager), BlobFile(dynamic_cast<TBVXBlobManager*>(AFileManager)) {}

// The length follows the current block type: link 4 + type 1 + used 4 = 9 for a continuation, and
// row version 4 + total size 4 more = 17 for a first block.
int32_t TBVXBlobBlock::GetHeaderLength() {
    return BlobHeaderLength(FBlockType);
}

// The base copies Modified, number, link and data bytes. The fields below are set directly, not
// through the setters, so Modified stays as the source had it. A source of another class leaves
// them unchanged.
void TBVXBlobBlock::Assign(const TBVXTableFileBuffer& Source) {
    TBVXTableFileBuffer::Assign(Source);
    if (const auto* Other = dynamic_cast<const TBVXBlobBlock*>(&Source)) {
        FBlockType = Other->FBlockType;
        FRowVersion = Other->FRowVersion;
        FTotalSize = Other->FTotalSize;
        FUsed = Other->FUsed;
    }
}

bool TBVXBlobBlock::SameHeader(const TBVXTableFileBuffer& Other) const {
    const auto* Block = dynamic_cast<const TBVXBlobBlock*>(&Other);
    return Block != nullptr && TBVXTableFileBuffer::SameHeader(Other) &&
           FBlockType == Block->FBlockType && FRowVersion == Block->FRowVersion &&
           FTotalSize == Block->FTotalSize && FUsed == Block->FUsed;
}

// Must write the same fields in the same order as ReadHeader reads them. The base call comes
// first: it writes the link and clears Modified. SaveToRun calls this at position 0 of the block's
// own data, so the header lands in front of the payload.
void TBVXBlobBlock::WriteHeader(TBVXMemoryStream& Stream) {
    TBVXTableFileBuffer::WriteHeader(Stream);
    Stream.WriteByte(FBlockType);
    if (FBlockType == BLOB_FIRST_BLOCK) {
        Stream.WriteInteger(FRowVersion);
        Stream.WriteInteger(FTotalSize);
    }
    // Lands at offset 13 in a first block and at offset 5 in a continuation.
    Stream.WriteInteger(FUsed);
}

void TBVXBlobBlock::ReadHeader(TBVXMemoryStream& Stream) {
    TBVXTableFileBuffer::ReadHeader(Stream);
    FBlockType = Stream.ReadByte();
    // A continuation stores neither field, and LoadFromRun can reload a buffer in place without
    // Reset, so values of an earlier first block must not survive here.
    FRowVersion = 0;
    FTotalSize = 0;
    if (FBlockType == BLOB_FIRST_BLOCK) {
        FRowVersion = Stream.ReadInteger();
        FTotalSize = Stream.ReadInteger();
    }
    FUsed = Stream.ReadInteger();
}

// The base marks the header as parsed, so EnsureHeaderRead keeps these values until LoadFromRun
// brings in new bytes. The data bytes are not cleared here.
void TBVXBlobBlock::Reset() {
    TBVXTableFileBuffer::Reset();
    FBlockType = BLOB_FIRST_BLOCK;
    FRowVersion = 0;
    FTotalSize = 0;
    FUsed = 0;
}

namespace {

template <class T>
void Change(TBVXBlobBlock& Block, T& Field, T Value) {
    // ReleaseBuffer queues a block for writing only when it is Modified, so setting Used from 100
    // to 100 costs no write.
    if (Field == Value) return;
    Field = Value;
    Block.Modified = true;
}

}  // namespace

// A change of type also changes what GetHeaderLength answers (17 or 9), but moves no bytes in the
// block's data.
void TBVXBlobBlock::SetBlockType(uint8_t Value) {
    Change(*this, FBlockType, Value);
}

void TBVXBlobBlock::SetRowVersion(int32_t Value) {
    Change(*this, FRowVersion, Value);
}

void TBVXBlobBlock::SetTotalSize(int32_t Value) {
    Change(*this, FTotalSize, Value);
}

void TBVXBlobBlock::SetUsed(int32_t Value) {
    Change(*this, FUsed, Value);
}

// ---- TBVXBlobManager ----

const TBVXTableFileManager::ClassRef& TBVXBlobManager::ClassType() {
    static const ClassRef Ref(
        "TBVXBlobManager", &TBVXTableFileManager::ClassType(),
        platform::MakeFactory<TBVXBlobManager, TBVXTableFileManager, TBVXTableManager*>());
    return Ref;
}

TBVXBlobManager::TBVXBlobManager(TBVXTableManager* AOwner) : TBVXTableFileManager(AOwner) {}

TBVXBlobManager::~TBVXBlobManager() {
    try {
        Close();
    } catch (...) {
        // A destructor raises nothing; the header write that failed is the
        // table manager's to report when it closes the file itself.
    }
}

void TBVXBlobManager::GetFileExtension(std::string& Ext) {
    Ext = GetSessionManager().GetSettings().TableBlobExtension();
}

// Block 1 starts here. With 512-byte blocks in a table that is not a system table, block 3 starts
// at 4096 + 2 * 512 = 5120.
int32_t TBVXBlobManager::GetDataStart() {
    return Owner->Table->System ? BVX_SYSTEM_DATA_START : BVX_BLOB_DATA_START;
}

// Rounds the base size up to a multiple of 8: 50 gives 57 / 8 * 8 = 56, and 56 stays 56.
int32_t TBVXBlobManager::GetHeaderSize() {
    return (TBVXTableFileManager::GetHeaderSize() + 7) / 8 * 8;
}

void TBVXBlobManager::GetBlockNoun(std::string& Noun) {
    Noun = "BLOB block";
}

std::unique_ptr<TBVXTableFileBuffer> TBVXBlobManager::CreateBuffer() {
    return TBVXBlobBlock::ClassType().Create(this);
}

int32_t TBVXBlobManager::GetBufferCount() {
    const TBVXBaseTable& Table = *Owner->Table;
    // Keeps the division below from dividing by zero.
    if (Table.BlobBlockSize < 1) return BVX_BLOB_MIN_BUFFERS;
    // With 4096-byte blocks, 1048576 bytes give 256 buffers, while 65536 bytes give 16 and are
    // raised to 128.
    return std::max(Table.MaxBlobBufferSize / Table.BlobBlockSize, BVX_BLOB_MIN_BUFFERS);
}

int32_t TBVXBlobManager::GetBlockSize() {
    return Owner->Table->BlobBlockSize;
}

// Must not be smaller than the block size: ReadBlock and WriteBlock move GetBlockSize bytes
// through a buffer of this size.
int32_t TBVXBlobManager::GetBufferSize() {
    return GetBlockSize();
}

bool TBVXBlobManager::VerifyBlocks(bool& Repaired, bool Repair) {
    TBVXTableFileManager::VerifyBlocks(Repaired, Repair);
    TBlobFileBlocks Blocks(*this);
    return VerifyBlobChains(Blocks, Repaired, Repair);
}

// The caller's direction is ignored. With ReadAhead the run ends at the file's last block: from
// block 10 with Count 8 and next block number 14, four blocks are read. Null with Retry set means
// the file changed and the caller must start again.
TBVXTableFileBuffer* TBVXBlobManager::GetBlockEx(int32_t BlockNumber, bool ReadAhead, bool& Retry,
                                                 int32_t Count, int32_t) {
    return RetrieveBlock(BlockNumber, ReadAhead, Retry, Count, BVX_READ_FORWARD);
}

void TBVXBlobManager::ReadBlob(int32_t RowVersion, int32_t FirstBlock, TBVXMemoryStream& Stream) {
    TBlobFileBlocks Blocks(*this);
    ReadBlobChain(Blocks, RowVersion, FirstBlock, Stream);
}

// FirstBlock goes in and out: the caller must keep the returned number, since the row finds its
// value only through it.
void TBVXBlobManager::WriteBlob(int32_t RowVersion, int32_t& FirstBlock, TBVXMemoryStream& Stream) {
    TBlobFileBlocks Blocks(*this);
    WriteBlobChain(Blocks, RowVersion, FirstBlock, Stream);
}

}  // namespace dbengine
