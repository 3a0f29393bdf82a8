// Log file and log manager: the record layout in its 512-byte slot, the ring
// with its wrap-around, reading from the oldest record, the locks around
// writes and reads, and writers in two processes.
#include "dbengine/foundation/logfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/tests/lock_doubles.h"

namespace dbengine {
namespace logfile_test {
namespace {

using testing::CatchEngineError;
using testing::TChildProcess;
using testing::TCountingFileManager;
using testing::TLockTestConfig;
using testing::TTempFolder;
using testing::TTestLockManager;
using testing::TTestLog;
using testing::TTestLogManager;

// Bare file names without a folder: the fixture in memory uses them as they are, while the disk
// tests put their temporary folder in front, through the Folder of the two manager doubles.
const char* const kLockName = "BVXConfig.BVXLck";
const char* const kLogName = "BVXConfig.BVXLog";

// Little-endian pieces of the documented record layout.
std::string Le32(int32_t V) {
    std::string s(4, '\0');
    // The lowest byte goes first, whatever the byte order of the host. The cast to unsigned keeps
    // the shift from copying the sign, so -7 gives F9 FF FF FF and 512 gives 00 02 00 00.
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((static_cast<uint32_t>(V) >> (8 * i)) & 0xFF);
    return s;
}
std::string Le64(int64_t V) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i)
        s[i] = static_cast<char>((static_cast<uint64_t>(V) >> (8 * i)) & 0xFF);
    return s;
}
// A text is its 4-byte length followed by its bytes without a terminator, so "Disk full" takes 4 +
// 9 = 13 bytes.
std::string Str(const std::string& S) {
    return Le32(static_cast<int32_t>(S.size())) + S;
}
// Pads with zero bytes up to the slot size. resize would also shorten a longer string silently,
// which is why the overlong test builds its expected bytes without this helper and asserts their
// size.
std::string Slot(std::string Bytes) {
    Bytes.resize(512, '\0');
    return Bytes;
}

// Fills the fields with telling values, so that a field left out or stored in the wrong place
// changes the bytes. Encrypted has to be true: a false flag would look the same as the zero
// padding behind it.
TBVXLogEvent SampleEvent() {
    TBVXLogEvent e;
    e.Category = 2;
    e.Function = fcPingServer;
    e.ErrorCode = 600;
    e.Description = "Disk full";
    e.LogTimeStamp = 63842954096123;
    e.Version = 20500;
    e.Build = 9;
    e.ProductType = "STD";
    e.User = "Admin";
    e.Process = "HOST:4242";
    e.ThreadID = 77;
    e.SessionID = 5;
    e.SessionName = "Session5";
    e.SessionDescription = "Nightly import";
    e.IPAddress = "10.0.0.8";
    e.Encrypted = true;
    return e;
}

// A record told apart by its SessionID.
TBVXLogEvent Numbered(int32_t N) {
    // Leaves the other fields at their defaults. The Description repeats the number, which lets
    // ReadAll notice a record put together from two different writes.
    TBVXLogEvent e;
    e.SessionID = N;
    e.Description = "event " + std::to_string(N);
    return e;
}

// The record of SampleEvent as the layout lays it out.
std::string SampleRecord() {
    // The fields take 125 bytes in front of the padding: 12 for the three leading integers, 13 for
    // the Description, 20 for time stamp, version and build, 29 for the next three texts, 8 for
    // the two IDs, 42 for the last three texts and 1 for the flag. Version is stored in 8 bytes
    // although its value is small.
    return Slot(Le32(2) + Le32(fcPingServer) + Le32(600) + Str("Disk full") + Le64(63842954096123) +
                Le64(20500) + Le32(9) + Str("STD") + Str("Admin") + Str("HOST:4242") + Le32(77) +
                Le32(5) + Str("Session5") + Str("Nightly import") + Str("10.0.0.8") + "\x01");
}

// Copies from the start of the stream to its size, regardless of the current position, and passes
// the length explicitly because records contain zero bytes.
std::string StreamBytes(TBVXMemoryStream& S) {
    return std::string(reinterpret_cast<const char*>(S.Memory), static_cast<size_t>(S.Size()));
}

// Compares field by field, so a failure names the field that differs. A field added to the event
// needs a line here and a value in SampleEvent to be covered by the round trips.
void ExpectSameEvent(const TBVXLogEvent& A, const TBVXLogEvent& B) {
    EXPECT_EQ(A.Category, B.Category);
    EXPECT_EQ(A.Function, B.Function);
    EXPECT_EQ(A.ErrorCode, B.ErrorCode);
    EXPECT_EQ(A.Description, B.Description);
    EXPECT_EQ(A.LogTimeStamp, B.LogTimeStamp);
    EXPECT_EQ(A.Version, B.Version);
    EXPECT_EQ(A.Build, B.Build);
    EXPECT_EQ(A.ProductType, B.ProductType);
    EXPECT_EQ(A.User, B.User);
    EXPECT_EQ(A.Process, B.Process);
    EXPECT_EQ(A.ThreadID, B.ThreadID);
    EXPECT_EQ(A.SessionID, B.SessionID);
    EXPECT_EQ(A.SessionName, B.SessionName);
    EXPECT_EQ(A.SessionDescription, B.SessionDescription);
    EXPECT_EQ(A.IPAddress, B.IPAddress);
    EXPECT_EQ(A.Encrypted, B.Encrypted);
}

// The leading integer puts the record at offset 4, so the padding must be counted from where the
// record starts: it ends at 4 + 512 = 516 and not at the next multiple of 512. Loading must leave
// the stream at the same place.
TEST(LogEvent, RecordLayout) {
    TBVXMemoryStream s;
    s.WriteInteger(-1);  // a record starts wherever the stream stands
    const TBVXLogEvent e = SampleEvent();
    e.SaveToStream(s);
    EXPECT_EQ(s.Position(), 4 + 512);
    EXPECT_EQ(StreamBytes(s), Le32(-1) + SampleRecord());

    s.SetPosition(4);
    TBVXLogEvent back;
    back.LoadFromStream(s);
    EXPECT_EQ(s.Position(), 516);
    ExpectSameEvent(back, e);
}

// One text is filled per case while the others stay empty, so the limit of the field itself does
// the cutting. Even a Description of 300 bytes gives a record of only 69 + 300 = 369 bytes, well
// inside its slot.
TEST(LogEvent, TextsAreCutToTheirLimits) {
    struct Case {
        const char* field;
        std::string TBVXLogEvent::*member;
        size_t given;
        size_t stored;
    };
    const Case cases[] = {
        {"Description", &TBVXLogEvent::Description, 400, 300},
        {"Description", &TBVXLogEvent::Description, 300, 300},
        {"ProductType", &TBVXLogEvent::ProductType, 11, 10},
        {"User", &TBVXLogEvent::User, 31, 30},
        {"Process", &TBVXLogEvent::Process, 40, 30},
        {"SessionName", &TBVXLogEvent::SessionName, 30, 30},
        {"SessionDescription", &TBVXLogEvent::SessionDescription, 61, 60},
        {"IPAddress", &TBVXLogEvent::IPAddress, 39, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TBVXLogEvent e;
        std::string text;
        // A repeating alphabet instead of a single letter, so that the comparison also shows that
        // the beginning of the text is what was kept.
        for (size_t i = 0; i < c.given; ++i) text += static_cast<char>('a' + i % 26);
        e.*c.member = text;
        TBVXMemoryStream s;
        e.SaveToStream(s);
        EXPECT_EQ(s.Size(), 512);
        s.SetPosition(0);
        TBVXLogEvent back;
        back.LoadFromStream(s);
        EXPECT_EQ(back.*c.member, text.substr(0, c.stored));
    }
}

// With every text at its limit a record would take 545 bytes: the
// Description gives up the rest, and the next slot stays untouched.
TEST(LogEvent, OverlongRecordStaysInItsSlot) {
    // The fixed parts and length prefixes take 69 bytes and the texts at their limits 476,
    // together 545. That is 33 more than the slot holds, so the Description shrinks from 300 to
    // 267 bytes while the fields behind it stay whole.
    TBVXLogEvent e = SampleEvent();
    e.Description = std::string(400, 'd');
    e.ProductType = std::string(20, 'p');
    e.User = std::string(40, 'u');
    e.Process = std::string(40, 'c');
    e.SessionName = std::string(40, 'n');
    e.SessionDescription = std::string(80, 's');
    e.IPAddress = std::string(30, 'i');
    const std::string golden =
        Le32(2) + Le32(fcPingServer) + Le32(600) + Str(std::string(267, 'd')) +
        Le64(63842954096123) + Le64(20500) + Le32(9) + Str(std::string(10, 'p')) +
        Str(std::string(30, 'u')) + Str(std::string(30, 'c')) + Le32(77) + Le32(5) +
        Str(std::string(30, 'n')) + Str(std::string(60, 's')) + Str(std::string(16, 'i')) + "\x01";
    ASSERT_EQ(golden.size(), 512u);

    TBVXMemoryStream s;
    e.SaveToStream(s);
    // A second record right behind the first shows an overrun: one byte too many in the first slot
    // would shift or damage it.
    SampleEvent().SaveToStream(s);
    EXPECT_EQ(StreamBytes(s), golden + SampleRecord());

    // Each slot decodes on its own.
    s.SetPosition(0);
    TBVXLogEvent back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.Description, std::string(267, 'd'));
    EXPECT_EQ(back.IPAddress, std::string(16, 'i'));
    EXPECT_TRUE(back.Encrypted);
    back.LoadFromStream(s);
    ExpectSameEvent(back, SampleEvent());
}

// The fourth integer is the length of the Description and claims 100000 bytes. Only 512 - 16 = 496
// are left in the slot, so the read stops there. The 300-byte limit applies when saving, not when
// loading. The intact record behind must still load, which needs the position to end at 512.
TEST(LogEvent, DamagedLengthsStopAtTheSlotEnd) {
    TBVXMemoryStream s;
    s.Write((Le32(0) + Le32(0) + Le32(0) + Le32(100000)).data(), 16);
    s.Write(std::string(496, 'x').data(), 496);
    SampleEvent().SaveToStream(s);
    s.SetPosition(0);
    TBVXLogEvent back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.Description, std::string(496, 'x'));
    EXPECT_EQ(s.Position(), 512);
    back.LoadFromStream(s);
    ExpectSameEvent(back, SampleEvent());
}

