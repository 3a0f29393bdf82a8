// A randomized edit driver: builds a block of paragraphs and nested tables,
// edits, links, unlinks and re-wraps it at random from fixed seeds, and
// checks the model's invariants after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/test_engine.h"

namespace richtext {
namespace random_edit_test {
namespace {

using testing::TTestDocument;
using testing::TTestEngine;
using testing::TTestProps;

// Growing steps test this limit before they add, so the count from All() can reach 300 but those
// tests don't let it go past that.
constexpr size_t kMaxParagraphs = 300;
constexpr int32_t kMarkers = 6;

// Step() draws one of 16 operations and a random paragraph, applies it to the tree in block, and
// records its number in LastStep for failure messages. Check() then walks the whole tree and
// compares the model's answers with slow recomputations such as ReferenceRowNumber() and
// ReferenceSection(). All randomness comes from rng through Below() and the one direct draw in
// Step(), so adding or reordering a draw changes every later step of a seed.
class RandomEditTest : public ::testing::Test {
  protected:
    RandomEditTest() : cursor(&doc) {
        doc.CursorObj = &cursor;
        doc.SetProps(&props);
        block = static_cast<TLXORTFDataBlock*>(doc.Add());
        // Four cached font-size entries give Word() several distinct attribute indexes to mix, so
        // neighbouring characters can differ in attributes.
        for (uint16_t size : {900, 1100, 1400, 2000}) {
            TLXOCharAttrEntry e;
            e.SetSlot(AttrCode::CharFontSize, size);
            words.push_back(static_cast<uint32_t>(props.AttrCache().AddEntry(e)));
        }
        cursor.Markers.resize(kMarkers);
    }
    ~RandomEditTest() override {
        // With MarkerTop at zero no marker counts as in use while the paragraphs they point to go
        // away. The clearing runs in the destructor body, when props, doc and cursor are still
        // alive.
        cursor.MarkerTop = 0;
        block->Clear(true);
    }

    // ---- Picking ----
    int32_t Below(int32_t n) {
        // The result lies in 0 to n - 1. A distribution with its upper bound below its lower one
        // is undefined, so n of zero or less gives 0 and draws nothing from rng.
        return n <= 0 ? 0 : std::uniform_int_distribution<int32_t>(0, n - 1)(rng);
    }
    bool Chance(int32_t percent) { return Below(100) < percent; }
    std::vector<TParagraph*> All() const {
        std::vector<TParagraph*> out;
        // NextPar() steps through the tree in document order, children included, whereas Next()
        // stays among siblings. The list is built anew on each call because any step may relink
        // the tree.
        for (TParagraph* p = block->FirstPar; p; p = p->NextPar()) out.push_back(p);
        return out;
    }
    TParagraph* Any() {
        std::vector<TParagraph*> all = All();
        // Null comes back only for an empty block. Step() uses the result unchecked, which holds
        // because Check() demands a first paragraph after each step.
        return all.empty() ? nullptr
                           : all[static_cast<size_t>(Below(static_cast<int32_t>(all.size())))];
    }
    uint32_t Word() {
        uint32_t w = words[static_cast<size_t>(Below(static_cast<int32_t>(words.size())))];
        // The spelling flags share the word with the attribute index, so CheckText() masks them
        // off before it compares the index with the cache size.
        if (Chance(30)) w |= kAttrWordSpellChecked | kAttrWordMisspelled;
        return w;
    }
    std::u16string Text(int32_t max) {
        std::u16string t;
        // The length runs from 0 to max inclusive, so empty text is a regular input. About 10% of
        // characters are spaces, 2% tabs and the rest letters; none is below 9, the range
        // CheckText() reserves for object placeholders.
        const int32_t n = Below(max + 1);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t k = Below(10);
            t.push_back(k == 0                 ? u' '
                        : k == 1 && Chance(20) ? u'\t'
                                               : static_cast<char16_t>(u'a' + Below(26)));
        }
        return t;
    }
    TParagraph* New(const std::u16string& text) {
        // The paragraph knows its block but isn't linked into the tree, so the caller must link it
        // or delete it.
        auto* p = new TParagraph(&props, block);
        p->SetText(text, Word());
        return p;
    }

