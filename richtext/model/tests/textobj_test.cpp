// Text objects: their text form, fields and setters, copies within and
// between documents, embedded objects, leaving a paragraph, the object list.
#include "richtext/model/textobj.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "platform/system/strings.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/object.h"
#include "richtext/model/tests/doc_doubles.h"
#include "tests/support/richtext_test_objects.h"

namespace richtext {
namespace textobj_test {
namespace {

using K = TLXOTextObjType;
using M = TLXOTextObjMode;
using testing::TEditFixture;
using testing::TTestObject;

// Each row sets up a fresh object and compares the whole text, so entries that must be absent are
// checked too. Apart from Type, zero numbers and empty strings leave no entry, but Width, Height
// and Wrap are written even as 0 for kinds that have a size.
TEST(TextObjText, WritesTheEntriesInOrder) {
    struct Case {
        const char* what;
        std::function<void(TLXOTextObj&)> setup;
        const char* text;
    };
    // Mode is a sum: paired 1 plus opening 2 gives 3, and page anchor 16 plus keep aspect 32768
    // gives 32784. Doubled brackets inside a value are spaced out because "]]" ends it. In the
    // zero-byte row two brackets become neighbours once the zero is dropped, so dropping has to
    // come before escaping.
    const Case kCases[] = {
        {"opening hyperlink",
         [](TLXOTextObj& o) {
             o.Type = K::lxoobjHyperlink;
             o.Mode = {M::lxomPaired, M::lxomOpening};
             o.Name = "Intro";
             o.Source = "page_12";
         },
         "Type:2;Mode:3;Name:\"Intro\";Source:[[page_12]];"},
        {"empty custom object", [](TLXOTextObj&) {}, "Type:0;Width:0;Height:0;Wrap:0;"},
        {"merge field has no size",
         [](TLXOTextObj& o) {
             o.Type = K::lxoobjMergeField;
             o.Width = 10;
             o.RelX = 3;
         },
         "Type:1;"},
        {"unicode character field has no size",
         [](TLXOTextObj& o) {
             o.Type = K::lxoobjTextObject;
             o.Name = "UNICODEC";
             o.Width = 10;
         },
         "Type:7;Name:\"UNICODEC\";"},
        {"quotes dropped from names",
         [](TLXOTextObj& o) {
             o.Type = K::lxoobjBookmark;
             o.Name = "a\"b";
             o.Class = "c\"\"d";
         },
         "Type:3;Name:\"ab\";Class:\"cd\";"},
        {"brackets escaped",
         [](TLXOTextObj& o) {
             o.Type = K::lxoobjSPANStyle;
             o.Source = "[[x]]";
             o.Params = "]a[";
         },
         "Type:5;Source:[[ [ [x] ] ]];Params:[[]a[]];"},
        {"zero bytes are left out before escaping",
         [](TLXOTextObj& o) {
             o.Type = K::lxoobjSPANStyle;
             o.Params = std::string("[\0[x", 4);
         },
         "Type:5;Params:[[ [ [x]];"},
        {"every number",
         [](TLXOTextObj& o) {
             o.Type = K::lxoobjImage;
             o.Mode = {M::lxomAnchorPage, M::lxomKeepAspect, M::lxomLinkIsText};
             o.Frame = 5;
             o.IParam = -4;
             o.CParam = 9;
             o.Width = 1440;
             o.Height = -20;
             o.RelX = 7;
             o.RelY = -8;
             o.Wrap = 4;
         },
         "Type:12;Mode:32784;Frame:5;IParam:-4;CParam:9;Width:1440;Height:-20;RelX:7;RelY:-8;"
         "Wrap:4;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TLXOTextObj obj;
        c.setup(obj);
        // A link-text object without paragraph has no text between its ends.
        EXPECT_EQ(obj.WriteText(false), c.text);
    }
}

TEST(TextObjText, ExtraIsWrittenAsCommaTextAlsoWhenEmpty) {
    TLXOTextObj obj;
    obj.Type = K::lxoobjCode;
    // GetExtra creates the list at the first call, and a list that exists is written even without
    // lines. An entry with a blank is quoted, which lets the comma text read back as two lines.
    obj.GetExtra();
    EXPECT_EQ(obj.WriteText(false), "Type:6;Extra:[[]];Width:0;Height:0;Wrap:0;");
    obj.GetExtra()->Add("one");
    obj.GetExtra()->Add("two words");
    EXPECT_EQ(obj.WriteText(false), "Type:6;Extra:[[one,\"two words\"]];Width:0;Height:0;Wrap:0;");
    TLXOTextObj back;
    back.ReadText(obj.WriteText(false));
    ASSERT_NE(back.Extra(), nullptr);
    EXPECT_EQ(back.Extra()->CommaText(), "one,\"two words\"");
}

TEST(TextObjText, ModeValuesMapBitByBit) {
    struct Case {
        M bit;
        int32_t value;
    };
    // Rows with the value 0 are modes that exist in memory and leave no trace in the text. Since 0
    // cannot tell which mode it came from, the way back is checked for the other rows alone.
    const Case kCases[] = {
        {M::lxomPaired, 1},          {M::lxomDisplay1, 32},      {M::lxomDisplay2, 64},
        {M::lxomOpening, 2},         {M::lxomClosing, 4},        {M::lxomAnchorPar, 8},
        {M::lxomAnchorPage, 16},     {M::lxomEditable, 128},     {M::lxomProtected, 256},
        {M::lxomAlignRight, 512},    {M::lxomAlignCenter, 1024}, {M::lxomInMargin, 4096},
        {M::lxomFixedPos, 8192},     {M::lxomAutoName, 2048},    {M::lxomNoSizing, 16384},
        {M::lxomKeepAspect, 32768},  {M::lxomBehindText, 65536}, {M::lxomNoAutoSize, 131072},
        {M::lxomMailMerge, 262144},  {M::lxomDataMissing, 0},    {M::lxomLinkIsText, 0},
        {M::lxomSizeFromContent, 0}, {M::lxomAnchorChar, 0},     {M::lxomAnnounced, 0},
        {M::lxomFixedWidth, 0},      {M::lxomTextLocked, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.bit));
        EXPECT_EQ(ModeToTextValue(TLXOTextObjModes{c.bit}), c.value);
        if (c.value) {
            EXPECT_EQ(ModeFromTextValue(c.value), TLXOTextObjModes{c.bit});
        }
    }
    EXPECT_EQ(ModeFromTextValue(3), (TLXOTextObjModes{M::lxomPaired, M::lxomOpening}));
}

TEST(TextObjText, ReadingAModeClearsTheMemoryOnlyBits) {
    TLXOTextObj obj;
    obj.Mode = {M::lxomPaired, M::lxomLinkIsText, M::lxomAnnounced};
    // The text holds just the paired bit. ReadText replaces the whole set instead of adding to it,
    // so the link-text and announced bits are gone afterwards.
    obj.ReadText(obj.WriteText(false));
    EXPECT_EQ(obj.Mode, TLXOTextObjModes{M::lxomPaired});
}

TEST(TextObjText, ReadsBackAnEqualObject) {
    TEditFixture fx;
    TParagraph* par = fx.Add(u"ab");
    // The object is placed in a paragraph because reading a Style entry throws without one.
    TLXOTextObj* obj = par->InsertNewObject(1, K::lxoobjImage, 0, false, false);
    obj->Mode = {M::lxomAnchorPar, M::lxomNoSizing};
    obj->Frame = 3;
    obj->Name = "Picture 1";
    obj->Class = "figure";
    obj->Source = "pics/a b.png";
    obj->Params = "x=1;y=2";
    obj->IParam = 12;
    obj->CParam = -3;
    obj->Width = 2000;
    obj->Height = 1000;
    obj->RelX = 100;
    obj->RelY = 200;
    obj->Wrap = 6;
    obj->GetExtra()->Add("alt=A picture");
    obj->GetStyle()->SetAttr(AttrCode::CharFont, 2);
    const std::string text = obj->WriteText(false);

    TLXOTextObj* back = par->InsertNewObject(0, K::lxoobjCustom, 0, false, false);
    back->ReadText(text);
    // Equal text would also come out if writer and reader both left out the same field, so the
    // fields are then compared one by one.
    EXPECT_EQ(back->WriteText(false), text);
    EXPECT_EQ(back->Type, K::lxoobjImage);
    EXPECT_EQ(back->Mode, obj->Mode);
    EXPECT_EQ(back->Frame, 3);
    EXPECT_EQ(back->Name, "Picture 1");
    EXPECT_EQ(back->Class, "figure");
    EXPECT_EQ(back->Source, "pics/a b.png");
    EXPECT_EQ(back->Params, "x=1;y=2");
    EXPECT_EQ(back->IParam, 12);
    EXPECT_EQ(back->CParam, -3);
    EXPECT_EQ(back->Width, 2000);
    EXPECT_EQ(back->Height, 1000);
    EXPECT_EQ(back->RelX, 100);
    EXPECT_EQ(back->RelY, 200);
    EXPECT_EQ(back->Wrap, 6);
    ASSERT_NE(back->Style(), nullptr);
    EXPECT_EQ(back->Style()->GetAttrText(), obj->Style()->GetAttrText());
}

TEST(TextObjText, ReadingChangesOnlyWhatTheTextNames) {
    TLXOTextObj obj;
    obj.Name = "kept";
    obj.Width = 99;
    // Entry names match in either case, and single quotes serve as well as double ones. The
    // unknown name is skipped without upsetting the entries after it, and number entries holding
    // other text give 0.
    obj.ReadText("name:'new';WIDTH:5;Bogus:7;Height:\"text\";Wrap:red;RelX:12x;");
    EXPECT_EQ(obj.Name, "new");
    EXPECT_EQ(obj.Width, 5);
    EXPECT_EQ(obj.Height, 0);
    EXPECT_EQ(obj.Wrap, 0);
    EXPECT_EQ(obj.RelX, 0);  // invalid number text reads as 0
}

// Whatever a damaged text leaves in the object, the text written from it must be stable: read into
// a fresh object and written again, it comes out the same.
TEST(TextObjText, HostileTextIsSkippedWithinTheData) {
    const char* kTexts[] = {
        "Source:[[abc",
        "Name:\"abc",
        "Type:99;",
        "Type:-1;",
        "Mode:",
        "Type",
        ";;;;:::",
        "Params:[[[[[[",
        "Extra:[[a,\"b]]",
        "Wrap:300;",
        "Frame:255;Type:12",
        "Source:[[]]]]]]]",
        "Class:'x",
        ":",
        "Width:99999999999999;",
    };
    for (const char* t : kTexts) {
        SCOPED_TRACE(t);
        TLXOTextObj obj;
        obj.Type = K::lxoobjBookmark;
        obj.ReadText(t);
        // Kinds outside the known ones never arrive.
        EXPECT_LE(static_cast<int>(obj.Type), 13);
        EXPECT_LE(obj.Frame, 15);
        const std::string text = obj.WriteText(false);
        TLXOTextObj again;
        again.ReadText(text);
        EXPECT_EQ(again.WriteText(false), text);
    }
    TLXOTextObj unknown;
    unknown.Type = K::lxoobjBookmark;
    // 300 is 256 + 44, so 44 stays. Frame ends at 15, and the unknown kind leaves the bookmark
    // kind set before.
    unknown.ReadText("Type:99;Wrap:300;Frame:255;");
    EXPECT_EQ(unknown.Type, K::lxoobjBookmark);
    EXPECT_EQ(unknown.Wrap, 44);  // low 8 bits
    EXPECT_EQ(unknown.Frame, 15);
}

// A raw "]]" from the font name would end the Style value early, so a blank is written between the
// two brackets. That the second text is equal shows that the reader got past them.
TEST(TextObjText, AStyleWhoseFontNameHoldsBracketsReadsBack) {
    TEditFixture fx;
    TParagraph* par = fx.Add(u"a");
    TLXOTextObj* obj = par->InsertNewObject(0, K::lxoobjSPANStyle, 0, false, true);
    obj->GetStyle()->ReadAttrString("CharFont:'Odd]]Name';", false, false);
    const std::string text = obj->WriteText(false);
    EXPECT_NE(text.find("Odd] ]Name"), std::string::npos) << text;
    TLXOTextObj* back = par->InsertNewObject(0, K::lxoobjCustom, 0, false, false);
    back->ReadText(text);
    EXPECT_EQ(back->WriteText(false), text);
    EXPECT_EQ(back->Type, K::lxoobjSPANStyle);
}

// ReadText applies entries as it meets them. The name in front of the Style entry stays set when
// the exception comes, so the caller is left with a partly read object.
TEST(TextObjText, StyleNeedsAParagraph) {
    TLXOTextObj obj;
    try {
        obj.ReadText("Name:\"a\";Style:[[Bold:1;]];");
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Textobject must be attached to paragraph!");
    }
    EXPECT_EQ(obj.Name, "a");
}

// A style holder takes its Props from the paragraph, which a loose object cannot supply; asking
// for one there throws and leaves Style null.
TEST(TextObjText, StyleHolderIsMadeOnceAndFreedOnRequest) {
    TLXOTextObj loose;
    try {
        loose.SetStyleHolder(true);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Textobject must be attached to paragraph!");
    }
    EXPECT_EQ(loose.Style(), nullptr);
    TEditFixture fx;
    TParagraph* par = fx.Add(u"a");
    TLXOTextObj* obj = par->InsertNewObject(0, K::lxoobjHyperlink, 0, false, true);
    obj->SetStyleHolder(true);
    TLXOTextStyle* holder = obj->Style();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->Props(), par->Props());
    holder->SetAttr(AttrCode::CharFont, 2);
    obj->SetStyleHolder(true);  // the holder there is kept with its attributes
    EXPECT_EQ(obj->Style(), holder);
    EXPECT_EQ(obj->Style()->GetAttr(AttrCode::CharFont, 0), 2);
    obj->SetStyleHolder(false);
    EXPECT_EQ(obj->Style(), nullptr);
}

TEST(TextObjText, ClassAndStyleAreLeftOutOnRequest) {
    TEditFixture fx;
    TParagraph* par = fx.Add(u"a");
    TLXOTextObj* obj = par->InsertNewObject(0, K::lxoobjSPANStyle, 0, false, true);
    obj->Class = "note";
    obj->GetStyle();
    // The argument true drops both entries. Mode 3, paired and opening, comes from
    // InsertNewObject, whose last argument makes the object one end of a pair.
    EXPECT_EQ(obj->WriteText(true), "Type:5;Mode:3;");
    // Searching with rfind from position 0 tests the beginning alone, as the style text behind it
    // is not fixed here.
    EXPECT_EQ(obj->WriteText(false).rfind("Type:5;Mode:3;Class:\"note\";Style:[[", 0), 0u);
}

// Two documents built in the same way must give the same text. That would fail if the number came
// from an address or from a counter running on across documents.
TEST(TextObjText, ObjectNumberIsThePlaceInTheDocumentList) {
    std::string texts[2];
    for (std::string& text : texts) {
        TEditFixture fx;
        TParagraph* par = fx.Add(u"ab");
        // SetObject enters both objects into the document's list, which owns them from then on, so
        // the test does not delete them.
        auto* first = new TTestObject(&fx.doc);
        auto* second = new TTestObject(&fx.doc);
        TLXOTextObj* a = par->InsertNewObject(0, K::lxoobjCustom, 0, false, false);
        TLXOTextObj* b = par->InsertNewObject(1, K::lxoobjCustom, 0, false, false);
        a->SetObject(first);
        b->SetObject(second);
        a->SetObject(first);  // entered once
        EXPECT_EQ(fx.doc.Objects()->Count(), 2);
        // Embedding an object turns the custom kind into an image, hence Type:12 in the text.
        EXPECT_EQ(a->Type, K::lxoobjImage);
        text = a->WriteText(false) + b->WriteText(false);
    }
    EXPECT_EQ(texts[0],
              "Type:12;Width:0;Height:0;Wrap:0;Object:0;Type:12;Width:0;Height:0;Wrap:0;"
              "Object:1;");
    EXPECT_EQ(texts[0], texts[1]);
}

TEST(TextObjFields, SettersMarkTheParagraphOnlyOnChange) {
    TEditFixture fx;
    TParagraph* par = fx.Add(u"ab");
    TLXOTextObj* obj = par->InsertNewObject(1, K::lxoobjImage, 0, false, false);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool marks;
    };
    obj->RelX = 5;
    // The rows run in order on one object and build on each other: the second width call meets the
    // 300 set by the first. Wrap 5 is not accepted, which leaves both the field and the
    // paragraph's mark alone.
    const Case kCases[] = {
        {"same RelX", [&] { obj->SetRelX(5); }, false},
        {"new RelX", [&] { obj->SetRelX(6); }, true},
        {"new RelY", [&] { obj->SetRelY(6); }, true},
        {"wrap 5 ignored", [&] { obj->SetWrap(5); }, false},
        {"wrap 4", [&] { obj->SetWrap(4); }, true},
        {"frame", [&] { obj->SetFrame(2); }, true},
        {"width", [&] { obj->SetWidth(300); }, true},
        {"same width", [&] { obj->SetWidth(300); }, false},
        {"height", [&] { obj->SetHeight(30); }, true},
        {"mode without anchors", [&] { obj->SetModeFlags({M::lxomNoSizing}); }, false},
        {"mode with anchor", [&] { obj->SetModeFlags({M::lxomAnchorPar}); }, true},
        {"name", [&] { obj->SetName("x"); }, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Without clearing the flag, a mark from an earlier row would count for the later ones.
        par->State().Exclude(kParChanged);
        c.change();
        EXPECT_EQ(par->HasState(kParChanged), c.marks);
    }
    EXPECT_EQ(obj->Wrap, 4);
}

TEST(TextObjFields, PositionModes) {
    TEditFixture fx;
    TParagraph* par = fx.Add(u"ab");
    TLXOTextObj* obj = par->InsertNewObject(1, K::lxoobjImage, 0, false, false);
    // Codes sent up to here are dropped, so that the list holds those of SetPositionMode alone.
    fx.engine.Codes.clear();
    obj->SetPositionMode(2);
    EXPECT_EQ(obj->GetPositionMode(), 2);
    EXPECT_EQ(fx.engine.Codes, (std::vector<int32_t>{1006, 1000}));
    obj->SetPositionMode(7);
    EXPECT_EQ(obj->GetPositionMode(), 1);
    obj->Mode.Include(M::lxomAnchorPage);
    EXPECT_EQ(obj->GetPositionMode(), 2);  // the page anchor wins
    // Both anchor bits are set at this point, and mode 0 has to clear the two of them.
    obj->SetPositionMode(0);
    EXPECT_EQ(obj->GetPositionMode(), 0);
    EXPECT_FALSE(obj->HasMode(M::lxomAnchorPar));
    // An end of a pair takes no position: the setter leaves its mode as it was, and the getter
    // answers 0 even with the page anchor forced in.
    TLXOTextObj* pair = par->InsertNewObject(0, K::lxoobjHyperlink, 0, false, true);
    pair->SetPositionMode(2);
    EXPECT_EQ(pair->Mode, (TLXOTextObjModes{M::lxomPaired, M::lxomOpening}));
    pair->Mode.Include(M::lxomAnchorPage);
    EXPECT_EQ(pair->GetPositionMode(), 0);
}

TEST(TextObjFields, KindIdentNameAndCharPos) {
    TLXOTextObj obj;
    // Choosing the protection kind adds the protected mode, unless the object is already editable.
    // The editable bit therefore has to be in place before the kind is set.
    obj.SetObjType(K::lxoobjTextProtection);
    EXPECT_TRUE(obj.HasMode(M::lxomProtected));
    TLXOTextObj editable;
    editable.Mode.Include(M::lxomEditable);
    editable.SetObjType(K::lxoobjTextProtection);
    EXPECT_FALSE(editable.HasMode(M::lxomProtected));
    // The "d" is added separately because "\x01d" would be read as one hex escape. Blank, tab and
    // control character each turn into an underscore.
    obj.Name = std::string("a b\tc\x01") + "d";
    EXPECT_EQ(obj.GetIdentName(), "a_b_c_d");
    EXPECT_EQ(obj.GetCharPos(), -1);
    EXPECT_EQ(obj.Page, -1);
    TEditFixture fx;
    TParagraph* par = fx.Add(u"abc");
    TLXOTextObj* placed = par->InsertNewObject(2, K::lxoobjCustom, 0, false, false);
    EXPECT_EQ(placed->GetCharPos(), 2);
}

TEST(TextObjFields, EmbeddedTextAndLinkTextSources) {
    TEditFixture fx;
    TParagraph* a = fx.Add(u"xy");
    TParagraph* b = fx.Add(u"z");
    // The fourth argument picks the closing end, the fifth makes the object part of a pair. This
    // link opens between "x" and "y" and closes behind "z", so either end gives "y", a line break
    // for the paragraph end, and "z".
    TLXOTextObj* open = a->InsertNewObject(1, K::lxoobjHyperlink, 0, false, true);
    TLXOTextObj* close = b->InsertNewObject(1, K::lxoobjHyperlink, 0, true, true);
    EXPECT_EQ(open->GetEmbeddedText(), u"y\nz");
    EXPECT_EQ(close->GetEmbeddedText(), u"y\nz");
    TLXOTextObj* single = a->InsertNewObject(0, K::lxoobjCustom, 0, false, false);
    EXPECT_EQ(single->GetEmbeddedText(), u"");

    struct Case {
        const char16_t* text;
        const char* source;
    };
    // The mail prefix is added where it is missing, and one already there keeps its spelling. A
    // plain page name gets none.
    const Case kCases[] = {
        {u"me@example.org", "mailto:me@example.org"},
        {u"MailTo:me@example.org", "MailTo:me@example.org"},
        {u"page_3", "page_3"},
    };
    for (const Case& c : kCases) {
        TParagraph* p = fx.Add(c.text);
        TLXOTextObj* o = p->InsertNewObject(0, K::lxoobjHyperlink, 0, false, true);
        // Count is taken after the opening end went in, so the closing end lands behind the last
        // character.
        p->InsertNewObject(p->Count(), K::lxoobjHyperlink, 0, true, true);
        o->Source = "ignored";
        // With this mode the text between the ends supplies the source and the Source field is
        // passed over; taking the mode away brings the field back.
        o->Mode.Include(M::lxomLinkIsText);
        EXPECT_EQ(o->GetSource(), c.source);
        o->Mode.Exclude(M::lxomLinkIsText);
        EXPECT_EQ(o->GetSource(), "ignored");
    }
}

TEST(TextObjCopies, AssignCopiesDataButNotFramePageOrParagraph) {
    TEditFixture fx;
    TParagraph* par = fx.Add(u"ab");
    TLXOTextObj* src = par->InsertNewObject(0, K::lxoobjReference, 0, false, false);
    src->Mode = {M::lxomMailMerge};
    src->Name = "n";
    src->Source = "s";
    src->Class = "c";
    src->Tag = 4;
    src->Width = 1;
    src->Height = 2;
    src->IParam = 3;
    src->CParam = 5;
    src->Params = "p";
    src->RelX = 6;
    src->RelY = 7;
    src->Wrap = 1;
    src->Frame = 9;
    src->GetExtra()->Add("e");
    src->GetStyle()->SetAttr(AttrCode::CharFont, 3);
    int fired = 0;
    src->OnPaint = [&](TLXOTextObj*) { ++fired; };
    src->OnUserEvent = [&](TLXOTextObj*) { ++fired; };
    TLXOTextObj* dst = par->InsertNewObject(2, K::lxoobjCustom, 0, false, false);
    dst->Frame = 1;
    dst->Page = 8;
    dst->Assign(src);
    EXPECT_EQ(dst->Frame, 1);
    EXPECT_EQ(dst->Page, 8);
    EXPECT_EQ(dst->Paragraph(), par);
    ASSERT_TRUE(dst->OnPaint);
    EXPECT_FALSE(dst->OnUserEvent);
    // A source without Extra and Style takes them away.
    TLXOTextObj plain;
    dst->Assign(&plain);
    EXPECT_EQ(dst->Extra(), nullptr);
    EXPECT_EQ(dst->Style(), nullptr);
    // Assign does not copy Frame, so both are set to 0 first; otherwise the texts would differ in
    // the Frame entry, 1 against 9.
    dst->Frame = 0;
    src->Frame = 0;
    dst->Assign(src);
    EXPECT_EQ(dst->WriteText(false), src->WriteText(false));
}

TEST(TextObjCopies, CloneKeepsFrameSetsPageZeroAndNamesTheParagraphOnly) {
    TEditFixture fx;
    TParagraph* par = fx.Add(u"ab");
    TLXOTextObj* src = par->InsertNewObject(0, K::lxoobjImage, 0, false, false);
    src->Frame = 9;
    src->Name = "pic";
    src->GetStyle()->SetAttr(AttrCode::CharFont, 3);
    // A clone without a target paragraph comes without the style. Unlike Assign it does take over
    // Frame, and its Page is 0.
    std::unique_ptr<TLXOTextObj> loose(src->Clone());
    EXPECT_EQ(loose->Frame, 9);
    EXPECT_EQ(loose->Page, 0);
    EXPECT_EQ(loose->Style(), nullptr);
    EXPECT_EQ(loose->Paragraph(), nullptr);
    // CloneTo sets the paragraph pointer, which is enough for the style, but does not insert the
    // object, so the paragraph knows no index for it.
    std::unique_ptr<TLXOTextObj> named(src->CloneTo(par));
    EXPECT_EQ(named->Paragraph(), par);
    EXPECT_EQ(par->IndexOfObject(named.get()), -1);
    ASSERT_NE(named->Style(), nullptr);
    EXPECT_EQ(named->WriteText(false), src->WriteText(false));
    // The link is cut before the unique_ptr deletes the clone, as the paragraph does not hold it.
    named->SetParagraph(nullptr);
}

TEST(TextObjCopies, EmbeddedObjectsAreSharedInADocumentAndDuplicatedForAnother) {
    TEditFixture one, two;
    TParagraph* p1 = one.Add(u"ab");
    TParagraph* p2 = two.Add(u"cd");
    TLXOTextObj* src = p1->InsertNewObject(0, K::lxoobjCustom, 0, false, false);
    auto* picture = new TTestObject(&one.doc);
    picture->WidthTW = 700;
    picture->Data = "bytes";
    src->SetObject(picture);

    // Source and target share a document, so both text objects point to the same picture and no
    // second one is listed.
    TLXOTextObj* same = p1->InsertNewObject(1, K::lxoobjCustom, 0, false, false);
    same->Assign(src);
    EXPECT_EQ(same->Object, picture);
    std::unique_ptr<TLXOTextObj> sameClone(src->CloneTo(p1));
    EXPECT_EQ(sameClone->Object, picture);
    sameClone->SetParagraph(nullptr);

    // An embedded object belongs to one document. Assigning into another makes a duplicate with
    // the same data and width, entered at place 0 of that document's list.
    TLXOTextObj* other = p2->InsertNewObject(0, K::lxoobjCustom, 0, false, false);
    other->Assign(src);
    ASSERT_NE(other->Object, nullptr);
    EXPECT_NE(other->Object, picture);
    EXPECT_EQ(other->Object->Document(), &two.doc);
    EXPECT_EQ(two.doc.Objects()->IndexOf(other->Object), 0);
    EXPECT_EQ(static_cast<TTestObject*>(other->Object)->Data, "bytes");
    EXPECT_EQ(other->Object->WidthTW, 700);
    std::unique_ptr<TLXOTextObj> otherClone(src->CloneTo(p2));
    ASSERT_NE(otherClone->Object, nullptr);
    EXPECT_NE(otherClone->Object, picture);
    // One duplicate came from Assign and one from CloneTo, while the source document still lists
    // its single object.
    EXPECT_EQ(two.doc.Objects()->Count(), 2);
    otherClone->SetParagraph(nullptr);
    EXPECT_EQ(one.doc.Objects()->Count(), 1);
}

TEST(TextObjDetach, AnnouncedObjectsAreReportedAndForgottenByCursorAndEngine) {
    TEditFixture fx;
    TParagraph* par = fx.Add(u"ab");
    TLXOTextObj* obj = par->InsertNewObject(1, K::lxoobjCustom, 0, false, false);
    auto* picture = new testing::TTestPicture(&fx.doc);
    obj->SetObject(picture);
    fx.engine.AddPlacedObject(platform::TRect{0, 0, 5, 5}, picture, nullptr);
    obj->Mode.Include(M::lxomAnnounced);
    fx.cursor.SelectedObject = obj;
    fx.engine.Codes.clear();
    fx.engine.Objects.clear();
    // Detach undoes several links. Because the announced bit is set, it sends code 1016 with the
    // object and clears the bit; it also empties the cursor's selection, takes the picture off the
    // engine's placed objects and removes the object from its paragraph.
    obj->Detach();
    EXPECT_EQ(fx.engine.Codes, (std::vector<int32_t>{1016}));
    EXPECT_EQ(fx.engine.Objects, (std::vector<platform::TObject*>{obj}));
    EXPECT_FALSE(obj->HasMode(M::lxomAnnounced));
    EXPECT_EQ(fx.cursor.SelectedObject, nullptr);
    EXPECT_EQ(fx.engine.PlacedObjectCount(), 0);
    EXPECT_EQ(picture->PlacingEngine(), nullptr);
    EXPECT_EQ(obj->Paragraph(), nullptr);
    EXPECT_EQ(par->ObjectAt(1), nullptr);
    // Not announced: detaching again sends nothing.
    fx.engine.Codes.clear();
    ASSERT_GT(obj->Attach(par), 0);
    obj->Detach();
    EXPECT_TRUE(fx.engine.Codes.empty());
    // After Detach the paragraph no longer holds the object, so the test has to free it.
    delete obj;
}

TEST(TextObjList, EntriesMoveDownWithBothValues) {
    // The entries live on the stack and are declared before the list, so they outlast it, and the
    // list must not free them.
    TLXOTextObj a, b, c;
    TLXOTextObjList list;
    EXPECT_EQ(list.Capacity(), 20);
    EXPECT_EQ(list.Last(), nullptr);
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    list.SetValue(1, 11);
    list.SetValue(2, 22);
    // Removing entry 0 shifts b to 0 together with its value 11, and c to 1 with 22. A value left
    // behind would belong to the wrong object.
    list.Delete(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0), &b);
    EXPECT_EQ(list.GetValue(0), 11);
    EXPECT_EQ(list.GetValueA(0), 0);
    EXPECT_EQ(list.GetItem(1), &c);
    EXPECT_EQ(list.GetValue(1), 22);
    EXPECT_EQ(list.Last(), &c);
    // Two entries plus 19 make 21, one more than the 20 places, and the list grows by 50 to 70.
    for (int i = 0; i < 19; ++i) list.Add(&a);
    EXPECT_EQ(list.Capacity(), 70);
    // Valid indexes are 0 to 20 here, so these are the nearest wrong ones on either side.
    for (int32_t bad : {-1, 21}) {
        try {
            list.GetItem(bad);
            FAIL() << bad;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Index value " + std::to_string(bad) +
                                                 " for this TLXOTextObjList is incorrect");
        }
    }
    EXPECT_THROW(list.Delete(21), platform::Exception);
    EXPECT_THROW(list.SetValue(-1, 0), platform::Exception);
}