// A category outside 0 to 2 has an empty name and raises no error. The function name is checked
// against the first entry of the table itself, so the test does not depend on particular codes.
TEST(LogEvent, Names) {
    struct Case {
        int32_t category;
        const char* name;
    };
    const Case cases[] = {{0, "Information"}, {1, "Warning"}, {2, "Error"}, {3, ""}, {-1, ""}};
    for (const Case& c : cases) {
        TBVXLogEvent e;
        e.Category = c.category;
        EXPECT_EQ(e.GetCategoryName(), c.name) << c.category;
    }
    const TBVXFunctionCodeInfo& info = FunctionCodeTable()[0];
    TBVXLogEvent e;
    e.Function = info.Code;
    EXPECT_EQ(e.GetFunctionName(), info.Name);
}

// The SessionIDs of the records, oldest first.
std::vector<int32_t> ReadAll(TBVXLogManager& M) {
    // Works for records made by Numbered alone, since it checks each Description against the
    // SessionID. BeginRead and EndRead frame the whole loop, so the read lock is held from the
    // first record to the last and no writer can move the ring in between.
    std::vector<int32_t> ids;
    TBVXLogEvent e;
    M.BeginRead();
    for (bool more = M.ReadFirstEvent(e); more; more = M.ReadNextEvent(e)) {
        ids.push_back(e.SessionID);
        EXPECT_EQ(e.Description, "event " + std::to_string(e.SessionID));
    }
    M.EndRead();
    return ids;
}

