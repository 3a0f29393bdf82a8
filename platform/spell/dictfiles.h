// What the spell-check backends share about their data files: whether a
// file can be read, and whether a language is a plain name.
#pragma once

#include <cstdio>
#include <string>

namespace platform::spellfiles {

inline bool Readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// A language is a name ("en_US"), never a path.
inline bool IsLanguageName(const std::string& language) {
    return !language.empty() && language.find('/') == std::string::npos &&
           language.find("..") == std::string::npos;
}

}  // namespace platform::spellfiles
