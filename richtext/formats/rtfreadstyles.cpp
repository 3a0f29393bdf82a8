// The RTF style sheet, list and override tables and old-style paragraph
// numbering: entries become document styles and numbering styles, and the
// words that name them ("\s", "\cs", "\ls", "\ilvl", "\pnlvl") reach
// paragraphs and characters through them.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"

namespace richtext {

namespace {

namespace Act {
constexpr int32_t Style = 500, CharStyle = 501, Additive = 505, BasedOn = 506, Next = 507;
constexpr int32_t Hidden = 508, AutoUpdate = 510, Default = 585;
constexpr int32_t ListId = 512, ListRestart = 516, StartAt = 518, NumberFormat = 519;
constexpr int32_t LevelAlign = 520, LevelOld = 521, LevelPrev = 522, LevelPrevSpace = 523;
constexpr int32_t LevelIndent = 524, LevelSpace = 525, LevelFollow = 526, LevelLegal = 527;
constexpr int32_t LevelNoRestart = 528, Override = 531, Level = 532;
constexpr int32_t PnLevel = 533, PnKind = 534, PnIndent = 535, PnFont = 536, PnSize = 537;
constexpr int32_t PnFlags = 538, PnStart = 539, PnContinue = 540;
}  // namespace Act

// Load-flag bits of the style sheet and numbering.
constexpr uint32_t kLoadNoStyleSheet = 1u << 11;
constexpr uint32_t kLoadStylesUnmapped = 1u << 14;
constexpr uint32_t kLoadNoLists = 1u << 15;
constexpr uint32_t kLoadNoPnSecLevels = 1u << 16;
constexpr uint32_t kLoadNoOldNumbering = 1u << 17;
constexpr uint32_t kLoadKeepListText = 1u << 18;
constexpr uint32_t kLoadNoCharStyles = 1u << 20;

constexpr int32_t kMaxLevel = 9;
constexpr int32_t kBodyLevel = 10;

// The numbering style of an old-style kind.
TLXONumberStyle PnKindStyle(int32_t kind) {
    switch (kind) {
        case 24:
            return TLXONumberStyle::lxo_bullet;
        case 1:
            return TLXONumberStyle::lxo_1;
        case 2:
            return TLXONumberStyle::lxo_lg_i;
        case 3:
            return TLXONumberStyle::lxo_i;
        case 4:
            return TLXONumberStyle::lxo_lg_a;
        case 5:
            return TLXONumberStyle::lxo_a;
        case 6:
            return TLXONumberStyle::lxo_1st;
        case 7:
            return TLXONumberStyle::lxo_One;
        case 8:
            return TLXONumberStyle::lxo_First;
        case 15:
            return TLXONumberStyle::lxo_unicode;
        case 16:
            return TLXONumberStyle::lxo_char;
        case 19:
            return TLXONumberStyle::lxo_circle;
        case 23:
            return TLXONumberStyle::lxo_01;
        default:
            return TLXONumberStyle::lxo_none;
    }
}

// The collected text of a name: without a trailing ";", trimmed.
std::string EntryName(const std::string& text) {
    std::string name = text;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (!name.empty() && name.back() == ';') name.pop_back();
    return platform::Trim(name);
}

}  // namespace

// ---- The style sheet reader ----

TLXOTextStyle* TLXORTFReadStyleSheet::AddEntry() {
    auto entry = std::make_unique<TLXORTFReadStyle>();
    entry->Style = std::make_unique<TLXOTextStyle>(FProps);
    TLXOTextStyle* style = entry->Style.get();
    FEntries.push_back(std::move(entry));
    return style;
}

TLXORTFReadStyle* TLXORTFReadStyleSheet::Entry(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return FEntries[static_cast<size_t>(index)].get();
}

void TLXORTFReadStyleSheet::SetNumber(int32_t index, int32_t number) {
    TLXORTFReadStyle* entry = Entry(index);
    if (!entry || entry->Number == number) return;
    const int32_t old = entry->Number;
    entry->Number = number;
    // The map keeps the first entry carrying each number.
    auto it = FByNumber.find(old);
    if (it != FByNumber.end() && it->second == index) {
        FByNumber.erase(it);
        for (int32_t i = index + 1; i < Count(); ++i)
            if (FEntries[static_cast<size_t>(i)]->Number == old) {
                FByNumber.emplace(old, i);
                break;
            }
    }
    auto at = FByNumber.find(number);
    if (at == FByNumber.end() || at->second > index) FByNumber[number] = index;
}

int32_t TLXORTFReadStyleSheet::IndexOf(int32_t number) const {
    auto it = FByNumber.find(number);
    if (it != FByNumber.end()) return it->second;
    return number >= 0 && number < Count() ? number : -1;
}

std::string TLXORTFReadStyleSheet::GetEntryName(int32_t number) const {
    const TLXORTFReadStyle* entry = Entry(IndexOf(number));
    return entry ? entry->Name : std::string();
}

int32_t TLXORTFReadStyleSheet::MapStyle(int32_t number) {
    TLXORTFReadStyle* entry = Entry(IndexOf(number));
    if (!entry || !entry->Style) return 0;
    if (entry->DocStyleId != 0) return entry->DocStyleId;
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    if (!sheet) return 0;
    TLXORTFStyleElement* element = nullptr;
    if (LoadFlags & kLoadNoStyleOverwrite) {
        element = sheet->FindStyle(entry->Name, std::string(), TLXORTFStyleCollection::kAnyUser);
        if (!element && (LoadFlags & kLoadCreateNoStyles)) return 0;
    }
    if (!element) {
        element = sheet->AddStyle(entry->Name, TLXORTFStyleCollection::kAnyUser);
        if (!element) return 0;
        element->TextStyle()->AssignAttrs(entry->Style.get());
    }
    entry->DocStyleId = element->ID();
    entry->Element = element;
    FByDocStyle.emplace(entry->DocStyleId, IndexOf(number));
    return entry->DocStyleId;
}

void TLXORTFReadStyleSheet::MapPending() {
    // Entries offered before answer the same again (mapped, or refused
    // while no style is made), so each is offered once.
    for (; FMappedUpTo < Count(); ++FMappedUpTo)
        MapStyle(FEntries[static_cast<size_t>(FMappedUpTo)]->Number);
}

const TLXOTextStyle* TLXORTFReadStyleSheet::FileStyleOf(int32_t docStyleId) const {
    auto it = FByDocStyle.find(docStyleId);
    if (it == FByDocStyle.end()) return nullptr;
    const TLXORTFReadStyle* entry = Entry(it->second);
    return entry ? entry->Style.get() : nullptr;
}

void TLXORTFReadStyleSheet::Clear() {
    FEntries.clear();
    FByNumber.clear();
    FByDocStyle.clear();
    FMappedUpTo = 0;
}

// ---- Lists ----

bool TLXORTFReadList::AddLevel() {
    if (LevelCount >= kMaxLevels) return false;
    Levels[static_cast<size_t>(LevelCount)] = std::make_unique<TLXOTextStyle>(FProps);
    ++LevelCount;
    return true;
}

TLXOTextStyle* TLXORTFReadList::CurrentLevel() const {
    return LevelCount > 0 ? Levels[static_cast<size_t>(LevelCount - 1)].get() : nullptr;
}

int32_t TLXORTFReadList::OutlineStyle(int32_t level) {
    if (level < 1 || level > kMaxLevels) return 0;
    const size_t at = static_cast<size_t>(level - 1);
    TLXORTFNumberStyleCollection* numbering = FProps ? FProps->NumberStyles() : nullptr;
    if (Levels[at] && StyleIds[at] == 0 && numbering) {
        // A new group has no styles yet, so every level gets a new one.
        const int32_t group = LevelCount < 2 ? 0 : FProps->NewOutlineGroup();
        for (int32_t i = 1; i <= LevelCount; ++i) {
            const TLXOTextStyle* source = Levels[static_cast<size_t>(i - 1)].get();
            if (!source) continue;
            TLXORTFStyleElement* style =
                numbering->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser);
            if (!style) continue;
            style->ListID = ListID;
            style->TextStyle()->AssignAttrs(source);
            style->Group = group;
            if (group > 0) {
                style->LevelInGroup = i;
                style->TextStyle()->SetAttr(AttrCode::NumberLevel, i);
            } else {
                style->LevelInGroup = 0;
                style->TextStyle()->DeleteAttr(AttrCode::NumberLevel);
            }
            style->SetName("Outline_" + std::to_string(i));
            StyleIds[static_cast<size_t>(i - 1)] = style->ID();
        }
    }
    return StyleIds[at];
}

