// Triggers: UPDATE OF columns, the WHEN condition and the body with their
// OldRow and NewRow links, versions and parse flags, images, renames of the
// row columns they read, and the firing lists of a table.
#include "dbengine/catalog/triggers.h"

#include <algorithm>
#include <array>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

namespace {

// Entries are matched by ID, so a different object carrying the same ID counts as a hit. A null
// list holds nothing and gives false.
bool ListHas(const TBVXSelectedColumns* List, int32_t AID) {
    if (!List) return false;
    for (int32_t i = 0; i < List->Count; ++i)
        if (List->GetItem(i)->ID == AID) return true;
    return false;
}

// A column read five times in a trigger is added five times while it compiles; this leaves one
// entry per ID, in ID order.
void Tidy(TBVXSelectedColumns* List) {
    List->SortByID();
    List->RemoveDuplicateIDs();
}

// Links a reference qualified by OldRow or NewRow to the row a trigger of
// the given sight declares in Routine (a compiled body's root).
void LinkRowReference(const TBVXTrigger& Trigger, TBVXExprToken* Routine, TBVXExprToken* Token) {
    // The comparison ignores case, so "oldrow" works too. A token with another qualifier leaves
    // this function untouched.
    const bool oldRow = SameTextCI(Token->QualifierName, "OldRow");
    const bool newRow = SameTextCI(Token->QualifierName, "NewRow");
    if (!oldRow && !newRow) return;
    // The kind changes even when the trigger does not see the row. For OldRow in an insert trigger
    // neither link below is made, and RecordRowColumn passes over a token whose Reference is null.
    Token->Kind = TokenKind::tkRowColumnReference;
    // The row declarations are items of the body's root, whichever expression the token comes
    // from. The condition therefore hands in the body's tree and not its own.
    TBVXExprToken* rows = ItemAt(Routine, kRoutineRows);
    if (oldRow && Trigger.SeesOldRow()) Token->Reference = ItemAt(rows, TriggerOldRow);
    if (newRow && Trigger.SeesNewRow()) Token->Reference = ItemAt(rows, TriggerNewRow);
}

// Records the table column a linked row reference reads.
void RecordRowColumn(TBVXTrigger& Trigger, const TBVXExprToken* Token) {
    // A row reference that found no declaration has no row to read from, so nothing is recorded
    // for it.
    if (Token->Kind != TokenKind::tkRowColumnReference || !Token->Reference) return;
    TBVXConfigObject* table = Trigger.GetTable();
    if (!table || !Trigger.Catalog) return;
    TBVXColumns* columns = Trigger.Catalog->GetTableColumns(table);
    // Index is the zero-based place of the column in the table's list: with 5 columns, 0 to 4 pass
    // and -1 or 5 is dropped.
    if (Token->Index < 0 || Token->Index >= columns->Count) return;
    // The declaration the token links to decides the list, not the qualifier text. Any SubCode
    // other than TriggerOldRow counts as the new row.
    TBVXSelectedColumns* list = Token->Reference->SubCode == TriggerOldRow
                                    ? Trigger.OldRowColumns.get()
                                    : Trigger.NewRowColumns.get();
    list->Add(columns->GetItem(Token->Index));
}

// Walks the whole tree, children before their parent, and gathers matches by column name alone, so
// both OldRow.X and NewRow.X are found. The order of the result is not text order; the caller has
// to sort it.
void CollectRowReferences(const TBVXExprToken* Token, const std::string& Name,
                          std::vector<const TBVXExprToken*>& Found) {
    if (!Token) return;
    CollectRowReferences(Token->Left, Name, Found);
    CollectRowReferences(Token->Right, Name, Found);
    for (int32_t i = 0; i < Token->Count; ++i)
        CollectRowReferences(Token->Items[static_cast<size_t>(i)], Name, Found);
    if (Token->Kind == TokenKind::tkRowColumnReference && SameTextCI(Token->Name, Name))
        Found.push_back(Token);
}

// Rewrites the row column references named OldName in the text of a
// compiled expression, from the end of the text backwards; answers whether
// anything changed. (A fresh parse knows row references only as column
// references, so the compiled tree's positions are used.)
bool RenameRowReferences(TBVXCatalogExpr& Expr, const std::string& OldName,
                         const std::string& NewName) {
    // The tree and the positions in it must belong to the current text before any of them is used
    // for editing.
    Expr.Compile();
    std::vector<const TBVXExprToken*> found;
    CollectRowReferences(Expr.Tree, OldName, found);
    // Working from the highest position down keeps the remaining positions valid. With references
    // at 10 and 30, replacing the one at 30 by a longer name does not move the one at 10.
    std::sort(found.begin(), found.end(), [](const TBVXExprToken* A, const TBVXExprToken* B) {
        return A->Position > B->Position;
    });
    // Edits go to a copy, because the token positions describe the text as it was compiled. The
    // expression gets the new text once, after the last token has been used.
    std::string text = Expr.Text;
    bool changed = false;
    int32_t last = 0;
    for (const TBVXExprToken* token : found) {
        // Positions count from 1, so anything lower has no place in the text. Two tokens at one
        // position are neighbours after the sort, and the second is skipped: renaming Qty to
        // QtyOld twice at one spot would give QtyOldOld.
        if (token->Position < 1 || token->Position == last) continue;
        last = token->Position;
        // The reference is written "qualifier.name" from its position on.
        const size_t start = static_cast<size_t>(token->Position - 1);
        // For a token at position 5 with the qualifier OldRow, start is 4, the dot is expected at
        // 10 and the name begins at 11.
        const size_t dot = start + token->QualifierName.size();
        // The text is edited where it has the expected shape; without a dot right after the
        // qualifier the reference stays as written.
        if (dot >= text.size() || text[dot] != '.') continue;
        const size_t nameStart = dot + 1;
        // The length test comes first, so substr is not asked for a start beyond the end of the
        // text. The comparison ignores case, as the name may be written differently from the
        // catalog's spelling.
        if (nameStart + OldName.size() > text.size() ||
            !SameTextCI(std::string_view(text).substr(nameStart, OldName.size()), OldName))
            continue;
        text.replace(nameStart, OldName.size(), NewName);
        changed = true;
    }
    // When nothing was replaced, SetText is not called and the expression is left as compiled.
    if (changed) Expr.SetText(text);
    return changed;
}

// Serves the condition, which adds to the two column lists after the body has already tidied them.
void TidyRowColumns(TBVXTrigger& Trigger) {
    Tidy(Trigger.OldRowColumns.get());
    Tidy(Trigger.NewRowColumns.get());
}

// The four reference lists of a trigger.
std::array<TBVXSelectedConfigObjects*, 4> ReferenceLists(const TBVXTrigger& Trigger) {
    // These are borrowed pointers; the trigger's own members keep ownership, so the array must not
    // outlive the trigger. The lists can be modified through it even when the trigger is const.
    return {Trigger.OldRowColumns.get(), Trigger.NewRowColumns.get(),
            Trigger.ReferencedFunctions.get(), Trigger.ReferencedProcedures.get()};
}

// Turns an action time into a zero-based slot: ttBefore gives 0 and the next value gives 1. The
// range is not checked here; ListChanged filters bad times before it gets this far.
int32_t TimeSlot(int32_t Time) {
    return Time - ttBefore;
}

}  // namespace

