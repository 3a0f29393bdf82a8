// Character attribute interfaces: one set of operations (codes, style bits,
// font, size, colours, tabs, paragraph style) over the target each member
// serves: the caret character, a detached entry, the selection, found text,
// the writing attributes or an entry a document owns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/graphtypes.h"
#include "platform/system/object.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/charattrs.h"

namespace richtext {

class TLXORTFProps;
class TLXORTFDataCollection;
class TLXOTextStyle;
class TLXOStoredCharAttrInterface;
class TLXORTFDataCursor;
class TParagraph;
struct TLXOAttrCommand;

// The record through which one interface is assigned to another, also
// between documents: the font travels by name and the two colours as RGB
// (0x1FFFFFFF: none); Present has bit n-1 for every code n held in Values.
struct TLXOAbstractCharAttrStore {
    std::string FontName;
    platform::TColor TextColor = 0x1FFFFFFF;
    platform::TColor BackColor = 0x1FFFFFFF;
    uint32_t Present = 0;
    int32_t Values[16] = {};
};

// The abstract attribute interface. Values are those of the attribute codes;
// character codes 1-16 hold 16-bit values, and a negative value given to
// SetAttr removes the code. No operation raises for bad codes or missing
// targets: reads answer false (0, empty), writes are ignored. The user-
// interface thread only.
class TLXOAbstractCharAttrInterface : public platform::TObject {
  public:
    static constexpr platform::TColor kNoColor = 0x1FFFFFFF;

    // ---- Virtual operations, in slot order ----
    // The attribute word of the target; 0 by default.
    virtual uint32_t GetCharAttrIndex() { return 0; }
    // Makes the target's attributes those of a word; nothing by default.
    virtual void SetCharAttrIndex(uint32_t word) { (void)word; }
    virtual bool GetAttr(int32_t code, int32_t& value) = 0;
    virtual void SetAttr(int32_t code, int32_t value) = 0;
    virtual void DeleteAttr(int32_t code) = 0;
    virtual TLXORTFProps* GetRTFProps() = 0;
    // Brings the interface's view of the target up to date; true by default.
    virtual bool ReadAttrs(bool force) {
        (void)force;
        return true;
    }
    // An empty text removes the code; else the palette index of the parsed
    // colour (a text that names no colour removes the code).
    virtual void SetAttrColorName(int32_t code, const std::string& text);
    // Removes all character attributes of the target; nothing by default.
    virtual void Clear() {}
    // Clear, then the font name (when given), the size (when not 0) and the
    // RGB colour (when not 0) in one update; EndUpdate's result.
    virtual bool SetFontSizeColor(const std::string& fontName, platform::TColor color, float size);
    virtual void BeginUpdate() {}
    // Clear, then every code 1-16 the holder has itself, in one update.
    virtual bool AssignStyle(const TLXOTextStyle* holder);
    // Through the saved record; without Other only Clear.
    virtual void Assign(TLXOAbstractCharAttrInterface* other);
    virtual bool EndUpdate() { return false; }
    // Decided bits and the on bits among them.
    virtual void SetStyleBits(uint16_t decided, uint16_t on) = 0;
    // Bit numbers of TOneWrtStyle (0-14).
    virtual void IncludeStyle(int32_t bit);
    virtual void ExcludeStyle(int32_t bit);
    virtual bool RemoveStyle(int32_t bit);
    // Sets of style bits (bit n for TOneWrtStyle n).
    virtual void IncludeStyles(uint16_t styles);
    virtual void RemoveStyles(uint16_t styles);
    virtual void SetParAttr(int32_t code, int32_t value) { SetAttr(code, value); }
    virtual bool GetParAttr(int32_t code, int32_t& value) { return GetAttr(code, value); }

    // ---- Built on the slots ----
    // False when CharStyleON is unset; else its on bits that are decided.
    bool GetStyles(uint16_t& styles);
    bool HasStyle(int32_t bit, bool& on);
    bool HasAttr(int32_t code);
    // Decides and switches on exactly the bits of the word (0 removes both).
    void SetStyles(uint16_t styles);
    bool GetStyleBits(uint16_t& onBits, uint16_t& decidedBits);

