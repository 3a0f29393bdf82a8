// Style sheets: look-up of styles by number, name and CSS selector, the
// base-style check, import and copying between sheets.
#include "richtext/model/stylesheet.h"

#include <algorithm>

#include "platform/system/strings.h"
#include "platform/system/sysutils.h"
#include "richtext/model/attrtext.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stringbuilder.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// The longest class part, in bytes, that SetName keeps in FCssClass. A longer one is cut there
// only; the holder still gets the whole name.
constexpr size_t kMaxClassLength = 255;

// Style names are 8-bit text while string attributes are 16-bit. Narrow and Wide must use the same
// code page, or a name stored by SetNextStyleName could come back changed from NextStyleName.
std::string Narrow(const std::u16string& text) {
    return WideToAnsi(0, text);
}

std::u16string Wide(const std::string& text) {
    return AnsiToWide(0, text);
}

}  // namespace

// ---- Style element ----

TLXORTFStyleElement::TLXORTFStyleElement(platform::TCollection* collection)
    : TCollectionItem(collection) {
    // The cast gives null when the style is made without a collection or in one of another class.
    // The holder then has no properties object and FNumbering is false.
    auto* styles = dynamic_cast<TLXORTFStyleCollection*>(collection);
    FTextStyle = std::make_unique<TLXOTextStyle>(styles ? styles->Props() : nullptr);
    FNumbering = styles && styles->NumberingCollection();
}

// Tells the collection before the style is gone, so that it drops its pointer, default number and
// cached position. Once the collection's own destructor body has ended, the cast in
// StyleCollection no longer finds the derived class and nothing is reported.
TLXORTFStyleElement::~TLXORTFStyleElement() {
    if (TLXORTFStyleCollection* styles = StyleCollection()) styles->StyleGone(this);
}

// The descriptor is a function-local static: it is built at the first call, whatever the order of
// static initialisation, and the returned reference stays valid afterwards.
const platform::TCollectionItemClass& TLXORTFStyleElement::ElementClass() {
    static const platform::TCollectionItemClass kClass(
        "TLXORTFStyleElement", nullptr,
        platform::MakeFactory<TLXORTFStyleElement, platform::TCollectionItem,
                              platform::TCollection*>());
    return kClass;
}

TLXORTFStyleCollection* TLXORTFStyleElement::StyleCollection() const {
    return dynamic_cast<TLXORTFStyleCollection*>(Collection());
}

void TLXORTFStyleElement::SetTextStyle(const TLXOTextStyle* holder) {
    FTextStyle->AssignAttrs(holder);
    FTextStyle->AssignTabs(holder);
}

bool TLXORTFStyleElement::IsDefault() const {
    const TLXORTFStyleCollection* styles = StyleCollection();
    // -1 is no default, whatever number a style has.
    return styles && styles->FDefaultID != -1 && styles->FDefaultID == FID;
}

// The default is a single number in the collection, so setting one style takes the role from the
// previous one. Switching it off has an effect only on the style that is the default now; for
// another style the call changes nothing.
void TLXORTFStyleElement::SetIsDefault(bool on) {
    TLXORTFStyleCollection* styles = StyleCollection();
    if (!styles) return;
    if (on)
        styles->FDefaultID = FID;
    else if (styles->FDefaultID == FID)
        styles->FDefaultID = -1;
}

// Splits the name at its first blank into the look-up key and the CSS class that MatchKey
// compares. "P Intro" gives the key "p" and the class "INTRO"; "Quote" gives "quote" and an empty
// class. A name must be changed through here: setting it on the holder alone leaves FKey and
// FCssClass stale.
void TLXORTFStyleElement::SetName(const std::string& name) {
    FTextStyle->SetName(name);
    const size_t blank = name.find(' ');
    if (blank == std::string::npos) {
        FKey = platform::LowerCase(name);
        FCssClass.clear();
    } else {
        FKey = platform::LowerCase(name.substr(0, blank));
        FCssClass = platform::UpperCase(name.substr(blank + 1, kMaxClassLength));
    }
}

