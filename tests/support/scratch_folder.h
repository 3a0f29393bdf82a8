// A test program's scratch folder: made under TMPDIR (or /tmp) with the
// program's process ID in its name, and removed with what it holds when the
// object goes (a function's static: when the program ends).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/system/paths.h"

namespace platform {

class TScratchFolder {
  public:
    explicit TScratchFolder(const std::string& Prefix)
        : Path((std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
               "/" + Prefix + "_" + std::to_string(::getpid())) {
        ForceDirectories(Path);
    }
    ~TScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string Path;
};

}  // namespace platform
