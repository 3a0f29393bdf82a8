// Users and roles: passwords, granted roles, lock slots, the shared namespace
// and the reference walks that carry renames and drops through the
// configuration.
#include "dbengine/catalog/users.h"

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

// The slots of the users in the configuration lock file.
constexpr int64_t kUserLockBase = 8194;
// This is both the distance between slots and the length of one, so neighbouring slots touch
// without overlapping: index 0 covers 8194 to 12289 and index 1 covers 12290 to 16385.
constexpr int64_t kLockSlotSize = 4096;

// The lists whose items refer to users and roles, in the order they are asked.
template <class Visit>
void ForEachReferringList(TBVXConfig* Root, Visit&& Fn) {
    // An object without a configuration has no lists to ask, so the walk ends quietly.
    if (!Root) return;
    TBVXConfigObjects* lists[] = {Root->Users.get(), Root->Roles.get(), Root->Databases.get(),
                                  Root->Jobs.get(), Root->Stores.get()};
    // Lists that do not exist are skipped, so the walk also works on a configuration that has only
    // some of them.
    for (TBVXConfigObjects* list : lists)
        if (list) Fn(*list);
}

// Matches a reference stored as text. Target must be a user or role, so a database of the same
// name does not match, and an empty name matches nothing, not even a nameless target. Letter case
// is ignored.
bool SameAuthorization(const TBVXConfigObject& Target, const std::string& Name) {
    return dynamic_cast<const TBVXAuthorization*>(&Target) && !Name.empty() &&
           SameTextCI(Name, Target.GetName());
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXAuthorization

const TBVXConfigObject::ClassRef& TBVXAuthorization::ClassType() {
    static const ClassRef ref(
        "TBVXAuthorization", &TBVXLockableConfigObject::ClassType(),
        platform::MakeFactory<TBVXAuthorization, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXAuthorization::TBVXAuthorization(TBVXConfig* ARoot) : TBVXLockableConfigObject(ARoot) {}

std::string TBVXAuthorization::GetTypeName() const {
    return "authorization";
}

bool TBVXAuthorization::HasAttributes() const {
    return true;
}

void TBVXAuthorization::CollectDependencies() {
    // Each list is asked in turn, and an item that refers to this object adds itself to this
    // object's dependencies, as TBVXUser::ReportReferenceTo does.
    ForEachReferringList(Root, [this](TBVXConfigObjects& L) { L.ReportReferenceTo(*this); });
}

// Must run while this object still has its old name: references held as text, such as GrantedBy,
// are found by comparing them with GetName(), and after the rename they would no longer match.
void TBVXAuthorization::BroadcastRename(const std::string& NewName) {
    ForEachReferringList(Root, [&](TBVXConfigObjects& L) { L.RenameReferenceTo(*this, NewName); });
}

void TBVXAuthorization::BroadcastDrop() {
    // The object must still be intact here, since the lists look at its class and name to find
    // their references.
    ForEachReferringList(Root, [this](TBVXConfigObjects& L) { L.DropReferenceTo(*this); });
}

// ---------------------------------------------------------------------------
// TBVXRole

const TBVXConfigObject::ClassRef& TBVXRole::ClassType() {
    static const ClassRef ref("TBVXRole", &TBVXAuthorization::ClassType(),
                              platform::MakeFactory<TBVXRole, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXRole::TBVXRole(TBVXConfig* ARoot) : TBVXAuthorization(ARoot) {}

std::string TBVXRole::GetTypeName() const {
    return "role";
}

// ---------------------------------------------------------------------------
// TBVXUserRole

const TBVXConfigObject::ClassRef& TBVXUserRole::ClassType() {
    static const ClassRef ref("TBVXUserRole", &TBVXConfigObject::ClassType(),
                              platform::MakeFactory<TBVXUserRole, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXUserRole::TBVXUserRole(TBVXConfig* ARoot) : TBVXConfigObject(ARoot) {}

bool TBVXUserRole::HasName() const {
    return false;
}

std::string TBVXUserRole::GetName() const {
    // The name is looked up through RoleID at each call, so a renamed role shows its new name here
    // without any change to the grant. If the role cannot be found, GetRole raises.
    return GetRole().GetName();
}

std::string TBVXUserRole::GetTypeName() const {
    return "granted role";
}

void TBVXUserRole::ClearDependencies() {
    // Only the object pointers are dropped. RoleID and GrantedBy, the values that go to the
    // stream, stay, so the grant itself is unaffected.
    TBVXConfigObject::ClearDependencies();
    Role = nullptr;
    GrantedByUser = nullptr;
}

TBVXRole& TBVXUserRole::GetRole() const {
    // A missing role list is reported like a missing role, with the ID standing in for the unknown
    // name.
    if (!Root || !Root->Roles)
        RaiseError(TBVXErrorMessage::ObjectNotFound, {"role", std::to_string(RoleID)});
    // The true asks for an error when the ID is unknown; the dereference depends on getting an
    // object back.
    return *static_cast<TBVXRole*>(Root->Roles->FindByID(RoleID, true));
}

void TBVXUserRole::Assign(const TBVXConfigObject& Source) {
    TBVXConfigObject::Assign(Source);
    // A source of another class contributes only what the base Assign copies.
    if (const auto* source = dynamic_cast<const TBVXUserRole*>(&Source)) {
        RoleID = source->RoleID;
        GrantedBy = source->GrantedBy;
    }
}

void TBVXUserRole::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXConfigObject::SaveToStream(Stream, StructureOnly);
    // LoadFromStream reads RoleID and then GrantedBy in this same order; a change to one method
    // needs the same change in the other.
    Stream.WriteInteger(RoleID);
    Stream.WriteString(GrantedBy);
}

void TBVXUserRole::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXConfigObject::LoadFromStream(Stream);
    RoleID = Stream.ReadInteger();
    Stream.ReadString(GrantedBy);
}

// ---------------------------------------------------------------------------
// TBVXUser

const TBVXConfigObject::ClassRef& TBVXUser::ClassType() {
    static const ClassRef ref("TBVXUser", &TBVXAuthorization::ClassType(),
                              platform::MakeFactory<TBVXUser, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

// The grant list is created together with the user, which is why the other methods use Roles
// without a null check.
TBVXUser::TBVXUser(TBVXConfig* ARoot)
    : TBVXAuthorization(ARoot), Roles(std::make_unique<TBVXUserRoles>(ARoot)) {
    Roles->Parent = this;
}

TBVXUser::~TBVXUser() {
    // The configuration keeps plain pointers to certain users, such as SystemUser, so it is told
    // before this object disappears.
    if (Root) Root->ForgetBuiltIn(this);
}

std::string TBVXUser::GetTypeName() const {
    return "user";
}

// Kinds 1 and 2 share one range, the user's slot; other kinds get offset 0 and, from LockLength,
// length 0. With LockIndex 3 the slot starts at 8194 + 4096 * 3 = 20482. The arithmetic is 64-bit
// because the constants are.
int64_t TBVXUser::LockOffset(uint8_t Kind) const {
    return (Kind == 1 || Kind == 2) ? kUserLockBase + kLockSlotSize * LockIndex : 0;
}

int64_t TBVXUser::LockLength(uint8_t Kind) const {
    // The kinds tested here must stay the same as in LockOffset, or an offset would be paired with
    // the wrong length.
    return (Kind == 1 || Kind == 2) ? kLockSlotSize : 0;
}

// LockIndex is not copied: the target keeps its own slot, since two users with equal indexes would
// lock the same range.
void TBVXUser::Assign(const TBVXConfigObject& Source) {
    TBVXAuthorization::Assign(Source);
    if (const auto* source = dynamic_cast<const TBVXUser*>(&Source)) {
        Password = source->Password;
        // The time is copied with the password directly; going through SetPassword would stamp the
        // current time instead.
        PasswordLastChanged = source->PasswordLastChanged;
        Disabled = source->Disabled;
        Setting32 = source->Setting32;
        Roles->Assign(*source->Roles);
    }
}

void TBVXUser::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXAuthorization::SaveToStream(Stream, StructureOnly);
    // The order is the image format and must match LoadFromStream field by field, with the grants
    // last.
    Stream.WriteString(Password);
    Stream.WriteInt64(PasswordLastChanged);
    Stream.WriteBoolean(Disabled);
    Stream.WriteInteger(LockIndex);
    Stream.WriteInteger(Setting32);
    Roles->SaveToStream(Stream, StructureOnly);
}

void TBVXUser::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXAuthorization::LoadFromStream(Stream);
    Stream.ReadString(Password);
    // Images before version 20400 do not hold this field. Reading it there would swallow the bytes
    // of Disabled and the fields after it, so it is skipped and PasswordLastChanged keeps the
    // value it had.
    if (GetVersion() >= 20400) PasswordLastChanged = Stream.ReadInt64();
    Disabled = Stream.ReadBoolean();
    LockIndex = Stream.ReadInteger();
    Setting32 = Stream.ReadInteger();
    Roles->LoadFromStream(Stream);
}

// A user can refer to a role by ID, through a grant, or to another authorization by name, as the
// grantor. A user who appears as grantor of their own roles is not reported as depending on
// themselves.
void TBVXUser::ReportReferenceTo(TBVXConfigObject& Target) {
    if (&Target == this) return;
    // The class decides which comparison applies, because a user whose ID happens to equal a
    // RoleID must not count as that role.
    const bool isRole = dynamic_cast<const TBVXRole*>(&Target) != nullptr;
    for (int32_t i = 0; i < Roles->Count; ++i) {
        const TBVXUserRole* granted = Roles->Item(i);
        if ((isRole && granted->RoleID == Target.ID) ||
            (!isRole && SameAuthorization(Target, granted->GrantedBy)))
            Target.GetDependencies().Add(this);
    }
}

// Only grantor names need work, since granted roles are held by ID. There is no test for Target
// being this user, unlike in the other two walks: grants that name their own holder as grantor
// must follow the rename too.
void TBVXUser::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    for (int32_t i = 0; i < Roles->Count; ++i) {
        TBVXUserRole* granted = Roles->Item(i);
        if (!SameAuthorization(Target, granted->GrantedBy)) continue;
        granted->GrantedBy = NewName;
        // The pointer is cleared along with the name it belonged to, so the two cannot disagree.
        granted->GrantedByUser = nullptr;
        Changed(true);
    }
}

// When the dropped object is this user, its grants go with it and need no new grantor.
void TBVXUser::DropReferenceTo(TBVXConfigObject& Target) {
    if (&Target == this) return;
    for (int32_t i = 0; i < Roles->Count; ++i) {
        TBVXUserRole* granted = Roles->Item(i);
        if (dynamic_cast<const TBVXUser*>(&Target) &&
            SameAuthorization(Target, granted->GrantedBy)) {
            // A grant outlives the user who gave it and passes to the system user. Without a
            // configuration there is no such name, and the grantor becomes empty.
            granted->GrantedBy = Root ? Root->SystemUserName() : std::string();
            granted->GrantedByUser = nullptr;
            Changed(true);
        }
    }
}

bool TBVXUser::CheckPassword(const std::string& Text) const {
    // The system user is refused whatever the text, before any comparison, so no password opens
    // it.
    if (Root && Root->SystemUser == this) return false;
    if (Disabled) return false;
    // The comparison respects letter case, unlike the comparisons of user and role names.
    return SameTextCS(Password, Text);
}

void TBVXUser::SetPassword(const std::string& Text) {
    if (Text.empty()) RaiseMetadataError("The user password cannot be blank", 0, 0);
    // Setting the same password again is not a change: the time stamp stays and Changed is not
    // called.
    if (Password == Text) return;
    Password = Text;
    PasswordLastChanged = CurrentTimestampValue(false);
    Changed(true);
}

// LockOffset computes from the index at each call, so a range locked under the old index is no
// longer the one it returns afterwards.
void TBVXUser::SetLockIndex(int32_t Value) {
    if (LockIndex == Value) return;
    LockIndex = Value;
    Changed(true);
}

void TBVXUser::GrantRole(const TBVXUser* Grantor, const TBVXRole& Role) {
    // A role already held is left as it is, including its first grantor; granting again does not
    // replace GrantedBy.
    if (HasRole(Role)) return;
    std::unique_ptr<TBVXConfigObject> made = Roles->NewItem();
    auto* granted = static_cast<TBVXUserRole*>(made.get());
    // RoleID is set before Add because TBVXUserRoles::SameName compares grants by it.
    granted->RoleID = Role.ID;
    granted->GrantedBy =
        Grantor ? Grantor->GetName() : (Root ? Root->SystemUserName() : std::string());
    Roles->Add(granted);
    made.release();
}

void TBVXUser::RevokeRole(const TBVXRole& Role) {
    for (int32_t i = 0; i < Roles->Count; ++i) {
        TBVXUserRole* granted = Roles->Item(i);
        if (granted->RoleID != Role.ID) continue;
        // The pointer was fetched before the entry leaves the list, and the object is then freed
        // here. Returning at once is enough, since GrantRole does not add a second grant of a held
        // role. A role that was not granted changes nothing.
        Roles->Delete(i);
        delete granted;
        return;
    }
}

bool TBVXUser::HasRole(const TBVXRole& Role) const {
    // The comparison ends up on the name, not on the ID or the object's address.
    return HasRoleNamed(Role.GetName());
}

bool TBVXUser::HasRoleNamed(const std::string& RoleName) const {
    if (!Root || !Root->Roles) return false;
    for (int32_t i = 0; i < Roles->Count; ++i) {
        // The false lets a grant whose role no longer exists be skipped, where GetRole would
        // raise.
        const TBVXConfigObject* role = Root->Roles->FindByID(Roles->Item(i)->RoleID, false);
        if (role && SameTextCI(role->GetName(), RoleName)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// TBVXUserRoles

const TBVXConfigObjectsClassRef& TBVXUserRoles::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXUserRoles", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXUserRoles, TBVXConfigObject, TBVXConfig*>(),
        &TBVXUserRoles::GetSystemTableName, &TBVXUserRoles::DefineSystemTable);
    return ref;
}

std::string TBVXUserRoles::GetSystemTableName() {
    return "UserRoles";
}

void TBVXUserRoles::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(
        *Table,
        {{"Name", icVarChar, 40}, {"GrantedTo", icVarChar, 40}, {"GrantedBy", icVarChar, 40}},
        {"Name", "GrantedTo"});
}

TBVXUserRoles::TBVXUserRoles(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXUserRoles::GetTypeName() const {
    return "granted role";
}

// Two grants are the same when they give the same role, whoever granted them. Comparing IDs also
// avoids GetName, which raises if the role is missing.
bool TBVXUserRoles::SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const {
    const auto* a = dynamic_cast<const TBVXUserRole*>(&A);
    const auto* b = dynamic_cast<const TBVXUserRole*>(&B);
    return a && b && a->RoleID == b->RoleID;
}

std::unique_ptr<TBVXConfigObject> TBVXUserRoles::CreateItem() {
    return std::make_unique<TBVXUserRole>(Root);
}

TBVXUserRole* TBVXUserRoles::Item(int32_t Index) const {
    return static_cast<TBVXUserRole*>(Items[static_cast<size_t>(Index)]);
}

// ---------------------------------------------------------------------------
// TBVXUsers and TBVXRoles

namespace {

// Runs the other list's duplicate check, with Self marked so that the other
// list's cross-check does not come back.
template <class Self, class Other>
void CrossCheckDuplicate(Self& List, Other* OtherList, TBVXConfigObject& Item) {
    // For a new user the checks run in the user list, then the role list, then once more in the
    // user list, where the flag set below stops the recursion.
    if (!OtherList || List.Checking) return;
    List.Checking = true;
    try {
        OtherList->CheckDuplicate(Item);
    } catch (...) {
        // The flag must be cleared on an error too, or later additions would skip the cross-check;
        // the error then goes on to the caller.
        List.Checking = false;
        throw;
    }
    List.Checking = false;
}

// 400 naming the item of Other that already holds NewName.
void CrossCheckRename(TBVXConfigObjects* Other, const std::string& NewName) {
    // Reads the other list's names directly and does not call its CheckRename, so no recursion
    // guard is needed. The other list raises the error, so that it concerns its own kind of item.
    if (!Other) return;
    for (TBVXConfigObject* item : Other->Items)
        if (SameTextCI(item->GetName(), NewName)) Other->RaiseAlreadyExists(*item);
}

}  // namespace

const TBVXConfigObjectsClassRef& TBVXUsers::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXUsers", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXUsers, TBVXConfigObject, TBVXConfig*>(),
        &TBVXUsers::GetSystemTableName, &TBVXUsers::DefineSystemTable);
    return ref;
}

std::string TBVXUsers::GetSystemTableName() {
    return "Users";
}

void TBVXUsers::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 40},
                            {"Password", icCaseSensitiveVarChar, 40},
                            {"PasswordLastChanged", icTimestamp},
                            {"Description", icClob},
                            {"Attributes", icClob}},
                           {"Name"});
}

