// The editor's text objects: pairs inserted around the selection or at the
// caret with each flag, the searches for the pair around a place and under
// a window point, hyperlinks, merge fields with the walk between edit
// fields and the focus tracking, and mail merge over every block.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/cursor.h"
#include "richtext/model/mailmerge.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace textobjects_test {
namespace {

using testing::TEditorForm;
using M = TLXOTextObjMode;
using T = TLXOTextObjType;

// The paragraphs of Block joined by "/": "{" an opening object, "}" a
// closing one, "*" another object, "|" the caret, "[" and "]" the
// selection's ends.
std::string Dump(TLXOCustomRtfEdit& e, TLXORTFDataBlock* block = nullptr) {
    TLXORTFDataCursor* c = e.GetCursor();
    int32_t sPos = 0, ePos = 0;
    // Without a selection both ends stay null. The walk below only visits paragraphs that exist,
    // so neither bracket is then written.
    TParagraph* s = c->HasSelection(true) ? c->GetSelStart(sPos) : nullptr;
    TParagraph* en = s ? c->GetSelEnd(ePos) : nullptr;
    std::string out;
    bool first = true;
    for (TParagraph* p = (block ? block : e.GetBodyBlock())->GetFirstPar(); p; p = p->NextPar()) {
        // Tables and rows are skipped before the separator is written, so they leave no empty
        // entry between two slashes.
        if (p->IsTableOrRowPar()) continue;
        if (!first) out += "/";
        first = false;
        // The walk goes one place past the last character, because the caret or a selection end
        // may stand at Count(). The break below leaves before anything is read at that place.
        for (int32_t i = 0; i <= p->Count(); ++i) {
            // Marks at the same place come out in a fixed order, "[" then "]" then "|". A caret at
            // the start of a selected "two" therefore reads "[|two]", and the expected strings
            // below rely on that order.
            if (p == s && i == sPos) out += "[";
            if (p == en && i == ePos) out += "]";
            if (p == c->CaretPar && i == c->CaretPos) out += "|";
            if (i == p->Count()) break;
            // An object takes up one position of the paragraph like a character, so it is written
            // instead of the text there. Positions in the tests can be counted straight off the
            // dumped string, leaving out the marks for caret and selection.
            if (TLXOTextObj* o = p->ObjectAt(i))
                out += o->HasMode(M::lxomOpening) ? "{" : o->HasMode(M::lxomClosing) ? "}" : "*";
            else
                out += static_cast<char>(p->Text()[i]);
        }
    }
    return out;
}

// The text of Block with its objects, without caret and selection.
std::string Plain(TLXOCustomRtfEdit& e, TLXORTFDataBlock* block) {
    // Filters the dump by character, so "|", "[" and "]" in the text itself would be dropped too.
    // The texts used here must not contain them.
    std::string out;
    for (char ch : Dump(e, block))
        if (ch != '|' && ch != '[' && ch != ']') out += ch;
    return out;
}

// Tests that call Undo or ask whether undo is being recorded have to switch it on for their own
// editor first.
void WithUndo(TLXOCustomRtfEdit& e) {
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
}

// A form whose editor shows the given paragraphs.
struct TPage {
    // All paragraphs share one look, and the form is shown once they are in. The list keeps plain
    // pointers in the order given, so pars[0] is the first text; they are of use only while the
    // form and those paragraphs exist.
    explicit TPage(std::initializer_list<std::u16string> texts) {
        const uint32_t word = f.Look();
        for (const std::u16string& t : texts) pars.push_back(f.Add(t, word));
        f.Show();
    }
    TLXOCustomRtfEdit& e() { return *f.Editor; }
    TEditorForm f;
    std::vector<TParagraph*> pars;
};

// A pair of Type put straight into the model around From .. To of Par.
TLXOTextObj* AddPair(TParagraph* par, int32_t from, int32_t to, T type, const std::string& name) {
    // The opening object pushes the text behind it one place to the right, hence "to + 1" for the
    // closing one. Around "cd" in "ab cd ef", from 3 and to 5 put the objects at 3 and 6. Both
    // arguments count objects already in the paragraph, so a second pair must be given places that
    // include the first.
    TLXOTextObj* open = par->InsertNewObject(from, type, 0, false, true);
    TLXOTextObj* close = par->InsertNewObject(to + 1, type, 0, true, true);
    open->SetName(name);
    close->SetName(name);
    // The closing object takes over the tag just made for the opening one. Equal tags are also
    // what the first test below expects of a pair inserted by the editor.
    close->SetTag(open->NewTag());
    return open;
}

// Flags 5 is 1 and 4 together. By the table of the next test, 1 keeps the selected text between
// the objects and 4 leaves the caret behind the opening one.
TEST(ObjectPairs, AHintMarkAroundASelectedWordAndAtTheCaretUndoneInOneStep) {
    TPage page({u"one two three"});
    TLXOCustomRtfEdit& e = page.e();
    WithUndo(e);
    TLXORTFDataCollection* doc = e.GetDataCollection();
    e.SetSelPosLen(4, 3, false);
    // The step is opened before the insertion, so that the single Undo below has to take back both
    // objects at once.
    doc->StartNewUndoStep();
    TLXOTextObj* open = e.InsertObjectPair(T::lxoobjCustom, "", 5, "a hint");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(Dump(e), "one {[|two]} three");
    EXPECT_EQ(e.GetSelText(), "two");
    TLXOTextObj* close = open->FindClosing();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(open->Type, T::lxoobjCustom);
    EXPECT_EQ(close->Type, T::lxoobjCustom);
    EXPECT_EQ(close->Tag, open->Tag);
    EXPECT_NE(open->Tag, 0);
    EXPECT_EQ(open->Source, "a hint");
    EXPECT_EQ(close->Source, "");
    EXPECT_TRUE(e.GetModified());
    ASSERT_TRUE(e.Undo());
    e.HideSelection();
    EXPECT_EQ(page.pars[0]->GetAnsiText(1252), "one two three");
    // Position 4 is where the opening object stood. The check accepts either an empty object list
    // or a list with nothing at that place.
    EXPECT_TRUE(page.pars[0]->TextObjects().empty() || page.pars[0]->ObjectAt(4) == nullptr);

    // Without a selection: two adjacent objects, the caret between them.
    e.SetCPPosition(4);
    doc->StartNewUndoStep();
    open = e.InsertObjectPair(T::lxoobjCustom, "n", 5, "other");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(Dump(e), "one {|}two three");
    EXPECT_EQ(open->FindClosing()->Name, "n");
    ASSERT_TRUE(e.Undo());
    EXPECT_EQ(page.pars[0]->GetAnsiText(1252), "one two three");

    // A read-only editor inserts nothing.
    e.SetReadonly(true);
    e.SetSelPosLen(4, 3, false);
    EXPECT_EQ(e.InsertObjectPair(T::lxoobjCustom, "", 5, "x"), nullptr);
    // The bare text has 13 characters, and an inserted pair would make it 15.
    EXPECT_EQ(page.pars[0]->Count(), 13);
}

TEST(ObjectPairs, EachFlagPlacesTheObjectsTheCaretAndTheMarkers) {
    struct TCase {
        uint8_t flags;
        bool select;
        const char* text;
        std::vector<int32_t> markers;  // positions pushed, bottom first
    };
    // Without flag 1 the selected "two" is replaced by the pair. The markers of flag 8 stand
    // outside the pair, at 4 before the opening object and 6 after the closing one. Those of flag
    // 16 stand inside: both at 5 when the pair is empty, at 5 and 8 when "two" is kept. Flags 32
    // and 64 act like a plain insertion here, as the paragraph holds no code objects.
    const TCase kCases[] = {
        {2, true, "one {}| three", {}},
        {4, true, "one {|} three", {}},
        {8, true, "one {}| three", {4, 6}},
        {16, true, "one {}| three", {5, 5}},
        {1 | 16, true, "one {[two]}| three", {5, 8}},
        {32, false, "one {}|two three", {}},
        {64, false, "one {}|two three", {}},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.flags);
        TPage page({u"one two three"});
        TLXOCustomRtfEdit& e = page.e();
        TLXORTFDataCursor* cursor = e.GetCursor();
        if (c.select)
            e.SetSelPosLen(4, 3, false);
        else
            e.SetCPPosition(4);
        // Markers may already be on the stack, so both the count and the positions are taken
        // relative to the top before the insertion.
        const int32_t before = cursor->MarkerTop;
        ASSERT_NE(e.InsertObjectPair(T::lxoobjHyperlink, "", c.flags, "u"), nullptr);
        EXPECT_EQ(Dump(e), c.text);
        ASSERT_EQ(cursor->MarkerTop - before, static_cast<int32_t>(c.markers.size()));
        for (size_t k = 0; k < c.markers.size(); ++k)
            EXPECT_EQ(cursor->Markers[static_cast<size_t>(before) + k].Pos, c.markers[k]);
    }
}

