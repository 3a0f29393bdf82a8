// The CSS parser through which style sheets and style attributes are read:
// rules (a selector with declarations), declarations (a property with
// values), values as typed atoms with units, and the mappings of a rule onto
// a text style and onto a character attribute record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/graphtypes.h"
#include "platform/system/object.h"
#include "richtext/model/charattrs.h"

namespace richtext {

class TLXOCustomTextReader;
class TLXORTFProps;
class TLXOTextStyle;

// Kinds of a value.
namespace CSSAtom {
constexpr int32_t Unknown = 0;  // a number followed by a unit the parser does not know
constexpr int32_t Points = 1;
constexpr int32_t Pixels = 2;
constexpr int32_t Inches = 3;
constexpr int32_t Millimetres = 4;
constexpr int32_t Centimetres = 5;
constexpr int32_t Percent = 6;
constexpr int32_t Integer = 7;
constexpr int32_t Number = 8;      // with decimals
constexpr int32_t Identifier = 9;  // also "#" values and converted "rgb(" values
constexpr int32_t String = 10;     // unquoted
constexpr int32_t URL = 11;        // the text inside "url(" and ")", unquoted
}  // namespace CSSAtom

// The number of properties the parser knows (indices 1 .. kCSSPropertyCount)
// and the index of a property name (ignoring case), 0 when unknown.
constexpr int32_t kCSSPropertyCount = 113;
int32_t CSSPropertyIndex(const std::string& name);
// The name of a property index; "XXnameXX" for 0 and outside the table.
const char* CSSPropertyName(int32_t index);

// Pixels per inch of "px" lengths: one process-wide value, 96 until set.
int32_t CSSPixelsPerInch();
void SetCSSPixelsPerInch(int32_t value);

// The colour (0x00BBGGRR) of one of the seventeen colour names, ignoring
// case; false for any other text.
bool CSSNamedColor(const std::string& name, platform::TColor& color);

// One value. Numbers are held with at most nine digits before and after
// the point; longer numbers are cut there, so that no conversion overflows.
//
// Ownership: owned by its declaration. Threading: none of its own.
// Failures: AsInteger raises platform::Exception "Wrong value type <kind>"
// for kinds that hold no number; nothing else raises.
class TLXOCSSParserAtom : public platform::TObject {
  public:
    static constexpr platform::TColor kNoColor = 0x1FFFFFFF;

    void Parse(const std::string& text);
    // Lengths in twips, rounded; bare numbers are inches in mode 0 and points
    // in mode 1; 0 for other kinds. Clamped to +-2^30.
    int32_t ToTwips(int32_t mode) const;
    int32_t AsInteger() const;
    // 0x00BBGGRR, kNoColor when the value names no colour.
    platform::TColor AsColor() const;
    // Lengths as twips, percent with "%", strings without quotes.
    std::string AsText() const;
    // The value as CSS writes it.
    std::string AsCSS() const;
    bool IsLength() const { return Kind >= CSSAtom::Points && Kind <= CSSAtom::Centimetres; }
    bool IsNumber() const { return Kind == CSSAtom::Integer || Kind == CSSAtom::Number; }
    bool IsWord() const { return Kind == CSSAtom::Identifier || Kind == CSSAtom::String; }

    int32_t Kind = CSSAtom::Unknown;
    double Value = 0;
    std::string Text;
};

// One declaration: a property with its values, or a comment.
//
// Ownership: owned by its rule; owns its atoms. Failures: raises nothing.
class TLXOCSSParserStyleElement : public platform::TObject {
  public:
    // Kinds of a declaration.
    static constexpr int32_t kDeclaration = 0, kBlockComment = 1, kLineComment = 2;

    // A declaration "name: values" or a comment "/* ... */" or "// ...".
    void Parse(const std::string& text);
    // The table's name of a known property, else the name as written.
    std::string PropertyName() const;
    int32_t AtomCount() const { return static_cast<int32_t>(FAtoms.size()); }
    // Nil outside 0 .. AtomCount() - 1.
    TLXOCSSParserAtom* GetAtom(int32_t index) const;

    // The first atom's text when it is an identifier or string, else Default.
    std::string ValueText(const std::string& defaultValue) const;
    // The atom at Index in twips when it is a length or number, else Default.
    int32_t ValueTwipsAt(int32_t index, int32_t defaultValue, int32_t mode) const;
    // The first atom as colour unless it gives none, else Default.
    platform::TColor ValueColor(platform::TColor defaultValue) const;
    // The first atom (IsValue), or some atom (HasIdent), is an identifier or
    // string equal to Text, ignoring case.
    bool IsValue(const std::string& text) const;
    bool HasIdent(const std::string& text) const;
    // "name:" and each atom in CSS form followed by a blank.
    std::string AsText() const;
    // Optionally "name:", then the atoms in CSS form separated by ",".
    std::string AsList(bool withName) const;

