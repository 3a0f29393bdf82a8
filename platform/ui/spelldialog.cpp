// The spell-check pack's windows: the spell dialog, the suggestion menu and
// the thesaurus dialog.
#include "platform/ui/spelldialog.h"

#include <algorithm>

#include "platform/system/codepage.h"
#include "platform/ui/application.h"
#include "platform/ui/formbuild.h"
#include "platform/ui/menus.h"

namespace platform {

namespace {

// Shows the spelling and thesaurus dialogs and a popup menu of suggestions, each call lasting
// until the user is done. The spell dialog keeps no state of the check: it passes each answer to
// the TSpellCheckSite, then shows the site's next word or closes. The thesaurus dialog keeps the
// meanings of its last look-up and fills the synonyms and the replacement text from them.
// TSpellWindows makes the dialogs on the stack and publishes a pointer to each while it runs.
// Words travel as CP_ACP strings and are converted to UTF-16 for the controls.
std::u16string Wide(const std::string& text) {
    return MultiByteToWide(CP_ACP, text);
}

std::string Ansi(const std::u16string& text) {
    return WideToMultiByte(CP_ACP, text);
}

// A one-column list of texts; "Empty" stands alone when there is none.
void FillList(TStringGrid& grid, const std::vector<std::string>& texts,
              const std::u16string& empty) {
    // There is at least one row, so that the text for an empty list has a place. The selection
    // handlers therefore check the row against their own data: row 0 may be that text and not an
    // entry.
    grid.SetRowCount(std::max<int32_t>(1, static_cast<int32_t>(texts.size())));
    if (texts.empty()) grid.SetCells(0, 0, empty);
    for (size_t i = 0; i < texts.size(); ++i)
        grid.SetCells(0, static_cast<int32_t>(i), Wide(texts[i]));
    grid.SetRow(0);
}

// The look of both dialogs: a fixed frame, 280 pixels high.
void SetUpDialog(TForm& form, const std::string& name, const std::u16string& caption,
                 int32_t width) {
    form.SetName(name);
    form.SetCaption(caption);
    form.SetBorderStyle(TFormBorderStyle::bsDialog);
    form.SetBounds(100, 100, width, 280);
}

// Runs Dialog modally with Current pointing at it meanwhile.
template <class T>
TModalResult ShowTracked(T& dialog, T*& current) {
    // The dialog lives on the caller's stack, so the pointer must be cleared on the throwing path
    // as well, or the accessors would hand out a dead dialog.
    current = &dialog;
    try {
        const TModalResult result = dialog.ShowModal();
        current = nullptr;
        return result;
    } catch (...) {
        current = nullptr;
        throw;
    }
}

TStringGrid* MakeList(TWinControl* parent, const std::string& name, int32_t left, int32_t top,
                      int32_t width, int32_t height) {
    auto* grid = MakeControl<TStringGrid>(parent, name, left, top, width, height);
    grid->SetColCount(1);
    // Without fixed rows or columns, grid row i is entry i of the list, which the selection
    // handlers count on.
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetDefaultColWidth(width - 4);
    grid->SetOptions(TGridOptions{TGridOption::goRowSelect});
    return grid;
}

}  // namespace

// ---- The spell dialog ----

TSpellDialog::TSpellDialog(TSpellCheckSite& site) : TForm(nullptr), FSite(site) {
    // Only the controls are set up here; the fields stay blank until ShowWord reads the site, so
    // it must be called before the dialog is shown.
    SetUpDialog(*this, "SpellDialog", u"Spelling", 470);
    MakeLabel(this, u"Not in dictionary:", 8, 8, 200);
    NotInDictionary = MakeControl<TEdit>(this, "NotInDictionary", 8, 26, 330, 24);
    NotInDictionary->SetReadOnly(true);
    MakeLabel(this, u"Change to:", 8, 58, 200);
    ChangeTo = MakeControl<TEdit>(this, "ChangeTo", 8, 76, 330, 24);
    MakeLabel(this, u"Suggestions:", 8, 108, 200);
    Suggestions = MakeList(this, "Suggestions", 8, 126, 330, 140);
    BtnIgnore = MakeButton(this, "BtnIgnore", u"Ignore", 354, 26, 100);
    BtnIgnoreAll = MakeButton(this, "BtnIgnoreAll", u"Ignore All", 354, 58, 100);
    BtnAdd = MakeButton(this, "BtnAdd", u"Add", 354, 90, 100);
    BtnChange = MakeButton(this, "BtnChange", u"Change", 354, 130, 100);
    BtnChangeAll = MakeButton(this, "BtnChangeAll", u"Change All", 354, 162, 100);
    BtnCancel = MakeButton(this, "BtnCancel", u"Cancel", 354, 240, 100);
    BtnChange->SetDefault(true);
    BtnCancel->SetCancel(true);
    // Cancel ends the dialog by its modal result alone and sends the site no answer. The other
    // buttons have no modal result, so the dialog stays open until Answered closes it.
    BtnCancel->SetModalResult(mrCancel);
    SetActiveControl(ChangeTo);

    BtnIgnore->OnClick = [this](TObject*) { Skip(TControlParser2::kSkipOnce); };
    BtnIgnoreAll->OnClick = [this](TObject*) { Skip(TControlParser2::kSkipAll); };
    BtnAdd->OnClick = [this](TObject*) { Skip(TControlParser2::kSkipAdded); };
    BtnChange->OnClick = [this](TObject*) { Change(false); };
    BtnChangeAll->OnClick = [this](TObject*) { Change(true); };
    Suggestions->OnSelectCell = [this](TObject*, int32_t, int32_t row, bool&) {
        // The suggestions are read from the site at each selection, so they belong to the current
        // word. With none, the check below keeps the "(no suggestions)" row out of ChangeTo.
        const auto& suggestions = FSite.WordSuggestions();
        if (row >= 0 && row < static_cast<int32_t>(suggestions.size()))
            ChangeTo->SetText(Wide(suggestions[static_cast<size_t>(row)]));
    };
    Suggestions->OnDblClick = [this](TObject*) {
        if (!FSite.WordSuggestions().empty()) Change(false);
    };
}

void TSpellDialog::ShowWord() {
    const std::string& word = FSite.Word();
    const std::u16string wideLine = Wide(FSite.LineText()), wideWord = Wide(word);
    NotInDictionary->SetText(wideLine);
    // Both texts are converted before the search, so the offset and length count UTF-16 units, as
    // the edit's text does. If the word is not found, the line is shown without setting a
    // selection.
    const size_t at = wideLine.find(wideWord);
    if (at != std::u16string::npos) {
        NotInDictionary->SetSelStart(static_cast<int32_t>(at));
        NotInDictionary->SetSelLength(static_cast<int32_t>(wideWord.size()));
    }
    const std::vector<std::string>& suggestions = FSite.WordSuggestions();
    FillList(*Suggestions, suggestions, u"(no suggestions)");
    // Set after the list is filled, so this text stands whatever the list's selection handler may
    // have put there. Without suggestions the word itself is offered for editing.
    ChangeTo->SetText(Wide(suggestions.empty() ? word : suggestions.front()));
    if (MoveAwayFromWord) {
        // Below the word, else above it, so that it stays in sight.
        const TRect shown = FSite.WordScreenRect();
        const TRect area = Screen().WorkAreaRect();
        int32_t top = shown.Bottom + 8;
        // With the word from 680 to 700, a work area ending at 900 and a height of 280, the top
        // would be 708 and the bottom 988, so the dialog goes above the word, at 680 - 8 - 280 =
        // 392.
        if (top + Height() > area.Bottom) top = std::max(area.Top, shown.Top - 8 - Height());
        const int32_t left =
            std::clamp(shown.Left, area.Left, std::max(area.Left, area.Right - Width()));
        SetBounds(left, top, Width(), Height());
    }
}

// The end of the walk sets a result only while the dialog runs modally; otherwise it stays as it
// is.
void TSpellDialog::Answered(bool more) {
    if (more)
        ShowWord();
    else if (Modal())
        SetModalResult(mrOk);
}

void TSpellDialog::Change(bool all) {
    // An empty word means there is nothing to answer, so a click then does not reach the site.
    if (FSite.Word().empty()) return;
    Answered(FSite.Change(Ansi(ChangeTo->Text()), all));
}

void TSpellDialog::Skip(int32_t kind) {
    if (FSite.Word().empty()) return;
    Answered(FSite.Skip(kind));
}

// ---- The windows ----

TSpellWindows::TSpellWindows() = default;

TSpellWindows::~TSpellWindows() = default;

void TSpellWindows::ShowSpellDialog(TSpellCheckSite& site) {
    if (site.Word().empty()) return;
    TSpellDialog dialog(site);
    // The first word is filled in before the modal loop starts. The result of that loop is
    // dropped, so the caller is not told whether the walk ended or was cancelled.
    dialog.ShowWord();
    ShowTracked(dialog, FDialog);
}

int32_t TSpellWindows::ShowSuggestionMenu(const std::vector<TAddictMenuEntry>& entries, TPoint at) {
    if (entries.empty()) return -1;
    if (!FMenu) FMenu = std::make_unique<TPopupMenu>(nullptr);
    // The menu is kept between calls and still holds the items of the previous one, so they are
    // deleted before new ones are added.
    TMenuItem& root = FMenu->Items();
    // The entries of the last menu go.
    while (root.Count() > 0) delete root.Items(root.Count() - 1);
    int32_t chosen = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto* item = new TMenuItem(FMenu.get());
        item->SetCaption(entries[i].Caption);
        item->SetEnabled(entries[i].Enabled);
        const auto index = static_cast<int32_t>(i);
        // The index is captured by value, one for each item, while chosen is shared by reference
        // and lives only as long as this call.
        item->OnClick = [&chosen, index](TObject*) { chosen = index; };
        root.Add(item);
    }
    // The choice arrives through OnClick, so messages are handled here until the menu closes. If
    // no entry was clicked, chosen is still -1.
    FMenu->Popup(at.X, at.Y);
    while (FMenu->Showing()) Application().HandleMessage();
    // The entries' handlers point at this call's local.
    for (int32_t i = 0; i < root.Count(); ++i) root.Items(i)->OnClick = nullptr;
    return chosen;
}

