// The document's undo: the recorder that copies what a change destroys into
// a record, the records' application, and undo, redo, groups and steps.
#include <algorithm>
#include <memory>
#include <utility>

#include "richtext/layout/engine.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

// Caption kind given to the counter-records that applying a record makes, and to the caret record
// with which Undo opens the redo side.
constexpr int32_t kCaptionRedo = 18;

// The state set without the cursor's bits 6, 7 and 8.
TParagraphState WithoutCursorBits(TParagraphState state) {
    // State arrived by value, so these calls change the local copy and leave the paragraph's own
    // state as it was.
    state.Exclude(kParSelected);
    state.Exclude(kParCellSelected);
    state.Exclude(kParHasMarkers);
    return state;
}

// Keeps the cursor's bits of Current and takes the rest from Saved.
TParagraphState MergeCursorBits(const TParagraphState& saved, const TParagraphState& current) {
    // Selection and marker bits belong to the cursor, not to the undone change. If the saved state
    // has kParSelected set and the paragraph is not selected now, the result has it clear, while a
    // bit such as kParChanged comes from Saved.
    TParagraphState s = WithoutCursorBits(saved);
    for (int32_t bit : {kParSelected, kParCellSelected, kParHasMarkers})
        s.Set(bit, current.Has(bit));
    return s;
}

// Walks the sibling chain from Par and recurses into the children of each paragraph, so a whole
// tree is covered. A null Par ends at once, which lets callers pass FirstChild() unchecked.
void ClearCursorBitsDeep(TParagraph* par) {
    for (TParagraph* p = par; p; p = p->Next()) {
        p->State() = WithoutCursorBits(p->State());
        ClearCursorBitsDeep(p->FirstChild());
    }
}

void FreeChain(TParagraph* first) {
    while (first) {
        // Next is read before Unlink, since neither the link nor the paragraph can be relied on
        // after that.
        TParagraph* next = first->Next();
        first->Unlink();
        delete first;
        first = next;
    }
}

// Undo and redo make a paragraph's text objects anew: the cursor lets go of
// a selected object that is no longer one of the document's.
void ForgetGoneSelectedObject(TLXORTFDataCollection& doc) {
    TLXORTFDataCursor* cursor = doc.Cursor();
    if (cursor && cursor->SelectedObject && !doc.HasTextObject(cursor->SelectedObject))
        cursor->SelectedObject = nullptr;
}

// Sets a flag for a scope and gives it back its value afterwards.
class SetForScope {
  public:
    // FWas takes the old value in the initializer list, before the body overwrites the flag.
    // Nested scopes therefore give back what the outer one had set, not simply false.
    SetForScope(bool& flag, bool value) : FFlag(flag), FWas(flag) { flag = value; }
    ~SetForScope() { FFlag = FWas; }
    SetForScope(const SetForScope&) = delete;
    SetForScope& operator=(const SetForScope&) = delete;

  private:
    bool& FFlag;
    bool FWas;
};

// Counts Disable/Enable of a document's recording for a scope.
class RecordingOff {
  public:
    // While an instance lives, UndoRecordingOn is false and AddUndo drops paragraph records.
    // Counter-records must therefore be made before the instance exists or after its scope has
    // closed.
    explicit RecordingOff(TLXORTFDataCollection* doc) : FDoc(doc) { doc->DisableUndo(); }
    ~RecordingOff() { FDoc->EnableUndo(); }
    RecordingOff(const RecordingOff&) = delete;
    RecordingOff& operator=(const RecordingOff&) = delete;

  private:
    TLXORTFDataCollection* FDoc;
};

}  // namespace

// ---- Records ----

TLettrixUndoObject::TLettrixUndoObject(TLXORTFDataCollection* document) : Document(document) {
    Source = document;
}

// The record owns its copies: DataPar is one paragraph, DataTree the first of a sibling chain.
// Apply must link further copies into the document, never these, or they would be freed here while
// still in use.
TLettrixUndoObject::~TLettrixUndoObject() {
    delete DataPar;
    FreeChain(DataTree);
}

// Copies the style's present attributes and tabs into a text style of the record's own, so it must
// be called before the style changes. The style itself is kept as an ID plus the numbering flag,
// which together tell ApplyStyle where to look it up.
std::unique_ptr<TLettrixUndoObject> TLettrixUndoObject::MakeStyleRecord(
    TLXORTFDataCollection* document, const TLXORTFStyleElement* style) {
    auto rec = std::make_unique<TLettrixUndoObject>(document);
    rec->Kind = kUndoKindStyle;
    rec->Operation = kUndoOpChange;
    rec->StyleID = style->ID();
    rec->StyleIsNumbering = style->IsNumbering();
    rec->StyleData = std::make_unique<TLXOTextStyle>(style->TextStyle()->Props());
    rec->StyleData->AssignAttrs(style->TextStyle());
    rec->StyleData->AssignTabs(style->TextStyle());
    return rec;
}