std::string TLXORTFStyleElement::NextStyleName() const {
    std::u16string text;
    FTextStyle->GetAttrString(AttrCode::NextStyle, text);
    return Narrow(text);
}

// An empty name removes the attribute instead of storing an empty text, so a style without a
// successor has no NextStyle entry at all.
void TLXORTFStyleElement::SetNextStyleName(const std::string& name) {
    if (name.empty())
        FTextStyle->DeleteAttr(AttrCode::NextStyle);
    else
        FTextStyle->SetAttrString(AttrCode::NextStyle, Wide(name));
}

// Only blanks are replaced, so the result need not be unique: "Block Quote" and "Block_Quote" both
// give "Block_Quote".
std::string TLXORTFStyleElement::IdentName() const {
    std::string name = Name();
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string TLXORTFStyleElement::GetDisplayName() const {
    return Name() + "=" + FTextStyle->GetAttrText();
}

// Takes over the attributes of another style, but not its number, name key, lock options or group.
// ImportVisited and the collection's Assign set those themselves. A source of another class is
// passed to the base class.
void TLXORTFStyleElement::Assign(const platform::TPersistent* source) {
    if (const auto* other = dynamic_cast<const TLXORTFStyleElement*>(source)) {
        if (other != this) FTextStyle->AssignAttrs(other->FTextStyle.get());
        return;
    }
    TCollectionItem::Assign(source);
}

// ---- Style collection ----

TLXORTFStyleCollection::TLXORTFStyleCollection(TLXORTFProps* props,
                                               const platform::TCollectionItemClass& itemClass)
    : TCollection(itemClass), FProps(props) {}

// No exception may leave a destructor, so a failure while the styles are being destroyed is
// swallowed.
TLXORTFStyleCollection::~TLXORTFStyleCollection() {
    // The styles go while the collection can still hear of them.
    try {
        TCollection::Clear();
    } catch (...) {
    }
}

// Called from the style's destructor, while its FID can still be read. The cached position is
// dropped for whichever style goes, because a removal shifts the positions of the styles behind
// it.
void TLXORTFStyleCollection::StyleGone(const TLXORTFStyleElement* style) {
    if (FSelected == style) FSelected = nullptr;
    if (style->FID == FDefaultID) FDefaultID = -1;
    FCacheIndex = -1;
}

// The styles are destroyed first, since their destructors call StyleGone, which still works on
// these fields. FDefaultID is not reset here: StyleGone sets it to -1 when the default style goes.
// Numbering starts afresh from kFirstLastID.
void TLXORTFStyleCollection::Clear() {
    TCollection::Clear();
    FLastID = kFirstLastID;
    FCurrentID = 0;
    FCurrentGroup = 0;
    FCacheID = 0;
    FCacheIndex = -1;
    FSelected = nullptr;
    FMissing.clear();
}

// Gives the number without checking whether another style has it; FindByID would then answer the
// one that comes first. AppendNumbered is the way to get a free number.
TLXORTFStyleElement* TLXORTFStyleCollection::AppendStyle(int32_t id) {
    auto* style = static_cast<TLXORTFStyleElement*>(Add());
    style->FID = id;
    return style;
}

// Answers the style FindStyle finds for the trimmed name, or makes a new one. An existing style
// keeps its FUsedBy bits as they are. An empty name skips the search, so each such call makes
// another nameless style.
TLXORTFStyleElement* TLXORTFStyleCollection::AddStyle(const std::string& name, uint32_t usedBy) {
    const std::string trimmed = platform::Trim(name);
    FMissing.clear();
    if (!trimmed.empty()) {
        TLXORTFStyleElement* found = FindStyle(trimmed, std::string(), usedBy);
        // The miss just recorded would hide the style made below.
        FMissing.clear();
        if (found) {
            FSelected = found;
            return found;
        }
    }
    TLXORTFStyleElement* style = AppendNumbered(usedBy);
    style->SetName(trimmed);
    return style;
}

TLXORTFStyleElement* TLXORTFStyleCollection::AppendNumbered(uint32_t usedBy) {
    // A number a style was given by its ID (as read from a file) is skipped.
    do {
        // The limit is tested before the increment because overflowing a signed integer is
        // undefined. With FLastID 4 and numbers 5 and 6 already taken, the loop ends at 7.
        if (FLastID == INT32_MAX) throw platform::Exception("No style number is left");
        ++FLastID;
    } while (FindByID(FLastID));
    TLXORTFStyleElement* style = AppendStyle(FLastID);
    FCurrentID = FLastID;
    FCurrentGroup = 0;
    style->FUsedBy = usedBy;
    FSelected = style;
    return style;
}

TLXOTextStyle* TLXORTFStyleCollection::AddTextStyle(const std::string& name, uint32_t usedBy) {
    return AddStyle(name, usedBy)->TextStyle();
}

TLXOTextStyle* TLXORTFStyleCollection::FindOrAddStyle(const std::string& name, uint32_t usedBy) {
    return AddTextStyle(name, usedBy);
}

// Answers the first other style whose attributes and tabs both match. The style passed in may
// belong to this collection, where it is skipped, or to another one.
TLXORTFStyleElement* TLXORTFStyleCollection::FindEqual(const TLXORTFStyleElement* style) {
    if (!style) return nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        auto* other = static_cast<TLXORTFStyleElement*>(Items(i));
        if (other != style && other->TextStyle()->AttrsEqual(style->TextStyle()) &&
            other->TextStyle()->TabsEqual(style->TextStyle()))
            return other;
    }
    return nullptr;
}

