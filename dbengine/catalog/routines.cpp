// Routines of a catalog: parameters, procedures and functions with their
// bodies, the routines and modules they use, external calls, and their lists.
#include "dbengine/catalog/routines.h"

#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/datatypes.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/params.h"

namespace dbengine {

namespace {

// Implements procedures and functions: parameters and result, a body that is either compiled SQL
// or a call into an external module, and the lists and system tables that show them. A CREATE or
// ALTER token feeds DefineParams, DefineResult and SetExternal. Compiling a body records the
// routines it calls in SelectedFunctions and SelectedProcedures; the walks that report, renumber
// or rename references read these lists and therefore compile first. A concrete class builds its
// body and parameter list through MakeParts in its constructor, and later methods rely on both
// being there. External routines skip compilation and keep a module instance open between calls.
constexpr int64_t kRoutineRegion = 33570817;
// Both the length of one routine's lock region and the distance to the next, so the regions of two
// lock numbers do not overlap.
constexpr int32_t kLockRegionSize = 4096;

// The schema that holds the routine's list; nullptr when unlisted.
TBVXSchema* SchemaOf(const TBVXConfigObject& Object) {
    // The parent is the list and the list's parent is the schema. A list held by some other object
    // fails the cast and gives nullptr as well.
    return Object.Parent ? dynamic_cast<TBVXSchema*>(Object.Parent->Parent) : nullptr;
}

// The routine token of a CREATE or ALTER statement, or Token itself.
const TBVXExprToken* RoutineTokenOf(const TBVXExprToken* Token) {
    if (Token && Token->Kind == TokenKind::tkStatement) return ItemAt(Token, kDefinitionObject);
    return Token;
}

// The parameter mode a parameter token's keyword gives.
int32_t ModeOfToken(const TBVXExprToken& Token) {
    // A parameter written without one of these keywords gets pmNone.
    switch (static_cast<ClauseCode>(Token.Code)) {
        case ClauseCode::ccIn:
            return pmIn;
        case ClauseCode::ccOut:
            return pmOut;
        case ClauseCode::ccInOut:
            return pmInOut;
        default:
            return pmNone;
    }
}

// Param takes the name, type and description of a validated parameter token.
void TypeFromToken(TBVXRoutineParam& Param, const TBVXExprToken& Token) {
    Param.SetName(Token.Name);
    // The type goes first: the setters after it work from DataType, and those for length and
    // collation from SubType too, so another order would apply the values to the previous type.
    Param.SetDataType(Token.DataType);
    Param.SetSubType(Token.SubType);
    Param.SetLength(Token.Length);
    Param.SetScale(Token.Scale);
    Param.SetCollation(Token.Collation);
    // Without a description in the statement the parameter keeps the one it has.
    const TBVXExprToken* description = ItemAt(&Token, kParameterDescription);
    if (description) Param.SetDescription(description->Text);
}

bool Holds(const TBVXConfigObjects& List, int32_t AID) {
    for (int32_t i = 0; i < List.Count; ++i)
        if (List.Items[static_cast<size_t>(i)]->ID == AID) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXRoutineParam
// ---------------------------------------------------------------------------

TBVXRoutineParam::TBVXRoutineParam(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObject(ARoot, ACatalog) {}

std::string TBVXRoutineParam::GetTypeName() const {
    return "routine parameter";
}

// Copies the fields directly and not through the setters, so length, storage size and scale arrive
// as the source has them and are not derived again. A source of another class gives its base part
// alone.
void TBVXRoutineParam::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObject::Assign(Source);
    const auto* source = dynamic_cast<const TBVXRoutineParam*>(&Source);
    if (!source) return;
    Mode = source->Mode;
    DataType = source->DataType;
    SubType = source->SubType;
    Length = source->Length;
    StorageSize = source->StorageSize;
    Scale = source->Scale;
    Collation = source->Collation;
}

bool TBVXRoutineParam::Equals(const TBVXConfigObject& Other) const {
    const auto* other = dynamic_cast<const TBVXRoutineParam*>(&Other);
    return other && Mode == other->Mode && DataType == other->DataType &&
           SubType == other->SubType && Length == other->Length &&
           StorageSize == other->StorageSize && Scale == other->Scale &&
           Collation == other->Collation;
}

void TBVXRoutineParam::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXCatalogObject::SaveToStream(Stream, StructureOnly);
    // This list fixes the stream order. LoadFromStream walks pointers to the same fields in the
    // same order, so a field added to one list needs the same place in the other.
    for (int32_t value : {Mode, DataType, SubType, Length, StorageSize, Scale, Collation})
        Stream.WriteInteger(value);
}

void TBVXRoutineParam::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObject::LoadFromStream(Stream);
    for (int32_t* field : {&Mode, &DataType, &SubType, &Length, &StorageSize, &Scale, &Collation})
        *field = Stream.ReadInteger();
}

void TBVXRoutineParam::SetMode(int32_t Value) {
    StoreChanged(*this, Mode, Value);
}

void TBVXRoutineParam::SetDataType(int32_t Value) {
    // Setting the type it already has returns early, so the present length, scale and collation
    // are kept.
    if (DataType == Value) return;
    ApplyDataType(Value, DataType, SubType, Length, StorageSize, Scale, Collation);
    Changed(true);
}

// ApplyDataSubType may settle on a value other than the one asked for, so the stored value is
// compared with the old one, and a change is reported if they differ. SetLength, SetScale and
// SetCollation work the same way.
void TBVXRoutineParam::SetSubType(int32_t Value) {
    const int32_t old = SubType;
    ApplyDataSubType(DataType, Value, SubType, Collation, Scale, StorageSize, Length);
    if (SubType != old) Changed(true);
}

void TBVXRoutineParam::SetLength(int32_t Value) {
    const int32_t old = Length;
    ApplyDataLength(DataType, SubType, Value, false, StorageSize, Length);
    if (Length != old) Changed(true);
}

void TBVXRoutineParam::SetScale(int32_t Value) {
    const int32_t old = Scale;
    ApplyDataScale(DataType, Value, Scale);
    if (Scale != old) Changed(true);
}

void TBVXRoutineParam::SetCollation(int32_t Value) {
    const int32_t old = Collation;
    ApplyCollation(DataType, SubType, Value, Collation);
    if (Collation != old) Changed(true);
}

// Returns the parameter to having no mode, name or type; DefineResult uses it for a statement
// without a result. The change is reported without a comparison.
void TBVXRoutineParam::Reset() {
    Mode = pmNone;
    Name.clear();
    DataType = SubType = Length = StorageSize = Scale = Collation = 0;
    Changed(true);
}

TBVXRoutineParams::TBVXRoutineParams(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {}

std::string TBVXRoutineParams::GetTypeName() const {
    return "routine parameter";
}

std::unique_ptr<TBVXConfigObject> TBVXRoutineParams::CreateItem() {
    return std::make_unique<TBVXRoutineParam>(Root, Catalog);
}

// The index is checked by at(), which raises std::out_of_range. A negative index is caught too,
// since the cast turns it into a very large number.
TBVXRoutineParam* TBVXRoutineParams::GetItem(int32_t Index) const {
    return static_cast<TBVXRoutineParam*>(Items.at(static_cast<size_t>(Index)));
}

TBVXProcedureParams::TBVXProcedureParams(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXRoutineParams(ARoot, ACatalog) {}

std::string TBVXProcedureParams::GetSystemTableName() {
    return "ProcedureParams";
}

TBVXFunctionParams::TBVXFunctionParams(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXRoutineParams(ARoot, ACatalog) {}

std::string TBVXFunctionParams::GetSystemTableName() {
    return "FunctionParams";
}

// ---------------------------------------------------------------------------
// Routine bodies
// ---------------------------------------------------------------------------

TBVXUserRoutine::TBVXUserRoutine(TBVXConfigObject* AOwner) : TBVXCatalogRoutine(AOwner) {}

// Gives nullptr when the owner is not a routine; the methods below allow for that.
TBVXRoutine* TBVXUserRoutine::GetRoutine() const {
    return dynamic_cast<TBVXRoutine*>(Owner);
}

// Functions and procedures are parsed with different permissions; without a routine the procedure
// set applies.
ParsePermissions TBVXUserRoutine::ParseFlags() {
    const TBVXRoutine* routine = GetRoutine();
    ParsePermissions flags = dynamic_cast<const TBVXFunction*>(routine) ? BVX_FUNCTION_BODY_FLAGS
                                                                        : BVX_PROCEDURE_BODY_FLAGS;
    // The version of the last change decides, not the present one, so an old body goes on being
    // parsed with the legacy flag until it is changed. Routines loaded from images without this
    // value have 0 here.
    if (routine && routine->ChangedVersion < BVX_BODY_NAMES_VERSION) flags |= BVX_LEGACY_BODY_FLAG;
    return flags;
}

// Makes the same choice by class as ParseFlags, so the grammar and the permissions belong
// together.
TBVXCatalogExpr::ParseEntry TBVXUserRoutine::BodyEntry() {
    if (dynamic_cast<const TBVXFunction*>(GetRoutine()))
        return &TBVXExprParser::ParseFunctionDefinition;
    return &TBVXExprParser::ParseProcedureDefinition;
}

void TBVXUserRoutine::NoticeFunctionCall(TBVXExprToken* Token) {
    // Only calls of user functions name a function of the schema.
    if (Token->Code != CodeByte(SQLFunctionCode::fcUserFunction)) return;
    TBVXRoutine* routine = GetRoutine();
    TBVXSchema* schema = routine ? SchemaOf(*routine) : nullptr;
    // An unlisted routine has no schema to search, so its calls are not recorded.
    if (!schema) return;
    // The function must exist, so a body that calls an unknown one fails here instead of being
    // recorded without it.
    TBVXConfigObject* called = schema->Functions->FindByName(Token->Name, true);
    // A recursive call is left out; otherwise the routine would be listed as using itself.
    if (called != routine) routine->SelectedFunctions->Add(called);
}

// Same steps as NoticeFunctionCall against the schema's procedures, but without a test of the
// token's code.
void TBVXUserRoutine::NoticeProcedureCall(TBVXExprToken* Token) {
    TBVXRoutine* routine = GetRoutine();
    TBVXSchema* schema = routine ? SchemaOf(*routine) : nullptr;
    if (!schema) return;
    TBVXConfigObject* called = schema->Procedures->FindByName(Token->Name, true);
    if (called != routine) routine->SelectedProcedures->Add(called);
}

void TBVXUserRoutine::AfterCompile() {
    TBVXRoutine* routine = GetRoutine();
    if (!routine) return;
    // The casts give both lists one pointer type, which the braced list of the loop needs.
    for (TBVXSelectedConfigObjects* list :
         {static_cast<TBVXSelectedConfigObjects*>(routine->SelectedFunctions.get()),
          static_cast<TBVXSelectedConfigObjects*>(routine->SelectedProcedures.get())}) {
        // A body may call the same routine in several places. Sorting brings equal IDs together
        // before duplicates are removed: calls of 7, 3 and 7 become 3, 7, 7 and then 3, 7.
        list->SortByID();
        list->RemoveDuplicateIDs();
    }
}

// Empties what the last compile gathered, so the next one does not add to old entries.
void TBVXUserRoutine::AfterUncompile() {
    TBVXRoutine* routine = GetRoutine();
    if (!routine) return;
    routine->SelectedFunctions->Clear();
    routine->SelectedProcedures->Clear();
}

TBVXProcedureRoutine::TBVXProcedureRoutine(TBVXConfigObject* AOwner) : TBVXUserRoutine(AOwner) {}

void TBVXProcedureRoutine::GetDescription(std::string& Text) {
    Text = "procedure";
}

TBVXFunctionRoutine::TBVXFunctionRoutine(TBVXConfigObject* AOwner) : TBVXUserRoutine(AOwner) {}

void TBVXFunctionRoutine::GetDescription(std::string& Text) {
    Text = "function";
}

// ---------------------------------------------------------------------------
// TBVXRoutine
// ---------------------------------------------------------------------------

TBVXRoutine::TBVXRoutine(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner)
    : TBVXPrivilegedSchemaObject(ARoot, ACatalog, AOwner),
      Result(std::make_unique<TBVXRoutineParam>(ARoot, ACatalog)),
      SelectedFunctions(std::make_unique<TBVXSelectedFunctions>(ARoot)),
      SelectedProcedures(std::make_unique<TBVXSelectedProcedures>(ARoot)) {
    // The parts reach the routine through Parent. Routine and Params are still null here, because
    // virtual calls made in this constructor would not reach the concrete class.
    Result->Parent = this;
    SelectedFunctions->Parent = this;
    SelectedProcedures->Parent = this;
    // Starts the new routine at the present version, which ParseFlags compares when the body is
    // parsed.
    ChangedVersion = GetVersion();
}

// A destructor must not let an error out, hence the quiet way of closing; UnloadExternal uses the
// other one.
TBVXRoutine::~TBVXRoutine() {
    if (!ExternalHandle) return;
    TBVXModule* module = Module;
    CloseModuleInstanceQuietly(module, ExternalHandle);
}

// To be called once, from the constructor of the concrete class, where CreateRoutine and
// CreateParams already resolve to that class. SetSystem, Uncompile, GetMemorySize and others use
// the two parts without testing for null, so a new subclass has to make this call too.
void TBVXRoutine::MakeParts() {
    Routine = CreateRoutine();
    Routine->SetCatalog(Catalog);
    Params = CreateParams();
    Params->Parent = this;
}

std::string TBVXRoutine::GetTypeName() const {
    return "routine";
}

// Stamps the version that ParseFlags reads later. With Loaded set the stamp is kept, so the body
// stays under the rules of the version it was last changed in.
void TBVXRoutine::Changed(bool Modified) {
    if (Modified && !Loaded) ChangedVersion = GetVersion();
    TBVXPrivilegedSchemaObject::Changed(Modified);
}

// The parameter list has its own flag, which has to follow the routine's; the same holds for the
// internal and temporary flags.
void TBVXRoutine::SetSystem(bool Value) {
    TBVXPrivilegedSchemaObject::SetSystem(Value);
    Params->SetSystem(Value);
}

void TBVXRoutine::SetInternal(bool Value) {
    TBVXPrivilegedSchemaObject::SetInternal(Value);
    Params->SetInternal(Value);
}

void TBVXRoutine::SetTemporary(bool Value) {
    TBVXPrivilegedSchemaObject::SetTemporary(Value);
    Params->SetTemporary(Value);
}

void TBVXRoutine::ClearDependencies() {
    TBVXPrivilegedSchemaObject::ClearDependencies();
    Module = nullptr;
}

// Finds the users of this routine by asking the virtual tables and routines of its schema, which
// enter themselves in its dependencies. An unlisted routine has no schema and so reports none.
void TBVXRoutine::CollectDependencies() {
    TBVXSchema* schema = SchemaOf(*this);
    if (!schema) return;
    schema->VirtualTables->ReportReferenceTo(*this);
    schema->Routines->ReportReferenceTo(*this);
}

// Has to run while the routine still has its old name, because the receivers search for what
// GetName returns.
void TBVXRoutine::BroadcastRename(const std::string& NewName) {
    TBVXSchema* schema = SchemaOf(*this);
    if (!schema) return;
    schema->VirtualTables->RenameReferenceTo(*this, NewName);
    schema->Routines->RenameReferenceTo(*this, NewName);
}

void TBVXRoutine::ReportReferenceTo(TBVXConfigObject& Target) {
    TBVXPrivilegedSchemaObject::ReportReferenceTo(Target);
    if (dynamic_cast<TBVXRoutine*>(&Target)) {
        // The lists of used routines are filled by a compile; without it a body not yet compiled
        // would report no references. For an external routine the call does nothing.
        Compile();
        SelectedFunctions->ReportReferenceTo(Target);
        SelectedProcedures->ReportReferenceTo(Target);
    } else if (dynamic_cast<TBVXModule*>(&Target) && Implementation == riExternal &&
               SameTextCI(Target.GetName(), ModuleName)) {
        // A module counts for external routines alone, so a name left over on an SQL routine is no
        // reference.
        Target.GetDependencies().Add(this);
    }
}

void TBVXRoutine::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    TBVXPrivilegedSchemaObject::ChangeReferenceID(Target, NewID);
    if (!dynamic_cast<TBVXRoutine*>(&Target)) return;
    // Needed for the same reason as in ReportReferenceTo: the old ID cannot be found in lists that
    // are still empty.
    Compile();
    SelectedFunctions->ChangeReferenceID(Target, NewID);
    SelectedProcedures->ChangeReferenceID(Target, NewID);
}

void TBVXRoutine::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    TBVXPrivilegedSchemaObject::RenameReferenceTo(Target, NewName);
    if (dynamic_cast<TBVXModule*>(&Target)) {
        // A module rename needs no compile, since the module's name is stored apart from the body.
        if (!SameTextCI(Target.GetName(), ModuleName)) return;
        ModuleName = NewName;
        Module = nullptr;
        Changed(true);
        return;
    }
    const bool function = dynamic_cast<TBVXFunction*>(&Target) != nullptr;
    if (!function && !dynamic_cast<TBVXProcedure*>(&Target)) return;
    if (Implementation != riSQL || &Target == this) return;
    // Fills the lists tested below.
    Compile();
    // The lists tell by ID whether the body uses Target, so an unrelated body is neither rewritten
    // nor marked as changed. Target's class picks both the list here and the token kind below.
    if (!Holds(function ? *static_cast<TBVXConfigObjects*>(SelectedFunctions.get())
                        : *static_cast<TBVXConfigObjects*>(SelectedProcedures.get()),
               Target.ID))
        return;
    // Takes Target's present name as the one to replace, so Target itself must be renamed after
    // this walk.
    Routine->RenameReferences(function ? TokenKind::tkFunctionCall : TokenKind::tkProcedureCall,
                              Target.GetName(), NewName);
    Changed(true);
}

// The subtraction leaves the size of the fields this class adds, since the base call has counted
// its own. The text of the module name, the body, the parameters and the result are added on top.
int32_t TBVXRoutine::GetMemorySize() const {
    return TBVXPrivilegedSchemaObject::GetMemorySize() +
           static_cast<int32_t>(sizeof(TBVXRoutine) - sizeof(TBVXPrivilegedSchemaObject) +
                                ModuleName.size()) +
           Routine->MemorySize() + Params->GetMemorySize() + Result->GetMemorySize();
}

// The 1 stands for Result, a single object outside the parameter list.
int32_t TBVXRoutine::GetObjectCount() const {
    return TBVXPrivilegedSchemaObject::GetObjectCount() + Params->GetObjectCount() + 1;
}

// The open module instance is not copied; the copy opens its own in LoadExternal.
void TBVXRoutine::Assign(const TBVXConfigObject& Source) {
    TBVXPrivilegedSchemaObject::Assign(Source);
    const auto* source = dynamic_cast<const TBVXRoutine*>(&Source);
    if (!source) return;
    Implementation = source->Implementation;
    Reserved = source->Reserved;
    // Only the text of the body is taken over here, so the copy compiles it for itself when
    // needed.
    Routine->SetText(source->Routine->Text);
    ModuleName = source->ModuleName;
    Module = nullptr;
    Params->Assign(*source->Params);
    Result->Assign(*source->Result);
    // Copied after the text and the parameters, so that a change they may report does not replace
    // the source's version with the present one.
    ChangedVersion = source->ChangedVersion;
    LockNumber = source->LockNumber;
}

// ChangedVersion is not compared, so two routines with the same content are equal even if last
// changed under different versions. Bodies are compared letter for letter, module names ignoring
// case.
bool TBVXRoutine::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXPrivilegedSchemaObject::Equals(Other)) return false;
    const auto& other = static_cast<const TBVXRoutine&>(Other);
    return Implementation == other.Implementation && Reserved == other.Reserved &&
           Routine->Text == other.Routine->Text && SameTextCI(ModuleName, other.ModuleName) &&
           Params->Equals(*other.Params) && Result->Equals(*other.Result) &&
           LockNumber == other.LockNumber;
}

