// The common dialogs: open, save and open-picture dialogs, the print and
// printer set-up dialogs, the font dialog, the input query and message
// boxes, and the modeless find and replace dialogs. The file dialogs, the
// input query and the message boxes run over the backend's own dialogs
// (TDialogBackend); the others are forms of our standard controls, so that
// the font dialog offers the fonts of the graphics' table and the print
// dialogs the platform's printers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/set.h"
#include "platform/ui/form.h"
#include "platform/ui/stdctrls.h"

namespace platform {

class TComboBox;
class TFindDialog;
class TPaintBox;
class TStringGrid;

// ---- the backend's dialogs ----

// The options of the file dialogs (the bits the window system's dialog
// takes): ofOverwritePrompt asks before a save replaces a file;
// ofFileMustExist is implied by the open dialogs; ofHideReadOnly,
// ofNoChangeDir (the process's folder is never changed here),
// ofNoReadOnlyReturn and ofEnableSizing are kept as given.
enum class TOpenOption : uint8_t {
    ofReadOnly = 0,
    ofOverwritePrompt = 1,
    ofHideReadOnly = 2,
    ofNoChangeDir = 3,
    ofShowHelp = 4,
    ofNoValidate = 5,
    ofAllowMultiSelect = 6,
    ofExtensionDifferent = 7,
    ofPathMustExist = 8,
    ofFileMustExist = 9,
    ofCreatePrompt = 10,
    ofShareAware = 11,
    ofNoReadOnlyReturn = 12,
    ofNoTestFileCreate = 13,
    ofNoNetworkButton = 14,
    ofNoLongNames = 15,
    ofOldStyleDialog = 16,
    ofNoDereferenceLinks = 17,
    ofEnableIncludeNotify = 18,
    ofEnableSizing = 19,
};
using TOpenOptions = TSet<TOpenOption, 32>;

// The kind of a file dialog.
enum class TFileDialogKind : uint8_t { fdkOpen = 0, fdkSave = 1, fdkOpenPicture = 2 };

class TOpenDialog;

// Message box flags and answers, as the window system's.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;

// What a user-interface backend gives the common dialogs: each call shows
// its dialog modally and returns when the user answered it.
class TDialogBackend {
  public:
    virtual ~TDialogBackend() = default;
    // Runs a file dialog on Dialog's settings; on confirmation writes the
    // chosen FileName and FilterIndex back and answers true.
    virtual bool ExecuteFileDialog(TOpenDialog& dialog, TFileDialogKind kind) = 0;
    // A message box over Owner (nullptr: none) with Text, Caption (an empty
    // caption stays empty) and the buttons of Flags; answers IDOK ...
    // (IDCANCEL when closed; IDOK for an OK-only box).
    virtual int32_t MessageBox(TWinControl* owner, const std::u16string& text,
                               const std::u16string& caption, uint32_t flags) = 0;
    // A one-line text query; Value in and out; true on OK.
    virtual bool InputQuery(const std::u16string& caption, const std::u16string& prompt,
                            std::u16string& value) = 0;
};
// Installs the backend (the caller keeps it alive); nullptr removes it.
void SetDialogBackend(TDialogBackend* backend);
// Raises Exception "No user interface is installed" when none is.
TDialogBackend& DialogBackend();

// A message box of the installed backend.
int32_t MessageBox(TWinControl* owner, const std::u16string& text, const std::u16string& caption,
                   uint32_t flags);
// The input query: Caption, Prompt and the edited Value; true on OK.
bool InputQuery(const std::u16string& caption, const std::u16string& prompt, std::u16string& value);

// ---- common dialog components ----

// A dialog made for its calls: Execute shows it modally and answers true
// when the user confirmed it. Owned as a component.
class TCommonDialog : public TComponent {
  public:
    explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TCommonDialog"; }
    virtual bool Execute() = 0;
    std::u16string Title;
};

// The open dialog. Filter: pairs of description and patterns joined by "|"
// (patterns separated by ";"); FilterIndex counts from 1; InitialDir empty:
// the process's folder; DefaultExt (without the dot) is appended to a
// chosen name without an extension.
class TOpenDialog : public TCommonDialog {
  public:
    explicit TOpenDialog(TComponent* owner) : TCommonDialog(owner) {}
    std::string ClassName() const override { return "TOpenDialog"; }
    bool Execute() override;
    std::string FileName;
    std::string Filter;
    int32_t FilterIndex = 1;
    std::string InitialDir;
    std::string DefaultExt;
    TOpenOptions Options{TOpenOption::ofHideReadOnly, TOpenOption::ofEnableSizing};

