// F1 and help requests of the host, turned into a context for the help window.
#include "help/invoker.h"

#include <exception>

#include "help/dialogparts.h"
#include "help/viewerform.h"
#include "platform/system/codepage.h"
#include "platform/system/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace help {

namespace {

// The component whose hooks the application runs now.
TyorInvoker*& HookedInvoker() {
    // Tells which invoker's lambdas now sit in the application's hooks. Loaded sets it and the
    // destructor compares against it, so an older invoker does not take away the hooks of one
    // loaded later.
    static TyorInvoker* invoker = nullptr;
    return invoker;
}

std::u16string Wide(const std::string& Text) {
    // The code page is fixed at 1252, so captions and messages convert alike whatever the system's
    // own code page is.
    return platform::MultiByteToWide(1252, Text);
}

// A control's name, or its owner's when it has none.
std::string NameOrOwners(const platform::TComponent* Control) {
    if (!Control) return std::string();
    // An unnamed control is known by its owner: an unnamed edit owned by "sgOrders" gives
    // "sgOrders". No control, no owner or an unnamed owner gives "".
    if (!Control->Name().empty()) return Control->Name();
    return Control->Owner() ? Control->Owner()->Name() : std::string();
}

}  // namespace

TyorInvoker::TyorInvoker(platform::TComponent* owner) : platform::TComponent(owner) {}

TyorInvoker::~TyorInvoker() {
    // The hooks are lambdas holding this pointer, so they must go before the object does.
    if (HookedInvoker() == this) {
        platform::Application().OnMessage = nullptr;
        platform::Application().OnHelp = nullptr;
        HookedInvoker() = nullptr;
    }
    if (FViewer && ComponentCount() == 1 && Components(0) == FViewer) {
        try {
            FViewer->Close();
        } catch (const std::exception&) {
            // Nothing may leave a destructor.
        }
    }
}

void TyorInvoker::Loaded() {
    platform::TComponent::Loaded();
    if (ComponentState().Contains(platform::TComponentStateItem::csDesigning)) return;
    platform::Application().OnMessage = [this](platform::TMsg& Msg, bool& Handled) {
        AppMessageHook(Msg, Handled);
    };
    platform::Application().OnHelp = [this](uint16_t Command, intptr_t Data, bool& CallHelp) {
        return AppHelpHook(Command, Data, CallHelp);
    };
    // Each load overwrites both hooks, so the invoker loaded last is the one that answers F1.
    HookedInvoker() = this;
}

void TyorInvoker::Notification(platform::TComponent* component, platform::TOperation operation) {
    platform::TComponent::Notification(component, operation);
    // Forgets a help window that is being freed; the next F1 then makes a new one instead of using
    // a dead pointer.
    if (operation == platform::TOperation::opRemove && component == FViewer) FViewer = nullptr;
}

bool TyorInvoker::AppHelpHook(uint16_t /*Command*/, intptr_t /*Data*/, bool& CallHelp) {
    CallHelp = false;
    // A help request brings no key message, so an F1 press is made up and sent through the same
    // checks. Its Handled is dropped: the answer is true even when no help window was shown.
    platform::TMsg Msg;
    Msg.Message = platform::WM_KEYDOWN;
    Msg.WParam = platform::VK_F1;
    bool Handled = false;
    AppMessageHook(Msg, Handled);
    return true;
}

std::string TyorInvoker::PageUnderPointer(platform::TForm* ActiveForm) {
    try {
        const platform::TPoint At = platform::GetCursorPos();
        // A windowed control under the pointer decides the page. Only where there is none is the
        // active form searched, in its client coordinates.
        if (platform::TWinControl* Window = platform::WindowFromPoint(At))
            return NameOrOwners(Window);
        if (!ActiveForm) return std::string();
        return NameOrOwners(
            platform::ControlAtPos(*ActiveForm, ActiveForm->ScreenToClient(At), true, true, true));
    } catch (const std::exception&) {
        // A failed lookup costs only the page; book and chapter still reach the help window.
        return std::string();
    }
}

void TyorInvoker::AppMessageHook(platform::TMsg& Msg, bool& Handled) {
    if (!Enabled || Msg.Message != platform::WM_KEYDOWN || Msg.WParam != platform::VK_F1) {
        Handled = false;
        return;
    }
    std::string Folder = OLMDir;
    // "C:/app/manual" becomes "C:/app/manual/". An empty folder gets no slash and is refused by
    // the next test, so the current folder is never searched by accident.
    if (!Folder.empty() && Folder.back() != '/' && Folder.back() != '\\') Folder += '/';
    if (OLMDir.empty() || !platform::FileExists(Folder + HELP_CONFIG_FILE)) {
        platform::MessageBox(nullptr, Wide(MISSING_CONFIG_MESSAGE), u"Error",
                             platform::MB_OK | platform::MB_ICONERROR);
        Handled = false;
        return;
    }
    // Works on copies, so what SpecialProcessing changes holds for this F1 alone and the
    // component's own Book and User stay as set.
    std::string HelpBook = Book;
    platform::TForm* ActiveForm = platform::Screen().ActiveForm();
    std::string HelpChapter = ActiveForm ? ActiveForm->Name() : std::string();
    std::string HelpPage = PageUnderPointer(ActiveForm);
    std::string HelpUser = User;
    if (SpecialProcessing)
        SpecialProcessing(this, ActiveForm, platform::Screen().ActiveControl(), HelpBook,
                          HelpChapter, HelpPage, HelpUser);
    // The window is made once and reused. Caption, check, speller and buttons are read only here,
    // so changing them later has no effect on a window that exists.
    if (!FViewer || ComponentCount() == 0) {
        FViewer = new TzuvYORVForm(this);
        FViewer->SetCaption(Wide(OLMCaption.empty() ? DEFAULT_VIEWER_CAPTION : OLMCaption));
        FViewer->SetUser(User);
        FViewer->SetCheck(Check);
        FViewer->SetSpeller(Speller);
        FViewer->SetupViewer(OLMDir, ShowBooks, VisibleButtons, EditLevel);
        // Centred on the main form (the first form made), within the
        // screen's work area.
        for (int32_t i = 0; i < platform::Screen().FormCount(); ++i) {
            platform::TForm* Main = platform::Screen().Forms(i);
            // The new help window may itself be among the screen's forms and must not be centred
            // on itself.
            if (Main == FViewer) continue;
            // A main form at left 100 and 800 wide, with a help window 600 wide, gives 100 + (800
            // - 600) / 2 = 200.
            FViewer->SetBounds(Main->Left() + (Main->Width() - FViewer->Width()) / 2,
                               Main->Top() + (Main->Height() - FViewer->Height()) / 2,
                               FViewer->Width(), FViewer->Height());
            break;
        }
        KeepInWorkArea(*FViewer);
    }
    // The context is set before the window is shown, on the first F1 and on each later one.
    FViewer->ShowContext(HelpBook, HelpChapter, HelpPage);
    FViewer->Show();
    FViewer->Handle().BringToFront();
    Handled = true;
}

}  // namespace help
