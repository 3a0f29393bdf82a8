// Fuzzing the server with sequences of valid requests: two remote sessions
// of the client, chosen by the input's bytes, log in and out, open and
// close the database, prepare, execute (again while earlier result cursors
// are open), open a table, move through and change cursors, free cursors
// and statements, run transactions, drop their connections and reconnect,
// while the server removes dead sessions and stops and starts. The server
// never crashes, and every request it refuses comes back as an error of
// its own with a code and a text. Once both sessions are gone no session
// of the input stays attached on the server.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/net/remotecursor.h"
#include "dbengine/net/remotedatabase.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/serverengine.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace {

using namespace dbengine;
using fuzzing::Check;

// The server, made once, and the client engine its sessions belong to.
struct TServer {
    testing::TNamedTempFolder Folder{"bvxfuzzsession"};
    std::unique_ptr<TBVXServerEngineManager> Engine;
    std::unique_ptr<TBVXEngineManager> Client{TBVXEngineManager::ClassType().Create()};
    int32_t Port = 0;

    TServer() {
        {
            testing::TSqlSession Admin(Folder.Path);
            Admin.CreateDatabase("Db", Folder.Path + "db");
            Admin.Use("Db");
            // A key keeps the rows the inputs insert few.
            Admin.Run("CREATE TABLE Items (ID INTEGER PRIMARY KEY)");
            Admin.Run("CREATE TABLE Parts (ID INTEGER PRIMARY KEY, Name VARCHAR(20))");
            Admin.Run("CREATE INDEX ByName ON Parts (Name)");
            for (int32_t Id = 1; Id <= 12; ++Id)
                Admin.Run("INSERT INTO Parts (ID, Name) VALUES (" + std::to_string(Id) + ", 'p" +
                          std::to_string(Id) + "')");
            Admin.Release();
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
    }
};

TServer& Server() {
    static TServer* Made = new TServer();
    return *Made;
}

// The statements an input prepares; each "?" takes a value of the input.
const char* const kStatements[] = {"SELECT * FROM Items",
                                   "SELECT ID, Name FROM Parts WHERE ID > ? ORDER BY Name",
                                   "INSERT INTO Items (ID) VALUES (?)",
                                   "UPDATE Parts SET Name = ? WHERE ID = ?",
                                   "DELETE FROM Items WHERE ID = ?",
                                   "SELECT COUNT(*) FROM Parts"};

// One client: its remote session, the database it opened, and the
// statements and cursors it holds (the database frees those left when it
// closes, so closing forgets them here).
struct TClient {
    std::unique_ptr<TBVXRemoteSessionManager> Session;
    TBVXDatabaseManager* Database = nullptr;
    std::vector<TBVXStatementManager*> Statements;
    std::vector<TBVXCursor*> Cursors;

