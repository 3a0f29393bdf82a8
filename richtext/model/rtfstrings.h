// A text block read and written as a string list: each top-level paragraph
// of the block is one string.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/strings.h"

namespace richtext {

class TParagraph;
class TLXORTFDataBlock;

// A block's top-level paragraphs as strings: index i is the i-th top-level
// paragraph (tables and other containers count as one string each; children
// are not listed). Changes ask the document to re-format, once at the end of
// an update.
//
// Ownership: made and owned by its text block, which it never owns; lives as
// long as the block.
// Threading: user-interface thread only.
// Failures: Get, Put and Delete raise platform::EStringListError "Wrong
// Index" for an index outside the list; Insert and Add never fail on the
// index. The re-format request is made also when a change raises.
class TLXORtfStrings : public platform::TStrings {
  public:
    // CodePage 0: the platform's default conversion between 8-bit and
    // 16-bit text.
    explicit TLXORtfStrings(TLXORTFDataBlock* block, uint32_t codePage = 0)
        : CodePage(codePage), FBlock(block) {}
    std::string ClassName() const override { return "TLXORtfStrings"; }

    // With a code page the paragraph's text in it (object placeholders
    // converted too); without, its text without placeholders.
    std::string Get(int32_t index) const override;
    int32_t GetCount() const override;
    // Replaces the text of a paragraph that is no table or row (the
    // platform's default conversion), every character with the current
    // writing attribute word.
    void Put(int32_t index, const std::string& s) override;
    // A new paragraph with the text after the last top-level one; the
    // block's first paragraph (answer 0) when the block is empty.
    int32_t Add(const std::string& s) override;
    // One new paragraph per string after the last top-level one, and one
    // re-format request.
    void AddStrings(const platform::TStrings& strings);
    // The block keeps one empty paragraph.
    void Clear() override;
    // Deletes the paragraph; no re-format request.
    void Delete(int32_t index) override;
    // In an empty block the first paragraph; index 0 before the first;
    // otherwise after paragraph Index - 1, or after the last one.
    void Insert(int32_t index, const std::string& s) override;

    // The Index-th top-level paragraph; raises "Wrong Index" outside.
    TParagraph* ParAt(int32_t index) const;
    TLXORTFDataBlock* Block() const { return FBlock; }
    bool Locked() const { return FLocked; }

    uint32_t CodePage;

  protected:
    void SetUpdateState(bool updating) override;

  private:
    std::u16string Widen(const std::string& s) const;
    // The attribute word of the document's writing attributes.
    uint32_t WritingWord() const;
    // A new paragraph holding S: the emptied first paragraph of an empty
    // block, else one before Before (nil: after the last top-level one).
    TParagraph* NewPar(TParagraph* before, const std::string& s);
    void RequestReformat() const;
    // Runs Body, then the re-format request unless locked, also when an
    // exception passes.
    template <class Body>
    void Reformatting(Body body);

    TLXORTFDataBlock* FBlock;
    bool FLocked = false;
};

}  // namespace richtext
