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
#include <unordered_map>
#include <vector>

#include "richtext/formats/readerwriter.h"
#include "richtext/formats/rtfwords.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/stringbuilder.h"

namespace richtext {

class TLXOObject;
class TLXOReadPictData;
class TLXOTextObj;
class TLXOTextObjList;
class TLXORTFStyleElement;
struct TLXORTFTableStack;

// Load-flag bits this reader tests beside the base's.
constexpr uint32_t kLoadNoParNormalise = 1u << 19;      // attributes are not normalised
constexpr uint32_t kLoadReadPastLastGroup = 1u << 26;   // read on after the outermost "}"
constexpr uint32_t kLoadNoDefaultTab = 1u << 0;         // "\deftab" leaves the page setup
constexpr uint32_t kLoadUpdateVariablesOnly = 1u << 4;  // information changes existing variables
constexpr uint32_t kLoadPrintHeaderFooter = 1u << 10;   // "lxoprheadfoot" is taken
constexpr uint32_t kLoadNoPictures = 1u << 24;          // pictures are skipped
constexpr uint32_t kLoadNoEngineObjects = 1u << 25;     // "lettrix" object data is skipped
constexpr uint32_t kLoadNoPageBorders = 1u << 27;       // page borders are ignored

// Paragraph state bits of report bands.
constexpr int32_t kParBandStart = 23;
constexpr int32_t kParBandEnd = 24;

// Destination states of a group (TLXORTFReaderStack::FState).
namespace RTFState {
constexpr uint8_t Text = 0;            // characters go to the document text
constexpr uint8_t Skipped = 1;         // characters are dropped
constexpr uint8_t FieldResult = 3;     // main buffer
constexpr uint8_t Picture = 8;         // "pict", "lettrix": picture data
constexpr uint8_t FontTable = 5;       // "fonttbl": the font table entry
constexpr uint8_t ColorTable = 6;      // "colortbl": ";" ends an entry
constexpr uint8_t NestTableProps = 7;  // "nesttableprops"
constexpr uint8_t PicName = 9;         // "lxopicname": secondary buffer
constexpr uint8_t PicSource = 10;      // "lxopicsource": secondary buffer
constexpr uint8_t ParPicture = 11;     // "lxoparpic": secondary buffer
constexpr uint8_t ParName = 16;        // "lxoparname", "lxotable": main buffer
constexpr uint8_t CellName = 17;       // "lxocellname": main buffer
constexpr uint8_t CellCommand = 18;    // "lxocellcom": main buffer
constexpr uint8_t Field = 12;          // "field": the document text
constexpr uint8_t FieldInst = 13;      // "fldinst": the field instruction target
constexpr uint8_t FieldParam = 15;     // "lxofldparam": main buffer
constexpr uint8_t StyleSheet = 20;     // "stylesheet"
constexpr uint8_t ListTable = 21;      // "listtable"
constexpr uint8_t List = 22;           // "list"
constexpr uint8_t ListName = 23;       // "listname": main buffer
constexpr uint8_t ListLevel = 24;      // "listlevel"
constexpr uint8_t OverrideTable = 26;  // "listoverridetable"
constexpr uint8_t LevelText = 27;      // "leveltext": 16-bit level text
constexpr uint8_t OldNumbering = 29;   // "pn"
constexpr uint8_t PnTextAfter = 30;    // "pntxta": main buffer
constexpr uint8_t PnTextBefore = 31;   // "pntxtb": main buffer
constexpr uint8_t PnLevel = 32;        // "pnseclvl"
constexpr uint8_t Footnote = 38;       // "footnote": main buffer
constexpr uint8_t Info = 34;           // "info": only groups expected
constexpr uint8_t InfoItem = 35;       // information items, "staticval": main buffer
constexpr uint8_t PropName = 36;       // "propname", "lxobinname": main buffer
constexpr uint8_t UserProps = 37;      // "userprops": only groups expected
constexpr uint8_t BlockName = 52;      // "lxoelementname": main buffer
constexpr uint8_t BinInfo = 62;        // "lxobininfo": only groups expected
constexpr uint8_t BinData = 64;        // "lxobindata": the binary variable stream
constexpr uint8_t ExtraData = 69;      // "lxoextradata": the picture's extra data
constexpr uint8_t ObjectData = 70;     // "lxoobjdata": the object data stream
constexpr uint8_t Bookmark = 41;       // "bkmkstart", "bkmkend": main buffer
constexpr uint8_t FormName = 65;       // "ffname": secondary buffer
constexpr uint8_t FormDefault = 66;    // "ffdeftext": secondary buffer
constexpr uint8_t FormFormat = 67;     // "ffformat": secondary buffer
constexpr uint8_t KeptListText = 68;   // "listtext" kept as text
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

// One entry of a file's style sheet while it is read.
struct TLXORTFReadStyle {
    uint8_t Kind = 0;  // 0 paragraph style, 2 character style
    // Collects the entry's attributes.
    std::unique_ptr<TLXOTextStyle> Style;
    int32_t Number = 0;  // "\s" or "\cs" number, 0 when none was given
    int32_t BasedOn = 0;
    int32_t Next = 0;
    int32_t DocStyleId = 0;  // the document style once mapped
    std::string Name;
    TLXORTFStyleElement* Element = nullptr;
    bool IsDefault = false;
};

// The style sheet of one parse: its entries in file order and their
// document styles.
//
// Entries are found by their number, or, when no entry has the number, by
// their position; a map from number to the first entry carrying it answers
// as a search from the first entry would.
//
// Ownership: made per parse by the reader; owns its entries and their text
// styles; the elements belong to the document's style sheet.
// Threading: as the reader.
// Failures: none; numbers that name no entry answer 0 or "".
class TLXORTFReadStyleSheet {
  public:
    TLXORTFReadStyleSheet(TLXORTFProps* props, uint8_t kind, uint32_t loadFlags)
        : LoadFlags(loadFlags), FProps(props), FKind(kind) {}
    // A new entry with a new text style; answers the style.
    TLXOTextStyle* AddEntry();
    // The number of the entry at Index changed to Number.
    void SetNumber(int32_t index, int32_t number);
    // The name of the entry with that number, "" when none.
    std::string GetEntryName(int32_t number) const;
    // The document style ID of the entry with that number (made now when
    // the entry is not mapped yet); 0 when none.
    int32_t MapStyle(int32_t number);
    // The entry's text style as read from the file for a document style; nil
    // when no entry was mapped to it.
    const TLXOTextStyle* FileStyleOf(int32_t docStyleId) const;
    // Maps every entry read and not yet offered to MapStyle.
    void MapPending();
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
    TLXORTFReadStyle* Entry(int32_t index) const;
    TLXORTFReadStyle* Last() const { return FEntries.empty() ? nullptr : FEntries.back().get(); }
    // 0: the sheet of the RTF reader.
    uint8_t Kind() const { return FKind; }

