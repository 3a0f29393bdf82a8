// The session manager's own behaviour: handle tables and settings, its
// events and their suspension, progress through the session, store errors and
// the store file copies in both directions.
#include "dbengine/foundation/sessionmanager.h"

#include <algorithm>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

// Capacities of the session's handle tables.
constexpr int32_t kSessionDatabases = 4096;
constexpr int32_t kSessionStores = 4096;
constexpr int32_t kSessionCursors = 16384;
constexpr int32_t kSessionStatements = 8192;
constexpr int32_t kSessionProcedures = 4096;
constexpr int32_t kSessionScripts = 8192;

// The whole percentage of Done out of Size (Size above 0).
int32_t PercentOf(int64_t Done, int64_t Size) {
    // Multiplying before dividing keeps the fraction until the end: 65536 of 150000 gives 6553600
    // / 150000 = 43, where dividing first would give 0. The minimum holds the result at 100 should
    // Done pass Size. Both copy loops call this only while done < size, so Size cannot be 0 there.
    return static_cast<int32_t>(std::min<int64_t>(Done, Size) * 100 / Size);
}

}  // namespace

// ---- TBVXSessionProgress ----

TBVXSessionProgress::TBVXSessionProgress(TBVXSessionManager* ASession) : Session(ASession) {}

// The session counts ticks as signed values and the progress reporter as unsigned. The casts here
// and in TicksBetween keep the bits, so a count past 2147483647 turns negative on the session's
// side and comes back unchanged.
uint32_t TBVXSessionProgress::GetTicks() {
    return static_cast<uint32_t>(Session->GetTickCount());
}

uint32_t TBVXSessionProgress::TicksBetween(uint32_t Start, uint32_t Stop) {
    return static_cast<uint32_t>(
        Session->TicksBetween(static_cast<int32_t>(Start), static_cast<int32_t>(Stop)));
}

// Reads the percentage that ProgressStep or ProgressUpdate stored beforehand, and hands back the
// Continue answer of the OnProgress handler.
bool TBVXSessionProgress::DoReport() {
    return Session->DoProgress(Info->PercentDone);
}

void TBVXSessionProgress::DoStatusMessage(const std::string& Text) {
    Session->DoStatusMessage(Text);
}

void TBVXSessionProgress::DoLogMessage(const std::string& Text) {
    Session->DoLogMessage(Text);
}

// ---- TBVXSessionManager ----

TBVXSessionManager::TBVXSessionManager()
    : Databases(std::make_unique<TBVXHandleObjects>(kSessionDatabases, false)),
      Stores(std::make_unique<TBVXHandleObjects>(kSessionStores, false)),
      Cursors(std::make_unique<TBVXHandleObjects>(kSessionCursors, false)),
      Statements(std::make_unique<TBVXHandleObjects>(kSessionStatements, false)),
      Procedures(std::make_unique<TBVXHandleObjects>(kSessionProcedures, false)),
      Scripts(std::make_unique<TBVXHandleObjects>(kSessionScripts, false)),
      Progress(std::make_unique<TBVXSessionProgress>(this)) {
    // Members are built in the order the class declares them, so all six tables exist before
    // Progress does. The derived session is not yet constructed here, so nothing reached from this
    // constructor may call an abstract operation such as GetTickCount.
    Progress->AfterConstruction();
}

TBVXSessionManager::~TBVXSessionManager() {
    // Left to themselves, the members would go in reverse order of declaration, Progress before
    // the tables. The explicit resets keep Progress alive until the tables and the managers
    // registered in them are gone.
    Scripts.reset();
    Procedures.reset();
    Statements.reset();
    Cursors.reset();
    Stores.reset();
    Databases.reset();
    Progress.reset();
}

// The handler may rewrite the name and password in place, as the caller's own strings are passed
// by reference. Without a handler Continue also keeps the value the caller gave it.
bool TBVXSessionManager::DoLogin(std::string& UserName, std::string& Password, bool& Continue) {
    bool handled = false;
    if (OnLogin) OnLogin(handled, UserName, Password, Continue);
    return handled;
}

