// The rich-text document: an ordered collection of text blocks with its page
// setup, sections and undo recording, and the notifications its views get.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/set.h"
#include "platform/system/streams.h"
#include "platform/system/strings.h"
#include "richtext/layout/environment.h"
#include "richtext/model/charattrs.h"

namespace richtext {

class TTextHeader;
class TLXORTFSectionProps;
class TLXORTFDataBlock;
class TLXORTFDataCursor;
class TLXORTFEngineBasis;
class TLXOTextObj;
class TParagraph;
class TLXORTFProps;
class TLXOCustomTextReader;
class TLXORTFExtraDataCollection;
class TLXOLabelDef;
class TLXOCustomTextWriter;
class TLXOTextStyle;
class TLXOUndoStack;
class TLXOUndoObject;
class TLettrixUndoObject;
class TLXOMMInsertTextContents;
class TLXOOwnedCharAttrInterface;
class TLXOFont;
class TLXOObject;
class TLXOObjectList;
enum class TLXOTextObjMode : uint8_t;
class TCharacterAttr;
class TLXOObjectEnv;
class TLXOPrintParameter;

// The document's three format option sets and its web-page set, each with
// its own members and bits; the members listed are those the model reads.
// The editor publishes and sets them (none is set at creation).
enum class TLXOFormatOption : uint8_t {
    lxoDontInheritCellAttr = 0,
    lxoDontUseSPANStyles = 1,
    lxofHideParagraphWithHiddenText = 2,
    lxofDisableJustifiedText = 3,
    lxofDontTabToIndentFirst = 4,
    lxofKeepNUsesParImages = 5,
    lxofMixRTLText = 6,
    lxofDontCombineDifferentStylePars = 7,
    lxoJustifySoftLinebreaks = 8,
    lxoJustifyHardLinebreaks = 9,
    // Set by the editor: new body paragraphs take no default style; text is
    // laid out at the screen's resolution (ResetLayoutResolution follows a
    // change of it).
    lxoNoDefaultParStyle = 10,
    lxofAlwaysFormatWithScreenRes = 11,
    // A split paragraph passes its border box and shading on even at its end.
    lxoAlwaysContinueBorderAfterCR = 12,
    lxoAlwaysContinueShadingAfterCR = 13,
    // Read by measuring: hidden text is shown; the line height leaves out
    // the font's external leading; it is taken from the font size alone.
    lxoShowInvisibleText = 14,
    lxoDontAddExternalFontLeading = 15,
    lxoUseAbsoluteFontHeight = 16,
    // Layout: floating images are not moved back inside their page; table
    // rows take neither their minimum nor their maximum height; the codes of
    // hyperlinks, bookmarks and SPAN styles are shown as text.
    lxoDontAdjustFloatingImagePosition = 20,
    lxofIgnoreMinimumRowheight = 21,
    lxofIgnoreMaximumRowheight = 22,
    lxoShowHyperlinkCodes = 23,
    lxoShowBookmarkCodes = 24,
    lxoShowSPANCodes = 25,
    // Paragraph flow: lines may end at optional hyphens and at the splits
    // of the hyphenation event; tables and rows are laid out as plain
    // paragraphs and lines are not aligned; paragraphs with NoWrap are not
    // wrapped; cells get no automatic decimal alignment; a paragraph
    // without numbering restarts simple lists; a simple list continues
    // across outline paragraphs; empty paragraphs with children take no
    // height; cell paddings are not raised to a minimum; an empty paragraph
    // above a nested table keeps its height.
    lxoUseHyphenation = 26,
    lxofXMLOutlineMode = 27,
    lxoAllow_LXOAT_NoWrap = 28,
    lxofNoAutoDecTabInTable = 29,
    lxofAutoRestartSimpleNumbering = 30,
    lxofSimpleNumberingPriorityOverOutlines = 31,
    lxofHideEmptyParElements = 17,
    lxoNoMinimumCellPadding = 18,
    lxofDontHideParAboveNestedTable = 19,
};
using TLXOFormatOptions = platform::TSet<TLXOFormatOption, 32>;

enum class TLXOFormatOptionEx : uint8_t {
    lxofNumberingControlledByStyles = 0,
    // Tables, rows (or every paragraph's borders) add no padding of their
    // own when measured.
    lxoDontUseTablePadding = 1,
    lxoDontUseRowPadding = 2,
    lxoDontUseBorderPadding = 3,
    // Pictures in headers and footers may take the whole page width; the
    // space before a paragraph at the top of a page is kept; characters
    // flagged with attribute word bit 29 keep their widths.
    lxoAllowFullWidthImagesInHeaderFooter = 4,
    lxoDontIgnoreSpacebeforeOnTopOfPage = 5,
    lxoShowFlaggedChars = 6,
    // Tables: automatic sizing off; tables stay inside the text area; no
    // repeated header or footer rows; rows, tables and adjacent tables kept
    // together; a kept table that cannot stay always starts a new page; a
    // marker beside every row; cells wider than their row are not cut; cells
    // ignore their vertical alignment; numbering restarts in every cell.
    lxoDisableAutosizeTables = 7,
    lxofKeepTablesInTextArea = 8,
    lxofNoTableHeaderRows = 9,
    lxofNoTableFooterRows = 10,
    lxofDontBreakTableRows = 11,
    lxofDontBreakTables = 12,
    lxoKeepTogetherAdjacentTables = 13,
    lxoKeepTogetherAlwaysNewPage = 14,
    lxoTableRowIndicator = 15,
    lxoDontClipCells = 16,
    lxofIgnoreVertAlignment = 17,
    lxofNestedNumberingInTableCells = 18,
    // Keep rules: ParKeep ignored; ParKeepN ignored, or looked ahead in a
    // second pass, or honoured in tables; widows and orphans avoided; an
    // outline paragraph kept with the next; every section restarts page
    // numbering.
    lxofIgnoreKeep = 19,
    lxofIgnoreKeepN = 24,
    lxofNewKeepNSupport = 25,
    lxofDontIgnoreKeepNInTable = 26,
    lxofAvoidWidows = 27,
    lxofAvoidOrphans = 28,
    lxofKeepOutlineWithNext = 29,
    lxofSectionsRestartPageNumbers = 30,
    // Every section restarts footnote numbering (said to other word
    // processors when a document is written as RTF).
    lxofSectionsRestartFootnoteNumbers = 31,
    // Page set-up: the lines of every page are centred on the page's
    // height; an empty header still moves the text down; a footer keeps
    // the text at least the bottom margin away (else 57 twips above it);
    // trailing empty paragraphs of a footer add no height.
    lxofCenterOnPageVert = 20,
    lxofDontIgnoreEmptyHeader = 21,
    lxoFooterMinimumDistanceToText = 22,
    lxofIgnoreTrailingEmptyParAtFooter = 23,
};
using TLXOFormatOptionsEx = platform::TSet<TLXOFormatOptionEx, 32>;

// The second extended set has 16 bits.
enum class TLXOFormatOptionEx2 : uint8_t {
    lxofCodeObjectCheckParStyles = 0,
    // Runs of text are measured whole, with the font's kerning pairs.
    lxofUseKerning = 1,
    // Code objects show as tags.
    lxofCodeObjectAsXMLTags = 8,
    // Typed input always reformats the whole block, never only the pages
    // around the caret.
    lxoDisableSpeedReformat = 2,
};
using TLXOFormatOptionsEx2 = platform::TSet<TLXOFormatOptionEx2, 16>;

// lxoFormatAsWebpage switches the whole document to the page-less layout
// and is the web-page flag of readers and writers.
enum class TLXOWebPageFormatOption : uint8_t {
    lxoFormatAsWebpage = 0,
    lxoNoMinimumWidth = 1,
    lxoNoMinimumHeight = 2,
};
using TLXOWebPageFormat = platform::TSet<TLXOWebPageFormatOption, 8>;

// The kind of a text block.
enum class TLXOPagePropertyKind : uint8_t {
    lxoIsBody = 0,
    lxoIsHeader = 1,
    lxoIsFooter = 2,
    lxoIsFootnote = 3,
    lxoIsLoadedBody = 4,
    lxoIsDeleted = 5,
    lxoIsOwnerSelected = 6,
};
using TLXOPagePropertyKinds = platform::TSet<TLXOPagePropertyKind, 8>;

// The pages a header or footer block applies to.
enum class TLXOPagePropertyRange : uint8_t {
    lxoraOnAllPages = 0,
    lxoraOnOddPages = 1,
    lxoraOnEvenPages = 2,
    lxoraOnFirstPage = 3,
    lxoraOnLastPage = 4,
    lxoraNotOnFirstAndLastPages = 5,
    lxoraNotOnLastPage = 6,
    lxoraNamed = 7,
    lxoraIgnored = 8,
    lxoraNotOnFirstPage = 9,
};
using TLXOPagePropertyRanges = platform::TSet<TLXOPagePropertyRange, 16>;

// How embedded objects are written (1 at creation).
enum class TLXOObjectWriteRTFModeGlobal : uint8_t {
    lxoWriteStandard = 0,
    lxoWriteRTF = 1,
    lxoWriteStandardAndRTF = 2,
    lxoWriteNoImages = 3,
    lxoWriteStandardNoBinary = 4,
    lxoWriteRTFNoBinary = 5,
};

// Lets the application choose the header or footer block of a page.
using TLXOOnGetSpecialTextEvent = std::function<void(
    platform::TObject* sender, TParagraph* par, int32_t posInPar, int32_t pageNr,
    TLXOPagePropertyKind kind, bool& isLastPage, bool& useThis, TLXORTFDataBlock*& specialText)>;
// Asked by the formatter for the split points of a word: Par's Length
// characters from Start; fills up to 16 offsets (characters from the word's
// start) into Offsets and their number into Count.
using TLXOHyphenateEvent =
    std::function<void(TLXORTFDataBlock* block, TParagraph* par, int32_t length, int32_t start,
                       uint8_t* offsets, int32_t& count)>;
using TLXOStatusEvent = std::function<void(platform::TObject* sender, int32_t code,
                                           uint32_t elapsed, const std::string& text)>;
using TLXOAllowEvent = std::function<void(platform::TObject* sender, platform::TObject* item,
                                          bool& allowed, int32_t kind)>;
using TLXOBlockChangeEvent =
    std::function<void(TLXORTFDataCollection* document, TLXORTFDataBlock* newBlock, bool& cancel)>;
// Lets the application replace the built-in style of an HTML tag: Style
// comes in as the built-in holder; a handler that replaces it frees the
// one it replaces (the caller owns what comes back).
using TLXOOnRequestStyleEvent =
    std::function<void(platform::TObject* sender, TLXORTFProps* rtfProps,
                       const std::string& styleName, int32_t numberLevel, TLXOTextStyle*& style)>;
// Requests of readers for linked texts and pictures, and of writers before
// each picture; each is held twice, the second asked only when the first
// did not handle the request.
using TLXORequestHTTPStringEvent = std::function<void(
    TLXORTFDataCollection* rtfData, TLXOCustomTextReader* reader, const std::string& loadPath,
    const std::string& url, std::string& loadedString, bool& ok)>;
using TLXORequestHTTPImageEvent = std::function<void(
    TLXORTFDataCollection* rtfData, TLXOCustomTextReader* reader, const std::string& loadPath,
    const std::string& url, TLXOTextObj* textObject, bool& ok)>;
using TLXOPrepareImageforSavingEvent =
    std::function<void(TLXORTFDataCollection* rtfData, TLXOCustomTextWriter* writer,
                       TLXOTextObj* textObject, bool& dontSave)>;
// Told by writers after each picture they wrote.
using TLXOAfterImageSavingEvent = std::function<void(
    TLXORTFDataCollection* rtfData, TLXOCustomTextWriter* writer, TLXOTextObj* textObject)>;
// Around loads and writes: before a reader parses (a handler that sets
// Handled takes the load over), after it parsed (it may replace the block),
// and before a writer writes (the range it is given).
using TLXOBeforeLoadEvent =
    std::function<void(platform::TObject* sender, platform::TStream* stream, bool& handled,
                       bool newBlock, TLXOCustomTextReader* reader)>;
using TLXOAfterLoadEvent =
    std::function<void(platform::TObject* sender, platform::TStream* stream,
                       TLXORTFDataBlock*& block, bool newBlock, TLXOCustomTextReader* reader)>;
using TLXOBeforeWriteEvent = std::function<void(
    platform::TObject* sender, TLXOCustomTextWriter* writer, int32_t endPos, int32_t startPos,
    TParagraph* endPar, TParagraph* startPar, TLXORTFDataBlock* block, platform::TStream* stream)>;
// Asked by writers for the file name of a picture they save (the handler
// may give one).
using TLXOAskObjectFileNameEvent =
    std::function<void(TLXORTFDataCollection* document, TLXOCustomTextWriter* writer,
                       std::string& fileName, TLXOTextObj* textObject)>;
// A drawing call-out for views with six values that the document passes on
// unread.
using TLXODrawHookEvent = std::function<void(platform::TObject* sender, int32_t a, int32_t b,
                                             int32_t c, int32_t d, int32_t e, int32_t f)>;

// The after-load call-back a view may hand to the load in place of
// OnAfterLoad.
using TLXOLoadCallback = std::function<void(intptr_t userValue, TLXORTFDataCollection* document,
                                            platform::TStream* stream, TLXORTFDataBlock*& block,
                                            bool newBlock, TLXOCustomTextReader* reader)>;

class TLXOVirtPage;

// What MeasurePage hands to its events and, as the object of notification
// 1018, to the views: the page's size and margins in twips, which they may
// change, setting Changed (and InternalChanged for a change that asks for
// no re-layout).
//
// Ownership: made and freed by the document's MeasurePage, also when an
// event raises; Page is only referred to.
// Threading: as the document: the user-interface thread.
// Failures: raises nothing.
class TLXOMeasurePageParam : public platform::TObject {
  public:
    TLXOVirtPage* Page = nullptr;
    int32_t PageNo = 0;
    int32_t PageWidth = 0;
    int32_t PageHeight = 0;
    int32_t LeftMargin = 0;
    int32_t TopMargin = 0;
    int32_t RightMargin = 0;
    int32_t BottomMargin = 0;
    int32_t ColumnCount = 0;
    int32_t ColumnMargin = 0;
    int32_t ColumnMode = 0;
    bool Changed = false;
    bool InternalChanged = false;
};
using TLXOMeasurePageEvent =
    std::function<void(platform::TObject* sender, TLXOMeasurePageParam* param)>;

// What a view hands to the document's load.
struct TLXOLoadParams {
    platform::TStream* Stream = nullptr;
    bool InsertMode = false;
    TLXOMMInsertTextContents* MergeContents = nullptr;
    TLXOLoadCallback AfterLoad;
    intptr_t UserValue = 0;
    // The view's shown block (may be nil).
    TLXORTFDataBlock* Target = nullptr;
    uint32_t ReaderOptions = 0;
    uint16_t ReaderSetting = 0;
    int32_t ReaderValue = 0;
    std::string DefaultFormat;
    std::string Extension;
    std::string FileName;
    // An explicit reader (not owned); nil: chosen by SelectReader.
    TLXOCustomTextReader* Reader = nullptr;
    bool KeepInCell = false;
    std::string Format;
};

// Notification codes sent to the views (NotifyEngines).
constexpr int32_t kNotifyRepaint = 1000;
constexpr int32_t kNotifyTextChanged = 1006;
constexpr int32_t kNotifyBodyLoaded = 1015;
constexpr int32_t kNotifyUndoState = 1034;
constexpr int32_t kNotifyBlockGone = 1012;
constexpr int32_t kNotifyClearStart = 1013;
constexpr int32_t kNotifyCleared = 1014;
constexpr int32_t kNotifyReMeasure = 1024;
constexpr int32_t kNotifyTextLoaded = 1030;
constexpr int32_t kNotifyNewBlock = 1031;
constexpr int32_t kNotifyMeasurePage = 1018;

// The document. Its blocks are the collection's items. Page layout answers
// as for a document without laid-out pages until layout gives it pages.
//
// Ownership: owns its blocks and frees them with itself or on Clear; owns
// its page setup, section page setups, variables, label sheet, writing and
// default attributes, font, object list (with its objects), object
// environment, special-text looks, cursor, print options and its own undo
// stack. It never owns its views or a shared undo stack; it owns its document
// properties only when given them through SetOwnedProps, and then frees them
// only when it goes itself (after its blocks).
// Threading: used on the user-interface thread; notifications are synchronous
// calls into the views; no lock of its own.
// Failures: platform::Exception "Wrong index in GetSectionProperty!..." for a
// section index outside the list, "When a new RTFProp object should be set
// all data must be deleted" from Clear, and "No reader class was found -
// please include unit LXOIO" from a load without a reader; SetProps passes
// on the properties' limit of 31 documents; errors of readers and events
// pass on.
class TLXORTFDataCollection : public platform::TCollection {
  public:
    // Owner is the object the view makes the document for (GetOwner).
    explicit TLXORTFDataCollection(platform::TPersistent* owner = nullptr);
    explicit TLXORTFDataCollection(const platform::TCollectionItemClass& itemClass,
                                   platform::TPersistent* owner = nullptr);
    ~TLXORTFDataCollection() override;
    std::string ClassName() const override { return "TLXORTFDataCollection"; }