// LoadFromStream must read these values in the same order.
void TBVXRoutine::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXPrivilegedSchemaObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteInteger(Implementation);
    Stream.WriteInteger(Reserved);
    Routine->SaveToStream(Stream);
    Stream.WriteString(ModuleName);
    Params->SaveToStream(Stream, StructureOnly);
    Result->SaveToStream(Stream, StructureOnly);
    Stream.WriteCurrency(ChangedVersion);
    Stream.WriteInteger(LockNumber);
}

void TBVXRoutine::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXPrivilegedSchemaObject::LoadFromStream(Stream);
    Implementation = Stream.ReadInteger();
    Reserved = Stream.ReadInteger();
    Routine->LoadFromStream(Stream);
    Stream.ReadString(ModuleName);
    Module = nullptr;
    Params->LoadFromStream(Stream);
    Result->LoadFromStream(Stream);
    // Older images do not hold this value, and reading it regardless would take the bytes of
    // LockNumber. The 0 marks the routine as older than any positive version it is compared with.
    ChangedVersion = GetVersion() >= BVX_SCHEMA_VERSION_VERSION ? Stream.ReadCurrency() : 0;
    LockNumber = Stream.ReadInteger();
}

void TBVXRoutine::Validate() {
    TBVXPrivilegedSchemaObject::Validate();
    Params->Validate();
}

