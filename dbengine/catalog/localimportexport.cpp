// IMPORT TABLE and EXPORT TABLE of the local database manager: a text file
// of a local store read into a table, or a table written to one, through an
// internal cursor.
#include <exception>
#include <memory>
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/definitionsteps.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

namespace {

// A file of a local store held open for one import or export: the store
// looked up in the configuration (its shared lock held meanwhile), the
// file's path in the store's folder, and the stream.
class TStoreTextFile {
  public:
    TStoreTextFile(TBVXLocalSessionManager& ASession, const std::string& StoreName,
                   const std::string& AFileName)
        : Session(ASession), FileName(AFileName) {
        try {
            if (!Session.GetCurrentUser())
                Session.RaiseNotLoggedIn(FormatText("OPEN STORE %s", {StoreName}));
            TBVXConfig* Config = Session.GetConfig();
            if (!Config) RaiseError(TBVXErrorMessage::ObjectNotFound, {"store", StoreName});
            if (Session.ConfigManager) Session.ConfigManager->BeginRead();
            try {
                Store = Config->Stores->FindStore(StoreName, true);
            } catch (...) {
                if (Session.ConfigManager) Session.ConfigManager->EndRead();
                throw;
            }
            if (Session.ConfigManager) Session.ConfigManager->EndRead();
            if (Store->StoreType == BVX_STORE_REMOTE)
                Session.RaiseStoreError(Store->Name,
                                        "A remote store cannot be the target of a local operation");
            if (TBVXConfigLockManager* Locks = Session.GetConfigLockManager())
                Locked = Locks->LockObject(*Store, LOCK_SHARED, -1);
            Files = ChooseFileManager();
            const std::string Folder = StorePath();
            if (!Files->DirectoryExists(Folder) && !Files->CreateDirectory(Folder))
                RaiseError(TBVXErrorMessage::PathNotFound,
                           {Store->GetTypeName(), Store->Name, Folder});
            std::string Prefix;
            IncludeTrailingBackslash(Folder, Prefix);
            Path = Prefix + FileName;
        } catch (const std::exception& Error) {
            Unlock();
            Session.LogError(Error, fcOpenStore);
            throw;
        }
    }
    ~TStoreTextFile() {
        Stream.reset();
        Unlock();
    }
    TStoreTextFile(const TStoreTextFile&) = delete;
    TStoreTextFile& operator=(const TStoreTextFile&) = delete;

    // A store file is a bare name in the store's folder: a folder part, a
    // drive, "." or ".." would reach another file; 1306 naming the file.
    static void CheckFileName(TBVXLocalSessionManager& Session, const std::string& StoreName,
                              const std::string& FileName) {
        const bool Bad = FileName.empty() || FileName == "." || FileName == ".." ||
                         FileName.find_first_of("/\\:") != std::string::npos ||
                         FileName.find('\0') != std::string::npos;
        if (Bad)
            Session.RaiseStoreError(
                StoreName, FormatText("The file name %s must not name a folder", {FileName}));
    }

    void OpenForReading() { Stream = Files->OpenFile(Path, false, true, false); }
    void CreateForWriting() {
        Stream = Files->CreateFile(Path, true, false, false);
        Created = true;
    }
    // Closes a written file; unless Keep it is deleted (a stopped or failed
    // export leaves no file).
    void EndWriting(bool Keep) {
        Stream.reset();
        if (!Keep && Created && Files->FileExists(Path)) Files->DeleteFile(Path);
        Created = false;
    }

    TBVXLocalSessionManager& Session;
    std::string FileName;
    TBVXStore* Store = nullptr;
    TBVXFileManager* Files = nullptr;
    std::string Path;
    std::unique_ptr<TBVXFileStream> Stream;

  private:
    TBVXFileManager* ChooseFileManager() {
        TBVXEngineManager* Engine = Session.EngineManager;
        if (!Engine) RaiseError(TBVXErrorMessage::ObjectNotFound, {"store", Store->Name});
        if (Session.Settings->LargeFileSupport() && Engine->LargeOSFileManager)
            return Engine->LargeOSFileManager.get();
        return Engine->OSFileManager.get();
    }
    // The store's Path when absolute, else under the configuration folder.
    std::string StorePath() {
        if (!IsRelativePath(Store->Path)) return Store->Path;
        std::string Folder;
        IncludeTrailingBackslash(Session.Settings->ConfigPath(), Folder);
        return Folder + Store->Path;
    }
    void Unlock() noexcept {
        if (!Locked) return;
        Locked = false;
        try {
            Session.GetConfigLockManager()->UnlockObject(*Store, LOCK_SHARED);
        } catch (...) {  // what failed before is the one reported
        }
    }

