// Linked resources: what a reader offers the document's services for linked
// texts and pictures (the explicit file of a load, the attachments of a
// multipart document), and the resolution of linked file names.
#pragma once

#include <string>

namespace richtext {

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

}  // namespace richtext
