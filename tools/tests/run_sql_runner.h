// Runs the SQL driver as a user runs it, for the tools' tests: a temporary
// folder for configurations and scripts, and one run with its arguments, its
// standard input, and what it printed and answered; or a conversation with
// one run through pipes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" char** environ;

namespace runsql::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TSqlTempFolder {
  public:
    TSqlTempFolder() {
        const char* Base = std::getenv("TMPDIR");
        std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/run_sqlXXXXXX";
        std::vector<char> Buffer(Pattern.begin(), Pattern.end());
        Buffer.push_back('\0');
        if (::mkdtemp(Buffer.data())) Path = Buffer.data();
    }
    ~TSqlTempFolder() {
        std::error_code Ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, Ignored);
    }
    TSqlTempFolder(const TSqlTempFolder&) = delete;
    TSqlTempFolder& operator=(const TSqlTempFolder&) = delete;

    // Path/Name.
    std::string operator/(const std::string& Name) const { return Path + "/" + Name; }
    // Writes Text into the file Name of the folder; its path.
    std::string Write(const std::string& Name, const std::string& Text) const {
        std::ofstream(*this / Name, std::ios::binary) << Text;
        return *this / Name;
    }

    std::string Path;  // empty when the folder could not be made
};

// What one run printed and answered. Status is the exit status, or 128 plus
// the signal that ended the run.
struct TSqlRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

inline std::string ReadWholeFile(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// This process's environment with the variables of Added ("NAME=value"),
// made before a fork; the strings stay Added's.
inline std::vector<char*> EnvironmentWith(const std::vector<std::string>& Added) {
    std::vector<char*> Envp;
    for (char** Each = environ; Each && *Each; ++Each) Envp.push_back(*Each);
    for (const std::string& Variable : Added) Envp.push_back(const_cast<char*>(Variable.c_str()));
    Envp.push_back(nullptr);
    return Envp;
}

// The argument vector of Program with Args, made before a fork: the child of
// a process whose other threads run may not allocate before it execs.
inline std::vector<char*> ArgumentVector(const std::string& Program,
                                         const std::vector<std::string>& Args) {
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
    Argv.push_back(nullptr);
    return Argv;
}

// Runs Program with Args, Input as its standard input and the variables of
// Environment ("NAME=value") added to this process's; output and errors go
// through files of Folder.
inline TSqlRun RunProgramWithInput(const std::string& Program, const std::vector<std::string>& Args,
                                   const std::string& Input, const TSqlTempFolder& Folder,
                                   const std::vector<std::string>& Environment = {}) {
    const std::string InName = Folder.Write(".stdin", Input);
    const std::string OutName = Folder / ".stdout";
    const std::string ErrName = Folder / ".stderr";
    std::vector<char*> Argv = ArgumentVector(Program, Args);
    std::vector<char*> Envp = EnvironmentWith(Environment);
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        const int In = ::open(InName.c_str(), O_RDONLY);
        const int Out = ::open(OutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Err = ::open(ErrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (In < 0 || Out < 0 || Err < 0) ::_exit(125);
        ::dup2(In, 0);
        ::dup2(Out, 1);
        ::dup2(Err, 2);
        ::execve(Program.c_str(), Argv.data(), Envp.data());
        ::_exit(126);
    }
    TSqlRun Run;
    int Status = 0;
    if (Pid > 0 && ::waitpid(Pid, &Status, 0) == Pid)
        Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    Run.Out = ReadWholeFile(OutName);
    Run.Err = ReadWholeFile(ErrName);
    return Run;
}

#ifdef HM_RUN_SQL
// The SQL driver run with Args and Input on standard input.
inline TSqlRun RunSql(const std::vector<std::string>& Args, const std::string& Input,
                      const TSqlTempFolder& Folder,
                      const std::vector<std::string>& Environment = {}) {
    return RunProgramWithInput(HM_RUN_SQL, Args, Input, Folder, Environment);
}

// The SQL driver run as a person types into it: each statement or command
// written to its standard input (a pipe) when the one before has answered,
// and what it printed for it read back from its standard output (a pipe).
class TSqlConversation {
  public:
    // Starts the driver with Args; its errors go to ErrorFile.
    TSqlConversation(const std::vector<std::string>& Args, const std::string& ErrorFile) {
        // A driver that ended must not end the test with SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        // The pipes close on exec: a driver started later must not hold
        // this one's input open.
        int In[2];
        int Out[2];
        if (::pipe2(In, O_CLOEXEC) != 0) return;
        if (::pipe2(Out, O_CLOEXEC) != 0) {
            ::close(In[0]);
            ::close(In[1]);
            return;
        }
        const std::string Program = HM_RUN_SQL;
        std::vector<char*> Argv = ArgumentVector(Program, Args);
        Child = ::fork();
        if (Child == 0) {
            const int Err = ::open(ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(In[0], 0);
            ::dup2(Out[1], 1);
            if (Err >= 0) ::dup2(Err, 2);
            for (const int Fd : {In[0], In[1], Out[0], Out[1]}) ::close(Fd);
            ::execv(Program.c_str(), Argv.data());
            ::_exit(126);
        }
        ::close(In[0]);
        ::close(Out[1]);
        ToDriver = In[1];
        FromDriver = Out[0];
    }
    ~TSqlConversation() {
        if (Child > 0) ::kill(Child, SIGKILL);
        Finish();
    }
    TSqlConversation(const TSqlConversation&) = delete;
    TSqlConversation& operator=(const TSqlConversation&) = delete;

    // Writes Line and a line end, and answers the lines printed for it up to
    // the one that ends an answer ("OK...", "ERROR ..." or "(<n> rows)"),
    // each with its line end; what came by then when the driver ended or
    // stayed silent for a minute.
    std::string Say(const std::string& Line) {
        const std::string Text = Line + "\n";
        if (ToDriver < 0 ||
            ::write(ToDriver, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
            return "";
        std::string Answer;
        std::string Current;
        char C = 0;
        while (true) {
            pollfd Poll{FromDriver, POLLIN, 0};
            if (::poll(&Poll, 1, 60000) <= 0 || ::read(FromDriver, &C, 1) != 1) return Answer;
            if (C != '\n') {
                Current += C;
                continue;
            }
            Answer += Current + "\n";
            const bool Ends = Current.rfind("OK", 0) == 0 || Current.rfind("ERROR ", 0) == 0 ||
                              (Current.size() > 6 && Current.front() == '(' &&
                               Current.compare(Current.size() - 6, 6, " rows)") == 0);
            if (Ends) return Answer;
            Current.clear();
        }
    }

    // Closes the driver's standard input and answers its exit status (128
    // plus the signal that ended it).
    int Finish() {
        if (ToDriver >= 0) ::close(ToDriver);
        ToDriver = -1;
        int Status = 0;
        int Result = -1;
        if (Child > 0 && ::waitpid(Child, &Status, 0) == Child)
            Result = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        Child = -1;
        if (FromDriver >= 0) ::close(FromDriver);
        FromDriver = -1;
        return Result;
    }

  private:
    pid_t Child = -1;
    int ToDriver = -1;
    int FromDriver = -1;
};
#endif

}  // namespace runsql::testing
