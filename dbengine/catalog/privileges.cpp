// Privileges: names, grants, default grants, effective privileges and
// visibility of securable objects, and the owner and grant bookkeeping when
// users and roles are renamed or dropped.
#include "dbengine/catalog/privileges.h"

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/information.h"
#include "dbengine/foundation/collations.h"

namespace dbengine {

namespace {

// Stores grants as records of privilege index, grantee name and grantor name in a list owned by
// the object they secure, and answers from them what a user may do. Grant, Revoke and the
// default-grant methods edit that list; ComputeEffectivePrivileges folds it into a bit mask kept
// for one user at a time, which HasPrivilege and IsVisibleToUser read. The look-ups of object
// lists use that answer to hide an object. Users and roles are kept by name with a cached pointer
// beside it, so code that changes a name must also clear the pointer. Loops over stored privileges
// stop below this count, which keeps "All" out of bulk grants and the mask.
constexpr int32_t kStoredPrivileges = 11;  // 0..10; "All" is never stored

// Indexed by the TBVXPrivilegeIndex values, so order and length must follow the enum: piDrop is 6
// and entry 6 is "Drop".
const char* const kPrivilegeNames[] = {"Select", "Insert",  "Update",  "Delete",
                                       "Create", "Alter",   "Drop",    "Maintain",
                                       "Backup", "Restore", "Execute", "All"};

// An empty name matches nothing, so an object whose owner name is not filled in is not taken for a
// reference. The match uses the authorization's present name, so the rename and drop walks must
// run while Target still carries its old name.
bool NamesAuthorization(const TBVXConfigObject& Target, const std::string& Name) {
    return dynamic_cast<const TBVXAuthorization*>(&Target) && !Name.empty() &&
           SameTextCI(Name, Target.GetName());
}

// Without a root there is no System user to ask and the name stays empty; GetOwner reads an empty
// name as a request to look up by OwnerID.
std::string SystemName(const TBVXConfig* Root) {
    return Root ? Root->SystemUserName() : std::string();
}

}  // namespace

std::string GetPrivilegeName(int32_t Index) {
    // The upper bound is piAll, not kStoredPrivileges, so 11 gives "All" while 12 and -1 give an
    // empty string.
    if (Index < 0 || Index > piAll) return std::string();
    return kPrivilegeNames[Index];
}

int32_t GetPrivilegeIndex(const std::string& Name) {
    // The bound includes piAll, so "all" gives 11. A caller must spread 11 over 0 to 10 before
    // granting, since Grant stores the index as given and ComputeEffectivePrivileges skips 11.
    for (int32_t i = 0; i <= piAll; ++i)
        if (SameTextCI(Name, kPrivilegeNames[i])) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// TBVXPrivilege

const TBVXConfigObject::ClassRef& TBVXPrivilege::ClassType() {
    // A function-local static is built on the first call, and its arguments call the parent's
    // ClassType, so the parent's class reference exists first whatever order the source files
    // initialise in.
    static const ClassRef ref(
        "TBVXPrivilege", &TBVXConfigObject::ClassType(),
        platform::MakeFactory<TBVXPrivilege, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXPrivilege::TBVXPrivilege(TBVXConfig* ARoot) : TBVXConfigObject(ARoot) {}

bool TBVXPrivilege::HasName() const {
    return false;
}

std::string TBVXPrivilege::GetName() const {
    return GetPrivilegeName(PrivilegeIndex);
}

std::string TBVXPrivilege::GetTypeName() const {
    return "privilege";
}

// Passes the change up to the list, which passes it on to the secured object. Grants marked
// system, internal or temporary stop here, so edits to them do not mark the holder as changed.
void TBVXPrivilege::Changed(bool Modified) {
    if (Parent && !System && !Internal && !Temporary) Parent->Changed(Modified);
}

void TBVXPrivilege::ClearDependencies() {
    TBVXConfigObject::ClearDependencies();
    Grantee = nullptr;
    Grantor = nullptr;
}

// The cached Grantee and Grantor pointers are not copied; GetGrantee and GetGrantor search by name
// on each call.
void TBVXPrivilege::Assign(const TBVXConfigObject& Source) {
    TBVXConfigObject::Assign(Source);
    if (const auto* source = dynamic_cast<const TBVXPrivilege*>(&Source)) {
        PrivilegeIndex = source->PrivilegeIndex;
        GranteeName = source->GranteeName;
        GrantorName = source->GrantorName;
    }
}

// The ID takes no part, so two grants made at different times are equal when index and names
// agree.
bool TBVXPrivilege::Equals(const TBVXConfigObject& Other) const {
    const auto* other = dynamic_cast<const TBVXPrivilege*>(&Other);
    return other && PrivilegeIndex == other->PrivilegeIndex &&
           SameTextCI(GranteeName, other->GranteeName) &&
           SameTextCI(GrantorName, other->GrantorName);
}

// The order written here is the stream format, and LoadFromStream must read the index and the two
// names in the same order. The cached pointers are not written.
void TBVXPrivilege::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXConfigObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteInteger(PrivilegeIndex);
    Stream.WriteString(GranteeName);
    Stream.WriteString(GrantorName);
}

void TBVXPrivilege::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXConfigObject::LoadFromStream(Stream);
    PrivilegeIndex = Stream.ReadInteger();
    Stream.ReadString(GranteeName);
    Stream.ReadString(GrantorName);
}

// Searches by name on each call and does not reuse the stored pointer, so the answer follows
// renames and drops. A name that is not found gives nullptr, which ComputeEffectivePrivileges
// skips.
TBVXAuthorization* TBVXPrivilege::GetGrantee() {
    Grantee = (Root && Root->Authorizations)
                  ? Root->Authorizations->FindAuthorization(GranteeName, false)
                  : nullptr;
    return Grantee;
}

TBVXUser* TBVXPrivilege::GetGrantor() {
    Grantor = Root ? Root->FindUserOrSystem(GrantorName) : nullptr;
    return Grantor;
}

// ---------------------------------------------------------------------------
// TBVXPrivileges and the lists of databases and stores

const TBVXConfigObjectsClassRef& TBVXPrivileges::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXPrivileges", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXPrivileges, TBVXConfigObject, TBVXConfig*>(),
        &TBVXConfigObjects::GetSystemTableName);
    return ref;
}

