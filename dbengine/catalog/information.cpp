// The Information schema's 21 tables: the shared shape of their definitions,
// the fillers that list a catalog's objects as a user may see them, and the
// table of the 21 kinds.
#include "dbengine/catalog/information.h"

#include <cstddef>
#include <memory>
#include <utility>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/datatypes.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/users.h"
#include "dbengine/catalog/views.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

namespace {

// The storage settings every Information table gets: small blocks and
// buffers, since the tables live in memory and hold few rows.
constexpr int32_t kInformationBlobBlockSize = 64;
constexpr int32_t kInformationMaxRowBufferSize = 4096;
constexpr int32_t kInformationMaxIndexBufferSize = 8192;
constexpr int32_t kInformationMaxBlobBufferSize = 4096;

// Definition.Size has two meanings: a length for the two VarChar types and a scale for icDecimal.
// The other types ignore it. So {"Name", icVarChar, 40} becomes a case-insensitive CHAR of length
// 40, while {"Version", icDecimal, 2} becomes a DECIMAL with scale 2. The switch has no default,
// so a new type needs a case here, or its column keeps whatever type NewItem gave it.
void SetColumnType(TBVXColumn& Column, const TBVXInformationColumn& Definition) {
    using enum TBVXInformationType;
    switch (Definition.Type) {
        case icVarChar:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_CHAR));
            Column.SetLength(Definition.Size);
            Column.SetCaseInsensitive(true);
            return;
        case icClob:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_LOB));
            Column.SetSubType(SUBTYPE_CLOB);
            return;
        case icInteger:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_INTEGER));
            return;
        case icBoolean:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_BOOLEAN));
            return;
        case icDecimal:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_DECIMAL));
            Column.SetScale(Definition.Size);
            return;
        case icTimestamp:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_TIMESTAMP));
            return;
        case icBigInt:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_BIGINT));
            return;
        case icDate:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_DATE));
            return;
        case icTime:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_TIME));
            return;
        // Same storage as icVarChar; only the case flag differs, so comparisons on this column
        // tell "a" from "A".
        case icCaseSensitiveVarChar:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_CHAR));
            Column.SetLength(Definition.Size);
            Column.SetCaseInsensitive(false);
            return;
    }
}

}  // namespace

// Builds the columns first and the indexes second, because each index finds its column in Table by
// name. The fillers also address columns by name, so reordering a definition does them no harm,
// but renaming a column must go together with the Set calls that write it.
void DefineInformationTable(TBVXBaseTable& Table, const std::vector<TBVXInformationColumn>& Columns,
                            const std::vector<const char*>& IndexedColumns) {
    Table.SetBlobBlockSize(kInformationBlobBlockSize);
    Table.SetMaxRowBufferSize(kInformationMaxRowBufferSize);
    Table.SetMaxIndexBufferSize(kInformationMaxIndexBufferSize);
    Table.SetMaxBlobBufferSize(kInformationMaxBlobBufferSize);
    for (const TBVXInformationColumn& definition : Columns) {
        // The unique_ptr owns the new column until Add has returned, so an exception while it is
        // being named, typed or added frees it. After that the list owns it, and release keeps it
        // from being deleted twice.
        std::unique_ptr<TBVXConfigObject> made = Table.Columns->NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = definition.Name;
        SetColumnType(*column, definition);
        Table.Columns->Add(column);
        made.release();
    }
    // Every name yields its own single-column index, called after its column. Passing {"Name",
    // "GrantedTo"} gives two separate indexes, not one over both columns.
    for (const char* name : IndexedColumns) {
        // The second argument makes a missing name raise an error instead of returning null, so
        // every entry of IndexedColumns must also appear in Columns or be a column the table
        // already has.
        auto* column = static_cast<TBVXColumn*>(Table.Columns->FindByName(name, true));
        std::unique_ptr<TBVXConfigObject> made = Table.Indexes->NewItem();
        auto* index = static_cast<TBVXIndex*>(made.get());
        index->Name = name;
        // A plain index and not a unique one, since the indexed values repeat: a table with three
        // constraint columns has three rows with the same TableName.
        index->IndexType = itIndex;
        // The key column is handed to the index before the index is handed to the table, so
        // AddResultIndex receives an index that is already complete. Both objects stay under a
        // unique_ptr until their new owner has taken them.
        std::unique_ptr<TBVXConfigObject> key = index->Columns->NewItem();
        static_cast<TBVXIndexColumn*>(key.get())->SetColumn(column);
        index->Columns->Add(key.get());
        key.release();
        Table.AddResultIndex(index);
        made.release();
    }
}

// Puts the four leading columns in front of More and returns a new list, leaving More unchanged.
// SetSchemaObject writes exactly these four names, so a table filled through it needs all of them.
// With two entries in More the result has six columns.
std::vector<TBVXInformationColumn> InformationSchemaObjectColumns(
    const std::vector<TBVXInformationColumn>& More) {
    using enum TBVXInformationType;
    std::vector<TBVXInformationColumn> columns = {{"Name", icVarChar, 40},
                                                  {"Description", icClob},
                                                  {"Attributes", icClob},
                                                  {"Version", icDecimal, 2}};
    columns.insert(columns.end(), More.begin(), More.end());
    return columns;
}

// OwnerColumn names the second column and its index. It has to match the name given to
// InsertColumnRows for the same table, such as "ConstraintName" or "TriggerName", or the lookup of
// the cell fails. FillIndexColumns writes Descending and Collation too, so these four columns are
// not enough for its table.
void DefineInformationColumnListTable(TBVXBaseTable& Table, const char* OwnerColumn) {
    using enum TBVXInformationType;
    DefineInformationTable(Table,
                           {{"TableName", icVarChar, 40},
                            {OwnerColumn, icVarChar, 40},
                            {"ColumnName", icVarChar, 40},
                            {"OrdinalPos", icInteger}},
                           {"TableName", OwnerColumn, "ColumnName"});
}

