// Document properties: font list with substitution, palette, string table,
// document registration and the reference resolution.
#include "richtext/model/docprops.h"

#include <algorithm>
#include <atomic>

#include "platform/system/sysutils.h"
#include "richtext/layout/environment.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/numbering.h"
#include "richtext/model/object.h"
#include "richtext/model/startup.h"
#include "richtext/model/stylesheet.h"

namespace richtext {

namespace {

// Growth of a full palette, in entries. Growing in blocks leaves unused slots that later
// GetColorNr calls fill before the vectors have to grow again.
constexpr int32_t kPaletteStep = 100;
// Index of the last entry, not a size: ResetPalette adds one and allocates 256 entries.
constexpr int32_t kInitialLastColor = 255;

// Values carry red in the low byte, as GetColorNrRGB composes them, so 0x0000FF is red and
// 0xFF0000 is blue. The array is static, so the returned pointer stays valid.
const platform::TColor* BuiltInPalette() {
    static const platform::TColor kColors[16] = {
        0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x00FFFF, 0xFF00FF, 0x800080, 0x000080,
        0x00FF00, 0xFFFF00, 0x808000, 0x800000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000};
    return kColors;
}

// Process-wide: users of the properties compare stamps to notice rebuilt
// tables. Wraps by design.
uint32_t NextVersion() {
    // The increment comes before the read, so the first stamp is 1. The atomic keeps stamps
    // distinct when several threads build properties at once.
    static std::atomic<uint32_t> counter{0};
    return ++counter;
}

// Ignores case through SameText. The length test comes first, so a name shorter than the prefix
// fails without a comparison.
bool StartsWithText(const std::string& name, const char* prefix) {
    const std::string p(prefix);
    return name.size() >= p.size() &&
           platform::SameText(std::string_view(name).substr(0, p.size()), p);
}

}  // namespace

// ---- Cache list ----

TLXOCacheObject* TLXOCacheList::Find(const TLXOFontRequest& request) {
    for (auto& item : FItems) {
        if (!item->Matches(request)) continue;
        // The counter advances only when the hit is not already the newest entry. With FCounter at
        // 5 and LastUse at 3 the item gets 6; a second hit on it leaves both at 6.
        if (item->LastUse < FCounter) item->LastUse = ++FCounter;
        return item.get();
    }
    return nullptr;
}

// Takes ownership and stamps the object as the most recently used. Null is ignored and uses up no
// stamp.
void TLXOCacheList::Add(std::unique_ptr<TLXOCacheObject> object) {
    if (!object) return;
    object->LastUse = ++FCounter;
    FItems.push_back(std::move(object));
}

// ---- Properties ----

TLXORTFProps::TLXORTFProps()
    : FAttrCache(std::make_unique<TLXOAttrCache>(this)),
      FSharedObjects(std::make_unique<TLXOObjectList>()),
      FStyleSheet(
          std::make_unique<TLXORTFStyleCollection>(this, TLXORTFStyleElement::ElementClass())),
      FNumberStyles(std::make_unique<TLXORTFNumberStyleCollection>(this)) {
    // Index 0 is reserved for the empty string: AddString returns 0 for empty text, the first real
    // text gets 1, and GetString treats 0 as nothing.
    FStrings.push_back(std::u16string());
    // Needs FNumberStyles, which the initializer list has already created. The qualified name
    // makes plain that no override of a derived class runs during construction.
    TLXORTFProps::Clear(std::string(), false);
}

TLXORTFProps::~TLXORTFProps() {
    // Documents that still point here lose their link rather than dangle.
    try {
        // The loop runs over a copy, because a document that detaches itself while being told
        // would change FDocuments under the iteration. The catch keeps exceptions from leaving the
        // destructor, which would end the program.
        std::vector<TLXORTFDataCollection*> docs = FDocuments;
        for (TLXORTFDataCollection* doc : docs) doc->PropsDestroyed(this);
    } catch (...) {
    }
    // The styles' holders go before the tables they refer to.
    FSharedObjects.reset();
    FNumberStyles.reset();
    FStyleSheet.reset();
}

// Accepts one name or a comma-separated list of alternatives. In a list the first entry that
// SubstituteFontName accepts wins: with the single line "A=B" in FontSubstitutes, "X, A" skips X
// and yields the index of B. Returns -1 when no entry is accepted; added tells whether the table
// gained a font.
int32_t TLXORTFProps::GetFontNr(const std::string& name, bool& added) {
    added = false;
    std::string wanted = platform::Trim(name);
    if (wanted.find(',') != std::string::npos) {
        std::string chosen;
        bool found = false;
        size_t start = 0;
        while (!found && start <= wanted.size()) {
            size_t comma = wanted.find(',', start);
            if (comma == std::string::npos) comma = wanted.size();
            std::string entry =
                platform::Trim(std::string_view(wanted).substr(start, comma - start));
            if (SubstituteFontName(entry)) {
                chosen = entry;
                found = true;
            }
            start = comma + 1;
        }
        if (!found) return -1;
        // The chosen entry has already been through substitution, so the lookup skips
        // FindOrAddFont, which would substitute a second time.
        return FindOrAddFontName(chosen, added);
    }
    return FindOrAddFont(wanted, added);
}

// Lookup for a single name, which is trimmed and substituted first. A name that FontSubstitutes
// rejects gives -1 and leaves the table unchanged.
int32_t TLXORTFProps::FindOrAddFont(const std::string& name, bool& added) {
    added = false;
    std::string wanted = platform::Trim(name);
    if (!SubstituteFontName(wanted)) return -1;
    return FindOrAddFontName(wanted, added);
}

namespace {

// The look-up key of a font name: names compare with ASCII letters folded.
std::string FontKey(const std::string& name) {
    std::string key = name;
    // Bytes outside A to Z stay as they are, so the key does not depend on the locale, and names
    // that differ in the case of an accented letter count as different fonts.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

}  // namespace

// Rebuilds the name index and the list of empty slots from FFonts. It must run whenever FFonts is
// replaced as a whole, or lookups would return stale indices. Since emplace keeps an existing key,
// the lowest index wins among duplicate names.
void TLXORTFProps::IndexFonts() {
    FFontByName.clear();
    FFreeFontSlots = {};
    for (size_t i = 0; i < FFonts.size(); ++i) {
        if (FFonts[i]->Name.empty())
            FFreeFontSlots.push(static_cast<int32_t>(i));
        else
            FFontByName.emplace(FontKey(FFonts[i]->Name), static_cast<int32_t>(i));
    }
}

// The first font of the name, else the first empty slot, else a new entry.
int32_t TLXORTFProps::FindOrAddFontName(const std::string& wanted, bool& added) {
    if (wanted.empty()) return -1;
    std::string key = FontKey(wanted);
    // Leaves added untouched on a hit, so callers have to set it to false beforehand, as GetFontNr
    // and FindOrAddFont do.
    if (const auto found = FFontByName.find(key); found != FFontByName.end()) return found->second;
    added = true;
    int32_t slot = -1;
    if (!FFreeFontSlots.empty()) {
        // Refilling an empty slot keeps the indices of all other fonts unchanged.
        slot = FFreeFontSlots.top();
        FFreeFontSlots.pop();
        TLXORTFFont& font = *FFonts[static_cast<size_t>(slot)];
        font.Name = wanted;
        // The cached symbol state belonged to the slot's former name, so IsSymbolFont has to
        // decide afresh.
        font.SymbolFont = TLXOSymbolFontState::sfUnknown;
    } else {
        auto font = std::make_unique<TLXORTFFont>();
        font->Name = wanted;
        FFonts.push_back(std::move(font));
        slot = static_cast<int32_t>(FFonts.size()) - 1;
    }
    FFontByName.emplace(std::move(key), slot);
    return slot;
}

int32_t TLXORTFProps::GetFontNr(const std::string& name) {
    bool added = false;
    return GetFontNr(name, added);
}

// Replaces name in place and returns whether the font may be used; on false the name is unchanged.
// A line is either "name=replacement" or a plain permitted name. An empty list permits everything.
// Lines are tried in order and the first match ends the search, so a replacement is not itself
// substituted.
bool TLXORTFProps::SubstituteFontName(std::string& name) const {
    if (FontSubstitutes.empty()) return true;
    for (const std::string& line : FontSubstitutes) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            if (platform::SameText(std::string_view(line).substr(0, eq), name)) {
                // Everything after the first equals sign is taken as it stands, without trimming.
                name = line.substr(eq + 1);
                return true;
            }
        } else if (platform::SameText(line, name)) {
            // Adopts the spelling of the list, so "arial" becomes "Arial" if that is how the line
            // is written.
            name = line;
            return true;
        }
    }
    // A single line that names no other font stands for every font. An alias
    // line ("name=replacement") applies only to the name it names.
    if (FontSubstitutes.size() == 1 && FontSubstitutes[0].find('=') == std::string::npos) {
        name = FontSubstitutes[0];
        return true;
    }
    return false;
}