void TLettrixUndoObject::ApplyStyle() {
    TLXORTFDataCollection* doc = Document;
    TLXORTFProps* props = doc->DocumentProps();
    if (!props || !StyleData) return;
    TLXORTFStyleCollection* styles =
        StyleIsNumbering ? static_cast<TLXORTFStyleCollection*>(props->NumberStyles())
                         : props->StyleSheet();
    TLXORTFStyleElement* style = styles ? styles->FindByID(StyleID) : nullptr;
    // A style that is no longer in its collection makes the record do nothing, and no
    // counter-record is pushed.
    if (!style) return;
    TLXOUndoStack* stack = doc->GetUndoStack();
    // The counter-record needs the values about to be overwritten, so it comes before the
    // assignment. Undoing() picks the side: true during undo puts it with the redo records, false
    // during redo puts it back with the undo records.
    if (doc->RedoRecording) stack->PushOrMerge(stack->Undoing(), MakeStyleRecord(doc, style));
    {
        RecordingOff off(doc);
        style->TextStyle()->AssignAttrs(StyleData.get());
        style->TextStyle()->AssignTabs(StyleData.get());
    }
    doc->TouchText();
    doc->RequestReformat(false);
    if (doc->OnAfterUndoApply) doc->OnAfterUndoApply(doc, nullptr, this, -1);
}

