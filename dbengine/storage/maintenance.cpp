// Maintenance work on one table: adding, dropping and rebuilding indexes with
// the old index file as undo, verifying and repairing a table's contents,
// rewriting it in index order, carrying rows, indexes and key constraints
// over to a changed definition, the file-set operations that swap a table's
// files, and backup and restore of its files.
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/wordlists.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/filesection.h"
#include "dbengine/storage/indexbuild.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/publishfile.h"
#include "dbengine/storage/rowappend.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

size_t At(int32_t Position) {
    return static_cast<size_t>(Position);
}

int32_t PercentOf(int64_t Done, int64_t Total) {
    if (Total <= 0) return 100;
    return static_cast<int32_t>(std::min<int64_t>(Done * 100 / Total, 100));
}

// The engine's text of the current local date and time.
std::string NowText() {
    return TimestampValueText(CurrentTimestampValue());
}

// Body between the log messages "<Work> of the <kind> <name> started at
// <time>" and "... ended at <time>", the second also when Body fails.
bool LoggedRun(TBVXTableManager& M, const char* Work, const std::function<bool()>& Body) {
    TBVXSessionManager& Session = M.GetSessionManager().GetEngineSession();
    const std::string Kind = M.Table->GetTypeName();
    const std::string Name = M.Table->GetName();
    Session.LogMessage(FormatText("%s of the %s %s started at %s", {Work, Kind, Name, NowText()}));
    auto Ended = [&] {
        Session.LogMessage(
            FormatText("%s of the %s %s ended at %s", {Work, Kind, Name, NowText()}));
    };
    bool Completed = false;
    try {
        Completed = Body();
    } catch (...) {
        Ended();
        throw;
    }
    Ended();
    return Completed;
}

// The message of an error as the log shows it.
std::string MessageOf(const std::exception& Error) {
    const auto* Engine = dynamic_cast<const EBVXException*>(&Error);
    return Engine ? Engine->ErrorMsg : Error.what();
}

// The session's progress run open for the length of a scope.
class TProgressRun {
  public:
    TProgressRun(TBVXSessionManager& ASession, const std::string& Text) : Session(ASession) {
        if (!Text.empty()) Session.StatusMessage(Text, false);
        Session.ProgressStart();
    }
    ~TProgressRun() {
        try {
            Session.ProgressFinish();
        } catch (...) {
            // Reporting the end of a run raises nothing worth more than the run.
        }
    }
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;

    TBVXSessionManager& Session;
};

// How much each file's cache may hold during a pass over the whole table:
// the rows file is read in runs of a quarter of it, an index file that fits
// is read whole, in file order, before its trees are walked.
constexpr int64_t kRowsScanBytes = 16 << 20;
constexpr int64_t kIndexScanBytes = 64 << 20;
constexpr int64_t kBlobScanBytes = 4 << 20;
// The rows OPTIMIZE reads in file order between two stretches of its index
// walk, in bytes of row images.
constexpr int64_t kOptimizeBatchBytes = 16 << 20;

// The files of a table widened for one pass over the whole table, and given
// back their own caches when the pass ends.
class TFileScans {
  public:
    explicit TFileScans(TBVXTableManager& M) : Files(M.GetFiles()) {
        for (TBVXTableFileManager* File : Files)
            File->BeginScan(File == M.IndexManager.get()  ? kIndexScanBytes
                            : File == M.BlobManager.get() ? kBlobScanBytes
                                                          : kRowsScanBytes);
    }
    ~TFileScans() {
        for (TBVXTableFileManager* File : Files) {
            try {
                File->EndScan();
            } catch (const std::exception&) {
                // The cache stays wider until the file closes.
            }
        }
    }
    TFileScans(const TFileScans&) = delete;
    TFileScans& operator=(const TFileScans&) = delete;

  private:
    std::vector<TBVXTableFileManager*> Files;
};

// The table's read lock (kind 3) held for one pass over the whole table,
// as a statement holds it: taken and the files looked at once, unless a lock
// of the session covers the read already, and given back when the pass ends
// whichever way. A cache miss of the pass then takes no read lock of its own
// for its change check, which nothing in the pass would give back.
class TReadPass {
  public:
    explicit TReadPass(TBVXTableManager& AManager)
        : Manager(AManager), Held(AManager.HoldStatementRead()) {}
    ~TReadPass() {
        if (Held) Manager.ReleaseStatementRead();
    }
    TReadPass(const TReadPass&) = delete;
    TReadPass& operator=(const TReadPass&) = delete;

  private:
    TBVXTableManager& Manager;
    const bool Held;
};

// A private copy of one stored row of a table, with its values.
struct TRowCopy {
    explicit TRowCopy(TBVXTableManager& M)
        : Row(M.RowsetManager.get()), Values(M.RowsetManager.get(), M.Table->Columns.get()) {
        Values.SetRow(&Row);
    }
    ~TRowCopy() { Values.SetRow(nullptr); }
    TRowCopy(const TRowCopy&) = delete;
    TRowCopy& operator=(const TRowCopy&) = delete;

    TBVXRowsetRow Row;
    TBVXRowsetRowValues Values;
};

// Copies the stored row Number of M into Into; false when the block holds no
// row in use.
bool ReadStoredRow(TBVXTableManager& M, int32_t Number, TRowCopy& Into) {
    TBVXRowsetRow* Stored = M.GetRow(Number, false);
    if (!Stored) return false;
    const bool Used = Stored->Status() == BVX_ROW_STATUS_USED;
    if (Used) {
        Into.Values.ReleaseBlobs();
        Into.Row.AssignRow(*Stored);
        Into.Values.ClearModified();
    }
    M.ReleaseRow(Stored);
    return Used;
}

// Each (Values, Number) for every stored row of M, with progress per row
// block; false when Cancellable and the session asked to stop.
template <class F>
bool ForEachStoredRow(TBVXTableManager& M, bool Cancellable, F Each) {
    TBVXSessionManager& Session = M.GetSessionManager().GetEngineSession();
    TRowCopy Copy(M);
    const int32_t Count = M.RowsetManager->GetBlockCount();
    for (int32_t Number = 1; Number <= Count; ++Number) {
        if (ReadStoredRow(M, Number, Copy)) Each(Copy, Number);
        if (!Session.ProgressStep(PercentOf(Number, Count)) && Cancellable) return false;
    }
    return true;
}

// The row's primary-key values as text; empty without a primary key.
std::string RowKeyText(TBVXTableManager& M, TBVXRowValues& Values) {
    const int32_t Primary = M.Table->Indexes ? M.Table->Indexes->FindByType(itPrimaryKey) : -1;
    if (Primary < 0 || Primary >= static_cast<int32_t>(M.KeyValues.size())) return "";
    M.BuildKey(Primary, Values, false);
    return M.KeyValuesText(Primary);
}

// Runs Step for one row; a failure is logged with Format (the row's key text
// and the error's message) and passed on.
template <class F>
void LoggingRowFailure(TBVXTableManager& KeySource, TBVXRowValues& Values, const char* Format,
                       F Step) {
    try {
        Step();
    } catch (const std::exception& Error) {
        KeySource.GetSessionManager().GetEngineSession().LogMessage(
            FormatText(Format, {RowKeyText(KeySource, Values), MessageOf(Error)}));
        throw;
    }
}

constexpr const char* kAlterFailure =
    "The alteration could not complete due to an error with the row %s (%s)";
constexpr const char* kOptimizeFailure =
    "The optimization could not complete due to an error with the row %s (%s)";

bool IsLargeObject(const TBVXValue& Value) {
    return Value.DataType == DATATYPE_LOB;
}

bool IsTextIndex(TBVXTableManager& M, int32_t Position) {
    return M.Table->Indexes->GetItem(Position)->IndexType == itTextIndex;
}

// The key buffer of M's index at Position added to that index for the row
// at Number (its row ID as the buffer holds it).
void AddBuiltKey(TBVXTableManager& M, int32_t Position, int32_t Number) {
    TBVXIndexKeyValues& Built = *M.KeyValues[At(Position)];
    TBVXContainedIndexKeyValues Key(Built.Index);
    Key.Assign(Built);
    Key.RowID = Built.RowID;
    M.IndexNavigators[At(Position)]->AddKey(Key, Number);
}

bool AnyNull(TBVXValues& Key) {
    for (int32_t I = 0; I < Key.Count(); ++I) {
        TBVXValue* Value = Key.Values[At(I)];
        if (!Value || Value->IsNull()) return true;
    }
    return false;
}

bool AllNull(TBVXValues& Key) {
    for (int32_t I = 0; I < Key.Count(); ++I) {
        TBVXValue* Value = Key.Values[At(I)];
        if (Value && !Value->IsNull()) return false;
    }
    return true;
}

// The constraint a key index enforces; nullptr when it has none.
TBVXConstraint* ConstraintOf(TBVXIndex& Index) {
    if (Index.Constraint) return Index.Constraint;
    if (Index.OwnerConstraint == 0) return nullptr;
    try {
        return Index.GetConstraint();
    } catch (...) {
        return nullptr;
    }
}

// Why a primary or unique index refuses a row's key.
enum class TKeyRefusal { None, NullPrimaryKey, DuplicateKey };

// Whether M's index at Position refuses the key of Values: a primary key
// with a NULL value, or a primary or unique key another row holds already.
// The key is left built (without its row ID) in M's key buffer.
TKeyRefusal RefusalOfKey(TBVXTableManager& M, TBVXRowValues& Values, int32_t Position) {
    TBVXIndex& Index = *M.Table->Indexes->GetItem(Position);
    if (Index.IndexType != itPrimaryKey && Index.IndexType != itUnique) return TKeyRefusal::None;
    M.BuildKey(Position, Values, false);
    TBVXIndexKeyValues& Key = *M.KeyValues[At(Position)];
    const bool Primary = Index.IndexType == itPrimaryKey;
    if (Primary && AnyNull(Key)) return TKeyRefusal::NullPrimaryKey;
    if ((Primary || !AllNull(Key)) && M.FindKeyRow(Key, Position, 0))
        return TKeyRefusal::DuplicateKey;
    return TKeyRefusal::None;
}

