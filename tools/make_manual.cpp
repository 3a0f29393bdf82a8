// Builds a help folder from the repository's demonstration manual: the help
// database made by the schema script, the demonstration rows, and each page
// file stored in `Documents`.
//
//   make_manual SCHEMA DEMO FOLDER
//
// SCHEMA is help/manual.sql; DEMO holds rows.sql (the `Contents` rows, after
// a ".database Manual" line) and pages/ with one file per page text, named
// <entry id>-<layer>.lrx, the layer "developer", "company" or a user id.
// FOLDER must not exist or be empty: an existing help folder holds a user's
// edits and is never written over. A failed build removes what it made.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include "dbengine/access/engine.h"
#include "help/viewerdata.h"
#include "tests/support/help_manual.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "make_manual";

int Usage() {
    std::fprintf(stderr,
                 "usage: %s SCHEMA DEMO FOLDER\n"
                 "  SCHEMA  the help database's script (help/manual.sql)\n"
                 "  DEMO    the demonstration manual (rows.sql and pages/)\n"
                 "  FOLDER  the help folder to make; it must not exist or be empty\n",
                 kProgram);
    return 2;
}

// The `Documents` layer code of a page file's layer word.
std::string LayerCode(const std::string& Word) {
    if (Word == "developer") return help::DEVELOPER_LAYER_CODE;
    if (Word == "company") return help::COMPANY_LAYER_CODE;
    return Word;
}

// The page files of Pages by entry id and layer code; a name of another
// shape raises std::runtime_error.
std::map<std::pair<int32_t, std::string>, fs::path> PageFiles(const fs::path& Pages) {
    std::map<std::pair<int32_t, std::string>, fs::path> Files;
    for (const fs::directory_entry& Entry : fs::directory_iterator(Pages)) {
        const std::string Name = Entry.path().filename().string();
        const size_t Dash = Name.find('-');
        const bool Shaped = Entry.is_regular_file() && Entry.path().extension() == ".lrx" &&
                            Dash != std::string::npos && Dash > 0 &&
                            Name.find_first_not_of("0123456789") == Dash;
        const std::string Layer = Shaped ? Entry.path().stem().string().substr(Dash + 1) : "";
        if (!Shaped || Layer.empty() || Layer.size() > 64)
            throw std::runtime_error("the page file " + Name +
                                     " is not named <entry id>-<layer>.lrx");
        Files[{std::stoi(Name.substr(0, Dash)), LayerCode(Layer)}] = Entry.path();
    }
    return Files;
}

std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw std::runtime_error("cannot read " + Path.string());
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The help database in Folder, through the help window's own session
// settings; the engine's files are closed when this returns.
void Build(const std::string& Schema, const fs::path& Demo, const fs::path& Folder) {
    const auto Pages = PageFiles(Demo / "pages");
    dbengine::Engine()->SetActive(false);
    dbengine::Engine()->SetUseLocalSessionEngineSettings(true);
    {
        platform::TComponent Owner(nullptr);
        help::TViewerData Data(&Owner);
        Data.SetFolder(Folder.string());
        help::testing::RunManualScript(*Data.yorSession, Schema);
        help::testing::RunManualScript(*Data.yorSession, (Demo / "rows.sql").string());
        for (const auto& [Key, Path] : Pages)
            Data.yorDB->Execute(
                help::testing::InsertDocumentSQL(Key.first, Key.second, ReadFile(Path)));
    }
    dbengine::Engine()->SetActive(false);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Usage();
    const fs::path Folder = argv[3];
    std::error_code Error;
    if (fs::exists(Folder, Error) && !fs::is_empty(Folder, Error)) {
        std::fprintf(stderr, "%s: %s exists and is not empty; it is left as it is\n", kProgram,
                     argv[3]);
        return 1;
    }
    const bool Made = !fs::exists(Folder, Error);
    if (Made && !fs::create_directories(Folder, Error)) {
        std::fprintf(stderr, "%s: cannot make %s: %s\n", kProgram, argv[3],
                     Error.message().c_str());
        return 1;
    }
    dbengine::StartupBVXComponents();
    int Status = 0;
    try {
        Build(argv[1], argv[2], Folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        Status = 1;
    }
    dbengine::ShutdownBVXComponents();
    if (Status != 0) {
        // What a failed build made would pass for a help folder.
        if (Made)
            fs::remove_all(Folder, Error);
        else
            for (const fs::directory_entry& Entry : fs::directory_iterator(Folder, Error))
                fs::remove_all(Entry.path(), Error);
        return Status;
    }
    std::printf("%s: made %s\n", kProgram, argv[3]);
    return 0;
}