bool TBVXSessionManager::DoProgress(int32_t Percent) {
    bool proceed = true;
    if (OnProgress) OnProgress(Percent, proceed);
    return proceed;
}

void TBVXSessionManager::DoStatusMessage(const std::string& Text) {
    if (OnStatusMessage) OnStatusMessage(Text);
}

void TBVXSessionManager::DoLogMessage(const std::string& Text) {
    if (OnLogMessage) OnLogMessage(Text);
}

void TBVXSessionManager::RaiseStoreError(const std::string& StoreName, const std::string& Text) {
    RaiseError(TBVXErrorMessage::StoreError, {"store", StoreName, Text});
}

void TBVXSessionManager::RaiseFileReadError(const std::string& StoreName,
                                            const std::string& FileName) {
    RaiseStoreFileError(StoreName, "Error reading from the file %s", FileName);
}

void TBVXSessionManager::RaiseFileWriteError(const std::string& StoreName,
                                             const std::string& FileName) {
    RaiseStoreFileError(StoreName, "Error writing to the file %s", FileName);
}

void TBVXSessionManager::RaiseStreamReadError(const std::string& StoreName,
                                              const std::string& FileName) {
    RaiseStoreFileError(StoreName, "Error reading the file %s from the input stream", FileName);
}

void TBVXSessionManager::RaiseStreamWriteError(const std::string& StoreName,
                                               const std::string& FileName) {
    RaiseStoreFileError(StoreName, "Error writing the file %s to the output stream", FileName);
}

void TBVXSessionManager::RaiseStoreFileError(const std::string& StoreName, const char* Format,
                                             const std::string& FileName) {
    const std::string text = FormatText(Format, {FileName});
    // The virtual call lets a derived session raise in its own way. This method is declared
    // noreturn and the copy loops depend on that: after a failed count check they would otherwise
    // go on with a wrong n.
    RaiseStoreError(StoreName, text);
    // An override of RaiseStoreError must raise; should one return, the
    // base's error is raised all the same.
    TBVXSessionManager::RaiseStoreError(StoreName, text);
}

void TBVXSessionManager::Open(const std::string& AClientID, const std::string& ASessionName,
                              const std::string& ASessionDescription) {
    Active = true;
    ClientID = AClientID;
    SessionName = ASessionName;
    SessionDescription = ASessionDescription;
}

void TBVXSessionManager::Close() {
    // Only the flag changes: the handle tables, the managers in them and the three texts stay as
    // they are.
    Active = false;
}

void TBVXSessionManager::CloseDatabase(TBVXDatabaseManager*& Database) {
    // A null pointer is accepted. If Close raises, the caller's pointer is not cleared. Clearing
    // it frees nothing, since the session owns the manager.
    if (Database) Database->Close(false);
    Database = nullptr;
}

void TBVXSessionManager::CloseStore(TBVXStoreManager*& Store) {
    if (Store) Store->Close(false);
    Store = nullptr;
}

void TBVXSessionManager::ProgressStart() {
    Progress->Start();
}

bool TBVXSessionManager::ProgressStep(int32_t Percent) {
    // Must be set before Step, because a report made from there takes its figure from PercentDone
    // through DoReport.
    Progress->Info->PercentDone = Percent;
    return Progress->Step();
}

bool TBVXSessionManager::ProgressTick() {
    // Leaves PercentDone alone, so a report made from here repeats the last percentage given.
    return Progress->Step();
}

bool TBVXSessionManager::ProgressUpdate(int32_t Percent) {
    Progress->Info->PercentDone = Percent;
    return Progress->Update();
}

void TBVXSessionManager::DisconnectClient() {}

void TBVXSessionManager::ProgressFinish() {
    Progress->Finish();
}

void TBVXSessionManager::StatusMessage(const std::string& Text, bool Force) {
    Progress->StatusMessage(Text, Force);
}

void TBVXSessionManager::LogMessage(const std::string& Text) {
    Progress->LogMessage(Text);
}