TBVXPrivileges::TBVXPrivileges(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXPrivileges::GetTypeName() const {
    return "privilege";
}

// Second step of the chain that TBVXPrivilege::Changed starts: the parent here is the privileged
// object, set by its constructor or by UsePrivileges.
void TBVXPrivileges::Changed(bool Modified) {
    if (Parent && !System && !Internal && !Temporary) Parent->Changed(Modified);
}

// Decides what counts as the same grant: index and grantee, without the grantor. FindPrivilege
// makes the same test, and the two must stay in agreement.
bool TBVXPrivileges::SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const {
    const auto* a = dynamic_cast<const TBVXPrivilege*>(&A);
    const auto* b = dynamic_cast<const TBVXPrivilege*>(&B);
    return a && b && a->PrivilegeIndex == b->PrivilegeIndex &&
           SameTextCI(a->GranteeName, b->GranteeName);
}

std::unique_ptr<TBVXConfigObject> TBVXPrivileges::CreateItem() {
    return std::make_unique<TBVXPrivilege>(Root);
}

// The index is not checked and must lie in 0 to Count - 1. The cast relies on the list holding
// what CreateItem makes.
TBVXPrivilege* TBVXPrivileges::Item(int32_t Index) const {
    return static_cast<TBVXPrivilege*>(Items[static_cast<size_t>(Index)]);
}

const TBVXConfigObjectsClassRef& TBVXDatabasePrivileges::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXDatabasePrivileges", &TBVXPrivileges::ClassType(),
        platform::MakeFactory<TBVXDatabasePrivileges, TBVXConfigObject, TBVXConfig*>(),
        &TBVXDatabasePrivileges::GetSystemTableName, &TBVXDatabasePrivileges::DefineSystemTable);
    return ref;
}

std::string TBVXDatabasePrivileges::GetSystemTableName() {
    return "DatabasePrivileges";
}

void TBVXDatabasePrivileges::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineInformationPrivilegesTable(*Table);
}