// The layout that FillPrivileges writes for tables, views, procedures and functions alike. Both
// indexes allow duplicates, as one object can carry many grants and one grantee can hold many.
void DefineInformationPrivilegesTable(TBVXBaseTable& Table) {
    using enum TBVXInformationType;
    DefineInformationTable(Table,
                           {{"Name", icVarChar, 40},
                            {"Privilege", icVarChar, 15},
                            {"GrantedTo", icVarChar, 40},
                            {"GrantedBy", icVarChar, 40}},
                           {"Name", "GrantedTo"});
}

// ---------------------------------------------------------------------------
// Fillers
// ---------------------------------------------------------------------------

namespace {

using platform::Variant;

// The row being built for the table that is filled: every value NULL until
// set, placed by the name of its column.
class TInformationRow {
  public:
    // Clearing here gives Row its full width before the first Set, which writes into an existing
    // cell and does not grow the vector. The table's columns must therefore be defined before a
    // row is made for it.
    explicit TInformationRow(TBVXInformationFillContext& AContext) : Context(AContext) { Clear(); }

    // A second Set on the same column replaces the first value. Values stay in the row until
    // Insert, so code that decides to skip an object has to do so before it sets anything, or the
    // leftovers would show up in the next row.
    void Set(const char* Column, Variant Value) { Row[Slot(Column)] = std::move(Value); }
    void Text(const char* Column, const std::string& Value) { Set(Column, Variant(Value)); }
    void Integer(const char* Column, int32_t Value) { Set(Column, Variant(Value)); }
    void Boolean(const char* Column, bool Value) { Set(Column, Variant(Value)); }
    // Value goes to FromCurrency unchanged, so it has to arrive in that function's integer form;
    // no scaling takes place here.
    void Decimal(const char* Column, int64_t Value) { Set(Column, Variant::FromCurrency(Value)); }
    // The engine's integer timestamp is converted to a date-time first, so the cell holds a
    // date-time variant and not a bare number.
    void Timestamp(const char* Column, int64_t Value) {
        Set(Column, Variant::FromDateTime(TimestampValueToDateTime(Value)));
    }

    // Hands the row to the sink and starts the next one.
    void Insert() {
        // The sink gets the row before it is cleared. Clearing afterwards resets every cell to
        // NULL, which is why the fillers set only the values that apply and never blank the
        // others.
        Context.Sink.InsertRow(Row);
        Clear();
    }

  private:
    TBVXInformationFillContext& Context;
    TBVXInformationRow Row;

