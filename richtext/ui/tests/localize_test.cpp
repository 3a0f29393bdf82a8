// Localisation and the dialog bases: the keys forms and messages are asked
// by, a language object that loads a form's texts on creation and saves them
// on destruction only with the switches on, the messages, page-property
// names and default unit it replaces (through the environment's language),
// the English texts without one; the shaded dialog form's font, Escape and
// background (plain, picture, grey ramp, with a golden screenshot); and the
// dialog component base over an editor.
#include "richtext/ui/localize.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/editorenv.h"
#include "richtext/layout/environment.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/startup.h"
#include "richtext/ui/language.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/test_language.h"
#include "richtext/ui/valueedit.h"

namespace localize_test {
namespace {

// Qt's key and modifier numbers, as the test driver takes them.
constexpr int32_t kEscape = 0x01000000;

using platform::TUiDriver;
using richtext::TLXOPagePropertyKind;
using richtext::TLXOPagePropertyRange;
using richtext::TLXOUnit;
using richtext::TLXOVCLString;
using richtext::testing::TTestLanguage;

// Three rounds, because handling one event may post another: what the second round posts is still
// delivered by the third before a test reads the state.
void Settle() {
    for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
}

// Puts back what a test changes of the process-wide localisation: the
// message texts, the page-property names, the default unit, both holders,
// the switches, the environment's language and the dialogs' look.
class TLocalisationGuard {
  public:
    // Takes the state before the test changes it, so the guard has to be the first local of a
    // test. Declared first, it is also destroyed last, after the test's forms, and those still see
    // the test's switches and language while they are destroyed.
    TLocalisationGuard() : FLook(richtext::DialogLook()), FUnit(richtext::DefaultMeasureUnit()) {
        // The index is cast to the enumeration, here and in the loops below, so each enumeration
        // has to run from 0 without gaps up to its count.
        for (int32_t i = 0; i < richtext::kLXOVCLStringCount; ++i)
            FMessages[i] = richtext::GetLXOString(static_cast<TLXOVCLString>(i));
        for (int32_t i = 0; i < richtext::kPagePropertyKindCount; ++i)
            FKinds[i] = richtext::PagePropertyKindName(static_cast<TLXOPagePropertyKind>(i));
        for (int32_t i = 0; i < richtext::kPagePropertyRangeCount; ++i)
            FRanges[i] = richtext::PagePropertyRangeName(static_cast<TLXOPagePropertyRange>(i));
    }
    // The languages go first and the texts come back last: with a language still in place, a later
    // run of the message procedure could replace the restored texts again.
    ~TLocalisationGuard() {
        if (richtext::GlobalEnviroment())
            richtext::GlobalEnviroment()->SetLettrixCustomLanguage(nullptr);
        // Emptied directly as well, since some tests put a language into a holder without going
        // through the environment.
        richtext::LXOLanguage().Language.reset();
        richtext::LXOFormLanguage().Language.reset();
        // Both switches are set to off rather than to a saved value, so the tests take off as the
        // starting state.
        richtext::LocalizeFormsOnCreate() = false;
        richtext::SaveLocalizationOnDestroy() = false;
        richtext::DialogLook() = FLook;
        richtext::DefaultMeasureUnit() = FUnit;
        for (int32_t i = 0; i < richtext::kLXOVCLStringCount; ++i)
            richtext::SetLXOString(static_cast<TLXOVCLString>(i), FMessages[i]);
        for (int32_t i = 0; i < richtext::kPagePropertyKindCount; ++i)
            richtext::SetPagePropertyKindName(static_cast<TLXOPagePropertyKind>(i), FKinds[i]);
        for (int32_t i = 0; i < richtext::kPagePropertyRangeCount; ++i)
            richtext::SetPagePropertyRangeName(static_cast<TLXOPagePropertyRange>(i), FRanges[i]);
    }

