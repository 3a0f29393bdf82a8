// Engine files: path helpers, the file manager's table and errors, in-process
// range locks, memory files in pages, and the file stream over both.
#include "dbengine/foundation/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"
#include "tests/support/dbengine_engine_error.h"

namespace dbengine {
namespace files_test {
namespace {

using testing::CatchEngineError;

std::vector<std::string> ListItems(const TBVXStringsList& List) {
    // Count, not the size of Items, says how many entries are valid, so slots beyond it are left
    // out of the comparison.
    return std::vector<std::string>(List.Items.begin(), List.Items.begin() + List.Count);
}

// ---- paths ----

struct PathCase {
    const char* operation;
    const char* path;
    // The meaning of arg1 and arg2 depends on the operation: the extension to remove or to put in,
    // or for ReplaceFileExtension the old and the new one. Other operations ignore them.
    const char* arg1;
    const char* arg2;
    const char* expected;
};

// Picks the path helper by its name and returns its output as text, with a bool spelled out. A
// name that matches no branch returns an empty string, so a new operation needs its own line here
// before its rows mean anything.
std::string ApplyPathOperation(const PathCase& c) {
    std::string result;
    const std::string op = c.operation;
    if (op == "IsRelativePath") return IsRelativePath(c.path) ? "true" : "false";
    if (op == "PathDirectoryPart") PathDirectoryPart(c.path, result);
    if (op == "PathFileNamePart") PathFileNamePart(c.path, result);
    if (op == "FileExtensionPart") FileExtensionPart(c.path, result);
    if (op == "RemoveFileExtension") RemoveFileExtension(c.path, c.arg1, result);
    if (op == "ChangeFileExtension") ChangeFileExtension(c.path, c.arg1, result);
    if (op == "ReplaceFileExtension") ReplaceFileExtension(c.path, c.arg1, c.arg2, result);
    if (op == "IncludeTrailingBackslash") IncludeTrailingBackslash(c.path, result);
    if (op == "ExcludeTrailingBackslash") ExcludeTrailingBackslash(c.path, result);
    return result;
}

const PathCase kPathCases[] = {
    {"IsRelativePath", "data/orders.dat", "", "", "true"},
    {"IsRelativePath", "/srv/data", "", "", "false"},
    {"IsRelativePath", "\\data", "", "", "false"},
    {"IsRelativePath", "C:\\data", "", "", "false"},
    {"IsRelativePath", "", "", "", "true"},
    {"PathDirectoryPart", "/srv/data/orders.dat", "", "", "/srv/data"},
    {"PathDirectoryPart", "C:\\data\\orders.dat", "", "", "C:\\data"},
    {"PathDirectoryPart", "orders.dat", "", "", "orders.dat"},
    {"PathFileNamePart", "/srv/data/orders.dat", "", "", "orders.dat"},
    {"PathFileNamePart", "data\\orders.dat", "", "", "orders.dat"},
    {"PathFileNamePart", "orders.dat", "", "", "orders.dat"},
    {"FileExtensionPart", "/srv/orders.dat", "", "", ".dat"},
    {"FileExtensionPart", "orders.tar.gz", "", "", ".gz"},
    {"FileExtensionPart", "/srv/my.dir/orders", "", "", ""},
    {"FileExtensionPart", "orders", "", "", ""},
    {"RemoveFileExtension", "C:\\my.dir\\file", "", "", "C:\\my.dir\\file"},
    {"RemoveFileExtension", "/tmp/my.dir/file", "", "", "/tmp/my.dir/file"},
    {"RemoveFileExtension", "/srv/orders.dat", "", "", "/srv/orders"},
    {"RemoveFileExtension", "/srv/orders.dat", ".DAT", "", "/srv/orders"},
    {"RemoveFileExtension", "/srv/orders.dat", ".idx", "", "/srv/orders.dat"},
    {"ChangeFileExtension", "/srv/orders.dat", ".idx", "", "/srv/orders.idx"},
    {"ChangeFileExtension", "/srv/orders", ".idx", "", "/srv/orders"},
    {"ChangeFileExtension", "/srv/my.dir/orders", ".idx", "", "/srv/my.dir/orders"},
    {"ReplaceFileExtension", "Orders.old", ".OLD", ".new", "Orders.new"},
    {"ReplaceFileExtension", "Orders.old", ".bak", ".new", "Orders.old.new"},
    {"ReplaceFileExtension", "  Orders.old ", "", ".new", "Orders.old.new"},
    {"IncludeTrailingBackslash", " \t ", "", "", ""},
    {"IncludeTrailingBackslash", "", "", "", ""},
    {"IncludeTrailingBackslash", "/srv/data", "", "", "/srv/data/"},
    {"IncludeTrailingBackslash", " /srv/data/ ", "", "", "/srv/data/"},
    {"IncludeTrailingBackslash", "C:\\data\\", "", "", "C:\\data\\"},
    {"ExcludeTrailingBackslash", "/srv/data/", "", "", "/srv/data"},
    {"ExcludeTrailingBackslash", "C:\\data\\", "", "", "C:\\data"},
    {"ExcludeTrailingBackslash", " /srv/data ", "", "", "/srv/data"},
};

TEST(EnginePaths, SplitAndChangeNames) {
    // The trace names the operation and the path, since the rows share this one check and a
    // failure would not otherwise say which row it came from.
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(std::string(c.operation) + " of '" + c.path + "'");
        EXPECT_EQ(ApplyPathOperation(c), c.expected);
    }
}

// ---- file errors ----

struct ErrorCase {
    const char* what;
    // Takes the manager as a parameter, so the table can be built before the manager exists.
    std::function<void(TBVXFileManager&)> raise;
    // The text as ErrorMsg holds it, without the code prefix; the loop adds "Brevantix Error #600
    // " itself to check what().
    const char* message;
};

TEST(FileManagerErrors, EveryFileErrorIsCode600InsideFileManagerError) {
    // The texts nest: the reason from the system sits inside "(OS Error: ...)", that inside the
    // sentence about the file, and that inside "File manager error (...)". Access denied and not
    // found carry no system text.
    const ErrorCase cases[] = {
        {"create", [](TBVXFileManager& m) { m.RaiseCannotCreate("/d/a.dat", "Disk full"); },
         "File manager error (Cannot create file /d/a.dat (OS Error: Disk full))"},
        {"open", [](TBVXFileManager& m) { m.RaiseCannotOpen("/d/a.dat", "Busy"); },
         "File manager error (Cannot open file /d/a.dat (OS Error: Busy))"},
        {"denied", [](TBVXFileManager& m) { m.RaiseAccessDenied("/d/a.dat"); },
         "File manager error (Access denied to the file /d/a.dat)"},
        {"not found", [](TBVXFileManager& m) { m.RaiseNotFound("/d/a.dat"); },
         "File manager error (File /d/a.dat not found)"},
        {"rename",
         [](TBVXFileManager& m) { m.RaiseCannotRename("/d/a.dat", "/d/b.dat", "Exists"); },
         "File manager error (Cannot rename the file /d/a.dat to /d/b.dat (OS Error: Exists))"},
        {"delete", [](TBVXFileManager& m) { m.RaiseCannotDelete("/d/a.dat", "Gone"); },
         "File manager error (Cannot delete the file /d/a.dat (OS Error: Gone))"},
    };
    // The plain base manager is enough here, since the methods under test raise their errors
    // directly and the paths need not exist.
    TBVXFileManager manager(nullptr);
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const EBVXException e = CatchEngineError([&] { c.raise(manager); });
        EXPECT_EQ(e.ErrorCode, 600);
        EXPECT_EQ(e.ErrorMsg, c.message);
        EXPECT_EQ(std::string(e.what()), std::string("Brevantix Error #600 ") + c.message);
    }
}

// ---- the manager's table (memory files) ----

TEST(FileManagerTable, OpenSharesOneFileObjectAndCountsStreams) {
    TBVXMemoryFileManager manager(nullptr);
    // The capacity is there before the first file; TableGrowsInStepsOf128 starts its count from
    // this number.
    EXPECT_EQ(manager.FileCapacity, 512);
    { auto created = manager.CreateFile("/db/orders.dat", false, false, false); }
    auto first = manager.OpenFile("/db/orders.dat", false, false, false);
    // Opened under another spelling and read-only. The name must still lead to the same file
    // object, while the read-only flag stays with the stream.
    auto second = manager.OpenFile("/DB/ORDERS.DAT", false, true, false);
    ASSERT_EQ(first->File, second->File);
    EXPECT_EQ(first->File->OpenCount, 2);
    EXPECT_FALSE(first->FReadOnly);
    EXPECT_TRUE(second->FReadOnly);
    // The name reported is the one the file was created with, not the spelling used to open it.
    EXPECT_EQ(second->GetFileName(), "/db/orders.dat");
    // Kept as a bare pointer because the streams are about to go. Reading it after the second
    // reset works because the table, not the streams, holds a memory file that is not temporary.
    TBVXFile* file = first->File;
    first.reset();
    EXPECT_EQ(file->OpenCount, 1);
    second.reset();
    EXPECT_EQ(file->OpenCount, 0);
    // Memory files stay in the table, with their data, after the last close.
    EXPECT_EQ(manager.FileCount, 1);
    EXPECT_TRUE(manager.FileExists("/db/Orders.dat"));
}

TEST(FileManagerTable, ExclusiveUseIsRefusedWhileOpen) {
    TBVXMemoryFileManager manager(nullptr);
    // This stream stays open during the attempts below; it alone is the reason they are refused,
    // although it was not opened exclusively.
    auto shared = manager.CreateFile("/db/a.dat", false, false, false);
    const char* denied = "File manager error (Access denied to the file /db/a.dat)";
    struct Attempt {
        const char* what;
        std::function<void()> run;
    };
    // Create is refused as well, since it would truncate the file under the open stream. The
    // lambdas drop the stream that a wrongly successful call would return.
    const Attempt attempts[] = {
        {"exclusive open", [&] { manager.OpenFile("/db/a.dat", true, false, false); }},
        {"create", [&] { manager.CreateFile("/db/a.dat", false, false, false); }},
        {"rename", [&] { manager.RenameFile("/db/a.dat", "/db/b.dat"); }},
        {"delete", [&] { manager.DeleteFile("/db/a.dat"); }},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        const EBVXException e = CatchEngineError(a.run);
        EXPECT_EQ(e.ErrorCode, 600);
        EXPECT_EQ(e.ErrorMsg, denied);
    }
    // The exclusive open below can succeed only after this last stream has closed. It also shows
    // that the refused rename and delete left the file under its old name.
    shared.reset();
    // An exclusive holder refuses even a shared open.
    auto exclusive = manager.OpenFile("/db/a.dat", true, false, false);
    EXPECT_TRUE(exclusive->Exclusive);
    EXPECT_EQ(
        CatchEngineError([&] { manager.OpenFile("/db/a.dat", false, false, false); }).ErrorMsg,
        denied);
}

TEST(FileManagerTable, UnknownNamesOfAnInMemoryManagerAreNotFound) {
    TBVXMemoryFileManager manager(nullptr);
    // A rename that fails this way names its source, so the three calls share one message.
    const std::function<void()> runs[] = {
        [&] { manager.OpenFile("/db/none.dat", false, false, false); },
        [&] { manager.RenameFile("/db/none.dat", "/db/other.dat"); },
        [&] { manager.DeleteFile("/db/none.dat"); },
    };
    for (const auto& run : runs) {
        const EBVXException e = CatchEngineError(run);
        EXPECT_EQ(e.ErrorCode, 600);
        EXPECT_EQ(e.ErrorMsg, "File manager error (File /db/none.dat not found)");
    }
    EXPECT_FALSE(manager.FileExists("/db/none.dat"));
    // The date queries do not raise for an unknown name; they answer 0, which a caller has to tell
    // apart from a real time.
    EXPECT_EQ(manager.GetFileCreated("/db/none.dat"), 0);
    EXPECT_EQ(manager.GetFileModified("/db/none.dat"), 0);
}

TEST(FileManagerTable, RenameAndDeleteClosedFiles) {
    TBVXMemoryFileManager manager(nullptr);
    for (const char* name : {"/db/b.dat", "/db/c.dat", "/db/e.dat"}) {
        auto s = manager.CreateFile(name, false, false, false);
        // Each file gets its own name as content, nine characters, so the data can be recognised
        // after the rename. The stream closes at the end of the pass; left open, it would block
        // the rename and the delete below.
        s->Write(name, 9);
    }
    // The target exists under another spelling, so the rename is refused and does not overwrite.
    // The message names the target, spelled as the caller gave it.
    EXPECT_EQ(CatchEngineError([&] { manager.RenameFile("/db/b.dat", "/DB/E.DAT"); }).ErrorMsg,
              "File manager error (Access denied to the file /DB/E.DAT)");
    // Moves the entry from the first place in the table to the last, so a rename that changed the
    // name in place would break the order checked below.
    manager.RenameFile("/db/b.dat", "/db/z.dat");
    EXPECT_FALSE(manager.FileExists("/db/b.dat"));
    ASSERT_TRUE(manager.FileExists("/db/z.dat"));
    // The table stays sorted: every name is found after the move.
    std::vector<std::string> names;
    for (const auto& f : manager.Files) names.push_back(f->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"/db/c.dat", "/db/e.dat", "/db/z.dat"}));
    auto moved = manager.OpenFile("/db/z.dat", false, false, false);
    // One byte more than is read, so that the zeros from the initialiser end the text.
    char text[10] = {};
    EXPECT_EQ(moved->Read(text, 9), 9);
    EXPECT_EQ(std::string(text), "/db/b.dat");
    moved.reset();
    manager.DeleteFile("/DB/C.DAT");
    EXPECT_EQ(manager.FileCount, 2);
    EXPECT_FALSE(manager.FileExists("/db/c.dat"));
}

