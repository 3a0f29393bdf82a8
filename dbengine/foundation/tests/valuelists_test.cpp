// Value lists and key values: capacity and positions, owning and referring
// lists, assignment, key-by-key comparison and the stream image.
#include "dbengine/foundation/valuelists.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace dbengine {
namespace valuelists_test {
namespace {

// An Integer value that counts its destruction.
class CountedValue : public TBVXContainedValue {
  public:
    // The counter is held by reference, so it must outlive the value: the destructor writes to it.
    // The Integer kind lets such a value also take a datum from a stream image.
    explicit CountedValue(int32_t& AFreed) : Freed(AFreed) { SetDataType(DATATYPE_INTEGER); }
    ~CountedValue() override { ++Freed; }
    int32_t& Freed;
};

// An owning list that creates Integer values while loading.
class IntegerList : public TBVXValues {
  public:
    // LoadFromStream asks for a value at a position where the list has none. The new value passes
    // to the list, which frees it as its own, so nothing here keeps the pointer. It is handed over
    // still NULL and gets its marker and datum from the image.
    TBVXValue* CreateValue(int32_t /*Index*/) override {
        auto* v = new TBVXContainedValue();
        v->SetDataType(DATATYPE_INTEGER);
        return v;
    }
};

// A key list over values owned elsewhere, with per-column collations and
// directions.
class TestKey : public TBVXKeyValues {
  public:
    // A position past the end of Collations answers 0, so a test sets just the columns it is
    // about.
    uint32_t GetKeyCollation(int32_t Index) override {
        return Index < static_cast<int32_t>(Collations.size()) ? Collations[Index] : 0;
    }
    // Positions beyond Descending are ascending. With {false, true} the second column alone is
    // reversed.
    bool IsKeyDescending(int32_t Index) override {
        return Index < static_cast<int32_t>(Descending.size()) && Descending[Index];
    }
    int32_t GetRowID() override { return RowID; }
    void SetRowID(int32_t ID) override { RowID = ID; }

    std::vector<uint32_t> Collations;
    std::vector<bool> Descending;
    int32_t RowID = 0;
};

// Owns the values that non-owning lists refer to.
struct Pool {
    // Values are held by pointer, so the addresses given to the lists stay valid while the vector
    // grows. The pool must live longer than the keys that refer to it, hence its place at the top
    // of each test.
    std::vector<std::unique_ptr<TBVXContainedValue>> Items;