// An index outside the table gives an empty name. "System" is reported as Arial, but the stored
// entry keeps its own name, so lookups by "System" still find it.
std::string TLXORTFProps::GetFontName(int32_t index) const {
    const TLXORTFFont* font = Font(index);
    if (!font) return std::string();
    if (platform::SameText(font->Name, "System")) return "Arial";
    return font->Name;
}

const TLXORTFFont* TLXORTFProps::Font(int32_t index) const {
    // The pointer is borrowed. Fonts are held by unique_ptr, so it survives additions to the
    // table, but not ClearFonts or Assign.
    return index >= 0 && index < FontCount() ? FFonts[static_cast<size_t>(index)].get() : nullptr;
}

void TLXORTFProps::ClearFonts() {
    // While Locked is set the fonts and their indices survive, even through Clear, which then only
    // looks up or adds its default font.
    if (Locked) return;
    FFonts.clear();
    IndexFonts();
}

bool TLXORTFProps::IsSymbolFontName(const std::string& name) {
    // Prefix matches cover numbered variants such as "Wingdings 2", whereas "Symbol" has to match
    // in full, so "Symbola" is not taken for a symbol font.
    return platform::SameText(name, "Symbol") || StartsWithText(name, "Wingdings") ||
           platform::SameText(name, "Webdings") || StartsWithText(name, "Textil-Symbole");
}