TBVXDatabasePrivileges::TBVXDatabasePrivileges(TBVXConfig* ARoot) : TBVXPrivileges(ARoot) {}

const TBVXConfigObjectsClassRef& TBVXStorePrivileges::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXStorePrivileges", &TBVXPrivileges::ClassType(),
        platform::MakeFactory<TBVXStorePrivileges, TBVXConfigObject, TBVXConfig*>(),
        &TBVXStorePrivileges::GetSystemTableName, &TBVXStorePrivileges::DefineSystemTable);
    return ref;
}

std::string TBVXStorePrivileges::GetSystemTableName() {
    return "StorePrivileges";
}

void TBVXStorePrivileges::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineInformationPrivilegesTable(*Table);
}

TBVXStorePrivileges::TBVXStorePrivileges(TBVXConfig* ARoot) : TBVXPrivileges(ARoot) {}

// ---------------------------------------------------------------------------
// TBVXPrivilegedConfigObject

const TBVXConfigObject::ClassRef& TBVXPrivilegedConfigObject::ClassType() {
    static const ClassRef ref(
        "TBVXPrivilegedConfigObject", &TBVXLockableConfigObject::ClassType(),
        platform::MakeFactory<TBVXPrivilegedConfigObject, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXPrivilegedConfigObject::TBVXPrivilegedConfigObject(TBVXConfig* ARoot)
    : TBVXPrivilegedConfigObject(ARoot, nullptr) {}

TBVXPrivilegedConfigObject::TBVXPrivilegedConfigObject(TBVXConfig* ARoot, const TBVXUser* AOwner)
    : TBVXLockableConfigObject(ARoot), Privileges(std::make_unique<TBVXPrivileges>(ARoot)) {
    // Without a parent the list would have nowhere to report its changes. The owner is stored as a
    // name; the Owner pointer stays null until GetOwner needs it.
    Privileges->Parent = this;
    OwnerName = AOwner ? AOwner->GetName() : SystemName(ARoot);
}

TBVXPrivilegedConfigObject::~TBVXPrivilegedConfigObject() = default;

// Discards the previous list with whatever grants it held, so it belongs in a constructor, before
// the first Grant; List must not be null. The flags are copied because the object's own may
// already be set, and its SetSystem, SetInternal and SetTemporary reached the old list.
void TBVXPrivilegedConfigObject::UsePrivileges(std::unique_ptr<TBVXPrivileges> List) {
    List->Parent = this;
    List->SetSystem(System);
    List->SetInternal(Internal);
    List->SetTemporary(Temporary);
    Privileges = std::move(List);
}

std::string TBVXPrivilegedConfigObject::GetTypeName() const {
    return "privileged object";
}

bool TBVXPrivilegedConfigObject::HasAttributes() const {
    return true;
}

// The list has its own copy of the flag, which TBVXPrivileges::Changed tests, so both are set
// together. SetInternal and SetTemporary follow the same rule.
void TBVXPrivilegedConfigObject::SetSystem(bool Value) {
    TBVXLockableConfigObject::SetSystem(Value);
    Privileges->SetSystem(Value);
}

void TBVXPrivilegedConfigObject::SetInternal(bool Value) {
    TBVXLockableConfigObject::SetInternal(Value);
    Privileges->SetInternal(Value);
}

void TBVXPrivilegedConfigObject::SetTemporary(bool Value) {
    TBVXLockableConfigObject::SetTemporary(Value);
    Privileges->SetTemporary(Value);
}

void TBVXPrivilegedConfigObject::ClearDependencies() {
    TBVXLockableConfigObject::ClearDependencies();
    InvalidateEffectivePrivileges();
    Owner = nullptr;
}

void TBVXPrivilegedConfigObject::Assign(const TBVXConfigObject& Source) {
    TBVXLockableConfigObject::Assign(Source);
    if (const auto* source = dynamic_cast<const TBVXPrivilegedConfigObject*>(&Source)) {
        OwnerName = source->OwnerName;
        // The cached owner belonged to the old name; GetOwner finds the new one when asked.
        Owner = nullptr;
        Privileges->Assign(*source->Privileges);
    }
}

bool TBVXPrivilegedConfigObject::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXLockableConfigObject::Equals(Other)) return false;
    const auto* other = dynamic_cast<const TBVXPrivilegedConfigObject*>(&Other);
    // For an object outside this class the cast gives null and the base comparison alone decides.
    // The owner's name is not compared.
    return !other || Privileges->Equals(*other->Privileges);
}

