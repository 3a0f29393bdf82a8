// Configuration objects and lists: the base of every configuration and catalog
// object (identity, flags, dependencies, numbered errors, stream image), the
// owning and non-owning object lists, and the object that can be locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/stream.h"
#include "platform/system/classref.h"
#include "platform/system/object.h"

namespace dbengine {

class TBVXBaseTable;
class TBVXCatalog;
class TBVXConfig;
class TBVXConfigObjects;
class TBVXSelectedConfigObjects;

// The image version the engine writes (2.05 as a Currency, scaled by 10,000);
// images of a later version are refused.
constexpr int64_t BVX_CONFIG_IMAGE_VERSION = 20500;
// The first version whose lockable objects carry their Attributes.
constexpr int64_t BVX_CONFIG_ATTRIBUTES_VERSION = 20400;

// The next value of the one process-wide counter (2,147,483,647 is followed
// by 1), taken by atomic compare-and-swap; safe from any thread.
int32_t NextGlobalNumber();

// TBVXConfigObject: identity (ID, name, stored name, description), five flags,
// the links to its parent and root, change reporting, dependency tracking,
// name validation, the numbered error raisers and the stream image.
//
// Ownership: Root and Parent are borrowed; Dependencies is owned and holds
// references only (they are cleared before the objects they name go away:
// the configuration manager resets dependencies after every update).
// Threading: none; each session works on its own tree, under the brackets of
// the configuration and catalog managers.
// Failures: EBVXException with codes 100, 200, 201, 406 (the Raise operations).
//
// The virtual operations are declared in their slot order.
class TBVXConfigObject : public platform::TObject {
  public:
    // Class reference: the virtual constructor Create(Root).
    using ClassRef = platform::TClassRef<TBVXConfigObject, TBVXConfig*>;
    static const ClassRef& ClassType();

    TBVXConfigObject(const TBVXConfigObject&) = delete;
    TBVXConfigObject& operator=(const TBVXConfigObject&) = delete;
    ~TBVXConfigObject() override;

    // ---- fields, in order ----
    TBVXConfig* Root = nullptr;          // nullptr: version 0, never modified, no ID
    int32_t Position = -1;               // index in the owning list, -1 unlisted
    bool Loaded = false;                 // just read from a stream
    bool Removed = false;                // taken out by Extract
    int32_t ID = 0;                      // unique within the root, 0 unassigned
    TBVXConfigObject* Parent = nullptr;  // the list (or owning object of a list)
    std::string Name;
    std::string StoredName;  // the name as last read from a stream
    std::string Description;
    bool Hidden = false;     // streamed
    bool ReadOnly = false;   // streamed
    bool System = false;     // built in: never streamed nor changed
    bool Internal = false;   // engine-internal: never persisted
    bool Temporary = false;  // session-temporary
    std::unique_ptr<TBVXSelectedConfigObjects> Dependencies;  // made on demand
    bool Collecting = false;         // re-entrancy guard of dependency walks
    bool DependenciesBuilt = false;  // Dependencies is complete

