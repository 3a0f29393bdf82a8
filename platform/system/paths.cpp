// Paths over POSIX: text operations on both delimiters, and file-system
// questions asked with '/' as the only delimiter.
#include "platform/system/paths.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// Splits, joins and normalises path text, and asks the file system about files and folders. The
// text functions accept both delimiters and mostly leave them as they stand, while the file-system
// questions first turn '\' into '/'. Failure is reported by false or an empty string. No state is
// kept here, but results can depend on the current directory, the environment and what is on disk.
bool IsDelimiter(char c) {
    return c == '/' || c == '\\';
}

// Index of the last delimiter, or npos.
size_t LastDelimiter(std::string_view text) {
    // i runs one above the index it tests, since an unsigned index counting down past 0 would
    // wrap.
    for (size_t i = text.size(); i > 0; --i)
        if (IsDelimiter(text[i - 1])) return i - 1;
    return std::string_view::npos;
}

// The path as the file system reads it: '\' becomes '/'.
std::string NativePath(std::string_view path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool StatPath(std::string_view path, struct stat& info) {
    if (path.empty()) return false;
    // stat follows symbolic links, so a link whose target is gone counts as absent. info is filled
    // only on success; callers must test the result before reading it.
    return ::stat(NativePath(path).c_str(), &info) == 0;
}

bool PathExists(const std::string& nativePath) {
    struct stat info;
    // lstat looks at the entry itself, so a dangling link still counts as present.
    return ::lstat(nativePath.c_str(), &info) == 0;
}

// Folds only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, must match
// exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        uint8_t x = static_cast<uint8_t>(a[i]);
        uint8_t y = static_cast<uint8_t>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// index counts from 1: in "a/b" index 2 is the delimiter. An index outside the text gives false.
bool IsPathDelimiter(std::string_view text, int32_t index) {
    if (index < 1 || static_cast<size_t>(index) > text.size()) return false;
    return IsDelimiter(text[static_cast<size_t>(index) - 1]);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string result(path);
    if (result.empty() || !IsDelimiter(result.back())) result.push_back(PathDelim);
    return result;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string result(path);
    // A lone delimiter is the root and stays. Just one is removed, so "a//" becomes "a/".
    if (result.size() > 1 && IsDelimiter(result.back())) result.pop_back();
    return result;
}

std::string ExtractFilePath(std::string_view fileName) {
    const size_t last = LastDelimiter(fileName);
    if (last == std::string_view::npos) return std::string();
    return std::string(fileName.substr(0, last + 1));
}

std::string ExtractFileDir(std::string_view fileName) {
    const size_t last = LastDelimiter(fileName);
    if (last == std::string_view::npos) return std::string();
    // The root keeps its delimiter, and so does a delimiter after another.
    if (last == 0 || IsDelimiter(fileName[last - 1]))
        return std::string(fileName.substr(0, last + 1));
    return std::string(fileName.substr(0, last));
}

std::string ExtractFileName(std::string_view fileName) {
    const size_t last = LastDelimiter(fileName);
    if (last == std::string_view::npos) return std::string(fileName);
    return std::string(fileName.substr(last + 1));
}

std::string ExtractFileExt(std::string_view fileName) {
    // Searching for the dot and the delimiters together stops at whichever comes last, so the dot
    // of a folder is not taken: "a.b/c" has no extension. A leading dot counts, so ".profile" is
    // all extension.
    const size_t dot = fileName.find_last_of(".\\/");
    if (dot == std::string_view::npos || fileName[dot] != '.') return std::string();
    return std::string(fileName.substr(dot));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
    const size_t dot = fileName.find_last_of(".\\/");
    std::string result(fileName);
    // Cuts the old extension with its dot; extension must therefore bring its own. "a.txt" with
    // ".bak" gives "a.bak", and an empty extension just removes the old one.
    if (dot != std::string_view::npos && fileName[dot] == '.') result.resize(dot);
    result.append(extension);
    return result;
}

// Works on text alone apart from fetching the current directory: the path need not exist and links
// are not resolved. "/a/./b/../c" becomes "/a/c".
std::string ExpandFileName(std::string_view fileName) {
    if (fileName.empty()) return std::string();
    std::string full;
    if (!IsDelimiter(fileName.front())) {
        std::vector<char> buffer(256);
        while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
            // ERANGE means only that the buffer is too small, so it is doubled and tried again;
            // any other error ends with an empty result.
            if (errno != ERANGE) return std::string();
            buffer.resize(buffer.size() * 2);
        }
        full = buffer.data();
        full.push_back(PathDelim);
    }
    full.append(fileName);

    // The parts are views into full, which must not change from here on.
    std::vector<std::string_view> parts;
    std::string_view rest(full);
    while (!rest.empty()) {
        size_t end = 0;
        while (end < rest.size() && !IsDelimiter(rest[end])) ++end;
        const std::string_view part = rest.substr(0, end);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        // The last part has no delimiter after it; min keeps the step within the text.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    std::string result;
    for (std::string_view part : parts) {
        result.push_back(PathDelim);
        result.append(part);
    }
    // The root, and a name that ends in a delimiter, end in '/'.
    if (result.empty() || IsDelimiter(fileName.back())) result.push_back(PathDelim);
    return result;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    // A name that starts with a delimiter replaces the folder altogether.
    if (folder.empty() || (!name.empty() && IsDelimiter(name.front()))) return std::string(name);
    std::string result = IncludeTrailingPathDelimiter(folder);
    result.append(name);
    return result;
}

bool FileExists(std::string_view fileName) {
    struct stat info;
    // Whatever exists and is not a folder counts as a file, devices and sockets included.
    return StatPath(fileName, info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(std::string_view folder) {
    struct stat info;
    return StatPath(folder, info) && S_ISDIR(info.st_mode);
}

bool ForceDirectories(std::string_view folder) {
    if (folder.empty()) return false;
    const std::string native = NativePath(folder);
    // Each prefix that ends before a delimiter, then the whole path.
    for (size_t i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/') continue;
        // Skips the empty names that a leading, doubled or trailing '/' would produce. For "/a//b"
        // the prefixes made are "/a" and "/a//b".
        if (native[i - 1] == '/') continue;
        const std::string prefix = native.substr(0, i);
        // A prefix that already exists is no failure. Folders made before a failure stay.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes from a plain file of that name, so the end result is checked.
    return DirectoryExists(native);
}

std::string GetTempDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one.
    std::string folder = (tmp != nullptr && *tmp != '\0') ? std::string(tmp) : std::string("/tmp");
    return IncludeTrailingPathDelimiter(folder);
}

// Only the last name is matched without regard to case; the folder part must be spelled as on
// disk. An exact match wins before any folder is read.
std::string FindFileIgnoringCase(std::string_view path) {
    if (path.empty()) return std::string();
    const std::string native = NativePath(path);
    if (PathExists(native)) return native;
    const std::string folderPart = ExtractFilePath(native);
    const std::string name = ExtractFileName(native);
    if (name.empty()) return std::string();
    DIR* folder = ::opendir(folderPart.empty() ? "." : folderPart.c_str());
    if (folder == nullptr) return std::string();
    std::string best;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entryName(entry->d_name);
        // Of several matches the smallest in byte order is taken, so the result does not depend on
        // the order readdir delivers. best is a copy because the entry may be overwritten by the
        // next readdir.
        if (SameIgnoringAsciiCase(entryName, name) && (best.empty() || entryName < best))
            best = entryName;
    }
    ::closedir(folder);
    if (best.empty()) return std::string();
    // folderPart still ends in its '/', or is empty for a bare name, so plain joining is right.
    return folderPart + best;
}

}  // namespace platform
