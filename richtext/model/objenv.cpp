// The object environment: pair searches around a place, resizing, moving and
// placing objects with undo, and inserting objects at the caret.
#include "richtext/model/objenv.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/graphics/graphics.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

using M = TLXOTextObjMode;

constexpr int32_t kNotifyCaretMoved = 1007;
constexpr int32_t kParamWidth = 101;
constexpr int32_t kParamHeight = 102;

// An undo group that closes however the change ends.
class UndoGroup {
  public:
    // The group opens here, so the guard has to exist before the first AddUndo that belongs to the
    // step.
    explicit UndoGroup(TLXORTFDataCollection* doc) : FDoc(doc) { doc->BeginUndoGroup(); }
    ~UndoGroup() {
        // A destructor must not let an exception out: during stack unwinding that would end the
        // program. A failure to close the group is therefore swallowed.
        try {
            FDoc->EndUndoGroup();
        } catch (...) {
        }
    }
    // A copy would call EndUndoGroup a second time for a single BeginUndoGroup.
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

  private:
    // Not owned; the document must outlive the guard.
    TLXORTFDataCollection* FDoc;
};

// The opening object of a wanted kind met first backwards from the
// character before (Par, Pos); a closing object of any kind stops.
TLXOTextObj* SearchOpening(TLXOTextObjTypes types, TParagraph*& par, int32_t& pos) {
    // The walk uses copies, so par and pos keep the caller's place unless an object is found.
    TParagraph* p = par;
    int32_t i = pos;
    if (!p) return nullptr;
    // A position at the very start has nothing before it in its paragraph.
    if (i <= 0) {
        // Empty paragraphs are skipped, and the walk starts behind the last character of the first
        // paragraph that has text.
        TParagraph* prev = p->PrevPar();
        while (prev && prev->Count() == 0) prev = prev->PrevPar();
        if (!prev) return nullptr;
        p = prev;
        i = prev->Count();
    }
    // PrevCharPos steps before the first look, so the character at the starting position itself is
    // not examined.
    while (p->PrevCharPos(p, i)) {
        TLXOTextObj* obj = p->ObjectAt(i);
        if (!obj) continue;
        // This test comes before the one for the kind, so a closing object ends the search even
        // when its kind is not wanted. An opening object of an unwanted kind is just passed over.
        if (obj->HasMode(M::lxomClosing)) return nullptr;
        if (obj->HasMode(M::lxomOpening) && types.Contains(obj->Type)) {
            par = p;
            pos = i;
            return obj;
        }
    }
    return nullptr;
}

// The closing object of a wanted kind with Tag at or after (Par, Pos); the
// end of the block when none.
void SearchClosing(TLXOTextObjTypes types, int32_t tag, TParagraph*& par, int32_t& pos) {
    TParagraph* p = par;
    int32_t i = pos;
    // The first turn looks at the starting position itself, unlike SearchOpening. If that position
    // holds no character, for example when pos equals Count(), the turn is spent and the next one
    // moves on with NextCharPos.
    bool first = true;
    while (first || p->NextCharPos(p, i)) {
        if (first && (i < 0 || i >= p->Count())) {
            first = false;
            continue;
        }
        first = false;
        const TLXOTextObj* obj = p->ObjectAt(i);
        // The tag keeps nested pairs of one kind apart: looking for tag 5, the walk passes the
        // closing object of an inner pair with tag 6.
        if (obj && obj->HasMode(M::lxomClosing) && types.Contains(obj->Type) && obj->Tag == tag) {
            par = p;
            pos = i;
            return;
        }
    }
    // Without a match the result is the place behind the last character of the last paragraph, so
    // par is not null on return. Callers cannot tell this from a real closing object without
    // looking at the character there.
    TParagraph* last = p;
    while (last->NextPar()) last = last->NextPar();
    par = last;
    pos = last->Count();
}