TEST(ObjectList, ObjectsLeaveTheListWhenFreedAndTheListFreesTheRest) {
    TEditFixture fx;
    TLXOObjectList& list = *fx.doc.Objects();
    auto* a = new TTestObject(&fx.doc);
    auto* b = new TTestObject(&fx.doc);
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Add(b), 1);
    EXPECT_EQ(list.Add(a), 0);
    // An object takes itself out of the list when it is deleted, and b moves up to 0. Clear later
    // frees b, so the test must not delete it as well.
    delete a;
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.IndexOf(b), 0);
    EXPECT_EQ(b->OwnerList(), &list);
    fx.doc.Clear(false, false, false);
    EXPECT_EQ(list.Count(), 0);
}

TEST(ObjectList, DuplicateMakesTheSameClassForTheGivenDocument) {
    TEditFixture one, two;
    // The picture and its copies are declared after the fixtures and are thus destroyed before the
    // documents they refer to.
    testing::TTestPicture picture(&one.doc);
    picture.ObjName = "p";
    std::unique_ptr<TLXOObject> copy = picture.Duplicate(&two.doc);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ClassName(), "TTestPicture");
    EXPECT_EQ(copy->Document(), &two.doc);
    EXPECT_EQ(copy->ObjName, "p");
    // A null document means the one the original belongs to.
    std::unique_ptr<TLXOObject> own = picture.Duplicate(nullptr);
    EXPECT_EQ(own->Document(), &one.doc);
}

}  // namespace
}  // namespace textobj_test
}  // namespace richtext

