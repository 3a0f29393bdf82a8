// Database entries of the configuration: files, catalog storage, privileges
// and their image.
#include "dbengine/catalog/databases.h"

#include "dbengine/foundation/collations.h"

namespace dbengine {

namespace {

constexpr int64_t kDatabaseObjectLock = 4096;
constexpr int64_t kDatabaseObjectLockLength = 4096;
constexpr int64_t kTablesReadWriteStart = 16793601;
constexpr int64_t kTablesReadWriteLength = 16777216;  // 4,096 tables of 4,096 bytes
constexpr int64_t kTablesTransactionStart = 16789505;
constexpr int64_t kTablesTransactionLength = 4096;  // one byte per table

// Images newer than 1.06 carry the catalog's encryption flag.
constexpr int64_t kEncryptedCatalogAfter = 10600;

// An overridden raiser must raise; one that returns is reported as a fault.
[[noreturn]] void RaiserReturned() {
    throw platform::Exception("An error raiser of the configuration returned");
}

}  // namespace

const TBVXConfigObject::ClassRef& TBVXDatabaseContainer::ClassType() {
    static const ClassRef ref(
        "TBVXDatabaseContainer", &TBVXPrivilegedConfigObject::ClassType(),
        platform::MakeFactory<TBVXDatabaseContainer, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXDatabaseContainer::TBVXDatabaseContainer(TBVXConfig* ARoot)
    : TBVXDatabaseContainer(ARoot, nullptr) {}

TBVXDatabaseContainer::TBVXDatabaseContainer(TBVXConfig* ARoot, const TBVXUser* AOwner)
    : TBVXPrivilegedConfigObject(ARoot, AOwner) {
    UsePrivileges(std::make_unique<TBVXDatabasePrivileges>(ARoot));
}

std::string TBVXDatabaseContainer::GetTypeName() const {
    return "database";
}

std::string TBVXDatabaseContainer::GetParentName() const {
    return std::string();
}

std::string TBVXDatabaseContainer::GetParentTypeName() const {
    return std::string();
}

int64_t TBVXDatabaseContainer::LockOffset(uint8_t Kind) const {
    switch (Kind) {
        case 1:
        case 2:
            return kDatabaseObjectLock;
        case 3:
        case 4:
            return kTablesReadWriteStart;
        case 5:
            return kTablesTransactionStart;
        default:
            return 0;
    }
}

int64_t TBVXDatabaseContainer::LockLength(uint8_t Kind) const {
    switch (Kind) {
        case 1:
        case 2:
            return kDatabaseObjectLockLength;
        case 3:
        case 4:
            return kTablesReadWriteLength;
        case 5:
            return kTablesTransactionLength;
        default:
            return 0;
    }
}

void TBVXDatabaseContainer::Assign(const TBVXConfigObject& Source) {
    TBVXPrivilegedConfigObject::Assign(Source);
    if (const auto* source = dynamic_cast<const TBVXDatabaseContainer*>(&Source)) {
        Path = source->Path;
        InMemory = source->InMemory;
        EncryptedCatalog = source->EncryptedCatalog;
        Setting32 = source->Setting32;
        DefaultCollation = source->DefaultCollation;
    }
}

void TBVXDatabaseContainer::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXPrivilegedConfigObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteString(Path);
    Stream.WriteBoolean(InMemory);
    Stream.WriteBoolean(EncryptedCatalog);
    Stream.WriteInteger(Setting32);
    Stream.WriteInteger(DefaultCollation);
}

void TBVXDatabaseContainer::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXPrivilegedConfigObject::LoadFromStream(Stream);
    Stream.ReadString(Path);
    InMemory = Stream.ReadBoolean();
    if (GetVersion() > kEncryptedCatalogAfter) EncryptedCatalog = Stream.ReadBoolean();
    Setting32 = Stream.ReadInteger();
    if (GetVersion() >= 20400) DefaultCollation = Stream.ReadInteger();
}

void TBVXDatabaseContainer::GrantAllPrivileges(const TBVXUser* Grantor,
                                               const TBVXAuthorization& Grantee) {
    for (int32_t i : {piSelect, piCreate, piAlter, piDrop, piMaintain, piBackup, piRestore})
        Grant(Grantor, Grantee, i);
}

void TBVXDatabaseContainer::GrantStandardPrivileges(const TBVXUser* Grantor,
                                                    const TBVXAuthorization& Grantee) {
    Grant(Grantor, Grantee, piSelect);
}

void TBVXDatabaseContainer::RaiseCatalogNotRead() {
    RaiseMetadataError("The catalog was not read properly", 0, 0);
    RaiserReturned();
}

void TBVXDatabaseContainer::SetPath(const std::string& Value) {
    if (SameTextCI(Path, Value)) return;
    Path = Value;
    Changed(true);
}

void TBVXDatabaseContainer::SetInMemory(bool Value) {
    if (InMemory == Value) return;
    InMemory = Value;
    Changed(true);
}

void TBVXDatabaseContainer::SetEncryptedCatalog(bool Value) {
    if (EncryptedCatalog == Value) return;
    EncryptedCatalog = Value;
    Changed(true);
}

void TBVXDatabaseContainer::SetDefaultCollation(int32_t Value) {
    if (DefaultCollation == Value) return;
    DefaultCollation = Value;
    Changed(true);
}

// ---------------------------------------------------------------------------
// TBVXDatabaseContainers

const TBVXConfigObjectsClassRef& TBVXDatabaseContainers::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXDatabaseContainers", &TBVXPrivilegedConfigObjects::ClassType(),
        platform::MakeFactory<TBVXDatabaseContainers, TBVXConfigObject, TBVXConfig*>(),
        &TBVXDatabaseContainers::GetSystemTableName);
    return ref;
}

std::string TBVXDatabaseContainers::GetSystemTableName() {
    return "Databases";
}

TBVXDatabaseContainers::TBVXDatabaseContainers(TBVXConfig* ARoot)
    : TBVXPrivilegedConfigObjects(ARoot) {}

std::string TBVXDatabaseContainers::GetTypeName() const {
    return "database";
}

std::string TBVXDatabaseContainers::GetParentName() const {
    return std::string();
}

std::string TBVXDatabaseContainers::GetParentTypeName() const {
    return std::string();
}

int32_t TBVXDatabaseContainers::MaxCount() const {
    return 4096;
}

std::unique_ptr<TBVXConfigObject> TBVXDatabaseContainers::CreateItem() {
    return std::make_unique<TBVXDatabaseContainer>(Root);
}

std::unique_ptr<TBVXPrivilegedConfigObject> TBVXDatabaseContainers::CreateItemFor(
    const TBVXUser* Owner) {
    return std::make_unique<TBVXDatabaseContainer>(Root, Owner);
}

TBVXDatabaseContainer* TBVXDatabaseContainers::Item(int32_t Index) const {
    return static_cast<TBVXDatabaseContainer*>(Items[static_cast<size_t>(Index)]);
}

TBVXDatabaseContainer* TBVXDatabaseContainers::FindDatabase(const std::string& AName,
                                                            bool MustExist) {
    return static_cast<TBVXDatabaseContainer*>(FindByName(AName, MustExist));
}

}  // namespace dbengine
