// The view engine base: binds a view to a document and its cursor, shows one
// of its blocks, loads and saves through it, answers protection questions
// and declares what the painting engine fills in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"
#include "platform/system/set.h"
#include "platform/system/streams.h"

namespace platform {
class TCanvas;
}

namespace richtext {

class TLXORTFDataBlock;
class TParagraph;
class TLXOTextObj;
class TLXOObject;
enum class TLXOTextObjType : uint8_t;
enum class TLXOPagePropertyKind : uint8_t;
enum class TLXOPagePropertyRange : uint8_t;

// An embedded object that painted itself onto an engine's screen: where (in
// window pixels), and on which canvas. Owned by the engine's list.
struct TLXODrawRect {
    platform::TRect Rect;
    TLXOObject* Object = nullptr;
    platform::TCanvas* Canvas = nullptr;
};

enum class TLXOEditOption : uint8_t {
    // Tables: borders and column borders may be dragged.
    lxoTableResizing = 1,
    lxoTableColumnResizing = 2,
    lxoTableRowResizing = 3,
    // A paragraph style applied clears the paragraphs' own attributes.
    lxoClearAttrOnStyleChange = 4,
    lxoNoAutoWordSelection = 5,
    lxoObjectMoving = 6,
    // Objects: resize handles on the sides, at the top and bottom, at the
    // corners (aspect kept), and selecting objects by a click.
    lxoObjectResizingWidth = 7,
    lxoObjectResizingHeight = 8,
    lxoObjectResizingKeepRatio = 9,
    lxoObjectSelecting = 10,
    lxoObjectDeletion = 11,
    lxoSpreadsheetCursorMovement = 12,
    // The window does not scroll across or down.
    lxoNoHorzScrolling = 14,
    lxoNoVertScrolling = 15,
    lxoActivateUndo = 17,
    lxoActivateUndoHotkey = 18,
    // Undo records what it undoes so that it can be redone.
    lxoActivateRedo = 19,
    lxoActivateRedoHotkey = 20,
    lxoMoveCPOnPageUpDown = 21,
    // Typing: no new paragraphs outside tables; Enter in a table row
    // splits the table instead of adding a row.
    lxoNoEditOutsideTable = 22,
    lxoBreakTableOnReturnInRow = 23,
    lxoDontSelectCompleteField = 26,
    lxoSelectCompleteFieldAlsoWhenInside = 27,
};
using TLXOEditOptions = platform::TSet<TLXOEditOption, 32>;

enum class TLXOEditOptionEx : uint8_t {
    lxoDisableSelection = 0,
    lxoAllowCursorInRow = 4,
    // A click in a cell's selection zone does not select the cell: the
    // zone counts as the row's bottom border.
    lxoIgnoreSingleCellSelection = 9,
    // Scrolling to the caret scrolls by its line, not by a margin.
    lxoScrollLineWise = 10,
    lxoNoAutoWordStartEndFieldSelection = 7,
    lxoRepaintOnFieldMove = 12,
    // Typing measures the whole paragraph, not only around the caret.
    lxoDisableFastInitOnTyping = 13,
    lxoDisableXPosLineUpDown = 22,
    lxoDontPreserveObjectsAgainstDeletion = 29,
};
using TLXOEditOptionsEx = platform::TSet<TLXOEditOptionEx, 32>;

// What protection forbids at a place.
enum class TLXOProtectedModeItem : uint8_t {
    lxoNoOverwrite = 0,
    lxoNoInsertPar = 1,
    lxoNoInsertChar = 2,
    lxoNoDeletePar = 3,
    lxoNoDeleteChar = 4,
};
using TLXOProtectedMode = platform::TSet<TLXOProtectedModeItem, 8>;

// The protection options of a view.
enum class TProtectPropItem : uint8_t {
    ppProtected = 0,
    ppHidden = 1,
    ppParProtected = 2,
    ppProtectSelectedTextToo = 3,
    ppDontProtectAttributes = 4,
    ppDontUseAttrOfProtected = 5,
    ppNoEditAfterProtection = 6,
    ppNoEditBeforeProtection = 7,
    ppInsertBetweenProtectedPar = 8,
    ppAllExceptForEditFields = 9,
    ppNoNewParagraphsInEditFields = 10,
    ppIsMergedText = 11,
    ppIsInsertpoint = 12,
    ppInsertpointKeepStructure = 13,
    ppIsBookmark = 14,
    ppBookmarkKeepStructure = 15,
    ppIsHyperlink = 16,
    ppIsTextObject = 17,
    ppIsTextObjectCustom = 18,
    ppIsImageObject = 19,
    ppProtectionTextObjects = 20,
    ppIsInvisible = 21,
    ppAllowEditAtTextEnd = 22,
    ppCheckAllText = 23,
};
using TProtectProp = platform::TSet<TProtectPropItem, 32>;

// Display options of a view; lxoTraditionalMisspellMarkers is set at
// creation.
enum class TLXOViewOption : uint8_t {
    lxoTraditionalMisspellMarkers = 0,
    // Formatting marks: paragraph ends, page breaks, soft line breaks,
    // spaces, no-break spaces and tabs.
    lxoShowCR = 1,
    lxoShowFF = 2,
    lxoShowNL = 3,
    lxoShowSPC = 4,
    lxoShowHardSPC = 5,
    lxoShowTAB = 6,
    // Paragraph ends are marked outside table cells only.
    lxoShowCRButNotInCells = 7,
    // No marker at the paragraphs that start a section.
    lxoDontDrawSectionMarker = 8,
    // Single underlines are drawn with a hairline.
    lxoDrawFineUnderlines = 9,
    // Painting: no selected object while the control lacks the focus; no
    // spelling marks; the page number in the gap before each page.
    lxoHideSelectionNonFocussed = 20,
    lxoDisableMisspellMarkers = 21,
    lxoShowPageNRinGap = 22,
    // The line below the last paragraph of the block with the caret.
    lxoNoEndOfDocumentLine = 10,
    // The calculation names and commands of paragraphs are shown.
    lxoShowParCalcNames = 11,
    lxoShowParCalcCommands = 12,
    // Screen painting: no selection; header and footer lines; table grid
    // lines; no hot styles; margin lines; no page frames; headers and
    // footers in their own colours in the page layouts.
    lxoHideSelection = 13,
    lxoDrawHeaderFooterLines = 14,
    lxoShowGridlines = 15,
    lxoDisableHotStyles = 16,
    lxoDrawPageMarginLines = 17,
    lxoDontPaintPageFrame = 18,
    lxoDontGrayHeaderFooterInLayout = 19,
    // The engine paints through a buffer of its own instead of the shared
    // one; the pages repeat endlessly downwards.
    lxoUseOwnDoubleBuffer = 24,
    lxoInfiniteTextArea = 25,
    // No anchor line and sign for positioned objects.
    lxoDontDrawObjectAnchors = 28,
    // The desktop centres its rows of pages in a wider window.
    lxoCenterPaintPages = 27,
    // The editor: a view that loses the focus to another editor repaints
    // when it hides its selection then; no page hint while scrolling.
    lxoHideSelectionNonFocussedAndInactive = 23,
    lxoDontDisplayScrollPageHint = 26,
};
using TLXOViewOptions = platform::TSet<TLXOViewOption, 32>;
enum class TLXOViewOptionEx : uint8_t {
    // Web addresses in the text are detected and shown as links.
    lxoUnderlineWebLinks = 0,
    // Named character styles are not merged into the characters' looks.
    lxoDisableCharacterStyles = 1,
    // The looks of special text (hot styles) are not applied.
    lxoDisableAllSpecialAttributes = 2,
    // Table-of-contents text is drawn black.
    lxoDisableColorInTableOfContents = 3,
    // The table, row or cell of the caret is shown as selected.
    lxoShowCurrentTableAsSelected = 4,
    lxoShowCurrentRowAsSelected = 5,
    lxoShowCurrentCellAsSelected = 6,
    // Selections are not filled beyond the selected characters.
    lxoDontExtendSelectionToRightMargin = 7,
    // The row of the caret is inverted (except protected cells with the
    // second option).
    lxoInvertActiveRow = 8,
    lxoInvertActiveRowExceptForProtected = 9,
    // Anchors of positioned text boxes, and of other positioned objects,
    // are shown whether or not the object is selected.
    lxoAlwaysDrawTextboxAnchors = 14,
    lxoAlwaysDrawImageAnchors = 15,
    // The thumbnail view shows page numbers and no caret.
    lxoAutoThumbnailMode = 13,
};
using TLXOViewOptionsEx = platform::TSet<TLXOViewOptionEx, 16>;

// When paragraphs are spell-checked: while they are measured, while they
// are painted, or while measured once the text has been typed in.
enum class TLXOSpellCheckStrategie : uint8_t {
    lxospCheckInInit = 0,
    lxospCheckInPaint = 1,
    lxospCheckInInitAndPaint = 2,
};

class TLXORTFEngineBasis;
class TLXOCustomRTFControl;
class TLXORTFDataCollection;
class TLXORTFDataCursor;
class TLXORTFProps;
class TLXOCustomTextReader;
class TLettrixReaderWriterClass;
// Asked when the caret leaves (Enter false) or enters an edit field; a set
// Abort refuses the move.
using TLXOEditFieldFocusEvent =
    std::function<void(TLXORTFEngineBasis* sender, const std::string& InspName, bool Enter,
                       TLXOTextObj* FieldObject, bool& Abort)>;
// Asked after the built-in protection test; may change the answer.
using TLXOCheckProtectedEvent =
    std::function<void(TLXORTFEngineBasis* sender, TParagraph* par, int32_t posinpar,
                       TLXOProtectedMode& protection, bool checkClearSelection)>;
// Called for every paragraph the engine measures: (the engine's owner, the
// engine, the paragraph, its block).
using TLXOInitializeParEvent =
    std::function<void(platform::TComponent* owner, TLXORTFEngineBasis* engine, TParagraph* par,
                       TLXORTFDataBlock* block)>;
// A hook around the making of the engine's own document.
using TLXOEngineHook = std::function<void(TLXORTFEngineBasis* engine)>;
// The after-load call-back a load hands on to the document.
using TLXOEngineLoadCallback = std::function<void(
    intptr_t userValue, TLXORTFDataCollection* document, platform::TStream* stream,
    TLXORTFDataBlock*& block, bool newBlock, TLXOCustomTextReader* reader)>;

// A view of a document: binds itself to a document on first use (a
// document assigned to it, the one of a source control, or its own),
// registers with it and hears its notifications, chooses the block it
// shows, loads and saves through the document's readers and writers,
// answers protection questions and measures paragraphs' paddings. The base
// is a component without a window: Repaint does nothing here.
//
// Ownership: owns its own document, its own properties and its placed-object
// entries (not the objects); an assigned document, assigned properties, the
// shown block, the editor, parent and source controls are references.
// Threading: used on the user-interface thread.
// Failures: EnableProtection without a matching DisableProtection raises
// platform::Exception "too many EnableProtection()!"; errors of readers,
// writers and the document pass on.
class TLXORTFEngineBasis : public platform::TComponent {
  public:
    // "AUTO" load and save formats, write option word 48, reader defaults 0,
    // ViewOptions {lxoTraditionalMisspellMarkers}, no placed objects.
    explicit TLXORTFEngineBasis(platform::TComponent* owner);
    // Forgets its placed objects (they lose their link to this engine),
    // leaves the document it is registered with, gives the cursor up when
    // it is the cursor's engine, then frees its own document and its own
    // properties (first taken from the assigned document that uses them).
    ~TLXORTFEngineBasis() override;
    std::string ClassName() const override { return "TLXORTFEngineBasis"; }

