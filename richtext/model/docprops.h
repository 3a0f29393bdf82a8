// Document properties: the tables a document's text refers to by number
// (fonts, palette, string table, styles) and the character-attribute table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"
#include "richtext/layout/fontcache.h"
#include "richtext/model/charattrs.h"

namespace platform {
class TCanvas;
}

namespace richtext {

class TLXORTFStyleCollection;
class TLXORTFNumberStyleCollection;
class TLXORTFDataCollection;
class TLXOTextStyle;
class TLettrixBasicEnviroment;
class TLXOObjectList;

// The last attribute translation made when a style's character codes were
// removed from paragraphs, reused for the next word with the same index.
struct TLXOStyleTranslation {
    const TLXOTextStyle* Style = nullptr;
    const TLXOTextStyle* OtherStyle = nullptr;
    bool OnlyEqual = false;
    uint32_t OldIndex = 0;
    uint32_t NewIndex = 0;
    bool Valid = false;
};

// Whether a font is a symbol font: worked out on the first question.
enum class TLXOSymbolFontState : uint8_t { sfUnknown = 0, sfSymbol = 1, sfNotSymbol = 2 };

// An entry of the font list; an empty name marks a free slot.
struct TLXORTFFont {
    static constexpr int32_t kMaxCharsets = 11;
    std::string Name;
    TLXOSymbolFontState SymbolFont = TLXOSymbolFontState::sfUnknown;
    uint32_t Value = 0;
    uint8_t Charsets[kMaxCharsets] = {};
    int32_t CharsetCount = 0;
};

// The properties' font metric cache: objects in insertion order; a use
// counter stamps each object when it is added or found. Nothing evicts: the
// list grows until it is cleared.
//
// Ownership: owns its cache objects; Find answers a pointer the list keeps.
// Threading: Find and Add run under the painting engines' measuring lock;
// Clear runs without it, from a document's or engine's reformat.
// Failures: raises nothing of its own.
class TLXOCacheList {
  public:
    // The first object that matches Request, nil when none. A hit older than
    // the counter gets the counter incremented and is stamped with it.
    TLXOCacheObject* Find(const TLXOFontRequest& request);
    // Stamps the object with the incremented counter and appends it.
    void Add(std::unique_ptr<TLXOCacheObject> object);
    void Clear() { FItems.clear(); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TLXOCacheObject* Items(int32_t index) const { return FItems[static_cast<size_t>(index)].get(); }
    uint32_t UseCounter() const { return FCounter; }
    // Kept for the record; the list never enforces it.
    int32_t MaxCount = 0;

  private:
    std::vector<std::unique_ptr<TLXOCacheObject>> FItems;
    uint32_t FCounter = 0;
};

// The document properties: fonts, colours, strings, styles and the
// character-attribute table that documents share. Whether paragraphs keep
// character attribute words is a plain setting.
//
// Ownership: owns its character-attribute table (which links back to it),
// the font list, palette, string table, font cache, style sheet, numbering
// styles, shared objects and the screen canvas it makes. Documents register
// under a bit of their own (AttachDocument) and are never owned; a document
// still attached when the properties go is told (PropsDestroyed). The
// environment is only referred to.
// Threading: used on the user-interface thread; no lock of its own (the font
// cache: see TLXOCacheList); the version counter is process-wide and atomic.
// Failures: no operation raises on bad input, except AttachDocument when all
// 31 document slots are taken: platform::Exception "Too many documents use
// these document properties (at most 31)".
class TLXORTFProps : public platform::TPersistent {
  public:
    static constexpr int32_t kDocumentSlots = 31;
    static constexpr platform::TColor kNoColor = 0x1FFFFFFF;
    static constexpr int32_t kLastPresetColor = 15;

    TLXORTFProps();
    ~TLXORTFProps() override;
    TLXORTFProps(const TLXORTFProps&) = delete;
    TLXORTFProps& operator=(const TLXORTFProps&) = delete;
    std::string ClassName() const override { return "TLXORTFProps"; }

    TLXOAttrCache& AttrCache() { return *FAttrCache; }
    TLXOCacheList& CacheList() { return FCacheList; }
    // Changes at every Clear and Assign (a process-wide counter).
    uint32_t Version() const { return FVersion; }

    // --- Fonts ---
    // Index of a font name (a comma-separated list takes its first name the
    // substitution list accepts), added when missing; -1 for a name that
    // cannot be used.
    int32_t GetFontNr(const std::string& name, bool& added);
    int32_t GetFontNr(const std::string& name);
    // The same for Name as one name (a comma is part of it), reporting
    // whether it was added.
    int32_t FindOrAddFont(const std::string& name, bool& added);
    // Applies the substitution list; false when the name is refused.
    bool SubstituteFontName(std::string& name) const;
    // The font name of an index ("System" reads as "Arial"); empty outside.
    std::string GetFontName(int32_t index) const;
    int32_t FontCount() const { return static_cast<int32_t>(FFonts.size()); }
    const TLXORTFFont* Font(int32_t index) const;
    // Frees every entry (nothing while locked).
    void ClearFonts();
    bool IsSymbolFont(int32_t index);
    void SetSymbolFont(int32_t index, bool isSymbol);
    static bool IsSymbolFontName(const std::string& name);
    // Lines "name=replacement" or a bare name.
    std::vector<std::string> FontSubstitutes;

