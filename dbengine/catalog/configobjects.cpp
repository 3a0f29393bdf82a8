// Configuration objects and lists: identity, flags, dependencies, numbered
// errors, list membership and merge-reading, stream images and lock layout.
#include "dbengine/catalog/configobjects.h"

#include <atomic>
#include <limits>
#include <unordered_map>
#include <utility>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/information.h"
#include "dbengine/eval/numeric.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

// Validate measures a name in bytes, not characters, and applies this limit to objects that are
// not Internal: a name of 40 bytes passes the length test and one of 41 raises the invalid
// identifier error.
constexpr int32_t kMaxNameLength = 40;
// Capacity moves up in steps of this size, so a ninth item takes it from 8 to 16. It is a figure
// kept for GetMemorySize, apart from the vector's own capacity, and neither FreeItems nor Delete
// lowers it.
constexpr int32_t kCapacityStep = 8;
constexpr int32_t kMaxInt32 = std::numeric_limits<int32_t>::max();

// A parent is "known" to a message when both its kind word and its name are
// non-empty; only then does the message take its "in the %s %s" form.
bool ParentKnown(const TBVXConfigObject& O) {
    return !O.GetParentTypeName().empty() && !O.GetParentName().empty();
}

// The table is indexed by the kind's number, so its order has to follow the lock constants. A
// number of 6 or more falls back to "none" instead of reading past the six entries.
const char* LockKindName(uint8_t Kind) {
    static const char* const kNames[] = {"none", "shared", "exclusive",
                                         "read", "write",  "transaction"};
    return Kind < 6 ? kNames[Kind] : "none";
}

// The bit of a lock kind in LockState; 0 for kinds outside 1..5.
uint8_t LockBit(uint8_t Kind) {
    // Kind 1 gives 0x01 and kind 5 gives 0x10, so one byte can record the five kinds independently
    // of each other.
    return (Kind >= LOCK_SHARED && Kind <= LOCK_TRANSACTION)
               ? static_cast<uint8_t>(1u << (Kind - 1))
               : 0;
}

// Sets a flag for the duration of a walk and clears it again, also when the
// walk raises.
class TFlagGuard {
  public:
    // The destructor sets the flag to false rather than to its earlier value. A caller therefore
    // tests the flag before making a guard; a nested guard on the same flag would clear it while
    // the outer walk still runs.
    explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

  private:
    bool& FFlag;
};

