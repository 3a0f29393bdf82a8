// The mask edit: an edit whose text can follow an edit mask, a row of input
// positions (digits, letters, any character; required or optional) and
// literal characters, typed into position by position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/stdctrls.h"

namespace platform {

// An edit mask is read as "mask;save;blank": in the mask, 0 (digit), 9
// (digit or blank), # (digit, sign or blank), L (letter), l (letter or
// blank), A (letter or digit), a (letter, digit or blank), C (any
// character), c (any or blank) are input positions; > and < turn what
// follows to upper or lower case; \ makes the next character a literal;
// every other character is a literal. The blank character (default '_')
// shows an empty input position. Without a mask the edit behaves as a plain
// edit.
//
// Masked, the text is the mask's picture: typing puts a character that the
// position accepts over the blank there (literals are skipped), Backspace
// and Delete blank positions (or the selection's), a paste fits the pasted
// characters to the positions from the caret on one by one (a character
// equal to the literal at its place passes it; the first one a position
// refuses ends the paste), and a cut copies the selection and blanks it as
// Delete does. Owned as a component; not thread-safe.
class TCustomMaskEdit : public TCustomEdit {
  public:
    explicit TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}
    std::string ClassName() const override { return "TCustomMaskEdit"; }

    const std::string& EditMask() const { return FEditMask; }
    // Reads the mask and lays the text out on its picture (the characters
    // of the old text that fit their positions stay).
    void SetEditMask(const std::string& mask);
    bool IsMasked() const { return !FPositions.empty(); }
    char16_t BlankChar() const { return FBlank; }

    // Masked: as above; else the plain edit's.
    void MaskedCutToClipboard();
    void MaskedPasteFromClipboard();
    void WndProc(TMessage& message) override;

  protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;

  private:
    struct TPosition {
        bool Literal = false;
        char16_t Char = 0;  // the literal, or the kind letter of an input
        int8_t Case = 0;    // 1 upper, -1 lower
    };
    bool Accepts(const TPosition& p, char16_t c) const;
    char16_t Cased(const TPosition& p, char16_t c) const;
    // Blanks the input positions from Start, Length of them.
    void BlankRange(int32_t start, int32_t length);
    void PutText(const std::u16string& text, int32_t caret);

    std::string FEditMask;
    std::vector<TPosition> FPositions;
    char16_t FBlank = u'_';
};

class TMaskEdit : public TCustomMaskEdit {
  public:
    explicit TMaskEdit(TComponent* owner) : TCustomMaskEdit(owner) {}
    std::string ClassName() const override { return "TMaskEdit"; }
};

}  // namespace platform