void TLXORTFReadList::Clear() {
    ListID = 0;
    ListName.clear();
    Restart = false;
    for (auto& level : Levels) level.reset();
    LevelCount = 0;
    StyleIds.fill(0);
    OverrideCount = 0;
}

// ---- The reader's part ----

void TLXORTFReader::ResetStylesAndLists() {
    uint32_t flags = ReaderOptions;
    if (DontOverwriteStyles) flags |= kLoadNoStyleOverwrite;
    FStyleSheet = std::make_unique<TLXORTFReadStyleSheet>(RTFProps, 0, flags);
    FDefStyle = nullptr;
    FLists.clear();
    FListsById.clear();
    FCurrentList = nullptr;
    FOverrides.clear();
    FLevelText.clear();
    FPn = TPnRecord();
    for (auto& level : FPnLevelStyles) level.reset();
    FPnLevelIds.fill(0);
    FPnGroup = 0;
    FPnSecLevel = 0;
}

void TLXORTFReader::FreeStylesAndLists() {
    FDefStyle = nullptr;
    FStyleSheet.reset();
    FCurrentList = nullptr;
    FListsById.clear();
    FLists.clear();
    FOverrides.clear();
    for (auto& level : FPnLevelStyles) level.reset();
}

void TLXORTFReader::StartStyleEntry(TLXORTFReaderStack* entry) {
    if (!FStyleSheet) return;
    FDefStyle = FStyleSheet->AddEntry();
    entry->FStyleEntryStarted = 1;
    entry->FStyleEntryOwner = 1;
    ClearBuffer(FMainBuffer.get());
}