TEST(FileManagerTable, TemporaryFileGoesWithItsLastStream) {
    TBVXMemoryFileManager manager(nullptr);
    // The true third flag is what sets this file apart from those that the other tests create with
    // three false flags and that outlive their streams.
    auto first = manager.CreateFile("/db/sort.tmp", false, true, false);
    auto second = manager.OpenFile("/db/sort.tmp", false, false, false);
    // The stream that created the file closes first, yet the file stays: its end depends on the
    // last stream and not on its creator.
    first.reset();
    EXPECT_TRUE(manager.FileExists("/db/sort.tmp"));
    second.reset();
    EXPECT_FALSE(manager.FileExists("/db/sort.tmp"));
    EXPECT_EQ(manager.FileCount, 0);
}

TEST(FileManagerTable, CreateOfAClosedMemoryFileTruncatesIt) {
    TBVXMemoryFileManager manager(nullptr);
    {
        // The block closes the stream before the name is used again; with it open, the second
        // create would be refused.
        auto s = manager.CreateFile("/db/a.dat", false, false, false);
        EXPECT_EQ(s->Write("0123456789", 10), 10);
    }
    {
        auto s = manager.OpenFile("/db/a.dat", false, false, false);
        EXPECT_EQ(s->GetSize(), 10);
    }
    auto s = manager.CreateFile("/db/a.dat", false, false, false);
    EXPECT_EQ(s->GetSize(), 0);
    // The cast reaches the page fields. Truncating has to give the pages back, and not just set
    // the size to 0.
    auto* file = static_cast<TBVXMemoryFile*>(s->File);
    EXPECT_EQ(file->PageBytes, 0);
    EXPECT_TRUE(file->Pages.empty());
}

