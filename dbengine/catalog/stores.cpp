// Stores: their settings with defaults, the statements' order of setting
// them, privileges and image.
#include "dbengine/catalog/stores.h"

#include "dbengine/catalog/information.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/enginemanager.h"

namespace dbengine {

namespace {

// Start of the store lock regions and the width of each. LockIndex 0 covers 33562626 to 33566721,
// and LockIndex 1 begins at 33566722, so neighbouring stores never overlap.
constexpr int64_t kStoreLockBase = 33562626;
constexpr int64_t kLockSlotSize = 4096;

// Stores Value in Field and reports the change only when they differ; texts
// are compared ignoring case.
template <class T>
void Change(TBVXStore& Store, T& Field, const T& Value) {
    // Setting a value that is already there does nothing, so DefineStore can run through all its
    // setters and only real differences are reported through Changed.
    if (Field == Value) return;
    Field = Value;
    Store.Changed(true);
}

void ChangeText(TBVXStore& Store, std::string& Field, const std::string& Value) {
    if (SameTextCI(Field, Value)) return;
    Field = Value;
    Store.Changed(true);
}

}  // namespace

const TBVXConfigObject::ClassRef& TBVXStore::ClassType() {
    // The reference is built on the first call and shared afterwards. The factory creates a store
    // from the configuration alone, which is why the constructor with one parameter must stay.
    static const ClassRef ref("TBVXStore", &TBVXPrivilegedConfigObject::ClassType(),
                              platform::MakeFactory<TBVXStore, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXStore::TBVXStore(TBVXConfig* ARoot) : TBVXStore(ARoot, nullptr) {}

// The other constructor arrives here with a null owner, so setup common to both belongs in this
// body.
TBVXStore::TBVXStore(TBVXConfig* ARoot, const TBVXUser* AOwner)
    : TBVXPrivilegedConfigObject(ARoot, AOwner), Signature(BVX_DEFAULT_SIGNATURE) {
    // Ownership of the privileges object passes to the base, which needs it in place before
    // GrantAllPrivileges or GrantStandardPrivileges is called.
    UsePrivileges(std::make_unique<TBVXStorePrivileges>(ARoot));
}

std::string TBVXStore::GetTypeName() const {
    return "store";
}

// Kinds 1 and 2 answer the same region, so they contend for the same bytes. With LockIndex 3 the
// offset is 33562626 + 4096 * 3 = 33574914. The slot size is 64 bits wide, so the product is too.
// For other kinds both offset and length are 0.
int64_t TBVXStore::LockOffset(uint8_t Kind) const {
    return (Kind == 1 || Kind == 2) ? kStoreLockBase + kLockSlotSize * LockIndex : 0;
}

// The test on Kind must stay the same as in LockOffset, or an offset would come with the wrong
// length.
int64_t TBVXStore::LockLength(uint8_t Kind) const {
    return (Kind == 1 || Kind == 2) ? kLockSlotSize : 0;
}

void TBVXStore::Assign(const TBVXConfigObject& Source) {
    TBVXPrivilegedConfigObject::Assign(Source);
    const auto* s = dynamic_cast<const TBVXStore*>(&Source);
    // A source of another class leaves the settings below untouched.
    if (!s) return;
    // The fields are written directly and not through the setters, so these copies do not call
    // Changed. LockIndex is not among them: the target keeps its own lock region and does not
    // share the source's.
    StoreType = s->StoreType;
    Path = s->Path;
    LocalFlag = s->LocalFlag;
    Address = s->Address;
    Host = s->Host;
    Port = s->Port;
    Service = s->Service;
    Signature = s->Signature;
    Encrypted = s->Encrypted;
    EncryptionPassword = s->EncryptionPassword;
    Compression = s->Compression;
    Timeout = s->Timeout;
    Ping = s->Ping;
    PingInterval = s->PingInterval;
    UserName = s->UserName;
    Password = s->Password;
    RemoteStore = s->RemoteStore;
}

void TBVXStore::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXPrivilegedConfigObject::SaveToStream(Stream, StructureOnly);
    // The fields follow each other without tags, so their order and types are the format.
    // LoadFromStream must read exactly this sequence, and a field added to one must be added at
    // the same place in the other. StructureOnly affects only the inherited part.
    Stream.WriteInteger(StoreType);
    Stream.WriteString(Path);
    Stream.WriteBoolean(LocalFlag);
    Stream.WriteString(Address);
    Stream.WriteString(Host);
    Stream.WriteInteger(Port);
    Stream.WriteString(Service);
    Stream.WriteString(Signature);
    Stream.WriteBoolean(Encrypted);
    Stream.WriteString(EncryptionPassword);
    Stream.WriteInteger(Compression);
    Stream.WriteInteger(Timeout);
    Stream.WriteBoolean(Ping);
    Stream.WriteInteger(PingInterval);
    Stream.WriteString(UserName);
    Stream.WriteString(Password);
    Stream.WriteString(RemoteStore);
    Stream.WriteInteger(LockIndex);
}

void TBVXStore::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXPrivilegedConfigObject::LoadFromStream(Stream);
    // As in Assign, the fields are filled without the setters, so reading these settings does not
    // call Changed.
    StoreType = Stream.ReadInteger();
    Stream.ReadString(Path);
    LocalFlag = Stream.ReadBoolean();
    Stream.ReadString(Address);
    Stream.ReadString(Host);
    Port = Stream.ReadInteger();
    Stream.ReadString(Service);
    Stream.ReadString(Signature);
    Encrypted = Stream.ReadBoolean();
    Stream.ReadString(EncryptionPassword);
    Compression = Stream.ReadInteger();
    Timeout = Stream.ReadInteger();
    Ping = Stream.ReadBoolean();
    PingInterval = Stream.ReadInteger();
    Stream.ReadString(UserName);
    Stream.ReadString(Password);
    Stream.ReadString(RemoteStore);
    // Unlike Assign, the image does carry the lock index, so a loaded store returns to the region
    // it had when saved.
    LockIndex = Stream.ReadInteger();
}

void TBVXStore::GrantAllPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) {
    // Each privilege is granted by a call of its own; a new kind of store privilege has to be
    // added to this list to be part of the full set.
    for (int32_t i : {piSelect, piCreate, piAlter, piDrop}) Grant(Grantor, Grantee, i);
}

