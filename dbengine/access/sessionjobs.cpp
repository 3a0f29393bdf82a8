// The local session's PREPARE JOB and EXECUTE JOB, called by a server's job
// scheduler on a session of its own: neither raises; their failures go to
// the log with their function codes.
#include <exception>
#include <memory>
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/access/sessionprotocol.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/logfile.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {
namespace {

// The context a job's body is prepared and run in: the "Configuration"
// database with the session's call-backs.
std::unique_ptr<TBVXEvaluatorContext> JobContext(TBVXLocalSessionManager& Session) {
    auto Context = std::make_unique<TBVXEvaluatorContext>();
    Context->SetDatabaseManager(Session.ConfigurationDatabase);
    if (Session.EvaluatorContext) {
        Context->OnProgress = Session.EvaluatorContext->OnProgress;
        Context->OnStatusMessage = Session.EvaluatorContext->OnStatusMessage;
        Context->OnLogMessage = Session.EvaluatorContext->OnLogMessage;
    }
    return Context;
}

// The prepared tree of Job freed (also after a failed run), in the job's
// context.
void ReleaseJobTree(TBVXLocalSessionManager& Session, TBVXJob& Job,
                    TBVXEvaluatorContext& Context) noexcept {
    TBVXJobRoutine& Body = *Job.Definition;
    if (Body.Tree) {
        Quietly([&] {
            TBVXContextSwap Swap(*Session.Evaluator, &Context);
            Session.Evaluator->ReleaseTree(Body.Tree);
        });
    }
    Quietly([&] { Body.Uncompile(); });
}

}  // namespace

TBVXJob* TBVXLocalSessionManager::PrepareJob(const std::string& Name) {
    try {
        const std::string Statement = FormatText("PREPARE JOB %s", {Name});
        CheckConfigured(*this, Statement);
        CheckLoggedIn(Statement);
        CheckAdministrator(Statement);
        ConfigManager->BeginRead();
        TBVXJob* Job = nullptr;
        try {
            Job = Config->Jobs->FindJob(Name, true);
            TBVXJobRoutine& Body = *Job->Definition;
            TBVXCatalogManager& Catalog = *ConfigurationDatabase->CatalogManager;
            Catalog.BeginRead();
            try {
                Body.SetCatalog(ConfigurationDatabase->Catalog.get());
                // A body left compiled by an earlier run is compiled anew:
                // the catalog may have changed since.
                Body.Uncompile();
                Body.Compile();
                std::unique_ptr<TBVXEvaluatorContext> Context = JobContext(*this);
                {
                    TBVXContextSwap Swap(*Evaluator, Context.get());
                    Evaluator->PrepareRoutineTree(Body.Tree);
                }
            } catch (...) {
                Quietly([&] { Body.ReleaseBindings(); });
                Quietly([&] { Body.Uncompile(); });
                Catalog.EndRead();
                throw;
            }
            // The compiled tree stays for ExecuteJob.
            Body.ReleaseBindings();
            Catalog.EndRead();
        } catch (...) {
            ConfigManager->EndRead();
            throw;
        }
        ConfigManager->EndRead();
        return Job;
    } catch (const std::exception& Error) {
        Quietly([&] { LogError(Error, fcPrepareJob); });
        return nullptr;
    }
}

void TBVXLocalSessionManager::ExecuteJob(TBVXJob* Job) {
    if (!Job) return;
    std::unique_ptr<TBVXEvaluatorContext> Context;
    try {
        const std::string Statement = FormatText("EXECUTE JOB %s", {Job->Name});
        CheckConfigured(*this, Statement);
        CheckLoggedIn(Statement);
        CheckAdministrator(Statement);
        Context = JobContext(*this);
        // While the job runs nobody alters, drops, renames or runs it.
        bool Locked = false;
        try {
            Locked = ConfigLockManager->LockObject(*Job, LOCK_EXCLUSIVE, -1);
            LogEvent(static_cast<int32_t>(TBVXLogCategory::lcInformation), fcExecuteJob, 0,
                     FormatText("Job: %s Description: %s", {Job->Name, Job->Description}));
            {
                TBVXContextSwap Swap(*Evaluator, Context.get());
                if (!Job->Definition->Tree)
                    RaiseConfigError(FormatText("The job %s is not prepared", {Job->Name}));
                Evaluator->ExecuteRoutine(Job->Definition->Tree);
            }
            ReleaseJobTree(*this, *Job, *Context);
            ConfigManager->BeginUpdate();
            try {
                Job->SetLastRun(CurrentTimestampValue(false));
                ConfigManager->EndUpdate();
            } catch (...) {
                CancelConfigUpdate(*this);
                throw;
            }
        } catch (...) {
            ReleaseJobTree(*this, *Job, *Context);
            if (Locked) Quietly([&] { ConfigLockManager->UnlockObject(*Job, LOCK_EXCLUSIVE); });
            throw;
        }
        if (Locked) ConfigLockManager->UnlockObject(*Job, LOCK_EXCLUSIVE);
    } catch (const std::exception& Error) {
        Quietly([&] { LogError(Error, fcExecuteJob); });
    }
}

}  // namespace dbengine
