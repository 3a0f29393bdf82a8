// The published-updates file of a table (.BVXPbl): an append-only log of the
// table's row changes, each record a chain of blocks laid one after another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/stream.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine {

class TBVXPublishedUpdatesManager;

// The published-updates file's blocks start at this byte offset (1024 for
// system tables).
constexpr int32_t BVX_PUBLISH_DATA_START = 16384;
// The fewest blocks a published-updates file's cache holds.
constexpr int32_t BVX_PUBLISH_MIN_BUFFERS = 128;
// Header lengths on disk: link, type, [total size,] used.
constexpr int32_t PUBLISH_FIRST_HEADER_LENGTH = 13;
constexpr int32_t PUBLISH_NEXT_HEADER_LENGTH = 9;
// Where the last update timestamp lies in the file header.
constexpr int32_t BVX_PUBLISH_HEADER_TIMESTAMP = 54;

inline constexpr const char* PUBLISH_TYPE_ERROR = "Invalid published updates log block type found";
inline constexpr const char* PUBLISH_VERIFY_STATUS = "Verifying published updates (structure-only)";

// TBVXPublishedUpdatesBlock: one cached block of a record. After the link:
// the block type (1 first block, 0 continuation), for a first block the
// record's total size, then the payload bytes used in this block.
//
// Ownership and threading as every cached block (TBVXTableFileBuffer).
class TBVXPublishedUpdatesBlock : public TBVXTableFileBuffer {
  public:
    // Class descriptor: Create(FileManager), parent TBVXTableFileBuffer.
    static const ClassRef& ClassType();

    // Create(FileManager): PublishFile is AFileManager when it is a
    // published-updates file.
    explicit TBVXPublishedUpdatesBlock(TBVXTableFileManager* AFileManager);

    // ---- fields after the base ----
    TBVXPublishedUpdatesManager* PublishFile = nullptr;  // not owned
    uint8_t FBlockType = 1;
    int32_t FTotalSize = 0;
    int32_t FUsed = 0;

    // ---- overrides ----
    // 13 for a first block, 9 for a continuation.
    int32_t GetHeaderLength() override;
    void Assign(const TBVXTableFileBuffer& Source) override;
    bool SameHeader(const TBVXTableFileBuffer& Other) const override;
    void WriteHeader(TBVXMemoryStream& Stream) override;
    void ReadHeader(TBVXMemoryStream& Stream) override;
    // Type 1, total size and used 0.
    void Reset() override;

    // ---- fields as properties; a setter marks the block modified when the
    // value changes ----
    uint8_t BlockType() const { return FBlockType; }
    int32_t TotalSize() const { return FTotalSize; }
    int32_t Used() const { return FUsed; }
    void SetBlockType(uint8_t Value);
    void SetTotalSize(int32_t Value);
    void SetUsed(int32_t Value);
};

// TBVXPublishedUpdatesManager: the published-updates file of one open table.
// Records are appended at the end and read in the order written; the header
// keeps the timestamp of the last logged change, and reading the header
// advances the engine's timestamps past it.
//
// Ownership: as every table file (its table manager owns it).
// Threading: the table manager's session thread.
// Failures: those of every table file with the noun "published updates log
// block", and 601 "Invalid published updates log block type found". A
// damaged record (a loop, a link beyond the file, a used count beyond its
// block, a total size the chain does not hold) raises 601 and leaves no
// block pinned.
class TBVXPublishedUpdatesManager : public TBVXTableFileManager {
  public:
    // Class descriptor: Create(TableManager), parent TBVXTableFileManager.
    static const ClassRef& ClassType();

    explicit TBVXPublishedUpdatesManager(TBVXTableManager* AOwner);
    // Closes while the file kind is still whole (what closing raises is dropped).
    ~TBVXPublishedUpdatesManager() override;

    // ---- fields after the base ----
    int64_t LastUpdateTimestamp = 0;

    // ---- overrides ----
    void GetFileExtension(std::string& Ext) override;  // TablePublishExtension
    int32_t GetDataStart() override;
    int32_t GetHeaderSize() override;  // 64: the base and the timestamp
    // Base, then timestamp 0.
    void InitHeader() override;
    // Base, then the timestamp, which the engine's timestamps then pass.
    void ReadHeaderFields() override;
    void WriteHeaderFields(bool IncrementCounter) override;
    // Base, then the time of the last update.
    void SaveHeaderFields(THeaderFields& Into) override;
    void RestoreHeaderFields(const THeaderFields& From) override;
    // Takes the timestamp of another published-updates file; header modified.
    void CopyHeaderFields(TBVXTableFileManager& Source) override;
    void GetBlockNoun(std::string& Noun) override;  // "published updates log block"
    // A TBVXPublishedUpdatesBlock, made through its class.
    std::unique_ptr<TBVXTableFileBuffer> CreateBuffer() override;
    // Max(MaxPublishBufferSize div PublishBlockSize, 128).
    int32_t GetBufferCount() override;
    int32_t GetBlockSize() override;  // the table's PublishBlockSize
    int32_t GetBufferSize() override;
    // Walks every record from its lowest unvisited block: links, block types,
    // used counts and, for records of several blocks, the total size; each
    // finding goes to the session's log messages and is fixed when Repair.
    // False when the session stopped the walk.
    bool VerifyBlocks(bool& Repaired, bool Repair) override;
    // Always reads forward.
    TBVXTableFileBuffer* GetBlockEx(int32_t BlockNumber, bool ReadAhead, bool& Retry, int32_t Count,
                                    int32_t Direction) override;

    // Stores Timestamp; the header is modified when it differs.
    void SetLastUpdateTimestamp(int64_t Timestamp);
    // Writes Stream's whole content as a new record at the end of the log.
    void AppendRecord(TBVXMemoryStream& Stream);
    // Fills Stream (position 0) with the record that starts at BlockNumber
    // and sets BlockNumber to the block after the record's last block; an
    // empty Stream when BlockNumber lies beyond the file (the end of the
    // log). Starts over from the record's first block when the file changes
    // under the read.
    void ReadRecord(int32_t& BlockNumber, TBVXMemoryStream& Stream);
};

}  // namespace dbengine
