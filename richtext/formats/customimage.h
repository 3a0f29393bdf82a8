// The picture object base: recognising and holding image data (the loaded
// PNG or converted JPEG bytes kept as they are), saving it, numbered picture
// files, loading from an address, painting with rotation, and its RTF forms.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/system/streams.h"
#include "richtext/model/object.h"

namespace platform {
class TGraphic;
class TBitmap;
}  // namespace platform

namespace richtext {

class TLXOOImageThread;

// The kinds of graphic a picture tells apart.
enum class TLXOGraphicKind : uint8_t {
    gkNone = 0,
    gkBitmap = 1,    // a bitmap, or a BMP file
    gkPNG = 2,       // a PNG file
    gkGIF = 3,       // a GIF file
    gkJPEG = 4,      // a JPEG image (a JPEG file's bytes with its pixels)
    gkMetafile = 5,  // a recorded drawing, or a Windows or enhanced metafile file
    gkOther = 6,
};
TLXOGraphicKind GraphicKindOf(const platform::TGraphic* graphic);

// The picture switches of the process (set at start-up, read anywhere).
struct TLXOImageSwitches {
    // RTF output writes metafiles as Windows metafiles (when they are).
    bool WriteWindowsMetafiles = true;
    // Metafiles are painted through a bitmap.
    bool PaintMetafilesAsBitmap = false;
    // Dots per inch of the bitmaps large pictures are reduced to.
    int32_t PrintResolution = 300;
};
TLXOImageSwitches& ImageSwitches();

// The request hooks through which a host lets pictures load from addresses;
// nothing in the system installs them. Open (agent text, document) gives a
// request handle or nullptr; Request (handle, address, 0) the announced data
// length; Read (handle, buffer, length) the bytes read; Close (handle);
// Status (kind, address) with kind 1 a document, 2 a picture. Installed
// before any load; a thread calls Request while the main thread may call
// the others for other handles.
struct TLXOUrlRequestHooks {
    std::function<void*(const std::string& agent, TLXORTFDataCollection* document)> Open;
    std::function<int32_t(void* handle, const std::string& url, int32_t flags)> Request;
    std::function<int32_t(void* handle, void* buffer, int32_t length)> Read;
    std::function<void(void* handle)> Close;
    std::function<void(int32_t kind, const std::string& url)> Status;
};
TLXOUrlRequestHooks& UrlRequestHooks();
// The agent text handed to Open (empty unless set).
std::string& UrlAgentText();
// The number of picture load threads running (changed atomically).
int32_t ImageLoadCount();

// Mode bits of the paint modes an image object reads.
constexpr int32_t kImagePaintInEditor = 1;
constexpr int32_t kImagePaintDestIsPDF = 4;
constexpr int32_t kImagePaintMetaAsBitmap = 8;

// A picture embedded in a text: a graphic in the object's picture, and, for
// a PNG picture as loaded or a picture converted to JPEG, the bytes kept
// beside it, which are what it saves.
//
// Ownership: as every embedded object, owned by the object list it was
// entered into. It owns its kept data and the temporary bitmap of RTF
// output; a running load thread is not owned (it frees itself) but is told
// when the picture goes.
// Threading: the user-interface thread. The export cache of every picture is
// guarded by one process-wide export lock; a load thread's finish runs on
// the main thread through the platform's hand-over.
// Failures: loading answers false (nothing kept) for data no graphic class
// takes; a painting error sets PaintFailed and the picture stays blank;
// SaveAsFile answers false with an empty path after any error.
class TLXOOCustomImage : public TLXOObject {
  public:
    explicit TLXOOCustomImage(TLXORTFDataCollection* document);
    ~TLXOOCustomImage() override;
    std::string ClassName() const override { return "TLXOOCustomImage"; }
    static const TLXOObjectClass& Class();
    const TLXOObjectClass& ObjectClass() const override { return Class(); }