// The refusal's text, naming the index (as a metadata error gives it).
std::string RefusalText(TBVXTableManager& M, TKeyRefusal Refusal, int32_t Position) {
    const std::string& Name = M.Table->Indexes->GetItem(Position)->Name;
    if (Refusal == TKeyRefusal::NullPrimaryKey)
        return "NULL values are not allowed in the primary key " + Name;
    return FormatText("Duplicate key %s found", {M.KeyValuesText(Position)}) + " in the index " +
           Name;
}

// The keys of Values for M's index at Position, for the row at Number: word
// keys for a text index; a primary or unique key is refused when another
// row holds it already (or, for a primary key, when a value is NULL).
void AddRowKeys(TBVXTableManager& M, TBVXRowValues& Values, int32_t Number, int32_t Position) {
    if (IsTextIndex(M, Position)) {
        M.AddWordKeys(Values, Number, Position);
        return;
    }
    if (const TKeyRefusal Refusal = RefusalOfKey(M, Values, Position);
        Refusal != TKeyRefusal::None) {
        if (TBVXConstraint* Constraint = ConstraintOf(*M.Table->Indexes->GetItem(Position)))
            M.RaiseConstraintError(*Constraint, Refusal == TKeyRefusal::NullPrimaryKey
                                                    ? "NULL values are not allowed in a primary key"
                                                    : FormatText("Duplicate key %s found",
                                                                 {M.KeyValuesText(Position)}));
        M.RaiseMetadataError(RefusalText(M, Refusal, Position));
    }
    M.BuildKey(Position, Values, true);
    AddBuiltKey(M, Position, Number);
}

// The keys of the row Values (at Number) for Target's index at Position,
// gathered into Builder through Key (a key of that index); false for a
// primary key with a NULL value, which no index holds (nothing gathered).
bool GatherRowKeys(TBVXIndexBuilder& Builder, TBVXTableManager& Target, int32_t Position,
                   TBVXContainedIndexKeyValues& Key, TBVXRowValues& Values, int32_t Number) {
    const int32_t Type = Target.Table->Indexes->GetItem(Position)->IndexType;
    if (Type == itTextIndex) {
        std::unique_ptr<TBVXWordList> Words = Target.BuildRowWords(Values, Position);
        const int32_t RowID = Values.RowValue(0)->GetAsInteger();
        for (int32_t I = 0; I < Words->Count; ++I) {
            Key.SetWord(Words->Words[At(I)]->Text);
            Key.SetRowID(RowID);
            Builder.Add(Key, Number);
        }
        return true;
    }
    Target.BuildKey(Position, Values, true);
    TBVXIndexKeyValues& Built = *Target.KeyValues[At(Position)];
    if (Type == itPrimaryKey && AnyNull(Built)) return false;
    Key.Assign(Built);
    Key.RowID = Built.RowID;
    Builder.Add(Key, Number);
    return true;
}

// The keys of every stored row of RowsFile for Target's index at Position,
// gathered, sorted once and written into the index bottom-up. No result
// when that does not apply: the index holds keys already, or a row's keys
// would be refused (a NULL or repeated primary key, a repeated unique key)
// or could not be built; the caller then adds the keys row by row, which
// raises and logs what such a row raises. Else whether it completed (false:
// the session stopped it before anything was written).
std::optional<bool> BuildKeysInBulk(TBVXTableManager& Target, TBVXTableManager& RowsFile,
                                    int32_t Position, bool Cancellable) {
    TBVXIndexBuilder Builder(*Target.IndexManager, Position);
    if (!Builder.IndexIsEmpty()) return std::nullopt;
    Builder.GatherInRuns();
    TBVXContainedIndexKeyValues Key(Target.Table->Indexes->GetItem(Position));
    bool Refused = false;
    bool Completed = false;
    try {
        Completed = ForEachStoredRow(RowsFile, Cancellable, [&](TRowCopy& Row, int32_t Number) {
            if (!Refused && !GatherRowKeys(Builder, Target, Position, Key, Row.Values, Number))
                Refused = true;
        });
    } catch (const std::exception&) {
        // The build's scratch file failing fails the build; a row's keys
        // that cannot be built are met again row by row.
        if (Builder.ScratchFailed()) throw;
        return std::nullopt;
    }
    if (!Completed) return false;
    if (Refused || !Builder.Sort()) return std::nullopt;
    Builder.Load();
    return true;
}

// A navigator and key buffer for M's index at Position, inserted there.
void InsertIndexObjects(TBVXTableManager& M, int32_t Position) {
    TBVXIndex* Index = M.Table->Indexes->GetItem(Position);
    std::unique_ptr<TBVXIndexKeyValues> Key;
    if (Index->IndexType == itTextIndex)
        Key = std::make_unique<TBVXContainedIndexKeyValues>(Index);
    else
        Key = std::make_unique<TBVXIndexKeyValues>(Index);
    M.KeyValues.insert(M.KeyValues.begin() + Position, std::move(Key));
    M.IndexNavigators.insert(M.IndexNavigators.begin() + Position,
                             std::make_unique<TBVXIndexNavigator>(M.IndexManager.get(), Position));
    for (size_t I = At(Position) + 1; I < M.IndexNavigators.size(); ++I)
        M.IndexNavigators[I]->IndexNumber = static_cast<int32_t>(I);
}

void RemoveIndexObjects(TBVXTableManager& M, int32_t Position) {
    if (Position < 0 || At(Position) >= M.IndexNavigators.size()) return;
    M.IndexNavigators.erase(M.IndexNavigators.begin() + Position);
    M.KeyValues.erase(M.KeyValues.begin() + Position);
    for (size_t I = At(Position); I < M.IndexNavigators.size(); ++I)
        M.IndexNavigators[I]->IndexNumber = static_cast<int32_t>(I);
}

// Writes what the table holds in its cache, so that the files on disk are
// the table as it stands (an exclusive hold keeps its writes cached).
void WriteCachedChanges(TBVXTableManager& M) {
    if (M.InTransaction()) return;
    M.WriteHeaders(M.GetSessionManager().GetEngineSession().ForceBufferFlush);
}

// The index file's old copy, the undo of an index change, taken from the
// file as the table stands. A query's result table keeps none: it is thrown
// away when its index cannot be made.
void SaveIndexUndo(TBVXTableManager& M) {
    if (M.Table->Internal) return;
    WriteCachedChanges(M);
    M.IndexManager->SaveOldCopy(false);
}

// A fresh, closed file manager of each of M's files named by Files, in the
// order rows, index, BLOB, published updates.
std::vector<std::unique_ptr<TBVXTableFileManager>> FreshFiles(TBVXTableManager& M, uint8_t Files) {
    std::vector<std::unique_ptr<TBVXTableFileManager>> Fresh;
    if (Files & BVX_FILE_ROWS) Fresh.push_back(std::make_unique<TBVXRowsetManager>(&M));
    if (Files & BVX_FILE_INDEX) Fresh.push_back(std::make_unique<TBVXIndexManager>(&M));
    if ((Files & BVX_FILE_BLOB) && M.HasBlobColumns())
        Fresh.push_back(std::make_unique<TBVXBlobManager>(&M));
    if ((Files & BVX_FILE_PUBLISHED) && M.Table->Published)
        Fresh.push_back(std::make_unique<TBVXPublishedUpdatesManager>(&M));
    return Fresh;
}

// M's open files named by Files.
std::vector<TBVXTableFileManager*> OpenFilesOf(TBVXTableManager& M, uint8_t Files) {
    std::vector<TBVXTableFileManager*> Open;
    auto Add = [&](uint8_t Flag, TBVXTableFileManager* File) {
        if ((Files & Flag) && File && File->IsOpen()) Open.push_back(File);
    };
    Add(BVX_FILE_ROWS, M.RowsetManager.get());
    Add(BVX_FILE_INDEX, M.IndexManager.get());
    if (M.HasBlobColumns()) Add(BVX_FILE_BLOB, M.BlobManager.get());
    if (M.Table->Published) Add(BVX_FILE_PUBLISHED, M.PublishedUpdatesManager.get());
    return Open;
}

// The blocks on the free list of File, walked with a guard against loops.
std::set<int32_t> FreeBlocks(TBVXTableFileManager& File) {
    std::set<int32_t> Free;
    int32_t Block = File.FreeListHead;
    while (Block > 0 && Block <= File.GetBlockCount() && Free.insert(Block).second) {
        bool Retry = false;
        TBVXTableFileBuffer* Buffer = File.GetBlockEx(Block, false, Retry, 1, BVX_READ_NONE);
        if (!Buffer) break;
        Buffer->EnsureHeaderRead();
        const int32_t Next = Buffer->Link;
        File.ReleaseBlock(Buffer);
        Block = Next;
    }
    return Free;
}

// The position in Source's row of Target's column at Position: the same
// position (Same), else the column's position in the old definition.
int32_t SourcePosition(TBVXTableManager& Target, int32_t Position, bool Same) {
    if (Same || Position == 0) return Position;
    return Target.Table->Columns->GetItem(Position)->AlterSourcePosition;
}

// The large objects of the source row in Copy written into Target's BLOB
// file for the row whose values are Into (bound to Target's row Row): the
// stored bytes as they are when both columns compress alike, else read
// plain and stored at the target column's level.
void CopyLargeObjects(TBVXTableManager& Source, TRowCopy& Copy, TBVXTableManager& Target,
                      TBVXRowsetRow& Row, TBVXRowValues& Into, bool Same) {
    TBVXSelectedColumns* Lobs = Target.Table->Columns->BlobColumns.get();
    if (!Lobs || !Target.BlobManager || !Source.BlobManager) return;
    for (int32_t I = 0; I < Lobs->Count; ++I) {
        TBVXColumn& Column = *Lobs->GetItem(I);
        const int32_t From = SourcePosition(Target, Column.Position, Same);
        if (From < 0 || From >= Copy.Values.Count()) continue;
        TBVXRowValue& Old = *Copy.Values.RowValue(From);
        TBVXRowValue& New = *Into.RowValue(Column.Position);
        if (Old.IsNull() || !IsLargeObject(Old) || !IsLargeObject(New)) continue;
        int32_t First = 0;
        int32_t Length = 0;
        if (Old.GetBlobBlock() > 0) {
            TBVXMemoryStream Bytes;
            const int32_t OldLevel = Old.Column ? Old.Column->Compression : 0;
            if (OldLevel == Column.Compression) {
                Source.BlobManager->ReadBlob(Copy.Row.RowVersion(), Old.GetBlobBlock(), Bytes);
                if (Bytes.Size() > 0) Target.BlobManager->WriteBlob(Row.RowVersion(), First, Bytes);
                Length = static_cast<int32_t>(Bytes.Size());
            } else {
                Source.ReadBlob(Copy.Row.RowVersion(), Old.GetBlobBlock(), Bytes, OldLevel > 0);
                Target.WriteBlob(Row.RowVersion(), First, Bytes, Column.Compression, Length);
            }
        }
        New.SetNullFlag(false);
        New.SetBlobBlock(First);
        New.SetBlobLength(Length);
        Row.Modified = true;
    }
}

