// What the help window's source files share: the ANSI text of the help
// database as the window's wide text and back, menu items made in code,
// field values with NULL read as empty, backing out of a pending insert,
// the window's error box, the errors of a user's actions shown, and the
// page set-up of the window's pages.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/data/dataset.h"
#include "platform/ui/controls.h"
#include "platform/ui/menus.h"

namespace richtext {
class TTextHeader;
}

namespace help::viewer {

// The help database's texts are Windows-1252.
std::u16string Wide(const std::string& Text);
std::string Narrow(const std::u16string& Text);

// A menu item named Name (none when empty) with Caption, added to Parent.
platform::TMenuItem* NewMenuItem(platform::TComponent* Owner, platform::TMenuItem& Parent,
                                 const char* Name, const std::u16string& Caption);

// A field's value; NULL reads as 0 or as empty text.
int32_t IntOf(const platform::TDataSet& DataSet, const char* Name);
std::string TextOf(const platform::TDataSet& DataSet, const char* Name);

// Backs DataSet out of a pending insert or edit; what cancelling raises is
// swallowed (the change is given up either way).
void CancelInsert(platform::TDataSet& DataSet);

// An error box with OK over Owner, captioned with the application's title.
void ErrorBox(platform::TWinControl* Owner, const std::u16string& Text);

// The message of an error met by a user's action, as the application shows
// errors: through its exception handler when one is installed, else in an
// error box; the silent abort shows nothing. Called inside the catch block.
void ShowActionError(const std::exception& Error);

// Runs Action, a user's action that reads or writes the help database: an
// error it meets (a damaged or newer database, say) is shown as above and
// the window goes on, for the message loop lets nothing past it.
void Guarded(const std::function<void()>& Action);

// The help window's page set-up (A4 paper, 1882 twips at each side) made
// Header's default and put in effect: every clearing of the page, and so
// every page loaded, starts from it rather than from the page before.
void UsePageSetUp(richtext::TTextHeader& Header);

}  // namespace help::viewer
