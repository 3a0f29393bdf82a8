// Field instructions: words and switches as lines, the character code, the
// switch values and their numbers.
#include "richtext/model/fieldinstr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/object.h"

namespace richtext {
namespace fieldinstr_test {
namespace {

std::vector<std::string> Lines(const TLXOWordCommands& commands) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < commands.GetCount(); ++i) lines.push_back(commands.Get(i));
    return lines;
}

struct SplitCase {
    const char* instruction;
    std::vector<std::string> lines;
};

TEST(FieldInstructions, SplitIntoWordsAndSwitches) {
    const SplitCase cases[] = {
        {"SYMBOL 65 \\f \"Symbol\" \\s 10", {"SYMBOL", "65", "f=Symbol", "s=10"}},
        {"PAGE \\* Arabic \\* MERGEFORMAT", {"PAGE", "*=Arabic", "*=MERGEFORMAT"}},
        {"SYMBOL 183 \\f \"Times New Roman\"", {"SYMBOL", "183", "f=Times New Roman"}},
        // A switch name at the very end is kept whole.
        {"DATE \\@", {"DATE", "@"}},
        {"SYMBOL 65 \\fontname", {"SYMBOL", "65", "fontname"}},
        // The name runs up to the next blank; the value is the next word.
        {"\\s10 x", {"s10=x"}},
        {"\\a \\b 3", {"a=\\b", "3"}},
        // Blanks and control characters separate words.
        {"\t\x01SYMBOL\r\n66  ", {"SYMBOL", "66"}},
        // Quoted words lose their quotes; a missing closing quote ends at the
        // end of the text.
        {"\"two words\" next", {"two words", "next"}},
        {"\"a\"b", {"a", "b"}},
        {"SYMBOL \"open to the end", {"SYMBOL", "open to the end"}},
        {"\\@ \"dd.MM.yyyy HH:mm\"", {"@=dd.MM.yyyy HH:mm"}},
        // A "\" without a name before a word leaves the word alone; nothing is
        // kept of a lone "\" or an empty quoted word.
        {"\\ 10", {"10"}},
        {"\\", {}},
        {"\"\" x", {"x"}},
        {"\\f \"\"", {"f"}},
        {"", {}},
        {"   ", {}},
        {"\xE9t\xE9 \\\xE9 \xFF", {"\xE9t\xE9", "\xE9=\xFF"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.instruction);
        EXPECT_EQ(Lines(TLXOWordCommands(c.instruction)), c.lines);
    }
}

TEST(FieldInstructions, CharCodeIsTheFirstPositivePlainNumber) {
    struct Case {
        const char* instruction;
        std::u16string code;
    };
    const Case cases[] = {
        {"SYMBOL 65 \\f \"Symbol\" \\s 10", u"A"},
        {"SYMBOL 0 66", u"B"},
        {"SYMBOL -5 67", u"C"},
        // Values of switches are no character codes.
        {"SYMBOL \\f 65 68", u"D"},
        {"SYMBOL \\f 65", u""},
        {"SYMBOL", u""},
        {"", u""},
        // A number that no 16-bit character has is passed over.
        {"SYMBOL 70000 69", u"E"},
        {"SYMBOL 65535", std::u16string(1, u'\xFFFF')},
        {"SYMBOL 8364", u"\u20AC"},
        {"SYMBOL $41", u"A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instruction);
        EXPECT_EQ(TLXOWordCommands(c.instruction).GetCharCode(), c.code);
    }
}

TEST(FieldInstructions, ValuesAreFoundByNameIgnoringCase) {
    const TLXOWordCommands commands("SYMBOL 65 \\f \"Symbol\" \\s 10 \\a \"x=y\" \\f Second");
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"f", "Symbol"}, {"F", "Symbol"}, {"s", "10"},    {"S", "10"},
        {"a", "x=y"},    {"x", ""},       {"SYMBOL", ""}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commands.GetValue(c.name), c.value);
    }
}

TEST(FieldInstructions, FloatsReadWithAPointAndRaiseForOtherText) {
    struct Case {
        const char* instruction;
        double value;
    };
    const Case numbers[] = {
        {"\\s 10", 10.0},   {"\\s 10.5", 10.5}, {"\\s -2.25", -2.25}, {"\\s +3", 3.0},
        {"\\s .5", 0.5},    {"\\s 7.", 7.0},    {"\\s 1e2", 100.0},   {"\\s 2.5E-1", 0.25},
        {"\\t 1 \\s", 0.0}, {"", 0.0},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.instruction);
        EXPECT_DOUBLE_EQ(TLXOWordCommands(c.instruction).GetFloat("s"), c.value);
    }
    struct Bad {
        const char* instruction;
        const char* message;
    };
    const Bad bad[] = {
        {"\\s abc", "'abc' is not a valid floating point value"},
        {"\\s 1,5", "'1,5' is not a valid floating point value"},
        {"\\s 1.000.000", "'1.000.000' is not a valid floating point value"},
        {"\\s inf", "'inf' is not a valid floating point value"},
        {"\\s nan", "'nan' is not a valid floating point value"},
        {"\\s 1e", "'1e' is not a valid floating point value"},
        {"\\s 1e999", "'1e999' is not a valid floating point value"},
        {"\\s \"1 2\"", "'1 2' is not a valid floating point value"},
        {"\\s -", "'-' is not a valid floating point value"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.instruction);
        try {
            (void)TLXOWordCommands(c.instruction).GetFloat("S");
            ADD_FAILURE() << "no conversion error";
        } catch (const platform::EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

}  // namespace
}  // namespace fieldinstr_test
}  // namespace richtext
