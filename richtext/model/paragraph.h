// Paragraphs: 16-bit text with one attribute word per character, text
// objects, a 40-bit state set, line records, and the links of the paragraph
// tree in which tables, rows and cells are paragraphs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/strings.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/textobj.h"

namespace richtext {

class TParagraph;
class TLXORTFEngineBasis;
class TLXORTFSectionProps;
class TLXORTFDataCursor;
struct TLXOTextMarker;
class TLXOCharAttrStack;

// Paragraph types (the type field, 0..15).
// The most ancestors a paragraph has: the native reader continues deeper
// nesting at this depth, and the tree's linking operations refuse it.
constexpr int32_t kMaxParDepth = 200;

constexpr uint8_t kParTypeDiv = 0;    // ordinary paragraph; a cell with state bit 10
constexpr uint8_t kParTypeNamed = 1;  // its name is in the document's tag name list
constexpr uint8_t kParTypeListItem = 2;
constexpr uint8_t kParTypeCode = 3;
constexpr uint8_t kParTypeTag = 4;
constexpr uint8_t kParTypeComment = 5;
constexpr uint8_t kParTypeTable = 6;   // children: rows
constexpr uint8_t kParTypeRow = 7;     // children: cells
constexpr uint8_t kParTypeLevelA = 8;  // outline levels a, b, c
constexpr uint8_t kParTypeLevelB = 9;
constexpr uint8_t kParTypeLevelC = 10;
constexpr uint8_t kParTypeReportGroup = 11;
constexpr uint8_t kParTypeReportHeader = 12;
constexpr uint8_t kParTypeReportData = 13;
constexpr uint8_t kParTypeReportFooter = 14;
constexpr uint8_t kParTypeListContainer = 15;

// The element names of the native page format, by paragraph type 0..15;
// nullptr above 15.
const char* ParTypeElementName(int32_t type);

// State bits with a role in the model; the other bits of the set belong to
// layout, readers and writers, which the model stores and copies only.
constexpr int32_t kParPageBreak = 0;
constexpr int32_t kParSectionStart = 1;
constexpr int32_t kParRestartPageNumbers = 2;
constexpr int32_t kParChanged = 4;        // needs measuring
constexpr int32_t kParLinesOutdated = 5;  // line records out of date
constexpr int32_t kParSelected = 6;
constexpr int32_t kParCellSelected = 7;
constexpr int32_t kParHasMarkers = 8;  // a cursor text marker points here
constexpr int32_t kParCell = 10;
constexpr int32_t kParHMergeCont = 12;   // continues a horizontal merge
constexpr int32_t kParMergedRight = 13;  // cell absorbed its right neighbour; row: borrowed widths
constexpr int32_t kParVMergeCont = 14;   // continues a vertical merge
constexpr int32_t kParHeaderRow = 16;    // header row, or header cell
constexpr int32_t kParFooterRow = 17;
constexpr int32_t kParTableLayoutValid = 20;
constexpr int32_t kParRightToLeft = 21;
constexpr int32_t kParHiddenRow = 25;
constexpr int32_t kParHidden = 27;
constexpr int32_t kParMarkedChars = 28;  // characters marked for removal exist
constexpr int32_t kParNoQuickWrap1 = 29;
constexpr int32_t kParNoQuickWrap2 = 30;
constexpr int32_t kParRaisedLowered = 31;
constexpr int32_t kParSpellPending = 34;
constexpr int32_t kParCellWidthFailed = 35;
constexpr int32_t kParNoObjectStyles = 36;  // cached answer of the character attribute stack

// A process-wide count of the changes that can move section starts or
// renumber rows: links that insert before other paragraphs, unlinks,
// changes of state bits 1, 16 and 17, of a section id or to and from the
// row type. Cached answers of GetSectionHeader and RowNumber hold while it
// stays as it was when they were made.
void NoteParagraphOrderChange();
uint64_t ParagraphOrderEpoch();

// The 40-bit state set; bit n lives in byte n / 8. Bits 40 and above are
// never set and always answer false. Changing bit 1, 16 or 17 notes an
// order change.
struct TParagraphState {
    uint8_t Bytes[5] = {};

