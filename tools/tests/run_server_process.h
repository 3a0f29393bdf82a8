// The database server program as the tools' tests run it: a child process on
// a configuration folder, listening on 127.0.0.1 at a port the system picks,
// which it names in its first line ("listening on 127.0.0.1:<port>").
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tests/run_sql_runner.h"

namespace runsql::testing {

#ifdef HM_RUN_SERVER
class TServerProcess {
  public:
    TServerProcess() = default;
    ~TServerProcess() { Kill(); }
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    // Starts the server on Folder with its errors in ErrorFile, the options
    // Extra after the usual ones and the variables ("NAME=value") of
    // Environment added to this process's; false (with Error set) when it
    // did not say where it listens within a minute.
    bool Start(const std::string& Folder, const std::string& ErrorFile,
               const std::vector<std::string>& Extra = {},
               const std::vector<std::string>& Environment = {}) {
        Kill();
        int Pipe[2];
        if (::pipe2(Pipe, O_CLOEXEC) != 0) {
            Error = "no pipe";
            return false;
        }
        // Made before the fork: the child of a process whose other threads
        // run may not allocate before it execs.
        std::vector<std::string> Args = {HM_RUN_SERVER, "--config", Folder, "--address",
                                         "127.0.0.1",   "--port",   "0"};
        Args.insert(Args.end(), Extra.begin(), Extra.end());
        std::vector<char*> Argv;
        for (const std::string& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
        Argv.push_back(nullptr);
        std::vector<char*> Envp = EnvironmentWith(Environment);
        Child = ::fork();
        if (Child == 0) {
            const int Err = ::open(ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(Pipe[1], 1);
            if (Err >= 0) ::dup2(Err, 2);
            ::close(Pipe[0]);
            ::close(Pipe[1]);
            ::execve(HM_RUN_SERVER, Argv.data(), Envp.data());
            ::_exit(127);
        }
        ::close(Pipe[1]);
        Out = Pipe[0];
        const std::string Line = FirstLine();
        const std::string Prefix = "listening on 127.0.0.1:";
        if (Child < 0 || Line.rfind(Prefix, 0) != 0) {
            Error = "the server said \"" + Line + "\"";
            Kill();
            return false;
        }
        Port = std::stoi(Line.substr(Prefix.size()));
        return true;
    }

    // "127.0.0.1:<port>", as run_sql's --server takes it.
    std::string Address() const { return "127.0.0.1:" + std::to_string(Port); }

    // SIGTERM: the server stops its engine and ends; its exit status, or 128
    // plus the signal that ended it.
    int Stop() { return End(SIGTERM); }
    // SIGKILL: the server ends at once, as in a crash.
    int Kill() { return End(SIGKILL); }

    pid_t Child = -1;
    int32_t Port = 0;
    std::string Error;

  private:
    int End(int Signal) {
        int Status = 0;
        int Result = -1;
        if (Child > 0) {
            ::kill(Child, Signal);
            if (::waitpid(Child, &Status, 0) == Child)
                Result = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        }
        Child = -1;
        Port = 0;
        if (Out >= 0) ::close(Out);
        Out = -1;
        return Result;
    }

    std::string FirstLine() {
        std::string Text;
        char C = 0;
        while (Child > 0) {
            pollfd Poll{Out, POLLIN, 0};
            if (::poll(&Poll, 1, 60000) <= 0) break;
            if (::read(Out, &C, 1) != 1 || C == '\n') break;
            Text += C;
        }
        return Text;
    }

    int Out = -1;
};
#endif

}  // namespace runsql::testing
