// PUBLISH, UNPUBLISH, SAVE UPDATES and LOAD UPDATES of the local database
// manager: tables switched into and out of logging their row changes, the
// logs copied into one update file of a store, and an update file's entries
// applied to another copy of the database in time order, in one transaction.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/localstore.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/storeheaders.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/commitjournal.h"
#include "dbengine/storage/publishfile.h"
#include "dbengine/storage/schemamanagers.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// The transaction locks of SAVE UPDATES and LOAD UPDATES wait as long as
// another session's transaction takes.
constexpr int32_t kNoTimeLimit = -1;
// The next-entry time of a table whose run is used up.
constexpr int64_t kRunUsedUp = std::numeric_limits<int64_t>::max();

constexpr const char* kHeaderWriteError = "Error writing the header to the update file";
constexpr const char* kHeaderReadError = "Error reading the header from the update file";
constexpr const char* kHeaderSignatureError = "Invalid update file header signature";

TBVXBaseTable& TableAt(TBVXReferencedTables& Tables, int32_t Index) {
    return *static_cast<TBVXBaseTable*>(Tables.Items[static_cast<size_t>(Index)]);
}

// Runs Step and drops what it raises: the failure already on its way out is
// the one reported.
template <class Step>
void Quietly(Step step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

// The database manager opened once more (shared) for one operation and
// closed once when the operation ends, whichever way.
class TOnceMore {
  public:
    explicit TOnceMore(TBVXLocalDatabaseManager& AManager) : Manager(AManager) {
        Manager.Open(LOCK_SHARED);
    }
    ~TOnceMore() {
        Quietly([this] { Manager.Close(false); });
    }
    TOnceMore(const TOnceMore&) = delete;
    TOnceMore& operator=(const TOnceMore&) = delete;

  private:
    TBVXLocalDatabaseManager& Manager;
};

// The table's manager opened shared; closed again when it goes.
class TOpenedTable {
  public:
    TOpenedTable(TBVXLocalDatabaseManager& D, TBVXBaseTable& Table)
        : Manager(
              static_cast<TBVXTableManager&>(*D.TableManagers->OpenManager(Table, LOCK_SHARED))) {}
    ~TOpenedTable() {
        if (!Closed) Quietly([this] { Manager.Close(false, true); });
    }
    TOpenedTable(const TOpenedTable&) = delete;
    TOpenedTable& operator=(const TOpenedTable&) = delete;
    // Closes now, so that a failure of the close is reported.
    void Close() {
        Closed = true;
        Manager.Close(false, true);
    }

    TBVXTableManager& Manager;

  private:
    bool Closed = false;
};

// The logs of the saved tables emptied as one write under one journal that
// holds every log as it was and names the update file with its final head.
// The journal stays until Keep, which the save calls once its update file is
// complete: a failure before then takes every log back whole at once, and
// so does a crash, when the database next opens, unless the update file
// then begins with its final head (the file holds the entries, so the logs
// stay empty). A kill never leaves a log half emptied or its header marked,
// nor an entry both in a complete file and in a log.
class TEmptiedLogs {
  public:
    TEmptiedLogs(TBVXLocalDatabaseManager& D, TBVXReferencedTables& Selected,
                 const std::string& AUpdateFile, const std::vector<uint8_t>& AFinalHead)
        : UpdateFile(AUpdateFile), FinalHead(AFinalHead) {
        for (int32_t i = 0; i < Selected.Count; ++i)
            Logs.push_back(std::make_unique<TOpenedTable>(D, TableAt(Selected, i)));
        try {
            Empty();
        } catch (...) {
            TakeBack();
            throw;
        }
    }
    ~TEmptiedLogs() {
        if (!Kept) TakeBack();
        for (const std::unique_ptr<TOpenedTable>& Log : Logs) Log->Manager.Journal = nullptr;
    }
    TEmptiedLogs(const TEmptiedLogs&) = delete;
    TEmptiedLogs& operator=(const TEmptiedLogs&) = delete;

    // The emptied logs stand: the journal goes and the managers close.
    void Keep() {
        Kept = true;
        for (const std::unique_ptr<TOpenedTable>& Log : Logs) Log->Manager.Journal = nullptr;
        if (Journal) Journal->Remove();
        Journal.reset();
        for (const std::unique_ptr<TOpenedTable>& Log : Logs) Log->Close();
    }

  private:
    void Empty() {
        // Every log is emptied in its cache and journaled before the first
        // reaches the disk.
        bool Whole = true;
        for (const std::unique_ptr<TOpenedTable>& Log : Logs) {
            TBVXTableManager& Manager = Log->Manager;
            if (!Manager.Table->Published) continue;
            Manager.PublishedUpdatesManager->Empty();
            if (!Journal) Journal = Manager.NewJournal();
            if (Journal && !Manager.JournalFiles(*Journal)) Whole = false;
        }
        // A database whose files are not on disk keeps no journal; a log
        // that cannot be taken back is written under its marks alone.
        if (Journal && (!Whole || Journal->IsEmpty())) Journal.reset();
        if (Journal) {
            Journal->StandsWhenComplete(UpdateFile, FinalHead);
            Journal->Write(true);
            for (const std::unique_ptr<TOpenedTable>& Log : Logs)
                Log->Manager.Journal = Journal.get();
        }
        for (const std::unique_ptr<TOpenedTable>& Log : Logs)
            if (Log->Manager.Table->Published) Log->Manager.WriteHeaders(true);
    }

    // The logs as they were: the journal's images back on the disk and the
    // headers read again, with no emptying left pending in a cache (a manager
    // kept open would otherwise cut its log at its next write).
    void TakeBack() noexcept {
        for (const std::unique_ptr<TOpenedTable>& Log : Logs) Log->Manager.Journal = nullptr;
        if (Journal) Quietly([this] { Journal->RollBack(); });
        Journal.reset();
        for (const std::unique_ptr<TOpenedTable>& Log : Logs) {
            TBVXTableManager& Manager = Log->Manager;
            if (!Manager.Table->Published || !Manager.PublishedUpdatesManager->IsOpen()) continue;
            Manager.PublishedUpdatesManager->TruncatePending = false;
            Quietly([&Manager] { Manager.PublishedUpdatesManager->ReloadHeader(); });
        }
    }

    std::vector<std::unique_ptr<TOpenedTable>> Logs;
    std::unique_ptr<TBVXCommitJournal> Journal;
    std::string UpdateFile;
    std::vector<uint8_t> FinalHead;
    bool Kept = false;
};

// The file name of the update UpdateName: the name and the engine's
// update-file extension, a bare name in the store's folder.
std::string UpdateFileName(TBVXLocalSession& Session, const std::string& UpdateName,
                           const std::string& StoreName) {
    const std::string FileName = UpdateName + Session.GetSettings().UpdateExtension();
    CheckStoreFileName(Session.GetEngineSession(), StoreName, FileName);
    return FileName;
}

int32_t PercentDone(int64_t Done, int64_t Total) {
    if (Total <= 0) return 100;
    const long double Ratio = static_cast<long double>(Done) / static_cast<long double>(Total);
    return static_cast<int32_t>(std::min<long double>(Ratio * 100.0L, 100.0L));
}

// Runs Body for a table of an update load; an engine error of another code
// than LoadUpdatesError's, or any other failure, becomes the table's load
// error.
template <class Body>
void AsLoadError(TBVXTableManager& Manager, Body body) {
    std::string Message;
    try {
        body();
        return;
    } catch (const EBVXException& Error) {
        if (Error.ErrorCode == ErrorCodeOf(TBVXErrorMessage::LoadUpdatesError)) throw;
        Message = Error.ErrorMsg;
    } catch (const std::exception& Error) {
        Message = Error.what();
    }
    Manager.RaiseUpdateLoadError(Message);
}

// One table of an update load with its opened manager.
struct TLoadTable {
    TBVXBaseTable* Table = nullptr;
    TBVXTableManager* Manager = nullptr;
};

// Reads the next entry of Load's run from File into its manager's buffer:
// the read position moves on, the unread bytes shrink, and the next-entry
// time is the entry's. An entry that reaches past the run is damaged.
void ReadNextEntry(TLoadTable& Load, TBVXStream& File, int64_t& Done, int32_t Compression) {
    TBVXBaseTable& Table = *Load.Table;
    TBVXTableManager& Manager = *Load.Manager;
    AsLoadError(Manager, [&] {
        File.SetPosition(Table.StatementPosition);
        int32_t Length = 0;
        if (File.ReadInt32(Length) != 4 || Length < 0 ||
            static_cast<int64_t>(Length) + 4 > Table.StatementDataSize)
            Manager.RaiseUpdateReadError();
        File.SetPosition(Table.StatementPosition);
        const int32_t Size = Manager.ReadUpdateEntry(File, Done, Compression);
        Table.StatementPosition += Size;
        Table.StatementDataSize -= Size;
        Table.LoadOrder = Manager.ReadEntryTimestamp();
    });
}

}  // namespace