  private:
    // A whole copy of the look, so a font, shading or background a test sets goes back in one
    // assignment.
    richtext::TLXODialogLook FLook;
    TLXOUnit FUnit;
    // Indexed by the enumeration's value, as are the two arrays below; the destructor writes each
    // entry back under the index it was read from.
    std::array<std::string, richtext::kLXOVCLStringCount> FMessages;
    std::array<std::string, richtext::kPagePropertyKindCount> FKinds;
    std::array<std::string, richtext::kPagePropertyRangeCount> FRanges;
};

// A dialog form as the engine's dialogs are built: its controls made while
// loading, a caption, a label, a value edit and an OK button.
class TTestDialogForm : public richtext::TLXOShadedForm {
  public:
    // The name, the key and the two switches are set inside the loading bracket, after the base
    // constructor has run. A load that asks by the right key and respects NoLocalize can therefore
    // happen no earlier than here.
    TTestDialogForm(platform::TComponent* owner, const std::string& name,
                    const std::string& localizeName = "", bool noLocalize = false,
                    bool noSave = false)
        : richtext::TLXOShadedForm(owner) {
        BeginLoad();
        SetName(name);
        LocalizeName = localizeName;
        NoLocalize = noLocalize;
        NoSaveLocalization = noSave;
        SetCaption(u"Insert Table");
        SetBounds(80, 80, 260, 150);
        Title = new platform::TLabel(this);
        Title->SetName("Title");
        Title->SetParent(this);
        Title->SetTransparent(true);
        Title->SetCaption(u"Columns");
        Title->SetBounds(12, 16, 80, 18);
        Columns = new richtext::TLXOValueEdit(this);
        Columns->SetName("Columns");
        Columns->SetParent(this);
        Columns->SetBounds(100, 12, 110, 24);
        Columns->SetUnitType(richtext::TLXOEditUnit::euCm);
        Columns->SetValue(1134);
        Ok = new platform::TButton(this);
        Ok->SetName("Ok");
        Ok->SetParent(this);
        Ok->SetCaption(u"OK");
        Ok->SetModalResult(platform::mrOk);
        Ok->SetBounds(100, 100, 75, 25);
        // Comes after the last caption: the language's texts have to replace the English ones set
        // above, not be overwritten by them.
        EndLoad();
    }
    // The controls are made with the form as their owner, so these pointers are for the tests to
    // reach them and are not deleted here.
    platform::TLabel* Title = nullptr;
    richtext::TLXOValueEdit* Columns = nullptr;
    platform::TButton* Ok = nullptr;
};

// A plain localised form (no parent key).
class TPlainForm : public richtext::TLXOLocalizeForm {
  public:
    // The parent key is set before loading ends, so that a form named Plain with the parent App is
    // already asked for as App/Plain when it is created.
    TPlainForm(const std::string& name, const std::string& parent)
        : richtext::TLXOLocalizeForm(nullptr) {
        BeginLoad();
        SetName(name);
        LocalizeParent = parent;
        EndLoad();
    }
};

// ---- Keys ----

TEST(Localisation, FormsAndMessagesAreAskedByTheirKeys) {
    TLocalisationGuard guard;
    auto language = std::make_shared<TTestLanguage>();
    // Put straight into the holder, without the environment; the messages are asked for further
    // down by calling their procedure directly.
    richtext::LXOLanguage().Language = language;
    richtext::LocalizeFormsOnCreate() = true;
    struct FormCase {
        const char* what;
        bool shaded;
        const char* name;
        const char* localizeName;
        const char* parent;
        const char* key;
    };
    // A key is the parent, a slash and the name; an empty parent leaves out the slash, and a
    // LocalizeName takes the place of the name. LXOTableDialog with InsertTable under LRXDlg thus
    // gives LRXDlg/InsertTable. The shaded rows leave the parent empty because the shaded base
    // brings LRXDlg itself.
    const FormCase forms[] = {
        {"the table dialog", true, "LXOTableDialog", "", "", "LRXDlg/LXOTableDialog"},
        {"the paragraph dialog", true, "LXOParagraphProp", "", "", "LRXDlg/LXOParagraphProp"},
        {"a dialog with its own key", true, "LXOTableDialog", "InsertTable", "",
         "LRXDlg/InsertTable"},
        {"a plain form", false, "Plain", "", "", "Plain"},
        {"a plain form with a parent key", false, "Plain", "", "App", "App/Plain"},
    };
    for (const FormCase& c : forms) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so that the one-element comparison below proves the form was
        // loaded exactly once and under this key.
        language->Loaded.clear();
        // Held by the common base, so both kinds of form go through the same checks.
        std::unique_ptr<richtext::TLXOLocalizeForm> form;
        if (c.shaded)
            form = std::make_unique<TTestDialogForm>(nullptr, c.name, c.localizeName);
        else
            form = std::make_unique<TPlainForm>(c.name, c.parent);
        std::string key;
        form->GetLocalizeKey(key);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(language->Loaded, std::vector<std::string>{c.key});
    }
    // The message procedure asks for every message, kind and range in
    // table order.
    language->Asked.clear();
    richtext::LocalizeLXOStrings();
    std::vector<std::string> asked;
    // A search anchored at position 0 is a starts-with test; keys of other groups are dropped, so
    // that the positions below count message keys alone.
    for (const std::string& key : language->Asked)
        if (key.rfind("LXOString/", 0) == 0) asked.push_back(key);
    // 113 messages, 7 kinds and 10 ranges make 130 keys: messages at 0 to 112, kinds at 113 to
    // 119, ranges at 120 to 129. It must be an ASSERT, since the indexes below would run past a
    // shorter list. A new message moves the later indexes too.
    ASSERT_EQ(asked.size(), size_t{113 + 7 + 10});
    const std::pair<size_t, const char*> keys[] = {
        {0, "LXOString/meDefaultUnit_INCH_or_CM"},
        {1, "LXOString/meUnitInch"},
        {38, "LXOString/meTextNotFound"},
        {94, "LXOString/meTextFoundAndReplaced"},
        {112, "LXOString/lxoThumbnails"},
        {113, "LXOString/HFK/lxoIsBody"},
        {119, "LXOString/HFK/lxoIsOwnerSelected"},
        {120, "LXOString/HFR/lxoraOnAllPages"},
        {125, "LXOString/HFR/lxoraNotOnFirstAndLastPages"},
        {129, "LXOString/HFR/lxoraNotOnFirstPage"},
    };
    for (const auto& [index, key] : keys) EXPECT_EQ(asked[index], key);
    // Registered at start-up as a language procedure.
    bool registered = false;
    // Any slot will do: the order in which procedures register is not part of the check.
    for (int32_t slot = 0; slot < richtext::kLanguageCallbackSlots; ++slot)
        registered |= richtext::LanguageCallback(slot) == &richtext::LocalizeLXOStrings;
    EXPECT_TRUE(registered);
}

// ---- Loading and saving a form's texts ----

TEST(Localisation, FormsLoadAndSaveTheirTextsOnlyWithTheSwitchesOn) {
    // The first five flags are the setup, the last two the outcome expected from it.
    struct Case {
        const char* what;
        bool load;
        bool save;
        bool formHolder;
        bool noLocalize;
        bool noSave;
        bool loaded;
        bool saved;
    };
    // Each switch is paired with the form's own veto. The fourth row has the load switch off and
    // NoLocalize set, and still loads, because the second holder is filled.
    const Case cases[] = {
        {"both switches off", false, false, false, false, false, false, false},
        {"load switch on", true, false, false, false, false, true, false},
        {"load switch on, NoLocalize", true, false, false, true, false, false, false},
        {"the second holder loads regardless", false, false, true, true, false, true, false},
        {"save switch on", false, true, false, false, false, false, true},
        {"save switch on, NoSaveLocalization", false, true, false, false, true, false, false},
        {"both switches on", true, true, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row, so that the switches and the second holder of one row do not
        // reach the next.
        TLocalisationGuard guard;
        // The language's texts are single bytes, while captions are UTF-16: the byte FC has to
        // arrive in the caption as U+00FC. The escape ends before the g, which is not a
        // hexadecimal digit.
        auto language = std::make_shared<TTestLanguage>(std::map<std::string, std::string>{
            {"LRXDlg/LXOTableDialog/Title", "Spalten"},
            {"LRXDlg/LXOTableDialog/Ok", "Gut"},
            {"LRXDlg/LXOTableDialog/Caption", "Tabelle einf\xFCgen"}});
        // A copy with the same texts, so the captions cannot tell which holder answered; the two
        // Loaded lists can.
        auto formLanguage = std::make_shared<TTestLanguage>(*language);
        richtext::LXOLanguage().Language = language;
        if (c.formHolder) richtext::LXOFormLanguage().Language = formLanguage;
        richtext::LocalizeFormsOnCreate() = c.load;
        richtext::SaveLocalizationOnDestroy() = c.save;
        // On the heap, so that the test decides when the form is destroyed, which is the moment
        // its texts are saved.
        auto form = std::make_unique<TTestDialogForm>(nullptr, "LXOTableDialog", "", c.noLocalize,
                                                      c.noSave);
        EXPECT_EQ(form->Title->Caption(), c.loaded ? u"Spalten" : u"Columns");
        EXPECT_EQ(form->Ok->Caption(), c.loaded ? u"Gut" : u"OK");
        EXPECT_EQ(form->Caption(), c.loaded ? u"Tabelle einf\u00FCgen" : u"Insert Table");
        // The second holder is asked first; the first one then not at all.
        EXPECT_EQ(language->Loaded.size() + formLanguage->Loaded.size(), c.loaded ? 1u : 0u);
        EXPECT_TRUE(!c.formHolder || language->Loaded.empty());
        // Changed after loading, so that a save can be told from a text left alone: the language
        // must end with Rows, which is neither the English text nor the loaded one.
        form->Title->SetCaption(u"Rows");
        // The destructor has to run here, while the guard still keeps the save switch as the row
        // set it.
        form.reset();
        EXPECT_EQ(language->Saved, c.saved ? std::vector<std::string>{"LRXDlg/LXOTableDialog"}
                                           : std::vector<std::string>{});
        // Without a save the entry must still be the one the language was made with, also in the
        // rows where the form never loaded it.
        EXPECT_EQ(language->Texts["LRXDlg/LXOTableDialog/Title"], c.saved ? "Rows" : "Spalten");
    }
}

// ---- The engine's texts ----

TEST(Localisation, TheEnvironmentsLanguageReplacesMessagesNamesAndTheDefaultUnit) {
    TLocalisationGuard guard;
    richtext::TLettrixBasicEnviroment* env = richtext::GlobalEnviroment();
    ASSERT_NE(env, nullptr);
    // The entries include the last message, the last kind and the last range, so a table that
    // stops one short or is shifted against its enumeration shows up.
    auto language = std::make_shared<TTestLanguage>(std::map<std::string, std::string>{
        {"LXOString/meTextNotFound", "Text nicht gefunden"},
        {"LXOString/meUnitInch", "Zoll"},
        {"LXOString/meDiaYes", "Ja"},
        {"LXOString/lxoThumbnails", "Miniaturen"},
        {"LXOString/HFK/lxoIsHeader", "Kopfzeile"},
        {"LXOString/HFK/lxoIsOwnerSelected", "Eigene"},
        {"LXOString/HFR/lxoraOnOddPages", "Ungerade Seiten"},
        {"LXOString/HFR/lxoraNotOnFirstPage", "Nicht auf der ersten Seite"},
        {"LXOString/meDefaultUnit_INCH_or_CM", "cm"}});
    // Set to inches first, so that centimetres afterwards can come only from the language's
    // answer.
    richtext::DefaultMeasureUnit() = TLXOUnit::UnitIn;
    env->SetLettrixCustomLanguage(language);
    EXPECT_EQ(env->LettrixCustomLanguage(), language);
    // The environment and the forms share this holder: setting the language in one place reaches
    // both.
    EXPECT_EQ(richtext::LXOLanguage().Language, language);
    const std::pair<TLXOVCLString, const char*> messages[] = {
        {TLXOVCLString::meTextNotFound, "Text nicht gefunden"},
        {TLXOVCLString::meUnitInch, "Zoll"},
        {TLXOVCLString::meDiaYes, "Ja"},
        {TLXOVCLString::lxoThumbnails, "Miniaturen"},
        // Keys without an entry keep the English text.
        {TLXOVCLString::meUnitCm, "Cm"},
        {TLXOVCLString::meDiaNo, "No"},
    };
    for (const auto& [id, text] : messages) EXPECT_EQ(richtext::GetLXOString(id), text);
    EXPECT_EQ(richtext::PagePropertyKindName(TLXOPagePropertyKind::lxoIsHeader), "Kopfzeile");
    EXPECT_EQ(richtext::PagePropertyKindName(TLXOPagePropertyKind::lxoIsOwnerSelected), "Eigene");
    // A kind without an entry keeps its English name, just as the messages do; All pages below
    // checks the same for the ranges.
    EXPECT_EQ(richtext::PagePropertyKindName(TLXOPagePropertyKind::lxoIsFooter), "Footer");
    EXPECT_EQ(richtext::PagePropertyRangeName(TLXOPagePropertyRange::lxoraOnOddPages),
              "Ungerade Seiten");
    EXPECT_EQ(richtext::PagePropertyRangeName(TLXOPagePropertyRange::lxoraNotOnFirstPage),
              "Nicht auf der ersten Seite");
    EXPECT_EQ(richtext::PagePropertyRangeName(TLXOPagePropertyRange::lxoraOnAllPages), "All pages");
    EXPECT_EQ(richtext::DefaultMeasureUnit(), TLXOUnit::UnitCm);
    // The value edit's unit menu speaks the language now.
    {
        // In a block of its own, so that the form and the edit it owns are gone before the
        // language is changed again.
        platform::TForm form(nullptr);
        form.SetBounds(60, 60, 200, 80);
        auto* edit = new richtext::TLXOValueEdit(&form);
        edit->SetParent(&form);
        edit->SetBounds(10, 10, 120, 24);
        edit->SetUnitType(richtext::TLXOEditUnit::euCm);
        TUiDriver::ShowActive(form);
        TUiDriver::RightClick(*edit, 20, 10);
        Settle();
        // The menu is looked at only after the click's events were handled, and the test stops
        // here if none came, as the next line goes through the pointer.
        ASSERT_NE(edit->UnitMenu(), nullptr);
        EXPECT_EQ(edit->UnitMenu()->Items().Items(0)->Caption(), u"Zoll");
        // Closed and settled before the block ends, so that no open menu outlives the edit it
        // belongs to.
        edit->UnitMenu()->CloseMenu();
        Settle();
    }
    // The default unit follows the message: "INCH" or "CM" in any case,
    // any other text leaves it.
    const std::pair<const char*, TLXOUnit> units[] = {
        {"INCH", TLXOUnit::UnitIn}, {"Cm", TLXOUnit::UnitCm}, {"mm", TLXOUnit::UnitCm},
        {"inch", TLXOUnit::UnitIn}, {"", TLXOUnit::UnitIn},
    };
    // The rows depend on their order, as each starts from the unit the one before left: from
    // centimetres, INCH gives inches, Cm gives centimetres, mm leaves them, inch gives inches, and
    // the empty text leaves those.
    for (const auto& [text, unit] : units) {
        SCOPED_TRACE(text);
        language->Texts["LXOString/meDefaultUnit_INCH_or_CM"] = text;
        // The same object is set again each time; the environment has to run the replacement even
        // though the pointer has not changed.
        env->SetLettrixCustomLanguage(language);
        EXPECT_EQ(richtext::DefaultMeasureUnit(), unit);
    }
    // Emptied, the holder is empty and the procedure replaces nothing more.
    env->SetLettrixCustomLanguage(nullptr);
    EXPECT_EQ(richtext::LXOLanguage().Language, nullptr);
    // The English text is put back by hand. If the procedure still reached the old language, it
    // would turn it into Text nicht gefunden again, and the last check would fail.
    richtext::SetLXOString(TLXOVCLString::meTextNotFound, "Text not found");
    richtext::LocalizeLXOStrings();
    EXPECT_EQ(richtext::GetLXOString(TLXOVCLString::meTextNotFound), "Text not found");
}

TEST(Localisation, WithoutALanguageEveryTextIsEnglish) {
    TLocalisationGuard guard;
    // The switches are on without any language, so loading and saving have to cope with empty
    // holders.
    richtext::LocalizeFormsOnCreate() = true;
    // Still on when the form at the end is destroyed, since the guard goes after it; that covers
    // saving without a language as well.
    richtext::SaveLocalizationOnDestroy() = true;
    // Run on purpose with an empty holder: it must leave the built-in texts as they are, not blank
    // them.
    richtext::LocalizeLXOStrings();
    const std::pair<TLXOVCLString, const char*> messages[] = {
        {TLXOVCLString::meDefaultUnit_INCH_or_CM, "INCH"},
        {TLXOVCLString::meUnitInch, "Inch"},
        {TLXOVCLString::meUnitCm, "Cm"},
        {TLXOVCLString::meTextNotFound, "Text not found"},
        {TLXOVCLString::meTextFoundAndReplaced, "Found and replaced text %d times!"},
        {TLXOVCLString::mePaperCustom, "Custom Size"},
        {TLXOVCLString::lxoThumbnails, "Thumbnails"},
    };
    for (const auto& [id, text] : messages) EXPECT_EQ(richtext::GetLXOString(id), text);
    // In the order of the enumeration. The loop runs to the library's count, so a new kind needs
    // an entry here or the loop reads past the array.
    const char* kinds[] = {"Body",       "Header",  "Footer",       "Unused",
                           "LoadedBody", "Deleted", "OwnerSelected"};
    for (int32_t i = 0; i < richtext::kPagePropertyKindCount; ++i)
        EXPECT_EQ(richtext::PagePropertyKindName(static_cast<TLXOPagePropertyKind>(i)), kinds[i]);
    const char* ranges[] = {"All pages",        "Odd pages",      "Even pages",
                            "First page only",  "Last page only", "Not on first and last pages",
                            "Not on last page", "Named",          "Ignored",
                            "Not on first page"};
    // The same rule holds for the ranges: ten entries by enumeration value, which is why Not on
    // first page stands last and not beside its relatives.
    for (int32_t i = 0; i < richtext::kPagePropertyRangeCount; ++i)
        EXPECT_EQ(richtext::PagePropertyRangeName(static_cast<TLXOPagePropertyRange>(i)),
                  ranges[i]);
    EXPECT_EQ(richtext::DefaultMeasureUnit(), TLXOUnit::UnitIn);
    // Names outside the enumerations are empty.
    EXPECT_EQ(richtext::PagePropertyKindName(static_cast<TLXOPagePropertyKind>(7)), "");
    // The valid values are 0 to 9 here and 0 to 6 for the kinds, so both checks use the first
    // value past the end.
    EXPECT_EQ(richtext::PagePropertyRangeName(static_cast<TLXOPagePropertyRange>(10)), "");
    // A dialog keeps its own English texts, with the switches on too.
    TTestDialogForm form(nullptr, "LXOTableDialog");
    EXPECT_EQ(form.Title->Caption(), u"Columns");
    EXPECT_EQ(form.Caption(), u"Insert Table");
}

// ---- Shaded forms ----

std::string TempPath(const std::string& name) {
    // The prefix keeps these pictures apart from those of other tests in the same folder:
    // plain.png is written as localize_plain.png.
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/localize_" +
           name;
}

std::string GoldenPath(const std::string& name) {
    // The folder is cut from the path the compiler was given for this file. Without a slash in it,
    // npos + 1 wraps to 0 and the result is golden/ relative to the working folder.
    const std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/') + 1) + "golden/" + name;
}

// The form's grab, also written as a PNG under /tmp.
std::unique_ptr<platform::TBitmap> Grab(platform::TForm& form, const std::string& name) {
    auto grab = platform::GraphicsBackend().CreateBitmap();
    form.GrabWindow(*grab);
    std::string bytes;
    // An EXPECT, because ASSERT returns without a value and so cannot stand in a function that
    // returns a picture.
    EXPECT_TRUE(platform::ImageCodec()->Encode(*grab, platform::TImageFileKind::ifPNG, bytes));
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before any comparison fails and names it.
    std::ofstream(TempPath(name), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
    return grab;
}

std::unique_ptr<platform::TBitmap> ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives null instead of a failure, so that the caller can say where the new
    // grab lies.
    if (!in) return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return platform::ImageCodec()->Decode(platform::TImageFileKind::ifPNG, bytes.str());
}

platform::TColor At(platform::TBitmap& bitmap, int32_t x, int32_t y) {
    // Drops the bits above the low 24, so that a grabbed pixel and a colour compare by their three
    // channels alone.
    return bitmap.Pixel(x, y) & 0xFFFFFF;
}

TEST(ShadedForms, TahomaOnWhiteThenTheDialogFontWhenShown) {
    TLocalisationGuard guard;
    struct Case {
        const char* what;
        const char* fontName;
        int32_t fontSize;
        const char* name;
        int32_t height;  // 0: the size in points below
        int32_t points;
    };
    const int32_t tenPoints = platform::TFont().Height();  // 10 points at the screen's resolution
    // A negative size is a pixel height, a positive one is in points, and 0 keeps the form's own:
    // -13 must come back as Height -13, 12 as Size 12. An empty name keeps Tahoma.
    const Case cases[] = {
        {"the defaults", "Tahoma", -10, "Tahoma", -10, 0},
        {"another name and pixel height", "Arial", -13, "Arial", -13, 0},
        {"a size in points", "Verdana", 12, "Verdana", 0, 12},
        {"no name and no size keep the form's", "", 0, "Tahoma", tenPoints, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From the second row on, the look still holds the font of the row before while this form
        // is made. Tahoma below therefore also shows that the dialog font is not taken at
        // creation.
        TTestDialogForm form(nullptr, "LXOTableDialog");
        EXPECT_EQ(form.Font().Name(), "Tahoma");
        EXPECT_EQ(form.Font().Size(), 10);
        EXPECT_EQ(form.Color(), platform::clWhite);
        EXPECT_TRUE(form.KeyPreview());
        EXPECT_EQ(form.LocalizeParent, "LRXDlg");
        EXPECT_EQ(form.Dialog(), nullptr);
        // Set after the form exists and before it shows: showing is the step that applies it.
        richtext::DialogLook().FontName = c.fontName;
        richtext::DialogLook().FontSize = c.fontSize;
        form.Show();
        Settle();
        EXPECT_EQ(form.Font().Name(), c.name);
        if (c.height != 0)
            EXPECT_EQ(form.Font().Height(), c.height);
        else
            EXPECT_EQ(form.Font().Size(), c.points);
        form.Hide();
    }
}

TEST(ShadedForms, EscapeCancelsAndClosesAndTheModalResultIsClearedOnShow) {
    TLocalisationGuard guard;
    TTestDialogForm form(nullptr, "LXOTableDialog");
    // Escape goes to the focused control: the dialog's first control is
    // waited for. A dialog still open after five seconds is ended with
    // another result (the flag says whether the test still runs).
    auto running = std::make_shared<bool>(true);
    TUiDriver::Later(
        [&form] {
            // Creation and activation take a varying time; a key sent before the edit has the
            // focus might be lost, and the modal loop would then run on.
            TUiDriver::WaitFor([&form] { return form.Columns->Focused(); });
            TUiDriver::KeyClick(kEscape, 0, u"\x1b");
        },
        50);
    TUiDriver::Later(
        [running, &form] {
            // The flag is tested first, and its short circuit matters: once the test is over the
            // form is gone, and the captured reference must not be used. The flag itself is shared
            // by value and so is still there.
            if (*running && form.Modal()) form.SetModalResult(platform::mrAbort);
        },
        5000);
    // Blocks until one of the callbacks queued above ends the form; had it been the late one,
    // mrAbort would fail the comparison.
    EXPECT_EQ(form.ShowModal(), platform::mrCancel);
    EXPECT_FALSE(form.Visible());
    // OK answers OK; shown again, the form starts without a result.
    TUiDriver::Later([&form] { TUiDriver::ClickCenter(*form.Ok); }, 50);
    EXPECT_EQ(form.ShowModal(), platform::mrOk);
    // A leftover result is planted here, so that mrNone after Show proves it was cleared and not
    // merely never set.
    form.SetModalResult(platform::mrAbort);
    form.Show();
    EXPECT_EQ(form.ModalResult(), platform::mrNone);
    // Escape closes a form shown without ShowModal too.
    TUiDriver::ShowActive(form);
    // The form handles Escape through its key preview, but the key still needs a focused control
    // to be sent to.
    form.Columns->SetFocus();
    Settle();
    TUiDriver::KeyClick(kEscape, 0, u"\x1b");
    Settle();
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.ModalResult(), platform::mrCancel);
    *running = false;
}

TEST(ShadedForms, PlainSwitchPictureAndGreyRampWithAGoldenScreenshot) {
    TLocalisationGuard guard;
    TTestDialogForm form(nullptr, "LXOTableDialog");
    TUiDriver::ShowActive(form);
    // The button gets the focus in place of the value edit, so all grabs show the same focus.
    form.Ok->SetFocus();
    Settle();
    // Plain dialogs (as the start-up leaves them): erased white.
    ASSERT_TRUE(richtext::DialogLook().PlainDialogs);
    // The look is plain data and changing it repaints nothing, so each change below is followed by
    // an Invalidate before the grab.
    form.Invalidate();
    auto plain = Grab(form, "plain.png");
    // The sampled points lie left of or above all the controls, the leftmost of which starts at x
    // 12 and the highest at y 12, so they show bare background.
    EXPECT_EQ(At(*plain, 4, 4), platform::clWhite);
    EXPECT_EQ(At(*plain, 4, plain->Height() - 5), platform::clWhite);
    // Switched off without a picture: a grey ramp from light grey down,
    // 64 steps darker at the bottom.
    richtext::DialogLook().PlainDialogs = false;
    form.Invalidate();
    auto ramp = Grab(form, "ramp.png");
    const int32_t h = ramp->Height();
    EXPECT_EQ(At(*ramp, 4, 0), 0xC0C0C0u);
    // The ramp starts at C0 (192) and loses up to 64, down to 80 (128). The last row's step is
    // rounded: a height of 150 gives 9611 / 150 = 64 and so 808080, while a height of 100 gives
    // 6386 / 100 = 63, one step lighter at 818181.
    EXPECT_EQ(At(*ramp, 4, h - 1), 0x808080u + 0x010101u * (64 - (64 * (h - 1) + h / 2) / h));
    EXPECT_EQ(At(*ramp, 4, 0), At(*ramp, form.ClientWidth() - 4, 0));
    // In a grey the three channels are equal, so the low byte is the brightness.
    EXPECT_GT(At(*ramp, 4, h / 4) & 0xFF, At(*ramp, 4, 3 * h / 4) & 0xFF);
    // Mirrored across: the middle column is the darkest.
    richtext::DialogLook().ShadeMirror = 1;
    richtext::DialogLook().ShadeHorizontal = 1;
    form.Invalidate();
    auto mirrored = Grab(form, "mirrored.png");
    const int32_t w = mirrored->Width();
    EXPECT_EQ(At(*mirrored, 0, 4), 0xC0C0C0u);
    EXPECT_EQ(At(*mirrored, w - 1, 4), 0xC0C0C0u);
    // Below 132: the middle must have lost at least 61 of the 64 steps, which leaves a little room
    // for rounding at the centre.
    EXPECT_LT(At(*mirrored, w / 2, 4) & 0xFF, 0xC0u - 60);
    // Both go back to 0, as the golden picture below is of the plain vertical ramp.
    richtext::DialogLook().ShadeMirror = 0;
    richtext::DialogLook().ShadeHorizontal = 0;
    // A picture: tiled when asked, stretched otherwise; plain or not.
    auto picture = platform::GraphicsBackend().CreateBitmap();
    picture->SetSize(2, 2);
    // A chequerboard of red and blue: a shift by one pixel in either direction changes the colour,
    // and so shows a wrong tile origin.
    picture->SetPixel(0, 0, platform::clRed);
    picture->SetPixel(1, 0, platform::clBlue);
    picture->SetPixel(0, 1, platform::clBlue);
    picture->SetPixel(1, 1, platform::clRed);
    // Ownership moves to the look, so picture is empty from here on.
    richtext::DialogLook().Background = std::shared_ptr<platform::TGraphic>(std::move(picture));
    // Plain is on again to show that a picture is drawn in spite of it.
    richtext::DialogLook().PlainDialogs = true;
    richtext::DialogLook().BackgroundTile = true;
    form.Invalidate();
    auto tiled = Grab(form, "tiled.png");
    // The tile pixel is the position modulo 2: (4,4) falls on (0,0), red; (5,4) on (1,0), blue;
    // (5,5) on (1,1), red.
    EXPECT_EQ(At(*tiled, 4, 4), platform::clRed);
    EXPECT_EQ(At(*tiled, 5, 4), platform::clBlue);
    EXPECT_EQ(At(*tiled, 5, 5), platform::clRed);
    richtext::DialogLook().BackgroundTile = false;
    form.Invalidate();
    auto stretched = Grab(form, "stretched.png");
    // Stretched, each of the four pixels covers about a quarter of the form, so neighbours 4 and 5
    // are both red and blue begins in the right half.
    EXPECT_EQ(At(*stretched, 4, 4), platform::clRed);
    EXPECT_EQ(At(*stretched, 5, 4), platform::clRed);
    EXPECT_EQ(At(*stretched, stretched->Width() - 4, 4), platform::clBlue);
    // Without this the picture would be painted over the ramp that the golden needs.
    richtext::DialogLook().Background.reset();
    // The golden: the grey ramp under the label, the value edit and OK.
    richtext::DialogLook().PlainDialogs = false;
    form.Invalidate();
    auto shot = Grab(form, "dialog.png");
    std::unique_ptr<platform::TBitmap> golden = ReadPng(GoldenPath("localize_dialog.png"));
    // The grab has the same file name as the golden, so after an intended change of look it can be
    // checked and copied into the golden folder.
    ASSERT_NE(golden, nullptr) << "no golden; the grab is " << TempPath("dialog.png");
    // Equal sizes are required first, as the loop takes its limits from the shot and reads the
    // golden at the same places.
    ASSERT_EQ(golden->Width(), shot->Width());
    ASSERT_EQ(golden->Height(), shot->Height());
    int32_t differing = 0;
    for (int32_t y = 0; y < shot->Height(); ++y)
        for (int32_t x = 0; x < shot->Width(); ++x)
            differing += At(*shot, x, y) != At(*golden, x, y);
    // The caret may blink; nothing else may differ.
    EXPECT_LE(differing, 40) << "the grab is " << TempPath("dialog.png");
}

// ---- Dialog components ----

// A dialog component that runs the test dialog.
class TTestDialog : public richtext::TLXOCustomAttrDlg {
  public:
    explicit TTestDialog(platform::TComponent* owner) : richtext::TLXOCustomAttrDlg(owner) {}
    // Asks for permission before any form is made, then places the form and runs it. BeforeChanges
    // stands behind the comparison with mrOk, so a cancelled dialog does not touch the editor.
    bool Execute() override {
        if (!CanExecute()) return false;
        TTestDialogForm form(this, "LXOTableDialog");
        PlaceForm(&form);
        Placed = form.BoundsRect();
        // Queued before ShowModal, which does not return until the form is ended; the click
        // arrives from inside its loop.
        TUiDriver::Later([&form] { TUiDriver::ClickCenter(*form.Ok); }, 50);
        return form.ShowModal() == platform::mrOk && BeforeChanges();
    }
    // Kept here because the form is a local of Execute and is gone when the test looks at its
    // bounds.
    platform::TRect Placed;
};

TEST(DialogComponents, TheEnvironmentAndOnShowDialogSeeTheDialogRun) {
    TLocalisationGuard guard;
    richtext::testing::TRichTextForm f;
    richtext::TLettrixEnviroment* env = richtext::EditorEnviroment();
    ASSERT_NE(env, nullptr);
    TTestDialog dialog(nullptr);
    dialog.SetEditBox(f.Editor);
    std::vector<std::string> seen;
    platform::TForm* shownForm = nullptr;
    bool allow = true;
    // The handlers sit in the environment, which outlives this test, and capture its locals by
    // reference; they are therefore taken out again at the end.
    env->BeforeExecuteDialog = [&](platform::TObject*, richtext::TLXOCustomRtfEdit* editor,
                                   platform::TComponent* component, platform::TForm*, bool& run) {
        seen.push_back("execute");
        EXPECT_EQ(editor, f.Editor);
        EXPECT_EQ(component, &dialog);
        // The answer goes back through the reference parameter: false makes CanExecute refuse.
        run = allow;
    };
    env->BeforeShowDialog = [&](platform::TObject*, richtext::TLXOCustomRtfEdit* editor,
                                platform::TComponent* component, platform::TForm* form) {
        seen.push_back("show");
        EXPECT_EQ(editor, f.Editor);
        EXPECT_EQ(component, &dialog);
        shownForm = form;
    };
    dialog.OnShowDialog = [&](platform::TObject* sender) {
        seen.push_back("OnShowDialog");
        // Compares with the form that BeforeShowDialog noted, so it also relies on the environment
        // being told first.
        EXPECT_EQ(sender, shownForm);
        auto* form = dynamic_cast<TTestDialogForm*>(sender);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Dialog(), &dialog);
    };
    dialog.UseFormPosition = true;
    dialog.FormLeft = 30;
    dialog.FormTop = 40;
    dialog.FormWidth = 300;
    dialog.FormHeight = 0;  // a size only when both are positive
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(seen, (std::vector<std::string>{"execute", "show", "OnShowDialog"}));
    // The position is used but the size is not: width 300 with height 0 leaves the form at its own
    // 260 by 150, which gives right 290 and bottom 190.
    EXPECT_EQ(dialog.Placed, (platform::TRect{30, 40, 30 + 260, 40 + 150}));
    dialog.FormHeight = 200;
    seen.clear();
    EXPECT_TRUE(dialog.Execute());
    // Now both sizes are positive and count: 30 + 300 = 330 and 40 + 200 = 240.
    EXPECT_EQ(dialog.Placed, (platform::TRect{30, 40, 330, 240}));
    // The environment refuses: nothing shows.
    allow = false;
    seen.clear();
    EXPECT_FALSE(dialog.Execute());
    // Neither show event came, so the refusal took effect before the form was shown.
    EXPECT_EQ(seen, std::vector<std::string>{"execute"});
    env->BeforeExecuteDialog = nullptr;
    env->BeforeShowDialog = nullptr;
}

TEST(DialogComponents, BeforeChangesAsksTheEditorAndAFreedEditorIsLetGo) {
    TLocalisationGuard guard;
    TTestDialog dialog(nullptr);
    // Without an editor: modified remembered, and yes.
    EXPECT_TRUE(dialog.BeforeChanges());
    EXPECT_TRUE(dialog.ModifiedBefore());
    EXPECT_TRUE(dialog.CanExecute());
    {
        // The editor lives in this block alone, while the dialog goes on, so that the check after
        // the block sees what the dialog does with a freed editor.
        richtext::testing::TRichTextForm f;
        dialog.SetEditBox(f.Editor);
        f.Editor->SetModified(false);
        int changes = 0;
        f.Editor->OnChange = [&](platform::TObject*) { ++changes; };
        // The state is noted before the change is announced: ModifiedBefore is false here, and
        // OnChange has run once.
        EXPECT_TRUE(dialog.BeforeChanges());
        EXPECT_FALSE(dialog.ModifiedBefore());
        EXPECT_EQ(changes, 1);
        f.Editor->SetModified(true);
        f.Editor->SetReadonly(true);
        // A read-only editor refuses. The earlier modified state is noted all the same, now true,
        // but OnChange is not raised, so the count stays at 1.
        EXPECT_FALSE(dialog.BeforeChanges());
        EXPECT_TRUE(dialog.ModifiedBefore());
        EXPECT_EQ(changes, 1);
        // The counter is destroyed before the editor's form, so a change raised while that is torn
        // down must not reach this handler.
        f.Editor->OnChange = nullptr;
    }
    // The dialog is still alive and must have dropped its pointer by itself, as the test never
    // calls SetEditBox with null.
    EXPECT_EQ(dialog.EditBox(), nullptr);
}

TEST(DialogComponents, AFormOfADialogWithAParentWindowIsMadeInsideIt) {
    TLocalisationGuard guard;
    platform::TForm host(nullptr);
    host.SetBounds(40, 40, 400, 300);
    auto* panel = new platform::TPanel(&host);
    panel->SetParent(&host);
    panel->SetBounds(0, 0, 400, 300);
    TTestDialog dialog(nullptr);
    // Set before the form is made, because the form takes its parent from the dialog during
    // construction.
    dialog.ParentHandle = panel;
    TTestDialogForm inside(&dialog, "LXOTableDialog");
    EXPECT_EQ(inside.Parent(), panel);
    dialog.ParentHandle = nullptr;
    TTestDialog other(nullptr);
    TTestDialogForm own(&other, "LXOTableDialog");
    EXPECT_EQ(own.Parent(), nullptr);
    // Taken out of the panel before the locals are destroyed in reverse order: own, other, inside,
    // dialog, then host with its panel. Declared after its owner, the form also goes before the
    // dialog does.
    inside.SetParent(nullptr);
}

}  // namespace
}  // namespace localize_test
