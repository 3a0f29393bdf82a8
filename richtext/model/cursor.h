// The document's editing cursor: caret, selection ends and the stack of text
// markers that paragraph edits keep in step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/object.h"

namespace richtext {

class TParagraph;
class TLXORTFDataBlock;
class TLXORTFDataCollection;
class TLXORTFEngineBasis;
class TLXOTextObj;
class TLXOParagraphList;
struct TLXOAttrCommand;
struct TLXOCharAttrEntry;
class TLXOAbstractCharParAttrInterface;
class TLXOCursorCharAttrInterface;
class TLXOSelectedTextAttrInterface;
class TLXOCurrentWritingmodeAttrInterface;
class TLXOTAttrEmulator;
class TLXOTextFinder;

// Callbacks of EnumSelection; each may set Stop to end the walk.
using TLXOEnumParEvent = std::function<void(intptr_t user, TParagraph* par, bool& stop,
                                            int32_t endIndex, int32_t startIndex, int32_t marker)>;
using TLXOEnumCharEvent = std::function<void(intptr_t user, const char16_t* c, bool& stop,
                                             int32_t index, TParagraph* par)>;
using TLXOEnumAttrEvent =
    std::function<void(intptr_t user, uint32_t* word, bool& stop, int32_t index, TParagraph* par)>;
using TLXOEnumObjEvent = std::function<void(intptr_t user, TLXOTextObj* obj, bool& stop,
                                            int32_t index, TParagraph* par)>;

// Flags of EnumSelection.
constexpr int32_t kEnumTables = 1;
constexpr int32_t kEnumRows = 2;
constexpr int32_t kEnumOnlyOtherTable = 4;
constexpr int32_t kEnumAttrChanges = 16;
constexpr int32_t kEnumSkipFirstPar = 32;
constexpr int32_t kEnumStopBeforeEmptyEnd = 64;

// A place remembered by the cursor; a nil block means no block.
struct TLXOTextMarker {
    TLXORTFDataBlock* Block = nullptr;
    TParagraph* Par = nullptr;
    int32_t Pos = 0;
};

// The single editing cursor of a document: the caret, the selection
// (anchor, end and the cell marks on the paragraphs), the remembered column
// of vertical moves and the marker stack. The paragraph fields below are
// those the paragraphs keep in step when they change or go away. It talks to
// the views through the document's notifications and to the view that owns
// the caret.
//
// Ownership: owned by the document; owns its four attribute interfaces and
// its text finder. The paragraphs, blocks and objects it points at and the
// engine that holds the caret are only referred to.
// Threading: user-interface thread only; no lock of its own.
// Failures: refusals are results; only platform::Exception "Text buffer
// corrupted!" (SetBlock) and "DisableForms/EnableForms calls do not match"
// (EnableForms) are raised here, and MoveTo restores the caret before it
// passes on what a notification raises.
class TLXORTFDataCursor : public platform::TObject {
  public:
    // Creates the four attribute interfaces and the text finder; the cursor
    // owns them.
    explicit TLXORTFDataCursor(TLXORTFDataCollection* document);
    ~TLXORTFDataCursor() override;

    TLXORTFDataCollection* Document() const { return FDocument; }

    // ---- Attribute interfaces (cursorattr.cpp) ----
    TLXOTAttrEmulator* GetAttrEmulator() const { return FAttrEmulator.get(); }
    // The character at the caret, the selected text and the writing
    // attributes of the next typed character.
    TLXOCursorCharAttrInterface* CursorAttrs() const { return FCursorAttrs.get(); }
    TLXOSelectedTextAttrInterface* SelectedTextAttrs() const { return FSelectedAttrs.get(); }
    TLXOCurrentWritingmodeAttrInterface* WritingAttrs() const { return FWritingAttrs.get(); }
    // The selected-text interface while there is a selection, else the
    // writing attributes.
    TLXOAbstractCharParAttrInterface* GetAttrInterface() const;
    TLXOTextFinder* Finder() const { return FFinder.get(); }
    // Copies the attributes at the caret into the document's writing
    // attributes (not while KeepWritingAttr, nor at the frozen place); the
    // selected-text interface reads again.
    void ReadCPAttr();
    // On: freezes the caret place against ReadCPAttr; off releases it.
    void FreezeCPAttr(bool on);
    // A paragraph is being freed: the finder's match and the drag-line and
    // mouse-size slots forget it.
    void ParagraphGone(const TParagraph* par);

