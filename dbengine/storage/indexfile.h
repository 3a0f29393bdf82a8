// The index file of a table (.BVXIdx): every index of the table as a B+ tree
// of index pages, with one header entry per index holding its root page and
// its page and key counts, and the verification of the trees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine {

class TBVXIndex;
class TBVXSparseBitmap;

// Where page 1 starts, for user tables and for system tables.
constexpr int32_t BVX_INDEX_DATA_START = 8192;
constexpr int32_t BVX_INDEX_SYSTEM_DATA_START = 1024;
// The bytes of one header entry (root, internal pages and keys, external
// pages and keys), from offset 54 on.
constexpr int32_t BVX_INDEX_HEADER_ENTRY_SIZE = 20;
// The fewest pages the cache holds.
constexpr int32_t BVX_INDEX_MIN_BUFFERS = 16;

// One index's header entry. Internal counts cover the branch pages below the
// root (type 1) and their pointer entries; external counts the leaves (types
// 2 and 3) and their pointer entries, that is the rows indexed.
struct TBVXIndexHeaderEntry {
    int32_t RootPage = 0;  // 0: the index is empty
    int32_t InternalPageCount = 0;
    int32_t InternalKeyCount = 0;
    int32_t ExternalPageCount = 0;
    int32_t ExternalKeyCount = 0;
};

// TBVXIndexManager: the index file of one open table. It serves one index at
// a time: the current index number selects the header entry and the catalog
// index that page reads, allocations and key statistics apply to; every
// navigator selects its own index before each operation.
//
// Ownership: as every table file (its table manager owns it); RowsFile is
// borrowed. Threading: the table manager's session thread.
// Failures: those of every table file with the noun "index page", the page
// errors of TBVXIndexPage, and 405 when the table has more indexes than the
// header holds before page 1 (406; 48 in a system table). Verification never
// raises: a faulty tree is reported and its index marked NeedsRebuild.
class TBVXIndexManager : public TBVXTableFileManager {
  public:
    // Class descriptor: Create(TableManager), parent TBVXTableFileManager.
    static const ClassRef& ClassType();

    explicit TBVXIndexManager(TBVXTableManager* AOwner);
    // An index build's scratch file error is raised as a transaction's.
    using TBVXTableFileManager::RaiseSpillError;
    // Closes while the file kind is still whole (what closing raises is dropped).
    ~TBVXIndexManager() override;

    // ---- fields after the base's ----
    int32_t CurrentIndex = 0;
    std::vector<TBVXIndexHeaderEntry> Entries;  // one per index of the table
    // The table's rows file: its block count bounds the row pointers that
    // verification accepts in leaves. Not owned; nullptr accepts any
    // pointer above 0.
    TBVXTableFileManager* RowsFile = nullptr;

    // ---- overrides ----
    void GetFileExtension(std::string& Ext) override;  // TableIndexExtension
    int32_t GetDataStart() override;                   // 8192; 1024 for system tables
    // 54 + 20 per header entry, rounded up to 8.
    int32_t GetHeaderSize() override;
    // Base, then one zeroed entry per index of the table (405 beyond the
    // header's room).
    void InitHeader() override;
    void ReadHeaderFields() override;
    void WriteHeaderFields(bool IncrementCounter) override;
    void CopyHeaderFields(TBVXTableFileManager& Source) override;
    // Base, then every header entry.
    void SaveHeaderFields(THeaderFields& Into) override;
    void RestoreHeaderFields(const THeaderFields& From) override;
    void GetBlockNoun(std::string& Noun) override;  // "index page"
    // A TBVXIndexPage of the current index.
    std::unique_ptr<TBVXTableFileBuffer> CreateBuffer() override;
    // Max(MaxIndexBufferSize div IndexPageSize, 16).
    int32_t GetBufferCount() override;
    // Most of the rows file's share of the floor besides its own.
    int64_t GetSpillFloor() override { return SpillFloor / 4 * 7; }
    int32_t GetBlockSize() override;  // the table's IndexPageSize
    int32_t GetBufferSize() override;
    // The common checks, then every root against the block count.
    bool VerifyHeader(bool& Repaired, bool Repair) override;
    // The free list, then every index's tree page by page (see the .cpp);
    // false when the session stopped it.
    bool VerifyBlocks(bool& Repaired, bool Repair) override;
    // Never reads ahead (see GetBlockEx of a page); a page number outside
    // the file raises 601.
    TBVXTableFileBuffer* GetBlockEx(int32_t BlockNumber, bool ReadAhead, bool& Retry, int32_t Count,
                                    int32_t Direction) override;
    // Lowers the current index's page count by the page's type, empties the
    // page and pushes it onto the free list.
    void FreeBlock(TBVXTableFileBuffer* Block) override;
    // Every header entry zeroed as well; a query result's index file keeps
    // its page buffers for the pages it appends next (EmptyKeeping).
    void Empty() override;

