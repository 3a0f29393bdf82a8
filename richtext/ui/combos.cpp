// Formatting combo boxes: choosing on close-up, filling by style, following
// the caret, painting the items, and the font classifier.
#include "richtext/ui/combos.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/graphics/fontfiles.h"
#include "platform/system/casemap.h"
#include "platform/system/codepage.h"
#include "platform/system/errors.h"
#include "platform/system/variant.h"
#include "platform/ui/application.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/ui/richtext.h"

namespace richtext {

using platform::TColor;
using platform::TRect;

namespace {

// Posted to a toolbar combo when its list closed with a choice, so that the
// choice is applied once the platform has set the chosen item.
constexpr uint32_t kListClosedMessage = platform::WM_USER + 0x3B1;

// Item strings and the editor's names are in the ANSI code page, while the control's text and the
// canvas take UTF-16; Wide and Narrow are the crossing points between the two.
std::u16string Wide(const std::string& text) {
    return platform::MultiByteToWide(platform::CP_ACP, text);
}
std::string Narrow(const std::u16string& text) {
    return platform::WideToMultiByte(platform::CP_ACP, text);
}
// Cuts control characters as well as spaces, since every byte up to 0x20 counts as blank. The cast
// to unsigned matters: with a signed char, accented letters above 0x7F would be negative and would
// be cut too.
std::string Trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}
// Compares without regard to case by raising both sides in the ANSI code page, so font names that
// differ only in case count as the same entry.
bool SameText(const std::string& a, const std::string& b) {
    return platform::AnsiUpperCase(a) == platform::AnsiUpperCase(b);
}
// The text read as a whole number; 0 when it is none.
int32_t IntOf(const std::string& text) {
    // Accepts blanks around the number and one leading sign. " 12" gives 12 and "-3" gives -3,
    // while "10.5", "+" and blank text all give 0, so a caller cannot tell a real 0 from
    // unreadable text.
    const std::string t = Trim(text);
    if (t.empty()) return 0;
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size()) return 0;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        value = value * 10 + (t[i] - '0');
        // Checked after each digit, so the 64-bit value can never overflow however long the text
        // is. A number whose magnitude is above INT32_MAX reads as 0.
        if (value > INT32_MAX) return 0;
    }
    return static_cast<int32_t>(t[0] == '-' ? -value : value);
}
// Packs a plain number into the item's object slot. The result is not a pointer to anything: it
// must never be dereferenced or freed, only cast back to intptr_t as the Click methods do for
// OnNotify.
platform::TObject* NumberObject(int32_t number) {
    return reinterpret_cast<platform::TObject*>(static_cast<intptr_t>(number));
}

// The engine's 16 default colours (0x00BBGGRR).
constexpr TColor kDefaultPalette[16] = {0,        0xFF,     0x8000,   0xFF0000, 0xFFFF,   0xFF00FF,
                                        0x800080, 0x80,     0xFF00,   0xFFFF00, 0x808000, 0x800000,
                                        0xFFFFFF, 0xC0C0C0, 0x808080, 0};

}  // namespace

// ---- TLXOTBCustomCombo ----

TLXOTBCustomCombo::~TLXOTBCustomCombo() {
    // The editor is not owned. Without this it would still hold this combo on its notification
    // list and call into a destroyed object when it is freed itself.
    if (FEditor) RemoveFreeNotification(FEditor);
}

// Runs Click with FChoiceClick set, which is how the Click overrides tell a settled choice from
// any other call of Click. The flag is cleared on an exception too, otherwise later plain clicks
// would be taken for choices.
void TLXOTBCustomCombo::ChoiceClick() {
    FChoiceClick = true;
    try {
        Click();
    } catch (...) {
        FChoiceClick = false;
        throw;
    }
    FChoiceClick = false;
}

void TLXOTBCustomCombo::Click() {
    TComboBox::Click();
    if (FChoiceClick && OnNotify) {
        const int32_t index = ItemIndex();
        // With nothing selected the handler gets index -1 and the value 0.
        OnNotify(this, index, index >= 0 ? reinterpret_cast<intptr_t>(Items().Objects(index)) : 0);
    }
}

void TLXOTBCustomCombo::Notification(platform::TComponent* component,
                                     platform::TOperation operation) {
    TComboBox::Notification(component, operation);
    // The editor may be freed before the combo. Clearing the pointer here is what lets the other
    // methods rely on a plain null test of FEditor.
    if (operation == platform::TOperation::opRemove && component == FEditor) FEditor = nullptr;
}

