// Attribute holder of paragraphs, styles and numbering styles: packed
// attribute entries and tab stops, inheritance through styles, attribute
// commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"

namespace richtext {

class TLXORTFProps;
class TLXORTFDataBlock;
class TLXORTFDataCollection;
class TLXORTFStyleElement;
class TLXORTFNumberingStyle;
class TLXOTextStyle;
class TLXOObject;

// The borders of a holder as layout and painting read them. Colours are
// palette indices, widths twips; Enabled has bit i for border index i whose
// BorderFlags bit is on, and bit 9 when BorderFlags is non-zero.
struct TLXOBorderInfo {
    uint16_t Enabled = 0;
    int32_t Types[9] = {};
    int32_t Colors[9] = {};
    int32_t Widths[9] = {};
    uint8_t AllSides = 0;  // 1 when all three all-sides codes (87, 88, 89) are present
    int32_t AllType = 0;
    int32_t AllColor = 0;
    int32_t AllWidth = 0;
};

// One recorded attribute change of a selection (16 bytes).
struct TLXOAttrCommand {
    int32_t Value = 0;
    int32_t Value2 = 0;
    int32_t Code = 0;
    uint8_t Opcode = 0;
    uint8_t Padding[3] = {};
};
static_assert(sizeof(TLXOAttrCommand) == 16);

// Opcodes of attribute commands. Holder opcodes run in ApplyCommands; the
// character opcodes (7-13, 19, 20, 26) run on character entries and words.
enum class TLXOAttrOpcode : uint8_t {
    ClearAttrs = 0,
    SetStyleID = 1,
    SetAttr = 2,
    DeleteAttr = 3,
    SetAttrBits = 4,
    ClearAttrBits = 5,
    IncAttr = 6,  // add Value to attribute Value2, at least Code
    CharClearAll = 7,
    CharSetSlot = 8,
    CharSetBits = 9,
    CharClearBits = 10,
    CharRemoveSlot = 11,
    CharStyleBits = 12,
    CharIncSlot = 13,
    TabClear = 14,
    TabSet = 15,   // position Value, tab word Value2
    TabMove = 16,  // from Value to Code
    TabDelete = 17,
    ApplyStyleID = 18,  // bit 0 of Value2: paragraph codes, bit 1: character codes
    WordFlagsOn = 19,
    WordFlagsOff = 20,
    IndentStep = 21,  // Value < 0 decreases
    HangingIndentStep = 22,
    DeleteParCodes = 23,   // codes 17-59
    DeleteCharCodes = 24,  // codes 1-16
    DeleteStyleCodes = 25,
    CharRemoveParSlots = 26,
};

// The base-style look-up: asked with the asking holder and a code, it may
// name a holder to search next.
using TLXOGetBaseStyleEvent =
    std::function<void(const TLXOTextStyle* sender, uint8_t code, const TLXOTextStyle*& baseStyle)>;

// The attribute holder. Attributes are packed entries (code in the high
// byte, 24-bit signed value), at most one per code, kept in insertion order
// and searched from the last; tab stops are packed tab words, at most one
// per position. A holder refers to a style-sheet style by number (its style
// ID) and inherits through that style's chain; every walk along a chain
// stops at a style it has already met.
//
// Ownership: owns its attribute and tab lists and its name; the document
// properties, the text block and the embedded object are only referred to
// (the object belongs to the object list of the block's document).
// Threading: used on the user-interface thread; no lock of its own.
// Failures: raises platform::Exception for a non-string code given to the
// string operations ("<code> is is not a string property number!") and for
// renaming a holder whose name is locked ("Name cannot be modified");
// GetCharAttrIndex passes on "The character attribute table is full".
class TLXOTextStyle : public platform::TPersistent {
  public:
    // State flag bits.
    static constexpr uint16_t kNameLocked = 0x2;
    static constexpr uint16_t kBorderHashOutdated = 0x8;
    // Options bit: clearing and assigning attributes leave the tabs alone.
    static constexpr uint16_t kTabsLocked = 0x1;
    // The index TabFindNext and TabFindPrev answer for a default stop.
    static constexpr int32_t kDefaultTabIndex = 10000;

