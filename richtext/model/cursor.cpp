// The editing cursor's wiring, caret moves (by character, by line, to
// offsets, objects and markers) and the forms-mode rule of edit fields.
#include "richtext/model/cursor.h"

#include <algorithm>

#include "richtext/layout/engine.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Codes 1007, 1008, 1020 and 1025 name events of the caret, the selection and the block. Code 1028
// is sent by MoveTo only to the cursor's own Engine, beside the notice that goes to the document's
// engines.
constexpr int32_t kNotifyCaretMoved = 1007;
constexpr int32_t kNotifySelectionChanged = 1008;
constexpr int32_t kNotifyBlockChanged = 1020;
constexpr int32_t kNotifyProgramMove = 1025;
constexpr int32_t kNotifyEngineCaret = 1028;

// Relies on the report paragraph types having consecutive values from group to footer.
bool IsReportBand(const TParagraph* p) {
    return p && p->ParType() >= kParTypeReportGroup && p->ParType() <= kParTypeReportFooter;
}

// Answers -1, not 0, for a place without a character or without metrics, so the skipHidden loops
// count such a place as a normal stop and pass over only characters of width 0.
int32_t WidthAt(const TParagraph* p, int32_t pos) {
    if (pos < 0 || pos >= p->Count() || static_cast<size_t>(pos) >= p->Metrics().size()) return -1;
    return p->Metrics()[static_cast<size_t>(pos)].Width;
}

const platform::TSet<TLXOTextObjType, 16>& MergeFields() {
    static const platform::TSet<TLXOTextObjType, 16> kinds{TLXOTextObjType::lxoobjMergeField};
    return kinds;
}

// The edit field that holds (Par, Pos): its opening object, nil when none.
// A place right after a field's closing object counts as inside and moves
// in front of it.
TLXOTextObj* EditFieldAt(TLXORTFEngineBasis* engine, TParagraph* par, int32_t& pos) {
    // Pos is changed only when the field found behind the closing object is editable. With the
    // closing object at index 7, Pos 8 becomes 7, in front of that object; otherwise Pos comes
    // back as it was.
    if (!par) return nullptr;
    if (pos > 0) {
        TLXOTextObj* before = par->ObjectAt(pos - 1);
        if (before && before->Type == TLXOTextObjType::lxoobjMergeField &&
            before->HasMode(TLXOTextObjMode::lxomClosing)) {
            TLXOTextObj* opening = before->FindOpening();
            if (opening && opening->HasMode(TLXOTextObjMode::lxomEditable)) {
                --pos;
                return opening;
            }
        }
    }
    TLXOTextObj* field = engine->FindOpenPair(par, pos, MergeFields());
    return field && field->HasMode(TLXOTextObjMode::lxomEditable) ? field : nullptr;
}

// The first place in document order that can hold the caret at or after P.
TParagraph* SkipForward(TParagraph* p) {
    while (p && (p->IsTableOrRowPar() || p->State().Has(kParHMergeCont))) p = p->NextPar();
    // Null when only table rows, tables or merged continuation cells remain up to the end; callers
    // test for it.
    return p;
}

}  // namespace

// ---- Wiring ----

void TLXORTFDataCursor::Notify(int32_t code, platform::TObject* obj) const {
    if (FDocument) FDocument->NotifyEngines(code, obj, nullptr);
}

void TLXORTFDataCursor::Repaint() const {
    Notify(kNotifyRepaint, nullptr);
}

void TLXORTFDataCursor::SetBlock(TLXORTFDataBlock* block) {
    // Setting the current block again does nothing: no event, no notice, and the selection stays.
    if (block == Block) return;
    if (!block) {
        Block = nullptr;
        Notify(kNotifyBlockChanged, nullptr);
        return;
    }
    // The handler can veto the change, and SetBlock reports that in no other way than by leaving
    // Block as it was. MoveTo therefore compares Block afterwards.
    if (FDocument && FDocument->OnBlockChange) {
        bool cancel = false;
        FDocument->OnBlockChange(FDocument, block, cancel);
        if (cancel) return;
    }
    if (!FDocument || !FDocument->HasBlock(block))
        throw platform::Exception("Text buffer corrupted!");
    HideSelection();
    Block = block;
    // A caret already inside the new block keeps its place. Otherwise it goes to the start of the
    // first paragraph, or of the first cell when the block opens with a table, since a table
    // paragraph is no resting place.
    if (!CaretPar || CaretPar->Block() != block) {
        CaretPar = block->GetFirstPar();
        if (CaretPar && CaretPar->ParType() == kParTypeTable && CaretPar->FirstCell())
            CaretPar = CaretPar->FirstCell();
        CaretPos = 0;
    }
    Notify(kNotifyBlockChanged, block);
}

