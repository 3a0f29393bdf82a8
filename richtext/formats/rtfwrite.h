// The RTF writer: the envelope, font, colour, list and style tables, page
// and section setup, information and user properties (rtfwrite.cpp), and
// the body: header and footer groups, paragraphs with remembered
// properties, borders, shading, list texts, tables and nested rows,
// character runs, characters and text objects (rtfwritebody.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "richtext/formats/readerwriter.h"
#include "richtext/model/charattrs.h"

namespace richtext {

class TLXORTFNumberingStyle;
class TLXORTFStyleElement;
class TLXOTextStyle;

// The generator text the writer puts into "{\*\generator ...;}": the product
// word, an underscore and the engine's version. Empty text: no group.
std::string& RTFGeneratorText();

// Save-flag bits of the RTF writer (the 32-bit set a save hands a writer).
namespace RTFSave {
constexpr uint32_t NoListText = 1u << 0;
constexpr uint32_t NoListNumbering = 1u << 1;
constexpr uint32_t OldNumbering = 1u << 2;
constexpr uint32_t NoStyles = 1u << 3;
constexpr uint32_t AllNamedStyles = 1u << 4;
constexpr uint32_t BinaryPictures = 1u << 5;
constexpr uint32_t EmbedLinkedPictures = 1u << 6;
constexpr uint32_t StandardHeadFoot = 1u << 7;
constexpr uint32_t NoHeaders = 1u << 8;
constexpr uint32_t NoFooters = 1u << 9;
constexpr uint32_t SelectionMarks = 1u << 10;
constexpr uint32_t AllBorderWords = 1u << 11;
constexpr uint32_t NoCharAttrs = 1u << 13;
constexpr uint32_t NoEnvelope = 1u << 14;
constexpr uint32_t NoCodePage = 1u << 15;
constexpr uint32_t NoFontTable = 1u << 16;
constexpr uint32_t NoColorTable = 1u << 17;
constexpr uint32_t NoPageSetup = 1u << 18;
constexpr uint32_t NoSectionBreaks = 1u << 19;
constexpr uint32_t NoVariables = 1u << 22;
}  // namespace RTFSave

// Escaped RTF text: backslash and braces get a backslash, bytes (16-bit
// text: characters) below 32 become "\'hh". 16-bit text writes characters
// above 255 (above 127 outside code page 1252) as "\uN" with one fallback
// byte: the character's low byte, or "?" when that byte is below 32, a
// backslash or a brace (it would break the group structure or put a
// control byte into the text).
std::string RTFEscapeText(const std::string& text);
std::string RTFEscapeWideText(const std::u16string& text, int32_t codePage);

// Writes a document, a block or a selection as RTF. The words written are
// those the engine's RTF reader knows; the engine's own words keep what
// standard RTF cannot say. Every text copied from the document is escaped,
// names of fonts, bookmarks, code objects, pictures and properties
// included.
//
// Ownership: made for one write; owns its font list and map, colour map,
// remembered states and list-state stack; the document, its styles and
// objects are only referred to (a temporary helper object for a picture
// without one is owned for the time of its write).
// Threading: as every writer: the user-interface thread.
// Failures: never raises of its own; a stream that refuses bytes makes
// Write answer false.
class TLXORTFWriter : public TLXOCustomTextWriter {
  public:
    explicit TLXORTFWriter(TLXORTFDataCollection* document);
    ~TLXORTFWriter() override;
    static const TLettrixReaderWriterClass& Class();

