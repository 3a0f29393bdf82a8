// Text blocks: the body, headers, footers and footnotes of a document, each
// an independent run of paragraphs, and the contents objects through which a
// block's text is read and written as one stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/streams.h"
#include "richtext/model/document.h"

namespace richtext {

class TParagraph;
class TLXORTFDataBlock;
class TLXORTFBlobContents;
class TLXORTFEngineBasis;
class TLXORtfStrings;
class TLXOVirtPage;
class TLXOVirtPageList;

// A block's text as one stream, in a format chosen through the document's
// readers and writers.
//
// Ownership: owned by its block, to which it refers back.
// Threading: as its document: the user-interface thread.
// Failures: refusals are false results; an error of the reader passes on
// (blocks the failed read made are deleted, the block keeps its text).
class TLXORTFDataContents : public platform::TPersistent {
  public:
    explicit TLXORTFDataContents(TLXORTFDataBlock* block) : FBlock(block) {}
    std::string ClassName() const override { return "TLXORTFDataContents"; }

    TLXORTFDataBlock* Block() const { return FBlock; }

    // Replaces the block's paragraphs by the text a reader makes of Stream.
    // False (block untouched) when no reader accepts the text or the reader
    // gives back nothing; an error of the reader passes on, and the block
    // keeps its text.
    virtual bool LoadFromStream(platform::TStream& stream);
    // Writes the block with the writer for the extension Format (format
    // "AUTO"), else the one for FormatName; false without a writer.
    virtual bool SaveToStream(platform::TStream& stream, const std::string& format);
    // The same through memory; "" when nothing was written.
    virtual std::string GetAsString(const std::string& format);
    bool SetAsString(const std::string& text);

    // Nil: the block keeps one empty paragraph. A block, contents or blob:
    // their format name and text. Anything else: the platform's assign.
    void Assign(const platform::TPersistent* source) override;
    // The binary property "Data": stored while the block is not empty;
    // read with LoadFromStream, written with SaveToStream without a format
    // (the writer "AUTO" chooses without an extension).
    void DefineProperties(platform::TFiler& filer) override;

    std::string FormatName = "LETTRIX";

  private:
    TLXORTFDataBlock* FBlock;
};

// Text held apart from any document: the bytes and their format name, and
// the view whose document Apply loads them into.
//
// Ownership: owns its bytes; the view (may be nil) is not owned.
// Threading: used on the view's thread, the user-interface thread.
// Failures: Apply without a view raises platform::Exception "Apply cannot be
// used for this RTFText object!"; the file operations pass on the stream's
// errors.
class TLXORTFBlobContents : public platform::TPersistent {
  public:
    explicit TLXORTFBlobContents(TLXORTFEngineBasis* view = nullptr) : View(view) {}
    std::string ClassName() const override { return "TLXORTFBlobContents"; }

    // Empties the bytes and, with a stream, copies it whole.
    virtual void LoadFromStream(platform::TStream* stream);
    virtual void SaveToStream(platform::TStream& stream);
    virtual void LoadFromFile(const std::string& fileName);
    virtual void SaveToFile(const std::string& fileName);

    bool IsEmpty() { return FData.Size() == 0; }
    // Empties the bytes only when Really.
    void Clear(bool really);
    std::string AsString() const;
    void SetAsString(const std::string& text);
    platform::TMemoryStream& Data() { return FData; }

    // Loads the bytes into the view's document (cleared first, its
    // variables kept) with the format "AUTO-novariables,". Nothing for no
    // bytes; without a view raises "Apply cannot be used for this RTFText
    // object!".
    void Apply();

    // From a view: its save format and its document as that view saves it;
    // from a block's contents: its format name and text in that format;
    // from another blob: its format name and a copy of its bytes.
    void Assign(const platform::TPersistent* source) override;
    // The binary property "Data": the bytes as they are, stored while
    // there are any.
    void DefineProperties(platform::TFiler& filer) override;

    std::string FormatName = "LETTRIX";
    TLXORTFEngineBasis* View = nullptr;

  private:
    platform::TMemoryStream FData;
};

// A block of a document.
//
// Ownership: the document owns it; the block owns its paragraphs (the tree
// hanging from FirstPar), its contents object, its string list and its
// pages. Freeing it tells the views (1012) and takes the cursor out of it.
// Threading: as its document: the user-interface thread; block IDs come from
// a process-wide atomic counter.
// Failures: errors of the paragraph formatter pass on from FormatPages after
// the clean-up ("Page too small [...]", "Problem in Text"); Assign from an
// unknown object raises the platform's platform::EConvertError.
class TLXORTFDataBlock : public platform::TCollectionItem {
  public:
    explicit TLXORTFDataBlock(TLXORTFDataCollection* document);
    ~TLXORTFDataBlock() override;
    std::string ClassName() const override { return "TLXORTFDataBlock"; }