    std::string GetFontName();
    // Adds the name to the font list when missing; a symbol charset (2)
    // becomes 1; an empty name removes CharFont.
    void SetFontName(const std::string& name);
    int32_t GetFontNr();
    void SetFontNr(int32_t index);
    // CharCharset, -1 when unset.
    int32_t GetCharset();
    // Nothing when Value is the charset last set through this interface.
    void SetCharset(int32_t value);
    // In points; 0 when unset.
    float GetFontSize();
    // Stored as hundredths, at most 65534; 0 or less removes the code.
    void SetFontSize(float size);
    // 0 removes; positive values up to 32767; negative v as 32768 - v.
    void SetCharSpacing(int32_t twips);
    void SetCharLevel(int32_t value) { SetAttr(AttrCode::CharLevel, value); }
    void SetUnderlineMode(int32_t value) { SetAttr(AttrCode::UnderlineMode, value); }
    void SetUnderlineColorNr(int32_t value) { SetAttr(AttrCode::UnderlineColor, value); }
    void SetCharStyleSheet(int32_t value) { SetAttr(AttrCode::CharStyleSheet, value); }

    // Colours of CharColor, CharBGColor and UnderlineColor:
    // palette indices, RGB colours (0x1FFFFFFF: none, removes) and names.
    int32_t GetColorNr() { return SlotOr(AttrCode::CharColor, 0); }
    void SetColorNr(int32_t index) { SetAttr(AttrCode::CharColor, index); }
    platform::TColor GetColor() { return GetColorOf(AttrCode::CharColor); }
    void SetColor(platform::TColor color) { SetColorOf(AttrCode::CharColor, color); }
    void SetColorName(const std::string& name) { SetAttrColorName(AttrCode::CharColor, name); }
    int32_t GetBGColorNr() { return SlotOr(AttrCode::CharBGColor, 0); }
    void SetBGColorNr(int32_t index) { SetAttr(AttrCode::CharBGColor, index); }
    platform::TColor GetBGColor() { return GetColorOf(AttrCode::CharBGColor); }
    void SetBGColor(platform::TColor color) { SetColorOf(AttrCode::CharBGColor, color); }
    void SetBGColorName(const std::string& name) { SetAttrColorName(AttrCode::CharBGColor, name); }
    int32_t GetUnderlineColorNr() { return SlotOr(AttrCode::UnderlineColor, 0); }
    platform::TColor GetUnderlineColor() { return GetColorOf(AttrCode::UnderlineColor); }
    void SetUnderlineColor(platform::TColor color) { SetColorOf(AttrCode::UnderlineColor, color); }
    void SetUnderlineColorName(const std::string& name) {
        SetAttrColorName(AttrCode::UnderlineColor, name);
    }
    // The RGB colour of a colour code's palette index; 0x1FFFFFFF when unset.
    platform::TColor GetColorOf(int32_t code);
    void SetColorOf(int32_t code, platform::TColor color);

    // CharStyleSheet := the number of the style whose text style is Holder,
    // searched from the last style to the first.
    void SetCharStyleOfTextStyle(const TLXOTextStyle* holder);
    // Removes font, size and colours the holder has, and its decided style
    // bits; false without holder or properties.
    bool RemoveAttrsOfTextStyle(const TLXOTextStyle* holder);
    // The same for a style that is in force around the target (a SPAN
    // style): what the style sets need not be repeated.
    bool RemoveStyleAttrs(const TLXOTextStyle* style) { return RemoveAttrsOfTextStyle(style); }
    // Every code 1-16 of the interface is in the entry with the same value
    // (style bits: the entry holds all of the interface's bits).
    bool IsContainedIn(const TLXOCharAttrEntry& entry);
    // Copies every code 1-16 the stored interface lacks and this one has.
    void CopyMissingTo(TLXOStoredCharAttrInterface& stored);
    // Copies into Stored every code 1-16 it lacks and Other holds.
    static void CompleteFrom(TLXOAbstractCharAttrInterface& other,
                             TLXOStoredCharAttrInterface& stored) {
        other.CopyMissingTo(stored);
    }
    // The record: codes 1-16, the font as its name, 8 and 9 as RGB.
    void SaveToStore(TLXOAbstractCharAttrStore& store);
    // Clear, then the record's codes (font and colours added to this
    // document's tables); true when anything was set.
    bool LoadFromStore(const TLXOAbstractCharAttrStore& store);

