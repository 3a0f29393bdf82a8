// The page layout dialog as a user works it: opened on the control holding
// a page, sizes and margins typed, papers chosen from the list, the
// orientation clicked, the printer set-up dialog answered, OK, Cancel or
// Escape; the page setup checked afterwards; the form's texts from a
// language object; a screenshot kept as a golden.
#include "richtext/ui/pagedlg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/printers.h"
#include "platform/graphics/qt/qtprinters.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/language.h"
#include "richtext/model/pagesetup.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/dialog_run.h"
#include "richtext/ui/tests/grab_golden.h"
#include "richtext/ui/tests/test_language.h"
#include "richtext/ui/valueedit.h"

namespace pagedlg_test {
namespace {

using platform::TUiDriver;
using richtext::TLXOEditUnit;
using richtext::TLXOPageProp;
using richtext::TLXOPagePropDlg;
using richtext::TLXOPagePropOption;
using richtext::TTextHeader;
using namespace richtext::testing;

constexpr int32_t kKeyTab = 0x01000001;
// Letter and DIN A4 in twips, and their printer paper codes.
constexpr int32_t kLetterW = 12240;
constexpr int32_t kLetterH = 15840;
constexpr int32_t kA4W = 11906;
constexpr int32_t kA4H = 16838;
constexpr int32_t kLetterCode = 1;
constexpr int32_t kA4Code = 9;

bool RunDialog(TLXOPagePropDlg& dlg, const std::function<void(TLXOPageProp&)>& steps) {
    return RunDialogWith<TLXOPageProp>(dlg, steps);
}

// The PDF file printer as the machine's printer, upright on Letter, with
// inches as the display unit; the localisation switched off again after.
class TPrinterGuard {
  public:
    TPrinterGuard()
        : FPath(GrabTempPath("pagedlg_printer.pdf")), FUnit(richtext::DefaultMeasureUnit()) {
        platform::InstallQtPrinters();
        platform::SetQtPdfPrinterFile(FPath);
        richtext::EditorEnviroment()->CheckPrintersInstalled();
        if (platform::TPrinter* printer = platform::Printer()) {
            platform::TDevMode mode = printer->DevMode();
            mode.Fields = platform::DM_PAPERSIZE | platform::DM_ORIENTATION;
            mode.PaperSize = kLetterCode;
            mode.Orientation = platform::DMORIENT_PORTRAIT;
            printer->SetDevMode(mode);
        }
        richtext::DefaultMeasureUnit() = richtext::TLXOUnit::UnitIn;
    }
    ~TPrinterGuard() {
        platform::SetQtPdfPrinterFile("");
        richtext::EditorEnviroment()->CheckPrintersInstalled();
        std::remove(FPath.c_str());
        richtext::DefaultMeasureUnit() = FUnit;
        richtext::LXOLanguage().Language.reset();
        richtext::LocalizeFormsOnCreate() = false;
    }