// An external routine has no SQL body to compile; LoadExternal prepares it instead.
void TBVXRoutine::Compile() {
    if (Implementation == riSQL) Routine->Compile();
}

// Runs for both implementations, so a body compiled before a switch to external is let go as well.
void TBVXRoutine::Uncompile() {
    Routine->Uncompile();
}

// Replaces the base loop over 0 to 10, so each grantee gets a single grant. The defaults for
// System, Administrators, an ordinary owner and Public then make 4 grants instead of 37.
void TBVXRoutine::GrantAllPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) {
    Grant(Grantor, Grantee, piExecute);
}

// Reached by default for Public, so users with that role can execute a non-system routine and,
// through IsVisibleToUser, see it.
void TBVXRoutine::GrantStandardPrivileges(const TBVXUser* Grantor,
                                          const TBVXAuthorization& Grantee) {
    Grant(Grantor, Grantee, piExecute);
}

// Kinds 1 and 2 share one region per routine; other kinds give offset 0, which LockLength matches
// with length 0. Lock number 1 falls on kRoutineRegion itself, and 3 gives 33570817 + 2 * 4096 =
// 33579009. The number is widened to 64 bits before the multiplication, so a large one does not
// overflow.
int64_t TBVXRoutine::LockOffset(uint8_t Kind) const {
    if (Kind != 1 && Kind != 2) return 0;
    return kRoutineRegion + (static_cast<int64_t>(LockNumber) - 1) * kLockRegionSize;
}