    // A new value is NULL, so the marker is cleared before the number goes in. The pool keeps
    // ownership; the caller gets a pointer to refer to.
    TBVXContainedValue* Integer(int32_t N) {
        auto v = std::make_unique<TBVXContainedValue>();
        v->SetDataType(DATATYPE_INTEGER);
        v->SetNull(false);
        v->SetInteger(N);
        Items.push_back(std::move(v));
        return Items.back().get();
    }
    // The collation is stored on the value itself. A plain list compares under it, while a key
    // list uses what GetKeyCollation answers.
    TBVXContainedValue* Text(const char* S, uint32_t Collation = 0) {
        auto v = std::make_unique<TBVXContainedValue>();
        v->SetDataType(DATATYPE_CHAR);
        v->SetLength(20);
        v->SetCollation(Collation);
        v->SetNull(false);
        v->SetString(S);
        Items.push_back(std::move(v));
        return Items.back().get();
    }
    // Nothing clears the NULL marker, so the value stays as constructed. Its kind differs from the
    // Integer values it is compared with, which a NULL must tolerate.
    TBVXContainedValue* NullSmallInt() {
        auto v = std::make_unique<TBVXContainedValue>();
        v->SetDataType(DATATYPE_SMALLINT);
        Items.push_back(std::move(v));
        return Items.back().get();
    }
};

// The key stores the pointers and owns none of them. A nullptr in the list would be added as an
// empty position.
std::unique_ptr<TestKey> KeyOf(std::initializer_list<TBVXValue*> Values) {
    auto k = std::make_unique<TestKey>();
    for (TBVXValue* v : Values) k->Add(v);
    return k;
}

// Capacity is held in multiples of eight: the ninth Add takes it from 8 to 16. Shrinking an owning
// list frees the values above the new capacity and lowers the count to match.
TEST(ValueLists, CapacityGrowsInStepsOfEightAndShrinkingFrees) {
    int32_t freed = 0;
    TBVXValues list;
    EXPECT_TRUE(list.OwnsValues());
    for (int i = 0; i < 9; ++i) list.Add(new CountedValue(freed));
    EXPECT_EQ(list.Count(), 9);
    EXPECT_EQ(list.Capacity(), 16);
    // Index 8 is the first position above a capacity of 8, so this is the value the shrink below
    // frees. The pointer must not be used after that.
    TBVXValue* ninth = list.Values[8];
    EXPECT_NE(ninth, nullptr);
    // The request for 3 is rounded up to 8, so eight values survive and one is freed, not six.
    list.SetCapacity(3);
    EXPECT_EQ(list.Capacity(), 8);
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(freed, 1);
    list.SetCapacity(8);  // equal: nothing
    EXPECT_EQ(list.Count(), 8);
    list.FreeValues();
    // One value went with the shrink and eight go here, which makes nine.
    EXPECT_EQ(freed, 9);
    EXPECT_EQ(list.Count(), 0);
}

TEST(ValueLists, NonOwningListsDropWithoutFreeing) {
    int32_t freed = 0;
    // Declared after the counter, so the values are destroyed first and their destructors still
    // find it alive.
    std::vector<std::unique_ptr<CountedValue>> owned;
    {
        // The inner scope ends the key before the counter is read, so its destructor is checked
        // along with the shrink. Had either freed a value, owned would later free it a second
        // time.
        TestKey key;
        EXPECT_FALSE(key.OwnsValues());
        for (int i = 0; i < 9; ++i) {
            owned.push_back(std::make_unique<CountedValue>(freed));
            key.Add(owned.back().get());
        }
        // Rounded up to 8, this drops the ninth reference. The value itself remains with its
        // owner.
        key.SetCapacity(3);
        EXPECT_EQ(key.Count(), 8);
    }
    EXPECT_EQ(freed, 0);
}

TEST(ValueLists, InsertDeleteAndClear) {
    Pool pool;
    TestKey key;
    TBVXValue* a = pool.Integer(1);
    TBVXValue* b = pool.Integer(2);
    TBVXValue* c = pool.Integer(3);
    key.Add(a);
    key.Add(c);
    // Inserting at 1 moves c from position 1 to position 2.
    key.Insert(1, b);
    // An index equal to Count is allowed and appends; here both are 3.
    key.Insert(3, pool.Integer(4));
    ASSERT_EQ(key.Count(), 4);
    EXPECT_EQ(key.Values[0], a);
    EXPECT_EQ(key.Values[1], b);
    EXPECT_EQ(key.Values[2], c);
    // The later values move down by one, leaving 2, 3, 4, and the vacated last position is set to
    // nullptr. The slot at index 3 can still be read because the capacity goes beyond the count.
    key.Delete(0);
    EXPECT_EQ(key.Count(), 3);
    EXPECT_EQ(key.Values[0], b);
    EXPECT_EQ(key.Values[3], nullptr);
    // With three values the last index to delete is 2, while Insert accepts up to 3. Index 3 for
    // Delete and index 5 for Insert are both outside and raise.
    EXPECT_THROW(key.Delete(3), platform::Exception);
    EXPECT_THROW(key.Insert(5, a), platform::Exception);
    key.Clear();
    EXPECT_EQ(key.Count(), 0);
    EXPECT_EQ(key.Values[0], nullptr);
    key.Delete(0);  // nothing when empty
    // The key dropped this value at Delete(0), yet it is still readable since the pool owns it.
    EXPECT_EQ(a->GetInteger(), 1);

    // Deleting from an owning list leaves the value to the caller.
    int32_t freed = 0;
    TBVXValues list;
    list.Add(new CountedValue(freed));
    // The pointer has to be picked up before Delete, which forgets it without freeing. Without a
    // new owner the value would leak.
    std::unique_ptr<TBVXValue> taken(list.Values[0]);
    list.Delete(0);
    EXPECT_EQ(freed, 0);
    taken.reset();
    EXPECT_EQ(freed, 1);
}

TEST(ValueLists, SetAllNull) {
    Pool pool;
    auto key = KeyOf({pool.Integer(1), pool.Text("x")});
    // The NULL is set on the values themselves, so through a referring list it reaches the ones in
    // the pool.
    key->SetAllNull();
    EXPECT_TRUE(key->Values[0]->IsNull());
    EXPECT_TRUE(key->Values[1]->IsNull());
}

TEST(ValueLists, StreamImage) {
    Pool pool;
    auto key = KeyOf({pool.Integer(7), pool.NullSmallInt()});
    TBVXValues& asList = *key;
    TBVXMemoryStream s;
    // The qualified call bypasses the key's own SaveToStream, which would add four bytes of row
    // ID. What remains is the count as four bytes, low byte first, then marker 0 with the four
    // bytes of 7, then marker 1 alone for the NULL: 4 + 5 + 1 = 10 bytes.
    asList.TBVXValues::SaveToStream(s);
    EXPECT_EQ(std::vector<uint8_t>(s.Memory, s.Memory + s.Size()),
              std::vector<uint8_t>({2, 0, 0, 0, 0, 7, 0, 0, 0, 1}));

    // An owning list creates the values it lacks and frees what lies beyond.
    IntegerList list;
    int32_t freed = 0;
    // Twelve values bring the capacity to 16, so the load of three has to shrink the storage as
    // well as the count.
    for (int i = 0; i < 12; ++i) list.Add(new CountedValue(freed));
    TBVXMemoryStream three;
    three.WriteInteger(3);
    for (int32_t n : {5, 6, 7}) {
        three.WriteByte(0);
        three.WriteInteger(n);
    }
    // Writing leaves the position at the end, so the stream must be rewound before it is read.
    three.SetPosition(0);
    list.LoadFromStream(three);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Capacity(), 8);
    // Twelve less three gives nine. The first three values are loaded in place; had they been
    // replaced by new ones, the counter would stand at 12.
    EXPECT_EQ(freed, 9);
    EXPECT_EQ(list.Values[2]->GetInteger(), 7);
}

TEST(ValueLists, LoadIntoAnEmptyOwningList) {
    IntegerList list;
    TBVXMemoryStream s;
    s.WriteInteger(2);
    s.WriteByte(0);
    s.WriteInteger(41);
    s.WriteByte(1);
    s.SetPosition(0);
    // Both positions are filled through CreateValue. The first reads marker 0 and the number 41,
    // the second just its marker 1.
    list.LoadFromStream(s);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Values[0]->GetInteger(), 41);
    EXPECT_TRUE(list.Values[1]->IsNull());
    TBVXMemoryStream again;
    list.SaveToStream(again);
    // Saving what was loaded gives the same ten bytes, so neither the created values nor the NULL
    // change the image.
    EXPECT_EQ(std::vector<uint8_t>(again.Memory, again.Memory + again.Size()),
              std::vector<uint8_t>(s.Memory, s.Memory + s.Size()));
}