    // The charset last set through this interface (-1: none).
    int32_t LastCharset() const { return FCharset; }

    // The 15 TOneWrtStyle bits, and underline among them.
    static constexpr uint16_t kStyleBits = 0x7FFF;
    static constexpr uint16_t kUnderlineStyle = 1u
                                                << static_cast<int32_t>(TOneWrtStyle::afsUnderline);
    // The caption kind of attribute undo entries.
    static constexpr int32_t kAttrUndoCaption = 4;

  protected:
    // The value of a code, Default when unset.
    int32_t SlotOr(int32_t code, int32_t defaultValue);
    // Adds Bits to (On) or removes them from both style codes; a value that
    // becomes 0 removes its code.
    void ChangeStyleBits(uint16_t bits, bool on, bool removeFromMask);

    int32_t FCharset = -1;
};

// Adds the paragraph operations; here they do nothing or answer 0/false.
class TLXOAbstractCharParAttrInterface : public TLXOAbstractCharAttrInterface {
  public:
    virtual bool GetParStyleID(int32_t& id) {
        (void)id;
        return false;
    }
    virtual void SetParStyleID(int32_t id) { (void)id; }
    virtual void IncParAttr(int32_t code, int32_t delta, int32_t minimum) {
        (void)code;
        (void)delta;
        (void)minimum;
    }
    virtual void SetParAttrColor(int32_t code, platform::TColor color) {
        (void)code;
        (void)color;
    }
    virtual void SetParAttrBits(int32_t code, int32_t bits) {
        (void)code;
        (void)bits;
    }
    virtual void ClearParAttrBits(int32_t code, int32_t bits) {
        (void)code;
        (void)bits;
    }
    virtual void SetParAttrOrDelete(int32_t code, int32_t value) {
        (void)code;
        (void)value;
    }
    virtual void DeleteParAttr(int32_t code) { (void)code; }
    virtual int32_t TabCount() { return 0; }
    // Zeros for an index outside the list.
    virtual void TabGet(int32_t index, int32_t& position, uint8_t& fillColor, uint8_t& fill,
                        TTabKind& kind);
    virtual bool TabAdd(int32_t position, TTabKind kind, uint8_t fillColor, uint8_t fill) {
        (void)position;
        (void)kind;
        (void)fillColor;
        (void)fill;
        return false;
    }
    virtual bool TabDelete(int32_t position) {
        (void)position;
        return false;
    }
    virtual void TabMove(int32_t from, int32_t to) {
        (void)from;
        (void)to;
    }
    virtual void TabClear() {}
    virtual void ApplyParStyle(int32_t id, bool parCodes, bool charCodes) {
        (void)id;
        (void)parCodes;
        (void)charCodes;
    }
    virtual int32_t GetParStyleIDValue() { return 0; }
    // The selection interfaces only.
    virtual void ApplyChanges() {}
    virtual void ToggleStyles(uint16_t styles) { (void)styles; }
    virtual bool GetInheritedParAttr(int32_t code, int32_t& value) {
        (void)code;
        (void)value;
        return false;
    }
    virtual int32_t DifferingTabCount() { return 0; }
    virtual void DifferingTabGet(int32_t index, int32_t& position, uint8_t& fillColor,
                                 uint8_t& fill, TTabKind& kind);
};

// A detached entry, as readers of rich-text formats keep their current
// character attributes.
//
// Ownership: owns its entries; refers to the document or the properties
// without owning them.
// Threading: used on the thread of the document it serves; no lock of its own.
// Failures: as every interface; storing the entry passes on the attribute
// table's "The character attribute table is full".
class TLXOStoredCharAttrInterface : public TLXOAbstractCharAttrInterface {
  public:
    explicit TLXOStoredCharAttrInterface(TLXORTFDataCollection* document);
    explicit TLXOStoredCharAttrInterface(TLXORTFProps* props);