void TBVXPrivilegedConfigObject::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXLockableConfigObject::SaveToStream(Stream, StructureOnly);
    // A structure-only image ends before the owner and the grants. LoadFromStream reads both
    // without a test, so it needs a full image.
    if (StructureOnly) return;
    Stream.WriteString(OwnerName);
    Privileges->SaveToStream(Stream, false);
}

void TBVXPrivilegedConfigObject::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXLockableConfigObject::LoadFromStream(Stream);
    Owner = nullptr;
    if (GetVersion() >= 20000) {
        Stream.ReadString(OwnerName);
        // An empty name sends GetOwner to OwnerID, and the user found there supplies the name.
        if (OwnerName.empty()) OwnerName = GetOwner().GetName();
    } else {
        OwnerID = Stream.ReadInteger();
        // GetOwner prefers the name to the ID, so the name set by the constructor has to go first;
        // otherwise the ID just read would be ignored.
        OwnerName.clear();
        OwnerName = GetOwner().GetName();
    }
    Privileges->LoadFromStream(Stream);
    // The mask may have been computed from the grants the list held before the load.
    InvalidateEffectivePrivileges();
}

void TBVXPrivilegedConfigObject::ReportReferenceTo(TBVXConfigObject& Target) {
    if (NamesAuthorization(Target, OwnerName)) Target.GetDependencies().Add(this);
    // The object is added for each grant that names Target, so the same object may be handed to
    // the dependency list more than once.
    for (int32_t i = 0; i < Privileges->Count; ++i) {
        const TBVXPrivilege* p = Privileges->Item(i);
        if (NamesAuthorization(Target, p->GranteeName) ||
            NamesAuthorization(Target, p->GrantorName))
            Target.GetDependencies().Add(this);
    }
}

// Each cached pointer is cleared with its name, since it was found under the old one. The
// effective mask can stay: the renamed user or role keeps its grants, so the bits do not change.
void TBVXPrivilegedConfigObject::RenameReferenceTo(TBVXConfigObject& Target,
                                                   const std::string& NewName) {
    if (NamesAuthorization(Target, OwnerName)) {
        OwnerName = NewName;
        Owner = nullptr;
        Changed(true);
    }
    for (int32_t i = 0; i < Privileges->Count; ++i) {
        TBVXPrivilege* p = Privileges->Item(i);
        if (NamesAuthorization(Target, p->GranteeName)) {
            p->GranteeName = NewName;
            p->Grantee = nullptr;
            Changed(true);
        }
        if (NamesAuthorization(Target, p->GrantorName)) {
            p->GrantorName = NewName;
            p->Grantor = nullptr;
            Changed(true);
        }
    }
}

void TBVXPrivilegedConfigObject::DropReferenceTo(TBVXConfigObject& Target) {
    if (NamesAuthorization(Target, OwnerName)) {
        OwnerName = SystemName(Root);
        Owner = nullptr;
        Changed(true);
    }
    // Runs backwards because a deletion closes the gap: after entry 3 is removed the old entry 4
    // sits at 3, and a forward loop would step over it.
    for (int32_t i = Privileges->Count - 1; i >= 0; --i) {
        TBVXPrivilege* p = Privileges->Item(i);
        if (NamesAuthorization(Target, p->GranteeName)) {
            // Delete takes the grant off the list and leaves the object to be freed through p. The
            // continue keeps the grantor test below from reading the freed grant.
            Privileges->Delete(i);
            delete p;
            continue;
        }
        if (NamesAuthorization(Target, p->GrantorName)) {
            // The grant outlives its grantor, so the grantee does not lose the privilege when the
            // user who gave it is dropped.
            p->GrantorName = SystemName(Root);
            p->Grantor = nullptr;
            Changed(true);
        }
    }
    InvalidateEffectivePrivileges();
}

