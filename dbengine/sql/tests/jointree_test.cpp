// Join forest of a query: lookup, renumbering, reversal of join chains and
// the scope check of ON conditions, over queries stated as tree dumps.
#include "dbengine/sql/jointree.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "dbengine/sql/tests/tree_dump.h"

namespace dbengine {
namespace jointree_test {
namespace {

// A table reference with its empty restriction clause and its join list.
std::string Tbl(const std::string& Name, const std::string& Joins = "") {
    // The third child is the join list. Both clauses are written even when empty, so a join always
    // lands in the same slot.
    return "(TableReference " + Name + " nil (Clause) (Clause " + Joins + "))";
}

// A join; its name in the dump names its target.
std::string Join(int Code, const std::string& Target, const std::string& On = "") {
    // Without a condition the join has no children, which is how the comma joins of code 122 are
    // written here.
    return "(Join:" + std::to_string(Code) + " " + Target + (On.empty() ? "" : " " + On) + ")";
}

std::string Cmp(int Code, const std::string& L, const std::string& R) {
    // Operand order matters to the tests: a reversed join is expected with its sides swapped and
    // its operator mirrored, so Cmp(8, "a.x", "b.y") comes back as Cmp(6, "b.y", "a.x").
    return "(BinaryOperator:" + std::to_string(Code) + " (ColumnReference " + L +
           ") (ColumnReference " + R + "))";
}

// The query tree a parser gives for SELECT * FROM <tables> <tail>, with its
// links made: a join's Target is the FROM entry its dump names (the name is
// then cleared) and a column reference's Reference the FROM entry of its
// qualifier.
class Query {
  public:
    // Seven items precede the tail, with the FROM list at position 6. The default tail of five
    // nils brings the count to 12, so a clause written after five tail items lands at position 12
    // or later.
    explicit Query(const std::string& Tables, const std::string& Tail = "nil nil nil nil nil") {
        Q = BuildTree("(Query (Clause) (Clause) (Clause:118) nil nil nil (Clause " + Tables + ") " +
                      Tail + ")");
        // The names must all be in the map before Link runs, because a join or a condition may
        // name a table that stands later in the list.
        TBVXExprToken* from = FromList(Q);
        for (int32_t i = 0; i < from->Count; ++i) FTables[from->Items[i]->Name] = from->Items[i];
        Link(Q);
    }
    // The tree owns the nodes; FTables merely points into it, so pointers taken from a Query end
    // with it.
    ~Query() { FreeExprTree(Q); }
    // A copy would hold the same root and free the tree a second time.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Looks the node up by name and not by place, so it still finds the same table after a test
    // has reordered the FROM list. An unknown name throws.
    TBVXExprToken* operator[](const std::string& Name) { return FTables.at(Name); }

    // The FROM list as name@Index{code>target condition ...} per entry.
    std::string Describe() const {
        // Builds one string that covers table order, indexes, join order, targets and conditions
        // together, so a single comparison catches a change in any of them. For example,
        // "b@0{122>a} a@1{}" is b first, comma-joined to a.
        std::string out;
        TBVXExprToken* from = FromList(Q);
        for (int32_t i = 0; i < from->Count; ++i) {
            TBVXExprToken* t = from->Items[i];
            if (i > 0) out += ' ';
            out += t->Name + "@" + std::to_string(t->Index) + "{";
            TBVXExprToken* joins = JoinList(t);
            for (int32_t j = 0; j < joins->Count; ++j) {
                TBVXExprToken* join = joins->Items[j];
                if (j > 0) out += ' ';
                out += std::to_string(join->Code) + ">" + (join->Target ? join->Target->Name : "?");
                // Checks the back link here so that each described query gets it for free. A
                // non-fatal EXPECT is required, since the fatal ASSERT forms cannot be used in a
                // function that returns a value.
                EXPECT_EQ(join->Parent, joins);
                for (int32_t k = 0; k < join->Count; ++k) out += " " + DumpTree(join->Items[k]);
            }
            out += "}";
        }
        return out;
    }

    TBVXExprToken* Q = nullptr;