    // ---- virtual operations, in slot order ----
    // Error 100 with Detail; the exception carries Line and Column.
    [[noreturn]] virtual void RaiseMetadataError(const std::string& Detail, int32_t Line,
                                                 int32_t Column);
    // The root's version (a Currency value); 0 without a root.
    virtual int64_t GetVersion() const;
    // The root's modified flag; false without a root.
    virtual bool IsModified() const;
    // Passes Modified to the root when the object has a root and a parent and
    // is neither System, Internal nor Temporary.
    virtual void Changed(bool Modified);
    virtual void SetHidden(bool Value);
    virtual void SetReadOnly(bool Value);
    virtual void SetSystem(bool Value);
    virtual void SetInternal(bool Value);
    virtual void SetTemporary(bool Value);
    // Error 406.
    [[noreturn]] virtual void RaiseInvalidIdentifier();
    virtual std::string GetName() const;
    virtual bool HasName() const;
    virtual bool NeedsIdentifierName() const;
    // The lower-case kind word of messages: "object" here.
    virtual std::string GetTypeName() const;
    // The name (and kind word) of the object that owns this object's list.
    virtual std::string GetParentName() const;
    virtual std::string GetParentTypeName() const;
    // Error 200.
    [[noreturn]] virtual void RaiseSystemObject();
    virtual void ClearDependencies();
    virtual bool HasDependencies() const;
    // Dependencies, made empty (non-owning, same root) on first use.
    virtual TBVXSelectedConfigObjects& GetDependencies();
    // Hooks of the dependency and reference walks (empty here).
    virtual void CollectDependencies();
    virtual void BroadcastRename(const std::string& NewName);
    virtual void IDChanging(int32_t NewID);
    virtual void BroadcastDrop();
    // Runs just before the list that owns the object frees it, while the
    // object is still whole (empty here).
    virtual void Freeing();
    virtual void ReportReferenceTo(TBVXConfigObject& Target);
    virtual void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID);
    virtual void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName);
    virtual void DropReferenceTo(TBVXConfigObject& Target);
    // Error 201 naming Referrer; Verb is the past participle ("dropped").
    [[noreturn]] virtual void RaiseStillReferenced(TBVXConfigObject& Referrer,
                                                   const std::string& Verb);
    // ID := the root's next ID when there is a root and ID is 0.
    virtual void AssignID();
    // Instance size plus the text lengths and the Dependencies list's size; a
    // subclass adds what its instance adds beyond its base and its own texts.
    virtual int32_t GetMemorySize() const;
    virtual int32_t GetObjectCount() const;
    // Create(Root) is the constructor below.
    virtual void ResetDependencies();
    // A fresh ID from the root; IDChanging(NewID) runs first, and the new ID
    // is stored also when it raises.
    virtual void RenewID();
    // Copies Position, ID, Name, Description, Hidden and ReadOnly, then
    // Changed(true) and ClearDependencies.
    virtual void Assign(const TBVXConfigObject& Source);
    // Equal ID, names equal ignoring case, descriptions equal exactly.
    virtual bool Equals(const TBVXConfigObject& Other) const;
    // Full image (ID, Name, Description, Hidden, ReadOnly) or structure-only
    // image (Name, Hidden); the name and description only when HasName.
    virtual void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly);
    // Reads the full image; StoredName := Name, dependencies cleared, Loaded.
    virtual void LoadFromStream(TBVXMemoryStream& Stream);
    // Error 406 for a missing name, a name that is no object name, or one
    // longer than 40 characters on an object that is not Internal.
    virtual void Validate();
    virtual void Compile();
    virtual void Uncompile();
    // Error 200 when System.
    virtual void CheckNotSystem();
    // Collects the referrers once (until something clears them), sorted by
    // ID without duplicates.
    virtual void BuildDependencies();
    // Error 201 naming the referrer with the lowest ID.
    virtual void CheckNotReferenced(const std::string& Verb);
    virtual void RenameReferences(const std::string& NewName);
    virtual void DropReferences();

    // ---- non-virtual operations ----
    // Store the value; Changed(true) only when it differs (case-sensitive).
    void SetID(int32_t Value);
    void SetName(const std::string& Value);
    void SetDescription(const std::string& Value);
    // Error 100 "The object has been updated by a newer version of the engine"
    // when Version is above BVX_CONFIG_IMAGE_VERSION.
    void CheckVersion(int64_t Version);
    // CRC-32 of the structure-only image (the bits of the unsigned register).
    int32_t GetStructureChecksum();

    // Create(Root): unlisted (Position -1), ID 0, no flags set.
    explicit TBVXConfigObject(TBVXConfig* ARoot);

  protected:
    // The list this object's Parent is, or nullptr.
    TBVXConfigObjects* ParentList() const;
};

