// Mail merge: fields filled from the environment's event and a call-back
// with plain, wide, formatted, stream and object values; conditions;
// option bits; field commands before and after the value.
#include "richtext/model/mailmerge.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/startup.h"
#include "richtext/model/tests/doc_doubles.h"
#include "tests/support/richtext_line_formats.h"
#include "tests/support/richtext_test_objects.h"

namespace richtext {
namespace mailmerge_test {
namespace {

using testing::TEditFixture;
using M = TLXOTextObjMode;

using TValue = std::function<void(TLXOMMInsertTextContents*)>;

// Tests build fields with Para, put a value function for each name into Values, run Merge and
// compare the body as text through Dump. Values persists across merges within a test, so an entry
// that is no longer wanted must be overwritten or erased.
struct MailMergeTest : ::testing::Test, TEditFixture {
    MailMergeTest() {
        // Formatted values are loaded through these readers; the test for them checks which format
        // was picked.
        env.RegisterReaders({&testing::AnsiReader(), &testing::HtmlReader(), &testing::RtfReader(),
                             &testing::LrxReader()});
        // Every name is logged, even one without a value. For an unknown name the contents are
        // left untouched, which the merge treats as no value given.
        env.OnMailMergeGetText = [this](platform::TObject*, const std::string& name,
                                        TLXOMMInsertTextContents* c) {
            Asked.push_back(name);
            auto it = Values.find(name);
            if (it != Values.end()) it->second(c);
        };
    }

    // An empty body in place of the old one.
    void Fresh() {
        // Clear discards the old blocks, so body and the cursor must be pointed at the new one,
        // and the pointers in Opening, which belonged to the old text, are dropped. Values and
        // Asked are kept.
        doc.Clear(false, false, false);
        body = doc.AddBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages,
                            "");
        cursor.Block = body;
        Opening.clear();
    }
    // A paragraph of text in which "{name:text}" is a merge field.
    TParagraph* Para(const std::string& pattern) {
        TParagraph* p = Add(u"");
        doc.DisableUndo();
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] != '{') {
                p->AppendChar(static_cast<char16_t>(static_cast<uint8_t>(pattern[i])), 0);
                continue;
            }
            // For "x{v:old}y" the brace is at 1, the colon at 3 and the close at 7: the name is
            // substr(2, 1) = "v", and the characters 4 to 6 become the field's old text. A pattern
            // must contain both the colon and the closing brace.
            const size_t colon = pattern.find(':', i);
            const size_t close = pattern.find('}', colon);
            TLXOTextObj* open =
                p->InsertNewObject(p->Count(), TLXOTextObjType::lxoobjMergeField, 0, false, true);
            open->SetName(pattern.substr(i + 1, colon - i - 1));
            // The closing object gets the same tag further down; that shared number is what pairs
            // the two ends.
            open->Tag = NewPairTag();
            // Kept in pattern order, so Opening[0] is the first field made since the last Fresh.
            Opening.push_back(open);
            for (size_t k = colon + 1; k < close; ++k)
                p->AppendChar(static_cast<char16_t>(static_cast<uint8_t>(pattern[k])), 0);
            TLXOTextObj* end =
                p->InsertNewObject(p->Count(), TLXOTextObjType::lxoobjMergeField, 0, true, true);
            end->Tag = open->Tag;
            // Leaves i on the closing brace; the loop's own increment then moves on to the
            // character after it.
            i = close;
        }
        doc.EnableUndo();
        return p;
    }
    // The block: "[" and "]" for field ends, "#" for other objects, "|"
    // between paragraphs.
    std::string Dump() const {
        // One character per position, so an index in the dumped paragraph is also an index into
        // the TParagraph: in "[new]" the "n" is at 1. Characters from 256 up are shown as "?",
        // those below as a single byte.
        std::string out;
        for (TParagraph* p = body->FirstPar; p; p = p->NextPar()) {
            if (p != body->FirstPar) out += '|';
            for (int32_t i = 0; i < p->Count(); ++i) {
                TLXOTextObj* obj = p->ObjectAt(i);
                if (obj && obj->Type == TLXOTextObjType::lxoobjMergeField)
                    out += obj->HasMode(M::lxomOpening) ? '[' : ']';
                else if (obj && obj->Type == TLXOTextObjType::lxoobjHyperlink)
                    out += obj->HasMode(M::lxomOpening) ? '<' : '>';
                else if (obj)
                    out += '#';
                else
                    out += static_cast<char>(p->Text()[i] < 256 ? p->Text()[i] : '?');
            }
        }
        return out;
    }
    // Without a call-back the values come from env.OnMailMergeGetText. In these tests the result
    // is true when a field was filled and false when every field stayed as it was.
    bool Merge(uint32_t flags = 0, bool dontInsert = false,
               const TLXOMailMergeGetTextEvent& callback = {}) {
        return MergeText(body, &doc, dontInsert, flags, TLXOTextObjType::lxoobjMergeField, {},
                         nullptr, nullptr, "", "", callback);
    }
    // Puts a character attribute entry with style bit 1 both decided and switched on into the
    // cache and returns its index. That index serves as the attribute word of a character; compare
    // it through kAttrWordIndexMask, since a word can carry other bits as well.
    uint32_t BoldWord() {
        TLXOCharAttrEntry e;
        e.SetSlot(AttrCode::CharStyleMask, 1);
        e.SetSlot(AttrCode::CharStyleON, 1);
        return static_cast<uint32_t>(props.AttrCache().AddEntry(e));
    }

    std::map<std::string, TValue> Values;
    std::vector<std::string> Asked;
    std::vector<TLXOTextObj*> Opening;
};

