// The rich-text editor control: the window that shows one document through
// its painting engine, hands its own page setup, variables and print
// options to the document, hears the document's notifications, and queues
// the work that need not happen at once as delayed updates posted to its
// own window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/printers.h"
#include "platform/system/set.h"
#include "platform/system/strings.h"
#include "platform/ui/dragdrop.h"
#include "platform/ui/menus.h"
#include "richtext/editor/caret.h"
#include "richtext/editor/drawframe.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfcontrol.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/document.h"
#include "richtext/model/startup.h"
#include "richtext/model/textobj.h"

namespace richtext {

class TCharacterAttr;
class TLXOFont;
class TLettrixBasicEnviroment;
class TLXOCurrentWritingmodeAttrInterface;
class TLXOCursorCharAttrInterface;
class TLXOTAttrEmulator;
class TLXOObjectEnv;
class TLXOTextFinder;
class TLXORTFStyleCollection;
class TLXORTFNumberStyleCollection;
class TLXOSelectedTextAttrInterface;
class TLXOObject;
class TLXOMMInsertTextContents;
class TLXOTextStyle;
class TLXOPrintParameter;
class TLXORTFBlobContents;
class TLXORTFExtraDataCollection;
class TTextHeader;
class TLXORTFSectionProps;
struct TLXOPageHoverRects;

// Delayed-update codes (posted as WM_USER+21; codes 1 to 200 are queued at
// most once until performed).
namespace UpdateCode {
constexpr int32_t Reformat = 1;
constexpr int32_t Arrange = 2;
constexpr int32_t Repaint = 3;
constexpr int32_t AttrChanged = 4;
constexpr int32_t Selection = 5;
constexpr int32_t Caret = 6;
constexpr int32_t UndoState = 7;
constexpr int32_t NeedFocus = 8;
constexpr int32_t Arranged = 9;
constexpr int32_t CaretMoved = 10;
constexpr int32_t Scrolled = 11;
constexpr int32_t ScrollRange = 13;
constexpr int32_t Notify1028 = 14;
constexpr int32_t TextLoaded = 15;
constexpr int32_t PartialReformat = 16;
constexpr int32_t CheckBody = 18;
constexpr int32_t ScrollBars = 19;
constexpr int32_t DoResize = 20;
constexpr int32_t ObjectSelection = 21;
constexpr int32_t LastFileNameChanged = 52;
constexpr int32_t ModifiedChanged = 53;
constexpr int32_t ReformatLoaded = 54;
constexpr int32_t LastPending = 200;
// Scrolling while the mouse selects beyond the window edge or pans.
constexpr int32_t ScrollUp = 201;
constexpr int32_t ScrollDown = 202;
constexpr int32_t ScrollLeft = 203;
constexpr int32_t ScrollRight = 204;
}  // namespace UpdateCode

// The private message of delayed updates: Code and Param in its two
// parameters.
constexpr uint32_t WM_LXO_UPDATE = platform::WM_USER + 21;

// The clipboard options that decide about the caret: it stays shown under
// a selection; the caret does not follow the mouse while text is dragged.
enum class TLXOClipboardOption : uint8_t {
    lxoDontHideCaret = 0,
    lxocoDontMoveCursorDuringDrag = 1,
    // Text dragged to another editor leaves the source editor.
    lxocoAlwaysDeleteInDragSource = 2,
    // Text is not dragged within one editor; not from other editors.
    lxocoNoInternalDragAndDrop = 3,
    lxocoNoDragAndDropFromOutside = 4,
    // Cut, copy and paste: formats not pasted, formats not copied, and how
    // pasted text is taken.
    lxocoDontPasteLRX = 5,
    lxocoDontPasteRTF = 6,
    lxocoDontPasteANSI = 7,
    lxocoDontPasteUNICODE = 8,
    lxocoDontPasteHTML = 9,
    lxocoPasteHTMLWhenAvailable = 10,
    lxocoDontPasteGraphics = 11,
    lxocoDontCopyRTF = 12,
    lxocoDontCopyANSI = 13,
    lxocoDontCopyUNICODE = 14,
    lxocoDontCopyLETTRIX = 15,
    lxocoDontAutoAppendSpace = 16,
    lxocoPasteAsNestedTable = 17,
    lxocoDontPasteFonts = 18,
    lxocoDontPasteFontSizes = 19,
    lxocoDoNotUseInsertMode = 20,
    lxocoDontCopyProtectedText = 21,
    lxocoDontCopyProtectedAttribute = 22,
    lxocoAlwaysCopyImagesEmbedded = 23,
    lxocoAlsoCopyHTML = 24,
    lxocoAlsoPasteRTFVariables = 25,
    lxocoDontPasteWhenTextIsSelected = 26,
    lxocoPastedANSIDoesNotInheritParAttr = 27,
};
using TLXOClipboardOptions = platform::TSet<TLXOClipboardOption, 32>;

// What a file dropped on the editor becomes when it is a picture: linked
// instead of embedded; a movable object anchored to its paragraph or to
// the page at the drop point; such an object without text wrapping.
enum class TLXOAcceptFilesOption : uint8_t {
    lxoDropCreatesLinkedImage = 0,
    lxoDropCreatesMovableParObject = 1,
    lxoDropCreatesMovablePageObject = 2,
    lxoDropCreatesNoWrapImage = 3,
};
using TLXOAcceptFilesOptions = platform::TSet<TLXOAcceptFilesOption, 8>;

// What SetupPrinter is about to change: paper size, orientation, paper bin
// and duplex mode.
enum class TLXOSetupPrinterField : uint8_t {
    lxoPageSize = 0,
    lxoOrientation = 1,
    lxoPaperTay = 2,
    lxoDuplexMode = 3,
};
using TLXOSetupPrinterFields = platform::TSet<TLXOSetupPrinterField, 8>;

// The editor's member of the engine's EditOptionsEx: no caret is shown. The
// engine keeps the set and does not read this member itself.
constexpr TLXOEditOptionEx lxoDisableCaret = static_cast<TLXOEditOptionEx>(1);
// The editor's member of EditOptionsEx: the first letter of a sentence is
// made upper case when its word is closed.
constexpr TLXOEditOptionEx lxoAutoCaptitalize = static_cast<TLXOEditOptionEx>(30);
// The editor's members of EditOptionsEx read by its column and cell
// operations: inserting a column only splits combined cells; combined
// cells stay as merged continuations.
constexpr TLXOEditOptionEx lxoAllowSplitOfCombinedCellsOnly = static_cast<TLXOEditOptionEx>(25);
constexpr TLXOEditOptionEx lxoKeepCellsWhenCombiningCells = static_cast<TLXOEditOptionEx>(26);
// The editor's member of EditOptionsEx: the caret stays in the body; headers,
// footers and other blocks are not entered.
constexpr TLXOEditOptionEx lxoDisableEditOfNonBodyDataBlocks = static_cast<TLXOEditOptionEx>(6);

// The editor's members of the engine's EditOptions read by its keyboard and
// mouse input: Tab adds a row behind the last cell; the cursor stays in
// insert mode; typed web and mail addresses become links; no scrolling
// while the mouse selects beyond the window edge.
constexpr TLXOEditOption lxoAutoInsertRow = static_cast<TLXOEditOption>(13);
constexpr TLXOEditOption lxoAlwaysInsert = static_cast<TLXOEditOption>(16);
constexpr TLXOEditOption lxoNoAutoScroll = static_cast<TLXOEditOption>(24);
constexpr TLXOEditOption lxoAutoDetectHyperlinks = static_cast<TLXOEditOption>(25);
// The editor's members of EditOptionsEx read by its keyboard input: Tab
// moves between merge fields; Tab into a cell does not select its text; the
// keyboard's code page is not adopted for typed text.
constexpr TLXOEditOptionEx lxoTABMovesToNextEditField = static_cast<TLXOEditOptionEx>(2);
constexpr TLXOEditOptionEx lxoDontSelectCellOnSpreadsheetMovement =
    static_cast<TLXOEditOptionEx>(3);
constexpr TLXOEditOptionEx lxoDisableAutoCharsetSelection = static_cast<TLXOEditOptionEx>(5);

// The editor's members of the engine's options read by its clicks and its
// wheel: a double click in the margin selects the page; a double click
// above (below) a page's body creates its header (footer); the context
// menu leaves the word under the mouse alone (the mouse-down offers it
// instead); a click on a section link of the page gap opens the section's
// page set-up; Ctrl+wheel zooms.
constexpr TLXOEditOption lxoSelectPageOnDblClick = static_cast<TLXOEditOption>(28);
constexpr TLXOEditOptionEx lxoDblClickCreateHeaderFooter = static_cast<TLXOEditOptionEx>(14);
constexpr TLXOEditOptionEx lxoDontTriggerPopupInContextEvent = static_cast<TLXOEditOptionEx>(15);
constexpr TLXOEditOptionEx lxoTriggerOpenDialogForSectionProps = static_cast<TLXOEditOptionEx>(16);
constexpr TLXOEditOptionEx lxoZoomWithMouseWheel = static_cast<TLXOEditOptionEx>(17);
// The editor's members of the engine's options read by its mouse: a row
// border is dragged only with Ctrl held; a column border drag changes the
// one cell only (Ctrl turns it round); dragged widths are written as
// percentages; text objects may be moved and selected by the mouse; a
// caret preview follows the mouse.
constexpr TLXOEditOptionEx lxoTableRowResizingWithCTRL = static_cast<TLXOEditOptionEx>(21);
constexpr TLXOEditOption lxoTableOneCellResizing = static_cast<TLXOEditOption>(29);
constexpr TLXOEditOptionEx lxoAlwaysColWidthPC = static_cast<TLXOEditOptionEx>(20);
constexpr TLXOEditOptionEx lxoTextObjectMoving = static_cast<TLXOEditOptionEx>(18);
constexpr TLXOEditOptionEx lxoTextObjectSelecting = static_cast<TLXOEditOptionEx>(19);
constexpr TLXOViewOptionEx lxoCursorPreview = static_cast<TLXOViewOptionEx>(12);

// The kinds of in-text objects a click may act on (ClickableCodes).
using TLXOTextObjTypes = platform::TSet<TLXOTextObjType, 16>;

// What SaveToFile is about to overwrite a file with.
enum class TLXOSaveToFileState : uint8_t {
    lxoInSaveTextToFile = 0,
    lxoInSaveSelectionToFile = 1,
};

class TLXOCustomRtfEdit;
using TLXOSpellHandler = std::function<void(TLXOCustomRtfEdit* Editor, int32_t Code)>;
using TLXOBeforeOverwriteFileEvent =
    std::function<void(platform::TObject* Sender, const std::string& FileName,
                       const std::string& FormatString, TLXOSaveToFileState State, bool& Abort)>;
using TLXODataObjectEvent =
    std::function<void(platform::TObject* Sender, TLXORTFDataCollection*& RTFDataObject,
                       TLXORTFProps*& RTFPropsObject)>;
using TLXOPaintPageHintEvent = std::function<void(
    platform::TObject* Sender, platform::TCanvas* toCanvas, platform::TPoint TopRight,
    int32_t PageNr, int32_t PageCount, std::string& DisplayStr, bool& Ignore)>;
using TLXOEditFieldFocusEditorEvent =
    std::function<void(platform::TObject* Sender, const std::string& InspName, bool Enter,
                       TLXOTextObj* FieldObject, bool& Abort)>;
using TLXOLeaveRTFDataBlockEvent =
    std::function<void(platform::TObject* Sender, TLXORTFDataBlock* FromBlock,
                       TLXORTFDataBlock* ToBlock, bool& Allowed)>;
using TLXOBeforeInitializeParEvent =
    std::function<void(platform::TObject* Sender, TLXORTFEngineBasis* RTFEngine,
                       TLXORTFDataBlock* RTFDataBlock, TParagraph* par)>;
using TLXONewRTFDataBlockEvent =
    std::function<void(platform::TObject* Sender, TLXORTFDataBlock* RTFDataBlock)>;
using TLXOOpenDialogEvent = std::function<void(platform::TObject* Sender,
                                               TLXOCustomRtfEditDialog DiaType, bool& ResultValue)>;
using TLXOEditBoxChangeSizeEvent = std::function<void(platform::TObject* Sender, int32_t& NewWidth,
                                                      int32_t& NewHeight, bool& Change)>;
using TLXODelayedUpdateEvent =
    std::function<void(platform::TObject* Sender, int32_t& Code, intptr_t Param)>;
using TLXOUpdateExternScrollbarEvent =
    std::function<void(platform::TObject* Sender, platform::TScrollStyle ScrollBar, int32_t Range,
                       int32_t Page, int32_t Pos)>;
using TLXOAbortEvent = std::function<void(platform::TObject* Sender, bool& Abort)>;
using TLXOEditStateChangedEvent = std::function<void(
    platform::TObject* Sender, bool SelectionMarked, bool ClipboardNotEmpty, int32_t Contents)>;
using TLXOTextObjClickEvent = std::function<void(platform::TObject* Sender, TLXOTextObj* pobj,
                                                 TLXOObject* obj, bool& ignore)>;
using TLXOClickEvent = std::function<void(TLXOCustomRtfEdit* Sender, int32_t PageNo, int32_t X,
                                          int32_t Y, bool& Ignore)>;
using TLXOHyperLinkEvent = std::function<void(platform::TObject* Sender, const std::string& text,
                                              const std::string& url, int32_t IgnoredNumber)>;
using TLXOTestForLinkEvent = std::function<void(platform::TObject* Sender, TParagraph* par,
                                                int32_t& posinpar, int32_t& len, bool& IsLink)>;
using TLXOMouseDownWordEvent = std::function<void(
    platform::TObject* Sender, platform::TMouseButton Button, platform::TShiftState Shift,
    int32_t X, int32_t Y, TParagraph* par, int32_t posinpar, int32_t CPPos, int32_t len,
    std::string& text, uint32_t& CharAttr, bool& Abort)>;
using TLXOClickCreateHeaderFooterEvent = std::function<void(
    platform::TObject* Sender, TLXOPagePropertyKind Kind, TLXOPagePropertyRange& Range)>;

// The editor control.
//
// Ownership: owns its painting engine, paper list, page setup (Header),
// variables, print options, detached text (RTFText) and font; the engine
// owns the document unless one was supplied through
// OnInitializeRTFDataObject. Listener collections, the linked view, the
// source editor and the edit-box links are references.
// Threading: the user-interface thread only; CurrentEditor is one
// process-wide reference without a lock.
// Failures: notification 1040 on an editor that may not be edited (outside
// the thumbnail view) raises platform::Exception "The text is locked";
// PaintPageTo with a nil canvas raises "Canvas may not be nil!";
// CreateObjectFromFile passes on the error of a failing load after freeing
// the object. Nothing leaves the destructor.
class TLXOCustomRtfEdit : public TLXOCustomRTFControl, public platform::TDropTarget {
  public:
    explicit TLXOCustomRtfEdit(platform::TComponent* owner);
    // An editor without owner that performs every delayed update at once
    // (hidden auxiliary editors).
    static std::unique_ptr<TLXOCustomRtfEdit> CreateOffscreen();
    ~TLXOCustomRtfEdit() override;
    std::string ClassName() const override { return "TLXOCustomRtfEdit"; }

