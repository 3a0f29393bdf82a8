// Style sheets: numbering of new styles, look-up by name and selector, the
// missing-name memory, the base-style check, clearing, import and copying.
#include "richtext/model/stylesheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/strings.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/test_engine.h"

namespace richtext {
namespace stylesheet_test {
namespace {

using testing::TTestDocument;
using testing::TTestEngine;
using testing::TTestProps;
using Lock = TLXORTFStyleElementLockOption;

// Gives a test its own style sheet together with the properties object that holds it. Tests add
// styles through Add and look them up through Find or directly on styles. Pass a Sheet by
// reference, as FillForText does, since a copy's styles would still refer to the first object's
// sheet.
struct Sheet {
    TTestProps props;
    // Bound to the sheet inside props, so props has to be declared first.
    TLXORTFStyleCollection& styles = *props.StyleSheet();
    // usedBy is a set of bits, and the default with every bit set matches a style of whatever
    // users, as long as it has at least one.
    TLXORTFStyleElement* Add(const std::string& name, uint32_t usedBy = 0xFFFFFFFFu) {
        return styles.AddStyle(name, usedBy);
    }
    // The ID FindStyle answers; 0 for nil.
    int32_t Find(const std::string& name, const std::string& element = std::string(),
                 uint32_t usedBy = 0xFFFFFFFFu) {
        // The search is not free of side effects: it moves CurrentID and, while missing names are
        // remembered, records a failure.
        TLXORTFStyleElement* s = styles.FindStyle(name, element, usedBy);
        return s ? s->ID() : 0;
    }
};

// AddStyle first searches for the trimmed name, ignoring case, and makes a new style only when
// that finds nothing or the name is empty. A style that it finds becomes the selected one, just
// like a new one.
TEST(StyleSheet, AddStyleNumbersFrom101AndFindsByTrimmedName) {
    Sheet s;
    TLXORTFStyleElement* body = s.Add("  Body ");
    EXPECT_EQ(body->ID(), 101);
    EXPECT_EQ(body->Name(), "Body");
    EXPECT_EQ(s.styles.SelectedStyle(), body);
    EXPECT_EQ(s.styles.CurrentID(), 101);
    TLXORTFStyleElement* nameless = s.Add("");
    EXPECT_EQ(nameless->ID(), 102);
    EXPECT_EQ(s.Add("")->ID(), 103);  // an empty name always makes a new style
    EXPECT_EQ(s.Add("body"), body);
    EXPECT_EQ(s.styles.SelectedStyle(), body);
    EXPECT_EQ(s.styles.Count(), 3);
    TLXOTextStyle* quote = s.styles.AddTextStyle("Quote", 1);
    ASSERT_NE(s.styles.FindByID(104), nullptr);
    // AddTextStyle returns the attribute holder inside the new element, not the element itself.
    EXPECT_EQ(quote, s.styles.FindByID(104)->TextStyle());
    s.styles.Clear();
    EXPECT_EQ(s.styles.Count(), 0);
    EXPECT_EQ(s.styles.SelectedStyle(), nullptr);
    // Clear also resets the counter, so numbering starts at 101 again. ClearStyles leaves the
    // counter alone.
    EXPECT_EQ(s.Add("Body")->ID(), 101);
}

TEST(StyleSheet, FindOrAddStyleGivesTheHolderOfTheNamedOrANewStyle) {
    Sheet s;
    TLXORTFStyleElement* note = s.Add("p.note");
    // The style was added for all users, so asking for user 1 matches it. The blanks around the
    // name are trimmed before the search.
    EXPECT_EQ(s.styles.FindOrAddStyle("  p.note ", 1), note->TextStyle());
    EXPECT_EQ(s.styles.Count(), 1);
    TLXOTextStyle* warn = s.styles.FindOrAddStyle(" .warn", 1);
    ASSERT_EQ(s.styles.Count(), 2);
    TLXORTFStyleElement* added = s.styles.FindByID(102);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->TextStyle(), warn);
    EXPECT_EQ(added->Name(), ".warn");
    // A style made by the call gets exactly the users that were asked for.
    EXPECT_EQ(added->UsedBy(), 1u);
    EXPECT_EQ(s.styles.SelectedStyle(), added);
    EXPECT_EQ(s.styles.FindOrAddStyle("p.note", 1), note->TextStyle());
    // Finding an existing style selects it as well.
    EXPECT_EQ(s.styles.SelectedStyle(), note);
}

TEST(StyleSheet, NamesGiveKeysAndClassParts) {
    struct Case {
        const char* name;
        const char* key;
        const char* cssClass;
    };
    // The name is split at its first blank: the part before it becomes the key in lower case, the
    // rest the class part in capitals. A dot does not split, so "p.Note" is all key.
    const Case kCases[] = {
        {"Heading 1", "heading", "1"},
        {"p.Note", "p.note", ""},
        {"Body text Big", "body", "TEXT BIG"},
        {"Plain", "plain", ""},
    };
    Sheet s;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TLXORTFStyleElement* e = s.Add(c.name);
        EXPECT_EQ(e->Key(), c.key);
        EXPECT_EQ(e->CssClass(), c.cssClass);
        EXPECT_EQ(e->TextStyle()->GetName(), c.name);
    }
    // IdentName is built from the stored name, so its case comes from "Body text Big" and not from
    // the search text. Blanks turn into underscores.
    EXPECT_EQ(s.styles.FindByName("body TEXT big")->IdentName(), "Body_text_Big");
    // A class part keeps at most 255 characters.
    TLXORTFStyleElement* longClass = s.Add("x " + std::string(300, 'a'));
    EXPECT_EQ(longClass->CssClass(), std::string(255, 'A'));
}

// FindStyle tries the name joined with the element before it falls back to the bare name. The six
// styles added here get the numbers 101 to 106 in order.
TEST(StyleSheet, FindStyleByKeyClassAndElement) {
    Sheet s;
    const int32_t pNote = s.Add("p.note")->ID();
    const int32_t heading = s.Add("Heading 1")->ID();
    s.Add("note");
    // A second style with the key "note" (AddStyle would find the first).
    TLXORTFStyleElement* second = s.Add("later");
    // SetName renews the key too, so 103 and 104 now share the key "note".
    second->SetName("NOTE");
    const int32_t dotted = s.Add(".intro")->ID();
    const int32_t warnTd = s.Add("warn.td")->ID();
    struct Case {
        const char* name;
        const char* element;
        int32_t id;
    };
    // The bare "note" gives 104 rather than 103, since the later of two equal keys wins. "heading"
    // alone gives nothing because its style has the class part "1", so either the full name or
    // that class as the element is needed.
    const Case kCases[] = {
        {"note", "p", pNote},         // element "." name
        {"NOTE", "P", pNote},         // keys ignore case
        {"note", "", second->ID()},   // the last style without class part
        {"Heading 1", "", heading},   // full names ignore case
        {"heading 1", "p", heading},  //
        {"heading", "", 0},           // its key only serves with its class
        {"heading", "p", 0},          //
        {"Heading", "1", heading},    // a class part equal to the element
        {".note", "", second->ID()},  // a leading dot is dropped first
        {".intro", "", dotted},       // and kept in the last pass
        {"intro", "", 0},             //
        {"warn", "td", warnTd},       // name "." element
        {"warn", "p", 0},             //
        {"", "", 0},                  //
        {"missing", "p", 0},          //
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + "&" + c.element);
        EXPECT_EQ(s.Find(c.name, c.element), c.id);
    }
    // FindTextStyle makes the same search but answers with the holder.
    EXPECT_EQ(s.styles.FindTextStyle("p.note", "", 0xFFFFFFFFu),
              s.styles.FindByID(pNote)->TextStyle());
}

