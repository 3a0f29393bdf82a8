// BACKUP and RESTORE DATABASE of the local database manager: the catalog and
// the table files written into one backup file of a store, and read back. A
// restore that fails or is stopped puts the files it was rewriting back, and
// with the catalog it puts back the catalog and every table restored so far.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/definitionsteps.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/localstore.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/storeheaders.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// Backups and restores wait for their locks as long as it takes.
constexpr int32_t kNoTimeLimit = -1;

// Thrown inside a restore that the session's progress stopped, so that the
// put-back runs as for a failure; answered as false.
struct TRestoreStopped {};

TBVXBaseTable& TableAt(TBVXReferencedTables& Tables, int32_t Index) {
    return *static_cast<TBVXBaseTable*>(Tables.Items[static_cast<size_t>(Index)]);
}

TBVXTableManager& OpenTableManager(TBVXLocalDatabaseManager& D, TBVXBaseTable& Table,
                                   uint8_t LockKind) {
    return static_cast<TBVXTableManager&>(*D.TableManagers->OpenManager(Table, LockKind));
}

// Closes Manager; a failure while another is on its way out is dropped.
void CloseQuietly(TBVXSchemaObjectManager& Manager) noexcept {
    try {
        Manager.Close(false, true);
    } catch (...) {
        // The failure that is passing is the one reported.
    }
}

// Runs Step and drops what it raises: clean-up after a failure that is
// already on its way out.
template <class Step>
void Quietly(Step step) noexcept {
    try {
        step();
    } catch (...) {
        // The operation's own failure is the one reported.
    }
}

// The session's progress run: finished when it goes, also on a failure.
class TProgressRun {
  public:
    explicit TProgressRun(TBVXSessionManager& ASession) : Session(ASession) {
        Session.ProgressStart();
    }
    ~TProgressRun() {
        Quietly([this] { Session.ProgressFinish(); });
    }
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;

  private:
    TBVXSessionManager& Session;
};

// The four files a table may have on disk, whatever its definition says, and
// which of them a restore moved aside as old copies: the definition of the
// table may differ between the catalog before and after a restore, and the
// put-back must find every file of either.
struct TMovedFiles {
    int32_t TableID = 0;
    bool Marked = false;  // the definition's files went aside marked
    std::vector<std::string> Names;
    std::vector<std::string> OldNames;
    std::vector<bool> Moved;
};

// The names of every file of the table and which of them are on disk: the
// record of a restore's move, made before anything moves. The four names
// are the rows file's with the extension of each kind.
TMovedFiles FilesToMove(TBVXTableManager& M, TBVXFileManager& Disk,
                        const TBVXEngineManagerSettings& Settings) {
    TMovedFiles Moved;
    Moved.TableID = M.Table->ID;
    TBVXRowsetManager Rows(&M);
    Rows.InitHeader();
    std::string Base = Rows.GetFileName();
    const std::string& RowsExtension = Settings.TableExtension();
    if (Base.size() >= RowsExtension.size()) Base.resize(Base.size() - RowsExtension.size());
    for (const std::string* Extension :
         {&Settings.TableExtension(), &Settings.TableIndexExtension(),
          &Settings.TableBlobExtension(), &Settings.TablePublishExtension()}) {
        Moved.Names.push_back(Base + *Extension);
        Moved.OldNames.push_back(Moved.Names.back() + Settings.OldExtension());
        Moved.Moved.push_back(Disk.FileExists(Moved.Names.back()));
    }
    return Moved;
}

// Moves every file of the table aside: those of its definition marked as in
// the middle of a swap (a crash leaves a table that REPAIR TABLE puts back),
// any other of its four files plainly, and so are files that do not open as
// the definition says (a damaged table, or one whose definition the restored
// catalog changed). Then deletes what is left.
void MoveFilesAside(TBVXTableManager& M, TMovedFiles& Moved, TBVXFileManager& Disk) {
    try {
        M.SaveOldCopies(true, BVX_FILES_ALL);
        Moved.Marked = true;
    } catch (const EBVXException&) {
        // What the marked move left in place moves below.
    }
    for (size_t i = 0; i < Moved.Names.size(); ++i) {
        if (!Disk.FileExists(Moved.Names[i])) continue;
        if (Disk.FileExists(Moved.OldNames[i])) Disk.DeleteFile(Moved.OldNames[i]);
        Disk.RenameFile(Moved.Names[i], Moved.OldNames[i]);
    }
    M.DeleteFiles();
}