    // Nothing in the base: the engine has no window.
    virtual void Repaint() {}

    // --- Virtual operations, in slot order ---
    // Clear and set the flag that says this engine owns the document's
    // cursor; the cursor calls them when another engine takes the caret.
    virtual void DetachCursor() { FOwnsCursor = 0; }
    virtual void AttachCursor() { FOwnsCursor = 1; }
    // Whether the engine shows the block (the base shows none).
    virtual bool IsBlockShown(TLXORTFDataBlock* block) {
        (void)block;
        return false;
    }
    // Receives every notification of the document (codes 1000 to 1041);
    // Obj is the code's object or nil. The base repaints on 1000, forgets a
    // shown block that left the document on 1014 and shows the body again
    // on 1015 when it showed a body block; other codes are ignored.
    virtual void Notify(int32_t code, platform::TObject* obj);
    // Leaves an assigned document (unregistering) or frees the own one;
    // forgets the shown block. Own properties stay until destruction.
    virtual void ReleaseRTFData();
    // Lets every placed object paint itself again into its rectangle moved
    // by (Dx, Dy); true when at least one painted, false without a canvas.
    virtual bool PaintPlacedObjects(platform::TCanvas* canvas, int32_t dx, int32_t dy);
    // Measures a paragraph for layout. The base (which a measuring engine
    // calls first) marks the paragraph for a spell check at paint time when
    // the strategy asks so, calls the two paragraph hooks, sets the
    // paragraph's four paddings in layout units, and clears its measuring
    // mark (state bit 4). The positions are the measuring engine's.
    virtual void MeasureParagraph(TLXORTFDataBlock* block, TParagraph* par, int32_t firstPosition,
                                  int32_t lastPosition);
    // After a complete layout of the displayed block: the text every
    // page-count field keeps (and a save writes) becomes the one a painted
    // page shows for the new page count. The base engine shows no field
    // texts and so keeps none.
    virtual void KeepPageCountTexts() {}
    // The text and size (in/out, device units) of a text object; the base
    // engine answers an empty text and 16 x 16.
    virtual std::u16string GetTextObjText(TLXOTextObj* obj, TParagraph* par, int32_t& width,
                                          int32_t& height) {
        (void)obj;
        (void)par;
        width = 16;
        height = 16;
        return std::u16string();
    }
    // Lays the document out again: nothing while the document's update
    // lock is held; a shown block other than the plain body alone; else
    // every block is marked for layout (with ReMeasure every paragraph for
    // measuring, else with ReCheckSpelling for a spell check), the body is
    // laid out, then every header, footer, footnote and owner-selected
    // block on the page of the document's page set-up.
    virtual void ReformatAll(bool ReMeasure, bool ReCheckSpelling);
    // Spell-checks a paragraph; true when a word was replaced. The base
    // checks nothing.
    virtual bool SpellCheckParagraph(TParagraph* par, bool noReplace) {
        (void)par;
        (void)noReplace;
        return false;
    }
    // The reader class for a stream and format string (the document's
    // choice with the engine's file extension), and the writer class.
    virtual const TLettrixReaderWriterClass* SelectReaderFor(platform::TStream* stream,
                                                             const std::string& format);
    virtual const TLettrixReaderWriterClass* SelectWriterFor(const std::string& format);
    // The protection answer for a character of Par, or for Par itself when
    // Posinpar is negative; empty while protection is disabled.
    virtual TLXOProtectedMode CheckProtection(TParagraph* par, int32_t posinpar,
                                              bool checkClearSelection);