// Shows the two flags where code objects are present; the last rows of the table above show them
// without any.
TEST(ObjectPairs, FlagThirtyTwoOpensAParagraphAndSixtyFourIndentsByCodePairs) {
    TPage page({u"one two"});
    TLXOCustomRtfEdit& e = page.e();
    AddPair(page.pars[0], 0, 0, T::lxoobjCode, "");
    // "{}one two": the paragraph holds code objects.
    e.SetCPPosition(6);
    // Position 6 lies behind "{}one ", two objects and four characters. The new pair gets a
    // paragraph to itself, and the text after the caret goes on in a third one.
    ASSERT_NE(e.InsertObjectPair(T::lxoobjCode, "", 32, ""), nullptr);
    EXPECT_EQ(Dump(e), "{}one /{}|/two");

    TPage nested({u"one", u"two"});
    TLXOCustomRtfEdit& n = nested.e();
    // With both paragraphs selected and flag 1 keeping the text, the pair opens in the first
    // paragraph and closes in the second. The count below can therefore only find it by looking
    // back beyond the caret's own paragraph.
    n.SelectAll();
    ASSERT_NE(n.InsertObjectPair(T::lxoobjCode, "", 1, ""), nullptr);
    n.HideSelection();
    // The caret at the start of the second paragraph, inside one code pair.
    n.GetCursor()->CaretPar = nested.pars[1];
    n.GetCursor()->CaretPos = 0;
    EXPECT_EQ(n.CountEnclosingTextObjects(T::lxoobjCode), 1);
    ASSERT_NE(n.InsertObjectPair(T::lxoobjCode, "", 64, ""), nullptr);
    // One code pair encloses the caret, and one tab is put in front of the new pair.
    EXPECT_EQ(Dump(n), "{one/\t{}|two}");
}