    // ---- The control base ----
    TLXORTFDataCollection* GetDataCollection() override;
    TLXORTFEnginePaint* GetPaintEngine() override { return FPaintEngine.get(); }
    // Every listener collection hears State.
    void NotifyListeners(int32_t state) override;

    // ---- Virtual operations (in slot order) ----
    // Applies the paragraph style of Name (found, else added; "" no style)
    // to the selected paragraphs or the caret's, in a new undo step.
    virtual void ApplyParStyle(const std::string& name);
    virtual void DoBeforeInitializePar(TLXORTFEngineBasis* engine, TParagraph* par,
                                       TLXORTFDataBlock* block);
    // The cursor's block, else the displayed block.
    virtual TLXORTFDataBlock* GetActiveBlock();
    virtual void DoLeaveRTFDataBlock(TLXORTFDataBlock* toBlock, bool& allowed);
    virtual void SetReadonly(bool value) { FReadonly = value; }
    virtual bool GetReadonly() const { return FReadonly && !ReadOnlyOverride; }
    // Only with a document: a change is stored and posts update 53.
    virtual void SetModified(bool value);
    virtual bool GetModified();
    virtual void DoChangeZooming();
    virtual void DoEditFieldFocus(const std::string& inspName, bool enter, TLXOTextObj* field,
                                  bool& abort);
    // Queues a delayed update (see the .cpp for the rules).
    // Spell commands: 0 the spell dialog, 1 the thesaurus, 2 start, 3 stop
    // and 5 restart checking as the text is typed. True when a spell
    // handler (the editor's, else the environment's) was called.
    virtual bool SpellCheckCommand(int32_t kind);
    virtual void PostUpdate(int32_t code, intptr_t param = 0);
    virtual bool CanEdit() { return !GetReadonly(); }
    virtual bool CanEditEx() { return true; }
    virtual void DoPaint();
    virtual void PaintPageHint();
    virtual void BeforeEnginePaint(platform::TBitmap* buffer);
    virtual void AfterEnginePaint();
    virtual void DoAfterPaint();
    // The document's notification Code (1000 to 1041), which a case may set
    // to 0 (handled).
    virtual void DataNotification(int32_t& code, platform::TObject* obj);
    virtual void FocusLost();
    virtual void FocusGained();
    virtual void DoChangeSelection();
    virtual void DoChangeCursorPos();
    virtual void DoEditStateChanged(bool selectionMarked, bool clipboardNotEmpty, int32_t contents);
    virtual void DoUndoStateChanged();
    virtual void UpdateScrollBars(bool horizontal);
    virtual void ProcessUpdate(int32_t code, intptr_t param);
    // After an edit: reformat, attributes and caret queued, repaint.
    virtual void ChangeApplied();
    // After typed input the engine laid out and invalidated itself (in
    // place, or by asking for a partial or complete pass): attributes and
    // caret queued, nothing laid out or repainted again.
    void TypedInputApplied();
    virtual void ShowCursor() { PostUpdate(UpdateCode::Caret); }
    virtual void DoParAttrChanged() {}
    virtual void DoCharAttrChanged() {}
    // False while hidden or without OnOpenDialog; else its answer.
    virtual bool OpenDialog(TLXOCustomRtfEditDialog dialog);
    // A value from a toolbar control (Kind by reference): handed to
    // ToolValueHook when one is set.
    virtual void ApplyToolValue(platform::TObject* sender, uint8_t& kind, int32_t value,
                                const std::string& text) {
        if (ToolValueHook) ToolValueHook(sender, kind, value, text);
    }
    std::function<void(platform::TObject* Sender, uint8_t& Kind, int32_t Value,
                       const std::string& Text)>
        ToolValueHook;
    // The indent step of the list commands and the indent of new numbering
    // styles (twips).
    int32_t NumberingIndent = kNumberingIndent;
    virtual void DoPrepareImageForSaving(TLXORTFDataCollection* rtfData,
                                         TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                                         bool& dontSave);
    virtual void DoAfterImageSaving(TLXORTFDataCollection* rtfData, TLXOCustomTextWriter* writer,
                                    TLXOTextObj* textObject);
    virtual void DoRequestHTTPImage(TLXORTFDataCollection* rtfData, TLXOCustomTextReader* reader,
                                    const std::string& loadPath, const std::string& url,
                                    TLXOTextObj* textObject, bool& ok);
    virtual void DoRequestHTTPString(TLXORTFDataCollection* rtfData, TLXOCustomTextReader* reader,
                                     const std::string& loadPath, const std::string& url,
                                     std::string& loadedString, bool& ok);
    // Listeners hear 6 when Always or focused.
    virtual void FocusChanged(bool always);
    // Re-arranges and repaints at once (nothing under the update lock).
    virtual void RepaintAll();
    // Option bits: 1 clear first, 2 the screen fonts, 4 the document's
    // fonts, 8 insert at the top, 16 a separator after the document's
    // fonts, 32 no names starting with "@". Answers the number of
    // document fonts added (the separator counted).
    virtual int32_t GetFontNames(platform::TStrings& list, int32_t options);
    // ClearEx(false, false, false).
    virtual void Clear();
    // Empties the body block and its first paragraph's attributes, scrolls
    // to the top and repaints.
    virtual void ResetBody();
    // Looks, options and paint hooks of Source (nothing for nil); the
    // looks and format options only when the two show different documents.
    virtual void AssignViewSettings(TLXOCustomRtfEdit* source);
    // The whole displayed text through the engine; true when written.
    virtual bool SaveToStream(platform::TStream& stream, const std::string& formatStr);
    // Reads Stream (a format string holding ":" is a file name and stands
    // for its extension): inserted when the document has text, else
    // replacing it; cleared first when asked. True when read.
    virtual bool LoadFromStream(platform::TStream& stream, const std::string& formatStr,
                                bool clearFirst);
    virtual bool SaveSelectionToStream(platform::TStream& stream, const std::string& formatStr);
    // Inserts Stream at the caret in place of the selection; false without
    // a caret paragraph or when nothing could be read.
    virtual bool InsertFromStream(platform::TStream& stream, const std::string& formatStr);
    // Writes the whole text (or the selection) to FileName; an empty or
    // "AUTO" format takes the file's extension. BeforeOverwriteFile may
    // refuse. The file is replaced only by a complete save: a save that
    // fails or raises leaves an existing file as it was. Raises
    // EFCreateError when the file cannot be made.
    virtual bool SaveToFile(const std::string& fileName, bool selectionOnly,
                            const std::string& formatStr);
    // Reads FileName, inserted into a document with text, else replacing
    // it (its page setup too unless "-ignorepagesize"). Raises EFOpenError
    // when the file cannot be opened; the screen cursor is restored.
    virtual bool LoadFromFile(const std::string& fileName, bool clearFirst,
                              const std::string& formatStr);
    // The whole text (or the selection) as a string; CellSelectionAsText
    // adds bit 23 to the engine's write options for the save.
    virtual bool SaveToString(const std::string& formatStr, bool selectionOnly, std::string& text,
                              bool cellSelectionAsText);

