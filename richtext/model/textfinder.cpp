// The text finder: forward search with wildcards, backward search, the
// attribute test, and replacing found text with undo.
#include "richtext/model/textfinder.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/system/casemap.h"
#include "platform/system/codepage.h"
#include "richtext/layout/engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

// The caption kind of a replacement's undo record.
constexpr int32_t kCaptionReplace = 20;

// Upper-case forms of the codes below 255 through the process code page,
// built once.
char16_t FoldCase(char16_t c) {
    // The function-local static is filled on the first call. It ends at index 254, so the test
    // below is strict and code 255 already goes to the wide-character function.
    static const std::array<char16_t, 255> kUpper = [] {
        std::array<char16_t, 255> table{};
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = platform::AnsiCharUpper(static_cast<uint8_t>(i), 0);
        return table;
    }();
    return c < 255 ? kUpper[c] : platform::WideCharUpper(c);
}

// The last paragraph of a block in document order.
TParagraph* LastParInOrder(TLXORTFDataBlock* block) {
    // GetLastPar stays on the top level; the last paragraph in document order may be nested
    // beneath it, hence the step to its last descendant.
    TParagraph* last = block ? block->GetLastPar() : nullptr;
    return last ? last->LastDescendant() : nullptr;
}

}  // namespace

// A null cursor is accepted: the attribute set to match then belongs to no document, and Block
// answers nil, so searches fail.
TLXOTextFinder::TLXOTextFinder(TLXORTFDataCursor* cursor)
    : FCursor(cursor),
      FAttrToMatch(std::make_unique<TLXOOwnedCharAttrInterface>(
          cursor ? cursor->Document() : nullptr, TLXOOwnedAttrChangeEvent())),
      FFoundAttr(std::make_unique<TLXOFoundTextAttrInterface>(cursor)) {}

TLXOTextFinder::~TLXOTextFinder() = default;

TLXORTFDataBlock* TLXOTextFinder::Block() const {
    return FCursor ? FCursor->GetBlock() : nullptr;
}

void TLXOTextFinder::Reset() {
    // A block the cursor already has is kept; the body is chosen when there is none. Search text,
    // options and limit survive a reset.
    if (FCursor && !FCursor->GetBlock() && FCursor->Document()) {
        TLXORTFDataBlock* body = FCursor->Document()->FindBlock(
            TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages, 0, "");
        if (body) FCursor->SetBlock(body);
    }
    MatchPar = MatchEndPar = nullptr;
    MatchPos = MatchEndPos = 0;
    SearchBackward = false;
    Found = false;
}

void TLXOTextFinder::PrepareBackward() {
    MatchPar = LastParInOrder(Block());
    // The start lies behind the last character, because Search steps back one place first: with 5
    // characters MatchPos is 5 and comparing begins at index 4.
    MatchPos = MatchPar ? MatchPar->Count() : 0;
    MatchEndPar = nullptr;
    MatchEndPos = 0;
    SearchBackward = true;
    Found = false;
}

void TLXOTextFinder::SetSearchPos(int32_t offset) {
    MatchPar = nullptr;
    MatchPos = 0;
    TLXORTFDataBlock* block = Block();
    // Offset 0 leaves MatchPar nil, which Search reads as the block's start going forward and its
    // end going backward.
    if (offset == 0 || !block) return;
    MatchPar = block->ParAtCharIndex(offset, MatchPos);
}

void TLXOTextFinder::SetSearchStart(int32_t offset) {
    SetSearchPos(offset);
    // Find continues from the match end when there is one, so both ends are put at the new place;
    // otherwise an earlier match's end would override it.
    MatchEndPar = MatchPar;
    MatchEndPos = MatchPos;
}

int32_t TLXOTextFinder::GetFoundPos() const {
    TLXORTFDataBlock* block = Block();
    if (!block) return -1;
    if (!MatchPar) return 0;
    // MatchPos is the place where the search met the match, so after a backward match this is the
    // index behind the found text.
    return block->CharIndexOf(MatchPar, MatchPos);
}

TParagraph* TLXOTextFinder::GetFoundPar() const {
    TLXORTFDataBlock* block = Block();
    return block && MatchPar && MatchPar->Block() == block ? MatchPar : nullptr;
}