TParagraph* TLXORTFDataCursor::GetFirstPar() const {
    return Block ? Block->FirstPar : nullptr;
}

void TLXORTFDataCursor::SetEngine(TLXORTFEngineBasis* engine) {
    if (engine == Engine) return;
    // The old engine is detached while Engine still points to it, and the new one is attached only
    // after Engine has been set.
    if (Engine) Engine->DetachCursor();
    Engine = engine;
    if (Engine) Engine->AttachCursor();
}

void TLXORTFDataCursor::EnableForms() {
    // Calls nest: MoveToFormsCheck leaves moves alone while the count is 1 or more, so the forms
    // rule returns only with the last matching call.
    if (--FormsDisableCount < 0)
        throw platform::Exception("DisableForms/EnableForms calls do not match");
}

int32_t TLXORTFDataCursor::NewHotID() {
    // A new ID starts with all of HotState zeroed, so nothing noted under the previous ID carries
    // over.
    ++HotCounter;
    std::fill(std::begin(HotState), std::end(HotState), 0);
    return HotCounter;
}

// ---- MoveTo ----

// Forms mode: the caret rests only inside edit fields. Redirects the
// target, asks the focus event and restarts a selection at the field;
// false refuses the move.
bool TLXORTFDataCursor::MoveToFormsCheck(TParagraph*& par, int32_t& pos, bool& redirected) {
    if (!Engine || !Engine->ProtectedProp.Contains(TProtectPropItem::ppAllExceptForEditFields) ||
        FormsDisableCount >= 1)
        return true;
    // A copy is passed because EditFieldAt may step the position back, and looking up the current
    // field must not move the caret. For the target that step is wanted, so pos is passed itself.
    int32_t caretPos = CaretPos;
    TLXOTextObj* current = EditFieldAt(Engine, CaretPar, caretPos);
    TLXOTextObj* target = EditFieldAt(Engine, par, pos);
    // The field being left is asked first; if it aborts, the field being entered is not asked at
    // all. Without a handler the change is granted.
    auto focus = [&](TLXOTextObj* field) {
        bool abort = false;
        if (Engine->OnEditFieldFocus) {
            if (current) Engine->OnEditFieldFocus(Engine, current->Name, false, current, abort);
            if (!abort) Engine->OnEditFieldFocus(Engine, field->Name, true, field, abort);
        }
        return !abort;
    };
    // Moves the anchor of a selection being extended into the field entered: to its closing end
    // when the selection runs backwards, else right behind the opening object. A reversed
    // selection keeps its old anchor when the field has no closing place.
    auto restartSelection = [&](TLXOTextObj* field) {
        if (!Extending || !field->Paragraph()) return;
        if (Reversed) {
            TParagraph* cp = nullptr;
            int32_t cpos = 0;
            if (!field->FindClosingPos(cp, cpos)) return;
            AnchorPar = cp;
            AnchorPos = cpos;
        } else {
            AnchorPar = field->Paragraph();
            AnchorPos = field->Paragraph()->IndexOfObject(field) + 1;
        }
        EndPar = nullptr;
    };
    auto repaint = [&] {
        if (Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoRepaintOnFieldMove)) Repaint();
    };
    // The target lies in an edit field. Within the same field the move passes without events; in
    // another one the focus event can still refuse it. Redirected stays false, although pos may
    // have moved in front of a closing object.
    if (target) {
        if (target != current) {
            if (!focus(target)) return false;
            restartSelection(target);
            repaint();
        }
        return true;
    }
    // With neither caret nor target in an edit field the move goes through unchanged; the code
    // below only deals with leaving a field.
    if (!current) return true;
    // The result is used as 1 for a target after the caret and 2 for one before it. Any other
    // value ends in a refusal.
    const int32_t direction = Engine->CompareDirection(CaretPar, par, CaretPos, pos);
    TParagraph* closePar = nullptr;
    int32_t closePos = 0;
    const bool closed = current->FindClosingPos(closePar, closePos);
    TParagraph* openPar = current->Paragraph();
    const int32_t openPos = openPar ? openPar->IndexOfObject(current) : -1;
    TParagraph* foundPar = nullptr;
    int32_t foundPos = 0;
    TLXOTextObj* found = nullptr;
    // Leaving forwards: searches from behind the closing object for the next editable object. The
    // first paragraph starts at closePos + 1, later ones at 0. The place is kept in foundPar
    // because the loop step moves p on once more before the condition sees found.
    if (direction == 1 && closed) {
        TParagraph* p = closePar;
        int32_t i = closePos + 1;
        for (; p && !found; p = p->NextPar(), i = 0) {
            if (!p->HasTextObjects(true, {})) continue;
            for (; i < p->Count(); ++i) {
                TLXOTextObj* obj = p->ObjectAt(i);
                if (obj && obj->HasMode(TLXOTextObjMode::lxomEditable)) {
                    found = obj;
                    foundPar = p;
                    foundPos = i + 1;
                    break;
                }
            }
        }
    } else if (direction == 2 && openPar && openPos >= 0) {
        TParagraph* p = openPar;
        int32_t i = openPos - 1;
        for (; p && !found; p = p->PrevPar(), i = p ? p->Count() - 1 : 0) {
            if (!p->HasTextObjects(true, {})) continue;
            for (; i >= 0; --i) {
                TLXOTextObj* obj = p->ObjectAt(i);
                if (obj && obj->HasMode(TLXOTextObjMode::lxomEditable)) {
                    // Right after the opening object: inside the field.
                    found = obj;
                    foundPar = p;
                    foundPos = i + 1;
                    break;
                }
            }
        }
    }
    if (found) {
        // Tells PlaceInLine and MoveDown to leave the caret where it is put here instead of
        // applying the remembered column.
        AtEditField = true;
        if (direction == 1) GoalColumn = foundPos;
        GoalX = 0;
        if (!focus(found)) return false;
        restartSelection(found);
        repaint();
        par = foundPar;
        pos = foundPos;
    } else if (direction == 1 && closed) {
        par = closePar;
        pos = closePos;
    } else if (direction == 2 && openPar && openPos >= 0) {
        par = openPar;
        pos = openPos + 1;
    } else {
        return false;
    }
    redirected = true;
    // A redirect that ends where the caret already stands is a refusal. With the opening object at
    // 2, the caret at 3 and no earlier field, a target before the field comes back as 3 and the
    // answer is false.
    return !(par == CaretPar && pos == CaretPos);
}

