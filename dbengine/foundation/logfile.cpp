// The event log: record encoding in 512-byte slots, appending with wrap-around
// under the log's locks, and reading from the oldest record to the newest.
#include "dbengine/foundation/logfile.h"

#include <algorithm>

#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/lockfile.h"

namespace dbengine {

namespace {

constexpr int32_t kRecordSize = TBVXLogEvent::RecordSize;
constexpr int32_t kHeaderSize = 4;
constexpr int32_t kRecordsPerBlock = 63;
constexpr int32_t kBlockSize = kRecordsPerBlock * kRecordSize;  // 32,256

// The limits of the record's strings.
constexpr int32_t kMaxDescription = 300;
constexpr int32_t kMaxProductType = 10;
constexpr int32_t kMaxUser = 30;
constexpr int32_t kMaxProcess = 30;
constexpr int32_t kMaxSessionName = 30;
constexpr int32_t kMaxSessionDescription = 60;
constexpr int32_t kMaxIPAddress = 16;
// The bytes of a record besides its texts: six int32 and two int64 fields,
// seven string prefixes and the Encrypted byte.
constexpr int32_t kFixedRecordBytes = 6 * 4 + 2 * 8 + 7 * 4 + 1;  // 69

// The offset of slot N (from 1) in the file.
int64_t SlotOffset(int64_t N) {
    return N * kRecordSize - (kRecordSize - kHeaderSize);
}

// The header as the ring can use it. A file holds whole records after its
// 4-byte header (a file shorter than that holds none), and the next write
// goes at most to the slot after the last of them: any other NextRecord
// comes from a damaged file and restarts the ring at slot 1, as a wrap does,
// for reads and writes alike, so that no write leaves never-written slots
// behind that would read back as events.
int32_t UsableNextRecord(int32_t NextRecord, int64_t FileSize) {
    const int64_t records = FileSize < kHeaderSize ? 0 : (FileSize - kHeaderSize) / kRecordSize;
    return NextRecord < 1 || NextRecord > records + 1 ? 1 : NextRecord;
}

int32_t CutLength(const std::string& S, int32_t Limit) {
    return static_cast<int32_t>(std::min<size_t>(S.size(), static_cast<size_t>(Limit)));
}

void WriteCutString(TBVXMemoryStream& Stream, const std::string& S, int32_t Length) {
    Stream.WriteInteger(Length);
    if (Length > 0) Stream.Write(S.data(), Length);
}

// The file's critical section for the life of the guard.
class TFileSection {
  public:
    explicit TFileSection(TBVXFileStream& Stream) : FStream(Stream) { FStream.EnterFile(); }
    ~TFileSection() { FStream.LeaveFile(); }
    TFileSection(const TFileSection&) = delete;
    TFileSection& operator=(const TFileSection&) = delete;