    // ---- Operations ----
    // The embedded-object class for the file's extension makes an object
    // for the document (nil when there is none); it loads the file when it
    // exists (LinkOnly: only its name is kept as stream name). A failing
    // load frees the object and passes the error on.
    std::unique_ptr<TLXOObject> CreateObjectFromFile(const std::string& fileName, bool linkOnly);
    // Paints page entry PageIndex with the engine's page painter; false
    // outside the entries.
    bool PaintPageTo(int32_t pageIndex, int32_t x, int32_t y, int32_t width, int32_t height,
                     platform::TCanvas* canvas, TLXOPaintModes modes, int32_t xRes, int32_t yRes);
    // A named view: 0 to -4 set what the others return to (the automatic
    // zoom kind and the page layout), -10 to -20 set word wrap, layout,
    // columns and zoom together; any other code is a zoom percentage.
    void SetViewPreset(int32_t code);
    void BeginKeepScroll();
    void EndKeepScroll(bool restore);
    void AutoSizeEditBox();
    TLXORTFDataBlock* GetCursorBlock();
    TLXORTFDataBlock* GetDisplayedBlock();
    void RequestRepaint();
    bool IsUpdatePending(int32_t code) const;
    void ClearPendingUpdates();
    void UpdateScrollBar(bool horizontal);
    void ProcessMessagesGuarded();
    // The canvas immediate painting uses: the paint buffer's during an
    // engine paint, else the control's.
    platform::TCanvas& GetCanvas();
    // Starts the one-shot timer (800 ms) for a delayed repaint; reason 17
    // refreshes a linked view; kReasonCaretPreview ends the caret preview
    // after 100 ms.
    static constexpr int32_t kReasonCaretPreview = 100;
    void StartDelayTimer(int32_t reason);

    // ---- Editing interface: document, engine and cursor ----
    TLXORTFDataCollection* GetRTFData() { return GetDataCollection(); }
    TLXORTFEnginePaint* GetEngine() { return FPaintEngine.get(); }
    // The document's cursor (the document is made on first use).
    TLXORTFDataCursor* GetCursor();
    // The environment of the document's properties; raises "No Lettrix
    // Enviroment created!" without one.
    TLettrixBasicEnviroment* GetEnviroment();
    // The engine's body block; raises "The text has no body yet" without
    // one.
    TLXORTFDataBlock* GetBodyBlock();
    TParagraph* GetFirstDisplayedPar();
    // A displayed block, a cursor block and a caret paragraph made sure of
    // (updates 1, 3 and 7); true when a caret paragraph exists.
    bool CheckHasBody();
    // Raises "Undefined ActiveText - please use CheckHasBody()" without an
    // active block.
    void CheckActiveText();
    // The caret paragraph (after CheckHasBody when there was none); raises
    // "The ActiveParagraph has not been set. Please use CPPosition".
    virtual TParagraph* ActiveParagraph();
    // The caret paragraph after CheckHasBody; nil when none.
    TParagraph* CurrentParagraph();
    void SetActivePar(TParagraph* par);
    TLXOObjectEnv* GetObjectEnv();
    TLXOTextFinder* GetTextFinder();
    // Nil without a document.
    TLXORTFStyleCollection* GetStyleCollection();
    TLXORTFNumberStyleCollection* GetNumberStyleCollection();
    // From the document's font list and palette ("" and 0 without one).
    std::string GetFontName(int32_t index);
    platform::TColor GetColor(int32_t index);

    // ---- Caret and selection by offset and by paragraph ----
    int32_t GetCPPosition() { return GetCPTextPos(); }
    void SetCPPosition(int32_t offset);
    // The caret's offset from the start of the active text; 0 without a
    // caret paragraph.
    virtual int32_t GetCPTextPos();
    // The caret's offset from the first character of its page; the text
    // offset when the page is unknown.
    virtual int32_t GetCPPagePos();
    int32_t GetCPPosInPar();
    void SetCPPosInPar(int32_t pos);
    // The character at the caret (13 at a paragraph end), before it (13 at
    // a paragraph start); 0 without a caret paragraph.
    char GetCPChar();
    char GetCharBeforeCP();
    // The engine's caret move of Kind (the engine's kMove constants).
    bool MoveCursor(uint8_t kind, bool select);
    // One position or one line; true when the caret moved.
    bool CPMoveNext();
    bool CPMovePrev();
    bool CPMoveDown();
    bool CPMoveUp();
    // The attribute word at the caret (at a paragraph end the next
    // paragraph's first character's; 0 when none). The setter writes it in
    // place without undo, and nothing at a paragraph end.
    uint32_t GetCPAttrWord();
    void SetCPAttrWord(uint32_t word);
    // The caret's line as 8-bit text.
    std::string GetCPLineText();
    // The page entry showing the caret (-1 without a caret paragraph).
    int32_t GetCPPageNumber();
    // Scrolls to page entry PageNo and puts the caret on its first text.
    void GotoPage(int32_t pageNo);
    // The caret on its page in twips (left; top of its line); -1 unknown.
    int32_t GetCPPageX();
    int32_t GetCPPageY();
    // The selected text as 8-bit text in the engine's code page.
    std::string GetSelText();
    // A non-empty selection exists.
    bool HasSelection();
    // The selection's start offset, else the caret's; remembered.
    int32_t GetSelStart();
    int32_t GetSelLength();
    void SetSelPosLen(int32_t start, int32_t length, bool repaint);
    void SelectAll() { SetSelPosLen(0, 2147483647, false); }
    // Removes the selection; true (and an invalidate) when there was one.
    bool HideSelection();
    // Deletes the selection (a selection of some cells of a table only
    // while a cut runs); ChangeApplied in any case; true when something
    // was deleted. Flag goes to the document's delete.
    virtual bool ClearSelection(bool flag);
    // Replaces the selection (or inserts at the caret) by plain 8-bit text
    // and selects what was inserted; nothing when protection refused the
    // deletion.
    void SetSelText(const std::string& text);
    // Set while a cut to the clipboard runs: ClearSelection then deletes
    // cell selections too.
    bool CutRunning = false;
    // Toggles the cell of Par (nil: the caret's cell) in the cell
    // selection; without Add, or when the selection lies elsewhere, the
    // cell alone becomes selected. Nothing outside tables. Repaints.
    void SelectCell(TParagraph* par, bool add);
    // The text object (an opening object with its pair) that the selection
    // covers exactly; nil when none.
    TLXOTextObj* GetSelectedObject();
    // Window pixels from the selection's start to its end, the end widened
    // by the character there; left and right ordered. Without a selection
    // the caret's character; an empty rectangle when nothing is shown.
    platform::TRect GetSelectionRect();
    // Binds the editor to Document (not owned; it must outlive the binding;
    // nil: an own document made on first use): the engine leaves its
    // document (an own one is freed), the body of the new one is shown and
    // holds the caret. A view showing this editor follows to it.
    virtual void SetRTFData(TLXORTFDataCollection* document);
    // The engine leaves its document (an own one is freed); the next use
    // makes a new own one.
    virtual void ResetEngine();
    // The cursor's table drag-line paragraph and the paragraph being
    // resized with the mouse; nil without a document.
    TParagraph* GetDragLinePar();
    void SetDragLinePar(TParagraph* par);
    TParagraph* GetMouseSizePar();
    void SetMouseSizePar(TParagraph* par);
    // The engine's page-flip flag.
    bool IsPageFlipView() const { return FPaintEngine->PageFlip; }

    // ---- Text input ----
    // 8-bit text typed at the caret (8, 13, 12 and 127 act as keys).
    void InputString(const std::string& text);
    // Wide text at the caret: runs of ordinary characters inserted whole,
    // 13 (a following 10 taken with it), 12, 127, 8 and 9 typed as keys.
    void InputWideString(const std::u16string& text);
    // The word that ends at the caret (8-bit); "" without a caret
    // paragraph. Its start, length and whether it follows a delimiter are
    // remembered.
    std::string GetWordBeforeCP();
    // Replaces that word by Text, the caret behind it; update 1 queued.
    void ReplaceWordBeforeCP(const std::string& text);
    // Set by the keyboard's word completion while a delimiter was just
    // typed: the word before it is meant. Set by ReplaceWordBeforeCP.
    bool CompletingWord = false;
    bool WordReplaced = false;

    // ---- Attributes at the caret ----
    // The cursor's writing-attribute and selected-text interfaces, the
    // document's default attributes.
    TLXOCurrentWritingmodeAttrInterface* GetWritingAttr();
    TLXOSelectedTextAttrInterface* GetSelectedTextAttr();
    TLXOOwnedCharAttrInterface* GetDefaultAttr();
    TLXOCursorCharAttrInterface* GetCPCharAttrInterface();
    TLXOTAttrEmulator* GetAttrEmulator();
    // With a selection the selected paragraphs' attribute (else the caret
    // paragraph's own); without, the writing attributes'. True when found.
    bool GetParAttr(int32_t code, int32_t& value);
    void SetParAttr(int32_t code, int32_t value);
    void DeleteParAttr(int32_t code);
    // The style name of the selection, the caret paragraph or the writing
    // attributes; "" when none.
    std::string GetCurrentStyleName();
    // The cursor's insert mode (true without a document).
    bool GetCPInserting();
    void SetCPInserting(bool flag);
    // Saves the writing attributes' character-attribute index; Pop puts the
    // last saved one back and drops it (nothing when none is saved).
    void PushWritingAttr();
    void PopWritingAttr();

    // ---- Change and state ----
    // Before a change: marks modified unless read-only; false when
    // read-only.
    virtual bool Changing();
    // Marks modified and fires OnChange.
    virtual void DoChange();
    void BeginUpdate();
    void EndUpdate();
    // The document's undo grouping.
    void BeginUndoGroup();
    void EndUndoGroup();
    // Reformats the whole displayed text (nothing under the update lock).
    void ReformatAll(bool reMeasure, bool repaint);

