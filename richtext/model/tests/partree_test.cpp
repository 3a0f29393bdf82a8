// The paragraph tree: linking, unlinking, document order, and tables with
// rows, cells, merged cells and the row builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/table_builder.h"
#include "richtext/model/tests/test_engine.h"

namespace richtext {
namespace partree_test {
namespace {

using testing::TTestDocument;
using testing::TTestEngine;
using testing::TTestProps;

// One compact dump of a chain: each paragraph by its text (or T, R, C for
// an empty table, row or cell), its children in parentheses.
std::string Dump(const TParagraph* p) {
    // The walk starts at p and runs on to the end of its sibling chain, so Dump(cell) prints the
    // cell and the siblings after it, not the ones before. An empty chain gives an empty string.
    std::string out;
    for (; p; p = p->Next()) {
        if (!out.empty()) out += ' ';
        std::string name;
        // Characters are narrowed to char, so the texts used in these tests must stay plain ASCII
        // for the dumps to compare.
        for (int32_t i = 0; i < p->Count(); ++i) name += static_cast<char>(p->Text()[i]);
        if (name.empty()) {
            // The letters stand in only for paragraphs without text. The paragraph type is tested
            // before the cell bit, and "-" marks an empty paragraph that is none of the three.
            name = p->ParType() == kParTypeTable ? "T"
                   : p->ParType() == kParTypeRow ? "R"
                   : p->HasState(kParCell)       ? "C"
                                                 : "-";
        }
        out += name;
        if (p->FirstChild()) out += "(" + Dump(p->FirstChild()) + ")";
    }
    return out;
}

// Holds one document with one block, a cursor registered with the document and one set of
// properties. The paragraphs linked into the document's blocks are freed by the destructor body. A
// test that ends with a paragraph outside every block must put it in loose or delete it itself.
class ParTreeTest : public ::testing::Test {
  protected:
    // The cursor is built from the address of doc, so doc must stay declared before cursor.
    // Members are destroyed in reverse order, so the cursor also goes before the document.
    ParTreeTest() : cursor(&doc) {
        doc.CursorObj = &cursor;
        doc.SetProps(&props);
        block = static_cast<TLXORTFDataBlock*>(doc.Add());
    }
    // Runs before the members are destroyed, so Unlink still finds a live document and cursor.
    // Undo is switched off first because Unlink records a step while it is on.
    ~ParTreeTest() override {
        doc.Undo = false;
        for (int32_t i = 0; i < doc.Count(); ++i) {
            // Unlink puts the next sibling into FirstPar, which is what ends this loop. FirstPar
            // has to be read again on each turn instead of walking Next(), since Unlink clears
            // that pointer.
            auto* b = static_cast<TLXORTFDataBlock*>(doc.Items(i));
            while (b->FirstPar) delete b->FirstPar->Unlink();
        }
        for (TParagraph* p : loose) delete p;
    }

    // Returns a paragraph that names a block but is not yet linked into its chain. The caller must
    // link it or take charge of freeing it. Without a second argument the fixture's first block is
    // used.
    TParagraph* Make(const char16_t* text, TLXORTFDataBlock* in = nullptr) {
        auto* p = new TParagraph(&props, in ? in : block);
        p->SetText(text, 0);
        return p;
    }
    // A block holding the paragraphs of the texts in order.
    TParagraph* Chain(std::initializer_list<const char16_t*> texts) {
        // The first paragraph is written straight into FirstPar, replacing whatever was there
        // without freeing it. A test that calls Chain twice has to empty the block in between, as
        // the percent width test does.
        TParagraph* last = nullptr;
        for (const char16_t* t : texts) {
            TParagraph* p = Make(t);
            if (last)
                last->LinkNext(p);
            else
                block->FirstPar = p;
            last = p;
        }
        return block->FirstPar;
    }
    // A table after Anchor with the given number of cells per row; cells are
    // named by row letter and column digit ("a0", "b2").
    TParagraph* Table(TParagraph* anchor, std::initializer_list<int> cells) {
        return testing::BuildNamedTable(anchor, cells);
    }
    TParagraph* Cell(TParagraph* table, int row, int column) {
        return table->RowAt(row)->ChildAt(column);
    }
    // Turns a thrown platform::Exception into its text so that errors can sit in case tables.
    // "(none)" means the action returned normally; exceptions of other types pass through and end
    // the test.
    std::string Message(const std::function<void()>& action) {
        try {
            action();
        } catch (const platform::Exception& e) {
            return e.Message();
        }
        return "(none)";
    }