TEST(ObjectFinders, EnclosingPairsNestingAndTheLinkAndFieldAtTheCaret) {
    TPage page({u"ab cd ef", u"gh"});
    TLXOCustomRtfEdit& e = page.e();
    TParagraph* p = page.pars[0];
    // "ab {cd} ef": the hint mark's objects at 3 and 6.
    TLXOTextObj* outer = AddPair(p, 3, 5, T::lxoobjCustom, "outer");
    struct TCase {
        int32_t pos;
        TLXOTextObj* expected;
    };
    // A place counts as enclosed from right behind the opening object up to right before the
    // closing one. With objects at 3 and 6 that is 4 to 6; place 3 is still in front of the
    // opening object and 7 is already past the closing one.
    const TCase kCases[] = {{2, nullptr}, {3, nullptr}, {4, outer}, {6, outer}, {7, nullptr}};
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(e.FindEnclosingTextObject(p, c.pos, T::lxoobjCustom), c.expected);
        EXPECT_EQ(e.FindEnclosingTextObject(p, c.pos, T::lxoobjHyperlink), nullptr);
    }
    // A second mark inside the first around "c": "ab {{c}d} ef".
    TLXOTextObj* inner = AddPair(p, 4, 5, T::lxoobjCustom, "inner");
    std::vector<TLXOTextObj*> list;
    // The objects now stand at 3, 4, 6 and 8, and place 5 is in front of "c". The pairs are listed
    // from the innermost outwards and the innermost is returned. A third argument of 0 lists both
    // pairs, while 1 in the next call stops after the first.
    EXPECT_EQ(e.FindEnclosingTextObjects(p, 5, 0, TLXOTextObjTypes{T::lxoobjCustom}, &list), inner);
    EXPECT_EQ(list, (std::vector<TLXOTextObj*>{inner, outer}));
    list.clear();
    e.FindEnclosingTextObjects(p, 5, 1, TLXOTextObjTypes{T::lxoobjCustom}, &list);
    EXPECT_EQ(list, (std::vector<TLXOTextObj*>{inner}));
    e.GetCursor()->CaretPar = p;
    e.GetCursor()->CaretPos = 5;
    EXPECT_EQ(e.CountEnclosingTextObjects(T::lxoobjCustom), 2);
    EXPECT_EQ(e.EnclosingTextObjectAtCP(T::lxoobjCustom), inner);
    // A pair reaching over a paragraph end encloses the next paragraph.
    TLXOTextObj* wide = AddPair(page.pars[1], 0, 1, T::lxoobjBookmark, "b");
    EXPECT_EQ(e.FindEnclosingTextObject(page.pars[1], 1, T::lxoobjBookmark), wide);

    // Links and fields at the caret.
    TPage links({u"x link y field z"});
    TLXOCustomRtfEdit& l = links.e();
    TParagraph* q = links.pars[0];
    // "x {link} y {field} z": link objects at 2 and 7, field at 11 and 17.
    TLXOTextObj* link = AddPair(q, 2, 6, T::lxoobjHyperlink, "");
    // The places 11 and 16 already include the two link objects, so the field's objects come to
    // stand at 11 and 17.
    TLXOTextObj* field = AddPair(q, 11, 16, T::lxoobjMergeField, "F");
    // These lookups reach one place further left than FindEnclosingTextObject: a caret directly in
    // front of the opening object, at 2 or 11, already counts. On the right the limit is the same,
    // with 7 and 17 inside and 8 and 18 outside.
    const struct {
        int32_t pos;
        TLXOTextObj* link;
        TLXOTextObj* field;
    } kAtCaret[] = {
        {1, nullptr, nullptr}, {2, link, nullptr},    {4, link, nullptr},
        {7, link, nullptr},    {8, nullptr, nullptr}, {11, nullptr, field},
        {14, nullptr, field},  {17, nullptr, field},  {18, nullptr, nullptr},
    };
    for (const auto& c : kAtCaret) {
        SCOPED_TRACE(c.pos);
        l.GetCursor()->CaretPar = q;
        l.GetCursor()->CaretPos = c.pos;
        EXPECT_EQ(l.HyperlinkAtCP(), c.link);
        EXPECT_EQ(l.MergeFieldAtCP(false), c.field);
    }
}

