// The SQL driver's input reader: where statements end, what is a command or
// a comment, the delimiter changed on the way, and the literals of a
// procedure call.
#include "tools/sqlscript.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace runsql {
namespace sqlscript_test {
namespace {

// Every unit of Input in one compact form: "S[text]" for a statement,
// "C[name|argument]" for a command; a ".delimiter" command is carried out.
std::vector<std::string> Units(const std::string& Input) {
    // The reader works on this stream and can't copy it, so the stream is declared first and
    // outlives the reader.
    std::istringstream In(Input);
    TScriptReader Reader(In);
    TScriptItem Item;
    std::vector<std::string> Units;
    // The same Item is filled again by each call, so whatever is needed from it has to be copied
    // out before the next round.
    while (Reader.Next(Item)) {
        if (!Item.IsCommand) {
            Units.push_back("S[" + Item.Text + "]");
            continue;
        }
        Units.push_back("C[" + Item.Command + "|" + Item.Argument + "]");
        // The change has to be made before the next call of Next, since the text after the command
        // is split by the new delimiter. The command is recorded first and a refusal after it:
        // ".delimiter\nSELECT 1;" gives "C[delimiter|]", "refused", then "S[SELECT 1]", which
        // shows that the old delimiter stays in force.
        if (Item.Command == "delimiter" && !Reader.SetDelimiter(Item.Argument))
            Units.push_back("refused");
    }
    return Units;
}

TEST(ScriptReader, SplitsStatementsCommandsAndComments) {
    struct Case {
        const char* name;
        const char* input;
        // The expected units in order; a missing, extra or reordered unit fails the case.
        std::vector<std::string> units;
    };
    // The rule behind the rows: a delimiter ends a statement only as the last thing on a line
    // apart from blanks, and only outside strings, comments and quoted identifiers. In "SELECT ';'
    // FROM t; SELECT 2\n;" the first line ends in "2", so both of its semicolons stay text and the
    // lone one below closes the statement. A string or block comment carries over to the next
    // line, while a quoted identifier left open is dropped at the line's end, so the delimiter on
    // the following line counts again.
    const Case kCases[] = {
        {"one line each", "SELECT 1;\nSELECT 2;\n", {"S[SELECT 1]", "S[SELECT 2]"}},
        {"a statement over lines", "SELECT a,\n  b\nFROM t  ;  \n", {"S[SELECT a,\n  b\nFROM t]"}},
        {"blank lines and comments between",
         "\n  \n-- a comment;\n   -- indented;\nSELECT 1;\n\n",
         {"S[SELECT 1]"}},
        {"a comment line inside a statement stays in it",
         "SELECT\n-- inside\n1;",
         {"S[SELECT\n-- inside\n1]"}},
        {"a delimiter inside a line does not end the statement",
         "SELECT ';' FROM t; SELECT 2\n;",
         {"S[SELECT ';' FROM t; SELECT 2]"}},
        {"text left at the end is the last statement",
         "SELECT 1;\nSELECT 2",
         {"S[SELECT 1]", "S[SELECT 2]"}},
        {"a lone delimiter is no statement", ";\n  ;\nSELECT 1;", {"S[SELECT 1]"}},
        {"carriage returns dropped",
         "SELECT 1;\r\nSELECT\r\n2;\r\n",
         {"S[SELECT 1]", "S[SELECT\n2]"}},
        {"commands with and without a delimiter",
         ".start a, b\n.commit;\n  .rollback ;\n.call p(1, ';');\n.quit",
         {"C[start|a, b]", "C[commit|]", "C[rollback|]", "C[call|p(1, ';')]", "C[quit|]"}},
        {"a dot inside a statement is text", "SELECT\n.5;", {"S[SELECT\n.5]"}},
        {"a procedure body after a new delimiter",
         ".delimiter //\nCREATE PROCEDURE p () BEGIN\n  SET x = 1;\nEND //\n.delimiter ;\n"
         ".call p();",
         {"C[delimiter|//]", "S[CREATE PROCEDURE p () BEGIN\n  SET x = 1;\nEND]", "C[delimiter|;]",
          "C[call|p()]"}},
        {"the delimiter command keeps its own text",
         ".delimiter ;;\nSELECT 1;\n;;",
         {"C[delimiter|;;]", "S[SELECT 1;]"}},
        {"an empty delimiter is refused",
         ".delimiter\nSELECT 1;",
         {"C[delimiter|]", "refused", "S[SELECT 1]"}},
        {"a byte-order mark at the start is skipped",
         "\xEF\xBB\xBFSELECT 1;\nSELECT 2;",
         {"S[SELECT 1]", "S[SELECT 2]"}},
        {"a byte-order mark before a comment or a command",
         "\xEF\xBB\xBF-- a comment;\n.commit;",
         {"C[commit|]"}},
        {"a byte-order mark elsewhere is kept",
         "SELECT 1;\n\xEF\xBB\xBFSELECT 2;",
         {"S[SELECT 1]", "S[\xEF\xBB\xBFSELECT 2]"}},
        {"a delimiter inside a string over lines ends nothing",
         "SELECT 'a;\nb' FROM T;\nSELECT 'it''s;\n';",
         {"S[SELECT 'a;\nb' FROM T]", "S[SELECT 'it''s;\n']"}},
        {"a delimiter after -- ends nothing",
         "SELECT 1 -- note;\nFROM T;",
         {"S[SELECT 1 -- note;\nFROM T]"}},
        {"a delimiter inside a block comment ends nothing",
         "SELECT 1 /* a;\n b; */\nFROM T;\nSELECT 2 /* c */;",
         {"S[SELECT 1 /* a;\n b; */\nFROM T]", "S[SELECT 2 /* c */]"}},
        {"quotes and dashes inside a quoted identifier start nothing",
         "SELECT 1 AS \"it's\";\nSELECT 2 AS \"--\", 3 AS \"/*\";",
         {"S[SELECT 1 AS \"it's\"]", "S[SELECT 2 AS \"--\", 3 AS \"/*\"]"}},
        {"a string left open runs to the end of the input",
         "SELECT 'a;\nSELECT 2;",
         {"S[SELECT 'a;\nSELECT 2;]"}},
        {"a quoted identifier ends on its line, the statement on the line rule",
         "SELECT 1 AS \"a;\nFROM T;\nSELECT 2;",
         {"S[SELECT 1 AS \"a;\nFROM T]", "S[SELECT 2]"}},
        {"a new delimiter with strings and comments",
         ".delimiter //\nSELECT '//\n' FROM T //\nSELECT 1 -- //\n/* // */ //\n.delimiter ;",
         {"C[delimiter|//]", "S[SELECT '//\n' FROM T]", "S[SELECT 1 -- //\n/* // */]",
          "C[delimiter|;]"}},
        {"carriage returns in a string over lines",
         "SELECT 'a;\r\nb';\r\nSELECT 2 -- x;\r\n;\r\n",
         {"S[SELECT 'a;\nb']", "S[SELECT 2 -- x;]"}},
    };
    for (const Case& c : kCases) {
        // Names the row in a failure message, as the check below is shared by the whole table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Units(c.input), c.units);
    }
}

TEST(ScriptReader, KeepsTheLinesAsReadForEchoing) {
    // The input mixes a skipped comment, a carriage return, an indented line and a blank before
    // the delimiter, to tell Lines apart from the trimmed Text.
    std::istringstream In("-- skipped\nSELECT 1,\r\n  2 ;\n.commit;\n");
    TScriptReader Reader(In);
    TScriptItem Item;
    ASSERT_TRUE(Reader.Next(Item));
    // Indentation and the delimiter stay, the carriage return goes, and the comment before the
    // statement isn't counted among its lines.
    EXPECT_EQ(Item.Lines, (std::vector<std::string>{"SELECT 1,", "  2 ;"}));
    ASSERT_TRUE(Reader.Next(Item));
    // Item still held the statement's two lines before this call, so this also checks that Next
    // replaces Lines and doesn't append to them.
    EXPECT_EQ(Item.Lines, (std::vector<std::string>{".commit;"}));
    EXPECT_FALSE(Reader.Next(Item));
}

// A compact form of a literal list: kind letter and text.
std::string Dump(const std::vector<TLiteral>& Values) {
    std::string Text;
    for (const TLiteral& Value : Values) {
        // Indexed by the numeric value of the kind, so the letters must stand in the order of
        // TKind's enumerators; a kind added or moved there needs the same change here.
        static const char kKinds[] = "NBnsdtT";
        Text += kKinds[static_cast<int>(Value.Kind)];
        // A Boolean is shown from its own field and a null by its letter alone. The other kinds
        // put their text in angle brackets, so an empty string still shows, as "s<> ".
        if (Value.Kind == TLiteral::TKind::Boolean)
            Text += Value.Boolean ? "1" : "0";
        else if (Value.Kind != TLiteral::TKind::Null)
            Text += "<" + Value.Text + ">";
        // The blank follows the last value too, which is why the expected texts end in one; an
        // empty list gives an empty text.
        Text += ' ';
    }
    return Text;
}

TEST(ScriptReader, ReadsTheLiteralsOfACall) {
    struct Case {
        const char* argument;
        const char* procedure;
        // An empty text is a different case from nullptr: the call is accepted and has no values,
        // as for "Scale" and "Scale ( )".
        const char* values;  // nullptr: refused
    };
    // Numbers keep their spelling, so "+.25" and "7." come back unchanged, while a doubled quote
    // in a string becomes one. Keywords are read in either case. Parentheses in a quoted name and
    // commas in a string don't split anything: "p('a,b)')" has one value.
    const Case kCases[] = {
        {"Scale(1, 2)", "Scale", "n<1> n<2> "},
        {"Scale", "Scale", ""},
        {"Scale ( )", "Scale", ""},
        {"\"My (Proc)\"(-1.5e3, +.25, 7.)", "My (Proc)", "n<-1.5e3> n<+.25> n<7.> "},
        {"[p q](NULL, true, False)", "p q", "N B1 B0 "},
        {"p('it''s', '', 'a,b)')", "p", "s<it's> s<> s<a,b)> "},
        {"p(DATE '2024-02-29', time'10:11:12', TIMESTAMP  '2024-02-29 10:11:12.5')", "p",
         "d<2024-02-29> t<10:11:12> T<2024-02-29 10:11:12.5> "},
        {"", nullptr, nullptr},
        {"(1)", nullptr, nullptr},
        {"p(1", nullptr, nullptr},
        {"p(1,)", nullptr, nullptr},
        {"p(1 2)", nullptr, nullptr},
        {"p('open)", nullptr, nullptr},
        {"p(DATE)", nullptr, nullptr},
        {"p(x)", nullptr, nullptr},
        {"p(1e)", nullptr, nullptr},
        {"p(12abc)", nullptr, nullptr},
        {"p(-)", nullptr, nullptr},
        {"p(1) extra", nullptr, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.argument);
        // Declared inside the loop, so a name, value or message left by one row can't make the
        // next one pass.
        std::string procedure;
        std::vector<TLiteral> values;
        std::string error;
        const bool parsed = ParseCall(c.argument, procedure, values, error);
        if (!c.values) {
            EXPECT_FALSE(parsed);
            EXPECT_FALSE(error.empty()) << "a refusal says why";
            // Refused rows have a null procedure and null values, which must not reach the string
            // comparisons below.
            continue;
        }
        // A failure here leaves the whole test, so later rows aren't run; the values would mean
        // nothing after a refusal.
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(procedure, c.procedure);
        EXPECT_EQ(Dump(values), c.values);
    }
}

TEST(ScriptReader, ReadsTableListsAndFoldsLineBreaks) {
    std::vector<std::string> names;
    std::string error;
    // Empty input is a valid list of no names, unlike an empty entry beside a comma, which is
    // refused below.
    ASSERT_TRUE(ParseNameList("", names, error));
    EXPECT_TRUE(names.empty());
    // Blanks around a name are dropped, those inside quotes are kept, and the quotes or brackets
    // themselves are removed.
    ASSERT_TRUE(ParseNameList(" Orders , \"Order Lines\",[x]", names, error));
    EXPECT_EQ(names, (std::vector<std::string>{"Orders", "Order Lines", "x"}));
    EXPECT_FALSE(ParseNameList("a,,b", names, error));
    EXPECT_FALSE(ParseNameList("a,", names, error));

    // A carriage return with its line feed counts as one break and gives one blank; either of them
    // alone gives one as well.
    EXPECT_EQ(OneLine("a\r\nb\nc\rd"), "a b c d");
    // Breaks in a row aren't merged: two line feeds give two blanks.
    EXPECT_EQ(OneLine("\n\n"), "  ");
}

}  // namespace
}  // namespace sqlscript_test
}  // namespace runsql
