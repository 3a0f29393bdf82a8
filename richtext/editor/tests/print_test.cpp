// The editor's printing into a PDF file printer, read back with Poppler's
// pdfinfo and pdftotext: page lists and keywords, backwards ranges, jobs
// that nest, the job title, the view switched for printing and back, the
// printer turned for a landscape page, recursion, and no printer at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/graphics/printers.h"
#include "platform/graphics/qt/qtprinters.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace print_test {
namespace {

using testing::TEditorForm;

// The process id keeps two runs on one machine from sharing a file: with TMPDIR unset, process 812
// asking for "lists.pdf" gets "/tmp/print_812_lists.pdf". Within one run the name alone tells the
// files apart.
std::string TempPath(const std::string& name) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/print_" +
           std::to_string(::getpid()) + "_" + name;
}

// What a command writes to its standard output.
std::string Run(const std::string& command) {
    std::string out;
    // A pipe that does not open and a command that writes nothing both give the empty string, and
    // the exit status is not looked at, so callers judge by the text alone.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Tests that read the PDF back skip themselves when this is false; the ones that only ask the
// editor run without it.
bool HavePoppler() {
    return !Run("command -v pdfinfo pdftotext").empty();
}

// The PDF file printer installed (and the editor unit told) for one test;
// removed again at its end.
class TPdfPrinter {
  public:
    explicit TPdfPrinter(const std::string& name) : Path(TempPath(name)) {
        // A file left by an earlier run has to go first, or Exists() and PrintedPages() would
        // report pages this test did not print.
        std::remove(Path.c_str());
        // Qt's printers again, after a test that installed a list of its own.
        platform::InstallQtPrinters();
        platform::SetQtPdfPrinterFile(Path);
        // Told last, once the printer list and the file are both in place, so that the check meets
        // the finished set-up.
        EditorEnviroment()->CheckPrintersInstalled();
    }
    // Each test declares the printer before its form, so the form and its editor are destroyed
    // first, while the printer is still installed.
    ~TPdfPrinter() {
        platform::SetQtPdfPrinterFile("");
        EditorEnviroment()->CheckPrintersInstalled();
        std::remove(Path.c_str());
    }
    bool Exists() const { return ::access(Path.c_str(), F_OK) == 0; }
    // The pages' numbers as the text on them says ("Page 3 of the text").
    std::vector<int32_t> PrintedPages() const {
        std::vector<int32_t> pages;
        const std::string text = Run("pdftotext -layout '" + Path + "' -");
        size_t start = 0;
        while (start < text.size()) {
            // pdftotext ends a page with a form feed, so the text up to one is a page. For "Page 3
            // of the text\fPage 4 of the text\f" the first feed is at 18 and start becomes 19, the
            // second is at 37 and start becomes 38, the size of the text, which ends the loop with
            // {3, 4} and no empty page behind.
            size_t end = text.find('\f', start);
            if (end == std::string::npos) end = text.size();
            std::smatch m;
            // The match holds iterators into this string, so it has to be a named variable that
            // lives until m[1] has been read.
            const std::string page = text.substr(start, end - start);
            // Searched rather than matched whole, because -layout keeps the blanks around the
            // line. A page without the sentence counts as 0 when a form feed ended it, so a blank
            // sheet shows up in a comparison; a rest without a feed is no page.
            if (std::regex_search(page, m, std::regex("Page ([0-9]+) of the text")))
                pages.push_back(std::stoi(m[1]));
            else if (end < text.size())
                pages.push_back(0);
            start = end + 1;
        }
        return pages;
    }
    // pdfinfo writes a line such as "Pages:           4"; the capture begins behind the blanks and
    // stops at the line's end, which gives "4". A field that is not listed gives an empty string.
    // The field goes into the expression as it is, so it must hold no special characters.
    std::string Info(const std::string& field) const {
        const std::string info = Run("pdfinfo '" + Path + "'");
        std::smatch m;
        if (std::regex_search(info, m, std::regex(field + ":\\s*([^\\n]*)"))) return m[1];
        return {};
    }
    std::string Path;
};

// An editor whose text has Pages pages, each starting with a page break and
// saying which page it is.
void Prepare(TEditorForm& f, int32_t pages) {
    const uint32_t look = f.Look();
    for (int32_t i = 1; i <= pages; ++i) {
        // Digits are plain ASCII, so copying them char by char into a UTF-16 string is a correct
        // conversion.
        const std::string number = std::to_string(i);
        TParagraph* p =
            f.Add(u"Page " + std::u16string(number.begin(), number.end()) + u" of the text", look);
        // The break stands on the paragraph that begins the new page, so the first one carries
        // none: for 3 pages, paragraphs 2 and 3 have it.
        if (i > 1) p->State().Include(kParPageBreak);
    }
    f.Show();
    f.Editor->ReformatAll(false, false);
    // The tests' expected lists rely on one paragraph per page. A failed ASSERT leaves only this
    // helper: the calling test is marked as failed but runs on.
    ASSERT_EQ(f.Editor->GetPageCount(), pages);
}

// An item of a list comes out in ascending order even when written backwards ("5-3" gives 3, 4,
// 5), and a range reaching below page 1 is cut, so "0-2" gives 1, 2. The keywords choose from the
// same five pages.
TEST(EditorPrinting, PageListsAndKeywords) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo and pdftotext are not installed";
    struct Case {
        const char* list;
        std::vector<int32_t> pages;
    };
    const Case cases[] = {
        {"1,3-5", {1, 3, 4, 5}},
        {"5-3", {3, 4, 5}},
        {"0-2", {1, 2}},
        {"2 4", {2, 4}},
        {"@@ODD@@", {1, 3, 5}},
        {"@@EVEN@@", {2, 4}},
        {"@@DEFAULT@@", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Printer and form are made anew for each case, so a case reads only its own file although
        // the name is the same.
        TPdfPrinter pdf("lists.pdf");
        TEditorForm f;
        Prepare(f, 5);
        EXPECT_TRUE(f.Editor->PrintPages(c.list));
        EXPECT_EQ(f.Editor->PrintJobCount(), 0);
        ASSERT_TRUE(pdf.Exists());
        EXPECT_EQ(pdf.PrintedPages(), c.pages);
        // pdfinfo counts the sheets without looking at their text, a second check independent of
        // PrintedPages().
        EXPECT_EQ(pdf.Info("Pages"), std::to_string(c.pages.size()));
    }
}

TEST(EditorPrinting, TheDefaultListAndTheSidesOfAnEmptyList) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo and pdftotext are not installed";
    {
        TPdfPrinter pdf("default.pdf");
        TEditorForm f;
        Prepare(f, 5);
        // With these two set, the default keyword stands for the parameter's own list, and the
        // order of its items is kept: "4,2" prints 4 before 2. Left at their defaults in the test
        // above, it meant the whole document.
        f.Editor->PrintParameter()->PageRange = TLXOPageRange::lxorPageList;
        f.Editor->PrintParameter()->PageList = "4,2";
        EXPECT_TRUE(f.Editor->PrintPages("@@DEFAULT@@"));
        EXPECT_EQ(pdf.PrintedPages(), (std::vector<int32_t>{4, 2}));
    }
    {
        TPdfPrinter pdf("even.pdf");
        TEditorForm f;
        Prepare(f, 1);
        // A document of one page has no even page, so nothing is left to print: the call answers
        // false and no file appears.
        EXPECT_FALSE(f.Editor->PrintPages("@@EVEN@@"));
        EXPECT_FALSE(pdf.Exists());
        // The sides are the caller's again.
        EXPECT_EQ(f.Editor->PrintParameter()->PageSides, TLXOPageSides::lxosAll);
    }
}

