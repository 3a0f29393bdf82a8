// Random documents built through the model's operations, as a layout test or
// a fuzz target drives them: paragraphs of words with now and then a
// 28-letter word, numbered lists, pictures, nested paragraphs and framed
// tables with header rows, 27-point cells and long words in narrow cells.
// Every choice comes from one source of numbers (a seeded generator in the
// tests, the input in the fuzz target), so a source gives one document. The
// run lays the document out, checks the pages, saves and loads it, types
// characters one by one with the partial layout passes the engine asks for
// and compares each partial layout with a full one; it answers the faults it
// found, in words.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "platform/system/object.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pageline.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_editor.h"
#include "tests/support/richtext_test_objects.h"

namespace richtext::testing {

// A number below N (N > 0).
using TRandomPick = std::function<uint32_t(uint32_t)>;

// Builds random paragraphs after the last one of an editor's body.
class TRandomDocumentBuilder {
  public:
    TRandomDocumentBuilder(TTestEditor& editor, TRandomPick pick)
        : E(editor), FPick(std::move(pick)) {
        TLXOCharAttrEntry large;
        large.SetSlot(AttrCode::CharFontSize, 2700);
        Large = static_cast<uint32_t>(Props()->AttrCache().AddEntry(large));
        List = Props()->NumberStyles()->FindOrAddNumberStyle(TLXONumberStyle::lxo_1, "", ".", "", 0,
                                                             0, false, 360, 0);
    }

    // Paragraphs top-level paragraphs, tables counted as one.
    void Build(int32_t paragraphs) {
        if (MoreShapes) HeaderAndFooter();
        for (int32_t i = 0; i < paragraphs; ++i) {
            switch (Pick(10)) {
                case 0:
                case 1:
                    Table();
                    break;
                case 2:
                    ListItems();
                    break;
                case 3:
                    Nested(Add(Words(1 + Pick(12))), 1 + Pick(3));
                    break;
                case 4:
                    Picture(Add(Words(1 + Pick(8))));
                    break;
                default: {
                    TParagraph* p = Add(Words(1 + Pick(50)));
                    if (MoreShapes && Pick(6) == 0) p->SetAttr(AttrCode::ParKeepN, 1);
                    break;
                }
            }
        }
    }

    // The most cells of a row: enough that the narrowest cells of a row are
    // together wider than the page now and then, so that its last cells
    // find no room and are laid out past the row's right edge.
    int32_t MaxCells = 12;
    // Tables of footer rows, merged cells and nested tables, paragraphs kept
    // with the next one, a header and a footer. Off, the same choices give
    // the same documents as before (the fuzz target's inputs keep theirs).
    bool MoreShapes = false;
    // With more shapes, a table nested in every fourth cell rather than in
    // every twelfth.
    bool ManyNestedTables = false;

