// The mask edit: reading the mask, typing, blanking, pasting and cutting
// position by position.
#include "platform/ui/mask.h"

#include "platform/system/casemap.h"
#include "platform/ui/clipboard.h"

namespace platform {

namespace {

// Reads an edit mask into FPositions, one entry for each place in the text, so that character i of
// the text belongs to position i. SetEditMask builds the positions and lays the text out on them.
// WndProc, KeyDown and KeyPress then catch the edits that would shift characters along and
// overwrite in place instead, testing with Accepts, converting with Cased and storing through
// PutText. Without positions, or when read-only, editing goes to the plain edit.
bool IsDigitChar(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Each code unit from U+00C0 up counts as a letter, which takes in accented Latin and other
// scripts but also signs such as U+00D7.
bool IsLetterChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0;
}

bool HasCtrl(TShiftState shift) {
    return shift.Contains(TShiftStateItem::ssCtrl);
}

bool HasShift(TShiftState shift) {
    return shift.Contains(TShiftStateItem::ssShift);
}

}  // namespace

void TCustomMaskEdit::SetEditMask(const std::string& mask) {
    FEditMask = mask;
    FPositions.clear();
    FBlank = u'_';
    // "mask;save;blank": the mask ends at the second-to-last unescaped ';'.
    std::string picture = mask;
    size_t last = mask.rfind(';');
    if (last != std::string::npos && last > 0) {
        // For "00/00;1;_" the last ';' is at 7 and the one before it at 5, so the picture is
        // "00/00" and the blank '_'. With a single ';' the whole text is the picture and the ';' a
        // literal.
        size_t before = mask.rfind(';', last - 1);
        if (before != std::string::npos && (before == 0 || mask[before - 1] != '\\')) {
            picture = mask.substr(0, before);
            if (last + 1 < mask.size()) FBlank = static_cast<unsigned char>(mask[last + 1]);
        }
    }
    // The case in force is copied into each position as it is made, so '>' and '<' affect only
    // what follows them.
    int8_t casing = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
        const char c = picture[i];
        TPosition p;
        p.Case = casing;
        switch (c) {
            case '>':
                casing = 1;
                continue;
            case '<':
                casing = -1;
                continue;
            case '!':
                continue;
            case '\\':
                // A backslash at the very end has nothing to escape and adds no position.
                if (i + 1 < picture.size()) {
                    p.Literal = true;
                    p.Char = static_cast<unsigned char>(picture[++i]);
                    FPositions.push_back(p);
                }
                continue;
            case '0':
            case '9':
            case '#':
            case 'L':
            case 'l':
            case 'A':
            case 'a':
            case 'C':
            case 'c':
                p.Char = static_cast<unsigned char>(c);
                FPositions.push_back(p);
                continue;
            default:
                p.Literal = true;
                p.Char = static_cast<unsigned char>(c);
                FPositions.push_back(p);
                continue;
        }
    }
    // An empty picture leaves the text alone; the edit is then unmasked.
    if (FPositions.empty()) return;
    // Old characters are matched by index, not moved along: "1234" under "00/00" becomes "12/4_",
    // the 3 giving way to the literal.
    const std::u16string old = Text();
    std::u16string text;
    for (size_t i = 0; i < FPositions.size(); ++i) {
        const TPosition& p = FPositions[i];
        if (p.Literal)
            text += p.Char;
        else if (i < old.size() && Accepts(p, old[i]))
            text += Cased(p, old[i]);
        else
            text += FBlank;
    }
    SetText(text);
}

// A required kind and its optional twin accept the same characters. Control characters are refused
// by every kind, and C and c take anything else.
bool TCustomMaskEdit::Accepts(const TPosition& p, char16_t c) const {
    if (p.Literal || c < u' ') return false;
    switch (p.Char) {
        case u'0':
        case u'9':
            return IsDigitChar(c);
        case u'#':
            return IsDigitChar(c) || c == u'+' || c == u'-';
        case u'L':
        case u'l':
            return IsLetterChar(c);
        case u'A':
        case u'a':
            return IsLetterChar(c) || IsDigitChar(c);
        default:
            return true;
    }
}

char16_t TCustomMaskEdit::Cased(const TPosition& p, char16_t c) const {
    if (p.Case == 0) return c;
    std::u16string one(1, c);
    // Only the first unit of the converted text is used, so a position keeps exactly one unit.
    return (p.Case > 0 ? WideUpperCase(one) : WideLowerCase(one))[0];
}

void TCustomMaskEdit::PutText(const std::u16string& text, int32_t caret) {
    SetText(text);
    SetSelStart(caret);
    SetModified(true);
}

// Clips the range to both the text and the positions, leaves literals standing and puts the caret
// at start.
void TCustomMaskEdit::BlankRange(int32_t start, int32_t length) {
    std::u16string text = Text();
    for (int32_t i = start; i < start + length && i < static_cast<int32_t>(text.size()); ++i)
        if (i >= 0 && i < static_cast<int32_t>(FPositions.size()) && !FPositions[i].Literal)
            text[i] = FBlank;
    PutText(text, start);
}

