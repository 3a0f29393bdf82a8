// Numbering styles: number and bullet kinds kept as holder attributes, the
// choice of the style a paragraph is numbered with, and the default styles.
#include "richtext/model/numbering.h"

#include <algorithm>

#include "platform/graphics/graphics.h"
#include "platform/system/sysutils.h"
#include "richtext/model/docprops.h"
#include "richtext/model/helpers.h"
#include "richtext/model/startup.h"

namespace richtext {

namespace {

// Both constants are masks for the NumberFLAGS attribute, not bit positions: 2 is the mask with
// binary 10, and 2048 is 1 << 11.
constexpr int32_t kUsePrevBit = 2;
constexpr int32_t kNoNumberBit = 2048;
// The largest size in points whose hundredths fit the 24-bit attribute value.
constexpr int32_t kMaxPoints = 0x7FFFFF / 100;

// Inside a NumberTEXT template the character codes 0 to 9 mark the places of level numbers. They
// are codes, not printed digits: the digit '1' has code 49 and counts as ordinary text.
bool IsLevelPlaceholder(char16_t c) {
    return c <= 9;
}

// The NumberTEXT string; false when the holder has none (or an empty one).
bool LevelTemplate(const TLXOTextStyle* holder, std::u16string& text) {
    // An empty template is treated like a missing one, so TextB and TextA then fall back to their
    // own attributes.
    return holder->GetAttrString(AttrCode::NumberTEXT, text) && !text.empty();
}

std::string StringAttr(const TLXOTextStyle* holder, uint8_t code) {
    std::u16string text;
    holder->GetAttrString(code, text);
    return WideToAnsi(0, text);
}

// An empty text deletes the attribute instead of storing an empty string, so a text set to nothing
// leaves the holder like one that never had it. FindEqual compares holder attributes, where such a
// difference could matter.
void SetStringAttr(TLXOTextStyle* holder, uint8_t code, const std::string& text) {
    if (text.empty())
        holder->DeleteAttr(code);
    else
        holder->SetAttrString(code, AnsiToWide(0, text));
}

// The order is that in which CreateDefaultStyles makes the simple styles, and the table is also
// what NumberModeToStyle searches. A new kind needs an entry here as well as a case in
// NumberStyleToMode, or its mode reads back as lxo_none.
constexpr TLXONumberStyle kKinds[] = {
    TLXONumberStyle::lxo_bullet, TLXONumberStyle::lxo_circle,  TLXONumberStyle::lxo_1,
    TLXONumberStyle::lxo_lg_i,   TLXONumberStyle::lxo_i,       TLXONumberStyle::lxo_lg_a,
    TLXONumberStyle::lxo_a,      TLXONumberStyle::lxo_1st,     TLXONumberStyle::lxo_One,
    TLXONumberStyle::lxo_First,  TLXONumberStyle::lxo_unicode, TLXONumberStyle::lxo_char,
    TLXONumberStyle::lxo_01,
};

}  // namespace

// The stored modes differ from the enumerator values: lxo_1 is enumerator 3 but mode 1, and
// lxo_bullet is enumerator 1 but mode 24. Each kind must keep a mode of its own, because
// NumberModeToStyle inverts this mapping by search.
int32_t NumberStyleToMode(TLXONumberStyle style) {
    switch (style) {
        case TLXONumberStyle::lxo_none:
            return 0;
        case TLXONumberStyle::lxo_bullet:
            return 24;
        case TLXONumberStyle::lxo_circle:
            return 19;
        case TLXONumberStyle::lxo_1:
            return 1;
        case TLXONumberStyle::lxo_lg_i:
            return 2;
        case TLXONumberStyle::lxo_i:
            return 3;
        case TLXONumberStyle::lxo_lg_a:
            return 4;
        case TLXONumberStyle::lxo_a:
            return 5;
        case TLXONumberStyle::lxo_1st:
            return 6;
        case TLXONumberStyle::lxo_One:
            return 7;
        case TLXONumberStyle::lxo_First:
            return 8;
        case TLXONumberStyle::lxo_unicode:
            return 15;
        case TLXONumberStyle::lxo_char:
            return 16;
        case TLXONumberStyle::lxo_01:
            return 23;
    }
    // Reached only for a value outside the enumeration, for example one cast from an integer; it
    // counts as no numbering.
    return 0;
}

// Runs the forward mapping over kKinds until a mode matches, so the two directions cannot
// disagree. Mode 23 gives lxo_01, while mode 9, which no kind uses, gives lxo_none.
TLXONumberStyle NumberModeToStyle(int32_t mode) {
    for (TLXONumberStyle kind : kKinds)
        if (NumberStyleToMode(kind) == mode) return kind;
    return TLXONumberStyle::lxo_none;
}

// ---- Numbering style ----

const platform::TCollectionItemClass& TLXORTFNumberingStyle::NumberingClass() {
    // A function-local static is built on the first call, so ElementClass() is called then and not
    // during static initialisation, and the reference returned stays valid afterwards.
    static const platform::TCollectionItemClass kClass(
        "TLXORTFNumberingStyle", &ElementClass(),
        platform::MakeFactory<TLXORTFNumberingStyle, platform::TCollectionItem,
                              platform::TCollection*>());
    return kClass;
}

// With a template of "(", code 0, ")", this gives "(" and TextA gives ")". With several
// placeholders, such as code 0, ".", code 1, ")", the text between them belongs to neither: TextB
// is empty and TextA is ")".
std::string TLXORTFNumberingStyle::TextB() const {
    std::u16string text;
    if (!LevelTemplate(FTextStyle.get(), text))
        return StringAttr(FTextStyle.get(), AttrCode::NumberTEXTB);
    const auto first = std::find_if(text.begin(), text.end(), IsLevelPlaceholder);
    // A template without a placeholder belongs wholly to TextA. Returning it here too would make
    // GetNumberString show it twice.
    if (first == text.end()) return std::string();
    return WideToAnsi(0, std::u16string(text.begin(), first));
}

// Only NumberTEXTB changes. A non-empty NumberTEXT in the holder still takes precedence when the
// text is read back.
void TLXORTFNumberingStyle::SetTextB(const std::string& text) {
    SetStringAttr(FTextStyle.get(), AttrCode::NumberTEXTB, text);
}

std::string TLXORTFNumberingStyle::TextA() const {
    std::u16string text;
    if (!LevelTemplate(FTextStyle.get(), text))
        return StringAttr(FTextStyle.get(), AttrCode::NumberTEXTA);
    const auto last = std::find_if(text.rbegin(), text.rend(), IsLevelPlaceholder);
    if (last == text.rend()) return WideToAnsi(0, text);
    // The base of a reverse iterator points one element past the one found, so the placeholder
    // itself is left out. In "(", code 0, ")", the placeholder is at index 1 and the copy starts
    // at index 2.
    return WideToAnsi(0, std::u16string(last.base(), text.end()));
}

void TLXORTFNumberingStyle::SetTextA(const std::string& text) {
    SetStringAttr(FTextStyle.get(), AttrCode::NumberTEXTA, text);
}

std::string TLXORTFNumberingStyle::Font() const {
    return FTextStyle->GetFontName();
}

void TLXORTFNumberingStyle::SetFont(const std::string& name) {
    FTextStyle->SetFontName(name);
}

// The division drops fractions of a point: a stored 1050 reads as 10. A result of 0 also stands
// for a holder without a size, which DrawTo relies on.
int32_t TLXORTFNumberingStyle::Size() const {
    return FTextStyle->GetAttr(AttrCode::CharFontSize, 0) / 100;
}

// The clamp comes before the multiplication so that the product neither overflows nor leaves the
// attribute's range. The limit is 8388607 / 100 = 83886 points, so a request for 100000 stores
// 8388600.
void TLXORTFNumberingStyle::SetSize(int32_t points) {
    FTextStyle->SetAttr(AttrCode::CharFontSize, std::clamp(points, -kMaxPoints, kMaxPoints) * 100);
}

TLXONumberStyle TLXORTFNumberingStyle::Style() const {
    int32_t mode = 0;
    if (!FTextStyle->FindAttr(AttrCode::NumberMode, mode)) return TLXONumberStyle::lxo_none;
    return NumberModeToStyle(mode);
}

// No numbering is kept as the absence of NumberMode, not as a stored 0; Style() reads a missing
// attribute back as lxo_none.
void TLXORTFNumberingStyle::SetStyle(TLXONumberStyle style) {
    if (style == TLXONumberStyle::lxo_none)
        FTextStyle->DeleteAttr(AttrCode::NumberMode);
    else
        FTextStyle->SetAttr(AttrCode::NumberMode, NumberStyleToMode(style));
}

int32_t TLXORTFNumberingStyle::Indent() const {
    return FTextStyle->GetAttr(AttrCode::NumberINDENT, 0);
}

void TLXORTFNumberingStyle::SetIndent(int32_t twips) {
    FTextStyle->SetAttr(AttrCode::NumberINDENT, twips);
}

int32_t TLXORTFNumberingStyle::IndentLeft() const {
    return FTextStyle->GetAttr(AttrCode::IndentLeft, 0);
}

void TLXORTFNumberingStyle::SetIndentLeft(int32_t twips) {
    FTextStyle->SetAttr(AttrCode::IndentLeft, twips);
}

int32_t TLXORTFNumberingStyle::IndentFirst() const {
    return FTextStyle->GetAttr(AttrCode::IndentFirst, 0);
}

void TLXORTFNumberingStyle::SetIndentFirst(int32_t twips) {
    FTextStyle->SetAttr(AttrCode::IndentFirst, twips);
}

bool TLXORTFNumberingStyle::UsePrev() const {
    return FTextStyle->TestAttrBits(AttrCode::NumberFLAGS, kUsePrevBit) == 1;
}

// Changes a single bit, since NumberFLAGS also holds the no-number bit that NumberStyleOf tests.
void TLXORTFNumberingStyle::SetUsePrev(bool on) {
    if (on)
        FTextStyle->SetAttrBits(AttrCode::NumberFLAGS, kUsePrevBit);
    else
        FTextStyle->ClearAttrBits(AttrCode::NumberFLAGS, kUsePrevBit);
}

// Passes the stored mode on directly instead of going through Style(), so a mode that has no
// TLXONumberStyle still reaches NumberToText unchanged. A missing mode is passed as 0.
std::string TLXORTFNumberingStyle::GetNumberString(int32_t number) const {
    return TextB() + NumberToText(number, FTextStyle->GetAttr(AttrCode::NumberMode, 0)) + TextA();
}

// Changes the canvas font and does not restore it. A style without a font name or size draws with
// what the canvas already has, so the caller's font shows through.
void TLXORTFNumberingStyle::DrawTo(platform::TCanvas& canvas, int32_t number, int32_t x, int32_t y,
                                   int32_t /*unused*/) {
    const std::string font = Font();
    if (!font.empty()) canvas.Font().SetName(font);
    if (const int32_t size = Size(); size != 0) canvas.Font().SetSize(size);
    int32_t color = 0;
    // The CharColor value has to be turned into a colour by the document properties; a holder
    // without properties therefore gets the window-text colour even when the attribute is set.
    TLXORTFProps* props = FTextStyle->Props();
    if (props && FTextStyle->FindAttr(AttrCode::CharColor, color))
        canvas.Font().SetColor(props->GetColor(color));
    else
        canvas.Font().SetColor(platform::clWindowText);
    canvas.TextOut(x, y, AnsiToWide(0, GetNumberString(number)));
}

// ---- Numbering-style collection ----

TLXORTFNumberStyleCollection::TLXORTFNumberStyleCollection(TLXORTFProps* props)
    : TLXORTFStyleCollection(props, TLXORTFNumberingStyle::NumberingClass()) {}

// The styles are removed here, while FLevels and this class's override of StyleGone still exist;
// once this body ends, virtual calls would reach only the base class. Exceptions are swallowed
// because one leaving a destructor would end the program.
TLXORTFNumberStyleCollection::~TLXORTFNumberStyleCollection() {
    try {
        TCollection::Clear();
    } catch (...) {
    }
}

// Clears each slot that points at the style, so GetLevelStyle answers nil for that level instead
// of a dangling pointer.
void TLXORTFNumberStyleCollection::StyleGone(const TLXORTFStyleElement* style) {
    TLXORTFStyleCollection::StyleGone(style);
    for (TLXORTFNumberingStyle*& level : FLevels)
        if (level == style) level = nullptr;
}

// Takes the empty-name path of AddStyle. Callers use the result unchecked, so the items this
// collection makes must stay TLXORTFNumberingStyle objects.
TLXORTFNumberingStyle* TLXORTFNumberStyleCollection::AddNameless() {
    return dynamic_cast<TLXORTFNumberingStyle*>(AddStyle(std::string(), kAnyUser));
}

// "NumSty_12" leads to ID 12 in group 0, and "OutSty1_4" to ID 4 in group 1. The prefixes are
// compared with regard to case.
TLXORTFStyleElement* TLXORTFNumberStyleCollection::AddStyle(const std::string& name,
                                                            uint32_t usedBy) {
    ClearMissing();
    if (name.empty()) return AppendNumbered(usedBy);
    static const std::string kSimple = "NumSty_";
    static const std::string kOutline = "OutSty1_";
    int32_t id = 0;
    int32_t group = 0;
    if (name.compare(0, kSimple.size(), kSimple) == 0) {
        // At most 20 characters after the prefix are read. A suffix that is no number gives -1,
        // which skips the look-up below and goes straight to AppendStyle.
        id = platform::StrToIntDef(std::string_view(name).substr(kSimple.size(), 20), -1);
    } else if (name.compare(0, kOutline.size(), kOutline) == 0) {
        id = platform::StrToIntDef(std::string_view(name).substr(kOutline.size(), 20), -1);
        group = 1;
    } else {
        throw platform::Exception("Numberstyle name does not start with NumSty_");
    }
    TLXORTFStyleElement* style = id > 0 ? FindByID(id) : nullptr;
    if (!style) {
        style = AppendStyle(id);
        FSelected = style;
    }
    // Also applies to a style that was found: asking for "OutSty1_5" moves an existing style with
    // ID 5 from group 0 to group 1. Only a newly made style becomes the selected one.
    style->Group = group;
    SetElementUsedBy(style, usedBy);
    return style;
}

TLXORTFStyleElement* TLXORTFNumberStyleCollection::FindEqual(const TLXORTFStyleElement* style) {
    if (!dynamic_cast<const TLXORTFNumberingStyle*>(style))
        return TLXORTFStyleCollection::FindEqual(style);
    for (int32_t i = 0; i < Count(); ++i) {
        auto* other = dynamic_cast<TLXORTFNumberingStyle*>(Items(i));
        // The style asked about may itself be in this collection and would otherwise be found as
        // its own equal.
        if (!other || other == style) continue;
        if (other->Group == style->Group && other->LevelInGroup == style->LevelInGroup &&
            platform::SameText(other->Name(), style->Name()) &&
            other->TextStyle()->AttrsEqual(style->TextStyle()) &&
            other->TextStyle()->TabsEqual(style->TextStyle()))
            return other;
    }
    return nullptr;
}

// Reads the table as CollectOutlineGroup last filled it, so a level that group lacked, or whose
// style has since gone, gives nil. Call CollectOutlineGroup first.
TLXORTFNumberingStyle* TLXORTFNumberStyleCollection::GetLevelStyle(int32_t level) const {
    if (level < 1 || level > kLevels) return nullptr;
    return FLevels[static_cast<size_t>(level - 1)];
}

// An ID of 0 or less skips the search and always appends. A style that is found leaves the
// selection as it was.
TLXORTFNumberingStyle* TLXORTFNumberStyleCollection::FindOrCreateByID(int32_t id) {
    if (id > 0)
        if (auto* found = dynamic_cast<TLXORTFNumberingStyle*>(FindByID(id))) return found;
    auto* made = dynamic_cast<TLXORTFNumberingStyle*>(AppendStyle(id));
    FSelected = made;
    return made;
}

int32_t TLXORTFNumberStyleCollection::FindOrAddNumberStyle(TLXONumberStyle style,
                                                           const std::string& textB,
                                                           const std::string& textA,
                                                           const std::string& font, int32_t group,
                                                           int32_t levelInGroup, bool usePrev,
                                                           int32_t indent, int32_t size) {
    for (int32_t i = 0; i < Count(); ++i) {
        const auto* s = dynamic_cast<const TLXORTFNumberingStyle*>(Items(i));
        if (!s || s->Style() != style || s->UsePrev() != usePrev || s->Group != group ||
            s->LevelInGroup != levelInGroup)
            continue;
        // An indent or size of 0 or less means "do not care": a request with indent 0 accepts a
        // style indented by 360, and a style made for that request gets no indent set.
        if (indent > 0 && s->Indent() != indent) continue;
        if (size > 0 && s->Size() != size) continue;
        if (s->TextA() != textA || s->TextB() != textB) continue;
        if (!platform::SameText(s->Font(), font)) continue;
        return s->ID();
    }
    TLXORTFNumberingStyle* made = AddNameless();
    made->SetStyle(style);
    made->SetTextB(textB);
    made->SetTextA(textA);
    made->SetFont(font);
    made->Group = group;
    made->LevelInGroup = levelInGroup;
    made->SetUsePrev(usePrev);
    if (indent > 0) made->SetIndent(indent);
    if (size > 0) made->SetSize(size);
    return made->ID();
}

TLXORTFNumberingStyle* TLXORTFNumberStyleCollection::FindOrAddOutlineStyle(int32_t group,
                                                                           int32_t level) {
    // Done before the search, so that the search and a new style use the same level: 0 and 12 both
    // become 9.
    if (level < 1 || level > kLevels) level = kLevels;
    if (group <= 0) return nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        auto* s = dynamic_cast<TLXORTFNumberingStyle*>(Items(i));
        if (s && s->Group == group && s->LevelInGroup == level) return s;
    }
    TLXORTFNumberingStyle* made = AddNameless();
    made->Group = group;
    made->LevelInGroup = level;
    // The level is kept twice: LevelInGroup is what the searches here compare, and NumberLevel
    // puts it among the holder's own attributes.
    made->TextStyle()->SetAttr(AttrCode::NumberLevel, level);
    return made;
}

