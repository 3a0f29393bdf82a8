// Style sheets: named styles, each with an attribute holder, referred to by
// number from paragraphs and other styles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/set.h"
#include "platform/system/strings.h"
#include "richtext/model/attrholder.h"

namespace richtext {

class TLXORTFProps;
class TLXORTFStyleCollection;

// What a style keeps when style sheets are cleared and loaded.
enum class TLXORTFStyleElementLockOption : uint8_t {
    lxoClearDoesNotDelete = 0,   // survives ClearStyles
    lxoLoadDoesNotOverride = 1,  // loading leaves it alone
    lxoAlwaysSaveInLRX = 2,
};
using TLXORTFStyleElementLock = platform::TSet<TLXORTFStyleElementLockOption, 8>;

// A style of a style sheet.
//
// Ownership: owns its attribute holder, made for the collection's document
// properties; owned by its collection. Destroying a style tells its
// collection (the selected style and the default ID forget it).
// Threading: as its collection: the user-interface thread.
// Failures: SetName raises platform::Exception "Name cannot be modified"
// when the holder's name is locked.
class TLXORTFStyleElement : public platform::TCollectionItem {
  public:
    explicit TLXORTFStyleElement(platform::TCollection* collection);
    ~TLXORTFStyleElement() override;
    std::string ClassName() const override { return "TLXORTFStyleElement"; }
    // The class descriptor that style sheets make their styles with.
    static const platform::TCollectionItemClass& ElementClass();

    // The style number, unique within its collection.
    int32_t ID() const { return FID; }
    TLXOTextStyle* TextStyle() const { return FTextStyle.get(); }
    // Copies the attributes and the tabs of Holder.
    void SetTextStyle(const TLXOTextStyle* holder);

    TLXORTFStyleElementLock Locked() const { return FLocked; }
    void SetLocked(TLXORTFStyleElementLock locked) { FLocked = locked; }
    bool Used() const { return FUsed; }
    void SetUsed(bool used) { FUsed = used; }
    // Bit mask of the users of the style; look-ups match only styles whose
    // mask shares a bit with the requested one.
    uint32_t UsedBy() const { return FUsedBy; }
    // Whether this is its collection's default style; setting it off only
    // clears the default when this style was it.
    bool IsDefault() const;
    void SetIsDefault(bool on);

    // The name lives in the holder; setting it raises when the holder's name
    // is locked, and computes the look-up key and CSS class part.
    const std::string& Name() const { return FTextStyle->GetName(); }
    void SetName(const std::string& name);
    // The style that follows in a new paragraph (internal string code 181);
    // an empty name deletes it.
    std::string NextStyleName() const;
    void SetNextStyleName(const std::string& name);
    // The name with every blank replaced by "_", for writers.
    std::string IdentName() const;

    // The name, "=" and the holder's attribute text.
    std::string GetDisplayName() const override;

    // Another style element gives its attributes; anything else goes to the
    // platform.
    void Assign(const platform::TPersistent* source) override;

    // Set at creation in the numbering-style collection.
    bool IsNumbering() const { return FNumbering; }
    const std::string& Key() const { return FKey; }
    const std::string& CssClass() const { return FCssClass; }

    // Numbering styles: 0 a simple numbering style, 1 and up an outline group.
    int32_t Group = 0;
    int32_t LevelInGroup = 0;
    // The id of the list a numbering style was read from (0: none).
    int32_t ListID = 0;

  protected:
    friend class TLXORTFStyleCollection;
    friend class TLXORTFNumberStyleCollection;

    TLXORTFStyleCollection* StyleCollection() const;