namespace richtext {
namespace textobj_test {
namespace {

TEST(TextObjData, Base64DecodesGroupsAndSkipsOtherCharacters) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    // Four characters of 6 bits make 3 bytes. "TWE=" has 18 bits, enough for 2 bytes, and a lone
    // "T" with its 6 bits gives none. In "/+/+" the values 63, 62, 63, 62 join to FF EF FE. An
    // equals sign is skipped wherever it stands and does not end the data.
    const Case kCases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"T", ""},
        {"TW\r\nFu", "Man"},
        {"=T=W=F=u=", "Man"},
        {"/+/+", "\xFF\xEF\xFE"},
        {"", ""},
        {"TWFuTWFu", "ManMan"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecodeBase64(c.text), c.bytes);
    }
}

TEST(TextObjData, LoadedObjectsAreEmbeddedIntoTheDocument) {
    testing::TEditFixture fx;
    fx.env.RegisterObjectClasses({&testing::TTestPicture::Class()});
    TParagraph* p = fx.Add(u"ab");
    TLXOTextObj* obj = p->InsertNewObject(1, TLXOTextObjType::lxoobjCustom, 0, false, false);
    // The name selects the registered class and is kept in CreatedForName, while FileExtension
    // gets the form "JPG". The text object turns from custom into image.
    TLXOObject* loaded = obj->LoadObjectFromBase64("JPEG", "TWFu");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(obj->Object, loaded);
    EXPECT_EQ(obj->Type, TLXOTextObjType::lxoobjImage);
    EXPECT_EQ(loaded->FileExtension, "JPG");
    EXPECT_EQ(loaded->CreatedForName, "JPEG");
    EXPECT_EQ(static_cast<testing::TTestPicture*>(loaded)->Data, "Man");
    EXPECT_EQ(fx.doc.Objects()->IndexOf(loaded), 0);
    // No registered class takes this name, so the result is null and the present object stays.
    EXPECT_EQ(obj->LoadObjectFromBase64("TIFF", "TWFu"), nullptr);
    EXPECT_EQ(obj->Object, loaded);
    TLXOTextObj loose;
    EXPECT_EQ(loose.LoadObjectFromBase64("PNG", "TWFu"), nullptr);

    platform::TMemoryStream stream;
    stream.Write("raw", 3);
    // A class name works here in place of a format name. The stream is handed over right after
    // writing, without a rewind, and the whole content is still expected.
    TLXOObject* fromStream = obj->LoadObjectFromStream("TTestPicture", &stream);
    ASSERT_NE(fromStream, nullptr);
    EXPECT_EQ(static_cast<testing::TTestPicture*>(fromStream)->Data, "raw");
    EXPECT_EQ(obj->Object, fromStream);
}

