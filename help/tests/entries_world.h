// What the tests of the help window's entry management and print dialog
// share: a person at the screen who answers the message boxes and modal
// forms the window shows, in turn, with real clicks and keys; typing into
// an edit; and a PDF file printer whose pages are read back with Poppler's
// pdftotext.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/qt/qtprinters.h"
#include "platform/system/codepage.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/editorenv.h"

namespace help::entries_world {

using platform::TUiDriver;

constexpr int32_t kKeyEnd = 0x01000011;
constexpr int32_t kKeyBackspace = 0x01000003;

// Replaces an edit's text as a user does: a click, End, Backspace over the
// old text, the new text typed.
template <class TEditControl>
void Retype(TEditControl& Edit, const std::string& Text) {
    TUiDriver::ClickCenter(Edit);
    TUiDriver::KeyClick(kKeyEnd, 0, u"");
    for (size_t i = 0; i < Edit.Text().size() + 1; ++i)
        TUiDriver::KeyClick(kKeyBackspace, 0, u"\b");
    TUiDriver::Type(Text);
    for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
}

// One thing the person waits for: a message box answered by the button
// Button, the modal form named Form worked by Work (which ends it), or a
// save dialog answered with the file FileName.
struct TStep {
    std::string Form;
    std::u16string Button;
    std::function<void(platform::TForm&)> Work;
    std::string FileName;
};
inline TStep Box(const std::u16string& Button) {
    return {"", Button, nullptr, ""};
}
inline TStep SaveAs(const std::string& FileName) {
    return {"", u"", nullptr, FileName};
}
template <class TDialogForm>
TStep Form(const std::string& Name, std::function<void(TDialogForm&)> Work) {
    return {Name, u"",
            [Work](platform::TForm& F) {
                auto* Dialog = dynamic_cast<TDialogForm*>(&F);
                ASSERT_NE(Dialog, nullptr);
                Work(*Dialog);
            },
            ""};
}

// Answers what shows, step by step. A box, save dialog or form that shows
// when no step expects it is noted and ended (a box with "OK" or "No", the
// others cancelled), so that a test never hangs. Seen holds each box's
// text, each save dialog's caption in angle brackets and each form's
// caption in square brackets, in order.
class TPerson {
  public:
    explicit TPerson(std::vector<TStep> Steps) : FSteps(std::move(Steps)) {
        FAlive = std::make_shared<bool>(true);
        Poll();
    }
    ~TPerson() { *FAlive = false; }
    TPerson(const TPerson&) = delete;
    TPerson& operator=(const TPerson&) = delete;

    std::vector<std::string> Seen;
    bool AllDone() const { return FNext == FSteps.size(); }

  private:
    void Poll() {
        std::shared_ptr<bool> Alive = FAlive;
        TUiDriver::Later(
            [this, Alive] {
                if (!*Alive) return;
                Poll();
                if (FBusy) return;
                const TStep* Step = FNext < FSteps.size() ? &FSteps[FNext] : nullptr;
                if (TUiDriver::ShownCommonDialog() == "MessageBox") {
                    FBusy = true;
                    Seen.push_back(platform::WideToMultiByte(1252, TUiDriver::MessageBoxText()));
                    bool Answered = false;
                    if (Step && Step->Form.empty() && Step->FileName.empty()) {
                        ++FNext;
                        Answered = TUiDriver::AnswerMessageBox(Step->Button);
                    }
                    if (!Answered && !TUiDriver::AnswerMessageBox(u"OK"))
                        TUiDriver::AnswerMessageBox(u"No");
                    TUiDriver::WaitFor(
                        [] { return TUiDriver::ShownCommonDialog() != "MessageBox"; }, 400);
                    FBusy = false;
                    return;
                }
                if (TUiDriver::ShownCommonDialog() == "SaveDialog") {
                    FBusy = true;
                    Seen.push_back(
                        "<" + platform::WideToMultiByte(1252, TUiDriver::CommonDialogCaption()) +
                        ">");
                    if (Step && !Step->FileName.empty()) {
                        ++FNext;
                        TUiDriver::AnswerFileDialog(Step->FileName);
                    } else {
                        TUiDriver::CancelCommonDialog();
                    }
                    TUiDriver::WaitFor(
                        [] { return TUiDriver::ShownCommonDialog() != "SaveDialog"; }, 400);
                    FBusy = false;
                    return;
                }
                platform::TForm* Shown = TUiDriver::ModalForm();
                // A form taken in hand is marked by its tag (the dialogs
                // leave theirs at 0).
                if (!Shown || Shown->Tag() == kTaken) return;
                Seen.push_back("[" + platform::WideToMultiByte(1252, Shown->Caption()) + "]");
                Shown->SetTag(kTaken);
                if (Step && Step->Form == Shown->Name()) {
                    ++FNext;
                    for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
                    // Not busy: what the work opens is answered by later
                    // steps while it runs.
                    Step->Work(*Shown);
                } else {
                    Shown->SetModalResult(platform::mrCancel);
                }
            },
            20);
    }
    std::vector<TStep> FSteps;
    size_t FNext = 0;
    bool FBusy = false;
    static constexpr int32_t kTaken = 0x7A4E;
    std::shared_ptr<bool> FAlive;
};

// What a command writes to its standard output.
inline std::string Output(const std::string& Command) {
    std::string Out;
    if (FILE* Pipe = ::popen(Command.c_str(), "r")) {
        char Buffer[4096];
        size_t N = 0;
        while ((N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Out.append(Buffer, N);
        ::pclose(Pipe);
    }
    return Out;
}

// Each page's text of the PDF file Path as pdftotext reads it, trimmed of
// blanks and line breaks at both ends.
inline std::vector<std::string> PdfPages(const std::string& Path) {
    std::vector<std::string> All;
    const std::string Text = Output("pdftotext '" + Path + "' -");
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\f', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Page = Text.substr(Start, End - Start);
        const size_t First = Page.find_first_not_of(" \r\n");
        const size_t Last = Page.find_last_not_of(" \r\n");
        All.push_back(First == std::string::npos ? "" : Page.substr(First, Last - First + 1));
        Start = End + 1;
    }
    return All;
}

// The PDF file printer installed for one test (and the editor unit told);
// removed again at its end.
class TPdfPrinter {
  public:
    explicit TPdfPrinter(const std::string& Name)
        : Path(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/entries_" +
               std::to_string(::getpid()) + "_" + Name) {
        std::remove(Path.c_str());
        platform::InstallQtPrinters();
        platform::SetQtPdfPrinterFile(Path);
        richtext::EditorEnviroment()->CheckPrintersInstalled();
    }
    ~TPdfPrinter() {
        platform::SetQtPdfPrinterFile("");
        richtext::EditorEnviroment()->CheckPrintersInstalled();
        std::remove(Path.c_str());
    }
    bool Exists() const { return ::access(Path.c_str(), F_OK) == 0; }
    std::vector<std::string> Pages() const { return PdfPages(Path); }
    std::string Path;
};

// Clicks the OK button of the printer set-up dialog.
inline void ConfirmPrinterSetup(platform::TForm& F) {
    TUiDriver::ClickCenter(*dynamic_cast<platform::TButton*>(TUiDriver::Find(F, "OkButton")));
}

}  // namespace help::entries_world