// Sorts A from Lo to Hi, both inclusive, in place. Items that compare equal may change their
// order. Because only the smaller side recurses and the loop takes the larger one, the depth grows
// with the logarithm of the item count even for bad splits.
void QuickSort(std::vector<TBVXConfigObject*>& A, int32_t Lo, int32_t Hi,
               const TBVXConfigObjects::TCompare& Compare) {
    // Hoare partitioning with bounded scans, so that an inconsistent
    // comparison cannot run outside the array; the smaller side recurses.
    while (Lo < Hi) {
        int32_t i = Lo;
        int32_t j = Hi;
        // The pivot is held as a pointer, not as an index, because the swaps below may move it to
        // another place. Taking the middle item splits an already sorted list evenly, and writing
        // it as Lo plus half the distance cannot overflow.
        TBVXConfigObject* const pivot = A[static_cast<size_t>(Lo + (Hi - Lo) / 2)];
        do {
            while (i < Hi && Compare(A[static_cast<size_t>(i)], pivot) < 0) ++i;
            while (j > Lo && Compare(A[static_cast<size_t>(j)], pivot) > 0) --j;
            // Items equal to the pivot are swapped as well, and when i equals j the swap has no
            // effect. Both indexes must still move on, or the loop would stay where it is.
            if (i <= j) {
                std::swap(A[static_cast<size_t>(i)], A[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Here Lo..j holds nothing above the pivot and i..Hi nothing below it. With Lo 0, Hi 9, j
        // 2 and i 4, the left distance 2 is less than the right distance 5, so 0..2 is sorted by
        // recursion and the loop goes on with 4..9.
        if (j - Lo < Hi - i) {
            if (Lo < j) QuickSort(A, Lo, j, Compare);
            Lo = i;
        } else {
            if (i < Hi) QuickSort(A, i, Hi, Compare);
            Hi = j;
        }
    }
}

[[noreturn]] void RaiseIndexError(int32_t Index) {
    throw platform::Exception("Configuration object list index out of bounds (" +
                              std::to_string(Index) + ")");
}

// A list's items by ID, to find a repeat (FindByID would only ever find the
// first). ID 0 (none assigned) and Internal items, whose IDs are local, are
// not entered.
class TIDRegister {
  public:
    // The item entered under AID, or nullptr.
    TBVXConfigObject* Find(int32_t AID) const {
        const auto found = FItems.find(AID);
        return found == FItems.end() ? nullptr : found->second;
    }
    // Enters Item unless another holds its ID already; that one is the answer.
    TBVXConfigObject* Enter(TBVXConfigObject& Item) {
        if (Item.ID == 0 || Item.Internal) return nullptr;
        // emplace leaves an existing entry alone, so the answer for a repeated ID is the item
        // entered first. The map only borrows its pointers and is used within a single load or
        // validation.
        const auto [at, added] = FItems.emplace(Item.ID, &Item);
        return added ? nullptr : at->second;
    }

  private:
    std::unordered_map<int32_t, TBVXConfigObject*> FItems;
};

// The ID that starts the next item image, left unread.
int32_t PeekID(TBVXMemoryStream& Stream) {
    // This relies on the full image of an item beginning with its ID, as SaveToStream writes it.
    // The position is put back because the item's own LoadFromStream reads the ID again.
    const int64_t mark = Stream.GetPosition();
    const int32_t id = Stream.ReadInteger();
    Stream.SetPosition(mark);
    return id;
}

// Error 100 on the item read first when an image gives its ID once more.
void CheckImageID(const TIDRegister& IDs, int32_t AID) {
    // The error is raised on the earlier item because the later one has not been read yet and has
    // no name to report. ID 0 is not entered in the register, so several items without an ID pass.
    if (TBVXConfigObject* first = IDs.Find(AID))
        first->RaiseMetadataError(
            FormatText("The ID %s is repeated in the image", {std::to_string(AID)}), 0, 0);
}

}  // namespace

// One atomic counter serves the whole process, so numbers run on across lists and roots instead of
// starting again for each. GetUniqueStoredName draws its numbers here.
int32_t NextGlobalNumber() {
    static std::atomic<int32_t> counter{0};
    return InterlockedNextID(counter, 1);
}

// ---------------------------------------------------------------------------
// TBVXConfigObject

const TBVXConfigObject::ClassRef& TBVXConfigObject::ClassType() {
    // The static is built on the first call. Derived classes pass their parent's ClassType() as an
    // argument, so a parent's reference exists before the child's whatever the order in which
    // source files are initialized. This class ends the chain with nullptr.
    static const ClassRef ref(
        "TBVXConfigObject", nullptr,
        platform::MakeFactory<TBVXConfigObject, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXConfigObject::TBVXConfigObject(TBVXConfig* ARoot) : Root(ARoot) {}

TBVXConfigObject::~TBVXConfigObject() = default;

TBVXConfigObjects* TBVXConfigObject::ParentList() const {
    // The cast gives nullptr both for a missing parent and for a parent that is not a list;
    // callers that must tell these apart test Parent first.
    return dynamic_cast<TBVXConfigObjects*>(Parent);
}

// The first call raises, so the second is reached only when the parent is not known. The other
// raising methods with two messages are built the same way, and the argument lists must match the
// placeholders of their message.
void TBVXConfigObject::RaiseMetadataError(const std::string& Detail, int32_t Line, int32_t Column) {
    if (ParentKnown(*this))
        RaiseErrorWithPosition(
            TBVXErrorMessage::MetadataErrorIn, Line, Column,
            {GetTypeName(), GetName(), GetParentTypeName(), GetParentName(), Detail});
    RaiseErrorWithPosition(TBVXErrorMessage::MetadataError, Line, Column,
                           {GetTypeName(), GetName(), Detail});
}

int64_t TBVXConfigObject::GetVersion() const {
    return Root ? Root->GetVersion() : 0;
}

bool TBVXConfigObject::IsModified() const {
    return Root ? Root->IsModified() : false;
}

void TBVXConfigObject::Changed(bool Modified) {
    // Only an object that has a Root and a Parent and is neither System, Internal nor Temporary
    // reports its changes. Setters can thus be used freely on an object that is not yet in a list
    // without marking the root as modified.
    if (Root && Parent && !System && !Internal && !Temporary) Root->Changed(Modified);
}

void TBVXConfigObject::SetHidden(bool Value) {
    Hidden = Value;
}

void TBVXConfigObject::SetReadOnly(bool Value) {
    ReadOnly = Value;
}

void TBVXConfigObject::SetSystem(bool Value) {
    System = Value;
}

void TBVXConfigObject::SetInternal(bool Value) {
    Internal = Value;
}

void TBVXConfigObject::SetTemporary(bool Value) {
    Temporary = Value;
}

void TBVXConfigObject::RaiseInvalidIdentifier() {
    if (ParentKnown(*this))
        RaiseError(TBVXErrorMessage::InvalidIdentifierIn,
                   {GetTypeName(), GetName(), GetParentTypeName(), GetParentName()});
    RaiseError(TBVXErrorMessage::InvalidIdentifier, {GetTypeName(), GetName()});
}

std::string TBVXConfigObject::GetName() const {
    return Name;
}

bool TBVXConfigObject::HasName() const {
    return true;
}

bool TBVXConfigObject::NeedsIdentifierName() const {
    return true;
}

std::string TBVXConfigObject::GetTypeName() const {
    return "object";
}

// A list is passed over and asked for its own parent, so the answer is the nearest owner that is
// not a list. For an object in a list that belongs to a table, this is the table's name.
// GetParentTypeName takes the same path, so the two describe one owner.
std::string TBVXConfigObject::GetParentName() const {
    if (!Parent) return std::string();
    if (TBVXConfigObjects* list = ParentList()) return list->GetParentName();
    return Parent->GetName();
}

std::string TBVXConfigObject::GetParentTypeName() const {
    if (!Parent) return std::string();
    if (TBVXConfigObjects* list = ParentList()) return list->GetParentTypeName();
    return Parent->GetTypeName();
}

void TBVXConfigObject::RaiseSystemObject() {
    if (ParentKnown(*this))
        RaiseError(TBVXErrorMessage::SystemObjectIn,
                   {GetTypeName(), GetName(), GetParentTypeName(), GetParentName()});
    RaiseError(TBVXErrorMessage::SystemObject, {GetTypeName(), GetName()});
}

// The list object itself is kept for reuse. Resetting the flag is what makes the next
// BuildDependencies walk again instead of answering from the last result.
void TBVXConfigObject::ClearDependencies() {
    if (Dependencies) Dependencies->Clear();
    DependenciesBuilt = false;
}

bool TBVXConfigObject::HasDependencies() const {
    // Answers from what has been collected so far and starts no walk; BuildDependencies has to run
    // first for a current answer.
    return Dependencies && Dependencies->Count > 0;
}

// The list is created on first use, so objects that nobody refers to carry no list. Referrers add
// themselves through this method while a walk is under way.
TBVXSelectedConfigObjects& TBVXConfigObject::GetDependencies() {
    if (!Dependencies) Dependencies = std::make_unique<TBVXSelectedConfigObjects>(Root);
    return *Dependencies;
}

// This hook and those below do nothing at this level. BuildDependencies, RenameReferences,
// DropReferences and RenewID call the ones that start a walk, while lists pass the reference hooks
// on to their items.
void TBVXConfigObject::CollectDependencies() {}

void TBVXConfigObject::BroadcastRename(const std::string&) {}

void TBVXConfigObject::IDChanging(int32_t) {}

void TBVXConfigObject::BroadcastDrop() {}

void TBVXConfigObject::Freeing() {}

void TBVXConfigObject::ReportReferenceTo(TBVXConfigObject&) {}

void TBVXConfigObject::ChangeReferenceID(TBVXConfigObject&, int32_t) {}

void TBVXConfigObject::RenameReferenceTo(TBVXConfigObject&, const std::string&) {}

void TBVXConfigObject::DropReferenceTo(TBVXConfigObject&) {}

// The arguments grow with what is known: five when neither object has a known parent, seven when
// one has, nine when both have. Their order is the object, its parent, the verb, the referrer,
// then the referrer's parent.
void TBVXConfigObject::RaiseStillReferenced(TBVXConfigObject& Referrer, const std::string& Verb) {
    const bool own = ParentKnown(*this);
    const bool other = ParentKnown(Referrer);
    std::vector<std::string> args = {GetTypeName(), GetName()};
    if (own) {
        args.push_back(GetParentTypeName());
        args.push_back(GetParentName());
    }
    args.push_back(Verb);
    args.push_back(Referrer.GetTypeName());
    args.push_back(Referrer.GetName());
    if (other) {
        args.push_back(Referrer.GetParentTypeName());
        args.push_back(Referrer.GetParentName());
    }
    using M = TBVXErrorMessage;
    // The choice uses the same two flags that decided which arguments were pushed, so the message
    // and its argument count stay in step. Changing one without the other would shift every later
    // placeholder.
    const M message = own ? (other ? M::StillReferencedBothIn : M::StillReferencedObjectIn)
                          : (other ? M::StillReferencedIn : M::StillReferenced);
    RaiseError(message, args);
}

void TBVXConfigObject::AssignID() {
    // An ID that is already set, for instance from an image, is kept; only an object with ID 0
    // draws a new number from the root.
    if (Root && ID == 0) ID = Root->NextID();
}

int32_t TBVXConfigObject::GetMemorySize() const {
    int32_t size = static_cast<int32_t>(sizeof(TBVXConfigObject)) +
                   static_cast<int32_t>(Name.size() + StoredName.size() + Description.size());
    if (Dependencies) size += Dependencies->GetMemorySize();
    return size;
}

int32_t TBVXConfigObject::GetObjectCount() const {
    return 1;
}

void TBVXConfigObject::ResetDependencies() {
    ClearDependencies();
}

// The hook runs while the object still has its old ID, because references are matched by comparing
// IDs with the target's current one. If the hook raises, the new ID is taken all the same, since
// some referrers may already carry it, and the error goes on to the caller.
void TBVXConfigObject::RenewID() {
    if (!Root) return;
    const int32_t newID = Root->NextID();
    try {
        IDChanging(newID);
    } catch (...) {
        ID = newID;
        throw;
    }
    ID = newID;
}

// The copy takes over the source's ID and Position, so it stands for the same object until RenewID
// is called. StoredName, Loaded and the System, Internal and Temporary flags are not copied; those
// depend on where the target itself came from and which list holds it.
void TBVXConfigObject::Assign(const TBVXConfigObject& Source) {
    Position = Source.Position;
    ID = Source.ID;
    Name = Source.Name;
    Description = Source.Description;
    Hidden = Source.Hidden;
    ReadOnly = Source.ReadOnly;
    Changed(true);
    // The dependencies were collected for the identity this object had before, so they cannot
    // stay.
    ClearDependencies();
}

// Names are compared without regard to letter case, descriptions exactly. Position, Hidden and
// ReadOnly do not count as differences.
bool TBVXConfigObject::Equals(const TBVXConfigObject& Other) const {
    return ID == Other.ID && SameTextCI(GetName(), Other.GetName()) &&
           Description == Other.Description;
}

void TBVXConfigObject::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    // The structure form leaves out the ID, the description and ReadOnly, so GetStructureChecksum
    // gives the same result for two objects that differ only in these. LoadFromStream cannot read
    // this form.
    if (StructureOnly) {
        if (HasName()) Stream.WriteString(Name);
        Stream.WriteBoolean(Hidden);
        return;
    }
    // The order here is the file format and must match LoadFromStream field by field. The ID has
    // to stay first, because list loading peeks at it and uses its four bytes to judge whether an
    // item count is possible.
    Stream.WriteInteger(ID);
    if (HasName()) {
        Stream.WriteString(Name);
        Stream.WriteString(Description);
    }
    Stream.WriteBoolean(Hidden);
    Stream.WriteBoolean(ReadOnly);
}

void TBVXConfigObject::LoadFromStream(TBVXMemoryStream& Stream) {
    ID = Stream.ReadInteger();
    if (HasName()) {
        Stream.ReadString(Name);
        // The name as the image had it is kept apart, since SetName later changes only Name.
        // FindByStoredName can then still find the object under its old name after a rename.
        StoredName = Name;
        Stream.ReadString(Description);
    }
    Hidden = Stream.ReadBoolean();
    ReadOnly = Stream.ReadBoolean();
    ClearDependencies();
    // Merge-reading a list clears this mark on its items beforehand and afterwards frees the ones
    // that still lack it, unless they are System items.
    Loaded = true;
}

void TBVXConfigObject::Validate() {
    // An object whose HasName is false may go without a name. If it has one after all, the
    // identifier rules below still apply.
    if (HasName() && Name.empty()) RaiseInvalidIdentifier();
    if (!Name.empty() && NeedsIdentifierName()) {
        if (!IsValidObjectName(Name)) RaiseInvalidIdentifier();
        if (!Internal && static_cast<int64_t>(Name.size()) > kMaxNameLength)
            RaiseInvalidIdentifier();
    }
}

void TBVXConfigObject::Compile() {}

void TBVXConfigObject::Uncompile() {}

void TBVXConfigObject::CheckNotSystem() {
    if (System) RaiseSystemObject();
}

void TBVXConfigObject::BuildDependencies() {
    // Collecting stops a walk that comes back to this object through a circle of references.
    // DependenciesBuilt is set only at the end, so a walk that raises is not taken for a finished
    // one and is repeated on the next call.
    if (DependenciesBuilt || Collecting) return;
    TFlagGuard guard(Collecting);
    // A build starts from nothing, so that a referrer whose reference was
    // dropped since the last build is no longer named.
    if (Dependencies) Dependencies->Clear();
    CollectDependencies();
    if (HasDependencies()) {
        // Sorting has to come first, because RemoveDuplicateIDs compares only neighbours. A
        // referrer that reports the same target twice is then listed once.
        Dependencies->SortByID();
        Dependencies->RemoveDuplicateIDs();
    }
    DependenciesBuilt = true;
}

// The referrer named in the error is the one with the lowest ID, as the collected list is sorted.
// An earlier result is reused, so references added since that build are seen only after
// ClearDependencies or another reset of the flag.
void TBVXConfigObject::CheckNotReferenced(const std::string& Verb) {
    BuildDependencies();
    if (HasDependencies()) RaiseStillReferenced(*Dependencies->Items[0], Verb);
}

// The three walks share the Collecting flag, so a rename that leads back to an object in the
// middle of any of them ends there instead of running without end.
void TBVXConfigObject::RenameReferences(const std::string& NewName) {
    if (Collecting) return;
    TFlagGuard guard(Collecting);
    BroadcastRename(NewName);
}

void TBVXConfigObject::DropReferences() {
    if (Collecting) return;
    TFlagGuard guard(Collecting);
    BroadcastDrop();
    DependenciesBuilt = false;
}

void TBVXConfigObject::SetID(int32_t Value) {
    if (ID == Value) return;
    ID = Value;
    Changed(true);
}

// The comparison is exact, so a change in letter case alone counts as a change. The name is
// neither validated nor checked against other items here, and references are not renamed;
// Validate, CheckRename and RenameReferences do that.
void TBVXConfigObject::SetName(const std::string& Value) {
    if (Name == Value) return;
    Name = Value;
    Changed(true);
}

void TBVXConfigObject::SetDescription(const std::string& Value) {
    if (Description == Value) return;
    Description = Value;
    Changed(true);
}

void TBVXConfigObject::CheckVersion(int64_t Version) {
    if (Version > BVX_CONFIG_IMAGE_VERSION)
        RaiseMetadataError("The object has been updated by a newer version of the engine", 0, 0);
}

// SaveToStream is virtual, so a derived class adds its own fields to the checksum by writing them
// in the structure form. The cast keeps the 32 bits as they are, and the result may be negative.
int32_t TBVXConfigObject::GetStructureChecksum() {
    TBVXMemoryStream stream;
    SaveToStream(stream, true);
    return static_cast<int32_t>(stream.ComputeCRC32(0));
}

// ---------------------------------------------------------------------------
// TBVXConfigObjects

const TBVXConfigObjectsClassRef& TBVXConfigObjects::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXConfigObjects", &TBVXConfigObject::ClassType(),
        platform::MakeFactory<TBVXConfigObjects, TBVXConfigObject, TBVXConfig*>(),
        &TBVXConfigObjects::GetSystemTableName);
    return ref;
}

TBVXConfigObjectsClassRef::TBVXConfigObjectsClassRef(std::string Name,
                                                     const TBVXConfigObject::ClassRef* Parent,
                                                     Factory AFactory,
                                                     SystemTableNameFunc SystemTableName,
                                                     DefineSystemTableFunc DefineSystemTable)
    : TBVXConfigObject::ClassRef(std::move(Name), Parent, std::move(AFactory)),
      FSystemTableName(SystemTableName),
      FDefineSystemTable(DefineSystemTable ? DefineSystemTable
                                           : &TBVXConfigObjects::DefineSystemTable) {}

// The class reference falls back to this empty function when a list class passes none, so its
// stored function pointer is never null.
void TBVXConfigObjects::DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table) {
    (void)Catalog;
    (void)Table;
}

std::string TBVXConfigObjects::GetSystemTableName() {
    return std::string();
}

TBVXConfigObjects::TBVXConfigObjects(TBVXConfig* ARoot) : TBVXConfigObject(ARoot) {
    // Ownership is copied into a field because virtual calls made during construction and
    // destruction stop at the class being run. If the destructor asked OwnsObjects(), a list of
    // references would be answered "true" here and its borrowed items would be deleted. The
    // derived constructor sets the field again for itself.
    FOwnsObjects = TBVXConfigObjects::OwnsObjects();
}

TBVXConfigObjects::~TBVXConfigObjects() {
    FreeItems();
}

// Owned items are told through Freeing while they are still whole, then deleted, from the last to
// the first. A list of references only forgets its pointers. Nothing is reported to the root here;
// Clear does that.
void TBVXConfigObjects::FreeItems() {
    if (FOwnsObjects)
        for (size_t i = Items.size(); i-- > 0;) {
            Items[i]->Freeing();
            delete Items[i];
        }
    Items.clear();
    Count = 0;
}

// The bare insertion: no duplicate check, no ID and no Position. Callers set these themselves or
// call RenumberFrom afterwards. Count must equal Items.size() after every change, since many loops
// run by Count.
void TBVXConfigObjects::InsertReference(int32_t Index, TBVXConfigObject* Item) {
    Items.insert(Items.begin() + Index, Item);
    Count = static_cast<int32_t>(Items.size());
    if (Count > Capacity) Capacity = RoundUpToMultiple(Count, kCapacityStep);
}

void TBVXConfigObjects::RenumberFrom(int32_t Index) {
    // A referenced item's Position is its index in the list that owns it. Writing it from a list
    // of references would mislead Extract on the owning list.
    if (!FOwnsObjects) return;
    for (int32_t i = Index; i < Count; ++i)
        if (Items[static_cast<size_t>(i)]) Items[static_cast<size_t>(i)]->Position = i;
}

int32_t TBVXConfigObjects::IndexOf(const TBVXConfigObject* Item) const {
    for (int32_t i = 0; i < Count; ++i)
        if (Items[static_cast<size_t>(i)] == Item) return i;
    return -1;
}

// Only owned items follow the list's flag; referenced ones take theirs from their own list. The
// Internal and Temporary setters keep to the same rule.
void TBVXConfigObjects::SetSystem(bool Value) {
    TBVXConfigObject::SetSystem(Value);
    if (FOwnsObjects)
        for (TBVXConfigObject* item : Items) item->SetSystem(Value);
}

void TBVXConfigObjects::SetInternal(bool Value) {
    TBVXConfigObject::SetInternal(Value);
    if (FOwnsObjects)
        for (TBVXConfigObject* item : Items) item->SetInternal(Value);
}

void TBVXConfigObjects::SetTemporary(bool Value) {
    TBVXConfigObject::SetTemporary(Value);
    if (FOwnsObjects)
        for (TBVXConfigObject* item : Items) item->SetTemporary(Value);
}

bool TBVXConfigObjects::HasName() const {
    return false;
}

void TBVXConfigObjects::ReportReferenceTo(TBVXConfigObject& Target) {
    for (int32_t i = 0; i < Count; ++i)
        if (TBVXConfigObject* item = Items[static_cast<size_t>(i)]) item->ReportReferenceTo(Target);
}

void TBVXConfigObjects::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    for (int32_t i = 0; i < Count; ++i)
        if (TBVXConfigObject* item = Items[static_cast<size_t>(i)])
            item->ChangeReferenceID(Target, NewID);
}

