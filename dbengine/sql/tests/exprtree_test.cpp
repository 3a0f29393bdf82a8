// Expression token trees: slots, typing, copy with relinking, comparison,
// freeing, operator rewriting, NOT elimination, predicates and the holder.
#include "dbengine/sql/exprtree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace exprtree_test {
namespace {

using K = TokenKind;

// Owns a tree for the length of a test.
struct Tree {
    // BuildTree allocates the nodes and the Tree becomes their only owner. If the dump is refused,
    // BuildTree throws before Root is set, and no destructor runs.
    explicit Tree(std::string_view Dump) : Root(BuildTree(Dump)) {}
    // Takes over a root made elsewhere, such as the answer of CopyExprTree or NewToken. The caller
    // must not free it or hand it to a second Tree.
    explicit Tree(TBVXExprToken* ARoot) : Root(ARoot) {}
    // Copying is ruled out because two Trees with one Root would free the same nodes twice.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    // Root may be nullptr, as after the dump "nil"; FreeExprTree accepts that. Anything a test
    // detaches from the tree is no longer reached from here and has to be freed by the test
    // itself.
    ~Tree() { FreeExprTree(Root); }
    TBVXExprToken* Root;
};

// Visits in pre-order: the node, then Left, Right and the items from 0 to Count - 1. Parent,
// Reference, Target and Source are not followed, so links that point back up or across trees
// cannot make the walk loop. It recurses once per level and therefore suits only shallow trees.
void ForEach(TBVXExprToken* Node, const std::function<void(TBVXExprToken*)>& Visit) {
    // Nil slots and missing operands end here, so Visit never receives nullptr.
    if (!Node) return;
    Visit(Node);
    ForEach(Node->Left, Visit);
    ForEach(Node->Right, Visit);
    for (int32_t i = 0; i < Node->Count; ++i) ForEach(Node->Items[i], Visit);
}

// The Nth node (from 0, in pre-order) of Kind whose Name is Name.
TBVXExprToken* Find(TBVXExprToken* Root, K Kind, const std::string& Name, int Nth = 0) {
    TBVXExprToken* found = nullptr;
    // The walk goes on after a hit; the test on found keeps the first answer.
    ForEach(Root, [&](TBVXExprToken* n) {
        // Short-circuiting makes Nth count down on matching nodes only. With Nth = 1 the first
        // match compares 1 with 0 and leaves Nth at 0, and the second match then compares equal
        // and is kept.
        if (!found && n->Kind == Kind && n->Name == Name && Nth-- == 0) found = n;
    });
    return found;
}

// Every Parent leads to the node that holds the child.
void ExpectParentsConsistent(TBVXExprToken* Root) {
    // Only links from children up are compared. The Parent of Root itself is left out, so the
    // check also works on a copied subtree whose root still points into another tree.
    ForEach(Root, [](TBVXExprToken* n) {
        if (n->Left) {
            EXPECT_EQ(n->Left->Parent, n);
        }
        if (n->Right) {
            EXPECT_EQ(n->Right->Parent, n);
        }
        for (int32_t i = 0; i < n->Count; ++i) {
            // A nil slot is legal and counts towards Count, so it has to be skipped before its
            // Parent is read.
            if (n->Items[i]) {
                EXPECT_EQ(n->Items[i]->Parent, n);
            }
        }
    });
}

// Makes a loose node with no Parent. The caller owns it until AddItem, InsertItem, SetLeft or
// SetRight puts it into a tree that gets freed.
TBVXExprToken* NewToken(K Kind, const std::string& Name = "") {
    auto* t = new TBVXExprToken();
    t->Kind = Kind;
    t->Name = Name;
    return t;
}

// ---- the test helper's dump ----

TEST(TreeDump, ReadsBackWhatItWrites) {
    // The cases cover the notation used by all the tests below: a kind with an optional numeric
    // code after the colon, dotted names, quoted constants with a doubled quote inside, nil for an
    // empty slot, and @line:column for a position. A name that holds a dot or a space, or that
    // reads "nil", needs double quotes to come back as the same name.
    const char* const kDumps[] = {
        "nil",
        "(ColumnReference a)",
        "(ColumnReference t.a)",
        "(Table db.s.t)",
        "(Table db..t)",
        "(Constant 'It''s' type=1)",
        "(Constant '')",
        "(BinaryOperator:2 (BinaryOperator:4 (ColumnReference a) (Constant '1')) "
        "(ExtendedOperator:112 (ColumnReference b)))",
        "(UnaryOperator:13 (ColumnReference c))",
        "(FunctionCall:36 sub=1 (ColumnReference *))",
        "(Query (Clause) (Clause:136) nil (SelectItem as=x (ColumnReference \"odd name\")))",
        "(ColumnReference \"a.b\".\"nil\")",
        "(ColumnReference a @3:7)",
    };
    for (const char* dump : kDumps) {
        SCOPED_TRACE(dump);
        Tree t(dump);
        // The second argument of DumpTree asks for positions. It is set only for a dump that has
        // an '@', so the text written has the same parts as the text read.
        EXPECT_EQ(DumpTree(t.Root, std::string(dump).find('@') != std::string::npos), dump);
        ExpectParentsConsistent(t.Root);
    }
    // Comparing dumps alone would not show which field a name part lands in. The two dots of db..t
    // keep the middle part in place but empty, so "db" must land in DatabaseName and not in
    // QualifierName.
    Tree table("(Table db..t)");
    EXPECT_EQ(table.Root->DatabaseName, "db");
    EXPECT_EQ(table.Root->QualifierName, "");
    EXPECT_EQ(table.Root->Name, "t");
}

TEST(TreeDump, RefusesMalformedDumps) {
    // One input for each way to fail: no text, a node or string left open, an unknown kind, text
    // after the end of the tree, a code of 300, which is past the 255 a byte can hold, and a
    // nested node left open.
    const char* const kDumps[] = {"",
                                  "(",
                                  "(Nonsense a)",
                                  "(ColumnReference a",
                                  "(Constant 'x)",
                                  "(ColumnReference a) extra",
                                  "(Clause:300)",
                                  "(Clause (Clause"};
    for (const char* dump : kDumps) {
        SCOPED_TRACE(dump);
        EXPECT_THROW(BuildTree(dump), platform::Exception);
    }
}

// ---- node construction and slots ----

TEST(ExprToken, CreateLeavesEveryFieldEmptyButIndex) {
    const std::unique_ptr<TBVXExprToken> t = TBVXExprToken::ClassType().Create();
    EXPECT_EQ(t->Kind, K::tkNone);
    EXPECT_EQ(t->Code, 0);
    // Index is the exception among the fields checked here: it starts at -1 and the others at zero
    // or empty. Memory that is used again has to be reset to the same -1, which
    // FreedNodesComeBackEmpty checks.
    EXPECT_EQ(t->Index, -1);
    EXPECT_EQ(t->NavigatorIndex, 0);
    EXPECT_EQ(t->Count, 0);
    EXPECT_EQ(t->Capacity, 0);
    EXPECT_EQ(t->Parent, nullptr);
    EXPECT_EQ(t->Value, nullptr);
    EXPECT_TRUE(t->Text.empty() && t->Name.empty());
}

TEST(ExprToken, ItemSlotsGrowInStepsOfEightAndKeepParents) {
    // Capacity is the number of slots rounded up to a multiple of eight: 1 slot gives 8, 9 give 16
    // and 20 give 24. The test walks one node through these steps while nodes enter and leave it.
    Tree t(NewToken(K::tkClause));
    TBVXExprToken* n = t.Root;
    // A nil item takes up a slot like a node does, so Count becomes 1 and the first block of eight
    // is allocated.
    n->AddItem(nullptr);
    EXPECT_EQ(n->Count, 1);
    EXPECT_EQ(n->Capacity, 8);
    EXPECT_EQ(n->Items[0], nullptr);
    // Fills slots 1 to 7 with c1 to c7. Count is then 8, which still fits the first block.
    for (int i = 1; i < 8; ++i) n->AddItem(NewToken(K::tkColumnReference, "c" + std::to_string(i)));
    EXPECT_EQ(n->Capacity, 8);
    // The ninth item is the first that does not fit, so the slots grow by one step to 16. The
    // parents are checked afterwards because growing must not disturb the links.
    n->AddItem(NewToken(K::tkColumnReference, "c8"));
    EXPECT_EQ(n->Count, 9);
    EXPECT_EQ(n->Capacity, 16);
    ExpectParentsConsistent(n);

    // Inserting at 0 moves the later slots up by one, the nil one included: nil goes from 0 to 1,
    // c1 from 1 to 2, and c8 from 8 to 9.
    n->InsertItem(0, NewToken(K::tkColumnReference, "first"));
    EXPECT_EQ(n->Items[0]->Name, "first");
    EXPECT_EQ(n->Items[1], nullptr);
    EXPECT_EQ(n->Items[2]->Name, "c1");
    EXPECT_EQ(n->Count, 10);
    ExpectParentsConsistent(n);

    // Deleting detaches without freeing or unlinking.
    TBVXExprToken* last = n->Items[9];
    // The pointer is saved before the call because the slot is cleared. Items[9] can still be read
    // afterwards, since it lies past Count but within the capacity of 16.
    n->DeleteItem(9);
    EXPECT_EQ(n->Count, 9);
    EXPECT_EQ(n->Items[9], nullptr);
    EXPECT_EQ(last->Parent, n);
    EXPECT_EQ(last->Name, "c8");
    // The deleted node keeps its old Parent, yet the tree no longer leads to it, so freeing t
    // would miss it.
    FreeExprTree(last);

    TBVXExprToken* first = n->Items[0];
    // Deleting at the front closes the gap: the nil slot moves back to 0 and c1 to 1.
    n->DeleteItem(0);
    EXPECT_EQ(n->Items[0], nullptr);
    EXPECT_EQ(n->Items[1]->Name, "c1");
    FreeExprTree(first);

    // Capacity never shrinks; a slot given up becomes nil and its node
    // belongs to the caller; slots coming into use hold nil.
    ASSERT_EQ(n->Count, 8);
    // After the two deletions the slots hold nil, c1, c2 and so on up to c7, so this is c2. The
    // pointer is kept because SetItemCount below gives the slot up without freeing its node.
    TBVXExprToken* given = n->Items[2];
    for (int i = 3; i < 8; ++i) {
        TBVXExprToken* held = n->Items[i];
        // SetItem does not free the node it replaces. The pointer is taken first, the slot is
        // cleared, and only then is the node freed, so the tree never holds a pointer to freed
        // memory.
        n->SetItem(i, nullptr);
        FreeExprTree(held);
    }
    n->SetItemCount(2);
    EXPECT_EQ(n->Count, 2);
    EXPECT_EQ(n->Capacity, 16);
    EXPECT_EQ(n->Items[2], nullptr);
    // Only the slot was cleared. The node still names its former parent, so a Parent that is set
    // does not prove that the node is in that parent's slots.
    EXPECT_EQ(given->Parent, n);
    FreeExprTree(given);
    // Growing from 2 to 20 slots passes the 16 already there, so the capacity becomes the next
    // multiple of eight, 24. Slots 0 and 1 keep what they held.
    n->SetItemCount(20);
    EXPECT_EQ(n->Capacity, 24);
    EXPECT_EQ(n->Items[1]->Name, "c1");
    // Slots that were used before must not show their old nodes again. c2 to c7 are freed by now,
    // and a stale pointer would be freed a second time with the tree.
    for (int i = 2; i < 20; ++i) EXPECT_EQ(n->Items[i], nullptr) << i;
}

TEST(ExprToken, ItemIndexOutsideTheSlotsIsAFault) {
    Tree t("(Clause (ColumnReference a))");
    // The clause has one slot, at index 0. DeleteItem and SetItem are therefore refused at 1, and
    // InsertItem is tried at 2, which would leave a gap after the slot in use.
    EXPECT_THROW(t.Root->InsertItem(2, nullptr), platform::Exception);
    EXPECT_THROW(t.Root->InsertItem(-1, nullptr), platform::Exception);
    EXPECT_THROW(t.Root->DeleteItem(1), platform::Exception);
    EXPECT_THROW(t.Root->SetItem(1, nullptr), platform::Exception);
    EXPECT_THROW(t.Root->SetItemCount(-1), platform::Exception);
    // The unchanged dump shows that a refused call leaves the slots as they were.
    EXPECT_EQ(DumpTree(t.Root), "(Clause (ColumnReference a))");
}

// ItemAt reads a slot without a fault: a missing node, a negative index and
// an index past the slots in use (capacity included) all answer nullptr.
TEST(ExprToken, ItemAtAnswersNullOutsideTheSlotsInUse) {
    Tree t("(Clause (ColumnReference a) nil)");
    EXPECT_EQ(ItemAt(t.Root, 0)->Name, "a");
    // Slot 1 is in use and holds nil, while slot 2 is past Count. Both answer nullptr, so a caller
    // cannot tell an empty slot from a missing one by ItemAt alone.
    EXPECT_EQ(ItemAt(t.Root, 1), nullptr);
    EXPECT_EQ(ItemAt(t.Root, 2), nullptr);
    // Makes sure that slot 2 above really lay within the capacity. Without this the test could
    // pass without ever meeting a slot that is allocated but not in use.
    ASSERT_GT(t.Root->Capacity, 2);
    EXPECT_EQ(ItemAt(t.Root, -1), nullptr);
    // Typed variables are used so that ItemAt is called through both a plain and a const pointer.
    TBVXExprToken* none = nullptr;
    const TBVXExprToken* constNone = nullptr;
    EXPECT_EQ(ItemAt(none, 0), nullptr);
    EXPECT_EQ(ItemAt(constNone, 0), nullptr);

    // The list accessors read their slot of a query and a table reference.
    Tree q(
        "(Query (Clause) (Clause) (Clause:118 (SelectItem (ColumnReference x))) nil nil nil "
        "(Clause (TableReference t nil (Clause) (Clause (Join:128)))) nil nil nil nil nil)");
    // The query is written with all twelve slots. The select list is the third child, at index 2,
    // and the FROM list the seventh, at index 6.
    EXPECT_EQ(SelectList(q.Root), q.Root->Items[kQuerySelectList]);
    EXPECT_EQ(FromList(q.Root), q.Root->Items[kQueryFrom]);
    // In the table reference the joins are the third child, after a nil slot and an empty clause,
    // and the accessor has to skip both.
    EXPECT_EQ(DumpTree(JoinList(FromList(q.Root)->Items[0])), "(Clause (Join:128))");
    // The select list has a single slot, so the FROM position lies past its end and the answer is
    // nullptr, not a fault.
    EXPECT_EQ(FromList(SelectList(q.Root)), nullptr);
    EXPECT_EQ(JoinList(none), nullptr);
    EXPECT_EQ(JoinList(constNone), nullptr);
}

TEST(ExprToken, TypingFollowsTheDataTypeRules) {
    TBVXExprToken t;
    // The type has to be set first, because the setters for length and scale go by the DataType
    // the token has at that moment. SetLength takes effect here, and further down it leaves 0 for
    // a Decimal.
    t.SetDataType(1);
    t.SetLength(40);
    t.SetCaseInsensitive(true);
    EXPECT_EQ(t.Length, 40);
    EXPECT_TRUE(t.IsCaseInsensitive());
    t.SetSubType(130);
    EXPECT_EQ(t.SubType, SUBTYPE_FIXED);
    t.SetDataType(1);  // unchanged type: nothing is normalised again
    EXPECT_EQ(t.SubType, SUBTYPE_FIXED);
    t.SetDataType(6);  // Integer drops subtype, length, scale and collation
    EXPECT_EQ(t.SubType, 0);
    EXPECT_EQ(t.Length, 0);
    EXPECT_EQ(t.Collation, 0);
    // The token was an Integer until here, with its details dropped. The new type accepts a scale,
    // so 3 is kept, and the rejected 5 below does not overwrite it.
    t.SetDataType(9);
    t.SetScale(3);
    EXPECT_EQ(t.Scale, 3);
    t.SetScale(5);  // outside 0..4: kept as it was
    EXPECT_EQ(t.Scale, 3);
    t.SetLength(10);  // no length for a Decimal
    EXPECT_EQ(t.Length, 0);

    TBVXExprToken c;
    c.Collation = 1031;
    c.SetCaseInsensitive(true);
    c.SetAccentInsensitive(true);
    c.SetKanaInsensitive(true);
    c.SetWidthInsensitive(true);
    // The four flags sit in bits 20 to 23, above the 1031, which needs only the low bits: 0xF <<
    // 20 is 15728640, and with 1031 the value is 15729671.
    EXPECT_EQ(c.Collation, 1031 | (0xF << 20));
    c.SetAccentInsensitive(false);
    c.SetCaseInsensitive(false);
    // Clearing accent and case leaves bits 22 and 23 for kana and width, together 12582912, and
    // the 1031 stays untouched. Each setter may change its own bit only.
    EXPECT_EQ(c.Collation, 1031 | (1 << 22) | (1 << 23));
    EXPECT_FALSE(c.IsCaseInsensitive());
}

TEST(ExprToken, CopyDataTypeDropsTheLengthOfVariableTextForParameters) {
    // Each case gives the kind of the receiving token, the type and subtype to copy, and the
    // Length expected when the source has 20.
    struct Case {
        K kind;
        int32_t type, subType;
        int32_t length;
    };
    // The length is dropped only when three things hold together: the receiver is a dynamic
    // parameter, the type is 1 or 2, and the subtype is 0. The last three cases each break one of
    // them, by subtype 130, by type 6 and by a column reference, and keep the 20.
    const Case kCases[] = {
        {K::tkDynamicParameter, 1, 0, 0},    {K::tkDynamicParameter, 2, 0, 0},
        {K::tkDynamicParameter, 1, 130, 20}, {K::tkDynamicParameter, 6, 0, 20},
        {K::tkColumnReference, 1, 0, 20},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 1000 + c.type * 100 + c.subType);
        TBVXExprToken from, to;
        // The fields are written directly, not through the setters. SetDataType would normalise
        // them, and type 6 could then not carry the length of 20 that the fourth case needs.
        from.DataType = c.type;
        from.SubType = c.subType;
        from.Length = 20;
        from.Scale = 2;
        from.Collation = 1033;
        // The rule looks at the kind of the token copied into, so Kind has to be set before
        // CopyDataType runs. The source keeps the kind it was created with.
        to.Kind = c.kind;
        to.CopyDataType(from);
        EXPECT_EQ(to.DataType, c.type);
        EXPECT_EQ(to.SubType, c.subType);
        EXPECT_EQ(to.Scale, 2);
        EXPECT_EQ(to.Collation, 1033);
        EXPECT_EQ(to.Length, c.length);
    }
    TBVXExprToken guid;
    guid.DataType = 1;
    guid.SubType = 140;
    guid.Length = 38;
    // For type 1 the subtype 140 is cleared to 0, but the length of 38 stays.
    guid.MakeVariableLength();
    EXPECT_EQ(guid.SubType, 0);
    EXPECT_EQ(guid.Length, 38);
    TBVXExprToken bytes;
    bytes.DataType = 2;
    bytes.SubType = 130;
    // For type 2 with subtype 130 the call changes nothing, in contrast to the case above.
    bytes.MakeVariableLength();
    EXPECT_EQ(bytes.SubType, SUBTYPE_FIXED);