// Puts back what the record holds. The block and paragraph are looked up anew by block ID and tree
// position, because earlier undo steps may have replaced the objects that Element and Destination
// point to. With RedoRecording on, a record of the opposite change is made on the way, which is
// how redo gets its data. A block that is gone ends the call without effect.
void TLettrixUndoObject::Apply() {
    TLXORTFDataCollection* doc = Document;
    if (!doc) return;
    if (Kind == kUndoKindStyle) {
        ApplyStyle();
        return;
    }
    TLXORTFDataBlock* block = nullptr;
    for (int32_t i = 0; i < doc->Count(); ++i)
        if (doc->Blocks(i)->BlockID() == BlockID) block = doc->Blocks(i);
    if (!block) return;
    TLXOUndoStack* stack = doc->GetUndoStack();
    const bool wasIntoRedo = doc->RecordIntoRedo();
    // AddUndo reads this flag, so the calls below can pass false for toRedo and still reach the
    // right side. RestoreFlag puts the earlier value back on the early returns and on exceptions
    // too.
    doc->SetRecordIntoRedo(stack->Undoing());
    struct RestoreFlag {
        TLXORTFDataCollection* doc;
        bool value;
        ~RestoreFlag() { doc->SetRecordIntoRedo(value); }
    } restoreFlag{doc, wasIntoRedo};
    if (Kind != kUndoKindCaret) doc->TouchText();
    TParagraph* par = nullptr;
    if (Kind != kUndoKindBlock) {
        par = block->ParAtTreePos(FirstLevelNr, SecondLevelNr, ChildNr);
        // A missing paragraph ends the call, except for a deletion record with FirstLevelNr 0.
        // MakeUndoRecord writes that for a paragraph with neither previous sibling nor parent, and
        // such a paragraph goes back to the start of the block.
        if (!par && !(Kind == kUndoKindDeleted && FirstLevelNr == 0)) return;
    }
    TLXORTFDataCursor* cursor = doc->Cursor();
    const bool redo = doc->RedoRecording;
    int32_t caret = CaretPos;
    switch (Kind) {
        case kUndoKindCaret:
            if (cursor) {
                cursor->Block = block;
                cursor->CaretPar = par;
                cursor->CaretPos = std::clamp(CaretPos, 0, par->Count());
            }
            break;
        case kUndoKindParText:
        case kUndoKindParWithChildren: {
            // The counter-record is taken while the paragraph still has its present text; once
            // RecordingOff is in place, AddUndo would refuse it.
            if (redo) doc->AddUndo(par, Kind, kCaptionRedo, nullptr, false);
            RecordingOff off(doc);
            // A KeptPrefix of 0 or more means DataPar holds just the characters from that place
            // on, so the rest must come from the paragraph itself. Otherwise DataPar is a full
            // copy and replaces the content outright.
            if (KeptPrefix >= 0 && Kind == kUndoKindParText) {
                RestoreTail(par);
            } else {
                par->ClearObjects();
                par->CopyFrom(DataPar, true, TLXOTextObjTypes());
            }
            if (Kind == kUndoKindParText) {
                par->SetStyleID(StyleNumber);
                par->SectionID = SectionID;
                // CaretPos is -1 when the caret stood in another paragraph at recording time; the
                // cursor is then left where it is. The clamp keeps the position within the
                // restored text.
                if (cursor && CaretPos >= 0) {
                    cursor->Block = block;
                    cursor->CaretPar = par;
                    cursor->CaretPos = std::clamp(CaretPos, 0, par->Count());
                }
            } else {
                par->FreeChildren();
                if (DataPar->FirstChild())
                    par->AppendChildChain(
                        TParagraph::CopyChain(DataPar->FirstChild(), true, nullptr, true));
                par->FType = ParType;
                par->FState = MergeCursorBits(State, par->FState);
                par->FMinWidth = MinWidth;
                par->FNaturalWidth = NaturalWidth;
                par->FMeasuredWidth = MeasuredWidth;
                par->FLayoutWidth = LayoutWidth;
            }
            par->FState.Include(kParChanged);
            par->FState.Include(kParLinesOutdated);
            break;
        }
        case kUndoKindBlock: {
            if (redo && block->FirstPar)
                doc->AddUndo(block->FirstPar, kUndoKindBlock, kCaptionRedo, nullptr, false);
            RecordingOff off(doc);
            block->Clear(true);
            // A copy goes into the document and DataTree stays with the record. The copied
            // paragraphs then need this block and its properties set throughout, siblings and
            // children alike.
            TParagraph* chain = TParagraph::CopyChain(DataTree, true, nullptr, true);
            for (TParagraph* p = chain; p; p = p->Next()) p->SetBlockDeep(block, block->Props());
            block->FirstPar = chain;
            if (cursor && cursor->Block == block && !cursor->CaretPar) {
                cursor->CaretPar = chain;
                cursor->CaretPos = 0;
            }
            par = chain;
            break;
        }
        case kUndoKindAttributes:
        case kUndoKindState:
        case kUndoKindStyleNumber: {
            if (redo) doc->AddUndo(par, Kind, kCaptionRedo, nullptr, false);
            RecordingOff off(doc);
            // The three kinds share this code but restore different parts: attributes bring back
            // attributes, tabs, widths, state and style ID; state brings back the state alone;
            // style number brings back the style ID alone.
            if (Kind == kUndoKindAttributes) {
                par->AssignAttrs(DataPar);
                par->AssignTabs(DataPar);
                par->FMinWidth = MinWidth;
                par->FNaturalWidth = NaturalWidth;
                par->FMeasuredWidth = MeasuredWidth;
                par->FLayoutWidth = LayoutWidth;
            }
            if (Kind != kUndoKindStyleNumber) par->FState = MergeCursorBits(State, par->FState);
            if (Kind != kUndoKindState) {
                par->SetStyleID(StyleNumber);
                par->FState.Include(kParChanged);
            }
            break;
        }
        case kUndoKindInserted: {
            // Undoing an insertion is a deletion, so the counter-record is of kind deleted and
            // copies the paragraph with its children before DeletePar removes it.
            if (redo) doc->AddUndo(par, kUndoKindDeleted, kCaptionRedo, nullptr, false);
            RecordingOff off(doc);
            if (cursor && cursor->CaretPar &&
                (cursor->CaretPar == par || par->ContainsPar(cursor->CaretPar))) {
                // The caret must leave the paragraph before it is deleted, or the cursor would
                // point into removed content. It goes to the end of the nearest earlier paragraph
                // that does not lie inside Par, or to no paragraph and position 0 if there is
                // none.
                TParagraph* prev = par->PrevPar();
                while (prev && par->ContainsPar(prev)) prev = prev->PrevPar();
                cursor->CaretPar = prev;
                cursor->CaretPos = prev ? prev->Count() : 0;
            }
            TParagraph* place = par->DeletePar();
            par = place;
            caret = -1;
            break;
        }
        case kUndoKindDeleted: {
            TParagraph* copy = TParagraph::CopyChain(DataPar, true, DataPar, true);
            {
                RecordingOff off(doc);
                copy->SetBlockDeep(block, block->Props());
                if (!par) {
                    // It was the block's first paragraph.
                    if (TParagraph* first = block->FirstPar) {
                        first->LinkPrev(copy);
                    } else {
                        block->FirstPar = copy;
                    }
                } else if (Value == 1) {
                    par->LinkFirstChild(copy);
                } else {
                    par->LinkNext(copy);
                }
            }
            // Here the counter-record comes after the change, because AddUndo needs a paragraph
            // that already sits in a block and has a tree position. The inner scope above has
            // ended by now, so recording is on again.
            if (redo) doc->AddUndo(copy, kUndoKindInserted, kCaptionRedo, nullptr, false);
            par = copy;
            break;
        }
        case kUndoKindTextObject: {
            // The object at the recorded place reads its text form back.
            TLXOTextObj* obj = par->ObjectAt(CaretPos);
            if (!obj) break;
            if (redo) doc->AddUndo(par, kUndoKindTextObject, kCaptionRedo, obj, false);
            RecordingOff off(doc);
            obj->ReadText(Text);
            par->State().Include(kParChanged);
            caret = CaretPos;
            break;
        }
        case kUndoKindExchanged: {
            if (redo) doc->AddUndo(par, kUndoKindExchanged, kCaptionRedo, nullptr, false);
            RecordingOff off(doc);
            // An exchange is its own inverse. The record holds just the position of the upper
            // paragraph, so moving down whatever stands there swaps the pair back, and the
            // counter-record taken beforehand for the same position swaps it again.
            par->MoveDown();
            break;
        }
        default:
            break;
    }
    if (Kind != kUndoKindCaret) doc->RequestReformat(false);
    if (doc->OnAfterUndoApply) doc->OnAfterUndoApply(doc, par, this, caret);
}