// ---------------------------------------------------------------------------
// Trigger columns
// ---------------------------------------------------------------------------

TBVXTriggerColumn::TBVXTriggerColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXColumnLink(ARoot, ACatalog) {}

std::string TBVXTriggerColumn::GetTypeName() const {
    return "trigger column";
}

// Gives null when the owner is missing or is not a trigger, so callers have to test the result.
TBVXTrigger* TBVXTriggerColumn::GetTrigger() const {
    return dynamic_cast<TBVXTrigger*>(LinkOwner());
}

// A trigger column names a column of the table its trigger stands on. The result is null for a
// link outside a trigger and for a trigger without a table.
TBVXConfigObject* TBVXTriggerColumn::LinkedTable() const {
    const TBVXTrigger* trigger = GetTrigger();
    return trigger ? trigger->GetTable() : nullptr;
}

TBVXTriggerColumns::TBVXTriggerColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {}

std::string TBVXTriggerColumns::GetSystemTableName() {
    return "TriggerColumns";
}

std::string TBVXTriggerColumns::GetTypeName() const {
    return "trigger column";
}

std::unique_ptr<TBVXConfigObject> TBVXTriggerColumns::CreateItem() {
    return std::make_unique<TBVXTriggerColumn>(Root, Catalog);
}

