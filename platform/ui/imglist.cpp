// Image lists and the table of named images.
#include "platform/ui/imglist.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/system/casemap.h"

namespace platform {

namespace {

// Keeps images written as text under case-blind names and turns them, or any bitmap, into lists of
// equally sized pictures with a transparency mask. Registration checks an image fully, so loading
// can decode its palette and pixels without checking again. The lists cut a bitmap into pieces of
// their own width through AddImages, and drawing then works from the stored colours and mask
// alone. Stored pixels are laid out row by row by the list's current size, so changing the size
// empties the list.
std::map<std::string, TNamedImage>& NamedImages() {
    static std::map<std::string, TNamedImage> table;
    return table;
}

// Gives -1 for anything else, the terminating zero included, which is what stops ReadPalette at
// the end of a short text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The palette of an image: colour by character; false when malformed.
bool ReadPalette(const char* text, std::map<char, TColor>& palette) {
    // Entries are a key character, one blank and six hex digits, parted by blanks, as in "a FF8000
    // b 000000". A blank can't be a key, a repeated key takes the later colour, and an empty text
    // gives an empty palette.
    const char* p = text;
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        char key = *p++;
        if (*p++ != ' ') return false;
        uint32_t rgb = 0;
        for (int i = 0; i < 6; ++i) {
            int d = HexDigit(p[i]);
            if (d < 0) return false;
            rgb = rgb * 16 + static_cast<uint32_t>(d);
        }
        p += 6;
        if (*p && *p != ' ') return false;
        // Swaps red and blue, since TColor has red in its low byte: FF8000 becomes 0x0080FF.
        palette[key] =
            static_cast<TColor>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    }
    return true;
}

bool WellFormed(const TNamedImage& image) {
    std::map<char, TColor> palette;
    if (image.Width <= 0 || image.Height <= 0 || !image.Palette || !image.Pixels ||
        !ReadPalette(image.Palette, palette))
        return false;
    size_t n = std::strlen(image.Pixels);
    // Widened before multiplying, so large sizes don't overflow 32 bits. A 2 by 2 image needs
    // exactly 4 characters.
    if (n != static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height)) return false;
    // With a colour known for each pixel character, the palette lookup in LoadNamedImage can't add
    // a default entry.
    for (size_t i = 0; i < n; ++i)
        if (!palette.count(image.Pixels[i])) return false;
    return true;
}

bool Dark(TColor c) {
    TColor rgb = ColorToRGB(c);
    // Dark means the three channels average below 192: 0x808080 sums to 384 and is dark, 0xC0C0C0
    // sums to 576 and is not.
    return (rgb & 0xFF) + ((rgb >> 8) & 0xFF) + ((rgb >> 16) & 0xFF) < 3 * 192;
}

}  // namespace

// Throws at the first duplicate or malformed image; those before it in the span stay registered.
void RegisterNamedImages(std::span<const TNamedImage> images) {
    auto& table = NamedImages();
    for (const TNamedImage& image : images) {
        std::string key = AnsiUpperCase(image.Name ? image.Name : "");
        if (table.count(key))
            throw Exception(std::string("Named image ") + image.Name + " is registered twice");
        if (!WellFormed(image))
            throw Exception(std::string("Named image ") + (image.Name ? image.Name : "") +
                            " is malformed");
        // Copies the entry but not the text its pointers refer to, so palette and pixels must live
        // as long as the table.
        table[key] = image;
    }
}

bool NamedImageExists(const std::string& name) {
    return NamedImages().count(AnsiUpperCase(name)) != 0;
}