    // The writer's own option words, then the base.
    void SetOptions(const std::string& optionString) override;
    void PrepareWrite() override;
    bool WriteHeader() override;
    bool WriteFooter() override;
    bool WriteElementStart(TLXORTFDataBlock* block) override;
    bool WriteElementEnd(TLXORTFDataBlock* block) override;
    bool WriteTable(TParagraph* table, TLXOTextStyle* style, bool start) override;
    bool WriteRow(TParagraph* row, TLXOTextStyle* style, bool start, bool withCells) override;
    bool WriteCell(TParagraph* cell, TLXOTextStyle* style, bool start) override;
    bool WriteParagraphStart(TParagraph* par, uint8_t parType, TLXOTextStyle* style) override;
    bool WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) override;
    bool WriteContainerEnd(TParagraph* par) override;
    bool SetCharAttr(int32_t attrIndex) override;
    bool WriteTextObject(TLXOTextObj* textObject, TParagraph* par, int32_t position) override;
    bool WriteSoftHyphen() override;
    bool WriteChar(char16_t c) override;
    // 16-bit text, escaped. (WriteString stays verbatim: the base's
    // control-word output and the picture objects write through it.)
    bool WriteWideString(const std::u16string& text) override;

    // A section break before Par (with a page break).
    bool WriteSectionBreak(TParagraph* par, bool pageBreak);
    // 8-bit text, escaped.
    bool WriteEscaped(const std::string& text);
    // The font-list number of a font name and charset; 0 when missing.
    int32_t FindFontNumber(const std::string& name, int32_t charset) const;
    // The colour-table number of a palette index (0 when not in the table).
    int32_t ColorNumber(int32_t paletteIndex) const;
    // The \s number of a style element (0: not written).
    int32_t StyleNumber(const TLXORTFStyleElement* style) const;

    // The writer's own option words.
    bool NoNumberProps = false;
    bool WriteHighlight = false;
    bool CellMaxWidth = false;
    bool OnlyStandardHeadFoot = false;
    bool NoSpanStyles = false;
    bool NoCharStyles = false;
    bool IgnoreTableSETags = false;
    bool AsciiMode = false;

  private:
    // One remembered paragraph bank: a value per paragraph code.
    struct TParBank {
        std::array<int32_t, 96> Values{};
        int32_t BorderFlags = 0;
        void Clear() {
            Values.fill(0);
            BorderFlags = 0;
        }
    };
    struct TListState {
        TLXORTFNumberingStyle* Style = nullptr;
        bool PnOpen = false;
    };

    bool Has(uint32_t bit) const { return (OptionWord & bit) != 0; }
    // Verbatim output; a text that ends in a control word leaves a
    // delimiter pending, any other ending clears it.
    bool Raw(const std::string& text);
    bool Word(const std::string& word, int32_t value) { return WriteStringInt(word, value); }

    // ---- Document level (rtfwrite.cpp) ----
    void MarkNumberStyle(TLXOTextStyle* holder);
    void ResolveStyle(int32_t index);
    void CollectColors();
    void UseColor(int32_t paletteIndex);
    void UseHolderColors(const TLXOTextStyle* holder);
    bool WritePageSetup();
    bool WriteHeadFootLayout();
    bool WriteVariables();
    bool WriteListTables();
    bool WriteStyleSheet();
    bool WriteFontEntry(const std::string& name, int32_t charset, int32_t number);
    bool WriteColorEntry(platform::TColor color);
    bool WriteListLevel(TLXORTFNumberingStyle* style, int32_t level);
    bool WriteStyleEntry(TLXORTFStyleElement* style, int32_t number);
    bool BlockExists(TLXOPagePropertyKind kind, TLXOPagePropertyRange range, int32_t section);
    bool HeaderOrFooterExists(TLXOPagePropertyRange range, int32_t section);