// No two entries are treated as having the same name, whatever columns they link to.
bool TBVXTriggerColumns::SameName(const TBVXConfigObject&, const TBVXConfigObject&) const {
    return false;
}

// The index is checked by at(), but the cast is not: it relies on the list holding the type that
// CreateItem makes.
TBVXTriggerColumn* TBVXTriggerColumns::GetItem(int32_t Index) const {
    return static_cast<TBVXTriggerColumn*>(Items.at(static_cast<size_t>(Index)));
}

// ---------------------------------------------------------------------------
// The WHEN condition and the body
// ---------------------------------------------------------------------------

TBVXTriggerExpr::TBVXTriggerExpr(TBVXTrigger* ATrigger) : TBVXCatalogExpr(ATrigger) {
    SetCatalog(ATrigger->Catalog);
}

// The owner is the trigger handed to the constructor, which is why the cast needs no check and a
// reference can be returned.
TBVXTrigger& TBVXTriggerExpr::GetTrigger() const {
    return *static_cast<TBVXTrigger*>(Owner);
}

void TBVXTriggerExpr::GetDescription(std::string& Text) {
    Text = "check constraint expression";
}

// A WHEN condition decides whether the trigger fires, so its result has to pass as a boolean.
void TBVXTriggerExpr::Validate() {
    ValidateAs(static_cast<int32_t>(DATATYPE_BOOLEAN), 0);
}

// A trigger that is not attached to a table yields an empty name instead of failing.
void TBVXTriggerExpr::GetDefaultTableName(const TBVXExprToken*, std::string& Name) {
    TBVXConfigObject* table = GetTrigger().GetTable();
    Name = table ? table->GetName() : std::string();
}

TBVXConfigObject* TBVXTriggerExpr::GetOwnerTable() {
    return GetTrigger().GetTable();
}

// The rows are declared in the body's tree, so the condition's references point into a tree the
// condition does not own. The body must be compiled before the condition and must stay compiled as
// long as these links are in use.
void TBVXTriggerExpr::BindRowReference(TBVXExprToken* Token) {
    TBVXTrigger& trigger = GetTrigger();
    LinkRowReference(trigger, trigger.Body->Tree, Token);
}

// Columns read by the condition go into the same two lists as those read by the body, so a
// dependency check need not tell them apart.
void TBVXTriggerExpr::NoticeColumnReference(TBVXExprToken* Token) {
    RecordRowColumn(GetTrigger(), Token);
}

// The body's entries were tidied when it compiled, but the condition has since added its own,
// perhaps for the same columns.
void TBVXTriggerExpr::AfterCompile() {
    TidyRowColumns(GetTrigger());
}

TBVXTriggerRoutine::TBVXTriggerRoutine(TBVXTrigger* ATrigger) : TBVXCatalogRoutine(ATrigger) {
    SetCatalog(ATrigger->Catalog);
}

TBVXTrigger& TBVXTriggerRoutine::GetTrigger() const {
    return *static_cast<TBVXTrigger*>(Owner);
}

void TBVXTriggerRoutine::GetDescription(std::string& Text) {
    Text = "trigger";
}

void TBVXTriggerRoutine::GetDefaultTableName(const TBVXExprToken*, std::string& Name) {
    TBVXConfigObject* table = GetTrigger().GetTable();
    Name = table ? table->GetName() : std::string();
}

TBVXConfigObject* TBVXTriggerRoutine::GetOwnerTable() {
    return GetTrigger().GetTable();
}