TEST(StyleSheet, FindStyleMatchesOnlyTheAskedUsers) {
    Sheet s;
    const int32_t one = s.Add("Body", 1)->ID();
    // Users match when the two sets share a bit: 1 and 2 have none in common, while 1 and 3 share
    // the lowest.
    EXPECT_EQ(s.Find("body", "", 2), 0);
    // A failed search resets the current number to 0 instead of keeping the last hit.
    EXPECT_EQ(s.styles.CurrentID(), 0);
    EXPECT_EQ(s.Find("body", "", 3), one);
    EXPECT_EQ(s.styles.CurrentID(), one);
    // A style of other users is not found, so AddStyle makes another.
    EXPECT_NE(s.Add("Body", 2)->ID(), one);
}

TEST(StyleSheet, MissingNamesAreRememberedWhileSwitchedOn) {
    Sheet s;
    TLXORTFStyleElement* hidden = s.Add("first");
    TLXORTFStyleElement* renamed = s.Add("second");
    s.styles.SetRememberMissing(true);
    // This miss stores the pair of name and element, and later searches for the same pair are
    // answered from that memory.
    EXPECT_EQ(s.Find("note", "p"), 0);
    // Renamed behind AddStyle's back: the memory still answers nil.
    hidden->SetName("note");
    EXPECT_EQ(s.Find("note", "p"), 0);
    EXPECT_EQ(s.Find("note", ""), hidden->ID());  // another name & element pair
    // AddStyle empties the memory, also of the name it adds.
    const int32_t aside = s.Add("aside")->ID();
    // The pair is searched afresh now. There is no "p.note", so the search falls back to the bare
    // name and reaches the renamed style.
    EXPECT_EQ(s.Find("note", "p"), hidden->ID());
    EXPECT_EQ(s.Find("aside", ""), aside);
    // This puts "gone" into the memory. If the switch below did not empty it, the last search
    // would still answer 0 after the rename.
    EXPECT_EQ(s.Find("gone", ""), 0);
    // Switching the memory off forgets it.
    s.styles.SetRememberMissing(false);
    renamed->SetName("gone");
    s.styles.SetRememberMissing(true);
    EXPECT_EQ(s.Find("gone", ""), renamed->ID());
}