TEST(FileManagerTable, TableGrowsInStepsOf128) {
    TBVXMemoryFileManager manager(nullptr);
    // One file more than the first capacity of 512, which forces a single step: 512 + 128 = 640.
    // The returned streams are dropped at once, but the entries remain. Starting the names at 1000
    // keeps the numbers equally long, up to f1512 for the last file.
    for (int32_t i = 0; i < 513; ++i)
        manager.CreateFile("/db/f" + std::to_string(1000 + i) + ".dat", false, false, false);
    EXPECT_EQ(manager.FileCount, 513);
    EXPECT_EQ(manager.FileCapacity, 640);
    EXPECT_TRUE(manager.FileExists("/db/F1000.DAT"));
    EXPECT_TRUE(manager.FileExists("/db/f1512.dat"));
    EXPECT_FALSE(manager.FileExists("/db/f1513.dat"));
}

TEST(FileManagerTable, FindFilesMatchesMasksOverTableNames) {
    TBVXMemoryFileManager manager(nullptr);
    for (const char* name : {"/db/Orders.DAT", "/db/orders.idx", "/db/items.dat", "/log/x.dat"})
        manager.CreateFile(name, false, false, false);
    struct Case {
        const char* pattern;
        bool withExtensions;
        std::vector<std::string> expected;
    };
    // The mask is compared with the full name, folder included, so "*.dat" reaches into /db and
    // /log alike, while the results carry the file name alone. With the flag false the extension
    // is cut from the result, not from the comparison. Case is ignored in matching and kept in the
    // output.
    const Case cases[] = {
        {"/db/*.dat", false, {"items", "Orders"}},
        {"/db/*.dat", true, {"items.dat", "Orders.DAT"}},
        {"/db/orders.*", true, {"Orders.DAT", "orders.idx"}},
        {"*.dat", true, {"items.dat", "Orders.DAT", "x.dat"}},
        {"/db/?tems.dat", true, {}},  // '?' is no wildcard here
        {"/db/*s*", true, {"items.dat", "Orders.DAT", "orders.idx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        TBVXStringsList list;
        manager.FindFiles(c.pattern, c.withExtensions, list);
        std::vector<std::string> got = ListItems(list);
        // The results are sorted here without regard to case, so the test does not depend on the
        // order in which FindFiles delivers them; the expected lists must be written in that same
        // order.
        std::sort(got.begin(), got.end(), [](const std::string& a, const std::string& b) {
            return CompareTextCI(a, b) < 0;
        });
        EXPECT_EQ(got, c.expected);
    }
}

// A memory manager whose names match case-sensitively.
class CaseSensitiveManager : public TBVXMemoryFileManager {
  public:
    using TBVXMemoryFileManager::TBVXMemoryFileManager;
    // This rule is what the mask comparison asks for, so overriding it is enough to change the
    // outcome of FindFiles.
    bool GetIgnoreCase() override { return false; }
};

TEST(FileManagerTable, FindFilesHonoursTheManagersCaseRule) {
    CaseSensitiveManager manager(nullptr);
    manager.CreateFile("/db/report.txt", false, false, false);
    TBVXStringsList upper;
    // Under the default memory manager this mask would find report.txt, as the lower-case masks
    // above found Orders.DAT.
    manager.FindFiles("*.TXT", true, upper);
    EXPECT_EQ(upper.Count, 0);
    TBVXStringsList lower;
    manager.FindFiles("*.txt", true, lower);
    EXPECT_EQ(ListItems(lower), std::vector<std::string>{"report.txt"});
}

// ---- in-process range locks ----

TEST(FileRangeLocks, OverlapsAndSameOffsetsAreRefused) {
    TBVXMemoryFileManager manager(nullptr);
    auto one = manager.CreateFile("/db/lock.dat", false, false, false);
    auto two = manager.OpenFile("/db/lock.dat", false, false, false);
    TBVXFile& file = *one->File;
    EXPECT_EQ(file.RangeLockCapacity, 2048);
    struct Step {
        bool lock;
        int64_t offset;
        int64_t length;
        bool expected;
    };
    // The steps build on one another, so their order matters. Bytes 100 to 109 are locked first;
    // 110 to 114 and 95 to 99 then fit because they only touch that lock, while 94 to 95 shares
    // byte 95 and is refused. A negative offset or a zero length is refused too. An unlock goes by
    // the offset and ignores the length: (100, 1) releases the ten-byte lock, so (100, 10) then
    // finds nothing.
    const Step steps[] = {
        {true, 100, 10, true},  {true, 105, 1, false},   {true, 110, 5, true},
        {true, 100, 1, false},  {true, 95, 5, true},     {true, 94, 2, false},
        {true, 114, 1, false},  {true, -1, 1, false},    {true, 200, 0, false},
        {false, 100, 1, true},  {false, 100, 10, false}, {true, 100, 10, true},
        {false, 300, 1, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.lock ? "lock " : "unlock ") + std::to_string(s.offset) + "," +
                     std::to_string(s.length));
        EXPECT_EQ(two->SetLock(s.lock, s.offset, s.length), s.expected);
    }
    // The locks belong to the file: the other stream meets them too and may
    // unlock them.
    EXPECT_FALSE(one->SetLock(true, 101, 1));
    // The length 99 does not match the lock of five bytes at 110, and it need not: the offset
    // alone identifies it. Once it is gone, byte 112 is free for the next line.
    EXPECT_TRUE(one->SetLock(false, 110, 99));
    EXPECT_TRUE(one->SetLock(true, 112, 1));
    EXPECT_EQ(file.RangeLockCount, 3);
    std::vector<int64_t> offsets;
    for (const auto& l : file.Locks) offsets.push_back(l.Offset);
    // The list is ordered by offset, not by the time of locking: 100 was locked again after 95,
    // and 112 came last.
    EXPECT_EQ(offsets, (std::vector<int64_t>{95, 100, 112}));
    // The last byte is inclusive: 100 + 10 - 1 = 109.
    EXPECT_EQ(file.Locks[1].LastByte, 109);
}

TEST(FileRangeLocks, ARunOfLocksSideBySideGoesInOneStep) {
    TBVXMemoryFileManager manager(nullptr);
    auto s = manager.CreateFile("/db/lock.dat", false, false, false);
    // Leaves single-byte locks on 10 to 14; with the lines below, one lock covers 15 to 17 and two
    // more hold 20 and 21. Bytes 18 and 19 stay free and form the gap used later.
    for (int64_t at = 10; at < 15; ++at) ASSERT_TRUE(s->SetLock(true, at, 1));
    ASSERT_TRUE(s->SetLock(true, 15, 3));
    ASSERT_TRUE(s->SetLock(true, 20, 1));
    ASSERT_TRUE(s->SetLock(true, 21, 1));
    auto offsets = [&] {
        std::vector<int64_t> at;
        for (const auto& l : s->File->Locks) at.push_back(l.Offset);
        return at;
    };
    struct Step {
        int64_t offset;
        int64_t length;
        bool expected;
    };
    // A run goes only if locks fill it exactly from its first byte to its last. The run (11, 6)
    // would end at 16, inside the lock on 15 to 17. A refused run must release nothing: (11, 10)
    // fails at byte 18, and (11, 3) still succeeds afterwards because 11, 12 and 13 were kept.
    // Locks of several bytes may form a run as well, as (15, 3) shows.
    const Step steps[] = {
        {11, 6, false},                                   // passes the end of the lock at 15
        {11, 10, false},                                  // a gap at 18
        {9, 3, false},                                    // no lock starts at 9
        {12, 0, false},  {12, -2, false}, {11, 3, true},  // 11, 12 and 13
        {10, 5, false},                                   // 11 is gone
        {20, 2, true},   {15, 3, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.offset) + "," + std::to_string(step.length));
        EXPECT_EQ(s->UnlockRun(step.offset, step.length), step.expected);
    }
    EXPECT_EQ(offsets(), (std::vector<int64_t>{10, 14}));
    EXPECT_EQ(s->File->RangeLockCount, 2);
    // Fits exactly between the two locks left, on 11 to 13, which shows that the bytes of the
    // released run are free again.
    EXPECT_TRUE(s->SetLock(true, 11, 3));
}