  private:
    std::string FPath;
    richtext::TLXOUnit FUnit;
};

// The control with its page set to W x H (portrait) and the given margins.
void SetPage(TRichTextForm& f, int32_t w, int32_t h, int32_t margin = 1440) {
    TTextHeader* header = f.Editor->Header();
    header->BeginUpdate();
    header->SetLandscape(false);
    header->SetPageWidth(w);
    header->SetPageHeight(h);
    header->SetLeftMargin(margin);
    header->SetRightMargin(margin);
    header->SetTopMargin(margin);
    header->SetBottomMargin(margin);
    header->EndUpdate();
    SettleEvents();
}

// The list entry of the editor's paper with that printer code.
int32_t EntryOfCode(TLXOPageProp& form, int32_t code) {
    return form.Editor->PaperDefinitions()->IndexOfCode(code) + 1;
}

void ClickOk(TLXOPageProp& form) {
    TUiDriver::ClickCenter(*form.btnOK);
}

// The control on a Letter page with 1 in margins, and the dialog on it.
class PageLayoutDialog : public ::testing::Test {
  protected:
    PageLayoutDialog() {
        // Loaded as a form loads it: the control's page setup is its
        // document's.
        f.Editor->BeginLoad();
        f.Editor->EndLoad();
        SettleEvents();
        EXPECT_EQ(f.Editor->Header(), f.Editor->GetDataCollection()->Header());
        SetPage(f, kLetterW, kLetterH);
        dlg.SetEditBox(f.Editor);
    }
    TPrinterGuard printer;
    TRichTextForm f;
    TLXOPagePropDlg dlg{f.Form.get()};
};

// ---- Paper size ----

TEST_F(PageLayoutDialog, TypedLetterSizeSelectsItsPaperAndChoosingAPaperSetsTheSize) {
    SetPage(f, 10000, 15000);
    EXPECT_TRUE(RunDialog(dlg, [](TLXOPageProp& form) {
        // A size of no paper: "Custom Size", the size fields open.
        EXPECT_EQ(form.cbxPaperSize->ItemIndex(), 0);
        EXPECT_EQ(form.cbxPaperSize->Text(), u"Custom Size");
        EXPECT_GT(form.cbxPaperSize->Items().Count(), 1);
        EXPECT_TRUE(form.PW->Enabled());
        EXPECT_EQ(form.PW->Color(), platform::clWindow);
        EXPECT_EQ(form.PW->UnitType(), TLXOEditUnit::euInch);
        EXPECT_EQ(form.PW->Value(), 10000);
        // Letter's width alone matches nothing: the selection stays.
        TypeInto(*form.PW, "8.5");
        EXPECT_EQ(form.PW->Value(), kLetterW);
        EXPECT_EQ(form.cbxPaperSize->ItemIndex(), 0);
        // With its height Letter is selected and the size fields close.
        TypeInto(*form.PH, "11");
        EXPECT_EQ(form.PH->Value(), kLetterH);
        EXPECT_EQ(form.cbxPaperSize->ItemIndex(), EntryOfCode(form, kLetterCode));
        for (richtext::TLXOValueEdit* edit : {form.PW, form.PH}) {
            EXPECT_FALSE(edit->Enabled()) << edit->Name();
            EXPECT_EQ(edit->Color(), platform::clBtnFace) << edit->Name();
        }
        // "Custom Size" opens them again; a size of no paper keeps it.
        ChooseItem(*form.cbxPaperSize, 0);
        EXPECT_TRUE(form.PW->Enabled());
        EXPECT_EQ(form.PW->Value(), kLetterW);
        TypeInto(*form.PW, "9");
        EXPECT_EQ(form.cbxPaperSize->ItemIndex(), 0);
        // DIN A4 chosen from the list gives its size, closed.
        ChooseItem(*form.cbxPaperSize, EntryOfCode(form, kA4Code));
        EXPECT_EQ(form.PW->Value(), kA4W);
        EXPECT_EQ(form.PH->Value(), kA4H);
        EXPECT_FALSE(form.PH->Enabled());
        ClickOk(form);
    }));
    TTextHeader* header = f.Editor->Header();
    EXPECT_EQ(header->PageWidth(), kA4W);
    EXPECT_EQ(header->PageHeight(), kA4H);
    EXPECT_FALSE(header->Landscape());
    // Shown again: DIN A4 is selected.
    EXPECT_FALSE(RunDialog(dlg, [](TLXOPageProp& form) {
        EXPECT_EQ(form.cbxPaperSize->ItemIndex(), EntryOfCode(form, kA4Code));
        EXPECT_FALSE(form.PW->Enabled());
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
}

// ---- Margins and orientation ----

TEST_F(PageLayoutDialog, MarginsAreCutBackToThePageWhenTheirFieldIsLeft) {
    EXPECT_TRUE(RunDialog(dlg, [](TLXOPageProp& form) {
        struct Case {
            const char* what;
            richtext::TLXOValueEdit* edit;
            const char* typed;
            int32_t kept;
        };
        const Case cases[] = {
            // The page is 8.5 x 11 in, every margin 1 in.
            {"left beyond the page", form.ML, "8", kLetterW - 1440},
            {"top beyond the page", form.MT, "20", kLetterH - 1440},
            {"a top that fits", form.MT, "2", 2880},
            {"a right that fits beside the left", form.MR, "0.5", 720},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TypeInto(*c.edit, c.typed);
            TUiDriver::KeyClick(kKeyTab, 0, u"\t");
            SettleEvents();
            EXPECT_EQ(c.edit->Value(), c.kept);
        }
        // The left margin comes before the right one: a right margin that
        // leaves too little room cuts the left one back.
        TypeInto(*form.MR, "2");
        TUiDriver::KeyClick(kKeyTab, 0, u"\t");
        SettleEvents();
        EXPECT_EQ(form.MR->Value(), 2880);
        EXPECT_EQ(form.ML->Value(), kLetterW - 2880);
        EXPECT_EQ(form.MB->Value(), 1440);
        // A minimum margin raises a smaller one.
        form.MinLeft = 500;
        form.ML->SetFocus();
        TypeInto(*form.ML, "0.1");
        TUiDriver::KeyClick(kKeyTab, 0, u"\t");
        SettleEvents();
        EXPECT_EQ(form.ML->Value(), 500);
        // Landscape: the page is 11 in wide; an 11 in left margin is cut
        // to 11 in less the right one.
        TUiDriver::ClickCenter(*form.Orientation->Buttons(1));
        SettleEvents();
        EXPECT_EQ(form.Orientation->ItemIndex(), 1);
        EXPECT_EQ(form.PageExtentX(), kLetterH);
        TypeInto(*form.ML, "11");
        TUiDriver::KeyClick(kKeyTab, 0, u"\t");
        SettleEvents();
        EXPECT_EQ(form.ML->Value(), kLetterH - form.MR->Value());
        TypeInto(*form.ML, "1");
        TypeInto(*form.MT, "0.5");
        TypeInto(*form.MB, "0.5");
        ClickOk(form);
    }));
    TTextHeader* header = f.Editor->Header();
    EXPECT_TRUE(header->Landscape());
    EXPECT_EQ(header->PageWidth(), kLetterH);
    EXPECT_EQ(header->PageHeight(), kLetterW);
    EXPECT_EQ(header->LeftMargin(), 1440);
    EXPECT_EQ(header->TopMargin(), 720);
    EXPECT_EQ(header->BottomMargin(), 720);
    EXPECT_EQ(header->RightMargin(), 2880);
    // Shown again: landscape, the paper upright in the fields.
    EXPECT_FALSE(RunDialog(dlg, [](TLXOPageProp& form) {
        EXPECT_EQ(form.Orientation->ItemIndex(), 1);
        EXPECT_EQ(form.PW->Value(), kLetterW);
        EXPECT_EQ(form.PH->Value(), kLetterH);
        EXPECT_EQ(form.cbxPaperSize->ItemIndex(), EntryOfCode(form, kLetterCode));
        const platform::TRect page = form.PreviewPageRect();
        EXPECT_GT(page.Width(), page.Height());
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
}

TEST_F(PageLayoutDialog, AUnitChosenReachesAllEightFields) {
    EXPECT_FALSE(RunDialog(dlg, [](TLXOPageProp& form) {
        EXPECT_TRUE(form.MH->Visible());
        EXPECT_EQ(form.MH->Precision(), 3);
        // "Cm" chosen in the unit menu of "Top:".
        TUiDriver::RightClick(*form.MT, 20, form.MT->Height() / 2);
        SettleEvents();
        ASSERT_NE(form.MT->UnitMenu(), nullptr);
        TUiDriver::Click(*form.MT->UnitMenu()->MenuWindow(), 20, 1 + 20 + 10);
        SettleEvents();
        for (richtext::TLXOValueEdit* edit :
             {form.PW, form.PH, form.MT, form.MB, form.ML, form.MR, form.MH, form.MF}) {
            SCOPED_TRACE(edit->Name());
            EXPECT_EQ(edit->UnitType(), TLXOEditUnit::euCm);
        }
        EXPECT_EQ(form.MT->Value(), 1440);
        EXPECT_EQ(form.MT->Text(), u"2.54 cm");
        EXPECT_EQ(form.MH->Text(), u"1.270 cm");
        EXPECT_EQ(richtext::DefaultMeasureUnit(), richtext::TLXOUnit::UnitCm);
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    EXPECT_EQ(richtext::DefaultMeasureUnit(), richtext::TLXOUnit::UnitCm);
}

// ---- What shows ----

TEST_F(PageLayoutDialog, SectionModeShowsNoPreviewAndNoHeaderOrFooterFields) {
    richtext::TLXORTFSectionProps* section = f.Editor->GetDataCollection()->GetSectionProps(7);
    section->SetSelect(richtext::kSelectPageSize | richtext::kSelectMargins);
    // The whole form first: preview and header and footer fields.
    int32_t fullHeight = 0;
    int32_t panelHeight = 0;
    EXPECT_FALSE(RunDialog(dlg, [&](TLXOPageProp& form) {
        EXPECT_FALSE(form.SectionMode);
        EXPECT_EQ(dlg.PageSetup, f.Editor->Header());
        EXPECT_TRUE(form.PreviewPanel->Visible());
        EXPECT_TRUE(form.MH->Visible());
        EXPECT_TRUE(form.MF->Visible());
        EXPECT_GE(form.GroupBox2->ClientHeight(), form.MF->Top() + form.MF->Height());
        EXPECT_GE(form.btnOK->Top(), form.GroupBox2->Top() + form.GroupBox2->Height());
        EXPECT_EQ(form.ClientHeight(), form.Panel2->Height() + form.PreviewPanel->Height());
        fullHeight = form.ClientHeight();
        panelHeight = form.Panel2->Height();
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    // A section's page setup given to the dialog.
    dlg.PageSetup = section;
    EXPECT_TRUE(RunDialog(dlg, [&](TLXOPageProp& form) {
        EXPECT_TRUE(form.SectionMode);
        EXPECT_EQ(form.PageSetup, section);
        EXPECT_EQ(dlg.PageSetup, section);
        EXPECT_FALSE(form.PreviewPanel->Visible());
        EXPECT_FALSE(form.MH->Visible());
        EXPECT_FALSE(form.MF->Visible());
        EXPECT_EQ(form.ClientHeight(), form.Panel2->Height());
        EXPECT_LT(form.ClientHeight(), panelHeight);
        TypeInto(*form.ML, "2");
        ClickOk(form);
    }));
    EXPECT_EQ(section->LeftMargin(), 2880);
    EXPECT_EQ(f.Editor->Header()->LeftMargin(), 1440);
    EXPECT_EQ(dlg.PageSetup, nullptr);
    // Forgotten after the run: the document's own page setup again.
    EXPECT_FALSE(RunDialog(dlg, [&](TLXOPageProp& form) {
        EXPECT_FALSE(form.SectionMode);
        EXPECT_EQ(form.ClientHeight(), fullHeight);
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    // Without the preview option, or without headers and footers printed.
    dlg.Options = {TLXOPagePropOption::ppoNoPagePreview};
    EXPECT_FALSE(RunDialog(dlg, [&](TLXOPageProp& form) {
        EXPECT_FALSE(form.PreviewPanel->Visible());
        EXPECT_FALSE(form.MH->Visible());
        EXPECT_EQ(form.ClientHeight(), form.Panel2->Height());
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    dlg.Options = {TLXOPagePropOption::ppoHeaderFooterMargins};
    f.Editor->PrintParameter()->PrintHeaderFooter = richtext::TLXOPrintHeaderFooter::lxorNever;
    EXPECT_FALSE(RunDialog(dlg, [&](TLXOPageProp& form) {
        EXPECT_TRUE(form.PreviewPanel->Visible());
        EXPECT_FALSE(form.MF->Visible());
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
}

TEST_F(PageLayoutDialog, ASectionLinkClickedOpensTheDialogOnThatSection) {
    richtext::TLXORTFSectionProps* section = f.Editor->GetDataCollection()->GetSectionProps(3);
    section->SetSelect(richtext::kSelectPageSize | richtext::kSelectMargins);
    f.Editor->GetEngine()->EditOptionsEx.Include(richtext::lxoTriggerOpenDialogForSectionProps);
    // The application runs the dialog when the control asks for it.
    bool onSection = false;
    f.Editor->OnOpenDialog = [&](platform::TObject*, richtext::TLXOCustomRtfEditDialog type,
                                 bool& result) {
        if (type != richtext::TLXOCustomRtfEditDialog::lxodiaSectionPageSetup) return;
        result = RunDialog(dlg, [&](TLXOPageProp& form) {
            onSection = form.SectionMode && form.PageSetup == section;
            EXPECT_FALSE(form.PreviewPanel->Visible());
            EXPECT_FALSE(form.MH->Visible());
            TypeInto(*form.MT, "1.5");
            ClickOk(form);
        });
    };
    richtext::TLXOPageHoverRects link;
    link.Mode = 3;
    link.SectionID = 3;
    EXPECT_TRUE(f.Editor->DoSectionLinkClick(&link));
    EXPECT_TRUE(onSection);
    EXPECT_EQ(section->TopMargin(), 2160);
    EXPECT_EQ(f.Editor->Header()->TopMargin(), 1440);
}

// ---- Cancel, a refusing editor, the focused editor ----

TEST_F(PageLayoutDialog, CancelEscapeAndARefusingEditorLeaveThePageSetup) {
    f.Editor->SetModified(false);
    auto change = [](TLXOPageProp& form) {
        ChooseItem(*form.cbxPaperSize, EntryOfCode(form, kA4Code));
        TUiDriver::ClickCenter(*form.Orientation->Buttons(1));
        TypeInto(*form.ML, "2");
        TypeInto(*form.MH, "0.3");
    };
    EXPECT_FALSE(RunDialog(dlg, [&](TLXOPageProp& form) {
        change(form);
        TUiDriver::ClickCenter(*form.btnCancel);
    }));
    EXPECT_FALSE(RunDialog(dlg, [&](TLXOPageProp& form) {
        change(form);
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    // OK on a read-only control: nothing changes, the run answers false.
    f.Editor->SetReadonly(true);
    EXPECT_FALSE(RunDialog(dlg, [&](TLXOPageProp& form) {
        change(form);
        ClickOk(form);
    }));
    f.Editor->SetReadonly(false);
    TTextHeader* header = f.Editor->Header();
    EXPECT_EQ(header->PageWidth(), kLetterW);
    EXPECT_EQ(header->PageHeight(), kLetterH);
    EXPECT_FALSE(header->Landscape());
    EXPECT_EQ(header->LeftMargin(), 1440);
    EXPECT_EQ(header->MarginHeader(), 720);
    EXPECT_FALSE(f.Editor->GetModified());
    // OK on the focused control when the dialog has none of its own.
    TLXOPagePropDlg focused(f.Form.get());
    f.Editor->SetFocus();
    SettleEvents();
    richtext::TLXOCustomRtfEdit* editor = f.Editor;
    EXPECT_TRUE(RunDialog(focused, [&](TLXOPageProp& form) {
        EXPECT_EQ(form.Editor, editor);
        change(form);
        ClickOk(form);
    }));
    EXPECT_EQ(focused.EditBox(), nullptr);
    EXPECT_TRUE(header->Landscape());
    EXPECT_EQ(header->PageWidth(), kA4H);
    EXPECT_EQ(header->LeftMargin(), 2880);
    EXPECT_EQ(header->MarginHeader(), 432);
    EXPECT_TRUE(f.Editor->GetModified());
}

// ---- The printer ----

// Answers the printer set-up dialog when it shows: paper Paper (the item
// of that code) and the orientation, then OK (or Cancel).
void AnswerPrinterSetup(int32_t paperCode, bool landscape, bool ok) {
    TUiDriver::Later(
        [=] {
            TUiDriver::WaitFor([] {
                return TUiDriver::ModalForm() &&
                       TUiDriver::ModalForm()->Name() == "PrinterSetupDialog";
            });
            platform::TForm* form = TUiDriver::ModalForm();
            ASSERT_NE(form, nullptr);
            ASSERT_EQ(form->Name(), "PrinterSetupDialog");
            auto* papers = dynamic_cast<platform::TComboBox*>(TUiDriver::Find(*form, "PaperBox"));
            ASSERT_NE(papers, nullptr);
            const std::vector<platform::TPrinterPaper> list = platform::Printer()->Papers();
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].Code == paperCode) ChooseItem(*papers, static_cast<int32_t>(i));
            TUiDriver::ClickCenter(*dynamic_cast<platform::TRadioButton*>(
                TUiDriver::Find(*form, landscape ? "LandscapeButton" : "PortraitButton")));
            SettleEvents();
            TUiDriver::ClickCenter(*dynamic_cast<platform::TButton*>(
                TUiDriver::Find(*form, ok ? "OkButton" : "CancelButton")));
        },
        50);
}

TEST_F(PageLayoutDialog, PrinterButtonRunsThePrinterSetUpAndTakesItsPaper) {
    EXPECT_TRUE(RunDialog(dlg, [](TLXOPageProp& form) {
        EXPECT_TRUE(form.btnPrinter->Enabled());
        EXPECT_EQ(form.btnPrinter->Caption(), u"&Printer...");
        // Cancelled: nothing taken.
        AnswerPrinterSetup(kA4Code, true, false);
        TUiDriver::ClickCenter(*form.btnPrinter);
        SettleEvents();
        EXPECT_EQ(form.PW->Value(), kLetterW);
        EXPECT_EQ(form.Orientation->ItemIndex(), 0);
        // DIN A4 across: paper, entry and orientation follow the printer.
        AnswerPrinterSetup(kA4Code, true, true);
        TUiDriver::ClickCenter(*form.btnPrinter);
        SettleEvents();
        EXPECT_EQ(form.PW->Value(), kA4W);
        EXPECT_EQ(form.PH->Value(), kA4H);
        EXPECT_EQ(form.cbxPaperSize->ItemIndex(), EntryOfCode(form, kA4Code));
        EXPECT_FALSE(form.PW->Enabled());
        EXPECT_EQ(form.Orientation->ItemIndex(), 1);
        // The PDF printer prints to the paper's edge: no minimum margins.
        EXPECT_EQ(form.MinLeft, 0);
        EXPECT_EQ(form.MinTop, 0);
        ClickOk(form);
    }));
    TTextHeader* header = f.Editor->Header();
    EXPECT_TRUE(header->Landscape());
    EXPECT_EQ(header->PageWidth(), kA4H);
    EXPECT_EQ(header->PageHeight(), kA4W);
}

TEST_F(PageLayoutDialog, UpdatePrinterHandsTheNewPageToThePrinterAfterOk) {
    platform::TPrinter* device = platform::Printer();
    ASSERT_NE(device, nullptr);
    auto a4Across = [](TLXOPageProp& form) {
        ChooseItem(*form.cbxPaperSize, EntryOfCode(form, kA4Code));
        TUiDriver::ClickCenter(*form.Orientation->Buttons(1));
        SettleEvents();
        ClickOk(form);
    };
    // Without UpdatePrinter the printer keeps its page.
    EXPECT_TRUE(RunDialog(dlg, a4Across));
    EXPECT_EQ(device->DevMode().PaperSize, kLetterCode);
    EXPECT_EQ(device->Orientation(), platform::TPrinterOrientation::poPortrait);
    SetPage(f, kLetterW, kLetterH);
    dlg.UpdatePrinter = true;
    EXPECT_TRUE(RunDialog(dlg, a4Across));
    EXPECT_EQ(device->DevMode().PaperSize, kA4Code);
    EXPECT_EQ(device->Orientation(), platform::TPrinterOrientation::poLandscape);
}

// ---- Texts, preview and look ----

TEST_F(PageLayoutDialog, TextsComeFromTheLanguageObjectElseEnglishAndTheFormLooksRight) {
    EXPECT_FALSE(RunDialog(dlg, [](TLXOPageProp& form) {
        std::string key;
        form.GetLocalizeKey(key);
        EXPECT_EQ(key, "LRXDlg/LXOPageProp");
        EXPECT_EQ(form.Caption(), u"Page Layout");
        EXPECT_EQ(form.Orientation->Buttons(0)->Caption(), u"P&ortrait");
        EXPECT_EQ(form.Orientation->Buttons(1)->Caption(), u"L&andscape");
        // The page centred in the preview, 20 pixels less than its height.
        const platform::TRect page = form.PreviewPageRect();
        EXPECT_EQ(page.Height(), form.PagePreview->Height() - 20);
        EXPECT_EQ(page.Width(), (form.PagePreview->Height() - 20) * kLetterW / kLetterH);
        EXPECT_EQ(page.Left, (form.PagePreview->Width() - page.Width()) / 2);
        form.Invalidate();
        SettleEvents();
        auto shot = platform::GraphicsBackend().CreateBitmap();
        form.GrabWindow(*shot);
        // The page white inside its black frame, its shadow below right.
        const platform::TPoint at = form.ScreenToClient(
            form.PreviewPanel->ClientToScreen({form.PagePreview->Left(), form.PagePreview->Top()}));
        auto pixel = [&](int32_t x, int32_t y) {
            return shot->Pixel(at.X + x, at.Y + y) & 0xFFFFFF;
        };
        EXPECT_EQ(pixel(page.Left, page.Top), platform::clBlack);
        EXPECT_EQ(pixel(page.Right, page.Bottom), platform::clBlack);
        EXPECT_EQ(pixel(page.Left + 2, page.Top + 2), platform::clWhite);
        // The header band's green dots stand between the page top and the text.
        bool green = false;
        const int32_t textTop = page.Top + 1440 * page.Height() / kLetterH;
        for (int32_t y = page.Top + 1; y < textTop; ++y)
            for (int32_t x = page.Left + 1; x < page.Right; ++x) green |= pixel(x, y) == 0x008000;
        EXPECT_TRUE(green);
        richtext::testing::CompareShotWithGolden(*shot, "page_dialog.png", 400);
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    auto language = std::make_shared<richtext::testing::TTestLanguage>(
        std::map<std::string, std::string>{{"LRXDlg/LXOPageProp/Caption", "Seite einrichten"},
                                           {"LRXDlg/LXOPageProp/btnPrinter", "&Drucker..."},
                                           {"LRXDlg/LXOPageProp/lblTop", "Oben:"}});
    richtext::LXOLanguage().Language = language;
    richtext::LocalizeFormsOnCreate() = true;
    EXPECT_FALSE(RunDialog(dlg, [](TLXOPageProp& form) {
        EXPECT_EQ(form.Caption(), u"Seite einrichten");
        EXPECT_EQ(form.btnPrinter->Caption(), u"&Drucker...");
        EXPECT_EQ(form.btnOK->Caption(), u"OK");
        auto* top = dynamic_cast<platform::TLabel*>(TUiDriver::Find(form, "lblTop"));
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->Caption(), u"Oben:");
        TUiDriver::KeyClick(kKeyEscape, 0, u"\x1b");
    }));
    EXPECT_EQ(language->Loaded, std::vector<std::string>{"LRXDlg/LXOPageProp"});
}

}  // namespace
}  // namespace pagedlg_test
