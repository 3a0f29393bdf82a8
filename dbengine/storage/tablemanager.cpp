// The table manager: its files as a group (opening, creating once,
// revalidating, the header write of several files, transactions), change
// detection, row locks and row states, and the table's metadata errors.
#include "dbengine/storage/tablemanager.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <limits>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/commitjournal.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/publishfile.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/takebacklocks.h"

namespace dbengine {

namespace {

// A memory stream growing in steps of Granularity bytes.
std::unique_ptr<TBVXMemoryStream> NewBuffer(int32_t Granularity) {
    auto Stream = std::make_unique<TBVXMemoryStream>();
    if (Granularity > 0) Stream->Granularity = Granularity;
    return Stream;
}

}  // namespace

// ---- construction ----

TBVXTableManager::TBVXTableManager(TBVXLocalDatabaseManager* ADatabaseManager,
                                   TBVXBaseTable* ATable, TBVXFileManager* AFileManager)
    : TBVXVirtualTableManager(ADatabaseManager, ATable), Table(ATable), FileManager(AFileManager) {}

TBVXTableManager::TBVXTableManager(TBVXBaseTable* ATable, TBVXFileManager* AFileManager)
    : TBVXTableManager(nullptr, ATable, AFileManager) {}

// The definition the files were opened for, which a catalog read since may
// have changed in place: the table's stored name and structure.
namespace {

// The rows, row values and row lock sets an open made beside the files,
// parked with them: the next open takes them again while the rows file
// resumes and the table's columns are those they were made for. The lock
// sets hold no lock (a table holding one does not park).
struct TParkedRows {
    // A column as row values take it (they read the rest through it).
    struct TColumnShape {
        const TBVXColumn* Column;
        int32_t DataType, SubType, Scale, Collation;
        bool Computed;
        bool operator==(const TColumnShape&) const = default;
    };
    std::vector<TColumnShape> Shape;
    int32_t RowBufferSize = 0;
    std::unique_ptr<TBVXRowLocks> HeldRowLocks, TransactionRowLocks, KeyRowLocks;
    std::unique_ptr<TBVXRowsetRow> LookupRow, NewRow, EntryOldRow;
    std::unique_ptr<TBVXRowsetRowValues> LookupValues, NewValues, EntryOldValues;

    static std::vector<TColumnShape> ShapeOf(const TBVXColumns& Columns) {
        std::vector<TColumnShape> shape;
        shape.reserve(static_cast<size_t>(Columns.Count));
        for (int32_t I = 0; I < Columns.Count; ++I) {
            const TBVXColumn& Column = *Columns.GetItem(I);
            shape.push_back({&Column, Column.DataType, Column.SubType, Column.Scale,
                             Column.Collation, Column.Computed});
        }
        return shape;
    }
    bool Fits(const TBVXColumns& Columns, TBVXRowsetManager& Rows) const {
        return RowBufferSize == Rows.GetBufferSize() && Shape == ShapeOf(Columns);
    }
};

}  // namespace

struct TBVXTableManager::TParkedFiles {
    std::string StoredName;
    uint32_t StructureID = 0;
    std::unique_ptr<TBVXRowsetManager> Rowset;
    std::unique_ptr<TBVXIndexManager> Index;
    std::unique_ptr<TBVXBlobManager> Blob;
    std::unique_ptr<TBVXPublishedUpdatesManager> Published;
    std::unique_ptr<TParkedRows> Rows;  // goes before the files
};

TBVXTableManager::~TBVXTableManager() {
    DropParkedCursor();
    // Parked navigators go before the parked files they read.
    FreeWorkObjects();
    ParkedFiles.reset();
    try {
        CloseFiles();
    } catch (...) {
        // The files are let go below in any case.
    }
    FreeFileObjects();
    // Only a manager of a database manager knows where its files lie once
    // its subclass is gone.
    if (Table->Temporary && DatabaseManager) {
        try {
            DeleteFiles();
        } catch (...) {
            // A file that cannot be deleted stays behind; nobody to tell.
        }
    }
}

// ---- the session, database and folder ----

TBVXLocalSession& TBVXTableManager::GetSessionManager() {
    return *DatabaseManager->SessionManager;
}

TBVXDatabaseContainer& TBVXTableManager::GetDatabase() {
    return *DatabaseManager->Database;
}

std::string TBVXTableManager::GetDatabasePath() {
    return DatabaseManager->GetDatabasePath();
}

bool TBVXTableManager::IsInformationTable() {
    if (!DatabaseManager || !DatabaseManager->Catalog) return false;
    TBVXSchema* Schema = DatabaseManager->Catalog->InformationSchema;
    return Schema && Table->Parent == Schema->BaseTables.get();
}

TBVXEngineManager* TBVXTableManager::GetEngineManager() {
    return GetSessionManager().GetEngineSession().EngineManager;
}

int32_t TBVXTableManager::GetRecordLockRetryCount() {
    return GetSessionManager().GetEngineSession().RecordLockRetryCount;
}

int32_t TBVXTableManager::GetRecordLockWaitTime() {
    return GetSessionManager().GetEngineSession().RecordLockWaitTime;
}

bool TBVXTableManager::InTransaction() const {
    return (Table->ObjectState & BVX_STATE_IN_TRANSACTION) != 0;
}

bool TBVXTableManager::InTableTransaction() const {
    return (Table->ObjectState & BVX_STATE_TABLE_TRANSACTION) != 0;
}

bool TBVXTableManager::HeldExclusively() const {
    return Table->HoldsLock(LOCK_EXCLUSIVE);
}

bool TBVXTableManager::HasBlobColumns() {
    return Table->Columns->BlobColumns && Table->Columns->BlobColumns->Count > 0;
}

void TBVXTableManager::ClearState(uint8_t Bits) {
    Table->ObjectState = static_cast<uint8_t>(Table->ObjectState & ~Bits);
}

// ---- errors ----

void TBVXTableManager::RaiseMetadataError(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::MetadataError, {Table->GetTypeName(), Table->GetName(), Detail});
}

void TBVXTableManager::RaiseKeyChangesLost() {
    RaiseError(TBVXErrorMessage::UpdateError,
               {Table->GetTypeName(), Table->GetName(),
                "The index changes of a failed statement were not all made; the transaction "
                "must be rolled back"});
}

void TBVXTableManager::RaiseWriteIncompleteError() {
    const std::string Detail = "A write operation did not complete and a repair is required";
    RaiseMetadataError(Detail);
    // An override must raise; should one return, the base raises anyway.
    TBVXTableManager::RaiseMetadataError(Detail);
}

void TBVXTableManager::RaiseNotOpenError(TBVXBaseTable& Target) {
    RaiseError(TBVXErrorMessage::ObjectNotOpen,
               {Target.GetTypeName(), Target.GetName(), "CHECK CONSTRAINT"});
}

// ---- simple queries ----

TBVXRowsetManager* TBVXTableManager::GetRowsetManager() {
    return RowsetManager.get();
}

TBVXIndexManager* TBVXTableManager::GetIndexManager() {
    return IndexManager.get();
}

TBVXBlobManager* TBVXTableManager::GetBlobManager() {
    return BlobManager.get();
}

TBVXPublishedUpdatesManager* TBVXTableManager::GetPublishedUpdatesManager() {
    return PublishedUpdatesManager.get();
}

int32_t TBVXTableManager::GetRowCount() {
    return RowsetManager->RowCount();
}

int32_t TBVXTableManager::GetRowBlockCount() {
    return RowsetManager->GetBlockCount();
}

int32_t TBVXTableManager::GetRowBlockSize() {
    return RowsetManager->GetBlockSize();
}

int32_t TBVXTableManager::GetChangeCount() {
    uint32_t Sum = static_cast<uint32_t>(RowsetManager->ChangeCounter) +
                   static_cast<uint32_t>(IndexManager->ChangeCounter);
    if (HasBlobColumns() && BlobManager) Sum += static_cast<uint32_t>(BlobManager->ChangeCounter);
    return static_cast<int32_t>(Sum);
}

int32_t TBVXTableManager::GetRowBufferCount() {
    return RowsetManager->GetBufferCount();
}

bool TBVXTableManager::IsEncrypted() {
    return Table->Encrypted;
}

TBVXColumns* TBVXTableManager::GetColumns() {
    return Table->Columns.get();
}

