// Character measuring: font requests from attribute entries, their
// realisation on a canvas, the document's font cache, and the per-character
// metrics, empty-line height and content widths of a paragraph.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/attrstack.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using S = TOneWrtStyle;
using M = TLXOTextObjMode;
using T = TLXOTextObjType;

constexpr int32_t kTwipsPerInch = 1440;
constexpr int32_t kDefaultCharsetCodePage = 1252;
// Above this many pending characters a kerning run is measured first.
constexpr size_t kRunLimit = 198;

// The fixed empty-line height of outline levels and report bands (types 8
// to 14), twips; 0 for other types.
int32_t FixedLineTwips(uint8_t type) {
    // Indexed by the distance from kParTypeLevelA, so the entries must keep the order of the seven
    // type codes. A 250 twip line at 96 dpi comes to 250 * 96 / 1440 = 16.67, stored as 17 device
    // units.
    static const int32_t kTwips[7] = {250, 200, 200, 300, 300, 300, 300};
    return type >= kParTypeLevelA && type <= kParTypeReportFooter ? kTwips[type - kParTypeLevelA]
                                                                  : 0;
}

// Saturates instead of wrapping: 70000 becomes 65535, where a plain cast would give 4464, and a
// negative height becomes 0.
uint16_t HeightField(int64_t value) {
    return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
}

// The limits come from the destination field's own type, so a change of that type in
// TLXOCharMetric needs no change here.
template <class Field>
Field WidthField(int64_t value) {
    return static_cast<Field>(std::clamp<int64_t>(value, std::numeric_limits<Field>::min(),
                                                  std::numeric_limits<Field>::max()));
}

int32_t ToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// value * numerator / denominator rounded half away from zero, in 64 bits.
int64_t Scale(int64_t value, int64_t numerator, int64_t denominator) {
    // A zero denominator answers 0, so callers may pass an unset resolution. The clamp comes
    // before the cast because converting a floating value outside the int64 range is undefined
    // behaviour.
    if (denominator == 0) return 0;
    const long double q = static_cast<long double>(value) * numerator / denominator;
    return static_cast<int64_t>(std::clamp<long double>(std::round(q), -9.0e18L, 9.0e18L));
}

// The estimated line height of step C when the font reports no metrics:
// 24/1440 inch per point.
int32_t EstimatedHeight(int32_t size, int32_t dpi) {
    // The size is in hundredths of a point: 1100 at 96 dpi gives 11 * 24 * 96 / 1440 = 17.6,
    // rounded to 18.
    return ToInt32(static_cast<int64_t>(
        std::round(static_cast<long double>(size) / 100 * 24 * dpi / kTwipsPerInch)));
}

std::u16string Widen(const std::string& text) {
    return platform::MultiByteToWide(kDefaultCharsetCodePage, text);
}

// Only an opening end sets bits, and MeasureObject calls this after the end's own character is
// measured, so the effect begins with the next character.
void SetHotBits(uint16_t& mask, const TLXOTextObj& obj) {
    if (obj.HasMode(M::lxomOpening)) mask = static_cast<uint16_t>(mask | HotStyleBit(obj));
}

// The counterpart for a closing end. StartMeasureObject calls it before the font is chosen, so the
// closing character itself already lies outside the effect.
void ClearHotBits(uint16_t& mask, const TLXOTextObj& obj) {
    if (obj.HasMode(M::lxomClosing)) mask = static_cast<uint16_t>(mask & ~HotStyleBit(obj));
}

}  // namespace

// The pending characters of a kerning run: their codes after the case
// change, from position Start on.
struct TLXORTFEnginePaint::TMeasureRun {
    // Text[i] belongs to paragraph position Start + i. FlushRun relies on that match when it
    // writes widths back, so zero-width codes are appended too, and a character that must stay out
    // of the run calls for a Restart behind it.
    std::u16string Text;
    int32_t Start = 0;
    bool Kerning = false;
    void Restart(int32_t start) {
        Text.clear();
        Start = start;
    }
};

char16_t Cp1252ToUnicode(char16_t c) {
    // Only codes 127 to 255 are read as code page bytes, for example 128 becomes the euro sign
    // U+20AC. Other codes already agree with Unicode or lie beyond one byte. If the conversion
    // does not yield exactly one character, the code is kept.
    if (c < 127 || c > 255) return c;
    const std::u16string wide =
        platform::MultiByteToWide(kDefaultCharsetCodePage, std::string(1, static_cast<char>(c)));
    return wide.size() == 1 ? wide[0] : c;
}

// ---- Font requests ----

bool TLXORTFEnginePaint::StyleOn(const TLXOCharAttrEntry& entry, TOneWrtStyle bit) {
    // The bit's enum value is its shift count. An entry without the CharStyleON slot counts as
    // having the style off.
    return entry.Has(AttrCode::CharStyleON) &&
           (entry.Slot(AttrCode::CharStyleON) & (1u << static_cast<int>(bit))) != 0;
}