void TLXORTFReader::EndStyleEntry() {
    if (!FStyleSheet) return;
    if (TLXORTFReadStyle* entry = FStyleSheet->Last()) {
        entry->Name = EntryName(FMainBuffer->GetString());
        entry->DocStyleId = 0;
        entry->Element = nullptr;
    }
    if (!OnlyUsedStyles && !(FStyleSheet->LoadFlags & kLoadStylesUnmapped))
        FStyleSheet->MapPending();
    FDefStyle = nullptr;
    ClearBuffer(FMainBuffer.get());
}

void TLXORTFReader::DiscardStyleEntry() {
    if (!FStyleSheet) return;
    if (TLXORTFReadStyle* entry = FStyleSheet->Last()) {
        if (FDefStyle == entry->Style.get()) FDefStyle = nullptr;
        entry->Style.reset();
    }
}

void TLXORTFReader::FinishStyleSheet() {
    if (!FStyleSheet) return;
    // From the last entry to the first: entries are based on entries before
    // them, whose own base is not linked yet, so that the check against
    // circular chains stays short.
    for (int32_t i = FStyleSheet->Count() - 1; i >= 0; --i) {
        const TLXORTFReadStyle* entry = FStyleSheet->Entry(i);
        if (!entry->Element) continue;
        if (entry->Next >= 1) {
            const std::string next = FStyleSheet->GetEntryName(entry->Next);
            if (!next.empty()) entry->Element->SetNextStyleName(next);
        }
        if (entry->BasedOn >= 1) {
            const std::string base = FStyleSheet->GetEntryName(entry->BasedOn);
            if (!base.empty() && !platform::SameText(base, entry->Name))
                entry->Element->TextStyle()->SetStyleName(base);
        }
        if (entry->IsDefault) entry->Element->SetIsDefault(true);
    }
}

const TLXOTextStyle* TLXORTFReader::StyleForNormalise(int32_t id) const {
    if (id <= 0) return nullptr;
    if (DontOverwriteStyles || (ReaderOptions & kLoadNoStyleOverwrite))
        return FStyleSheet ? FStyleSheet->FileStyleOf(id) : nullptr;
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    return sheet ? sheet->GetTextStyle(id) : nullptr;
}

void TLXORTFReader::SetNumberAttr(uint8_t code, int32_t value, bool dropFlags) {
    if (FDefStyle) {
        FDefStyle->SetAttr(code, value);
        return;
    }
    if (TParagraph* p = CurrentParagraph()) {
        if (!p->IsTableOrRowPar()) {
            p->SetAttr(code, value);
            if (dropFlags) p->DeleteAttr(AttrCode::NumberFLAGS);
        }
    }
    Top()->MutableProps()->SetAttr(code, value);
}

