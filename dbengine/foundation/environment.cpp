// Engine environment over POSIX: host name, process and thread ids, the boot
// clock for ticks, errno texts, and the locale list of the collations.
#include "dbengine/foundation/environment.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/system/paths.h"

namespace dbengine {

namespace {

// Client identifications (computer name, ':' and process id) must fit in 30
// bytes, so the name keeps at most 15 characters.
constexpr size_t kComputerNameLength = 15;
// Error texts are read into a 256-character buffer with its terminator.
constexpr size_t kErrorTextLength = 255;

std::string ShortHostName(const char* host) {
    std::string name(host);
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    if (name.size() > kComputerNameLength) name.erase(kComputerNameLength);
    return name;
}

}  // namespace

const TBVXEnvironment::ClassRef& TBVXEnvironment::ClassType() {
    static const ClassRef ref("TBVXEnvironment", nullptr,
                              platform::MakeFactory<TBVXEnvironment, TBVXEnvironment>());
    return ref;
}

TBVXEnvironment::TBVXEnvironment() {
    BuildLocales();
}

TBVXEnvironment::~TBVXEnvironment() {
    ClearLocales();
}

void TBVXEnvironment::BuildLocales() {
    TBVXLocales built = BuildLocaleList();
    ClearLocales();
    Locales = std::move(built);
    LocaleCount = static_cast<int32_t>(Locales.size());
}

void TBVXEnvironment::ClearLocales() {
    while (!Locales.empty()) Locales.pop_back();
    LocaleCount = 0;
}

std::string TBVXEnvironment::GetLocaleCode(int32_t ID) const {
    // LocaleCount is a public field; never read past the list itself.
    const size_t count = std::min(static_cast<size_t>(std::max(LocaleCount, 0)), Locales.size());
    for (size_t i = 0; i < count; ++i) {
        const TBVXLocale* entry = Locales[i].get();
        if (entry != nullptr && entry->ID == ID) return entry->Code;
    }
    return std::string();
}

std::string TBVXEnvironment::GetTempPath() {
    return platform::GetTempDirectory();
}

std::string TBVXEnvironment::GetComputerName() const {
    char host[256];
    if (gethostname(host, sizeof host) == 0) {
        host[sizeof host - 1] = '\0';
        if (host[0] != '\0') return ShortHostName(host);
    }
    struct utsname names;
    if (uname(&names) == 0) return ShortHostName(names.nodename);
    return std::string();
}

uint32_t TBVXEnvironment::GetProcessID() const {
    return static_cast<uint32_t>(getpid());
}

uint32_t TBVXEnvironment::GetThreadID() const {
    return static_cast<uint32_t>(gettid());
}

uint32_t TBVXEnvironment::GetTickCount() const {
    // The boot clock counts from system start and goes on during suspend.
    struct timespec now;
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t TBVXEnvironment::ElapsedTicks(uint32_t Start, uint32_t Stop) const {
    return Stop - Start;
}

int32_t GetLastSystemError() {
    return errno;
}

void SleepFor(uint32_t Milliseconds) {
    if (Milliseconds == 0) {
        sched_yield();
        return;
    }
    struct timespec rest;
    rest.tv_sec = static_cast<time_t>(Milliseconds / 1000u);
    rest.tv_nsec = static_cast<long>(Milliseconds % 1000u) * 1000000L;
    // A signal cuts the sleep short; sleep on for what is left.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

std::string SystemErrorText(int32_t Code) {
    // The English description, independent of the process locale; nullptr
    // for a number the system does not know.
    const char* text = strerrordesc_np(Code);
    if (text == nullptr) return std::string();
    std::string result(text);
    if (result.size() > kErrorTextLength - 2) result.erase(kErrorTextLength - 2);
    result += "\r\n";
    return result;
}

}  // namespace dbengine
