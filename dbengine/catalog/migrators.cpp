// Migrators: the operations over a migrator module's entry points.
#include "dbengine/catalog/migrators.h"

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/params.h"
#include "platform/system/strings.h"

namespace dbengine {

// The reference is a function-local static, so it is built once, on the first call, and the call
// to the parent's ClassType() builds the parent's reference first. A namespace-scope object would
// instead depend on the order in which source files are initialised.
const TBVXConfigObject::ClassRef& TBVXMigrator::ClassType() {
    static const ClassRef ref("TBVXMigrator", &TBVXConfigObject::ClassType(),
                              platform::MakeFactory<TBVXMigrator, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

// Params is allocated here and belongs to the migrator, so GetParams and SetParams can dereference
// it without a check. No module is opened at this point; that waits for the first operation.
TBVXMigrator::TBVXMigrator(TBVXConfig* ARoot)
    : TBVXConfigObject(ARoot), Params(std::make_unique<TBVXParamValues>()) {}

// A destructor is noexcept by default, so an exception leaving it would end the program. That is
// why it does not use the same closing function as Close.
TBVXMigrator::~TBVXMigrator() {
    CloseModuleInstanceQuietly(Module, Instance);
}

std::string TBVXMigrator::GetTypeName() const {
    return "migrator";
}

// A source of another class hands over only what the base Assign copies, since the cast then gives
// null. Params and an open module instance are not carried across by this override.
void TBVXMigrator::Assign(const TBVXConfigObject& Source) {
    TBVXConfigObject::Assign(Source);
    if (const auto* source = dynamic_cast<const TBVXMigrator*>(&Source))
        ModuleName = source->ModuleName;
}

// Only the module name decides, with letter case ignored: "CsvIn" equals "CSVIN". The base class
// is not asked, so two migrators with different names but the same module count as equal, and an
// object of another class is unequal.
bool TBVXMigrator::Equals(const TBVXConfigObject& Other) const {
    const auto* other = dynamic_cast<const TBVXMigrator*>(&Other);
    return other && SameTextCI(ModuleName, other->ModuleName);
}

// The base part comes first and the module name after it, and LoadFromStream must read in exactly
// this order. StructureOnly affects at most the base part; the module name is written either way.
void TBVXMigrator::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXConfigObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteString(ModuleName);
}

// A field added to SaveToStream has to be added here at the same place, or every later read from
// the stream starts at the wrong position.
void TBVXMigrator::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXConfigObject::LoadFromStream(Stream);
    Stream.ReadString(ModuleName);
}

void TBVXMigrator::ReportReferenceTo(TBVXConfigObject& Target) {
    ReportModuleReference(*this, ModuleName, Target);
}

// The module is held by name and not by pointer, so a renamed module has to reach this string too;
// otherwise GetModule would go on looking for the old name.
void TBVXMigrator::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    RenameModuleReference(*this, ModuleName, Target, NewName);
}

// Looks the module up by name on each call and does not use the Module field, so it needs no
// earlier Open.
TBVXModule& TBVXMigrator::GetModule() const {
    return FindModuleOf(*this, ModuleName);
}

// The operations below start with this call and then use Module unchecked, so it must either leave
// Module and Instance set or raise. They do not close afterwards, so it is regularly called while
// an instance is already open.
void TBVXMigrator::Open() {
    OpenModuleInstance(*this, ModuleName, BVX_MODULE_MIGRATOR, Module, Instance);
}

// The migrator stays usable after this, because the next operation opens it again. The values in
// Params are not part of the instance and remain.
void TBVXMigrator::Close() {
    CloseModuleInstance(Module, Instance);
}

// The result lands in the migrator's own Params, where SetParams later takes the values from;
// nothing is returned to the caller.
void TBVXMigrator::GetParams() {
    Open();
    Module->GetParams(Instance, *Params);
}

void TBVXMigrator::SetParams() {
    Open();
    Module->SetParams(Instance, *Params);
}

namespace {

// The list replaced by the module's text, one name per line.
void SetNames(platform::TStrings& List, const std::string& Text) {
    // Emptied first so that nothing the caller left in the list remains, even when the module's
    // text is empty.
    List.Clear();
    List.SetText(Text);
}

}  // namespace

// The module is called before SetNames runs, so a failure in the call leaves the caller's list as
// it was. The two null pointers stand for the name arguments, which this entry point does not
// need.
void TBVXMigrator::GetTableNames(platform::TStrings& List) {
    Open();
    SetNames(List,
             Module->CallForText(Instance, TBVXModuleEntry::GetBVXTableNames, nullptr, nullptr));
}

