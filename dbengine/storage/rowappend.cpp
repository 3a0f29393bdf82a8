// Rows appended to a fresh rows file in runs of blocks, and row blocks read
// straight from a rows file in runs.
#include "dbengine/storage/rowappend.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/filesection.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// The gap between two wanted blocks that is read over instead of starting
// another run.
constexpr int32_t kReadGapBytes = 65536;

// Gives up ownership: the caller must put the pointer into an owner at once. The cast is unchecked
// and relies on the rows file's CreateBuffer making a TBVXRowsetRow.
TBVXRowsetRow* AsRowBlock(std::unique_ptr<TBVXTableFileBuffer> Buffer) {
    return static_cast<TBVXRowsetRow*>(Buffer.release());
}

std::string NounOf(TBVXTableFileManager& File) {
    std::string Noun;
    File.GetBlockNoun(Noun);
    return Noun;
}

}  // namespace

// ---- TBVXRowAppender ----

bool TBVXRowAppender::Applies(TBVXTableManager& Target) {
    TBVXRowsetManager* Rows = Target.RowsetManager.get();
    // Compose takes NextBlockNumber without looking at the free list or the cache, so both must be
    // empty here.
    return Allowed && Rows && Rows->IsOpen() && Rows->AccessMode == BVX_ACCESS_BUFFERED &&
           Rows->GetBlockCount() == 0 && Rows->FreeListHead == 0 && Rows->PendingCount == 0 &&
           Rows->BufferCount == 0 && !Rows->TruncatePending;
}

TBVXRowAppender::TBVXRowAppender(TBVXTableManager& ATarget)
    : Target(ATarget), Rows(*ATarget.RowsetManager) {
    Block.reset(AsRowBlock(Rows.CreateBuffer()));
    BlockValues = std::make_unique<TBVXRowsetRowValues>(&Rows, Target.Table->Columns.get());
    BlockSize = Rows.GetBlockSize();
    if (Target.Table->Encrypted) Run.SetEncryptionKey(Rows.PasswordDigest);
}

TBVXRowAppender::~TBVXRowAppender() {
    // A run not yet written is dropped here, so Finish must come first.
    BlockValues->SetRow(nullptr);
}

// Each Compose needs its Store before the next one: both use the single Block, and the number is
// only taken up in Store.
int32_t TBVXRowAppender::Compose(TBVXRowValues& Values) {
    // As an insert that keeps its row ID: the version first, the values
    // completed and checked, then the block.
    const int32_t Former = Rows.LastRowVersion();
    const int32_t RowVersion = Rows.NextRowVersion();
    try {
        Target.SetIdentityValues(Values);
        Target.SetGeneratedValues(Values, true);
        Target.ApplyDefaults(Values);
        Target.CheckConstraints(Values, 0, BVX_CHECK_INSERT, false);
        Rows.CheckFull();
    } catch (...) {
        // With 41 as the last version, the failed row took 42; putting 41 back leaves no gap for
        // the next row.
        Rows.SetLastRowVersion(Former);
        throw;
    }
    const int32_t Number = Rows.NextBlockNumber;
    // A new block starts empty, as an appended block of the cache does.
    BlockValues->SetRow(nullptr);
    // One block serves every row, so bytes of the row before would otherwise remain wherever the
    // new image does not overwrite them.
    std::memset(Block->DataStream->Memory, 0, Block->DataStream->Size());
    Block->Reset();
    Block->SetBlockNumber(Number);
    BlockValues->SetRow(Block.get());
    Block->SetRowVersion(RowVersion);
    // Reset left the counter at 0, so an appended row starts at 1.
    Block->IncrementUpdateCounter();
    // Must precede Assign: chain numbers that came with Values would otherwise be copied into the
    // row image.
    Values.ClearBlobBlocks();
    Values.SetRowVersion(Block->RowVersion());
    BlockValues->Assign(Values);
    Block->Modified = true;
    Rows.UpdateIdentityValues(Values);
    Values.SetModified(false);
    return Number;
}

void TBVXRowAppender::Store() {
    Rows.AddBlock();
    // Read from the composed image. Rows may come in any ID order: after 9, a row with ID 5 leaves
    // 9 standing.
    Rows.SetLastRowID(std::max(Rows.LastRowID(), Block->GetRowID()));
    Rows.SetLastRowVersion(Block->RowVersion());
    Rows.IncrementRowCount();
    if (RunBlocks == 0) RunFirst = Block->BlockNumber;
    Run.SetPosition(static_cast<int64_t>(RunBlocks) * BlockSize);
    Block->SaveToRun(Run);
    ++RunBlocks;
    // Writes once another block would no longer fit. With 1000-byte blocks and a RunBytes of 4096,
    // the fourth block triggers it (5000 > 4096); a block larger than RunBytes goes out alone.
    if (static_cast<int64_t>(RunBlocks + 1) * BlockSize > RunBytes) WriteRun();
}

void TBVXRowAppender::Finish() {
    WriteRun();
}

