// The table manager's row writes: the values it fills in (row ID, identity,
// generated and default values), the NOT NULL, key, foreign-key and CHECK
// tests, the index keys it keeps, its large objects, emptying the table and
// checking its stored rows. A row write that fails takes back every block it
// changed, so that no later header write stores half a row.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/indexbuild.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/resultwrites.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// A restructure's flag that gives the new columns of a working copy their
// identity, generated and default values.
constexpr int32_t RESTRUCTURE_NEW_COLUMN_VALUES = 4;

// What a row write's undo keeps its images and saved header fields in,
// given back when the write is over and taken again by the next one, so
// that a long run of row writes in one transaction allocates their memory
// once.
template <class T>
class TSpares {
  public:
    std::unique_ptr<T> Take() {
        if (Spare.empty()) return std::make_unique<T>();
        std::unique_ptr<T> Item = std::move(Spare.back());
        Spare.pop_back();
        return Item;
    }
    void GiveBack(std::unique_ptr<T> Item) {
        // A few dozen are kept: more only stand for a write of many blocks.
        if (Item && Spare.size() < kKept) Spare.push_back(std::move(Item));
    }

  private:
    static constexpr size_t kKept = 64;
    std::vector<std::unique_ptr<T>> Spare;
};

TSpares<TBVXMemoryStream>& ImageStreams() {
    thread_local TSpares<TBVXMemoryStream> Streams;
    return Streams;
}

TSpares<TBVXTableFileManager::THeaderFields>& SavedHeaders() {
    thread_local TSpares<TBVXTableFileManager::THeaderFields> Saved;
    return Saved;
}

// The row write's undo: the state of every file when the write began and
// the image of every block as the write first used it. Outside a
// transaction and an exclusive hold nothing is kept: nothing of the write
// has reached the files before its header write, so every header is read
// again and the changed blocks dropped. Inside a transaction (and with the
// table held exclusively, whose blocks wait for a later write) the blocks of
// earlier rows stay pending, so only what this write changed is put back:
// the header fields, the images of the blocks it used, and the blocks it
// appended are dropped.
class TRowWriteJournal {
  public:
    explicit TRowWriteJournal(TBVXTableManager& AManager) : Manager(AManager) {
        KeepsImages = (Manager.InTransaction() || Manager.HeldExclusively()) &&
                      !TBVXPrivateResultWrites::Holds(Manager);
        // A write that keeps no images lists its files only if it fails.
        if (!KeepsImages) return;
        const TBVXTableFileList Files = Manager.GetFiles();
        // Reserved whole, so that the states stay where the files' callbacks
        // point.
        States = SpareStates().Take();
        States.reserve(Files.size());
        for (TBVXTableFileManager* File : Files) {
            if (!File->IsOpen()) continue;
            States.emplace_back();
            TFileState& State = States.back();
            State.Blocks = SpareImages().Take();
            State.File = File;
            State.NextBlock = File->NextBlockNumber;
            State.HeaderModified = File->HeaderModified;
            State.Header = SavedHeaders().Take();
            File->SaveHeaderFields(*State.Header);
            TFileState* Kept = &State;
            File->OnBlockRetrieved = [this, Kept](TBVXTableFileBuffer& Block) {
                Keep(*Kept, Block, 0, std::numeric_limits<int32_t>::max());
            };
            File->OnBlockChanging = [this, Kept](TBVXTableFileBuffer& Block, int32_t From,
                                                 int32_t To) { Keep(*Kept, Block, From, To); };
        }
    }
    ~TRowWriteJournal() {
        Detach();
        TSpares<TBVXMemoryStream>& Streams = ImageStreams();
        for (TFileState& State : States) {
            SavedHeaders().GiveBack(std::move(State.Header));
            for (TBlockImage& Image : State.Blocks) Streams.GiveBack(std::move(Image.Bytes));
            SpareImages().GiveBack(State.Blocks);
        }
        SpareStates().GiveBack(States);
    }
    TRowWriteJournal(const TRowWriteJournal&) = delete;
    TRowWriteJournal& operator=(const TRowWriteJournal&) = delete;

    // Puts the files back as they were when the write began. Raises
    // nothing: the write's own failure is the one reported.
    void TakeBack() {
        Detach();
        if (!KeepsImages) {
            Manager.ReloadHeaders();
            return;
        }
        for (TFileState& State : States) {
            try {
                Restore(State);
            } catch (...) {
                // What could not be put back is dropped with the header read
                // again; earlier rows of the write then go with it.
                try {
                    State.File->ReloadHeader();
                } catch (...) {
                }
            }
        }
    }

  private:
    struct TBlockImage {
        int32_t Number = 0;
        // The block with its header fields composed; for a part of it
        // (To > 0), its first Header bytes with the fields composed, then
        // its bytes From .. To - 1.
        std::unique_ptr<TBVXMemoryStream> Bytes;
        TBVXIndex* Index = nullptr;  // the index of an index page
        int32_t Header = 0;
        int32_t From = 0;
        int32_t To = 0;  // 0: the whole block
    };
    struct TFileState {
        TBVXTableFileManager* File = nullptr;
        int32_t NextBlock = 0;
        bool HeaderModified = false;
        // The header fields as the write found them.
        std::unique_ptr<TBVXTableFileManager::THeaderFields> Header;
        std::vector<TBlockImage> Blocks;  // ascending by block number
    };

    // Vectors given back cleared, their room kept, when a row write is over
    // and taken again by the next one: a long run of row writes in one
    // transaction allocates its lists of states and images once.
    template <class T>
    class TSpareVectors {
      public:
        std::vector<T> Take() {
            if (Kept.empty()) return {};
            std::vector<T> Taken = std::move(Kept.back());
            Kept.pop_back();
            return Taken;
        }
        void GiveBack(std::vector<T>& Used) {
            Used.clear();
            // A few are kept: more only stand for row writes inside row writes.
            if (Used.capacity() > 0 && Kept.size() < kKept) Kept.push_back(std::move(Used));
        }

      private:
        static constexpr size_t kKept = 16;
        std::vector<std::vector<T>> Kept;
    };
    static TSpareVectors<TFileState>& SpareStates() {
        thread_local TSpareVectors<TFileState> Spare;
        return Spare;
    }
    static TSpareVectors<TBlockImage>& SpareImages() {
        thread_local TSpareVectors<TBlockImage> Spare;
        return Spare;
    }