    explicit TLXOTextStyle(TLXORTFProps* props);
    ~TLXOTextStyle() override;
    TLXOTextStyle(const TLXOTextStyle&) = delete;
    TLXOTextStyle& operator=(const TLXOTextStyle&) = delete;
    std::string ClassName() const override { return "TLXOTextStyle"; }

    // --- Virtual operations, in slot order ---
    // Index of the table entry holding the own character codes 1-16; 0 when
    // there are none or no properties.
    virtual int32_t GetCharAttrIndex();
    // Replaces the own codes 1-16 by the codes of the table entry of an
    // attribute word (low 24 bits); index 0 only deletes.
    virtual void SetCharAttrIndex(uint32_t index);
    // Empties the attributes, and the tabs unless they are locked.
    virtual void ClearAttrs();
    // Deletes codes 1-16, with Deep codes 1-59.
    virtual void ClearCharAttrs(bool deep);
    // The holder itself has nothing to reformat.
    virtual void Reformat();
    virtual void CalcBorderHash();
    // Called after every change of the attribute list: the border hash is
    // out of date.
    virtual void AttrChanged();
    // The numbering that applies: its text style, with the level, the
    // no-number flag and the numbering style (none in outline mode).
    virtual TLXOTextStyle* FindNumberStyle(int32_t& level, bool& noNumber,
                                           TLXORTFNumberingStyle*& numberStyle);
    // A code from the holder, its base-style event and up to 10 styles of its
    // style chain.
    virtual bool FindAttrInherited(uint8_t code, int32_t& value) const;
    // The own value OR-ed with the referenced style's value.
    virtual bool FindAttrBitsInherited(uint8_t code, int32_t& value) const;
    // Deletes every own entry equal in code and value to an entry of Other.
    virtual void RemoveAttrsOfStyle(const TLXOTextStyle* other);
    // Inherited ParKeepN (keep with next) or ParKeep.
    virtual bool GetKeep(bool keepWithNext) const;
    virtual void ApplyStyleID(int32_t id, bool parCodes, bool charCodes);
    // Takes Style as the holder's style and drops the own codes it defines:
    // character codes 0-15 with CharCodes, codes 16 and up with ParCodes.
    virtual void ApplyStyleElement(TLXORTFStyleElement* style, bool parCodes, bool charCodes);
    virtual void ApplyStyleName(const std::string& name, bool parCodes, bool charCodes);
    // SetAttr for a non-zero value, DeleteAttr for 0.
    virtual void SetAttrOrDelete(uint8_t code, int32_t value);
    // Page width minus side margins of the document's first section;
    // 2,147,483,647 without properties, document or sections.
    virtual int32_t GetTextAreaWidth() const;

    // --- Reading ---
    int32_t GetAttr(uint8_t code, int32_t defaultValue) const;
    bool FindAttr(uint8_t code, int32_t& value) const;
    int32_t GetAttrInherited(uint8_t code, int32_t defaultValue) const;
    // 0 code not found, 1 any of Bits on, 2 none on.
    int32_t TestAttrBits(uint8_t code, int32_t bits) const;
    int32_t TestAttrBitsInherited(uint8_t code, int32_t bits) const;
    bool GetStyleBits(uint16_t& onBits, uint16_t& decidedBits) const;
    // Same entries, order ignored.
    bool AttrsEqual(const TLXOTextStyle* other) const;
    // Same tab words in the same order; an absent Other equals no tabs.
    bool TabsEqual(const TLXOTextStyle* other) const;
    platform::TColor GetAttrColor(uint8_t code) const;
    std::string GetFontName() const;
    bool GetAttrString(uint8_t code, std::u16string& text) const;
    std::u16string IndexToString(int32_t index) const;
    int32_t StringToIndex(const std::u16string& text) const;
    const std::string& GetName() const { return FName; }
    std::string GetStyleName() const;