    TTestProps props;
    TTestDocument doc;
    TLXORTFDataCursor cursor;
    TLXORTFDataBlock* block;
    std::vector<TParagraph*> loose;
};

// The cases run one after another on the same tree. This works only because a refused operation
// changes nothing, which the dump after each case checks. LinkPrev reports its refusals with one
// common message, while LinkNext names the reason.
TEST_F(ParTreeTest, LinkErrorsLeaveTheTreeUnchanged) {
    TParagraph* a = Chain({u"a", u"b"});
    TTestProps other;
    TParagraph* foreign = new TParagraph(&other, nullptr);
    loose.push_back(foreign);
    // Gives the ancestor case something to work on: a is the parent of c, so linking a beside c
    // would place a among its own children.
    TParagraph* child = a->AppendChild(Make(u"c"));
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* message;
    };
    const Case kCases[] = {
        {"nil", [&] { a->LinkNext(nullptr); }, "Cannot assign <nil>!"},
        {"itself", [&] { a->LinkNext(a); }, "Circular reference!"},
        {"its own ancestor", [&] { child->LinkNext(a); }, "Circular reference!"},
        {"other properties", [&] { a->LinkNext(foreign); },
         "The paragraphs must not use different RTFDataProps!"},
        {"nil before", [&] { a->LinkPrev(nullptr); }, "wrong operation for prevpar"},
        {"other properties before", [&] { a->LinkPrev(foreign); }, "wrong operation for prevpar"},
        {"table after nil", [&] { TParagraph::CreateTable(nullptr); },
         "CreateTable - AfterPar may not be nil"},
        {"row of a non-table", [&] { a->BeginRow(nullptr, true); },
         "Execute BeginRow only for paragraphs created by CreateTable"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Message(c.action), c.message);
        EXPECT_EQ(Dump(block->FirstPar), "a(c) b");
    }
}

// Nesting through the tree's operations stops at the depth the native
// reader keeps: a paragraph under kMaxParDepth ancestors is refused, by
// every way of linking, and the tree stays as it was.
TEST_F(ParTreeTest, NestingStopsAtTheReadersDepth) {
    TParagraph* top = Chain({u"a"});
    TParagraph* deepest = top;
    // AppendChild(nullptr) makes a blank child and returns it, so each turn goes one level down.
    // After the loop the last paragraph has exactly kMaxParDepth ancestors, the greatest number
    // allowed.
    for (int32_t level = 1; level <= kMaxParDepth; ++level) deepest = deepest->AppendChild(nullptr);
    deepest->SetText(u"z", 0);
    const std::string before = Dump(block->FirstPar);
    // A free paragraph with one child: two levels at once.
    TParagraph* pair = Make(u"p");
    // The refused links leave pair outside the block, so the fixture has to free it until the last
    // step of the test links it.
    loose.push_back(pair);
    pair->AppendChild(Make(u"q"));
    TParagraph* nearDeepest = deepest->Parent();
    const char* const kTooDeep = "Paragraphs cannot be nested more than 200 levels deep";
    struct Case {
        const char* what;
        std::function<void()> action;
    };
    // The check has to count the depth of what is linked as well as the place it goes to. Beside
    // the deepest paragraph, p would have 200 ancestors, which is allowed, but its child q would
    // have 201. Linking p as a child of nearDeepest comes to the same numbers.
    const Case kCases[] = {
        {"a child of the deepest", [&] { deepest->AppendChild(nullptr); }},
        {"a chain of two levels beside the deepest", [&] { deepest->LinkNext(pair); }},
        {"the same before it", [&] { deepest->LinkPrev(pair); }},
        {"as first children one level up", [&] { nearDeepest->LinkFirstChild(pair); }},
        {"appended one level up", [&] { nearDeepest->AppendChildChain(pair); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Message(c.action), kTooDeep);
        EXPECT_EQ(Dump(block->FirstPar), before);
        EXPECT_EQ(Dump(pair), "p(q)");
    }
    // One level less is still taken.
    nearDeepest->LinkNext(pair);
    // Without this the destructor would delete pair twice, once through the block and once through
    // loose.
    loose.clear();  // the block owns it now
    EXPECT_EQ(pair->Parent(), nearDeepest->Parent());
}

// Tables nested in cells through the API end with the same error at the
// same depth.
TEST_F(ParTreeTest, NestedTablesStopAtTheReadersDepth) {
    TParagraph* anchor = Chain({u"a"});
    std::string message = "(none)";
    int32_t tables = 0;
    // The bound of 1000 makes the test fail instead of running forever if the depth limit stops
    // working.
    while (message == "(none)" && tables < 1000) {
        message = Message([&] {
            TParagraph* table = TParagraph::CreateTable(anchor);
            // Counted after CreateTable has returned, so the table that is refused does not add to
            // the number.
            ++tables;
            TLXOTableRowStyle* row = table->BeginRow(nullptr, true);
            anchor = row->AddCell();
            TParagraph::EndRow(row);
        });
    }
    EXPECT_EQ(message, "Paragraphs cannot be nested more than 200 levels deep");
    // A table, its row and its cell take three levels each.
    EXPECT_EQ(tables, kMaxParDepth / 3 + 1);
    int32_t deepest = 0;
    // NextPar visits the block in document order, including the paragraphs inside cells, and the
    // inner loop counts ancestors by climbing to the top level.
    for (TParagraph* p = block->FirstPar; p; p = p->NextPar()) {
        int32_t ancestors = 0;
        for (TParagraph* a = p->Parent(); a; a = a->Parent()) ++ancestors;
        deepest = std::max(deepest, ancestors);
    }
    EXPECT_EQ(deepest, kMaxParDepth);
}

// Looking only at the paragraph passed in is not enough. A free chain is linked as a whole, so any
// later member may be an ancestor of the target. Here a is harmless for c, but a brings q along,
// and q is the parent of c.
TEST_F(ParTreeTest, LinkingRefusesChainsThatHoldAnAncestorOfTheTarget) {
    // A free chain a q whose q has a child, and a block x T(R(C)) y.
    TParagraph* a = Make(u"a");
    TParagraph* q = Make(u"q");
    loose.push_back(a);
    loose.push_back(q);
    a->LinkNext(q);
    TParagraph* child = q->AppendChild(Make(u"c"));
    TParagraph* x = Chain({u"x"});
    TParagraph* table = Table(x, {1});
    TParagraph* cell = Cell(table, 0, 0);
    // AdoptChain takes its argument by reference and sets it to null when it succeeds. Keeping the
    // variable outside the cases lets the loop check that a refusal leaves it pointing to x.
    TParagraph* ref = x;
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* message;
    };
    const Case kCases[] = {
        {"a later chain member is the parent", [&] { child->LinkNext(a); }, "Circular reference!"},
        {"before, a later chain member is the parent", [&] { child->LinkPrev(a); },
         "wrong operation for prevpar"},
        {"the linked parent as a child", [&] { child->AppendChild(q); }, "Circular reference!"},
        {"the block's chain under its own cell", [&] { cell->LinkFirstChild(x); },
         "Circular reference!"},
        {"the block's chain appended to its own cell", [&] { cell->AppendChildChain(x); },
         "Circular reference!"},
        {"the block's chain adopted by its own cell",
         [&] {
             ref = x;
             cell->AdoptChain(ref);
         },
         "Circular reference!"},
        {"a chain holding the row beside its cell",
         [&] {
             TParagraph* row = table->FirstRow();
             cell->LinkNext(row);
         },
         "Circular reference!"},
    };
    // Both trees are dumped after every case, because a refused link could damage the chain it
    // came from as well as the one it was meant for.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Message(c.action), c.message);
        EXPECT_EQ(Dump(a), "a q(c)");
        EXPECT_EQ(child->Parent(), q);
        EXPECT_EQ(Dump(block->FirstPar), "x T(R(a0))");
        EXPECT_EQ(block->FirstPar, x);
        EXPECT_EQ(ref, x);
    }
}

TEST_F(ParTreeTest, LinkNextMovesParagraphsAndChains) {
    TParagraph* a = Chain({u"a", u"b", u"c"});
    // The block's first paragraph is unlinked from the block first.
    TParagraph* c = a->Next()->Next();
    // Taking a out makes b the block's first paragraph, and a then goes in after c. The order
    // changes from "a b c" to "b c a".
    c->LinkNext(a);
    EXPECT_EQ(Dump(block->FirstPar), "b c a");
    EXPECT_EQ(block->FirstPar->Prev(), nullptr);
    // A linked paragraph with siblings moves alone.
    TParagraph* b = block->FirstPar;
    a->LinkNext(b);
    EXPECT_EQ(Dump(block->FirstPar), "c a b");
    // A free chain of three goes in whole, before the old next sibling.
    TParagraph* x = Make(u"x");
    // x has no previous sibling, no parent and is not the first of a block, so it heads a free
    // chain. That is why LinkNext takes y and z along here but moved b alone above.
    x->LinkNext(Make(u"y"));
    x->Next()->LinkNext(Make(u"z"));
    EXPECT_EQ(x->Prev(), nullptr);
    block->FirstPar->LinkNext(x);
    EXPECT_EQ(Dump(block->FirstPar), "c x y z a b");
    EXPECT_EQ(a->Prev()->Next(), a);
    // Linking the next sibling again changes nothing.
    block->FirstPar->LinkNext(x);
    EXPECT_EQ(Dump(block->FirstPar), "c x y z a b");
    // Inside a parent the moved paragraph takes the parent and block.
    TLXORTFDataBlock* second = static_cast<TLXORTFDataBlock*>(doc.Add());
    TParagraph* other = Make(u"o", second);
    second->FirstPar = other;
    TParagraph* kid = other->AppendChild(nullptr);
    kid->SetText(u"k", 0);
    // Moves b from the first block to a place under o in the second. Parent and block must both
    // change, otherwise later operations on b would work on the block it has left.
    kid->LinkNext(b);
    EXPECT_EQ(b->Parent(), other);
    EXPECT_EQ(b->Block(), second);
    EXPECT_EQ(Dump(second->FirstPar), "o(k b)");
    EXPECT_EQ(Dump(block->FirstPar), "c x y z a");
}

TEST_F(ParTreeTest, LinkPrevAndFirstChildren) {
    TParagraph* a = Chain({u"a", u"b"});
    TParagraph* x = Make(u"x");
    // Linking before the first paragraph of a block must also move FirstPar, or the new paragraph
    // could not be reached from the block. The same holds further down for a parent's FirstChild
    // when q goes before p.
    a->LinkPrev(x);
    EXPECT_EQ(block->FirstPar, x);
    EXPECT_EQ(Dump(block->FirstPar), "x a b");
    a->Next()->LinkPrev(x);
    EXPECT_EQ(Dump(block->FirstPar), "a x b");

    TParagraph* p = a->AppendChild(Make(u"p"));
    TParagraph* q = Make(u"q");
    p->LinkPrev(q);
    EXPECT_EQ(a->FirstChild(), q);
    EXPECT_EQ(q->Parent(), a);

    TParagraph* m = Make(u"m");
    m->LinkNext(Make(u"n"));
    // The free chain m n goes in whole ahead of the children already there, so "q p" becomes "m n
    // q p", and each member gets the new parent.
    a->LinkFirstChild(m);
    EXPECT_EQ(Dump(block->FirstPar), "a(m n q p) x b");
    EXPECT_EQ(m->Next()->Parent(), a);
    TParagraph* tail = a->AppendChild(nullptr);
    EXPECT_EQ(tail->Parent(), a);
    EXPECT_EQ(tail->Block(), block);
    EXPECT_EQ(Dump(block->FirstPar), "a(m n q p -) x b");
    EXPECT_EQ(a->ChildCount(), 5);
    EXPECT_EQ(a->LastChild(), tail);
    // AppendChild of a linked paragraph moves it.
    a->AppendChild(x);
    EXPECT_EQ(Dump(block->FirstPar), "a(m n q p - x) b");
}

// A null argument means that the children are to be deleted. The cursor has to leave them first or
// it would point to freed paragraphs. The anchor goes to the end of the parent's text, position 3
// in "abc", while EndPar lies outside the subtree and stays.
TEST_F(ParTreeTest, LinkFirstChildNilFreesChildrenAndMovesTheCursor) {
    TParagraph* a = Chain({u"abc", u"z"});
    TParagraph* kid = a->AppendChild(Make(u"kid"));
    a->AppendChild(Make(u"more"));
    cursor.CaretPar = kid;
    cursor.CaretPos = 2;
    cursor.AnchorPar = kid;
    cursor.EndPar = a->Next();
    a->LinkFirstChild(nullptr);
    EXPECT_EQ(Dump(block->FirstPar), "abc z");
    EXPECT_EQ(cursor.CaretPar, a);
    EXPECT_EQ(cursor.AnchorPar, a);
    EXPECT_EQ(cursor.AnchorPos, 3);
    EXPECT_EQ(cursor.EndPar, a->Next());
}

// Unlink takes b out together with its children, and whatever pointed into that subtree must let
// go of it. Caret, anchor and frozen attribute paragraph become null, but markers are moved on, so
// that they keep a place in the document.
TEST_F(ParTreeTest, UnlinkKeepsCursorBlockAndUndoInStep) {
    TParagraph* a = Chain({u"a", u"b", u"c"});
    TParagraph* b = a->Next();
    TParagraph* c = b->Next();
    TParagraph* kid = b->AppendChild(Make(u"k"));
    cursor.CaretPar = b;
    cursor.AnchorPar = b;
    cursor.FrozenAttrPar = b;
    cursor.Markers = {{block, b, 1}, {block, a, 0}};
    cursor.MarkerTop = 2;
    b->State().Include(kParHasMarkers);
    block->LastFormattedPar = b;
    // The child is remembered, not b itself, to show that Unlink looks through the whole subtree
    // when it clears this pointer.
    doc.RememberedPar = kid;
    doc.Undo = true;
    EXPECT_EQ(b->Unlink(), b);
    EXPECT_EQ(Dump(block->FirstPar), "a c");
    EXPECT_EQ(b->Next(), nullptr);
    EXPECT_EQ(b->Prev(), nullptr);
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(b->FirstChild(), kid);
    EXPECT_EQ(cursor.CaretPar, nullptr);
    EXPECT_EQ(cursor.AnchorPar, nullptr);
    EXPECT_EQ(cursor.FrozenAttrPar, nullptr);
    // The marker goes to the paragraph after the removed subtree.
    EXPECT_EQ(cursor.Markers[0].Par, c);
    EXPECT_EQ(cursor.Markers[0].Pos, 0);
    // The state bit has to go along with the marker, since c had no marker before.
    EXPECT_TRUE(c->HasState(kParHasMarkers));
    EXPECT_EQ(cursor.Markers[1].Par, a);
    EXPECT_EQ(block->LastFormattedPar, nullptr);
    EXPECT_EQ(doc.RememberedPar, nullptr);
    ASSERT_EQ(doc.UndoCalls.size(), 1u);
    EXPECT_EQ(doc.UndoCalls[0].Element, b);
    EXPECT_EQ(doc.UndoCalls[0].Kind, 10);
    // Switched off before the deletions below, so that they add no further undo records.
    doc.Undo = false;
    delete b;

    // The block's first paragraph is replaced by its next sibling; a first
    // child's parent gets the next child.
    delete a->Unlink();
    EXPECT_EQ(block->FirstPar, c);
    TParagraph* x = c->AppendChild(Make(u"x"));
    c->AppendChild(Make(u"y"));
    // x is a first child, so c must be given y as its new first child.
    delete x->Unlink();
    EXPECT_EQ(Dump(block->FirstPar), "c(y)");
}

TEST_F(ParTreeTest, DetachAndAdoptChains) {
    TParagraph* a = Chain({u"a", u"b", u"c", u"d"});
    TParagraph* c = a->Next()->Next();
    // Cuts the chain before c. The paragraph c keeps everything after it, and b becomes the last
    // one in the block.
    c->DetachChain();
    EXPECT_EQ(Dump(block->FirstPar), "a b");
    EXPECT_EQ(Dump(c), "c d");
    EXPECT_EQ(c->Prev(), nullptr);

    TParagraph* chain = c;
    // For a paragraph that is not a cell the chain goes in directly behind it, before its old next
    // sibling. The reference is set to null to show that the chain has been handed over.
    a->AdoptChain(chain);
    EXPECT_EQ(chain, nullptr);
    EXPECT_EQ(Dump(block->FirstPar), "a c d b");

    // A cell takes the chain as its first children, dropping a blank one.
    TParagraph* table = Table(block->FirstPar, {2});
    TParagraph* cell = Cell(table, 0, 0);
    // The cell starts with a blank child followed by "old". After AdoptChain the blank one is gone
    // and n stands before "old", so filling a new cell leaves no empty paragraph behind.
    cell->AppendChild(nullptr);
    cell->AppendChild(Make(u"old"));
    TParagraph* n = Make(u"n");
    cell->AdoptChain(n);
    EXPECT_EQ(Dump(table), "T(R(a0(n old) a1)) c d b");
    EXPECT_EQ(cell->FirstChild()->Parent(), cell);
}

TEST_F(ParTreeTest, SetBlockDeepMovesASubtree) {
    TParagraph* a = Chain({u"a"});
    TParagraph* kid = a->AppendChild(nullptr);
    TParagraph* grandchild = kid->AppendChild(nullptr);
    TLXORTFDataBlock* second = static_cast<TLXORTFDataBlock*>(doc.Add());
    a->SetBlockDeep(second, &props);
    EXPECT_EQ(kid->Block(), second);
    EXPECT_EQ(grandchild->Block(), second);
    // Undoes the change before the fixture is taken down, so that the paragraphs again name the
    // block whose chain the destructor walks.
    a->SetBlockDeep(block, &props);
}

// Exchanging with the next sibling is a step of its own in the undo list, recorded here when the
// engine's edit options ask for it. For the last sibling the call changes nothing.
TEST_F(ParTreeTest, MoveDownExchangesWithTheNextSibling) {
    TParagraph* a = Chain({u"a", u"b", u"c"});
    TTestEngine engine;
    cursor.Engine = &engine;
    a->MoveDown();
    EXPECT_EQ(Dump(block->FirstPar), "b a c");
    EXPECT_TRUE(doc.UndoCalls.empty());
    engine.EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    a->MoveDown();
    EXPECT_EQ(Dump(block->FirstPar), "b c a");
    ASSERT_EQ(doc.UndoCalls.size(), 1u);
    EXPECT_EQ(doc.UndoCalls[0].Kind, 12);
    a->MoveDown();
    EXPECT_EQ(Dump(block->FirstPar), "b c a");
    // The engine is a local object and the cursor outlives it, so the pointer must be cleared
    // before the test returns.
    cursor.Engine = nullptr;
}

TEST_F(ParTreeTest, DocumentOrderWalksTablesAndBlocks) {
    TParagraph* a = Chain({u"a", u"z"});
    TParagraph* table = Table(a, {2, 2});
    Cell(table, 1, 1)->AppendChild(Make(u"in"));
    // a T(R(a0 a1) R(b0 b1(in))) z
    std::string order;
    // Two characters of each dump are enough to tell the paragraphs apart. "a" is followed by
    // siblings, so its dump gives "a " and, with the added blank, two blanks; z is last and gives
    // only one.
    for (TParagraph* p = block->FirstPar; p; p = p->NextPar()) order += Dump(p).substr(0, 2) + " ";
    EXPECT_EQ(order, "a  T( R( a0 a1 R( b0 b1 in z ");
    std::string back;
    for (TParagraph* p = a->LastSibling(); p; p = p->PrevPar()) back += Dump(p).substr(0, 2) + " ";
    EXPECT_EQ(back, "z in b1 b0 R( a1 a0 R( T( a  ");
    // The first cell's previous paragraph is its row; the paragraph after
    // the table steps back to the table's last descendant.
    EXPECT_EQ(Cell(table, 0, 0)->PrevPar(), table->FirstRow());
    EXPECT_EQ(table->Next()->PrevPar(), Cell(table, 1, 1)->FirstChild());

    // The block without paragraphs stands between two filled ones to show that NextParAllBlocks
    // passes over it, while NextPar ends at the end of its own block.
    TLXORTFDataBlock* empty = static_cast<TLXORTFDataBlock*>(doc.Add());
    (void)empty;
    TLXORTFDataBlock* third = static_cast<TLXORTFDataBlock*>(doc.Add());
    third->FirstPar = Make(u"third", third);
    EXPECT_EQ(table->Next()->NextPar(), nullptr);
    EXPECT_EQ(table->Next()->NextParAllBlocks(), third->FirstPar);
    EXPECT_EQ(third->FirstPar->NextParAllBlocks(), nullptr);

    TParagraph* cell = Cell(table, 0, 0);
    // From a cell the walk goes down to its first child and never across to the next cell, so a0
    // without children gives null although a1 follows. PrevForCell mirrors this: from a first
    // child to the cell, and from the cell to null.
    EXPECT_EQ(cell->NextInCellOrSibling(), nullptr);
    EXPECT_EQ(Cell(table, 1, 1)->NextInCellOrSibling(), Cell(table, 1, 1)->FirstChild());
    EXPECT_EQ(Cell(table, 1, 1)->FirstChild()->PrevForCell(), Cell(table, 1, 1));
    EXPECT_EQ(cell->PrevForCell(), nullptr);
    EXPECT_EQ(a->Next()->Next()->PrevForCell(), table);
    EXPECT_EQ(cell->LastDescendant(), cell);
    EXPECT_EQ(table->LastDescendant(), Cell(table, 1, 1)->FirstChild());
    EXPECT_TRUE(table->ContainsPar(cell));
    EXPECT_FALSE(cell->ContainsPar(table));
    EXPECT_TRUE(cell->HasAncestor(table));
    EXPECT_EQ(TParagraph::GetID(nullptr), 0u);
    EXPECT_EQ(TParagraph::GetID(cell), cell->ID());
}

TEST_F(ParTreeTest, CreateTablePlacesTheTableByItsAnchor) {
    TParagraph* a = Chain({u"a", u"b"});
    TParagraph* table = Table(a, {2});
    EXPECT_EQ(Dump(block->FirstPar), "a T(R(a0 a1)) b");
    // A row cannot take a table after itself. The call then returns null and leaves the tree
    // alone, whereas a null anchor raises an exception.
    EXPECT_EQ(TParagraph::CreateTable(table->FirstRow()), nullptr);
    EXPECT_EQ(Dump(block->FirstPar), "a T(R(a0 a1)) b");
    // After a cell the table becomes the cell's first child.
    TParagraph* nested = Table(Cell(table, 0, 1), {1});
    EXPECT_EQ(Dump(block->FirstPar), "a T(R(a0 a1(T(R(a0))))) b");
    EXPECT_EQ(nested->Parent(), Cell(table, 0, 1));
    TParagraph* level = Make(u"L");
    // A paragraph of this type takes the table as a child, as a cell does, instead of getting it
    // as next sibling.
    level->SetParType(kParTypeLevelB);
    block->FirstPar->LinkNext(level);
    Table(level, {1});
    EXPECT_EQ(Dump(level), "L(T(R(a0))) T(R(a0 a1(T(R(a0))))) b");
}

TEST_F(ParTreeTest, BeginRowPlacesRowsAndClearsTheLayoutMark) {
    TParagraph* a = Chain({u"a"});
    TParagraph* table = Table(a, {1});
    TParagraph* inner = Table(Cell(table, 0, 0), {1});
    table->State().Include(kParTableLayoutValid);
    inner->State().Include(kParTableLayoutValid);
    // With no row given and false as second argument the new row becomes the first of the table.
    // The layout mark is cleared on the inner table and also on the outer one that holds it.
    TParagraph::EndRow(inner->BeginRow(nullptr, false));
    EXPECT_FALSE(inner->HasState(kParTableLayoutValid));
    EXPECT_FALSE(table->HasState(kParTableLayoutValid));
    EXPECT_EQ(Dump(inner), "T(R R(a0))");
    TParagraph::EndRow(inner->BeginRow(inner->FirstRow(), false));
    EXPECT_EQ(inner->ChildCount(), 3);
    EXPECT_EQ(Dump(inner->FirstRow()->Next()), "R R(a0)");
    EXPECT_EQ(TParagraph::EndRow(nullptr), nullptr);
}

TEST_F(ParTreeTest, AddCellGivesCellsTheBuilderAttributes) {
    TParagraph* table = TParagraph::CreateTable(Chain({u"a"}));
    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
    EXPECT_EQ(builder->Table(), table);
    // Attributes of the builder are copied when AddCell runs. The later change to 3 therefore
    // reaches the second cell only, and the first keeps 0xF, which is 15.
    builder->SetAttr(AttrCode::BorderFlags, 0xF);
    TParagraph* first = builder->AddCell();
    builder->SetAttr(AttrCode::BorderFlags, 3);
    TParagraph* second = builder->AddCell();
    EXPECT_EQ(builder->Cells().size(), 2u);
    EXPECT_EQ(builder->LastCell(), second);
    EXPECT_EQ(first->GetAttr(AttrCode::BorderFlags, 0), 15);
    EXPECT_EQ(second->GetAttr(AttrCode::BorderFlags, 0), 3);
    EXPECT_TRUE(first->HasState(kParCell));
    TParagraph* row = TParagraph::EndRow(builder);
    EXPECT_EQ(row->FirstChild(), first);
    EXPECT_EQ(first->Next(), second);
}

TEST_F(ParTreeTest, EndRowRescalesPercentWidthsToTenThousand) {
    struct Case {
        std::vector<int32_t> percents;
        std::vector<int32_t> expected;
    };
    // -1: no percentage; -2: an absolute width (which drops its percentage).
    const Case kCases[] = {
        {{1, 2}, {3333, 6667}},
        {{1, 1, 1}, {3333, 3333, 3334}},
        {{2500, -1, 2500}, {5000, -1, 5000}},
        {{-2, 30, 10}, {-2, 7500, 2500}},
        {{1, 2, 2}, {2000, 4000, 4000}},
        {{-1, -1}, {-1, -1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.percents.size());
        TParagraph* table = TParagraph::CreateTable(Chain({u"a"}));
        TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
        for (int32_t v : c.percents) {
            TParagraph* cell = builder->AddCell();
            if (v >= 0) cell->SetAttr(AttrCode::ColWidthPercent, v);
            if (v == -2) {
                cell->SetAttr(AttrCode::ColWidth, 1440);
                cell->SetAttr(AttrCode::ColWidthPercent, 40);
            }
        }
        TParagraph* row = TParagraph::EndRow(builder);
        int32_t i = 0;
        for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next(), ++i) {
            SCOPED_TRACE(i);
            const int32_t expected = c.expected[static_cast<size_t>(i)];
            int32_t v = 0;
            // Cells marked -1 or -2 must end without the attribute at all, which is why the result
            // of FindAttr is compared and not just the value.
            EXPECT_EQ(cell->FindAttr(AttrCode::ColWidthPercent, v), expected >= 0);
            if (expected >= 0) {
                EXPECT_EQ(v, expected);
            }
        }
        while (block->FirstPar) delete block->FirstPar->Unlink();
    }
}

TEST_F(ParTreeTest, RowsAndRowNumbers) {
    TParagraph* table = Table(Chain({u"a"}), {1, 1, 1, 1, 1, 1});
    // Rows: header, header, body, body, footer, footer.
    table->RowAt(0)->State().Include(kParHeaderRow);
    table->RowAt(1)->State().Include(kParHeaderRow);
    table->RowAt(4)->State().Include(kParFooterRow);
    table->RowAt(5)->State().Include(kParFooterRow);
    // Headers count down through odd numbers, -1 and -3, and footers through even ones, -2 and -4.
    // Body rows count up from 0 without the headers, so the third row is number 0, while RowIndex
    // counts every row and gives 2.
    const int32_t kNumbers[] = {-1, -3, 0, 1, -2, -4};
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table->RowAt(i)->RowNumber(), kNumbers[i]);
        EXPECT_EQ(Cell(table, i, 0)->RowNumber(), kNumbers[i]);
        EXPECT_EQ(Cell(table, i, 0)->RowIndex(), i);
    }
    // A table itself lies in no row here, hence the special values -1000 and -1.
    EXPECT_EQ(table->RowNumber(), -1000);
    EXPECT_EQ(table->RowIndex(), -1);
    EXPECT_EQ(table->RowCount(), 6);
    EXPECT_EQ(Cell(table, 2, 0)->RowCount(), 6);
    EXPECT_EQ(table->FirstRow(), table->RowAt(0));
    EXPECT_EQ(table->LastRow(), table->RowAt(5));
    EXPECT_EQ(Cell(table, 0, 0)->FirstRow(), nullptr);
    EXPECT_EQ(Cell(table, 3, 0)->RowAt(1), table->RowAt(1));
}