TEST(StyleSheet, LookUpsByNumberNameAndHolder) {
    Sheet s;
    TLXORTFStyleElement* body = s.Add("Body");
    TLXORTFStyleElement* quote = s.Add("Quote");
    EXPECT_EQ(s.styles.FindByID(102), quote);
    EXPECT_EQ(s.styles.FindByID(7), nullptr);
    EXPECT_EQ(s.styles.FindByName("QUOTE"), quote);
    EXPECT_EQ(s.styles.GetStyleName(101), "Body");
    // Unknown numbers and names give an empty string or 0 here, not an exception.
    EXPECT_EQ(s.styles.GetStyleName(5), "");
    EXPECT_EQ(s.styles.FindIDByName("quote"), 102);
    EXPECT_EQ(s.styles.FindIDByName(""), 0);
    EXPECT_EQ(s.styles.FindIDByTextStyle(body->TextStyle()), 101);
    EXPECT_EQ(s.styles.FindIDByTextStyle(nullptr), 0);
    // A holder made directly on the properties belongs to no element, so there is no number to
    // find for it.
    TLXOTextStyle loose(&s.props);
    EXPECT_EQ(s.styles.FindIDByTextStyle(&loose), 0);
    EXPECT_EQ(s.styles.ElementAt(1), quote);
    EXPECT_EQ(s.styles.ElementAt(2), nullptr);
    EXPECT_EQ(s.styles.ElementAt(-1), nullptr);
    // The remembered answer is checked before it is used.
    EXPECT_EQ(s.styles.GetTextStyle(102), quote->TextStyle());
    EXPECT_EQ(s.styles.GetTextStyle(102), quote->TextStyle());
    // Deleting Body moves Quote from index 1 to 0. A look-up that trusted the old place would now
    // miss 102 or read past the end.
    s.styles.Delete(0);
    EXPECT_EQ(s.styles.GetTextStyle(102), quote->TextStyle());
    EXPECT_EQ(s.styles.GetTextStyle(101), nullptr);
    EXPECT_EQ(s.styles.GetTextStyle(0), nullptr);
}

TEST(StyleSheet, BaseStyleChainCheck) {
    Sheet s;
    TLXOTextStyle* a = s.Add("A")->TextStyle();  // 101
    TLXOTextStyle* b = s.Add("B")->TextStyle();  // 102
    TLXOTextStyle* c = s.Add("C")->TextStyle();  // 103
    // This builds the chain C to B to A, that is 103 to 102 to 101. SetStyleID takes the number
    // without a check, which lets the test build a circle further down.
    b->SetStyleID(101);
    c->SetStyleID(102);
    TLXOTextStyle loose(&s.props);
    struct Case {
        const char* title;
        const TLXOTextStyle* holder;
        int32_t id;
        int32_t answer;
    };
    // With A as the holder, base 103 leads on to 102 and then 101, which is A again, so the answer
    // is 2. The loose holder follows the same chain, but it ends at A, which names no base, so the
    // answer is 0.
    const Case kCases[] = {
        {"no reference", a, 0, 0},
        {"no such style", a, 999, 1},
        {"the holder itself", a, 101, 2},
        {"a chain back to the holder", a, 103, 2},
        {"a chain without the holder", &loose, 103, 0},
        {"a chain to a missing base", c, 101, 0},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.title);
        EXPECT_EQ(s.styles.CheckStyleChain(k.holder, k.id), k.answer);
    }
    // A circle that does not pass the holder is found too.
    a->SetStyleID(103);
    // The walk goes 101, 103, 102 and back to 101 without meeting the loose holder. Comparing with
    // the holder alone would never end it.
    EXPECT_EQ(s.styles.CheckStyleChain(&loose, 101), 2);
    // Through the holder: a base reference that would close a circle is 0.
    a->SetStyleID(0);
    // SetNamedStyle, unlike SetStyleID, checks the chain first. C already leads back to A, so A is
    // left without a base, while the loose holder below may take C.
    a->SetNamedStyle(c);
    EXPECT_EQ(a->StyleID(), 0);
    loose.SetNamedStyle(c);
    EXPECT_EQ(loose.StyleID(), 103);
}

