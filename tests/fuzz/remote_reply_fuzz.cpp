// Fuzzing the remote session's reading of replies: a stand-in server on
// 127.0.0.1 answers the session's requests, and one answer of each input is
// a whole message of any code and payload (at any compression level): the
// reply to the connect handshake, to a login, to a store's file list or to a
// read of a store file, to the opening of a table (its columns, indexes and
// state), to a cursor's move (its state and row block, walked and read
// afterwards), to the preparing of a statement, procedure call or script
// (its parameter list) or to its run (the output parameters, the figures
// and a result cursor's description, state and first block), or a
// call-back before them. A bad reply gives an engine error
// (or the silent abort); nothing crashes, reads past the message or the row
// block, or takes a claimed count before its bytes exist; a file list that
// failed to read is left empty, and a read never goes past the caller's
// buffer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/net/commsmanager.h"
#include "dbengine/net/remotecursor.h"
#include "dbengine/net/remotedatabase.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/remotestatements.h"
#include "dbengine/net/requests.h"
#include "dbengine/net/socketwrappers.h"
#include "platform/net/sockets.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_cursor_doubles.h"

namespace {

using namespace dbengine;
using fuzzing::Check;

struct TLost {};

// The stand-in server's comms manager: a lost connection ends its part.
class TServerComms : public TBVXCommsManager {
  public:
    using TBVXCommsManager::TBVXCommsManager;
    void HandleTimeout(bool& StayConnected) override { StayConnected = false; }
    void SendProgress(int32_t, int32_t) override {}
    void ReceiveProgress(int32_t, int32_t) override {}
    void ConnectionLost(const std::string&) override { throw TLost(); }
};

// Made once: the listening socket and the client's engine.
struct TWorld {
    int Listener = -1;
    int32_t Port = 0;
    std::unique_ptr<TBVXEngineManager> Client{TBVXEngineManager::ClassType().Create()};
    TBVXEnvironment Environment;
    TBVXCompressionManager Compressor;
    TBVXEngineManagerSettings Settings{nullptr};

    TWorld() {
        Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Length = sizeof(Address);
        Check(Listener >= 0 && bind(Listener, reinterpret_cast<sockaddr*>(&Address), Length) == 0 &&
              listen(Listener, 4) == 0 &&
              getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Length) == 0);
        Port = ntohs(Address.sin_port);
    }
};

TWorld& World() {
    static TWorld* W = new TWorld();
    return *W;
}

// What the stand-in server answers: the fuzzed message goes out as the
// answer to request number Step (0 connect, 1 login, 2 open store or
// database, 3 list, begin reading or open table, 4 read or a cursor's
// first move).
struct TScript {
    int32_t Step = 0;
    int32_t Code = 0;
    int32_t Level = 0;
    bool Cursor = false;
    // With Cursor: 0 a table; 1, 2, 3 a statement, a procedure call or a
    // script prepared (3) and run (4).
    int32_t Prepared = 0;
    std::string Payload;
};

// The answer to a prepare when it is not the fuzzed reply: the handle and a
// list of one integer input and one integer output parameter.
void WritePrepareReply(TBVXMemoryStream& Out) {
    TBVXParamValues Params;
    auto* In = new TBVXParamValue();
    Params.Add(In);
    In->Name = "a";
    In->SetDataType(static_cast<uint32_t>(DATATYPE_INTEGER));
    In->Direction = PARAM_DIRECTION_INPUT;
    auto* Result = new TBVXParamValue();
    Params.Add(Result);
    Result->Name = "b";
    Result->SetDataType(static_cast<uint32_t>(DATATYPE_INTEGER));
    Result->Direction = PARAM_DIRECTION_OUTPUT;
    TBVXPrepareStatementCall Call;
    Call.Handle = 1;
    Call.Params = &Params;
    WriteReply(Out, Call, BVX_PROTOCOL_VERSION);
}

