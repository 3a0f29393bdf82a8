// Fuzzing the server's connection thread: one connection per input to a
// server engine over a temporary configuration, fed with raw bytes, whole
// messages of any code and payload (compressed at any level, enciphered or
// not, cut anywhere), handshakes of several protocol versions and logins,
// also enciphered under another password. The server answers or closes the
// connection; it never crashes or allocates beyond the message limits; once
// the input's connection is gone no session of it is attached, and none is
// logged in unless the input logged in with the password. Inputs also open
// a table cursor and prepared statements and send cursor, statement and
// script requests with arbitrary fields after the handle: rows, keys,
// bookmarks, locate columns, cursor streams, cached updates and BLOB column
// counts and sizes beyond the message get failure replies.
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/net/commsmanager.h"
#include "dbengine/net/requests.h"
#include "dbengine/net/serverengine.h"
#include "dbengine/net/socketwrappers.h"
#include "platform/net/sockets.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace {

using namespace dbengine;
using fuzzing::Check;

struct TLost {};

// A client's comms manager: a lost connection ends the input's sending.
class TFuzzComms : public TBVXCommsManager {
  public:
    using TBVXCommsManager::TBVXCommsManager;
    void HandleTimeout(bool& StayConnected) override { StayConnected = false; }
    void SendProgress(int32_t, int32_t) override {}
    void ReceiveProgress(int32_t, int32_t) override {}
    void ConnectionLost(const std::string&) override { throw TLost(); }
};

// The server, made once: a database, a store and a table to reach.
struct TServer {
    testing::TNamedTempFolder Folder{"bvxfuzzserver"};
    std::unique_ptr<TBVXServerEngineManager> Engine;
    int32_t Port = 0;
    TBVXEnvironment Environment;
    TBVXCompressionManager Compressor;
    TBVXEngineManagerSettings Settings{nullptr};
    TBVXEngineManagerSettings OtherSettings{nullptr};

    TServer() {
        {
            testing::TSqlSession Admin(Folder.Path);
            Admin.CreateDatabase("Db", Folder.Path + "db");
            Admin.Use("Db");
            Admin.Run("CREATE TABLE Items (ID INTEGER)");
            Admin.Run("CREATE TABLE Parts (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Data BLOB)");
            Admin.Run("CREATE INDEX ByName ON Parts (Name)");
            for (int32_t Id = 1; Id <= 12; ++Id)
                Admin.Run("INSERT INTO Parts (ID, Name) VALUES (" + std::to_string(Id) + ", 'p" +
                          std::to_string(Id) + "')");
            Admin.Release();
            Admin.AddStore("Files", Folder.Path + "files");
        }
        Engine = std::make_unique<TBVXServerEngineManager>();
        Engine->AfterConstruction();
        Engine->Settings->SetConfigPath(Folder.Path);
        Engine->ServerAddress = "127.0.0.1";
        Engine->ServerPort = 0;
        Engine->ServerAuthorizedAddresses = {"*"};
        Engine->ServerSessionTimeout = 5;
        Engine->Start();
        Port = Engine->GetListeningPort();
        OtherSettings.SetEncryptionPassword("another password");
    }
};

TServer& Server() {
    static TServer* Made = new TServer();
    return *Made;
}

// The codes a message step picks from with its first byte below 64.
constexpr int32_t kCodes[] = {fcConnectSession,
                              fcLoginToSession,
                              fcLogoutFromSession,
                              fcReconnectSession,
                              fcOpenDatabase,
                              fcCloseDatabase,
                              fcOpenStore,
                              fcCloseStore,
                              fcStartTransaction,
                              fcCommitTransaction,
                              fcRollbackTransaction,
                              fcGetServerName,
                              fcGetServerDescription,
                              fcGetServerDateTime,
                              fcGetServerUTCDateTime,
                              fcListStoreFiles,
                              fcBeginReadingFileFromStore,
                              fcReadFileFromStore,
                              fcCancelReadingFileFromStore,
                              fcEndReadingFileFromStore,
                              fcBeginWritingFileToStore,
                              fcWriteFileToStore,
                              fcCancelWritingFileToStore,
                              fcEndWritingFileToStore,
                              fcCopyFileInStore,
                              fcRenameFileInStore,
                              fcDeleteFileInStore,
                              fcPingServer,
                              fcLoginCallbackResponse,
                              fcGeneralCallbackResponse};