TEST(StyleSheet, DefaultStyleAndClearStyles) {
    Sheet s;
    TLXORTFStyleElement* body = s.Add("Body", 1);
    TLXORTFStyleElement* kept = s.Add("Kept", 1);
    kept->SetLocked(TLXORTFStyleElementLock{Lock::lxoClearDoesNotDelete});
    s.Add("Other", 2);
    // Having no default style is told by -1, not by the 0 that failed searches give.
    EXPECT_EQ(s.styles.DefaultStyleID(), -1);
    body->SetIsDefault(true);
    EXPECT_TRUE(body->IsDefault());
    EXPECT_EQ(s.styles.DefaultStyleID(), 101);
    kept->SetIsDefault(false);  // not the default: nothing changes
    EXPECT_EQ(s.styles.DefaultStyleID(), 101);
    // Clears the styles that user 1 uses. Body goes, Kept is saved by its lock, and Other belongs
    // to user 2. The default was Body, so it falls back to -1.
    s.styles.ClearStyles(1);
    std::vector<std::string> left;
    for (int32_t i = 0; i < s.styles.Count(); ++i) left.push_back(s.styles.ElementAt(i)->Name());
    EXPECT_EQ(left, (std::vector<std::string>{"Kept", "Other"}));
    EXPECT_EQ(s.styles.DefaultStyleID(), -1);
}

TEST(StyleSheet, SelectedStyleIsForgottenWhenDestroyed) {
    Sheet s;
    s.Add("Body");
    s.Add("Quote");
    ASSERT_NE(s.styles.SelectedStyle(), nullptr);
    // Quote, added last, was the selected style. The sheet has to drop its pointer along with the
    // element, or it would point at freed memory.
    s.styles.Delete(1);
    EXPECT_EQ(s.styles.SelectedStyle(), nullptr);
}

TEST(StyleSheet, StyleNamesForLists) {
    Sheet s;
    s.Add("quote");
    s.Add("");
    s.Add("Body");
    platform::TStringList list;
    // The answer is the list index of the given name. With the fixed entries switched on, an empty
    // name means the first of them, "<default>".
    EXPECT_EQ(s.styles.GetStyleNames(list, true, ""), 0);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
    // The named styles follow the three fixed entries in sorted order, though "quote" was added
    // first. The nameless style is left out.
    EXPECT_EQ(lines, (std::vector<std::string>{"<default>", "<Edit Style...>", "<New Style...>",
                                               "Body", "quote"}));
    // Three fixed entries and "Body" come before it, so "quote" has index 4.
    EXPECT_EQ(s.styles.GetStyleNames(list, true, "QUOTE"), 4);
    EXPECT_EQ(s.styles.GetStyleNames(list, false, "body"), 0);
    EXPECT_EQ(s.styles.GetStyleNames(list, false, "none"), -1);
    EXPECT_EQ(s.styles.GetStyleNames(list, false, ""), -1);
    // The list is filled anew on each call. If the calls appended, the earlier entries would still
    // be counted.
    EXPECT_EQ(list.Count(), 2);
}

TEST(StyleSheet, NextStyleNameLivesInTheHolder) {
    Sheet s;
    TLXORTFStyleElement* heading = s.Add("Heading");
    heading->SetNextStyleName("Body");
    EXPECT_EQ(heading->NextStyleName(), "Body");
    std::u16string text;
    EXPECT_TRUE(heading->TextStyle()->GetAttrString(AttrCode::NextStyle, text));
    EXPECT_EQ(text, u"Body");
    heading->SetNextStyleName("");
    // An empty name removes the attribute instead of storing an empty string, so the holder
    // reports that it has none.
    EXPECT_FALSE(heading->TextStyle()->GetAttrString(AttrCode::NextStyle, text));
    EXPECT_EQ(heading->NextStyleName(), "");
}

TEST(StyleSheet, NameLockedHolderRaises) {
    Sheet s;
    TLXORTFStyleElement* body = s.Add("Body");
    // The lock is a flag of the holder, not of the element. It is joined to the present flags so
    // that the others survive.
    body->TextStyle()->SetStateFlags(body->TextStyle()->StateFlags() | TLXOTextStyle::kNameLocked);
    // The refusal must come before anything is changed, otherwise name and key could end up
    // disagreeing.
    EXPECT_THROW(body->SetName("Other"), platform::Exception);
    EXPECT_EQ(body->Name(), "Body");
    EXPECT_EQ(body->Key(), "body");
}

