// The session manager's own behaviour over a session with a test clock and a
// store kept in memory: events and their defaults, suspension while the
// debugger's handler runs, progress through the session, store file copies in
// both directions with their status texts, and the database manager's tables.
#include "dbengine/foundation/sessionmanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/foundation/tests/test_support.h"

namespace dbengine {
namespace sessionmanager_test {
namespace {

using testing::CatchEngineError;

// A store whose files are byte arrays; it notes every bracket call.
class TMemoryStore : public TBVXStoreManager {
  public:
    // Finished files by name. A write in progress is not seen here until EndWriteFile puts it in.
    std::map<std::string, TBVXBytes> Files;
    // ReadFile and WriteFile add nothing to this list, so its length does not depend on how many
    // chunks a copy takes.
    std::vector<std::string> Calls;
    int64_t ShortAfter = -1;  // ReadFile returns 0 once this many bytes were read
    // Set by BeginReadFile and BeginWriteFile. The calls between the brackets carry no file name,
    // so they rely on these.
    std::string Reading, Writing;
    int64_t ReadAt = 0;
    // Bytes of the file being written, kept apart from Files so that a cancelled write can drop
    // them without a trace.
    TBVXBytes Pending;

    // The call is noted before the base class runs, and the base still has to run: the tests read
    // Active, which this class never sets itself.
    void Open(uint8_t LockKind) override {
        Calls.push_back("Open " + std::to_string(LockKind));
        TBVXStoreManager::Open(LockKind);
    }
    void Close(bool Force) override {
        Calls.push_back(Force ? "Close forced" : "Close");
        TBVXStoreManager::Close(Force);
    }
    void ListFiles(const std::string&) override {
        FilesList->Clear();
        // The map is ordered by name, so the list comes out sorted by name whatever the order in
        // which files were stored.
        for (const auto& [name, bytes] : Files) {
            auto* f = new TBVXStoreFile();
            f->Name = name;
            f->Size = static_cast<int64_t>(bytes.size());
            FilesList->Add(f);
        }
    }
    // Returns the full size even when ShortAfter will cut the read short, which is how a test
    // makes the announced and the delivered length differ. An unknown name throws
    // std::out_of_range from at().
    int64_t BeginReadFile(const std::string& FileName) override {
        Calls.push_back("BeginReadFile");
        Reading = FileName;
        ReadAt = 0;
        return static_cast<int64_t>(Files.at(FileName).size());
    }
    // Copies to the stream's current position without moving it or growing its memory, so the
    // caller must have made room for Count bytes beforehand.
    int32_t ReadFile(TBVXMemoryStream& Stream, int32_t Count) override {
        const TBVXBytes& b = Files.at(Reading);
        if (ShortAfter >= 0 && ReadAt >= ShortAfter) return 0;
        // The last chunk is cut to what is left: with 65537 bytes and 65536 already read, a Count
        // of 65536 gives 1. At the end of the file it gives 0.
        const auto n =
            static_cast<int32_t>(std::min<int64_t>(Count, static_cast<int64_t>(b.size()) - ReadAt));
        std::memcpy(Stream.Memory + Stream.Position(), b.data() + ReadAt, static_cast<size_t>(n));
        ReadAt += n;
        return n;
    }
    void CancelReadFile() override { Calls.push_back("CancelReadFile"); }
    void EndReadFile() override { Calls.push_back("EndReadFile"); }
    void BeginWriteFile(const std::string& FileName) override {
        Calls.push_back("BeginWriteFile");
        Writing = FileName;
        Pending.clear();
    }
    // Takes Count bytes from the stream's current position, which it leaves where it was, and
    // reports them all as written.
    int32_t WriteFile(TBVXMemoryStream& Stream, int32_t Count) override {
        Pending.insert(Pending.end(), Stream.Memory + Stream.Position(),
                       Stream.Memory + Stream.Position() + Count);
        return Count;
    }
    void CancelWriteFile() override {
        Calls.push_back("CancelWriteFile");
        Pending.clear();
    }
    // The only step of a write that changes Files. It replaces an older file of the same name as a
    // whole.
    void EndWriteFile() override {
        Calls.push_back("EndWriteFile");
        Files[Writing] = Pending;
    }
    // The right side is evaluated first, so an unknown FromName throws before an empty entry for
    // ToName could be made.
    void CopyFile(const std::string& FromName, const std::string& ToName) override {
        Files[ToName] = Files.at(FromName);
    }
    void RenameFile(const std::string& FromName, const std::string& ToName) override {
        Files[ToName] = Files.at(FromName);
        Files.erase(FromName);
    }
    void DeleteFile(const std::string& FileName) override { Files.erase(FileName); }
};

// A session with a clock the test moves and one store named "Backups".
class TTestSessionManager : public TBVXSessionManager {
  public:
    int32_t Ticks = 0;
    int32_t TickStep = 0;  // added at every reading of the clock
    // A second pointer to the store handed to Stores in the constructor. This class does not
    // delete it; tests use it to reach Files, Calls and ShortAfter.
    TMemoryStore* Store = nullptr;