// After a picture went in at (Par, At) of the caret: the block is laid out
// again, the caret stands behind it, and the views hear of text, repaint and
// caret.
void ShowInserted(TLXORTFDataCollection* doc, TParagraph* par, int32_t at) {
    // Layout is redone before the three notifications go out, so engines that react to them find
    // the new lines. Only CaretPos is set, not CaretPar, so par has to be the caret's paragraph
    // already, as it is in both callers.
    doc->ReformatBlock(par->Block());
    doc->Cursor()->CaretPos = at + 1;
    doc->NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
    doc->NotifyEngines(kNotifyRepaint, nullptr, nullptr);
    doc->NotifyEngines(kNotifyCaretMoved, par, nullptr);
}

}  // namespace

TLXOTextObj* TLXOObjectEnv::FindPairAt(TLXOTextObjTypes types, TParagraph*& par, int32_t& pos) {
    TLXOTextObj* found = SearchOpening(types, par, pos);
    if (!found) {
        // SearchOpening leaves the place alone on failure; here it is cleared, so a caller that
        // still needs its old place must keep a copy.
        par = nullptr;
        pos = 0;
    }
    return found;
}

TLXOTextObj* TLXOObjectEnv::FindPairRange(TLXOTextObjTypes types, TParagraph*& startPar,
                                          int32_t& startPos, TParagraph*& endPar, int32_t& endPos) {
    if (!startPar) return nullptr;
    // Without endPar the range is a single place, and both searches start from it. With objects at
    // 0 and 3 around two characters, a start at 1 gives Start 0 and End 3.
    TParagraph* searchEndPar = endPar ? endPar : startPar;
    int32_t searchEndPos = endPar ? endPos : startPos;
    if (endPar) {
        // The range must be able to grow by one character on both sides.
        TParagraph* p = endPar;
        // The steps are made on scratch copies, because only their success matters. A range that
        // already touches either end of the text is refused.
        int32_t i = endPos;
        TParagraph* q = startPar;
        int32_t j = startPos;
        if (!p->NextCharPos(p, i) || !q->PrevCharPos(q, j)) return nullptr;
    }
    TParagraph* openPar = startPar;
    int32_t openPos = startPos;
    TLXOTextObj* opening = SearchOpening(types, openPar, openPos);
    if (!opening) return nullptr;
    // The opening object is searched first because its tag identifies the closing one. The
    // caller's four variables are written only after that, so a nullptr result leaves them as they
    // were.
    SearchClosing(types, opening->Tag, searchEndPar, searchEndPos);
    startPar = openPar;
    startPos = openPos;
    endPar = searchEndPar;
    endPos = searchEndPos;
    return opening;
}

bool TLXOObjectEnv::FindPartner(TParagraph*& par, int32_t& pos) {
    if (!par) return false;
    const TLXOTextObj* obj = par->ObjectAt(pos);
    if (!obj) return false;
    // The partner is searched on copies; par and pos change only on success.
    TParagraph* p = par;
    int32_t i = pos;
    bool found = false;
    // The object's own mode gives the direction: forwards from an opening object, backwards from a
    // closing one. An object that is neither leaves found false.
    if (obj->HasMode(M::lxomOpening)) {
        found = obj->FindClosingPos(p, i);
    } else if (obj->HasMode(M::lxomClosing)) {
        found = obj->FindOpeningPos(p, i);
    }
    if (!found) return false;
    par = p;
    pos = i;
    return true;
}

void TLXOObjectEnv::ResizeObject(TLXOTextObj* obj, int32_t width, int32_t height) {
    // The requested size is compared, before the embedded object has had its say. A request that
    // is later adjusted back to the present size still records an undo step.
    if (!obj || (obj->Width == width && obj->Height == height)) return;
    // Held by pointer because the group is optional: it opens only for an object that stands in a
    // paragraph while undo recording is on. It then stays open until the function ends, after the
    // new size is set.
    std::unique_ptr<UndoGroup> group;
    if (TParagraph* par = obj->Paragraph(); par && FDocument->UndoRecordingOn()) {
        group = std::make_unique<UndoGroup>(FDocument);
        // Recorded before anything changes, since the step has to hold the old size.
        FDocument->AddUndo(par, kUndoKindTextObject, 0, obj, false);
    }
    // The embedded object goes first because it may correct width and height; the setters below
    // then store the corrected values.
    if (obj->Object) obj->Object->AdjustSize(width, height);
    obj->SetWidth(width);
    obj->SetHeight(height);
}

