// Version texts of module files, and the program's own module path.
#include "dbengine/foundation/versions.h"

#include <unistd.h>

#include <vector>

namespace dbengine {

namespace {

// The link that names the running program's file.
constexpr const char* kOwnModuleLink = "/proc/self/exe";
// The first buffer for the path; it doubles while the path fills it.
constexpr size_t kFirstPathBuffer = 260;
// No path is longer than this on Linux.
constexpr size_t kLongestPath = 4096;

}  // namespace

const TBVXVersionInfo::ClassRef& TBVXVersionInfo::ClassType() {
    static const ClassRef ref(
        "TBVXVersionInfo", nullptr,
        platform::MakeFactory<TBVXVersionInfo, TBVXVersionInfo, const std::string&>());
    return ref;
}

TBVXVersionInfo::TBVXVersionInfo(const std::string& AFileName) : FileName(AFileName) {}

std::string GetModulePath() {
    // The link's text is not terminated and its length is only known once it
    // fits: a result that fills the buffer may have been cut short.
    for (size_t size = kFirstPathBuffer; size <= kLongestPath * 2; size *= 2) {
        std::vector<char> buffer(size + 1, '\0');
        const ssize_t length = ::readlink(kOwnModuleLink, buffer.data(), size);
        if (length < 0) return std::string();
        if (static_cast<size_t>(length) < size)
            return std::string(buffer.data(), static_cast<size_t>(length));
    }
    return std::string();
}

const TBVXVersionInfo& EngineVersionInfo() {
    static const TBVXVersionInfo info(GetModulePath());
    return info;
}

}  // namespace dbengine
