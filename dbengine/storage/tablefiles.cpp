// Table block files: naming, the header and its two-phase write, opening and
// its checks, block allocation, verification of the header, and the old-copy,
// backup and restore copies of a file.
#include "dbengine/storage/tablefiles.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/eval/numeric.h"
#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/filesection.h"
#include "dbengine/storage/scratchblocks.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// Path + '/' when Path is not empty (a piece of a folder name).
void AppendPiece(std::string& Folder, const std::string& Piece) {
    if (Piece.empty()) return;
    std::string WithSeparator;
    IncludeTrailingBackslash(Piece, WithSeparator);
    Folder += WithSeparator;
}

// Trunc(Done / Total x 100); 100 when there is nothing to do.
int32_t PercentOf(int64_t Done, int64_t Total) {
    if (Total <= 0) return 100;
    // The division comes first and in long double, so a large Done cannot overflow as Done * 100
    // would. 1 of 3 gives 33; the cap holds the answer at 100 when Done runs past Total, as it can
    // when a file grew after Total was taken.
    long double Ratio = static_cast<long double>(Done) / static_cast<long double>(Total);
    return static_cast<int32_t>(std::min<long double>(Ratio * 100.0L, 100.0L));
}

// The most bytes one stored chunk of a backup copy may hold: a chunk of the
// file, compressed or not (deflate adds a few bytes to data it cannot shrink).
constexpr int32_t kMaxStoredChunk = BVX_BACKUP_CHUNK + BVX_BACKUP_CHUNK / 8;

}  // namespace

// ---- construction ----

const TBVXTableFileManager::ClassRef& TBVXTableFileManager::ClassType() {
    static const ClassRef Ref("TBVXTableFileManager", nullptr, nullptr);
    return Ref;
}

// Only the three staging streams are made here. The file names, the encryption keys and the cache
// size come with InitHeader, so that has to run before a header is read or written.
TBVXTableFileManager::TBVXTableFileManager(TBVXTableManager* AOwner)
    : Owner(AOwner),
      HeaderStream(std::make_unique<TBVXMemoryStream>()),
      ReadStream(std::make_unique<TBVXMemoryStream>()),
      WriteStream(std::make_unique<TBVXMemoryStream>()) {}

TBVXTableFileManager::~TBVXTableFileManager() {
    // The file kind's header fields can be written only while the whole
    // object stands: whoever frees an open file closes it first. Here the
    // file is only let go.
    try {
        // Whatever is raised here is swallowed: an exception that leaves a destructor ends the
        // process.
        FileStream.reset();
        DropBuffers(false);
    } catch (...) {
    }
}

// ---- plain methods ----

TBVXEngineManager* TBVXTableFileManager::GetEngineManager() {
    return Owner->GetEngineManager();
}

TBVXLocalSession& TBVXTableFileManager::GetSessionManager() {
    return Owner->GetSessionManager();
}

TBVXDatabaseContainer& TBVXTableFileManager::GetDatabase() {
    return Owner->GetDatabase();
}

// The cases are tested from the narrowest on, and the first that fits decides. A temporary table's
// working copy is left out of the temporary case and goes where the database's own tables go. In
// memory the pieces are a name space instead of a real path: client C1 and database Sales give C1,
// Sales for a shared table, with Temporary added for a temporary one.
std::string TBVXTableFileManager::GetFolder() {
    TBVXBaseTable& Table = *Owner->Table;
    TBVXLocalSession& Session = GetSessionManager();
    TBVXDatabaseContainer& Database = GetDatabase();
    const bool InMemory = Owner->FileManager->GetInMemory();
    std::string Folder;
    if (Owner->IsInformationTable()) {
        AppendPiece(Folder, Session.GetEngineSession().ClientID);
        AppendPiece(Folder, std::to_string(Session.GetSessionNumber()));
        AppendPiece(Folder, Session.GetEngineSession().SessionName);
        AppendPiece(Folder, Database.Name);
        AppendPiece(Folder, "Information");
    } else if (Table.Internal || (Table.Temporary && !Table.WorkingCopy)) {
        if (InMemory) {
            AppendPiece(Folder, Session.GetEngineSession().ClientID);
            AppendPiece(Folder, Database.Name);
            AppendPiece(Folder, "Temporary");
        } else {
            AppendPiece(Folder, Session.GetSettings().TempTablesPath());
        }
    } else if (!InMemory) {
        AppendPiece(Folder, Owner->GetDatabasePath());
    } else if (Database.SessionPrivate) {
        // The session number and name keep sessions of one client apart. The shared case below
        // leaves them out, so that those sessions meet at the same files.
        AppendPiece(Folder, Session.GetEngineSession().ClientID);
        AppendPiece(Folder, std::to_string(Session.GetSessionNumber()));
        AppendPiece(Folder, Session.GetEngineSession().SessionName);
        AppendPiece(Folder, Database.Name);
    } else {
        AppendPiece(Folder, Session.GetEngineSession().ClientID);
        AppendPiece(Folder, Database.Name);
    }
    return Folder;
}

// A folder that is not empty ends in its separator, so the base name is simply appended. The path
// is worked out anew on each call and follows a change of the table, session or settings.
std::string TBVXTableFileManager::GetFileName() {
    return GetFolder() + FileBaseName;
}

std::string TBVXTableFileManager::GetOldFileName() {
    return GetFileName() + GetSessionManager().GetSettings().OldExtension();
}

