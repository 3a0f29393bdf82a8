// Embedded objects: the base answers, duplication through the class
// descriptor, and the document's owning object list.
#include "richtext/model/object.h"

#include <algorithm>

#include "richtext/layout/engine.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/startup.h"

namespace richtext {

TLXOObject::TLXOObject(TLXORTFDataCollection* document)
    : TComponent(nullptr), FDocument(document) {}

TLXOObject::~TLXOObject() {
    try {
        ReleaseFromEngine();
        if (FOwnerList) FOwnerList->Remove(this);
    } catch (...) {
    }
}

const TLXOObjectClass& TLXOObject::Class() {
    static const TLXOObjectClass kClass("TLXOObject", nullptr, nullptr);
    return kClass;
}

std::unique_ptr<TLXOObject> TLXOObject::Duplicate(TLXORTFDataCollection* document) const {
    std::unique_ptr<TLXOObject> copy = ObjectClass().Create(document ? document : FDocument);
    if (copy) copy->Assign(this);
    return copy;
}

void TLXOObject::AdjustSize(int32_t& width, int32_t& height) {
    (void)width;
    (void)height;
}

void TLXOObject::SetParam(int32_t id, int32_t value) {
    (void)id;
    (void)value;
}

bool TLXOObject::ClearData() {
    return false;
}

bool TLXOObject::AddData(const std::string& name, std::unique_ptr<TLXOObject> object) {
    (void)name;
    object.reset();
    return false;
}

void TLXOObject::AssignGraphic(platform::TPersistent* graphic) {
    (void)graphic;
}

bool TLXOObject::RepaintPlaced(platform::TCanvas* canvas, const platform::TRect& rect) {
    (void)canvas;
    (void)rect;
    return false;
}

void TLXOObject::ReleaseFromEngine() {
    TLXORTFEngineBasis* engine = FPlacingEngine;
    if (!engine) return;
    engine->RemovePlacedObject(this);
    FPlacingEngine = nullptr;
}

const TLXOObjectClass* FindObjectClassFor(TLXORTFDataCollection* document,
                                          const std::string& name) {
    TLXORTFProps* props = document ? document->DocumentProps() : nullptr;
    TLettrixBasicEnviroment* env = props ? props->GetEnviroment() : GlobalEnviroment();
    return env ? env->FindObjectClass(document, name) : nullptr;
}

TLXOObjectList::~TLXOObjectList() {
    Clear();
}

int32_t TLXOObjectList::Add(TLXOObject* object) {
    if (!object) return -1;
    const int32_t at = IndexOf(object);
    if (at >= 0) return at;
    if (object->FOwnerList) object->FOwnerList->Remove(object);
    FItems.push_back(object);
    object->FOwnerList = this;
    return Count() - 1;
}

int32_t TLXOObjectList::IndexOf(const TLXOObject* object) const {
    auto it = std::find(FItems.begin(), FItems.end(), object);
    return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

void TLXOObjectList::Remove(TLXOObject* object) {
    auto it = std::find(FItems.begin(), FItems.end(), object);
    if (it == FItems.end()) return;
    FItems.erase(it);
    object->FOwnerList = nullptr;
}

void TLXOObjectList::Clear() {
    // Each object leaves the list as it goes.
    while (!FItems.empty()) {
        TLXOObject* last = FItems.back();
        FItems.pop_back();
        last->FOwnerList = nullptr;
        delete last;
    }
}

}  // namespace richtext