// Virtual so that a subclass can narrow "all" to what suits it; TBVXRoutine grants Execute alone.
// GrantDefaultPrivileges and GrantOwnerPrivileges come through here and follow the narrowed set.
void TBVXPrivilegedConfigObject::GrantAllPrivileges(const TBVXUser* Grantor,
                                                    const TBVXAuthorization& Grantee) {
    for (int32_t i = 0; i < kStoredPrivileges; ++i) Grant(Grantor, Grantee, i);
}

void TBVXPrivilegedConfigObject::GrantStandardPrivileges(const TBVXUser* Grantor,
                                                         const TBVXAuthorization& Grantee) {
    for (int32_t i : {piSelect, piInsert, piUpdate, piDelete}) Grant(Grantor, Grantee, i);
}

// This method and the nine after it set or clear one bit of ObjectState and leave the others: with
// 1 and 8 set the state is 9, and clearing 1 leaves 8.
void TBVXPrivilegedConfigObject::SetInTransaction() {
    ObjectState |= BVX_STATE_IN_TRANSACTION;
}

void TBVXPrivilegedConfigObject::ClearInTransaction() {
    ObjectState &= static_cast<uint8_t>(~BVX_STATE_IN_TRANSACTION);
}

void TBVXPrivilegedConfigObject::SetTableTransaction() {
    ObjectState |= BVX_STATE_TABLE_TRANSACTION;
}

void TBVXPrivilegedConfigObject::ClearTableTransaction() {
    ObjectState &= static_cast<uint8_t>(~BVX_STATE_TABLE_TRANSACTION);
}

void TBVXPrivilegedConfigObject::SetRepairing() {
    ObjectState |= BVX_STATE_REPAIRING;
}

void TBVXPrivilegedConfigObject::ClearRepairing() {
    ObjectState &= static_cast<uint8_t>(~BVX_STATE_REPAIRING);
}

void TBVXPrivilegedConfigObject::SetCreating() {
    ObjectState |= BVX_STATE_CREATING;
}

void TBVXPrivilegedConfigObject::ClearCreating() {
    ObjectState &= static_cast<uint8_t>(~BVX_STATE_CREATING);
}

void TBVXPrivilegedConfigObject::Grant(const TBVXUser* Grantor, const TBVXAuthorization& Grantee,
                                       int32_t Index) {
    int32_t position = 0;
    // Repeating a grant adds nothing and keeps the first grantor, even if another user grants it
    // now.
    if (FindPrivilege(Grantee, Index, position)) return;
    std::unique_ptr<TBVXConfigObject> made = Privileges->NewItem();
    auto* p = static_cast<TBVXPrivilege*>(made.get());
    p->PrivilegeIndex = Index;
    p->GranteeName = Grantee.GetName();
    p->GrantorName = Grantor ? Grantor->GetName() : SystemName(Root);
    // While default grants are made the ID stays as NewItem left it; otherwise NewGrantID decides,
    // which a subclass may override.
    if (!FGrantingDefaults) p->ID = NewGrantID();
    // Add comes before release: if it raises, the unique_ptr still frees the grant, and once it
    // has returned the list owns it.
    Privileges->Add(p);
    made.release();
    // A mask computed earlier would lack the new bit.
    InvalidateEffectivePrivileges();
}

void TBVXPrivilegedConfigObject::Revoke(const TBVXAuthorization& Grantee, int32_t Index) {
    int32_t position = 0;
    if (FindPrivilege(Grantee, Index, position)) {
        TBVXPrivilege* p = Privileges->Item(position);
        Privileges->Delete(position);
        delete p;
    }
    InvalidateEffectivePrivileges();
}

// Covers indexes 0 to 10 even where GrantAllPrivileges was narrowed, so privileges granted one by
// one go too.
void TBVXPrivilegedConfigObject::RevokeAll(const TBVXAuthorization& Grantee) {
    for (int32_t i = 0; i < kStoredPrivileges; ++i) Revoke(Grantee, i);
}