bool TLXORTFDataCursor::MoveTo(TParagraph* par, int32_t pos, bool byWords, bool notify) {
    // Reset on entry, even if the move is then refused. MoveDone becomes true only once the caret
    // has been set, so a true result with MoveDone false means there was nothing to move. The
    // cleared goals are why MoveUp and MoveDown keep local copies.
    MoveDone = false;
    AtEditField = false;
    GoalColumn = 0;
    GoalX = 0;
    if (MovesBlocked || FieldFocusMuted) return false;
    if (!par) return true;
    if (par == CaretPar && pos == CaretPos) return true;
    // A cell merged into its left neighbour cannot show the caret, so the move goes to the end of
    // the last paragraph in the owning cell.
    if (par->State().Has(kParHMergeCont)) {
        if (TParagraph* owner = par->MergeOwnerCell()) {
            par = owner->LastDescendant();
            pos = par->Count();
        }
    }
    // Count itself is a valid position, behind the last character. Clamping can bring the target
    // onto the caret, hence the second comparison: in a paragraph of 5 characters with the caret
    // at 5, a target of 9 changes nothing.
    pos = std::clamp(pos, 0, par->Count());
    if (par == CaretPar && pos == CaretPos) return true;
    bool redirected = false;
    const int32_t savedGoal = GoalColumn;
    if (!MoveToFormsCheck(par, pos, redirected)) return false;
    // Compared again because the forms check may have shifted pos. With the caret at 7 before a
    // closing object, a target of 8 comes back as 7.
    if (!redirected && par == CaretPar && pos == CaretPos) return true;
    // The selection is hidden and selecting switched off before the block changes. If Block still
    // differs afterwards, the OnBlockChange handler has cancelled and the move is refused.
    if (par->Block() != Block) {
        HideSelection();
        SetSelecting(false);
        SetBlock(par->Block());
        if (Block != par->Block()) return false;
    }
    // Tables and rows pass the caret on to their first cell. A row is accepted as it is only while
    // OnRowEnd is set, which MoveRight does to stop behind the last cell.
    if (par->ParType() == kParTypeTable || (par->ParType() == kParTypeRow && !OnRowEnd)) {
        TParagraph* cell = par->FirstCell();
        if (!cell) return false;
        par = cell;
        pos = 0;
        if (par == CaretPar && pos == CaretPos) return true;
    }
    // Taken after a possible block switch, which may itself have moved the caret to the new
    // block's first paragraph. The rollback below therefore returns to a place in the new block,
    // not in the old one.
    TParagraph* oldPar = CaretPar;
    const int32_t oldPos = CaretPos;
    CaretPar = par;
    CaretPos = std::min(pos, par->Count());
    try {
        // The selection is extended before the notices go out, so their receivers find caret and
        // selection in step. An exception from either puts the old caret back and is passed on.
        if (Extending && !SelectionOff) SelectTo(CaretPar, CaretPos, byWords);
        if (notify) {
            Notify(ProgramMove ? kNotifyProgramMove : kNotifyCaretMoved, par);
            if (Engine) Engine->Notify(kNotifyEngineCaret, par);
        }
    } catch (...) {
        CaretPar = oldPar;
        CaretPos = oldPos;
        throw;
    }
    if (AtEditField) GoalColumn = savedGoal > 0 ? savedGoal : GoalColumn;
    MoveDone = true;
    // In a wrapped paragraph the end of one line and the start of the next share an offset: after
    // a line with StartPos 0 and CharCount 10, offset 10 is both. The flag picks the earlier line,
    // and it survives here only if the new offset is some line's end.
    if (CaretAtLineEnd && !redirected) {
        CaretAtLineEnd = false;
        for (const TLXOParLine& r : par->Lines())
            if (CaretPos == r.StartPos + r.CharCount) CaretAtLineEnd = true;
    }
    const bool band = IsReportBand(par);
    // True on entering or leaving a report band and also on going from one band paragraph to
    // another, so the engine repaints for each of these.
    if (band != InReportBand || (band && oldPar != par)) {
        InReportBand = band;
        if (Engine) {
            Engine->Notify(kNotifyRepaint, nullptr);
            Engine->Notify(kNotifySelectionChanged, nullptr);
        }
    }
    return true;
}

