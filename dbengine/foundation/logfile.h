// The configuration's event log: a ring of 512-byte records behind a 4-byte
// header, the record in memory with its encoding, and the manager that writes
// and reads the ring under the log's locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dbengine/foundation/stream.h"
#include "platform/system/object.h"

namespace dbengine {

class TBVXFileManager;
class TBVXFileStream;
class TBVXLockManager;
class TBVXLog;

// The categories of log events (the engine setting LogCategories selects
// which are written).
enum class TBVXLogCategory : int32_t {
    lcInformation = 0,
    lcWarning = 1,
    lcError = 2,
};

// TBVXLogEvent: one log record. A session owns one and refills it for every
// record it writes; the reader of the LogEvents table refills one per row.
//
// Record layout (little-endian, no gaps, from the start of its slot): int32
// Category, int32 Function, int32 ErrorCode, string Description (at most 300
// bytes), int64 LogTimeStamp, int64 Version, int32 Build, strings ProductType
// (10), User (30), Process (30), int32 ThreadID, int32 SessionID, strings
// SessionName (30), SessionDescription (60), IPAddress (16), byte Encrypted.
// A string is an int32 byte count and that many bytes. The rest of the
// 512-byte slot is zero.
class TBVXLogEvent : public platform::TObject {
  public:
    // The size of one record slot.
    static constexpr int32_t RecordSize = 512;

    TBVXLogEvent() = default;

    // ---- fields, in order ----
    int32_t Category = 0;   // a TBVXLogCategory value
    int32_t Function = 0;   // the function code of the operation
    int32_t ErrorCode = 0;  // 0 when none
    std::string Description;
    int64_t LogTimeStamp = 0;  // engine timestamp (milliseconds)
    int64_t Version = 0;       // fixed-point, times 10,000 (2.05 is 20500)
    int32_t Build = 0;
    std::string ProductType;
    std::string User;
    std::string Process;  // computer name ":" process id
    int32_t ThreadID = 0;
    int32_t SessionID = 0;
    std::string SessionName;
    std::string SessionDescription;
    std::string IPAddress;  // server sessions only
    bool Encrypted = false;

    // "Information", "Warning", "Error"; "" for another value.
    std::string GetCategoryName() const;
    // The display name of Function ("" for an unassigned code).
    std::string GetFunctionName() const;
    // Encodes the record at Stream's position, every string cut to its limit
    // and the Description shortened further when the texts would not fit the
    // slot; the slot's remaining bytes are zeroed and the position moves to
    // the start plus 512.
    void SaveToStream(TBVXMemoryStream& Stream) const;
    // Decodes the record at Stream's position (no string reaches past the
    // slot); the position moves to the start plus 512.
    void LoadFromStream(TBVXMemoryStream& Stream);
};

// TBVXLogManager: one session's access to the log file. The file is an int32
// NextRecord (the slot, from 1, that the next write uses) followed by the
// slots; slot n lies at n * 512 - 508. The ring holds at most
// (MaxLogFileSize - 4) div 512 records: a write that would end past the limit
// cuts the file after the last slot written and continues at slot 1. Reading
// runs from the oldest record (slot NextRecord) to the newest. A damaged
// header (below 1, or beyond the slot after the file's last whole record)
// restarts the ring at slot 1 for reads and writes alike, and a file shorter
// than its header is started afresh, so no write leaves never-written slots.
//
// Ownership: Log, LockManager and FileManager are borrowed and outlive the
// manager; it owns the stream while open and its three buffers.
// Threading: one session, one thread at a time. Writers of all sessions and
// processes are serialised by the log's transaction and write locks, readers
// hold its read lock; every seek with its read or write runs inside the
// file's critical section.
// Failures: error 101 for a write to a read-only log; the log's error 300
// when its locks cannot be had; file errors from the file manager; a read or
// write that the file refuses or cuts short raises a plain exception. A
// failed write leaves the header in the file unchanged.
//
// The virtual operations are declared in their slot order.
class TBVXLogManager : public platform::TObject {
  public:
    // Create: closed, NextRecord 1, ReadPos 1.
    TBVXLogManager(TBVXLog* ALog, TBVXFileManager* AFileManager, TBVXLockManager* ALockManager);
    TBVXLogManager(const TBVXLogManager&) = delete;
    TBVXLogManager& operator=(const TBVXLogManager&) = delete;
    // Closes the file (raising nothing) and frees the buffers.
    ~TBVXLogManager() override;

    // ---- fields, in order ----
    TBVXLog* Log = nullptr;
    TBVXLockManager* LockManager = nullptr;
    TBVXFileManager* FileManager = nullptr;
    std::string LogFileName;
    std::unique_ptr<TBVXFileStream> Stream;
    int32_t MaxLogFileSize = 1048576;
    int32_t NextRecord = 1;                          // the header as last read or written
    int32_t ReadPos = 1;                             // the next slot to read
    bool Wrapped = false;                            // reading has continued at slot 1
    std::unique_ptr<TBVXMemoryStream> HeaderBuffer;  // 4 bytes
    std::unique_ptr<TBVXMemoryStream> ReadBuffer;    // up to 63 records
    std::unique_ptr<TBVXMemoryStream> RecordBuffer;  // one record
    bool IsOpen = false;
    bool Writing = false;  // a write holds the transaction lock
    int32_t Readers = 0;   // nesting of BeginRead
    // Called with the log whenever it changed; may be unset.
    std::function<void(TBVXLog*)> OnChange;

    // ---- virtual operations, in slot order ----
    // The full file name; LogFileName here.
    virtual std::string GetLogFileName();
    // Error 101: "The file is read-only".
    [[noreturn]] virtual void RaiseReadOnlyError();
    // Opens the file (the Log becomes read-only when only that was possible)
    // or creates it empty.
    virtual void OpenLogFile();
    virtual void CloseLogFile();

    // ---- operations ----
    void Open();
    void Close();
    // Close, then delete the file.
    void DeleteLogFile();
    // Appends one record under the log's transaction and write locks.
    void WriteEvent(const TBVXLogEvent& Event);
    // Bracket a read-through; they nest, and only the outermost pair takes
    // and releases the read lock (and re-reads the header).
    void BeginRead();
    void EndRead();
    // The oldest record; false when the log is empty.
    bool ReadFirstEvent(TBVXLogEvent& Event);
    // The next record; false after the newest.
    bool ReadNextEvent(TBVXLogEvent& Event);
    // Re-reads the header; true (after OnChange) when NextRecord changed.
    bool Refresh();

  protected:
    // NextRecord from the header of a file that holds one, made usable:
    // damage (or a file shorter than its header) gives slot 1.
    void ReadHeader();
    // NextRecord into the header, then the file flushed.
    void WriteHeader();
    void DoChange();
    void BeginWrite();
    void EndWrite();
    void CancelWrite();
    // RecordBuffer into slot NextRecord, wrapping first when it would end
    // past MaxLogFileSize.
    void AppendRecord();
    // The next block of up to 63 records into ReadBuffer; false when none.
    bool ReadBlock();

  private:
    // Raises a plain exception unless Done equals Wanted.
    void CheckTransfer(int64_t Done, int64_t Wanted, const char* What);
};

}  // namespace dbengine
