// The published font value of the editor and the document: name, size,
// style and colours, standing alone or acting on a document's writing
// attributes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"
#include "richtext/model/attrcodes.h"

namespace richtext {

class TLXORTFDataCollection;

// Without a document the font keeps what is set, and its style is always
// empty. With a document every setter also sets the attribute on the
// document's writing attributes, and the getters answer those attributes
// where they hold the value (the stored value otherwise); the style lives
// only there.
//
// Ownership: refers to the document without owning it; the document owns
// the font it publishes.
// Threading: used on the user-interface thread.
// Failures: raises nothing.
class TLXOFont : public platform::TPersistent {
  public:
    static constexpr platform::TColor kNoColor = 0x1FFFFFFF;

    // A reset font without a document.
    TLXOFont();
    std::string ClassName() const override { return "TLXOFont"; }

    // Charset -1, then through the setters: "Arial", 11 points, no colour,
    // no background colour, no style.
    void Reset();
    // From another TLXOFont (its AssignToTarget into this one), or from a
    // platform TFont: no background colour, the font's colour, name and
    // size, UseBKColor off and its bold, italic, underline and strike-out
    // as style bits. Other sources (and nullptr) are ignored.
    void Assign(const platform::TPersistent* source) override;
    // Into a character attribute interface (cleared first; then the style
    // bits, the background colour when used and set, the size when above 0,
    // the name when not empty, the colour when set), into another TLXOFont
    // (style, size, name, colours and UseBKColor) or into a platform TFont
    // (name, colour, whole points and the four style bits it knows). Other
    // targets are ignored.
    void AssignToTarget(platform::TObject* target) const;

    std::string Name() const;
    void SetName(const std::string& value);
    // Points.
    float Size() const;
    void SetSize(float value);
    WrtStyle Style() const;
    void SetStyle(WrtStyle value);
    platform::TColor Color() const;
    void SetColor(platform::TColor value);
    platform::TColor BKColor() const;
    void SetBKColor(platform::TColor value);
    // Whether assignments pass the background colour on.
    bool UseBKColor() const { return FUseBKColor; }
    void SetUseBKColor(bool value) { FUseBKColor = value; }
    // A flag the owner keeps; the font itself never reads it.
    bool Active() const { return FActive; }
    void SetActive(bool value) { FActive = value; }

    // The document whose writing attributes the font acts on (nullptr:
    // none). Linking changes no attribute.
    TLXORTFDataCollection* Document() const { return FDocument; }
    void SetDocument(TLXORTFDataCollection* document) { FDocument = document; }

    // Character set number; -1 after Reset.
    int32_t Charset = -1;

  private:
    TLXORTFDataCollection* FDocument = nullptr;
    std::string FName;
    float FSize = 0;
    platform::TColor FColor = kNoColor;
    platform::TColor FBKColor = kNoColor;
    bool FUseBKColor = false;
    bool FActive = false;
};

}  // namespace richtext