// Must name the same kinds as LockOffset, or a kind would get an offset without a length.
int64_t TBVXRoutine::LockLength(uint8_t Kind) const {
    return Kind == 1 || Kind == 2 ? kLockRegionSize : 0;
}

// Rebuilds the list from the statement, so parameters of an earlier definition are gone after an
// ALTER. A statement without parameters leaves the list empty.
void TBVXRoutine::DefineParams(const TBVXExprToken* CreateToken) {
    Params->Clear();
    const TBVXExprToken* parameters = ItemAt(RoutineTokenOf(CreateToken), kRoutineParameters);
    for (int32_t i = 0; parameters && i < parameters->Count; ++i) {
        const TBVXExprToken* token = ItemAt(parameters, i);
        if (!token) continue;
        std::unique_ptr<TBVXConfigObject> made = Params->NewItem();
        auto* param = static_cast<TBVXRoutineParam*>(made.get());
        param->SetMode(ModeOfToken(*token));
        TypeFromToken(*param, *token);
        // Added while the unique_ptr still holds the parameter, which is then freed if Add raises;
        // after the release it belongs to the list.
        Params->Add(param);
        made.release();
    }
}

void TBVXRoutine::DefineResult(const TBVXExprToken* CreateToken) {
    const TBVXExprToken* result =
        ItemAt(ItemAt(RoutineTokenOf(CreateToken), kRoutineResult), kFirstItem);
    if (!result) {
        // A statement without a result clears what an earlier definition left.
        Result->Reset();
        return;
    }
    Result->SetMode(pmResult);
    TypeFromToken(*Result, *result);
    // Has to follow TypeFromToken, which sets the name from the token; the result has a fixed
    // name.
    Result->SetName("Result");
}

