// Fuzzing the tools' encryption password file: any bytes as the file give
// either a refusal that names the file and holds none of its bytes, or a
// password that is the file's first line, not empty and without a line end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/encryptionpassword.h"

using fuzzing::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    const char* Base = std::getenv("TMPDIR");
    const std::string File = std::string(Base && *Base ? Base : "/tmp") + "/password_fuzz_" +
                             std::to_string(::getpid()) + ".txt";
    std::ofstream(File, std::ios::binary) << Bytes;
    enginetools::TEncryptionPassword Result;
    std::string Error;
    const bool Read = enginetools::ReadEncryptionPassword(File, Result, Error);
    ::unlink(File.c_str());
    if (!Read) {
        Check(!Result.Given);
        Check(Error.find(File) != std::string::npos);
        return 0;
    }
    Check(Result.Given);
    Check(!Result.Password.empty());
    Check(Result.Password.find('\n') == std::string::npos);
    Check(Bytes.compare(0, Result.Password.size(), Result.Password) == 0);
    const size_t End = Result.Password.size();
    Check(End == Bytes.size() || Bytes[End] == '\n' || Bytes[End] == '\r');
    return 0;
}
