// The HTML writer: documents and selections as HTML with inline CSS (or
// `font` elements), lists, tables with spans and borders, links, bookmarks,
// the engine's own objects and pictures written as files beside the HTML.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "richtext/formats/readerwriter.h"

namespace richtext {

class TLXOStoredCharAttrInterface;
class TLXOTextStyle;

// Pixels per inch of the pixel sizes the HTML writer gives cells and
// pictures: one process-wide value, 96 until an HTML read sets it.
int32_t& HTMLPixelResolution();

// HTML writing options (the 16-bit set a save hands the writer).
constexpr uint16_t kHTMLReopenAllStyleTags = 0x0001;
constexpr uint16_t kHTMLNoEmptyParSpace = 0x0002;
constexpr uint16_t kHTMLNoHeadBody = 0x0004;
constexpr uint16_t kHTMLNoStyleBlock = 0x0008;
constexpr uint16_t kHTMLBaseFont = 0x0010;
constexpr uint16_t kHTMLSpanCSS = 0x0040;

// Writes a block as 8-bit HTML text: no document type line, no `meta`
// element, line breaks only after block-level ends. Tables, rows and cells
// come through the paragraph hooks; every paragraph's runs are closed at
// its end. Names, links, sources, classes, ids and the title are escaped as
// attribute values and text; only the source of an "HTMLCODE" text object
// goes out as it is, since it is markup by intent.
//
// Ownership: made for one write; owns its table stack, open-list stack and
// run interface; styles, paragraphs and objects are only referred to.
// Threading: as every writer: the user-interface thread. The pixel
// resolution is read, never written.
// Failures: never raises of its own; a stream that refuses bytes makes
// Write answer false.
class TLXOHTMLWriter : public TLXOCustomTextWriter {
  public:
    explicit TLXOHTMLWriter(TLXORTFDataCollection* document);
    ~TLXOHTMLWriter() override;
    static const TLettrixReaderWriterClass& Class();

    // The writer's own option words, then the base.
    void SetOptions(const std::string& optionString) override;
    bool WriteHeader() override;
    bool WriteElementStart(TLXORTFDataBlock* block) override;
    bool WriteElementEnd(TLXORTFDataBlock* block) override;
    bool SetCharAttrAt(int32_t attrIndex, TParagraph* par, int32_t position) override;
    bool WriteParagraphStart(TParagraph* par, uint8_t parType, TLXOTextStyle* style) override;
    bool WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) override;
    bool WriteSoftHyphen() override;
    bool WriteFooter() override;
    bool WriteTextObject(TLXOTextObj* textObject, TParagraph* par, int32_t position) override;
    bool WriteChar(char16_t c) override;
    void PrepareWrite() override;

    // Whether the document's paragraph style sheet holds any style.
    bool HasStyleSheet() const;
    // The rules of the style block.
    bool WriteStyleSheet();

    bool WriteBaseFont = false;
    bool UseDefaultFont = false;
    bool WriteAllFontNames = false;
    bool PageInfo = false;
    bool WriteFont = false;
    bool DontWriteStyleParam = false;
    bool WriteAllColWidths = false;
    bool NoStdWidthHeight = false;
    bool DontWriteFontParams = false;
    bool IgnoreHeaderFooter = false;

  private:
    struct TTableRecord {
        int32_t MaxCells = 0;
        int32_t Columns = 0;
        bool Uniform = false;
        size_t ListDepth = 0;
    };
    struct TOpenList {
        std::string Closing;
        TLXOTextStyle* NumberStyle = nullptr;
    };

    bool WriteClassAttr(const std::string& name);
    bool WriteListStart(TLXOTextStyle* numberStyle);
    bool WriteImageAlign(TLXOTextObj* textObject);
    // "<" + Name + ">" when Bit is in Bits.
    bool WriteStyleTag(uint16_t bits, int32_t bit, const char* name);
    // The empty merged-away cells after (below) a written cell, which its
    // colspan (rowspan) covers.
    static int32_t SpanRight(const TParagraph* par);
    static int32_t SpanBelow(const TParagraph* par);
    // Closes the open span or font and the style tags, newest first, so
    // that an element starts or ends outside them; the next character
    // opens again what it needs.
    bool CloseCharacterElements();
    // The tag name of a style bit: b, i, u, s, sub or sup.
    static const char* StyleTagName(int32_t bit);
    // A style piece for non-empty declarations.
    bool WriteStylePiece(const std::string& declarations);
    bool WriteNamePiece(const TParagraph* par);
    bool WriteAttrValue(const std::string& opening, const std::string& value);
    bool CloseLists(size_t keep);
    bool CloseRunElements();
    bool StartCell(TParagraph* par);
    bool StartTable(TParagraph* par);
    bool StartRow(TParagraph* par);
    bool StartOther(TParagraph* par, bool asDiv);
    bool WritePicture(TLXOTextObj* textObject);
    bool WriteOpeningObject(TLXOTextObj* textObject);
    bool WriteClosingObject(TLXOTextObj* textObject);
    bool WriteSingleObject(TLXOTextObj* textObject);
    // The style class of a paragraph (blanks as "_"), empty when none.
    std::string ClassNameOf(const TParagraph* par) const;
    // The element name of a paragraph: the tag override, else its own,
    // else "div".
    std::string ElementOf(const TParagraph* par) const;
    bool SkippedCell(const TParagraph* par) const;
    bool IsCell(const TParagraph* par) const;
    TTableRecord* Top() { return FTables.empty() ? nullptr : &FTables.back(); }
    std::string DefaultFontName() const;
    double DefaultFontSize() const;
    int32_t Pixels(int32_t twips) const;

    std::vector<TTableRecord> FTables;
    std::vector<TOpenList> FLists;
    char16_t FPrevChar = 0;
    std::string FTagOverride;
    bool FTagsOpen = false;
    bool FFontOpen = false;
    bool FSpanOpen = false;
    uint16_t FOpenBits = 0;
    // The link whose anchor is open; the pair tag of the bookmark whose
    // anchor is open (0 for none); bookmarks whose anchors another anchor
    // ended, whose closing marks write nothing.
    TLXOTextObj* FOpenLink = nullptr;
    int32_t FOpenBookmarkTag = 0;
    std::vector<int32_t> FEndedBookmarks;
    // The open style bits in the order their tags were written.
    std::vector<int32_t> FOpenOrder;
    TLXOTextStyle* FSpanStyle = nullptr;
    std::unique_ptr<TLXOStoredCharAttrInterface> FRun;
    std::unique_ptr<TLXOStoredCharAttrInterface> FEndAttrs;
};

}  // namespace richtext