// Starts from a fresh request, so nothing of the previous character's font remains. The result
// depends on HiddenStyleMask, which RefreshMeasureState must have set before.
void TLXORTFEnginePaint::CharAttrToFontRequest(const TLXOCharAttrEntry& entry, uint16_t hotMask,
                                               TLXOFontRequest& request) {
    TLXORTFDataCollection* doc = FontDocument();
    TLXORTFProps* props = doc ? doc->DocumentProps() : nullptr;
    request = TLXOFontRequest();
    if (entry.Has(AttrCode::CharFontSize)) {
        request.BaseSize = entry.Slot(AttrCode::CharFontSize);
    } else {
        // The document default is in points and the request in hundredths of a point: 10.5 becomes
        // 1050. Without a usable default the size is 1100, that is 11 points.
        const float points = doc ? doc->DefaultAttributes()->GetFontSize() : 0.0f;
        request.BaseSize =
            points > 0 ? ToInt32(static_cast<int64_t>(std::lround(points * 100.0))) : 1100;
    }
    // BaseSize stays untouched as the starting point for small capitals, so their reduction is not
    // applied to an already reduced size.
    request.Size = request.BaseSize;
    // An index of -1 makes ApplyFontRequest fall back to the document's default font name.
    request.FontIndex = entry.Has(AttrCode::CharFont) ? entry.Slot(AttrCode::CharFont) : -1;
    if (entry.Has(AttrCode::CharSpacing)) request.LetterSpacing = entry.Slot(AttrCode::CharSpacing);
    // Charset 1 is the default character set and the only one FetchMetrics caches. A known symbol
    // font is forced to 2, which sends it down the uncached path where characters are measured
    // singly.
    request.Charset = entry.Has(AttrCode::CharCharset) ? entry.Slot(AttrCode::CharCharset) : 1;
    if (request.FontIndex >= 0 && props && props->IsSymbolFont(request.FontIndex))
        request.Charset = 2;
    request.Bold = StyleOn(entry, S::afsBold) ? 1 : 0;
    request.Italic = StyleOn(entry, S::afsItalic) ? 1 : 0;
    // The order settles conflicts: upper case wins over small capitals, and those over lower case.
    // MeasureCharacter reads the modes 1, 2 and 3.
    if (StyleOn(entry, S::afsUppercaseStyle))
        request.CaseMode = 1;
    else if (StyleOn(entry, S::afsSmallCaps))
        request.CaseMode = 2;
    else if (StyleOn(entry, S::afsLowercaseStyle))
        request.CaseMode = 3;
    // Raised and lowered text share one value because both are measured at the same reduced
    // height.
    request.Script = StyleOn(entry, S::afsSuper) || StyleOn(entry, S::afsSub) ? 1 : 0;
    // Text is hidden when an object open at this position has a bit in HiddenStyleMask, or when
    // the entry has the hidden style and bit 0 of the mask is set. With a mask of 0 neither test
    // hides anything.
    bool hidden =
        (hotMask & HiddenStyleMask) != 0 || (StyleOn(entry, S::afsHidden) && (HiddenStyleMask & 1));
    // While field names are shown, this overrides the result above: text inside a merge field
    // disappears, and text inside an insert point outside a field is visible even when its style
    // is hidden.
    if (ShowMergeFieldNames) {
        if (hotMask & kHotMergeField)
            hidden = true;
        else if (hotMask & kHotInsertPoint)
            hidden = false;
    }
    request.Hidden = hidden ? 1 : 0;
    request.LayoutDpi = GetLayoutResY();
}

// Replaces the canvas font and writes the computed height back to request.FontHeight. The previous
// font is not restored, so a caller that needs it afterwards must apply its own request again.
void TLXORTFEnginePaint::ApplyFontRequest(TLXOFontRequest& request, platform::TCanvas& canvas) {
    TLXORTFDataCollection* doc = FontDocument();
    TLXORTFProps* props = doc ? doc->DocumentProps() : nullptr;
    // Starts from the canvas font's current data so that properties a request does not cover are
    // kept. The style set is emptied first, or bold and italic would carry over from the last
    // font.
    platform::TFontData data = canvas.Font().Data();
    data.Style = platform::TFontStyles();
    if (request.Bold) data.Style.Include(platform::TFontStyle::fsBold);
    if (request.Italic) data.Style.Include(platform::TFontStyle::fsItalic);
    data.Charset = static_cast<platform::TFontCharset>(std::clamp(request.Charset, 0, 255));
    if (props && request.FontIndex >= 0 && request.FontIndex < props->FontCount()) {
        data.Name = SubstituteFontName(props->GetFontName(request.FontIndex));
    } else {
        const std::string name = doc ? doc->DefaultAttributes()->GetFontName() : std::string();
        data.Name = name.empty() ? DefaultFontName : SubstituteFontName(name);
    }
    // Rounded to nearest, ties to even, in extended precision; a raised or
    // lowered font is realised at two thirds.
    const long double size = static_cast<long double>(request.Size) * FontScale * request.LayoutDpi;
    // The divisor 7200 is 100 size units per point times 72 points per inch. Size 1100 at 96 dpi
    // and scale 1 gives -14.67, so -15; in script form -105600 * 2 / 21600 = -9.78, so -10. A
    // negative height asks for character height without internal leading.
    const long double height = request.Script ? -size * 2 / 21600 : -size / 7200;
    request.FontHeight =
        static_cast<int32_t>(std::nearbyint(std::clamp<long double>(height, -1.0e9L, 1.0e9L)));
    data.Height = request.FontHeight;
    canvas.Font().SetData(data);
}

// ---- Metrics ----