// Decides from the name on the first request and caches the answer in the font. A state given
// through SetSymbolFont takes precedence, because the name is examined only while the state is
// unknown.
bool TLXORTFProps::IsSymbolFont(int32_t index) {
    if (index < 0 || index >= FontCount()) return false;
    TLXORTFFont& font = *FFonts[static_cast<size_t>(index)];
    if (font.SymbolFont == TLXOSymbolFontState::sfUnknown)
        font.SymbolFont = IsSymbolFontName(font.Name) ? TLXOSymbolFontState::sfSymbol
                                                      : TLXOSymbolFontState::sfNotSymbol;
    return font.SymbolFont == TLXOSymbolFontState::sfSymbol;
}

void TLXORTFProps::SetSymbolFont(int32_t index, bool isSymbol) {
    if (index < 0 || index >= FontCount()) return;
    FFonts[static_cast<size_t>(index)]->SymbolFont =
        isSymbol ? TLXOSymbolFontState::sfSymbol : TLXOSymbolFontState::sfNotSymbol;
}

platform::TColor TLXORTFProps::GetColor(int32_t index) const {
    if (index < 0 || index >= PaletteSize()) return kNoColor;
    const platform::TColor color = FPalette[static_cast<size_t>(index)];
    const TLettrixBasicEnviroment* env = GetEnviroment();
    // During monochrome output every colour except white and kNoColor comes out black. Only the
    // returned value changes, so the palette keeps its colours for when output ends.
    if (env && env->MonochromeOutput && env->OutputCounter > 0 && color != 0 && color != 0xFFFFFF &&
        color != kNoColor)
        return 0;
    return color;
}

int32_t TLXORTFProps::NewOutlineGroup() {
    // Above every group in use, so that the new levels share no style.
    // Styles are appended, so only those added since the last call are
    // looked at (all again when styles went).
    if (FNumberStyles) {
        const int32_t count = FNumberStyles->Count();
        // Fewer styles than last time means some were removed, so the positions already seen no
        // longer hold and the scan restarts at 0. FLastOutlineGroup is not lowered: with groups 3
        // and 7 in use the call returns 8, and the next one 9 even if no style was added.
        if (count < FOutlineGroupsSeen) FOutlineGroupsSeen = 0;
        for (int32_t i = FOutlineGroupsSeen; i < count; ++i)
            if (const TLXORTFStyleElement* s = FNumberStyles->ElementAt(i))
                FLastOutlineGroup = std::max(FLastOutlineGroup, s->Group);
        FOutlineGroupsSeen = count;
    }
    if (FLastOutlineGroup < kAttrValueMax) ++FLastOutlineGroup;
    return FLastOutlineGroup;
}