    // --- Writing (record undo first; AttrChanged on change) ---
    // Answers the previous 24 stored bits when an existing entry changed.
    int32_t SetAttr(uint8_t code, int32_t value);
    void DeleteAttr(uint8_t code);
    void IncAttr(uint8_t code, int32_t delta, int32_t minimum);
    void SetAttrBits(uint8_t code, int32_t bits);
    void ClearAttrBits(uint8_t code, int32_t bits);
    // Mode 0 nothing, 1 switch Bits on, other modes switch them off.
    void ChangeAttrBits(uint8_t code, int32_t bits, int32_t mode);
    void SetCharStyles(int32_t styleBits);
    void ClearCharStyles(int32_t styleBits);
    // 0 undecided, 1 decided on, 2 decided off.
    void SetCharStyleMode(int32_t mode, int32_t styleBits);
    void SetCharStylesTo(bool on, int32_t styleBits);
    // 0x1FFFFFFF deletes the code; black stores palette index 15.
    void SetAttrColor(uint8_t code, platform::TColor color);
    void SetAttrColorName(uint8_t code, const std::string& text);
    void SetFontName(const std::string& name);
    void SetAttrString(uint8_t code, const std::u16string& text);
    void SetName(const std::string& name);
    void SetLayoutFlags(uint16_t options) { FOptions = options; }

    // --- Bulk operations ---
    void DeleteAttrs(const std::vector<uint8_t>& codes);
    void DeleteAttrRange(int32_t first, int32_t last);
    void DeleteGroups(bool parCodes, bool charCodes, bool borderCodes);
    void AssignAttrs(const TLXOTextStyle* other);
    void AssignTabs(const TLXOTextStyle* other);
    void AssignAttrRange(const TLXOTextStyle* other, int32_t first, int32_t last);
    void MergeAttrs(const TLXOTextStyle* other, bool overwrite);
    void MergeAttrRange(const TLXOTextStyle* other, bool overwrite, int32_t last, int32_t first);
    void AddMissingCodes(const TLXOTextStyle* other, int32_t first, int32_t last);
    void KeepCommonAttrs(const TLXOTextStyle* other);
    void DeleteAttrsOfCodes(const TLXOTextStyle* other);

    // --- Style references ---
    int32_t StyleID() const { return FStyleID; }
    void SetStyleID(int32_t number);
    // The text style of the referenced style; none for 0 or without style
    // sheet; a reference to the holder itself is reset to 0.
    TLXOTextStyle* GetNamedStyle();
    TLXORTFStyleElement* GetStyleElement() const;
    void SetNamedStyle(const TLXOTextStyle* textStyle);
    void SetStyleName(const std::string& name);
    TLXOTextStyle* GetNumberStyle();

    // --- Tabs (positions in twips) ---
    bool TabAdd(int32_t position, TTabKind kind, uint8_t fillColor, uint8_t fill);
    // True when appended, false when the stop at Position was replaced.
    bool TabSet(int32_t position, uint32_t tabWord);
    bool TabDelete(int32_t position);
    void TabMove(int32_t from, int32_t to);
    void TabClear();
    int32_t TabFind(int32_t position) const;
    // Zeros for an index beyond the list.
    void TabGet(int32_t index, int32_t& position, uint8_t& fillColor, uint8_t& fill,
                TTabKind& kind) const;
    int32_t TabCount() const { return static_cast<int32_t>(FTabs.size()); }
    int32_t TabSort();
    int32_t FirstTabPos() const;
    // The next stop after X before Limit (a default stop every DefaultTab
    // twips answers kDefaultTabIndex); -1 when none.
    int32_t TabFindNext(int32_t x, int32_t limit, int32_t defaultTab, TTabKind& kind,
                        int32_t& position) const;
    int32_t TabFindPrev(int32_t x, int32_t& position, int32_t defaultTab, TTabKind& kind) const;

    // --- Borders ---
    int32_t GetBorderType(int32_t index) const;
    platform::TColor GetBorderColor(int32_t index) const;
    int32_t GetBorderWidth(int32_t index) const;
    bool GetBorders(TLXOBorderInfo& info, bool overrideSlots, bool clear) const;
    uint16_t GetBorderHash();

    // --- Character attributes ---
    // The effective character attributes of the holder (with its style
    // chain when WithStyles).
    bool GetCharAttrs(TLXOCharAttrEntry& entry, bool withStyles, bool clear);
    bool MergeCharAttrs(TLXOCharAttrEntry& entry, bool withNamedStyle, bool overrideSlots);