    int32_t FID = 0;
    std::unique_ptr<TLXOTextStyle> FTextStyle;
    TLXORTFStyleElementLock FLocked;
    bool FUsed = false;
    uint32_t FUsedBy = 0;
    bool FNumbering = false;
    std::string FKey;
    std::string FCssClass;
};

// A style sheet: styles in collection order. Styles added by name get
// increasing IDs from 101 on.
//
// Ownership: owned by the document properties, to which it refers back;
// owns its styles. The selected style and the remembered last look-up point
// into its own styles.
// Threading: used on the user-interface thread; no lock of its own (the
// format lock only holds changes back while a block is laid out).
// Failures: look-ups never raise; they answer nil, 0 or an empty name. A new
// numbered style raises platform::Exception "No style number is left" when
// the IDs are used up.
class TLXORTFStyleCollection : public platform::TCollection {
  public:
    static constexpr uint32_t kAnyUser = 0xFFFFFFFFu;
    static constexpr int32_t kFirstLastID = 100;

    TLXORTFStyleCollection(TLXORTFProps* props, const platform::TCollectionItemClass& itemClass);
    ~TLXORTFStyleCollection() override;
    std::string ClassName() const override { return "TLXORTFStyleCollection"; }

    TLXORTFProps* Props() const { return FProps; }
    // Held while a block is laid out: changes of the styles wait as under
    // BeginUpdate, and releasing the lock lets the collection process them.
    // Nothing when the value does not change.
    void SetFormatLock(bool Locked) {
        if (Locked == FFormatLock) return;
        FFormatLock = Locked;
        if (Locked)
            BeginUpdate();
        else
            EndUpdate();
    }
    bool FormatLock() const { return FFormatLock; }
    // Whether this is a numbering-style collection.
    virtual bool NumberingCollection() const { return false; }

    // Removes every style; the last ID starts again at 100; no selected
    // style, no missing names.
    void Clear();
    // The style of that name (found first among the styles of the users),
    // else a new one with the next ID; an empty name always makes a new
    // nameless style. The answer becomes the selected style.
    virtual TLXORTFStyleElement* AddStyle(const std::string& name, uint32_t usedBy);
    TLXOTextStyle* AddTextStyle(const std::string& name, uint32_t usedBy);
    // The holder of the style of that name (blanks trimmed), added with the
    // next ID and the users when missing; the style becomes the selected
    // one. Readers fill style sheets from outside rules through it.
    TLXOTextStyle* FindOrAddStyle(const std::string& name, uint32_t usedBy);
    // Another style whose holder equals the style's; nil when none.
    virtual TLXORTFStyleElement* FindEqual(const TLXORTFStyleElement* style);
    // Appends a style without ID or name.
    TLXORTFStyleElement* NewStyle();

    // The style of a name, optionally under an element name as CSS selectors
    // give it, among the styles whose users share a bit with UsedBy. Records
    // the current ID and group (0 and 0 for a miss).
    TLXORTFStyleElement* FindStyle(const std::string& name, const std::string& element,
                                   uint32_t usedBy);
    TLXOTextStyle* FindTextStyle(const std::string& name, const std::string& element,
                                 uint32_t usedBy);
    TLXORTFStyleElement* FindByID(int32_t id) const;
    // Case-insensitive.
    TLXORTFStyleElement* FindByName(const std::string& name) const;
    // The name of the style with that ID; empty when none.
    std::string GetStyleName(int32_t id) const;
    // 0 for an empty name or none.
    int32_t FindIDByName(const std::string& name) const;
    // The ID of the style owning a holder; 0 for nil or none.
    int32_t FindIDByTextStyle(const TLXOTextStyle* holder) const;
    // Nil when Index is not below the count.
    TLXORTFStyleElement* ElementAt(int32_t index) const;
    // The attribute holder of the style with that ID; nil when none. The
    // last answer is remembered so that runs of one style need no search.
    TLXOTextStyle* GetTextStyle(int32_t id);

    // Deletes, from the last to the first, every style without
    // lxoClearDoesNotDelete whose users share a bit with Mask.
    void ClearStyles(uint32_t mask);
    // Switches the memory of names that were not found; off empties it.
    void SetRememberMissing(bool on);
    bool RememberMissing() const { return FRememberMissing; }
    // Slots 0..High: the first style whose holder has that NumberLevel (and,
    // with a Group other than 0, that Number_RES1).
    void CollectLevelStyles(int32_t group, std::vector<TLXORTFStyleElement*>& slots, int32_t high);
    // 0 when Holder may refer to style ID; 1 when no style has the ID, 2
    // when the reference would be circular.
    int32_t CheckStyleChain(const TLXOTextStyle* holder, int32_t id) const;
    // Copies a style of another collection (its base style first) and
    // answers its ID here; a style of the same name is used when present.
    int32_t ImportStyle(const TLXORTFStyleElement* style);