// Runs taken in one step (LockEach, one entry of the list each) cut by
// locks given back alone and in runs over their ends, beside single locks
// of one and of several bytes: every step answers as a model of the locks
// held, and the held locks are found where they start.
TEST(FileRangeLocks, RunsTakenInOneStepAnswerAsSingleLocks) {
    TBVXMemoryFileManager manager(nullptr);
    auto s = manager.CreateFile("/db/lock.dat", false, false, false);
    TBVXFile& file = *s->File;
    // Locks start below kBytes and may end up to 63 bytes beyond.
    constexpr int64_t kBytes = 400;
    // Per byte: the first byte of the lock that holds it, or -1.
    std::vector<int64_t> startOf(kBytes + 64, -1);
    // Length of the lock that starts at a byte. giveBack does not clear it, so a value counts only
    // where startOf of that byte equals the byte itself.
    std::vector<int64_t> lengthAt(kBytes + 64, 0);
    // Counts locks and not list entries; a run of 40 single-byte locks adds 40.
    int32_t held = 0;
    // Needs no bounds check: the highest start is 399 and the longest request 40 bytes, so the
    // last index is 438 of 464.
    auto freeRange = [&](int64_t at, int64_t length) {
        for (int64_t b = at; b < at + length; ++b)
            if (startOf[static_cast<size_t>(b)] >= 0) return false;
        return true;
    };
    auto take = [&](int64_t at, int64_t length) {
        for (int64_t b = at; b < at + length; ++b) startOf[static_cast<size_t>(b)] = at;
        lengthAt[static_cast<size_t>(at)] = length;
        ++held;
    };
    // The byte given must be the start of a held lock, since the length is looked up there; the
    // callers check that first.
    auto giveBack = [&](int64_t at) {
        const int64_t length = lengthAt[static_cast<size_t>(at)];
        for (int64_t b = at; b < at + length; ++b) startOf[static_cast<size_t>(b)] = -1;
        --held;
    };
    // Whether the locks fill at .. at + length - 1 side by side.
    auto fills = [&](int64_t at, int64_t length) {
        // Ranges that would leave the arrays count as not filled, before an index is formed from
        // them.
        if (length < 1 || at + length > kBytes + 64) return false;
        int64_t b = at;
        while (b < at + length) {
            // Each lock has to start exactly where the one before it ended. This refuses a free
            // byte as well as a run that begins in the middle of a lock.
            if (startOf[static_cast<size_t>(b)] != b) return false;
            b += lengthAt[static_cast<size_t>(b)];
        }
        // The walk can overshoot if the last lock reaches beyond the end: a run of 3 at 20 over
        // locks of 2 and 4 bytes stops at 26, not 23, and is not filled.
        return b == at + length;
    };
    // The fixed seed gives the same steps in each run, so the step number in a failure can be
    // reproduced.
    uint32_t seed = 12345;
    auto next = [&](uint32_t range) {
        // The unsigned product wraps modulo 2^32, which is well defined. The low eight bits are
        // shifted away before use because they repeat with a short period in this kind of
        // generator.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int64_t>((seed >> 8) % range);
    };
    for (int32_t step = 0; step < 6000; ++step) {
        const int64_t at = next(kBytes);
        // Of the ten kinds, three lock a run, two lock a single range, three unlock by offset and
        // two unlock a run.
        const int64_t kind = next(10);
        SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(kind) + " at " +
                     std::to_string(at));
        if (kind < 3) {
            // One to 40 locks of one byte. The call takes the whole run or nothing, so if a single
            // byte is held the model stays as it was.
            const int32_t count = static_cast<int32_t>(1 + next(40));
            const bool expected = freeRange(at, count);
            ASSERT_EQ(s->LockEach(at, count), expected) << count;
            if (expected)
                for (int64_t b = at; b < at + count; ++b) take(b, 1);
        } else if (kind < 5) {
            const int64_t length = 1 + next(4);
            const bool expected = freeRange(at, length);
            ASSERT_EQ(s->SetLock(true, at, length), expected) << length;
            if (expected) take(at, length);
        } else if (kind < 8) {
            // A byte inside a longer lock is not enough: the unlock succeeds only at the first
            // byte of a lock. The length passed is 1 whatever the lock's size, because the unlock
            // ignores it.
            const bool expected = startOf[static_cast<size_t>(at)] == at;
            ASSERT_EQ(s->SetLock(false, at, 1), expected);
            if (expected) giveBack(at);
        } else {
            const int64_t length = 1 + next(60);
            const bool expected = fills(at, length);
            ASSERT_EQ(s->UnlockRun(at, length), expected) << length;
            // The condition includes expected, so a refused run leaves the model untouched. The
            // loop steps by the length of each lock, as a run may mix locks of one and of several
            // bytes.
            for (int64_t b = at; expected && b < at + length;) {
                const int64_t size = lengthAt[static_cast<size_t>(b)];
                giveBack(b);
                b += size;
            }
        }
        ASSERT_EQ(file.RangeLockCount, held);
        // Looks up all 464 bytes, so it runs on every 97th step only, which still makes 62 scans
        // over the 6000 steps.
        if (step % 97 == 0)
            for (int64_t b = 0; b < kBytes + 64; ++b) {
                TBVXFileLock lock;
                const bool starts = startOf[static_cast<size_t>(b)] == b;
                // FindLock has to answer only for bytes where a lock starts. For a lock out of a
                // run it must report that one lock's offset and length, not those of the entry
                // that stores the run.
                ASSERT_EQ(file.FindLock(b, lock), starts) << b;
                if (starts) {
                    EXPECT_EQ(lock.Offset, b);
                    EXPECT_EQ(lock.Length, lengthAt[static_cast<size_t>(b)]);
                }
            }
    }
    EXPECT_GT(held, 0);
    // Fewer entries than locks is possible only if some entries stand for several locks. Without
    // this check, a list with one entry per lock would pass everything above.
    EXPECT_LT(file.Locks.size(), static_cast<size_t>(held)) << "runs stay one entry";
}

