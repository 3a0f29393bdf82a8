// The editor's loading, saving and inserting: the help page round trip in
// the native format, files by extension and explicit format, insert and
// replace, the overwrite question, failures that leave files and the
// document as they were, the listener states; emptying, copies of another
// editor, and undo and redo step by step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "platform/ui/application.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/startup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace loadsave_test {
namespace {

using testing::BodyText;
using testing::TEditorForm;

std::string SourceDir() {
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/richtext/editor/tests/"));
}
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
std::string FixturePage() {
    return ReadFile(SourceDir() + "/richtext/formats/tests/golden/fixture.lrx");
}

// A temporary folder removed with its files at the end.
class TTempFolder {
  public:
    TTempFolder() {
        std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           std::string("/editload_XXXXXX");
        Path = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TTempFolder() {
        if (!Path.empty()) (void)std::system(("rm -rf '" + Path + "'").c_str());
    }
    std::string File(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

// Records the listener states an editor sends.
struct TListener {
    explicit TListener(TLXOCustomRtfEdit& e) : links(nullptr) {
        links.Add()->SetEditBox(&e);
        links.OnStateChange = [this](platform::TPersistent*, TLXOCustomRtfEdit*, int32_t code) {
            if (code != 6) states.push_back(code);
        };
    }
    TLXOEditBoxLinkCollection links;
    std::vector<int32_t> states;
};

TEST(EditorLoading, TheHelpPageRoundTripInAFormAndOffScreen) {
    const std::string page = FixturePage();
    ASSERT_FALSE(page.empty());
    TEditorForm f;
    std::unique_ptr<TLXOCustomRtfEdit> offscreen = TLXOCustomRtfEdit::CreateOffscreen();
    for (TLXOCustomRtfEdit* e : {static_cast<TLXOCustomRtfEdit*>(f.Editor), offscreen.get()}) {
        SCOPED_TRACE(e == offscreen.get() ? "off-screen" : "in a form");
        e->InputString("Something shown before");
        // The viewer's page switch, twice: the second page replaces the first.
        for (int round = 0; round < 2; ++round) {
            e->ClearEx(false, false, false);
            ASSERT_TRUE(e->InsertText(page, "AUTO", false));
            TEditorForm::Settle();
            std::string saved;
            ASSERT_TRUE(e->SaveToString("LRX", false, saved, false));
            EXPECT_EQ(saved, page);
        }
    }
    // The page shows in the window.
    EXPECT_GE(f.Engine().GetPageCount(), 1);
    testing::SavePng(*f.Grab(), "/tmp/editload-helppage.png");
}

TEST(EditorLoading, InsertTextSniffsAndInsertsAtTheCaretAndSetAsStringReplaces) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    e.InputString("abc\rdef");
    e.SetCPPosition(2);
    // Plain text sniffed by content, inserted at the caret.
    ASSERT_TRUE(e.InsertText("XY", "", false));
    EXPECT_EQ(BodyText<std::string>(e), "abXYc|def");
    EXPECT_EQ(e.GetCPPosition(), 4);
    // The native page inserted at the caret keeps what was there.
    const std::string page = FixturePage();
    ASSERT_TRUE(e.InsertText(page, "", false));
    EXPECT_EQ(BodyText<std::string>(e).substr(0, 4), "abXY");
    EXPECT_NE(BodyText<std::string>(e).find("def"), std::string::npos);
    // A selection is replaced by what is inserted.
    e.SetAsString("one two three");
    EXPECT_EQ(BodyText<std::string>(e), "one two three");
    e.SetSelPosLen(4, 3, false);
    e.InsertStringAuto("2");
    EXPECT_EQ(BodyText<std::string>(e), "one 2 three");
    // Replacing everything through InsertText.
    ASSERT_TRUE(e.InsertText("fresh", "ANSI", true));
    EXPECT_EQ(BodyText<std::string>(e), "fresh");
    std::string plain;
    e.GetPlainText(plain);
    EXPECT_EQ(plain.substr(0, 5), "fresh");
}

TEST(EditorLoading, LoadFromStreamInsertsIntoTextReplacesWhenClearedAndTakesAFileNameAsFormat) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    TListener listener(e);
    e.SetAsString("first");
    e.SetCPPosition(5);
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 second\\par}";
    struct TCase {
        const char* format;
        bool clearFirst;
        const char* text;
    };
    const TCase kCases[] = {
        {"/some/folder/page.rtf", false, "firstsecond"},
        {"C:\\pages\\page.RTF", true, "second"},
        {"AUTO", false, "secondsecond"},
        {"RTF", true, "second"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.format);
        platform::TStringStream stream(rtf);
        e.SetCPPosition(1000000);
        listener.states.clear();
        ASSERT_TRUE(e.LoadFromStream(stream, c.format, c.clearFirst));
        EXPECT_EQ(BodyText<std::string>(e).substr(0, std::string(c.text).size()), c.text);
        // A load is framed by 2 and 3; clearing first by 0 and 1 before.
        const std::vector<int32_t> expected =
            c.clearFirst ? std::vector<int32_t>{0, 1, 2, 3} : std::vector<int32_t>{2, 3};
        EXPECT_EQ(listener.states, expected);
    }
    // A save of the whole text is framed by 4 and 5.
    listener.states.clear();
    std::string saved;
    ASSERT_TRUE(e.SaveToString("ANSI", false, saved, false));
    EXPECT_EQ(listener.states, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(saved.substr(0, 6), "second");
    // Saving the selection sends none.
    listener.states.clear();
    e.SetSelPosLen(0, 3, false);
    ASSERT_TRUE(e.SaveToString("ANSI", true, saved, false));
    EXPECT_EQ(saved, "sec");
    EXPECT_TRUE(listener.states.empty());
}

TEST(EditorFiles, FormatsByExtensionOrExplicitlyAndTheLastFileName) {
    TTempFolder dir;
    ASSERT_FALSE(dir.Path.empty());
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    e.SetAsString("Saved text");
    int32_t nameChanges = 0;
    e.OnChangeLastFileName = [&](platform::TObject* sender) {
        EXPECT_EQ(sender, &e);
        ++nameChanges;
    };
    struct TCase {
        const char* name;
        const char* format;
        const char* starts;
    };
    const TCase kCases[] = {
        {"page.lrx", "", "<!Lettrix"},        // the native format by extension
        {"page.txt", "", "Saved text"},       // plain text by extension
        {"second.lrx", "AUTO", "<!Lettrix"},  // "AUTO" is the extension too
        {"other.txt", "LRX", "<!Lettrix"},    // an explicit format wins
        {"page.htm", "", "<html>"},           // HTML by extension
        {"page.HTML", "auto", "<html>"},      // in any case
        {"rtf.htm", "RTF", "{\\rtf"},         // RTF whatever the extension
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        e.ClearPendingUpdates();
        ASSERT_TRUE(e.SaveToFile(path, false, c.format));
        const std::string bytes = ReadFile(path);
        const size_t start = bytes.find_first_not_of(" \t\r\n");
        ASSERT_NE(start, std::string::npos);
        EXPECT_EQ(bytes.compare(start, std::string(c.starts).size(), c.starts), 0) << bytes;
        EXPECT_EQ(e.GetLastFileName(), path);
        EXPECT_EQ(e.LastFolder(), dir.Path);
        EXPECT_TRUE(e.IsUpdatePending(UpdateCode::LastFileNameChanged));
    }
    EXPECT_EQ(nameChanges, 7);
    // The same name again is no change.
    e.SaveToFile(dir.File("rtf.htm"), false, "RTF");
    EXPECT_EQ(nameChanges, 7);
    // Saving the selection leaves the last file name alone.
    e.SetSelPosLen(0, 5, false);
    ASSERT_TRUE(e.SaveToFile(dir.File("sel.txt"), true, ""));
    EXPECT_EQ(ReadFile(dir.File("sel.txt")), "Saved");
    EXPECT_EQ(e.GetLastFileName(), dir.File("rtf.htm"));

    // Loading: into an empty document the file replaces it and names it;
    // into a document with text it is inserted and the name stays.
    TEditorForm g;
    TLXOCustomRtfEdit& r = *g.Editor;
    ASSERT_TRUE(r.LoadFromFile(dir.File("page.lrx"), true, ""));
    EXPECT_EQ(BodyText<std::string>(r), "Saved text");
    EXPECT_EQ(r.GetLastFileName(), dir.File("page.lrx"));
    r.SetCPPosition(5);
    ASSERT_TRUE(r.LoadFromFile(dir.File("page.txt"), false, ""));
    EXPECT_EQ(BodyText<std::string>(r), "SavedSaved text text");
    EXPECT_EQ(r.GetLastFileName(), dir.File("page.lrx"));
}

// The attributes of a paragraph's characters, one letter each: "b" bold,
// "-" plain.
std::string BoldMap(TParagraph* par) {
    constexpr uint16_t kBold = 1u << static_cast<int>(TOneWrtStyle::afsBold);
    std::string map;
    for (int32_t i = 0; i < par->Count(); ++i) map += par->CharHasStyle(i, kBold) ? 'b' : '-';
    return map;
}

TEST(EditorFiles, HTMLPagesAreWrittenAndReadByExtensionSniffOrName) {
    TTempFolder dir;
    ASSERT_FALSE(dir.Path.empty());
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    e.SetAsString("A bold word & more");
    e.SetSelPosLen(2, 4, false);
    e.GetSelectedTextAttr()->IncludeStyle(static_cast<int32_t>(TOneWrtStyle::afsBold));
    const std::string bold = "--bbbb------------";
    ASSERT_EQ(BoldMap(e.GetBodyBlock()->GetFirstPar()), bold);
    const std::string path = dir.File("page.htm");
    ASSERT_TRUE(e.SaveToFile(path, false, ""));
    const std::string html = ReadFile(path);
    EXPECT_EQ(html.compare(0, 6, "<html>"), 0) << html;
    EXPECT_NE(html.find("&amp;"), std::string::npos) << html;

    // Read back: by content ("AUTO"), by the format "HTML", by the file
    // name as format, and inserted at the caret of a text.
    struct TCase {
        const char* how;
        const char* format;
        const char* text;
        const char* map;
    };
    const TCase kCases[] = {
        {"file", "", "A bold word & more", "--bbbb------------"},
        {"file", "HTML", "A bold word & more", "--bbbb------------"},
        {"stream", "/pages/page.htm", "A bold word & more", "--bbbb------------"},
        {"insert", "", "xA bold word & morey", "---bbbb-------------"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.format);
        TEditorForm g;
        TLXOCustomRtfEdit& r = *g.Editor;
        const std::string how = c.how;
        if (how == "file") {
            ASSERT_TRUE(r.LoadFromFile(path, true, c.format));
            EXPECT_EQ(r.GetLastFileName(), path);
        } else if (how == "stream") {
            platform::TStringStream stream(html);
            ASSERT_TRUE(r.LoadFromStream(stream, c.format, true));
        } else {
            r.SetAsString("xy");
            r.SetCPPosition(1);
            ASSERT_TRUE(r.InsertText(html, c.format, false));
        }
        TEditorForm::Settle();
        EXPECT_EQ(BodyText<std::string>(r), c.text);
        EXPECT_EQ(BoldMap(r.GetBodyBlock()->GetFirstPar()), c.map);
        // Written again as HTML it is the same page.
        if (how != "insert") {
            std::string again;
            ASSERT_TRUE(r.SaveToString("HTML", false, again, false));
            EXPECT_EQ(again, html);
        }
    }
}

// An HTML page as a new user tries it: headings drawn at their sizes and
// all at the text's left edge, inline code inside its list item, a table
// without a width inside the text area, a class rule's colours shown. The
// window's grab is written to html-page.png in the work folder.
TEST(EditorFiles, AnHTMLPageShowsAsABrowserLaysItOut) {
    const std::string html =
        "<html><head><title>Trial</title>\n"
        "<style>p.note { background-color: #ffffcc; border: 1px solid #999999; "
        "margin-left: 20px; color: #333366; }</style>\n"
        "</head><body>\n"
        "<h1>Getting started</h1>\n"
        "<p style=\"color: #800000; font-size: 14pt\">A styled paragraph.</p>\n"
        "<p class=\"note\">A note with a background and a border.</p>\n"
        "<ul><li>first item</li><li>second item with <code>code</code></li></ul>\n"
        "<ol><li>one</li><li>two</li></ol>\n"
        "<table border=\"1\"><tr><th colspan=\"2\">Header across two columns</th></tr>\n"
        "<tr><td>a left cell with a fair amount of text in it, enough to fill a line of "
        "the page on its own and more</td><td>a right cell with a fair amount of text in "
        "it as well, long enough to fill a line of the page on its own</td></tr></table>\n"
        "<pre>line one\nline two</pre>\n"
        "<h2>Second heading</h2>\n"
        "<p>Body text after the second heading.</p>\n"
        "</body></html>\n";
    TEditorForm f(1000, 700);
    TLXOCustomRtfEdit& e = *f.Editor;
    platform::TStringStream stream(html);
    ASSERT_TRUE(e.LoadFromStream(stream, "HTML", true));
    TEditorForm::Settle();
    EXPECT_TRUE(testing::SavePng(*f.Grab(), "html-page.png"));

    std::vector<TParagraph*> pars;
    for (TParagraph* p = e.GetBodyBlock()->GetFirstPar(); p; p = p->Next()) pars.push_back(p);
    std::vector<std::u16string> texts;
    for (TParagraph* p : pars) texts.push_back(p->GetPlainText());
    const auto find = [&](const std::u16string& text) -> TParagraph* {
        for (size_t i = 0; i < pars.size(); ++i)
            if (texts[i] == text) return pars[i];
        ADD_FAILURE() << "no paragraph of its own";
        return nullptr;
    };
    TParagraph* h1 = find(u"Getting started");
    TParagraph* item = find(u"second item with code");
    TParagraph* h2 = find(u"Second heading");
    TParagraph* body = find(u"Body text after the second heading.");
    TParagraph* note = find(u"A note with a background and a border.");
    ASSERT_TRUE(h1 && item && h2 && body && note);
    TParagraph* table = nullptr;
    for (TParagraph* p : pars)
        if (p->ParType() == kParTypeTable) table = p;
    ASSERT_NE(table, nullptr);

    // Headings: 24 and 18 points bold against the body's 9 (the mean
    // width of a character).
    const auto charWidth = [&](TParagraph* p) {
        return static_cast<double>(testing::PointAt(f, p, p->Count()).X -
                                   testing::PointAt(f, p, 0).X) /
               p->Count();
    };
    EXPECT_GT(charWidth(h1), 2 * charWidth(body));
    EXPECT_GT(charWidth(h2), 1.5 * charWidth(body));
    EXPECT_GT(charWidth(h1), charWidth(h2));
    const platform::TPoint left = testing::PointAt(f, h1, 0);
    EXPECT_EQ(testing::PointAt(f, h2, 0).X, left.X);
    EXPECT_EQ(testing::PointAt(f, body, 0).X, left.X);
    // "code" on the line of "second item with".
    EXPECT_EQ(testing::PointAt(f, item, 17).Y, testing::PointAt(f, item, 0).Y);
    // Every line of every cell ends inside the text area.
    TTextHeader* page = e.GetDataCollection()->Header();
    const int32_t textWidth = page->PageWidth() - page->LeftMargin() - page->RightMargin();
    const int32_t right = left.X + TwipsToDevice(textWidth, ScreenResolution());
    for (TParagraph* row = table->FirstChild(); row; row = row->Next())
        for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next()) {
            if (cell->Count() == 0) continue;
            SCOPED_TRACE(std::string(cell->GetAnsiText(1252)));
            EXPECT_LE(testing::PointAt(f, cell, cell->Count()).X, right);
        }
    // The note's class rule: its colour and background are the style's.
    TLXORTFStyleCollection* sheet = e.GetDataCollection()->DocumentProps()->StyleSheet();
    EXPECT_EQ(note->StyleID(), sheet->FindIDByTextStyle(sheet->FindTextStyle(
                                   "p.note", "", TLXORTFStyleCollection::kAnyUser)));
    EXPECT_GT(testing::PointAt(f, note, 0).X, left.X);
}

TEST(EditorFiles, AnEmptyDocumentTakesTheFilesPageSetupUnlessIgnorePageSize) {
    TTempFolder dir;
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    e.SetAsString("Wide page");
    e.GetDataCollection()->Header()->SetPageWidth(20000);
    ASSERT_TRUE(e.SaveToFile(dir.File("wide.lrx"), false, ""));
    struct TCase {
        const char* format;
        int32_t width;
    };
    const TCase kCases[] = {{"", 20000}, {"LRX-ignorepagesize", 11000}};
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.format);
        TEditorForm g;
        TLXOCustomRtfEdit& r = *g.Editor;
        r.GetDataCollection()->Header()->SetPageWidth(11000);
        ASSERT_TRUE(r.LoadFromFile(dir.File("wide.lrx"), false, c.format));
        EXPECT_EQ(BodyText<std::string>(r), "Wide page");
        EXPECT_EQ(r.GetDataCollection()->Header()->PageWidth(), c.width);
    }
}

