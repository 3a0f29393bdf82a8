// Image lists (images of one size, each with its mask, drawn as they are or
// greyed) and the table of named images: small pictures drawn for this
// program, built into it as text and found by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/classes.h"

namespace platform {

// A name that no built-in image has.
class EResNotFound : public Exception {
  public:
    using Exception::Exception;
};

// A built-in image: Width x Height pixels given row by row as characters,
// each standing for the colour its Palette gives it. Palette is a text of
// entries "c RRGGBB" (a character, a blank, six hex digits) separated by
// blanks, e.g. ". FFFFFF X 000000". The texts must live as long as the
// program (string literals).
struct TNamedImage {
    const char* Name;
    int32_t Width;
    int32_t Height;
    const char* Palette;
    const char* Pixels;
};

// Enters images into the table (at start-up, by the code that draws them).
// A name already there (ignoring case) raises Exception "Named image <name>
// is registered twice"; pixels that do not fit the size or a character
// missing from the palette raise Exception "Named image <name> is
// malformed".
void RegisterNamedImages(std::span<const TNamedImage> images);
bool NamedImageExists(const std::string& name);
// The image into Bitmap (sized to it); raises EResNotFound "Resource <name>
// not found" for an unknown name.
void LoadNamedImage(const std::string& name, TBitmap& bitmap);

// A list of images of one size. Each image keeps its mask: the pixels that
// are transparent. Not thread-safe.
class TCustomImageList : public TComponent {
  public:
    explicit TCustomImageList(TComponent* owner);
    // A list of Width x Height images (CreateSize).
    TCustomImageList(TComponent* owner, int32_t width, int32_t height);
    std::string ClassName() const override { return "TCustomImageList"; }

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // A new size empties the list.
    void SetWidth(int32_t value);
    void SetHeight(int32_t value);
    int32_t Count() const { return static_cast<int32_t>(FImages.size()); }

    // Adds the images of Image (one per Width pixels across, cut or padded
    // with transparent pixels to the size); a Mask's white pixels are
    // transparent (nullptr: none is). Answers the index of the first.
    int32_t Add(TBitmap& image, TBitmap* mask);
    // The same with the pixels of MaskColor transparent.
    int32_t AddMasked(TBitmap& image, TColor maskColor);
    // Adds a named image (ResourceLoad), MaskColor transparent; raises
    // EResNotFound for an unknown name.
    int32_t AddNamed(const std::string& name, TColor maskColor);
    void Delete(int32_t index);
    void Clear();

    // Draws image Index with its top-left corner at (X, Y); disabled ones
    // greyed: the dark pixels embossed in the button shadow and highlight
    // colours, the light ones left out. An index out of range draws
    // nothing.
    void Draw(TCanvas& canvas, int32_t x, int32_t y, int32_t index, bool enabled = true);
    // Image Index on white (transparent pixels white) into Bitmap.
    void GetBitmap(int32_t index, TBitmap& bitmap) const;
    // Whether a pixel of image Index is transparent.
    bool Transparent(int32_t index, int32_t x, int32_t y) const;

    TNotifyEvent OnChange;

  private:
    struct TImage {
        std::vector<TColor> Pixels;
        std::vector<bool> Mask;
    };
    int32_t AddImages(TBitmap& image, const std::function<bool(int32_t, int32_t)>& transparent);
    void Changed();
    int32_t FWidth = 16;
    int32_t FHeight = 16;
    std::vector<TImage> FImages;
};

class TImageList : public TCustomImageList {
  public:
    using TCustomImageList::TCustomImageList;
    std::string ClassName() const override { return "TImageList"; }
};

}  // namespace platform
