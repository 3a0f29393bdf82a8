// Test support shared by the file, lock and log tests: temporary folders,
// engine errors caught as values, and a forked child talked to through pipes.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "platform/system/paths.h"

namespace dbengine::testing {

// A fresh folder under the temporary folder, removed with everything in it
// (also when a test left it without write permission).
class TTempFolder {
  public:
    TTempFolder() {
        std::string pattern = platform::GetTempDirectory() + "dbengine_test_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        FPath = pattern + "/";
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder with its trailing '/'.
    const std::string& Path() const { return FPath; }
    // The folder without its trailing '/'.
    std::string Root() const { return FPath.substr(0, FPath.size() - 1); }
    // A file or folder name inside the folder.
    std::string File(const std::string& Name) const { return FPath + Name; }

  private:
    std::string FPath;
};

// The engine error raised by Fn, or a failed test.
inline EBVXException CatchEngineError(const std::function<void()>& Fn) {
    try {
        Fn();
    } catch (const EBVXException& e) {
        return e;
    }
    ADD_FAILURE() << "no engine error was raised";
    return EBVXException(0, "");
}

// Waits up to Milliseconds for one byte on Fd; '\0' when none came.
inline char AwaitByte(int Fd, int Milliseconds) {
    struct pollfd p {};
    p.fd = Fd;
    p.events = POLLIN;
    if (::poll(&p, 1, Milliseconds) != 1) return '\0';
    char c = '\0';
    return ::read(Fd, &c, 1) == 1 ? c : '\0';
}

// Waits a bounded time (about 20 s) for the child to end and gives its wait
// status; kills it when it does not end. True when it exited normally.
inline bool ReapChild(pid_t Pid, int& Status) {
    for (int i = 0; i < 2000; ++i) {
        if (::waitpid(Pid, &Status, WNOHANG) == Pid) return WIFEXITED(Status);
        SleepFor(10);
    }
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
    return false;
}
inline bool ReapChild(pid_t Pid) {
    int status = 0;
    return ReapChild(Pid, status);
}

}  // namespace dbengine::testing