TEST(StyleSheet, ImportTakesTheBaseStyleFirst) {
    Sheet from, to;
    TLXORTFStyleElement* base = from.Add("Base");
    base->TextStyle()->SetAttr(AttrCode::IndentLeft, 720);
    TLXORTFStyleElement* quote = from.Add("Quote");
    // Base is 101 in this sheet, but 101 is "Other" in the target. An import that copied the
    // number unchanged would attach the wrong base.
    quote->TextStyle()->SetStyleID(base->ID());
    quote->TextStyle()->SetAttr(AttrCode::Alignment, 1);
    quote->SetLocked(TLXORTFStyleElementLock{Lock::lxoLoadDoesNotOverride});
    quote->SetIsDefault(true);
    to.Add("Other");
    EXPECT_EQ(to.styles.ImportStyle(nullptr), 0);
    // A style that already lives in the sheet is answered with its own number and is not copied.
    EXPECT_EQ(to.styles.ImportStyle(to.styles.ElementAt(0)), 101);
    const int32_t id = to.styles.ImportStyle(quote);
    // The target had 101, the base style took 102 on the way, and so Quote gets 103.
    EXPECT_EQ(id, 103);
    TLXORTFStyleElement* imported = to.styles.FindByID(id);
    EXPECT_EQ(imported->Name(), "Quote");
    EXPECT_EQ(imported->TextStyle()->GetAttr(AttrCode::Alignment, 0), 1);
    EXPECT_EQ(imported->Locked(), TLXORTFStyleElementLock{Lock::lxoLoadDoesNotOverride});
    EXPECT_TRUE(imported->IsDefault());
    EXPECT_EQ(imported->TextStyle()->GetStyleName(), "Base");
    // Quote has no left indent of its own. The 720 comes through the imported Base, which proves
    // that the link leads to the right style.
    EXPECT_EQ(imported->TextStyle()->GetAttrInherited(AttrCode::IndentLeft, 0), 720);
    // A style of the same name is used as it is.
    EXPECT_EQ(to.styles.ImportStyle(quote), id);
    EXPECT_EQ(to.styles.Count(), 3);
    // Nameless styles are always copied anew.
    TLXORTFStyleElement* nameless = from.Add("");
    const int32_t first = to.styles.ImportStyle(nameless);
    EXPECT_NE(to.styles.ImportStyle(nameless), first);
    EXPECT_EQ(to.styles.Count(), 5);
    // A circular chain in the source ends the import rather than looping.
    base->TextStyle()->SetStyleID(quote->ID());
    Sheet third;
    // The two styles now name each other. Base is made first as 101 and Quote follows as 102, so
    // each is imported once.
    EXPECT_EQ(third.styles.ImportStyle(quote), 102);
    EXPECT_EQ(third.styles.Count(), 2);
}

TEST(StyleSheet, AssignCopiesStylesChainsAndCounters) {
    Sheet from, to;
    for (int32_t i = 0; i < 3; ++i) from.Add("");
    // The next styles therefore get 104 and 105, which lets the checks below tell copied numbers
    // from freshly counted ones.
    from.styles.ClearStyles(0xFFFFFFFFu);  // the counter stays at 103
    TLXORTFStyleElement* body = from.Add("Body");
    body->TextStyle()->SetAttr(AttrCode::IndentLeft, 360);
    body->TextStyle()->TabAdd(720, TTabKind::tkRight, 0, 1);
    TLXORTFStyleElement* heading = from.Add("Heading", 2);
    heading->TextStyle()->SetStyleID(body->ID());
    heading->SetNextStyleName("Body");
    heading->SetIsDefault(true);
    heading->SetUsed(true);
    heading->SetLocked(TLXORTFStyleElementLock{Lock::lxoAlwaysSaveInLRX});
    heading->Group = 3;
    heading->LevelInGroup = 2;
    to.Add("Old");
    to.styles.Assign(&from.styles);
    // "Old" is gone: Assign replaces the content and does not add to it.
    ASSERT_EQ(to.styles.Count(), 2);
    const TLXORTFStyleElement* copy = to.styles.ElementAt(1);
    EXPECT_EQ(copy->ID(), 105);
    EXPECT_EQ(copy->Name(), "Heading");
    EXPECT_EQ(copy->Key(), "heading");
    EXPECT_EQ(copy->UsedBy(), 2u);
    EXPECT_TRUE(copy->Used());
    EXPECT_TRUE(copy->IsDefault());
    EXPECT_EQ(copy->Locked(), TLXORTFStyleElementLock{Lock::lxoAlwaysSaveInLRX});
    EXPECT_EQ(copy->Group, 3);
    EXPECT_EQ(copy->LevelInGroup, 2);
    EXPECT_EQ(copy->NextStyleName(), "Body");
    // Assign keeps the style numbers, so a base reference stays valid as it stands, unlike in
    // ImportStyle.
    EXPECT_EQ(copy->TextStyle()->StyleID(), 104);
    const TLXOTextStyle* bodyCopy = to.styles.ElementAt(0)->TextStyle();
    EXPECT_EQ(bodyCopy->GetAttr(AttrCode::IndentLeft, 0), 360);
    EXPECT_TRUE(bodyCopy->TabsEqual(body->TextStyle()));
    // The counter is copied as well. Were it left at the target's own value, later styles could
    // repeat a number already in use.
    EXPECT_EQ(to.styles.LastID(), 105);
    EXPECT_EQ(to.styles.SelectedStyle(), nullptr);
    EXPECT_EQ(to.Add("New")->ID(), 106);
}