    TBVXExprToken at, src;
    src.Line = 3;
    src.Column = 9;
    src.Position = 40;
    at.CopyPosition(src);
    EXPECT_EQ(at.Line, 3);
    EXPECT_EQ(at.Column, 9);
    EXPECT_EQ(at.Position, 40);
}

TEST(ExprToken, NullConstant) {
    struct Case {
        const char* dump;
        bool isNull;
    };
    // A null constant is an untyped Constant whose text is NULL in upper or lower case. With
    // type=1 the same four letters are an ordinary string value, and a column that happens to be
    // called NULL does not count either.
    const Case kCases[] = {
        {"(Constant 'NULL')", true},         {"(Constant 'null')", true},
        {"(Constant 'NULL' type=1)", false}, {"(Constant 'NUL')", false},
        {"(ColumnReference NULL)", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dump);
        Tree t(c.dump);
        EXPECT_EQ(t.Root->IsNullConstant(), c.isNull);
    }
}

// ---- copy, compare, free ----

// SELECT t.a FROM t, u WHERE t.a = o.b, with o a table of an outer query.
const char* const kBoundQuery =
    "(Query (Clause) (Clause) (Clause:118 (SelectItem (ColumnReference t.a))) nil nil nil "
    "(Clause (TableReference t (Clause) (Clause (Join:122))) (TableReference u)) "
    "(Clause (BinaryOperator:4 (ColumnReference t.a) (ColumnReference o.b))) nil nil nil nil)";