// Returns a new paragraph outside any block, which the caller owns. Type, section, style and
// layout width are set explicitly after CopyFrom, and the cursor's bits are stripped from the
// paragraph and from copied children, so a record carries no selection.
TParagraph* TLettrixUndoObject::CopyForRecord(const TParagraph* par, bool withText,
                                              bool withChildren) {
    auto* copy = new TParagraph(par->Props(), nullptr);
    copy->CopyFrom(par, withText, TLXOTextObjTypes());
    copy->SetStyleID(par->StyleID());
    copy->SectionID = par->SectionID;
    copy->FType = par->FType;
    copy->FState = WithoutCursorBits(par->FState);
    copy->FLayoutWidth = par->FLayoutWidth;
    if (withChildren && par->FirstChild()) {
        copy->AppendChildChain(TParagraph::CopyChain(par->FirstChild(), true, nullptr, true));
        ClearCursorBitsDeep(copy->FirstChild());
    }
    return copy;
}

// Copies the attributes and the characters from From to the end, so a small edit in a long
// paragraph needs no full copy. For "abcdef" with From 4, n is 2: the copy holds "ef" at 0 and 1,
// and the terminating zero goes to index 2. If From equals the length, the copy has no text.
TParagraph* TLettrixUndoObject::CopyTailForRecord(const TParagraph* par, int32_t from) {
    TParagraph* copy = CopyForRecord(par, false, false);
    copy->FParEndWord = par->FParEndWord;
    from = std::clamp(from, 0, par->FCount);
    const int32_t n = par->FCount - from;
    if (n == 0) return copy;
    const size_t f = static_cast<size_t>(from);
    copy->GrowCapacity(n);
    std::copy_n(par->FText.begin() + from, n, copy->FText.begin());
    if (par->FWords.size() >= f + static_cast<size_t>(n) && !copy->FWords.empty())
        std::copy_n(par->FWords.begin() + from, n, copy->FWords.begin());
    if (par->FObjNumbers.size() >= f + static_cast<size_t>(n)) {
        // Objects keep their numbers; those before From are dropped below.
        copy->FTextObjects.resize(par->FTextObjects.size(), nullptr);
        // Each clone takes the slot its original has, because the object numbers copied below
        // refer to those slots. Packing them closer would attach characters to the wrong objects.
        for (size_t k = 0; k < par->FTextObjects.size(); ++k)
            if (par->FTextObjects[k]) copy->FTextObjects[k] = par->FTextObjects[k]->CloneTo(copy);
        copy->FObjNumbers.assign(static_cast<size_t>(copy->FCapacity) + 1, 0);
        std::copy_n(par->FObjNumbers.begin() + from, n, copy->FObjNumbers.begin());
    }
    copy->FCount = n;
    copy->FText[static_cast<size_t>(n)] = 0;
    copy->PurgeObjects();
    return copy;
}