const TLXOFontCacheObject* TLXORTFEnginePaint::FetchMetrics(platform::TCanvas& canvas,
                                                            TLXORTFProps* props,
                                                            TLXORTFDataCollection* doc) {
    // With this option the line height follows from the font size alone, while the ascent still
    // comes from the font's metrics.
    const bool absolute = doc && doc->HasFormatOption(TLXOFormatOption::lxoUseAbsoluteFontHeight);
    auto textMetrics = [&](const TLXOFontRequest& request) {
        // Reads whatever font the canvas holds, so the request must have been applied just before.
        platform::TTextMetric tm = canvas.GetTextMetrics();
        if (tm.Height <= 0) {
            // No metrics from the font: estimated ones.
            tm = platform::TTextMetric();
            // The ascent is taken as four fifths of the estimate: a height of 18 gives 14.4,
            // stored as 14.
            tm.Height = EstimatedHeight(request.Size, request.LayoutDpi);
            tm.Ascent = ToInt32(Scale(tm.Height, 4, 5));
        }
        return tm;
    };
    // SelectMeasureFont already holds this lock when it calls here, so the lock has to allow
    // nesting on one thread.
    TLXOMeasureLockScope lock(*this);
    if (WorkFont.Request.Charset == 1 && props) {
        // A hit returns without touching the canvas, so the canvas may still hold another font.
        // SelectMeasureFont therefore applies the request itself after fetching.
        if (auto* hit =
                dynamic_cast<TLXOFontCacheObject*>(props->CacheList().Find(WorkFont.Request)))
            return hit;
        auto object = std::make_unique<TLXOFontCacheObject>();
        object->Request = WorkFont.Request;
        ApplyFontRequest(object->Request, canvas);
        const platform::TTextMetric tm = textMetrics(object->Request);
        // The font must be measured before its symbol nature is known. Storing it lets
        // CharAttrToFontRequest pick charset 2 for later requests of the same font.
        if (object->Request.FontIndex >= 0 && object->Request.FontIndex < props->FontCount())
            props->SetSymbolFont(object->Request.FontIndex, tm.Symbol());
        // Summed in 64 bits and narrowed at the end, so a font reporting extreme values cannot
        // overflow the addition.
        int64_t lineHeight = tm.Height;
        if (!doc || !doc->HasFormatOption(TLXOFormatOption::lxoDontAddExternalFontLeading))
            lineHeight += tm.ExternalLeading;
        if (absolute) lineHeight = EstimatedHeight(object->Request.Size, object->Request.LayoutDpi);
        object->LineHeight = ToInt32(lineHeight);
        object->Ascent = tm.Ascent;
        // The table is indexed by character code in the default code page. An entry of 0 means no
        // known width, which makes MeasureCharacter measure that character on the canvas.
        canvas.GetCharWidths(kDefaultCharsetCodePage, object->Widths);
        // A tab gets the width of a space here.
        object->Widths[9] = object->Widths[32];
        // These three are measured one by one in a font of the default set.
        if (tm.Charset == platform::DEFAULT_CHARSET)
            object->Widths[188] = object->Widths[189] = object->Widths[190] = 0;
        // The plain pointer is taken before the move, since the unique_ptr is empty once the cache
        // list owns the object.
        const TLXOFontCacheObject* added = object.get();
        props->CacheList().Add(std::move(object));
        return added;
    }
    // Outside the cache WorkFont holds both the request and its result. The returned pointer then
    // refers to WorkFont itself, so the next fetch may overwrite what it shows.
    ApplyFontRequest(WorkFont.Request, canvas);
    const platform::TTextMetric tm = textMetrics(WorkFont.Request);
    WorkFont.Ascent = tm.Ascent;
    WorkFont.LineHeight = absolute
                              ? EstimatedHeight(WorkFont.Request.Size, WorkFont.Request.LayoutDpi)
                              : ToInt32(static_cast<int64_t>(tm.Height) + tm.ExternalLeading);
    // Empty widths force MeasureCharacter to measure single characters, because this table is not
    // filled for other character sets.
    WorkFont.Widths.fill(0);
    return &WorkFont;
}

// Derives HiddenStyleMask and FontScale from the document's options. It has to run before a font
// request is built or applied, as both steps read these members.
void TLXORTFEnginePaint::RefreshMeasureState(TLXORTFDataCollection* doc) {
    if (!doc || doc->HasFormatOption(TLXOFormatOption::lxoShowInvisibleText))
        HiddenStyleMask = 0;
    else
        HiddenStyleMask = doc->HiddenStyles;
    // Field names replace field contents, so the field bit is forced in and the insert point bit
    // taken out, even when invisible text is otherwise shown.
    if (ShowMergeFieldNames)
        HiddenStyleMask = static_cast<uint16_t>((HiddenStyleMask | kHotMergeField) &
                                                ~static_cast<uint16_t>(kHotInsertPoint));
    // A percentage of 150 gives a scale of 1.5. Zero or a negative value means no scaling.
    const int32_t percent = doc ? doc->Resizing : FResizing;
    FontScale = percent > 0 ? static_cast<long double>(percent) / 100 : 1.0L;
}

// Measures the pending characters as one string, so that kerning between neighbours counts, and
// overwrites the single widths stored earlier. The canvas and WorkFont must still hold the run's
// font, which is why callers flush before they load another entry.
void TLXORTFEnginePaint::FlushRun(TParagraph* par, TMeasureRun& run, platform::TCanvas& canvas) {
    // SelectMeasureFont sets kParRaisedLowered when it meets letter spacing. The single widths are
    // kept then, since the string's extents would wipe out the spacing StoreCharWidth added. Start
    // still moves past the dropped text.
    if (!run.Kerning || run.Text.empty() || par->HasState(kParRaisedLowered)) {
        run.Restart(run.Start + static_cast<int32_t>(run.Text.size()));
        return;
    }
    auto& metrics = par->Metrics();
    const int32_t n = static_cast<int32_t>(run.Text.size());
    const int32_t limit = std::min(par->Count(), static_cast<int32_t>(metrics.size()));
    {
        TLXOMeasureLockScope lock(*this);
        if (WorkFont.Request.Hidden) {
            // Hidden characters take no room; the clamp after the loop
            // keeps them from raising their line.
            const int64_t height = canvas.TextWidth(u"Ag");
            for (int32_t i = 0; i < n && run.Start + i < limit; ++i) {
                TLXOCharMetric& m = metrics[static_cast<size_t>(run.Start + i)];
                m.Width = 0;
                m.Height = HeightField(height);
            }
        } else {
            // Leading blanks keep their single widths and are left out of the string. A run often
            // begins with one, because MeasureCharacter starts a new run at a space.
            int32_t first = 0;
            while (first < n && par->Text()[run.Start + first] < 33) ++first;
            if (first < n) {
                std::vector<int32_t> extents;
                canvas.GetTextExtents(std::u16string_view(run.Text).substr(first), true, extents);
                int32_t previous = 0;
                for (int32_t i = first; i < n && i - first < static_cast<int32_t>(extents.size());
                     ++i) {
                    // The extents are running totals from the start of the string, so a width is
                    // the difference to the one before: totals 10, 18, 30 give widths 10, 8, 12.
                    const int32_t end = extents[static_cast<size_t>(i - first)];
                    const int32_t p = run.Start + i;
                    // Control characters inside the run keep their stored width, yet previous
                    // still moves past them so that the next difference is right.
                    if (p < limit && par->Text()[p] > 32)
                        metrics[static_cast<size_t>(p)].Width =
                            WidthField<decltype(TLXOCharMetric::Width)>(int64_t{end} - previous);
                    previous = end;
                }
            }
        }
    }
    run.Restart(run.Start + n);
}