// Black and DefaultColor map to entry 0, which the searches therefore skip. Otherwise a used entry
// of the same colour is returned, then the first unused entry is filled, and only then does the
// palette grow. Existing indices never move.
int32_t TLXORTFProps::GetColorNr(platform::TColor color) {
    if (color == 0 || color == DefaultColor) return 0;
    const int32_t last = PaletteSize() - 1;
    for (int32_t i = 1; i <= last; ++i)
        if (FColorUsed[static_cast<size_t>(i)] && FPalette[static_cast<size_t>(i)] == color)
            return i;
    for (int32_t i = 1; i <= last; ++i) {
        if (!FColorUsed[static_cast<size_t>(i)]) {
            FPalette[static_cast<size_t>(i)] = color;
            FColorUsed[static_cast<size_t>(i)] = 1;
            return i;
        }
    }
    const int32_t index = last + 1;
    // With 256 entries last is 255, so the size becomes 356; the colour goes to index 256 and 257
    // to 355 remain free. Both vectors must keep the same length, since they are read with the
    // same index.
    const size_t size = static_cast<size_t>(last + kPaletteStep + 1);
    FPalette.resize(size, kNoColor);
    FColorUsed.resize(size, 0);
    FPalette[static_cast<size_t>(index)] = color;
    FColorUsed[static_cast<size_t>(index)] = 1;
    return index;
}

int32_t TLXORTFProps::GetColorNrRGB(uint8_t r, uint8_t g, uint8_t b) {
    // Red is the lowest byte: r=255, g=128, b=0 gives 255 + 32768 = 33023.
    return GetColorNr(static_cast<platform::TColor>(r) + static_cast<platform::TColor>(g) * 256 +
                      static_cast<platform::TColor>(b) * 65536);
}

int32_t TLXORTFProps::UsedColorCount() const {
    // Unused gaps below the entry found are counted too: if 0 to 15 and 20 are in use, the result
    // is 21.
    for (int32_t i = PaletteSize() - 2; i >= 0; --i)
        if (FColorUsed[static_cast<size_t>(i)]) return i + 1;
    return 0;
}

void TLXORTFProps::ResetPalette() {
    const size_t size = static_cast<size_t>(kInitialLastColor) + 1;
    FPalette.assign(size, kNoColor);
    FColorUsed.assign(size, 0);
    // kLastPresetColor is an inclusive index and must stay below 16, the length of the built-in
    // table.
    for (size_t i = 0; i <= static_cast<size_t>(kLastPresetColor); ++i) {
        FPalette[i] = BuiltInPalette()[i];
        FColorUsed[i] = 1;
    }
    FLastPresetColor = kLastPresetColor;
}

// Equal texts share one index, found by a linear search, and entries are only appended here, so an
// index already handed out stays valid.
int32_t TLXORTFProps::AddString(const std::u16string& text) {
    for (size_t i = 0; i < FStrings.size(); ++i)
        if (FStrings[i] == text) return static_cast<int32_t>(i);
    FStrings.push_back(text);
    return static_cast<int32_t>(FStrings.size()) - 1;
}

int32_t TLXORTFProps::AddString(const std::string& text) {
    // Converting first lets narrow and wide forms of the same text share one entry.
    return AddString(AnsiToWide(0, text));
}

std::u16string TLXORTFProps::GetString(int32_t index) const {
    return index >= 1 && index < StringCount() ? FStrings[static_cast<size_t>(index)]
                                               : std::u16string();
}

// Returns the document's bit mask, 1 shifted by its slot: slot 3 gives 8. Attaching again returns
// the same bit.
uint32_t TLXORTFProps::AttachDocument(TLXORTFDataCollection* document) {
    int32_t freeSlot = -1;
    for (int32_t i = 0; i < kDocumentSlots; ++i) {
        if (FSlots[i] == document) return 1u << i;
        // The search goes on after a free slot is found, because the document may already sit in a
        // later one; stopping here would give it a second bit.
        if (!FSlots[i] && freeSlot < 0) freeSlot = i;
    }
    // A document without a bit would silently miss every per-document mark.
    if (freeSlot < 0)
        throw platform::Exception("Too many documents use these document properties (at most 31)");
    FSlots[freeSlot] = document;
    if (std::find(FDocuments.begin(), FDocuments.end(), document) == FDocuments.end())
        FDocuments.push_back(document);
    return 1u << freeSlot;
}

// Frees the slot, so a document attached later can receive the same bit. The other documents keep
// theirs, and detaching one that is not registered does nothing.
void TLXORTFProps::DetachDocument(TLXORTFDataCollection* document) {
    FDocuments.erase(std::remove(FDocuments.begin(), FDocuments.end(), document), FDocuments.end());
    for (auto& slot : FSlots)
        if (slot == document) slot = nullptr;
}

TLXORTFDataCollection* TLXORTFProps::Documents(int32_t index) const {
    return index >= 0 && index < DocumentCount() ? FDocuments[static_cast<size_t>(index)] : nullptr;
}