    // ---- Loading, saving, inserting and undo ----
    // Through a string stream: replacing everything (ReplaceAll) or at the
    // caret; an empty format is "AUTO".
    bool InsertText(const std::string& text, const std::string& formatStr, bool replaceAll);
    // Replaces the text, read in the engine's default load format.
    void SetAsString(const std::string& text);
    void InsertStringAuto(const std::string& text);
    // The whole text as plain 8-bit text in the engine's code page.
    void GetPlainText(std::string& text);
    // The document's last file name ("" without a document); a change
    // posts update 52 and fires OnChangeLastFileName.
    void SetLastFileName(const std::string& fileName);
    std::string GetLastFileName();
    // The folder of the last file loaded or saved (no trailing separator).
    const std::string& LastFolder() const { return FLastFolder; }
    // Empties the document: its styles and its header and footer blocks
    // kept when asked, the writing attributes reset to the defaults when
    // asked. Listeners hear 0 before and 1 after.
    void ClearEx(bool keepStyles, bool keepHeaderFooter, bool resetWritingAttr);
    // From another editor: its looks and options, then its whole text in
    // the native format, the block it showed shown again. Anything else
    // goes to the platform's Assign.
    void Assign(const platform::TPersistent* source) override;
    // The document's undo (redo) of its top level; true when something was
    // undone (redone). Undo puts a caret that fell to offset 0 back where
    // it was, as far as the text allows.
    bool Undo();
    bool Redo();

    // ---- Text objects, hyperlinks and merge fields (textobjects.cpp) ----
    // Flag bits of InsertObjectPair: 1 wrap the selection (selected again
    // afterwards), 2 an empty pair at the selection start and the selection
    // deleted, 4 the caret after the opening object (else after the
    // closing one), 8 markers before the opening and after the closing
    // object, 16 markers after the opening and before the closing object,
    // 32 a new paragraph when the caret paragraph holds objects of the
    // type, 64 indented by the nesting depth of code pairs.
    // Inserts an opening and a closing object of Type sharing Name and a
    // new tag, Source on the opening one, as one undo step; the opening
    // object, nil when nothing was inserted (a read-only editor).
    TLXOTextObj* InsertObjectPair(TLXOTextObjType type, const std::string& name, uint8_t flags,
                                  const std::string& source);
    // The opening object of Type whose pair encloses (Par, Pos); nil when
    // none. An opening object standing at Pos does not enclose it.
    TLXOTextObj* FindEnclosingTextObject(TParagraph* par, int32_t pos, TLXOTextObjType type);
    // The same for paired objects of any of Types (Par nil: the caret):
    // every enclosing opening object goes to List (when given), innermost
    // first, up to MaxCount (when above 0); the innermost is answered.
    TLXOTextObj* FindEnclosingTextObjects(TParagraph* par, int32_t pos, int32_t maxCount,
                                          const TLXOTextObjTypes& types,
                                          std::vector<TLXOTextObj*>* list);
    // The number of nested pairs of Type around the caret.
    int32_t CountEnclosingTextObjects(TLXOTextObjType type);
    TLXOTextObj* EnclosingTextObjectAtCP(TLXOTextObjType type);
    // The opening object of Type enclosing the character under a window
    // point; nil without a document or a hit. The Ex form also answers
    // the hit paragraph (nil for no hit) and position.
    TLXOTextObj* TextObjectAtPoint(int32_t x, int32_t y, TLXOTextObjType type);
    TLXOTextObj* TextObjectAtPointEx(int32_t x, int32_t y, int32_t& pos, TParagraph*& par,
                                     TLXOTextObjType type);
    // True when the character under a window point is an in-line text
    // object (Obj is it).
    bool ObjectAtPoint(int32_t x, int32_t y, TLXOTextObj*& obj);
    // The opening hyperlink object at or around the caret.
    TLXOTextObj* HyperlinkAtCP();
    // A selection that is exactly a link's text gets the new URL on both
    // of the link's objects; otherwise the selection (or an empty pair at
    // the caret) becomes a new link. The opening object.
    TLXOTextObj* SetHyperlink(const std::string& url);
    // An empty link at the caret (the selection removed) with Text typed
    // between its objects, the caret behind it.
    TLXOTextObj* InsertHyperlink(const std::u16string& text, const std::string& url);
    // Removes the link around the caret: its objects, and with WithText
    // its text too.
    void RemoveHyperlink(bool withText);
    // One single object of kind lxoobjTextObject at the caret.
    TLXOTextObj* InsertTextObject(const std::string& name, const std::string& source);
    // A merge-field pair at the caret (around the selection) with Text typed
    // between its objects; nil on a read-only editor. Raises "Cannot find
    // end tag!" when the pair came out without its closing object.
    TLXOTextObj* InsertMergeField(const std::string& name, const std::string& text,
                                  const std::string& source, int32_t iParam, uint8_t cParam);
    // The opening merge-field object at or around the caret; nil right
    // after a closing merge-field object.
    TLXOTextObj* MergeFieldAtCP(bool notAtCP);
    // The caret to the next (previous) merge field; Name is its name. When
    // there is none, or the focus event aborts, the caret stays where it
    // was and the answer is false.
    bool NextEditField(bool fromStart, std::string& name);
    bool PrevEditField(bool fromEnd, std::string& name);
    // With bit 6 of FieldOptions: fires the focus event when the caret
    // leaves or enters a merge field.
    virtual void CheckEditFieldFocus();
    virtual bool MergeText(const std::string& nameFilter, bool allBlocks);
    virtual bool MergeTextEx(const std::string& nameFilter, const std::string& secondFilter,
                             bool allBlocks);
    // Mail merge over the displayed block, or with bit 0 of Options every
    // body block and then every other non-empty block; true when text
    // changed.
    virtual bool MergeTextFields(const std::string& nameFilter, const std::string& secondFilter,
                                 int32_t options, TLXOTextObjType objType);
    virtual void DoMailMergeGetText(platform::TObject* sender, const std::string& fieldName,
                                    TLXOMMInsertTextContents* contents);
    // The object as an image at the caret; nil on a read-only editor.
    // Object is taken.
    virtual TLXOTextObj* InsertGraphic(TLXOObject* object);
    // Bit 1 keeps pictures out of a paste into a merge field, bit 2 lets it
    // keep merge fields, bit 6 switches edit-field tracking on; the mouse
    // and click handling read bits 0-4 and 7.
    uint8_t FieldOptions = 0;
    TLXOMailMergeGetTextEvent OnMailMergeGetText;

    // ---- Tables (tables.cpp) ----
    // Flag bits of AddTable: 1 borders, 2 a header row, 4 a footer row, 8
    // always a new table, 16 the caret into the first new cell, 32 a new
    // table at the end of the active text, 64 cells keep their own
    // character attributes. The callback gets the row kind (-1 header, -2
    // footer, else the data row number), the column from 1 and the cell.
    using TLXOTableCellCallback =
        std::function<void(intptr_t userData, int32_t rowKind, int32_t column, TParagraph* cell)>;
    // Rows of Cols cells in Style's look; the new table paragraph, or with
    // flag 16 the first new cell; nil for no rows. Raises "Undefined
    // ActiveText - please use CheckHasBody()" without an active text.
    TParagraph* AddTable(int32_t cols, int32_t rows, const TLXOTableCellCallback& cellCallback,
                         intptr_t userData, TLXOTextStyle* style, int32_t flags);
    // A table in the look of the caret paragraph, indents limited.
    TParagraph* InsertTable(int32_t cols, int32_t rows, bool borders);
    TParagraph* GetActiveTable();
    TParagraph* GetActiveRow();
    TParagraph* GetActiveCell();
    bool InTable() { return GetActiveCell() != nullptr; }
    // Fits the cell widths of every table; ToPercent turns absolute table
    // widths into shares of the width available to them.
    void AdjustTableWidths(bool toPercent);
    // Set by an AddTable cell callback to stop adding rows.
    bool AbortTable = false;
    // A table style the next AddTable applies (set by the command set).
    bool TableStylePending = false;
    std::string PendingTableStyle;

    // ---- Table and border operations (tables.cpp, borders.cpp) ----
    // Each answers whether something changed and ends with ChangeApplied
    // when it did; outside a table nothing changes.
    bool InsertRowBelow();
    bool InsertRowAbove();
    bool DeleteRow();
    bool DeleteColumn();
    bool InsertColumn(bool left);
    bool InsertColumnAtSelection(bool left);
    bool CombineSelectedCells();
    bool SelectRow();
    bool SelectCurrentCell();
    // Applies border and shading values of the two templates to the target
    // of Mode (0 the selection, 1 the caret paragraph, 2 its cell, 3 its
    // column, 4 its row, 5 the whole table, 6 the first, 7 the last, 8 the
    // odd, 9 the even rows); Flags choose what (see borders.cpp).
    bool ApplyBorders(TLXOTextStyle* inner, TLXOTextStyle* outer, int32_t flags, int32_t mode);
    bool SetOuterBorders(bool on, int32_t width, int32_t mode);
    bool SetInnerBorders(bool on, int32_t width, int32_t mode);

    void Invalidate() override;
    void Repaint() override;
    void SetFocus() override;
    void WndProc(platform::TMessage& message) override;

    // ---- State ----
    std::vector<TLXOEditBoxLinkCollection*>& Listeners() { return FListeners; }
    TLXOPaperDefinitionCollection* PaperDefinitions() { return FPaperDefinitions.get(); }
    // Before Loaded (or without a document) the editor's own copies; then
    // the document's. Setting Header while designing writes both.
    TTextHeader* Header();
    void SetHeader(const TTextHeader* header);
    TLXORTFExtraDataCollection* RTFVariables();
    TLXOPrintParameter* PrintParameter();
    TLXOFormatOptions FormatOptions();
    void SetFormatOptions(const TLXOFormatOptions& value);
    TLXOFormatOptionsEx FormatOptionsEx();
    void SetFormatOptionsEx(const TLXOFormatOptionsEx& value);
    TLXOFormatOptionsEx2 FormatOptionsEx2();
    void SetFormatOptionsEx2(const TLXOFormatOptionsEx2& value);
    TLXOWebPageFormat AsWebpage();
    void SetAsWebpage(const TLXOWebPageFormat& value);
    TLXOObjectWriteRTFModeGlobal WriteObjectMode();
    void SetWriteObjectMode(TLXOObjectWriteRTFModeGlobal value);
    TLXOOnRequestStyleEvent OnRequestStyle();
    void SetOnRequestStyle(const TLXOOnRequestStyleEvent& value);
    // Set at the end of Loaded unless designing.
    bool IsLoaded() const { return FLoadedState; }

