// The 21 tables of a database's Information schema: their names, their
// definers and the fillers that list the catalog objects a user may see.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbengine/catalog/configobjects.h"
#include "platform/system/variant.h"

namespace dbengine {

class TBVXBaseTable;
class TBVXCatalog;
class TBVXConfig;
class TBVXUser;

// One row of an Information table: one value per column after the hidden
// "__RowID", in the table's column order. NULL is a Null variant; VarChar and
// CLOB values are 8-bit strings (varString), Integer values varInteger,
// Boolean values varBoolean, Decimal(2) values currency (varCurrency) and
// Timestamp values date-times (varDate), so that a row value takes each one
// with SetAsVariant.
using TBVXInformationRow = std::vector<platform::Variant>;

// Where a filler's rows go: the table manager's insert in the session, a
// collecting sink in tests. A raising InsertRow ends the filling; the filler
// passes the error on unchanged.
class TBVXInformationRowSink {
  public:
    virtual ~TBVXInformationRowSink() = default;
    virtual void InsertRow(const TBVXInformationRow& Row) = 0;
};

// What a filler works on. Everything is borrowed for the time of one filling.
struct TBVXInformationFillContext {
    // The catalog whose "Default" schema is listed.
    TBVXCatalog& Catalog;
    // The session's real user (the one saved before acting as "System"):
    // rows are filtered by his privileges.
    const TBVXUser& User;
    // The user is the "Administrator" user or holds the "Administrators"
    // role (IsInformationAdministrator): he sees every object, every
    // definition and every grant.
    bool IsAdministrator = false;
    // The Information table being filled.
    TBVXBaseTable& Table;
    TBVXInformationRowSink& Sink;
    // The name of a collation as the session names it (the session
    // manager's GetCollationName); unset: empty names.
    std::function<std::string(int32_t Collation)> CollationName;
};

// One Information table: its name and definer (the class-level operations of
// the list class behind it) and its filler.
//
// Threading: a filler runs on the session's thread that owns the catalog; it
// reads the catalog's Default schema and the configuration's users and
// roles, and refreshes the effective-privilege caches of the objects it
// checks. Failures: what the catalog's look-ups and compiles raise (401 for a
// link that no longer resolves or for a column Context.Table lacks, 700 for
// an object whose SQL no longer compiles while the Dependencies rows are
// built) and what the sink raises; the rows given so far stay given.
struct TBVXInformationTableKind {
    TBVXConfigObjectsClassRef::SystemTableNameFunc GetSystemTableName = nullptr;
    TBVXConfigObjectsClassRef::DefineSystemTableFunc DefineSystemTable = nullptr;
    // Inserts one row into Context.Sink per item that Context.User may see.
    void (*Filler)(TBVXInformationFillContext& Context) = nullptr;
};

// The 21 tables in the order the Information schema defines them:
// Dependencies, Tables, TemporaryTables, TablePrivileges, TableColumns,
// Constraints, ConstraintColumns, Indexes, IndexColumns, Triggers,
// TriggerColumns, Views, TemporaryViews, ViewPrivileges, ViewColumns,
// Procedures, ProcedurePrivileges, ProcedureParams, Functions,
// FunctionPrivileges, FunctionParams.
const std::array<TBVXInformationTableKind, 21>& InformationTableKinds();

// The column types of the Information and Configuration system tables.
// VarChar columns compare ignoring case, except icCaseSensitiveVarChar;
// Decimal columns carry the scale given with them.
enum class TBVXInformationType : uint8_t {
    icVarChar,
    icClob,
    icInteger,
    icBoolean,
    icDecimal,
    icTimestamp,
    icBigInt,
    icDate,
    icTime,
    icCaseSensitiveVarChar,
};

// One column of a system table: its name, type and, for VarChar its length,
// for Decimal its scale.
struct TBVXInformationColumn {
    const char* Name = nullptr;
    TBVXInformationType Type = TBVXInformationType::icInteger;
    int32_t Size = 0;
};

// What every definer of an Information table does: the storage settings
// (BlobBlockSize 64, MaxRowBufferSize 4096, MaxIndexBufferSize 8192,
// MaxBlobBufferSize 4096), then Columns after those Table has already (the
// hidden "__RowID"), then for each name of IndexedColumns an index of type
// Index of that name over that column. Raises what the lists raise (400 for
// a column or index name given twice, 401 for an indexed column not among
// Columns).
void DefineInformationTable(TBVXBaseTable& Table, const std::vector<TBVXInformationColumn>& Columns,
                            const std::vector<const char*>& IndexedColumns);
// Name VarChar(40), Description CLOB, Attributes CLOB and Version
// Decimal(2), the columns with which the tables of tables, views and
// routines begin, followed by More.
std::vector<TBVXInformationColumn> InformationSchemaObjectColumns(
    const std::vector<TBVXInformationColumn>& More);
// The column lists of keys and triggers (ConstraintColumns,
// TriggerColumns): TableName VarChar(40), OwnerColumn VarChar(40),
// ColumnName VarChar(40), OrdinalPos Integer, indexed on the first three.
void DefineInformationColumnListTable(TBVXBaseTable& Table, const char* OwnerColumn);
// The four privilege tables (TablePrivileges, ViewPrivileges,
// ProcedurePrivileges, FunctionPrivileges): Name VarChar(40), Privilege
// VarChar(15), GrantedTo VarChar(40), GrantedBy VarChar(40), indexed on Name
// and GrantedTo.
void DefineInformationPrivilegesTable(TBVXBaseTable& Table);

// The type of a column, parameter or function result as the Information
// and Configuration tables show it, each value handed to Set with its
// column's name: Type (the data type's name); Collation (Char and CLOB:
// CollationName of the collation); Length (Char and Byte); Precision (16
// for Float, 19 for Decimal); Scale (Decimal and, with IntegerScale, also
// SmallInt, Integer and BigInt). A column that does not apply is not set.
struct TBVXInformationTypeValues {
    int32_t DataType = 0;
    int32_t SubType = 0;
    int32_t Length = 0;
    int32_t Scale = 0;
    int32_t Collation = 0;
};
void SetInformationTypeValues(
    const TBVXInformationTypeValues& Type, bool IntegerScale,
    const std::function<std::string(int32_t Collation)>& CollationName,
    const std::function<void(const char* Column, platform::Variant Value)>& Set);

// Whether User sees everything in the Information tables: the
// "Administrator" user, the System user or a holder of the "Administrators"
// role of Config.
bool IsInformationAdministrator(const TBVXConfig& Config, const TBVXUser& User);

}  // namespace dbengine
