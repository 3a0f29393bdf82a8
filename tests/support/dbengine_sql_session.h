// One process's own engine with a real local session on a configuration
// folder, logged in as the administrator, running SQL through the database
// manager; and the pipes through which a forked child and its parent keep in
// step. The world of the tests that run two processes on one database or kill
// one of them.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/foundation/values.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {

using TSqlRows = std::vector<std::vector<std::string>>;

// An engine of its own (made by the caller, or the engine's own class), one
// session on ConfigPath logged in as the administrator, and at most one
// database open in it. Everything is closed again, in order, when it goes.
// The session is opened for the client ClientID as the session "Tests".
class TSqlSession {
  public:
    explicit TSqlSession(const std::string& ConfigPath,
                         std::unique_ptr<TBVXEngineManager> AEngine = nullptr,
                         const std::string& ClientID = "host")
        : Engine(AEngine
                     ? std::move(AEngine)
                     : std::unique_ptr<TBVXEngineManager>(TBVXEngineManager::ClassType().Create())),
          Session(std::make_unique<TBVXLocalSessionManager>(Engine.get(), false)) {
        Session->Settings->SetConfigPath(ConfigPath);
        Session->Open(ClientID, "Tests", "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    }
    ~TSqlSession() {
        try {
            if (Database) Session->CloseDatabase(Database);
            Session->Close();
        } catch (...) {
            // A session that cannot close cleanly is freed all the same.
        }
    }
    TSqlSession(const TSqlSession&) = delete;
    TSqlSession& operator=(const TSqlSession&) = delete;

    // A new database entry Name whose files live in Path (CREATE DATABASE).
    void CreateDatabase(const std::string& Name, const std::string& Path) {
        std::unique_ptr<TBVXDatabaseContainer> Entry = Session->BeginCreateDatabase(Name);
        try {
            Entry->SetPath(Path);
            Session->EndCreateDatabase(Entry);
        } catch (...) {
            Session->CancelCreateDatabase(Entry);
            throw;
        }
    }
    // Opens Name shared (OPEN DATABASE) as the database the statements run on.
    void Use(const std::string& Name) {
        if (Database) Session->CloseDatabase(Database);
        Database = Session->OpenDatabase(Name, LOCK_SHARED);
    }
    // Closes the database the statements run on.
    void Release() {
        if (Database) Session->CloseDatabase(Database);
    }
    // A local store Name on the folder Path as CREATE STORE leaves it (owned
    // by the current user, default privileges), written to the configuration.
    void AddStore(const std::string& Name, const std::string& Path) {
        Session->ConfigManager->BeginUpdate();
        std::unique_ptr<TBVXPrivilegedConfigObject> Made =
            Session->Config->Stores->NewItemFor(Session->GetCurrentUser());
        auto* Store = static_cast<TBVXStore*>(Made.get());
        Store->SetName(Name);
        Store->SetStoreType(BVX_STORE_LOCAL);
        Store->SetPath(Path);
        Store->SetLockIndex(Session->Config->NextStoreLockIndex());
        Store->GrantDefaultPrivileges();
        Session->Config->Stores->Add(Store);
        Made.release();
        Session->ConfigManager->EndUpdate();
    }

    // Prepares Text, sets its integer parameters in order and executes it;
    // the result cursor of a query, with its statement, goes to Read.
    int32_t Execute(const std::string& Text, const std::vector<int32_t>& Params,
                    const std::function<void(TBVXCursor&)>& Read) {
        if (!Database) throw std::logic_error("no database is open");
        std::unique_ptr<TBVXStatementManager> Statement(Database->PrepareStatement(Text));
        for (size_t i = 0; i < Params.size(); ++i)
            Statement->Params->Values[i]->SetAsInteger(Params[i]);
        std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
        if (Cursor && Read) Read(*Cursor);
        Cursor.reset();
        return Statement->GetRowsAffected();
    }
    // A statement that is no query; the rows it affected.
    int32_t Run(const std::string& Text, const std::vector<int32_t>& Params = {}) {
        return Execute(Text, Params, nullptr);
    }
    // The rows of a query, every column as text, NULL written "NULL".
    TSqlRows Query(const std::string& Text, const std::vector<int32_t>& Params = {}) {
        TSqlRows Rows;
        Execute(Text, Params, [&Rows](TBVXCursor& Cursor) { Rows = TQueryWorld::Rows(Cursor); });
        return Rows;
    }
    // The integers of a query's only row (NULL gives 0).
    std::vector<int64_t> Numbers(const std::string& Text, const std::vector<int32_t>& Params = {}) {
        const TSqlRows Rows = Query(Text, Params);
        if (Rows.size() != 1) throw std::runtime_error(Text + " gave no single row");
        std::vector<int64_t> Values;
        for (const std::string& Value : Rows[0])
            Values.push_back(Value == "NULL" ? 0 : std::stoll(Value));
        return Values;
    }

    // The first column of a query's only row as a number (NULL gives 0).
    int64_t Number(const std::string& Text, const std::vector<int32_t>& Params = {}) {
        return Numbers(Text, Params).at(0);
    }

    // START TRANSACTION on every table, COMMIT and ROLLBACK of the database.
    void Start() { Database->StartTransaction({}, -1); }
    void Commit() { Database->Commit(false, false); }
    void Rollback() { Database->Rollback(); }

    // Runs each statement of Texts in a second session of this engine on
    // the database Name (configuration at ConfigPath), then closes it.
    void RunInSecondSession(const std::string& ConfigPath, const std::string& Name,
                            const std::vector<std::string>& Texts) {
        auto Second = std::make_unique<TBVXLocalSessionManager>(Engine.get(), false);
        Second->Settings->SetConfigPath(ConfigPath);
        Second->Open("host", "Second", "");
        Second->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        TBVXDatabaseManager* Opened = Second->OpenDatabase(Name, LOCK_SHARED);
        for (const std::string& Text : Texts) {
            std::unique_ptr<TBVXStatementManager> Statement(Opened->PrepareStatement(Text));
            Statement->Execute();
        }
        Second->CloseDatabase(Opened);
        Second->Close();
    }

    std::unique_ptr<TBVXEngineManager> Engine;
    std::unique_ptr<TBVXLocalSessionManager> Session;
    TBVXDatabaseManager* Database = nullptr;
};

// Makes the database Notes in the folder Notes of Path and opens it in
// Session, with a table Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))
// holding one row of each of Bodies, numbered from 1.
inline void MakeNotes(TSqlSession& Session, const std::string& Path,
                      const std::vector<std::string>& Bodies) {
    Session.CreateDatabase("Notes", Path + "Notes");
    Session.Use("Notes");
    Session.Run("CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))");
    for (size_t i = 0; i < Bodies.size(); ++i)
        Session.Run("INSERT INTO Notes VALUES (" + std::to_string(i + 1) + ", '" + Bodies[i] +
                    "')");
}

// A user of the role "Public" without administrator rights, password
// "secret", written to the configuration file by Session.
inline void AddPublicUser(TBVXLocalSessionManager& Session, const std::string& Name) {
    Session.ConfigManager->BeginUpdate();
    std::unique_ptr<TBVXConfigObject> Made = Session.Config->Users->NewItem();
    auto* User = static_cast<TBVXUser*>(Made.get());
    User->SetName(Name);
    User->SetPassword("secret");
    User->SetLockIndex(Session.Config->NextUserLockIndex());
    User->GrantRole(Session.Config->SystemUser, *Session.Config->PublicRole);
    Session.Config->Users->Add(User);
    Made.release();
    Session.ConfigManager->EndUpdate();
}

// The engine error Body raises: its code and message; code 0 when none.
struct TSqlError {
    int32_t Code = 0;
    std::string Message;
};
inline TSqlError SqlErrorOf(const std::function<void()>& Body) {
    try {
        Body();
    } catch (const EBVXException& Error) {
        return {Error.ErrorCode, Error.ErrorMsg};
    }
    return {};
}

// Two pipes between a parent and the child it forks: each side sends and
// receives 64-bit numbers. A receive waits for the other side; it answers
// false when the other side has gone.
class TProcessLink {
  public:
    TProcessLink() {
        if (pipe(ToChild) != 0 || pipe(ToParent) != 0) throw std::runtime_error("no pipes");
    }
    ~TProcessLink() {
        for (int Fd : {ToChild[0], ToChild[1], ToParent[0], ToParent[1]})
            if (Fd >= 0) close(Fd);
    }
    TProcessLink(const TProcessLink&) = delete;
    TProcessLink& operator=(const TProcessLink&) = delete;

    // Forks; the child runs Body with its own ends of the pipes and ends with
    // Body's result as its exit status (2 when Body raises). The parent keeps
    // its ends and the child's process ID.
    void Fork(const std::function<int()>& Body) {
        Child = fork();
        if (Child < 0) throw std::runtime_error("no child");
        if (Child == 0) {
            Keep(ToParent[1], ToParent[0]);
            Keep(ToChild[0], ToChild[1]);
            Sending = ToParent[1];
            Receiving = ToChild[0];
            int Code = 2;
            try {
                Code = Body();
            } catch (...) {
                Code = 2;
            }
            _exit(Code);
        }
        Keep(ToChild[1], ToChild[0]);
        Keep(ToParent[0], ToParent[1]);
        Sending = ToChild[1];
        Receiving = ToParent[0];
    }

    void Send(int64_t Value) {
        if (write(Sending, &Value, sizeof Value) != sizeof Value)
            throw std::runtime_error("the other side has gone");
    }
    bool Receive(int64_t& Value) {
        size_t Got = 0;
        auto* Bytes = reinterpret_cast<char*>(&Value);
        while (Got < sizeof Value) {
            const ssize_t N = read(Receiving, Bytes + Got, sizeof Value - Got);
            if (N <= 0) return false;
            Got += static_cast<size_t>(N);
        }
        return true;
    }
    // The next number, or Fallback when the other side has gone.
    int64_t Next(int64_t Fallback = -1) {
        int64_t Value = 0;
        return Receive(Value) ? Value : Fallback;
    }
    // Whether a number waits to be received (or the other side has gone).
    bool Ready() {
        pollfd Poll{Receiving, POLLIN, 0};
        return poll(&Poll, 1, 0) > 0;
    }
    // The child's exit status as waitpid gives it.
    int Wait() {
        int Status = 0;
        if (Child > 0) waitpid(Child, &Status, 0);
        Child = -1;
        return Status;
    }

    pid_t Child = -1;

  private:
    // Closes the end Drop of a pipe whose end Used this process keeps.
    static void Keep(int& /*Used*/, int& Drop) {
        close(Drop);
        Drop = -1;
    }

    int ToChild[2] = {-1, -1};
    int ToParent[2] = {-1, -1};
    int Sending = -1;
    int Receiving = -1;
};

// Runs each statement of Texts in a child process on the database Name of
// the configuration at ConfigPath. The answer is 1 when every statement ran,
// else minus the error code of the first that failed; Status takes the
// child's exit status (0 when all ran).
inline int64_t RunInChildProcess(const std::string& ConfigPath, const std::string& Name,
                                 const std::vector<std::string>& Texts, int& Status) {
    TProcessLink Link;
    Link.Fork([&] {
        TSqlSession Child(ConfigPath);
        Child.Use(Name);
        for (const std::string& Text : Texts) {
            try {
                Child.Run(Text);
            } catch (const EBVXException& Error) {
                Link.Send(-Error.ErrorCode);
                return 3;
            }
        }
        Link.Send(1);
        return 0;
    });
    const int64_t Answer = Link.Next();
    Status = Link.Wait();
    return Answer;
}

}  // namespace dbengine::testing