constexpr int64_t kVersions[] = {10800, 10900, 20100, 20300, 20500};

// The cursor, statement and script requests an input sends with fields of
// its own after a handle.
constexpr int32_t kObjectCodes[] = {fcRefreshCursor,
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
                                    fcSetToRowValues,
                                    fcSetToRowBookmark,
                                    fcLocateRow,
                                    fcFindRowByKey,
                                    fcSetRange,
                                    fcCancelRange,
                                    fcCreateFilter,
                                    fcDropFilter,
                                    fcActivateFilter,
                                    fcDeactivateFilter,
                                    fcSetSequenceRange,
                                    fcLockRow,
                                    fcUnlockRow,
                                    fcUnlockAllRows,
                                    fcInitializeRow,
                                    fcGetCurrentRow,
                                    fcInsertRow,
                                    fcUpdateRow,
                                    fcDeleteRow,
                                    fcCancelRow,
                                    fcLoadFromStream,
                                    fcSaveToStream,
                                    fcApplyCachedUpdates,
                                    fcExecuteStatement,
                                    fcFreeStatement,
                                    fcExecuteProcedure,
                                    fcExecuteScript,
                                    fcGetScriptCursor,
                                    fcSetScriptBreakpoint,
                                    fcScriptBreakpoint,
                                    fcGetScriptVariableNames,
                                    fcGetScriptVariableData};

// Sends one message whose payload Write fills.
template <class W>
void SendMessage(TBVXCommsManager& Comms, int32_t Code, W&& Write) {
    Comms.BeginMessage(Code);
    Write(*Comms.SendMsg);
    Comms.FinishMessage();
    Comms.SendMessage();
}

