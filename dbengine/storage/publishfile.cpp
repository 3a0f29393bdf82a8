// The published-updates file of a table: its block class, header timestamp
// and sizes, with the record chains run over the file's block cache.
#include "dbengine/storage/publishfile.h"

#include <algorithm>
#include <cstdlib>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/storage/blobchain.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

constexpr int32_t PublishHeaderLength(uint8_t BlockType) {
    return BlockType == BLOB_FIRST_BLOCK ? PUBLISH_FIRST_HEADER_LENGTH : PUBLISH_NEXT_HEADER_LENGTH;
}

// The published-updates file as the chain walks see it: its cached blocks,
// pinned and released through the cache, and the session's verification
// reports.
class TPublishFileBlocks {
  public:
    using Block = TBVXPublishedUpdatesBlock;
    static constexpr bool TotalSizeChecked = true;

    explicit TPublishFileBlocks(TBVXPublishedUpdatesManager& AFile) : File(AFile) {
        File.GetBlockNoun(FNoun);
    }

    Block* GetChainBlock(int32_t N, int32_t Count, bool& Retry) {
        return static_cast<Block*>(File.GetBlockEx(N, Count > 1, Retry, Count, BVX_READ_FORWARD));
    }
    Block* AllocateChainBlock() { return static_cast<Block*>(File.AllocateBlock()); }
    void ReleaseChainBlock(Block* B) { File.ReleaseBlock(B); }
    int32_t NumberOf(Block* B) const { return B->BlockNumber; }
    int32_t LinkOf(Block* B) const { return B->Link; }
    void SetLinkOf(Block* B, int32_t Link) { B->SetLink(Link); }
    uint8_t* PayloadOf(Block* B) const { return B->DataStream->Memory + B->GetHeaderLength(); }
    void PayloadChanged(Block* B) { B->Modified = true; }
    int32_t BlockCount() const { return File.GetBlockCount(); }
    int32_t BlockSize() const { return File.GetBlockSize(); }
    int32_t ReadAheadCount() const { return File.GetReadAheadCount(); }
    int32_t HeaderLength(uint8_t BlockType) const { return PublishHeaderLength(BlockType); }
    const char* TypeError() const { return PUBLISH_TYPE_ERROR; }
    const char* VerifyStatus() const { return PUBLISH_VERIFY_STATUS; }
    const std::string& Noun() const { return FNoun; }
    [[noreturn]] void Corrupt(const std::string& Detail) {
        File.RaiseCorrupt(Detail);
        std::abort();  // RaiseCorrupt always raises; a virtual call does not tell the compiler
    }
    void VerifyError(const std::string& Detail, bool Repair) {
        File.ReportVerifyError(Detail, nullptr, Repair);
    }
    void VerifyStart(const std::string& Status) {
        File.GetSessionManager().StatusMessage(Status, false);
        File.GetSessionManager().ProgressStart();
    }
    bool VerifyStep(int32_t Percent) { return File.GetSessionManager().ProgressStep(Percent); }
    void VerifyFinish() { File.GetSessionManager().ProgressFinish(); }

  private:
    TBVXPublishedUpdatesManager& File;
    std::string FNoun;
};

template <class T>
void Change(TBVXPublishedUpdatesBlock& Block, T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Block.Modified = true;
}

}  // namespace

// ---- TBVXPublishedUpdatesBlock ----

const TBVXTableFileBuffer::ClassRef& TBVXPublishedUpdatesBlock::ClassType() {
    static const ClassRef Ref("TBVXPublishedUpdatesBlock", &TBVXTableFileBuffer::ClassType(),
                              platform::MakeFactory<TBVXPublishedUpdatesBlock, TBVXTableFileBuffer,
                                                    TBVXTableFileManager*>());
    return Ref;
}

TBVXPublishedUpdatesBlock::TBVXPublishedUpdatesBlock(TBVXTableFileManager* AFileManager)
    : TBVXTableFileBuffer(AFileManager),
      PublishFile(dynamic_cast<TBVXPublishedUpdatesManager*>(AFileManager)) {}

