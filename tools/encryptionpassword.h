// The engine's encryption password as the tools take it: from a file named
// by an option or from an environment variable, never from the command line,
// so that it shows in no process list, help text, error, log or trace.
#pragma once

#include <string>

namespace enginetools {

// The environment variable that may hold the password.
constexpr const char* kEncryptionPasswordVariable = "BVX_ENCRYPTION_PASSWORD";
// The option whose value names a file whose first line is the password.
constexpr const char* kEncryptionPasswordOption = "--encryption-password-file";

// The password given: Given is false when neither the file nor the variable
// gives one.
struct TEncryptionPassword {
    bool Given = false;
    std::string Password;
};

// The first line of File (without its line end) when File is not empty, else
// the variable's value when it is set and not empty. False, with Error
// naming the file (never its content), when the file cannot be read or its
// first line is empty.
bool ReadEncryptionPassword(const std::string& File, TEncryptionPassword& Result,
                            std::string& Error);

// The lines that the tools' usage texts give on the password.
const char* EncryptionPasswordUsage();

}  // namespace enginetools