// The sheet of the text form tests: a base style, a default style with
// marks, base and next style, a nameless style and a name with a quote.
void FillForText(Sheet& s) {
    // The four styles of this sheet get the numbers 101 to 104, and the base references below rely
    // on this order.
    s.Add("Body")->TextStyle()->SetAttr(AttrCode::IndentLeft, 720);
    TLXORTFStyleElement* heading = s.Add("Heading 1");
    heading->TextStyle()->SetStyleID(101);
    heading->SetNextStyleName("Body");
    heading->SetIsDefault(true);
    heading->SetLocked(
        TLXORTFStyleElementLock{Lock::lxoClearDoesNotDelete, Lock::lxoLoadDoesNotOverride});
    heading->TextStyle()->SetAttr(AttrCode::Alignment, 1);
    // The nameless style has an attribute so that it would show up if it were written by mistake.
    s.Add("")->TextStyle()->SetAttr(AttrCode::IndentRight, 5);
    TLXORTFStyleElement* quote = s.Add("Quote's");
    quote->TextStyle()->SetStyleID(102);
    quote->SetNextStyleName("It's");
}

// A line gives the marks first, then the base and next style by name, then the attributes. Numbers
// are left out, so a reader may number the styles anew. "It's" is set in double quotes because it
// contains a single one. The last line has no line end.
const char* const kSheetText =
    "Body=IndentLeft:720;\r\n"
    "Heading 1=Default:1;NoClear:1;NoOverride:1;Style:'Body';Next:'Body';Alignment:1;\r\n"
    "Quote's=Style:'Heading 1';Next:\"It's\";";

TEST(StyleSheetText, WrittenOneLinePerNamedStyle) {
    Sheet s;
    FillForText(s);
    EXPECT_EQ(s.styles.GetStyleSheetText(), kSheetText);
    // A single style gives its line without a line end.
    EXPECT_EQ(s.styles.FindByID(101)->GetDisplayName(), "Body=IndentLeft:720;");
    // A nameless last style still ends the line before it.
    s.Add("");
    EXPECT_EQ(s.styles.GetStyleSheetText(), std::string(kSheetText) + "\r\n");
}

TEST(StyleSheetText, ReadBackKeepsNamesChainsMarksAndLocks) {
    Sheet from;
    FillForText(from);
    Sheet to;
    to.Add("Old");
    // With false the present styles are replaced, so "Old" disappears. The text says nothing of
    // users, so the last argument sets them for the styles read.
    to.styles.SetStyleSheetText(from.styles.GetStyleSheetText(), false, 1);
    ASSERT_EQ(to.styles.Count(), 3);
    EXPECT_EQ(to.styles.GetStyleSheetText(), kSheetText);
    const TLXORTFStyleElement* heading = to.styles.FindStyle("heading 1", "", 1);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->ID(), 102);
    EXPECT_EQ(heading->UsedBy(), 1u);
    EXPECT_TRUE(heading->IsDefault());
    EXPECT_EQ(heading->Locked(),
              (TLXORTFStyleElementLock{Lock::lxoClearDoesNotDelete, Lock::lxoLoadDoesNotOverride}));
    EXPECT_EQ(heading->TextStyle()->GetStyleName(), "Body");
    EXPECT_EQ(heading->NextStyleName(), "Body");
    EXPECT_EQ(heading->TextStyle()->GetAttrInherited(AttrCode::IndentLeft, 0), 720);
    const TLXORTFStyleElement* quote = to.styles.FindByName("Quote's");
    ASSERT_NE(quote, nullptr);
    EXPECT_EQ(quote->TextStyle()->GetStyleName(), "Heading 1");
    EXPECT_EQ(quote->NextStyleName(), "It's");
    std::u16string pending;
    // A base name that has been read waits in this attribute until its style is known. Once
    // reading is over, it must be gone.
    EXPECT_FALSE(quote->TextStyle()->GetAttrString(AttrCode::UnresolvedStyle, pending));
}

