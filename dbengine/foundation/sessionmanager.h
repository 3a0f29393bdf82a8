// The abstract session manager: one per session, local or remote, known to its
// engine manager and to a server by its handle; its handle tables, settings,
// events, progress reporter and the store file copies.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/progress.h"
#include "dbengine/foundation/stream.h"

namespace dbengine {

class TBVXDatabaseManager;
class TBVXSessionManager;
class TBVXStoreManager;

// Record lock protocols (RecordLockProtocol).
constexpr uint8_t lpPessimistic = 0;
constexpr uint8_t lpOptimistic = 1;

// Kinds of ReportCopyStatus.
constexpr int32_t BVX_COPY_STARTED = 0;
constexpr int32_t BVX_COPY_INCOMPLETE = 1;
constexpr int32_t BVX_COPY_DONE = 2;

// The pieces in which store files are copied.
constexpr int32_t BVX_STORE_COPY_BUFFER = 65536;

// The session's events; an event is assigned when the function is set.
using TBVXLoginEvent = std::function<void(bool& Handled, std::string& UserName,
                                          std::string& Password, bool& Continue)>;
using TBVXProgressEvent = std::function<void(int32_t Percent, bool& Continue)>;
using TBVXMessageEvent = std::function<void(const std::string& Text)>;
using TBVXScriptDebugEvent =
    std::function<void(int32_t Line, const std::exception* Error, bool Paused)>;
using TBVXScriptDebugEndEvent = std::function<void(bool Aborted)>;

// TBVXSessionProgress: the session's progress reporter; ticks, reports and
// messages go to its session manager.
class TBVXSessionProgress : public TBVXProgress {
  public:
    TBVXSessionManager* Session = nullptr;  // the owner

    explicit TBVXSessionProgress(TBVXSessionManager* ASession);

    uint32_t GetTicks() override;
    uint32_t TicksBetween(uint32_t Start, uint32_t Stop) override;
    bool DoReport() override;  // DoProgress with PercentDone
    void DoStatusMessage(const std::string& Text) override;
    void DoLogMessage(const std::string& Text) override;
};

// TBVXSessionManager: the session's identification, handle tables,
// settings, events and progress. The local and the remote family fill the
// abstract operations in; the function code of each operation is in its
// comment.
//
// Ownership: owns the six handle tables (and every manager registered in
// them) and Progress. The engine manager's session registry owns registered
// sessions and frees those still registered when the engine stops.
// Threading: one thread at a time works on a session; LockSession and
// UnlockSession serialise those threads. SuspendEvents is not re-entrant.
// Failures: LockSession raises when the lock cannot be had (error 506 in the
// engine's sessions); store file copies raise 1306 or the store's own error
// after cancelling the copy, finishing the progress and closing the store.
//
// The virtual operations are declared in their slot order.
class TBVXSessionManager : public TBVXHandleObject {
  public:
    // The events as SuspendEvents keeps them.
    struct TSavedEvents {
        TBVXLoginEvent OnLogin;
        TBVXProgressEvent OnProgress;
        TBVXMessageEvent OnStatusMessage;
        TBVXMessageEvent OnLogMessage;
        TBVXScriptDebugEvent OnScriptDebug;
        TBVXScriptDebugEndEvent OnScriptDebugEnd;
    };

    // Create: Progress first, then the six tables; the record-lock defaults.
    TBVXSessionManager();
    TBVXSessionManager(const TBVXSessionManager&) = delete;
    TBVXSessionManager& operator=(const TBVXSessionManager&) = delete;
    // Frees Scripts, Procedures, Statements, Cursors, Stores, Databases, then
    // Progress.
    ~TBVXSessionManager() override;

    // ---- fields, in order ----
    bool Active = false;
    std::unique_ptr<TBVXHandleObjects> Databases;
    std::unique_ptr<TBVXHandleObjects> Stores;
    std::unique_ptr<TBVXHandleObjects> Cursors;
    std::unique_ptr<TBVXHandleObjects> Statements;
    std::unique_ptr<TBVXHandleObjects> Procedures;
    std::unique_ptr<TBVXHandleObjects> Scripts;
    std::string SessionName;
    std::string SessionDescription;
    // The client process: its computer name, ":" and its process number.
    std::string ClientID;
    bool KeepTablesOpen = false;
    uint8_t RecordLockProtocol = lpPessimistic;
    int32_t RecordLockRetryCount = 15;
    int32_t RecordLockWaitTime = 100;  // milliseconds between row-lock retries
    bool RecordChangeDetection = false;
    bool ForceBufferFlush = false;
    int32_t AuxiliarySetting = 3;
    std::unique_ptr<TBVXSessionProgress> Progress;
    TBVXLoginEvent OnLogin;
    TBVXProgressEvent OnProgress;
    TBVXMessageEvent OnStatusMessage;
    TBVXMessageEvent OnLogMessage;
    TBVXScriptDebugEvent OnScriptDebug;
    TBVXScriptDebugEndEvent OnScriptDebugEnd;
    TSavedEvents SavedEvents;

