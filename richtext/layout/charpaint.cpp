// Character paint attributes: the paint record of one character position
// (underline, strike-out, colours, the looks of special text, spell marks)
// and the canvas prepared to draw it.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrstack.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using S = TOneWrtStyle;
using T = TLXOTextObjType;
using TS = TThreeState;

// Objects replayed at most when the position lies deep in a long paragraph.
constexpr int32_t kReplayFrom = 2000;
// A position of 5000 starts the replay at the sixth object counted back from it, or at the
// earliest object if there are fewer; at 2000 or less it starts at character 0.
constexpr int32_t kReplayObjects = 6;
// The underline value of a double underline.
constexpr int32_t kDoubleUnderline = 6;

// The mask of pairs open at Position: pair ends before it open and close
// their pairs, a closing end at it closes its pair. Footnotes count only at
// the position. Answers the object at Position (nil when none).
TLXOTextObj* ScanHotMask(TParagraph* par, int32_t position, uint16_t& mask) {
    // The scan stops at the last slot of the number array. An empty array or a negative position
    // gives an end below 0, and mask stays as the caller passed it.
    const auto& numbers = par->ObjectNumbers();
    const int32_t end = std::min(position, static_cast<int32_t>(numbers.size()) - 1);
    if (end < 0) return nullptr;
    int32_t start = 0;
    if (position > kReplayFrom) {
        int32_t found = 0;
        for (int32_t i = end; i >= 0; --i) {
            if (numbers[static_cast<size_t>(i)] == 0) continue;
            start = i;
            if (++found == kReplayObjects) break;
        }
    }
    TLXOTextObj* atEnd = nullptr;
    for (int32_t i = start; i <= end; ++i) {
        const uint16_t number = numbers[static_cast<size_t>(i)];
        TLXOTextObj* obj = number ? par->GetObjectByNumber(number) : nullptr;
        if (!obj) continue;
        if (i == end) atEnd = obj;
        if (obj->Type == T::lxoobjFootnote && i != end) continue;
        // An opening object at the position itself sets nothing here, so its pair counts from the
        // next character on, while a closing end drops its pair's bit already at its own
        // character.
        if (i < position) {
            UpdateHotStyleMask(mask, *obj);
        } else if (obj->HasMode(TLXOTextObjMode::lxomClosing)) {
            mask = static_cast<uint16_t>(mask & ~HotStyleBit(*obj));
        }
    }
    return atEnd;
}

void ApplyThreeState(TS value, uint8_t& flag) {
    if (value == TS::tsTRUE) flag = 1;
    if (value == TS::tsFALSE) flag = 0;
}

}  // namespace

// Answers the look to use at a position: the document's own one, or what the colour handler makes
// of a scratch copy. The engine owns that copy and replaces it at the next call that needs one, so
// an answer must not be kept longer. A nil answer from the handler falls back to style.
TCharacterAttr* TLXORTFEnginePaint::ResolveHotStyle(TCharacterAttr* style, bool printing,
                                                    int32_t position, TParagraph* par) {
    (void)printing;
    if (!style || !style->UseOnGetAttrColorEvent || !OnGetAttributeColor) return style;
    // The handler gets a copy that keeps the look's index (and so reads
    // the look's hidden bit); it is made apart from the document so that
    // copying touches none of the document's settings.
    FScratchAttr = std::make_unique<TCharacterAttr>(style->StyleNumber());
    FScratchAttr->Assign(style);
    FScratchAttr->Document = style->Document;
    TCharacterAttr* answer = FScratchAttr.get();
    OnGetAttributeColor(this, answer, par, position);
    return answer ? answer : style;
}