TBVXUsers::TBVXUsers(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXUsers::GetTypeName() const {
    return "user";
}

int32_t TBVXUsers::MaxCount() const {
    return 4096;
}

std::unique_ptr<TBVXConfigObject> TBVXUsers::CreateItem() {
    return std::make_unique<TBVXUser>(Root);
}

void TBVXUsers::CheckDuplicate(TBVXConfigObject& Item) {
    // The list's own names are checked first, then the roles, because a name may be used only once
    // across both lists.
    TBVXConfigObjects::CheckDuplicate(Item);
    if (Root) CrossCheckDuplicate(*this, Root->Roles.get(), Item);
}

void TBVXUsers::CheckRename(TBVXConfigObject& Item, const std::string& NewName) {
    TBVXConfigObjects::CheckRename(Item, NewName);
    if (Root) CrossCheckRename(Root->Roles.get(), NewName);
}

void TBVXUsers::ListChanged() {
    // The combined list refers to users it does not own, so it is rebuilt whenever this list
    // changes and does not keep pointers to users that have left.
    if (Root) Root->RebuildAuthorizations();
}

TBVXUser* TBVXUsers::Item(int32_t Index) const {
    return static_cast<TBVXUser*>(Items[static_cast<size_t>(Index)]);
}

TBVXUser* TBVXUsers::FindUser(const std::string& AName, bool MustExist) {
    return static_cast<TBVXUser*>(FindByName(AName, MustExist));
}

const TBVXConfigObjectsClassRef& TBVXRoles::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXRoles", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXRoles, TBVXConfigObject, TBVXConfig*>(),
        &TBVXRoles::GetSystemTableName, &TBVXRoles::DefineSystemTable);
    return ref;
}