// A query whose links are set by hand as a binder would set them: the t columns to a table inside
// the tree, o.b to a table outside it, and the join's Target to u. The pointers t and u are
// borrowed from query and are valid only as long as it lives.
struct BoundQuery {
    BoundQuery() : query(kBoundQuery), outer("(TableReference o)") {
        t = Find(query.Root, K::tkTableReference, "t");
        u = Find(query.Root, K::tkTableReference, "u");
        ForEach(query.Root, [&](TBVXExprToken* n) {
            if (n->Kind == K::tkColumnReference)
                n->Reference = n->QualifierName == "t" ? t : outer.Root;
        });
        // A join token has no name, so it is found by kind and the empty name. In this query there
        // is just one.
        Find(query.Root, K::tkJoin, "")->Target = u;
    }
    Tree query;
    Tree outer;
    TBVXExprToken* t;
    TBVXExprToken* u;
};

TEST(ExprTreeCopy, RelinksReferencesInsideTheCopyOnly) {
    EXPECT_EQ(CopyExprTree(nullptr), nullptr);

    BoundQuery b;
    // A contained value is put on the source so that the test can see the copy come out without
    // one.
    b.query.Root->Value = std::make_unique<TBVXContainedValue>();
    const std::string before = DumpTree(b.query.Root);
    Tree copy(CopyExprTree(b.query.Root));

    // The dump shows structure, codes and names but not where Reference and Target lead. The links
    // are therefore compared one by one further down.
    EXPECT_EQ(DumpTree(copy.Root), before);
    EXPECT_TRUE(ExprTreesEqual(copy.Root, b.query.Root));
    ExpectParentsConsistent(copy.Root);
    EXPECT_EQ(copy.Root->Value, nullptr);
    // Each copied node names the node it was made from in Source, which lets the test pair the two
    // trees.
    EXPECT_EQ(copy.Root->Source, b.query.Root);

    TBVXExprToken* ct = Find(copy.Root, K::tkTableReference, "t");
    TBVXExprToken* cu = Find(copy.Root, K::tkTableReference, "u");
    EXPECT_EQ(ct->Source, b.t);
    // In pre-order the select list comes before the WHERE clause, so match 0 is the selected t.a
    // and match 1 the one in the condition. Both must lead to the copied table; a link left on the
    // original would dangle once the source tree is freed.
    EXPECT_EQ(Find(copy.Root, K::tkColumnReference, "a", 0)->Reference, ct);
    EXPECT_EQ(Find(copy.Root, K::tkColumnReference, "a", 1)->Reference, ct);
    // The table o is not part of what was copied, so there is no counterpart to switch to, and the
    // copy shares the original link.
    EXPECT_EQ(Find(copy.Root, K::tkColumnReference, "b")->Reference, b.outer.Root);
    EXPECT_EQ(Find(copy.Root, K::tkJoin, "")->Target, cu);

    // The source keeps every link and parent of its own.
    EXPECT_EQ(DumpTree(b.query.Root), before);
    ExpectParentsConsistent(b.query.Root);
    EXPECT_EQ(Find(b.query.Root, K::tkColumnReference, "a", 1)->Reference, b.t);
    EXPECT_EQ(Find(b.query.Root, K::tkJoin, "")->Target, b.u);
    // Copying must not leave marks behind: Source is set in the copy and stays nullptr throughout
    // the original.
    ForEach(b.query.Root, [](TBVXExprToken* n) { EXPECT_EQ(n->Source, nullptr); });
}