bool TLXOObjectEnv::MoveObject(TLXOTextObj* obj, TParagraph* par, int32_t pos) {
    TParagraph* source = obj ? obj->Paragraph() : nullptr;
    const int32_t from = obj ? obj->GetCharPos() : -1;
    // An object that stands in no paragraph cannot be moved; it has to be inserted first.
    if (!source || from < 0 || !par) return false;
    UndoGroup group(FDocument);
    // The source paragraph is recorded while it still holds the object.
    FDocument->AddUndo(source, kUndoKindParText, 0, nullptr, false);
    if (source == par) {
        source->MoveCharTo(from, par, pos);
    } else {
        // The placeholder character and its attribute word are read before the deletion, so that
        // the object arrives in the target with the same look. The word list may be shorter than
        // the text, in which case the word is 0; the kAttrWordRemove bit is not carried along.
        const char16_t c = source->Text()[from];
        const uint32_t word = static_cast<size_t>(from) < source->Words().size()
                                  ? source->Words()[static_cast<size_t>(from)] & ~kAttrWordRemove
                                  : 0;
        // The object is detached before its placeholder is deleted, because the same object goes
        // on into the target paragraph.
        obj->Detach();
        source->DeleteChars(from, 1);
        source->State().Include(kParLinesOutdated);
        // The target gets its own undo record, taken before the insertion. Both records lie in the
        // one group, so undo treats the move as a whole.
        FDocument->AddUndo(par, kUndoKindParText, 0, nullptr, false);
        // A negative result means refusal. The object is then put back at its old position with
        // the saved character and word.
        if (par->InsertObject(pos, obj, c, word) < 0) {
            // The target cannot address another object: the object stays
            // with its old paragraph.
            source->InsertObject(from, obj, c, word);
            return false;
        }
    }
    par->State().Include(kParChanged);
    par->State().Include(kParLinesOutdated);
    return true;
}

bool TLXOObjectEnv::PlaceObject(TLXOTextObj* obj, TParagraph* par, uint8_t wrap, int32_t y,
                                int32_t x, int32_t page) {
    if (!obj) return false;
    if (!par) {
        TLXORTFDataBlock* block = obj->Paragraph() ? obj->Paragraph()->Block() : nullptr;
        if (!block && FDocument->Cursor()) block = FDocument->Cursor()->GetBlock();
        if (!block) return false;
        // The page is limited to the laid-out range: page 7 of a block with 3 pages becomes 2.
        // With no pages last is -1 and the page becomes 0, and the test of laid below decides.
        const int32_t last = block->GetPageCount() - 1;
        page = std::max(0, std::min(page, last));
        // Only a body block has a list of pages; other blocks have a single special page, and the
        // page number plays no part there.
        const TLXOVirtPage* laid = block->Kind() == TLXOPagePropertyKind::lxoIsBody
                                       ? (block->Pages ? block->Pages->GetPage(page) : nullptr)
                                       : block->SpecialPage.get();
        if (!laid) return false;
        // Position mode 2 counts y from the page, so y stays as given; in the other modes it is
        // turned into a distance from the chosen paragraph's line.
        const bool toPage = obj->GetPositionMode() == 2;
        int32_t lineY = 0;
        par = laid->LastParStartAbove(y, lineY, false);
        if (par) {
            // For example, y 500 with the line starting at 420 leaves 80 from the paragraph.
            if (!toPage) y -= lineY;
        } else {
            int32_t pos = 0;
            // No paragraph starts above y, so the first one on the page takes the object. In
            // headers and footers y is kept as given even then.
            if (!laid->FirstParOnPage(par, pos, false)) return false;
            const TLXOPagePropertyKind kind = block->Kind();
            if (!toPage && kind != TLXOPagePropertyKind::lxoIsHeader &&
                kind != TLXOPagePropertyKind::lxoIsFooter)
                y = 0;
        }
        // A table or row paragraph is only a container, so the object goes into its first cell.
        if (par && par->IsTableOrRowPar()) par = par->FirstCell();
        if (!par) return false;
    }
    // This outer group joins the records of MoveObject with the one for the object below, so that
    // a single undo takes back both place and offsets.
    UndoGroup group(FDocument);
    const int32_t pos = obj->Paragraph() == par ? obj->GetCharPos() : 0;
    if (!MoveObject(obj, par, pos)) return false;
    // Taken after the move but before the setters, so it holds the old offsets and wrapping.
    FDocument->AddUndo(par, kUndoKindTextObject, 0, obj, false);
    TLXORTFProps* props = FDocument->DocumentProps();
    // Without usable document properties 96 pixels per inch is assumed, which also keeps the
    // divisor above zero.
    const int32_t rx = props && props->ResolutionX() > 0 ? props->ResolutionX() : 96;
    const int32_t ry = props && props->ResolutionY() > 0 ? props->ResolutionY() : 96;
    // Pixels become twips: x 48 at a resolution of 96 gives 48 * 1440 / 96 = 720.
    obj->SetRelX(platform::MulDiv(x, 1440, rx));
    obj->SetRelY(platform::MulDiv(y, 1440, ry));
    obj->SetWrap(wrap);
    return true;
}

