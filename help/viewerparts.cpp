/*
 * Helpers without state of their own: every result depends on the arguments and the platform's
 * objects alone. Errors take one path through them: Guarded runs an action and hands what it
 * catches to ShowActionError, which drops an abort, passes other errors to an installed
 * application handler, or falls back to ErrorBox. Exception messages go through Wide, so they are
 * read in the same code page as the database's texts.
 */
#include "help/viewerparts.h"

#include <exception>
#include <functional>

#include "platform/data/dberrors.h"
#include "platform/data/fields.h"
#include "platform/system/codepage.h"
#include "platform/system/object.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "richtext/model/pagesetup.h"

namespace help::viewer {

namespace {
constexpr uint32_t kAnsiCodePage = 1252;
}  // namespace

std::u16string Wide(const std::string& Text) {
    return platform::MultiByteToWide(kAnsiCodePage, Text);
}

std::string Narrow(const std::u16string& Text) {
    return platform::WideToMultiByte(kAnsiCodePage, Text);
}

platform::TMenuItem* NewMenuItem(platform::TComponent* Owner, platform::TMenuItem& Parent,
                                 const char* Name, const std::u16string& Caption) {
    // Owner, not the caller, is responsible for freeing the item; the returned pointer is only for
    // further set-up.
    auto* Item = new platform::TMenuItem(Owner);
    if (Name && *Name) Item->SetName(Name);
    Item->SetCaption(Caption);
    Parent.Add(Item);
    return Item;
}

int32_t IntOf(const platform::TDataSet& DataSet, const char* Name) {
    const platform::TField* Field = DataSet.FieldByName(Name);
    return Field->IsNull() ? 0 : Field->AsInteger();
}

std::string TextOf(const platform::TDataSet& DataSet, const char* Name) {
    const platform::TField* Field = DataSet.FieldByName(Name);
    return Field->IsNull() ? std::string() : Field->AsString();
}

void CancelInsert(platform::TDataSet& DataSet) {
    try {
        if (DataSet.State() == platform::TDataSetState::dsInsert ||
            DataSet.State() == platform::TDataSetState::dsEdit)
            DataSet.Cancel();
    } catch (const std::exception&) {
        // The insert is given up either way.
    }
}

void ErrorBox(platform::TWinControl* Owner, const std::u16string& Text) {
    platform::MessageBox(Owner, Text, platform::Application().Title,
                         platform::MB_OK | platform::MB_ICONERROR);
}

void ShowActionError(const std::exception& Error) {
    // The abort test comes first, so an abort reaches neither the installed handler nor the box.
    if (dynamic_cast<const platform::EAbort*>(&Error)) return;
    if (platform::ApplicationExceptionHandlerInstalled()) {
        // No error is passed on: the handler takes the exception now being handled, hence the need
        // to be inside a catch block.
        platform::HandleApplicationException(nullptr);
        return;
    }
    ErrorBox(nullptr, Wide(Error.what()));
}

void Guarded(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const std::exception& Error) {
        ShowActionError(Error);
    }
}

void UsePageSetUp(richtext::TTextHeader& Header) {
    // Of the page's width, 11906 - 2 * 1882 = 8142 twips are left for text. Reset comes last
    // because it puts the defaults set before it into effect.
    Header.DefaultPageWidth = 11906;
    Header.DefaultPageHeight = 16838;
    Header.DefaultLeftMargin = 1882;
    Header.DefaultRightMargin = 1882;
    Header.Reset();
}

}  // namespace help::viewer