// Captures by copy, so the value function can outlive its arguments. The options are added to
// those already set in the contents, not put in their place.
TValue Text(const std::string& text, uint32_t options = 0) {
    return [=](TLXOMMInsertTextContents* c) {
        c->SetText(text);
        c->Options |= options;
    };
}

TEST_F(MailMergeTest, FillsPlainAndWideValues) {
    Para("Dear {title:x} {name:old},");
    Values["title"] = [](TLXOMMInsertTextContents* c) { c->SetWideText(u"Dr\u00e9"); };
    Values["name"] = Text("Smith");
    EXPECT_TRUE(Merge());
    EXPECT_EQ(Dump(), "Dear [Dr\xe9] [Smith],");
    EXPECT_EQ(Asked, (std::vector<std::string>{"title", "name"}));
}

// A field keeps its old text when the value was never properly given, when its state is null, when
// the name is unknown, or when the field isn't closed.
TEST_F(MailMergeTest, FieldsThatStayAsTheyAre) {
    Para("{keep:a} {null:b} {none:c} {open:d}");
    // Writing to the Text member directly doesn't count as giving a value; SetText does.
    Values["keep"] = [](TLXOMMInsertTextContents* c) { c->Text = "ignored"; };
    Values["null"] = [](TLXOMMInsertTextContents* c) {
        c->SetText("value");
        c->ValueState = kValueNull;
    };
    // The last field has no closing object: a lone opening end.
    body->FirstPar->DeleteChar(body->FirstPar->Count() - 1);
    EXPECT_FALSE(Merge());
    EXPECT_EQ(Dump(), "[a] [b] [c] [d");
    EXPECT_EQ(Asked, (std::vector<std::string>{"keep", "null", "none"}));
}

TEST_F(MailMergeTest, TextInItsCodePageAndNormalised) {
    Para("{a:} {b:} {c:}");
    Values["a"] = [](TLXOMMInsertTextContents* c) {
        c->SetText("\xC0\xC1");
        c->CodePage = 1251;
    };
    // Trimming removes the outer blanks, and collapsing shortens a run to one character of its own
    // kind: two spaces become a space, two tabs become a tab. The result is "one two\t3".
    Values["b"] = Text(" one  two\t\t3 ", kMergeTrim | kMergeCollapse);
    // Without the trim option the single blank at either end survives: " x y ".
    Values["c"] = Text(" x  y ", kMergeCollapse);
    Merge();
    TParagraph* p = body->FirstPar;
    EXPECT_EQ(p->GetSubText(1, 2), u"\u0410\u0411");
    EXPECT_EQ(Dump(), "[??] [one two\t3] [ x y ]");
}