    // Keeps the image of Block before a change of its bytes From .. To - 1
    // and of its header fields. A change within the header, or of a block
    // kept in part beyond that part, keeps the whole block: its bytes outside
    // the part kept are still as the write found them.
    void Keep(TFileState& State, TBVXTableFileBuffer& Block, int32_t From, int32_t To) {
        // A block appended by this write has no earlier image.
        if (Block.BlockNumber >= State.NextBlock) return;
        auto At = std::lower_bound(
            State.Blocks.begin(), State.Blocks.end(), Block.BlockNumber,
            [](const TBlockImage& Image, int32_t Number) { return Image.Number < Number; });
        const int32_t Size = static_cast<int32_t>(Block.DataStream->Size());
        To = std::min(To, Size);
        if (At != State.Blocks.end() && At->Number == Block.BlockNumber) {
            if (At->To > 0 && (From < At->From || To > At->To)) MakeWhole(*At, Block);
            return;
        }
        TBlockImage Image;
        Image.Number = Block.BlockNumber;
        Image.Bytes = ImageStreams().Take();
        const int32_t Header = std::min(Block.GetHeaderLength(), Size);
        if (From < Header || To <= From || !KeepPart(Image, Block, Header, From, To)) {
            TBVXMemoryStream& Copy = *Image.Bytes;
            Copy.SetSize(Size);
            std::memcpy(Copy.Memory, Block.DataStream->Memory, static_cast<size_t>(Size));
            ComposeHeader(Copy, Block);
            Image.To = 0;
        }
        if (State.File == Manager.IndexManager.get())
            Image.Index = Manager.IndexManager->GetIndex();
        State.Blocks.insert(At, std::move(Image));
    }

    // The parsed header fields may be newer than the bytes: they go in.
    static void ComposeHeader(TBVXMemoryStream& Copy, TBVXTableFileBuffer& Block) {
        Copy.SetPosition(0);
        const bool WasModified = Block.Modified;
        Block.WriteHeader(Copy);
        Block.Modified = WasModified;
    }

    // The header and bytes From .. To - 1 of Block into Image; false when
    // the composed header is longer than Header.
    static bool KeepPart(TBlockImage& Image, TBVXTableFileBuffer& Block, int32_t Header,
                         int32_t From, int32_t To) {
        TBVXMemoryStream& Copy = *Image.Bytes;
        const uint8_t* Data = Block.DataStream->Memory;
        Copy.SetSize(Header + (To - From));
        std::memcpy(Copy.Memory, Data, static_cast<size_t>(Header));
        std::memcpy(Copy.Memory + Header, Data + From, static_cast<size_t>(To - From));
        ComposeHeader(Copy, Block);
        if (Copy.Position() > Header) return false;
        Image.Header = Header;
        Image.From = From;
        Image.To = To;
        return true;
    }

    // The part kept of Block made its whole image: the block's bytes now
    // with the header and the part as they were.
    static void MakeWhole(TBlockImage& Image, TBVXTableFileBuffer& Block) {
        std::unique_ptr<TBVXMemoryStream> Whole = ImageStreams().Take();
        const int64_t Size = Block.DataStream->Size();
        Whole->SetSize(Size);
        std::memcpy(Whole->Memory, Block.DataStream->Memory, static_cast<size_t>(Size));
        Overlay(Image, *Whole);
        Whole->SetPosition(0);
        ImageStreams().GiveBack(std::move(Image.Bytes));
        Image.Bytes = std::move(Whole);
        Image.To = 0;
    }

    // The header and the part of a partial Image written over Into's bytes.
    static void Overlay(const TBlockImage& Image, TBVXMemoryStream& Into) {
        const int64_t Size = Into.Size();
        const uint8_t* Kept = Image.Bytes->Memory;
        std::memcpy(Into.Memory, Kept, static_cast<size_t>(std::min<int64_t>(Image.Header, Size)));
        if (Image.From < Size)
            std::memcpy(Into.Memory + Image.From, Kept + Image.Header,
                        static_cast<size_t>(std::min<int64_t>(Image.To, Size) - Image.From));
    }

    void Restore(TFileState& State) {
        TBVXTableFileManager& File = *State.File;
        File.RestoreHeaderFields(*State.Header);
        File.HeaderModified = State.HeaderModified;
        File.DropBlocksFrom(State.NextBlock);
        for (TBlockImage& Image : State.Blocks) {
            if (Image.Index) SelectIndex(*Image.Index);
            bool Retry = false;
            TBVXTableFileBuffer* Block =
                File.RetrieveBlock(Image.Number, false, Retry, 0, BVX_READ_NONE);
            if (!Block) continue;
            if (Image.To > 0) {
                Overlay(Image, *Block->DataStream);
            } else {
                const size_t Count =
                    static_cast<size_t>(std::min(Image.Bytes->Size(), Block->DataStream->Size()));
                std::memcpy(Block->DataStream->Memory, Image.Bytes->Memory, Count);
            }
            try {
                Block->DataStream->SetPosition(0);
                Block->ReadHeader(*Block->DataStream);
                Block->HeaderParsed = true;
            } catch (...) {
                File.ReleaseBlock(Block);
                throw;
            }
            // Written again even when a flush for space wrote the change.
            Block->Modified = true;
            File.ReleaseBlock(Block);
        }
    }

    void SelectIndex(TBVXIndex& Index) {
        TBVXIndexes& Indexes = *Manager.Table->Indexes;
        for (int32_t I = 0; I < Indexes.Count; ++I)
            if (Indexes.GetItem(I) == &Index) Manager.IndexManager->SetCurrentIndex(I);
    }

    void Detach() {
        for (TFileState& State : States) {
            State.File->OnBlockRetrieved = nullptr;
            State.File->OnBlockChanging = nullptr;
        }
    }

    TBVXTableManager& Manager;
    bool KeepsImages = false;
    std::vector<TFileState> States;
};

// The result tables being generated on this thread, innermost last.
std::vector<const TBVXTableManager*>& PrivateResults() {
    thread_local std::vector<const TBVXTableManager*> Results;
    return Results;
}

// The position of Index among the table's indexes; -1 when it has none.
int32_t IndexPositionOf(TBVXBaseTable& Table, const TBVXIndex* Index) {
    if (!Index || !Table.Indexes) return -1;
    for (int32_t I = 0; I < Table.Indexes->Count; ++I)
        if (Table.Indexes->GetItem(I) == Index) return I;
    return -1;
}

// The position of a key constraint's enforcing index; 100 when missing.
int32_t ConstraintIndexPosition(TBVXTableManager& M, TBVXConstraint& Constraint) {
    const int32_t Position = IndexPositionOf(*M.Table, Constraint.GetIndex());
    if (Position < 0 || Position >= static_cast<int32_t>(M.IndexNavigators.size()))
        M.RaiseMetadataError("The " + Constraint.GetTypeName() + " " + Constraint.GetName() +
                             " has no index");
    return Position;
}

bool AnyNull(TBVXValues& Key) {
    for (int32_t I = 0; I < Key.Count(); ++I) {
        TBVXValue* Value = Key.Values[static_cast<size_t>(I)];
        if (!Value || Value->IsNull()) return true;
    }
    return false;
}

bool AllNull(TBVXValues& Key) {
    for (int32_t I = 0; I < Key.Count(); ++I) {
        TBVXValue* Value = Key.Values[static_cast<size_t>(I)];
        if (Value && !Value->IsNull()) return false;
    }
    return true;
}