    uint32_t LoadFlags;

  private:
    int32_t IndexOf(int32_t number) const;
    TLXORTFProps* FProps;
    uint8_t FKind;
    std::vector<std::unique_ptr<TLXORTFReadStyle>> FEntries;
    std::unordered_map<int32_t, int32_t> FByNumber;
    std::unordered_map<int32_t, int32_t> FByDocStyle;
    int32_t FMappedUpTo = 0;
};

// One list of a list table: its levels and the numbering styles made for
// them.
//
// Ownership: owned by the reader for one parse; owns its level styles.
struct TLXORTFReadList {
    explicit TLXORTFReadList(TLXORTFProps* props) : FProps(props) {}
    static constexpr int32_t kMaxLevels = 9;
    // False when the list has 9 levels; else a new level style, which
    // becomes the current level.
    bool AddLevel();
    // The last level's style, nil when none.
    TLXOTextStyle* CurrentLevel() const;
    // The document numbering style of Level (1 to 9), made for every level
    // of the list on the first question; 0 when the level has no style.
    int32_t OutlineStyle(int32_t level);
    void Clear();

    int32_t ListID = 0;
    std::string ListName;
    bool Restart = false;
    std::array<std::unique_ptr<TLXOTextStyle>, kMaxLevels> Levels;
    int32_t LevelCount = 0;
    std::array<int32_t, kMaxLevels> StyleIds{};
    int32_t OverrideCount = 0;
    TLXORTFProps* FProps;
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
    // Inside "\upr": the state before it, plus one (0 outside), that
    // "\ud" gives back to its group.
    uint8_t FUprState = 0;
    // The "\uc" count in force when the group opened, given back at its end.
    int32_t FUnicodeSkip = 1;
    // The paragraph style number in force ("\s").
    int32_t FStyleNr = 0;
    // The text of this group belongs to a table cell.
    uint8_t FInTable = 0;
    uint8_t FRightToLeft = 0;
    uint8_t FFieldOpen = 0;
    // The field builder of a "\field" group (this group's own; not taken
    // over by child groups).
    std::shared_ptr<TLXOStringBuilderReadRTF> FFieldBuilder;
    // The nearest field builder of this group and its parents.
    TLXOStringBuilderReadRTF* FieldBuilder() const;
    // Closing this group clears the field instruction target.
    uint8_t FReleaseTarget = 0;
    uint8_t FStyleEntryStarted = 0;
    // This group started the style-sheet entry (not taken over by children).
    uint8_t FStyleEntryOwner = 0;
    // Every destination in this group and its children is skipped.
    uint8_t FSkipAll = 0;
    // Pictures in this group and its children are skipped ("\shprslt").
    uint8_t FInShapeResult = 0;
    // Closing this group ends the current paragraph.
    uint8_t FNewParAtEnd = 0;
    // "\shp" was read in this group.
    uint8_t FShapeSeen = 0;
    // What this group replaced when it switched reading into a header or
    // footer block; restored when it closes.
    struct TSavedBlock {
        TLXORTFDataBlock* Block = nullptr;
        TParagraph* Paragraph = nullptr;
        std::vector<std::unique_ptr<TLXORTFTableStack>> TableStack;
        int32_t TableLevel = 0;
        int32_t RowDefLevel = -1;
        bool LxoPage = false;
        // The switch before this one in the same group.
        std::shared_ptr<TSavedBlock> Outer;
    };
    std::shared_ptr<TSavedBlock> FSavedBlock;
    TLXORTFReaderStack* FParent = nullptr;