    // ---- virtual operations, in slot order ----
    // OnLogin's Handled (false without a handler; the texts stay as they are).
    virtual bool DoLogin(std::string& UserName, std::string& Password, bool& Continue);
    // OnProgress's Continue (true without a handler).
    virtual bool DoProgress(int32_t Percent);
    virtual void DoStatusMessage(const std::string& Text);
    virtual void DoLogMessage(const std::string& Text);
    virtual void GetCurrentUserName(std::string& Name) = 0;
    virtual int32_t GetTickCount() = 0;
    virtual int32_t TicksBetween(int32_t Start, int32_t Stop) = 0;
    // Error 1306 "Error with the store <StoreName> (<Text>)".
    [[noreturn]] virtual void RaiseStoreError(const std::string& StoreName,
                                              const std::string& Text);
    [[noreturn]] virtual void RaiseFileReadError(const std::string& StoreName,
                                                 const std::string& FileName);
    [[noreturn]] virtual void RaiseFileWriteError(const std::string& StoreName,
                                                  const std::string& FileName);
    [[noreturn]] virtual void RaiseStreamReadError(const std::string& StoreName,
                                                   const std::string& FileName);
    [[noreturn]] virtual void RaiseStreamWriteError(const std::string& StoreName,
                                                    const std::string& FileName);
    // Takes the session's lock with Attempts tries, Wait milliseconds apart.
    virtual void LockSession(int32_t Attempts, int32_t Wait) = 0;
    // The same without raising; true when the lock was had.
    [[nodiscard]] virtual bool TryLockSession(int32_t Attempts, int32_t Wait) = 0;
    virtual void UnlockSession() = 0;
    // 1: Active, and the three texts kept.
    virtual void Open(const std::string& AClientID, const std::string& ASessionName,
                      const std::string& ASessionDescription);
    virtual void Close();  // Active false
    virtual void Login(const std::string& UserName, const std::string& Password) = 0;  // 3
    virtual void Logout() = 0;                                                         // 4
    virtual void GetCollationName(int32_t Collation, std::string& Name) = 0;
    // 33: the manager returned is open with LockKind; the session owns it.
    virtual TBVXDatabaseManager* OpenDatabase(const std::string& Name, uint8_t LockKind) = 0;
    // 34: the manager's Close without Force; Database becomes nullptr.
    virtual void CloseDatabase(TBVXDatabaseManager*& Database);
    // 38: the manager returned is open with LockKind; the session owns it.
    virtual TBVXStoreManager* OpenStore(const std::string& Name, uint8_t LockKind,
                                        bool LocalOperation) = 0;
    // 39: the manager's Close without Force; Store becomes nullptr.
    virtual void CloseStore(TBVXStoreManager*& Store);
    virtual void ProgressStart();
    virtual bool ProgressStep(int32_t Percent);
    virtual bool ProgressTick();
    virtual bool ProgressUpdate(int32_t Percent);
    // Drops the session's current client connection so that the thread
    // holding the session lets go; nothing here (a server session does it).
    virtual void DisconnectClient();
    virtual void ProgressFinish();
    virtual void StatusMessage(const std::string& Text, bool Force);
    virtual void LogMessage(const std::string& Text);
    // The saved OnScriptDebug with every event suspended while it runs.
    virtual void DoScriptDebug(int32_t Line, const std::exception* Error, bool Paused);
    virtual void DoScriptDebugEnd(bool Aborted);
    // 413: the whole store file into Output, at its position.
    virtual void SaveStoreFileToStream(const std::string& StoreName, const std::string& FileName,
                                       TBVXStream& Output);
    // 414: the rest of Input into a new store file. A copy stopped through
    // the progress event is abandoned (CancelWriteFile), so no partial file
    // stays under the name.
    virtual void SaveStreamToStoreFile(const std::string& StoreName, const std::string& FileName,
                                       TBVXStream& Input);

    // ---- non-virtual ----
    uint32_t GetProgressTimeInterval() const;
    void SetProgressTimeInterval(uint32_t Milliseconds);
    int32_t GetLastExecutionTime();
    void SetAuxiliarySetting(int32_t Value) { AuxiliarySetting = Value; }
    void SuspendEvents();
    void RestoreEvents();
    // "Copying the file ... in the store ...", "... did not complete" or
    // "... was copied successfully" as an unforced status message.
    void ReportCopyStatus(int32_t Kind, const std::string& StoreName, const std::string& FileName);

  private:
    // RaiseStoreError with Format filled with FileName.
    [[noreturn]] void RaiseStoreFileError(const std::string& StoreName, const char* Format,
                                          const std::string& FileName);
};

}  // namespace dbengine