    void Clear() {
        // One cell fewer than the table has columns, because "__RowID" gets none: five columns
        // give four cells. The test for zero keeps a table without columns from turning -1 into a
        // huge unsigned size.
        const int32_t count = Context.Table.Columns->Count;
        Row.assign(count > 0 ? static_cast<size_t>(count - 1) : 0, Variant::Null());
    }
    // The column's place after "__RowID"; a missing column raises 401.
    size_t Slot(const char* Column) const {
        // The lookup runs for each value set, which lets fillers write columns in any order.
        // "__RowID" sits at position 0, so the column at position 1 goes to Row[0] and the one at
        // position 4 to Row[3].
        const TBVXConfigObject* column = Context.Table.Columns->FindByName(Column, true);
        return static_cast<size_t>(column->Position - 1);
    }
};

bool IsChar(int32_t DataType) {
    return DataType == static_cast<int32_t>(DATATYPE_CHAR);
}

// Decides which types carry a collation. A LOB counts only with the CLOB subtype; other LOBs get
// no Collation value.
bool IsCharOrClob(int32_t DataType, int32_t SubType) {
    return IsChar(DataType) ||
           (DataType == static_cast<int32_t>(DATATYPE_LOB) && SubType == SUBTYPE_CLOB);
}

bool IsIntegerType(int32_t DataType) {
    return DataType == static_cast<int32_t>(DATATYPE_SMALLINT) ||
           DataType == static_cast<int32_t>(DATATYPE_INTEGER) ||
           DataType == static_cast<int32_t>(DATATYPE_BIGINT);
}

// The callback is optional. Without one the result is an empty string, so a character column then
// shows an empty Collation and not NULL.
std::string CollationName(const TBVXInformationFillContext& Context, int32_t Collation) {
    return Context.CollationName ? Context.CollationName(Collation) : std::string();
}

// Type, Collation, Length, Precision and Scale of a column, parameter or
// function result. IntegerScale: the column and parameter tables give the
// scale of SmallInt, Integer and BigInt too.
using TTypeValues = TBVXInformationTypeValues;

void SetTypeValues(TInformationRow& Row, const TBVXInformationFillContext& Context,
                   const TTypeValues& Type, bool IntegerScale) {
    // SetInformationTypeValues knows neither the row nor the context, so the two lambdas supply
    // them: one turns a collation number into its name, the other writes a cell. Attributes that
    // do not apply to the type are never passed to Set and stay NULL.
    SetInformationTypeValues(
        Type, IntegerScale, [&](int32_t Collation) { return CollationName(Context, Collation); },
        [&](const char* Column, Variant Value) { Row.Set(Column, std::move(Value)); });
}

// The braces fill the fields by position: type, subtype, length, scale, collation. Swapping two
// integers would still compile and would report, for example, a scale as a length, so keep both
// overloads in step with the struct.
TTypeValues TypeOf(const TBVXColumn& C) {
    return {C.DataType, C.SubType, C.Length, C.Scale, C.Collation};
}

TTypeValues TypeOf(const TBVXRoutineParam& P) {
    return {P.DataType, P.SubType, P.Length, P.Scale, P.Collation};
}

// ErrorCode when the object has a custom error code, ErrorMessage when it
// also has a message.
void SetCustomError(TInformationRow& Row, int32_t ErrorCode, const std::string& ErrorMessage) {
    // Code 0 means no custom error. The message is then left out even if it holds text, and both
    // cells stay NULL.
    if (ErrorCode == 0) return;
    Row.Integer("ErrorCode", ErrorCode);
    if (!ErrorMessage.empty()) Row.Text("ErrorMessage", ErrorMessage);
}

// Administrators see every object; other users what they hold Select or
// Execute on, directly or through a role.
bool Visible(const TBVXInformationFillContext& Context, TBVXPrivilegedConfigObject& Object) {
    // The administrator test comes first, so the privilege lookup through the user's roles is made
    // for other users only.
    return Context.IsAdministrator || Object.IsVisibleToUser(Context.User);
}

// Definition texts go to administrators and to the object's owner.
bool SeesDefinition(const TBVXInformationFillContext& Context,
                    const TBVXPrivilegedConfigObject& Object) {
    if (Context.IsAdministrator) return true;
    // The owner's ID counts only when no owner name is stored, and ID 0 matches nobody. Once there
    // is a name, it alone decides, without regard to case: with OwnerName "Ann" and OwnerID 7, a
    // user "ANN" with ID 9 is the owner.
    if (Object.OwnerName.empty()) return Object.OwnerID != 0 && Object.OwnerID == Context.User.ID;
    return SameTextCI(Object.OwnerName, Context.User.GetName());
}

// A grant reaches the user when it is made to him or to a role he holds.
bool GrantReachesUser(const TBVXUser& User, const TBVXAuthorization& Grantee) {
    // Users are matched by ID and roles by membership. A grantee that is neither a user nor a role
    // reaches nobody.
    if (dynamic_cast<const TBVXUser*>(&Grantee)) return Grantee.ID == User.ID;
    if (const auto* role = dynamic_cast<const TBVXRole*>(&Grantee)) return User.HasRole(*role);
    return false;
}

// The fillers all read this one schema. The pointer is dereferenced without a test, so the catalog
// must have its default schema before any table is filled.
TBVXSchema& DefaultSchema(const TBVXInformationFillContext& Context) {
    return *Context.Catalog.DefaultSchema;
}

// The text of a name from a vocabulary indexed by its code; empty when the
// code is outside it.
template <size_t N>
std::string Vocabulary(const char* const (&Names)[N], int32_t Code, int32_t First) {
    // First is the code of the first name, and N comes from the array itself, so adding a name
    // widens the range by itself. With five names and First 0, code 2 gives the third name, while
    // -1 and 5 give an empty string. Names must stand in the order of their codes, without gaps.
    if (Code < First || Code - First >= static_cast<int32_t>(N)) return std::string();
    return Names[Code - First];
}

// Turns the empty string that stands for an unknown code into NULL, by not setting the cell at
// all.
void SetVocabulary(TInformationRow& Row, const char* Column, const std::string& Text) {
    if (!Text.empty()) Row.Text(Column, Text);
}

std::string ConstraintTypeName(int32_t Type) {
    // Listed in code order from ctPrimaryKey on, so that code yields "Primary Key" and the next
    // one "Foreign Key". Reordering the names would mislabel constraints without any error.
    static const char* const kNames[] = {"Primary Key", "Foreign Key", "Unique", "Check"};
    return Vocabulary(kNames, Type, ctPrimaryKey);
}

std::string ReferentialActionName(int32_t Action) {
    static const char* const kNames[] = {"No Action", "Cascade", "Set Null", "Set Default",
                                         "Restrict"};
    return Vocabulary(kNames, Action, raNoAction);
}

std::string IndexTypeName(int32_t Type) {
    // Not the order of the constraint types: the plain index comes first, so the three kinds tied
    // to constraints start one place later.
    static const char* const kNames[] = {"Index", "Primary Key", "Foreign Key", "Unique",
                                         "Text Index"};
    return Vocabulary(kNames, Type, itIndex);
}

std::string TriggerTimeName(int32_t Time) {
    static const char* const kNames[] = {"Before", "After", "Error"};
    return Vocabulary(kNames, Time, ttBefore);
}

// Load triggers show as "Load": a trigger type the table may hold must not
// show as NULL.
std::string TriggerTypeName(int32_t Type) {
    static const char* const kNames[] = {"Insert", "Update", "Delete", "All", "Load"};
    return Vocabulary(kNames, Type, ttInsert);
}

std::string ParamModeName(int32_t Mode) {
    // pmResult has no name here, because FillParams passes over such entries before it asks for
    // the mode.
    static const char* const kNames[] = {"Unknown", "In", "Out", "InOut"};
    return Vocabulary(kNames, Mode, pmNone);
}

std::string ImplementationName(int32_t Implementation) {
    static const char* const kNames[] = {"SQL", "External"};
    return Vocabulary(kNames, Implementation, riSQL);
}

// "temporary table" -> "Temporary Table".
std::string CapitalizeWords(const std::string& Text) {
    std::string out = Text;
    bool start = true;
    for (char& c : out) {
        const auto u = static_cast<uint8_t>(c);
        if (start && u >= 'a' && u <= 'z') c = static_cast<char>(u - 'a' + 'A');
        start = u == ' ';
    }
    return out;
}

bool IsRowIDColumn(const TBVXColumn& Column) {
    return SameTextCI(Column.Name, "__RowID");
}

// ---- the tables, views and routines that a user sees ----

template <class List, class Body>
void ForEachVisible(TBVXInformationFillContext& Context, List& Items, Body body) {
    // The body runs only for items the user may see, in list order. A return inside a body skips
    // just that item and the loop goes on. Because the item is passed as its own class, a body may
    // also take a base class of it, as FillPrivileges and FillParams do.
    for (int32_t i = 0; i < Items.Count; ++i) {
        auto* item = Items.GetItem(i);
        if (Visible(Context, *item)) body(*item);
    }
}

// Name, Description, Attributes and Version: how Tables, TemporaryTables,
// Views, Procedures and Functions begin.
void SetSchemaObject(TInformationRow& Row, const TBVXPrivilegedSchemaObject& Object) {
    // These are set even when empty, so an object without a description shows an empty text and
    // not NULL.
    Row.Text("Name", Object.Name);
    Row.Text("Description", Object.Description);
    Row.Text("Attributes", Object.Attributes);
    Row.Decimal("Version", Object.Version);
}

// The storage values Tables and TemporaryTables share.
void SetTableStorage(TInformationRow& Row, const TBVXBaseTable& Table) {
    Row.Boolean("ReadOnly", Table.ReadOnly);
    Row.Boolean("Encrypted", Table.Encrypted);
    Row.Integer("RowSize", Table.RowSize);
    Row.Integer("IndexPageSize", Table.IndexPageSize);
    Row.Integer("BlobBlockSize", Table.BlobBlockSize);
    Row.Integer("MaxRowBufferSize", Table.MaxRowBufferSize);
    Row.Integer("MaxIndexBufferSize", Table.MaxIndexBufferSize);
    Row.Integer("MaxBlobBufferSize", Table.MaxBlobBufferSize);
}

void FillTables(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).BaseTables, [&](TBVXBaseTable& Table) {
        SetSchemaObject(row, Table);
        SetTableStorage(row, Table);
        row.Integer("PublishBlockSize", Table.PublishBlockSize);
        row.Integer("PublishCompression", Table.PublishCompression);
        row.Integer("MaxPublishBufferSize", Table.MaxPublishBufferSize);
        row.Boolean("Published", Table.Published);
        // For an unpublished table PublishedOn and PublishID stay NULL, so a reader never sees a
        // date or ID beside Published = false.
        if (Table.Published) {
            row.Timestamp("PublishedOn", Table.PublishedOn);
            row.Text("PublishID", Table.PublishID);
        }
        row.Insert();
    });
}