// ---- Character moves ----

bool TLXORTFDataCursor::MoveLeft(int32_t n, bool skipHidden) {
    if (MovesBlocked) return false;
    // Recorded before the move is tried, so it holds the requested step, not the distance covered;
    // negative means left.
    LastStep = -n;
    TParagraph* p = CaretPar;
    int32_t pos = CaretPos;
    bool moved = false;
    while (p && n > 0) {
        if (pos > 0) {
            --pos;
        } else if (p->ParType() == kParTypeRow && OnRowEnd) {
            p = p->LastDescendant();
            pos = p->Count();
        } else {
            TParagraph* q = p->PrevPar();
            while (q && q->IsTableOrRowPar()) q = q->PrevPar();
            if (!q) break;
            p = q;
            pos = q->Count();
        }
        moved = true;
        OnRowEnd = false;
        // A hidden character does not use up a step. With n = 1, the caret at 5, characters 4 and
        // 3 of width 0 and character 2 visible, the caret ends at 2.
        if (!(skipHidden && WidthAt(p, pos) == 0)) --n;
    }
    bool result = false;
    if (moved) {
        result = MoveTo(p, pos, false, true);
        if (result && Extending) SelectTo(CaretPar, CaretPos, false);
    }
    // Sent whether or not the caret moved, whereas MoveRight sends it only after a successful
    // move.
    Notify(kNotifyCaretMoved, CaretPar);
    return result;
}