// ---- PUBLISH and UNPUBLISH ----

namespace {

// PUBLISH DATABASE (Publish) or UNPUBLISH DATABASE on D's operation tables.
void ChangePublishing(TBVXLocalDatabaseManager& D, const std::vector<std::string>& Tables,
                      bool Publish, int32_t PublishColumns) {
    TBVXLocalSession& Session = *D.SessionManager;
    const std::string Statement =
        FormatText(Publish ? "PUBLISH DATABASE %s" : "UNPUBLISH DATABASE %s", {D.Database->Name});
    Session.CheckPrivilege(*D.Database, piMaintain, Statement);
    D.CheckNoTransaction(Statement);
    TOnceMore Opened(D);
    D.CatalogManager->BeginUpdate();
    try {
        // A name that is a temporary table of the session (which hides a
        // table of the same name) is refused before any table changes.
        TBVXUser* User = Session.GetCurrentUser();
        for (const std::string& Name : Tables) {
            auto* Table = static_cast<TBVXBaseTable*>(
                D.Catalog->FindBaseTable(D.Catalog->DefaultSchema, Name, true, false, User));
            if (!Table || (!Table->Temporary && !Table->Internal)) continue;
            const std::string Detail =
                FormatText(Publish ? "Cannot publish the %s %s" : "Cannot unpublish the %s %s",
                           {Table->GetTypeName(), Table->Name});
            if (Publish) D.RaisePublishError(Detail);
            D.RaiseUnpublishError(Detail);
        }
        D.SelectOperationTables(Tables);
    } catch (...) {
        D.ClearOperationTables();
        Quietly([&D] { D.CatalogManager->CancelUpdate(); });
        throw;
    }
    // From here the tables changed stay changed, also when a later one fails.
    std::exception_ptr Failure;
    try {
        TBVXReferencedTables& Selected = D.OperationTables();
        for (int32_t i = 0; i < Selected.Count; ++i) {
            TBVXBaseTable& Table = TableAt(Selected, i);
            if (Table.Published == Publish) continue;
            auto& Manager = static_cast<TBVXTableManager&>(*D.TableManagers->GetManager(Table));
            if (Manager.Opened) {
                // Files this session still reads through a cursor are not
                // remade; a manager merely kept open lets go of them.
                if (Manager.RefCount > 0) Table.RaiseCannotLock(LOCK_EXCLUSIVE);
                Manager.ForceClose();
            }
            const bool Taken = Manager.LockObject(LOCK_EXCLUSIVE);
            try {
                if (Publish)
                    Manager.PublishTable(PublishColumns);
                else
                    Manager.UnpublishTable();
            } catch (...) {
                if (Taken) Quietly([&Manager] { Manager.UnlockObject(LOCK_EXCLUSIVE); });
                throw;
            }
            if (Taken) Manager.UnlockObject(LOCK_EXCLUSIVE);
        }
    } catch (...) {
        Failure = std::current_exception();
    }
    D.ClearOperationTables();
    KeepFirstFailure(Failure, [&D] { D.CatalogManager->EndUpdate(); });
    if (Failure) std::rethrow_exception(Failure);
}

}  // namespace