void FillTemporaryTables(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).TemporaryTables, [&](TBVXBaseTable& Table) {
        // Working copies of ALTER and the like sit in the same list.
        if (!Table.Temporary || Table.WorkingCopy) return;
        // Nothing has been set before this point, so the tables skipped above leave no values
        // behind in the shared row.
        SetSchemaObject(row, Table);
        SetTableStorage(row, Table);
        row.Insert();
    });
}

// One row per grant on a visible object of Items whose grantee exists; a
// user who is no administrator sees only the grants that reach him.
template <class List>
void FillPrivileges(TBVXInformationFillContext& Context, List& Items) {
    TInformationRow row(Context);
    // Two filters apply in turn: the object must be visible, then the single grant must reach the
    // user. If a table is granted to a role he holds and to another user, a user who is no
    // administrator gets the role's row only, although he sees the table.
    ForEachVisible(Context, Items, [&](TBVXPrivilegedConfigObject& Object) {
        for (int32_t i = 0; i < Object.Privileges->Count; ++i) {
            TBVXPrivilege* grant = Object.Privileges->Item(i);
            const TBVXAuthorization* grantee = grant->GetGrantee();
            // A grant whose grantee can no longer be resolved gives no row. This test must stay
            // ahead of the next one, which dereferences the grantee.
            if (!grantee) continue;
            if (!Context.IsAdministrator && !GrantReachesUser(Context.User, *grantee)) continue;
            const TBVXUser* grantor = grant->GetGrantor();
            row.Text("Name", Object.Name);
            // A privilege index without a name leaves Privilege NULL, but the grant is still
            // listed.
            SetVocabulary(row, "Privilege", GetPrivilegeName(grant->PrivilegeIndex));
            row.Text("GrantedTo", grantee->GetName());
            // A missing grantor does not drop the row, as a missing grantee does; the name stored
            // with the grant is shown in its place.
            row.Text("GrantedBy", grantor ? grantor->GetName() : grant->GrantorName);
            row.Insert();
        }
    });
}

void FillTablePrivileges(TBVXInformationFillContext& Context) {
    FillPrivileges(Context, *DefaultSchema(Context).BaseTables);
}

void FillTableColumns(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).BaseTables, [&](TBVXBaseTable& Table) {
        for (int32_t i = 0; i < Table.Columns->Count; ++i) {
            const TBVXColumn& column = *Table.Columns->GetItem(i);
            if (column.Hidden) continue;
            row.Text("TableName", Table.Name);
            row.Text("Name", column.Name);
            row.Text("Description", column.Description);
            // With true, integer columns report their scale too, in the same way as parameters and
            // view columns do.
            SetTypeValues(row, Context, TypeOf(column), true);
            if (column.DataType == static_cast<int32_t>(DATATYPE_LOB))
                row.Integer("BlobCompression", column.Compression);
            row.Boolean("Nullable", !column.NotNull);
            SetCustomError(row, column.ErrorCode, column.ErrorMessage);
            // The branches exclude each other, and the first match wins: generated, identity,
            // computed, default. An identity column reports Generated as well as Identity, with
            // "By Default" or "Always". A column generated from an expression leaves Identity
            // NULL, not false, and a plain column without a default leaves all these cells NULL.
            if (column.Generated) {
                row.Boolean("Generated", true);
                row.Text("GeneratedWhen", "Always");
                if (column.GenerateExpr) row.Text("GenerateExpr", column.GenerateExpr->Text);
            } else if (column.Identity) {
                row.Boolean("Generated", true);
                row.Text("GeneratedWhen", column.IdentityByDefault ? "By Default" : "Always");
                row.Boolean("Identity", true);
                row.Integer("IdentitySeed", column.IdentitySeed);
                row.Integer("IdentityIncrement", column.IdentityIncrement);
            } else if (column.Computed) {
                row.Boolean("Computed", true);
                if (column.ComputeExpr) row.Text("ComputeExpr", column.ComputeExpr->Text);
            } else if (column.HasDefault && column.DefaultExpr) {
                row.Text("DefaultExpr", column.DefaultExpr->Text);
            }
            // The column's own position, not a count of the rows written, so leaving out a hidden
            // column does not renumber those after it.
            row.Integer("OrdinalPos", column.Position);
            row.Insert();
        }
    });
}