void TBVXSessionManager::DoScriptDebug(int32_t Line, const std::exception* Error, bool Paused) {
    // The handler may itself work with the session; with the events emptied, that work does not
    // call back into them. This is why the call below goes through SavedEvents, the live
    // OnScriptDebug being empty by then. A nested call would save the emptied events over the real
    // ones and lose them.
    SuspendEvents();
    try {
        if (SavedEvents.OnScriptDebug) SavedEvents.OnScriptDebug(Line, Error, Paused);
    } catch (...) {
        // An error from the handler must not leave the session without its events, so they are put
        // back before it passes on.
        RestoreEvents();
        throw;
    }
    RestoreEvents();
}

void TBVXSessionManager::DoScriptDebugEnd(bool Aborted) {
    // Unlike DoScriptDebug, this runs the handler with all events still in place.
    if (OnScriptDebugEnd) OnScriptDebugEnd(Aborted);
}

namespace {

// The frame of both store file copies: the store opened shared and closed in
// every case, the progress run, and the status before and after. Body copies
// and returns Continue; its error passes after the "did not complete" status.
template <class Body>
void StoreCopy(TBVXSessionManager& Session, const std::string& StoreName,
               const std::string& FileName, Body body) {
    // Stands outside the try: when opening fails there is no store to close and no status has been
    // reported.
    TBVXStoreManager* store = Session.OpenStore(StoreName, BVX_STORE_LOCK_SHARED, false);
    try {
        // Inside the outer try, so that an error raised by a status handler still closes the
        // store.
        Session.ReportCopyStatus(BVX_COPY_STARTED, StoreName, FileName);
        Session.ProgressStart();
        bool proceed = true;
        try {
            proceed = body(*store);
        } catch (...) {
            Session.ProgressFinish();
            Session.ReportCopyStatus(BVX_COPY_INCOMPLETE, StoreName, FileName);
            // Passes to the outer catch, which closes the store before the error reaches the
            // caller.
            throw;
        }
        Session.ProgressFinish();
        // A copy stopped by the progress event ends here without an error. The caller's method
        // returns normally, and only the "did not complete" status tells the difference.
        Session.ReportCopyStatus(proceed ? BVX_COPY_DONE : BVX_COPY_INCOMPLETE, StoreName,
                                 FileName);
    } catch (...) {
        Session.CloseStore(store);
        throw;
    }
    Session.CloseStore(store);
}

}  // namespace

void TBVXSessionManager::SaveStoreFileToStream(const std::string& StoreName,
                                               const std::string& FileName, TBVXStream& Output) {
    StoreCopy(*this, StoreName, FileName, [&](TBVXStoreManager& Store) {
        bool proceed = true;
        TBVXMemoryStream buffer;
        buffer.SetSize(BVX_STORE_COPY_BUFFER);
        // Comes before the try, so CancelReadFile runs only for a read that has begun.
        const int64_t size = Store.BeginReadFile(FileName);
        int64_t done = 0;
        try {
            // An empty file skips the loop, yet its read is still begun and ended. With full
            // pieces, 150000 bytes arrive as 65536, 65536 and 18928, reported as 43, 87 and 100
            // percent.
            while (proceed && done < size) {
                buffer.SetPosition(0);
                const int32_t n = Store.ReadFile(buffer, BVX_STORE_COPY_BUFFER);
                // Nothing (or more than asked for) before the announced end.
                if (n <= 0 || n > BVX_STORE_COPY_BUFFER) RaiseStreamReadError(StoreName, FileName);
                done += n;
                // Reported before the piece is written. When the handler says stop, the piece in
                // hand still goes to Output and the loop ends after it; what was written stays
                // there.
                proceed = ProgressStep(PercentOf(done, size));
                // ReadFile left the position behind the data, so the buffer is rewound before the
                // same n bytes are copied out.
                buffer.SetPosition(0);
                if (Output.CopyFrom(buffer, n) != n) RaiseStreamWriteError(StoreName, FileName);
            }
        } catch (...) {
            Store.CancelReadFile();
            throw;
        }
        Store.EndReadFile();
        return proceed;
    });
}

