// Steps shared by the data-definition operations of the database manager:
// the checks before a statement, the system check that spares the built-in
// administrator, the status messages by operation, and the catalog update
// bracket whose failure reports and cancels.
#pragma once

#include <cstdint>
#include <string>

namespace dbengine {

class TBVXBaseTable;
class TBVXCatalog;
class TBVXConfigObject;
class TBVXLocalDatabaseManager;
class TBVXTableManager;

// The operations whose status messages a data-definition statement sends.
enum class TBVXDefinitionVerb : uint8_t { Create, Alter, Drop, Rename, Empty, Optimize };

// Whether the current user is the configuration's built-in administrator.
bool IsAdministratorUser(TBVXLocalDatabaseManager& Manager);
// Object's CheckNotSystem (200) unless the current user is the built-in
// administrator.
void CheckNotSystemFor(TBVXLocalDatabaseManager& Manager, TBVXConfigObject& Object);
// 502 with Statement unless the current user is an administrator.
void CheckAdministratorFor(TBVXLocalDatabaseManager& Manager, const std::string& Statement);
// CheckOpen and CheckWritable with Statement, and CheckNoTransaction when
// NoTransaction.
void CheckStatement(TBVXLocalDatabaseManager& Manager, const std::string& Statement,
                    bool NoTransaction);
// The status message of Verb at Stage about Object.
void ReportDefinitionStatus(TBVXLocalDatabaseManager& Manager, TBVXDefinitionVerb Verb,
                            int32_t Stage, const TBVXConfigObject& Object);

// The checks and renames of the objects that refer to a table or view:
// every table, view and routine of the catalog is asked (a table's own
// triggers and constraints naming it do not count). 201 with Verb when one
// still refers to Object.
void CheckTableNotReferenced(TBVXCatalog& Catalog, TBVXConfigObject& Object,
                             const std::string& Verb);
// Every table, view and routine of the catalog that names Object takes
// NewName (called while Object still has its old name).
void RenameTableReferences(TBVXCatalog& Catalog, TBVXConfigObject& Object,
                           const std::string& NewName);

// Marks the Information table Name of Catalog for refilling at its next
// open; nothing without the Information schema.
void MarkInformationTableUnfilled(TBVXCatalog& Catalog, const std::string& Name);

// CancelUpdate of the catalog manager in a failure path: what cancelling
// raises is dropped, so that the statement's own failure passes on.
void CancelCatalogUpdate(TBVXLocalDatabaseManager& Manager) noexcept;

// The file swap of a change that rebuilt a table into the fresh files of
// New (ALTER, OPTIMIZE): Old's files named by Files (BVX_FILE_...) moved
// aside as old copies, New's renamed to StoredName, New's leftovers
// deleted; when the rename fails the old copies are put back and the
// failure passes on. Both managers must be closed.
void SwapTableFiles(TBVXTableManager& Old, TBVXTableManager& New, const std::string& StoredName,
                    uint8_t Files);
// The old copies a completed swap of Old's files left: deleted, so that a
// repair never mistakes them for files of a change that did not complete.
// A copy that cannot be deleted stays (the change itself stands). Raises
// nothing.
void DeleteSwapCopies(TBVXTableManager& Old) noexcept;
// The table's files, put back from old copies after a swap that failed,
// still carry the swap's mark of an unfinished write: they are opened once
// as a repair opens them and their headers written again, which clears it.
// When that fails the files stay marked for REPAIR TABLE. Raises nothing.
void ClearSwapMarks(TBVXLocalDatabaseManager& Manager, TBVXBaseTable& Table) noexcept;

// Holds Table exclusively for the run of a statement that rebuilds or
// replaces its files (its manager's HoldExclusive): no other session or
// process opens the table from the statement's first file step to its last,
// the catalog write included. The destructor ends the hold.
class TBVXExclusiveHold {
  public:
    TBVXExclusiveHold(TBVXLocalDatabaseManager& AManager, TBVXBaseTable& ATable);
    ~TBVXExclusiveHold();
    TBVXExclusiveHold(const TBVXExclusiveHold&) = delete;
    TBVXExclusiveHold& operator=(const TBVXExclusiveHold&) = delete;

  private:
    TBVXLocalDatabaseManager& Manager;
    TBVXBaseTable& Table;
};

// One catalog change of a statement: the constructor begins the catalog
// update; Started names the object and reports the start; Commit ends the
// update and reports success; Fail (in the caller's catch) reports the
// failure once the object is known and cancels the update, never raising, so
// that the caller passes its own failure on.
class TBVXCatalogChange {
  public:
    TBVXCatalogChange(TBVXLocalDatabaseManager& AManager, TBVXDefinitionVerb AVerb);
    TBVXCatalogChange(const TBVXCatalogChange&) = delete;
    TBVXCatalogChange& operator=(const TBVXCatalogChange&) = delete;

    void Started(const TBVXConfigObject& AObject);
    void Commit();
    void Fail() noexcept;
    // Forgets the object (it is about to be freed): Fail reports nothing.
    void Forget() { Object = nullptr; }

  private:
    TBVXLocalDatabaseManager& Manager;
    TBVXDefinitionVerb Verb;
    const TBVXConfigObject* Object = nullptr;
};

}  // namespace dbengine