void TBVXMigrator::GetViewNames(platform::TStrings& List) {
    Open();
    SetNames(List,
             Module->CallForText(Instance, TBVXModuleEntry::GetBVXViewNames, nullptr, nullptr));
}

void TBVXMigrator::GetFunctionNames(platform::TStrings& List) {
    Open();
    SetNames(List,
             Module->CallForText(Instance, TBVXModuleEntry::GetBVXFunctionNames, nullptr, nullptr));
}

void TBVXMigrator::GetProcedureNames(platform::TStrings& List) {
    Open();
    SetNames(List, Module->CallForText(Instance, TBVXModuleEntry::GetBVXProcedureNames, nullptr,
                                       nullptr));
}

// The first name argument now carries the table. It points at the caller's string, so it is good
// only for the length of the call.
void TBVXMigrator::GetIndexNames(const std::string& Table, platform::TStrings& List) {
    Open();
    SetNames(List,
             Module->CallForText(Instance, TBVXModuleEntry::GetBVXIndexNames, &Table, nullptr));
}

void TBVXMigrator::GetTriggerNames(const std::string& Table, platform::TStrings& List) {
    Open();
    SetNames(List,
             Module->CallForText(Instance, TBVXModuleEntry::GetBVXTriggerNames, &Table, nullptr));
}

// The module's text is returned as it comes; it is neither parsed nor executed here.
std::string TBVXMigrator::GetCreateTableStatement(const std::string& Table) {
    Open();
    return Module->CallForText(Instance, TBVXModuleEntry::GetBVXCreateTableStatement, &Table,
                               nullptr);
}

// The table goes first and the index second. Both are plain strings, so swapping them would still
// compile.
std::string TBVXMigrator::GetCreateIndexStatement(const std::string& Table,
                                                  const std::string& Index) {
    Open();
    return Module->CallForText(Instance, TBVXModuleEntry::GetBVXCreateIndexStatement, &Table,
                               &Index);
}

std::string TBVXMigrator::GetCreateTriggerStatement(const std::string& Table,
                                                    const std::string& Trigger) {
    Open();
    return Module->CallForText(Instance, TBVXModuleEntry::GetBVXCreateTriggerStatement, &Table,
                               &Trigger);
}

// With no table involved, the first name argument carries the view's own name; functions and
// procedures below do the same.
std::string TBVXMigrator::GetCreateViewStatement(const std::string& View) {
    Open();
    return Module->CallForText(Instance, TBVXModuleEntry::GetBVXCreateViewStatement, &View,
                               nullptr);
}

std::string TBVXMigrator::GetCreateFunctionStatement(const std::string& Function) {
    Open();
    return Module->CallForText(Instance, TBVXModuleEntry::GetBVXCreateFunctionStatement, &Function,
                               nullptr);
}

std::string TBVXMigrator::GetCreateProcedureStatement(const std::string& Procedure) {
    Open();
    return Module->CallForText(Instance, TBVXModuleEntry::GetBVXCreateProcedureStatement,
                               &Procedure, nullptr);
}

// The result is a number, so this goes through a module method of its own and not through
// CallForText.
int32_t TBVXMigrator::GetRowsToInsert(const std::string& Table) {
    Open();
    return Module->GetRowsToInsert(Instance, Table);
}

// No row number is passed, so any progress through a table's rows can only live in the open
// instance. A Close between two calls would give that instance up.
std::string TBVXMigrator::GetInsertStatement(const std::string& Table) {
    Open();
    return Module->CallForText(Instance, TBVXModuleEntry::GetBVXInsertStatement, &Table, nullptr);
}

// ---------------------------------------------------------------------------
// TBVXMigrators

const TBVXConfigObjectsClassRef& TBVXMigrators::ClassType() {
    // Besides the factory, the reference carries the functions that name and define the list's
    // system table.
    static const TBVXConfigObjectsClassRef ref(
        "TBVXMigrators", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXMigrators, TBVXConfigObject, TBVXConfig*>(),
        &TBVXMigrators::GetSystemTableName, &TBVXMigrators::DefineSystemTable);
    return ref;
}

std::string TBVXMigrators::GetSystemTableName() {
    return "Migrators";
}

// The last list refers to a column of the first by its text, so renaming that column means
// changing both places. The catalog argument is not used.
void TBVXMigrators::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(
        *Table, {{"Name", icVarChar, 40}, {"Description", icClob}, {"ModuleName", icVarChar, 255}},
        {"Name"});
}