  private:
    friend class TLXORTFReader;
    TLXORTFProps* FDocProps;
    std::shared_ptr<TLXOTextStyle> FProps;
};

// A page record of the reader: the nine lengths in twips, then the four
// switches.
struct TLXORTFPageRecord {
    int32_t PageWidth = 12240;
    int32_t PageHeight = 15840;
    int32_t MarginLeft = 1800;
    int32_t MarginRight = 1800;
    int32_t MarginTop = 1440;
    int32_t MarginBottom = 1440;
    int32_t DefaultTab = 720;
    int32_t HeaderDistance = 720;
    int32_t FooterDistance = 720;
    uint8_t Landscape = 0;
    uint8_t TitlePage = 0;
    uint8_t FacingPages = 0;
    uint8_t Mirrored = 0;
};

// The position a shape gives the picture inside it.
struct TLXORTFShapeState {
    bool Active = false;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    // 0 page, 1 paragraph, 2 column.
    int32_t HorzAnchor = 2;
    bool ParAnchor = false;
    bool PageAnchor = false;
    bool InShapePicture = false;
    int32_t WrapKind = 0;
    int32_t WrapSide = 0;
    int32_t BehindText = 0;
    int32_t HorzPlacement = 0;
    int32_t Flags = 0;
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
// colour numbers to palette entries. The style sheet becomes document
// styles, list and override tables and old-style numbering become
// numbering styles; fields, bookmarks and footnotes become text objects.
// Destinations whose reading is not built here (pictures, document
// information, headers and footers) are skipped as a whole.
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
    // Applies the shape state to a picture text object; its height (the
    // caller ignores it).
    virtual int32_t PlaceShapeObject(TLXOTextObj* textObject);
    // Adds frame bits and mode bits from the engine's packed flag values;
    // nothing for nil.
    virtual void ApplyObjectFlags(int32_t frameFlags, int32_t modeFlags, TLXOTextObj* textObject);
    // The shape state back to its start, anchored to the column and the
    // paragraph, and active.
    virtual void ResetShape();
    // Par starts the current section; false drops the section.
    virtual bool MarkSectionStart(TParagraph* par);
    // A break kind below 3 (page, even, odd) breaks the page before Par.
    virtual void ApplySectionBreak(TParagraph* par);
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

