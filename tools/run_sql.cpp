// The SQL driver: runs statements and driver commands from a file or from
// standard input through a local session on a configuration folder, or a
// remote session on a database server, and prints result rows and errors in
// a stable text form for tests.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/localsession.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/catalog/config.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/values.h"
#include "dbengine/net/remotesession.h"
#include "platform/net/sockets.h"
#include "tools/encryptionpassword.h"
#include "tools/sqlscript.h"

namespace {

using namespace dbengine;
using runsql::TLiteral;
using runsql::TScriptItem;
using runsql::TScriptReader;

// Reads a script item by item and runs each one against a database, either through the engine's
// managers or, with --components, through its component layer. main parses the options and opens
// the input, then takes a TDriver through Start, Run and Finish in that order. Start builds the
// engine, session and database, Run converts each item to the engine's text and prints results or
// errors, and Finish takes everything down again. TTerminalText stands at the border: text is
// converted once on its way in and once on its way out. A failed item does not end the run but is
// remembered for the exit status.
constexpr const char* kProgram = "run_sql";
// The database that serves statements while no other database is current.
constexpr const char* kConfigurationDatabase = "Configuration";
// The code of a failure that is not the engine's own error.
constexpr int32_t kOtherErrorCode = 9999;

// Exit statuses.
constexpr int kOk = 0;
// main returns this also when every statement succeeded but the final logout or stop reported an
// error.
constexpr int kFailed = 1;  // a statement or command failed
constexpr int kUsage = 2;   // usage error, or the engine, session or login did not start

// The format takes two strings, the program name and the password help text. A literal percent
// sign added to the text would have to be doubled.
void Usage(FILE* To) {
    std::fprintf(
        To,
        "usage: %s (--config <folder> | --server <address>:<port> [--encrypted]\n"
        "               [--compression <level>]) [--user <name>] [--password <text>]\n"
        "               [--encryption-password-file <file>] [--database <name>]\n"
        "               [--encoding <name>] [--echo] [--components] [<file>]\n"
        "Runs SQL statements and driver commands from <file>, or from standard input,\n"
        "through a local session on the configuration folder <folder> (a missing or\n"
        "empty folder gets a fresh configuration), or through a remote session on the\n"
        "database server at <address>:<port> (an IPv4 address or a host name, and the\n"
        "TCP port the server listens on). It logs in as <name> (default: the\n"
        "built-in administrator with its default password), makes <name> of\n"
        "--database the current database (without it, statements run through the\n"
        "database \"Configuration\"), runs each statement in order and logs out.\n"
        "\n"
        "Text:\n"
        "  The engine holds text as single-byte Windows-1252. --encoding names the\n"
        "  terminal's encoding of the input, the output and the options: utf-8 (the\n"
        "  default) or windows-1252 (also 1252 or cp1252). Input is converted to\n"
        "  Windows-1252 before the engine sees it, and every text the engine gives\n"
        "  back is converted to the terminal's encoding. A statement or command\n"
        "  holding a character that Windows-1252 lacks (or bytes that are not valid\n"
        "  UTF-8) is refused with the engine's error 1011 and is not run.\n"
        "\n"
        "Input:\n"
        "  A statement ends at a line whose last non-blank text is the delimiter\n"
        "  (default \";\"), which is not sent with it, unless the engine reads that\n"
        "  delimiter as part of a string literal (strings may span lines), a quoted\n"
        "  identifier or a comment (\"--\" to the end of the line, or /* ... */);\n"
        "  text left at the end of the input is the last statement. A UTF-8\n"
        "  byte-order mark at the very start of the input is skipped. Write\n"
        "  procedure, function and trigger bodies that hold \";\" after\n"
        "  \".delimiter //\", end them with \"//\" and go back with \".delimiter ;\".\n"
        "  Outside a statement a line starting with \"--\" is a\n"
        "  comment and blank lines are skipped; a line starting with \".\" is a\n"
        "  command (the delimiter may end it):\n"
        "  .database <name>        open that database and make it current (names\n"
        "                          here may be quoted with \"\" or [])\n"
        "  .start [<table>, ...]   START TRANSACTION on the current database (no\n"
        "                          tables: every table), waiting without limit\n"
        "  .commit [NO FLUSH]      COMMIT the transaction, its writes flushed to\n"
        "                          disk unless NO FLUSH is given\n"
        "  .rollback               ROLLBACK the transaction\n"
        "  .call <procedure>(<value>, ...)\n"
        "                          prepare the procedure, give its parameters the\n"
        "                          values in their order (SQL literals: numbers,\n"
        "                          'strings', NULL, TRUE, FALSE, DATE '...', TIME\n"
        "                          '...', TIMESTAMP '...'), execute it, print its\n"
        "                          result set and then each output parameter as\n"
        "                          <name> = <value>\n"
        "  .delimiter <text>       the delimiter from now on\n"
        "  .quit                   end the input\n"
        "\n"
        "Output (standard output):\n"
        "  --echo first prints each statement or command as read, its lines\n"
        "  prefixed \"> \". A query prints its column names joined by \" | \", one\n"
        "  line per row (values joined by \" | \", NULL written NULL) and \"(<n>\n"
        "  rows)\"; another statement prints \"OK (<n> rows affected)\"; a command its\n"
        "  output and \"OK\"; a failure \"ERROR <code>: <message>\", and the run goes on.\n"
        "\n"
        "For users of other SQL shells:\n"
        "  Rows of a result are chosen with RANGE <first> [TO <last>] after ORDER BY\n"
        "  (rows counted from 1; \"LIMIT 3 OFFSET 1\" is \"RANGE 2 TO 4\"), not LIMIT.\n"
        "  A missing value is found with IS NULL or IS NOT NULL: \"= NULL\" is refused.\n"
        "  Names of tables, columns and other objects have at most 40 characters.\n"
        "\n"
        "Server:\n"
        "  --server replaces --config: the statements and commands run on the server,\n"
        "  and the output is the same as through a local session on the server's\n"
        "  configuration folder. --encrypted encrypts every message with the\n"
        "  encryption password (below; without one it warns that the built-in\n"
        "  default is in use); --compression compresses messages at <level> (0, the\n"
        "  default, to 9). A server that cannot be reached fails the start with\n"
        "  error 1100; a connection lost later fails the statement with 1101 (or\n"
        "  1100 when the server cannot be reached again), and the run goes on.\n"
        "\n"
        "Components:\n"
        "  --components runs the statements through the engine, session, database\n"
        "  and query components instead of the session directly: rows are read by\n"
        "  walking the query's fields, .database, .start, .commit and .rollback go\n"
        "  through a database component, and .call through the session beneath. The\n"
        "  output is the same. With --server the session component is remote.\n"
        "\n"
        "%s"
        "  With --server the password is the remote session's, which must be the\n"
        "  server's; with --config it is the local engine's.\n"
        "\n"
        "Exit status: 0 when every statement and command succeeded, 1 when any\n"
        "failed, 2 on a usage error or when the engine, session or login cannot start.\n",
        kProgram, enginetools::EncryptionPasswordUsage());
}

struct TOptions {
    std::string ConfigFolder;
    // --server: the server's host name or IPv4 address, and its port (0: a
    // local session on ConfigFolder).
    std::string ServerHost;
    // Also the switch between the two kinds of session: a nonzero port means remote throughout the
    // driver. ParseServer therefore refuses port 0.
    int32_t ServerPort = 0;
    bool Encrypted = false;
    int32_t Compression = 0;
    std::string User = "Administrator";
    // Applies only while --user is absent. ParseOptions clears it when a user is named without a
    // password.
    std::string Password = BVX_ADMINISTRATOR_PASSWORD;
    std::string Database;
    bool Utf8 = true;  // the terminal's encoding: UTF-8, else Windows-1252
    bool Echo = false;
    bool Components = false;  // through the engine's components
    std::string File;         // empty: standard input
    bool Help = false;
    std::string PasswordFile;  // --encryption-password-file
    // The encryption password given, read once the options are parsed.
    enginetools::TEncryptionPassword EncryptionPassword;
};

// "<address>:<port>" into its parts; false when it is not that.
bool ParseServer(const std::string& Text, std::string& Host, int32_t& Port) {
    // Searching from the right splits at the last colon, so "localhost:12010" has its colon at 9
    // and gives the host "localhost" and the port 12010. An empty host or an empty port is
    // refused. Host and Port are written only after all checks have passed.
    const size_t Colon = Text.rfind(':');
    if (Colon == std::string::npos || Colon == 0 || Colon + 1 == Text.size()) return false;
    int64_t Number = 0;
    for (size_t i = Colon + 1; i < Text.size(); ++i) {
        if (Text[i] < '0' || Text[i] > '9') return false;
        Number = Number * 10 + (Text[i] - '0');
        // The limit is tested after each digit, so a very long number is refused before it can
        // overflow: "65536" fails at its fifth digit. Leading zeros are harmless, and "00080"
        // gives 80.
        if (Number > 65535) return false;
    }
    if (Number == 0) return false;
    Host = Text.substr(0, Colon);
    Port = static_cast<int32_t>(Number);
    return true;
}

// Whether --server names the server by its IPv4 address (else by its host
// name, which the session looks up).
bool IsDottedAddress(const std::string& Host) {
    return platform::ParseIPv4Address(Host) != platform::kNoAddress;
}

// False (after a message) when the command line is not the usage.
bool ParseOptions(int argc, char** argv, TOptions& Options) {
    // These two flags put off the decision about the default password until the loop is done, so
    // the order of --user and --password does not matter.
    bool UserGiven = false;
    bool PasswordGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string Arg = argv[i];
        // Takes the argument after the current option and moves i past it, so the loop does not
        // read it as an option of its own. It works through the captured i and Arg. A value that
        // itself begins with "-" is accepted.
        const auto Value = [&](std::string& Into) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a value\n", kProgram, Arg.c_str());
                return false;
            }
            Into = argv[++i];
            return true;
        };
        if (Arg == "--help") {
            Options.Help = true;
        } else if (Arg == "--config") {
            if (!Value(Options.ConfigFolder)) return false;
        } else if (Arg == "--server") {
            std::string Server;
            if (!Value(Server)) return false;
            if (!ParseServer(Server, Options.ServerHost, Options.ServerPort)) {
                std::fprintf(stderr, "%s: --server needs <address>:<port>, not %s\n", kProgram,
                             Server.c_str());
                return false;
            }
        } else if (Arg == "--encrypted") {
            Options.Encrypted = true;
        } else if (Arg == "--compression") {
            std::string Level;
            if (!Value(Level)) return false;
            // The level is one digit, so "10" is refused by its length and "7" becomes '7' - '0' =
            // 7. The test also keeps signs and blanks out.
            if (Level.size() != 1 || Level[0] < '0' || Level[0] > '9') {
                std::fprintf(stderr, "%s: --compression needs a level from 0 to 9\n", kProgram);
                return false;
            }
            Options.Compression = Level[0] - '0';
        } else if (Arg == "--user") {
            if (!Value(Options.User)) return false;
            UserGiven = true;
        } else if (Arg == "--password") {
            if (!Value(Options.Password)) return false;
            PasswordGiven = true;
        } else if (Arg == enginetools::kEncryptionPasswordOption) {
            if (!Value(Options.PasswordFile)) return false;
        } else if (Arg == "--database") {
            if (!Value(Options.Database)) return false;
        } else if (Arg == "--encoding") {
            std::string Name;
            if (!Value(Name)) return false;
            // Only ASCII letters are lowered, by adding 32 to their code ('U' 85 becomes 'u' 117),
            // so "UTF-8" and "Cp1252" match whatever the locale.
            for (char& C : Name)
                if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
            if (Name == "utf-8" || Name == "utf8") {
                Options.Utf8 = true;
            } else if (Name == "windows-1252" || Name == "1252" || Name == "cp1252") {
                Options.Utf8 = false;
            } else {
                std::fprintf(stderr, "%s: unknown encoding %s (utf-8 or windows-1252)\n", kProgram,
                             Name.c_str());
                return false;
            }
        } else if (Arg == "--echo") {
            Options.Echo = true;
        } else if (Arg == "--components") {
            // The test below wants more than one character, so a lone "-" is not an option but is
            // taken as the name of an input file.
            Options.Components = true;
        } else if (Arg.size() > 1 && Arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", kProgram, Arg.c_str());
            return false;
        } else if (Options.File.empty()) {
            Options.File = Arg;
        } else {
            std::fprintf(stderr, "%s: more than one input file\n", kProgram);
            return false;
        }
    }
    // Help skips the checks below but not those in the loop: an unknown option beside --help is
    // still a usage error, and neither --config nor --server is needed.
    if (Options.Help) return true;
    const bool Remote = Options.ServerPort != 0;
    // The checks from here on look at combinations of options, so they can run only when the whole
    // command line has been read.
    if (Remote && !Options.ConfigFolder.empty()) {
        std::fprintf(stderr, "%s: --config and --server exclude each other\n", kProgram);
        return false;
    }
    if (!Remote && Options.ConfigFolder.empty()) {
        std::fprintf(stderr, "%s: --config <folder> or --server <address>:<port> is required\n",
                     kProgram);
        return false;
    }
    if (!Remote && (Options.Encrypted || Options.Compression != 0)) {
        std::fprintf(stderr, "%s: --encrypted and --compression need --server\n", kProgram);
        return false;
    }
    // Another user has no default password.
    if (UserGiven && !PasswordGiven) Options.Password.clear();
    std::string Error;
    // Read last, when the command line is known to be usable. A password that cannot be read
    // counts as a usage error and ends the program before an engine exists.
    if (!enginetools::ReadEncryptionPassword(Options.PasswordFile, Options.EncryptionPassword,
                                             Error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, Error.c_str());
        return false;
    }
    // Only a warning: parsing still succeeds and the session is opened with encryption on.
    if (Options.Encrypted && !Options.EncryptionPassword.Given)
        std::fprintf(stderr,
                     "%s: warning: --encrypted without an encryption password (%s or %s) "
                     "enciphers with the built-in default, which every copy knows\n",
                     kProgram, enginetools::kEncryptionPasswordVariable,
                     enginetools::kEncryptionPasswordOption);
    return true;
}