TEST(EditorPrinting, ARangeBackwardsAndOneJobOfSeveralRanges) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo and pdftotext are not installed";
    {
        TPdfPrinter pdf("backwards.pdf");
        TEditorForm f;
        Prepare(f, 5);
        // PrintRange counts down when the first page is the higher one, unlike the item "5-3" in a
        // list, which is printed upwards.
        EXPECT_TRUE(f.Editor->PrintRange(5, 2));
        EXPECT_EQ(pdf.PrintedPages(), (std::vector<int32_t>{5, 4, 3, 2}));
    }
    {
        TPdfPrinter pdf("nested.pdf");
        TEditorForm f;
        Prepare(f, 5);
        // The editor and its document count the jobs running on them.
        TLXORTFDataCollection* doc = f.Editor->GetDataCollection();
        // Only the outermost BeginPrint answers true, as it starts the printer's job; the one
        // inside it just raises the counts to 2.
        EXPECT_TRUE(f.Editor->BeginPrint("Two ranges", 0));
        EXPECT_FALSE(f.Editor->BeginPrint("", 0));
        EXPECT_EQ(f.Editor->PrintJobCount(), 2);
        EXPECT_EQ(doc->PrintJobs, 2);
        // A range printed while a job is open goes into that job and leaves the counts as they
        // were, so both ranges end up in one PDF.
        EXPECT_TRUE(f.Editor->PrintRange(1, 1));
        EXPECT_TRUE(f.Editor->PrintRange(3, 4));
        EXPECT_EQ(doc->PrintJobs, 2);
        // The first EndPrint only takes the count from 2 to 1 and answers false; the printer goes
        // on until the second one brings it to 0.
        EXPECT_FALSE(f.Editor->EndPrint());
        EXPECT_EQ(doc->PrintJobs, 1);
        ASSERT_NE(platform::Printer(), nullptr);
        EXPECT_TRUE(platform::Printer()->Printing());
        EXPECT_TRUE(f.Editor->EndPrint());
        EXPECT_EQ(f.Editor->PrintJobCount(), 0);
        EXPECT_EQ(doc->PrintJobs, 0);
        EXPECT_FALSE(platform::Printer()->Printing());
        // An end without a beginning counts nothing below 0.
        EXPECT_TRUE(f.Editor->EndPrint());
        EXPECT_EQ(f.Editor->PrintJobCount(), 0);
        EXPECT_EQ(doc->PrintJobs, 0);
        EXPECT_EQ(pdf.PrintedPages(), (std::vector<int32_t>{1, 3, 4}));
        // The title is the one given to the BeginPrint that started the job; the nested call does
        // not replace it.
        EXPECT_EQ(pdf.Info("Title"), "Two ranges");
    }
}