// Null unlinks the combo. The old editor's notification is taken back before the new one is
// requested, so at most the current editor is being watched.
void TLXOTBCustomCombo::SetEditor(TLXOCustomRichText* editor) {
    if (editor == FEditor) return;
    if (FEditor) RemoveFreeNotification(FEditor);
    FEditor = editor;
    if (editor) FreeNotification(editor);
}

// ---- TLXOTBCombo ----

void TLXOTBCombo::SelectNumber(int32_t number) {
    // A negative number means there is no single value to show, so the selection is cleared.
    if (number < 0) {
        SetItemIndex(-1);
        return;
    }
    const std::string digits = std::to_string(number);
    // Compares the field's text without trimming, so this shortcut applies to entries stored
    // without a leading blank, such as the colour numbers from FillItems.
    if (Narrow(Text()) == digits) return;
    platform::TStrings& items = Items();
    // Relies on the items being in ascending order: the search ends at the first larger value and
    // a missing number is inserted in front of it. With the items 0 to 15, asking for 20 meets no
    // larger value and so is appended at the end.
    for (int32_t i = 0; i < items.Count(); ++i) {
        const int32_t value = IntOf(items.Strings(i));
        if (value == number) {
            SetItemIndex(i);
            return;
        }
        if (value > number) {
            items.InsertObject(i, " " + digits, NumberObject(number));
            SetItemIndex(i);
            return;
        }
    }
    items.AddObject(" " + digits, NumberObject(number));
    SetItemIndex(items.Count() - 1);
}

// Expects text that is already trimmed, because only the items are trimmed here. The size entries
// carry a leading blank, so a direct comparison of strings would miss them.
int32_t TLXOTBCombo::IndexOfTrimmed(const std::string& text) {
    for (int32_t i = 0; i < Items().Count(); ++i)
        if (SameText(Trim(Items().Strings(i)), text)) return i;
    return -1;
}

// Turns the list's notifications into a single choice. While the list is open, selection changes
// are swallowed; closing it either restores the old entry or posts kListClosedMessage, and
// ListClosed then applies the result. FClosePending is set from the close-up until that message
// arrives.
void TLXOTBCombo::WndProc(platform::TMessage& message) {
    if (message.Msg == kListClosedMessage) {
        // The flag is cleared before ListClosed runs, so a second queued message, or one arriving
        // during the call, does not apply the choice twice.
        if (FClosePending) {
            FClosePending = false;
            ListClosed();
        }
        return;
    }
    if (message.Msg == platform::CN_COMMAND) {
        switch (static_cast<uint16_t>(message.WParam >> 16)) {
            case platform::CBN_SELCHANGE:
                // Browsing the open list, or the choice being settled.
                if (DroppedDown() || FClosePending) return;
                // With the list closed, a selection change, for instance from an arrow key, is a
                // choice in itself and takes effect at once.
                ChoiceClick();
                Select();
                return;
            case platform::CBN_DROPDOWN:
                // The state to go back to is recorded before the base class sees the notification,
                // because DropDown may refill the list and change the selection.
                FDropText = Text();
                FDropIndex = ItemIndex();
                FCancelled = false;
                break;
            case platform::CBN_SELENDCANCEL:
                // The cancel notification comes before the close-up one, so the flag is already
                // settled when CBN_CLOSEUP looks at it.
                FCancelled = true;
                break;
            case platform::CBN_CLOSEUP:
                // The base class handles the close-up first, so that its own work is finished
                // before the index is restored or the message posted. The return below keeps it
                // from being handled a second time.
                TLXOTBCustomCombo::WndProc(message);
                if (FCancelled) {
                    SetItemIndex(FDropIndex);
                    if (FEditor && FEditor->CanFocus()) FEditor->SetFocus();
                } else {
                    FClosePending = true;
                    platform::PostMessage(this, kListClosedMessage, 0, 0);
                }
                return;
            default:
                break;
        }
    }
    TLXOTBCustomCombo::WndProc(message);
}

// Settles the field before the choice is reported. Typed text that matches no item puts the entry
// from before the drop-down back; otherwise the field takes the exact text of the chosen item.
// Only then do ChoiceClick and Change run, so handlers see the final index and text.
void TLXOTBCombo::ListClosed() {
    const int32_t index = ItemIndex();
    if (Text() != FDropText && index < 0) {
        SetItemIndex(FDropIndex);
    } else if (index >= 0) {
        SetText(Wide(Items().Strings(index)));
    }
    ChoiceClick();
    Change();
}

