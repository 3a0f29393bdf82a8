// Bulk build of one index: gathered keys sorted once and written as full
// leaves in key order, then branch levels up to the root.
#include "dbengine/storage/indexbuild.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/values.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/scratchblocks.h"

namespace dbengine {

namespace {

// After the key image a gathered record holds the row ID and the row number.
constexpr int32_t kRecordTail = 8;

size_t At(int32_t I) {
    return static_cast<size_t>(I);
}

int32_t ReadInt(const uint8_t* At) {
    int32_t V = 0;
    std::memcpy(&V, At, 4);
    return V;
}

void AppendInt(std::vector<uint8_t>& To, int32_t V) {
    const auto* Bytes = reinterpret_cast<const uint8_t*>(&V);
    To.insert(To.end(), Bytes, Bytes + 4);
}

// The bytes a build reads or writes of its scratch file at a time.
constexpr size_t kScratchChunk = 256 << 10;

// Records of one size read in order from Count of them at Offset of a
// scratch file, a buffer of them at a time.
class TScratchReader {
  public:
    TScratchReader(int AFd, int64_t AOffset, size_t ACount, size_t ASize, size_t BufferRecords)
        : Fd(AFd),
          Offset(AOffset),
          Left(ACount),
          Size(ASize),
          Buffer(std::max<size_t>(BufferRecords, 1) * ASize) {}

    // The next record (valid until the next call), nullptr at the end or
    // with Error set when the read failed.
    const uint8_t* Next(int& Error) {
        if (At == Held) {
            if (Left == 0) return nullptr;
            const size_t Records = std::min(Left, Buffer.size() / Size);
            Held = Records * Size;
            Error = ReadScratch(Fd, Buffer.data(), Held, Offset);
            if (Error != 0) return nullptr;
            Offset += static_cast<int64_t>(Held);
            Left -= Records;
            At = 0;
        }
        const uint8_t* Record = Buffer.data() + At;
        At += Size;
        return Record;
    }

  private:
    int Fd;
    int64_t Offset;
    size_t Left;
    size_t Size;
    std::vector<uint8_t> Buffer;
    size_t At = 0, Held = 0;
};

// The sort image of a key of whole-number columns (Columns, of at most 8
// bytes with their null indicators, so each of 2 or 4 bytes) as one whole
// number: per column the null indicator, then the value with its sign bit
// flipped, a descending column's bits inverted; read big end first it is
// the sort image.
template <class TColumns>
uint64_t PackedSortKey(const TColumns& Columns, const uint8_t* From) {
    uint64_t Key = 0;
    for (const auto& C : Columns) {
        const int32_t Bits = 8 * C.Width;
        uint64_t Value = 0;
        const bool Present = From[0] != 0;
        if (Present) {
            // The image holds the value little end first, as the machine does.
            if (C.Width == 2) {
                uint16_t Half = 0;
                std::memcpy(&Half, From + 1, 2);
                Value = Half;
            } else {
                uint32_t Word = 0;
                std::memcpy(&Word, From + 1, 4);
                Value = Word;
            }
            Value ^= uint64_t{1} << (Bits - 1);
        }
        uint64_t Field = (uint64_t{Present ? 1u : 0u} << Bits) | Value;
        if (C.Descending) Field ^= (uint64_t{1} << (Bits + 8)) - 1;
        Key = (Key << (Bits + 8)) | Field;
        From += 1 + C.Width;
    }
    return Key;
}

// A key of up to 8 image bytes packed for the sort, with its tie (the row
// ID; the row number in a primary-key index) and its gathered entry.
struct TPackedKey {
    uint64_t Key;
    int32_t Tie;
    uint32_t Entry;
};

bool PackedBefore(const TPackedKey& A, const TPackedKey& B) {
    return A.Key != B.Key ? A.Key < B.Key : A.Tie < B.Tie;
}

// Byte Digit (0: the highest) of the key and tie read as one unsigned
// number of 12 bytes, the tie's sign bit flipped: their order is the
// number's.
constexpr int32_t kPackedDigits = 12;
uint32_t PackedDigit(const TPackedKey& P, int32_t Digit) {
    if (Digit < 8) return static_cast<uint32_t>(P.Key >> (56 - 8 * Digit)) & 0xFF;
    const uint32_t Tie = static_cast<uint32_t>(P.Tie) ^ 0x80000000u;
    return (Tie >> (24 - 8 * (Digit - 8))) & 0xFF;
}

// Sorts [First, Last), alike in the digits above Digit, in place by
// PackedBefore: the range is spread into 256 buckets by the digit (each key
// moved straight to its bucket's next place), and each bucket of two keys or
// more sorted by the next digit; a digit all keys share moves nothing, and
// a few keys are sorted by insertion. Keys alike in key and tie come in no
// particular order.
void SortPackedKeys(TPackedKey* First, TPackedKey* Last, int32_t Digit) {
    constexpr ptrdiff_t kFew = 32;
    for (; Digit < kPackedDigits; ++Digit) {
        if (Last - First < kFew) {
            for (TPackedKey* I = First + 1; I < Last; ++I) {
                const TPackedKey Moved = *I;
                TPackedKey* J = I;
                for (; J > First && PackedBefore(Moved, *(J - 1)); --J) *J = *(J - 1);
                *J = Moved;
            }
            return;
        }
        size_t Count[256] = {};
        for (const TPackedKey* P = First; P < Last; ++P) ++Count[PackedDigit(*P, Digit)];
        if (Count[PackedDigit(*First, Digit)] == static_cast<size_t>(Last - First)) continue;
        TPackedKey* Next[256];
        TPackedKey* End[256];
        TPackedKey* At = First;
        for (int32_t B = 0; B < 256; ++B) {
            Next[B] = At;
            At += Count[B];
            End[B] = At;
        }
        for (int32_t B = 0; B < 256; ++B) {
            while (Next[B] < End[B]) {
                TPackedKey Moved = *Next[B];
                for (uint32_t D = PackedDigit(Moved, Digit); D != static_cast<uint32_t>(B);
                     D = PackedDigit(Moved, Digit))
                    std::swap(Moved, *Next[D]++);
                *Next[B]++ = Moved;
            }
        }
        TPackedKey* From = First;
        for (int32_t B = 0; B < 256; ++B) {
            if (Count[B] > 1) SortPackedKeys(From, From + Count[B], Digit + 1);
            From += Count[B];
        }
        return;
    }
}

}  // namespace

// The scratch file of a build in runs: its sorted runs one after another,
// then the merged stream.
class TBVXIndexBuilder::TRuns {
  public:
    struct TRun {
        int64_t Offset;
        size_t Count;
    };
    TRuns() = default;
    ~TRuns() {
        if (Fd >= 0) close(Fd);
    }
    TRuns(const TRuns&) = delete;
    TRuns& operator=(const TRuns&) = delete;