  private:
    TLXORTFProps* Props() { return E.Document()->DocumentProps(); }
    int32_t Pick(int32_t n) { return static_cast<int32_t>(FPick(static_cast<uint32_t>(n)) % n); }
    TParagraph* Add(const std::u16string& text) { return E.Add(text); }
    std::u16string Word(int32_t length) {
        std::u16string w;
        for (int32_t i = 0; i < length; ++i) w += static_cast<char16_t>(u'a' + Pick(26));
        return w;
    }
    // N words; now and then one of 28 letters.
    std::u16string Words(int32_t n) {
        std::u16string text;
        for (int32_t i = 0; i < n; ++i) {
            if (i) text += u' ';
            text += Word(Pick(10) == 0 ? 28 : 1 + Pick(9));
        }
        return text;
    }
    void ListItems() {
        for (int32_t i = 0, n = 1 + Pick(5); i < n; ++i)
            Add(Words(1 + Pick(15)))->SetAttr(AttrCode::NumberStyle, List);
    }
    // Levels of child paragraphs under Parent.
    void Nested(TParagraph* parent, int32_t levels) {
        for (int32_t i = 0, n = 1 + Pick(3); i < n; ++i) {
            TParagraph* child = parent->AppendChild(new TParagraph(E.Body()));
            child->SetText(Words(1 + Pick(20)), E.Word);
            child->SetParEndWord(E.Word);
            if (levels > 1 && Pick(2) == 0) Nested(child, levels - 1);
        }
    }
    // A picture of up to 3 by 2 inches somewhere in Par's text.
    void Picture(TParagraph* par) {
        const int32_t at = Pick(par->Count() + 1);
        TLXOTextObj* obj =
            par->InsertNewObject(at, TLXOTextObjType::lxoobjImage, par->ParEndWord(), false, false);
        if (!obj) return;
        auto* picture = new TTestObject(E.Document());
        picture->Data = "PICTURE";
        picture->WidthTW = 144 * (1 + Pick(30));
        picture->HeightTW = 144 * (1 + Pick(20));
        obj->SetObject(picture);
        obj->Width = picture->WidthTW;
        obj->Height = picture->HeightTW;
    }
    // A line of words and a table after it: rows of one to MaxCells cells, one
    // cell set in 27 points, the first row a header row now and then, the
    // cells framed now and then, and a cell with children now and then.
    void Table() {
        TParagraph* before = Add(Words(1 + Pick(4)));
        if (MoreShapes && Pick(3) == 0) before->SetAttr(AttrCode::ParKeepN, 1);
        TParagraph* table = TParagraph::CreateTable(E.Body()->GetFirstPar()->LastSibling());
        const int32_t rows = 1 + Pick(8);
        const int32_t largeRow = Pick(rows);
        const bool framed = Pick(3) != 0;
        // With more shapes every row has as many cells, so that a merge
        // continues a cell of the row above.
        const int32_t tableCells = MoreShapes ? 1 + Pick(MaxCells) : 0;
        for (int32_t r = 0; r < rows; ++r) {
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            const int32_t cells = MoreShapes ? tableCells : 1 + Pick(MaxCells);
            const int32_t largeCell = Pick(cells);
            for (int32_t c = 0; c < cells; ++c) {
                TParagraph* cell = builder->AddCell();
                const uint32_t word = r == largeRow && c == largeCell ? Large : E.Word;
                cell->SetText(Words(1 + Pick(6)), word);
                cell->SetParEndWord(word);
                if (framed) {
                    cell->SetAttr(AttrCode::BorderFlags, 0xF);
                    cell->SetAttr(AttrCode::BorderType, 1);
                    cell->SetAttr(AttrCode::BorderWidth, 15);
                }
                if (Pick(12) == 0) Nested(cell, 1);
                if (MoreShapes) MoreCellShapes(cell, r, c);
                cell->State().Include(kParChanged);
            }
            TParagraph::EndRow(builder);
            if (r == 0 && Pick(2) == 0) table->RowAt(0)->State().Include(kParHeaderRow);
            if (MoreShapes && r > 0 && r == rows - 1 && Pick(2) == 0)
                table->RowAt(r)->State().Include(kParFooterRow);
        }
        table->State().Include(kParChanged);
    }
    // Merges into the cell before or above, or a table nested in the cell.
    void MoreCellShapes(TParagraph* cell, int32_t row, int32_t column) {
        switch (Pick(ManyNestedTables ? 4 : 12)) {
            case 0:
                if (column > 0) cell->State().Include(kParHMergeCont);
                break;
            case 1:
                if (row > 0) cell->State().Include(kParVMergeCont);
                break;
            case 2: {
                TParagraph* anchor = cell->AppendChild(new TParagraph(E.Body()));
                anchor->SetText(Words(1 + Pick(3)), E.Word);
                anchor->SetParEndWord(E.Word);
                TParagraph* table = TParagraph::CreateTable(anchor);
                for (int32_t r = 0, rows = 1 + Pick(3); r < rows; ++r) {
                    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
                    for (int32_t c = 0, cells = 1 + Pick(3); c < cells; ++c) {
                        TParagraph* inner = builder->AddCell();
                        inner->SetText(Words(1 + Pick(5)), E.Word);
                        inner->SetParEndWord(E.Word);
                        inner->State().Include(kParChanged);
                    }
                    TParagraph::EndRow(builder);
                }
                table->State().Include(kParChanged);
                break;
            }
            default:
                break;
        }
    }
    // A header and a footer of words on every page.
    void HeaderAndFooter() {
        for (TLXOPagePropertyKind kind :
             {TLXOPagePropertyKind::lxoIsHeader, TLXOPagePropertyKind::lxoIsFooter}) {
            TLXORTFDataBlock* b =
                E.Document()->AddBlock(kind, TLXOPagePropertyRange::lxoraOnAllPages, "");
            if (!b) continue;
            b->GetFirstPar()->SetText(Words(1 + Pick(8)), E.Word);
            b->GetFirstPar()->SetParEndWord(E.Word);
        }
    }

