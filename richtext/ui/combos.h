// Formatting combo boxes of a toolbar: font, size, colour, alignment and
// style lists that follow the caret of the rich-text control they are
// linked to and send a choice to it once the list closes; and the
// process-wide font classifier that decides which fonts count as usable
// outline fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/stdctrls.h"

namespace richtext {

class TLXOCustomRichText;

// The message that links a combo box to a rich-text control (LParam; 0
// clears the link).
constexpr uint32_t LXO_LINKEDITOR = 0xB801;

using TLXOComboNotifyEvent =
    std::function<void(platform::TObject* Sender, int32_t Code, intptr_t Data)>;

// A combo box for toolbars.
//
// Ownership: owned as a component; the linked editor is a reference,
// cleared when the editor is freed.
// Threading: the user-interface thread only.
class TLXOTBCustomCombo : public platform::TComboBox {
  public:
    explicit TLXOTBCustomCombo(platform::TComponent* owner) : TComboBox(owner) {}
    ~TLXOTBCustomCombo() override;
    std::string ClassName() const override { return "TLXOTBCustomCombo"; }

    // Called first by Click (Code: the chosen item, Data: its object).
    TLXOComboNotifyEvent OnNotify;
    // Set while a choice is applied to the editor.
    bool Busy() const { return FBusy; }
    TLXOCustomRichText* Editor() const { return FEditor; }

  protected:
    // A choice's click (not every mouse click on the box) notifies.
    void Click() override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
    void SetEditor(TLXOCustomRichText* editor);
    // Click for a choice: the platform also calls Click for a mouse click
    // on the box itself, which chooses nothing.
    void ChoiceClick();

    bool FBusy = false;
    bool FChoiceClick = false;
    TLXOCustomRichText* FEditor = nullptr;
};

// A toolbar combo box that applies a choice only when its list closes:
// browsing the open list applies nothing, a cancelled list gets its item
// back and gives the focus to the editor.
class TLXOTBCombo : public TLXOTBCustomCombo {
  public:
    explicit TLXOTBCombo(platform::TComponent* owner) : TLXOTBCustomCombo(owner) {}
    std::string ClassName() const override { return "TLXOTBCombo"; }

    // Selects the item whose trimmed text reads as Number, inserting " " +
    // Number (object Number) in order when none does; below 0 nothing.
    void SelectNumber(int32_t number);
    // The first item whose trimmed text equals Text ignoring case; -1.
    int32_t IndexOfTrimmed(const std::string& text);
    // Shows the editor's value; nothing here.
    virtual void UpdateFromEditor() {}

    void WndProc(platform::TMessage& message) override;

  private:
    // The close of the list, once the platform's choice has settled.
    void ListClosed();

    std::u16string FDropText;
    int32_t FDropIndex = -1;
    bool FCancelled = false;
    bool FClosePending = false;
};

enum class TLXOComboBoxStyle : uint8_t {
    cbsStandard = 0,
    cbsPrinterFonts = 1,
    cbsScreenFonts = 2,
    cbsAnyFonts = 3,
    cbsTrueTypeFonts = 4,
    cbsFontSize = 5,
    cbsFontSizeManual = 6,
    cbsColor = 7,
    cbsBKColor = 8,
    cbsParColor = 9,
    cbsHtmlFontSize = 10,
    cbsParAlignment = 11,
    cbsStyleNames = 12,
    cbsStyleNamesEx = 13,
};

// The combo box that fills itself by its style, follows its editor's caret,
// paints its items and sends the chosen value to the editor.
class TLXOComboBox : public TLXOTBCombo {
  public:
    explicit TLXOComboBox(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOComboBox"; }

    TLXOComboBoxStyle ComboBoxStyle() const { return FComboBoxStyle; }
    void SetComboBoxStyle(TLXOComboBoxStyle value);
    bool DontApplyChanges = false;
    bool NoEditItemsInStyleList = false;
    // After every refill.
    platform::TNotifyEvent OnUpdateItems;

    // Refills the items by the style.
    void FillItems();
    void UpdateFromEditor() override;
    // The value a choice sends (ApplyToolValue's kind; 0: none).
    int32_t ValueCode() const;

    void WndProc(platform::TMessage& message) override;

  protected:
    void DropDown() override;
    void Click() override;
    void DrawItem(int32_t index, const platform::TRect& rect,
                  platform::TOwnerDrawState state) override;

  private:
    bool IsFontList() const;
    bool IsColorList() const;
    void DrawColorItem(int32_t index, const platform::TRect& rect);
    void DrawFontItem(int32_t index, const platform::TRect& rect, bool inField);
    void MakeOutlineMark();

    TLXOComboBoxStyle FComboBoxStyle = TLXOComboBoxStyle::cbsStandard;
    std::unique_ptr<platform::TBitmap> FOutlineMark;
};

// Whether a font counts as a usable outline font: its face selects under
// its own name, may be embedded and has readable data. Process-wide lists,
// filled once from the font table; a name in neither list is tested once
// and keeps that answer.
bool IsUsableFont(const std::string& name);

// The embedding type (OS/2 fsType) of a TrueType or OpenType file's first
// face; false when the data holds no readable font or no OS/2 table.
bool ReadFontEmbeddingType(std::string_view data, uint16_t& fsType);
// Whether the data starts like an outline font file (TrueType, OpenType or
// a collection of them).
bool IsOutlineFontData(std::string_view data);

}  // namespace richtext
