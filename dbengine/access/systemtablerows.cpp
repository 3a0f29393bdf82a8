// The rows of the session's Configuration system tables: data types,
// collations, modules and what is built on them, the session's migrator, the
// log, users, roles and their grants, databases, jobs, stores, their files
// and the privileges granted on them, each as the really logged-in user may
// see them.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/access/systemlists.h"
#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configtables.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/typelists.h"
#include "dbengine/catalog/users.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/logfile.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/foundation/storefiles.h"
#include "platform/system/strings.h"

namespace dbengine {

namespace {

using platform::Variant;

// The row being built for the table that is filled: every value NULL until
// set, placed by the name of its column.
class TSystemRow {
  public:
    // Table and Sink are held by reference and must outlive the row. Clearing here sizes the row
    // to the table, so the first Set already has a slot to write to.
    TSystemRow(TBVXBaseTable& ATable, TBVXInformationRowSink& ASink) : Table(ATable), Sink(ASink) {
        Clear();
    }

    // The column's value; a column the table lacks raises 401.
    void Set(const char* Column, Variant Value) {
        // Columns are found by name, so the order of the Set calls does not matter and a second
        // Set on the same column replaces the first. Position counts from 1 and the row from 0:
        // the column at position 3 goes to Row[2]. Position must be at most the column count less
        // 1, as the row holds no more entries.
        const TBVXConfigObject* Found = Table.Columns->FindByName(Column, true);
        Row[static_cast<size_t>(Found->Position - 1)] = std::move(Value);
    }
    // Whether Value fits the column: within a VarChar column's length; any
    // other column takes any text.
    bool Fits(const char* Column, const std::string& Value) const {
        // Lengths are compared in bytes, as std::string counts them, and a value of exactly Length
        // bytes still fits. With a Length of 40, a value of 40 bytes passes and one of 41 does
        // not.
        const auto* Found = static_cast<const TBVXColumn*>(Table.Columns->FindByName(Column, true));
        return Found->DataType != static_cast<int32_t>(DATATYPE_CHAR) ||
               static_cast<int64_t>(Value.size()) <= Found->Length;
    }
    void Text(const char* Column, const std::string& Value) { Set(Column, Variant(Value)); }
    // Set only when Value is not empty.
    void NonEmpty(const char* Column, const std::string& Value) {
        // An empty text leaves the column as Clear made it, so the reader sees NULL and not an
        // empty string. Text is for the columns where an empty string should show as such.
        if (!Value.empty()) Text(Column, Value);
    }
    void Integer(const char* Column, int32_t Value) { Set(Column, Variant(Value)); }
    void Boolean(const char* Column, bool Value) { Set(Column, Variant(Value)); }
    void BigInt(const char* Column, int64_t Value) { Set(Column, Variant(Value)); }
    // Value is already scaled by 10000 and is not multiplied here: 12500 stands for 1.25.
    void Decimal(const char* Column, int64_t Value) { Set(Column, Variant::FromCurrency(Value)); }
    void Date(const char* Column, int32_t Value) {
        // Date, Time and Timestamp take three different integer encodings, each with its own
        // conversion to the one date-time variant, so they cannot stand in for each other. None of
        // them treats 0 as missing; a caller for whom 0 means no value must test for it before the
        // call.
        Set(Column, Variant::FromDateTime(DayNumberToDateTime(Value)));
    }
    void Time(const char* Column, int32_t Value) {
        Set(Column, Variant::FromDateTime(TimeOfDayToDateTime(Value)));
    }
    void Timestamp(const char* Column, int64_t Value) {
        Set(Column, Variant::FromDateTime(TimestampValueToDateTime(Value)));
    }

    // Hands the row to the sink and starts the next one.
    void Insert() {
        // The row is cleared only after the sink has been given it. Without the clearing, a column
        // that the next row leaves unset would repeat this row's value.
        Sink.InsertRow(Row);
        Clear();
    }

  private:
    TBVXBaseTable& Table;
    TBVXInformationRowSink& Sink;
    TBVXInformationRow Row;

