// The editor's process-wide pieces: the editor environment with its screen
// and printer references, the edit-box links through which components follow
// editors, the paper list of the page dialogs, and the editor unit's
// start-up and shut-down (the environment and the print lock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/system/classes.h"
#include "richtext/layout/environment.h"

namespace platform {
class TForm;
}

namespace richtext {

class TLXOCustomRtfEdit;

// The dialogs an editor may ask for (OpenDialog), in order.
enum class TLXOCustomRtfEditDialog : uint8_t {
    lxoStartPrint = 0,
    lxodiaPrint = 1,
    lxodiaPrinterSetup = 2,
    lxoStartSave = 3,
    lxodiaSaveAs = 4,
    lxodiaLoad = 5,
    lxodiaCanClose = 6,
    lxoStartNewDocument = 7,
    lxodiaSaveAsPDF = 8,
    lxodiaSpellCheck = 9,
    lxoEditHyperlink = 10,
    lxodiaThesaurus = 11,
    lxodiaFind = 12,
    lxoStartFindNext = 13,
    lxodiaReplace = 14,
    lxodiaSendByEMail = 15,
    lxodiaInsertCode = 16,
    lxodiaEditCurrentStyle = 17,
    lxodiaCreateNewStyle = 18,
    lxodiaSpellCheckSetup = 19,
    lxodiaEditMergefield = 20,
    lxodiaPageSetup = 21,
    lxodiaTabstops = 22,
    lxodiaSectionPageSetup = 23,
    lxodiaFontSelect = 24,
};

using TLettrixSimpleEnviromentEvent =
    std::function<void(platform::TObject* Sender, TLXOCustomRtfEdit* WPRichText)>;
using TLettrixEnviromentDialogEvent =
    std::function<void(platform::TObject* Sender, TLXOCustomRtfEdit* WPRichText,
                       platform::TComponent* DialogCtrl, platform::TForm* Form, bool& Abort)>;
using TLettrixOpenDialogEnviromentEvent =
    std::function<void(platform::TObject* Sender, TLXOCustomRtfEdit* WPRichText,
                       TLXOCustomRtfEditDialog DialogType, bool& ResultValue)>;
using TLettrixShowDialogEnviromentEvent =
    std::function<void(platform::TObject* Sender, TLXOCustomRtfEdit* WPRichText,
                       platform::TComponent* DialogCtrl, platform::TForm* Form)>;

// The editor-level environment: the basic environment's registries, plus
// the screen reference at the layout resolution and the printer reference
// of the platform's current printer.
//
// Ownership: owns its screen reference and the printer's information canvas
// (while it holds a printer); the editor unit's start-up makes it the
// global environment and its shut-down frees it.
// Threading: the user-interface thread.
// Failures: GetScreenReference while LockedDC is set (and no reference
// exists) raises platform::Exception "failed GetScreenReference() - the
// global environment has been locked!". Printer errors never pass out of
// SelectPrinter: the screen reference then serves.
class TLettrixEnviroment : public TLettrixBasicEnviroment {
  public:
    // The basic constructor; CheckPrintersInstalled; ScreenLayoutFlag from
    // the process-wide flag.
    explicit TLettrixEnviroment(platform::TComponent* owner);
    // Releases a held printer, then frees the screen reference.
    ~TLettrixEnviroment() override;
    std::string ClassName() const override { return "TLettrixEnviroment"; }

    // Made on first use (and again after the process-wide
    // screen-resolution flag changed): a reference canvas of the graphics
    // backend at GetLayoutResolution, whose resolution ScreenResX and
    // ScreenResY then hold.
    platform::TCanvas* GetScreenReference() override;
    // The held printer's information canvas; selects the current printer
    // first when none is held; the screen reference when no printer is
    // available (or its information canvas could not be made).
    platform::TCanvas* GetPrinterReference() override;
    int32_t GetScreenResX() override { return ScreenResX; }
    int32_t GetScreenResY() override { return ScreenResY; }
    int32_t GetPrinterResX() override { return PrinterResX; }
    int32_t GetPrinterResY() override { return PrinterResY; }
    int32_t GetLayoutResX() const override { return GetLayoutResolution(); }
    int32_t GetLayoutResY() const override { return GetLayoutResolution(); }