    // "PNG" for a PNG picture with kept data, "JPG" for a JPEG image,
    // "BMP" for any other bitmap (GIF and PNG without kept data too), "EMF"
    // for an enhanced metafile or recorded drawing and "WMF" for a Windows
    // metafile file (kept as it came: no conversion between the two);
    // otherwise the stored extension.
    std::string GetDefaultExtension() const override;
    // Bitmaps, PNG, GIF and JPEG pictures.
    bool HasPixelGraphic() const override;
    // " [" + the last export path + "] ".
    std::string GetDisplayText() const override;
    // Converts the picture to kept JPEG data (ConvertToJpeg).
    void PrepareData() override;
    // LoadFromURL at once for the object's document; 1 when loaded.
    int32_t LoadFromURL(const std::string& url) override;
    // Loads from an address through the request hooks: with UseThread on a
    // load thread (true when one started), else at once (true when a
    // graphic was loaded). Nothing without the Open hook.
    bool LoadFromURL(TLXORTFDataCollection* document, bool useThread, const std::string& url);
    // Nil clears the picture; a bitmap or metafile becomes the graphic as
    // it is, any other graphic is drawn into a new bitmap. A WidthTW or
    // HeightTW of 0 makes both the pixel size in twips at the screen
    // resolution. The kept data is dropped.
    void AssignGraphic(platform::TPersistent* graphic) override;
    void Paint(platform::TCanvas* canvas, const platform::TRect& rect, int32_t modes,
               int32_t extra) override;
    void PaintEx(platform::TCanvas* canvas, const platform::TRect& rect, TLXORTFEngineBasis* engine,
                 int32_t resY, int32_t resX, int32_t modes, int32_t extra) override;
    bool CanWriteRTF() const override { return true; }
    // Recognises the data at Stream's position (the stored extension first,
    // then the signatures) and holds it; 1 when a graphic was loaded.
    int32_t LoadFromStream(platform::TStream* stream) override;
    // Writes the kept data or the graphic in its file form; 1 when written.
    int32_t SaveData(platform::TStream* stream) override;
    // See the base; Convert turns a picture that is no JPEG, PNG or GIF
    // into kept JPEG data first.
    bool SaveAsFile(const std::string& folder, const std::string& name,
                    const std::string& nameTemplate, bool convert, platform::TStream* target,
                    std::string& path) override;
    bool LoadFromRTFPicture(TLXOCustomTextReader* reader, TLXOReadPictData& pict) override;
    bool WriteRTF(TLXOCustomTextWriter* writer, TLXOTextObj* textObject, bool binaryAllowed,
                  const std::string& fileName) override;

    // "\jpegblip" or "\pngblip" with the compressed bytes; whether written.
    virtual bool WriteCompressedPict(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                                     bool binaryAllowed);
    // Hooks around the picture data; empty.
    virtual void BeforePict(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                            bool binaryAllowed);
    virtual void AfterPict(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                           bool binaryAllowed);

    // The picture as JPEG bytes in Target (emptied first), the extension
    // becoming "JPEG"; nothing for the extensions "JPG", "PNG", "GIF" and
    // "JPEG", nor for a metafile with vector or text records or one this
    // system cannot play back. Whether Target was filled.
    bool ConvertToJpeg(const std::string& extension, platform::TMemoryStream& target);
    // Whether the metafile has no line, curve, polygon, shape or text
    // records (true when its records cannot be read).
    bool IsRasterOnlyMetafile() const;
    // A Windows metafile of an RTF picture (records without the placeable
    // header): the header is made from Width and Height in the mapping
    // mode's units (6 twips, 7 and 8 hundredths of a millimetre, others
    // pixels at 96 per inch).
    void LoadMetafileBits(const std::string& data, int32_t width, int32_t height, int32_t mode);

    // Folder (made when missing) + Name + numbered suffix + "." + extension.
    std::string MakeExportFileName(const std::string& folder, const std::string& name,
                                   const std::string& nameTemplate);

    // The bytes kept beside the graphic (empty when none).
    const platform::TMemoryStream& KeptData() const { return FKeptData; }
    bool HasKeptData() const { return const_cast<platform::TMemoryStream&>(FKeptData).Size() > 0; }
    // Painting raised: the picture paints nothing more.
    bool PaintFailed() const { return FPaintFailed; }
    void ClearPaintFailed() { FPaintFailed = false; }
    // Set from an RTF picture: PDF output paints the metafile as a bitmap.
    bool MetafileAsBitmap = false;
    // The load thread running for the picture (nil when idle).
    TLXOOImageThread* LoadThread() const { return FThread; }

    // Published by TLXOOImage.
    platform::TColor TransparentColor = 0xFFFFFF;

  protected:
    // The kept data, replaced: the graphic changed.
    void SetKeptData(const std::string& bytes);
    void DropKeptData();
    // The export cache names a file of data that has changed since.
    void ForgetExport();

  private:
    friend class TLXOOImageThread;
    void PaintContent(platform::TCanvas& canvas, const platform::TRect& rect, int32_t modes,
                      int32_t extra);
    bool WritePictData(TLXOCustomTextWriter* writer, const std::string& bytes, bool binary);
    void DetachThread();
    // ConvertToJpeg without forgetting the export (SaveAsFile holds the lock).
    bool EncodeJpeg(const std::string& extension, platform::TMemoryStream& target);
    // The bytes and words of the metafile or bitmap form of RTF output.
    bool FallbackPict(TLXOCustomTextWriter* writer, TLXOTextObj* textObject, bool binaryAllowed);

    platform::TMemoryStream FKeptData;
    std::string FLastFolder;
    std::string FLastName;
    std::string FLastPath;
    std::unique_ptr<platform::TBitmap> FRTFBitmap;
    TLXOOImageThread* FThread = nullptr;
    bool FPaintFailed = false;
    // The PDF canvas the JPEG bytes went to last, and their number there.
    const void* FPdfCanvas = nullptr;
    int32_t FPdfNumber = 0;
};

// A name template ("_%.4d": "_" and four-digit numbers) formatted with N:
// "%d" and "%.<digits>d" take the number, "%%" is "%".
std::string FormatNameTemplate(const std::string& nameTemplate, int32_t n);

// Takes the export lock of picture files for the life of the guard.
std::unique_lock<std::mutex> LockImageExport();

}  // namespace richtext
