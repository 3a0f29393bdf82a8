// The BLOB file of a table (.BVXBlb): LOB column values stored as chains of
// fixed-size blocks, the first of which names the row version that wrote it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/stream.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine {

class TBVXBlobManager;

// The BLOB file's blocks start at this byte offset (1024 for system tables).
constexpr int32_t BVX_BLOB_DATA_START = 4096;
constexpr int32_t BVX_SYSTEM_DATA_START = 1024;
// The fewest blocks a BLOB file's cache holds.
constexpr int32_t BVX_BLOB_MIN_BUFFERS = 128;

// TBVXBlobBlock: one cached block of a BLOB chain. After the link: the block
// type (1 first block, 0 continuation), for a first block the row version
// of the row that wrote the value and the value's total size, then the
// payload bytes used in this block.
//
// Ownership and threading as every cached block (TBVXTableFileBuffer).
class TBVXBlobBlock : public TBVXTableFileBuffer {
  public:
    // Class descriptor: Create(FileManager), parent TBVXTableFileBuffer.
    static const ClassRef& ClassType();

    // Create(FileManager): BlobFile is AFileManager when it is a BLOB file.
    explicit TBVXBlobBlock(TBVXTableFileManager* AFileManager);

    // ---- fields after the base ----
    TBVXBlobManager* BlobFile = nullptr;  // not owned
    uint8_t FBlockType = 1;
    int32_t FRowVersion = 0;
    int32_t FTotalSize = 0;
    int32_t FUsed = 0;

    // ---- overrides ----
    // 17 for a first block, 9 for a continuation.
    int32_t GetHeaderLength() override;
    void Assign(const TBVXTableFileBuffer& Source) override;
    bool SameHeader(const TBVXTableFileBuffer& Other) const override;
    void WriteHeader(TBVXMemoryStream& Stream) override;
    void ReadHeader(TBVXMemoryStream& Stream) override;
    // Type 1, row version, total size and used 0.
    void Reset() override;

    // ---- fields as properties; a setter marks the block modified when the
    // value changes ----
    uint8_t BlockType() const { return FBlockType; }
    int32_t RowVersion() const { return FRowVersion; }
    int32_t TotalSize() const { return FTotalSize; }
    int32_t Used() const { return FUsed; }
    void SetBlockType(uint8_t Value);
    void SetRowVersion(int32_t Value);
    void SetTotalSize(int32_t Value);
    void SetUsed(int32_t Value);
};

// TBVXBlobManager: the BLOB file of one open table. A row refers to a value
// by the first block of its chain; ReadBlob and WriteBlob move whole values.
//
// Ownership: as every table file (its table manager owns it).
// Threading: the table manager's session thread.
// Failures: those of every table file with the noun "BLOB block", and 601
// "Invalid BLOB block type found" for a chain whose block types disagree. A
// damaged chain (a loop, a link beyond the file, a used count beyond its
// block, a total size the chain does not hold) raises 601 as well and leaves
// no block pinned.
class TBVXBlobManager : public TBVXTableFileManager {
  public:
    // Class descriptor: Create(TableManager), parent TBVXTableFileManager.
    static const ClassRef& ClassType();

    explicit TBVXBlobManager(TBVXTableManager* AOwner);
    // Closes while the file kind is still whole (what closing raises is dropped).
    ~TBVXBlobManager() override;

    // ---- overrides ----
    void GetFileExtension(std::string& Ext) override;  // TableBlobExtension
    int32_t GetDataStart() override;
    int32_t GetHeaderSize() override;               // 56: no fields of its own
    void GetBlockNoun(std::string& Noun) override;  // "BLOB block"
    // A TBVXBlobBlock, made through its class.
    std::unique_ptr<TBVXTableFileBuffer> CreateBuffer() override;
    // Max(MaxBlobBufferSize div BlobBlockSize, 128).
    int32_t GetBufferCount() override;
    int32_t GetBlockSize() override;  // the table's BlobBlockSize
    int32_t GetBufferSize() override;
    // Walks every chain from its lowest unvisited block: links outside the
    // file or back into visited blocks, block types and used counts; each
    // finding goes to the session's log messages and is fixed when Repair.
    // False when the session stopped the walk.
    bool VerifyBlocks(bool& Repaired, bool Repair) override;
    // Always reads forward.
    TBVXTableFileBuffer* GetBlockEx(int32_t BlockNumber, bool ReadAhead, bool& Retry, int32_t Count,
                                    int32_t Direction) override;

    // ---- the chain operations ----
    // Fills Stream with the value whose chain starts at FirstBlock (at least
    // 1), leaving it at position 0. Empty when FirstBlock lies beyond the
    // file or the chain was written by a row of another version. Starts
    // over from FirstBlock when the file changes under the read.
    void ReadBlob(int32_t RowVersion, int32_t FirstBlock, TBVXMemoryStream& Stream);
    // Stores all of Stream as the value of a row of RowVersion, reusing the
    // chain from FirstBlock (a new chain when FirstBlock is below 1 or beyond
    // the file); FirstBlock returns the chain's first block. A shorter value
    // keeps the rest of the old chain linked behind its last block, for a
    // later growth to reuse.
    void WriteBlob(int32_t RowVersion, int32_t& FirstBlock, TBVXMemoryStream& Stream);
};

}  // namespace dbengine
