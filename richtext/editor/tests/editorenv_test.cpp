// The editor environment over the Qt backend, the printer reference and the
// paper list with and without printers, and edit-box links.
#include "richtext/editor/editorenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/printer_double.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/helpers.h"
#include "richtext/model/startup.h"

namespace richtext {
namespace editorenv_test {
namespace {

using testing::TPrinterDouble;
using testing::TPrinterSetup;

// Sets the process-wide screen-resolution flag for a scope.
class TScreenResolutionFlag {
  public:
    // The old value goes into FOld before the body overwrites the flag. Scopes may therefore nest:
    // each one puts back what it found.
    explicit TScreenResolutionFlag(bool on) : FOld(FormatWithScreenResolution()) {
        FormatWithScreenResolution() = on;
    }
    // Runs as well when a failed ASSERT leaves the test early, so the flag does not leak into
    // later tests of the same process.
    ~TScreenResolutionFlag() { FormatWithScreenResolution() = FOld; }

  private:
    bool FOld;
};

TEST(EditorEnviroment, ReplacesTheBasicOneAndKeepsItsRegistries) {
    TLettrixEnviroment* env = EditorEnviroment();
    // An ASSERT, because the lines below go through the pointer.
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->ClassName(), "TLettrixEnviroment");
    // The formats registered their readers and writers before the editor's
    // start-up; the native reader is still chosen by its name.
    bool native = false;
    // Each registered class is asked whether it supports the format name; one that does is enough,
    // wherever it stands in the list.
    for (const TLettrixReaderWriterClass* c : env->Readers())
        if (c->SupportsFormat("LETTRIX")) native = true;
    EXPECT_TRUE(native);
    EXPECT_FALSE(env->Writers().empty());
    EXPECT_EQ(DefaultAnsiCodePage(), 1252);
}

TEST(EditorEnviroment, LayoutResolutionFollowsTheScreenResolutionFlag) {
    TLettrixEnviroment env(nullptr);
    {
        // The inner block ends this scope before the flag is switched on below, so the two
        // settings do not overlap.
        TScreenResolutionFlag off(false);
        EXPECT_EQ(env.GetLayoutResolution(), 600);
        platform::TCanvas* first = env.GetScreenReference();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->PixelsPerInchX(), 600);
        EXPECT_EQ(env.GetScreenResX(), 600);
        // A second request at an unchanged resolution returns the same canvas: the reference is
        // kept, not made for each call.
        EXPECT_EQ(env.GetScreenReference(), first);
    }
    TScreenResolutionFlag on(true);
    EXPECT_EQ(env.GetLayoutResolution(), 8 * ScreenResolution());
    // The plain number holds only on a screen of 96 dots per inch (8 * 96 = 768); elsewhere the
    // check above, relative to the screen, has to do.
    if (ScreenResolution() == 96) {
        EXPECT_EQ(env.GetLayoutResolution(), 768);
    }
    // The flag changed: the next reference is made anew at the new
    // resolution.
    platform::TCanvas* second = env.GetScreenReference();
    EXPECT_EQ(second->PixelsPerInchY(), 8 * ScreenResolution());
    EXPECT_EQ(env.GetScreenResY(), 8 * ScreenResolution());
    EXPECT_TRUE(env.ScreenLayoutFlag());
    EXPECT_EQ(env.GetLayoutResX(), env.GetLayoutResolution());
}

TEST(EditorEnviroment, LockedEnviromentMakesNoScreenReference) {
    TLettrixEnviroment env(nullptr);
    env.LockedDC = true;
    // The exception is caught by hand so that its text can be compared too. Without an exception,
    // FAIL records the failure and leaves the test.
    try {
        env.GetScreenReference();
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(),
                     "failed GetScreenReference() - the global environment has been locked!");
    }
    // A reference made before the lock is still handed out.
    env.LockedDC = false;
    // The refused call above left no reference behind, so one has to be made while the lock is off
    // before the lock can be tried on an existing one.
    platform::TCanvas* made = env.GetScreenReference();
    env.LockedDC = true;
    EXPECT_EQ(env.GetScreenReference(), made);
}