// The code and one-line message of a failure.
struct TFailure {
    // Stays at 9999 unless FailureOf finds one of the engine's exception types.
    int32_t Code = kOtherErrorCode;
    std::string Message;
};

// Sorts an exception by its type: the engine's and the component layer's errors carry their own
// code and text, and others give what() with 9999. A text refused by the conversion would also end
// up as 9999 here, so Run and StartFailed look for ETextRefused first.
TFailure FailureOf(const std::exception& Error) {
    TFailure Failure;
    if (const auto* Engine = dynamic_cast<const EBVXException*>(&Error)) {
        Failure.Code = Engine->ErrorCode;
        Failure.Message = Engine->ErrorMsg;
    } else if (const auto* Component = dynamic_cast<const EBVXError*>(&Error)) {
        Failure.Code = Component->ErrorCode;
        Failure.Message = Component->ErrorMsg;
    } else {
        Failure.Message = Error.what();
    }
    // Messages may span lines, while the output promises one line per failure, which the tests
    // compare.
    Failure.Message = runsql::OneLine(Failure.Message);
    return Failure;
}

// A failure of the driver's own, before the engine is asked.
// Whether Argument is the words NO FLUSH (any case, any blanks between).
bool IsNoFlush(const std::string& Argument) {
    // Builds the words in upper case with one blank between them and compares the result. For "
    // no \t flush" Blank is set before "no", but Words is still empty, so no blank is written. The
    // run before "flush" then adds a single one, giving "NO FLUSH". "NOFLUSH" stays one word and
    // does not match.
    std::string Words;
    bool Blank = true;
    for (const char C : Argument) {
        const auto U = static_cast<uint8_t>(C);
        if (U == ' ' || U == '\t') {
            Blank = true;
            continue;
        }
        // The blank is written when the next word begins and not when blanks are met, so blanks at
        // the end leave no trace.
        if (Blank && !Words.empty()) Words += ' ';
        Blank = false;
        Words += static_cast<char>(U >= 'a' && U <= 'z' ? U - 'a' + 'A' : U);
    }
    return Words == "NO FLUSH";
}