    TTestEditor& E;
    TRandomPick FPick;
    uint32_t Large = 0;
    int32_t List = 0;
};

// The line records of every paragraph of Block in document order: page,
// first character and length of each line, one paragraph a line of text.
inline std::vector<std::string> LineRecordsOf(TLXORTFDataBlock* block) {
    std::vector<std::string> out;
    for (TParagraph* p = block->GetFirstPar(); p; p = p->NextPar()) {
        std::string s = std::to_string(p->ParType()) + "|";
        for (const TLXOParLine& l : p->Lines())
            s += std::to_string(l.PageIndex) + ":" + std::to_string(l.StartPos) + "+" +
                 std::to_string(l.CharCount) + " ";
        out.push_back(s);
    }
    return out;
}

// The paragraph tree of Block: "(type [h] text children)", objects as "@".
inline void TreeOf(TParagraph* p, std::string& out) {
    out += "(" + std::to_string(p->ParType()) + (p->HasState(kParHeaderRow) ? "h " : " ");
    for (int32_t i = 0; i < p->Count(); ++i) {
        const char16_t c = p->Text()[static_cast<size_t>(i)];
        out += p->ObjectAt(i) ? '@' : c < 128 && c >= 32 ? static_cast<char>(c) : '#';
    }
    for (TParagraph* c = p->FirstChild(); c; c = c->Next()) TreeOf(c, out);
    out += ")";
}
inline std::string TreeOf(TLXORTFDataBlock* block) {
    std::string out;
    for (TParagraph* p = block->FirstPar; p; p = p->Next()) TreeOf(p, out);
    return out;
}

// The editor's document in the native page format.
inline std::string SavePage(TTestEditor& e) {
    platform::TMemoryStream s;
    if (!e.Document()->SaveToStream(e.Body(), s, 0, 0, "", "LRX")) return std::string();
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}
inline bool LoadPage(TTestEditor& e, const std::string& bytes) {
    platform::TMemoryStream s;
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetPosition(0);
    TLXOLoadParams params;
    params.Stream = &s;
    params.Format = "LRX";
    return e.Document()->LoadFromStream(params);
}

// Differences of two line-record lists, at most three spelled out.
inline void CompareLines(const std::vector<std::string>& got, const std::vector<std::string>& want,
                         const std::string& what, std::vector<std::string>& faults) {
    if (got.size() != want.size()) {
        faults.push_back(what + ": " + std::to_string(got.size()) + " paragraphs, not " +
                         std::to_string(want.size()));
        return;
    }
    int32_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && ++differ <= 3)
            faults.push_back(what + ": paragraph " + std::to_string(i) + ": " + got[i] + " | " +
                             want[i]);
}

// The row of Table's rows that holds P (P itself, a cell or anything
// nested in a cell); nil outside.
inline TParagraph* RowHolding(TParagraph* p) {
    for (; p; p = p->Parent())
        if (p->ParType() == kParTypeRow) return p;
    return nullptr;
}