bool TLXORTFDataCursor::MoveRight(int32_t n, bool skipHidden) {
    if (MovesBlocked) return false;
    LastStep = n;
    TParagraph* p = CaretPar;
    int32_t pos = CaretPos;
    bool moved = false;
    const bool rowEnds =
        Engine && Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoAllowCursorInRow);
    while (p && n > 0) {
        if (p->ParType() == kParTypeRow && OnRowEnd) {
            // Leaving a row end: on past the row's cells.
            TParagraph* q = SkipForward(p->NextSiblingOrUp());
            if (!q) break;
            // Keeps the next step from stopping at a row end again: if q is an empty last
            // paragraph of an enclosing row, that step goes on to the following paragraph. A step
            // through text or into another paragraph clears the block.
            RowEndBlocked = true;
            OnRowEnd = false;
            p = q;
            pos = 0;
        } else if (pos < p->Count()) {
            ++pos;
            RowEndBlocked = false;
        } else {
            TParagraph* row = nullptr;
            // A row end can follow only the last paragraph of the row's last cell. That paragraph
            // is either the cell itself, directly under the row, or a child of a cell that has no
            // next sibling.
            if (rowEnds && !p->Next() && !p->HasChildren() && p->Parent()) {
                TParagraph* parent = p->Parent();
                if (parent->ParType() == kParTypeRow)
                    row = parent;
                else if (parent->State().Has(kParCell) && parent->Parent() &&
                         parent->Parent()->ParType() == kParTypeRow && !parent->Next())
                    row = parent->Parent();
            }
            if (row && !RowEndBlocked) {
                p = row;
                pos = 0;
                OnRowEnd = true;
            } else {
                TParagraph* q = SkipForward(p->NextPar());
                if (!q) break;
                p = q;
                pos = 0;
                OnRowEnd = false;
                RowEndBlocked = false;
            }
        }
        moved = true;
        if (!(skipHidden && WidthAt(p, pos) == 0)) --n;
    }
    if (!moved) return false;
    const bool result = MoveTo(p, pos, false, true);
    if (result) {
        if (Extending) SelectTo(CaretPar, CaretPos, false);
        Notify(kNotifyCaretMoved, CaretPar);
    }
    return result;
}

// Steps the raw position without MoveTo: no forms rule, no selection, no notices, and table or row
// paragraphs are not skipped. At the very end it answers false and leaves the caret alone.
bool TLXORTFDataCursor::NextPos() {
    if (!CaretPar) return false;
    if (CaretPos < CaretPar->Count()) {
        ++CaretPos;
        return true;
    }
    TParagraph* q = CaretPar->NextPar();
    if (!q) return false;
    CaretPar = q;
    CaretPos = 0;
    return true;
}

// The counterpart of NextPos, equally raw; from position 0 it goes to the end of the previous
// paragraph.
bool TLXORTFDataCursor::PrevPos() {
    if (!CaretPar) return false;
    if (CaretPos > 0) {
        --CaretPos;
        return true;
    }
    TParagraph* q = CaretPar->PrevPar();
    if (!q) return false;
    CaretPar = q;
    CaretPos = q->Count();
    return true;
}

// Offsets count characters through the whole block, the same measure GetCPTextPos returns. The
// move itself is an ordinary MoveTo and can be refused or redirected.
bool TLXORTFDataCursor::MoveToTextPos(int32_t offset) {
    if (!Block) return false;
    int32_t pos = 0;
    TParagraph* par = Block->ParAtCharIndex(offset, pos);
    if (!par) return false;
    return MoveTo(par, pos, false, true);
}

int32_t TLXORTFDataCursor::GetCPTextPos() const {
    if (!Block || !CaretPar) return -1;
    return Block->CharIndexOf(CaretPar, CaretPos);
}

bool TLXORTFDataCursor::MoveToObject(TLXOTextObj* obj) {
    if (!obj || !obj->Paragraph()) return false;
    // The caret goes in front of the object, so after an unredirected move GetObjectAtCP returns
    // it.
    const int32_t pos = obj->Paragraph()->IndexOfObject(obj);
    if (pos < 0) return false;
    return MoveTo(obj->Paragraph(), pos, false, true);
}

TLXOTextObj* TLXORTFDataCursor::GetObjectAtCP() const {
    return CaretPar ? CaretPar->ObjectAt(CaretPos) : nullptr;
}