    // ---- View properties ----
    // Held by the engine; a change queues the updates that show it (2
    // arrange, 3 repaint, 1 reformat) and the layout ones fire
    // OnChangeViewMode.
    int32_t Zooming() const { return FPaintEngine->GetZooming(); }
    void SetZooming(int32_t percent);
    // The engine's zoom factor in percent, rounded.
    int32_t GetZoomPercent() const;
    int32_t Resizing() { return FPaintEngine->GetResizing(); }
    void SetResizing(int32_t percent);
    int32_t XOffset() const { return FPaintEngine->XOffset; }
    void SetXOffset(int32_t twips) { SetOffset(FPaintEngine->XOffset, twips); }
    int32_t YOffset() const { return FPaintEngine->YOffset; }
    void SetYOffset(int32_t twips) { SetOffset(FPaintEngine->YOffset, twips); }
    int32_t YOffsetNormal() const { return FPaintEngine->YOffsetNormal; }
    void SetYOffsetNormal(int32_t twips) { SetOffset(FPaintEngine->YOffsetNormal, twips); }
    int32_t XBetween() const { return FPaintEngine->XBetween; }
    void SetXBetween(int32_t twips) { SetOffset(FPaintEngine->XBetween, twips); }
    int32_t YBetween() const { return FPaintEngine->YBetween; }
    void SetYBetween(int32_t twips) { SetOffset(FPaintEngine->YBetween, twips); }
    // Leaving lxoAutoZoomAdjustColumnCount sets PageColumns to 1.
    TLXOAutoZoom AutoZoom() const { return FPaintEngine->AutoZoom; }
    void SetAutoZoom(TLXOAutoZoom value);
    // A page layout (above lxolayExtendedPageGap) ends word wrapping.
    TLXOLayoutMode LayoutMode() const { return FPaintEngine->LayoutMode; }
    void SetLayoutMode(TLXOLayoutMode value);
    int32_t PageColumns() const { return FPaintEngine->PageColumns; }
    void SetPageColumns(int32_t count);
    // Read and written without any update.
    int32_t GetPageColumnsRaw() const { return FPaintEngine->PageColumns; }
    void SetPageColumnsRaw(int32_t count) { FPaintEngine->PageColumns = count; }
    // The same value again does nothing; else the pages are collected and
    // arranged again and painted.
    platform::TColor PaperColor() const { return FPaintEngine->PaperColor; }
    void SetPaperColor(platform::TColor c) { SetDesktopLook(FPaintEngine->PaperColor, c); }
    platform::TColor ColorDesktop() const { return FPaintEngine->ColorDesktop; }
    void SetColorDesktop(platform::TColor c) { SetDesktopLook(FPaintEngine->ColorDesktop, c); }
    platform::TColor ColorDesktopTo() const { return FPaintEngine->ColorDesktopTo; }
    void SetColorDesktopTo(platform::TColor c) { SetDesktopLook(FPaintEngine->ColorDesktopTo, c); }
    bool DeskGradientHorizontal() const { return FPaintEngine->DeskGradientHorizontal; }
    void SetDeskGradientHorizontal(bool value);
    TLXOViewOptions ViewOptions() const { return FPaintEngine->GetViewOptions(); }
    void SetViewOptions(const TLXOViewOptions& value);
    TLXOViewOptionsEx ViewOptionsEx() const { return FPaintEngine->GetViewOptionsEx(); }
    void SetViewOptionsEx(const TLXOViewOptionsEx& value);
    TLXOHideTableBordersMode HideTableBorders() const { return FPaintEngine->HideTableBorders; }
    void SetHideTableBorders(TLXOHideTableBordersMode value) {
        FPaintEngine->HideTableBorders = value;
    }
    TLXOEditBoxModes EditBoxModes() const { return FPaintEngine->EditBoxModes; }
    void SetEditBoxModes(const TLXOEditBoxModes& value);
    // Text wrapped at the window: lxoemLimitTextWidth in EditBoxModes.
    // Switching it on leaves a page layout for lxolayNormal; either way the
    // text is reformatted.
    bool WordWrap() const;
    void SetWordWrap(bool value);
    int32_t GetScrollX() const { return FPaintEngine->HorzScrollPos(); }
    void SetScrollX(int32_t pixels);
    int32_t GetScrollY() const { return FPaintEngine->VertScrollPos(); }
    void SetScrollY(int32_t pixels);
    int32_t GetCurrentPage() { return FPaintEngine->GetCurrentPage(); }
    // At least 0.
    void SetCurrentPage(int32_t index);
    // In page-flip view showing another editor's document, that editor's.
    int32_t GetPageCount() const;
    // The looks of special text, entries of the document's table: a set
    // value is assigned to the entry.
    TCharacterAttr* InsertPointAttr();
    TCharacterAttr* HyperlinkTextAttr();
    TCharacterAttr* BookmarkTextAttr();
    TCharacterAttr* SPANObjectTextAttr();
    TCharacterAttr* HiddenTextAttr();
    TCharacterAttr* AutomaticTextAttr();
    TCharacterAttr* ProtectedTextAttr();
    TCharacterAttr* FieldObjectTextAttr();
    void SetInsertPointAttr(const TCharacterAttr* value);
    void SetHyperlinkTextAttr(const TCharacterAttr* value);
    void SetBookmarkTextAttr(const TCharacterAttr* value);
    void SetSPANObjectTextAttr(const TCharacterAttr* value);
    void SetHiddenTextAttr(const TCharacterAttr* value);
    void SetAutomaticTextAttr(const TCharacterAttr* value);
    void SetProtectedTextAttr(const TCharacterAttr* value);
    void SetFieldObjectTextAttr(const TCharacterAttr* value);
    // The header, variables and looks are not stored in the form.
    bool AllowMultiView = false;
    // Asked for spell commands before the environment's handler.
    TLXOSpellHandler SpellHandler;
    bool SpellAsYouGo() const { return FSpellAsYouGo; }
    TLXORTFBlobContents* RTFText() { return FRTFText.get(); }
    TLXOCaret* Caret() { return FCaret.get(); }
    // lxoDisableCaret is in the engine's EditOptionsEx.
    bool IsCaretDisabled() const;
    TLXOFont* Font() { return FFont.get(); }
    bool DocumentBound() const { return FDocumentBound; }
    bool Offscreen() const { return FOffscreen; }
    bool Destroying() const { return FDestroying; }
    // The clipboard formats registered by the constructor, in order:
    // "LETTRIX Format", "HTML Format", "Rich Text Format", "LETTRIX_X_Format".
    const std::array<uint32_t, 4>& ClipboardFormats() const { return FClipboardFormats; }
    int32_t UpdateLock = 0;
    int32_t KeepScrollLock() const { return FKeepScrollLock; }
    // The scroll-bar scales of the last UpdateScrollBar.
    float HorzScrollScale() const { return FScrollScale[0]; }
    float VertScrollScale() const { return FScrollScale[1]; }
    bool DelayTimerRunning() const { return FTimerId != 0; }
    // The engine's read-only override (Readonly then reads false).
    bool ReadOnlyOverride = false;

    // Published properties of this Part and the editor's own view flags.
    TLXOTextObjTypes ClickableCodes;
    TLXOClipboardOptions ClipboardOptions;
    platform::TCursor HyperLinkCursor = platform::crArrow;
    platform::TCursor TextObjectCursor = platform::crHandPoint;
    bool WantReturns = true;
    bool ParentFont = true;
    bool Transparent = false;
    // Another editor whose document this one shows, and the view that shows
    // this one's (references).
    TLXOCustomRtfEdit* SourceEditor = nullptr;
    TLXOCustomRtfEdit* LinkedView = nullptr;
    // This editor shows Editor's document (nil: its own again); the source
    // refreshes this view when it loads a text or its selection changes.
    // The link is dropped when either editor goes.
    void SetSourceEditor(TLXOCustomRtfEdit* editor);
    // The document's special-text handler: assigning one makes the
    // document; clearing it without a document does nothing.
    TLXOOnGetSpecialTextEvent OnGetSpecialText();
    void SetOnGetSpecialText(const TLXOOnGetSpecialTextEvent& handler);

    // ---- Events ----
    platform::TNotifyEvent OnClear;
    platform::TNotifyEvent AfterLoadText;
    TLXONewRTFDataBlockEvent OnNewRTFDataBlock;
    platform::TNotifyEvent OnWorkOnTextChanged;
    TLXOPaintPageHintEvent OnPaintPageHint;
    platform::TNotifyEvent OnChangeZooming;
    TLXOEditFieldFocusEditorEvent OnEditFieldFocus;
    TLXOLeaveRTFDataBlockEvent OnLeaveRTFDataBlock;
    TLXOBeforeInitializeParEvent BeforeInitializePar;
    TLXODataObjectEvent OnInitializeRTFDataObject;
    TLXODataObjectEvent OnInitializedRTFData;
    TLXOOpenDialogEvent OnOpenDialog;
    TLXOPrepareImageforSavingEvent OnPrepareImageforSaving;
    std::function<void(TLXORTFDataCollection* RTFData, TLXOCustomTextWriter* Writer,
                       TLXOTextObj* TextObject)>
        AfterImageSaving;
    TLXORequestHTTPImageEvent OnRequestHTTPImage;
    TLXORequestHTTPStringEvent OnRequestHTTPString;
    TLXOEditBoxChangeSizeEvent OnEditBoxChangeWidth;
    TLXOEditBoxChangeSizeEvent OnEditBoxChangeHeight;
    TLXODelayedUpdateEvent OnDelayedUpdate;
    TLXODelayedUpdateEvent AfterDelayedUpdate;
    TLXOUpdateExternScrollbarEvent OnUpdateExternScrollbar;
    TLXOAbortEvent BeforeEditBoxNeedFocus;
    platform::TNotifyEvent OnChangeSelection;
    platform::TNotifyEvent OnChangeCursorPos;
    platform::TNotifyEvent OnUndoStateChanged;
    TLXOEditStateChangedEvent OnEditStateChanged;
    platform::TNotifyEvent OnChange;
    platform::TNotifyEvent OnChangeLastFileName;
    platform::TNotifyEvent OnChangeViewMode;
    TLXOBeforeOverwriteFileEvent BeforeOverwriteFile;
    // Unpublished: fired at the start of Resize.
    platform::TNotifyEvent OnBeforeResize;

    // ---- Keyboard input (keyboard.cpp) ----
    // Called when a word delimiter was typed: the word-completion hook
    // (when set) may replace the word and change LastChar, then, unless it
    // asked to ignore, AfterCompleteWordEvent.
    virtual void DoCompleteWord(char16_t& lastChar);
    // The ring of the last 40 typed characters: 0 is a separator that ends
    // what can be read, 8 drops the newest character.
    void PushTypedChar(char16_t ch);
    // The newest Count typed characters, oldest first, up to a separator;
    // a negative Count reads one word (stops at blanks and at "!(),?").
    std::u16string GetTypedChars(int32_t count) const;
    // The Back characters before the caret become an open hyperlink whose
    // target is its own text, the caret inside it before its closing
    // object; nothing when the caret is already in a link.
    void StartAutoLink(int32_t back);
    // Closes the link StartAutoLink opened: a closing punctuation mark
    // typed last moves behind it, an empty link loses its objects.
    void FinishAutoLink();
    // While set, keys are ignored.
    bool InputSuspended = false;
    // Set while a key is handled.
    bool InputActive() const { return FInputActive; }
    // The shift state of the last key-down (Shift, Alt and Ctrl only).
    platform::TShiftState KeyShiftState() const { return FKeyShiftState; }
    // An automatically made link is open for further typing.
    bool LinkTyping() const { return FLinkTyping; }
    // Set by the word-completion hook when it replaced the typed word.
    bool WordCorrected = false;
    // The hook of word completion (for the spell-checker bridge) and the
    // event that follows it.
    std::function<void(TLXOCustomRtfEdit* Editor, char16_t& LastChar, bool& Ignore)>
        WordCompletionHook;
    std::function<void(platform::TObject* Sender, char16_t& LastChar)> AfterCompleteWordEvent;