void TBVXRoutine::SetExternal(const TBVXExprToken* CreateToken) {
    const TBVXExprToken* module = ItemAt(RoutineTokenOf(CreateToken), kRoutineModule);
    // No module in the statement means an SQL body. ModuleName is left as it was, which is why
    // ReportReferenceTo tests Implementation as well.
    if (!module) {
        SetImplementation(riSQL);
        return;
    }
    TBVXModule& found = FindModuleOf(*this, module->Name);
    // Checked before a field is set, so an unsuitable module leaves the routine as it was.
    found.CheckModuleType(BVX_MODULE_EXTERNAL_ROUTINES);
    SetImplementation(riExternal);
    SetModule(&found);
}

// Searches by ModuleName when nothing is cached, and keeps the result until a method such as
// ClearDependencies or SetModuleName drops it. FindModuleOf returns a reference, so the answer
// here is not null.
TBVXModule* TBVXRoutine::GetModule() {
    if (!Module) Module = &FindModuleOf(*this, ModuleName);
    return Module;
}

void TBVXRoutine::SetModule(TBVXModule* AModule) {
    Module = AModule;
    SetModuleName(AModule ? AModule->GetName() : std::string());
}

// The comparison respects case, so a change of case alone is stored and reported. The cached
// module belonged to the old name and is dropped with it.
void TBVXRoutine::SetModuleName(const std::string& Value) {
    if (ModuleName == Value) return;
    ModuleName = Value;
    Module = nullptr;
    Changed(true);
}