TBVXMigrators::TBVXMigrators(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXMigrators::GetTypeName() const {
    return "migrator";
}

// Items made here are TBVXMigrator objects, which the unchecked casts in Item and FindMigrator
// rely on.
std::unique_ptr<TBVXConfigObject> TBVXMigrators::CreateItem() {
    return std::make_unique<TBVXMigrator>(Root);
}

// Index must lie between 0 and the item count less one. There is no check here, and a negative
// value would turn into a huge one when converted to size_t.
TBVXMigrator* TBVXMigrators::Item(int32_t Index) const {
    return static_cast<TBVXMigrator*>(Items[static_cast<size_t>(Index)]);
}

// A null from FindByName stays null through the cast, so callers passing false for MustExist must
// test the result.
TBVXMigrator* TBVXMigrators::FindMigrator(const std::string& AName, bool MustExist) {
    return static_cast<TBVXMigrator*>(FindByName(AName, MustExist));
}

// ---------------------------------------------------------------------------
// The system-table list classes of migrators

const TBVXConfigObjectsClassRef& TBVXMigratorParams::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXMigratorParams", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXMigratorParams, TBVXConfigObject, TBVXConfig*>(),
        &TBVXMigratorParams::GetSystemTableName, &TBVXMigratorParams::DefineSystemTable);
    return ref;
}

std::string TBVXMigratorParams::GetSystemTableName() {
    return "MigratorParams";
}

// No column names the migrator, so a row alone does not tell whose parameter it describes.
// DefaultValue is the one column declared case-sensitive.
void TBVXMigratorParams::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 40},
                            {"Mode", icVarChar, 15},
                            {"Type", icVarChar, 30},
                            {"Collation", icVarChar, 40},
                            {"Length", icInteger},
                            {"Precision", icInteger},
                            {"Scale", icInteger},
                            {"DefaultValue", icCaseSensitiveVarChar, 60},
                            {"OrdinalPos", icInteger}},
                           {"Name"});
}

TBVXMigratorParams::TBVXMigratorParams(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

const TBVXConfigObjectsClassRef& TBVXMigratorTables::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXMigratorTables", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXMigratorTables, TBVXConfigObject, TBVXConfig*>(),
        &TBVXMigratorTables::GetSystemTableName, &TBVXMigratorTables::DefineSystemTable);
    return ref;
}

std::string TBVXMigratorTables::GetSystemTableName() {
    return "MigratorTables";
}

// The tables for views, functions and procedures repeat this single-column definition, so a change
// to the width of Name has to be made in all four to keep them alike.
void TBVXMigratorTables::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(*Table, {{"Name", icVarChar, 40}}, {"Name"});
}

TBVXMigratorTables::TBVXMigratorTables(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

const TBVXConfigObjectsClassRef& TBVXMigratorViews::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXMigratorViews", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXMigratorViews, TBVXConfigObject, TBVXConfig*>(),
        &TBVXMigratorViews::GetSystemTableName, &TBVXMigratorViews::DefineSystemTable);
    return ref;
}

std::string TBVXMigratorViews::GetSystemTableName() {
    return "MigratorViews";
}

void TBVXMigratorViews::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(*Table, {{"Name", icVarChar, 40}}, {"Name"});
}

TBVXMigratorViews::TBVXMigratorViews(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

// The class appears in the factory and in both function references. If this block is copied for a
// new list, a name left over in one of them can still compile and would tie the new class to the
// wrong table.
const TBVXConfigObjectsClassRef& TBVXMigratorFunctions::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXMigratorFunctions", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXMigratorFunctions, TBVXConfigObject, TBVXConfig*>(),
        &TBVXMigratorFunctions::GetSystemTableName, &TBVXMigratorFunctions::DefineSystemTable);
    return ref;
}

std::string TBVXMigratorFunctions::GetSystemTableName() {
    return "MigratorFunctions";
}

void TBVXMigratorFunctions::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(*Table, {{"Name", icVarChar, 40}}, {"Name"});
}

TBVXMigratorFunctions::TBVXMigratorFunctions(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

const TBVXConfigObjectsClassRef& TBVXMigratorProcedures::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXMigratorProcedures", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXMigratorProcedures, TBVXConfigObject, TBVXConfig*>(),
        &TBVXMigratorProcedures::GetSystemTableName, &TBVXMigratorProcedures::DefineSystemTable);
    return ref;
}

std::string TBVXMigratorProcedures::GetSystemTableName() {
    return "MigratorProcedures";
}

// Table is dereferenced at once and must not be null.
void TBVXMigratorProcedures::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(*Table, {{"Name", icVarChar, 40}}, {"Name"});
}

TBVXMigratorProcedures::TBVXMigratorProcedures(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

}  // namespace dbengine