// Two keys of the same columns hold equal values, each under the collation
// of A's index column; a NULL equals nothing.
bool SameKey(TBVXIndexKeyValues& A, TBVXValues& B) {
    if (A.Count() != B.Count() || AnyNull(A) || AnyNull(B)) return false;
    for (int32_t I = 0; I < A.Count(); ++I) {
        TBVXValue& Left = *A.Values[static_cast<size_t>(I)];
        TBVXValue& Right = *B.Values[static_cast<size_t>(I)];
        if (Left.Compare(Right, 0, false, A.GetKeyCollation(I)) != 0) return false;
    }
    return true;
}

// The key buffer of IndexPosition copied into a key that owns its values,
// with the buffer's row ID.
TBVXContainedIndexKeyValues& BuiltKeyCopy(TBVXTableManager& M, int32_t IndexPosition) {
    TBVXIndexKeyValues& Built = *M.KeyValues[static_cast<size_t>(IndexPosition)];
    if (!Built.OwnedCopy)
        Built.OwnedCopy = std::make_unique<TBVXContainedIndexKeyValues>(Built.Index);
    TBVXContainedIndexKeyValues& Key = *Built.OwnedCopy;
    Key.Assign(Built);
    Key.RowID = Built.RowID;
    return Key;
}

// The key buffer of IndexPosition added to or removed from its index.
void ChangeIndexKey(TBVXTableManager& M, int32_t IndexPosition, int32_t RowNumber, bool Add) {
    TBVXContainedIndexKeyValues& Key = BuiltKeyCopy(M, IndexPosition);
    TBVXIndexNavigator& Navigator = *M.IndexNavigators[static_cast<size_t>(IndexPosition)];
    if (Add)
        Navigator.AddKey(Key, RowNumber);
    else
        Navigator.RemoveKey(Key);
}

bool IsTextIndex(TBVXTableManager& M, int32_t IndexPosition) {
    return M.Table->Indexes->GetItem(IndexPosition)->IndexType == itTextIndex;
}

// Evaluates Tree with Values as the current row, in the manager's context;
// Use receives the result while the row is still current.
template <class F>
void EvaluateOnRow(TBVXTableManager& M, TBVXExprToken* Tree, TBVXRowValues& Values, F Use) {
    if (!M.Evaluator) throw platform::Exception("The table manager has no evaluator");
    TBVXContextSwap Swap(*M.Evaluator, M.Context.get());
    TBVXRowValues* Former = M.Context->CurrentRow;
    M.Context->CurrentRow = &Values;
    try {
        M.Evaluator->Evaluate(Tree);
        Use(*Tree->Value);
    } catch (...) {
        M.Context->CurrentRow = Former;
        throw;
    }
    M.Context->CurrentRow = Former;
}

// Whether a working copy gives Column its own values: only a restructure
// that asks for it, and only to columns without a source column.
bool FillsWorkingCopyColumn(TBVXBaseTable& Table, TBVXColumn& Column) {
    return (Table.RestructureFlags & RESTRUCTURE_NEW_COLUMN_VALUES) != 0 &&
           Column.AlterSourcePosition < 0;
}

// A cache table being filled from its source rows: the rows carry the
// values the source gave them.
bool LoadsCachedRows(TBVXTableManager& M) {
    return M.Table->CacheTable && M.Table->CacheLoading;
}

// The change check of another table's manager for one lookup; the read lock
// it takes is given back after Lookup.
template <class F>
auto WithCurrentView(TBVXTableManager& Other, F Lookup) -> decltype(Lookup()) {
    const bool Held = Other.Table->HoldsLock(LOCK_READ);
    try {
        Other.CheckForChanges(false);
        auto Result = Lookup();
        if (!Held) Other.UnlockObject(LOCK_READ);
        return Result;
    } catch (...) {
        if (!Held) Other.UnlockObject(LOCK_READ);
        throw;
    }
}

}  // namespace

// ---- a result's generation ----

TBVXPrivateResultWrites::TBVXPrivateResultWrites(TBVXTableManager* AManager) : Manager(AManager) {
    if (Manager) PrivateResults().push_back(Manager);
}

TBVXPrivateResultWrites::~TBVXPrivateResultWrites() {
    if (!Manager) return;
    std::vector<const TBVXTableManager*>& Results = PrivateResults();
    auto At = std::find(Results.rbegin(), Results.rend(), Manager);
    if (At != Results.rend()) Results.erase(std::next(At).base());
}

bool TBVXPrivateResultWrites::Holds(const TBVXTableManager& Manager) {
    const std::vector<const TBVXTableManager*>& Results = PrivateResults();
    return std::find(Results.begin(), Results.end(), &Manager) != Results.end();
}

// ---- errors ----

void TBVXTableManager::RaiseNotNullError(TBVXColumn& Column) {
    if (!Column.ErrorMessage.empty()) throw EBVXException(Column.ErrorCode, Column.ErrorMessage);
    RaiseError(TBVXErrorMessage::NotNullViolation,
               {Column.GetTypeName(), Column.GetName(), Table->GetTypeName(), Table->GetName()});
}

void TBVXTableManager::RaiseConstraintError(TBVXConstraint& Constraint, const std::string& Detail) {
    if (!Constraint.ErrorMessage.empty())
        throw EBVXException(Constraint.ErrorCode, Constraint.ErrorMessage);
    RaiseError(TBVXErrorMessage::ConstraintViolation,
               {Constraint.GetTypeName(), Constraint.GetName(), Table->GetTypeName(),
                Table->GetName(), Detail});
}

// ---- keys ----

void TBVXTableManager::BuildKey(int32_t IndexPosition, TBVXRowValues& Values, bool WithRowID) {
    TBVXIndexKeyValues& Key = *KeyValues[static_cast<size_t>(IndexPosition)];
    TBVXIndex& Index = *Key.Index;
    TBVXIndexColumns& Columns = *Index.Columns;
    Key.SetCount(Columns.Count);
    for (int32_t I = 0; I < Columns.Count; ++I) {
        auto* IndexColumn = static_cast<TBVXIndexColumn*>(Columns.Items[static_cast<size_t>(I)]);
        TBVXColumn* Column = IndexColumn->GetColumn();
        Key.Values[static_cast<size_t>(I)] = Column ? Values.RowValue(Column->Position) : nullptr;
    }
    int32_t RowID = 0;
    if (WithRowID && Index.IndexType != itPrimaryKey && Index.IndexType != itTextIndex)
        RowID = Values.RowValue(0)->GetAsInteger();
    Key.RowID = RowID;
}

std::string TBVXTableManager::KeyValuesText(int32_t IndexPosition) {
    return TBVXIndexKey::KeyValuesText(*KeyValues[static_cast<size_t>(IndexPosition)]);
}