// The same for the row Target stored at Number.
void CopyLargeObjectsInto(TBVXTableManager& Source, TRowCopy& Copy, TBVXTableManager& Target,
                          int32_t Number, bool Same) {
    if (!Target.HasBlobColumns()) return;
    TBVXRowsetRow* Row = Target.GetRow(Number, true);
    if (!Row) Target.RaiseMetadataError("The row just stored cannot be read");
    TBVXRowsetRowValues Values(Target.RowsetManager.get(), Target.Table->Columns.get());
    try {
        Values.SetRow(Row);
        CopyLargeObjects(Source, Copy, Target, *Row, Values, Same);
    } catch (...) {
        Values.SetRow(nullptr);
        Target.ReleaseRow(Row);
        throw;
    }
    Values.SetRow(nullptr);
    Target.ReleaseRow(Row);
}

// Target's values Into from the source row in Copy: each column from its
// source column (the same position when Same), converted to its new type;
// a value that cannot be converted stays NULL and is logged. Large objects
// are marked present with no chain yet (CopyLargeObjects gives them one).
void MapRowValues(TBVXTableManager& Source, TRowCopy& Copy, TBVXTableManager& Target,
                  TBVXRowValues& Into, bool Same) {
    const int32_t Count = std::min(Into.Count(), Target.Table->Columns->Count);
    for (int32_t J = 0; J < Count; ++J) {
        TBVXColumn& Column = *Target.Table->Columns->GetItem(J);
        if (Column.Computed) continue;
        const int32_t From = SourcePosition(Target, J, Same);
        if (From < 0 || From >= Copy.Values.Count()) continue;
        TBVXRowValue& Old = *Copy.Values.RowValue(From);
        TBVXRowValue& New = *Into.RowValue(J);
        if (Old.IsNull()) continue;
        if (IsLargeObject(New) && IsLargeObject(Old)) {
            New.SetNullFlag(false);
            New.SetBlobBlock(0);
            New.SetBlobLength(0);
            continue;
        }
        try {
            New.Assign(Old);
        } catch (const std::exception& Error) {
            New.SetNull(true);
            Source.GetSessionManager().GetEngineSession().LogMessage(FormatText(
                "The value for the %s column has been set to NULL for the row %s due to an "
                "error (%s)",
                {Column.Name, RowKeyText(Source, Copy.Values), MessageOf(Error)}));
        }
    }
}

// The CHECK constraints of Definition prepared in M's evaluator context for
// the length of a scope; Check tests one row against them.
class TPreparedChecks {
  public:
    TPreparedChecks(TBVXTableManager& AManager, TBVXBaseTable& Definition) : M(AManager) {
        TBVXConstraints* List = Definition.Constraints.get();
        for (int32_t I = 0; List && I < List->Count; ++I) {
            TBVXConstraint& Constraint = *List->GetItem(I);
            if (Constraint.ConstraintType == ctCheck && Constraint.CheckExpr &&
                Constraint.CheckExpr->Tree)
                Checks.push_back(&Constraint);
        }
        if (Checks.empty()) return;
        if (!M.Evaluator) throw platform::Exception("The table manager has no evaluator");
        TBVXContextSwap Swap(*M.Evaluator, M.Context.get());
        try {
            for (TBVXConstraint* Constraint : Checks) {
                M.Evaluator->PrepareTree(Constraint->CheckExpr->Tree);
                ++Prepared;
            }
        } catch (...) {
            Release();
            throw;
        }
    }
    ~TPreparedChecks() {
        try {
            Release();
        } catch (...) {
            // Releasing a prepared tree raises nothing worth more than the work.
        }
    }
    TPreparedChecks(const TPreparedChecks&) = delete;
    TPreparedChecks& operator=(const TPreparedChecks&) = delete;

    void Check(TBVXRowValues& Values) {
        if (Checks.empty()) return;
        TBVXContextSwap Swap(*M.Evaluator, M.Context.get());
        TBVXRowValues* Former = M.Context->CurrentRow;
        M.Context->CurrentRow = &Values;
        try {
            for (TBVXConstraint* Constraint : Checks) {
                TBVXExprToken* Tree = Constraint->CheckExpr->Tree;
                M.Evaluator->Evaluate(Tree);
                if (!Tree->Value->IsNull() && !Tree->Value->GetAsBoolean())
                    M.RaiseConstraintError(*Constraint, "Check expression evaluated to False");
            }
        } catch (...) {
            M.Context->CurrentRow = Former;
            throw;
        }
        M.Context->CurrentRow = Former;
    }

  private:
    void Release() {
        if (Prepared == 0) return;
        TBVXContextSwap Swap(*M.Evaluator, M.Context.get());
        for (; Prepared > 0; --Prepared)
            M.Evaluator->ReleaseTree(Checks[At(Prepared - 1)]->CheckExpr->Tree);
    }

    TBVXTableManager& M;
    std::vector<TBVXConstraint*> Checks;
    int32_t Prepared = 0;
};

// The NOT NULL rule of M's definition for Values.
void CheckNotNull(TBVXTableManager& M, TBVXRowValues& Values) {
    TBVXSelectedColumns* NotNull = M.Table->Columns->NotNullColumns.get();
    for (int32_t I = 0; NotNull && I < NotNull->Count; ++I) {
        TBVXColumn& Column = *NotNull->GetItem(I);
        if (Values.RowValue(Column.Position)->IsNull()) M.RaiseNotNullError(Column);
    }
}

// The end of a copy into Target: the deferred foreign-key test over Target's
// rows, the published updates and the rows file's counters. False when the
// session stopped it.
bool FinishCopy(TBVXTableManager& Source, TBVXTableManager& Target, const char* Format) {
    if (Target.Table->DeferredForeignKeyCheck &&
        !Target.CheckAllRows(BVX_CHECK_INSERT, "Checking constraints", Format))
        return false;
    if (!Source.CopyPublishedUpdates(Target)) return false;
    Target.RowsetManager->CopyHeaderFields(*Source.RowsetManager);
    Target.MarkHeadersChanged();
    return true;
}

// The number of keys the index at Position holds for one row.
int64_t KeysOfRow(TBVXTableManager& M, TBVXRowValues& Values, int32_t Position) {
    if (!IsTextIndex(M, Position)) return 1;
    return M.BuildRowWords(Values, Position)->Count;
}

}  // namespace

// ---- indexes ----

bool TBVXTableManager::BuildIndexKeys(int32_t IndexPosition, bool Cancellable) {
    TProgressRun Run(GetSessionManager().GetEngineSession(), "");
    if (std::optional<bool> Built = BuildKeysInBulk(*this, *this, IndexPosition, Cancellable))
        return *Built;
    return ForEachStoredRow(*this, Cancellable, [&](TRowCopy& Row, int32_t Number) {
        AddRowKeys(*this, Row.Values, Number, IndexPosition);
    });
}

bool TBVXTableManager::AddIndex(int32_t IndexPosition, bool EmptyTable) {
    SaveIndexUndo(*this);
    const std::vector<TBVXIndexHeaderEntry> EntriesBefore = IndexManager->Entries;
    // Back to the state before the change: the objects of the position gone,
    // the entries as they were, the index file from its old copy.
    auto TakeBack = [&] {
        RemoveIndexObjects(*this, IndexPosition);
        IndexManager->Entries = EntriesBefore;
        CancelIndexChange();
    };
    bool Completed = false;
    try {
        // A position among the existing entries moves the later ones up.
        if (EntriesBefore.size() < At(Table->Indexes->Count) &&
            At(IndexPosition) < EntriesBefore.size())
            IndexManager->Entries.insert(IndexManager->Entries.begin() + IndexPosition,
                                         TBVXIndexHeaderEntry{});
        IndexManager->AddIndex(IndexPosition);
        InsertIndexObjects(*this, IndexPosition);
        Completed = EmptyTable || BuildIndexKeys(IndexPosition, true);
    } catch (...) {
        TakeBack();
        throw;
    }
    if (!Completed) {
        TakeBack();
        return false;
    }
    MarkHeadersChanged();
    return true;
}

void TBVXTableManager::DropIndex(int32_t IndexPosition) {
    SaveIndexUndo(*this);
    try {
        IndexManager->EmptyIndex(IndexPosition);
        IndexNavigators[At(IndexPosition)].reset();
        KeyValues[At(IndexPosition)].reset();
        MarkHeadersChanged();
    } catch (...) {
        CancelIndexChange();
        throw;
    }
}

bool TBVXTableManager::RebuildIndex(int32_t IndexPosition) {
    try {
        TBVXIndex* Index = Table->Indexes->GetItem(IndexPosition);
        if (Index->IndexType == itTextIndex)
            KeyValues[At(IndexPosition)] = std::make_unique<TBVXContainedIndexKeyValues>(Index);
        else
            KeyValues[At(IndexPosition)] = std::make_unique<TBVXIndexKeyValues>(Index);
        IndexNavigators[At(IndexPosition)] =
            std::make_unique<TBVXIndexNavigator>(IndexManager.get(), IndexPosition);
        BuildIndexKeys(IndexPosition, false);
        MarkHeadersChanged();
    } catch (...) {
        CancelIndexChange();
        throw;
    }
    return true;
}