// Raised by the driver for a wrong command, a missing current database or a folder it cannot make.
// It has no engine code, so FailureOf reports it with 9999.
class EDriverError : public std::exception {
  public:
    explicit EDriverError(std::string AMessage) : Message(std::move(AMessage)) {}
    const char* what() const noexcept override { return Message.c_str(); }

  private:
    std::string Message;
};

// A character of the input that the engine's code page lacks: the engine's
// value error 1011, its message already in the terminal's encoding.
class ETextRefused : public std::exception {
  public:
    // Character arrives in the terminal's encoding and is placed in the message unchanged. The
    // finished message must therefore be written without another conversion, which is why Run and
    // StartFailed handle this type apart from the rest.
    explicit ETextRefused(const std::string& Character)
        : Message(FormatErrorMessage(TBVXErrorMessage::ValueError,
                                     {"value", Character, "A conversion error occurred"})) {}
    const char* what() const noexcept override { return Message.c_str(); }

    // Public so that the handlers can join it to the error code directly.
    std::string Message;
};

// Text between the terminal's encoding and the engine's single-byte code
// page (Windows-1252).
class TTerminalText {
  public:
    explicit TTerminalText(bool AUtf8) : Utf8(AUtf8) {}

    // Terminal text as the engine's; raises ETextRefused, naming the first
    // character the code page lacks.
    std::string ToEngine(const std::string& Text) const {
        std::string Engine;
        std::string Refused;
        // The conversion covers the whole text or fails. With UTF-8, "é" (C3 A9) becomes the
        // single byte E9, while "Ā" has no place in Windows-1252 and is refused.
        if (!runsql::TerminalToEngine(Text, Utf8, Engine, Refused)) throw ETextRefused(Refused);
        return Engine;
    }