TEST(EditorFiles, RefusalsAndFailuresLeaveTheFileAndTheEditorAsTheyWere) {
    TTempFolder dir;
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    e.SetAsString("New text");
    const std::string path = dir.File("kept.txt");
    WriteFile(path, "Old content");
    std::vector<std::string> asked;
    e.BeforeOverwriteFile = [&](platform::TObject*, const std::string& name,
                                const std::string& format, TLXOSaveToFileState state, bool& abort) {
        asked.push_back(name + " " + format + " " + std::to_string(static_cast<int>(state)));
        abort = true;
    };
    EXPECT_FALSE(e.SaveToFile(path, false, "ANSI"));
    EXPECT_FALSE(e.SaveToFile(path, true, ""));
    EXPECT_EQ(ReadFile(path), "Old content");
    EXPECT_EQ(asked, (std::vector<std::string>{path + " ANSI 0", path + "  1"}));
    // A file that does not exist yet is not asked about.
    ASSERT_TRUE(e.SaveToFile(dir.File("new.txt"), false, ""));
    EXPECT_EQ(asked.size(), 2u);
    e.BeforeOverwriteFile = nullptr;

    // No writer for the extension: false, the old file as it was, no name.
    const std::string odd = dir.File("kept.zzq");
    WriteFile(odd, "Old odd content");
    const std::string lastName = e.GetLastFileName();
    EXPECT_FALSE(e.SaveToFile(odd, false, ""));
    EXPECT_EQ(ReadFile(odd), "Old odd content");
    EXPECT_EQ(e.GetLastFileName(), lastName);
    // A folder that does not exist: the platform's create error.
    EXPECT_THROW(e.SaveToFile(dir.File("none/x.txt"), false, ""), platform::EFCreateError);
    EXPECT_EQ(e.GetDataCollection()->FileName, "");
    // No temporary files are left behind.
    EXPECT_EQ(std::system(("test $(ls '" + dir.Path + "' | wc -l) -eq 3").c_str()), 0);

    // A missing file: the platform's open error, cursor and text unchanged.
    platform::Screen().SetCursor(platform::crDefault);
    try {
        e.LoadFromFile(dir.File("missing.lrx"), true, "");
        ADD_FAILURE() << "no error";
    } catch (const platform::EFOpenError& x) {
        EXPECT_NE(std::string(x.what()).find("missing.lrx"), std::string::npos);
    }
    EXPECT_EQ(platform::Screen().Cursor(), platform::crDefault);
    EXPECT_EQ(BodyText<std::string>(e), "New text");
    EXPECT_EQ(e.GetLastFileName(), lastName);
    // The editor goes on working.
    e.SetCPPosition(3);
    e.InputString("!");
    EXPECT_EQ(BodyText<std::string>(e), "New! text");
}