// The style starts with number 0, which the look-ups by name and by holder use for "no style". The
// caller has to number it before it can be referred to.
TLXORTFStyleElement* TLXORTFStyleCollection::NewStyle() {
    return AppendStyle(0);
}

// Compares the prepared key exactly, so the caller must pass it in lower case. A null cssClass
// accepts any class, a pointer to an empty string only styles without one. With last set the final
// match wins, as with repeated CSS rules; otherwise the first one does.
TLXORTFStyleElement* TLXORTFStyleCollection::MatchKey(const std::string& key, uint32_t usedBy,
                                                      const std::string* cssClass,
                                                      bool last) const {
    TLXORTFStyleElement* answer = nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        auto* style = static_cast<TLXORTFStyleElement*>(Items(i));
        if ((style->FUsedBy & usedBy) == 0 || style->FKey != key) continue;
        if (cssClass && style->FCssClass != *cssClass) continue;
        if (!last) return style;
        answer = style;
    }
    return answer;
}

// Tries selector forms from the most specific down. For ".Intro" in element "P" these are
// "p.intro" with any class, "intro.p" with class "P" and then with none, and ".intro" in the same
// two ways. The element is compared with FCssClass as given, and SetName stores that in upper
// case. FCurrentID and FCurrentGroup follow the outcome of the search.
TLXORTFStyleElement* TLXORTFStyleCollection::FindStyle(const std::string& name,
                                                       const std::string& element,
                                                       uint32_t usedBy) {
    std::string missingKey;
    if (FRememberMissing) {
        missingKey = name + "&" + element;
        // A remembered miss saves the scan. Code that adds a style has to empty FMissing, as
        // AddStyle does, or the new style stays hidden.
        if (FMissing.count(missingKey) != 0) return nullptr;
    }
    TLXORTFStyleElement* found = nullptr;
    const std::string empty;
    if (name.empty()) {
        // Nothing to find, nothing to remember.
    } else if (name.find(' ') != std::string::npos) {
        // A name with a blank is compared as a whole and without regard to case; element and
        // usedBy play no part.
        for (int32_t i = 0; i < Count() && !found; ++i) {
            auto* style = static_cast<TLXORTFStyleElement*>(Items(i));
            if (platform::SameText(style->Name(), name)) found = style;
        }
    } else {
        std::string k = platform::LowerCase(name);
        if (!k.empty() && k[0] == '.') k.erase(0, 1);
        const std::string el = platform::LowerCase(element);
        if (!element.empty())
            found = MatchKey(el + "." + k, usedBy, nullptr, false);
        else
            found = MatchKey(k, usedBy, &empty, true);
        // The same pair is tried the other way round. A style of class P is preferred to one
        // without a class, and only the latter search lets the last match win.
        if (!found && !element.empty()) {
            const std::string key = k + "." + el;
            found = MatchKey(key, usedBy, &element, false);
            if (!found) found = MatchKey(key, usedBy, &empty, true);
        }
        // The last attempt keeps the leading dot that was cut from k, which finds a style whose
        // own name begins with a dot, such as ".note".
        if (!found) {
            const std::string key = platform::LowerCase(name);
            found = MatchKey(key, usedBy, &element, false);
            if (!found) found = MatchKey(key, usedBy, &empty, true);
        }
    }
    if (found) {
        FCurrentID = found->FID;
        FCurrentGroup = found->Group;
    } else {
        FCurrentID = 0;
        FCurrentGroup = 0;
        if (FRememberMissing && !name.empty()) FMissing.insert(missingKey);
    }
    return found;
}