int32_t TLXOTextFinder::GetFoundLength() const {
    if (!MatchPar || !MatchEndPar) return 0;
    // A backward match has its end before its start, hence the absolute value.
    if (MatchPar == MatchEndPar) return std::abs(MatchEndPos - MatchPos);
    TLXORTFDataBlock* block = Block();
    if (!block) return 0;
    // Block-wide indexes count one extra place per paragraph. From position 3 of a 5-character
    // first paragraph to position 2 of the next is 8 - 3 = 5: two characters, the break, two
    // characters.
    const int32_t from = block->CharIndexOf(MatchPar, MatchPos);
    const int32_t to = block->CharIndexOf(MatchEndPar, MatchEndPos);
    if (from < 0 || to < 0) return 0;
    return std::abs(to - from);
}

// Has to run before a paragraph is freed, since the finder keeps bare pointers and GetFoundPar and
// Search dereference MatchPar. A match that loses either end is dropped whole.
void TLXOTextFinder::ParagraphGone(const TParagraph* par) {
    if (!par) return;
    if (MatchPar == par || MatchEndPar == par) {
        MatchPar = MatchEndPar = nullptr;
        MatchPos = MatchEndPos = 0;
        Found = false;
    }
    if (LimitPar == par) {
        LimitPar = nullptr;
        LimitPos = 0;
    }
    // ReplaceAcross reads this nil after its deletion as the sign that its start paragraph is
    // gone.
    if (FWatchedPar == par) FWatchedPar = nullptr;
}

bool TLXOTextFinder::FindNext(const std::string& text) {
    return Find(text, false);
}

bool TLXOTextFinder::FindPrev(const std::string& text) {
    return Find(text, true);
}

bool TLXOTextFinder::Find(const std::string& text, bool backward) {
    // An empty text repeats the search with the text used before.
    if (!text.empty()) SearchText = platform::MultiByteToWide(platform::CP_ACP, text);
    // Continues at the end of the last match as seen in its search direction. After a failed
    // search MatchEndPar is nil, and MatchPar still marks where that search began.
    if (MatchEndPar) {
        MatchPar = MatchEndPar;
        MatchPos = MatchEndPos;
    }
    return Search(backward);
}

// ---- Searching ----

bool TLXOTextFinder::Search(bool backward) {
    Found = false;
    MatchEndPar = nullptr;
    MatchEndPos = 0;
    // MatchRange needs the direction later to put the two ends in document order.
    SearchBackward = backward;
    TLXORTFDataBlock* block = Block();
    if (!block || !block->FirstPar) return false;
    // A start place outside the block counts as none.
    TParagraph* par = MatchPar && MatchPar->Block() == block ? MatchPar : nullptr;
    // The paragraph may have become shorter since the place was stored, so the position is brought
    // back into 0 to Count.
    int32_t pos = par ? std::clamp(MatchPos, 0, par->Count()) : 0;
    if (!backward) return SearchForward(par ? par : block->FirstPar, par ? pos : 0);
    // Backward, pos is the last character a match may include, so it lies one before the start
    // place. At position 0 that is the previous paragraph's last character; an empty paragraph
    // gives -1, which SearchBackwardFrom passes over.
    if (!par) {
        par = LastParInOrder(block);
        pos = par ? par->Count() - 1 : 0;
    } else if (pos > 0) {
        --pos;
    } else {
        par = par->PrevPar();
        pos = par ? par->Count() - 1 : 0;
    }
    return par && SearchBackwardFrom(par, pos);
}

bool TLXOTextFinder::SearchForward(TParagraph* par, int32_t pos) {
    // A match lies within one paragraph. The first one is searched from pos, the later ones from
    // 0.
    for (; par; par = par->NextPar(), pos = 0) {
        for (int32_t p = pos; p < par->Count(); ++p) {
            int32_t q = p;
            const TMatch m = MatchFrom(par, p, 0, p, q);
            // Stop means the limit was reached and ends the whole search, while NoMatch just moves
            // on to the next start character.
            if (m == TMatch::Stop) return false;
            if (m == TMatch::Match) {
                SetMatch(par, p, q);
                return true;
            }
        }
        if (par == LimitPar) return false;
    }
    return false;
}