// The table the stand-in server describes when the table's opening is not
// the fuzzed reply: an integer key, a text and a large object.
void WriteTableReply(TBVXMemoryStream& Out) {
    testing::TMemoryCursor Table("Parts");
    Table.AddColumn("ID", DATATYPE_INTEGER);
    Table.AddColumn("Name", DATATYPE_CHAR, 10);
    Table.AddColumn("Data", DATATYPE_LOB);
    Table.AddIndex("Key", itPrimaryKey, {"ID"});
    Table.Open();
    TBVXOpenTableCall Call;
    Call.Cursor = 1;
    Call.AttachCursorLists(Table);
    Call.State.ActiveIndex = 0;
    WriteReply(Out, Call, BVX_PROTOCOL_VERSION);
}

void Serve(const TScript& Script) {
    TWorld& W = World();
    const int Handle = accept(W.Listener, nullptr, nullptr);
    if (Handle < 0) return;
    TBVXSocketWrapper Socket(Handle);
    TServerComms Comms(W.Environment, W.Compressor, W.Settings);
    Comms.Timeout = 5;
    Comms.Attach(&Socket);
    try {
        for (int32_t Step = 0; Step <= Script.Step; ++Step) {
            bool Stay = true;
            Comms.ReceiveMessage(Stay);
            if (!Stay) break;
            Comms.NoEncryption = Step == 0;
            Comms.BeginMessage(Step == Script.Step ? Script.Code : BVX_MESSAGE_REPLY_OK);
            TBVXMemoryStream& Out = *Comms.SendMsg;
            if (Step == Script.Step) {
                Comms.Compression = Script.Level;
                Out.Write(Script.Payload.data(), static_cast<int32_t>(Script.Payload.size()));
            } else if (Step == 0) {
                TBVXConnectSessionCall Call;
                Call.ServerEditionTag = "BVXServer";
                Call.ServerSessionID = 1;
                Call.ReconnectSecret = "secret";
                WriteReply(Out, Call, BVX_PROTOCOL_VERSION);
            } else if (Step == 2) {
                Out.WriteInteger(1);  // the store's or database's handle
            } else if (Step == 3 && Script.Cursor && Script.Prepared != 0) {
                WritePrepareReply(Out);
            } else if (Step == 3 && Script.Cursor) {
                WriteTableReply(Out);
            } else if (Step == 3) {
                Out.WriteInt64(1000);  // the file's size
            }
            Comms.FinishMessage();
            Comms.SendMessage();
            Comms.Compression = 0;
        }
    } catch (const TLost&) {
    } catch (const platform::Exception&) {
    }
    Comms.Detach();
}

// Reads every row of a result cursor from its first block on.
void ReadResult(std::unique_ptr<TBVXCursor> Result) {
    if (!Result) return;
    Check(Result->Columns->Count >= 0);
    auto Row = Result->CreateRow();
    Result->ReadCurrentRow(*Row);
}

// Prepares (the fuzzed reply at step 3) and runs (at step 4) a statement, a
// procedure call or a script; the parameter list read from a reply is the
// one the run sends and reads back.
void RunPrepared(TBVXDatabaseManager& Database, const TScript& Script) {
    if (Script.Prepared == 1) {
        std::unique_ptr<TBVXStatementManager> Statement(Database.PrepareStatement("SELECT 1"));
        for (int32_t i = 0; i < Statement->Params->Count(); ++i)
            Check(Statement->Params->Values[static_cast<size_t>(i)] != nullptr);
        if (Script.Step < 4) return;
        ReadResult(Statement->Execute());
        std::string Plan;
        Statement->GetPlan(Plan);
    } else if (Script.Prepared == 2) {
        std::unique_ptr<TBVXProcedureManager> Procedure(Database.PrepareProcedure("P"));
        if (Script.Step < 4) return;
        ReadResult(Procedure->Execute());
    } else {
        std::unique_ptr<TBVXScriptManager> Run(Database.PrepareScript("SCRIPT BEGIN END"));
        if (Script.Step < 4) return;
        Run->Execute();
        ReadResult(Run->GetCursor());
    }
}