// ---- Web addresses ----

void TLXORTFEnginePaint::DetectWebLinks(TParagraph* par) {
    if (!par || !par->HasCharAttrs()) return;
    const int32_t count = par->Count();
    // All marks are dropped first, so text that no longer forms an address after an edit loses its
    // mark.
    for (int32_t j = 0; j < count; ++j) par->SetWordAt(j, par->WordAt(j) & ~kAttrWordWebAddress);
    int32_t j = 0;
    while (j < count) {
        const bool start = (j < count - 5 && par->TextMatchesAt(j, "http:", true)) ||
                           (j < count - 5 && par->TextMatchesAt(j, "www.", true) &&
                            (j == 0 || par->Text()[j - 1] != u'/')) ||
                           (j < count - 6 && par->TextMatchesAt(j, "https:", true));
        if (!start) {
            ++j;
            continue;
        }
        // Marks up to the next word break, and the search goes on from there, so a second prefix
        // inside the same address is not examined again.
        while (j < count && !par->IsWordBreakAt(j)) {
            par->SetWordAt(j, par->WordAt(j) | kAttrWordWebAddress);
            ++j;
        }
    }
}

// ---- Measuring ----

// The state of one measuring pass over a paragraph's characters.
struct TLXORTFEnginePaint::TMeasurePass {
    TParagraph* Par = nullptr;
    TLXORTFDataCollection* Doc = nullptr;
    TLXORTFProps* Props = nullptr;
    platform::TCanvas* Canvas = nullptr;
    // The vertical layout resolution, used for widths as well as heights. MeasureParagraph returns
    // early unless it is positive, so the conversions may divide by it.
    int32_t Res = 0;
    int32_t Count = 0;        // the paragraph's characters before the spell pass
    int32_t FixedHeight = 0;  // device units; 0 when the lines are not fixed
    bool Kerning = false;
    uint16_t HotMask = 0;
    // Points to a local of MeasureParagraph and must not outlive that call.
    TLXOCharAttrStack* Stack = nullptr;  // the looks of the objects open at the character
    TMeasureRun Run;
    // Not owned: it refers either to an object in the document's font cache or to the engine's
    // WorkFont.
    const TLXOFontCacheObject* Font = nullptr;
    // False once something may have changed the canvas font behind the pass. Code that measures on
    // the canvas then applies WorkFont.Request again first.
    bool CanvasHoldsRequest = false;
    int32_t LetterSpacing = 0;
    // Twips of letter spacing not yet expressed in whole device units. It goes negative when
    // rounding gave out too much.
    int32_t SpacingRemainder = 0;
};

namespace {

// The widths a paragraph needs: its widest word (Min) and its widest line
// (Max), with the word and line being measured.
struct TContentWidths {
    int64_t Min = 0, Max = 0, Word = 0, Line = 0;
};

// Counts the width W of a character (an object's when Object) in the
// content widths; a line break ends the line and counts 0, so W becomes 0.
void AddContentWidth(TContentWidths& widths, bool object, char16_t c, int64_t& w) {
    if (object) {
        widths.Min = std::max({widths.Min, widths.Word, w});
        widths.Line += w;
        widths.Word = 0;
    } else if (c == 10) {
        widths.Min = std::max(widths.Min, widths.Word);
        widths.Max = std::max(widths.Max, widths.Line);
        widths.Line = widths.Word = 0;
        w = 0;
    } else if (c > 32) {
        widths.Word += w;
        widths.Line += w;
    } else {
        // A blank ends the word and widens the line, but belongs to no word.
        widths.Min = std::max(widths.Min, widths.Word);
        widths.Line += w;
        widths.Word = 0;
    }
}

// Hidden and zero-width characters never raise a line above its lowest
// visible character.
void LimitInvisibleHeights(TParagraph* par, int32_t count) {
    auto& metrics = par->Metrics();
    // 65535 doubles as the mark for no visible character found, in which case the heights are left
    // as they are.
    int32_t lowest = 65535;
    for (int32_t i = 0; i < count; ++i) {
        const TLXOCharMetric& m = metrics[static_cast<size_t>(i)];
        if (m.Width != 0 && m.Height != 0) lowest = std::min<int32_t>(lowest, m.Height);
    }
    if (lowest == 65535) return;
    for (int32_t i = 0; i < count; ++i) {
        TLXOCharMetric& m = metrics[static_cast<size_t>(i)];
        // Heights are only lowered. With visible characters of 20 and 30, an invisible one of 28
        // drops to 20 with an ascent of 16. Line breaks have width 0 too but keep their height.
        if (m.Width == 0 && par->Text()[i] != 10 && m.Height > lowest) {
            m.Height = static_cast<uint16_t>(lowest);
            m.Ascent = static_cast<uint16_t>(platform::MulDiv(lowest, 4, 5));
        }
    }
}

// The empty-line height: the fixed one of the paragraph's kind, else the
// first character's.
void KeepEmptyLineHeight(TParagraph* par, int32_t fixedHeight, uint16_t lineHeight,
                         uint16_t ascent) {
    if (fixedHeight > 0) {
        par->EmptyLineHeight = par->EmptyLineAscent = HeightField(fixedHeight);
    } else if (par->EmptyLineHeight == 0) {
        par->EmptyLineHeight = lineHeight;
        par->EmptyLineAscent = ascent;
    }
}

}  // namespace