TBVXIndexes* TBVXTableManager::GetIndexes() {
    return Table->Indexes.get();
}

// ---- the files as a group ----

namespace {

// Whether M's files are the table's data from CREATE TABLE on, so that a
// file that is gone is lost: a permanent table of a database on disk. The
// files of a temporary, internal or system table or a working copy, and
// those of a database in memory, are made by the first open.
bool KeepsItsFiles(TBVXTableManager& M) {
    const TBVXBaseTable& Table = *M.Table;
    return !Table.Internal && !Table.Temporary && !Table.System && !Table.WorkingCopy &&
           !M.FileManager->GetInMemory() && !M.IsInformationTable();
}

// Some of M's files are not on disk: 100 naming the first one. A missing
// index or BLOB file, or all of the table's files, is made anew when the
// table is being repaired, and the repair's log says what was lost (the
// index is rebuilt from the rows; every value of the BLOB file, or every
// row, is gone); otherwise the error says a repair is required. A missing
// rows file beside other files is never made anew.
void CheckNoLostFiles(TBVXTableManager& M) {
    if (!KeepsItsFiles(M)) return;
    const bool Repairing = (M.Table->ObjectState & BVX_STATE_REPAIRING) != 0;
    const std::vector<TBVXTableFileManager*> Files = M.GetFiles();
    const bool AllGone = std::none_of(
        Files.begin(), Files.end(), [](TBVXTableFileManager* File) { return File->FileExists(); });
    for (TBVXTableFileManager* File : Files) {
        // The published-updates log comes with PUBLISH, which may not have
        // made it yet: it is made when missing.
        if (File == M.PublishedUpdatesManager.get() || File->FileExists()) continue;
        const bool Rows = File == M.RowsetManager.get();
        if (Rows && !AllGone)
            M.RaiseMetadataError(FormatText("The file %s is missing", {File->GetFileName()}));
        if (!Repairing)
            M.RaiseMetadataError(FormatText("The file %s is missing and a repair is required",
                                            {File->GetFileName()}));
        File->ReportVerifyError(Rows ? "Missing file, its rows are lost" : "Missing file", nullptr,
                                true);
    }
}

}  // namespace

TBVXTableFileList TBVXTableManager::GetFiles() {
    TBVXTableFileList Files;
    if (RowsetManager) Files.push_back(RowsetManager.get());
    if (IndexManager) Files.push_back(IndexManager.get());
    if (BlobManager && HasBlobColumns()) Files.push_back(BlobManager.get());
    if (PublishedUpdatesManager && Table->Published) Files.push_back(PublishedUpdatesManager.get());
    return Files;
}

void TBVXTableManager::OpenFiles() {
    for (TBVXTableFileManager* File : GetFiles()) File->Open();
}

void TBVXTableManager::OpenExistingFiles() {
    for (TBVXTableFileManager* File : GetFiles()) {
        if (File != IndexManager.get() || (Table->ObjectState & BVX_STATE_REPAIRING) == 0) {
            File->OpenExisting();
            continue;
        }
        // The index file holds nothing the rows do not: a repair makes one
        // whose header cannot be read anew and rebuilds it.
        try {
            File->OpenExisting();
        } catch (const EBVXException&) {
            File->DeleteFile();
            File->Open();
        }
    }
}

void TBVXTableManager::RevalidateFiles() {
    for (TBVXTableFileManager* File : GetFiles()) File->Revalidate();
}

void TBVXTableManager::InitFileHeaders() {
    for (TBVXTableFileManager* File : GetFiles()) File->InitHeader();
}

