// The world of the help window's tests: a help folder in a temporary folder
// holding a fixture manual made by the repository's script, a help window
// set up on it and shown under Qt's offscreen platform, message boxes
// answered by key presses, a compact dump of the contents tree, and a
// second session that reads back what the window wrote.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/access/engine.h"
#include "help/tests/manual_world.h"
#include "help/viewerform.h"
#include "platform/system/codepage.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/toolpack.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace help::viewer_world {

using manual_world::TRows;

constexpr int32_t kKeyY = 0x59;
constexpr int32_t kKeyN = 0x4e;
constexpr int32_t kKeyF1 = 0x01000030;

inline std::string Narrow(const std::u16string& Text) {
    return platform::WideToMultiByte(1252, Text);
}

// Delivers what waits for a short while.
inline void SettleUi() {
    platform::TUiDriver::WaitFor([] { return false; }, 30);
}

// The drop-down menu of Button opened by a click, then Path chosen with the
// arrows and Return (an item with items opens them in its place).
inline void ChooseFromMenu(platform::TAdvToolBarMenuButton& Button,
                           const std::vector<int32_t>& Path) {
    constexpr int32_t kKeyDown = 0x01000015;
    constexpr int32_t kKeyReturn = 0x01000004;
    platform::TUiDriver::ClickCenter(Button);
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return Button.DropDownMenu->Showing(); }));
    for (int32_t Index : Path) {
        for (int32_t i = 0; i <= Index; ++i) {
            platform::TUiDriver::KeyClick(kKeyDown, 0, u"");
            SettleUi();
        }
        platform::TUiDriver::KeyClick(kKeyReturn, 0, u"");
        SettleUi();
    }
    SettleUi();
}

// Item Index of a shown popup menu clicked (items 20 pixels high below a
// border of 1).
inline void ClickMenuItem(platform::TPopupMenu& Menu, int32_t Index) {
    constexpr int32_t kMenuItemHeight = 20;
    constexpr int32_t kMenuTop = 1;
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return Menu.Showing(); }));
    platform::TUiDriver::Click(*Menu.MenuWindow(), 20, kMenuTop + kMenuItemHeight * Index + 10);
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return !Menu.Showing(); }));
    SettleUi();
}

// The rows of a word search's results as "Book/Chapter/Page" lines, in the
// grid's order, read without showing their pages; the first row current
// again, as after the search.
inline TRows SearchResultRows(platform::TDataSet& Results) {
    TRows Rows;
    if (!Results.Active()) return Rows;
    platform::TDataSetNotifyEvent AfterScroll = std::move(Results.AfterScroll);
    Results.AfterScroll = nullptr;
    for (Results.First(); !Results.Eof(); Results.Next())
        Rows.push_back(Results.FieldByName("Book")->AsString() + "/" +
                       Results.FieldByName("Chapter")->AsString() + "/" +
                       Results.FieldByName("Page")->AsString());
    Results.First();
    Results.AfterScroll = std::move(AfterScroll);
    return Rows;
}

// A page in the native format with one paragraph.
inline std::string PageText(const std::string& Text) {
    return std::string(PAGE_FORMAT_HEADER) + "<div>" + Text + "</div>";
}

// The tree as "(title image [children])" items, blank-separated.
inline std::string Dump(const platform::TElTreeItem* Item);
inline std::string DumpItems(const std::function<const platform::TElTreeItem*(int32_t)>& At,
                             int32_t Count) {
    std::string Out;
    for (int32_t i = 0; i < Count; ++i) {
        if (i > 0) Out += " ";
        Out += Dump(At(i));
    }
    return Out;
}
inline std::string Dump(const platform::TElTreeItem* Item) {
    std::string Out = "(" + Narrow(Item->Text()) + " " + std::to_string(Item->ImageIndex());
    if (Item->HasChildren())
        Out += " [" + DumpItems([Item](int32_t i) { return Item->Child(i); }, Item->Count()) + "]";
    return Out + ")";
}
inline std::string DumpTree(platform::TElTree& Tree) {
    platform::TElTreeItems& Items = Tree.Items();
    return DumpItems([&Items](int32_t i) { return Items.RootItem(i); }, Items.RootCount());
}

// Answers every message box that shows by pressing Keys' next key (Y when
// they run out), noting the box's text.
class TKeyAnswers {
  public:
    explicit TKeyAnswers(std::vector<int32_t> Keys = {}) : FKeys(std::move(Keys)) {
        FAlive = std::make_shared<bool>(true);
        Poll();
    }
    ~TKeyAnswers() { *FAlive = false; }
    TKeyAnswers(const TKeyAnswers&) = delete;
    TKeyAnswers& operator=(const TKeyAnswers&) = delete;

    std::vector<std::string> Texts;
    std::vector<std::string> Captions;