    uint32_t GetCharAttrIndex() override;
    void SetCharAttrIndex(uint32_t word) override;
    // Codes 1-16 only.
    bool GetAttr(int32_t code, int32_t& value) override;
    // Other codes, values above 65535 and ignored codes change nothing.
    void SetAttr(int32_t code, int32_t value) override;
    void DeleteAttr(int32_t code) override { SetAttr(code, -1); }
    // The given properties, else the document's.
    TLXORTFProps* GetRTFProps() override;
    // The default entry when set; else only the slots of ignored codes
    // survive; the cached index becomes 0.
    void Clear() override;
    bool EndUpdate() override;
    void SetStyleBits(uint16_t decided, uint16_t on) override;

    const TLXOCharAttrEntry& Entry() const { return FEntry; }
    void SetEntry(const TLXOCharAttrEntry& entry);
    void SetDefaultEntry(const TLXOCharAttrEntry& entry);
    void ClearDefaultEntry() { FHasDefault = false; }
    // Bit n-1 keeps code n out of SetAttr and in through Clear.
    uint16_t IgnoredCodes = 0;
    // Sets the cached index without looking the entry up.
    void SetCachedIndex(uint32_t index);

  private:
    TLXORTFDataCollection* FDocument = nullptr;
    TLXORTFProps* FProps = nullptr;
    TLXOCharAttrEntry FEntry;
    TLXOCharAttrEntry FDefaultEntry;
    bool FHasDefault = false;
    uint32_t FCachedIndex = 0;
    bool FCacheValid = true;
};

class TLXOOwnedCharAttrInterface;
// Called with the interface and the codes set since the last call (mask
// and values).
using TLXOOwnedAttrChangeEvent =
    std::function<void(TLXOOwnedCharAttrInterface* sender, const TLXOCharAttrEntry& change)>;

// An entry owned by a document (its writing and default attributes, a
// finder's search attributes), reporting set codes through OnChange: at
// once outside an update, once at the end of an update.
//
// Ownership: owned by the document or finder that made it; owns its entry
// and refers back to the document.
// Threading: used on the user-interface thread; no lock of its own.
// Failures: as every interface; storing the entry passes on the attribute
// table's "The character attribute table is full".
class TLXOOwnedCharAttrInterface : public TLXOAbstractCharAttrInterface {
  public:
    TLXOOwnedCharAttrInterface(TLXORTFDataCollection* document, TLXOOwnedAttrChangeEvent onChange)
        : OnChange(std::move(onChange)), FDocument(document) {}

    // The index of the entry (added to the table when new).
    uint32_t GetCharAttrIndex() override;
    void SetCharAttrIndex(uint32_t word) override;
    bool GetAttr(int32_t code, int32_t& value) override;
    // Values of 65536 and above are stored as 65535.
    void SetAttr(int32_t code, int32_t value) override;
    void DeleteAttr(int32_t code) override;
    TLXORTFProps* GetRTFProps() override;
    void Clear() override;
    void BeginUpdate() override { ++FUpdateCount; }
    bool EndUpdate() override;
    void SetStyleBits(uint16_t decided, uint16_t on) override;

    const TLXOCharAttrEntry& Entry() const { return FEntry; }
    // Replaces the entry without a report (not while change-locked).
    void SetEntry(const TLXOCharAttrEntry& entry);
    // The event is called with the interface and the change record.
    TLXOOwnedAttrChangeEvent OnChange;
    // While locked every change is ignored.
    void LockChanges() { ++FChangeLock; }
    void UnlockChanges() {
        if (FChangeLock > 0) --FChangeLock;
    }
    // Set by Clear; cleared by the first stored value.
    bool First() const { return FFirst; }
    TLXORTFDataCollection* Document() const { return FDocument; }

  private:
    void ReportChange();