TEST(ExprTreeCopy, CopiedSubtreeKeepsItsRootsParentUntilAttached) {
    BoundQuery b;
    TBVXExprToken* where = ItemAt(ItemAt(b.query.Root, kQueryWhere), kFirstItem);
    Tree copy(CopyExprTree(where));
    // The link goes one way. The WHERE clause still holds the original condition in its slot,
    // while the copy merely points up to the clause, which is enough for searches that climb from
    // it.
    EXPECT_EQ(copy.Root->Parent, where->Parent);
    EXPECT_EQ(copy.Root->FindEnclosingQuery(), b.query.Root);
    // The copied part contains only the comparison, so t counts as outside here, unlike in a copy
    // of the whole query.
    EXPECT_EQ(copy.Root->Left->Reference, b.t);  // the table lies outside the copied part
}

TEST(ExprTreesEqual, ComparesStructureKindsCodesAndNames) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Constants and names compare without regard to letter case, and trailing spaces in a name do
    // not count. Type, subtype, code, qualifier and alias do count, as do the order of operands
    // and the exact slots: a nil at the end makes two clauses different although they hold the
    // same nodes. Positions are ignored.
    const Case kCases[] = {
        {"nil", "nil", true},
        {"(Constant 'abc' type=1)", "(Constant 'ABC' type=1)", true},
        {"(Constant 'abc' type=1)", "(Constant 'abd' type=1)", false},
        {"(Constant 'abc' type=1)", "(Constant 'abc' type=2)", false},
        {"(ColumnReference T.Abc)", "(ColumnReference t.ABC)", true},
        {"(ColumnReference \"a  \")", "(ColumnReference a)", true},
        {"(ColumnReference a @1:1)", "(ColumnReference a @4:9)", true},
        {"(ColumnReference a)", "(ColumnReference b)", false},
        {"(ColumnReference s.a)", "(ColumnReference t.a)", false},
        {"(SelectItem as=x (ColumnReference a))", "(SelectItem as=y (ColumnReference a))", false},
        {"(BinaryOperator:4 (ColumnReference a) (Constant '1'))",
         "(BinaryOperator:11 (ColumnReference a) (Constant '1'))", false},
        {"(BinaryOperator:4 (ColumnReference a) (Constant '1'))",
         "(BinaryOperator:4 (Constant '1') (ColumnReference a))", false},
        {"(UnaryOperator:13 (ColumnReference a))", "(UnaryOperator:13)", false},
        {"(FunctionCall:36 sub=1 (ColumnReference a))", "(FunctionCall:36 (ColumnReference a))",
         false},
        {"(Clause nil (ColumnReference a))", "(Clause nil (ColumnReference a))", true},
        {"(Clause nil (ColumnReference a))", "(Clause (ColumnReference a) nil)", false},
        {"(Clause (ColumnReference a))", "(Clause (ColumnReference a) nil)", false},
        // The same query with and without ORDER BY.
        {"(Query (Clause) (Clause) nil nil nil nil nil nil nil nil nil nil)",
         "(Query (Clause) (Clause) nil nil nil nil nil nil nil nil nil "
         "(Clause (SelectColumnReference (ColumnReference a))))",
         false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        Tree a(c.a), b(c.b);
        EXPECT_EQ(ExprTreesEqual(a.Root, b.Root), c.equal);
        // Asked both ways round, because a comparison that walks only the slots of its first tree
        // could miss what the second has in addition.
        EXPECT_EQ(ExprTreesEqual(b.Root, a.Root), c.equal);
    }
    Tree one("(ColumnReference a)");
    // The pair of two missing trees, which are equal, is in the table above. With only one tree
    // missing the answer is false on either side.
    EXPECT_FALSE(ExprTreesEqual(one.Root, nullptr));
    EXPECT_FALSE(ExprTreesEqual(nullptr, one.Root));
}

TEST(ExprTreesEqual, TextOfNonConstantsAndPositionsDoNotCount) {
    Tree a("(SelectItem (ColumnReference a))"), b("(SelectItem (ColumnReference a))");
    a.Root->Text = "a";
    b.Root->Text = "A  ";
    // Position and EstimatedRows differ between the two trees now, and neither may affect the
    // answer.
    b.Root->Position = 12;
    b.Root->EstimatedRows = 7;
    EXPECT_TRUE(ExprTreesEqual(a.Root, b.Root));
    Tree c("(Constant 'x')"), d("(Constant 'y')");
    // The second argument decides whether the text takes part: with false, 'x' and 'y' are alike
    // as tokens, and with true they differ.
    EXPECT_TRUE(c.Root->Equals(*d.Root, false));
    EXPECT_FALSE(c.Root->Equals(*d.Root, true));
}

TEST(FreeExprTree, FreesEveryNodeAndValueAndClearsTheVariable) {
    TBVXExprToken* root = BuildTree(kBoundQuery);
    // Giving each node a value of its own means that a node freed without its Value would also
    // show up as a leak.
    ForEach(root, [](TBVXExprToken* n) { n->Value = std::make_unique<TBVXContainedValue>(); });
    FreeExprTree(root);  // the leak checker sees anything left behind
    // FreeExprTree takes the pointer by reference and sets it to nullptr, so a second call on the
    // same variable, as below, finds nothing to do. Other pointers to the same node are not
    // changed.
    EXPECT_EQ(root, nullptr);
    FreeExprTree(root);
    EXPECT_EQ(root, nullptr);

    // A long operator chain, as a + b + c + ... parses, frees without deep
    // recursion.
    TBVXExprToken* chain = NewToken(K::tkColumnReference, "a");
    for (int i = 0; i < 200000; ++i) {
        TBVXExprToken* op = NewToken(K::tkBinaryOperator);
        op->Code = CodeByte(OperatorCode::opAdd);
        op->SetLeft(chain);
        op->SetRight(NewToken(K::tkColumnReference, "b"));
        chain = op;
    }
    FreeExprTree(chain);
    EXPECT_EQ(chain, nullptr);
}