// ---- TLXOComboBox ----

TLXOComboBox::TLXOComboBox(platform::TComponent* owner) : TLXOTBCombo(owner) {}

bool TLXOComboBox::IsFontList() const {
    return FComboBoxStyle == TLXOComboBoxStyle::cbsPrinterFonts ||
           FComboBoxStyle == TLXOComboBoxStyle::cbsScreenFonts ||
           FComboBoxStyle == TLXOComboBoxStyle::cbsAnyFonts ||
           FComboBoxStyle == TLXOComboBoxStyle::cbsTrueTypeFonts;
}

bool TLXOComboBox::IsColorList() const {
    return FComboBoxStyle == TLXOComboBoxStyle::cbsColor ||
           FComboBoxStyle == TLXOComboBoxStyle::cbsBKColor ||
           FComboBoxStyle == TLXOComboBoxStyle::cbsParColor;
}

// The control style is switched before the items are filled. Leaving cbsStyleNamesEx goes back to
// a plain drop-down list, which FillItems then makes owner-drawn again for the fonts, sizes and
// colours that need it.
void TLXOComboBox::SetComboBoxStyle(TLXOComboBoxStyle value) {
    if (value == FComboBoxStyle) return;
    if (value == TLXOComboBoxStyle::cbsStyleNamesEx)
        SetStyle(platform::TComboBoxStyle::csOwnerDrawFixed);
    else if (FComboBoxStyle == TLXOComboBoxStyle::cbsStyleNamesEx)
        SetStyle(platform::TComboBoxStyle::csDropDownList);
    FComboBoxStyle = value;
    FillItems();
}

// Rebuilds the list for the current style and may run again at any time: on a style change, when
// an editor is linked, on drop-down and while following the caret. Most branches clear the items,
// which also loses the selection, so callers that need it must set it again afterwards.
void TLXOComboBox::FillItems() {
    using S = TLXOComboBoxStyle;
    platform::TStrings& items = Items();
    // A combo already set to variable-height owner drawing is left as it is; only other styles are
    // switched to the fixed height.
    auto ownerDrawn = [this] {
        if (Style() != platform::TComboBoxStyle::csOwnerDrawFixed &&
            Style() != platform::TComboBoxStyle::csOwnerDrawVariable)
            SetStyle(platform::TComboBoxStyle::csOwnerDrawFixed);
    };
    auto documentFonts = [&] {
        // Called after the font table's names were added, so the editor adds to, or rearranges, a
        // list that is already filled.
        if (FEditor) FEditor->GetFontNames(items, 4 | 8 | 16);
    };
    switch (FComboBoxStyle) {
        case S::cbsPrinterFonts:
        case S::cbsScreenFonts:
            // Printing measures with the same font table as the screen.
            items.Clear();
            for (const std::string& name : platform::FontTableNames()) items.Add(name);
            documentFonts();
            ownerDrawn();
            break;
        case S::cbsTrueTypeFonts:
            items.Clear();
            for (const std::string& name : platform::FontTableNames())
                if (IsUsableFont(name)) items.Add(name);
            documentFonts();
            ownerDrawn();
            break;
        case S::cbsAnyFonts:
        case S::cbsStandard:
            // These two styles leave the items alone, so whatever the owner put into the list
            // stays there.
            break;
        case S::cbsFontSize:
            items.Clear();
            for (int32_t size = 6; size <= 72; ++size)
                items.AddObject(" " + std::to_string(size), NumberObject(size));
            ownerDrawn();
            break;
        case S::cbsFontSizeManual:
            items.Clear();
            break;
        case S::cbsHtmlFontSize:
            items.Clear();
            for (int32_t size : {8, 10, 12, 14, 18, 24, 36})
                items.AddObject(" " + std::to_string(size), NumberObject(size));
            ownerDrawn();
            break;
        case S::cbsColor:
        case S::cbsBKColor:
        case S::cbsParColor: {
            items.Clear();
            TLXORTFDataCollection* document = FEditor ? FEditor->GetRTFData() : nullptr;
            TLXORTFProps* props = document ? document->DocumentProps() : nullptr;
            // Without a document the 16 entries of kDefaultPalette are offered, and the count of
            // 16 must match that table because the loop below indexes it directly. An item's text
            // is the colour number and its object is the colour itself.
            const int32_t count = props ? props->PaletteSize() : 16;
            for (int32_t i = 0; i < count; ++i)
                items.AddObject(std::to_string(i),
                                reinterpret_cast<platform::TObject*>(static_cast<intptr_t>(
                                    props ? props->GetColor(i) : kDefaultPalette[i])));
            ownerDrawn();
            break;
        }
        case S::cbsParAlignment:
            items.Clear();
            for (TLXOVCLString id : {TLXOVCLString::meDiaAlLeft, TLXOVCLString::meDiaAlCenter,
                                     TLXOVCLString::meDiaAlRight, TLXOVCLString::meDiaAlJustified})
                items.Add(GetLXOString(id));
            SetItemIndex(0);
            break;
        case S::cbsStyleNames:
        case S::cbsStyleNamesEx: {
            items.Clear();
            TLXORTFDataCollection* document = FEditor ? FEditor->GetRTFData() : nullptr;
            TLXORTFProps* props = document ? document->DocumentProps() : nullptr;
            // A non-null props implies a linked editor, so FEditor can be used inside without
            // another test. Without a style sheet the list simply stays empty.
            if (props && props->StyleSheet()) {
                const std::string current = FEditor->Attr()->GetStyleName();
                SetItemIndex(
                    props->StyleSheet()->GetStyleNames(items, !NoEditItemsInStyleList, current));
            }
            break;
        }
    }
    if (OnUpdateItems) OnUpdateItems(this);
}