// Every page of the block laid out in E painted onto a recording canvas at
// 600 dots per inch: the cell boxes of a row stand only on pages that hold
// a text line of that row, and every frame drawn around cells stands beside
// text drawn within the same row.
inline void CheckRowFrames(TTestEditor& e, std::vector<std::string>& faults) {
    TLXORTFDataBlock* body = e.Body();
    const int32_t pages = body->GetPageCount();
    for (int32_t p = 0; p < pages; ++p) {
        TLXOVirtPage* page = body->GetPage(p);
        if (!page) continue;
        struct TBand {
            TParagraph* Row;
            int32_t Top, Bottom;
            bool Lines = false;  // the layout put a text line of the row here
            bool Drawn = false;  // text was drawn inside the band
        };
        std::vector<TBand> bands;
        std::vector<TParagraph*> textRows;
        TLXOPageLine line;
        for (int32_t i = 0; page->GetLine(i, line); ++i) {
            if (!line.Par) continue;
            TParagraph* row = RowHolding(line.Par);
            if (!row) continue;
            if (!line.IsBox()) {
                // A nested table's text is text of every row around it.
                for (TParagraph* r = row; r; r = RowHolding(r->Parent())) textRows.push_back(r);
                continue;
            }
            if (!line.IsCellBox()) continue;
            auto band = std::find_if(bands.begin(), bands.end(),
                                     [row](const TBand& b) { return b.Row == row; });
            if (band == bands.end()) {
                bands.push_back(TBand{row, line.Y, line.Y + line.Height});
            } else {
                band->Top = std::min(band->Top, line.Y);
                band->Bottom = std::max(band->Bottom, line.Y + line.Height);
            }
        }
        for (TBand& b : bands)
            b.Lines = std::find(textRows.begin(), textRows.end(), b.Row) != textRows.end();
        platform::TRecordingCanvas canvas(600, 600);
        try {
            e.Engine->PaintPage(p, 0, 0, 0, 0, &canvas, {}, 600, 600, -1, -1, 0, nullptr);
        } catch (const platform::Exception& x) {
            faults.push_back("painting page " + std::to_string(p) + " raised " + x.Message());
            continue;
        }
        const int32_t slack = 30;
        for (const auto& r : canvas.Records())
            if (r.Kind == platform::TCanvasRecordKind::rkText && !r.Text.Text.empty())
                for (TBand& b : bands)
                    if (r.Text.Origin.Y >= b.Top - slack && r.Text.Origin.Y <= b.Bottom + slack)
                        b.Drawn = true;
        for (const TBand& b : bands)
            if (!b.Lines)
                faults.push_back("page " + std::to_string(p) +
                                 ": a row's cell boxes without its text, rows " +
                                 std::to_string(b.Top) + ".." + std::to_string(b.Bottom));
        for (const auto& r : canvas.Records()) {
            if (r.Kind != platform::TCanvasRecordKind::rkPolyline &&
                r.Kind != platform::TCanvasRecordKind::rkFrameRect &&
                r.Kind != platform::TCanvasRecordKind::rkRectangle &&
                r.Kind != platform::TCanvasRecordKind::rkPolygon)
                continue;
            int32_t top = r.Rect.Top, bottom = r.Rect.Bottom;
            if (!r.Points.empty() && !r.Points.front().empty()) {
                top = bottom = r.Points.front().front().Y;
                for (const auto& ring : r.Points)
                    for (const platform::TPoint& pt : ring) {
                        top = std::min(top, pt.Y);
                        bottom = std::max(bottom, pt.Y);
                    }
            }
            const int32_t middle = top + (bottom - top) / 2;
            const bool beside = std::any_of(bands.begin(), bands.end(), [&](const TBand& b) {
                return b.Drawn && middle >= b.Top - slack && middle <= b.Bottom + slack;
            });
            if (!beside)
                faults.push_back("page " + std::to_string(p) + ": a frame at " +
                                 std::to_string(top) + ".." + std::to_string(bottom) +
                                 " beside no row's text");
        }
    }
}