// Freed nodes' memory serves the next nodes of the thread: each new node is
// as empty as a first one, the memory kept is unaddressable to the address
// sanitizer until it is given out again, and what a thread kept goes back
// to the heap when the thread ends (the leak checker sees what does not).
TEST(ExprToken, FreedNodesComeBackEmpty) {
    // Makes loose nodes in which nearly everything differs from a new node: long texts, flags,
    // numbers, a value and slots. Whatever a node fails to reset when its memory is used again can
    // then be seen.
    const auto fill = [](int32_t Count) {
        std::vector<TBVXExprToken*> nodes;
        for (int32_t i = 0; i < Count; ++i) {
            TBVXExprToken* n =
                NewToken(K::tkColumnReference, "a long enough name " + std::to_string(i));
            n->Text = "text that does not fit in place " + std::to_string(i);
            n->Alias = n->ScanName = n->HintColumn = n->DatabaseName = n->QualifierName = n->Text;
            n->Index = i;
            n->Line = n->Column = n->Position = i + 1;
            n->Parenthesized = n->Hidden = n->Breakpoint = n->PrefixSearch = true;
            n->Value = std::make_unique<TBVXContainedValue>();
            // Nine items go one past the first block of eight, so Capacity is 16 and differs from
            // Count.
            for (int32_t k = 0; k < 9; ++k) n->AddItem(nullptr);
            nodes.push_back(n);
        }
        return nodes;
    };
    // From the second round on, fill itself can receive memory that was filled and freed before,
    // so the reset is tested repeatedly and not just once.
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<TBVXExprToken*> nodes = fill(300);
        // FreeExprTree sets n to nullptr, so the addresses are noted beforehand. They are only
        // ever passed to the sanitizer and never read through.
        std::vector<const void*> freed;
        for (TBVXExprToken*& n : nodes) {
            freed.push_back(n);
            FreeExprTree(n);
        }
#if defined(__SANITIZE_ADDRESS__)
        // This count has to come before the Create loop below, because memory given out again is
        // addressable and would no longer count.
        int32_t poisoned = 0;
        for (const void* p : freed)
            if (__asan_address_is_poisoned(p)) ++poisoned;
        EXPECT_EQ(poisoned, 300);
#endif
        for (int32_t i = 0; i < 300; ++i) {
            const std::unique_ptr<TBVXExprToken> t = TBVXExprToken::ClassType().Create();
            SCOPED_TRACE(i);
            ASSERT_EQ(t->Kind, K::tkNone);
            ASSERT_EQ(t->Index, -1);
            // Adding up is enough for one check: fill made all five numbers positive, so leftovers
            // could not cancel each other out.
            ASSERT_EQ(t->Count + t->Capacity + t->Line + t->Column + t->Position, 0);
            ASSERT_TRUE(t->Items.empty() && !t->Value && !t->Parent && !t->Left && !t->Right);
            ASSERT_TRUE(t->Text.empty() && t->Name.empty() && t->Alias.empty() &&
                        t->ScanName.empty() && t->HintColumn.empty() && t->DatabaseName.empty() &&
                        t->QualifierName.empty());
            ASSERT_FALSE(t->Parenthesized || t->Hidden || t->Breakpoint || t->PrefixSearch);
        }
    }
    // Nodes made on one thread and freed on another, and the other way round.
    std::vector<TBVXExprToken*> made = fill(100);
    // The first half frees on this thread what the main thread allocated. The second half leaves
    // 50 nodes behind that must stay valid after the thread that made them has ended.
    std::thread other([&made] {
        for (TBVXExprToken*& n : made) FreeExprTree(n);
        // The old vector holds 100 pointers that FreeExprTree set to nullptr. It is replaced by 50
        // empty ones for the loop below to fill.
        made = std::vector<TBVXExprToken*>(50);
        for (TBVXExprToken*& n : made) n = NewToken(K::tkConstant, "made on the other thread");
    });
    // The join has to come before made is read again. Both threads use the vector without a lock,
    // and only the join orders their accesses.
    other.join();
    for (TBVXExprToken*& n : made) {
        EXPECT_EQ(n->Name, "made on the other thread");
        FreeExprTree(n);
    }
}

TEST(ExprToken, MemorySizeCountsTextsSlotsSubtreesAndContainedValues) {
    Tree leaf("(ColumnReference a)");
    const int32_t base = static_cast<int32_t>(sizeof(TBVXExprToken));
    // One byte is added for the one-character name.
    EXPECT_EQ(leaf.Root->MemorySize(), base + 1);

    Tree t("(Clause (ColumnReference ab) nil)");
    t.Root->Text = "xyz";
    // Slots count by capacity, not by use: two items occupy a block of eight at 4 bytes each,
    // which is 32. To this come 3 bytes of Text and the child with its own size plus 2 for "ab".
    // The nil slot adds nothing beyond its place.
    EXPECT_EQ(t.Root->MemorySize(), base + 3 + 8 * 4 + base + 2);

    Tree v("(Constant 'x')");
    auto value = std::make_unique<TBVXContainedValue>();
    // Measured before the move, because value is empty afterwards.
    const int32_t valueSize = value->GetMemorySize();
    v.Root->Value = std::move(value);
    EXPECT_EQ(v.Root->MemorySize(), base + 1 + valueSize);
}

// ---- rewriting ----

TEST(OperatorRewriting, MirrorNegateAndNegateExtendedMapCodes) {
    struct Case {
        uint8_t code, mirrored, negated, negatedExtended;
    };
    // Mirroring exchanges 5 with 7 and 6 with 8, as needed when the operands change sides.
    // Negating exchanges 2 with 14, 4 with 11, 5 with 8 and 6 with 7. So 5 (>=) mirrors to 7 (<=)
    // but negates to 8 (<). The extended operators pair up separately, 108 with 114 for example. A
    // code that a mapping does not know stays as it is, and applying the same mapping twice gives
    // the first code back.
    const Case kCases[] = {
        {1, 1, 1, 1},         {2, 2, 14, 2},        {3, 3, 3, 3},         {4, 4, 11, 4},
        {5, 7, 8, 5},         {6, 8, 7, 6},         {7, 5, 6, 7},         {8, 6, 5, 8},
        {9, 9, 9, 9},         {10, 10, 10, 10},     {11, 11, 4, 11},      {13, 13, 13, 13},
        {14, 14, 2, 14},      {108, 108, 108, 114}, {109, 109, 109, 115}, {110, 110, 110, 116},
        {111, 111, 111, 112}, {112, 112, 112, 111}, {113, 113, 113, 117}, {114, 114, 114, 108},
        {115, 115, 115, 109}, {116, 116, 116, 110}, {117, 117, 117, 113},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        TBVXExprToken t;
        t.Code = c.code;
        t.MirrorComparison();
        EXPECT_EQ(t.Code, c.mirrored);
        // Each method changes Code in place, so the starting code has to be put back before the
        // next one is tried.
        t.Code = c.code;
        t.NegateOperator();
        EXPECT_EQ(t.Code, c.negated);
        t.Code = c.code;
        t.NegateExtendedOperator();
        EXPECT_EQ(t.Code, c.negatedExtended);
    }
}

TEST(OperatorRewriting, ReverseComparisonSwapsAndMirrors) {
    struct Case {
        const char* before;
        const char* after;
    };
    // In the AND case both comparisons are turned round: a > b becomes b < a, and c < d becomes d
    // > c. NOT is passed through as well. The extended operator keeps its order, and a comparison
    // that is itself an operand of another, as in the last case, is moved as a whole without being
    // reversed inside.
    const Case kCases[] = {
        // a >= 5 becomes 5 <= a
        {"(BinaryOperator:5 (ColumnReference a) (Constant '5'))",
         "(BinaryOperator:7 (Constant '5') (ColumnReference a))"},
        // only the first comparison below AND is reversed
        {"(BinaryOperator:2 (BinaryOperator:6 (ColumnReference a) (ColumnReference b)) "
         "(BinaryOperator:8 (ColumnReference c) (ColumnReference d)))",
         "(BinaryOperator:2 (BinaryOperator:8 (ColumnReference b) (ColumnReference a)) "
         "(BinaryOperator:6 (ColumnReference d) (ColumnReference c)))"},
        {"(UnaryOperator:13 (BinaryOperator:4 (ColumnReference a) (ColumnReference b)))",
         "(UnaryOperator:13 (BinaryOperator:4 (ColumnReference b) (ColumnReference a)))"},
        {"(ExtendedOperator:113 (ColumnReference a) (Constant 'x'))",
         "(ExtendedOperator:113 (ColumnReference a) (Constant 'x'))"},
        {"(BinaryOperator:4 (BinaryOperator:8 (ColumnReference a) (ColumnReference b)) "
         "(Constant 'T'))",
         "(BinaryOperator:4 (Constant 'T') (BinaryOperator:8 (ColumnReference a) "
         "(ColumnReference b)))"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.before);
        Tree t(c.before);
        ReverseComparisons(t.Root);
        EXPECT_EQ(DumpTree(t.Root), c.after);
        // Swapped operands stay under the same operator, but the check also catches a link lost on
        // the way.
        ExpectParentsConsistent(t.Root);
    }
}

TEST(OperatorRewriting, ExchangeOperandsTradesPlacesAcrossParents) {
    Tree t(
        "(BinaryOperator:2 (BinaryOperator:4 (ColumnReference a) (ColumnReference b)) "
        "(BinaryOperator:4 (ColumnReference c) (ColumnReference d)))");
    // The operands sit on different sides of different parents: a is the Left of the first
    // comparison and d the Right of the second. Each must take over the other's slot as well as
    // its Parent.
    ExchangeOperands(Find(t.Root, K::tkColumnReference, "a"),
                     Find(t.Root, K::tkColumnReference, "d"));
    EXPECT_EQ(DumpTree(t.Root),
              "(BinaryOperator:2 (BinaryOperator:4 (ColumnReference d) (ColumnReference b)) "
              "(BinaryOperator:4 (ColumnReference c) (ColumnReference a)))");
    ExpectParentsConsistent(t.Root);
    // The root has no parent whose slot it could give up, and it also contains the other operand,
    // so this exchange is refused.
    EXPECT_THROW(ExchangeOperands(t.Root, t.Root->Left), platform::Exception);
}

