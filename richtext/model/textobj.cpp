// Text objects: serial numbers, entering and leaving a paragraph's object
// array, copies.
#include "richtext/model/textobj.h"

#include <atomic>

#include "platform/system/sysutils.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/paragraph.h"

namespace richtext {

namespace {

std::atomic<uint32_t>& SerialCounter() {
    static std::atomic<uint32_t> counter{0};
    return counter;
}

}  // namespace

TLXOTextObj::TLXOTextObj() : FSerial(++SerialCounter()) {}

TLXOTextObj::~TLXOTextObj() {
    try {
        if (OnDestroy) OnDestroy(this);
        Detach();
    } catch (...) {
    }
}

int32_t TLXOTextObj::Attach(TParagraph* par) {
    if (!par) throw platform::Exception("par=nil in TLXOTextObj.Attach()");
    std::vector<TLXOTextObj*>& objects = par->FTextObjects;
    if (FParagraph == par) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i] == this) return static_cast<int32_t>(i) + 1;
        FParagraph = nullptr;
    }
    if (FParagraph) return 0;
    for (size_t i = 0; i < objects.size(); ++i)
        if (!objects[i]) {
            objects[i] = this;
            FParagraph = par;
            return static_cast<int32_t>(i) + 1;
        }
    // Object numbers are 16 bits wide: a paragraph refuses an object it
    // could not address.
    if (objects.size() >= static_cast<size_t>(TParagraph::kMaxObjectNumber)) return 0;
    objects.push_back(this);
    FParagraph = par;
    return static_cast<int32_t>(objects.size());
}

void TLXOTextObj::Detach() {
    TParagraph* par = FParagraph;
    if (!par) return;
    FParagraph = nullptr;
    std::vector<TLXOTextObj*>& objects = par->FTextObjects;
    for (size_t slot = 0; slot < objects.size(); ++slot) {
        if (objects[slot] != this) continue;
        const uint16_t number = static_cast<uint16_t>(slot + 1);
        for (int32_t i = 0; i < par->Count() && i < static_cast<int32_t>(par->FObjNumbers.size());
             ++i) {
            if (par->FObjNumbers[static_cast<size_t>(i)] != number) continue;
            par->FObjNumbers[static_cast<size_t>(i)] = 0;
            if (par->Text()[i] < 8 && static_cast<size_t>(i) < par->FWords.size()) {
                par->FWords[static_cast<size_t>(i)] |= kAttrWordRemove;
                par->FState.Include(kParMarkedChars);
            }
            par->FState.Include(kParChanged);
        }
        objects[slot] = nullptr;
    }
}

TLXOTextStyle* TLXOTextObj::GetStyle() {
    if (!FStyle)
        FStyle = std::make_unique<TLXOTextStyle>(FParagraph ? FParagraph->Props() : nullptr);
    return FStyle.get();
}

void TLXOTextObj::DropStyle() {
    FStyle.reset();
}

void TLXOTextObj::Assign(const TLXOTextObj* other) {
    if (!other || other == this) return;
    Type = other->Type;
    Mode = other->Mode;
    Frame = other->Frame;
    Name = other->Name;
    Source = other->Source;
    Class = other->Class;
    Params = other->Params;
    IParam = other->IParam;
    CParam = other->CParam;
    Tag = other->Tag;
    Width = other->Width;
    Height = other->Height;
    RelX = other->RelX;
    RelY = other->RelY;
    Wrap = other->Wrap;
    OnDestroy = other->OnDestroy;
}

TLXOTextObj* TLXOTextObj::CloneTo(TParagraph* par) const {
    auto* copy = new TLXOTextObj();
    copy->Assign(this);
    copy->Page = 0;
    copy->FParagraph = par;
    if (par && FStyle) {
        copy->FStyle = std::make_unique<TLXOTextStyle>(par->Props());
        copy->FStyle->AssignAttrs(FStyle.get());
    }
    // The embedded object is shared within one document's properties; a copy
    // for other properties gets none here.
    if (par && FParagraph && par->Props() == FParagraph->Props()) copy->Object = Object;
    return copy;
}

namespace {

// The walk of FindClosingPos (Forward) and FindOpeningPos.
bool FindPartner(const TLXOTextObj* self, bool forward, TParagraph*& par, int32_t& pos) {
    const TLXOTextObjMode own =
        forward ? TLXOTextObjMode::lxomOpening : TLXOTextObjMode::lxomClosing;
    const TLXOTextObjMode other =
        forward ? TLXOTextObjMode::lxomClosing : TLXOTextObjMode::lxomOpening;
    if (self->Tag == 0 && !self->HasMode(own)) return false;
    TParagraph* p = par;
    int32_t i = pos;
    if (!p) {
        p = self->Paragraph();
        if (!p) return false;
        i = p->IndexOfObject(self);
        if (i < 0) return false;
    }
    int32_t depth = 1;
    while (forward ? p->NextCharPos(p, i) : p->PrevCharPos(p, i)) {
        const TLXOTextObj* obj = p->ObjectAt(i);
        if (!obj || obj == self) continue;
        if (self->Tag != 0) {
            if (obj->Tag != self->Tag) continue;
        } else {
            if (obj->Type != self->Type) continue;
            if (obj->HasMode(own)) {
                ++depth;
                continue;
            }
            if (!obj->HasMode(other)) continue;
            if (depth != 1) {
                --depth;
                continue;
            }
        }
        par = p;
        pos = i;
        return true;
    }
    return false;
}

}  // namespace

bool TLXOTextObj::FindClosingPos(TParagraph*& par, int32_t& pos) const {
    return FindPartner(this, true, par, pos);
}

TLXOTextObj* TLXOTextObj::FindClosing() const {
    TParagraph* par = nullptr;
    int32_t pos = 0;
    return FindPartner(this, true, par, pos) ? par->ObjectAt(pos) : nullptr;
}

bool TLXOTextObj::FindOpeningPos(TParagraph*& par, int32_t& pos) const {
    return FindPartner(this, false, par, pos);
}

TLXOTextObj* TLXOTextObj::FindOpening() const {
    TParagraph* par = nullptr;
    int32_t pos = 0;
    return FindPartner(this, false, par, pos) ? par->ObjectAt(pos) : nullptr;
}

}  // namespace richtext
