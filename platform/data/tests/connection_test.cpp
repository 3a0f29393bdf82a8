// Connections (the order of events and client notices, reading from a form
// resource, failures) and the database framework's errors and process-wide
// hooks.
#include "platform/data/connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/dberrors.h"

namespace platform {
namespace connection_test {
namespace {

// A connection that records what happens to it and may fail to connect.
class TRecordingConnection : public TCustomConnection {
  public:
    // The log is held by reference and the destructor may still write to it, so it must outlive
    // the connection; the tests declare it first.
    explicit TRecordingConnection(std::vector<std::string>& log)
        : TCustomConnection(nullptr), Log(log) {
        BeforeConnect = [this](TObject*) { Log.push_back("BeforeConnect"); };
        AfterConnect = [this](TObject*) { Log.push_back("AfterConnect"); };
        BeforeDisconnect = [this](TObject*) { Log.push_back("BeforeDisconnect"); };
        AfterDisconnect = [this](TObject*) { Log.push_back("AfterDisconnect"); };
    }
    // Closing has to happen here: once the base destructor runs, calls no longer reach this
    // class's DoDisconnect and FConnected is gone.
    ~TRecordingConnection() override { Close(); }

    bool FailConnect = false;

  protected:
    void DoConnect() override {
        Log.push_back("DoConnect");
        // The throw leaves before the flag is set, so a failed connection reports itself as not
        // connected.
        if (FailConnect) DatabaseError("Cannot connect");
        FConnected = true;
    }
    void DoDisconnect() override {
        Log.push_back("DoDisconnect");
        FConnected = false;
    }
    bool GetConnected() const override { return FConnected; }

  private:
    std::vector<std::string>& Log;
    bool FConnected = false;
};

// Installs a hook for one test and puts back the one it replaced.
template <class Hook, class Setter>
class THookScope {
  public:
    // The setter installs the new hook and returns the previous one, which is kept for the
    // destructor.
    THookScope(Setter setter, Hook hook) : FSetter(setter), FOld(setter(std::move(hook))) {}
    // Scopes in one block end in reverse order, so each puts back exactly what it found.
    ~THookScope() { FSetter(std::move(FOld)); }

  private:
    Setter FSetter;
    Hook FOld;
};

TEST(Connection, EventsAndClientNoticesComeInOrder) {
    std::vector<std::string> log;
    TRecordingConnection c(log);
    TObject first;
    TObject second;
    c.RegisterClient(&first,
                     [&](TObject*, bool on) { log.push_back(on ? "first on" : "first off"); });
    c.RegisterClient(&second,
                     [&](TObject*, bool on) { log.push_back(on ? "second on" : "second off"); });
    // Registering the same client again replaces its callback and keeps its place: the count stays
    // 2, and "First on" still comes before "second on".
    c.RegisterClient(&first,
                     [&](TObject*, bool on) { log.push_back(on ? "First on" : "First off"); });
    EXPECT_EQ(c.ClientCount(), 2);

    c.Open();
    c.Open();  // already connected: nothing
    c.Close();
    // Clients hear of the opening after DoConnect but before AfterConnect. On closing they are
    // told before DoDisconnect, while the connection still stands.
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeConnect", "DoConnect", "First on", "second on",
                                             "AfterConnect", "BeforeDisconnect", "First off",
                                             "second off", "DoDisconnect", "AfterDisconnect"}));

    c.UnRegisterClient(&first);
    ASSERT_EQ(c.ClientCount(), 1);
    EXPECT_EQ(c.Clients(0), &second);
    // With one client left, index 1 is out of range and raises instead of returning nullptr.
    EXPECT_THROW(c.Clients(1), Exception);
}

TEST(Connection, AClientThatUnregistersAnotherStopsItsNotice) {
    std::vector<std::string> log;
    TRecordingConnection c(log);
    TObject first;
    TObject second;
    c.RegisterClient(&first, [&](TObject*, bool) {
        log.push_back("first");
        // The second client is removed while the round of notices is under way, before its turn.
        // The connection must not go on with a list of clients taken beforehand.
        c.UnRegisterClient(&second);
    });
    c.RegisterClient(&second, [&](TObject*, bool) { log.push_back("second"); });
    log.clear();
    c.Open();
    EXPECT_EQ(log,
              (std::vector<std::string>{"BeforeConnect", "DoConnect", "first", "AfterConnect"}));
}

TEST(Connection, AFailedConnectStopsBeforeTheClientsAndAfterConnect) {
    std::vector<std::string> log;
    TRecordingConnection c(log);
    TObject client;
    c.RegisterClient(&client, [&](TObject*, bool) { log.push_back("client"); });
    c.FailConnect = true;
    // The error passes out of Open to the caller, and the log ends at DoConnect.
    EXPECT_THROW(c.Open(), EDatabaseError);
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeConnect", "DoConnect"}));
}

TEST(Connection, ReadFromAFormResourceConnectsWhenLoaded) {
    std::vector<std::string> log;
    TRecordingConnection c(log);
    c.BeginLoad();
    // During loading the request is only remembered: no event fires and the state stays false
    // until EndLoad carries it out.
    c.SetConnected(true);
    EXPECT_FALSE(c.Connected());
    EXPECT_TRUE(log.empty());
    c.EndLoad();
    EXPECT_TRUE(c.Connected());
}