TLXOTextFinder::TMatch TLXOTextFinder::MatchFrom(TParagraph* par, int32_t p, size_t k, int32_t i,
                                                 int32_t& q) const {
    // Compares the search text from k with the paragraph from i; p stays the start of the whole
    // candidate, because Accepts judges the full range even inside a recursive call. q is written
    // on a match alone.
    const char16_t* text = par->Text();
    for (; k < SearchText.size(); ++k) {
        const char16_t c = SearchText[k];
        if (c == WildcardChar && k + 1 == SearchText.size()) {
            // A trailing wildcard covers at least one character.
            const int32_t end = WildcardRunEnd(par, i);
            if (end <= i || !Accepts(par, p, end)) return TMatch::NoMatch;
            q = end;
            return TMatch::Match;
        }
        if (c == WildcardChar) {
            // The wildcard ends where the rest of the search text follows in
            // full and the match is accepted; it absorbs nothing it may not.
            for (int32_t j = i; j < par->Count(); ++j) {
                // From here the shortest cover wins: with "*" as wildcard, "a*c" finds "abc" in
                // "abcc", and "ac" matches too, since an inner wildcard may cover nothing.
                if (AtLimit(par, j)) return TMatch::Stop;
                if (SameChar(SearchText[k + 1], text[j])) {
                    // The character after the wildcard has just been compared, so the rest starts
                    // at k + 2. If the rest fails, the wildcard takes in character j and tries
                    // further on.
                    const TMatch rest = MatchFrom(par, p, k + 2, j + 1, q);
                    if (rest != TMatch::NoMatch) return rest;
                }
                // Tested after the comparison, so a stopping character can still be the one that
                // follows the wildcard: with a blank as StopChar, "a* b" matches "axx b".
                if (StopsWildcard(par, j)) return TMatch::NoMatch;
            }
            return TMatch::NoMatch;
        }
        // The length test comes first, so neither the limit test nor the comparison looks past the
        // last character.
        if (i >= par->Count()) return TMatch::NoMatch;
        if (AtLimit(par, i)) return TMatch::Stop;
        if (!SameChar(c, text[i])) return TMatch::NoMatch;
        ++i;
    }
    if (!Accepts(par, p, i)) return TMatch::NoMatch;
    q = i;
    return TMatch::Match;
}

int32_t TLXOTextFinder::WildcardRunEnd(const TParagraph* par, int32_t i) const {
    const int32_t count = par->Count();
    int32_t end = i;
    // One rule applies here, in this order: StopChar, blank, word end, paragraph end. The stopping
    // character is left out, so a run that stops at once returns i, which MatchFrom treats as no
    // match.
    if (StopChar != 0) {
        while (end < count && par->Text()[end] != StopChar) ++end;
    } else if (WildcardToBlank) {
        while (end < count && !par->IsWhiteSpaceAt(end) && !par->HasObjectAt(end)) ++end;
    } else if (WildcardToWordEnd) {
        while (end < count && !par->IsWordDelimiterAt(end)) ++end;
    } else {
        end = count;
    }
    return end;
}

bool TLXOTextFinder::StopsWildcard(const TParagraph* par, int32_t i) const {
    // Unlike the trailing run, an inner wildcard obeys each of the set rules together.
    if (StopChar != 0 && par->Text()[i] == StopChar) return true;
    if (WildcardToWordEnd && par->IsWordDelimiterAt(i)) return true;
    return WildcardToBlank && (par->IsWhiteSpaceAt(i) || par->HasObjectAt(i));
}

bool TLXOTextFinder::SameChar(char16_t a, char16_t b) const {
    if (a == b) return true;
    return !MatchCase && FoldCase(a) == FoldCase(b);
}

bool TLXOTextFinder::Accepts(const TParagraph* par, int32_t p, int32_t q) const {
    // p - 1 is -1 at the paragraph's start and q equals Count at its end, so IsWordDelimiterAt is
    // also asked about places outside the text.
    if (WholeWords && (!par->IsWordDelimiterAt(p - 1) || !par->IsWordDelimiterAt(q))) return false;
    return HasRequiredAttrs(par, p, q);
}