TEST_F(MailMergeTest, ValueTakesTheFieldsFirstAttributes) {
    TParagraph* p = Para("{a:xy}");
    const uint32_t bold = BoldWord();
    // Position 0 is the opening object, so only the field's end is bold and not the old text "xy".
    // The new text takes its attributes from there, which is checked at its first and last
    // letters, positions 1 and 3.
    p->SetWordAt(0, bold);
    Values["a"] = Text("new");
    Merge();
    EXPECT_EQ(Dump(), "[new]");
    EXPECT_EQ(p->WordAt(1) & kAttrWordIndexMask, bold);
    EXPECT_EQ(p->WordAt(3) & kAttrWordIndexMask, bold);
}

// A condition is a line starting with "?" in the extra lines of the opening object: a name, "=" or
// "#" for equal or not equal, and what to compare with. Quoted text is compared without regard to
// letter case, and blanks around the parts don't matter. "null" also covers an undefined value,
// but not zero. An unknown word such as "other" fails, while nothing after "=" holds.
TEST_F(MailMergeTest, ConditionsTestTheValueOfAnotherName) {
    struct Case {
        const char* condition;
        int32_t cityState;
        bool filled;
    };
    const Case kCases[] = {
        {"?city=\"BERLIN\"", kValueGiven, true},
        {"?city#\"BERLIN\"", kValueGiven, false},
        {"?city=\"Paris\"", kValueGiven, false},
        {"?city # \"Paris\" ", kValueGiven, true},
        {"?city=null", kValueNull, true},
        {"?city=null", kValueUndefined, true},
        {"?city#null", kValueZero, true},
        {"?city=null", kValueGiven, false},
        {"?city=zero", kValueZero, true},
        {"?city#zero", kValueZero, false},
        {"?city=defined", kValueGiven, true},
        {"?city#defined", kValueUndefined, true},
        {"?city=defined", kValueUndefined, false},
        {"?city=other", kValueGiven, false},
        {"?city=", kValueGiven, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.condition);
        // Each case needs a new field, since the previous merge may have changed its text and the
        // old condition is still attached to it.
        Fresh();
        Para("{name:old}");
        Opening[0]->GetExtra()->Add(c.condition);
        const int32_t state = c.cityState;
        Values["city"] = [state](TLXOMMInsertTextContents* v) {
            v->SetText("berlin");
            // The text is "berlin" in every case; the state alone decides the comparisons with
            // null, zero and defined.
            v->ValueState = state;
        };
        Values["name"] = Text("new");
        Merge();
        EXPECT_EQ(Dump(), c.filled ? "[new]" : "[old]");
    }
    // A quoted value against a city that gives no value: "#" holds.
    Fresh();
    // "nothing" has no entry in Values, while the value "new" for "name" is still there from the
    // loop.
    Para("{name:old}");
    Opening[0]->GetExtra()->Add("?nothing#\"x\"");
    Merge();
    EXPECT_EQ(Dump(), "[new]");
}

TEST_F(MailMergeTest, RemovalLeavesNoEmptyParagraph) {
    Para("before");
    Para("{gone:old}");
    Para("{kept:old}");
    Para("after");
    // Removing the objects of an empty value leaves nothing in the paragraph, so the paragraph
    // goes too. "kept" also loses its field ends, but its text stays, which is why the dump shows
    // "value" without brackets.
    Values["gone"] = Text("", kMergeRemoveObjects);
    Values["kept"] = Text("value", kMergeRemoveObjects);
    // Set on the paragraph that is about to vanish. The page break must move to the paragraph
    // following it, or the removal would silently change the page layout.
    body->FirstPar->Next()->State().Include(kParPageBreak);
    Merge();
    EXPECT_EQ(Dump(), "before|value|after");
    EXPECT_TRUE(body->FirstPar->Next()->HasState(kParPageBreak));
}