void TBVXTableFileManager::SetExtension(const std::string& Ext) {
    // While the file is open its name stays as it is, so that GetFileName goes on naming the file
    // that the stream belongs to.
    if (IsOpen() || Ext == CurrentExtension) return;
    std::string Name;
    ReplaceFileExtension(FileBaseName, CurrentExtension, Ext, Name);
    FileBaseName = Name;
    CurrentExtension = Ext;
}

bool TBVXTableFileManager::FileExists() {
    // An internal table's file is reported as absent even when one of that name exists, which
    // sends Open down the path that creates it.
    if (Owner->Table->Internal) return false;
    return Owner->FileManager->FileExists(GetFileName());
}

int32_t TBVXTableFileManager::GetNextFreeBlock() const {
    // Freed blocks are used before the file grows: with a list head of 7 and a next number of 20
    // the answer is 7, with a head of 0 it is 20. Block numbers start at 1, so 0 can stand for an
    // empty list.
    return FreeListHead != 0 ? FreeListHead : NextBlockNumber;
}

void TBVXTableFileManager::SetFreeListHead(int32_t N) {
    if (N == FreeListHead) return;
    FreeListHead = N;
    HeaderModified = true;
}

// Under an exclusive lock nobody else changes the file, so changes may wait in memory; otherwise
// BeginAccess has to look for the changes of others. This also ends transaction mode, so commit
// and rollback call it last.
void TBVXTableFileManager::UpdateAccessMode() {
    AccessMode =
        Owner->Table->HoldsLock(LOCK_EXCLUSIVE) ? BVX_ACCESS_BUFFERED : BVX_ACCESS_IMMEDIATE;
}

// ---- the header ----

void TBVXTableFileManager::CheckFull() {
    CheckFullAt(Owner->FileManager->GetMaxFileSize());
}

void TBVXTableFileManager::CheckFullAt(int64_t Limit) {
    // Block N ends at the data start plus N block sizes, so this is where the file would end with
    // one more block. With data from 1024 on, blocks of 4096 and a next number of 3 it is 13312,
    // and a limit of exactly 13312 still passes. The factors are widened before they are
    // multiplied, since the product can exceed 32 bits.
    const int64_t End =
        static_cast<int64_t>(GetDataStart()) +
        static_cast<int64_t>(GetBlockSize()) * static_cast<int64_t>(NextBlockNumber);
    if (End > Limit || NextBlockNumber == std::numeric_limits<int32_t>::max())
        RaiseError(TBVXErrorMessage::ObjectFull,
                   {Owner->Table->GetTypeName(), Owner->Table->GetName(), GetFileName()});
}

int32_t TBVXTableFileManager::GetHeaderSize() {
    return BVX_BASE_HEADER_SIZE;
}

void TBVXTableFileManager::ReadHeader(bool Check) {
    TBVXBaseTable& Table = *Owner->Table;
    ReadHeaderOnce(Check);
    // A repair goes on with the mark set: VerifyHeader reports it and clears it.
    if (!WriteInProgress || (Table.ObjectState & BVX_STATE_REPAIRING) != 0) return;
    // The mark of a write that did not complete: a commit journal that its
    // writer left takes the files back to where they were before it.
    if (Owner->RecoverUnfinishedCommit()) ReadHeaderOnce(Check);
    // The mark is still set when nothing was recovered, and also when the header read again
    // carries it; in both cases the blocks cannot be relied on.
    if (WriteInProgress) Owner->RaiseWriteIncompleteError();
}

// The file's section covers just the seek and the read; deciphering and parsing work on the
// private copy. The table's own setting decides on deciphering, because the header's flag lies
// inside the enciphered bytes. Header changes in memory that were not written are lost.
void TBVXTableFileManager::ReadHeaderOnce(bool Check) {
    TBVXBaseTable& Table = *Owner->Table;
    const int32_t Size = GetHeaderSize();
    {
        TBVXFileSection Section(FileStream.get());
        FileStream->Seek(0, 0);
        HeaderStream->SetSize(Size);
        int32_t Read = FileStream->Read(HeaderStream->Memory, Size);
        if (Read < Size) RaiseCorrupt("Error reading header from disk");
    }
    if (Table.Encrypted) {
        HeaderStream->SetPosition(0);
        HeaderStream->Decrypt(Size);
    }
    ReadHeaderFields();
    // This comes before CheckHeader, which sets the flag again when a repair corrects the
    // structure ID; the other way round that correction would never be written.
    HeaderModified = false;
    if (Check) CheckHeader();
}

void TBVXTableFileManager::ComposeHeader(bool IncrementCounter) {
    const int32_t Size = GetHeaderSize();
    HeaderStream->SetSize(Size);
    // Bytes that the fields do not reach go out as zeros instead of leftovers from an earlier
    // header.
    std::fill(HeaderStream->Memory, HeaderStream->Memory + Size, uint8_t{0});
    HeaderStream->SetPosition(0);
    WriteHeaderFields(IncrementCounter);
    if (Owner->Table->Encrypted) {
        HeaderStream->SetPosition(0);
        HeaderStream->Encrypt(Size);
    }
}

// Gives the header's bytes as ClearHeaderWrite would write them now, without touching the file.
// The mark is taken off just for the composing and then put back, and the change counter stays as
// it is.
std::vector<uint8_t> TBVXTableFileManager::ClearedHeader() {
    const bool Marked = WriteInProgress;
    WriteInProgress = false;
    ComposeHeader(false);
    WriteInProgress = Marked;
    return std::vector<uint8_t>(HeaderStream->Memory, HeaderStream->Memory + GetHeaderSize());
}

