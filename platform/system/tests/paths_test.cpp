// Paths: splitting and joining file names with both delimiters, expanding
// them, and the file-system questions in a fresh temporary folder.
#include "platform/system/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform {
namespace paths_test {
namespace {

// Checks the path helpers on plain text first and then against real files. Slash and backslash
// both count as delimiters on input, while delimiters that the helpers add are slashes. The
// on-disk tests share a fixture whose root folder is new for each test, so they can create fixed
// names without meeting leftovers. Two tests change state of the whole process, the TMPDIR
// variable and the current folder, and restore it before they end.
TEST(Paths, IsPathDelimiterCountsFromOne) {
    struct Case {
        const char* text;
        int32_t index;
        bool delimiter;
    };
    // Index 2 of "a/b" is the slash. Indexes outside the text, such as 0, -1 or 3 in "a/", answer
    // false.
    const Case kCases[] = {
        {"a/b", 2, true}, {"a\\b", 2, true}, {"a/b", 1, false}, {"a/b", 3, false}, {"a/", 2, true},
        {"a/", 0, false}, {"a/", 3, false},  {"", 1, false},    {"/", -1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.index);
        EXPECT_EQ(IsPathDelimiter(c.text, c.index), c.delimiter);
    }
}

TEST(Paths, TrailingDelimiters) {
    struct Case {
        const char* path;
        const char* included;
        const char* excluded;
    };
    // The two calls are not inverses at the edges: an empty path gains a slash, and the root keeps
    // its own. Removing one delimiter from "data//" leaves a path that still ends in one.
    const Case kCases[] = {
        {"/data/manual", "/data/manual/", "/data/manual"},
        {"/data/manual/", "/data/manual/", "/data/manual"},
        {"C:\\data\\", "C:\\data\\", "C:\\data"},  // a backslash counts and stays
        {"data//", "data//", "data/"},             // one delimiter only
        {"/", "/", "/"},                           // the root stays the root
        {"", "/", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.path), c.included);
        EXPECT_EQ(ExcludeTrailingPathDelimiter(c.path), c.excluded);
    }
}

TEST(Paths, PartsOfFileNames) {
    struct Case {
        const char* name;
        const char* path;
        const char* dir;
        const char* file;
        const char* ext;
    };
    // In each row the path and the file part joined together give the name back unchanged. The
    // folder form drops the last delimiter except where only delimiters are left, as in "/" and
    // "//". The extension starts at the last dot of the file part, so "file.tar.gz" gives ".gz"
    // and ".profile" is all extension.
    const Case kCases[] = {
        {"/data/manual/help.cfg", "/data/manual/", "/data/manual", "help.cfg", ".cfg"},
        {"manual\\Help.Cfg", "manual\\", "manual", "Help.Cfg", ".Cfg"},
        {"mixed\\dir/file.tar.gz", "mixed\\dir/", "mixed\\dir", "file.tar.gz", ".gz"},
        {"/help.cfg", "/", "/", "help.cfg", ".cfg"},
        {"//share", "//", "//", "share", ""},
        {"help", "", "", "help", ""},
        {"dir.d/help", "dir.d/", "dir.d", "help", ""},  // a dot in a folder is no extension
        {"/data/", "/data/", "/data", "", ""},
        {".profile", "", "", ".profile", ".profile"},
        {"name.", "", "", "name.", "."},
        {"", "", "", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(c.name), c.path);
        EXPECT_EQ(ExtractFileDir(c.name), c.dir);
        EXPECT_EQ(ExtractFileName(c.name), c.file);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext);
    }
}

TEST(Paths, ChangeFileExtReplacesOrAppends) {
    struct Case {
        const char* name;
        const char* ext;
        const char* result;
    };
    // The new extension goes in exactly as given, with no dot added: "_0001.png" takes the place
    // of ".png" in "picture.png". An empty one strips the last extension only, so "a.tar.gz"
    // becomes "a.tar".
    const Case kCases[] = {
        {"/data/help.cfg", ".bak", "/data/help.bak"},
        {"/data/help", ".bak", "/data/help.bak"},
        {"dir.d/help", ".txt", "dir.d/help.txt"},
        {"dir.d\\help", ".txt", "dir.d\\help.txt"},
        {"a.tar.gz", "", "a.tar"},
        {"picture.png", "_0001.png", "picture_0001.png"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.result);
    }
}