void TBVXStore::GrantStandardPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) {
    Grant(Grantor, Grantee, piSelect);
}

std::string TBVXStore::GetStoreTypeName() const {
    switch (StoreType) {
        case BVX_STORE_LOCAL:
            return "Local";
        case BVX_STORE_REMOTE:
            return "Remote";
        // An unknown type gives an empty text and raises nothing.
        default:
            return std::string();
    }
}

// The setters each touch one field only. Rules between fields, such as Address against Host or
// Port against Service, are kept by DefineStore, so code that calls a setter directly must clear
// the counterpart itself.
void TBVXStore::SetStoreType(int32_t Value) {
    Change(*this, StoreType, Value);
}
void TBVXStore::SetPath(const std::string& Value) {
    ChangeText(*this, Path, Value);
}
void TBVXStore::SetLocalFlag(bool Value) {
    Change(*this, LocalFlag, Value);
}
void TBVXStore::SetAddress(const std::string& Value) {
    ChangeText(*this, Address, Value);
}
void TBVXStore::SetHost(const std::string& Value) {
    ChangeText(*this, Host, Value);
}
void TBVXStore::SetPort(int32_t Value) {
    Change(*this, Port, Value);
}
void TBVXStore::SetService(const std::string& Value) {
    ChangeText(*this, Service, Value);
}
void TBVXStore::SetSignature(const std::string& Value) {
    ChangeText(*this, Signature, Value);
}
void TBVXStore::SetEncrypted(bool Value) {
    Change(*this, Encrypted, Value);
}
void TBVXStore::SetEncryptionPassword(const std::string& Value) {
    ChangeText(*this, EncryptionPassword, Value);
}
void TBVXStore::SetCompression(int32_t Value) {
    Change(*this, Compression, Value);
}
void TBVXStore::SetTimeout(int32_t Value) {
    Change(*this, Timeout, Value);
}
void TBVXStore::SetPing(bool Value) {
    Change(*this, Ping, Value);
}
void TBVXStore::SetPingInterval(int32_t Value) {
    Change(*this, PingInterval, Value);
}
void TBVXStore::SetUserName(const std::string& Value) {
    ChangeText(*this, UserName, Value);
}
void TBVXStore::SetPassword(const std::string& Value) {
    ChangeText(*this, Password, Value);
}
void TBVXStore::SetRemoteStore(const std::string& Value) {
    ChangeText(*this, RemoteStore, Value);
}
// LockOffset works from the current index, so after a change it no longer answers the region that
// was locked under the old one.
void TBVXStore::SetLockIndex(int32_t Value) {
    Change(*this, LockIndex, Value);
}