    TLXORTFDataCollection* FDocument;
    TLXOCharAttrEntry FEntry;
    TLXOCharAttrEntry FChange;
    bool FFirst = true;
    int32_t FChangeLock = 0;
    int32_t FUpdateCount = 0;
};

// The character at a paragraph position and that paragraph: a fixed
// paragraph and position, else the cursor's caret. Character changes go to
// the character's attribute word (one new word at the end of an update);
// paragraph operations go to the paragraph, or with CellsOnly to the cell
// that holds it. Undo entries are made only for the caret paragraph (no
// fixed paragraph) and only when the showing engine records undo.
//
// Ownership: the cursor owns its interface of the caret; one made by a
// caller is the caller's. Refers to the cursor and the fixed paragraph.
// Threading: used on the user-interface thread; no lock of its own.
// Failures: as every interface; a new attribute word passes on the attribute
// table's "The character attribute table is full".
class TLXOCursorCharAttrInterface : public TLXOAbstractCharParAttrInterface {
  public:
    static constexpr int32_t kNoFixedPos = -2147483647 - 1;

    explicit TLXOCursorCharAttrInterface(TLXORTFDataCursor* cursor, TParagraph* fixedPar = nullptr,
                                         int32_t fixedPos = kNoFixedPos)
        : FCursor(cursor), FFixedPar(fixedPar), FFixedPos(fixedPos) {}

    // The character's whole word (for an empty paragraph its end word);
    // 0 outside the paragraph.
    uint32_t GetCharAttrIndex() override;
    void SetCharAttrIndex(uint32_t word) override;
    // Character codes from the character's entry (inside the paragraph
    // only); other codes from the paragraph itself.
    bool GetAttr(int32_t code, int32_t& value) override;
    // Nothing outside the paragraph's characters; codes from 17 up go to the
    // paragraph.
    void SetAttr(int32_t code, int32_t value) override;
    void DeleteAttr(int32_t code) override;
    TLXORTFProps* GetRTFProps() override;
    void Clear() override;
    void BeginUpdate() override;
    bool EndUpdate() override;
    void SetStyleBits(uint16_t decided, uint16_t on) override;

    bool GetParStyleID(int32_t& id) override;
    void SetParStyleID(int32_t id) override;
    void IncParAttr(int32_t code, int32_t delta, int32_t minimum) override;
    void SetParAttrColor(int32_t code, platform::TColor color) override;
    void SetParAttrBits(int32_t code, int32_t bits) override;
    void ClearParAttrBits(int32_t code, int32_t bits) override;
    void SetParAttrOrDelete(int32_t code, int32_t value) override;
    void DeleteParAttr(int32_t code) override;
    int32_t TabCount() override;
    void TabGet(int32_t index, int32_t& position, uint8_t& fillColor, uint8_t& fill,
                TTabKind& kind) override;
    bool TabAdd(int32_t position, TTabKind kind, uint8_t fillColor, uint8_t fill) override;
    bool TabDelete(int32_t position) override;
    void TabMove(int32_t from, int32_t to) override;
    void TabClear() override;
    void ApplyParStyle(int32_t id, bool parCodes, bool charCodes) override;
    int32_t GetParStyleIDValue() override;

    // The target paragraph and position.
    TParagraph* TargetPar() const;
    int32_t TargetPos() const;
    // The paragraph operations go to the cell holding the target paragraph.
    bool CellsOnly = false;

  private:
    // The paragraph of the paragraph operations (nil when none).
    TParagraph* ParTarget() const;
    // Records an undo entry of Kind for Par when allowed.
    void Undo(TParagraph* par, int32_t kind) const;
    // Runs a change of the paragraph operations with undo kind 5.
    template <class Change>
    void ChangePar(Change change);
    // Reads the character's entry into the update entry once.
    void ReadUpdateEntry(TParagraph* par, int32_t pos);
    // Writes an index into the character's word (flags kept) or the end word
    // of an empty paragraph.
    void WriteIndex(TParagraph* par, int32_t pos, uint32_t index);