    // ---- pages of the current index ----
    using TBVXTableFileManager::AllocateBlock;
    using TBVXTableFileManager::GetBlock;
    using TBVXTableFileManager::GetBlockEx;
    // The pinned page (nullptr with Retry when the table changed). Ahead
    // above 1: a page the cache lacks is read in one run with the pages that
    // follow it in the file, up to Ahead pages (a walk that goes on to the
    // next leaves, which mostly lie there).
    TBVXIndexPage* GetBlockEx(int32_t PageNumber, bool& Retry, int32_t Ahead = 1);
    // The pinned page; 601 when the table changed under the read.
    TBVXIndexPage* GetBlock(int32_t PageNumber);
    // A pinned, reset page of PageType; the page counts grow by its type.
    TBVXIndexPage* AllocateBlock(uint8_t PageType);

    // ---- pages read without their undo image ----
    // A row write keeps the image of every block it retrieves, since it may
    // change it (OnBlockRetrieved). A descent of a tree reads most of its
    // pages without changing them: while a TUnkeptReads stands, the pages
    // retrieved are not kept, and whoever changes one of them afterwards
    // keeps it first with KeepForChange (keeping a page twice keeps the
    // first image).
    class TUnkeptReads {
      public:
        explicit TUnkeptReads(TBVXIndexManager& AFile)
            : File(AFile), Kept(std::move(AFile.OnBlockRetrieved)) {
            File.OnBlockRetrieved = nullptr;
        }
        ~TUnkeptReads() { File.OnBlockRetrieved = std::move(Kept); }
        TUnkeptReads(const TUnkeptReads&) = delete;
        TUnkeptReads& operator=(const TUnkeptReads&) = delete;

      private:
        TBVXIndexManager& File;
        std::function<void(TBVXTableFileBuffer& Block)> Kept;
    };
    // The image of Page kept by the row write under way, before it changes.
    void KeepForChange(TBVXTableFileBuffer& Page) {
        if (OnBlockRetrieved) OnBlockRetrieved(Page);
    }

    // ---- pages remembered between key changes ----
    // Raised whenever a page may have stopped being what it was: a page
    // freed, the file emptied, the header read again (another writer's
    // commit, a row write taken back, a rollback) or a root set. Whoever
    // remembers page numbers between calls forgets them when it moved.
    uint32_t PageGeneration = 0;

    // ---- the current index ----
    void SetCurrentIndex(int32_t IndexNumber);
    TBVXIndex* GetIndex();
    int32_t GetRootPage();
    void SetRootPage(int32_t Page);
    int32_t GetInternalPageCount();
    void IncInternalPageCount();
    void DecInternalPageCount();
    int32_t GetInternalKeyCount();
    void SetInternalKeyCount(int32_t Count);
    void IncInternalKeyCount(int32_t Count = 1);
    void DecInternalKeyCount(int32_t Count = 1);
    int32_t GetExternalPageCount();
    int32_t GetExternalKeyCount();
    void IncExternalKeyCount(int32_t Count = 1);
    void DecExternalKeyCount(int32_t Count = 1);
    // Key count div page count; 0 without pages.
    int32_t GetAverageInternalKeys();
    int32_t GetAverageExternalKeys();
    // The bytes of the leaves KeyCount keys of the current index occupy.
    int64_t EstimateReadBytes(int32_t KeyCount);
    void ClearEntry();

    // ---- indexes coming and going ----
    // A zeroed entry for the table's new index IndexNumber; the header is
    // written. 405 when the table now has more indexes than the header holds.
    void AddIndex(int32_t IndexNumber);
    // Frees every page of the index and zeroes its entry; the header is written.
    void EmptyIndex(int32_t IndexNumber);
    // Frees every page of the index; when that ran to the end the later
    // entries move down one place, the header is written and the current
    // index becomes 0 (true); when the session stopped it, the header is
    // read again (false).
    bool DropIndex(int32_t IndexNumber);
    // Frees the subtree of Page depth first, adding the leaves' pointer
    // counts to Done; false when the session's progress asked to stop.
    bool DeletePages(int32_t Page, int32_t Total, int32_t& Done);

    // The most indexes the header holds before page 1.
    int32_t GetMaxIndexCount();

  private:
    // A retrieved block as a page of the current index: one cached while
    // another index was current is read again for this one.
    TBVXTableFileBuffer* ForCurrentIndex(TBVXTableFileBuffer* Block);
    TBVXIndexHeaderEntry& Entry();
    // 405 when Count indexes would not fit before page 1.
    void CheckIndexCount(int32_t Count);
    void SetCount(int32_t& Field, int64_t Value);
    // One page of a tree (see the .cpp); Walk collects what was found.
    struct TTreeWalk;
    void VerifyPage(int32_t Page, TBVXIndexKey* ParentKey, TTreeWalk& Walk);

    int32_t DeleteDepth = 0;  // branches DeletePages is inside of
};

}  // namespace dbengine
