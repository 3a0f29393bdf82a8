// Answers the common dialogs a test makes the rich-text control show: every
// message box that appears is read (text, caption, owner) and answered by
// the button the test chose, and the next file dialog or input query by a
// prepared answer, all through the test driver's real events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/qt/uidriver.h"

namespace richtext::testing {

// While it lives, looks every 20 ms for a shown common dialog.
class TDialogAnswers {
  public:
    struct TBox {
        std::u16string Text;
        std::u16string Caption;
        platform::TWinControl* Owner;
    };

    TDialogAnswers() : FAlive(std::make_shared<bool>(true)) { Poll(); }
    ~TDialogAnswers() { *FAlive = false; }
    TDialogAnswers(const TDialogAnswers&) = delete;
    TDialogAnswers& operator=(const TDialogAnswers&) = delete;

    // The button message boxes are answered with.
    std::u16string Button = u"OK";
    std::vector<TBox> Boxes;
    // The next file dialog: the name typed (and the filter entry chosen
    // first when above 0); an empty name cancels it. Inspect runs first.
    void AnswerFile(const std::string& name, int32_t filterIndex = 0,
                    std::function<void()> inspect = nullptr) {
        FFiles.push_back({name, filterIndex, std::move(inspect)});
    }
    // The next input query: the text typed, OK or Cancel.
    void AnswerQuery(const std::u16string& text, bool ok, std::function<void()> inspect = nullptr) {
        FQueries.push_back({text, ok, std::move(inspect)});
    }
    // The names of the common dialogs that showed, in order.
    std::vector<std::string> Shown;

  private:
    struct TFileAnswer {
        std::string Name;
        int32_t FilterIndex;
        std::function<void()> Inspect;
    };
    struct TQueryAnswer {
        std::u16string Text;
        bool Ok;
        std::function<void()> Inspect;
    };

    void Poll() {
        std::shared_ptr<bool> alive = FAlive;
        platform::TUiDriver::Later(
            [this, alive] {
                if (!*alive) return;
                // The next look first: answering may show a question
                // before it returns.
                Poll();
                Answer();
            },
            20);
    }

    void Answer() {
        using platform::TUiDriver;
        // Answering delivers events, which may poll again meanwhile: the
        // dialog being answered is left alone, a question it shows is
        // answered inside.
        const std::string shown = TUiDriver::ShownCommonDialog();
        if (shown.empty()) return;
        for (const std::string& busy : FAnswering)
            if (busy == shown) return;
        FAnswering.push_back(shown);
        struct TBusyBack {
            std::vector<std::string>& Answering;
            ~TBusyBack() { Answering.pop_back(); }
        } busyBack{FAnswering};
        Shown.push_back(shown);
        if (shown == "MessageBox") {
            Boxes.push_back({TUiDriver::MessageBoxText(), TUiDriver::CommonDialogCaption(),
                             TUiDriver::CommonDialogOwner()});
            if (!TUiDriver::AnswerMessageBox(Button)) TUiDriver::CancelCommonDialog();
        } else if (shown == "InputQuery" && !FQueries.empty()) {
            TQueryAnswer a = FQueries.front();
            FQueries.erase(FQueries.begin());
            if (a.Inspect) a.Inspect();
            TUiDriver::AnswerInputQuery(a.Text, a.Ok);
        } else if (!FFiles.empty() && shown.find("Dialog") != std::string::npos) {
            TFileAnswer a = FFiles.front();
            FFiles.erase(FFiles.begin());
            if (a.Inspect) a.Inspect();
            if (a.Name.empty())
                TUiDriver::CancelCommonDialog();
            else
                TUiDriver::AnswerFileDialog(a.Name, a.FilterIndex);
        } else {
            TUiDriver::CancelCommonDialog();
        }
    }

    std::shared_ptr<bool> FAlive;
    std::vector<std::string> FAnswering;
    std::vector<TFileAnswer> FFiles;
    std::vector<TQueryAnswer> FQueries;
};

}  // namespace richtext::testing