bool TBVXTableManager::KeyChanged(TBVXRowValues& Values, int32_t IndexPosition) {
    TBVXIndexKeyValues& Key = *KeyValues[static_cast<size_t>(IndexPosition)];
    TBVXIndexColumns& Columns = *Key.Index->Columns;
    TBVXRowValues& Old = *RowsetNavigator->CurrentValues;
    for (int32_t I = 0; I < Columns.Count; ++I) {
        auto* IndexColumn = static_cast<TBVXIndexColumn*>(Columns.Items[static_cast<size_t>(I)]);
        TBVXColumn* Column = IndexColumn->GetColumn();
        if (!Column) continue;
        TBVXRowValue& New = *Values.RowValue(Column->Position);
        if (!New.Modified) continue;
        TBVXRowValue& Was = *Old.RowValue(Column->Position);
        if (New.IsNull() != Was.IsNull()) return true;
        if (New.IsNull()) continue;
        if (New.Compare(Was, 0, false, Key.GetKeyCollation(I)) != 0) return true;
    }
    return false;
}

bool TBVXTableManager::FindKeyRow(TBVXKeyValues& Key, int32_t IndexPosition,
                                  int32_t ExcludedRowNumber) {
    TBVXIndexNavigator& Navigator = *IndexNavigators[static_cast<size_t>(IndexPosition)];
    // Keys written in ascending order lie above the last one: nothing to find.
    if (Navigator.KeyAboveAll(Key)) return false;
    bool Retry = true;
    int32_t Found = 1;
    // A table that changed under the search is searched again.
    for (int32_t Tries = 0; Retry && Tries < 3; ++Tries) {
        Retry = false;
        Found = Navigator.FindRow(Key, 0, Retry, false);
    }
    if (Retry || Found != 0 || Navigator.FEOF) return false;
    if (ExcludedRowNumber == 0 || Navigator.GetRowID() != ExcludedRowNumber) return true;
    bool Restart = false;
    Navigator.Next(Restart);
    if (Restart || Navigator.FEOF || !Navigator.PositionKey) return false;
    return Key.Compare(*Navigator.PositionKey, 0, false) == 0;
}

// ---- values filled in ----

namespace {

// Fill (Column, Value) for each column of List whose value the row write
// fills in: on a working copy only the new columns of a restructure.
template <class F>
void ForEachFilledColumn(TBVXTableManager& M, TBVXSelectedColumns* List, TBVXRowValues& Values,
                         F Fill) {
    for (int32_t I = 0; List && I < List->Count; ++I) {
        TBVXColumn& Column = *List->GetItem(I);
        if (M.Table->WorkingCopy && !FillsWorkingCopyColumn(*M.Table, Column)) continue;
        Fill(Column, *Values.RowValue(Column.Position));
    }
}

// Value := the result of Tree over the row Values (converted to its type).
void AssignEvaluated(TBVXTableManager& M, TBVXExprToken* Tree, TBVXRowValues& Values,
                     TBVXRowValue& Value) {
    EvaluateOnRow(M, Tree, Values, [&](TBVXValue& Result) { Value.Assign(Result); });
}

}  // namespace

void TBVXTableManager::SetIdentityValues(TBVXRowValues& Values) {
    if (LoadsCachedRows(*this)) return;
    ForEachFilledColumn(*this, Table->Columns->IdentityColumns.get(), Values,
                        [&](TBVXColumn& Column, TBVXRowValue& Value) {
                            if (Column.IdentityByDefault && !Value.IsNull()) return;
                            Value.SetAsInteger(RowsetManager->NextIdentityValue(Column.Position));
                        });
}

void TBVXTableManager::SetGeneratedValues(TBVXRowValues& Values, bool Insert) {
    if (LoadsCachedRows(*this)) return;
    ForEachFilledColumn(*this, Table->Columns->GeneratedColumns.get(), Values,
                        [&](TBVXColumn& Column, TBVXRowValue& Value) {
                            if (!Column.GenerateExpr || !Column.GenerateExpr->Tree) return;
                            if (!Insert && !Value.Modified && !Column.UsesFunctions) return;
                            AssignEvaluated(*this, Column.GenerateExpr->Tree, Values, Value);
                        });
}

void TBVXTableManager::ApplyDefaults(TBVXRowValues& Values) {
    if (LoadsCachedRows(*this)) return;
    ForEachFilledColumn(*this, Table->Columns->DefaultColumns.get(), Values,
                        [&](TBVXColumn& Column, TBVXRowValue& Value) {
                            if (!Column.DefaultExpr || !Column.DefaultExpr->Tree) return;
                            if (!Value.IsNull()) return;
                            AssignEvaluated(*this, Column.DefaultExpr->Tree, Values, Value);
                        });
}

// ---- constraints ----

namespace {

// The managers whose rows the foreign-key tests of M lock: M's own and
// those of the tables its foreign keys refer to, when open.
void ReleaseParentRows(TBVXTableManager& M) {
    bool Released = M.ReleaseKeyRowLocks();
    TBVXConstraint* Failed = nullptr;
    TBVXConstraints* Constraints = M.Table->Constraints.get();
    for (int32_t I = 0; Constraints && I < Constraints->Count; ++I) {
        TBVXConstraint& Constraint = *Constraints->GetItem(I);
        if (Constraint.ConstraintType != ctForeignKey) continue;
        auto* Target = dynamic_cast<TBVXBaseTable*>(Constraint.GetTargetTable());
        if (!Target || Target == M.Table) {
            if (!Released && !Failed) Failed = &Constraint;
            continue;
        }
        if (!M.DatabaseManager || Target->WorkingCopy) continue;
        auto* Other =
            dynamic_cast<TBVXTableManager*>(M.DatabaseManager->TableManagers->GetManager(*Target));
        if (!Other || !Other->Opened || !Other->KeyRowLocks) continue;
        if (!Other->ReleaseKeyRowLocks() && !Failed) Failed = &Constraint;
    }
    if (!Failed) return;
    auto* Target = dynamic_cast<TBVXBaseTable*>(Failed->GetTargetTable());
    const int32_t Position = IndexPositionOf(*M.Table, Failed->GetIndex());
    M.RaiseConstraintError(*Failed,
                           FormatText("Cannot unlock a primary or unique key %s in the %s %s",
                                      {Position >= 0 ? M.KeyValuesText(Position) : std::string(),
                                       Target ? Target->GetTypeName() : M.Table->GetTypeName(),
                                       Target ? Target->GetName() : M.Table->GetName()}));
}

}  // namespace

void TBVXTableManager::CheckConstraints(TBVXRowValues& Values, int32_t RowNumber, int32_t Kind,
                                        bool StoredRow) {
    try {
        TBVXSelectedColumns* NotNull = Table->Columns->NotNullColumns.get();
        for (int32_t I = 0; NotNull && I < NotNull->Count; ++I) {
            TBVXColumn& Column = *NotNull->GetItem(I);
            if (Values.RowValue(Column.Position)->IsNull()) RaiseNotNullError(Column);
        }
        TBVXConstraints* Constraints = Table->Constraints.get();
        for (int32_t I = 0; Constraints && I < Constraints->Count; ++I)
            CheckConstraint(*Constraints->GetItem(I), Values, RowNumber, Kind, StoredRow);
    } catch (...) {
        ReleaseParentRows(*this);
        throw;
    }
}

