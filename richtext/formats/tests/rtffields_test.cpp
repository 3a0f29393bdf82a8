// RTF fields, bookmarks, footnotes and the engine's collected names through
// the document: which text objects each field instruction gives, how pairs
// are linked by their tags, merge-field delimiters, form fields, bookmarks
// before a row's first cell, footnote marks, and paragraph, table and cell
// names and background pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "richtext/formats/image.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stringbuilder.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_image_files.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace richtext {
namespace rtffields_test {
namespace {

using TRTFDoc = formats_dump::TRTFDocument;

// The text of every paragraph ("|" between paragraphs) with each object as
// "{<type><o|c|s> N=name S=source P=params C=cparam I=iparam E}", empty
// fields left out, E for the editable (form) bit.
std::string Objects(const TLXORTFDataBlock* block) {
    std::string out;
    for (const TParagraph* p = block ? block->FirstPar : nullptr; p; p = p->NextPar()) {
        if (!out.empty()) out += "|";
        for (int32_t i = 0; i < p->Count(); ++i) {
            const TLXOTextObj* o = p->ObjectAt(i);
            if (!o) {
                const char16_t c = p->Text()[static_cast<size_t>(i)];
                out += c < 128 ? std::string(1, static_cast<char>(c)) : "#" + std::to_string(c);
                continue;
            }
            out += "{" + std::to_string(static_cast<int>(o->Type));
            out += o->HasMode(TLXOTextObjMode::lxomOpening)   ? "o"
                   : o->HasMode(TLXOTextObjMode::lxomClosing) ? "c"
                                                              : "s";
            if (!o->Name.empty()) out += " N=" + o->Name;
            if (!o->Source.empty()) out += " S=" + o->Source;
            if (!o->Params.empty()) out += " P=" + o->Params;
            if (o->CParam) out += " C=" + std::to_string(o->CParam);
            if (o->IParam) out += " I=" + std::to_string(o->IParam);
            if (o->HasMode(TLXOTextObjMode::lxomEditable)) out += " E";
            out += "}";
        }
    }
    return out;
}

// Every closing object has a tag, and exactly one opening object before it
// carries the same tag.
void ExpectPairsLinked(const TLXORTFDataBlock* block) {
    std::vector<const TLXOTextObj*> open;
    for (const TParagraph* p = block->FirstPar; p; p = p->NextPar())
        for (int32_t i = 0; i < p->Count(); ++i) {
            const TLXOTextObj* o = p->ObjectAt(i);
            // Bookmarks are paired by name, not by tag.
            if (!o || !o->HasMode(TLXOTextObjMode::lxomPaired) ||
                o->Type == TLXOTextObjType::lxoobjBookmark)
                continue;
            if (o->HasMode(TLXOTextObjMode::lxomOpening)) {
                open.push_back(o);
                continue;
            }
            EXPECT_NE(o->Tag, 0);
            int found = 0;
            for (const TLXOTextObj* a : open) found += a->Tag == o->Tag;
            EXPECT_EQ(found, 1) << "closing object " << o->Name;
        }
}

struct TFieldCase {
    const char* rtf;      // after "{\rtf1 "
    const char* options;  // after "RTF"
    const char* objects;  // Objects() of the body
};

void ExpectObjects(const std::vector<TFieldCase>& cases) {
    for (const TFieldCase& c : cases) {
        SCOPED_TRACE(std::string(c.rtf) + " " + c.options);
        TRTFDoc d;
        ASSERT_TRUE(d.Load(c.rtf, c.options));
        EXPECT_EQ(Objects(d.Body()), c.objects);
        ExpectPairsLinked(d.Body());
    }
}

TEST(RTFFields, InstructionWordsGiveTheirObjects) {
    ExpectObjects({
        // Page-like fields: one object, the result as Params, no text.
        {"a{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}b", "", "a{7s N=PAGE P=3}b"},
        {"{\\field{\\*\\fldinst { NUMPAGES \\\\* MERGEFORMAT }}{\\fldrslt {12}}}", "",
         "{7s N=NUMPAGES S=\\* MERGEFORMAT  P=12}"},
        {"{\\field{\\*\\fldinst date \\\\@ \"d.M.yyyy\"}{\\fldrslt 1.2.2026}}", "",
         "{7s N=DATE S=\\@ \"d.M.yyyy\" P=1.2.2026}"},
        // "lxofldparam" text stays in front of the result.
        {"{\\field{\\*\\fldinst PAGE}{\\*\\lxofldparam p}{\\fldrslt 3}}", "", "{7s N=PAGE P=p3}"},
        // A page field without result.
        {"{\\field{\\*\\fldinst PAGE}}", "", "{7s N=PAGE}"},
        // SYMBOL keeps its instruction; its result is not text.
        {"{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}{\\fldrslt \\'b7}}", "",
         "{7s N=SYMBOL S=183 \\f \"Symbol\"}"},
        // Hyperlinks: an opening and a closing object around the result.
        {"{\\field{\\*\\fldinst HYPERLINK \"http://x.org/\"}{\\fldrslt link}}", "",
         "{2o N=HYPERLINK S=http://x.org/}link{2c S=http://x.org/}"},
        {"{\\field{\\*\\fldinst HYPERLINK \\\\l \"top\"}{\\fldrslt here}}", "",
         "{2o N=HYPERLINK S=top C=1108}here{2c S=top C=1108}"},
        {"{\\field{\\*\\fldinst HYPERLINK \"\" \\\\l \"top\"}{\\fldrslt back}}", "",
         "{2o N=HYPERLINK S=top C=1108}back{2c S=top C=1108}"},
        {"{\\field{\\*\\fldinst {HYPERLINK \"\"}{ \\\\l \"top\" }}{\\fldrslt back}}", "",
         "{2o N=HYPERLINK S=top C=1108}back{2c S=top C=1108}"},
        // Without a result no object is made.
        {"{\\field{\\*\\fldinst HYPERLINK \"http://x.org/\"}}x", "", "x"},
        // Merge fields: a name in quotes with a blank inside.
        {"{\\field{\\*\\fldinst MERGEFIELD \"First Name\" \\\\* MERGEFORMAT}{\\fldrslt x}}", "",
         "{1o N=First Name S=\\* MERGEFORMAT}x{1c N=First Name S=\\* MERGEFORMAT}"},
        {"{\\field{\\*\\fldinst MERGEFIELD \"First Name\"}{\\fldrslt x}}", "-nomergefields,", "x"},
        // Without a result the pair is made at the field end.
        {"{\\field{\\*\\fldinst MERGEFIELD City}}", "", "{1o N=City}{1c N=City}"},
        // A bookmark reference.
        {"{\\field{\\*\\fldinst PAGEREF bm1 \\\\h}{\\fldrslt 7}}", "", "{8s N=bm1 S=7}"},
        {"{\\field{\\*\\fldinst PAGEREF \"my mark\"}{\\fldrslt 2}}", "", "{8s N=my mark S=2}"},
        // A table of contents around its result.
        {"{\\field{\\*\\fldinst TOC \\\\o \"1-3\" \\\\h \\\\z}{\\fldrslt Contents}}", "",
         "{1o N=__TOC__ S=\\o \"1-3\" \\h \\z}Contents{1c N=__TOC__ S=\\o \"1-3\"  \\z}"},
        {"{\\field{\\*\\fldinst TOC \\\\o}{\\fldrslt Contents}}", "-nomergefields,", "Contents"},
        // A check box without result.
        {"{\\field{\\*\\fldinst FORMCHECKBOX}}", "", "{7s N=FORMCHECKBOX S=\xE0}"},
        // Unknown words: a text object with the result as Params.
        {"{\\field{\\*\\fldinst SEQ Figure \\\\* ARABIC}{\\fldrslt 4}}", "",
         "{7s N=SEQ S=Figure \\* ARABIC P=4}"},
        {"{\\field{\\*\\fldinst FOO}}", "", "{7s N=FOO}"},
        // A field without instruction: a nameless text object.
        {"{\\field{\\fldrslt x}}", "", "{7s P=x}"},
        // Text written outside the result is paragraph text.
        {"{\\field{\\*\\fldinst PAGE}z{\\fldrslt 3}}", "", "z{7s N=PAGE P=3}"},
        // An instruction group outside a field is skipped.
        {"{\\*\\fldinst PAGE}x{\\fldrslt y}", "", "xy"},
        // Formatting inside the instruction stays in force after it.
        {"{\\field{\\*\\fldinst {\\b PAGE}}{\\fldrslt 1}}", "", "{7s N=PAGE P=1}"},
    });
}

TEST(RTFFields, FieldParametersGoToTheObjects) {
    ExpectObjects({
        {"{\\field\\lxoiparam5{\\*\\fldinst HYPERLINK x}{\\fldrslt y}}", "",
         "{2o N=HYPERLINK S=x I=5}y{2c S=x I=5}"},
        {"{\\field\\lxoiparam5{\\*\\fldinst SEQ a}{\\fldrslt 1}}", "", "{7s N=SEQ S=a P=1 I=5}"},
        // Page words do not take the parameter; it is consumed by the next
        // field end that does.
        {"{\\field\\lxoiparam5{\\*\\fldinst PAGE}{\\fldrslt 1}}", "", "{7s N=PAGE P=1}"},
    });
}

TEST(RTFFields, FormFieldsTakeTheirNameAndDefaultText) {
    ExpectObjects({
        {"{\\field{\\*\\fldinst {FORMTEXT }{\\*\\formfield{\\fftype0\\ffmaxlen20"
         "{\\*\\ffname Text1}{\\*\\ffdeftext abc}{\\*\\ffformat x}}}}{\\fldrslt abc}}",
         "", "{1o N=Text1 P=abc E}abc{1c E}"},
        {"{\\field{\\*\\fldinst {FORMTEXT }}{\\fldrslt abc}}", "", "{1o E}abc{1c E}"},
        {"{\\field{\\*\\fldinst {FORMTEXT }{\\*\\formfield{\\*\\ffname T}}}{\\fldrslt abc}}",
         "-nomergefields,", "abc"},
        // A merge field inside a form field is editable.
        {"{\\formfield{\\*\\fldinst MERGEFIELD a}{\\fldrslt b}}", "", "{1o N=a E}b{1c N=a E}"},
    });
}

TEST(RTFFields, TypedMergeDelimitersAreTakenBack) {
    ExpectObjects({
        {"{\\field{\\*\\fldinst MERGEFIELD Name}\\'abName\\'bb}", "",
         "{1o N=Name P=\xAB}Name{1c N=Name}"},
        {"{\\field{\\*\\fldinst MERGEFIELD Name}<Name>}", "", "{1o N=Name P=<}Name{1c N=Name}"},
        {"{\\field{\\*\\fldinst MERGEFIELD Name}[Name]}", "", "{1o N=Name P=[}Name{1c N=Name}"},
        // Delimiters that do not match stay.
        {"{\\field{\\*\\fldinst MERGEFIELD Name}<Name]}", "", "{1o N=Name P=<}Name]{1c N=Name}"},
        // A result group clears the pending merge field.
        {"{\\field{\\*\\fldinst MERGEFIELD Name}{\\fldrslt <Name>}}", "",
         "{1o N=Name}<Name>{1c N=Name}"},
    });
}

TEST(RTFFields, EngineObjectsArePairedByTheirTags) {
    TLXOTextObj model;
    model.SetObjType(TLXOTextObjType::lxoobjHyperlink);
    model.SetName("go");
    const std::string form = model.WriteText(true);
    TRTFDoc d;
    ASSERT_TRUE(d.Load("{\\field{\\lxofopen7\\*\\lxofldinst{LETTRIXOBJ " + form +
                       "}}}text{\\field{\\lxofclose7\\*\\lxofldinst{LETTRIXOBJ}}}"
                       "{\\field{\\lxofclose8\\*\\lxofldinst{LETTRIXOBJ}}}"));
    EXPECT_EQ(Objects(d.Body()), "{2o N=go}text{2c N=go}");
    ExpectPairsLinked(d.Body());
}

TEST(RTFFields, ASecondFieldInOneGroupEndsTheParse) {
    TRTFDoc d;
    EXPECT_ANY_THROW(d.Load("{\\field{\\*\\fldinst PAGE}\\field x}"));
    EXPECT_TRUE(d.reader.ReadError);
}

TEST(RTFFields, NestedFieldsAndHugeInstructionsRead) {
    ExpectObjects({
        {"{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt a{\\field{\\*\\fldinst PAGE}{\\fldrslt "
         "3}}b}}",
         "", "{2o N=HYPERLINK S=x}a{7s N=PAGE P=3}b{2c S=x}"},
    });
    TRTFDoc d;
    ASSERT_TRUE(
        d.Load("{\\field{\\*\\fldinst HYPERLINK " + std::string(1 << 20, 'u') + "}{\\fldrslt y}}"));
    const TParagraph* p = d.Body()->FirstPar;
    ASSERT_NE(p->ObjectAt(0), nullptr);
    EXPECT_EQ(p->ObjectAt(0)->Source.size(), size_t{1} << 20);
}

TEST(RTFBookmarks, BookmarksInParagraphsAndBeforeARowsFirstCell) {
    ExpectObjects({
        {"{\\*\\bkmkstart a}x{\\*\\bkmkend a}", "", "{3o N=a}x{3c N=a}"},
        {"{\\*\\bkmkstart \"quoted\" }x", "", "{3o N=quoted}x"},
        {"{\\*\\bkmkstart a}x", "-nobookmarks,", "x"},
        // Nothing of a skipped group reaches the text.
        {"{\\*\\foo {\\*\\bkmkstart a}{\\*\\footnote n}{\\*\\fldinst PAGE}x}y", "", "y"},
        // Bookmarks without a name make nothing.
        {"{\\*\\bkmkstart }x{\\*\\bkmkend}", "", "x"},
    });
    TRTFDoc d;
    ASSERT_TRUE(d.Load("\\trowd\\cellx1000{\\*\\bkmkstart t}\\intbl c\\cell\\row\\pard after"));
    EXPECT_EQ(formats_dump::BlockTree(d.Body()), "(6 (7 (0 s10 @3c)))(0 after)");
    const TParagraph* cell = d.Body()->FirstPar->FirstChild()->FirstChild();
    ASSERT_NE(cell->ObjectAt(0), nullptr);
    EXPECT_EQ(cell->ObjectAt(0)->Name, "t");
    EXPECT_TRUE(cell->ObjectAt(0)->HasMode(TLXOTextObjMode::lxomOpening));
}

TEST(RTFFootnotes, TheMarkBeforeTheNoteBecomesItsParams) {
    ExpectObjects({
        {"a{\\super 1{\\*\\footnote note}}b", "", "a{11s S=note P=1}b"},
        // The mark inside the note is the note's: the paragraph shows one.
        {"a{\\super \\chftn}{\\*\\footnote \\chftn note}", "", "a{11s S=#note P=#}"},
        // An empty paragraph gives no mark.
        {"x\\par{\\*\\footnote n}", "", "x|{11s S=n}"},
        // Paragraphs of a note stay in the one note at the mark.
        {"a{\\super \\chftn{\\footnote \\pard\\plain{\\super \\chftn }{ one\\par two}}}b", "",
         "a{11s S=# one\r\ntwo P=#}b"},
        {"a{\\super 1{\\*\\footnote one\\par\\par two\\par}}b", "", "a{11s S=one\r\n\r\ntwo P=1}b"},
        // Without a paragraph no footnote is made.
        {"{\\*\\footnote n}", "", ""},
    });
}

TEST(RTFNames, ParagraphTableAndCellNamesAreStored) {
    TRTFDoc d;
    ASSERT_TRUE(
        d.Load("{\\*\\lxoparname{intro}}Intro\\par"
               "{\\*\\lxotable{T1}}\\trowd\\cellx1000\\pard\\intbl"
               "{\\*\\lxocellname{N\\u8364?}}{\\*\\lxocellcom{go}}c\\cell\\row\\pard after"));
    const TParagraph* intro = d.Body()->FirstPar;
    EXPECT_EQ(intro->GetName(), "intro");
    const TParagraph* table = intro->Next();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ParType(), kParTypeTable);
    EXPECT_EQ(table->GetName(), "T1");
    const TParagraph* cell = table->FirstChild()->FirstChild();
    std::u16string text;
    EXPECT_TRUE(cell->GetAttrString(AttrCode::ParName, text));
    EXPECT_EQ(text, u"N\u20AC");
    EXPECT_TRUE(cell->GetAttrString(AttrCode::ParCommand, text));
    EXPECT_EQ(text, u"go");
    // The table name went to that table only.
    EXPECT_EQ(table->Next()->GetName(), "");
}

TEST(RTFNames, BackgroundPicturesGoToParagraphsAndCells) {
    TRTFDoc d;
    platform::TQtImageCodec codec;
    platform::SetImageCodec(&codec);
    d.env.RegisterObjectClasses({&TLXOOImage::Class()});
    const std::string folder = platform::IncludeTrailingPathDelimiter(platform::GetTempDirectory());
    const std::string file = "rtfparpic_" + std::to_string(::getpid()) + ".png";
    {
        const std::string png = testing::PatternFile(platform::TImageFileKind::ifPNG, 8, 6);
        platform::TFileStream f(folder + file, platform::fmCreate);
        f.WriteBuffer(png.data(), static_cast<int32_t>(png.size()));
    }
    d.doc.BasePath = folder;
    ASSERT_TRUE(d.Load("{\\*\\lxoparpic{" + file + "}}a\\par b\\par\\trowd\\cellx1000\\intbl" +
                       "{\\*\\lxoparpic{" + file +
                       "}}c\\cell\\row\\pard{\\*\\lxoparpic{missing.png}}d\\par"));
    const TParagraph* a = d.Body()->FirstPar;
    EXPECT_NE(a->EmbeddedObject(), nullptr);
    EXPECT_EQ(a->Next()->EmbeddedObject(), nullptr);
    const TParagraph* cell = a->Next()->Next()->FirstChild()->FirstChild();
    EXPECT_NE(cell->EmbeddedObject(), nullptr);
    std::remove((folder + file).c_str());
    platform::SetImageCodec(nullptr);
}

// The fixture as a word processor writes it: a table of contents around a
// hyperlink to a bookmarked heading, a hyperlink, merge fields with their
// delimiters as the result, page fields, a page reference and a footnote.
TEST(RTFFieldFixture, FieldsMarksAndNotesOfAWordProcessorsFile) {
    TRTFDoc d;
    ASSERT_TRUE(d.LoadBytes(formats_dump::FixtureFile("fields.rtf")));
    EXPECT_EQ(Objects(d.Body()),
              "{1o N=__TOC__ S=\\o \"1-3\" \\h \\z \\u }{2o N=HYPERLINK S=_Toc1 C=1108}Fields and "
              "marks\t1{2c S=_Toc1 C=1108}"
              "|{1c N=__TOC__ S=\\o \"1-3\"  \\z \\u}{3o N=_Toc1}Fields and marks{3c N=_Toc1}"
              "|Visit {2o N=HYPERLINK S=http://www.example.org/}the example site{2c "
              "S=http://www.example.org/} for more."
              "|Dear {1o N=First Name}#171First Name#187{1c N=First Name} {1o "
              "N=LastName}#171LastName#187{1c N=LastName},"
              "|this page is page {7s N=PAGE P=1} of {7s N=NUMPAGES P=1}; the heading is on page "
              "{8s N=_Toc1 S=1}."
              "|A sentence with a note.{11s S=# The note's text. P=#}");
    ExpectPairsLinked(d.Body());
}

TEST(RTFStringBuilder, NextArgumentsAreWordsOrQuotedTexts) {
    TLXOStringBuilder b(0, 1252);
    b.AddString("HYPERLINK \\l \"my place\" \"\" x\"y");
    EXPECT_EQ(b.GetFirstWord(), u"HYPERLINK");
    EXPECT_EQ(b.GetNextArgument(), u"\\l");
    EXPECT_EQ(b.GetNextArgument(), u"my place");
    // Two quotes are an empty argument.
    EXPECT_EQ(b.GetNextArgument(), u"");
    EXPECT_EQ(b.GetNextArgument(), u"x\"y");
    EXPECT_EQ(b.GetNextArgument(), u"");
}

TEST(RTFObjectList, KeysAreReadAndWrittenByIndex) {
    TLXOTextObjList list;
    TLXOTextObj a, b;
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(list.GetKey(1), 0);
    list.SetKey(1, 42);
    EXPECT_EQ(list.GetKey(1), 42);
    EXPECT_EQ(list.GetKey(0), 0);
    EXPECT_THROW(list.SetKey(2, 1), std::exception);
    EXPECT_THROW(list.GetKey(-1), std::exception);
}

}  // namespace
}  // namespace rtffields_test
}  // namespace richtext
