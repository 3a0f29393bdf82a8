// The server program run as a user runs it: started as a child process on a
// configuration folder, it prints where it listens, serves a client, and
// stops on SIGTERM or SIGINT with its start and stop in the log; a start
// that fails prints the engine's error and ends with 2.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbengine/access/engine.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/tests/server_test_client.h"
#include "platform/net/sockets.h"

#ifdef HM_RUN_SERVER

namespace dbengine {
namespace runserver_test {
namespace {

using server_test::TServerWorld;
using server_test::TTestClient;

// One run of the program with its standard output on a pipe and its errors
// in a file.
class TServerRun {
  public:
    // The child wires its output and replaces itself with the program; the parent keeps only the
    // read end of the pipe. The constructor does not wait for the program to start, so a caller
    // learns how it went from Line() or Wait().
    TServerRun(const std::vector<std::string>& Args, const std::string& ErrorFile) {
        int Pipe[2];
        if (pipe(Pipe) != 0) throw std::runtime_error("no pipe");
        Child = fork();
        if (Child == 0) {
            // Opened in the child, so the test's own error output stays as it is. If the file
            // cannot be opened, the program's errors go where the test's errors go.
            std::FILE* Err = std::fopen(ErrorFile.c_str(), "w");
            dup2(Pipe[1], 1);
            if (Err) dup2(fileno(Err), 2);
            close(Pipe[0]);
            std::vector<char*> Argv;
            // execv takes pointers to non-const characters but does not change the strings. They
            // live in the child's copy of memory until the new program replaces it.
            Argv.push_back(const_cast<char*>(HM_RUN_SERVER));
            for (const std::string& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
            Argv.push_back(nullptr);
            execv(HM_RUN_SERVER, Argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and the buffered output
            // copied from the test process, which exit would run and write a second time. 127
            // differs from the 0 and 2 the tests expect.
            _exit(127);
        }
        // While the parent held this write end, the pipe would never report its end, and Line()
        // would sit out its full minute after the program had stopped.
        close(Pipe[1]);
        Out = Pipe[0];
    }
    // Covers a test that returns early on a failed assertion. The check on Child matters: after
    // Wait() it is -1, and kill with -1 would signal every process this user may signal.
    ~TServerRun() {
        if (Child > 0) {
            kill(Child, SIGKILL);
            Wait();
        }
        if (Out >= 0) close(Out);
    }

    // The first line the program prints, waiting up to a minute.
    std::string Line() {
        // Reads byte by byte so that nothing after the newline is taken and the next call starts
        // at the following line. The minute applies to each byte, not to the whole line. A timeout
        // or the end of the output returns what has arrived so far, so an empty result can mean a
        // blank line, a silent program or one that has ended.
        std::string Text;
        char C = 0;
        while (true) {
            pollfd Poll{Out, POLLIN, 0};
            if (poll(&Poll, 1, 60000) <= 0) break;
            if (read(Out, &C, 1) != 1 || C == '\n') break;
            Text += C;
        }
        return Text;
    }
    // Blocks without a time limit and returns the raw wait status, to be read with WIFEXITED and
    // WEXITSTATUS. Child is then reset, because the system may reuse a reaped process id. A second
    // call returns 0, which reads like a clean exit.
    int Wait() {
        int Status = 0;
        if (Child > 0) waitpid(Child, &Status, 0);
        Child = -1;
        return Status;
    }

    // Above 0 only while the program has not been reaped; the tests send their signals to it
    // directly.
    pid_t Child = -1;
    int Out = -1;
};

// The port the program says it listens on; 0 (and a failure) when its
// first line says something else.
int32_t ListeningPort(TServerRun& Run) {
    const std::string Line = Run.Line();
    const std::string Prefix = "listening on 127.0.0.1:";
    // A search that may match only at position 0, so a test for the beginning of the line.
    if (Line.rfind(Prefix, 0) != 0) {
        ADD_FAILURE() << Line;
        return 0;
    }
    return std::stoi(Line.substr(Prefix.size()));
}

// Opens the configuration folder in the test process itself, without the server. The tests call it
// after Wait(), when the program has ended and written its last log entries.
std::vector<std::string> LogFunctions(const std::string& Folder) {
    testing::TSqlSession Reader(Folder);
    Reader.Use("Configuration");
    std::vector<std::string> Functions;
    for (const auto& Row : Reader.Query("SELECT Function FROM LogEvents"))
        Functions.push_back(Row[0]);
    return Functions;
}

bool Has(const std::vector<std::string>& List, const std::string& Item) {
    return std::find(List.begin(), List.end(), Item) != List.end();
}

TEST(RunServer, ListensServesAndStopsOnASignal) {
    // Each signal gets a new folder and a new process, so the log entries checked below cannot
    // come from the other signal's run.
    for (int Signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(Signal);
        testing::TNamedTempFolder Folder("bvxrunserver");
        TServerWorld::Prepare(Folder.Path);
        // Port 0 lets the system pick a free port, so runs do not collide; the real number is
        // known only from the program's first line.
        TServerRun Run({"--config", Folder.Path, "--address", "127.0.0.1", "--port", "0"},
                       Folder.Path + "errors.txt");
        const int32_t Port = ListeningPort(Run);
        ASSERT_GT(Port, 0);
        {
            // The inner block destroys the client before the signal is sent.
            TTestClient Client(Port);
            ASSERT_EQ(Client.Connect().Code, 0);
            ASSERT_EQ(Client.LoginAsAdministrator().Code, 0);
            EXPECT_GT(Client.OpenDatabase("Db"), 0);
            TBVXGetServerNameCall Name;
            ASSERT_EQ(Client.Call(Name).Code, 0);
            EXPECT_EQ(Name.Text, "BVXSrvr");
        }
        kill(Run.Child, Signal);
        const int Status = Run.Wait();
        // False when the signal itself ended the process, so this shows that the program handled
        // the signal and left by its own exit.
        ASSERT_TRUE(WIFEXITED(Status));
        EXPECT_EQ(WEXITSTATUS(Status), 0);
        const std::vector<std::string> Functions = LogFunctions(Folder.Path);
        EXPECT_TRUE(Has(Functions, "Start Server"));
        EXPECT_TRUE(Has(Functions, "Stop Server"));
        EXPECT_TRUE(Has(Functions, "Connect Session"));
    }
}

TEST(RunServer, AStartThatFailsPrintsTheErrorAndEndsWith2) {
    testing::TNamedTempFolder Folder("bvxrunserver");
    // The port is taken by a socket of this process.
    const platform::TSocketHandle Taken = platform::CreateStreamSocket();
    platform::TSocketAddress Address;
    Address.Address = platform::ParseIPv4Address("127.0.0.1");
    ASSERT_EQ(platform::BindSocket(Taken, Address), 0);
    ASSERT_EQ(platform::ListenSocket(Taken, 1), 0);
    // Reads back the port the socket was really given, as none was chosen above. It comes in
    // network byte order and is converted before it goes on the command line as decimal text.
    ASSERT_EQ(platform::GetLocalSocketAddress(Taken, Address), 0);
    const int32_t Port = platform::NetworkToHostPort(Address.Port);
    TServerRun Run(
        {"--config", Folder.Path, "--address", "127.0.0.1", "--port", std::to_string(Port)},
        Folder.Path + "errors.txt");
    const int Status = Run.Wait();
    // Closed only after the program has ended, so the port stays taken during its whole attempt to
    // start.
    platform::CloseSocket(Taken);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 2);
    std::ifstream In(Folder.Path + "errors.txt");
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string Errors((std::istreambuf_iterator<char>(In)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(Errors.find("#505"), std::string::npos) << Errors;
    EXPECT_NE(Errors.find("The Brevantix server cannot be started"), std::string::npos) << Errors;
    // The failure is in the log too.
    EXPECT_TRUE(Has(LogFunctions(Folder.Path), "Start Server"));
}

// The session and address options reach the running engine, values below
// the component's minimums raised to them; the program prints the settings
// in force after the line that names its port.
TEST(RunServer, ServerOptionsAreInForce) {
    // What labels a failure; Settings is the whole second line the program must print, compared
    // exactly.
    struct Case {
        const char* What;
        std::vector<std::string> Options;
        const char* Settings;
    };
    // In the last case each value is raised: timeout 5 to 60, interval 1 to 30, expiration 2 to
    // 10, kept sessions 0 to 1 and thread cache 0 to 1. The expiration of 20 in the second case is
    // above its minimum and stays.
    const std::vector<Case> Cases = {
        {"defaults",
         {},
         "session timeout 180 s, dead-session interval 30 s, expiration 300 s, at most 64 kept, "
         "thread cache 10, encrypted only no, authorized addresses '*', blocked addresses ''"},
        {"each set",
         {"--session-timeout", "240", "--dead-session-interval", "45", "--dead-session-expiration",
          "20", "--max-dead-sessions", "3", "--thread-cache", "4", "--encrypted-only",
          "--authorized-addresses", "127.0.0.*,10.*", "--blocked-addresses", "127.0.0.9"},
         "session timeout 240 s, dead-session interval 45 s, expiration 20 s, at most 3 kept, "
         "thread cache 4, encrypted only yes, authorized addresses '127.0.0.*,10.*', blocked "
         "addresses '127.0.0.9'"},
        {"below the minimums",
         {"--session-timeout", "5", "--dead-session-interval", "1", "--dead-session-expiration",
          "2", "--max-dead-sessions", "0", "--thread-cache", "0"},
         "session timeout 60 s, dead-session interval 30 s, expiration 10 s, at most 1 kept, "
         "thread cache 1, encrypted only no, authorized addresses '*', blocked addresses ''"},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.What);
        testing::TNamedTempFolder Folder("bvxrunserver");
        TServerWorld::Prepare(Folder.Path);
        std::vector<std::string> Args = {"--config",  Folder.Path, "--address",
                                         "127.0.0.1", "--port",    "0"};
        Args.insert(Args.end(), Each.Options.begin(), Each.Options.end());
        TServerRun Run(Args, Folder.Path + "errors.txt");
        ASSERT_GT(ListeningPort(Run), 0);
        // ListeningPort has taken the first line, so this call reads the second.
        EXPECT_EQ(Run.Line(), Each.Settings);
    }
}

// What the address and encryption options do to a client of the program.
TEST(RunServer, AddressAndEncryptionOptionsRefuseClients) {
    struct Case {
        std::vector<std::string> Options;
        int32_t Code;
    };
    const std::vector<Case> Cases = {
        {{"--blocked-addresses", "10.1.1.1,127.0.0.1"}, 1104},
        {{"--authorized-addresses", "10.*"}, 1104},
        {{"--encrypted-only"}, 1105},
        {{"--authorized-addresses", "127.*", "--blocked-addresses", "127.0.0.2"}, 0},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Options.front());
        testing::TNamedTempFolder Folder("bvxrunserver");
        TServerWorld::Prepare(Folder.Path);
        std::vector<std::string> Args = {"--config",  Folder.Path, "--address",
                                         "127.0.0.1", "--port",    "0"};
        Args.insert(Args.end(), Each.Options.begin(), Each.Options.end());
        TServerRun Run(Args, Folder.Path + "errors.txt");
        const int32_t Port = ListeningPort(Run);
        ASSERT_GT(Port, 0);
        TTestClient Client(Port);
        EXPECT_EQ(Client.Connect(false).Code, Each.Code);
    }
}

// The help names every option and says what a vanished client costs.
TEST(RunServer, HelpSaysWhatAVanishedClientCosts) {
    testing::TNamedTempFolder Folder("bvxrunserver");
    TServerRun Run({"--help"}, Folder.Path + "errors.txt");
    std::string Help;
    // Stops at the first empty line, so a blank line inside the help would cut the text there.
    // Reading before Wait() also keeps the pipe drained; a program blocked on a full pipe would
    // never exit.
    for (std::string Line = Run.Line(); !Line.empty(); Line = Run.Line()) Help += Line + "\n";
    const int Status = Run.Wait();
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
    for (const char* Each :
         {"--session-timeout", "--dead-session-interval", "--dead-session-expiration",
          "--max-dead-sessions", "--thread-cache", "--encrypted-only", "--authorized-addresses",
          "--blocked-addresses", "REMOVE SERVER SESSION", "error 300"})
        EXPECT_NE(Help.find(Each), std::string::npos) << Each;
}

// A session component of type remote against the program: it connects and
// logs in, databases open and close, transactions run and store files move
// through its session manager, the live settings reach the manager, and the
// trace event sees one record per message.
TEST(RunServer, ARemoteSessionComponentWorksThroughTheProgram) {
    testing::TNamedTempFolder Folder("bvxrunserver");
    TServerWorld::Prepare(Folder.Path);
    TServerRun Run({"--config", Folder.Path, "--address", "127.0.0.1", "--port", "0"},
                   Folder.Path + "errors.txt");
    const int32_t Port = ListeningPort(Run);
    ASSERT_GT(Port, 0);

    // The components are started before the session exists and shut down after the block below has
    // destroyed it.
    StartupBVXComponents();
    {
        TBVXSession Session(nullptr);
        Session.SetSessionName("Remote");
        Session.SetSessionType(TBVXSessionType::stRemote);
        Session.SetRemotePort(Port);
        Session.SetRemotePing(false);
        Session.SetLoginUser("Administrator");
        Session.SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
        Session.SetRemoteTrace(true);
        std::vector<TBVXRemoteTrace> Traces;
        // The handler holds a reference to Traces and copies each record into it. Tracing is
        // switched off and the session disconnected before the block ends, so no message is traced
        // once Traces is gone.
        Session.OnRemoteTrace = [&](platform::TObject* Sender, TBVXRemoteTrace& Trace) {
            EXPECT_EQ(Sender, &Session);
            Traces.push_back(Trace);
        };
        Session.SetConnected(true);
        // The cast gives null unless the session made a manager of the remote type. M does not own
        // it and is of no use after SetConnected(false), which leaves SessionManager null.
        auto* M = dynamic_cast<TBVXRemoteSessionManager*>(Session.SessionManager.get());
        ASSERT_NE(M, nullptr);
        EXPECT_TRUE(M->LoggedIn);
        // The handshake and the login, each a request and its reply.
        ASSERT_EQ(Traces.size(), 4u);
        // A record with ReplyCode -1 is a request; its reply follows with the result code, 0 for
        // success. Records 0 and 1 are thus the handshake, 2 and 3 the login.
        EXPECT_EQ(Traces[0].RequestName, "Connect Session");
        EXPECT_EQ(Traces[0].ReplyCode, -1);
        EXPECT_EQ(Traces[1].ReplyCode, 0);
        EXPECT_EQ(Traces[2].RequestName, "Login to Session");
        for (const TBVXRemoteTrace& T : Traces) {
            EXPECT_GE(T.MessageSize, 32);
            EXPECT_GT(T.DateTime, 40000.0);
        }

        Traces.clear();
        TBVXDatabaseManager* Db = M->OpenDatabase("Db", LOCK_SHARED);
        Db->StartTransaction({}, -1);
        Db->Commit(false, false);
        M->CloseDatabase(Db);
        // Keeps the requests only: four names, and with their replies the eight records counted
        // below.
        std::vector<std::string> Names;
        for (const TBVXRemoteTrace& T : Traces)
            if (T.ReplyCode == -1) Names.push_back(T.RequestName);
        EXPECT_EQ(Names, (std::vector<std::string>{"Open Database", "Start Transaction",
                                                   "Commit Transaction", "Close Database"}));
        EXPECT_EQ(Traces.size(), 8u);
        EXPECT_EQ(Traces[0].Detail, "Db");

        TBVXStoreManager* Store = M->OpenStore("Files", LOCK_SHARED, false);
        Store->BeginWriteFile("Note.txt");
        TBVXMemoryStream Text;
        Text.Write("remote words", 12);
        // Writing left the position behind the 12 bytes; WriteFile is to read them from the start.
        Text.SetPosition(0);
        EXPECT_EQ(Store->WriteFile(Text, 12), 12);
        Store->EndWriteFile();
        Store->ListFiles("*");
        ASSERT_EQ(Store->FilesList->Count, 1);
        EXPECT_EQ(Store->FilesList->GetItem(0)->Size, 12);
        M->CloseStore(Store);

        // The live settings, kept within their bounds.
        Session.SetRemoteCompression(12);
        // 12 is lowered to the upper bound 9, both in the manager and in the connection object it
        // already uses.
        EXPECT_EQ(M->RemoteCompression, 9);
        EXPECT_EQ(M->Comms->Compression, 9);
        Session.SetRemoteTimeout(10);
        // Here the lower bound applies: 10 becomes 60.
        EXPECT_EQ(M->Comms->Timeout, 60);
        Session.SetRemoteTrace(false);
        // Cleared after tracing was switched off, so any record found below would come from the
        // open that follows.
        Traces.clear();
        Db = M->OpenDatabase("Db", LOCK_SHARED);
        EXPECT_TRUE(Traces.empty());
        M->CloseDatabase(Db);
        Session.SetConnected(false);
        EXPECT_EQ(Session.SessionManager, nullptr);
    }
    ShutdownBVXComponents();
    kill(Run.Child, SIGTERM);
    // Checks only that the program exited by itself, not with which code.
    EXPECT_TRUE(WIFEXITED(Run.Wait()));
}

}  // namespace
}  // namespace runserver_test
}  // namespace dbengine

#endif