TEST(FileRangeLocks, LockListGrowsInStepsOf1024) {
    TBVXMemoryFileManager manager(nullptr);
    auto s = manager.CreateFile("/db/lock.dat", false, false, false);
    // The offsets run downwards from 4096 to 0, so each new lock belongs in front of those already
    // held. That makes 2049 locks, one more than the first 2048 slots, and one step brings the
    // capacity to 3072. The locks sit on even bytes, so no two of them touch.
    for (int64_t i = 2048; i >= 0; --i) ASSERT_TRUE(s->SetLock(true, i * 2, 1));
    EXPECT_EQ(s->File->RangeLockCount, 2049);
    EXPECT_EQ(s->File->RangeLockCapacity, 3072);
    EXPECT_FALSE(s->SetLock(true, 4096, 1));
    // The odd byte after the last lock is free, so the refusal just before came from an overlap
    // and not from a full list.
    EXPECT_TRUE(s->SetLock(true, 4097, 1));
}

// ---- memory files ----

TEST(MemoryFiles, PagesGrowWithWritesAndCopiesCrossPages) {
    TBVXMemoryFileManager manager(nullptr);
    auto s = manager.CreateFile("/mem/a.dat", false, false, false);
    auto* file = static_cast<TBVXMemoryFile*>(s->File);
    // The position may lie beyond the end of the file; the write then extends the file from there.
    // Ten bytes at 20000 end at 20010, which takes two pages of 16384 bytes, or 32768.
    s->SetPosition(20000);
    EXPECT_EQ(s->Write("0123456789", 10), 10);
    EXPECT_EQ(file->Pages.size(), 2u);
    EXPECT_EQ(file->PageBytes, 32768);
    EXPECT_EQ(s->GetSize(), 20010);
    EXPECT_EQ(s->GetPosition(), 20010);

    TBVXBytes across = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    // Four bytes before the page boundary at 16384, so the ten bytes split: 'a' to 'd' end the
    // first page and 'e' to 'j' start the second.
    EXPECT_EQ(s->Seek(16380, 0), 16380);
    EXPECT_EQ(s->WriteBytes(across, 0, 10), 10);
    TBVXBytes back(12, 0);
    s->SetPosition(16380);
    // The 2 is an offset into the buffer, not into the file, which is why the buffer holds 12
    // bytes and the comparison skips the first two.
    EXPECT_EQ(s->ReadBytes(back, 2, 10), 10);
    EXPECT_EQ(TBVXBytes(back.begin() + 2, back.end()), across);
    EXPECT_EQ(file->Pages[0][16383], 'd');
    EXPECT_EQ(file->Pages[1][0], 'e');

    // The gap before the first write reads as zeros; a read stops at the end.
    char gap[4] = {1, 1, 1, 1};
    s->SetPosition(100);
    EXPECT_EQ(s->Read(gap, 4), 4);
    EXPECT_EQ(std::string(gap, 4), std::string(4, '\0'));
    char tail[8] = {};
    s->SetPosition(20005);
    // Eight bytes are asked for but only 20010 - 20005 = 5 are left; the short count is the sign
    // of the end, and the position stops there.
    EXPECT_EQ(s->Read(tail, 8), 5);
    EXPECT_EQ(std::string(tail, 5), "56789");
    EXPECT_EQ(s->GetPosition(), 20010);
    EXPECT_EQ(s->Read(tail, 8), 0);
    s->SetPosition(30000);
    // A position beyond the end reads nothing and is no error.
    EXPECT_EQ(s->Read(tail, 8), 0);
}