TLXOTextObj* TLXOObjectEnv::InsertObjectByClass(const std::string& className, int32_t width,
                                                int32_t pos, TParagraph* par, int32_t pairKind,
                                                int32_t height) {
    TLXORTFDataCursor* cursor = FDocument->Cursor();
    const bool atCaret = !par;
    // The embedded object first: a name no class answers inserts nothing.
    std::unique_ptr<TLXOObject> embedded;
    const bool horzLine = className == "TLXOOHorzLine";
    const bool plain = className.empty() || className == "TLXOTextObj";
    if (!horzLine && !plain) {
        const TLXOObjectClass* cls = FindObjectClassFor(FDocument, className);
        if (!cls && (className == "TLXOOJpgImage" || className == "TLXOOGifImage"))
            cls = FindObjectClassFor(FDocument, "TLXOOImage");
        if (!cls) return nullptr;
        // Creation and sizing happen before the selection is deleted, so an unknown name or a
        // failed creation leaves the document untouched.
        embedded = cls->Create(FDocument);
        if (!embedded) return nullptr;
        // The requested name is kept even when the general image class stood in for a JPEG or GIF
        // name.
        embedded->CreatedForName = className;
        // May correct the size. The corrected width and height are used from here on, for the
        // embedded object as well as for the placeholder.
        embedded->AdjustSize(width, height);
        embedded->WidthTW = width;
        embedded->HeightTW = height;
    }
    if (atCaret) {
        if (!cursor || !cursor->CaretPar) return nullptr;
        // The caret is read only after the selection is gone, because the deletion can change
        // where it stands.
        cursor->DeleteSelection(false, true);
        par = cursor->CaretPar;
        pos = cursor->CaretPos;
    }
    if (!par) return nullptr;
    auto obj = std::make_unique<TLXOTextObj>();
    if (horzLine) {
        obj->Type = TLXOTextObjType::lxoobjHorizontalLine;
        // Only positive sizes are taken over; otherwise the line keeps the object's default size.
        if (width > 0) obj->Width = width;
        if (height > 0) obj->Height = height;
    } else if (embedded) {
        obj->Type = TLXOTextObjType::lxoobjImage;
        obj->Width = width;
        obj->Height = height;
    }
    // Other values of pairKind leave the object single.
    if (pairKind == 1 || pairKind == 2) {
        obj->Mode.Include(M::lxomPaired);
        obj->Mode.Include(pairKind == 1 ? M::lxomOpening : M::lxomClosing);
    }
    const uint32_t word = FDocument->WritingAttributes()->GetCharAttrIndex();
    // A position outside the text is moved to the nearest end: -1 becomes 0, and one past the text
    // becomes Count().
    const int32_t at = std::clamp(pos, 0, par->Count());
    // On refusal both the placeholder and the embedded object are still held by their unique
    // pointers and are freed on return.
    if (par->InsertObject(at, obj.get(), 1, word) < 0) return nullptr;
    // The paragraph has accepted the object, so the local ownership must end here or it would be
    // freed twice.
    TLXOTextObj* inserted = obj.release();
    par->State().Include(kParChanged);
    // With an explicit paragraph the caret is left where it was.
    if (atCaret && cursor) cursor->CaretPos = at + 1;
    FDocument->RequestReformat(false);
    if (embedded) {
        // The embedded object is attached only once its placeholder stands in the text. The
        // parameters are set after SetObject, through the plain pointer.
        TLXOObject* raw = embedded.release();
        inserted->SetObject(raw);
        raw->SetParam(kParamWidth, width);
        raw->SetParam(kParamHeight, height);
    }
    return inserted;
}