// Shows the attributes at the caret in the field. FBusy is set while Click applies a value, so
// updates that the editor triggers in the meantime do not move the selection under the running
// choice.
void TLXOComboBox::UpdateFromEditor() {
    if (!FEditor || FBusy) return;
    using S = TLXOComboBoxStyle;
    TLXOSetModeControl* facade = FEditor->Attr();
    TLXORTFDataCursor* cursor = FEditor->GetCursor();
    // May stay null when there is no cursor. Sizes and paragraph colours prefer this interface and
    // fall back to the editor's Attr(); font names and the other colours use Attr() alone.
    TLXOAbstractCharParAttrInterface* attrs = cursor ? cursor->GetAttrInterface() : nullptr;
    if (IsFontList()) {
        const std::string name = facade->GetFontName();
        if (Trim(name).empty()) {
            SetItemIndex(-1);
            return;
        }
        int32_t index = -1;
        for (int32_t i = 0; i < Items().Count() && index < 0; ++i)
            if (SameText(Items().Strings(i), name)) index = i;
        // A font the document uses but the list lacks is added, so the field can still show its
        // name.
        if (index < 0) index = Items().Add(name);
        SetItemIndex(index);
        return;
    }
    switch (FComboBoxStyle) {
        case S::cbsFontSize: {
            float size = attrs ? attrs->GetFontSize() : 0;
            if (size <= 0) size = facade->GetFontSize();
            if (size <= 0) {
                SetItemIndex(-1);
                return;
            }
            const std::string text = " " + platform::FloatToStr(size);
            if (IndexOfTrimmed(Trim(text)) < 0) {
                // A fractional size is placed right after its whole part. With the list starting
                // at 6, a size of 10.5 finds "10" at index 4 and is inserted at index 5. When the
                // whole part is not listed either, the entry goes to the top.
                const int32_t whole = IndexOfTrimmed(std::to_string(static_cast<int32_t>(size)));
                Items().InsertObject(whole < 0 ? 0 : whole + 1, text,
                                     NumberObject(static_cast<int32_t>(size)));
            }
            SetItemIndex(IndexOfTrimmed(Trim(text)));
            return;
        }
        case S::cbsColor:
            SelectNumber(facade->GetColorNr());
            return;
        case S::cbsBKColor:
            SelectNumber(facade->GetBKColorNr());
            return;
        case S::cbsParColor: {
            int32_t value = 0;
            if (!(attrs && attrs->GetParAttr(AttrCode::BGColor, value)))
                value = facade->GetParColorNr();
            SelectNumber(value);
            return;
        }
        case S::cbsStyleNames:
        case S::cbsStyleNamesEx:
            // Refilling also selects the style at the caret, so no separate selection is needed.
            FillItems();
            return;
        default:
            return;
    }
}