TEST(EditorFiles, DamagedAndForeignInputGivesFalseOrAnErrorAndTheEditorStaysUsable) {
    TTempFolder dir;
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    const std::string page = FixturePage();
    const std::vector<std::string> inputs = {
        page.substr(0, page.size() / 3),
        "{\\rtf1{\\fonttbl{\\f0",
        std::string("\x00\x01\x02\xff\xfe", 5),
        "<html><body><table><tr><td>cell",
        "<LRX></LRX>",
        std::string(3000, '{'),
        // A row outside a table, text in a table (found by fuzzing).
        "le><tr><t<hr size=2 width=\"50%\">l>",
        "<table>text<tr>row text<td>cell</td></tr></table>",
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string path = dir.File("damaged" + std::to_string(i) + ".lrx");
        WriteFile(path, inputs[i]);
        for (int how = 0; how < 4; ++how) {
            SCOPED_TRACE(how);
            try {
                if (how == 0) (void)e.LoadFromFile(path, true, "");
                if (how == 1) (void)e.InsertText(inputs[i], "", false);
                if (how == 2) e.SetAsString(inputs[i]);
                if (how == 3) (void)e.InsertText(inputs[i], "LRX", true);
            } catch (const platform::Exception&) {
            }
            TEditorForm::Settle();
            // Still usable, at the start and a little further in.
            for (int32_t at : {0, 2}) {
                e.SetCPPosition(at);
                e.InputString("ok");
                EXPECT_EQ(e.GetCharBeforeCP(), 'k') << at;
            }
        }
    }
}

