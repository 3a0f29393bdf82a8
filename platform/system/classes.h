// Persistent objects with Assign, components with owner, name, loading state
// and notifications, and collections of owned items.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/classref.h"
#include "platform/system/object.h"
#include "platform/system/set.h"

namespace platform {

class TFiler;
struct TPropInfo;
// The published properties of a class, base classes' first (filer.h).
using TPropList = std::vector<TPropInfo>;

// An object that can copy its state from another through Assign.
class TPersistent : public TObject {
  public:
    // Copies source's state into this object. The base asks source to copy
    // itself (AssignTo); when neither side knows the other, raises
    // EConvertError "Cannot assign a <source> to a <target>" ("nil" for no
    // source).
    virtual void Assign(const TPersistent* source);
    // The class name used in messages; classes override it with their own.
    virtual std::string ClassName() const { return "TPersistent"; }
    // The published properties the component stream writes and reads; the
    // base has none. Classes answer a function-local static list that starts
    // with their base class's.
    virtual const TPropList& PublishedProperties() const;

  protected:
    // Names further properties a filer writes and reads (binary data); the
    // base defines none.
    virtual void DefineProperties(TFiler& filer);
    friend class TWriter;
    friend class TReader;

    // Copies this object into dest; the base raises as described for Assign.
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

class TComponent;

enum class TOperation : uint8_t { opInsert = 0, opRemove = 1 };

enum class TComponentStateItem : uint8_t {
    csLoading = 0,
    csReading = 1,
    csWriting = 2,
    csDestroying = 3,
    csDesigning = 4,
};
using TComponentState = TSet<TComponentStateItem, 8>;

using TNotifyEvent = std::function<void(TObject* sender)>;

// A component: owned by its Owner, which frees it; named uniquely among the
// components of its owner; told of components inserted into and removed from
// its owner and of components it asked to be told about (FreeNotification).
//
// Ownership: a component made with an owner is freed by that owner (make it
// with new and hand it to the owner). Freeing a component earlier removes it
// from its owner. Not thread-safe: a component tree is used by one thread.
class TComponent : public TPersistent {
  public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string ClassName() const override { return "TComponent"; }

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    // Renames the component. An empty name is allowed; any other must be an
    // identifier (letter or "_" first, then letters, digits, "_"), else
    // Exception "'<name>' is not a valid component name"; a name another
    // component of the owner has (ignoring case) raises Exception
    // "A component named <name> already exists".
    virtual void SetName(const std::string& name);
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t value) { FTag = value; }
    // Name (stored when not empty) and Tag (default 0).
    const TPropList& PublishedProperties() const override;

    const TComponentState& ComponentState() const { return FComponentState; }
    void SetDesigning(bool designing);

    // The owned components, in insertion order.
    int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
    TComponent* Components(int32_t index) const;
    int32_t ComponentIndex() const;
    // The owned component with that name (ignoring case), nullptr when none.
    TComponent* FindComponent(const std::string& name) const;

    // Takes a component into this component's ownership (leaving its previous
    // owner) or gives it up; the owner and its components are notified.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    // Asks to be notified (opRemove) when component is freed, and withdraws.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    // The streaming protocol of a loader: BeginLoad sets csLoading and
    // csReading; EndLoad clears csReading and calls Loaded, which clears
    // csLoading.
    void BeginLoad();
    void EndLoad();

  protected:
    // Called on the owner and its components when a component is inserted or
    // removed, and on free-notification partners when one is freed.
    virtual void Notification(TComponent* component, TOperation operation);
    // Called when loading has finished; descendants call the base first.
    virtual void Loaded();

  private:
    void NotifyAll(TComponent* component, TOperation operation);
    void DestroyComponents();

    TComponent* FOwner = nullptr;
    std::string FName;
    int32_t FTag = 0;
    TComponentState FComponentState;
    std::vector<TComponent*> FComponents;    // owned
    std::vector<TComponent*> FFreeNotifies;  // not owned, kept mutual
};

class TCollection;

// An item of a collection; the collection owns it.
class TCollectionItem : public TPersistent {
  public:
    explicit TCollectionItem(TCollection* collection) : FCollection(collection) {}
    std::string ClassName() const override { return "TCollectionItem"; }

    TCollection* Collection() const { return FCollection; }
    int32_t ID() const { return FID; }
    // Position in the collection (0-based); -1 before it is inserted.
    int32_t Index() const;
    // Moves the item within its collection.
    void SetIndex(int32_t value);
    virtual std::string GetDisplayName() const { return ClassName(); }

  protected:
    // Tells the collection that the item changed (allItems false).
    void Changed(bool allItems);
    // Stores Value into Field and tells the collection, when they differ.
    template <class T>
    void SetProperty(T& field, const T& value) {
        if (field == value) return;
        field = value;
        Changed(false);
    }

  private:
    friend class TCollection;
    TCollection* FCollection;
    int32_t FID = 0;
};

// Virtual constructor of collection items.
using TCollectionItemClass = TClassRef<TCollectionItem, TCollection*>;

// A list of owned items of one class. Items are made through the item class
// descriptor. Update is called after a change when no BeginUpdate is open.
class TCollection : public TPersistent {
  public:
    explicit TCollection(const TCollectionItemClass& itemClass) : FItemClass(&itemClass) {}
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;
    std::string ClassName() const override { return "TCollection"; }

    const TCollectionItemClass& ItemClass() const { return *FItemClass; }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Raises Exception "List index out of bounds (<n>)" outside 0..Count-1.
    TCollectionItem* Items(int32_t index) const;

    // Makes a new item at the end, or at Index (0..Count).
    TCollectionItem* Add();
    TCollectionItem* Insert(int32_t index);
    void Delete(int32_t index);
    void Clear();
    TCollectionItem* FindItemID(int32_t id) const;

    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateCount() const { return FUpdateCount; }

    // From another collection: the items are replaced by new items, each
    // assigned from the source's item at the same index.
    void Assign(const TPersistent* source) override;

  protected:
    // Called after a change; item is nullptr when the whole collection changed.
    virtual void Update(TCollectionItem* item);
    void Changed();

  private:
    friend class TCollectionItem;
    void MoveItem(int32_t from, int32_t to);

    const TCollectionItemClass* FItemClass;
    std::vector<std::unique_ptr<TCollectionItem>> FItems;
    int32_t FNextID = 0;
    int32_t FUpdateCount = 0;
};

// Runs Body between List.BeginUpdate() and List.EndUpdate() (a string list or
// a collection); EndUpdate runs also when Body raises, and may itself raise
// on the normal path.
template <class List, class Body>
void Updating(List& list, Body body) {
    list.BeginUpdate();
    try {
        body();
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

}  // namespace platform