void DefineStore(TBVXStore& Store, const TBVXStoreDefinition& D) {
    // A path alone decides that the store is local, and whatever else the definition holds is then
    // ignored. Remote settings from an earlier definition stay in their fields.
    if (!D.Path.empty()) {
        Store.SetStoreType(BVX_STORE_LOCAL);
        Store.SetLocalFlag(false);
        Store.SetPath(D.Path);
        return;
    }
    Store.SetStoreType(BVX_STORE_REMOTE);
    // Address wins when both are given, and the one not used is cleared so that a single way to
    // reach the server remains. When neither is given, both keep their present values.
    if (!D.Address.empty()) {
        Store.SetAddress(D.Address);
        Store.SetHost(std::string());
    } else if (!D.Host.empty()) {
        Store.SetHost(D.Host);
        Store.SetAddress(std::string());
    }
    // A negative port means none was given, while 0 counts as given. Port wins over Service: port
    // 0 with a service name stores 0 and clears the service, whereas port -1 with that name stores
    // the name and sets the port to 0.
    if (D.Port >= 0) {
        Store.SetPort(D.Port);
        Store.SetService(std::string());
    } else if (!D.Service.empty()) {
        Store.SetService(D.Service);
        Store.SetPort(0);
    }
    // From here on nothing keeps its old value for being left out: a setting is taken from the
    // definition or goes back to its default.
    Store.SetSignature(D.Signature);
    // The presence of a password is what turns encryption on; there is no separate switch in this
    // function.
    if (!D.EncryptionPassword.empty()) {
        Store.SetEncrypted(true);
        Store.SetEncryptionPassword(D.EncryptionPassword);
    } else {
        Store.SetEncrypted(false);
        Store.SetEncryptionPassword(BVX_DEFAULT_ENCRYPTION_PASSWORD);
    }
    // Only negative values stand for the default, so a compression or timeout of 0 is kept as 0.
    Store.SetCompression(D.Compression >= 0 ? D.Compression : BVX_DEFAULT_STORE_COMPRESSION);
    Store.SetTimeout(D.Timeout >= 0 ? D.Timeout : BVX_DEFAULT_STORE_TIMEOUT);
    // The interval doubles as the switch for Ping: 0 turns it on with an interval of 0, and -1
    // turns it off and puts the default interval back.
    if (D.PingInterval >= 0) {
        Store.SetPing(true);
        Store.SetPingInterval(D.PingInterval);
    } else {
        Store.SetPing(false);
        Store.SetPingInterval(BVX_DEFAULT_STORE_PING_INTERVAL);
    }
    Store.SetUserName(D.UserName);
    Store.SetPassword(D.Password);
    Store.SetRemoteStore(D.RemoteStore);
}

// ---------------------------------------------------------------------------
// TBVXStores and TBVXStoreFiles