    // --- Text forms ---
    // The attribute string: "name:value;" items with font, colour and string
    // values as names and text, so that another document translates them.
    // NameLines adds the holder's name, style name and next style; codes
    // 1-16 are named only with CharCodesByName; Raw writes every code as
    // "P<code>:<value>;" and tabs as packed words.
    std::string WriteAttrString(bool nameLines, bool charCodesByName, bool shortNames, bool raw,
                                bool tabs) const;
    // WriteAttrString without name lines, long names, not raw, with tabs.
    std::string GetAttrText() const;
    // Reads an attribute string; without Merge the holder is cleared first
    // and takes name, style and next style from the text. Never raises: items
    // that do not read are skipped.
    void ReadAttrString(const std::string& text, bool merge, bool shortNames);
    // As ReadAttrString; with an element, the items LevelInGroup, Default,
    // NoClear and NoOverride set the element's numbering level, default mark
    // and lock bits.
    void ReadAttrStringEx(TLXORTFStyleElement* element, const std::string& text, bool merge,
                          bool shortNames);
    // CSS declarations of the holder: character codes with CharAttrs, a line
    // end after a last entry that wrote one, borders, margins unless
    // WithoutIndents.
    std::string WriteCSS(bool charAttrs, bool lineEnd, bool borders, bool withoutIndents) const;
    // The border declarations of one border index with a side suffix such as
    // "-left" ("" for all sides).
    std::string WriteBorderCSS(const std::string& side, int32_t index) const;

    // --- Attribute commands ---
    // Runs Count records from the first (negative: HighIndex + 1); a count
    // beyond the records is limited to them.
    void ApplyCommands(const TLXOAttrCommand* records, int32_t highIndex, int32_t count);

    // --- Objects ---
    // Keeps a reference to Object; a holder of a text block also enters it
    // into the object list of the block's document (which then owns it)
    // unless it is listed there already.
    void SetEmbeddedObject(TLXOObject* object);
    TLXOObject* EmbeddedObject() const { return FEmbeddedObject; }
    // Resolves Source (a picture file relative to BasePath, or what the
    // document's linked-picture handlers give) into an embedded object and
    // keeps it (a paragraph's background picture); whether one was found.
    // Nothing for a holder outside a text block.
    bool SetObjectRef(const std::string& source, const std::string& basePath);

    // --- Fields ---
    TLXORTFProps* Props() const { return FProps; }
    TLXORTFDataBlock* Owner() const { return FOwner; }
    uint16_t StateFlags() const { return FStateFlags; }
    void SetStateFlags(uint16_t flags) { FStateFlags = flags; }
    uint16_t Options() const { return FOptions; }
    const std::vector<uint32_t>& Attrs() const { return FAttrs; }
    const std::vector<uint32_t>& Tabs() const { return FTabs; }
    TLXOGetBaseStyleEvent OnGetBaseStyle;

  protected:
    // The element under which SetStyleName looks a name up ("" for a plain
    // holder; paragraphs answer "td" in a table cell, else "p").
    virtual std::string StyleLookupElement() const { return std::string(); }

    // Asks the document to record an undo entry of kind 5 for the holder when
    // the properties are linked to a document.
    void RecordUndo();
    // The holder's document: its block's, else the properties' first.
    TLXORTFDataCollection* Document() const;
    // Index of a code in the attribute list (from the last), -1 when missing.
    int32_t FindIndex(uint8_t code) const;

    TLXORTFProps* FProps;
    TLXORTFDataBlock* FOwner = nullptr;
    TLXOObject* FEmbeddedObject = nullptr;
    int32_t FStyleID = 0;
    uint16_t FBorderHash = 0;
    uint16_t FStateFlags = kBorderHashOutdated;
    std::vector<uint32_t> FAttrs;
    std::vector<uint32_t> FTabs;
    std::string FName;
    uint16_t FOptions = 0;

  private:
    bool FindAttrVisited(uint8_t code, int32_t& value,
                         std::vector<const TLXOTextStyle*>& asked) const;
    bool MergeCharAttrsVisited(TLXOCharAttrEntry& entry, bool withNamedStyle, bool overrideSlots,
                               std::vector<const TLXOTextStyle*>& visited);
    TLXOTextStyle* StyleTextStyle(int32_t id) const;
    TLXORTFNumberingStyle* NumberingStyleForRules();
    int32_t DefaultTab() const;
    bool NumberingRulesActive() const;
    void IndentStep(int32_t value, int32_t defaultTab);
    void HangingIndentStep(int32_t value, int32_t defaultTab);
    void RemoveWhere(const std::function<bool(uint32_t)>& drop, bool notify);
};

}  // namespace richtext