    bool Has(int32_t bit) const {
        return bit >= 0 && bit < 40 && (Bytes[bit / 8] & (1u << (bit % 8))) != 0;
    }
    void Include(int32_t bit) {
        if (bit < 0 || bit >= 40) return;
        if (OrdersParagraphs(bit) && !Has(bit)) NoteParagraphOrderChange();
        Bytes[bit / 8] = static_cast<uint8_t>(Bytes[bit / 8] | (1u << (bit % 8)));
    }
    void Exclude(int32_t bit) {
        if (bit < 0 || bit >= 40) return;
        if (OrdersParagraphs(bit) && Has(bit)) NoteParagraphOrderChange();
        Bytes[bit / 8] = static_cast<uint8_t>(Bytes[bit / 8] & ~(1u << (bit % 8)));
    }
    static bool OrdersParagraphs(int32_t bit) {
        return bit == kParSectionStart || bit == kParHeaderRow || bit == kParFooterRow;
    }
    void Set(int32_t bit, bool on) { on ? Include(bit) : Exclude(bit); }
    friend bool operator==(const TParagraphState& a, const TParagraphState& b) {
        for (int i = 0; i < 5; ++i)
            if (a.Bytes[i] != b.Bytes[i]) return false;
        return true;
    }
};

// The section id field of a paragraph: reads as its number; writing a new
// one notes an order change.
class TParSectionID {
  public:
    TParSectionID() = default;
    TParSectionID(const TParSectionID& other) : FValue(other.FValue) {}
    TParSectionID& operator=(const TParSectionID& other) { return *this = other.FValue; }
    TParSectionID& operator=(uint32_t value) {
        if (value != FValue) {
            FValue = value;
            NoteParagraphOrderChange();
        }
        return *this;
    }
    operator uint32_t() const { return FValue; }

  private:
    uint32_t FValue = 0;
};

// The layout record of one character of a paragraph, device units of the
// layout resolution. Measuring fills Height, Width and Ascent; layout fills
// Advance and rewrites Width and Height of object characters. Width and
// Advance are held in 32 bits: an object may be wider than 32,767 units
// and letter spacing may make a width negative.
struct TLXOCharMetric {
    uint16_t Height = 0;  // height of the character or object
    int32_t Width = 0;    // advance width; an object's width; a tab's width up to its stop
    uint16_t Ascent = 0;  // part of the height above the baseline; 0 for an image
    int32_t Advance =
        0;  // from the previous character's start; the line's offset for a line's first
};

// One line of a paragraph's last layout.
struct TLXOParLine {
    int32_t StartPos = 0;    // position of the line's first character
    int32_t CharCount = 0;   // characters, a closing line break (10) included
    int32_t AvailWidth = 0;  // width available to the line; 0 when its text reached the limit
    // Page from the block's page-number origin; 32 bits, as a long text
    // may run to more than 32,767 pages.
    int32_t PageIndex = 0;
    uint16_t Height = 0;    // content height (empty-line height when empty)
    uint16_t Baseline = 0;  // baseline from the line's top, set by RewrapLines
    // Index + 1 of the line's record on its page, 0 while it has none; 32
    // bits, as a page may hold more than 65,535 records.
    int32_t PageLineRef = 0;
};

// The not-set value of the right-to-left position table.
constexpr int32_t kRTLPosUnset = 16777215;
// The attached-object kind of report-band merge data.
constexpr uint32_t kAttachedMergeData = 101;

// A small object another subsystem hangs on a paragraph.
//
// Ownership: the paragraph owns the list and frees it with itself; each
// object owns the next one (Next) and refers back to its paragraph.
// Threading: as its paragraph.
// Failures: the base raises nothing.
class TLXOParAttachedObject {
  public:
    explicit TLXOParAttachedObject(uint32_t kindID) : KindID(kindID) {}
    virtual ~TLXOParAttachedObject() = default;
    // Called by TParagraph::TextChanged.
    virtual void TextChanged() {}
    // The object's text (a report band's parameter object: the band text);
    // an object without text answers an empty one.
    virtual std::u16string Text() const { return std::u16string(); }
    // A copy for another paragraph (its paragraph and link are set by the
    // caller).
    virtual std::unique_ptr<TLXOParAttachedObject> Clone() const = 0;

