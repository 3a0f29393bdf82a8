// The configuration and catalog file container: header checks, image loads
// that roll back on failure, and saves that a crash cannot tear.
#include "dbengine/catalog/configfiles.h"

#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockfile.h"
#include "dbengine/storage/filesection.h"

namespace dbengine {

namespace {

// Lock waits of the brackets: bounded by the root's retry count and wait.
constexpr int32_t kLockTimeout = -1;

// Empties a memory stream when the scope ends, however it ends.
class TStreamEmptier {
  public:
    explicit TStreamEmptier(TBVXMemoryStream& AStream) : FStream(AStream) {}
    TStreamEmptier(const TStreamEmptier&) = delete;
    TStreamEmptier& operator=(const TStreamEmptier&) = delete;
    // Runs on a throw as well, so the image that ReadBody or WriteBody built in the stream does
    // not outlive the call.
    ~TStreamEmptier() { FStream.Clear(); }

  private:
    TBVXMemoryStream& FStream;
};

// Holds a file's critical section for the scope.
class TFileSection {
  public:
    // A seek and the read or write after it form one step: callers hold the section across both,
    // so no other user of the stream can move its position in between.
    explicit TFileSection(TBVXFileStream& AFile) : FFile(AFile) { FFile.EnterFile(); }
    TFileSection(const TFileSection&) = delete;
    TFileSection& operator=(const TFileSection&) = delete;
    ~TFileSection() { FFile.LeaveFile(); }

