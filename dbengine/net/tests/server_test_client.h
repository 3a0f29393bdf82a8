// A small client of the database server for the tests (until the remote
// session exists): one connection over the comms manager and the request
// catalogue, the handshakes, the login with its prompts, and any request;
// and the world of a server engine on a temporary configuration with a
// database, a table, a store and a user who is no administrator.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/net/requests.h"
#include "dbengine/net/serverengine.h"
#include "dbengine/net/tests/net_test_support.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace server_test {

using net_test::TConnectionLostSignal;

// What a request got back: the reply code, and for a failure its text,
// line and column.
struct TAnswer {
    int32_t Code = -1;
    TBVXFailureReply Failure;
};

// One client connection to a server on 127.0.0.1.
class TTestClient {
  public:
    explicit TTestClient(int32_t Port, const std::string& Password = "")
        : Settings(net_test::MakeSettings("", Password)),
          Comms(std::make_unique<net_test::TRecordingCommsManager>(*Settings)) {
        Socket = std::make_unique<TBVXClientSocketWrapper>(platform::kInvalidSocket);
        Socket->Connect("", "127.0.0.1", Port, "");
        Comms->Attach(Socket.get());
        Comms->Timeout = 20;
        Comms->NoEncryption = true;
    }
    ~TTestClient() { Close(); }
    TTestClient(const TTestClient&) = delete;
    TTestClient& operator=(const TTestClient&) = delete;

    std::unique_ptr<TBVXEngineManagerSettings> Settings;
    std::unique_ptr<net_test::TRecordingCommsManager> Comms;
    std::unique_ptr<TBVXClientSocketWrapper> Socket;
    int64_t Version = BVX_PROTOCOL_VERSION;
    int32_t SessionID = 0;
    std::string Secret;
    // Answers the server's login prompts in order; an empty list answers
    // Handled false. Each prompt is counted.
    struct TPromptAnswer {
        std::string UserName;
        std::string Password;
        bool Continue = true;
    };
    std::vector<TPromptAnswer> PromptAnswers;
    int32_t Prompts = 0;
    // The session's progress interval the connect asks for (ms).
    uint32_t ProgressInterval = 1000;

    void Close() {
        if (Socket && Socket->Open) Socket->Close(Socket->Handle);
    }

    // Sends one message whose payload Write fills.
    void Send(int32_t Code, const std::function<void(TBVXMemoryStream&)>& Write) {
        Comms->BeginMessage(Code);
        if (Write) Write(*Comms->SendMsg);
        Comms->FinishMessage();
        Comms->SendMessage();
    }
    template <class C>
    void SendCall(C& Call) {
        Send(C::Code, [&](TBVXMemoryStream& S) { WriteRequest(S, Call, Version); });
    }
    // The next message's code, positioned at its payload; raises when the
    // connection is lost or nothing comes within the time-out.
    int32_t Receive() {
        bool Stay = true;
        Comms->ReceiveMessage(Stay);
        if (!Stay) throw std::runtime_error("no message from the server");
        return Comms->OpenReceivedMessage().Code;
    }
    // Receives the reply of a request, answering login prompts on the way.
    TAnswer Answer(const std::function<void(TBVXMemoryStream&)>& ReadOk = nullptr) {
        TAnswer Result;
        for (;;) {
            Result.Code = Receive();
            if (Result.Code != BVX_MESSAGE_LOGIN_PROMPT) break;
            ++Prompts;
            TBVXLoginPromptCallback Prompt;
            bool Readable = true;
            try {
                ReadRequest(*Comms->ReceiveMsg, Prompt, Version);
            } catch (const EBVXException&) {
                // A prompt enciphered under another password: answered
                // unhandled.
                Readable = false;
            }
            if (Readable && static_cast<size_t>(Prompts) <= PromptAnswers.size()) {
                const TPromptAnswer& Given = PromptAnswers[static_cast<size_t>(Prompts - 1)];
                Prompt.Handled = true;
                Prompt.AnswerUserName = Given.UserName;
                Prompt.AnswerPassword = Given.Password;
                Prompt.AnswerContinue = Given.Continue;
            }
            Send(fcLoginCallbackResponse,
                 [&](TBVXMemoryStream& S) { WriteReply(S, Prompt, Version); });
        }
        if (Result.Code == BVX_MESSAGE_REPLY_OK) {
            if (ReadOk) ReadOk(*Comms->ReceiveMsg);
        } else {
            Result.Failure.Code = Result.Code;
            ReadFailureReply(*Comms->ReceiveMsg, Result.Failure, Version);
        }
        return Result;
    }
    // A request and its reply read into the call.
    template <class C>
    TAnswer Call(C& Request) {
        SendCall(Request);
        return Answer([&](TBVXMemoryStream& S) { ReadReply(S, Request, Version); });
    }