TEST_F(ParTreeTest, CellsOfRowsAndTables) {
    TParagraph* table = Table(Chain({u"a"}), {3, 5, 2});
    TParagraph* row = table->FirstRow();
    TParagraph* a1 = Cell(table, 0, 1);
    struct Case {
        const char* what;
        const TParagraph* got;
        const TParagraph* expected;
    };
    // A last cell is matched with the last cell of the neighbouring row, so a2 goes to b4 and not
    // to b2. Other cells go by index, and b3 finds nothing in a row of two. The "At" calls clamp
    // the index instead: 9 ends at c1. For a table, first and last cell mean those of its first
    // row.
    const Case kCases[] = {
        {"row's first cell", row->FirstCell(), Cell(table, 0, 0)},
        {"table's first cell", table->FirstCell(), Cell(table, 0, 0)},
        {"cell's first cell", a1->FirstCell(), Cell(table, 0, 0)},
        {"row's last cell", row->LastCell(), Cell(table, 0, 2)},
        {"table's last cell", table->LastCell(), Cell(table, 0, 2)},
        {"cell at 2", row->CellAt(2), Cell(table, 0, 2)},
        {"cell beyond", row->CellAt(3), nullptr},
        {"next cell", a1->NextCell(), Cell(table, 0, 2)},
        {"next cell across rows", Cell(table, 0, 2)->NextCell(), Cell(table, 1, 0)},
        {"previous cell across rows", Cell(table, 1, 0)->PrevCell(), Cell(table, 0, 2)},
        {"previous cell at the start", Cell(table, 0, 0)->PrevCell(), nullptr},
        {"next cell at the end", Cell(table, 2, 1)->NextCell(), nullptr},
        {"next cell in row", a1->NextCellInRow(), Cell(table, 0, 2)},
        {"previous cell in row", a1->PrevCellInRow(), Cell(table, 0, 0)},
        {"below the last cell of three", Cell(table, 0, 2)->CellBelow(), Cell(table, 1, 4)},
        {"below the second", a1->CellBelow(), Cell(table, 1, 1)},
        {"below beyond the row", Cell(table, 1, 3)->CellBelow(), nullptr},
        {"below the last row", Cell(table, 2, 0)->CellBelow(), nullptr},
        {"above", Cell(table, 1, 1)->CellAbove(), a1},
        {"above the last cell", Cell(table, 1, 4)->CellAbove(), Cell(table, 0, 2)},
        {"below a row", row->CellBelow(), Cell(table, 1, 0)},
        {"below at 4", a1->CellBelowAt(4), Cell(table, 1, 4)},
        {"below at 9 clamps", Cell(table, 1, 0)->CellBelowAt(9), Cell(table, 2, 1)},
        {"above at 9 clamps", Cell(table, 1, 0)->CellAboveAt(9), Cell(table, 0, 2)},
        {"below at for a row", row->CellBelowAt(2), Cell(table, 0, 0)},
        {"next in column", a1->NextCellInColumn(), Cell(table, 1, 1)},
        {"next in column skips short rows", Cell(table, 1, 3)->NextCellInColumn(), nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_EQ(row->ColCount(), 3);
    EXPECT_EQ(a1->ColCount(), 3);
    // The table reports its widest row, here the second with five cells, while a row or cell
    // reports its own row.
    EXPECT_EQ(table->ColCount(), 5);
    EXPECT_EQ(a1->CellIndex(), 1);
    EXPECT_EQ(row->CellIndex(), -1);
    EXPECT_TRUE(a1->HasNextCell());
    EXPECT_TRUE(a1->HasPrevCell());
    EXPECT_FALSE(Cell(table, 0, 0)->HasPrevCell());
    EXPECT_FALSE(row->HasNextCell());
    EXPECT_FALSE(table->MarkCellsOfRow());
    // Takes the bit away from one cell to show that MarkCellsOfRow puts it back. On a table the
    // call returns false.
    a1->State().Exclude(kParCell);
    EXPECT_TRUE(row->MarkCellsOfRow());
    EXPECT_TRUE(a1->HasState(kParCell));
}

TEST_F(ParTreeTest, NestedTablesAndEnclosingCells) {
    TParagraph* outer = Table(Chain({u"a"}), {2});
    TParagraph* host = Cell(outer, 0, 1);
    TParagraph* inner = Table(host, {2});
    TParagraph* deep = Cell(inner, 0, 0)->AppendChild(Make(u"deep"));
    // Cell, Table and Row give the nearest enclosing level, OuterCell the cell that holds the
    // inner table, and the Outermost calls climb to the top. CellInTable picks the level by the
    // table it is given.
    EXPECT_EQ(deep->Cell(), Cell(inner, 0, 0));
    EXPECT_EQ(deep->Table(), inner);
    EXPECT_EQ(deep->Row(), inner->FirstRow());
    EXPECT_EQ(deep->CellInTable(outer), host);
    EXPECT_EQ(deep->CellInTable(inner), Cell(inner, 0, 0));
    EXPECT_EQ(deep->OuterCell(), host);
    EXPECT_EQ(deep->OutermostTable(), outer);
    EXPECT_EQ(deep->OutermostRow(), outer->FirstRow());
    EXPECT_EQ(deep->TableNestingLevel(), 2);
    EXPECT_EQ(block->FirstPar->Cell(), nullptr);
    // A paragraph with the cell bit outside a table is no cell.
    TParagraph* stray = block->FirstPar;
    stray->State().Include(kParCell);
    EXPECT_EQ(stray->Cell(), nullptr);
    EXPECT_EQ(stray->NextCell(), nullptr);

    TParagraph* group = Make(u"g");
    group->SetParType(kParTypeReportGroup);
    outer->LinkNext(group);
    TParagraph* band = group->AppendChild(nullptr);
    EXPECT_EQ(band->ReportGroupOf(), group);
    EXPECT_EQ(group->ReportGroupOf(), group);
    EXPECT_EQ(deep->ReportGroupOf(), nullptr);
}

TEST_F(ParTreeTest, MergedCells) {
    // 3 x 3; the top-left 2 x 2 is one merged area, (0,2) is merged down.
    TParagraph* t = Table(Chain({u"a"}), {3, 3, 3});
    Cell(t, 0, 1)->State().Include(kParHMergeCont);
    Cell(t, 1, 0)->State().Include(kParVMergeCont);
    Cell(t, 1, 1)->State().Include(kParHMergeCont);
    Cell(t, 1, 1)->State().Include(kParVMergeCont);
    Cell(t, 1, 2)->State().Include(kParVMergeCont);
    Cell(t, 2, 2)->State().Include(kParVMergeCont);
    TParagraph* owner = Cell(t, 0, 0);
    struct Case {
        const char* what;
        const TParagraph* got;
        const TParagraph* expected;
    };
    // The calls run while this array is filled, in order, so the child appended to b1 is already
    // there for the cases after it. Left and right step over the whole merged area and land on an
    // owner: right of b1 lies b2, a continuation, so the answer is a2. UpCell does not do this and
    // returns b0.
    const Case kCases[] = {
        {"owner of the inner corner", Cell(t, 1, 1)->MergeOwnerCell(), owner},
        {"owner of the owner", owner->MergeOwnerCell(), owner},
        {"owner of a child", Cell(t, 1, 1)->AppendChild(nullptr)->MergeOwnerCell(), owner},
        {"owner of a vertical run", Cell(t, 2, 2)->MergeOwnerCell(), Cell(t, 0, 2)},
        {"right of the area", Cell(t, 1, 1)->RightCell(), Cell(t, 0, 2)},
        {"left of the area", Cell(t, 0, 1)->LeftCell(), nullptr},
        {"left of a column", Cell(t, 0, 2)->LeftCell(), owner},
        {"up from the third row", Cell(t, 2, 0)->UpCell(), Cell(t, 1, 0)},
        {"last merged below", owner->LastMergedCellBelow(), Cell(t, 1, 0)},
        {"last merged below a column", Cell(t, 0, 2)->LastMergedCellBelow(), Cell(t, 2, 2)},
        {"none merged below", Cell(t, 2, 0)->LastMergedCellBelow(), nullptr},
        {"next in column skips continuations", Cell(t, 0, 0)->NextCellInColumn(), Cell(t, 2, 0)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    // The counts are of further cells joined to this one, so an unmerged cell has 0 and the owner
    // of a 2 x 2 area has 1 each way. -1 means that the question does not apply, as for a
    // continuation or a table.
    EXPECT_EQ(owner->HorizontalSpan(), 1);
    EXPECT_EQ(Cell(t, 0, 2)->HorizontalSpan(), 0);
    EXPECT_EQ(Cell(t, 0, 1)->HorizontalSpan(), -1);
    EXPECT_EQ(owner->MergedCellsBelow(), 1);
    EXPECT_EQ(Cell(t, 0, 2)->MergedCellsBelow(), 2);
    EXPECT_EQ(Cell(t, 1, 2)->MergedCellsBelow(), -1);
    EXPECT_EQ(t->HorizontalSpan(), -1);
}

TEST_F(ParTreeTest, CellBelowByPositionFollowsTheLeftEdge) {
    // Row a: 1440, 2880, 1440 twips; row b: 2880, 2880 (second merged
    // down in row c); row c: 4320, 1440.
    TParagraph* t = Table(Chain({u"a"}), {3, 2, 2, 2});
    // The zeros only fill up the rows of two cells and are not read, since the loop stops at the
    // number of cells. Widths are converted from twips, 1440 to the inch, to device units: at 96
    // per inch, 2880 becomes 192.
    const int32_t kWidths[4][3] = {
        {1440, 2880, 1440}, {2880, 2880, 0}, {4320, 1440, 0}, {1440, 1440, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < t->RowAt(r)->ChildCount(); ++c)
            Cell(t, r, c)->SetMeasuredWidth(
                platform::MulDiv(kWidths[r][c], props.ResolutionX(), 1440));
    Cell(t, 2, 1)->State().Include(kParVMergeCont);
    // Left edge of a2 is 4320 twips: inside b1 (2880..5760).
    EXPECT_EQ(Cell(t, 0, 2)->CellBelowByPosition(), Cell(t, 1, 1));
    // Left edge of b1 is 2880: in row c that is c0 (0..4320).
    EXPECT_EQ(Cell(t, 1, 1)->CellBelowByPosition(), Cell(t, 2, 0));
    // Left edge of c1 is 4320: row d ends at 2880, so its last cell.
    EXPECT_EQ(Cell(t, 2, 1)->CellBelowByPosition(), Cell(t, 3, 1));
    EXPECT_EQ(Cell(t, 3, 0)->CellBelowByPosition(), nullptr);
    // A vertical continuation found in a row is skipped.
    Cell(t, 2, 0)->State().Include(kParVMergeCont);
    // The left edge of b0 is 0. In row c that falls into c0, now a continuation, so the search
    // goes on to row d, where 0 lies in d0.
    EXPECT_EQ(Cell(t, 1, 0)->CellBelowByPosition(), Cell(t, 3, 0));
}

// A cell passes the setting on to its row and never carries the bit itself, so any cell of the row
// reads it and any can clear it. A paragraph outside a table keeps its own bit.
TEST_F(ParTreeTest, PageBreaksOfTableParagraphsLiveOnTheirRow) {
    TParagraph* a = Chain({u"a"});
    TParagraph* t = Table(a, {2, 2});
    TParagraph* cell = Cell(t, 1, 1);
    cell->SetPageBreak(true);
    EXPECT_TRUE(t->RowAt(1)->HasState(kParPageBreak));
    EXPECT_FALSE(cell->HasState(kParPageBreak));
    EXPECT_TRUE(Cell(t, 1, 0)->GetPageBreak());
    EXPECT_FALSE(Cell(t, 0, 0)->GetPageBreak());
    a->SetPageBreak(true);
    EXPECT_TRUE(a->HasState(kParPageBreak));
    EXPECT_TRUE(a->GetPageBreak());
    cell->SetPageBreak(false);
    EXPECT_FALSE(t->RowAt(1)->HasState(kParPageBreak));
}

TEST_F(ParTreeTest, SiblingQueries) {
    TParagraph* a = Chain({u"a", u"b", u"c"});
    TParagraph* c = a->LastSibling();
    EXPECT_EQ(Dump(c), "c");
    EXPECT_EQ(c->FirstSibling(), a);
    EXPECT_EQ(c->SiblingIndex(), 2);
    // An index out of range gives null on either side, whether there are no children, the index is
    // negative or it equals the number of children.
    EXPECT_EQ(a->ChildAt(0), nullptr);
    EXPECT_FALSE(a->HasChildren());
    a->AppendChild(nullptr);
    EXPECT_TRUE(a->HasChildren());
    EXPECT_EQ(a->ChildAt(-1), nullptr);
    EXPECT_EQ(a->ChildAt(1), nullptr);
}

}  // namespace
}  // namespace partree_test
}  // namespace richtext