TLXOTextStyle* TLXORTFStyleCollection::FindTextStyle(const std::string& name,
                                                     const std::string& element, uint32_t usedBy) {
    TLXORTFStyleElement* style = FindStyle(name, element, usedBy);
    return style ? style->TextStyle() : nullptr;
}

TLXORTFStyleElement* TLXORTFStyleCollection::FindByID(int32_t id) const {
    for (int32_t i = 0; i < Count(); ++i) {
        auto* style = static_cast<TLXORTFStyleElement*>(Items(i));
        if (style->FID == id) return style;
    }
    return nullptr;
}

TLXORTFStyleElement* TLXORTFStyleCollection::FindByName(const std::string& name) const {
    for (int32_t i = 0; i < Count(); ++i) {
        auto* style = static_cast<TLXORTFStyleElement*>(Items(i));
        if (platform::SameText(style->Name(), name)) return style;
    }
    return nullptr;
}

std::string TLXORTFStyleCollection::GetStyleName(int32_t id) const {
    const TLXORTFStyleElement* style = FindByID(id);
    return style ? style->Name() : std::string();
}

int32_t TLXORTFStyleCollection::FindIDByName(const std::string& name) const {
    if (name.empty()) return 0;
    const TLXORTFStyleElement* style = FindByName(name);
    return style ? style->FID : 0;
}

// Compares addresses, not contents: a copy of a style's holder is not recognised and gives 0.
// FindEqual is the search by content.
int32_t TLXORTFStyleCollection::FindIDByTextStyle(const TLXOTextStyle* holder) const {
    if (!holder) return 0;
    for (int32_t i = 0; i < Count(); ++i) {
        auto* style = static_cast<TLXORTFStyleElement*>(Items(i));
        if (style->TextStyle() == holder) return style->FID;
    }
    return 0;
}

TLXORTFStyleElement* TLXORTFStyleCollection::ElementAt(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return static_cast<TLXORTFStyleElement*>(Items(index));
}

// Remembers the position of the last style found, since the same number is often asked for
// repeatedly. The number at that position is checked again before use, because Assign takes the
// cache fields over from another collection. A failed search leaves the cache as it was.
TLXOTextStyle* TLXORTFStyleCollection::GetTextStyle(int32_t id) {
    if (FCacheIndex >= 0 && FCacheID == id && FCacheIndex < Count()) {
        auto* cached = static_cast<TLXORTFStyleElement*>(Items(FCacheIndex));
        if (cached->FID == id) return cached->TextStyle();
    }
    for (int32_t i = 0; i < Count(); ++i) {
        auto* style = static_cast<TLXORTFStyleElement*>(Items(i));
        if (style->FID != id) continue;
        FCacheID = id;
        FCacheIndex = i;
        return style->TextStyle();
    }
    return nullptr;
}

