// Linked resources and reader services of the document: path resolution,
// linked texts and pictures through the handlers, attachments and files,
// the picture-saving question of writers, and the built-in tag styles.
#include "richtext/model/linked.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/document.h"
#include "richtext/model/object.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

bool StartsNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

// Null when the reader is null or does not implement TLXOLinkedSource, so callers test the result
// and go on without attachments or an explicit file name.
const TLXOLinkedSource* SourceOf(const TLXOCustomTextReader* reader) {
    return dynamic_cast<const TLXOLinkedSource*>(reader);
}

// The name with ".", ".." and symbolic links resolved; empty when it names
// nothing.
std::string RealName(const std::string& name) {
    if (name.empty()) return std::string();
    // With a null buffer realpath allocates the result itself, which is why it is copied and then
    // released with free.
    char* real = ::realpath(name.c_str(), nullptr);
    if (!real) return std::string();
    std::string result = real;
    std::free(real);
    return result;
}

// The picture of TextObject from the regular file File: its own object, or
// a new one of the class registered for the file's extension.
bool LoadPictureFile(TLXORTFDataCollection* doc, TLXOTextObj* textObject, const std::string& file) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a folder, a pipe or a
    // missing name ends here before an object is created.
    if (file.empty() || ::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    TLXOObject* obj = textObject->GetObject();
    // Owns a newly created object until its load succeeds. On failure it is destroyed here and the
    // text object still has no object; an object that was already there is loaded in place.
    std::unique_ptr<TLXOObject> made;
    if (!obj) {
        const std::string extension = platform::ExtractFileExt(file);
        const TLXOObjectClass* cls = FindObjectClassFor(doc, extension);
        if (!cls) return false;
        made = cls->Create(doc);
        if (!made) return false;
        made->CreatedForName = extension;
        obj = made.get();
    }
    if (!obj->LoadFromFile(file)) return false;
    // Ownership passes to the text object only now, after a successful load.
    if (made) textObject->SetObject(made.release());
    return true;
}

// A picture reference of a style sheet, url(...), reduced to its name.
std::string PictureName(const std::string& path) {
    std::string name = path;
    if (StartsNoCase(name, "url(")) {
        name = name.substr(4);
        // The last parenthesis closes the reference, so url(a(1).png) gives a(1).png. Without one,
        // the whole rest is taken as the name.
        const size_t close = name.rfind(')');
        if (close != std::string::npos) name.erase(close);
        name = platform::Trim(name);
        // Quotes go only as a matching pair; the size test keeps a lone quote character from
        // counting as both ends.
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
            name.back() == name.front())
            name = name.substr(1, name.size() - 2);
    }
    // Drops bytes 0 to 13, among them tabs and line breaks, from plain names as well as url(...)
    // ones. The cast to an unsigned type matters: where char is signed, bytes from 128 up would be
    // negative and the letters of UTF-8 names would be removed too.
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return static_cast<uint8_t>(c) < 14; }),
               name.end());
    return name;
}

}  // namespace

std::string ResolveLinkedFile(const std::string& path, const std::string& basePath) {
    std::string name = path;
    bool absolute = false;
    for (const char* prefix : {"file:////", "file:///", "file://"}) {
        if (!StartsNoCase(name, prefix)) continue;
        absolute = std::string_view(prefix) != "file://";
        name = name.substr(std::string_view(prefix).size());
        break;
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    if (absolute) {
        // The prefix took the leading slashes with it, so exactly one is put back however many
        // remain.
        const size_t first = name.find_first_not_of('/');
        name = "/" + (first == std::string::npos ? std::string() : name.substr(first));
    }
    if (name.empty() || name == "/") return std::string();
    // Without a base, a relative name is returned as it is and will be looked up from the working
    // directory of the process.
    if (name[0] == '/' || basePath.empty()) return name;
    std::string base = basePath;
    std::replace(base.begin(), base.end(), '\\', '/');
    return platform::JoinPath(base, name);
}

// On failure the result is false and data is empty; an empty file gives true with empty data, so
// callers must go by the result.
bool ReadRegularFile(const std::string& name, std::string& data) {
    data.clear();
    if (name.empty()) return false;
    // Opened without waiting, so that a named pipe never holds the load; only
    // a regular file is read.
    const int handle = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) return false;
    struct stat info {};
    // The check is made on the open handle, so it describes the very file that is read below. The
    // size limit is 2147483647 bytes.
    bool ok = ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= INT32_MAX;
    if (ok) {
        data.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (ok && done < data.size()) {
            // read may deliver less than was asked for, so the loop continues from done until the
            // size taken at the start is reached.
            const ssize_t got = ::read(handle, data.data() + done, data.size() - done);
            if (got > 0) {
                done += static_cast<size_t>(got);
            } else if (got == 0) {
                data.resize(done);  // the file shrank meanwhile
                break;
            } else {
                // An interrupted read is tried again; another error ends the loop and the partial
                // data is dropped below.
                ok = errno == EINTR;
            }
        }
    }
    ::close(handle);
    if (!ok) data.clear();
    return ok;
}