TLXOTextObj* TLXOObjectEnv::InsertTextObjectAtCursor(TLXOTextObjType kind, bool paired,
                                                     bool closing) {
    TLXORTFDataCursor* cursor = FDocument->Cursor();
    if (!cursor || !cursor->CaretPar) return nullptr;
    cursor->DeleteSelection(false, true);
    TParagraph* par = cursor->CaretPar;
    const int32_t at = std::clamp(cursor->CaretPos, 0, par->Count());
    const uint32_t word = FDocument->WritingAttributes()->GetCharAttrIndex();
    // InsertNewObject takes closing before paired, the reverse of this method's own order; both
    // are bool, so a swap would compile unnoticed.
    TLXOTextObj* obj = par->InsertNewObject(at, kind, word, closing, paired);
    if (!obj) return nullptr;
    // Unlike InsertGraphic, this method itself neither lays the block out again nor notifies the
    // views.
    cursor->CaretPos = at + 1;
    return obj;
}

TLXOTextObj* TLXOObjectEnv::InsertGraphic(TLXOObject* obj, int32_t width, int32_t height,
                                          const std::string& source, const std::string& name) {
    // Taken over at once, so that every early return below frees the object.
    std::unique_ptr<TLXOObject> owned(obj);
    TLXORTFDataCursor* cursor = FDocument->Cursor();
    if (!owned || !cursor || !cursor->CaretPar) return nullptr;
    // A selected picture is replaced in its place and look.
    const TLXOTextObj* selected = cursor->GetSelectedObject();
    // The look is copied into locals now, because DeleteSelection removes the selected object and
    // the pointer must not be used afterwards.
    const bool remembered = selected && selected->IsPlainImage();
    TLXOTextObjModes oldMode;
    uint8_t oldWrap = 0, oldFrame = 0;
    int32_t oldWidth = 0, oldHeight = 0, oldRelX = 0, oldRelY = 0;
    if (remembered) {
        oldMode = selected->Mode;
        // The selection's mark belongs to the old object only.
        oldMode.Exclude(M::lxomAnnounced);
        oldWrap = selected->Wrap;
        oldFrame = selected->Frame;
        oldWidth = selected->Width;
        oldHeight = selected->Height;
        oldRelX = selected->RelX;
        oldRelY = selected->RelY;
    }
    cursor->DeleteSelection(false, true);
    TParagraph* par = cursor->CaretPar;
    if (!par) return nullptr;
    // A size of 0 falls back to the object's own, each dimension by itself.
    if (width == 0) width = owned->WidthTW;
    if (height == 0) height = owned->HeightTW;
    const int32_t at = std::clamp(cursor->CaretPos, 0, par->Count());
    auto text = std::make_unique<TLXOTextObj>();
    text->Type = TLXOTextObjType::lxoobjImage;
    const uint32_t word = FDocument->WritingAttributes()->GetCharAttrIndex();
    if (par->InsertObject(at, text.get(), 1, word) < 0) return nullptr;
    TLXOTextObj* inserted = text.release();
    inserted->Width = width;
    inserted->Height = height;
    inserted->Name = name;
    inserted->Source = source;
    // The environment's settings apply first; a remembered picture overrides wrapping and offsets
    // below.
    inserted->Wrap = Wrap;
    inserted->SetPositionMode(PositionMode);
    inserted->RelX = RelX;
    inserted->RelY = RelY;
    inserted->SetObject(owned.release());
    if (remembered) {
        inserted->Mode = oldMode;
        inserted->Frame = oldFrame;
        inserted->Wrap = oldWrap;
        inserted->RelX = oldRelX;
        inserted->RelY = oldRelY;
        if (width > 0 && oldWidth > 0) {
            // The old width stays and the height follows the new picture's aspect. A 4000 by 3000
            // picture replacing one 2000 wide has ratio 2 and becomes 2000 by 1500.
            const double ratio = static_cast<double>(width) / oldWidth;
            // Halves go to the even neighbour (the default rounding mode).
            inserted->Height = static_cast<int32_t>(std::nearbyint(height / ratio));
        } else {
            // Without two positive widths no ratio can be formed, so the old height is taken as
            // well.
            inserted->Height = oldHeight;
        }
        inserted->Width = oldWidth;
    }
    ShowInserted(FDocument, par, at);
    return inserted;
}

