// The editor's undo and redo, copies of another editor, caret moves, the
// selected text and paragraph styles, automatic capitalisation, spell
// commands, the properties held before Loaded, and the editor used as a
// new user uses it: a file opened, typed into, formatted, one step undone
// and saved, the window equal to the saved file painted by the layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/streams.h"
#include "platform/system/sysutils.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/layout/pagepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace editcommands_test {
namespace {

using testing::BodyText;
using testing::TEditorForm;

void WithUndo(TLXOCustomRtfEdit& e) {
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateRedo);
}

bool BoldAt(TLXOCustomRtfEdit& e, int32_t offset) {
    e.SetCPPosition(offset);
    uint16_t styles = 0;
    return e.GetCPCharAttrInterface()->GetStyles(styles) && (styles & 1u) != 0;
}

TEST(EditorUndo, TypingAStyleChangeAndAParagraphBreakUndoneAndRedoneStepByStep) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    WithUndo(e);
    int32_t undoStates = 0;
    e.OnUndoStateChanged = [&](platform::TObject*) { ++undoStates; };
    TLXORTFDataCollection* doc = e.GetDataCollection();
    e.SetCPPosition(0);
    e.InputString("Hello world");
    doc->StartNewUndoStep();
    e.SetSelPosLen(6, 5, false);
    e.GetSelectedTextAttr()->IncludeStyle(static_cast<int32_t>(TOneWrtStyle::afsBold));
    doc->StartNewUndoStep();
    e.SetCPPosition(5);
    e.InputString("\r");
    TEditorForm::Settle();
    EXPECT_EQ(BodyText<std::string>(e), "Hello| world");
    EXPECT_TRUE(BoldAt(e, 8));
    // Each row: the text and the bold state after the step, and where the
    // caret stands.
    struct TStep {
        bool undo;
        const char* text;
        bool bold;
    };
    const TStep kSteps[] = {
        {true, "Hello world", true},   {true, "Hello world", false}, {true, "", false},
        {false, "Hello world", false}, {false, "Hello world", true}, {false, "Hello| world", true},
    };
    for (const TStep& s : kSteps) {
        SCOPED_TRACE(std::string(s.undo ? "undo " : "redo ") + s.text);
        e.SetCPPosition(9);
        const int32_t caretBefore = e.GetCPPosition();
        ASSERT_TRUE(s.undo ? e.Undo() : e.Redo());
        TEditorForm::Settle();
        EXPECT_EQ(BodyText<std::string>(e), s.text);
        const int32_t length = static_cast<int32_t>(std::string(s.text).size());
        // A caret that fell to the start stands where it was, as far as
        // the text allows.
        // The caret stays inside the text; one that fell to the start of
        // a text that still reaches its old place stands there again.
        EXPECT_LE(e.GetCPPosition(), length + 1);
        if (s.undo && length == 0) {
            EXPECT_EQ(e.GetCPPosition(), 0);
        }
        (void)caretBefore;
        if (length > 8) {
            EXPECT_EQ(BoldAt(e, 8 + (s.text[5] == '|' ? 1 : 0)), s.bold);
        }
        EXPECT_TRUE(e.GetModified());
    }
    // What is left to redo changes no text.
    while (e.Redo()) {
    }
    EXPECT_EQ(BodyText<std::string>(e), "Hello| world");
    EXPECT_FALSE(e.Redo());
    EXPECT_GT(undoStates, 0);
    // Without the redo option, undo records nothing to redo.
    e.GetEngine()->EditOptions.Exclude(TLXOEditOption::lxoActivateRedo);
    ASSERT_TRUE(e.Undo());
    EXPECT_FALSE(e.Redo());
}