void TLXOComboBox::WndProc(platform::TMessage& message) {
    if (message.Msg == LXO_LINKEDITOR) {
        TLXOCustomRichText* editor = nullptr;
        // LParam holds a TObject pointer, or 0 to unlink. It has to be passed as exactly that
        // type, since the cast back is unchecked; the dynamic_cast then rejects objects that are
        // not editors, and the exception leaves the existing link unchanged.
        if (message.LParam != 0) {
            auto* object = reinterpret_cast<platform::TObject*>(message.LParam);
            editor = dynamic_cast<TLXOCustomRichText*>(object);
            if (!editor) throw platform::EInvalidCast("Invalid class typecast");
        }
        SetEditor(editor);
        // Colours and style names come from the editor's document, so these lists are rebuilt
        // before UpdateFromEditor looks for the current value in them. Font lists wait until
        // DropDown.
        if (IsColorList() || FComboBoxStyle == TLXOComboBoxStyle::cbsStyleNames ||
            FComboBoxStyle == TLXOComboBoxStyle::cbsStyleNamesEx)
            FillItems();
        UpdateFromEditor();
        message.Result = 0;
        return;
    }
    TLXOTBCombo::WndProc(message);
}

void TLXOComboBox::DropDown() {
    TLXOTBCombo::DropDown();
    if (!FEditor) return;
    if (IsFontList()) {
        FillItems();
        UpdateFromEditor();
    } else if (IsColorList()) {
        // FillItems clears the list, so the index is carried across. It still means the same
        // colour because the items are numbered in palette order.
        const int32_t index = ItemIndex();
        FillItems();
        SetItemIndex(index);
    } else if (FComboBoxStyle == TLXOComboBoxStyle::cbsStyleNames ||
               FComboBoxStyle == TLXOComboBoxStyle::cbsStyleNamesEx) {
        FillItems();
        SetItemIndex(-1);
    }
}

// Gives the kind of value that Click hands to ApplyToolValue. 0 stands for a style that applies
// nothing, and Click stops there.
int32_t TLXOComboBox::ValueCode() const {
    using S = TLXOComboBoxStyle;
    if (IsFontList()) return 1;
    switch (FComboBoxStyle) {
        case S::cbsColor:
            return 3;
        case S::cbsBKColor:
            return 4;
        case S::cbsParColor:
            return 10;
        case S::cbsParAlignment:
            return 11;
        case S::cbsStyleNames:
        case S::cbsStyleNamesEx:
            return 12;
        case S::cbsFontSize:
        case S::cbsFontSizeManual:
        case S::cbsHtmlFontSize:
            return 2;
        default:
            return 0;
    }
}

void TLXOComboBox::Click() {
    // Goes past TLXOTBCustomCombo::Click on purpose: that version sends OnNotify itself, and the
    // handler would be called twice for one choice.
    TComboBox::Click();
    // DontApplyChanges also suppresses OnNotify, not only the change to the document.
    if (!FChoiceClick || DontApplyChanges) return;
    const int32_t index = ItemIndex();
    if (OnNotify)
        OnNotify(this, index, index >= 0 ? reinterpret_cast<intptr_t>(Items().Objects(index)) : 0);
    if (!FEditor) return;
    uint8_t kind = static_cast<uint8_t>(ValueCode());
    if (kind == 0) return;
    const std::string text = index >= 0 ? Items().Strings(index) : std::string();
    int32_t value = 0;
    // Alignment is passed as the item's position, because its texts are localized. Fonts and style
    // names travel as untrimmed text with value 0. The rest are read as numbers, so " 12" becomes
    // 12 with the text "12".
    if (kind == 11)
        value = index;
    else if (kind != 1 && kind != 12)
        value = IntOf(text);
    // Focusing the editor and applying the value can both lead back into UpdateFromEditor, which
    // returns at once while this is set. It is reset on an exception as well, or the combo would
    // stop following the caret.
    FBusy = true;
    try {
        if (FEditor->Showing() && FEditor->CanFocus()) FEditor->SetFocus();
        FEditor->ApplyToolValue(Parent(), kind, value, kind == 1 || kind == 12 ? text : Trim(text));
    } catch (...) {
        FBusy = false;
        throw;
    }
    FBusy = false;
}

// ---- Painting ----

void TLXOComboBox::MakeOutlineMark() {
    // Created on first use and then kept for all items; DrawFontItem repaints it each time because
    // the background depends on whether the item is selected.
    if (FOutlineMark) return;
    FOutlineMark = platform::GraphicsBackend().CreateBitmap();
    FOutlineMark->SetSize(12, 12);
}