void FillConstraints(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).BaseTables, [&](TBVXBaseTable& Table) {
        for (int32_t i = 0; i < Table.Constraints->Count; ++i) {
            TBVXConstraint& constraint = *Table.Constraints->GetItem(i);
            if (constraint.Hidden) continue;
            const int32_t type = constraint.ConstraintType;
            row.Text("TableName", Table.Name);
            row.Text("Name", constraint.Name);
            row.Text("Description", constraint.Description);
            SetVocabulary(row, "Type", ConstraintTypeName(type));
            // Primary key, foreign key and unique have consecutive codes, so the range leaves out
            // only check constraints and unknown codes. HasIndex is asked before GetIndex, and
            // EnforcingIndex stays NULL if either finds nothing.
            if (type >= ctPrimaryKey && type <= ctUnique && constraint.HasIndex())
                if (const TBVXIndex* index = constraint.GetIndex())
                    row.Text("EnforcingIndex", index->Name);
            // Target and action cells are filled for foreign keys only. A target table or
            // constraint that cannot be resolved leaves its cell NULL, and the row is still
            // written.
            if (type == ctForeignKey) {
                if (const TBVXConfigObject* target = constraint.GetTargetTable())
                    row.Text("TargetTable", target->GetName());
                if (const TBVXConstraint* key = constraint.GetTargetConstraint())
                    row.Text("TargetTableConstraint", key->Name);
                SetVocabulary(row, "UpdateAction", ReferentialActionName(constraint.UpdateAction));
                SetVocabulary(row, "DeleteAction", ReferentialActionName(constraint.DeleteAction));
            }
            if (type == ctCheck && constraint.CheckExpr)
                row.Text("CheckExpr", constraint.CheckExpr->Text);
            SetCustomError(row, constraint.ErrorCode, constraint.ErrorMessage);
            row.Insert();
        }
    });
}

// TableName, <OwnerColumn>, ColumnName and OrdinalPos for each column of a
// key, an index or a trigger's column list.
template <class Columns, class ColumnOf>
void InsertColumnRows(TInformationRow& Row, const std::string& TableName, const char* OwnerColumn,
                      const std::string& OwnerName, Columns& List, ColumnOf columnOf) {
    // Works for constraint and trigger columns alike, since columnOf does the one step that
    // differs by item class. OrdinalPos counts from 0: a key over two columns gives rows 0 and 1.
    // An entry whose column is not found still gets its row, with ColumnName NULL, so the
    // numbering has no gaps.
    for (int32_t k = 0; k < List.Count; ++k) {
        auto* item = List.GetItem(k);
        Row.Text("TableName", TableName);
        Row.Text(OwnerColumn, OwnerName);
        if (const TBVXColumn* column = columnOf(*item)) Row.Text("ColumnName", column->Name);
        Row.Integer("OrdinalPos", k);
        Row.Insert();
    }
}

void FillConstraintColumns(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).BaseTables, [&](TBVXBaseTable& Table) {
        for (int32_t i = 0; i < Table.Constraints->Count; ++i) {
            TBVXConstraint& constraint = *Table.Constraints->GetItem(i);
            // Check constraints rest on an expression and get no rows here. The null test has to
            // precede the call below, which dereferences Columns.
            if (constraint.Hidden || constraint.ConstraintType == ctCheck || !constraint.Columns)
                continue;
            InsertColumnRows(row, Table.Name, "ConstraintName", constraint.Name,
                             *constraint.Columns,
                             [](TBVXConstraintColumn& C) { return C.GetColumn(); });
        }
    });
}

void FillIndexes(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).BaseTables, [&](TBVXBaseTable& Table) {
        for (int32_t i = 0; i < Table.Indexes->Count; ++i) {
            TBVXIndex& index = *Table.Indexes->GetItem(i);
            if (index.Hidden) continue;
            const int32_t type = index.IndexType;
            row.Text("TableName", Table.Name);
            row.Text("Name", index.Name);
            row.Text("Description", index.Description);
            SetVocabulary(row, "Type", IndexTypeName(type));
            // The range takes in primary key, foreign key and unique, the kinds that a constraint
            // can own. Plain and text indexes lie on either side of it and leave OwnerConstraint
            // NULL.
            if (type >= itPrimaryKey && type <= itUnique)
                if (const TBVXConstraint* owner = index.GetConstraint())
                    row.Text("OwnerConstraint", owner->Name);
            // Word length, filter column and word generator have a meaning for text indexes only;
            // for every other kind the three cells stay NULL.
            if (type == itTextIndex) {
                row.Integer("IndexedWordLength", index.IndexedWordLength);
                if (const TBVXColumn* filter = index.GetFilterTypeColumn())
                    row.Text("FilterTypeColumn", filter->Name);
                if (const TBVXWordGenerator* generator = index.GetWordGenerator())
                    row.Text("WordGenerator", generator->GetName());
            }
            row.Insert();
        }
    });
}