void TBVXRoutine::SetImplementation(int32_t Value) {
    StoreChanged(*this, Implementation, Value);
}

void TBVXRoutine::SetLockNumber(int32_t Value) {
    StoreChanged(*this, LockNumber, Value);
}

// Does nothing for an SQL routine or when an instance is already open, so it may be called before
// each use. The module found while opening is cached for GetModule.
void TBVXRoutine::LoadExternal() {
    if (Implementation != riExternal || ExternalHandle) return;
    TBVXModule* module = nullptr;
    OpenModuleInstance(*this, ModuleName, BVX_MODULE_EXTERNAL_ROUTINES, module, ExternalHandle);
    Module = module;
}

void TBVXRoutine::UnloadExternal() {
    if (!ExternalHandle) return;
    TBVXModule* module = Module;
    CloseModuleInstance(module, ExternalHandle);
    // Cleared after the close, so LoadExternal can open a new instance and the destructor does not
    // close this one again.
    ExternalHandle = nullptr;
}

// Opens the instance on first use and leaves it open for the next call. The routine's own name
// tells the module what to run, so renaming the routine also changes what is asked of the module.
void TBVXRoutine::CallExternal(TBVXParamValues& Values) {
    LoadExternal();
    GetModule()->CallRoutine(ExternalHandle, GetName(), Values);
}