    // 8 × the screen's pixels per inch with the process-wide
    // screen-resolution flag, else 600.
    int32_t GetLayoutResolution() const;
    // Makes the printer of Name current ("" the current one, "none" in any
    // case none) and holds its information canvas: see the class comment.
    void SelectPrinter(const std::string& name);
    // Drops a held printer; exceptions are swallowed.
    void ReleasePrinter();
    // Whether the platform lists printers; sets the process-wide
    // NoPrinterInstalled to the opposite.
    bool CheckPrintersInstalled();
    // The dialog base asks before it runs a dialog: the flag handed to
    // BeforeExecuteDialog starts true and the dialog runs while it stays
    // true (a handler stops it by setting it false).
    bool DoBeforeExecuteDialog(TLXOCustomRtfEdit* editor, platform::TComponent* dialog,
                               platform::TForm* form);
    void DoBeforeShowDialog(TLXOCustomRtfEdit* editor, platform::TComponent* dialog,
                            platform::TForm* form);

    platform::TCanvas* PrinterCanvas() const { return FPrinterCanvas.get(); }
    const std::string& PrinterName() const { return FPrinterName; }
    bool HoldingPrinter() const { return FHoldingPrinter; }
    bool NoPrinterAvailable() const { return FNoPrinterAvailable; }
    bool ScreenLayoutFlag() const { return FScreenLayoutFlag; }
    int32_t PrinterResX = 0;
    int32_t PrinterResY = 0;
    int32_t ScreenResX = 0;
    int32_t ScreenResY = 0;

    // Stored for the application; fired by nothing in this system.
    TLettrixSimpleEnviromentEvent OnClear;
    TLettrixSimpleEnviromentEvent OnLoaded;
    TLettrixSimpleEnviromentEvent OnSetFocus;
    TLettrixSimpleEnviromentEvent AfterCreate;
    TLettrixOpenDialogEnviromentEvent OnOpenDialog;
    // The same storage as OnLoaded.
    TLettrixSimpleEnviromentEvent& OnPropertiesLoaded() { return OnLoaded; }
    // Fired by the dialog base.
    TLettrixEnviromentDialogEvent BeforeExecuteDialog;
    TLettrixShowDialogEnviromentEvent BeforeShowDialog;
    // The spell-checker bridge's handler of the editors' spell commands
    // (editor, command code); none until a bridge installs one.
    std::function<void(TLXOCustomRtfEdit* Editor, int32_t Code)> SpellHandler;
    // The spell-checker bridge's two entries (the checker's and the
    // thesaurus' side); not owned, none until a bridge enters itself.
    platform::TComponent* SpellCheckComponent = nullptr;
    platform::TComponent* ThesaurusComponent = nullptr;

  private:
    std::unique_ptr<platform::TCanvas> FScreenCanvas;
    std::unique_ptr<platform::TCanvas> FPrinterCanvas;
    std::string FPrinterName;
    bool FHoldingPrinter = false;
    bool FNoPrinterAvailable = false;
    bool FScreenLayoutFlag = false;
};

// The editor environment when the global one is one (nullptr otherwise).
TLettrixEnviroment* EditorEnviroment();
// Whether the last CheckPrintersInstalled found no printer.
bool NoPrinterInstalled();

// ---- Edit-box links ----

class TLXOEditBoxLinkCollection;

// A link to an editor inside a link collection. Its collection is in the
// Listeners of the editor it refers to while it refers to one.
class TLXOEditBoxLink : public platform::TCollectionItem {
  public:
    explicit TLXOEditBoxLink(platform::TCollection* collection)
        : platform::TCollectionItem(collection) {}
    // EditBox := nil first.
    ~TLXOEditBoxLink() override;
    std::string ClassName() const override { return "TLXOEditBoxLink"; }
    static const platform::TCollectionItemClass& ItemClass();

    TLXOCustomRtfEdit* EditBox() const { return FEditBox; }
    // Enters the new editor's Listeners (once); the collection leaves the
    // old editor's when no other of its links refers to that one.
    void SetEditBox(TLXOCustomRtfEdit* value);
    // From another link: EditBox only; else the platform's Assign.
    void Assign(const platform::TPersistent* source) override;