TEST(Paths, JoinPathUsesSlash) {
    struct Case {
        const char* folder;
        const char* name;
        const char* result;
    };
    // An absolute second part replaces the folder altogether. An empty folder adds no slash,
    // because "/help.cfg" would turn a relative name into one at the root.
    const Case kCases[] = {
        {"/data", "help.cfg", "/data/help.cfg"},
        {"/data/", "help.cfg", "/data/help.cfg"},
        {"C:\\data\\", "help.cfg", "C:\\data\\help.cfg"},
        {"/data", "/etc/x", "/etc/x"},
        {"", "help.cfg", "help.cfg"},
        {"/data", "", "/data/"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.folder << " + " << c.name);
        EXPECT_EQ(JoinPath(c.folder, c.name), c.result);
    }
}

TEST(Paths, ExpandFileNameResolvesDotsAndDelimiters) {
    struct Case {
        const char* name;
        const char* result;
    };
    // A ".." removes the part before it and stops at the root, so "/../.." is "/". In the first
    // row "." vanishes and ".." takes "manual" with it. A closing delimiter survives in
    // "/data/manual/", and an empty name stays empty instead of becoming the current folder.
    const Case kCases[] = {
        {"/data/./manual/../help.cfg", "/data/help.cfg"},
        {"/data//manual\\help.cfg", "/data/manual/help.cfg"},
        {"/data/manual/", "/data/manual/"},
        {"/../..", "/"},
        {"/", "/"},
        {"/data/..", "/"},
        {"/data/manual/..", "/data"},
        {"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpandFileName(c.name), c.result);
    }
    // Relative names are completed from the current folder, which differs from run to run, so the
    // expected values are built from it.
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(ExpandFileName("help.cfg"), cwd + "/help.cfg");
    EXPECT_EQ(ExpandFileName("./x/../y"), cwd + "/y");
    EXPECT_EQ(ExpandFileName("."), cwd);
}

TEST(Paths, TempDirectoryFollowsTmpdir) {
    const char* saved = std::getenv("TMPDIR");
    // The text is copied before the first setenv, because the pointer from getenv may no longer
    // hold the old value after the variable changes. Later the pointer serves only to tell whether
    // the variable existed.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(GetTempDirectory(), "/var/tmp/");
    ::setenv("TMPDIR", "/var/tmp/", 1);
    // The result ends in one slash whether or not the variable does. An empty variable counts as
    // unset and gives "/tmp/".
    EXPECT_EQ(GetTempDirectory(), "/var/tmp/");
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(GetTempDirectory(), "/tmp/");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(GetTempDirectory(), "/tmp/");
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (saved != nullptr) ::setenv("TMPDIR", savedValue.c_str(), 1);
}

// Each test gets a fresh folder under the temporary folder, removed afterwards.
class PathsOnDisk : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = GetTempDirectory() + "paths_test_XXXXXX";
        // mkdtemp writes the unique letters over the six X characters, so it needs the string's
        // own writable buffer. On failure the assertion leaves SetUp at once, and GoogleTest then
        // skips the test body.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The closing slash lets the tests append names directly.
        FRoot = pattern + "/";
    }
    void TearDown() override {
        std::error_code error;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of TearDown.
        std::filesystem::remove_all(FRoot, error);
    }
    // The temporary stream closes at the end of the statement, so the file and its one byte are
    // written when the call returns.
    void Touch(const std::string& name) { std::ofstream(FRoot + name) << "x"; }

    std::string FRoot;
};

