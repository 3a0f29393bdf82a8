// The world the data-definition and table-maintenance statement tests share:
// statements prepared and executed as an application's are, the engine
// error they raise, the session's error log, and a user who is no
// administrator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {

class DefinitionWorld : public ::testing::Test {
  protected:
    // The database grants what a configuration's database entry grants;
    // routine and trigger bodies run for real.
    DefinitionWorld() {
        World.DatabaseManager().Database->GrantDefaultPrivileges();
        World.Evaluator().RunBodies = true;
    }

    // Prepares and executes Text and frees the statement, as an application
    // does; what it raises passes on.
    void Exec(const std::string& Text) {
        TBVXLocalStatementManager& statement = World.Prepare(Text);
        try {
            World.ExecuteStatement(statement);
        } catch (...) {
            World.Free(statement);
            throw;
        }
        World.Free(statement);
    }
    // The engine error code Text raises (its message in Message); 0 when it
    // runs.
    int32_t ErrorOf(const std::string& Text, std::string* Message = nullptr) {
        try {
            Exec(Text);
        } catch (const EBVXException& e) {
            if (Message) *Message = e.ErrorMsg;
            return e.ErrorCode;
        }
        return 0;
    }
    // The error entries of the session's log.
    std::vector<TTestLocalSession::TLogEntry> Errors() {
        std::vector<TTestLocalSession::TLogEntry> errors;
        for (const auto& entry : World.Session().LogEntries)
            if (entry.Category == 2) errors.push_back(entry);
        return errors;
    }
    // Whether an error entry of the session's log carries FunctionCode.
    bool LoggedWith(int32_t FunctionCode) {
        for (const auto& entry : Errors())
            if (entry.FunctionCode == FunctionCode) return true;
        return false;
    }
    // The user AddClerk added.
    TBVXUser* Clerk() {
        return static_cast<TBVXUser*>(World.Session().Config->Users->FindByName("Clerk", true));
    }
    // A user of the configuration who is no administrator.
    TBVXUser* AddClerk() {
        TBVXConfig& config = *World.Session().Config;
        auto user = std::make_unique<TBVXUser>(&config);
        user->Name = "Clerk";
        user->SetPassword("pw");
        TBVXUser* clerk = user.get();
        config.Users->Add(user.release());
        return clerk;
    }

    TQueryWorld World;
};

}  // namespace dbengine::testing