    TLXORTFDataCursor* FCursor;
    TParagraph* FFixedPar;
    int32_t FFixedPos;
    int32_t FUpdateCount = 0;
    bool FEntryRead = false;
    TLXOCharAttrEntry FUpdateEntry;
};

// The selection: changes are recorded as attribute commands and applied to
// every selected character and paragraph in one walk and one undo step
// (the cursor's ApplyAttrChanges); reads answer what the whole selection
// shares.
//
// Ownership: owns its two holders (made when first needed) and its command
// list; refers to the cursor (the cursor or its finder owns the interface).
// Threading: used on the user-interface thread; no lock of its own.
// Failures: as every interface; what applying to the paragraphs raises
// passes on after the open undo group is closed.
class TLXOSelectedTextAttrInterface : public TLXOAbstractCharParAttrInterface {
  public:
    explicit TLXOSelectedTextAttrInterface(TLXORTFDataCursor* cursor);
    ~TLXOSelectedTextAttrInterface() override;

    // Walks the range again unless the collected attributes are current (or
    // Force); false without cursor or range.
    bool ReadAttrs(bool force) override;
    bool GetAttr(int32_t code, int32_t& value) override;
    void SetAttr(int32_t code, int32_t value) override;
    void DeleteAttr(int32_t code) override;
    TLXORTFProps* GetRTFProps() override;
    // Resets the recorder only.
    void Clear() override;
    void BeginUpdate() override { ++FUpdateCount; }
    bool EndUpdate() override;
    void SetStyleBits(uint16_t decided, uint16_t on) override;
    void IncludeStyle(int32_t bit) override;
    void ExcludeStyle(int32_t bit) override;
    void IncludeStyles(uint16_t styles) override;
    void RemoveStyles(uint16_t styles) override;
    void SetParAttr(int32_t code, int32_t value) override;
    bool GetParAttr(int32_t code, int32_t& value) override;

    bool GetParStyleID(int32_t& id) override;
    void SetParStyleID(int32_t id) override;
    void IncParAttr(int32_t code, int32_t delta, int32_t minimum) override;
    void SetParAttrColor(int32_t code, platform::TColor color) override;
    void SetParAttrBits(int32_t code, int32_t bits) override;
    void ClearParAttrBits(int32_t code, int32_t bits) override;
    void SetParAttrOrDelete(int32_t code, int32_t value) override;
    void DeleteParAttr(int32_t code) override;
    int32_t TabCount() override;
    void TabGet(int32_t index, int32_t& position, uint8_t& fillColor, uint8_t& fill,
                TTabKind& kind) override;
    bool TabAdd(int32_t position, TTabKind kind, uint8_t fillColor, uint8_t fill) override;
    bool TabDelete(int32_t position) override;
    void TabMove(int32_t from, int32_t to) override;
    void TabClear() override;
    void ApplyParStyle(int32_t id, bool parCodes, bool charCodes) override;
    int32_t GetParStyleIDValue() override;
    // Applies the recorded commands to the selection.
    void ApplyChanges() override;
    void ToggleStyles(uint16_t styles) override;
    bool GetInheritedParAttr(int32_t code, int32_t& value) override;
    int32_t DifferingTabCount() override;
    void DifferingTabGet(int32_t index, int32_t& position, uint8_t& fillColor, uint8_t& fill,
                         TTabKind& kind) override;

    // Flag bits 24-31 of the selected characters' words on and off.
    void SetCharFlags(uint32_t bitsOn, uint32_t bitsOff);
    // One indent step in (+1) or out (-1); a hanging-indent step.
    void IndentStep(int32_t step);
    void HangingIndentStep(int32_t value);
    // Deletes the paragraph codes (17-59) or the character codes.
    void DeleteParCodes();
    void DeleteCharCodes();

    // The next read walks the range again.
    void MarkReadNeeded() { FReadNeeded = true; }
    bool ReadNeeded() const { return FReadNeeded; }
    // The recorded commands not yet applied.
    const std::vector<TLXOAttrCommand>& Commands() const { return FCommands; }
    const TLXOCharAttrEntry& CommonEntry() const { return FCommon; }
    bool BaseStyleDiffers() const { return FBaseStyleDiffers; }
    TLXORTFDataCursor* Cursor() const { return FCursor; }
    // Applying sends no 1006 and 1000.
    bool NoReformat = false;

