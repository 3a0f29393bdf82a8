// The document the layout and painting benchmarks share: groups of
// formatted text paragraphs, numbered list items and tabbed lines on A4
// pages with one-inch margins, laid out by the engine's formatter.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/richtext_looks.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace bench_richtext {

using richtext::TParagraph;

inline constexpr int32_t kA4W = 11906, kA4H = 16838, kMargin = 1440;
// A group of paragraphs: five of text, three list items, two tabbed lines.
inline constexpr int32_t kGroup = 10;
inline const char16_t kWords[] =
    u"The help viewer shows the page itself as formatted rich text, with a word search "
    u"over all pages, jump links between them and rollover hints; users with edit rights "
    u"change the text in place. ";
inline const char16_t kItem[] = u"A list item that names one step of the procedure and its outcome";
inline const char16_t kTabbed[] = u"Total\tamount\t12.50\tdue";

// Groups of paragraphs for about Pages A4 pages (three groups fill two).
inline int32_t GroupsFor(int32_t pages) {
    return pages * 3 / 2;
}

// An engine's body on A4 pages with one-inch margins, and the paragraphs a
// complete pass marks as changed.
class TBenchDoc {
  public:
    TBenchDoc() : FEngine(nullptr) {
        FBody = FEngine.GetBodyBlock();
        SetA4Pages(FEngine.GetRTFData());
    }
    // A complete pass, every paragraph measured again.
    void Complete() {
        for (TParagraph* p : FParagraphs) p->State().Include(richtext::kParChanged);
        FBody->FormatPages(0, -1);
    }
    // The same, shown as a web page.
    void CompleteAsWebPage() {
        FEngine.GetRTFData()->AsWebpage.Include(
            richtext::TLXOWebPageFormatOption::lxoFormatAsWebpage);
        for (TParagraph* p : FParagraphs) p->State().Include(richtext::kParChanged);
        FBody->LayoutLines();
    }
    int32_t PageCount() const { return FBody->Pages ? FBody->Pages->Count() : 0; }
    richtext::TLXORTFDataBlock* Body() { return FBody; }
    richtext::TLXORTFEnginePaint& Engine() { return FEngine; }

  protected:
    richtext::TLXORTFEnginePaint FEngine;
    richtext::TLXORTFDataBlock* FBody = nullptr;
    std::vector<TParagraph*> FParagraphs;
};

// A body of Pages groups of paragraphs.
class TLayoutDoc : public TBenchDoc {
  public:
    explicit TLayoutDoc(int32_t pages) {
        richtext::TLXORTFDataCollection* doc = FEngine.GetRTFData();
        richtext::TLXORTFProps* props = doc->DocumentProps();
        const std::vector<uint32_t> words = LookWords(props);
        // A numbering style counting 1, 2, 3 (the name carries its number).
        richtext::TLXORTFStyleElement* list =
            props->NumberStyles()->AddStyle("NumSty_1", UINT32_MAX);
        list->TextStyle()->SetAttr(richtext::AttrCode::NumberMode, 1);
        const std::u16string text = std::u16string(kWords) + kWords;
        for (int32_t g = 0; g < GroupsFor(pages); ++g) {
            for (int32_t i = 0; i < kGroup; ++i) {
                TParagraph* p =
                    FBody->FirstPar ? FBody->AppendParagraph(nullptr) : FBody->GetFirstPar();
                if (i < 5) {
                    p->SetText(text, words[0]);
                    for (int32_t c = 0; c < p->Count(); ++c)
                        p->SetWordAt(c, words[static_cast<size_t>((c / 40 + i) % kLookCount)]);
                } else if (i < 8) {
                    p->SetText(kItem, words[0]);
                    p->SetAttr(richtext::AttrCode::NumberStyle, list->ID());
                } else {
                    p->SetText(kTabbed, words[0]);
                    p->TabAdd(2880, richtext::TTabKind::tkLeft, 0, 0);
                    p->TabAdd(5760, richtext::TTabKind::tkDecimal, 0, 0);
                    p->TabAdd(8000, richtext::TTabKind::tkRight, 0, 0);
                }
                FParagraphs.push_back(p);
            }
        }
    }
};

// The HTML that stands for the same content in Qt, sizes in pixels of 600
// dots per inch: the opening of the body, and text paragraph I of a group
// with its runs in the four looks.
inline QString QtPx(int32_t hundredths) {
    return QString::number(hundredths * 600 / 7200);
}
inline QString QtHtmlBody() {
    return "<html><body style=\"font-family:'" + QtFamily() + "'; font-size:" + QtPx(1100) +
           "px\">";
}
inline QString QtTextParagraph(int32_t i) {
    QString run[kLookCount];
    for (size_t k = 0; k < kLookCount; ++k) {
        QString style = "font-size:" + QtPx(kLooks[k].Size) + "px;";
        if (kLooks[k].Bold) style += "font-weight:bold;";
        if (kLooks[k].Italic) style += "font-style:italic;";
        run[k] = style;
    }
    const QString text = QString::fromUtf16(kWords) + QString::fromUtf16(kWords);
    QString html = "<p>";
    for (int32_t c = 0; c < text.size(); c += 40)
        html += "<span style=\"" + run[static_cast<size_t>((c / 40 + i) % kLookCount)] + "\">" +
                text.mid(c, 40).toHtmlEscaped() + "</span>";
    return html + "</p>";
}

// The layout document's content as HTML for Qt: Pages groups of five text
// paragraphs, a numbered list of three items and two tabbed lines.
inline QString QtLayoutHtml(int32_t pages) {
    QString html = QtHtmlBody();
    for (int32_t g = 0; g < GroupsFor(pages); ++g) {
        for (int32_t i = 0; i < 5; ++i) html += QtTextParagraph(i);
        html += "<ol>";
        for (int32_t i = 0; i < 3; ++i)
            html += "<li>" + QString::fromUtf16(kItem).toHtmlEscaped() + "</li>";
        html += "</ol>";
        for (int32_t i = 0; i < 2; ++i)
            html += "<p style=\"white-space:pre-wrap\">" + QString::fromUtf16(kTabbed) + "</p>";
    }
    return html + "</body></html>";
}

}  // namespace bench_richtext
