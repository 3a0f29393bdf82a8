// The database server program: a server engine started through the engine
// component on a configuration folder, listening until SIGINT or SIGTERM.
//
//   run_server --config <folder> [--address <IPv4>] [--port <n>]
//              [--encryption-password-file <file>] [session and address options]
//
// The engine's encryption password (logins, encrypted connections and
// encrypted files) comes from that file or from BVX_ENCRYPTION_PASSWORD.
// The further options set the engine component's server settings, which
// raise a value below its minimum to that minimum (run_server --help).
// Once it listens it prints "listening on <address>:<port>" (the port the
// system picked for port 0), then the session settings in force. A signal
// stops the engine, which records the stop in the configuration's log, and
// the program ends with 0; a start that fails prints the engine's error and
// ends with 2, as does a usage error.
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/engine.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/net/serverengine.h"
#include "platform/system/strings.h"
#include "tools/encryptionpassword.h"

namespace {

using namespace dbengine;

// Turns the command line into a TOptions, checks it before the engine is touched, and then runs
// one server engine until a stop signal comes. main reads the encryption password and blocks the
// stop signals before it starts the components, so that Serve can wait for those signals with
// sigwait. Serve hands the options to the shared engine component, activates it, prints the
// address and the settings in force, and deactivates it after a signal. Engine errors come back
// from Serve as an exit status, so main still shuts the components down after a failed start.
constexpr const char* kProgram = "run_server";
constexpr int kOk = 0;
constexpr int kFailed = 2;

// Filled by ParseOptions and only read afterwards. An optional that stays unset means the option
// was absent, which differs from a given 0: "--thread-cache 0" is passed on to the component,
// while leaving the option out makes no call at all.
struct TOptions {
    std::string Config;
    std::string Address;
    // Used when --port is absent. Port 0 is accepted too, which is why Serve prints the engine's
    // listening port and not this value.
    int32_t Port = 12010;
    std::string PasswordFile;
    // The engine component's server settings; unset ones keep its defaults.
    std::optional<int32_t> SessionTimeout;
    std::optional<int32_t> DeadSessionInterval;
    std::optional<int32_t> DeadSessionExpiration;
    std::optional<int32_t> MaxDeadSessions;
    std::optional<int32_t> ThreadCacheSize;
    bool EncryptedOnly = false;
    // An empty argument still sets the optional, so it reaches the component as an empty list and
    // does not leave the default in place.
    std::optional<std::string> AuthorizedAddresses;
    std::optional<std::string> BlockedAddresses;
    bool Help = false;
};

// The format takes three strings in this order: the program name, the password option's name and
// the password help text. The defaults and minimums are plain text here and are not read from the
// engine, so a change to them there has to be repeated by hand. The 330 s is the sum of the
// default expiration and interval, 300 + 30.
void Usage(std::FILE* To) {
    std::fprintf(
        To,
        "usage: %s --config <folder> [--address <IPv4>] [--port <n>]\n"
        "                  [%s <file>]\n"
        "                  [--session-timeout <s>] [--dead-session-interval <s>]\n"
        "                  [--dead-session-expiration <s>] [--max-dead-sessions <n>]\n"
        "                  [--thread-cache <n>] [--encrypted-only]\n"
        "                  [--authorized-addresses <masks>] [--blocked-addresses <masks>]\n"
        "%s"
        "Server settings (a value below its minimum is raised to it):\n"
        "  --session-timeout <s>          drop a connection silent this long (default 180,\n"
        "                                 at least 60)\n"
        "  --dead-session-interval <s>    time between two checks for sessions whose\n"
        "                                 connection is gone (default 30, at least 30)\n"
        "  --dead-session-expiration <s>  keep such a session this long for its client\n"
        "                                 to reconnect (default 300, at least 10)\n"
        "  --max-dead-sessions <n>        keep at most this many such sessions (default 64,\n"
        "                                 at least 1)\n"
        "  --thread-cache <n>             connection threads kept for reuse (default 10,\n"
        "                                 at least 1)\n"
        "  --encrypted-only               refuse connections that are not encrypted\n"
        "  --authorized-addresses <masks> comma-separated IPv4 masks allowed to connect,\n"
        "                                 * standing for any run of characters (default *)\n"
        "  --blocked-addresses <masks>    comma-separated masks refused (default none)\n"
        "A vanished client:\n"
        "  A client that vanishes (killed, or its network gone) without logging out\n"
        "  leaves its session behind as a dead session, kept for a reconnect until the\n"
        "  expiration has passed and a check has run: up to expiration plus interval\n"
        "  (330 s by default). Until then its open transaction keeps its locks, and\n"
        "  another session's writes to those tables are refused with error 300 after\n"
        "  their lock retries (about 105 s, or a transaction's own time-out). An\n"
        "  administrator's REMOVE SERVER SESSION <id> rolls the session back and frees\n"
        "  its locks at once.\n",
        kProgram, enginetools::kEncryptionPasswordOption, enginetools::EncryptionPasswordUsage());
}

// Reads a whole decimal number from 0 to INT32_MAX and leaves Result untouched when it refuses.
// "90" gives 90, while "90s" stops strtol at the "s" and "-1" fails the range check. The minimums
// are not applied here, so "5" passes for a session timeout and is left to the component.
bool ParseCount(const std::string& Value, std::optional<int32_t>& Result) {
    char* End = nullptr;
    const long Count = std::strtol(Value.c_str(), &End, 10);
    // strtol reports 0 for text without digits, so the test for the end of the string is what
    // tells "abc" from "0". An empty text ends at once and needs its own test.
    if (Value.empty() || *End != '\0' || Count < 0 || Count > INT32_MAX) return false;
    Result = static_cast<int32_t>(Count);
    return true;
}

// Returns false for a usage error, and then Options may be partly filled. When an option is
// repeated, the later value replaces the earlier one.
bool ParseOptions(int argc, char** argv, TOptions& Options) {
    for (int i = 1; i < argc; ++i) {
        const std::string Arg = argv[i];
        if (Arg == "--help") {
            // Help ends the parsing at once, so --config is not required with it and later
            // arguments are not looked at.
            Options.Help = true;
            return true;
        }
        if (Arg == "--encrypted-only") {
            Options.EncryptedOnly = true;
            continue;
        }
        // From here on an option needs a value, so one in last place is an error. The next
        // argument is consumed whatever it looks like: "--config --help" names a folder "--help".
        if (i + 1 >= argc) return false;
        const std::string Value = argv[++i];
        if (Arg == "--session-timeout") {
            if (!ParseCount(Value, Options.SessionTimeout)) return false;
        } else if (Arg == "--dead-session-interval") {
            if (!ParseCount(Value, Options.DeadSessionInterval)) return false;
        } else if (Arg == "--dead-session-expiration") {
            if (!ParseCount(Value, Options.DeadSessionExpiration)) return false;
        } else if (Arg == "--max-dead-sessions") {
            if (!ParseCount(Value, Options.MaxDeadSessions)) return false;
        } else if (Arg == "--thread-cache") {
            if (!ParseCount(Value, Options.ThreadCacheSize)) return false;
        } else if (Arg == "--authorized-addresses") {
            Options.AuthorizedAddresses = Value;
        } else if (Arg == "--blocked-addresses") {
            Options.BlockedAddresses = Value;
        } else if (Arg == "--config") {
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
    // Serve looks at the last character of the folder name, so an empty one must not get past this
    // point.
    return !Options.Config.empty();
}

// A comma-separated list of address masks as the component's list.
platform::TStringList Masks(const std::string& Text) {
    platform::TStringList List;
    // Empty parts are dropped and blanks are kept. For "a,,b" Start goes 0, 2, 3: the first pass
    // adds "a", the second finds the comma at Start and adds nothing, the third takes the end of
    // the text, 4, as its comma and adds "b". Start is then 5, past the size, and the loop ends.
    size_t Start = 0;
    while (Start <= Text.size()) {
        const size_t Comma = std::min(Text.find(',', Start), Text.size());
        if (Comma > Start) List.Add(Text.substr(Start, Comma - Start));
        Start = Comma + 1;
    }
    return List;
}

// Calls a setter only for an option that was given, so the component's own defaults stand for the
// others. Serve calls it before activation, together with the address and the port.
void ApplyServerSettings(const TOptions& Options, TBVXEngine& Component) {
    if (Options.SessionTimeout) Component.SetServerSessionTimeout(*Options.SessionTimeout);
    if (Options.DeadSessionInterval)
        Component.SetServerDeadSessionInterval(*Options.DeadSessionInterval);
    if (Options.DeadSessionExpiration)
        Component.SetServerDeadSessionExpiration(*Options.DeadSessionExpiration);
    if (Options.MaxDeadSessions) Component.SetServerMaxDeadSessions(*Options.MaxDeadSessions);
    if (Options.ThreadCacheSize) Component.SetServerThreadCacheSize(*Options.ThreadCacheSize);
    if (Options.EncryptedOnly) Component.SetServerEncryptedOnly(true);
    if (Options.AuthorizedAddresses)
        Component.SetServerAuthorizedAddresses(Masks(*Options.AuthorizedAddresses));
    if (Options.BlockedAddresses)
        Component.SetServerBlockedAddresses(Masks(*Options.BlockedAddresses));
}

std::string Joined(const std::vector<std::string>& List) {
    std::string Text;
    for (const std::string& Each : List) Text += (Text.empty() ? "" : ",") + Each;
    return Text;
}

// The session settings the running engine holds, after the minimums.
void PrintServerSettings(const TBVXServerEngineManager& Server) {
    std::printf(
        "session timeout %d s, dead-session interval %d s, expiration %d s, at most %d kept, "
        "thread cache %d, encrypted only %s, authorized addresses '%s', blocked addresses '%s'\n",
        Server.ServerSessionTimeout, Server.ServerDeadSessionInterval,
        Server.ServerDeadSessionExpiration, Server.ServerMaxDeadSessions,
        Server.ServerThreadCacheSize, Server.ServerEncryptedOnly ? "yes" : "no",
        Joined(Server.ServerAuthorizedAddresses).c_str(),
        Joined(Server.ServerBlockedAddresses).c_str());
}

// The engine error's text as the engine writes it, with its number.
std::string ErrorText(const std::exception& Error) {
    // Both engine exception types carry a code and a message but are tested separately, the
    // component's first. Another exception has no number, and its what() text is used as it is.
    if (const auto* Component = dynamic_cast<const EBVXError*>(&Error))
        return BVXErrorMessageText(Component->ErrorCode, Component->ErrorMsg);
    if (const auto* Raised = dynamic_cast<const EBVXException*>(&Error))
        return BVXErrorMessageText(Raised->ErrorCode, Raised->ErrorMsg);
    return Error.what();
}

int Serve(const TOptions& Options, const enginetools::TEncryptionPassword& Password,
          const sigset_t& Signals) {
    // The reference is to the engine component that StartupBVXComponents made ready, so Serve must
    // run between that call and ShutdownBVXComponents.
    TBVXEngine& Component = *dbengine::Engine();
    std::string Folder = Options.Config;
    if (Folder.back() != '/') Folder += '/';
    std::error_code Ignored;
    // The error_code overload does not throw, which matters because this call stands outside the
    // try block. Its result is not examined.
    std::filesystem::create_directories(Folder, Ignored);
    try {
        Component.SetEngineType(TBVXEngineType::etServer);
        if (Password.Given) Component.SetEncryptionPassword(Password.Password);
        Component.SetConfigPath(Folder);
        Component.SetServerAddress(Options.Address);
        Component.SetServerPort(Options.Port);
        ApplyServerSettings(Options, Component);
        // Activation comes last because the calls above supply the configuration the server starts
        // with. An exception from one of those setters ends in the same message and status as a
        // failed activation.
        Component.SetActive(true);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "%s: %s\n", kProgram, ErrorText(Error).c_str());
        return kFailed;
    }
    // The listening port and the settings after the minimums are known to the running server
    // manager, not to the options. Should the cast give null, port 0 is printed and the settings
    // line is left out.
    auto* Server = dynamic_cast<TBVXServerEngineManager*>(Component.EngineManager());
    const std::string Address = Options.Address.empty() ? "0.0.0.0" : Options.Address;
    std::printf("listening on %s:%d\n", Address.c_str(), Server ? Server->GetListeningPort() : 0);
    if (Server) PrintServerSettings(*Server);
    // Output to a pipe or file is buffered, and the wait below may last for days. Without the
    // flush a program that waits for the port line would not see it.
    std::fflush(stdout);
    int Signal = 0;
    // sigwait returns nonzero on an error, in which case the wait is repeated. Which of the two
    // signals arrived makes no difference to the stop.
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
        Usage(stderr);
        return kFailed;
    }
    if (Options.Help) {
        Usage(stdout);
        return kOk;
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
    // The set must be initialised before signals are added to it. The same set serves the mask
    // here and the sigwait in Serve, so a further stop signal needs adding only here.
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGINT);
    sigaddset(&Signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
    // Must stay below the mask call, since a thread started earlier would not inherit the blocked
    // signals and could be the one a SIGTERM is delivered to, ending the process without a clean
    // stop.
    StartupBVXComponents();
    const int Status = Serve(Options, Password, Signals);
    ShutdownBVXComponents();
    std::fflush(stdout);
    return Status;
}