TLXORTFNumberingStyle* TLXORTFNumberStyleCollection::NumberStyleOf(TLXOTextStyle* holder,
                                                                   int32_t& level, bool& noNumber) {
    level = 0;
    noNumber = false;
    if (!holder) return nullptr;
    int32_t reference = 0;
    // A named style's NumberStyle wins over the holder's own, but the holder's own level wins over
    // the named style's. With a named style of reference 5, level 2 and a holder of level 3, the
    // result is reference 5 at level 3.
    TLXOTextStyle* named = holder->GetNamedStyle();
    if (named && named->FindAttr(AttrCode::NumberStyle, reference)) {
        if (!holder->FindAttr(AttrCode::NumberLevel, level))
            level = named->GetAttr(AttrCode::NumberLevel, 0);
    } else if (holder->FindAttr(AttrCode::NumberStyle, reference)) {
        level = holder->GetAttrInherited(AttrCode::NumberLevel, 0);
    } else {
        reference = 0;
    }
    // Read before the early return below, so the caller learns of the flag even when no numbering
    // style applies. Negative references stop there too; the outline meaning FindNumberingStyle
    // gives them is for direct callers.
    noNumber = holder->TestAttrBits(AttrCode::NumberFLAGS, kNoNumberBit) == 1;
    if (reference <= 0) return nullptr;
    return FindNumberingStyle(reference, level);
}