// Returns the resolved name of a regular file below basePath, or an empty string, which
// ReadRegularFile and LoadPictureFile both take as a failure. Without a base nothing is found.
std::string ContainedLinkedFile(const std::string& path, const std::string& basePath) {
    if (basePath.empty()) return std::string();
    const std::string folder = RealName(basePath);
    // Both names are resolved before they are compared, so ".." and links count by where they
    // lead: from "/docs/a", "../b/x.png" becomes "/docs/b/x.png" and is refused.
    const std::string file = RealName(ResolveLinkedFile(path, basePath));
    if (folder.empty() || file.empty()) return std::string();
    // The closing slash keeps "/docs/ab/x.png" from matching the folder "/docs/a"; the root
    // already ends with one.
    const std::string inside = folder == "/" ? folder : folder + "/";
    if (file.compare(0, inside.size(), inside) != 0) return std::string();
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::string();
    return file;
}

// Takes over the second pair of request handlers, replacing those set before. They run ahead of
// the folder-bound lookup of LoadLinkedData and LoadLinkedPicture and resolve names without its
// containment test. When they find nothing, ok stays false and that lookup still follows.
void ServeLinkedFilesAnywhere(TLXORTFDataCollection& document) {
    document.OnRequestHTTPString2 = [](TLXORTFDataCollection*, TLXOCustomTextReader*,
                                       const std::string& loadPath, const std::string& url,
                                       std::string& loadedString, bool& ok) {
        if (!ok) ok = ReadRegularFile(RealName(ResolveLinkedFile(url, loadPath)), loadedString);
    };
    document.OnRequestHTTPImage2 = [](TLXORTFDataCollection* doc, TLXOCustomTextReader*,
                                      const std::string& loadPath, const std::string& url,
                                      TLXOTextObj* textObject, bool& ok) {
        if (!ok && !StartsNoCase(url, "http://"))
            ok = LoadPictureFile(doc, textObject, RealName(ResolveLinkedFile(url, loadPath)));
    };
}

// Plain concatenation without a separator, so the base has to bring its own closing slash.
// "/docs/" with "/a.png" gives "/docs/a.png", since the doubled slash is dropped.
void TLXORTFDataCollection::MakeFullPath(const std::string& path, const std::string& basePath,
                                         std::string& fullPath) const {
    const std::string& base = basePath.empty() ? BasePath : basePath;
    if (StartsNoCase(path, "http://")) {
        fullPath = path;
    } else if (!path.empty() && path[0] == '/' && !base.empty() && base.back() == '/') {
        fullPath = base + path.substr(1);
    } else {
        fullPath = base + path;
    }
}

// Asks the handlers first, the second one only if the first left the request unhandled, and then
// reads a file. A handled request returns true even when data is empty.
bool TLXORTFDataCollection::LoadLinkedData(TLXOCustomTextReader* reader,
                                           const std::string& basePath, std::string& data,
                                           const std::string& path) {
    data.clear();
    const std::string& base = basePath.empty() ? BasePath : basePath;
    bool handled = false;
    if (OnRequestHTTPString) OnRequestHTTPString(this, reader, base, path, data, handled);
    if (!handled && OnRequestHTTPString2)
        OnRequestHTTPString2(this, reader, base, path, data, handled);
    if (handled) return true;
    // Removes what a handler may have written before declining.
    data.clear();
    const TLXOLinkedSource* source = SourceOf(reader);
    const std::string explicitName = source ? source->ExplicitFileName() : std::string();
    // The file the application named for the load is its own choice; a path
    // the document names is read only inside the load's folder.
    if (!explicitName.empty()) return ReadRegularFile(ResolveLinkedFile(explicitName, base), data);
    return ReadRegularFile(ContainedLinkedFile(path, base), data);
}