    // The engine's text in the terminal's encoding.
    std::string ToTerminal(const std::string& Text) const {
        return runsql::EngineToTerminal(Text, Utf8);
    }

  private:
    bool Utf8;
};

// A prepared statement or procedure with the cursor it gave; the cursor goes
// first.
template <class TManager>
struct TPrepared {
    // Members are destroyed in the reverse of their declaration, so Cursor must stay below
    // Manager. With the two swapped, the manager would be gone while its cursor still existed.
    std::unique_ptr<TManager> Manager;
    std::unique_ptr<TBVXCursor> Cursor;
};

// The query through which --components runs statements; it answers the
// engine's text of a field's value in the active record, as the session's
// own rows are printed.
class TDriverQuery : public TBVXQuery {
  public:
    using TBVXQuery::TBVXQuery;
    std::string ValueText(const platform::TField& Field) {
        // Field numbers count from 1 and the row's columns from 0, so field 1 reads column 0. The
        // value comes from the buffer of the active record, so the query has to stand on a row.
        TBVXValue& Value = ColumnValue(BufferRow(GetActiveRecordBuffer()), Field.FieldNo() - 1);
        return Value.IsNull() ? std::string("NULL") : Value.GetAsString();
    }
    // The column names of the last result, known as soon as the result's
    // cursor opened, also when reading its first rows then failed.
    std::vector<std::string> ColumnNames;

  protected:
    void InternalInitFieldDefs() override {
        // The inherited method has to run first, because it fills the field definitions whose
        // names are copied below. The copy is kept apart from them so that RunComponentStatement
        // can still print a heading after a failed ExecSQL.
        TBVXQuery::InternalInitFieldDefs();
        ColumnNames.clear();
        for (int32_t i = 0; i < FieldDefs().Count(); ++i)
            ColumnNames.push_back(FieldDefs().Items(i)->Name());
    }
};

// Works in one of two ways, chosen by Options.Components and fixed for its lifetime. The direct
// way uses Engine, Session and Database, while the component way uses Form and the components
// beneath it, and the other set stays null. Start must succeed before Run is called. Finish may
// follow at any point, also after a Start that stopped halfway, and may be called again.
class TDriver {
  public:
    explicit TDriver(const TOptions& AOptions) : Options(AOptions), Terminal(AOptions.Utf8) {}
    // Covers a path that leaves without an explicit Finish. After one this does nothing, since
    // Finish clears what it has taken down.
    ~TDriver() { Finish(); }
    // A copy would hold the same raw database pointer.
    TDriver(const TDriver&) = delete;
    TDriver& operator=(const TDriver&) = delete;

    // Starts the engine, opens the session, logs in and opens the first
    // database; false after a message on standard error.
    bool Start() {
        if (Options.Components) return StartComponents();
        try {
            Engine = TBVXEngineManager::ClassType().Create();
            // The local engine's password; a remote session copies it.
            if (Options.EncryptionPassword.Given)
                Engine->Settings->SetEncryptionPassword(Options.EncryptionPassword.Password);
            // The password is set above and before any session exists, because a remote session
            // takes its copy from the engine's settings.
            Engine->Start();
            if (Options.ServerPort != 0) {
                auto Remote = std::make_unique<TBVXRemoteSessionManager>(Engine.get(), false);
                if (!IsDottedAddress(Options.ServerHost))
                    Remote->RemoteHost = Options.ServerHost;
                else
                    Remote->RemoteAddress = Options.ServerHost;
                Remote->RemotePort = Options.ServerPort;
                // Host, port, encryption and compression are all set before Open, which needs them
                // to reach the server.
                Remote->SetRemoteEncryption(Options.Encrypted);
                Remote->SetRemoteCompression(Options.Compression);
                // Stored before Open is called, so that Finish finds the session and closes it
                // even when opening or logging in fails.
                Session = std::move(Remote);
            } else {
                auto Local = std::make_unique<TBVXLocalSessionManager>(Engine.get(), false);
                Local->Settings->SetConfigPath(ConfigPath());
                Session = std::move(Local);
            }
            // The process id sets runs apart: process 4711 opens its session as "run_sql:4711".
            Session->Open(std::string(kProgram) + ":" + std::to_string(::getpid()), kProgram, "");
        } catch (const std::exception& Error) {
            return StartFailed("cannot open the session", Error);
        }
        try {
            // Converting the name or password can itself raise ETextRefused. It is caught below
            // like an engine error, and StartFailed tells the two apart.
            Session->Login(Terminal.ToEngine(Options.User), Terminal.ToEngine(Options.Password));
        } catch (const std::exception& Error) {
            return StartFailed("cannot log in", Error);
        }
        const std::string First =
            Options.Database.empty() ? std::string(kConfigurationDatabase) : Options.Database;
        try {
            Database = Session->OpenDatabase(Terminal.ToEngine(First), LOCK_SHARED);
        } catch (const std::exception& Error) {
            return StartFailed("cannot open the database " + First, Error);
        }
        return true;
    }

