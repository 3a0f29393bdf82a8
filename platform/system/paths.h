// Paths: splitting, joining and expanding file names, and the few file-system
// questions the engines ask (does it exist, make folders, the temporary folder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Paths are 8-bit text. Both '/' and '\' are path delimiters on input; paths
// are joined with '/', and a '/' is never rewritten to '\'. The routines that
// split and join keep the text as given; the routines that ask the file system
// use '/' for every delimiter. Every routine may be called from any thread
// (ExpandFileName reads the process's current folder).

constexpr char PathDelim = '/';

// true when the character at the 1-based index is '/' or '\'; false when the
// index lies outside the text.
bool IsPathDelimiter(std::string_view text, int32_t index);

// The path with one delimiter at its end ("" gives "/").
std::string IncludeTrailingPathDelimiter(std::string_view path);
// The path without its last character when that is a delimiter; the root "/"
// stays "/".
std::string ExcludeTrailingPathDelimiter(std::string_view path);

// The folder part with its trailing delimiter ("" when there is none).
std::string ExtractFilePath(std::string_view fileName);
// The folder part without its trailing delimiter, except for the root ("/a"
// gives "/") and for a delimiter after another delimiter.
std::string ExtractFileDir(std::string_view fileName);
// The part after the last delimiter.
std::string ExtractFileName(std::string_view fileName);
// The extension of the file name with its dot ("" when the name has no dot).
std::string ExtractFileExt(std::string_view fileName);
// The file name with its extension replaced by extension (which brings its
// own dot, or is "" to remove the extension); appended when there is none.
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);

// The absolute form of a file name: relative names are taken from the
// current folder, delimiters become '/', repeated delimiters, "." and ".."
// are resolved in the text (".." above the root stays at the root); a
// trailing delimiter is kept. "" gives "", and so does a relative name when
// the current folder cannot be found.
std::string ExpandFileName(std::string_view fileName);

// folder and name joined with '/' (no second delimiter when the folder ends
// with one); a name that begins with a delimiter, or an empty folder, gives
// the name alone.
std::string JoinPath(std::string_view folder, std::string_view name);

// true when the name is an existing file other than a folder (links followed).
bool FileExists(std::string_view fileName);
// true when the name is an existing folder (links followed).
bool DirectoryExists(std::string_view folder);
// Creates the folder and every missing folder above it; true when the folder
// exists afterwards. "" gives false.
bool ForceDirectories(std::string_view folder);

// $TMPDIR when set and not empty, else "/tmp"; with a trailing '/'.
std::string GetTempDirectory();

// The name to open for a path: the path itself when it exists; else the entry
// of its folder whose name differs from the path's last part only in the case
// of ASCII letters (the first in byte order when several do), in place of that
// last part; else "". The result has '/' for every delimiter.
std::string FindFileIgnoringCase(std::string_view path);

}  // namespace platform