// An owning list that makes Integer values for every position but the
// second, which it leaves empty.
class GappyList : public IntegerList {
  public:
    // Returning nullptr tells the load that position 1 has no value, which leaves the reader
    // without a kind to measure a datum by.
    TBVXValue* CreateValue(int32_t Index) override {
        return Index == 1 ? nullptr : IntegerList::CreateValue(Index);
    }
};

TEST(ValueLists, EmptyPositionsReadTheirNullMarker) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        int32_t count;
        std::vector<int32_t> values;  // -1: an empty position
    };
    // At the empty position just the marker byte can be read. In the first row it is 1, so nothing
    // follows and the load goes on to 7. In the second it is 0, meaning a datum of unknown size
    // follows: it cannot be skipped, so the list ends with one value. The third image announces
    // three values but stops after the first, with the same result.
    const Case kCases[] = {
        {"an empty position's image is its NULL marker",
         {3, 0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 7, 0, 0, 0},
         3,
         {5, -1, 7}},
        {"a datum where the list has no value ends the list",
         {3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 6, 0, 0, 0, 0, 7, 0, 0, 0},
         1,
         {5}},
        {"an image that ends at the empty position", {3, 0, 0, 0, 0, 5, 0, 0, 0}, 1, {5}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TBVXMemoryStream s;
        s.Write(c.image.data(), static_cast<int32_t>(c.image.size()));
        s.SetPosition(0);
        GappyList list;
        list.LoadFromStream(s);
        // A fatal check, because the loop below indexes the expected values by this count.
        ASSERT_EQ(list.Count(), c.count);
        for (int32_t i = 0; i < c.count; ++i) {
            if (c.values[i] < 0) {
                EXPECT_EQ(list.Values[i], nullptr);
            } else {
                ASSERT_NE(list.Values[i], nullptr);
                EXPECT_EQ(list.Values[i]->GetInteger(), c.values[i]);
            }
        }
        // What the list writes, a list of its kind reads back the same.
        TBVXMemoryStream first;
        list.SaveToStream(first);
        first.SetPosition(0);
        GappyList copy;
        copy.LoadFromStream(first);
        TBVXMemoryStream second;
        copy.SaveToStream(second);
        // Two written images are compared rather than one with the case's input: in the last two
        // rows the list holds one value while the input announces three.
        EXPECT_EQ(std::vector<uint8_t>(second.Memory, second.Memory + second.Size()),
                  std::vector<uint8_t>(first.Memory, first.Memory + first.Size()));
    }
}