void TBVXTableManager::CancelIndexChange() {
    TBVXIndexManager& Index = *IndexManager;
    const std::string OldName = Index.GetOldFileName();
    Index.DropBuffers(false);
    Index.RestoreOldCopy(false);
    if (FileManager->FileExists(OldName)) FileManager->DeleteFile(OldName);
    // The header as the old copy holds it (its entries: one per index of the
    // table before the change), without a mark of the change's writes.
    Index.HeaderMarked = false;
    Index.ReadHeader(false);
    // Positions whose objects a drop let go get them back.
    for (int32_t I = 0; I < static_cast<int32_t>(IndexNavigators.size()); ++I) {
        if (IndexNavigators[At(I)] && KeyValues[At(I)]) continue;
        TBVXIndex* Item = Table->Indexes->GetItem(I);
        if (Item->IndexType == itTextIndex)
            KeyValues[At(I)] = std::make_unique<TBVXContainedIndexKeyValues>(Item);
        else
            KeyValues[At(I)] = std::make_unique<TBVXIndexKeyValues>(Item);
        IndexNavigators[At(I)] = std::make_unique<TBVXIndexNavigator>(IndexManager.get(), I);
    }
    // The other files were written before the change began: what they hold
    // in memory is what they hold on disk, but for a mark that a flush of
    // the change's pages set on them.
    for (TBVXTableFileManager* File : GetFiles()) {
        if (File == IndexManager.get() || !File->IsOpen()) continue;
        File->DropBuffers(false);
        if (File->HeaderMarked)
            File->ClearHeaderWrite();
        else
            File->ReadHeader(false);
    }
}

bool TBVXTableManager::RemoveIndex(int32_t IndexPosition, bool KeepOldCopy) {
    if (KeepOldCopy) SaveIndexUndo(*this);
    bool Removed = false;
    try {
        Removed = IndexManager->DropIndex(IndexPosition);
    } catch (...) {
        if (KeepOldCopy) CancelIndexChange();
        throw;
    }
    if (!Removed) {
        if (KeepOldCopy) CancelIndexChange();
        return false;
    }
    RemoveIndexObjects(*this, IndexPosition);
    MarkHeadersChanged();
    return true;
}

// ---- verify and repair ----

namespace {

// One finding of the logical verification, for the session's log messages.
void ReportTableFinding(TBVXTableManager& M, const TBVXConfigObject* Object,
                        const std::string& Message, bool Repair) {
    TBVXBaseTable& Table = *M.Table;
    const std::string Outcome = Repair ? "Fixed" : "Not Fixed";
    std::string Text;
    if (Object)
        Text = FormatText("Verification error for the %s %s in the %s %s (%s) - %s",
                          {Object->GetTypeName(), Object->GetName(), Table.GetName(),
                           Table.GetTypeName(), Message, Outcome});
    else
        Text = FormatText("Verification error for the %s %s (%s) - %s",
                          {Table.GetName(), Table.GetTypeName(), Message, Outcome});
    M.GetSessionManager().GetEngineSession().LogMessage(Text);
}

// The large objects of the stored row Row (its values Values): each chain
// must start at a used first block, hold the row's length and carry the
// row's version. Answers whether anything was found.
bool VerifyRowBlobs(TBVXTableManager& M, TBVXRowsetRow& Row, TBVXRowValues& Values,
                    const std::set<int32_t>& Free, bool Repair) {
    TBVXSelectedColumns* Lobs = M.Table->Columns->BlobColumns.get();
    TBVXBlobManager* Blobs = M.BlobManager.get();
    if (!Lobs || !Blobs || !Blobs->IsOpen()) return false;
    bool Found = false;
    for (int32_t I = 0; I < Lobs->Count; ++I) {
        TBVXColumn& Column = *Lobs->GetItem(I);
        TBVXRowValue& Value = *Values.RowValue(Column.Position);
        if (Value.IsNull()) continue;
        const int32_t Block = Value.GetBlobBlock();
        if (Block == 0) continue;
        auto Report = [&](const char* Format, int32_t Number) {
            Found = true;
            ReportTableFinding(M, &Column,
                               FormatText(Format, {RowKeyText(M, Values), std::to_string(Number)}),
                               Repair);
        };
        // A value given up is NULL where the column accepts NULL, so that it
        // is never taken for an empty value; a NOT NULL column keeps it
        // empty. The finding names the row either way.
        auto ClearValue = [&] {
            if (!Repair) return;
            Value.SetBlobBlock(0);
            Value.SetBlobLength(0);
            if (!Column.NotNull) Value.SetNullFlag(true);
            Row.Modified = true;
        };
        if (Block < 0 || Block > Blobs->GetBlockCount()) {
            Report("Invalid BLOB block number in the row %s (%s)", Block);
            ClearValue();
            continue;
        }
        bool Retry = false;
        auto* First = static_cast<TBVXBlobBlock*>(
            Blobs->GetBlockEx(Block, false, Retry, 1, BVX_READ_FORWARD));
        if (!First) M.RaiseMetadataError("The table changed during its verification");
        bool Started = false;
        int32_t ChainVersion = 0;
        try {
            First->EnsureHeaderRead();
            if (First->BlockType() != 1 || Free.count(Block) != 0) {
                Report("Invalid BLOB block number in the row %s (%s)", Block);
                ClearValue();
            } else {
                Started = true;
                if (First->TotalSize() != Value.GetBlobLength()) {
                    Report("Invalid BLOB size in the row %s (%s)", First->TotalSize());
                    if (Repair) {
                        Value.SetBlobLength(First->TotalSize());
                        Row.Modified = true;
                    }
                }
                if (First->RowVersion() != Row.RowVersion()) {
                    Report("Invalid BLOB row version in the row %s (%s)", First->RowVersion());
                    if (Repair) First->SetRowVersion(Row.RowVersion());
                }
                ChainVersion = First->RowVersion();
            }
        } catch (...) {
            Blobs->ReleaseBlock(First);
            throw;
        }
        Blobs->ReleaseBlock(First);
        if (!Started) continue;
        // What reading the value would meet, the verification meets: a chain
        // cut short or led astray past its first block. Its value cannot be
        // mended and is given up.
        try {
            TBVXMemoryStream Whole;
            Blobs->ReadBlob(ChainVersion, Block, Whole);
        } catch (const EBVXException&) {
            Report("Invalid BLOB block number in the row %s (%s)", Block);
            ClearValue();
        }
    }
    return Found;
}

}  // namespace

namespace {

// REPAIR's rebuild of M's indexes: the index file starts empty and every
// index is built again from the rows. A damaged tree is never walked to free
// its pages (a page it shares with another index would go to the free list
// while still in use), so one rebuild leaves every index whole. Damaged
// names the indexes reported. A failure puts the file back as it was.
void RebuildIndexFile(TBVXTableManager& M, const std::vector<bool>& Damaged) {
    TBVXSessionManager& Session = M.GetSessionManager().GetEngineSession();
    TBVXIndexes& Indexes = *M.Table->Indexes;
    const int32_t Count = static_cast<int32_t>(M.IndexNavigators.size());
    for (int32_t I = 0; I < Count; ++I)
        if (Damaged[At(I)])
            Session.StatusMessage(FormatText("Rebuilding index %s", {Indexes.GetItem(I)->Name}),
                                  false);
    SaveIndexUndo(M);
    // The index file emptied, with fresh key buffers and navigators.
    auto Reset = [&] {
        M.IndexManager->Empty();
        for (int32_t I = 0; I < Count; ++I) {
            TBVXIndex* Index = Indexes.GetItem(I);
            if (Index->IndexType == itTextIndex)
                M.KeyValues[At(I)] = std::make_unique<TBVXContainedIndexKeyValues>(Index);
            else
                M.KeyValues[At(I)] = std::make_unique<TBVXIndexKeyValues>(Index);
            M.IndexNavigators[At(I)] =
                std::make_unique<TBVXIndexNavigator>(M.IndexManager.get(), I);
        }
    };
    try {
        Reset();
        bool Built = true;
        for (int32_t I = 0; I < Count && Built; ++I)
            Built = BuildKeysInBulk(M, M, I, false).has_value();
        if (!Built) {
            // A key some index refuses (a damaged value made a primary key
            // NULL or repeated another row's key): no index can hold that
            // row, so the repair gives it up, as it gives up a block no
            // reader can take, and adds every other row's keys. When such
            // rows are at least as many as the others, the file holds no
            // rows of this table (another file's bytes): its first refusal
            // is raised and the index file stays as it was.
            Reset();
            struct TRefused {
                int32_t Number;
                std::string Finding;
                int32_t Index;
            };
            std::vector<TRefused> Refused;
            int32_t Kept = 0;
            ForEachStoredRow(M, false, [&](TRowCopy& Row, int32_t Number) {
                for (int32_t I = 0; I < Count; ++I) {
                    const TKeyRefusal Refusal = RefusalOfKey(M, Row.Values, I);
                    if (Refusal == TKeyRefusal::None) continue;
                    Refused.push_back(
                        {Number,
                         FormatText("Row %s given up (%s)",
                                    {RowKeyText(M, Row.Values), RefusalText(M, Refusal, I)}),
                         I});
                    return;
                }
                ++Kept;
                for (int32_t I = 0; I < Count; ++I) {
                    if (IsTextIndex(M, I)) {
                        M.AddWordKeys(Row.Values, Number, I);
                        continue;
                    }
                    M.BuildKey(I, Row.Values, true);
                    AddBuiltKey(M, I, Number);
                }
            });
            if (!Refused.empty() && static_cast<int32_t>(Refused.size()) >= Kept) {
                TRowCopy Copy(M);
                if (ReadStoredRow(M, Refused.front().Number, Copy))
                    AddRowKeys(M, Copy.Values, Refused.front().Number, Refused.front().Index);
                M.RaiseMetadataError(Refused.front().Finding);
            }
            for (const TRefused& Row : Refused) {
                ReportTableFinding(M, Indexes.GetItem(Row.Index), Row.Finding, true);
                int32_t Counter = 0;
                M.RowsetNavigator->DeleteRow(Row.Number, Counter);
            }
        }
        M.MarkHeadersChanged();
    } catch (...) {
        M.CancelIndexChange();
        throw;
    }
    for (int32_t I = 0; I < Count; ++I) Indexes.GetItem(I)->NeedsRebuild = false;
    // The rebuilt file stands; its undo is no longer wanted.
    const std::string Old = M.IndexManager->GetOldFileName();
    if (M.FileManager->FileExists(Old)) M.FileManager->DeleteFile(Old);
}

// For each index not found damaged, the rows whose keys it lacks, flagged
// by row number (Count + 1 flags): every row's keys gathered (beyond the
// builder's budget in sorted runs of a scratch file), sorted once and
// compared with one walk of the index in key order, instead of a search of
// the index for each key. An index whose keys cannot be told so (keys that
// conflict, a row whose keys cannot be built, a tree the walk cannot
// follow, a scratch file that fails) gets no flags: its keys are searched
// row by row, which reports
// what they meet. Nothing is flagged when a row cannot be read: the rows'
// own pass meets that.
std::vector<std::vector<uint8_t>> RowsMissingKeys(TBVXTableManager& M,
                                                  const std::vector<bool>& Damaged) {
    const int32_t IndexCount = static_cast<int32_t>(Damaged.size());
    const int32_t Count = M.RowsetManager->GetBlockCount();
    std::vector<std::vector<uint8_t>> Missing(At(IndexCount));
    std::vector<std::unique_ptr<TBVXIndexBuilder>> Builders(At(IndexCount));
    std::vector<std::unique_ptr<TBVXContainedIndexKeyValues>> Keys(At(IndexCount));
    for (int32_t I = 0; I < IndexCount; ++I) {
        if (Damaged[At(I)]) continue;
        Builders[At(I)] = std::make_unique<TBVXIndexBuilder>(*M.IndexManager, I);
        Builders[At(I)]->GatherInRuns();
        Keys[At(I)] = std::make_unique<TBVXContainedIndexKeyValues>(M.Table->Indexes->GetItem(I));
        Missing[At(I)].assign(At(Count) + 1, 0);
    }
    auto GiveUp = [&](int32_t I) {
        Builders[At(I)].reset();
        std::vector<uint8_t>().swap(Missing[At(I)]);
    };
    try {
        TRowCopy Copy(M);
        for (int32_t Number = 1; Number <= Count; ++Number) {
            if (!ReadStoredRow(M, Number, Copy)) continue;
            for (int32_t I = 0; I < IndexCount; ++I) {
                if (!Builders[At(I)]) continue;
                try {
                    if (!GatherRowKeys(*Builders[At(I)], M, I, *Keys[At(I)], Copy.Values, Number))
                        Missing[At(I)][At(Number)] = 1;
                } catch (const std::exception&) {
                    GiveUp(I);
                }
            }
        }
    } catch (const std::exception&) {
        return std::vector<std::vector<uint8_t>>(At(IndexCount));
    }
    for (int32_t I = 0; I < IndexCount; ++I) {
        if (!Builders[At(I)]) continue;
        try {
            if (!Builders[At(I)]->Sort()) {
                GiveUp(I);
                continue;
            }
            TBVXIndexNavigator Walk(M.IndexManager.get(), I);
            Builders[At(I)]->MarkMissing(Walk, Missing[At(I)]);
        } catch (const std::exception&) {
            GiveUp(I);
        }
    }
    return Missing;
}

}  // namespace