    // ---- Steps ----
    void Step() {
        TParagraph* p = Any();
        const size_t count = All().size();
        LastStep = Below(16);
        switch (LastStep) {
            case 0:
                if (count < kMaxParagraphs) block->AppendPar(Chance(50))->SetText(Text(12), Word());
                break;
            case 1:
                // The position ranges from -1 to Count(); with 5 characters that is -1 to 5, which
                // covers a position before the start as well as appending.
                p->InsertText(Below(p->Count() + 2) - 1, Text(6), Word());
                break;
            case 2:
                // The ranged delete starts between -1 and Count() - 1 and takes 0 to 4 characters,
                // so it may overrun the end. The single delete may name Count(), one past the last
                // character.
                if (Chance(50))
                    p->DeleteChars(Below(p->Count() + 1) - 1, Below(5));
                else
                    p->DeleteChar(Below(p->Count() + 1));
                break;
            case 3:
                if (Chance(50))
                    p->OverwriteText(Below(p->Count() + 1), Text(4), Word());
                else if (p->Count() > 0) {
                    const int32_t at = Below(p->Count());
                    // The range is cut to what is left: with 5 characters and at = 4, n is 1. In
                    // 30% of cases the replacement is one character longer than the range, so "qq"
                    // then stands against a single character.
                    const int32_t n = std::min(Below(3) + 1, p->Count() - at);
                    p->ReplaceAnsiText(
                        at, n, std::string(static_cast<size_t>(Chance(70) ? n : n + 1), 'q'));
                }
                break;
            case 4:
                p->InsertNewObject(Below(p->Count() + 1), TLXOTextObjType::lxoobjBookmark, Word(),
                                   Chance(50), Chance(50));
                break;
            case 5: {
                const int32_t k = Below(3);
                if (k == 0) p->SetText(Text(10), Word());
                if (k == 1) p->ClearText(false);
                if (k == 2) p->TakeLastChar(true, u'?');
                break;
            }
            case 6:
            case 7:
                TryLink(p);
                break;
            case 8:
                if (count > 1 && count < kMaxParagraphs) Remove(p);
                break;
            case 9:
                // A table brings up to three rows of three cells, 13 with the table itself. The
                // highest count let through is 287, and 287 + 13 = 300.
                if (count + 12 < kMaxParagraphs) AddTable(p);
                break;
            case 10:
                Rewrap(p);
                break;
            case 11:
                ToggleMarks(p);
                break;
            case 12:
                PlaceMarker();
                break;
            case 13:
                p->MoveDown();
                break;
            case 14: {
                // Holder values beyond 24 bits come back clamped.
                const int32_t value = static_cast<int32_t>(rng());
                p->SetAttr(AttrCode::ColWidth, value);
                EXPECT_EQ(p->GetAttr(AttrCode::ColWidth, 0),
                          std::clamp(value, kAttrValueMin, kAttrValueMax));
                break;
            }
            case 15:
                if (Chance(20)) {
                    p->LinkFirstChild(nullptr);
                } else {
                    // The same text in upper case: placeholders stay where
                    // they are, and so do their objects.
                    std::u16string upper(p->Text(), static_cast<size_t>(p->Count()));
                    for (char16_t& c : upper)
                        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
                    p->SetTextKeepAttr(upper);
                }
                break;
        }
    }