    // Runs every statement and command of In; false when any failed.
    bool Run(std::istream& In) {
        TScriptReader Reader(In);
        TScriptItem Item;
        bool AllDone = true;
        // Next fills Item until the input ends. An item that fails only clears AllDone, so the
        // items after it still run.
        while (Reader.Next(Item)) {
            // The echo is the input as read, already in the terminal's encoding.
            if (Options.Echo)
                for (const std::string& Line : Item.Lines) WriteLine("> " + Line);
            // Tested before the conversion and outside the try block: .quit prints no "OK", and
            // what follows it is not read. Earlier failures still count in the result.
            if (Item.IsCommand && Lower(Item.Command) == "quit") break;
            try {
                // The conversion works on a copy and covers all three texts before anything runs,
                // so an item with a refused character has no effect on the database.
                TScriptItem Engine = Item;
                Engine.Text = Terminal.ToEngine(Item.Text);
                Engine.Command = Terminal.ToEngine(Item.Command);
                Engine.Argument = Terminal.ToEngine(Item.Argument);
                if (Engine.IsCommand)
                    RunCommand(Engine, Reader);
                else
                    RunStatement(Engine.Text);
            } catch (const ETextRefused& Refused) {
                WriteLine("ERROR " + std::to_string(ErrorCodeOf(TBVXErrorMessage::ValueError)) +
                          ": " + Refused.Message);
                AllDone = false;
            } catch (const std::exception& Error) {
                const TFailure Failure = FailureOf(Error);
                Out("ERROR " + std::to_string(Failure.Code) + ": " + Failure.Message);
                AllDone = false;
            } catch (...) {
                // Keeps an exception that does not derive from std::exception from ending the run
                // without a result line.
                Out("ERROR " + std::to_string(kOtherErrorCode) + ": an unknown failure");
                AllDone = false;
            }
            // Flushed after each item, so a reader on a pipe sees a result before the next
            // statement, which may wait long for a lock.
            std::fflush(stdout);
        }
        return AllDone;
    }

    // Closes the database, logs out, closes the session and stops the engine;
    // false after a message on standard error when any of it failed.
    bool Finish() {
        bool Done = true;
        // Runs one part of the shutdown and turns an exception into a message, so a failure in one
        // part does not keep the later ones from being tried. It also keeps these exceptions from
        // leaving the destructor.
        const auto Step = [&](const char* What, const auto& Body) {
            try {
                Body();
            } catch (const std::exception& Error) {
                const TFailure Failure = FailureOf(Error);
                std::fprintf(stderr, "%s: %s: ERROR %d: %s\n", kProgram, What, Failure.Code,
                             Terminal.ToTerminal(Failure.Message).c_str());
                Done = false;
            }
        };
        if (Components) {
            // The raw pointers are cleared first because destroying Form destroys the components
            // they point to.
            Step("closing the database", [&] {
                Query = nullptr;
                DatabaseComponent = nullptr;
                Form.reset();
            });
            // Comes after the components are gone, since they work through the engine that this
            // call shuts down.
            Step("stopping the engine", [&] { ShutdownBVXComponents(); });
            Components = false;
        }
        if (Session) {
            // The order undoes that of Start: database, login, session, and last the engine that
            // the session was created on. Each pointer is cleared or reset even when its step
            // failed, so a second Finish does not try again.
            if (Database) Step("closing the database", [&] { Session->CloseDatabase(Database); });
            Database = nullptr;
            Step("logging out", [&] { Session->Logout(); });
            Step("closing the session", [&] { Session->Close(); });
            Session.reset();
        }
        if (Engine) {
            Step("stopping the engine", [&] { Engine->Stop(); });
            Engine.reset();
        }
        return Done;
    }

  private:
    // Always returns false, so that a caller can report and leave in one statement. What is
    // printed as it stands, because the database name in it is already in the terminal's encoding.
    bool StartFailed(const std::string& What, const std::exception& Error) {
        if (const auto* Refused = dynamic_cast<const ETextRefused*>(&Error)) {
            std::fprintf(stderr, "%s: %s: ERROR %d: %s\n", kProgram, What.c_str(),
                         ErrorCodeOf(TBVXErrorMessage::ValueError), Refused->Message.c_str());
            return false;
        }
        const TFailure Failure = FailureOf(Error);
        std::fprintf(stderr, "%s: %s: ERROR %d: %s\n", kProgram, What.c_str(), Failure.Code,
                     Terminal.ToTerminal(Failure.Message).c_str());
        return false;
    }

    // A line of the engine's text, written in the terminal's encoding.
    void Out(const std::string& Line) const { WriteLine(Terminal.ToTerminal(Line)); }

    // A line already in the terminal's encoding.
    static void WriteLine(const std::string& Line) {
        // Written by length and not as a C string, so a zero byte within a value does not cut the
        // line short.
        std::fwrite(Line.data(), 1, Line.size(), stdout);
        std::fputc('\n', stdout);
    }

