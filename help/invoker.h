// The context-help component: dropped on a host's main form, it takes over
// the application's message hook and help event once the form has loaded;
// F1 (or a help request) works out the context under the mouse pointer
// (book, active form, control) and shows the help window on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/spell/addict.h"
#include "platform/system/classes.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace help {

class TzuvYORVForm;

// The configuration file the help folder must hold.
constexpr const char* HELP_CONFIG_FILE = "BVXConfig.BVXCfg";
// The message of a help folder without it.
constexpr const char* MISSING_CONFIG_MESSAGE =
    "Unable to find the yorvane. Please contact the system administrator.";
// The help window's caption when OLMCaption is empty.
constexpr const char* DEFAULT_VIEWER_CAPTION = "On-Line Manual";

// Lets the host change the context before the help window opens: the
// active form and control (read only) and the book, chapter, page and user
// (in and out; the user's value is not used afterwards).
using TSpecialProcessingEvent =
    std::function<void(platform::TObject* Sender, const platform::TForm* hlpForm,
                       const platform::TWinControl* hlpControl, std::string& hlpBook,
                       std::string& hlpChapter, std::string& hlpPage, std::string& hlpUser)>;

// TyorInvoker: its properties are plain fields, read at each F1 (Enabled,
// OLMDir, Book, SpecialProcessing) or when the help window is made (the
// others).
//
// Ownership: owns the help window (made on the first F1 that finds the help
// folder, freed with the component). The spell checker is not owned.
// Threading: the user-interface thread.
// Failures: the missing configuration file is told in an error box; the
// help window's engine errors pass on.
class TyorInvoker : public platform::TComponent {
  public:
    explicit TyorInvoker(platform::TComponent* owner);
    // Closes the help window while the component still owns it, then frees
    // it; the application's hooks are taken back when they are still this
    // component's.
    ~TyorInvoker() override;
    std::string ClassName() const override { return "TyorInvoker"; }

    // The application's message hook: F1 shows the help window (Handled
    // set); any other message, and F1 while not Enabled or without the help
    // folder's configuration file, goes on as usual.
    void AppMessageHook(platform::TMsg& Msg, bool& Handled);
    // The application's help event: runs the F1 handling, sets CallHelp
    // false and answers true.
    bool AppHelpHook(uint16_t Command, intptr_t Data, bool& CallHelp);

    // The help window; nullptr before the first F1 that shows it.
    TzuvYORVForm* Viewer() const { return FViewer; }

    std::string Book;
    std::string User;
    std::string Check;
    std::string OLMDir;
    platform::TAddictSpellBase* Speller = nullptr;
    int32_t EditLevel = -1;
    TSpecialProcessingEvent SpecialProcessing;
    bool Enabled = false;
    std::string ShowBooks;
    std::string OLMCaption;
    std::string VisibleButtons = "YYY";

  protected:
    // After loading, outside design mode: the application's message hook and
    // help event become this component's.
    void Loaded() override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    // The name that stands for the control under the mouse pointer.
    static std::string PageUnderPointer(platform::TForm* ActiveForm);

    TzuvYORVForm* FViewer = nullptr;
};

}  // namespace help