  private:
    TBVXFileStream& FStream;
};

}  // namespace

// ---- TBVXLogEvent ----

std::string TBVXLogEvent::GetCategoryName() const {
    switch (Category) {
        case static_cast<int32_t>(TBVXLogCategory::lcInformation):
            return "Information";
        case static_cast<int32_t>(TBVXLogCategory::lcWarning):
            return "Warning";
        case static_cast<int32_t>(TBVXLogCategory::lcError):
            return "Error";
        default:
            return "";
    }
}

std::string TBVXLogEvent::GetFunctionName() const {
    std::string name;
    dbengine::GetFunctionName(Function, name);
    return name;
}

void TBVXLogEvent::SaveToStream(TBVXMemoryStream& Stream) const {
    const int64_t start = Stream.Position();
    const int32_t productType = CutLength(ProductType, kMaxProductType);
    const int32_t user = CutLength(User, kMaxUser);
    const int32_t process = CutLength(Process, kMaxProcess);
    const int32_t sessionName = CutLength(SessionName, kMaxSessionName);
    const int32_t sessionDescription = CutLength(SessionDescription, kMaxSessionDescription);
    const int32_t ipAddress = CutLength(IPAddress, kMaxIPAddress);
    // With every text at its limit a record would need 545 bytes: the
    // Description gives up what the slot cannot hold (at least 267 bytes of
    // it always remain), so no record spills into the next slot.
    const int32_t room = kRecordSize - kFixedRecordBytes - productType - user - process -
                         sessionName - sessionDescription - ipAddress;
    const int32_t description = CutLength(Description, std::min(kMaxDescription, room));

    Stream.WriteInteger(Category);
    Stream.WriteInteger(Function);
    Stream.WriteInteger(ErrorCode);
    WriteCutString(Stream, Description, description);
    Stream.WriteInt64(LogTimeStamp);
    Stream.WriteCurrency(Version);
    Stream.WriteInteger(Build);
    WriteCutString(Stream, ProductType, productType);
    WriteCutString(Stream, User, user);
    WriteCutString(Stream, Process, process);
    Stream.WriteInteger(ThreadID);
    Stream.WriteInteger(SessionID);
    WriteCutString(Stream, SessionName, sessionName);
    WriteCutString(Stream, SessionDescription, sessionDescription);
    WriteCutString(Stream, IPAddress, ipAddress);
    Stream.WriteBoolean(Encrypted);

    static const uint8_t kZeros[kRecordSize] = {};
    const int64_t rest = start + kRecordSize - Stream.Position();
    if (rest > 0) Stream.Write(kZeros, static_cast<int32_t>(rest));
    Stream.Seek(start + kRecordSize, 0);
}

void TBVXLogEvent::LoadFromStream(TBVXMemoryStream& Stream) {
    // The slot is decoded through a window on it, so that no length, however
    // damaged, reads into the next record.
    const int32_t start = Stream.Position();
    const int32_t available = std::clamp(Stream.Size() - start, 0, kRecordSize);
    TBVXMemoryStream slot;
    if (available > 0) slot.AttachMemory(Stream.Memory + start, available, available);
    Category = slot.ReadInteger();
    Function = slot.ReadInteger();
    ErrorCode = slot.ReadInteger();
    slot.ReadString(Description);
    LogTimeStamp = slot.ReadInt64();
    Version = slot.ReadCurrency();
    Build = slot.ReadInteger();
    slot.ReadString(ProductType);
    slot.ReadString(User);
    slot.ReadString(Process);
    ThreadID = slot.ReadInteger();
    SessionID = slot.ReadInteger();
    slot.ReadString(SessionName);
    slot.ReadString(SessionDescription);
    slot.ReadString(IPAddress);
    Encrypted = slot.ReadBoolean();
    slot.DetachMemory();
    Stream.Seek(int64_t{start} + kRecordSize, 0);
}

// ---- TBVXLogManager ----

TBVXLogManager::TBVXLogManager(TBVXLog* ALog, TBVXFileManager* AFileManager,
                               TBVXLockManager* ALockManager)
    : Log(ALog),
      LockManager(ALockManager),
      FileManager(AFileManager),
      HeaderBuffer(std::make_unique<TBVXMemoryStream>()),
      ReadBuffer(std::make_unique<TBVXMemoryStream>()),
      RecordBuffer(std::make_unique<TBVXMemoryStream>()) {
    HeaderBuffer->SetCapacity(kHeaderSize);
    ReadBuffer->SetCapacity(kBlockSize);
    RecordBuffer->SetCapacity(kRecordSize);
}

TBVXLogManager::~TBVXLogManager() {
    try {
        Close();
    } catch (...) {
    }
}

std::string TBVXLogManager::GetLogFileName() {
    return LogFileName;
}

void TBVXLogManager::RaiseReadOnlyError() {
    RaiseError(TBVXErrorMessage::UpdateError,
               {Log->GetTypeName(), Log->GetName(), "The file is read-only"});
}

void TBVXLogManager::OpenLogFile() {
    const std::string name = GetLogFileName();
    if (FileManager->FileExists(name)) {
        Stream = FileManager->OpenFile(name, false, false, false);
        if (!Log->ReadOnly) Log->SetReadOnly(Stream->GetReadOnly());
    } else {
        Stream = FileManager->CreateFile(name, false, false, false);
    }
}

void TBVXLogManager::CloseLogFile() {
    Stream.reset();
}

void TBVXLogManager::Open() {
    if (IsOpen) return;
    OpenLogFile();
    IsOpen = true;
}

void TBVXLogManager::Close() {
    if (!IsOpen) return;
    CloseLogFile();
    IsOpen = false;
}

void TBVXLogManager::DeleteLogFile() {
    Close();
    FileManager->DeleteFile(GetLogFileName());
}

void TBVXLogManager::WriteEvent(const TBVXLogEvent& Event) {
    BeginWrite();
    try {
        RecordBuffer->SetPosition(0);
        Event.SaveToStream(*RecordBuffer);
        EndWrite();
    } catch (...) {
        try {
            CancelWrite();
        } catch (...) {
            // The write's own failure is the one to report.
        }
        throw;
    }
}

void TBVXLogManager::BeginRead() {
    if (LockManager->LockObject(*Log, LOCK_READ, -1)) {
        ++Readers;
        try {
            Refresh();
        } catch (...) {
            --Readers;
            LockManager->UnlockObject(*Log, LOCK_READ);
            throw;
        }
    } else {
        ++Readers;
    }
}

void TBVXLogManager::EndRead() {
    if (Readers <= 0) return;
    --Readers;
    if (Readers == 0) LockManager->UnlockObject(*Log, LOCK_READ);
}

bool TBVXLogManager::ReadFirstEvent(TBVXLogEvent& Event) {
    Wrapped = false;
    ReadPos = NextRecord < 1 ? 1 : NextRecord;
    if (!ReadBlock()) return false;
    Event.LoadFromStream(*ReadBuffer);
    return true;
}

bool TBVXLogManager::ReadNextEvent(TBVXLogEvent& Event) {
    if (ReadBuffer->Position() >= ReadBuffer->Size() && !ReadBlock()) return false;
    Event.LoadFromStream(*ReadBuffer);
    return true;
}

bool TBVXLogManager::Refresh() {
    const int32_t old = NextRecord;
    ReadHeader();
    if (NextRecord == old) return false;
    DoChange();
    return true;
}

void TBVXLogManager::ReadHeader() {
    TFileSection section(*Stream);
    const int64_t size = Stream->GetSize();
    // A file shorter than its header holds no records: it starts afresh.
    if (size >= kHeaderSize) {
        CheckTransfer(Stream->Seek(0, 0), 0, "seek in");
        HeaderBuffer->SetSize(kHeaderSize);
        CheckTransfer(Stream->Read(HeaderBuffer->Memory, kHeaderSize), kHeaderSize, "read");
        HeaderBuffer->SetPosition(0);
        NextRecord = HeaderBuffer->ReadInteger();
    }
    NextRecord = UsableNextRecord(NextRecord, size);
}

void TBVXLogManager::WriteHeader() {
    TFileSection section(*Stream);
    HeaderBuffer->SetPosition(0);
    HeaderBuffer->WriteInteger(NextRecord);
    CheckTransfer(Stream->Seek(0, 0), 0, "seek in");
    CheckTransfer(Stream->Write(HeaderBuffer->Memory, kHeaderSize), kHeaderSize, "write");
    Stream->Flush();
}

void TBVXLogManager::DoChange() {
    if (OnChange) OnChange(Log);
}

void TBVXLogManager::BeginWrite() {
    if (Log->ReadOnly) RaiseReadOnlyError();
    if (Writing) return;
    LockManager->LockObject(*Log, LOCK_TRANSACTION, -1);
    // From here on every failure gives the transaction lock back.
    Writing = true;
    try {
        ReadHeader();
    } catch (...) {
        try {
            CancelWrite();
        } catch (...) {
        }
        throw;
    }
}

void TBVXLogManager::EndWrite() {
    if (!Writing) return;
    LockManager->LockObject(*Log, LOCK_WRITE, -1);
    try {
        AppendRecord();
        WriteHeader();
    } catch (...) {
        try {
            LockManager->UnlockObject(*Log, LOCK_WRITE);
        } catch (...) {
        }
        throw;
    }
    LockManager->UnlockObject(*Log, LOCK_WRITE);
    LockManager->UnlockObject(*Log, LOCK_TRANSACTION);
    Writing = false;
}

void TBVXLogManager::CancelWrite() {
    if (!Writing) return;
    Writing = false;
    LockManager->UnlockObject(*Log, LOCK_TRANSACTION);
}

void TBVXLogManager::AppendRecord() {
    {
        TFileSection section(*Stream);
        int64_t next = UsableNextRecord(NextRecord, Stream->GetSize());
        const int64_t end = next * kRecordSize;
        if (MaxLogFileSize < end + kHeaderSize) {
            // Cut off the slots beyond the last one written (left there by a
            // larger earlier limit) and continue at slot 1.
            const int64_t cut = SlotOffset(next);
            if (cut < Stream->GetSize()) Stream->SetSize(cut);
            next = 1;
        }
        const int64_t offset = SlotOffset(next);
        CheckTransfer(Stream->Seek(offset, 0), offset, "seek in");
        CheckTransfer(Stream->Write(RecordBuffer->Memory, kRecordSize), kRecordSize, "write");
        NextRecord = static_cast<int32_t>(next + 1);
    }
    DoChange();
}

bool TBVXLogManager::ReadBlock() {
    int64_t got = 0;
    {
        TFileSection section(*Stream);
        for (;;) {
            const int64_t want =
                Wrapped
                    ? std::min<int64_t>((int64_t{NextRecord} - ReadPos) * kRecordSize, kBlockSize)
                    : kBlockSize;
            if (want <= 0) break;
            const int64_t offset = SlotOffset(ReadPos);
            CheckTransfer(Stream->Seek(offset, 0), offset, "seek in");
            ReadBuffer->SetSize(want);
            const int32_t n = Stream->Read(ReadBuffer->Memory, static_cast<int32_t>(want));
            if (n < 0) CheckTransfer(n, want, "read");
            // Only whole slots are records.
            got = n - n % kRecordSize;
            if (got > 0 || Wrapped) break;
            ReadPos = 1;
            Wrapped = true;
        }
    }
    ReadBuffer->SetSize(got);
    ReadBuffer->SetPosition(0);
    ReadPos += static_cast<int32_t>(got / kRecordSize);
    return got > 0;
}

void TBVXLogManager::CheckTransfer(int64_t Done, int64_t Wanted, const char* What) {
    if (Done == Wanted) return;
    throw platform::Exception(std::string("Cannot ") + What + " the log file " + GetLogFileName());
}

}  // namespace dbengine
