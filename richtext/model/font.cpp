// The published font value: stored name, size and colours, the document's
// writing attributes when it has a document, and assignment to and from
// attribute interfaces and platform fonts.
#include "richtext/model/font.h"

#include <cmath>
#include <cstdint>

#include "platform/graphics/graphics.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/document.h"

namespace richtext {

namespace {

using Attrs = TLXOAbstractCharAttrInterface;

// The style bits a platform font knows, in both worlds.
struct StylePair {
    platform::TFontStyle Font;
    TOneWrtStyle Style;
};
constexpr StylePair kFontStyles[] = {
    {platform::TFontStyle::fsBold, TOneWrtStyle::afsBold},
    {platform::TFontStyle::fsItalic, TOneWrtStyle::afsItalic},
    {platform::TFontStyle::fsUnderline, TOneWrtStyle::afsUnderline},
    {platform::TFontStyle::fsStrikeOut, TOneWrtStyle::afsStrikeOut},
};

// Whole points for a platform font; a size outside the 32-bit range is
// held at its end, one that is not a number gives 0.
int32_t WholePoints(float size) {
    if (std::isnan(size)) return 0;
    if (size <= -2147483648.0f) return INT32_MIN;
    if (size >= 2147483647.0f) return INT32_MAX;
    return static_cast<int32_t>(std::lround(size));
}

// The values an assignment passes on, read before the target changes (the
// target may be the very attributes the font reads).
struct FontValues {
    std::string Name;
    float Size;
    WrtStyle Style;
    platform::TColor Color;
    platform::TColor BKColor;
    bool UseBKColor;
};

}  // namespace

TLXOFont::TLXOFont() {
    Reset();
}

void TLXOFont::Reset() {
    Charset = -1;
    SetName("Arial");
    SetSize(11);
    SetBKColor(kNoColor);
    SetColor(kNoColor);
    SetStyle(WrtStyle());
}

// ---- Properties ----

namespace {

// The attributes a font acts on: its document's writing attributes.
TLXOOwnedCharAttrInterface* Writing(const TLXORTFDataCollection* document) {
    return document ? document->WritingAttributes() : nullptr;
}

// A colour code of the writing attributes when they hold it, else Stored.
platform::TColor ColorOr(const TLXORTFDataCollection* document, int32_t code,
                         platform::TColor stored) {
    TLXOOwnedCharAttrInterface* writing = Writing(document);
    return writing && writing->HasAttr(code) ? writing->GetColorOf(code) : stored;
}

void SetColorCode(const TLXORTFDataCollection* document, int32_t code, platform::TColor value) {
    if (TLXOOwnedCharAttrInterface* writing = Writing(document)) writing->SetColorOf(code, value);
}

}  // namespace

std::string TLXOFont::Name() const {
    if (TLXOOwnedCharAttrInterface* writing = Writing(FDocument)) {
        std::string name = writing->GetFontName();
        if (!name.empty()) return name;
    }
    return FName;
}

void TLXOFont::SetName(const std::string& value) {
    FName = value;
    if (TLXOOwnedCharAttrInterface* writing = Writing(FDocument)) writing->SetFontName(value);
}

float TLXOFont::Size() const {
    TLXOOwnedCharAttrInterface* writing = Writing(FDocument);
    return writing && writing->HasAttr(AttrCode::CharFontSize) ? writing->GetFontSize() : FSize;
}

void TLXOFont::SetSize(float value) {
    FSize = value;
    if (TLXOOwnedCharAttrInterface* writing = Writing(FDocument)) writing->SetFontSize(value);
}

WrtStyle TLXOFont::Style() const {
    TLXOOwnedCharAttrInterface* writing = Writing(FDocument);
    uint16_t bits = 0;
    return writing && writing->GetStyles(bits) ? WrtStyle::FromMask(bits) : WrtStyle();
}

void TLXOFont::SetStyle(WrtStyle value) {
    if (TLXOOwnedCharAttrInterface* writing = Writing(FDocument))
        writing->SetStyles(static_cast<uint16_t>(value.ToMask()));
}

platform::TColor TLXOFont::Color() const {
    return ColorOr(FDocument, AttrCode::CharColor, FColor);
}

void TLXOFont::SetColor(platform::TColor value) {
    FColor = value;
    SetColorCode(FDocument, AttrCode::CharColor, value);
}

platform::TColor TLXOFont::BKColor() const {
    return ColorOr(FDocument, AttrCode::CharBGColor, FBKColor);
}

void TLXOFont::SetBKColor(platform::TColor value) {
    FBKColor = value;
    SetColorCode(FDocument, AttrCode::CharBGColor, value);
}

// ---- Assignment ----

void TLXOFont::Assign(const platform::TPersistent* source) {
    if (const auto* font = dynamic_cast<const TLXOFont*>(source)) {
        font->AssignToTarget(this);
    } else if (const auto* platformFont = dynamic_cast<const platform::TFont*>(source)) {
        SetBKColor(kNoColor);
        SetColor(platformFont->Color());
        SetName(platformFont->Name());
        SetSize(static_cast<float>(platformFont->Size()));
        SetUseBKColor(false);
        WrtStyle style;
        for (const StylePair& pair : kFontStyles)
            if (platformFont->Style().Contains(pair.Font)) style.Include(pair.Style);
        SetStyle(style);
    }
}

void TLXOFont::AssignToTarget(platform::TObject* target) const {
    const FontValues v{Name(), Size(), Style(), Color(), BKColor(), FUseBKColor};
    if (auto* attrs = dynamic_cast<TLXOAbstractCharAttrInterface*>(target)) {
        attrs->Clear();
        attrs->SetStyles(static_cast<uint16_t>(v.Style.ToMask()));
        if (v.UseBKColor && v.BKColor != kNoColor) attrs->SetBGColor(v.BKColor);
        if (v.Size > 0) attrs->SetFontSize(v.Size);
        if (!v.Name.empty()) attrs->SetFontName(v.Name);
        if (v.Color != kNoColor) attrs->SetColor(v.Color);
    } else if (auto* font = dynamic_cast<TLXOFont*>(target)) {
        font->SetStyle(v.Style);
        font->SetSize(v.Size);
        font->SetName(v.Name);
        font->SetColor(v.Color);
        font->SetBKColor(v.BKColor);
        font->SetUseBKColor(v.UseBKColor);
    } else if (auto* platformFont = dynamic_cast<platform::TFont*>(target)) {
        platformFont->SetName(v.Name);
        platformFont->SetColor(v.Color);
        platformFont->SetSize(WholePoints(v.Size));
        platform::TFontStyles styles;
        for (const StylePair& pair : kFontStyles)
            if (v.Style.Contains(pair.Style)) styles.Include(pair.Font);
        platformFont->SetStyle(styles);
    }
}

}  // namespace richtext