// Prepares the paragraph's states, returns whether kerning is on, and may widen the caller's range
// to the whole paragraph.
bool TLXORTFEnginePaint::PrepareMeasuring(TParagraph* par, TLXORTFDataCollection* doc,
                                          int32_t& fromPos, int32_t& toPos) {
    if (GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoUnderlineWebLinks)) DetectWebLinks(par);
    if (par->HasState(kParRightToLeft)) {
        par->State().Exclude(kParRightToLeft);
        if (par->GetAttr(AttrCode::Alignment, -1) == 2) par->DeleteAttr(AttrCode::Alignment);
    }
    const bool kerning = doc && doc->HasFormatOption(TLXOFormatOptionEx2::lxofUseKerning);
    // In these cases a width depends on more than its own character: kerning on the neighbours,
    // letter spacing on the remainder carried along. Measuring a part would disagree with the
    // rest. MeasureParagraph cuts the open end to the last character.
    if (ShowMergeFieldNames || kerning || par->HasState(kParRaisedLowered)) {
        fromPos = 0;
        toPos = INT32_MAX;
    }
    // Cleared only after the test above, which needs the state left by the previous pass.
    // SelectMeasureFont sets it again if letter spacing is still present.
    par->State().Exclude(kParRaisedLowered);
    par->State().Exclude(kParNoObjectStyles);
    return kerning;
}

void TLXORTFEnginePaint::MeasureEmptyParagraph(TMeasurePass& pass) {
    TParagraph* par = pass.Par;
    // A cell whose first child is a table, or the continuation of a vertical merge, gets no line
    // height of its own.
    const bool holder = (par->HasState(kParCell) && par->FirstChild() &&
                         par->FirstChild()->ParType() == kParTypeTable) ||
                        par->HasState(kParVMergeCont);
    if (holder) {
        par->EmptyLineHeight = par->EmptyLineAscent = 0;
    } else if (pass.FixedHeight > 0) {
        par->EmptyLineHeight = par->EmptyLineAscent = HeightField(pass.FixedHeight);
    } else {
        // Without characters, the attribute word of the paragraph's end decides the look of the
        // empty line.
        const uint32_t word = par->ParEndWord();
        TLXOCharAttrEntry entry;
        // Through the stack when the paragraph or its style gives it values.
        par->PrepareCharAttrStack(*pass.Stack, 0);
        if (pass.Stack->IsActive() && pass.Props) {
            pass.Props->AttrCache().MergeEntryIndex(pass.Stack->Current, word, entry);
        } else {
            // Index 0 means the end has no entry of its own, so the document's default entry
            // stands.
            if (pass.Doc) pass.Doc->GetDefaultCharEntry(entry);
            if ((word & kAttrWordIndexMask) != 0 && pass.Props)
                pass.Props->AttrCache().GetEntry(word, entry);
        }
        CurAttr = entry;
        // An end without its own entry takes the paragraph's font size. The paragraph's font is
        // looked up only when a size was found.
        if ((word & kAttrWordIndexMask) == 0) {
            int32_t value = 0;
            if (par->FindAttr(AttrCode::CharFontSize, value)) {
                entry.SetSlot(AttrCode::CharFontSize, static_cast<uint16_t>(value));
                if (par->FindAttr(AttrCode::CharFont, value))
                    entry.SetSlot(AttrCode::CharFont, static_cast<uint16_t>(value));
            }
        }
        CharAttrToFontRequest(entry, pass.HotMask, WorkFont.Request);
        const TLXOFontCacheObject* font = FetchMetrics(*pass.Canvas, pass.Props, pass.Doc);
        par->EmptyLineHeight = HeightField(font->LineHeight);
        par->EmptyLineAscent = HeightField(font->Ascent);
    }
    par->SetMeasuredWidths(0, 0);
}

// An active stack comes first, even for index 0, because the open objects must show through text
// without attributes. Props needs no test here: the measuring canvas comes from it, and
// MeasureParagraph returns earlier without a canvas.
void TLXORTFEnginePaint::LoadMeasureEntry(TMeasurePass& pass, uint32_t word) {
    if (pass.Stack->IsActive())
        pass.Props->AttrCache().MergeEntryIndex(pass.Stack->Current, word, CurAttr);
    else if ((word & kAttrWordIndexMask) == 0 && pass.Doc)
        pass.Doc->GetDefaultCharEntry(CurAttr);
    else
        pass.Props->AttrCache().GetEntry(word, CurAttr);
}

TLXOTextObj* TLXORTFEnginePaint::StartMeasureObject(TMeasurePass& pass, int32_t p, uint32_t word,
                                                    bool& fontChanged) {
    TParagraph* par = pass.Par;
    TLXOTextObj* obj = nullptr;
    // Reference number 0 means the character carries no object.
    if (const uint16_t number = par->ObjRefAt(p)) obj = par->GetObjectByNumber(number);
    if (!obj) return nullptr;
    // The pending run is measured before the object can change the hidden state or the font it was
    // collected in.
    FlushRun(par, pass.Run, *pass.Canvas);
    pass.Run.Restart(p);
    ClearHotBits(pass.HotMask, *obj);
    // A closing end or a single object changes the stack before its own character is measured. An
    // opening end is applied by MeasureParagraph afterwards.
    if (!obj->HasMode(M::lxomOpening)) pass.Stack->ApplyTextObject(obj);
    // Only objects that can alter the look cost a reload of the entry and a new font.
    const bool looks = obj->Type == T::lxoobjHyperlink || obj->Type == T::lxoobjBookmark ||
                       obj->Type == T::lxoobjSPANStyle || obj->Style() || !obj->Class.empty();
    if (obj->Type != T::lxoobjMergeField && looks) {
        CurAttrIndex = -1;
        LoadMeasureEntry(pass, word);
        fontChanged = true;
    }
    return obj;
}