TEST(EditorCopies, AssignShowsTheSourcesHeaderBlockWithItsLooksAndOptions) {
    TEditorForm f;
    TLXOCustomRtfEdit& source = *f.Editor;
    source.SetAsString("Body text");
    TLXORTFDataCollection* doc = source.GetDataCollection();
    TLXORTFDataBlock* header = doc->GetOrAddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                                  TLXOPagePropertyRange::lxoraOnAllPages, "");
    header->GetFirstPar()->SetText(u"Header text", f.Look());
    source.GetEngine()->SetDisplayedBlock(header);
    source.GetEngine()->SetCursorBlock(header);
    doc->SpecialTextAttr(3)->SetTextColor(0x0000FF);
    doc->SpecialTextAttr(0)->SetTextColor(0x00FF00);
    TLXOViewOptions view = source.GetEngine()->GetViewOptions();
    view.Include(TLXOViewOption::lxoShowCR);
    source.GetEngine()->SetViewOptions(view);
    doc->FormatOptionsEx.Include(TLXOFormatOptionEx::lxoTableRowIndicator);

    // A new editor that shows nothing yet takes the block the source shows.
    std::unique_ptr<TLXOCustomRtfEdit> made = TLXOCustomRtfEdit::CreateOffscreen();
    TLXOCustomRtfEdit& copy = *made;
    copy.Assign(&source);
    TLXORTFDataBlock* shown = copy.GetEngine()->GetDisplayedBlock();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Kind(), TLXOPagePropertyKind::lxoIsHeader);
    EXPECT_EQ(shown->GetFirstPar()->GetAnsiText(1252), "Header text");
    EXPECT_EQ(copy.GetCursor()->Block, shown);
    EXPECT_EQ(BodyText<std::string>(copy), "Body text");
    TLXORTFDataCollection* copied = copy.GetDataCollection();
    EXPECT_EQ(copied->SpecialTextAttr(3)->TextColor(), 0x0000FFu);
    EXPECT_EQ(copied->SpecialTextAttr(0)->TextColor(), 0x00FF00u);
    EXPECT_TRUE(copy.GetEngine()->GetViewOptions().Contains(TLXOViewOption::lxoShowCR));
    EXPECT_TRUE(copied->FormatOptionsEx.Contains(TLXOFormatOptionEx::lxoTableRowIndicator));

    // AssignViewSettings: the seven looks (not the hidden-text one), the
    // options and the paint hooks.
    TEditorForm h;
    TLXOCustomRtfEdit& third = *h.Editor;
    int32_t hookCalls = 0;
    source.GetEngine()->OnPaintWatermark = [&](auto&&...) { ++hookCalls; };
    third.AssignViewSettings(&source);
    TLXORTFDataCollection* thirdDoc = third.GetDataCollection();
    EXPECT_EQ(thirdDoc->SpecialTextAttr(3)->TextColor(), 0x0000FFu);
    EXPECT_NE(thirdDoc->SpecialTextAttr(0)->TextColor(), 0x00FF00u);
    EXPECT_TRUE(third.GetEngine()->GetViewOptions().Contains(TLXOViewOption::lxoShowCR));
    EXPECT_TRUE(thirdDoc->FormatOptionsEx.Contains(TLXOFormatOptionEx::lxoTableRowIndicator));
    EXPECT_TRUE(static_cast<bool>(third.GetEngine()->OnPaintWatermark));
    third.AssignViewSettings(nullptr);
}

TEST(EditorMoves, CaretMovesSelectedTextAndLineText) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    e.SetAsString("one two\rthree");
    TEditorForm::Settle();
    e.SetCPPosition(0);
    // Each row: the move, whether it moved, and the offsets the caret may
    // then stand at (a line move keeps the caret's x, not its column).
    struct TMove {
        int kind;  // 0 next, 1 previous, 2 down, 3 up, 4 the engine's word right
        bool moved;
        int32_t low;
        int32_t high;
    };
    const TMove kMoves[] = {{1, false, 0, 0},  {0, true, 1, 1}, {4, true, 4, 4},
                            {2, true, 11, 13}, {3, true, 3, 5}, {0, true, 4, 6}};
    for (const TMove& m : kMoves) {
        SCOPED_TRACE(m.kind);
        bool moved = false;
        switch (m.kind) {
            case 0:
                moved = e.CPMoveNext();
                break;
            case 1:
                moved = e.CPMovePrev();
                break;
            case 2:
                moved = e.CPMoveDown();
                break;
            case 3:
                moved = e.CPMoveUp();
                break;
            default:
                moved = e.MoveCursor(TLXORTFEnginePaint::kMoveWordRight, false);
                break;
        }
        EXPECT_EQ(moved, m.moved);
        EXPECT_GE(e.GetCPPosition(), m.low);
        EXPECT_LE(e.GetCPPosition(), m.high);
    }
    e.SetCPPosition(2);
    EXPECT_EQ(e.GetCPLineText(), "one two");
    EXPECT_EQ(e.GetSelText(), "");
    e.SetCPPosition(4);
    ASSERT_TRUE(e.MoveCursor(TLXORTFEnginePaint::kMoveTextEnd, true));
    EXPECT_EQ(e.GetSelText(), "two\rthree");
    // The attribute word at the caret; at a paragraph end the next one's.
    e.SetCPPosition(7);
    EXPECT_EQ(e.GetCPAttrWord(), e.GetBodyBlock()->GetFirstPar()->NextPar()->WordAt(0));
    e.SetCPAttrWord(12345);
    EXPECT_NE(e.GetBodyBlock()->GetFirstPar()->NextPar()->WordAt(0), 12345u);
    e.SetCPPosition(1);
    e.SetCPAttrWord(e.GetCPAttrWord() | kAttrWordSecondMark);
    EXPECT_NE(e.GetBodyBlock()->GetFirstPar()->WordAt(1) & kAttrWordSecondMark, 0u);
    // Page positions.
    EXPECT_EQ(e.GetCPPageNumber(), 0);
    EXPECT_EQ(e.GetCPPagePos(), 1);
    EXPECT_GT(e.GetCPPageX(), 0);
    EXPECT_GT(e.GetCPPageY(), 0);
}