// Takes no section of its own: MarkHeaderWrite and ClearHeaderWrite hold the file's section around
// the call, so that nothing moves the position between the seek and the write.
void TBVXTableFileManager::ComposeAndWriteHeader(bool IncrementCounter) {
    const int32_t Size = GetHeaderSize();
    ComposeHeader(IncrementCounter);
    FileStream->Seek(0, 0);
    if (FileStream->Write(HeaderStream->Memory, Size) != Size)
        RaiseCorrupt("Error flushing header to disk");
}

// Writes in the order mark, blocks, cleared mark. A stop anywhere in between leaves the mark in
// the file, where the next ReadHeader finds it. Temporary and internal tables go without the mark
// and without the syncs. While AwaitingStand is set nothing is written; ClearHeaderWrite,
// ReloadHeader and a rollback reset it.
void TBVXTableFileManager::WriteHeader(bool FlushToDisk) {
    if (!NeedsHeaderWrite() || AwaitingStand) return;
    TBVXBaseTable& Table = *Owner->Table;
    const bool Permanent = !(Table.Internal || Table.Temporary);
    const bool Sync = FlushToDisk && Permanent;
    if (Permanent) {
        // The mark reaches the disk before any block of this write.
        MarkHeaderWrite();
        if (Sync) SyncFile();
    }
    WritePendingBlocks();
    // Every block is on the disk before the mark is cleared.
    if (Sync) SyncFile();
    ClearHeaderWrite();
    // Without this last sync a power loss could bring back the marked header, and a finished write
    // would be taken for an interrupted one.
    if (Sync) SyncFile();
}

// Repeated calls do nothing until ClearHeaderWrite or ReloadHeader resets HeaderMarked. When
// FlushForSpace has marked the file already, the later WriteHeader so neither writes the mark nor
// raises the change counter a second time.
void TBVXTableFileManager::MarkHeaderWrite() {
    if (HeaderMarked) return;
    TBVXFileSection Section(FileStream.get());
    WriteInProgress = true;
    ComposeAndWriteHeader(true);
    HeaderMarked = true;
}

// The scratch file's blocks go first, then those still cached. A block that was read back was
// forgotten by the scratch file, so its older bytes are not written. WriteSpilledBlocks takes the
// same section again while it is held here, so sections must nest.
void TBVXTableFileManager::WritePendingBlocks() {
    TBVXFileSection Section(FileStream.get());
    WriteSpilledBlocks();
    FlushBlocks();
}

// Composes the header anew, so the free list and block count it writes are those after the blocks
// were written. The flags below change only once the write has returned: if it raises, the file
// still counts as marked.
void TBVXTableFileManager::ClearHeaderWrite() {
    TBVXFileSection Section(FileStream.get());
    WriteInProgress = false;
    ComposeAndWriteHeader(false);
    HeaderMarked = false;
    AwaitingStand = false;
    HeaderModified = false;
}

void TBVXTableFileManager::SyncFile() {
    TBVXFileSection Section(FileStream.get());
    FileStream->Flush();
}

// Writes changed blocks to the table file before any commit. The mark is not cleared here: it
// stays in the file until a later WriteHeader finishes, and a stop before that is seen as an
// unfinished write.
void TBVXTableFileManager::FlushForSpace() {
    TBVXBaseTable& Table = *Owner->Table;
    if (!(Table.Internal || Table.Temporary)) {
        Owner->MarkFilesForWrite();
        MarkHeaderWrite();
    }
    WritePendingBlocks();
}

// Takes the header from the file again and drops the cached blocks. With HeaderMarked reset, the
// next write marks the file anew and raises the counter again.
void TBVXTableFileManager::ReloadHeader() {
    // A mark this manager left stays on the disk: the write did not complete.
    HeaderMarked = false;
    AwaitingStand = false;
    ReadHeader(false);
    DropBuffers(true);
}

// Sets the header in memory to that of a file without blocks and writes nothing. Opening runs it
// before the file's own values are read; renaming, moving and deleting run it for the file names.
// ChangeCounter is not touched, so a table that is emptied goes on counting and other sessions
// still notice the change.
void TBVXTableFileManager::InitHeader() {
    ++HeaderModified.Changes;
    TBVXBaseTable& Table = *Owner->Table;
    TBVXEngineManagerSettings& Settings = GetSessionManager().GetSettings();
    if (!IsOpen()) {
        // The names follow the table's stored name until the file is open.
        FileBaseName = Table.StoredName.empty() ? Table.Name : Table.StoredName;
        // SetExtension returns early when the extension has not changed. Without this a second
        // call would leave the fresh base name with no extension at all.
        CurrentExtension.clear();
    }
    std::string Ext;
    GetFileExtension(Ext);
    SetExtension(Ext);
    StructureID = Table.StructureID;
    SignatureDigest.Assign(Settings.SignatureDigest());
    // CheckHeader accepts no other value than 0.
    CharacterSet = 0;
    Encrypted = Table.Encrypted;
    PasswordDigest.Assign(Settings.EncryptionPasswordDigest());
    WriteInProgress = false;
    // All three streams need the key before the first header or block passes through them, so this
    // has to come before ReadHeader on an encrypted table.
    if (Encrypted) {
        HeaderStream->SetEncryptionKey(PasswordDigest);
        ReadStream->SetEncryptionKey(PasswordDigest);
        WriteStream->SetEncryptionKey(PasswordDigest);
    }
    // This is the number the next appended block gets, so the file counts one block less: 1 means
    // none.
    NextBlockNumber = 1;
    FreeListHead = 0;
    TruncatePending = false;
    UpdateAccessMode();
    ClearStatistics();
    SizeCache();
}