    bool Locked = false;
    bool Created = false;
};

// The table the cursor shows.
TBVXVirtualTable& CursorTable(TBVXLocalCursor& Cursor) {
    return *static_cast<TBVXVirtualTableManager*>(Cursor.Manager)->Table;
}

}  // namespace

bool TBVXLocalDatabaseManager::ImportTable(const std::string& SchemaName,
                                           const std::string& TableName,
                                           const std::string& FileName,
                                           const std::string& StoreName,
                                           const TBVXTextTransferOptions& Options) {
    try {
        const std::string Operation = FormatText("IMPORT TABLE %s", {TableName});
        TStoreTextFile::CheckFileName(*SessionManager, StoreName, FileName);
        TStoreTextFile File(*SessionManager, StoreName, FileName);
        File.OpenForReading();
        std::unique_ptr<TBVXCursor> Opened = OpenInternalCursor(SchemaName, TableName, false);
        auto& Cursor = static_cast<TBVXLocalCursor&>(*Opened);
        Cursor.Manager->CheckReadOnly(Operation);
        TBVXVirtualTable& Table = CursorTable(Cursor);
        CheckNotSystemFor(*this, Table);
        SessionManager->ReportImportStatus(BVX_STATUS_STARTED, Table);
        bool Completed = false;
        try {
            Completed = Cursor.ImportRows(*File.Stream, Options.Columns, Options.MaxRows,
                                          Options.Headers, Options.FalseText, Options.TrueText,
                                          Options.DecimalChar, Options.PMText, Options.AMText,
                                          Options.TimeFormat, Options.DateFormat, Options.QuoteChar,
                                          Options.DelimiterChar, Options.Format, Options.Encoding);
        } catch (...) {
            SessionManager->ReportImportStatus(BVX_STATUS_INCOMPLETE, Table);
            throw;
        }
        SessionManager->ReportImportStatus(Completed ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE,
                                           Table);
        return Completed;
    } catch (const std::exception& Error) {
        SessionManager->LogError(Error, fcImportTableFromFile);
        throw;
    }
}

bool TBVXLocalDatabaseManager::ExportTable(const std::string& SchemaName,
                                           const std::string& TableName,
                                           const std::string& FileName,
                                           const std::string& StoreName,
                                           const TBVXTextTransferOptions& Options) {
    try {
        TStoreTextFile::CheckFileName(*SessionManager, StoreName, FileName);
        TStoreTextFile File(*SessionManager, StoreName, FileName);
        std::unique_ptr<TBVXCursor> Opened = OpenInternalCursor(SchemaName, TableName, true);
        auto& Cursor = static_cast<TBVXLocalCursor&>(*Opened);
        TBVXVirtualTable& Table = CursorTable(Cursor);
        SessionManager->ReportExportStatus(BVX_STATUS_STARTED, Table);
        bool Completed = false;
        try {
            File.CreateForWriting();
            Completed = Cursor.ExportRows(*File.Stream, Options.Columns, Options.MaxRows,
                                          Options.Headers, Options.FalseText, Options.TrueText,
                                          Options.DecimalChar, Options.PMText, Options.AMText,
                                          Options.TimeFormat, Options.DateFormat, Options.QuoteChar,
                                          Options.DelimiterChar, Options.Format, Options.Encoding);
            File.EndWriting(Completed);
        } catch (...) {
            try {
                File.EndWriting(false);
            } catch (...) {  // the export's own failure is the one reported
            }
            SessionManager->ReportExportStatus(BVX_STATUS_INCOMPLETE, Table);
            throw;
        }
        SessionManager->ReportExportStatus(Completed ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE,
                                           Table);
        return Completed;
    } catch (const std::exception& Error) {
        SessionManager->LogError(Error, fcExportTableToFile);
        throw;
    }
}

}  // namespace dbengine