namespace {

// Refuses the delete or re-keying of a row of M whose old key (in the key
// buffer of KeyPosition) a foreign key refers to. Values is the row's new
// values (for a delete its values). A stored-row check (emptying) looks
// only at other tables: the table's own rows go with it.
void CheckNotReferenced(TBVXTableManager& M, TBVXConstraint& Key, int32_t KeyPosition,
                        TBVXRowValues& Values, int32_t RowNumber, bool StoredRow) {
    TBVXIndexKeyValues& OldKey = *M.KeyValues[static_cast<size_t>(KeyPosition)];
    // A key with a NULL value is referred to by no row.
    if (AnyNull(OldKey) || !Key.SourceConstraints) return;
    TBVXSourceConstraints& Sources = *Key.SourceConstraints;
    for (int32_t I = 0; I < Sources.Count; ++I) {
        TBVXSourceConstraint& Source = *Sources.GetItem(I);
        auto* Referencing = dynamic_cast<TBVXBaseTable*>(Source.GetTable());
        TBVXConstraint* Foreign = Source.GetConstraint();
        if (!Referencing || !Foreign) continue;
        const std::string Detail = FormatText(
            "Foreign keys exist which refer to the primary or unique key %s in the %s %s",
            {TBVXIndexKey::KeyValuesText(OldKey), M.Table->GetTypeName(), M.Table->GetName()});
        if (Referencing == M.Table) {
            if (StoredRow) continue;
            const int32_t ForeignPosition = ConstraintIndexPosition(M, *Foreign);
            M.BuildKey(ForeignPosition, Values, false);
            // BuildKey of another index leaves the old key's buffer alone.
            if (SameKey(*M.KeyValues[static_cast<size_t>(ForeignPosition)], OldKey) ||
                M.FindKeyRow(OldKey, ForeignPosition, RowNumber))
                M.RaiseConstraintError(*Foreign, Detail);
            continue;
        }
        if (Referencing->WorkingCopy) continue;
        auto* Other = M.DatabaseManager
                          ? dynamic_cast<TBVXTableManager*>(
                                M.DatabaseManager->TableManagers->GetManager(*Referencing))
                          : nullptr;
        if (!Other || !Other->Opened) M.RaiseNotOpenError(*Referencing);
        const int32_t ForeignPosition = ConstraintIndexPosition(*Other, *Foreign);
        const bool Referenced =
            WithCurrentView(*Other, [&] { return Other->FindKeyRow(OldKey, ForeignPosition, 0); });
        if (Referenced) Other->RaiseConstraintError(*Foreign, Detail);
    }
}

}  // namespace

void TBVXTableManager::CheckConstraint(TBVXConstraint& Constraint, TBVXRowValues& Values,
                                       int32_t RowNumber, int32_t Kind, bool StoredRow) {
    // The engine's own __RowID key is not the user's to break.
    if (Constraint.Hidden) return;
    switch (Constraint.ConstraintType) {
        case ctPrimaryKey:
        case ctUnique: {
            const int32_t Position = ConstraintIndexPosition(*this, Constraint);
            if (StoredRow) {
                // Emptying: no row of another table may refer to the rows.
                if (Kind != BVX_CHECK_DELETE) return;
                BuildKey(Position, Values, false);
                CheckNotReferenced(*this, Constraint, Position, Values, RowNumber, true);
                return;
            }
            const bool Rekeyed = Kind == BVX_CHECK_UPDATE && KeyChanged(Values, Position);
            if (Kind == BVX_CHECK_INSERT || Rekeyed) {
                BuildKey(Position, Values, false);
                TBVXIndexKeyValues& Key = *KeyValues[static_cast<size_t>(Position)];
                const bool Primary = Constraint.ConstraintType == ctPrimaryKey;
                if (Primary && AnyNull(Key))
                    RaiseConstraintError(Constraint,
                                         "NULL values are not allowed in a primary key");
                if ((Primary || !AllNull(Key)) && FindKeyRow(Key, Position, RowNumber))
                    RaiseConstraintError(Constraint, FormatText("Duplicate key %s found",
                                                                {KeyValuesText(Position)}));
            }
            if (Kind == BVX_CHECK_DELETE || Rekeyed) {
                // The old key: the stored row the navigator stands on.
                TBVXRowValues& Old =
                    Kind == BVX_CHECK_UPDATE ? *RowsetNavigator->CurrentValues : Values;
                BuildKey(Position, Old, false);
                CheckNotReferenced(*this, Constraint, Position, Values, RowNumber, false);
            }
            return;
        }
        case ctForeignKey: {
            const int32_t Position = ConstraintIndexPosition(*this, Constraint);
            if (Kind == BVX_CHECK_DELETE) return;
            if (Kind == BVX_CHECK_UPDATE && (StoredRow || !KeyChanged(Values, Position))) return;
            auto* Target = dynamic_cast<TBVXBaseTable*>(Constraint.GetTargetTable());
            TBVXConstraint* TargetKey = Constraint.GetTargetConstraint();
            if (!Target || !TargetKey)
                RaiseMetadataError("The " + Constraint.GetTypeName() + " " + Constraint.GetName() +
                                   " has no target");
            if (Target->WorkingCopy && !StoredRow) {
                // Checked over all rows once the copy is complete.
                Table->DeferredForeignKeyCheck = true;
                return;
            }
            BuildKey(Position, Values, false);
            TBVXIndexKeyValues& Key = *KeyValues[static_cast<size_t>(Position)];
            if (AnyNull(Key)) return;
            TBVXTableManager* Parent = this;
            int32_t ParentPosition = -1;
            bool Found = false;
            if (Target == Table) {
                ParentPosition = ConstraintIndexPosition(*this, *TargetKey);
                BuildKey(ParentPosition, Values, false);
                // The row refers to itself.
                if (SameKey(Key, *KeyValues[static_cast<size_t>(ParentPosition)])) return;
                Found = FindKeyRow(Key, ParentPosition, 0);
            } else {
                Parent = DatabaseManager ? dynamic_cast<TBVXTableManager*>(
                                               DatabaseManager->TableManagers->GetManager(*Target))
                                         : nullptr;
                if (!Parent || !Parent->Opened) RaiseNotOpenError(*Target);
                ParentPosition = ConstraintIndexPosition(*Parent, *TargetKey);
                Found = WithCurrentView(*Parent,
                                        [&] { return Parent->FindKeyRow(Key, ParentPosition, 0); });
            }
            if (!Found)
                RaiseConstraintError(
                    Constraint, FormatText("The foreign key %s does not match any existing primary "
                                           "or unique key in the %s %s",
                                           {KeyValuesText(Position), Target->GetTypeName(),
                                            Target->GetName()}));
            if (!Parent->LockKeyRow(ParentPosition))
                RaiseConstraintError(
                    Constraint,
                    FormatText(
                        "Cannot lock the matching primary or unique key %s in the %s %s",
                        {KeyValuesText(Position), Target->GetTypeName(), Target->GetName()}));
            return;
        }
        case ctCheck: {
            if (StoredRow || !Constraint.CheckExpr || !Constraint.CheckExpr->Tree) return;
            // A table whose CHECK constraints are not prepared (a working
            // copy) has them tested by the copying operation.
            if (!PreparesConstraints()) return;
            bool Violated = false;
            EvaluateOnRow(*this, Constraint.CheckExpr->Tree, Values, [&](TBVXValue& Result) {
                Violated = !Result.IsNull() && !Result.GetAsBoolean();
            });
            if (Violated) RaiseConstraintError(Constraint, "Check expression evaluated to False");
            return;
        }
        default:
            return;
    }
}