// Whether P lies in a cell that continues a horizontal merge: such a
// cell's content belongs to the cell on its left and is not laid out.
inline bool InMergedAwayCell(const TParagraph* p) {
    for (; p; p = p->Parent())
        if (p->HasState(kParCell) && p->HasState(kParHMergeCont)) return true;
    return false;
}

// Every character of every paragraph of the block laid out in E lies on a
// text line record of some page: no text is lost to clipped cells, split
// rows or partial passes (the content of cells that continue a horizontal
// merge is not laid out).
inline void CheckEveryCharacterPlaced(TTestEditor& e, const std::string& what,
                                      std::vector<std::string>& faults) {
    TLXORTFDataBlock* body = e.Body();
    std::vector<std::pair<TParagraph*, uint32_t>> placed;
    TLXOPageLine line;
    for (int32_t p = 0, pages = body->GetPageCount(); p < pages; ++p)
        if (TLXOVirtPage* page = body->GetPage(p))
            for (int32_t i = 0; page->GetLine(i, line); ++i)
                if (line.Par && !line.IsBox()) placed.emplace_back(line.Par, line.LineNo);
    std::sort(placed.begin(), placed.end());
    for (TParagraph* p = body->GetFirstPar(); p; p = p->NextPar()) {
        if (p->IsTableOrRowPar() || p->Count() == 0 || InMergedAwayCell(p)) continue;
        std::vector<bool> on(static_cast<size_t>(p->Count()), false);
        auto it = std::lower_bound(placed.begin(), placed.end(), std::make_pair(p, 0u));
        for (; it != placed.end() && it->first == p; ++it) {
            if (it->second >= p->Lines().size()) continue;
            const TLXOParLine& l = p->Lines()[it->second];
            for (int32_t c = std::max(0, l.StartPos);
                 c < std::min(p->Count(), l.StartPos + l.CharCount); ++c)
                on[static_cast<size_t>(c)] = true;
        }
        const auto lost = std::find(on.begin(), on.end(), false);
        if (lost != on.end()) {
            std::string tree;
            TreeOf(p, tree);
            faults.push_back(what + ": character " + std::to_string(lost - on.begin()) +
                             " of a paragraph lies on no page: " + tree.substr(0, 80));
            return;
        }
    }
}

// One run of the random-document driver over an editor of its own.
class TRandomDocumentRun {
  public:
    explicit TRandomDocumentRun(TRandomPick pick) : FPick(std::move(pick)) {
        static const bool started = [] {
            StartupRichTextFormats();
            return true;
        }();
        (void)started;
        E.Resize(800, 600);
    }

    // Builds Paragraphs paragraphs, lays them out and checks the pages,
    // saves and loads, then types Keys characters at one place; answers
    // the faults found.
    std::vector<std::string> Run(int32_t paragraphs, int32_t keys) {
        TRandomDocumentBuilder(E, FPick).Build(paragraphs);
        if (!LayOut(E, "the document")) return Faults;
        CheckPages(E, "the document");
        CheckEveryCharacterPlaced(E, "the document", Faults);
        CheckRowFrames(E, Faults);
        // Saved, loaded and laid out, it gives the same tree and lines;
        // written again it gives the same bytes from the second write on.
        const std::string once = SavePage(E);
        TTestEditor copy;
        if (!LoadPage(copy, once)) {
            Faults.push_back("the saved page does not load");
            return Faults;
        }
        if (TreeOf(copy.Body()) != TreeOf(E.Body()))
            Faults.push_back("the loaded tree differs: " + TreeOf(copy.Body()));
        if (LayOut(copy, "the loaded document"))
            CompareLines(LineRecordsOf(copy.Body()), LineRecordsOf(E.Body()), "loaded", Faults);
        const std::string twice = SavePage(copy);
        TTestEditor third;
        if (!LoadPage(third, twice) || SavePage(third) != twice)
            Faults.push_back("the second write differs from the third");
        if (!Faults.empty()) return Faults;
        Type(keys);
        return Faults;
    }

