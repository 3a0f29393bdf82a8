// Bulk build of one index: gathered keys sorted once and written as full
// leaves in key order, then branch levels up to the root.
#include "dbengine/storage/indexbuild.h"

#include <algorithm>
#include <cstring>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/foundation/values.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"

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

}  // namespace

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
                std::vector<uint8_t>& AAboveImages, std::vector<TLevelEntry>& AAbove)
        : File(AFile),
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
        }
        Keys.clear();
        Pointers.clear();
        KeyCount = 0;
        PointerCount = 0;
    }

    TBVXIndexManager& File;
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

void TBVXIndexBuilder::Add(TBVXIndexKeyValues& Key, int32_t RowNumber) {
    const size_t At = Records.size();
    Records.resize(At + static_cast<size_t>(RecordSize));
    uint8_t* Record = Records.data() + At;
    Key.WriteImage(Record);
    const int32_t RowID = Key.GetRowID();
    std::memcpy(Record + ImageSize, &RowID, 4);
    std::memcpy(Record + ImageSize + 4, &RowNumber, 4);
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
    Left->ReadImage(A);
    Right->ReadImage(B);
    return Left->Compare(*Right, 0, false);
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

bool TBVXIndexBuilder::Sort() {
    const size_t Count = Records.size() / static_cast<size_t>(RecordSize);
    Order.resize(Count);
    for (size_t I = 0; I < Count; ++I) Order[I] = static_cast<uint32_t>(I);
    const bool Primary = Index->IndexType == itPrimaryKey;
    // Keys of whole numbers sort as bytes; others through their values.
    if (!MakeSortKeys()) SortKeys.clear();
    // Sort keys of up to 8 bytes sort as numbers, side by side with their
    // tie (the row ID; the row number in a primary-key index) in one array of
    // 16 bytes a key. Entries alike in key and tie are refused below in
    // whichever order they come (no text index sorts here).
    std::vector<uint8_t> SameKeyAsPrior;
    if (!SortKeys.empty() && ImageSize <= 8) {
        struct TPacked {
            uint64_t Key;
            int32_t Tie;
            uint32_t Entry;
        };
        std::vector<TPacked> Packed(Count);
        for (size_t E = 0; E < Count; ++E) {
            const uint8_t* Bytes = SortKeys.data() + E * static_cast<size_t>(ImageSize);
            uint64_t Key = 0;
            for (int32_t B = 0; B < ImageSize; ++B) Key = (Key << 8) | Bytes[B];
            const uint32_t Entry = static_cast<uint32_t>(E);
            Packed[E] = {Key, Primary ? RowNumberOf(Entry) : RowIDOf(Entry), Entry};
        }
        std::vector<uint8_t>().swap(SortKeys);
        // Keys gathered in their order already (a query result written in
        // the order of the index it is walked by) are not sorted again.
        const auto Before = [](const TPacked& A, const TPacked& B) {
            return A.Key != B.Key ? A.Key < B.Key : A.Tie < B.Tie;
        };
        if (!std::is_sorted(Packed.begin(), Packed.end(), Before))
            std::sort(Packed.begin(), Packed.end(), Before);
        SameKeyAsPrior.resize(Count);
        for (size_t I = 0; I < Count; ++I) {
            Order[I] = Packed[I].Entry;
            SameKeyAsPrior[I] = I > 0 && Packed[I - 1].Key == Packed[I].Key ? 1 : 0;
        }
    } else {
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

void TBVXIndexBuilder::Load() {
    IndexFile.SetCurrentIndex(IndexNumber);
    if (Order.empty()) return;
    // Leaves. A group of equal keys is stored with the image of its first
    // row in the rows file, as one-by-one inserts in row order keep it.
    std::vector<uint8_t> Images;
    std::vector<TLevelEntry> Level;
    int32_t Pages = 0;
    {
        TPagePacker Leaves(IndexFile, *Index, BVX_INDEX_LEAF, false, Images, Level);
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
                             UpperImages, Upper);
        Pages = Pack(Branches);
        Images = std::move(UpperImages);
        Level = std::move(Upper);
    }
    IndexFile.SetRootPage(Level.front().Pointer);
}

void TBVXIndexBuilder::MarkMissing(TBVXIndexNavigator& Walk, std::vector<uint8_t>& Missing) {
    const bool Primary = Index->IndexType == itPrimaryKey;
    const size_t Count = Order.size();
    size_t Next = 0;
    auto MarkEntry = [&](uint32_t Entry) { Missing[At(RowNumberOf(Entry))] = 1; };
    bool Restart = false;
    if (Walk.First(Restart)) {
        while (!Restart && !Walk.FEOF && Next < Count) {
            TBVXIndexKey& Key = *Walk.PositionKey;
            Key.ReadValues();
            // Gathered keys below the index's key are missing from it; one
            // equal to it (values and row ID) is held when it points at
            // the key's row.
            while (Next < Count) {
                const uint32_t Entry = Order[Next];
                Left->ReadImage(Image(Entry));
                int32_t C = Left->Compare(Key, 0, false);
                if (C == 0 && !Primary) {
                    const int32_t RowID = RowIDOf(Entry);
                    C = RowID < Key.RowID ? -1 : (RowID > Key.RowID ? 1 : 0);
                }
                if (C > 0) break;
                if (C < 0 || RowNumberOf(Entry) != Walk.GetRowID()) MarkEntry(Entry);
                ++Next;
                if (C == 0) break;
            }
            Walk.Next(Restart);
        }
    }
    if (Restart) IndexFile.RaiseCorrupt("The index changed during its walk");
    for (; Next < Count; ++Next) MarkEntry(Order[Next]);
}

}  // namespace dbengine