// The fields have no tags: their order and widths alone say what each byte is. WriteHeaderFields
// must keep the same order, and a change to either makes existing files unreadable.
void TBVXTableFileManager::ReadHeaderFields() {
    ++HeaderModified.Changes;
    TBVXMemoryStream& S = *HeaderStream;
    S.SetPosition(0);
    StructureID = S.ReadCardinal();
    SignatureDigest.ReadFromStream(S);
    CharacterSet = S.ReadInteger();
    Encrypted = S.ReadBoolean();
    PasswordDigest.ReadFromStream(S);
    ChangeCounter = S.ReadInteger();
    FreeListHead = S.ReadInteger();
    NextBlockNumber = S.ReadInteger();
    WriteInProgress = S.ReadBoolean();
}

void TBVXTableFileManager::CheckHeader() {
    TBVXBaseTable& Table = *Owner->Table;
    TBVXEngineManagerSettings& Settings = GetSessionManager().GetSettings();
    if (Table.Encrypted && !Encrypted)
        Owner->RaiseMetadataError(
            "The encryption status does not match the encryption status in the configuration or "
            "catalog");
    if (Table.Encrypted && !PasswordDigest.SameDigest(Settings.EncryptionPasswordDigest()))
        Owner->RaiseMetadataError(
            "The encryption password does not match the default or current engine encryption "
            "password, which may be caused by the character set not matching the character set "
            "in use by the engine");
    if (CharacterSet != 0)
        Owner->RaiseMetadataError(
            "The character set does not match the character set in use by the engine");
    // The signature is put to the settings to judge instead of being compared here, since more
    // than one signature can be accepted, the default or the current one.
    if (!Settings.SignatureMatches(SignatureDigest))
        Owner->RaiseMetadataError(
            "The signature does not match the default or current engine signature");
    if ((Table.ObjectState & BVX_STATE_CREATING) == 0 && StructureID != Table.StructureID) {
        // A change of the definition that committed in the catalog but was
        // cut off before the files recorded the new structure ID leaves files
        // that no open accepts: a repair takes them under the catalog's
        // structure ID, and its verification then rebuilds what disagrees.
        if ((Table.ObjectState & BVX_STATE_REPAIRING) == 0)
            Owner->RaiseMetadataError(
                "The internal structure does not match the structure in the catalog");
        ReportVerifyError("Invalid structure ID", nullptr, true);
        StructureID = Table.StructureID;
        HeaderModified = true;
    }
}

void TBVXTableFileManager::WriteHeaderFields(bool IncrementCounter) {
    ++HeaderModified.Changes;
    // The parameter of the same name hides the function, hence the qualified call. The counter
    // rises in memory as well as in the file, so that this manager's next CheckChangeCounter does
    // not take its own write for that of another session.
    if (IncrementCounter) dbengine::IncrementCounter(ChangeCounter, 1);
    TBVXMemoryStream& S = *HeaderStream;
    S.WriteCardinal(StructureID);
    SignatureDigest.WriteToStream(S);
    S.WriteInteger(CharacterSet);
    S.WriteBoolean(Encrypted);
    PasswordDigest.WriteToStream(S);
    S.WriteInteger(ChangeCounter);
    S.WriteInteger(FreeListHead);
    S.WriteInteger(NextBlockNumber);
    S.WriteBoolean(WriteInProgress);
}

void TBVXTableFileManager::CopyHeaderFields(TBVXTableFileManager&) {}

// The words have fixed places that RestoreHeaderFields reads by index, so both must change
// together. The unsigned structure ID passes through a signed word: 4294967295 is kept as -1 and
// comes back unchanged.
void TBVXTableFileManager::SaveHeaderFields(THeaderFields& Into) {
    Into.Signature = SignatureDigest.Digest;
    Into.Password = PasswordDigest.Digest;
    Into.Words.assign({static_cast<int32_t>(StructureID), CharacterSet, Encrypted, ChangeCounter,
                       FreeListHead, NextBlockNumber, WriteInProgress});
}

void TBVXTableFileManager::RestoreHeaderFields(const THeaderFields& From) {
    ++HeaderModified.Changes;
    // A digest goes through the header as its 16 bytes.
    SignatureDigest.Digest = From.Signature;
    SignatureDigest.Digest.resize(16);
    PasswordDigest.Digest = From.Password;
    PasswordDigest.Digest.resize(16);
    const std::vector<int32_t>& Words = From.Words;
    // With too few words only the digests are taken over and the number fields keep their values.
    // More words than the common ones are accepted and left unread here.
    if (Words.size() < kCommonHeaderWords) return;
    StructureID = static_cast<uint32_t>(Words[0]);
    CharacterSet = Words[1];
    Encrypted = Words[2] != 0;
    ChangeCounter = Words[3];
    FreeListHead = Words[4];
    NextBlockNumber = Words[5];
    WriteInProgress = Words[6] != 0;
}

// Raises the counter in memory when there is something to write: a changed header, queued blocks
// or blocks in the scratch file. With nothing to write it stays, and other sessions keep their
// caches.
void TBVXTableFileManager::IncrementChangeCounter() {
    if (HeaderModified || PendingCount > 0 || HasSpilledBlocks()) {
        dbengine::IncrementCounter(ChangeCounter, 1);
        ++HeaderModified.Changes;
    }
}

void TBVXTableFileManager::AddBlock() {
    // At the highest number CheckFull is sure to raise, so the increment cannot overflow. The
    // limit on the file's size is not tested on other calls; that takes a CheckFull of its own.
    if (NextBlockNumber == std::numeric_limits<int32_t>::max()) CheckFull();
    ++NextBlockNumber;
    HeaderModified = true;
}

// ---- errors ----