TEST(EliminateNot, PushesNegationIntoConditions) {
    struct Case {
        const char* before;
        const char* after;
    };
    // Negating AND gives OR and the reverse, with the negation passed on to both sides. Where it
    // meets a comparison or an extended operator, the code is replaced by its opposite. Where it
    // meets a node with no opposite, such as a column, an addition or a function call, a NOT stays
    // above that node and is given type=4.
    const Case kCases[] = {
        // NOT (a = 1 AND b < 2) is a <> 1 OR b >= 2
        {"(UnaryOperator:13 (BinaryOperator:2 (BinaryOperator:4 (ColumnReference a) "
         "(Constant '1')) (BinaryOperator:8 (ColumnReference b) (Constant '2'))))",
         "(BinaryOperator:14 (BinaryOperator:11 (ColumnReference a) (Constant '1')) "
         "(BinaryOperator:5 (ColumnReference b) (Constant '2')))"},
        // NOT NOT c is c
        {"(UnaryOperator:13 (UnaryOperator:13 (ColumnReference c)))", "(ColumnReference c)"},
        {"(UnaryOperator:13 (ExtendedOperator:112 (ColumnReference x)))",
         "(ExtendedOperator:111 (ColumnReference x))"},
        {"(UnaryOperator:13 (ExtendedOperator:113 (ColumnReference p) (Constant 'a%')))",
         "(ExtendedOperator:117 (ColumnReference p) (Constant 'a%'))"},
        // NOT EXISTS (...) has no negated form and stays negated
        {"(UnaryOperator:13 (FunctionCall:49 (Query)))",
         "(UnaryOperator:13 type=4 (FunctionCall:49 (Query)))"},
        {"(UnaryOperator:13 (BinaryOperator:14 (ColumnReference a) (UnaryOperator:13 "
         "(ColumnReference b))))",
         "(BinaryOperator:2 (UnaryOperator:13 type=4 (ColumnReference a)) (ColumnReference b))"},
        // without a NOT nothing changes
        {"(BinaryOperator:2 (BinaryOperator:6 (ColumnReference a) (Constant '1')) "
         "(ExtendedOperator:110 (ColumnReference b) (Constant '1')))",
         "(BinaryOperator:2 (BinaryOperator:6 (ColumnReference a) (Constant '1')) "
         "(ExtendedOperator:110 (ColumnReference b) (Constant '1')))"},
        {"(UnaryOperator:13 (UnaryOperator:12 (ColumnReference a)))",
         "(UnaryOperator:13 type=4 (UnaryOperator:12 (ColumnReference a)))"},
        {"(UnaryOperator:13 (BinaryOperator:1 (ColumnReference a) (ColumnReference b)))",
         "(UnaryOperator:13 type=4 (BinaryOperator:1 (ColumnReference a) (ColumnReference b)))"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.before);
        // Under a WHERE clause, so the answer's Parent can be checked.
        Tree where("(Clause)");
        TBVXExprToken* condition = BuildTree(c.before);
        where.Root->AddItem(condition);
        // The answer can be a different node from the one passed in: for NOT NOT c the column
        // itself takes the place of the outer NOT. The caller must store the result in the slot
        // again and not go on using condition.
        TBVXExprToken* result = EliminateNot(condition, false);
        where.Root->SetItem(0, result);
        EXPECT_EQ(DumpTree(result), c.after);
        EXPECT_EQ(result->Parent, where.Root);
        ExpectParentsConsistent(where.Root);
    }
    // A missing condition stays missing, whatever the second argument is.
    EXPECT_EQ(EliminateNot(nullptr, true), nullptr);
}

// ---- navigation ----

TEST(ExprTokenNavigation, FindsEnclosingQueriesRoutinesAndBlocks) {
    // SELECT ... WHERE x IN (SELECT ... UNION SELECT c ...) inside a block of
    // a procedure.
    Tree t(
        "(Procedure p (Block:168 (BlockSection (Query (Clause) (Clause) nil nil nil nil nil "
        "(Clause (ExtendedOperator:110 (ColumnReference x) (Query (Clause) (Clause) nil nil "
        "nil nil nil nil nil nil (Query (Clause) (Clause:136) (Clause:118 (SelectItem "
        "(ColumnReference c)))))))))))");
    TBVXExprToken* c = Find(t.Root, K::tkColumnReference, "c");
    TBVXExprToken* x = Find(t.Root, K::tkColumnReference, "x");
    // The three steps up lead from the column to its select item, to the select list and to the
    // query that serves as the UNION operand.
    TBVXExprToken* operand = c->Parent->Parent->Parent;
    TBVXExprToken* unionQuery = operand->Parent;
    // Queries have no name, and the pre-order walk meets the outermost one first.
    TBVXExprToken* outerQuery = Find(t.Root, K::tkQuery, "");
    ASSERT_EQ(operand->Kind, K::tkQuery);
    EXPECT_EQ(c->FindEnclosingQuery(), operand);
    // The nearest query is only an operand held directly by another query. The primary search
    // climbs one further, to the query that holds the UNION as a whole, but does not go on to the
    // outer SELECT around it.
    EXPECT_EQ(c->FindEnclosingPrimaryQuery(), unionQuery);
    EXPECT_EQ(x->FindEnclosingQuery(), outerQuery);
    // The search starts above the node, so a query is not its own enclosing query. The same holds
    // below for the procedure and FindEnclosingRoutine.
    EXPECT_EQ(outerQuery->FindEnclosingQuery(), nullptr);
    EXPECT_EQ(c->FindEnclosingRoutine(), t.Root);
    EXPECT_EQ(c->FindEnclosingBlock(), t.Root->Items[0]);
    EXPECT_EQ(t.Root->FindEnclosingRoutine(), nullptr);
    EXPECT_EQ(t.Root->FindEnclosingBlock(), nullptr);
}

TEST(ExprTokenNavigation, EarliestOperandByLineAndColumn) {
    struct Case {
        const char* dump;
        const char* earliest;
    };
    // The line is compared before the column, so 1:5 comes before 2:1. On equal positions the
    // right operand is answered. The operator's own position does not take part: in the third case
    // it is at 1:3, earlier than both operands, and b is still the answer. A function call is not
    // entered, even if its argument stands earlier, and answers itself, written here as an empty
    // name.
    const Case kCases[] = {
        {"(BinaryOperator:4 (ColumnReference a @1:5) (ColumnReference b @1:1) @1:3)", "b"},
        {"(BinaryOperator:4 (ColumnReference a @1:5) (ColumnReference b @2:1) @1:3)", "a"},
        {"(BinaryOperator:4 (ColumnReference a @2:5) (ColumnReference b @2:5) @1:3)", "b"},
        {"(BinaryOperator:2 (UnaryOperator:12 (ColumnReference a @3:2) @3:1) (BinaryOperator:1 "
         "(ColumnReference b @2:9) (ColumnReference c @2:4) @2:6) @2:8)",
         "c"},
        {"(FunctionCall:18 (ColumnReference a @1:1) @1:9)", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dump);
        Tree t(c.dump);
        TBVXExprToken* e = t.Root->EarliestOperand();
        if (*c.earliest) {
            EXPECT_EQ(e->Name, c.earliest);
        } else {
            EXPECT_EQ(e, t.Root);
        }
    }
}

// ---- predicates ----