    void Clear() {
        const int32_t Count = Table.Columns->Count;
        // The row has one entry fewer than the table has columns: 6 columns give 5 values, for
        // positions 1 to 5. The test for 0 keeps an empty column list from turning -1 into a huge
        // size.
        Row.assign(Count > 0 ? static_cast<size_t>(Count - 1) : 0, Variant::Null());
    }
};

// The two databases no user lists: the session's own and the cursor cache.
bool IsListedDatabase(const TBVXDatabaseContainer& Database) {
    // Both the databases table and the database privileges table ask this, so a database left out
    // of one is left out of the other too, for administrators as well. The names are compared
    // without case.
    return !SameTextCI(Database.Name, "Configuration") &&
           !SameTextCI(Database.Name, "__Cursor__Cache");
}

// A grant whose grantee still exists, seen by an administrator, or by User
// when it goes to him or to a role granted to him.
bool SeesGrant(TBVXPrivilege& Grant, const TBVXUser& User, bool Administrator) {
    // A grant whose grantee cannot be found is dropped before the administrator test, so not even
    // an administrator gets a row for it.
    TBVXAuthorization* Grantee = Grant.GetGrantee();
    if (!Grantee) return false;
    // The user is compared by address, which works as long as User is the very object the
    // configuration holds and not a copy of it.
    if (Administrator || Grantee == &User) return true;
    const auto* Role = dynamic_cast<const TBVXRole*>(Grantee);
    // For a grant to another user the cast gives null, so a user without administrator rights does
    // not see it. For a role, HasRole decides.
    return Role && User.HasRole(*Role);
}

// Gives one row per grant on Object, so an object with three visible grants takes three rows with
// the same Name and one without grants takes none. The caller checks beforehand whether the user
// may see the object at all; only the single grants are filtered here.
void FillGrants(TSystemRow& Row, TBVXPrivilegedConfigObject& Object, const TBVXUser& User,
                bool Administrator) {
    for (int32_t i = 0; i < Object.Privileges->Count; ++i) {
        TBVXPrivilege& Grant = *Object.Privileges->Item(i);
        if (!SeesGrant(Grant, User, Administrator)) continue;
        Row.Text("Name", Object.Name);
        Row.Text("Privilege", GetPrivilegeName(Grant.PrivilegeIndex));
        Row.Text("GrantedTo", Grant.GranteeName);
        Row.Text("GrantedBy", Grant.GetGrantor()->Name);
        Row.Insert();
    }
}

// Name without Extension at its end (compared without case).
std::string WithoutExtension(const std::string& Name, const std::string& Extension) {
    // A name shorter than the extension must be returned here, as the subtraction below is
    // unsigned and would wrap around.
    if (Extension.empty() || Name.size() < Extension.size()) return Name;
    const size_t Start = Name.size() - Extension.size();
    // With the name "Sales.BAK" and the extension ".bak", Start is 5, the last four characters
    // match without case, and "Sales" is returned. The case of the part that is kept does not
    // change.
    if (!SameTextCI(Name.substr(Start), Extension)) return Name;
    return Name.substr(0, Start);
}

// The table names of a backup or update file, each entry "<name>\t<number>",
// joined with CR LF.
std::string TableNames(const TBVXStoreFile& File) {
    std::string Joined;
    for (const std::string& Entry : File.Tables) {
        if (!Joined.empty()) Joined += "\r\n";
        // An entry without a tab is taken whole, since find then gives npos and substr runs to the
        // end. The entries "Orders\t12" and "Items\t3" give "Orders", CR LF, "Items", with no line
        // end after the last name.
        Joined += Entry.substr(0, Entry.find('\t'));
    }
    return Joined;
}

// One row of Backups (with the catalog columns) or Updates.
void FillBackupRow(TSystemRow& Row, const TBVXStoreFile& File, const std::string& Extension,
                   bool WithCatalog) {
    // Name loses the extension, while the file in the store keeps it. The caller must have checked
    // that the file is of the right kind and that its header texts fit their columns; nothing is
    // checked again here.
    Row.Text("Name", WithoutExtension(File.Name, Extension));
    Row.NonEmpty("Description", File.Description);
    Row.Text("DatabaseName", File.DatabaseName);
    Row.NonEmpty("DatabasePath", File.DatabasePath);
    Row.Timestamp("CreatedOn", File.CreatedOn);
    Row.Text("CreatedBy", File.CreatedBy);
    Row.Integer("CompressionLevel", File.CompressionLevel);
    Row.BigInt("Size", File.Size);
    // These two columns are set for Backups only. Set raises for a column the table lacks, so
    // WithCatalog must be false when the row is for Updates.
    if (WithCatalog) {
        Row.Boolean("IncludesCatalog", File.IncludesCatalog);
        Row.Decimal("CatalogVersion", File.CatalogVersion);
    }
    // The count and the list come from the same Tables entries, so they agree. A file without
    // tables gives 0 and an empty string here, not NULL.
    Row.Integer("NumTables", static_cast<int32_t>(File.Tables.size()));
    Row.Text("Tables", TableNames(File));
    Row.Insert();
}

// Runs Read, dropping what it raises: the columns it would set stay NULL.
template <class TRead>
void IgnoringFailure(TRead&& Read) {
    try {
        // Only exceptions derived from std::exception are dropped; anything else goes on to the
        // caller. In the uses below the getter runs before the column is set, so when it fails the
        // column has not been touched.
        Read();
    } catch (const std::exception&) {
        // What cannot be read of a module is left out of its row.
    }
}

// One row of Modules. The library is loaded for the row (one that cannot be
// loaded still gives its row) and let go after it; what cannot be read of
// its file texts, kind or character set stays NULL. A file without version
// texts (every Linux library) reads as one whose texts cannot be read.
void FillModuleRow(TSystemRow& Row, TBVXModule& Module) {
    // The use is taken before the try block, so that a failure of AddUse itself is not answered
    // with a release that has no matching use.
    Module.AddUse();
    try {
        Row.Text("Name", Module.Name);
        Row.NonEmpty("Description", Module.Description);
        Row.Text("FilePath", Module.Path);
        // Without a library handle the four columns below stay NULL, and the row still goes out
        // with its name, description and path.
        if (Module.LibraryHandle) {
            Row.NonEmpty("FileVersion", Module.FileVersion);
            Row.NonEmpty("FileDescription", Module.FileDescription);
            // Type and CharacterSet are read in separate guarded calls, so a failure to read one
            // does not cost the row the other.
            IgnoringFailure([&] { Row.NonEmpty("Type", Module.GetModuleTypeName()); });
            IgnoringFailure([&] { Row.NonEmpty("CharacterSet", Module.GetCharacterSetName()); });
        }
        Row.Insert();
    } catch (...) {
        // Each way out of this function releases the use taken at the top exactly once: here when
        // building or inserting the row fails, below when it succeeds.
        Module.ReleaseUse(false);
        throw;
    }
    Module.ReleaseUse(false);
}

// One row per text filter, word generator or migrator: Name, Description,
// a filter's Type, and ModuleName (not for a built-in one such as the word
// generator "Default").
template <class TList>
void FillModuleUsers(TSystemRow& Row, const TList& List) {
    // One template serves three lists whose items share Name, Description, System and ModuleName
    // but no common list type.
    for (int32_t i = 0; i < List.Count; ++i) {
        const auto& Each = *List.Item(i);
        Row.Text("Name", Each.Name);
        Row.NonEmpty("Description", Each.Description);
        // The test is made when the template is compiled: for item types without a FilterType
        // member the statement is left out altogether. So Type is not looked up in a table that
        // may have no such column.
        if constexpr (requires { Each.FilterType; }) Row.Text("Type", Each.FilterType);
        if (!Each.System) Row.Text("ModuleName", Each.ModuleName);
        Row.Insert();
    }
}

// The names of the parameter modes 0 to 3.
std::string ParamModeName(int32_t Mode) {
    static const char* const kNames[] = {"Unknown", "In", "Out", "InOut"};
    // Mode 2 gives "Out". A mode outside 0 to 3 gives an empty string, which the caller passes to
    // NonEmpty, so Mode becomes NULL. Mode 0 differs from that: it shows the text "Unknown".
    return Mode >= 0 && Mode < 4 ? kNames[Mode] : std::string();
}

// The rows of a migrator table: the parameters of the session's migrator, or
// the names of its source's tables, views, functions or procedures.
void FillMigratorRows(TSystemRow& Row, TBVXMigrator& Migrator,
                      const TBVXConfigObjectsClassRef& List,
                      const std::function<std::string(int32_t Collation)>& CollationName) {
    // Class references are compared by address, not by content, here and in the other dispatches.
    // This relies on ClassType giving the same object on each call.
    if (&List == &TBVXMigratorParams::ClassType()) {
        // GetParams has to come before Params is read, as the loop below goes over what the
        // migrator holds after that call.
        Migrator.GetParams();
        TBVXParamValues& Params = *Migrator.Params;
        for (int32_t i = 0; i < Params.Count(); ++i) {
            auto* Param = static_cast<TBVXParamValue*>(Params.Values[static_cast<size_t>(i)]);
            // Empty slots in the parameter list are passed over and give no row.
            if (!Param) continue;
            Row.Text("Name", Param->Name);
            Row.NonEmpty("Mode", ParamModeName(Param->Direction));
            // The type columns are worked out by the shared helper, which hands each one back by
            // name through the last callback, so they land in the same row as Name and Mode. The
            // collation number is turned into a name by the caller's function.
            SetInformationTypeValues(
                {static_cast<int32_t>(Param->DataType), Param->SubType, Param->FLength,
                 static_cast<int32_t>(Param->Scale), static_cast<int32_t>(Param->Collation)},
                true, CollationName,
                [&](const char* Column, Variant Value) { Row.Set(Column, std::move(Value)); });
            // A parameter without a value leaves DefaultValue NULL, which keeps it apart from one
            // whose default is an empty string.
            if (!Param->IsNull()) Row.Text("DefaultValue", Param->GetAsString());
            Row.Insert();
        }
        return;
    }
    // The four name tables differ only in the call that fills Names. The last branch takes
    // whatever is left as procedures, so the caller must have tested the list with IsMigratorTable
    // first.
    platform::TStringList Names;
    if (&List == &TBVXMigratorTables::ClassType())
        Migrator.GetTableNames(Names);
    else if (&List == &TBVXMigratorViews::ClassType())
        Migrator.GetViewNames(Names);
    else if (&List == &TBVXMigratorFunctions::ClassType())
        Migrator.GetFunctionNames(Names);
    else
        Migrator.GetProcedureNames(Names);
    for (int32_t i = 0; i < Names.Count(); ++i) {
        Row.Text("Name", Names.Strings(i));
        Row.Insert();
    }
}

// Keep this in step with FillMigratorRows. A list class added here but not given a branch there
// would be filled with the source's procedure names.
bool IsMigratorTable(const TBVXConfigObjectsClassRef& List) {
    return &List == &TBVXMigratorParams::ClassType() || &List == &TBVXMigratorTables::ClassType() ||
           &List == &TBVXMigratorViews::ClassType() ||
           &List == &TBVXMigratorFunctions::ClassType() ||
           &List == &TBVXMigratorProcedures::ClassType();
}

// The servers' sessions of clients registered with Engine, in ID order,
// each as it shows itself; none outside a server.
std::vector<TBVXServerSessionInfo> ServerSessionInfos(TBVXEngineManager& Engine) {
    // The infos are gathered into a vector and the enumeration is ended before they are returned.
    // WithServerSessions can therefore look up and lock sessions one by one without an enumeration
    // still being open.
    std::vector<TBVXServerSessionInfo> Infos;
    Engine.BeginSessionEnumeration();
    try {
        int32_t ID = 0;
        TBVXEngineSessionManager* Each = nullptr;
        // The enumeration starts from ID 0 and goes on until GetNextSession returns false.
        while (Engine.GetNextSession(ID, Each, false, 1, 0, 0)) {
            auto* Local = dynamic_cast<TBVXLocalSessionManager*>(Each);
            TBVXServerSessionInfo Info;
            // A session is listed only if it is a local session manager and gives its info. Other
            // registered sessions are passed over without an error.
            if (Local && Local->GetServerSessionInfo(Info)) Infos.push_back(std::move(Info));
        }
    } catch (...) {
        // The enumeration must be ended on failure too, as each Begin needs its End; the error
        // then goes on unchanged.
        Engine.EndSessionEnumeration();
        throw;
    }
    Engine.EndSessionEnumeration();
    return Infos;
}

// Each server session with its lists built for Each and emptied after it:
// Session itself as it is, every other one under its lock (500 attempts 120
// ms apart, then 506). A session gone meanwhile is passed over.
void WithServerSessions(TBVXLocalSessionManager& Session,
                        const std::function<void(TBVXLocalSessionManager& Each)>& Each) {
    TBVXEngineManager& Engine = *Session.EngineManager;
    for (const TBVXServerSessionInfo& Info : ServerSessionInfos(Engine)) {
        // The calling session is recognised by its number and used directly. It is neither looked
        // up nor locked, and so it must not be unlocked below either.
        const bool Own = Info.ID == Session.GetSessionNumber();
        TBVXEngineSessionManager* Found = &Session;
        // The waiting adds up per session: 500 attempts 120 ms apart come to about 60 seconds for
        // one that stays busy. With several such sessions the listing can take minutes before it
        // fails.
        if (!Own && !Engine.FindSession(Info.ID, Found, true, 500, 120, false, "", "", 0)) continue;
        auto* Local = dynamic_cast<TBVXLocalSessionManager*>(Found);
        TBVXServerSessionInfo Again;
        try {
            // The info is asked for again because the list was gathered before this session was
            // locked, and the session may have changed since. If it no longer gives its info, Each
            // is not called for it.
            if (Local && Local->GetServerSessionInfo(Again)) Each(*Local);
        } catch (...) {
            // The lists are stored in the visited session itself, so they are emptied while its
            // lock is still held. Unlocking first would let another thread reach the session with
            // lists half cleared.
            if (Local) {
                Local->ClearLocks();
                Local->ClearStatistics();
            }
            if (!Own) Engine.UnlockSession(Found);
            throw;
        }
        if (Local) {
            Local->ClearLocks();
            Local->ClearStatistics();
        }
        // Only a session found and locked in this pass is unlocked; for the calling session Found
        // is Session itself. The order is the same as after a failure: clear first, then unlock.
        if (!Own) Engine.UnlockSession(Found);
    }
}

}  // namespace

// Lists the files of the store StoreName that match Pattern, handing each to
// Each; the store is opened for that and closed again, also after a failure.
void TBVXLocalSessionManager::ListStoreFiles(
    const std::string& StoreName, const std::string& Pattern,
    const std::function<void(const TBVXStoreFile& File)>& Each) {
    // The store is opened outside the try block, so if opening fails there is no store to close
    // and the error goes straight to the caller.
    TBVXStoreManager* Store = OpenStore(StoreName, BVX_STORE_LOCK_SHARED, false);
    try {
        Store->ListFiles(Pattern);
        const TBVXStoreFilesList& Files = *Store->FilesList;
        // Each runs while the store is still open and reads the entry from the store's own list. A
        // callback that needs something of the file later should copy it. An exception from the
        // callback also closes the store.
        for (int32_t i = 0; i < Files.Count; ++i) Each(*Files.GetItem(i));
    } catch (...) {
        CloseStore(Store);
        throw;
    }
    CloseStore(Store);
}

// Kind says which list the table shows, and the one branch matching it builds the rows and hands
// them to Sink one at a time. A list that matches no branch gives no rows and no error. When a
// branch fails midway, the rows already inserted have reached the sink, and the exception goes on
// to the caller.
void TBVXLocalSessionManager::FillSystemTable(TBVXBaseTable& Table, const TBVXConfigTableKind& Kind,
                                              TBVXInformationRowSink& Sink) {
    const TBVXUser* Saved = GetSavedUser();
    // Without a logged-in user or a configuration the table is simply empty. The branches below
    // rely on both being there.
    if (!Saved || !Config) return;
    const TBVXUser& User = *Saved;
    // Worked out once for the whole fill. The branches use it in two ways: some return nothing to
    // anyone else, others cut the rows down to what concerns User.
    const bool Administrator = Config->IsAdministrator(&User);
    const TBVXConfigObjectsClassRef& List = Kind.ListClass();
    // One row object serves the whole fill and is reused after each Insert. A branch must not
    // leave columns set without inserting, or they would show up in the next row.
    TSystemRow Row(Table, Sink);

    if (&List == &TBVXDataTypes::ClassType()) {
        // Data types, collations, modules, text filters, word generators and migrators are listed
        // for every user; these branches make no administrator test.
        for (int32_t i = 0; i < Config->DataTypes->Count; ++i) {
            const TBVXDataType& Each = *Config->DataTypes->Item(i);
            Row.Text("Name", Each.Name);
            Row.NonEmpty("Description", Each.Description);
            Row.Integer("BinarySize", Each.GetStorageSize());
            Row.Insert();
        }
    } else if (&List == &TBVXCollations::ClassType()) {
        for (int32_t i = 0; i < Config->Collations->Count; ++i) {
            const TBVXCollation& Each = *Config->Collations->Item(i);
            Row.Text("Name", Each.Name);
            Row.NonEmpty("Description", Each.Description);
            Row.Insert();
        }
    } else if (&List == &TBVXModules::ClassType()) {
        for (int32_t i = 0; i < Config->Modules->Count; ++i)
            FillModuleRow(Row, *Config->Modules->Item(i));
    } else if (&List == &TBVXTextFilters::ClassType()) {
        FillModuleUsers(Row, *Config->TextFilters);
    } else if (&List == &TBVXWordGenerators::ClassType()) {
        FillModuleUsers(Row, *Config->WordGenerators);
    } else if (&List == &TBVXMigrators::ClassType()) {
        FillModuleUsers(Row, *Config->Migrators);
    } else if (IsMigratorTable(List)) {
        // With no migrator chosen for the session the five migrator tables are empty, which is not
        // an error.
        if (Migrator.empty()) return;
        // 401 for a migrator that is gone; its module is loaded for the
        // reading and let go again, unless it was open before.
        TBVXMigrator& Source = *Config->Migrators->FindMigrator(Migrator, true);
        // Noted before anything is read, because the reading may open the module instance. An
        // instance that was open beforehand belongs to an earlier use and must stay open
        // afterwards.
        const bool WasOpen = Source.Module && Source.Instance;
        const auto Collation = [this](int32_t Number) {
            std::string Name;
            GetCollationName(Number, Name);
            return Name;
        };
        try {
            FillMigratorRows(Row, Source, List, Collation);
        } catch (...) {
            // Cleanup inside the handler must not raise an error of its own, or that one would
            // replace the error being passed on. The normal path below uses Close instead, where a
            // failure may be reported.
            if (!WasOpen) CloseModuleInstanceQuietly(Source.Module, Source.Instance);
            throw;
        }
        if (!WasOpen) Source.Close();
    } else if (&List == &TBVXLogEvents::ClassType()) {
        if (!LogManager || !Administrator) return;
        // Reading starts before the try block, so EndRead is called only after a BeginRead that
        // succeeded. Both ways out of the loop call it once.
        LogManager->BeginRead();
        try {
            TBVXLogEvent Event;
            for (bool Found = LogManager->ReadFirstEvent(Event); Found;
                 Found = LogManager->ReadNextEvent(Event)) {
                const std::string Category = Event.GetCategoryName();
                Row.Text("Category", Category);
                Row.Text("Function", Event.GetFunctionName());
                // ErrorCode is set for error events only. In the other categories it stays NULL,
                // so a reader does not mistake a 0 for a recorded code.
                if (Event.Category == static_cast<int32_t>(TBVXLogCategory::lcError))
                    Row.Integer("ErrorCode", Event.ErrorCode);
                Row.NonEmpty("Description", Event.Description);
                Row.Timestamp("LogTimeStamp", Event.LogTimeStamp);
                Row.Decimal("Version", Event.Version);
                Row.Integer("Build", Event.Build);
                Row.Text("ProductType", Event.ProductType);
                Row.NonEmpty("User", Event.User);
                Row.Text("Process", Event.Process);
                Row.Integer("ThreadID", Event.ThreadID);
                Row.Integer("SessionID", Event.SessionID);
                Row.NonEmpty("SessionName", Event.SessionName);
                Row.NonEmpty("SessionDescription", Event.SessionDescription);
                Row.NonEmpty("IPAddress", Event.IPAddress);
                Row.Boolean("Encrypted", Event.Encrypted);
                Row.Insert();
            }
        } catch (...) {
            LogManager->EndRead();
            throw;
        }
        LogManager->EndRead();
    } else if (&List == &TBVXUsers::ClassType()) {
        for (int32_t i = 0; i < Config->Users->Count; ++i) {
            TBVXUser& Each = *Config->Users->Item(i);
            // Anyone but an administrator gets one row at most, his own, found by address as in
            // SeesGrant.
            if (!Administrator && &Each != &User) continue;
            Row.Text("Name", Each.Name);
            Row.Text("Password", Each.Password);
            // A value of 0 means there is no time to show, so the column stays NULL instead of
            // showing the date that 0 would convert to.
            if (Each.PasswordLastChanged != 0)
                Row.Timestamp("PasswordLastChanged", Each.PasswordLastChanged);
            Row.NonEmpty("Description", Each.Description);
            Row.NonEmpty("Attributes", Each.Attributes);
            Row.Insert();
        }
    } else if (&List == &TBVXRoles::ClassType()) {
        for (int32_t i = 0; i < Config->Roles->Count; ++i) {
            TBVXRole& Each = *Config->Roles->Item(i);
            // A user sees the roles granted to him; an administrator sees them all.
            if (!Administrator && !User.HasRole(Each)) continue;
            Row.Text("Name", Each.Name);
            Row.NonEmpty("Description", Each.Description);
            Row.NonEmpty("Attributes", Each.Attributes);
            Row.Insert();
        }
    } else if (&List == &TBVXUserRoles::ClassType()) {
        for (int32_t i = 0; i < Config->Users->Count; ++i) {
            TBVXUser& Each = *Config->Users->Item(i);
            if (!Administrator && &Each != &User) continue;
            // One row per pair of user and role: a user with three roles gives three rows, and one
            // without roles gives none. Unlike SeesGrant, a user sees only grants made to himself
            // here.
            for (int32_t j = 0; j < Each.Roles->Count; ++j) {
                TBVXUserRole& Granted = *Each.Roles->Item(j);
                Row.Text("Name", Granted.GetRole().Name);
                Row.Text("GrantedTo", Each.Name);
                Row.Text("GrantedBy", Granted.GrantedBy);
                Row.Insert();
            }
        }
    } else if (&List == &TBVXDatabaseContainers::ClassType()) {
        for (int32_t i = 0; i < Config->Databases->Count; ++i) {
            TBVXDatabaseContainer& Each = *Config->Databases->Item(i);
            if (!IsListedDatabase(Each)) continue;
            if (!Administrator && !Each.IsVisibleToUser(User)) continue;
            Row.Text("Name", Each.Name);
            Row.NonEmpty("Description", Each.Description);
            Row.NonEmpty("Attributes", Each.Attributes);
            // A system database leaves Path NULL; for the others it is set even when empty.
            if (!Each.System) Row.Text("Path", Each.Path);
            Row.Boolean("InMemory", Each.InMemory);
            Row.Boolean("EncryptedCatalog", Each.EncryptedCatalog);
            std::string Collation;
            GetCollationName(Each.DefaultCollation, Collation);
            Row.Text("DefaultCollation", Collation);
            // A manager made only to read the version is freed again.
            const bool WasOpen = Each.Handle != 0;
            int64_t Version = 0;
            try {
                Version = GetDatabaseManager(Each)->GetCatalogVersion();
            } catch (...) {
                if (!WasOpen) ReleaseDatabaseManager(Each);
                // A database whose version cannot be read ends the whole listing with its error;
                // its row is not inserted. The manager made for it has been released by then.
                throw;
            }
            if (!WasOpen) ReleaseDatabaseManager(Each);
            Row.Decimal("CatalogVersion", Version);
            Row.Insert();
        }
    } else if (&List == &TBVXDatabasePrivileges::ClassType()) {
        for (int32_t i = 0; i < Config->Databases->Count; ++i) {
            TBVXDatabaseContainer& Each = *Config->Databases->Item(i);
            if (!IsListedDatabase(Each)) continue;
            if (!Administrator && !Each.IsVisibleToUser(User)) continue;
            // Two filters apply in turn: the database must be visible to the user, and then each
            // grant on it must concern him. A visible database may therefore give no rows.
            FillGrants(Row, Each, User, Administrator);
        }
    } else if (&List == &TBVXJobs::ClassType()) {
        // The administrator test is part of the loop condition, so for anyone else the loop does
        // not start and the table is empty.
        for (int32_t i = 0; Administrator && i < Config->Jobs->Count; ++i) {
            TBVXJob& Each = *Config->Jobs->Item(i);
            const int32_t Kind = Each.ScheduleType;
            Row.Text("Name", Each.Name);
            Row.NonEmpty("Description", Each.Description);
            Row.NonEmpty("Attributes", Each.Attributes);
            Row.Decimal("Version", Each.Version);
            Row.Text("Category", Each.Category);
            Row.Text("UserName", Each.GetRunAsUser()->Name);
            Row.Date("StartDate", Each.StartDate);
            Row.Date("EndDate", Each.EndDate);
            Row.Text("Type", GetScheduleTypeName(Kind));
            // Only the columns that mean something for the schedule type are set; the rest stay
            // NULL. A schedule every so many weeks sets both Interval and Days, a weekly one sets
            // Days alone, and a monthly one sets neither.
            if (Kind == stEveryXDays || Kind == stEveryXWeeks || Kind == stEveryXHours ||
                Kind == stEveryXMinutes)
                Row.Integer("Interval", Each.Interval);
            if (Kind == stWeekly || Kind == stEveryXWeeks) Row.Text("Days", Each.GetDaysText());
            if (Kind == stMonthly) {
                // WeekOfMonth chooses between two ways to name the day: 0 means a plain day
                // number, anything else a day within a week of the month, given as text. So just
                // one of DayNumber and DayOfMonth is set.
                if (Each.WeekOfMonth == 0)
                    Row.Integer("DayNumber", Each.DayNumber);
                else
                    Row.Text("DayOfMonth", Each.GetDayOfMonthText());
                Row.Text("Months", Each.GetMonthsText());
            }
            Row.Time("StartTime", Each.StartTime);
            Row.Time("EndTime", Each.EndTime);
            if (Each.Definition) Row.Text("Definition", Each.Definition->Text);
            if (Each.LastRun != 0) Row.Timestamp("LastRun", Each.LastRun);
            Row.Insert();
        }
    } else if (&List == &TBVXStores::ClassType()) {
        for (int32_t i = 0; i < Config->Stores->Count; ++i) {
            TBVXStore& Each = *Config->Stores->Item(i);
            if (!Administrator && !Each.IsVisibleToUser(User)) continue;
            Row.Text("Name", Each.Name);
            Row.NonEmpty("Description", Each.Description);
            Row.NonEmpty("Attributes", Each.Attributes);
            Row.Text("Type", Each.GetStoreTypeName());
            // A store is described either by how to reach it remotely or by its path. A remote
            // store leaves Path NULL, a local one leaves the connection columns NULL, and a local
            // system store leaves all of them NULL.
            if (Each.StoreType == BVX_STORE_REMOTE) {
                Row.Text("Address", Each.Address);
                Row.Text("Host", Each.Host);
                Row.Integer("Port", Each.Port);
                Row.Text("Service", Each.Service);
                Row.Text("UserName", Each.UserName);
                // The credentials of a remote store are the administrators'
                // business: anyone else may see the store (Public holds
                // Select on a new one) but not how to log in to it.
                if (Administrator) Row.Text("Password", Each.Password);
                Row.Text("RemoteStore", Each.RemoteStore);
                Row.Text("Signature", Each.Signature);
                Row.Boolean("Encrypted", Each.Encrypted);
                // Left NULL for other users on the same ground as Password above.
                if (Administrator) Row.Text("EncryptionPassword", Each.EncryptionPassword);
                Row.Integer("Compression", Each.Compression);
                Row.Integer("Timeout", Each.Timeout);
                Row.Boolean("Ping", Each.Ping);
                Row.Integer("PingInterval", Each.PingInterval);
            } else if (!Each.System) {
                Row.Text("Path", Each.Path);
            }
            Row.Insert();
        }
    } else if (&List == &TBVXBackups::ClassType() || &List == &TBVXUpdates::ClassType()) {
        const bool Backups = &List == &TBVXBackups::ClassType();
        const std::string& StoreName = Backups ? BackupsStore : UpdatesStore;
        // The session has no store chosen for these files, so there is nothing to list. This also
        // keeps an empty name from reaching OpenStore.
        if (StoreName.empty()) return;
        // The same extension picks the files and is later cut from their names. If it were ".bak",
        // the pattern would be "*.bak" and the file "Sales.bak" would show as "Sales".
        const std::string Extension =
            Backups ? Settings->BackupExtension() : Settings->UpdateExtension();
        const int32_t Kind = Backups ? BVX_STORE_FILE_BACKUP : BVX_STORE_FILE_UPDATE;
        // A damaged or foreign file with the extension lists as a plain
        // file: its name, creation time and size. So does one whose header
        // reads but names more than the columns hold.
        ListStoreFiles(StoreName, "*" + Extension, [&](const TBVXStoreFile& File) {
            // All the tests come before the first column is set. If a text turned out too long
            // only halfway through FillBackupRow, the columns set by then would carry over into
            // the plain row below.
            if (File.FileKind == Kind && Row.Fits("DatabaseName", File.DatabaseName) &&
                Row.Fits("DatabasePath", File.DatabasePath) &&
                Row.Fits("CreatedBy", File.CreatedBy)) {
                FillBackupRow(Row, File, Extension, Backups);
                return;
            }
            // Description, DatabaseName and the other header columns stay NULL here, which is how
            // a reader tells such a file from a readable one.
            Row.Text("Name", WithoutExtension(File.Name, Extension));
            Row.Timestamp("CreatedOn", File.CreatedOn);
            Row.BigInt("Size", File.Size);
            Row.Insert();
        });
    } else if (&List == &TBVXStoreFiles::ClassType()) {
        if (FilesStore.empty()) return;
        // File names are shown whole here, with their extension, and no file kind is tested, so
        // backup and update files in this store are listed like any others.
        ListStoreFiles(FilesStore, "*.*", [&](const TBVXStoreFile& File) {
            Row.Text("Name", File.Name);
            Row.Timestamp("CreatedOn", File.CreatedOn);
            Row.Timestamp("ModifiedOn", File.ModifiedOn);
            Row.BigInt("Size", File.Size);
            Row.Insert();
        });
    } else if (&List == &TBVXStorePrivileges::ClassType()) {
        for (int32_t i = 0; i < Config->Stores->Count; ++i) {
            TBVXStore& Each = *Config->Stores->Item(i);
            if (!Administrator && !Each.IsVisibleToUser(User)) continue;
            FillGrants(Row, Each, User, Administrator);
        }
    } else if (&List == &TBVXServerSessions::ClassType()) {
        if (!Administrator) return;
        // The rows come from infos gathered beforehand, so no session is locked for this table,
        // and the state shown is that of the moment of gathering.
        for (const TBVXServerSessionInfo& Each : ServerSessionInfos(*EngineManager)) {
            Row.Integer("ID", Each.ID);
            Row.Text("Name", Each.Name);
            Row.NonEmpty("Description", Each.Description);
            Row.Timestamp("Created", Each.Created);
            Row.Timestamp("LastConnected", Each.LastConnected);
            Row.Boolean("Connected", Each.Connected);
            Row.Boolean("Encrypted", Each.Encrypted);
            Row.NonEmpty("IPAddress", Each.IPAddress);
            Row.NonEmpty("User", Each.User);
            Row.Text("Process", Each.Process);
            Row.Insert();
        }
    } else if (&List == &TBVXServerSessionLocks::ClassType()) {
        if (!Administrator) return;
        // The order must follow the BVX_LOCKTYPE constants, which start at 1: type 2 reads
        // kLockTypes[1], "Exclusive", and type 6 reads kLockTypes[5], "Row".
        static const char* const kLockTypes[] = {"Shared", "Exclusive",   "Read",
                                                 "Write",  "Transaction", "Row"};
        WithServerSessions(*this, [&](TBVXLocalSessionManager& Each) {
            // The list is built in the visited session and read straight away, while
            // WithServerSessions still holds that session. It is emptied after this callback, so
            // no reference to an entry may be kept.
            Each.BuildLockList();
            for (int32_t i = 0; i < Each.LockList.Count; ++i) {
                const TBVXLock& Lock = Each.LockList.Item(i);
                Row.Integer("SessionID", Each.GetSessionNumber());
                Row.Text("SessionName", Each.SessionName);
                Row.Text("DatabaseName", Lock.DatabaseName);
                Row.Text("ObjectName", Lock.ObjectName);
                Row.Text("ObjectType", Lock.ObjectType);
                // A type outside 1 to 6 would read past the array, so its LockType stays NULL
                // while the rest of the row is still given.
                if (Lock.LockType >= 1 && Lock.LockType <= 6)
                    Row.Text("LockType", kLockTypes[Lock.LockType - 1]);
                // Number stays NULL for locks that are not row locks, so a 0 in this column is a
                // real number and not a filler.
                if (Lock.HasNumber) Row.Integer("Number", Lock.Number);
                Row.Insert();
            }
        });
    } else if (&List == &TBVXServerStatistics::ClassType()) {
        if (!Administrator) return;
        WithServerSessions(*this, [&](TBVXLocalSessionManager& Each) {
            Each.BuildStatisticsList();
            for (int32_t i = 0; i < Each.StatisticsList.Count; ++i) {
                const TBVXStatistics& File = Each.StatisticsList.Item(i);
                Row.Integer("SessionID", Each.GetSessionNumber());
                Row.Text("SessionName", Each.SessionName);
                Row.Text("DatabaseName", File.DatabaseName);
                Row.Text("TableName", File.TableName);
                Row.Text("BufferMgr", File.BufferMgr);
                Row.Integer("MaxBufferSize", static_cast<int32_t>(File.MaxBufferSize));
                Row.Integer("CurrentBufferSize", static_cast<int32_t>(File.CurrentBufferSize));
                Row.BigInt("Hits", File.Hits);
                Row.BigInt("Misses", File.Misses);
                // HitRatio is already in the scaled form that Decimal takes: 2 hits and 1 miss
                // give 0.67, held as 6700. It is passed on as it is, with no further division.
                Row.Decimal("HitRatio", File.HitRatio);
                Row.BigInt("Reads", File.Reads);
                Row.BigInt("BytesRead", File.BytesRead);
                Row.BigInt("Writes", File.Writes);
                Row.BigInt("BytesWritten", File.BytesWritten);
                Row.Insert();
            }
        });
    }
}

}  // namespace dbengine
