// The generation of an insensitive query result: the joined rows written into
// the query's result table one per qualifying combination, one per group or
// one in all for an aggregate-only select list, DISTINCT and the set
// operations through the result table's hidden indexes, and the plan's I/O
// statistics.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/exec/selectprogram.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/progress.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/valuelists.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/indexbuild.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/resultwrites.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {
namespace {

// The result table's writes are flushed after this many visited rows.
constexpr int32_t kFlushInterval = 65536;
// The hidden "__Distinct" index covers this many select columns; rows with
// more are compared in full among the keys that match.
constexpr int32_t kMaxKeyedItems = 128;

int32_t MemberCount(const TBVXExprToken* List) {
    return List ? List->Count : 0;
}

TBVXExprToken* SelectExpressionAt(TBVXExprToken* Query, int32_t Index) {
    return ItemAt(ItemAt(SelectList(Query), Index), kSelectExpression);
}

bool IsCall(const TBVXExprToken* Token, SQLFunctionCode Code) {
    return Token && Token->Kind == TokenKind::tkFunctionCall && Token->Code == CodeByte(Code);
}

// The position of the result table's index of that name; -1 when it has none.
int32_t IndexPosition(TBVXVirtualTableManager& Manager, const std::string& Name) {
    TBVXIndexes* indexes = Manager.GetIndexes();
    if (!indexes) return -1;
    TBVXConfigObject* index = indexes->FindByName(Name, false);
    return index ? indexes->IndexOf(index) : -1;
}

TBVXTableManager& StorageOf(TBVXVirtualTableManager* Manager) {
    return dynamic_cast<TBVXTableManager&>(*Manager);
}

// A row buffer of a table: a block with the values over it, of its own or
// lent by the query manager.
struct TRowBuffer {
    explicit TRowBuffer(TBVXVirtualTableManager& Manager)
        : OwnedBlock(Manager.CreateRow()),
          OwnedValues(std::make_unique<TBVXRowsetRowValues>(Manager.GetRowsetManager(),
                                                            Manager.GetColumns())),
          Block(OwnedBlock.get()),
          Values(OwnedValues.get()) {
        Values->SetRow(Block);
    }
    TRowBuffer(TBVXRowsetRow& ABlock, TBVXRowsetRowValues& AValues)
        : Block(&ABlock), Values(&AValues) {}
    std::unique_ptr<TBVXRowsetRow> OwnedBlock;
    std::unique_ptr<TBVXRowsetRowValues> OwnedValues;
    TBVXRowsetRow* Block = nullptr;
    TBVXRowsetRowValues* Values = nullptr;
};

// Reads the stored row RowNumber of Manager into Block (whose values are then
// unmarked); false when it is not a row in use.
bool ReadStoredRow(TBVXVirtualTableManager& Manager, int32_t RowNumber, TBVXRowsetRow& Block,
                   TBVXRowValues& Values) {
    TBVXRowsetRow* stored = Manager.GetRow(RowNumber, false);
    if (!stored) return false;
    const bool used = stored->Status() == BVX_ROW_STATUS_USED;
    if (used) Block.AssignRow(*stored);
    Manager.ReleaseRow(stored);
    if (used) Values.ClearModified();
    return used;
}

// The positions in a result row of a query's visible select columns, in
// their order (value i + 1 holds select item i).
std::vector<int32_t> VisiblePositions(const TBVXExprToken* Query) {
    std::vector<int32_t> positions;
    const TBVXExprToken* list = SelectList(Query);
    for (int32_t i = 0; i < MemberCount(list); ++i) {
        const TBVXExprToken* item = ItemAt(list, i);
        if (item && !item->Hidden) positions.push_back(i + 1);
    }
    return positions;
}

// Copies a row of one set operand's result into a row of another's: the row
// ID and the visible select columns, the first to the first. Each operand's
// hidden columns (the GROUP BY and ORDER BY expressions it does not show)
// are its own: those of To become NULL.
void CopySelectValues(TBVXRowValues& From, const std::vector<int32_t>& FromPositions,
                      TBVXRowValues& To, const std::vector<int32_t>& ToPositions) {
    To.SetAllNull();
    To.RowValue(0)->Assign(*From.RowValue(0));
    const size_t n = std::min(FromPositions.size(), ToPositions.size());
    for (size_t i = 0; i < n; ++i)
        To.RowValue(ToPositions[i])->Assign(*From.RowValue(FromPositions[i]));
}

// The equal-row test of a table through its index at Position: the key built
// from Row is searched; with more select columns than the index covers, the
// rows of the matching keys are compared column by column (Probe reads them).
// Found receives the number of the equal row.
bool FindEqualRowIn(TBVXVirtualTableManager& Manager, int32_t Position, TBVXRowValues& Row,
                    const TBVXExprToken* Query, TRowBuffer* Probe, int32_t& Found) {
    Found = 0;
    if (Position < 0) return false;
    TBVXTableManager& storage = StorageOf(&Manager);
    storage.BuildKey(Position, Row, false);
    TBVXIndexKeyValues& key = *storage.KeyValues[static_cast<size_t>(Position)];
    if (!storage.FindKeyRow(key, Position, 0)) return false;
    TBVXIndexNavigator& navigator = *storage.IndexNavigators[static_cast<size_t>(Position)];
    const TBVXExprToken* list = SelectList(Query);
    const int32_t items = MemberCount(list);
    if (items <= kMaxKeyedItems || !Probe) {
        Found = navigator.GetRowID();
        return true;
    }
    // Every key with these values, in turn, until a row equal in full.
    for (;;) {
        const int32_t candidate = navigator.GetRowID();
        if (ReadStoredRow(Manager, candidate, *Probe->Block, *Probe->Values)) {
            bool equal = true;
            for (int32_t i = 0; i < items && equal; ++i) {
                const TBVXExprToken* item = ItemAt(list, i);
                if (item && item->Hidden) continue;
                TBVXRowValue& a = *Row.RowValue(i + 1);
                TBVXRowValue& b = *Probe->Values->RowValue(i + 1);
                if (a.IsNull() || b.IsNull())
                    equal = a.IsNull() == b.IsNull();
                else
                    equal = a.Compare(b, 0, false, static_cast<uint32_t>(a.Collation)) == 0;
            }
            if (equal) {
                Found = candidate;
                return true;
            }
        }
        bool restart = false;
        navigator.Next(restart);
        if (restart || navigator.FEOF || !navigator.PositionKey ||
            key.Compare(*navigator.PositionKey, 0, false) != 0)
            return false;
    }
}

// Kinds whose values compare equal only when they are identical.
bool IdenticalWhenEqual(uint32_t DataType) {
    switch (DataType) {
        case DATATYPE_BOOLEAN:
        case DATATYPE_SMALLINT:
        case DATATYPE_INTEGER:
        case DATATYPE_BIGINT:
        case DATATYPE_DECIMAL:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_YEARMONTH:
        case DATATYPE_DAYTIME:
            return true;
        default:
            return false;
    }
}

// The equal-row test of a result table's index served from memory: every key
// the index holds is kept here too, as the index stores it (its image), with
// its row's number, and found by a hash of its values. A key found equal is
// equal under the index's own key comparison, so a look-up answers as the
// index search does; only keys whose equal values hash alike are served:
// whole numbers, booleans, decimals, dates, times and intervals, and text
// under the ANSI collation (trailing blanks dropped, case folded where the
// collation ignores case). Each kept key may carry an image of its row, so
// that a group's row is accumulated in memory and written once at the end.
class TEqualKeyHash {
  public:
    // The hash of the index at Position; nullptr when its columns are not
    // all of the kinds served.
    static std::unique_ptr<TEqualKeyHash> For(TBVXTableManager& Storage, int32_t Position) {
        if (Position < 0) return nullptr;
        TBVXIndex* index = Storage.Table->Indexes->GetItem(Position);
        if (!index || index->IndexType == itTextIndex) return nullptr;
        auto hash = std::unique_ptr<TEqualKeyHash>(new TEqualKeyHash(index));
        for (int32_t i = 0; i < hash->Scratch.Count(); ++i)
            if (!Served(*hash->Scratch.Values[i], hash->Scratch.GetKeyCollation(i))) return nullptr;
        return hash;
    }