// A configuration in memory with its lock file and one session's log manager.
class LogFileTest : public ::testing::Test {
  protected:
    // The lock manager has to be active before the log manager is used, since writes and reads
    // take their locks through it. As the first session on a new lock file it gets slot 1.
    LogFileTest() : Log(&Config), Locks(&Config, &Files) {
        Log.Name = "EventLog";
        Locks.SetLockFileName(kLockName);
        Locks.Activate();
        Manager = NewManager(Log, Locks);
    }

    std::unique_ptr<TTestLogManager> NewManager(TBVXLog& ALog, TBVXLockManager& ALocks) {
        // The manager gets the addresses of the log and the lock manager, so both must outlive it.
        // The file name has to be set before Open, which uses it.
        auto m = std::make_unique<TTestLogManager>(&ALog, &Files, &ALocks);
        m->LogFileName = kLogName;
        m->Open();
        return m;
    }
    // The whole log file.
    std::string FileBytes() {
        // Reads through a stream of its own, so the position of the manager's stream is not
        // disturbed. The result is empty as long as nothing was written.
        auto s = Files.OpenFile(kLogName, false, true, false);
        std::string bytes(static_cast<size_t>(s->GetSize()), '\0');
        EXPECT_EQ(s->Read(bytes.data(), static_cast<int32_t>(bytes.size())),
                  static_cast<int32_t>(bytes.size()));
        return bytes;
    }
    static std::vector<int32_t> Range(int32_t From, int32_t To) {
        std::vector<int32_t> ids;
        for (int32_t i = From; i <= To; ++i) ids.push_back(i);
        return ids;
    }

    // The order of these members matters: Log and Locks are built with the addresses of Config and
    // Files, and Manager is declared last so that it is destroyed first, while everything it
    // points to still exists.
    TCountingFileManager Files;
    TLockTestConfig Config;
    TTestLog Log;
    TTestLockManager Locks;
    std::unique_ptr<TTestLogManager> Manager;
};

