// Runs one of the window programs as a user runs it, for the tools' tests:
// headless (no display of any kind), with what it printed and answered.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tools_testing {

// What one run printed and answered; Status is -1 when the program did not
// exit normally.
struct THeadlessRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

inline std::string ReadProgramFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file name under $TMPDIR (or /tmp) unique to this process.
inline std::string TempFileName(const std::string& prefix, const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + prefix + "_" +
           std::to_string(::getpid()) + "_" + name;
}

// Runs Program with Args without a display, its output and errors caught in
// temporary files named after Prefix.
inline THeadlessRun RunHeadless(const char* program, const std::vector<std::string>& args,
                                const std::string& prefix) {
    const std::string out = TempFileName(prefix, "stdout.txt");
    const std::string err = TempFileName(prefix, "stderr.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            ::_exit(127);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    THeadlessRun r;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.Status = WEXITSTATUS(status);
    r.Out = ReadProgramFile(out);
    r.Err = ReadProgramFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

}  // namespace tools_testing
