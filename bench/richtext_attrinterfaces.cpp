// The selected-text attribute interface over 10,000 paragraphs, side by side
// with Qt's QTextDocument: reading the attributes the whole selection shares
// and making it bold (one undo step in both). Reports our time, Qt's time
// and their ratio (ours / Qt's).
#include <benchmark/benchmark.h>

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/qt_compare.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using bench_qt::Clock;
using richtext::TParagraph;

// Each iteration builds a fresh pair of documents, ours and then Qt's, and times the same three
// steps on both: read the shared attributes, set bold, read again. The checks after each span
// expect a mixed size and a bold selection, so a read that finds nothing fails the run. Only our
// span is handed to the library as the iteration's time; Qt's appears through the report's
// counters.
constexpr int32_t kParagraphs = 10000;
// Both sides give the first three characters, "The", a size of their own. A line with a longer
// first word would need the loop over c and the left(3) and mid(3) splits changed together.
const char16_t kLine[] = u"The quick brown fox jumps over the lazy dog";
// Used for writing the sizes and for reading them back, so the read asks for the slot in which the
// paragraphs differ.
constexpr int32_t kCodeSize = 3;

// 10,000 body paragraphs; every second one has its first word in 12 points,
// the others in 10, all selected.
struct TAttrSetup : richtext::testing::TUndoBodySetup {
    TAttrSetup() {
        richtext::TLXOCharAttrEntry large, small;
        large.SetSlot(kCodeSize, 1200);
        small.SetSlot(kCodeSize, 1000);
        // The returned index, not the record, is what SetWordAt stores for each character, so two
        // records serve all the paragraphs.
        const uint32_t largeIndex = static_cast<uint32_t>(props.AttrCache().AddEntry(large));
        const uint32_t smallIndex = static_cast<uint32_t>(props.AttrCache().AddEntry(small));
        doc.SuspendParUndo();
        for (int32_t i = 0; i < kParagraphs; ++i) {
            // The body starts with one paragraph, so index 0 reuses it and 9,999 are appended,
            // which makes 10,000.
            TParagraph* p = i == 0 ? body->GetFirstPar() : body->AppendParagraph(nullptr);
            p->SetText(kLine, 0);
            p->EnsureCharAttrs();
            for (int32_t c = 0; c < 3; ++c) p->SetWordAt(c, i % 2 ? largeIndex : smallIndex);
            pars.push_back(p);
        }
        doc.ResumeParUndo();
        cursor.CaretPar = pars[0];
        cursor.CaretPos = 0;
        cursor.BeginSelectionAt(pars[0], 0);
        cursor.SelectTo(pars.back(), pars.back()->Count(), false);
        cursor.CaretPar = pars.back();
        cursor.CaretPos = pars.back()->Count();
    }
    std::vector<TParagraph*> pars;
};

// A new QTextDocument already holds one empty block, so a block is inserted only from the second
// line on. The rest of the line gets an empty format and so sets no size.
void FillQt(QTextDocument& doc) {
    QTextCursor cursor(&doc);
    QTextCharFormat large, small;
    large.setFontPointSize(12);
    small.setFontPointSize(10);
    const QString line = QString::fromUtf16(kLine);
    for (int32_t i = 0; i < kParagraphs; ++i) {
        if (i) cursor.insertBlock();
        cursor.insertText(line.left(3), i % 2 ? large : small);
        cursor.insertText(line.mid(3), QTextCharFormat());
    }
}

// What the whole document shares: the weight and size of the first
// fragment, kept while every other fragment agrees.
bool QtCommonBold(QTextDocument& doc, bool& sameSize) {
    // With no fragments at all the result is false, while sameSize stays true.
    bool first = true, bold = false;
    double size = 0;
    sameSize = true;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (first) {
                bold = f.fontWeight() >= QFont::Bold;
                size = f.fontPointSize();
                first = false;
            } else {
                bold = bold && f.fontWeight() >= QFont::Bold;
                // In the filled document the first fragment has 10 points and the second has no
                // size set, read as 0, so sameSize turns false there; the walk still goes on to
                // the end.
                sameSize = sameSize && f.fontPointSize() == size;
            }
        }
    }
    return bold;
}

void BM_ReadAndBoldSelection10000(benchmark::State& state) {
    bench_qt::EnsureQtApplication();
    double ours = 0, qt = 0;
    for (auto _ : state) {
        {
            // Bolding changes the document, so it can't be reused. The inner scope frees it after
            // the clock has stopped and before Qt's half begins.
            TAttrSetup s;
            richtext::TLXOSelectedTextAttrInterface* sel = s.cursor.SelectedTextAttrs();
            const auto start = Clock::now();
            sel->ReadAttrs(true);
            int32_t size = 0;
            const bool sharedSize = sel->GetAttr(kCodeSize, size);
            sel->IncludeStyle(0);
            uint16_t styles = 0;
            // Style number 0 shows up as bit 0 of the mask, hence the test with 1.
            const bool bold = sel->GetStyles(styles) && (styles & 1) != 0;
            const auto end = Clock::now();
            if (sharedSize || !bold) state.SkipWithError("the selection was not read or not bold");
            ours += bench_qt::Seconds(start, end);
            state.SetIterationTime(bench_qt::Seconds(start, end));
        }
        {
            QTextDocument doc;
            FillQt(doc);
            doc.setUndoRedoEnabled(true);
            // Drops what filling may have recorded, so the merge starts with an empty undo
            // history.
            doc.clearUndoRedoStacks();
            QTextCursor cursor(&doc);
            const auto start = Clock::now();
            cursor.select(QTextCursor::Document);
            bool sameSize = true;
            QtCommonBold(doc, sameSize);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            // Merging sets only the weight; the differing sizes stay as they were.
            cursor.mergeCharFormat(bold);
            bool ignored = true;
            const bool allBold = QtCommonBold(doc, ignored);
            const auto end = Clock::now();
            if (sameSize || !allBold)
                state.SkipWithError("Qt's selection was not read or not bold");
            qt += bench_qt::Seconds(start, end);
        }
    }
    bench_qt::Report(state, ours, qt);
}
// Manual time needs SetIterationTime in each iteration. The fixed count also bounds the document
// building, which that time leaves out.
BENCHMARK(BM_ReadAndBoldSelection10000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
