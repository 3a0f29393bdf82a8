// One tag of a tagged text (the native page format and HTML) parsed from a
// text reader into a kind, a name and attributes, and the decoding of
// attribute values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/classes.h"

namespace richtext {

class TLXOCustomTextReader;

// Tag kinds.
constexpr uint8_t kTagInvalid = 0;        // read again as text
constexpr uint8_t kTagEmptyElement = 1;   // closed by "/>"
constexpr uint8_t kTagStart = 2;          //
constexpr uint8_t kTagEnd = 3;            // opened by "</"
constexpr uint8_t kTagProcessing = 5;     // opened by "<?"
constexpr uint8_t kTagDeclaration = 6;    // comment or bracketed declaration ("<!")
constexpr uint8_t kTagStartFragment = 8;  // comment reading "startfragment"
constexpr uint8_t kTagEndFragment = 9;    // comment reading "endfragment"

// A tag: its kind, its name as written and in lower case, and its
// attributes (lower-case names, values as read: quotes kept, entities not
// decoded, an attribute without value has an empty value). Comment and
// declaration text is held as values without names, in pieces of at most
// 999 characters. Parsing never raises and never reads past the input.
class TLXOCustomHTMLTag : public platform::TObject {
  public:
    static constexpr size_t kMaxNameLength = 49;
    static constexpr size_t kMaxAttrNameLength = 50;
    static constexpr size_t kTextPiece = 999;

    TLXOCustomHTMLTag(const std::string& name, uint8_t kind);
    // Parses the tag that follows a "<" the reader has just read. An
    // invalid tag (kind 0) has put back the bytes that are to be read again
    // as text. Values are later decoded in the reader's code page.
    static std::unique_ptr<TLXOCustomHTMLTag> CreateFromReader(TLXOCustomTextReader& reader);

    bool NameIs(const std::string& lowerName) const { return FLowerName == lowerName; }
    void SetName(const std::string& name);
    const std::string& Name() const { return FName; }
    const std::string& LowerName() const { return FLowerName; }
    int32_t AttrCount() const { return static_cast<int32_t>(FValues.size()); }
    bool HasAttr(const std::string& name) const { return IndexOfAttr(name) >= 0; }
    // Lower case; "" outside the list.
    std::string AttrName(int32_t index) const;
    // The value as stored; "" outside the list.
    std::string AttrValue(int32_t index) const;
    void AddAttr(const std::string& name, const std::string& value);
    // The first value of that name (compared in lower case) with one
    // leading and one trailing quote removed; Default when absent.
    std::string GetAttr(const std::string& name, const std::string& defaultValue) const;
    // The unquoted value as a decimal integer; Default when absent or not
    // a number.
    int32_t GetAttrInt(const std::string& name, int32_t defaultValue) const;
    int32_t GetAttrIntAt(int32_t index, int32_t defaultValue) const;
    // GetAttr with entities and "%" escapes decoded; an entity's character
    // becomes its byte in CodePage ("?" when the page lacks it).
    std::string GetAttrDecoded(const std::string& name, const std::string& defaultValue) const;
    // GetAttr compared with Text ignoring case.
    bool AttrEquals(const std::string& name, const std::string& text) const;

    uint8_t Kind = kTagInvalid;
    // The code page of decoded values (the reader's).
    int32_t CodePage = 1252;

  private:
    int32_t IndexOfAttr(const std::string& name) const;
    // Adds Text as nameless values of at most 999 characters each.
    void AddTextPieces(const std::string& text);

    std::string FName;
    std::string FLowerName;
    std::vector<std::string> FNames;
    std::vector<std::string> FValues;
};

// Whether Value written between "[[" and "]]" reads back as itself: its
// brackets neither end the value early nor leave a pair open.
bool BracketedValueReadsBack(const std::string& value);

// The character of an entity name: the engine's table first, then the
// other character entities of HTML 4 (exact case); -1 when unknown.
int32_t HTMLEntityCode(const std::string& name);
// The length of the longest name HTMLEntityCode knows.
size_t HTMLEntityCodeMaxLength();

// Decodes "&name;" entities, "&#n;" numbers and "%xx" escapes of an
// attribute value; entity characters become bytes in CodePage.
std::string DecodeAttrValue(const std::string& value, int32_t codePage);

}  // namespace richtext
