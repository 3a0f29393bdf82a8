// Numbering styles: simple numbering and outline levels that numbered and
// bulleted paragraphs refer to.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "richtext/model/stylesheet.h"

namespace platform {
class TCanvas;
}

namespace richtext {

// The kind of number or bullet a numbering style shows.
enum class TLXONumberStyle : uint8_t {
    lxo_none = 0,
    lxo_bullet = 1,
    lxo_circle = 2,
    lxo_1 = 3,
    lxo_lg_i = 4,
    lxo_i = 5,
    lxo_lg_a = 6,
    lxo_a = 7,
    lxo_1st = 8,
    lxo_One = 9,
    lxo_First = 10,
    lxo_unicode = 11,
    lxo_char = 12,
    lxo_01 = 13,
};

// The stored NumberMode of a kind (0 for lxo_none), and the kind of a mode
// (lxo_none for a mode without a kind).
int32_t NumberStyleToMode(TLXONumberStyle style);
TLXONumberStyle NumberModeToStyle(int32_t mode);

// A numbering style: a style element whose holder keeps every numbering
// attribute, so that it is stored like any other style. Texts are 8-bit
// (process code page); the holder keeps them in the string table.
class TLXORTFNumberingStyle : public TLXORTFStyleElement {
  public:
    using TLXORTFStyleElement::TLXORTFStyleElement;
    std::string ClassName() const override { return "TLXORTFNumberingStyle"; }
    static const platform::TCollectionItemClass& NumberingClass();

    // Text before the number: NumberTEXT up to its first level placeholder
    // (a character code of 9 or below), else NumberTEXTB. Setting writes
    // NumberTEXTB; an empty text deletes it.
    std::string TextB() const;
    void SetTextB(const std::string& text);
    // Text after the number: NumberTEXT after its last level placeholder
    // (the whole text without one), else NumberTEXTA.
    std::string TextA() const;
    void SetTextA(const std::string& text);
    std::string Font() const;
    void SetFont(const std::string& name);
    // Points; the holder keeps hundredths.
    int32_t Size() const;
    void SetSize(int32_t points);
    TLXONumberStyle Style() const;
    void SetStyle(TLXONumberStyle style);
    int32_t Indent() const;
    void SetIndent(int32_t twips);
    int32_t IndentLeft() const;
    void SetIndentLeft(int32_t twips);
    int32_t IndentFirst() const;
    void SetIndentFirst(int32_t twips);
    // The number shows the numbers of the higher levels before its own.
    bool UsePrev() const;
    void SetUsePrev(bool on);
    int32_t Number() const { return ID(); }

    // TextB, the number in the style's NumberMode, TextA.
    std::string GetNumberString(int32_t number) const;
    // Draws GetNumberString at (X, Y) with the style's font name and size
    // (when it has them) in its CharColor, else the window-text colour.
    // The last argument is not used.
    void DrawTo(platform::TCanvas& canvas, int32_t number, int32_t x, int32_t y, int32_t unused);

    // The current number text of this level while paragraphs are numbered.
    std::u16string LevelText;
};

// The document properties' numbering styles, with the level table of the
// last collected outline group.
//
// Ownership: as every style sheet, owned by the document properties and
// owning its styles; the level table points into them and forgets a style
// that goes.
// Threading: used on the user-interface thread, as the properties.
// Failures: AddStyle raises platform::Exception "Numberstyle name does not
// start with NumSty_" for any other name; look-ups answer nil.
class TLXORTFNumberStyleCollection : public TLXORTFStyleCollection {
  public:
    static constexpr int32_t kLevels = 9;

    explicit TLXORTFNumberStyleCollection(TLXORTFProps* props);
    ~TLXORTFNumberStyleCollection() override;
    std::string ClassName() const override { return "TLXORTFNumberStyleCollection"; }
    bool NumberingCollection() const override { return true; }

    // "NumSty_<id>" (group 0) or "OutSty1_<id>" (group 1): the style with
    // that ID, else a new one with it; without a name a new style with the
    // next ID. Raises platform::Exception for any other name.
    TLXORTFStyleElement* AddStyle(const std::string& name, uint32_t usedBy) override;
    // Numbering styles match with the same group, level, name and holder.
    TLXORTFStyleElement* FindEqual(const TLXORTFStyleElement* style) override;
    // The level table's style of level 1-9; nil outside.
    TLXORTFNumberingStyle* GetLevelStyle(int32_t level) const;
    // The style with that ID (above 0), else a new selected style with it.
    TLXORTFNumberingStyle* FindOrCreateByID(int32_t id);
    // The ID of the first style with these values (indent and size only
    // compared when above 0), else of a new nameless style given them.
    int32_t FindOrAddNumberStyle(TLXONumberStyle style, const std::string& textB,
                                 const std::string& textA, const std::string& font, int32_t group,
                                 int32_t levelInGroup, bool usePrev, int32_t indent, int32_t size);
    // The style of a group and level (a level outside 1-9 becomes 9), else a
    // new one; nil for a group of 0 or less.
    TLXORTFNumberingStyle* FindOrAddOutlineStyle(int32_t group, int32_t level);
    // The numbering style that applies to a paragraph or style holder (from
    // its NumberStyle and NumberLevel, its named style's first), with the
    // level and whether the holder asks for no number; nil when none.
    TLXORTFNumberingStyle* NumberStyleOf(TLXOTextStyle* holder, int32_t& level, bool& noNumber);
    // A negative reference stands for outline group 1; a level above 0 picks
    // the level of the reference's group.
    TLXORTFNumberingStyle* FindNumberingStyle(int32_t reference, int32_t level);
    // Frees every style without lxoClearDoesNotDelete.
    void ClearUnlocked();
    // Fills the level table from a group; answers how many levels it found.
    int32_t CollectOutlineGroup(int32_t group);
    // The 13 simple styles, six bullets and nine outline levels, after the
    // unlocked styles are gone (nothing more with OnlyIfEmpty when styles
    // remain).
    void CreateDefaultStyles(bool onlyIfEmpty);

  protected:
    void StyleGone(const TLXORTFStyleElement* style) override;

  private:
    TLXORTFNumberingStyle* AddNameless();
    std::array<TLXORTFNumberingStyle*, kLevels> FLevels{};
};

}  // namespace richtext