    // Builds Paragraphs paragraphs of all shapes and lays them out: every
    // character lies on a page and every row frame beside its text; a
    // second full pass, then Partials partial passes over random page
    // ranges without an edit (as the delayed update of notification 1032
    // runs them), then Keys typed keys with their partial passes give the
    // line records and pages of a full pass. Answers the faults found.
    std::vector<std::string> Passes(int32_t paragraphs, int32_t partials, int32_t keys) {
        TRandomDocumentBuilder builder(E, FPick);
        builder.MoreShapes = true;
        builder.ManyNestedTables = ManyNestedTables;
        builder.Build(paragraphs);
        if (!LayOut(E, "the document")) return Faults;
        CheckPages(E, "the document");
        CheckEveryCharacterPlaced(E, "the document", Faults);
        CheckRowFrames(E, Faults);
        const std::vector<std::string> full = LineRecordsOf(E.Body());
        if (!LayOut(E, "the document laid out again")) return Faults;
        CompareLines(LineRecordsOf(E.Body()), full, "a second full pass", Faults);
        if (!Faults.empty()) return Faults;
        TLXORTFDataBlock* body = E.Body();
        for (int32_t i = 0; i < partials; ++i) {
            const int32_t pages = std::max(1, body->GetPageCount());
            const int32_t first = Pick(pages);
            const int32_t last = first + 1 + Pick(3);
            try {
                body->Reformat(first, last);
                E.Engine->CollectPages();
                E.Engine->ArrangePages();
            } catch (const platform::Exception& x) {
                Faults.push_back("a partial pass raised " + x.Message());
                return Faults;
            }
            CompareLines(LineRecordsOf(body), full,
                         "a partial pass over pages " + std::to_string(first) + ".." +
                             std::to_string(last) + " without an edit",
                         Faults);
            if (!Faults.empty()) return Faults;
        }
        if (keys > 0) Type(keys);
        return Faults;
    }

    TTestEditor E;
    std::vector<std::string> Faults;
    // The keys Type chooses from, one a character: Backspace (8) joins a
    // paragraph to the one before at its start, Enter (13) splits one.
    std::string Keys = "abcdefghijklmnopqrstuvwxyz      W";
    // Passes builds documents of many nested tables.
    bool ManyNestedTables = false;