void TLXORTFProps::NotifyAllDocuments() {
    // A copy, so that a document attaching or detaching during the notification cannot invalidate
    // the loop.
    const std::vector<TLXORTFDataCollection*> docs = FDocuments;
    for (TLXORTFDataCollection* doc : docs) {
        doc->SetReformatNeeded(true);
        doc->NotifyEngines(1006, nullptr, nullptr);
    }
}

TLettrixBasicEnviroment* TLXORTFProps::GetEnviroment() const {
    // The object's own environment goes before the global one. The result can be null, which
    // callers have to check.
    return FEnviroment ? FEnviroment : GlobalEnviroment();
}

void TLXORTFProps::SetResolutionMode(bool screenMode) {
    FScreenMode = screenMode;
    TLettrixBasicEnviroment* env = GetEnviroment();
    // Printer resolution wins over everything else, then screen mode or a lacking environment
    // selects the screen, and the layout device is last. The result is stored, while
    // GetReferenceCanvas reads UsePrinterResolution anew on each call.
    if (UsePrinterResolution && env) {
        FResolutionX = env->GetPrinterResX();
        FResolutionY = env->GetPrinterResY();
    } else if (screenMode || !env) {
        FResolutionX = ScreenResolution();
        FResolutionY = ScreenResolution();
    } else {
        FResolutionX = env->GetLayoutResX();
        FResolutionY = env->GetLayoutResY();
    }
}

// Follows the same precedence as SetResolutionMode, and falls back to the screen canvas when the
// environment supplies none. That canvas is created on first need, then reused; this object owns
// it, so callers must not delete it.
platform::TCanvas* TLXORTFProps::GetReferenceCanvas() {
    TLettrixBasicEnviroment* env = GetEnviroment();
    platform::TCanvas* canvas = nullptr;
    if (env && UsePrinterResolution)
        canvas = env->PrinterReference();
    else if (env && !FScreenMode)
        canvas = env->GetLayoutReference();
    if (canvas) return canvas;
    if (!FScreenCanvas)
        FScreenCanvas = platform::GraphicsBackend().CreateReferenceCanvas(ScreenResolution(),
                                                                          ScreenResolution());
    return FScreenCanvas.get();
}

void TLXORTFProps::Clear(const std::string& defaultFont, bool screenMode) {
    FVersion = NextVersion();
    ClearFonts();
    // Runs after ClearFonts, so the default font normally gets index 0. It does not when Locked
    // kept the old fonts or FontSubstitutes rejects the name.
    GetFontNr(defaultFont.empty() ? std::string("Arial") : defaultFont);
    ResetPalette();
    FNumberStyles->CreateDefaultStyles(false);
    SetResolutionMode(screenMode);
}

void TLXORTFProps::Assign(const platform::TPersistent* source) {
    const auto* other = dynamic_cast<const TLXORTFProps*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Without this test, clearing FFonts below would destroy the very fonts about to be copied.
    if (other == this) return;
    FFonts.clear();
    for (const auto& f : other->FFonts) {
        auto font = std::make_unique<TLXORTFFont>();
        font->Name = f->Name;
        font->Value = f->Value;
        // Charsets is a fixed array of kMaxCharsets elements; the clamp keeps the copy on the next
        // line within it even if the source count is negative or too large.
        font->CharsetCount = std::clamp(f->CharsetCount, 0, TLXORTFFont::kMaxCharsets);
        std::copy(f->Charsets, f->Charsets + font->CharsetCount, font->Charsets);
        FFonts.push_back(std::move(font));
    }
    IndexFonts();
    // Entry 0 stays the target's own colour, so it is saved before the palette is overwritten and
    // put back afterwards.
    const platform::TColor first = FPalette.empty() ? 0 : FPalette[0];
    FPalette = other->FPalette;
    FColorUsed = other->FColorUsed;
    if (!FPalette.empty()) FPalette[0] = first;
    FLastPresetColor = other->FLastPresetColor;
    FStrings = other->FStrings;
    FNumberStyles->Assign(other->FNumberStyles.get());
    FStyleSheet->Assign(other->FStyleSheet.get());
    // Cached objects were built against the previous tables, where the same font or colour index
    // could mean something else, so they are dropped once the new tables are in place.
    FAttrCache->Clear();
    FCacheList.Clear();
    LastStyleTranslation = TLXOStyleTranslation();
    FVersion = NextVersion();
}

}  // namespace richtext
