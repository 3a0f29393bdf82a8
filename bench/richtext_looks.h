// Shared pieces of the rich-text benchmarks that run beside Qt: the set-up
// of Qt, the graphics backend and the model, the four looks of formatted
// text as attribute words of a document, and the Qt family of the face the
// documents name.
#pragma once

#include <QFontDatabase>
#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/qt_compare.h"
#include "platform/graphics/fontfiles.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "richtext/layout/startup.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/startup.h"

namespace bench_richtext {

// The runs of formatted text: plain, bold, italic, bold italic, at 11 and
// 14 points.
struct TRunLook {
    bool Bold;
    bool Italic;
    int32_t Size;  // hundredths of a point
};
inline constexpr TRunLook kLooks[] = {
    {false, false, 1100}, {true, false, 1100}, {false, true, 1100}, {true, true, 1400}};
inline constexpr size_t kLookCount = sizeof(kLooks) / sizeof(kLooks[0]);

// Qt, the Qt graphics backend and the model, once per program.
inline void Prepare() {
    static const bool ready = [] {
        bench_qt::EnsureQtApplication();
        platform::InstallQtGraphics();
        richtext::StartupRichTextModel();
        richtext::StartupRichTextLayout();
        return true;
    }();
    (void)ready;
}

// The attribute word of every look in the document properties' table.
inline std::vector<uint32_t> LookWords(richtext::TLXORTFProps* props) {
    std::vector<uint32_t> words;
    for (const TRunLook& look : kLooks) {
        richtext::TLXOCharAttrEntry e;
        e.SetSlot(richtext::AttrCode::CharFont, 0);
        e.SetSlot(richtext::AttrCode::CharFontSize, static_cast<uint16_t>(look.Size));
        const uint16_t bits = (look.Bold ? 1 : 0) | (look.Italic ? 2 : 0);
        if (bits) {
            e.SetSlot(richtext::AttrCode::CharStyleMask, bits);
            e.SetSlot(richtext::AttrCode::CharStyleON, bits);
        }
        words.push_back(static_cast<uint32_t>(props->AttrCache().AddEntry(e)));
    }
    return words;
}

// A document on A4 pages with one-inch margins (twips).
inline void SetA4Pages(richtext::TLXORTFDataCollection* doc) {
    constexpr int32_t kWidth = 11906, kHeight = 16838, kMargin = 1440;
    richtext::TTextHeader* h = doc->Header();
    h->SetPageWidth(kWidth);
    h->SetPageHeight(kHeight);
    h->SetLeftMargin(kMargin);
    h->SetRightMargin(kMargin);
    h->SetTopMargin(kMargin);
    h->SetBottomMargin(kMargin);
}

// The Qt family of the face the documents' "Arial" maps to. Its bold,
// italic and bold italic files are registered too, so that Qt draws the
// same faces the engine draws rather than making them up or finding others.
inline QString QtFamily() {
    static const int id = [] {
        const platform::TFontFace& face = platform::FontFaceFor("Arial");
        const int regular = QFontDatabase::addApplicationFont(
            QString::fromStdString(platform::FontFilePath(face, false, false)));
        for (const auto& [bold, italic] : {std::pair{true, false}, {false, true}, {true, true}})
            QFontDatabase::addApplicationFont(
                QString::fromStdString(platform::FontFilePath(face, bold, italic)));
        return regular;
    }();
    return QFontDatabase::applicationFontFamilies(id).value(0);
}

// The tables of the layout benchmark: 200 rows of three cells under one
// repeated header row; every 20th row's first cell is merged over three
// rows, and every 50th row's last cell holds a nested table of two by two.
inline constexpr int32_t kTableRows = 200;
inline constexpr int32_t kTableCols = 3;
inline bool MergeStartsAt(int32_t row) {
    return row % 20 == 1;
}
inline bool MergeContinuesAt(int32_t row) {
    return row % 20 == 2 || row % 20 == 3;
}
inline bool NestedTableAt(int32_t row) {
    return row % 50 == 25;
}
// The text of a cell (row 0 is the header row).
inline std::u16string TableCellText(int32_t row, int32_t col) {
    if (row == 0) return col == 0 ? u"Topic" : col == 1 ? u"Description" : u"Page";
    if (col == 1) return u"A short description of the help topic and where it applies";
    return u"Entry " + std::u16string(1, static_cast<char16_t>(u'0' + row % 10));
}

}  // namespace bench_richtext
