// The picture object base as writers use it: saving a picture's data as a
// numbered file beside the written text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/streams.h"
#include "richtext/model/object.h"

namespace richtext {

// A picture embedded in a text. Pictures of every image format derive from
// it; what they save as a file is the data SaveData writes.
//
// Ownership: as every embedded object, owned by the object list it was
// entered into; it keeps only the names of its last export.
// Threading: the user-interface thread; SaveAsFile numbers file names under
// one process-wide export lock.
// Failures: SaveAsFile answers false with an empty Path after any error.
class TLXOOCustomImage : public TLXOObject {
  public:
    using TLXOObject::TLXOObject;
    std::string ClassName() const override { return "TLXOOCustomImage"; }
    static const TLXOObjectClass& Class();
    const TLXOObjectClass& ObjectClass() const override { return Class(); }

    // Saves the data as Folder + Name (cut at its last ".") + Template
    // formatted with 1, 2, 3 ... (the first number whose file does not
    // exist; no suffix without a template) + "." + the file extension; the
    // folder is made with its parents. With a target stream the bytes go
    // there instead of a file. The same folder and name as the last export
    // of this picture give its last path again while that file exists.
    // Path is the file's full name, "" after any error; true when it was
    // saved. Convert is for pictures that can re-encode themselves (none
    // here).
    bool SaveAsFile(const std::string& folder, const std::string& name,
                    const std::string& nameTemplate, bool convert, platform::TStream* target,
                    std::string& path) override;

    // Folder (made when missing) + Name + numbered suffix + "." + extension.
    std::string MakeExportFileName(const std::string& folder, const std::string& name,
                                   const std::string& nameTemplate);

  private:
    std::string FLastFolder;
    std::string FLastName;
    std::string FLastPath;
};

// A name template ("_%.4d": "_" and four-digit numbers) formatted with N:
// "%d" and "%.<digits>d" take the number, "%%" is "%".
std::string FormatNameTemplate(const std::string& nameTemplate, int32_t n);

}  // namespace richtext