void TLXORTFReader::AddNumberFlags(int32_t bits, bool group) {
    if (FDefStyle) {
        FDefStyle->SetAttrBits(AttrCode::NumberFLAGS, bits);
        return;
    }
    if (TParagraph* p = CurrentParagraph())
        if (!p->IsTableOrRowPar()) p->SetAttrBits(AttrCode::NumberFLAGS, bits);
    if (group) Top()->MutableProps()->SetAttrBits(AttrCode::NumberFLAGS, bits);
}

bool TLXORTFReader::DefinedStyleCharAction(int32_t code, int32_t value) {
    TLXOTextStyle* s = FDefStyle;
    auto bit = [](TOneWrtStyle b) { return 1 << static_cast<int32_t>(b); };
    auto byValue = [&](TOneWrtStyle b) { s->SetCharStylesTo(value >= 1, bit(b)); };
    switch (code) {
        case 5:  // "plain": the current attributes stay
            return true;
        case 6:
            byValue(TOneWrtStyle::afsBold);
            return true;
        case 7:
            byValue(TOneWrtStyle::afsItalic);
            return true;
        case 8:
            byValue(TOneWrtStyle::afsUnderline);
            return true;
        case 9:
            s->SetAttr(AttrCode::UnderlineMode, value);
            return true;
        case 10:
            s->SetAttr(AttrCode::UnderlineColor, ColorNr(value));
            return true;
        case 13:
            if (value > 1999 || (ReaderOptions & kLoadIgnoreFontSizes) || Options.IgnoreFontSize)
                return true;
            s->SetAttr(AttrCode::CharFontSize, value * 50);
            return true;
        case 14:
            s->SetAttr(AttrCode::CharColor, ColorNr(value));
            return true;
        case 15:
            s->SetAttr(AttrCode::CharBGColor, ColorNr(value));
            return true;
        case 16:  // "shad": the shadow effect
            if (value == 0)
                s->ClearAttrBits(AttrCode::CharEffect, 0x40);
            else
                s->SetAttrBits(AttrCode::CharEffect, 0x40);
            return true;
        case 17:
            byValue(TOneWrtStyle::afsProtected);
            return true;
        case 18:
            byValue(TOneWrtStyle::afsHidden);
            return true;
        case 19:
            s->SetCharStylesTo(false, bit(TOneWrtStyle::afsSuper) | bit(TOneWrtStyle::afsSub));
            return true;
        case 20:
            byValue(TOneWrtStyle::afsSuper);
            return true;
        case 21:
            byValue(TOneWrtStyle::afsSub);
            return true;
        case 22:
            s->SetAttr(AttrCode::CharLevel, value >= 0 && value < 32768 ? value : 0);
            return true;
        case 23:
            s->SetAttr(AttrCode::CharLevel, value >= 0 && value < 32768 ? value + 32768 : 0);
            return true;
        case 24:
            byValue(TOneWrtStyle::afsStrikeOut);
            return true;
        case 25:
            byValue(TOneWrtStyle::afsDoubleStrikeOut);
            return true;
        case 574:
            byValue(TOneWrtStyle::afsUppercaseStyle);
            return true;
        case 584:
            byValue(TOneWrtStyle::afsSmallCaps);
            return true;
        case 583:
            byValue(TOneWrtStyle::afsLowercaseStyle);
            return true;
        default:
            return false;
    }
}