void TLXORTFEnginePaint::SelectMeasureFont(TMeasurePass& pass, int32_t p) {
    TParagraph* par = pass.Par;
    platform::TCanvas& canvas = *pass.Canvas;
    int32_t style = 0;
    // The named style is merged before the request is built, so that its values can reach the
    // font.
    if (CurAttr.Find(AttrCode::CharStyleSheet, style) && pass.Props && pass.Props->StyleSheet())
        if (TLXOTextStyle* named = pass.Props->StyleSheet()->GetTextStyle(style))
            named->MergeCharAttrs(CurAttr, true, false);
    CharAttrToFontRequest(CurAttr, pass.HotMask, WorkFont.Request);
    if (p == 0 && WorkFont.Request.Script && pass.FixedHeight == 0) {
        // A paragraph that begins raised or lowered keeps a full-size empty
        // line.
        WorkFont.Request.Script = 0;
        // The two values are copied out at once, because the result may be WorkFont, which the
        // next fetch overwrites.
        const TLXOFontCacheObject* full = FetchMetrics(canvas, pass.Props, pass.Doc);
        par->EmptyLineHeight = HeightField(full->LineHeight);
        par->EmptyLineAscent = HeightField(full->Ascent);
        WorkFont.Request.Script = 1;
    }
    {
        TLXOMeasureLockScope lock(*this);
        pass.Font = FetchMetrics(canvas, pass.Props, pass.Doc);
        // Needed even after a fetch: a cache hit leaves the canvas font alone, and
        // WorkFont.Request.FontHeight is filled only here.
        ApplyFontRequest(WorkFont.Request, canvas);
    }
    pass.CanvasHoldsRequest = true;
    int32_t spacing = 0;
    if (CurAttr.Find(AttrCode::CharSpacing, spacing)) {
        // The sign is kept in the upper half of the 16-bit range: 10 stays 10, while 32778 means
        // 32768 - 32778 = -10.
        pass.LetterSpacing = spacing < 32768 ? spacing : 32768 - spacing;
        // Tells FlushRun to leave the spaced widths alone, and makes PrepareMeasuring take the
        // whole paragraph next time.
        par->State().Include(kParRaisedLowered);
    } else {
        // The remainder is dropped so that a later spaced stretch does not begin with a leftover
        // from this one.
        pass.LetterSpacing = 0;
        pass.SpacingRemainder = 0;
    }
}

// Returns the width before letter spacing and stores height and ascent itself. With kerning this
// width is provisional for visible characters until FlushRun replaces it.
int64_t TLXORTFEnginePaint::MeasureCharacter(TMeasurePass& pass, int32_t p, uint16_t lineHeight,
                                             uint16_t ascent) {
    TParagraph* par = pass.Par;
    platform::TCanvas& canvas = *pass.Canvas;
    TMeasureRun& run = pass.Run;
    TLXOCharMetric& m = par->Metrics()[static_cast<size_t>(p)];
    const char16_t c = par->Text()[p];
    if (c <= 8) {
        // Codes up to 8 take no room but still join the run, or later characters would no longer
        // match their positions.
        if (pass.Kerning) {
            if (run.Text.size() > kRunLimit) {
                FlushRun(par, run, canvas);
                run.Restart(p);
            }
            run.Text.push_back(c);
        }
        m.Height = lineHeight;
        m.Ascent = ascent;
        return 0;
    }
    const int32_t caseMode = WorkFont.Request.CaseMode;
    const char16_t cc = caseMode == 1 || caseMode == 2 ? ChangeCharCase(c, true)
                        : caseMode == 3                ? ChangeCharCase(c, false)
                                                       : c;
    if (pass.Kerning) {
        // The flush comes before the append, so a run holds at most 199 characters and a space
        // begins a new one.
        if (run.Text.size() > kRunLimit || cc == u' ') {
            FlushRun(par, run, canvas);
            run.Restart(p);
        }
        run.Text.push_back(cc);
    }
    int64_t w = 0;
    if (caseMode == 2) {
        // Small capitals: a lowered letter is drawn upper-cased at 85 % of
        // the size.
        TLXOFontRequest request = WorkFont.Request;
        // Unchanged characters, such as capitals and digits, use the full size. A letter that was
        // raised to upper case at 1100 is measured at 935. The request is a copy, so WorkFont
        // keeps the run's size.
        request.Size = cc == c ? request.BaseSize : platform::MulDiv(request.BaseSize, 85, 100);
        TLXOMeasureLockScope lock(*this);
        ApplyFontRequest(request, canvas);
        w = canvas.TextWidth(std::u16string(1, cc));
        // The canvas goes back to the run's font, which a kerning run is
        // measured in.
        ApplyFontRequest(WorkFont.Request, canvas);
    } else if (cc <= 255 && pass.Font->Widths[cc] != 0) {
        w = pass.Font->Widths[cc];
    } else {
        TLXOMeasureLockScope lock(*this);
        if (!pass.CanvasHoldsRequest) {
            ApplyFontRequest(WorkFont.Request, canvas);
            pass.CanvasHoldsRequest = true;
        }
        // At least 1, so that LimitInvisibleHeights does not take a visible character for an
        // invisible one.
        w = std::max(1, canvas.TextWidth(std::u16string(1, Cp1252ToUnicode(cc))));
    }
    const int32_t fixed = pass.FixedHeight;
    m.Height = fixed > 0 ? HeightField(fixed) : lineHeight;
    m.Ascent = fixed > 0 ? HeightField(fixed) : ascent;
    // A lone character or a leading line break decides the empty-line height outright, replacing a
    // value stored earlier in the pass.
    if (pass.Count == 1 || (p == 0 && c == 10)) {
        par->EmptyLineHeight = fixed > 0 ? HeightField(fixed) : lineHeight;
        par->EmptyLineAscent = fixed > 0 ? HeightField(fixed) : ascent;
    }
    return w;
}