bool TLXOTextFinder::HasRequiredAttrs(const TParagraph* par, int32_t p, int32_t q) const {
    const TLXOCharAttrEntry& required = FAttrToMatch->Entry();
    if (required.Mask == 0) return true;
    // With attributes required, an empty range has no character that could carry them.
    if (q <= p) return false;
    TLXORTFProps* props = par->Props();
    bool tested = false;
    uint32_t lastIndex = 0;
    for (int32_t i = p; i < q; ++i) {
        const uint32_t index = par->WordAt(i) & kAttrWordIndexMask;
        // Neighbouring characters with the same attribute index share one entry, so the codes are
        // compared once per run.
        if (tested && index == lastIndex) continue;
        tested = true;
        lastIndex = index;
        TLXOCharAttrEntry entry;
        if (props) props->AttrCache().GetEntry(index, entry);
        for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
            if (!required.Has(code)) continue;
            // Style codes hold bits: the required ones must be set and others may be. Required 1
            // accepts 3, but required 3 refuses 1. Other codes must be present with an equal
            // value.
            if (code == AttrCode::CharStyleMask || code == AttrCode::CharStyleON) {
                const uint16_t bits = required.Slot(code);
                if ((entry.Slot(code) & bits) != bits) return false;
            } else if (!entry.Has(code) || entry.Slot(code) != required.Slot(code)) {
                return false;
            }
        }
    }
    return true;
}

bool TLXOTextFinder::SearchBackwardFrom(TParagraph* par, int32_t pos) {
    // The search text is compared literally here, wildcard character included, and the limit is
    // not consulted.
    const int32_t n = static_cast<int32_t>(SearchText.size());
    if (n == 0) return false;
    for (; par; par = par->PrevPar(), pos = par ? par->Count() - 1 : 0) {
        const char16_t* text = par->Text();
        // e is the candidate's last character; stopping at n - 1 keeps its start from going below
        // 0. With n = 3 and e = 7, indexes 7, 6 and 5 are compared and s is 5.
        for (int32_t e = std::min(pos, par->Count() - 1); e >= n - 1; --e) {
            int32_t k = n - 1;
            while (k >= 0 && SameChar(SearchText[static_cast<size_t>(k)], text[e - (n - 1 - k)]))
                --k;
            if (k >= 0) continue;
            const int32_t s = e - n + 1;
            if (!Accepts(par, s, e + 1)) continue;
            // Stored in the direction of the search: from the end back.
            SetMatch(par, std::min(e + 1, par->Count()), s);
            return true;
        }
    }
    return false;
}

void TLXOTextFinder::SetMatch(TParagraph* par, int32_t start, int32_t end) {
    MatchPar = MatchEndPar = par;
    MatchPos = start;
    MatchEndPos = end;
    Found = true;
    // The attributes of the found text are read on demand; without the mark those of the previous
    // match would be kept.
    FFoundAttr->MarkReadNeeded();
}

// ---- Replacing ----

bool TLXOTextFinder::MatchRange(TParagraph*& startPar, int32_t& startPos, TParagraph*& endPar,
                                int32_t& endPos) const {
    if (!MatchPar || !MatchEndPar) return false;
    startPar = MatchPar;
    startPos = MatchPos;
    endPar = MatchEndPar;
    endPos = MatchEndPos;
    // A backward match stored as 8 to 5 comes out as 5 to 8, so the replacing code can rely on
    // document order.
    if (SearchBackward) {
        std::swap(startPar, endPar);
        std::swap(startPos, endPos);
    }
    return true;
}

void TLXOTextFinder::ReplaceFound(const std::string& newText) {
    ReplaceRefused = false;
    TParagraph *startPar = nullptr, *endPar = nullptr;
    int32_t startPos = 0, endPos = 0;
    if (!FCursor || !MatchRange(startPar, startPos, endPar, endPos)) return;
    const std::u16string text = platform::MultiByteToWide(platform::CP_ACP, newText);
    const bool done = startPar == endPar ? ReplaceInParagraph(startPar, startPos, endPos, text)
                                         : ReplaceAcross(startPar, startPos, endPar, endPos, text);
    if (!done) {
        // The match is left as it is, so the next Find goes on from its end.
        ReplaceRefused = true;
        return;
    }
    // The match now spans the new text, in the search's direction, so the next search does not
    // enter it. Replacing "cat" at 4 to 7 by "horse" gives 9: forward goes on at 9, backward at 4.
    const int32_t after = startPos + static_cast<int32_t>(text.size());
    if (SearchBackward) {
        MatchPar = startPar;
        MatchPos = after;
        MatchEndPar = startPar;
        MatchEndPos = startPos;
    } else {
        MatchPar = MatchEndPar = startPar;
        MatchPos = startPos;
        MatchEndPos = after;
    }
}

