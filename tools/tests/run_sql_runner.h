// Runs the SQL driver as a user runs it, for the tools' tests: a temporary
// folder for configurations and scripts, and one run with its arguments, its
// standard input, and what it printed and answered.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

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

// Runs Program with Args, Input as its standard input; output and errors go
// through files of Folder.
inline TSqlRun RunProgramWithInput(const std::string& Program, const std::vector<std::string>& Args,
                                   const std::string& Input, const TSqlTempFolder& Folder) {
    const std::string InName = Folder.Write(".stdin", Input);
    const std::string OutName = Folder / ".stdout";
    const std::string ErrName = Folder / ".stderr";
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        const int In = ::open(InName.c_str(), O_RDONLY);
        const int Out = ::open(OutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Err = ::open(ErrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (In < 0 || Out < 0 || Err < 0) ::_exit(125);
        ::dup2(In, 0);
        ::dup2(Out, 1);
        ::dup2(Err, 2);
        std::vector<char*> Argv;
        Argv.push_back(const_cast<char*>(Program.c_str()));
        for (const std::string& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
        Argv.push_back(nullptr);
        ::execv(Program.c_str(), Argv.data());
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
                      const TSqlTempFolder& Folder) {
    return RunProgramWithInput(HM_RUN_SQL, Args, Input, Folder);
}
#endif

}  // namespace runsql::testing