void TBVXTableFileManager::RaiseCorrupt(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::ObjectCorrupt,
               {Owner->Table->GetTypeName(), Owner->Table->GetName(), Detail});
}

void TBVXTableFileManager::RaiseCorruptWithNoun(const char* Format) {
    std::string Noun;
    GetBlockNoun(Noun);
    const std::string Detail = FormatText(Format, {Noun});
    RaiseCorrupt(Detail);
    // An override must raise; should one return, the base raises anyway.
    TBVXTableFileManager::RaiseCorrupt(Detail);
}

void TBVXTableFileManager::RaiseBackupReadError() {
    RaiseBackupFailure(FormatText("Error reading the file %s", {GetFileName()}));
}

void TBVXTableFileManager::RaiseBackupWriteError() {
    RaiseBackupFailure(FormatText("Error writing the file %s to the backup", {GetFileName()}));
}

void TBVXTableFileManager::RaiseBackupError(const std::string& Detail) {
    RaiseBackupFailure(
        FormatText("Unknown error occurred with the file %s (%s)", {GetFileName(), Detail}));
}

void TBVXTableFileManager::RaiseRestoreReadError() {
    RaiseRestoreFailure(FormatText("Error reading the file %s from the backup", {GetFileName()}));
}

void TBVXTableFileManager::RaiseRestoreWriteError() {
    RaiseRestoreFailure(FormatText("Error writing the backup to the file %s", {GetFileName()}));
}

void TBVXTableFileManager::RaiseRestoreError(const std::string& Detail) {
    RaiseRestoreFailure(
        FormatText("Unknown error occurred with the file %s (%s)", {GetFileName(), Detail}));
}

// The error code matters: BackupCopy knows by it that an error is already in its final form and
// does not wrap it again. RaiseRestoreFailure does the same for RestoreCopy.
void TBVXTableFileManager::RaiseBackupFailure(const std::string& Detail) {
    TBVXDatabaseContainer& Database = GetDatabase();
    RaiseError(TBVXErrorMessage::BackupError, {Database.GetTypeName(), Database.Name, Detail});
}

void TBVXTableFileManager::RaiseRestoreFailure(const std::string& Detail) {
    TBVXDatabaseContainer& Database = GetDatabase();
    RaiseError(TBVXErrorMessage::RestoreError, {Database.GetTypeName(), Database.Name, Detail});
}

// ---- verification ----

void TBVXTableFileManager::ReportVerifyError(const std::string& Detail,
                                             const TBVXConfigObject* Object, bool Repair) {
    TBVXBaseTable& Table = *Owner->Table;
    // The outcome follows from Repair alone; the callers here report first and correct afterwards.
    const std::string Outcome = Repair ? "Fixed" : "Not Fixed";
    std::string Text;
    if (!Object)
        Text = FormatText("Verification error for the %s %s file %s (%s) - %s",
                          {Table.GetName(), Table.GetTypeName(), GetFileName(), Detail, Outcome});
    else
        Text = FormatText("Verification error for the %s %s in the %s %s file %s (%s) - %s",
                          {Object->GetTypeName(), Object->GetName(), Table.GetName(),
                           Table.GetTypeName(), GetFileName(), Detail, Outcome});
    // A finding is logged and not raised, so the verification goes on to the next one.
    GetSessionManager().GetEngineSession().LogMessage(Text);
}

// False (the blocks cannot be checked) when the header counts blocks that
// the file does not hold and Repair does not give them up.
bool TBVXTableFileManager::VerifyHeader(bool& Repaired, bool Repair) {
    Repaired = false;
    std::string Noun;
    GetBlockNoun(Noun);
    auto Report = [&](const std::string& Detail) {
        ReportVerifyError(Detail, nullptr, Repair);
        // Set for each finding, also when Repair is false and nothing gets changed: to the caller
        // it means that something was wrong.
        Repaired = true;
        if (Repair) HeaderModified = true;
    };
    // Expected is a next block number, one more than the count that the message shows. For a file
    // of 10 blocks it is 11, and a header holding 14 is reported as a count of 13.
    auto CheckCount = [&](int64_t Expected) {
        if (NextBlockNumber == Expected) return;
        Report(FormatText("Invalid total %s count (%s)",
                          {Noun, std::to_string(static_cast<int64_t>(NextBlockNumber) - 1)}));
        if (Repair) NextBlockNumber = static_cast<int32_t>(Expected);
    };
    TBVXFileSection Section(FileStream.get());
    if (WriteInProgress) {
        Report("Write interrupted");
        if (Repair) WriteInProgress = false;
    }
    const int64_t DataStart = GetDataStart();
    const int64_t BlockSize = GetBlockSize();
    const int64_t Size = FileStream->GetSize();
    // Blocks the header counts beyond the end of the file cannot be read:
    // unless they are given up here (a repair), the blocks go unchecked.
    if (Size <= DataStart) {
        // A file that ends at or before the data start has no blocks, so the next number must be 1
        // and the free list empty.
        CheckCount(1);
        if (FreeListHead != 0) {
            Report(FormatText("Invalid free %s list pointer (%s)",
                              {Noun, std::to_string(FreeListHead)}));
            if (Repair) FreeListHead = 0;
        }
        return NextBlockNumber <= 1;
    }
    // The blocks a block number can reach; a longer file keeps its tail.
    int64_t Blocks =
        std::min<int64_t>((Size - DataStart) / BlockSize, std::numeric_limits<int32_t>::max() - 1);
    // With data from 1024 on, blocks of 4096 and a size of 11000 there are 2 whole blocks and 1784
    // bytes over; a repair cuts the file to 9216.
    if ((Size - DataStart) % BlockSize != 0) {
        Report(FormatText("Invalid %s boundary detected", {Noun}));
        if (Repair) FileStream->SetSize(DataStart + Blocks * BlockSize);
    }
    CheckCount(Blocks + 1);
    // Tested after the count was put right, so that a head among blocks just given up is caught:
    // with the next number corrected from 14 to 11, a head of 12 is now invalid.
    if (FreeListHead < 0 || FreeListHead >= NextBlockNumber) {
        Report(
            FormatText("Invalid free %s list pointer (%s)", {Noun, std::to_string(FreeListHead)}));
        if (Repair) FreeListHead = 0;
    }
    // A header that counts too few blocks still passes, since every block it counts can be read;
    // one that counts too many fails unless the repair lowered it.
    return NextBlockNumber <= Blocks + 1;
}