    // The connect handshake; on success the session's ID and secret are kept
    // and the messages after it follow the encryption rule.
    TAnswer Connect(bool Encrypted = false, const std::string& SessionName = "Tests",
                    int32_t ThreadID = 77, const std::string& ClientID = "tester:1") {
        TBVXConnectSessionCall Call;
        Call.ClientVersion = Version;
        Call.EditionTag = "BVXClient";
        Call.Encrypted = Encrypted;
        Call.ClientID = ClientID;
        Call.SessionName = SessionName;
        Call.SessionDescription = "Session of the tests";
        Call.ClientThreadID = ThreadID;
        Call.ProgressTimeInterval = ProgressInterval;
        Comms->Encrypted = Encrypted;
        SendCall(Call);
        TAnswer Result = Answer([&](TBVXMemoryStream& S) { ReadReply(S, Call, Version); });
        Comms->NoEncryption = false;
        if (Result.Code == 0) {
            SessionID = Call.ServerSessionID;
            Secret = Call.ReconnectSecret;
            LastConnect = Call;
        }
        return Result;
    }
    TBVXConnectSessionCall LastConnect;

    // A reconnect that proves WithSecret under this client's password with
    // a count no reconnect of this process has used.
    TAnswer Reconnect(int32_t ID, const std::string& WithSecret,
                      const std::string& SessionName = "Tests", int32_t ThreadID = 77,
                      const std::string& ClientID = "tester:1") {
        static std::atomic<int32_t> Counts{0};
        const int32_t Count = ++Counts;
        return SendReconnect(
            ID, Count,
            MakeReconnectProof(Settings->EncryptionPasswordDigest(), WithSecret, ID, Count),
            SessionName, ThreadID, ClientID);
    }
    // The last reconnect request sent, as its fields.
    TBVXReconnectSessionCall LastReconnect;
    // A reconnect with the count and proof given.
    TAnswer SendReconnect(int32_t ID, int32_t Count, const std::string& Proof,
                          const std::string& SessionName = "Tests", int32_t ThreadID = 77,
                          const std::string& ClientID = "tester:1") {
        TBVXReconnectSessionCall Call;
        Call.ClientVersion = Version;
        Call.ClientID = ClientID;
        Call.SessionName = SessionName;
        Call.ClientThreadID = ThreadID;
        Call.ServerSessionID = ID;
        Call.ReconnectCount = Count;
        Call.ReconnectProof = Proof;
        LastReconnect = Call;
        Comms->NoEncryption = true;
        SendCall(Call);
        TAnswer Result = Answer();
        Comms->NoEncryption = false;
        if (Result.Code == 0) SessionID = ID;
        return Result;
    }

    TAnswer Login(const std::string& User, const std::string& Password) {
        TBVXLoginToSessionCall Call;
        Call.UserName = User;
        Call.Password = Password;
        return this->Call(Call);
    }
    TAnswer LoginAsAdministrator() { return Login("Administrator", BVX_ADMINISTRATOR_PASSWORD); }