    // ---- Pictures ----
    // The picture record back to its start, active, in state 8.
    void StartPicture();
    // The embedded object of the picture just read, or nil.
    TLXOObject* CreatePictureObject();
    // A linked picture: the source, size and position its switches give
    // and the object loaded from Path.
    void LinkPicture(TLXOTextObj* textObject, const std::string& path, const std::string& switches);
    // The first occurrence of Switch in Text; Value: the decimal digits right
    // after it (0 when none).
    static bool FindSwitchValue(const std::string& sw, int32_t& value, const std::string& text);
    // Reading switches into a header or footer block.
    void EnterBlock(TLXORTFDataBlock* block);
    // The picture record (during a parse).
    TLXOReadPictData* Picture() const { return FPict.get(); }
    // The object data of "lxoobjdata" (kept for the reader's life).
    platform::TMemoryStream& ObjectData() { return FObjectData; }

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
    // The generator text of the input.
    std::string GeneratorText;
    // The section ids (0: the document's own page setup).
    int32_t SectionID() const { return FSectionId; }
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
    // The name, PAR_NAME or PAR_COMMAND text collected by a closing group.
    void StoreCollectedName(uint8_t state);
    // A pending background picture source goes to P.
    void ApplyParPicture(TParagraph* p);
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

    // ---- Style sheet, lists and old-style numbering (rtfreadstyles.cpp) ----
    // The per-parse state back to its start.
    void ResetStylesAndLists();
    void FreeStylesAndLists();
    // The words of style-sheet entries, lists, levels and numbering.
    bool StyleAction(int32_t code, int32_t value);
    // The character words while a style is being defined.
    bool DefinedStyleCharAction(int32_t code, int32_t value);
    // Destinations of the style sheet, lists and numbering; false when Code
    // is none of them.
    bool BeginStyleDestination(int32_t code, int32_t value);
    void EndStyleDestination(uint8_t closingState, uint8_t parentState);
    // A group opened in the style sheet outside an entry starts one.
    void StartStyleEntry(TLXORTFReaderStack* entry);
    void EndStyleEntry();
    // An entry whose group was skipped ("\*\ts") keeps its place and never
    // becomes a style.
    void DiscardStyleEntry();
    // The element links of the entries read (next and base style, default).
    void FinishStyleSheet();
    // A numbering code on the style being defined, else on the current
    // paragraph and the group; Flags: the paragraph also loses NumberFLAGS.
    void SetNumberAttr(uint8_t code, int32_t value, bool dropFlags);
    void AddNumberFlags(int32_t bits, bool group);
    void LevelTextChar(int32_t code);
    void OldNumberingEnd();
    // The style of the normalisation for a document style ID.
    const TLXOTextStyle* StyleForNormalise(int32_t id) const;

    // ---- Fields, bookmarks and footnotes (rtfreadfields.cpp) ----
    void ResetFields();
    bool FieldAction(int32_t code, int32_t value);
    bool BeginFieldDestination(int32_t code, int32_t value);
    void EndFieldDestination(uint8_t closingState, uint8_t parentState);
    void FieldResult();
    void FieldEnd();
    void MergeFieldEnd(TLXOStringBuilderReadRTF* builder);
    void EngineObjectEnd(TLXOStringBuilderReadRTF* builder);
    // The merge delimiter rule; true when the character was taken.
    bool MergeDelimiter(int32_t code);
    void InsertFootnote();
    void EndBookmark();
    // The bookmarks waiting for the next paragraph go to P.
    void AppendPendingBookmarks(TParagraph* p);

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

    // ---- Pictures, shapes and objects (rtfreadpictures.cpp) ----
    void ResetPictures();
    bool PictureAction(int32_t code, int32_t value);
    bool BeginPictureDestination(int32_t code, int32_t value);
    void EndPicture();
    // "\bin" data of the picture being read.
    void ReadPictureBinary(int32_t count);
    // Hexadecimal picture data up to the next "\", "{" or "}".
    void ReadPictureHex();
    // The text object of a picture, positioned.
    void InsertPicture(TLXOObject* obj);

    // ---- Document level (rtfreaddocument.cpp) ----
    void ResetDocumentLevel();
    bool DocumentAction(int32_t code, int32_t value, bool section);
    bool BeginDocumentDestination(int32_t code, int32_t value);
    void EndDocumentDestination(uint8_t closingState);
    void StoreInfoItem();
    void StoreBinaryVariable();
    void BeginHeaderFooter(int32_t code, int32_t value);
    // The group's block switch undone.
    void LeaveBlock(TLXORTFReaderStack* entry);
    void PageWord(int32_t code, int32_t value, bool section);
    void SectionWord(bool definition);
    void SectionBreak(int32_t kind);
    // The open section may take page values.
    bool OpenSectionAllowed() const;
    bool InsertMode() const;
    // The pending section start and page-number restart on P.
    void ApplySectionStart(TParagraph* p);
    // A pending report band on P ("\par").
    void ApplyReportBand(TParagraph* p);
    // The document's page setup from D (the parse's start).
    void WritePageRecord(TLXORTFSectionProps* o, const TLXORTFPageRecord& r);