bool TBVXLocalDatabaseManager::PublishDatabase(const std::vector<std::string>& Tables,
                                               int32_t PublishColumns) {
    ChangePublishing(*this, Tables, true, PublishColumns);
    return true;
}

bool TBVXLocalDatabaseManager::UnpublishDatabase(const std::vector<std::string>& Tables) {
    ChangePublishing(*this, Tables, false, 0);
    return true;
}

void TBVXLocalDatabaseManager::RaisePublishError(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::PublishError, {Database->GetTypeName(), Database->Name, Detail});
}

void TBVXLocalDatabaseManager::RaiseUnpublishError(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::UnpublishError, {Database->GetTypeName(), Database->Name, Detail});
}

// ---- SAVE UPDATES ----

bool TBVXLocalDatabaseManager::SaveUpdates(const std::string& UpdateName,
                                           const std::string& StoreName,
                                           const std::vector<std::string>& Tables,
                                           const std::string& Description, int32_t Compression,
                                           bool IfNotEmpty) {
    TBVXLocalSession& Session = *SessionManager;
    const std::string Statement = FormatText("SAVE UPDATES TO DATABASE %s", {Database->Name});
    Session.CheckPrivilege(*Database, piMaintain, Statement);
    CheckNoTransaction(Statement);
    const std::string FileName = UpdateFileName(Session, UpdateName, StoreName);
    TOnceMore Opened(*this);
    // The logs cannot grow while they are copied and emptied.
    TBVXReferencedTables& Locked = *Catalog->DefaultSchema->TransactionTables;
    SelectTransactionTables(Tables);
    try {
        LockTransactionTables(kNoTimeLimit);
    } catch (...) {
        Locked.Clear();
        throw;
    }
    bool Completed = false;
    std::exception_ptr Failure;
    try {
        SelectOperationTables(Tables);
        TBVXReferencedTables& Selected = OperationTables();
        TBVXUpdateHeader Header;
        Header.SignatureDigest = Session.GetSettings().SignatureDigest();
        Header.Description = Description;
        Header.DatabaseName = Database->Name;
        Header.DatabasePath = Database->System ? std::string() : Database->Path;
        Header.LastUpdate = CurrentTimestampValue();
        Session.GetEngineSession().GetCurrentUserName(Header.UserName);
        Header.Compression = Compression;
        TBVXOpenedLocalStore Store(Session, StoreName);
        // The header's first pass: every table named, its run not yet placed.
        int64_t Total = 0;
        for (int32_t i = 0; i < Selected.Count; ++i) {
            TBVXBaseTable& Table = TableAt(Selected, i);
            TOpenedTable Log(*this, Table);
            // A log another session appended to is measured afresh.
            Log.Manager.BeginFileAccess();
            Total += Log.Manager.GetPublishedUpdatesSize();
            Log.Close();
            Header.Tables.push_back({Table.Name, 0, 0});
        }
        if (Total == 0 && IfNotEmpty) {
            // No file is begun, so an earlier file of the same name stays.
            Completed = true;
        } else {
            Store.Local->BeginWriteFile(FileName);
            TBVXFileStream& File = Store.File();
            File.SetPosition(0);
            if (!Header.WriteToFile(File)) RaiseSaveUpdatesError(kHeaderWriteError);
            // The header's time is the latest change saved, or the save's.
            int64_t Latest = Header.LastUpdate;
            bool Saved = false;
            bool Continue = true;
            Session.GetEngineSession().ProgressStart();
            try {
                int64_t Done = 0;
                for (int32_t i = 0; Continue && i < Selected.Count; ++i) {
                    TBVXBaseTable& Table = TableAt(Selected, i);
                    Table.InStatementList = true;
                    TOpenedTable Log(*this, Table);
                    TBVXUpdateTableEntry& Entry = Header.Tables[static_cast<size_t>(i)];
                    Entry.DataOffset = File.GetPosition();
                    int64_t Last = kRunUsedUp;
                    Continue = Log.Manager.SaveUpdates(File, Done, Compression, Last, Total);
                    if (Last != kRunUsedUp) {
                        Latest = Saved ? std::max(Latest, Last) : Last;
                        Saved = true;
                    }
                    Entry.DataSize = File.GetPosition() - Entry.DataOffset;
                    Log.Close();
                }
            } catch (...) {
                Quietly([&Session] { Session.GetEngineSession().ProgressFinish(); });
                throw;
            }
            Session.GetEngineSession().ProgressFinish();
            if (!Continue) {
                Store.Local->CancelWriteFile();
            } else {
                Header.LastUpdate = Latest;
                // The logs are emptied while the file still carries its
                // placeholder header (which applies nothing) and taken back
                // unless the final header reaches the disk: no entry is lost,
                // and none is both in the file and logged.
                TBVXMemoryStream Head;
                if (!Header.WriteToFile(Head)) RaiseSaveUpdatesError(kHeaderWriteError);
                const std::vector<uint8_t> FinalHead(Head.Memory, Head.Memory + Head.Size());
                TEmptiedLogs Emptied(*this, Selected, File.GetFileName(), FinalHead);
                File.SetPosition(0);
                if (File.Write(FinalHead.data(), static_cast<int32_t>(FinalHead.size())) !=
                    static_cast<int32_t>(FinalHead.size()))
                    RaiseSaveUpdatesError(kHeaderWriteError);
                File.Flush();
                Store.Local->EndWriteFile();
                Emptied.Keep();
                Completed = true;
            }
        }
    } catch (...) {
        Failure = std::current_exception();
    }
    ClearOperationTables();
    KeepFirstFailure(Failure, [this] { UnlockTransactionTables(); });
    Locked.Clear();
    if (Failure) std::rethrow_exception(Failure);
    return Completed;
}

