// Edits, the memo, the up-down control and the check box used through real
// Qt key and mouse events: text, selection and change events, read-only
// and limited edits, the password character, the memo's lines, rows and
// scrolling, the up-down's steps written into its edit, and toggling.
#include "platform/ui/stdctrls.h"

#include <gtest/gtest.h>

#include <Qt>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/clipboard.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/qt/uidriver.h"

using namespace platform;

namespace stdctrls_test {
namespace {

using TDriver = TUiDriver;

void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// The text is the character the key produces. It stays empty for arrows, Home and shortcuts, and
// has to be given for keys such as Backspace or Return.
void Key(int key, int modifiers = 0, const std::u16string& text = u"") {
    TDriver::KeyClick(key, modifiers, text);
    Settle();
}

void Type(const std::string& text) {
    TDriver::Type(text);
    Settle();
}

// Writes the text as UTF-16 with the low byte first and a two-byte zero at the end, as
// CF_UNICODETEXT requires: \"x\" becomes 78 00 00 00 in hex.
void PutClipboardText(const std::u16string& text) {
    std::vector<uint8_t> block;
    for (char16_t c : text) {
        block.push_back(static_cast<uint8_t>(c & 0xFF));
        block.push_back(static_cast<uint8_t>(c >> 8));
    }
    block.push_back(0);
    block.push_back(0);
    Clipboard().SetAsBlock(CF_UNICODETEXT, block);
}

std::u16string ClipboardText() {
    auto block = Clipboard().GetAsBlock(CF_UNICODETEXT);
    std::u16string text;
    // Reads whole pairs up to the zero terminator. An empty block gives an empty string, and an
    // odd last byte is ignored.
    for (size_t i = 0; i + 1 < block.size(); i += 2) {
        char16_t c = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
        if (c == 0) break;
        text += c;
    }
    return text;
}

// A shown form with two edits, First (focused) and Second.
struct TEditForm {
    TEditForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(60, 60, 320, 200);
        First = new TEdit(Form.get());
        First->SetName("First");
        First->SetParent(Form.get());
        First->SetBounds(10, 10, 200, 24);
        Second = new TEdit(Form.get());
        Second->SetName("Second");
        Second->SetParent(Form.get());
        Second->SetBounds(10, 50, 200, 24);
        // Counts the changes of First only. The handler keeps this pointer, so the object has to
        // stay where it was built.
        First->OnChange = [this](TObject*) { ++Changes; };
        TDriver::ShowActive(*Form);
        First->SetFocus();
        Settle();
    }
    ~TEditForm() {
        // The form goes first, and with it the handler that points here; the messages left over
        // are worked off afterwards.
        Form.reset();
        Application().ProcessMessages();
    }
    std::unique_ptr<TForm> Form;
    TEdit* First = nullptr;
    TEdit* Second = nullptr;
    int Changes = 0;
};

// The settings run before the input, and the expected values are all read from First afterwards.
// Settings that put text into the edit set Changes back to 0, so the count covers the input alone.
struct EditCase {
    const char* what;
    std::function<void(TEditForm&)> settings;
    std::function<void(TEditForm&)> input;
    std::u16string text;
    int32_t selStart;
    int32_t selLength;
    int changes;
};

TEST(Edits, KeysAndClicksGiveTextSelectionAndChanges) {
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    auto none = [](TEditForm&) {};
    // The last number of each case counts edits, not characters: a typed character is one change,
    // and so is a paste, a cut or a deleted selection of whatever length. Moving the caret or
    // selecting adds none.
    const EditCase cases[] = {
        {"typing", none, [](TEditForm&) { Type("hello"); }, u"hello", 5, 0, 5},
        {"Shift+Left selects, typing replaces", none,
         [&](TEditForm&) {
             // Five typed letters, then \"lo\" is selected and replaced by p in one change: 5 + 1
             // = 6, with the caret after \"help\" at 4.
             Type("hello");
             Key(Qt::Key_Left, shift);
             Key(Qt::Key_Left, shift);
             Type("p");
         },
         u"help", 4, 0, 6},
        {"Home, Shift+End and Delete", none,
         [&](TEditForm&) {
             Type("abc");
             Key(Qt::Key_Home);
             Key(Qt::Key_End, shift);
             Key(Qt::Key_Delete);
         },
         u"", 0, 0, 4},
        {"Backspace and Delete at the caret", none,
         [&](TEditForm&) {
             // Four letters, then Backspace leaves \"abc\" and Delete at the start leaves \"bc\":
             // 4 + 1 + 1 = 6 changes.
             Type("abcd");
             Key(Qt::Key_Backspace, 0, u"\b");
             Key(Qt::Key_Home);
             Key(Qt::Key_Delete);
         },
         u"bc", 0, 0, 6},
        {"Ctrl+A then typing", none,
         [&](TEditForm&) {
             Type("old");
             Key(Qt::Key_A, ctrl);
             Type("n");
         },
         u"n", 1, 0, 4},
        {"paste into a read-only edit changes nothing",
         [](TEditForm& f) {
             f.First->SetText(u"fixed");
             f.First->SetReadOnly(true);
             f.Changes = 0;
             PutClipboardText(u"xyz");
         },
         [&](TEditForm&) {
             // Paste, typing, Backspace, Delete and cut must all be without effect. Home still
             // works, which is why the caret is expected at 0.
             Key(Qt::Key_V, ctrl);
             Type("q");
             Key(Qt::Key_Backspace, 0, u"\b");
             Key(Qt::Key_Home);
             Key(Qt::Key_Delete);
             Key(Qt::Key_X, ctrl);
         },
         u"fixed", 0, 0, 0},
        {"MaxLength bounds typing", [](TEditForm& f) { f.First->SetMaxLength(4); },
         [](TEditForm&) { Type("abcdef"); }, u"abcd", 4, 0, 4},
        {"MaxLength bounds a paste",
         [](TEditForm& f) {
             // Two typed letters leave room for four of the six digits, so the paste is cut to
             // \"1234\" and not refused. It counts once: 2 + 1 = 3.
             f.First->SetMaxLength(6);
             PutClipboardText(u"123456");
         },
         [&](TEditForm&) {
             Type("ab");
             Key(Qt::Key_V, ctrl);
         },
         u"ab1234", 6, 0, 3},
        {"a paste takes the first line", [](TEditForm&) { PutClipboardText(u"one\r\ntwo"); },
         [&](TEditForm&) { Key(Qt::Key_Insert, shift); }, u"one", 3, 0, 1},
        {"cut and paste", none,
         [&](TEditForm&) {
             // Cutting \"me\" leaves \"cut\"; pasted at the start it gives \"mecut\" with the
             // caret behind the pasted part at 2. That is 5 + 1 + 1 = 7 changes.
             Type("cutme");
             Key(Qt::Key_Left, shift);
             Key(Qt::Key_Left, shift);
             Key(Qt::Key_X, ctrl);
             Key(Qt::Key_Home);
             Key(Qt::Key_V, ctrl);
         },
         u"mecut", 2, 0, 7},
        {"a click at the left places the caret there",
         [](TEditForm& f) {
             f.First->SetText(u"abcdef");
             f.Changes = 0;
         },
         [](TEditForm& f) {
             // Three pixels from the left edge is before the first letter, so the caret lands at 0
             // and the X goes in front, leaving it at 1.
             TDriver::Click(*f.First, 3, 10);
             Settle();
             Type("X");
         },
         u"Xabcdef", 1, 0, 1},
        {"Tab into an AutoSelect edit selects all",
         [](TEditForm& f) {
             f.First->SetText(u"whole");
             // The focus has to leave First so that Tab can bring it back; from Second, Tab goes
             // round to First. The selection then runs from 0 over all 5 characters.
             f.Second->SetFocus();
             Settle();
             f.Changes = 0;
         },
         [&](TEditForm&) { Key(Qt::Key_Tab, 0, u"\t"); }, u"whole", 0, 5, 0},
    };
    // Every case gets a new form, but the clipboard is shared by them all, so a case that expects
    // pasted text fills it itself.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        TEditForm f;
        c.settings(f);
        c.input(f);
        EXPECT_EQ(f.First->Text(), c.text);
        EXPECT_EQ(f.First->SelStart(), c.selStart);
        EXPECT_EQ(f.First->SelLength(), c.selLength);
        EXPECT_EQ(f.Changes, c.changes);
    }
}