void TBVXRowAppender::WriteRun() {
    if (RunBlocks == 0) return;
    TBVXBaseTable& Table = *Target.Table;
    // Blocks reach the file under the write-in-progress marks, as a full
    // cache's flush writes them; the table's next header write clears them.
    if (!Marked && !(Table.Internal || Table.Temporary)) {
        Target.MarkFilesForWrite();
        Rows.MarkHeaderWrite();
    }
    // Set for internal and temporary tables too; the marking is done at most once per appender,
    // before its first write.
    Marked = true;
    const int64_t Bytes = static_cast<int64_t>(RunBlocks) * BlockSize;
    if (Table.Encrypted)
        for (int32_t I = 0; I < RunBlocks; ++I) {
            // Each block is encrypted by itself, in place, so that a reader can decrypt it without
            // its neighbours.
            Run.SetPosition(static_cast<int64_t>(I) * BlockSize);
            Run.Encrypt(BlockSize);
        }
    // Block numbers start at 1: with 200-byte blocks, a run starting at block 5 lies 800 bytes
    // after the data start.
    const int64_t Offset =
        static_cast<int64_t>(Rows.GetDataStart()) + static_cast<int64_t>(RunFirst - 1) * BlockSize;
    bool Written = false;
    {
        TBVXFileSection Section(Rows.FileStream.get());
        Rows.FileStream->Seek(Offset, 0);
        Written = Rows.FileStream->Write(Run.Memory, static_cast<int32_t>(Bytes)) ==
                  static_cast<int32_t>(Bytes);
    }
    // Cleared before a failure is raised, so that a later Finish does not write the lost run
    // again.
    RunBlocks = 0;
    RunFirst = 0;
    if (!Written)
        Rows.RaiseCorrupt(FormatText("Error flushing %ss from cache to disk", {NounOf(Rows)}));
    ++Rows.Writes;
    // Scans and kept rows compare this counter and so stop using bytes they read before this
    // write.
    ++Rows.ContentChanges;
    Rows.BytesWritten += Bytes;
}

// ---- TBVXRowRunReader ----

bool TBVXRowRunReader::Applies(TBVXRowsetManager& Rows) {
    // A block waiting in the cache is newer than its bytes in the file, which are all that Read
    // sees.
    return Allowed && Rows.IsOpen() && Rows.AccessMode == BVX_ACCESS_BUFFERED &&
           Rows.PendingCount == 0 && !Rows.TruncatePending;
}

TBVXRowRunReader::TBVXRowRunReader(TBVXRowsetManager& ARows) : Rows(ARows) {
    if (Rows.Owner->Table->Encrypted) Run.SetEncryptionKey(Rows.PasswordDigest);
}

// Runs are read one by one, so blocks of earlier runs are already filled when a later run fails.
// Into needs a block for every entry of Numbers.
void TBVXRowRunReader::Read(const std::vector<int32_t>& Numbers,
                            const std::vector<TBVXRowsetRow*>& Into) {
    const int32_t BlockSize = Rows.GetBlockSize();
    // With 1000-byte blocks the gap is 65: block 75 joins a run after block 10, block 76 starts a
    // new one. The minimum of 1 still joins direct neighbours when blocks are larger than the gap.
    const int32_t Gap = std::max(1, kReadGapBytes / BlockSize);
    const int32_t Most = std::max(1, RunBytes / BlockSize);
    const bool Encrypted = Rows.Owner->Table->Encrypted;
    size_t I = 0;
    while (I < Numbers.size()) {
        const int32_t First = Numbers[I];
        size_t J = I + 1;
        // The second limit counts the blocks read over as well: with Most 4 and First 10, block 13
        // still fits and 14 does not.
        while (J < Numbers.size() && Numbers[J] - Numbers[J - 1] <= Gap &&
               Numbers[J] - First < Most)
            ++J;
        const int32_t Last = Numbers[J - 1];
        if (First < 1 || Last > Rows.GetBlockCount() || Last < First)
            Rows.RaiseCorrupt(
                FormatText("Invalid %s number specified for retrieval from cache", {NounOf(Rows)}));
        const int32_t Requested = (Last - First + 1) * BlockSize;
        Run.SetSize(Requested);
        const int64_t Offset =
            static_cast<int64_t>(Rows.GetDataStart()) + static_cast<int64_t>(First - 1) * BlockSize;
        int32_t Read = 0;
        {
            TBVXFileSection Section(Rows.FileStream.get());
            Rows.FileStream->Seek(Offset, 0);
            Read = Rows.FileStream->Read(Run.Memory, Requested);
        }
        // A short read fails the whole run before any of its blocks is copied.
        if (Read < Requested)
            Rows.RaiseCorrupt(
                FormatText("Error reading %ss into cache - Offset: %s Requested: %s Actual: %s",
                           {NounOf(Rows), std::to_string(Offset), std::to_string(Requested),
                            std::to_string(std::max(Read, 0))}));
        ++Rows.Reads;
        Rows.BytesRead += Read;
        // Only wanted blocks are decrypted and copied; those in the gaps stay untouched in the
        // run.
        for (size_t K = I; K < J; ++K) {
            const int64_t At = static_cast<int64_t>(Numbers[K] - First) * BlockSize;
            if (Encrypted) {
                Run.SetPosition(At);
                Run.Decrypt(BlockSize);
            }
            // Set again because decrypting works through the stream's position too.
            Run.SetPosition(At);
            TBVXRowsetRow& Row = *Into[K];
            Row.SetBlockNumber(Numbers[K]);
            Row.ReadBlock(Run);
            Row.Modified = false;
            // Into's block may carry the parsed header of an earlier row; clearing the flag makes
            // the next call parse the bytes just read.
            Row.HeaderParsed = false;
            Row.EnsureHeaderRead();
        }
        I = J;
    }
}

}  // namespace dbengine