void TLXORTFStyleCollection::ClearStyles(uint32_t mask) {
    // Runs backwards because Delete moves the later styles down; going forwards would skip the
    // style after each deleted one.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        auto* style = static_cast<TLXORTFStyleElement*>(Items(i));
        if (style->FLocked.Contains(TLXORTFStyleElementLockOption::lxoClearDoesNotDelete)) continue;
        if ((style->FUsedBy & mask) == 0) continue;
        Delete(i);
    }
}

// Switching this off also forgets the recorded misses, so that old ones do not hide styles when it
// is switched on again.
void TLXORTFStyleCollection::SetRememberMissing(bool on) {
    FRememberMissing = on;
    if (!on) FMissing.clear();
}

// Fills one slot per level from 0 to high: 8 gives nine slots, -1 none. The first style found for
// a level keeps its slot, and a level without a style stays null. Group 0 accepts every group. The
// pointers still belong to the collection.
void TLXORTFStyleCollection::CollectLevelStyles(int32_t group,
                                                std::vector<TLXORTFStyleElement*>& slots,
                                                int32_t high) {
    slots.assign(static_cast<size_t>(std::max(high + 1, 0)), nullptr);
    for (int32_t i = 0; i < Count(); ++i) {
        auto* style = static_cast<TLXORTFStyleElement*>(Items(i));
        int32_t level = 0;
        if (!style->TextStyle()->FindAttr(AttrCode::NumberLevel, level)) continue;
        if (level < 0 || level > high) continue;
        if (group != 0 && style->TextStyle()->GetAttr(AttrCode::Number_RES1, 0) != group) continue;
        if (!slots[static_cast<size_t>(level)]) slots[static_cast<size_t>(level)] = style;
    }
}

// Tells whether the holder may take style id as its base: 0 yes, 1 no such style, 2 a circle. If A
// (1) is based on B (2), asking for 1 as the base of B walks from A to B, meets the holder and
// answers 2.
int32_t TLXORTFStyleCollection::CheckStyleChain(const TLXOTextStyle* holder, int32_t id) const {
    if (id == 0) return 0;
    const TLXORTFStyleElement* style = FindByID(id);
    if (!style) return 1;
    if (style->TextStyle() == holder) return 2;
    std::vector<const TLXORTFStyleElement*> passed;
    while (style) {
        if (style->TextStyle() == holder) return 2;
        // Catches a circle further up that does not contain the holder; without this test the walk
        // would never end.
        if (std::find(passed.begin(), passed.end(), style) != passed.end()) return 2;
        passed.push_back(style);
        const int32_t base = style->TextStyle()->StyleID();
        if (base <= 0) return 0;
        // A missing style further up just ends the chain and counts as valid; only a missing
        // direct base gives 1.
        style = FindByID(base);
    }
    return 0;
}

// Answers the number the style has in this collection, adding it and its base styles where needed.
// Null gives 0, and a style already in this collection gives its own number.
int32_t TLXORTFStyleCollection::ImportStyle(const TLXORTFStyleElement* style) {
    std::vector<const TLXORTFStyleElement*> passed;
    return ImportVisited(style, passed);
}

