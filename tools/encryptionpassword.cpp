// Reading the engine's encryption password for the tools.
#include "tools/encryptionpassword.h"

#include <cstdlib>
#include <fstream>
#include <utility>

namespace enginetools {

// Settles on one source for the password: a named file decides alone, so its failure is an error
// and the environment variable is not tried instead.
bool ReadEncryptionPassword(const std::string& File, TEncryptionPassword& Result,
                            std::string& Error) {
    // Clears what an earlier call left, so the failures below return with Given false.
    Result = TEncryptionPassword();
    if (File.empty()) {
        const char* Value = std::getenv(kEncryptionPasswordVariable);
        // An unset or empty variable still ends in true, so callers must check Given as well.
        if (Value && *Value) {
            Result.Given = true;
            Result.Password = Value;
        }
        return true;
    }
    std::ifstream In(File, std::ios::binary);
    std::string Line;
    // A file of zero bytes fails here, as getline extracts nothing.
    if (!In || !std::getline(In, Line)) {
        Error = "cannot read the encryption password file " + File;
        return false;
    }
    // getline drops only the line feed: "abc\r\n" arrives as "abc\r" and becomes "abc", while
    // spaces stay in the password.
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.empty()) {
        Error = "the encryption password file " + File + " starts with an empty line";
        return false;
    }
    Result.Given = true;
    Result.Password = std::move(Line);
    return true;
}

const char* EncryptionPasswordUsage() {
    return "Encryption password:\n"
           "  The engine's encryption password enciphers logins, encrypted connections\n"
           "  and encrypted files. It is read from the first line of the file named by\n"
           "  --encryption-password-file <file>, or else from the environment variable\n"
           "  BVX_ENCRYPTION_PASSWORD; it is never given on the command line. Without\n"
           "  either the engine's built-in default applies, which every copy knows.\n";
}

}  // namespace enginetools