void FillIndexColumns(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).BaseTables, [&](TBVXBaseTable& Table) {
        for (int32_t i = 0; i < Table.Indexes->Count; ++i) {
            TBVXIndex& index = *Table.Indexes->GetItem(i);
            if (index.Hidden) continue;
            // This loop stands apart from InsertColumnRows because each key column also reports
            // its direction and collation.
            for (int32_t k = 0; k < index.Columns->Count; ++k) {
                TBVXIndexColumn& key = *index.Columns->GetItem(k);
                const TBVXColumn* column = key.GetColumn();
                row.Text("TableName", Table.Name);
                row.Text("IndexName", index.Name);
                if (column) row.Text("ColumnName", column->Name);
                row.Boolean("Descending", key.Descending);
                // The collation comes from the index key and not from the column, so an index that
                // sorts differently from its column shows its own. A key whose column is not
                // found, or is not text, leaves the cell NULL.
                if (column && IsCharOrClob(column->DataType, column->SubType))
                    row.Text("Collation", CollationName(Context, key.Collation));
                row.Integer("OrdinalPos", k);
                row.Insert();
            }
        }
    });
}

void FillTriggers(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).BaseTables, [&](TBVXBaseTable& Table) {
        for (int32_t i = 0; i < Table.Triggers->Count; ++i) {
            const TBVXTrigger& trigger = *Table.Triggers->GetItem(i);
            row.Text("TableName", Table.Name);
            row.Text("Name", trigger.Name);
            row.Text("Description", trigger.Description);
            SetVocabulary(row, "ActionTime", TriggerTimeName(trigger.ActionTime));
            SetVocabulary(row, "ActionType", TriggerTypeName(trigger.ActionType));
            // A WHEN expression that is missing and one with empty text look the same to the
            // reader: Condition is NULL in both cases.
            if (trigger.WhenExpr && !trigger.WhenExpr->Text.empty())
                row.Text("Condition", trigger.WhenExpr->Text);
            if (trigger.Body) row.Text("Definition", trigger.Body->Text);
            row.Boolean("Enabled", trigger.Enabled);
            row.Integer("OrdinalPos", trigger.Position);
            row.Insert();
        }
    });
}

void FillTriggerColumns(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).BaseTables, [&](TBVXBaseTable& Table) {
        for (int32_t i = 0; i < Table.Triggers->Count; ++i) {
            TBVXTrigger& trigger = *Table.Triggers->GetItem(i);
            InsertColumnRows(row, Table.Name, "TriggerName", trigger.Name, *trigger.Columns,
                             [](TBVXTriggerColumn& C) { return C.GetColumn(); });
        }
    });
}

void SetViewDefinition(TInformationRow& Row, const TBVXInformationFillContext& Context,
                       const TBVXView& View) {
    // Seeing a view does not mean seeing its text. A user who holds a privilege on it but is
    // neither owner nor administrator gets the row with Definition NULL.
    if (View.Definition && SeesDefinition(Context, View))
        Row.Text("Definition", View.Definition->Text);
}

void FillViews(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).Views, [&](TBVXView& View) {
        SetSchemaObject(row, View);
        SetViewDefinition(row, Context, View);
        row.Boolean("Updateable", View.Updateable);
        row.Boolean("WithCheck", View.WithCheck);
        row.Insert();
    });
}

void FillTemporaryViews(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).TemporaryViews, [&](TBVXView& View) {
        // StoredName wins when there is one, and Name is the fallback. The values are set one by
        // one here because SetSchemaObject would also write Attributes and Version.
        row.Text("Name", View.StoredName.empty() ? View.Name : View.StoredName);
        row.Text("Description", View.Description);
        SetViewDefinition(row, Context, View);
        row.Boolean("Updateable", View.Updateable);
        row.Insert();
    });
}

void FillViewPrivileges(TBVXInformationFillContext& Context) {
    FillPrivileges(Context, *DefaultSchema(Context).Views);
}

void FillViewColumns(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).Views, [&](TBVXView& View) {
        for (int32_t i = 0; i < View.Columns->Count; ++i) {
            const TBVXColumn& column = *View.Columns->GetItem(i);
            if (column.Hidden) continue;
            row.Text("ViewName", View.Name);
            row.Text("Name", column.Name);
            // The name of the column this one is drawn from, which can differ from the name the
            // view gives it.
            row.Text("Origin", column.SourceColumnName);
            SetTypeValues(row, Context, TypeOf(column), true);
            row.Integer("OrdinalPos", column.Position);
            row.Insert();
        }
    });
}

// The columns Procedures and Functions share.
void SetRoutine(TInformationRow& Row, const TBVXInformationFillContext& Context,
                const TBVXRoutine& Routine) {
    SetSchemaObject(Row, Routine);
    SetVocabulary(Row, "Implementation", ImplementationName(Routine.Implementation));
    // The same rule as for views: the routine is listed for everyone who may see it, its text only
    // for the owner and administrators.
    if (Routine.Routine && SeesDefinition(Context, Routine))
        Row.Text("Definition", Routine.Routine->Text);
    // Only external routines live in a module; for SQL routines ModuleName stays NULL.
    if (Routine.Implementation == riExternal) Row.Text("ModuleName", Routine.ModuleName);
    Row.Integer("NumParams", Routine.Params->Count);
}

void FillProcedures(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).Procedures, [&](TBVXProcedure& Procedure) {
        SetRoutine(row, Context, Procedure);
        row.Insert();
    });
}

void FillFunctions(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    ForEachVisible(Context, *DefaultSchema(Context).Functions, [&](TBVXFunction& Function) {
        SetRoutine(row, Context, Function);
        // The result's type goes into the function's own row. With false, a function returning
        // Integer leaves Scale NULL, while an Integer parameter reports one; a Decimal result
        // shows its scale in either case.
        SetTypeValues(row, Context, TypeOf(*Function.Result), false);
        row.Insert();
    });
}