    int32_t Kind = kDeclaration;
    // 1 .. kCSSPropertyCount, 0 for a name the table does not know.
    int32_t Property = 0;
    // The name as written (kept for every declaration).
    std::string Name;
    // A comment's text without its markers.
    std::string Comment;

  private:
    std::vector<std::unique_ptr<TLXOCSSParserAtom>> FAtoms;
};

// One rule: a selector with its declarations, or a comment.
//
// Ownership: owned by its parser; owns its declarations; the reader is only
// referred to. Failures: malformed declarations clear AllOK and are kept as
// far as they were read; nothing raises.
class TLXOCSSParserStyle : public platform::TObject {
  public:
    explicit TLXOCSSParserStyle(TLXOCustomTextReader* reader) : Reader(reader) {}
    ~TLXOCSSParserStyle() override;
    TLXOCSSParserStyle(const TLXOCSSParserStyle&) = delete;
    TLXOCSSParserStyle& operator=(const TLXOCSSParserStyle&) = delete;

    // ---- Virtual operations, in slot order; both do nothing here ----
    // Called before the declarations are parsed.
    virtual void BeforeParse() {}
    // Called when the declarations have been parsed.
    virtual void AfterParse() {}

    // Replaces the declarations by those of Text ("a:b; c:d" with quotes and
    // comments; an outer pair of quotes around the whole text is removed).
    void ParseDeclarations(const std::string& text);
    int32_t DeclarationCount() const { return static_cast<int32_t>(FDeclarations.size()); }
    // Nil outside 0 .. DeclarationCount() - 1.
    TLXOCSSParserStyleElement* GetDeclaration(int32_t index) const;

    // The selector (trimmed) and its parts.
    std::string Selector;
    std::string Prefix;
    std::string Tag;
    std::string Class;
    std::string ID;
    // The rule is only a comment (with its markers in CommentText).
    bool IsComment = false;
    std::string CommentText;
    bool AllOK = true;
    // The reader pictures are found for (may be nil).
    TLXOCustomTextReader* Reader;

  private:
    void AddDeclaration(const std::string& text);
    std::vector<std::unique_ptr<TLXOCSSParserStyleElement>> FDeclarations;
};

// The rule of the HTML reader: it knows whether it applies to characters,
// which changes how "vertical-align" and "background-color" map.
class TLXOCSSParserStyleLXO : public TLXOCSSParserStyle {
  public:
    using TLXOCSSParserStyle::TLXOCSSParserStyle;
    bool CharRule = false;
};

// Makes a rule of one class for a reader.
using TLXOCSSRuleFactory = std::unique_ptr<TLXOCSSParserStyle> (*)(TLXOCustomTextReader* reader);
template <class Rule>
std::unique_ptr<TLXOCSSParserStyle> MakeCSSRule(TLXOCustomTextReader* reader) {
    return std::make_unique<Rule>(reader);
}

// Splits a style sheet into rules of its rule class.
//
// Ownership: owns its rules; the reader is only referred to.
// Threading: one parser per thread. Failures: raises nothing.
class TLXOCSSParser : public platform::TObject {
  public:
    explicit TLXOCSSParser(TLXOCSSRuleFactory ruleClass = &MakeCSSRule<TLXOCSSParserStyle>,
                           TLXOCustomTextReader* reader = nullptr);
    ~TLXOCSSParser() override;
    TLXOCSSParser(const TLXOCSSParser&) = delete;
    TLXOCSSParser& operator=(const TLXOCSSParser&) = delete;

    void Clear();
    // Clears, then reads the rules and comments of Text; false when a quote
    // met a line end or a second "{" appeared (the rules read are kept).
    bool Parse(const std::string& text);
    int32_t RuleCount() const { return static_cast<int32_t>(FRules.size()); }
    // Nil outside 0 .. RuleCount() - 1.
    TLXOCSSParserStyle* GetRule(int32_t index) const;
    // A rule for Selector with Declarations, or a comment rule.
    TLXOCSSParserStyle* AddRule(const std::string& selector, const std::string& declarations,
                                bool comment);

  private:
    TLXOCSSRuleFactory FRuleClass;
    TLXOCustomTextReader* FReader;
    std::vector<std::unique_ptr<TLXOCSSParserStyle>> FRules;
};

// Sets the attributes of Style that the declarations of Rule name; colours
// become palette entries of Props, fonts its font numbers. A numbering
// level above 0 is written to NumberLevel at the end.
void ApplyCSSToStyle(const TLXOCSSParserStyle& rule, TLXORTFProps* props, TLXOTextStyle* style,
                     int32_t numberLevel);
// Sets the values of Record (marking them in its mask) that the
// declarations of Rule name; values beyond 16 bits are clamped.
void ApplyCSSToCharAttr(const TLXOCSSParserStyle& rule, TLXORTFProps* props,
                        TLXOCharAttrEntry& record);

}  // namespace richtext