    TTestSessionManager() {
        Store = new TMemoryStore();
        Stores->Add(Store, false);
    }
    void GetCurrentUserName(std::string& Name) override { Name = "Admin"; }
    // The step is added before the value is returned: with Ticks 0 and TickStep 10 the first
    // reading gives 10. With TickStep 0 time stands still until a test sets Ticks.
    int32_t GetTickCount() override {
        Ticks += TickStep;
        return Ticks;
    }
    int32_t TicksBetween(int32_t Start, int32_t Stop) override { return Stop - Start; }
    // No registry stands behind this session, so locking it has nothing to do and trying to lock
    // it succeeds.
    void LockSession(int32_t, int32_t) override {}
    bool TryLockSession(int32_t, int32_t) override { return true; }
    void UnlockSession() override {}
    void Login(const std::string&, const std::string&) override {}
    void Logout() override {}
    void GetCollationName(int32_t, std::string& Name) override { Name = "ANSI"; }
    TBVXDatabaseManager* OpenDatabase(const std::string&, uint8_t) override { return nullptr; }
    // Every call hands out the same store object, so Calls and Files carry over from one copy to
    // the next and a test must clear Calls between them. The name is compared exactly, with case.
    TBVXStoreManager* OpenStore(const std::string& Name, uint8_t LockKind, bool) override {
        if (Name != "Backups") RaiseStoreError(Name, "The store does not exist");
        Store->Open(LockKind);
        return Store;
    }
};

// GoogleTest makes a new fixture for each test, so the clock, the store and both recorded lists
// start out empty every time.
class SessionManager : public ::testing::Test {
  protected:
    TTestSessionManager S;
    std::vector<std::string> Shown;
    std::vector<int32_t> Steps;