    // ---- Answered by descendants ----
    // The undo recorder: copies what a change of Element is about to destroy
    // into a record of Kind (5: attributes only). Position may be absent.
    virtual void AddUndo(platform::TPersistent* element, int32_t kind, int32_t captionKind,
                         platform::TObject* position, bool toRedo);
    // AddUndo of Par's text (kind 2) before a change that leaves its first
    // From characters as they are (a split at From, a join at its end): the
    // record copies only the characters from From on.
    void AddUndoOfTextFrom(TParagraph* par, int32_t from, int32_t captionKind);
    // The indent and numbering-level commands ignore numbering styles: a
    // plain setting (off at creation) until the editor's option sets it.
    virtual bool IgnoreNumberingStyles() const { return FIgnoreNumberingStyles; }
    void SetIgnoreNumberingStyles(bool value) { FIgnoreNumberingStyles = value; }
    // The document's one cursor, made with the document.
    virtual TLXORTFDataCursor* Cursor() const { return FCursor.get(); }
    // Changes of paragraphs record undo entries (through AddUndo).
    virtual bool RecordsUndo() const;
    // Enters a text object that is about to be freed into the list of
    // deleted objects; the list only answers whether an object went that
    // way (its entries are never dereferenced) and is emptied by Clear.
    virtual void AddDeletedObject(TLXOTextObj* obj);
    bool IsDeletedObject(const TLXOTextObj* obj) const;
    // Lets the measure-page events and then the views (notification 1018)
    // change a page's size, margins (twips) and column count; the second
    // event and the views are asked only while nothing changed. A change
    // is copied back; one of the width or the side margins that is not
    // internal marks the page's block for layout. The column gap goes to
    // the document, the column mode to the page. Nothing for a page marked
    // as not measurable. Events may raise; the parameter is freed anyway.
    virtual void MeasurePage(TLXOVirtPage* page, int32_t pageNo, int32_t& width, int32_t& height,
                             int32_t& left, int32_t& top, int32_t& right, int32_t& bottom,
                             int32_t& columns);
    // The default character attributes of the document: the entry of its
    // default attributes.
    virtual void GetDefaultCharEntry(TLXOCharAttrEntry& entry) const;
    // Marks the block as needing layout and lays it out completely (without
    // a format engine no pages are kept).
    virtual void ReformatBlock(TLXORTFDataBlock* block);
    // The number of pages in a block's page list (0 without one), and
    // whether page Page holds text line Line of paragraph Par.
    virtual int32_t BlockPageCount(const TLXORTFDataBlock* block) const;
    virtual bool PageHoldsLine(const TLXORTFDataBlock* block, int32_t page, const TParagraph* par,
                               int32_t line) const;
    // The character limit of a line (0 = none): a plain setting, 0 at
    // creation.
    virtual int32_t CharLimit() const { return FCharLimit; }
    void SetCharLimit(int32_t value) { FCharLimit = value; }
    // Calls OnDrawHook with the six values (nothing without one); whether
    // one is set.
    virtual void CallDrawHook(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
    virtual bool HasDrawHook() const { return static_cast<bool>(OnDrawHook); }
    // Without OnStatus nothing. Otherwise notes the tick count; with a text
    // reports it, the code and the milliseconds since the previous call (0
    // on the first) to OnStatus; without a text only sets the time base.
    virtual void ShowStatus(int32_t code, const std::string& text);
    // The same for the trace event of readers and layout (OnTraceFormat),
    // with its own time base.
    virtual void TraceFormat(int32_t code, const std::string& text);
    // The reader class for a stream (no stream: none), format string and
    // file extension; nil when none accepts.
    virtual const TLettrixReaderWriterClass* SelectReader(platform::TStream* stream,
                                                          const std::string& formatString,
                                                          const std::string& extension);
    // The writer class for a format string and extension; nil when none.
    virtual const TLettrixReaderWriterClass* SelectWriter(const std::string& formatString,
                                                          const std::string& extension);
    // Runs Reader over Stream; answers the block it built, or nil.
    virtual TLXORTFDataBlock* ReadBlock(platform::TStream& stream, TLXOCustomTextReader& reader,
                                        bool newBlock);

    // ---- Undo (docundo.cpp) ----
    // The shared stack when one is assigned, else the own one (made on
    // first use, with a link for this document).
    TLXOUndoStack* GetUndoStack();
    // A stack shared with other documents (not owned; nil: the own stack).
    void SetSharedUndoStack(TLXOUndoStack* stack);
    // Nested: recording is off from the first DisableUndo until the count
    // returns to 0.
    void DisableUndo() { ++FUndoDisabled; }
    void EnableUndo() {
        if (FUndoDisabled > 0) --FUndoDisabled;
    }
    // Nested: the paragraph primitives record nothing of their own while
    // suspended (the structural edits record for them).
    void SuspendParUndo() { ++FParUndoSuspended; }
    void ResumeParUndo() {
        if (FParUndoSuspended > 0) --FParUndoSuspended;
    }
    // Recording on: the cursor's engine has its undo switch and recording
    // is not disabled.
    bool UndoRecordingOn() const;
    void BeginBlockUndo(int32_t captionKind);
    void EndBlockUndo();
    void SaveBlockForUndo();
    void StartNewUndoStep();
    void StartNewUndoRecord();
    void BeginUndoGroup();
    bool EndUndoGroup();
    void SaveTableForUndo(int32_t captionKind);
    bool Undo();
    bool Redo();
    void ClearUndo();
    void UndoStateChanged();
    // Records made while applying an undo record go to the redo list.
    bool RecordIntoRedo() const { return FRecordIntoRedo; }
    void SetRecordIntoRedo(bool value) { FRecordIntoRedo = value; }
    // An applied record changed the document (any record but a caret one).
    void TouchText() {
        FTextTouched = true;
        FAppliedChange = true;
    }
    // Undo and redo record the state they replace so that it can be redone.
    bool RedoRecording = true;
    // While above 0, ClearUndo does nothing.
    int32_t NoClearUndo = 0;
    std::function<void(platform::TObject* sender, TLXOUndoStack* stack)> OnUndoStateChange;
    std::function<void(platform::TObject* sender, TParagraph* par, TLXOUndoObject* record,
                       int32_t position)>
        OnAfterUndoApply;

    // ---- Loading and saving (docio.cpp) ----
    // Loads Stream into the body (replacing it) or, in insert mode, at the
    // caret; answers whether a block came back.
    bool LoadFromStream(const TLXOLoadParams& params);
    // Merges Source into Target at (Par, Pos) (default: the end of Target's
    // last paragraph); answers the paragraph for the caret and its position.
    TParagraph* MergeBlock(TLXORTFDataBlock* source, TLXORTFDataBlock* target,
                           bool overwriteParAttr, bool atEnd, int32_t& caretPos, int32_t pos,
                           TParagraph* par);
    bool SaveToStream(TLXORTFDataBlock* block, platform::TStream& stream, uint16_t option1,
                      uint32_t option2, const std::string& extension,
                      const std::string& formatString);
    bool SaveSelectionToStream(TLXORTFDataBlock* block, platform::TStream& stream, uint16_t option1,
                               uint32_t options, const std::string& extension,
                               const std::string& formatString);
    // Insertions of loaded text: a loaded table replaces the caret's blank
    // row (row paste), and a one-cell table goes in as its cell's content.
    bool RowPaste = false;
    bool SingleCellPaste = false;
    // Lock bits of the style sheet: 1 never load styles, 4 never write them.
    uint32_t StyleLockMode = 0;
    // The view's undo option for merging loaded text.
    bool MergeRecordsUndo() const;

    // ---- Linked resources and reader services (linked.cpp) ----
    // Paths resolve against BasePath, by default the document's base path.
    // Path unchanged when it starts with "http://" (any case); else BasePath
    // followed by Path with one slash where both bring one.
    virtual void MakeFullPath(const std::string& path, const std::string& basePath,
                              std::string& fullPath) const;
    // The linked text Path names: the handlers first, then the file (the
    // reader's explicit file, else Path without a "file://" prefix, relative
    // names against BasePath). False, Data empty, when nothing was read;
    // nothing is raised. The current folder is never changed.
    virtual bool LoadLinkedData(TLXOCustomTextReader* reader, const std::string& basePath,
                                std::string& data, const std::string& path);
    // The picture of TextObject from the reader's attachments, the handlers
    // or a file; whether the text object got its picture. Web addresses are
    // left to the handlers; nothing is raised.
    virtual bool LoadLinkedPicture(TLXOCustomTextReader* reader, const std::string& basePath,
                                   TLXOTextObj* textObject, const std::string& path);
    // Writers ask before each picture: the first handler, then the second
    // unless the first set DontSave.
    void PrepareImageForSaving(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                               bool& dontSave);
    // Writers tell after each picture they wrote (not one a prepare hook
    // refused).
    void AfterImageSaving(TLXOCustomTextWriter* writer, TLXOTextObj* textObject);
    // The built-in paragraph style of an HTML tag (any letter case), as
    // OnRequestStyle leaves it; the caller owns it.
    std::unique_ptr<TLXOTextStyle> DefaultTagStyle(const std::string& tag, int32_t level);

    // ---- Views and notifications ----
    // Calls Notify of every attached engine in attach order, except Except.
    void NotifyEngines(int32_t code, platform::TObject* obj, TLXORTFEngineBasis* except);
    // Adds (once) or removes an engine; removing the cursor's engine clears
    // the cursor's engine link.
    void AttachEngine(TLXORTFEngineBasis* engine, bool attach);
    int32_t EngineCount() const { return static_cast<int32_t>(FEngines.size()); }
    TLXORTFEngineBasis* Engines(int32_t index) const;
    // The engine used for measuring: the reference engine, else the
    // cursor's engine, else the first attached engine, else nil.
    TLXORTFEngineBasis* GetFormatEngine() const;
    TLXORTFEngineBasis* FormatEngine() const { return GetFormatEngine(); }
    TLXORTFEngineBasis* ReferenceEngine = nullptr;
    // Sets the reformat-needed flag and notifies 1024 (ReMeasure) or 1006,
    // then 1000.
    void RequestReformat(bool reMeasure);
    // Takes the layout resolution again after lxofAlwaysFormatWithScreenRes
    // changed (the screen's or the environment's), works the page setups'
    // pixel layouts out anew and asks for a re-measuring reformat.
    void ResetLayoutResolution();
    void SetReformatNeeded(bool value) { FReformatNeeded = value; }
    bool ReformatNeeded() const { return FReformatNeeded; }
    // Every document of the same properties re-measures; the font cache is
    // dropped and the resolution chosen again first.
    void ReformatAllDocuments();
    // Nest; the EndUpdate that brings the count to 0 sets the
    // reformat-needed flag and notifies 1006. Unmatched EndUpdate: nothing.
    void BeginUpdate();
    void EndUpdate();
    // Nesting depth of BeginUpdate.
    int32_t UpdateCount() const { return FUpdateCount; }
    // True when no OnAllow handler is set, else its answer.
    bool AllowAction(platform::TObject* item, int32_t kind);

    // ---- Writing and default attributes ----
    // What typed text gets, and the document's default character
    // attributes; both owned by the document and reporting their changes to
    // AttrChanged.
    TLXOOwnedCharAttrInterface* WritingAttributes() const { return FWritingAttrs.get(); }
    TLXOOwnedCharAttrInterface* DefaultAttributes() const { return FDefaultAttrs.get(); }
    // The document's font: it acts on the writing attributes while the
    // document has properties.
    TLXOFont* Font() const { return FFont.get(); }
    // The change call-back of both: the writing attributes pass through the
    // writing-attribute link first; then 1006.
    void AttrChanged(TLXOOwnedCharAttrInterface* sender, const TLXOCharAttrEntry& change);
    // The caret paragraph (nil without one). An empty caret paragraph whose
    // paragraph-end word differs from the interface's entry takes the entry
    // there and is marked changed.
    TParagraph* WritingAttrLink(TLXOOwnedCharAttrInterface* attrs);

    // ---- Embedded objects ----
    // The objects the document owns, in the order they were entered; an
    // object's place in it is its number in text forms.
    TLXOObjectList* Objects() const { return FObjects.get(); }
    // The last number given to an automatically named object.
    int32_t AutoNameCounter = 0;
    // The first of the document's objects, then of the properties' shared
    // objects, whose StreamName or FileName is Name (ignoring case).
    bool FindObjectByName(const std::string& name, TLXOObject*& obj) const;
    // Every text object showing Image (and, with a ModeMask, holding one of
    // its bits) takes Image's WidthTW and HeightTW and loses the ModeMask
    // bits; its paragraph needs measuring and new lines.
    void UpdateImageSize(const TLXOObject* image,
                         const platform::TSet<TLXOTextObjMode, 32>& modeMask);
    // The operations that insert, move, size and pair-search objects.
    TLXOObjectEnv* ObjectEnv() const { return FObjectEnv.get(); }
    // Pictures up to half their size are painted smoothed as well (objects
    // with paint option 2).
    bool SmoothPictures = false;
    // Linked objects (those with a StreamName) count as loaded and are
    // written with their data.
    bool EmbedLinkedData = false;
    // Asked for the data of a linked object that is not loaded: the handler
    // loads it into Object and sets Loaded.
    std::function<void(TLXORTFDataCollection* document, TLXOObject* object,
                       const std::string& streamName, bool& loaded)>
        OnRequestObjectData;

    // ---- Picture files of writers (objectfiles.cpp) ----
    // Asks OnAskObjectFileName, then, while the name is still empty,
    // OnAskObjectFileName2; without handlers the name stays as it was.
    void AskObjectFileName(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                           std::string& fileName);
    // A writer reports a picture file it listed; nothing in the document
    // itself.
    virtual void PictureSaved(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                              const std::string& fileName);
    TLXOAskObjectFileNameEvent OnAskObjectFileName;
    TLXOAskObjectFileNameEvent OnAskObjectFileName2;
    // While set, writers add the name of every picture file they save to
    // SavedPictureNames.
    bool CollectSavedPictures = false;
    platform::TStringList SavedPictureNames;

    // ---- Special text ----
    // The twelve looks of special text (0-11; nil outside), each reporting
    // its changes as 1006.
    TCharacterAttr* SpecialTextAttr(int32_t index) const;
    // Bit n set: text under hot style n is hidden.
    uint16_t HiddenStyles = 0;

    // ---- Properties ----
    // The document properties the document's paragraphs use.
    TLXORTFProps* DocumentProps() const { return FProps; }
    // Detaches from the old properties and attaches to the new ones (which
    // may raise when 31 documents already use them).
    void SetProps(TLXORTFProps* props);
    // Takes ownership of Props and uses them. Owned properties are freed
    // with the document (after its blocks), never by a later SetProps.
    void SetOwnedProps(std::unique_ptr<TLXORTFProps> props);
    // The document's bit in its properties (0 without properties).
    uint32_t PropsBit() const { return FPropsBit; }
    // Called by properties that go away while still in use.
    void PropsDestroyed(TLXORTFProps* props);

    // ---- Options ----
    bool HasFormatOption(TLXOFormatOption option) const { return FormatOptions.Contains(option); }
    bool HasFormatOption(TLXOFormatOptionEx option) const {
        return FormatOptionsEx.Contains(option);
    }
    bool HasFormatOption(TLXOFormatOptionEx2 option) const {
        return FormatOptionsEx2.Contains(option);
    }
    // Laid out as a web page, without pages.
    bool FormatsAsWebpage() const {
        return AsWebpage.Contains(TLXOWebPageFormatOption::lxoFormatAsWebpage);
    }
    TLXOFormatOptions FormatOptions;
    TLXOFormatOptionsEx FormatOptionsEx;
    TLXOFormatOptionsEx2 FormatOptionsEx2;
    TLXOWebPageFormat AsWebpage;
    // Numbering follows the styles' own NumberMode rather than numbering
    // styles.
    bool OutlineMode() const { return FOutlineMode; }
    void SetOutlineMode(bool value) { FOutlineMode = value; }
    TLXOObjectWriteRTFModeGlobal WriteObjectMode = TLXOObjectWriteRTFModeGlobal::lxoWriteRTF;
    // File extensions containing "xml" read and write as ".xmltags".
    bool XmlAsTags = false;
    // The document properties use the screen resolution.
    bool UseScreenResolution = false;
    // The font scaling percentage the engines measure with (100: none).
    int32_t Resizing = 100;
    // Column gap of page measuring (twips).
    int32_t ColumnGap = 0;
    // The running number given to header and footer blocks placed on pages
    // (their SpecialSeqNo); layout resets it for a complete pass.
    int32_t SpecialSeqCounter = 0;
    std::string FileName;
    std::string BasePath;
    // The file the text was last loaded from or saved to as a whole.
    std::string LastFileName;

    // ---- Page setup, sections, variables, label sheet ----
    // The document's own page setup.
    TTextHeader* Header() const { return FHeader.get(); }
    // The section page setups by list position; an index outside the list
    // raises platform::Exception.
    int32_t SectionCount() const { return static_cast<int32_t>(FSections.size()); }
    TLXORTFSectionProps* GetSectionProperty(int32_t index) const;
    // Header for an id of 0 or less; else the section page setup of that
    // id, made (a copy of Header's page) when missing.
    TLXORTFSectionProps* GetSectionProps(int32_t sectionID);
    // Section page setups by section id; nil for an unknown id.
    TLXORTFSectionProps* GetSectionByID(uint32_t id) const;
    // A new section page setup (a copy of Header's page) under the next
    // section id that no section uses.
    TLXORTFSectionProps* AddSectionProps();
    TLXORTFSectionProps* NewSection(uint32_t& id);
    // Takes every section page setup of an id above 0 out of the list and
    // hands them to the caller.
    std::vector<std::unique_ptr<TLXORTFSectionProps>> RemoveSectionProps(int32_t sectionID);
    // A section answers for its page size and is landscape.
    bool HasLandscapeSection() const;
    // The page setup whose setters all go to Header.
    TLXORTFSectionProps* DefaultSectionProps() const { return FDefaultSection.get(); }
    // The page setup that governs the caret: in a header or footer its
    // block's section; in the body the default section page setup loaded
    // with the size and margins of the caret's laid-out page (twips);
    // Header while that page is not laid out.
    TLXORTFSectionProps* CurrentSectionProps();
    // The section whose page setup the formatter uses; 0 while the label
    // sheet is active.
    void SetActiveSectionID(int32_t id);
    int32_t ActiveSectionID() const { return FActiveSectionID; }
    TLXORTFExtraDataCollection* RTFVariables() const { return FVariables.get(); }
    TLXOLabelDef* LabelDef() const { return FLabelDef.get(); }

    // ---- Tag names ----
    // 1-based position of the lower-case name, appended when missing; 0 for
    // an empty name.
    int32_t AddTagName(const std::string& name);
    // The name at a 1-based position; empty outside the list.
    std::string GetTagName(int32_t index) const;
    // Position of a name (compared ignoring case), added when missing and
    // Add is set; 0 when missing.
    int32_t TagNameIndex(const std::string& name, bool add);
    std::string TagNameAt(int32_t index) const { return GetTagName(index); }

    // ---- Blocks ----
    TLXORTFDataBlock* Blocks(int32_t index) const;
    // First block of that kind, range (not compared for the body), section
    // and name (ignoring case, "*" any); nil when none.
    TLXORTFDataBlock* FindBlock(TLXOPagePropertyKind kind, TLXOPagePropertyRange range,
                                int32_t sectionID, const std::string& name);
    TLXORTFDataBlock* FindBlockInSets(const TLXOPagePropertyKinds& kinds,
                                      const TLXOPagePropertyRanges& ranges) const;
    // A header or footer needs the page count (last-page ranges).
    bool NeedsLastPageInfo() const;
    // The header, footer or footnote block for a page (PageIndex from 0).
    TLXORTFDataBlock* GetSpecialText(TParagraph* par, int32_t posInPar, int32_t sectionID,
                                     bool& isLastPage, TLXOPagePropertyKind kind,
                                     int32_t pageIndex);
    // Appends a block of that kind, range and name; notifies 1031.
    TLXORTFDataBlock* AddBlock(TLXOPagePropertyKind kind, TLXOPagePropertyRange range,
                               const std::string& name);
    TLXORTFDataBlock* GetOrAddBlock(TLXOPagePropertyKind kind, TLXOPagePropertyRange range,
                                    const std::string& name);
    // Frees a block of this document; the caret leaves it first.
    void DeleteBlock(TLXORTFDataBlock* block);
    bool HasBlock(const TLXORTFDataBlock* block) const;
    bool HasParagraph(const TParagraph* par) const;
    // Whether Obj is a text object of one of the document's paragraphs;
    // compares the pointer only, so a freed object may be asked about.
    bool HasTextObject(const TLXOTextObj* obj) const;
    // The first paragraph of the first block that has one.
    TParagraph* GetFirstPar() const;
    // The plain body remembered by GetOrAddBlock.
    TLXORTFDataBlock* CurrentBodyBlock() const { return FCurrentBody; }
    void ForgetCurrentBody() { FCurrentBody = nullptr; }
    // ---- Page layout state ----
    // No block is laid out while this is above 0.
    int32_t FormatLockCount = 0;
    // Set when a pass ended with "Page too small"; cleared when a pass
    // starts.
    bool PageTooSmall = false;
    // A partial pass of the body runs (or its result stands).
    bool PartialPass = false;
    // Floating objects the paragraph formatter collected in this pass.
    std::vector<TLXOTextObj*> FloatingObjects;
    // The page index at which the active section started (-1 none).
    int32_t SectionStartPage = -1;
    // The number of the first page ("\pgnstart" of RTF).
    int32_t StartPageNumber = 1;
    // The height (twips) kept for a footer of the last page.
    int32_t LastPageFooterReserve = 0;
    // The number of a paragraph's first lines a heading keeps with it
    // (lxofKeepOutlineWithNext).
    int32_t OutlineKeepLines = 2;
    // Whether the header or footer of the last page query came from
    // OnGetSpecialText; cleared when a last-page footer search finds none.
    bool SpecialTextFromEvent = false;
    bool LastPageFooter = false;

    // Generation marks of a load: blocks made while marking carry the
    // generation number.
    void MarkLoadGeneration();
    // Both act only while marking; DiscardNewBlocks frees the blocks of
    // this generation.
    void FinishLoadGeneration(bool deleteOld, bool deleteNew);
    void DiscardNewBlocks();
    bool MarkingGeneration() const { return FMarking; }
    uint32_t Generation() const { return FGeneration; }

    // ---- Life cycle ----
    // Frees every block and section page setup; with ClearStyles also the
    // variables and the properties' tables (unless locked); with ClearHeader
    // resets Header. NewProps without both ClearStyles and ClearHeader
    // raises before anything changes. Notifies 1013 first and 1014 last.
    void Clear(bool clearStyles, bool clearHeader, bool newProps);
    // From another document: Clear, then a copy of every block.
    void Assign(const platform::TPersistent* source) override;
    // The document is being freed: blocks and paragraphs skip the upkeep
    // that asks the (already gone) descendant.
    bool Destroying() const { return FDestroying; }

    // The object the view made the document for (nil when none).
    platform::TPersistent* GetOwner() const { return FOwner; }

    // ---- Printing and typing ----
    // The print options the editor publishes, owned by the document.
    TLXOPrintParameter* PrintParameter() const { return FPrintParameter.get(); }
    // The print jobs running on the document: every editor showing it counts
    // its BeginPrint and EndPrint here too.
    int32_t PrintJobs = 0;
    // Set by every input, cleared when a text is loaded.
    bool TypedSinceLoad = false;
    // The document changed since it was loaded or saved: set by the editor
    // (SetModified) and by the rulers after a change; nothing else reads or
    // clears it.
    bool Modified = false;
    // The pages (numbers from 1) typed input asks the views to lay out
    // again with notification 1032; -1 and -1 when none.
    int32_t PartialReformatFirst = -1;
    int32_t PartialReformatLast = -1;

    // ---- Events ----
    // The two measure-page events (the second asked only while the first
    // changed nothing).
    TLXOMeasurePageEvent OnMeasurePage;
    TLXOMeasurePageEvent OnMeasurePage2;
    TLXOOnGetSpecialTextEvent OnGetSpecialText;
    TLXOOnRequestStyleEvent OnRequestStyle;
    TLXORequestHTTPStringEvent OnRequestHTTPString;
    TLXORequestHTTPStringEvent OnRequestHTTPString2;
    TLXORequestHTTPImageEvent OnRequestHTTPImage;
    TLXORequestHTTPImageEvent OnRequestHTTPImage2;
    TLXOPrepareImageforSavingEvent OnPrepareImageforSaving;
    TLXOPrepareImageforSavingEvent OnPrepareImageforSaving2;
    TLXOAfterImageSavingEvent OnAfterImageSaving;
    TLXOBeforeLoadEvent OnBeforeLoad;
    TLXOAfterLoadEvent OnAfterLoad;
    TLXOBeforeWriteEvent OnBeforeWrite;
    TLXODrawHookEvent OnDrawHook;
    // Paints the marker of a report band line in place of the page
    // painter's own: (engine, canvas, paint modes, kind 0 a band, 1 the
    // closing band of a group, 2 a collapsed group, rectangle, paragraph).
    std::function<void(TLXORTFEngineBasis* engine, platform::TCanvas* canvas, uint32_t modes,
                       int32_t kind, const platform::TRect& rect, TParagraph* par)>
        OnPaintReportBand;
    TLXOStatusEvent OnStatus;
    TLXOStatusEvent OnTraceFormat;
    TLXOHyphenateEvent OnHyphenate;
    TLXOAllowEvent OnAllow;
    // Asked by the cursor before it changes its work block.
    TLXOBlockChangeEvent OnBlockChange;

    // Set by the application (through the editor) during a mail merge to stop
    // it after the current field; the merge clears it when it starts.
    bool AbortMailMerge = false;

    // A document-level paragraph reference that removal of the paragraph
    // (or of an ancestor) clears.
    TParagraph* RememberedPar = nullptr;

  private:
    friend class TLXORTFDataBlock;
    void FreeAllBlocks();
    // Builds a record of Kind for Par (not a caret record).
    std::unique_ptr<TLettrixUndoObject> MakeUndoRecord(TParagraph* par, int32_t kind,
                                                       int32_t captionKind);
    TLXORTFDataBlock* ReadBlockWith(platform::TStream& stream, TLXOCustomTextReader& reader,
                                    const TLXOLoadCallback& callback, intptr_t userValue,
                                    bool newBlock);
    void InsertLoadedAtCaret(TLXORTFDataBlock* loaded, TParagraph* par, int32_t pos,
                             bool overwriteParAttr, TLXOCustomTextReader* reader);

    TLXOUndoStack* FSharedUndo = nullptr;
    std::unique_ptr<TLXOUndoStack> FOwnUndo;
    // Identities of freed text objects (never dereferenced).
    std::vector<const TLXOTextObj*> FDeletedObjects;
    int32_t FUndoDisabled = 0;
    int32_t FParUndoSuspended = 0;
    int32_t FUndoGroupDepth = 0;
    bool FUndoJustFinished = false;
    // Where AddUndoOfTextFrom's record starts its copy; -1 outside it.
    int32_t FUndoTextFrom = -1;
    bool FRecordIntoRedo = false;
    bool FTextTouched = false;
    bool FAppliedChange = false;
    uint8_t FLoadStatus = 0;
    // The document's own Undo or Redo is running.
    bool FDocUndoing = false;

    platform::TPersistent* FOwner;
    std::vector<TLXORTFEngineBasis*> FEngines;
    std::vector<std::string> FTagNames;
    TLXORTFProps* FProps = nullptr;
    std::vector<std::unique_ptr<TLXORTFProps>> FOwnedProps;
    uint32_t FPropsBit = 0;
    bool FReformatNeeded = false;
    int32_t FUpdateCount = 0;
    bool FOutlineMode = false;
    TLXORTFDataBlock* FCurrentBody = nullptr;
    uint32_t FGeneration = 0;
    bool FMarking = false;
    bool FDestroying = false;
    bool FStatusStarted = false;
    uint64_t FLastTick = 0;
    bool FTraceStarted = false;
    uint64_t FLastTraceTick = 0;
    // Declared so that they go in this order: label sheet, sections, the
    // default section page setup, Header, variables.
    std::unique_ptr<TLXORTFExtraDataCollection> FVariables;
    std::unique_ptr<TTextHeader> FHeader;
    std::unique_ptr<TLXORTFSectionProps> FDefaultSection;
    std::vector<std::unique_ptr<TLXORTFSectionProps>> FSections;
    // The sections by id (ids are given by GetSectionProps only).
    std::unordered_map<int32_t, TLXORTFSectionProps*> FSectionIndex;
    int32_t FSectionCounter = 0;
    int32_t FActiveSectionID = 0;
    std::unique_ptr<TLXOLabelDef> FLabelDef;
    std::unique_ptr<TLXOOwnedCharAttrInterface> FWritingAttrs;
    std::unique_ptr<TLXOOwnedCharAttrInterface> FDefaultAttrs;
    std::unique_ptr<TLXOFont> FFont;
    std::unique_ptr<TLXOObjectList> FObjects;
    std::unique_ptr<TLXOObjectEnv> FObjectEnv;
    std::vector<std::unique_ptr<TCharacterAttr>> FSpecialText;
    // Freed after the blocks, whose paragraphs keep its markers in step.
    std::unique_ptr<TLXORTFDataCursor> FCursor;
    std::unique_ptr<TLXOPrintParameter> FPrintParameter;
    bool FIgnoreNumberingStyles = false;
    int32_t FCharLimit = 0;
};

}  // namespace richtext
