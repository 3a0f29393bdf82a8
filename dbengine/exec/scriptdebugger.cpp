// The script debugger: the debug run on a thread of its own, its stops before
// statements, and the controls through which the application's thread lets
// it go on, steps it, pauses it and ends it.
#include <pthread.h>

#include <exception>
#include <memory>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/scriptmanager.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"

namespace dbengine {

namespace {

// The priority index of a debug run: below normal.
constexpr uint8_t kDebugPriority = 2;

}  // namespace

// ---------------------------------------------------------------------------
// TBVXScriptDebugThread

TBVXScriptDebugThread::TBVXScriptDebugThread(TBVXLocalScriptManager* AManager)
    : TBVXThread(true), Manager(AManager), Event(std::make_unique<TBVXEvent>()) {
    SetPriority(kDebugPriority);
}

TBVXScriptDebugThread::~TBVXScriptDebugThread() {
    // The run may be waiting at a stop: it is told to end, and woken.
    try {
        if (Started && !TBVXThread::Finished.load()) {
            RequestStop();
            WaitFor();
        }
    } catch (...) {
        // A destructor raises nothing; the base joins the thread.
    }
}

bool TBVXScriptDebugThread::IsCurrentThread() const {
    return Started && pthread_equal(pthread_self(), Handle);
}

void TBVXScriptDebugThread::RequestStop() {
    StopRequested.store(true);
    Finished.store(true);
    PauseRequested.store(true);
    Event->Signal();
}

void TBVXScriptDebugThread::StatementHook(TBVXExprToken* Statement, const std::exception* Error) {
    TBVXEvaluatorContext& context = *Manager->Context;
    // The end that Stop asked for is made here, on the run's own thread:
    // every statement runner returns once the exit state says so.
    if (StopRequested.load()) {
        context.ExitState = BVX_EXIT_STOP;
        return;
    }
    if (Error && Error != FLastError) {
        FLastError = Error;
        FLastErrorLine = Statement ? Statement->Line : 0;
    }
    if (Finished.load() || !Statement) return;
    TBVXSessionManager& session = SessionOf(Manager->DatabaseManager).GetEngineSession();
    if (!session.OnScriptDebug) return;
    const bool stop =
        PauseRequested.load() || Statement->Breakpoint || (Error && Manager->BreakOnError);
    if (!stop) return;
    // The next statement stops again unless Resume clears this.
    PauseRequested.store(true);
    session.DoScriptDebug(Statement->Line, Error, true);
    if (!StopRequested.load()) Event->WaitFor(-1);
    // The controlling thread may have run its own work in the evaluator.
    EvaluatorOf(Manager->DatabaseManager).SetContext(&context);
    if (StopRequested.load()) context.ExitState = BVX_EXIT_STOP;
}

void TBVXScriptDebugThread::Execute() {
    bool finished = true;
    try {
        finished = !Manager->RunScript(this);
    } catch (const EBVXException& e) {
        finished = true;
        // A failure that stopped the run was shown there already.
        if (!Manager->BreakOnError) {
            try {
                const int32_t line = e.ErrorLine > 0 ? e.ErrorLine : FLastErrorLine;
                SessionOf(Manager->DatabaseManager)
                    .GetEngineSession()
                    .DoScriptDebug(line, &e, false);
            } catch (...) {
            }
        }
    } catch (...) {
        finished = true;
    }
    Finished.store(finished);
    try {
        Manager->DebugFinished(finished);
    } catch (...) {
        // Nobody on this thread could be told.
    }
}

// ---------------------------------------------------------------------------
// TBVXLocalScriptManager: the debugger's controls

void TBVXLocalScriptManager::CheckDebugging() {
    if (!Debugging.load() || !DebugThread) RaiseDebuggerError("Debugger not active");
}

TBVXScriptDebugThread& TBVXLocalScriptManager::ActiveThread() {
    CheckDebugging();
    while (DebugThread->Suspended) DebugThread->Resume();
    return *DebugThread;
}

void TBVXLocalScriptManager::EndDebugThread() {
    if (!DebugThread) return;
    TBVXScriptDebugThread* thread = DebugThread.get();
    thread->RequestStop();
    // A run cannot wait for itself: it ends at its next statement, and the
    // thread is freed by whoever next ends it from outside.
    if (thread->IsCurrentThread()) return;
    if (thread->Started) thread->WaitFor();
    DebugThread.reset();
    Debugging.store(false);
}

void TBVXLocalScriptManager::Debug() {
    // A run cannot end and free the thread it runs on.
    if (DebugThread && DebugThread->IsCurrentThread()) RaiseDebuggerError("Debugger active");
    EndDebugThread();
    auto thread = std::make_unique<TBVXScriptDebugThread>(this);
    DebugThread = std::move(thread);
    Debugging.store(true);
    try {
        DebugThread->Resume();
    } catch (...) {
        Debugging.store(false);
        DebugThread.reset();
        throw;
    }
}

void TBVXLocalScriptManager::DebugFinished(bool Finished) {
    Debugging.store(false);
    SessionOf(DatabaseManager).GetEngineSession().DoScriptDebugEnd(Finished);
}

void TBVXLocalScriptManager::Pause() {
    ActiveThread().PauseRequested.store(true);
}

void TBVXLocalScriptManager::StepOver() {
    ActiveThread().Event->Signal();
}

void TBVXLocalScriptManager::StepInto() {
    ActiveThread();
}

void TBVXLocalScriptManager::Resume() {
    TBVXScriptDebugThread& thread = ActiveThread();
    thread.PauseRequested.store(false);
    thread.Event->Signal();
}

void TBVXLocalScriptManager::Stop() {
    ActiveThread();
    EndDebugThread();
}

}  // namespace dbengine