TLXOTextObj* TLXORTFDataCursor::GetObjectBeforeCP() const {
    return CaretPar && CaretPos > 0 ? CaretPar->ObjectAt(CaretPos - 1) : nullptr;
}

// ---- Lines ----

int32_t TLXORTFDataCursor::GetCPLine() const {
    if (!CaretPar || CaretPar->LineCount() == 0) return 0;
    return std::max(0, CaretPar->LineOfPos(CaretPos, CaretAtLineEnd));
}

void TLXORTFDataCursor::MoveToColumnInLine(int32_t col) {
    if (!CaretPar) return;
    TParagraph* p = CaretPar;
    // Before layout the whole paragraph is treated as a single line.
    if (p->LineCount() == 0) {
        CaretPos = std::clamp(col, 0, p->Count());
        return;
    }
    const int32_t line = GetCPLine();
    const int32_t start = p->LineStartPos(line);
    const int32_t length = p->LineLength(line);
    int32_t pos;
    if (col < 0) {
        pos = start;
    } else if (col >= length) {
        pos = start + length;
        CaretAtLineEnd = true;
    } else {
        pos = start + col;
    }
    if (pos > 0 && pos <= p->Count() && p->Text()[pos - 1] == 10) {
        --pos;
        CaretAtLineEnd = false;
    }
    CaretPos = std::clamp(pos, 0, p->Count());
}

int32_t TLXORTFDataCursor::GetCaretXInLine() const {
    if (!CaretPar || CaretPar->LineCount() == 0) return 0;
    // A character's advance runs from the previous character's start (the
    // line offset for the first), so the caret stands at the sum up to and
    // including its own character, or after the last one's width.
    const std::vector<TLXOCharMetric>& m = CaretPar->Metrics();
    const int32_t start = CaretPar->LineStartPos(GetCPLine());
    int32_t x = 0;
    // With the line starting at 0, advances of 5, 10 and 12 and the caret at 2, x is 27. For the
    // caret at 3, behind the last metric, the width of character 2 is added to these 27.
    for (int32_t i = start; i <= CaretPos && static_cast<size_t>(i) < m.size(); ++i)
        x += m[static_cast<size_t>(i)].Advance;
    if (CaretPos > start && static_cast<size_t>(CaretPos) >= m.size() &&
        static_cast<size_t>(CaretPos - 1) < m.size())
        x += m[static_cast<size_t>(CaretPos - 1)].Width;
    return x;
}

void TLXORTFDataCursor::MoveToXInLine(int32_t x) {
    if (!CaretPar || CaretPar->LineCount() == 0) return;
    TParagraph* p = CaretPar;
    const int32_t line = GetCPLine();
    const int32_t start = p->LineStartPos(line);
    const int32_t length = p->LineLength(line);
    int32_t sum = 0;
    for (int32_t i = start; i <= start + length && i < p->Count(); ++i) {
        if (static_cast<size_t>(i) >= p->Metrics().size()) break;
        const TLXOCharMetric& m = p->Metrics()[static_cast<size_t>(i)];
        sum += m.Advance;
        // The caret goes before a character up to a third of its width, beyond that to a later
        // one. For a character starting at 10 with width 9, x = 12 is within 13 and stops here; x
        // = 14 goes on.
        if (sum + m.Width / 3 >= x) {
            CaretPos = i;
            return;
        }
    }
    CaretPos = std::min(start + length, p->Count());
    if (CaretPos > 0 && p->Text()[CaretPos - 1] == 10) --CaretPos;
    CaretAtLineEnd = true;
}

// ---- Vertical moves ----

void TLXORTFDataCursor::RememberGoal(int32_t line) {
    const int32_t lineStart = CaretPar->LineCount() > 0 ? CaretPar->LineStartPos(line) : 0;
    // The larger value wins, so a goal outlasts shorter lines: with goal 40 and the caret at
    // column 10 of a short line, 40 stays and applies again on the next long line.
    GoalColumn = std::max(GoalColumn, CaretPos - lineStart);
    if (!(Engine && Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableXPosLineUpDown)))
        GoalX = std::max(GoalX, GetCaretXInLine());
}