// The option bits name a format outright. Without them, text starting with "{\rtf" in any letter
// case or with "<HTML>" is loaded as AUTO, and other text is inserted as it is. The line reader
// makes a paragraph of each line, so "p\nq" becomes "p|q" when loaded, but keeps its newline
// inside one paragraph when inserted plainly.
TEST_F(MailMergeTest, FormattedTextIsLoadedThroughTheReaders) {
    struct Case {
        std::string text;
        uint32_t options;
        const char* dump;
        const char* format;
    };
    const Case kCases[] = {
        {"{\\rtf a\nb", 0, "x[{\\rtf a|b]y", "AUTO"},
        {"{\\RTF a\nb", kMergeIgnoreFonts | kMergeIgnoreFontStyle, "x[{\\RTF a|b]y",
         "AUTO-ignorefonts,-ignorefontstyle,"},
        {"p\nq", kMergeTextIsHTML, "x[p|q]y", "HTML"},
        {"p\nq", kMergeTextIsRTF | kMergeIgnoreFontSize, "x[p|q]y", "RTF-ignorefontsize,"},
        {"p\nq", kMergeTextIsNative, "x[p|q]y", "LETTRIX"},
        {"<HTML>p\nq", 0, "x[<HTML>p|q]y", "AUTO"},
        {"p\nq", 0, "x[p\nq]y", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Fresh();
        Para("x{v:old}y");
        // A marker from before the merge: if it is still there afterwards, no reader was run. That
        // is expected for the case whose format is null.
        testing::TLineReader::Options() = "(none)";
        Values["v"] = Text(c.text, c.options);
        EXPECT_TRUE(Merge());
        EXPECT_EQ(Dump(), c.dump);
        EXPECT_EQ(testing::TLineReader::Options(), c.format ? c.format : "(none)");
    }
}

TEST_F(MailMergeTest, StreamAndFileValuesAndTheWritingAttributesAfterwards) {
    Para("{s:old} {f:old} {g:old}");
    Values["s"] = [](TLXOMMInsertTextContents* c) {
        // The stream is gone when this function returns, so SetStream has to take over the content
        // at once and not keep a reference for later.
        platform::TStringStream stream("one");
        c->SetStream(stream);
    };
    const std::string file = platform::GetTempDirectory() + "h50_merge_value.txt";
    {
        // The inner scope ends the stream's life before the merge opens the same file for reading.
        platform::TFileStream out(file, platform::fmCreate);
        out.WriteBuffer("two", 3);
    }
    Values["f"] = [file](TLXOMMInsertTextContents* c) { c->LoadTextFile(file); };
    Values["g"] = [](TLXOMMInsertTextContents* c) {
        // The failed load throws to the value function and gives no value, so the field keeps
        // "old".
        EXPECT_THROW(c->LoadTextFile("/nonexistent/h50/none.txt"), platform::EStreamError);
    };
    // Inserting values must not change the attributes the user is currently typing with, so these
    // are set to something recognisable and compared after the merge.
    doc.WritingAttributes()->IncludeStyle(0);
    const TLXOCharAttrEntry writing = doc.WritingAttributes()->Entry();
    Merge();
    EXPECT_EQ(Dump(), "[one] [two] [old]");
    EXPECT_TRUE(doc.WritingAttributes()->Entry().SameAttrs(writing));
    std::remove(file.c_str());
}

TEST_F(MailMergeTest, ObjectValuesGoInAsPictures) {
    TParagraph* p = Para("{pic:old} {same:a}");
    auto* current = new testing::TTestObject(&doc);
    doc.DisableUndo();
    // The paragraph is "[old] [a]", nine positions, so Count() - 2 is 7 and the image lands
    // directly before the "a", inside the second field.
    TLXOTextObj* image =
        p->InsertNewObject(p->Count() - 2, TLXOTextObjType::lxoobjImage, 0, false, false);
    doc.EnableUndo();
    image->SetObject(current);
    Values["pic"] = [this](TLXOMMInsertTextContents* c) {
        auto* obj = new testing::TTestObject(&doc);
        obj->WidthTW = 300;
        obj->HeightTW = 200;
        c->SetObject(obj);
    };
    Values["same"] = [](TLXOMMInsertTextContents* c) {
        EXPECT_NE(c->CurrentObject, nullptr);
        // Giving the field the text object it already contains leaves its content as it was,
        // picture and "a" alike: "[#a]".
        c->SetObject(c->CurrentTextObject);
    };
    Merge();
    EXPECT_EQ(Dump(), "[#] [#a]");
    TLXOTextObj* inserted = p->ObjectAt(1);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->Type, TLXOTextObjType::lxoobjImage);
    // The text object takes over the size of the object it was given, so WidthTW of 300 becomes a
    // Width of 300.
    EXPECT_EQ(inserted->Width, 300);
    EXPECT_EQ(inserted->GetObject()->OwnerList(), doc.Objects());
    // An object given and then replaced by text is freed with the contents.
    Values["pic"] = [this](TLXOMMInsertTextContents* c) {
        c->SetObject(new testing::TTestObject(&doc));
        c->SetText("t");
    };
    Values["same"] = Text("u");
    // The field ends survived the first merge, so the same fields can be filled again, this time
    // replacing pictures with text.
    Merge();
    EXPECT_EQ(Dump(), "[t] [u]");
}