    // The entry of the kept key equal to Key: -1 when there is none, -2 when
    // Key's values are not of the index's kinds (the index must answer).
    int32_t Find(TBVXIndexKeyValues& Key) {
        uint64_t code = 0;
        bool exact = false;
        if (!HashOf(Key, code, exact)) return -2;
        // A key without values compares unequal to every key.
        if (ComparedCount(Key) == 0 || Slots.empty()) return -1;
        for (size_t at = SlotOf(code);; at = (at + 1) & (Slots.size() - 1)) {
            const TSlot& slot = Slots[at];
            if (slot.Entry < 0) return -1;
            if (slot.Code != code) continue;
            // Two exact codes are equal only for equal values.
            if (exact && slot.Exact) return slot.Entry;
            Scratch.ReadImage(ImageAt(slot.Entry));
            if (Key.Compare(Scratch, 0, false) == 0) return slot.Entry;
        }
    }

    // Keeps Key, as the index stores it, with its row; the new entry.
    int32_t Add(TBVXIndexKeyValues& Key, int32_t RowNumber) {
        const int32_t entry = static_cast<int32_t>(Rows.size());
        Scratch.Assign(Key);
        Images.resize(Images.size() + static_cast<size_t>(ImageSize));
        uint8_t* image = ImageAt(entry);
        Scratch.WriteImage(image);
        // The hash of what the index keeps, which a key equal to it shares.
        Scratch.ReadImage(image);
        uint64_t code = 0;
        bool exact = false;
        HashOf(Scratch, code, exact);
        Rows.push_back(RowNumber);
        RowImages.emplace_back();
        // At most half the slots in use: a probe meets an empty slot soon.
        if ((Rows.size() + 1) * 2 > Slots.size()) Rehash(std::max<size_t>(64, Slots.size() * 2));
        Place({code, entry, exact});
        return entry;
    }

    int32_t RowOf(int32_t Entry) const { return Rows[static_cast<size_t>(Entry)]; }
    void SetRowOf(int32_t Entry, int32_t RowNumber) {
        Rows[static_cast<size_t>(Entry)] = RowNumber;
    }
    // The bytes of the entry's kept row image, valid until the next image is
    // kept; nullptr when none is kept.
    uint8_t* RowImage(int32_t Entry) {
        const TRowImage& image = RowImages[static_cast<size_t>(Entry)];
        return image.Size > 0 ? RowBytes.data() + image.At : nullptr;
    }
    int32_t RowImageSize(int32_t Entry) const { return RowImages[static_cast<size_t>(Entry)].Size; }
    // Keeps an image of Block for the entry while the images stay under
    // kMaxRowImageBytes; false when none is kept. The images lie side by
    // side in one buffer, so that a group's row is one memory read away.
    bool KeepRowImage(int32_t Entry, TBVXRowsetRow& Block) {
        if (!HasRoomFor(Block)) return false;
        const int32_t size = Block.DataStream->Size();
        TRowImage& image = RowImages[static_cast<size_t>(Entry)];
        image.At = RowBytes.size();
        image.Size = size;
        image.Modified = Block.Modified;
        image.BlockNumber = Block.BlockNumber;
        image.Link = Block.Link;
        image.Status = Block.FStatus;
        image.RowVersion = Block.FRowVersion;
        image.UpdateCounter = Block.FUpdateCounter;
        image.Reserved = Block.Reserved;
        // The buffer doubles up to the limit, never past it.
        if (RowBytes.size() + static_cast<size_t>(size) > RowBytes.capacity())
            RowBytes.reserve(static_cast<size_t>(std::min<int64_t>(
                std::max<int64_t>(int64_t{65536}, static_cast<int64_t>(RowBytes.capacity()) * 2),
                kMaxRowImageBytes)));
        RowBytes.insert(RowBytes.end(), Block.DataStream->Memory, Block.DataStream->Memory + size);
        return true;
    }
    // Whether KeepRowImage would keep an image of Block.
    bool HasRoomFor(TBVXRowsetRow& Block) const {
        const int32_t size = Block.DataStream ? Block.DataStream->Size() : 0;
        return size > 0 && static_cast<int64_t>(RowBytes.size()) + size <= kMaxRowImageBytes;
    }
    // Block as it was kept, with the image's bytes: what AssignRow from a
    // block holding them gives.
    void RestoreRow(int32_t Entry, TBVXRowsetRow& Block) {
        const TRowImage& image = RowImages[static_cast<size_t>(Entry)];
        Block.Modified = image.Modified;
        Block.BlockNumber = image.BlockNumber;
        Block.Link = image.Link;
        Block.FStatus = image.Status;
        Block.FRowVersion = image.RowVersion;
        Block.FUpdateCounter = image.UpdateCounter;
        Block.Reserved = image.Reserved;
        const int32_t count = std::min(Block.DataStream->Size(), image.Size);
        if (count > 0) std::memcpy(Block.DataStream->Memory, RowBytes.data() + image.At, count);
    }
    int32_t Count() const { return static_cast<int32_t>(Rows.size()); }

  private:
    static constexpr int64_t kMaxRowImageBytes = int64_t{256} << 20;

    // A slot of the open-addressed key table: the entry (-1: empty), its
    // key's hash and whether that hash is exact.
    struct TSlot {
        uint64_t Code = 0;
        int32_t Entry = -1;
        bool Exact = false;
    };
    // A kept row image: its bytes in RowBytes and the block's header fields.
    struct TRowImage {
        size_t At = 0;
        int32_t Size = 0;  // 0: none kept
        bool Modified = false;
        uint8_t Status = 0;
        int32_t BlockNumber = 0;
        int32_t Link = 0;
        int32_t RowVersion = 0;
        int32_t UpdateCounter = 0;
        int32_t Reserved = 0;
    };

    size_t SlotOf(uint64_t Code) const {
        // The high bits of a multiplicative mix: small codes spread too.
        return static_cast<size_t>((Code * 0x9E3779B97F4A7C15ull) >> 20) & (Slots.size() - 1);
    }
    void Place(const TSlot& Slot) {
        size_t at = SlotOf(Slot.Code);
        while (Slots[at].Entry >= 0) at = (at + 1) & (Slots.size() - 1);
        Slots[at] = Slot;
    }
    // The table at Size slots (a power of two), the entries placed again in
    // their order, so that equal codes are met in the order they were added.
    void Rehash(size_t Size) {
        std::vector<TSlot> old(Size);
        old.swap(Slots);
        std::vector<TSlot> byEntry(Rows.size());
        for (const TSlot& slot : old)
            if (slot.Entry >= 0) byEntry[static_cast<size_t>(slot.Entry)] = slot;
        for (const TSlot& slot : byEntry)
            if (slot.Entry >= 0) Place(slot);
    }

    explicit TEqualKeyHash(TBVXIndex* AIndex)
        : ImageSize(GetKeyImageSize(*AIndex)), Scratch(AIndex) {}

    static bool Served(const TBVXValue& Value, uint32_t Collation) {
        if (IdenticalWhenEqual(Value.DataType)) return true;
        return Value.DataType == DATATYPE_CHAR &&
               (Collation & ~(0xFu << COLLATION_CASE_INSENSITIVE_BIT)) == 0;
    }

    static uint64_t Mix(uint64_t Code, uint64_t Value) {
        Code ^= Value + 0x9E3779B97F4A7C15ull + (Code << 6) + (Code >> 2);
        return Code;
    }