bool TLXOObjectEnv::CreateObjectForGraphic(platform::TGraphic* graphic, int32_t& width,
                                           int32_t& height, TLXOObject*& object) {
    object = nullptr;
    // Freed on every way out unless the environment keeps graphics.
    std::unique_ptr<platform::TGraphic> owned(graphic);
    // Declared after owned, so it is destroyed first: when keep is set it releases the graphic
    // before owned could free it. This covers each return as well as an exception.
    struct Keep {
        std::unique_ptr<platform::TGraphic>& graphic;
        bool keep;
        ~Keep() {
            if (keep) (void)graphic.release();
        }
    } keep{owned, KeepGraphic};
    // Width and height stay as passed in when there is no graphic.
    if (!graphic) return false;
    const int32_t ppi = ScreenResolution() > 0 ? ScreenResolution() : 96;
    // The 64-bit product avoids overflow for large graphics. 300 pixels at 96 per inch give 4500
    // twips.
    if (width == 0) width = static_cast<int32_t>(int64_t{graphic->Width()} * 1440 / ppi);
    if (height == 0) height = static_cast<int32_t>(int64_t{graphic->Height()} * 1440 / ppi);
    std::unique_ptr<TLXOObject> made;
    const bool bitmap = dynamic_cast<platform::TBitmap*>(graphic) != nullptr;
    if (bitmap || IsMetafileGraphic(graphic)) {
        // The registry may have no class for the name; then made stays empty, object is nullptr
        // and the result is false.
        made = TLXOObject::CreateForName(FDocument, bitmap ? "BMP" : "EMF");
        if (made) made->AssignGraphic(graphic);
    } else {
        made = std::make_unique<TLXOObject>(FDocument);
        made->SetGraphic(graphic);
    }
    object = made.release();
    return object != nullptr;
}

TLXOTextObj* TLXOObjectEnv::InsertGraphic(platform::TGraphic* graphic, int32_t width,
                                          int32_t height, const std::string& source,
                                          const std::string& name) {
    TLXOObject* obj = nullptr;
    // width and height are passed by reference here, so zeros have been replaced by the graphic's
    // size when the object is inserted. Without an object an empty one takes its place, and the
    // placeholder is still made.
    if (!CreateObjectForGraphic(graphic, width, height, obj)) obj = new TLXOObject(FDocument);
    return InsertGraphic(obj, width, height, source, name);
}

TLXOTextObj* TLXOObjectEnv::InsertPositionedObject(TLXOObject* obj) {
    std::unique_ptr<TLXOObject> owned(obj);
    TLXORTFDataCursor* cursor = FDocument->Cursor();
    if (!owned || !cursor || !cursor->CaretPar) return nullptr;
    cursor->DeleteSelection(false, true);
    TParagraph* par = cursor->CaretPar;
    const int32_t at = std::clamp(cursor->CaretPos, 0, par->Count());
    auto text = std::make_unique<TLXOTextObj>();
    text->Type = TLXOTextObjType::lxoobjImage;
    // Size, name and source come from the object itself. The environment's settings and the look
    // of a selected picture are not used here, unlike in InsertGraphic.
    text->Width = owned->WidthTW;
    text->Height = owned->HeightTW;
    text->Name = owned->ObjName;
    text->Source = owned->StreamName;
    // Wrapping 4 together with position mode 1 below gives the placement: text on both sides,
    // relative to the paragraph.
    text->Wrap = 4;
    const uint32_t word = FDocument->WritingAttributes()->GetCharAttrIndex();
    if (par->InsertObject(at, text.get(), 1, word) < 0) return nullptr;
    TLXOTextObj* inserted = text.release();
    inserted->SetPositionMode(1);
    inserted->SetObject(owned.release());
    ShowInserted(FDocument, par, at);
    return inserted;
}

}  // namespace richtext