// Here the tree being compiled is itself the root that declares the rows.
void TBVXTriggerRoutine::BindRowReference(TBVXExprToken* Token) {
    LinkRowReference(GetTrigger(), Tree, Token);
}

void TBVXTriggerRoutine::NoticeColumnReference(TBVXExprToken* Token) {
    RecordRowColumn(GetTrigger(), Token);
}

// A call that resolves to no catalog function is not recorded, so later dependency checks and
// renames do not see it.
void TBVXTriggerRoutine::NoticeFunctionCall(TBVXExprToken* Token) {
    TBVXTrigger& trigger = GetTrigger();
    if (TBVXFunction* called = FindCalledFunction(trigger.Catalog, *Token))
        trigger.ReferencedFunctions->Add(called);
}

void TBVXTriggerRoutine::NoticeProcedureCall(TBVXExprToken* Token) {
    TBVXTrigger& trigger = GetTrigger();
    if (TBVXProcedure* called = FindCalledProcedure(trigger.Catalog, *Token))
        trigger.ReferencedProcedures->Add(called);
}

// Covers both the columns and the routines: two calls of one function end up as a single entry.
void TBVXTriggerRoutine::AfterCompile() {
    for (TBVXSelectedConfigObjects* list : ReferenceLists(GetTrigger())) {
        list->SortByID();
        list->RemoveDuplicateIDs();
    }
}

// The lists are results of compiling and go with the tree. This also removes the columns the
// condition added, so the condition has to be compiled again before the lists are complete.
void TBVXTriggerRoutine::AfterUncompile() {
    for (TBVXSelectedConfigObjects* list : ReferenceLists(GetTrigger())) list->Clear();
}

// The flags depend on the trigger's timing and on its version stamp. Error triggers have their own
// set of permissions.
ParsePermissions TBVXTriggerRoutine::ParseFlags() {
    const TBVXTrigger& trigger = GetTrigger();
    ParsePermissions flags =
        trigger.ActionTime == ttError ? BVX_ERROR_TRIGGER_BODY_FLAGS : BVX_TRIGGER_BODY_FLAGS;
    // A body stamped before the change in body names keeps being parsed by the older rules. Since
    // Changed(true) renews the stamp, modifying a trigger moves it to the current rules.
    if (trigger.Version < BVX_BODY_NAMES_VERSION) flags |= BVX_LEGACY_BODY_FLAG;
    return flags;
}

TBVXCatalogExpr::ParseEntry TBVXTriggerRoutine::BodyEntry() {
    return &TBVXExprParser::ParseTriggerDefinition;
}

// Parses as the base class does, then stores the clause code for the trigger's timing and event in
// the root token, since these come from the trigger's fields.
TBVXExprToken* TBVXTriggerRoutine::Parse() {
    TBVXExprToken* tree = TBVXCatalogRoutine::Parse();
    const TBVXTrigger& trigger = GetTrigger();
    // The codes of each timing run All, Delete, Insert, Load Update, Update.
    uint8_t first = 0;
    switch (trigger.ActionTime) {
        case ttBefore:
            first = CodeByte(ClauseCode::ccBeforeAll);
            break;
        case ttAfter:
            first = CodeByte(ClauseCode::ccAfterAll);
            break;
        case ttError:
            first = CodeByte(ClauseCode::ccErrorAll);
            break;
        default:
            // An unknown action time has no code range, so the root keeps the code the base parse
            // gave it.
            return tree;
    }
    // The offset stays 0 for ttAll and for an unknown type, which selects the All code of the
    // timing. A trigger after updates gets ccAfterAll + 4, one before inserts ccBeforeAll + 2.
    int32_t event = 0;
    switch (trigger.ActionType) {
        case ttDelete:
            event = 1;
            break;
        case ttInsert:
            event = 2;
            break;
        case ttLoad:
            event = 3;
            break;
        case ttUpdate:
            event = 4;
            break;
        default:
            break;
    }
    // The code belongs on a trigger root; a null tree or one of another kind is returned as it is.
    if (tree && tree->Kind == TokenKind::tkTrigger)
        tree->Code = static_cast<uint8_t>(first + event);
    return tree;
}