// ---- LOAD UPDATES ----

bool TBVXLocalDatabaseManager::LoadUpdates(const std::string& UpdateName,
                                           const std::string& StoreName,
                                           const std::vector<std::string>& Tables,
                                           bool IgnoreMissingUpdates) {
    TBVXLocalSession& Session = *SessionManager;
    const std::string Statement = FormatText("LOAD UPDATES FOR DATABASE %s", {Database->Name});
    Session.CheckPrivilege(*Database, piMaintain, Statement);
    CheckNoTransaction(Statement);
    const std::string FileName = UpdateFileName(Session, UpdateName, StoreName);
    TOnceMore Opened(*this);
    TBVXOpenedLocalStore Store(Session, StoreName);
    const int64_t FileSize = Store.Local->BeginReadFile(FileName);
    TBVXFileStream& File = Store.File();
    TBVXUpdateHeader Header;
    if (!Header.ReadFromFile(File)) RaiseLoadUpdatesError(kHeaderReadError);
    if (!Header.SignatureDigest.SameDigest(Session.GetSettings().SignatureDigest()))
        RaiseLoadUpdatesError(kHeaderSignatureError);
    // The runs lie between the header's end and the file's.
    const int64_t DataStart = File.GetPosition();
    if (Header.Compression < 0 || Header.Compression > 9) RaiseLoadUpdatesError(kHeaderReadError);

    std::vector<TLoadTable> Loads;
    bool Completed = false;
    std::exception_ptr Failure;
    try {
        SelectOperationTables(Tables);
        TBVXReferencedTables& Selected = OperationTables();
        int64_t Total = 0;
        for (const TBVXUpdateTableEntry& Entry : Header.Tables) {
            if (Entry.DataSize == 0) continue;
            TBVXBaseTable* Table = nullptr;
            for (int32_t i = 0; i < Selected.Count && !Table; ++i)
                if (SameTextCI(TableAt(Selected, i).Name, Entry.Name))
                    Table = &TableAt(Selected, i);
            if (!Table) continue;
            // A run outside the data, or a table given two runs, is damage.
            if (Entry.DataSize < 0 || Entry.DataOffset < DataStart || Entry.DataOffset > FileSize ||
                Entry.DataSize > FileSize - Entry.DataOffset || Table->StatementSize != 0)
                RaiseLoadUpdatesError(kHeaderReadError);
            Table->StatementPosition = Entry.DataOffset;
            Table->StatementSize = Entry.DataSize;
            Table->StatementDataSize = Entry.DataSize;
            Total += Entry.DataSize;
        }
        for (int32_t i = Selected.Count - 1; i >= 0; --i)
            if (TableAt(Selected, i).StatementSize == 0) Selected.Delete(i);
        for (int32_t i = 0; i < Selected.Count; ++i)
            Loads.push_back({&TableAt(Selected, i), nullptr});

        // Each table's manager stays open until the end; the first entry of
        // every run is read before anything is applied.
        for (TLoadTable& Load : Loads)
            Load.Manager = static_cast<TBVXTableManager*>(
                TableManagers->OpenManager(*Load.Table, LOCK_SHARED));
        int64_t Done = 0;
        for (TLoadTable& Load : Loads) {
            Load.Manager->FindPrimaryKeyIndex();
            ReadNextEntry(Load, File, Done, Header.Compression);
        }

        if (!Loads.empty()) {
            std::vector<std::string> Names;
            for (const TLoadTable& Load : Loads) Names.push_back(Load.Table->Name);
            Session.GetEngineSession().ProgressStart();
            try {
                StartTransaction(Names, kNoTimeLimit);
                try {
                    bool Continue = true;
                    while (Continue) {
                        // The oldest pending entry of all the runs goes first.
                        auto Next =
                            std::min_element(Loads.begin(), Loads.end(),
                                             [](const TLoadTable& A, const TLoadTable& B) {
                                                 return A.Table->LoadOrder < B.Table->LoadOrder;
                                             });
                        if (Next->Table->LoadOrder == kRunUsedUp) break;
                        AsLoadError(*Next->Manager,
                                    [&] { Next->Manager->ApplyUpdateEntry(IgnoreMissingUpdates); });
                        if (Next->Table->StatementDataSize > 0)
                            ReadNextEntry(*Next, File, Done, Header.Compression);
                        else
                            Next->Table->LoadOrder = kRunUsedUp;
                        Continue =
                            Session.GetEngineSession().ProgressStep(PercentDone(Done, Total));
                    }
                    if (Continue) {
                        Commit(true, false);
                        Session.GetEngineSession().EngineManager->AdvanceTimestamp(
                            Header.LastUpdate);
                        Completed = true;
                    } else {
                        // Nothing of a stopped load stays, so that the same
                        // file loads whole later.
                        Rollback();
                    }
                } catch (...) {
                    if ((Database->ObjectState & BVX_STATE_IN_TRANSACTION) != 0)
                        Quietly([this] { Rollback(); });
                    throw;
                }
            } catch (...) {
                Quietly([&Session] { Session.GetEngineSession().ProgressFinish(); });
                throw;
            }
            Session.GetEngineSession().ProgressFinish();
        } else {
            Completed = true;
        }
    } catch (...) {
        Failure = std::current_exception();
    }
    for (TLoadTable& Load : Loads) {
        if (!Load.Manager) continue;
        Load.Manager->ClearUpdatesBuffer();
        KeepFirstFailure(Failure, [&Load] { Load.Manager->Close(false, true); });
    }
    ClearOperationTables();
    Store.Local->EndReadFile();
    if (Failure) std::rethrow_exception(Failure);
    return Completed;
}

}  // namespace dbengine