    // ---- Body (rtfwritebody.cpp) ----
    bool ResetParagraph();
    bool WriteParagraphProps(TLXOTextStyle* style, bool useRemembered, bool isCell, bool inherited);
    bool WriteParValue(const char* word, uint8_t code, int32_t value, bool useRemembered);
    bool WriteListText(TParagraph* par, TLXORTFNumberingStyle* numberStyle);
    bool WriteBorder(TLXOTextStyle* style, int32_t side, const char* prefix, bool paragraph,
                     bool useRemembered);
    bool WriteBorders(TLXOTextStyle* style, const char* prefix, bool paragraph, bool cell,
                      bool useRemembered);
    bool WriteShading(TLXOTextStyle* style, bool useRemembered, bool isCell, bool inherited);
    bool WriteCharAttrs(TParagraph* par, TLXOCharAttrEntry& current, TLXOCharAttrEntry& previous,
                        int32_t fontFromMap);
    bool WriteCharValue(const char* word, uint8_t code, const TLXOCharAttrEntry& current,
                        const TLXOCharAttrEntry& previous, int32_t undo, bool colour);
    bool WriteRowDefinition(TParagraph* row, bool onlySelected);
    bool CloseOpenFields();
    bool PushListState();
    bool PopListState();
    bool CloseOpenPn();
    bool WriteBandText(TParagraph* par, bool end);
    bool WriteObjectPicture(TLXOTextObj* textObject);
    bool WriteFieldObject(TLXOTextObj* textObject, TParagraph* par, int32_t position);
    bool WriteEngineObject(TLXOTextObj* textObject, bool opening, bool closing);
    // The character attributes after an opening SPAN object and the reset
    // after a closing one.
    bool WriteSpanAttrs(TLXOTextObj* textObject, TParagraph* par, int32_t position, bool opening,
                        bool closing);
    bool RewriteParagraphProps(TParagraph* par);
    int32_t ParFontNumber(TParagraph* par) const;
    TLXORTFStyleElement* NamedStyleOf(const TLXOTextStyle* holder) const;

    // Font list (name, charset) and the map from attribute records.
    std::vector<TLXOFontCharset> FFonts;
    std::vector<int32_t> FFontMap;
    // Palette index -> colour-table number (-1: not written), palette use.
    std::vector<int32_t> FColorMap;
    std::vector<uint8_t> FColorUsed;
    int32_t FWhite = 0;
    int32_t FDefaultSize = 1100;
    int32_t FSimpleLists = 0;
    std::vector<int32_t> FOutlineGroups;
    int32_t FLastListID = 0;
    // Style marks and numbers by collection index.
    std::vector<uint8_t> FStyleWanted;
    std::vector<uint8_t> FStyleResolved;
    std::vector<int32_t> FStyleNumbers;
    int32_t FSection = 0;
    // Header and footer layout.
    bool FSpecialPages = false;
    bool FTitlePage = false;
    bool FFacingPages = false;
    TLXOPagePropertyRange FOddRange{};
    TLXOPagePropertyRange FEvenRange{};

    // Remembered paragraph state: previous and current bank.
    TParBank FBanks[2];
    int32_t FPrevBank = 0;
    TParBank& Prev() { return FBanks[FPrevBank]; }
    TParBank& Cur() { return FBanks[1 - FPrevBank]; }
    int32_t FLastLineSpacing = 0;
    // Remembered character state.
    TLXOCharAttrEntry FCharRecords[2];
    int32_t FPrevRecord = 0;
    bool FPrevHasFont = false;
    bool FFirstRun = false;
    bool FForcePard = true;
    bool FForcePlain = true;
    bool FStyleSelected = false;
    bool FStyleWritten = false;
    bool FRightToLeft = false;
    bool FNoWrap = false;
    bool FLineMultiple = false;
    TListState FList;
    std::vector<TListState> FListStack;
    int32_t FOpenMergeFields = 0;
    int32_t FOpenHyperlinks = 0;
    // The paragraphs in which the open field result groups began.
    std::vector<TParagraph*> FFieldPars;
    std::vector<TParagraph*> FLinkPars;
    int32_t FDepth = 0;
    int32_t FLastStyle = -1;
    int32_t FLastToc = 0;
    int32_t FLastAttr = -1;
    bool FElementNamed = false;
    TParagraph* FParagraph = nullptr;
    TLXORTFStyleElement* FParStyle = nullptr;
};

}  // namespace richtext