    // False when a value is not of its index column's kind. Exact: the key
    // is one value of a kind other than text, not NULL, whose code no other
    // such value shares (the mix of one value from 0 is one-to-one), so that
    // equal exact codes need no comparison of the keys.
    bool HashOf(TBVXKeyValues& Key, uint64_t& Code, bool& Exact) {
        Code = 0;
        const int32_t n = ComparedCount(Key);
        Exact = n == 1 && Scratch.Count() == 1 && !Key.Values[0]->IsNull() &&
                IdenticalWhenEqual(Key.Values[0]->DataType);
        for (int32_t i = 0; i < n; ++i) {
            TBVXValue& value = *Key.Values[i];
            if (value.DataType != Scratch.Values[i]->DataType) return false;
            if (value.IsNull()) {
                Code = Mix(Code, 0x6E756C6Cull);
                continue;
            }
            switch (value.DataType) {
                case DATATYPE_BOOLEAN:
                    Code = Mix(Code, value.GetBoolean() ? 1 : 0);
                    break;
                case DATATYPE_SMALLINT:
                    Code = Mix(Code, static_cast<uint64_t>(value.GetSmallInt()));
                    break;
                case DATATYPE_INTEGER:
                case DATATYPE_DATE:
                case DATATYPE_TIME:
                case DATATYPE_YEARMONTH:
                    Code = Mix(Code, static_cast<uint64_t>(value.GetInteger()));
                    break;
                case DATATYPE_BIGINT:
                case DATATYPE_TIMESTAMP:
                case DATATYPE_DAYTIME:
                    Code = Mix(Code, static_cast<uint64_t>(value.GetBigInt()));
                    break;
                case DATATYPE_DECIMAL:
                    Code = Mix(Code, static_cast<uint64_t>(value.GetDecimal()));
                    break;
                case DATATYPE_CHAR: {
                    const bool ignoreCase =
                        IsBitSet(Key.GetKeyCollation(i), COLLATION_CASE_INSENSITIVE_BIT);
                    int32_t length = 0;
                    const char* text = value.GetStringBuffer(length);
                    while (length > 0 && text[length - 1] == ' ') --length;
                    uint64_t h = 1469598103934665603ull;
                    for (int32_t c = 0; c < length; ++c) {
                        uint8_t ch = static_cast<uint8_t>(text[c]);
                        if (ignoreCase) ch = UpperCaseCharANSI(ch);
                        h = (h ^ ch) * 1099511628211ull;
                    }
                    Code = Mix(Code, h);
                    break;
                }
                default:
                    return false;
            }
        }
        return true;
    }

    uint8_t* ImageAt(int32_t Entry) {
        return Images.data() + static_cast<size_t>(Entry) * static_cast<size_t>(ImageSize);
    }

    int32_t ImageSize = 0;
    TBVXContainedIndexKeyValues Scratch;
    std::vector<uint8_t> Images;  // one key image per entry
    std::vector<int32_t> Rows;    // the row number per entry
    std::vector<TRowImage> RowImages;
    std::vector<uint8_t> RowBytes;  // the kept row images, side by side
    std::vector<TSlot> Slots;       // a power of two in size, or empty
};

// The position in its select list of the select item a GROUP BY item stands
// for (the item itself, or the one its expression refers to); -1 for none.
int32_t GroupedItemPosition(const TBVXExprToken* Item) {
    const TBVXExprToken* selected = Item;
    if (Item && Item->Kind != TokenKind::tkSelectItem) {
        const TBVXExprToken* expression = ItemAt(Item, kSortExpression);
        selected = expression && expression->Kind == TokenKind::tkSelectColumnReference
                       ? expression->Reference
                       : nullptr;
    }
    const TBVXExprToken* list = selected ? selected->Parent : nullptr;
    for (int32_t i = 0; i < MemberCount(list); ++i)
        if (ItemAt(list, i) == selected) return i;
    return -1;
}

// Each stored row of Manager in physical order (rows marked deleted skipped),
// read into Buffer.
template <class Visit>
void ForEachStoredRow(TBVXVirtualTableManager& Manager, TRowBuffer& Buffer, Visit Each) {
    const int32_t blocks = Manager.GetRowBlockCount();
    for (int32_t number = 1; number <= blocks; ++number)
        if (ReadStoredRow(Manager, number, *Buffer.Block, *Buffer.Values)) Each(number);
}

// The text of a hit ratio: Hits / (Hits + Misses) to two places, halves away
// from zero, in the locale's number form; 0 without accesses.
std::string HitRatioText(int64_t Hits, int64_t Misses) {
    const int64_t total = Hits + Misses;
    if (total <= 0) return "0";
    // Hundredths, rounded half up (the ratio is never negative).
    const int64_t hundredths = (Hits * 200 + total) / (2 * total);
    return CurrToText(hundredths * 100);
}

// The result table's ordering index built once after a generation in place
// of a tree insert for every row written: while the index is the table's
// last one and still empty, its navigator stands aside, so the row writes
// leave the index alone; Build then gathers the key of every stored row,
// sorts them (key values, then row ID: the order the tree keeps) and lays
// them into the index bottom-up. Grouped results keep the upkeep per row
// (their rows change while the groups grow). The navigator comes back in
// every case; after a failure the index stays empty, and the next execution
// empties the result table before it generates again.
class TDeferredOrderIndex {
  public:
    TDeferredOrderIndex(TBVXQueryManager& Query) : Storage(StorageOf(Query.ResultManager)) {
        if (Query.GroupBy) return;
        const int32_t position = IndexPosition(*Query.ResultManager, "__OrderBy");
        if (position < 0 || position + 1 != static_cast<int32_t>(Storage.IndexNavigators.size()))
            return;
        TBVXIndex* index = Storage.Table->Indexes->GetItem(position);
        if (!index || index->IndexType == itTextIndex || index->IndexType == itPrimaryKey ||
            index->IndexType == itUnique)
            return;
        auto builder = std::make_unique<TBVXIndexBuilder>(*Storage.IndexManager, position);
        if (!builder->IndexIsEmpty()) return;
        // Keys beyond the build's budget go to sorted runs of a scratch
        // file: the sort of a large result takes bounded memory.
        builder->GatherInRuns();
        Position = position;
        Navigator = std::move(Storage.IndexNavigators.back());
        Storage.IndexNavigators.pop_back();
        Builder = std::move(builder);
        Key = std::make_unique<TBVXContainedIndexKeyValues>(index);
        // Whole numbers of the kind of their column read alike from the
        // row's values and from a copy typed as the index column: the key
        // image is written from the row's values themselves.
        BuiltServes = true;
        for (int32_t i = 0; i < index->Columns->Count; ++i) {
            const TBVXColumn* column = index->Columns->GetItem(i)->GetColumn();
            const int32_t kind = column ? column->DataType : -1;
            if (kind != DATATYPE_SMALLINT && kind != DATATYPE_INTEGER && kind != DATATYPE_BIGINT)
                BuiltServes = false;
        }
        if (BuiltServes) PlanSlotCopies(*index);
    }
    ~TDeferredOrderIndex() { Restore(); }
    TDeferredOrderIndex(const TDeferredOrderIndex&) = delete;
    TDeferredOrderIndex& operator=(const TDeferredOrderIndex&) = delete;

    // Keeps the key of the row just written (Row, as stored at Number), so
    // that Build need not read the row back.
    void Note(TBVXRowValues& Row, int32_t Number) {
        if (!Builder || !Noting) return;
        AddKey(*Builder, Row, Number);
        ++Noted;
    }
    // A row changed or went after it was written: Build reads the rows back.
    void Forget() { Noting = false; }

    // The navigator back, and the index built from the rows stored now.
    void Build(TBVXVirtualTableManager& Result) {
        if (!Restore()) return;
        std::unique_ptr<TBVXIndexBuilder> builder = std::move(Builder);
        if (!Noting || Noted != Result.GetRowCount()) {
            // Rows beyond what the cache holds go to the files first: blocks
            // waiting to be written cannot make room for the rows read back.
            TBVXRowsetManager& rows = *Storage.RowsetManager;
            if (rows.GetBlockCount() > rows.GetBufferCount()) Result.FlushTableTransaction();
            builder = std::make_unique<TBVXIndexBuilder>(*Storage.IndexManager, Position);
            builder->GatherInRuns();
            TRowBuffer row(Result);
            ForEachStoredRow(Result, row,
                             [&](int32_t Number) { AddKey(*builder, *row.Values, Number); });
        }
        if (!builder->Sort())
            throw platform::Exception("The ordering index of a query result holds a key twice");
        // The result's index pages go to its file as the cache fills, not
        // all kept until the statement's end.
        builder->FlushWrites = [&Result] { Result.FlushTableTransaction(); };
        builder->Load();
    }

  private:
    // True when the navigator stood aside.
    bool Restore() noexcept {
        if (!Navigator) return false;
        Storage.IndexNavigators.push_back(std::move(Navigator));
        return true;
    }