bool TBVXTableManager::VerifyTable(bool Repair, bool FilesOnly) {
    TBVXSessionManager& Session = GetSessionManager().GetEngineSession();
    // Whether the index at I holds the keys of the row Values at Number: by
    // the index's flags of missing rows when it has them, else searched.
    auto RowKeysHeld = [&](const std::vector<uint8_t>& Flags, TBVXRowValues& Values, int32_t Number,
                           int32_t I) {
        if (!Flags.empty()) return Flags[At(Number)] == 0;
        try {
            return IsTextIndex(*this, I) ? RowWordKeysExist(Values, Number, I)
                                         : RowKeyExists(Values, Number, I);
        } catch (const EBVXException& Error) {
            // A tree the search cannot descend is damaged as much as one
            // that lacks the key.
            if (Error.ErrorCode != ErrorCodeOf(TBVXErrorMessage::ObjectCorrupt)) throw;
            return false;
        }
    };
    return LoggedRun(*this, "Verification", [&] {
        const TReadPass Reading(*this);
        bool Completed = true;
        // The rows without a row ID are read to be reported, not refused.
        TScopedValue<bool> AllRows(RowsetManager->ChecksRowIDs, false);
        // The files are checked as they stand on disk: what the table holds
        // in its cache goes there first.
        WriteCachedChanges(*this);
        TFileScans Scans(*this);
        bool Repaired = false;
        for (TBVXTableFileManager* File : GetFiles()) {
            bool FileRepaired = false;
            Completed = File->Verify(FileRepaired, Repair);
            Repaired = Repaired || FileRepaired;
            if (!Completed) break;
        }
        const int32_t IndexCount = static_cast<int32_t>(IndexNavigators.size());
        std::vector<bool> Damaged(At(IndexCount), false);
        for (int32_t I = 0; I < IndexCount; ++I)
            Damaged[At(I)] = Table->Indexes->GetItem(I)->NeedsRebuild;
        if (Completed && !FilesOnly) {
            TProgressRun Run(Session, "Verifying table contents (logical)");
            const std::set<int32_t> Free =
                HasBlobColumns() && BlobManager ? FreeBlocks(*BlobManager) : std::set<int32_t>{};
            std::vector<int64_t> Keys(At(IndexCount), 0);
            const std::vector<std::vector<uint8_t>> Missing = RowsMissingKeys(*this, Damaged);
            TBVXRowsetRowValues Values(RowsetManager.get(), Table->Columns.get());
            const int32_t Count = RowsetManager->GetBlockCount();
            for (int32_t Number = 1; Number <= Count && Completed; ++Number) {
                // Read ahead also when repairing: a block mended here is
                // written back as any cached block is.
                TBVXRowsetRow* Row = GetRow(Number, false);
                if (!Row) continue;
                try {
                    if (Row->Status() == BVX_ROW_STATUS_USED) {
                        Values.SetRow(Row);
                        if (VerifyRowBlobs(*this, *Row, Values, Free, Repair)) Repaired = true;
                        for (int32_t I = 0; I < IndexCount; ++I) {
                            if (Damaged[At(I)]) continue;
                            Keys[At(I)] += KeysOfRow(*this, Values, I);
                            if (RowKeysHeld(Missing[At(I)], Values, Number, I)) continue;
                            Damaged[At(I)] = true;
                            ReportTableFinding(*this, Table->Indexes->GetItem(I),
                                               FormatText("Missing key for the row %s",
                                                          {RowKeyText(*this, Values)}),
                                               Repair);
                        }
                        Values.SetRow(nullptr);
                    }
                } catch (...) {
                    Values.SetRow(nullptr);
                    ReleaseRow(Row);
                    throw;
                }
                ReleaseRow(Row);
                Completed = Session.ProgressStep(PercentOf(Number, Count));
            }
            // Keys beyond those of the rows are keys of no row.
            for (int32_t I = 0; Completed && I < IndexCount; ++I) {
                if (Damaged[At(I)]) continue;
                IndexManager->SetCurrentIndex(I);
                const int64_t Held = IndexManager->GetExternalKeyCount();
                if (Held == Keys[At(I)]) continue;
                Damaged[At(I)] = true;
                ReportTableFinding(*this, Table->Indexes->GetItem(I),
                                   FormatText("Invalid key count (%s)", {std::to_string(Held)}),
                                   Repair);
            }
        }
        if (Repair && Completed &&
            std::find(Damaged.begin(), Damaged.end(), true) != Damaged.end()) {
            RebuildIndexFile(*this, Damaged);
            Repaired = true;
        }
        if (Repair && Repaired) MarkHeadersChanged();
        return Completed;
    });
}

// ---- optimize ----

namespace {

// Copies the row of Copy into Target with its row ID; a failure is logged
// with Format. The row's number in Target.
int32_t InsertCopiedRow(TBVXTableManager& Source, TRowCopy& Copy, TBVXTableManager& Target,
                        const char* Format, bool Same) {
    int32_t Number = 0;
    LoggingRowFailure(Source, Copy.Values, Format, [&] {
        TBVXRowValues& New = *Target.NewValues;
        New.SetAllNull();
        MapRowValues(Source, Copy, Target, New, Same);
        int32_t Version = 0;
        Target.InsertRowValues(New, Number, true, 0, Version);
        CopyLargeObjectsInto(Source, Copy, Target, Number, Same);
    });
    return Number;
}

// InsertCopiedRow for an unchanged definition through Appender: the row goes
// to the run of new blocks with its large objects, not through the cache.
int32_t AppendCopiedRow(TBVXTableManager& Source, TRowCopy& Copy, TBVXTableManager& Target,
                        TBVXRowAppender& Appender, const char* Format) {
    int32_t Number = 0;
    LoggingRowFailure(Source, Copy.Values, Format, [&] {
        TBVXRowValues& New = *Target.NewValues;
        New.SetAllNull();
        MapRowValues(Source, Copy, Target, New, true);
        Number = Appender.Compose(New);
        if (Target.HasBlobColumns())
            CopyLargeObjects(Source, Copy, Target, Appender.Row(), Appender.RowValues(), true);
        Appender.Store();
    });
    return Number;
}

// The keys of Target's indexes gathered from its rows as they are copied in
// (its indexes stay empty meanwhile, so that no row is read back for them),
// then each index sorted once and laid in bottom-up. An index whose keys
// cannot be gathered or conflict takes them row by row from the stored rows
// afterwards, where the row that fails is logged.
class TCopiedRowKeys {
  public:
    explicit TCopiedRowKeys(TBVXTableManager& ATarget) : Target(ATarget) {
        const int32_t Count = static_cast<int32_t>(Target.IndexNavigators.size());
        for (int32_t I = 0; I < Count; ++I) {
            auto Builder = std::make_unique<TBVXIndexBuilder>(*Target.IndexManager, I);
            if (!Builder->IndexIsEmpty())
                Builder.reset();
            else
                Builder->GatherInRuns();
            Builders.push_back(std::move(Builder));
            Keys.push_back(
                std::make_unique<TBVXContainedIndexKeyValues>(Target.Table->Indexes->GetItem(I)));
        }
    }
    TCopiedRowKeys(const TCopiedRowKeys&) = delete;
    TCopiedRowKeys& operator=(const TCopiedRowKeys&) = delete;

    // The keys of the row Values (laid out as Target's rows) stored at Number.
    void Gather(TBVXRowValues& Values, int32_t Number) {
        for (size_t I = 0; I < Builders.size(); ++I) {
            if (!Builders[I]) continue;
            try {
                if (!GatherRowKeys(*Builders[I], Target, static_cast<int32_t>(I), *Keys[I], Values,
                                   Number))
                    Builders[I].reset();
            } catch (const std::exception&) {
                if (Builders[I]->ScratchFailed()) throw;
                // The row-by-row pass raises and logs what this row raises.
                Builders[I].reset();
            }
        }
    }