void TLXORTFEnginePaint::EntryLooks(const TLXOCharAttrEntry& entry, TLXORTFProps* props,
                                    const TLXOFontRequest& request,
                                    TLXOPaintExtraParams& params) const {
    params.Size = request.Size;
    if (StyleOn(entry, S::afsUnderline)) params.Underline = 1;
    if (StyleOn(entry, S::afsStrikeOut)) params.StrikeOut = 1;
    if (StyleOn(entry, S::afsDoubleStrikeOut)) params.StrikeOut = 2;
    int32_t value = 0;
    // Runs after the underline style, so a stored mode of 6 replaces the 1 set above, while a mode
    // of 0 leaves that 1 standing.
    if (entry.Find(AttrCode::UnderlineMode, value) && value != 0) params.Underline = value;
    if (entry.Find(AttrCode::UnderlineColor, value) && props) {
        params.UnderlineColor = props->GetColor(value);
        params.UnderlineColorSet = 1;
    }
    if (StyleOn(entry, S::afsSuper))
        params.Superscript = 1;
    else if (StyleOn(entry, S::afsSub))
        params.Subscript = 1;
    params.CaseMode = request.CaseMode;
    // Only bit 9 matters here: a stored 0x200 gives 1, and 0x1FF gives 0.
    if (entry.Find(AttrCode::CharEffect, value)) params.Effect = (value >> 9) & 1;
    const int32_t back = entry.Slot(AttrCode::CharBGColor);
    if (back != 0 && props) {
        params.BackColor = props->GetColor(back);
        params.BackColorSet = 1;
    } else {
        params.BackColor = kNoColor;
    }
    const int32_t text = entry.Slot(AttrCode::CharColor);
    params.TextColor = text != 0 && props ? props->GetColor(text) : DefaultTextColor;
}

// Adds to the running mask what the position itself tells: the object there, the word's flags and
// the entry's styles. It also settles the first value of params.Hidden, which SpecialTextLooks can
// raise but not take back.
uint16_t TLXORTFEnginePaint::PositionHotMask(uint16_t mask, const TLXOTextObj* obj, uint32_t word,
                                             const TLXOCharAttrEntry& entry,
                                             const TLXOFontRequest& request,
                                             TLXOPaintExtraParams& params) {
    const TLXOViewOptionsEx viewEx = GetViewOptionsEx();
    if (obj && obj->Type == T::lxoobjFootnote) mask |= kHotFootnote;
    // A field whose name holds _TOC_ gains the contents bit and keeps the rest. For other fields
    // the merge field bit gives way to the insert point bit, so the field's own position is drawn
    // with the insert point look.
    if (obj && obj->Type == T::lxoobjMergeField) {
        if (obj->Name.find("_TOC_") == std::string::npos)
            mask = static_cast<uint16_t>((mask & ~(kHotInsertPoint | kHotMergeField)) |
                                         kHotInsertPoint);
        else
            mask |= kHotContents;
    }
    if (obj && obj->Type == T::lxoobjTextObject) mask |= kHotTextObject;
    if (word & kAttrWordWebAddress)
        mask |= viewEx.Contains(TLXOViewOptionEx::lxoUnderlineWebLinks) ? kHotHyperlink
                                                                        : kHotWebAddress;
    if (StyleOn(entry, S::afsHidden)) mask |= kHotHidden;
    if (StyleOn(entry, S::afsProtected)) mask |= kHotProtected;
    // The hidden bit in mask is set for any hidden style, but the text counts as hidden only if
    // HiddenStyleMask asks for it or the font request says so.
    params.Hidden =
        (StyleOn(entry, S::afsHidden) && (HiddenStyleMask & kHotHidden)) || request.Hidden ? 1 : 0;
    return mask;
}