// A linear search by index and grantee name; the first match is enough because Grant admits one
// such entry. Position becomes -1 on failure, so test the result before using it as an index.
bool TBVXPrivilegedConfigObject::FindPrivilege(const TBVXAuthorization& Grantee, int32_t Index,
                                               int32_t& Position) const {
    const std::string name = Grantee.GetName();
    for (int32_t i = 0; i < Privileges->Count; ++i) {
        const TBVXPrivilege* p = Privileges->Item(i);
        if (p->PrivilegeIndex == Index && SameTextCI(p->GranteeName, name)) {
            Position = i;
            return true;
        }
    }
    Position = -1;
    return false;
}

// The default grants of a new object keep taking the root's IDs, so that a
// new object and what is made after it take the same catalog IDs as ever;
// they go into the object's empty list in one run, so no two of them share
// an ID.
void TBVXPrivilegedConfigObject::GrantDefaultPrivileges() {
    // Without a System user there is nobody to stand as grantor, so no default grants are made.
    if (!Root || !Root->SystemUser) return;
    const TBVXUser* system = Root->SystemUser;
    TBVXUser& owner = GetOwner();
    // Restores the flag on every way out, also when a Grant raises. A flag left set would make
    // later grants skip NewGrantID.
    struct TDefaults {
        explicit TDefaults(bool& AFlag) : Flag(AFlag), Was(AFlag) { Flag = true; }
        ~TDefaults() { Flag = Was; }
        bool& Flag;
        bool Was;
    } defaults(FGrantingDefaults);
    // With the base versions of the bulk grants and both roles present, a non-system object of an
    // ordinary owner gets 11 + 11 + 11 + 4 = 37 grants. If System owns the object this line is
    // skipped, because the owner's line covers it, and the total is 26.
    if (&owner != system) GrantAllPrivileges(system, *system);
    if (Root->AdministratorsRole) GrantAllPrivileges(system, *Root->AdministratorsRole);
    GrantAllPrivileges(system, owner);
    if (!System && Root->PublicRole) GrantStandardPrivileges(system, *Root->PublicRole);
}

int32_t TBVXPrivilegedConfigObject::NewGrantID() {
    return 0;
}

void TBVXPrivilegedConfigObject::GrantOwnerPrivileges() {
    GrantAllPrivileges(Root ? Root->SystemUser : nullptr, GetOwner());
}

// Tries the cached pointer, then the name, then the ID. After a find by ID the name is filled in,
// so later searches go by name. The look-ups are told that the user must exist, which the
// dereference at the end depends on.
TBVXUser& TBVXPrivilegedConfigObject::GetOwner() {
    if (Owner) return *Owner;
    if (!Root || !Root->Users) RaiseMetadataError("The owner is not known", 0, 0);
    if (!OwnerName.empty())
        Owner = Root->Users->FindUser(OwnerName, true);
    else
        Owner = static_cast<TBVXUser*>(Root->Users->FindByID(OwnerID, true));
    if (OwnerName.empty()) OwnerName = Owner->GetName();
    return *Owner;
}

// A value that differs in case alone is ignored. A real change clears the cached owner, so
// GetOwner does not return the previous one. Grants stay as they are; GrantOwnerPrivileges is a
// separate step.
void TBVXPrivilegedConfigObject::SetOwnerName(const std::string& Value) {
    if (SameTextCI(OwnerName, Value)) return;
    OwnerName = Value;
    Owner = nullptr;
    Changed(true);
}

// One user's mask is cached: asking again for the same user returns at once, asking for another
// replaces it. A user who holds Select (bit 0) directly and Execute (bit 10) through a role gets 1
// + 1024 = 1025.
void TBVXPrivilegedConfigObject::ComputeEffectivePrivileges(const TBVXUser& User) {
    if (EffectiveValid && EffectiveUserID == User.ID) return;
    EffectiveValid = true;
    EffectiveUserID = User.ID;
    EffectivePrivileges = 0;
    for (int32_t i = 0; i < Privileges->Count; ++i) {
        TBVXPrivilege* p = Privileges->Item(i);
        const TBVXAuthorization* grantee = p->GetGrantee();
        // A grantee that is not found, or an index outside 0 to 10, adds nothing. The index test
        // also keeps the shift below within the mask.
        if (!grantee || p->PrivilegeIndex < 0 || p->PrivilegeIndex >= kStoredPrivileges) continue;
        bool counts = false;
        // A grant to a user counts when the IDs match, a grant to a role when the user has that
        // role. Several grants of one index set the same bit, so the mask is the union of direct
        // and role grants.
        if (dynamic_cast<const TBVXUser*>(grantee))
            counts = grantee->ID == User.ID;
        else if (const auto* role = dynamic_cast<const TBVXRole*>(grantee))
            counts = User.HasRole(*role);
        if (counts) EffectivePrivileges |= 1u << p->PrivilegeIndex;
    }
}

