// The RTF reader's picture record and the fixed-notation number texts.
#include "richtext/model/readpict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace richtext {

namespace {

// Fixed notation with Digits decimals; with more integer digits than
// Precision, exponent notation of Precision significant digits.
std::string FixedText(double value, int32_t precision, int32_t digits) {
    char text[64];
    const double magnitude = std::fabs(value);
    // Values below 1 count as one integer digit, which also keeps zero away from log10. 1234.5 has
    // a log10 of about 3.09, so floor plus one gives 4.
    const int32_t integerDigits =
        magnitude < 1.0 ? 1 : static_cast<int32_t>(std::floor(std::log10(magnitude))) + 1;
    // The exponent form prints one digit before the point, so precision - 1 decimals give exactly
    // precision significant digits.
    if (!std::isfinite(value) || integerDigits > precision)
        std::snprintf(text, sizeof text, "%.*E", precision - 1, value);
    else
        std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

}  // namespace

TLXOReadPictData::TLXOReadPictData(TLXORTFProps* props) : TLXOTextStyle(props) {}

// The returned reference holds only until Clear, which frees the stream; the next call then makes
// a new, empty one.
platform::TMemoryStream& TLXOReadPictData::EnsureExtraData() {
    if (!FExtraData) FExtraData = std::make_unique<platform::TMemoryStream>();
    return *FExtraData;
}

void TLXOReadPictData::Clear() {
    ClearAttrs();
    Active = false;
    Binary = false;
    FExtraData.reset();
    // The size must be read before the data is emptied. The capacity only grows: after a picture
    // of 250000 bytes it rises from 100000 to 250000, and smaller pictures leave it there.
    FCapacity = std::max(FCapacity, FData.Size());
    FData.Clear();
    Kind = 0;
    BitsPerPixel = 1;
    Planes = 1;
    RowBytes = 0;
    MetafileMode = 0;
    OS2Value = 1;
    Width = 0;
    Height = 0;
    SizeGiven = false;
    GoalWidth = 0;
    GoalHeight = 0;
    ScaleX = 0;
    ScaleY = 0;
    Rotation = 0;
    IsBitmap = false;
    CropLeft = 0;
    CropTop = 0;
    CropRight = 0;
    CropBottom = 0;
    UnitsPerInch = 0;
    Tag = 0;
    PositionMode = 0;
    OffsetX = 0;
    OffsetY = 0;
    Wrap = 0;
    ModeFlags = 0;
    FrameFlags = 0;
    Name.clear();
}

std::string FormatFixed2(double value) {
    return FixedText(value, 10, 2);
}

// 2000 twips give "1.39in". From 144000000 twips (100000 inches, six integer digits) the number
// switches to exponent form, "1.0000E+05in".
std::string TwipsToInchText(int32_t twips) {
    return FixedText(twips / 1440.0, 5, 2) + "in";
}

}  // namespace richtext
