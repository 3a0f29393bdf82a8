// Shared pieces of the benchmarks that drive a shown editor: the engines
// started once, a help page of about 50 pages as the editor's text and as
// HTML for Qt's QTextEdit, and the delivery of what waits in the queue.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/editorenv.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"

namespace bench_editor {

// The user interface and the rich-text engines, started once for the
// program.
inline void StartEngines() {
    static bool started = false;
    if (started) return;
    platform::TUiDriver::Start();
    richtext::StartupRichTextModel();
    richtext::StartupRichTextLayout();
    richtext::StartupRichTextFormats();
    richtext::StartupRichTextEditor();
    started = true;
}

struct TLongDocument {
    std::string Text;
    std::string Html;
};

// Paragraphs of a long help page, as text for the editor and as HTML.
inline TLongDocument MakeLongDocument(int32_t paragraphs) {
    TLongDocument doc;
    doc.Html = "<html><body>";
    for (int32_t i = 0; i < paragraphs; ++i) {
        const std::string line = "Paragraph " + std::to_string(i) +
                                 " of a long help page, with words that wrap over the line.";
        doc.Text += line + "\r";
        doc.Html += "<p>" + line + "</p>";
    }
    doc.Html += "</body></html>";
    return doc;
}

// The same paragraphs with a table of four rows of three cells after
// every tenth, as HTML only (the editor reads it as HTML).
inline TLongDocument MakeTableDocument(int32_t paragraphs) {
    TLongDocument doc;
    doc.Html = "<html><body>";
    for (int32_t i = 0; i < paragraphs; ++i) {
        doc.Html += "<p>Paragraph " + std::to_string(i) +
                    " of a long help page, with words that wrap over the line.</p>";
        if (i % 10 != 9) continue;
        doc.Html += "<table border=\"1\">";
        for (int32_t r = 0; r < 4; ++r) {
            doc.Html += "<tr>";
            for (int32_t c = 0; c < 3; ++c)
                doc.Html += "<td>Cell " + std::to_string(r) + "." + std::to_string(c) +
                            " of table " + std::to_string(i / 10) + "</td>";
            doc.Html += "</tr>";
        }
        doc.Html += "</table>";
    }
    doc.Html += "</body></html>";
    return doc;
}

// 2500 paragraphs (50 lay out on a page, so about 50 pages), made once.
inline const TLongDocument& LongDocument() {
    static const TLongDocument doc = MakeLongDocument(50 * 50);
    return doc;
}

// Delivers what waits, twice (work posted while handling included).
inline void Settle() {
    platform::Application().ProcessMessages();
    platform::Application().ProcessMessages();
}

}  // namespace bench_editor
