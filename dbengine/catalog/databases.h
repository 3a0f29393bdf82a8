// Database entries of the configuration: where a database's files are, and
// whether it lives in memory.
#pragma once

#include <string>

#include "dbengine/catalog/configobjects.h"

namespace dbengine {

// TBVXDatabaseContainer: the configuration's entry of one database, kind word
// "database". A database whose entry is InMemory keeps its files in the
// engine manager's memory file manager; any other keeps them in its Path.
//
// Ownership and threading as TBVXConfigObject: each session works on its own
// configuration tree.
class TBVXDatabaseContainer : public TBVXLockableConfigObject {
  public:
    static const ClassRef& ClassType();

    // ---- fields after the base's, in order ----
    std::string Path;  // the database folder; empty for an in-memory database
    bool InMemory = false;

    // ---- overrides ----
    std::string GetTypeName() const override;  // "database"

    // ---- non-virtual operations ----
    // Store the value; Changed(True) only when it differs (the path compared
    // ignoring case).
    void SetPath(const std::string& Value);
    void SetInMemory(bool Value);

    // Create(Root): an on-disk entry without a path.
    explicit TBVXDatabaseContainer(TBVXConfig* ARoot);
};

}  // namespace dbengine