bool TLXOTextFinder::ReplaceInParagraph(TParagraph* par, int32_t start, int32_t end,
                                        const std::u16string& text) {
    start = std::clamp(start, 0, par->Count());
    end = std::clamp(end, start, par->Count());
    TLXORTFEngineBasis* engine = FCursor->GetEngine();
    // Each character is tested before anything changes, so a refusal leaves the paragraph
    // untouched.
    if (engine && !engine->ProtectedProp.Empty() && !engine->ProtectionDisabled())
        for (int32_t i = start; i < end; ++i)
            if (engine->CheckProtection(par, i, false)
                    .Contains(TLXOProtectedModeItem::lxoNoDeleteChar))
                return false;
    TLXORTFDataCollection* doc = FCursor->Document();
    // The record is added before the edit; paragraph undo is then suspended so that deletion and
    // insertion fall under this one step.
    if (doc && engine && engine->UndoActive())
        doc->AddUndo(par, kUndoKindParText, kCaptionReplace, nullptr, false);
    // Taken before the deletion: the new text gets the attributes of the first replaced character,
    // not of the one that follows.
    const uint32_t word = par->WordAt(start);
    if (doc) doc->SuspendParUndo();
    par->DeleteChars(start, end - start);
    par->InsertText(start, text, word);
    if (doc) doc->ResumeParUndo();
    const int32_t delta = static_cast<int32_t>(text.size()) - (end - start);
    // Keeps the limit on the same character: with "cat" at 4 to 7 replaced by "horse", a limit at
    // 10 moves to 12.
    if (LimitPar == par && LimitPos > start) LimitPos += delta;
    // In a reversed selection the anchor is the later end. It moves with the text but not before
    // start: an end at 5, inside 4 to 7 replaced by nothing, becomes 4 instead of 2.
    TParagraph*& laterPar = FCursor->Reversed ? FCursor->AnchorPar : FCursor->EndPar;
    int32_t& laterPos = FCursor->Reversed ? FCursor->AnchorPos : FCursor->EndPos;
    if (laterPar == par && laterPos >= start) laterPos = std::max(start, laterPos + delta);
    par->State().Include(kParChanged);
    par->State().Include(kParLinesOutdated);
    return true;
}

bool TLXOTextFinder::ReplaceAcross(TParagraph* startPar, int32_t startPos, TParagraph* endPar,
                                   int32_t endPos, const std::u16string& text) {
    // The attributes of the found text, read before it goes.
    FFoundAttr->ReadAttrs(true);
    // A copy, so it outlasts the deletion and the new reading asked for below.
    const TLXOCharAttrEntry entry = FFoundAttr->CommonEntry();
    // The deletion may free the start paragraph; ParagraphGone then clears this pointer, and
    // startPar must not be touched again.
    FWatchedPar = startPar;
    FCursor->DeleteText(startPar, startPos, false, true, endPos, endPar);
    if (FCursor->ProtectionHit || !FWatchedPar) {
        FWatchedPar = nullptr;
        return false;
    }
    FWatchedPar = nullptr;
    FFoundAttr->MarkReadNeeded();
    startPar->State().Include(kParChanged);
    startPar->State().Include(kParLinesOutdated);
    TLXORTFDataCollection* doc = FCursor->Document();
    if (doc) doc->SuspendParUndo();
    // The position is capped in case the deletion left the paragraph shorter than startPos.
    startPar->InsertTextWithEntry(std::min(startPos, startPar->Count()), text, entry);
    if (doc) doc->ResumeParUndo();
    return true;
}

int32_t TLXOTextFinder::ReplaceAll(const std::string& text, const std::string& newText) {
    // An empty search text matches nothing to replace (and would match
    // again and again at one place).
    if (text.empty() && SearchText.empty()) return 0;
    // The loop ends on a failed search, which clears Found, so the earlier value is put back
    // afterwards.
    const bool wasFound = Found;
    int32_t count = 0;
    // Starts from the current place, not the block's start. Each round goes on behind the new
    // text, so replacing "a" by "aa" comes to an end; refused matches are passed over uncounted.
    while (FindNext(text)) {
        ReplaceFound(newText);
        if (!ReplaceRefused) ++count;
    }
    Found = wasFound;
    return count;
}

}  // namespace richtext