bool TLXORTFReader::StyleAction(int32_t code, int32_t value) {
    TLXORTFReaderStack* top = Top();
    const uint8_t state = top->FState;
    TLXORTFReadStyle* entry = nullptr;
    if (state == RTFState::StyleSheet && top->FStyleEntryStarted && FStyleSheet)
        entry = FStyleSheet->Last();
    const bool oldNumbering = !(ReaderOptions & kLoadNoOldNumbering);
    switch (code) {
        case Act::Style:
        case Act::CharStyle: {
            if (entry) {
                FStyleSheet->SetNumber(FStyleSheet->Count() - 1, value);
                entry->Kind = code == Act::Style ? 0 : 2;
                return true;
            }
            if (code == Act::CharStyle) {
                if (NoCharStyles || (ReaderOptions & kLoadNoCharStyles)) return true;
                CharAttrs()->SetAttr(AttrCode::CharStyleSheet,
                                     FStyleSheet ? FStyleSheet->MapStyle(value) : 0);
                return true;
            }
            if (NoParStyles) return true;
            const int32_t id = value == 0 || !FStyleSheet ? 0 : FStyleSheet->MapStyle(value);
            top->FStyleNr = id;
            if (top->Props()->StyleID() != id) top->MutableProps()->SetStyleID(id);
            if (id != 0) {
                // Super- and subscript of the style are not repeated by
                // the text's own attributes.
                TLXOTextStyle probe(RTFProps);
                probe.SetStyleID(id);
                int32_t bits = 0;
                probe.FindAttrBitsInherited(AttrCode::CharStyleON, bits);
                for (TOneWrtStyle b : {TOneWrtStyle::afsSuper, TOneWrtStyle::afsSub})
                    if (bits & (1 << static_cast<int32_t>(b)))
                        CharAttrs()->ExcludeStyle(static_cast<int32_t>(b));
            }
            if (TParagraph* p = PlainCurrent()) p->SetStyleID(id);
            return true;
        }
        case Act::Additive:
        case Act::Hidden:
        case Act::AutoUpdate:
            if (entry && value >= 1)
                entry->Style->SetAttrBits(AttrCode::StyleFlags, code == Act::Additive ? 512
                                                                : code == Act::Hidden ? 64
                                                                                      : 32);
            return true;
        case Act::BasedOn:
            if (entry && value >= 1) entry->BasedOn = value;
            return true;
        case Act::Next:
            if (entry && value >= 1) entry->Next = value;
            return true;
        case Act::Default:
            if (entry && value >= 1) entry->IsDefault = true;
            return true;
        case Act::ListId:
            if (state == RTFState::List && FCurrentList) {
                FCurrentList->ListID = value;
                FListsById.emplace(value, FCurrentList);
            } else if (state == RTFState::OverrideTable && !FOverrides.empty()) {
                auto it = FListsById.find(value);
                if (it != FListsById.end()) {
                    TOverride& record = FOverrides.back();
                    record.List = it->second;
                    if (it->second->OverrideCount < kAttrValueMax) ++it->second->OverrideCount;
                    record.Counter = it->second->OverrideCount;
                }
            }
            return true;
        case Act::ListRestart:
            if (state == RTFState::List && FCurrentList) FCurrentList->Restart = value > 0;
            return true;
        case Act::StartAt:
        case Act::NumberFormat:
        case Act::LevelAlign:
        case Act::LevelIndent:
        case Act::LevelSpace:
        case Act::LevelOld:
        case Act::LevelPrev:
        case Act::LevelPrevSpace:
        case Act::LevelLegal:
        case Act::LevelNoRestart:
        case Act::LevelFollow: {
            TLXOTextStyle* level = state == RTFState::ListLevel && FCurrentList
                                       ? FCurrentList->CurrentLevel()
                                       : nullptr;
            if (!level) return true;
            switch (code) {
                case Act::StartAt:
                    level->SetAttr(AttrCode::Number_STARTAT, value);
                    break;
                case Act::NumberFormat:
                    level->SetAttr(AttrCode::NumberMode, value < kAttrValueMax ? value + 1 : value);
                    break;
                case Act::LevelAlign:
                    level->SetAttr(AttrCode::Number_ALIGN, value);
                    break;
                case Act::LevelIndent:
                    level->SetAttr(AttrCode::NumberINDENT, value);
                    break;
                case Act::LevelSpace:
                    level->SetAttr(AttrCode::Number_SPACE, value);
                    break;
                case Act::LevelFollow:
                    if (value == 1 || value == 2)
                        level->SetAttrBits(AttrCode::NumberFLAGS, value == 1 ? 8 : 16);
                    break;
                default: {
                    const int32_t bit = code == Act::LevelOld         ? 1
                                        : code == Act::LevelPrev      ? 2
                                        : code == Act::LevelPrevSpace ? 4
                                        : code == Act::LevelLegal     ? 32
                                                                      : 64;
                    if (value >= 1) level->SetAttrBits(AttrCode::NumberFLAGS, bit);
                    break;
                }
            }
            return true;
        }
        case Act::Override: {
            if (state == RTFState::OverrideTable) return true;
            if (value == 0) {
                if (FDefStyle) {
                    FDefStyle->DeleteAttr(AttrCode::NumberStyle);
                } else {
                    if (TParagraph* p = CurrentParagraph())
                        if (!p->IsTableOrRowPar()) p->DeleteAttr(AttrCode::NumberStyle);
                    int32_t v = 0;
                    if (top->Props()->FindAttr(AttrCode::NumberStyle, v))
                        top->MutableProps()->DeleteAttr(AttrCode::NumberStyle);
                }
                return true;
            }
            if (value < 1 || value > static_cast<int32_t>(FOverrides.size())) return true;
            const TOverride& record = FOverrides[static_cast<size_t>(value - 1)];
            if (!record.List) return true;
            const int32_t id = record.List->OutlineStyle(1);
            if (FDefStyle) {
                FDefStyle->SetAttr(AttrCode::NumberStyle, id);
                return true;
            }
            SetNumberAttr(AttrCode::NumberStyle, id, !FPn.Open);
            if (record.Counter >= 1 && record.Counter <= kMaxLevel)
                SetNumberAttr(AttrCode::NumberLevel, record.Counter, false);
            return true;
        }
        case Act::Level:
            if (state == RTFState::OverrideTable) return true;
            if (value >= 0 && value < kMaxLevel)
                SetNumberAttr(AttrCode::NumberLevel, value + 1, false);
            return true;
        case Act::PnLevel:
            if (FPn.Open && state == RTFState::OldNumbering) {
                if (value >= 1 && value <= kMaxLevel) FPn.Level = value;
                return true;
            }
            if (!oldNumbering) return true;
            if (value == kBodyLevel) {
                SetNumberAttr(AttrCode::NumberStyle, 0, true);
                SetNumberAttr(AttrCode::NumberLevel, kBodyLevel, false);
            } else if (value >= 1 && value <= kMaxLevel) {
                SetNumberAttr(AttrCode::NumberStyle, FPnLevelIds[static_cast<size_t>(value - 1)],
                              true);
                SetNumberAttr(AttrCode::NumberLevel, value, false);
            }
            return true;
        case Act::PnKind:
            if (FPn.Open && state == RTFState::OldNumbering)
                FPn.Kind = value;
            else if (oldNumbering)
                SetNumberAttr(AttrCode::NumberMode, value, false);
            return true;
        case Act::PnIndent:
            if (FPn.Open && state == RTFState::OldNumbering)
                FPn.Indent = value;
            else if (oldNumbering)
                SetNumberAttr(AttrCode::NumberINDENT, value, false);
            return true;
        case Act::PnFont:
            if (FPn.Open && state == RTFState::OldNumbering) {
                FPn.Font = value;
            } else if (oldNumbering && value >= 0 && value <= kRTFMaxFontNumber &&
                       !Options.IgnoreFonts) {
                const size_t slot = static_cast<size_t>(value);
                if (FFontIndex.size() <= slot || FFontIndex[slot] < 0) return true;
                SetNumberAttr(AttrCode::NumberFONT, FFontIndex[slot], false);
                CurrentCodePage = FontCodePage(FFontCodePage[slot]);
                top->FCodePage = CurrentCodePage;
            }
            return true;
        case Act::PnSize:
            if (value < 0 || value > 500) return true;
            if (FPn.Open && state == RTFState::OldNumbering)
                FPn.Size = value / 2;
            else if (oldNumbering)
                SetNumberAttr(AttrCode::NumberFONTSIZE, value * 50, false);
            return true;
        case Act::PnFlags:
            if (FPn.Open && state == RTFState::OldNumbering)
                FPn.Flags |= value;
            else if (oldNumbering)
                AddNumberFlags(value, true);
            return true;
        case Act::PnStart:
            if (FPn.Open && state == RTFState::OldNumbering) {
                FPn.Start = value;
            } else if (oldNumbering) {
                if (FDefStyle) {
                    FDefStyle->SetAttr(AttrCode::Number_STARTAT, value);
                } else {
                    FNumberStartPending = true;
                    FNumberStartValue = value;
                }
            }
            return true;
        case Act::PnContinue:
            if (oldNumbering) AddNumberFlags(value, false);
            return true;
        default:
            return false;
    }
}