void TCustomMaskEdit::MaskedCutToClipboard() {
    if (!IsMasked() || ReadOnly()) return CutToClipboard();
    if (SelLength() == 0) return;
    // Copied before blanking, which overwrites the selected characters.
    CopyToClipboard();
    BlankRange(SelStart(), SelLength());
}

void TCustomMaskEdit::MaskedPasteFromClipboard() {
    if (!IsMasked() || ReadOnly()) return PasteFromClipboard();
    const std::u16string pasted = ClipboardText();
    if (pasted.empty()) return;
    const int32_t start = SelStart();
    if (SelLength() > 0) BlankRange(start, SelLength());
    std::u16string text = Text();
    int32_t at = start;
    const int32_t n = static_cast<int32_t>(FPositions.size());
    // On "00/00" from position 0, "1234" and "12/34" both give "12/34": the 3 skips the literal,
    // while a pasted '/' equals it and passes it.
    for (char16_t c : pasted) {
        while (at < n && FPositions[at].Literal && FPositions[at].Char != c) ++at;
        if (at >= n) break;
        if (FPositions[at].Literal) {
            ++at;  // the literal typed as it stands
            continue;
        }
        // What was placed before the refused character stays.
        if (!Accepts(FPositions[at], c)) break;
        text[at] = Cased(FPositions[at], c);
        ++at;
    }
    PutText(text, at);
}

void TCustomMaskEdit::WndProc(TMessage& message) {
    if (IsMasked() && !ReadOnly()) {
        switch (message.Msg) {
            case WM_CUT:
                MaskedCutToClipboard();
                return;
            case WM_PASTE:
                MaskedPasteFromClipboard();
                return;
            case WM_CLEAR:
                BlankRange(SelStart(), SelLength());
                return;
            default:
                break;
        }
    }
    TCustomEdit::WndProc(message);
}

void TCustomMaskEdit::KeyDown(uint16_t& key, TShiftState shift) {
    const bool ctrl = HasCtrl(shift), withShift = HasShift(shift);
    const bool maskKey =
        (ctrl && (key == 'V' || key == 'X')) || (withShift && key == VK_INSERT) || key == VK_DELETE;
    if (IsMasked() && !ReadOnly() && maskKey) {
        // The key event first, as for every key.
        if (OnKeyDown) OnKeyDown(this, key, shift);
        // A handler that sets the key to 0 has dealt with it.
        if (key == 0) return;
        if ((ctrl && key == 'V') || (withShift && key == VK_INSERT)) {
            MaskedPasteFromClipboard();
            key = 0;
            return;
        }
        // Shift+Delete must be tested before plain Delete, which would blank the selection without
        // copying it.
        if ((ctrl && key == 'X') || (withShift && key == VK_DELETE)) {
            MaskedCutToClipboard();
            key = 0;
            return;
        }
        if (key == VK_DELETE) {
            // Without a selection the position at the caret is blanked; on a literal the text
            // stays as it is.
            BlankRange(SelStart(), SelLength() > 0 ? SelLength() : 1);
            key = 0;
            return;
        }
    }
    TCustomEdit::KeyDown(key, shift);
}

void TCustomMaskEdit::KeyPress(char16_t& key) {
    if (!IsMasked() || ReadOnly()) return TCustomEdit::KeyPress(key);
    TWinControl::KeyPress(key);  // OnKeyPress
    if (key == 0) return;
    const int32_t n = static_cast<int32_t>(FPositions.size());
    if (key == u'\b') {
        int32_t start = SelStart();
        if (SelLength() > 0) {
            BlankRange(start, SelLength());
        } else {
            // Backspace passes over literals: in "12/__" with the caret at 3 it blanks the 2 and
            // leaves the caret at 1.
            int32_t at = start - 1;
            while (at >= 0 && FPositions[at].Literal) --at;
            if (at >= 0) BlankRange(at, 1);
        }
        key = 0;
        return;
    }
    if (key < u' ') return;
    int32_t at = SelStart();
    while (at < n && FPositions[at].Literal) ++at;
    if (at < n && Accepts(FPositions[at], key)) {
        // Blanked only once the key is accepted, so a refused key leaves the selection as it was.
        if (SelLength() > 0) BlankRange(SelStart(), SelLength());
        std::u16string text = Text();
        text[at] = Cased(FPositions[at], key);
        // The caret moves on past literals: typing 2 at position 1 of "00/00" puts it at 3.
        ++at;
        while (at < n && FPositions[at].Literal) ++at;
        PutText(text, at);
    }
    // Cleared for a refused character too, so that it is not inserted as plain text.
    key = 0;
}

}  // namespace platform