    // The class descriptor the document makes its blocks with.
    static const platform::TCollectionItemClass& BlockClass();

    TLXORTFDataCollection* Document() const {
        return static_cast<TLXORTFDataCollection*>(Collection());
    }
    TLXORTFProps* Props() const { return FProps; }
    // Process-wide unique; undo records refer to blocks by it.
    uint32_t BlockID() const { return FBlockID; }

    TLXOPagePropertyKind Kind() const { return FKind; }
    // Making a block the body frees the document's plain body block and
    // sets the range to lxoraOnAllPages.
    void SetKind(TLXOPagePropertyKind kind);

    TLXORTFDataContents& RtfText() { return *FRtfText; }
    // The block's paragraphs as a string list (made on first use, owned by
    // the block).
    TLXORtfStrings& Strings();
    // Copies the text of Contents in its own format; nil clears the block.
    void SetRtfText(TLXORTFDataContents* contents);

    // Frees the paragraphs; unless DontKeep one empty paragraph stays with
    // the old first paragraph's paragraph attributes. Notifies 1031.
    void Clear(bool dontKeep);
    // No paragraph, or one without text and children.
    bool IsEmpty() const;
    // The first paragraph, made on demand.
    TParagraph* GetFirstPar();
    // The last top-level paragraph (nil for an empty block); about constant
    // time.
    TParagraph* GetLastPar();
    // Whether the paragraph is reached walking the block in document order.
    bool Contains(const TParagraph* par) const;
    // Block-wide character index (each paragraph counts its length plus 1);
    // -1 when the paragraph is not in the block.
    int32_t CharIndexOf(const TParagraph* par, int32_t pos) const;
    TParagraph* ParAtCharIndex(int32_t index, int32_t& pos) const;
    // Place of a paragraph as numbers that survive replaced paragraphs.
    void TreePosOf(const TParagraph* par, int32_t& firstLevelNr, int32_t& childNr,
                   int32_t& secondLevelNr) const;
    TParagraph* ParAtTreePos(int32_t firstLevelNr, int32_t secondLevelNr, int32_t childNr) const;
    // A new top-level paragraph after the last one, with its attributes
    // unless NoAttrCopy; in an empty block the first paragraph.
    TParagraph* AppendPar(bool noAttrCopy);
    // A new paragraph of ParType before Before, or after the last top-level
    // paragraph when Before is nil.
    TParagraph* InsertNewPar(TParagraph* before, uint8_t parType);
    // For readers: Par (or a new paragraph) after After (default: the last
    // top-level paragraph); an empty placeholder After is replaced.
    TParagraph* AppendParagraph(TParagraph* par, TParagraph* after = nullptr);
    // The integer stored with Name in the field-value list in use, or -1.
    int32_t FindFieldValue(const std::string& name) const;

    // Nil clears; another block gives its text; a blob its bytes; notifies
    // 1006 and 1000.
    void Assign(const platform::TPersistent* source) override;

    std::string Name;
    int32_t UsedForSectionID = 0;
    TLXOPagePropertyRange Range = TLXOPagePropertyRange::lxoraIgnored;
    bool Readonly = false;
    // The document's generation when made during a marked load, else 0.
    uint32_t GenerationStamp = 0;
    // Set when made, cleared or assigned; layout clears NeedsLayout.
    bool NeedsLayout = true;
    bool Changed = true;
    // Layout values that Clear resets.
    int32_t LayoutTop = 0;
    int32_t LayoutHeight = 0;
    int32_t LayoutWidth = 0;
    // Two field-value lists (name, value) and which one is in use.
    std::vector<std::pair<std::string, int32_t>> FieldValues[2];
    int32_t FieldValueSelector = 0;

    // The style whose character attributes the block's paragraphs fall back
    // to when their own style chain ends (0 = none).
    int32_t StyleNumber = 0;
    // The first top-level paragraph (nil for an empty block).
    TParagraph* FirstPar = nullptr;

    // ---- Pages ----
    // 1 for a block other than the body; the pages of the body's list (1
    // while it has none).
    int32_t GetPageCount() const;
    // The body's laid-out pages (nil until layout makes the list), and the
    // one page of a header, footer or footnote block; both owned.
    std::unique_ptr<TLXOVirtPageList> Pages;
    std::unique_ptr<TLXOVirtPage> SpecialPage;
    // The number of body pages before the last complete layout pass.
    int32_t OldPageCount = 0;
    // The number a header or footer gets when first placed on a page after
    // a complete pass of the body (0: none yet).
    int32_t SpecialSeqNo = 0;
    // The last paragraph formatted; removal of that paragraph clears it.
    TParagraph* LastFormattedPar = nullptr;