TEST(ObjectFinders, PointsOfTheWindowAtOneAndTwoHundredPercent) {
    TPage page({u"plain text before a link here and after"});
    TLXOCustomRtfEdit& e = page.e();
    TParagraph* p = page.pars[0];
    // "plain text before a {link} here...": objects at 20 and 25.
    TLXOTextObj* link = AddPair(p, 20, 24, T::lxoobjHyperlink, "");
    TLXOTextObj* single =
        p->InsertNewObject(p->Count(), T::lxoobjImage, p->WordAt(0), false, false);
    single->SetWidth(600);
    single->SetHeight(300);
    TLXOTextObj* placed =
        p->InsertNewObject(p->Count(), T::lxoobjImage, p->WordAt(0), false, false);
    placed->SetWidth(600);
    placed->SetHeight(300);
    // The pair and the pictures went straight into the model, so the page has to be laid out again
    // before places can be turned into window points.
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    // The window point in the middle of the character at Pos.
    const auto pointAt = [&](int32_t pos, int32_t& x, int32_t& y) {
        // Takes the middle between the left edges of this position and the next, so it only makes
        // sense while both stand on the same line. The points depend on the zoom and must be asked
        // for again after each change of it.
        int32_t entry = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
        TLXORTFDataBlock* block = e.GetBodyBlock();
        EXPECT_TRUE(e.GetEngine()->PositionToWindow(block, p, pos, entry, x0, y0, flags));
        EXPECT_TRUE(e.GetEngine()->PositionToWindow(block, p, pos + 1, entry, x1, y1, flags));
        x = (x0 + x1) / 2;
        y = y0 + 4;
    };
    for (int32_t zoom : {100, 200}) {
        SCOPED_TRACE(zoom);
        e.SetZooming(zoom);
        TEditorForm::Settle();
        int32_t x = 0, y = 0;
        // Position 22 is the "i" of "link", well inside the objects at 20 and 25.
        pointAt(22, x, y);
        EXPECT_EQ(e.TextObjectAtPoint(x, y, T::lxoobjHyperlink), link);
        int32_t pos = -1;
        TParagraph* par = nullptr;
        EXPECT_EQ(e.TextObjectAtPointEx(x, y, pos, par, T::lxoobjHyperlink), link);
        EXPECT_EQ(par, p);
        // The place reported has to be inside the pair: behind the opening object at 20 and at
        // most right in front of the closing one at 25.
        EXPECT_GT(pos, 20);
        EXPECT_LE(pos, 25);
        EXPECT_EQ(e.TextObjectAtPoint(x, y, T::lxoobjMergeField), nullptr);
        // Plain text before the link.
        pointAt(2, x, y);
        EXPECT_EQ(e.TextObjectAtPoint(x, y, T::lxoobjHyperlink), nullptr);
        TLXOTextObj* obj = nullptr;
        EXPECT_FALSE(e.ObjectAtPoint(x, y, obj));
        EXPECT_EQ(obj, nullptr);
        // An in-line picture.
        pointAt(single->GetCharPos(), x, y);
        ASSERT_TRUE(e.ObjectAtPoint(x, y, obj));
        EXPECT_EQ(obj, single);
        // Off the pages: left of the first page.
        EXPECT_EQ(e.TextObjectAtPointEx(-50, -50, pos, par, T::lxoobjHyperlink), nullptr);
        // The paragraph was set by the hit above, so this also shows that a miss clears it rather
        // than leaving the old value.
        EXPECT_EQ(par, nullptr);
        EXPECT_FALSE(e.ObjectAtPoint(-50, -50, obj));
    }
    // The picture placed relative to its paragraph is no in-line object.
    e.SetZooming(100);
    TEditorForm::Settle();
    int32_t x = 0, y = 0;
    // At first the picture is still in line and is found at this point. The same point is then
    // tried again after its position mode has changed, so that the mode alone makes the
    // difference.
    pointAt(placed->GetCharPos(), x, y);
    TLXOTextObj* obj = nullptr;
    EXPECT_TRUE(e.ObjectAtPoint(x, y, obj));
    EXPECT_EQ(obj, placed);
    placed->SetPositionMode(1);
    e.ReformatAll(true, true);
    TEditorForm::Settle();
    obj = nullptr;
    // The point is not worked out again after the new layout, and something else may lie there by
    // now. The check therefore only refuses this one picture.
    EXPECT_FALSE(e.ObjectAtPoint(x, y, obj) && obj == placed);
}