// Counterpart of CopyTailForRecord. With KeptPrefix 4 and present text "abcdXY", the text is cut
// to "abcd" and the recorded "ef" appended, giving "abcdef". This holds only if the first
// KeptPrefix characters are the same as when the record was made.
void TLettrixUndoObject::RestoreTail(TParagraph* par) const {
    // The paragraph's text is cut after the kept characters...
    const int32_t keep = std::clamp(KeptPrefix, 0, par->FCount);
    const size_t k = static_cast<size_t>(keep);
    if (keep < par->FCount) {
        std::fill(par->FText.begin() + keep, par->FText.end(), 0);
        if (par->FObjNumbers.size() > k)
            std::fill(par->FObjNumbers.begin() + keep, par->FObjNumbers.end(), 0);
        par->FCount = keep;
        par->PurgeObjects();
    }
    // Metrics, right-to-left positions and lines describe the text that has just been cut, so they
    // are dropped before the new text is joined on.
    par->FMetrics.clear();
    par->FRTLPos.clear();
    par->FLines.clear();
    // ...the recorded characters follow, and the attributes are the
    // recorded ones.
    par->AssignAttrs(DataPar);
    // A second copy is appended so that DataPar stays whole in the record; the copy is deleted
    // once its content has been taken over.
    TParagraph* tail = CopyForRecord(DataPar, true, false);
    par->AppendContent(tail);
    delete tail;
    par->FParEndWord = DataPar->FParEndWord;
    par->TextChanged();
}

// ---- The recorder ----

bool TLXORTFDataCollection::UndoRecordingOn() const {
    if (FDestroying) return false;
    TLXORTFDataCursor* cursor = Cursor();
    return FUndoDisabled == 0 && cursor && cursor->Engine && cursor->Engine->UndoActive();
}

bool TLXORTFDataCollection::RecordsUndo() const {
    return FParUndoSuspended == 0 && UndoRecordingOn();
}

// Unlike UndoRecordingOn, this ignores the disable count and looks just at whether the cursor's
// engine has undo active.
bool TLXORTFDataCollection::MergeRecordsUndo() const {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor && cursor->Engine && cursor->Engine->UndoActive();
}

// A shared stack takes precedence; otherwise the document's own is created on first use. Its links
// clear FTextTouched before an apply and afterwards notify the engines once if text was touched.
// That clears the flag again, so Undo and Redo do not report the same change twice.
TLXOUndoStack* TLXORTFDataCollection::GetUndoStack() {
    if (FSharedUndo) return FSharedUndo;
    if (!FOwnUndo) {
        FOwnUndo = std::make_unique<TLXOUndoStack>(nullptr);
        TLXOUndoManagerLink* link = FOwnUndo->AddLink(this);
        link->BeforeApply = [this](TLXOUndoStack*, platform::TObject*) { FTextTouched = false; };
        link->AfterApply = [this](TLXOUndoStack*, platform::TObject*) {
            if (FTextTouched) {
                FTextTouched = false;
                NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
            }
            UndoStateChanged();
        };
    }
    return FOwnUndo.get();
}

// The shared stack is held by plain pointer and not owned. Setting one discards the document's own
// stack with its records; setting null later makes GetUndoStack start with an empty one.
void TLXORTFDataCollection::SetSharedUndoStack(TLXOUndoStack* stack) {
    FSharedUndo = stack;
    if (stack) FOwnUndo.reset();
}

