// The spell pass: one paragraph cut into words, each word that is not yet
// checked handed to the word-check call-back, and the answer recorded in
// the characters' attribute words.
#include <algorithm>
#include <string>

#include "richtext/layout/enginepaint.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

constexpr uint16_t kStyleHidden = 1u << static_cast<int>(TOneWrtStyle::afsHidden);

}  // namespace

bool TLXORTFEnginePaint::SpellCheckParagraph(TParagraph* par, bool noReplace) {
    // 1: only with a call-back, text, painting allowed and checking wanted.
    if (!OnSpellCheckWord || !par || par->Count() < 1 || PaintSuspended ||
        (par->GetAttr(AttrCode::ParFlags, 0) & kParFlagNoSpellCheck) != 0)
        return false;
    // 2
    par->State().Exclude(kParSpellPending);
    TLXOHyphenTable hyphens{};
    int32_t depth = 0;
    bool unbalanced = false;
    bool replaced = false;
    const bool pairs = par->HasTextObjects(false, SpellIgnoredForObj);
    // 3: the paragraph that is being typed in, with the caret in it.
    TLXORTFDataCursor* cursor = HasRTFData() ? GetCursor() : nullptr;
    const bool cursorPar = cursor && cursor->GetActivePar() == par;
    const bool atCaret = cursorPar && par == LastTypedPar();
    int32_t caretPos = 0;
    if (atCaret) {
        caretPos = cursor->CaretPos;
        SpellPending = false;
    }
    auto hidden = [par](int32_t p) { return par->CharHasStyle(p, kStyleHidden); };
    auto wordAt = [par](int32_t p) -> uint32_t* {
        std::vector<uint32_t>& words = par->Words();
        return p >= 0 && p < par->Count() && static_cast<size_t>(p) < words.size()
                   ? &words[static_cast<size_t>(p)]
                   : nullptr;
    };
    // 4: word by word.
    int32_t p = 0;
    while (p < par->Count()) {
        const int32_t count = par->Count();
        // 4.1: the start, counting the ignored pairs passed on the way.
        int32_t s = p;
        if (pairs && !unbalanced) {
            for (; s < count && par->IsWordDelimiterAt(s); ++s) {
                const TLXOTextObj* obj = par->ObjectAt(s);
                if (!obj || static_cast<int>(obj->Type) > 15 ||
                    !SpellIgnoredForObj.Contains(obj->Type))
                    continue;
                if (obj->HasMode(TLXOTextObjMode::lxomOpening)) {
                    ++depth;
                } else if (obj->HasMode(TLXOTextObjMode::lxomClosing)) {
                    // A pair that opened in an earlier paragraph.
                    if (depth <= 0) unbalanced = true;
                    --depth;
                }
            }
        } else {
            while (s < count && (par->IsWordDelimiterAt(s) || hidden(s))) ++s;
        }
        // 4.2: the end, and how many characters are checked already.
        int32_t e = s;
        int32_t checked = 0;
        for (; e < count && !par->IsWordDelimiterAt(e) && !hidden(e); ++e)
            if (par->WordAt(e) & kAttrWordSpellChecked) ++checked;
        // 4.3, 4.4: a word inside an ignored pair loses its error mark. The
        // search goes on at the character that ended the word, so that the
        // closing object of a pair standing right behind it is counted; only
        // an empty word is stepped over.
        if (!unbalanced && !(depth <= 0 && checked != e - s)) {
            if (depth > 0)
                for (int32_t i = s; i < e; ++i)
                    if (uint32_t* w = wordAt(i)) *w &= ~kAttrWordMisspelled;
            p = e > s ? e : e + 1;
            continue;
        }
        // 4.5
        if (e == s) {
            p = e;
            continue;
        }
        // 4.6: the word being typed is checked when the caret leaves it.
        if (atCaret && e == caretPos + 1 && e > 1 && !(par->WordAt(s) & kAttrWordMisspelled) &&
            !(par->WordAt(e - 2) & kAttrWordMisspelled)) {
            SpellPending = true;
            p = e;
            continue;
        }
        // 4.7
        uint8_t result = 0;
        std::u16string word = par->GetSubText(s, e - s);
        const std::u16string original = word;
        OnSpellCheckWord(this, word, result, hyphens, par, s);
        // 4.8: the call-back's correction replaces the word.
        if (!noReplace && (result & kSpellReplace) && word != original) {
            const uint32_t attr = par->WordAt(s);
            const bool shiftCaret = cursor && cursor->GetActivePar() == par;
            if (shiftCaret) cursor->CaretPos -= e - s;
            par->DeleteChars(s, e - s);
            par->InsertText(s, word, attr);
            e = std::min(s + static_cast<int32_t>(word.size()), par->Count());
            if (shiftCaret) {
                cursor->CaretPos += static_cast<int32_t>(word.size());
                cursor->CaretPos = std::clamp(cursor->CaretPos, 0, par->Count());
            }
            replaced = true;
        }
        // 4.9
        if (result & kSpellKeepMarks) {
            p = e;
            continue;
        }
        // 4.10: the marks, and the hyphen points from the table.
        size_t entry = 0;
        const int32_t end = std::min(e, par->Count());
        for (int32_t i = s, k = 1; i < end; ++i, ++k) {
            uint32_t* w = wordAt(i);
            if (!w) continue;
            *w |= kAttrWordSpellChecked;
            if (result & kSpellMisspelled)
                *w |= kAttrWordMisspelled;
            else
                *w &= ~kAttrWordMisspelled;
            if ((result & kSpellHyphens) && entry < hyphens.size()) {
                if (hyphens[entry] == k) {
                    *w |= kAttrWordOptionalHyphen;
                    ++entry;
                } else {
                    *w &= ~kAttrWordOptionalHyphen;
                }
            }
        }
        if (result & kSpellHyphens) hyphens.fill(0);
        p = e;
    }
    // 5
    return replaced;
}

void TLXORTFEnginePaint::SpellCheckEditedPar() {
    ClearLastTypedPar();
    if (SpellPending && HasRTFData()) {
        if (TParagraph* par = GetCursor()->GetActivePar()) SpellCheckParagraph(par, false);
    }
    SpellPending = false;
}

}  // namespace richtext