void TBVXTableManager::CloseFiles() {
    std::vector<TBVXTableFileManager*> Files = GetFiles();
    std::exception_ptr Failure;
    // Buffered files write their pending blocks as one write of the table.
    bool Buffered = false;
    for (TBVXTableFileManager* File : Files)
        Buffered = Buffered || (File->IsOpen() && File->AccessMode == BVX_ACCESS_BUFFERED);
    if (Buffered) KeepFirstFailure(Failure, [this] { WriteFileHeaders(false); });
    for (TBVXTableFileManager* File : Files) KeepFirstFailure(Failure, [File] { File->Close(); });
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXTableManager::BeginFileAccess() {
    for (TBVXTableFileManager* File : GetFiles()) File->BeginAccess();
}

void TBVXTableManager::MarkHeadersChanged() {
    for (TBVXTableFileManager* File : GetFiles()) File->HeaderModified = true;
}

void TBVXTableManager::DiscardFileChanges() {
    for (TBVXTableFileManager* File : GetFiles()) {
        File->DropBuffers(false);
        // An enciphered table's header image was enciphered again by its
        // last write: the header is read back from the file instead.
        if (Table->Encrypted && File->IsOpen())
            File->ReadHeader(false);
        else
            File->ReadHeaderFields();
        File->HeaderModified = false;
    }
}

bool TBVXTableManager::FilesExist() {
    if (Table->Internal) return false;
    for (TBVXTableFileManager* File : GetFiles())
        if (!File->FileExists()) return false;
    return true;
}

int64_t TBVXTableManager::GetFilesSize(bool IncludePublished) {
    int64_t Size = 0;
    for (TBVXTableFileManager* File : GetFiles()) {
        if (File == PublishedUpdatesManager.get() && !IncludePublished) continue;
        if (File->IsOpen()) Size += File->FileStream->GetSize();
    }
    return Size;
}

int64_t TBVXTableManager::GetPublishedUpdatesSize() {
    if (!Table->Published || !PublishedUpdatesManager) return 0;
    return static_cast<int64_t>(PublishedUpdatesManager->GetBlockCount()) *
           PublishedUpdatesManager->GetBlockSize();
}

void TBVXTableManager::CopyFileHeaders(TBVXTableManager& Source) {
    std::vector<TBVXTableFileManager*> Mine = GetFiles();
    std::vector<TBVXTableFileManager*> Theirs = Source.GetFiles();
    // Files of the same kind stand at the same place of both lists.
    auto Same = [&](TBVXTableFileManager* A, TBVXTableFileManager* B) {
        if (A && B) A->CopyHeaderFields(*B);
    };
    Same(RowsetManager.get(), Source.RowsetManager.get());
    Same(IndexManager.get(), Source.IndexManager.get());
    if (HasBlobColumns() && Source.HasBlobColumns())
        Same(BlobManager.get(), Source.BlobManager.get());
    if (Table->Published && Source.Table->Published)
        Same(PublishedUpdatesManager.get(), Source.PublishedUpdatesManager.get());
}

void TBVXTableManager::MarkFilesForWrite() {
    for (TBVXTableFileManager* File : GetFiles())
        if (File->IsOpen()) File->MarkHeaderWrite();
}

// ---- the header write of several files ----

void TBVXTableManager::ReloadHeaders() {
    for (TBVXTableFileManager* File : GetFiles()) {
        try {
            if (File->IsOpen()) File->ReloadHeader();
        } catch (...) {
            // The next change check reads the header again.
        }
    }
}

void TBVXTableManager::ReloadOnFailure(const std::function<void()>& Step) {
    try {
        Step();
    } catch (...) {
        ReloadHeaders();
        throw;
    }
}

bool TBVXTableManager::UsesJournal() {
    // A thread inside a journaled write has its journal already.
    return !Table->Internal && !Table->Temporary && DatabaseManager && FileManager &&
           !FileManager->GetInMemory() && DatabaseManager->LockManager &&
           !TBVXCommitJournal::WritingInThisThread();
}

std::unique_ptr<TBVXCommitJournal> TBVXTableManager::NewJournal() {
    if (!UsesJournal()) return nullptr;
    TBVXDatabaseLockManager& Locks = *DatabaseManager->LockManager;
    // A journal a writer left is taken back first, under its tables' locks.
    TBVXTakeBackLocks Tables(*DatabaseManager);
    std::unique_ptr<TBVXCommitJournal> Journal;
    try {
        Journal = std::make_unique<TBVXCommitJournal>(*FileManager, Locks.Stream.get(),
                                                      Locks.GetLockFileName(),
                                                      DatabaseManager->Database->Name, &Tables);
    } catch (...) {
        Tables.TakeReadBack();
        throw;
    }
    Tables.TakeReadBack();
    return Journal;
}

bool TBVXTableManager::JournalFiles(TBVXCommitJournal& Into) {
    std::vector<TBVXTableFileManager*> Files;
    for (TBVXTableFileManager* File : GetFiles()) {
        if (!File->IsOpen()) continue;
        if (File->HeaderMarked) return false;
        if (File->NeedsHeaderWrite()) Files.push_back(File);
    }
    for (TBVXTableFileManager* File : Files) Into.AddFile(*File);
    return true;
}

bool TBVXTableManager::RecoverUnfinishedCommit() {
    if (!UsesJournal()) return false;
    TBVXDatabaseLockManager& Locks = *DatabaseManager->LockManager;
    // The take-back writes the table's files: this session's own read of
    // the table is given up meanwhile, so that it never waits on a writer
    // that waits on it, and taken again before the header is read again.
    TBVXTakeBackLocks Tables(*DatabaseManager);
    Tables.GiveUpRead(*Table);
    bool Done = false;
    try {
        Done = TBVXCommitJournal::Recover(*FileManager, Locks.Stream.get(), Locks.GetLockFileName(),
                                          DatabaseManager->Database->Name, true, &Tables);
    } catch (...) {
        Tables.TakeReadBack();
        throw;
    }
    Tables.TakeReadBack();
    return Done;
}

void TBVXTableManager::SettleUnfinishedCommit() {
    if (UsesJournal() && !RecoverUnfinishedCommit())
        RaiseError(TBVXErrorMessage::LockError,
                   {"database", DatabaseManager->Database->Name, "write"});
}

void TBVXTableManager::WriteFileHeaders(bool FlushToDisk) {
    std::vector<TBVXTableFileManager*> Files;
    for (TBVXTableFileManager* File : GetFiles())
        if (File->IsOpen() && File->NeedsHeaderWrite()) Files.push_back(File);
    if (Files.empty()) return;
    const bool Permanent = !(Table->Internal || Table->Temporary);
    const bool Sync = FlushToDisk && Permanent;
    // A write of its own (no database commit around it) keeps a journal of
    // what it overwrites: a crash in the middle then leaves the table as it
    // was before the write.
    std::unique_ptr<TBVXCommitJournal> Own;
    if (Permanent && !Journal) {
        Own = NewJournal();
        if (Own && !JournalFiles(*Own)) Own.reset();
        if (Own) Own->Write(Sync);
    }
    const bool Journaled = Journal || Own;
    try {
        if (Journaled) {
            TBVXCommitJournal& Writing = Journal ? *Journal : *Own;
            for (TBVXTableFileManager* File : Files) File->MarkHeaderWrite();
            for (TBVXTableFileManager* File : Files) File->WritePendingBlocks();
            if (Own || Writing.HoldsMarks()) {
                // The marks go once the journal stands, after every block
                // is on the disk (the commit's other tables' too, when the
                // journal holds them): nobody reads a table of the commit
                // before the commit can no longer be taken back.
                if (Sync)
                    for (TBVXTableFileManager* File : Files) File->SyncFile();
                for (TBVXTableFileManager* File : Files) Writing.AddMarked(*File);
                if (Own) Own->Stand(Sync);
            } else {
                // The journal holds what this overwrites until every file is
                // on the disk: one flush of each file at the end is enough.
                for (TBVXTableFileManager* File : Files) File->ClearHeaderWrite();
                if (Sync)
                    for (TBVXTableFileManager* File : Files) File->SyncFile();
            }
        } else {
            if (Permanent) {
                // Every file of the write carries the mark before the first
                // block of any reaches the disk ...
                for (TBVXTableFileManager* File : Files) File->MarkHeaderWrite();
                if (Sync)
                    for (TBVXTableFileManager* File : Files) File->SyncFile();
            }
            for (TBVXTableFileManager* File : Files) File->WritePendingBlocks();
            // ... and keeps it until every block of every file is there.
            if (Sync)
                for (TBVXTableFileManager* File : Files) File->SyncFile();
            for (TBVXTableFileManager* File : Files) {
                File->ClearHeaderWrite();
                if (Sync) File->SyncFile();
            }
        }
    } catch (...) {
        if (Own) {
            try {
                Own->RollBack();
            } catch (...) {
                // The journal stays for the next open; the write's failure
                // is the one reported.
            }
        }
        throw;
    }
    if (Own) Own->Remove();
}

void TBVXTableManager::WriteHeaders(bool FlushToDisk) {
    ReloadOnFailure([this, FlushToDisk] {
        if (InTransaction()) {
            for (TBVXTableFileManager* File : GetFiles()) File->IncrementChangeCounter();
            return;
        }
        WriteFileHeaders(FlushToDisk);
    });
}

void TBVXTableManager::FlushHeaders() {
    WriteHeaders(true);
}

// ---- open and close ----

void TBVXTableManager::UnderLock(uint8_t Kind, const std::function<void()>& Step) {
    // Kind 5 nests: every taking is given back, whether it touched the file
    // or only counted; the other kinds only when this call took them.
    const bool Taken = LockObject(Kind) || Kind == LOCK_TRANSACTION;
    try {
        Step();
    } catch (...) {
        if (Taken) UnlockObject(Kind);
        throw;
    }
    if (Taken) UnlockObject(Kind);
}

bool TBVXTableManager::ShouldKeepOpen() {
    return GetSessionManager().GetEngineSession().KeepTablesOpen && !Table->Internal &&
           !HeldExclusively();
}

void TBVXTableManager::DoOpen() {
    Table->Compile();
    const int32_t Step = Table->PublishBlockSize;
    // The rows parked with the files; they go before the files whichever way
    // the open ends.
    std::unique_ptr<TParkedRows> Kept = ParkedFiles ? std::move(ParkedFiles->Rows) : nullptr;
    const bool Resumed = ResumeParkedFiles();
    if (!Resumed) {
        DropParkedCursor();
        CreateFileManagers();
    }
    // The navigators parked with the files serve again while they fit them.
    if (!Resumed || !ParkedNavigatorsFit()) {
        IndexNavigators.clear();
        RowsetNavigator = std::make_unique<TBVXRowsetNavigator>(RowsetManager.get());
        for (int32_t I = 0; I < Table->Indexes->Count; ++I)
            IndexNavigators.push_back(std::make_unique<TBVXIndexNavigator>(IndexManager.get(), I));
    }
    for (int32_t I = 0; I < Table->Indexes->Count; ++I) {
        TBVXIndex* Index = Table->Indexes->GetItem(I);
        if (Index->IndexType == itTextIndex)
            KeyValues.push_back(std::make_unique<TBVXContainedIndexKeyValues>(Index));
        else
            KeyValues.push_back(std::make_unique<TBVXIndexKeyValues>(Index));
    }
    TriggerStates = std::make_unique<TBVXObjectStack>();
    UpdateEntryBuffer = NewBuffer(Step);
    CompressionBuffer = NewBuffer(Step);
    EntryBuffer = NewBuffer(Step);
    BlobBuffer = NewBuffer(Table->BlobBlockSize);
    if (Resumed && Kept && Kept->Fits(*Table->Columns, *RowsetManager)) {
        // They serve the next open as they serve one use after another while
        // the table is open.
        HeldRowLocks = std::move(Kept->HeldRowLocks);
        TransactionRowLocks = std::move(Kept->TransactionRowLocks);
        KeyRowLocks = std::move(Kept->KeyRowLocks);
        LookupRow = std::move(Kept->LookupRow);
        LookupValues = std::move(Kept->LookupValues);
        NewRow = std::move(Kept->NewRow);
        NewValues = std::move(Kept->NewValues);
        EntryOldRow = std::move(Kept->EntryOldRow);
        EntryOldValues = std::move(Kept->EntryOldValues);
    } else {
        HeldRowLocks = std::make_unique<TBVXRowLocks>();
        // The transaction is the holder of the locks it keeps: a bit each.
        TransactionRowLocks = std::make_unique<TBVXRowLocks>(false);
        KeyRowLocks = std::make_unique<TBVXRowLocks>();
        LookupRow = std::make_unique<TBVXRowsetRow>(RowsetManager.get());
        LookupValues =
            std::make_unique<TBVXRowsetRowValues>(RowsetManager.get(), Table->Columns.get());
        LookupValues->SetRow(LookupRow.get());
        NewRow = std::make_unique<TBVXRowsetRow>(RowsetManager.get());
        NewValues =
            std::make_unique<TBVXRowsetRowValues>(RowsetManager.get(), Table->Columns.get());
        NewValues->SetRow(NewRow.get());
        EntryOldRow = std::make_unique<TBVXRowsetRow>(RowsetManager.get());
        EntryOldValues =
            std::make_unique<TBVXRowsetRowValues>(RowsetManager.get(), Table->Columns.get());
        EntryOldValues->SetRow(EntryOldRow.get());
    }
    Kept.reset();

    if (Resumed) {
        JoinTransaction(false);
        return;
    }
    InitFileHeaders();
    if (FilesExist()) {
        UnderLock(LOCK_READ, [this] { OpenExistingFiles(); });
    } else {
        // Another session may create the files while this one waits for the
        // transaction lock: it looks again once it holds it.
        UnderLock(LOCK_TRANSACTION, [this] {
            if (FilesExist()) {
                OpenExistingFiles();
            } else {
                // Files moved aside by a swap that did not finish are the
                // table's: it is not made anew over them. A restore moved
                // them aside itself to write the backup's files instead.
                if (!Restoring) {
                    CheckNoStrandedOldCopies();
                    CheckNoLostFiles(*this);
                }
                UnderLock(LOCK_WRITE, [this] { OpenFiles(); });
            }
        });
    }
    JoinTransaction(false);
}

void TBVXTableManager::Revalidate() {
    UnderLock(LOCK_READ, [this] {
        if (!InTransaction()) RevalidateFiles();
    });
}

void TBVXTableManager::ForEachPreparedTree(const std::function<void(TBVXExprToken*)>& Step,
                                           bool WithConstraints) {
    TBVXColumns& Columns = *Table->Columns;
    for (int32_t I = 0; I < Columns.Count; ++I) {
        TBVXColumn& Column = *Columns.GetItem(I);
        if (Column.DefaultExpr && !Column.DefaultExpr->Text.empty() && Column.DefaultExpr->Tree)
            Step(Column.DefaultExpr->Tree);
    }
    for (int32_t I = 0; I < Columns.Count; ++I) {
        TBVXColumn& Column = *Columns.GetItem(I);
        if (Column.Generated && Column.GenerateExpr && Column.GenerateExpr->Tree)
            Step(Column.GenerateExpr->Tree);
    }
    if (!WithConstraints || !Table->Constraints) return;
    TBVXConstraints& Constraints = *Table->Constraints;
    for (int32_t I = 0; I < Constraints.Count; ++I) {
        TBVXConstraint& Constraint = *Constraints.GetItem(I);
        if (Constraint.ConstraintType == ctCheck && Constraint.CheckExpr &&
            Constraint.CheckExpr->Tree)
            Step(Constraint.CheckExpr->Tree);
    }
}

bool TBVXTableManager::PreparesConstraints() const {
    return !Table->HasWorkingCopy && !Table->WorkingCopy && !Table->InStatementList;
}

void TBVXTableManager::Activate() {
    // Related tables and CHECK constraints belong to a table in ordinary
    // use; working copies and the tables of backup, restore and update-file
    // statements keep to themselves.
    const bool Constraints = PreparesConstraints();
    if (Constraints) Table->BuildReferencedTables();
    bool Any = false;
    ForEachPreparedTree([&](TBVXExprToken*) { Any = true; }, Constraints);
    if (Any) {
        if (!Evaluator) throw platform::Exception("The table manager has no evaluator");
        TBVXContextSwap Swap(*Evaluator, Context.get());
        ForEachPreparedTree([this](TBVXExprToken* Tree) { Evaluator->PrepareTree(Tree); },
                            Constraints);
    }
    PrepareTriggers();
}

void TBVXTableManager::Deactivate() {
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [this] { UnprepareTriggers(); });
    if (Evaluator) {
        TBVXContextSwap Swap(*Evaluator, Context.get());
        KeepFirstFailure(Failure, [this] {
            ForEachPreparedTree([this](TBVXExprToken* Tree) { Evaluator->ReleaseTree(Tree); },
                                PreparesConstraints());
        });
    }
    if (Failure) std::rethrow_exception(Failure);
}