    // --- The document ---
    // Binds an outside document and/or properties (not owned) and registers
    // with the document. Nothing when both are nil, or when a document is
    // given while the engine already owns one.
    void AssignRTFData(TLXORTFDataCollection* doc, TLXORTFProps* props);
    // A source control, an assigned or an own document exists (none made).
    bool HasRTFData() const;
    // The bound document, made on first use: the assigned one, the source
    // control's, the own one, one the before-create hook assigns, else a
    // new own document (with the assigned properties, or own properties and
    // the after-properties hook; then the after-document hook). The engine
    // registers with it once.
    TLXORTFDataCollection* GetRTFData();
    TLXORTFDataCursor* GetCursor();
    // The document's remembered plain body, else the body block (made when
    // missing).
    TLXORTFDataBlock* GetBodyBlock();
    TLXORTFDataBlock* GetDisplayedBlock() const { return FDisplayedBlock; }
    TParagraph* GetDisplayedFirstPar();
    // Shows Block: nothing when it is shown already. A block (not nil)
    // sends 1006 to the document's engines and its kind and range are
    // remembered; 1021 with this engine follows in any case.
    void SetDisplayedBlock(TLXORTFDataBlock* block);
    // Shows no block, without notifying (the block is gone).
    void ForgetDisplayedBlock() { FDisplayedBlock = nullptr; }
    TLXOPagePropertyKind DisplayedKind() const { return FDisplayedKind; }
    TLXOPagePropertyRange DisplayedRange() const { return FDisplayedRange; }
    // The caret's block (nil without a document); moving the caret into a
    // block when a document exists or a block is given.
    TLXORTFDataBlock* GetCursorBlock();
    void SetCursorBlock(TLXORTFDataBlock* block);
    // When the caret is neither in the shown block nor in a body block, the
    // caret goes to the body and the writing attributes are read again:
    // true; else false.
    bool ReturnToBody();

