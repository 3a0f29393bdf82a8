// The manager of one open base table as its block files see it: the table
// object, the session and database it belongs to, the file manager that holds
// its files, the change check and the table's metadata errors.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/object.h"

namespace dbengine {

class TBVXBaseTable;
class TBVXDatabaseContainer;
class TBVXEngineManager;
class TBVXFileManager;
class TBVXLocalSessionManager;

// TBVXTableManager: owns the table's block files once they are built over it;
// the files reach the table, the session and the database through it.
//
// Ownership: Table and FileManager are borrowed.
// Threading: the session's thread.
// Failures: the Raise operations raise EBVXException 100.
class TBVXTableManager : public platform::TObject {
  public:
    TBVXTableManager(TBVXBaseTable* ATable, TBVXFileManager* AFileManager);
    TBVXTableManager(const TBVXTableManager&) = delete;
    TBVXTableManager& operator=(const TBVXTableManager&) = delete;

    // ---- fields ----
    TBVXBaseTable* Table = nullptr;          // not owned
    TBVXFileManager* FileManager = nullptr;  // not owned: the files' storage
    // Set while RESTORE DATABASE rewrites the table's files: a missing file
    // is then created without a log entry.
    bool Restoring = false;

    // ---- virtual operations, in slot order ----
    virtual TBVXLocalSessionManager& GetSessionManager() = 0;
    // The database entry the table belongs to (its name, its in-memory and
    // session-private flags).
    virtual TBVXDatabaseContainer& GetDatabase() = 0;
    // The folder of the database's files on disk.
    virtual std::string GetDatabasePath() = 0;
    // True for a table of the database's Information schema.
    virtual bool IsInformationTable() = 0;
    // True when another session or process has changed the table's files
    // since this manager last looked; the files that changed have re-read
    // their headers and dropped their cached blocks.
    virtual bool CheckForChanges(bool Force) = 0;
    // 100 "There is an error in the metadata for the <kind> <name> (Detail)".
    [[noreturn]] virtual void RaiseMetadataError(const std::string& Detail);
    // The same with "A write operation did not complete and a repair is required".
    [[noreturn]] virtual void RaiseWriteIncompleteError();

    // ---- non-virtual ----
    TBVXEngineManager* GetEngineManager();
    // The session's row-lock settings: attempts and milliseconds between them.
    int32_t GetRecordLockRetryCount();
    int32_t GetRecordLockWaitTime();
};

}  // namespace dbengine