bool TLXORTFDataCollection::LoadLinkedPicture(TLXOCustomTextReader* reader,
                                              const std::string& basePath, TLXOTextObj* textObject,
                                              const std::string& path) {
    if (!textObject) return false;
    const std::string name = PictureName(path);
    const std::string& base = basePath.empty() ? BasePath : basePath;
    if (const TLXOLinkedSource* source = SourceOf(reader)) {
        const TLXOAttachment* attachment = source->FindAttachment(name);
        // The name is looked up whole first, then without its scheme, so "cid:img1" also finds an
        // attachment known as "img1".
        if (!attachment && StartsNoCase(name, "cid:"))
            attachment = source->FindAttachment(name.substr(4));
        // An attachment without data is passed over, and the handlers and the file lookup get
        // their turn. One with data settles the result: if it fails to load, they are not asked.
        if (attachment && !attachment->Data.empty()) {
            platform::TMemoryStream stream;
            stream.WriteBuffer(attachment->Data.data(),
                               static_cast<int32_t>(attachment->Data.size()));
            try {
                return textObject->LoadObjectData(platform::ExtractFileExt(attachment->Name),
                                                  &stream, this);
            } catch (const std::exception&) {
                return false;
            }
        }
    }
    bool handled = false;
    if (OnRequestHTTPImage) OnRequestHTTPImage(this, reader, base, name, textObject, handled);
    if (!handled && OnRequestHTTPImage2)
        OnRequestHTTPImage2(this, reader, base, name, textObject, handled);
    if (handled) return true;
    // Such an address is left to the handlers; it is not looked up as a file name.
    if (name.empty() || StartsNoCase(name, "http://")) return false;
    return LoadPictureFile(this, textObject, ContainedLinkedFile(name, base));
}

// dontSave goes in and out: without handlers the caller's value stands, and once it is true after
// the first handler the second is not asked.
void TLXORTFDataCollection::PrepareImageForSaving(TLXOCustomTextWriter* writer,
                                                  TLXOTextObj* textObject, bool& dontSave) {
    if (OnPrepareImageforSaving) OnPrepareImageforSaving(this, writer, textObject, dontSave);
    if (!dontSave && OnPrepareImageforSaving2)
        OnPrepareImageforSaving2(this, writer, textObject, dontSave);
}

void TLXORTFDataCollection::AfterImageSaving(TLXOCustomTextWriter* writer,
                                             TLXOTextObj* textObject) {
    if (OnAfterImageSaving) OnAfterImageSaving(this, writer, textObject);
}

// An unknown tag gives a style with no tag attributes set. The level does not affect the built-in
// values; it is only passed on to the handler.
std::unique_ptr<TLXOTextStyle> TLXORTFDataCollection::DefaultTagStyle(const std::string& tag,
                                                                      int32_t level) {
    struct TagStyle {
        const char* tag;
        // -1 in fontSize or numberMode leaves that attribute unset; the four spacing values are
        // set even when 0.
        int32_t before, left, right, after, fontSize, numberMode;
        bool bold;
    };
    static const TagStyle kTags[] = {
        {"p", 0, 0, 0, 150, 900, -1, false},  {"h1", 75, 0, 0, 0, 2400, -1, true},
        {"h2", 75, 0, 0, 75, 1800, -1, true}, {"h3", 75, 0, 0, 75, 1800, -1, true},
        {"h4", 75, 0, 0, 0, 1200, -1, true},  {"h5", 75, 0, 0, 0, 1000, -1, true},
        {"h6", 75, 0, 0, 0, 1000, -1, true},  {"ul", 0, 495, 0, 0, -1, 24, false},
        {"ol", 0, 495, 0, 0, -1, 1, false},
    };
    auto style = std::make_unique<TLXOTextStyle>(DocumentProps());
    // Lower-cased for the table lookup only; the handler receives the tag as it was written.
    const std::string lower = platform::LowerCase(tag);
    for (const TagStyle& t : kTags) {
        if (lower != t.tag) continue;
        style->SetAttr(AttrCode::SpaceBefore, t.before);
        style->SetAttr(AttrCode::IndentLeft, t.left);
        style->SetAttr(AttrCode::IndentRight, t.right);
        style->SetAttr(AttrCode::SpaceAfter, t.after);
        if (t.fontSize >= 0) style->SetAttr(AttrCode::CharFontSize, t.fontSize);
        if (t.numberMode >= 0) style->SetAttr(AttrCode::NumberMode, t.numberMode);
        // The enumerator is a bit position, so it is shifted into the mask that SetCharStylesTo
        // takes.
        if (t.bold) style->SetCharStylesTo(true, 1 << static_cast<int32_t>(TOneWrtStyle::afsBold));
        break;
    }
    if (!OnRequestStyle) return style;
    // A handler that replaces the style frees the one it replaces.
    TLXOTextStyle* answer = style.release();
    OnRequestStyle(this, DocumentProps(), tag, level, answer);
    return std::unique_ptr<TLXOTextStyle>(answer);
}

}  // namespace richtext