// ---------------------------------------------------------------------------
// TBVXReferencedTriggers
// ---------------------------------------------------------------------------

TBVXReferencedTriggers::TBVXReferencedTriggers(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {
    // The triggers in a firing list belong to the table's TBVXTriggers. If this list owned them
    // too, clearing it would destroy triggers still in use.
    FOwnsObjects = false;
}

bool TBVXReferencedTriggers::OwnsObjects() const {
    return false;
}

// Firing lists are derived data, cleared and refilled inside TBVXTriggers::ListChanged, so a
// change to one is not passed on as a change to the catalog.
void TBVXReferencedTriggers::Changed(bool) {}

void TBVXReferencedTriggers::ListChanged() {}

TBVXTrigger* TBVXReferencedTriggers::GetItem(int32_t Index) const {
    return static_cast<TBVXTrigger*>(Items.at(static_cast<size_t>(Index)));
}

// ---------------------------------------------------------------------------
// TBVXTrigger
// ---------------------------------------------------------------------------

TBVXTrigger::TBVXTrigger(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObject(ARoot, ACatalog),
      Columns(std::make_unique<TBVXTriggerColumns>(ARoot, ACatalog)),
      OldRowColumns(std::make_unique<TBVXSelectedColumns>(ARoot)),
      NewRowColumns(std::make_unique<TBVXSelectedColumns>(ARoot)),
      ReferencedFunctions(std::make_unique<TBVXSelectedFunctions>(ARoot)),
      ReferencedProcedures(std::make_unique<TBVXSelectedProcedures>(ARoot)),
      Version(GetVersion()) {
    Columns->Parent = this;
    for (TBVXSelectedConfigObjects* list : ReferenceLists(*this)) list->Parent = this;
    // The expressions take the trigger's catalog from this object and later fill its lists, so
    // they are made last, when both are in place.
    WhenExpr = std::make_unique<TBVXTriggerExpr>(this);
    Body = std::make_unique<TBVXTriggerRoutine>(this);
}

TBVXTrigger::~TBVXTrigger() {
    // The expressions go before the lists their notifications fill.
    WhenExpr.reset();
    // The body goes after the condition because the condition's row references point into the
    // body's tree.
    Body.reset();
}

// The direct parent is the trigger list and the list's parent is the table, hence the two steps. A
// detached trigger has no table.
TBVXConfigObject* TBVXTrigger::GetTable() const {
    return Parent ? Parent->Parent : nullptr;
}

// Tells which catalog version wrote the image being read. A trigger in a list takes it from that
// list's catalog; one that stands alone counts as written by the current version.
int64_t TBVXTrigger::ImageVersion() const {
    if (const auto* list = dynamic_cast<const TBVXCatalogObjects*>(Parent))
        return GetCatalogVersion(*list);
    return GetVersion();
}

// An insert has no earlier row, so of the known action types it is the one left out here.
bool TBVXTrigger::SeesOldRow() const {
    return ActionType == ttDelete || ActionType == ttUpdate || ActionType == ttAll ||
           ActionType == ttLoad;
}

// The counterpart of SeesOldRow: a delete leaves no new row. Update, load and all see both.
bool TBVXTrigger::SeesNewRow() const {
    return ActionType == ttInsert || ActionType == ttUpdate || ActionType == ttAll ||
           ActionType == ttLoad;
}

// A real modification stamps the trigger with the current version, which ParseFlags later reads. A
// call with false leaves the stamp, and with it the parsing rules, as they were.
void TBVXTrigger::Changed(bool Modified) {
    TBVXCatalogObject::Changed(Modified);
    if (Modified) Version = GetVersion();
}

// The column links are objects of their own and have to carry the same flag as their trigger; the
// two setters below do likewise.
void TBVXTrigger::SetSystem(bool Value) {
    TBVXCatalogObject::SetSystem(Value);
    Columns->SetSystem(Value);
}

void TBVXTrigger::SetInternal(bool Value) {
    TBVXCatalogObject::SetInternal(Value);
    Columns->SetInternal(Value);
}

void TBVXTrigger::SetTemporary(bool Value) {
    TBVXCatalogObject::SetTemporary(Value);
    Columns->SetTemporary(Value);
}

std::string TBVXTrigger::GetTypeName() const {
    return "trigger";
}

void TBVXTrigger::CollectDependencies() {
    if (Catalog) Catalog->ReportReferencesTo(*this);
}

void TBVXTrigger::ReportReferenceTo(TBVXConfigObject& Target) {
    // The reference lists are filled by compiling, so without this step an uncompiled trigger
    // would seem to refer to nothing.
    Compile();
    // The UPDATE OF columns are not part of the compiled lists and report for themselves.
    Columns->ReportReferenceTo(Target);
    bool refers = false;
    if (dynamic_cast<TBVXColumn*>(&Target))
        refers = ListHas(OldRowColumns.get(), Target.ID) || ListHas(NewRowColumns.get(), Target.ID);
    else if (dynamic_cast<TBVXFunction*>(&Target))
        refers = ReferencedFunctions->HoldsID(Target.ID);
    else if (dynamic_cast<TBVXProcedure*>(&Target))
        refers = ReferencedProcedures->HoldsID(Target.ID);
    // The trigger adds itself once here, even if it reads the column from both rows.
    if (refers) Target.GetDependencies().Add(this);
}

// Moves the recorded references to the new ID; the text holds names and is not touched. Compiling
// first makes sure the lists are filled while the old ID can still be found in them.
void TBVXTrigger::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    Compile();
    Columns->ChangeReferenceID(Target, NewID);
    for (TBVXSelectedConfigObjects* list : ReferenceLists(*this))
        list->ChangeReferenceID(Target, NewID);
}

void TBVXTrigger::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    const bool function = dynamic_cast<TBVXFunction*>(&Target) != nullptr;
    if (function || dynamic_cast<TBVXProcedure*>(&Target)) {
        RenameRoutineCalls(Target, function, NewName);
        return;
    }
    if (!dynamic_cast<TBVXColumn*>(&Target)) return;
    Compile();
    // RenameRowReferences matches by name alone. This test by ID keeps a column of the same name
    // in another table from altering the trigger.
    if (!ListHas(OldRowColumns.get(), Target.ID) && !ListHas(NewRowColumns.get(), Target.ID))
        return;
    // The target must still carry its old name at this point, so this method has to run before the
    // rename itself is done.
    const std::string oldName = Target.GetName();
    // The condition first, while the body it links to is still compiled.
    bool changed = false;
    if (!WhenExpr->Text.empty()) changed = RenameRowReferences(*WhenExpr, oldName, NewName);
    // The call stands left of the || on purpose: the other way round, a change in the condition
    // would skip the body.
    changed = RenameRowReferences(*Body, oldName, NewName) || changed;
    if (changed) Changed(true);
}