// Replaces the character's width by the object's and sets its height. The incoming w is not used:
// each branch below assigns a new one.
int64_t TLXORTFEnginePaint::MeasureObject(TMeasurePass& pass, TLXOTextObj* obj, int32_t p,
                                          int64_t w, uint16_t lineHeight, uint16_t ascent) {
    const bool mergeField = obj->Type == T::lxoobjMergeField;
    const bool bookmark = obj->Type == T::lxoobjBookmark;
    const int32_t res = pass.Res;
    int64_t h = lineHeight;
    // An object with a position mode of its own takes no width in the line, but its character
    // keeps the line height.
    if (obj->GetPositionMode() != 0) {
        w = 0;
    } else if (ShowMergeFieldNames && mergeField) {
        if (obj->HasMode(M::lxomOpening)) {
            TLXOMeasureLockScope lock(*this);
            if (!pass.CanvasHoldsRequest) {
                ApplyFontRequest(WorkFont.Request, *pass.Canvas);
                pass.CanvasHoldsRequest = true;
            }
            // The opening end shows the field's name with a small margin, 96 / 25 = 3 units at 96
            // dpi. The width is also stored in the object in twips, so 43 units become 645.
            w = int64_t{pass.Canvas->TextWidth(Widen(obj->Name))} + res / 25;
            obj->SetWidth(ToInt32(Scale(w, kTwipsPerInch, res)));
        } else {
            w = 0;
        }
    } else {
        w = Scale(obj->GetWidth(), res, kTwipsPerInch);
        // Fields and bookmarks start from the height of the surrounding text instead of their
        // stored height.
        if (!mergeField && !bookmark) h = Scale(obj->GetHeight(), res, kTwipsPerInch);
        int32_t width = ToInt32(w), height = ToInt32(h);
        // The object's text may prepare the reference canvas in a font of
        // its own; its text is measured in that font.
        pass.CanvasHoldsRequest = false;
        // Width and height are read back after the call. If there is text to show, its measured
        // width replaces the object's.
        const std::u16string text = GetTextObjText(obj, pass.Par, width, height);
        w = width;
        h = height;
        if (WorkFont.Request.Hidden) {
            w = 0;
        } else if (!text.empty()) {
            TLXOMeasureLockScope lock(*this);
            w = pass.Canvas->TextWidth(text);
        }
        if (mergeField || bookmark) h = std::max<int64_t>(h, lineHeight);
        // A size that does not fit the 16-bit range is replaced by the resolution, that is one
        // inch.
        if (h < 0 || h > 65535) h = res;
        if (w < 0 || w > 65535) w = res;
    }
    TLXOCharMetric& m = pass.Par->Metrics()[static_cast<size_t>(p)];
    m.Height = HeightField(h);
    m.Ascent = ascent;
    SetHotBits(pass.HotMask, *obj);
    return w;
}

void TLXORTFEnginePaint::StoreCharWidth(TMeasurePass& pass, int32_t p, int64_t w) {
    TLXOCharMetric& m = pass.Par->Metrics()[static_cast<size_t>(p)];
    using TWidth = decltype(TLXOCharMetric::Width);
    if (WorkFont.Request.Hidden) {
        m.Width = 0;
    } else if (pass.LetterSpacing != 0) {
        // Rounding errors are carried to the next character. Spacing of 10 twips at 96 dpi,
        // rounded to nearest, adds 1, 0, 1 units: the remainder goes 10 to -5, 5 to 5, 15 to 0, so
        // three characters gain 2 units, exactly 30 twips.
        pass.SpacingRemainder += pass.LetterSpacing;
        const int32_t px = platform::MulDiv(pass.SpacingRemainder, pass.Res, kTwipsPerInch);
        m.Width = WidthField<TWidth>(w + px);
        pass.SpacingRemainder -= platform::MulDiv(px, kTwipsPerInch, pass.Res);
    } else {
        m.Width = WidthField<TWidth>(w);
    }
}