bool TBVXTableManager::OpensRelatedTables() const {
    return DatabaseManager && Table->ReferencedTables && PreparesConstraints();
}

void TBVXTableManager::AfterOpen() {
    if (!OpensRelatedTables()) return;
    TBVXLocalSession& Session = GetSessionManager();
    TBVXConfig* Config = Session.GetConfig();
    Session.PushCurrentUser();
    Session.SetCurrentUser(Config ? Config->SystemUser : nullptr);
    std::vector<TBVXSchemaObjectManager*> Done;
    // The read lock kept for the first step is not held while other tables'
    // locks are taken.
    if (Table->ReferencedTables->Count > 0) EndReadKeptForStep();
    try {
        TBVXReferencedTables& Related = *Table->ReferencedTables;
        for (int32_t I = 0; I < Related.Count; ++I) {
            TBVXBaseTable& Other = *Related.GetItem(I);
            if (Other.WorkingCopy) continue;
            TBVXSchemaObjectManager* Manager = DatabaseManager->TableManagers->GetManager(Other);
            if (Manager->Opening || Other.HoldsLock(LOCK_EXCLUSIVE)) {
                Manager->Open(false);
            } else {
                // A table whose referencing tables changed is held exclusively.
                const uint8_t Kind = Other.ReferencedByChanged ? LOCK_EXCLUSIVE : LOCK_SHARED;
                const bool Locked = Manager->LockObject(Kind);
                try {
                    Manager->Open(false);
                } catch (...) {
                    if (Locked) Manager->UnlockObject(Kind);
                    throw;
                }
            }
            Done.push_back(Manager);
        }
    } catch (...) {
        for (auto It = Done.rbegin(); It != Done.rend(); ++It) {
            try {
                (*It)->Close(false, false);
            } catch (...) {
                // The open's own failure is the one reported.
            }
        }
        Session.PopCurrentUser();
        throw;
    }
    Session.PopCurrentUser();
}