    void SetUp() override {
        S.OnStatusMessage = [this](const std::string& Text) { Shown.push_back(Text); };
        S.OnProgress = [this](int32_t Percent, bool&) { Steps.push_back(Percent); };
        // With the clock standing still, a longer interval would hold back steps and unforced
        // messages. At 0 every one of them reaches the handlers, and the tests can compare
        // complete lists.
        S.SetProgressTimeInterval(0);
    }
};

TEST_F(SessionManager, DefaultsOfACreatedSession) {
    EXPECT_EQ(S.RecordLockProtocol, lpPessimistic);
    EXPECT_EQ(S.RecordLockRetryCount, 15);
    EXPECT_EQ(S.RecordLockWaitTime, 100);
    EXPECT_EQ(S.AuxiliarySetting, 3);
    S.SetAuxiliarySetting(5);
    EXPECT_EQ(S.AuxiliarySetting, 5);
    EXPECT_EQ(S.Databases->Capacity(), 4096);
    EXPECT_EQ(S.Cursors->Capacity(), 16384);
    EXPECT_EQ(S.Scripts->Capacity(), 8192);
    // SetUp has already changed the interval of S to 0, so the default can only be seen on a
    // session of its own.
    TTestSessionManager fresh;
    EXPECT_EQ(fresh.GetProgressTimeInterval(), 1000u);
    S.Open("host:42", "Nightly", "backups");
    EXPECT_TRUE(S.Active);
    EXPECT_EQ(S.ClientID, "host:42");
    EXPECT_EQ(S.SessionDescription, "backups");
    S.Close();
    EXPECT_FALSE(S.Active);
}

TEST_F(SessionManager, EventsWithoutHandlersKeepTheirDefaults) {
    TTestSessionManager bare;
    std::string user = "u", password = "p";
    bool proceed = true;
    // False means that nobody handled the login, and the three arguments must come back as they
    // went in.
    EXPECT_FALSE(bare.DoLogin(user, password, proceed));
    EXPECT_EQ(user, "u");
    EXPECT_EQ(password, "p");
    EXPECT_TRUE(proceed);
    // Without a handler the answer is true, which lets the work go on; a handler stops it by
    // clearing its flag, as the end of this test shows.
    EXPECT_TRUE(bare.DoProgress(50));
    // Nothing to compare here: with no handler set, these calls must simply return.
    bare.DoStatusMessage("nobody listens");
    bare.DoScriptDebug(3, nullptr, true);
    bare.DoScriptDebugEnd(false);

    bare.OnLogin = [](bool& Handled, std::string& U, std::string& P, bool& C) {
        Handled = true;
        U = "Admin";
        P = "secret";
        C = false;
    };
    EXPECT_TRUE(bare.DoLogin(user, password, proceed));
    EXPECT_EQ(user, "Admin");
    EXPECT_FALSE(proceed);
    bare.OnProgress = [](int32_t, bool& C) { C = false; };
    EXPECT_FALSE(bare.DoProgress(50));
}

TEST_F(SessionManager, EventsAreSuspendedWhileTheDebuggerHandlerRuns) {
    std::vector<std::string> seen;
    S.OnLogin = [](bool&, std::string&, std::string&, bool&) {};
    S.OnLogMessage = [](const std::string&) {};
    S.OnScriptDebugEnd = [](bool) {};
    // One character for each of six events, a dash where no handler is set: "LPSGDE" means all are
    // set, "------" none.
    auto assigned = [&] {
        return std::string(S.OnLogin ? "L" : "-") + (S.OnProgress ? "P" : "-") +
               (S.OnStatusMessage ? "S" : "-") + (S.OnLogMessage ? "G" : "-") +
               (S.OnScriptDebug ? "D" : "-") + (S.OnScriptDebugEnd ? "E" : "-");
    };
    // Notes what is assigned at the moment the handler runs. It finds six dashes, so the event
    // being handled is itself cleared during its own call.
    S.OnScriptDebug = [&](int32_t Line, const std::exception* Error, bool Paused) {
        seen.push_back(assigned() + " " + std::to_string(Line) + (Paused ? " paused" : "") +
                       (Error ? std::string(" ") + Error->what() : ""));
        // OnStatusMessage is suspended at this point, so the text must not reach Shown, although
        // the interval of 0 would let it through.
        S.StatusMessage("inside the handler", false);
    };
    S.DoScriptDebug(12, nullptr, true);
    std::runtime_error failure("division by zero");
    S.DoScriptDebug(14, &failure, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"------ 12 paused", "------ 14 division by zero"}));
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(assigned(), "LPSGDE");