TEST(TextObjData, ObjectsAreFoundInTheBlockThatShowsThem) {
    testing::TEditFixture fx;
    TParagraph* p = fx.Add(u"ab");
    TLXOTextObj* obj = p->InsertNewObject(1, TLXOTextObjType::lxoobjCustom, 0, false, false);
    auto* picture = new testing::TTestPicture(&fx.doc);
    obj->SetObject(picture);
    TLXORTFDataBlock* other = fx.doc.AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                              TLXOPagePropertyRange::lxoraOnAllPages, "");
    // This picture names the same document, yet no text object shows it, so belonging to the
    // document is not enough to be found in a block.
    testing::TTestPicture stranger(&fx.doc);
    EXPECT_TRUE(IsObjectInBlock(picture, fx.body));
    EXPECT_FALSE(IsObjectInBlock(picture, other));
    EXPECT_FALSE(IsObjectInBlock(&stranger, fx.body));
    EXPECT_FALSE(IsObjectInBlock(nullptr, fx.body));
}

}  // namespace
}  // namespace textobj_test
}  // namespace richtext

namespace richtext {
namespace textobj_test {
namespace {

// An object whose data never loads.
class TBrokenPicture : public testing::TTestObject {
  public:
    using TTestObject::TTestObject;
    // The local static is built at the first call and shared by later ones, so there is one class
    // object to register. "BAD" is the name by which the test below asks for this class.
    static const TLXOObjectClass& Class() {
        static const TLXOObjectClass kClass(
            "TBrokenPicture", &TTestObject::Class(),
            platform::MakeFactory<TBrokenPicture, TLXOObject, TLXORTFDataCollection*>(), {"BAD"});
        return kClass;
    }
    void LoadData(platform::TStream*, bool) override {
        throw platform::Exception("broken picture data");
    }
};

TEST(TextObjData, AFailedLoadKeepsThePresentObject) {
    testing::TEditFixture fx;
    fx.env.RegisterObjectClasses({&testing::TTestPicture::Class(), &TBrokenPicture::Class()});
    TParagraph* p = fx.Add(u"ab");
    TLXOTextObj* obj = p->InsertNewObject(1, TLXOTextObjType::lxoobjCustom, 0, false, false);
    TLXOObject* first = obj->LoadObjectFromBase64("PNG", "TWFu");
    ASSERT_NE(first, nullptr);
    // The exception must not get out of the call. It returns null, the picture loaded before stays
    // embedded, and the failed one leaves no entry in the document's list.
    EXPECT_EQ(obj->LoadObjectFromBase64("BAD", "TWFu"), nullptr);
    EXPECT_EQ(obj->Object, first);
    EXPECT_EQ(fx.doc.Objects()->Count(), 1);
}

}  // namespace
}  // namespace textobj_test
}  // namespace richtext