    // --- Colours ---
    // The palette colour of an index; 0x1FFFFFFF outside the palette.
    platform::TColor GetColor(int32_t index) const;
    // The palette index of a colour, added when missing (the palette grows
    // by 100 entries when full).
    int32_t GetColorNr(platform::TColor color);
    int32_t GetColorNrRGB(uint8_t r, uint8_t g, uint8_t b);
    // The highest used index below the last index, plus 1; 0 when none.
    int32_t UsedColorCount() const;
    int32_t PaletteSize() const { return static_cast<int32_t>(FPalette.size()); }
    int32_t LastPresetColor() const { return FLastPresetColor; }
    // Compared like colour 0 by GetColorNr.
    platform::TColor DefaultColor = 0;

    // --- String table ---
    // Position of a text in the string table, appended when missing; every
    // 16-bit value is kept as it is.
    int32_t AddString(const std::u16string& text);
    // The narrow form converts through the system code page first.
    int32_t AddString(const std::string& text);
    // The text of a string-table index; empty below 1 or beyond the table.
    std::u16string GetString(int32_t index) const;
    int32_t StringCount() const { return static_cast<int32_t>(FStrings.size()); }
    // Increments the string counter and answers it.
    int32_t NextStringID() { return ++FStringCounter; }
    void ResetStringCounter() { FStringCounter = 0; }

    // --- Styles ---
    // The paragraph style sheet and the numbering styles the properties own.
    virtual TLXORTFStyleCollection* StyleSheet() const { return FStyleSheet.get(); }
    virtual TLXORTFNumberStyleCollection* NumberStyles() const { return FNumberStyles.get(); }
    // A group number no numbering style has and none handed out before.
    int32_t NewOutlineGroup();

    // --- Documents ---
    // Registers a document: its bit (1, 2, 4 ... 2^30); the same bit again
    // for a registered document. Raises platform::Exception when all 31
    // slots are taken (the document is then not registered).
    uint32_t AttachDocument(TLXORTFDataCollection* document);
    void DetachDocument(TLXORTFDataCollection* document);
    int32_t DocumentCount() const { return static_cast<int32_t>(FDocuments.size()); }
    TLXORTFDataCollection* Documents(int32_t index) const;
    // Every attached document gets the reformat-needed flag and 1006.
    void NotifyAllDocuments();

    // --- Environment and resolution ---
    // The own environment, else the global one (nil outside start-up).
    TLettrixBasicEnviroment* GetEnviroment() const;
    // Embedded objects shared by the documents of these properties, owned
    // by the properties.
    TLXOObjectList* SharedObjects() const { return FSharedObjects.get(); }
    void SetEnviroment(TLettrixBasicEnviroment* enviroment) { FEnviroment = enviroment; }
    // Chooses the reference resolution: printer (with UsePrinterResolution),
    // screen (ScreenMode) or the environment's layout reference.
    void SetResolutionMode(bool screenMode);
    bool ScreenMode() const { return FScreenMode; }
    bool UsePrinterResolution = false;
    // The layout reference resolution in dots per inch.
    int32_t ResolutionX() const { return FResolutionX; }
    int32_t ResolutionY() const { return FResolutionY; }
    // The canvas text is measured on, at the reference resolution: the
    // environment's printer reference (with UsePrinterResolution) or layout
    // reference (outside screen mode), else a screen canvas of the graphics
    // backend that the properties make on first use and own.
    platform::TCanvas* GetReferenceCanvas();

    // Paragraphs keep no per-character attribute words: a plain setting,
    // off at creation.
    virtual bool RunsWithoutCharAttrs() const { return FRunsWithoutCharAttrs; }
    void SetRunsWithoutCharAttrs(bool value) { FRunsWithoutCharAttrs = value; }

    // While set, the font list is not cleared.
    bool Locked = false;

    // New version; the font list holds DefaultFont ("Arial" when empty);
    // the palette is the built-in one; the numbering styles get their
    // defaults (their fonts join the font list); the resolution is chosen.
    virtual void Clear(const std::string& defaultFont, bool screenMode);
    // From other properties: fonts, palette, numbering styles, style sheet
    // and string table are copied, the attribute table and font cache
    // cleared; else the platform's assign.
    void Assign(const platform::TPersistent* source) override;

    TLXOStyleTranslation LastStyleTranslation;

  private:
    // Find or add a name already substituted.
    int32_t FindOrAddFontName(const std::string& wanted, bool& added);
    void ResetPalette();

    std::unique_ptr<TLXOAttrCache> FAttrCache;
    std::unique_ptr<TLXOObjectList> FSharedObjects;
    std::unique_ptr<TLXORTFStyleCollection> FStyleSheet;
    std::unique_ptr<TLXORTFNumberStyleCollection> FNumberStyles;
    TLXOCacheList FCacheList;
    uint32_t FVersion = 0;
    std::vector<std::unique_ptr<TLXORTFFont>> FFonts;
    // Beside the list, so that a look-up does not walk it: the first index
    // of each name (ASCII letters folded, as names compare), and the empty
    // slots, lowest first. Rebuilt whenever the list is replaced.
    std::unordered_map<std::string, int32_t> FFontByName;
    std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> FFreeFontSlots;
    void IndexFonts();
    std::vector<platform::TColor> FPalette;
    std::vector<uint8_t> FColorUsed;
    int32_t FLastPresetColor = kLastPresetColor;
    std::vector<std::u16string> FStrings;
    int32_t FStringCounter = 0;
    int32_t FLastOutlineGroup = 1;
    int32_t FOutlineGroupsSeen = 0;
    std::vector<TLXORTFDataCollection*> FDocuments;
    TLXORTFDataCollection* FSlots[kDocumentSlots] = {};
    TLettrixBasicEnviroment* FEnviroment = nullptr;
    bool FScreenMode = false;
    bool FRunsWithoutCharAttrs = false;
    int32_t FResolutionX = 96;
    int32_t FResolutionY = 96;
    std::unique_ptr<platform::TCanvas> FScreenCanvas;
};

}  // namespace richtext
