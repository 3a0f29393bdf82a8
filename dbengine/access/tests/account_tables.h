// Tables of accounts for the tests whose processes move amounts between rows:
// Id and Bal, the primary key on Id and an index NameByBal on Bal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dbengine_sql_session.h"

namespace dbengine::testing {

// Each table of Names with Rows rows (Id 1 to Rows) of Opening each, the rows
// committed in one transaction.
inline void MakeAccountTables(TSqlSession& S, const std::vector<std::string>& Names, int32_t Rows,
                              int32_t Opening) {
    for (const std::string& Name : Names) {
        S.Run("CREATE TABLE " + Name +
              " (Id INTEGER NOT NULL, Bal INTEGER NOT NULL, PRIMARY KEY (Id))");
        S.Run("CREATE INDEX " + Name + "ByBal ON " + Name + " (Bal)");
        if (Rows == 0) continue;
        S.Start();
        for (int32_t Id = 1; Id <= Rows; ++Id)
            S.Run("INSERT INTO " + Name + " VALUES (?, ?)", {Id, Opening});
        S.Commit();
    }
}

}  // namespace dbengine::testing