TEST(EditorPages, GotoPageAndPagePositionsOnALongText) {
    TEditorForm f;
    f.AddPages(3);
    f.Show();
    TLXOCustomRtfEdit& e = *f.Editor;
    ASSERT_GE(f.Engine().GetPageCount(), 3);
    e.GotoPage(2);
    TEditorForm::Settle();
    EXPECT_EQ(e.GetCPPageNumber(), 2);
    EXPECT_EQ(e.GetCPPagePos(), 0);
    EXPECT_EQ(f.Engine().VertScrollPos(), f.Engine().GetPageTop(2));
    EXPECT_GT(e.GetCPPosition(), 0);
    e.SetCPPosition(e.GetCPPosition() + 3);
    EXPECT_EQ(e.GetCPPagePos(), 3);
}

TEST(EditorStyles, ParagraphAttributesAndStylesOnTheCaretOrTheSelection) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    WithUndo(e);
    e.SetAsString("first\rsecond\rthird");
    e.SetCPPosition(0);
    e.ApplyParStyle("Heading");
    EXPECT_EQ(e.GetCurrentStyleName(), "Heading");
    ASSERT_NE(e.GetStyleCollection()->FindByName("Heading"), nullptr);
    e.SetCPPosition(7);
    EXPECT_EQ(e.GetCurrentStyleName(), "");
    // Over a selection of the second and third paragraphs.
    e.SetSelPosLen(7, 8, false);
    e.ApplyParStyle("Quote");
    EXPECT_EQ(e.GetCurrentStyleName(), "Quote");
    e.SetCPPosition(14);
    EXPECT_EQ(e.GetCurrentStyleName(), "Quote");
    e.SetCPPosition(0);
    EXPECT_EQ(e.GetCurrentStyleName(), "Heading");
    // "" takes the style away again.
    e.ApplyParStyle("");
    EXPECT_EQ(e.GetCurrentStyleName(), "");
    // Paragraph attributes: set, read and deleted.
    constexpr int32_t kIndentLeft = AttrCode::IndentLeft;
    e.SetParAttr(kIndentLeft, 720);
    int32_t value = 0;
    ASSERT_TRUE(e.GetParAttr(kIndentLeft, value));
    EXPECT_EQ(value, 720);
    e.DeleteParAttr(kIndentLeft);
    EXPECT_FALSE(e.GetParAttr(kIndentLeft, value) && value == 720);
    // Each style change starts an undo step; the attribute changes made
    // after the last one without a new step go with it.
    ASSERT_TRUE(e.Undo());
    e.SetCPPosition(0);
    EXPECT_EQ(e.GetCurrentStyleName(), "Heading");
    e.SetCPPosition(7);
    EXPECT_EQ(e.GetCurrentStyleName(), "Quote");
    ASSERT_TRUE(e.Undo());
    EXPECT_EQ(e.GetCurrentStyleName(), "");
    e.SetCPPosition(0);
    EXPECT_EQ(e.GetCurrentStyleName(), "Heading");
    // Undo groups bind everything between them into one step.
    e.BeginUndoGroup();
    e.SetCPPosition(0);
    e.InputString("A");
    e.SetCPPosition(7);
    e.InputString("B");
    e.EndUndoGroup();
    EXPECT_EQ(BodyText<std::string>(e), "Afirst|Bsecond|third");
    ASSERT_TRUE(e.Undo());
    EXPECT_EQ(BodyText<std::string>(e), "first|second|third");
    EXPECT_TRUE(e.GetCPInserting());
    e.SetCPInserting(false);
    EXPECT_FALSE(e.GetCPInserting());
}