    uint32_t KindID;
    TParagraph* Paragraph = nullptr;
    std::unique_ptr<TLXOParAttachedObject> Next;
};

// A test for characters that typed-attribute look-ups skip.
using TLXOSkipCharTest =
    std::function<bool(const TParagraph* par, int32_t position, TLXORTFEngineBasis* engine)>;

// ---- Word delimiter test (lines.cpp) ----
// A process-wide test that replaces the word-delimiter table of
// TParagraph::IsWordDelimiter while installed (none by default; nullptr
// removes it). Installed on the user-interface thread at start-up.
using TLXOWordDelimiterTest = bool (*)(char16_t c);
void SetWordDelimiterTest(TLXOWordDelimiterTest test);
TLXOWordDelimiterTest WordDelimiterTest();

// The row builder of a table: the attributes new cells get.
class TLXOTableRowStyle;

// A paragraph. It is an attribute holder whose owner is its text block (nil
// while reading and in undo copies: it then sends no undo records,
// notifications or cursor updates). Positions are 0-based and clamped;
// queries answer 0, false or nil outside the text.
//
// Ownership: owns its children, its text objects, its attached objects, its
// extra strings and its per-character arrays; siblings, parent, block and
// properties are only referred to. Freeing it moves the cursor's marks off it.
// Threading: used on the user-interface thread; only the order epoch is
// process-wide (an atomic counter).
// Failures: only the tree and table-building operations raise
// (platform::Exception with fixed messages such as "Circular reference!").
class TParagraph : public TLXOTextStyle {
  public:
    TParagraph(TLXORTFProps* props, TLXORTFDataBlock* block);
    // CreateForBlock: the block's document properties.
    explicit TParagraph(TLXORTFDataBlock* block);
    ~TParagraph() override;
    std::string ClassName() const override { return "TParagraph"; }

    // ---- Holder overrides (parattrs.cpp) ----
    void ClearCharAttrs(bool deep) override;
    void Reformat() override;
    void CalcBorderHash() override;
    void AttrChanged() override;
    bool FindAttrInherited(uint8_t code, int32_t& value) const override;
    bool FindAttrBitsInherited(uint8_t code, int32_t& value) const override;
    void RemoveAttrsOfStyle(const TLXOTextStyle* style) override;
    bool GetKeep(bool keepWithNext) const override;
    void ApplyStyleElement(TLXORTFStyleElement* element, bool parCodes, bool charCodes) override;
    void SetAttrOrDelete(uint8_t code, int32_t value) override;
    int32_t GetTextAreaWidth() const override;
    // New slot: notifies every attached object.
    virtual void TextChanged();

    // ---- Text primitives (paragraph.cpp) ----
    int32_t InsertText(int32_t position, const std::u16string& text, uint32_t word);
    int32_t InsertTextWithEntry(int32_t position, const std::u16string& text,
                                const TLXOCharAttrEntry& entry);
    void AppendChar(char16_t c, uint32_t word);
    int32_t OverwriteText(int32_t position, const std::u16string& text, uint32_t word);
    void SetText(const std::u16string& text, uint32_t word);
    void SetTextKeepAttr(const std::u16string& text);
    void ReplaceAnsiText(int32_t position, int32_t n, const std::string& text);
    bool DeleteChar(int32_t position);
    bool DeleteChars(int32_t start, int32_t n);
    void ClearText(bool withChildren);
    std::u16string GetSubText(int32_t position, int32_t n) const;
    std::u16string GetPlainText() const;
    std::string GetAnsiText(int32_t codePage) const;
    // Low 8 bits of the character; 13 at the position count; 0 outside.
    uint8_t CharAt(int32_t position) const;
    char16_t TakeLastChar(bool remove, char16_t defaultChar);
    void SwapChars(int32_t i, int32_t j);
    bool TextMatchesAt(int32_t position, const std::string& text, bool caseSensitive) const;
    void GrowCapacity(int32_t n);
    void TrimCapacity();
    bool EnsureCharAttrs();
    void EnsureMetrics();

