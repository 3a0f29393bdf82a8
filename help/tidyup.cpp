// The tidy-up dialog: listing the contributors and removing their rows.
#include "help/tidyup.h"

#include <chrono>

#include "help/dialogparts.h"
#include "help/statements.h"
#include "platform/data/fields.h"
#include "platform/system/codepage.h"
#include "platform/ui/formbuild.h"

namespace help {

using platform::MakeControl;

// The constructor runs no SQL. RemoveChecked starts hidden, so a user must go through FetchList
// first, whose handler fills the group and then decides whether removal is offered at all.
TyorTidyUpForm::TyorTidyUpForm(platform::TComponent* Owner) : platform::TForm(Owner) {
    SetName("yorTidyUpForm");
    SetCaption(u"Tidy Up Personal Contributions");
    SetBounds(0, 0, 420, 300);
    CentreOnWorkArea(*this);
    CloseOnEscape(*this);
    FetchList = MakeZuvButton(this, "FetchList", u"List contributors", 10, 10, 190, 26);
    FetchList->OnClick = [this](platform::TObject*) { FetchListClick(); };
    RemoveChecked =
        MakeZuvButton(this, "RemoveChecked", u"Remove Checked Contributors", 210, 10, 200, 26);
    RemoveChecked->SetVisible(false);
    RemoveChecked->OnClick = [this](platform::TObject*) { RemoveCheckedClick(); };
    Contributors = MakeControl<platform::TCheckGroup>(this, "Contributors", 10, 44, 400, 214);
    Contributors->SetCaption(u"Contributors");
    Contributors->SetColumns(2);
    ProgressBar1 = MakeControl<platform::TProgressBar>(this, "ProgressBar1", 0, 282, 420, 18);
    Tidier = new dbengine::TBVXQuery(this);
    Tidier->OnProgress = [this](platform::TObject*, int32_t PercentDone, bool&) {
        TidierProgress(PercentDone);
    };
}

// The click handler that started the statement is still running when this is called, so an
// ordinary paint would wait until it returns. Repaint draws the new position at once.
void TyorTidyUpForm::TidierProgress(int32_t PercentDone) {
    ProgressBar1->SetPosition(PercentDone);
    ProgressBar1->Repaint();
}

void TyorTidyUpForm::FetchListClick() {
    FetchList->SetVisible(false);
    ProgressBar1->SetPosition(0);
    // Milliseconds of a steady clock cut to 32 bits. The value wraps after about 49.7 days and is
    // no time of day, so use it only as a changing number.
    const auto Ticks =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
    Tidier->Close();
    Tidier->SetSQLText(PersonalContributorsSQL(Ticks));
    Tidier->Open();
    // One value: the ids, one a line.
    std::vector<std::u16string> Ids;
    // No row and a NULL value both leave Ids empty. The group is then emptied too and the remove
    // button stays hidden.
    if (!Tidier->Eof() && !Tidier->FieldByName("PC")->IsNull()) {
        const std::string List = Tidier->FieldByName("PC")->AsString();
        size_t Start = 0;
        // Either line-end character ends an id, and empty pieces are dropped. With "ab\r\nc" the
        // pieces are 0 to 2 ("ab"), 3 to 3 (empty, skipped) and 4 to 5 ("c"); Start then becomes
        // 6, past the size of 5, and the loop ends.
        while (Start <= List.size()) {
            size_t End = List.find_first_of("\r\n", Start);
            if (End == std::string::npos) End = List.size();
            if (End > Start)
                Ids.push_back(
                    platform::MultiByteToWide(platform::CP_ACP, List.substr(Start, End - Start)));
            Start = End + 1;
        }
    }
    Tidier->Close();
    Contributors->SetItems(Ids);
    Contributors->SetVisible(true);
    RemoveChecked->SetVisible(Contributors->Count() > 0);
    ProgressBar1->SetPosition(0);
}

void TyorTidyUpForm::RemoveCheckedClick() {
    RemoveChecked->SetVisible(false);
    ProgressBar1->SetPosition(0);
    std::vector<std::string> Ids;
    // The ids go back through the same code page that FetchListClick used to widen them.
    for (int32_t i = 0; i < Contributors->Count(); ++i)
        if (Contributors->Checked(i))
            Ids.push_back(platform::WideToMultiByte(platform::CP_ACP, Contributors->Items(i)));
    // With nobody checked the statement would name no one: nothing to run.
    if (!Ids.empty()) {
        Tidier->Close();
        Tidier->SetSQLText(RemoveContributorsSQL(Ids));
        Tidier->ExecSQL();
        Tidier->Close();
    }
    ProgressBar1->SetPosition(0);
    // Reached with or without a removal; an exception from ExecSQL leaves the method before this
    // line, so the dialog then stays open.
    Close();
}

}  // namespace help