void TBVXConfigObjects::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    for (int32_t i = 0; i < Count; ++i)
        if (TBVXConfigObject* item = Items[static_cast<size_t>(i)])
            item->RenameReferenceTo(Target, NewName);
}

void TBVXConfigObjects::DropReferenceTo(TBVXConfigObject& Target) {
    for (int32_t i = 0; i < Count; ++i)
        if (TBVXConfigObject* item = Items[static_cast<size_t>(i)]) item->DropReferenceTo(Target);
}

// A list draws no number from the root. Its image has no ID either: it begins with the item count.
void TBVXConfigObjects::AssignID() {}

int32_t TBVXConfigObjects::GetMemorySize() const {
    int32_t size = TBVXConfigObject::GetMemorySize() +
                   static_cast<int32_t>(sizeof(TBVXConfigObjects) - sizeof(TBVXConfigObject)) +
                   Capacity * static_cast<int32_t>(sizeof(TBVXConfigObject*));
    // Referenced items are left out, as they are counted with the list that owns them. The pointer
    // array is reckoned by Capacity, not by Count.
    if (FOwnsObjects)
        for (const TBVXConfigObject* item : Items) size += item->GetMemorySize();
    return size;
}

int32_t TBVXConfigObjects::GetObjectCount() const {
    if (!FOwnsObjects) return TBVXConfigObject::GetObjectCount();
    int32_t count = 1 + Count;
    for (const TBVXConfigObject* item : Items) count += item->GetObjectCount();
    return count;
}

