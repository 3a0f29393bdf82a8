// Fuzzing received messages: any bytes arriving on a connection are read as
// a message (header, chunks, deciphering, cutting, inflating) by a comms
// manager over a real socket. Never a crash or a read past the message; the
// message holds no more than what arrived and the chunk under way; every
// failure is a lost connection with one of the receiving texts, or error 1201
// for a payload that does not inflate within the limit.
//
// Every payload then goes through the request catalogue: each request and
// reply read at a peer version of the gate table. No read past the payload,
// nothing made for a count before its bytes are there; a count that is
// negative or runs past the payload gives 601 (the composite objects' own
// loads their errors).
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/net/commsmanager.h"
#include "dbengine/net/requests.h"
#include "dbengine/net/socketwrappers.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_cursor_doubles.h"

namespace {

using fuzzing::Check;

struct TLost {};

class TFuzzCommsManager : public dbengine::TBVXCommsManager {
  public:
    using dbengine::TBVXCommsManager::TBVXCommsManager;
    void HandleTimeout(bool& StayConnected) override { StayConnected = false; }
    void SendProgress(int32_t, int32_t) override {}
    void ReceiveProgress(int32_t, int32_t) override {}
    void ConnectionLost(const std::string& Text) override {
        using namespace dbengine;
        Check(Text == BVX_SIGNATURE_MISSING_TEXT || Text == BVX_SIGNATURE_INVALID_TEXT ||
              Text == BVX_SIZE_INVALID_TEXT || Text == BVX_RECEIVE_ERROR_TEXT);
        throw TLost();
    }
};

struct TWorld {
    dbengine::TBVXEnvironment Environment;
    dbengine::TBVXCompressionManager Compressor;
    dbengine::TBVXEngineManagerSettings Settings{nullptr};
    TWorld() { Settings.SetEncryptionPassword("fuzz"); }
};

// The objects the composite fields load into: a cursor with a row, its
// bookmark and key values, parameters and a store's file list.
struct TTargets {
    dbengine::testing::TMemoryCursor Cursor{"Fuzz"};
    std::unique_ptr<dbengine::TBVXContainedBookmarkValues> Bookmark;
    std::unique_ptr<dbengine::TBVXContainedCursorKeyValues> Start, End;
    std::unique_ptr<dbengine::TBVXMappedCursorColumns> LocateColumns;
    dbengine::TBVXParamValues Params;
    dbengine::TBVXStoreFilesList Files;
    TTargets() {
        using namespace dbengine;
        Cursor.AddColumn("__RowID", DATATYPE_INTEGER, 0, true);
        Cursor.AddColumn("Name", DATATYPE_CHAR, 8);
        Cursor.AddColumn("Qty", DATATYPE_INTEGER);
        Cursor.AddColumn("Notes", DATATYPE_LOB)->SetSubType(SUBTYPE_CLOB);
        Cursor.AddIndex("ByQty", itIndex, {"Qty"});
        Cursor.Open();
        Cursor.SetActiveIndex(0);
        Bookmark = std::make_unique<TBVXContainedBookmarkValues>(&Cursor);
        Start = std::make_unique<TBVXContainedCursorKeyValues>(&Cursor);
        End = std::make_unique<TBVXContainedCursorKeyValues>(&Cursor);
        LocateColumns = std::make_unique<TBVXMappedCursorColumns>(&Cursor);
    }
};

// Points every composite field of a call at the targets.
template <class C>
void Attach(C& Call, TTargets& T) {
    using namespace dbengine;
    if constexpr (requires { Call.Position; }) Call.Position.Bookmark = T.Bookmark.get();
    if constexpr (requires { Call.Row.Row; }) Call.Row.Row = T.Cursor.CurrentRow.get();
    if constexpr (requires { Call.Row = T.Cursor.CurrentRow.get(); })
        Call.Row = T.Cursor.CurrentRow.get();
    if constexpr (requires { Call.Params; }) Call.Params = &T.Params;
    if constexpr (requires { Call.OutParams; }) Call.OutParams = &T.Params;
    if constexpr (requires { Call.Result.Columns; }) Call.Result.AttachCursor(T.Cursor);
    if constexpr (requires { Call.Indexes; }) Call.AttachCursorLists(T.Cursor);
    if constexpr (requires { Call.Files; }) Call.Files = &T.Files;
    if constexpr (requires { Call.RowValues; }) Call.RowValues = T.Bookmark.get();
    if constexpr (requires { Call.Bookmark; }) Call.Bookmark = T.Bookmark.get();
    if constexpr (requires { Call.KeyValues; }) Call.KeyValues = T.Start.get();
    if constexpr (requires { Call.StartValues; }) {
        Call.StartValues = T.Start.get();
        Call.EndValues = T.End.get();
    }
    if constexpr (requires { Call.LocateColumns; }) {
        Call.LocateColumns = T.LocateColumns.get();
        Call.LocateValues = T.Bookmark.get();
    }
}

// Reads the payload from Start as Call's request and then as its reply.
template <class C>
void ReadAs(dbengine::TBVXMemoryStream& Payload, int32_t Start, int64_t Version) {
    using namespace dbengine;
    TTargets targets;
    for (int direction = 0; direction < 2; ++direction) {
        C call;
        Attach(call, targets);
        Payload.SetPosition(Start);
        bool read = false;
        try {
            if (direction == 0)
                ReadRequest(Payload, call, Version);
            else
                ReadReply(Payload, call, Version);
            read = true;
        } catch (const EBVXException& e) {
            // The field readers' 601; a value image's 1011 and a mapped
            // column list's 100 come from the objects' own loads.
            Check(e.ErrorCode == 601 || e.ErrorCode == 1011 || e.ErrorCode == 100);
        } catch (const platform::Exception&) {
            // The objects' own refusals of their images.
        }
        Check(Payload.Position() <= Payload.Size());
        if constexpr (requires { call.Result.Block; }) {
            if (!read) continue;
            // The offset the reader accepted names bytes of the block.
            const TBVXRowBlock& block = call.Result.Block;
            Check(block.Entries.empty()
                      ? block.Offset == 0
                      : block.Offset >= 0 &&
                            static_cast<size_t>(block.Offset) + 4 <= block.Entries.size());
        }
    }
}

template <class... Calls>
void ReadAsEach(dbengine::TBVXMemoryStream& Payload, int32_t Start, int64_t Version) {
    (ReadAs<Calls>(Payload, Start, Version), ...);
}

void ReadCatalogue(dbengine::TBVXMemoryStream& Payload, int32_t Start, uint8_t VersionChoice) {
    using namespace dbengine;
    static const int64_t versions[] = {10000,
                                       BVX_PROTOCOL_1_02,
                                       BVX_PROTOCOL_1_06,
                                       BVX_PROTOCOL_1_09,
                                       BVX_PROTOCOL_2_01,
                                       BVX_PROTOCOL_2_02,
                                       BVX_PROTOCOL_2_03,
                                       BVX_PROTOCOL_2_04,
                                       BVX_PROTOCOL_2_05};
    const int64_t version = versions[VersionChoice % 9];
    ReadAsEach<TBVXConnectSessionCall, TBVXReconnectSessionCall, TBVXLoginToSessionCall,
               TBVXOpenDatabaseCall, TBVXStartTransactionCall, TBVXOpenTableCall,
               TBVXPrepareStatementCall, TBVXExecuteStatementCall, TBVXExecuteProcedureCall,
               TBVXExecuteScriptCall, TBVXDebugScriptCall, TBVXGetScriptCursorCall,
               TBVXGetScriptVariableNamesCall, TBVXGetScriptVariableDataCall,
               TBVXListStoreFilesCall, TBVXReadFileCall, TBVXWriteFileCall, TBVXCopyFileCall,
               TBVXRefreshCursorCall, TBVXEmptyCursorCall, TBVXReadBlobCall, TBVXSetActiveIndexCall,
               TBVXPriorRowCall, TBVXSetToRowValuesCall, TBVXSetToRowBookmarkCall,
               TBVXLocateRowCall, TBVXFindRowByKeyCall, TBVXSetRangeCall, TBVXCreateFilterCall,
               TBVXSetSequenceRangeCall, TBVXLockRowCall, TBVXUnlockRowCall, TBVXInitializeRowCall,
               TBVXInsertRowCall, TBVXUpdateRowCall, TBVXLoadFromStreamCall, TBVXSaveToStreamCall,
               TBVXApplyCachedUpdatesCall, TBVXLoginPromptCallback, TBVXProgressCallback,
               TBVXStatusMessageCallback, TBVXScriptBreakCallback, TBVXScriptEndCallback>(
        Payload, Start, version);
    TBVXFailureReply failure{1103, "", 0, 0};
    Payload.SetPosition(Start);
    try {
        ReadFailureReply(Payload, failure, version);
    } catch (const EBVXException& e) {
        Check(e.ErrorCode == 601);
    }
    Payload.SetPosition(Start);
    const TBVXLoginTexts login = ReadLoginTexts(Payload);
    Check(Payload.Position() <= Payload.Size());
    Check(login.UserName.size() <= 40 && login.Password.size() <= 40);
}

}  // namespace