    // Open Database or Open Store: the handle, or the failure's code
    // negated.
    int32_t OpenDatabase(const std::string& Name) {
        TBVXOpenDatabaseCall Call;
        Call.Name = Name;
        Call.Flag = 1;
        const TAnswer A = this->Call(Call);
        return A.Code == 0 ? Call.Handle : -A.Code;
    }
    int32_t OpenStore(const std::string& Name) {
        TBVXOpenStoreCall Call;
        Call.Name = Name;
        Call.Flag = 1;
        const TAnswer A = this->Call(Call);
        return A.Code == 0 ? Call.Handle : -A.Code;
    }
    // A request of one handle (close, rollback, the store's brackets).
    template <int32_t Code>
    int32_t HandleRequest(int32_t Handle) {
        TBVXHandleCall<Code> Call;
        Call.Handle = Handle;
        return this->Call(Call).Code;
    }

    // Whether the server closed the connection (nothing more arrives).
    bool ClosedByServer() {
        try {
            Receive();
        } catch (const TConnectionLostSignal&) {
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
        return false;
    }
};

// A configuration folder with the database "Db" (table "Items", one
// integer column ID), the store "Files" and the user "Reader" (password
// "secret", no administrator), and a server engine on it listening on
// 127.0.0.1 at a port the system picks; both under the encryption password
// Password (empty: the engine's default).
class TServerWorld {
  public:
    explicit TServerWorld(const std::function<void(TBVXServerEngineManager&)>& Configure = nullptr,
                          const std::string& Password = "")
        : Folder("bvxserver") {
        Prepare(Folder.Path, Password);
        Engine = std::make_unique<TBVXServerEngineManager>();
        Engine->AfterConstruction();
        Engine->Settings->SetConfigPath(Folder.Path);
        if (!Password.empty()) Engine->Settings->SetEncryptionPassword(Password);
        Engine->ServerAddress = "127.0.0.1";
        Engine->ServerPort = 0;
        Engine->ServerAuthorizedAddresses = {"*"};
        if (Configure) Configure(*Engine);
        Engine->Start();
        Port = Engine->GetListeningPort();
    }
    ~TServerWorld() {
        try {
            if (Engine) Engine->Stop();
        } catch (...) {
        }
        Engine.reset();
    }

    // The database, its table, the store and the user of the world in the
    // folder Path.
    static void Prepare(const std::string& Path, const std::string& Password = "") {
        std::filesystem::create_directories(Path + "files");
        std::unique_ptr<TBVXEngineManager> Made(TBVXEngineManager::ClassType().Create());
        if (!Password.empty()) Made->Settings->SetEncryptionPassword(Password);
        testing::TSqlSession Admin(Path, std::move(Made));
        Admin.CreateDatabase("Db", Path + "db");
        Admin.Use("Db");
        Admin.Run("CREATE TABLE Items (ID INTEGER)");
        Admin.Release();
        Admin.AddStore("Files", Path + "files");
        testing::AddPublicUser(*Admin.Session, "Reader");
    }

    // A new client connected and logged in as the administrator.
    std::unique_ptr<TTestClient> Client() {
        auto Made = std::make_unique<TTestClient>(Port);
        if (Made->Connect().Code != 0 || Made->LoginAsAdministrator().Code != 0)
            throw std::runtime_error("the client could not log in");
        return Made;
    }

    // The number of server sessions of clients registered now.
    int32_t ServerSessions() {
        int32_t Count = 0;
        int32_t ID = 0;
        TBVXEngineSessionManager* Each = nullptr;
        while (Engine->GetNextSession(ID, Each, false, 1, 0, 0))
            if (dynamic_cast<TBVXServerSessionManager*>(Each)) ++Count;
        return Count;
    }

    testing::TNamedTempFolder Folder;
    std::unique_ptr<TBVXServerEngineManager> Engine;
    int32_t Port = 0;
};

}  // namespace server_test
}  // namespace dbengine