    // Restored also when the handler raises.
    S.OnScriptDebug = [](int32_t, const std::exception*, bool) {
        throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(S.DoScriptDebug(1, nullptr, true), std::runtime_error);
    EXPECT_EQ(assigned(), "LPSGDE");
}

// The start reports 0 at tick 0. Step 10 at tick 999 is one tick short of the interval and is held
// back, while step 20 at tick 1000 is reported. ProgressUpdate reports 25 although no time has
// passed since, and the finish reports 100 after only 500 more ticks.
TEST_F(SessionManager, ProgressGoesThroughTheSessionAtItsInterval) {
    S.SetProgressTimeInterval(1000);
    S.TickStep = 0;
    S.ProgressStart();
    S.Ticks = 999;
    // A step that is held back still answers true, because being too early is no request to stop.
    EXPECT_TRUE(S.ProgressStep(10));
    S.Ticks = 1000;
    EXPECT_TRUE(S.ProgressStep(20));
    EXPECT_TRUE(S.ProgressUpdate(25));
    // No tick has passed since the last report, so the unforced text is lost; it is not kept for
    // later. The forced one ignores the interval.
    S.StatusMessage("dropped", false);
    S.StatusMessage("forced", true);
    S.Ticks = 1500;
    S.ProgressFinish();
    EXPECT_EQ(Steps, (std::vector<int32_t>{0, 20, 25, 100}));
    EXPECT_EQ(Shown, (std::vector<std::string>{"forced"}));
    EXPECT_EQ(S.GetLastExecutionTime(), 1500);
    std::vector<std::string> logged;
    S.OnLogMessage = [&](const std::string& Text) { logged.push_back(Text); };
    // Log messages are not subject to the interval, and take no flag to force them.
    S.LogMessage("always");
    EXPECT_EQ(logged, (std::vector<std::string>{"always"}));
}

// A file length in bytes and the percentages the progress event must receive for it, in order.
struct CopyCase {
    int64_t Length;
    std::vector<int32_t> Steps;
};

// Copies go in chunks of 65536 bytes, with a report after each one, its percentage rounded down.
// For 200000 bytes the chunks end at 65536, 131072, 196608 and 200000, which gives 32, 65, 98 and
// 100. The leading 0 comes from the start and the last 100 from the finish, so an empty file,
// having no chunk, shows just those two.
TEST_F(SessionManager, StoreFileCopiesStepTheProgressByWholePercents) {
    const CopyCase kCases[] = {
        {65536, {0, 100, 100}},
        {65537, {0, 99, 100, 100}},
        {0, {0, 100}},
        {200000, {0, 32, 65, 98, 100, 100}},
    };
    for (const CopyCase& c : kCases) {
        SCOPED_TRACE(c.Length);
        TBVXBytes data(static_cast<size_t>(c.Length));
        // The cast keeps the low byte: i = 37 gives 259, stored as 3. Neighbouring bytes therefore
        // differ, and a shifted copy does not compare equal.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);

        // Stream to store.
        Steps.clear();
        Shown.clear();
        S.Store->Calls.clear();
        TBVXMemoryStream input;
        // An empty vector may have a null data pointer, so the stream is simply left empty for
        // length 0.
        if (!data.empty()) input.Write(data.data(), static_cast<int32_t>(data.size()));
        // The copy is to begin at the first byte, not where the write ended.
        input.SetPosition(0);
        S.SaveStreamToStoreFile("Backups", "copy.bin", input);
        EXPECT_EQ(S.Store->Files["copy.bin"], data);
        EXPECT_EQ(Steps, c.Steps);
        EXPECT_EQ(S.Store->Calls,
                  (std::vector<std::string>{"Open 1", "BeginWriteFile", "EndWriteFile", "Close"}));
        EXPECT_EQ(Shown, (std::vector<std::string>{
                             "Copying the file copy.bin in the store Backups...",
                             "The file copy.bin in the store Backups was copied successfully"}));

        // Store to stream.
        Steps.clear();
        S.Store->Calls.clear();
        TBVXMemoryStream output;
        // Reads back the file the first half of this pass stored, so the two directions together
        // make a round trip of the same bytes.
        S.SaveStoreFileToStream("Backups", "copy.bin", output);
        EXPECT_EQ(TBVXBytes(output.Memory, output.Memory + output.Size()), data);
        EXPECT_EQ(Steps, c.Steps);
        EXPECT_EQ(S.Store->Calls,
                  (std::vector<std::string>{"Open 1", "BeginReadFile", "EndReadFile", "Close"}));
    }
}

TEST_F(SessionManager, AShortReadRaises1306WithTheStoreClosed) {
    S.Store->Files["big.bkp"] = TBVXBytes(100000, 1);
    // The first chunk of 65536 bytes arrives whole; the second read then returns 0 while 34464
    // bytes are still expected.
    S.Store->ShortAfter = 65536;
    TBVXMemoryStream output;
    EBVXException e =
        CatchEngineError([&] { S.SaveStoreFileToStream("Backups", "big.bkp", output); });
    EXPECT_EQ(e.ErrorCode, 1306);
    EXPECT_EQ(std::string(e.what()),
              "Brevantix Error #1306 Error with the store Backups (Error reading the file big.bkp "
              "from the input stream)");
    // A failed read is cancelled, not ended, and the store is closed before the exception reaches
    // the caller.
    EXPECT_EQ(S.Store->Calls,
              (std::vector<std::string>{"Open 1", "BeginReadFile", "CancelReadFile", "Close"}));
    EXPECT_FALSE(S.Store->Active);
    // The progress started by the copy must be finished on the way out too, or a later operation
    // would run as a nested one.
    EXPECT_EQ(S.Progress->Nesting, 0);
    EXPECT_EQ(Shown.back(), "The copy of the file big.bkp in the store Backups did not complete");
}

TEST_F(SessionManager, ACopyStoppedThroughTheProgressEventLeavesNoPartialFile) {
    // Replaces the handler of SetUp, so Steps stays empty. For 200000 bytes it lets 0 and 32 pass
    // and stops at 65, after the second chunk.
    S.OnProgress = [](int32_t Percent, bool& Continue) { Continue = Percent < 50; };
    TBVXBytes data(200000, 9);
    TBVXMemoryStream input;
    input.Write(data.data(), static_cast<int32_t>(data.size()));
    input.SetPosition(0);
    // A stop asked for by the handler raises nothing. The caller learns of it through the status
    // text, and the write is cancelled, so the 131072 bytes already handed over are dropped.
    S.SaveStreamToStoreFile("Backups", "update.upd", input);
    EXPECT_EQ(S.Store->Files.count("update.upd"), 0u);
    EXPECT_EQ(S.Store->Calls,
              (std::vector<std::string>{"Open 1", "BeginWriteFile", "CancelWriteFile", "Close"}));
    EXPECT_EQ(Shown.back(),
              "The copy of the file update.upd in the store Backups did not complete");

    // Reading stops as well, ends the read normally, and says so.
    S.Store->Files["plain.txt"] = data;
    S.Store->Calls.clear();
    TBVXMemoryStream output;
    S.SaveStoreFileToStream("Backups", "plain.txt", output);
    // The two chunks read before the stop at 65 percent stay in the output stream; unlike the
    // store, it is not cleared.
    EXPECT_EQ(output.Size(), 2 * 65536);
    EXPECT_EQ(S.Store->Calls,
              (std::vector<std::string>{"Open 1", "BeginReadFile", "EndReadFile", "Close"}));
    EXPECT_EQ(Shown.back(), "The copy of the file plain.txt in the store Backups did not complete");
}

// All four errors share code 1306 and the same outer text with the store's name. They differ only
// in the part in brackets, which names the file.
TEST(SessionStoreErrors, TextsOfTheFourFileErrors) {
    TTestSessionManager s;
    struct Case {
        std::function<void()> Raise;
        const char* Text;
    };
    const Case kCases[] = {
        {[&] { s.RaiseFileReadError("B", "f"); }, "Error reading from the file f"},
        {[&] { s.RaiseFileWriteError("B", "f"); }, "Error writing to the file f"},
        {[&] { s.RaiseStreamReadError("B", "f"); },
         "Error reading the file f from the input stream"},
        {[&] { s.RaiseStreamWriteError("B", "f"); },
         "Error writing the file f to the output stream"},
    };
    for (const Case& c : kCases) {
        EBVXException e = CatchEngineError(c.Raise);
        EXPECT_EQ(e.ErrorCode, 1306);
        EXPECT_EQ(std::string(e.what()),
                  std::string("Brevantix Error #1306 Error with the store B (") + c.Text + ")");
    }
}

TEST(DatabaseManager, CloseFreesScriptsBeforeProceduresStatementsAndCursors) {
    std::vector<std::string> freed;
    // Writes its name to the list when it is freed. A local class cannot use the variables of the
    // function around it, so the list is passed in by reference.
    class TNoted : public TBVXHandleObject {
      public:
        TNoted(std::vector<std::string>& AFreed, const char* AName) : Freed(AFreed), Name(AName) {}
        ~TNoted() override { Freed.push_back(Name); }
        std::vector<std::string>& Freed;
        const char* Name;
    };
    // Supplies the overrides a database manager needs to be created. Open and Close stay those of
    // the base class, which is what the test is about.
    class TTestDatabase : public TBVXDatabaseManager {
      public:
        std::unique_ptr<TBVXCursor> OpenTable(const std::string&, const std::string&, bool,
                                              bool) override {
            return nullptr;
        }
        TBVXStatementManager* PrepareStatement(const std::string&) override { return nullptr; }
        TBVXProcedureManager* PrepareProcedure(const std::string&) override { return nullptr; }
        TBVXScriptManager* PrepareScript(const std::string&) override { return nullptr; }
        void StartTransaction(const std::vector<std::string>&, int32_t) override {}
        void Commit(bool, bool) override {}
        void Rollback() override {}
    };
    // Declared after the list, so it is destroyed first and an object freed late could still write
    // its name.
    TTestDatabase db;
    EXPECT_EQ(db.Cursors->Capacity(), 4096);
    EXPECT_EQ(db.Procedures->Capacity(), 1024);
    db.Open(BVX_STORE_LOCK_SHARED);
    EXPECT_TRUE(db.Active);
    // Each object goes into a container of its own, so the order in which they are freed comes
    // from Close and not from the order within one container.
    db.Cursors->Add(new TNoted(freed, "cursor"), false);
    db.Statements->Add(new TNoted(freed, "statement"), false);
    db.Procedures->Add(new TNoted(freed, "procedure"), false);
    db.Scripts->Add(new TNoted(freed, "script"), false);
    db.Close(false);
    EXPECT_FALSE(db.Active);
    EXPECT_EQ(freed, (std::vector<std::string>{"script", "procedure", "statement", "cursor"}));
}

}  // namespace
}  // namespace sessionmanager_test
}  // namespace dbengine