    // Whole-number key columns whose image is their row slot's bytes: a
    // column's image is its flag byte (1: a value) and its datum, as wide as
    // the slot's, zeroed for NULL; the row ID is the datum of the row's
    // first column. Each copy is a key column's slot in the row image.
    struct TSlotCopy {
        int32_t Position = 0;  // of the column in the row
        const TBVXColumn* Column = nullptr;
        int32_t Offset = 0;  // of its slot in the row image
        int32_t Width = 0;   // of its datum
    };
    static int32_t WholeNumberWidth(int32_t Kind) {
        return Kind == DATATYPE_SMALLINT ? 2 : Kind == DATATYPE_INTEGER ? 4 : 8;
    }
    void PlanSlotCopies(TBVXIndex& Index) {
        int32_t size = 0;
        for (int32_t i = 0; i < Index.Columns->Count; ++i) {
            const TBVXColumn* column = Index.Columns->GetItem(i)->GetColumn();
            if (column->StorageSize != WholeNumberWidth(column->DataType) || column->Offset < 0)
                return;
            SlotCopies.push_back({column->Position, column, column->Offset, column->StorageSize});
            size += 1 + column->StorageSize;
            SlotsEnd = std::max(SlotsEnd, column->Offset + 1 + column->StorageSize);
        }
        if (size == GetKeyImageSize(Index)) {
            Image.resize(static_cast<size_t>(size));
            return;
        }
        SlotCopies.clear();
    }
    // The key of Row written by a copy of its slots; false where the key
    // values must write it (a value not stored in its slot, a slot outside
    // the image, a NULL row ID).
    bool AddSlots(TBVXIndexBuilder& To, TBVXRowValues& Row, int32_t Number) {
        if (SlotCopies.empty() || !Row.RowStream || Row.Count() < 1) return false;
        const TBVXValue* first = Row.RowValue(0);
        if (!IsExactly<TBVXStaticRowValue>(*first)) return false;
        const TBVXColumn* rowID = static_cast<const TBVXStaticRowValue*>(first)->Column;
        if (!rowID || rowID->DataType != DATATYPE_INTEGER || rowID->StorageSize != 4 ||
            rowID->Offset < 0)
            return false;
        const int64_t size = Row.RowStream->Size();
        if (rowID->Offset + 5 > size || SlotsEnd > size) return false;
        for (const TSlotCopy& copy : SlotCopies) {
            if (copy.Position >= Row.Count()) return false;
            const TBVXValue* value = Row.RowValue(copy.Position);
            if (!IsExactly<TBVXStaticRowValue>(*value) ||
                static_cast<const TBVXStaticRowValue*>(value)->Column != copy.Column)
                return false;
        }
        const uint8_t* row = Row.RowStream->Memory;
        if (row[rowID->Offset] == 0) return false;
        uint8_t* image = Image.data();
        for (const TSlotCopy& copy : SlotCopies) {
            const uint8_t* slot = row + copy.Offset;
            const auto width = static_cast<size_t>(copy.Width);
            if (slot[0] == 0) {
                std::memset(image, 0, width + 1);
            } else {
                image[0] = 1;
                std::memcpy(image + 1, slot + 1, width);
            }
            image += width + 1;
        }
        int32_t id = 0;
        std::memcpy(&id, row + rowID->Offset + 1, 4);
        To.AddImage(Image.data(), id, Number);
        return true;
    }

    void AddKey(TBVXIndexBuilder& To, TBVXRowValues& Row, int32_t Number) {
        if (AddSlots(To, Row, Number)) return;
        Storage.BuildKey(Position, Row, true);
        TBVXIndexKeyValues& built = *Storage.KeyValues[static_cast<size_t>(Position)];
        if (BuiltServes) {
            To.Add(built, Number);
            return;
        }
        Key->Assign(built);
        Key->RowID = built.RowID;
        To.Add(*Key, Number);
    }

    TBVXTableManager& Storage;
    int32_t Position = -1;
    std::unique_ptr<TBVXIndexNavigator> Navigator;
    // While the navigator stands aside: the keys gathered, of every row as
    // it was written while Noting holds.
    std::unique_ptr<TBVXIndexBuilder> Builder;
    std::unique_ptr<TBVXContainedIndexKeyValues> Key;
    bool BuiltServes = false;           // the built key's own values write its image
    std::vector<TSlotCopy> SlotCopies;  // empty: the key values write the image
    int32_t SlotsEnd = 0;               // the row image's bytes the copies read
    std::vector<uint8_t> Image;         // the image a copy writes
    bool Noting = true;
    int32_t Noted = 0;
};

// One generation of a query's result: the paths, the finishing pass, the
// set-operation merge and the statistics, over the query manager's fields.
class TGeneration {
  public:
    TGeneration(TBVXQueryManager& AQuery, bool ANewExecution, TDeferredOrderIndex& AOrdering)
        : Q(AQuery),
          NewExecution(ANewExecution),
          Ordering(AOrdering),
          Result(*AQuery.ResultManager),
          Storage(StorageOf(AQuery.ResultManager)),
          HasLargeObjects(Storage.HasBlobColumns()) {
        // The select items' expressions and which of them are built from
        // other select columns, looked up once for every row of the
        // generation.
        const int32_t count = SelectCount();
        for (int32_t i = 0; i < count; ++i) {
            TBVXExprToken* expression = SelectExpressionAt(Q.Token, i);
            Expressions.push_back(expression);
            DerivedItems.push_back(HasSelectColumnReference(expression));
        }
        Aggregates.assign(static_cast<size_t>(count), {nullptr, false});
    }

    // The path, then the merge; false when the application stopped it.
    bool Run();
    void WriteIOStatistics();

  private:
    TBVXQueryManager& Q;
    bool NewExecution;
    // The ordering index built after the generation, told of each row write.
    TDeferredOrderIndex& Ordering;
    TBVXVirtualTableManager& Result;
    TBVXTableManager& Storage;  // Result as a table
    // The result table has large-object columns (LIST gives one).
    bool HasLargeObjects;
    // The second buffer of the result table (the query manager's probe
    // row), made at its first use: the rows the equal-row test compares and
    // the set operations delete. A plain or grouped result needs none.
    std::optional<TRowBuffer> ProbeView;
    TRowBuffer& Probe();
    // Per select item: its expression, whether it reads other select
    // columns, and the value last evaluated with whether it is an
    // aggregate's.
    std::vector<TBVXExprToken*> Expressions;
    std::vector<bool> DerivedItems;
    std::vector<std::pair<const TBVXValue*, bool>> Aggregates;
    // Per select item: its bound program, or nullptr.
    std::vector<std::unique_ptr<TBVXSelectItemProgram>> Programs;

    int32_t SelectCount() const { return MemberCount(SelectList(Q.Token)); }
    TBVXExprToken* DriverItem() const { return ItemAt(FromList(Q.Token), kFirstItem); }
    TBVXCursorValue* DriverValue() const;
    TBVXCursor* DriverCursor() const;

    // Select item Index into its column of ResultRow.
    void EvaluateItem(int32_t Index);
    // Select item Index through its bound program; false where the
    // evaluator must evaluate it.
    bool RunBoundItem(int32_t Index);
    // Value into Target (select item Index's column) by a copy of the
    // stored slot when Value reads a column of a source row stored alike;
    // false when Assign must serve.
    bool CopyStoredColumn(int32_t Index, TBVXValue& Value, TBVXRowValue& Target);
    // Per select item: the source value and column and the target value last
    // found stored alike, which a copy between them needs not check again
    // (a value's column and kind stay while the generation runs).
    struct TAlikePair {
        const TBVXRowValue* Source = nullptr;
        const TBVXColumn* SourceColumn = nullptr;
        const TBVXRowValue* Target = nullptr;
        // A slot of fixed width (no stored length to check): its bytes,
        // flag and datum, and where it lies in either row image; 0 for a
        // text or byte string of varying length.
        int32_t FixedWidth = 0;
        int32_t SourceOffset = 0;
        int32_t TargetOffset = 0;
    };
    std::vector<TAlikePair> AlikePairs;
    // Every select item: those built from other select columns last.
    void EvaluateRow();
    // The items built without (Derived false) or from (true) other select
    // columns, the last first: the hidden columns an item reads come after
    // it.
    void EvaluateItems(bool Derived);
    // KeepRowID: the row ID in ResultRow was issued already. The new row's
    // number.
    int32_t InsertRow(bool KeepRowID = false);
    void UpdateRow(int32_t RowNumber);
    void DeleteRow(TRowBuffer& Row, int32_t RowNumber);
    void DeleteRow(TBVXRowValues& Values, int32_t RowNumber, int32_t Version);
    // After a joined row: the counters, the flush, and progress for a new
    // execution; false when the application asked to stop. Driver: the
    // driving item's cursor, which stays for a walk.
    bool CountJoinedRow(TBVXCursor* Driver);
    bool CountJoinedRow() { return CountJoinedRow(DriverCursor()); }
    // Every joined row from the first, Each for those that pass the
    // residual WHERE; false when stopped.
    template <class Visit>
    bool WalkJoinedRows(Visit Each);