TEST(StyleSheetText, BaseStylesResolveAfterAllLinesAndCirclesAreRefused) {
    Sheet s;
    // Both kinds of line end are accepted. A line without "=" and an empty line make no style,
    // whereas "E=" makes one without attributes.
    s.styles.SetStyleSheetText(
        "A=Style:'B';\nB=Style:'A';\r\nC=Style:'C';\nD=Style:'Nobody';\nno line\n\nE=", false,
        0xFFFFFFFFu);
    std::vector<std::string> names;
    for (int32_t i = 0; i < s.styles.Count(); ++i) names.push_back(s.styles.ElementAt(i)->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    struct Case {
        const char* name;
        const char* base;
    };
    // A and B name each other, so one must give way: with B based on A, taking B as the base of A
    // would close a circle. C names itself and D an unknown style, so both stay without a base.
    const Case kCases[] = {{"A", ""}, {"B", "A"}, {"C", ""}, {"D", ""}, {"E", ""}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TLXOTextStyle* holder = s.styles.FindByName(c.name)->TextStyle();
        EXPECT_EQ(holder->GetStyleName(), c.base);
        std::u16string pending;
        // Refused and unknown names must be dropped as well, not left waiting.
        EXPECT_FALSE(holder->GetAttrString(AttrCode::UnresolvedStyle, pending));
    }
}

TEST(StyleSheetText, MergeReadsStylesAgainAndAddsTheMissing) {
    Sheet s;
    TLXORTFStyleElement* body = s.Add("Body", 1);
    body->TextStyle()->SetAttr(AttrCode::IndentLeft, 720);
    TLXORTFStyleElement* kept = s.Add("Kept", 1);
    kept->TextStyle()->SetAttr(AttrCode::IndentRight, 9);
    // True merges. "body" matches Body in spite of its case and although user 2 shares no bit with
    // its users.
    s.styles.SetStyleSheetText("body=Alignment:2;\r\nNew=IndentRight:5;", true, 2);
    ASSERT_EQ(s.styles.Count(), 3);
    // A style that is read again loses its old attributes first, so the indent of 720 does not
    // survive beside the new alignment.
    EXPECT_EQ(body->TextStyle()->GetAttr(AttrCode::IndentLeft, 0), 0);
    EXPECT_EQ(body->TextStyle()->GetAttr(AttrCode::Alignment, 0), 2);
    // The users are joined: 1 and 2 give 3. The new style below simply gets 2.
    EXPECT_EQ(body->UsedBy(), 3u);
    EXPECT_EQ(body->Name(), "Body");
    EXPECT_EQ(kept->TextStyle()->GetAttr(AttrCode::IndentRight, 0), 9);
    const TLXORTFStyleElement* added = s.styles.ElementAt(2);
    EXPECT_EQ(added->Name(), "New");
    EXPECT_EQ(added->ID(), 103);
    EXPECT_EQ(added->UsedBy(), 2u);
    EXPECT_EQ(added->TextStyle()->GetAttr(AttrCode::IndentRight, 0), 5);
}

TEST(StyleSheetText, ParagraphsKeepTheStyleOfTheSameName) {
    Sheet s;
    TTestDocument doc;
    TTestEngine engine;
    doc.SetProps(&s.props);
    doc.AttachEngine(&engine, true);
    TLXORTFDataBlock* body =
        doc.AddBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages, "");
    s.Add("A");  // 101
    s.Add("B");  // 102
    s.Add("C");  // 103
    // After reading, C is 101 and B is 102, while A is gone. So 101 (A) becomes 0, 102 (B) stays,
    // 103 (C) becomes 101, and the unknown 999 becomes 0. Going by number alone would turn
    // paragraphs of style A into style C.
    const int32_t kOld[] = {101, 101, 102, 103, 0, 999, 102};
    TParagraph* par = body->GetFirstPar();
    // The first paragraph comes from GetFirstPar, so the loop starts at index 1 and appends the
    // other six.
    par->SetStyleID(kOld[0]);
    for (size_t i = 1; i < std::size(kOld); ++i) {
        par = body->AppendParagraph(nullptr);
        par->SetStyleID(kOld[i]);
    }
    // Forgets the codes reported while the text was built, so that the check below sees those of
    // the reading alone.
    engine.Codes.clear();
    s.styles.SetStyleSheetText("C=Alignment:1;\r\nB=Alignment:2;", false, 0xFFFFFFFFu);
    std::vector<int32_t> styles;
    for (TParagraph* p = body->FirstPar; p; p = p->NextPar()) styles.push_back(p->StyleID());
    EXPECT_EQ(styles, (std::vector<int32_t>{0, 0, 102, 101, 0, 0, 102}));
    // One notice for the whole change is expected, not one per paragraph.
    EXPECT_EQ(engine.Codes, std::vector<int32_t>{1006});
    // The engine is declared after the document and so is destroyed before it. It has to be
    // detached first.
    doc.AttachEngine(&engine, false);
}

