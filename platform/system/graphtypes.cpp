// Colour names and system colours, and the screen resolution.
#include "platform/system/graphtypes.h"

#include <atomic>
#include <cstdio>

#include "platform/system/sysutils.h"

namespace platform {

namespace {

// Converts colours between numbers and text, resolves system colours to RGB and holds the screen
// resolution. Both name lookups scan one shared table, so a name that is written reads back as the
// same value. Text is tried as a name first and as a number only after that; in the other
// direction a value without a name becomes hex digits. The tables are constant; the resolution is
// the only state that changes, and it is atomic.
struct ColorName {
    TColor Color;
    const char* Name;
};

// The table is static, so the returned pointer outlives the call. Its values are distinct, which
// gives each listed colour one name: 0xC0C0C0 is written as "clSilver", though clLtGray has the
// same value.
const ColorName* ColorNames(size_t& count) {
    static const ColorName kNames[] = {
        {clBlack, "clBlack"},
        {clMaroon, "clMaroon"},
        {clGreen, "clGreen"},
        {clOlive, "clOlive"},
        {clNavy, "clNavy"},
        {clPurple, "clPurple"},
        {clTeal, "clTeal"},
        {clGray, "clGray"},
        {clSilver, "clSilver"},
        {clRed, "clRed"},
        {clLime, "clLime"},
        {clYellow, "clYellow"},
        {clBlue, "clBlue"},
        {clFuchsia, "clFuchsia"},
        {clAqua, "clAqua"},
        {clWhite, "clWhite"},
        {clMoneyGreen, "clMoneyGreen"},
        {clSkyBlue, "clSkyBlue"},
        {clCream, "clCream"},
        {clMedGray, "clMedGray"},
        {clActiveBorder, "clActiveBorder"},
        {clActiveCaption, "clActiveCaption"},
        {clAppWorkSpace, "clAppWorkSpace"},
        {clBackground, "clBackground"},
        {clBtnFace, "clBtnFace"},
        {clBtnHighlight, "clBtnHighlight"},
        {clBtnShadow, "clBtnShadow"},
        {clBtnText, "clBtnText"},
        {clCaptionText, "clCaptionText"},
        {clDefault, "clDefault"},
        {clGradientActiveCaption, "clGradientActiveCaption"},
        {clGradientInactiveCaption, "clGradientInactiveCaption"},
        {clGrayText, "clGrayText"},
        {clHighlight, "clHighlight"},
        {clHighlightText, "clHighlightText"},
        {clHotLight, "clHotLight"},
        {clInactiveBorder, "clInactiveBorder"},
        {clInactiveCaption, "clInactiveCaption"},
        {clInactiveCaptionText, "clInactiveCaptionText"},
        {clInfoBk, "clInfoBk"},
        {clInfoText, "clInfoText"},
        {clMenu, "clMenu"},
        {clMenuBar, "clMenuBar"},
        {clMenuHighlight, "clMenuHighlight"},
        {clMenuText, "clMenuText"},
        {clNone, "clNone"},
        {clScrollBar, "clScrollBar"},
        {cl3DDkShadow, "cl3DDkShadow"},
        {cl3DLight, "cl3DLight"},
        {clWindow, "clWindow"},
        {clWindowFrame, "clWindowFrame"},
        {clWindowText, "clWindowText"},
    };
    count = sizeof(kNames) / sizeof(kNames[0]);
    return kNames;
}

std::atomic<int32_t> gScreenPixelsPerInch{96};

}  // namespace

TColor GetSysColor(int32_t index) {
    // The light default scheme, as blue-green-red values.
    static const TColor kSysColors[31] = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
        0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
        0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
        0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xD77800, 0xF0F0F0,
    };
    // The upper bound must stay in step with the 31 entries. Index 25 has no colour constant but
    // lies inside, and yields the table's 0.
    if (index < 0 || index > 30) return 0;
    return kSysColors[index];
}

TColor ColorToRGB(TColor color) {
    // The high byte 0xFF makes a system colour negative as int32_t, so the sign alone selects the
    // lookup. clBtnFace is 0xFF00000F, its low byte 15 gives 0xF0F0F0. clNone and clDefault are
    // positive and pass through unchanged.
    return color < 0 ? GetSysColor(color & 0xFF) : color;
}

// On false, color keeps the caller's value.
bool IdentToColor(const std::string& ident, TColor& color) {
    size_t count = 0;
    const ColorName* names = ColorNames(count);
    for (size_t i = 0; i < count; ++i)
        if (SameText(ident, names[i].Name)) {
            color = names[i].Color;
            return true;
        }
    return false;
}

bool ColorToIdent(TColor color, std::string& ident) {
    size_t count = 0;
    const ColorName* names = ColorNames(count);
    for (size_t i = 0; i < count; ++i)
        if (names[i].Color == color) {
            ident = names[i].Name;
            return true;
        }
    return false;
}

std::string ColorToString(TColor color) {
    std::string ident;
    if (ColorToIdent(color, ident)) return ident;
    char buffer[16];
    // The cast keeps the bit pattern of negative values: 0x123456 gives "$00123456", 0xFF000019
    // gives "$FF000019". That is nine characters and the terminator, within the buffer.
    std::snprintf(buffer, sizeof buffer, "$%.8X", static_cast<uint32_t>(color));
    return buffer;
}

TColor StringToColor(const std::string& text) {
    TColor color = 0;
    if (IdentToColor(text, color)) return color;
    return StrToInt(text);
}

int32_t ScreenPixelsPerInch() {
    return gScreenPixelsPerInch.load(std::memory_order_relaxed);
}

void SetScreenPixelsPerInch(int32_t value) {
    // Zero and negative values are ignored and the earlier resolution stays. Relaxed order is
    // enough because no other data is published through this number.
    if (value > 0) gScreenPixelsPerInch.store(value, std::memory_order_relaxed);
}

}  // namespace platform