void LoadNamedImage(const std::string& name, TBitmap& bitmap) {
    auto it = NamedImages().find(AnsiUpperCase(name));
    if (it == NamedImages().end()) throw EResNotFound("Resource " + name + " not found");
    const TNamedImage& image = it->second;
    std::map<char, TColor> palette;
    ReadPalette(image.Palette, palette);
    bitmap.SetSize(image.Width, image.Height);
    // Pixels run row by row: in an image 3 wide, x 2 and y 1 is character 5.
    for (int32_t y = 0; y < image.Height; ++y)
        for (int32_t x = 0; x < image.Width; ++x)
            bitmap.SetPixel(x, y, palette[image.Pixels[y * image.Width + x]]);
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

// A size of at least 1 keeps the division in AddImages valid.
TCustomImageList::TCustomImageList(TComponent* owner, int32_t width, int32_t height)
    : TComponent(owner), FWidth(std::max(width, 1)), FHeight(std::max(height, 1)) {}

void TCustomImageList::SetWidth(int32_t value) {
    value = std::max(value, 1);
    if (value == FWidth) return;
    FWidth = value;
    // The stored pixels are indexed by the old width and can't be read with the new one.
    Clear();
}

void TCustomImageList::SetHeight(int32_t value) {
    value = std::max(value, 1);
    if (value == FHeight) return;
    FHeight = value;
    Clear();
}

int32_t TCustomImageList::AddImages(TBitmap& image,
                                    const std::function<bool(int32_t, int32_t)>& transparent) {
    int32_t first = Count();
    // Rounds up: a bitmap 40 wide in a list 16 wide gives (40 + 15) / 16 = 3 pieces, the last with
    // 8 real columns. A bitmap of no width still adds one empty piece.
    int32_t pieces = std::max(1, (image.Width() + FWidth - 1) / FWidth);
    for (int32_t piece = 0; piece < pieces; ++piece) {
        TImage added;
        // Starts white and transparent, so whatever the bitmap doesn't cover stays that way. Rows
        // below FHeight are cut off.
        added.Pixels.assign(static_cast<size_t>(FWidth) * FHeight, clWhite);
        added.Mask.assign(static_cast<size_t>(FWidth) * FHeight, true);
        for (int32_t y = 0; y < FHeight && y < image.Height(); ++y)
            for (int32_t x = 0; x < FWidth; ++x) {
                int32_t sx = piece * FWidth + x;
                if (sx >= image.Width()) break;
                size_t i = static_cast<size_t>(y) * FWidth + x;
                added.Pixels[i] = image.Pixel(sx, y);
                added.Mask[i] = transparent(sx, y);
            }
        FImages.push_back(std::move(added));
    }
    // Called once after all pieces are in, so OnChange sees the finished list.
    Changed();
    return first;
}

// White in the mask means transparent. Without a mask, or beyond its edges, pixels are opaque.
int32_t TCustomImageList::Add(TBitmap& image, TBitmap* mask) {
    return AddImages(image, [mask](int32_t x, int32_t y) {
        if (!mask || x >= mask->Width() || y >= mask->Height()) return false;
        return (ColorToRGB(mask->Pixel(x, y)) & 0xFFFFFF) == 0xFFFFFF;
    });
}

int32_t TCustomImageList::AddMasked(TBitmap& image, TColor maskColor) {
    // Both sides are resolved to RGB and cut to 24 bits, so a system colour matches the pixels it
    // stands for.
    TColor mask = ColorToRGB(maskColor) & 0xFFFFFF;
    return AddImages(image, [&image, mask](int32_t x, int32_t y) {
        return (ColorToRGB(image.Pixel(x, y)) & 0xFFFFFF) == mask;
    });
}

int32_t TCustomImageList::AddNamed(const std::string& name, TColor maskColor) {
    std::unique_ptr<TBitmap> bitmap = GraphicsBackend().CreateBitmap();
    // An unknown name throws here, before the list has changed.
    LoadNamedImage(name, *bitmap);
    return AddMasked(*bitmap, maskColor);
}

// Later images move down by one index. An index out of range changes nothing and raises no
// OnChange.
void TCustomImageList::Delete(int32_t index) {
    if (index < 0 || index >= Count()) return;
    FImages.erase(FImages.begin() + index);
    Changed();
}

void TCustomImageList::Clear() {
    FImages.clear();
    Changed();
}

void TCustomImageList::Changed() {
    if (OnChange) OnChange(this);
}

bool TCustomImageList::Transparent(int32_t index, int32_t x, int32_t y) const {
    // Outside the list or the image counts as transparent, so callers needn't check the range
    // first.
    if (index < 0 || index >= Count() || x < 0 || y < 0 || x >= FWidth || y >= FHeight) return true;
    return FImages[index].Mask[static_cast<size_t>(y) * FWidth + x];
}

void TCustomImageList::Draw(TCanvas& canvas, int32_t x, int32_t y, int32_t index, bool enabled) {
    if (index < 0 || index >= Count()) return;
    const TImage& image = FImages[index];
    auto at = [&](int32_t px, int32_t py) { return static_cast<size_t>(py) * FWidth + px; };
    if (enabled) {
        for (int32_t py = 0; py < FHeight; ++py)
            for (int32_t px = 0; px < FWidth; ++px)
                if (!image.Mask[at(px, py)])
                    canvas.SetPixel(x + px, y + py, image.Pixels[at(px, py)]);
        return;
    }
    // Greyed: the highlight one pixel down and right, the shadow over it.
    TColor highlight = ColorToRGB(clBtnHighlight), shadow = ColorToRGB(clBtnShadow);
    // Light pixels are left out, so only the dark shape shows. The highlight needs a pass of its
    // own: that of pixel 0, 0 lands on 1, 1, where the shadow of pixel 1, 1 has to cover it.
    for (int32_t py = 0; py < FHeight; ++py)
        for (int32_t px = 0; px < FWidth; ++px)
            if (!image.Mask[at(px, py)] && Dark(image.Pixels[at(px, py)]))
                canvas.SetPixel(x + px + 1, y + py + 1, highlight);
    for (int32_t py = 0; py < FHeight; ++py)
        for (int32_t px = 0; px < FWidth; ++px)
            if (!image.Mask[at(px, py)] && Dark(image.Pixels[at(px, py)]))
                canvas.SetPixel(x + px, y + py, shadow);
}

void TCustomImageList::GetBitmap(int32_t index, TBitmap& bitmap) const {
    // Sized even for an index out of range, but then no pixel is set.
    bitmap.SetSize(FWidth, FHeight);
    if (index < 0 || index >= Count()) return;
    const TImage& image = FImages[index];
    for (int32_t y = 0; y < FHeight; ++y)
        for (int32_t x = 0; x < FWidth; ++x) {
            size_t i = static_cast<size_t>(y) * FWidth + x;
            // The mask is lost here: transparent pixels come out white, like opaque white ones.
            bitmap.SetPixel(x, y, image.Mask[i] ? clWhite : image.Pixels[i]);
        }
}

}  // namespace platform