// Opening creates an empty file without a header. The first write adds both parts: 4 bytes holding
// the number of the next slot, here 2, then slot 1. Slots count from 1, so slot n starts at 4 + (n
// - 1) * 512.
TEST_F(LogFileTest, NewFileTakesTheFirstRecordAtOffsetFour) {
    EXPECT_EQ(FileBytes(), "");
    std::vector<TBVXLog*> changes;
    Manager->OnChange = [&](TBVXLog* L) { changes.push_back(L); };
    Manager->WriteEvent(SampleEvent());
    EXPECT_EQ(FileBytes(), Le32(2) + SampleRecord());
    EXPECT_EQ(Manager->NextRecord, 2);
    EXPECT_EQ(changes, std::vector<TBVXLog*>{&Log});
    // The locks of the write are all given back.
    EXPECT_EQ(Log.LockState, 0);
    EXPECT_EQ(Log.LockCount, 0);
    EXPECT_FALSE(Manager->Writing);

    TBVXLogEvent back;
    Manager->BeginRead();
    ASSERT_TRUE(Manager->ReadFirstEvent(back));
    ExpectSameEvent(back, SampleEvent());
    EXPECT_FALSE(Manager->ReadNextEvent(back));
    Manager->EndRead();
}

// The file has no header yet at this point, so reading must cope with zero bytes and report that
// there is no first record.
TEST_F(LogFileTest, EmptyLogReadsNothing) {
    TBVXLogEvent e;
    Manager->BeginRead();
    EXPECT_FALSE(Manager->ReadFirstEvent(e));
    Manager->EndRead();
}

// The limit leaves room for 511 whole slots: 4 + 511 * 512 = 261636, while a slot 512 would end at
// 262148, past 262144. Record 511 therefore starts at 261124 and the header then says 512. Record
// 512 goes to slot 1 instead, sets the header to 2 and leaves the file size as it was.
TEST_F(LogFileTest, RingWrapsAtTheSizeLimit) {
    Manager->MaxLogFileSize = 262144;
    for (int32_t n = 1; n <= 511; ++n) Manager->WriteEvent(Numbered(n));
    std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 261636u);
    EXPECT_EQ(bytes.substr(0, 4), Le32(512));
    EXPECT_EQ(bytes.substr(261124, 16),
              Le32(0) + Le32(0) + Le32(0) + Str("event 511").substr(0, 4));
    EXPECT_EQ(ReadAll(*Manager), Range(1, 511));

    Manager->WriteEvent(Numbered(512));
    bytes = FileBytes();
    EXPECT_EQ(bytes.size(), 261636u);
    EXPECT_EQ(bytes.substr(0, 4), Le32(2));
    EXPECT_EQ(Manager->NextRecord, 2);
    // Slots 2..511 (510 records, not a multiple of 63), then slot 1.
    std::vector<int32_t> expected = Range(2, 511);
    expected.push_back(512);
    EXPECT_EQ(ReadAll(*Manager), expected);

    // Record 513 overwrites slot 2, so the oldest record is now in slot 3. Reading runs from there
    // to slot 511 and goes on with slots 1 and 2, which gives 3 to 513 without a gap.
    Manager->WriteEvent(Numbered(513));
    expected = Range(3, 513);
    EXPECT_EQ(ReadAll(*Manager), expected);
}

TEST_F(LogFileTest, LowerLimitCutsTheFileWhenItWraps) {
    for (int32_t n = 1; n <= 10; ++n) Manager->WriteEvent(Numbered(n));
    // Room for four records now.
    Manager->MaxLogFileSize = 4 + 4 * 512;
    Manager->WriteEvent(Numbered(11));  // wraps; the slots written stay
    EXPECT_EQ(FileBytes().size(), 4u + 10 * 512);
    for (int32_t n = 12; n <= 14; ++n) Manager->WriteEvent(Numbered(n));
    Manager->WriteEvent(Numbered(15));  // wraps again and cuts slots 5..10 off
    EXPECT_EQ(FileBytes().size(), 4u + 4 * 512);
    EXPECT_EQ(FileBytes().substr(0, 4), Le32(2));
    EXPECT_EQ(ReadAll(*Manager), (std::vector<int32_t>{12, 13, 14, 15}));
}

TEST_F(LogFileTest, ReadsNestAndTakeTheReadLockOnce) {
    // A separate stream on the lock file stands for another session: its lock attempt fails while
    // the read byte is held. The attempts are counted before the probe is used, so that its own
    // attempts do not add to the number.
    auto probe = Files.OpenFile(kLockName, false, false, true);
    // Each session has one byte in the log's read region, which begins at 8194. Slot 1 uses 8194
    // itself.
    const int64_t myByte = 8194 + Locks.SessionID - 1;
    Files.LockAttempts = 0;
    Manager->BeginRead();
    EXPECT_TRUE(Log.HoldsLock(LOCK_READ));
    Manager->BeginRead();
    EXPECT_EQ(Manager->Readers, 2);
    EXPECT_EQ(Files.LockAttempts, 1);
    EXPECT_FALSE(probe->SetLock(true, myByte, 1));
    Manager->EndRead();
    EXPECT_TRUE(Log.HoldsLock(LOCK_READ));
    Manager->EndRead();
    EXPECT_FALSE(Log.HoldsLock(LOCK_READ));
    EXPECT_EQ(Manager->Readers, 0);
    EXPECT_TRUE(probe->SetLock(true, myByte, 1));
}