// Lays the look of each set bit over params, from bit 0 upwards, so where two looks set the same
// value the higher bit wins. With bits 1 and 3 set, a text colour from look 3 replaces that of
// look 1, and what look 3 leaves open stays from look 1.
void TLXORTFEnginePaint::SpecialTextLooks(TParagraph* par, int32_t position, uint16_t mask,
                                          bool printing, bool mouseOver,
                                          TLXOPaintExtraParams& params) {
    TLXORTFDataCollection* doc = ParagraphDocument(par);
    const TLXOViewOptionsEx viewEx = GetViewOptionsEx();
    if (mask != 0 && doc && !viewEx.Contains(TLXOViewOptionEx::lxoDisableAllSpecialAttributes)) {
        for (int32_t k = 0; k < kSpecialTextAttrCount; ++k) {
            if ((mask & (1u << k)) == 0) continue;
            TCharacterAttr* look = doc->SpecialTextAttr(k);
            if (!look || (printing && !look->AlsoUseForPrintout)) continue;
            TCharacterAttr* s = ResolveHotStyle(look, printing, position, par);
            params.HotStyle = s;
            if (mouseOver && s->UseHotTextColor)
                params.TextColor = s->HotTextColor();
            else if (s->UseTextColor())
                params.TextColor = s->TextColor();
            if (mouseOver) {
                params.HotEffect = s->HotEffect();
                params.HotEffectColor = s->HotEffectColor;
            }
            if (mouseOver && s->UseHotBackgroundColor) {
                params.BackColor = s->HotBackgroundColor();
                params.BackColorSet = 1;
            } else if (s->UseBackgroundColor()) {
                params.BackColor = s->BackgroundColor();
                params.BackColorSet = 1;
            }
            if (s->UseUnderlineColor()) {
                params.UnderlineColor = s->UnderlineColor();
                params.UnderlineColorSet = 1;
            }
            // Under the mouse the hot underline decides unless it is tsIgnore; then the normal one
            // is used. A chosen tsFALSE also removes an underline that came from the entry, and
            // tsIgnore leaves it alone.
            const bool hot = mouseOver && s->HotUnderline != TS::tsIgnore;
            const TS underline = hot ? s->HotUnderline : s->Underline();
            if (underline == TS::tsFALSE) {
                params.Underline = 0;
            } else if (underline == TS::tsTRUE) {
                params.Underline = s->DoubleUnderline() ? kDoubleUnderline : 1;
                const bool useColor = hot ? s->UseHotUnderlineColor : s->UseUnderlineColor();
                if (useColor) {
                    params.UnderlineColor = hot ? s->HotUnderlineColor() : s->UnderlineColor();
                    params.UnderlineColorSet = 1;
                }
            }
            ApplyThreeState(s->SuperScript(), params.Superscript);
            ApplyThreeState(s->SubScript(), params.Subscript);
            // Both flags can be up after a look adds one to the entry's other; superscript wins,
            // as in EntryLooks.
            if (params.Superscript && params.Subscript) params.Subscript = 0;
            // Once set, the flag stays set. The hidden text look is passed over when
            // HiddenStyleMask lacks its bit, and the insert point look hides nothing while
            // ShowMergeFieldNames is on.
            if (!params.Hidden && !(k == kHiddenTextAttr && !(HiddenStyleMask & kHotHidden)))
                params.Hidden =
                    s->Hidden() && !(k == kInsertPointAttr && ShowMergeFieldNames) ? 1 : 0;
        }
    }
}

void TLXORTFEnginePaint::ApplyCharLooks(TLXOFontRequest& request, TLXOPaintExtraParams& params,
                                        platform::TCanvas& canvas) {
    // Hidden text gets no font, which spares the lock and the font work; FontName below then names
    // the font the canvas had before.
    if (!params.Hidden) {
        TLXOMeasureLockScope lock(*this);
        ApplyFontRequest(request, canvas);
    }
    if (params.BackColorSet) {
        canvas.Brush().Style = platform::TBrushStyle::bsSolid;
        canvas.Brush().Color = params.BackColor;
    } else {
        canvas.Brush().Style = platform::TBrushStyle::bsClear;
    }
    canvas.Font().SetColor(params.TextColor);
    params.FontHeight = request.FontHeight;
    params.FontName = canvas.Font().Name();
}