int32_t TLXORTFStyleCollection::ImportVisited(const TLXORTFStyleElement* style,
                                              std::vector<const TLXORTFStyleElement*>& passed) {
    if (!style) return 0;
    if (style->Collection() == this) return style->FID;
    // A circular chain in the source is imported without its closing link.
    if (std::find(passed.begin(), passed.end(), style) != passed.end()) return 0;
    passed.push_back(style);
    int32_t baseID = 0;
    const TLXORTFStyleCollection* source = style->StyleCollection();
    const int32_t sourceBase = style->TextStyle()->StyleID();
    // The base goes first, so that its number here is known when the style is linked. A source
    // style based on "Body", number 3 there, is linked to 12 if "Body" has number 12 here.
    if (source && sourceBase > 0 && sourceBase != style->FID)
        baseID = ImportVisited(source->FindByID(sourceBase), passed);
    // A nameless style is never taken for another nameless one.
    if (!style->Name().empty())
        if (TLXORTFStyleElement* same = FindByName(style->Name())) return same->FID;
    TLXORTFStyleElement* made = AddStyle(style->Name(), kAnyUser);
    made->Assign(style);
    // The source's base number has no meaning in this collection, so it is replaced by the number
    // found here, or by 0 if that link would close a circle.
    made->TextStyle()->SetStyleID(CheckStyleChain(made->TextStyle(), baseID) == 0 ? baseID : 0);
    made->FLocked = style->FLocked;
    made->FNumbering = style->FNumbering;
    made->Group = style->Group;
    made->LevelInGroup = style->LevelInGroup;
    if (style->IsDefault()) made->SetIsDefault(true);
    return made->FID;
}

// Fills the list with the sorted names and answers the position to select, or -1. With the three
// special entries and the names "Body" and "Quote", selecting "quote" gives 3 + 1 = 4. Without a
// name to select, the special entries make the answer 0.
int32_t TLXORTFStyleCollection::GetStyleNames(platform::TStrings& strings, bool withSpecial,
                                              const std::string& selectName) const {
    strings.Clear();
    if (withSpecial) {
        strings.Add(GetLXOString(TLXOVCLString::meUndefinedStyle));
        strings.Add(GetLXOString(TLXOVCLString::meEditCurrStyle));
        strings.Add(GetLXOString(TLXOVCLString::meCreateNewStyle));
    }
    std::vector<std::string> names;
    for (int32_t i = 0; i < Count(); ++i) {
        const auto* style = static_cast<const TLXORTFStyleElement*>(Items(i));
        if (!style->Name().empty()) names.push_back(style->Name());
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::AnsiCompareText(a, b) < 0;
    });
    const int32_t first = strings.Count();
    int32_t answer = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (answer < 0 && !selectName.empty() && platform::SameText(names[i], selectName))
            answer = first + static_cast<int32_t>(i);
        strings.Add(names[i]);
    }
    if (answer < 0 && withSpecial && selectName.empty()) answer = 0;
    return answer;
}

// Copies in two passes. The first makes the styles with their original numbers but without links,
// the second sets base and next style once every name can be found.
void TLXORTFStyleCollection::Assign(const platform::TPersistent* source) {
    FMissing.clear();
    const auto* other = dynamic_cast<const TLXORTFStyleCollection*>(source);
    if (!other) {
        TCollection::Assign(source);
        return;
    }
    if (other == this) return;
    platform::Updating(*this, [&] {
        Clear();
        for (int32_t i = 0; i < other->Count(); ++i) {
            const auto* from = static_cast<const TLXORTFStyleElement*>(other->Items(i));
            TLXORTFStyleElement* to = AppendStyle(from->FID);
            to->FLocked = from->FLocked;
            to->FNumbering = from->FNumbering;
            to->Group = from->Group;
            to->LevelInGroup = from->LevelInGroup;
            to->FUsed = from->FUsed;
            to->FUsedBy = from->FUsedBy;
            to->SetName(from->Name());
            to->Assign(from);
            to->TextStyle()->AssignTabs(from->TextStyle());
            to->TextStyle()->SetStyleID(0);
            to->TextStyle()->DeleteAttr(AttrCode::NextStyle);
        }
        for (int32_t i = 0; i < other->Count(); ++i) {
            const auto* from = static_cast<const TLXORTFStyleElement*>(other->Items(i));
            // Position i holds the copy of the source's style i, because the collection was
            // emptied and refilled in the same order.
            auto* to = static_cast<TLXORTFStyleElement*>(Items(i));
            const std::string baseName = other->GetStyleName(from->TextStyle()->StyleID());
            // The base is looked up by name among the copies. A base that is missing or nameless
            // leaves the 0 set in the first pass.
            if (!baseName.empty()) to->TextStyle()->SetStyleID(FindIDByName(baseName));
            to->SetNextStyleName(from->NextStyleName());
        }
        // The counters come last, because Clear has reset them and AppendStyle does not advance
        // FLastID; new styles are numbered on from the source's last number. The source's
        // selection is a pointer to one of its own styles and is not taken over.
        FLastID = other->FLastID;
        FCurrentID = other->FCurrentID;
        FCurrentGroup = other->FCurrentGroup;
        FCacheID = other->FCacheID;
        FCacheIndex = other->FCacheIndex;
        FDefaultID = other->FDefaultID;
        FSelected = nullptr;
    });
}

