// A small Hunspell dictionary written into a temporary folder for tests and
// benchmarks of spell checking: the words given, in the encoding named.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform::testing {

class TSpellDictionary {
  public:
    // Words are bytes in Encoding ("UTF-8", "ISO8859-1", ...), one a line.
    TSpellDictionary(const std::vector<std::string>& words, const std::string& encoding) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/spelldictXXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) return;
        Folder = buffer.data();
        AffPath = Folder + "/test.aff";
        DicPath = Folder + "/test.dic";
        std::ofstream aff(AffPath, std::ios::binary);
        aff << "SET " << encoding << "\n";
        std::ofstream dic(DicPath, std::ios::binary);
        dic << words.size() << "\n";
        for (const std::string& w : words) dic << w << "\n";
    }
    ~TSpellDictionary() {
        std::error_code ignored;
        if (!Folder.empty()) std::filesystem::remove_all(Folder, ignored);
    }
    TSpellDictionary(const TSpellDictionary&) = delete;
    TSpellDictionary& operator=(const TSpellDictionary&) = delete;

    std::string Folder;  // empty when the folder could not be made
    std::string AffPath;
    std::string DicPath;
};

}  // namespace platform::testing