namespace richtext {
namespace textobj_test {
namespace {

// A picture that keeps what is added to it.
class TAlbum : public testing::TTestPicture {
  public:
    using TTestPicture::TTestPicture;
    // Takes over the object but keeps just a line "name=data"; the object itself is freed on
    // return. The cast requires that what is added is a TTestObject.
    bool AddData(const std::string& name, std::unique_ptr<TLXOObject> object) override {
        Added.push_back(name + "=" + static_cast<testing::TTestObject*>(object.get())->Data);
        return true;
    }
    bool ClearData() override {
        Data.clear();
        return true;
    }
    std::vector<std::string> Added;
};

TEST(TextObjData, LoadObjectDataClearsAddsAndEmbeds) {
    testing::TEditFixture fx;
    fx.env.RegisterObjectClasses({&testing::TTestPicture::Class()});
    TParagraph* p = fx.Add(u"ab");
    TLXOTextObj* obj = p->InsertNewObject(1, TLXOTextObjType::lxoobjCustom, 0, false, false);
    platform::TMemoryStream stream;
    stream.Write("pixels", 6);
    // Both commands act on an object already embedded, and there is none yet.
    EXPECT_FALSE(obj->LoadObjectData("clear:", nullptr, nullptr));
    EXPECT_FALSE(obj->LoadObjectData("add:x=PNG", &stream, nullptr));
    // The extension in the name picks the class, while the content comes from the stream.
    // FileExtension keeps the dot here, unlike after the base64 load.
    ASSERT_TRUE(obj->LoadObjectData("pictures/photo.png", &stream, nullptr));
    auto* picture = dynamic_cast<testing::TTestPicture*>(obj->Object);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Data, "pixels");
    EXPECT_EQ(picture->FileExtension, ".png");
    EXPECT_EQ(obj->Type, TLXOTextObjType::lxoobjImage);
    EXPECT_EQ(fx.doc.Objects()->IndexOf(picture), 0);
    EXPECT_FALSE(obj->LoadObjectData("TIFF", &stream, nullptr));