// The first byte chooses the receiver's state: bit 0 encrypted connection,
// bit 1 no encryption, bit 2 follows compression, bit 3 the login limit of
// 64 KiB (else 1 MiB); its high nibble picks the peer version the catalogue
// reads at. The rest arrives on the connection, which then closes. With bit 4
// set the rest is a payload read by the catalogue directly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 200000) return 0;
    static TWorld* world = new TWorld();  // lives for the whole run
    const uint8_t flags = Data[0];
    if ((flags & 16) != 0) {
        dbengine::TBVXMemoryStream payload;
        payload.Write(Data + 1, static_cast<int32_t>(Size - 1));
        ReadCatalogue(payload, 0, static_cast<uint8_t>(flags >> 5));
        return 0;
    }
    const uint8_t* wire = Data + 1;
    const size_t wireSize = Size - 1;

    int ends[2];
    Check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    int buffer = 512 * 1024;
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    size_t written = 0;
    while (written < wireSize) {
        const ssize_t n = send(ends[0], wire + written, wireSize - written, MSG_NOSIGNAL);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    close(ends[0]);

    dbengine::TBVXClientSocketWrapper socket(ends[1]);
    TFuzzCommsManager comms(world->Environment, world->Compressor, world->Settings);
    comms.Encrypted = (flags & 1) != 0;
    comms.NoEncryption = (flags & 2) != 0;
    comms.FollowCompression = (flags & 4) != 0;
    comms.SetReceiveLimit((flags & 8) != 0 ? dbengine::BVX_LOGIN_MESSAGE_LIMIT : 1 << 20);
    comms.Attach(&socket);
    comms.Timeout = 0;
    try {
        bool stay = false;
        comms.ReceiveMessage(stay);
        dbengine::TBVXCommsMemoryStream& message = *comms.ReceiveMsg;
        // What the message holds arrived: never the size a header claims.
        Check(message.Capacity() <= 8192 + static_cast<int32_t>(written) + 65536);
        if (!stay) return 0;
        Check(message.Size() == message.TotalSize);
        dbengine::TBVXCommsMemoryStream& opened = comms.OpenReceivedMessage();
        Check(opened.Position() == 32);
        Check(opened.Size() <= comms.ReceiveLimit());
        Check(comms.Compression >= 0 && comms.Compression <= 9);
        // Reading the payload's values stays inside it.
        std::string text;
        while (opened.Remaining() > 0) {
            const int32_t before = opened.Position();
            opened.ReadString(text);
            if (opened.Position() == before) break;
        }
        ReadCatalogue(opened, dbengine::BVX_MESSAGE_HEADER_SIZE, static_cast<uint8_t>(flags >> 5));
    } catch (const TLost&) {
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 1201);
    }
    return 0;
}