    // ---- Wiring ----
    TLXORTFDataBlock* GetBlock() const { return Block; }
    // Moves the cursor into another block of the document: the document's
    // block-change hook may cancel; a block the document does not hold
    // raises "Text buffer corrupted!". Notifies 1020.
    void SetBlock(TLXORTFDataBlock* block);
    TParagraph* GetFirstPar() const;
    TLXORTFEngineBasis* GetEngine() const { return Engine; }
    // The old engine is detached, the new one attached.
    void SetEngine(TLXORTFEngineBasis* engine);
    void DisableForms() { ++FormsDisableCount; }
    // Raises "DisableForms/EnableForms calls do not match" below zero.
    void EnableForms();

    // ---- Caret ----
    TParagraph* GetActivePar() const { return CaretPar; }
    void SetActivePar(TParagraph* par) { CaretPar = par; }
    TParagraph* GetSelAnchorPar() const { return AnchorPar; }
    void SetSelAnchorPar(TParagraph* par) { AnchorPar = par; }
    // The one placement routine: clamps, leaves tables, rows and merge
    // continuations for a place that can hold the caret, keeps forms mode,
    // extends the selection while selecting and notifies when asked. True
    // when the caret stands at the target afterwards.
    bool MoveTo(TParagraph* par, int32_t pos, bool byWords, bool notify);
    bool MoveLeft(int32_t n, bool skipHidden);
    bool MoveRight(int32_t n, bool skipHidden);
    bool MoveUp();
    bool MoveDown();
    // One position on or back across paragraph ends; no checks, no notice.
    bool NextPos();
    bool PrevPos();
    bool MoveToTextPos(int32_t offset);
    // The caret's block text offset, -1 without a block.
    int32_t GetCPTextPos() const;
    bool MoveToObject(TLXOTextObj* obj);
    int32_t GetCPLine() const;
    void MoveToColumnInLine(int32_t col);
    int32_t GetCaretXInLine() const;
    void MoveToXInLine(int32_t x);
    TLXOTextObj* GetObjectAtCP() const;
    TLXOTextObj* GetObjectBeforeCP() const;

    // ---- Markers ----
    // Pushes the caret; answers the marker's number (from 1).
    int32_t PushMarker();
    int32_t PushMarkerAt(TParagraph* par, int32_t pos);
    // Drops marker N and all above it.
    void DropMarkers(int32_t n);
    // Goes to marker N (negative: counted from the top); with Pop the
    // marker and all above it are dropped. False for no such marker, a
    // marker whose block left the document or that has no paragraph.
    bool GotoMarker(bool pop, int32_t n);

    int32_t NewHotID();

    // ---- Selection ----
    void SetSelecting(bool on);
    void SetLockSelection(bool on);
    bool BeginSelectionAt(TParagraph* par, int32_t pos);
    // Extends the selection to (Par, Pos); ByWords for mouse drags (the
    // automatic word rule). True when the selection changed.
    bool SelectTo(TParagraph* par, int32_t pos, bool byWords);
    bool SelectToObject(TLXOTextObj* obj, bool byWords);
    TParagraph* GetSelStart(int32_t& pos) const;
    TParagraph* GetSelEnd(int32_t& pos) const;
    bool HasSelection(bool nonEmpty) const;
    bool IsSelected(TParagraph* par, int32_t pos) const;
    bool HideSelection();
    bool SetSelPosLen(int32_t start, int32_t length);
    bool SelectWordAt(TParagraph* par, int32_t pos, bool cycle);
    bool SelectLine();
    bool SelectParagraph(TParagraph* par);
    bool SelectCell(bool add);
    bool SelectRow(bool add);
    bool SelectColumn(bool add);
    bool SelectRowCells(TParagraph* row, bool keep, bool toggle);
    void SelectObject(TLXOTextObj* obj);
    TLXOTextObj* GetSelectedObject() const;
    TLXOTextObj* GetObjectBeforeSelection() const;
    TLXOTextObj* GetObjectAfterSelection() const;
    int32_t GetSelAnchorColumn() const;
    int32_t GetSelEndColumn() const;
    void MoveSelAnchorInLine(int32_t col);
    void MoveSelEndInLine(int32_t col);
    void MoveSelStartBy(int32_t delta);
    void MoveSelEndBy(int32_t delta);
    int32_t GetSelLength() const;
    int32_t GetSelTextPos() const;