// Fills a record with whatever its kind needs to be applied later. It reads the document as it
// stands, so it must run before the change for the kinds that copy content. Par must have a block,
// which AddUndo checks beforehand.
std::unique_ptr<TLettrixUndoObject> TLXORTFDataCollection::MakeUndoRecord(TParagraph* par,
                                                                          int32_t kind,
                                                                          int32_t captionKind) {
    TLXORTFDataBlock* block = par->Block();
    auto rec = std::make_unique<TLettrixUndoObject>(this);
    rec->Kind = kind;
    rec->CaptionKind = captionKind;
    rec->Element = par;
    rec->BlockID = block->BlockID();
    rec->Operation = kind == kUndoKindCaret ? kUndoOpSetPosition : kUndoOpChange;
    TParagraph* at = par;
    // A lone row is recorded as its table.
    if (kind == kUndoKindDeleted && par->ParType() == kParTypeRow && !par->Prev() && !par->Next() &&
        par->Parent())
        at = par->Parent();
    block->TreePosOf(at, rec->FirstLevelNr, rec->ChildNr, rec->SecondLevelNr);
    TLXORTFDataCursor* cursor = Cursor();
    const auto copyOf = [&](bool withText, bool withChildren) {
        return TLettrixUndoObject::CopyForRecord(at, withText, withChildren);
    };
    const auto widths = [&] {
        rec->State = WithoutCursorBits(at->State());
        rec->ParType = at->ParType();
        rec->MinWidth = at->MinWidth();
        rec->NaturalWidth = at->NaturalWidth();
        rec->MeasuredWidth = at->MeasuredWidth();
        rec->LayoutWidth = at->LayoutWidth();
        rec->StyleNumber = at->StyleID();
        rec->SectionID = at->SectionID;
    };
    switch (kind) {
        case kUndoKindCaret:
            rec->Destination = par;
            rec->CaretPos = cursor ? cursor->CaretPos : 0;
            break;
        case kUndoKindParText:
            if (FUndoTextFrom >= 0) {
                rec->KeptPrefix = std::clamp(FUndoTextFrom, 0, at->Count());
                rec->DataPar = TLettrixUndoObject::CopyTailForRecord(at, rec->KeptPrefix);
            } else {
                rec->DataPar = copyOf(true, false);
            }
            rec->StyleNumber = par->StyleID();
            rec->SectionID = par->SectionID;
            rec->Destination = par;
            rec->CaretPos = cursor && cursor->CaretPar == par ? cursor->CaretPos : -1;
            break;
        case kUndoKindParWithChildren:
            rec->DataPar = copyOf(true, true);
            widths();
            break;
        case kUndoKindBlock:
            rec->DataTree = TParagraph::CopyChain(block->FirstPar, true, nullptr, true);
            ClearCursorBitsDeep(rec->DataTree);
            break;
        case kUndoKindAttributes:
        case kUndoKindState:
        case kUndoKindStyleNumber:
            if (kind == kUndoKindAttributes) rec->DataPar = copyOf(false, false);
            widths();
            // For attributes or state of a paragraph in a cell, Destination is null. AddUndo then
            // finds no match with the last record, and repeated changes are recorded separately.
            rec->Destination = kind == kUndoKindStyleNumber || !par->Cell() ? par : nullptr;
            break;
        case kUndoKindDeleted: {
            rec->DataPar = copyOf(true, true);
            // Found again by the place before it: its previous sibling, its
            // parent (as first child), or the start of the block.
            if (TParagraph* prev = at->Prev()) {
                block->TreePosOf(prev, rec->FirstLevelNr, rec->ChildNr, rec->SecondLevelNr);
                rec->Value = 0;
            } else if (TParagraph* parent = at->Parent()) {
                block->TreePosOf(parent, rec->FirstLevelNr, rec->ChildNr, rec->SecondLevelNr);
                rec->Value = 1;
            } else {
                rec->FirstLevelNr = rec->SecondLevelNr = rec->ChildNr = 0;
                rec->Value = 2;
            }
            break;
        }
        default:  // kinds 9 and 12: the tree position alone
            break;
    }
    return rec;
}

// Records the text of Par from From on; the coming change must leave the characters before From as
// they are. FUndoTextFrom carries the value through AddUndo to MakeUndoRecord, and the reset sets
// it back to -1 even on an exception, so that later text records are full copies again.
void TLXORTFDataCollection::AddUndoOfTextFrom(TParagraph* par, int32_t from, int32_t captionKind) {
    struct TReset {
        int32_t& Slot;
        ~TReset() { Slot = -1; }
    } reset{FUndoTextFrom};
    FUndoTextFrom = std::max(0, from);
    AddUndo(par, kUndoKindParText, captionKind, nullptr, false);
}