void TLXORTFDataCursor::PlaceInLine(int32_t goalColumn, int32_t goalX) {
    GoalColumn = goalColumn;
    GoalX = goalX;
    // The goals are stored first because the preceding MoveTo cleared them, but a caret the forms
    // rule put into a field keeps that place.
    if (AtEditField) return;
    if (GoalX > 0)
        MoveToXInLine(GoalX);
    else
        MoveToColumnInLine(GoalColumn);
}

namespace {

// Par is the last content paragraph of its cell.
bool IsLastInCell(const TParagraph* par, const TParagraph* cell) {
    return par == cell->LastDescendant();
}

}  // namespace

bool TLXORTFDataCursor::MoveDown() {
    if (MovesBlocked || !CaretPar) return false;
    TParagraph* p = CaretPar;
    const int32_t line = GetCPLine();
    RememberGoal(line);
    // Copies are needed because the MoveTo calls below zero both goals; PlaceInLine writes them
    // back.
    const int32_t goalColumn = GoalColumn, goalX = GoalX;
    bool moved = false;
    if (p->LineCount() > 0 && line < p->LastLineIndex()) {
        // The caret counts as standing at the end of its line when the
        // remembered column reaches that line's last character.
        const bool atLineEnd = goalColumn + 1 >= p->LineLength(line);
        const int32_t next = p->LineStartPos(line + 1);
        const int32_t before = CaretPos;
        moved = MoveTo(p, next, false, false);
        if (moved) {
            // The line start shows on the new line, not at the old line's end.
            CaretAtLineEnd = false;
            if (atLineEnd && !AtEditField) {
                // Before the last character of the next line; at its start
                // when it is empty or opens with a line feed.
                GoalColumn = goalColumn;
                GoalX = goalX;
                const int32_t length = p->LineLength(line + 1);
                if (length > 0 && next < p->Count() && p->Text()[next] != 10)
                    CaretPos = std::min(next + length - 1, p->Count());
            } else {
                PlaceInLine(goalColumn, goalX);
            }
            // If placing led back to the old offset, one step forward keeps repeated moves from
            // getting stuck there.
            if (CaretPos == before && CaretPos < p->Count()) ++CaretPos;
        }
    } else {
        TParagraph* target = nullptr;
        if (TParagraph* cell = p->Cell()) {
            if (!IsLastInCell(p, cell)) {
                // This may be a nested table; MoveTo then enters its first cell.
                target = p->NextPar();
            } else {
                // From the end of a cell the caret goes to the cell below at the same index,
                // passing cells that continue a vertical merge. Below the last row it leaves the
                // table, and in a nested table the search repeats from the enclosing cell.
                TParagraph* c = cell;
                while (c && !target) {
                    TParagraph* below = c->CellBelowAt(c->CellIndex());
                    while (below && below->State().Has(kParVMergeCont))
                        below = below->CellBelowAt(below->CellIndex());
                    if (below) {
                        target = below;
                        break;
                    }
                    TParagraph* table = c->Table();
                    TParagraph* after = table ? table->NextSiblingOrUp() : nullptr;
                    if (after && !after->Cell() && after->ParType() != kParTypeRow) {
                        target = SkipForward(after);
                        break;
                    }
                    // A nested table: go on from the enclosing cell.
                    c = table && table->Parent() ? table->Parent()->Cell() : nullptr;
                    if (!c) target = SkipForward(after);
                }
            }
        } else {
            target = SkipForward(p->NextPar());
        }
        if (target) {
            moved = MoveTo(target, 0, false, false);
            if (moved) PlaceInLine(goalColumn, goalX);
        }
    }
    // PlaceInLine sets CaretPos directly, after MoveTo has already extended the selection to the
    // line start, so the selection is extended again to the final place.
    if (moved && Extending) SelectTo(CaretPar, CaretPos, false);
    Notify(kNotifyCaretMoved, CaretPar);
    return moved;
}