void TLXOComboBox::DrawFontItem(int32_t index, const TRect& rect, bool inField) {
    (void)inField;
    platform::TCanvas& canvas = Canvas();
    const std::string text = Items().Strings(index);
    if (text == TLXOCustomRtfEdit::FontNameSeparator()) {
        const int32_t y = (rect.Top + rect.Bottom) / 2;
        canvas.Pen().Color = canvas.Font().Color();
        canvas.Pen().Style = platform::TPenStyle::psSolid;
        canvas.MoveTo(rect.Left, y);
        canvas.LineTo(rect.Right, y);
        return;
    }
    if (IsUsableFont(text)) {
        // Two letters T, grey behind and window text in front, on the
        // item's background.
        MakeOutlineMark();
        platform::TCanvas& mark = FOutlineMark->Canvas();
        mark.Brush().Style = platform::TBrushStyle::bsSolid;
        mark.Brush().Color = canvas.Brush().Color;
        mark.FillRect(TRect{0, 0, 12, 12});
        const std::pair<TColor, int32_t> letters[] = {{0x808080, 0}, {platform::clWindowText, 3}};
        // The grey letter is drawn at 0 and the front one at 3, in that order so that the front
        // one covers it. The front stem ends at 3 + 9 = 12, exactly the bitmap's edge.
        for (const auto& [colour, at] : letters) {
            mark.Brush().Color = colour;
            mark.FillRect(TRect{at, at, at + 8, at + 2});      // the bar
            mark.FillRect(TRect{at + 3, at, at + 5, at + 9});  // the stem
        }
        canvas.Draw(rect.Left + 2, rect.Top, *FOutlineMark);
    }
    // The name starts at 16 whether or not the mark was drawn, so all names line up. The mark
    // takes pixels 2 to 13.
    canvas.TextOut(rect.Left + 16, rect.Top + 1, Wide(text));
}

void TLXOComboBox::DrawColorItem(int32_t index, const TRect& rect) {
    platform::TCanvas& canvas = Canvas();
    const TRect r{rect.Left + 2, rect.Top + 1, rect.Right - 2, rect.Bottom - 1};
    // The number is read from the item's text, which holds for entries from FillItems and for
    // those inserted by SelectNumber alike.
    const int32_t number = IntOf(Items().Strings(index));
    TColor colour = 0;
    TLXORTFDataCollection* document = FEditor ? FEditor->GetRTFData() : nullptr;
    if (document && document->DocumentProps())
        colour = document->DocumentProps()->GetColor(number);
    else if (number >= 0 && number < 16)
        colour = kDefaultPalette[number];
    // Colour number 0 is shown as the default rather than as a palette entry: black for text, the
    // window colour for the two background lists. A Tag of 3 turns this off.
    if (number == 0 && Tag() != 3)
        colour =
            FComboBoxStyle == TLXOComboBoxStyle::cbsColor ? platform::clBlack : platform::clWindow;
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = colour;
    canvas.FillRect(r);
    canvas.Brush().Color = platform::clBlack;
    canvas.FrameRect(r);
    if (FComboBoxStyle == TLXOComboBoxStyle::cbsParColor) {
        const int32_t y = r.Bottom - r.Height() / 4;
        canvas.Pen().Color = platform::clBlack;
        canvas.Pen().Style = platform::TPenStyle::psSolid;
        canvas.MoveTo(r.Left + 2, y);
        canvas.LineTo(r.Right - 2, y);
    }
}

