// The RTF reader: option words, the scanner, the group stack with what a
// group inherits, destination states and where their characters go, code
// pages, character and paragraph formatting, paragraph ends and tables.
// Format names "RTF" and "DOC"; chosen by content when the text begins
// "{\rtf".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "richtext/formats/readerwriter.h"
#include "richtext/formats/rtfwords.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/stringbuilder.h"

namespace richtext {

class TLXOTextObj;

// Load-flag bits this reader tests beside the base's.
constexpr uint32_t kLoadNoParNormalise = 1u << 19;     // attributes are not normalised
constexpr uint32_t kLoadReadPastLastGroup = 1u << 26;  // read on after the outermost "}"

// Destination states of a group (TLXORTFReaderStack::FState).
namespace RTFState {
constexpr uint8_t Text = 0;            // characters go to the document text
constexpr uint8_t Skipped = 1;         // characters are dropped
constexpr uint8_t FieldResult = 3;     // main buffer
constexpr uint8_t FontTable = 5;       // "fonttbl": the font table entry
constexpr uint8_t ColorTable = 6;      // "colortbl": ";" ends an entry
constexpr uint8_t NestTableProps = 7;  // "nesttableprops"
constexpr uint8_t PicName = 9;         // "lxopicname": secondary buffer
constexpr uint8_t PicSource = 10;      // "lxopicsource": secondary buffer
constexpr uint8_t ParPicture = 11;     // "lxoparpic": secondary buffer
constexpr uint8_t ParName = 16;        // "lxoparname", "lxotable": main buffer
constexpr uint8_t CellName = 17;       // "lxocellname": main buffer
constexpr uint8_t CellCommand = 18;    // "lxocellcom": main buffer
constexpr uint8_t StyleSheet = 20;     // "stylesheet"
constexpr uint8_t OldNumbering = 29;   // "pn"
constexpr uint8_t Footnote = 38;       // "footnote": main buffer
constexpr uint8_t MergePar = 47;       // "lxomergepar": main buffer
constexpr uint8_t ShapeInst = 53;      // "shpinst"
constexpr uint8_t ShapeResult = 54;    // "shprslt"
constexpr uint8_t ShapeText = 55;      // "shptxt"
constexpr uint8_t ShapeProp = 56;      // "sp"
constexpr uint8_t ShapeName = 57;      // "sn"
constexpr uint8_t ShapeValue = 58;     // "sv"
}  // namespace RTFState

// A collection buffer of the reader: the text of a destination in one code
// page, with the field kind and a text object waiting for the text collected
// after it.
class TLXOStringBuilderReadRTF : public TLXOStringBuilder {
  public:
    TLXOStringBuilderReadRTF(int32_t capacity, int32_t codePage)
        : TLXOStringBuilder(capacity, codePage) {}
    uint8_t FFieldKind = 0;  // 1 field, 2 form field
    TLXOTextObj* FPendingObject = nullptr;
};

// One open group: its destination state, the paragraph properties in force
// in it and what it restores when a child group closes.
//
// The paragraph properties are shared with the enclosing group until either
// changes them (a copy is made then), so that opening a group costs no copy
// of the attribute list; Props() reads them, MutableProps() writes them.
//
// Ownership: owned by the reader's group stack; FParent is the enclosing
// entry (nullptr for the root), not owned.
class TLXORTFReaderStack {
  public:
    explicit TLXORTFReaderStack(TLXORTFProps* props);
    void SetState(uint8_t state) { FState = state; }
    const TLXOTextStyle* Props() const { return FProps.get(); }
    TLXOTextStyle* MutableProps();

    uint8_t FState = RTFState::Text;
    // The character attributes in force when a child group opened.
    TLXOCharAttrEntry FCharAttrs;
    // The code page in force when a child group opened.
    int32_t FCodePage = 0;
    // The paragraph style number in force ("\s").
    int32_t FStyleNr = 0;
    // The text of this group belongs to a table cell.
    uint8_t FInTable = 0;
    uint8_t FRightToLeft = 0;
    uint8_t FFieldOpen = 0;
    // Closing this group clears the field instruction target.
    uint8_t FReleaseTarget = 0;
    uint8_t FStyleEntryStarted = 0;
    // Every destination in this group and its children is skipped.
    uint8_t FSkipAll = 0;
    // Pictures in this group and its children are skipped ("\shprslt").
    uint8_t FInShapeResult = 0;
    // Closing this group ends the current paragraph.
    uint8_t FNewParAtEnd = 0;
    // "\shp" was read in this group.
    uint8_t FShapeSeen = 0;
    TLXORTFReaderStack* FParent = nullptr;