// ---- Text form ----

std::string TLXORTFStyleCollection::GetStyleSheetText() const {
    using Lock = TLXORTFStyleElementLockOption;
    TLXOStringBuilder sb(kAttrTextCapacity, kAttrTextCodePage);
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        const auto* style = static_cast<const TLXORTFStyleElement*>(Items(i));
        const TLXOTextStyle* holder = style->TextStyle();
        if (dynamic_cast<const TLXORTFNumberingStyle*>(style)) {
            if (style->Group == 0) {
                sb.AddString("NumSty_");
                sb.AddInteger(style->FID);
                sb.AddChar('=');
            } else if (style->Group == 1) {
                sb.AddString("OutSty1_");
                sb.AddInteger(style->FID);
                sb.AddChar('=');
                sb.AddNameValue("LevelInGroup", style->LevelInGroup);
            } else {
                continue;
            }
        } else {
            if (style->Name().empty()) continue;
            sb.AddString(style->Name());
            sb.AddChar('=');
            if (style->IsDefault()) sb.AddNameValue("Default", 1);
            if (style->FLocked.Contains(Lock::lxoClearDoesNotDelete)) sb.AddNameValue("NoClear", 1);
            if (style->FLocked.Contains(Lock::lxoLoadDoesNotOverride))
                sb.AddNameValue("NoOverride", 1);
            // The base is written by name, since numbers can change when the text is read again.
            // It is looked up in the style sheet of the properties object, which need not be this
            // collection.
            const int32_t base = holder->StyleID();
            const TLXORTFStyleElement* baseStyle =
                sheet && base > 0 ? sheet->FindByID(base) : nullptr;
            if (baseStyle && baseStyle->TextStyle() != holder) {
                sb.AddString("Style:");
                AddQuotedAttrText(sb, baseStyle->Name(), true);
                sb.AddChar(';');
            }
            const std::string next = style->NextStyleName();
            if (!next.empty()) {
                sb.AddString("Next:");
                AddQuotedAttrText(sb, next, true);
                sb.AddChar(';');
            }
        }
        sb.AddString(holder->GetAttrText());
        if (i < Count() - 1) sb.AddString("\r\n");
    }
    return sb.GetString();
}

// Without merge the collection is emptied first and paragraphs are renumbered afterwards. With
// merge a style that is found keeps its number, loses its old attributes and gains the usedBy
// bits.
void TLXORTFStyleCollection::SetStyleSheetText(const std::string& text, bool merge,
                                               uint32_t usedBy) {
    platform::TStringList lines;
    lines.SetText(text);
    std::vector<std::pair<std::string, int32_t>> oldStyles;
    auto readLines = [&] {
        if (!merge) {
            // Names and numbers are saved before Clear destroys the styles, because the paragraphs
            // still hold the old numbers and TranslateParagraphStyles has to map them by name.
            for (int32_t i = 0; i < Count(); ++i) {
                const auto* style = static_cast<const TLXORTFStyleElement*>(Items(i));
                oldStyles.emplace_back(style->Name(), style->FID);
            }
            Clear();
        }
        for (int32_t i = 0; i < lines.Count(); ++i) {
            const std::string line = lines.Strings(i);
            // Only the first "=" separates, so later ones belong to the attributes. A line without
            // one, such as an empty line, is skipped.
            const size_t p = line.find('=');
            if (p == std::string::npos) continue;
            const std::string name = line.substr(0, p);
            TLXORTFStyleElement* style = merge ? FindStyle(name, std::string(), kAnyUser) : nullptr;
            if (style) {
                style->TextStyle()->ClearAttrs();
                style->FUsedBy |= usedBy;
            } else {
                style = AddStyle(name, usedBy);
            }
            const std::string before = style->Name();
            style->TextStyle()->ReadAttrStringEx(style, line.substr(p + 1), false, false);
            // A name item renamed the holder: the look-up key follows.
            if (style->Name() != before) style->SetName(style->Name());
        }
    };
    // A line the collection refuses ends the reading; what was read before
    // it is finished all the same.
    try {
        platform::Updating(*this, readLines);
    } catch (...) {
        FinishReading(merge, oldStyles);
        throw;
    }
    FinishReading(merge, oldStyles);
}