void TBVXConfigObjects::ResetDependencies() {
    TBVXConfigObject::ResetDependencies();
    if (FOwnsObjects)
        for (TBVXConfigObject* item : Items) item->ResetDependencies();
}

// The list has no ID to renew, so only its owned items get new ones, each running its own
// IDChanging hook.
void TBVXConfigObjects::RenewID() {
    if (FOwnsObjects)
        for (TBVXConfigObject* item : Items) item->RenewID();
}

// SetCount first brings this list to the source's length, then items are overwritten by index, so
// those that remain keep their addresses. Going from three items to five creates two and fills all
// five. A list of references copies the pointers instead. A source that is not a list supplies
// only the base fields.
void TBVXConfigObjects::Assign(const TBVXConfigObject& Source) {
    const auto* source = dynamic_cast<const TBVXConfigObjects*>(&Source);
    if (!source) {
        TBVXConfigObject::Assign(Source);
        return;
    }
    if (source == this) return;
    SetCount(source->Count);
    for (int32_t i = 0; i < Count; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (FOwnsObjects)
            Items[k]->Assign(*source->Items[k]);
        else
            Items[k] = source->Items[k];
    }
    ClearDependencies();
}

// Items are compared by index, so the same items in another order are not equal. Owned items are
// compared by content, referenced ones by address.
bool TBVXConfigObjects::Equals(const TBVXConfigObject& Other) const {
    const auto* other = dynamic_cast<const TBVXConfigObjects*>(&Other);
    if (!other || other->Count != Count) return false;
    for (int32_t i = 0; i < Count; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (FOwnsObjects) {
            if (!Items[k]->Equals(*other->Items[k])) return false;
        } else if (Items[k] != other->Items[k]) {
            return false;
        }
    }
    return true;
}