bool TBVXTableFileManager::VerifyBlocks(bool& Repaired, bool) {
    Repaired = false;
    return true;
}

bool TBVXTableFileManager::Verify(bool& Repaired, bool Repair) {
    bool HeaderRepaired = false;
    bool BlocksRepaired = false;
    bool Result = VerifyHeader(HeaderRepaired, Repair);
    // The blocks are looked at only when the header's count fits the file; otherwise the check
    // would read beyond its end.
    if (Result) Result = VerifyBlocks(BlocksRepaired, Repair);
    Repaired = HeaderRepaired || BlocksRepaired;
    return Result;
}

// ---- open and close ----

void TBVXTableFileManager::Open() {
    TBVXBaseTable& Table = *Owner->Table;
    // FileBaseName has to be set before this call, since both the test and the creation go by
    // GetFileName.
    if (FileExists() && !Table.Internal) {
        OpenExisting();
        return;
    }
    const bool Transient = Table.Internal || Table.Temporary;
    FileStream = Owner->FileManager->CreateFile(GetFileName(), Transient, Table.Internal, false);
    try {
        // CREATE TABLE makes the files of a new table: nothing was missing.
        const bool Creating = (Table.ObjectState & BVX_STATE_CREATING) != 0;
        if (!Owner->FileManager->GetInMemory() && !Transient && !Owner->Restoring && !Creating)
            GetSessionManager().LogEvent(
                0, fcOpenTable,
                FormatText("The table file %s was not present on disk and was automatically "
                           "created",
                           {GetFileName()}));
        InitHeader();
        // InitHeader leaves the flag alone, so it is set here to have the first header written.
        HeaderModified = true;
        WriteHeader(!Transient);
        // A new file's name is an entry of its folder, which syncing the file itself need not make
        // durable.
        if (!Transient) Owner->FileManager->SyncFolder(GetFileName());
    } catch (...) {
        FileStream.reset();
        throw;
    }
}

void TBVXTableFileManager::OpenExisting() {
    if (IsOpen()) return;
    TBVXBaseTable& Table = *Owner->Table;
    FileStream = Owner->FileManager->OpenFile(GetFileName(), false, Table.ReadOnly, false);
    try {
        if (!Table.ReadOnly && FileStream->GetReadOnly()) Table.ReadOnly = true;
        // Brings the encryption keys that ReadHeader needs; the defaults it sets are then replaced
        // by the file's own values.
        InitHeader();
        ReadHeader(true);
    } catch (...) {
        // A file that cannot be read as this table's stays closed.
        FileStream.reset();
        DropBuffers(false);
        throw;
    }
}

void TBVXTableFileManager::Revalidate() {
    CheckChangeCounter();
    UpdateAccessMode();
}

// True when another session changed the file and the cache was dropped. The number is kept aside
// first because ReadHeader overwrites it, and any difference counts, so a counter that wraps does
// no harm. Reading replaces the header in memory, so header changes must be written before this is
// called.
bool TBVXTableFileManager::CheckChangeCounter() {
    const int32_t Remembered = ChangeCounter;
    ReadHeader(false);
    if (ChangeCounter == Remembered) return false;
    DropBuffers(false);
    return true;
}

bool TBVXTableFileManager::Park() {
    return FileStream && Owner->FileManager->ParkStream(*FileStream);
}

bool TBVXTableFileManager::Resume() {
    return FileStream && Owner->FileManager->ResumeStream(*FileStream, GetFileName());
}

void TBVXTableFileManager::RevalidateResumed() {
    const int32_t Remembered = ChangeCounter;
    // Unlike CheckChangeCounter this checks the header against the catalog and settings again, as
    // an opening does.
    ReadHeader(true);
    if (ChangeCounter != Remembered) DropBuffers(false);
    UpdateAccessMode();
}

void TBVXTableFileManager::KeepSmallCache(int32_t Most) {
    // Either measure is enough: with Most at 100, 101 buffers or 801 slots empty the whole cache,
    // which is not trimmed down to Most but started afresh by SizeCache.
    if (BufferCount <= Most && BufferSlots.size() <= static_cast<size_t>(Most) * 8) return;
    DropBuffers(false);
    BufferSlots.clear();
    // Clearing a vector keeps its memory; this asks for it to be given back.
    BufferSlots.shrink_to_fit();
    SlotsUsed = 0;
    LastFound = nullptr;
    Scanning = false;
    Buckets.clear();
    BucketCount = 0;
    SizeCache();
}