// The files a restore wrote go and the old copies take their place again; a
// file that was there and whose move did not happen stays as it is.
void PutFilesBack(const TMovedFiles& Moved, TBVXFileManager& Disk) {
    for (size_t i = 0; i < Moved.Names.size(); ++i) {
        const bool Aside = Moved.Moved[i] && Disk.FileExists(Moved.OldNames[i]);
        if (Moved.Moved[i] && !Aside) continue;
        if (Disk.FileExists(Moved.Names[i])) Disk.DeleteFile(Moved.Names[i]);
        if (Aside) Disk.RenameFile(Moved.OldNames[i], Moved.Names[i]);
    }
}

// The catalog image as the backup holds it: its version is the engine's.
TBVXBytes CatalogImage(TBVXCatalog& Catalog) {
    TBVXMemoryStream Image;
    Catalog.SaveToStream(Image, false);
    Image.SetPosition(0);
    Image.WriteCurrency(BVX_CATALOG_VERSION);
    TBVXBytes Bytes(static_cast<size_t>(Image.Size()));
    if (!Bytes.empty()) std::copy(Image.Memory, Image.Memory + Image.Size(), Bytes.begin());
    return Bytes;
}

// The bytes of the table's files a backup copies; the published updates,
// last of the files of a published table, only when they are included.
int64_t BackedUpSize(TBVXTableManager& M, bool IncludePublishedUpdates) {
    std::vector<TBVXTableFileManager*> Files = M.GetFiles();
    if (!IncludePublishedUpdates && M.Table->Published && M.PublishedUpdatesManager &&
        !Files.empty())
        Files.pop_back();
    int64_t Size = 0;
    for (TBVXTableFileManager* File : Files)
        if (File->FileStream) Size += File->FileStream->GetSize();
    return Size;
}

}  // namespace

bool TBVXLocalDatabaseManager::BackupDatabase(const std::string& BackupName,
                                              const std::string& StoreName,
                                              const std::vector<std::string>& Tables,
                                              const std::string& Description, int32_t Compression,
                                              bool IncludeCatalog, bool CatalogOnly,
                                              bool IncludePublishedUpdates) {
    TBVXLocalSession& Session = *SessionManager;
    const std::string Operation = FormatText("BACKUP DATABASE %s", {Database->Name});
    Session.CheckPrivilege(*Database, piBackup, Operation);
    CheckNoTransaction(Operation);
    if (Compression < 0 || Compression > 9) RaiseBackupError("Invalid compression level");
    const std::string FileName = BackupName + Session.GetSettings().BackupExtension();
    CheckStoreFileName(Session.GetEngineSession(), StoreName, FileName);

    Open(LOCK_SHARED);
    bool Locked = false;
    std::exception_ptr Failure;
    bool Completed = false;
    try {
        SelectTransactionTables(Tables);
        LockTransactionTables(kNoTimeLimit);
        Locked = true;
        if (!CatalogOnly) SelectOperationTables(Tables);
        TBVXReferencedTables& Selected = OperationTables();

        auto Header = std::make_unique<TBVXBackupHeader>();
        Header->Created = CurrentTimestampValue();
        TBVXOpenedLocalStore Store(Session, StoreName);
        Store.Local->BeginWriteFile(FileName);
        TBVXFileStream& File = Store.File();

        Header->SignatureDigest.Assign(Session.GetSettings().SignatureDigest());
        Header->Description = Description;
        Header->DatabaseName = Database->Name;
        Header->DatabasePath = Database->System ? std::string() : Database->Path;
        Session.GetEngineSession().GetCurrentUserName(Header->UserName);
        Header->Compression = Compression;
        Header->IncludesCatalog = IncludeCatalog;
        if (IncludeCatalog) {
            CatalogManager->BeginRead();
            try {
                Header->Catalog = CatalogImage(*Catalog);
            } catch (...) {
                CatalogManager->EndRead();
                throw;
            }
            CatalogManager->EndRead();
        }
        // The first pass announces no catalog and no positions; its length
        // is already the final one.
        Header->CatalogLength = 0;
        int64_t Total = 0;
        for (int32_t i = 0; i < Selected.Count; ++i) {
            TBVXBaseTable& Table = TableAt(Selected, i);
            TBVXTableManager& M = OpenTableManager(*this, Table, LOCK_SHARED);
            try {
                Table.StatementDataSize = BackedUpSize(M, IncludePublishedUpdates);
            } catch (...) {
                CloseQuietly(M);
                throw;
            }
            M.Close(false, true);
            Total += Table.StatementDataSize;
            Header->Tables.push_back({Table.Name, Table.StructureID, 0, Table.StatementDataSize});
        }
        File.Seek(0, 0);
        if (!Header->WriteToFile(File)) RaiseBackupError("Error writing the header to the backup");

        bool Continue = true;
        {
            TProgressRun Progress(Session.GetEngineSession());
            int64_t Done = 0;
            for (int32_t i = 0; i < Selected.Count && Continue; ++i) {
                TBVXBaseTable& Table = TableAt(Selected, i);
                Table.InStatementList = true;
                TBVXTableManager& M = OpenTableManager(*this, Table, LOCK_SHARED);
                try {
                    Table.StatementPosition = File.GetPosition();
                    Continue =
                        M.BackupFiles(File, Done, !IncludePublishedUpdates, Compression, Total);
                } catch (...) {
                    CloseQuietly(M);
                    throw;
                }
                M.Close(false, true);
            }
        }
        if (Continue) {
            Header->CatalogLength = static_cast<int32_t>(Header->Catalog.size());
            for (int32_t i = 0; i < Selected.Count; ++i)
                Header->Tables[static_cast<size_t>(i)].DataOffset =
                    TableAt(Selected, i).StatementPosition;
            File.Seek(0, 0);
            if (!Header->WriteToFile(File))
                RaiseBackupError("Error writing the header to the backup");
            Store.Local->EndWriteFile();
            Completed = true;
        } else {
            // A stopped backup keeps no file.
            Store.Local->CancelWriteFile();
        }
    } catch (...) {
        Failure = std::current_exception();
    }
    ClearOperationTables();
    if (Locked) KeepFirstFailure(Failure, [this] { UnlockTransactionTables(); });
    Catalog->DefaultSchema->TransactionTables->Clear();
    KeepFirstFailure(Failure, [this] { Close(false); });
    if (Failure) std::rethrow_exception(Failure);
    return Completed;
}