TEST(Hyperlinks, SetInsertAndRemoveLinks) {
    TPage page({u"one two three"});
    TLXOCustomRtfEdit& e = page.e();
    e.SetSelPosLen(4, 3, false);
    TLXOTextObj* link = e.SetHyperlink("a.htm");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(Dump(e), "one {[|two]} three");
    // The selection is exactly the link's text: both objects change, no
    // object is added.
    TLXOTextObj* again = e.SetHyperlink("b.htm");
    EXPECT_EQ(again, link);
    EXPECT_EQ(link->Source, "b.htm");
    EXPECT_EQ(link->FindClosing()->Source, "b.htm");
    EXPECT_EQ(Dump(e), "one {[|two]} three");
    EXPECT_EQ(link->Paragraph()->TextObjects().size(), 2u);

    // Removing with the text; removing only the objects.
    e.HideSelection();
    // In "one {two} three" the objects stand at 4 and 8, so 6 is a caret inside the link. No
    // selection is needed to remove it.
    e.SetCPPosition(6);
    e.RemoveHyperlink(true);
    EXPECT_EQ(Dump(e), "one | three");
    e.SetCPPosition(4);
    TLXOTextObj* inserted = e.InsertHyperlink(u"here", "c.htm");
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(Dump(e), "one {here}| three");
    EXPECT_EQ(inserted->Source, "c.htm");
    EXPECT_EQ(inserted->GetEmbeddedText(), u"here");
    e.SetCPPosition(6);
    e.RemoveHyperlink(false);
    TEditorForm::Settle();
    // The text stays and moves one place left into the gap of the opening object: "here" began at
    // 5 and now begins at 4, where no object may be left.
    EXPECT_EQ(page.pars[0]->GetAnsiText(1252).find("here"), 4u);
    EXPECT_EQ(e.HyperlinkAtCP(), nullptr);
    EXPECT_EQ(page.pars[0]->ObjectAt(4), nullptr);
}

