// The commit journal of a database folder: the bytes a commit is about to
// overwrite in its table files, and each file's size before it, kept in one
// small file beside the tables from before the commit's first block reaches a
// table file until after its last. A journal found later belongs to a commit
// that did not finish: writing its images back leaves every table exactly as
// it was before that commit. Once the journal's closing section is there
// the commit stands instead: other sessions may have read the tables it
// wrote, so the headers it holds are written and the tables stay as the
// commit left them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbengine {

class TBVXFileManager;
class TBVXFileStream;
class TBVXTableFileManager;

// The journal's file, beside the database lock file: its name with the
// journal's extension in place of the lock file's.
//
// Layout, in the byte order of the engine's streams:
//   header  "BVXJRNL" and a 0 byte; version (uint32, 3); record count
//           (uint32); flags (uint32, from version 3: 1 the journal was put
//           in place without its flush); CRC-32 of the bytes before it
//           (uint32)
//   record  kind (uint8: 1 a file's previous size, 2 a before-image, 3 a
//           file whose completion makes the commit stand); name length
//           (uint16) and the table file's name within the folder (kind 3:
//           the file's full name); offset (int64: the previous size for
//           kind 1, the length of the file's head for kind 3); length
//           (int32: 0 for kind 1, 4 for kind 3) and that many bytes (kind 3:
//           the CRC-32 of the head the complete file begins with); CRC-32 of
//           the record's bytes before it (uint32)
//   closing section (version 3), written in one piece once every block of
//           the commit is on the disk and before the first mark is cleared:
//           record count (uint32); that many records of kind 4 (a file's
//           header with its mark as written, then as the commit leaves it:
//           offset 0, the two headers' bytes); CRC-32 of the section's bytes
//           before it (uint32)
// Version 1 and 2 journals (without kind 3, resp. without a closing
// section) are read as they are.
// The journal is written under a passing name (each record as it is made, so
// that a commit never holds its images all at once; the header last) and
// renamed into place, so a journal under its own name is complete; one whose
// version is newer or whose header or any record fails its checksum is
// refused whole (601), unless a power loss tore it: a journal put in place
// without its flush whose header or records never reached the disk is
// removed, its commit never having been flushed.
//
// Ownership: borrows the file manager and the lock file's stream.
// Threading: one session thread. Commits of a database write their journals
// one at a time: the writer holds one byte of the database lock file from
// before the journal is written until it is removed, so a journal found while
// that byte can be had belongs to a writer that is gone.
class TBVXCommitJournal {
  public:
    // What a take-back needs from the other sessions of the database: a
    // take-back is a write, so it holds the transaction and write locks
    // (kinds 5 and 4) of every table whose files the journal names.
    class TLocks {
      public:
        virtual ~TLocks() = default;
        // Takes kinds 5 and 4 on the tables of the table files FileNames
        // (names within the folder), in lock-number order, one attempt each;
        // false when any is refused (nothing stays taken).
        virtual bool Take(const std::vector<std::string>& FileNames) = 0;
        // Gives back what Take took.
        virtual void Release() = 0;
    };

    static constexpr uint32_t kVersion = 3;
    // The byte of the database lock file that a journal's writer holds; it
    // lies beyond every object region of the file.
    static constexpr int64_t kLockOffset = 60000000;

    // Takes the journal byte of LockStream, waiting as a write lock waits;
    // 300 for the database when it cannot be had. A journal found then
    // belongs to a writer that is gone and is rolled back first (601 when
    // it cannot be trusted, 300 for the database when Locks cannot have its
    // tables; the byte is given back). LockStream nullptr: a database
    // without a lock file, no byte to take.
    TBVXCommitJournal(TBVXFileManager& AFiles, TBVXFileStream* ALockStream,
                      const std::string& ALockFileName, const std::string& ADatabaseName,
                      TLocks* ALocks = nullptr);
    // Gives the byte back. A journal written and not removed stays on disk.
    ~TBVXCommitJournal();
    TBVXCommitJournal(const TBVXCommitJournal&) = delete;
    TBVXCommitJournal& operator=(const TBVXCommitJournal&) = delete;