    // Every index built once all rows are in; false when the session stopped
    // it.
    bool Build(const char* Format) {
        TProgressRun Run(Target.GetSessionManager().GetEngineSession(), "");
        for (size_t I = 0; I < Builders.size(); ++I) {
            const int32_t Position = static_cast<int32_t>(I);
            std::unique_ptr<TBVXIndexBuilder> Builder = std::move(Builders[I]);
            if (Builder && Builder->Sort()) {
                Builder->Load();
                continue;
            }
            Builder.reset();
            const bool Completed =
                ForEachStoredRow(Target, true, [&](TRowCopy& Row, int32_t Number) {
                    LoggingRowFailure(Target, Row.Values, Format,
                                      [&] { AddRowKeys(Target, Row.Values, Number, Position); });
                });
            if (!Completed) return false;
        }
        return true;
    }

  private:
    TBVXTableManager& Target;
    std::vector<std::unique_ptr<TBVXIndexBuilder>> Builders;  // nullptr: row by row
    std::vector<std::unique_ptr<TBVXContainedIndexKeyValues>> Keys;
};

}  // namespace

bool TBVXTableManager::OptimizeTable(TBVXTableManager& Target, int32_t OrderIndex) {
    TBVXSessionManager& Session = GetSessionManager().GetEngineSession();
    return LoggedRun(*this, "Optimization", [&] {
        const TReadPass Reading(*this);
        bool Completed = true;
        // The target's indexes are built from the keys of its rows gathered
        // as they go in.
        TCopiedRowKeys Keys(Target);
        {
            TProgressRun Run(Session, "");
            // The copy's caches widen too: its blocks go to the disk in
            // fewer, longer sorted runs.
            TFileScans Scans(*this);
            TFileScans TargetScans(Target);
            TGuardFlag Deferred(Target.IndexKeysDeferred);
            const int32_t Count = RowsetManager->GetBlockCount();
            std::vector<bool> Copied(At(Count) + 1, false);
            int64_t Done = 0;
            // The rows go into Target in the order of the index; they are
            // read a batch at a time in file order, so that the rows file is
            // read in runs instead of one block per row.
            const size_t BatchSize = static_cast<size_t>(std::max<int64_t>(
                1, kOptimizeBatchBytes / std::max(RowsetManager->GetBlockSize(), 1)));
            std::vector<int32_t> Batch;
            std::vector<std::unique_ptr<TBVXRowsetRow>> Images;
            std::vector<bool> Used;
            std::vector<std::pair<int32_t, size_t>> InFileOrder;
            TRowCopy Copy(*this);
            // A fresh target takes the rows as runs of new blocks, and a
            // source whose cache holds no unwritten block is read straight
            // from its file: no cache buffer per row on either side.
            std::optional<TBVXRowAppender> Appender;
            if (TBVXRowAppender::Applies(Target)) Appender.emplace(Target);
            std::optional<TBVXRowRunReader> Reader;
            if (TBVXRowRunReader::Applies(*RowsetManager)) Reader.emplace(*RowsetManager);
            std::vector<int32_t> Numbers;
            std::vector<TBVXRowsetRow*> Into;
            auto CopyBatch = [&] {
                InFileOrder.clear();
                for (size_t I = 0; I < Batch.size(); ++I) InFileOrder.emplace_back(Batch[I], I);
                std::sort(InFileOrder.begin(), InFileOrder.end());
                while (Images.size() < Batch.size())
                    Images.push_back(std::make_unique<TBVXRowsetRow>(RowsetManager.get()));
                Used.assign(Batch.size(), false);
                if (Reader) {
                    Numbers.clear();
                    Into.clear();
                    for (const auto& [Number, Slot] : InFileOrder) {
                        Numbers.push_back(Number);
                        Into.push_back(Images[Slot].get());
                    }
                    Reader->Read(Numbers, Into);
                    for (size_t Slot = 0; Slot < Batch.size(); ++Slot)
                        Used[Slot] = Images[Slot]->Status() == BVX_ROW_STATUS_USED;
                } else {
                    for (const auto& [Number, Slot] : InFileOrder) {
                        TBVXRowsetRow* Stored = GetRow(Number, false);
                        if (!Stored) continue;
                        Used[Slot] = Stored->Status() == BVX_ROW_STATUS_USED;
                        if (Used[Slot]) Images[Slot]->AssignRow(*Stored);
                        ReleaseRow(Stored);
                    }
                }
                for (size_t Slot = 0; Slot < Batch.size() && Completed; ++Slot) {
                    if (!Used[Slot]) continue;
                    Copy.Values.ReleaseBlobs();
                    Copy.Row.AssignRow(*Images[Slot]);
                    Copy.Values.ClearModified();
                    const int32_t Number =
                        Appender ? AppendCopiedRow(*this, Copy, Target, *Appender, kOptimizeFailure)
                                 : InsertCopiedRow(*this, Copy, Target, kOptimizeFailure, true);
                    Keys.Gather(Copy.Values, Number);
                    ++Done;
                    Completed = Session.ProgressStep(PercentOf(Done, Count));
                }
                Batch.clear();
            };
            auto Take = [&](int32_t Number) {
                if (Number < 1 || Number > Count || Copied[At(Number)]) return;
                Copied[At(Number)] = true;
                Batch.push_back(Number);
                if (Batch.size() >= BatchSize) CopyBatch();
            };
            TBVXIndexNavigator& Order = *IndexNavigators.at(At(OrderIndex));
            bool Restart = false;
            if (Order.First(Restart)) {
                while (Completed && !Restart && !Order.FEOF) {
                    Take(Order.GetRowID());
                    if (Completed) Order.Next(Restart);
                }
            }
            if (Restart) RaiseMetadataError("The table changed during its optimization");
            if (Completed) CopyBatch();
            // Rows the index does not reach (a text index skips rows without
            // words) follow in their own order: no row is left behind.
            for (int32_t Number = 1; Completed && Number <= Count; ++Number) Take(Number);
            if (Completed) CopyBatch();
            // A stopped copy too leaves its file as its header counts it.
            if (Appender) Appender->Finish();
        }
        if (Completed) Completed = Keys.Build(kOptimizeFailure);
        if (Completed) Completed = FinishCopy(*this, Target, kOptimizeFailure);
        return Completed;
    });
}

// ---- alteration pieces ----

bool TBVXTableManager::CopyRowsForAlter(TBVXTableManager& Target) {
    bool Completed = false;
    {
        TProgressRun Run(GetSessionManager().GetEngineSession(), "");
        Completed = ForEachStoredRow(*this, true, [&](TRowCopy& Row, int32_t) {
            InsertCopiedRow(*this, Row, Target, kAlterFailure, false);
        });
    }
    return Completed && FinishCopy(*this, Target, kAlterFailure);
}

bool TBVXTableManager::AlterRowsInPlace(TBVXTableManager& Target) {
    TBVXSessionManager& Session = GetSessionManager().GetEngineSession();
    TProgressRun Run(Session, "Altering rows");
    const bool Constraints = (Target.Table->RestructureFlags & 4096) != 0;
    TPreparedChecks Checks(Target, *Target.Table);
    TRowCopy Copy(*this);
    TBVXRowsetRowValues Values(Target.RowsetManager.get(), Target.Table->Columns.get());
    TBVXRowsetManager& Rows = *Target.RowsetManager;
    const int32_t Count = RowsetManager->GetBlockCount();
    for (int32_t Number = 1; Number <= Count; ++Number) {
        TBVXRowsetRow* Stored = GetRow(Number, false);
        if (!Stored) RaiseMetadataError("A row block cannot be read");
        Copy.Values.ReleaseBlobs();
        Copy.Row.AssignRow(*Stored);
        Copy.Values.ClearModified();
        ReleaseRow(Stored);
        auto* Row = static_cast<TBVXRowsetRow*>(Rows.AllocateBlock());
        try {
            if (Row->BlockNumber != Number)
                Target.RaiseMetadataError("The altered rows file does not start empty");
            Row->SetLink(Copy.Row.Link);
            Row->SetRowVersion(Copy.Row.RowVersion());
            Row->SetUpdateCounter(Copy.Row.UpdateCounter());
            Row->SetStatus(Copy.Row.Status());
            Row->Modified = true;
            if (Copy.Row.Status() == BVX_ROW_STATUS_USED) {
                Values.SetRow(Row);
                LoggingRowFailure(*this, Copy.Values, kAlterFailure, [&] {
                    Values.SetAllNull();
                    Row->SetLink(0);
                    Row->SetStatus(BVX_ROW_STATUS_USED);
                    MapRowValues(*this, Copy, Target, Values, false);
                    Target.SetIdentityValues(Values);
                    Rows.UpdateIdentityValues(Values);
                    Target.SetGeneratedValues(Values, true);
                    Target.ApplyDefaults(Values);
                    CheckNotNull(Target, Values);
                    if (Constraints) Checks.Check(Values);
                    CopyLargeObjects(*this, Copy, Target, *Row, Values, false);
                    Row->Modified = true;
                });
                Values.SetRow(nullptr);
            }
        } catch (...) {
            Values.SetRow(nullptr);
            Rows.ReleaseBlock(Row);
            throw;
        }
        Rows.ReleaseBlock(Row);
        if (!Session.ProgressStep(PercentOf(Number, Count))) return false;
    }
    Rows.CopyHeaderFields(*RowsetManager);
    Rows.SetRowCount(RowsetManager->RowCount());
    Rows.SetFreeListHead(RowsetManager->FreeListHead);
    Target.MarkHeadersChanged();
    return true;
}

bool TBVXTableManager::CheckAlteredConstraints(TBVXTableManager& Target) {
    TProgressRun Run(GetSessionManager().GetEngineSession(), "Altering check constraints");
    TPreparedChecks Checks(Target, *Target.Table);
    return ForEachStoredRow(*this, true, [&](TRowCopy& Row, int32_t) {
        LoggingRowFailure(*this, Row.Values, kAlterFailure, [&] {
            CheckNotNull(Target, Row.Values);
            Checks.Check(Row.Values);
        });
    });
}