TEST(MemoryFiles, SizeChangesKeepPagesUntilZero) {
    TBVXMemoryFileManager manager(nullptr);
    auto s = manager.CreateFile("/mem/a.dat", false, false, false);
    auto* file = static_cast<TBVXMemoryFile*>(s->File);
    const std::string block(40000, 'x');
    EXPECT_EQ(s->Write(block.data(), 40000), 40000);
    // 40000 bytes need three pages: two hold 32768, and the rest goes into the third. Together
    // they are the 49152 bytes that still stand after the shrink.
    EXPECT_EQ(file->Pages.size(), 3u);
    s->SetSize(100);
    EXPECT_EQ(s->GetSize(), 100);
    EXPECT_EQ(s->GetPosition(), 100);  // pulled back to the new end
    EXPECT_EQ(file->Pages.size(), 3u);
    EXPECT_EQ(file->PageBytes, 49152);
    // Growing again shows zeros, not the bytes cut off before.
    s->SetSize(30000);
    std::string read(20, '?');
    // The read covers 90 to 109 and so straddles the old end at 100: ten kept letters, then ten
    // bytes that held 'x' before the cut.
    s->SetPosition(90);
    EXPECT_EQ(s->Read(read.data(), 20), 20);
    EXPECT_EQ(read, std::string(10, 'x') + std::string(10, '\0'));
    s->SetSize(0);
    EXPECT_TRUE(file->Pages.empty());
    EXPECT_EQ(file->PageBytes, 0);
}