    // Records what the pending write of File will overwrite: its size, its
    // header, every pending block that lies within the file, and the whole
    // data area when the file is to be emptied.
    void AddFile(TBVXTableFileManager& File);
    bool IsEmpty() const { return Count == 0; }
    // The commit stands once the file FileName is complete, whatever table
    // write it did not finish: a journal found after a crash whose FileName
    // begins with Head (its final head, written last) is removed without
    // being rolled back. A roll-back of a live commit (RollBack) takes the
    // images back all the same.
    void StandsWhenComplete(const std::string& FileName, const std::vector<uint8_t>& Head);
    // Writes the journal (made durable, folder included, when FlushToDisk).
    void Write(bool FlushToDisk);
    // The write's files keep their marks until Stand, once every table of
    // the commit is written (a commit over several tables); otherwise each
    // table clears its marks when its blocks are written.
    void HoldMarks() { Holding = true; }
    bool HoldsMarks() const { return Holding; }
    // File's blocks are written and its mark waits for Stand.
    void AddMarked(TBVXTableFileManager& File);
    // The commit stands: the closing section with the headers of the files
    // added by AddMarked (made durable when FlushToDisk; every block must be
    // durable by then), then each file's mark cleared (durably when
    // FlushToDisk). A crash from here on keeps the commit.
    void Stand(bool FlushToDisk);
    bool IsWritten() const { return Written; }
    // The commit is complete: the journal goes.
    void Remove();
    // The commit failed part-way: the images go back and the journal goes.
    void RollBack();

    // Whether this thread is writing a journaled commit (its own marks on
    // the headers are then no sign of a writer that is gone).
    static bool WritingInThisThread();

    // A journal left by a writer that is gone: rolled back (the images
    // written back, the sizes restored, everything flushed) and removed; a
    // half-written one under the passing name only removed. The take-back
    // holds the journal byte and what Locks takes (nullptr: nothing more);
    // when either cannot be had the journal stays. Wait: whether to keep
    // trying as a write lock waits, giving everything back between attempts
    // (false: one attempt). True when the journal was dealt with (or there
    // was none). 601 for a journal that is damaged or of a newer version;
    // nothing of it is applied.
    static bool Recover(TBVXFileManager& Files, TBVXFileStream* LockStream,
                        const std::string& LockFileName, const std::string& DatabaseName, bool Wait,
                        TLocks* Locks = nullptr);

    // The journal's name for a database lock file's name.
    static std::string JournalFileName(const std::string& LockFileName);

  private:
    struct TRecord {
        uint8_t Kind = 0;
        std::string Name;
        int64_t Offset = 0;
        std::vector<uint8_t> Bytes;
    };

    static bool TakeByte(TBVXFileStream* LockStream, bool Wait);
    static void GiveByte(TBVXFileStream* LockStream);
    // The records of the journal file at Name; 601 when it cannot be trusted.
    // Closing: the records of a whole closing section (none when there is
    // none, or one cut short: it was never finished). Torn: set (nothing
    // returned) for a journal torn by a power loss, whose header never
    // reached the disk or says it was put in place without its flush, and
    // whose bytes do not add up; nullptr: such a journal is refused too.
    static std::vector<TRecord> ReadRecords(TBVXFileManager& Files, const std::string& Name,
                                            const std::string& DatabaseName,
                                            std::vector<TRecord>* Closing = nullptr,
                                            bool* Torn = nullptr);
    static void Apply(TBVXFileManager& Files, const std::string& Folder,
                      const std::vector<TRecord>& Records);
    // The headers of a closing section written over those files that still
    // carry their marked header.
    static void ClearMarks(TBVXFileManager& Files, const std::string& Folder,
                           const std::vector<TRecord>& Closing);
    // Whether a record of kind 3 names a file that is complete.
    static bool CommitStands(TBVXFileManager& Files, const std::vector<TRecord>& Records);
    // The journal at Name applied (unless its commit stands) and removed,
    // the removal made durable, under what Locks takes; false (the journal
    // left) when Locks refuses.
    static bool TakeBack(TBVXFileManager& Files, const std::string& Name,
                         const std::string& DatabaseName, TLocks* Locks);

    // The journal's file under its passing name, made by the first record;
    // the header is written last.
    void OpenPassing();
    // Appends a record of Kind for the file Name at Offset whose Length
    // bytes Fill writes into the place it is given.
    void Append(uint8_t Kind, const std::string& Name, int64_t Offset, size_t Length,
                const std::function<void(uint8_t*)>& Fill);
    // Length bytes onto the passing file at Offset (its end when negative);
    // 601 when they do not all go.
    void WritePassing(int64_t Offset, const uint8_t* Bytes, size_t Length);

    TBVXFileManager& Files;
    TBVXFileStream* LockStream = nullptr;
    std::string FileName;
    std::string DatabaseName;
    std::unique_ptr<TBVXFileStream> Passing;
    uint32_t Count = 0;  // records written
    bool Written = false;
    bool Durable = false;  // written with its flush
    bool Holding = false;
    std::vector<TBVXTableFileManager*> Marked;  // awaiting Stand
};

}  // namespace dbengine