bool TBVXPrivilegedConfigObject::HasPrivilege(const TBVXUser& User, int32_t Index) {
    ComputeEffectivePrivileges(User);
    // The range is tested before the shift, so a negative index or piAll answers false; "All"
    // cannot be asked for in one call.
    return Index >= 0 && Index < kStoredPrivileges && (EffectivePrivileges & (1u << Index)) != 0;
}

bool TBVXPrivilegedConfigObject::IsVisibleToUser(const TBVXUser& User) {
    return HasPrivilege(User, piSelect) || HasPrivilege(User, piExecute);
}

void TBVXPrivilegedConfigObject::InvalidateEffectivePrivileges() {
    EffectiveValid = false;
    EffectiveUserID = 0;
    EffectivePrivileges = 0;
}

// ---------------------------------------------------------------------------
// TBVXPrivilegedConfigObjects

const TBVXConfigObjectsClassRef& TBVXPrivilegedConfigObjects::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXPrivilegedConfigObjects", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXPrivilegedConfigObjects, TBVXConfigObject, TBVXConfig*>(),
        &TBVXConfigObjects::GetSystemTableName);
    return ref;
}

TBVXPrivilegedConfigObjects::TBVXPrivilegedConfigObjects(TBVXConfig* ARoot)
    : TBVXConfigObjects(ARoot) {}

std::unique_ptr<TBVXPrivilegedConfigObject> TBVXPrivilegedConfigObjects::CreateItemFor(
    const TBVXUser*) {
    return nullptr;
}

// The item comes back adopted but not yet listed, so the caller can fill it in before adding it.
std::unique_ptr<TBVXPrivilegedConfigObject> TBVXPrivilegedConfigObjects::NewItemFor(
    const TBVXUser* Owner) {
    std::unique_ptr<TBVXPrivilegedConfigObject> item = CreateItemFor(Owner);
    AdoptNewItem(item.get());
    return item;
}

// A hidden object fails with the same not-found error as a missing one, so the error does not
// reveal that it exists. Without a User, or with MustExist false, no check is made and the found
// object is returned; a caller that still cares must ask IsVisibleToUser.
TBVXPrivilegedConfigObject* TBVXPrivilegedConfigObjects::Visible(TBVXConfigObject* Found,
                                                                 const std::string& Key,
                                                                 const TBVXUser* User,
                                                                 bool MustExist, bool ByID) {
    auto* object = static_cast<TBVXPrivilegedConfigObject*>(Found);
    if (object && User && MustExist && !object->IsVisibleToUser(*User)) {
        if (ByID) RaiseNotFoundByID(object->ID);
        RaiseNotFoundByName(Key);
    }
    return object;
}

TBVXPrivilegedConfigObject* TBVXPrivilegedConfigObjects::FindByIDFor(int32_t AID,
                                                                     const TBVXUser* User,
                                                                     bool MustExist) {
    return Visible(FindByID(AID, MustExist), std::to_string(AID), User, MustExist, true);
}

TBVXPrivilegedConfigObject* TBVXPrivilegedConfigObjects::FindByNameFor(const std::string& AName,
                                                                       const TBVXUser* User,
                                                                       bool MustExist) {
    return Visible(FindByName(AName, MustExist), AName, User, MustExist, false);
}

TBVXPrivilegedConfigObject* TBVXPrivilegedConfigObjects::FindByStoredNameFor(
    const std::string& AName, const TBVXUser* User, bool MustExist) {
    return Visible(FindByStoredName(AName, MustExist), AName, User, MustExist, false);
}

}  // namespace dbengine