void TBVXConfigObjects::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    // A list of references writes nothing, not even a count, and LoadFromStream reads nothing for
    // it. Both sides must keep to this or the fields that follow would be read from the wrong
    // place.
    if (!FOwnsObjects) return;
    // System items are left out of the image. The count has to be taken with the same test as the
    // writing loop, because the reader trusts it to know where the list ends.
    int32_t stored = 0;
    for (const TBVXConfigObject* item : Items)
        if (!item->System) ++stored;
    Stream.WriteInteger(stored);
    for (TBVXConfigObject* item : Items)
        if (!item->System) item->SaveToStream(Stream, StructureOnly);
}

void TBVXConfigObjects::LoadFromStream(TBVXMemoryStream& Stream) {
    if (!FOwnsObjects) return;
    // If 36 bytes are left after the count, 9 items are accepted and 10 are refused, as 10 IDs
    // alone need 40. The product is formed in 64 bits because a damaged count such as 1073741824
    // times 4 does not fit in 32.
    const int32_t n = Stream.ReadInteger();
    // Every item image begins with its 4-byte ID, so a count the rest of the
    // image cannot hold is damage, not a list.
    if (n < 0 || static_cast<int64_t>(n) * 4 > Stream.Remaining())
        RaiseMetadataError("The number of " + GetTypeName() + "s in the image is not valid (" +
                               std::to_string(n) + ")",
                           0, 0);
    // Every ID in the image is unique; a repeated one is damage.
    TIDRegister ids;
    if (Count == 0) {
        // All or nothing: an image that fails leaves the list empty.
        try {
            // All items are created and inserted before the first one is read, so while an item
            // loads, the list already has its full Count and each item its parent, flags and
            // Position.
            for (int32_t i = 0; i < n; ++i) {
                std::unique_ptr<TBVXConfigObject> item = NewItem();
                item->Position = i;
                InsertReference(i, item.release());
            }
            for (TBVXConfigObject* item : Items) {
                CheckImageID(ids, PeekID(Stream));
                item->LoadFromStream(Stream);
                ids.Enter(*item);
            }
        } catch (...) {
            FreeItems();
            throw;
        }
        ListChanged();
        return;
    }
    // Merge: built-in items keep their places at the front, stored items keep
    // their identity, new ones appear and vanished ones are freed.
    for (TBVXConfigObject* item : Items) item->Loaded = false;
    // s becomes the index just after the last System item, which is where the first stored item
    // belongs. With System items at 0 and 1, s is 2, and the search below never looks at them.
    int32_t s = 0;
    for (int32_t i = 0; i < Count; ++i)
        if (Items[static_cast<size_t>(i)]->System) s = i + 1;
    try {
        // With S, 11, 12, 13 in the list, S being a System item, and 13, 11, 20 in the image: 13
        // moves to index 1, 11 is found at 2 and stays, 20 is created at 3. The list is then S,
        // 13, 11, 20, 12, and 12, not read again, is freed below.
        for (int32_t j = 0; j < n; ++j) {
            const int32_t target = s + j;
            const int32_t nextID = PeekID(Stream);
            CheckImageID(ids, nextID);
            // The search starts at target, because the places before it hold items already read
            // from this image. Matching by ID and not by name lets a renamed object keep its
            // address, so pointers held to it remain valid.
            int32_t found = -1;
            for (int32_t k = target; k < Count; ++k)
                if (Items[static_cast<size_t>(k)]->ID == nextID) {
                    found = k;
                    break;
                }
            TBVXConfigObject* item = nullptr;
            if (found >= 0) {
                item = Items[static_cast<size_t>(found)];
                // found is never less than target, so taking the item out does not shift the place
                // where it goes back in, and Count is unchanged.
                Items.erase(Items.begin() + found);
                Items.insert(Items.begin() + target, item);
            } else {
                std::unique_ptr<TBVXConfigObject> made = NewItem();
                item = made.get();
                InsertReference(target, made.release());
            }
            item->Position = target;
            item->LoadFromStream(Stream);
            ids.Enter(*item);
        }
    } catch (...) {
        // What was merged so far stays, every item at its index.
        RenumberFrom(0);
        throw;
    }
    // Running from the end means that an erase shifts only items already looked at.
    for (int32_t i = Count - 1; i >= 0; --i) {
        TBVXConfigObject* item = Items[static_cast<size_t>(i)];
        if (item->Loaded || item->System) continue;
        // The listener is told while the item is still alive and in the list. The item is then
        // taken out and Count corrected before Freeing runs, so code called from there no longer
        // finds it in the list.
        if (Root && Root->ObjectRemoved) Root->ObjectRemoved(item);
        Items.erase(Items.begin() + i);
        Count = static_cast<int32_t>(Items.size());
        item->Freeing();
        delete item;
    }
    RenumberFrom(0);
    ListChanged();
}

// Checks of the list as a whole come before those of its items. Every pair of names is compared,
// which for 100 items makes 4950 comparisons, and of two equal names the later item is reported.
void TBVXConfigObjects::Validate() {
    TBVXConfigObject::Validate();
    if (!FOwnsObjects) return;
    if (Count > MaxCount()) RaiseMaximumReached();
    for (int32_t i = 0; i < Count; ++i)
        for (int32_t j = i + 1; j < Count; ++j)
            if (SameName(*Items[static_cast<size_t>(i)], *Items[static_cast<size_t>(j)]))
                RaiseAlreadyExists(*Items[static_cast<size_t>(j)]);
    // The error is raised on the later of two items with one ID and names the earlier. Items with
    // ID 0 and Internal items pass.
    TIDRegister ids;
    for (TBVXConfigObject* item : Items)
        if (TBVXConfigObject* first = ids.Enter(*item))
            item->RaiseMetadataError(
                FormatText("The ID %s is also the ID of the %s %s",
                           {std::to_string(item->ID), first->GetTypeName(), first->GetName()}),
                0, 0);
    for (TBVXConfigObject* item : Items) item->Validate();
}

void TBVXConfigObjects::Compile() {
    if (FOwnsObjects)
        for (TBVXConfigObject* item : Items) item->Compile();
}

void TBVXConfigObjects::Uncompile() {
    if (FOwnsObjects)
        for (TBVXConfigObject* item : Items) item->Uncompile();
}

// The base class knows no item type. A list class that does not override this can hold items given
// to it, but NewItem raises for it through AdoptNewItem.
std::unique_ptr<TBVXConfigObject> TBVXConfigObjects::CreateItem() {
    return nullptr;
}

void TBVXConfigObjects::CheckDuplicate(TBVXConfigObject& Item) {
    for (TBVXConfigObject* item : Items)
        if (item != &Item && SameName(*item, Item)) RaiseAlreadyExists(*item);
}