    // Changes ASCII letters only. Bytes above 127, such as accented letters in either encoding,
    // stay as they are.
    static std::string Lower(std::string Text) {
        for (char& C : Text)
            if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
        return Text;
    }

    // The one place that finds the current database for both ways of working, and it raises
    // EDriverError where there is none. The reference holds only until the next .database command,
    // so callers should not keep it.
    TBVXDatabaseManager& Current() {
        if (Options.Components) {
            if (!DatabaseComponent || !DatabaseComponent->DatabaseManager())
                throw EDriverError("no database is open");
            return *DatabaseComponent->DatabaseManager();
        }
        if (!Database) throw EDriverError("no database is open");
        return *Database;
    }

    // The configuration folder, made when missing (a local session makes a
    // fresh configuration in an empty folder but makes no folder), with its
    // separator at the end.
    std::string ConfigPath() const {
        std::error_code Failed;
        // An existing folder is not an error, so Failed is set only when the folder is really
        // unavailable.
        std::filesystem::create_directories(Options.ConfigFolder, Failed);
        if (Failed)
            throw EDriverError("cannot make the folder " + Options.ConfigFolder + " (" +
                               Failed.message() + ")");
        std::string Folder = Options.ConfigFolder;
        // ParseOptions has made sure that the folder name is not empty, so back() is valid.
        // "/tmp/db" becomes "/tmp/db/", and a name that already ends in either kind of slash is
        // kept.
        if (Folder.back() != '/' && Folder.back() != '\\') Folder += '/';
        return Folder;
    }

    // --components: the engine component on the folder (or a remote session
    // component on the server), a session component logged in as the user, a
    // database component on the first database and the query that runs the
    // statements.
    bool StartComponents() {
        try {
            StartupBVXComponents();
            // Set only once the startup has returned, because Finish takes this flag as the sign
            // that ShutdownBVXComponents is due.
            Components = true;
            // The session component takes the engine's password for its local
            // and its remote settings.
            if (Options.EncryptionPassword.Given)
                dbengine::Engine()->SetEncryptionPassword(Options.EncryptionPassword.Password);
            Form = std::make_unique<platform::TComponent>(nullptr);
            // Owned by Form and not deleted here. The same holds for the query below, while
            // database components belong to this session component.
            SessionComponent = new TBVXSession(Form.get());
            if (Options.ServerPort != 0) {
                SessionComponent->SetSessionType(TBVXSessionType::stRemote);
                if (!IsDottedAddress(Options.ServerHost))
                    SessionComponent->SetRemoteHost(Options.ServerHost);
                else
                    SessionComponent->SetRemoteAddress(Options.ServerHost);
                SessionComponent->SetRemotePort(Options.ServerPort);
                SessionComponent->SetRemoteEncryption(Options.Encrypted);
                SessionComponent->SetRemoteCompression(Options.Compression);
            } else {
                dbengine::Engine()->SetConfigPath(ConfigPath());
            }
            // The query is given the same name further down, which ties it to this session. The
            // two have to stay equal.
            SessionComponent->SetSessionName(kProgram);
            SessionComponent->SetLoginUser(Terminal.ToEngine(Options.User));
            SessionComponent->SetLoginPassword(Terminal.ToEngine(Options.Password));
            // The settings above must be complete by now, since connecting opens the session and
            // logs in with them.
            SessionComponent->SetConnected(true);
        } catch (const std::exception& Error) {
            return StartFailed("cannot open the session", Error);
        }
        const std::string First =
            Options.Database.empty() ? std::string(kConfigurationDatabase) : Options.Database;
        try {
            OpenDatabaseComponent(Terminal.ToEngine(First));
            // Created after the first database component, because it needs that component's name.
            // This is why OpenDatabaseComponent has to cope with a null Query.
            Query = new TDriverQuery(Form.get());
            Query->SetSessionName(kProgram);
            Query->SetDatabaseName(DatabaseComponent->DatabaseName());
            // As the session's statements: a live result where the engine
            // can give one.
            Query->SetRequestSensitive(true);
        } catch (const std::exception& Error) {
            return StartFailed("cannot open the database " + First, Error);
        }
        return true;
    }

    // A new database component on Name becomes current once it opened; the
    // one before goes.
    void OpenDatabaseComponent(const std::string& Name) {
        auto* Opened = new TBVXDatabase(SessionComponent);
        try {
            // The count goes up with each try, giving "run_sql1", "run_sql2" and so on, and a
            // failed try uses up its number. The new name must differ from the current one because
            // both components exist until the new one has opened.
            Opened->SetDatabaseName(std::string(kProgram) + std::to_string(++DatabaseCount));
            Opened->SetDatabase(Name);
            Opened->Open();
        } catch (...) {
            // The current database has not been touched yet, so after a failed .database the
            // statements go on using it.
            delete Opened;
            throw;
        }
        // The query has to let go of the old component before that is deleted, and is then pointed
        // at the new one by name. During Start both Query and DatabaseComponent are null, and
        // deleting a null pointer does nothing.
        if (Query) Query->Close();
        delete DatabaseComponent;
        DatabaseComponent = Opened;
        if (Query) Query->SetDatabaseName(Opened->DatabaseName());
    }

