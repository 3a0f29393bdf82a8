// The document of about twenty printed pages (formatted text, lists,
// tables, links, an embedded object) that the format benchmarks load, save
// and write, and the same content as HTML for Qt's document.
#pragma once

#include <cstdint>
#include <string>

#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_objects.h"
#include "tests/support/richtext_undo_document.h"

namespace bench_pages {

// Builds one fixed document in two forms in a single pass: the steps that fill the body sit beside
// ones that append the matching markup to a string, which is returned. The counts below drive both
// forms, while literal texts such as the heading are written out twice and have to be edited in
// both places. Each section gets a heading, six text paragraphs, six list items and a table of 24
// cells, and one picture paragraph closes the document.
constexpr int32_t kSections = 20;  // one printed page each
constexpr int32_t kTextParagraphs = 6;
constexpr int32_t kListItems = 6;
constexpr int32_t kRows = 6;
constexpr int32_t kColumns = 4;
// The HTML gets this text one char per char16_t and without escaping, so it has to stay plain
// ASCII with no markup characters. It also needs at least 39 characters, because substr throws
// when its start lies past the end.
const char16_t kWords[] =
    u"The help system stores every page in its own format; this paragraph carries "
    u"ordinary running text with a few words set in bold so that runs change now "
    u"and then, as they do in real pages of a manual.";

// Fills the body with the page content and answers the same content as HTML.
inline std::string BuildDocument(richtext::testing::TUndoBodySetup& s) {
    richtext::TLXOCharAttrEntry bold;
    bold.SetSlot(richtext::AttrCode::CharStyleMask, 1);
    bold.SetSlot(richtext::AttrCode::CharStyleON, 1);
    const uint32_t boldIndex = static_cast<uint32_t>(s.props.AttrCache().AddEntry(bold));
    const std::u16string words(kWords);
    const std::string ascii(words.begin(), words.end());
    std::string html = "<html><body>";
    // The matching EnableUndo stands just before the return, so an early return added in between
    // would leave undo off for the caller.
    s.doc.DisableUndo();
    richtext::TParagraph* last = s.body->GetFirstPar();
    auto add = [&](const std::u16string& text) {
        richtext::TParagraph* p = s.body->AppendParagraph(nullptr);
        p->SetText(text, 0);
        last = p;
        return p;
    };
    for (int32_t section = 0; section < kSections; ++section) {
        richtext::TParagraph* heading = add(u"Section heading");
        heading->SetAttr(richtext::AttrCode::SpaceBefore, 240);
        html += "<h2>Section heading</h2>";
        for (int32_t i = 0; i < kTextParagraphs; ++i) {
            richtext::TParagraph* p = add(words);
            // Characters 4 to 19, "help system stor", become bold. They lie before the insert
            // positions 30 and 40, so the link objects do not shift them.
            for (int32_t k = 4; k < 20; ++k) p->SetWordAt(k, boldIndex);
            richtext::TLXOTextObj* open =
                p->InsertNewObject(30, richtext::TLXOTextObjType::lxoobjHyperlink, 0, false, true);
            open->SetSource("http://example.com/page.html");
            richtext::TLXOTextObj* close =
                p->InsertNewObject(40, richtext::TLXOTextObjType::lxoobjHyperlink, 0, true, true);
            // One tag is taken per link and copied, so both ends carry the same value.
            open->SetTag(richtext::NewPairTag());
            close->SetTag(open->Tag);
            // The slices start at 0, 4, 20, 29 and 39 without a gap, so the HTML holds the whole
            // text once.
            html += "<p>" + ascii.substr(0, 4) + "<b>" + ascii.substr(4, 16) + "</b>" +
                    ascii.substr(20, 9) + "<a href=\"http://example.com/page.html\">" +
                    ascii.substr(29, 10) + "</a>" + ascii.substr(39) + "</p>";
        }
        html += "<ul>";
        for (int32_t i = 0; i < kListItems; ++i) {
            richtext::TParagraph* item = add(u"A list item of the page");
            item->SetParType(richtext::kParTypeListItem);
            html += "<li>A list item of the page</li>";
        }
        html += "</ul><table>";
        richtext::TParagraph* table = richtext::TParagraph::CreateTable(last);
        for (int32_t r = 0; r < kRows; ++r) {
            richtext::TLXOTableRowStyle* row = table->BeginRow(nullptr, true);
            html += "<tr>";
            for (int32_t c = 0; c < kColumns; ++c) {
                row->AddCell()->SetText(u"cell text", 0);
                html += "<td>cell text</td>";
            }
            richtext::TParagraph::EndRow(row);
            html += "</tr>";
        }
        html += "</table>";
        last = table;
    }
    richtext::TParagraph* pictured = add(u"Picture:");
    richtext::TLXOTextObj* picture = pictured->InsertNewObject(
        pictured->Count(), richtext::TLXOTextObjType::lxoobjImage, 0, false, false);
    auto* image = new richtext::testing::TTestObject(&s.doc);
    // 1440 twips are one inch, the 96 pixels given in the HTML.
    image->WidthTW = 1440;
    image->HeightTW = 1440;
    picture->SetObject(image);
    html += "<p>Picture:<img src=\"picture.png\" width=96 height=96></p></body></html>";
    s.doc.EnableUndo();
    return html;
}

}  // namespace bench_pages
