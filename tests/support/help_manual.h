// What the help tests, fuzz targets and benchmarks share: the help
// database made by the repository's script (its statements and its
// ".database" command run through database components of a session
// component), and fixture rows written into it.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/sessioncomponent.h"
#include "help/helpdatabase.h"
#include "tools/sqlscript.h"

namespace help::testing {

// Runs the script at Path through Session: statements on the database
// "Configuration" until a ".database" command names another. Another
// command, or a script that cannot be read, raises std::runtime_error;
// engine errors pass on.
inline void RunManualScript(dbengine::TBVXSession& Session, const std::string& Path) {
    std::ifstream In(Path);
    if (!In) throw std::runtime_error("cannot read " + Path);
    runsql::TScriptReader Reader(In);
    runsql::TScriptItem Item;
    std::unique_ptr<dbengine::TBVXDatabase> Current;
    int32_t Count = 0;
    const auto Use = [&](const std::string& Name) {
        auto Next = std::make_unique<dbengine::TBVXDatabase>(nullptr);
        Next->SetSessionName(Session.SessionName);
        Next->SetDatabaseName("manualscript" + std::to_string(++Count));
        Next->SetDatabase(Name);
        Current = std::move(Next);
    };
    Use("Configuration");
    while (Reader.Next(Item)) {
        if (!Item.IsCommand) {
            Current->Execute(Item.Text);
        } else if (Item.Command == "database") {
            Use(Item.Argument);
        } else {
            throw std::runtime_error("the help script has the command ." + Item.Command);
        }
    }
}

// One `Contents` row of a fixture manual.
struct TEntryRow {
    int32_t ID;
    const char* Book;
    const char* Chapter;
    const char* Page;
    int32_t Link;
    const char* Title;
    const char* Sort;  // an SQL literal: a number or NULL
    bool Developer;
};

// The INSERT of Row, with every text quoted.
inline std::string InsertEntrySQL(const TEntryRow& Row) {
    std::ostringstream S;
    S << "INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, _Developer) "
         "VALUES ("
      << Row.ID << ", " << QuotedStr(Row.Book) << ", " << QuotedStr(Row.Chapter) << ", "
      << QuotedStr(Row.Page) << ", " << Row.Link << ", " << QuotedStr(Row.Title) << ", " << Row.Sort
      << ", " << (Row.Developer ? "TRUE" : "FALSE") << ")";
    return S.str();
}

inline std::string InsertDocumentSQL(int32_t ID, const std::string& User, const std::string& Text) {
    return "INSERT INTO Documents (_fkContents, _fkUser, _Document) VALUES (" + std::to_string(ID) +
           ", " + QuotedStr(User) + ", " + QuotedStr(Text) + ")";
}

}  // namespace help::testing