    int Open(const std::string& Folder) { return OpenScratchFile(Folder, Fd); }
    int WriteAt(const uint8_t* Bytes, size_t Length, int64_t Offset) {
        if (ScratchLimit >= 0 && Offset + static_cast<int64_t>(Length) > ScratchLimit)
            return ENOSPC;
        return WriteScratch(Fd, Bytes, Length, Offset);
    }
    int Append(const std::vector<uint8_t>& Bytes) {
        const int Error = WriteAt(Bytes.data(), Bytes.size(), Size);
        if (Error == 0) Size += static_cast<int64_t>(Bytes.size());
        return Error;
    }

    int Fd = -1;
    int64_t Size = 0;
    std::vector<TRun> List;
    int64_t MergedAt = 0;  // where the merged stream starts
};

// The next key of one run in the merge: its record, and its sort image or
// values to compare by.
struct TBVXIndexBuilder::TRunHead {
    std::unique_ptr<TScratchReader> Reader;
    const uint8_t* Record = nullptr;
    std::vector<uint8_t> SortImage;
    std::unique_ptr<TBVXContainedIndexKeyValues> Key;
};

// One entry of a level being written: a key image (in the level's image
// store), its row ID and what it points to (a row in a leaf, a page above).
struct TBVXIndexBuilder::TLevelEntry {
    size_t ImageAt = 0;
    int32_t RowID = 0;
    int32_t Pointer = 0;
};

// Fills the pages of one level in order. A page is written when the next
// entry would not fit; a key equal to the one before it (same group) adds
// only a pointer entry, unless it starts a new page, where its key entry is
// repeated as a split inside a group leaves it.
class TBVXIndexBuilder::TPagePacker {
  public:
    TPagePacker(TBVXIndexManager& AFile, TBVXIndex& AIndex, uint8_t APageType, bool ADryRun,
                std::vector<uint8_t>& AAboveImages, std::vector<TLevelEntry>& AAbove,
                const std::function<void()>& AAfterPage = {})
        : File(AFile),
          AfterPage(AAfterPage),
          PageType(APageType),
          DryRun(ADryRun),
          Leaf(APageType >= BVX_INDEX_LEAF),
          Primary(AIndex.IndexType == itPrimaryKey),
          ImageSize(GetKeyImageSize(AIndex)),
          KeyEntrySize(ImageSize + (Primary ? 4 : 2)),
          HeaderLength(Leaf ? BVX_INDEX_LEAF_HEADER_LENGTH : BVX_INDEX_BRANCH_HEADER_LENGTH),
          PageSize(AFile.GetBlockSize()),
          AboveImages(AAboveImages),
          Above(AAbove) {}
    ~TPagePacker() {
        // A failed build leaves no page pinned.
        if (Prior) File.ReleaseBlock(Prior);
    }
    TPagePacker(const TPagePacker&) = delete;
    TPagePacker& operator=(const TPagePacker&) = delete;

    void Add(const uint8_t* Image, int32_t RowID, int32_t Pointer, bool Same) {
        bool InGroup = Same && KeyCount > 0 && !Primary;
        const int32_t Needed =
            Primary ? KeyEntrySize : (InGroup ? 0 : KeyEntrySize) + BVX_INDEX_POINTER_ENTRY_SIZE;
        if (KeyCount > 0 && Used() + Needed > PageSize) {
            Flush();
            InGroup = false;
        }
        if (KeyCount == 0) {
            FirstImage.assign(Image, Image + ImageSize);
            FirstRowID = Primary ? 0 : RowID;
        }
        if (Primary) {
            Keys.insert(Keys.end(), Image, Image + ImageSize);
            AppendInt(Keys, Pointer);
            ++KeyCount;
            ++PointerCount;
            return;
        }
        if (InGroup) {
            uint8_t* Count = Keys.data() + Keys.size() - 2;
            uint16_t N = 0;
            std::memcpy(&N, Count, 2);
            ++N;
            std::memcpy(Count, &N, 2);
        } else {
            Keys.insert(Keys.end(), Image, Image + ImageSize);
            const uint16_t One = 1;
            const auto* Bytes = reinterpret_cast<const uint8_t*>(&One);
            Keys.insert(Keys.end(), Bytes, Bytes + 2);
            ++KeyCount;
        }
        AppendInt(Pointers, RowID);
        AppendInt(Pointers, Pointer);
        ++PointerCount;
    }