    // The statement through the query: rows by walking its fields, or the
    // rows affected.
    void RunComponentStatement(const std::string& Text) {
        Query->SetSQLText(Text);
        // Without this, a statement that fails before it opens a result would print the heading of
        // the query before it.
        Query->ColumnNames.clear();
        try {
            Query->ExecSQL();
        } catch (...) {
            // A result whose first rows cannot be read: its heading comes
            // before the error, as when the rows are read one by one.
            if (!Query->ColumnNames.empty()) Out(Heading(Query->ColumnNames));
            throw;
        }
        // An inactive query after ExecSQL means that the statement gave no result set, so the
        // affected rows are reported.
        if (!Query->Active()) {
            Out("OK (" + std::to_string(Query->RowsAffected()) + " rows affected)");
            return;
        }
        try {
            Out(Heading(Query->ColumnNames));
            int64_t Count = 0;
            for (Query->First(); !Query->Eof(); Query->Next()) {
                std::string Line;
                for (int32_t i = 0; i < Query->FieldCount(); ++i)
                    Line += (i > 0 ? " | " : "") + Query->ValueText(*Query->Fields()[i]);
                Out(Line);
                ++Count;
            }
            // Reached only when all rows were read. After an error midway the rows already printed
            // stand without a count, and the error line follows them.
            Out("(" + std::to_string(Count) + " rows)");
        } catch (...) {
            // The result is closed on the error path too, since the same query object serves the
            // next statement.
            Query->Close();
            throw;
        }
        Query->Close();
    }

    static std::string Heading(const std::vector<std::string>& Names) {
        std::string Line;
        // The separator goes before each name but the first, so "a" and "b" give "a | b" and an
        // empty list gives an empty line.
        for (size_t i = 0; i < Names.size(); ++i) Line += (i > 0 ? " | " : "") + Names[i];
        return Line;
    }

    // .commit and .rollback: through the database component when its own
    // transaction runs; one that a statement started is the engine's alone.
    void EndTransaction(bool Commit, bool Flush) {
        if (DatabaseComponent->InTransaction()) {
            if (Commit)
                DatabaseComponent->Commit(Flush);
            else
                DatabaseComponent->Rollback();
        } else if (Commit) {
            // Taken when the transaction was begun by a SQL statement, of which the component
            // knows nothing. Current() gives the manager beneath the same component, so it acts on
            // the same database.
            Current().Commit(Flush, false);
        } else {
            Current().Rollback();
        }
    }

    // The column names and rows of Cursor from its first row on, then the
    // row count.
    void PrintRows(TBVXCursor& Cursor) const {
        std::vector<int32_t> Positions;
        std::string Header;
        for (int32_t c = 0; c < Cursor.CursorColumns->Count; ++c) {
            TBVXCursorColumn* Column = Cursor.CursorColumns->GetItem(c);
            // A row's values are found by the position of the source column and not by the place
            // in the result. If the first result column has source position 3, its value is read
            // from place 3. The positions are gathered once here and used for every row.
            Positions.push_back(Column->GetSourceColumn()->Position);
            if (c > 0) Header += " | ";
            Header += Column->Name;
        }
        Out(Header);
        // One row object is filled again for each record, so a value has to be turned into text
        // before the next one is read.
        std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
        int64_t Count = 0;
        Cursor.First();
        // A result without rows skips the loop and prints the heading and "(0 rows)".
        while (!Cursor.GetEOF()) {
            Cursor.GetCurrentRow(*Row, false);
            std::string Line;
            for (size_t i = 0; i < Positions.size(); ++i) {
                TBVXValue& Value = *Row->RowValues->RowValue(Positions[i]);
                if (i > 0) Line += " | ";
                Line += Value.IsNull() ? std::string("NULL") : Value.GetAsString();
            }
            Out(Line);
            ++Count;
            Cursor.Next();
        }
        Out("(" + std::to_string(Count) + " rows)");
    }

    void RunStatement(const std::string& Text) {
        if (Options.Components) {
            RunComponentStatement(Text);
            return;
        }
        TPrepared<TBVXStatementManager> Statement;
        Statement.Manager.reset(Current().PrepareStatement(Text));
        // Execute gives a cursor only for a statement with a result set. A null one selects the
        // line with the affected rows.
        Statement.Cursor = Statement.Manager->Execute();
        if (Statement.Cursor)
            PrintRows(*Statement.Cursor);
        else
            Out("OK (" + std::to_string(Statement.Manager->GetRowsAffected()) + " rows affected)");
    }

    // Raises an exception for a command that is wrong or fails, which Run prints as the error
    // line. Reader is passed in because .delimiter changes how the following items are split.
    void RunCommand(const TScriptItem& Item, TScriptReader& Reader) {
        const std::string Name = Lower(Item.Command);
        std::string Error;
        if (Name == "database") {
            std::vector<std::string> Names;
            // An empty argument and a list of several names are both refused, so Names[0] exists
            // below.
            if (!runsql::ParseNameList(Item.Argument, Names, Error) || Names.size() != 1)
                throw EDriverError(".database needs one database name");
            if (Options.Components) {
                OpenDatabaseComponent(Names[0]);
                Out("OK");
                return;
            }
            // Opened before the old one is closed, so a failure here leaves the current database
            // in use. For the database already current the count goes from 1 to 2 and back to 1
            // with the close below.
            TBVXDatabaseManager* Opened = Session->OpenDatabase(Names[0], LOCK_SHARED);
            // The same manager comes back when the database is current already:
            // its open count went up by one either way.
            if (Database) Session->CloseDatabase(Database);
            Database = Opened;
        } else if (Name == "start") {
            std::vector<std::string> Tables;
            if (!runsql::ParseNameList(Item.Argument, Tables, Error)) throw EDriverError(Error);
            if (Options.Components)
                DatabaseComponent->StartTransaction(Tables, -1);
            else
                Current().StartTransaction(Tables, -1);
        } else if (Name == "commit") {
            // As the procedural COMMIT: flushed to disk unless NO FLUSH.
            const bool NoFlush = IsNoFlush(Item.Argument);
            // Another argument is refused and not ignored, so a mistyped NO FLUSH does not commit
            // with a flush unnoticed.
            if (!Item.Argument.empty() && !NoFlush)
                throw EDriverError(".commit takes nothing or NO FLUSH");
            if (Options.Components)
                EndTransaction(true, !NoFlush);
            else
                Current().Commit(!NoFlush, false);
        } else if (Name == "rollback") {
            if (!Item.Argument.empty()) throw EDriverError(".rollback takes no argument");
            if (Options.Components)
                EndTransaction(false, false);
            else
                Current().Rollback();
        } else if (Name == "call") {
            Call(Item.Argument);
        } else if (Name == "delimiter") {
            if (!Reader.SetDelimiter(Item.Argument))
                throw EDriverError(".delimiter needs a text without blanks");
        } else {
            throw EDriverError("unknown command ." + Item.Command);
        }
        // Reached only when the command raised nothing. The component form of .database returns
        // earlier and writes its own line.
        Out("OK");
    }