// The other session needs a TTestLog of its own because LockState and LockCount are kept in the
// object. With a shared object the second session would seem to hold the locks of the first.
TEST_F(LogFileTest, OtherSessionsWritesAreSeen) {
    TTestLockManager otherLocks(&Config, &Files);
    otherLocks.SetLockFileName(kLockName);
    otherLocks.Activate();
    TTestLog otherLog(&Config);
    auto other = NewManager(otherLog, otherLocks);
    int32_t changes = 0;
    Manager->OnChange = [&](TBVXLog*) { ++changes; };

    Manager->WriteEvent(Numbered(1));
    other->WriteEvent(Numbered(2));
    Manager->WriteEvent(Numbered(3));
    EXPECT_EQ(Manager->NextRecord, 4);  // read under the lock before writing
    // OnChange has run for this manager's two writes but not for the other session's record 2. A
    // foreign write is reported by Refresh, which returns true and raises the count to 3, then
    // returns false as nothing new has come.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(ReadAll(*other), Range(1, 3));
    other->WriteEvent(Numbered(4));
    EXPECT_TRUE(Manager->Refresh());
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(Manager->Refresh());
    EXPECT_EQ(ReadAll(*Manager), Range(1, 4));
}

TEST_F(LogFileTest, ReadOnlyLogRefusesWrites) {
    // The flag is set after the log was opened, so it is the write itself that must check it.
    // Nothing reaches the file, not even a header, and no lock stays behind.
    Log.SetReadOnly(true);
    const EBVXException e = CatchEngineError([&] { Manager->WriteEvent(SampleEvent()); });
    EXPECT_EQ(e.ErrorCode, 101);
    EXPECT_EQ(e.ErrorMsg, "There was an error updating the log EventLog (The file is read-only)");
    EXPECT_EQ(Log.LockState, 0);
    EXPECT_EQ(Log.LockCount, 0);
    EXPECT_EQ(FileBytes(), "");
}

TEST_F(LogFileTest, RefusedTransactionLockFailsTheWrite) {
    Manager->WriteEvent(Numbered(1));
    TTestLockManager otherLocks(&Config, &Files);
    otherLocks.SetLockFileName(kLockName);
    otherLocks.Activate();
    TTestLog otherLog(&Config);
    ASSERT_TRUE(otherLocks.LockObject(otherLog, LOCK_TRANSACTION, -1));
    // Three attempts 1 ms apart, so the refusal comes quickly. The object's own settings would
    // retry 32,768 times at 3 ms each.
    Log.RetryCount = 2;
    Log.RetryWait = 1;
    const EBVXException e = CatchEngineError([&] { Manager->WriteEvent(Numbered(2)); });
    EXPECT_EQ(e.ErrorCode, 300);
    EXPECT_EQ(e.ErrorMsg, "Cannot lock the log EventLog for transaction access");
    EXPECT_EQ(Log.LockState, 0);
    EXPECT_EQ(Log.LockCount, 0);
    EXPECT_FALSE(Manager->Writing);
    // 4 + 512 bytes: the refused write added nothing, and the same event can be written once the
    // other session lets go.
    EXPECT_EQ(FileBytes().size(), 516u);

    otherLocks.UnlockObject(otherLog, LOCK_TRANSACTION);
    Manager->WriteEvent(Numbered(2));
    EXPECT_EQ(ReadAll(*Manager), Range(1, 2));
}

TEST_F(LogFileTest, FailedWriteKeepsTheHeaderAndReleasesTheLocks) {
    Manager->WriteEvent(Numbered(1));
    // Refuses a write of a whole slot but would let the 4-byte header through. The header still
    // being 2 afterwards shows that it does not move on when its record fails, so the next write
    // uses slot 2 again and no gap appears.
    Files.RefuseWritesOf = 512;
    EXPECT_THROW(Manager->WriteEvent(Numbered(2)), platform::Exception);
    Files.RefuseWritesOf = -1;
    EXPECT_EQ(FileBytes().substr(0, 4), Le32(2));
    EXPECT_EQ(Log.LockState, 0);
    EXPECT_EQ(Log.LockCount, 0);
    EXPECT_FALSE(Manager->Writing);
    auto probe = Files.OpenFile(kLockName, false, false, true);
    // Covers 8193 to 12289: the transaction byte and the 4096 bytes of the read region, which a
    // write lock takes as a whole. Getting the range in one piece proves that neither lock was
    // left on the file.
    EXPECT_TRUE(probe->SetLock(true, 8193, 4097));  // transaction and write regions free
    EXPECT_TRUE(probe->SetLock(false, 8193, 4097));

    Manager->WriteEvent(Numbered(2));
    EXPECT_EQ(ReadAll(*Manager), Range(1, 2));
}