  protected:
    // The range to walk and change: both paragraphs nil for the selection.
    // False when there is none.
    virtual bool GetRange(TParagraph*& startPar, int32_t& startPos, TParagraph*& endPar,
                          int32_t& endPos);
    // Records a command; applies at once outside an update.
    void Record(uint8_t opcode, int32_t code, int32_t value, int32_t value2);
    // Turns the style sets into commands, applies, forgets the commands and
    // notifies the document.
    void Apply();
    // The collected paragraph attributes (made for the current properties).
    TLXOTextStyle& ParAttrs();
    TLXOTextStyle& DiffTabs();
    void ResetRecorder();

    TLXORTFDataCursor* FCursor;
    std::unique_ptr<TLXOTextStyle> FParAttrs;
    std::unique_ptr<TLXOTextStyle> FDiffTabs;
    std::vector<TLXOAttrCommand> FCommands;
    int32_t FUpdateCount = 0;
    bool FReadNeeded = true;
    TLXOCharAttrEntry FCommon;
    uint16_t FLocked = 0;
    bool FFirstChar = true;
    uint16_t FStylesToAdd = 0;
    uint16_t FStylesToRemove = 0;
    TParagraph* FLastPar = nullptr;
    bool FAddAllDifferingTabs = false;
    bool FBaseStyleDiffers = false;

  private:
    void CollectPar(TParagraph* par, bool first);
    void CollectChar(TParagraph* par, uint32_t word);
};

// The text the cursor's text finder found: its match start and end,
// swapped when the finder searched backwards.
class TLXOFoundTextAttrInterface : public TLXOSelectedTextAttrInterface {
  public:
    using TLXOSelectedTextAttrInterface::TLXOSelectedTextAttrInterface;
    void ApplyChanges() override;

  protected:
    bool GetRange(TParagraph*& startPar, int32_t& startPos, TParagraph*& endPar,
                  int32_t& endPos) override;
};

// The attributes the next typed character gets: character attributes in
// the document's writing attributes, paragraph attributes those of the
// caret paragraph.
class TLXOCurrentWritingmodeAttrInterface : public TLXOSelectedTextAttrInterface {
  public:
    using TLXOSelectedTextAttrInterface::TLXOSelectedTextAttrInterface;

    uint32_t GetCharAttrIndex() override;
    void SetCharAttrIndex(uint32_t word) override;
    // Reads the writing attributes and the caret paragraph every time;
    // false without a caret paragraph.
    bool ReadAttrs(bool force) override;
    // Character codes straight from the writing attributes.
    bool GetAttr(int32_t code, int32_t& value) override;
    void Clear() override;
    // Character commands on the writing attributes in one update, paragraph
    // commands on the caret paragraph in one undo step.
    void ApplyChanges() override;
    void ToggleStyles(uint16_t styles) override;
    bool GetInheritedParAttr(int32_t code, int32_t& value) override;
    int32_t DifferingTabCount() override { return 0; }

    // While positive, a split paragraph passes its border box on (read by
    // the paragraph split); 0 unless a caller raises it.
    int32_t ContinueBorderCount = 0;

  protected:
    bool GetRange(TParagraph*& startPar, int32_t& startPos, TParagraph*& endPar,
                  int32_t& endPos) override;

  private:
    TLXOOwnedCharAttrInterface* Writing() const;
};

// Older accessors over the cursor's interface for the caret character.
//
// Ownership: owned by the cursor; refers back to it.
// Threading: used on the user-interface thread.
// Failures: raises nothing of its own.
class TLXOTAttrEmulator : public platform::TObject {
  public:
    explicit TLXOTAttrEmulator(TLXORTFDataCursor* cursor) : FCursor(cursor) {}
    // Empty when unset.
    std::string GetFontName() const;
    // 0 when unset.
    int32_t GetCharset() const;
    // The style word (GetStyles); 0 when unset.
    uint16_t GetStyle() const;

  private:
    TLXORTFDataCursor* FCursor;
};

}  // namespace richtext