TEST(TreePredicates, WalkOperatorsFunctionsAndRowsButNotSubqueries) {
    struct Case {
        const char* dump;
        bool column, selectColumn, query, correlated, aggregate, userFunction;
    };
    // The column inside the IN subquery is not reported, since the walk stops at the query node,
    // yet the query itself is seen and its code 121 makes it correlated. The query in the row
    // value has no such code and only counts as a query. Aggregates and user functions are also
    // found as arguments of other operators and functions.
    const Case kCases[] = {
        {"(Constant '1')", false, false, false, false, false, false},
        {"(BinaryOperator:1 (Constant '1') (ColumnReference a))", true, false, false, false, false,
         false},
        {"(UnaryOperator:12 (FunctionCall:98 (ColumnReference a)))", true, false, false, false,
         true, false},
        {"(FunctionCall:99 (Constant '1'))", false, false, false, false, true, false},
        {"(FunctionCall:18 (FunctionCall:106 f))", false, false, false, false, false, true},
        {"(ExtendedOperator:110 (SelectColumnReference) (Query:121 (Clause) (Clause) "
         "(Clause:118 (SelectItem (ColumnReference a)))))",
         false, true, true, true, false, false},
        {"(RowValue (Query) (FunctionCall:74 (Constant '1')))", false, false, true, false, true,
         false},
        // A select item, a clause or a query is a leaf of the walk.
        {"(SelectItem (ColumnReference a))", false, false, false, false, false, false},
        {"(FunctionCall:63 (FunctionCall:26 (BinaryOperator:4 (ColumnReference a) "
         "(Constant '1'))) (FunctionCall:27 (Constant 'x')))",
         true, false, false, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dump);
        Tree t(c.dump);
        EXPECT_EQ(HasColumnReference(t.Root), c.column);
        EXPECT_EQ(HasSelectColumnReference(t.Root), c.selectColumn);
        EXPECT_EQ(HasQuery(t.Root), c.query);
        EXPECT_EQ(HasCorrelatedQuery(t.Root), c.correlated);
        EXPECT_EQ(HasAggregateFunction(t.Root), c.aggregate);
        EXPECT_EQ(HasUserFunctionCall(t.Root), c.userFunction);
    }
    // An absent tree contains nothing, so callers need not test for nullptr first.
    EXPECT_FALSE(HasColumnReference(nullptr));
}

TEST(TreePredicates, OuterColumnReferenceLeadsOutsideTheFirstFromTable) {
    BoundQuery b;
    TBVXExprToken* where = ItemAt(ItemAt(b.query.Root, kQueryWhere), kFirstItem);
    EXPECT_TRUE(HasOuterColumnReference(where));  // o.b
    // The left side is t.a, and t is the first table in FROM. It stays bound to t below, so the
    // answers for the whole condition depend on the right side alone.
    EXPECT_FALSE(HasOuterColumnReference(where->Left));
    where->Right->Reference = b.u;  // u is in the FROM list, but not first
    EXPECT_TRUE(HasOuterColumnReference(where));
    where->Right->Reference = b.t;
    EXPECT_FALSE(HasOuterColumnReference(where));
}

TEST(TreePredicates, InputParameterReferencesAlsoInsideQueries) {
    // ? references whose declarations are IN, OUT and INOUT parameters.
    Tree params("(Clause (Parameter:165 pin) (Parameter:169 pout) (Parameter:166 pinout))");
    // Ties each ? reference to the declaration of the same name. Whether a parameter serves as
    // input is read from the declaration's code, so this must run before the predicate is asked.
    auto bind = [&](Tree& t) {
        ForEach(t.Root, [&](TBVXExprToken* n) {
            if (n->Kind == K::tkDynamicParameterReference)
                n->Reference = Find(params.Root, K::tkParameter, n->Name);
        });
    };
    struct Case {
        const char* dump;
        bool found;
    };
    // Codes 165 and 166 count as input, and 169 does not. Unlike the predicates above, this one
    // does enter subqueries, but only some of their parts: FROM with derived tables and
    // restriction clauses, WHERE and HAVING.
    const Case kCases[] = {
        {"(BinaryOperator:4 (ColumnReference a) (DynamicParameterReference pin))", true},
        {"(BinaryOperator:4 (ColumnReference a) (DynamicParameterReference pout))", false},
        {"(FunctionCall:18 (DynamicParameterReference pinout))", true},
        // in the WHERE of a subquery
        {"(ExtendedOperator:110 (ColumnReference a) (Query (Clause) (Clause) nil nil nil nil "
         "(Clause (TableReference t)) (Clause (BinaryOperator:4 (ColumnReference b) "
         "(DynamicParameterReference pin)))))",
         true},
        // in the HAVING of a subquery
        {"(FunctionCall:49 (Query (Clause) (Clause) nil nil nil nil nil nil nil "
         "(DynamicParameterReference pin)))",
         true},
        // in a derived table's query and in a restriction clause
        {"(FunctionCall:49 (Query (Clause) (Clause) nil nil nil nil (Clause (TableReference:123 "
         "d (Query (Clause) (Clause) nil nil nil nil nil (Clause "
         "(DynamicParameterReference pin)))))))",
         true},
        {"(FunctionCall:49 (Query (Clause) (Clause) nil nil nil nil (Clause (TableReference t "
         "nil (Clause (DynamicParameterReference pinout))))))",
         true},
        // a join's ON condition is not searched: joins are leaves here
        {"(FunctionCall:49 (Query (Clause) (Clause) nil nil nil nil (Clause (TableReference t "
         "nil nil (Clause (Join:128 (DynamicParameterReference pin)))))))",
         false},
        // a select list is not searched
        {"(FunctionCall:49 (Query (Clause) (Clause) (Clause:118 (SelectItem "
         "(DynamicParameterReference pin)))))",
         false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dump);
        Tree t(c.dump);
        bind(t);
        EXPECT_EQ(HasInputParameterReference(t.Root), c.found);
    }
}

TEST(TreePredicates, ColumnReferenceRows) {
    struct Case {
        const char* dump;
        bool row;
    };
    // A single column counts as a row of one. A row value qualifies only if all its items are
    // columns, so one constant spoils it, and an operator does not qualify although both its
    // operands are columns.
    const Case kCases[] = {
        {"(ColumnReference a)", true},
        {"(RowValue (ColumnReference a) (ColumnReference b))", true},
        {"(RowValue (ColumnReference a) (Constant '1'))", false},
        {"(Constant '1')", false},
        {"(BinaryOperator:1 (ColumnReference a) (ColumnReference b))", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dump);
        Tree t(c.dump);
        EXPECT_EQ(IsColumnReferenceRow(t.Root), c.row);
    }
}

TEST(TreePredicates, NextColumnReferenceEnumeratesInSourceOrder) {
    // a + b * c
    Tree t(
        "(BinaryOperator:1 (ColumnReference a @1:1) (BinaryOperator:10 (ColumnReference b @1:5) "
        "(ColumnReference c @1:9) @1:7) @1:3)");
    std::string seen;
    // The function keeps no state between calls: nullptr starts the walk, the column found last
    // continues it, and nullptr comes back at the end. The tree must not be rearranged between two
    // calls.
    for (TBVXExprToken* c = NextColumnReference(t.Root, nullptr); c;
         c = NextColumnReference(t.Root, c))
        seen += c->Name;
    EXPECT_EQ(seen, "abc");
    Tree none("(Constant '1')");
    EXPECT_EQ(NextColumnReference(none.Root, nullptr), nullptr);
}