void TBVXTableManager::BeforeClose() {
    if (!OpensRelatedTables()) return;
    std::exception_ptr Failure;
    TBVXReferencedTables& Related = *Table->ReferencedTables;
    for (int32_t I = Related.Count - 1; I >= 0; --I) {
        TBVXBaseTable& Other = *Related.GetItem(I);
        if (Other.WorkingCopy) continue;
        TBVXSchemaObjectManager* Manager = DatabaseManager->TableManagers->GetManager(Other);
        KeepFirstFailure(Failure, [Manager] { Manager->Close(false, false); });
    }
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXTableManager::DoClose() {
    std::exception_ptr Failure;
    if (IsInformationTable()) Table->RowsFilled = false;
    KeepFirstFailure(Failure, [this] { Table->Uncompile(); });
    if (HeldRowLocks) KeepFirstFailure(Failure, [this] { UnlockAllRows(); });
    if (!Failure && ParkFiles()) {
        FreeWorkObjects(true);
        return;
    }
    DropParkedCursor();
    KeepFirstFailure(Failure, [this] { CloseFiles(); });
    FreeFileObjects();
    if (Failure) std::rethrow_exception(Failure);
}

bool TBVXTableManager::ParkFiles() {
    // Only a plain table read or written outside a transaction, whose files
    // hold nothing unwritten: its files are then exactly what the next open
    // would read.
    if (!DatabaseManager || Table->Internal || Table->Temporary || Table->System ||
        Table->Encrypted || Table->WorkingCopy || Restoring || Journal)
        return false;
    constexpr uint8_t kBusy = BVX_STATE_IN_TRANSACTION | BVX_STATE_TABLE_TRANSACTION |
                              BVX_STATE_REPAIRING | BVX_STATE_CREATING;
    if ((Table->ObjectState & kBusy) != 0 || HeldExclusively() || IsInformationTable())
        return false;
    // A row lock still held would outlive the close, which gives it back
    // with the rows file's descriptor.
    if (AppendLocksFirst > 0) return false;
    for (TBVXRowLocks* Locks : {HeldRowLocks.get(), TransactionRowLocks.get(), KeyRowLocks.get()}) {
        int32_t Row = 0;
        if (!Locks || Locks->FindNextLockedRow(Row)) return false;
    }
    const std::vector<TBVXTableFileManager*> Files = GetFiles();
    for (TBVXTableFileManager* File : Files)
        if (!File->IsOpen() || File->AccessMode != BVX_ACCESS_IMMEDIATE || File->HeaderModified)
            return false;
    size_t Parked = 0;
    while (Parked < Files.size() && Files[Parked]->Park()) ++Parked;
    if (Parked < Files.size()) {
        for (size_t I = 0; I < Parked; ++I) Files[I]->Resume();
        return false;
    }
    // Only a small cache stays (an index's upper pages, the rows a look-up
    // read): a scan-sized one would make the next scan replace every kept
    // buffer, which costs more than starting empty.
    for (TBVXTableFileManager* File : Files) File->KeepSmallCache(kParkedBuffers);
    ParkedFiles = std::make_unique<TParkedFiles>();
    ParkedFiles->StoredName = Table->StoredName.empty() ? Table->Name : Table->StoredName;
    ParkedFiles->StructureID = Table->StructureID;
    ParkedFiles->Rowset = std::move(RowsetManager);
    ParkedFiles->Index = std::move(IndexManager);
    ParkedFiles->Blob = std::move(BlobManager);
    ParkedFiles->Published = std::move(PublishedUpdatesManager);
    if (LookupRow && LookupValues && NewRow && NewValues && EntryOldRow && EntryOldValues &&
        HeldRowLocks && TransactionRowLocks && KeyRowLocks && ParkedFiles->Rowset) {
        auto Rows = std::make_unique<TParkedRows>();
        Rows->Shape = TParkedRows::ShapeOf(*Table->Columns);
        Rows->RowBufferSize = ParkedFiles->Rowset->GetBufferSize();
        Rows->HeldRowLocks = std::move(HeldRowLocks);
        Rows->TransactionRowLocks = std::move(TransactionRowLocks);
        Rows->KeyRowLocks = std::move(KeyRowLocks);
        Rows->LookupRow = std::move(LookupRow);
        Rows->LookupValues = std::move(LookupValues);
        Rows->NewRow = std::move(NewRow);
        Rows->NewValues = std::move(NewValues);
        Rows->EntryOldRow = std::move(EntryOldRow);
        Rows->EntryOldValues = std::move(EntryOldValues);
        ParkedFiles->Rows = std::move(Rows);
    }
    return true;
}

bool TBVXTableManager::ResumeParkedFiles() {
    const bool KeepRead = KeepReadForStepAsked;
    KeepReadForStepAsked = false;
    if (!ParkedFiles) return false;
    RowsetManager = std::move(ParkedFiles->Rowset);
    IndexManager = std::move(ParkedFiles->Index);
    BlobManager = std::move(ParkedFiles->Blob);
    PublishedUpdatesManager = std::move(ParkedFiles->Published);
    const std::string& StoredName = Table->StoredName.empty() ? Table->Name : Table->StoredName;
    bool Same =
        ParkedFiles->StoredName == StoredName && ParkedFiles->StructureID == Table->StructureID;
    ParkedFiles.reset();
    for (TBVXTableFileManager* File : GetFiles()) Same = File->Resume() && Same;
    if (Same) {
        const bool Taken = LockObject(LOCK_READ);
        try {
            for (TBVXTableFileManager* File : GetFiles()) File->RevalidateResumed();
        } catch (...) {
            // The open made anew reports what is wrong with the files.
            Same = false;
        }
        if (Taken && Same && KeepRead)
            KeepReadForFirstStep();
        else if (Taken)
            UnlockObject(LOCK_READ);
    }
    if (Same) return true;
    FreeFileObjects();
    return false;
}

void TBVXTableManager::DropParkedCursor() noexcept {
    // The cursor's close logs its own failure and raises nothing.
    ParkedCursor.reset();
}

void TBVXTableManager::FreeFileObjects() {
    DropParkedCursor();
    FreeWorkObjects();
    for (TBVXTableFileManager* File : GetFiles()) {
        try {
            File->Close();
        } catch (...) {
            // The file is let go below.
        }
    }
    PublishedUpdatesManager.reset();
    BlobManager.reset();
    IndexManager.reset();
    RowsetManager.reset();
}

void TBVXTableManager::FreeWorkObjects(bool KeepNavigators) {
    BlobBuffer.reset();
    EntryOldValues.reset();
    EntryOldRow.reset();
    EntryBuffer.reset();
    NewValues.reset();
    NewRow.reset();
    LookupValues.reset();
    LookupRow.reset();
    CompressionBuffer.reset();
    UpdateEntryBuffer.reset();
    KeyRowLocks.reset();
    TransactionRowLocks.reset();
    HeldRowLocks.reset();
    TriggerStates.reset();
    KeyValues.clear();
    if (KeepNavigators && ParkNavigators()) return;
    IndexNavigators.clear();
    RowsetNavigator.reset();
}

// ---- navigators kept with parked files ----

bool TBVXTableManager::ParkNavigators() noexcept {
    if (!RowsetNavigator) return false;
    try {
        RowsetNavigator->Park();
        for (const std::unique_ptr<TBVXIndexNavigator>& Navigator : IndexNavigators)
            Navigator->Park();
    } catch (...) {
        return false;
    }
    return true;
}

bool TBVXTableManager::ParkedNavigatorsFit() {
    const auto Count = static_cast<size_t>(Table->Indexes->Count);
    if (!RowsetNavigator || !RowsetManager || !RowsetNavigator->FitsRowsFile(*RowsetManager) ||
        IndexNavigators.size() != Count || (Count > 0 && !IndexManager))
        return false;
    for (size_t I = 0; I < Count; ++I)
        if (IndexNavigators[I]->IndexNumber != static_cast<int32_t>(I) ||
            !IndexNavigators[I]->FitsIndexFile(*IndexManager))
            return false;
    return true;
}

// ---- change detection ----

namespace {

// A system table of the session's own "Configuration" database: its rows are
// made from the configuration, the log, the stores or the server's sessions.
bool IsConfigurationSystemTable(TBVXLocalDatabaseManager* DatabaseManager,
                                TBVXLocalSession& Session, const TBVXBaseTable& Table) {
    if (!DatabaseManager || DatabaseManager != Session.GetConfigurationDatabase()) return false;
    if (Table.Internal || !Table.System || !DatabaseManager->Catalog) return false;
    const TBVXSchema* Schema = DatabaseManager->Catalog->DefaultSchema;
    return Schema && Table.Parent == Schema->BaseTables.get();
}

}  // namespace

bool TBVXTableManager::CheckForChanges(bool Force) {
    // The files are looked at when the read lock is taken here: a table
    // whose rows the session does not make (not a system or Information
    // table) and whose read is covered already has nothing to look at, as
    // the steps of a statement's walk under its read hold find at once.
    // Files an open looked at under the read lock kept for this first step
    // are as it found them.
    if (TakeReadKeptForStep()) return false;
    if (!Table->System && SchemaObject->ReadCovered() && !IsInformationTable()) return false;
    if (RefreshMadeRows(Force)) return true;
    if (!LockObject(LOCK_READ)) return false;
    bool Changed = false;
    try {
        for (TBVXTableFileManager* File : GetFiles()) {
            if (File == PublishedUpdatesManager.get()) continue;
            if (File->CheckChangeCounter()) Changed = true;
        }
    } catch (...) {
        UnlockObject(LOCK_READ);
        throw;
    }
    return Changed;
}

bool TBVXTableManager::RefreshMadeRows(bool Force) {
    // The rows of a Configuration system table are made by the session: a
    // check that asks for currency first brings the source of a filled table
    // up to date (which may clear its mark); a table no longer filled, or
    // always refilled on such a check, is filled again.
    if (DatabaseManager && !RefreshingConfiguration &&
        IsConfigurationSystemTable(DatabaseManager, GetSessionManager(), *Table)) {
        TGuardFlag Guard(RefreshingConfiguration);
        TBVXLocalSession& Session = GetSessionManager();
        Session.CheckSystemTablesUser();
        if (Force && Table->RowsFilled && !Table->AlwaysRefill)
            Session.RefreshSystemTableSource(*Table);
        if (!Table->RowsFilled || (Force && Table->AlwaysRefill)) {
            Session.RefreshSystemTable(*this);
            return true;
        }
    }
    // The rows of an Information table are made from the catalog: a table
    // no longer filled (or always refilled on demand) is filled again.
    if (DatabaseManager && IsInformationTable() && !RefreshingCatalog) {
        TGuardFlag Guard(RefreshingCatalog);
        if (Force && Table->RowsFilled && !Table->AlwaysRefill)
            DatabaseManager->CatalogManager->CheckForChanges();
        if (!Table->RowsFilled || (Force && Table->AlwaysRefill)) {
            DatabaseManager->RefreshInformationTable(*this, Force);
            return true;
        }
    }
    return false;
}

bool TBVXTableManager::HoldStatementRead() {
    if (Table->Internal || Table->Temporary || !Opened) return false;
    if (!LockObject(LOCK_READ)) return false;
    try {
        for (TBVXTableFileManager* File : GetFiles())
            if (File != PublishedUpdatesManager.get() && File->IsOpen()) File->CheckChangeCounter();
    } catch (...) {
        UnlockObject(LOCK_READ);
        throw;
    }
    ++ReadHolds;
    return true;
}

void TBVXTableManager::ReleaseStatementRead() noexcept {
    if (ReadHolds <= 0 || --ReadHolds > 0) return;
    try {
        UnlockObject(LOCK_READ);
    } catch (...) {
        // An unlock that fails leaves the byte to the session's close.
    }
}

// ---- transactions ----

void TBVXTableManager::RollbackFiles() {
    std::exception_ptr Failure;
    for (TBVXTableFileManager* File : GetFiles())
        if (File->IsOpen()) KeepFirstFailure(Failure, [File] { File->RollbackTransaction(); });
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXTableManager::StartFileTransactions() {
    try {
        // Files with writes of their own (buffered mode) write them as one
        // write of the table before the transaction starts.
        bool Buffered = false;
        for (TBVXTableFileManager* File : GetFiles())
            Buffered = Buffered || File->AccessMode != BVX_ACCESS_IMMEDIATE;
        if (Buffered) WriteFileHeaders(false);
        for (TBVXTableFileManager* File : GetFiles()) File->StartTransaction();
    } catch (...) {
        try {
            RollbackFiles();
        } catch (...) {
            // The start's own failure is the one reported.
        }
        throw;
    }
}

void TBVXTableManager::CommitFiles(bool FlushToDisk, bool TrimCache) {
    ReloadOnFailure([&] {
        WriteFileHeaders(FlushToDisk);
        for (TBVXTableFileManager* File : GetFiles())
            File->CommitTransaction(FlushToDisk, TrimCache);
    });
}

void TBVXTableManager::JoinTransaction(bool OnlyIfOpen) {
    if (OnlyIfOpen && !Opened) return;
    if (!InTransaction() || InTableTransaction()) return;
    SaveKeepOpen();
    try {
        StartFileTransactions();
    } catch (...) {
        RestoreKeepOpen();
        throw;
    }
    KeepOpen = true;
}

void TBVXTableManager::MarkJoinedTransaction(bool FlushToDisk) {
    if (!Opened || !InTransaction() || InTableTransaction()) return;
    // Before the first table of the commit is written: a refused commit
    // leaves no trace and the transaction open for its rollback.
    if (KeyChangesLost) RaiseKeyChangesLost();
    if (Table->Internal || Table->Temporary) return;
    ReloadOnFailure([&] {
        for (TBVXTableFileManager* File : GetFiles()) {
            if (!File->IsOpen() || !File->NeedsHeaderWrite()) continue;
            File->MarkHeaderWrite();
            if (FlushToDisk) File->SyncFile();
        }
    });
}

void TBVXTableManager::CommitJoinedTransaction(bool FlushToDisk) {
    if (!Opened || !InTransaction() || InTableTransaction()) return;
    CommitFiles(FlushToDisk, false);
    UnlockAllRows();
    RestoreKeepOpen();
}

void TBVXTableManager::RollbackJoinedTransaction() {
    if (!Opened || !InTransaction() || InTableTransaction()) return;
    RollbackFiles();
    KeyChangesLost = false;
    UnlockAllRows();
    RestoreKeepOpen();
}

void TBVXTableManager::StartTableTransaction() {
    if (InTransaction()) return;
    SaveKeepOpen();
    LockObject(LOCK_TRANSACTION);
    Table->ObjectState |= BVX_STATE_TABLE_TRANSACTION;
    Table->ObjectState |= BVX_STATE_IN_TRANSACTION;
    try {
        StartFileTransactions();
    } catch (...) {
        RestoreKeepOpen();
        ClearState(BVX_STATE_IN_TRANSACTION | BVX_STATE_TABLE_TRANSACTION);
        UnlockObject(LOCK_TRANSACTION);
        throw;
    }
    KeepOpen = true;
}

void TBVXTableManager::FlushTableTransaction() {
    if (!InTableTransaction()) return;
    const bool ForceFlush = GetSessionManager().GetEngineSession().ForceBufferFlush;
    UnderLock(LOCK_WRITE, [&] {
        ReloadOnFailure([&] {
            WriteFileHeaders(ForceFlush);
            for (TBVXTableFileManager* File : GetFiles()) File->TrimCache(false);
        });
    });
    UnlockAllRows();
}

void TBVXTableManager::CommitTableTransaction() {
    if (!InTableTransaction()) return;
    const bool ForceFlush = GetSessionManager().GetEngineSession().ForceBufferFlush;
    UnderLock(LOCK_WRITE, [&] { CommitFiles(ForceFlush, true); });
    UnlockObject(LOCK_TRANSACTION);
    UnlockAllRows();
    RestoreKeepOpen();
    ClearState(BVX_STATE_IN_TRANSACTION);
    ClearState(BVX_STATE_TABLE_TRANSACTION);
}

void TBVXTableManager::RollbackTableTransaction() {
    if (!InTableTransaction()) return;
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [this] { RollbackFiles(); });
    KeepFirstFailure(Failure, [this] { UnlockAllRows(); });
    RestoreKeepOpen();
    ClearState(BVX_STATE_IN_TRANSACTION | BVX_STATE_TABLE_TRANSACTION);
    KeepFirstFailure(Failure, [this] { UnlockObject(LOCK_TRANSACTION); });
    if (Failure) std::rethrow_exception(Failure);
}

// ---- stored rows ----

std::unique_ptr<TBVXRowsetRow> TBVXTableManager::CreateRow() {
    return std::make_unique<TBVXRowsetRow>(RowsetManager.get());
}

TBVXRowsetRow* TBVXTableManager::GetRow(int32_t RowNumber, bool ForWrite) {
    if (RowNumber < 1 || RowNumber > RowsetManager->GetBlockCount()) return nullptr;
    // A miss of the cache checks for changes, which takes the read lock for
    // its caller: one this call took is given back.
    const bool HeldRead = Table->HoldsLock(LOCK_READ);
    TBVXRowsetRow* Row = nullptr;
    try {
        bool Retry = false;
        // A read that meets a changed table (its cache dropped) is made again.
        for (int32_t Tries = 0; Tries < 3 && !Row; ++Tries)
            Row = RowsetManager->GetRow(RowNumber, !ForWrite, Retry,
                                        ForWrite ? 0 : RowsetManager->GetReadAheadCount(),
                                        BVX_READ_FORWARD);
    } catch (...) {
        if (!HeldRead) UnlockObject(LOCK_READ);
        throw;
    }
    if (!HeldRead) UnlockObject(LOCK_READ);
    return Row;
}

void TBVXTableManager::ReleaseRow(TBVXRowsetRow* Row) {
    if (Row) RowsetManager->ReleaseBlock(Row);
}

// ---- files on disk ----

void TBVXTableManager::ForEachFreshFile(const std::function<void(TBVXTableFileManager&)>& Step) {
    TBVXTableManager& Self = *this;
    std::vector<std::unique_ptr<TBVXTableFileManager>> Fresh;
    Fresh.push_back(std::make_unique<TBVXRowsetManager>(&Self));
    Fresh.push_back(std::make_unique<TBVXIndexManager>(&Self));
    if (HasBlobColumns()) Fresh.push_back(std::make_unique<TBVXBlobManager>(&Self));
    if (Table->Published) Fresh.push_back(std::make_unique<TBVXPublishedUpdatesManager>(&Self));
    for (auto& File : Fresh) {
        try {
            Step(*File);
        } catch (...) {
            // Each file goes on its own; one that cannot is left.
        }
    }
}

void TBVXTableManager::DeleteOldCopies() {
    ForEachFreshFile([this](TBVXTableFileManager& File) {
        File.InitHeader();
        if (!FileManager->FileExists(File.GetOldFileName())) return;
        // An old copy goes only once the file it stands for is durable.
        FileManager->SyncFile(File.GetFileName());
        File.DeleteOldCopy();
    });
    if (!Table->Internal && !Table->Temporary) SyncFolder();
}

void TBVXTableManager::DeleteFiles() {
    ForEachFreshFile([](TBVXTableFileManager& File) { File.DeleteFile(); });
    if (!Table->Internal && !Table->Temporary) SyncFolder();
}

void TBVXTableManager::SyncFolder() {
    TBVXRowsetManager Rows(this);
    Rows.InitHeader();
    FileManager->SyncFolder(Rows.GetFileName());
}

bool TBVXTableManager::HasFilesOnDisk() {
    bool Found = false;
    ForEachFreshFile([&Found](TBVXTableFileManager& File) {
        File.InitHeader();
        Found = Found || File.FileExists();
    });
    return Found;
}

void TBVXTableManager::CreateFiles() {
    // Marked as being created, the files are made without the log entry of
    // a file found missing.
    const bool WasCreating = (Table->ObjectState & BVX_STATE_CREATING) != 0;
    Table->SetCreating();
    auto Done = [&] {
        FreeFileObjects();
        if (!WasCreating) Table->ClearCreating();
    };
    try {
        CreateFileManagers();
        InitFileHeaders();
        UnderLock(LOCK_TRANSACTION, [this] { UnderLock(LOCK_WRITE, [this] { OpenFiles(); }); });
        CloseFiles();
    } catch (...) {
        Done();
        throw;
    }
    Done();
}

// ---- row locks ----

bool TBVXTableManager::TryLockRow(TBVXHandleObject* Owner, int32_t RowNumber, bool Keep) {
    if (HeldExclusively()) return true;
    if (InTransaction() && TransactionRowLocks->IsLocked(RowNumber)) {
        // The lock kept for the transaction is held by Owner again.
        TransactionRowLocks->DeleteLock(RowNumber);
        HeldRowLocks->AddLock(Owner, RowNumber, Keep);
        return true;
    }
    if (InRowsAhead(RowNumber) && AheadHeld.test(static_cast<size_t>(RowNumber - AheadFirst))) {
        // Locked ahead for a walk: the lock leaves the run for this owner.
        AheadHeld.reset(static_cast<size_t>(RowNumber - AheadFirst));
        HeldRowLocks->AddLock(Owner, RowNumber, Keep);
        return true;
    }
    const int32_t Retries = GetRecordLockRetryCount();
    const int32_t Wait = GetRecordLockWaitTime();
    // A row of the stretches locked ahead of this transaction's appends has
    // its file lock already: only another owner of this session holds it.
    auto Lock = [&] {
        return CoveredByAppendLocks(RowNumber) ? !HeldRowLocks->IsLocked(RowNumber)
                                               : RowsetManager->LockRow(RowNumber);
    };
    bool Locked = Lock();
    for (int32_t I = 0; !Locked && I < Retries; ++I) {
        usleep(static_cast<useconds_t>(Wait > 0 ? Wait : 0) * 1000);
        Locked = Lock();
    }
    if (!Locked) return false;
    HeldRowLocks->AddLock(Owner, RowNumber, Keep);
    return true;
}

bool TBVXTableManager::ReleaseRowLock(int32_t RowNumber) {
    if (HeldExclusively()) return true;
    TBVXRowLock* Lock = nullptr;
    if (!HeldRowLocks->FindLock(RowNumber, Lock)) return false;
    if (InTransaction() && Lock->TransactionLock) {
        // The file lock stays until the transaction ends.
        HeldRowLocks->MoveLockTo(RowNumber, *TransactionRowLocks);
        return true;
    }
    if (!CoveredByAppendLocks(RowNumber) && !RowsetManager->UnlockRow(RowNumber)) return false;
    HeldRowLocks->DeleteLock(RowNumber);
    return true;
}

bool TBVXTableManager::CoveredByAppendLocks(int32_t RowNumber) const {
    return AppendLocksFirst > 0 && RowNumber >= AppendLocksFirst && RowNumber <= AppendLocksLast;
}

bool TBVXTableManager::LockRowsAhead(int32_t First, int32_t Count) {
    ReleaseRowsAhead(std::numeric_limits<int32_t>::max());
    if (HeldExclusively() || First < 1 || First > RowsetManager->GetBlockCount()) return false;
    int32_t Last =
        First - 1 + std::min({Count, kRowsAheadMost, RowsetManager->GetBlockCount() - First + 1});
    // Rows held already keep the locks they have.
    for (TBVXRowLocks* Held : {HeldRowLocks.get(), TransactionRowLocks.get(), KeyRowLocks.get()}) {
        int32_t Row = First - 1;
        if (Held->FindNextLockedRow(Row) && Row <= Last) Last = Row - 1;
    }
    if (AppendLocksFirst > 0 && AppendLocksLast >= First && AppendLocksFirst <= Last)
        Last = AppendLocksFirst - 1;
    const int32_t Rows = Last - First + 1;
    if (Rows < 2 || !RowsetManager->LockRowRun(First, Rows)) return false;
    AheadFirst = First;
    AheadCount = Rows;
    AheadPassed = 0;
    AheadHeld.reset();
    for (int32_t I = 0; I < Rows; ++I) AheadHeld.set(static_cast<size_t>(I));
    return true;
}

bool TBVXTableManager::InRowsAhead(int32_t RowNumber) const {
    return AheadCount > 0 && RowNumber >= AheadFirst && RowNumber - AheadFirst < AheadCount;
}

void TBVXTableManager::ReleaseRowsAhead(int32_t Below) {
    if (AheadCount == 0) return;
    const int32_t End =
        Below - AheadFirst >= AheadCount ? AheadCount : std::max(Below - AheadFirst, 0);
    bool Failed = false;
    for (int32_t I = AheadPassed; I < End;) {
        if (!AheadHeld.test(static_cast<size_t>(I))) {
            ++I;
            continue;
        }
        int32_t J = I;
        while (J < End && AheadHeld.test(static_cast<size_t>(J)))
            AheadHeld.reset(static_cast<size_t>(J++));
        // One call for the run; should it fail, each row on its own.
        if (!RowsetManager->UnlockRowRun(AheadFirst + I, J - I))
            for (int32_t Row = AheadFirst + I; Row < AheadFirst + J; ++Row)
                if (!RowsetManager->UnlockRow(Row)) Failed = true;
        I = J;
    }
    AheadPassed = std::max(AheadPassed, End);
    if (End == AheadCount) AheadCount = 0;
    if (Failed) RaiseRowUnlockError();
}

void TBVXTableManager::UnlockAllRows() {
    if (HeldExclusively()) return;
    // The parked locks go, then (at the end of a transaction) the held ones.
    // The rows of the stretches locked ahead of the appends give back their
    // file locks with the stretches, one call for each.
    bool Failed = false;
    int32_t RowNumber = 0;
    int32_t RowByRowTo = 0;
    while (!Failed && TransactionRowLocks->FindNextLockedRow(RowNumber)) {
        if (CoveredByAppendLocks(RowNumber)) {
            // Every row from here to the stretches' end is theirs: when no
            // lock lies beyond them, the set is left empty in one step (a
            // bulk insert's rows are not let go one by one).
            int32_t After = AppendLocksLast;
            if (!TransactionRowLocks->FindNextLockedRow(After)) {
                TransactionRowLocks->ClearLocks();
                break;
            }
            TransactionRowLocks->DeleteLock(RowNumber);
            continue;
        }
        // A run of rows locked one by one goes back in one step; a run that
        // cannot goes row by row, up to the first failure.
        if (RowNumber > RowByRowTo) {
            int32_t Last = RowNumber;
            while (Last < std::numeric_limits<int32_t>::max() &&
                   TransactionRowLocks->IsLocked(Last + 1) && !CoveredByAppendLocks(Last + 1))
                ++Last;
            if (Last > RowNumber) {
                if (RowsetManager->UnlockRowRun(RowNumber, Last - RowNumber + 1)) {
                    // The rows before the run are gone already: a run that
                    // ends the set leaves it empty.
                    int32_t After = Last;
                    if (!TransactionRowLocks->FindNextLockedRow(After)) {
                        TransactionRowLocks->ClearLocks();
                        break;
                    }
                    for (int32_t Row = RowNumber; Row <= Last; ++Row)
                        TransactionRowLocks->DeleteLock(Row);
                    RowNumber = Last;
                    continue;
                }
                RowByRowTo = Last;
            }
        }
        if (RowsetManager->UnlockRow(RowNumber))
            TransactionRowLocks->DeleteLock(RowNumber);
        else
            Failed = true;
    }
    RowNumber = 0;
    if (!InTransaction())
        while (!Failed && HeldRowLocks->FindNextLockedRow(RowNumber))
            Failed = !ReleaseRowLock(RowNumber);
    // A row lock still held in the stretches keeps them until a later call.
    int32_t Held = AppendLocksFirst - 1;
    const bool StillHeld =
        AppendLocksFirst > 0 && HeldRowLocks->FindNextLockedRow(Held) && Held <= AppendLocksLast;
    while (!Failed && !StillHeld && AppendLocksFirst > 0) {
        Failed = !RowsetManager->UnlockRows(AppendLocksFirst, kAppendLockStretch);
        if (Failed) break;
        AppendLocksFirst += kAppendLockStretch;
        if (AppendLocksFirst > AppendLocksLast) AppendLocksFirst = AppendLocksLast = 0;
    }
    if (Failed) RaiseRowUnlockError();
}

bool TBVXTableManager::HoldsAppendLock(int32_t RowNumber) {
    // Rows the rows file does not have yet are this session's to add while it
    // holds the table's transaction lock, so their locks are taken ahead.
    if (!Table->HoldsLock(LOCK_TRANSACTION)) return false;
    if (CoveredByAppendLocks(RowNumber)) return true;
    // Only the row just appended, next to the stretches locked so far.
    if (RowNumber != RowsetManager->GetBlockCount()) return false;
    if (AppendLocksFirst > 0 && RowNumber != AppendLocksLast + 1) return false;
    if (RowNumber > std::numeric_limits<int32_t>::max() - kAppendLockStretch) return false;
    if (!RowsetManager->LockRows(RowNumber, kAppendLockStretch)) return false;
    if (AppendLocksFirst == 0) AppendLocksFirst = RowNumber;
    AppendLocksLast = RowNumber + kAppendLockStretch - 1;
    return true;
}

void TBVXTableManager::KeepRowLocked(int32_t RowNumber) {
    if (HeldExclusively() || TransactionRowLocks->IsLocked(RowNumber)) return;
    if (HoldsAppendLock(RowNumber)) {
        TransactionRowLocks->AddLock(this, RowNumber, true);
        return;
    }
    if (TryLockRow(this, RowNumber, true)) ReleaseRowLock(RowNumber);
}

bool TBVXTableManager::IsRowLocked(int32_t RowNumber) {
    return HeldRowLocks->IsLocked(RowNumber) ||
           (InTransaction() && TransactionRowLocks->IsLocked(RowNumber));
}

bool TBVXTableManager::LockKeyRow(int32_t IndexPosition) {
    if (HeldExclusively() || Table->HoldsLock(LOCK_TRANSACTION)) return true;
    const int32_t RowNumber = IndexNavigators[IndexPosition]->GetRowID();
    if (IsRowLocked(RowNumber)) return true;
    if (!TryLockRow(this, RowNumber, true)) return false;
    KeyRowLocks->AddLock(this, RowNumber, true);
    return true;
}

bool TBVXTableManager::ReleaseKeyRowLocks() {
    if (HeldExclusively()) return true;
    // Every row write asks; a foreign-key test seldom left a lock.
    int32_t First = 0;
    if (!KeyRowLocks->FindNextLockedRow(First)) return true;
    bool Released = true;
    int32_t RowNumber = 0;
    while (KeyRowLocks->FindNextLockedRow(RowNumber))
        if (!ReleaseRowLock(RowNumber)) Released = false;
    KeyRowLocks->ClearLocks();
    return Released;
}

int32_t TBVXTableManager::GetRowStatus(int32_t RowNumber, int32_t RowID, int32_t RowVersion,
                                       bool CompareVersion, bool SkipVersion) {
    const bool HeldRead = Table->HoldsLock(LOCK_READ);
    auto Release = [&] {
        if (!HeldRead) UnlockObject(LOCK_READ);
    };
    int32_t Status = BVX_ROW_CURRENT;
    try {
        CheckForChanges(false);
        bool Restart = false;
        bool Found = RowNumber >= 1 && RowNumber <= RowsetManager->GetBlockCount();
        if (Found) {
            // A table that changes under the read is read again.
            for (int32_t Tries = 0; Tries < 3; ++Tries) {
                Found = RowsetNavigator->SetToRow(RowNumber, Restart);
                if (!Restart) break;
            }
        }
        TBVXRowsetRow& Row = *RowsetNavigator->CurrentRow;
        if (!Found || Restart || Row.Status() != BVX_ROW_STATUS_USED || Row.GetRowID() != RowID) {
            Status = BVX_ROW_DELETED;
        } else if (!SkipVersion &&
                   (CompareVersion ||
                    GetSessionManager().GetEngineSession().RecordChangeDetection) &&
                   Row.RowVersion() != RowVersion) {
            Status = BVX_ROW_MODIFIED;
        }
    } catch (...) {
        Release();
        throw;
    }
    Release();
    return Status;
}

void TBVXTableManager::CheckRowState(int32_t RowNumber, int32_t RowID, int32_t RowVersion) {
    const int32_t Status = GetRowStatus(RowNumber, RowID, RowVersion, false, false);
    if (Status == BVX_ROW_DELETED) RaiseRowDeletedError();
    if (Status == BVX_ROW_MODIFIED) RaiseRowModifiedError();
}

bool TBVXTableManager::LockRow(TBVXHandleObject* Owner, int32_t RowNumber, bool Keep,
                               bool CompareVersion, bool SkipVersion, int32_t RowVersion,
                               int32_t RowID) {
    TBVXRowLock* Held = nullptr;
    if (!HeldExclusively() && HeldRowLocks->FindLock(RowNumber, Held)) {
        if (Held->Owner != Owner) RaiseRowLockError();
        return false;
    }
    const bool WasParked = InTransaction() && TransactionRowLocks->IsLocked(RowNumber);
    if (!TryLockRow(Owner, RowNumber, Keep)) RaiseRowLockError();
    int32_t Status = BVX_ROW_CURRENT;
    try {
        Status = GetRowStatus(RowNumber, RowID, RowVersion, CompareVersion, SkipVersion);
    } catch (...) {
        UndoRowLock(RowNumber, WasParked);
        throw;
    }
    if (Status != BVX_ROW_CURRENT) {
        UndoRowLock(RowNumber, WasParked);
        if (Status == BVX_ROW_DELETED) RaiseRowDeletedError();
        RaiseRowModifiedError();
    }
    return true;
}

void TBVXTableManager::UndoRowLock(int32_t RowNumber, bool WasParked) {
    if (HeldExclusively()) return;
    TBVXRowLock* Lock = nullptr;
    if (!HeldRowLocks->FindLock(RowNumber, Lock)) return;
    if (WasParked) {
        // A lock kept for the transaction stays kept.
        Lock->TransactionLock = true;
        HeldRowLocks->MoveLockTo(RowNumber, *TransactionRowLocks);
        return;
    }
    RowsetManager->UnlockRow(RowNumber);
    HeldRowLocks->DeleteLock(RowNumber);
}

void TBVXTableManager::CheckRowPosition(int32_t RowNumber, int32_t NewRowNumber) {
    if (RowNumber == NewRowNumber) return;
    ReleaseRowLock(RowNumber);
    RaiseRowNotVisibleError();
}

void TBVXTableManager::UnlockRow(int32_t RowNumber) {
    if (!ReleaseRowLock(RowNumber)) RaiseRowUnlockError();
}

}  // namespace dbengine