void TBVXTableFileManager::Close() {
    if (!IsOpen()) return;
    try {
        // Only changes held back under an exclusive lock are written on closing, and without a
        // sync. In a transaction nothing is written here: its changes go with the buffers.
        if (AccessMode == BVX_ACCESS_BUFFERED) WriteHeader(false);
    } catch (...) {
        // The file is let go even when the write failed, so the manager ends up closed, and the
        // error still reaches the caller.
        FileStream.reset();
        DropBuffers(false);
        throw;
    }
    FileStream.reset();
    DropBuffers(false);
    // The staging streams keep their memory between runs while the file is open.
    ReadStream->SetCapacity(0);
    WriteStream->SetCapacity(0);
}

void TBVXTableFileManager::BeginAccess() {
    // The other modes need no look: buffered mode has the exclusive lock, and a transaction began
    // with its own check or write.
    if (AccessMode == BVX_ACCESS_IMMEDIATE) CheckChangeCounter();
}

void TBVXTableFileManager::StartTransaction() {
    // Changes that were waiting under the exclusive lock are written before the transaction
    // begins. A rollback goes back to what the file holds, so they would otherwise be lost with
    // the transaction's own.
    if (AccessMode != BVX_ACCESS_IMMEDIATE)
        WriteHeader(false);
    else
        CheckChangeCounter();
    AccessMode = BVX_ACCESS_TRANSACTION;
}

void TBVXTableFileManager::CommitTransaction(bool FlushToDisk, bool TrimCache) {
    // If this raises, the access mode is still that of the transaction, and a rollback can follow.
    WriteHeader(FlushToDisk);
    if (TrimCache) this->TrimCache(false);
    UpdateAccessMode();
}

// Blocks are not undone one by one: the header is read from the file again and the cached blocks
// are dropped. Where a mark was left in the file, ReadHeader turns to the recovery first.
void TBVXTableFileManager::RollbackTransaction() {
    AwaitingStand = false;
    ReadHeader(false);
    DropBuffers(true);
    UpdateAccessMode();
}

// ---- names and copies on disk ----

void TBVXTableFileManager::RenameFile(const std::string& NewBaseName) {
    InitHeader();
    if (!FileExists()) return;
    // The bytes are durable before the name is: a power loss never leaves
    // the new name on a file whose blocks never reached the disk.
    Owner->FileManager->SyncFile(GetFileName());
    // NewBaseName comes without an extension; the current one is added.
    Owner->FileManager->RenameFile(GetFileName(), GetFolder() + NewBaseName + CurrentExtension);
}

void TBVXTableFileManager::SaveOldCopy(bool MoveFile) {
    TBVXFileManager& Files = *Owner->FileManager;
    if (MoveFile) {
        InitHeader();
        // An earlier old copy goes even when there is no file to take its place. A later restore
        // then finds none and leaves the table without a file, as it was at the time of saving.
        if (Files.FileExists(GetOldFileName())) Files.DeleteFile(GetOldFileName());
        if (Files.FileExists(GetFileName())) Files.RenameFile(GetFileName(), GetOldFileName());
        return;
    }
    std::unique_ptr<TBVXFileStream> Old = Files.CreateFile(GetOldFileName(), true, false, false);
    // This way needs the file open, where moving works by name. The copy's bytes are flushed
    // before its folder entry is synced.
    CopyFileRange(*FileStream, 0, *Old, 0, FileStream->GetSize());
    Old->Flush();
    Files.SyncFolder(GetOldFileName());
}

void TBVXTableFileManager::RestoreOldCopy(bool MoveFile) {
    TBVXFileManager& Files = *Owner->FileManager;
    if (MoveFile) {
        InitHeader();
        // The file is deleted even when no old copy exists, which is the state that SaveOldCopy
        // leaves for a table that had no file.
        if (Files.FileExists(GetFileName())) Files.DeleteFile(GetFileName());
        if (Files.FileExists(GetOldFileName())) Files.RenameFile(GetOldFileName(), GetFileName());
        return;
    }
    if (!Files.FileExists(GetOldFileName())) return;
    std::unique_ptr<TBVXFileStream> Old = Files.OpenFile(GetOldFileName(), true, true, false);
    // Emptied first, so that a file longer than the old copy keeps no tail. The header fields and
    // cached blocks in memory are not refreshed here; ReloadHeader does that.
    FileStream->SetSize(0);
    CopyFileRange(*Old, 0, *FileStream, 0, Old->GetSize());
    FileStream->Flush();
}

void TBVXTableFileManager::DeleteOldCopy() {
    // Run for the names it sets, as in DeleteFile.
    InitHeader();
    TBVXFileManager& Files = *Owner->FileManager;
    if (Files.FileExists(GetOldFileName())) Files.DeleteFile(GetOldFileName());
}

void TBVXTableFileManager::DeleteFile() {
    InitHeader();
    TBVXFileManager& Files = *Owner->FileManager;
    if (Files.FileExists(GetFileName())) Files.DeleteFile(GetFileName());
}

void TBVXTableFileManager::Empty() {
    EmptyKeeping(false);
}

void TBVXTableFileManager::EmptyKeeping(bool KeepBuffers) {
    if (KeepBuffers)
        DropBlocksKeepingBuffers();
    else
        DropBuffers(false);
    // InitHeader sets the mode by the lock held, which would end a running transaction's mode; it
    // is put back afterwards.
    const uint8_t Mode = AccessMode;
    InitHeader();
    AccessMode = Mode;
    // The file is not cut now: the old blocks stay in it until the changes are written. This must
    // follow InitHeader, which resets the flag.
    TruncatePending = true;
    HeaderModified = true;
}