  protected:
    virtual TFileDialogKind Kind() const { return TFileDialogKind::fdkOpen; }
};

class TSaveDialog : public TOpenDialog {
  public:
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
    std::string ClassName() const override { return "TSaveDialog"; }

  protected:
    TFileDialogKind Kind() const override { return TFileDialogKind::fdkSave; }
};

class TOpenPictureDialog : public TOpenDialog {
  public:
    explicit TOpenPictureDialog(TComponent* owner) : TOpenDialog(owner) {}
    std::string ClassName() const override { return "TOpenPictureDialog"; }

  protected:
    TFileDialogKind Kind() const override { return TFileDialogKind::fdkOpenPicture; }
};

// The filter entries of a filter string: description and pattern pairs.
struct TFilterEntry {
    std::string Description;
    std::vector<std::string> Patterns;
};
std::vector<TFilterEntry> ParseFilter(const std::string& filter);

// ---- the font dialog ----

enum class TFontDialogOption : uint8_t {
    fdAnsiOnly = 0,
    fdTrueTypeOnly = 1,
    fdEffects = 2,
    fdFixedPitchOnly = 3,
    fdForceFontExist = 4,
    fdNoFaceSel = 5,
    fdNoOEMFonts = 6,
    fdNoSimulations = 7,
    fdNoSizeSel = 8,
    fdNoStyleSel = 9,
    fdNoVectorFonts = 10,
    fdShowHelp = 11,
    fdWysiwyg = 12,
    fdLimitSize = 13,
    fdScalableOnly = 14,
    fdApplyButton = 15,
};
using TFontDialogOptions = TSet<TFontDialogOption, 16>;
enum class TFontDialogDevice : uint8_t { fdScreen = 0, fdPrinter = 1, fdBoth = 2 };

// The font dialog "Font": the families of the graphics' font table, the
// four styles, sizes, strike-out and underline, the colour and a sample.
// fdNoFaceSel and fdNoSizeSel start without a face or a size chosen (a
// mixed selection); confirmed without a choice, FaceChosen or SizeChosen
// is false and Font keeps that part as given. A colour the list does not
// hold stays as given unless one is chosen. While Execute runs, Form() is
// the dialog's form.
class TFontDialog : public TCommonDialog {
  public:
    explicit TFontDialog(TComponent* owner);
    std::string ClassName() const override { return "TFontDialog"; }
    bool Execute() override;
    TFont& Font() { return FFont; }
    TFontDialogOptions Options{TFontDialogOption::fdEffects};
    TFontDialogDevice Device = TFontDialogDevice::fdScreen;
    // The running dialog's form (nullptr outside Execute).
    TForm* Form() const { return FForm; }
    // Whether the confirmed dialog named a face and a size.
    bool FaceChosen() const { return FFaceChosen; }
    bool SizeChosen() const { return FSizeChosen; }

  private:
    TFont FFont;
    TForm* FForm = nullptr;
    bool FFaceChosen = false;
    bool FSizeChosen = false;
};

// ---- the colour dialog ----

// The colour dialog "Color": 48 basic colours in a grid (BasicColors), the
// red, green and blue parts in edits (RedEdit, GreenEdit, BlueEdit, 0 to
// 255 each) and a sample of the colour (ColorSample). It opens on Color (a
// system colour as its present RGB value) with the basic colour of that
// value chosen when there is one; a click on a basic colour takes it into
// the edits, typing in the edits makes the colour. On OK Color is the
// colour shown. While Execute runs, Form() is the dialog's form.
class TColorDialog : public TCommonDialog {
  public:
    explicit TColorDialog(TComponent* owner) : TCommonDialog(owner) {}
    std::string ClassName() const override { return "TColorDialog"; }
    bool Execute() override;
    TColor Color = clBlack;
    TForm* Form() const { return FForm; }