TEST(EditorPrinting, AListItemThatIsNoNumberEndsTheJobWithTheConversionError) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo and pdftotext are not installed";
    TPdfPrinter pdf("error.pdf");
    TEditorForm f;
    Prepare(f, 3);
    // The list is worked through while it prints, so page 1 is already out when "-2" raises. The
    // exception reaches the caller, but the counts and the printer show that the job was closed on
    // the way.
    EXPECT_THROW(f.Editor->PrintPages("1,-2"), platform::EConvertError);
    EXPECT_EQ(f.Editor->PrintJobCount(), 0);
    EXPECT_EQ(f.Editor->GetDataCollection()->PrintJobs, 0);
    ASSERT_NE(platform::Printer(), nullptr);
    EXPECT_FALSE(platform::Printer()->Printing());
    // The page begun before the bad item was printed in a finished job.
    EXPECT_EQ(pdf.PrintedPages(), std::vector<int32_t>{1});
    EXPECT_THROW(f.Editor->PrintPages("x"), platform::EConvertError);
    // The same editor prints again after two failures, and the new job replaces the file, so page
    // 1 is gone from it.
    EXPECT_TRUE(f.Editor->PrintPages("2"));
    EXPECT_EQ(pdf.PrintedPages(), std::vector<int32_t>{2});
}

TEST(EditorPrinting, TheTitleIsSentWithUnderscoresForColons) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo and pdftotext are not installed";
    {
        TPdfPrinter pdf("title.pdf");
        TEditorForm f;
        Prepare(f, 1);
        // The slash is replaced like the colon: "12:30 a/b" arrives as "12_30 a_b".
        f.Editor->PrintParameter()->PrintTitle = "Report at 12:30 a/b";
        EXPECT_TRUE(f.Editor->PrintPages("1"));
        EXPECT_EQ(pdf.Info("Title"), "Report at 12_30 a_b");
    }
    {
        TPdfPrinter pdf("timetitle.pdf");
        TEditorForm f;
        Prepare(f, 1);
        // With no title set, the editor sends "Printing " and the time of day, its colons replaced
        // too, for example "Printing 14_05_09".
        EXPECT_TRUE(f.Editor->PrintPages("1"));
        EXPECT_TRUE(
            std::regex_match(pdf.Info("Title"), std::regex("Printing [0-9]{2}_[0-9]{2}_[0-9]{2}")))
            << pdf.Info("Title");
    }
}

TEST(EditorPrinting, WordWrapAndFieldMarkersAreSwitchedForPrintingAndBack) {
    TPdfPrinter pdf("view.pdf");
    TEditorForm f;
    Prepare(f, 2);
    TLXOCustomRtfEdit& e = *f.Editor;
    e.SetWordWrap(true);
    e.PrintParameter()->PrintOptions.Include(TLXOPrintOption::lxoAlwaysHideFieldmarkers);
    ASSERT_FALSE(e.InsertPointAttr()->Hidden());
    // Both start with the opposite of what is expected, so the test fails if the event is not
    // fired during printing.
    bool wrapWhilePrinting = true;
    bool markersHidden = false;
    e.OnSetupPrinterEvent = [&](platform::TObject*, TLXOPrintParameter*, platform::TPrinter*, bool,
                                platform::TDevMode&, int32_t, TParagraph*, int32_t, int32_t,
                                int32_t, TLXOSetupPrinterFields&) {
        wrapWhilePrinting = e.WordWrap();
        markersHidden = e.InsertPointAttr()->Hidden();
    };
    EXPECT_TRUE(e.PrintPages("1-2"));
    EXPECT_FALSE(wrapWhilePrinting);
    EXPECT_TRUE(markersHidden);
    EXPECT_TRUE(e.WordWrap());
    EXPECT_FALSE(e.InsertPointAttr()->Hidden());
}