    // Writes the last page; a level of leaves that took one page makes it
    // the root leaf. The number of pages of the level.
    int32_t Finish() {
        if (KeyCount > 0) Flush();
        if (Prior) {
            if (Pages == 1) Prior->SetPageType(BVX_INDEX_ROOT_LEAF);
            File.ReleaseBlock(Prior);
            Prior = nullptr;
        }
        return Pages;
    }

  private:
    int32_t Used() const {
        return HeaderLength + static_cast<int32_t>(Keys.size() + Pointers.size());
    }

    void Flush() {
        ++Pages;
        if (!DryRun) {
            TBVXIndexPage* Page = File.AllocateBlock(PageType);
            try {
                Page->LoadEntries(Keys.data(), KeyCount, Pointers.data(), PointerCount);
                if (Leaf) {
                    Page->SetPriorLeaf(Prior ? Prior->BlockNumber : 0);
                    if (Prior) Prior->SetLink(Page->BlockNumber);
                }
            } catch (...) {
                File.ReleaseBlock(Page);
                throw;
            }
            TLevelEntry Entry;
            Entry.ImageAt = AboveImages.size();
            Entry.RowID = FirstRowID;
            Entry.Pointer = Page->BlockNumber;
            AboveImages.insert(AboveImages.end(), FirstImage.begin(), FirstImage.end());
            Above.push_back(Entry);
            if (Leaf) {
                // The leaf stays pinned until the next one links back to it.
                if (Prior) File.ReleaseBlock(Prior);
                Prior = Page;
            } else {
                File.ReleaseBlock(Page);
            }
            if (AfterPage) AfterPage();
        }
        Keys.clear();
        Pointers.clear();
        KeyCount = 0;
        PointerCount = 0;
    }