    // ---- Object placeholders (paragraph.cpp) ----
    // Nil when the paragraph cannot take another object.
    TLXOTextObj* InsertNewObject(int32_t position, TLXOTextObjType kind, uint32_t word,
                                 bool closing, bool paired);
    // Takes ownership of Obj and answers the position after it; -1 (the
    // object stays the caller's) when the paragraph's object numbers
    // cannot address another object.
    int32_t InsertObject(int32_t position, TLXOTextObj* obj, char16_t c, uint32_t word);
    int32_t AppendObject(TLXOTextObj* obj, uint32_t word);
    int32_t InsertObjectWithEntry(int32_t position, TLXOTextObj* obj, char16_t c,
                                  const TLXOCharAttrEntry& entry);
    uint16_t ObjRefAt(int32_t position) const;
    void SetObjRefAt(int32_t position, uint16_t number);
    TLXOTextObj* GetObjectByNumber(int32_t k) const;
    TLXOTextObj* ObjectAt(int32_t position) const;
    bool HasObjectAt(int32_t position) const;
    int32_t IndexOfObject(const TLXOTextObj* obj) const;
    void DeleteObject(int32_t k);
    void ClearObjects();
    void PurgeObjects();
    bool HasTextObjects(bool any, TLXOTextObjTypes kinds) const;
    bool IsEmptyExcept(TLXOTextObjTypes kinds, bool allowBlanks, bool closingOnly) const;
    bool HasContent(TLXOTextObjTypes kinds, bool ignoreChildren) const;
    // The object array (object number k is entry k-1; entries may be nil).
    std::vector<TLXOTextObj*>& TextObjects() { return FTextObjects; }
    const std::vector<TLXOTextObj*>& TextObjects() const { return FTextObjects; }
    // The highest object number a paragraph can hold.
    static constexpr int32_t kMaxObjectNumber = 65535;

    // ---- Attached objects (paragraph.cpp) ----
    void AddAttachedObject(std::unique_ptr<TLXOParAttachedObject> obj);
    TLXOParAttachedObject* FindAttachedObject(uint32_t kindID) const;
    TLXOParAttachedObject* AttachedObjects() const { return FAttached.get(); }

    // ---- Attributes and queries (parattrs.cpp) ----
    bool FindCellAttr(uint8_t code, int32_t& value) const;
    bool FindShadingColors(int32_t& foreground, int32_t& background) const;
    void RemoveCharAttrsOfStyle(const TLXOTextStyle* style, bool onlyEqual,
                                const TLXOTextStyle* otherStyle);
    void CopyFrom(const TLXOTextStyle* source, bool withText, TLXOTextObjTypes excluded);
    void SetAttrInCells(uint8_t code, int32_t value);
    void DeleteAttrInCells(uint8_t code);
    int32_t GetParID() const;
    void SetParID(int32_t id);
    void ClearParAttrs();
    bool GetBorderBoxIndents(int32_t& left, int32_t& right) const;
    bool CharHasStyle(int32_t position, uint16_t styleBits) const;
    int32_t CharFontSizeAt(int32_t position) const;
    uint32_t EffectiveWordAt(int32_t position, const TLXOSkipCharTest& skip,
                             TLXORTFEngineBasis* engine) const;
    void GetCharAttrEntryAt(int32_t position, TLXOCharAttrEntry& entry,
                            const TLXOSkipCharTest& skip, TLXORTFEngineBasis* engine) const;
    // Loads Stack for the character at Position (attrstack.cpp): the
    // default entry of the paragraph's document (of the stack's for a
    // paragraph outside a block), the paragraph's own character codes (when
    // it has none, its table's and then its row's over them), and every pair
    // opened before Position. A scan of the whole paragraph in which no
    // object applied anything sets state bit 36, and with the bit set (or
    // the option lxoDontUseSPANStyles) objects are not scanned; placing an
    // object in the paragraph clears the bit.
    void PrepareCharAttrStack(TLXOCharAttrStack& stack, int32_t position);
    std::string GetTagName() const;
    void SetTagName(const char* name);
    void SetParType(uint8_t type);
    bool IsProtected() const;
    bool IsBlank() const { return FCount == 0 && !FFirstChild; }
    bool IsHiddenPar() const;
    bool IsFirstInBlock() const;
    bool IsLastInBlock() const;
    TLXORTFSectionProps* GetSectionHeader() const;
    TLXORTFSectionProps* StartNewSection();
    bool SetStateDeep(int32_t bit);
    bool ClearStateDeep(int32_t bit);
    bool HasStateInChildren(int32_t bit) const;
    int32_t PageOfLine(int32_t line) const;
    int32_t IndexInBlock() const;
    int32_t GetStartOffset() const { return FStartOffset; }
    bool NextCharPos(TParagraph*& par, int32_t& position) const;
    bool PrevCharPos(TParagraph*& par, int32_t& position) const;
    int32_t MeasuredWidthTwips() const;
    void SetMeasuredWidths(int32_t minimum, int32_t natural);

