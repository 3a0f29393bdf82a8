// Version texts of module files and the program's own module path.
#include "dbengine/foundation/versions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dbengine {
namespace versions_test {
namespace {

// Checks that version info built from a path keeps that path in FileName and leaves its eight
// texts empty for the files tried here. Texts gathers those eight fields for a single comparison
// and omits FileName, which is filled even when the file is missing.
std::vector<std::string> Texts(const TBVXVersionInfo& Info) {
    return {Info.FileDescription, Info.FileVersion,    Info.OriginalFileName, Info.CompanyName,
            Info.ProductName,     Info.ProductVersion, Info.InternalName,     Info.LegalCopyright};
}

// One empty string per field in Texts; vector equality also compares sizes, so both must change
// together.
const std::vector<std::string> kNoTexts(8);

TEST(VersionInfo, KnowsTheProgramsOwnModule) {
    const std::string path = GetModulePath();
    // Linux keeps the running executable's path in this link, so the test needs a mounted /proc.
    EXPECT_EQ(path, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(VersionInfo, GivesEmptyTextsForFilesWithoutAVersionResource) {
    const std::string names[] = {GetModulePath(), "/no/such/module.so", ""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TBVXVersionInfo info(name);
        EXPECT_EQ(info.FileName, name);
        EXPECT_EQ(Texts(info), kNoTexts);
    }
}

TEST(VersionInfo, IsMadeThroughItsClassDescriptor) {
    const auto& ref = TBVXVersionInfo::ClassType();
    EXPECT_EQ(ref.ClassName(), "TBVXVersionInfo");
    std::unique_ptr<TBVXVersionInfo> info = ref.Create("engine.so");
    // Stops the test here on null, before the next line dereferences it.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->FileName, "engine.so");
}

TEST(VersionInfo, TheEnginesTextsComeFromItsOwnModule) {
    const TBVXVersionInfo& info = EngineVersionInfo();
    EXPECT_EQ(info.FileName, GetModulePath());
    EXPECT_EQ(Texts(info), kNoTexts);
    // Equal addresses show that repeated calls share one object.
    EXPECT_EQ(&EngineVersionInfo(), &info);
}

}  // namespace
}  // namespace versions_test
}  // namespace dbengine