TEST_F(PathsOnDisk, FilesAndFoldersExist) {
    Touch("help.cfg");
    std::filesystem::create_directory(FRoot + "manual");
    struct Case {
        std::string name;
        bool file;
        bool folder;
    };
    // A file never counts as a folder here, nor a folder as a file. The HELP.CFG row relies on a
    // file system that tells upper from lower case, as is usual on Linux.
    const Case kCases[] = {
        {FRoot + "help.cfg", true, false},
        {FRoot + "manual", false, true},
        {FRoot + "manual/", false, true},
        {FRoot + "manual\\", false, true},   // a backslash is a delimiter
        {FRoot + "HELP.CFG", false, false},  // the file system's own case rules
        {FRoot + "missing", false, false},
        {"", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(c.name), c.file);
        EXPECT_EQ(DirectoryExists(c.name), c.folder);
    }
}

TEST_F(PathsOnDisk, ForceDirectoriesCreatesEveryLevel) {
    // Mixed delimiters and a trailing one are accepted, and each missing level is created on the
    // way.
    EXPECT_TRUE(ForceDirectories(FRoot + "a/b\\c/"));
    EXPECT_TRUE(DirectoryExists(FRoot + "a/b/c"));
    EXPECT_TRUE(ForceDirectories(FRoot + "a/b"));  // already there
    EXPECT_TRUE(ForceDirectories(FRoot + "a//d"));
    EXPECT_TRUE(DirectoryExists(FRoot + "a/d"));
    Touch("file");
    // A plain file can neither be a parent nor pass for the folder asked for, although a folder
    // that already exists counts as success.
    EXPECT_FALSE(ForceDirectories(FRoot + "file/sub"));
    EXPECT_FALSE(ForceDirectories(FRoot + "file"));
    EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(PathsOnDisk, FindFileIgnoringCasePrefersTheExactName) {
    Touch("Help.CFG");
    Touch("b.txt");
    Touch("B.txt");
    Touch("\xC9t\xE9.txt");
    std::filesystem::create_directory(FRoot + "Manual");
    struct Case {
        std::string asked;
        std::string found;
    };
    // The answer carries the spelling found on disk, not the one asked for. "B.TXT" matches both
    // b.txt and B.txt, and B.txt wins because the byte for B is 0x42 and the one for b is 0x62. In
    // the names with bytes above ASCII, T matches t but 0xE9 does not match 0xC9.
    const Case kCases[] = {
        {FRoot + "Help.CFG", FRoot + "Help.CFG"},
        {FRoot + "help.cfg", FRoot + "Help.CFG"},
        {FRoot + "HELP.cfg", FRoot + "Help.CFG"},
        {FRoot + "b.txt", FRoot + "b.txt"},    // exact
        {FRoot + "B.TXT", FRoot + "B.txt"},    // first in byte order of two
        {FRoot + "manual", FRoot + "Manual"},  // folders too
        {FRoot + "manual\\HELP.cfg", ""},      // only the last part ignores case
        {FRoot + "Manual\\", FRoot + "Manual/"},
        {FRoot + "\xE9t\xE9.txt", ""},  // only ASCII letters ignore case
        {FRoot + "\xC9T\xE9.TXT", FRoot + "\xC9t\xE9.txt"},
        {FRoot + "help.cf", ""},
        {FRoot + "missing/help.cfg", ""},
        {"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(FindFileIgnoringCase(c.asked), c.found);
    }
    // A backslash in the folder part becomes a slash.
    const std::string root = ExcludeTrailingPathDelimiter(FRoot);
    // The root loses its slash first, so that the backslash is the only delimiter before the name.
    EXPECT_EQ(FindFileIgnoringCase(root + "\\help.cfg"), FRoot + "Help.CFG");
}

TEST_F(PathsOnDisk, FindFileIgnoringCaseInTheCurrentFolder) {
    Touch("Data.DAT");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(FRoot);
    // A name given without a folder is also answered without one, so no "./" or full path appears.
    EXPECT_EQ(FindFileIgnoringCase("data.dat"), "Data.DAT");
    EXPECT_EQ(FindFileIgnoringCase("Data.DAT"), "Data.DAT");
    EXPECT_EQ(FindFileIgnoringCase("other.dat"), "");
    // The old folder must be current again before TearDown deletes this one, or the process would
    // be left in a folder that no longer exists. The checks above are EXPECT, not ASSERT, so a
    // mismatch still reaches this line.
    std::filesystem::current_path(saved);
}

}  // namespace
}  // namespace paths_test
}  // namespace platform