    // ---- Lines, positions and word rules (lines.cpp) ----
    int32_t LineCount() const { return static_cast<int32_t>(FLines.size()); }
    int32_t LastLineIndex() const;
    int32_t LineLength(int32_t line) const;
    int32_t LineStartPos(int32_t line) const;
    int32_t LineEndPos(int32_t line) const;
    int32_t LineOfPos(int32_t position, bool atEnd) const;
    int32_t PosInLine(int32_t position) const;
    int32_t MovePosInLine(int32_t position, int32_t column) const;
    int32_t LinePosX(int32_t line, int32_t column) const;
    int32_t PosFromX(int32_t line, int32_t x, bool& exact) const;
    int32_t GetTextHeight(bool withSpacing) const;
    int32_t MaxCharHeight() const;
    void EnsureLineCapacity(int32_t n);
    void SetLineCount(int32_t n);
    bool IsLineBeyond(int32_t line) const;
    // 0 = done (bit 5 cleared), 1 = given up (bit 5 set: the records may
    // not cover the text, and the line queries answer as for out-of-date
    // lines).
    int32_t RewrapLines(bool lenient, int32_t width, int32_t flags);
    void SetCharXPos(int32_t position, int32_t x, bool rightToLeft);
    bool GetCharXPos(int32_t position, int32_t& x, int32_t& width, int32_t& height) const;
    bool IsWhiteSpaceAt(int32_t position) const;
    bool IsNonLetterAt(int32_t position) const;
    static bool IsWordDelimiter(char16_t c);
    bool IsWordDelimiterAt(int32_t position) const;
    bool IsWordBreakAt(int32_t position) const;
    bool IsPunctuationAt(int32_t position) const;
    bool IsNumberCharAt(int32_t position) const;
    bool IsLowerCaseAt(int32_t position) const;
    bool IsRightToLeftAt(int32_t position, bool defaultValue) const;

    // ---- Tree, tables, rows and cells (partree.cpp) ----
    void LinkNext(TParagraph* p);
    void LinkPrev(TParagraph* p);
    void LinkFirstChild(TParagraph* p);
    TParagraph* AppendChild(TParagraph* p);
    TParagraph* AppendChildChain(TParagraph* p);
    TParagraph* Unlink();
    void DetachChain();
    void AdoptChain(TParagraph*& chain);
    void SetBlockDeep(TLXORTFDataBlock* block, TLXORTFProps* props);
    void MoveDown();
    bool HasChildren() const { return FFirstChild != nullptr; }
    int32_t ChildCount() const;
    TParagraph* ChildAt(int32_t i) const;
    TParagraph* LastChild() const { return FLastChild; }
    TParagraph* FirstSibling() const;
    TParagraph* LastSibling() const;
    int32_t SiblingIndex() const;
    TParagraph* LastDescendant() const;
    bool ContainsPar(const TParagraph* p) const;
    bool HasAncestor(const TParagraph* p) const;
    int32_t TableNestingLevel() const;
    TParagraph* ReportGroupOf() const;
    static uint32_t GetID(const TParagraph* p) { return p ? p->FID : 0; }
    TParagraph* NextPar() const;
    TParagraph* NextSiblingOrUp() const;
    TParagraph* PrevPar() const;
    TParagraph* NextParAllBlocks() const;
    TParagraph* NextInCellOrSibling() const;
    TParagraph* PrevForCell() const;
    TParagraph* Cell() const;
    TParagraph* CellInTable(const TParagraph* table) const;
    TParagraph* Table() const;
    TParagraph* Row() const;
    TParagraph* OuterCell() const;
    TParagraph* OutermostTable() const;
    TParagraph* OutermostRow() const;
    TParagraph* FirstRow() const;
    TParagraph* LastRow() const;
    TParagraph* RowAt(int32_t i) const;
    int32_t RowCount() const;
    int32_t RowIndex() const;
    int32_t RowNumber() const;
    TParagraph* FirstCell() const;
    TParagraph* LastCell() const;
    TParagraph* CellAt(int32_t i) const;
    int32_t ColCount() const;
    int32_t CellIndex() const;
    TParagraph* PrevCellInRow() const;
    TParagraph* NextCellInRow() const;
    bool HasNextCell() const;
    bool HasPrevCell() const;
    TParagraph* NextCell() const;
    TParagraph* PrevCell() const;
    TParagraph* CellBelow() const;
    TParagraph* CellAbove() const;
    TParagraph* CellBelowAt(int32_t column) const;
    TParagraph* CellAboveAt(int32_t column) const;
    TParagraph* CellBelowByPosition() const;
    TParagraph* NextCellInColumn() const;
    TParagraph* LeftCell() const;
    TParagraph* RightCell() const;
    TParagraph* UpCell() const;
    TParagraph* MergeOwnerCell() const;
    int32_t HorizontalSpan() const;
    int32_t MergedCellsBelow() const;
    // For a cell that is no continuation cell, the number of horizontal-
    // merge continuation cells that follow it directly; -1 for others.
    int32_t MergedCellsRight() const;
    TParagraph* LastMergedCellBelow() const;
    bool MarkCellsOfRow();
    bool GetPageBreak() const;
    void SetPageBreak(bool on);
    static TParagraph* CreateTable(TParagraph* anchor);
    TLXOTableRowStyle* BeginRow(TParagraph* afterRow, bool append);
    static TParagraph* EndRow(TLXOTableRowStyle* builder);