TEST(MergeFields, InsertedWithTextAndNotOnAReadOnlyEditor) {
    TPage page({u"Dear ,"});
    TLXOCustomRtfEdit& e = page.e();
    e.SetCPPosition(5);
    TLXOTextObj* field = e.InsertMergeField("Name", "Joe", "cmd", 7, 3);
    // The second argument serves twice: "Joe" becomes the text between the objects and is also
    // kept in the field's Params.
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Dump(e), "Dear {Joe}|,");
    EXPECT_EQ(field->Type, T::lxoobjMergeField);
    EXPECT_EQ(field->Name, "Name");
    EXPECT_EQ(field->Source, "cmd");
    EXPECT_EQ(field->Params, "Joe");
    EXPECT_EQ(field->IParam, 7);
    EXPECT_EQ(field->CParam, 3);
    EXPECT_EQ(e.MergeFieldAtCP(false), nullptr);  // right after the closing object
    e.SetReadonly(true);
    EXPECT_EQ(e.InsertMergeField("Other", "x", "", 0, 0), nullptr);
    EXPECT_EQ(Dump(e), "Dear {Joe}|,");
}

// "a {11} b {22} c" with the fields F1 and F2, F2 an edit field.
struct TFields : TPage {
    // F2 is placed after F1, so its places include F1's two objects: "22" begins at 7 in the bare
    // text and at 9 here.
    TFields() : TPage({u"a 11 b 22 c"}) {
        f1 = AddPair(pars[0], 2, 4, T::lxoobjMergeField, "F1");
        f2 = AddPair(pars[0], 9, 11, T::lxoobjMergeField, "F2");
        // Only the opening object is marked as editable. F1 stays without the mark, which is what
        // sets the two fields apart in forms mode.
        f2->Mode.Include(M::lxomEditable);
        // The handler keeps a pointer to this object, so a TFields must not be copied or moved
        // while its editor may still call it.
        e().OnEditFieldFocus = [this](platform::TObject*, const std::string& name, bool enter,
                                      TLXOTextObj*, bool& abort) {
            events.push_back((enter ? "enter " : "leave ") + name);
            if (!enter && name == abortLeaving) abort = true;
        };
    }
    // Writes the cursor's place directly, so a focus event is only heard once a test calls
    // CheckEditFieldFocus. A test that wants the editor to notice the move itself uses
    // SetCPPosition.
    void Caret(int32_t pos) {
        e().GetCursor()->CaretPar = pars[0];
        e().GetCursor()->CaretPos = pos;
    }
    TLXOTextObj* f1 = nullptr;
    TLXOTextObj* f2 = nullptr;
    std::vector<std::string> events;
    std::string abortLeaving;
};