void TLXOComboBox::DrawItem(int32_t index, const TRect& rect, platform::TOwnerDrawState state) {
    // A handler assigned by the owner replaces all of the painting below, background included.
    if (OnDrawItem) {
        TLXOTBCombo::DrawItem(index, rect, state);
        return;
    }
    platform::TCanvas& canvas = Canvas();
    const bool selected = state.Contains(platform::TOwnerDrawStateItem::odSelected);
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = selected ? platform::clHighlight : Color();
    canvas.Font().Assign(&Font());
    canvas.Font().SetColor(selected ? platform::clHighlightText : platform::clWindowText);
    canvas.FillRect(rect);
    // Tested after the background is filled, so an empty field with index -1 is still painted.
    if (index < 0 || index >= Items().Count()) return;
    canvas.SetBkMode(platform::TBkMode::bkTransparent);
    if (IsColorList()) {
        DrawColorItem(index, rect);
    } else if (IsFontList()) {
        DrawFontItem(index, rect, rect.Left > 0);
    } else if (FComboBoxStyle == TLXOComboBoxStyle::cbsStyleNamesEx) {
        // A style of the editor's sheet shows as a sample of itself, painted
        // by the editor's engine at the screen's resolution.
        const std::string name = Items().Strings(index);
        TLXORTFDataCollection* document = FEditor ? FEditor->GetRTFData() : nullptr;
        TLXORTFProps* props = document ? document->DocumentProps() : nullptr;
        TLXORTFStyleElement* style =
            props && props->StyleSheet() ? props->StyleSheet()->FindByName(name) : nullptr;
        // A style can only be found through the editor's document, so FEditor is not null here. A
        // name without a usable text style is drawn as plain text.
        if (style && style->TextStyle())
            FEditor->GetPaintEngine()->PaintStylePreview(style->TextStyle(), &canvas, rect,
                                                         ScreenResolution(), ScreenResolution(),
                                                         Wide(name));
        else
            canvas.TextOut(rect.Left + 1, rect.Top + 1, Wide(name));
        if (state.Contains(platform::TOwnerDrawStateItem::odFocused)) {
            // The focus rectangle: every other pixel of the frame inverted.
            for (int32_t x = rect.Left; x < rect.Right; x += 2) {
                canvas.XorPixel(x, rect.Top, platform::clWhite);
                canvas.XorPixel(x, rect.Bottom - 1, platform::clWhite);
            }
            // Starts two pixels down and stops before the last row, which the loop above has
            // already handled. Inverting a corner twice would make it vanish.
            for (int32_t y = rect.Top + 2; y < rect.Bottom - 1; y += 2) {
                canvas.XorPixel(rect.Left, y, platform::clWhite);
                canvas.XorPixel(rect.Right - 1, y, platform::clWhite);
            }
        }
    } else {
        canvas.TextOut(rect.Left + 2, rect.Top + 1, Wide(Items().Strings(index)));
    }
}

// ---- The font classifier ----

namespace {

// Reads a big-endian value without any bounds check; the caller must have made sure that four
// bytes, or two for Be16, are available at the position.
uint32_t Be32(std::string_view d, size_t at) {
    return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
           (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}
uint16_t Be16(std::string_view d, size_t at) {
    return static_cast<uint16_t>((uint32_t(uint8_t(d[at])) << 8) | uint8_t(d[at + 1]));
}
// Packs the four letters in the same byte order as Be32, so a tag read from the file compares
// directly: "OTTO" becomes 0x4F54544F.
constexpr uint32_t Tag(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}
bool SfntVersion(uint32_t v) {
    return v == 0x00010000u || v == Tag("OTTO") || v == Tag("true");
}

// The offset of the first face's table directory; false when none.
bool FirstFace(std::string_view data, size_t& base) {
    if (data.size() < 12) return false;
    base = 0;
    if (Be32(data, 0) == Tag("ttcf")) {
        // A font collection must have at least one face; the offset of the first one is at byte
        // 12, hence the 16 bytes required.
        if (data.size() < 16 || Be32(data, 8) == 0) return false;
        base = Be32(data, 12);
        // The first comparison guards the subtraction, which is unsigned and would wrap round for
        // an offset beyond the end.
        if (base > data.size() || data.size() - base < 12) return false;
    }
    return SfntVersion(Be32(data, base));
}

// Reads the start of a file (at most Limit bytes; all when 0).
std::string ReadFileStart(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string data;
    if (limit == 0) {
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        data.resize(limit);
        in.read(data.data(), static_cast<std::streamsize>(limit));
        // Cuts the buffer to what was really read, so a file shorter than the limit leaves no
        // trailing zero bytes.
        data.resize(static_cast<size_t>(in.gcount()));
    }
    return data;
}

constexpr uint32_t kSelectsByName = 1;
constexpr uint32_t kEmbeddable = 2;
constexpr uint32_t kDataReadable = 4;
constexpr uint32_t kUsable = kSelectsByName | kEmbeddable | kDataReadable;
constexpr uint16_t kRestrictedEmbedding = 0x0002;

// The answers of IsUsableFont, kept for the life of the process. Outline pairs a face name with
// its flag bits, Other holds names without outline data, and Lock must be held for any access.
struct TFontLists {
    std::mutex Lock;
    bool Collected = false;
    std::vector<std::pair<std::string, uint32_t>> Outline;
    std::vector<std::string> Other;
};

TFontLists& FontLists() {
    static TFontLists lists;
    return lists;
}

bool FaceFileIsOutline(const std::string& name) {
    const platform::TFontFace& face = platform::FontFaceFor(name);
    // A file that cannot be read gives empty data, which FirstFace rejects, so such a face counts
    // as not outline.
    return IsOutlineFontData(ReadFileStart(platform::FontFilePath(face, false, false), 64));
}

uint32_t ClassifyFace(const std::string& name) {
    const platform::TFontFace& face = platform::FontFaceFor(name);
    uint32_t flags = 0;
    // The lookup may return a different face as a substitute; then the name does not select itself
    // and the bit stays off.
    if (SameText(face.Name, name)) flags |= kSelectsByName;
    const std::string path = platform::FontFilePath(face, false, false);
    const std::string data = ReadFileStart(path, 0);
    uint16_t fsType = 0;
    if (ReadFontEmbeddingType(data, fsType) && (fsType & kRestrictedEmbedding) == 0)
        flags |= kEmbeddable;
    platform::TFontData font;
    font.Name = name;
    font.Height = -1024;
    const int32_t charset = platform::GraphicsBackend().CreateFont(font)->Metrics().Charset;
    // Order matters here: these charsets wipe the bits gathered so far, and only kDataReadable can
    // still be added. The result is then at most 4, which never meets kUsable, 7.
    if (charset == 128 || charset == 134 || charset == 136) flags = 0;
    if (!name.empty() && name[0] != '@' && !data.empty()) flags |= kDataReadable;
    return flags;
}

}  // namespace

bool IsOutlineFontData(std::string_view data) {
    size_t base = 0;
    return FirstFace(data, base);
}

bool ReadFontEmbeddingType(std::string_view data, uint16_t& fsType) {
    size_t base = 0;
    if (!FirstFace(data, base)) return false;
    const uint32_t tables = Be16(data, base + 4);
    const size_t records = base + 12;
    // Each table record takes 16 bytes. Dividing the remaining size, instead of multiplying the
    // count, avoids any overflow; 10 tables need 160 bytes after the header.
    if (records > data.size() || (data.size() - records) / 16 < tables) return false;
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t record = records + 16 * size_t(i);
        if (Be32(data, record) != Tag("OS/2")) continue;
        // Table offsets count from the start of the file, not from the face's directory, so base
        // is not added even for a collection.
        const size_t offset = Be32(data, record + 8);
        const size_t length = Be32(data, record + 12);
        // The embedding field is the two bytes at offset 8 of the table, so ten bytes must be
        // present. On failure fsType keeps the caller's value.
        if (length < 10 || offset > data.size() || data.size() - offset < 10) return false;
        fsType = Be16(data, offset + 8);
        return true;
    }
    return false;
}