// Reads what the server sends until it closes or stays silent for a while.
void Drain(platform::TSocketHandle Handle) {
    char Buffer[65536];
    for (int Silence = 0; Silence < 100;) {
        if (platform::WaitSocketReadable(Handle, 100) <= 0) {
            ++Silence;
            continue;
        }
        if (platform::ReceiveSocket(Handle, Buffer, sizeof Buffer) <= 0) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TServer& S = Server();
    auto Socket = std::make_unique<TBVXClientSocketWrapper>(platform::kInvalidSocket);
    Socket->Connect("", "127.0.0.1", S.Port, "");
    TFuzzComms Comms(S.Environment, S.Compressor, S.Settings);
    TFuzzComms Other(S.Environment, S.Compressor, S.OtherSettings);
    Comms.Attach(Socket.get());
    Other.Attach(Socket.get());
    Comms.NoEncryption = true;
    Other.NoEncryption = true;
    bool Authorized = false;
    size_t At = 0;
    try {
        while (At + 3 <= Size) {
            const uint8_t Op = Data[At] % 7;
            size_t Length =
                static_cast<size_t>(Data[At + 1]) | (static_cast<size_t>(Data[At + 2]) << 8);
            At += 3;
            if (Length > Size - At) Length = Size - At;
            const uint8_t* Chunk = Data + At;
            At += Length;
            if (Op == 0) {
                // Raw bytes: cut and foreign messages.
                TBVXMemoryStream Raw;
                fuzzing::Fill(Raw, Chunk, Length);
                if (Length > 0 && Socket->Send(Raw, static_cast<int32_t>(Length)) <= 0) break;
            } else if (Op == 1) {
                // A whole message of a code with the chunk's payload.
                if (Length < 3) continue;
                const int32_t Code = Chunk[0] < 64 ? kCodes[Chunk[0] % std::size(kCodes)]
                                                   : (Chunk[0] | (Chunk[1] << 8));
                Comms.Compression = Chunk[2] % 10;
                Comms.BeginMessage(Code);
                if (Length > 3) Comms.SendMsg->Write(Chunk + 3, static_cast<int32_t>(Length - 3));
                Comms.FinishMessage();
                Comms.SendMessage();
                Comms.NoEncryption = false;
            } else if (Op == 2) {
                // A handshake, clear or encrypted, of some version.
                TBVXConnectSessionCall Call;
                const uint8_t Pick = Length > 0 ? Chunk[0] : 0;
                Call.ClientVersion = kVersions[Pick % std::size(kVersions)];
                Call.Encrypted = (Pick & 0x80) != 0;
                Call.ClientID = "fuzz:1";
                Call.SessionName = "Fuzz";
                Call.ClientThreadID = Pick;
                Comms.NoEncryption = true;
                Comms.BeginMessage(Call.Code);
                WriteRequest(*Comms.SendMsg, Call, Call.ClientVersion);
                Comms.FinishMessage();
                Comms.SendMessage();
                Comms.NoEncryption = false;
                Comms.Encrypted = Call.Encrypted;
                Other.Encrypted = Call.Encrypted;
                Other.NoEncryption = false;
            } else if (Op == 5) {
                // The database, a cursor on Parts and a prepared statement
                // and script, under the handles a new session gives out.
                TBVXOpenDatabaseCall Open;
                Open.Name = "Db";
                SendMessage(Comms, Open.Code, [&](TBVXMemoryStream& M) {
                    WriteRequest(M, Open, BVX_PROTOCOL_VERSION);
                });
                for (int32_t Database = 1; Database <= 2; ++Database) {
                    TBVXOpenTableCall Table;
                    Table.Database = Database;
                    Table.TableName = "Parts";
                    SendMessage(Comms, Table.Code, [&](TBVXMemoryStream& M) {
                        WriteRequest(M, Table, BVX_PROTOCOL_VERSION);
                    });
                    TBVXPrepareStatementCall Statement;
                    Statement.Database = Database;
                    Statement.Text = "SELECT ID, Name FROM Parts WHERE ID > ?";
                    SendMessage(Comms, Statement.Code, [&](TBVXMemoryStream& M) {
                        WriteRequest(M, Statement, BVX_PROTOCOL_VERSION);
                    });
                    TBVXPrepareScriptCall Script;
                    Script.Database = Database;
                    Script.Text = "SCRIPT BEGIN DECLARE n INTEGER; SET n = 1; END";
                    SendMessage(Comms, Script.Code, [&](TBVXMemoryStream& M) {
                        WriteRequest(M, Script, BVX_PROTOCOL_VERSION);
                    });
                }
            } else if (Op == 6) {
                // A cursor, statement or script request: a small handle,
                // then the chunk's bytes as its fields.
                if (Length < 2) continue;
                const int32_t Code = kObjectCodes[Chunk[0] % std::size(kObjectCodes)];
                SendMessage(Comms, Code, [&](TBVXMemoryStream& M) {
                    M.WriteInteger(Chunk[1] % 4);
                    if (Length > 2) M.Write(Chunk + 2, static_cast<int32_t>(Length - 2));
                });
            } else {
                // A login with the password (Op 3), or the administrator's
                // texts enciphered under another password (Op 4).
                TBVXLoginToSessionCall Call;
                Call.UserName = "Administrator";
                Call.Password = BVX_ADMINISTRATOR_PASSWORD;
                TFuzzComms& Sender = Op == 3 ? Comms : Other;
                if (Op == 3) Authorized = true;
                Sender.BeginMessage(Call.Code);
                WriteRequest(*Sender.SendMsg, Call, BVX_PROTOCOL_VERSION);
                Sender.FinishMessage();
                Sender.SendMessage();
            }
        }
    } catch (const TLost&) {
    } catch (const platform::Exception&) {
    }
    if (Socket->Open) {
        ::shutdown(Socket->Handle, SHUT_WR);
        Drain(Socket->Handle);
    }
    Comms.Detach();
    Other.Detach();
    Socket.reset();

    // Once the connection is gone its session is detached (a session never
    // logged in is gone); a logged-in one needed the password.
    std::vector<int32_t> Left;
    bool Settled = false;
    for (int Wait = 0; Wait < 1000 && !Settled; ++Wait) {
        Settled = true;
        Left.clear();
        int32_t ID = 0;
        TBVXEngineSessionManager* Each = nullptr;
        try {
            // Each session taken under its lock: none is freed meanwhile.
            while (S.Engine->GetNextSession(ID, Each, true, 10, 10, 0)) {
                auto* Session = dynamic_cast<TBVXServerSessionManager*>(Each);
                if (Session) {
                    Left.push_back(ID);
                    if (Session->IsAttached()) Settled = false;
                }
                S.Engine->UnlockSession(Each);
            }
        } catch (const EBVXException&) {
            Settled = false;
        }
        if (!Settled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Check(Settled);
    for (int32_t ID : Left) {
        TBVXServerSessionManager* Session = S.Engine->FindServerSession(ID, true);
        if (!Session) continue;
        Check(Authorized || !Session->IsLoggedIn());
        S.Engine->UnlockSession(Session);
        S.Engine->RemoveSession(ID);
    }
    return 0;
}