TEST(Edits, PasswordCharHidesTextAndKeepsItFromTheClipboard) {
    TEditForm f;
    f.First->SetPasswordChar(u'*');
    // A known text on the clipboard makes a leak visible: copying or cutting the password would
    // replace \"before\".
    PutClipboardText(u"before");
    Type("secret");
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    // Cut must also leave the text in place, not only keep it off the clipboard.
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f.First->Text(), u"secret");
    EXPECT_EQ(ClipboardText(), u"before");
    // Copying from a plain edit does reach the clipboard.
    f.Second->SetText(u"open");
    f.Second->SetFocus();
    Settle();
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipboardText(), u"open");
}

TEST(Memo, ReturnBreaksLinesAndLinesFollowTheText) {
    TEditForm f;
    auto* memo = new TMemo(f.Form.get());
    memo->SetName("Notes");
    memo->SetParent(f.Form.get());
    memo->SetBounds(220, 10, 90, 120);
    // The form's own counter follows First, so the memo needs one of its own.
    int changes = 0;
    memo->OnChange = [&](TObject*) { ++changes; };
    memo->SetFocus();
    Settle();
    ASSERT_TRUE(memo->Focused());
    Type("one");
    ASSERT_EQ(memo->Text(), u"one");
    Key(Qt::Key_Return, 0, u"\r");
    Type("two");
    EXPECT_EQ(memo->Text(), u"one\r\ntwo");
    ASSERT_EQ(memo->Lines().Count(), 2);
    EXPECT_EQ(memo->Lines().Strings(0), "one");
    EXPECT_EQ(memo->Lines().Strings(1), "two");
    // Three letters, one Return and three letters make 7: the break is stored as two characters
    // but is a single change.
    EXPECT_EQ(changes, 7);
    // Up moves to the first line; typing goes there.
    Key(Qt::Key_Up);
    // Up leaves the caret somewhere in the first line; Home makes the x land at its start whatever
    // the column was.
    Key(Qt::Key_Home);
    Type("x");
    EXPECT_EQ(memo->Lines().Strings(0), "xone");
    // Changing the lines changes the text.
    memo->Lines().Add("three");
    EXPECT_EQ(memo->Text(), u"xone\r\ntwo\r\nthree");
    // Return in a memo is a line break, not the form's.
    EXPECT_TRUE(memo->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
}

TEST(Memo, WordWrapMakesRowsAndTheBarScrollsThem) {
    TEditForm f;
    auto* memo = new TMemo(f.Form.get());
    memo->SetParent(f.Form.get());
    memo->SetBounds(220, 10, 90, 80);
    memo->SetText(u"a long line of words that cannot fit in so narrow a memo at all");
    // Wrapping makes rows for display only; the text has no line break, so it remains one line.
    EXPECT_EQ(memo->Lines().Count(), 1);
    EXPECT_GT(memo->RowCount(), 3);
    memo->SetFocus();
    Settle();
    EXPECT_TRUE(TDriver::ScrollBarShown(*memo, TScrollBarKind::sbVertical));
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(memo->TopRow(), 0) << "the caret's row is scrolled into view";
    TDriver::ClickScrollArrow(*memo, TScrollBarKind::sbVertical, false);
    Settle();
    // Measured after the first arrow click, so the next click must move the view up by exactly one
    // row, or not at all if it already stands at row 0.
    int32_t top = memo->TopRow();
    TDriver::ClickScrollArrow(*memo, TScrollBarKind::sbVertical, false);
    Settle();
    EXPECT_EQ(memo->TopRow(), std::max(0, top - 1));
    memo->SetWordWrap(false);
    EXPECT_EQ(memo->RowCount(), 1);
}

TEST(UpDown, ClicksAndArrowKeysStepThePositionIntoTheEdit) {
    TEditForm f;
    auto* spin = new TUpDown(f.Form.get());
    spin->SetName("Spin");
    spin->SetParent(f.Form.get());
    // Positions are limited to the signed 16-bit range, so -40000 and 40000 are held to -32768 and
    // 32767.
    spin->SetMin(-40000);
    spin->SetMax(40000);
    EXPECT_EQ(spin->Min(), -32768);
    EXPECT_EQ(spin->Max(), 32767);
    // Associating places the control against the edit's right side and gives it the edit's height,
    // so no SetBounds is needed here.
    spin->SetAssociate(f.First);
    EXPECT_EQ(spin->Left(), f.First->Left() + f.First->Width()) << "aligned right of the edit";
    EXPECT_EQ(spin->Height(), f.First->Height());
    std::vector<std::string> clicks;
    spin->OnClick = [&](TObject*, TUDBtnType b) {
        clicks.push_back(b == TUDBtnType::btNext ? "next" : "prev");
    };
    Settle();
    // A click near the top steps up and one near the bottom steps down. The position goes from 0
    // to 1, then by two clicks to -1.
    TDriver::Click(*spin, 7, 3);
    Settle();
    EXPECT_EQ(spin->Position(), 1);
    EXPECT_EQ(f.First->Text(), u"1");
    TDriver::Click(*spin, 7, spin->Height() - 3);
    TDriver::Click(*spin, 7, spin->Height() - 3);
    Settle();
    EXPECT_EQ(spin->Position(), -1);
    EXPECT_EQ(f.First->Text(), u"-1");
    // The arrow keys are typed into the edit, not into the up-down, and still step it: -1, 0, 1
    // and back to 0.
    f.First->SetFocus();
    Settle();
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Down);
    EXPECT_EQ(spin->Position(), 0);
    EXPECT_EQ((clicks), (std::vector<std::string>{"next", "prev", "prev", "next", "next", "prev"}));
    // The ends of the range hold; a step there still tells its button.
    spin->SetPosition(32766);
    // 32766 + 5 would pass the end, so the first step stops at 32767 and the second stays there.
    // The edit shows the number with a thousands separator.
    spin->SetIncrement(5);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(spin->Position(), 32767);
    EXPECT_EQ(f.First->Text(), u"32,767");
    spin->SetPosition(-32768);
    Key(Qt::Key_Down);
    EXPECT_EQ(spin->Position(), -32768);
    // A refused change keeps the position and still reports the click.
    spin->SetPosition(0);
    // The handler refuses through the allow reference, before the position is changed.
    spin->OnChangingEx = [](TObject*, bool& allow, int16_t, TUpDownDirection) { allow = false; };
    clicks.clear();
    Key(Qt::Key_Up);
    EXPECT_EQ(spin->Position(), 0);
    EXPECT_EQ(clicks, std::vector<std::string>{"next"});
}

TEST(CheckBox, ClickAndSpaceToggleOnceEach) {
    TEditForm f;
    auto* box = new TCheckBox(f.Form.get());
    box->SetName("Avoid");
    box->SetCaption(u"Avoid weekends");
    box->SetParent(f.Form.get());
    box->SetBounds(10, 90, 150, 20);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    Settle();
    TDriver::Click(*box, 6, 10);
    Settle();
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(box->Focused());
    Key(Qt::Key_Space, 0, u" ");
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);
    // A press that leaves the box before the release does nothing.
    TDriver::Mouse(*box, TUiDriver::TMouseAction::maPress, TMouseButton::mbLeft, 6, 10);
    TDriver::Mouse(*box, TUiDriver::TMouseAction::maRelease, TMouseButton::mbLeft, 400, 10);
    Settle();
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace stdctrls_test