// Shrinks leave the bytes they cut off in the pages: every later read, of a
// file grown again by SetSize, by a write past the end with a gap before it,
// or by a write over the end, shows zeros wherever nothing was written since,
// the same as a file whose cut bytes were zeroed at once (a plain byte
// string here), through steps across page boundaries and back to empty.
TEST(MemoryFiles, BytesCutOffReadAsZerosWhereverTheFileGrowsAgain) {
    TBVXMemoryFileManager manager(nullptr);
    auto s = manager.CreateFile("/mem/a.dat", false, false, false);
    auto* file = static_cast<TBVXMemoryFile*>(s->File);
    std::string model;
    char fill = 'a';
    // Write Count bytes of the next letter at At.
    auto write = [&](int64_t At, int32_t Count) {
        const std::string bytes(static_cast<size_t>(Count), fill);
        // The letter changes with each write, so bytes left over from an earlier write differ from
        // those of the current one and cannot pass for them.
        fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
        s->SetPosition(At);
        ASSERT_EQ(s->Write(bytes.data(), Count), Count);
        if (static_cast<int64_t>(model.size()) < At + Count)
            model.resize(static_cast<size_t>(At + Count), '\0');
        // The model has been extended with zeros first, so this range lies inside it and a gap
        // before the write reads as zeros, as the file must show it.
        model.replace(static_cast<size_t>(At), static_cast<size_t>(Count), bytes);
    };
    auto resize = [&](int64_t Size) {
        s->SetSize(Size);
        model.resize(static_cast<size_t>(Size), '\0');
    };
    const int64_t Page = TBVXMemoryFile::PageSize;
    struct TStep {
        const char* What;
        std::function<void()> Run;
    };
    // The order matters, since each step works on the pages the earlier ones left. The first write
    // puts 'a' into 49052 bytes. After the cut to 10, the write at Page + 7 leaves a gap from 10
    // to Page + 6 that must read as zeros, although the pages held letters there. The steps around
    // Page repeat this at and across a boundary.
    const std::vector<TStep> Steps = {
        {"three pages written", [&] { write(0, static_cast<int32_t>(3 * Page - 100)); }},
        {"cut inside the first page", [&] { resize(1000); }},
        {"grown by SetSize into the third page", [&] { resize(2 * Page + 50); }},
        {"cut again", [&] { resize(10); }},
        {"a write past the end leaves a gap", [&] { write(Page + 7, 20); }},
        {"a write over the end", [&] { write(Page, 100); }},
        {"cut at a page boundary", [&] { resize(Page); }},
        {"a write across the boundary", [&] { write(Page - 3, 9); }},
        {"grown past every byte written before", [&] { resize(4 * Page); }},
        {"cut, then a gap over the old bytes", [&] { resize(5); }},
        {"the gap", [&] { write(3 * Page + 1, 3); }},
        {"grown by SetSize over the rest", [&] { resize(3 * Page + 500); }},
        {"emptied", [&] { resize(0); }},
        {"written again", [&] { write(30, 4); }},
    };
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.What);
        Step.Run();
        ASSERT_EQ(s->GetSize(), static_cast<int64_t>(model.size()));
        // Filled with '?', which no write uses, so a byte that the read skipped shows up as a
        // difference.
        std::string read(model.size(), '?');
        s->SetPosition(0);
        ASSERT_EQ(s->Read(read.data(), static_cast<int32_t>(read.size())),
                  static_cast<int32_t>(read.size()));
        // The first differing byte, so that a failure says where.
        const auto Differs = std::mismatch(read.begin(), read.end(), model.begin());
        // mismatch stops at the end when the texts agree, so its position then equals the size. It
        // needs the second text to be at least as long as the first, which holds because read was
        // made with the model's size.
        EXPECT_EQ(Differs.first - read.begin(), static_cast<std::ptrdiff_t>(model.size()));
    }
    // The last write, four bytes at 30, needs one page. More than that would mean that pages from
    // before the file was emptied had been kept.
    EXPECT_EQ(file->PageBytes, Page) << "the pages of the file emptied went";
}