    // ---- Clipboard and dropped files (clipboard.cpp) ----
    // Pastes the richest format on the clipboard at the caret; Mode 0
    // normal, 1 plain (the caret's look, no pictures or fields), 2 only the
    // character styles kept. Security modes, options and protection end it
    // silently; a clipboard that cannot be read raises
    // platform::EClipboardException after the paste's last steps ran.
    virtual void Paste(int32_t mode = 0);
    // The selection (the whole text with All) in every enabled format, or
    // with lxoSecOnlyInternalClipboard only in the scrambled private one.
    // Nothing is put without a selection; AfterCopyToClipboard fires and
    // update 5 is posted in any case.
    virtual void CopyToClipboard(bool all = false);
    // Copies, then deletes the selection.
    virtual void CutToClipboard();
    // The engine's call for a pasted block before it is merged: the paste
    // mode's looks, then BeforePasteText.
    virtual void DoBeforePaste(TLXORTFDataCollection* pasted, TParagraph* first,
                               platform::TStream* stream, TLXOCustomTextReader* reader,
                               bool onlyBody, TLXORTFDataBlock*& block);
    // Files dropped on the window at a client point (AcceptFiles on):
    // the first one is inserted, as text or as a picture.
    void DropFiles(const std::vector<std::string>& fileNames, int32_t x, int32_t y);
    // The clipboard holds something Paste would take.
    bool CanPaste();
    bool AcceptFiles() const { return FAcceptFiles; }
    // A change registers (or unregisters) the window for dropped files.
    void SetAcceptFiles(bool value);
    // The paste mode of the running Paste (0 outside).
    int32_t PasteMode() const { return FPasteMode; }
    // Set while CutToClipboard runs.
    bool InCutToClipboard() const { return FInCut; }
    // Set while one of the editor's own input prompts is open.
    bool PromptOpen = false;
    TLXOSecurityModes SecurityOptions;
    TLXOAcceptFilesOptions AcceptFilesOptions;
    // Option words put in front of the editor's own for clipboard writes
    // and reads.
    std::string TextSaveFormatClipboard;
    std::string TextLoadFormatClipboard;
    std::function<void(platform::TObject* Sender, TLXORTFDataCollection* RTFData, TParagraph* par,
                       platform::TStream* Stream, TLXOCustomTextReader* Reader, bool OnlyBodyText,
                       TLXORTFDataBlock*& LoadedText)>
        BeforePasteText;
    // A picture a paste brings in: the handler may set TxtObj to nil (the
    // picture is dropped) or to an object of its own making (which the
    // document then owns, the old one is freed).
    std::function<void(platform::TObject* Sender, TLXORTFDataCollection* RTFData,
                       TLXOObject*& TxtObj)>
        BeforePasteImage;
    TLXOAbortEvent BeforeCopyText;
    TLXOAbortEvent BeforeCutText;
    std::function<void(platform::TObject* Sender, bool InCutToClipboard)> AfterCopyToClipboard;
    std::function<void(platform::TObject* Sender, const std::string& FileName, bool& Proceed)>
        OnDropFile;

    // ---- Printing (print.cpp) ----
    // Prints a page list ("1,3-5"), or "@@ODD@@", "@@EVEN@@" or
    // "@@DEFAULT@@"; true when a page was printed. A list item that is no
    // number raises the platform's conversion error after the job ended.
    bool PrintPages(const std::string& pageList);
    // Pages From..To (from 1; backwards when To < From; 0 widened to the
    // first or last page); true when every page painted. Called again from
    // within (a paint or printer event) it raises "Illegal Recursion in
    // PrintPages()!".
    bool PrintRange(int32_t from, int32_t to);
    // Starts a print job or joins the running one; true when this call
    // began the printer's document.
    virtual bool BeginPrint(const std::string& title, int32_t pageIndex);
    // Ends one job level; the outermost ends the printer's document.
    bool EndPrint();
    // Adapts the printer's settings to page entry PageIndex (from 0) of
    // Width x Height twips (0: the page's own size).
    void SetupPrinter(platform::TPrinter* printer, int32_t pageIndex, int32_t width = 0,
                      int32_t height = 0);
    // Paints page PageNo (from 1) at X, Y on the printer's canvas.
    bool PrintPageOnPrinter(int32_t pageNo, int32_t x, TLXOPrintOptions options, int32_t y);
    // The print jobs this editor runs now.
    int32_t PrintJobCount() const { return FPrintJobs; }
    std::function<void(platform::TObject* Sender, TLXOPrintParameter* PrintParameter,
                       platform::TPrinter* aPrinter, bool BeforeStartDoc,
                       platform::TDevMode& DevMode, int32_t PaintPageNumber, TParagraph* startpar,
                       int32_t startposinpar, int32_t PaintPage, int32_t RTFPage,
                       TLXOSetupPrinterFields& ChangeFields)>
        OnSetupPrinterEvent;

    // ---- Mouse input (mouse.cpp) ----
    // Maps a window point to a page: the page entry (-1 off the pages; with
    // Nearest the nearest page), the point in twips on it and the area of
    // the page it lies in are remembered.
    int32_t MouseToPage(int32_t x, int32_t y, bool nearest = false);
    // The caret to the text under a window point (extending the selection
    // while the cursor selects); false off the pages or without text there.
    bool MoveCaretToPoint(int32_t x, int32_t y, bool stayInBlock);
    // While selecting: scrolling beyond the window edges, posted as the
    // delayed updates 201 (up) to 204 (right) with the step they use.
    virtual bool AutoScrollAtEdges(int32_t x, int32_t y);
    // Middle-button panning: 201 above the anchor (and just below it), 202
    // further below.
    virtual bool PanScroll(int32_t x, int32_t y);
    // Whether a drag of the selection starts (OnQueryDrag may refuse).
    virtual void DoQueryDrag(bool& doit, int32_t x, int32_t y);
    // Ends the running mouse gesture at its next step (for event handlers).
    void CancelMouseSelection() { FCancelled = true; }
    bool AutoScrollActive() const { return FAutoScrollActive; }
    int32_t AutoScrollStep() const { return FAutoScrollStep; }
    bool Panning() const { return FPanning; }
    bool ShiftSelecting() const { return FShiftSelecting; }
    // The left button went down on the text and selects while it moves.
    bool MouseSelecting() const { return FMouseSelecting; }
    // A drag of the selected text runs.
    bool DraggingText() const { return FDraggingText; }
    platform::TPoint DownPoint() const { return FDownPoint; }
    int32_t LastPageIndex() const { return FPageIndex; }
    TLXODrawFrameVar& DrawFrame() { return FDrawFrame; }
    // The mouse rests on a handle of the selected object.
    bool Sizing() const { return FSizing; }
    int32_t SizingHandle() const { return FSizingHandle; }
    std::function<void(platform::TObject* Sender, bool& Doit, int32_t X, int32_t Y)> OnQueryDrag;
    std::function<void(platform::TObject* Sender, TLXOTextObj* TxtObj, bool& Ignore)>
        BeforeObjectSelection;
    std::function<void(platform::TObject* Sender, TLXOTextObj* TxtObj)> AfterObjectSelection;
    // Selected text of an editor dragged over this one: taken unless this
    // editor is read-only or the point is protected text or inside the
    // dragged selection itself.
    void DragOver(platform::TObject* source, int32_t x, int32_t y, platform::TDragState state,
                  bool& accept) override;
    // The dragged selection dropped here: moved within this editor, copied
    // from another (deleted there with lxocoAlwaysDeleteInDragSource); one
    // undo step.
    void DragDrop(platform::TObject* source, int32_t x, int32_t y) override;
    // The drag this editor started ended (dropped or not).
    virtual void DoEndDrag();
    // The mouse came over a look that asks for hints (a hyperlink): the
    // object and the first position of its run.
    std::function<void(platform::TObject* Sender, TLXOTextObj* TxtObj, TParagraph* Par,
                       int32_t PosInPar)>
        OnActivateHint;
    // The drop of a text drag may be refused (Abort).
    std::function<void(platform::TObject* Destination, int32_t X, int32_t Y, TParagraph* Par,
                       int32_t PosInPar, platform::TObject* Source, bool& Abort)>
        BeforeDropText;
    // Mouse events of the text object under the mouse: X and Y relative to
    // the object's window rectangle when known, else the window point. A
    // handler may end the gesture (CancelMouseSelection).
    using TLXOTextObjMouseEvent = std::function<void(
        TLXOCustomRtfEdit* Sender, TLXOTextObj* pobj, TLXOObject* obj,
        platform::TMouseButton Button, platform::TShiftState Shift, int32_t X, int32_t Y)>;
    TLXOTextObjMouseEvent OnTextObjectMouseDown;
    TLXOTextObjMouseEvent OnTextObjectMouseMove;
    TLXOTextObjMouseEvent OnTextObjectMouseUp;
    // An object was resized (Move) or moved to another place (MovePosition)
    // by the mouse.
    std::function<void(platform::TObject* Sender, TLXOTextObj* pobj, TLXOObject* obj)>
        OnTextObjectMove;
    std::function<void(platform::TObject* Sender, TLXOTextObj* pobj, TLXOObject* obj)>
        OnTextObjectMovePosition;
    // A mouse-up on text: the innermost enclosing object of ClickableCodes.
    std::function<void(platform::TObject* Sender, TParagraph* par, int32_t posinpar, int32_t X,
                       int32_t Y, platform::TMouseButton Button, platform::TShiftState Shift,
                       TLXOTextObj* TxtObj)>
        OnClickHotText;
    // The table border under the mouse (hit flags: 1 and 2 a column border,
    // 0x800 with them a table's outer edge, 8 a row border, 16 a cell's
    // selection zone; 0 none) and whether it is being dragged.
    uint16_t ResizeMode() const { return FResizeMode; }
    bool BorderDragging() const { return FBorderDragging; }
    // The window x range a column border may be dragged in.
    int32_t ResizeMinX() const { return FResizeMinX; }
    int32_t ResizeMaxX() const { return FResizeMaxX; }
    // The object the last gesture moved or resized (no click follows).
    TLXOTextObj* ObjectMoved() const { return FObjectMoved; }