void Run(const TScript& Script, uint8_t Operation) {
    TWorld& W = World();
    std::thread Server([&] { Serve(Script); });
    TBVXRemoteSessionManager Session(W.Client.get(), false);
    Session.RemotePort = W.Port;
    Session.RemotePing = false;
    Session.RemoteTimeout = 60;
    // A lost connection is not made again: the input ends there.
    Session.OnRemoteReconnect = [](bool& Handled, bool& Continue, bool&) {
        Handled = true;
        Continue = false;
    };
    try {
        Session.Open("fuzz:1", "Fuzz", "");
        if (Script.Step >= 1 && Script.Cursor) {
            Session.Login("Administrator", "password");
            TBVXDatabaseManager* Database = Session.OpenDatabase("Db", 1);
            if (Script.Step >= 3 && Script.Prepared != 0) {
                RunPrepared(*Database, Script);
            } else if (Script.Step >= 3) {
                std::unique_ptr<TBVXCursor> Table = Database->OpenTable("", "Parts", false, false);
                Check(Table->Columns->Count >= 0);
                if (Script.Step >= 4) {
                    Table->RowBlockSize = 8;
                    Table->First();
                    // Walk the block both ways and read each row: nothing
                    // reads outside the block, whatever its entries claim.
                    auto Row = Table->CreateRow();
                    for (int32_t i = 0; i < 3; ++i) {
                        Table->ReadCurrentRow(*Row);
                        Table->Next();
                    }
                    for (int32_t i = 0; i < 3; ++i) {
                        Table->Prior();
                        Table->ReadCurrentRow(*Row);
                    }
                }
            }
        } else if (Script.Step >= 1) {
            Session.Login("Administrator", "password");
            TBVXStoreManager* Store = Session.OpenStore("Files", 1, false);
            if (Script.Step >= 3) {
                if (Operation % 2 == 0) {
                    try {
                        Store->ListFiles("*");
                    } catch (...) {
                        // A failed list is left empty.
                        Check(Store->FilesList->Count == 0);
                        throw;
                    }
                    for (int32_t i = 0; i < Store->FilesList->Count; ++i)
                        Check(Store->FilesList->GetItem(i) != nullptr);
                } else {
                    TBVXMemoryStream Buffer;
                    Buffer.SetSize(64);
                    Buffer.SetPosition(16);
                    Store->BeginReadFile("File");
                    const int32_t Got = Store->ReadFile(Buffer, 32);
                    // A read stays within what was asked.
                    Check(Got >= 0 && Got <= 32 && Buffer.Position() == 16 + Got);
                }
            }
        }
    } catch (const EBVXException&) {
    } catch (const EBVXAbortException&) {
    }
    Session.OnRemoteReconnect = [](bool& Handled, bool& Continue, bool&) {
        Handled = true;
        Continue = false;
    };
    Session.Close();
    Server.join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 4) return 0;
    TScript Script;
    const uint8_t Operation = Data[0];
    // The connect reply, the login's, or the last request's: the list (3)
    // or the read (4) by the operation.
    static constexpr int32_t kSteps[] = {0, 1, 3, 3};
    Script.Step = kSteps[Data[1] % 4];
    if (Script.Step == 3 && Operation % 2 == 1) Script.Step = 4;
    // Half the inputs open a table in place of a store: the fuzzed reply is
    // then the table's description (3) or the first move's block (4).
    Script.Cursor = (Operation & 2) != 0;
    // Of those, three quarters prepare and run a statement, a procedure call
    // or a script instead.
    Script.Prepared = (Operation >> 2) % 4;
    // Mostly a successful reply; else a failure, a call-back or any code.
    static constexpr int32_t kCodes[] = {0,    0,    0,    501,  1103, 9999, 9000, 9001,
                                         9002, 9003, 9004, 9005, 33,   0,    0,    0};
    Script.Code = (Data[2] & 0x80) ? static_cast<int32_t>(Data[2]) * 131 : kCodes[Data[2] % 16];
    Script.Level = Data[3] % 10;
    Script.Payload.assign(reinterpret_cast<const char*>(Data + 4), Size - 4);
    Run(Script, Operation);
    return 0;
}
