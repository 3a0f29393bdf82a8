// The local store manager: a store folder opened under the configuration's
// lock file, its listing, block transfers, copies, renames and deletes, and
// the removal and renaming of the store.
#include "dbengine/catalog/localstore.h"

#include <algorithm>
#include <exception>
#include <string>

#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/storeheaders.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

// The pieces in which a file is copied within the store.
constexpr int32_t kCopyBlock = 65536;

// Runs Body and drops what it raises: clean-up after a failure that is the
// one reported.
template <class Body>
void Quietly(Body body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

// Lets through one bare name, so that joining it to the store's folder cannot lead elsewhere:
// "may.csv" passes, while "a/may.csv", "c:may.csv" and ".." are refused. Wildcards are not
// refused, which lets ListFiles check its pattern here.
void CheckStoreFileName(TBVXSessionManager& Session, const std::string& StoreName,
                        const std::string& FileName) {
    const bool Bad = FileName.empty() || FileName == "." || FileName == ".." ||
                     FileName.find_first_of("/\\:") != std::string::npos ||
                     FileName.find('\0') != std::string::npos;
    if (Bad)
        Session.RaiseStoreError(StoreName,
                                FormatText("The file name %s must not name a folder", {FileName}));
}

// The three pointers are not owned. They must stay valid until the manager is destroyed, since the
// destructor may still close the store through them.
TBVXLocalStoreManager::TBVXLocalStoreManager(TBVXStore* AStore, TBVXLocalSession* ASessionManager,
                                             TBVXFileManager* AFileManager)
    : SessionManager(ASessionManager), Store(AStore), FileManager(AFileManager) {}

TBVXLocalStoreManager::~TBVXLocalStoreManager() {
    // A manager that is closed holds nothing; one still open gives back its
    // transfer and its lock.
    if (OpenCount > 0 || TransferFile) Quietly([this] { Close(true); });
}

// ---- open and close ----

void TBVXLocalStoreManager::Open(uint8_t LockKind) {
    // Each open asks for its lock, nested ones too, and does so before the folder is looked at.
    // Took tells whether this call has a lock to give back on failure.
    const bool Took = LockStore(LockKind);
    // Only the first open checks the folder and opens the base manager. Later ones just add to the
    // count, which is raised last so that a failed open leaves it unchanged.
    if (OpenCount == 0) {
        try {
            CheckPath();
            TBVXStoreManager::Open(LockKind);
        } catch (...) {
            if (Took) Quietly([&] { UnlockStore(LockKind); });
            throw;
        }
    }
    ++OpenCount;
}

void TBVXLocalStoreManager::Close(bool Force) {
    // A Close called again from within the closing returns at once.
    if (Closing) return;
    Closing = true;
    try {
        if (OpenCount > 0) --OpenCount;
        // After two opens, Close(false) lowers the count to 1 and does nothing more, and the
        // second one brings it to 0 and closes. Close(true) closes at once, whatever the count.
        if (Force || OpenCount == 0) {
            OpenCount = 0;
            // The transfer ends before the locks are given up, so an unfinished written file is
            // deleted while the store is still locked.
            CloseTransfer();
            TBVXStoreManager::Close(Force);
            // Nested opens may have taken both kinds; every lock held goes.
            if (Store->HoldsLock(LOCK_EXCLUSIVE)) UnlockStore(LOCK_EXCLUSIVE);
            if (Store->HoldsLock(LOCK_SHARED)) UnlockStore(LOCK_SHARED);
        }
    } catch (const std::exception& Error) {
        Closing = false;
        // With the count at 0, the next Open goes through the full first opening again.
        OpenCount = 0;
        SessionManager->LogError(Error, fcCloseStore);
        throw;
    }
    Closing = false;
}

// ---- listing ----

void TBVXLocalStoreManager::ListFiles(const std::string& Pattern) {
    CheckStoreFileName(SessionManager->GetEngineSession(), Store->Name, Pattern);
    // Cleared before the folder test, so a store without a folder gives an empty list and no
    // error.
    FilesList->Clear();
    if (!HasFolder()) return;
    TBVXStringsList Names;
    std::string Folder;
    IncludeTrailingBackslash(GetStorePath(), Folder);
    FileManager->FindFiles(Folder + Pattern, true, Names);
    for (int32_t i = 0; i < Names.Count; ++i) {
        const std::string& Name = Names.Items[static_cast<size_t>(i)];
        std::unique_ptr<TBVXFileStream> File;
        try {
            File = FileManager->OpenFile(Folder + Name, false, true, false);
        } catch (const std::exception&) {
            continue;  // a file that cannot be opened is not listed
        }
        auto Entry = std::make_unique<TBVXStoreFile>();
        Entry->Name = Name;
        ReadFileInfo(*Entry, *File);
        FilesList->Add(Entry.release());
    }
}

void TBVXLocalStoreManager::ReadFileInfo(TBVXStoreFile& Entry, TBVXFileStream& File) {
    Entry.FileKind = BVX_STORE_FILE_PLAIN;
    Entry.Size = File.GetSize();
    Entry.CreatedOn = File.GetCreated();
    Entry.ModifiedOn = File.GetModified();
    std::string Extension;
    FileExtensionPart(Entry.Name, Extension);
    const TBVXEngineManagerSettings& Settings = SessionManager->GetSettings();
    // The extension only picks which header to look for. Entry.FileKind stays PLAIN here, and the
    // entry is handed to ReadStoreFileHeader to be completed. If both settings name the same
    // extension, backup wins.
    int32_t Kind = BVX_STORE_FILE_PLAIN;
    if (!Extension.empty() && SameTextCI(Extension, Settings.BackupExtension()))
        Kind = BVX_STORE_FILE_BACKUP;
    else if (!Extension.empty() && SameTextCI(Extension, Settings.UpdateExtension()))
        Kind = BVX_STORE_FILE_UPDATE;
    if (Kind == BVX_STORE_FILE_PLAIN) return;
    // A header that is short, damaged or signed by another engine leaves
    // the entry a plain file.
    try {
        File.SetPosition(0);
        ReadStoreFileHeader(File, Kind, Settings.SignatureDigest(), Entry);
    } catch (const std::exception&) {
    }
}

// ---- transfers ----

int64_t TBVXLocalStoreManager::BeginReadFile(const std::string& FileName) {
    // The path is built first, so a refused name leaves a running transfer alone. After that,
    // CloseTransfer ends any earlier one, and an unfinished write loses its file. Reading is set
    // only once the file is open.
    const std::string Path = GetFileName(FileName);
    CloseTransfer();
    TransferFile = FileManager->OpenFile(Path, false, true, false);
    Reading = true;
    return TransferFile->GetSize();
}

// Reads no more than fits between the stream's position and its capacity: with capacity 100,
// position 40 and Count 80, at most 60 bytes. The result is 0 at the end of the file, with no room
// left, or with no read running.
int32_t TBVXLocalStoreManager::ReadFile(TBVXMemoryStream& Stream, int32_t Count) {
    if (!Reading || !TransferFile) return 0;
    const int32_t Room = std::min(Count, Stream.Capacity() - Stream.Position());
    if (Room <= 0) return 0;
    const int32_t Got = TransferFile->Read(Stream.Memory + Stream.Position(), Room);
    if (Got <= 0) return 0;
    // The bytes went straight into the stream's memory, so its position has to be moved by hand.
    Stream.Seek(Got, 1);
    return Got;
}

void TBVXLocalStoreManager::CancelReadFile() {
    EndReadFile();
}

void TBVXLocalStoreManager::EndReadFile() {
    // Reads and writes share TransferFile. The flag keeps this call from closing the file of a
    // running write.
    if (!Reading) return;
    Reading = false;
    TransferFile.reset();
}

void TBVXLocalStoreManager::BeginWriteFile(const std::string& FileName) {
    const std::string Path = GetFileName(FileName);
    CloseTransfer();
    TransferFile = FileManager->CreateFile(Path, true, false, false);
    Writing = true;
}

// Writes from the stream's position on, up to what the stream holds: with size 100, position 90
// and Count 64, that is 10 bytes. The result may be less than Count, so callers must go by it.
int32_t TBVXLocalStoreManager::WriteFile(TBVXMemoryStream& Stream, int32_t Count) {
    if (!Writing || !TransferFile) return 0;
    const int32_t Held = std::min(Count, Stream.Size() - Stream.Position());
    if (Held <= 0) return 0;
    const int32_t Written = TransferFile->Write(Stream.Memory + Stream.Position(), Held);
    if (Written <= 0) return 0;
    Stream.Seek(Written, 1);
    return Written;
}

void TBVXLocalStoreManager::CancelWriteFile() {
    if (!Writing) return;
    Writing = false;
    // The path comes from the open stream and must be read before the reset. The file is then
    // closed before it is deleted.
    const std::string Path = TransferFile ? TransferFile->GetFileName() : std::string();
    TransferFile.reset();
    if (!Path.empty() && FileManager->FileExists(Path)) FileManager->DeleteFile(Path);
}

// The only way to keep a written file; every other end of a write deletes it.
void TBVXLocalStoreManager::EndWriteFile() {
    if (!Writing) return;
    Writing = false;
    TransferFile.reset();
}

// At most one of the flags is set, since both Begin methods call this first. A write still open
// here counts as cancelled, so EndWriteFile must be called before the store is closed.
void TBVXLocalStoreManager::CloseTransfer() {
    if (Reading) EndReadFile();
    if (Writing) CancelWriteFile();
}

// ---- copy, rename, delete ----

void TBVXLocalStoreManager::CopyFile(const std::string& FromName, const std::string& ToName) {
    // Works with two streams of its own and leaves a running transfer untouched. Both names are
    // checked before a file is opened, and the source is opened before the target is made, so a
    // missing source creates no target.
    const std::string Source = GetFileName(FromName);
    const std::string Target = GetFileName(ToName);
    std::unique_ptr<TBVXFileStream> In = FileManager->OpenFile(Source, false, true, false);
    std::unique_ptr<TBVXFileStream> Out = FileManager->CreateFile(Target, true, false, false);
    // The target made here is deleted unless the copy reaches its end, so
    // that no cut file stays under the final name.
    auto DropTarget = [&] {
        // Both streams are closed before the target is deleted.
        In.reset();
        Out.reset();
        if (FileManager->FileExists(Target)) FileManager->DeleteFile(Target);
    };
    bool Completed = true;
    try {
        SessionManager->ReportCopyFileStatus(BVX_STATUS_STARTED, *Store, ToName);
        SessionManager->GetEngineSession().ProgressStart();
        try {
            // The size is taken once, at the start. For an empty file the loop does not run, which
            // also avoids dividing by zero, and the copy counts as completed.
            const int64_t Size = In->GetSize();
            TBVXBytes Buffer(static_cast<size_t>(kCopyBlock));
            int64_t Copied = 0;
            while (Copied < Size) {
                // The last block is cut to what is left: 150000 bytes go as 65536, 65536 and
                // 18928, with progress reported as 43, 87 and 100.
                const auto Want =
                    static_cast<int32_t>(std::min<int64_t>(kCopyBlock, Size - Copied));
                const int32_t Got = In->Read(Buffer.data(), Want);
                // Getting nothing before Size is reached means the source ended early; without
                // this error the loop would never finish.
                if (Got <= 0) SessionManager->RaiseStoreReadError(*Store, FromName);
                if (Out->Write(Buffer.data(), Got) != Got)
                    SessionManager->RaiseStoreWriteError(*Store, ToName);
                Copied += Got;
                if (!SessionManager->GetEngineSession().ProgressStep(
                        static_cast<int32_t>(Copied * 100 / Size))) {
                    // A stop asked for at the last block comes too late to matter: all bytes are
                    // written, so the copy is complete and the target stays.
                    Completed = Copied >= Size;
                    break;
                }
            }
        } catch (...) {
            SessionManager->GetEngineSession().ProgressFinish();
            throw;
        }
        SessionManager->GetEngineSession().ProgressFinish();
    } catch (...) {
        Quietly(
            [&] { SessionManager->ReportCopyFileStatus(BVX_STATUS_INCOMPLETE, *Store, FromName); });
        Quietly(DropTarget);
        throw;
    }
    SessionManager->ReportCopyFileStatus(Completed ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE,
                                         *Store, FromName);
    if (Completed) {
        In.reset();
        Out.reset();
    } else {
        DropTarget();
    }
}

void TBVXLocalStoreManager::RenameFile(const std::string& FromName, const std::string& ToName) {
    // Both names pass GetFileName, so the file stays in the store's folder.
    const std::string Source = GetFileName(FromName);
    FileManager->RenameFile(Source, GetFileName(ToName));
}

void TBVXLocalStoreManager::DeleteFile(const std::string& FileName) {
    FileManager->DeleteFile(GetFileName(FileName));
}

// ---- errors and the folder ----

void TBVXLocalStoreManager::RaiseNotOpen(const std::string& Operation) {
    RaiseError(TBVXErrorMessage::ObjectNotOpen, {Store->GetTypeName(), Store->Name, Operation});
}

void TBVXLocalStoreManager::RaiseReadOnly(const std::string& Operation) {
    RaiseError(TBVXErrorMessage::ObjectReadOnly, {Store->GetTypeName(), Store->Name, Operation});
}

void TBVXLocalStoreManager::RaisePathNotFound(const std::string& Path) {
    RaiseError(TBVXErrorMessage::PathNotFound, {Store->GetTypeName(), Store->Name, Path});
}

// A missing folder is created on the first open; only a store without a path, or a folder that
// cannot be made, is an error.
void TBVXLocalStoreManager::CheckPath() {
    if (!HasFolder()) RaisePathNotFound(Store->Path);
    const std::string Folder = GetStorePath();
    if (!FileManager->DirectoryExists(Folder) && !FileManager->CreateDirectory(Folder))
        RaisePathNotFound(Folder);
}

// False for a remote store and for a path of blanks only. Callers test this before using
// GetStorePath, which does not check for either.
bool TBVXLocalStoreManager::HasFolder() const {
    return Store->StoreType != BVX_STORE_REMOTE && !TrimBlanks(Store->Path).empty();
}

std::string TBVXLocalStoreManager::GetStorePath() {
    // An absolute path is used as it is; a relative one such as "exports" is taken from the
    // configuration's folder, not from the process's current directory.
    if (!IsRelativePath(Store->Path)) return Store->Path;
    std::string Folder;
    IncludeTrailingBackslash(SessionManager->GetSettings().ConfigPath(), Folder);
    return Folder + Store->Path;
}

// The single-file operations get their paths here, so the name check applies to reading, writing,
// copying, renaming and deleting alike.
std::string TBVXLocalStoreManager::GetFileName(const std::string& Name) {
    CheckStoreFileName(SessionManager->GetEngineSession(), Store->Name, Name);
    std::string Folder;
    IncludeTrailingBackslash(GetStorePath(), Folder);
    return Folder + Name;
}

// ---- locks ----

bool TBVXLocalStoreManager::LockStore(uint8_t Kind) {
    // False means there is nothing to undo: no lock was wanted, there is no lock manager, or
    // LockObject did not grant it. Callers unlock on their own account only after true.
    if (Kind == LOCK_NONE) return false;
    TBVXConfigLockManager* Locks = SessionManager->GetConfigLockManager();
    return Locks && Locks->LockObject(*Store, Kind, -1);
}

void TBVXLocalStoreManager::UnlockStore(uint8_t Kind) {
    if (Kind == LOCK_NONE) return;
    if (TBVXConfigLockManager* Locks = SessionManager->GetConfigLockManager())
        Locks->UnlockObject(*Store, Kind);
}

// ---- the store itself ----

void TBVXLocalStoreManager::DropStore(bool KeepFiles) {
    // The exclusive lock is held until the folder is gone. With KeepFiles, or without an existing
    // folder, the lock is taken and given back and nothing is deleted.
    const bool Took = LockStore(LOCK_EXCLUSIVE);
    try {
        if (!KeepFiles && HasFolder() && FileManager->DirectoryExists(GetStorePath())) {
            // A file still open for a transfer is closed before the folder is emptied.
            CloseTransfer();
            ListFiles("*.*");
            std::string Folder;
            IncludeTrailingBackslash(GetStorePath(), Folder);
            // The names come from the folder itself, so they are joined as
            // they are.
            for (int32_t i = 0; i < FilesList->Count; ++i)
                FileManager->DeleteFile(Folder + FilesList->GetItem(i)->Name);
            FilesList->Clear();
            FileManager->RemoveDirectory(GetStorePath());
        }
    } catch (...) {
        // Released quietly, so that the failure already under way reaches the caller.
        if (Took) Quietly([this] { UnlockStore(LOCK_EXCLUSIVE); });
        throw;
    }
    if (Took) UnlockStore(LOCK_EXCLUSIVE);
}

// Changes the store's name under the exclusive lock; its path is not set here.
void TBVXLocalStoreManager::RenameStore(const std::string& NewName) {
    const bool Took = LockStore(LOCK_EXCLUSIVE);
    try {
        Store->SetName(NewName);
    } catch (...) {
        if (Took) Quietly([this] { UnlockStore(LOCK_EXCLUSIVE); });
        throw;
    }
    if (Took) UnlockStore(LOCK_EXCLUSIVE);
}

// ---- a store opened for one operation ----

TBVXOpenedLocalStore::TBVXOpenedLocalStore(TBVXLocalSession& ASession, const std::string& StoreName)
    : Session(ASession) {
    Manager = Session.GetEngineSession().OpenStore(StoreName, BVX_STORE_LOCK_SHARED, true);
    Local = dynamic_cast<TBVXLocalStoreManager*>(Manager);
    // The destructor does not run for an object whose constructor throws, so the store has to be
    // closed here before the error is raised.
    if (!Local) {
        Session.GetEngineSession().CloseStore(Manager);
        Session.GetEngineSession().RaiseStoreError(
            StoreName, "A remote store cannot be the target of a local operation");
    }
}

TBVXOpenedLocalStore::~TBVXOpenedLocalStore() {
    try {
        // CloseStore alone may leave the transfer open when the store has been opened more than
        // once, since Close only lowers the count then. The two steps have separate try blocks, so
        // the store is closed even if this one fails, and no exception leaves the destructor.
        Local->CloseTransfer();
    } catch (...) {  // a write not ended by now failed; the outcome stands
    }
    try {
        Session.GetEngineSession().CloseStore(Manager);
    } catch (...) {  // closing is logged by the store
    }
}

}  // namespace dbengine
