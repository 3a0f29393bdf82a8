// A table with a BLOB file in a temporary folder, for programs outside the
// test framework (fuzz targets, benchmarks): an engine, a local session, a
// database and the table "Docs" on the engine's operating-system files.
#pragma once

#include <memory>
#include <string>

#include "dbengine/storage/blobfile.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {

class TBlobTable {
  public:
    explicit TBlobTable(const std::string& FolderPrefix) : Folder(FolderPrefix) {
        Engine = TBVXEngineManager::ClassType().Create();
        Session = std::make_unique<TTestLocalSession>(Engine.get());
        Database.Name = "Docs";
        Database.Path = Folder.Path;
        Table.Name = "Docs";
        Table.StoredName = "Docs";
        Manager = std::make_unique<TTestTableManager>(*Session, Database, Table,
                                                      Engine->OSFileManager.get(), Folder.Path);
    }
    ~TBlobTable() {
        Manager.reset();
        Session.reset();
    }
    TBlobTable(const TBlobTable&) = delete;
    TBlobTable& operator=(const TBlobTable&) = delete;

    std::string FileName() const { return Folder.Path + "Docs.BVXBlb"; }
    // A closed BLOB file of the table, its names set.
    std::unique_ptr<TBVXBlobManager> NewFile() {
        auto File = std::make_unique<TBVXBlobManager>(Manager.get());
        File->InitHeader();
        return File;
    }

    TNamedTempFolder Folder;
    std::unique_ptr<TBVXEngineManager> Engine;
    std::unique_ptr<TTestLocalSession> Session;
    TBVXDatabaseContainer Database{nullptr};
    TBVXBaseTable Table{nullptr, nullptr, nullptr};
    std::unique_ptr<TTestTableManager> Manager;
};

}  // namespace dbengine::testing