TEST(EditorEnviroment, WithoutPrintersTheScreenServes) {
    // No printer is added, so the list is empty. The double is declared before the environment so
    // that it is destroyed after it.
    TPrinterDouble none;
    TLettrixEnviroment env(nullptr);
    EXPECT_FALSE(env.CheckPrintersInstalled());
    EXPECT_TRUE(NoPrinterInstalled());
    // The same canvas object is handed out for both, not merely one of equal resolution, which is
    // why the resolutions below agree too.
    EXPECT_EQ(env.GetPrinterReference(), env.GetScreenReference());
    EXPECT_TRUE(env.NoPrinterAvailable());
    EXPECT_FALSE(env.HoldingPrinter());
    EXPECT_EQ(env.GetPrinterResX(), env.GetScreenResX());
    TLXOCustomRtfEdit editor(nullptr);
    // With no printer at all the list stays empty; the ten built-in papers come only when a
    // printer is there but gives no names.
    editor.PaperDefinitions()->Fill(true);
    EXPECT_EQ(editor.PaperDefinitions()->Count(), 0);
}

TEST(EditorEnviroment, HoldsThePrinterItSelects) {
    TPrinterDouble printers;
    // The setup holds the resolution, whether the device is text-only, and its papers.
    printers.Add("Office", TPrinterSetup{1200, false, {}});
    printers.Add("Teletype", TPrinterSetup{72, true, {}});
    TLettrixEnviroment env(nullptr);
    EXPECT_TRUE(env.CheckPrintersInstalled());
    // No printer has been selected by name yet; asking for the reference is enough to select and
    // hold one.
    platform::TCanvas* reference = env.GetPrinterReference();
    EXPECT_TRUE(env.HoldingPrinter());
    EXPECT_EQ(env.PrinterName(), "Office");
    EXPECT_EQ(reference, env.PrinterCanvas());
    EXPECT_EQ(reference->PixelsPerInchX(), 1200);
    EXPECT_EQ(env.GetPrinterResY(), 1200);

    env.SelectPrinter("NONE");
    EXPECT_FALSE(env.HoldingPrinter());
    EXPECT_EQ(env.PrinterCanvas(), nullptr);
    // Letting go of the printer by the name NONE is not the same as having none: printers are
    // still installed, so this stays false.
    EXPECT_FALSE(env.NoPrinterAvailable());

    // A text-only device gives its resolution but is not held.
    env.SelectPrinter("teletype");
    EXPECT_FALSE(env.HoldingPrinter());
    EXPECT_EQ(env.GetPrinterResX(), 72);
    // The printer was asked for in small letters and is reported in its own spelling, so the name
    // is matched without regard to case.
    EXPECT_EQ(platform::Printers().CurrentPrinterName(), "Teletype");

    env.SelectPrinter("Office");
    EXPECT_TRUE(env.HoldingPrinter());
    env.ReleasePrinter();
    EXPECT_FALSE(env.HoldingPrinter());
    // Releasing clears the name along with the hold.
    EXPECT_EQ(env.PrinterName(), "");
}

// The papers a driver lists: one of no size in the middle and one without
// a code, which are skipped.
TPrinterSetup OfficePapers() {
    // Sizes are in tenths of a millimetre: a width of 2100 is 21 cm, and 21 / 2.54 * 1440 =
    // 11905.5 gives the 11906 twips expected below. The A4 name is built with an explicit length
    // of seven so that the zero character and the junk behind it are part of the string; the
    // display name must end at the zero.
    return TPrinterSetup{600,
                         false,
                         {{9, 2100, 2970, std::string("A4\0junk", 7)},
                          {70, 0, 0, "Broken"},
                          {1, 2159, 2794, "Letter"},
                          {0, 1000, 1000, "No code"}}};
}

std::vector<std::string> DisplayNames(const TLXOPaperDefinitionCollection& papers) {
    std::vector<std::string> names;
    // Names are gathered in list order, so comparing the result checks the order and the count as
    // well as the names.
    for (int32_t i = 0; i < papers.Count(); ++i) names.push_back(papers.GetItem(i)->DisplayName);
    return names;
}

