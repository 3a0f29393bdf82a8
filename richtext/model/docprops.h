// Document properties: the tables a document's text refers to by number
// (fonts, palette, string table, styles) and the character-attribute table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"
#include "richtext/model/charattrs.h"

namespace richtext {

class TLXORTFStyleCollection;
class TLXORTFNumberStyleCollection;
class TLXORTFDataCollection;
class TLXOTextStyle;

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

// Owns its character-attribute table, which links back to it. The font,
// palette, string, style and document members are answered by the full
// properties class; attribute holders and the attribute table call them.
// Used on the user-interface thread.
class TLXORTFProps : public platform::TPersistent {
public:
    TLXORTFProps() : FAttrCache(std::make_unique<TLXOAttrCache>(this)) {}
    TLXORTFProps(const TLXORTFProps&) = delete;
    TLXORTFProps& operator=(const TLXORTFProps&) = delete;
    std::string ClassName() const override { return "TLXORTFProps"; }

    TLXOAttrCache& AttrCache() { return *FAttrCache; }

    // Index of a font name in the font list, added when missing; -1 for a
    // name that cannot be used.
    virtual int32_t GetFontNr(const std::string& name) = 0;
    // The font name of an index; empty outside the list.
    virtual std::string GetFontName(int32_t index) const = 0;
    // The palette colour of an index; 0x1FFFFFFF outside the palette.
    virtual platform::TColor GetColor(int32_t index) const = 0;
    // The palette index of a colour, added when missing.
    virtual int32_t GetColorNr(platform::TColor color) = 0;
    // Position of a text in the string table, appended when missing.
    virtual int32_t AddString(const std::u16string& text) = 0;
    // The text of a string-table index; empty below 1 or beyond the table.
    virtual std::u16string GetString(int32_t index) const = 0;
    // The paragraph style sheet and the numbering styles.
    virtual TLXORTFStyleCollection* StyleSheet() const = 0;
    virtual TLXORTFNumberStyleCollection* NumberStyles() const = 0;
    // The documents that use these properties.
    virtual int32_t DocumentCount() const = 0;
    virtual TLXORTFDataCollection* Documents(int32_t index) const = 0;
    // The layout reference resolution in dots per inch.
    virtual int32_t ResolutionX() const = 0;
    virtual int32_t ResolutionY() const = 0;
    // Paragraphs keep no per-character attribute words.
    virtual bool RunsWithoutCharAttrs() const = 0;

    TLXOStyleTranslation LastStyleTranslation;

private:
    std::unique_ptr<TLXOAttrCache> FAttrCache;
};

}  // namespace richtext