// The first pass finds the group the reference belongs to, the second the member with the wanted
// level. With ID 20 at level 1 and ID 21 at level 2, both in group 1, reference 20 and level 2
// give ID 21. For level 0, or a reference in group 0, the group stays 0 and the ID alone decides.
// A group without the wanted level gives nil.
TLXORTFNumberingStyle* TLXORTFNumberStyleCollection::FindNumberingStyle(int32_t reference,
                                                                        int32_t level) {
    int32_t group = 0;
    if (level > 0) {
        for (int32_t i = 0; i < Count(); ++i) {
            const auto* s = static_cast<const TLXORTFStyleElement*>(Items(i));
            if (reference < 0 ? s->Group == 1 : s->ID() == reference) {
                group = s->Group;
                break;
            }
        }
    }
    for (int32_t i = 0; i < Count(); ++i) {
        auto* s = dynamic_cast<TLXORTFNumberingStyle*>(Items(i));
        if (!s) continue;
        const bool belongs = (group != 0 && s->Group == group) || s->ID() == reference;
        if (belongs && (group == 0 || s->LevelInGroup == level)) return s;
    }
    return nullptr;
}

void TLXORTFNumberStyleCollection::ClearUnlocked() {
    platform::Updating(*this, [&] {
        // Runs backwards because Delete shifts the later items down; the indices still to be
        // visited stay valid.
        for (int32_t i = Count() - 1; i >= 0; --i) {
            const auto* s = static_cast<const TLXORTFStyleElement*>(Items(i));
            if (!s->Locked().Contains(TLXORTFStyleElementLockOption::lxoClearDoesNotDelete))
                Delete(i);
        }
    });
}