    auto* album = new TAlbum(&fx.doc);
    album->ContentWidth = 700;
    album->ContentHeight = 300;
    album->Data = "cover";
    obj->SetObject(album);
    // Between "add:" and the equals sign stands the name passed to AddData, behind it the format.
    // The data is loaded into an object of its own, which the album receives.
    EXPECT_TRUE(obj->LoadObjectData("add:page2=PNG", &stream, nullptr));
    EXPECT_EQ(album->Added, (std::vector<std::string>{"page2=pixels"}));
    // The command is accepted in upper case too and needs no stream.
    EXPECT_TRUE(obj->LoadObjectData("CLEAR:", nullptr, nullptr));
    EXPECT_EQ(album->Data, "");

    TLXOTextObj loose;
    try {
        // With neither a paragraph nor a document argument there is no document to own the loaded
        // object, so this throws. Passing a document as the third argument is enough.
        loose.LoadObjectData("PNG", &stream, nullptr);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "TLXOTextObj must be embedded in TParagraph!");
    }
    EXPECT_TRUE(loose.LoadObjectData("PNG", &stream, &fx.doc));
    EXPECT_EQ(loose.Object->Document(), &fx.doc);
}

TEST(TextObjData, LoadObjectFromFileNeedsTheFile) {
    testing::TEditFixture fx;
    fx.env.RegisterObjectClasses({&testing::TTestPicture::Class()});
    TParagraph* p = fx.Add(u"ab");
    TLXOTextObj* obj = p->InsertNewObject(1, TLXOTextObjType::lxoobjCustom, 0, false, false);
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "/textobj_picture.png";
    {
        // The inner block closes the stream before the file is opened for reading.
        platform::TFileStream out(path, platform::fmCreate);
        out.Write("filebytes", 9);
    }
    EXPECT_FALSE(obj->LoadObjectFromFile(dir + "/missing.png"));
    ASSERT_TRUE(obj->LoadObjectFromFile(path));
    EXPECT_EQ(static_cast<testing::TTestPicture*>(obj->Object)->Data, "filebytes");
    auto* album = new TAlbum(&fx.doc);
    obj->SetObject(album);
    // A path can stand behind the equals sign instead of a format name; the file is then read and
    // handed to AddData.
    EXPECT_TRUE(obj->LoadObjectFromFile("add:back=" + path));
    EXPECT_EQ(album->Added, (std::vector<std::string>{"back=filebytes"}));
    std::remove(path.c_str());
}

}  // namespace
}  // namespace textobj_test
}  // namespace richtext

