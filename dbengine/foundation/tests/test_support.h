// Test support shared by the engine's tests: temporary folders, engine errors
// caught as values (from tests/support/dbengine_engine_error.h), and a forked
// child talked to through pipes.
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
#include "platform/system/paths.h"
#include "tests/support/dbengine_engine_error.h"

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

// Waits up to Milliseconds for one byte on Fd; '\0' when none came.
inline char AwaitByte(int Fd, int Milliseconds) {
    struct pollfd p {};
    p.fd = Fd;
    p.events = POLLIN;
    if (::poll(&p, 1, Milliseconds) != 1) return '\0';
    char c = '\0';
    return ::read(Fd, &c, 1) == 1 ? c : '\0';
}

// A child process of a test, talked to through two pipes: the child reports
// one byte to the parent and may hold what it has taken until the parent
// releases it. The child runs only its body and ends with _exit, so nothing
// of the test framework runs twice.
//
// Ownership: the parent's object owns the pipes and the child; going away,
// it releases a child not yet reaped and reaps it.
class TChildProcess {
  public:
    // Forks and runs Body in the child with this object, through which it
    // reports and holds; a Body that raises before it reported reports 'E'.
    // The child then ends with status 0 (2 when a report could not be
    // written).
    explicit TChildProcess(const std::function<void(TChildProcess&)>& Body) {
        if (::pipe(FToChild) != 0) return;
        if (::pipe(FToParent) != 0) {
            CloseAll();
            return;
        }
        FPid = ::fork();
        if (FPid < 0) {
            CloseAll();
            return;
        }
        if (FPid == 0) {
            ::close(FToChild[1]);
            ::close(FToParent[0]);
            try {
                Body(*this);
            } catch (...) {
                if (!FReported) Report('E');
            }
            ::_exit(0);
        }
        ::close(FToChild[0]);
        ::close(FToParent[1]);
        FToChild[0] = FToParent[1] = -1;
    }
    ~TChildProcess() {
        try {
            if (FPid > 0 && !FReaped) {
                Release();
                Reap();
            }
        } catch (...) {
            // Nothing leaves a destructor.
        }
        CloseAll();
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // false when the pipes or the fork failed (in the parent).
    bool Started() const { return FPid > 0; }

    // In the child: sends Byte to the parent.
    void Report(char Byte) {
        FReported = true;
        if (::write(FToParent[1], &Byte, 1) != 1) ::_exit(2);
    }
    // In the child: waits up to 10 s for the parent's Release.
    void Hold() { AwaitByte(FToChild[0], 10000); }

    // In the parent: the child's report, or '\0' when none came within
    // Milliseconds.
    char AwaitReport(int Milliseconds) { return AwaitByte(FToParent[0], Milliseconds); }
    // In the parent: lets a holding child go on. true when the byte was sent.
    bool Release() {
        const char go = 'q';
        return ::write(FToChild[1], &go, 1) == 1;
    }
    // In the parent: waits a bounded time (about 20 s) for the child to end;
    // kills it when it does not end. true when it exited normally.
    bool Reap() {
        FReaped = true;
        int status = 0;
        for (int i = 0; i < 2000; ++i) {
            if (::waitpid(FPid, &status, WNOHANG) == FPid) return WIFEXITED(status);
            SleepFor(10);
        }
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        return false;
    }

  private:
    void CloseAll() {
        for (int* fd : {&FToChild[0], &FToChild[1], &FToParent[0], &FToParent[1]}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    int FToChild[2] = {-1, -1};
    int FToParent[2] = {-1, -1};
    pid_t FPid = -1;
    bool FReported = false;
    bool FReaped = false;
};

}  // namespace dbengine::testing
