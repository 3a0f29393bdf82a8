// The picture object of documents (TLXOOImage) with its published
// properties, the thread that loads a picture from an address, and the
// registration of the picture and shape classes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/system/threads.h"
#include "richtext/formats/customimage.h"

namespace richtext {

// A picture: FileName, URL, Transparent, TransparentColor (stored while
// Transparent) and Rotation are published besides the base object's
// properties. It is made for the registry names "WMF", "EMF", "BMP", "GIF",
// "PNG", "JPG" and "JPEG".
//
// Ownership, threading and failures: as TLXOOCustomImage.
class TLXOOImage : public TLXOOCustomImage {
  public:
    using TLXOOCustomImage::TLXOOCustomImage;
    std::string ClassName() const override { return "TLXOOImage"; }
    static const TLXOObjectClass& Class();
    const TLXOObjectClass& ObjectClass() const override { return Class(); }
    const platform::TPropList& PublishedProperties() const override;
};

// Loads a picture's data from an address: Execute asks the request hook for
// the data length on the thread (at a lower priority); the finish on the
// main thread reads the data, loads the picture (unless it went first or
// the data is a markup page), gives every image text object of the picture
// waiting for its data the picture's size and asks the document's views to
// reformat (1006), and closes the request.
//
// Ownership: frees itself after its finish. The picture and the document are
// only referred to; a picture that goes first detaches itself (Detach).
// Threading: Detach, the picture link and the counted flag are guarded by
// the thread's own lock; the finish runs on the main thread.
// Failures: errors while loading are swallowed.
class TLXOOImageThread : public platform::TThread {
  public:
    TLXOOImageThread(TLXOOCustomImage* picture, TLXORTFDataCollection* document, void* handle,
                     const std::string& url);
    ~TLXOOImageThread() override;

    // The picture goes: the thread forgets it, the load counter drops the
    // thread when it counted it, and the thread is asked to end.
    void Detach();
    TLXOOCustomImage* Picture();
    int32_t DataLength() const { return FLength; }

  protected:
    void Execute() override;
    void DoTerminate() override;

  private:
    // Takes the thread out of the load counter once.
    void Uncount();
    std::mutex FLock;
    TLXOOCustomImage* FPicture;
    TLXORTFDataCollection* FDocument;
    void* FHandle;
    std::string FURL;
    std::atomic<int32_t> FLength{0};
    bool FCounted = false;
};

// Registers TLXOOImage and TLXOOShape with the global environment, in this
// order (start-up), and takes them out again (shut-down).
void RegisterPictureClasses();
void UnregisterPictureClasses();

}  // namespace richtext