  private:
    int32_t Pick(int32_t n) { return static_cast<int32_t>(FPick(static_cast<uint32_t>(n)) % n); }
    bool LayOut(TTestEditor& e, const std::string& what) {
        try {
            e.Layout();
        } catch (const platform::Exception& x) {
            Faults.push_back(what + " does not lay out: " + x.Message());
            return false;
        }
        return true;
    }
    void CheckPages(TTestEditor& e, const std::string& what) {
        if (e.Body()->GetPageCount() <= 0) Faults.push_back(what + " has no pages");
        if (e.Document()->PageTooSmall) Faults.push_back(what + ": page too small");
    }
    // Keys characters typed one by one at a random place of a random
    // paragraph that takes text; after each the layout the engine made (in
    // place, partial, or complete on notification 1006) equals a full
    // layout of the same text saved and loaded, and a complete one is the
    // same laid out once more. Every character then lies on a page and
    // every row frame beside its text.
    void Type(int32_t keys) {
        std::vector<TParagraph*> targets;
        for (TParagraph* p = E.Body()->GetFirstPar(); p; p = p->NextPar())
            if (!p->IsTableOrRowPar()) targets.push_back(p);
        if (targets.empty()) return;
        TParagraph* target =
            targets[static_cast<size_t>(Pick(static_cast<int32_t>(targets.size())))];
        E.Engine->SetCursorBlock(E.Body());
        E.Cursor()->SetEngine(E.Engine.get());
        E.Cursor()->CaretPar = target;
        // Keys that join paragraphs start at the paragraph's start half the
        // time, so that the first Backspace joins.
        const bool joins = Keys.find('\b') != std::string::npos;
        E.Cursor()->CaretPos = joins && Pick(2) == 0 ? 0 : Pick(target->Count() + 1);
        E.Cursor()->CaretAtLineEnd = false;
        E.Cursor()->ReadCPAttr();
        for (int32_t k = 0; k < keys && !Keys.empty(); ++k) {
            const std::string key(
                1, Keys[static_cast<size_t>(Pick(static_cast<int32_t>(Keys.size())))]);
            bool complete = false;
            try {
                E.Type(key);
                complete = E.Engine->LastInputReformat() == 3;
            } catch (const platform::Exception& x) {
                Faults.push_back("key " + std::to_string(k) + " raised " + x.Message());
                return;
            }
            if (complete) {
                const std::vector<std::string> once = LineRecordsOf(E.Body());
                try {
                    E.Engine->ReformatAll(false, false);
                } catch (const platform::Exception& x) {
                    Faults.push_back("a second full pass after key " + std::to_string(k) +
                                     " raised " + x.Message());
                    return;
                }
                CompareLines(LineRecordsOf(E.Body()), once,
                             "a second full pass after key " + std::to_string(k) + " (" +
                                 Where(E.CaretPar()) + ")",
                             Faults);
                if (!Faults.empty()) return;
            }
            TTestEditor full;
            if (!LoadPage(full, SavePage(E)) || !LayOut(full, "the typed document")) {
                Faults.push_back("key " + std::to_string(k) + ": the typed page does not load");
                return;
            }
            const size_t before = Faults.size();
            if (TreeOf(full.Body()) != TreeOf(E.Body()))
                Faults.push_back("key " + std::to_string(k) + ": the loaded tree differs");
            CompareLines(LineRecordsOf(E.Body()), LineRecordsOf(full.Body()),
                         "after key " + std::to_string(k) + " (" + Where(E.CaretPar()) + ")",
                         Faults);
            if (Faults.size() != before) return;
        }
        CheckEveryCharacterPlaced(E, "the typed document", Faults);
        CheckRowFrames(E, Faults);
    }

    // Where the keys went (the caret's paragraph: a key may have joined or
    // split the one typed into): the paragraph's place in document order, a
    // cell's or a nested paragraph's, and the partial layouts run so far.
    std::string Where(TParagraph* target) {
        if (!target) return "no caret paragraph";
        int32_t index = 0;
        for (TParagraph* p = E.Body()->GetFirstPar(); p && p != target; p = p->NextPar()) ++index;
        std::string s = "typed into paragraph " + std::to_string(index);
        if (target->HasState(kParCell)) s += ", a cell";
        if (target->Parent()) s += ", nested";
        std::string tree;
        TreeOf(target, tree);
        s += ", " + tree.substr(0, 120);
        for (const auto& [first, last] : E.PartialLayouts)
            s += ", pages " + std::to_string(first) + ".." + std::to_string(last);
        return s;
    }

    TRandomPick FPick;
};

// A run whose choices are the bytes of Data front to back (zeros once they
// are used up), as the fuzz target makes them: the number of paragraphs,
// the number of keys, then the document and the keys. Answers the faults.
inline std::vector<std::string> RunOfBytes(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto byte = [&]() -> uint32_t { return at < size ? data[at++] : 0; };
    TRandomDocumentRun run([&](uint32_t n) -> uint32_t {
        const uint32_t v = n > 256 ? byte() | byte() << 8 : byte();
        return v % n;
    });
    const int32_t paragraphs = 1 + static_cast<int32_t>(byte() % 48);
    const int32_t keys = static_cast<int32_t>(byte() % 24);
    return run.Run(paragraphs, keys);
}

}  // namespace richtext::testing