    // ---- Structural edits (paredit.cpp) ----
    // Splits at Position (Enter); the new paragraph holds the text from
    // Position on. Records undo (kinds 2 and 9) when the document records
    // undo or RecordUndo is set.
    TParagraph* SplitAt(int32_t position, bool recordUndo);
    // Joins the next sibling (or, for a cell or a paragraph with children,
    // the first child) into this one; false when nothing was joined.
    bool CombineWithNext();
    // Appends Source's characters, words and objects (Source keeps its
    // characters, loses its objects).
    void AppendContent(TParagraph* source);
    TParagraph* DuplicatePar(bool withText, bool withChildren, bool withNames, bool before);
    // A free chain of copies of First and its following siblings up to (not
    // including) Stop; the caller links or frees it.
    static TParagraph* CopyChain(const TParagraph* first, bool withText, const TParagraph* stop,
                                 bool withNames);
    // A free deep copy of Par for the target block, styles translated into
    // the target's style sheet when the properties differ.
    static TParagraph* CopyParDeep(const TParagraph* par, TLXORTFDataBlock* target,
                                   TLXOTextObjTypes excluded);
    // Unlinks and frees this paragraph; answers the paragraph that takes its
    // place (next sibling, previous sibling, parent, or nil).
    TParagraph* DeletePar();
    TParagraph* DeleteParKeepChildren();
    void DeleteEmptyRows();
    void DeleteAttrDeep(uint8_t code);
    void MoveCharTo(int32_t position, TParagraph* destination, int32_t destPosition);
    void CopyCharTo(int32_t position, TParagraph* destination, int32_t destPosition);
    int32_t CopyCharsFrom(int32_t position, const TParagraph* source, int32_t count);
    bool RemoveMarkedChars();
    void MergeCellWithNext(bool keepCells);
    // Flags: 1 only merged cells, 2 undo the whole merge, 4 new cell before.
    TParagraph* SplitCell(int32_t position, int32_t flags);
    // A new cell beside Cell in its row: before it for Position 0, after it
    // otherwise. A cell that spans combined cells gives back the last one
    // it absorbed; an ordinary cell is halved into itself and a copy of its
    // attributes without text, unless CombinedOnly asks for combined cells
    // alone. The new cell, nil when none was made.
    TParagraph* InsertRowOrCell(TParagraph* cell, int32_t position, bool combinedOnly);