    // --- Controls ---
    // Another control whose document this engine shows (not owned).
    TLXOCustomRTFControl* SourceControl() const { return FSourceControl; }
    void SetSourceControl(TLXOCustomRTFControl* control) { FSourceControl = control; }
    // The editor that hears loads and saves, and the parent control that
    // stands in for it; neither owned.
    void SetEditor(TLXOCustomRTFControl* editor) { FEditor = editor; }
    void SetParentControl(TLXOCustomRTFControl* parent) { FParent = parent; }
    TLXOCustomRTFControl* GetEditor() const { return FEditor ? FEditor : FParent; }

    // --- Options ---
    TLXOViewOptions GetViewOptions() const { return FViewOptions; }
    void SetViewOptions(const TLXOViewOptions& value);
    TLXOViewOptionsEx GetViewOptionsEx() const { return FViewOptionsEx; }
    void SetViewOptionsEx(const TLXOViewOptionsEx& value);
    // Cleared when the view options change: the next screen paint rebuilds
    // its buffer.
    bool DesktopBufferValid() const { return FDesktopBufferValid != 0; }
    void SetDesktopBufferValid(bool valid) { FDesktopBufferValid = valid ? 1 : 0; }
    // The palette colour of Index when a document exists and the index is
    // not 0 or the default is "no colour"; else Default.
    platform::TColor GetPaletteColor(int32_t index, platform::TColor defaultColor);