  private:
    TBVXFileStream& FFile;
};

// Copies Count bytes of Source from SourceOffset to Dest at DestOffset; false
// when fewer bytes moved.
bool CopyRange(TBVXFileStream& Source, int64_t SourceOffset, TBVXFileStream& Dest,
               int64_t DestOffset, int64_t Count) {
    // A count of zero or less is success with nothing copied; RestoreBackupCopy relies on this
    // when the copy holds no more than a header.
    return Count <= 0 || CopyFileRange(Source, SourceOffset, Dest, DestOffset, Count) == Count;
}

}  // namespace

TBVXConfigObjectManager::TBVXConfigObjectManager(TBVXLockableConfigObject* ARoot,
                                                 TBVXFileManager* AFileManager,
                                                 TBVXLockManager* ALockManager)
    : Root(ARoot),
      LockManager(ALockManager),
      FileManager(AFileManager),
      HeaderStream(std::make_unique<TBVXMemoryStream>()),
      BodyStream(std::make_unique<TBVXMemoryStream>()),
      SignatureDigest(std::make_unique<TBVXDigest>()),
      PasswordDigest(std::make_unique<TBVXDigest>()) {
    BodyStream->Granularity = BVX_CONFIG_BODY_GRANULARITY;
}

TBVXConfigObjectManager::~TBVXConfigObjectManager() {
    try {
        Close();
    } catch (...) {
        // Closing a file only gives back its stream; nothing is left to undo.
    }
}

// Calls virtual methods that the configuration and catalog managers override, so it has to run on
// a finished object; from the base constructor those overrides would not be reached.
void TBVXConfigObjectManager::InitializeHeader() {
    GetSignatureDigest(*SignatureDigest);
    CharacterSetMark = 0;
    GetPasswordDigest(*PasswordDigest);
    Encrypted = GetEncrypted();
    HeaderStream->SetSize(BVX_CONFIG_HEADER_SIZE);
    // Both streams are keyed whatever the file's mode: a catalog may change
    // its encryption later, and a keyed stream enciphers nothing unasked.
    HeaderStream->SetEncryptionKey(*PasswordDigest);
    BodyStream->SetEncryptionKey(*PasswordDigest);
}

std::string TBVXConfigObjectManager::RootName() const {
    // A root without a name of its own is shown in error messages by its file name, less the
    // extension.
    if (!Root->Name.empty()) return Root->Name;
    std::string Name;
    RemoveFileExtension(FileName, "", Name);
    return Name;
}

// ---- virtual operations ----

bool TBVXConfigObjectManager::CheckForChanges() {
    // Returns true only when a new body was loaded. The change counter in the header decides: with
    // 4 in memory and 4 in the file the body is skipped, with 5 in the file it is read.
    if (Root->Internal || !File) return false;
    const int32_t Previous = ChangeCounter;
    // No body read yet: the image is taken whatever the counter says (a file
    // may carry any counter, 0 included).
    const bool Forced = BodyLength == 0;
    ReadHeader();
    if (ChangeCounter == Previous && !Forced) return false;
    try {
        ReadBody();
    } catch (...) {
        // The image was not taken: the next look must try the body again.
        ChangeCounter = Previous;
        // ReadHeader has already stored the file's length, which would end the forced state. Back
        // at 0, the next call reads the body even if the counters agree.
        if (Forced) BodyLength = 0;
        throw;
    }
    return true;
}

std::string TBVXConfigObjectManager::GetFileName() {
    return FileName;
}

std::string TBVXConfigObjectManager::GetBackupFileName() {
    return BackupFileName;
}

void TBVXConfigObjectManager::RaiseMetadataError(const std::string& Message) {
    RaiseError(TBVXErrorMessage::MetadataError, {Root->GetTypeName(), RootName(), Message});
}

void TBVXConfigObjectManager::RaiseReadOnlyError() {
    RaiseError(TBVXErrorMessage::UpdateError,
               {Root->GetTypeName(), RootName(), "The file is read-only"});
}

void TBVXConfigObjectManager::OpenExisting() {
    File = FileManager->OpenFile(GetFileName(), false, false, false);
    // A file that can only be read makes the whole root read-only, which BeginUpdate then refuses
    // to change.
    if (!Root->ReadOnly && File->GetReadOnly()) Root->ReadOnly = true;
    // The pair loads the first image: BodyLength is still 0 on a first open, so BeginRead looks at
    // the file whether or not its lock is new.
    BeginRead();
    EndRead();
}

void TBVXConfigObjectManager::DoOpen() {
    if (Root->Internal) return;
    try {
        if (FileManager->FileExists(GetFileName())) {
            OpenExisting();
            return;
        }
        const bool Transaction = LockManager->LockObject(*Root, LOCK_TRANSACTION, kLockTimeout);
        try {
            // Looks again under the transaction lock, because another session may have created the
            // file between the first look and the grant of the lock. Creating it blindly here
            // would replace that session's image.
            if (FileManager->FileExists(GetFileName())) {
                OpenExisting();
            } else {
                const bool Write = LockManager->LockObject(*Root, LOCK_WRITE, kLockTimeout);
                try {
                    CreateNewFile();
                } catch (...) {
                    // LockObject's result tells whether this call took the lock. Only then is it
                    // given back, so a lock that an outer caller holds survives.
                    if (Write) LockManager->UnlockObject(*Root, LOCK_WRITE);
                    throw;
                }
                if (Write) LockManager->UnlockObject(*Root, LOCK_WRITE);
            }
        } catch (...) {
            if (Transaction) LockManager->UnlockObject(*Root, LOCK_TRANSACTION);
            throw;
        }
        if (Transaction) LockManager->UnlockObject(*Root, LOCK_TRANSACTION);
    } catch (...) {
        // Puts the manager back to its unread state, so that a later Open starts afresh and is
        // forced to read a body.
        File.reset();
        ChangeCounter = 0;
        BodyLength = 0;
        throw;
    }
}

// The first image is written under the backup copy's name and the finished
// file renamed: a crash or a failed write leaves no file, never a torn one.
void TBVXConfigObjectManager::CreateNewFile() {
    try {
        File = FileManager->CreateFile(GetBackupFileName(), false, false, false);
        // The body goes first because it sets BodyLength, which the header then records. The
        // counter starts at 0, so a new file normally carries 1.
        WriteBody();
        WriteHeader();
        // The stream is closed before the rename and opened again under the final name below; the
        // folder is synced so that the new name itself lasts.
        File.reset();
        FileManager->RenameFile(GetBackupFileName(), GetFileName());
        FileManager->SyncFolder(GetFileName());
    } catch (...) {
        File.reset();
        try {
            DeleteBackupCopy();
        } catch (const std::exception&) {
            // A stale copy is cut to nothing by the next save or creation.
        }
        throw;
    }
    File = FileManager->OpenFile(GetFileName(), false, false, false);
}

void TBVXConfigObjectManager::DoClose() {
    File.reset();
}

// ---- public operations ----

void TBVXConfigObjectManager::Open() {
    // Opening an open manager is a refresh: the read bracket takes over a newer image if another
    // session has saved one.
    if (Opened) {
        BeginRead();
        EndRead();
        return;
    }
    DoOpen();
    Opened = true;
}

void TBVXConfigObjectManager::Close() {
    if (!Opened) return;
    DoClose();
    Opened = false;
}

void TBVXConfigObjectManager::BeginRead() {
    const bool NewLock = LockManager->LockObject(*Root, LOCK_READ, kLockTimeout);
    ++ReadCount;
    // A nested read finds the lock already held and skips the check, so the image does not change
    // under the outer reader. A missing body is the exception and is read at once.
    if (NewLock || BodyLength == 0) {
        try {
            CheckForChanges();
        } catch (...) {
            // The failed bracket is undone in full, since the caller will not call EndRead for a
            // BeginRead that threw.
            --ReadCount;
            if (NewLock) LockManager->UnlockObject(*Root, LOCK_READ);
            throw;
        }
    }
    Root->Changed(false);
}

void TBVXConfigObjectManager::EndRead() {
    // A surplus call is ignored. With two reads open the first EndRead lowers the count to 1 and
    // keeps the lock; the second lowers it to 0 and frees it.
    if (ReadCount <= 0) return;
    --ReadCount;
    if (ReadCount == 0) LockManager->UnlockObject(*Root, LOCK_READ);
}

void TBVXConfigObjectManager::BeginUpdate() {
    if (Root->ReadOnly) RaiseReadOnlyError();
    // Updates do not nest by count: an inner BeginUpdate does nothing, and the first EndUpdate or
    // CancelUpdate closes the bracket for everyone.
    if (Updating) return;
    LockManager->LockObject(*Root, LOCK_TRANSACTION, kLockTimeout);
    try {
        // The newest image must be in memory before it is changed, because a save writes the whole
        // image and would otherwise wipe out what another session stored.
        CheckForChanges();
    } catch (...) {
        LockManager->UnlockObject(*Root, LOCK_TRANSACTION);
        throw;
    }
    Root->Changed(false);
    Updating = true;
}

void TBVXConfigObjectManager::EndUpdate() {
    if (!Updating) return;
    // If the save throws, the lock and Updating stay as they are and the root is marked modified
    // again, so the caller can still end the bracket with CancelUpdate, which rereads the file.
    if (Root->IsModified() && !Root->Internal) SaveUnderWriteLock();
    Root->ResetDependencies();
    LockManager->UnlockObject(*Root, LOCK_TRANSACTION);
    Updating = false;
}

void TBVXConfigObjectManager::CancelUpdate() {
    if (!Updating) return;
    try {
        // With no changes, or with no file to go back to, there is no image to reread and only the
        // dependencies are reset.
        if (!Root->IsModified() || Root->Internal || !File) {
            Root->ResetDependencies();
        } else {
            // The header and body are read directly, not through CheckForChanges: the counter in
            // the file still equals the one in memory, so that method would skip the body and
            // leave the cancelled changes in place.
            ReadHeader();
            ReadBody();
        }
    } catch (...) {
        // The bracket ends even when the reread fails; otherwise the transaction lock would keep
        // other sessions from updating.
        LockManager->UnlockObject(*Root, LOCK_TRANSACTION);
        Updating = false;
        throw;
    }
    LockManager->UnlockObject(*Root, LOCK_TRANSACTION);
    Updating = false;
}

void TBVXConfigObjectManager::Delete() {
    if (Root->Internal) return;
    try {
        // The copy is made from the open stream, so it has to come before Close; once File is
        // empty CreateBackupCopy does nothing.
        CreateBackupCopy();
        Close();
        FileManager->DeleteFile(GetFileName());
    } catch (const std::exception&) {
        // A dropped database leaves no dependence on its catalog file.
    }
}

// ---- the container ----

void TBVXConfigObjectManager::WriteHeaderFields(bool MoveCounter) {
    // The mode is asked for again at each write, so a catalog whose encryption setting has changed
    // is stored under the new one.
    Encrypted = GetEncrypted();
    // The counter stays positive and wraps: 0 becomes 1, 5 becomes 6 and 2147483647 becomes 1.
    // Other sessions compare it only for equality, so the wrap still counts as a change.
    if (MoveCounter)
        ChangeCounter = ChangeCounter <= 0 || ChangeCounter == std::numeric_limits<int32_t>::max()
                            ? 1
                            : ChangeCounter + 1;
    HeaderStream->SetSize(BVX_CONFIG_HEADER_SIZE);
    HeaderStream->SetPosition(0);
    SignatureDigest->WriteToStream(*HeaderStream);
    HeaderStream->WriteInteger(CharacterSetMark);
    HeaderStream->WriteBoolean(Encrypted);
    PasswordDigest->WriteToStream(*HeaderStream);
    HeaderStream->WriteInteger(ChangeCounter);
    HeaderStream->WriteInteger(Reserved);
    HeaderStream->WriteInteger(BodyLength);
    HeaderStream->Write(Padding, sizeof Padding);
}

// Expects a header that is already deciphered, and takes the fields in exactly the order in which
// WriteHeaderFields puts them. A change to one method needs the same change in the other.
void TBVXConfigObjectManager::ReadHeaderFields() {
    HeaderStream->SetPosition(0);
    SignatureDigest->ReadFromStream(*HeaderStream);
    CharacterSetMark = HeaderStream->ReadInteger();
    Encrypted = HeaderStream->ReadBoolean();
    PasswordDigest->ReadFromStream(*HeaderStream);
    ChangeCounter = HeaderStream->ReadInteger();
    Reserved = HeaderStream->ReadInteger();
    BodyLength = HeaderStream->ReadInteger();
    HeaderStream->Read(Padding, sizeof Padding);
}

void TBVXConfigObjectManager::CheckHeader() {
    static const char* const kEncryptionStatus =
        "The encryption status does not match the encryption status in the configuration or "
        "catalog";
    if (GetEncrypted()) {
        if (!Encrypted) RaiseMetadataError(kEncryptionStatus);
        // PasswordDigest now holds what the file contained, so the expected digest is fetched into
        // a local for the comparison.
        TBVXDigest Expected;
        GetPasswordDigest(Expected);
        if (!PasswordDigest->SameDigest(Expected))
            RaiseMetadataError(
                "The encryption password does not match the default or current engine "
                "encryption password, which may be caused by the character set not matching "
                "the character set in use by the engine");
    } else if (Encrypted) {
        RaiseMetadataError(kEncryptionStatus);
    }
    if (CharacterSetMark != 0)
        RaiseMetadataError(
            "The character set does not match the character set in use by the engine");
    if (!SignatureMatches(*SignatureDigest))
        RaiseMetadataError("The signature does not match the default or current engine signature");
}

void TBVXConfigObjectManager::LoadHeaderBytes() {
    // A short file leaves zeros behind what it holds; the checks then refuse it.
    HeaderStream->Clear();
    HeaderStream->SetSize(BVX_CONFIG_HEADER_SIZE);
    {
        TFileSection Section(*File);
        if (File->Seek(0, 0) == 0) File->Read(HeaderStream->Memory, BVX_CONFIG_HEADER_SIZE);
    }
    if (GetEncrypted()) {
        HeaderStream->SetPosition(0);
        HeaderStream->Decrypt(BVX_CONFIG_HEADER_SIZE);
    }
    HeaderStream->SetPosition(0);
}

void TBVXConfigObjectManager::ReadHeader() {
    const int32_t PreviousCounter = ChangeCounter;
    const int32_t PreviousLength = BodyLength;
    try {
        LoadHeaderBytes();
        ReadHeaderFields();
        CheckHeader();
        // A mark other than zero means that a save began and did not finish. After the recovery
        // the header is loaded and checked from the start, because the restored file may have
        // another counter and body length.
        if (Reserved != 0) {
            RecoverInterruptedSave();
            LoadHeaderBytes();
            ReadHeaderFields();
            CheckHeader();
            if (Reserved != 0)
                RaiseMetadataError(
                    "The file was left by an interrupted save and cannot be restored");
        }
    } catch (...) {
        // Nothing was taken from the file: the next read looks again.
        ChangeCounter = PreviousCounter;
        BodyLength = PreviousLength;
        throw;
    }
}

void TBVXConfigObjectManager::RecoverInterruptedSave() {
    if (Root->ReadOnly)
        RaiseMetadataError("The file was left by an interrupted save and cannot be restored");
    const bool HadRead = Root->HoldsLock(LOCK_READ);
    // The read lock is given up before the write lock is asked for, as both cover the same region
    // of the configuration's lock file. Release takes it again, so the open read bracket still
    // matches its lock.
    if (HadRead) LockManager->UnlockObject(*Root, LOCK_READ);
    // During an update the transaction lock is already held; it is then neither taken nor released
    // here, and stays with the update bracket.
    const bool Transaction = !Root->HoldsLock(LOCK_TRANSACTION) &&
                             LockManager->LockObject(*Root, LOCK_TRANSACTION, kLockTimeout);
    // Declared before the lambda, which captures it by reference and so sees whether the write
    // lock was obtained later on.
    bool Write = false;
    const auto Release = [&] {
        if (Write) LockManager->UnlockObject(*Root, LOCK_WRITE);
        if (Transaction) LockManager->UnlockObject(*Root, LOCK_TRANSACTION);
        if (HadRead) LockManager->LockObject(*Root, LOCK_READ, kLockTimeout);
    };
    try {
        Write = LockManager->LockObject(*Root, LOCK_WRITE, kLockTimeout);
        // Another session may have restored the file while this one waited.
        LoadHeaderBytes();
        ReadHeaderFields();
        CheckHeader();
        // If another session has done the restore, the mark is now 0 and the backup copy is left
        // alone.
        if (Reserved != 0 && !RestoreBackupCopy())
            RaiseMetadataError("The file was left by an interrupted save and cannot be restored");
    } catch (...) {
        Release();
        throw;
    }
    Release();
}

void TBVXConfigObjectManager::ReadBody() {
    TStreamEmptier Emptier(*BodyStream);
    const int64_t FileSize = File->GetSize();
    // The length comes from the file, so it is checked before memory is reserved for it. A length
    // of 20 is refused because 20 % 8 is 4; a file longer than header and body is accepted.
    if (BodyLength < 0 || BodyLength % 8 != 0 || BodyLength > FileSize - BVX_CONFIG_HEADER_SIZE)
        RaiseMetadataError("The body length does not match the file");
    BodyStream->Clear();
    BodyStream->SetSize(BodyLength);
    {
        TFileSection Section(*File);
        if (File->Seek(BVX_CONFIG_HEADER_SIZE, 0) != BVX_CONFIG_HEADER_SIZE ||
            (BodyLength > 0 && File->Read(BodyStream->Memory, BodyLength) != BodyLength))
            RaiseMetadataError("The body length does not match the file");
    }
    BodyStream->SetPosition(0);
    if (GetEncrypted()) {
        BodyStream->Decrypt(BodyLength);
        BodyStream->SetPosition(0);
    }
    LoadRoot();
}

void TBVXConfigObjectManager::LoadRoot() {
    if (OnBeforeLoad) OnBeforeLoad(Root);
    // The image in memory before the load: a damaged body leaves it in place.
    TBVXMemoryStream Previous;
    // Loading merges into the live objects, so the old state has to be written out beforehand; it
    // cannot be recovered from a half-loaded root.
    Root->SaveToStream(Previous, false);
    try {
        Root->LoadFromStream(*BodyStream);
        // Validation is inside the guarded block, so an image that can be read but does not hold
        // together is rolled back like a damaged one.
        Root->Validate();
    } catch (const std::exception& Error) {
        try {
            Previous.SetPosition(0);
            Root->LoadFromStream(Previous);
        } catch (const std::exception&) {
            // The image was valid a moment ago; a second fault changes nothing here.
        }
        // The inner handler has finished, so the plain throw passes on the original error with its
        // full type. Engine errors keep their own code; others are wrapped as a metadata error.
        if (dynamic_cast<const EBVXException*>(&Error)) throw;
        RaiseMetadataError(Error.what());
    }
    if (OnAfterLoadSave) OnAfterLoadSave(Root);
}

void TBVXConfigObjectManager::SaveRoot() {
    if (OnBeforeSave) OnBeforeSave(Root);
    Root->SaveToStream(*BodyStream, false);
    if (OnAfterLoadSave) OnAfterLoadSave(Root);
}

void TBVXConfigObjectManager::WriteBody() {
    TStreamEmptier Emptier(*BodyStream);
    BodyStream->Clear();
    // The last body's length is a good guess at the new one and spares the stream from growing
    // step by step.
    if (BodyLength > 0) BodyStream->SetCapacity(BodyLength);
    SaveRoot();
    const int32_t Size = BodyStream->Size();
    // Guards the rounding below, where adding 7 to a larger size would overflow the 32-bit
    // integer.
    if (Size > std::numeric_limits<int32_t>::max() - 7)
        RaiseMetadataError("The image is too large for the file");
    // Rounds up to a multiple of 8, which ReadBody demands: 13 gives 20 / 8 * 8 = 16, while 16
    // gives 23 / 8 * 8 and stays 16.
    const int32_t Padded = (Size + 7) / 8 * 8;
    BodyStream->SetSize(Padded);
    if (GetEncrypted()) {
        BodyStream->SetPosition(0);
        BodyStream->Encrypt(Padded);
    }
    // Must be set before WriteHeader runs, which stores this value as the length of the body.
    BodyLength = Padded;
    {
        TFileSection Section(*File);
        if (File->Seek(BVX_CONFIG_HEADER_SIZE, 0) != BVX_CONFIG_HEADER_SIZE ||
            (Padded > 0 && File->Write(BodyStream->Memory, Padded) != Padded))
            RaiseCannotWrite(GetFileName());
        // Cuts off the tail of a longer earlier image. The sum is formed in 64 bits, since a body
        // near the 32-bit limit plus the header would overflow.
        File->SetSize(int64_t{BVX_CONFIG_HEADER_SIZE} + Padded);
    }
}

void TBVXConfigObjectManager::WriteHeader() {
    // Clears the mark and moves the counter in one header write, which is what ends a save and
    // makes other sessions reload.
    WriteHeaderBytes(0, true);
}

void TBVXConfigObjectManager::MarkSaveInProgress() {
    // The counter and body length are still the old ones here; only the mark changes, so this
    // write does not announce a new image.
    WriteHeaderBytes(BVX_CONFIG_SAVE_IN_PROGRESS, false);
}

void TBVXConfigObjectManager::WriteHeaderBytes(int32_t Mark, bool MoveCounter) {
    Reserved = Mark;
    WriteHeaderFields(MoveCounter);
    if (GetEncrypted()) {
        HeaderStream->SetPosition(0);
        HeaderStream->Encrypt(BVX_CONFIG_HEADER_SIZE);
    }
    {
        TFileSection Section(*File);
        if (File->Seek(0, 0) != 0 ||
            File->Write(HeaderStream->Memory, BVX_CONFIG_HEADER_SIZE) != BVX_CONFIG_HEADER_SIZE)
            RaiseCannotWrite(GetFileName());
    }
    // The mark has to be flushed before WriteBody overwrites the old body, or a crash could leave
    // a mixed file that looks whole.
    File->Flush();
}

void TBVXConfigObjectManager::RaiseCannotWrite(const std::string& Name) {
    FileManager->RaiseFileManagerError("The file " + Name + " could not be written");
}

void TBVXConfigObjectManager::SaveUnderWriteLock() {
    const bool Write = LockManager->LockObject(*Root, LOCK_WRITE, kLockTimeout);
    const int32_t PreviousCounter = ChangeCounter;
    const int32_t PreviousLength = BodyLength;
    const int32_t PreviousReserved = Reserved;
    try {
        // The order matters: the copy is complete and flushed before the mark is set, so a reader
        // that meets the mark has a copy to go back to. The body follows, and the header that
        // clears the mark comes last.
        CreateBackupCopy();
        MarkSaveInProgress();
        WriteBody();
        WriteHeader();
    } catch (...) {
        try {
            RestoreBackupCopy();
            DeleteBackupCopy();
        } catch (const std::exception&) {
            // The mark stays on the file; the next reader restores it.
        }
        // The header writes may have moved these fields. They return to the values of the last
        // image taken, so that later checks compare against the right counter.
        ChangeCounter = PreviousCounter;
        BodyLength = PreviousLength;
        Reserved = PreviousReserved;
        // Writing the image cleared the mark; the changes are still unsaved.
        Root->Changed(true);
        if (Write) LockManager->UnlockObject(*Root, LOCK_WRITE);
        throw;
    }
    if (Write) LockManager->UnlockObject(*Root, LOCK_WRITE);
}

// ---- the backup copy ----

void TBVXConfigObjectManager::CreateBackupCopy() {
    if (!File) return;
    auto Backup = FileManager->CreateFile(GetBackupFileName(), true, false, false);
    const int64_t Size = File->GetSize();
    if (!CopyRange(*File, 0, *Backup, 0, Size)) RaiseCannotWrite(GetBackupFileName());
    Backup->Flush();
    // The copy's name is durable before the file it copies is overwritten.
    FileManager->SyncFolder(GetBackupFileName());
}

// The body first and the header last: a crash during the restore leaves the
// save-in-progress mark in place, so the next reader restores again.
bool TBVXConfigObjectManager::RestoreBackupCopy() {
    // False means that there was nothing to restore from. RecoverInterruptedSave turns this into
    // an error, unless the mark has already gone.
    if (!File || !FileManager->FileExists(GetBackupFileName())) return false;
    auto Backup = FileManager->OpenFile(GetBackupFileName(), true, true, false);
    const int64_t Size = Backup->GetSize();
    // For a copy shorter than a header, Head is the whole size and the body part is zero bytes
    // long.
    const int64_t Head = Size < BVX_CONFIG_HEADER_SIZE ? Size : BVX_CONFIG_HEADER_SIZE;
    if (!CopyRange(*Backup, Head, *File, Head, Size - Head)) RaiseCannotWrite(GetFileName());
    File->SetSize(Size);
    // The restored body must be on disk before the header replaces the marked one; without this
    // flush the mark could vanish first.
    File->Flush();
    if (!CopyRange(*Backup, 0, *File, 0, Head)) RaiseCannotWrite(GetFileName());
    File->Flush();
    return true;
}

void TBVXConfigObjectManager::DeleteBackupCopy() {
    if (FileManager->FileExists(GetBackupFileName())) FileManager->DeleteFile(GetBackupFileName());
}

// ---- the files of a local session ----

std::string SessionConfigFolder(TBVXLocalSession& Session) {
    const TBVXEngineManagerSettings& Settings = Session.GetSettings();
    std::string Folder;
    // A configuration on disk lies in the configured path. One in memory gets a made-up folder:
    // the client ID alone, which sessions of that client share, or client ID, session number and
    // session name when it is private.
    if (!Settings.ConfigMemory()) {
        IncludeTrailingBackslash(Settings.ConfigPath(), Folder);
        return Folder;
    }
    std::string Part;
    IncludeTrailingBackslash(Session.GetEngineSession().ClientID, Part);
    Folder = Part;
    if (Settings.PrivateConfig()) {
        IncludeTrailingBackslash(std::to_string(Session.GetSessionNumber()), Part);
        Folder += Part;
        IncludeTrailingBackslash(Session.GetEngineSession().SessionName, Part);
        Folder += Part;
    }
    return Folder;
}

TBVXConfigManager::TBVXConfigManager(TBVXConfig* AConfig, TBVXLocalSession* ASessionManager,
                                     TBVXFileManager* AFileManager, TBVXLockManager* ALockManager)
    : TBVXConfigObjectManager(AConfig, AFileManager, ALockManager),
      SessionManager(ASessionManager) {}

std::string TBVXConfigManager::GetFileName() {
    return SessionConfigFolder(*SessionManager) + FileName;
}

std::string TBVXConfigManager::GetBackupFileName() {
    return SessionConfigFolder(*SessionManager) + BackupFileName;
}

void TBVXConfigManager::GetSignatureDigest(TBVXDigest& Digest) {
    Digest.Assign(SessionManager->GetSettings().SignatureDigest());
}

bool TBVXConfigManager::SignatureMatches(const TBVXDigest& Digest) {
    return SessionManager->GetSettings().SignatureMatches(Digest);
}

bool TBVXConfigManager::GetEncrypted() {
    // The configuration is enciphered without exception, so CheckHeader refuses a file whose
    // header says otherwise.
    return true;
}

void TBVXConfigManager::GetPasswordDigest(TBVXDigest& Digest) {
    Digest.Assign(SessionManager->GetSettings().EncryptionPasswordDigest());
}

TBVXConfigLockManager::TBVXConfigLockManager(TBVXConfig* AConfig, TBVXLocalSession* ASessionManager,
                                             TBVXFileManager* AFileManager)
    : TBVXLockManager(AConfig, AFileManager), SessionManager(ASessionManager) {}

TBVXConfigLockManager::~TBVXConfigLockManager() {
    try {
        // Called here and not left to the base destructor, because this class's own
        // GetLockFileName can still be reached at this point.
        Deactivate();
    } catch (...) {
        // The slot goes with the file's last stream in any case.
    }
}

std::string TBVXConfigLockManager::GetLockFileName() {
    const TBVXEngineManagerSettings& Settings = SessionManager->GetSettings();
    return SessionConfigFolder(*SessionManager) + Settings.ConfigName() + Settings.LockExtension();
}

TBVXLocalLogManager::TBVXLocalLogManager(TBVXLog* ALog, TBVXLocalSession* ASessionManager,
                                         TBVXFileManager* AFileManager,
                                         TBVXLockManager* ALockManager)
    : TBVXLogManager(ALog, AFileManager, ALockManager), SessionManager(ASessionManager) {
    // Copied once at construction; a later change of the setting does not reach this manager.
    MaxLogFileSize = SessionManager->GetSettings().MaxLogFileSize();
}

std::string TBVXLocalLogManager::GetLogFileName() {
    const TBVXEngineManagerSettings& Settings = SessionManager->GetSettings();
    return SessionConfigFolder(*SessionManager) + Settings.ConfigName() + Settings.LogExtension();
}

// ---- the files of a database ----

std::string DatabaseFilesFolder(TBVXLocalDatabaseManager& DatabaseManager) {
    std::string Folder;
    // On disk the database's own path is used. In memory the folder is built from names: client ID
    // 7 and database Sales give 7, then Sales, and a session-private database has the session
    // number and name between them.
    if (!DatabaseManager.FileManager->GetInMemory()) {
        IncludeTrailingBackslash(DatabaseManager.GetDatabasePath(), Folder);
        return Folder;
    }
    TBVXLocalSession& Session = *DatabaseManager.SessionManager;
    std::vector<std::string> Parts{Session.GetEngineSession().ClientID};
    if (DatabaseManager.Database->SessionPrivate) {
        Parts.push_back(std::to_string(Session.GetSessionNumber()));
        Parts.push_back(Session.GetEngineSession().SessionName);
    }
    // The database name comes last and keeps databases of the same client or session apart.
    Parts.push_back(DatabaseManager.Database->Name);
    std::string Part;
    for (const std::string& Name : Parts) {
        IncludeTrailingBackslash(Name, Part);
        Folder += Part;
    }
    return Folder;
}

TBVXCatalogManager::TBVXCatalogManager(TBVXCatalog* ACatalog,
                                       TBVXLocalDatabaseManager* ADatabaseManager,
                                       TBVXFileManager* AFileManager, TBVXLockManager* ALockManager)
    : TBVXConfigObjectManager(ACatalog, AFileManager, ALockManager),
      DatabaseManager(ADatabaseManager),
      Catalog(ACatalog) {}

std::string TBVXCatalogManager::GetFileName() {
    return DatabaseFilesFolder(*DatabaseManager) + FileName;
}

std::string TBVXCatalogManager::GetBackupFileName() {
    return DatabaseFilesFolder(*DatabaseManager) + BackupFileName;
}

void TBVXCatalogManager::GetSignatureDigest(TBVXDigest& Digest) {
    Digest.Assign(DatabaseManager->SessionManager->GetSettings().SignatureDigest());
}

bool TBVXCatalogManager::SignatureMatches(const TBVXDigest& Digest) {
    return DatabaseManager->SessionManager->GetSettings().SignatureMatches(Digest);
}

bool TBVXCatalogManager::GetEncrypted() {
    // Read from the database at each call, so reads and writes follow its current setting; a file
    // stored in the other mode fails CheckHeader.
    return DatabaseManager->Database->EncryptedCatalog;
}

void TBVXCatalogManager::GetPasswordDigest(TBVXDigest& Digest) {
    Digest.Assign(DatabaseManager->SessionManager->GetSettings().EncryptionPasswordDigest());
}

TBVXDatabaseLockManager::TBVXDatabaseLockManager(TBVXDatabaseContainer* ADatabase,
                                                 TBVXLocalDatabaseManager* ADatabaseManager,
                                                 TBVXFileManager* AFileManager)
    : TBVXLockManager(ADatabase, AFileManager), DatabaseManager(ADatabaseManager) {
    TBVXLocalSession& Session = *DatabaseManager->SessionManager;
    const TBVXEngineManagerSettings& Settings = Session.GetSettings();
    SetLockFileName(Settings.CatalogName() + Settings.LockExtension());
    // Only a configuration that is in memory and not private counts as shared. In the other cases
    // the database locks take over the session ID of the configuration's lock manager, if the
    // session has one.
    const bool SharedInMemory = Settings.ConfigMemory() && !Settings.PrivateConfig();
    if (!SharedInMemory)
        if (TBVXConfigLockManager* ConfigLocks = Session.GetConfigLockManager())
            SessionID = ConfigLocks->GetSessionID();
}

TBVXDatabaseLockManager::~TBVXDatabaseLockManager() {
    try {
        Deactivate();
    } catch (...) {
        // The slot goes with the file's last stream in any case.
    }
}

std::string TBVXDatabaseLockManager::GetLockFileName() {
    return DatabaseFilesFolder(*DatabaseManager) + LockFileName;
}

}  // namespace dbengine