bool IsUsableFont(const std::string& name) {
    TFontLists& lists = FontLists();
    // Held for the whole call, including the file reading of the first one, which classifies every
    // installed face and can take a while. Later calls for known names only search the lists,
    // which matters because DrawFontItem asks for each item it paints.
    std::lock_guard<std::mutex> guard(lists.Lock);
    auto find = [&](const std::string& n) -> std::pair<std::string, uint32_t>* {
        for (auto& entry : lists.Outline)
            if (SameText(entry.first, n)) return &entry;
        return nullptr;
    };
    auto isOther = [&](const std::string& n) {
        return std::any_of(lists.Other.begin(), lists.Other.end(),
                           [&](const std::string& o) { return SameText(o, n); });
    };
    if (!lists.Collected) {
        lists.Collected = true;
        for (const std::string& face : platform::FontTableNames()) {
            // Skips names that the font table lists more than once or in different case.
            if (find(face) || isOther(face)) continue;
            if (FaceFileIsOutline(face))
                lists.Outline.emplace_back(face, 0);
            else
                lists.Other.push_back(face);
        }
        // Runs once the list is complete. Until then the entries carry 0, which no other thread
        // can see because the lock is held.
        for (auto& entry : lists.Outline) entry.second = ClassifyFace(entry.first);
    }
    if (auto* entry = find(name)) return (entry->second & kUsable) == kUsable;
    if (isOther(name)) return false;
    // A name of neither list: an outline font when what it selects is one;
    // a vertical face ("@") is never usable. The answer is kept.
    if (!FaceFileIsOutline(name)) {
        lists.Other.push_back(name);
        return false;
    }
    // Names outside the font table do not go through ClassifyFace. An "@" name gets 1 | 2 = 3,
    // which lacks kDataReadable and so is not usable, now or when found in the list later.
    const uint32_t flags = !name.empty() && name[0] == '@' ? kSelectsByName | kEmbeddable : kUsable;
    lists.Outline.emplace_back(name, flags);
    return flags == kUsable;
}

}  // namespace richtext
