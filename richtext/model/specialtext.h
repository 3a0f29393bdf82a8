// The looks of special text: how hidden text, links, bookmarks, fields and
// the other pair kinds are shown, one look per hot-style number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"

namespace richtext {

class TLXORTFDataCollection;

enum class TThreeState : uint8_t { tsIgnore = 0, tsTRUE = 1, tsFALSE = 2 };

enum class TLXOTextEffect : uint8_t {
    lxoeffNone = 0,
    lxoeffPopup = 1,
    lxoeffOutline = 2,
    lxoeffTextColor = 3,
};

// The document's twelve looks by number.
constexpr int32_t kHiddenTextAttr = 0;
constexpr int32_t kFootnoteRefAttr = 1;
constexpr int32_t kInsertPointAttr = 2;
constexpr int32_t kHyperlinkTextAttr = 3;
constexpr int32_t kSPANObjectTextAttr = 4;
constexpr int32_t kAutomaticTextAttr = 5;
constexpr int32_t kProtectedTextAttr = 6;
constexpr int32_t kBookmarkTextAttr = 7;
constexpr int32_t kFieldObjectTextAttr = 11;
constexpr int32_t kSpecialTextAttrCount = 12;

// Told of a change of look StyleNumber; Kind 1 when measuring is affected,
// 0 when a repaint suffices.
using TCharacterAttrChangeEvent =
    std::function<void(platform::TObject* sender, uint8_t styleNumber, int32_t kind)>;

// One look. Setters that change what text looks like fire OnChange (see
// each); the others only store. Hidden lives in the document's set of hidden
// styles.
//
// Ownership: the document owns its twelve looks; a look refers back to the
// document without owning it.
// Threading: used on the user-interface thread.
// Failures: Assign from anything but a look raises the platform's
// platform::EConvertError; nothing else raises of its own.
class TCharacterAttr : public platform::TPersistent {
  public:
    // AlsoUseForPrintout on, everything else zero.
    explicit TCharacterAttr(uint8_t styleNumber);
    std::string ClassName() const override { return "TCharacterAttr"; }

    uint8_t StyleNumber() const { return FStyleNumber; }
    TLXORTFDataCollection* Document = nullptr;
    TCharacterAttrChangeEvent OnChange;

    // Kind 1 on change.
    TThreeState Bold() const { return FBold; }
    void SetBold(TThreeState v);
    TThreeState Italic() const { return FItalic; }
    void SetItalic(TThreeState v);
    TThreeState SubScript() const { return FSubScript; }
    void SetSubScript(TThreeState v);
    TThreeState SuperScript() const { return FSuperScript; }
    void SetSuperScript(TThreeState v);
    // Kind 0 on change. DoubleUnderline on also sets Underline; the
    // underline colour switch fires only while Underline is tsTRUE; for
    // looks 1, 2 and 11 TextColor is the code colour too.
    TThreeState Underline() const { return FUnderline; }
    void SetUnderline(TThreeState v);
    bool DoubleUnderline() const { return FDoubleUnderline; }
    void SetDoubleUnderline(bool v);
    TThreeState StrikeOut() const { return FStrikeOut; }
    void SetStrikeOut(TThreeState v);
    bool UseUnderlineColor() const { return FUseUnderlineColor; }
    void SetUseUnderlineColor(bool v);
    bool UseTextColor() const { return FUseTextColor; }
    void SetUseTextColor(bool v);
    bool UseBackgroundColor() const { return FUseBackgroundColor; }
    void SetUseBackgroundColor(bool v);
    platform::TColor UnderlineColor() const { return FUnderlineColor; }
    void SetUnderlineColor(platform::TColor v);
    platform::TColor TextColor() const { return FTextColor; }
    void SetTextColor(platform::TColor v);
    platform::TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(platform::TColor v);
    // Store and switch the hot style on.
    platform::TColor HotUnderlineColor() const { return FHotUnderlineColor; }
    void SetHotUnderlineColor(platform::TColor v);
    platform::TColor HotBackgroundColor() const { return FHotBackgroundColor; }
    void SetHotBackgroundColor(platform::TColor v);
    platform::TColor HotTextColor() const { return FHotTextColor; }
    void SetHotTextColor(platform::TColor v);
    // A non-zero effect switches the hot style on; a popup takes the button
    // face colour, an outline yellow.
    TLXOTextEffect HotEffect() const { return FHotEffect; }
    void SetHotEffect(TLXOTextEffect v);
    // Read from the document's hidden styles (false without document and
    // above 15); setting re-measures every paragraph with text objects and
    // fires kind 1.
    bool Hidden() const;
    void SetHidden(bool v);
    // The marker colour of codes; for looks 1, 2 and 11 the text colour too.
    platform::TColor CodeColor() const { return FCodeColor; }
    void SetCodeColor(platform::TColor v);

    // Stored only.
    bool NotUsedForSpellAsYouGo = false;
    platform::TColor HotEffectColor = 0;
    bool UseHotUnderlineColor = false;
    bool UseHotBackgroundColor = false;
    bool UseHotTextColor = false;
    TThreeState HotUnderline = TThreeState::tsIgnore;
    bool HotStyleIsActive = false;
    bool UseOnGetAttrColorEvent = false;
    bool AlsoUseForPrintout = true;
    bool UseStrikeOutColor = false;
    platform::TColor StrikeOutColor = 0;
    bool OnHintEventIsActive = false;
    // The markers shown for the opening, closing and single end of a pair
    // when codes are made visible.
    std::string CodeOpening;
    std::string CodeClosing;
    std::string CodeSingular;

    // From another look: the three-state looks, Hidden, the use switches,
    // colours, AlsoUseForPrintout and the hot values; else the platform's.
    void Assign(const platform::TPersistent* source) override;

  private:
    void Fire(int32_t kind);
    template <class T>
    void Store(T& field, T v, int32_t kind);

    uint8_t FStyleNumber;
    TThreeState FBold = TThreeState::tsIgnore;
    TThreeState FItalic = TThreeState::tsIgnore;
    TThreeState FUnderline = TThreeState::tsIgnore;
    TThreeState FStrikeOut = TThreeState::tsIgnore;
    TThreeState FSuperScript = TThreeState::tsIgnore;
    TThreeState FSubScript = TThreeState::tsIgnore;
    bool FDoubleUnderline = false;
    bool FUseUnderlineColor = false;
    bool FUseTextColor = false;
    bool FUseBackgroundColor = false;
    platform::TColor FUnderlineColor = 0;
    platform::TColor FTextColor = 0;
    platform::TColor FBackgroundColor = 0;
    platform::TColor FHotUnderlineColor = 0;
    platform::TColor FHotBackgroundColor = 0;
    platform::TColor FHotTextColor = 0;
    TLXOTextEffect FHotEffect = TLXOTextEffect::lxoeffNone;
    platform::TColor FCodeColor = 0;
};

// The looks of tagged pairs (insert points, links, spans, bookmarks).
class TCharacterAttrTags : public TCharacterAttr {
  public:
    using TCharacterAttr::TCharacterAttr;
    std::string ClassName() const override { return "TCharacterAttrTags"; }
};

// Look Number (0-11) of Document as the document creates it.
std::unique_ptr<TCharacterAttr> MakeSpecialTextAttr(int32_t number,
                                                    TLXORTFDataCollection* document);

}  // namespace richtext