TEST(MergeFields, NextAndPreviousEditFieldWithAndWithoutFormsMode) {
    TFields t;
    TLXOCustomRtfEdit& e = t.e();
    // Objects: F1 at 2 and 5, F2 at 9 and 12, 15 positions.
    struct TStep {
        bool next;
        bool edge;  // FromStart / FromEnd
        int32_t from;
        bool forms;
        bool found;
        const char* name;
        int32_t caret;
    };
    // Without forms mode both fields are stops and the caret lands in front of the opening object,
    // at 2 or 9. With it only the editable F2 is a stop, and the caret lands inside at 10. The
    // field the caret is in or in front of is passed over: next from 2 gives F2, previous from 10
    // gives F1. The search does not wrap round, and with the edge set the caret's place is
    // ignored.
    const TStep kSteps[] = {
        {true, false, 0, false, true, "F1", 2},   {true, false, 2, false, true, "F2", 9},
        {true, false, 10, false, false, "", 10},  {true, true, 15, false, true, "F1", 2},
        {false, false, 15, false, true, "F2", 9}, {false, false, 10, false, true, "F1", 2},
        {false, false, 1, false, false, "", 1},   {false, true, 0, false, true, "F2", 9},
        {true, false, 0, true, true, "F2", 10},   {false, true, 0, true, true, "F2", 10},
    };
    for (const TStep& s : kSteps) {
        SCOPED_TRACE(std::string(s.next ? "next from " : "prev from ") + std::to_string(s.from));
        // Cleared for each step, because a step in forms mode would otherwise pass its protection
        // on to the next one.
        e.GetEngine()->ProtectedProp = {};
        if (s.forms)
            e.GetEngine()->ProtectedProp.Include(TProtectPropItem::ppAllExceptForEditFields);
        t.Caret(s.from);
        // A value no field has, so that a failed search is seen to empty the name instead of
        // leaving it untouched.
        std::string name = "before";
        const bool found = s.next ? e.NextEditField(s.edge, name) : e.PrevEditField(s.edge, name);
        EXPECT_EQ(found, s.found);
        EXPECT_EQ(name, s.name);
        EXPECT_EQ(e.GetCursor()->CaretPar, t.pars[0]);
        EXPECT_EQ(e.GetCursor()->CaretPos, s.caret);
    }
    // An aborted enter puts the caret back.
    e.GetEngine()->ProtectedProp = {};
    e.OnEditFieldFocus = [](platform::TObject*, const std::string&, bool enter, TLXOTextObj*,
                            bool& abort) { abort = enter; };
    t.Caret(0);
    std::string name;
    EXPECT_FALSE(e.NextEditField(false, name));
    EXPECT_EQ(e.GetCursor()->CaretPos, 0);
}

TEST(MergeFields, FocusTrackingFiresOnLeavingAndEnteringAndAnAbortKeepsTheCaret) {
    TFields t;
    TLXOCustomRtfEdit& e = t.e();
    // Switched off: nothing is heard.
    t.Caret(3);
    e.CheckEditFieldFocus();
    EXPECT_TRUE(t.events.empty());
    e.FieldOptions = 64;
    // The caret is still at 3 inside F1, and the call that was silent before now reports entering
    // it. Going on to 10 reports leaving F1 before entering F2, and 13 is just past F2's closing
    // object, so nothing is entered there.
    e.CheckEditFieldFocus();
    t.Caret(10);
    e.CheckEditFieldFocus();
    t.Caret(13);
    e.CheckEditFieldFocus();
    EXPECT_EQ(t.events, (std::vector<std::string>{"enter F1", "leave F1", "enter F2", "leave F2"}));
    // Leaving F1 is refused: the caret goes back into it.
    t.events.clear();
    t.abortLeaving = "F1";
    t.Caret(4);
    e.CheckEditFieldFocus();
    t.Caret(13);
    e.CheckEditFieldFocus();
    // The refused move reports no entering, and the caret returns to 4, where it stood at the
    // previous check. F1 stays the current field, which is why the next move reports leaving it
    // first.
    EXPECT_EQ(t.events, (std::vector<std::string>{"enter F1", "leave F1"}));
    EXPECT_EQ(e.GetCursor()->CaretPos, 4);
    // Caret moves are tracked as the editor performs them.
    t.abortLeaving.clear();
    t.events.clear();
    e.SetCPPosition(10);
    TEditorForm::Settle();
    EXPECT_EQ(t.events, (std::vector<std::string>{"leave F1", "enter F2"}));
}