// Class reference of the list classes: the virtual constructor and the
// class-level name and definer of the system table a list class defines.
class TBVXConfigObjectsClassRef : public TBVXConfigObject::ClassRef {
  public:
    using SystemTableNameFunc = std::string (*)();
    using DefineSystemTableFunc = void (*)(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    // A class without a definer of its own takes the list base's, which adds
    // nothing.
    TBVXConfigObjectsClassRef(std::string Name, const TBVXConfigObject::ClassRef* Parent,
                              Factory AFactory, SystemTableNameFunc SystemTableName,
                              DefineSystemTableFunc DefineSystemTable = nullptr);
    std::string GetSystemTableName() const { return FSystemTableName(); }
    // Fills Table, a base table of Catalog, with the columns, indexes and
    // storage settings of the class's system table.
    void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table) const {
        FDefineSystemTable(Catalog, Table);
    }

  private:
    SystemTableNameFunc FSystemTableName;
    DefineSystemTableFunc FDefineSystemTable;
};

// TBVXConfigObjects: a list of configuration objects that either owns them or
// only refers to them. A list has no name of its own and takes no ID.
//
// Ownership: an owning list frees its items (Clear, SetCount, reading, its
// own destruction), assigns their IDs, validates, streams them and reports
// changes; after Delete or Extract the caller owns the item. Add and Insert
// take ownership on success; when they raise, the caller keeps the item. A
// non-owning list only holds references.
// Invariant: in an owning list every item's Position is its index.
// Failures: EBVXException 400, 401, 405 and whatever items raise; a plain
// platform::Exception for an index outside the list or a list class without
// an item class.
class TBVXConfigObjects : public TBVXConfigObject {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    // The name of the system table this list class defines; empty here.
    static std::string GetSystemTableName();
    // Fills Table (a base table of Catalog) with the columns, indexes and
    // storage settings of the system table this list class defines; adds
    // nothing here.
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    ~TBVXConfigObjects() override;

    // ---- fields, in order (changed only through the operations) ----
    int32_t Count = 0;
    int32_t Capacity = 0;                  // the next multiple of 8 that holds Count; never shrunk
    std::vector<TBVXConfigObject*> Items;  // exactly Count references
    // The class's OwnsObjects answer, taken once at construction: a subclass
    // that overrides OwnsObjects stores its answer here in its constructor.
    bool FOwnsObjects = true;
    int32_t LastInternalID = 0;  // IDs of Internal items

    // ---- overrides of TBVXConfigObject ----
    void SetSystem(bool Value) override;
    void SetInternal(bool Value) override;
    void SetTemporary(bool Value) override;
    bool HasName() const override;
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    void DropReferenceTo(TBVXConfigObject& Target) override;
    void AssignID() override;
    int32_t GetMemorySize() const override;
    int32_t GetObjectCount() const override;
    void ResetDependencies() override;
    void RenewID() override;
    // Count from the source, then item i from source item i (owning) or the
    // references (non-owning).
    void Assign(const TBVXConfigObject& Source) override;
    // Item by item; lists of different counts are not equal.
    bool Equals(const TBVXConfigObject& Other) const override;
    // Owning: Int32 count of the items that are not System, then their images.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    // Owning: reads into an empty list, or merges into a filled one keeping the
    // identity of objects whose ID is in the image (see the .cpp). A count the
    // image cannot hold, or an ID (other than 0) that the image repeats, is
    // refused with error 100; reading into an empty list is all or nothing.
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    // The name rule of every item, 405 beyond MaxCount, 400 for two items of
    // one name, 100 for two items of one ID (0 and Internal items aside).
    void Validate() override;
    void Compile() override;
    void Uncompile() override;

