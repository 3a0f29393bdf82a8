// The generator of a large HTML page as browsers save them: a head with a
// style sheet of class rules, sections of headings and paragraphs, nested
// lists, many spans with style attributes, entities and character
// references, links, bold and italic runs, and tables with pixel and
// percentage widths, row and column spans, borders and a table nested in a
// cell. The same seed always gives the same page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench_html {

// A page of at least Bytes bytes.
inline std::string GeneratePage(size_t bytes) {
    static const char* const kWords[] = {"garden",  "seed",  "water", "spring", "tomato",  "bean",
                                         "compost", "shade", "sun",   "frost",  "harvest", "leaf",
                                         "soil",    "root",  "bloom", "hedge"};
    static const char* const kEntities[] = {"&amp;",  "&eacute;", "&nbsp;", "&ndash;",
                                            "&#233;", "&#x20AC;", "&quot;", "&lt;"};
    static const char* const kColors[] = {"#1f4e79", "red", "#800080", "green", "navy"};
    uint32_t state = 12345;
    const auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Generated garden notes</title>\n<style>\n"
        "body { font-family: Arial; font-size: 11pt }\n"
        ".note { color: green; font-style: italic }\n"
        "p.warn { color: red; font-weight: bold }\n"
        ".small { font-size: 9pt }\n</style>\n</head>\n<body>\n";
    const auto sentence = [&](std::string& out, int words) {
        for (int w = 0; w < words; ++w) {
            if (w > 0) out += ' ';
            switch (next(12)) {
                case 0:
                    out += std::string("<span style=\"color: ") + kColors[next(5)] +
                           "; font-size: 10pt\">" + kWords[next(16)] + "</span>";
                    break;
                case 1:
                    out += kEntities[next(8)];
                    break;
                case 2:
                    out += std::string("<b>") + kWords[next(16)] + "</b>";
                    break;
                case 3:
                    out += std::string("<i>") + kWords[next(16)] + "</i>";
                    break;
                case 4:
                    out += std::string("<a href=\"https://example.org/") + kWords[next(16)] +
                           "?a=1&amp;b=2\">" + kWords[next(16)] + "</a>";
                    break;
                case 5:
                    out += std::string("<span class=\"small\">") + kWords[next(16)] + "</span>";
                    break;
                default:
                    out += kWords[next(16)];
                    break;
            }
        }
        out += ".";
    };
    int section = 0;
    while (page.size() < bytes) {
        page += "<h2>Section " + std::to_string(++section) + "</h2>\n";
        for (int p = 0; p < 3; ++p) {
            page += next(4) == 0 ? "<p class=\"note\">" : "<p style=\"margin-left: 0.5in\">";
            sentence(page, 20 + static_cast<int>(next(20)));
            page += "</p>\n";
        }
        page += "<ul>\n";
        for (int i = 0; i < 4; ++i) {
            page += "<li>";
            sentence(page, 6);
            if (i == 1) {
                page += "\n  <ol type=\"a\">\n";
                for (int j = 0; j < 3; ++j) {
                    page += "  <li>";
                    sentence(page, 5);
                    page += "</li>\n";
                }
                page += "  </ol>\n";
            }
            page += "</li>\n";
        }
        page += "</ul>\n";
        // A table of four rows: a header row, a cell spanning two rows, one
        // spanning two columns, and a nested table in the last row.
        page += section % 2 == 0 ? "<table border=\"1\" width=\"90%\" cellpadding=\"3\">\n"
                                 : "<table width=\"600\" cellspacing=\"0\">\n";
        page +=
            "<thead><tr><th width=\"120\">Bed</th><th width=\"240\">Plants</th>"
            "<th>Notes</th></tr></thead>\n<tbody>\n";
        page += "<tr><td rowspan=\"2\">";
        sentence(page, 2);
        page += "</td><td>";
        sentence(page, 4);
        page += "</td><td>";
        sentence(page, 6);
        page += "</td></tr>\n<tr><td colspan=\"2\">";
        sentence(page, 8);
        page += "</td></tr>\n<tr><td>";
        sentence(page, 3);
        page += "</td><td colspan=\"2\"><table border=\"1\"><tr><td>";
        sentence(page, 3);
        page += "</td><td>";
        sentence(page, 3);
        page += "</td></tr></table></td></tr>\n</tbody>\n</table>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace bench_html