TEST(Connection, AFailureWhileLoadingGoesToTheHandlerOnlyInTheDesigner) {
    std::vector<std::string> log;
    std::vector<std::string> shown;
    THookScope<TApplicationExceptionHandler, decltype(&SetApplicationExceptionHandler)> scope(
        &SetApplicationExceptionHandler, [&](TObject*, std::exception_ptr e) {
            try {
                // The handler receives an exception_ptr, so rethrowing is the way to get at the
                // message.
                std::rethrow_exception(e);
            } catch (const Exception& x) {
                shown.push_back(x.Message());
            }
        });

    TRecordingConnection designed(log);
    designed.SetDesigning(true);
    designed.FailConnect = true;
    designed.BeginLoad();
    designed.SetConnected(true);
    // With the designing flag set, EndLoad swallows the failure after handing it to the handler;
    // the connection below, without the flag, lets it through.
    EXPECT_NO_THROW(designed.EndLoad());
    EXPECT_EQ(shown, (std::vector<std::string>{"Cannot connect"}));

    TRecordingConnection running(log);
    running.FailConnect = true;
    running.BeginLoad();
    running.SetConnected(true);
    EXPECT_THROW(running.EndLoad(), EDatabaseError);
    // Still one entry: the second failure went to the caller and not to the handler as well.
    EXPECT_EQ(shown.size(), 1u);
}

TEST(DatabaseErrors, TheUpdateErrorCarriesBothCodes) {
    try {
        // The two codes differ so that a swap of the constructor's arguments would show.
        throw EUpdateError("Key violation", 1004, 1003);
    } catch (const EDatabaseError& e) {
        // The catch is by reference to the base class, which keeps the thrown object whole; the
        // cast then reaches the codes.
        const auto* update = dynamic_cast<const EUpdateError*>(&e);
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->Message(), "Key violation");
        EXPECT_EQ(update->ErrorCode(), 1004);
        EXPECT_EQ(update->PreviousError(), 1003);
    }
    try {
        DatabaseError("Database name is missing");
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Database name is missing");
    }
}

TEST(DatabaseErrors, TheExceptionHandlerPassesTheSilentAbortAndRaisesWithoutAHandler) {
    TObject sender;
    // An empty function counts as no handler, so this holds whatever was installed before the
    // test.
    THookScope<TApplicationExceptionHandler, decltype(&SetApplicationExceptionHandler)> none(
        &SetApplicationExceptionHandler, TApplicationExceptionHandler());
    EXPECT_FALSE(ApplicationExceptionHandlerInstalled());
    // Without a handler nothing is lost: the exception goes on.
    EXPECT_THROW(
        {
            try {
                DatabaseError("boom");
            } catch (...) {
                // Only the sender is passed, so the call must be made inside a catch block, where
                // the current exception can still be picked up and raised again.
                HandleApplicationException(&sender);
            }
        },
        EDatabaseError);

    std::vector<TObject*> senders;
    THookScope<TApplicationExceptionHandler, decltype(&SetApplicationExceptionHandler)> scope(
        &SetApplicationExceptionHandler,
        [&](TObject* s, std::exception_ptr) { senders.push_back(s); });
    EXPECT_TRUE(ApplicationExceptionHandlerInstalled());
    try {
        // Abort raises the silent exception, which is neither shown nor raised again: the
        // handler's list stays empty.
        Abort();
    } catch (...) {
        HandleApplicationException(&sender);
    }
    EXPECT_TRUE(senders.empty());
    try {
        DatabaseError("shown");
    } catch (...) {
        HandleApplicationException(&sender);
    }
    // One entry proves that the ordinary error reached the handler, and with the sender it was
    // given.
    EXPECT_EQ(senders, (std::vector<TObject*>{&sender}));
}

TEST(DatabaseErrors, TheLoginDialogEditsOnConfirmAndKeepsTheTextsOnCancel) {
    std::string user = "Alice";
    std::string password = "old";
    {
        // The block ends this scope before the next hook goes in. With no dialog installed, the
        // call answers false, as if cancelled.
        THookScope<TRemoteLoginDialog, decltype(&SetRemoteLoginDialog)> none(&SetRemoteLoginDialog,
                                                                             TRemoteLoginDialog());
        EXPECT_FALSE(RemoteLoginDialogInstalled());
        EXPECT_FALSE(RemoteLoginDialog(user, password));
    }
    // Captured by reference, so one hook plays both the cancelled and the confirmed dialog.
    bool confirm = false;
    THookScope<TRemoteLoginDialog, decltype(&SetRemoteLoginDialog)> scope(
        &SetRemoteLoginDialog, [&](std::string& u, std::string& p) {
            // Checked on both calls: the second would see "Bob" if the cancelled edit had leaked
            // into the caller's text.
            EXPECT_EQ(u, "Alice");
            u = "Bob";
            p = "secret";
            return confirm;
        });
    EXPECT_TRUE(RemoteLoginDialogInstalled());
    // The hook has changed both texts by the time it returns false, so the old values below show
    // that its edits reach the caller only on confirmation.
    EXPECT_FALSE(RemoteLoginDialog(user, password));
    EXPECT_EQ(user, "Alice");
    EXPECT_EQ(password, "old");
    confirm = true;
    EXPECT_TRUE(RemoteLoginDialog(user, password));
    EXPECT_EQ(user, "Bob");
    EXPECT_EQ(password, "secret");
}

}  // namespace
}  // namespace connection_test
}  // namespace platform
