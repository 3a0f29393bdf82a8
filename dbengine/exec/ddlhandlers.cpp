// The handlers of CREATE, ALTER, DROP, RENAME, ENABLE and DISABLE of tables,
// indexes, text indexes, triggers, views, functions and procedures, GRANT
// and REVOKE, and the registration of every data-definition handler in the
// evaluator's tables. The handlers read the compiled statement and build or
// change the catalog objects; the database manager checks, locks, stores and
// reports.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/views.h"
#include "dbengine/exec/definitionclauses.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {
namespace {

using OT = StatementObjectType;
using CC = ClauseCode;

// Elements of a working copy's RestructureFlags (bit k is element k).
constexpr int32_t Element(int32_t K) {
    // Gives one bit of the flag word, so K has to stay below 31 to keep the shift within a
    // positive int32_t. The highest element used here is 18.
    return 1 << K;
}
// The bits of an alteration are or-ed together: elements 0, 2, 7 and 8 give 1 + 4 + 128 + 256 =
// 389. Several actions in one ALTER TABLE merge their sets in RestructureFlags, so shared elements
// such as 0 are recorded once however many actions ask for them.
constexpr int32_t kAddColumnFlags = Element(0) | Element(2) | Element(7) | Element(8);
constexpr int32_t kMoveColumnFlags = Element(0) | Element(2) | Element(7);
constexpr int32_t kRestartFlags = Element(6);
constexpr int32_t kDropColumnFlags = Element(0) | Element(2) | Element(7) | Element(10);
constexpr int32_t kRenameColumnFlags = Element(7) | Element(9);
constexpr int32_t kAddCheckFlags = Element(12) | Element(16);
constexpr int32_t kAddKeyFlags = Element(0) | Element(3) | Element(12) | Element(13);
// Set beside kAddKeyFlags when a new primary key takes the place of the hidden one. It is the same
// element 15 that kDropKeyFlags carries, because an existing key goes away in both cases.
constexpr int32_t kReplaceRowIDKeyFlag = Element(15);
constexpr int32_t kDropCheckFlags = Element(12) | Element(18);
constexpr int32_t kDropKeyFlags = Element(0) | Element(3) | Element(12) | Element(15);
// Added to kDropKeyFlags for a primary key. The same element 13 is part of kAddKeyFlags, and
// DropConstraint does end by having the table make sure of a primary key again.
constexpr int32_t kDropPrimaryKeyFlag = Element(13);
constexpr int32_t kRenameConstraintFlags = Element(12) | Element(17);

// Takes Item out of its owning List and frees it.
void RemoveAndFree(TBVXConfigObjects& List, TBVXConfigObject* Item) {
    // The pointer takes ownership before the item leaves the list, and the item is freed when the
    // function returns, after Extract. Callers must drop their other pointers to the item first,
    // as DropConstraint does with the key's index.
    std::unique_ptr<TBVXConfigObject> removed(Item);
    List.Extract(Item);
}

// Accepts a null token and answers false for it, so the result of ItemAt for an omitted clause can
// be tested directly without a separate check.
bool Is(const TBVXExprToken* Token, CC Code) {
    return Token && Token->Code == CodeByte(Code);
}

// Fills an object between its Begin and End; a failure on the way runs
// Cancel (whose own failure is dropped for the first one) and passes on.
template <class Fill, class End, class Cancel>
void FillThenEnd(Fill&& Apply, End&& Finish, Cancel&& Undo) {
    // Only Apply is guarded. Finish stands outside the try block, so a failure in the End call
    // passes straight to the caller and does not run Undo.
    try {
        Apply();
    } catch (...) {
        // The inner handler swallows a failure of Undo. Once it is left, the exception being
        // handled is again the one from Apply, so the bare throw below passes on the first failure
        // and not the second.
        try {
            Undo();
        } catch (...) {
        }
        throw;
    }
    Finish();
}

// ---------------------------------------------------------------------------
// Tables: the options, columns, constraints and LIKE
// ---------------------------------------------------------------------------

// The table options that are given (items from kTableDefDescription on).
void ApplyTableOptions(TBVXClauseReader& R, TBVXExprToken* S, TBVXBaseTable& Table) {
    // Each setter runs only when its clause is present. ALTER TABLE relies on this: the options
    // are applied to a working copy of the table, and a clause left out of the statement leaves
    // the copied value as it was.
    if (TBVXExprToken* description = ItemAt(S, kTableDefDescription))
        Table.SetDescription(R.Text(description));
    if (TBVXExprToken* version = ItemAt(S, kTableDefVersion)) Table.SetVersion(R.Decimal(version));
    if (TBVXExprToken* readOnly = ItemAt(S, kTableDefReadOnly))
        Table.SetReadOnly(R.Boolean(readOnly));
    if (TBVXExprToken* encrypted = ItemAt(S, kTableDefEncrypted))
        Table.SetEncrypted(R.Boolean(encrypted));
    if (TBVXExprToken* size = ItemAt(S, kTableDefIndexPageSize))
        Table.SetIndexPageSize(R.Integer(size));
    if (TBVXExprToken* size = ItemAt(S, kTableDefBlobBlockSize))
        Table.SetBlobBlockSize(R.Integer(size));
    if (TBVXExprToken* size = ItemAt(S, kTableDefPublishBlockSize))
        Table.SetPublishBlockSize(R.Integer(size));
    if (TBVXExprToken* compression = ItemAt(S, kTableDefPublishCompression))
        Table.SetPublishCompression(R.Integer(compression));
    // Plain functions rather than member pointers: the sanitizer's bounds
    // check misreads an array of member-function pointers.
    using TSetter = void (*)(TBVXBaseTable&, int32_t);
    // The entries are picked by distance from kTableDefFirstBufferSize, so their order must match
    // the order of the buffer size items in the statement. A new buffer size needs an entry at the
    // matching place here, or the loop below would call the wrong setter or run past the table.
    static constexpr TSetter kBuffers[] = {
        [](TBVXBaseTable& T, int32_t Size) { T.SetMaxRowBufferSize(Size); },
        [](TBVXBaseTable& T, int32_t Size) { T.SetMaxIndexBufferSize(Size); },
        [](TBVXBaseTable& T, int32_t Size) { T.SetMaxBlobBufferSize(Size); },
        [](TBVXBaseTable& T, int32_t Size) { T.SetMaxPublishBufferSize(Size); }};
    // The first buffer item uses entry 0 (row buffer), the next one entry 1 (index buffer), and so
    // on. Items that were not given are skipped and keep their present size.
    for (int32_t i = kTableDefFirstBufferSize; i <= kTableDefLastBufferSize; ++i)
        if (TBVXExprToken* size = ItemAt(S, i))
            kBuffers[i - kTableDefFirstBufferSize](Table, R.Integer(size));
    if (TBVXExprToken* attributes = ItemAt(S, kTableDefAttributes))
        Table.SetAttributes(R.Text(attributes));
}

// A column's definition from its token (the validator has copied the type,
// subtype, length, scale and resolved collation onto it).
void DefineColumn(TBVXClauseReader& R, TBVXColumn& Column, TBVXExprToken* C) {
    // The function turns on properties such as HasDefault, Generated, Computed and NotNull but
    // does not turn them off, so it expects a newly made column. That is why AlterColumn defines a
    // separate working column and assigns it over the old one instead of calling this on the
    // existing column.
    Column.SetDataType(C->DataType);
    Column.SetSubType(C->SubType);
    Column.SetLength(C->Length);
    Column.SetScale(C->Scale);
    Column.SetCollation(static_cast<int32_t>(C->Collation));
    // The compression item is a clause of its own, and the number is read from its content item,
    // not from the clause token.
    if (TBVXExprToken* compression = ItemAt(C, kColumnCompression))
        Column.SetCompression(R.Integer(ItemAt(compression, kClauseContent)));
    // One item holds the default, identity, generated or computed clause, so at most one of the
    // branches below applies. The expression texts are stored as written in the token.
    TBVXExprToken* value = ItemAt(C, kColumnValue);
    if (Is(value, CC::ccDefault)) {
        Column.SetHasDefault(true);
        Column.DefaultExpr->SetText(value->Text);
    } else if (Is(value, CC::ccGeneratedAlwaysAsIdentity) ||
               Is(value, CC::ccGeneratedByDefaultAsIdentity)) {
        // Both identity forms share this branch. GENERATED ALWAYS makes the column read-only,
        // while BY DEFAULT leaves it writable and sets IdentityByDefault instead.
        const bool always = Is(value, CC::ccGeneratedAlwaysAsIdentity);
        Column.SetIdentity(true);
        Column.SetIdentityByDefault(!always);
        if (always) Column.SetReadOnly(true);
        // The seed is the sequence's first value; without START WITH the
        // sequence starts at 1.
        TBVXExprToken* seed = ItemAt(value, kIdentityStart);
        Column.SetIdentitySeed(seed ? R.Integer(seed) : 1);
        // Unlike the seed, an omitted increment gets no value here, so the column keeps the one it
        // was made with.
        if (TBVXExprToken* increment = ItemAt(value, kIdentityIncrement))
            Column.SetIdentityIncrement(R.Integer(increment));
    } else if (Is(value, CC::ccGeneratedAlwaysAs)) {
        Column.SetGenerated(true);
        Column.GenerateExpr->SetText(value->Text);
        Column.SetReadOnly(true);
    } else if (Is(value, CC::ccComputedAlwaysAs)) {
        Column.SetComputed(true);
        Column.ComputeExpr->SetText(value->Text);
        Column.SetReadOnly(true);
    }
    if (TBVXExprToken* notNull = ItemAt(C, kColumnNotNull)) {
        Column.SetNotNull(true);
        // The message is read only when an error code was given, so both belong to one clause; a
        // plain NOT NULL keeps the column's standard error values.
        if (TBVXExprToken* code = ItemAt(notNull, kErrorCode)) {
            Column.SetErrorCode(R.Integer(code));
            Column.SetErrorMessage(R.Text(ItemAt(notNull, kErrorMessage)));
        }
    }
    if (TBVXExprToken* description = ItemAt(C, kColumnDescription))
        Column.SetDescription(R.Text(description));
}

// The column of Table named by Token (401 when missing).
TBVXColumn* TableColumn(TBVXVirtualTable& Table, const std::string& Name) {
    return static_cast<TBVXColumn*>(Table.Columns->FindByName(Name, true));
}

// The constraint kind of a constraint token.
int32_t ConstraintKind(const TBVXExprToken* C) {
    // A token that is none of the three key kinds counts as a check constraint, so a new kind of
    // constraint needs its own test here before the last line.
    if (Is(C, CC::ccPrimaryKey)) return ctPrimaryKey;
    if (Is(C, CC::ccForeignKey)) return ctForeignKey;
    if (Is(C, CC::ccUnique)) return ctUnique;
    return ctCheck;
}

// The default name stem of a constraint kind.
std::string DefaultStem(int32_t Kind) {
    // The first three stems end in an underscore because AddConstraint appends a column name or a
    // unique suffix to them. The primary key stem has none since it is used whole.
    switch (Kind) {
        case ctCheck:
            return "Check_";
        case ctForeignKey:
            return "ForeignKey_";
        case ctUnique:
            return "UniqueKey_";
        default:
            return "PrimaryKey";
    }
}

// The working context of one CREATE or ALTER TABLE.
struct TTableBuild {
    // Only the LIKE copy needs the evaluator, for the engine session that opens another database.
    TBVXLocalExprEvaluator& Evaluator;
    TBVXClauseReader& R;
    TBVXLocalDatabaseManager& Database;
    // For CREATE TABLE this is the new table itself. For ALTER TABLE it is the working copy, so
    // the functions below may change it freely, and the table the copy was made from is left to
    // EndAlterTable.
    TBVXBaseTable& Table;
    // AddColumn and AlterColumn change this for the length of their constraint loops and put it
    // back afterwards, also on a failure, because the same context serves the next element or
    // action.
    bool Create;  // CREATE TABLE: enforcing indexes are made at once
};

// The foreign key's target table, referenced columns and target key
// (constraint rules, step 4).
void BindForeignKeyTarget(TTableBuild& B, TBVXConstraint& Key, TBVXExprToken* C) {
    TBVXExprToken* targetName = ItemAt(C, kConstraintReferencedTable);
    TBVXBaseTable* target = nullptr;
    // A key that refers to its own table is bound to the table under construction or to the
    // working copy, not to what the catalog holds under that name. Its target key is thus looked
    // up among the constraints defined up to this element.
    if (SameTextCI(targetName->Name, B.Table.Name)) {
        target = &B.Table;
    } else {
        // Only a table the current user may see can be referred to.
        target = static_cast<TBVXBaseTable*>(
            B.Database.Catalog->DefaultSchema->BaseTables->FindByNameFor(
                targetName->Name, B.Database.SessionManager->GetCurrentUser(), true));
        // The other table is marked because one of its keys gains an entry in its list of source
        // constraints below. A reference to the own table needs no mark, as that table is being
        // built or altered anyway.
        target->ReferencedByChanged = true;
    }
    Key.SetTargetTable(target);
    // Cleared first because AlterConstraint calls this for a key that already has target columns.
    // Without a referenced column list the list stays empty, and FindCandidateKey is given the
    // empty list.
    Key.TargetColumns->Clear();
    TBVXExprToken* columns = ItemAt(C, kConstraintReferencedColumns);
    for (int32_t i = 0; columns && i < columns->Count; ++i) {
        std::unique_ptr<TBVXConfigObject> made = Key.TargetColumns->NewItem();
        static_cast<TBVXColumnLink*>(made.get())
            ->SetColumn(TableColumn(*target, ItemAt(columns, i)->Name));
        // While the item is being added, the smart pointer still owns it, so a failure in Add
        // frees it. Ownership passes to the list with the release that follows. The same pattern
        // is used for every item this code puts into a list.
        Key.TargetColumns->Add(made.get());
        made.release();
    }
    // The target key must be known before the link back can be made: the foreign key records its
    // target, and the target key records the foreign key with its table. AlterConstraint and
    // DropConstraint undo this second half through RemoveSourceConstraint.
    TBVXConstraint* candidate = target->FindCandidateKey(*Key.TargetColumns);
    Key.SetTargetConstraint(candidate);
    std::unique_ptr<TBVXConfigObject> made = candidate->SourceConstraints->NewItem();
    auto* source = static_cast<TBVXSourceConstraint*>(made.get());
    source->SetTable(&B.Table);
    source->SetConstraint(&Key);
    candidate->SourceConstraints->Add(source);
    made.release();
    // A rule that was not written answers the current action. A new key so keeps the action it was
    // made with, and a key that is being redefined keeps its earlier one.
    static const auto action = [](const TBVXExprToken* Rule, int32_t Current) {
        if (Is(Rule, CC::ccCascade)) return static_cast<int32_t>(raCascade);
        if (Is(Rule, CC::ccSetNull)) return static_cast<int32_t>(raSetNull);
        if (Is(Rule, CC::ccSetDefault)) return static_cast<int32_t>(raSetDefault);
        if (Is(Rule, CC::ccRestrict)) return static_cast<int32_t>(raRestrict);
        return Current;
    };
    Key.SetUpdateAction(action(ItemAt(C, kConstraintUpdateRule), Key.UpdateAction));
    Key.SetDeleteAction(action(ItemAt(C, kConstraintDeleteRule), Key.DeleteAction));
}

// The enforcing index of a key constraint: named like it (or the first free
// form of that name followed by 1, 2, 3 ...), over its columns.
void MakeEnforcingIndex(TTableBuild& B, TBVXConstraint& Key) {
    // Builds the index completely before handing it to the table. The key must already have its
    // columns, so AddConstraint calls this last, after the constraint has its definition and has
    // joined the table's list.
    std::unique_ptr<TBVXConfigObject> made = B.Table.Indexes->NewItem();
    auto* index = static_cast<TBVXIndex*>(made.get());
    index->Name = B.Table.Indexes->FindByName(Key.Name, false)
                      ? B.Table.Indexes->GetUniqueName(Key.Name)
                      : Key.Name;
    index->SetIndexType(EnforcingIndexType(Key.ConstraintType));
    // The index columns follow the order of the key's columns, and each link points to the same
    // column object the key uses.
    for (int32_t i = 0; i < Key.Columns->Count; ++i) {
        std::unique_ptr<TBVXConfigObject> column = index->Columns->NewItem();
        static_cast<TBVXIndexColumn*>(column.get())
            ->SetColumn(Key.Columns->GetItem(i)->GetColumn());
        index->Columns->Add(column.get());
        column.release();
    }
    // Index and key point at each other: the index learns its constraint here, and the key gets
    // its index in the last line. Code that removes one side has to clear the other, as
    // DropConstraint does.
    index->SetConstraint(&Key);
    B.Table.AddResultIndex(index);
    made.release();
    Key.SetIndex(index);
}

// The error clause and description of a constraint.
void ApplyConstraintExtras(TTableBuild& B, TBVXConstraint& Key, TBVXExprToken* C) {
    // Clauses left out are not reset, so a constraint redefined by ALTER keeps its earlier error
    // code, message and description unless new ones are given.
    if (TBVXExprToken* error = ItemAt(C, kConstraintError)) {
        Key.SetErrorCode(B.R.Integer(ItemAt(error, kErrorCode)));
        Key.SetErrorMessage(B.R.Text(ItemAt(error, kErrorMessage)));
    }
    if (TBVXExprToken* description = ItemAt(C, kConstraintDescription))
        Key.SetDescription(B.R.Text(description));
}

// The body of a constraint from its token; Column, for a column-level one,
// is its only column.
void DefineConstraintBody(TTableBuild& B, TBVXConstraint& Key, TBVXExprToken* C,
                          TBVXColumn* Column) {
    // A check constraint consists only of its expression text, so it needs no column list here and
    // leaves before the columns are touched.
    if (Key.ConstraintType == ctCheck) {
        Key.CheckExpr->SetText(C->Text);
        return;
    }
    // Emptied first because a redefinition runs this on a key that still holds its old columns;
    // without it the new ones would be added behind them.
    Key.Columns->Clear();
    auto addColumn = [&Key](TBVXColumn* Target) {
        std::unique_ptr<TBVXConfigObject> made = Key.Columns->NewItem();
        static_cast<TBVXColumnLink*>(made.get())->SetColumn(Target);
        Key.Columns->Add(made.get());
        made.release();
    };
    // A column-level constraint has no column list in its token, so the column being defined is
    // used. A table-level one names its columns, and each of them must already exist in the table.
    if (Column) {
        addColumn(Column);
    } else {
        TBVXExprToken* columns = ItemAt(C, kConstraintColumns);
        for (int32_t i = 0; columns && i < columns->Count; ++i)
            addColumn(TableColumn(B.Table, ItemAt(columns, i)->Name));
    }
    // This comes after the key's own columns are set, and it needs the key's ID, which
    // AddConstraint assigns beforehand.
    if (Key.ConstraintType == ctForeignKey) BindForeignKeyTarget(B, Key, C);
}

// Adds a constraint (table level, or Column's); answers it.
TBVXConstraint* AddConstraint(TTableBuild& B, TBVXExprToken* C, TBVXColumn* Column) {
    // Creates the constraint, names it, gives it an ID, fills it, adds it to the table and, if
    // asked, makes its index. The order matters because each step uses what the one before has
    // set.
    TBVXConstraints& list = *B.Table.Constraints;
    const int32_t kind = ConstraintKind(C);
    // The hidden primary key has to make way first, so that the table does not hold two primary
    // keys once the new one is added.
    if (kind == ctPrimaryKey) B.Table.RemoveRowIDPrimaryKey(false);
    std::unique_ptr<TBVXConfigObject> made = list.NewItem();
    auto* key = static_cast<TBVXConstraint*>(made.get());
    key->SetConstraintType(kind);
    // Without a written name, a primary key is called PrimaryKey, a column-level constraint takes
    // its kind and column, and a table-level one asks the list for a unique name. A check on
    // column Price so becomes Check_Price.
    if (!C->Name.empty())
        key->Name = C->Name;
    else if (kind == ctPrimaryKey)
        key->Name = DefaultStem(kind);
    else if (Column)
        key->Name = DefaultStem(kind) + Column->Name;
    else
        key->Name = list.GetUniqueName(DefaultStem(kind));
    // A foreign key is recorded at its target key by its ID, so it takes
    // that ID now rather than when the list adds it.
    key->AssignID();
    DefineConstraintBody(B, *key, C, Column);
    ApplyConstraintExtras(B, *key, C);
    list.Add(key);
    made.release();
    // The index is made after the list owns the key. In ALTER TABLE with Create false no index is
    // made here; the add-key flags, which include element 3, stand for that work instead.
    if (B.Create && kind != ctCheck) MakeEnforcingIndex(B, *key);
    return key;
}

// Where ADD COLUMN puts a column: appended, or at a position counted after
// "__RowID" (below 1 counts as 1, beyond the last column as after it).
struct TColumnPlace {
    // When this is false, Position is ignored and the column is appended, so a position of 0
    // written in the statement stays distinct from no position at all.
    bool Given = false;
    int32_t Position = 0;
};

// Adds a column at Place with its column-level constraints; answers it.
TBVXColumn* AddColumn(TTableBuild& B, TBVXExprToken* C, TColumnPlace Place, bool IndexesNow) {
    // Defines the column, inserts it, and only then makes its constraints, because these link to
    // the column object and the table should own it by then. IndexesNow decides whether the key
    // constraints among them get their index at once.
    TBVXColumns& columns = *B.Table.Columns;
    std::unique_ptr<TBVXConfigObject> made = columns.NewItem();
    auto* column = static_cast<TBVXColumn*>(made.get());
    column->Name = C->Name;
    DefineColumn(B.R, *column, C);
    // A column made here or copied by LIKE gets -1, while AlterColumn takes care to keep the value
    // an existing column already has.
    column->AlterSourcePosition = -1;
    int32_t at = columns.Count;
    // With __RowID, A and B the count is 3. Position 2 puts the new column between A and B,
    // position 0 is raised to 1 and puts it before A, and position 9 is lowered to 3, which
    // appends it. Index 0 is never chosen, so __RowID stays first.
    if (Place.Given)
        at = Place.Position < 1 ? 1
                                : (Place.Position > columns.Count ? columns.Count : Place.Position);
    columns.Insert(at, column);
    made.release();
    TBVXExprToken* constraints = ItemAt(C, kColumnConstraints);
    // The caller's setting is saved and restored around the loop, in the failure path too, since
    // the context is shared with the elements that follow.
    const bool create = B.Create;
    B.Create = IndexesNow;
    try {
        for (int32_t i = 0; constraints && i < constraints->Count; ++i)
            AddConstraint(B, ItemAt(constraints, i), column);
    } catch (...) {
        B.Create = create;
        throw;
    }
    B.Create = create;
    return column;
}

// LIKE table [INCLUDING ...]: the source's visible columns copied with new
// IDs; identity, defaults and generated expressions only when included.
void CopyLikeColumns(TTableBuild& B, TBVXExprToken* Source) {
    // Positions of the INCLUDING choices among the LIKE token's items; an item that is present
    // means the property is to be copied.
    enum { kIdentity = 0, kDefaults = 1, kGenerated = 2 };
    TBVXLocalDatabaseManager* database = &B.Database;
    TBVXSessionManager& session = B.Evaluator.SessionManager->GetEngineSession();
    // The current database is used when no database is named or when its own name is given in any
    // letter case. Only another database is opened, and only that one has to be closed again
    // below.
    const bool other = !Source->DatabaseName.empty() &&
                       !SameTextCI(Source->DatabaseName, B.Database.Database->Name);
    if (other)
        database =
            static_cast<TBVXLocalDatabaseManager*>(session.OpenDatabase(Source->DatabaseName, 1));
    // Held in a lambda so that the same copying can run directly for the current database, or
    // between the lock and unlock calls for another one.
    auto copy = [&] {
        TBVXSchema* schema = database->FindSchema(Source->QualifierName);
        auto* table =
            static_cast<TBVXBaseTable*>(schema->BaseTables->FindByName(Source->Name, true));
        for (int32_t i = 0; i < table->Columns->Count; ++i) {
            TBVXColumn* from = table->Columns->GetItem(i);
            // Hidden columns are left out, as the new table gets its own __RowID column in
            // ExecuteCreateTable before its elements are added.
            if (from->Hidden) continue;
            std::unique_ptr<TBVXConfigObject> made = B.Table.Columns->NewItem();
            auto* column = static_cast<TBVXColumn*>(made.get());
            column->Assign(*from);
            // Assign has just copied the source column's ID, which belongs to the other table.
            // Clearing it keeps that ID from being carried into this one.
            column->ID = 0;
            // When identity is not included, the column stays as an ordinary one. The read-only
            // mark is cleared with it, since GENERATED ALWAYS sets that mark and nobody could
            // otherwise write values to the column.
            if (column->Identity) {
                if (!ItemAt(Source, kIdentity)) {
                    column->SetIdentity(false);
                    column->SetIdentityByDefault(false);
                    column->SetReadOnly(false);
                }
            } else if (column->HasDefault) {
                // Only the flag is cleared for a default that is not included; the read-only mark
                // is not involved, as a default does not set it.
                if (!ItemAt(Source, kDefaults)) column->SetHasDefault(false);
            } else if (column->Generated) {
                // As with identity, the read-only mark goes together with the generated flag, so
                // the copy becomes a plain column that takes written values.
                if (!ItemAt(Source, kGenerated)) {
                    column->SetGenerated(false);
                    column->SetReadOnly(false);
                }
            }
            column->AlterSourcePosition = -1;
            B.Table.Columns->Add(column);
            made.release();
        }
    };
    if (!other) {
        copy();
        return;
    }
    // The other database's catalog stays read-locked while it is read.
    database->CatalogManager->BeginRead();
    // Both ways out release the lock before closing the database. A failure while copying does the
    // same clean-up and then goes on to the caller, where FillThenEnd cancels the new table.
    try {
        copy();
    } catch (...) {
        database->CatalogManager->EndRead();
        database->Close(false);
        throw;
    }
    database->CatalogManager->EndRead();
    database->Close(false);
}

// A CREATE TABLE element: a column, a constraint or a LIKE source.
void AddElement(TTableBuild& B, TBVXExprToken* Element) {
    // Elements are handled in the order written, so a constraint can name only columns that were
    // added or copied before it. A token of another kind is passed over.
    switch (Element->Kind) {
        case TokenKind::tkColumn:
            // Passes the context's own setting on, so a key written on a column of CREATE TABLE
            // gets its index just like one written at table level.
            AddColumn(B, Element, TColumnPlace{}, B.Create);
            break;
        case TokenKind::tkConstraint:
            AddConstraint(B, Element, nullptr);
            break;
        case TokenKind::tkTable:
            CopyLikeColumns(B, Element);
            break;
        default:
            break;
    }
}

// Compiles, uncompiles, gives the table its hidden primary key when it has
// none, and validates it.
void FinishDefinition(TBVXBaseTable& Table) {
    // The primary key is ensured only after all elements are in, because a key from the statement
    // makes the hidden one needless.
    Table.Compile();
    Table.Uncompile();
    Table.EnsurePrimaryKey();
    Table.Validate();
}

// ---------------------------------------------------------------------------
// ALTER TABLE changes, applied to the working copy
// ---------------------------------------------------------------------------

// MOVE TO n: the column stands at position n (after "__RowID"), or last.
void MoveColumn(TBVXColumns& Columns, TBVXColumn& Column, int32_t Position) {
    // The highest index is one less than the count, as the column is moved and not added. With
    // __RowID, A, B and C, moving A to 9 gives target 3: after A is taken out three columns
    // remain, and inserting at 3 puts it last.
    const int32_t last = Columns.Count - 1;
    int32_t target = Position < 1 ? 1 : (Position > last ? last : Position);
    // A column already in place is left alone, which avoids taking it out and putting it back.
    if (Columns.IndexOf(&Column) == target) return;
    // The column object itself is moved, not copied, so constraints and indexes that link to it
    // keep pointing at the same column. It belongs to no list between these calls.
    Columns.Extract(&Column);
    if (target > Columns.Count) target = Columns.Count;
    Columns.Insert(target, &Column);
}

// Changes one column of the working copy; the token's code tells which form of ALTER COLUMN was
// written, and a code not tested for is taken as a full redefinition. Only the forms for moving,
// restarting and redefining add restructure flags here; defaults and descriptions change the
// definition alone. System columns are refused before anything is touched.
void AlterColumn(TTableBuild& B, TBVXExprToken* C) {
    TBVXBaseTable& copy = B.Table;
    TBVXColumn* column = TableColumn(copy, C->Name);
    column->CheckNotSystem();
    if (Is(C, CC::ccDropDefault)) {
        column->SetHasDefault(false);
    } else if (Is(C, CC::ccMoveTo)) {
        MoveColumn(*copy.Columns, *column, B.R.Integer(ItemAt(C, kColumnPosition)));
        copy.RestructureFlags |= kMoveColumnFlags;
    } else if (Is(C, CC::ccSetDefault)) {
        column->SetHasDefault(true);
        column->DefaultExpr->SetText(ItemAt(C, kColumnValue)->Text);
    } else if (Is(C, CC::ccDescription)) {
        column->SetDescription(B.R.Text(ItemAt(C, kColumnDescription)));
    } else if (Is(C, CC::ccRestartWith)) {
        // RESTART WITH makes sense only for an identity column, so another column is rejected
        // before its seed is changed.
        if (!column->Identity) column->RaiseNotIdentityRestart();
        column->SetIdentitySeed(B.R.Integer(ItemAt(C, kColumnRestartWith)));
        // The seed alone tells where a sequence starts; this mark, together with the restart flag,
        // tells the alteration to start it anew.
        column->SetRestartIdentity(true);
        copy.RestructureFlags |= kRestartFlags;
    } else {
        // AS new definition: a working column of the same ID and place.
        std::unique_ptr<TBVXConfigObject> made = copy.Columns->NewItem();
        // The working column is never added to the list and is freed at the end of this branch. It
        // takes the name, ID and position of the real column so that the comparison and the Assign
        // below keep the column's identity.
        auto* working = static_cast<TBVXColumn*>(made.get());
        working->Name = column->Name;
        working->ID = column->ID;
        working->Position = column->Position;
        DefineColumn(B.R, *working, C);
        // This must come before Assign, which overwrites the old definition; afterwards both
        // columns would be equal and no difference would be found.
        copy.RestructureFlags |= working->ComparePhysical(*column);
        // Assign copies the working column's source position as well, so the real one is saved and
        // put back. Since the contents are assigned into the existing object, links from
        // constraints and indexes to the column stay valid.
        const int32_t source = column->AlterSourcePosition;
        column->Assign(*working);
        column->AlterSourcePosition = source;
        TBVXExprToken* constraints = ItemAt(C, kColumnConstraints);
        const bool create = B.Create;
        // Unlike ADD COLUMN, which passes false, a redefinition has the indexes of its new key
        // constraints made at once. The old setting is put back on both ways out.
        B.Create = true;
        try {
            for (int32_t i = 0; constraints && i < constraints->Count; ++i) {
                TBVXConstraint* key = AddConstraint(B, ItemAt(constraints, i), column);
                copy.RestructureFlags |=
                    key->ConstraintType == ctCheck ? kAddCheckFlags : kAddKeyFlags;
            }
        } catch (...) {
            B.Create = create;
            throw;
        }
        B.Create = create;
    }
}

// Changes a constraint of the working copy, either its description alone or its whole definition.
// The object, its name and its index are kept and refilled in place, so links to them stay good,
// and the old state is held in a copy only to find out what changed.
void AlterConstraint(TTableBuild& B, TBVXExprToken* C) {
    TBVXBaseTable& copy = B.Table;
    auto* key = static_cast<TBVXConstraint*>(copy.Constraints->FindByName(C->Name, true));
    key->CheckNotSystem();
    if (Is(C, CC::ccDescription)) {
        key->SetDescription(B.R.Text(ItemAt(C, kConstraintDescription)));
        return;
    }
    // Redefined in place against a copy of the old definition.
    std::unique_ptr<TBVXConfigObject> made = copy.Constraints->NewItem();
    // The copy must be taken before the first change, as CompareForAlter at the end measures the
    // finished key against it. It is not added to the table and is freed on return.
    auto* old = static_cast<TBVXConstraint*>(made.get());
    old->Assign(*key);
    const int32_t kind = ConstraintKind(C);
    // A redefinition may change the content but not the kind, for example not turn a unique key
    // into a foreign key. This is checked before the key is altered.
    key->CheckTypeUnchanged(kind);
    // The old target key must forget this foreign key before it is bound again, because
    // BindForeignKeyTarget adds a new entry. Without this, the old target would still list the
    // key, or list it twice if the target stays the same.
    if (key->ConstraintType == ctForeignKey)
        if (TBVXConstraint* target = key->GetTargetConstraint())
            target->RemoveSourceConstraint(*key);
    DefineConstraintBody(B, *key, C, nullptr);
    ApplyConstraintExtras(B, *key, C);
    // The enforcing index must cover exactly the key's columns in the same order, so its column
    // list is rebuilt from the new definition. Constraints without an index skip this.
    if (TBVXIndex* index = key->HasIndex() ? key->GetIndex() : nullptr) {
        index->Columns->Clear();
        for (int32_t i = 0; i < key->Columns->Count; ++i) {
            std::unique_ptr<TBVXConfigObject> column = index->Columns->NewItem();
            static_cast<TBVXIndexColumn*>(column.get())
                ->SetColumn(key->Columns->GetItem(i)->GetColumn());
            index->Columns->Add(column.get());
            column.release();
        }
    }
    copy.RestructureFlags |= key->CompareForAlter(*old);
}

// Removes a constraint from the working copy together with everything tied to it: the entry at a
// foreign key's target, then the enforcing index, then the constraint. A key that foreign keys
// still refer to is refused before anything is changed.
void DropConstraint(TBVXBaseTable& Copy, const std::string& Name) {
    auto* key = static_cast<TBVXConstraint*>(Copy.Constraints->FindByName(Name, true));
    key->CheckNotReferenced("dropped");
    // Kept in a variable because the key is freed further down, while its kind is still needed
    // afterwards.
    const int32_t kind = key->ConstraintType;
    if (kind == ctForeignKey)
        if (TBVXConstraint* target = key->GetTargetConstraint())
            target->RemoveSourceConstraint(*key);
    if (kind == ctCheck)
        Copy.RestructureFlags |= kDropCheckFlags;
    else
        Copy.RestructureFlags |= kDropKeyFlags | (kind == ctPrimaryKey ? kDropPrimaryKeyFlag : 0);
    if (TBVXIndex* index = key->HasIndex() ? key->GetIndex() : nullptr) {
        // The link is cleared before the index is freed, so the key never holds a pointer to a
        // deleted index while it is itself being removed.
        key->SetIndex(nullptr);
        RemoveAndFree(*Copy.Indexes, index);
    }
    RemoveAndFree(*Copy.Constraints, key);
    // Runs only after the old key has gone, since the hidden primary key is supplied just when the
    // table has none.
    if (kind == ctPrimaryKey) Copy.EnsurePrimaryKey();
}

// Carries out one ADD, ALTER, DROP or RENAME on the working copy and records in RestructureFlags
// what the alteration involves. Actions run in the order written, each on the result of the one
// before, so a column added first can be used by a later constraint of the same statement.
void ApplyAlterAction(TTableBuild& B, TBVXExprToken* Action) {
    TBVXBaseTable& copy = B.Table;
    TBVXExprToken* element = ItemAt(Action, kElement);
    const bool column = element->Kind == TokenKind::tkColumn;
    switch (Action->Code) {
        case AlterActionAdd:
            if (column) {
                TBVXExprToken* at = ItemAt(element, kColumnPosition);
                // Indexes are not made here, hence the false at the end; the flags set below for
                // the column's constraints ask for that work.
                AddColumn(B, element, at ? TColumnPlace{true, B.R.Integer(at)} : TColumnPlace{},
                          false);
                copy.RestructureFlags |= kAddColumnFlags;
                // A key constraint on the new column needs the index work
                // (element 3) as a table-level key does: without it the
                // alteration would leave the key without its enforcing index.
                if (TBVXExprToken* constraints = ItemAt(element, kColumnConstraints))
                    for (int32_t i = 0; i < constraints->Count; ++i)
                        copy.RestructureFlags |= ConstraintKind(ItemAt(constraints, i)) == ctCheck
                                                     ? kAddCheckFlags
                                                     : kAddKeyFlags;
            } else {
                // Looked up before AddConstraint, which removes the hidden key when it adds a
                // primary key; afterwards there would be no trace of it left.
                const bool replacesRowIDKey = ConstraintKind(element) == ctPrimaryKey &&
                                              copy.Constraints->FindByName("__PrimaryKey", false);
                TBVXConstraint* key = AddConstraint(B, element, nullptr);
                copy.RestructureFlags |=
                    key->ConstraintType == ctCheck ? kAddCheckFlags : kAddKeyFlags;
                if (replacesRowIDKey) copy.RestructureFlags |= kReplaceRowIDKeyFlag;
            }
            break;
        case AlterActionAlter:
            if (column)
                AlterColumn(B, element);
            else
                AlterConstraint(B, element);
            break;
        case AlterActionDrop:
            if (column) {
                TBVXColumn* dropped = TableColumn(copy, element->Name);
                // Both checks run before the column is freed: system columns cannot be dropped,
                // nor can a column that something else still refers to.
                dropped->CheckNotSystem();
                dropped->CheckNotReferenced("dropped");
                RemoveAndFree(*copy.Columns, dropped);
                copy.RestructureFlags |= kDropColumnFlags;
            } else {
                DropConstraint(copy, element->Name);
            }
            break;
        case AlterActionRename: {
            // Copied into a string of its own, so the new name does not depend on the token while
            // the references are being changed.
            const std::string newName = ItemAt(element, kFirstItem)->Name;
            TBVXConfigObject* object = nullptr;
            if (column) {
                auto* renamed = TableColumn(copy, element->Name);
                renamed->CheckNotSystem();
                object = renamed;
                copy.RestructureFlags |= kRenameColumnFlags;
            } else {
                object = copy.Constraints->FindByName(element->Name, true);
                copy.RestructureFlags |= kRenameConstraintFlags;
            }
            // The new name is checked against the list that holds the object before anything is
            // changed. Then the references follow, and the object's own name is changed last, so
            // it still has its old name while its references are updated.
            static_cast<TBVXConfigObjects*>(object->Parent)->CheckRename(*object, newName);
            object->RenameReferences(newName);
            object->SetName(newName);
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Indexes, triggers, views and routines
// ---------------------------------------------------------------------------

// The index columns, rebuilt in order, and the description; a text index
// also takes its word length, filter type column and word generator.
void FillIndex(TBVXLocalSession& Session, TBVXClauseReader& R, TBVXExprToken* S, TBVXIndex& Index,
               bool Text) {
    // Serves both CREATE and ALTER INDEX. The column list is always replaced as a whole, whereas
    // the other settings are changed only if their clause is given.
    Index.SetIndexType(Text ? itTextIndex : itIndex);
    auto& table = *static_cast<TBVXVirtualTable*>(Index.GetTable());
    Index.Columns->Clear();
    TBVXExprToken* columns = ItemAt(S, kIndexColumns);
    for (int32_t i = 0; columns && i < columns->Count; ++i) {
        TBVXExprToken* c = ItemAt(columns, i);
        std::unique_ptr<TBVXConfigObject> made = Index.Columns->NewItem();
        auto* column = static_cast<TBVXIndexColumn*>(made.get());
        column->SetColumn(TableColumn(table, c->Name));
        // The collation is set only when a COLLATE clause was written; otherwise the index column
        // keeps what it got on creation and from SetColumn.
        if (ItemAt(c, kCollateItem)) column->SetCollation(static_cast<int32_t>(c->Collation));
        // Is answers false for a missing direction item, so a column without a direction is
        // ascending.
        column->SetDescending(Is(ItemAt(c, kDirectionItem), CC::ccDescending));
        Index.Columns->Add(column);
        made.release();
    }
    if (TBVXExprToken* description = ItemAt(S, kIndexDescription))
        Index.SetDescription(R.Text(description));
    // The remaining clauses exist for text indexes only, so an ordinary index is finished here.
    if (!Text) return;
    if (TBVXExprToken* length = ItemAt(S, kTextIndexWordLength))
        Index.SetIndexedWordLength(R.Integer(length));
    if (TBVXExprToken* filter = ItemAt(S, kTextIndexFilterColumn))
        Index.SetFilterTypeColumn(TableColumn(table, filter->Name));
    if (TBVXExprToken* generator = ItemAt(S, kTextIndexWordGenerator)) {
        // Word generators are kept in the configuration of the session, not in the database, so
        // they cannot be looked up without one. This is tested only when the clause is given, and
        // other text indexes do not need a configuration.
        TBVXConfig* config = Session.GetConfig();
        if (!config) throw platform::Exception("the session has no configuration");
        Index.SetWordGenerator(static_cast<TBVXWordGenerator*>(
            config->WordGenerators->FindByName(generator->Name, true)));
    }
}

// Trigger timing and event from the trigger token's code.
void FillTrigger(TBVXClauseReader& R, TBVXExprToken* S, TBVXTrigger& Trigger) {
    // The trigger code joins timing and event in one number. Each timing has a run of five codes,
    // so the range gives the timing and the distance from its first code gives the event.
    const int32_t code = ItemAt(S, kDefinitionObject)->Code;
    // Codes run ALL, DELETE, INSERT, LOAD UPDATE, UPDATE from each timing's first.
    static constexpr int32_t kTypes[] = {4, 3, 1, 5, 2};
    int32_t first = CodeByte(CC::ccAfterAll);
    // AFTER is the starting assumption (time 2); the two ranges below replace it by BEFORE (1) or
    // ERROR (3). A code outside both ranges must therefore be an AFTER code, or the lookup in
    // kTypes would miss the table.
    int32_t time = 2;
    if (code >= CodeByte(CC::ccBeforeAll) && code <= CodeByte(CC::ccBeforeUpdate)) {
        first = CodeByte(CC::ccBeforeAll);
        time = 1;
    } else if (code >= CodeByte(CC::ccErrorAll) && code <= CodeByte(CC::ccErrorUpdate)) {
        first = CodeByte(CC::ccErrorAll);
        time = 3;
    }
    Trigger.SetActionTime(time);
    // BEFORE INSERT, for instance, lies 2 behind ccBeforeAll, so the entry kTypes[2] gives type 1
    // with time 1. AFTER UPDATE lies 4 behind its first code and gives type 2 with time 2.
    Trigger.SetActionType(kTypes[code - first]);
    auto& table = *static_cast<TBVXVirtualTable*>(Trigger.GetTable());
    // Emptied first, so an ALTER that names no columns leaves the trigger without a column list
    // instead of keeping the old one.
    Trigger.Columns->Clear();
    TBVXExprToken* columns = ItemAt(S, kTriggerColumns);
    for (int32_t i = 0; columns && i < columns->Count; ++i) {
        std::unique_ptr<TBVXConfigObject> made = Trigger.Columns->NewItem();
        static_cast<TBVXColumnLink*>(made.get())
            ->SetColumn(TableColumn(table, ItemAt(columns, i)->Name));
        Trigger.Columns->Add(made.get());
        made.release();
    }
    TBVXExprToken* when = ItemAt(S, kTriggerWhen);
    // A missing WHEN clause stores an empty text, which also removes a condition that an altered
    // trigger had before.
    Trigger.WhenExpr->SetText(when ? when->Text : std::string());
    Trigger.Body->SetText(S->Text);
    if (TBVXExprToken* description = ItemAt(S, kTriggerDescription))
        Trigger.SetDescription(R.Text(description));
}

// Fills a view for CREATE and ALTER alike. Its columns are not written by the user but derived
// from the query, so the old columns and indexes are cleared and defined afresh, while
// description, version and attributes change only when given.
void FillView(TBVXLocalDatabaseManager& Database, TBVXClauseReader& R, TBVXExprToken* S,
              TBVXView& View) {
    View.Definition->SetText(S->Text);
    View.Columns->Clear();
    View.Indexes->Clear();
    TBVXExprToken* query = ItemAt(S, kViewQuery);
    int32_t indexPosition = -1;
    // A query that can be sensitive gives an updateable view, with its columns defined by
    // DefineViewColumns. Any other query has its columns defined as a result table, and the view
    // is not updateable.
    if (Database.Catalog->CanQueryBeSensitive(query, indexPosition)) {
        Database.Catalog->DefineViewColumns(query, &View);
        View.Updateable = true;
    } else {
        Database.Catalog->DefineResultTable(query, &View, true, false);
        View.Updateable = false;
    }
    TBVXExprToken* checkOption = ItemAt(S, kViewCheckOption);
    // Set in both cases, so altering a view without a check option turns an earlier one off.
    View.WithCheck = checkOption && R.Boolean(checkOption);
    View.Changed(true);
    if (TBVXExprToken* description = ItemAt(S, kViewDescription))
        View.SetDescription(R.Text(description));
    if (TBVXExprToken* version = ItemAt(S, kViewVersion)) View.SetVersion(R.Decimal(version));
    if (TBVXExprToken* attributes = ItemAt(S, kViewAttributes))
        View.SetAttributes(R.Text(attributes));
}

// Fills a function or a procedure; both share this through their common TBVXRoutine type. The
// text, parameters, result and external settings are taken from the statement on each call, but
// the description, version and attributes keep their old values when not given.
void FillRoutine(TBVXClauseReader& R, TBVXExprToken* S, TBVXRoutine& Routine) {
    Routine.Routine->SetText(S->Text);
    Routine.DefineParams(S);
    Routine.DefineResult(S);
    Routine.SetExternal(S);
    if (TBVXExprToken* description = ItemAt(S, kRoutineDefDescription))
        Routine.SetDescription(R.Text(description));
    if (TBVXExprToken* version = ItemAt(S, kRoutineDefVersion))
        Routine.SetVersion(R.Decimal(version));
    if (TBVXExprToken* attributes = ItemAt(S, kRoutineDefAttributes))
        Routine.SetAttributes(R.Text(attributes));
}

// The name a statement's object item holds, and the table name of an
// index or trigger statement (its last table item).
const std::string& ObjectName(TBVXExprToken* S) {
    // The reference points into the statement's token, so it is good only as long as the statement
    // is kept.
    return ItemAt(S, kDefinitionObject)->Name;
}

}  // namespace

// ---------------------------------------------------------------------------
// CREATE and ALTER TABLE
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteCreateTable(TBVXExprToken* Statement) {
    // Defines the table between Begin and End, then runs the AS query, if any, into the finished
    // table. Temporary and stored tables differ only in the database calls that begin, finish or
    // cancel them; the filling in between is the same.
    TBVXLocalDatabaseManager& database = StatementDatabase(*this);
    TBVXClauseReader r(*this);
    TBVXExprToken* nameToken = ItemAt(Statement, kDefinitionObject);
    const bool temporary = nameToken->SubCode == TemporaryTable;
    TBVXBaseTable* table = temporary ? database.CreateTemporaryTable(nameToken->Name, true)
                                     : database.BeginCreateTable(nameToken->Name);
    TBVXExprToken* asQuery = ItemAt(Statement, kTableDefQuery);
    TBVXExprToken* query = ItemAt(asQuery, kAsQuery);
    FillThenEnd(
        [&] {
            // The last value makes the key constraints create their enforcing indexes while the
            // elements are being added.
            TTableBuild build{*this, r, database, *table, true};
            TBVXExprToken* elements = ItemAt(Statement, kTableDefElements);
            // With AS query the columns come from the query alone. This branch returns from the
            // lambda, not from the handler, so the End call below still runs.
            if (query) {
                // The result's columns, renamed in order by the column list.
                database.Catalog->DefineResultTable(query, table, true, true);
                // Counts the visible columns only, so names match even with hidden columns in
                // between: with one hidden column before A and B, the list (X, Y) renames A to X
                // and B to Y. A list shorter than the columns leaves the rest with their query
                // names.
                int32_t visible = 0;
                for (int32_t i = 0; elements && i < table->Columns->Count; ++i) {
                    TBVXColumn* column = table->Columns->GetItem(i);
                    if (column->Hidden) continue;
                    if (visible < elements->Count)
                        column->SetName(ItemAt(ItemAt(elements, visible), kElement)->Name);
                    ++visible;
                }
                return;
            }
            // Added before all elements so that it takes index 0; the positions for adding and
            // moving columns count on it standing there.
            table->AddRowIDColumn();
            ApplyTableOptions(r, Statement, *table);
            for (int32_t i = 0; elements && i < elements->Count; ++i) {
                TBVXExprToken* entry = ItemAt(elements, i);
                // In CREATE TABLE the elements are wrapped in the same kind of entry as the
                // actions of ALTER TABLE, and only additions count here.
                if (entry && entry->Code == AlterActionAdd)
                    AddElement(build, ItemAt(entry, kElement));
            }
            FinishDefinition(*table);
        },
        [&] {
            if (temporary)
                database.AddTemporaryTable(table);
            else
                database.EndCreateTable(table);
        },
        [&] {
            if (temporary)
                database.ReleaseTemporaryTable(table);
            else
                database.CancelCreateTable(table);
        });
    // A table without a query is complete once it has been ended. Otherwise the query starts only
    // now, after FillThenEnd has passed the table on.
    if (!query) return nullptr;
    // AS query: the query runs with the new table as its target; WITH DATA
    // copies its rows.
    TBVXQueryManager manager(this, query);
    // Both settings must be in place before Prepare, as they tell the query manager which table
    // takes the result. Without WITH DATA the second one is false.
    manager.PredefinedResult = table;
    manager.GeneratePredefined = ItemAt(asQuery, kAsWithData) != nullptr;
    manager.Prepare();
    bool executed = false;
    std::unique_ptr<TBVXLocalCursor> cursor;
    manager.ExecuteQuery(true, table->Name, false, executed, cursor, true, false);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteAlterTable(TBVXExprToken* Statement) {
    // All changes are made to a working copy, and End or Cancel receives both the table and the
    // copy. The flags gathered on the copy describe what the whole statement involves.
    TBVXLocalDatabaseManager& database = StatementDatabase(*this);
    TBVXClauseReader r(*this);
    TBVXBaseTable* table = database.BeginAlterTable(ObjectName(Statement));
    // Declared outside the lambdas and captured by reference, because the first one creates it and
    // the other two use it afterwards.
    TBVXBaseTable* copy = nullptr;
    FillThenEnd(
        [&] {
            copy = database.CreateWorkingCopy(table);
            // The copy starts with no flags, so that only this statement's changes are recorded;
            // from here on flags are added and not taken away.
            copy->RestructureFlags = 0;
            ApplyTableOptions(r, Statement, *copy);
            // The options are compared as a whole with the original table right after they are
            // applied, before the actions make further changes to the copy.
            copy->RestructureFlags |= copy->CompareStorage(*table);
            // Create is false here, so an added key gets its index through the flags; AlterColumn
            // switches it on for a redefined column's constraints.
            TTableBuild build{*this, r, database, *copy, false};
            TBVXExprToken* actions = ItemAt(Statement, kTableDefElements);
            for (int32_t i = 0; actions && i < actions->Count; ++i)
                ApplyAlterAction(build, ItemAt(actions, i));
            copy->Compile();
        },
        [&] { database.EndAlterTable(table, copy); },
        [&] { database.CancelAlterTable(table, copy); });
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDropTable(TBVXExprToken* Statement) {
    StatementDatabase(*this).DropTable(ObjectName(Statement));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRenameTable(TBVXExprToken* Statement) {
    // The new name is the last item of the statement, which is found by the count and not by a
    // fixed position. The views and routines below are renamed in the same way.
    StatementDatabase(*this).RenameTable(ObjectName(Statement),
                                         ItemAt(Statement, Statement->Count - 1)->Name);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Indexes and text indexes
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDefineIndex(TBVXExprToken* Statement) {
    // One handler serves CREATE and ALTER for both ordinary and text indexes. The statement code
    // picks the pair of database calls and the subcode picks the kind of index, while FillIndex
    // does the same work in each case.
    TBVXLocalDatabaseManager& database = StatementDatabase(*this);
    TBVXClauseReader r(*this);
    const bool create = Statement->Code == CodeByte(StatementCode::scCreate);
    const bool text = Statement->SubCode == static_cast<int32_t>(OT::otTextIndex);
    const std::string& table = ItemAt(Statement, kIndexTable)->Name;
    TBVXIndex* index = create ? database.BeginCreateIndex(ObjectName(Statement), table)
                              : database.BeginAlterIndex(ObjectName(Statement), table);
    FillThenEnd(
        [&] { FillIndex(*SessionManager, r, Statement, *index, text); },
        [&] { create ? database.EndCreateIndex(index) : database.EndAlterIndex(index); },
        [&] { create ? database.CancelCreateIndex(index) : database.CancelAlterIndex(index); });
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDropIndex(TBVXExprToken* Statement) {
    StatementDatabase(*this).DropIndex(ObjectName(Statement), ItemAt(Statement, kIndexTable)->Name);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRenameIndex(TBVXExprToken* Statement) {
    StatementDatabase(*this).RenameIndex(ObjectName(Statement),
                                         ItemAt(Statement, kIndexTable)->Name,
                                         ItemAt(Statement, kIndexNewName)->Name);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Triggers
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDefineTrigger(TBVXExprToken* Statement) {
    TBVXLocalDatabaseManager& database = StatementDatabase(*this);
    TBVXClauseReader r(*this);
    const bool create = Statement->Code == CodeByte(StatementCode::scCreate);
    const std::string& table = ItemAt(Statement, kTriggerTable)->Name;
    TBVXTrigger* trigger = create ? database.BeginCreateTrigger(ObjectName(Statement), table)
                                  : database.BeginAlterTrigger(ObjectName(Statement), table);
    // The position is optional, so its presence is passed on beside the number; this keeps a
    // position of 0 apart from none given.
    TBVXExprToken* at = ItemAt(Statement, kTriggerAt);
    int32_t position = 0;
    FillThenEnd(
        [&] {
            FillTrigger(r, Statement, *trigger);
            // Read inside the guarded part, so a failure in evaluating the number cancels the
            // trigger like any other failure in its definition.
            if (at) position = r.Integer(at);
        },
        [&] {
            create ? database.EndCreateTrigger(trigger, at != nullptr, position)
                   : database.EndAlterTrigger(trigger, at != nullptr, position);
        },
        [&] {
            create ? database.CancelCreateTrigger(trigger) : database.CancelAlterTrigger(trigger);
        });
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDropTrigger(TBVXExprToken* Statement) {
    StatementDatabase(*this).DropTrigger(ObjectName(Statement),
                                         ItemAt(Statement, kTriggerTable)->Name);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRenameTrigger(TBVXExprToken* Statement) {
    StatementDatabase(*this).RenameTrigger(ObjectName(Statement),
                                           ItemAt(Statement, kTriggerTable)->Name,
                                           ItemAt(Statement, kTriggerNewName)->Name);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteEnableTrigger(TBVXExprToken* Statement) {
    StatementDatabase(*this).EnableTrigger(ObjectName(Statement),
                                           ItemAt(Statement, kTriggerTable)->Name);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDisableTrigger(TBVXExprToken* Statement) {
    StatementDatabase(*this).DisableTrigger(ObjectName(Statement),
                                            ItemAt(Statement, kTriggerTable)->Name);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Views, functions and procedures
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDefineView(TBVXExprToken* Statement) {
    // CREATE and ALTER share this handler and differ only in the Begin, End and Cancel calls,
    // which have to be used as a matching set.
    TBVXLocalDatabaseManager& database = StatementDatabase(*this);
    TBVXClauseReader r(*this);
    const bool create = Statement->Code == CodeByte(StatementCode::scCreate);
    TBVXView* view = create ? database.BeginCreateView(ObjectName(Statement))
                            : database.BeginAlterView(ObjectName(Statement));
    FillThenEnd([&] { FillView(database, r, Statement, *view); },
                [&] { create ? database.EndCreateView(view) : database.EndAlterView(view); },
                [&] { create ? database.CancelCreateView(view) : database.CancelAlterView(view); });
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDefineRoutine(TBVXExprToken* Statement) {
    TBVXLocalDatabaseManager& database = StatementDatabase(*this);
    TBVXClauseReader r(*this);
    const bool create = Statement->Code == CodeByte(StatementCode::scCreate);
    const std::string& name = ObjectName(Statement);
    // Functions and procedures have separate database calls for each step, hence two parallel
    // branches around the same FillRoutine. Any subcode other than otFunction is handled as a
    // procedure, so this must be registered for these two types only.
    if (Statement->SubCode == static_cast<int32_t>(OT::otFunction)) {
        TBVXFunction* function =
            create ? database.BeginCreateFunction(name) : database.BeginAlterFunction(name);
        FillThenEnd([&] { FillRoutine(r, Statement, *function); },
                    [&] {
                        create ? database.EndCreateFunction(function)
                               : database.EndAlterFunction(function);
                    },
                    [&] {
                        create ? database.CancelCreateFunction(function)
                               : database.CancelAlterFunction(function);
                    });
        return nullptr;
    }
    TBVXProcedure* procedure =
        create ? database.BeginCreateProcedure(name) : database.BeginAlterProcedure(name);
    FillThenEnd([&] { FillRoutine(r, Statement, *procedure); },
                [&] {
                    create ? database.EndCreateProcedure(procedure)
                           : database.EndAlterProcedure(procedure);
                },
                [&] {
                    create ? database.CancelCreateProcedure(procedure)
                           : database.CancelAlterProcedure(procedure);
                });
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDropSchemaObject(TBVXExprToken* Statement) {
    TBVXLocalDatabaseManager& database = StatementDatabase(*this);
    const std::string& name = ObjectName(Statement);
    // The subcode chooses the call. The handler is registered for exactly these three types, so
    // the default branch only covers types that registration does not send here.
    switch (static_cast<OT>(Statement->SubCode)) {
        case OT::otView:
            database.DropView(name);
            break;
        case OT::otFunction:
            database.DropFunction(name);
            break;
        case OT::otProcedure:
            database.DropProcedure(name);
            break;
        default:
            break;
    }
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRenameSchemaObject(TBVXExprToken* Statement) {
    TBVXLocalDatabaseManager& database = StatementDatabase(*this);
    const std::string& name = ObjectName(Statement);
    const std::string& newName = ItemAt(Statement, Statement->Count - 1)->Name;
    switch (static_cast<OT>(Statement->SubCode)) {
        case OT::otView:
            database.RenameView(name, newName);
            break;
        case OT::otFunction:
            database.RenameFunction(name, newName);
            break;
        case OT::otProcedure:
            database.RenameProcedure(name, newName);
            break;
        default:
            break;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void TBVXLocalExprEvaluator::RegisterDefinitionHandlers() {
    // The first index is the kind of statement and the second is the object type counted from
    // FirstObjectType, so that type sits in slot 0. Setting the same pair twice would replace the
    // earlier handler.
    auto set = [this](TObjectTable Table, OT Type, TStatementHandler Handler) {
        ObjectHandlers[static_cast<size_t>(Table)]
                      [static_cast<size_t>(static_cast<int32_t>(Type) - FirstObjectType)] = Handler;
    };
    using E = TBVXLocalExprEvaluator;
    // These types are all handled as configuration objects, with one shared handler for CREATE and
    // ALTER and one each for DROP and RENAME.
    for (OT type : {OT::otDatabase, OT::otUser, OT::otRole, OT::otJob, OT::otStore, OT::otModule,
                    OT::otMigrator, OT::otTextFilter, OT::otWordGenerator}) {
        set(otCreate, type, &E::ExecuteDefineConfigObject);
        set(otAlter, type, &E::ExecuteDefineConfigObject);
        set(otDrop, type, &E::ExecuteDropConfigObject);
        set(otRename, type, &E::ExecuteRenameConfigObject);
    }
    set(otCreate, OT::otTable, &E::ExecuteCreateTable);
    set(otAlter, OT::otTable, &E::ExecuteAlterTable);
    set(otDrop, OT::otTable, &E::ExecuteDropTable);
    set(otRename, OT::otTable, &E::ExecuteRenameTable);
    // Both index types use the same handler, which reads from the statement's subcode whether it
    // is a text index.
    for (OT type : {OT::otIndex, OT::otTextIndex}) {
        set(otCreate, type, &E::ExecuteDefineIndex);
        set(otAlter, type, &E::ExecuteDefineIndex);
    }
    set(otDrop, OT::otIndex, &E::ExecuteDropIndex);
    set(otRename, OT::otIndex, &E::ExecuteRenameIndex);
    set(otCreate, OT::otTrigger, &E::ExecuteDefineTrigger);
    set(otAlter, OT::otTrigger, &E::ExecuteDefineTrigger);
    set(otDrop, OT::otTrigger, &E::ExecuteDropTrigger);
    set(otRename, OT::otTrigger, &E::ExecuteRenameTrigger);
    set(otEnable, OT::otTrigger, &E::ExecuteEnableTrigger);
    set(otDisable, OT::otTrigger, &E::ExecuteDisableTrigger);
    set(otCreate, OT::otView, &E::ExecuteDefineView);
    set(otAlter, OT::otView, &E::ExecuteDefineView);
    // Definition is registered apart from removal and renaming because views have their own define
    // handler, while DROP and RENAME below are shared by all three types.
    for (OT type : {OT::otFunction, OT::otProcedure}) {
        set(otCreate, type, &E::ExecuteDefineRoutine);
        set(otAlter, type, &E::ExecuteDefineRoutine);
    }
    for (OT type : {OT::otView, OT::otFunction, OT::otProcedure}) {
        set(otDrop, type, &E::ExecuteDropSchemaObject);
        set(otRename, type, &E::ExecuteRenameSchemaObject);
    }
    // GRANT and REVOKE are not tied to an object type, so they are registered by statement code in
    // the other table, SQLHandlers.
    struct Entry {
        StatementCode Code;
        TStatementHandler Handler;
    };
    static constexpr Entry kEntries[] = {
        {StatementCode::scGrantPrivileges, &E::ExecuteGrantPrivileges},
        {StatementCode::scRevokePrivileges, &E::ExecuteRevokePrivileges},
        {StatementCode::scGrantRole, &E::ExecuteGrantRoles},
        {StatementCode::scRevokeRole, &E::ExecuteRevokeRoles},
    };
    // The slot is the statement code counted from FirstStatementCode, so the evaluator has to use
    // the same offset when it looks up a handler.
    for (const Entry& e : kEntries)
        SQLHandlers[static_cast<size_t>(CodeByte(e.Code) - FirstStatementCode)] = e.Handler;
}

}  // namespace dbengine