// The ID decides whether the trigger calls the routine at all; the name and the token kind then
// find the calls in the text. The kind keeps a function and a procedure of the same name apart.
void TBVXTrigger::RenameRoutineCalls(TBVXConfigObject& Target, bool Function,
                                     const std::string& NewName) {
    Compile();
    if (!(Function ? ReferencedFunctions->HoldsID(Target.ID)
                   : ReferencedProcedures->HoldsID(Target.ID)))
        return;
    const TokenKind kind = Function ? TokenKind::tkFunctionCall : TokenKind::tkProcedureCall;
    const std::string oldName = Target.GetName();
    if (!WhenExpr->Text.empty()) WhenExpr->RenameReferences(kind, oldName, NewName);
    Body->RenameReferences(kind, oldName, NewName);
    Changed(true);
}

// The base size already includes its own part of the object, so only the bytes this class adds are
// counted before the sizes of the owned parts.
int32_t TBVXTrigger::GetMemorySize() const {
    int32_t size = TBVXCatalogObject::GetMemorySize() +
                   static_cast<int32_t>(sizeof(TBVXTrigger) - sizeof(TBVXCatalogObject)) +
                   Columns->GetMemorySize() + WhenExpr->MemorySize() + Body->MemorySize();
    for (const TBVXSelectedConfigObjects* list : ReferenceLists(*this))
        size += list->GetMemorySize();
    return size;
}