    // ---- Selected content ----
    // Walks the selection, or the range when both paragraphs are given.
    void EnumSelection(intptr_t user, int32_t flags, TParagraph* startPar, int32_t startPos,
                       TParagraph* endPar, int32_t endPos, const TLXOEnumObjEvent& onObject,
                       const TLXOEnumCharEvent& onChar, const TLXOEnumAttrEvent& onAttr,
                       const TLXOEnumParEvent& onPar);
    // The selection as 8-bit text: paragraphs joined by one carriage
    // return, character 150 as "-".
    std::string GetSelectedText(int32_t codePage);
    // What the selection holds, as bits 0x001..0x400.
    int32_t GetSelectionContents() const;
    // The selected cells; the caller frees the list (empty without a cell
    // selection).
    TLXOParagraphList* GetSelectedCells(bool wholeRows, bool skipMerged) const;
    bool IsSelectionProtected();
    // Deletes the range from S to E (one undo step with RecordUndo);
    // whether it handled the range. Protected text deletes nothing and sets
    // ProtectionHit.
    bool DeleteText(TParagraph* startPar, int32_t startPos, bool force, bool recordUndo,
                    int32_t endPos, TParagraph* endPar);
    bool DeleteSelection(bool force, bool caretToStart);
    // Applies attribute command records to the selection (both paragraphs
    // nil: a text selection, or each marked cell of a cell selection) or to
    // the range, skipping protected text; one undo step.
    void ApplyAttrChanges(bool parSwitch, bool charSwitch, int32_t endPos, int32_t startPos,
                          TParagraph* endPar, TParagraph* startPar, int32_t count,
                          const TLXOAttrCommand* records);
    // Runs the character opcodes (7-13, 26) of the records on an entry;
    // Par answers inherited values (13) and its named style (26).
    static void ApplyCharCommands(TLXOCharAttrEntry& entry, const TLXOAttrCommand* records,
                                  int32_t count, const TParagraph* par);
    // Opcodes that change character entries: 7-13 and 26.
    static bool IsCharEntryOpcode(uint8_t opcode);