bool TLXORTFDataCursor::MoveUp() {
    if (MovesBlocked || !CaretPar) return false;
    TParagraph* p = CaretPar;
    const int32_t line = GetCPLine();
    RememberGoal(line);
    const int32_t goalColumn = GoalColumn, goalX = GoalX;
    bool moved = false;
    // Enters a paragraph from below: first to the start of its last line, or offset 0 before
    // layout, then to the remembered place within that line.
    auto toLastLine = [&](TParagraph* target) {
        const int32_t last =
            target->LineCount() > 0 ? target->LineStartPos(target->LastLineIndex()) : 0;
        if (!MoveTo(target, last, false, false)) return false;
        CaretAtLineEnd = false;
        PlaceInLine(goalColumn, goalX);
        return true;
    };
    if (p->LineCount() > 0 && line > 0) {
        const int32_t before = CaretPos;
        moved = MoveTo(p, p->LineStartPos(line - 1), false, false);
        if (moved) {
            CaretAtLineEnd = false;
            PlaceInLine(goalColumn, goalX);
            if (CaretPos == before && CaretPos > 0) --CaretPos;
        }
    } else {
        TParagraph* target = nullptr;
        TParagraph* cell = p->Cell();
        // True when nothing precedes the caret's paragraph inside its cell: it is the cell itself,
        // the cell's first child, or has neither previous sibling nor parent.
        if (cell &&
            (p == cell || (!p->Prev() && p->Parent() == cell) || (!p->Prev() && !p->Parent()))) {
            TParagraph* above = cell->CellAboveAt(cell->CellIndex());
            while (above && above->State().Has(kParVMergeCont))
                above = above->CellAboveAt(above->CellIndex());
            if (above) {
                target = above->LastDescendant();
            } else if (TParagraph* table = cell->Table()) {
                TParagraph* before = table->Prev();
                if (before && before->ParType() != kParTypeTable)
                    target = before->LastDescendant();
                else
                    target = table->Parent();
                if (target && target->IsTableOrRowPar()) target = nullptr;
            }
        } else {
            target = p->PrevPar();
            while (target && target->IsTableOrRowPar()) target = target->PrevPar();
        }
        if (target) moved = toLastLine(target);
    }
    if (moved && Extending) SelectTo(CaretPar, CaretPos, false);
    Notify(kNotifyCaretMoved, CaretPar);
    return moved;
}

// ---- Markers ----

int32_t TLXORTFDataCursor::PushMarker() {
    const int32_t n = PushMarkerAt(CaretPar, CaretPos);
    // PushMarkerAt leaves Block null when there is no caret paragraph. Setting it here keeps such
    // a marker apart from one pushed without a block, which GotoMarker answers by clearing the
    // block.
    Markers[static_cast<size_t>(n - 1)].Block = Block;
    return n;
}

int32_t TLXORTFDataCursor::PushMarkerAt(TParagraph* par, int32_t pos) {
    if (MarkerTop >= static_cast<int32_t>(Markers.size())) Markers.resize(Markers.size() + 10);
    TLXOTextMarker& m = Markers[static_cast<size_t>(MarkerTop)];
    // Popping and dropping only lower MarkerTop, so a reused slot still holds an old marker and
    // has to be emptied first.
    m = TLXOTextMarker{};
    if (par) {
        m.Block = par->Block();
        m.Par = par;
        m.Pos = std::max(pos, 0);
        par->State().Include(kParHasMarkers);
    }
    // Marker numbers start at 1: the returned number n belongs to element n - 1, and 0 never names
    // a marker.
    return ++MarkerTop;
}

void TLXORTFDataCursor::DropMarkers(int32_t n) {
    // Removes marker n and those above it: with five markers, n = 3 leaves two. A number above the
    // top, zero or a negative number changes nothing.
    if (n > 0) MarkerTop = std::min(MarkerTop, n - 1);
}

bool TLXORTFDataCursor::GotoMarker(bool pop, int32_t n) {
    // Negative numbers count from the top: with four markers, -1 is marker 4 and -4 is marker 1,
    // while -5 gives 0 and is refused.
    if (n < 0) n = MarkerTop + 1 + n;
    if (n <= 0 || n > MarkerTop) return false;
    // Copied because handlers run by SetBlock or MoveTo could push markers and so reallocate the
    // vector.
    const TLXOTextMarker m = Markers[static_cast<size_t>(n - 1)];
    // The marker and those above it are gone from here on, even if the jump below fails.
    if (pop) MarkerTop = n - 1;
    if (!m.Block) {
        SetBlock(nullptr);
        return true;
    }
    if (!FDocument || !FDocument->HasBlock(m.Block) || !m.Par) return false;
    SetBlock(m.Block);
    return MoveTo(m.Par, m.Pos, false, true);
}

}  // namespace richtext
