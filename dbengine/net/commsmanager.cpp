// Comms managers: building, sending, receiving and opening the messages of
// one connection.
#include "dbengine/net/commsmanager.h"

#include <algorithm>
#include <limits>

#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/net/socketwrappers.h"

namespace dbengine {

namespace {

// The text a transfer failure is reported with: an engine error's own
// message (without its numbered prefix), else the exception's message.
std::string FailureText(const platform::Exception& Failure) {
    // The pointer form of the cast gives null for other exception types instead of throwing, so
    // they fall through to their own message.
    if (const auto* engineError = dynamic_cast<const EBVXException*>(&Failure))
        return engineError->ErrorMsg;
    return Failure.Message();
}

// Requests whose fields are fixed-size values or short names (handles,
// numbers, object names): no session needs more than the login's size for
// them. A request missing here is only taken at the larger size.
bool IsShortRequest(int32_t Code) {
    // TBVXServerCommsManager::MessageLimit holds these codes to the login's size. A request that
    // gains a field of open length must leave this list, or ReceiveHeader refuses it once it grows
    // past that size.
    static constexpr int32_t kShort[] = {
        fcOpenSession,
        fcLoginToSession,
        fcLogoutFromSession,
        fcReconnectSession,
        fcDisconnectSession,
        fcCloseSession,
        fcDropModule,
        fcRenameModule,
        fcDropDatabase,
        fcOpenDatabase,
        fcCloseDatabase,
        fcRenameDatabase,
        fcOpenStore,
        fcCloseStore,
        fcStartTransaction,
        fcCommitTransaction,
        fcRollbackTransaction,
        fcDropUser,
        fcRenameUser,
        fcDropRole,
        fcRenameRole,
        fcDropJob,
        fcRenameJob,
        fcDropTextFilter,
        fcRenameTextFilter,
        fcDropWordGenerator,
        fcRenameWordGenerator,
        fcDropMigrator,
        fcRenameMigrator,
        fcDropTable,
        fcOpenTable,
        fcRenameTable,
        fcDropView,
        fcOpenView,
        fcRenameView,
        fcDropIndex,
        fcRenameIndex,
        fcDropTrigger,
        fcRenameTrigger,
        fcEnableTrigger,
        fcDisableTrigger,
        fcDropFunction,
        fcRenameFunction,
        fcDropProcedure,
        fcRenameProcedure,
        fcRefreshCursor,
        fcFlushCursor,
        fcEmptyCursor,
        fcFreeCursor,
        fcReadBLOB,
        fcSetActiveIndex,
        fcFirstRow,
        fcLastRow,
        fcNextRow,
        fcPriorRow,
        fcSetToSequenceNumber,
        fcSetToRowNumber,
        fcCancelRange,
        fcDropFilter,
        fcActivateFilter,
        fcDeactivateFilter,
        fcCancelSequenceRange,
        fcLockRow,
        fcUnlockRow,
        fcUnlockAllRows,
        fcInitializeRow,
        fcGetCurrentRow,
        fcDeleteRow,
        fcCancelRow,
        fcStartCachedUpdates,
        fcCancelCachedUpdates,
        fcFreeStatement,
        fcFreeProcedure,
        fcGetServerName,
        fcGetServerDescription,
        fcGetServerDateTime,
        fcGetServerUTCDateTime,
        fcFreeScript,
        fcPauseScript,
        fcStepOverScript,
        fcStepIntoScript,
        fcResumeScript,
        fcStopScript,
        fcSetFilesStore,
        fcListStoreFiles,
        fcBeginReadingFileFromStore,
        fcReadFileFromStore,
        fcCancelReadingFileFromStore,
        fcEndReadingFileFromStore,
        fcBeginWritingFileToStore,
        fcCancelWritingFileToStore,
        fcEndWritingFileToStore,
        fcCopyFileInStore,
        fcRenameFileInStore,
        fcDeleteFileInStore,
        fcDropStore,
        fcRenameStore,
        BVX_MESSAGE_PING,
        BVX_MESSAGE_LOGIN_ANSWER,
        BVX_MESSAGE_CALLBACK_ANSWER,
    };
    return std::find(std::begin(kShort), std::end(kShort), Code) != std::end(kShort);
}

}  // namespace

// ---- progress -----------------------------------------------------------------

void TBVXCommsProgressInfo::MarkStarted() {
    TBVXProgressInfo::MarkStarted();
    // The progress object serves one message after another, so the byte count of the last one must
    // not carry over.
    Bytes = 0;
}

// The manager owns its progress objects, so the reference kept here lasts as long as they do.
TBVXCommsProgress::TBVXCommsProgress(TBVXCommsManager& AManager) : Manager(AManager) {}

TBVXCommsProgressInfo& TBVXCommsProgress::CommsInfo() {
    // The unchecked cast relies on CreateInfo making this very type; an override that makes
    // another one would break it.
    return static_cast<TBVXCommsProgressInfo&>(*Info);
}

std::unique_ptr<TBVXProgressInfo> TBVXCommsProgress::CreateInfo() {
    return std::make_unique<TBVXCommsProgressInfo>();
}

uint32_t TBVXCommsProgress::GetTicks() {
    return Manager.Environment->GetTickCount();
}

uint32_t TBVXCommsProgress::TicksBetween(uint32_t Start, uint32_t Stop) {
    return Manager.Environment->ElapsedTicks(Start, Stop);
}

void TBVXCommsProgress::DoStatusMessage(const std::string&) {}

void TBVXCommsProgress::DoLogMessage(const std::string&) {}

bool TBVXCommsSendProgress::DoReport() {
    // Passes on the figures that ReportProgress has stored in the info just before its Step call.
    Manager.SendProgress(CommsInfo().Bytes, CommsInfo().PercentDone);
    return true;
}

bool TBVXCommsReceiveProgress::DoReport() {
    Manager.ReceiveProgress(CommsInfo().Bytes, CommsInfo().PercentDone);
    return true;
}

// ---- TBVXCommsManager ----------------------------------------------------------

TBVXCommsManager::TBVXCommsManager(TBVXEnvironment& AEnvironment,
                                   TBVXCompressionManager& ACompressor,
                                   const TBVXEngineManagerSettings& ASettings)
    : Environment(&AEnvironment),
      Settings(&ASettings),
      Compressor(&ACompressor),
      SendMsg(std::make_unique<TBVXCommsMemoryStream>(ASettings)),
      ReceiveMsg(std::make_unique<TBVXCommsMemoryStream>(ASettings)),
      Scratch(std::make_unique<TBVXMemoryStream>()),
      SavedMsg(std::make_unique<TBVXCommsMemoryStream>(ASettings)),
      SendProgressObj(std::make_unique<TBVXCommsSendProgress>(*this)),
      ReceiveProgressObj(std::make_unique<TBVXCommsReceiveProgress>(*this)) {
    Scratch->Granularity = BVX_COMMS_SCRATCH_GRANULARITY;
    // make_unique runs the constructors only, so this step is called by hand. By now the objects
    // are complete, and virtual calls reach the overrides of the derived classes, which they would
    // not do from a base constructor.
    SendProgressObj->AfterConstruction();
    ReceiveProgressObj->AfterConstruction();
}

TBVXCommsManager::~TBVXCommsManager() = default;

void TBVXCommsManager::Attach(TBVXSocketWrapper* ASocket) {
    // A second Attach is ignored and the first socket stays; Detach must come between them. The
    // socket is only borrowed: Detach forgets the pointer and does not close it.
    if (Attached) return;
    Socket = ASocket;
    Attached = true;
}

void TBVXCommsManager::Detach() {
    if (!Attached) return;
    Socket = nullptr;
    Attached = false;
}

TBVXCommsMemoryStream& TBVXCommsManager::CurrentMessage() {
    return Current == TBVXCommsCurrent::ccSend ? *SendMsg : *ReceiveMsg;
}

void TBVXCommsManager::SetReceiveLimit(int32_t Limit) {
    // The lower bound keeps the payload limit handed to the compressor from going negative: at the
    // smallest limit it is 0. The compressor counts payload bytes only, hence the header is taken
    // off.
    FReceiveLimit = std::clamp(Limit, BVX_MESSAGE_HEADER_SIZE, BVX_MESSAGE_SIZE_LIMIT - 1);
    Compressor->SetUncompressLimit(FReceiveLimit - BVX_MESSAGE_HEADER_SIZE);
}

int32_t TBVXCommsManager::MessageLimit(int32_t) const {
    // The base manager holds all codes to one limit; the server's override tells short requests
    // apart.
    return FReceiveLimit;
}

void TBVXCommsManager::BeginMessage(int32_t Code) {
    Current = TBVXCommsCurrent::ccSend;
    SendMsg->Reset();
    SendMsg->Code = Code;
    // The payload is written behind the space of the header, which FinishMessage fills in once the
    // sizes are known.
    SendMsg->SetPosition(BVX_MESSAGE_HEADER_SIZE);
}

void TBVXCommsManager::FinishMessage() {
    // The level used can be 0 for a payload although Compression asks for more. The word carries
    // both: the receiver uncompresses by the level used and may take the requested one for its own
    // messages.
    const int32_t used = UsedCompressionLevelFor(Compression, SendMsg->GetPayloadSize());
    SendMsg->CompressionWord = MakeCompressionWord(Compression, used);
    if (used > 0) {
        Scratch->Clear();
        try {
            Scratch->SetCapacity(SendMsg->Capacity());
            // The compressor reads from the current position, which after building the message
            // stands behind the payload.
            SendMsg->SetPosition(BVX_MESSAGE_HEADER_SIZE);
            Compressor->SetCompressionLevel(used);
            Compressor->CompressStream(*SendMsg, *Scratch);
            // The size is set to the compressed length before the write, so no tail of the longer
            // plain payload is sent.
            SendMsg->SetSize(BVX_MESSAGE_HEADER_SIZE + Scratch->Size());
            SendMsg->SetPosition(BVX_MESSAGE_HEADER_SIZE);
            SendMsg->Write(Scratch->Memory, Scratch->Size());
        } catch (...) {
            // Scratch is shared with OpenReceivedMessage, so it is emptied on failure as well as
            // on success.
            Scratch->Clear();
            throw;
        }
        Scratch->Clear();
    }
    // The header comes after compression, which changes the size, and before encryption, which
    // covers the payload alone. The receiver reads the header first and needs its Code to tell
    // whether the payload is enciphered.
    SendMsg->WriteHeader();
    if (IsEncipheredMessage(SendMsg->Code, NoEncryption, Encrypted)) SendMsg->EncryptPayload();
}

TBVXCommsMemoryStream& TBVXCommsManager::OpenReceivedMessage() {
    Current = TBVXCommsCurrent::ccReceive;
    TBVXCommsMemoryStream& message = *ReceiveMsg;
    // The steps of FinishMessage are undone in reverse: decipher, cut to DataSize, uncompress.
    // Cutting comes second so that the uncompressor sees none of the bytes that follow the data.
    if (IsEncipheredMessage(message.Code, NoEncryption, Encrypted)) message.DecryptPayload();
    // ReadHeader has checked that DataSize lies within the message.
    message.SetSize(std::min(message.DataSize, message.Size()));
    if (FollowCompression) {
        // A level the compressor does not know is not taken over.
        const int32_t requested = RequestedCompressionLevel(message.CompressionWord);
        // FinishMessage uses Compression for the next message sent, so the answer goes out at the
        // level this request asked for.
        if (requested >= 0 && requested <= 9) Compression = requested;
    }
    if (UsedCompressionLevel(message.CompressionWord) != 0) {
        Scratch->Clear();
        try {
            Scratch->SetCapacity(message.Capacity());
            message.SetPosition(BVX_MESSAGE_HEADER_SIZE);
            // The limit applies to the uncompressed size too: a message that was small on the wire
            // may not grow past what its code is allowed.
            Compressor->UncompressStream(message, *Scratch,
                                         MessageLimit(message.Code) - BVX_MESSAGE_HEADER_SIZE);
            message.SetSize(BVX_MESSAGE_HEADER_SIZE + Scratch->Size());
            message.SetPosition(BVX_MESSAGE_HEADER_SIZE);
            message.Write(Scratch->Memory, Scratch->Size());
        } catch (...) {
            Scratch->Clear();
            throw;
        }
        Scratch->Clear();
    }
    // Callers read the fields from the position left here, the first byte of the payload.
    message.SetPosition(BVX_MESSAGE_HEADER_SIZE);
    return message;
}

void TBVXCommsManager::SaveCurrentMessage() {
    // There is room for one saved message: a second save overwrites the first. The side is kept
    // too, so that the restore goes back into the same stream.
    SavedCurrent = Current;
    SavedMsg->Assign(CurrentMessage());
}

void TBVXCommsManager::RestoreCurrentMessage() {
    // Must come first, since CurrentMessage picks the stream by Current.
    Current = SavedCurrent;
    CurrentMessage().Assign(*SavedMsg);
}

uint32_t TBVXCommsManager::GetSendTime() {
    return SendProgressObj->GetElapsedTime();
}

uint32_t TBVXCommsManager::GetReceiveTime() {
    return ReceiveProgressObj->GetElapsedTime();
}

bool TBVXCommsManager::SocketOpen() const {
    return Socket != nullptr && Socket->Open;
}

void TBVXCommsManager::Lost(const std::string& Text, bool& Failed) {
    // Set before the call because ConnectionLost may raise, as the server's does; the caller's
    // flag is then already right.
    Failed = true;
    ConnectionLost(Text);
}

void TBVXCommsManager::ReportProgress(TBVXCommsProgress& Progress, int32_t Position, int32_t Size) {
    TBVXCommsProgressInfo& info = Progress.CommsInfo();
    info.Bytes = Position;
    // Half of Size is added to round to the nearest percent: 1 of 3 bytes gives 101 / 3 = 33, 2 of
    // 3 gives 201 / 3 = 67. The 64-bit product is needed from about 21 million bytes on. An empty
    // message counts as complete.
    info.PercentDone =
        Size <= 0 ? 100
                  : static_cast<int32_t>((static_cast<int64_t>(Position) * 100 + Size / 2) / Size);
    Progress.Step();
}

void TBVXCommsManager::SendChunk() {
    // The last chunk is cut to the bytes that remain.
    const int32_t count = std::min(BVX_COMMS_CHUNK_SIZE, SendMsg->Size() - SendMsg->Position());
    std::string failure;
    try {
        Socket->Send(*SendMsg, count);
    } catch (const platform::Exception& e) {
        failure = FailureText(e);
    }
    // The failure text is carried out of the handler, so Lost runs after the caught exception has
    // been released.
    if (!failure.empty()) {
        bool failed = false;
        Lost(failure, failed);
        return;
    }
    ReportProgress(*SendProgressObj, SendMsg->Position(), SendMsg->Size());
}

void TBVXCommsManager::SendMessage() {
    if (!Attached) return;
    TBVXCommsSendProgress& progress = *SendProgressObj;
    progress.Start();
    try {
        // Sending starts at the header, not at the payload where building the message left off.
        SendMsg->SetPosition(0);
        while (Attached && SocketOpen() && SendMsg->Position() < SendMsg->Size()) {
            const int32_t before = SendMsg->Position();
            SendChunk();
            if (SendMsg->Position() == before) break;  // the socket took nothing
        }
        // One test covers each way the loop can stop early: detached, socket closed, or nothing
        // taken.
        if (SendMsg->Position() != SendMsg->Size()) {
            bool failed = false;
            Lost(BVX_SEND_ERROR_TEXT, failed);
        }
    } catch (...) {
        progress.CommsInfo().Bytes = SendMsg->Size();
        // Finish must match Start also when ConnectionLost raises out of the loop.
        progress.Finish();
        throw;
    }
    progress.CommsInfo().Bytes = SendMsg->Size();
    progress.Finish();
}

// Returns false both for a timeout and for a failure; only Failed tells them apart, so callers
// test it before they call HandleTimeout.
bool TBVXCommsManager::WaitForData(bool& Failed) {
    std::string failure;
    try {
        // Timeout is in seconds and a negative one counts as 0. The product is formed in 64 bits
        // and capped: 3,000,000 seconds would be 3,000,000,000 ms, more than the int32_t that
        // WaitReadable gets.
        const int64_t ms = std::min<int64_t>(static_cast<int64_t>(std::max(Timeout, 0)) * 1000,
                                             std::numeric_limits<int32_t>::max());
        return Socket->WaitReadable(static_cast<int32_t>(ms));
    } catch (const platform::Exception& e) {
        failure = FailureText(e);
    }
    Lost(failure, Failed);
    return false;
}

// Returns the number of bytes taken, 0 when the body cannot go on (closed, failed or detached),
// and -1 when nothing has arrived yet and the caller should wait.
int32_t TBVXCommsManager::ReceiveChunk(bool& Failed, bool Arrived) {
    if (!Attached) return 0;
    TBVXCommsMemoryStream& message = *ReceiveMsg;
    const int32_t position = message.Position();
    const int32_t count = std::min(BVX_COMMS_CHUNK_SIZE, message.TotalSize - position);
    // The message holds what has arrived and the chunk under way, never the
    // size its header claims before the bytes are there.
    message.SetSize(position + count);
    std::string failure;
    int32_t received = 0;
    try {
        received =
            Arrived ? Socket->ReceiveArrived(message, count) : Socket->Receive(message, count);
    } catch (const platform::Exception& e) {
        failure = FailureText(e);
    }
    // Fewer bytes than asked for may have come. At position 500 with 300 asked and 120 received,
    // the size goes to 800 and back to 620.
    message.SetSize(message.Position());
    if (!failure.empty()) {
        Lost(failure, Failed);
        return 0;
    }
    // Tested before the zero check, so that "nothing yet" is not taken for the end of the
    // connection.
    if (received == TBVXSocketWrapper::kNothingArrived) return -1;
    if (received <= 0) return 0;
    ReportProgress(*ReceiveProgressObj, message.Position(), message.TotalSize);
    return received;
}

bool TBVXCommsManager::ReceiveHeader(bool& StayConnected, bool& Failed) {
    TBVXCommsMemoryStream& message = *ReceiveMsg;
    message.Reset();
    // TCP may deliver the header in pieces: read until it is whole, the peer
    // closes, or the wait is given up. The first read follows the wait of
    // ReceiveMessage.
    while (message.Position() < BVX_MESSAGE_HEADER_SIZE) {
        if (!Attached || !SocketOpen()) {
            Lost(BVX_SIGNATURE_MISSING_TEXT, Failed);
            return false;
        }
        // Waits only between pieces. On a timeout HandleTimeout decides: if it keeps
        // StayConnected, the loop goes on with the bytes already read, otherwise the method
        // returns false without reporting a loss.
        if (message.Position() > 0 && !WaitForData(Failed)) {
            if (Failed) return false;
            HandleTimeout(StayConnected);
            if (!StayConnected) return false;
            continue;
        }
        std::string failure;
        int32_t received = 0;
        try {
            received = Socket->Receive(message, BVX_MESSAGE_HEADER_SIZE - message.Position());
        } catch (const platform::Exception& e) {
            failure = FailureText(e);
        }
        if (!failure.empty()) {
            Lost(failure, Failed);
            return false;
        }
        if (received <= 0) {
            Lost(BVX_SIGNATURE_MISSING_TEXT, Failed);
            return false;
        }
    }
    std::string failure;
    try {
        message.ReadHeader();
    } catch (const platform::Exception& e) {
        failure = FailureText(e);
    }
    // The limit depends on the code, so it can be applied only after ReadHeader. Checking here
    // refuses an oversized message before any of its body is read; a size equal to the limit
    // passes.
    if (failure.empty() && message.TotalSize > MessageLimit(message.Code))
        failure = BVX_SIZE_INVALID_TEXT;
    if (!failure.empty()) {
        Lost(failure, Failed);
        return false;
    }
    return true;
}

void TBVXCommsManager::ReceiveMessage(bool& StayConnected) {
    // Comes back false after a failure or a timeout that HandleTimeout did not excuse. With no
    // socket attached, the call returns at once and it stays true.
    StayConnected = true;
    if (!Attached) return;
    bool failed = false;
    while (Attached && StayConnected && SocketOpen()) {
        if (!WaitForData(failed)) {
            if (failed) break;
            HandleTimeout(StayConnected);
            continue;
        }
        TBVXCommsReceiveProgress& progress = *ReceiveProgressObj;
        // Started only when data is there, so the idle wait for a message does not count as
        // receive time.
        progress.Start();
        bool whole = false;
        try {
            if (ReceiveHeader(StayConnected, failed)) {
                TBVXCommsMemoryStream& message = *ReceiveMsg;
                while (Attached && SocketOpen() && StayConnected &&
                       message.Position() < message.TotalSize) {
                    // A body mostly arrives with its header: what is there
                    // already is taken without waiting for readability.
                    const int32_t arrived = ReceiveChunk(failed, true);
                    if (arrived > 0) continue;
                    // The connection ended or failed; the check after the loop tells which by
                    // failed.
                    if (arrived == 0) break;
                    if (!WaitForData(failed)) {
                        if (failed) break;
                        // If the connection is kept, the part of the body already received stays
                        // and the loop carries on from it.
                        HandleTimeout(StayConnected);
                    } else if (ReceiveChunk(failed) == 0) {
                        break;
                    }
                }
                // A body that is short without a failure or a given-up timeout means the
                // connection ended in its middle, which is reported as a loss.
                if (!failed && StayConnected) {
                    if (message.Position() == message.TotalSize)
                        whole = true;
                    else
                        Lost(BVX_RECEIVE_ERROR_TEXT, failed);
                }
            }
        } catch (...) {
            // Closes the measurement also when ConnectionLost raises, then lets the exception go
            // on to the caller.
            progress.Finish();
            throw;
        }
        if (whole) progress.CommsInfo().Bytes = ReceiveMsg->Size();
        progress.Finish();
        if (whole || failed) break;
    }
    // A failure that ConnectionLost did not raise for ends the receive.
    if (failed) StayConnected = false;
}

// ---- TBVXServerCommsManager ---------------------------------------------------

TBVXServerCommsManager::TBVXServerCommsManager(TBVXEnvironment& AEnvironment,
                                               TBVXCompressionManager& ACompressor,
                                               const TBVXEngineManagerSettings& ASettings)
    : TBVXCommsManager(AEnvironment, ACompressor, ASettings) {
    // The server answers at the level each request asks for.
    FollowCompression = true;
    // Until SetReceiveLimit is called again, all requests are held to the login's size.
    SetReceiveLimit(BVX_LOGIN_MESSAGE_LIMIT);
}

void TBVXServerCommsManager::HandleTimeout(bool& StayConnected) {
    // A silent client ends the receive without an exception: ReceiveMessage returns with
    // StayConnected false and ConnectionLost is not called.
    StayConnected = false;
}

void TBVXServerCommsManager::SendProgress(int32_t, int32_t) {}

void TBVXServerCommsManager::ReceiveProgress(int32_t, int32_t) {}

void TBVXServerCommsManager::ConnectionLost(const std::string& Text) {
    // Raises, so on the server a lost connection leaves SendMessage or ReceiveMessage as an
    // exception and not through their flags.
    RaiseError(TBVXErrorMessage::ClientConnectionLost, {Text});
}

int32_t TBVXServerCommsManager::MessageLimit(int32_t Code) const {
    const int32_t Limit = ReceiveLimit();
    // The smaller of the two counts: raising the receive limit does not widen short requests, and
    // a limit below the login's size holds for them as well.
    return IsShortRequest(Code) ? std::min(Limit, BVX_LOGIN_MESSAGE_LIMIT) : Limit;
}

}  // namespace dbengine