    void Forget() {
        Statements.clear();
        Cursors.clear();
    }
    void Close() {
        Forget();
        Database = nullptr;
        Session.reset();
    }
};

// The steps an input's bytes choose.
enum TStep : uint8_t {
    sLogin,
    sLogout,
    sCloseSession,
    sDropConnection,
    sOpenDatabase,
    sCloseDatabase,
    sPrepare,
    sExecute,
    sOpenTable,
    sMove,
    sChangeRow,
    sFreeCursor,
    sFreeStatement,
    sStartTransaction,
    sCommit,
    sRollback,
    sRemoveDeadSessions,
    sRestartServer,
    sStepCount
};

void Login(TClient& C, int32_t Port) {
    if (!C.Session) {
        C.Session = std::make_unique<TBVXRemoteSessionManager>(Server().Client.get(), false);
        C.Session->RemotePort = Port;
        C.Session->RemotePing = false;
        C.Session->RemoteTimeout = 20;
        // A lost connection is taken up again at the next request.
        C.Session->OnRemoteReconnect = [](bool& Handled, bool& Continue, bool& StopAsking) {
            Handled = true;
            Continue = true;
            StopAsking = false;
        };
        C.Session->Open("fuzz:1", "Fuzz", "the session fuzz target");
    }
    C.Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
}

void SetParams(TBVXStatementManager& Statement, uint8_t Arg) {
    for (int32_t i = 0; i < Statement.Params->Count(); ++i)
        Statement.Params->Values[i]->SetAsString(i == 0 && Statement.Params->Count() == 2
                                                     ? "n" + std::to_string(Arg % 5)
                                                     : std::to_string(Arg % 16));
}

// The value a row's column takes at position Index of the cursor.
TBVXRowValue* ColumnValue(TBVXCursor& Cursor, TBVXCursorRow& Row, int32_t Index) {
    if (Index >= Cursor.CursorColumns->Count) return nullptr;
    return Row.RowValues->RowValue(
        Cursor.CursorColumns->GetItem(Index)->GetSourceColumn()->Position);
}

void Move(TBVXCursor& Cursor, uint8_t Arg) {
    switch (Arg % 7) {
        case 0:
            Cursor.First();
            break;
        case 1:
            Cursor.Next();
            break;
        case 2:
            Cursor.Prior();
            break;
        case 3:
            Cursor.Last();
            break;
        case 4:
            Cursor.SetToRowNumber(Arg / 7 % 14);
            break;
        case 5:
            Cursor.Refresh();
            break;
        default: {
            std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
            if (!Cursor.GetBOF() && !Cursor.GetEOF()) Cursor.ReadCurrentRow(*Row);
            Cursor.GetRowCount();
        }
    }
}

void ChangeRow(TBVXCursor& Cursor, uint8_t Arg) {
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    switch (Arg % 4) {
        case 0: {
            Cursor.InitializeRow(*Row);
            if (TBVXRowValue* Id = ColumnValue(Cursor, *Row, 0))
                Id->SetAsString(std::to_string(100 + Arg / 4 % 8));
            Cursor.InsertRow(*Row);
            break;
        }
        case 1: {
            Cursor.GetCurrentRow(*Row, true);
            if (TBVXRowValue* Name = ColumnValue(Cursor, *Row, 1))
                Name->SetAsString("q" + std::to_string(Arg / 4 % 8));
            Cursor.UpdateRow(*Row);
            break;
        }
        case 2:
            Cursor.GetCurrentRow(*Row, true);
            // Only the rows the inputs insert go: the table keeps its twelve.
            if (TBVXRowValue* Id = ColumnValue(Cursor, *Row, 0);
                Id && !Id->IsNull() && Id->GetAsString().size() == 3)
                Cursor.DeleteRow(*Row);
            break;
        default:
            Cursor.GetCurrentRow(*Row, false);
            Cursor.LockRow(*Row, 0, 0);
            Cursor.UnlockAllRows();
    }
}

// Takes out the item of List that Arg picks, or nothing from an empty one.
template <class T>
T* TakeOut(std::vector<T*>& List, uint8_t Arg) {
    if (List.empty()) return nullptr;
    const size_t At = Arg % List.size();
    T* Item = List[At];
    List.erase(List.begin() + static_cast<std::ptrdiff_t>(At));
    return Item;
}

// The server's sessions: (ID, attached).
std::vector<std::pair<int32_t, bool>> ServerSessions(TBVXServerEngineManager& Engine) {
    std::vector<std::pair<int32_t, bool>> Found;
    int32_t ID = 0;
    TBVXEngineSessionManager* Each = nullptr;
    // Each session taken under its lock: none is freed meanwhile.
    while (Engine.GetNextSession(ID, Each, true, 10, 10, 0)) {
        if (auto* Session = dynamic_cast<TBVXServerSessionManager*>(Each))
            Found.emplace_back(ID, Session->IsAttached());
        Engine.UnlockSession(Each);
    }
    return Found;
}

void RemoveDeadSessions(TBVXServerEngineManager& Engine) {
    for (const auto& [ID, Attached] : ServerSessions(Engine))
        if (!Attached) Engine.RemoveSession(ID);
}

void Step(TClient& C, TStep What, uint8_t Arg) {
    TServer& S = Server();
    TBVXRemoteDatabaseManager* Db = dynamic_cast<TBVXRemoteDatabaseManager*>(C.Database);
    switch (What) {
        case sLogin:
            Login(C, S.Port);
            break;
        case sLogout:
            if (C.Session) C.Session->Logout();
            break;
        case sCloseSession:
            C.Close();
            break;
        case sDropConnection:
            if (C.Session && C.Session->ResourcesCreated) C.Session->Disconnect();
            break;
        case sOpenDatabase:
            if (C.Session && !C.Database) C.Database = C.Session->OpenDatabase("Db", LOCK_SHARED);
            break;
        case sCloseDatabase:
            if (C.Database) {
                C.Forget();
                C.Session->CloseDatabase(C.Database);
                C.Database = nullptr;
            }
            break;
        case sPrepare:
            if (Db && C.Statements.size() < 6)
                C.Statements.push_back(
                    Db->PrepareStatement(kStatements[Arg % std::size(kStatements)]));
            break;
        case sExecute:
            if (!C.Statements.empty() && C.Cursors.size() < 8) {
                TBVXStatementManager& Statement = *C.Statements[Arg % C.Statements.size()];
                SetParams(Statement, Arg);
                if (std::unique_ptr<TBVXCursor> Result = Statement.Execute())
                    C.Cursors.push_back(Result.release());
            }
            break;
        case sOpenTable:
            if (Db && C.Cursors.size() < 8)
                C.Cursors.push_back(
                    Db->OpenTable("", Arg % 2 ? "Parts" : "Items", false, false).release());
            break;
        case sMove:
            if (!C.Cursors.empty()) Move(*C.Cursors[Arg % C.Cursors.size()], Arg);
            break;
        case sChangeRow:
            if (!C.Cursors.empty()) ChangeRow(*C.Cursors[Arg % C.Cursors.size()], Arg);
            break;
        case sFreeCursor:
            delete TakeOut(C.Cursors, Arg);
            break;
        case sFreeStatement:
            delete TakeOut(C.Statements, Arg);
            break;
        case sStartTransaction:
            if (Db) Db->StartTransaction({}, 1);
            break;
        case sCommit:
            if (Db) Db->Commit(false, Arg % 2 == 1);
            break;
        case sRollback:
            if (Db) Db->Rollback();
            break;
        case sRemoveDeadSessions:
            RemoveDeadSessions(*S.Engine);
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TServer& S = Server();
    TClient Clients[2];
    for (size_t At = 0; At < Size; At += 2) {
        // A step byte (its low bit the client) and an argument byte.
        const uint8_t Pick = Data[At];
        const uint8_t Arg = At + 1 < Size ? Data[At + 1] : 0;
        const auto What = static_cast<TStep>((Pick >> 1) % sStepCount);
        if (What == sRestartServer) {
            S.Engine->Stop();
            S.Engine->Start();
            S.Port = S.Engine->GetListeningPort();
            for (TClient& C : Clients)
                if (C.Session) C.Session->RemotePort = S.Port;
            continue;
        }
        try {
            Step(Clients[Pick & 1], What, Arg);
        } catch (const EBVXException& E) {
            // A refusal is an error of the system's own.
            Check(E.ErrorCode != 0 && !E.ErrorMsg.empty());
        } catch (const EBVXAbortException&) {
            // The client gave up reconnecting: no server fault.
        }
    }
    for (TClient& C : Clients) C.Close();

    // Once both sessions are gone none of their server sessions stays
    // attached; the dead ones are removed.
    bool Settled = false;
    for (int Wait = 0; Wait < 1000 && !Settled; ++Wait) {
        Settled = true;
        try {
            for (const auto& [ID, Attached] : ServerSessions(*S.Engine))
                if (Attached) Settled = false;
        } catch (const EBVXException&) {
            Settled = false;
        }
        if (!Settled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Check(Settled);
    RemoveDeadSessions(*S.Engine);
    return 0;
}