int32_t TBVXPublishedUpdatesBlock::GetHeaderLength() {
    return PublishHeaderLength(FBlockType);
}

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

void TBVXPublishedUpdatesBlock::WriteHeader(TBVXMemoryStream& Stream) {
    TBVXTableFileBuffer::WriteHeader(Stream);
    Stream.WriteByte(FBlockType);
    if (FBlockType == BLOB_FIRST_BLOCK) Stream.WriteInteger(FTotalSize);
    Stream.WriteInteger(FUsed);
}

void TBVXPublishedUpdatesBlock::ReadHeader(TBVXMemoryStream& Stream) {
    TBVXTableFileBuffer::ReadHeader(Stream);
    FBlockType = Stream.ReadByte();
    FTotalSize = FBlockType == BLOB_FIRST_BLOCK ? Stream.ReadInteger() : 0;
    FUsed = Stream.ReadInteger();
}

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
        Close();
    } catch (...) {
        // A destructor raises nothing; the header write that failed is the
        // table manager's to report when it closes the file itself.
    }
}

void TBVXPublishedUpdatesManager::GetFileExtension(std::string& Ext) {
    Ext = GetSessionManager().Settings->TablePublishExtension();
}

int32_t TBVXPublishedUpdatesManager::GetDataStart() {
    return Owner->Table->System ? BVX_SYSTEM_DATA_START : BVX_PUBLISH_DATA_START;
}

int32_t TBVXPublishedUpdatesManager::GetHeaderSize() {
    return (TBVXTableFileManager::GetHeaderSize() + 8 + 7) / 8 * 8;
}

void TBVXPublishedUpdatesManager::InitHeader() {
    TBVXTableFileManager::InitHeader();
    LastUpdateTimestamp = 0;
}

void TBVXPublishedUpdatesManager::ReadHeaderFields() {
    TBVXTableFileManager::ReadHeaderFields();
    HeaderStream->SetPosition(BVX_PUBLISH_HEADER_TIMESTAMP);
    LastUpdateTimestamp = HeaderStream->ReadInt64();
    GetEngineManager()->AdvanceTimestamp(LastUpdateTimestamp);
}

void TBVXPublishedUpdatesManager::WriteHeaderFields(bool IncrementCounter) {
    TBVXTableFileManager::WriteHeaderFields(IncrementCounter);
    HeaderStream->SetPosition(BVX_PUBLISH_HEADER_TIMESTAMP);
    HeaderStream->WriteInt64(LastUpdateTimestamp);
}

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
    return TBVXPublishedUpdatesBlock::ClassType().Create(this);
}

int32_t TBVXPublishedUpdatesManager::GetBufferCount() {
    const TBVXBaseTable& Table = *Owner->Table;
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

TBVXTableFileBuffer* TBVXPublishedUpdatesManager::GetBlockEx(int32_t BlockNumber, bool ReadAhead,
                                                             bool& Retry, int32_t Count, int32_t) {
    return RetrieveBlock(BlockNumber, ReadAhead, Retry, Count, BVX_READ_FORWARD);
}

void TBVXPublishedUpdatesManager::SetLastUpdateTimestamp(int64_t Timestamp) {
    if (LastUpdateTimestamp == Timestamp) return;
    LastUpdateTimestamp = Timestamp;
    HeaderModified = true;
}

void TBVXPublishedUpdatesManager::AppendRecord(TBVXMemoryStream& Stream) {
    TPublishFileBlocks Blocks(*this);
    int32_t FirstBlock = 0;  // always a new chain at the end of the log
    WriteBlobChain(Blocks, 0, FirstBlock, Stream);
}

void TBVXPublishedUpdatesManager::ReadRecord(int32_t& BlockNumber, TBVXMemoryStream& Stream) {
    TPublishFileBlocks Blocks(*this);
    ReadRecordChain(Blocks, BlockNumber, Stream);
}

}  // namespace dbengine