    // GroupIndex := "__OrderBy" when the result table has it, so that an
    // indexed result cursor shows the ORDER BY order.
    void UseOrderIndex();
    bool GenerateGroups();
    bool GenerateDistinct();
    bool GenerateSimpleAggregate();
    bool GenerateAggregate();
    bool GeneratePlain();
    void Finish();
    // DISTINCT over groups, and groups that are an operand of a set
    // operation without ALL: of the grouped rows equal in their visible
    // columns the first stays.
    void RemoveDuplicateGroups();
    bool MergeNextQuery();
};

TBVXCursorValue* TGeneration::DriverValue() const {
    TBVXExprToken* driver = DriverItem();
    return driver ? AsCursorValue(driver->Value.get()) : nullptr;
}

TBVXCursor* TGeneration::DriverCursor() const {
    TBVXCursorValue* value = DriverValue();
    return value ? value->Cursor.get() : nullptr;
}

TRowBuffer& TGeneration::Probe() {
    if (!Q.ProbeBlock || !Q.ProbeRow) {
        TRowBuffer made(Result);
        Q.ProbeBlock = std::move(made.OwnedBlock);
        Q.ProbeRow = std::move(made.OwnedValues);
    }
    if (!ProbeView) ProbeView.emplace(*Q.ProbeBlock, *Q.ProbeRow);
    return *ProbeView;
}

void TGeneration::EvaluateItem(int32_t Index) {
    TBVXExprToken* expression = Expressions[static_cast<size_t>(Index)];
    if (!expression) return;
    if (!RunBoundItem(Index)) Q.Evaluator->Evaluate(expression);
    // An aggregate (AVG, STDDEV and RUNSUM too) works on its column of the
    // grouped row in place; every other value is copied there.
    TBVXValue* value = expression->Value.get();
    auto& aggregate = Aggregates[static_cast<size_t>(Index)];
    if (aggregate.first != value)
        aggregate = {value, dynamic_cast<TBVXAggregateFunctionReferenceValue*>(value) != nullptr};
    if (aggregate.second) return;
    TBVXRowValue& target = *Q.ResultRow->RowValue(Index + 1);
    if (CopyStoredColumn(Index, *value, target)) return;
    target.Assign(*value);
}

bool TGeneration::RunBoundItem(int32_t Index) {
    if (Programs.empty()) {
        // Bound at the generation's first row, its FROM items' cursors
        // open.
        Programs.resize(Expressions.size());
        if (BoundSelectItems)
            for (size_t i = 0; i < Expressions.size(); ++i)
                Programs[i] = TBVXSelectItemProgram::Bind(*Q.Evaluator, Expressions[i]);
    }
    TBVXSelectItemProgram* program = Programs[static_cast<size_t>(Index)].get();
    return program && program->Run();
}

bool TGeneration::CopyStoredColumn(int32_t Index, TBVXValue& Value, TBVXRowValue& Target) {
    // A column of a FROM item's row, stored as the result column stores it,
    // is copied slot to slot.
    if (!IsExactly<TBVXColumnReferenceValue>(Value) || !IsExactly<TBVXStaticRowValue>(Target))
        return false;
    TBVXValue* source = static_cast<TBVXColumnReferenceValue&>(Value).GetReferencedValue();
    if (!source || !IsExactly<TBVXStaticRowValue>(*source) || source->DataType != Value.DataType ||
        source->Scale != Value.Scale)
        return false;
    auto& from = static_cast<TBVXStaticRowValue&>(*source);
    auto& to = static_cast<TBVXStaticRowValue&>(Target);
    if (AlikePairs.empty()) AlikePairs.resize(Expressions.size());
    TAlikePair& known = AlikePairs[static_cast<size_t>(Index)];
    if (known.Source != &from || known.SourceColumn != from.Column || known.Target != &to) {
        if (!to.StoresAlike(from)) return false;
        const bool variable = (to.DataType == DATATYPE_CHAR || to.DataType == DATATYPE_BYTE) &&
                              to.SubType == SUBTYPE_VARIABLE;
        known = {&from,
                 from.Column,
                 &to,
                 variable ? 0 : to.Column->GetRowDataSize(),
                 from.Column->Offset,
                 to.Column->Offset};
    }
    // A fixed slot lying inside both images is copied here; anything else
    // (a stored length to check, a slot outside an image, which raises)
    // goes through the value's own copy.
    const TBVXMemoryStream* fromImage = from.Owner->RowStream;
    const TBVXMemoryStream* toImage = to.Owner->RowStream;
    const int32_t width = known.FixedWidth;
    if (width > 0 && fromImage && toImage && known.SourceOffset >= 0 && known.TargetOffset >= 0 &&
        int64_t{known.SourceOffset} + width <= fromImage->Size() &&
        int64_t{known.TargetOffset} + width <= toImage->Size()) {
        std::memcpy(toImage->Memory + known.TargetOffset, fromImage->Memory + known.SourceOffset,
                    static_cast<size_t>(width));
        to.SetModified(true);
        return true;
    }
    to.CopyStoredAlike(from);
    return true;
}

void TGeneration::EvaluateRow() {
    EvaluateItems(false);
    EvaluateItems(true);
}

void TGeneration::EvaluateItems(bool Derived) {
    for (int32_t i = static_cast<int32_t>(Expressions.size()) - 1; i >= 0; --i)
        if (DerivedItems[static_cast<size_t>(i)] == Derived) EvaluateItem(i);
}

int32_t TGeneration::InsertRow(bool KeepRowID) {
    int32_t number = 0;
    int32_t version = 0;
    // The rows file writes the large objects' chains with the row. A row of
    // a result that keeps nothing else up a row is written alone.
    if (!TBVXPrivateResultWrites::InsertRow(Storage, *Q.ResultRow, KeepRowID, number, version))
        Result.InsertRowValues(*Q.ResultRow, number, KeepRowID, 0, version);
    if (HasLargeObjects) {
        Q.ResultBlock->SetRowVersion(version);
        Ordering.Forget();
    }
    Ordering.Note(*Q.ResultRow, number);
    return number;
}

void TGeneration::UpdateRow(int32_t RowNumber) {
    Ordering.Forget();
    Q.ResultRow->SetModified(true);
    Result.UpdateRowValues(*Q.ResultRow, RowNumber, Q.ResultBlock->RowVersion());
}

void TGeneration::DeleteRow(TRowBuffer& Row, int32_t RowNumber) {
    DeleteRow(*Row.Values, RowNumber, Row.Block->RowVersion());
}

void TGeneration::DeleteRow(TBVXRowValues& Values, int32_t RowNumber, int32_t Version) {
    Ordering.Forget();
    Result.DeleteRowValues(Values, RowNumber, Version);
}

bool TGeneration::CountJoinedRow(TBVXCursor* Driver) {
    ++Q.TotalRowsVisited;
    TBVXCursor* driver = Driver;
    if (driver) {
        const int32_t number = driver->GetCurrentRowNumber();
        if (number != Q.DriverRowNumber) {
            Q.DriverRowNumber = number;
            ++Q.DriverRowsVisited;
        }
    }
    if (Q.TotalRowsVisited % kFlushInterval == 0) Result.FlushTableTransaction();
    if (!NewExecution || !Q.Evaluator->SessionManager) return true;
    TBVXEngineSessionManager& session = Q.Evaluator->SessionManager->GetEngineSession();
    // Outside a progress run an update reports nothing and cannot stop the
    // walk (the next run's start marks its percentage anew): the percentage
    // is worked out only for a run that reports it.
    if (session.Progress->Nesting == 0) return true;
    const int32_t rows = driver ? driver->GetRowCount() : 0;
    int32_t percent = 100;
    if (rows > 0)
        percent = static_cast<int32_t>((int64_t{Q.DriverRowsVisited} * 200 + rows) / (2 * rows));
    return session.ProgressUpdate(std::min(percent, 100));
}

void TGeneration::UseOrderIndex() {
    const int32_t order = IndexPosition(Result, "__OrderBy");
    if (order >= 0) Q.GroupIndex = order;
}

template <class Visit>
bool TGeneration::WalkJoinedRows(Visit Each) {
    TBVXExprToken* driver = DriverItem();
    if (!driver) return true;
    bool go = true;
    bool have = Q.FirstJoinedRow(driver, NewExecution, go);
    TBVXCursor* cursor = DriverCursor();
    // The residual WHERE, looked up once: most grouped walks have none.
    const bool residual = MemberCount(ItemAt(Q.Token, kQueryWhere)) > 0;
    while (have && go) {
        if (!residual || Q.PassesWhere()) Each();
        if (!CountJoinedRow(cursor)) return false;
        have = Q.NextJoinedRow(driver, NewExecution, go);
    }
    return go;
}

bool TGeneration::GenerateGroups() {
    Q.GroupIndex = IndexPosition(Result, "__GroupBy");
    if (Q.GroupIndex < 0)
        throw platform::Exception("The result table of a grouped query has no __GroupBy index");
    Q.PrepareSources(NewExecution);
    // The select items the GROUP BY items stand for, found once.
    const TBVXExprToken* groups = ItemAt(Q.Token, kQueryGroupBy);
    std::vector<int32_t> groupedItems;
    for (int32_t i = 0; i < MemberCount(groups); ++i) {
        const int32_t position = GroupedItemPosition(ItemAt(groups, i));
        if (position >= 0) groupedItems.push_back(position);
    }
    // Grouped columns a known group's row holds as the row in hand has them:
    // a column of a kind whose equal values are identical is not copied
    // again (a text may differ in case or padding, and its last row's stays).
    std::vector<bool> keptInGroup(Expressions.size(), false);
    for (int32_t position : groupedItems) {
        const TBVXExprToken* expression = Expressions[static_cast<size_t>(position)];
        keptInGroup[static_cast<size_t>(position)] =
            expression && expression->Kind == TokenKind::tkColumnReference &&
            IdenticalWhenEqual(Q.ResultRow->RowValue(position + 1)->DataType);
    }
    TBVXTableManager& storage = StorageOf(&Result);
    // The groups found by a hash, their rows accumulated in memory; rows with
    // large objects keep to the table.
    std::unique_ptr<TEqualKeyHash> hash =
        HasLargeObjects ? nullptr : TEqualKeyHash::For(storage, Q.GroupIndex);
    // Per entry: its row as written (kWritten), its image holding rows not
    // written yet (kPending), or its row not inserted yet (kWaiting): a new
    // group waits in memory and is inserted once, with its last row.
    enum : uint8_t { kWritten, kPending, kWaiting };
    std::vector<uint8_t> states;
    // New groups wait while there is room for their images; once there is
    // none, the waiting ones are inserted and new groups are inserted at
    // once, so that the rows are inserted in the order the groups appear.
    bool waiting = hash != nullptr;
    TBVXMemoryStream lent;  // lent the image of the group of the row
    // Writes the groups accumulated in memory into the result table, in the
    // order they appeared.
    const auto writeGroups = [&] {
        if (!hash) return;
        for (int32_t entry = 0; entry < hash->Count(); ++entry) {
            uint8_t& state = states[static_cast<size_t>(entry)];
            if (state == kWritten) continue;
            hash->RestoreRow(entry, *Q.ResultBlock);
            Q.ResultRow->ClearModified();
            if (state == kWaiting)
                hash->SetRowOf(entry, InsertRow(true));
            else
                UpdateRow(hash->RowOf(entry));
            state = kWritten;
        }
    };
    const bool completed = WalkJoinedRows([&] {
        if (waiting && !hash->HasRoomFor(*Q.ResultBlock)) {
            writeGroups();
            waiting = false;
        }
        Q.ResultRow->SetAllNull();
        for (int32_t position : groupedItems) EvaluateItem(position);
        int32_t entry = -1;
        if (hash) {
            storage.BuildKey(Q.GroupIndex, *Q.ResultRow, false);
            entry = hash->Find(*storage.KeyValues[static_cast<size_t>(Q.GroupIndex)]);
            if (entry == -2) {
                // Values of another kind than the index's: the index answers
                // from here on.
                writeGroups();
                hash.reset();
                waiting = false;
            }
        }
        int32_t found = 0;
        uint8_t* image = nullptr;
        bool exists = false;
        if (!hash) {
            exists = FindEqualRowIn(Result, Q.GroupIndex, *Q.ResultRow, Q.Token, nullptr, found) &&
                     ReadStoredRow(Result, found, *Q.ResultBlock, *Q.ResultRow);
        } else if (entry >= 0) {
            found = hash->RowOf(entry);
            image = hash->RowImage(entry);
            if (image) {
                // The values work on the kept image itself for this row,
                // lent to a stream: nothing is copied into the result buffer
                // and back.
                const int32_t size = hash->RowImageSize(entry);
                lent.AttachMemory(image, size, size);
                Q.ResultRow->SetRowStream(&lent);
                Q.ResultRow->ClearModified();
                exists = true;
            } else {
                exists = ReadStoredRow(Result, found, *Q.ResultBlock, *Q.ResultRow);
            }
        }
        // The values go back to the result buffer however the row ends.
        struct TRebind {
            TBVXQueryManager& Q;
            ~TRebind() { Q.ResultRow->SetRow(Q.ResultBlock.get()); }
        } rebind{Q};
        // A new group has its row ID before its first row is accumulated:
        // the distinct sets of its aggregates are told apart by it.
        if (!exists) Q.ResultRow->RowValue(0)->SetAsInteger(Result.GetRowsetManager()->NextRowID());
        // The aggregates accumulate on the values read.
        if (exists) {
            for (int32_t i = static_cast<int32_t>(Expressions.size()) - 1; i >= 0; --i)
                if (!DerivedItems[static_cast<size_t>(i)] && !keptInGroup[static_cast<size_t>(i)])
                    EvaluateItem(i);
        } else {
            EvaluateItems(false);
        }
        if (image) {
            uint8_t& state = states[static_cast<size_t>(entry)];
            if (state == kWritten) state = kPending;
        } else if (exists) {
            UpdateRow(found);
        } else if (waiting) {
            storage.BuildKey(Q.GroupIndex, *Q.ResultRow, false);
            const int32_t added =
                hash->Add(*storage.KeyValues[static_cast<size_t>(Q.GroupIndex)], 0);
            states.push_back(kWaiting);
            // Room was found for it before the row.
            if (!hash->KeepRowImage(added, *Q.ResultBlock))
                throw platform::Exception("A group's row found no room in memory");
        } else {
            const int32_t number = InsertRow(true);
            if (hash) {
                storage.BuildKey(Q.GroupIndex, *Q.ResultRow, false);
                const int32_t added =
                    hash->Add(*storage.KeyValues[static_cast<size_t>(Q.GroupIndex)], number);
                states.push_back(kWritten);
                hash->KeepRowImage(added, *Q.ResultBlock);
            }
        }
    });
    writeGroups();
    if (!completed) return false;
    UseOrderIndex();
    Finish();
    RemoveDuplicateGroups();
    return true;
}

void TGeneration::RemoveDuplicateGroups() {
    // DISTINCT, or an operand of UNION, INTERSECT or EXCEPT without ALL.
    if (!Q.DistinctOrSetOp) return;
    const TBVXExprToken* list = SelectList(Q.Token);
    // The aggregates of a group change in place while it grows, so equal
    // rows show only once the groups are finished (after HAVING): they are
    // compared here. Of rows equal in every visible column the first stays.
    using TRowKey = std::vector<std::unique_ptr<TBVXContainedValue>>;
    const auto compareKeys = [](const TRowKey& A, const TRowKey& B) {
        for (size_t i = 0; i < A.size(); ++i) {
            TBVXContainedValue& a = *A[i];
            TBVXContainedValue& b = *B[i];
            if (a.IsNull() || b.IsNull()) {
                if (a.IsNull() != b.IsNull()) return a.IsNull() ? -1 : 1;
                continue;
            }
            const int32_t order = a.Compare(b, 0, false, static_cast<uint32_t>(a.Collation));
            if (order != 0) return order;
        }
        return 0;
    };
    std::vector<int32_t> rows;
    TRowBuffer scan(Result);
    ForEachStoredRow(Result, scan, [&](int32_t Number) { rows.push_back(Number); });
    std::vector<TRowKey> kept;  // sorted
    for (int32_t number : rows) {
        if (!ReadStoredRow(Result, number, *Q.ResultBlock, *Q.ResultRow)) continue;
        TRowKey key;
        for (int32_t i = 0; i < MemberCount(list); ++i) {
            const TBVXExprToken* item = ItemAt(list, i);
            if (!item || item->Hidden) continue;
            TBVXValue& value = *Q.ResultRow->RowValue(i + 1);
            auto copy = std::make_unique<TBVXContainedValue>();
            copy->SetDataType(value.DataType);
            copy->SetSubType(value.SubType);
            copy->SetLength(value.GetLength());
            copy->SetScale(value.Scale);
            copy->SetCollation(value.Collation);
            copy->Assign(value);
            key.push_back(std::move(copy));
        }
        size_t low = 0;
        size_t high = kept.size();
        bool found = false;
        while (low < high && !found) {
            const size_t middle = low + (high - low) / 2;
            const int32_t order = compareKeys(kept[middle], key);
            if (order < 0)
                low = middle + 1;
            else if (order > 0)
                high = middle;
            else
                found = true;
        }
        if (found)
            DeleteRow(*Q.ResultRow, number, Q.ResultBlock->RowVersion());
        else
            kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(low), std::move(key));
    }
}