    // --- Loading and saving ---
    // Loads Stream through the document (an empty format: LoadFormat) with
    // the reader defaults, the shown block as target and the last file's
    // folder as base path; "-zap1" or "-zap2" in the format first narrow
    // 16-bit input to its bytes. The editor hears 2 before and 3 after
    // (not when an error passes). After a load the body is shown when
    // nothing (or a block that left the document) was shown.
    bool LoadFromStream(platform::TStream& stream, bool insert, const std::string& format,
                        bool keepInCell, TLXOCustomTextReader* reader, intptr_t item,
                        const TLXOEngineLoadCallback& callback);
    // Writes the shown block (nil: the body) through the document (an empty
    // format: SaveFormat); the editor hears 4 before and 5 after.
    bool SaveToStream(platform::TStream& stream, const std::string& format);
    // Writes the selection; no listener calls.
    bool SaveSelectionToStream(platform::TStream& stream, const std::string& format);
    // Stores the folder of the last file without one trailing separator.
    void SetBasePath(const std::string& path);
    const std::string& BasePath() const { return FBasePath; }

    // --- Protection ---
    // Nested suspension of protection checks. EnableProtection without a
    // matching DisableProtection raises "too many EnableProtection()!".
    void DisableProtection() { ++FProtectionCounter; }
    void EnableProtection();
    bool ProtectionDisabled() const { return FProtectionCounter >= 1; }
    // Whether a child of Par (with OnlySelected only the selected ones) or a
    // child of such a child holds text that may not be deleted.
    bool ContainsProtection(TParagraph* par, bool OnlySelected);
    // The opening object of the innermost pair of the given kinds that is
    // open at (Par, Pos), searching backwards through the block; nil when
    // none.
    TLXOTextObj* FindOpenPair(TParagraph* par, int32_t pos,
                              platform::TSet<TLXOTextObjType, 16> types);
    // 0 when a paragraph is missing or the two lie in different blocks; 1
    // when the new place lies after the current one (or equals it), else 2.
    int32_t CompareDirection(TParagraph* curPar, TParagraph* newPar, int32_t curPos,
                             int32_t newPos);