    std::unique_ptr<TLXOReadPictData> FPict;
    std::string FPicName, FPicSource;
    bool FPrevPictureFailed = false;
    bool FPictureRead = false;
    TLXORTFShapeState FShape;
    platform::TMemoryStream FObjectData;

    std::string FVarName;
    int32_t FPropType = 0;
    std::unique_ptr<platform::TMemoryStream> FBinVar;
    std::string FBlockName;
    bool FInHeaderFooter = false;
    int32_t FSectionId = 0, FPrevSectionId = 0;
    bool FSectionStart = false;
    int32_t FBreakKind = 0;
    bool FPageNumberRestart = false;
    bool FSectionDefMode = false;
    bool FLandscapeSeen = false;
    TLXORTFPageRecord FPageR, FPageD, FPageS;
    int32_t FPendingBand = 0;
    std::string FBandText;
    bool FBandsRead = false;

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
    // The page the current one is read through (Mac Japanese through
    // Shift-JIS where it has no converter of its own).
    int32_t FReadCodePage = 0;
    // "\ansicpg" was met: "\mac", "\pc" and "\pca" leave the page.
    bool FAnsiCodePageSet = false;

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

    // The style sheet of the parse, and the style being defined (an entry's,
    // a list level's or an old-style numbering level's).
    std::unique_ptr<TLXORTFReadStyleSheet> FStyleSheet;
    TLXOTextStyle* FDefStyle = nullptr;
    // Lists in file order, the list being read and the first list of each
    // "\listid".
    std::vector<std::unique_ptr<TLXORTFReadList>> FLists;
    TLXORTFReadList* FCurrentList = nullptr;
    std::unordered_map<int32_t, TLXORTFReadList*> FListsById;
    // List overrides, numbered from 1 in order of appearance.
    struct TOverride {
        TLXORTFReadList* List = nullptr;
        int32_t Counter = 0;
    };
    std::vector<TOverride> FOverrides;
    std::u16string FLevelText;
    // The "\pn" record.
    struct TPnRecord {
        bool Open = false;
        int32_t Kind = 0, Level = 0, Start = 0, Font = 0, Size = 0, Indent = 0, Flags = 0;
        std::string TextA, TextB;
    } FPn;
    // "\pnseclvl" 1 to 9: level styles, their numbering styles and group.
    std::array<std::unique_ptr<TLXOTextStyle>, 9> FPnLevelStyles;
    std::array<int32_t, 9> FPnLevelIds{};
    int32_t FPnGroup = 0;
    int32_t FPnSecLevel = 0;

    // Fields: the instruction target, the pending merge field, the
    // delimiter object, the merge-closed flag, the object parameters and
    // pair tags, the engine object pairs, the form field texts.
    TLXOStringBuilderReadRTF* FFieldTarget = nullptr;
    bool FMergePending = false;
    TLXOTextObj* FDelimiterObj = nullptr;
    bool FMergeClosed = false;
    int32_t FFieldIParam = 0, FFieldFrame = 0, FFieldMode = 0;
    int32_t FOpenTag = 0, FCloseTag = 0;
    std::unique_ptr<TLXOTextObjList> FPairs;
    std::string FFormName, FFormDefault, FFormFormat;
    // Bookmarks: the kind read, and those waiting for the next paragraph.
    bool FBookmarkEnd = false;
    std::vector<std::unique_ptr<TLXOTextObj>> FPendingBookmarks;

    // Collected names: the next table's name and the background picture
    // source waiting for the current paragraph.
    std::string FPendingTableName;
    bool FTableNameGroup = false;
    std::string FPendingParPicture;
    bool FParPicturePending = false;

    // Tables.
    int32_t FTableLevel = 0;
    int32_t FRowDefLevel = -1;
    bool FInTableParStarted = false;
    TParagraph* FLastPardPar = nullptr;
    int32_t FRowWidthUnit = 0;
};

}  // namespace richtext