TEST(PaperDefinitions, FillTakesThePrintersPapersAndKeepsLockedOnes) {
    TPrinterDouble printers;
    printers.Add("Office", OfficePapers());
    TLettrixEnviroment env(nullptr);
    TLXOCustomRtfEdit editor(nullptr);
    TLXOPaperDefinitionCollection& papers = *editor.PaperDefinitions();
    papers.Fill(true);
    EXPECT_EQ(DisplayNames(papers), (std::vector<std::string>{"A4", "Letter"}));
    EXPECT_EQ(papers.GetItem(0)->Width, 11906);
    EXPECT_EQ(papers.GetItem(0)->Height, 16838);
    EXPECT_EQ(papers.GetItem(0)->DEFCode, 9);
    EXPECT_EQ(papers.GetItem(1)->Width, CmToTwips(21.59));
    EXPECT_EQ(papers.IndexOfCode(1), 1);
    // Code 70 belongs to the paper without a size, which was skipped, so looking it up gives -1.
    EXPECT_EQ(papers.IndexOfCode(70), -1);

    // The second Fill drops the unlocked A4, keeps this Letter and appends the printer's two
    // papers behind it. Letter then stands in the list twice, at 0 and at 2.
    papers.GetItem(1)->Locked = true;
    papers.Fill(true);
    EXPECT_EQ(DisplayNames(papers), (std::vector<std::string>{"Letter", "A4", "Letter"}));
    EXPECT_TRUE(papers.GetItem(0)->Locked);
    // The last of two papers of a size is found.
    EXPECT_EQ(papers.FindSize(CmToTwips(21.59), CmToTwips(27.94)), 2);
}

TEST(PaperDefinitions, FindSizeAllowsLessThanFourteenTwips) {
    TPrinterDouble printers;
    // The printer lists no papers, so Fill puts in the ten built-in ones.
    printers.Add("Office", TPrinterSetup{600, false, {}});
    TLettrixEnviroment env(nullptr);
    TLXOCustomRtfEdit editor(nullptr);
    TLXOPaperDefinitionCollection& papers = *editor.PaperDefinitions();
    papers.Fill(true);
    // The index of DIN A4 among the built-in papers; it changes if their order does.
    const int32_t a4 = 7;
    struct Case {
        int32_t dw, dh, found;
    };
    // Width and height are measured apart and in both directions: 13 twips off on both sides still
    // matches, 14 on one side alone does not.
    const Case cases[] = {{0, 0, a4},  {10, 0, a4}, {0, -10, a4}, {-13, 13, a4},
                          {20, 0, -1}, {0, 20, -1}, {14, 0, -1},  {-20, -20, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dw) + "," + std::to_string(c.dh));
        EXPECT_EQ(papers.FindSize(11906 + c.dw, 16838 + c.dh), c.found);
    }
    // A paper of code 256 (a user size) is found only when no other one of
    // the size is there.
    TLXOPaperDefinition* user = papers.Add();
    user->Width = 11906;
    user->Height = 16838;
    // This paper lands at index 10, behind the A4 at 7. As the last of its size it would win but
    // for its code, so the 7 expected below shows that code 256 gives way.
    user->DEFCode = 256;
    EXPECT_EQ(papers.FindSize(11906, 16838), a4);
    EXPECT_EQ(papers.FindSize(11906 + 5, 16838), a4);

    const TLXOPaperDefinition& p = *papers.GetItem(a4);
    EXPECT_EQ(CompareSize(p, 11906, 16838), 0);
    // The sign is that of the paper against the given size: 11906 is less than 12000, hence -1;
    // against the smaller 11000 by 16000 it is 1.
    EXPECT_EQ(CompareSize(p, 12000, 16838), -1);
    EXPECT_EQ(CompareSize(p, 11000, 16000), 1);
}