    // ---- Fields ----
    uint8_t ParType() const { return FType; }
    bool IsTableOrRowPar() const { return FType == kParTypeTable || FType == kParTypeRow; }
    TParagraph* Next() const { return FNext; }
    TParagraph* Prev() const { return FPrev; }
    TParagraph* FirstChild() const { return FFirstChild; }
    TParagraph* Parent() const { return FParent; }
    uint32_t ID() const { return FID; }
    TLXORTFDataBlock* Block() const { return FOwner; }
    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }
    // The first Count characters; the entry at Count is 0.
    const char16_t* Text() const { return FText.data(); }
    bool HasCharAttrs() const { return !FWords.empty(); }
    // The attribute word of a character, 0 outside or without words.
    uint32_t WordAt(int32_t position) const;
    void SetWordAt(int32_t position, uint32_t word);
    std::vector<uint32_t>& Words() { return FWords; }
    std::vector<TLXOCharMetric>& Metrics() { return FMetrics; }
    const std::vector<TLXOCharMetric>& Metrics() const { return FMetrics; }
    std::vector<uint16_t>& ObjectNumbers() { return FObjNumbers; }
    const std::vector<uint16_t>& ObjectNumbers() const { return FObjNumbers; }
    std::vector<int32_t>& RTLPositions() { return FRTLPos; }
    std::vector<TLXOParLine>& Lines() { return FLines; }
    const std::vector<TLXOParLine>& Lines() const { return FLines; }
    TParagraphState& State() { return FState; }
    const TParagraphState& State() const { return FState; }
    bool HasState(int32_t bit) const { return FState.Has(bit); }
    uint32_t ParEndWord() const { return FParEndWord; }
    void SetParEndWord(uint32_t word) { FParEndWord = word; }
    int32_t TagNameIndex() const { return FTagNameIndex; }
    int32_t MinWidth() const { return FMinWidth; }
    int32_t NaturalWidth() const { return FNaturalWidth; }
    int32_t MeasuredWidth() const { return FMeasuredWidth; }
    void SetMeasuredWidth(int32_t w) { FMeasuredWidth = w; }
    void SetStartOffset(int32_t offset) { FStartOffset = offset; }
    int32_t LayoutWidth() const { return FLayoutWidth; }
    void SetLayoutWidth(int32_t twips) { FLayoutWidth = twips; }
    int32_t PaddingLeft = 0;
    int32_t PaddingTop = 0;
    int32_t PaddingRight = 0;
    int32_t PaddingBottom = 0;
    platform::TStrings* ExtraStrings() const { return FExtraStrings.get(); }
    platform::TStrings& EnsureExtraStrings();
    // The number text of the paragraph. Its numbering definition (Holder):
    // under style-controlled numbering the first holder of its style chain
    // with a NumberMode, else its numbering style's holder. NumberTEXT
    // placeholders take the numbers of the levels above from the paragraphs
    // before; without NumberTEXT the text is NumberTEXTB, the list number and
    // NumberTEXTA. Unless Nested, levels that continue the previous ones put
    // those paragraphs' number texts in front. Empty without a definition or
    // with the no-number flag.
    void GetNumberText(TLXOTextStyle*& holder, bool nested, std::u16string& text);
    // Set by layout: the paragraph's number within its numbering sequence.
    int32_t ListNumber = 0;
    // Set by layout: the number of lines of its text flow before it.
    int32_t LinesBefore = 0;
    // Valid only with state bit 1.
    TParSectionID SectionID;
    int32_t PageIndex = 0;
    uint16_t EmptyLineHeight = 0;
    uint16_t EmptyLineAscent = 0;
    // The running hot-style mask (merge field 0x20, hyperlink 8, bookmark
    // 0x80, protected text 0x40, contents merge field 0x1000) of the pairs
    // open where the paragraph begins; layout writes it before laying the
    // paragraph out, measuring and painting start their mask from it.
    uint16_t HotMaskAtStart = 0;
    // The number of the cursor's hot range last recorded over this
    // paragraph (0: none).
    int32_t HotID = 0;
    // The process-wide id counter: the id of the last paragraph made.
    static uint32_t LastID();

  protected:
    std::string StyleLookupElement() const override;

  private:
    friend class TLXOTextObj;
    friend class TLXOTableRowStyle;
    friend class TLettrixUndoObject;

