// The help viewer's data components as its form sets them: the session
// "yor" on the help folder, the database component over "Manual", the
// `Contents` and `Documents` tables, the context, document and
// general-purpose queries and the word-search template; and the runs of the
// context and document queries.
#pragma once

#include <cstdint>
#include <string>

#include "controls/stringbank.h"
#include "controls/tidytable.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/access/sessioncomponent.h"
#include "platform/system/classes.h"
#include "platform/system/variant.h"

namespace help {

// The names the viewer's components bind each other by.
constexpr const char* VIEWER_SESSION_NAME = "yor";
constexpr const char* VIEWER_DATABASE_NAME = "yor";
constexpr const char* MANUAL_DATABASE = "Manual";
// The login of the viewer's session.
constexpr const char* VIEWER_LOGIN_USER = "Administrator";
constexpr const char* VIEWER_LOGIN_PASSWORD = "Kwplantern";

// Assigns Value to every parameter of Query named Name (a name that occurs
// twice in a statement stands for one value); the query's own ParamByName
// reaches only the first.
void SetParamValues(dbengine::TBVXQuery& Query, const std::string& Name,
                    const platform::Variant& Value);

// Gives Session the viewer's session settings: a local session logged in as
// the administrator, and the engine's default signature, encryption
// password, file names, extensions and log settings. Its folders are
// SetFolder's.
void SetViewerSessionSettings(dbengine::TBVXSession& Session);

// TViewerData: makes the components on Owner (the viewer's form) with the
// form's values. Nothing opens the session here: the first statement
// connects the database, which opens the session.
//
// `Contents` and `Documents` open on demand and keep empty codes as empty
// text (their NullEmptyStrings is off): the context query matches the book
// and chapter rows by `_Chapter = ''` and `_Page = ''`, so a NULL there
// would hide an entry the viewer created.
//
// Ownership: Owner owns every component (the database component through
// the session); the pointers stay valid while Owner lives.
// Threading: the user-interface thread.
// Failures: engine errors of the statements pass on as EBVXError.
class TViewerData {
  public:
    explicit TViewerData(platform::TComponent* Owner);

    // The set-up's part: the session's configuration folder (the help
    // folder, which holds "BVXConfig.BVXCfg") and its temporary tables'
    // folder (the system's temporary folder).
    void SetFolder(const std::string& Folder);

    // The context query: closed, prepared when it is not, _Book, every
    // _Chapter and _Page assigned, and run.
    void RunContextQuery(const std::string& Book, const std::string& Chapter,
                         const std::string& Page);
    // The document query: closed; when not prepared, prepared with UserID
    // assigned (only then); DocID assigned, and run.
    void RunDocumentQuery(int32_t DocID, const std::string& UserID);
    // gpQry with the text SQL, opened on the rows it returns.
    void RunGeneralQuery(const std::string& SQL);

    dbengine::TBVXSession* yorSession = nullptr;
    dbengine::TBVXDatabase* yorDB = nullptr;
    controls::TzuvTable* Contents = nullptr;
    controls::TzuvTable* Documents = nullptr;
    dbengine::TBVXQuery* Wanted = nullptr;
    dbengine::TBVXQuery* DocQry = nullptr;
    dbengine::TBVXQuery* gpQry = nullptr;
    controls::TzuvStringBank* wsSQL = nullptr;
};

}  // namespace help
