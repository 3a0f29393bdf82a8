// Disk files: sharing one descriptor and file pointer, read-only files, names
// found ignoring case, folder services, and byte-range and exclusive-open
// locks between streams, managers and processes.
#include "dbengine/foundation/diskfiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/tests/test_support.h"
#include "platform/system/paths.h"

namespace dbengine {
namespace diskfiles_test {
namespace {

using testing::CatchEngineError;
using testing::TChildProcess;

std::string ReadWholeFile(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWholeFile(const std::string& Name, const std::string& Text) {
    std::ofstream out(Name, std::ios::binary | std::ios::trunc);
    out << Text;
}

std::string SystemText(int Code) {
    return TrimBlanks(SystemErrorText(Code));
}

// A disk manager set to exclusive file access, as the engine's can be.
class ExclusiveDiskManager : public TBVXOSFileManager {
  public:
    using TBVXOSFileManager::TBVXOSFileManager;
    bool GetExclusiveAccess() override { return true; }
};

// ---- one descriptor per file ----

TEST(DiskFiles, StreamsOfOneFileShareItsDescriptorAndPointer) {
    testing::TTempFolder dir;
    const std::string name = dir.File("orders.dat");
    TBVXOSFileManager manager(nullptr);
    {
        auto created = manager.CreateFile(name, false, false, false);
        EXPECT_EQ(created->Write("0123456789", 10), 10);
        created->Flush();
        EXPECT_EQ(ReadWholeFile(name), "0123456789");
    }
    EXPECT_EQ(manager.FileCount, 0);  // a closed disk file leaves the table

    auto first = manager.OpenFile(name, false, false, false);
    auto second = manager.OpenFile(name, false, false, false);
    ASSERT_EQ(first->File, second->File);
    auto* file = static_cast<TBVXOSFile*>(first->File);
    EXPECT_EQ(file->OpenCount, 2);
    EXPECT_GE(file->Handle, 0);
    EXPECT_FALSE(first->GetReadOnly());

    EXPECT_EQ(first->Seek(4, 0), 4);
    EXPECT_EQ(second->GetPosition(), 4);
    char two[2] = {};
    EXPECT_EQ(second->Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "45");
    EXPECT_EQ(first->GetPosition(), 6);
    EXPECT_EQ(first->Seek(-1, 2), 9);
    EXPECT_EQ(first->Seek(-20, 1), -1);  // before the start: refused, nothing moves
    EXPECT_EQ(second->GetPosition(), 9);
    EXPECT_EQ(first->Seek(0, 9), -1);

    second->SetPosition(12);  // beyond the end: a write there grows the file
    EXPECT_EQ(second->Write("AB", 2), 2);
    EXPECT_EQ(first->GetSize(), 14);
    EXPECT_EQ(ReadWholeFile(name), std::string("0123456789\0\0AB", 14));
    first->SetSize(3);
    EXPECT_EQ(second->GetSize(), 3);
    EXPECT_EQ(second->GetPosition(), 3);

    first.reset();
    EXPECT_EQ(manager.FileCount, 1);
    EXPECT_GE(file->Handle, 0);
    second.reset();
    EXPECT_EQ(manager.FileCount, 0);
}

TEST(DiskFiles, ReadsAndWritesOfByteArrays) {
    testing::TTempFolder dir;
    TBVXOSFileManager manager(nullptr);
    auto s = manager.CreateFile(dir.File("a.dat"), false, false, false);
    const TBVXBytes bytes = {9, 8, 7, 6, 5};
    EXPECT_EQ(s->WriteBytes(bytes, 1, 3), 3);
    EXPECT_THROW(s->WriteBytes(bytes, 3, 3), platform::Exception);
    EXPECT_THROW(s->Write("x", -1), platform::Exception);
    s->SetPosition(0);
    TBVXBytes back(6, 0);
    EXPECT_EQ(s->ReadBytes(back, 2, 4), 3);  // only three bytes are there
    EXPECT_EQ(back, (TBVXBytes{0, 0, 8, 7, 6, 0}));
    EXPECT_EQ(s->ReadBytes(back, 0, 4), 0);
    EXPECT_EQ(s->WriteUInt32(0x01020304u), 4);
    s->SetPosition(3);
    uint32_t value = 0;
    EXPECT_EQ(s->ReadUInt32(value), 4);
    EXPECT_EQ(value, 0x01020304u);
}

TEST(DiskFiles, CreateTruncatesAndCreatedFilesKeepTheirNames) {
    testing::TTempFolder dir;
    const std::string name = dir.File("Mixed.DAT");
    WriteWholeFile(name, "old contents");
    TBVXOSFileManager manager(nullptr);
    {
        auto s = manager.CreateFile(name, false, false, false);
        EXPECT_EQ(s->GetSize(), 0);
    }
    EXPECT_EQ(ReadWholeFile(name), "");
    // Opening finds a name that differs only in case; the stream keeps the
    // name it was asked for.
    auto s = manager.OpenFile(dir.File("mixed.dat"), false, false, false);
    EXPECT_EQ(s->GetFileName(), dir.File("mixed.dat"));
    EXPECT_EQ(s->Write("new", 3), 3);
    EXPECT_EQ(ReadWholeFile(name), "new");
    EXPECT_TRUE(manager.FileExists(dir.File("MIXED.dat")));
}

TEST(DiskFiles, OpenFailuresCarryTheSystemsText) {
    testing::TTempFolder dir;
    TBVXOSFileManager manager(nullptr);
    const std::string missing = dir.File("none.dat");
    EBVXException e = CatchEngineError([&] { manager.OpenFile(missing, false, false, false); });
    EXPECT_EQ(e.ErrorCode, 600);
    EXPECT_EQ(e.ErrorMsg, "File manager error (Cannot open file " + missing +
                              " (OS Error: " + SystemText(ENOENT) + "))");
    EXPECT_EQ(manager.FileCount, 0);

    ASSERT_TRUE(manager.CreateDirectory(dir.File("sub")));
    e = CatchEngineError([&] { manager.OpenFile(dir.File("sub"), false, false, false); });
    EXPECT_EQ(e.ErrorMsg, "File manager error (Cannot open file " + dir.File("sub") +
                              " (OS Error: " + SystemText(EISDIR) + "))");
    const std::string inMissingFolder = dir.File("nowhere/a.dat");
    e = CatchEngineError([&] { manager.CreateFile(inMissingFolder, false, false, false); });
    EXPECT_EQ(e.ErrorMsg, "File manager error (Cannot create file " + inMissingFolder +
                              " (OS Error: " + SystemText(ENOENT) + "))");
    EXPECT_EQ(manager.FileCount, 0);
}

TEST(DiskFiles, AFileWithoutWritePermissionOpensReadOnly) {
    testing::TTempFolder dir;
    const std::string name = dir.File("fixed.dat");
    WriteWholeFile(name, "abc");
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    TBVXOSFileManager manager(nullptr);
    auto s = manager.OpenFile(name, false, false, false);
    EXPECT_TRUE(s->GetReadOnly());
    EXPECT_TRUE(s->FReadOnly);
    EXPECT_TRUE(s->File->ReadOnly);
    EXPECT_EQ(s->Write("x", 1), -1);
    char text[3] = {};
    EXPECT_EQ(s->Read(text, 3), 3);
    EXPECT_EQ(std::string(text, 3), "abc");
    auto another = manager.OpenFile(name, false, false, false);
    EXPECT_TRUE(another->FReadOnly);
    EXPECT_EQ(ReadWholeFile(name), "abc");
}

// Makes a file refuse writing even to the superuser, where the system allows:
// the immutable flag, or else (for an ordinary user) permissions that let
// others write but not the owner.
bool MakeUnwritable(const std::string& Name) {
    const int fd = ::open(Name.c_str(), O_RDONLY);
    if (fd >= 0) {
        int flags = 0;
        bool done = false;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        if (done) return true;
    }
    return ::geteuid() != 0 && ::chmod(Name.c_str(), 0466) == 0;
}

void MakeWritable(const std::string& Name) {
    const int fd = ::open(Name.c_str(), O_RDONLY);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
    ::chmod(Name.c_str(), 0644);
}

// The fallback opens for reading, yet does not call the streams read-only:
// another process may still write the file, so owners keep their locks.
TEST(DiskFiles, AFileOpenedForReadingAfterAWriteRefusalIsNotMarkedReadOnly) {
    testing::TTempFolder dir;
    const std::string name = dir.File("locked.dat");
    WriteWholeFile(name, "keep");
    if (!MakeUnwritable(name)) GTEST_SKIP() << "this system lets every write through";
    struct Restore {
        std::string name;
        ~Restore() { MakeWritable(name); }
    } restore{name};
    {
        TBVXOSFileManager manager(nullptr);
        auto s = manager.OpenFile(name, false, false, false);
        // The permission bits allow writing and the descriptor reads only:
        // writes fail, yet the streams are not called read-only.
        EXPECT_TRUE(s->File->ReadOnly);
        EXPECT_FALSE(s->File->OpenedReadOnly);
        EXPECT_FALSE(s->GetReadOnly());
        EXPECT_FALSE(s->FReadOnly);
        EXPECT_EQ(s->Write("lost", 4), -1);
        char text[4] = {};
        EXPECT_EQ(s->Read(text, 4), 4);
        EXPECT_EQ(std::string(text, 4), "keep");
    }
}

TEST(DiskFiles, TimesComeFromTheFileSystem) {
    testing::TTempFolder dir;
    const std::string name = dir.File("t.dat");
    TBVXOSFileManager manager(nullptr);
    auto s = manager.CreateFile(name, false, false, false);
    const int64_t now = CurrentTimestampValue();
    const int64_t day = MillisecondsPerDay;
    for (const int64_t t : {s->GetCreated(), s->GetModified(), manager.GetFileCreated(name),
                            manager.GetFileModified(name)}) {
        EXPECT_GT(t, now - day);
        EXPECT_LT(t, now + day);
    }
    EXPECT_EQ(manager.GetFileCreated(dir.File("none.dat")), 0);
    EXPECT_EQ(manager.GetFileModified(dir.Root()), 0);  // a folder

    // A known modification time reads back as its local calendar time.
    s.reset();
    struct tm local {};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 7;
    local.tm_hour = 13;
    local.tm_min = 14;
    local.tm_sec = 15;
    local.tm_isdst = -1;
    const struct timespec times[2] = {{std::mktime(&local), 250000000},
                                      {std::mktime(&local), 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    int64_t expected = 0;
    ASSERT_TRUE(EncodeTimestampValue(2021, 6, 7, 13, 14, 15, 250, false, expected));
    EXPECT_EQ(manager.GetFileModified(name), expected);
    auto reopened = manager.OpenFile(name, false, false, false);
    EXPECT_EQ(reopened->GetModified(), expected);
}

TEST(DiskFiles, RenameAndDeleteOnDisk) {
    testing::TTempFolder dir;
    TBVXOSFileManager manager(nullptr);
    WriteWholeFile(dir.File("a.dat"), "a");
    WriteWholeFile(dir.File("b.dat"), "b");
    manager.RenameFile(dir.File("A.DAT"), dir.File("c.dat"));
    EXPECT_FALSE(platform::FileExists(dir.File("a.dat")));
    EXPECT_EQ(ReadWholeFile(dir.File("c.dat")), "a");

    // Renaming never replaces a file that is there.
    EBVXException e =
        CatchEngineError([&] { manager.RenameFile(dir.File("c.dat"), dir.File("b.dat")); });
    EXPECT_EQ(e.ErrorMsg, "File manager error (Cannot rename the file " + dir.File("c.dat") +
                              " to " + dir.File("b.dat") + " (OS Error: " + SystemText(EEXIST) +
                              "))");
    EXPECT_EQ(ReadWholeFile(dir.File("b.dat")), "b");

    auto open = manager.OpenFile(dir.File("b.dat"), false, false, false);
    e = CatchEngineError([&] { manager.RenameFile(dir.File("c.dat"), dir.File("B.dat")); });
    EXPECT_EQ(e.ErrorMsg,
              "File manager error (Access denied to the file " + dir.File("B.dat") + ")");
    e = CatchEngineError([&] { manager.DeleteFile(dir.File("b.dat")); });
    EXPECT_EQ(e.ErrorMsg,
              "File manager error (Access denied to the file " + dir.File("b.dat") + ")");
    open.reset();

    manager.DeleteFile(dir.File("C.dat"));
    EXPECT_FALSE(platform::FileExists(dir.File("c.dat")));
    e = CatchEngineError([&] { manager.DeleteFile(dir.File("c.dat")); });
    EXPECT_EQ(e.ErrorMsg, "File manager error (Cannot delete the file " + dir.File("c.dat") +
                              " (OS Error: " + SystemText(ENOENT) + "))");
}

TEST(DiskFiles, TemporaryFileIsDeletedWithItsLastStream) {
    testing::TTempFolder dir;
    const std::string name = dir.File("sort.tmp");
    TBVXOSFileManager manager(nullptr);
    auto s = manager.CreateFile(name, false, true, true);
    EXPECT_EQ(s->Write("x", 1), 1);
    EXPECT_TRUE(platform::FileExists(name));
    s.reset();
    EXPECT_FALSE(platform::FileExists(name));
    EXPECT_EQ(manager.FileCount, 0);
}

TEST(DiskFiles, ExclusiveAccessManagerKeepsClosedFilesInItsTable) {
    testing::TTempFolder dir;
    const std::string name = dir.File("cfg.dat");
    ExclusiveDiskManager manager(nullptr);
    {
        auto s = manager.CreateFile(name, false, false, false);
        s->Write("cfg", 3);
    }
    EXPECT_EQ(manager.FileCount, 1);
    auto* file = static_cast<TBVXOSFile*>(manager.Files[0].get());
    EXPECT_EQ(file->Handle, -1);  // the descriptor is closed all the same
    {
        // The open is exclusive whatever the caller asked: a second open fails.
        auto s = manager.OpenFile(name, false, false, false);
        EXPECT_TRUE(s->Exclusive);
        EXPECT_EQ(CatchEngineError([&] { manager.OpenFile(name, false, false, false); }).ErrorMsg,
                  "File manager error (Access denied to the file " + name + ")");
        // Locks are the process's own list.
        EXPECT_TRUE(s->SetLock(true, 10, 5));
        EXPECT_FALSE(s->SetLock(true, 12, 1));
        EXPECT_EQ(file->RangeLockCount, 1);
        // Another manager of this process cannot open it at all.
        TBVXOSFileManager other(nullptr);
        const EBVXException e =
            CatchEngineError([&] { other.OpenFile(name, false, false, false); });
        EXPECT_EQ(e.ErrorMsg, "File manager error (Cannot open file " + name +
                                  " (OS Error: " + SystemText(EBUSY) + "))");
    }
    auto again = manager.OpenFile(name, false, false, false);
    EXPECT_EQ(again->File, file);
    char text[3] = {};
    EXPECT_EQ(again->Read(text, 3), 3);
    EXPECT_EQ(std::string(text, 3), "cfg");
}

TEST(DiskFiles, ThreadsBracketSeekAndWriteOnTheSharedPointer) {
    testing::TTempFolder dir;
    const std::string name = dir.File("log.dat");
    TBVXOSFileManager manager(nullptr);
    { auto s = manager.CreateFile(name, false, false, false); }
    constexpr int32_t kThreads = 4;
    constexpr int32_t kRecords = 50;
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int32_t r = 0; r < kRecords; ++r) {
                // Each record has its own place; every thread has its own stream.
                auto s = manager.OpenFile(name, false, false, false);
                const char record[2] = {static_cast<char>('A' + t),
                                        static_cast<char>('0' + r % 10)};
                s->EnterFile();
                s->Seek((static_cast<int64_t>(r) * kThreads + t) * 2, 0);
                s->Write(record, 2);
                s->LeaveFile();
                s->SetLock(true, t, 1);
                s->SetLock(false, t, 1);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(manager.FileCount, 0);
    const std::string text = ReadWholeFile(name);
    ASSERT_EQ(text.size(), static_cast<size_t>(kThreads * kRecords * 2));
    for (int32_t r = 0; r < kRecords; ++r)
        for (int32_t t = 0; t < kThreads; ++t) {
            const size_t at = static_cast<size_t>((r * kThreads + t) * 2);
            EXPECT_EQ(text[at], 'A' + t);
            EXPECT_EQ(text[at + 1], '0' + r % 10);
        }
}

// ---- folders ----

TEST(DiskFolders, CreateEveryMissingFolderAndRemoveThem) {
    testing::TTempFolder dir;
    TBVXOSFileManager manager(nullptr);
    const std::string deep = dir.File("a/b/c/");
    EXPECT_TRUE(manager.CreateDirectory(deep));
    EXPECT_TRUE(manager.DirectoryExists(dir.File("a")));
    EXPECT_TRUE(manager.DirectoryExists(dir.File("a/b")));
    EXPECT_TRUE(manager.DirectoryExists(dir.File("a/b/c")));
    EXPECT_TRUE(manager.CreateDirectory(deep));  // already there
    EXPECT_TRUE(manager.CreateDirectory(dir.File("x\\y")));
    EXPECT_TRUE(manager.DirectoryExists(dir.File("x/y")));
    EXPECT_TRUE(manager.CreateDirectory(""));

    WriteWholeFile(dir.File("plain"), "");
    EXPECT_FALSE(manager.CreateDirectory(dir.File("plain/sub")));
    EXPECT_FALSE(manager.DirectoryExists(dir.File("plain")));

    EXPECT_FALSE(manager.RemoveDirectory(dir.File("a/b")));  // not empty
    EXPECT_TRUE(manager.RemoveDirectory(dir.File("a/b/c/")));
    EXPECT_FALSE(manager.DirectoryExists(dir.File("a/b/c")));
    EXPECT_TRUE(manager.RemoveDirectory(""));
}

TEST(DiskFolders, FindFilesListsMatchingFilesOnly) {
    testing::TTempFolder dir;
    for (const char* name : {"Orders.DAT", "orders.idx", "items.dat", "ab.txt", "notes"})
        WriteWholeFile(dir.File(name), "");
    ASSERT_EQ(::mkdir(dir.File("folder.dat").c_str(), 0755), 0);
    TBVXOSFileManager manager(nullptr);
    struct Case {
        std::string pattern;
        bool withExtensions;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {dir.File("*.dat"), false, {"items", "Orders"}},
        {dir.File("*.DAT"), true, {"items.dat", "Orders.DAT"}},
        {dir.File("orders.*"), true, {"Orders.DAT", "orders.idx"}},
        {dir.File("?b.*"), true, {"ab.txt"}},
        {dir.File("*.*"), true, {"ab.txt", "items.dat", "notes", "Orders.DAT", "orders.idx"}},
        {dir.File("*"), false, {"ab", "items", "notes", "Orders", "orders"}},
        {dir.File("none/*"), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        TBVXStringsList list;
        manager.FindFiles(c.pattern, c.withExtensions, list);
        EXPECT_EQ(std::vector<std::string>(list.Items.begin(), list.Items.begin() + list.Count),
                  c.expected);
    }
}

// ---- byte-range locks ----

// A file on disk with two streams of one engine's sessions and one of
// another engine's (its own descriptor) on it.
struct TLockStreams {
    explicit TLockStreams(const char* FileName) : Name(Dir.File(FileName)) {
        Manager.CreateFile(Name, false, false, false);
        SessionA = Manager.OpenFile(Name, false, false, false);
        SessionB = Manager.OpenFile(Name, false, false, false);
        Elsewhere = OtherEngine.OpenFile(Name, false, false, false);
    }
    testing::TTempFolder Dir;
    const std::string Name;
    TBVXOSFileManager Manager{nullptr};
    TBVXOSFileManager OtherEngine{nullptr};
    std::unique_ptr<TBVXFileStream> SessionA, SessionB, Elsewhere;
};

TEST(DiskFileLocks, TwoSessionsOfOneProcessConflictAsTwoProcessesDo) {
    TLockStreams streams("lock.dat");
    const std::string& name = streams.Name;
    auto [sessionA, sessionB, elsewhere] =
        std::tie(streams.SessionA, streams.SessionB, streams.Elsewhere);

    EXPECT_TRUE(sessionA->SetLock(true, 100, 10));
    EXPECT_FALSE(sessionB->SetLock(true, 105, 1));   // same descriptor, other session
    EXPECT_FALSE(elsewhere->SetLock(true, 105, 1));  // other descriptor
    EXPECT_TRUE(sessionB->SetLock(true, 110, 5));
    EXPECT_FALSE(elsewhere->SetLock(true, 114, 1));
    EXPECT_TRUE(elsewhere->SetLock(true, 115, 1));
    EXPECT_FALSE(sessionA->SetLock(true, 115, 1));
    // Ranges beyond the engine's reach are refused.
    EXPECT_FALSE(sessionA->SetLock(true, kExclusiveOpenByte, 1));
    EXPECT_FALSE(sessionA->SetLock(true, kExclusiveOpenByte - 1, 2));

    // Closing a descriptor releases only that descriptor's own locks.
    {
        TBVXOSFileManager passingEngine(nullptr);
        auto passing = passingEngine.OpenFile(name, false, false, false);
    }
    EXPECT_FALSE(elsewhere->SetLock(true, 100, 1));
    elsewhere.reset();
    TBVXOSFileManager third(nullptr);
    auto late = third.OpenFile(name, false, false, false);
    EXPECT_FALSE(late->SetLock(true, 100, 1));
    EXPECT_TRUE(late->SetLock(true, 115, 1));

    // Any session may unlock the file's lock; the whole recorded range goes.
    EXPECT_TRUE(sessionB->SetLock(false, 100, 1));
    EXPECT_FALSE(sessionB->SetLock(false, 100, 10));
    EXPECT_TRUE(late->SetLock(true, 109, 1));
    EXPECT_FALSE(sessionA->SetLock(true, 109, 1));
    EXPECT_TRUE(sessionA->SetLock(true, 100, 9));
}

// A run of one-byte locks taken in one step holds as the same locks taken
// one by one: against the process's other sessions and another
// descriptor, given back each on its own or as a run; refused whole when
// one of its bytes is held.
TEST(DiskFileLocks, LocksTakenSideBySideInOneStepAreSingleLocks) {
    TLockStreams streams("each.dat");
    auto [sessionA, sessionB, elsewhere] =
        std::tie(streams.SessionA, streams.SessionB, streams.Elsewhere);

    ASSERT_TRUE(sessionB->SetLock(true, 205, 1));
    EXPECT_FALSE(sessionA->LockEach(200, 10)) << "205 is held in this process";
    EXPECT_EQ(sessionA->File->RangeLockCount, 1);
    ASSERT_TRUE(elsewhere->SetLock(true, 305, 1));
    EXPECT_FALSE(sessionA->LockEach(300, 10)) << "305 is held by another descriptor";
    EXPECT_EQ(sessionA->File->RangeLockCount, 1) << "nothing kept of a refused run";
    EXPECT_TRUE(elsewhere->SetLock(true, 300, 1)) << "nothing of the refused run held";
    EXPECT_FALSE(sessionA->LockEach(400, 0));
    EXPECT_FALSE(sessionA->LockEach(kExclusiveOpenByte - 2, 3));

    ASSERT_TRUE(sessionA->LockEach(100, 10));
    EXPECT_EQ(sessionA->File->RangeLockCount, 11);
    for (int64_t at = 100; at < 110; ++at) {
        EXPECT_FALSE(sessionB->SetLock(true, at, 1)) << at;
        EXPECT_FALSE(elsewhere->SetLock(true, at, 1)) << at;
        TBVXFileLock held;
        ASSERT_TRUE(sessionA->File->FindLock(at, held)) << at;
        EXPECT_EQ(held.Offset, at);
        EXPECT_EQ(held.Length, 1);
    }
    // One of them given back alone, then the rest in two runs.
    EXPECT_TRUE(sessionA->SetLock(false, 104, 1));
    EXPECT_TRUE(elsewhere->SetLock(true, 104, 1));
    EXPECT_FALSE(sessionA->UnlockRun(100, 10)) << "a gap at 104";
    EXPECT_TRUE(sessionA->UnlockRun(100, 4));
    EXPECT_FALSE(elsewhere->SetLock(true, 105, 1));
    EXPECT_TRUE(sessionA->UnlockRun(105, 5));
    for (int64_t at : {100, 103, 105, 109}) EXPECT_TRUE(elsewhere->SetLock(true, at, 1)) << at;
    EXPECT_EQ(sessionA->File->RangeLockCount, 1);
}

TEST(DiskFileLocks, ExclusiveOpensHoldBetweenManagers) {
    testing::TTempFolder dir;
    const std::string name = dir.File("excl.dat");
    TBVXOSFileManager first(nullptr);
    TBVXOSFileManager second(nullptr);
    const std::string busy = SystemText(EBUSY);
    {
        auto held = first.CreateFile(name, true, false, false);
        EXPECT_EQ(held->Write("held", 4), 4);
        EXPECT_EQ(CatchEngineError([&] { second.OpenFile(name, false, false, false); }).ErrorMsg,
                  "File manager error (Cannot open file " + name + " (OS Error: " + busy + "))");
        // A create elsewhere neither succeeds nor cuts the file.
        EXPECT_EQ(CatchEngineError([&] { second.CreateFile(name, false, false, false); }).ErrorMsg,
                  "File manager error (Cannot create file " + name + " (OS Error: " + busy + "))");
        EXPECT_EQ(ReadWholeFile(name), "held");
    }
    {
        // A shared open keeps exclusive creators out.
        auto shared = second.OpenFile(name, false, false, false);
        EXPECT_EQ(CatchEngineError([&] { first.CreateFile(name, true, false, false); }).ErrorCode,
                  600);
        auto alsoShared = first.OpenFile(name, false, false, false);
        EXPECT_EQ(ReadWholeFile(name), "held");
    }
    auto now = first.CreateFile(name, true, false, false);
    EXPECT_EQ(now->GetSize(), 0);
}

TEST(DiskFileLocks, TwoProcessesExcludeEachOther) {
    testing::TTempFolder dir;
    const std::string shared = dir.File("shared.dat");
    const std::string exclusive = dir.File("exclusive.dat");
    {
        TBVXOSFileManager maker(nullptr);
        auto s = maker.CreateFile(shared, false, false, false);
    }
    // The child: takes a range lock and an exclusive file, reports, and holds
    // both until told to go (or a bounded wait ends).
    TChildProcess child([&](TChildProcess& self) {
        TBVXOSFileManager manager(nullptr);
        auto s = manager.OpenFile(shared, false, false, false);
        auto x = manager.CreateFile(exclusive, true, false, false);
        x->Write("child", 5);
        self.Report(s->SetLock(true, 100, 10) ? 'L' : 'F');
        self.Hold();
    });
    ASSERT_TRUE(child.Started());
    const char report = child.AwaitReport(10000);
    EXPECT_EQ(report, 'L');
    {
        TBVXOSFileManager manager(nullptr);
        auto s = manager.OpenFile(shared, false, false, false);
        EXPECT_FALSE(s->SetLock(true, 100, 10));
        EXPECT_FALSE(s->SetLock(true, 105, 1));
        EXPECT_TRUE(s->SetLock(true, 110, 5));
        EXPECT_TRUE(s->SetLock(false, 110, 5));
        const EBVXException e =
            CatchEngineError([&] { manager.OpenFile(exclusive, false, false, false); });
        EXPECT_EQ(e.ErrorMsg, "File manager error (Cannot open file " + exclusive +
                                  " (OS Error: " + SystemText(EBUSY) + "))");
        EXPECT_EQ(
            CatchEngineError([&] { manager.CreateFile(exclusive, true, false, false); }).ErrorCode,
            600);
        EXPECT_EQ(ReadWholeFile(exclusive), "child");
    }
    EXPECT_TRUE(child.Release());
    EXPECT_TRUE(child.Reap());
    // The child's end released what it held.
    TBVXOSFileManager manager(nullptr);
    auto s = manager.OpenFile(shared, false, false, false);
    EXPECT_TRUE(s->SetLock(true, 100, 10));
    auto x = manager.OpenFile(exclusive, false, false, false);
    EXPECT_EQ(x->GetSize(), 5);
}

// ---- spill files: in memory while small, on disk past their size ----

// Bytes of a recognisable pattern, different for each Seed.
std::string Pattern(size_t Size, int Seed) {
    std::string bytes(Size, '\0');
    for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<char>((i * 31 + Seed) % 251);
    return bytes;
}

std::string ReadAllOf(TBVXFileStream& Stream) {
    std::string bytes(static_cast<size_t>(Stream.GetSize()), '\0');
    Stream.Seek(0, 0);
    const auto size = static_cast<int32_t>(bytes.size());
    EXPECT_EQ(Stream.Read(bytes.data(), size), size);
    return bytes;
}

TEST(SpillFiles, MoveToDiskWithTheirBytesOnceTheyGrowPastTheirSize) {
    testing::TTempFolder dir;
    const std::string name = dir.File("result.dat");
    TBVXOSFileManager disk(nullptr);
    // A spill size off the page grid, so that the move copies a part page.
    TBVXSpillFileManager manager(nullptr, &disk, 40000);
    auto s = manager.CreateFile(name, true, true, false);
    auto* file = dynamic_cast<TBVXSpillFile*>(s->File);
    ASSERT_NE(file, nullptr);
    std::string expected = Pattern(30000, 1);
    ASSERT_EQ(s->Write(expected.data(), 30000), 30000);
    EXPECT_FALSE(file->Spilled());
    EXPECT_FALSE(platform::FileExists(name));
    EXPECT_TRUE(manager.FileExists(name));
    EXPECT_EQ(ReadAllOf(*s), expected);

    // A write with a gap before it that ends beyond the size moves the file.
    const std::string tail = Pattern(10000, 2);
    s->Seek(35000, 0);
    ASSERT_EQ(s->Write(tail.data(), 10000), 10000);
    expected += std::string(5000, '\0') + tail;
    EXPECT_TRUE(file->Spilled());
    EXPECT_EQ(s->GetSize(), 45000);
    EXPECT_EQ(ReadAllOf(*s), expected);
    EXPECT_EQ(ReadWholeFile(name), expected);

    // Later writes and reads go to the disk file at the stream's position
    // (written at the latest when the file is flushed).
    const std::string middle = Pattern(100, 3);
    s->Seek(100, 0);
    ASSERT_EQ(s->Write(middle.data(), 100), 100);
    expected.replace(100, 100, middle);
    EXPECT_EQ(s->GetPosition(), 200);
    s->Flush();
    EXPECT_EQ(ReadWholeFile(name), expected);
    char past[8];
    s->Seek(45000, 0);
    EXPECT_EQ(s->Read(past, 8), 0);

    s->SetSize(20000);
    EXPECT_EQ(std::filesystem::file_size(name), 20000u);
    EXPECT_EQ(ReadAllOf(*s), expected.substr(0, 20000));

    // The last stream of a temporary file takes it off the disk.
    s.reset();
    EXPECT_FALSE(platform::FileExists(name));
    EXPECT_EQ(manager.FileCount, 0);
}

// A write held in memory leaves the file as a Seek and a Write of the same
// bytes do (bytes, size, the stream's position, zeros in a gap), across
// page boundaries; a write that would move the file to disk, or one to a
// file on disk, is refused with the file as it was.
TEST(SpillFiles, HeldWritesAreThoseOfTheStream) {
    testing::TTempFolder dir;
    TBVXOSFileManager disk(nullptr);
    TBVXSpillFileManager manager(nullptr, &disk, 40000);
    struct Write {
        int64_t offset;
        int32_t count;
        bool held;
    };
    const Write writes[] = {
        {0, 100, true},      // the first page
        {100, 16284, true},  // up to the page's end
        {16380, 10, true},   // across a page boundary
        {20000, 300, true},  // past a gap, which reads zeros
        {50, 20, true},      // over bytes written
        {39990, 10, true},   // up to the spill size
        {39991, 10, false},  // beyond it: the stream moves the file
        {40000, 1, false},  {-1, 10, false}, {100, 0, false},
    };
    auto held = manager.CreateFile(dir.File("held.dat"), true, true, false);
    auto plain = manager.CreateFile(dir.File("plain.dat"), true, true, false);
    auto* file = dynamic_cast<TBVXSpillFile*>(held->File);
    ASSERT_NE(file, nullptr);
    int seed = 0;
    for (const Write& w : writes) {
        SCOPED_TRACE(std::to_string(w.offset) + "+" + std::to_string(w.count));
        const std::string bytes = Pattern(static_cast<size_t>(std::max(w.count, 1)), ++seed);
        const int64_t size = held->GetSize();
        held->Seek(7, 0);
        EXPECT_EQ(file->WriteHeld(*held, w.offset, bytes.data(), w.count), w.held);
        if (!w.held) {
            EXPECT_EQ(held->GetSize(), size);
            EXPECT_EQ(held->GetPosition(), 7);
            continue;
        }
        EXPECT_EQ(held->GetPosition(), w.offset + w.count);
        plain->Seek(w.offset, 0);
        ASSERT_EQ(plain->Write(bytes.data(), w.count), w.count);
        EXPECT_EQ(held->GetSize(), plain->GetSize());
        EXPECT_EQ(ReadAllOf(*held), ReadAllOf(*plain));
        EXPECT_FALSE(file->Spilled());
    }
    // On disk every write goes through the stream.
    const std::string tail = Pattern(10, 9);
    held->Seek(45000, 0);
    ASSERT_EQ(held->Write(tail.data(), 10), 10);
    ASSERT_TRUE(file->Spilled());
    EXPECT_FALSE(file->WriteHeld(*held, 0, tail.data(), 10));
    EXPECT_EQ(held->GetSize(), 45010);
}

// On disk, writes wait in runs and reads read ahead: whatever the order of
// writes and reads (rows appended one by one, read back forward and
// backward while more are appended, rewritten inside a waiting run and
// inside a window read ahead, scattered), every read gives the bytes last
// written, as a file written straight through does, and the disk holds them
// all after a flush and after the last close of a kept file.
TEST(SpillFiles, RunsAndReadsAheadOnDiskGiveTheBytesLastWritten) {
    testing::TTempFolder dir;
    TBVXOSFileManager disk(nullptr);
    TBVXSpillFileManager manager(nullptr, &disk, 1000);
    constexpr int32_t kRow = 72;
    constexpr int32_t kRows = 40000;  // almost three runs
    for (const bool temporary : {true, false}) {
        SCOPED_TRACE(temporary ? "temporary" : "kept");
        const std::string name = dir.File(temporary ? "rows.tmp" : "rows.dat");
        auto s = manager.CreateFile(name, temporary, temporary, false);
        auto* file = dynamic_cast<TBVXSpillFile*>(s->File);
        ASSERT_NE(file, nullptr);
        std::string expected;
        const auto write = [&](int64_t Row, int Seed) {
            const std::string bytes = Pattern(kRow, Seed);
            s->Seek(Row * kRow, 0);
            ASSERT_EQ(s->Write(bytes.data(), kRow), kRow);
            if (expected.size() < static_cast<size_t>((Row + 1) * kRow))
                expected.resize(static_cast<size_t>((Row + 1) * kRow), '\0');
            expected.replace(static_cast<size_t>(Row * kRow), kRow, bytes);
        };
        int failures = 0;
        const auto check = [&](int64_t Row) {
            std::string bytes(kRow, '\0');
            s->Seek(Row * kRow, 0);
            const bool same = s->Read(bytes.data(), kRow) == kRow &&
                              bytes == expected.substr(static_cast<size_t>(Row * kRow), kRow);
            if (!same && ++failures < 5) ADD_FAILURE() << "row " << Row;
        };
        for (int64_t row = 0; row < kRows; ++row) {
            write(row, static_cast<int>(row % 251));
            // Now and then the rows written so far are read back, forward
            // from a few rows back and backward from the last one.
            if (row % 5000 == 4999) {
                for (int64_t back = row - 20; back <= row; ++back) check(back);
                for (int64_t back = row; back > row - 300; --back) check(back);
            }
        }
        ASSERT_TRUE(file->Spilled());
        // Forward through the file, a row rewritten inside the window read
        // ahead now and then; backward; then scattered rewrites and reads.
        for (int64_t row = 0; row < kRows; ++row) {
            check(row);
            if (row % 997 == 0 && row + 3 < kRows) write(row + 3, 7);
        }
        for (int64_t row = kRows - 1; row >= 0; --row) {
            check(row);
            if (row % 1009 == 0 && row > 3) write(row - 3, 8);
        }
        for (int64_t i = 0; i < 3000; ++i) {
            const int64_t row = (i * 7919) % kRows;
            if (i % 3 == 0) write(row, 9);
            check(row);
        }
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(s->GetSize(), static_cast<int64_t>(expected.size()));
        s->Flush();
        EXPECT_EQ(ReadWholeFile(name), expected);
        // A write after the flush reaches the disk with the last close.
        write(kRows + 10, 11);
        s.reset();
        if (temporary)
            EXPECT_FALSE(platform::FileExists(name));
        else
            EXPECT_EQ(ReadWholeFile(name), expected);
    }
}

TEST(SpillFiles, SizeChangesTruncationAndFilesThatAreKept) {
    testing::TTempFolder dir;
    TBVXOSFileManager disk(nullptr);
    TBVXSpillFileManager manager(nullptr, &disk, 20000);
    {
        // A size beyond the spill size moves the file at once; making it
        // anew brings it back into memory.
        const std::string name = dir.File("grown.dat");
        auto s = manager.CreateFile(name, true, true, false);
        auto* file = dynamic_cast<TBVXSpillFile*>(s->File);
        ASSERT_NE(file, nullptr);
        s->SetSize(30000);
        EXPECT_TRUE(file->Spilled());
        EXPECT_EQ(std::filesystem::file_size(name), 30000u);
        EXPECT_EQ(ReadAllOf(*s), std::string(30000, '\0'));
        s.reset();
        EXPECT_FALSE(platform::FileExists(name));
        auto again = manager.CreateFile(name, true, true, false);
        EXPECT_FALSE(dynamic_cast<TBVXSpillFile*>(again->File)->Spilled());
        EXPECT_EQ(again->GetSize(), 0);
    }
    {
        // A file that is not temporary is on disk after its last close, as a
        // disk file is, and opens again from there.
        const std::string name = dir.File("kept.dat");
        const std::string bytes = Pattern(500, 4);
        auto s = manager.CreateFile(name, false, false, false);
        ASSERT_EQ(s->Write(bytes.data(), 500), 500);
        EXPECT_FALSE(platform::FileExists(name));
        s.reset();
        EXPECT_EQ(ReadWholeFile(name), bytes);
        auto reopened = manager.OpenFile(name, false, false, false);
        EXPECT_EQ(ReadAllOf(*reopened), bytes);
        const std::string more = Pattern(10, 5);
        reopened->Seek(0, 2);
        ASSERT_EQ(reopened->Write(more.data(), 10), 10);
        reopened.reset();
        EXPECT_EQ(ReadWholeFile(name), bytes + more);
        // Renaming and deleting a closed file reach the disk.
        const std::string renamed = dir.File("renamed.dat");
        manager.RenameFile(name, renamed);
        EXPECT_FALSE(platform::FileExists(name));
        EXPECT_EQ(ReadWholeFile(renamed), bytes + more);
        manager.DeleteFile(renamed);
        EXPECT_FALSE(platform::FileExists(renamed));
    }
    // A name on nobody's disk cannot be opened.
    const std::string missing = dir.File("missing.dat");
    const EBVXException e =
        CatchEngineError([&] { manager.OpenFile(missing, false, false, false); });
    EXPECT_EQ(e.ErrorMsg, "File manager error (Cannot open file " + missing +
                              " (OS Error: " + SystemText(ENOENT) + "))");
    EXPECT_EQ(manager.GetMaxFileSize(), disk.GetMaxFileSize());
}

}  // namespace
}  // namespace diskfiles_test
}  // namespace dbengine