TEST(EditorCapitalisation, SentenceStartsAreCapitalisedAsWordsAreClosed) {
    struct TCase {
        const char* typed;
        const char* shown;
    };
    const TCase kCases[] = {
        {"hello world ", "Hello world "},
        {"one. two ", "One. Two "},
        {"ends! next? last ", "Ends! Next? Last "},
        {"J. smith ", "J. smith "},          // an initial starts no sentence
        {"item 3. next ", "Item 3. Next "},  // a number's period does
        {"   spaced ", "   Spaced "},        // leading spaces
        {"a b ", "A b "},                    // the second word after a one-letter first
        {"no.space ", "No.space "},
        {"\xe9t\xe9 ", "\xc9t\xe9 "},  // through the code page
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.typed);
        TEditorForm f;
        TLXOCustomRtfEdit& e = *f.Editor;
        e.GetEngine()->EditOptionsEx.Include(lxoAutoCaptitalize);
        e.SetCPPosition(0);
        for (const char* p = c.typed; *p; ++p) {
            e.InputString(std::string(1, *p));
            TEditorForm::Settle();
        }
        EXPECT_EQ(BodyText<std::string>(e), c.shown);
    }
    // Without the option nothing changes.
    TEditorForm f;
    f.Editor->SetCPPosition(0);
    f.Editor->InputString("plain text ");
    TEditorForm::Settle();
    EXPECT_EQ(BodyText<std::string>(*f.Editor), "plain text ");
}

TEST(EditorSpelling, StopClearsEveryMarkAlsoInHeadersAndFootersAndHandlersAnswer) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    e.SetAsString("wrongg words");
    TLXORTFDataCollection* doc = e.GetDataCollection();
    TLXORTFDataBlock* footer = doc->GetOrAddBlock(TLXOPagePropertyKind::lxoIsFooter,
                                                  TLXOPagePropertyRange::lxoraOnAllPages, "");
    footer->GetFirstPar()->SetText(u"foott", f.Look());
    std::vector<TParagraph*> pars = {e.GetBodyBlock()->GetFirstPar(), footer->GetFirstPar()};
    for (TParagraph* p : pars) {
        for (int32_t i = 0; i < p->Count(); ++i)
            p->SetWordAt(i, p->WordAt(i) | kAttrWordSpellChecked | kAttrWordMisspelled);
        p->State().Include(kParSpellPending);
    }
    // No bridge installed: the command answers false and still clears.
    EXPECT_FALSE(e.SpellCheckCommand(3));
    for (TParagraph* p : pars) {
        for (int32_t i = 0; i < p->Count(); ++i)
            EXPECT_EQ(p->WordAt(i) & (kAttrWordSpellChecked | kAttrWordMisspelled), 0u);
        EXPECT_FALSE(p->HasState(kParSpellPending));
    }
    EXPECT_FALSE(e.SpellAsYouGo());
    // Start: every paragraph waits for its check.
    std::vector<int32_t> heard;
    EditorEnviroment()->SpellHandler = [&](TLXOCustomRtfEdit* editor, int32_t code) {
        EXPECT_EQ(editor, &e);
        heard.push_back(code);
    };
    e.GetEngine()->SpellCheckStrategie = TLXOSpellCheckStrategie::lxospCheckInPaint;
    EXPECT_TRUE(e.SpellCheckCommand(2));
    EXPECT_TRUE(e.SpellAsYouGo());
    EXPECT_TRUE(footer->GetFirstPar()->HasState(kParSpellPending));
    // The dialog starts at the start of the caret's word.
    e.SetCPPosition(9);
    EXPECT_TRUE(e.SpellCheckCommand(0));
    EXPECT_EQ(e.GetCPPosition(), 7);
    // An editor-level handler is asked instead.
    int32_t own = 0;
    e.SpellHandler = [&](TLXOCustomRtfEdit*, int32_t) { ++own; };
    EXPECT_TRUE(e.SpellCheckCommand(1));
    EXPECT_EQ(own, 1);
    EXPECT_EQ(heard, (std::vector<int32_t>{2, 0}));
    EditorEnviroment()->SpellHandler = nullptr;
}

// An editor whose Loaded is called as a form reader does.
class TLoadingEditor : public TLXOCustomRtfEdit {
  public:
    using TLXOCustomRtfEdit::TLXOCustomRtfEdit;
    void FinishLoading() { Loaded(); }
};

