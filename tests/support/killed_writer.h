// A writer run in a forked child process and killed at a random point, for
// the crash tests of the files the engine writes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace dbengine::testing {

// The end of a writer run in a child process and killed there.
struct TKilledWriter {
    int32_t LastDone = -1;  // the last step the writer reported completed
    int Status = 0;         // as waitpid gives it
};

// Forks a child that runs Write, which calls Done(step) after every write it
// has completed, and ends the child when Write returns or raises. The parent
// waits for StepsFirst reports (fewer when the child ends first), then
// DelayMicroseconds, kills the child, reaps it and collects its reports.
inline TKilledWriter RunAndKillWriter(
    const std::function<void(const std::function<void(int32_t)>& Done)>& Write, int32_t StepsFirst,
    useconds_t DelayMicroseconds) {
    TKilledWriter Result;
    int Pipe[2];
    if (pipe(Pipe) != 0) throw std::runtime_error("no pipe for the writer");
    const pid_t Child = fork();
    if (Child < 0) throw std::runtime_error("the writer could not be forked");
    if (Child == 0) {
        close(Pipe[0]);
        try {
            Write([&](int32_t Step) {
                if (write(Pipe[1], &Step, sizeof Step) != sizeof Step) _exit(3);
            });
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    close(Pipe[1]);
    int32_t Step = 0;
    for (int32_t I = 0; I < StepsFirst; ++I) {
        if (read(Pipe[0], &Step, sizeof Step) != sizeof Step) break;
        Result.LastDone = Step;
    }
    usleep(DelayMicroseconds);
    kill(Child, SIGKILL);
    waitpid(Child, &Result.Status, 0);
    while (read(Pipe[0], &Step, sizeof Step) == sizeof Step) Result.LastDone = Step;
    close(Pipe[0]);
    return Result;
}

}  // namespace dbengine::testing