  private:
    TForm* FForm = nullptr;
};

// ---- the print dialogs ----

enum class TPrintDialogOption : uint8_t {
    poPrintToFile = 0,
    poPageNums = 1,
    poSelection = 2,
    poWarning = 3,
    poHelp = 4,
    poDisablePrintToFile = 5,
};
using TPrintDialogOptions = TSet<TPrintDialogOption, 8>;
enum class TPrintRange : uint8_t { prAllPages = 0, prSelection = 1, prPageNums = 2 };

// For a current printer that writes a file its user names (the PDF file
// printer), the save dialog "Print to File" asks for it and the printer
// takes it; false when the user cancelled. True at once for other printers.
bool ChooseFileToPrint();

// The print dialog "Print": the printer (of the platform's printers, made
// current on OK), the range (all pages; pages From..To when poPageNums;
// the selection when poSelection), the copies and collation; on OK the file
// to print to for a printer that asks for one (ChooseFileToPrint). Without
// an installed printer the message "No printers are installed." and false.
class TPrintDialog : public TCommonDialog {
  public:
    explicit TPrintDialog(TComponent* owner) : TCommonDialog(owner) {}
    std::string ClassName() const override { return "TPrintDialog"; }
    bool Execute() override;
    TPrintDialogOptions Options;
    TPrintRange PrintRange = TPrintRange::prAllPages;
    int32_t MinPage = 0;
    int32_t MaxPage = 0;
    int32_t FromPage = 0;
    int32_t ToPage = 0;
    int32_t Copies = 1;
    bool Collate = false;
    TForm* Form() const { return FForm; }

  private:
    TForm* FForm = nullptr;
};

// The printer set-up dialog "Print Setup": the printer, its paper and the
// orientation; on OK they are given to the current printer object. Without
// an installed printer the message "No printers are installed." and false.
class TPrinterSetupDialog : public TCommonDialog {
  public:
    explicit TPrinterSetupDialog(TComponent* owner) : TCommonDialog(owner) {}
    std::string ClassName() const override { return "TPrinterSetupDialog"; }
    bool Execute() override;
    TForm* Form() const { return FForm; }

  private:
    TForm* FForm = nullptr;
};

// ---- find and replace ----

enum class TFindOption : uint8_t {
    frDown = 0,
    frFindNext = 1,
    frHideMatchCase = 2,
    frHideWholeWord = 3,
    frHideUpDown = 4,
    frMatchCase = 5,
    frDisableMatchCase = 6,
    frDisableUpDown = 7,
    frDisableWholeWord = 8,
    frReplace = 9,
    frReplaceAll = 10,
    frWholeWord = 11,
    frShowHelp = 12,
};
using TFindOptions = TSet<TFindOption, 16>;

// The modeless find dialog "Find": "Find what", whole word, match case,
// direction, and the buttons Find Next and Cancel. Execute shows it (and
// brings it forward when it shows); Find Next (or Return) fires OnFind
// with frFindNext set; Cancel, Escape or closing it hides it and fires
// OnClose. Owns its form; the form is made on the first Execute.
class TFindDialog : public TCommonDialog {
  public:
    explicit TFindDialog(TComponent* owner);
    ~TFindDialog() override;
    std::string ClassName() const override { return "TFindDialog"; }
    bool Execute() override;
    // Hides the dialog and fires OnClose.
    void CloseDialog();
    bool Visible() const;
    // The dialog's window (nullptr before the first Execute).
    TForm* Form() const { return FForm; }

    std::u16string FindText;
    TFindOptions Options{TFindOption::frDown};
    TNotifyEvent OnFind;
    TNotifyEvent OnClose;
    TNotifyEvent OnShow;

    // The controls while the form exists.
    TEdit* FindEdit = nullptr;
    TCheckBox* WholeWordBox = nullptr;
    TCheckBox* MatchCaseBox = nullptr;
    TRadioButton* UpButton = nullptr;
    TRadioButton* DownButton = nullptr;
    TButton* FindNextButton = nullptr;
    TButton* CancelButton = nullptr;

  protected:
    virtual bool IsReplace() const { return false; }
    // Builds the form's controls.
    virtual void BuildForm();
    // The controls from FindText and Options, and back.
    virtual void ShowOptions();
    void TakeOptions();
    // A button pressed: Set among frFindNext, frReplace, frReplaceAll.
    void Pressed(TFindOption set);
    virtual void UpdateButtons();
    TForm* FForm = nullptr;
};

// The modeless replace dialog "Replace": also "Replace with" and the
// buttons Replace and Replace All (OnReplace with frReplace or
// frReplaceAll set); no direction: a pressed button sets frDown.
class TReplaceDialog : public TFindDialog {
  public:
    explicit TReplaceDialog(TComponent* owner) : TFindDialog(owner) {}
    std::string ClassName() const override { return "TReplaceDialog"; }
    std::u16string ReplaceText;
    TNotifyEvent OnReplace;

    TEdit* ReplaceEdit = nullptr;
    TButton* ReplaceButton = nullptr;
    TButton* ReplaceAllButton = nullptr;

  protected:
    bool IsReplace() const override { return true; }
    void BuildForm() override;
    void ShowOptions() override;
    void UpdateButtons() override;
};

}  // namespace platform