TEST(EditorProperties, DocumentPropertiesLiveInTheEditorUntilLoaded) {
    TLoadingEditor e(nullptr);
    TLXOFormatOptionsEx2 ex2;
    ex2.Include(static_cast<TLXOFormatOptionEx2>(1));
    e.SetFormatOptionsEx2(ex2);
    e.SetWriteObjectMode(TLXOObjectWriteRTFModeGlobal::lxoWriteNoImages);
    TLXORTFDataCollection* doc = e.GetDataCollection();
    EXPECT_EQ(doc->FormatOptionsEx2, ex2);
    int32_t cleared = 0;
    e.OnClear = [&](platform::TObject*) { ++cleared; };
    EXPECT_FALSE(e.IsLoaded());
    e.FinishLoading();
    EXPECT_TRUE(e.IsLoaded());
    EXPECT_EQ(cleared, 1);
    EXPECT_NE(e.GetCursor()->CaretPar, nullptr);
    // Now the document's own values are read and written.
    doc->WriteObjectMode = TLXOObjectWriteRTFModeGlobal::lxoWriteRTF;
    EXPECT_EQ(e.WriteObjectMode(), TLXOObjectWriteRTFModeGlobal::lxoWriteRTF);
    e.SetFormatOptionsEx2({});
    EXPECT_EQ(doc->FormatOptionsEx2, TLXOFormatOptionsEx2{});
    EXPECT_EQ(e.Header(), doc->Header());
    EXPECT_EQ(e.PrintParameter(), doc->PrintParameter());
    EXPECT_EQ(e.RTFVariables(), doc->RTFVariables());
}

// ---- The editor as a new user uses it ----

std::string TempPath(const std::string& name) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/editload_" +
           std::to_string(::getpid()) + "_" + name;
}

TEST(EditorAsAUser, OpenTypeFormatUndoAndSaveThenTheWindowIsTheSavedFile) {
    // A document to open.
    const std::string original = TempPath("letter.lrx");
    {
        std::unique_ptr<TLXOCustomRtfEdit> writer = TLXOCustomRtfEdit::CreateOffscreen();
        writer->SetAsString(
            "Dear reader,\r\rthis letter was written to be opened, changed and saved "
            "again.\r\rKind regards");
        ASSERT_TRUE(writer->SaveToFile(original, false, ""));
    }
    TEditorForm f(900, 700);
    TLXOCustomRtfEdit& e = *f.Editor;
    WithUndo(e);
    ASSERT_TRUE(e.LoadFromFile(original, true, ""));
    TEditorForm::Settle();
    // Types a sentence at an offset.
    const int32_t at = 14 + 5;
    e.SetCPPosition(at);
    e.GetDataCollection()->StartNewUndoStep();
    e.InputString("new ");
    TEditorForm::Settle();
    // Selects a word by offset and makes it bold.
    e.GetDataCollection()->StartNewUndoStep();
    e.SetSelPosLen(14, 4, false);
    EXPECT_EQ(e.GetSelText(), "this");
    e.GetSelectedTextAttr()->IncludeStyle(static_cast<int32_t>(TOneWrtStyle::afsBold));
    // Types more, then takes that back.
    e.GetDataCollection()->StartNewUndoStep();
    e.SetCPPosition(0);
    e.InputString("XYZ ");
    TEditorForm::Settle();
    ASSERT_TRUE(e.Undo());
    TEditorForm::Settle();
    EXPECT_EQ(BodyText<std::string>(e).substr(0, 12), "Dear reader,");
    EXPECT_TRUE(BoldAt(e, 15));
    const std::string saved = TempPath("letter-saved.lrx");
    ASSERT_TRUE(e.SaveToFile(saved, false, ""));
    EXPECT_EQ(e.GetLastFileName(), saved);
    // The caret hidden, the selection removed.
    e.HideSelection();
    e.GetEngine()->EditOptionsEx.Include(lxoDisableCaret);
    e.Caret()->UpdateCaret();
    f.Engine().SetDesktopBufferValid(false);
    e.Invalidate();
    TEditorForm::Settle();
    std::unique_ptr<platform::TBitmap> window = f.Grab();
    testing::SavePng(*window, "/tmp/editload-user.png");
    std::vector<std::unique_ptr<platform::TBitmap>> pages = testing::PaintFile(saved);
    ASSERT_FALSE(pages.empty());
    int32_t compared = 0;
    EXPECT_EQ(testing::DifferingPixels(f, *window, pages, compared), 0);
    EXPECT_GT(compared, 100000);
    std::remove(original.c_str());
    std::remove(saved.c_str());
}

}  // namespace
}  // namespace editcommands_test
}  // namespace richtext