// ---- Destinations ----

bool TLXORTFReader::BeginStyleDestination(int32_t code, int32_t value) {
    TLXORTFReaderStack* top = Top();
    const uint8_t state = top->FState;
    const bool noLists = Options.NoNumStyles || (ReaderOptions & kLoadNoLists);
    const bool keepText = Options.NoNumStyles || (ReaderOptions & kLoadKeepListText);
    switch (code) {
        case 35:  // "stylesheet"
            top->SetState(Options.NoStyles || (ReaderOptions & kLoadNoStyleSheet)
                              ? RTFState::Skipped
                              : RTFState::StyleSheet);
            return true;
        case 37:  // "listtable"
            top->SetState(noLists ? RTFState::Skipped : RTFState::ListTable);
            return true;
        case 38:  // "list"
            if (state != RTFState::ListTable) {
                top->SetState(RTFState::Skipped);
                return true;
            }
            top->SetState(RTFState::List);
            FLists.push_back(std::make_unique<TLXORTFReadList>(RTFProps));
            FCurrentList = FLists.back().get();
            return true;
        case 39:  // "listname"
            if (state != RTFState::List) {
                top->SetState(RTFState::Skipped);
                return true;
            }
            top->SetState(RTFState::ListName);
            ClearBuffer(FMainBuffer.get());
            return true;
        case 40:  // "listlevel"
            if (state == RTFState::List && FCurrentList && FCurrentList->AddLevel()) {
                top->SetState(RTFState::ListLevel);
                FDefStyle = FCurrentList->CurrentLevel();
            } else {
                top->SetState(RTFState::Skipped);
            }
            return true;
        case 41:  // "listoverridetable"
            top->SetState(noLists ? RTFState::Skipped : RTFState::OverrideTable);
            return true;
        case 42:  // "listoverride"
            if (state == RTFState::OverrideTable)
                FOverrides.push_back(TOverride());
            else
                top->SetState(RTFState::Skipped);
            return true;
        case 43:  // "leveltext"
            if ((ReaderOptions & kLoadNoLists) || !FCurrentList || state != RTFState::ListLevel) {
                top->SetState(RTFState::Skipped);
                return true;
            }
            top->SetState(RTFState::LevelText);
            FLevelText.clear();
            return true;
        case 46:  // "listtext": the number as the file wrote it
            top->SetState(keepText ? RTFState::KeptListText : RTFState::Skipped);
            return true;
        case 50:  // "pntext"
            top->SetState(keepText ? RTFState::Text : RTFState::Skipped);
            return true;
        case 47:  // "pn"
            if (ReaderOptions & kLoadNoOldNumbering) {
                top->SetState(RTFState::Skipped);
                return true;
            }
            top->SetState(RTFState::OldNumbering);
            FPn = TPnRecord();
            FPn.Open = true;
            return true;
        case 48:  // "pntxta"
        case 49:  // "pntxtb"
            if (state != RTFState::OldNumbering) {
                TParagraph* cur = Current();
                int32_t v = 0;
                if ((ReaderOptions & kLoadNoOldNumbering) ||
                    (!FDefStyle && cur && cur->FindAttr(AttrCode::NumberStyle, v))) {
                    top->SetState(RTFState::Skipped);
                    return true;
                }
            }
            top->SetState(code == 48 ? RTFState::PnTextAfter : RTFState::PnTextBefore);
            ClearBuffer(FMainBuffer.get());
            return true;
        case 51: {  // "pnseclvl"
            if ((ReaderOptions & kLoadNoPnSecLevels) || value < 1 || value > kMaxLevel) {
                top->SetState(RTFState::Skipped);
                return true;
            }
            top->SetState(RTFState::PnLevel);
            auto& level = FPnLevelStyles[static_cast<size_t>(value - 1)];
            if (level)
                level->ClearAttrs();
            else
                level = std::make_unique<TLXOTextStyle>(RTFProps);
            FDefStyle = level.get();
            FPnLevelIds[static_cast<size_t>(value - 1)] = 0;
            FPnSecLevel = value;
            return true;
        }
        default:
            return false;
    }
}