    // ---- Clicks, double clicks and the context menu (clicks.cpp) ----
    // The longest time the double-click detector waits after a left
    // mouse-up: the system's double-click time, at most 300 ms.
    static int32_t DoubleClickWait();
    // Fires OnClickCreateHeaderFooter.
    virtual void DoClickCreateHeaderFooter(TLXOPagePropertyKind kind, TLXOPagePropertyRange& range);
    // A click on a section link of the page gap (Link's mode 3) with
    // lxoTriggerOpenDialogForSectionProps: the link's section is
    // remembered for the dialog and the page set-up dialog answers.
    virtual bool DoSectionLinkClick(TLXOPageHoverRects* link);
    // The word under the mouse offered to the word hook and then to
    // OnMouseDownWord, which may replace its text or change its attribute
    // word; false when a handler aborted.
    virtual bool DoMouseDownWord(TParagraph* par, int32_t posInPar, int32_t x, int32_t y,
                                 platform::TShiftState shift, platform::TMouseButton button);
    // The web-link text at a position ("" when none).
    virtual void DoTestForLink(TParagraph* par, int32_t posInPar, std::string& linkText);
    // HyperLinkEvent with the link's text and its Source.
    virtual void DoHyperlinkClick(TLXOTextObj* obj);
    // The single-click work (OnClick, one-click links, the focus).
    virtual void DoClick(int32_t pageNo, int32_t x, int32_t y);
    // The double-click work (OnDblClick, headers and footers, links, report
    // groups, selection of line, paragraph, cell, row, page, field or word).
    virtual void DoDblClick(int32_t pageNo, int32_t x, int32_t y);
    // Makes Block the edited block (OnLeaveRTFDataBlock may refuse); shown
    // as well unless a page layout shows it already.
    void SwitchToBlock(TLXORTFDataBlock* block);
    // Editing keeps to the body: with lxoDisableEditOfNonBodyDataBlocks or
    // in lxolayLayout, while the cursor is in the body.
    bool IsBodyOnlyEditing();
    // The menu a right click on a picture with an embedded object pops up
    // (not owned; cleared when it is freed).
    platform::TPopupMenu* GraphicPopupMenu() const { return FGraphicPopupMenu; }
    void SetGraphicPopupMenu(platform::TPopupMenu* menu);
    // The mouse position (screen) at the start of the last Click.
    platform::TPoint ClickPoint() const { return FClickPoint; }
    // The section the last section-link click chose for the dialog.
    TLXORTFSectionProps* SectionForDialog() const { return FSectionForDialog; }
    // A single click on a link fires HyperLinkEvent.
    bool OneClickHyperlink = false;
    TLXOTextObjClickEvent OnTextObjectClick;
    TLXOTextObjClickEvent OnTextObjectDblClick;
    // In place of the platform's click notifications.
    TLXOClickEvent OnClick;
    TLXOClickEvent OnDblClick;
    TLXOHyperLinkEvent HyperLinkEvent;
    TLXOTestForLinkEvent OnTestForLinkEvent;
    TLXOMouseDownWordEvent OnMouseDownWord;
    TLXOClickCreateHeaderFooterEvent OnClickCreateHeaderFooter;
    // Unpublished: a click on a page (its entry); the word hook of the
    // spell-checker bridge, called before OnMouseDownWord.
    std::function<void(platform::TObject* Sender, int32_t PageNo)> OnPageClick;
    TLXOMouseDownWordEvent MouseDownWordHook;
    // Milliseconds of the mouse's and the wheel's times (selection holds,
    // wheel steps); a steady clock unless a test sets one.
    std::function<uint32_t()> TickClock;

    // The process-wide editor that last gained the focus (nil when none).
    static TLXOCustomRtfEdit* CurrentEditor();
    // The six 0xA0 characters GetFontNames puts between the document's
    // fonts and the screen fonts, and the page-hint format.
    static const std::string& FontNameSeparator();
    static const char* PageHintFormat() { return " %d / %d "; }

  protected:
    void Loaded() override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Paint() override;
    void Resize() override;
    void KeyDown(uint16_t& key, platform::TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                   int32_t y) override;
    void MouseMove(platform::TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                 int32_t y) override;
    // Leaving resets a cursor the editor set and removes the caret preview.
    void MouseLeave() override;
    // The single and double click detector (the platform's click
    // notifications are not fired).
    void Click() override;
    void DblClick() override;
    void DoContextPopup(platform::TPoint mousePos, bool& handled) override;
    bool DoMouseWheelDown(platform::TShiftState shift, platform::TPoint mousePos) override;
    bool DoMouseWheelUp(platform::TShiftState shift, platform::TPoint mousePos) override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    struct TOffscreenTag {};
    TLXOCustomRtfEdit(platform::TComponent* owner, TOffscreenTag);
    void InstallEngineHooks();
    void InitializeRTFDataHook();
    void InitializedRTFDataHook();
    // The document's cursor, nil without a document.
    TLXORTFDataCursor* Cursor();
    // The first desktop entry the window shows; -1 when none.
    int32_t FirstVisiblePage() const;
    // Codes 5 and 21: the selection and clipboard state.
    void ComputeEditState();
    void StopDelayTimer();
    void OnDelayTimer();
    void HandleScroll(bool horizontal, uint16_t scrollCode, int32_t pos);
    // Refreshes the linked view after a repaint or selection change here.
    void RefreshLinkedView();
    // Code 15: the view that shows this editor's document follows a load.
    void RefreshMultiView();
    // Code 16: the recorded pages of the displayed block again.
    void PartialReformat();
    int32_t ScreenPixelsPerInch() const;
    // The width Resize keeps free of text while WordWrap is on.
    int32_t WindowReserve() const;
    // The client area differs from what the engine was last given.
    bool ClientSizeChanged() const;