    // Placed objects. AddPlacedObject records an object that painted itself
    // on this engine's screen; an object placed on another engine is dropped
    // there first. RemovePlacedObject drops every entry of Obj (from the
    // last down; a failing step skips its entry); ClearPlacedObjects drops
    // them all. A dropped object loses its link to the engine.
    void AddPlacedObject(const platform::TRect& rect, TLXOObject* obj, platform::TCanvas* canvas);
    void RemovePlacedObject(TLXOObject* obj);
    void ClearPlacedObjects();
    int32_t PlacedObjectCount() const { return static_cast<int32_t>(FPlacedObjects.size()); }
    const TLXODrawRect& PlacedObjects(int32_t index) const {
        return *FPlacedObjects[static_cast<size_t>(index)];
    }

    bool OwnsCursor() const { return FOwnsCursor != 0; }
    // Changes made through the model record undo entries.
    bool UndoActive() const { return EditOptions.Contains(TLXOEditOption::lxoActivateUndo); }

    TLXOEditOptions EditOptions;
    TLXOEditOptionsEx EditOptionsEx;
    // The selection's common character attributes are not completed from
    // the document's default attributes.
    bool KeepsDefaultAttrsOutOfSelection = false;
    TProtectProp ProtectedProp;
    TLXOSpellCheckStrategie SpellCheckStrategie = TLXOSpellCheckStrategie::lxospCheckInInit;
    // Embedded objects that ask for it (IsPlacedObject) are recorded as
    // placed when they paint themselves on this engine.
    bool UsePlacedObjects = false;
    TLXOCheckProtectedEvent OnCheckProtection;
    TLXOEditFieldFocusEvent OnEditFieldFocus;
    // The paragraph hooks MeasureParagraph calls: the public one, then the
    // editor's.
    TLXOInitializeParEvent OnBeforeInitializePar;
    TLXOInitializeParEvent EditorInitializePar;
    // The document hooks: before a document is made (it may assign one),
    // after own properties were made, after the own document was made.
    TLXOEngineHook BeforeCreateRTFData;
    TLXOEngineHook AfterCreateRTFProps;
    TLXOEngineHook AfterCreateRTFData;

    // Format strings and what loads and saves hand on: the write option
    // word (48) and 16-bit write value (0), the reader option word, 16-bit
    // reader value and 32-bit reader value (all 0), the file extension for
    // the format choice and the name of the last loaded file.
    std::string LoadFormat = "AUTO";
    std::string SaveFormat = "AUTO";
    uint32_t WriteOptions = 48;
    uint16_t WriteValue = 0;
    uint32_t ReaderOptions = 0;
    uint16_t ReaderSetting = 0;
    int32_t ReaderValue = 0;
    std::string FileExtension;
    std::string LastFileName;
    // Set while the editor reads or writes the clipboard: a text loaded
    // then is not laid out again as a whole.
    bool ClipboardOperation = false;

  private:
    // The ANSI narrowing of "-zap1" / "-zap2": nil when the format asks for
    // neither.
    static std::unique_ptr<platform::TMemoryStream> Narrowed(platform::TStream& stream,
                                                             const std::string& format);
    void NotifyEditor(int32_t state);

    std::vector<std::unique_ptr<TLXODrawRect>> FPlacedObjects;
    int32_t FProtectionCounter = 0;
    uint8_t FOwnsCursor = 0;
    TLXOCustomRTFControl* FSourceControl = nullptr;
    TLXOCustomRTFControl* FEditor = nullptr;
    TLXOCustomRTFControl* FParent = nullptr;
    TLXORTFDataCollection* FAssignedDoc = nullptr;
    TLXORTFProps* FAssignedProps = nullptr;
    std::unique_ptr<TLXORTFDataCollection> FOwnDoc;
    std::unique_ptr<TLXORTFProps> FOwnProps;
    bool FRegistered = false;
    TLXORTFDataBlock* FDisplayedBlock = nullptr;
    // Body, all pages (0) until a block is shown.
    TLXOPagePropertyKind FDisplayedKind{};
    TLXOPagePropertyRange FDisplayedRange{};
    TLXOViewOptions FViewOptions;
    TLXOViewOptionsEx FViewOptionsEx;
    uint8_t FDesktopBufferValid = 0;
    std::string FBasePath;
};

}  // namespace richtext