// The copy is a row of chunks, each a 4-byte length and its bytes, ended by a length of 0: an
// uncompressed file of 100 bytes in one read gives 100, the bytes, 0. With Skip only the 0 is
// written. False means that the progress step stopped the copy.
bool TBVXTableFileManager::BackupCopy(TBVXStream& Stream, int64_t& Done, bool Skip,
                                      int32_t CompressionLevel, int64_t Total) {
    bool Continue = true;
    // Each file's section is held only around its own seek and read or
    // write: never two files' sections at once (the lock order).
    auto* Target = dynamic_cast<TBVXFileStream*>(&Stream);
    try {
        if (!Skip) {
            TBVXLocalSession& Session = GetSessionManager();
            TBVXMemoryStream Chunk;
            TBVXMemoryStream Packed;
            Packed.Granularity = BVX_BACKUP_CHUNK;
            Chunk.SetSize(BVX_BACKUP_CHUNK);
            const int64_t Size = FileStream->GetSize();
            int64_t At = 0;
            do {
                Chunk.SetSize(BVX_BACKUP_CHUNK);
                int32_t Read = 0;
                {
                    TBVXFileSection Section(FileStream.get());
                    if (FileStream->Seek(At, 0) == At)
                        Read = FileStream->Read(Chunk.Memory, BVX_BACKUP_CHUNK);
                }
                // Also reached when the file has become shorter than the size taken above; without
                // it the loop would never get there. At least one read is made, so an empty file
                // ends here too.
                if (Read <= 0) RaiseBackupReadError();
                At += Read;
                Chunk.SetSize(Read);
                const uint8_t* Data = Chunk.Memory;
                int32_t Length = Read;
                if (CompressionLevel > 0) {
                    Session.GetCompressionManager().SetCompressionLevel(CompressionLevel);
                    Chunk.SetPosition(0);
                    Packed.SetSize(0);
                    Packed.SetPosition(0);
                    Session.GetCompressionManager().CompressStream(Chunk, Packed);
                    Data = Packed.Memory;
                    Length = Packed.Size();
                }
                {
                    TBVXFileSection TargetSection(Target);
                    if (Stream.WriteInt32(Length) != 4 || Stream.Write(Data, Length) != Length)
                        RaiseBackupWriteError();
                }
                // Plain bytes are counted, not the compressed ones, and RestoreCopy counts the
                // same way, so progress does not depend on the compression.
                Done += Read;
                Continue = Session.GetEngineSession().ProgressStep(PercentOf(Done, Total));
            } while (Continue && At < Size);
        }
        TBVXFileSection TargetSection(Target);
        // Written after a stopped copy as well, so that a reader of the stream finds its end.
        if (Stream.WriteInt32(0) != 4) RaiseBackupWriteError();
    } catch (const EBVXException& e) {
        if (e.ErrorCode == ErrorCodeOf(TBVXErrorMessage::BackupError)) throw;
        RaiseBackupError(e.ErrorMsg);
    } catch (const std::exception& e) {
        RaiseBackupError(e.what());
    }
    return Continue;
}

// Reads what BackupCopy wrote. The chunks do not say whether they are compressed, so
// CompressionLevel must be above 0 exactly when it was for the backup. A stop by the progress step
// leaves the file partly filled and the rest of the chunks unread in the stream.
bool TBVXTableFileManager::RestoreCopy(TBVXStream& Stream, int64_t& Done, int32_t CompressionLevel,
                                       int64_t Total) {
    bool Continue = true;
    // Each file's section is held only around its own seek and read or
    // write: never two files' sections at once (the lock order).
    auto* Source = dynamic_cast<TBVXFileStream*>(&Stream);
    try {
        TBVXLocalSession& Session = GetSessionManager();
        TBVXMemoryStream Chunk;
        TBVXMemoryStream Plain;
        Plain.Granularity = BVX_BACKUP_CHUNK;
        FileStream->SetSize(0);
        int64_t At = 0;
        while (Continue) {
            int32_t Length = 0;
            {
                TBVXFileSection SourceSection(Source);
                // A copy always ends with its 0: a missing length is a damaged copy.
                if (Stream.ReadInt32(Length) != 4) RaiseRestoreReadError();
                if (Length == 0) break;
                // The length is tested before memory is taken for it, so a damaged one cannot ask
                // for gigabytes. The bound leaves an eighth for chunks that compression made
                // longer: for a chunk of 65536 it would be 73728.
                if (Length < 0 || Length > kMaxStoredChunk) RaiseRestoreReadError();
                Chunk.SetSize(Length);
                if (Stream.Read(Chunk.Memory, Length) != Length) RaiseRestoreReadError();
            }
            const uint8_t* Data = Chunk.Memory;
            int32_t Count = Length;
            if (CompressionLevel > 0) {
                Chunk.SetPosition(0);
                Plain.SetSize(0);
                Plain.SetPosition(0);
                Session.GetCompressionManager().UncompressStream(Chunk, Plain, BVX_BACKUP_CHUNK);
                Data = Plain.Memory;
                Count = Plain.Size();
            }
            if (Count > 0) {
                TBVXFileSection Section(FileStream.get());
                // The position is set for each chunk, because the section is released in between
                // and another user of the stream may have moved it.
                if (FileStream->Seek(At, 0) != At || FileStream->Write(Data, Count) != Count)
                    RaiseRestoreWriteError();
                At += Count;
            }
            Done += Count;
            Continue = Session.GetEngineSession().ProgressStep(PercentOf(Done, Total));
        }
    } catch (const EBVXException& e) {
        if (e.ErrorCode == ErrorCodeOf(TBVXErrorMessage::RestoreError)) throw;
        RaiseRestoreError(e.ErrorMsg);
    } catch (const std::exception& e) {
        RaiseRestoreError(e.what());
    }
    return Continue;
}

}  // namespace dbengine