    std::unique_ptr<TLXORTFEnginePaint> FPaintEngine;
    std::unique_ptr<TLXOCaret> FCaret;
    std::unique_ptr<TLXOPaperDefinitionCollection> FPaperDefinitions;
    std::unique_ptr<TLXORTFBlobContents> FRTFText;
    std::unique_ptr<TTextHeader> FHeader;
    std::unique_ptr<TLXORTFExtraDataCollection> FRTFVariables;
    std::unique_ptr<TLXOPrintParameter> FPrintParameter;
    std::unique_ptr<TLXOFont> FFont;
    std::vector<TLXOEditBoxLinkCollection*> FListeners;
    std::array<uint32_t, 4> FClipboardFormats{};
    std::array<bool, UpdateCode::LastPending + 1> FPendingUpdates{};
    bool FReadonly = false;
    bool FDocumentBound = false;
    bool FOffscreen = false;
    bool FDestroying = false;
    bool FReformatting = false;
    bool FCaretDeferred = false;
    bool FInResize = false;
    bool FPainted = false;
    bool FThumbTracking = false;
    bool FDelayedRepaint = false;
    bool FLinkedViewRefresh = false;
    uint32_t FTimerId = 0;
    int32_t FKeepScrollLock = 0;
    int32_t FKeepFirstPage = -1;
    int32_t FKeepVertPos = 0;
    int32_t FKeepHorzPos = 0;
    long double FKeepZoom = 1.0L;
    int32_t FMessageNesting = 0;
    TParagraph* FLastCaretPar = nullptr;
    // The caret's table row when the cursor position last changed (only
    // compared, never followed): lxoInvertActiveRow repaints on a change.
    TParagraph* FLastActiveRow = nullptr;
    std::array<float, 2> FScrollScale{1.0f, 1.0f};
    platform::TBitmap* FPaintBuffer = nullptr;
    bool FPageHintRequested = false;
    int32_t FRememberedAutoZoom = 0;
    int32_t FRememberedLayout = 0;
    int32_t FOldWindowWidth = -1;
    int32_t FOldWindowHeight = -1;
    int32_t FResizeRounds = 0;
    int32_t FRememberedSelStart = 0;
    std::vector<uint32_t> FAttrStack;
    std::string FLastFolder;
    // The document-level properties held until the document exists and the
    // editor is loaded.
    TLXOFormatOptions FFormatOptions;
    TLXOFormatOptionsEx FFormatOptionsEx;
    TLXOFormatOptionsEx2 FFormatOptionsEx2;
    TLXOWebPageFormat FAsWebpage;
    TLXOObjectWriteRTFModeGlobal FWriteObjectMode = TLXOObjectWriteRTFModeGlobal::lxoWriteRTF;
    TLXOOnRequestStyleEvent FOnRequestStyle;
    bool FLoadedState = false;
    bool FSpellAsYouGo = false;
    bool UsesDocumentProps();
    // The engine's keyboard code page, else the system's.
    int32_t CodePage() const;
    // Capitalises the word just closed before the caret in Par.
    void AutoCapitalize(TParagraph* par);
    bool CaretOnPage(int32_t& x, int32_t& y);
    void DoChangeViewMode();
    void SetOffset(int32_t& place, int32_t twips);
    void SetDesktopLook(platform::TColor& place, platform::TColor value);
    void ShowDesktopAgain();
    // The engine leaves the source's document (the source keeps its
    // back-link only while it still names this view).
    void DropSourceLink();
    // Every paragraph measured again after a format option changed.
    void RemeasureAll();
    TCharacterAttr* Look(int32_t index);
    void SetLook(int32_t index, const TCharacterAttr* value);
    // The document is empty: no body, header or footer block holds text.
    bool DocumentIsEmpty();
    // After a load: the body shown and the caret put into it.
    void ShowBodyBlock();
    // What follows an undo or redo step: attributes, events, caret.
    void AfterUndoStep();
    // Undo and redo make text objects anew: the objects the editor keeps
    // (hovered, hinted, moved, framed, the edit field) are let go when they
    // are no longer the document's.
    void ForgetGoneObjects();
    // The last word found before the caret.
    int32_t FWordStart = 0;
    int32_t FWordLength = 0;
    bool FWordAfterDelimiter = false;
    // The scan of GetWordBeforeCP; false without a caret paragraph.
    bool ScanWordBeforeCP(TParagraph*& par);
    // The merge field that held the caret when edit fields were last
    // tracked, its name and the caret place then.
    TLXOTextObj* FFocusField = nullptr;
    std::string FFocusFieldName;
    TParagraph* FFocusPar = nullptr;
    int32_t FFocusPos = 0;
    // The frame of the row and column operations: the table recorded for
    // undo, recording switched off until the operation ends.
    class TTableUndoFrame;
    // The body of InsertObjectPair inside its undo and protection frame.
    TLXOTextObj* PlaceObjectPair(TLXOTextObjType type, const std::string& name, uint8_t flags,
                                 const std::string& source);
    // The cell of the caret as ApplyBorders and the row operations need it.
    void PlaceCaretInCell(TParagraph* cell, int32_t pos);
    void ApplyBordersToPar(TParagraph* par, TLXOTextStyle* outer, int32_t flags, int32_t group);
    // ---- Keyboard input (keyboard.cpp) ----
    // The steps of KeyDown by key (the optional hyphen sets Key to 0).
    void DispatchKey(uint16_t& key, platform::TShiftState shift);
    void KeyBackspace(platform::TShiftState shift);
    void KeyTab(platform::TShiftState shift);
    void KeyReturn(platform::TShiftState shift);
    void KeyEscape();
    void KeySpace(platform::TShiftState shift);
    void KeyPage(bool down, platform::TShiftState shift);
    void KeyHomeEnd(bool end, platform::TShiftState shift);
    void KeyArrow(uint16_t key, platform::TShiftState shift);
    void KeyInsert(platform::TShiftState shift);
    void KeyDelete(platform::TShiftState shift);
    void KeyOptionalHyphen(uint16_t& key);
    // Tab with spreadsheet movement: to the next (previous) cell.
    void MoveToCellByTab(bool back);
    // Caret moved: the attributes at the caret read, a new undo step, a
    // separator in the ring.
    void AfterCaretKey();
    // The character of KeyPress typed (or queued ahead); false when it was
    // not typed.
    bool TypeCharacter(char16_t key);
    // The queued characters typed (InputString with no text).
    void FlushTypeAhead();
    // The automatic-link checks of a typed ".", "/" or ":".
    void CheckAutoLink(char16_t key);
    // The number of characters Ctrl+Delete deletes at the caret.
    int32_t WordDeleteCount();
    // The caret stands at the very start (end) of the text.
    bool CaretAtTextStart();
    bool CaretAtTextEnd();
    // ---- Mouse input (mouse.cpp) ----
    // Codes 201 to 204 of the delayed updates.
    void AutoScrollUpdate(int32_t code);
    // A drop at a window point: the place it would go to (false when
    // refused there).
    bool DropPlace(platform::TObject* source, int32_t x, int32_t y, TParagraph*& par, int32_t& pos);
    // The mouse-up of a text drag within this editor: the selection moved
    // to the point.
    void DropDraggedText(int32_t x, int32_t y);
    // Text of another editor's selection inserted at the point.
    void DropForeignText(TLXOCustomRtfEdit* source, int32_t x, int32_t y);
    uint32_t NowMs() const;
    platform::TPoint FDownPoint;
    platform::TPoint FLastPoint;
    platform::TPoint FPanAnchor;
    int32_t FPageIndex = -1;
    int32_t FPagePosX = 0;
    int32_t FPagePosY = 0;
    int32_t FGapRegion = 0;
    platform::TMouseButton FButton = platform::TMouseButton::mbLeft;
    bool FShiftSelecting = false;
    bool FMouseBusy = false;
    bool FMouseSelecting = false;
    bool FCancelled = false;
    bool FImageClicked = false;
    bool FSkipMouseUp = false;
    bool FPanning = false;
    bool FAutoScrollActive = false;
    bool FDraggingText = false;
    bool FClickInSelection = false;
    bool FCursorChanged = false;
    bool FScreenCursorSet = false;
    bool FRightScrollPosted = false;
    int32_t FAutoScrollStep = 1;
    uint16_t FHitFlags = 0;
    uint32_t FNoClearUntil = 0;
    uint32_t FLastSelectionTime = 0;
    TLXOTextObj* FHoveredObject = nullptr;
    TLXOTextObj* FHintedObject = nullptr;
    TLXODrawFrameVar FDrawFrame;
    // The mouse rests on a resize handle (SizingHandle 1 to 8) of the
    // selected object; the cursor the editor set and the one it replaced.
    bool FSizing = false;
    int32_t FSizingHandle = 0;
    platform::TCursor FSavedCursor = platform::crDefault;
    // Table borders: the border under the mouse (hit flags) and the cell
    // or table it belongs to, the drag's start and x range; the cell whose
    // selection zone is under the mouse.
    uint16_t FResizeMode = 0;
    TParagraph* FResizePar = nullptr;
    bool FBorderDragging = false;
    int32_t FResizeStartX = 0;
    int32_t FResizeMinX = 0;
    int32_t FResizeMaxX = 0;
    TParagraph* FSelectCellPar = nullptr;
    TLXOTextObj* FObjectMoved = nullptr;
    // The width (twips) of the page MouseToPage mapped last.
    int32_t FPageWidthTwips = 0;
    // The caret preview is shown; the delay timer's reason that ends it,
    // and its work flag.
    bool FCaretPreview = false;
    bool FCaretPreviewEnd = false;
    // The frame shown on a text object under the mouse (text objects
    // moved by the mouse); hovering elsewhere ends it.
    bool FHoverFrame = false;
    // Hovering over table borders and cell selection zones: the cursor and
    // ResizeMode; false when the point is on none.
    bool HoverTableBorder(TParagraph* par, uint16_t flags, platform::TShiftState shift);
    // Hovering over text: the hot run and hint of the look under the mouse;
    // true when the text object there shows its frame.
    bool HoverHotText(TParagraph* par, int32_t pos, uint16_t flags, bool cursorSet);
    // A text object (not a picture) under the mouse with lxoTextObjectMoving
    // shows the frame it is moved by; false when it does not.
    bool HoverTextObjectFrame(TLXOTextObj* here);
    void EndHoverFrame();
    // The run whose hint fired last.
    TParagraph* FHintedPar = nullptr;
    int32_t FHintedPos = 0;
    // Marks (First nil: clears) the hot run and repaints when it changed.
    void MarkHotRun(TParagraph* first, int32_t firstPos, TParagraph* last, int32_t lastPos);
    // A table border drag: its start (the x range), the drag line and the
    // drop that writes the new widths or height.
    void StartBorderDrag();
    void BorderDragMove(int32_t x, int32_t y);
    void DropBorder(int32_t x, int32_t y, platform::TShiftState shift);
    // Twips and screen pixels at the zoom.
    int32_t PixelsToTwips(int32_t pixels) const;
    int32_t TwipsToPixels(int32_t twips) const;
    // The object's mouse event fired with coordinates relative to it.
    void FireObjectMouse(const TLXOTextObjMouseEvent& event, TLXOTextObj* obj,
                         platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                         int32_t y);
    // The caret preview at the position under the mouse (Par nil: off).
    void ShowCaretPreview(TParagraph* par, int32_t pos);
    // ---- Clicks (clicks.cpp) ----
    // The paragraph and position under a window point (the page found is
    // remembered); false off the text.
    bool PositionAtPoint(int32_t x, int32_t y, int32_t& pos, TParagraph*& par);
    // The same with the block hit.
    bool HitAtPoint(int32_t x, int32_t y, TLXORTFDataBlock*& block, TParagraph*& par, int32_t& pos);
    // Waits for the second press of a double click; true when it came, with
    // the last queued mouse point (client) in Where.
    bool WaitForDoubleClick(platform::TPoint& where);
    // The double click's selection work, after the links and report groups.
    void DoubleClickSelect(int32_t x, int32_t y);
    // The wheel's step: a zoom with Ctrl (lxoZoomWithMouseWheel), else a
    // scroll (Down: towards the end); false when nothing was done.
    bool WheelStep(bool down, platform::TShiftState shift);
    // Input methods: the composition placed at the caret in Style; a
    // committed text inserted at the caret in the keyboard's character set.
    void PlaceComposition(uint32_t style);
    void InsertComposition(const std::u16string& text);
    platform::TPopupMenu* FGraphicPopupMenu = nullptr;
    TLXORTFSectionProps* FSectionForDialog = nullptr;
    platform::TPoint FClickPoint;
    // The left press of the gesture went through MouseDown (a release
    // without it, as after a double click, does no click work), and the
    // gesture that ended selected by drag or Shift.
    bool FClickArmed = false;
    bool FGestureSelected = false;
    uint32_t FLastWheelTime = 0;
    // The engine's hit test at the point MouseToPage mapped last, placed
    // objects first: paragraph and position, hit flags, object and handle
    // (nothing off the pages).
    void HitAtMouse(TParagraph*& par, int32_t& pos, uint16_t& flags, TLXOTextObj*& obj,
                    int32_t& handle);
    struct TMouseHit {
        TParagraph* Par = nullptr;
        int32_t Pos = 0;
        uint16_t Flags = 0;
        TLXOTextObj* Obj = nullptr;
        int32_t Handle = 0;
        // The link area painted on the page under the point (not kept: the
        // next desktop paint makes them anew).
        TLXOPageHoverRects* Hover = nullptr;
    };
    TMouseHit HitAtMouse();
    // The hit lies on a page's section mark and the option opens its page
    // set-up.
    bool IsSectionLink(const TMouseHit& hit) const;
    // Hovering: the cursor over objects and their handles.
    void HoverAt(int32_t x, int32_t y, platform::TShiftState shift);
    void SetHoverCursor(platform::TCursor cursor);
    void ResetHoverCursor();
    // The mouse-up of a frame gesture: the object gets the frame's size.
    void FinishFrame(int32_t mouseX, int32_t mouseY);
    // A click on a text object other than a picture: the caret to it, the
    // object selected as the options and BeforeObjectSelection allow.
    void SelectObjectByMouse(TLXOTextObj* obj);
    // ---- Clipboard, dropped files and printing ----
    // The paste of one clipboard format's bytes through Reader's format
    // string; true when text was loaded. Picture (not owned) is handed to
    // the reader for the images of an HTML fragment.
    bool PasteBlock(const std::vector<uint8_t>& block, bool wide, const std::string& format,
                    const platform::TGraphic* picture = nullptr);
    // The picture on the clipboard inserted in line (scaled into the text
    // area); true when one was inserted.
    bool PastePicture();
    // A picture object (owned by Owned) offered to BeforePasteImage and
    // inserted in line; false when the handler dropped it.
    bool InsertPastedPicture(std::unique_ptr<TLXOObject> owned, int32_t width, int32_t height);
    void DropOneFile(const std::string& fileName, int32_t x, int32_t y);
    int32_t FPasteMode = 0;
    bool FInCut = false;
    bool FAcceptFiles = false;
    // The text objects with pictures of the block being pasted.
    std::vector<TLXOTextObj*> FPastedPictures;
    int32_t FPrintJobs = 0;
    platform::TShiftState FKeyShiftState;
    bool FInputActive = false;
    bool FLinkTyping = false;
    bool FCompletingWord = false;
    std::array<char16_t, 41> FTypedChars{};
    int32_t FTypedIndex = 0;
    void ApplyBordersToCell(TParagraph* cell, TLXOTextStyle* inner, TLXOTextStyle* outer,
                            int32_t flags, bool firstRow, bool lastRow, bool firstCell,
                            bool lastCell);
};

}  // namespace richtext