  private:
    void Link(TBVXExprToken* Node) {
        // Dumps contain nil children, and Left and Right may be unset, so the recursion ends on
        // null.
        if (!Node) return;
        if (Node->Kind == TokenKind::tkJoin) {
            // A target missing from the FROM list throws here, so a mistyped dump fails at once
            // instead of leaving a join without a target.
            Node->Target = FTables.at(Node->Name);
            Node->Name.clear();
        } else if (Node->Kind == TokenKind::tkColumnReference && !Node->QualifierName.empty()) {
            // Unqualified columns, such as x in the WHERE clause used below, keep no table
            // reference.
            Node->Reference = FTables.at(Node->QualifierName);
        }
        // Operands can hang on Left and Right as well as in Items, so all three are walked to
        // reach columns nested under other operators.
        Link(Node->Left);
        Link(Node->Right);
        for (int32_t i = 0; i < Node->Count; ++i) Link(Node->Items[i]);
    }

    std::map<std::string, TBVXExprToken*> FTables;
};

// The tables and the expected text are std::string because they are put together by the helpers at
// run time.
struct MoveCase {
    const char* what;
    std::string tables;
    uint8_t code;
    const char* target;
    std::string expected;
};

TEST(MoveJoin, ReversesTheChainThatLeadsToTheTable) {
    // Each join on the path to the target is turned round and handed to its former target. In the
    // chain a > b > c with target c, c takes a join to b and b one to a, and the list becomes c@0
    // b@1 a@2. Code 135 turns into 132, while 128, 132 and 122 stay as they are. Where nothing is
    // reversed the indexes remain -1, which shows that the tables are not renumbered either.
    const MoveCase kCases[] = {
        {"FROM a JOIN b ON a.x = b.x", Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x"))) + Tbl("b"),
         128, "b", "b@0{128>a " + Cmp(4, "b.x", "a.x") + "} a@1{}"},
        {"FROM a RIGHT JOIN b ON a.x < b.y",
         Tbl("a", Join(135, "b", Cmp(8, "a.x", "b.y"))) + Tbl("b"), 135, "b",
         "b@0{132>a " + Cmp(6, "b.y", "a.x") + "} a@1{}"},
        {"a LEFT JOIN stays a left join", Tbl("a", Join(132, "b", Cmp(5, "a.x", "b.x"))) + Tbl("b"),
         132, "b", "b@0{132>a " + Cmp(7, "b.x", "a.x") + "} a@1{}"},
        {"FROM a JOIN b ON .. JOIN c ON ..",
         Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x"))) +
             Tbl("b", Join(128, "c", Cmp(4, "b.y", "c.y"))) + Tbl("c"),
         128, "c",
         "c@0{128>b " + Cmp(4, "c.y", "b.y") + "} b@1{128>a " + Cmp(4, "b.x", "a.x") + "} a@2{}"},
        {"a table that no join targets", Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x"))) + Tbl("b"),
         128, "a", "a@-1{128>b " + Cmp(4, "a.x", "b.x") + "} b@-1{}"},
        {"a join of another code is not reversed",
         Tbl("a", Join(132, "b", Cmp(4, "a.x", "b.x"))) + Tbl("b"), 128, "b",
         "a@-1{132>b " + Cmp(4, "a.x", "b.x") + "} b@-1{}"},
        {"FROM a, b: the comma join is reversed when no join of the code leads there",
         Tbl("a", Join(122, "b")) + Tbl("b"), 128, "b", "b@0{122>a} a@1{}"},
        {"an inner join goes before the first outer join of its new owner",
         Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x"))) +
             Tbl("b", Join(132, "c", Cmp(4, "b.z", "c.z"))) + Tbl("c"),
         128, "b",
         "b@0{128>a " + Cmp(4, "b.x", "a.x") + " 132>c " + Cmp(4, "b.z", "c.z") + "} a@1{} c@2{}"},
        {"a join goes after the join of a table its condition refers to",
         Tbl("a", Join(128, "b", Cmp(4, "a.x", "c.x"))) +
             Tbl("b", Join(132, "c", Cmp(4, "b.z", "c.z"))) + Tbl("c"),
         128, "b",
         "b@0{132>c " + Cmp(4, "b.z", "c.z") + " 128>a " + Cmp(4, "c.x", "a.x") + "} a@1{} c@2{}"},
        // The owner has further joins: the target moves just before it and
        // takes its own joined tables along in front of the owner.
        {"an owner of many joins",
         Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x")) + Join(122, "d")) +
             Tbl("b", Join(128, "c", Cmp(4, "b.y", "c.y"))) + Tbl("c") + Tbl("d"),
         128, "b",
         "b@0{128>a " + Cmp(4, "b.x", "a.x") + " 128>c " + Cmp(4, "b.y", "c.y") +
             "} c@1{} a@2{122>d} d@3{}"},
    };
    for (const MoveCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // MoveJoin rewrites the tree in place, so each row needs a query of its own.
        Query q(c.tables);
        MoveJoin(q.Q, c.code, q[c.target], false);
        EXPECT_EQ(q.Describe(), c.expected);
    }
}

TEST(MoveJoin, MovingBackWithKeepIndexRestoresTheJoinOrder) {
    const std::string tables =
        Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x")) + Join(128, "c", Cmp(4, "a.y", "c.y"))) +
        Tbl("b") + Tbl("c");
    // After c moves to the front, a keeps its join to b and loses the one to c, which c now holds
    // in reverse.
    const std::string tried =
        "c@0{128>a " + Cmp(4, "c.y", "a.y") + "} a@1{128>b " + Cmp(4, "a.x", "b.x") + "} b@2{}";
    {
        Query q(tables);
        // Numbering the joins as well records their places in the list of a: 0 for b and 1 for c.
        // The move back with KeepIndex relies on these.
        NumberTableReferences(q.Q, true);
        MoveJoin(q.Q, 128, q["c"], false);
        EXPECT_EQ(q.Describe(), tried);
        EXPECT_TRUE(JoinOrderValid(q.Q));
        MoveJoin(q.Q, 128, q["a"], true);
        // The join order of a is back to b, c, but the FROM order is now a, c, b: the move
        // restores the joins and not the places of the other tables.
        EXPECT_EQ(q.Describe(), "a@0{128>b " + Cmp(4, "a.x", "b.x") + " 128>c " +
                                    Cmp(4, "a.y", "c.y") + "} c@1{} b@2{}");
    }
    {
        Query q(tables);
        NumberTableReferences(q.Q, true);
        MoveJoin(q.Q, 128, q["c"], false);
        MoveJoin(q.Q, 128, q["a"], false);  // without KeepIndex it goes first
        EXPECT_EQ(q.Describe(), "a@0{128>c " + Cmp(4, "a.y", "c.y") + " 128>b " +
                                    Cmp(4, "a.x", "b.x") + "} c@1{} b@2{}");
    }
}

TEST(MoveJoin, ADamagedForestWithACycleEndsAndKeepsEveryNode) {
    // b and a join each other: no walk may run round the cycle for ever.
    Query q(Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x"))) +
            Tbl("b", Join(128, "a", Cmp(4, "b.x", "a.x"))));
    // No particular shape is expected of the result; the checks ask that the call returns and that
    // nothing is lost.
    MoveJoin(q.Q, 128, q["b"], false);
    // Walking up from a leads to b and back to a without meeting code 132, so the walk has to
    // notice the cycle and answer false.
    EXPECT_FALSE(IsJoinedThrough(q.Q, 132, q["a"]));
    int joins = 0;
    // The joins are summed over both tables because either one may own them after the move.
    for (TBVXExprToken* t : {q["a"], q["b"]}) joins += JoinList(t)->Count;
    EXPECT_EQ(joins, 2);
    EXPECT_EQ(FromList(q.Q)->Count, 2);
}

TEST(MoveJoin, ATableWithoutJoinListGetsOne) {
    Query q(Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x"))) + "(TableReference b)");
    MoveJoin(q.Q, 128, q["b"], false);
    // The bare reference starts with no children, so the slots before the join list must be filled
    // too. This check is fatal because Describe reads the join list next.
    ASSERT_EQ(q["b"]->Count, 3);
    EXPECT_EQ(q.Describe(), "b@0{128>a " + Cmp(4, "b.x", "a.x") + "} a@1{}");
}

TEST(JoinOrderValid, RefusesConditionsOnTablesNotYetInScope) {
    struct Case {
        const char* what;
        std::string tables;
        bool valid;
    };
    // In the first row the condition of the join to b names c, which stands at 2 while the owner a
    // is at 0, so it is refused. The second row has the same joins but lists c at 1, ahead of b,
    // and passes. The row with AND and NOT hides the reference to c two operators deep, so looking
    // at the top comparison alone would miss it.
    const Case kCases[] = {
        {"FROM a JOIN b ON b.x = c.x, c",
         Tbl("a", Join(128, "b", Cmp(4, "b.x", "c.x")) + Join(122, "c")) + Tbl("b") + Tbl("c"),
         false},
        {"c stands next to a",
         Tbl("a", Join(128, "b", Cmp(4, "b.x", "c.x")) + Join(122, "c")) + Tbl("c") + Tbl("b"),
         true},
        {"FROM a, b, c", Tbl("a", Join(122, "b") + Join(122, "c")) + Tbl("b") + Tbl("c"), true},
        {"a chain",
         Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x"))) +
             Tbl("b", Join(132, "c", Cmp(4, "b.y", "c.y"))) + Tbl("c"),
         true},
        {"a chained join refers to a later table",
         Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x")) + Join(122, "d")) +
             Tbl("b", Join(128, "c", Cmp(4, "c.y", "d.y"))) + Tbl("c") + Tbl("d"),
         false},
        {"a condition under AND and NOT",
         Tbl("a", Join(128, "b",
                       "(BinaryOperator:2 " + Cmp(4, "a.x", "b.x") + " (UnaryOperator:13 " +
                           Cmp(4, "b.y", "c.y") + "))") +
                      Join(122, "c")) +
             Tbl("b") + Tbl("c"),
         false},
        {"no FROM entries", "", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Query q(c.tables);
        EXPECT_EQ(JoinOrderValid(q.Q), c.valid);  // unnumbered: places in the list count
        // Numbering in list order must not change the answer, as the indexes then equal the places
        // used before.
        NumberTableReferences(q.Q, true);
        EXPECT_EQ(JoinOrderValid(q.Q), c.valid);
    }
}

TEST(JoinConditionsInScope, UsesTheOwnersIndex) {
    Query q(Tbl("a", Join(128, "b", Cmp(4, "b.x", "c.x"))) + Tbl("b") + Tbl("c"));
    TBVXExprToken* join = JoinList(q["a"])->Items[0];
    // The tables get 0, 1 and 2 here, so c lies two places after the owner a.
    NumberTableReferences(q.Q, false);
    EXPECT_FALSE(JoinConditionsInScope(q.Q, q["a"], join));
    // The list itself is left alone, so the changed answer can come from nothing but the stored
    // index.
    q["a"]->Index = 1;  // as if a stood second: c comes just after it
    EXPECT_TRUE(JoinConditionsInScope(q.Q, q["a"], join));
}

TEST(JoinLookup, FindsOwnersTargetsAndChains) {
    // FROM a JOIN b ON .. LEFT JOIN c ON .., d JOIN e ON .. JOIN b2 ..
    Query q(Tbl("a", Join(128, "b", Cmp(4, "a.x", "b.x")) + Join(122, "d")) +
            Tbl("b", Join(132, "c", Cmp(4, "b.x", "c.x"))) + Tbl("c") +
            Tbl("d", Join(128, "e", Cmp(4, "d.x", "e.x"))) +
            Tbl("e", Join(128, "c", Cmp(4, "e.x", "c.x"))));
    // The code is part of the lookup: c is the target of a 132 join from b and of a 128 join from
    // e, and the code decides which owner is returned.
    EXPECT_EQ(FindJoin(q.Q, 128, q["b"]), q["a"]);
    EXPECT_EQ(FindJoin(q.Q, 132, q["c"]), q["b"]);
    EXPECT_EQ(FindJoin(q.Q, 128, q["c"]), q["e"]);
    EXPECT_EQ(FindJoin(q.Q, 122, q["d"]), q["a"]);
    // Nothing joins a, and a null table has no owner; both give null.
    EXPECT_EQ(FindJoin(q.Q, 128, q["a"]), nullptr);
    EXPECT_EQ(FindJoin(q.Q, 128, nullptr), nullptr);

    EXPECT_TRUE(IsInnerJoinTarget(q.Q, q["b"]));
    // The join that leads to d has code 122, which does not count as an inner join.
    EXPECT_FALSE(IsInnerJoinTarget(q.Q, q["d"]));

    EXPECT_TRUE(IsJoinedThrough(q.Q, 132, q["c"]));
    EXPECT_FALSE(
        IsJoinedThrough(q.Q, 132, q["b"]));  // b is inner-joined from a, which nothing joins
    EXPECT_TRUE(IsJoinedThrough(q.Q, 122, q["e"]));  // e <- d, and d is comma-joined
    EXPECT_FALSE(IsJoinedThrough(q.Q, 132, nullptr));

    // The join passed in is left out of the search. Without it c is still reached from e, whereas
    // b has no second join; passing null leaves nothing out, so the one join to b counts.
    TBVXExprToken* toC = JoinList(q["b"])->Items[0];
    EXPECT_TRUE(IsJoinTargetElsewhere(q.Q, toC, q["c"]));
    TBVXExprToken* toB = JoinList(q["a"])->Items[0];
    EXPECT_FALSE(IsJoinTargetElsewhere(q.Q, toB, q["b"]));
    EXPECT_TRUE(IsJoinTargetElsewhere(q.Q, nullptr, q["b"]));
}

TEST(QueryQuestions, AnswerFromTheQueryLayout) {
    struct Case {
        const char* what;
        std::string tables;
        std::string tail;
        bool multiple, restrictions, noJoinOptimize, joinOptimizeCosts;
    };
    // The two tables are linked by a comma join without a condition, so this text alone adds no
    // restriction.
    const std::string ab = Tbl("a", Join(122, "b")) + Tbl("b");
    const std::string where = "(Clause (BinaryOperator:4 (ColumnReference x) (Constant '1')))";
    // Restrictions may come from the WHERE clause, the first tail item at position 7, or from a
    // member in the restriction clause of a table. Option clauses are recognised by code from
    // position 12 on, in any order among others: the same Clause:133 counts at 12 but not at 11,
    // where the fifth tail item sits.
    const Case kCases[] = {
        {"one table, 12 items", Tbl("a"), "nil nil nil nil nil", false, false, false, false},
        {"two tables and WHERE", ab, where + " nil nil nil nil", true, true, false, false},
        {"a restriction clause with a member",
         "(TableReference a nil (Clause " + Cmp(4, "a.x", "a.y") + ") (Clause))",
         "nil nil nil nil nil", false, true, false, false},
        {"NOJOINOPTIMIZE", Tbl("a"), "nil nil nil nil nil (Clause:133)", false, false, true, false},
        {"RANGE, NOJOINOPTIMIZE, JOINOPTIMIZECOSTS", Tbl("a"),
         "nil nil nil nil nil (Clause:134 (Constant '1') nil) (Clause:133) (Clause:131)", false,
         false, true, true},
        {"JOINOPTIMIZECOSTS", Tbl("a"), "nil nil nil nil nil (Clause:131)", false, false, false,
         true},
        {"a clause of code 133 before position 12", Tbl("a"), "nil nil nil nil (Clause:133)", false,
         false, false, false},
        {"an empty FROM list", "", "nil nil nil nil nil", false, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Query q(c.tables, c.tail);
        EXPECT_EQ(HasMultipleTables(q.Q), c.multiple);
        EXPECT_EQ(HasRestrictions(q.Q), c.restrictions);
        EXPECT_EQ(HasNoJoinOptimize(q.Q), c.noJoinOptimize);
        EXPECT_EQ(HasJoinOptimizeCosts(q.Q), c.joinOptimizeCosts);
    }
    // Both questions accept a null query and answer false.
    EXPECT_FALSE(HasMultipleTables(nullptr));
    EXPECT_FALSE(HasRestrictions(nullptr));
}

TEST(JoinInsertPosition, FollowsReferencedTablesThenKeepsInnerBeforeOuter) {
    struct Case {
        const char* what;
        std::string joinsOfT;
        std::string joinDump;  // the join to insert, its target being a
        // The index in the join list of t at which the new join would be inserted, from 0 to the
        // number of joins already there.
        int32_t expected;
    };
    const std::string twoJoins =
        Join(128, "c", Cmp(4, "t.x", "c.x")) + Join(132, "d", Cmp(4, "t.y", "d.y"));
    // The list of t holds the inner join to c at 0 and the outer join to d at 1. A condition
    // naming c gives 0 + 1 = 1, one naming d gives 2, and one naming both takes the later. A
    // reference to t or to the target a does not count. With no table to follow, an inner join
    // stops before the outer join at 1, and outer and comma joins go to 0.
    const Case kCases[] = {
        {"refers to the first join's target", twoJoins, Join(128, "a", Cmp(4, "a.x", "c.x")), 1},
        {"refers to the last join's target", twoJoins, Join(132, "a", Cmp(4, "a.x", "d.x")), 2},
        {"refers to both: after the last", twoJoins,
         Join(128, "a",
              "(BinaryOperator:2 " + Cmp(4, "a.x", "c.x") + " " + Cmp(4, "a.x", "d.x") + ")"),
         2},
        {"inner, referring to none: before the first outer join", twoJoins,
         Join(128, "a", Cmp(4, "a.x", "t.x")), 1},
        {"outer, referring to none: first", twoJoins, Join(132, "a", Cmp(4, "a.x", "t.x")), 0},
        {"inner without outer joins in the list: first", Join(128, "c", Cmp(4, "t.x", "c.x")),
         Join(128, "a", Cmp(4, "a.x", "t.x")), 0},
        {"an empty list", "", Join(128, "a", Cmp(4, "a.x", "t.x")), 0},
        {"a comma join", twoJoins, Join(122, "a"), 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Table a merely holds the join so that it exists in the tree with its links made; it is
        // also the target, as after a reversal. The position is asked for t, and nothing is moved.
        Query q(Tbl("a", c.joinDump) + Tbl("t", c.joinsOfT) + Tbl("c") + Tbl("d"));
        EXPECT_EQ(JoinInsertPosition(q["t"], JoinList(q["a"])->Items[0]), c.expected);
    }
}

TEST(MoveTableReference, ShiftsOrExchangesAndRenumbers) {
    struct Case {
        const char* a;
        const char* b;
        bool shift;
        const char* expected;
    };
    // With shift, the second table is taken out and put just before the first: (a, c) gives c a b
    // d, and (c, a) gives b a c d, where a ends at 1 because its removal moved b forward. Without
    // shift the two change places and the tables between them stay put. Naming the same table
    // twice keeps the order but still numbers the list.
    const Case kCases[] = {
        {"a", "c", true, "c@0{} a@1{} b@2{} d@3{}"},  {"c", "a", true, "b@0{} a@1{} c@2{} d@3{}"},
        {"b", "d", true, "a@0{} d@1{} b@2{} c@3{}"},  {"a", "d", false, "d@0{} b@1{} c@2{} a@3{}"},
        {"c", "b", false, "a@0{} c@1{} b@2{} d@3{}"}, {"b", "b", true, "a@0{} b@1{} c@2{} d@3{}"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        Query q(Tbl("a") + Tbl("b") + Tbl("c") + Tbl("d"));
        MoveTableReference(q.Q, q[c.a], q[c.b], c.shift);
        EXPECT_EQ(q.Describe(), c.expected);
        // Describe checks the parents of joins but not of tables, so the link from each entry to
        // the FROM list is checked here.
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(FromList(q.Q)->Items[i]->Parent, FromList(q.Q));
    }
}

TEST(NumberTableReferences, NumbersJoinsOnlyWhenAsked) {
    Query q(Tbl("a", Join(122, "b") + Join(122, "c")) + Tbl("b") + Tbl("c"));
    NumberTableReferences(q.Q, false);
    EXPECT_EQ(q["c"]->Index, 2);
    // An index of -1 marks a join that has not been numbered.
    EXPECT_EQ(JoinList(q["a"])->Items[1]->Index, -1);
    NumberTableReferences(q.Q, true);
    // Joins are numbered by their place in the list of their owner, starting at 0, and not by the
    // index of the table they lead to: the join to b gets 0 although b is at 1.
    EXPECT_EQ(JoinList(q["a"])->Items[0]->Index, 0);
    EXPECT_EQ(JoinList(q["a"])->Items[1]->Index, 1);
}

}  // namespace
}  // namespace jointree_test
}  // namespace dbengine