void TLXORTFReader::LevelTextChar(int32_t code) {
    FLevelText += static_cast<char16_t>(code);
}

void TLXORTFReader::OldNumberingEnd() {
    const TLXONumberStyle kind = PnKindStyle(FPn.Kind);
    std::string font;
    if (FPn.Font > 0 && FPn.Font <= kRTFMaxFontNumber &&
        static_cast<size_t>(FPn.Font) < FFontIndex.size() &&
        FFontIndex[static_cast<size_t>(FPn.Font)] >= 0)
        font = RTFProps->GetFontName(FFontIndex[static_cast<size_t>(FPn.Font)]);
    TLXORTFNumberStyleCollection* numbering = RTFProps->NumberStyles();
    if (numbering && (!FDefStyle || kind != TLXONumberStyle::lxo_none)) {
        const int32_t id = numbering->FindOrAddNumberStyle(
            kind, FPn.TextB, FPn.TextA, font, 0, 0, (FPn.Flags & 2) != 0, FPn.Indent, FPn.Size);
        if (FDefStyle) {
            FDefStyle->SetAttr(AttrCode::NumberStyle, id);
            FDefStyle->SetAttrOrDelete(AttrCode::NumberLevel, FPn.Level);
        } else if (TParagraph* p = CurrentParagraph()) {
            if (!p->IsTableOrRowPar()) {
                p->SetAttr(AttrCode::NumberStyle, id);
                p->SetAttrOrDelete(AttrCode::NumberLevel, FPn.Level);
            }
        }
    }
    FPn = TPnRecord();
}

