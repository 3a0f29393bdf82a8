// The handlers of CREATE, ALTER, DROP and RENAME of the configuration's
// users, roles, jobs, stores, modules, migrators, text filters and word
// generators, and of GRANT and REVOKE of privileges and roles. The objects
// themselves belong to the session (the privileges on catalog objects to the
// current database): the handlers evaluate the clauses and fill what the
// owner's Begin operations answer.
#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/definitionclauses.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {
namespace {

using OT = StatementObjectType;
using TSession = TBVXLocalSession;

// The module types a migrator, a text filter and a word generator need.
constexpr int32_t kTextFilterModuleType = 200;
constexpr int32_t kWordGeneratorModuleType = 300;
constexpr int32_t kMigratorModuleType = 400;

// Users and Modules are reached through this reference, so the null check is made once here. A
// session without a configuration ends the statement with an exception before anything is looked
// up.
TBVXConfig& ConfigOf(TBVXLocalSession& Session) {
    TBVXConfig* config = Session.GetConfig();
    if (!config) throw platform::Exception("the session has no configuration");
    return *config;
}

// The description, version and attributes that are given.
void ApplyDescription(TBVXClauseReader& R, TBVXExprToken* Clause, TBVXConfigObject& Object) {
    // An absent clause leaves the description as it is, so ALTER without one keeps the text the
    // object already had.
    if (Clause) Object.SetDescription(R.Text(Clause));
}

// The same rule as for the description, but the parameter type is narrower. The migrators, text
// filters and word generators defined below get a description and no attributes.
void ApplyAttributes(TBVXClauseReader& R, TBVXExprToken* Clause, TBVXLockableConfigObject& Object) {
    if (Clause) Object.SetAttributes(R.Text(Clause));
}

// PATH given: on disk in that folder; absent: in memory without a folder.
void FillDatabase(TBVXClauseReader& R, TBVXExprToken* S, TBVXDatabaseContainer& Database) {
    // The path item decides the storage kind for ALTER as well as CREATE. A statement without it
    // switches the database to in memory and clears the folder, even when the entry had one
    // before.
    if (TBVXExprToken* path = ItemAt(S, kDatabasePath)) {
        Database.SetInMemory(false);
        Database.SetPath(R.Text(path));
    } else {
        Database.SetInMemory(true);
        Database.SetPath(std::string());
    }
    // Unlike the path, a missing item changes nothing here. On ALTER the flag stays as it was
    // copied from the entry.
    if (TBVXExprToken* encrypted = ItemAt(S, kDatabaseEncrypted))
        Database.SetEncryptedCatalog(R.Boolean(encrypted));
    ApplyDescription(R, ItemAt(S, kDatabaseDescription), Database);
    ApplyAttributes(R, ItemAt(S, kDatabaseAttributes), Database);
}

// CREATE DATABASE fills the session's new entry; ALTER DATABASE fills a copy
// of the entry, which the session's End gives the entry.
void DefineDatabase(TBVXLocalSession& Session, TBVXClauseReader& R, TBVXExprToken* S, bool Create) {
    // This is a reference into the statement's tree, so the tree must outlive the calls below.
    const std::string& name = ItemAt(S, kDefinitionObject)->Name;
    if (Create) {
        // The new entry stays in this unique_ptr while its clauses are evaluated. It is handed to
        // Cancel or End without std::move, so both work on this same pointer and can take the
        // entry out of it.
        std::unique_ptr<TBVXDatabaseContainer> database = Session.BeginCreateDatabase(name);
        try {
            FillDatabase(R, S, *database);
        } catch (...) {
            // An error from Cancel is swallowed on purpose. The bare throw after it then passes on
            // the first error, the one from the clauses, which tells the user what was wrong.
            try {
                Session.CancelCreateDatabase(database);
            } catch (...) {
            }
            throw;
        }
        // This stands outside the try block, so an error raised by End passes straight to the
        // caller and Cancel is not run after it.
        Session.EndCreateDatabase(database);
        return;
    }
    // ALTER gets a plain pointer to the entry and does not own it. The copy is declared before the
    // try block so that the catch block can still hand it to Cancel.
    TBVXDatabaseContainer* database = Session.BeginAlterDatabase(name);
    std::unique_ptr<TBVXDatabaseContainer> copy;
    try {
        // Creating and filling the copy happens inside the try block because Begin has already run
        // and must be matched by Cancel. If the allocation itself fails, Cancel receives an empty
        // copy.
        copy = std::make_unique<TBVXDatabaseContainer>(database->Root);
        copy->Assign(*database);
        // The clauses go into the copy. If the second of three clauses fails to evaluate, the
        // entry still has all its old values, and a half-applied ALTER is never given to End.
        FillDatabase(R, S, *copy);
    } catch (...) {
        try {
            Session.CancelAlterDatabase(database, copy);
        } catch (...) {
        }
        throw;
    }
    Session.EndAlterDatabase(database, copy);
}

// The password is set on each run, for ALTER as for CREATE. The description and the attributes
// change only when their clauses are given.
void FillUser(TBVXClauseReader& R, TBVXExprToken* S, TBVXUser& User) {
    User.SetPassword(R.Text(ItemAt(S, kUserPassword)));
    ApplyDescription(R, ItemAt(S, kUserDescription), User);
    ApplyAttributes(R, ItemAt(S, kUserAttributes), User);
}

void FillRole(TBVXClauseReader& R, TBVXExprToken* S, TBVXRole& Role) {
    ApplyDescription(R, ItemAt(S, kRoleDescription), Role);
    ApplyAttributes(R, ItemAt(S, kRoleAttributes), Role);
}

// The seven weekday slots of a schedule clause, Monday first.
void ApplyWeekdays(TBVXExprToken* Days, TBVXJob& Job) {
    // A filled slot means the day is on, and its content is not read. With slots 0 and 4 filled,
    // days 1 (Monday) and 5 (Friday) become true and the other five false, so no earlier setting
    // survives.
    for (int32_t day = 1; day <= 7; ++day) Job.SetDay(day, ItemAt(Days, day - 1) != nullptr);
}

// Serves CREATE and ALTER alike, so the job may arrive with the schedule of an earlier definition.
// The day fields are therefore cleared before the schedule kind fills the ones it uses. An error
// thrown anywhere in here reaches Define, which cancels the operation.
void FillJob(TBVXLocalSession& Session, TBVXClauseReader& R, TBVXExprToken* S, TBVXJob& Job) {
    using JS = JobScheduleKind;
    // The definition takes the text held by the statement token itself, not one rebuilt from the
    // clauses.
    Job.Definition->SetText(S->Text);
    TBVXExprToken* runAs = ItemAt(S, kJobRunAs);
    Job.SetRunAsUser(
        static_cast<TBVXUser*>(ConfigOf(Session).Users->FindByName(runAs->Name, true)));
    Job.SetStartDate(R.Date(ItemAt(S, kJobFromDate)));
    Job.SetEndDate(R.Date(ItemAt(S, kJobToDate)));
    // Clears what another schedule kind may have left. Without this, a job altered from weekly to
    // monthly would keep its old weekdays, and one changed from a day number to a weekday form
    // would keep both.
    for (int32_t day = 1; day <= 7; ++day) Job.SetDay(day, false);
    Job.SetDayNumber(0);
    Job.SetWeekOfMonth(0);
    Job.SetWeekDay(0);
    // The SubCode, the enumeration and the number stored in the job share one numbering. Changing
    // the order of JobScheduleKind would change the meaning of each of them.
    const auto kind = static_cast<JS>(ItemAt(S, kJobSchedule)->SubCode);
    Job.SetScheduleType(static_cast<int32_t>(kind));
    switch (kind) {
        // These kinds need nothing beyond the dates and times that are set for all kinds outside
        // the switch.
        case JS::jsOnce:
        case JS::jsDaily:
        case JS::jsHourly:
            break;
        case JS::jsWeekly:
            ApplyWeekdays(ItemAt(S, kJobDays), Job);
            break;
        case JS::jsMonthly: {
            // The two monthly forms exclude each other. A day number leaves week and weekday at
            // the 0 set above, and the weekday form leaves the day number at 0, so a zero shows
            // which form is not in use.
            if (TBVXExprToken* day = ItemAt(S, kJobDayOfMonth)) {
                Job.SetDayNumber(R.Integer(day));
            } else if (TBVXExprToken* weekday = ItemAt(S, kJobWeekdayOfMonth)) {
                // The ordinal word's number (empty without one) and the weekday.
                Job.SetWeekOfMonth(weekday->Text.empty() ? 0 : std::stoi(weekday->Text));
                // Both numbers arrive as text. A weekday token with text "2" whose first item has
                // text "5" gives week 2 and weekday 5, and an empty token text gives week 0. Text
                // that is no number makes std::stoi throw, which cancels the definition.
                Job.SetWeekDay(std::stoi(ItemAt(weekday, kFirstItem)->Text));
            }
            // Twelve slots, read like the weekdays: with slots 0 and 6 filled, months 1 and 7 are
            // on and the other ten off. Each month is written either way, so the months need no
            // clearing beforehand.
            TBVXExprToken* months = ItemAt(S, kJobMonths);
            for (int32_t month = 1; month <= 12; ++month)
                Job.SetMonth(month, ItemAt(months, month - 1) != nullptr);
            break;
        }
        // These three differ only in the unit, which the schedule type already records, so the
        // count alone is stored.
        case JS::jsEveryDays:
        case JS::jsEveryHours:
        case JS::jsEveryMinutes:
            Job.SetInterval(R.Integer(ItemAt(S, kJobEvery)));
            break;
        // The weekly interval also needs the weekdays, which are read from the same item as for
        // the plain weekly schedule.
        case JS::jsEveryWeeks:
            Job.SetInterval(R.Integer(ItemAt(S, kJobEvery)));
            ApplyWeekdays(ItemAt(S, kJobDays), Job);
            break;
    }
    Job.SetStartTime(R.Time(ItemAt(S, kJobFromTime)));
    Job.SetEndTime(R.Time(ItemAt(S, kJobToTime)));
    TBVXExprToken* category = ItemAt(S, kJobCategory);
    // An absent category clause clears the category, unlike the description, version and
    // attributes below, which keep their values when not given.
    Job.SetCategory(category ? R.Text(category) : std::string());
    ApplyDescription(R, ItemAt(S, kJobDescription), Job);
    if (TBVXExprToken* version = ItemAt(S, kJobVersion)) Job.SetVersion(R.Decimal(version));
    ApplyAttributes(R, ItemAt(S, kJobAttributes), Job);
}

void FillStore(TBVXClauseReader& R, TBVXExprToken* S, TBVXStore& Store) {
    constexpr int32_t kLocal = 1;
    constexpr int32_t kRemote = 2;
    // The path item alone tells a local store from a remote one. Only the fields of the chosen
    // kind are written, so the remote items are not looked at when a path is given.
    if (TBVXExprToken* path = ItemAt(S, kStorePath)) {
        Store.SetStoreType(kLocal);
        Store.SetPath(R.Text(path));
    } else {
        Store.SetStoreType(kRemote);
        // Address and host are alternatives. Setting one empties the other, so an ALTER that moves
        // from a host name to an address does not leave both filled.
        if (TBVXExprToken* address = ItemAt(S, kStoreAddress)) {
            Store.SetAddress(R.Text(address));
            Store.SetHost(std::string());
        } else {
            Store.SetHost(R.Text(ItemAt(S, kStoreHost)));
            Store.SetAddress(std::string());
        }
        // Port and service are alternatives in the same way. With a service name the port is 0,
        // and with a port the service is empty.
        if (TBVXExprToken* port = ItemAt(S, kStorePort)) {
            Store.SetPort(R.Integer(port));
            Store.SetService(std::string());
        } else {
            Store.SetService(R.Text(ItemAt(S, kStoreService)));
            Store.SetPort(0);
        }
        Store.SetUserName(ItemAt(S, kStoreUser)->Name);
        Store.SetPassword(R.Text(ItemAt(S, kStorePassword)));
        Store.SetRemoteStore(ItemAt(S, kStoreRemoteStore)->Name);
        TBVXExprToken* signature = ItemAt(S, kStoreSignature);
        Store.SetSignature(signature ? R.Text(signature) : std::string());
        // One clause carries two facts: its presence turns encryption on and its text is the
        // password. Without it the flag is off and the password goes back to the built-in default.
        TBVXExprToken* encryption = ItemAt(S, kStoreEncryptionPassword);
        Store.SetEncrypted(encryption != nullptr);
        Store.SetEncryptionPassword(encryption ? R.Text(encryption)
                                               : std::string(BVX_DEFAULT_ENCRYPTION_PASSWORD));
        // Here and for the timeout, an absent clause means the default and not the present value.
        // An ALTER that omits them resets both settings.
        TBVXExprToken* compression = ItemAt(S, kStoreCompression);
        Store.SetCompression(compression ? R.Integer(compression) : BVX_DEFAULT_STORE_COMPRESSION);
        TBVXExprToken* timeout = ItemAt(S, kStoreTimeout);
        Store.SetTimeout(timeout ? R.Integer(timeout) : BVX_DEFAULT_STORE_TIMEOUT);
        // The presence of the clause is the switch and its number is the interval. Without it
        // pinging is off and the interval returns to its default.
        TBVXExprToken* ping = ItemAt(S, kStorePing);
        Store.SetPing(ping != nullptr);
        Store.SetPingInterval(ping ? R.Integer(ping) : BVX_DEFAULT_STORE_PING_INTERVAL);
    }
    ApplyDescription(R, ItemAt(S, kStoreDescription), Store);
    ApplyAttributes(R, ItemAt(S, kStoreAttributes), Store);
}

void FillModule(TBVXClauseReader& R, TBVXExprToken* S, TBVXModule& Module, bool Alter) {
    // An altered module lets go of its library before the path changes, so the type check at the
    // end is made for the library at the new path. A new module has nothing to unload.
    if (Alter) Module.Unload();
    Module.Path = R.Text(ItemAt(S, kModulePath));
    // Path is assigned as a plain member and not through a setter, so the change has to be
    // reported by hand. The module names and the filter type set further down follow the same
    // pattern.
    Module.Changed(true);
    ApplyDescription(R, ItemAt(S, kModuleDescription), Module);
    // The library must load and answer for one of the module kinds.
    if (Module.GetModuleType() == 0)
        Module.RaiseModuleError("The module " + Module.Name + " is not a valid Brevantix module");
}

// The module of a migrator, text filter or word generator: it must exist and
// be of Kind.
TBVXModule& ModuleOfKind(TBVXLocalSession& Session, TBVXExprToken* Name, int32_t Kind) {
    // The pointer is used without a null check, so this relies on FindByName, called with true,
    // not returning null for an unknown name.
    auto* module =
        static_cast<TBVXModule*>(ConfigOf(Session).Modules->FindByName(Name->Name, true));
    module->CheckModuleType(Kind);
    return *module;
}

// Fills Object between Begin and End; a failure runs Cancel and passes on.
template <class T, class Fill>
void Define(TBVXLocalSession& Session, T* Object, Fill&& Apply, void (TSession::*End)(T*),
            void (TSession::*Cancel)(T*)) {
    // Object comes from a Begin call that the caller evaluates as an argument, before this block
    // is entered. A failing Begin therefore runs no Cancel. End and Cancel must belong to the same
    // Begin, and the compiler checks only that they take the same object type.
    try {
        Apply(*Object);
    } catch (...) {
        // An error from Cancel is dropped so that it cannot replace the error from Apply. Once
        // this inner block is done, the bare throw passes on the outer exception. End is called
        // after the whole block, so its own errors are not followed by Cancel.
        try {
            (Session.*Cancel)(Object);
        } catch (...) {
        }
        throw;
    }
    (Session.*End)(Object);
}

// GRANT and REVOKE of roles: the roles and the grantees.
// DROP DATABASE's KEEP CONTENTS marker.
constexpr int32_t kDropKeepContents = 1;
constexpr int32_t kGrantRoles = 0;
constexpr int32_t kGrantRoleGrantees = 1;

// Each role in order, for each grantee in order.
void ChangeRoles(TBVXLocalSession& Session, TBVXExprToken* Statement, bool Grant) {
    // The session takes the grantee first and the role second, while the loops run the other way
    // round. Roles a, b and grantees x, y give the calls x-a, y-a, x-b, y-b. An exception ends the
    // walk, and nothing here takes back the calls already made.
    TBVXExprToken* roles = ItemAt(Statement, kGrantRoles);
    TBVXExprToken* grantees = ItemAt(Statement, kGrantRoleGrantees);
    for (int32_t r = 0; r < roles->Count; ++r)
        for (int32_t g = 0; g < grantees->Count; ++g) {
            if (Grant)
                Session.GrantRole(ItemAt(grantees, g)->Name, ItemAt(roles, r)->Name);
            else
                Session.RevokeRole(ItemAt(grantees, g)->Name, ItemAt(roles, r)->Name);
        }
}

// GRANT and REVOKE of privileges: the privileges, the object, the grantees.
constexpr int32_t kGrantPrivileges = 0;
constexpr int32_t kGrantObject = 1;
constexpr int32_t kGrantGrantees = 2;

// Where the privileges of an object kind are kept: a database or store is
// the session's (kind 0, 1), a table, view, procedure or function the
// current database's (kind 0..3).
struct TGrantTarget {
    // The numbers in Kind overlap: a database and a table are both 0, a store and a view both 1.
    // Kind has a meaning only together with this flag.
    bool InSession;
    int32_t Kind;
};

TGrantTarget GrantTargetOf(const TBVXExprToken* Object) {
    switch (Object->Kind) {
        case TokenKind::tkDatabase:
            return {true, 0};
        case TokenKind::tkStore:
            return {true, 1};
        case TokenKind::tkTable:
            return {false, 0};
        case TokenKind::tkView:
            return {false, 1};
        case TokenKind::tkProcedure:
            return {false, 2};
        case TokenKind::tkFunction:
            return {false, 3};
        default:
            throw platform::Exception("GRANT or REVOKE on an object of no privileged kind");
    }
}

// Each privilege in order, for each grantee in order; the first failure
// ends the statement and what was granted before it stays.
void ChangePrivileges(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Statement, bool Grant) {
    TBVXExprToken* privileges = ItemAt(Statement, kGrantPrivileges);
    TBVXExprToken* object = ItemAt(Statement, kGrantObject);
    TBVXExprToken* grantees = ItemAt(Statement, kGrantGrantees);
    // Worked out before the loops, so an object of an unsuitable kind is refused before the first
    // privilege is changed.
    const TGrantTarget target = GrantTargetOf(object);
    TBVXLocalSession& session = *Evaluator.SessionManager;
    for (int32_t p = 0; p < privileges->Count; ++p) {
        // The names are resolved one at a time inside the loop and not checked beforehand. With a
        // valid name followed by an unknown one, the first privilege has already been changed for
        // all grantees when the exception is thrown.
        const int32_t privilege = GetPrivilegeIndex(ItemAt(privileges, p)->Name);
        if (privilege < 0)
            throw platform::Exception("unknown privilege " + ItemAt(privileges, p)->Name);
        for (int32_t g = 0; g < grantees->Count; ++g) {
            const std::string& grantee = ItemAt(grantees, g)->Name;
            // The two owners take their last arguments in opposite order: the session wants
            // privilege then kind, the database kind then privilege. Both values are int32_t here,
            // so swapping them would compile and change the wrong privilege.
            if (target.InSession) {
                if (Grant)
                    session.GrantPrivilege(grantee, object->Name, privilege, target.Kind);
                else
                    session.RevokePrivilege(grantee, object->Name, privilege, target.Kind);
                continue;
            }
            // The current database is asked for only on this path, so GRANT on a database or a
            // store does not depend on one.
            TBVXLocalDatabaseManager& database = StatementDatabase(Evaluator);
            if (Grant)
                database.GrantPrivilege(grantee, object->Name, target.Kind, privilege);
            else
                database.RevokePrivilege(grantee, object->Name, target.Kind, privilege);
        }
    }
}

}  // namespace

