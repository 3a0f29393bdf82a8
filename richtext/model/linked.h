// Linked resources: what a reader offers the document's services for linked
// texts and pictures (the explicit file of a load, the attachments of a
// multipart document), and the resolution of linked file names.
#pragma once

#include <string>

namespace richtext {

class TLXORTFDataCollection;

// A file a multipart document carries with it: its name and bytes.
struct TLXOAttachment {
    std::string Name;
    std::string Data;
};

// Implemented (besides TLXOCustomTextReader) by readers that load from an
// explicit file or carry attachments; the document's LoadLinkedData and
// LoadLinkedPicture ask a reader for it.
//
// Ownership: the reader owns its attachments; FindAttachment lends one.
// Threading: asked on the thread of the load the reader serves.
// Failures: the defaults raise nothing.
class TLXOLinkedSource {
  public:
    virtual ~TLXOLinkedSource() = default;
    // The file a linked text comes from whatever path it is asked with;
    // empty: the path decides.
    virtual std::string ExplicitFileName() const { return std::string(); }
    // The attachment of that name (compared as the reader keeps names);
    // nil when none.
    virtual const TLXOAttachment* FindAttachment(const std::string& name) const {
        (void)name;
        return nullptr;
    }
};

// The file a linked path names: without a leading "file:////", "file:///"
// or "file://" (any case; the first two name an absolute path), '\' read as
// '/', a relative name joined to BasePath. Empty for an empty name.
std::string ResolveLinkedFile(const std::string& path, const std::string& basePath);

// The local file a document may read for a linked path: the name resolved as
// above, then with ".", ".." and symbolic links resolved, when it is a
// regular file inside the folder BasePath. Empty otherwise, and always
// without a base path: a document from elsewhere reads none of the user's
// other files, and a named pipe never holds its load.
std::string ContainedLinkedFile(const std::string& path, const std::string& basePath);

// The whole content of the regular file Name into Data; false (Data empty)
// for anything else. Opened without waiting, so a named pipe never blocks.
bool ReadRegularFile(const std::string& name, std::string& data);

// For an application that trusts its documents: installs the document's
// second linked-text and linked-picture handlers, which read the regular
// file any local path names, wherever it lies.
void ServeLinkedFilesAnywhere(TLXORTFDataCollection& document);

}  // namespace richtext