// ---------------------------------------------------------------------------
// TBVXProcedure and TBVXFunction
// ---------------------------------------------------------------------------

TBVXProcedure::TBVXProcedure(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner)
    : TBVXRoutine(ARoot, ACatalog, AOwner) {
    // Replaces the plain list while it is still empty, so that procedure grants have a system
    // table of their own.
    UsePrivileges(std::make_unique<TBVXProcedurePrivileges>(ARoot));
    MakeParts();
}

std::string TBVXProcedure::GetTypeName() const {
    return "procedure";
}

std::unique_ptr<TBVXUserRoutine> TBVXProcedure::CreateRoutine() {
    return std::make_unique<TBVXProcedureRoutine>(this);
}

std::unique_ptr<TBVXRoutineParams> TBVXProcedure::CreateParams() {
    return std::make_unique<TBVXProcedureParams>(Root, Catalog);
}

TBVXFunction::TBVXFunction(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner)
    : TBVXRoutine(ARoot, ACatalog, AOwner) {
    UsePrivileges(std::make_unique<TBVXFunctionPrivileges>(ARoot));
    MakeParts();
    // Written straight to the fields, which avoids the change report of the setters on an object
    // still being built.
    Result->Mode = pmResult;
    Result->Name = "Result";
}

std::string TBVXFunction::GetTypeName() const {
    return "function";
}

std::unique_ptr<TBVXUserRoutine> TBVXFunction::CreateRoutine() {
    return std::make_unique<TBVXFunctionRoutine>(this);
}

std::unique_ptr<TBVXRoutineParams> TBVXFunction::CreateParams() {
    return std::make_unique<TBVXFunctionParams>(Root, Catalog);
}

// ---------------------------------------------------------------------------
// Routine lists
// ---------------------------------------------------------------------------