void FillProcedurePrivileges(TBVXInformationFillContext& Context) {
    FillPrivileges(Context, *DefaultSchema(Context).Procedures);
}

void FillFunctionPrivileges(TBVXInformationFillContext& Context) {
    FillPrivileges(Context, *DefaultSchema(Context).Functions);
}

// One row per parameter of each visible routine of Items; RoutineColumn
// names the column that holds the routine's name.
template <class List>
void FillParams(TBVXInformationFillContext& Context, List& Items, const char* RoutineColumn) {
    TInformationRow row(Context);
    ForEachVisible(Context, Items, [&](TBVXRoutine& Routine) {
        for (int32_t i = 0; i < Routine.Params->Count; ++i) {
            const TBVXRoutineParam& param = *Routine.Params->GetItem(i);
            // A result entry is no parameter to the caller; the result's type is shown by
            // FillFunctions instead. The test comes before the first value is set, so nothing is
            // left in the row.
            if (param.Mode == pmResult) continue;
            row.Text(RoutineColumn, Routine.Name);
            row.Text("Name", param.Name);
            row.Text("Description", param.Description);
            SetVocabulary(row, "Mode", ParamModeName(param.Mode));
            SetTypeValues(row, Context, TypeOf(param), true);
            row.Integer("OrdinalPos", param.Position);
            row.Insert();
        }
    });
}

void FillProcedureParams(TBVXInformationFillContext& Context) {
    FillParams(Context, *DefaultSchema(Context).Procedures, "ProcedureName");
}

void FillFunctionParams(TBVXInformationFillContext& Context) {
    FillParams(Context, *DefaultSchema(Context).Functions, "FunctionName");
}

// ---- Dependencies ----

// One row per dependent of Object that the user may see: a dependent that
// is itself a secured object only when visible.
void InsertDependencies(TInformationRow& Row, TBVXInformationFillContext& Context,
                        TBVXConfigObject& Object) {
    // The list has to be built before it is read. An object on which nothing depends gives no row
    // at all, and one with three visible dependents gives three rows that repeat its own name and
    // type.
    Object.BuildDependencies();
    TBVXSelectedConfigObjects& dependents = Object.GetDependencies();
    for (int32_t i = 0; i < dependents.Count; ++i) {
        TBVXConfigObject* dependent = dependents.Items[static_cast<size_t>(i)];
        // The cast picks out dependents that carry privileges of their own; for these Visible
        // decides. A dependent of another class has no such check to make and is listed along with
        // Object.
        if (auto* secured = dynamic_cast<TBVXPrivilegedConfigObject*>(dependent))
            if (!Visible(Context, *secured)) continue;
        Row.Text("ParentName", Object.GetParentName());
        Row.Text("ParentType", CapitalizeWords(Object.GetParentTypeName()));
        Row.Text("Name", Object.GetName());
        Row.Text("Type", CapitalizeWords(Object.GetTypeName()));
        Row.Text("DependentParentName", dependent->GetParentName());
        Row.Text("DependentParentType", CapitalizeWords(dependent->GetParentTypeName()));
        Row.Text("DependentName", dependent->GetName());
        Row.Text("DependentType", CapitalizeWords(dependent->GetTypeName()));
        Row.Insert();
    }
}

void InsertColumnDependencies(TInformationRow& Row, TBVXInformationFillContext& Context,
                              TBVXColumns& Columns) {
    for (int32_t i = 0; i < Columns.Count; ++i) {
        TBVXColumn& column = *Columns.GetItem(i);
        // Only "__RowID" is passed over, by name. Other hidden columns are still followed, unlike
        // in FillTableColumns, so what depends on them is listed.
        if (!IsRowIDColumn(column)) InsertDependencies(Row, Context, column);
    }
}

void FillDependencies(TBVXInformationFillContext& Context) {
    TInformationRow row(Context);
    TBVXSchema& schema = DefaultSchema(Context);
    // Tables, views, procedures and functions are walked in turn and share one row object, which
    // works because each Insert leaves it cleared. The parts of a table or view are reached only
    // if that table or view is itself visible.
    ForEachVisible(Context, *schema.BaseTables, [&](TBVXBaseTable& Table) {
        InsertDependencies(row, Context, Table);
        InsertColumnDependencies(row, Context, *Table.Columns);
        for (int32_t i = 0; i < Table.Constraints->Count; ++i)
            InsertDependencies(row, Context, *Table.Constraints->GetItem(i));
        for (int32_t i = 0; i < Table.Indexes->Count; ++i) {
            TBVXIndex& index = *Table.Indexes->GetItem(i);
            // Indexes of the primary key, foreign key and unique kinds are passed over here, as
            // the loop above already covers the constraints. Indexes of views are followed below
            // whatever their kind.
            if (index.IndexType == itIndex || index.IndexType == itTextIndex)
                InsertDependencies(row, Context, index);
        }
    });
    ForEachVisible(Context, *schema.Views, [&](TBVXView& View) {
        InsertDependencies(row, Context, View);
        InsertColumnDependencies(row, Context, *View.Columns);
        for (int32_t i = 0; i < View.Indexes->Count; ++i)
            InsertDependencies(row, Context, *View.Indexes->GetItem(i));
    });
    ForEachVisible(Context, *schema.Procedures,
                   [&](TBVXProcedure& Procedure) { InsertDependencies(row, Context, Procedure); });
    ForEachVisible(Context, *schema.Functions,
                   [&](TBVXFunction& Function) { InsertDependencies(row, Context, Function); });
}

}  // namespace