TEST(StyleSheetText, NumberingStylesByNumberAndGroup) {
    TTestProps props;
    TLXORTFNumberStyleCollection& numbering = *props.NumberStyles();
    numbering.FindOrAddOutlineStyle(2, 1);  // a group that is not written
    const std::string text = numbering.GetStyleSheetText();
    EXPECT_EQ(text.substr(0, text.find('\r')),
              "NumSty_1=NumberMode:24;NumberINDENT:360;NumberTEXTB:'l';CharFont:'Wingdings';");
    EXPECT_NE(text.find("\r\nOutSty1_120=LevelInGroup:1;NumberINDENT:360;NumberMode:2;"
                        "NumberTEXTA:'.';\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("NumSty_129"), std::string::npos);
    EXPECT_EQ(text.find("OutSty1_129"), std::string::npos);

    TTestProps other;
    // New properties already come with numbering styles, which are removed here so that those
    // compared below come from the text.
    other.NumberStyles()->Clear();
    other.NumberStyles()->SetStyleSheetText(text, false, 0xFFFFFFFFu);
    TLXORTFNumberStyleCollection& read = *other.NumberStyles();
    ASSERT_EQ(read.Count(), 28);
    // The extra style of group 2 was added last and is not written, so the first 28 places of both
    // collections correspond.
    for (int32_t i = 0; i < 28; ++i) {
        SCOPED_TRACE(i);
        auto* a = dynamic_cast<TLXORTFNumberingStyle*>(numbering.ElementAt(i));
        auto* b = dynamic_cast<TLXORTFNumberingStyle*>(read.ElementAt(i));
        ASSERT_NE(b, nullptr);
        // The number is part of the written name, as in NumSty_1, so it survives here, whereas
        // paragraph styles are numbered anew.
        EXPECT_EQ(b->ID(), a->ID());
        EXPECT_EQ(b->Group, a->Group);
        EXPECT_EQ(b->LevelInGroup, a->LevelInGroup);
        EXPECT_EQ(b->GetNumberString(4), a->GetNumberString(4));
        EXPECT_EQ(b->Font(), a->Font());
    }
    // The unwritten style at the end still ends the line before it. The collection read back has
    // no such style, so the last line end is cut off before comparing.
    EXPECT_EQ(read.GetStyleSheetText(), text.substr(0, text.rfind("\r\n")));
    try {
        read.SetStyleSheetText("Body=Alignment:1;", true, 1);
        // Reached only if nothing was thrown, so a silently accepted line cannot pass the test.
        FAIL() << "a paragraph style line was read into the numbering styles";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Numberstyle name does not start with NumSty_");
    }
}

TEST(StyleSheetText, ARefusedLineLeavesTheLinesBeforeItFinished) {
    TTestProps props;
    // Base names in numbering styles are looked up among the paragraph styles, so "Body" has to
    // exist here, as 101.
    props.StyleSheet()->AddStyle("Body", 1);
    TLXORTFNumberStyleCollection& numbering = *props.NumberStyles();
    numbering.Clear();
    EXPECT_THROW(numbering.SetStyleSheetText("NumSty_5=Style:'Late';\r\nNumSty_6=Style:'Body';\r\n"
                                             "Oops=Alignment:1;\r\nNumSty_7=",
                                             false, 0xFFFFFFFFu),
                 platform::Exception);
    // "Oops" stops the reading: 5 and 6 stay, and NumSty_7 after it is never made.
    ASSERT_EQ(numbering.Count(), 2);
    std::u16string pending;
    const TLXOTextStyle* five = numbering.FindByID(5)->TextStyle();
    // Base names are settled even though the call throws. "Late" is unknown and is dropped, while
    // 6 gets its base 101.
    EXPECT_FALSE(five->GetAttrString(AttrCode::UnresolvedStyle, pending));
    EXPECT_EQ(five->StyleID(), 0);
    EXPECT_EQ(numbering.FindByID(6)->TextStyle()->StyleID(), 101);
}

}  // namespace
}  // namespace stylesheet_test
}  // namespace richtext