bool TBVXTableManager::CopyIndexFile(TBVXTableManager& Target) {
    TProgressRun Run(GetSessionManager().GetEngineSession(),
                     "Backing up indexes used for constraints");
    WriteCachedChanges(*this);
    TBVXIndexManager& From = *IndexManager;
    TBVXIndexManager& To = *Target.IndexManager;
    To.DropBuffers(false);
    {
        // One file's section at a time, around each read and each write
        // (the lock order).
        const int64_t Size = From.FileStream->GetSize();
        std::vector<uint8_t> Chunk(At(BVX_BACKUP_CHUNK));
        To.FileStream->SetSize(0);
        for (int64_t Done = 0; Done < Size;) {
            const auto Want =
                static_cast<int32_t>(std::min<int64_t>(BVX_BACKUP_CHUNK, Size - Done));
            int32_t Read = 0;
            {
                TBVXFileSection Reading(From.FileStream.get());
                if (From.FileStream->Seek(Done, 0) == Done)
                    Read = From.FileStream->Read(Chunk.data(), Want);
            }
            if (Read <= 0) From.RaiseCorrupt("Error reading the index file");
            {
                TBVXFileSection Writing(To.FileStream.get());
                if (To.FileStream->Seek(Done, 0) != Done ||
                    To.FileStream->Write(Chunk.data(), Read) != Read)
                    To.RaiseCorrupt("Error writing the index file");
            }
            Done += Read;
        }
    }
    To.Entries.resize(From.Entries.size());
    To.ReadHeader(false);
    return true;
}

bool TBVXTableManager::BuildIndexFromRows(TBVXTableManager& RowsFile, int32_t IndexPosition,
                                          TBVXTableManager& Target) {
    if (std::optional<bool> Built = BuildKeysInBulk(Target, RowsFile, IndexPosition, true))
        return *Built;
    return ForEachStoredRow(RowsFile, true, [&](TRowCopy& Row, int32_t Number) {
        LoggingRowFailure(RowsFile, Row.Values, kAlterFailure,
                          [&] { AddRowKeys(Target, Row.Values, Number, IndexPosition); });
    });
}

namespace {

// Whether Target's indexes are this table's, one for one and unchanged.
bool SameIndexes(TBVXTableManager& Source, TBVXTableManager& Target) {
    TBVXIndexes& Old = *Source.Table->Indexes;
    TBVXIndexes& New = *Target.Table->Indexes;
    if (Old.Count != New.Count) return false;
    if (Source.Table->IndexPageSize != Target.Table->IndexPageSize) return false;
    for (int32_t I = 0; I < Old.Count; ++I) {
        TBVXIndex& A = *Old.GetItem(I);
        TBVXIndex& B = *New.GetItem(I);
        if (A.ID != B.ID || !A.Equals(B)) return false;
    }
    return true;
}

}  // namespace

bool TBVXTableManager::AlterIndexes(TBVXTableManager& Target, TBVXTableManager& RowsFile,
                                    bool RebuildAll) {
    // An index whose definition changed is built again from the rows; so is
    // every index when the set changed, since the copied file's pages follow
    // the old definitions.
    if (!RebuildAll && SameIndexes(*this, Target)) {
        if (!CopyIndexFile(Target)) return false;
        Target.MarkHeadersChanged();
        return true;
    }
    TBVXSessionManager& Session = GetSessionManager().GetEngineSession();
    for (int32_t I = 0; I < Target.Table->Indexes->Count; ++I) {
        TBVXIndex& Index = *Target.Table->Indexes->GetItem(I);
        TProgressRun Run(Session, FormatText("Altering %s %s", {Index.GetTypeName(), Index.Name}));
        if (!BuildIndexFromRows(RowsFile, I, Target)) return false;
    }
    Target.MarkHeadersChanged();
    return true;
}

// ---- key constraints of an alteration ----

namespace {

bool IsKeyConstraint(const TBVXConstraint& Constraint) {
    return Constraint.ConstraintType == ctPrimaryKey || Constraint.ConstraintType == ctForeignKey ||
           Constraint.ConstraintType == ctUnique;
}

// The constraint of Table with ID; nullptr when it has none.
TBVXConstraint* ConstraintWithID(TBVXBaseTable& Table, int32_t ID) {
    TBVXConstraints* List = Table.Constraints.get();
    for (int32_t I = 0; List && I < List->Count; ++I)
        if (List->GetItem(I)->ID == ID) return List->GetItem(I);
    return nullptr;
}

// The position of Constraint's enforcing index in M's definition; -1 when
// it has none there.
int32_t EnforcingPosition(TBVXTableManager& M, TBVXConstraint& Constraint) {
    if (!Constraint.HasIndex()) return -1;
    TBVXIndexes& Indexes = *M.Table->Indexes;
    for (int32_t I = 0; I < Indexes.Count; ++I)
        if (Indexes.GetItem(I)->ID == Constraint.EnforcingIndex) return I;
    return -1;
}

// The key constraints an alteration changed, by comparing the source's
// constraints with the target's by ID.
struct TKeyChanges {
    std::vector<TBVXConstraint*> Dropped;  // the source's
    std::vector<TBVXConstraint*> Added;    // the target's
    std::vector<TBVXConstraint*> Changed;  // the target's
};

TKeyChanges CompareKeyConstraints(TBVXBaseTable& Source, TBVXBaseTable& Target) {
    TKeyChanges Changes;
    TBVXConstraints* Old = Source.Constraints.get();
    TBVXConstraints* New = Target.Constraints.get();
    for (int32_t I = 0; Old && I < Old->Count; ++I) {
        TBVXConstraint& Constraint = *Old->GetItem(I);
        if (IsKeyConstraint(Constraint) && !ConstraintWithID(Target, Constraint.ID))
            Changes.Dropped.push_back(&Constraint);
    }
    for (int32_t I = 0; New && I < New->Count; ++I) {
        TBVXConstraint& Constraint = *New->GetItem(I);
        if (!IsKeyConstraint(Constraint)) continue;
        TBVXConstraint* Before = ConstraintWithID(Source, Constraint.ID);
        if (!Before)
            Changes.Added.push_back(&Constraint);
        else if (!Constraint.Equals(*Before))
            Changes.Changed.push_back(&Constraint);
    }
    return Changes;
}

// The parent table of a foreign key of M opened (shared) for the length of
// a scope when it is another table that is not open yet: the key checks
// look the parent keys up in its indexes.
class TOpenParent {
  public:
    TOpenParent(TBVXTableManager& M, TBVXConstraint& Constraint) {
        if (Constraint.ConstraintType != ctForeignKey || !M.DatabaseManager) return;
        auto* Target = dynamic_cast<TBVXBaseTable*>(Constraint.GetTargetTable());
        if (!Target || Target == M.Table || Target->WorkingCopy) return;
        TBVXSchemaObjectManager* Existing = M.DatabaseManager->TableManagers->GetManager(*Target);
        Parent = dynamic_cast<TBVXTableManager*>(Existing);
        if (Parent && Parent->Opened) return;
        Parent = static_cast<TBVXTableManager*>(
            M.DatabaseManager->TableManagers->OpenManager(*Target, LOCK_SHARED));
        Opened = true;
    }
    ~TOpenParent() {
        if (!Opened) return;
        try {
            Parent->Close(false, true);
        } catch (...) {
            // Closing the parent raises nothing worth more than the check.
        }
    }
    TOpenParent(const TOpenParent&) = delete;
    TOpenParent& operator=(const TOpenParent&) = delete;

    // The parent rows the check of one row locked go back at once: the
    // alteration holds no lock on another table's rows.
    void ReleaseRows() {
        if (Parent) Parent->ReleaseKeyRowLocks();
    }

  private:
    TBVXTableManager* Parent = nullptr;
    bool Opened = false;
};

}  // namespace

bool TBVXTableManager::BuildConstraintIndex(TBVXConstraint& Constraint, TBVXIndex*& Index) {
    TBVXIndexes& Indexes = *Table->Indexes;
    std::unique_ptr<TBVXConfigObject> Made = Indexes.NewItem();
    auto* Built = static_cast<TBVXIndex*>(Made.get());
    Built->Name = Indexes.FindByName(Constraint.Name, false)
                      ? Indexes.GetUniqueName(Constraint.Name)
                      : Constraint.Name;
    Built->SetIndexType(EnforcingIndexType(Constraint.ConstraintType));
    for (int32_t I = 0; I < Constraint.Columns->Count; ++I) {
        std::unique_ptr<TBVXConfigObject> Column = Built->Columns->NewItem();
        static_cast<TBVXIndexColumn*>(Column.get())
            ->SetColumn(Constraint.Columns->GetItem(I)->GetColumn());
        Built->Columns->Add(Column.get());
        Column.release();
    }
    Table->AddResultIndex(Built);
    Made.release();
    Built->SetConstraint(&Constraint);
    Constraint.SetIndex(Built);
    const int32_t Position = Indexes.IndexOf(Built);
    try {
        Built->Validate();
        IndexManager->AddIndex(Position);
        InsertIndexObjects(*this, Position);
    } catch (...) {
        Constraint.SetIndex(nullptr);
        Constraint.EnforcingIndex = 0;
        RemoveIndexObjects(*this, Position);
        Indexes.Delete(Position);
        delete Built;
        throw;
    }
    Table->UpdateStructureID();
    SetStructureID(Table->StructureID);
    Index = Built;
    return true;
}

bool TBVXTableManager::AddConstraintKeys(TBVXTableManager& RowsFile, TBVXConstraint& Constraint) {
    const int32_t Position = EnforcingPosition(*this, Constraint);
    if (Position < 0 || At(Position) >= IndexNavigators.size())
        RaiseMetadataError("The " + Constraint.GetTypeName() + " " + Constraint.GetName() +
                           " has no index");
    TOpenParent Parent(*this, Constraint);
    // One pass over the rows: each checked (as a new or as a stored row),
    // its key added in the first.
    auto Pass = [&](bool StoredRow) {
        return ForEachStoredRow(RowsFile, true, [&](TRowCopy& Row, int32_t Number) {
            LoggingRowFailure(RowsFile, Row.Values, kAlterFailure, [&] {
                try {
                    CheckConstraint(Constraint, Row.Values, Number, BVX_CHECK_INSERT, StoredRow);
                } catch (...) {
                    Parent.ReleaseRows();
                    throw;
                }
                Parent.ReleaseRows();
                if (StoredRow) return;
                BuildKey(Position, Row.Values, true);
                AddBuiltKey(*this, Position, Number);
            });
        });
    };
    if (!Pass(false)) return false;
    // Keys against the table's own rows are looked up once every row is in.
    return !Table->DeferredForeignKeyCheck || Pass(true);
}