bool TBVXLocalDatabaseManager::RestoreDatabase(const std::string& BackupName,
                                               const std::string& StoreName,
                                               const std::vector<std::string>& Tables,
                                               bool IncludeCatalog, bool CatalogOnly,
                                               bool ResetPublishedTables) {
    TBVXLocalSession& Session = *SessionManager;
    const std::string Operation = FormatText("RESTORE DATABASE %s", {Database->Name});
    Session.CheckPrivilege(*Database, piRestore, Operation);
    CheckNoTransaction(Operation);
    if (!Tables.empty() && IncludeCatalog)
        RaiseRestoreError(
            "Restoration of individual tables is not permitted when also restoring the database "
            "catalog");
    const std::string FileName = BackupName + Session.GetSettings().BackupExtension();
    CheckStoreFileName(Session.GetEngineSession(), StoreName, FileName);

    // The session may hold the database already: the exclusive lock taken
    // here is given back when the restore ends, whoever else holds it open.
    const bool HadExclusive = Database->HoldsLock(LOCK_EXCLUSIVE);
    Open(LOCK_EXCLUSIVE);
    std::exception_ptr Failure;
    bool Completed = false;
    // What the restore changed, for the put-back.
    std::unique_ptr<TBVXMemoryStream> PreviousCatalog;
    std::vector<TMovedFiles> Restored;
    try {
        TBVXOpenedLocalStore Store(Session, StoreName);
        const int64_t FileSize = Store.Local->BeginReadFile(FileName);
        TBVXFileStream& File = Store.File();

        auto Header = std::make_unique<TBVXBackupHeader>();
        File.Seek(0, 0);
        if (!Header->ReadFromFile(File))
            RaiseRestoreError("Error reading the header from the backup");
        if (!Header->SignatureDigest.SameDigest(Session.GetSettings().SignatureDigest()))
            RaiseRestoreError("Invalid backup header signature");
        // Positions before the table data (a header of the first pass, or
        // one pointing into itself) and sizes beyond the file are damage.
        const int64_t DataStart = File.GetPosition();
        bool Sound = Header->Compression >= 0 && Header->Compression <= 9;
        for (const TBVXBackupTableEntry& Entry : Header->Tables)
            Sound = Sound && Entry.DataOffset >= DataStart && Entry.DataOffset < FileSize &&
                    Entry.DataSize >= 0;
        if (!Sound) RaiseRestoreError("Error reading the header from the backup");

        if (IncludeCatalog) {
            if (!Header->IncludesCatalog || Header->CatalogLength <= 0)
                RaiseRestoreError(
                    "Cannot restore the catalog, the backup does not contain a catalog");
            // Idle managers hold the old definitions; none may outlive them.
            TableManagers->CloseIdleManagers();
            PreviousCatalog = std::make_unique<TBVXMemoryStream>();
            CatalogManager->BeginUpdate();
            try {
                Catalog->SaveToStream(*PreviousCatalog, false);
                TBVXMemoryStream Image;
                Image.Write(Header->Catalog.data(), Header->CatalogLength);
                Image.SetPosition(0);
                Catalog->LoadFromStream(Image);
                if (ResetPublishedTables) Catalog->DefaultSchema->BaseTables->RefreshPublishIDs();
                Catalog->Validate();
                Catalog->Changed(true);
            } catch (const std::exception& Error) {
                // Loading clears the changed mark; set, it makes the cancel
                // read the catalog file back over what was half loaded.
                Catalog->Changed(true);
                PreviousCatalog.reset();
                Quietly([this] { CatalogManager->CancelUpdate(); });
                const auto* Engine = dynamic_cast<const EBVXException*>(&Error);
                if (Engine && Engine->ErrorCode == ErrorCodeOf(TBVXErrorMessage::RestoreError))
                    throw;
                RaiseRestoreError(Engine ? Engine->ErrorMsg : Error.what());
            }
            CatalogManager->EndUpdate();
        }

        if (!CatalogOnly) SelectOperationTables(Tables);
        TBVXReferencedTables& Selected = OperationTables();
        for (const TBVXBackupTableEntry& Entry : Header->Tables) {
            for (int32_t i = 0; i < Selected.Count; ++i) {
                TBVXBaseTable& Table = TableAt(Selected, i);
                if (!SameTextCI(Table.Name, Entry.Name)) continue;
                if (Table.StructureID != Entry.StructureID)
                    RaiseRestoreError(FormatText(
                        "The %s %s version in the backup does not match the version in the "
                        "database catalog",
                        {Table.GetTypeName(), Table.Name}));
                Table.StatementPosition = Entry.DataOffset;
                Table.StatementDataSize = Entry.DataSize;
            }
        }
        int64_t Total = 0;
        for (int32_t i = 0; i < Selected.Count; ++i)
            Total += TableAt(Selected, i).StatementDataSize;

        bool Continue = true;
        {
            TProgressRun Progress(Session.GetEngineSession());
            int64_t Done = 0;
            for (int32_t i = 0; i < Selected.Count && Continue; ++i) {
                TBVXBaseTable& Table = TableAt(Selected, i);
                if (Table.StatementDataSize == 0) continue;
                Table.InStatementList = true;
                auto& M = static_cast<TBVXTableManager&>(*TableManagers->GetManager(Table));
                // Files this session still reads through a cursor are not
                // replaced; a manager kept open lets go of its files first.
                if (M.RefCount > 0) Table.RaiseCannotLock(LOCK_EXCLUSIVE);
                if (M.Opened) M.ForceClose();
                // The mark lets the manager make the table's files anew
                // while their old copies stand aside; it goes when the
                // table's files are written.
                M.Restoring = true;
                try {
                    Restored.push_back(FilesToMove(M, *FileManager, Session.GetSettings()));
                    MoveFilesAside(M, Restored.back(), *FileManager);
                    TBVXTableManager& Opened = OpenTableManager(*this, Table, LOCK_EXCLUSIVE);
                    try {
                        File.Seek(Table.StatementPosition, 0);
                        Continue = Opened.RestoreFiles(File, Done, Header->Compression, Total);
                    } catch (...) {
                        CloseQuietly(Opened);
                        throw;
                    }
                    Opened.Close(false, true);
                } catch (...) {
                    M.Restoring = false;
                    throw;
                }
                M.Restoring = false;
                if (!Continue) break;
                // The files must open as the catalog describes them.
                try {
                    OpenTableManager(*this, Table, LOCK_EXCLUSIVE).Close(false, true);
                } catch (const std::exception& Error) {
                    const auto* Engine = dynamic_cast<const EBVXException*>(&Error);
                    RaiseRestoreError(Engine ? Engine->ErrorMsg : Error.what());
                }
            }
        }
        // The table being rewritten goes back; with the catalog, so does
        // everything else the restore changed.
        if (!Continue) throw TRestoreStopped();
        // A table of the restored catalog that the backup holds no data of
        // gets empty files, as CREATE TABLE makes them.
        if (IncludeCatalog) {
            TBVXBaseTables& All = *Catalog->DefaultSchema->BaseTables;
            for (int32_t i = 0; i < All.Count; ++i) {
                auto& M =
                    static_cast<TBVXTableManager&>(*TableManagers->GetManager(*All.GetItem(i)));
                if (!M.Opened && !M.HasFilesOnDisk()) M.CreateFiles();
            }
        }
        Completed = true;
        // The restore is complete: the copies its marked moves left go, so
        // that no later repair takes a table back to what it held before.
        for (const TMovedFiles& Each : Restored) {
            if (!Each.Marked) continue;
            for (const std::string& Old : Each.OldNames) {
                try {
                    if (FileManager->FileExists(Old)) FileManager->DeleteFile(Old);
                } catch (...) {
                    // The restore stands; a copy left behind is disk space.
                }
            }
        }
        Restored.clear();
        PreviousCatalog.reset();
    } catch (...) {
        Failure = std::current_exception();
    }
    // The list goes before a put-back of the catalog frees its tables.
    ClearOperationTables();
    if (Failure && (PreviousCatalog || !Restored.empty())) {
        // A failure without the catalog put back only the table it was
        // rewriting; the tables restored before it stay restored.
        if (!PreviousCatalog && Restored.size() > 1)
            Restored.erase(Restored.begin(), Restored.end() - 1);
        for (auto Each = Restored.rbegin(); Each != Restored.rend(); ++Each) {
            if (auto* Table = dynamic_cast<TBVXBaseTable*>(
                    Catalog->DefaultSchema->BaseTables->FindByID(Each->TableID, false)))
                Quietly([this, Table] { TableManagers->FreeManager(*Table); });
            Quietly([this, Each] { PutFilesBack(*Each, *FileManager); });
        }
        if (PreviousCatalog) {
            Quietly([this, &PreviousCatalog] {
                TableManagers->CloseIdleManagers();
                CatalogManager->BeginUpdate();
                try {
                    PreviousCatalog->SetPosition(0);
                    Catalog->LoadFromStream(*PreviousCatalog);
                    Catalog->Validate();
                    Catalog->Changed(true);
                } catch (...) {
                    Catalog->Changed(true);
                    CatalogManager->CancelUpdate();
                    throw;
                }
                CatalogManager->EndUpdate();
            });
        }
        // The files put back still carry the mark of the swap.
        for (const TMovedFiles& Each : Restored) {
            if (!Each.Marked || !Each.Moved[0]) continue;
            if (auto* Table = dynamic_cast<TBVXBaseTable*>(
                    Catalog->DefaultSchema->BaseTables->FindByID(Each.TableID, false)))
                ClearSwapMarks(*this, *Table);
        }
    }
    KeepFirstFailure(Failure, [this] { Close(false); });
    if (!HadExclusive && UseCount > 0 && Database->HoldsLock(LOCK_EXCLUSIVE))
        KeepFirstFailure(Failure, [this] { LockManager->UnlockObject(*Database, LOCK_EXCLUSIVE); });
    if (Failure) {
        try {
            std::rethrow_exception(Failure);
        } catch (const TRestoreStopped&) {
            return false;
        } catch (const EBVXException&) {
            throw;
        } catch (const std::exception& Error) {
            // What a damaged backup makes fail elsewhere is a failure of the
            // restore all the same.
            RaiseRestoreError(Error.what());
        }
    }
    return Completed;
}

void TBVXLocalDatabaseManager::RaiseBackupError(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::BackupError, {Database->GetTypeName(), Database->Name, Detail});
}

void TBVXLocalDatabaseManager::RaiseRestoreError(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::RestoreError, {Database->GetTypeName(), Database->Name, Detail});
}

}  // namespace dbengine