void TLXORTFStyleCollection::FinishReading(
    bool merge, const std::vector<std::pair<std::string, int32_t>>& oldStyles) {
    // Base styles by name, now that every line is in; a circle is refused.
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    // Every link is set before any is checked, since a circle may be closed only by the last one.
    // The pending name is removed whether or not a style was found for it.
    for (int32_t i = 0; i < Count(); ++i) {
        TLXOTextStyle* holder = static_cast<TLXORTFStyleElement*>(Items(i))->TextStyle();
        std::u16string pending;
        if (holder->GetAttrString(AttrCode::UnresolvedStyle, pending)) {
            TLXORTFStyleElement* base =
                sheet ? sheet->FindStyle(Narrow(pending), std::string(), kAnyUser) : nullptr;
            if (base) holder->SetStyleID(base->FID);
            holder->DeleteAttr(AttrCode::UnresolvedStyle);
        }
    }
    // Drops a base that does not exist or leads into a circle. If A and B are based on each other,
    // A is checked first and loses its base; B then passes and keeps A. Without a style sheet
    // every base is dropped.
    for (int32_t i = 0; i < Count(); ++i) {
        TLXOTextStyle* holder = static_cast<TLXORTFStyleElement*>(Items(i))->TextStyle();
        if (holder->StyleID() != 0 && (!sheet || sheet->CheckStyleChain(holder, holder->StyleID())))
            holder->SetStyleID(0);
    }
    if (!FProps) return;
    // Paragraph numbers need translating only when the styles were replaced. Merging does not
    // renumber existing styles, and a numbering collection is left out.
    if (!merge && !NumberingCollection()) TranslateParagraphStyles(oldStyles);
    FProps->NotifyAllDocuments();
}

// Maps each paragraph from its old style number to the style that now has the same name. If
// "Quote" was 7 and is now 2, paragraphs with 7 get 2. A number missing from oldStyles, or a name
// no longer present, gives 0.
void TLXORTFStyleCollection::TranslateParagraphStyles(
    const std::vector<std::pair<std::string, int32_t>>& oldStyles) {
    for (int32_t d = 0; d < FProps->DocumentCount(); ++d) {
        TLXORTFDataCollection* doc = FProps->Documents(d);
        if (!doc) continue;
        for (int32_t b = 0; b < doc->Count(); ++b) {
            int32_t lastOld = 0;
            int32_t lastNew = 0;
            bool known = false;
            for (TParagraph* par = doc->Blocks(b)->FirstPar; par; par = par->NextPar()) {
                const int32_t old = par->StyleID();
                if (old == 0) continue;
                // Neighbouring paragraphs often share a style, so the two searches are repeated
                // only when the old number changes.
                if (!known || old != lastOld) {
                    lastOld = old;
                    lastNew = 0;
                    for (const auto& [name, id] : oldStyles)
                        if (id == old) {
                            lastNew = FindIDByName(name);
                            break;
                        }
                    known = true;
                }
                par->SetStyleID(lastNew);
            }
        }
    }
}

}  // namespace richtext
