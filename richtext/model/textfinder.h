// The cursor's text finder: searches the cursor's text block forwards and
// backwards with wildcards, whole words, letter case and required character
// attributes, and replaces what it found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/object.h"
#include "richtext/model/attrinterfaces.h"

namespace richtext {

class TParagraph;
class TLXORTFDataBlock;
class TLXORTFDataCursor;

// The cursor's search and replace. A match never spans a paragraph end.
// (MatchPar, MatchPos) is where the last match began in the direction of the
// search (before a search: the place where the next one starts; nil: none),
// (MatchEndPar, MatchEndPos) where it ended (nil paragraph: no match); after
// a backward search the end lies before the start in text order.
//
// Ownership: owned by the cursor, to which it refers back; owns AttrToMatch
// and the interface over the found text. The match paragraphs are only
// referred to; a freed paragraph is forgotten (the cursor's ParagraphGone).
// Threading: user-interface thread only.
// Failures: raises nothing: without a text block nothing is found, and
// protected text refuses a replacement through ReplaceRefused.
class TLXOTextFinder : public platform::TObject {
  public:
    // Wildcard "*", no stop character; AttrToMatch is made on the cursor's
    // document and FoundAttr over the found text.
    explicit TLXOTextFinder(TLXORTFDataCursor* cursor);
    ~TLXOTextFinder() override;

    TLXORTFDataCursor* Cursor() const { return FCursor; }
    TLXOFoundTextAttrInterface* FoundAttr() const { return FFoundAttr.get(); }
    // Character attributes found text must carry (empty: any).
    TLXOOwnedCharAttrInterface* AttrToMatch() const { return FAttrToMatch.get(); }

    // Puts a cursor without a block into the document's body (kind body,
    // range 0, section 0, no name); then no start place, forward, no match.
    void Reset();
    // The start place becomes the end of the block's text; backward, no match.
    void PrepareBackward();
    // A block text offset; 0 clears the start place.
    void SetSearchPos(int32_t offset);
    // SetSearchPos, and the match end at the same place, so that FindNext
    // starts there.
    void SetSearchStart(int32_t offset);
    // The block text offset of (MatchPar, MatchPos): 0 without a start place,
    // -1 without a block.
    int32_t GetFoundPos() const;
    // MatchPar while it belongs to the cursor's block, else nil.
    TParagraph* GetFoundPar() const;
    // Characters between match start and end, each paragraph end counting one.
    int32_t GetFoundLength() const;

    // A non-empty Text (8-bit, the process code page) becomes SearchText;
    // the previous match end becomes the start place. Answer: Found.
    bool FindNext(const std::string& text);
    // As FindNext, backward from one position before the start place.
    bool FindPrev(const std::string& text);
    // Replaces the last match by NewText (8-bit, the process code page).
    // Sets ReplaceRefused when protected text refused it; after a forward
    // replacement the match end follows the inserted text.
    void ReplaceFound(const std::string& newText);
    // Replaces every match from the start place on; answers the number of
    // replacements. Found keeps its value. Without a search text (none given
    // and none before) nothing is replaced and the answer is 0.
    int32_t ReplaceAll(const std::string& text, const std::string& newText);
    // A paragraph is being freed: a match, start place or limit in it is
    // forgotten.
    void ParagraphGone(const TParagraph* par);

    char16_t WildcardChar = u'*';
    // A trailing wildcard stops before this character (0: none).
    char16_t StopChar = 0;
    bool WholeWords = false;
    bool MatchCase = false;
    // A trailing wildcard runs to the end of the word, or to the next blank
    // or object.
    bool WildcardToWordEnd = false;
    bool WildcardToBlank = false;
    std::u16string SearchText;
    TParagraph* MatchPar = nullptr;
    int32_t MatchPos = 0;
    TParagraph* MatchEndPar = nullptr;
    int32_t MatchEndPos = 0;
    // The result and the direction of the last search.
    bool Found = false;
    bool SearchBackward = false;
    // A forward search ends at this place (nil: no limit).
    TParagraph* LimitPar = nullptr;
    int32_t LimitPos = 0;
    bool ReplaceRefused = false;

  private:
    // The outcome of one comparison from a place.
    enum class TMatch : uint8_t { NoMatch, Match, Stop };

    TLXORTFDataBlock* Block() const;
    // A non-empty Text becomes the search text; the search starts at the
    // previous match end.
    bool Find(const std::string& text, bool backward);
    bool Search(bool backward);
    bool SearchForward(TParagraph* par, int32_t pos);
    bool SearchBackwardFrom(TParagraph* par, int32_t pos);
    // Compares SearchText from index K with the text from position I of Par
    // for a match that began at P; Q receives the match end.
    TMatch MatchFrom(TParagraph* par, int32_t p, size_t k, int32_t i, int32_t& q) const;
    // The end of a trailing wildcard's run that begins at I.
    int32_t WildcardRunEnd(const TParagraph* par, int32_t i) const;
    // A character a wildcard may not absorb.
    bool StopsWildcard(const TParagraph* par, int32_t i) const;
    bool SameChar(char16_t a, char16_t b) const;
    bool AtLimit(const TParagraph* par, int32_t i) const {
        return par == LimitPar && i >= LimitPos;
    }
    // Whole words and the attribute test of a complete match from P to Q.
    bool Accepts(const TParagraph* par, int32_t p, int32_t q) const;
    bool HasRequiredAttrs(const TParagraph* par, int32_t p, int32_t q) const;
    void SetMatch(TParagraph* par, int32_t start, int32_t end);
    // The last match in text order; false without one.
    bool MatchRange(TParagraph*& startPar, int32_t& startPos, TParagraph*& endPar,
                    int32_t& endPos) const;
    bool ReplaceInParagraph(TParagraph* par, int32_t start, int32_t end,
                            const std::u16string& text);
    bool ReplaceAcross(TParagraph* startPar, int32_t startPos, TParagraph* endPar, int32_t endPos,
                       const std::u16string& text);

    TLXORTFDataCursor* FCursor;
    // The paragraph a replacement across paragraphs inserts into; cleared
    // when the deletion freed it.
    TParagraph* FWatchedPar = nullptr;
    std::unique_ptr<TLXOOwnedCharAttrInterface> FAttrToMatch;
    std::unique_ptr<TLXOFoundTextAttrInterface> FFoundAttr;
};

}  // namespace richtext