// Drives one pass over the range from fromPos to toPos inclusive. For a character it loads the
// attribute entry, picks the font, measures, lets an object replace the width, adds to the content
// widths and stores the result. Helpers share TMeasurePass plus the members WorkFont, CurAttr and
// CurAttrIndex, so the order of the steps matters.
void TLXORTFEnginePaint::MeasureParagraph(TLXORTFDataBlock* block, TParagraph* par, int32_t fromPos,
                                          int32_t toPos) {
    if (!par) {
        TLXORTFEngineBasis::MeasureParagraph(block, par, fromPos, toPos);
        return;
    }
    TMeasurePass pass;
    pass.Par = par;
    TLXORTFDataBlock* parBlock = block ? block : par->Block();
    pass.Doc = parBlock ? parBlock->Document() : ParagraphDocument(par);
    pass.Props = par->Props() ? par->Props() : (pass.Doc ? pass.Doc->DocumentProps() : nullptr);
    TLXORTFDataCollection* doc = pass.Doc;
    TLXORTFProps* props = pass.Props;
    // 1-3: web addresses, right-to-left state, whole-paragraph cases.
    pass.Kerning = PrepareMeasuring(par, doc, fromPos, toPos);
    // 4-5: fixed line heights, then the base's paddings.
    const int32_t referenceRes = props ? props->ResolutionY() : 0;
    const int32_t fixedTwips = FixedLineTwips(par->ParType());
    par->EmptyLineHeight = fixedTwips > 0 && referenceRes > 0
                               ? HeightField(Scale(fixedTwips, referenceRes, kTwipsPerInch))
                               : 0;
    TLXORTFEngineBasis::MeasureParagraph(block, par, fromPos, toPos);
    // Read only after the base call, so the pass works with the height that call leaves in the
    // paragraph.
    pass.FixedHeight = par->EmptyLineHeight;
    // 6: working values.
    TLXOCharAttrStack stack(doc);
    pass.HotMask = par->HotMaskAtStart;
    TContentWidths widths;
    const int32_t count = par->Count();
    pass.Count = count;
    fromPos = std::max(fromPos, 0);
    // An empty paragraph gets -1 here, which step 10 recognises.
    toPos = std::min(toPos, count - 1);
    // 7: the spell pass.
    if (SpellCheckStrategie == TLXOSpellCheckStrategie::lxospCheckInPaint ||
        (SpellCheckStrategie == TLXOSpellCheckStrategie::lxospCheckInInitAndPaint &&
         !(doc && doc->TypedSinceLoad))) {
        par->State().Include(kParSpellPending);
    } else if (SpellCheckParagraph(par, false)) {
        // When the spell pass answers true the whole paragraph is measured, with its length read
        // afresh.
        fromPos = 0;
        toPos = par->Count() - 1;
    }
    // 8: the reference canvas and the resolution.
    pass.Canvas = props ? props->GetReferenceCanvas() : nullptr;
    // The resolution must be taken over before GetLayoutResY is asked below, and before font
    // requests copy it.
    if (pass.Canvas && !FixedResolution && props) {
        LayoutResX = props->ResolutionX();
        LayoutResY = props->ResolutionY();
    }
    pass.Res = GetLayoutResY();
    if (!pass.Canvas || pass.Res <= 0) {
        par->SetMeasuredWidths(0, 0);
        return;
    }
    platform::TCanvas& canvas = *pass.Canvas;
    // Restores the previous document on leaving by whichever return, including the early ones
    // below.
    struct TDocScope {
        TLXORTFDataCollection*& Slot;
        TLXORTFDataCollection* Saved;
        ~TDocScope() { Slot = Saved; }
    } docScope{FMeasureDoc, FMeasureDoc};
    FMeasureDoc = doc;
    RefreshMeasureState(doc);
    // Matches no entry index, so the first character is made to load its entry and font.
    CurAttrIndex = -1;
    // 9: per-character arrays.
    par->EnsureCharAttrs();
    par->EnsureMetrics();
    pass.Stack = &stack;
    // 10: no characters to measure.
    if (toPos < 0) {
        MeasureEmptyParagraph(pass);
        return;
    }
    // 11: the characters.
    par->PrepareCharAttrStack(stack, fromPos);
    TMeasureRun& run = pass.Run;
    run.Kerning = pass.Kerning;
    run.Start = fromPos;
    for (int32_t p = fromPos; p <= toPos; ++p) {
        bool fontChanged = false;
        const uint32_t word = par->WordAt(p);
        const int32_t index = static_cast<int32_t>(word & kAttrWordIndexMask);
        // 11.1: another attribute entry.
        if (index != CurAttrIndex) {
            // Must precede LoadMeasureEntry: the run is still measured in the font that the old
            // entry gave.
            FlushRun(par, run, canvas);
            run.Restart(p);
            LoadMeasureEntry(pass, word);
            CurAttrIndex = index;
            fontChanged = true;
        }
        // 11.2: an object's character.
        TLXOTextObj* obj = StartMeasureObject(pass, p, word, fontChanged);
        // 11.3: the font of the character.
        if (fontChanged || !pass.Font) SelectMeasureFont(pass, p);
        const uint16_t lineHeight = HeightField(pass.Font->LineHeight);
        const uint16_t ascent = HeightField(pass.Font->Ascent);
        // 11.4: the empty-line height.
        KeepEmptyLineHeight(par, pass.FixedHeight, lineHeight, ascent);
        // 11.5: the character.
        int64_t w = MeasureCharacter(pass, p, lineHeight, ascent);
        // 11.6: the object.
        if (obj) w = MeasureObject(pass, obj, p, w, lineHeight, ascent);
        // 11.7: content widths.
        AddContentWidth(widths, obj != nullptr, par->Text()[p], w);
        // 11.8: an opening end's look starts after its own character.
        if (obj && obj->HasMode(M::lxomOpening)) stack.ApplyTextObject(obj);
        // 11.9: the width, with letter spacing carried over.
        StoreCharWidth(pass, p, w);
        // 11.10: after an object the next character loads its entry again.
        if (obj) {
            WorkFont.Request.Hidden =
                (obj->Type == T::lxoobjMergeField && (HiddenStyleMask & kHotInsertPoint)) ||
                        (HiddenStyleMask & pass.HotMask) != 0
                    ? 1
                    : 0;
            CurAttrIndex = -1;
            // Drops the object's own character from the run, since FlushRun would otherwise
            // replace the object's width with that of the character code.
            run.Restart(p + 1);
        }
    }
    // 12: the pending run and the heights of invisible characters.
    FlushRun(par, run, canvas);
    // Comes after the last flush because it decides by the final widths which characters are
    // invisible.
    LimitInvisibleHeights(par, count);
    // 13: the content widths, of a paragraph measured whole only: a part
    // (tabs measured again after layout, the letters around a typed key)
    // would answer the widest word and line of that part alone. The
    // paragraph's last word counts like every other one: a one-word
    // paragraph is as wide as its word.
    if (fromPos > 0 || toPos < count - 1) return;
    // The last word and line are usually not ended by a blank or break, so they are compared here.
    widths.Min = std::max(widths.Min, widths.Word);
    widths.Max = std::max(widths.Max, widths.Line);
    par->SetMeasuredWidths(ToInt32(widths.Min), ToInt32(widths.Max));
}

}  // namespace richtext