// A page written, read and written again gives the same bytes: numbering
// styles keep the ids they were written with, not the next free ones of
// the editor's document.
TEST(EditorFiles, ANativePageWrittenReadAndWrittenAgainGivesTheSameBytes) {
    const std::string page =
        "<numberstyles><nstyle id=130 lxosty=[[NumberMode:3;NumberTEXTA:&#39;)&#39;;]]/>\r\n"
        "</numberstyles>"
        "<div lxosty=[[NumberStyle:130;]]>Listed</div><div>Plain</div>";
    std::vector<std::string> writes;
    std::string text = page;
    for (int32_t i = 0; i < 3; ++i) {
        TEditorForm f;
        TLXOCustomRtfEdit& e = *f.Editor;
        platform::TStringStream stream(text);
        ASSERT_TRUE(e.LoadFromStream(stream, "LRX", true));
        ASSERT_TRUE(e.SaveToString("LRX", false, text, false));
        writes.push_back(text);
    }
    EXPECT_NE(writes[0].find("id=130"), std::string::npos) << writes[0];
    EXPECT_EQ(writes[1], writes[0]);
    EXPECT_EQ(writes[2], writes[1]);
}

TEST(EditorClear, ClearExKeepsStylesHeaderAndFooterAndResetsTheWritingAttributes) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    TListener listener(e);
    TLXORTFDataCollection* doc = e.GetDataCollection();
    struct TCase {
        bool keepStyles;
        bool keepHeaderFooter;
        bool resetWriting;
    };
    const TCase kCases[] = {
        {false, false, false}, {true, false, false}, {false, true, true}, {true, true, false}};
    for (const TCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.keepStyles) + std::to_string(c.keepHeaderFooter) +
                     std::to_string(c.resetWriting));
        e.SetAsString("Body");
        doc->DocumentProps()->StyleSheet()->AddStyle("Quote", TLXORTFStyleCollection::kAnyUser);
        TLXORTFDataBlock* header = doc->GetOrAddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                                      TLXOPagePropertyRange::lxoraOnAllPages, "");
        header->GetFirstPar()->SetText(u"Head", 0);
        doc->WritingAttributes()->SetAttr(AttrCode::CharFontSize, 3000);
        int32_t clears = 0;
        e.OnClear = [&](platform::TObject*) { ++clears; };
        listener.states.clear();
        e.ClearEx(c.keepStyles, c.keepHeaderFooter, c.resetWriting);
        EXPECT_EQ(clears, 1);
        EXPECT_EQ(listener.states, (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(e.GetCursor()->CaretPar, nullptr);
        EXPECT_EQ(e.GetCursor()->AnchorPar, nullptr);
        EXPECT_EQ(f.Engine().VertScrollPos(), 0);
        EXPECT_EQ(doc->DocumentProps()->StyleSheet()->FindByName("Quote") != nullptr,
                  c.keepStyles || c.keepHeaderFooter);
        TLXORTFDataBlock* kept = doc->FindBlock(TLXOPagePropertyKind::lxoIsHeader,
                                                TLXOPagePropertyRange::lxoraOnAllPages, 0, "*");
        EXPECT_EQ(kept != nullptr && !kept->IsEmpty(), c.keepHeaderFooter);
        int32_t size = 0;
        doc->WritingAttributes()->GetAttr(AttrCode::CharFontSize, size);
        EXPECT_EQ(size == 3000, !c.resetWriting);
        // The editor takes text again.
        e.SetCPPosition(0);
        e.InputString("x");
        EXPECT_EQ(BodyText<std::string>(e), "x");
        e.OnClear = nullptr;
        e.ClearEx(false, false, false);
    }
}

}  // namespace
}  // namespace loadsave_test
}  // namespace richtext