// Each step opens the log with a new TTestLog, because opening a file without write permission
// sets ReadOnly on the object and a reused one would carry the flag into the next step. The lock
// manager stays active throughout.
TEST(LogFileFolders, ReadOnlyFileAndDeletion) {
    TTempFolder dir;
    TBVXOSFileManager files(nullptr);
    TLockTestConfig config;
    TTestLockManager locks(&config, &files, dir.Path());
    locks.SetLockFileName(kLockName);
    locks.Activate();
    {
        TTestLog log(&config);
        TTestLogManager m(&log, &files, &locks, dir.Path());
        m.LogFileName = kLogName;
        EXPECT_EQ(m.GetLogFileName(), dir.Path() + kLogName);
        m.Open();
        m.WriteEvent(SampleEvent());
        m.Close();
        EXPECT_FALSE(m.IsOpen);
    }
    ASSERT_EQ(::chmod((dir.Path() + kLogName).c_str(), 0444), 0);
    {
        TTestLog log(&config);
        TTestLogManager m(&log, &files, &locks, dir.Path());
        m.LogFileName = kLogName;
        m.Open();
        EXPECT_TRUE(log.ReadOnly);
        EXPECT_EQ(CatchEngineError([&] { m.WriteEvent(SampleEvent()); }).ErrorCode, 101);
        m.Close();
    }
    ASSERT_EQ(::chmod((dir.Path() + kLogName).c_str(), 0644), 0);
    TTestLog log(&config);
    TTestLogManager m(&log, &files, &locks, dir.Path());
    m.LogFileName = kLogName;
    m.Open();
    EXPECT_FALSE(log.ReadOnly);
    m.DeleteLogFile();
    EXPECT_FALSE(m.IsOpen);
    EXPECT_NE(::access((dir.Path() + kLogName).c_str(), F_OK), 0);
}

// One session's log in a folder on disk: its own files, configuration and
// lock slot, and its log manager with the log open.
// Shared: the file manager of the process when sessions of one process
// share the files, else the session has one of its own.
struct TDiskLogSession {
    // The session is ready to read and write once built. The lock manager is activated before the
    // log is opened, and both names are set before they are used. A shared file manager must
    // outlive the session, which keeps only a pointer to it.
    explicit TDiskLogSession(const std::string& Folder, TBVXFileManager* Shared = nullptr)
        : Files(Shared ? Shared : &OwnFiles),
          Locks(&Config, Files, Folder),
          Manager(&Log, Files, &Locks, Folder) {
        Locks.SetLockFileName(kLockName);
        Locks.Activate();
        Manager.LogFileName = kLogName;
        Manager.Open();
    }

    // Members are built in this order, whatever the constructor's list says: Locks needs Files and
    // Config, and Manager needs Log and Locks. They are destroyed in reverse, so the log manager
    // goes before the lock manager, and that one before the files it uses to give up its slot.
    TBVXOSFileManager OwnFiles{nullptr};
    TBVXFileManager* Files;
    TLockTestConfig Config;
    TTestLockManager Locks;
    TTestLog Log{&Config};
    TTestLogManager Manager;
};

// The slot of Numbered(N) as the manager writes it.
std::string NumberedSlot(int32_t N) {
    TBVXMemoryStream s;
    Numbered(N).SaveToStream(s);
    return StreamBytes(s);
}