std::string TBVXRoles::GetSystemTableName() {
    return "Roles";
}

void TBVXRoles::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(
        *Table, {{"Name", icVarChar, 40}, {"Description", icClob}, {"Attributes", icClob}},
        {"Name"});
}

TBVXRoles::TBVXRoles(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXRoles::GetTypeName() const {
    return "role";
}

std::unique_ptr<TBVXConfigObject> TBVXRoles::CreateItem() {
    return std::make_unique<TBVXRole>(Root);
}

void TBVXRoles::CheckDuplicate(TBVXConfigObject& Item) {
    TBVXConfigObjects::CheckDuplicate(Item);
    // The mirror of TBVXUsers::CheckDuplicate; both sides are needed, since a clash can arise from
    // adding either a user or a role.
    if (Root) CrossCheckDuplicate(*this, Root->Users.get(), Item);
}

void TBVXRoles::CheckRename(TBVXConfigObject& Item, const std::string& NewName) {
    TBVXConfigObjects::CheckRename(Item, NewName);
    if (Root) CrossCheckRename(Root->Users.get(), NewName);
}

void TBVXRoles::ListChanged() {
    if (Root) Root->RebuildAuthorizations();
}

TBVXRole* TBVXRoles::Item(int32_t Index) const {
    return static_cast<TBVXRole*>(Items[static_cast<size_t>(Index)]);
}

TBVXRole* TBVXRoles::FindRole(const std::string& AName, bool MustExist) {
    return static_cast<TBVXRole*>(FindByName(AName, MustExist));
}

// ---------------------------------------------------------------------------
// TBVXAuthorizations

const TBVXConfigObjectsClassRef& TBVXAuthorizations::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXAuthorizations", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXAuthorizations, TBVXConfigObject, TBVXConfig*>(),
        &TBVXAuthorizations::GetSystemTableName, &TBVXAuthorizations::DefineSystemTable);
    return ref;
}

std::string TBVXAuthorizations::GetSystemTableName() {
    return "Authorizations";
}

void TBVXAuthorizations::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(
        *Table, {{"Name", icVarChar, 40}, {"Description", icClob}, {"Attributes", icClob}},
        {"Name"});
}

TBVXAuthorizations::TBVXAuthorizations(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {
    // While the base constructor runs, a virtual call cannot reach this class's override, so the
    // flag is set again here. The qualified name fixes which version is called.
    FOwnsObjects = TBVXAuthorizations::OwnsObjects();
}

std::string TBVXAuthorizations::GetTypeName() const {
    return "authorization";
}

bool TBVXAuthorizations::OwnsObjects() const {
    // The users and roles belong to their own lists; owning them here as well would free them
    // twice.
    return false;
}

TBVXAuthorization* TBVXAuthorizations::FindAuthorization(const std::string& AName, bool MustExist) {
    // The result may be a user or a role. The cross-checks of the two lists keep a name from
    // standing for both.
    return static_cast<TBVXAuthorization*>(FindByName(AName, MustExist));
}

}  // namespace dbengine