    // ---- Page layout (richtext/layout/blockformat.cpp) ----
    // Lays the block out into pages: FromPage 0 and ToPage -1 (any negative
    // ToPage) is a complete pass; ToPage >= 0 on a body that has pages a
    // partial pass that replaces the pages from FromPage to ToPage - 1
    // (falling back to a complete pass when the page count changes). Does
    // nothing while the document's format lock is held. Errors of the
    // paragraph formatter pass on after the clean-up; the pages laid out so
    // far stay.
    void FormatPages(int32_t FromPage, int32_t ToPage);
    // Lays a header, footer or footnote block out for a page geometry
    // (twips) and resolution, once until it is dirty or the resolution
    // changes, and answers its height in vertical device units.
    int32_t FormatSpecialText(int32_t XRes, int32_t YRes, int32_t PageWidth, int32_t PageHeight,
                              int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                              bool WithoutTrailingEmpty);
    // Sets up a body page (PageNo from 1): size, margins, header, footer.
    void InitPage(TLXOVirtPage* Page, int32_t PageNo);
    // The body's page Index (0-based; the missing pages up to it are made,
    // at most 1,000,000 at a time), nil beyond the list; the special page
    // of any other block. A negative index counts as 0.
    TLXOVirtPage* GetPage(int32_t Index);
    // Lays the block out (FormatPages); for the body the headers' and
    // footers' placed-block lists are emptied first, and a body of a
    // document shown as a web page is laid out by LayoutLines instead.
    void Reformat(int32_t FromPage, int32_t ToPage);
    // The page-less layout of the block (richtext/layout/pageless.cpp):
    // frees its pages and stacks the lines of every paragraph, broken for
    // the width of page 0's text area, on new pages, tables sized like an
    // HTML renderer's. Does nothing while the document's format lock is
    // held; a request that comes back during the run only marks the block.
    void LayoutLines();
    // Asked by the paragraph formatter before each paragraph: 0 lay it out,
    // 1 as a flow of its own one level deeper, 2 skip it, 3 both 1 and 0.
    virtual int32_t FormatParagraphHook(TParagraph* par) {
        (void)par;
        return 0;
    }
    // The page index of a bookmark in the list of the last complete pass;
    // -1 when the pass met no such bookmark.
    int32_t BookmarkPage(const std::string& name) const;

    // A header, footer or footnote block must be laid out again before its
    // height is used; set while FormatSpecialText lays it out.
    bool SpecialDirty = true;
    bool FormattingSpecial = false;
    // Set while FormatPages runs on the block: a request that comes back
    // into it from the walk only marks the block as needing layout.
    bool FormattingPages = false;
    // After laying out a non-body block: the bottom of its last line, and of
    // its last line that holds characters or lies in a cell.
    int32_t SpecialHeight = 0;
    int32_t SpecialHeightNoTrailing = 0;
    // The paragraph and position the formatter works on (cleared after a
    // pass); the header and footer event gets them.
    TParagraph* StopPar = nullptr;
    int32_t StopPos = 0;
    // Added to the margins (twips) when a non-body block is laid out.
    int32_t SpecialLeftOffset = 0;
    int32_t SpecialRightOffset = 0;
    // Two bookmark lists (name, page index), sorted by name; a pass fills
    // the one CurrentBookmarkList does not select and then selects it.
    std::vector<std::pair<std::string, int32_t>> BookmarkPages[2];
    uint8_t CurrentBookmarkList = 0;

  private:
    // The tree operations keep the last top-level paragraph in step.
    friend class TParagraph;
    // Frees every paragraph without undo or cursor upkeep.
    void FreeParagraphs();
    TLXORTFProps* FProps = nullptr;
    uint32_t FBlockID = 0;
    TLXOPagePropertyKind FKind = TLXOPagePropertyKind::lxoIsBody;
    // The last top-level paragraph, kept in step by every link and unlink;
    // nil when not known (GetLastPar then walks once).
    TParagraph* FLastPar = nullptr;
    std::unique_ptr<TLXORTFDataContents> FRtfText;
    std::unique_ptr<TLXORtfStrings> FStrings;
    // The top-level paragraph TreePosOf numbered last and its number, with
    // the first paragraph and paragraph-order epoch they hold for: records
    // made paragraph after paragraph count on from there.
    mutable const TParagraph* FNumberedPar = nullptr;
    mutable int32_t FNumberedNr = 0;
    mutable const TParagraph* FNumberedFirst = nullptr;
    mutable uint64_t FNumberedEpoch = 0;
};

}  // namespace richtext