TEST(PaperDefinitions, TheTenBuiltInPapersWhenThePrinterListsNone) {
    TPrinterDouble printers;
    // This printer does list papers, so it is the option set below, not an empty list, that brings
    // in the built-in ones.
    printers.Add("Office", OfficePapers());
    TLettrixEnviroment env(nullptr);
    TLXOCustomRtfEdit editor(nullptr);
    // Asked not to read the printer's paper names.
    editor.PrintParameter()->PrintOptions.Include(
        TLXOPrintOption::lxoDontReadPapernamesFromPrinter);
    TLXOPaperDefinitionCollection& papers = *editor.PaperDefinitions();
    papers.Fill(true);
    struct Case {
        int32_t code;
        const char* name;
        int32_t width, height;
    };
    // Order counts here as well as content: the search by size above relies on DIN A4 being at
    // index 7. A code of -1 stands at papers that have none.
    const Case cases[] = {
        {-1, "Custom", 11906, 16441},
        {1, "Letter 8 1/2 x 11 in", 12240, 15840},
        {5, "Legal 8 1/2 x 14 in", 12240, 20160},
        {7, "Executive 7.25 x 10.5 in", 10440, 15120},
        {-1, "DIN A1 594 x 840 mm", CmToTwips(59.4f), 47622},
        {-1, "DIN A2 420 x 594 mm", 23811, CmToTwips(59.4f)},
        {8, "DIN A3 297 x 420 mm", CmToTwips(29.7f), 23811},
        {9, "DIN A4 210 x 297 mm", 11906, 16838},
        {11, "DIN A5 148 x 210 mm", CmToTwips(14.8f), 11906},
        {70, "DIN A6 105 x 148 mm", CmToTwips(10.5f), CmToTwips(14.8f)},
    };
    // An ASSERT, since the loop reads items 0 to 9.
    ASSERT_EQ(papers.Count(), 10);
    for (int32_t i = 0; i < 10; ++i) {
        const Case& c = cases[i];
        const TLXOPaperDefinition& p = *papers.GetItem(i);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.DEFCode, c.code);
        EXPECT_EQ(p.DisplayName, c.name);
        EXPECT_EQ(p.Width, c.width);
        EXPECT_EQ(p.Height, c.height);
        EXPECT_EQ(p.Name, "");
    }
    // Name is empty here, so the text starts with the equals sign, followed by the display name
    // and the size in twips.
    EXPECT_EQ(papers.GetItem(7)->GetDisplayName(), "=DIN A4 210 x 297 mm: 11906 X 16838");

    // Assign copies every value.
    TLXOPaperDefinition* copy = papers.Add();
    copy->Assign(papers.GetItem(1));
    EXPECT_EQ(copy->GetDisplayName(), papers.GetItem(1)->GetDisplayName());
    EXPECT_EQ(copy->DEFCode, 1);
}

TEST(EditBoxLinks, FollowTheirEditorsAndHearTheirStates) {
    struct Heard {
        platform::TPersistent* Owner;
        TLXOCustomRtfEdit* Editor;
        int32_t Code;
    };
    // Declared before the collection, whose handler refers to it, so that it is still alive while
    // the editors and links are torn down.
    std::vector<Heard> heard;
    platform::TStringList owner;
    TLXOEditBoxLinkCollection links(&owner);
    links.OnStateChange = [&](platform::TPersistent* o, TLXOCustomRtfEdit* e, int32_t code) {
        heard.push_back({o, e, code});
    };
    // Held by pointer so that it can be freed in mid-test while the collection lives on.
    auto first = std::make_unique<TLXOCustomRtfEdit>(nullptr);
    TLXOCustomRtfEdit second(nullptr);
    TLXOEditBoxLink* a = links.Add();
    a->SetEditBox(first.get());
    TLXOEditBoxLink* b = links.Add();
    b->SetEditBox(first.get());
    TLXOEditBoxLink* c = links.Add();
    c->Name = "third";
    c->Tag = 7;
    c->SetEditBox(&second);
    // Registered once however many links refer to the editor.
    EXPECT_EQ(first->Listeners(), (std::vector<TLXOEditBoxLinkCollection*>{&links}));
    EXPECT_EQ(second.Listeners().size(), 1u);

    first->NotifyListeners(2);
    second.FocusChanged(true);
    // One entry for each of the two events: the first editor is heard once although two links
    // refer to it.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].Owner, &owner);
    EXPECT_EQ(heard[0].Editor, first.get());
    EXPECT_EQ(heard[0].Code, 2);
    EXPECT_EQ(heard[1].Editor, &second);
    EXPECT_EQ(heard[1].Code, 6);

    // Assign copies the editor only.
    TLXOEditBoxLink* d = links.Add();
    d->Assign(c);
    EXPECT_EQ(d->EditBox(), &second);
    EXPECT_EQ(d->Name, "");
    EXPECT_EQ(d->Tag, 0);

    // Freeing an editor removes the links to it.
    first.reset();
    // Of four links the two on the freed editor are gone. The pointers a and b must not be used
    // from here on.
    ASSERT_EQ(links.Count(), 2);
    EXPECT_EQ(links.GetItem(0), c);
    // The collection leaves an editor's listeners when its last link to
    // that editor goes.
    c->SetEditBox(nullptr);
    // The link d still refers to this editor, so the collection stays registered until d lets go
    // too.
    EXPECT_EQ(second.Listeners().size(), 1u);
    d->SetEditBox(nullptr);
    EXPECT_TRUE(second.Listeners().empty());
}

}  // namespace
}  // namespace editorenv_test
}  // namespace richtext
