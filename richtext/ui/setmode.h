// The current-attribute facade of a rich-text control: reads and writes of
// "the current attributes" that go to the selection when text is selected
// and otherwise to the writing attributes (what the next typed character
// gets), with reads falling back to the caret paragraph, its style and the
// document's defaults.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/numbering.h"

namespace richtext {

class TLXOCustomRtfEdit;
class TLXORTFDataCursor;
class TLXORTFDataCollection;
class TLXORTFProps;
class TLXOSelectedTextAttrInterface;
class TParagraph;

// Ownership: made and freed by its rich-text control (RichText, never
// changed); holds no attribute values itself, only the document cursor it
// fetched first, which the control forgets (ResetEngine) or replaces
// (SetRTFData) when its document goes or changes.
// Threading: the user-interface thread only; no lock.
// Failures: ColorToNr with Strict raises platform::Exception "All colors in
// palette in use" (the engine's message text); GetAttr with a code of 256
// or more raises platform::ERangeError; Assign from another class raises
// platform::EConvertError. Writes without a selection do nothing when the
// control has no active text block and paragraph.
class TLXOSetModeControl : public platform::TPersistent {
  public:
    explicit TLXOSetModeControl(TLXOCustomRtfEdit* richText) : RichText(richText) {}
    std::string ClassName() const override { return "TLXOSetModeControl"; }

    TLXOCustomRtfEdit* const RichText;

    // ---- The cursor cache ----
    // The cached cursor, fetched from the control on first use.
    TLXORTFDataCursor* GetCursor();
    void ForgetCursor() { FCursor = nullptr; }
    void SetCachedCursor(TLXORTFDataCursor* cursor) { FCursor = cursor; }
    TLXORTFDataCursor* CachedCursor() const { return FCursor; }

    // ---- Base operations ----
    // Code from the target; without a selection, when the writing
    // attributes do not hold it, from the caret paragraph with inheritance.
    bool FindAttr(int32_t code, int32_t& value);
    int32_t GetAttrDef(int32_t code, int32_t defaultValue);
    void SetAttr(int32_t code, int32_t value);
    void DeleteAttr(int32_t code);
    // One attribute update on the target: changes in between are applied
    // together, as one undo step.
    void BeginUpdate();
    void EndUpdate();
    // From another facade (inside one update, closed also on failure):
    // alignment, text colour, background colour, font name, number level,
    // outline flag, font size, paragraph colour, indents, spaces, line
    // height or space between, ParID.
    void Assign(const platform::TPersistent* source) override;

    // ---- Paragraph values ----
    int32_t GetIndentLeft() { return GetAttrDef(AttrCode::IndentLeft, 0); }
    void SetIndentLeft(int32_t value) { SetAttr(AttrCode::IndentLeft, value); }
    int32_t GetIndentRight() { return GetAttrDef(AttrCode::IndentRight, 0); }
    void SetIndentRight(int32_t value) { SetAttr(AttrCode::IndentRight, value); }
    int32_t GetIndentFirst() { return GetAttrDef(AttrCode::IndentFirst, 0); }
    void SetIndentFirst(int32_t value) { SetAttr(AttrCode::IndentFirst, value); }
    int32_t GetSpaceBefore() { return GetAttrDef(AttrCode::SpaceBefore, 0); }
    void SetSpaceBefore(int32_t value) { SetAttr(AttrCode::SpaceBefore, value); }
    int32_t GetSpaceAfter() { return GetAttrDef(AttrCode::SpaceAfter, 0); }
    void SetSpaceAfter(int32_t value) { SetAttr(AttrCode::SpaceAfter, value); }
    // Percent; the setter first deletes SpaceBetween.
    int32_t GetLineHeight() { return GetAttrDef(AttrCode::LineHeight, 0); }
    void SetLineHeight(int32_t value);
    // Twips; the setter first deletes LineHeight.
    int32_t GetSpaceBetween() { return GetAttrDef(AttrCode::SpaceBetween, 0); }
    void SetSpaceBetween(int32_t value);
    // 0 left, 1 center, 2 right, 3 justified (the low byte is stored).
    int32_t GetAlignment() { return GetAttrDef(AttrCode::Alignment, 0); }
    void SetAlignment(int32_t value) { SetAttr(AttrCode::Alignment, value & 0xFF); }
    int32_t GetParID() { return GetAttrDef(AttrCode::ParID, 0); }
    void SetParID(int32_t value) { SetAttr(AttrCode::ParID, value); }
    void SetParProtected(bool value) { SetAttr(AttrCode::ParProtected, value ? 1 : 0); }
    void SetParKeep(bool value) { SetAttr(AttrCode::ParKeep, value ? 1 : 0); }
    bool GetParIsOutline() { return GetAttrDef(AttrCode::ParIsOutline, 0) != 0; }
    void SetParIsOutline(bool value);
    int32_t GetShadingValue() { return GetAttrDef(AttrCode::ShadingValue, 0); }
    int32_t GetNumberStyleNr() { return GetAttrDef(AttrCode::NumberStyle, 0); }
    // A value of 0 or less deletes NumberStyle and NumberLevel.
    void SetNumberStyleNr(int32_t value);
    int32_t GetNumberLevel() { return GetAttrDef(AttrCode::NumberLevel, 0); }
    // Also sets NumberStyle, when none is set, to the outline style of group
    // 1 at that level (added when missing).
    void SetNumberLevel(int32_t value);
    // The paragraph style at the selection or caret; SetStyleName applies
    // one ("" removes it).
    std::string GetStyleName();
    void SetStyleName(const std::string& name);
    // FGColor; BGColor (FGColor its default) when ShadingValue or
    // ShadingType is set to 0.
    int32_t GetParColorNr();
    // 0 or less deletes FGColor and BGColor; else ShadingType goes and both
    // become Index.
    void SetParColorNr(int32_t index);