    // A linking operation between random paragraphs, or with a new free
    // chain; a refused one must leave the tree as it was.
    void TryLink(TParagraph* target) {
        TParagraph* p = nullptr;
        std::vector<TParagraph*> fresh;
        // Up to three chain members and one child may be added, so the largest count let through
        // is 296, and 296 + 4 = 300.
        if (Chance(40) && All().size() + 3 < kMaxParagraphs) {
            for (int32_t i = Below(3) + 1; i > 0; --i) {
                fresh.push_back(New(Text(5)));
                if (fresh.size() > 1) fresh[fresh.size() - 2]->LinkNext(fresh.back());
            }
            // A free chain may close a cycle through a child of its last member.
            if (Chance(30)) target = fresh.back()->AppendChild(New(u"c"));
            p = fresh.front();
        } else {
            // This may be the target itself or one of its ancestors, so refusals arise within the
            // block's tree too.
            p = Any();
        }
        const std::string before = Shape();
        bool refused = false;
        try {
            switch (Below(6)) {
                case 0:
                    target->LinkNext(p);
                    break;
                case 1:
                    target->LinkPrev(p);
                    break;
                case 2:
                    target->LinkFirstChild(p);
                    break;
                case 3:
                    target->AppendChild(p);
                    break;
                case 4:
                    target->AppendChildChain(p);
                    break;
                case 5: {
                    TParagraph* ref = p;
                    target->AdoptChain(ref);
                    break;
                }
            }
        } catch (const platform::Exception& e) {
            refused = true;
            const std::string m = e.Message();
            // Only these two refusals are expected; any other message fails the test. Shape()
            // covers the block's tree alone, so the state of a refused free chain isn't compared.
            EXPECT_TRUE(m == "Circular reference!" || m == "wrong operation for prevpar") << m;
            EXPECT_EQ(Shape(), before);
        }
        // A free chain that stayed free (refused, or linked inside itself)
        // is freed here.
        if (!fresh.empty() && !block->Contains(fresh.front())) {
            // The link may have put something before the old front, so the walk first goes back to
            // the real head.
            TParagraph* q = fresh.front();
            while (q->Prev()) q = q->Prev();
            while (q) {
                // The next sibling is read before q is detached, since the link is gone
                // afterwards. Detaching n as well parts it from q before q is deleted.
                TParagraph* n = q->Next();
                q->DetachChain();
                if (n) n->DetachChain();
                delete q;
                q = n;
            }
        }
        (void)refused;
    }

    void Remove(TParagraph* p) {
        // The only top-level paragraph stays even when it has children, because taking it out
        // would leave the block without a first paragraph.
        if (p == block->FirstPar && !p->Next()) return;
        delete p->Unlink();
        if (!block->FirstPar) block->GetFirstPar();
    }

    void AddTable(TParagraph* anchor) {
        TParagraph* table = TParagraph::CreateTable(anchor);
        // A refused table adds nothing, so the step simply ends.
        if (!table) return;
        const int32_t rows = Below(3) + 1;
        for (int32_t r = 0; r < rows; ++r) {
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            for (int32_t c = Below(3) + 1; c > 0; --c) builder->AddCell()->SetText(Text(4), Word());
            TParagraph* row = TParagraph::EndRow(builder);
            // The marks fall on any row, not just the first or last, so row numbering meets
            // headers and footers mixed in among body rows.
            if (Chance(25)) row->State().Include(Chance(50) ? kParHeaderRow : kParFooterRow);
        }
    }

    void Rewrap(TParagraph* p) {
        // The whole text is measured first, so that wrapping works on current widths. Zero limits
        // are passed only when the paragraph already has lines; otherwise a width from 40 to 239
        // is used.
        engine.MeasureParagraph(block, p, 0, p->Count());
        if (Chance(60) || p->LineCount() == 0)
            p->RewrapLines(Chance(50), 40 + Below(200), 1);
        else
            p->RewrapLines(Chance(50), 0, 0);
    }

    void ToggleMarks(TParagraph* p) {
        switch (Below(4)) {
            case 0:
                p->StartNewSection();
                break;
            case 1:
                // The mark flips without touching SectionID, so an ID can remain on a paragraph
                // that no longer starts a section.
                p->State().Set(kParSectionStart, !p->HasState(kParSectionStart));
                break;
            case 2:
                // This either zeroes the ID or leaves it alone. A marked start with ID 0 is one
                // that ReferenceSection() must pass over.
                p->SectionID = Chance(50) ? 0u : p->SectionID;
                break;
            case 3:
                // A paragraph inside a row acts on that row, and one outside any row is left
                // alone. Header and footer marks are set independently, so a row may carry both;
                // ReferenceRowNumber() then counts it as a header.
                if (TParagraph* row = p->ParType() == kParTypeRow ? p : p->Row())
                    row->State().Set(Chance(50) ? kParHeaderRow : kParFooterRow, Chance(50));
                break;
        }
    }