TEST(MemoryFiles, FaultyTransfersAreReportedNotPerformed) {
    TBVXMemoryFileManager manager(nullptr);
    auto s = manager.CreateFile("/mem/a.dat", false, false, false);
    TBVXBytes four(4, 7);
    // Offset 2 plus 4 bytes passes the end of the four-byte array. Such calls are the caller's
    // mistake and throw, while a place the file cannot hold answers -1 below.
    EXPECT_THROW(s->WriteBytes(four, 2, 4), platform::Exception);
    EXPECT_THROW(s->ReadBytes(four, -1, 1), platform::Exception);
    EXPECT_THROW(s->Write("x", -1), platform::Exception);
    EXPECT_THROW(s->SetSize(-1), platform::Exception);
    EXPECT_EQ(s->GetSize(), 0);
    // Beyond what a memory file can hold, or before its start: -1, nothing moves.
    s->SetPosition(TBVXMemoryFile::kMaxMemoryFileSize - 2);
    EXPECT_EQ(s->WriteBytes(four, 0, 4), -1);
    // A negative position is accepted when set and meets its answer on use: a write gives -1, a
    // read 0, and neither moves the position.
    s->SetPosition(-5);
    EXPECT_EQ(s->WriteBytes(four, 0, 4), -1);
    EXPECT_EQ(s->GetPosition(), -5);
    EXPECT_EQ(s->ReadBytes(four, 0, 4), 0);
    EXPECT_EQ(s->GetSize(), 0);
    // 7 is no valid origin for a seek, so the call answers -1.
    EXPECT_EQ(s->Seek(0, 7), -1);
}

TEST(MemoryFiles, GenericStreamOperationsWorkOverFiles) {
    TBVXMemoryFileManager manager(nullptr);
    auto s = manager.CreateFile("/mem/a.dat", false, false, false);
    EXPECT_EQ(s->Write("abc", 3), 3);
    // A count of 0 covers the whole file, and the position is still 3 afterwards, so the integer
    // below is appended behind "abc".
    EXPECT_EQ(s->ComputeCRC32(0), 3403398717u);
    EXPECT_EQ(s->GetPosition(), 3);
    EXPECT_EQ(s->WriteInt32(-2), 4);
    s->SetPosition(3);
    int32_t value = 0;
    EXPECT_EQ(s->ReadInt32(value), 4);
    EXPECT_EQ(value, -2);

    auto copy = manager.CreateFile("/mem/b.dat", false, false, false);
    // The source stands at its end after the read above. A count of 0 therefore has to start from
    // the beginning of the source to copy all 3 + 4 = 7 bytes.
    EXPECT_EQ(copy->CopyFrom(*s, 0), 7);
    EXPECT_EQ(copy->GetSize(), 7);
    // A file's CRC covers whole 65,536-byte pieces: a Count of 3 covers the
    // whole 7-byte file, as the memory stream's CRC of all 7 bytes.
    TBVXMemoryStream image;
    image.Write("abc", 3);
    // Must give the same four bytes as WriteInt32 on the file, or the two checksums below could
    // not agree.
    image.WriteInteger(-2);
    EXPECT_EQ(copy->ComputeCRC32(3), image.ComputeCRC32(0));
    // The checksum of "abc" alone is the value from above; a different result shows that the count
    // of 3 did not cut the range to three bytes.
    EXPECT_NE(copy->ComputeCRC32(3), 3403398717u);
    EXPECT_GT(copy->GetCreated(), 0);
    EXPECT_EQ(copy->GetModified(), copy->GetCreated());
    EXPECT_EQ(manager.GetFileCreated("/MEM/B.DAT"), copy->GetCreated());
}

TEST(FileClassDescriptors, VirtualConstructorsMakeTheirKinds) {
    TBVXMemoryFileManager owner(nullptr);
    EXPECT_TRUE(TBVXMemoryFileManager::ClassType().InheritsFrom(&TBVXFileManager::ClassType()));
    EXPECT_TRUE(TBVXOSFile::ClassType().InheritsFrom(&TBVXFile::ClassType()));
    const std::unique_ptr<TBVXFile> file = TBVXMemoryFile::ClassType().Create(&owner);
    // The descriptor returns a pointer to the base class, so the cast is what shows that a memory
    // file was made.
    EXPECT_NE(dynamic_cast<TBVXMemoryFile*>(file.get()), nullptr);
    // The new file refers to the manager it was given, while the caller owns the file itself. The
    // manager is declared first and so outlives it.
    EXPECT_EQ(file->Manager, &owner);
    const std::unique_ptr<TBVXFileManager> disk = TBVXOSFileManager::ClassType().Create(nullptr);
    EXPECT_FALSE(disk->GetInMemory());
    EXPECT_EQ(disk->GetMaxFileSize(), 2000000000);
    EXPECT_EQ(disk->GetMaxRowFileSize(), 2000000000);
    // The temporary pointer lives until the end of this full expression, so the object still
    // exists while the cast looks at it.
    EXPECT_NE(dynamic_cast<TBVXOSFile*>(disk->CreateFileObject().get()), nullptr);
}

}  // namespace
}  // namespace files_test
}  // namespace dbengine