int32_t TLXORTFNumberStyleCollection::CollectOutlineGroup(int32_t group) {
    // Emptied first so that no level of a previously collected group remains where this group has
    // none.
    FLevels.fill(nullptr);
    int32_t found = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        auto* s = dynamic_cast<TLXORTFNumberingStyle*>(Items(i));
        if (!s || s->Group != group || s->LevelInGroup < 1 || s->LevelInGroup > kLevels) continue;
        TLXORTFNumberingStyle*& slot = FLevels[static_cast<size_t>(s->LevelInGroup - 1)];
        // The first style of a level in collection order keeps the slot. Duplicates are not
        // counted, so the result is the number of filled slots, 0 to 9.
        if (slot) continue;
        slot = s;
        s->LevelText.clear();
        ++found;
    }
    return found;
}

void TLXORTFNumberStyleCollection::CreateDefaultStyles(bool onlyIfEmpty) {
    platform::Updating(*this, [&] {
        ClearUnlocked();
        // Leaves only the lambda, but nothing follows it in the method. Styles still present at
        // this point are those locked against clearing.
        if (onlyIfEmpty && Count() > 0) return;
        const int32_t indent = kNumberingIndent < 0 ? -kNumberingIndent : kNumberingIndent;
        for (TLXONumberStyle kind : kKinds) {
            const int32_t number = static_cast<int32_t>(kind);
            // The enumerator value serves as the ID, so lxo_1 becomes style 3. A locked style that
            // already has the ID is kept and not replaced.
            if (FindNumberingStyle(number, 0)) continue;
            TLXORTFNumberingStyle* s = AddNameless();
            SetElementID(s, number);
            s->SetStyle(kind);
            s->SetIndent(kNumberingIndent);
            switch (s->Style()) {
                case TLXONumberStyle::lxo_bullet:
                    s->SetTextB(std::string(1, static_cast<char>(kBulletChar)));
                    s->SetTextA(std::string());
                    s->SetFont(kBulletFont);
                    break;
                case TLXONumberStyle::lxo_1:
                case TLXONumberStyle::lxo_lg_i:
                case TLXONumberStyle::lxo_i:
                    s->SetTextA(".");
                    s->SetTextB(std::string());
                    break;
                case TLXONumberStyle::lxo_lg_a:
                case TLXONumberStyle::lxo_a:
                    s->SetTextA(")");
                    s->SetTextB(std::string());
                    break;
                default:
                    break;
            }
        }
        struct Bullet {
            char Text;
            const char* Font;
        };
        // Codes above 127 need the cast: where char is signed they do not fit it, and the braces
        // would reject the narrowing.
        static const Bullet kBullets[] = {
            {'p', "Wingdings"},
            {'n', "Wingdings"},
            {'v', "Wingdings"},
            {static_cast<char>(159), "Wingdings"},
            {static_cast<char>(183), "Symbol"},
            {static_cast<char>(167), "Wingdings"},
        };
        for (const Bullet& b : kBullets) {
            TLXORTFNumberingStyle* s = AddNameless();
            s->SetStyle(TLXONumberStyle::lxo_bullet);
            s->SetIndent(indent);
            s->SetTextA(std::string());
            s->SetTextB(std::string(1, b.Text));
            s->SetFont(b.Font);
        }
        // Both a test and a refill of the level table. A single surviving outline style is enough
        // to keep all nine defaults from being added. When none is found, the table stays empty,
        // and the levels made below enter it only with the next CollectOutlineGroup(1).
        if (CollectOutlineGroup(1) != 0) return;
        struct Level {
            TLXONumberStyle Kind;
            const char* TextB;
            const char* TextA;
        };
        static const Level kOutline[kLevels] = {
            {TLXONumberStyle::lxo_lg_i, "", "."}, {TLXONumberStyle::lxo_lg_a, "", "."},
            {TLXONumberStyle::lxo_1, "", "."},    {TLXONumberStyle::lxo_a, "", ")"},
            {TLXONumberStyle::lxo_i, "(", ")"},   {TLXONumberStyle::lxo_a, "(", ")"},
            {TLXONumberStyle::lxo_1, "(", ")"},   {TLXONumberStyle::lxo_1, "(", ")"},
            {TLXONumberStyle::lxo_1, "(", ")"},
        };
        // Levels count from 1 and the table from 0: level 5 takes entry 4, lxo_i between "(" and
        // ")".
        for (int32_t level = 1; level <= kLevels; ++level) {
            const Level& l = kOutline[level - 1];
            TLXORTFNumberingStyle* s = AddNameless();
            s->Group = 1;
            s->LevelInGroup = level;
            s->SetIndent(indent);
            s->SetStyle(l.Kind);
            s->SetTextB(l.TextB);
            s->SetTextA(l.TextA);
        }
    });
}

}  // namespace richtext