namespace richtext {
namespace textobj_test {
namespace {

TEST(TextObjHotStyle, PairEndsSetAndClearTheirBit) {
    struct Case {
        TLXOTextObjType kind;
        const char* name;
        uint16_t bit;
    };
    // A merge field's bit depends on its name: the plain one gives 32, the one with TOC in it
    // 4096. The last two kinds have no bit, so their mask stays at 1 throughout.
    const Case kCases[] = {
        {TLXOTextObjType::lxoobjMergeField, "CUSTOMER", 32},
        {TLXOTextObjType::lxoobjMergeField, "x_TOC_1", 4096},
        {TLXOTextObjType::lxoobjHyperlink, "", 8},
        {TLXOTextObjType::lxoobjBookmark, "", 128},
        {TLXOTextObjType::lxoobjTextProtection, "", 64},
        {TLXOTextObjType::lxoobjSPANStyle, "", 0},
        {TLXOTextObjType::lxoobjImage, "", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bit);
        TLXOTextObj open, close, single;
        for (TLXOTextObj* o : {&open, &close, &single}) {
            o->Type = c.kind;
            o->Name = c.name;
        }
        open.Mode = {TLXOTextObjMode::lxomPaired, TLXOTextObjMode::lxomOpening};
        close.Mode = {TLXOTextObjMode::lxomPaired, TLXOTextObjMode::lxomClosing};
        EXPECT_EQ(HotStyleBit(open), c.bit);
        // The mask starts with a bit of its own to show that setting and clearing leave it alone:
        // a hyperlink takes the mask from 1 to 9 and back. The single object has neither end mode
        // and changes nothing.
        uint16_t mask = 1;
        UpdateHotStyleMask(mask, open);
        EXPECT_EQ(mask, 1 | c.bit);
        UpdateHotStyleMask(mask, single);
        EXPECT_EQ(mask, 1 | c.bit);
        UpdateHotStyleMask(mask, close);
        EXPECT_EQ(mask, 1);
    }
}

}  // namespace
}  // namespace textobj_test
}  // namespace richtext
