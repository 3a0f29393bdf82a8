// The locks under which a commit journal left by a writer that is gone is
// taken back: the transaction and write locks of the tables it names, as a
// commit holds them, so that no other session reads or caches a table while
// its files are put back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/storage/commitjournal.h"

namespace dbengine {

class TBVXBaseTable;
class TBVXLocalDatabaseManager;

// Ownership: borrows the database manager, whose catalog is open.
// Threading: the session's thread.
class TBVXTakeBackLocks : public TBVXCommitJournal::TLocks {
  public:
    explicit TBVXTakeBackLocks(TBVXLocalDatabaseManager& ADatabase) : Database(ADatabase) {}
    // Gives back what is still taken; a read given up stays given up.
    ~TBVXTakeBackLocks() override;
    TBVXTakeBackLocks(const TBVXTakeBackLocks&) = delete;
    TBVXTakeBackLocks& operator=(const TBVXTakeBackLocks&) = delete;

    // The tables of FileNames (matched by file base name in the catalog),
    // sorted by lock number: kind 5 on each, then kind 4 on each, one
    // attempt per lock; a kind this session holds already is not taken
    // again, and its own read of a table is given up first (its byte lies
    // in the write lock's region). False, nothing taken, when any is refused.
    bool Take(const std::vector<std::string>& FileNames) override;
    void Release() override;

    // Gives up this session's read of Table (its lock state stays) until
    // TakeReadBack; nothing when it holds none.
    void GiveUpRead(TBVXBaseTable& Table);
    // Takes every read given up back, waiting as a read waits; the table's
    // error 300 (its read then no longer held) when one cannot be had.
    void TakeReadBack();

  private:
    struct THeld {
        TBVXBaseTable* Table = nullptr;
        uint8_t Kind = 0;
    };
    TBVXLocalDatabaseManager& Database;
    std::vector<THeld> Held;                 // in the order taken
    std::vector<TBVXBaseTable*> ReadsGiven;  // this session's reads given up
};

}  // namespace dbengine