    void PlaceMarker() {
        TParagraph* p = Any();
        const int32_t i = Below(kMarkers);
        // The position may equal Count(), just after the last character. The paragraph needs the
        // flag too, since Check() expects it on every paragraph a marker names.
        cursor.Markers[static_cast<size_t>(i)] = {block, p, Below(p->Count() + 1)};
        p->State().Include(kParHasMarkers);
        // MarkerTop is one past the highest slot used and doesn't shrink here. Slots below it may
        // still be blank, which is why Check() skips a null Par.
        cursor.MarkerTop = std::max(cursor.MarkerTop, i + 1);
    }

    // ---- Checks ----
    // Every link of the block's tree, in document order.
    std::string Shape() const {
        std::string out;
        // An entry "5:2,6" means paragraph 5 has parent 2 and next sibling 6. Comparing these
        // strings reveals any change in order, nesting or sibling links.
        for (TParagraph* p : All())
            out += std::to_string(p->ID()) + ":" + std::to_string(TParagraph::GetID(p->Parent())) +
                   "," + std::to_string(TParagraph::GetID(p->Next())) + " ";
        return out;
    }

    // Recounts the row's number from its first sibling. Headers get -1, -3, -5, footers -2, -4 and
    // body rows 0, 1, 2, each kind counted apart. For header, body, footer, body, header the
    // results are -1, 0, -2, 1, -3. Outside a row the answer is -1000.
    int32_t ReferenceRowNumber(const TParagraph* p) const {
        const TParagraph* row = p->ParType() == kParTypeRow ? p : p->Row();
        if (!row) return -1000;
        int32_t h = 0, f = 0, b = 0;
        for (const TParagraph* r = row->FirstSibling(); r; r = r->Next()) {
            if (r->ParType() == kParTypeRow) {
                if (r->HasState(kParHeaderRow))
                    ++h;
                else if (r->HasState(kParFooterRow))
                    ++f;
                else
                    ++b;
            }
            // The break follows the counting, so the row itself is included; the formulas below
            // rely on that.
            if (r == row) break;
        }
        if (row->HasState(kParHeaderRow)) return 1 - 2 * h;
        if (row->HasState(kParFooterRow)) return -2 * f;
        return b - 1;
    }

    TLXORTFSectionProps* ReferenceSection(const TParagraph* p) const {
        // The search starts at p itself and runs backwards in document order. The nearest marked
        // start with a nonzero ID decides, whatever the lookup returns.
        for (; p; p = p->PrevPar())
            if (p->HasState(kParSectionStart) && p->SectionID != 0)
                return doc.GetSectionByID(p->SectionID);
        return nullptr;
    }

    void Check(const std::string& where) {
        SCOPED_TRACE(where);
        ASSERT_NE(block->FirstPar, nullptr);
        ASSERT_EQ(block->FirstPar->Prev(), nullptr);
        ASSERT_EQ(block->FirstPar->Parent(), nullptr);
        std::set<const TParagraph*> seen;
        TParagraph* lastTop = nullptr;
        for (TParagraph* p = block->FirstPar; p; p = p->NextPar()) {
            // A repeated paragraph must end the walk at once, since a cycle would otherwise keep
            // it running.
            ASSERT_TRUE(seen.insert(p).second) << "a cycle";
            ASSERT_LE(seen.size(), 4 * kMaxParagraphs);
            if (!p->Parent()) lastTop = p;
            CheckLinks(p);
            CheckText(p);
            EXPECT_EQ(p->RowNumber(), ReferenceRowNumber(p));
            EXPECT_EQ(p->GetSectionHeader(), ReferenceSection(p));
        }
        // The block's last paragraph means the last one at top level, not the last in document
        // order, which may be a nested child.
        EXPECT_EQ(block->GetLastPar(), lastTop);
        for (int32_t i = 0; i < cursor.MarkerTop; ++i) {
            const TLXOTextMarker& m = cursor.Markers[static_cast<size_t>(i)];
            if (!m.Par) continue;
            // Only the pointer value is looked up here. The assertion must stay fatal and come
            // before the lines that dereference Par, because a stale marker could point to a
            // deleted paragraph.
            ASSERT_TRUE(seen.count(m.Par))
                << "marker " << i << " names a paragraph not in the block";
            EXPECT_GE(m.Pos, 0);
            EXPECT_LE(m.Pos, m.Par->Count());
            EXPECT_TRUE(m.Par->HasState(kParHasMarkers));
        }
    }

