// Persistent objects, components and collections.
#include "platform/system/classes.h"

#include <algorithm>

#include "platform/system/sysutils.h"

namespace platform {

namespace {

// Implements copying between persistent objects, trees of components that own each other, and
// collections of owned items. Assign lets the target try first and then the source, and raises
// when neither knows the other. A component's owner pointer and its owner's list are changed
// together, and notifications let the others drop their pointers to a component that leaves.
// Collections hold back their change reports while an update is open and send one when the
// outermost update closes.
bool IsIdentifier(const std::string& name) {
    if (name.empty()) return false;
    auto letter = [](uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!letter(static_cast<uint8_t>(name[0]))) return false;
    for (char ch : name) {
        uint8_t c = static_cast<uint8_t>(ch);
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

[[noreturn]] void ListIndexError(int32_t index) {
    throw Exception("List index out of bounds (" + IntToStr(index) + ")");
}

}  // namespace

// ---- TPersistent ----

void TPersistent::Assign(const TPersistent* source) {
    if (source) {
        // Second half of a double dispatch: a class that does not know source ends up here, and
        // source may know this target instead. If not, the base AssignTo calls back into
        // AssignError and raises.
        source->AssignTo(this);
        return;
    }
    throw EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) const {
    // Called on dest, not on this, so that the message names dest as the target and this object as
    // the source.
    dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const {
    throw EConvertError("Cannot assign a " + (source ? source->ClassName() : std::string("nil")) +
                        " to a " + ClassName());
}

// ---- TComponent ----

TComponent::TComponent(TComponent* owner) {
    // Runs before any derived constructor, so handlers of this opInsert see an object that is
    // still only a TComponent, with an empty name.
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    FComponentState.Include(TComponentStateItem::csDestroying);
    try {
        // Partners that asked to be told learn of the end first.
        while (!FFreeNotifies.empty()) {
            TComponent* partner = FFreeNotifies.back();
            // Taken off both lists before the call: a handler may change the lists, and the
            // partner must not keep a pointer to this object for its own destructor to follow.
            FFreeNotifies.pop_back();
            auto& back = partner->FFreeNotifies;
            back.erase(std::remove(back.begin(), back.end(), this), back.end());
            partner->Notification(this, TOperation::opRemove);
        }
        DestroyComponents();
        // FOwner is already null when the owner itself is doing the freeing, so this runs only for
        // a component freed ahead of its owner.
        if (FOwner) FOwner->RemoveComponent(this);
    } catch (...) {
        // Nothing leaves a destructor; a failing notification is dropped.
    }
}

// Frees the last inserted component first. Each one is unlinked before delete so that its
// destructor does not call RemoveComponent on this owner, and the list is read afresh each time
// because a notification may free siblings.
void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        FComponents.pop_back();
        c->FOwner = nullptr;
        NotifyAll(c, TOperation::opRemove);
        delete c;
    }
}

TComponent* TComponent::Components(int32_t index) const {
    if (index < 0 || index >= ComponentCount()) ListIndexError(index);
    return FComponents[static_cast<size_t>(index)];
}

int32_t TComponent::ComponentIndex() const {
    if (!FOwner) return -1;
    auto& list = FOwner->FComponents;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // Components without a name are allowed in any number, so an empty name must not match one of
    // them.
    if (name.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, name)) return c;
    return nullptr;
}

void TComponent::SetName(const std::string& name) {
    if (name == FName) return;
    if (!name.empty() && !IsIdentifier(name))
        throw Exception("'" + name + "' is not a valid component name");
    if (FOwner && !name.empty()) {
        TComponent* other = FOwner->FindComponent(name);
        // Finding itself is no clash, which lets a component change only the case of its name,
        // "button1" to "Button1". FName is set after the checks, so a refused name leaves the old
        // one.
        if (other && other != this)
            throw Exception("A component named " + name + " already exists");
    }
    FName = name;
}

void TComponent::SetDesigning(bool designing) {
    if (designing)
        FComponentState.Include(TComponentStateItem::csDesigning);
    else
        FComponentState.Exclude(TComponentStateItem::csDesigning);
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->FOwner == this) return;
    // Checked before the component leaves its previous owner, so a name clash changes nothing.
    if (!component->FName.empty() && FindComponent(component->FName))
        throw Exception("A component named " + component->FName + " already exists");
    if (component->FOwner) component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
    NotifyAll(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (!component || component->FOwner != this) return;
    // Sent while the component is still listed and owned, so it is told of its own removal too.
    // Removal does not free it; the caller must do so or hand it to another owner.
    NotifyAll(component, TOperation::opRemove);
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component),
                      FComponents.end());
    component->FOwner = nullptr;
}