TBVXRoutines::TBVXRoutines(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXPrivilegedCatalogObjects(ARoot, ACatalog) {
    // Gives the same answer as OwnsObjects, and the two must stay in step: the routines listed
    // here are not this list's to free.
    FOwnsObjects = false;
}

std::string TBVXRoutines::GetTypeName() const {
    return "routine";
}

bool TBVXRoutines::OwnsObjects() const {
    return false;
}

// Returns the common base; code that must tell functions from procedures tests the class, as
// RenameReferenceTo does.
TBVXRoutine* TBVXRoutines::GetItem(int32_t Index) const {
    return static_cast<TBVXRoutine*>(Items.at(static_cast<size_t>(Index)));
}

TBVXProcedures::TBVXProcedures(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXSchemaRoutineList(ARoot, ACatalog) {}

std::string TBVXProcedures::GetSystemTableName() {
    return "Procedures";
}

std::string TBVXProcedures::GetTypeName() const {
    return "procedure";
}

// Passing nullptr as the owner makes the System user the owner; CreateItemFor is the way to name
// another.
std::unique_ptr<TBVXConfigObject> TBVXProcedures::CreateItem() {
    return CreateItemFor(nullptr);
}

std::unique_ptr<TBVXPrivilegedConfigObject> TBVXProcedures::CreateItemFor(const TBVXUser* Owner) {
    return std::make_unique<TBVXProcedure>(Root, Catalog, Owner);
}

TBVXProcedure* TBVXProcedures::GetItem(int32_t Index) const {
    return static_cast<TBVXProcedure*>(Items.at(static_cast<size_t>(Index)));
}

TBVXFunctions::TBVXFunctions(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXSchemaRoutineList(ARoot, ACatalog) {}

std::string TBVXFunctions::GetSystemTableName() {
    return "Functions";
}

std::string TBVXFunctions::GetTypeName() const {
    return "function";
}

std::unique_ptr<TBVXConfigObject> TBVXFunctions::CreateItem() {
    return CreateItemFor(nullptr);
}

// Making a TBVXFunction is what sends the body to the function parser, since BodyEntry and
// ParseFlags go by the class.
std::unique_ptr<TBVXPrivilegedConfigObject> TBVXFunctions::CreateItemFor(const TBVXUser* Owner) {
    return std::make_unique<TBVXFunction>(Root, Catalog, Owner);
}

TBVXFunction* TBVXFunctions::GetItem(int32_t Index) const {
    return static_cast<TBVXFunction*>(Items.at(static_cast<size_t>(Index)));
}

// ---------------------------------------------------------------------------
// Information tables
// ---------------------------------------------------------------------------

namespace {

// The columns of the Procedures table, which the Functions table starts with.
std::vector<TBVXInformationColumn> RoutineInformationColumns() {
    using enum TBVXInformationType;
    // A column added here appears in both Procedures and Functions, ahead of the columns the
    // latter appends.
    return InformationSchemaObjectColumns({{"Implementation", icVarChar, 15},
                                           {"Definition", icClob},
                                           {"ModuleName", icVarChar, 60},
                                           {"NumParams", icInteger}});
}

// The parameter tables, whose first column names the routine.
void DefineParamsTable(TBVXBaseTable& Table, const char* RoutineColumn) {
    using enum TBVXInformationType;
    // Parameters of different routines may share a name, so the last list pairs the routine column
    // with Name, where the tables of routines do with Name alone.
    DefineInformationTable(Table,
                           {{RoutineColumn, icVarChar, 40},
                            {"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"Mode", icVarChar, 15},
                            {"Type", icVarChar, 30},
                            {"Collation", icVarChar, 40},
                            {"Length", icInteger},
                            {"Precision", icInteger},
                            {"Scale", icInteger},
                            {"OrdinalPos", icInteger}},
                           {RoutineColumn, "Name"});
}

}  // namespace

// The two parameter tables differ in the name of their first column alone.
void TBVXProcedureParams::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineParamsTable(*Table, "ProcedureName");
}

void TBVXFunctionParams::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineParamsTable(*Table, "FunctionName");
}

void TBVXProcedures::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineInformationTable(*Table, RoutineInformationColumns(), {"Name"});
}

void TBVXFunctions::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    std::vector<TBVXInformationColumn> columns = RoutineInformationColumns();
    // The result's type is appended after the shared columns, so a function row begins like a
    // procedure row.
    columns.insert(columns.end(), {{"Type", icVarChar, 30},
                                   {"Collation", icVarChar, 40},
                                   {"Length", icInteger},
                                   {"Precision", icInteger},
                                   {"Scale", icInteger}});
    DefineInformationTable(*Table, columns, {"Name"});
}

// Grants work as in TBVXPrivileges; the class exists to give those of procedures their own table
// name and definition.
TBVXProcedurePrivileges::TBVXProcedurePrivileges(TBVXConfig* ARoot) : TBVXPrivileges(ARoot) {}

std::string TBVXProcedurePrivileges::GetSystemTableName() {
    return "ProcedurePrivileges";
}

void TBVXProcedurePrivileges::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineInformationPrivilegesTable(*Table);
}

TBVXFunctionPrivileges::TBVXFunctionPrivileges(TBVXConfig* ARoot) : TBVXPrivileges(ARoot) {}

std::string TBVXFunctionPrivileges::GetSystemTableName() {
    return "FunctionPrivileges";
}

// Uses the same definition as the tables for database, store and procedure grants, so a change to
// it reaches them all.
void TBVXFunctionPrivileges::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineInformationPrivilegesTable(*Table);
}

}  // namespace dbengine