    void CheckLinks(TParagraph* p) {
        EXPECT_EQ(p->Block(), block);
        EXPECT_EQ(p->Props(), &props);
        if (p->Next()) {
            // Each link is tested from its earlier end. As Check() visits every paragraph, this
            // covers the back links of all later siblings, and the first child's empty Prev() is
            // tested below.
            EXPECT_EQ(p->Next()->Prev(), p);
            EXPECT_EQ(p->Next()->Parent(), p->Parent());
        }
        TParagraph* last = nullptr;
        for (TParagraph* c = p->FirstChild(); c; c = c->Next()) {
            EXPECT_EQ(c->Parent(), p);
            last = c;
        }
        if (p->FirstChild()) {
            EXPECT_EQ(p->FirstChild()->Prev(), nullptr);
        }
        EXPECT_EQ(p->LastChild(), last);
    }

    void CheckText(TParagraph* p) {
        const int32_t n = p->Count();
        ASSERT_LE(n, p->Capacity());
        // A paragraph that never held text has no arrays yet.
        if (p->Capacity() > 0) {
            // The text keeps a zero terminator just after its last character, beyond what Count()
            // includes.
            EXPECT_EQ(p->Text()[n], 0);
        }
        std::set<uint16_t> numbers;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_LT(static_cast<int32_t>(p->WordAt(i) & kAttrWordIndexMask),
                      props.AttrCache().Count());
            const uint16_t k = p->ObjRefAt(i);
            if (k == 0) continue;
            // Characters below 9 are object placeholders; a tab is 9 and already counts as
            // ordinary text. An edit that moves text without its object numbers shows up here.
            EXPECT_LT(p->Text()[i], 9) << "an object number on a letter";
            EXPECT_TRUE(numbers.insert(k).second) << "two characters share an object";
            TLXOTextObj* obj = p->GetObjectByNumber(k);
            ASSERT_NE(obj, nullptr);
            EXPECT_EQ(obj->Paragraph(), p);
        }
        // Lines that aren't marked outdated must cover the text with no gap or overlap. With lines
        // of 4 and 3 characters the starts must be 0 and 4, and the text must hold 7.
        if (!p->HasState(kParLinesOutdated) && p->LineCount() > 0) {
            int32_t at = 0;
            for (const TLXOParLine& r : p->Lines()) {
                EXPECT_EQ(r.StartPos, at);
                at = r.StartPos + r.CharCount;
            }
            EXPECT_EQ(at, n);
        }
    }

    std::mt19937 rng;
    int32_t LastStep = 0;
    TTestProps props;
    TTestDocument doc;
    TLXORTFDataCursor cursor;
    TLXORTFDataBlock* block;
    TTestEngine engine;
    std::vector<uint32_t> words;
};

TEST_F(RandomEditTest, InvariantsHoldAfterEveryStep) {
    for (uint32_t seed : {1u, 7u, 2024u, 99991u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rng.seed(seed);
        cursor.MarkerTop = 0;
        // Blank slots matter even with MarkerTop at zero: placing marker 5 first raises it to 6,
        // and Check() then reads slots 0 to 4, which must not hold pointers from the previous
        // seed.
        cursor.Markers.assign(kMarkers, TLXOTextMarker{});
        block->Clear(true);
        // Each seed starts from one paragraph with text, so the first Step() has something to
        // pick.
        block->GetFirstPar()->SetText(u"first", words[0]);
        for (int32_t step = 0; step < 2500; ++step) {
            Step();
            Check("step " + std::to_string(step) + " kind " + std::to_string(LastStep));
            // Stopping at the first failure keeps later steps from running on a broken tree, and
            // the trace then names the seed, step and operation that broke it.
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace random_edit_test
}  // namespace richtext