void TComponent::NotifyAll(TComponent* component, TOperation operation) {
    Notification(component, operation);
    // A notification may free siblings; walk a copy and skip the gone ones.
    std::vector<TComponent*> siblings = FComponents;
    for (TComponent* c : siblings)
        if (std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end())
            c->Notification(component, operation);
}

// The link is entered on both sides, once each, so whichever of the two is freed first tells the
// other. For the same reason RemoveFreeNotification ends it for both.
void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    auto& back = component->FFreeNotifies;
    if (std::find(back.begin(), back.end(), this) == back.end()) back.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component) return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component),
                        FFreeNotifies.end());
    auto& back = component->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::BeginLoad() {
    FComponentState.Include(TComponentStateItem::csLoading);
    FComponentState.Include(TComponentStateItem::csReading);
}

void TComponent::EndLoad() {
    // Cleared before Loaded, so overrides run with csReading off, while csLoading stays on until
    // the base Loaded is reached.
    FComponentState.Exclude(TComponentStateItem::csReading);
    Loaded();
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::Loaded() {
    FComponentState.Exclude(TComponentStateItem::csLoading);
}

// ---- TCollectionItem ----

int32_t TCollectionItem::Index() const {
    if (!FCollection) return -1;
    auto& items = FCollection->FItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return static_cast<int32_t>(i);
    return -1;
}

void TCollectionItem::SetIndex(int32_t value) {
    int32_t current = Index();
    if (current >= 0 && current != value) FCollection->MoveItem(current, value);
}

void TCollectionItem::Changed(bool allItems) {
    // While an update is open the single change is not remembered; the closing EndUpdate reports
    // the whole collection instead.
    if (FCollection && FCollection->FUpdateCount == 0)
        FCollection->Update(allItems ? nullptr : this);
}

// ---- TCollection ----

TCollection::~TCollection() = default;

TCollectionItem* TCollection::Items(int32_t index) const {
    if (index < 0 || index >= Count()) ListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
}

TCollectionItem* TCollection::Add() {
    return Insert(Count());
}

// The item is made before the list is touched, so a failed creation leaves the list and FNextID as
// they were. IDs only count up: after items 0, 1 and 2, deleting 2 and adding again gives ID 3.
TCollectionItem* TCollection::Insert(int32_t index) {
    if (index < 0 || index > Count()) ListIndexError(index);
    std::unique_ptr<TCollectionItem> item = FItemClass->Create(this);
    if (!item)
        throw Exception("Cannot create an item of the abstract class " + FItemClass->ClassName());
    TCollectionItem* raw = item.get();
    raw->FCollection = this;
    raw->FID = FNextID++;
    FItems.insert(FItems.begin() + index, std::move(item));
    Changed();
    return raw;
}

void TCollection::Delete(int32_t index) {
    if (index < 0 || index >= Count()) ListIndexError(index);
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TCollection::Clear() {
    if (FItems.empty()) return;
    BeginUpdate();
    FItems.clear();
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int32_t id) const {
    for (const auto& item : FItems)
        if (item->FID == id) return item.get();
    return nullptr;
}

void TCollection::BeginUpdate() {
    ++FUpdateCount;
}

void TCollection::EndUpdate() {
    // With two updates open, the first call goes from 2 to 1 and stays silent, the second reaches
    // 0 and reports, whether or not anything changed. A call without an open update does nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Without this the Clear below would empty the source before it is copied.
    if (other == this) return;
    Updating(*this, [&] {
        FItems.clear();
        // Add makes items of this collection's own class with fresh IDs; the source's IDs are not
        // taken over. If an item raises, those copied so far remain.
        for (const auto& item : other->FItems) Add()->Assign(item.get());
    });
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed() {
    if (FUpdateCount == 0) Update(nullptr);
}

// from must be valid, which SetIndex ensures; to is clamped. Since to is the final position, it
// needs no correction after the erase: moving 0 to 2 in A B C D leaves B C D, and inserting at 2
// gives B C A D.
void TCollection::MoveItem(int32_t from, int32_t to) {
    if (to < 0) to = 0;
    if (to >= Count()) to = Count() - 1;
    auto item = std::move(FItems[static_cast<size_t>(from)]);
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, std::move(item));
    Changed();
}

}  // namespace platform