// Builds the looks of one character in a fixed order: attribute entry, named style, font request,
// entry decorations, special text looks, then corrections and the canvas. Later steps read or
// override what earlier ones set, so they can't be swapped freely. useObject matters only together
// with noScan.
void TLXORTFEnginePaint::SelectCharFont(TParagraph* par, int32_t position, char16_t c,
                                        bool useObject, bool noScan, TLXOCharAttrStack* stack,
                                        TLXOPaintExtraParams& params, bool printing, bool mouseOver,
                                        platform::TCanvas& canvas) {
    params = TLXOPaintExtraParams();
    if (!par) return;
    TLXORTFDataCollection* doc = ParagraphDocument(par);
    TLXORTFProps* props = par->Props() ? par->Props() : (doc ? doc->DocumentProps() : nullptr);
    // 1: a stack of our own, prepared for the position (which replays the
    // pair ends before it).
    std::unique_ptr<TLXOCharAttrStack> ownStack;
    // A stack passed in is used as it stands, so the caller must have brought it to this position.
    if (!stack) {
        ownStack = std::make_unique<TLXOCharAttrStack>(doc);
        par->PrepareCharAttrStack(*ownStack, position);
        stack = ownStack.get();
    }
    if (!FMeasureDoc) RefreshMeasureState(doc);
    // 2: the attribute word and entry.
    const uint32_t word = par->HasCharAttrs() && position >= 0 && position < par->Count()
                              ? par->WordAt(position)
                              : par->ParEndWord();
    TLXOCharAttrEntry entry;
    // An active stack merges its current state with the word. Otherwise index bits of 0 take the
    // document's default entry, and other words are looked up in the cache.
    if (stack->IsActive() && props)
        props->AttrCache().MergeEntryIndex(stack->Current, word, entry);
    else if ((word & kAttrWordIndexMask) == 0 && doc)
        doc->GetDefaultCharEntry(entry);
    else if (props)
        props->AttrCache().GetEntry(word, entry);
    // 3: the running hot-style mask and the object at the position.
    uint16_t mask = par->HotMaskAtStart;
    TLXOTextObj* obj = nullptr;
    // With noScan the mask stays at the value the paragraph starts with; pairs opened earlier in
    // the paragraph are not replayed.
    if (noScan)
        obj = useObject ? par->ObjectAt(position) : nullptr;
    else
        obj = ScanHotMask(par, position, mask);
    // 4: a named character style.
    int32_t styleID = 0;
    const TLXOViewOptionsEx viewEx = GetViewOptionsEx();
    // Merged before the font request is made, so that values from the named style reach both the
    // font and the decorations.
    if (entry.Find(AttrCode::CharStyleSheet, styleID) &&
        !viewEx.Contains(TLXOViewOptionEx::lxoDisableCharacterStyles)) {
        for (uint8_t code : {AttrCode::CharColor, AttrCode::CharBGColor})
            if (entry.Slot(code) != 0) entry.SetSlot(code, entry.Slot(code));
        if (props && props->StyleSheet())
            if (TLXOTextStyle* named = props->StyleSheet()->GetTextStyle(styleID))
                named->MergeCharAttrs(entry, true, false);
    }
    // 5: the request and the entry's own decorations and colours.
    TLXOFontRequest request;
    CharAttrToFontRequest(entry, mask, request);
    EntryLooks(entry, props, request, params);
    // 6: what the position adds to the mask.
    mask = PositionHotMask(mask, obj, word, entry, request, params);
    // 7: the looks of special text.
    SpecialTextLooks(par, position, mask, printing, mouseOver, params);
    // 8-9: raised or lowered text; small capitals.
    if (params.Subscript || params.Superscript) request.Script = 1;
    // A character is reduced only if changing its case changes it, so a digit keeps its full size.
    // It is converted to Unicode first because c may be a code page 1252 value.
    if (request.CaseMode == 2) {
        const char16_t plain = Cp1252ToUnicode(c);
        if (ChangeCharCase(plain, true) != plain) {
            // A BaseSize of 1100 becomes 935. params.Size was set earlier and keeps the unreduced
            // size.
            request.Size = platform::MulDiv(request.BaseSize, 85, 100);
            params.SmallCapsReduced = 1;
        }
    }
    // 10-11: contents text, spell marks, the underline colour.
    if ((word & kAttrWordCopyCleared) &&
        viewEx.Contains(TLXOViewOptionEx::lxoDisableColorInTableOfContents)) {
        params.TextColor = 0;
        params.UnderlineColorSet = 0;
    }
    if (word & kAttrWordMisspelled)
        params.SpellMark = 1;
    else if (word & kAttrWordSecondMark)
        params.SpellMark = 2;
    // Comes after the last change of TextColor, so an underline without its own colour follows the
    // final text colour.
    if (!params.UnderlineColorSet) params.UnderlineColor = params.TextColor;
    // 12: the canvas.
    ApplyCharLooks(request, params, canvas);
}

}  // namespace richtext