int32_t TBVXTrigger::GetObjectCount() const {
    return TBVXCatalogObject::GetObjectCount() + Columns->GetObjectCount();
}

void TBVXTrigger::ResetDependencies() {
    TBVXCatalogObject::ResetDependencies();
    Columns->ResetDependencies();
}

void TBVXTrigger::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObject::Assign(Source);
    const auto* t = dynamic_cast<const TBVXTrigger*>(&Source);
    // A source that is not a trigger contributes just what the base class can copy.
    if (!t) return;
    ActionTime = t->ActionTime;
    ActionType = t->ActionType;
    Columns->Assign(*t->Columns);
    WhenExpr->SetText(t->WhenExpr->Text);
    Body->SetText(t->Body->Text);
    OldRowColumns->Assign(*t->OldRowColumns);
    NewRowColumns->Assign(*t->NewRowColumns);
    ReferencedFunctions->Assign(*t->ReferencedFunctions);
    ReferencedProcedures->Assign(*t->ReferencedProcedures);
    // The stamp is copied last, so whatever the steps above did to Version, the copy ends up with
    // the source's and is parsed by the same rules.
    Version = t->Version;
}

// Compares the definition only. Version and the reference lists are left out, so two triggers with
// the same text but different stamps are equal.
bool TBVXTrigger::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXCatalogObject::Equals(Other)) return false;
    const auto* t = dynamic_cast<const TBVXTrigger*>(&Other);
    return t && ActionTime == t->ActionTime && ActionType == t->ActionType &&
           Columns->Equals(*t->Columns) && WhenExpr->Equals(*t->WhenExpr) && Body->Equals(*t->Body);
}

// The order of the writes is the image format, and LoadFromStream must read the same fields in the
// same order.
void TBVXTrigger::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXCatalogObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteInteger(ActionTime);
    Stream.WriteInteger(ActionType);
    // A column list has meaning for update triggers alone; for other types nothing is written, and
    // the loader decides by the action type it has just read.
    if (ActionType == ttUpdate) Columns->SaveToStream(Stream, StructureOnly);
    WhenExpr->SaveToStream(Stream);
    Body->SaveToStream(Stream);
    Stream.WriteCurrency(Version);
}

void TBVXTrigger::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObject::LoadFromStream(Stream);
    ActionTime = Stream.ReadInteger();
    ActionType = Stream.ReadInteger();
    // Must mirror the condition in SaveToStream, or every later field would be read from the wrong
    // place. Clear drops columns left from an earlier state when the object is reused.
    if (ActionType == ttUpdate)
        Columns->LoadFromStream(Stream);
    else
        Columns->Clear();
    WhenExpr->LoadFromStream(Stream);
    Body->LoadFromStream(Stream);
    // Older images end after the body. Reading a stamp from them would take bytes that belong to
    // something else, so Version keeps its present value.
    if (ImageVersion() >= BVX_TRIGGER_VERSION_VERSION) Version = Stream.ReadCurrency();
    // The enabled flag is not stored: a trigger read from the catalog is
    // enabled, also one kept across a re-read.
    Enabled = true;
}

void TBVXTrigger::Validate() {
    TBVXCatalogObject::Validate();
    // Both checks rely on the constants being numbered in sequence, with the named ones at the
    // ends of the range.
    if (ActionTime < ttBefore || ActionTime > ttError) RaiseInvalidActionTime();
    if (ActionType < ttInsert || ActionType > ttLoad) RaiseInvalidActionType();
}

// The body comes first because the condition links its row references to the rows declared in the
// body's tree. An empty condition is not compiled.
void TBVXTrigger::Compile() {
    Body->Compile();
    if (!WhenExpr->Text.empty()) WhenExpr->Compile();
}

// The reverse of Compile: the condition lets go of its links before the tree they point into is
// dropped.
void TBVXTrigger::Uncompile() {
    WhenExpr->Uncompile();
    Body->Uncompile();
}

