// Database entries of the configuration: files, catalog storage, privileges
// and their image.
#include "dbengine/catalog/databases.h"

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/foundation/collations.h"

namespace dbengine {

namespace {

// The object lock covers bytes 4096 to 8191. The transaction bytes start at 16789505 and run for
// 4096, so they end at 16793600, one byte before the table read/write range. Changing one start or
// length means checking the others, or two lock kinds would collide.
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

// The configuration's catalog notification Hook with Database, when set.
void Notify(const std::function<void(TBVXDatabaseContainer*)>& Hook,
            TBVXDatabaseContainer* Database) {
    // An empty std::function throws when called, so a configuration that sets no hook is simply
    // skipped.
    if (Hook) Hook(Database);
}

// The tables of the current transaction of the entry's loaded catalog;
// nullptr while no catalog is loaded.
TBVXReferencedTables* TransactionTablesOf(const TBVXDatabaseContainer& Database) {
    // The result is borrowed from the default schema and can also be null when that schema holds
    // no transaction list.
    if (!Database.Catalog || !Database.Catalog->DefaultSchema) return nullptr;
    return Database.Catalog->DefaultSchema->TransactionTables.get();
}

// Step applied to every table of the current transaction.
template <class Step>
void ForTransactionTables(const TBVXDatabaseContainer& Database, Step step) {
    // The list is looked up again on every call, so a step reaches the tables that belong to the
    // transaction at that moment. The loop runs forward by index, so a step must not remove
    // tables, or the next one would be passed over.
    TBVXReferencedTables* tables = TransactionTablesOf(Database);
    if (!tables) return;
    for (int32_t i = 0; i < tables->Count; ++i)
        step(*static_cast<TBVXBaseTable*>(tables->Items[static_cast<size_t>(i)]));
}

}  // namespace

const TBVXConfigObject::ClassRef& TBVXDatabaseContainer::ClassType() {
    // Built once, on the first call, and linked to the parent's class reference. The factory takes
    // only a configuration, which is why the one-argument constructor has to exist.
    static const ClassRef ref(
        "TBVXDatabaseContainer", &TBVXPrivilegedConfigObject::ClassType(),
        platform::MakeFactory<TBVXDatabaseContainer, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXDatabaseContainer::TBVXDatabaseContainer(TBVXConfig* ARoot)
    : TBVXDatabaseContainer(ARoot, nullptr) {}

// The one-argument constructor comes through here with a null owner, so every new entry gets its
// database privilege set in this one place.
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

// Works as a pair with LockLength: both switches must group the kinds alike. Kinds 1 and 2 share
// one range, as do 3 and 4; kind 5 gives 16789505 with a length of 4096. Any other kind gives
// offset 0 and length 0.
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
    // A source of another class passes on only what the base copies. The fields are set directly
    // rather than through the setters, so this block makes no Changed call, and it leaves Catalog
    // alone.
    if (const auto* source = dynamic_cast<const TBVXDatabaseContainer*>(&Source)) {
        Path = source->Path;
        InMemory = source->InMemory;
        EncryptedCatalog = source->EncryptedCatalog;
        Setting32 = source->Setting32;
        DefaultCollation = source->DefaultCollation;
    }
}

// The order of the writes is the image format: LoadFromStream reads the same fields in the same
// sequence, so a new field has to be added to both, with a version test on the reading side.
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
    // An image at version 10600 or below has no such byte, and reading one would shift every later
    // field. The flag then keeps the value it had before loading.
    if (GetVersion() > kEncryptedCatalogAfter) EncryptedCatalog = Stream.ReadBoolean();
    Setting32 = Stream.ReadInteger();
    // The collation comes last and is read from version 20400 on; for an older image the field
    // stays as it was.
    if (GetVersion() >= 20400) DefaultCollation = Stream.ReadInteger();
}

void TBVXDatabaseContainer::GrantAllPrivileges(const TBVXUser* Grantor,
                                               const TBVXAuthorization& Grantee) {
    // Each privilege is granted by its own call, so one missing from this list is not granted
    // here.
    for (int32_t i : {piSelect, piCreate, piAlter, piDrop, piMaintain, piBackup, piRestore})
        Grant(Grantor, Grantee, i);
}

void TBVXDatabaseContainer::GrantStandardPrivileges(const TBVXUser* Grantor,
                                                    const TBVXAuthorization& Grantee) {
    Grant(Grantor, Grantee, piSelect);
}

void TBVXDatabaseContainer::ReportReferenceTo(TBVXConfigObject& Target) {
    TBVXPrivilegedConfigObject::ReportReferenceTo(Target);
    TBVXConfig* config = Root;
    // Sent before the try block: if this hook throws, no end notification follows. The catalog is
    // tested only afterwards, so the hook has the chance to load it.
    if (config) Notify(config->CatalogReadStarting, this);
    try {
        if (!Catalog) RaiseCatalogNotRead();
        Catalog->ReportReferencesTo(Target);
    } catch (...) {
        // The end notification goes out on failure too, and the error then passes to the caller,
        // unlike in UpdateCatalog. The call on the success path sits outside the try block, so it
        // cannot be sent twice.
        if (config) Notify(config->CatalogReadEnded, this);
        throw;
    }
    if (config) Notify(config->CatalogReadEnded, this);
}

void TBVXDatabaseContainer::RenameReferenceTo(TBVXConfigObject& Target,
                                              const std::string& NewName) {
    TBVXPrivilegedConfigObject::RenameReferenceTo(Target, NewName);
    // The base step above runs outside UpdateCatalog, so its errors reach the caller, while a
    // failure in the catalog part ends in a notification.
    UpdateCatalog([&] { Catalog->RenameReferencesTo(Target, NewName); });
}

void TBVXDatabaseContainer::DropReferenceTo(TBVXConfigObject& Target) {
    TBVXPrivilegedConfigObject::DropReferenceTo(Target);
    UpdateCatalog([&] { Catalog->DropReferencesTo(Target); });
}

// Change may use Catalog without a test, because it runs only after the null check. An exception
// from the starting hook, the check, Change or the ended hook leads to CatalogUpdateFailed and a
// normal return, so callers cannot tell from the call that the update failed.
void TBVXDatabaseContainer::UpdateCatalog(const std::function<void()>& Change) {
    TBVXConfig* config = Root;
    try {
        if (config) Notify(config->CatalogUpdateStarting, this);
        if (!Catalog) RaiseCatalogNotRead();
        Change();
        if (config) Notify(config->CatalogUpdateEnded, this);
    } catch (...) {
        // The failure stays with this database: the caller goes on with the
        // others.
        if (config) Notify(config->CatalogUpdateFailed, this);
    }
}

void TBVXDatabaseContainer::SetLockState(uint8_t Kind) {
    TBVXPrivilegedConfigObject::SetLockState(Kind);
    // Only kinds 4 and 5 are passed on to the transaction's tables. Kind 3 stays with the database
    // entry, although it shares its byte range with kind 4. ClearLockState must use the same test
    // to undo what was set here.
    if (Kind != 4 && Kind != 5) return;
    ForTransactionTables(*this, [Kind](TBVXBaseTable& Table) { Table.SetLockState(Kind); });
}

void TBVXDatabaseContainer::ClearLockState(uint8_t Kind) {
    TBVXPrivilegedConfigObject::ClearLockState(Kind);
    if (Kind != 4 && Kind != 5) return;
    ForTransactionTables(*this, [Kind](TBVXBaseTable& Table) { Table.ClearLockState(Kind); });
}

// Tables are counted along with the database. DecLockCount walks the list afresh, so the counts
// balance only if the list holds the same tables at both calls.
void TBVXDatabaseContainer::IncLockCount() {
    TBVXPrivilegedConfigObject::IncLockCount();
    ForTransactionTables(*this, [](TBVXBaseTable& Table) { Table.IncLockCount(); });
}

void TBVXDatabaseContainer::DecLockCount() {
    TBVXPrivilegedConfigObject::DecLockCount();
    ForTransactionTables(*this, [](TBVXBaseTable& Table) { Table.DecLockCount(); });
}

void TBVXDatabaseContainer::SetInTransaction() {
    TBVXPrivilegedConfigObject::SetInTransaction();
    ForTransactionTables(*this, [](TBVXBaseTable& Table) { Table.SetInTransaction(); });
}

void TBVXDatabaseContainer::ClearInTransaction() {
    // The tables leave the transaction before the database does, the reverse of SetInTransaction.
    ForTransactionTables(*this, [](TBVXBaseTable& Table) { Table.ClearInTransaction(); });
    TBVXPrivilegedConfigObject::ClearInTransaction();
}

void TBVXDatabaseContainer::RaiseCatalogNotRead() {
    RaiseMetadataError("The catalog was not read properly", 0, 0);
    // Guarantees that control never comes back from here, even if the raiser above returns.
    // ReportReferenceTo and UpdateCatalog depend on this, since they use Catalog right after the
    // check.
    RaiserReturned();
}

void TBVXDatabaseContainer::SetPath(const std::string& Value) {
    // The comparison ignores case, so a path that differs only in case counts as unchanged: the
    // old spelling stays and Changed is not called.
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
        &TBVXDatabaseContainers::GetSystemTableName, &TBVXDatabaseContainers::DefineSystemTable);
    return ref;
}

std::string TBVXDatabaseContainers::GetSystemTableName() {
    return "Databases";
}

void TBVXDatabaseContainers::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // Setting32 is streamed but has no column here, while CatalogVersion has a column although
    // SaveToStream above does not write it.
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"Attributes", icClob},
                            {"Path", icVarChar, 255},
                            {"InMemory", icBoolean},
                            {"EncryptedCatalog", icBoolean},
                            {"DefaultCollation", icVarChar, 40},
                            {"CatalogVersion", icDecimal, 2}},
                           {"Name"});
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
    // There is no range check here, so Index must lie between 0 and Count - 1; -1 would turn into
    // a huge unsigned index.
    return static_cast<TBVXDatabaseContainer*>(Items[static_cast<size_t>(Index)]);
}

TBVXDatabaseContainer* TBVXDatabaseContainers::FindDatabase(const std::string& AName,
                                                            bool MustExist) {
    // The unchecked cast relies on CreateItem and CreateItemFor, which both make
    // TBVXDatabaseContainer objects.
    return static_cast<TBVXDatabaseContainer*>(FindByName(AName, MustExist));
}

}  // namespace dbengine