    // Parses the call, prepares the procedure, fills its parameters by position, executes it and
    // prints the result set before the output parameters. The literals were converted with the
    // rest of the item, so they are already in the engine's text.
    void Call(const std::string& Argument) {
        std::string Procedure;
        std::vector<TLiteral> Values;
        std::string Error;
        if (!runsql::ParseCall(Argument, Procedure, Values, Error)) throw EDriverError(Error);
        TPrepared<TBVXProcedureManager> Call;
        Call.Manager.reset(Current().PrepareProcedure(Procedure));
        TBVXParamValues& Params = *Call.Manager->Params;
        // Only too many values are refused, which also keeps the index below within the
        // parameters. With three parameters and two values the third keeps the state that
        // preparing gave it.
        if (static_cast<int32_t>(Values.size()) > Params.Count())
            throw EDriverError("the procedure " + Procedure + " has " +
                               std::to_string(Params.Count()) + " parameters, not " +
                               std::to_string(Values.size()));
        for (size_t i = 0; i < Values.size(); ++i) SetParam(*Params.Values[i], Values[i]);
        Call.Cursor = Call.Manager->Execute();
        if (Call.Cursor) PrintRows(*Call.Cursor);
        // Goes through all parameters, including those that got no value, and skips the ones that
        // only carry input. An output parameter without a value prints as "NULL".
        for (int32_t i = 0; i < Params.Count(); ++i) {
            auto* Param = dynamic_cast<TBVXParamValue*>(Params.Values[static_cast<size_t>(i)]);
            if (!Param || Param->Direction == PARAM_DIRECTION_INPUT ||
                Param->Direction == PARAM_DIRECTION_UNKNOWN)
                continue;
            Out(Param->Name + " = " +
                (Param->IsNull() ? std::string("NULL") : Param->GetAsString()));
        }
    }

    // The parameter takes the literal through the engine's own conversions.
    static void SetParam(TBVXValue& Param, const TLiteral& Literal) {
        switch (Literal.Kind) {
            case TLiteral::TKind::Null:
                Param.SetNull(true);
                break;
            case TLiteral::TKind::Boolean:
                Param.SetAsBoolean(Literal.Boolean);
                break;
            // Numbers, strings, dates and times all go in as text, and the parameter converts that
            // text to its own type. A text that does not fit raises an engine error before the
            // procedure runs.
            default:
                Param.SetAsString(Literal.Text);
                break;
        }
    }

    // A reference and not a copy, so the options must outlive the driver. main declares them
    // first.
    const TOptions& Options;
    const TTerminalText Terminal;
    std::unique_ptr<TBVXEngineManager> Engine;
    std::unique_ptr<TBVXSessionManager> Session;  // local, or remote with --server
    TBVXDatabaseManager* Database = nullptr;      // the session's; opened once by this driver
    // --components: the form owning the components, and the ones in use.
    bool Components = false;
    // Deleting the form takes the components it owns with it, so the three pointers below do not
    // own what they point to and must not be used after the form is reset.
    std::unique_ptr<platform::TComponent> Form;
    TBVXSession* SessionComponent = nullptr;
    TBVXDatabase* DatabaseComponent = nullptr;
    TDriverQuery* Query = nullptr;
    int32_t DatabaseCount = 0;
};

}  // namespace

int main(int argc, char** argv) {
    TOptions Options;
    if (!ParseOptions(argc, argv, Options)) {
        Usage(stderr);
        return kUsage;
    }
    if (Options.Help) {
        Usage(stderr);
        return kOk;
    }
    std::ifstream File;
    if (!Options.File.empty()) {
        // Opened before the driver starts, so a mistyped file name ends the program before a
        // configuration folder is made. Binary mode hands the bytes to the reader unchanged.
        File.open(Options.File, std::ios::binary);
        if (!File) {
            std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, Options.File.c_str(),
                         std::strerror(errno));
            return kUsage;
        }
    }
    TDriver Driver(Options);
    if (!Driver.Start()) {
        // Start may have got as far as an open session, which is closed here. The result is not
        // needed, as the status is 2 either way.
        Driver.Finish();
        return kUsage;
    }
    const bool AllDone = Driver.Run(Options.File.empty() ? std::cin : File);
    // Called here and not left to the destructor because its result is part of the exit status: a
    // failed logout after a faultless script still gives 1.
    const bool Finished = Driver.Finish();
    std::fflush(stdout);
    return AllDone && Finished ? kOk : kFailed;
}