// Damaged log files on disk: a header the ring cannot use restarts it at
// slot 1 for reads as well as writes, a file shorter than its header starts
// afresh, and no write leaves never-written slots behind to read as events.
TEST(LogFileDamage, DamagedFilesAreReadAndWrittenAsARestartedRing) {
    // Three full slots of 512 bytes, put behind different headers below. Three records fit a
    // header of 4 when the ring has not wrapped, or of 2 when slot 2 is the oldest.
    const std::string three = NumberedSlot(1) + NumberedSlot(2) + NumberedSlot(3);
    struct Case {
        const char* name;
        std::string file;
        int32_t staleNextRecord;  // the manager's NextRecord before it reads; 0 keeps 1
        std::vector<int32_t> before, after;
        int32_t header;  // after the write
        size_t size;     // after the write
    };
    // With an unusable header, reading starts at slot 1 and gives 1, 2, 3. The write then replaces
    // slot 1 and sets the header to 2, so reading gives 2, 3, 9. With header 2 the write replaces
    // slot 2, leaving 1, 9, 3 in the slots and 3, 1, 9 in reading order. The strings of 2 and 3
    // bytes carry an explicit length because a zero byte would end them.
    const Case kCases[] = {
        {"header 0", Le32(0) + three, 0, {1, 2, 3}, {2, 3, 9}, 2, 4 + 3 * 512},
        {"header -7", Le32(-7) + three, 0, {1, 2, 3}, {2, 3, 9}, 2, 4 + 3 * 512},
        {"lowest header", Le32(INT32_MIN) + three, 0, {1, 2, 3}, {2, 3, 9}, 2, 4 + 3 * 512},
        {"header 5 past 3 records", Le32(5) + three, 0, {1, 2, 3}, {2, 3, 9}, 2, 4 + 3 * 512},
        {"highest header", Le32(INT32_MAX) + three, 0, {1, 2, 3}, {2, 3, 9}, 2, 4 + 3 * 512},
        {"header 4 after 3 records", Le32(4) + three, 0, {1, 2, 3}, {1, 2, 3, 9}, 5, 4 + 4 * 512},
        {"header 2 after a wrap", Le32(2) + three, 0, {2, 3, 1}, {3, 1, 9}, 3, 4 + 3 * 512},
        {"half a slot at the end",
         Le32(4) + three + std::string(100, 'x'),
         0,
         {1, 2, 3},
         {1, 2, 3, 9},
         5,
         4 + 4 * 512},
        {"file of 2 bytes", std::string("\x05\x00", 2), 0, {}, {9}, 2, 516},
        {"file of 3 bytes", std::string("\x00\x00\x00", 3), 0, {}, {9}, 2, 516},
        {"header alone, 7", Le32(7), 0, {}, {9}, 2, 516},
        {"empty file, the manager remembers slot 4", "", 4, {}, {9}, 2, 516},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TTempFolder dir;
        {
            // The inner block closes the stream, so the bytes are on disk before the session opens
            // the file.
            std::ofstream out(dir.Path() + kLogName, std::ios::binary);
            out << c.file;
        }
        TDiskLogSession disk(dir.Path());
        TBVXLogManager& m = disk.Manager;
        // Set after the session has opened the log, so that opening cannot replace it. Trusting
        // the remembered 4 on an empty file would put the record in slot 4 and leave three blank
        // slots in front that read as events.
        if (c.staleNextRecord > 0) m.NextRecord = c.staleNextRecord;
        EXPECT_EQ(ReadAll(m), c.before);
        m.WriteEvent(Numbered(9));
        EXPECT_EQ(m.NextRecord, c.header);
        EXPECT_EQ(ReadAll(m), c.after);
        m.Close();
        std::ifstream in(dir.Path() + kLogName, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(bytes.substr(0, 4), Le32(c.header));
    }
}

// The records of the log in the order read, by their SessionID.
std::vector<int32_t> SessionIDsOf(TBVXLogManager& M) {
    // Like ReadAll but without the check of the Description.
    std::vector<int32_t> ids;
    TBVXLogEvent e;
    M.BeginRead();
    for (bool more = M.ReadFirstEvent(e); more; more = M.ReadNextEvent(e))
        ids.push_back(e.SessionID);
    M.EndRead();
    return ids;
}

// Two processes write into one log at the same time: every record lands in
// a slot of its own and the header counts them all.
TEST(LogFileProcesses, WritersOfTwoProcessesAreSerialised) {
    TTempFolder dir;
    constexpr int32_t kEach = 25;
    {
        // The file exists before either writer starts.
        TBVXOSFileManager files(nullptr);
        // The returned stream is dropped at once, which closes the file again.
        files.CreateFile(dir.Path() + kLogName, false, false, false);
    }
    // Writes kEach records numbered from First + 1 and answers how many went in.
    auto writeRecords = [&](int32_t First) {
        int32_t written = 0;
        try {
            TDiskLogSession session(dir.Path());
            for (int32_t n = 1; n <= kEach; ++n) {
                session.Manager.WriteEvent(Numbered(First + n));
                ++written;
            }
        } catch (...) {
        }
        return written;
    };
    TChildProcess child(
        [&](TChildProcess& self) { self.Report(writeRecords(1000) == kEach ? 'W' : 'F'); });
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(writeRecords(0), kEach);
    EXPECT_EQ(child.AwaitReport(20000), 'W');
    EXPECT_TRUE(child.Reap());

    TDiskLogSession session(dir.Path());
    TTestLogManager& m = session.Manager;
    const std::vector<int32_t> ids = SessionIDsOf(m);
    // 50 records without a wrap leave the header at 51. If two writers had used the same slot
    // number, a record would be missing here.
    EXPECT_EQ(m.NextRecord, 2 * kEach + 1);
    ASSERT_EQ(ids.size(), static_cast<size_t>(2 * kEach));
    // Each process's records keep their own order.
    int32_t lastMine = 0;
    int32_t lastChild = 1000;
    for (int32_t id : ids) {
        int32_t& last = id > 1000 ? lastChild : lastMine;
        EXPECT_EQ(id, last + 1);
        last = id;
    }
    EXPECT_EQ(lastMine, kEach);
    EXPECT_EQ(lastChild, 1000 + kEach);
}

// Sessions of one process write into one log on disk. Their lock waits last
// 20 seconds here, so that a wait that ran its whole length stands out from
// the hand-over between threads that the log's write takes.
class LogFileThreads : public ::testing::Test {
  protected:
    static constexpr int32_t kLongWait = 20000;

    void SetUp() override {
        // The file is created before the sessions open it, and both sessions get the same file
        // manager. The long wait is set on the log alone, so locks on other objects keep their own
        // timing.
        Files.CreateFile(Dir.Path() + kLogName, false, false, false);
        for (auto& s : Sessions) {
            s = std::make_unique<TDiskLogSession>(Dir.Path(), &Files);
            s->Log.RetryWait = kLongWait;
        }
    }
    void TearDown() override {
        for (auto& s : Sessions) s.reset();
    }

    TTempFolder Dir;
    TBVXOSFileManager Files{nullptr};
    std::unique_ptr<TDiskLogSession> Sessions[2];
};

// A writer that finds the log held by another session of the process goes
// on as soon as that session lets go, not after its retry wait.
TEST_F(LogFileThreads, WriterWaitingOnASessionOfTheProcessGoesOnAtItsRelease) {
    TDiskLogSession& holder = *Sessions[0];
    TDiskLogSession& writer = *Sessions[1];
    // One retry means two attempts: the first is refused, and the second must come at the release.
    // The number of waits that ran out is taken beforehand and compared afterwards, as it may
    // already have counted others.
    writer.Log.RetryCount = 1;
    ASSERT_TRUE(holder.Locks.LockObject(holder.Log, LOCK_TRANSACTION, -1));
    const int64_t runOut = LockRetryWaitsRunOut();
    std::atomic<bool> done{false};
    int32_t error = 0;
    std::thread write([&] {
        try {
            writer.Manager.WriteEvent(Numbered(7));
        } catch (const EBVXException& E) {
            error = E.ErrorCode;
        }
        // Set after a failure too, so that the loop below ends even if the writer never gets to
        // wait.
        done = true;
    });
    // The writer's first attempt was refused once it waits for a release.
    TBVXFile& lockFile = *holder.Locks.Stream->File;
    while (lockFile.ReleaseWaiters.load() == 0 && !done) std::this_thread::yield();
    holder.Locks.UnlockObject(holder.Log, LOCK_TRANSACTION);
    // The join comes before error is read, since that variable is not atomic and the writing
    // thread sets it.
    write.join();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(LockRetryWaitsRunOut(), runOut);
    EXPECT_EQ(SessionIDsOf(holder.Manager), std::vector<int32_t>{7});
}

// Two threads write at once: every record lands, each thread's in its own
// order, and no writer waits out a retry wait for the other.
TEST_F(LogFileThreads, ConcurrentWritersHandTheLogOver) {
    constexpr int32_t kEach = 100;
    const int64_t runOut = LockRetryWaitsRunOut();
    std::atomic<int32_t> written{0};
    std::vector<std::thread> writers;
    for (int32_t w = 0; w < 2; ++w) {
        // w is captured by value because the loop changes it while the thread may still be
        // starting. Each thread uses a session of its own and numbers its records 1 to 100 or 1001
        // to 1100.
        writers.emplace_back([&, w] {
            try {
                for (int32_t n = 1; n <= kEach; ++n) {
                    Sessions[w]->Manager.WriteEvent(Numbered(w * 1000 + n));
                    ++written;
                }
            } catch (...) {
            }
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(written.load(), 2 * kEach);
    EXPECT_EQ(LockRetryWaitsRunOut(), runOut);
    const std::vector<int32_t> ids = SessionIDsOf(Sessions[0]->Manager);
    ASSERT_EQ(ids.size(), static_cast<size_t>(2 * kEach));
    // Entry 0 follows the first thread and entry 1 the second, starting one below their first ids.
    int32_t last[2] = {0, 1000};
    for (int32_t id : ids) {
        int32_t& l = last[id > 1000 ? 1 : 0];
        EXPECT_EQ(id, l + 1);
        l = id;
    }
}

}  // namespace
}  // namespace logfile_test
}  // namespace dbengine