    void InitParagraph();
    // Undo record of kind 2 before a change, when the block records undo.
    void RecordParUndo(int32_t captionKind);
    TLXORTFDataCursor* Cursor() const;
    TLXORTFDataCollection* Doc() const;
    // Clears bits 25-27 of the words at the given positions (when inside).
    void ClearCheckMarks(int32_t position);
    // Calls Adjust for every marker of this paragraph; clears bit 8 when none
    // points here.
    void AdjustMarkers(const std::function<void(TLXOTextMarker&)>& adjust);
    void ShiftMarkers(int32_t from, int32_t delta);
    // Markers of this paragraph (and, WithDescendants, of its descendants)
    // move to position 0 of To (nil: no paragraph).
    void MoveMarkersAway(TParagraph* to, bool withDescendants = false);
    // Markers of this paragraph beyond its text move to its end.
    void ClampMarkers();
    // ClearText without the marker upkeep (SetText keeps the markers that
    // its new text still covers).
    void ClearTextKeepMarkers(bool withChildren);
    void FreeChildren();
    // Link helpers: the paragraph that ends this one's sibling chain is now
    // Last (kept on the parent, or on the block for top-level paragraphs);
    // Chain P goes after this paragraph, or first among its children;
    // every member of P gets Parent and this paragraph's block.
    void LastOfSiblingsIs(TParagraph* last);
    void LinkChainAfter(TParagraph* p);
    void LinkChainFirst(TParagraph* p);
    void TakeChain(TParagraph* p, TParagraph* parent);
    void FreeTextObject(size_t slot);
    // RewrapLines without the upkeep of the lines-out-of-date bit.
    int32_t RewrapLinesOrGiveUp(bool lenient, int32_t width, int32_t flags);
    // Deletes object Number (DeleteObject) unless a character still refers
    // to it; nothing for 0.
    void DropObjectRef(uint16_t number);
    // The N characters from Position were replaced by other characters: they
    // are no placeholders any more, and their objects go as a deleted
    // character's do.
    void ReleaseObjects(int32_t position, int32_t n);
    // Translates a word of another properties' table into this one's.
    uint32_t TranslateWord(uint32_t word, TLXORTFProps* from);

    uint8_t FType = 0;
    TParagraph* FNext = nullptr;
    TParagraph* FPrev = nullptr;
    TParagraph* FFirstChild = nullptr;
    // Kept in step with every link and unlink: nil exactly when there are
    // no children.
    TParagraph* FLastChild = nullptr;
    TParagraph* FParent = nullptr;
    uint32_t FID = 0;
    int32_t FMinWidth = 0;
    int32_t FNaturalWidth = 0;
    int32_t FMeasuredWidth = 0;
    std::unique_ptr<TLXOParAttachedObject> FAttached;
    std::vector<TLXOTextObj*> FTextObjects;
    std::vector<int32_t> FRTLPos;
    int32_t FTagNameIndex = 0;
    uint32_t FParEndWord = 0;
    int32_t FStartOffset = 0;
    int32_t FLayoutWidth = 0;
    std::unique_ptr<platform::TStrings> FExtraStrings;
    TParagraphState FState;
    // Per-character arrays: the logical length of each is the capacity (the
    // object numbers may be one longer); the vectors beneath keep their own
    // geometric reserve so that repeated growth stays linear.
    std::vector<char16_t> FText;
    std::vector<uint32_t> FWords;
    std::vector<TLXOCharMetric> FMetrics;
    std::vector<uint16_t> FObjNumbers;
    int32_t FCount = 0;
    int32_t FCapacity = 0;
    std::vector<TLXOParLine> FLines;
    // Cached answers, valid while their epoch is ParagraphOrderEpoch(): the
    // paragraph whose section governs this one (nil: none), and the header,
    // footer and other rows among the siblings up to and including this one.
    mutable uint64_t FSectionEpoch = 0;
    mutable const TParagraph* FSectionStart = nullptr;
    mutable uint64_t FRowEpoch = 0;
    mutable int32_t FHeaderRows = 0;
    mutable int32_t FFooterRows = 0;
    mutable int32_t FBodyRows = 0;
    // The paragraph that starts the section of this one; nil when none.
    const TParagraph* SectionStartPar() const;
    // Fills the row counts of this paragraph (and of the siblings before it
    // that had none).
    void CountRows() const;
    // Forgets the cached answers of this paragraph and its descendants.
    void ForgetOrderAnswers();
};

// The row builder: its attribute holder gives new cells their attributes.
//
// Ownership: made by BeginRow, freed by EndRow; owns its cell list, not the
// cells, the table or the row.
// Threading: as its table: the user-interface thread.
// Failures: raises nothing of its own.
class TLXOTableRowStyle : public TLXOTextStyle {
  public:
    TLXOTableRowStyle(TParagraph* table, TParagraph* row);
    std::string ClassName() const override { return "TLXOTableRowStyle"; }
    TParagraph* AddCell();
    TParagraph* Table() const { return FTable; }
    TParagraph* Row() const { return FRow; }
    TParagraph* LastCell() const { return FLastCell; }
    const std::vector<TParagraph*>& Cells() const { return FCells; }

  private:
    TParagraph* FTable;
    TParagraph* FRow;
    TParagraph* FLastCell = nullptr;
    std::vector<TParagraph*> FCells;
};

}  // namespace richtext