void TBVXTrigger::RaiseInvalidActionTime() {
    RaiseMetadata(*this, "The trigger action time is invalid");
}

void TBVXTrigger::RaiseInvalidActionType() {
    RaiseMetadata(*this, "The trigger action type is invalid");
}

// Setting the present value again is not a modification and must not renew the version stamp;
// SetActionType follows the same rule.
void TBVXTrigger::SetActionTime(int32_t T) {
    if (T == ActionTime) return;
    ActionTime = T;
    Changed(true);
}

void TBVXTrigger::SetActionType(int32_t T) {
    if (T == ActionType) return;
    ActionType = T;
    Changed(true);
}

// ---------------------------------------------------------------------------
// TBVXTriggers
// ---------------------------------------------------------------------------

TBVXTriggers::TBVXTriggers(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {
    for (auto& list : FiringLists) {
        list = std::make_unique<TBVXReferencedTriggers>(ARoot, ACatalog);
        list->Parent = this;
    }
}

std::string TBVXTriggers::GetSystemTableName() {
    return "Triggers";
}

std::string TBVXTriggers::GetTypeName() const {
    return "trigger";
}

std::unique_ptr<TBVXConfigObject> TBVXTriggers::CreateItem() {
    return std::make_unique<TBVXTrigger>(Root, Catalog);
}

TBVXTrigger* TBVXTriggers::GetItem(int32_t Index) const {
    return static_cast<TBVXTrigger*>(Items.at(static_cast<size_t>(Index)));
}

// Three timings lie side by side for one operation, so operation 2 with time slot 1 is list 7. An
// index outside the lists is rejected by at().
TBVXReferencedTriggers& TBVXTriggers::GetFiringList(int32_t Time, int32_t Operation) const {
    return *FiringLists.at(static_cast<size_t>(Operation * 3 + TimeSlot(Time)));
}

// Rebuilds the firing lists from nothing, so removed triggers disappear from them. Within a list
// the triggers keep the order they have in the table.
void TBVXTriggers::ListChanged() {
    for (auto& list : FiringLists) list->Clear();
    for (int32_t i = 0; i < Count; ++i) {
        TBVXTrigger* trigger = GetItem(i);
        // A trigger may be listed without a valid time. A time one past the end has slot 3, and
        // for operation 0 that would be list 3, the first list of operation 1.
        if (trigger->ActionTime < ttBefore || trigger->ActionTime > ttError) continue;
        auto fire = [&](int32_t Operation) {
            GetFiringList(trigger->ActionTime, Operation).Add(trigger);
        };
        switch (trigger->ActionType) {
            case ttInsert:
                fire(toInsert);
                break;
            case ttUpdate:
                fire(toUpdate);
                break;
            case ttDelete:
                fire(toDelete);
                break;
            case ttAll:
                // One trigger for all operations appears in four lists, so firing needs to look at
                // a single list per timing and operation.
                for (int32_t op : {toInsert, toUpdate, toDelete, toLoad}) fire(op);
                break;
            case ttLoad:
                fire(toLoad);
                break;
            default:
                break;
        }
    }
}

// The firing lists are not part of the base class's count and are added here.
int32_t TBVXTriggers::GetMemorySize() const {
    int32_t size = TBVXCatalogObjects::GetMemorySize();
    for (const auto& list : FiringLists) size += list->GetMemorySize();
    return size;
}

// ---------------------------------------------------------------------------
// Information tables
// ---------------------------------------------------------------------------

void TBVXTriggerColumns::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineInformationColumnListTable(*Table, "TriggerName");
}

void TBVXTriggers::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // The varchar columns carry a size, 40 for names and 15 for the time and type; the clob,
    // boolean and integer columns need none.
    DefineInformationTable(*Table,
                           {{"TableName", icVarChar, 40},
                            {"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"ActionTime", icVarChar, 15},
                            {"ActionType", icVarChar, 15},
                            {"Condition", icClob},
                            {"Definition", icClob},
                            {"Enabled", icBoolean},
                            {"OrdinalPos", icInteger}},
                           {"TableName", "Name"});
}

}  // namespace dbengine