bool TSpellWindows::ShowThesaurusDialog(TThesaurusData* data, const std::string& word,
                                        std::string& replacement) {
    TThesaurusDialog dialog(data, word);
    const TModalResult result = ShowTracked(dialog, FThesaurusDialog);
    // Written after Cancel too; only the return value tells whether the user accepted it.
    replacement = dialog.Replacement();
    return result == mrOk;
}

// ---- The thesaurus ----

TThesaurusDialog::TThesaurusDialog(TThesaurusData* data, const std::string& word)
    : TForm(nullptr), FData(data) {
    SetUpDialog(*this, "ThesaurusDialog", u"Thesaurus", 580);
    MakeLabel(this, u"Looked up:", 8, 8, 200);
    LookedUp = MakeControl<TEdit>(this, "LookedUp", 8, 26, 220, 24);
    LookedUp->SetReadOnly(true);
    MakeLabel(this, u"Replace with:", 236, 8, 200);
    ReplaceWith = MakeControl<TEdit>(this, "ReplaceWith", 236, 26, 220, 24);
    MakeLabel(this, u"Meanings:", 8, 58, 200);
    Meanings = MakeList(this, "Meanings", 8, 76, 220, 190);
    MakeLabel(this, u"Synonyms:", 236, 58, 200);
    Synonyms = MakeList(this, "Synonyms", 236, 76, 220, 190);
    BtnReplace = MakeButton(this, "BtnReplace", u"Replace", 468, 26, 100);
    BtnLookUp = MakeButton(this, "BtnLookUp", u"Look Up", 468, 58, 100);
    BtnCancel = MakeButton(this, "BtnCancel", u"Cancel", 468, 240, 100);
    BtnReplace->SetDefault(true);
    // Replace closes the dialog by its modal result. Look Up has none, so the dialog stays open
    // and a chosen synonym can be looked up in turn.
    BtnReplace->SetModalResult(mrOk);
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);
    SetActiveControl(ReplaceWith);
    BtnLookUp->OnClick = [this](TObject*) { LookUp(Replacement()); };
    Meanings->OnSelectCell = [this](TObject*, int32_t, int32_t row, bool&) { ShowMeaning(row); };
    Synonyms->OnSelectCell = [this](TObject*, int32_t, int32_t row, bool&) {
        const int32_t meaning = Meanings->Row();
        if (meaning < 0 || meaning >= static_cast<int32_t>(FMeanings.size())) return;
        const auto& synonyms = FMeanings[static_cast<size_t>(meaning)].Synonyms;
        if (row >= 0 && row < static_cast<int32_t>(synonyms.size()))
            ReplaceWith->SetText(Wide(synonyms[static_cast<size_t>(row)]));
    };
    // Comes last because it fills the controls made above. An empty word leaves the dialog blank
    // but usable.
    LookUp(word);
}