    // The text form, one line per written style (CR LF between): named
    // paragraph styles as name "=" marks, base and next style and attribute
    // text; numbering styles of group 0 as "NumSty_<id>=", of group 1 as
    // "OutSty1_<id>=LevelInGroup:<level>;" with their attribute text.
    std::string GetStyleSheetText() const;
    // Reads the text form (lines without "=" are skipped). Without Merge the
    // sheet is replaced and the paragraphs of the documents using these
    // properties keep the styles of the same names; with Merge a style of a
    // line's name is cleared and read again. Base-style names resolve after
    // all lines, a circular one to none. Raises only what AddStyle raises
    // (a numbering collection's name rule).
    void SetStyleSheetText(const std::string& text, bool merge, uint32_t usedBy);

    // Fills Strings with the sorted names of the named styles (after the
    // special entries when asked); answers the index of SelectName (case
    // ignored), else 0 with special entries and no name, else -1.
    int32_t GetStyleNames(platform::TStrings& strings, bool withSpecial,
                          const std::string& selectName) const;

    // From another style collection: the same styles with the same IDs, base
    // styles and next styles by name, the same ID counters and default.
    void Assign(const platform::TPersistent* source) override;

    // The default style's ID; -1 (or an ID no style has) when none.
    int32_t DefaultStyleID() const { return FDefaultID; }
    void SetDefaultStyleID(int32_t id) { FDefaultID = id; }
    int32_t LastID() const { return FLastID; }
    int32_t CurrentID() const { return FCurrentID; }
    int32_t CurrentGroup() const { return FCurrentGroup; }
    TLXORTFStyleElement* SelectedStyle() const { return FSelected; }

  protected:
    friend class TLXORTFStyleElement;

    // A new style at the end, made by the item class, with that ID.
    TLXORTFStyleElement* AppendStyle(int32_t id);
    // A new selected style at the end with the next ID, which becomes the
    // current one; raises when the numbers are used up.
    TLXORTFStyleElement* AppendNumbered(uint32_t usedBy);
    static void SetElementID(TLXORTFStyleElement* style, int32_t id) { style->FID = id; }
    static void SetElementUsedBy(TLXORTFStyleElement* style, uint32_t usedBy) {
        style->FUsedBy = usedBy;
    }
    // A style is going away: references to it are forgotten.
    virtual void StyleGone(const TLXORTFStyleElement* style);
    void ClearMissing() { FMissing.clear(); }

    TLXORTFProps* FProps;
    int32_t FLastID = kFirstLastID;
    int32_t FCurrentID = 0;
    int32_t FCurrentGroup = 0;
    int32_t FCacheID = 0;
    int32_t FCacheIndex = -1;
    TLXORTFStyleElement* FSelected = nullptr;
    std::unordered_set<std::string> FMissing;
    int32_t FDefaultID = -1;
    bool FRememberMissing = false;

  private:
    bool FFormatLock = false;
    void FinishReading(bool merge, const std::vector<std::pair<std::string, int32_t>>& oldStyles);
    void TranslateParagraphStyles(const std::vector<std::pair<std::string, int32_t>>& oldStyles);
    // The first (or, with Last, the last) style matching Key among the users,
    // whose class part is Class (any class part when Class is nullptr).
    TLXORTFStyleElement* MatchKey(const std::string& key, uint32_t usedBy,
                                  const std::string* cssClass, bool last) const;
    int32_t ImportVisited(const TLXORTFStyleElement* style,
                          std::vector<const TLXORTFStyleElement*>& passed);
};

}  // namespace richtext