    std::string Name;
    int32_t Tag = 0;

  private:
    TLXOCustomRtfEdit* FEditBox = nullptr;
};

// (the collection's owner, the editor, the state code)
using TLXOEditBoxStateEvent =
    std::function<void(platform::TPersistent* owner, TLXOCustomRtfEdit* editor, int32_t code)>;

// Links to editors with one state handler. Owns its links; its owner is a
// reference.
class TLXOEditBoxLinkCollection : public platform::TCollection {
  public:
    explicit TLXOEditBoxLinkCollection(platform::TPersistent* owner);
    ~TLXOEditBoxLinkCollection() override;
    std::string ClassName() const override { return "TLXOEditBoxLinkCollection"; }

    platform::TPersistent* GetOwner() const { return FOwner; }
    TLXOEditBoxLink* GetItem(int32_t index) const;
    TLXOEditBoxLink* Add();
    // Deletes, from the last to the first, every link to Editor.
    void RemoveEditor(TLXOCustomRtfEdit* editor);
    // Calls OnStateChange (when set) with the owner, the editor and Code.
    void NotifyState(TLXOCustomRtfEdit* editor, int32_t code);
    TLXOEditBoxStateEvent OnStateChange;

  private:
    platform::TPersistent* FOwner;
};

// ---- Paper definitions ----

// One paper size of the page dialogs (twips); DEFCode is the printer's
// paper code, -1 for sizes without one.
class TLXOPaperDefinition : public platform::TCollectionItem {
  public:
    explicit TLXOPaperDefinition(platform::TCollection* collection)
        : platform::TCollectionItem(collection) {}
    std::string ClassName() const override { return "TLXOPaperDefinition"; }
    static const platform::TCollectionItemClass& ItemClass();

    // "Name=DisplayName: Width X Height".
    std::string GetDisplayName() const override;
    // Copies Name, DisplayName, Width, Height, DEFCode and Locked.
    void Assign(const platform::TPersistent* source) override;

    std::string Name;
    std::string DisplayName;
    int32_t Width = 0;
    int32_t Height = 0;
    bool Locked = false;
    int32_t DEFCode = -1;
};

// 0 when both sides differ from W and H by less than 14 twips; else -1
// when the paper is narrower or lower, else 1.
int32_t CompareSize(const TLXOPaperDefinition& paper, int32_t W, int32_t H);

// The paper list of an editor (its owner, a reference).
class TLXOPaperDefinitionCollection : public platform::TCollection {
  public:
    explicit TLXOPaperDefinitionCollection(TLXOCustomRtfEdit* owner);
    std::string ClassName() const override { return "TLXOPaperDefinitionCollection"; }

    TLXOPaperDefinition* GetItem(int32_t index) const;
    TLXOCustomRtfEdit* GetOwner() const { return FOwner; }
    TLXOPaperDefinition* Add();
    // The last paper with that code; -1 when none.
    int32_t IndexOfCode(int32_t code) const;
    // From the last paper: the first with a code other than 256 and 0 and
    // the size; else the first of the size; else -1.
    int32_t FindSize(int32_t W, int32_t H) const;
    // Nothing without installed printers. Else the papers that are not
    // Locked go; with FromPrinter (and an owner whose print options let it)
    // the current printer's papers are added, skipping those of no size or
    // code 0 (printer errors are swallowed); when nothing was read and the
    // list is empty, the ten built-in papers.
    void Fill(bool FromPrinter);

  private:
    TLXOCustomRtfEdit* FOwner;
};

// ---- The editor unit ----

// Counted like the model's: the first start-up makes the print lock, checks
// for printers, replaces the global environment by a TLettrixEnviroment
// (which takes the old one's registrations) and sets the default ANSI code
// page to the system's (1252); the shut-down that brings the count to 0
// frees the global environment. Call after the layout's start-up and before
// its shut-down, on the main thread.
void StartupRichTextEditor();
void ShutdownRichTextEditor();

// The process-wide print lock (re-entrant): one print job at a time.
std::recursive_mutex& PrintLock();

}  // namespace richtext