TEST(TreePredicates, ReferencesAndMixesOfTables) {
    // Two tables s and t of one query and a table x of another.
    Tree q(
        "(Query (Clause) (Clause) nil nil nil nil (Clause (TableReference s) "
        "(TableReference t)))");
    Tree other("(Query (Clause) (Clause) nil nil nil nil (Clause (TableReference x)))");
    TBVXExprToken* s = Find(q.Root, K::tkTableReference, "s");
    TBVXExprToken* t = Find(q.Root, K::tkTableReference, "t");
    TBVXExprToken* x = Find(other.Root, K::tkTableReference, "x");
    // Columns with any other qualifier than s or t go to x, the table of the other query.
    auto bind = [&](Tree& tree) {
        ForEach(tree.Root, [&](TBVXExprToken* n) {
            if (n->Kind != K::tkColumnReference) return;
            n->Reference = n->QualifierName == "s" ? s : n->QualifierName == "t" ? t : x;
        });
    };
    struct Case {
        const char* dump;
        bool referencesS, referencesT, mixes;
    };
    // ReferencesTable looks for columns in conditions only, so a bare addition or a bare column
    // answers false even when it uses the table. MixesTableColumns is true when columns of two
    // tables of the same query meet in one value, as in s.a + t.b. With s.a + x.b it is false,
    // because x belongs to another query, and in s.a = t.b each side has a single table.
    const Case kCases[] = {
        {"(BinaryOperator:4 (ColumnReference s.a) (ColumnReference t.b))", true, true, false},
        {"(BinaryOperator:1 (ColumnReference s.a) (ColumnReference t.b))", false, false, true},
        {"(BinaryOperator:1 (ColumnReference s.a) (ColumnReference x.b))", false, false, false},
        {"(BinaryOperator:1 (ColumnReference s.a) (ColumnReference s.b))", false, false, false},
        {"(BinaryOperator:2 (BinaryOperator:6 (ColumnReference s.a) (Constant '1')) "
         "(BinaryOperator:4 (BinaryOperator:1 (ColumnReference s.a) (ColumnReference t.b)) "
         "(Constant '1')))",
         true, true, true},
        {"(ExtendedOperator:108 (ColumnReference t.a) (ColumnReference s.b) (Constant '9'))", true,
         true, true},
        {"(ExtendedOperator:108 (Constant '1') (ColumnReference s.b) (ColumnReference t.c))", true,
         true, false},
        {"(UnaryOperator:13 (FunctionCall:33 (ColumnReference t.a) (Constant 'x')))", false, true,
         false},
        {"(ColumnReference s.a)", false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dump);
        Tree tree(c.dump);
        bind(tree);
        EXPECT_EQ(ReferencesTable(tree.Root, s), c.referencesS);
        EXPECT_EQ(ReferencesTable(tree.Root, t), c.referencesT);
        EXPECT_EQ(MixesTableColumns(tree.Root), c.mixes);
    }
    Tree join("(Join:128 (BinaryOperator:4 (ColumnReference s.a) (ColumnReference x.a)))");
    bind(join);
    // A join is no condition itself, so its items are searched instead. The ON condition names s
    // and x but not t.
    EXPECT_TRUE(ItemsReferenceTable(join.Root, s));
    EXPECT_FALSE(ItemsReferenceTable(join.Root, t));
}

// After operands are swapped the walk meets a later column first; a table
// test still sees every column of the comparison.
TEST(TreePredicates, ReferencesTableSeesColumnsOutOfSourceOrder) {
    Tree q(
        "(Query (Clause) (Clause) nil nil nil nil (Clause (TableReference s) "
        "(TableReference t)))");
    Tree c(
        "(BinaryOperator:6 (ColumnReference s.a @1:1) (BinaryOperator:1 "
        "(ColumnReference t.b @1:5) (ColumnReference s.c @1:9)))");
    Find(c.Root, K::tkColumnReference, "a")->Reference = Find(q.Root, K::tkTableReference, "s");
    Find(c.Root, K::tkColumnReference, "b")->Reference = Find(q.Root, K::tkTableReference, "t");
    Find(c.Root, K::tkColumnReference, "c")->Reference = Find(q.Root, K::tkTableReference, "s");
    // The addition now stands on the left and s.a on the right, so a walk meets the columns at
    // 1:5, 1:9 and then 1:1. The positions no longer rise along the walk.
    c.Root->ReverseComparison();
    EXPECT_TRUE(ReferencesTable(c.Root, Find(q.Root, K::tkTableReference, "t")));
    EXPECT_TRUE(ReferencesTable(c.Root, Find(q.Root, K::tkTableReference, "s")));
}

TEST(ScanKinds, CombineAsTheOptimiserDoes) {
    struct Case {
        int32_t a;
        bool aContains;
        int32_t b;
        bool bContains;
        int32_t combined, combinedContains;
    };
    // Equal kinds combine to that same kind, for both functions. Different kinds always give 1 in
    // the plain combination. In the contains combination they give 1 only if the side of kind 2
    // has its flag set: 2 with the flag and 0 gives 1, but 2 without it and a flagged 1 gives 0.
    const Case kCases[] = {
        {2, false, 2, false, 2, 2}, {0, false, 0, true, 0, 0}, {2, false, 0, false, 1, 0},
        {2, true, 0, false, 1, 1},  {0, false, 2, true, 1, 1}, {1, false, 2, false, 1, 0},
        {1, true, 0, true, 1, 0},   {2, false, 1, true, 1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.a * 1000 + c.aContains * 100 + c.b * 10 + c.bContains);
        EXPECT_EQ(CombineScanKinds(c.a, c.b), c.combined);
        EXPECT_EQ(CombineContainsScanKinds(c.a, c.aContains, c.b, c.bContains), c.combinedContains);
    }
}

// ---- the holder ----

class BorrowingExpr : public TBVXExpr {
  public:
    // The tree has to be let go here, while OwnsTree still answers false. Once the base destructor
    // runs, the virtual call reaches the base version, which answers true, and the borrowed tree
    // would be treated as owned.
    ~BorrowingExpr() override { ClearTree(); }
    bool OwnsTree() override { return false; }
};

TEST(ExprHolder, OwnsACopyOfWhatItIsGiven) {
    TBVXExpr e;
    std::string description;
    e.GetDescription(description);
    EXPECT_EQ(description, "expression");
    EXPECT_TRUE(e.OwnsTree());
    // The size without a tree is the baseline. With one, the holder reports this plus the size of
    // its own copy.
    const int32_t empty = e.MemorySize();

    Tree source("(BinaryOperator:4 (ColumnReference a) (Constant '1'))");
    e.SetTree(source.Root);
    ASSERT_NE(e.Tree, nullptr);
    // The pointers must differ, because both the holder and source free their trees at the end of
    // the test.
    EXPECT_NE(e.Tree, source.Root);
    EXPECT_EQ(DumpTree(e.Tree), DumpTree(source.Root));
    EXPECT_EQ(e.MemorySize(), empty + e.Tree->MemorySize());

    // Re-setting the tree it holds, or a part of it, is safe.
    e.SetTree(e.Tree);
    EXPECT_EQ(DumpTree(e.Tree), DumpTree(source.Root));
    // The argument lies inside the tree that is about to be replaced. The new copy has to exist
    // before the old tree is freed, or it would be made from freed nodes.
    e.SetTree(e.Tree->Left);
    EXPECT_EQ(DumpTree(e.Tree), "(ColumnReference a)");

    TBVXExpr other;
    other.Assign(e);
    // Equality goes by the content of the trees, as the next check shows: with another tree the
    // same two holders differ.
    EXPECT_TRUE(other.Equals(e));
    other.SetTree(source.Root);
    EXPECT_FALSE(other.Equals(e));
    e.RaiseError("anything", 1, 1);  // the plain holder raises nothing
    e.ClearTree();
    EXPECT_EQ(e.Tree, nullptr);
    // Two holders without a tree are equal.
    EXPECT_TRUE(e.Equals(*std::make_unique<TBVXExpr>()));
    e.SetTree(nullptr);
    EXPECT_EQ(e.Tree, nullptr);
}

TEST(ExprHolder, ABorrowingHolderNeverFreesItsTree) {
    Tree source("(ColumnReference a)");
    {
        // The inner block ends the holder's life before source, so that the source tree can be
        // inspected after the destructor has run.
        BorrowingExpr e;
        e.SetTree(source.Root);
        EXPECT_EQ(e.Tree, source.Root);
        // A borrowed tree is not charged to the holder, which reports just its own size.
        EXPECT_EQ(e.MemorySize(), static_cast<int32_t>(sizeof(TBVXExpr)));
        e.ClearTree();
        EXPECT_EQ(e.Tree, nullptr);
        // Set once more so that the destructor, too, meets a tree it must leave alone; ClearTree
        // was tried above.
        e.SetTree(source.Root);
    }
    // Reads the tree after both ways of letting go. Had either of them freed it, this read and the
    // later release by source would touch freed memory.
    EXPECT_EQ(DumpTree(source.Root), "(ColumnReference a)");
}

}  // namespace
}  // namespace exprtree_test
}  // namespace dbengine
