// The database server program: a server engine started through the engine
// component on a configuration folder, listening until SIGINT or SIGTERM.
//
//   run_server --config <folder> [--address <IPv4>] [--port <n>]
//              [--encryption-password-file <file>]
//
// The engine's encryption password (logins, encrypted connections and
// encrypted files) comes from that file or from BVX_ENCRYPTION_PASSWORD.
// Once it listens it prints "listening on <address>:<port>" (the port the
// system picked for port 0). A signal stops the engine, which records the
// stop in the configuration's log, and the program ends with 0; a start that
// fails prints the engine's error and ends with 2, as does a usage error.
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/engine.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/net/serverengine.h"
#include "tools/encryptionpassword.h"

namespace {

using namespace dbengine;

constexpr const char* kProgram = "run_server";
constexpr int kOk = 0;
constexpr int kFailed = 2;

struct TOptions {
    std::string Config;
    std::string Address;
    int32_t Port = 12010;
    std::string PasswordFile;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: %s --config <folder> [--address <IPv4>] [--port <n>]\n"
                 "                  [%s <file>]\n%s",
                 kProgram, enginetools::kEncryptionPasswordOption,
                 enginetools::EncryptionPasswordUsage());
}

bool ParseOptions(int argc, char** argv, TOptions& Options) {
    for (int i = 1; i < argc; ++i) {
        const std::string Arg = argv[i];
        if (i + 1 >= argc) return false;
        const std::string Value = argv[++i];
        if (Arg == "--config") {
            Options.Config = Value;
        } else if (Arg == "--address") {
            Options.Address = Value;
        } else if (Arg == enginetools::kEncryptionPasswordOption) {
            Options.PasswordFile = Value;
        } else if (Arg == "--port") {
            char* End = nullptr;
            const long Port = std::strtol(Value.c_str(), &End, 10);
            if (Value.empty() || *End != '\0' || Port < 0 || Port > 65535) return false;
            Options.Port = static_cast<int32_t>(Port);
        } else {
            return false;
        }
    }
    return !Options.Config.empty();
}

// The engine error's text as the engine writes it, with its number.
std::string ErrorText(const std::exception& Error) {
    if (const auto* Component = dynamic_cast<const EBVXError*>(&Error))
        return BVXErrorMessageText(Component->ErrorCode, Component->ErrorMsg);
    if (const auto* Raised = dynamic_cast<const EBVXException*>(&Error))
        return BVXErrorMessageText(Raised->ErrorCode, Raised->ErrorMsg);
    return Error.what();
}

int Serve(const TOptions& Options, const enginetools::TEncryptionPassword& Password,
          const sigset_t& Signals) {
    TBVXEngine& Component = *dbengine::Engine();
    std::string Folder = Options.Config;
    if (Folder.back() != '/') Folder += '/';
    std::error_code Ignored;
    std::filesystem::create_directories(Folder, Ignored);
    try {
        Component.SetEngineType(TBVXEngineType::etServer);
        if (Password.Given) Component.SetEncryptionPassword(Password.Password);
        Component.SetConfigPath(Folder);
        Component.SetServerAddress(Options.Address);
        Component.SetServerPort(Options.Port);
        Component.SetActive(true);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "%s: %s\n", kProgram, ErrorText(Error).c_str());
        return kFailed;
    }
    auto* Server = dynamic_cast<TBVXServerEngineManager*>(Component.EngineManager());
    const std::string Address = Options.Address.empty() ? "0.0.0.0" : Options.Address;
    std::printf("listening on %s:%d\n", Address.c_str(), Server ? Server->GetListeningPort() : 0);
    std::fflush(stdout);
    int Signal = 0;
    while (sigwait(&Signals, &Signal) != 0) {
    }
    try {
        Component.SetActive(false);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "%s: %s\n", kProgram, ErrorText(Error).c_str());
        return kFailed;
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    TOptions Options;
    if (!ParseOptions(argc, argv, Options)) {
        Usage();
        return kFailed;
    }
    enginetools::TEncryptionPassword Password;
    std::string Error;
    if (!enginetools::ReadEncryptionPassword(Options.PasswordFile, Password, Error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, Error.c_str());
        return kFailed;
    }
    // The signals are taken by sigwait only: every thread the engine starts
    // inherits the blocked mask.
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGINT);
    sigaddset(&Signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
    StartupBVXComponents();
    const int Status = Serve(Options, Password, Signals);
    ShutdownBVXComponents();
    std::fflush(stdout);
    return Status;
}