// Grant and revoke share one walk, and the flag alone picks the call at its end. The null result
// means the statement yields no token; the other handlers below return it as well.
TBVXExprToken* TBVXLocalExprEvaluator::ExecuteGrantPrivileges(TBVXExprToken* Statement) {
    ChangePrivileges(*this, Statement, true);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRevokePrivileges(TBVXExprToken* Statement) {
    ChangePrivileges(*this, Statement, false);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteGrantRoles(TBVXExprToken* Statement) {
    ChangeRoles(*SessionManager, Statement, true);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRevokeRoles(TBVXExprToken* Statement) {
    ChangeRoles(*SessionManager, Statement, false);
    return nullptr;
}

// One handler serves CREATE and ALTER for all the kinds. The SubCode picks the kind, and the
// create flag picks Begin, End and Cancel together. ALTER USER, for example, runs BeginAlterUser,
// FillUser and EndAlterUser, with CancelAlterUser if the fill fails. A new kind must choose all
// three by the same flag, or an operation would be closed by the wrong partner.
TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDefineConfigObject(TBVXExprToken* Statement) {
    TBVXLocalSession& s = *SessionManager;
    TBVXClauseReader r(*this);
    // Any code other than scCreate is treated as ALTER, so this handler must be registered for
    // these two statements only.
    const bool create = Statement->Code == CodeByte(StatementCode::scCreate);
    const std::string name = ItemAt(Statement, kDefinitionObject)->Name;
    switch (static_cast<OT>(Statement->SubCode)) {
        // Databases do not go through Define, because their Begin for CREATE returns a unique_ptr
        // and their ALTER works on a copy.
        case OT::otDatabase:
            DefineDatabase(s, r, Statement, create);
            break;
        // From here on the clauses are written straight into the object that Begin returned, for
        // ALTER too. No copy is made in this handler, so undoing a partly filled object is left to
        // Cancel.
        case OT::otUser:
            Define(
                s, create ? s.BeginCreateUser(name) : s.BeginAlterUser(name),
                [&](TBVXUser& u) { FillUser(r, Statement, u); },
                create ? &TSession::EndCreateUser : &TSession::EndAlterUser,
                create ? &TSession::CancelCreateUser : &TSession::CancelAlterUser);
            break;
        case OT::otRole:
            Define(
                s, create ? s.BeginCreateRole(name) : s.BeginAlterRole(name),
                [&](TBVXRole& o) { FillRole(r, Statement, o); },
                create ? &TSession::EndCreateRole : &TSession::EndAlterRole,
                create ? &TSession::CancelCreateRole : &TSession::CancelAlterRole);
            break;
        case OT::otJob:
            Define(
                s, create ? s.BeginCreateJob(name) : s.BeginAlterJob(name),
                [&](TBVXJob& o) { FillJob(s, r, Statement, o); },
                create ? &TSession::EndCreateJob : &TSession::EndAlterJob,
                create ? &TSession::CancelCreateJob : &TSession::CancelAlterJob);
            break;
        case OT::otStore:
            Define(
                s, create ? s.BeginCreateStore(name) : s.BeginAlterStore(name),
                [&](TBVXStore& o) { FillStore(r, Statement, o); },
                create ? &TSession::EndCreateStore : &TSession::EndAlterStore,
                create ? &TSession::CancelCreateStore : &TSession::CancelAlterStore);
            break;
        case OT::otModule:
            Define(
                s, create ? s.BeginCreateModule(name) : s.BeginAlterModule(name),
                [&](TBVXModule& o) { FillModule(r, Statement, o, !create); },
                create ? &TSession::EndCreateModule : &TSession::EndAlterModule,
                create ? &TSession::CancelCreateModule : &TSession::CancelAlterModule);
            break;
        case OT::otMigrator:
            Define(
                s, create ? s.BeginCreateMigrator(name) : s.BeginAlterMigrator(name),
                [&](TBVXMigrator& o) {
                    // ALTER changes the description only.
                    if (TBVXExprToken* module = ItemAt(Statement, kMigratorModule)) {
                        // The module is found and checked before the assignment, so a module of
                        // the wrong kind leaves the old name in place. The name stored is the
                        // module's own, not the spelling used in the statement.
                        o.ModuleName = ModuleOfKind(s, module, kMigratorModuleType).Name;
                        o.Changed(true);
                    }
                    ApplyDescription(r, ItemAt(Statement, kMigratorDescription), o);
                },
                create ? &TSession::EndCreateMigrator : &TSession::EndAlterMigrator,
                create ? &TSession::CancelCreateMigrator : &TSession::CancelAlterMigrator);
            break;
        case OT::otTextFilter:
            Define(
                s, create ? s.BeginCreateTextFilter(name) : s.BeginAlterTextFilter(name),
                [&](TBVXTextFilter& o) {
                    // The type and the module come as a pair. The type item decides for both, and
                    // the module item is then read without a test of its own. An ALTER without
                    // them changes at most the description.
                    if (TBVXExprToken* type = ItemAt(Statement, kTextFilterType)) {
                        o.FilterType = r.Text(type);
                        o.ModuleName = ModuleOfKind(s, ItemAt(Statement, kTextFilterModule),
                                                    kTextFilterModuleType)
                                           .Name;
                        o.Changed(true);
                    }
                    ApplyDescription(r, ItemAt(Statement, kTextFilterDescription), o);
                },
                create ? &TSession::EndCreateTextFilter : &TSession::EndAlterTextFilter,
                create ? &TSession::CancelCreateTextFilter : &TSession::CancelAlterTextFilter);
            break;
        case OT::otWordGenerator:
            Define(
                s, create ? s.BeginCreateWordGenerator(name) : s.BeginAlterWordGenerator(name),
                [&](TBVXWordGenerator& o) {
                    // Word generators read their module and description at the migrator's item
                    // positions, so the two statements must keep the same layout in the parser.
                    if (TBVXExprToken* module = ItemAt(Statement, kMigratorModule)) {
                        o.ModuleName = ModuleOfKind(s, module, kWordGeneratorModuleType).Name;
                        o.Changed(true);
                    }
                    ApplyDescription(r, ItemAt(Statement, kMigratorDescription), o);
                },
                create ? &TSession::EndCreateWordGenerator : &TSession::EndAlterWordGenerator,
                create ? &TSession::CancelCreateWordGenerator
                       : &TSession::CancelAlterWordGenerator);
            break;
        // An object kind with no case here changes nothing and raises no error.
        default:
            break;
    }
    return nullptr;
}

// Dropping is one session call for each kind, with no Begin and End pair, so there is nothing to
// cancel here when it fails.
TBVXExprToken* TBVXLocalExprEvaluator::ExecuteDropConfigObject(TBVXExprToken* Statement) {
    TBVXLocalSession& s = *SessionManager;
    const std::string name = ItemAt(Statement, kDefinitionObject)->Name;
    switch (static_cast<OT>(Statement->SubCode)) {
        case OT::otDatabase:
            s.DropDatabase(name, ItemAt(Statement, kDropKeepContents) != nullptr);
            break;
        case OT::otUser:
            s.DropUser(name);
            break;
        case OT::otRole:
            s.DropRole(name);
            break;
        case OT::otJob:
            s.DropJob(name);
            break;
        case OT::otStore:
            // DROP STORE carries its marker in the same item as DROP DATABASE, so one constant
            // serves both. The other kinds have no such option.
            s.DropStore(name, ItemAt(Statement, kDropKeepContents) != nullptr);
            break;
        case OT::otModule:
            s.DropModule(name);
            break;
        case OT::otMigrator:
            s.DropMigrator(name);
            break;
        case OT::otTextFilter:
            s.DropTextFilter(name);
            break;
        case OT::otWordGenerator:
            s.DropWordGenerator(name);
            break;
        default:
            break;
    }
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRenameConfigObject(TBVXExprToken* Statement) {
    TBVXLocalSession& s = *SessionManager;
    const std::string name = ItemAt(Statement, kDefinitionObject)->Name;
    // The new name is taken as the last item and not from a fixed place: with a Count of 2 it is
    // item 1. An item added after it in the parser would be taken for the new name.
    const std::string newName = ItemAt(Statement, Statement->Count - 1)->Name;
    switch (static_cast<OT>(Statement->SubCode)) {
        case OT::otDatabase:
            s.RenameDatabase(name, newName);
            break;
        case OT::otUser:
            s.RenameUser(name, newName);
            break;
        case OT::otRole:
            s.RenameRole(name, newName);
            break;
        case OT::otJob:
            s.RenameJob(name, newName);
            break;
        case OT::otStore:
            s.RenameStore(name, newName);
            break;
        case OT::otModule:
            s.RenameModule(name, newName);
            break;
        case OT::otMigrator:
            s.RenameMigrator(name, newName);
            break;
        case OT::otTextFilter:
            s.RenameTextFilter(name, newName);
            break;
        case OT::otWordGenerator:
            s.RenameWordGenerator(name, newName);
            break;
        default:
            break;
    }
    return nullptr;
}

}  // namespace dbengine