// The entry point for recording paragraph changes, called before the change except for insertions,
// where the paragraph must already be in place. It picks the side, rejects elements outside this
// document, skips a record that the last one already covers and otherwise pushes what
// MakeUndoRecord builds.
void TLXORTFDataCollection::AddUndo(platform::TPersistent* element, int32_t kind,
                                    int32_t captionKind, platform::TObject* position, bool toRedo) {
    if (FDestroying) return;
    TLXOUndoStack* stack = GetUndoStack();
    // A new change outside undo and redo makes the redo records invalid, so they are cleared. The
    // break keeps the change from joining the step that an earlier undo left on top.
    if (!stack->Undoing() && !stack->Redoing() && !FDocUndoing) {
        if (FUndoJustFinished || stack->CanRedo()) stack->SetUndoBreak();
        stack->ClearRedo();
        FUndoJustFinished = false;
        FRecordIntoRedo = false;
    }
    const bool intoRedo = FRecordIntoRedo || toRedo;
    auto* par = dynamic_cast<TParagraph*>(element);
    if (kind == kUndoKindCaret) {
        TLXORTFDataCursor* cursor = Cursor();
        TParagraph* caretPar = cursor ? cursor->CaretPar : nullptr;
        if (!caretPar || !caretPar->Block() || !HasBlock(caretPar->Block())) return;
        auto* last = dynamic_cast<TLettrixUndoObject*>(stack->LastRecord(intoRedo));
        // A last record for the same paragraph with a CaretPos other than 0 makes another caret
        // record unnecessary.
        if (last && last->Destination == caretPar && last->CaretPos != 0) return;
        stack->PushOrMerge(intoRedo, MakeUndoRecord(caretPar, kind, captionKind));
        return;
    }
    // Style records (8) are made by their callers, never here.
    if (kind == kUndoKindStyle || kind < 1 || kind > kUndoKindExchanged) return;
    if (!par || !par->Block() || !HasBlock(par->Block())) return;
    if (!UndoRecordingOn() || stack->IsLocked(this)) return;
    if (kind == kUndoKindTextObject) {
        // Position is the text object; it must sit in Par.
        auto* obj = dynamic_cast<TLXOTextObj*>(position);
        if (!obj || obj->Paragraph() != par || obj->GetCharPos() < 0) return;
        std::unique_ptr<TLettrixUndoObject> rec = MakeUndoRecord(par, kind, captionKind);
        rec->CaretPos = obj->GetCharPos();
        // The object's text form and character position are stored instead of a pointer, because
        // undo makes text objects anew and a pointer could go stale.
        rec->Text = obj->WriteText(false);
        stack->PushOrMerge(intoRedo, std::move(rec));
        return;
    }
    // Successive changes of one kind to the same paragraph share the first record. When three
    // letters are typed in a row, the first call saves the text from before the typing and the
    // next two return here, so one undo removes all three. A break, the redo side, and block or
    // exchange records bypass this.
    if (!intoRedo && !stack->UndoBreak() && kind != kUndoKindBlock && kind != kUndoKindExchanged) {
        auto* last =
            stack->UndoCount() > 0
                ? dynamic_cast<TLettrixUndoObject*>(stack->UndoRecord(stack->UndoCount() - 1))
                : nullptr;
        if (last && last->Kind == kind && last->Destination == par) return;
    }
    stack->PushOrMerge(intoRedo, MakeUndoRecord(par, kind, captionKind));
}

// ---- Steps, groups, undo and redo ----

void TLXORTFDataCollection::BeginBlockUndo(int32_t captionKind) {
    TLXOUndoStack* stack = GetUndoStack();
    if (stack->IsLocked(this)) return;
    try {
        TLXORTFDataCursor* cursor = Cursor();
        if (cursor && cursor->CaretPar)
            AddUndo(cursor->CaretPar, kUndoKindBlock, captionKind, nullptr, false);
    } catch (...) {
        // A caret that cannot be read leaves nothing to record.
    }
    // Recording goes off after the snapshot, since AddUndo would refuse it otherwise. The snapshot
    // covers the whole block, so changes up to EndBlockUndo need no records, and a nested call
    // adds no second snapshot.
    DisableUndo();
}

void TLXORTFDataCollection::EndBlockUndo() {
    // Enabling comes first because UndoStateChanged returns without telling anyone while recording
    // is off.
    EnableUndo();
    UndoStateChanged();
}

void TLXORTFDataCollection::SaveBlockForUndo() {
    TLXOUndoStack* stack = GetUndoStack();
    if (!UndoRecordingOn() || stack->IsLocked(this)) return;
    stack->SetUndoBreak();
    TLXORTFDataCursor* cursor = Cursor();
    if (cursor && cursor->CaretPar) AddUndo(cursor->CaretPar, kUndoKindBlock, 1, nullptr, false);
}

void TLXORTFDataCollection::StartNewUndoStep() {
    TLXOUndoStack* stack = GetUndoStack();
    if (!UndoRecordingOn() || stack->IsLocked(this)) return;
    stack->StartNewStep();
}

void TLXORTFDataCollection::StartNewUndoRecord() {
    TLXOUndoStack* stack = GetUndoStack();
    if (!UndoRecordingOn() || stack->IsLocked(this)) return;
    stack->SetUndoBreak();
    if (stack->UndoCount() > 0)
        if (auto* last =
                dynamic_cast<TLettrixUndoObject*>(stack->UndoRecord(stack->UndoCount() - 1)))
            last->Destination = nullptr;
}

