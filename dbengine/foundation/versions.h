// Version texts of a module file, and the path of the program's own module
// with the engine's version texts read from it.
#pragma once

#include <string>

#include "platform/system/classref.h"
#include "platform/system/object.h"

namespace dbengine {

// TBVXVersionInfo: the texts of a module file's version resource, read once
// when the object is made.
//
// Linux executables and shared objects carry no version resource, so every
// text but FileName is empty.
// Threading: read-only after construction.
// Failures: none; a file without version texts gives empty texts.
class TBVXVersionInfo : public platform::TObject {
  public:
    // Class descriptor: the virtual constructor Create(FileName).
    using ClassRef = platform::TClassRef<TBVXVersionInfo, const std::string&>;
    static const ClassRef& ClassType();

    // Create(FileName): FileName := AFileName and the version texts of the file.
    explicit TBVXVersionInfo(const std::string& AFileName);

    // ---- fields, in order ----
    std::string FileName;
    std::string FileDescription;
    std::string FileVersion;
    std::string OriginalFileName;
    std::string CompanyName;
    std::string ProductName;
    std::string ProductVersion;
    std::string InternalName;
    std::string LegalCopyright;
};

// The full path of the program's own module as the system reports it; empty
// when it cannot be read.
std::string GetModulePath();

// The version texts of the program's own module, read on first use and kept
// for the life of the process. Safe from any thread.
const TBVXVersionInfo& EngineVersionInfo();

}  // namespace dbengine