TEST(EditorPrinting, ALandscapePageOnA4InPortraitChangesOnlyTheOrientation) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo and pdftotext are not installed";
    TPdfPrinter pdf("landscape.pdf");
    TEditorForm f;
    TTextHeader* header = f.Document()->Header();
    // The paper is given upright and turned only by the landscape flag. Sizes are in twips, 20 to
    // a point: 11906 by 16838 is about 595 by 842 points.
    header->SetPageWidth(11906);
    header->SetPageHeight(16838);
    header->SetLandscape(true);
    Prepare(f, 1);
    // What the first set-up (before the document begins) is about to
    // change; later ones find the printer turned already.
    std::vector<TLXOSetupPrinterFields> seen;
    f.Editor->OnSetupPrinterEvent = [&](platform::TObject*, TLXOPrintParameter*,
                                        platform::TPrinter*, bool, platform::TDevMode&, int32_t,
                                        TParagraph*, int32_t, int32_t, int32_t,
                                        TLXOSetupPrinterFields& fields) { seen.push_back(fields); };
    EXPECT_TRUE(f.Editor->PrintPages("1"));
    // Checked with ASSERT because front() must not be called on an empty vector.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), TLXOSetupPrinterFields{TLXOSetupPrinterField::lxoOrientation});
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_TRUE(seen[i].Empty());
    // pdfinfo gives the size in points with the width first, so the turned page reads about 842 x
    // 595; the expression takes 841 or 842 with decimals.
    EXPECT_TRUE(std::regex_search(pdf.Info("Page size"), std::regex("^84[12][.0-9]* x 595")))
        << pdf.Info("Page size");
}

TEST(EditorPrinting, APrintRangeFromAPrintEventRaises) {
    TPdfPrinter pdf("recursion.pdf");
    TEditorForm f;
    Prepare(f, 2);
    TLXOCustomRtfEdit& e = *f.Editor;
    // The set-up event is fired from inside PrintRange, so this handler enters printing a second
    // time.
    e.OnSetupPrinterEvent = [&](platform::TObject*, TLXOPrintParameter*, platform::TPrinter*, bool,
                                platform::TDevMode&, int32_t, TParagraph*, int32_t, int32_t,
                                int32_t, TLXOSetupPrinterFields&) { e.PrintRange(1, 1); };
    // Caught by hand because the message is compared as well as the type.
    try {
        e.PrintRange(1, 2);
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& error) {
        EXPECT_STREQ(error.what(), "Illegal Recursion in PrintPages()!");
    }
    EXPECT_EQ(e.PrintJobCount(), 0);
    // Without this the last call would run into the same recursion; it shows that the editor
    // prints again after the error.
    e.OnSetupPrinterEvent = nullptr;
    EXPECT_TRUE(e.PrintRange(1, 2));
}

TEST(EditorPrinting, WithoutAPrinterNothingIsPrinted) {
    const std::string path = TempPath("none.pdf");
    std::remove(path.c_str());
    platform::SetPrinters(nullptr);
    EditorEnviroment()->CheckPrintersInstalled();
    {
        TEditorForm f;
        Prepare(f, 3);
        EXPECT_FALSE(f.Editor->PrintPages("1-3"));
        EXPECT_FALSE(f.Editor->PrintPages("@@ODD@@"));
        EXPECT_FALSE(f.Editor->PrintRange(1, 2));
        // Without a printer BeginPrint counts nothing, so the document's count stays 0, and
        // EndPrint answers false here, where a surplus EndPrint with a printer answers true.
        EXPECT_FALSE(f.Editor->BeginPrint("x", 0));
        EXPECT_EQ(f.Editor->GetDataCollection()->PrintJobs, 0);
        EXPECT_FALSE(f.Editor->EndPrint());
    }
    // Put back after the form's block has closed, for the tests that follow in the same process.
    platform::InstallQtPrinters();
    EditorEnviroment()->CheckPrintersInstalled();
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace print_test
}  // namespace richtext