    // ---- Numbering ----
    // The numbering style element of the caret paragraph; nullptr when none.
    TLXORTFNumberingStyle* GetNumberingStyle();
    void SetNumberingStyle(TLXORTFNumberingStyle* element);
    TLXONumberStyle GetNumberingKind();
    // 0 removes numbering; else the first level of outline group 1 with
    // that kind; a bullet without one gets a new numbering style.
    void SetNumberingKind(TLXONumberStyle kind);
    void IncNumberLevel();
    void DecNumberLevel();
    // Queued on the target: the list-indent step width (twips), one step of
    // indentation in or out.
    void SetIndentStep(int32_t width);
    void IndentStepIn();
    void IndentStepOut();
    // A new numbering style of the document; its number.
    int32_t AddNumberingStyle(TLXONumberStyle kind, const std::string& text, int32_t indent,
                              const std::string& fontName);

    // ---- Character values ----
    // A character code below 256 at the target, -1 when unset (CharColor
    // and CharBGColor fall back as GetColorNr does; negative counts as
    // unset).
    int32_t GetAttr(int32_t code);
    // Selection: its style bits (0 when undetermined); without, the bits
    // decided first among the writing attributes, the caret paragraph, its
    // named style and the document defaults.
    uint16_t GetStyleBits();
    void SetStyleBits(uint16_t bits);
    void ClearStyleBits(uint16_t bits);
    void ChangeStyleBits(uint16_t bits, bool on);
    int32_t GetUnderlineMode() { return GetAttr(AttrCode::UnderlineMode); }
    int32_t GetColorNr();
    void SetColorNr(int32_t index);
    int32_t GetBKColorNr();
    // 0 is stored as -1 (no background).
    void SetBKColorNr(int32_t index);
    // Falls back to the caret paragraph, the document defaults, "Arial".
    std::string GetFontName();
    // Nothing for the reserved no-change text.
    void SetFontName(const std::string& name);
    // Points; falls back to the named style, the defaults, 11.
    float GetFontSize();
    void SetFontSize(float size);
    platform::TColor NrToColor(int32_t index);
    // 0 for clNone; else the palette index of Color, added when missing.
    int32_t ColorToNr(platform::TColor color, bool strict);

    // ---- Borders ----
    // 0 leave, 1 set, 2 clear, for the left, top, right, bottom and inner
    // lines of the caret paragraph, the selected paragraphs or the selected
    // cells (BorderFlags).
    void SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t inner);

    // The largest palette index a character code can hold.
    static constexpr int32_t kMaxColorIndex = 65535;
    // The text SetFontName leaves alone: a font box showing no common font.
    static constexpr const char* kNoChangeFontName = "  ";

  private:
    TLXORTFDataCollection* Document();
    TLXORTFProps* Props();
    bool Selected();
    // The selection's interface, else the writing attributes'.
    TLXOSelectedTextAttrInterface* Target();
    TParagraph* CaretPar();
    // A write without a selection needs an active text block and paragraph.
    bool WritableTarget();
    // Whether Code is set to 0 on the target (or the caret paragraph).
    bool SetToZero(int32_t code);
    // The fallback chain of CharColor and CharBGColor without a selection.
    int32_t ColorFallback(int32_t code);

    TLXORTFDataCursor* FCursor = nullptr;
};

}  // namespace richtext