void TBVXSessionManager::SaveStreamToStoreFile(const std::string& StoreName,
                                               const std::string& FileName, TBVXStream& Input) {
    StoreCopy(*this, StoreName, FileName, [&](TBVXStoreManager& Store) {
        bool proceed = true;
        TBVXMemoryStream buffer;
        buffer.SetSize(BVX_STORE_COPY_BUFFER);
        // Counts from the current position, so a stream already partly read gives only its rest. A
        // position at or beyond the end gives 0, and an empty store file is written.
        const int64_t size = std::max<int64_t>(0, Input.GetSize() - Input.GetPosition());
        int64_t done = 0;
        Store.BeginWriteFile(FileName);
        try {
            while (proceed && done < size) {
                buffer.SetPosition(0);
                // A full buffer is asked for each time, even for the last piece; the count
                // returned is what the piece is taken to hold.
                const auto n = static_cast<int32_t>(buffer.CopyFrom(Input, BVX_STORE_COPY_BUFFER));
                if (n <= 0) RaiseStreamReadError(StoreName, FileName);
                done += n;
                proceed = ProgressStep(PercentOf(done, size));
                buffer.SetPosition(0);
                if (Store.WriteFile(buffer, n) != n) RaiseStreamWriteError(StoreName, FileName);
            }
        } catch (...) {
            Store.CancelWriteFile();
            throw;
        }
        // A copy stopped through the progress event would leave a cut file
        // that looks whole (a backup or update file); it is abandoned.
        if (proceed)
            Store.EndWriteFile();
        else
            Store.CancelWriteFile();
        return proceed;
    });
}

uint32_t TBVXSessionManager::GetProgressTimeInterval() const {
    return Progress->MinReportInterval;
}

void TBVXSessionManager::SetProgressTimeInterval(uint32_t Milliseconds) {
    Progress->MinReportInterval = Milliseconds;
}

int32_t TBVXSessionManager::GetLastExecutionTime() {
    return static_cast<int32_t>(Progress->GetElapsedTime());
}

void TBVXSessionManager::SuspendEvents() {
    // The order must match the fields of TSavedEvents. OnStatusMessage and OnLogMessage share one
    // type, so swapping them would compile and misroute the messages. A new event has to be added
    // to the struct, here, to the clearing below and to RestoreEvents.
    SavedEvents = {OnLogin,      OnProgress,    OnStatusMessage,
                   OnLogMessage, OnScriptDebug, OnScriptDebugEnd};
    OnLogin = nullptr;
    OnProgress = nullptr;
    OnStatusMessage = nullptr;
    OnLogMessage = nullptr;
    OnScriptDebug = nullptr;
    OnScriptDebugEnd = nullptr;
}

void TBVXSessionManager::RestoreEvents() {
    // Overwrites whatever was assigned while the events were suspended. Called without an earlier
    // SuspendEvents, it would empty all six, as SavedEvents starts out empty.
    OnLogin = SavedEvents.OnLogin;
    OnProgress = SavedEvents.OnProgress;
    OnStatusMessage = SavedEvents.OnStatusMessage;
    OnLogMessage = SavedEvents.OnLogMessage;
    OnScriptDebug = SavedEvents.OnScriptDebug;
    OnScriptDebugEnd = SavedEvents.OnScriptDebugEnd;
}

void TBVXSessionManager::ReportCopyStatus(int32_t Kind, const std::string& StoreName,
                                          const std::string& FileName) {
    std::string text;
    switch (Kind) {
        case BVX_COPY_STARTED:
            text = FormatText("%s the file %s in the %s %s...",
                              {"Copying", FileName, "store", StoreName});
            break;
        case BVX_COPY_INCOMPLETE:
            text = FormatText("The %s of the file %s in the %s %s did not complete",
                              {"copy", FileName, "store", StoreName});
            break;
        // Takes BVX_COPY_DONE and any other value of Kind.
        default:
            text = FormatText("The file %s in the %s %s was %s successfully",
                              {FileName, "store", StoreName, "copied"});
            break;
    }
    StatusMessage(text, false);
}

}  // namespace dbengine