bool TBVXConfigObjects::SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const {
    return SameTextCI(A.GetName(), B.GetName());
}

void TBVXConfigObjects::RaiseAlreadyExists(TBVXConfigObject& Item) {
    if (ParentKnown(*this))
        RaiseError(TBVXErrorMessage::ObjectExistsIn,
                   {Item.GetTypeName(), Item.GetName(), GetParentTypeName(), GetParentName()});
    RaiseError(TBVXErrorMessage::ObjectExists, {Item.GetTypeName(), Item.GetName()});
}

// A list's GetTypeName is the word for one of its items, as the other messages here show by adding
// an "s". The missing item can thus be described by that word and the ID that was sought.
void TBVXConfigObjects::RaiseNotFoundByID(int32_t AID) {
    if (ParentKnown(*this))
        RaiseError(TBVXErrorMessage::ObjectNotFoundIn,
                   {GetTypeName(), std::to_string(AID), GetParentTypeName(), GetParentName()});
    RaiseError(TBVXErrorMessage::ObjectNotFound, {GetTypeName(), std::to_string(AID)});
}

void TBVXConfigObjects::RaiseNotFoundByName(const std::string& AName) {
    if (ParentKnown(*this))
        RaiseError(TBVXErrorMessage::ObjectNotFoundIn,
                   {GetTypeName(), AName, GetParentTypeName(), GetParentName()});
    RaiseError(TBVXErrorMessage::ObjectNotFound, {GetTypeName(), AName});
}

void TBVXConfigObjects::RaiseMaximumReached() {
    const std::string maximum = std::to_string(MaxCount());
    if (ParentKnown(*this))
        RaiseError(TBVXErrorMessage::MaximumReachedIn,
                   {GetTypeName(), GetParentTypeName(), GetParentName(), maximum});
    RaiseError(TBVXErrorMessage::MaximumReached, {GetTypeName(), maximum});
}

int32_t TBVXConfigObjects::MaxCount() const {
    return kMaxInt32;
}

bool TBVXConfigObjects::OwnsObjects() const {
    return true;
}

void TBVXConfigObjects::ListChanged() {}

// Entries are tested for null because a list of references can hold empty places after SetCount.
// When nothing matches, MustExist decides between an error and nullptr.
TBVXConfigObject* TBVXConfigObjects::FindByID(int32_t AID, bool MustExist) {
    for (TBVXConfigObject* item : Items)
        if (item && item->ID == AID) return item;
    if (MustExist) RaiseNotFoundByID(AID);
    return nullptr;
}

TBVXConfigObject* TBVXConfigObjects::FindByName(const std::string& AName, bool MustExist) {
    for (TBVXConfigObject* item : Items)
        if (item && SameWordCI(item->GetName(), AName)) return item;
    if (MustExist) RaiseNotFoundByName(AName);
    return nullptr;
}

// Looks for the name an item had when it was read from its image, which may differ from its
// current Name after a rename.
TBVXConfigObject* TBVXConfigObjects::FindByStoredName(const std::string& AName, bool MustExist) {
    for (TBVXConfigObject* item : Items)
        if (item && SameTextCI(item->StoredName, AName)) return item;
    if (MustExist) RaiseNotFoundByName(AName);
    return nullptr;
}

// Only an owning list reports a change to the root; emptying a list of references alters no stored
// object.
void TBVXConfigObjects::Clear() {
    if (FOwnsObjects) {
        FreeItems();
        Changed(true);
    } else {
        Items.clear();
        Count = 0;
    }
    ListChanged();
}

// The new item knows its parent but is not in the list yet. The unique_ptr owns it until the
// caller releases it into InsertReference, so a raise in between frees it.
std::unique_ptr<TBVXConfigObject> TBVXConfigObjects::NewItem() {
    std::unique_ptr<TBVXConfigObject> item = CreateItem();
    AdoptNewItem(item.get());
    return item;
}

void TBVXConfigObjects::AdoptNewItem(TBVXConfigObject* Item) {
    if (!Item) throw platform::Exception("The list of " + GetTypeName() + "s has no item class");
    Item->Parent = this;
    // The setters are virtual and are called rather than the fields written, so an item that is
    // itself a list can pass the flags to what it owns.
    Item->SetSystem(System);
    Item->SetInternal(Internal);
    Item->SetTemporary(Temporary);
}

void TBVXConfigObjects::Add(TBVXConfigObject* Item) {
    Insert(Count, Item);
}

void TBVXConfigObjects::Insert(int32_t Index, TBVXConfigObject* Item) {
    InsertItem(Index, Item, true);
}

// Only the checking differs from Add: the item gets the base class's name checks instead of its
// own full Validate. IDs, the duplicate check and the report to the root are the same.
void TBVXConfigObjects::AddUnchanged(TBVXConfigObject* Item) {
    InsertItem(Count, Item, false);
}

// An owning list runs all its checks before the item goes in, so an error leaves the list as it
// was and the item still with the caller, though Parent and an ID may already be set on it. Once
// the call succeeds, the list owns the item. A list of references takes the pointer without
// checks.
void TBVXConfigObjects::InsertItem(int32_t Index, TBVXConfigObject* Item, bool Whole) {
    if (Index < 0 || Index > Count) RaiseIndexError(Index);
    if (!FOwnsObjects) {
        InsertReference(Index, Item);
        ListChanged();
        return;
    }
    if (Count >= MaxCount()) RaiseMaximumReached();
    CheckDuplicate(*Item);
    Item->Parent = this;
    if (System && !Item->System) Item->SetSystem(true);
    if (Internal && !Item->Internal) Item->SetInternal(true);
    // Internal items are numbered from a counter of their own, so they use up none of the root's
    // IDs. The same number can therefore occur on an internal and on a stored item.
    if (!Item->Internal)
        Item->AssignID();
    else if (Item->ID == 0)
        Item->ID = IncrementCounter(LastInternalID, 1);
    // The qualified call in the second branch bypasses the item's own override and runs only the
    // base name checks.
    if (Whole)
        Item->Validate();
    else
        Item->TBVXConfigObject::Validate();
    InsertReference(Index, Item);
    RenumberFrom(Index);
    if (!Item->System && !Item->Internal) Changed(true);
    ListChanged();
}

// The item being renamed is skipped, so a change of letter case in its own name is allowed. This
// only checks; the name is set elsewhere.
void TBVXConfigObjects::CheckRename(TBVXConfigObject& Item, const std::string& NewName) {
    if (!FOwnsObjects) return;
    for (TBVXConfigObject* item : Items)
        if (item != &Item && SameTextCI(item->GetName(), NewName)) RaiseAlreadyExists(*item);
}

// The item is taken out but not freed, and Freeing is not called: from here on the caller is
// responsible for it. Position -1 marks it as being in no list.
void TBVXConfigObjects::Delete(int32_t Index) {
    if (Index < 0 || Index >= Count) RaiseIndexError(Index);
    TBVXConfigObject* item = Items[static_cast<size_t>(Index)];
    Items.erase(Items.begin() + Index);
    Count = static_cast<int32_t>(Items.size());
    if (FOwnsObjects) {
        if (item) item->Position = -1;
        RenumberFrom(Index);
        Changed(true);
    }
    ListChanged();
}