void TLXORTFReader::EndStyleDestination(uint8_t closingState, uint8_t parentState) {
    switch (closingState) {
        case RTFState::StyleSheet:
            FDefStyle = nullptr;
            break;
        case RTFState::List:
            FDefStyle = nullptr;
            break;
        case RTFState::ListName:
            if (FCurrentList) FCurrentList->ListName = EntryName(FMainBuffer->GetString());
            ClearBuffer(FMainBuffer.get());
            break;
        case RTFState::LevelText: {
            std::u16string text = FLevelText;
            FLevelText.clear();
            if (!text.empty() && text[0] > 31 && text.back() == u';') text.pop_back();
            if (text.empty()) break;
            // The first character counts the characters that follow.
            const size_t length = std::min<size_t>(text[0], text.size() - 1);
            text = text.substr(1, length);
            if (TLXOTextStyle* level = FCurrentList ? FCurrentList->CurrentLevel() : nullptr)
                level->SetAttr(AttrCode::NumberTEXT, level->StringToIndex(text));
            break;
        }
        case RTFState::OldNumbering:
            if (!Options.NoNumStyles) OldNumberingEnd();
            FPn = TPnRecord();
            break;
        case RTFState::PnTextAfter:
        case RTFState::PnTextBefore: {
            const std::string text = FMainBuffer->GetString();
            const bool after = closingState == RTFState::PnTextAfter;
            if (parentState == RTFState::OldNumbering && FPn.Open) {
                (after ? FPn.TextA : FPn.TextB) = text;
            } else {
                const uint8_t code = after ? AttrCode::NumberTEXTA : AttrCode::NumberTEXTB;
                const std::u16string wide = platform::MultiByteToWide(
                    static_cast<uint32_t>(FMainBuffer->CodePage > 0 ? FMainBuffer->CodePage : 1252),
                    text);
                if (FDefStyle) {
                    FDefStyle->SetAttr(code, FDefStyle->StringToIndex(wide));
                } else if (TParagraph* p = CurrentParagraph()) {
                    if (!p->IsTableOrRowPar()) p->SetAttr(code, p->StringToIndex(wide));
                }
            }
            ClearBuffer(FMainBuffer.get());
            break;
        }
        case RTFState::PnLevel: {
            const int32_t n = FPnSecLevel;
            TLXORTFNumberStyleCollection* numbering = RTFProps->NumberStyles();
            if (n >= 1 && n <= kMaxLevel && numbering &&
                FPnLevelStyles[static_cast<size_t>(n - 1)]) {
                if (FPnGroup == 0) FPnGroup = RTFProps->NewOutlineGroup();
                TLXOTextStyle* level = FPnLevelStyles[static_cast<size_t>(n - 1)].get();
                level->SetAttr(AttrCode::NumberLevel, n - 1);
                if (TLXORTFStyleElement* style =
                        numbering->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser)) {
                    style->SetName("pnlvl" + std::to_string(n));
                    style->TextStyle()->AssignAttrs(level);
                    style->Group = FPnGroup;
                    style->LevelInGroup = n - 1;
                    FPnLevelIds[static_cast<size_t>(n - 1)] = style->ID();
                }
            }
            FDefStyle = nullptr;
            break;
        }
        default:
            break;
    }
}

}  // namespace richtext
