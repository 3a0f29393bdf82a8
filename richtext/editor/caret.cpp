// The editor's caret over the platform's system caret.
#include "richtext/editor/caret.h"

#include <algorithm>

#include "platform/ui/caret.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"

namespace richtext {

namespace {

// A caret this short would vanish when re-created at a new height.
constexpr int32_t kMinResizedHeight = 4;

// Counts on the report band types being numbered in one unbroken run from group to footer, both
// ends included.
bool IsReportBand(const TParagraph* par) {
    const uint8_t type = par->ParType();
    return type >= kParTypeReportGroup && type <= kParTypeReportFooter;
}

}  // namespace

TLXOCaret::TLXOCaret(TLXOCustomRtfEdit* editor, TLXORTFEnginePaint* engine)
    : FEditor(editor), FEngine(engine) {}

// FWindow stays null until SetVisible(true) binds it, so this test has to come before any use of
// *FWindow.
bool TLXOCaret::WindowExists() const {
    return FWindow && FWindow->HandleAllocated();
}

bool TLXOCaret::EditorFocused() const {
    return WindowExists() && FEditor->Focused();
}

// The order decides: a report band hides the caret whatever the options say. With a selection,
// lxoDontHideCaret keeps the caret; otherwise a frozen selection keeps it too, unless
// lxocoDontMoveCursorDuringDrag is set.
bool TLXOCaret::HiddenByRules() const {
    if (!FEngine->HasRTFData()) return false;
    const TLXORTFDataCursor* cursor = FEngine->GetCursor();
    if (!cursor) return false;
    if (cursor->CaretPar && IsReportBand(cursor->CaretPar)) return true;
    if (!cursor->HasSelection(true)) return false;
    const TLXOClipboardOptions& options = FEditor->ClipboardOptions;
    if (options.Contains(TLXOClipboardOption::lxoDontHideCaret)) return false;
    return options.Contains(TLXOClipboardOption::lxocoDontMoveCursorDuringDrag) ||
           !cursor->SelectionFrozen;
}

// Draws nothing itself. False leaves FWindow bound, so a later hide can still reach the window.
void TLXOCaret::SetVisible(bool value) {
    FVisible = value;
    if (value) FWindow = FEditor;
}

void TLXOCaret::CreateSystemCaret() {
    if (!FVisible || !WindowExists()) return;
    if (EditorFocused()) platform::CreateCaret(*FWindow, Width, Height);
    FCreated = true;
}

void TLXOCaret::ShowSystemCaret(bool show) {
    // One earlier UpdateCaret is enough to pass, so hiding still works after SetVisible(false).
    if ((!FUpdated && !FVisible) || !WindowExists()) return;
    if (show && HiddenByRules()) show = false;
    if (show) {
        CreateSystemCaret();
        if (EditorFocused()) {
            platform::SetCaretPos(*FWindow, X, Y);
            platform::ShowCaret(*FWindow);
            FActive = true;
        }
    } else {
        // With FCreated cleared, UpdateCaret won't try to move a destroyed caret.
        FCreated = false;
        platform::DestroyCaret(*FWindow);
        FActive = false;
    }
}

void TLXOCaret::UpdateCaret() {
    int32_t x = X;
    int32_t y = Y;
    int32_t width = Width;
    int32_t height = Height;
    const bool placed =
        FEngine->HasRTFData() && FEngine->GetCaretRect(x, y, width, height, nullptr, 0);
    if (HiddenByRules()) {
        ShowSystemCaret(false);
        return;
    }
    // This shows the caret at its old place and size; the steps below then correct it. With Height
    // 16 and a new height of 20, it is created at 16 and remade at 20.
    if (!FActive) ShowSystemCaret(true);
    if (!placed) {
        // The position is unknown: the caret keeps its last place and size.
        x = X;
        y = Y;
        width = Width;
        height = Height;
    }
    width = std::max(width, 1);
    bool remake = false;
    // The minimum applies only to a resize of an active caret: going from 16 to 2 gives 4.
    if (FActive && height != Height) {
        height = std::max(height, kMinResizedHeight);
        remake = true;
    }
    if (FActive && width != Width) remake = true;
    // Stored even without the focus, so that a later ShowSystemCaret starts from these values.
    X = x;
    Y = y;
    Width = width;
    Height = height;
    FUpdated = true;
    // A system caret's size is fixed when it is created, so a new size means destroying it,
    // creating it again, placing it and showing it.
    if (remake && EditorFocused()) {
        platform::DestroyCaret(*FWindow);
        platform::CreateCaret(*FWindow, Width, Height);
        FCreated = true;
        platform::SetCaretPos(*FWindow, X, Y);
        platform::ShowCaret(*FWindow);
        return;
    }
    if (FCreated && FVisible && EditorFocused()) platform::SetCaretPos(*FWindow, X, Y);
}

}  // namespace richtext