// An owning list grows by blank items that have no name or ID yet, and shrinks by freeing items
// from the end. A list of references grows by null entries, which Assign then fills in.
void TBVXConfigObjects::SetCount(int32_t N) {
    if (N < 0) RaiseIndexError(N);
    if (FOwnsObjects) {
        while (Count < N) {
            std::unique_ptr<TBVXConfigObject> item = NewItem();
            item->Position = Count;
            InsertReference(Count, item.release());
        }
        while (Count > N) {
            TBVXConfigObject* item = Items.back();
            Items.pop_back();
            Count = static_cast<int32_t>(Items.size());
            item->Freeing();
            delete item;
        }
        Changed(true);
    } else {
        Items.resize(static_cast<size_t>(N), nullptr);
        Count = N;
        if (Count > Capacity) Capacity = RoundUpToMultiple(Count, kCapacityStep);
    }
    ListChanged();
}

void TBVXConfigObjects::Extract(TBVXConfigObject* Item) {
    int32_t index = -1;
    // Position gives the index without a search, but it can be out of date, so it is used only
    // when the list really holds this item there. Otherwise IndexOf searches by address. As with
    // Delete, the item lives on and passes to the caller.
    if (FOwnsObjects && Item && Item->Position >= 0 && Item->Position < Count &&
        Items[static_cast<size_t>(Item->Position)] == Item)
        index = Item->Position;
    else
        index = IndexOf(Item);
    if (index < 0) return;
    Delete(index);
    Item->Removed = true;
}

void TBVXConfigObjects::Sort(const TCompare& Compare) {
    if (Count > 1) QuickSort(Items, 0, Count - 1, Compare);
    RenumberFrom(0);
}

// Returns the lowest free number: with Item1 and Item2 present the answer for "Item" is Item3, and
// a number that has become free is used again. The name is not reserved until an item carrying it
// is inserted. The last test stops n before it could overflow.
std::string TBVXConfigObjects::GetUniqueName(const std::string& Base) {
    for (int32_t n = 1;; ++n) {
        const std::string candidate = Base + std::to_string(n);
        if (!FindByName(candidate, false)) return candidate;
        if (n == kMaxInt32) RaiseMaximumReached();
    }
}

// Numbers come from the process-wide counter, not from 1, so a name dropped earlier is not handed
// out again by counting up. The loop repeats only when the stored name is already taken in this
// list.
std::string TBVXConfigObjects::GetUniqueStoredName(const std::string& Prefix) {
    for (;;) {
        const std::string candidate =
            MakeValidObjectName(Prefix + std::to_string(NextGlobalNumber()));
        if (!FindByStoredName(candidate, false)) return candidate;
    }
}

// ---------------------------------------------------------------------------
// TBVXSelectedConfigObjects

const TBVXConfigObjectsClassRef& TBVXSelectedConfigObjects::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXSelectedConfigObjects", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXSelectedConfigObjects, TBVXConfigObject, TBVXConfig*>(),
        &TBVXConfigObjects::GetSystemTableName);
    return ref;
}

TBVXSelectedConfigObjects::TBVXSelectedConfigObjects(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {
    FOwnsObjects = TBVXSelectedConfigObjects::OwnsObjects();
}

bool TBVXSelectedConfigObjects::OwnsObjects() const {
    return false;
}

void TBVXSelectedConfigObjects::ReportReferenceTo(TBVXConfigObject& Target) {
    // The referrer is the object that holds this list, so without a parent there is nobody to
    // report. Matching goes by ID, and an entry that occurs twice adds the parent twice;
    // BuildDependencies removes the repeat.
    if (!Parent) return;
    for (TBVXConfigObject* item : Items)
        if (item && item->ID == Target.ID) Target.GetDependencies().Add(Parent);
}

void TBVXSelectedConfigObjects::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    for (TBVXConfigObject* item : Items)
        if (item && item->ID == Target.ID) {
            // The list holds pointers, so this changes the referenced object itself. The list is
            // sorted again to stay in ID order, and the return must follow at once because sorting
            // moves entries under the running loop.
            item->SetID(NewID);
            SortByID();
            return;
        }
}

// The base list would pass this call to its items. Here they belong to other lists, so this method
// and the next one stop the walk.
void TBVXSelectedConfigObjects::RenameReferenceTo(TBVXConfigObject&, const std::string&) {}

void TBVXSelectedConfigObjects::DropReferenceTo(TBVXConfigObject&) {}

void TBVXSelectedConfigObjects::SortByID() {
    // Null entries count as ID 0 and so come before items with positive IDs. Comparing instead of
    // subtracting avoids overflow for IDs far apart.
    Sort([](TBVXConfigObject* A, TBVXConfigObject* B) -> int32_t {
        const int32_t a = A ? A->ID : 0;
        const int32_t b = B ? B->ID : 0;
        return a < b ? -1 : (a > b ? 1 : 0);
    });
}

bool TBVXSelectedConfigObjects::HoldsID(int32_t AID) const {
    for (int32_t i = 0; i < Count; ++i)
        if (Items[static_cast<size_t>(i)]->ID == AID) return true;
    return false;
}

void TBVXSelectedConfigObjects::RemoveDuplicateIDs() {
    // Going backwards lets Delete shift only entries already handled. IDs 3, 5, 5, 5, 9 lose index
    // 3, then index 2, and end as 3, 5, 9. Nothing is freed, as the list does not own its items.
    for (int32_t i = Count - 1; i >= 1; --i) {
        const TBVXConfigObject* a = Items[static_cast<size_t>(i)];
        const TBVXConfigObject* b = Items[static_cast<size_t>(i - 1)];
        if (a && b && a->ID == b->ID) Delete(i);
    }
}

// ---------------------------------------------------------------------------
// TBVXDependencies

const TBVXConfigObjectsClassRef& TBVXDependencies::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXDependencies", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXDependencies, TBVXConfigObject, TBVXConfig*>(),
        &TBVXDependencies::GetSystemTableName, &TBVXDependencies::DefineSystemTable);
    return ref;
}

std::string TBVXDependencies::GetSystemTableName() {
    return "Dependencies";
}

void TBVXDependencies::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // A row describes a pair: the first four columns name one object and its parent, the last four
    // the dependent object and its parent. The name columns hold 40 characters, the same figure as
    // the limit in Validate.
    DefineInformationTable(*Table,
                           {{"ParentName", icVarChar, 40},
                            {"ParentType", icVarChar, 15},
                            {"Name", icVarChar, 40},
                            {"Type", icVarChar, 15},
                            {"DependentParentName", icVarChar, 40},
                            {"DependentParentType", icVarChar, 15},
                            {"DependentName", icVarChar, 40},
                            {"DependentType", icVarChar, 40}},
                           {"ParentName", "ParentType", "Name", "Type", "DependentParentName",
                            "DependentParentType", "DependentName", "DependentType"});
}