bool TGeneration::GenerateDistinct() {
    Q.GroupIndex = IndexPosition(Result, "__Distinct");
    Q.PrepareSources(NewExecution);
    TBVXTableManager& storage = StorageOf(&Result);
    // The rows kept found by a hash of their keys, while the index's key
    // decides alone (it covers every select column).
    std::unique_ptr<TEqualKeyHash> hash =
        SelectCount() <= kMaxKeyedItems ? TEqualKeyHash::For(storage, Q.GroupIndex) : nullptr;
    const bool completed = WalkJoinedRows([&] {
        EvaluateRow();
        if (hash) {
            TBVXIndexKeyValues& key = *storage.KeyValues[static_cast<size_t>(Q.GroupIndex)];
            storage.BuildKey(Q.GroupIndex, *Q.ResultRow, false);
            const int32_t entry = hash->Find(key);
            if (entry >= 0) return;
            if (entry == -1) {
                const int32_t number = InsertRow();
                storage.BuildKey(Q.GroupIndex, *Q.ResultRow, false);
                hash->Add(key, number);
                return;
            }
            // Values of another kind than the index's: the index answers
            // from here on.
            hash.reset();
        }
        int32_t found = 0;
        if (!FindEqualRowIn(Result, Q.GroupIndex, *Q.ResultRow, Q.Token, &Probe(), found))
            InsertRow();
    });
    if (!completed) return false;
    UseOrderIndex();
    return true;
}

