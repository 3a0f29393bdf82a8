// The picture record the RTF reader fills while it reads a picture group, and
// the number texts of the HTML and CSS writers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/streams.h"
#include "richtext/model/attrholder.h"

namespace richtext {

// The picture state of one RTF parse: its data and the picture words read
// so far. What the values mean is the RTF reader's business.
//
// Ownership: owned by the reader; owns its data stream and the extra data.
// Threading: used on the reader's thread.
// Failures: raises nothing of its own.
class TLXOReadPictData : public TLXOTextStyle {
  public:
    // The data stream's capacity never starts below this.
    static constexpr int64_t kInitialCapacity = 100000;

    explicit TLXOReadPictData(TLXORTFProps* props);
    std::string ClassName() const override { return "TLXOReadPictData"; }

    // The reset values: after the holder's attributes are cleared, both
    // flags off, the extra data freed, the data emptied with a capacity of
    // at least the largest size it has had, kind 0, bits per pixel, planes
    // and the OS/2 value 1, every other value and the tag 0, no name.
    void Clear();

    // The capacity kept for the data stream (bytes).
    int64_t DataCapacity() const { return FCapacity; }
    platform::TMemoryStream& Data() { return FData; }
    // The data of "lxoextradata" (nil while none); made on first use.
    platform::TMemoryStream* ExtraData() const { return FExtraData.get(); }
    platform::TMemoryStream& EnsureExtraData();

    bool Active = false;
    bool Binary = false;
    uint8_t Kind = 0;
    int32_t BitsPerPixel = 1;
    int32_t Planes = 1;
    int32_t RowBytes = 0;
    int32_t MetafileMode = 0;
    int32_t OS2Value = 1;
    int32_t Width = 0;
    int32_t Height = 0;
    bool SizeGiven = false;
    int32_t GoalWidth = 0;
    int32_t GoalHeight = 0;
    int32_t ScaleX = 0;
    int32_t ScaleY = 0;
    int32_t Rotation = 0;
    bool IsBitmap = false;
    int32_t CropLeft = 0;
    int32_t CropTop = 0;
    int32_t CropRight = 0;
    int32_t CropBottom = 0;
    int32_t UnitsPerInch = 0;
    int32_t Tag = 0;
    int32_t PositionMode = 0;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    int32_t Wrap = 0;
    int32_t ModeFlags = 0;
    int32_t FrameFlags = 0;
    std::string Name;

  private:
    platform::TMemoryStream FData;
    std::unique_ptr<platform::TMemoryStream> FExtraData;
    int64_t FCapacity = kInitialCapacity;
};

// Value in fixed notation with two decimals (at most ten significant
// digits before falling back to exponent notation), with "." as the
// decimal separator.
std::string FormatFixed2(double value);
// Twips as inches with two decimals (at most five significant digits) and
// "in" after them: 1440 gives "1.00in".
std::string TwipsToInchText(int32_t twips);

}  // namespace richtext