    // ---- virtual operations added by the list, in slot order ----
    // A new, unlisted item of the list's item class; nullptr here.
    virtual std::unique_ptr<TBVXConfigObject> CreateItem();
    // Error 400 naming the item already holding Item's name.
    virtual void CheckDuplicate(TBVXConfigObject& Item);
    // The GetName answers equal ignoring case and trailing blanks.
    virtual bool SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const;
    [[noreturn]] virtual void RaiseAlreadyExists(TBVXConfigObject& Item);
    [[noreturn]] virtual void RaiseNotFoundByID(int32_t AID);
    [[noreturn]] virtual void RaiseNotFoundByName(const std::string& AName);
    [[noreturn]] virtual void RaiseMaximumReached();
    virtual int32_t MaxCount() const;  // 2,147,483,647 here
    virtual bool OwnsObjects() const;  // true here
    // Called at the end of every change of membership; empty here.
    virtual void ListChanged();
    virtual TBVXConfigObject* FindByID(int32_t AID, bool MustExist);
    virtual TBVXConfigObject* FindByName(const std::string& AName, bool MustExist);
    virtual TBVXConfigObject* FindByStoredName(const std::string& AName, bool MustExist);
    // Owning: frees every item (last first) and Changed(true); non-owning:
    // forgets the references. Then ListChanged.
    virtual void Clear();
    // CreateItem with Parent := the list and the list's System, Internal and
    // Temporary flags; not yet in the list.
    virtual std::unique_ptr<TBVXConfigObject> NewItem();
    // Gives a newly created Item to the list as NewItem does (Parent and the
    // list's flags); a plain exception when the list made none.
    void AdoptNewItem(TBVXConfigObject* Item);
    virtual void Add(TBVXConfigObject* Item);
    virtual void Insert(int32_t Index, TBVXConfigObject* Item);
    // Owning lists: error 400 when an item other than Item has NewName.
    virtual void CheckRename(TBVXConfigObject& Item, const std::string& NewName);
    // Removes the reference at Index without freeing the item.
    virtual void Delete(int32_t Index);

    // ---- non-virtual operations ----
    // Owning: new items at the end (NewItem) or surplus freed from the end,
    // then Changed(true); non-owning: nullptr references at the end. ListChanged.
    void SetCount(int32_t N);
    // Delete at the item's place, then Removed := true; nothing when Item is
    // not in the list.
    void Extract(TBVXConfigObject* Item);
    // Add for an item that was validated whole when it was last listed and
    // that nothing but its name changed since (a result table kept aside for
    // reuse and listed again): the list's checks and the name rule of
    // TBVXConfigObject::Validate, not the item's own rules over its parts.
    void AddUnchanged(TBVXConfigObject* Item);
    // In-place quicksort (not stable) by a three-way comparison.
    using TCompare = std::function<int32_t(TBVXConfigObject*, TBVXConfigObject*)>;
    void Sort(const TCompare& Compare);
    // Base followed by 1, 2, 3 ... : the first that no item's name equals.
    std::string GetUniqueName(const std::string& Base);
    // A valid object name of Prefix and a process-wide number that no item's
    // StoredName equals.
    std::string GetUniqueStoredName(const std::string& Prefix);
    // The index of Item in the list, -1 when absent.
    int32_t IndexOf(const TBVXConfigObject* Item) const;

    explicit TBVXConfigObjects(TBVXConfig* ARoot);

  private:
    // Insert; Whole false checks only the name rule of TBVXConfigObject
    // (AddUnchanged).
    void InsertItem(int32_t Index, TBVXConfigObject* Item, bool Whole);
    void InsertReference(int32_t Index, TBVXConfigObject* Item);
    void RenumberFrom(int32_t Index);
    void FreeItems();
};

// TBVXSelectedConfigObjects: a non-owning list kept sorted by ID (the
// referrers of an object, the columns and routines an expression uses).
class TBVXSelectedConfigObjects : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();

    bool OwnsObjects() const override;  // false
    // Adds this list's parent to Target's dependencies once per item with
    // Target's ID.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    // The first item with Target's ID gets NewID; the list is re-sorted.
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    void DropReferenceTo(TBVXConfigObject& Target) override;

    void SortByID();
    // Walking from the end, an item whose ID equals its predecessor's is deleted.
    void RemoveDuplicateIDs();
    // Whether an item carries the ID.
    bool HoldsID(int32_t AID) const;

    explicit TBVXSelectedConfigObjects(TBVXConfig* ARoot);
};