// ---- key changes kept for a statement's end ----

// The key changes of the deferred indexes of one statement: for each, the
// keys its rows left and the keys they took, each with its row ID and row.
// A key of whole numbers compares as its image does, so the entries the
// index ends with are those one-by-one changes leave (only the page
// boundaries may differ).
class TBVXDeferredKeyChanges {
  public:
    struct TChanges {
        int32_t Position = 0;
        std::unique_ptr<TBVXIndexBuilder> Removed;
        std::unique_ptr<TBVXIndexBuilder> Added;
    };
    // How many keys each index had gathered: a row write taken back cuts
    // its keys off again. The first few indexes' counts are held in place:
    // every row write of an UPDATE walk takes a mark.
    class TMark {
      public:
        void Add(size_t Removed, size_t Added) {
            if (Count < kInline)
                Inline[Count] = {Removed, Added};
            else
                More.emplace_back(Removed, Added);
            ++Count;
        }
        size_t size() const { return Count; }
        const std::pair<size_t, size_t>& operator[](size_t I) const {
            return I < kInline ? Inline[I] : More[I - kInline];
        }

      private:
        static constexpr size_t kInline = 4;
        std::array<std::pair<size_t, size_t>, kInline> Inline{};
        std::vector<std::pair<size_t, size_t>> More;
        size_t Count = 0;
    };

    std::vector<TChanges> Indexes;

    TChanges* Of(int32_t Position) {
        for (TChanges& Changes : Indexes)
            if (Changes.Position == Position) return &Changes;
        return nullptr;
    }
    TMark Mark() const {
        TMark At;
        for (const TChanges& Changes : Indexes)
            At.Add(Changes.Removed->GetGatheredCount(), Changes.Added->GetGatheredCount());
        return At;
    }
    bool IsEmpty() const {
        for (const TChanges& Changes : Indexes)
            if (Changes.Removed->GetGatheredCount() > 0 || Changes.Added->GetGatheredCount() > 0)
                return false;
        return true;
    }
    void CutTo(const TMark& At) {
        for (size_t I = 0; I < Indexes.size() && I < At.size(); ++I) {
            Indexes[I].Removed->DropGatheredFrom(At[I].first);
            Indexes[I].Added->DropGatheredFrom(At[I].second);
        }
    }
    void Apply(TBVXTableManager& M) {
        for (TChanges& Changes : Indexes) {
            TBVXIndexNavigator& Navigator =
                *M.IndexNavigators[static_cast<size_t>(Changes.Position)];
            // The keys come in key order: most lie on the leaf of the one before.
            TGuardFlag InOrder(Navigator.KeysInOrder);
            auto Remove = [&](TBVXContainedIndexKeyValues& Key, int32_t) {
                Navigator.RemoveKey(Key);
            };
            auto Add = [&](TBVXContainedIndexKeyValues& Key, int32_t Row) {
                Navigator.AddKey(Key, Row);
            };
            // No entry is gathered twice (a statement changes a row once) and
            // no key taken is one left, so the sorts answer true and the two
            // interleave freely: in one pass of key order a leaf gives and
            // takes its keys together, seldom merged or split. Were a sort
            // to answer false, the gathered order serves.
            if (Changes.Removed->Sort() && Changes.Added->Sort()) {
                // Each leaf the changes reach is written once with its share.
                if (!Navigator.ApplySortedChanges(*Changes.Removed, *Changes.Added))
                    TBVXIndexBuilder::ForEachKeyOfBoth(*Changes.Removed, *Changes.Added, Remove,
                                                       Add);
            } else {
                Changes.Removed->ForEachKey(false, Remove);
                Changes.Added->ForEachKey(false, Add);
            }
            Changes.Removed.reset();
            Changes.Added.reset();
        }
    }
};

namespace {

// The index file's current index put back when the scope ends.
class TCurrentIndexKept {
  public:
    explicit TCurrentIndexKept(TBVXIndexManager& AFile)
        : File(AFile), Current(AFile.CurrentIndex) {}
    ~TCurrentIndexKept() { File.SetCurrentIndex(Current); }
    TCurrentIndexKept(const TCurrentIndexKept&) = delete;
    TCurrentIndexKept& operator=(const TCurrentIndexKept&) = delete;

  private:
    TBVXIndexManager& File;
    int32_t Current;
};

// A plain index (no constraint's) whose every column holds whole numbers:
// equal keys have equal images, so the order of its key changes decides
// nothing but page boundaries.
bool DefersKeysOf(TBVXTableManager& M, int32_t Position) {
    TBVXIndex& Index = *M.Table->Indexes->GetItem(Position);
    if (Index.IndexType != itIndex) return false;
    TBVXConstraints* Constraints = M.Table->Constraints.get();
    for (int32_t I = 0; Constraints && I < Constraints->Count; ++I) {
        TBVXConstraint& Constraint = *Constraints->GetItem(I);
        // Only key constraints have an index (a CHECK has none).
        const int32_t Type = Constraint.ConstraintType;
        if (Type != ctPrimaryKey && Type != ctUnique && Type != ctForeignKey) continue;
        if (Constraint.GetIndex() == &Index) return false;
    }
    TBVXContainedIndexKeyValues Key(&Index);
    if (Key.Count() < 1 || Key.Count() != Index.Columns->Count) return false;
    for (int32_t I = 0; I < Key.Count(); ++I) {
        TBVXColumn* Column = Index.Columns->GetItem(I)->GetColumn();
        const int32_t Kind = Key.Values[static_cast<size_t>(I)]->DataType;
        const bool Whole = Kind == DATATYPE_SMALLINT || Kind == DATATYPE_INTEGER ||
                           Kind == DATATYPE_DATE || Kind == DATATYPE_TIME ||
                           Kind == DATATYPE_BIGINT || Kind == DATATYPE_TIMESTAMP;
        if (!Column || !Whole) return false;
    }
    return true;
}

}  // namespace