bool TBVXTableManager::AlterKeyConstraints(TBVXTableManager& Target, TBVXTableManager& RowsFile,
                                           bool RebuildAll) {
    TBVXSessionManager& Session = GetSessionManager().GetEngineSession();
    const TKeyChanges Changes = CompareKeyConstraints(*Table, *Target.Table);
    // Indexes of added or changed keys get their keys with their checks.
    std::set<int32_t> Checked;
    for (const auto* List : {&Changes.Added, &Changes.Changed})
        for (TBVXConstraint* Constraint : *List) {
            const int32_t Position = EnforcingPosition(Target, *Constraint);
            if (Position >= 0) Checked.insert(Position);
        }
    if (!RebuildAll && SameIndexes(*this, Target)) {
        if (!CopyIndexFile(Target)) return false;
        // The copied keys of a changed key are taken out, with the pages of
        // its unchanged layout.
        for (const int32_t Position : Checked) Target.IndexManager->EmptyIndex(Position);
    } else {
        for (int32_t I = 0; I < Target.Table->Indexes->Count; ++I) {
            if (Checked.count(I) != 0) continue;
            TBVXIndex& Index = *Target.Table->Indexes->GetItem(I);
            TProgressRun Run(Session,
                             FormatText("Altering %s %s", {Index.GetTypeName(), Index.Name}));
            if (!BuildIndexFromRows(RowsFile, I, Target)) return false;
        }
    }
    for (TBVXConstraint* Constraint : Changes.Dropped) {
        TProgressRun Run(Session, FormatText("Dropping %s %s",
                                             {Constraint->GetTypeName(), Constraint->GetName()}));
        const int32_t Position = EnforcingPosition(Target, *Constraint);
        if (Position < 0) continue;
        if (!Target.RemoveIndex(Position, false)) return false;
        TBVXIndex* Index = Target.Table->Indexes->GetItem(Position);
        Target.Table->Indexes->Delete(Position);
        delete Index;
        Target.Table->UpdateStructureID();
        Target.SetStructureID(Target.Table->StructureID);
    }
    for (TBVXConstraint* Constraint : Changes.Added) {
        TProgressRun Run(Session, FormatText("Adding %s %s",
                                             {Constraint->GetTypeName(), Constraint->GetName()}));
        if (EnforcingPosition(Target, *Constraint) < 0) {
            TBVXIndex* Index = nullptr;
            if (!Target.BuildConstraintIndex(*Constraint, Index)) return false;
        }
        if (!Target.AddConstraintKeys(RowsFile, *Constraint)) return false;
    }
    for (TBVXConstraint* Constraint : Changes.Changed) {
        TProgressRun Run(Session, FormatText("Altering %s %s",
                                             {Constraint->GetTypeName(), Constraint->GetName()}));
        if (!Target.AddConstraintKeys(RowsFile, *Constraint)) return false;
    }
    Target.MarkHeadersChanged();
    return true;
}

void TBVXTableManager::ResetIdentityValues(TBVXBaseTable& Definition) {
    TBVXColumns& Columns = *Definition.Columns;
    for (int32_t I = 0; I < Columns.Count; ++I) {
        TBVXColumn& Column = *Columns.GetItem(I);
        if (Column.Identity && Column.RestartIdentity)
            RowsetManager->SeedIdentityValue(Column.Position);
    }
    MarkHeadersChanged();
}

void TBVXTableManager::SetStructureID(uint32_t ID) {
    Table->StructureID = ID;
    for (TBVXTableFileManager* File : GetFiles()) File->StructureID = ID;
    MarkHeadersChanged();
}

// ---- file sets ----

void TBVXTableManager::RenameFiles(const std::string& NewName, uint8_t Files) {
    for (auto& File : FreshFiles(*this, Files)) File->RenameFile(NewName);
    SyncFolder();
}

namespace {

// What the header of the file Name says: whether it could be read, its
// structure ID and its write-in-progress mark. File gives names and keys.
struct THeaderState {
    bool Read = false;
    uint32_t StructureID = 0;
    bool Marked = false;
};

THeaderState ReadHeaderOf(TBVXTableManager& M, TBVXTableFileManager& File,
                          const std::string& Name) {
    THeaderState State;
    if (!M.FileManager->FileExists(Name)) return State;
    try {
        std::unique_ptr<TBVXFileStream> Stream = M.FileManager->OpenFile(Name, false, true, false);
        TBVXMemoryStream& Header = *File.HeaderStream;
        const int32_t Size = BVX_BASE_HEADER_SIZE + 2;  // the common fields, a multiple of 8
        Header.SetSize(Size);
        {
            TBVXFileSection Section(Stream.get());
            Stream->Seek(0, 0);
            if (Stream->Read(Header.Memory, Size) < Size) return State;
        }
        if (M.Table->Encrypted) {
            Header.SetPosition(0);
            Header.Decrypt(Size);
        }
        File.TBVXTableFileManager::ReadHeaderFields();
        State.Read = true;
        State.StructureID = File.StructureID;
        State.Marked = File.WriteInProgress;
    } catch (...) {
        State.Read = false;
    }
    return State;
}

// Marks the file as in the middle of a write, on disk.
void MarkForSwap(TBVXTableFileManager& File) {
    File.InitHeader();
    if (!File.FileExists()) return;
    File.OpenExisting();
    try {
        File.MarkHeaderWrite();
        File.SyncFile();
    } catch (...) {
        File.AccessMode = BVX_ACCESS_IMMEDIATE;
        File.Close();
        throw;
    }
    // Closed without a header write: the mark stays.
    File.AccessMode = BVX_ACCESS_IMMEDIATE;
    File.HeaderModified = false;
    File.Close();
}

}  // namespace

void TBVXTableManager::SaveOldCopies(bool Move, uint8_t Files, bool ForSwap) {
    if (Move) {
        std::vector<std::unique_ptr<TBVXTableFileManager>> Fresh = FreshFiles(*this, Files);
        if (ForSwap && !Table->Internal && !Table->Temporary) {
            // Old copies of an earlier change go first, so that after a
            // crash the old copies are exactly the files this swap moved.
            for (auto& File : Fresh) File->DeleteOldCopy();
            for (auto& File : Fresh) MarkForSwap(*File);
        }
        for (auto& File : Fresh) File->SaveOldCopy(true);
        SyncFolder();
        return;
    }
    WriteCachedChanges(*this);
    for (TBVXTableFileManager* File : OpenFilesOf(*this, Files)) File->SaveOldCopy(false);
}

void TBVXTableManager::RestoreOldCopies(bool Move, uint8_t Files) {
    if (Move) {
        // A file that was never moved aside keeps its place.
        for (auto& File : FreshFiles(*this, Files)) {
            File->InitHeader();
            if (FileManager->FileExists(File->GetOldFileName())) File->RestoreOldCopy(true);
        }
        SyncFolder();
        return;
    }
    for (TBVXTableFileManager* File : OpenFilesOf(*this, Files)) {
        File->DropBuffers(false);
        File->RestoreOldCopy(false);
        File->HeaderMarked = false;
        File->ReadHeader(false);
    }
}

bool TBVXTableManager::OldCopiesExist(uint8_t Files) {
    std::vector<std::unique_ptr<TBVXTableFileManager>> Fresh = FreshFiles(*this, Files);
    if (Fresh.empty() || Table->Internal) return false;
    for (auto& File : Fresh) {
        File->InitHeader();
        if (!FileManager->FileExists(File->GetOldFileName())) return false;
    }
    return true;
}

bool TBVXTableManager::HasStrandedOldCopies() {
    if (Table->Internal || Table->Temporary) return false;
    TBVXRowsetManager Rows(this);
    Rows.InitHeader();
    const THeaderState Old = ReadHeaderOf(*this, Rows, Rows.GetOldFileName());
    if (!Old.Read || !Old.Marked) return false;
    for (auto& File : FreshFiles(*this, BVX_FILES_ALL)) {
        File->InitHeader();
        if (!File->FileExists()) return true;
    }
    const THeaderState Current = ReadHeaderOf(*this, Rows, Rows.GetFileName());
    return !Current.Read || Current.StructureID != Table->StructureID;
}

void TBVXTableManager::CheckNoStrandedOldCopies() {
    if (HasStrandedOldCopies())
        RaiseMetadataError(
            "The files of the table were moved aside by a change that did not complete and a "
            "repair is required");
}

bool TBVXTableManager::RestoreStrandedOldCopies() {
    if (!HasStrandedOldCopies()) return false;
    RestoreOldCopies(true, BVX_FILES_ALL);
    return true;
}

bool TBVXTableManager::BackupFiles(TBVXStream& Stream, int64_t& Done, bool SkipPublished,
                                   int32_t CompressionLevel, int64_t Total) {
    for (TBVXTableFileManager* File : GetFiles()) {
        const bool Skip = SkipPublished && File == PublishedUpdatesManager.get();
        if (!File->BackupCopy(Stream, Done, Skip, CompressionLevel, Total)) return false;
    }
    return true;
}

bool TBVXTableManager::RestoreFiles(TBVXStream& Stream, int64_t& Done, int32_t CompressionLevel,
                                    int64_t Total) {
    if (!RowsetManager->RestoreCopy(Stream, Done, CompressionLevel, Total)) return false;
    if (!IndexManager->RestoreCopy(Stream, Done, CompressionLevel, Total)) return false;
    if (HasBlobColumns()) {
        if (!BlobManager->RestoreCopy(Stream, Done, CompressionLevel, Total)) return false;
    } else if (BlobManager) {
        BlobManager->DeleteFile();
    }
    if (Table->Published) {
        TBVXPublishedUpdatesManager& Log = *PublishedUpdatesManager;
        if (!Log.RestoreCopy(Stream, Done, CompressionLevel, Total)) return false;
        if (Log.FileStream && Log.FileStream->GetSize() == 0) {
            Log.HeaderModified = true;
            Log.WriteHeader(true);
        }
    } else if (PublishedUpdatesManager) {
        PublishedUpdatesManager->DeleteFile();
    }
    return true;
}

}  // namespace dbengine