TEST_F(MailMergeTest, HyperlinkWrapsTheValue) {
    Para("{a:old}");
    Values["a"] = [](TLXOMMInsertTextContents* c) {
        c->SetText("site");
        c->Hyperlink = "http://example.org/";
        c->HyperlinkName = "ex";
    };
    Merge();
    EXPECT_EQ(Dump(), "[<site>]");
    // In "[<site>]" the link opens at 1, the text covers 2 to 5, and the link closes at 6. Both
    // ends lie within the field and share a tag that isn't 0.
    TLXOTextObj* open = body->FirstPar->ObjectAt(1);
    TLXOTextObj* close = body->FirstPar->ObjectAt(6);
    EXPECT_EQ(open->Source, "http://example.org/");
    EXPECT_EQ(open->Name, "ex");
    EXPECT_EQ(open->Tag, close->Tag);
    EXPECT_NE(open->Tag, 0);
}

TEST_F(MailMergeTest, CallbackFiltersDontInsertAndAbort) {
    Para("{a:1} {b:2} {c:3}");
    // Marks the second field only; the merge with kMergeOnlyMarked further down fills just this
    // one.
    Opening[1]->Mode.Include(M::lxomMailMerge);
    std::vector<std::string> called;
    auto callback = [&](platform::TObject*, const std::string& name, TLXOMMInsertTextContents* c) {
        called.push_back(name);
        c->SetText(name + name);
        // The opening object is locked while the call-back runs, and the lock must be gone once
        // the merge has returned.
        EXPECT_TRUE(c->OpeningObject->HasMode(M::lxomTextLocked));
    };
    // With dontInsert the call-back is still called for every field, but its values are thrown
    // away, so the text stays and the result is false.
    EXPECT_FALSE(Merge(0, true, callback));
    EXPECT_EQ(Dump(), "[1] [2] [3]");
    EXPECT_EQ(called, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(Opening[0]->HasMode(M::lxomTextLocked));
    EXPECT_TRUE(Merge(kMergeOnlyMarked, false, callback));
    EXPECT_EQ(Dump(), "[1] [bb] [3]");
    // The name filter ignores letter case: "C" selects the field "c" alone.
    EXPECT_TRUE(MergeText(body, &doc, false, 0, TLXOTextObjType::lxoobjMergeField, {}, nullptr,
                          nullptr, "C", "", callback));
    EXPECT_EQ(Dump(), "[1] [bb] [cc]");
    Values["a"] = [this](TLXOMMInsertTextContents* c) {
        c->SetText("x");
        // The abort takes effect before the value just given is inserted, so even the field "a"
        // keeps its "1".
        doc.AbortMailMerge = true;
    };
    Merge();
    EXPECT_EQ(Dump(), "[1] [bb] [cc]");
    // Without event and call-back nothing happens.
    env.OnMailMergeGetText = nullptr;
    called.clear();
    EXPECT_FALSE(Merge());
    EXPECT_TRUE(called.empty());
}

// "-" commands act only when there is no value, while the texts of \b and \f go before and after a
// value only when there is one. A trailing slash puts a command before the value: "\r "X"/" takes
// the place of "v" and gives "[X]", without the slash the value stays and "[vX]" results. Lines
// that aren't known commands are ignored, and the "?x" condition holds because x has no value.
TEST_F(MailMergeTest, FieldCommandsAroundTheValue) {
    struct Case {
        std::vector<std::string> commands;
        bool hasValue;
        const char* dump;
    };
    const Case kCases[] = {
        {{"-\"n/a\""}, false, "[n/a]"},
        {{"-\"n/a\""}, true, "[v]"},
        {{"\\b \"<\"", "\\f \">\""}, true, "[<v>]"},
        {{"\\b \"<\"", "\\f \">\""}, false, "[old]"},
        {{"+spc", "\\tab/"}, true, "[\tv ]"},
        {{"-nl"}, false, "[\n]"},
        {{"\\r \"X\"/"}, true, "[X]"},
        {{"\\r \"X\""}, true, "[vX]"},
        {{"\\remove/"}, true, "v"},
        {{"\\unknown", "plain", "?x#\"y\""}, true, "[v]"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.commands[0]);
        Fresh();
        Para("{f:old}");
        for (const std::string& line : c.commands) Opening[0]->GetExtra()->Add(line);
        // The value from the previous case would otherwise still be there, so a case without a
        // value has to erase it.
        if (c.hasValue)
            Values["f"] = Text("v");
        else
            Values.erase("f");
        Merge();
        EXPECT_EQ(Dump(), c.dump);
    }
}

TEST_F(MailMergeTest, LoadCommandsReadTheFileTheValueNames) {
    const std::string file = platform::GetTempDirectory() + "h50_merge_text.txt";
    {
        platform::TFileStream out(file, platform::fmCreate);
        out.WriteBuffer("loaded", 6);
    }
    // Both fields name a file in their value, but only the first one exists. It is replaced by the
    // file's content, "loaded"; for the second the failure stays inside the merge and the name
    // itself is inserted as text.
    Para("{f:old} {g:old}");
    Opening[0]->GetExtra()->Add("\\loadtext/");
    Opening[1]->GetExtra()->Add("\\loadtext/");
    Values["f"] = Text(file);
    Values["g"] = Text("/nonexistent/h50/file.txt");
    Merge();
    EXPECT_EQ(Dump(), "[loaded] [/nonexistent/h50/file.txt]");
    std::remove(file.c_str());
}

TEST_F(MailMergeTest, ParagraphOptionsApplyToTheLoadedValue) {
    TParagraph* p = Para("  {f:old}");
    p->SetAttr(AttrCode::IndentLeft, 500);
    p->SetAttr(AttrCode::SpaceAfter, 120);
    const uint32_t bold = BoldWord();
    // Position 2 is the opening object, after the two blanks, so the blanks themselves stay
    // unformatted.
    p->SetWordAt(2, bold);
    Values["f"] = Text("a\nb", kMergeTextIsHTML | kMergeKeepParAttr | kMergeKeepCharAttr);
    Merge();
    EXPECT_EQ(Dump(), "  [a|b]");
    // "b" became a paragraph of its own when the value was loaded. The keep options give it the
    // indent of the merge paragraph and the bold of the field, which it wouldn't have from the
    // loaded text.
    TParagraph* second = body->FirstPar->Next();
    EXPECT_EQ(second->GetAttr(AttrCode::IndentLeft, 0), 500);
    EXPECT_EQ(second->WordAt(0) & kAttrWordIndexMask, bold);
    // Bits 2 and 3: the merge paragraph takes the loaded paragraph's tab
    // stops (here: none) unless bit 18; bit 3 only after blanks alone.
    struct Case {
        const char* text;
        uint32_t options;
        int32_t tabs;
    };
    const Case kCases[] = {
        {"{g:old}", kMergeSetParAttr, 0},
        {"{g:old}", kMergeSetParAttr | kMergeNoTabs, 1},
        {"  {g:old}", kMergeSetParAttrAfterBlanks, 0},
        {"x {g:old}", kMergeSetParAttrAfterBlanks, 1},
        {"{g:old}", 0, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TParagraph* q = Para(c.text);
        // Each paragraph starts with one tab stop, so a count of 0 afterwards means the loaded
        // paragraph's settings were taken over and 1 means they weren't. In "x {g:old}" the "x"
        // before the field is enough to prevent it.
        q->TabAdd(720, TTabKind::tkLeft, 0, 0);
        Values["g"] = Text("c", kMergeTextIsHTML | c.options);
        Merge();
        EXPECT_EQ(q->TabCount(), c.tabs);
        // Takes the paragraph away again, so that the next case has the only "g" field in the
        // body.
        q->DeletePar();
    }
}

TEST(FieldCommandHook, InstalledByTheModelStartUp) {
    // Asked first, because the hook is only expected to be set once the model's start-up has run.
    // The test needs no fixture, since the hook is global and not part of a document.
    EXPECT_TRUE(RichTextModelStarted());
    EXPECT_EQ(FieldCommandHook(), &ApplyFieldCommands);
}

}  // namespace
}  // namespace mailmerge_test
}  // namespace richtext