TBVXDependencies::TBVXDependencies(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

// ---------------------------------------------------------------------------
// TBVXLockableConfigObject

const TBVXConfigObject::ClassRef& TBVXLockableConfigObject::ClassType() {
    static const ClassRef ref(
        "TBVXLockableConfigObject", &TBVXConfigObject::ClassType(),
        platform::MakeFactory<TBVXLockableConfigObject, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXLockableConfigObject::TBVXLockableConfigObject(TBVXConfig* ARoot) : TBVXConfigObject(ARoot) {}

int32_t TBVXLockableConfigObject::GetMemorySize() const {
    // The base result already contains the base part of the object, so only the difference in size
    // is added.
    return TBVXConfigObject::GetMemorySize() +
           static_cast<int32_t>(sizeof(TBVXLockableConfigObject) - sizeof(TBVXConfigObject)) +
           static_cast<int32_t>(Attributes.size());
}

void TBVXLockableConfigObject::Assign(const TBVXConfigObject& Source) {
    // LockState and LockCount are not copied: a copy has taken no locks and must not seem to hold
    // any.
    TBVXConfigObject::Assign(Source);
    if (const auto* source = dynamic_cast<const TBVXLockableConfigObject*>(&Source))
        Attributes = source->Attributes;
}

bool TBVXLockableConfigObject::Equals(const TBVXConfigObject& Other) const {
    const auto* other = dynamic_cast<const TBVXLockableConfigObject*>(&Other);
    return other && TBVXConfigObject::Equals(Other) && SameTextCI(Attributes, other->Attributes);
}

void TBVXLockableConfigObject::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXConfigObject::SaveToStream(Stream, StructureOnly);
    // The attributes follow the base fields, and only for classes that have them. LoadFromStream
    // must ask the same question, or the rest of the image would be read out of step.
    if (HasAttributes()) Stream.WriteString(Attributes);
}

void TBVXLockableConfigObject::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXConfigObject::LoadFromStream(Stream);
    // Images from before this version hold no attributes, and reading them anyway would consume
    // the next field. The version comes from the root, which therefore has to know it before its
    // objects are read.
    if (HasAttributes() && GetVersion() >= BVX_CONFIG_ATTRIBUTES_VERSION)
        Stream.ReadString(Attributes);
}

bool TBVXLockableConfigObject::HasAttributes() const {
    return false;
}

int64_t TBVXLockableConfigObject::LockOffset(uint8_t) const {
    return 0;
}

int64_t TBVXLockableConfigObject::LockLength(uint8_t) const {
    return 0;
}

// Read, write and transaction locks are retried 128 times as often as shared and exclusive ones,
// with the same wait from LockRetryWait. An unknown kind gets neither retries nor a wait.
int32_t TBVXLockableConfigObject::LockRetryCount(uint8_t Kind) const {
    if (Kind == LOCK_SHARED || Kind == LOCK_EXCLUSIVE) return 256;
    if (Kind >= LOCK_READ && Kind <= LOCK_TRANSACTION) return 32768;
    return 0;
}

int32_t TBVXLockableConfigObject::LockRetryWait(uint8_t Kind) const {
    return (Kind >= LOCK_SHARED && Kind <= LOCK_TRANSACTION) ? 3 : 0;
}

// Each kind has one bit and no count: with kinds 3 and 5 set the state is 0x14, and clearing kind
// 3 once leaves 0x10 however often it was set. Kinds outside the range change nothing.
void TBVXLockableConfigObject::SetLockState(uint8_t Kind) {
    LockState = static_cast<uint8_t>(LockState | LockBit(Kind));
}

void TBVXLockableConfigObject::ClearLockState(uint8_t Kind) {
    LockState = static_cast<uint8_t>(LockState & ~LockBit(Kind));
}

void TBVXLockableConfigObject::RaiseCannotLock(uint8_t Kind) {
    if (ParentKnown(*this))
        RaiseError(TBVXErrorMessage::LockErrorIn, {GetTypeName(), GetName(), GetParentTypeName(),
                                                   GetParentName(), LockKindName(Kind)});
    RaiseError(TBVXErrorMessage::LockError, {GetTypeName(), GetName(), LockKindName(Kind)});
}

void TBVXLockableConfigObject::RaiseCannotUnlock(uint8_t Kind) {
    if (ParentKnown(*this))
        RaiseError(TBVXErrorMessage::UnlockErrorIn, {GetTypeName(), GetName(), GetParentTypeName(),
                                                     GetParentName(), LockKindName(Kind)});
    RaiseError(TBVXErrorMessage::UnlockError, {GetTypeName(), GetName(), LockKindName(Kind)});
}

void TBVXLockableConfigObject::IncLockCount() {
    ++LockCount;
}

void TBVXLockableConfigObject::DecLockCount() {
    // An unmatched call is ignored, so the count cannot fall below zero.
    if (LockCount > 0) --LockCount;
}

void TBVXLockableConfigObject::SetAttributes(const std::string& Value) {
    if (Attributes == Value) return;
    Attributes = Value;
    Changed(true);
}

bool TBVXLockableConfigObject::HoldsLock(uint8_t Kind) const {
    const uint8_t bit = LockBit(Kind);
    return bit != 0 && (LockState & bit) != 0;
}

// True when the object may be read without taking a further read lock: it is read-only, or a read
// lock or one of the stronger locks is held. A shared lock alone does not count.
bool TBVXLockableConfigObject::ReadCovered() const {
    return ReadOnly || HoldsLock(LOCK_READ) || HoldsLock(LOCK_EXCLUSIVE) || HoldsLock(LOCK_WRITE) ||
           HoldsLock(LOCK_TRANSACTION);
}

// Read and write use the same region, so they exclude each other there, while a transaction lock
// takes the single byte at Base just before it and can be held beside readers. Shared and
// exclusive locks have no region in this layout and get 0 for both offset and length.
int64_t LockRegionOffset(uint8_t Kind, int64_t Base) {
    switch (Kind) {
        case LOCK_READ:
        case LOCK_WRITE:
            return Base + 1;
        case LOCK_TRANSACTION:
            return Base;
        default:
            return 0;
    }
}

int64_t LockRegionLength(uint8_t Kind) {
    switch (Kind) {
        case LOCK_READ:
        case LOCK_WRITE:
            return 4096;
        case LOCK_TRANSACTION:
            return 1;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------
// TBVXLog

const TBVXConfigObject::ClassRef& TBVXLog::ClassType() {
    static const ClassRef ref("TBVXLog", &TBVXLockableConfigObject::ClassType(),
                              platform::MakeFactory<TBVXLog, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXLog::TBVXLog(TBVXConfig* ARoot) : TBVXLockableConfigObject(ARoot) {}

std::string TBVXLog::GetTypeName() const {
    return "log";
}

int64_t TBVXLog::LockOffset(uint8_t Kind) const {
    // With base 8193 the transaction lock covers byte 8193, and read and write locks cover bytes
    // 8194 to 12289.
    return LockRegionOffset(Kind, 8193);
}

int64_t TBVXLog::LockLength(uint8_t Kind) const {
    return LockRegionLength(Kind);
}

}  // namespace dbengine