  private:
    friend class TLXORTFReader;
    TLXORTFProps* FDocProps;
    std::shared_ptr<TLXOTextStyle> FProps;
};

// The number of cell definitions a row may have (indexes 0 to 300).
constexpr int32_t kRTFMaxCells = 301;

// One table nesting level: the row being defined and the table, row and
// cell paragraphs it builds.
//
// Ownership: owned by the reader's table stack; the paragraphs belong to
// the document.
struct TLXORTFTableStack {
    explicit TLXORTFTableStack(TLXORTFProps* props);
    // The style of cell Index (0 .. 300), made when missing.
    TLXOTextStyle* CellStyle(int32_t index);
    TLXOTextStyle* CurrentCellStyle() { return CellStyle(FCellCount); }
    void ClearCellStyles();
    // The row definition back to nothing: cell arrays, count, widths, gap,
    // flags, height, left, alignment, row and cell styles.
    void ResetRowDefinition();

    TLXORTFProps* FProps;
    std::unique_ptr<TLXOTextStyle> FRowStyle;
    std::vector<std::unique_ptr<TLXOTextStyle>> FCellStyles;
    uint8_t FTableOpen = 0, FRowOpen = 0, FCellOpen = 0;
    uint8_t FTableEndPending = 0;
    uint8_t FResetOnRowDefaults = 0;
    TParagraph* FTable = nullptr;
    TParagraph* FRow = nullptr;
    TParagraph* FFirstCell = nullptr;
    TParagraph* FCell = nullptr;
    std::array<int32_t, kRTFMaxCells> FCellWidth{};
    std::array<int32_t, kRTFMaxCells> FCellBorders{};
    std::array<int32_t, kRTFMaxCells> FCellPrefWidth{};
    std::array<int32_t, kRTFMaxCells> FCellFlags{};
    int32_t FCellCount = 0;
    int32_t FBoundary = 0;
    int32_t FRowLeft = 0;
    int32_t FRowWidth = 0;
    int32_t FRowWidthTwips = 0;
    int32_t FRowWidthPct = 0;
    int32_t FGap = 0;
    int32_t FRowAlign = 0;
    int32_t FRowHeight = 0;
    int32_t FRowFlags = 0;
};

// Reads RTF text into the document.
//
// A parse scans the input character by character: "{" and "}" open and
// close groups, a backslash starts a control word or symbol, looked up in
// the process-wide word table (RTFControlWords) and dispatched by its kind;
// other characters go to the character sink of the current group's state.
// Character words change the current character attributes; paragraph words
// change the current paragraph and the group's paragraph properties, which
// later paragraphs of the group take; "\par" ends a paragraph; row
// definitions, "\intbl", "\cell" and "\row" (and "\itap", "\nestcell",
// "\nestrow" for nested tables) build tables as paragraph trees. After the
// parse the paragraphs keep only the attributes that differ from their
// style and the defaults. The font table registers its fonts in the
// document and maps the file's font numbers to them; the colour table maps
// colour numbers to palette entries. Destinations whose reading is not
// built here (styles, lists, fields, pictures, document information,
// headers and footers) are skipped as a whole.
//
// Ownership: as every reader, made for one Parse; the group stack, table
// stack and collection buffers are made and freed by the parse (also when
// an error ends it); paragraphs belong to the document.
// Threading: one Parse at a time per reader; the word table is shared
// read-only, so readers of two documents may parse on two threads.
// Failures: an error inside a property action is dropped and reading goes
// on; any other error ends the parse: the reader writes "RTF Read error at
// position " and the input position to the debugger output (standard
// error), keeps it in DebugText, sets ReadError and raises the error again.
// End of input inside a control word or with groups open, and an extra
// "}", end the scan without error.
class TLXORTFReader : public TLXOCustomTextReader {
  public:
    explicit TLXORTFReader(TLXORTFDataCollection* document);
    ~TLXORTFReader() override;
    static const TLettrixReaderWriterClass& Class();
    // Whether the first five bytes are exactly "{\rtf".
    static bool CanRead(const std::string& sample);

    // ---- Virtual operations, in slot order ----
    // The reader's option words (producer version reset first), then the
    // base's.
    void SetOptions(const std::string& optionString) override;
    TLXORTFDataBlock* Parse(platform::TStream& stream) override;
    // The current paragraph, after the pending paragraph work.
    TParagraph* CurrentParagraph() override;
    // Font table entries: 0 keeps the font.
    virtual int32_t FilterFontName(const std::string& name, int32_t fontNumber);
    // Run when a group of state 4 closes; no destination sets that state, so
    // nothing runs it here.
    virtual void StoreShapeProperty() {}
    // Run when a group holding "\shp" closes; does nothing here.
    virtual void EndShape() {}
    // The group-end work of a destination state.
    virtual void EndDestination(uint8_t closingState, uint8_t parentState);
    // Opens destination Code with Value in the current group.
    virtual void BeginDestination(int32_t code, int32_t value);
    // Starts the paragraph that follows the current one ("\par").
    virtual void EndParagraph();
    // "\pard": paragraph properties back to none; with KeepAlignment (row
    // definitions) the group keeps its alignment.
    virtual void ResetParagraph(bool keepAlignment);
    // A property action; Section: the word is of kind 4.
    virtual void DoAction(int32_t code, int32_t value, bool section);

