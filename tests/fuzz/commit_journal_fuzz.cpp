// Fuzzing the commit journal: any bytes found under the journal's name are
// either refused whole (601), leaving the table file exactly as it was and
// the journal in place, or applied (nothing of a journal torn by a power
// loss) and removed. Never a crash, a leak or a write outside the folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/commitjournal.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzzing::Check;

// A folder with one table file of known bytes, made once for the run.
struct TJournalWorld {
    TJournalWorld() : Files(nullptr) {
        Folder = (std::filesystem::temp_directory_path() / "bvxjournalfuzz").string() + "/";
        std::filesystem::create_directories(Folder);
        for (size_t I = 0; I < Table.size(); ++I) Table[I] = static_cast<char>(I * 7 + 3);
    }
    std::string Read(const std::string& Name) const {
        std::ifstream In(Folder + Name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    void Write(const std::string& Name, const void* Data, size_t Size) const {
        std::ofstream Out(Folder + Name, std::ios::binary | std::ios::trunc);
        Out.write(static_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    }
    std::string Folder;
    std::string Table = std::string(65536, '\0');
    dbengine::TBVXOSFileManager Files;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TJournalWorld* World = new TJournalWorld();  // lives for the whole run
    if (Size > 262144) return 0;
    World->Write("T.BVXTbl", World->Table.data(), World->Table.size());
    World->Write("Fuzz.BVXJnl", Data, Size);
    bool Refused = false;
    try {
        dbengine::TBVXCommitJournal::Recover(World->Files, nullptr, World->Folder + "Fuzz.BVXLck",
                                             "Fuzz", false);
    } catch (const dbengine::EBVXException& E) {
        Check(E.ErrorCode == 601);
        Refused = true;
    }
    const bool JournalLeft = std::filesystem::exists(World->Folder + "Fuzz.BVXJnl");
    Check(Refused == JournalLeft);
    if (Refused) Check(World->Read("T.BVXTbl") == World->Table);
    // Nothing but the table file and the journal is ever made.
    for (const auto& Entry : std::filesystem::directory_iterator(World->Folder)) {
        const std::string Name = Entry.path().filename().string();
        Check(Name == "T.BVXTbl" || Name == "Fuzz.BVXJnl");
    }
    std::filesystem::remove(World->Folder + "Fuzz.BVXJnl");
    return 0;
}