  private:
    void Poll() {
        std::shared_ptr<bool> Alive = FAlive;
        platform::TUiDriver::Later(
            [this, Alive] {
                if (!*Alive) return;
                Poll();
                if (FBusy) return;
                if (platform::TUiDriver::ShownCommonDialog() != "MessageBox") {
                    FPending = false;
                    return;
                }
                FBusy = true;
                // A box seen for the first time is noted and takes the next
                // key; a key the box missed (it was not active yet) is
                // pressed again.
                if (!FPending) {
                    FPending = true;
                    Texts.push_back(Narrow(platform::TUiDriver::MessageBoxText()));
                    Captions.push_back(Narrow(platform::TUiDriver::CommonDialogCaption()));
                    FKey = FNext < FKeys.size() ? FKeys[FNext++] : kKeyY;
                }
                const std::u16string Typed(1, static_cast<char16_t>(FKey + ('a' - 'A')));
                platform::TUiDriver::KeyClick(FKey, 0, Typed);
                if (platform::TUiDriver::WaitFor(
                        [] { return platform::TUiDriver::ShownCommonDialog() != "MessageBox"; },
                        400))
                    FPending = false;
                FBusy = false;
            },
            20);
    }
    std::vector<int32_t> FKeys;
    size_t FNext = 0;
    int32_t FKey = kKeyY;
    bool FPending = false;
    bool FBusy = false;
    std::shared_ptr<bool> FAlive;
};

// The fixture manual's documents in the native page format: the OK button
// has all three layers and another user's, the name field the developer's,
// the company's OK button only bob's personal one.
struct TDocumentRow {
    int32_t ID;
    const char* User;
    const char* Text;
};
inline const std::vector<TDocumentRow>& FixtureDocuments() {
    static const std::vector<TDocumentRow> kRows = {
        {3, "!", "Developer text of the OK button"},  {3, "&", "Company text of the OK button"},
        {3, "alice", "Alice on the OK button"},       {3, "bob", "Bob on the OK button"},
        {4, "!", "Developer text of the name field"}, {8, "bob", "Bob on the company button"},
    };
    return kRows;
}

class ViewerWorld : public ::testing::Test {
  protected:
    ViewerWorld() {
        platform::TUiDriver::Start();
        dbengine::Engine()->SetActive(false);
        dbengine::Engine()->SetUseLocalSessionEngineSettings(true);
        Viewer = std::make_unique<TzuvYORVForm>(nullptr);
        Viewer->SetCaption(u"On-Line Manual");
        Viewer->SetUser("bob");
        Viewer->SetupViewer(Folder.Path, "", "YYY", 1);
        testing::RunManualScript(*Viewer->Data.yorSession, HM_MANUAL_SQL);
        for (const testing::TEntryRow& Row : manual_world::FixtureEntries())
            Execute(testing::InsertEntrySQL(Row));
        for (const TDocumentRow& D : FixtureDocuments())
            Execute(testing::InsertDocumentSQL(D.ID, D.User, PageText(D.Text)));
        platform::TUiDriver::ShowActive(*Viewer);
        Settle();
    }
    ~ViewerWorld() override {
        Viewer.reset();
        Other.reset();
        dbengine::Engine()->SetActive(false);
        dbengine::Engine()->SetUseLocalSessionEngineSettings(false);
    }

    void Execute(const std::string& SQL) { Viewer->Data.yorDB->Execute(SQL); }
    static void Settle() { SettleUi(); }
    // Sets the window up again at Level (as a new window of the help
    // component would be).
    void AtLevel(int32_t Level, const std::string& Books = "") {
        Viewer->SetupViewer(Folder.Path, Books, "YYY", Level);
    }
    // The text the page shows (its paragraphs joined by "|").
    std::string PageShown() {
        std::string Text;
        richtext::TParagraph* Par = Viewer->ViewPage->GetBodyBlock()->GetFirstPar();
        for (; Par; Par = Par->NextPar()) {
            if (!Text.empty()) Text += "|";
            Text += Narrow(Par->GetPlainText());
        }
        return Text;
    }
    // Which layer buttons are down and which struck out, as "D-- sss".
    std::string Layers() {
        std::string Down, Struck;
        for (int32_t L = 1; L <= 3; ++L) {
            controls::TzuvButton* B = Viewer->LayerButton(L);
            Down += B->Down() ? "D" : "-";
            Struck += B->Font().Style().Contains(platform::TFontStyle::fsStrikeOut) ? "s" : "-";
        }
        return Down + " " + Struck;
    }
    // The rows of Text as a second session reads them.
    TRows ReadBack(const std::string& Text) {
        if (!Other) Other = std::make_unique<platform::TComponent>(nullptr);
        return manual_world::ReadBackRows(*Other, Folder.Path, Reader, Text);
    }
    // A double click in the middle of Item's line.
    void DoubleClickItem(platform::TElTreeItem* Item) {
        const platform::TRect R = Viewer->ToC->GetItemRect(Item);
        platform::TUiDriver::DoubleClick(*Viewer->ToC, R.Left + 60, (R.Top + R.Bottom) / 2);
        Settle();
    }
    void ClickItem(platform::TElTreeItem* Item) {
        const platform::TRect R = Viewer->ToC->GetItemRect(Item);
        platform::TUiDriver::Click(*Viewer->ToC, R.Left + 60, (R.Top + R.Bottom) / 2);
        Settle();
    }
    void ShowNavigator() {
        if (!Viewer->ShowNavigator->Checked()) Viewer->ShowNavigator->Click();
        Settle();
    }

    dbengine::testing::TNamedTempFolder Folder{"helpviewer"};
    std::unique_ptr<TzuvYORVForm> Viewer;
    std::unique_ptr<platform::TComponent> Other;
    dbengine::TBVXQuery* Reader = nullptr;
};

}  // namespace help::viewer_world