    // ---- Other operations ----
    // The character sink: Code (a 16-bit character when Unicode, else an
    // 8-bit code of the current code page) goes where the current state
    // sends it; 0 is dropped.
    void PutChar(int32_t code, bool unicode);
    void PushGroup();
    // False: stop reading (the outermost or an extra "}").
    bool PopGroup();
    // The pending paragraph work: group properties applied again, the
    // table structure made, pending breaks and values set.
    void EnsureParagraph();
    // The entry for the letters of the last control word, or nullptr.
    const TLXORTFTagParams* FindControlWord(const char* letters, int32_t count) const;

    // The current group (nullptr outside a parse) and its depth (the root
    // is 0).
    TLXORTFReaderStack* Top() const { return FStack.empty() ? nullptr : FStack.back().get(); }
    int32_t GroupDepth() const { return static_cast<int32_t>(FStack.size()) - 1; }

    // ---- Tables ----
    // The row-definition level when not negative, else the table level.
    int32_t TableLevel() const;
    void SetTableLevel(int32_t level);
    // The entry of Level (bounded by kRTFMaxTableLevel), made with the
    // missing ones below it.
    TLXORTFTableStack* TableStackEntry(int32_t level);
    void EnsureCell(int32_t level);
    void EndRow();
    // The deepest table nesting level: deeper levels act at this one, so
    // the paragraph tree stays within the depth the native reader allows.
    static constexpr int32_t kRTFMaxTableLevel = 60;

    // ---- Options ----
    bool IgnoreRowMerge = false, DontFixAttr = false, IgnoreRowHeight = false;
    bool OnlyUsedStyles = false, DontOverwriteStyles = false, IgnoreTableWidth = false;
    bool IgnoreSections = false, IgnoreTableSetTags = false, NoCharStyles = false;
    bool NoParStyles = false, IgnoreFontStyles = false, DontUseParStyles = false;
    // The producer version: 3, 4 or 5 from "-lettrix3,", "-lettrix4,",
    // "-lettrix5,", 4 from "\lxoformatted"; 0 when unknown.
    long double ProducerVersion = 0;

    // ---- State of a parse ----
    // The code page of 8-bit text now; the option code page is CodePage.
    int32_t CurrentCodePage = 1252;
    // Fallback characters skipped after "\uN" ("\uc"; 1 at the start).
    int32_t UnicodeSkip = 1;
    // The palette index of each RTF colour number 0 .. 1024 (0 until the
    // colour table sets it); a caller may fill it before the parse.
    std::vector<int32_t> ColorMap;
    // Set when an error ended the parse, with the text written.
    bool ReadError = false;
    std::string DebugText;
    // The collection buffers (during a parse).
    TLXOStringBuilderReadRTF* MainBuffer() const { return FMainBuffer.get(); }
    TLXOStringBuilderReadRTF* SecondaryBuffer() const { return FSecondBuffer.get(); }

  private:
    void Scan();
    // After a backslash; false: the input ended.
    bool ReadEscape();
    // A control word from its first letter C; false: the input ended.
    bool ReadControlWord(int32_t c, bool afterStar);
    void Dispatch(const TLXORTFTagParams* word, bool hasParam, int32_t param, bool afterStar);
    // The character of "\uN", then its fallback characters skipped.
    void UnicodeChar(int32_t param);
    void AddText(int32_t code, bool unicode, bool windows1252);
    void ReadBinary(int32_t count);
    void FreeParseObjects();
    // Parse steps after the scan.
    void FinishParse();
    static void ClearBuffer(TLXOStringBuilderReadRTF* buffer);

    // ---- Character and paragraph words (rtfreadprops.cpp) ----
    bool CharacterAction(int32_t code, int32_t value);
    bool ParagraphAction(int32_t code, int32_t value);
    // The palette index of RTF colour N; raises for numbers outside 0..1024.
    int32_t ColorNr(int32_t n) const;
    // The current paragraph when it is neither a table nor a row.
    TParagraph* PlainCurrent() const;
    void SetParAttr(uint8_t code, int32_t value);
    void SetParAttrBits(uint8_t code, int32_t bits);
    void DeleteParAttr(uint8_t code);
    void SetParAttrStyled(uint8_t code, int32_t value);
    void SetGroupAttrStyled(uint8_t code, int32_t value);
    void LineSpacing(bool mult, int32_t value);
    void ApplyLineSpacing(int32_t value);
    void ResetLineSpacing();
    void BorderSide(int32_t target, int32_t side);
    void BorderKind(int32_t kind);
    void BorderWidth(int32_t width);
    void BorderColour(int32_t colour);
    void BorderSpacing(int32_t value);
    void ParagraphEnd();
    void PageBreak();
    // "\par" steps 3 to 6; true when step 3 made the paragraph after a table.
    bool EndParagraphSteps();
    void InsertCharObject(const char* name, int32_t cParam);
    // The group's paragraph properties, style and direction on P.
    void ApplyGroupProps(TParagraph* p);
    void Normalise();