bool TGeneration::GenerateSimpleAggregate() {
    Q.PrepareSources(NewExecution);
    Q.ResultRow->SetAllNull();
    TBVXExprToken* call = SelectExpressionAt(Q.Token, kFirstItem);
    TBVXCursorValue* value = DriverValue();
    auto* cursor = value ? dynamic_cast<TBVXLocalCursor*>(value->Cursor.get()) : nullptr;
    if (!cursor || !call) throw platform::Exception("The FROM table of a query has no open cursor");
    if (IsCall(call, SQLFunctionCode::fcCount)) {
        // The filtered cursor knows its rows without visiting them.
        Q.ResultRow->RowValue(1)->SetAsInteger(cursor->GetRowCount());
    } else {
        // MIN or MAX: a filter of the aggregate lets the index pick the row
        // of the extreme value.
        TBVXQueryFilter* filter = cursor->CreateQueryFilter(
            Q.Context.get(), call, false, DriverItem(), true, false, false, false, false);
        const int32_t handle = filter->ID;
        try {
            cursor->ActivateQueryFilter(handle);
            if (cursor->First() && !cursor->GetEOF()) {
                cursor->GetCurrentRow(*value->Row, false);
                TBVXExprToken* argument = ItemAt(call, kFirstArgument);
                Q.Evaluator->Evaluate(argument);
                Q.ResultRow->RowValue(1)->Assign(*argument->Value);
            }
        } catch (...) {
            try {
                cursor->DropQueryFilter(handle);
            } catch (...) {
                // The first failure is the one that passes on.
            }
            throw;
        }
        cursor->DropQueryFilter(handle);
    }
    InsertRow();
    UseOrderIndex();
    return true;
}

bool TGeneration::GenerateAggregate() {
    Q.PrepareSources(NewExecution);
    Q.ResultRow->SetAllNull();
    bool any = false;
    const bool completed = WalkJoinedRows([&] {
        any = true;
        EvaluateItems(false);
    });
    if (!completed) return false;
    if (!any) {
        // No row passed: what needs no row is evaluated, every count is 0.
        // An aggregate saw no row even when its argument is a constant, so
        // it stays NULL: evaluating it would accumulate one step.
        for (int32_t i = SelectCount() - 1; i >= 0; --i) {
            TBVXExprToken* expression = SelectExpressionAt(Q.Token, i);
            if (!expression) continue;
            if (IsCall(expression, SQLFunctionCode::fcCount))
                Q.ResultRow->RowValue(i + 1)->SetAsInteger(0);
            else if (!HasSelectColumnReference(expression) && !HasColumnReference(expression) &&
                     !HasAggregateFunction(expression))
                EvaluateItem(i);
        }
    }
    InsertRow();
    UseOrderIndex();
    Finish();
    return true;
}

bool TGeneration::GeneratePlain() {
    TBVXExprToken* driver = DriverItem();
    if (!driver) return true;
    bool go = true;
    bool have = false;
    if (Q.ContinueGeneration) {
        // The last generation stopped at its RANGE end on a joined row it
        // had not written yet (else the driver went past its last row).
        TBVXCursor* cursor = DriverCursor();
        have = cursor && !cursor->GetEOF();
    } else {
        Q.PrepareSources(NewExecution);
        driver = DriverItem();  // the join order may have changed
        have = Q.FirstJoinedRow(driver, NewExecution, go);
    }
    while (have && go) {
        if (!Q.OrderBy && Q.RangeEnd != -1 && Result.GetRowCount() >= Q.RangeEnd) break;
        if (Q.PassesWhere()) {
            EvaluateRow();
            InsertRow();
        }
        if (!CountJoinedRow()) return false;
        have = Q.NextJoinedRow(driver, NewExecution, go);
    }
    if (!go) return false;
    UseOrderIndex();
    return true;
}

void TGeneration::Finish() {
    bool derived = false;
    for (int32_t i = 0; i < SelectCount() && !derived; ++i)
        derived = HasSelectColumnReference(SelectExpressionAt(Q.Token, i));
    if (derived) {
        // In the order of the groups; the row numbers first, so that no
        // update moves the walk.
        std::vector<int32_t> rows;
        const int32_t groupIndex = IndexPosition(Result, "__GroupBy");
        if (groupIndex >= 0) {
            TBVXIndexNavigator& navigator =
                *StorageOf(&Result).IndexNavigators[static_cast<size_t>(groupIndex)];
            bool restart = false;
            navigator.First(restart);
            while (!restart && !navigator.FEOF) {
                rows.push_back(navigator.GetRowID());
                navigator.Next(restart);
            }
            if (restart) throw platform::Exception("The result table changed while grouping");
        } else {
            TRowBuffer scan(Result);
            ForEachStoredRow(Result, scan, [&](int32_t Number) { rows.push_back(Number); });
        }
        for (int32_t number : rows) {
            if (!ReadStoredRow(Result, number, *Q.ResultBlock, *Q.ResultRow)) continue;
            EvaluateItems(true);
            UpdateRow(number);
        }
    }
    // HAVING once every group is complete.
    TBVXExprToken* having = ItemAt(Q.Token, kQueryHaving);
    if (!having) return;
    const int32_t blocks = Result.GetRowBlockCount();
    for (int32_t number = 1; number <= blocks; ++number) {
        if (!ReadStoredRow(Result, number, *Q.ResultBlock, *Q.ResultRow)) continue;
        Q.Evaluator->Evaluate(having);
        TBVXValue& passes = *having->Value;
        if (!passes.IsNull() && passes.GetAsBoolean()) continue;
        DeleteRow(*Q.ResultRow, number, Q.ResultBlock->RowVersion());
    }
}