// Each entry ties together a table's name, its definition and its filler. The filler must write
// only columns that the definition beside it creates, or the lookup raises an error while the
// table is filled. The array is built once, on the first call, and lives until the program ends,
// so callers may keep the reference.
const std::array<TBVXInformationTableKind, 21>& InformationTableKinds() {
    // The size is fixed in the return type as well, so a new table means changing both. With more
    // than 21 entries this does not compile, but with fewer it does, and the last ones would be
    // left without name, definition or filler.
    static const std::array<TBVXInformationTableKind, 21> kinds = {{
        {&TBVXDependencies::GetSystemTableName, &TBVXDependencies::DefineSystemTable,
         &FillDependencies},
        {&TBVXBaseTables::GetSystemTableName, &TBVXBaseTables::DefineSystemTable, &FillTables},
        {&TBVXTemporaryTables::GetSystemTableName, &TBVXTemporaryTables::DefineSystemTable,
         &FillTemporaryTables},
        {&TBVXTablePrivileges::GetSystemTableName, &TBVXTablePrivileges::DefineSystemTable,
         &FillTablePrivileges},
        {&TBVXColumns::GetSystemTableName, &TBVXColumns::DefineSystemTable, &FillTableColumns},
        {&TBVXConstraints::GetSystemTableName, &TBVXConstraints::DefineSystemTable,
         &FillConstraints},
        {&TBVXConstraintColumns::GetSystemTableName, &TBVXConstraintColumns::DefineSystemTable,
         &FillConstraintColumns},
        {&TBVXIndexes::GetSystemTableName, &TBVXIndexes::DefineSystemTable, &FillIndexes},
        {&TBVXIndexColumns::GetSystemTableName, &TBVXIndexColumns::DefineSystemTable,
         &FillIndexColumns},
        {&TBVXTriggers::GetSystemTableName, &TBVXTriggers::DefineSystemTable, &FillTriggers},
        {&TBVXTriggerColumns::GetSystemTableName, &TBVXTriggerColumns::DefineSystemTable,
         &FillTriggerColumns},
        {&TBVXViews::GetSystemTableName, &TBVXViews::DefineSystemTable, &FillViews},
        {&TBVXTemporaryViews::GetSystemTableName, &TBVXTemporaryViews::DefineSystemTable,
         &FillTemporaryViews},
        {&TBVXViewPrivileges::GetSystemTableName, &TBVXViewPrivileges::DefineSystemTable,
         &FillViewPrivileges},
        {&TBVXViewColumns::GetSystemTableName, &TBVXViewColumns::DefineSystemTable,
         &FillViewColumns},
        {&TBVXProcedures::GetSystemTableName, &TBVXProcedures::DefineSystemTable, &FillProcedures},
        {&TBVXProcedurePrivileges::GetSystemTableName, &TBVXProcedurePrivileges::DefineSystemTable,
         &FillProcedurePrivileges},
        {&TBVXProcedureParams::GetSystemTableName, &TBVXProcedureParams::DefineSystemTable,
         &FillProcedureParams},
        {&TBVXFunctions::GetSystemTableName, &TBVXFunctions::DefineSystemTable, &FillFunctions},
        {&TBVXFunctionPrivileges::GetSystemTableName, &TBVXFunctionPrivileges::DefineSystemTable,
         &FillFunctionPrivileges},
        {&TBVXFunctionParams::GetSystemTableName, &TBVXFunctionParams::DefineSystemTable,
         &FillFunctionParams},
    }};
    return kinds;
}

namespace {

// The precision of the numeric types that have one.
constexpr int32_t kFloatPrecision = 16;
constexpr int32_t kDecimalPrecision = 19;

}  // namespace

// Calls Set once for Type and then only for the attributes that the type has. A CHAR of length 40
// gives Type, Collation and Length 40; a DECIMAL with scale 2 gives Type, Precision 19 and Scale
// 2; an INTEGER gives Type, and Scale only if IntegerScale is true. The caller decides what an
// attribute that was not set means.
void SetInformationTypeValues(
    const TBVXInformationTypeValues& Type, bool IntegerScale,
    const std::function<std::string(int32_t Collation)>& CollationName,
    const std::function<void(const char* Column, platform::Variant Value)>& Set) {
    // The type constants are cast to the signed type of the field, so that the comparison does not
    // mix signed and unsigned values.
    const auto Is = [&](uint32_t DataType) {
        return Type.DataType == static_cast<int32_t>(DataType);
    };
    Set("Type", platform::Variant(GetDataTypeName(Type.DataType, Type.SubType)));
    // Length and Collation follow different tests: a CLOB has a collation but no length, a byte
    // column a length but no collation, and a CHAR has both.
    if (IsCharOrClob(Type.DataType, Type.SubType))
        Set("Collation", platform::Variant(CollationName(Type.Collation)));
    if (IsChar(Type.DataType) || Is(DATATYPE_BYTE)) Set("Length", platform::Variant(Type.Length));
    // Precision is a constant for each of the two types and does not depend on the column's own
    // settings: a DECIMAL with scale 0 and one with scale 4 both report 19.
    if (Is(DATATYPE_FLOAT)) Set("Precision", platform::Variant(kFloatPrecision));
    if (Is(DATATYPE_DECIMAL)) Set("Precision", platform::Variant(kDecimalPrecision));
    if (Is(DATATYPE_DECIMAL) || (IntegerScale && IsIntegerType(Type.DataType)))
        Set("Scale", platform::Variant(Type.Scale));
}

bool IsInformationAdministrator(const TBVXConfig& Config, const TBVXUser& User) {
    // Either condition is enough. A user named "Administrator", in any case, counts as one even
    // when the configuration does not say so.
    return Config.IsAdministrator(&User) || SameTextCI(User.GetName(), "Administrator");
}

}  // namespace dbengine