void TThesaurusDialog::LookUp(const std::string& word) {
    if (word.empty()) return;
    LookedUp->SetText(Wide(word));
    // The meanings are replaced before the lists are filled, since the selection handlers index
    // into them. Without thesaurus data the result is empty and the list shows "(no meanings)".
    FMeanings = FData ? FData->Lookup(word) : std::vector<TThesaurusMeaning>{};
    std::vector<std::string> definitions;
    for (const auto& m : FMeanings) definitions.push_back(m.Definition);
    FillList(*Meanings, definitions, u"(no meanings)");
    ShowMeaning(0);
}

// An index out of range, such as 0 when there are no meanings, clears the synonyms and puts the
// looked-up word in ReplaceWith. Otherwise the first synonym goes there, so LookUp must set
// LookedUp before it calls this.
void TThesaurusDialog::ShowMeaning(int32_t index) {
    std::vector<std::string> synonyms;
    if (index >= 0 && index < static_cast<int32_t>(FMeanings.size()))
        synonyms = FMeanings[static_cast<size_t>(index)].Synonyms;
    FillList(*Synonyms, synonyms, u"");
    ReplaceWith->SetText(Wide(synonyms.empty() ? Ansi(LookedUp->Text()) : synonyms.front()));
}

std::string TThesaurusDialog::Replacement() const {
    return Ansi(ReplaceWith->Text());
}

}  // namespace platform