bool TBVXTableManager::DeferIndexKeyChanges() {
    DeferredKeys.reset();
    const bool Triggers = Table->Triggers && Table->Triggers->Count > 0;
    if (!Opened || !InTransaction() || InTableTransaction() || Triggers || IndexKeysDeferred ||
        Table->WorkingCopy || TBVXPrivateResultWrites::Holds(*this))
        return false;
    auto Changes = std::make_shared<TBVXDeferredKeyChanges>();
    // A builder makes its index the file's current one: the current index
    // stays what the table's cursors left.
    const TCurrentIndexKept Kept(*IndexManager);
    for (int32_t I = 0; I < static_cast<int32_t>(IndexNavigators.size()); ++I) {
        if (!DefersKeysOf(*this, I)) continue;
        TBVXDeferredKeyChanges::TChanges Index;
        Index.Position = I;
        Index.Removed = std::make_unique<TBVXIndexBuilder>(*IndexManager, I);
        Index.Added = std::make_unique<TBVXIndexBuilder>(*IndexManager, I);
        Changes->Indexes.push_back(std::move(Index));
    }
    if (Changes->Indexes.empty()) return false;
    DeferredKeys = std::move(Changes);
    return true;
}

// ---- row writes ----

namespace {

// The header write that publishes a row change: under kind 4, unless the
// table is held exclusively (its blocks wait for a later write).
void PublishRowWrite(TBVXTableManager& M) {
    if (M.HeldExclusively()) return;
    const bool Flush = M.GetSessionManager().GetEngineSession().ForceBufferFlush;
    const bool Taken = M.LockObject(LOCK_WRITE);
    try {
        M.WriteHeaders(Flush);
    } catch (...) {
        if (Taken) M.UnlockObject(LOCK_WRITE);
        throw;
    }
    if (Taken) M.UnlockObject(LOCK_WRITE);
}

// The rowset navigator on the stored row RowNumber (update and delete read
// the old row from it); the row-state test has normally put it there.
void StandOnRow(TBVXTableManager& M, int32_t RowNumber) {
    TBVXRowsetNavigator& Navigator = *M.RowsetNavigator;
    // The row is visited even when the navigator stands on it: a row written
    // since it was read (an update through the rows file, a result's group
    // grown in place) must give its keys as stored now. An unchanged row is
    // not copied again.
    bool Restart = true;
    bool Found = false;
    for (int32_t Tries = 0; Restart && Tries < 3; ++Tries) {
        Restart = false;
        Found = Navigator.SetToRow(RowNumber, Restart);
    }
    if (!Found || Restart || Navigator.CurrentRow->Status() != BVX_ROW_STATUS_USED)
        M.RaiseRowDeletedError();
}

}  // namespace

void TBVXTableManager::ApplyDeferredKeyChanges() {
    // The deferral ends here whatever happens.
    const std::shared_ptr<TBVXDeferredKeyChanges> Changes = std::move(DeferredKeys);
    if (!Changes || Changes->IsEmpty()) return;
    const TCurrentIndexKept Kept(*IndexManager);
    try {
        UnderLock(LOCK_TRANSACTION, [&] {
            BeginFileAccess();
            Changes->Apply(*this);
            PublishRowWrite(*this);
        });
    } catch (...) {
        // The rows hold their new values while part of their keys may not:
        // the transaction can only be rolled back.
        KeyChangesLost = true;
        throw;
    }
}

// Runs Write as one row change: kind 5 around it, the files' change checks
// first, the undo of its blocks and the parent rows given back on failure.
template <class F>
void TBVXTableManager::RunRowWrite(F Write) {
    if (KeyChangesLost) RaiseKeyChangesLost();
    UnderLock(LOCK_TRANSACTION, [&] {
        BeginFileAccess();
        TRowWriteJournal Journal(*this);
        try {
            Write();
            PublishRowWrite(*this);
        } catch (...) {
            Journal.TakeBack();
            try {
                ReleaseParentRows(*this);
            } catch (...) {
                // The write's own failure is the one reported.
            }
            throw;
        }
        // The parent rows stayed locked until the row was written.
        ReleaseParentRows(*this);
    });
}

void TBVXTableManager::PrepareInsertedRow(TBVXRowValues& Values, bool KeepRowID,
                                          int32_t& RowVersion) {
    RowVersion = RowsetManager->NextRowVersion();
    if (!KeepRowID) Values.RowValue(0)->SetAsInteger(RowsetManager->NextRowID());
    SetIdentityValues(Values);
    SetGeneratedValues(Values, true);
    ApplyDefaults(Values);
    CheckConstraints(Values, 0, BVX_CHECK_INSERT, false);
}

void TBVXTableManager::InsertRowValues(TBVXRowValues& Values, int32_t& RowNumber, bool KeepRowID,
                                       int32_t /*ReadAheadHint*/, int32_t& RowVersion) {
    RunRowWrite([&] {
        PrepareInsertedRow(Values, KeepRowID, RowVersion);
        if (!KeepRowID && Table->Published) WritePublishedUpdateEntry(0, Values, BVX_UPDATE_INSERT);
        int32_t Counter = 0;
        RowsetNavigator->InsertRow(RowVersion, Values, Counter, RowNumber);
        const int32_t Indexes =
            IndexKeysDeferred ? 0 : static_cast<int32_t>(IndexNavigators.size());
        for (int32_t I = 0; I < Indexes; ++I) {
            if (IsTextIndex(*this, I)) {
                AddWordKeys(Values, RowNumber, I);
                continue;
            }
            BuildKey(I, Values, true);
            ChangeIndexKey(*this, I, RowNumber, true);
        }
        Values.SetModified(false);
    });
    if (InTransaction()) KeepRowLocked(RowNumber);
}

void TBVXTableManager::UpdateRowValues(TBVXRowValues& Values, int32_t RowNumber,
                                       int32_t /*RowVersion*/) {
    TBVXDeferredKeyChanges* Deferred = DeferredKeys.get();
    TBVXDeferredKeyChanges::TMark Mark;
    if (Deferred) Mark = Deferred->Mark();
    try {
        RunRowWrite([&] {
            StandOnRow(*this, RowNumber);
            SetGeneratedValues(Values, false);
            CheckConstraints(Values, RowNumber, BVX_CHECK_UPDATE, false);
            if (Table->Published) WritePublishedUpdateEntry(RowNumber, Values, BVX_UPDATE_UPDATE);
            for (int32_t I = 0; I < static_cast<int32_t>(IndexNavigators.size()); ++I) {
                if (IsTextIndex(*this, I)) {
                    UpdateWordKeys(Values, RowNumber, I);
                    continue;
                }
                if (!KeyChanged(Values, I)) continue;
                TBVXDeferredKeyChanges::TChanges* Kept = Deferred ? Deferred->Of(I) : nullptr;
                // A kept change takes the key's image from the key buffer
                // itself: its values are the row's, of its columns' kinds.
                TBVXIndexKeyValues& Built = *KeyValues[static_cast<size_t>(I)];
                BuildKey(I, *RowsetNavigator->CurrentValues, true);
                if (Kept)
                    Kept->Removed->Add(Built, RowNumber);
                else
                    ChangeIndexKey(*this, I, RowNumber, false);
                BuildKey(I, Values, true);
                if (Kept)
                    Kept->Added->Add(Built, RowNumber);
                else
                    ChangeIndexKey(*this, I, RowNumber, true);
            }
            int32_t Counter = 0;
            RowsetNavigator->UpdateRow(Values, RowNumber, Counter);
            Values.SetModified(false);
        });
    } catch (...) {
        // The row is as it was: so are the keys kept for it.
        if (Deferred) Deferred->CutTo(Mark);
        throw;
    }
}