TEST(MailMerge, NameFiltersOverBodyHeaderAndFooterAndTheStopFlag) {
    TPage page({u"a 11 b 22 c"});
    TLXOCustomRtfEdit& e = page.e();
    TLXORTFDataCollection* doc = e.GetDataCollection();
    AddPair(page.pars[0], 2, 4, T::lxoobjMergeField, "F1");
    AddPair(page.pars[0], 9, 11, T::lxoobjMergeField, "F2");
    // Header and footer each get one field, F1 and F2, while the body has both. A name together
    // with the choice of blocks then tells exactly which texts may change.
    TLXORTFDataBlock* header = doc->AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                             TLXOPagePropertyRange::lxoraOnAllPages, "");
    header->GetFirstPar()->SetText(u"h 11", page.pars[0]->WordAt(0));
    AddPair(header->GetFirstPar(), 2, 4, T::lxoobjMergeField, "F1");
    TLXORTFDataBlock* footer = doc->AddBlock(TLXOPagePropertyKind::lxoIsFooter,
                                             TLXOPagePropertyRange::lxoraOnAllPages, "");
    footer->GetFirstPar()->SetText(u"f 22", page.pars[0]->WordAt(0));
    AddPair(footer->GetFirstPar(), 2, 4, T::lxoobjMergeField, "F2");
    std::vector<std::string> asked;
    e.OnMailMergeGetText = [&](platform::TObject*, const std::string& name,
                               TLXOMMInsertTextContents* contents) {
        asked.push_back(name);
        contents->SetText("v" + name);
    };
    // Only the displayed block.
    ASSERT_EQ(Plain(e, header), "h {11}");
    ASSERT_EQ(Plain(e, e.GetBodyBlock()), "a {11} b {22} c");
    EXPECT_TRUE(e.MergeText("F1", false));
    EXPECT_NE(Plain(e, e.GetBodyBlock()).find("vF1"), std::string::npos);
    EXPECT_EQ(Plain(e, e.GetBodyBlock()).find("11"), std::string::npos);
    EXPECT_NE(Plain(e, header).find("11"), std::string::npos);
    // Every block, with the second name.
    asked.clear();
    EXPECT_TRUE(e.MergeText("F2", true));
    // F2 is asked for twice, once for the body and once for the footer. The header only holds F1
    // and keeps its text.
    EXPECT_EQ(asked, (std::vector<std::string>{"F2", "F2"}));
    EXPECT_NE(Plain(e, footer).find("vF2"), std::string::npos);
    EXPECT_NE(Plain(e, header).find("11"), std::string::npos);
    // The stop flag set by the first field ends the walk.
    asked.clear();
    e.OnMailMergeGetText = [&](platform::TObject*, const std::string& name,
                               TLXOMMInsertTextContents* contents) {
        asked.push_back(name);
        contents->SetText("w");
        // Set while the first field is being filled. Others are still waiting, yet the handler is
        // not called a second time and the header keeps its "11".
        doc->AbortMailMerge = true;
    };
    e.MergeText("", true);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_NE(Plain(e, header).find("11"), std::string::npos);
    // A raising handler: undo and protection are switched on again.
    WithUndo(e);
    e.OnMailMergeGetText = [&](platform::TObject*, const std::string&, TLXOMMInsertTextContents*) {
        throw std::runtime_error("no");
    };
    // The exception passes through MergeText to the caller. The stop flag set by the previous
    // handler is not cleared by the test, so reaching this handler also shows that an earlier stop
    // does not hold back a new merge.
    EXPECT_THROW(e.MergeText("", true), std::runtime_error);
    EXPECT_TRUE(doc->UndoRecordingOn());
    EXPECT_FALSE(e.GetEngine()->ProtectionDisabled());
}

}  // namespace
}  // namespace textobjects_test
}  // namespace richtext