// TBVXDependencies: the item-less list class that defines the Information
// table "Dependencies".
class TBVXDependencies : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Dependencies"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    explicit TBVXDependencies(TBVXConfig* ARoot);
};

// TBVXLockableConfigObject: an object that sessions lock through a lock file,
// with the free-text Attributes of its SQL definition. LockState and
// LockCount describe only the owning session's locks (every session has its
// own copy of the objects). The lock manager reads the region, retry count
// and wait of a kind from the object, takes the lock, records it with
// SetLockState and raises through RaiseCannotLock/RaiseCannotUnlock.
class TBVXLockableConfigObject : public TBVXConfigObject {
  public:
    static const ClassRef& ClassType();

    // ---- fields after the base's ----
    std::string Attributes;  // streamed only when HasAttributes
    // Bits of the kinds held: 1 shared = 1, 2 exclusive = 2, 3 read = 4,
    // 4 write = 8, 5 transaction = 16.
    uint8_t LockState = 0;
    int32_t LockCount = 0;  // nesting of transaction locks, never below 0

    // ---- overrides ----
    int32_t GetMemorySize() const override;
    // The base copy, then Attributes when Source is lockable.
    void Assign(const TBVXConfigObject& Source) override;
    // The base comparison, and Other lockable with Attributes equal ignoring case.
    bool Equals(const TBVXConfigObject& Other) const override;
    // The base image, then Attributes when HasAttributes; read only from
    // images of version 2.04 or later.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    // ---- virtual operations added, in slot order ----
    virtual bool HasAttributes() const;  // false here
    // The object's byte range in its lock file for a lock kind; 0 for kinds
    // the class does not use (all of them here).
    virtual int64_t LockOffset(uint8_t Kind) const;
    virtual int64_t LockLength(uint8_t Kind) const;
    // 256 for kinds 1 and 2, 32,768 for kinds 3 to 5, 0 otherwise.
    virtual int32_t LockRetryCount(uint8_t Kind) const;
    // 3 milliseconds for kinds 1 to 5, 0 otherwise.
    virtual int32_t LockRetryWait(uint8_t Kind) const;
    // Set or clear the kind's bit; kinds outside 1..5 change nothing.
    virtual void SetLockState(uint8_t Kind);
    virtual void ClearLockState(uint8_t Kind);
    // Errors 300 and 301 with the kind's word ("shared", "exclusive", ...).
    [[noreturn]] virtual void RaiseCannotLock(uint8_t Kind);
    [[noreturn]] virtual void RaiseCannotUnlock(uint8_t Kind);
    virtual void IncLockCount();
    virtual void DecLockCount();

    // ---- non-virtual operations ----
    // Stores Attributes; Changed(true) only when it differs (case-sensitive).
    void SetAttributes(const std::string& Value);
    // Whether the kind's bit is set in LockState.
    bool HoldsLock(uint8_t Kind) const;
    // Whether a read lock taken now would take nothing: the object is
    // read-only, or holds the read lock or one that keeps other writers out
    // (exclusive, write or transaction).
    bool ReadCovered() const;

    explicit TBVXLockableConfigObject(TBVXConfig* ARoot);
};

// The lock region layout that the configuration and its log share: the
// transaction lock takes the one byte at Base, read and write locks the 4096
// bytes after it; 0 for the kinds the layout does not use.
int64_t LockRegionOffset(uint8_t Kind, int64_t Base);
int64_t LockRegionLength(uint8_t Kind);

// TBVXLog: the configuration's event log as a lockable object. Its region in
// the configuration lock file: read and write at 8194 (4096 bytes),
// transaction at 8193 (1 byte); no shared or exclusive locks.
class TBVXLog : public TBVXLockableConfigObject {
  public:
    static const ClassRef& ClassType();

    std::string GetTypeName() const override;  // "log"
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;

    explicit TBVXLog(TBVXConfig* ARoot);
};

}  // namespace dbengine