    // ---- Fields ----
    TLXORTFDataBlock* Block = nullptr;
    TParagraph* CaretPar = nullptr;
    int32_t CaretPos = 0;
    TParagraph* AnchorPar = nullptr;
    int32_t AnchorPos = 0;
    TParagraph* EndPar = nullptr;
    int32_t EndPos = 0;
    // The selection end lies before the anchor in document order.
    bool Reversed = false;
    // Number of selected table cells (0: no cell selection).
    int32_t CellSelCount = 0;
    bool Extending = false;
    bool SelectionOff = false;
    bool SelectionFrozen = false;
    int32_t GoalColumn = 0;
    int32_t GoalX = 0;
    int32_t LastStep = 0;
    bool MoveDone = false;
    bool FieldSelected = false;
    int32_t FormsDisableCount = 0;
    bool InsertMode = true;
    bool KeepWritingAttr = false;
    bool CaretAtLineEnd = false;
    // The page index of the caret as the view that owns it last measured
    // it; -1 when not known.
    int32_t CaretPage = -1;
    bool OnRowEnd = false;
    bool RowEndBlocked = false;
    bool AtEditField = false;
    bool InReportBand = false;
    bool ProgramMove = false;
    bool FieldFocusMuted = false;
    int32_t FrozenAttrPos = 0;
    TLXOTextObj* SelectedObject = nullptr;
    // The automatic word lock: the first word of a word-wise extension and
    // the last snapped end.
    TParagraph* WordLockPar = nullptr;
    int32_t WordLockStart = 0;
    int32_t WordLockEnd = 0;
    TParagraph* EndWordPar = nullptr;
    int32_t EndWordPos = 0;
    bool WordLockActive = false;
    int32_t HotCounter = 1;
    int32_t HotState[4] = {};
    // The hot text under the mouse: its first and last paragraph (compared,
    // never followed once the range is cleared).
    TParagraph* HotFirstPar = nullptr;
    TParagraph* HotLastPar = nullptr;
    bool ProtectionHit = false;
    // The table paragraph whose drag line shows while a border is dragged,
    // and the paragraph being resized with the mouse (set by the editor's
    // mouse handling; cleared when the paragraph goes).
    TParagraph* DragLinePar = nullptr;
    TParagraph* MouseSizePar = nullptr;
    // Marks were set outside the range between anchor and end (a cell
    // selection built cell by cell): the next clearing walks the block.
    void SetMarksScattered() { FMarksScattered = true; }
    // The cells emptied by the last deletion of a cell selection.
    std::vector<TParagraph*> ClearedPars;
    // Loads lock the cursor; while locked it is not moved by the views.
    void Lock() { ++FLockCount; }
    void Unlock() {
        if (FLockCount > 0) --FLockCount;
    }
    bool Locked() const { return FLockCount > 0; }
    // While on, caret moves and marker upkeep of paragraph removal do nothing.
    bool MovesBlocked = false;
    // The two remembered paragraphs: the place whose writing attributes are
    // frozen and the paragraph whose end a click selected.
    TParagraph* FrozenAttrPar = nullptr;
    TParagraph* ClickedParEnd = nullptr;
    // The marker stack: entries 0..MarkerTop-1 are live.
    std::vector<TLXOTextMarker> Markers;
    int32_t MarkerTop = 0;
    // The view that owns the caret, nil when none.
    TLXORTFEngineBasis* Engine = nullptr;

  private:
    void Notify(int32_t code, platform::TObject* obj) const;
    void Repaint() const;
    // Clears the selection marks (bits 6 and 7): only over the selected
    // range while the marks are those of a text selection, else over the
    // whole block.
    void ClearMarks();
    // Marks the paragraphs strictly between the selection's ends.
    void MarkTextRange();
    bool ApplyFieldRule();
    bool ApplyWordRule();
    bool SelectCellRectangle(TParagraph* anchorCell, TParagraph* endCell);
    // A cell joins a cell selection: the first becomes the anchor, the
    // last the end; it and its content are marked.
    void AddSelectedCell(TParagraph* cell);
    // After a vertical move: the remembered column and x come back and
    // place the caret in its new line (not after a move to an edit field).
    void PlaceInLine(int32_t goalColumn, int32_t goalX);
    // Before a vertical move: the remembered column and x grow to the
    // caret's own in its line.
    void RememberGoal(int32_t line);
    bool MoveToFormsCheck(TParagraph*& par, int32_t& pos, bool& redirected);

    TLXORTFDataCollection* FDocument;
    std::unique_ptr<TLXOTAttrEmulator> FAttrEmulator;
    std::unique_ptr<TLXOCursorCharAttrInterface> FCursorAttrs;
    std::unique_ptr<TLXOSelectedTextAttrInterface> FSelectedAttrs;
    std::unique_ptr<TLXOCurrentWritingmodeAttrInterface> FWritingAttrs;
    std::unique_ptr<TLXOTextFinder> FFinder;
    int32_t FLockCount = 0;
    // Marks lie outside the range between anchor and end (cells, rows, a
    // whole block): clearing them walks the block.
    bool FMarksScattered = false;
    // Paragraphs with text objects strictly between the ends of a text
    // selection while its marks follow a drag; -1 when not known.
    int32_t FObjParsInRange = -1;
};

}  // namespace richtext