    TBVXIndexManager& File;
    const std::function<void()>& AfterPage;
    uint8_t PageType;
    bool DryRun;
    bool Leaf;
    bool Primary;
    int32_t ImageSize;
    int32_t KeyEntrySize;
    int32_t HeaderLength;
    int32_t PageSize;
    std::vector<uint8_t>& AboveImages;
    std::vector<TLevelEntry>& Above;
    std::vector<uint8_t> Keys, Pointers, FirstImage;
    int32_t KeyCount = 0, PointerCount = 0, FirstRowID = 0, Pages = 0;
    TBVXIndexPage* Prior = nullptr;
};

TBVXIndexBuilder::TBVXIndexBuilder(TBVXIndexManager& AIndexFile, int32_t AIndexNumber)
    : IndexFile(AIndexFile), IndexNumber(AIndexNumber) {
    IndexFile.SetCurrentIndex(IndexNumber);
    Index = IndexFile.GetIndex();
    ImageSize = GetKeyImageSize(*Index);
    RecordSize = ImageSize + kRecordTail;
    Left = std::make_unique<TBVXContainedIndexKeyValues>(Index);
    Right = std::make_unique<TBVXContainedIndexKeyValues>(Index);
}

TBVXIndexBuilder::~TBVXIndexBuilder() = default;

bool TBVXIndexBuilder::IndexIsEmpty() {
    IndexFile.SetCurrentIndex(IndexNumber);
    return IndexFile.GetRootPage() == 0;
}

template <class TWriteImage>
void TBVXIndexBuilder::AddRecord(TWriteImage WriteImage, int32_t RowID, int32_t RowNumber) {
    const size_t At = Records.size();
    const size_t Bytes = static_cast<size_t>(RecordSize);
    size_t RunKeys = 0;
    if (InRuns) {
        // The records grow by doubling up to a run's keys, not beyond.
        RunKeys = std::max<size_t>(static_cast<size_t>(RunBudget) / BytesPerKey(), 1);
        if (At + Bytes > Records.capacity())
            Records.reserve(std::min(std::max(Records.capacity() * 2, 64 * Bytes),
                                     std::max(RunKeys * Bytes, At + Bytes)));
    }
    Records.resize(At + Bytes);
    uint8_t* Record = Records.data() + At;
    WriteImage(Record);
    std::memcpy(Record + ImageSize, &RowID, 4);
    std::memcpy(Record + ImageSize + 4, &RowNumber, 4);
    if (InRuns && GetGatheredCount() >= RunKeys) WriteRun();
}

void TBVXIndexBuilder::Add(TBVXIndexKeyValues& Key, int32_t RowNumber) {
    AddRecord([&](uint8_t* Record) { Key.WriteImage(Record); }, Key.GetRowID(), RowNumber);
}

void TBVXIndexBuilder::AddImage(const uint8_t* Image, int32_t RowID, int32_t RowNumber) {
    AddRecord([&](uint8_t* Record) { std::memcpy(Record, Image, static_cast<size_t>(ImageSize)); },
              RowID, RowNumber);
}

size_t TBVXIndexBuilder::BytesPerKey() {
    // The record and its place in Order; keys that sort as bytes take their
    // packed form (up to 8 bytes) or their sort image beside it.
    size_t Bytes = static_cast<size_t>(RecordSize) + 4;
    if (SortsAsBytes()) Bytes += ImageSize <= 8 ? 16 : static_cast<size_t>(ImageSize);
    return Bytes;
}

void TBVXIndexBuilder::CheckScratch(int Error, const char* Action) {
    if (Error == 0) return;
    ScratchError = true;
    IndexFile.RaiseSpillError(Action, Error);
}

void TBVXIndexBuilder::WriteRun() {
    const size_t Count = GetGatheredCount();
    if (Count == 0) return;
    if (!Runs) {
        Runs = std::make_unique<TRuns>();
        CheckScratch(Runs->Open(IndexFile.GetSessionManager().GetSettings().TempTablesPath()),
                     "create");
    }
    SortGathered(nullptr);
    std::vector<uint8_t>().swap(SortKeys);
    const int64_t Offset = Runs->Size;
    const size_t Size = static_cast<size_t>(RecordSize);
    std::vector<uint8_t> Out;
    Out.reserve(std::max(kScratchChunk / Size, size_t{1}) * Size);
    for (const uint32_t Entry : Order) {
        Out.insert(Out.end(), Image(Entry), Image(Entry) + Size);
        if (Out.size() + Size > Out.capacity()) {
            CheckScratch(Runs->Append(Out), "write");
            Out.clear();
        }
    }
    if (!Out.empty()) CheckScratch(Runs->Append(Out), "write");
    Runs->List.push_back({Offset, Count});
    Records.clear();
    Order.clear();
}

void TBVXIndexBuilder::DropGatheredFrom(size_t Count) {
    if (Count < GetGatheredCount()) Records.resize(Count * static_cast<size_t>(RecordSize));
}

void TBVXIndexBuilder::ReadSorted(size_t At) {
    const uint32_t Entry = Order[At];
    Left->ReadImage(Image(Entry));
    Left->RowID = RowIDOf(Entry);
}

void TBVXIndexBuilder::ForEachKeyOfBoth(TBVXIndexBuilder& First, TBVXIndexBuilder& Second,
                                        const TUseKey& UseFirst, const TUseKey& UseSecond) {
    const size_t FirstCount = First.Order.size(), SecondCount = Second.Order.size();
    const bool Primary = First.Index->IndexType == itPrimaryKey;
    size_t I = 0, J = 0;
    if (I < FirstCount) First.ReadSorted(I);
    if (J < SecondCount) Second.ReadSorted(J);
    while (I < FirstCount || J < SecondCount) {
        bool TakeFirst = J >= SecondCount;
        if (I < FirstCount && J < SecondCount) {
            int32_t C = First.Left->Compare(*Second.Left, 0, false);
            if (C == 0 && !Primary)
                C = First.Left->RowID < Second.Left->RowID
                        ? -1
                        : (First.Left->RowID > Second.Left->RowID ? 1 : 0);
            TakeFirst = C <= 0;
        }
        if (TakeFirst) {
            UseFirst(*First.Left, First.RowNumberOf(First.Order[I]));
            if (++I < FirstCount) First.ReadSorted(I);
        } else {
            UseSecond(*Second.Left, Second.RowNumberOf(Second.Order[J]));
            if (++J < SecondCount) Second.ReadSorted(J);
        }
    }
}

void TBVXIndexBuilder::ForEachKey(bool Sorted, const TUseKey& Use) {
    const size_t Count = Sorted ? Order.size() : GetGatheredCount();
    for (size_t I = 0; I < Count; ++I) {
        const uint32_t Entry = Sorted ? Order[I] : static_cast<uint32_t>(I);
        Left->ReadImage(Image(Entry));
        Left->RowID = RowIDOf(Entry);
        Use(*Left, RowNumberOf(Entry));
    }
}

const uint8_t* TBVXIndexBuilder::Image(uint32_t Entry) const {
    return Records.data() + static_cast<size_t>(Entry) * static_cast<size_t>(RecordSize);
}

int32_t TBVXIndexBuilder::RowIDOf(uint32_t Entry) const {
    return ReadInt(Image(Entry) + ImageSize);
}

int32_t TBVXIndexBuilder::RowNumberOf(uint32_t Entry) const {
    return ReadInt(Image(Entry) + ImageSize + 4);
}

int32_t TBVXIndexBuilder::CompareImages(const uint8_t* A, const uint8_t* B) {
    if (!ComparesOnSlots()) {
        Left->ReadImage(A);
        Right->ReadImage(B);
        return Left->Compare(*Right, 0, false);
    }
    // As the key values compare: NULL first, text under the column's
    // collation, bytes as bytes, numbers as numbers; a descending column
    // the other way round.
    for (const TSlotColumn& Column : SlotColumns) {
        const bool NullA = A[0] == 0, NullB = B[0] == 0;
        const uint8_t* DatumA = A + 1;
        const uint8_t* DatumB = B + 1;
        A += Column.Width + 1;
        B += Column.Width + 1;
        int32_t C = 0;
        if (NullA || NullB) {
            C = NullA == NullB ? 0 : (NullA ? -1 : 1);
        } else if (Column.Kind == TSlotColumn::Whole) {
            int64_t X = 0, Y = 0;
            if (Column.Width == 2) {
                int16_t V = 0, W = 0;
                std::memcpy(&V, DatumA, 2);
                std::memcpy(&W, DatumB, 2);
                X = V, Y = W;
            } else if (Column.Width == 4) {
                int32_t V = 0, W = 0;
                std::memcpy(&V, DatumA, 4);
                std::memcpy(&W, DatumB, 4);
                X = V, Y = W;
            } else {
                std::memcpy(&X, DatumA, 8);
                std::memcpy(&Y, DatumB, 8);
            }
            C = X < Y ? -1 : (X > Y ? 1 : 0);
        } else {
            int32_t LengthA = Column.Width, LengthB = Column.Width;
            if (Column.Variable) {
                uint16_t WordA = 0, WordB = 0;
                std::memcpy(&WordA, DatumA, 2);
                std::memcpy(&WordB, DatumB, 2);
                LengthA = std::min<int32_t>(WordA, Column.Width - 2);
                LengthB = std::min<int32_t>(WordB, Column.Width - 2);
                DatumA += 2;
                DatumB += 2;
            }
            C = Column.Kind == TSlotColumn::Text
                    ? CompareCollatedChars(Column.Collation, reinterpret_cast<const char*>(DatumA),
                                           LengthA, reinterpret_cast<const char*>(DatumB), LengthB,
                                           0, false)
                    : CompareByteBuffers(DatumA, LengthA, DatumB, LengthB);
        }
        if (C != 0) return Column.Descending ? -C : C;
    }
    return 0;
}

bool TBVXIndexBuilder::ComparesOnSlots() {
    if (SlotColumnsMade) return !SlotColumns.empty();
    SlotColumnsMade = true;
    if (Index->IndexType == itTextIndex) return false;
    std::vector<TSlotColumn> Columns;
    int32_t Size = 0;
    for (int32_t I = 0; I < Left->Count(); ++I) {
        TBVXIndexColumn& Column = *Index->Columns->GetItem(I);
        const TBVXValue& Value = *Left->Values[static_cast<size_t>(I)];
        const int32_t Width = Column.GetColumn() ? Column.GetColumn()->StorageSize : 0;
        const bool Variable = Value.SubType == SUBTYPE_VARIABLE;
        TSlotColumn Slot{TSlotColumn::Whole, Variable, Column.Descending, Width,
                         Left->GetKeyCollation(I)};
        if (Value.DataType == DATATYPE_CHAR || Value.DataType == DATATYPE_BYTE) {
            Slot.Kind = Value.DataType == DATATYPE_CHAR ? TSlotColumn::Text : TSlotColumn::Bytes;
            if (Variable && Width < 2) return false;
        } else if (Value.DataType != DATATYPE_SMALLINT && Value.DataType != DATATYPE_INTEGER &&
                   Value.DataType != DATATYPE_BIGINT) {
            return false;
        } else if (Width != 2 && Width != 4 && Width != 8) {
            return false;
        }
        Columns.push_back(Slot);
        Size += 1 + Width;
    }
    if (Size != ImageSize) return false;
    SlotColumns = std::move(Columns);
    return true;
}

bool TBVXIndexBuilder::AllNull(const uint8_t* Key) {
    Left->ReadImage(Key);
    for (int32_t I = 0; I < Left->Count(); ++I)
        if (!Left->Values[static_cast<size_t>(I)]->IsNull()) return false;
    return true;
}

bool TBVXIndexBuilder::SortsAsBytes() {
    if (SortColumnsMade) return !SortColumns.empty();
    SortColumnsMade = true;
    if (Index->IndexType == itTextIndex) return false;
    std::vector<TSortColumn> Columns;
    int32_t Size = 0;
    for (int32_t I = 0; I < Left->Count(); ++I) {
        TBVXIndexColumn& Column = *Index->Columns->GetItem(I);
        const int32_t Width = Column.GetColumn() ? Column.GetColumn()->StorageSize : 0;
        const int32_t Kind = Left->Values[At(I)]->DataType;
        const bool Integral = Kind == DATATYPE_SMALLINT || Kind == DATATYPE_INTEGER ||
                              Kind == DATATYPE_DATE || Kind == DATATYPE_TIME ||
                              Kind == DATATYPE_BIGINT || Kind == DATATYPE_TIMESTAMP;
        if (!Integral || (Width != 2 && Width != 4 && Width != 8)) return false;
        Columns.push_back({Width, Column.Descending});
        Size += 1 + Width;
    }
    if (Size != ImageSize) return false;
    SortColumns = std::move(Columns);
    return true;
}

void TBVXIndexBuilder::WriteSortImage(const uint8_t* From, uint8_t* To) const {
    if (ImageSize <= 8) {
        // A key of up to 8 bytes is made as one whole number, its bytes
        // then stored big end first.
        const uint64_t Key =
            __builtin_bswap64(PackedSortKey(SortColumns, From) << (64 - 8 * ImageSize));
        std::memcpy(To, &Key, static_cast<size_t>(ImageSize));
        return;
    }
    for (const TSortColumn& C : SortColumns) {
        // The null indicator first (NULL sorts low), then the value big
        // end first with its sign bit flipped; a descending column takes
        // every byte inverted.
        const bool Present = From[0] != 0;
        To[0] = Present ? 1 : 0;
        if (Present) {
            for (int32_t B = 0; B < C.Width; ++B) To[1 + B] = From[C.Width - B];
            To[1] ^= 0x80;
        } else {
            std::memset(To + 1, 0, static_cast<size_t>(C.Width));
        }
        if (C.Descending)
            for (int32_t B = 0; B <= C.Width; ++B) To[B] = static_cast<uint8_t>(~To[B]);
        From += 1 + C.Width;
        To += 1 + C.Width;
    }
}

bool TBVXIndexBuilder::MakeSortKeys() {
    if (!SortsAsBytes()) return false;
    const size_t Count = Records.size() / static_cast<size_t>(RecordSize);
    SortKeys.assign(Count * static_cast<size_t>(ImageSize), 0);
    for (size_t E = 0; E < Count; ++E)
        WriteSortImage(Image(static_cast<uint32_t>(E)),
                       SortKeys.data() + E * static_cast<size_t>(ImageSize));
    return true;
}

int32_t TBVXIndexBuilder::CompareEntries(uint32_t A, uint32_t B) {
    if (SortKeys.empty()) return CompareImages(Image(A), Image(B));
    const size_t Size = static_cast<size_t>(ImageSize);
    const int32_t C = std::memcmp(SortKeys.data() + A * Size, SortKeys.data() + B * Size, Size);
    return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

void TBVXIndexBuilder::SortGathered(std::vector<uint8_t>* SameKeyAsPrior) {
    const size_t Count = GetGatheredCount();
    Order.resize(Count);
    for (size_t I = 0; I < Count; ++I) Order[I] = static_cast<uint32_t>(I);
    const bool Primary = Index->IndexType == itPrimaryKey;
    // Whole-number keys of up to 8 bytes sort as numbers, side by side with
    // their tie (the row ID; the row number in a primary-key index) in one
    // array of 16 bytes a key. Entries alike in key and tie are refused
    // after the sort in whichever order they come (no text index sorts here).
    if (SortsAsBytes() && ImageSize <= 8) {
        std::vector<TPackedKey> Packed(Count);
        for (size_t E = 0; E < Count; ++E) {
            const uint32_t Entry = static_cast<uint32_t>(E);
            Packed[E] = {PackedSortKey(SortColumns, Image(Entry)),
                         Primary ? RowNumberOf(Entry) : RowIDOf(Entry), Entry};
        }
        // Keys gathered in their order already (a query result written in
        // the order of the index it is walked by) are not sorted again.
        if (!std::is_sorted(Packed.begin(), Packed.end(), PackedBefore))
            SortPackedKeys(Packed.data(), Packed.data() + Count, 0);
        if (SameKeyAsPrior) SameKeyAsPrior->resize(Count);
        for (size_t I = 0; I < Count; ++I) {
            Order[I] = Packed[I].Entry;
            if (SameKeyAsPrior)
                (*SameKeyAsPrior)[I] = I > 0 && Packed[I - 1].Key == Packed[I].Key ? 1 : 0;
        }
        return;
    }
    // Other keys of whole numbers sort as bytes; the rest through their values.
    if (!MakeSortKeys()) SortKeys.clear();
    const auto Before = [&](uint32_t A, uint32_t B) {
        const int32_t C = CompareEntries(A, B);
        if (C != 0) return C < 0;
        if (Primary) return RowNumberOf(A) < RowNumberOf(B);
        const int32_t RowA = RowIDOf(A), RowB = RowIDOf(B);
        if (RowA != RowB) return RowA < RowB;
        return RowNumberOf(A) < RowNumberOf(B);
    };
    if (!std::is_sorted(Order.begin(), Order.end(), Before))
        std::sort(Order.begin(), Order.end(), Before);
}

bool TBVXIndexBuilder::Sort() {
    if (Runs) return MergeRuns();
    const size_t Count = GetGatheredCount();
    const bool Primary = Index->IndexType == itPrimaryKey;
    std::vector<uint8_t> SameKeyAsPrior;
    SortGathered(&SameKeyAsPrior);
    const bool Text = Index->IndexType == itTextIndex;
    const bool Unique = Index->IndexType == itUnique;
    SameAsPrior.assign(Count, 0);
    size_t Kept = 0;
    for (size_t I = 0; I < Count; ++I) {
        const uint32_t Entry = Order[I];
        bool Same = false;
        if (Kept > 0) {
            const uint32_t Prior = Order[Kept - 1];
            // Packed keys are never those of a text index: nothing was
            // dropped, so the prior kept entry is the prior position.
            Same =
                SameKeyAsPrior.empty() ? CompareEntries(Prior, Entry) == 0 : SameKeyAsPrior[I] != 0;
            if (Same) {
                if (Primary || (Unique && !AllNull(Image(Entry)))) return false;
                if (RowIDOf(Prior) == RowIDOf(Entry)) {
                    // The same word of the same row goes in once; any other
                    // repeated entry is left to the one-by-one inserts.
                    if (Text && RowNumberOf(Prior) == RowNumberOf(Entry)) continue;
                    return false;
                }
            }
        }
        Order[Kept] = Entry;
        SameAsPrior[Kept] = Same ? 1 : 0;
        ++Kept;
    }
    Order.resize(Kept);
    SameAsPrior.resize(Kept);
    std::vector<uint8_t>().swap(SortKeys);
    return true;
}

bool TBVXIndexBuilder::MergeRuns() {
    WriteRun();
    std::vector<uint8_t>().swap(Records);
    std::vector<uint32_t>().swap(Order);
    const bool Primary = Index->IndexType == itPrimaryKey;
    const bool Text = Index->IndexType == itTextIndex;
    const bool Unique = Index->IndexType == itUnique;
    const bool Bytes = SortsAsBytes();
    // Keys of text, bytes and whole numbers compare on their images' slots,
    // as the runs were sorted; only other keys are read into values.
    const bool Slots = !Bytes && ComparesOnSlots();
    const size_t Size = static_cast<size_t>(RecordSize);
    const size_t ImageBytes = static_cast<size_t>(ImageSize);
    // The budget shared by the runs' buffers and the merged stream's.
    const size_t Buffers = Runs->List.size() + 1;
    const size_t BufferRecords = std::clamp<size_t>(static_cast<size_t>(RunBudget) / Buffers / Size,
                                                    16, kScratchChunk / Size);
    std::vector<TRunHead> Heads(Runs->List.size());
    auto Advance = [&](TRunHead& Head) {
        int Error = 0;
        Head.Record = Head.Reader->Next(Error);
        CheckScratch(Error, "read");
        if (!Head.Record) return false;
        if (Bytes)
            WriteSortImage(Head.Record, Head.SortImage.data());
        else if (!Slots)
            Head.Key->ReadImage(Head.Record);
        return true;
    };
    auto SameKey = [&](const TRunHead& A, const TRunHead& B) {
        if (Bytes) return std::memcmp(A.SortImage.data(), B.SortImage.data(), ImageBytes);
        if (Slots) return CompareImages(A.Record, B.Record);
        return A.Key->Compare(*B.Key, 0, false);
    };
    // The merge's order: the key, then a primary key's row number, else the
    // row ID and row number, as the sort of keys in memory.
    auto Before = [&](const TRunHead& A, const TRunHead& B) {
        if (const int32_t C = SameKey(A, B); C != 0) return C < 0;
        const int32_t RowA = ReadInt(A.Record + ImageBytes), RowB = ReadInt(B.Record + ImageBytes);
        if (!Primary && RowA != RowB) return RowA < RowB;
        return ReadInt(A.Record + ImageBytes + 4) < ReadInt(B.Record + ImageBytes + 4);
    };
    // A heap of the runs with the first next key on top.
    const auto Later = [&](size_t A, size_t B) { return Before(Heads[B], Heads[A]); };
    std::vector<size_t> Heap;
    for (size_t R = 0; R < Heads.size(); ++R) {
        TRunHead& Head = Heads[R];
        const TRuns::TRun& Run = Runs->List[R];
        Head.Reader =
            std::make_unique<TScratchReader>(Runs->Fd, Run.Offset, Run.Count, Size, BufferRecords);
        if (Bytes)
            Head.SortImage.resize(ImageBytes);
        else if (!Slots)
            Head.Key = std::make_unique<TBVXContainedIndexKeyValues>(Index);
        if (Advance(Head)) Heap.push_back(R);
    }
    std::make_heap(Heap.begin(), Heap.end(), Later);
    // The merged stream: each kept key's record and whether its key equals
    // the one before. A group of equal keys is loaded with the image of its
    // first row in the rows file: its first record takes that image when
    // the group ends.
    const size_t Merged = Size + 1;
    std::vector<uint8_t> Out;
    Out.reserve(BufferRecords * Merged);
    Runs->MergedAt = Runs->Size;
    MergedCount = 0;
    // The key kept last: its sort image, its values, or a copy of its image
    // (its record goes when its run's reader reads on).
    TRunHead Prior;
    std::vector<uint8_t> PriorImage(Slots ? ImageBytes : 0);
    if (Bytes)
        Prior.SortImage.resize(ImageBytes);
    else if (Slots)
        Prior.Record = PriorImage.data();
    else
        Prior.Key = std::make_unique<TBVXContainedIndexKeyValues>(Index);
    int32_t PriorRowID = 0, PriorRow = 0;
    int64_t GroupAt = 0;
    int32_t GroupFirstRow = 0, GroupLeastRow = 0;
    std::vector<uint8_t> GroupImage(ImageBytes);
    auto EndGroup = [&] {
        if (MergedCount == 0 || GroupLeastRow == GroupFirstRow) return;
        if (GroupAt >= Runs->Size)
            std::memcpy(Out.data() + (GroupAt - Runs->Size), GroupImage.data(), ImageBytes);
        else
            CheckScratch(Runs->WriteAt(GroupImage.data(), ImageBytes, GroupAt), "write");
    };
    while (!Heap.empty()) {
        std::pop_heap(Heap.begin(), Heap.end(), Later);
        TRunHead& Head = Heads[Heap.back()];
        const uint8_t* Record = Head.Record;
        const int32_t RowID = ReadInt(Record + ImageBytes), Row = ReadInt(Record + ImageBytes + 4);
        bool Same = false, Skip = false;
        if (MergedCount > 0 && SameKey(Prior, Head) == 0) {
            Same = true;
            if (Primary || (Unique && !AllNull(Record))) return false;
            if (PriorRowID == RowID) {
                // The same word of the same row goes in once; any other
                // repeated entry is left to the one-by-one inserts.
                if (!Text || PriorRow != Row) return false;
                Skip = true;
            }
        }
        if (!Skip) {
            if (!Same) {
                EndGroup();
                GroupAt = Runs->Size + static_cast<int64_t>(Out.size());
                GroupFirstRow = GroupLeastRow = Row;
            }
            if (!Same || Row < GroupLeastRow) {
                GroupLeastRow = Row;
                std::memcpy(GroupImage.data(), Record, ImageBytes);
            }
            Out.insert(Out.end(), Record, Record + Size);
            Out.push_back(Same ? 1 : 0);
            ++MergedCount;
            PriorRowID = RowID;
            PriorRow = Row;
            if (Bytes)
                std::swap(Prior.SortImage, Head.SortImage);
            else if (Slots)
                std::memcpy(PriorImage.data(), Record, ImageBytes);
            else
                std::swap(Prior.Key, Head.Key);
            if (Out.size() + Merged > Out.capacity()) {
                CheckScratch(Runs->Append(Out), "write");
                Out.clear();
            }
        }
        if (Advance(Head))
            std::push_heap(Heap.begin(), Heap.end(), Later);
        else
            Heap.pop_back();
    }
    EndGroup();
    if (!Out.empty()) CheckScratch(Runs->Append(Out), "write");
    return true;
}

void TBVXIndexBuilder::ForEachMerged(const TUseLoaded& Use) {
    const size_t Size = static_cast<size_t>(RecordSize);
    TScratchReader Reader(Runs->Fd, Runs->MergedAt, MergedCount, Size + 1,
                          kScratchChunk / (Size + 1));
    std::vector<uint8_t> GroupImage(static_cast<size_t>(ImageSize));
    for (;;) {
        int Error = 0;
        const uint8_t* Record = Reader.Next(Error);
        CheckScratch(Error, "read");
        if (!Record) return;
        const bool Same = Record[Size] != 0;
        if (!Same) std::memcpy(GroupImage.data(), Record, GroupImage.size());
        Use(GroupImage.data(), ReadInt(Record + ImageSize), ReadInt(Record + ImageSize + 4), Same);
    }
}

void TBVXIndexBuilder::Load() {
    IndexFile.SetCurrentIndex(IndexNumber);
    if (GetKeyCount() == 0) return;
    // Leaves. A group of equal keys is stored with the image of its first
    // row in the rows file, as one-by-one inserts in row order keep it.
    std::vector<uint8_t> Images;
    std::vector<TLevelEntry> Level;
    int32_t Pages = 0;
    // The pages written since the cache was last flushed.
    int32_t Unflushed = 0;
    const int32_t CachePages = IndexFile.GetBufferCount();
    std::function<void()> AfterPage;
    if (FlushWrites)
        AfterPage = [&] {
            if (++Unflushed < CachePages) return;
            Unflushed = 0;
            FlushWrites();
            IndexFile.SetCurrentIndex(IndexNumber);
        };
    {
        TPagePacker Leaves(IndexFile, *Index, BVX_INDEX_LEAF, false, Images, Level, AfterPage);
        if (Runs) {
            ForEachMerged([&](const uint8_t* GroupImage, int32_t RowID, int32_t Row, bool Same) {
                Leaves.Add(GroupImage, RowID, Row, Same);
            });
        } else {
            const uint8_t* GroupImage = nullptr;
            for (size_t I = 0; I < Order.size(); ++I) {
                const uint32_t Entry = Order[I];
                if (!SameAsPrior[I]) {
                    uint32_t First = Entry;
                    for (size_t J = I + 1; J < Order.size() && SameAsPrior[J]; ++J)
                        if (RowNumberOf(Order[J]) < RowNumberOf(First)) First = Order[J];
                    GroupImage = Image(First);
                }
                Leaves.Add(GroupImage, RowIDOf(Entry), RowNumberOf(Entry), SameAsPrior[I] != 0);
            }
        }
        Pages = Leaves.Finish();
    }
    // Branch levels, each over the first keys of the pages below it, until
    // one page holds them all: that page is the root.
    while (Pages > 1) {
        std::vector<uint8_t> UpperImages;
        std::vector<TLevelEntry> Upper;
        auto Pack = [&](TPagePacker& Packer) {
            for (size_t I = 0; I < Level.size(); ++I) {
                const uint8_t* At = Images.data() + Level[I].ImageAt;
                const bool Same =
                    I > 0 && CompareImages(Images.data() + Level[I - 1].ImageAt, At) == 0;
                Packer.Add(At, Level[I].RowID, Level[I].Pointer, Same);
            }
            return Packer.Finish();
        };
        int32_t Count = 0;
        {
            TPagePacker Trial(IndexFile, *Index, BVX_INDEX_BRANCH, true, UpperImages, Upper);
            Count = Pack(Trial);
        }
        TPagePacker Branches(IndexFile, *Index,
                             Count == 1 ? BVX_INDEX_ROOT_BRANCH : BVX_INDEX_BRANCH, false,
                             UpperImages, Upper, AfterPage);
        Pages = Pack(Branches);
        Images = std::move(UpperImages);
        Level = std::move(Upper);
    }
    IndexFile.SetRootPage(Level.front().Pointer);
}

void TBVXIndexBuilder::MarkMissing(TBVXIndexNavigator& Walk, std::vector<uint8_t>& Missing) {
    const bool Primary = Index->IndexType == itPrimaryKey;
    const size_t Count = static_cast<size_t>(GetKeyCount());
    // The sorted keys one after another: in memory, or read from the merged
    // stream of a build in runs (each record begins as a gathered one).
    std::unique_ptr<TScratchReader> Reader;
    if (Runs)
        Reader =
            std::make_unique<TScratchReader>(Runs->Fd, Runs->MergedAt, MergedCount, RecordSize + 1u,
                                             kScratchChunk / (RecordSize + 1u));
    const uint8_t* Record = nullptr;
    size_t Next = 0, RecordAt = Count;
    auto Fetch = [&] {
        if (RecordAt == Next) return;
        if (Reader) {
            int Error = 0;
            Record = Reader->Next(Error);
            CheckScratch(Error, "read");
        } else {
            Record = Image(Order[Next]);
        }
        RecordAt = Next;
    };
    auto MarkRecord = [&] { Missing[At(ReadInt(Record + ImageSize + 4))] = 1; };
    bool Restart = false;
    if (Walk.First(Restart)) {
        while (!Restart && !Walk.FEOF && Next < Count) {
            TBVXIndexKey& Key = *Walk.PositionKey;
            Key.ReadValues();
            // Gathered keys below the index's key are missing from it; one
            // equal to it (values and row ID) is held when it points at
            // the key's row.
            while (Next < Count) {
                Fetch();
                Left->ReadImage(Record);
                int32_t C = Left->Compare(Key, 0, false);
                if (C == 0 && !Primary) {
                    const int32_t RowID = ReadInt(Record + ImageSize);
                    C = RowID < Key.RowID ? -1 : (RowID > Key.RowID ? 1 : 0);
                }
                if (C > 0) break;
                if (C < 0 || ReadInt(Record + ImageSize + 4) != Walk.GetRowID()) MarkRecord();
                ++Next;
                if (C == 0) break;
            }
            Walk.Next(Restart);
        }
    }
    if (Restart) IndexFile.RaiseCorrupt("The index changed during its walk");
    for (; Next < Count; ++Next) {
        Fetch();
        MarkRecord();
    }
}

}  // namespace dbengine