bool TGeneration::MergeNextQuery() {
    TBVXExprToken* next = ItemAt(Q.Token, kQueryRightOperand);
    if (!next) return true;
    Q.Evaluator->PrepareTokenValue(next);
    auto* value = dynamic_cast<TBVXQueryManagerValue*>(next->Value.get());
    if (!value || !value->QueryManager)
        throw platform::Exception("The next query of a set operation has no query manager");
    value->Prepare();
    TBVXQueryManager& other = *value->QueryManager;
    other.RequestPlan = Q.PlanWanted;
    bool executed = false;
    std::unique_ptr<TBVXLocalCursor> none;
    // The next query merges its own next one before it returns, so that a
    // chain A op1 B op2 C yields A op1 (B op2 C).
    if (!other.ExecuteQuery(false, std::string(), false, executed, none, true, false)) return false;
    if (Q.PlanWanted) {
        std::string text;
        other.GetPlan(text);
        Q.AddPlanLine(std::string(80, '-'), false);
        Q.AddPlanLine("Merged Query Plan", false);
        Q.AddPlanLine(std::string(80, '-'), false);
        Q.AddPlanLine();
        Q.AddPlanLine(text, false);
        Q.AddPlanLine(std::string(80, '-'), false);
    }
    if (!other.ResultManager) return true;
    TBVXVirtualTableManager& theirs = *other.ResultManager;
    const TBVXExprToken* operation = ItemAt(next, kQuerySetOperation);
    const uint8_t code = operation ? operation->Code : static_cast<uint8_t>(0);
    const int32_t ourDistinct = IndexPosition(Result, "__Distinct");
    const std::vector<int32_t> ourColumns = VisiblePositions(Q.Token);
    const std::vector<int32_t> theirColumns = VisiblePositions(next);
    TRowBuffer row(theirs);
    int32_t found = 0;
    switch (code) {
        case BVX_SETOP_EXCEPT:
        case BVX_SETOP_EXCEPT_ALL:
            // A row of ours equal to one of theirs goes.
            ForEachStoredRow(theirs, row, [&](int32_t) {
                CopySelectValues(*row.Values, theirColumns, *Q.ResultRow, ourColumns);
                if (FindEqualRowIn(Result, ourDistinct, *Q.ResultRow, Q.Token, &Probe(), found) &&
                    ReadStoredRow(Result, found, *Probe().Block, *Probe().Values))
                    DeleteRow(Probe(), found);
            });
            break;
        case BVX_SETOP_INTERSECT:
        case BVX_SETOP_INTERSECT_ALL: {
            // A row of ours without an equal one of theirs goes.
            const int32_t theirDistinct = IndexPosition(theirs, "__Distinct");
            TRowBuffer theirProbe(theirs);
            TRowBuffer ours(Result);
            ForEachStoredRow(Result, ours, [&](int32_t Number) {
                CopySelectValues(*ours.Values, ourColumns, *row.Values, theirColumns);
                if (!FindEqualRowIn(theirs, theirDistinct, *row.Values, next, &theirProbe, found))
                    DeleteRow(ours, Number);
            });
            break;
        }
        case BVX_SETOP_UNION:
        case BVX_SETOP_UNION_ALL:
            ForEachStoredRow(theirs, row, [&](int32_t) {
                CopySelectValues(*row.Values, theirColumns, *Q.ResultRow, ourColumns);
                if (code == BVX_SETOP_UNION_ALL ||
                    !FindEqualRowIn(Result, ourDistinct, *Q.ResultRow, Q.Token, &Probe(), found))
                    InsertRow();
            });
            break;
        default:
            break;
    }
    UseOrderIndex();
    return true;
}

void TGeneration::WriteIOStatistics() {
    const std::string title = "Result set I/O statistics";
    Q.AddPlanLine();
    Q.AddPlanLine(title, false);
    Q.AddPlanLine(std::string(title.size(), '-'), false);
    Q.AddPlanLine();
    Q.AddPlanLine("Total rows visited: " + IntToText(Q.TotalRowsVisited), false);
    Q.AddPlanLine();
    std::vector<TBVXTableFileManager*> files = {Result.GetRowsetManager(),
                                                Result.GetIndexManager()};
    if (StorageOf(&Result).HasBlobColumns()) files.push_back(Result.GetBlobManager());
    for (TBVXTableFileManager* file : files) {
        if (!file) continue;
        std::string noun;
        file->GetBlockNoun(noun);
        const int64_t blockSize = file->GetBlockSize();
        Q.AddPlanLine(CapitalizeWords(noun) + " buffer manager", false);
        Q.AddPlanLine();
        Q.AddPlanLine("Max buffer size: " + Int64ToText(int64_t{file->BucketCount} * blockSize) +
                          " Buffer size: " + Int64ToText(blockSize * file->BufferCount),
                      false);
        Q.AddPlanLine();
        Q.AddPlanLine("Hits: " + Int64ToText(file->Hits) +
                          "   Misses: " + Int64ToText(file->Misses) +
                          "   Hit ratio: " + HitRatioText(file->Hits, file->Misses),
                      false);
        Q.AddPlanLine();
        Q.AddPlanLine(
            "Reads: " + Int64ToText(file->Reads) + "   Bytes read: " + Int64ToText(file->BytesRead),
            false);
        Q.AddPlanLine();
        Q.AddPlanLine("Writes: " + Int64ToText(file->Writes) +
                          "   Bytes written: " + Int64ToText(file->BytesWritten),
                      false);
        Q.AddPlanLine();
    }
}

bool TGeneration::Run() {
    if (!Q.ContinueGeneration) {
        Q.TotalRowsVisited = 0;
        Q.DriverRowsVisited = 0;
        Q.DriverRowNumber = 0;
    }
    bool completed = false;
    if (Q.GroupBy)
        completed = GenerateGroups();
    else if (Q.DistinctOrSetOp)
        completed = GenerateDistinct();
    else if (Q.SingleRowAggregate && Q.SimpleAggregate != 0 &&
             MemberCount(ItemAt(Q.Token, kQueryWhere)) == 0)
        // The residual WHERE (conditions no table filter holds) needs the
        // rows: the short cut serves only without one.
        completed = GenerateSimpleAggregate();
    else if (Q.SingleRowAggregate)
        completed = GenerateAggregate();
    else
        completed = GeneratePlain();
    if (!completed) return false;
    Q.ResultValid = true;
    Q.GeneratedRangeEnd = Q.RangeEnd;
    if (Q.SetOpChain && !MergeNextQuery()) {
        Q.ResultValid = false;
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The query manager's part

bool TBVXQueryManager::PassesWhere() {
    TBVXExprToken* where = ItemAt(Token, kQueryWhere);
    for (int32_t i = 0; i < MemberCount(where); ++i) {
        TBVXExprToken* condition = ItemAt(where, i);
        if (!condition) continue;
        Evaluator->Evaluate(condition);
        TBVXValue& value = *condition->Value;
        if (value.IsNull() || !value.GetAsBoolean()) return false;
    }
    return true;
}

bool TBVXQueryManager::FindEqualRow(TBVXRowsetRowValues& Row) {
    if (!ResultManager) return false;
    int32_t found = 0;
    if (ProbeBlock && ProbeRow) {
        TRowBuffer probe(*ProbeBlock, *ProbeRow);
        return FindEqualRowIn(*ResultManager, GroupIndex, Row, Token, &probe, found);
    }
    TRowBuffer probe(*ResultManager);
    return FindEqualRowIn(*ResultManager, GroupIndex, Row, Token, &probe, found);
}

bool TBVXQueryManager::Generate(bool NewExecution) {
    // A result table's rows are written without undo images while they are
    // generated: a failure leaves the result invalid, emptied before the
    // next generation. A predefined result (a real table) keeps them.
    TBVXPrivateResultWrites privateWrites(
        dynamic_cast<TBVXQueryResultTableManager*>(ResultManager));
    ResultManager->StartTableTransaction();
    std::exception_ptr failure;
    bool completed = false;
    try {
        TRowBuffer result(*ResultManager);
        ResultBlock = std::move(result.OwnedBlock);
        ResultRow = std::move(result.OwnedValues);
        Context->CurrentAggregateRow = ResultRow.get();
        Context->CurrentRow = nullptr;
        TBVXContextSwap swap(*Evaluator, Context.get());
        TDeferredOrderIndex ordering(*this);
        TGeneration generation(*this, NewExecution, ordering);
        completed = generation.Run();
        ordering.Build(*ResultManager);
        if (PlanWanted && !HasSetOp) generation.WriteIOStatistics();
    } catch (...) {
        failure = std::current_exception();
        ResultValid = false;
    }
    // Always: the context came back with the guard; the buffers go and the
    // table's transaction keeps what was written.
    Context->CurrentAggregateRow = nullptr;
    ProbeRow.reset();
    ProbeBlock.reset();
    ResultRow.reset();
    ResultBlock.reset();
    try {
        ResultManager->CommitTableTransaction();
    } catch (...) {
        if (!failure) throw;
    }
    if (failure) std::rethrow_exception(failure);
    return completed;
}

}  // namespace dbengine