void TLXORTFDataCollection::BeginUndoGroup() {
    TLXOUndoStack* stack = GetUndoStack();
    if (!UndoRecordingOn() || stack->IsLocked(this)) return;
    ++FUndoGroupDepth;
    stack->BeginGroup();
}

bool TLXORTFDataCollection::EndUndoGroup() {
    TLXOUndoStack* stack = GetUndoStack();
    // BeginUndoGroup may have declined to open a group while recording was off. The depth check
    // keeps the matching end from closing a group this document did not open.
    if (FUndoGroupDepth <= 0 || stack->IsLocked(this)) return stack->GroupOpen();
    const bool open = stack->EndGroup();
    if (--FUndoGroupDepth == 0) UndoStateChanged();
    return open;
}

void TLXORTFDataCollection::SaveTableForUndo(int32_t captionKind) {
    TLXORTFDataCursor* cursor = Cursor();
    TParagraph* caret = cursor ? cursor->CaretPar : nullptr;
    TParagraph* table = caret ? caret->OutermostTable() : nullptr;
    if (!table) return;
    BeginUndoGroup();
    struct Close {
        TLXORTFDataCollection* doc;
        // Destructors are noexcept by default, so an exception leaving this one would terminate
        // the program; it is swallowed here.
        ~Close() {
            try {
                doc->EndUndoGroup();
            } catch (...) {
            }
        }
    } close{this};
    AddUndo(caret, kUndoKindCaret, captionKind, nullptr, false);
    AddUndo(table, kUndoKindParWithChildren, captionKind, nullptr, false);
}

bool TLXORTFDataCollection::Undo() {
    TLXOUndoStack* stack = GetUndoStack();
    if (stack->IsLocked(this)) return false;
    // FDocUndoing stops AddUndo from treating the caret record below as a new change, which would
    // clear the redo records.
    SetForScope undoing(FDocUndoing, true);
    if (RedoRecording) {
        stack->SetUndoBreak();
        AddUndo(Cursor() ? Cursor()->CaretPar : nullptr, kUndoKindCaret, kCaptionRedo, nullptr,
                true);
    }
    // True when a step was undone: the document's own link has usually
    // reported the text change already, so the text-touched flag alone
    // cannot tell.
    const bool any = stack->CanUndo();
    stack->Undo();
    ForgetGoneSelectedObject(*this);
    bool answer = any && stack->AppliedInLastStep() > 0;
    if (FTextTouched) {
        FTextTouched = false;
        NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
        answer = true;
    }
    FUndoJustFinished = true;
    return answer;
}

// Takes steps until one sets FAppliedChange or none are left, so a single call can pass over steps
// that changed nothing of note. Unlike Undo, it returns whether more can be redone, not whether
// something was.
bool TLXORTFDataCollection::Redo() {
    TLXOUndoStack* stack = GetUndoStack();
    if (stack->IsLocked(this)) return false;
    SetForScope undoing(FDocUndoing, true);
    bool touched = false;
    while (stack->CanRedo()) {
        FAppliedChange = false;
        stack->Redo();
        ForgetGoneSelectedObject(*this);
        touched = touched || FTextTouched;
        if (FAppliedChange) break;
    }
    if (touched || FTextTouched) {
        FTextTouched = false;
        NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
    }
    FUndoJustFinished = true;
    UndoStateChanged();
    return stack->CanRedo();
}

// A shared stack may hold records of other documents, so just this document's are removed; the
// document's own stack is emptied. A positive NoClearUndo or a lock leaves the records in place.
void TLXORTFDataCollection::ClearUndo() {
    if (NoClearUndo > 0) return;
    if (FSharedUndo) {
        if (!FSharedUndo->IsLocked(this)) FSharedUndo->RemoveRecordsOf(this);
    } else if (FOwnUndo) {
        if (!FOwnUndo->GenerallyLocked()) FOwnUndo->Clear();
    }
    UndoStateChanged();
}

void TLXORTFDataCollection::UndoStateChanged() {
    if (!UndoRecordingOn()) return;
    // Reads the pointers directly instead of calling GetUndoStack, so a mere notification creates
    // no stack. A handler may therefore receive null before the first record.
    TLXOUndoStack* stack = FOwnUndo ? FOwnUndo.get() : FSharedUndo;
    if (OnUndoStateChange) OnUndoStateChange(this, stack);
    if (TLXORTFDataCursor* cursor = Cursor())
        if (cursor->Engine) cursor->Engine->Notify(kNotifyUndoState, nullptr);
}

}  // namespace richtext
