// Working a modal dialog as a user does: the dialog runs through its
// component's Execute while steps queued beforehand type into its fields,
// choose in its lists and press its buttons with real events.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

namespace richtext::testing {

// Qt's key numbers, as the test driver takes them.
constexpr int32_t kKeyEscape = 0x01000000;
constexpr int32_t kKeyBackspace = 0x01000003;
constexpr int32_t kKeyEnd = 0x01000011;

inline void SettleEvents() {
    for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
}

// Runs Dlg's Execute; Steps works the form of class TDialogForm while it
// shows (and ends it). A dialog still open after ten seconds is aborted so
// that the run ends.
template <class TDialogForm, class TDialog>
bool RunDialogWith(TDialog& dlg, const std::function<void(TDialogForm&)>& steps) {
    using platform::TUiDriver;
    auto running = std::make_shared<bool>(true);
    TUiDriver::Later(
        [steps, running] {
            TUiDriver::WaitFor([running] {
                return !*running || dynamic_cast<TDialogForm*>(TUiDriver::ModalForm()) != nullptr;
            });
            auto* form = *running ? dynamic_cast<TDialogForm*>(TUiDriver::ModalForm()) : nullptr;
            if (!form) return;
            SettleEvents();
            steps(*form);
        },
        30);
    TUiDriver::Later(
        [running] {
            if (!*running) return;
            if (platform::TForm* form = TUiDriver::ModalForm())
                form->SetModalResult(platform::mrAbort);
        },
        10000);
    const bool result = dlg.Execute();
    *running = false;
    return result;
}

// Replaces an edit's text by typing, as a user does: a click, End, the old
// text (up to 16 characters) erased with Backspace, the new one typed.
template <class TEditControl>
void TypeInto(TEditControl& edit, const std::string& text) {
    using platform::TUiDriver;
    TUiDriver::ClickCenter(edit);
    TUiDriver::KeyClick(kKeyEnd, 0, u"");
    for (int i = 0; i < 16; ++i) TUiDriver::KeyClick(kKeyBackspace, 0, u"\b");
    TUiDriver::Type(text);
    SettleEvents();
}

// Opens a list and clicks its item Index.
inline void ChooseItem(platform::TComboBox& list, int32_t index) {
    using platform::TUiDriver;
    TUiDriver::ClickCenter(list);
    SettleEvents();
    ASSERT_TRUE(list.DroppedDown());
    const int32_t h = list.ItemHeight();
    TUiDriver::Click(*list.ListWindow(), 20, 1 + h * index + h / 2);
    SettleEvents();
    EXPECT_EQ(list.ItemIndex(), index);
}

}  // namespace richtext::testing