const TBVXConfigObjectsClassRef& TBVXStores::ClassType() {
    // Besides the factory, the reference carries the name and the definition of the system table
    // as function pointers, so both can be had without a list object.
    static const TBVXConfigObjectsClassRef ref(
        "TBVXStores", &TBVXPrivilegedConfigObjects::ClassType(),
        platform::MakeFactory<TBVXStores, TBVXConfigObject, TBVXConfig*>(),
        &TBVXStores::GetSystemTableName, &TBVXStores::DefineSystemTable);
    return ref;
}

std::string TBVXStores::GetSystemTableName() {
    return "Stores";
}

void TBVXStores::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // LocalFlag and LockIndex have no column, so they do not show in this table. The password and
    // signature columns are case-sensitive, unlike the other VarChar columns.
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"Attributes", icClob},
                            {"Type", icVarChar, 15},
                            {"Path", icVarChar, 255},
                            {"Address", icVarChar, 16},
                            {"Host", icVarChar, 60},
                            {"Port", icInteger},
                            {"Service", icVarChar, 60},
                            {"UserName", icVarChar, 40},
                            {"Password", icCaseSensitiveVarChar, 60},
                            {"RemoteStore", icVarChar, 40},
                            {"Signature", icCaseSensitiveVarChar, 60},
                            {"Encrypted", icBoolean},
                            {"EncryptionPassword", icCaseSensitiveVarChar, 60},
                            {"Compression", icInteger},
                            {"Timeout", icInteger},
                            {"Ping", icBoolean},
                            {"PingInterval", icInteger}},
                           {"Name"});
}

TBVXStores::TBVXStores(TBVXConfig* ARoot) : TBVXPrivilegedConfigObjects(ARoot) {}

std::string TBVXStores::GetTypeName() const {
    return "store";
}

int32_t TBVXStores::MaxCount() const {
    // This limits the number of stores and only happens to equal kLockSlotSize, which is a width
    // in the lock range; changing one does not call for changing the other.
    return 4096;
}

// Items made here have no owner; CreateItemFor is the way to create one for a user.
std::unique_ptr<TBVXConfigObject> TBVXStores::CreateItem() {
    return std::make_unique<TBVXStore>(Root);
}

std::unique_ptr<TBVXPrivilegedConfigObject> TBVXStores::CreateItemFor(const TBVXUser* Owner) {
    return std::make_unique<TBVXStore>(Root, Owner);
}

TBVXStore* TBVXStores::Item(int32_t Index) const {
    // The index is not checked, so the caller must keep it from 0 to one below the number of
    // items.
    return static_cast<TBVXStore*>(Items[static_cast<size_t>(Index)]);
}

TBVXStore* TBVXStores::FindStore(const std::string& AName, bool MustExist) {
    // A null result passes through the cast unchanged.
    return static_cast<TBVXStore*>(FindByName(AName, MustExist));
}

const TBVXConfigObjectsClassRef& TBVXStoreFiles::ClassType() {
    // The parent class here is the plain object list, not the privileged one that TBVXStores
    // builds on.
    static const TBVXConfigObjectsClassRef ref(
        "TBVXStoreFiles", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXStoreFiles, TBVXConfigObject, TBVXConfig*>(),
        &TBVXStoreFiles::GetSystemTableName, &TBVXStoreFiles::DefineSystemTable);
    return ref;
}

std::string TBVXStoreFiles::GetSystemTableName() {
    return "Files";
}

void TBVXStoreFiles::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // Only the name, times and size have columns. What ReadStoreFileHeader takes from a backup or
    // update header, such as the description or the tables, is not part of this table.
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 255},
                            {"CreatedOn", icTimestamp},
                            {"ModifiedOn", icTimestamp},
                            {"Size", icBigInt}},
                           {"Name", "CreatedOn", "ModifiedOn"});
}

TBVXStoreFiles::TBVXStoreFiles(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

}  // namespace dbengine
