// The tidy-up dialog over the fixture manual, worked with real clicks under
// Qt's offscreen platform.
#include "help/tidyup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "help/tests/dialog_shots.h"
#include "help/tests/manual_world.h"
#include "platform/ui/qt/uidriver.h"

namespace tidyup_test {
namespace {

using help::dialog_shots::CompareFormWithGolden;
using help::dialog_shots::RunModal;
using help::manual_world::TRows;
using platform::TUiDriver;
using richtext::testing::SettleEvents;

class TidyUp : public help::manual_world::ManualWorld {
  protected:
    TidyUp() { TUiDriver::Start(); }
    // Points the form's query at the fixture's database. It has to run before the dialog is shown,
    // since the fetch button reads through that query.
    void Bind(help::TyorTidyUpForm& F) {
        F.Tidier->SetSessionName(Data->yorDB->SessionName());
        F.Tidier->SetDatabaseName(Data->yorDB->DatabaseName());
    }
    // Sorted, because the order in which the contributors are listed is not under test.
    static std::vector<std::u16string> Items(platform::TCheckGroup& G) {
        std::vector<std::u16string> All;
        for (int32_t i = 0; i < G.Count(); ++i) All.push_back(G.Items(i));
        std::sort(All.begin(), All.end());
        return All;
    }
};

TEST_F(TidyUp, ListsContributorsWithoutTheLayersAndRemovesOnlyTheCheckedOnes) {
    // Adds a seventh document, under a user id that the removing statement has to quote correctly.
    Data->yorDB->Execute(help::testing::InsertDocumentSQL(4, "o'neil", "a quote's text"));
    help::TyorTidyUpForm Dlg(nullptr);
    Bind(Dlg);
    RunModal<help::TyorTidyUpForm>(Dlg, [](help::TyorTidyUpForm& F) {
        // The two buttons take turns: removing is offered only after a fetch has found
        // contributors, and the fetch button then goes away.
        EXPECT_FALSE(F.RemoveChecked->Visible());
        TUiDriver::ClickCenter(*F.FetchList);
        SettleEvents();
        EXPECT_FALSE(F.FetchList->Visible());
        EXPECT_TRUE(F.RemoveChecked->Visible());
        // The ids "!" and "&" are layers, not people, and must not be offered for removal.
        EXPECT_EQ(Items(*F.Contributors),
                  (std::vector<std::u16string>{u"alice", u"bob", u"o'neil"}));
        EXPECT_EQ(F.ProgressBar1->Position(), 0);
        // Ticks bob and o'neil and leaves alice, so the result shows both what goes and what
        // stays.
        for (int32_t i = 0; i < F.Contributors->Count(); ++i)
            if (F.Contributors->Items(i) != u"alice")
                TUiDriver::Click(*F.Contributors->CheckBox(i), 6, 10);
        SettleEvents();
        CompareFormWithGolden(F, "tidyup-dialog.png");
        TUiDriver::ClickCenter(*F.RemoveChecked);
    });
    EXPECT_FALSE(Dlg.Visible());
    // Of seven documents four remain: the two layers and alice on entry 3, and the developer's
    // text on entry 4.
    EXPECT_EQ(ReadBack("SELECT _fkContents, _fkUser FROM Documents ORDER BY _fkContents, _fkUser"),
              (TRows{"3|!", "3|&", "3|alice", "4|!"}));
    // Removing contributors deletes their texts; the ten entries of the manual stay.
    EXPECT_EQ(ReadBack("SELECT COUNT(*) FROM Contents"), TRows{"10"});
}

TEST_F(TidyUp, NobodyCheckedRemovesNothingAndNoContributorsHidesTheButton) {
    help::TyorTidyUpForm Dlg(nullptr);
    Bind(Dlg);
    RunModal<help::TyorTidyUpForm>(Dlg, [](help::TyorTidyUpForm& F) {
        TUiDriver::ClickCenter(*F.FetchList);
        SettleEvents();
        TUiDriver::ClickCenter(*F.RemoveChecked);
    });
    // With no box ticked the fixture's six documents are untouched.
    EXPECT_EQ(ReadBack("SELECT COUNT(*) FROM Documents"), TRows{"6"});

    // Leaves just the two layers, so the next fetch finds nobody. A new form is used because the
    // first one has already done its fetch.
    Data->yorDB->Execute("DELETE FROM Documents WHERE NOT _fkUser IN ('!','&')");
    help::TyorTidyUpForm Empty(nullptr);
    Bind(Empty);
    RunModal<help::TyorTidyUpForm>(Empty, [](help::TyorTidyUpForm& F) {
        TUiDriver::ClickCenter(*F.FetchList);
        SettleEvents();
        EXPECT_EQ(F.Contributors->Count(), 0);
        EXPECT_FALSE(F.RemoveChecked->Visible());
        // The remove button stays hidden here, so the test closes the dialog itself.
        F.Close();
    });
}

}  // namespace
}  // namespace tidyup_test