TEST(KeyValues, StreamCarriesTheRowID) {
    Pool pool;
    auto key = KeyOf({pool.Integer(7)});
    key->SetRowID(300);
    TBVXMemoryStream s;
    key->SaveToStream(s);
    // The row ID comes after the values as four bytes, low byte first: 300 is 0x012C, so 2C 01 00
    // 00.
    EXPECT_EQ(std::vector<uint8_t>(s.Memory, s.Memory + s.Size()),
              std::vector<uint8_t>({1, 0, 0, 0, 0, 7, 0, 0, 0, 0x2C, 1, 0, 0}));
    // The receiving key already refers to an Integer at position 0. The load writes 7 into that
    // pool value, then reads the row ID behind it.
    auto other = KeyOf({pool.Integer(0)});
    s.SetPosition(0);
    other->LoadFromStream(s);
    EXPECT_EQ(other->GetRowID(), 300);
    EXPECT_EQ(other->Values[0]->GetInteger(), 7);
}

TEST(KeyValues, CompareKeyByKey) {
    Pool pool;
    struct Case {
        const char* name;
        std::vector<TBVXValue*> left, right;
        std::vector<bool> descending;
        // The number of characters compared at the last position of the key; 0 compares the whole
        // text.
        int32_t partial;
        int32_t expected;
    };
    TBVXValue* one = pool.Integer(1);
    TBVXValue* two = pool.Integer(2);
    TBVXValue* three = pool.Integer(3);
    // Columns are compared in order until one differs or the shorter key ends. {1, 2} against {1,
    // 3} gives -1 from the second column, and 1 when that column is descending. {2, 1} against {1,
    // 3} is settled by 2 > 1 and the second column has no say. With a partial length of 3,
    // "abcdef" equals "abc" in the last column, but in an earlier one the texts are compared in
    // full and the longer is greater.
    const Case kCases[] = {
        {"shorter key matches", {one, two}, {one}, {}, 0, 0},
        {"second column decides", {one, two}, {one, three}, {}, 0, -1},
        {"second column descending", {one, two}, {one, three}, {false, true}, 0, 1},
        {"first difference wins", {two, one}, {one, three}, {}, 0, 1},
        {"anything against empty", {one}, {}, {}, 0, -1},
        {"empty against anything", {}, {one}, {}, 0, -1},
        {"two empty keys", {}, {}, {}, 0, -1},
        {"partial text at the last position", {pool.Text("abcdef")}, {pool.Text("abc")}, {}, 3, 0},
        {"partial only at the last position",
         {pool.Text("abcdef"), one},
         {pool.Text("abc"), one},
         {},
         3,
         1},
        {"NULL first", {pool.NullSmallInt()}, {one}, {}, 0, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestKey a, b;
        for (TBVXValue* v : c.left) a.Add(v);
        for (TBVXValue* v : c.right) b.Add(v);
        // Both keys get the same directions, since the mirrored comparison below is run by the
        // other key.
        a.Descending = c.descending;
        b.Descending = c.descending;
        EXPECT_EQ(a.Compare(b, c.partial, false), c.expected);
        // An empty side answers -1 whichever way round it is asked.
        if (c.left.empty() || c.right.empty()) {
            EXPECT_EQ(b.Compare(a, 0, false), -1);
        } else if (c.partial == 0) {
            // The mirrored call passes no partial length, so it is the exact reverse just for
            // cases that have none.
            EXPECT_EQ(b.Compare(a, 0, false), -c.expected);
        }
    }
    // No tie-break on the row ID.
    auto a = KeyOf({one});
    auto b = KeyOf({one});
    a->SetRowID(1);
    b->SetRowID(2);
    EXPECT_EQ(a->Compare(*b, 0, false), 0);
}

TEST(ValueLists, EmptyPositionsEndAListForComparing) {
    // An owning list without a CreateValue loads an image of NULLs into
    // empty positions: they compare as the end of the list, never as values.
    TBVXMemoryStream image;
    image.WriteInteger(2);
    image.WriteByte(1);
    image.WriteByte(1);
    image.SetPosition(0);
    TBVXValues holes;
    holes.LoadFromStream(image);
    // The two positions count although they hold nullptr. Code that walks a list up to Count must
    // therefore check each pointer.
    ASSERT_EQ(holes.Count(), 2);
    ASSERT_EQ(holes.Values[0], nullptr);

    Pool pool;
    TBVXValue* one = pool.Integer(1);
    TBVXValue* two = pool.Integer(2);
    struct Case {
        const char* name;
        std::vector<TBVXValue*> left, right;  // nullptr: an empty position
        // The two results differ when a side has nothing to compare: the plain list answers 0, the
        // key list -1.
        int32_t list, key;                    // TBVXValues and TBVXKeyValues results
    };
    // A key with an empty side answers -1 both ways round: nothing to compare
    // on sorts first. Only the cases with values on both sides are mirrored.
    const Case kEmpty[] = {
        {"empty against values", {nullptr, nullptr}, {one, two}, 0, -1},
        {"values against empty", {one, two}, {nullptr}, 0, -1},
        {"both empty", {nullptr}, {nullptr, nullptr}, 0, -1},
    };
    for (const Case& c : kEmpty) {
        SCOPED_TRACE(c.name);
        TestKey a, b;
        for (TBVXValue* v : c.left) a.Add(v);
        for (TBVXValue* v : c.right) b.Add(v);
        TBVXValues& la = a;
        TBVXValues& lb = b;
        // The qualified call on the base reference runs the plain list's comparison, not the key's
        // override, over the same values.
        EXPECT_EQ(la.TBVXValues::Compare(lb, 0, false), c.list);
        EXPECT_EQ(lb.TBVXValues::Compare(la, 0, false), c.list);
        EXPECT_EQ(a.Compare(b, 0, false), c.key);
        EXPECT_EQ(b.Compare(a, 0, false), c.key);
    }
    // In the first row position 0 is equal and position 1 is empty on the left, so comparison
    // stops with 0 and the value behind the hole is never reached. In the second 2 > 1 decides
    // before the hole. In the third the hole is on the right and hides a second value that would
    // have differed.
    const Case kCases[] = {
        {"equal up to the hole", {one, nullptr, two}, {one, two}, 0, 0},
        {"difference before the hole", {two, nullptr}, {one, two}, 1, 1},
        {"hole in the other list", {one, two}, {one, nullptr, one}, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestKey a, b;
        for (TBVXValue* v : c.left) a.Add(v);
        for (TBVXValue* v : c.right) b.Add(v);
        TBVXValues& la = a;
        TBVXValues& lb = b;
        EXPECT_EQ(la.TBVXValues::Compare(lb, 0, false), c.list);
        EXPECT_EQ(lb.TBVXValues::Compare(la, 0, false), -c.list);
        EXPECT_EQ(a.Compare(b, 0, false), c.key);
        EXPECT_EQ(b.Compare(a, 0, false), -c.key);
    }
    auto values = KeyOf({one, two});
    // The same pair of lists answers by whoever is asked: the plain list finds no difference
    // before its first hole, while the key reports -1 for a side that starts empty.
    EXPECT_EQ(holes.Compare(*values, 0, false), 0);
    EXPECT_EQ(values->Compare(holes, 0, false), -1);  // nothing to compare on: -1
}

TEST(KeyValues, CollationAndCaseComeFromTheKey) {
    Pool pool;
    const uint32_t ci = 1u << 20;
    auto a = KeyOf({pool.Text("abc")});
    auto b = KeyOf({pool.Text("ABC", ci)});
    // The key has no collation set, so 0 applies and the case differs, although the value on the
    // right carries the case-insensitive one.
    EXPECT_NE(a->Compare(*b, 0, false), 0);
    EXPECT_EQ(a->Compare(*b, 0, true), 0);
    // Setting the collation on the key alone makes the texts equal; neither value was changed.
    a->Collations = {ci};
    EXPECT_EQ(a->Compare(*b, 0, false), 0);

    // The plain list compares under each value's own collation.
    TBVXValues& la = *a;
    // The left value's collation decides. From a it is 0 and the texts differ; from b it is the
    // case-insensitive one and they match, so the two directions do not mirror each other.
    EXPECT_NE(la.TBVXValues::Compare(*b, 0, false), 0);
    TBVXValues& lb = *b;
    EXPECT_EQ(lb.TBVXValues::Compare(*a, 0, false), 0);
}

TEST(ValueLists, AssignCopiesIntoPositions) {
    Pool pool;
    // Owning list: values are assigned, the count stays.
    IntegerList owning;
    owning.Add(owning.CreateValue(0));
    owning.Add(owning.CreateValue(1));
    auto source = KeyOf({pool.Integer(8), pool.Integer(9), pool.Integer(10)});
    // The source has three values and the list two positions, so 10 is left out. The data are
    // copied into the list's own values, which is why the pointers differ afterwards.
    owning.Assign(*source);
    EXPECT_EQ(owning.Count(), 2);
    EXPECT_EQ(owning.Values[0]->GetInteger(), 8);
    EXPECT_EQ(owning.Values[1]->GetInteger(), 9);
    EXPECT_NE(owning.Values[0], source->Values[0]);

    // Key list: references; a caller wanting Other's count sets it first.
    TestKey key;
    // This makes three empty positions for Assign to fill. Without it the key would have none and
    // would take over nothing.
    key.SetCount(3);
    source->SetRowID(77);
    key.Assign(*source);
    EXPECT_EQ(key.Count(), 3);
    EXPECT_EQ(key.Values[2], source->Values[2]);
    EXPECT_EQ(key.GetRowID(), 77);
    TestKey shorter;
    shorter.Add(pool.Integer(0));
    // One position exists, so one reference is taken. It replaces the pointer to the 0, which
    // stays with the pool.
    shorter.Assign(*source);
    EXPECT_EQ(shorter.Count(), 1);
    EXPECT_EQ(shorter.Values[0], source->Values[0]);
    EXPECT_EQ(shorter.Values[1], nullptr);
}

}  // namespace
}  // namespace valuelists_test
}  // namespace dbengine