void TBVXTableManager::DeleteRowValues(TBVXRowValues& Values, int32_t RowNumber,
                                       int32_t /*RowVersion*/) {
    RunRowWrite([&] {
        StandOnRow(*this, RowNumber);
        // The keys and references are those of the row as stored.
        TBVXRowValues& Stored = *RowsetNavigator->CurrentValues;
        CheckConstraints(Stored, RowNumber, BVX_CHECK_DELETE, false);
        if (Table->Published) WritePublishedUpdateEntry(RowNumber, Values, BVX_UPDATE_DELETE);
        for (int32_t I = 0; I < static_cast<int32_t>(IndexNavigators.size()); ++I) {
            if (IsTextIndex(*this, I)) {
                DeleteWordKeys(Stored, RowNumber, I);
                continue;
            }
            BuildKey(I, Stored, true);
            ChangeIndexKey(*this, I, RowNumber, false);
        }
        int32_t Counter = 0;
        RowsetNavigator->DeleteRow(RowNumber, Counter);
        Values.SetModified(false);
    });
}

// ---- large objects ----

namespace {

// The read lock the caller's change check took.
void ReleaseReadLock(TBVXTableManager& M) {
    if (M.Table->HoldsLock(LOCK_READ)) M.UnlockObject(LOCK_READ);
}

}  // namespace

void TBVXTableManager::ReadBlob(int32_t RowVersion, int32_t FirstBlock, TBVXMemoryStream& Stream,
                                bool Compressed) {
    try {
        if (HasBlobColumns() && BlobManager) {
            if (!Compressed) {
                BlobManager->ReadBlob(RowVersion, FirstBlock, Stream);
            } else {
                BlobBuffer->SetSize(0);
                BlobManager->ReadBlob(RowVersion, FirstBlock, *BlobBuffer);
                Stream.SetSize(0);
                if (BlobBuffer->Size() > 0) {
                    BlobBuffer->SetPosition(0);
                    GetSessionManager().GetCompressionManager().UncompressStream(*BlobBuffer,
                                                                                 Stream);
                }
                Stream.SetPosition(0);
                BlobBuffer->SetSize(0);
            }
        }
    } catch (...) {
        if (BlobBuffer) BlobBuffer->SetSize(0);
        ReleaseReadLock(*this);
        throw;
    }
    ReleaseReadLock(*this);
}

void TBVXTableManager::WriteBlob(int32_t RowVersion, int32_t& FirstBlock, TBVXMemoryStream& Stream,
                                 int32_t CompressionLevel, int32_t& StoredSize) {
    StoredSize = 0;
    if (!HasBlobColumns() || !BlobManager || Stream.Size() == 0) return;
    if (CompressionLevel < 1 || CompressionLevel > 9) {
        BlobManager->WriteBlob(RowVersion, FirstBlock, Stream);
        StoredSize = Stream.Size();
        return;
    }
    TBVXCompressionManager& Compression = GetSessionManager().GetCompressionManager();
    const int32_t Level = Compression.CompressionLevel();
    try {
        BlobBuffer->SetSize(0);
        BlobBuffer->SetPosition(0);
        Stream.SetPosition(0);
        Compression.SetCompressionLevel(CompressionLevel);
        Compression.CompressStream(Stream, *BlobBuffer);
        Compression.SetCompressionLevel(Level);
        BlobBuffer->SetPosition(0);
        BlobManager->WriteBlob(RowVersion, FirstBlock, *BlobBuffer);
        StoredSize = BlobBuffer->Size();
    } catch (...) {
        Compression.SetCompressionLevel(Level);
        BlobBuffer->SetSize(0);
        throw;
    }
    BlobBuffer->SetSize(0);
}

// ---- the whole table ----

bool TBVXTableManager::CheckAllRows(int32_t Kind, const std::string& ProgressText,
                                    const std::string& ErrorFormat) {
    TBVXSessionManager& Session = GetSessionManager().GetEngineSession();
    Session.StatusMessage(ProgressText, false);
    Session.ProgressStart();
    CheckForChanges(false);
    const int32_t PrimaryPosition = Table->Indexes ? Table->Indexes->FindByType(itPrimaryKey) : -1;
    const int32_t Count = RowsetManager->GetBlockCount();
    TBVXRowsetRowValues Values(RowsetManager.get(), Table->Columns.get());
    bool Stopped = false;
    for (int32_t Number = 1; Number <= Count && !Stopped; ++Number) {
        TBVXRowsetRow* Row = GetRow(Number, false);
        if (!Row) continue;
        try {
            if (Row->Status() == BVX_ROW_STATUS_USED) {
                Values.SetRow(Row);
                try {
                    CheckConstraints(Values, Number, Kind, true);
                    // A stored row needs no parent kept locked: the locks its
                    // foreign keys took are given back at once.
                    ReleaseParentRows(*this);
                } catch (const std::exception& Error) {
                    std::string KeyText;
                    if (PrimaryPosition >= 0) {
                        BuildKey(PrimaryPosition, Values, false);
                        KeyText = KeyValuesText(PrimaryPosition);
                    }
                    const auto* Engine = dynamic_cast<const EBVXException*>(&Error);
                    Session.LogMessage(FormatText(
                        ErrorFormat, {KeyText, Engine ? Engine->ErrorMsg : Error.what()}));
                    throw;
                }
            }
        } catch (...) {
            Values.SetRow(nullptr);
            ReleaseRow(Row);
            Session.ProgressFinish();
            throw;
        }
        Values.SetRow(nullptr);
        ReleaseRow(Row);
        if (!Session.ProgressStep(static_cast<int32_t>(static_cast<int64_t>(Number) * 100 / Count)))
            Stopped = true;
    }
    Session.ProgressFinish();
    return !Stopped;
}

bool TBVXTableManager::Empty(bool SkipCheck) {
    if (!SkipCheck) {
        bool Completed = false;
        try {
            Completed = CheckAllRows(BVX_CHECK_DELETE, "Checking constraints",
                                     "The empty could not complete due to an error with the row "
                                     "%s (%s)");
        } catch (...) {
            UnlockObject(LOCK_READ);
            throw;
        }
        UnlockObject(LOCK_READ);
        if (!Completed) return false;
    }
    UnderLock(LOCK_TRANSACTION, [this] {
        UnderLock(LOCK_WRITE, [this] {
            for (TBVXTableFileManager* File : GetFiles()) File->Empty();
            if (!HeldExclusively())
                WriteHeaders(GetSessionManager().GetEngineSession().ForceBufferFlush);
        });
    });
    return true;
}

}  // namespace dbengine