    // ---- Font and colour tables (rtfreadfonts.cpp) ----
    // The maps and table-entry states back to their start.
    void ResetFontsAndColours();
    bool FontColourAction(int32_t code, int32_t value);
    // A character of the font table and of the colour table.
    void FontTableChar(int32_t code, bool unicode);
    void ColourTableChar(int32_t code);
    // Registers the entry read and starts the next.
    void EndFontEntry();
    // "\f" outside the font table.
    void SelectFont(int32_t n);
    // The code page of 8-bit text under a font's code page (0: none).
    int32_t FontCodePage(int32_t codePage) const;

    // ---- Tables (rtfreadtables.cpp) ----
    bool TableAction(int32_t code, int32_t value);
    // "\intbl": the group's text belongs to a table cell.
    void InTable();
    // The entry of the current table level when the group is in a table.
    TLXORTFTableStack* RowEntry();
    // Where pending paragraph work continues in the cell of the table level.
    void ContinueInCell();
    void ResetEntry(TLXORTFTableStack* entry);
    // A new paragraph right after Par (a table) at its level.
    TParagraph* NewParagraphAfter(TParagraph* par);

    const TLXORTFWordTable* FWords = nullptr;
    std::vector<std::unique_ptr<TLXORTFReaderStack>> FStack;
    std::unique_ptr<TLXOStringBuilderReadRTF> FMainBuffer;
    std::unique_ptr<TLXOStringBuilderReadRTF> FSecondBuffer;
    std::vector<std::unique_ptr<TLXORTFTableStack>> FTableStack;
    // Every paragraph made by the parse, in document order of making.
    // The letters of the control word being read; at most 61 are kept.
    static constexpr int32_t kMaxWordLetters = 61;
    char FWord[kMaxWordLetters + 1] = {};
    int32_t FWordLength = 0;
    // Whether the last code page checked can convert text.
    int32_t FCheckedCodePage = -1;
    bool FCodePageKnown = false;

    // The last action code, and the "\plain" attributes.
    int32_t FLastAction = 0;
    TLXOCharAttrEntry FPlainAttrs;
    // The default font (document index) and size (points) taken at the start.
    int32_t FDefaultFont = 0;
    float FDefaultFontSize = 11.0f;
    int32_t FDefaultRTFFont = -1;

    // Pending paragraph work.
    bool FApplyGroupProps = false;
    bool FNewParAfterTable = false;
    bool FLxoPage = false;
    bool FPageBreakPending = false;
    bool FIgnorePar = false;
    bool FOutlinePending = false;
    int32_t FOutlineValue = 0;
    bool FNumberStartPending = false;
    int32_t FNumberStartValue = 0;

    // Tab stop under construction.
    int32_t FTabKind = 0, FTabLeader = 0, FTabColor = 0;
    // Line spacing.
    int32_t FSlValue = 0;
    bool FSlWaits = false;
    int32_t FSlMult = -1;
    // Border state.
    int32_t FBorderTarget = 0, FBorderSide = 0, FBorderBit = 0;
    // The next horizontal line.
    int32_t FHzWidth = 0, FHzIParam = 0, FHzCParam = 0;

    // Font maps by RTF font number 0 .. 32000: document font index (-1 when
    // the number was not registered), charset (-1 when none), code page.
    static constexpr int32_t kRTFMaxFontNumber = 32000;
    std::vector<int32_t> FFontIndex, FFontCharset, FFontCodePage;
    // The font table entry being read: its number (-1 between entries),
    // charset, name and previous character.
    int32_t FFontEntryNumber = -1;
    int32_t FFontEntryCharset = 1;
    std::string FFontEntryName;
    int32_t FFontEntryPrev = 0;
    // The "\deff" number.
    int32_t FDeff = 0;
    // Colour table: entries so far and the pending red and green.
    int32_t FColourCount = 0;
    bool FColourTableFull = false;
    int32_t FPendingRed = 0, FPendingGreen = 0;

    // Tables.
    int32_t FTableLevel = 0;
    int32_t FRowDefLevel = -1;
    bool FInTableParStarted = false;
    TParagraph* FLastPardPar = nullptr;
    int32_t FRowWidthUnit = 0;
};

}  // namespace richtext
