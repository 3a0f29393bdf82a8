// The native page format: golden files, round trips, the reader's older
// forms, table repair, option words, and damaged input.
#include "richtext/formats/lettrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/attrtext.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_objects.h"

namespace richtext {
namespace lettrix_test {
namespace {

using testing::TEditFixture;

// The length comes from Size() rather than from a terminator, so zero bytes inside blobs and pages
// stay in the string and take part in comparisons.
std::string Bytes(platform::TMemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// A document with the native format and the test objects registered.
struct TLrxDoc : TEditFixture {
    // Loading by "AUTO" and saving by name depend on these registrations. An object class left out
    // of the list, such as the TNoSuchObject used further down, counts as unregistered when a page
    // names it.
    TLrxDoc() {
        env.RegisterReaders({&TLETTRIXReader::Class()});
        env.RegisterWriters({&TLETTRIXWriter::Class()});
        env.RegisterObjectClasses({&TLXOObject::Class(), &testing::TTestObject::Class()});
    }
    // The attribute index of bold text (with a character style when given).
    uint32_t Bold(int32_t charStyle = 0) {
        // Builds an attribute entry and returns its index in this document's own cache. The index
        // means nothing in another document, which is why CharAttrText compares attributes as text
        // and not by number.
        TLXOCharAttrEntry e;
        e.SetSlot(AttrCode::CharStyleMask, 1);
        e.SetSlot(AttrCode::CharStyleON, 1);
        // Zero stands for no character style, so the slot stays unset in that case. The cast keeps
        // 16 bits, enough for the small style numbers used here (103).
        if (charStyle) e.SetSlot(AttrCode::CharStyleSheet, static_cast<uint16_t>(charStyle));
        return static_cast<uint32_t>(props.AttrCache().AddEntry(e));
    }
    // Appends a paragraph to the block and gives its whole text the one attribute word; 0 means
    // plain text. The suspend and resume calls around SetText must stay paired, or paragraph undo
    // remains switched off for the rest of the test.
    TParagraph* AddTo(TLXORTFDataBlock* block, const std::u16string& text, uint32_t word = 0) {
        TParagraph* p = block->AppendParagraph(nullptr);
        doc.SuspendParUndo();
        p->SetText(text, word);
        doc.ResumeParUndo();
        return p;
    }
    // Takes paired before closing, while InsertNewObject wants closing before paired. Both are
    // bool, so a swapped pair would compile without a word.
    TLXOTextObj* Object(TParagraph* p, int32_t pos, TLXOTextObjType kind, bool paired,
                        bool closing) {
        return p->InsertNewObject(pos, kind, 0, closing, paired);
    }
    // The document holding every element of the format.
    void BuildFixture() {
        // The section comes first because its ID is needed twice later: by the footer, which is
        // tied to it, and by the last paragraph, which starts it. The styles are likewise added
        // before the paragraphs that refer to their numbers.
        uint32_t sectionID = 0;
        TLXORTFSectionProps* section = doc.NewSection(sectionID);
        section->SetPropsText("landscape:1;paperw:15840;paperh:12240;");
        // The apostrophe, angle brackets, ampersand and percent sign could each be taken for
        // markup or an escape, so this text reads back equal only if the writer and reader agree
        // on how to protect them.
        doc.RTFVariables()->SetText("Title", "Tom's <Help> & 100%");
        TLXORTFExtraDataItem* blob = doc.RTFVariables()->GetDataItem("Blob");
        // Ten bytes: two control bytes, the six letters of "binary", then 0xFF and 0x7F. The
        // literal is split because a hex escape takes as many hex digits as follow; unsplit, the b
        // of "binary" would be read as part of \x02.
        blob->GetData().WriteBuffer(
            "\x01\x02"
            "binary\xff\x7f",
            10);
        TLXORTFNumberStyleCollection* numbering = props.NumberStyles();
        TLXORTFStyleElement* bullets =
            numbering->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser);
        bullets->TextStyle()->SetAttr(AttrCode::NumberINDENT, 360);
        // No paragraph refers to this second numbering style. Dump prints just the numbering
        // styles its text mentions, so this one shows up in the golden file comparison at most,
        // not in the dumps.
        TLXORTFStyleElement* unused =
            numbering->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser);
        unused->TextStyle()->SetAttr(AttrCode::NumberINDENT, 720);
        TLXORTFStyleElement& normal = sheet.Add(101, &props, "Normal");
        normal.TextStyle()->SetAttr(AttrCode::SpaceAfter, 120);
        normal.SetIsDefault(true);
        TLXORTFStyleElement& heading = sheet.Add(102, &props, "Tom's Heading");
        // Style 102 builds on 101 through the style ID of its own text style, so 101 has to be in
        // the sheet as well. The apostrophe in its name tests quoting in style names.
        heading.TextStyle()->SetStyleID(101);
        heading.TextStyle()->SetAttr(AttrCode::SpaceBefore, 240);
        heading.SetNextStyleName("Normal");
        TLXORTFStyleElement& strong = sheet.Add(103, &props, "Strong");
        // An attribute set explicitly to 0, which is not the same as one that was never set.
        strong.TextStyle()->SetAttr(AttrCode::IndentLeft, 0);
        TLXORTFDataBlock* header = doc.AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                                TLXOPagePropertyRange::lxoraOnAllPages, "");
        AddTo(header, u"Header");
        TLXORTFDataBlock* footer = doc.AddBlock(TLXOPagePropertyKind::lxoIsFooter,
                                                TLXOPagePropertyRange::lxoraOnFirstPage, "");
        // Ties the footer to the section made above. The field is signed while section IDs are
        // handed out unsigned, hence the cast.
        footer->UsedForSectionID = static_cast<int32_t>(sectionID);
        AddTo(footer, u"Footer");
        TParagraph* title = AddTo(body, u"Title", Bold());
        title->SetStyleID(102);
        TParagraph* item = AddTo(body, u"Item", Bold());
        // The list paragraph refers to its numbering style by ID. This reference is what makes
        // Dump include the bullets style.
        item->SetAttr(AttrCode::NumberStyle, bullets->ID());
        item->SetParType(kParTypeListItem);
        // Style 103 reaches this text through the character attribute word, whereas the title
        // above gets style 102 as a paragraph style. The fixture thus covers both ways of using
        // the sheet.
        TParagraph* styled = AddTo(body, u"Strong", Bold(103));
        styled->State().Include(kParPageBreak);
        TParagraph* hyphen = AddTo(body, u"Hyphen");
        // The flag shares the word with the attribute index, so it is or-ed in to keep the index.
        // Position 2 is the p of "Hyphen".
        hyphen->SetWordAt(2, hyphen->WordAt(2) | kAttrWordOptionalHyphen);
        TParagraph* escapes = AddTo(body, u"a\tb'c\u20AC\u00A0d<&>");
        escapes->SetName("esc");
        TParagraph* table = TParagraph::CreateTable(escapes);
        TLXOTableRowStyle* r = table->BeginRow(nullptr, true);
        TParagraph* h0 = r->AddCell();
        h0->SetText(u"H0", 0);
        // The header state goes on both cells here and on the row itself below, since each
        // paragraph carries its own state bits.
        h0->State().Include(kParHeaderRow);
        TParagraph* h1 = r->AddCell();
        h1->SetText(u"H1", 0);
        h1->State().Include(kParHeaderRow);
        TParagraph* firstRow = TParagraph::EndRow(r);
        firstRow->State().Include(kParHeaderRow);
        r = table->BeginRow(nullptr, true);
        r->AddCell()->SetText(u"merged", 0);
        // The second cell has no text; it continues the horizontal merge begun by the cell before
        // it.
        r->AddCell()->State().Include(kParHMergeCont);
        TParagraph::EndRow(r);
        TParagraph* links = AddTo(body, u"xlinky");
        TParagraph* after = links;
        (void)after;
        // An inserted object takes up one position. "xlinky" has 6 characters, so after this
        // insertion at 1 the count is 7 and the closing mark at 7 lands at the very end, giving x,
        // mark, linky, mark. Changing the text means changing that 7 too.
        TLXOTextObj* open = Object(links, 1, TLXOTextObjType::lxoobjHyperlink, true, false);
        open->SetSource("http://example.com/?a=1&b=2");
        TLXOTextObj* close = Object(links, 7, TLXOTextObjType::lxoobjHyperlink, true, true);
        // An equal tag is what joins an opening to its closing mark. The fixture uses 21, 22 and
        // 23 so that the link, the bookmark and the unclosed bookmark cannot be mistaken for one
        // another.
        open->SetTag(21);
        close->SetTag(21);
        // After a load the closing mark carries the source of its opening, so the one built here
        // must carry it too, or the dumps of the built and the loaded document would differ.
        close->SetSource(open->Source);
        // The bookmark goes in after the link and encloses it: inserting at 0 moves the 8
        // positions to 1 to 8, and the end mark is then appended at position 9.
        TLXOTextObj* mark = Object(links, 0, TLXOTextObjType::lxoobjBookmark, true, false);
        mark->SetName("start");
        TLXOTextObj* markEnd =
            Object(links, links->Count(), TLXOTextObjType::lxoobjBookmark, true, true);
        mark->SetTag(22);
        markEnd->SetTag(22);
        markEnd->SetName("start");
        TParagraph* single = AddTo(body, u"field:");
        // Neither paired nor closing: a field that stands alone. Count() as the position appends
        // it behind the text, and the picture after it in the same way.
        TLXOTextObj* field =
            Object(single, single->Count(), TLXOTextObjType::lxoobjTextObject, false, false);
        field->SetName("PAGE");
        field->Class = "Strong";
        field->GetStyle()->SetAttr(AttrCode::IndentLeft, 10);
        TLXOTextObj* picture =
            Object(single, single->Count(), TLXOTextObjType::lxoobjImage, false, false);
        auto* image = new testing::TTestObject(&doc);
        image->Data = "PNGDATA";
        image->WidthTW = 1440;
        image->HeightTW = 720;
        picture->SetObject(image);
        picture->Width = 1440;
        picture->Height = 720;
        TParagraph* left = AddTo(body, u"open");
        // An opening mark whose tag 23 has no closing partner. Dump shows it as "open", and it has
        // to come back from a load still unclosed.
        TLXOTextObj* leftOpen = Object(left, 0, TLXOTextObjType::lxoobjBookmark, true, false);
        leftOpen->SetName("dangling");
        leftOpen->SetTag(23);
        TParagraph* newSection = AddTo(body, u"Section");
        newSection->State().Include(kParSectionStart);
        // The state alone says that a section starts here; the ID says which one, and DumpPar
        // prints it separately for that reason.
        newSection->SectionID = sectionID;
    }
};

// The body block of a document (the block of body kind).
TLXORTFDataBlock* BodyOf(TLXORTFDataCollection& doc) {
    // Returns the first block of body kind, or nullptr when the document has none. Callers that
    // dereference the result directly rely on a load or the fixture having made a body.
    for (int32_t i = 0; i < doc.Count(); ++i)
        if (doc.Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc.Blocks(i);
    return nullptr;
}

// The format string may carry option words after the name, as in "LETTRIX-nostyles,". A failed
// save is reported but does not stop the test; whatever bytes were written are still returned.
std::string SaveDoc(TLrxDoc& d, const std::string& format = "LETTRIX") {
    platform::TMemoryStream s;
    EXPECT_TRUE(d.doc.SaveToStream(BodyOf(d.doc), s, 0, 0, "", format));
    return Bytes(s);
}

// A damaged page leaves this function as platform::EReadError, not as false, so callers that
// expect damage have to catch it. With "AUTO" the reader is chosen by the content of the stream.
bool LoadDoc(TLrxDoc& d, const std::string& bytes, const std::string& format = "AUTO",
             uint32_t flags = 0) {
    platform::TMemoryStream s;
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end of the data; without this step the reader would start
    // there and find nothing.
    s.SetPosition(0);
    TLXOLoadParams params;
    params.Stream = &s;
    params.Format = format;
    params.ReaderOptions = flags;
    return d.doc.LoadFromStream(params);
}

// Looks beside this source file first and then below the working directory and up to four of its
// parents, because tests may run from a build directory. A missing file gives a non-fatal failure
// and an empty string.
std::string GoldenFile(const std::string& name) {
    // If the path has no slash, find_last_of gives npos and npos + 1 wraps to 0, so the prefix is
    // empty and the first try is simply "golden/" plus the name.
    std::string here = __FILE__;
    std::vector<std::string> tries = {here.substr(0, here.find_last_of('/') + 1) + "golden/" +
                                      name};
    std::string up;
    for (int i = 0; i < 5; ++i, up += "../")
        tries.push_back(up + "richtext/formats/tests/golden/" + name);
    for (const std::string& path : tries) {
        // Binary mode matters: the pages hold \r\n line ends and are compared byte for byte, and a
        // text stream may translate them.
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    ADD_FAILURE() << "golden file missing: " << name;
    return std::string();
}

// Parts of a document the dump leaves out.
enum : uint32_t {
    // Each value is one bit, so the masks can be joined with |, as the round trip cases do for
    // styles and numbering.
    kNoStyles = 1,
    kNoVariables = 2,
    kNoSections = 4,
    kNoOtherBlocks = 8,
    kNoNumbering = 16
};

// The word holds flags such as the optional hyphen beside the index, so the mask comes first.
// Turning the index into text lets two documents be compared even when their caches number the
// same attributes differently.
std::string CharAttrText(TLrxDoc& d, uint32_t word) {
    TLXOStoredCharAttrInterface attrs(&d.doc);
    attrs.SetCharAttrIndex(word & kAttrWordIndexMask);
    return GetCharAttrTextShort(attrs, false);
}

// Writes one paragraph as a bracketed group: type, state bits, name, style, attributes, end
// attributes, text with its runs, then the children as nested groups.
void DumpPar(TLrxDoc& d, TParagraph* p, uint32_t leave, std::string& out) {
    out += "(" + std::to_string(p->ParType());
    // Under kNoSections bit 1 is dropped, but 26, the section start, is still printed; only its
    // section ID goes. So a page saved without page information must still keep the start state.
    for (int32_t bit : {0, 1, 10, 12, 14, 16, 17, 26})
        if (p->HasState(bit) && !(bit == 1 && (leave & kNoSections)))
            out += " s" + std::to_string(bit);
    if (!(leave & kNoSections) && p->HasState(kParSectionStart))
        out += " sec" + std::to_string(static_cast<uint32_t>(p->SectionID));
    if (!p->GetName().empty()) out += " name=" + p->GetName();
    // Names the style instead of numbering it, so the dump does not depend on the numbers a
    // document gives its styles.
    if (!(leave & kNoStyles) && p->StyleID() > 0)
        out += " style=" + d.sheet.GetStyleName(p->StyleID());
    out += " [" + p->WriteAttrString(false, true, false, false, true) + "]";
    out += " end=" + CharAttrText(d, p->ParEndWord());
    // This value differs from an empty attribute text, so the first character prints its braces
    // even when it has no attributes. After that braces appear only where the attributes change:
    // two bold letters print one group, then both letters.
    std::string last = "-";
    for (int32_t i = 0; i < p->Count(); ++i) {
        // A paragraph may hold no attribute words at all; its characters then count as word 0.
        const uint32_t word = p->HasCharAttrs() ? p->WordAt(i) : 0;
        const std::string attrs = CharAttrText(d, word);
        if (attrs != last) out += " {" + attrs + "}";
        last = attrs;
        if (word & kAttrWordOptionalHyphen) out += "-";
        if (TLXOTextObj* obj = p->ObjectAt(i)) {
            out += " <" + obj->WriteText(true) + " class=" + obj->Class;
            // Style() is null for an object without attributes of its own, so it is tested before
            // use.
            if (obj->Style())
                out += " style=" + obj->Style()->WriteAttrString(false, true, false, false, true);
            if (obj->GetObject()) out += " object=" + obj->GetObject()->ObjectClass().ClassName();
            // Tells a closed pair from a dangling opening mark, which catches a load that loses a
            // closing mark or its tag.
            if (obj->HasMode(TLXOTextObjMode::lxomOpening))
                out += obj->FindClosing() ? " closed" : " open";
            out += ">";
            continue;
        }
        const char16_t c = p->Text()[i];
        // Printable ASCII stands for itself and the rest becomes # and the decimal code, so a tab
        // prints as #9 and the euro sign as #8364. This keeps invisible differences, such as a
        // no-break space for a blank, readable in a failure.
        out += c < 128 && c >= 32 ? std::string(1, static_cast<char>(c)) : "#" + std::to_string(c);
    }
    // Tables hold rows and rows hold cells, so the recursion is as deep as the paragraph tree.
    // That suits the small documents dumped here; the deep nesting test walks its tree with a loop
    // instead.
    for (TParagraph* c = p->FirstChild(); c; c = c->Next()) DumpPar(d, c, leave, out);
    out += ")";
}

// One compact dump of the document: blocks with their paragraphs, sections,
// variables, styles and numbering styles.
std::string Dump(TLrxDoc& d, uint32_t leave = 0) {
    std::string out;
    for (int32_t i = 0; i < d.doc.Count(); ++i) {
        TLXORTFDataBlock* b = d.doc.Blocks(i);
        const bool isBody = b->Kind() == TLXOPagePropertyKind::lxoIsBody;
        if (!isBody && (leave & kNoOtherBlocks)) continue;
        out += "block " + std::to_string(static_cast<int>(b->Kind()));
        if (!isBody) out += "/" + std::to_string(static_cast<int>(b->Range)) + "/" + b->Name;
        // The section ID is printed for the body block too, where the range and name are left out.
        if (!(leave & kNoSections)) out += " sec" + std::to_string(b->UsedForSectionID);
        out += ":";
        for (TParagraph* p = b->FirstPar; p; p = p->Next()) DumpPar(d, p, leave, out);
        out += "\n";
    }
    if (!(leave & kNoSections)) {
        out += "page " + d.doc.Header()->GetPropsText() + "\n";
        for (int32_t i = 0; i < d.doc.SectionCount(); ++i)
            out += "section " + std::to_string(d.doc.GetSectionProperty(i)->SectionID()) + " " +
                   d.doc.GetSectionProperty(i)->GetPropsText() + "\n";
    }
    if (!(leave & kNoVariables)) {
        for (int32_t i = 0; i < d.doc.RTFVariables()->Count(); ++i) {
            TLXORTFExtraDataItem* v = d.doc.RTFVariables()->GetItem(i);
            // Text and binary data are both printed, with a slash between, so a variable that
            // keeps its text but loses its blob is noticed.
            out += "variable " + v->Name + "=" + v->Text + "/" + Bytes(v->GetData()) + "\n";
        }
    }
    if (!(leave & kNoStyles))
        for (int32_t i = 0; i < d.sheet.Count(); ++i)
            out +=
                "style " +
                d.sheet.ElementAt(i)->TextStyle()->WriteAttrString(true, true, false, false, true) +
                (d.sheet.ElementAt(i)->IsDefault() ? " default" : "") + "\n";
    // This part has to stay last, because it searches the dump collected so far for references, in
    // styles as well as paragraphs. The semicolon in the search text ends the number, so ID 1 does
    // not match "NumberStyle:12;".
    if (!(leave & kNoNumbering)) {
        TLXORTFNumberStyleCollection* n = d.props.NumberStyles();
        // The numbering styles the text refers to.
        for (int32_t i = 0; i < n->Count(); ++i)
            if (out.find("NumberStyle:" + std::to_string(n->ElementAt(i)->ID()) + ";") !=
                std::string::npos)
                out +=
                    "numbering " + std::to_string(n->ElementAt(i)->ID()) + " " +
                    n->ElementAt(i)->TextStyle()->WriteAttrString(false, true, false, false, true) +
                    "\n";
    }
    return out;
}

// Compares exact bytes. A change to BuildFixture that alters the saved page needs a matching
// fixture.lrx, and the load test below reads that same file.
TEST(LettrixGolden, WriterProducesTheGoldenFiles) {
    struct Case {
        const char* file;
        bool fixture;
    };
    const Case kCases[] = {{"empty.lrx", false}, {"fixture.lrx", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        TLrxDoc d;
        if (c.fixture) d.BuildFixture();
        EXPECT_EQ(SaveDoc(d), GoldenFile(c.file));
    }
}

// Saving a loaded golden file must reproduce it, which fails if the reader drops something the
// writer can express. It complements the writer test above, which never reads a page back into a
// document.
TEST(LettrixGolden, GoldenFilesLoadedByContentSaveBackByteForByte) {
    for (const char* file : {"empty.lrx", "fixture.lrx"}) {
        SCOPED_TRACE(file);
        const std::string golden = GoldenFile(file);
        TLrxDoc d;
        // As the help system loads a page: by content, after leading blanks.
        ASSERT_TRUE(LoadDoc(d, golden, "AUTO"));
        EXPECT_EQ(SaveDoc(d), golden);
    }
}

TEST(LettrixRoundTrip, WrittenAndReadBackEqualsTheFirst) {
    struct Case {
        const char* format;
        uint32_t leave;
    };
    // Each option word is paired with the parts it may lose; everything else must still match.
    // "abbreviated" changes the writing but loses nothing, so its mask is 0, while "nostyles" and
    // "basetext" also drop the numbering styles. The reader gets plain "LRX", so the losses come
    // from the writer.
    const Case kCases[] = {
        {"LETTRIX", 0},
        {"LRX-abbreviated,", 0},
        {"LETTRIX-nostyles,", kNoStyles | kNoNumbering},
        {"LETTRIX-novariables,", kNoVariables},
        {"LETTRIX-nopageinfo,", kNoSections},
        {"LETTRIX-onlybody,", kNoOtherBlocks},
        {"LETTRIX-nonumstyles,", kNoNumbering},
        {"LETTRIX-basetext,", kNoStyles | kNoNumbering},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        TLrxDoc first;
        first.BuildFixture();
        const std::string text = SaveDoc(first, c.format);
        TLrxDoc second;
        ASSERT_TRUE(LoadDoc(second, text, "LRX"));
        EXPECT_EQ(Dump(second, c.leave), Dump(first, c.leave));
    }
}

// Equal bytes after one round could still hide a value that changes with each load, so a third
// document repeats the step from the second save.
TEST(LettrixRoundTrip, WriteReadWriteGivesTheSameBytes) {
    TLrxDoc first;
    first.BuildFixture();
    // A paragraph framed in the automatic colour.
    TParagraph* framed = first.AddTo(first.body, u"framed");
    framed->SetAttr(AttrCode::BorderFlags, 0xF);
    framed->SetAttr(AttrCode::BorderType, 1);
    framed->SetAttr(AttrCode::BorderWidth, 15);
    framed->SetAttr(AttrCode::BorderColor, 0);
    const std::string once = SaveDoc(first);
    TLrxDoc second;
    ASSERT_TRUE(LoadDoc(second, once, "LRX"));
    const std::string twice = SaveDoc(second);
    EXPECT_EQ(twice, once);
    TLrxDoc third;
    ASSERT_TRUE(LoadDoc(third, twice, "LRX"));
    EXPECT_EQ(SaveDoc(third), twice);
}

// Names and sources holding brackets and quotes in every mix: a merge field
// read from another program's RTF may be named "First Name[[[[".
TEST(LettrixRoundTrip, BracketsAndQuotesInAttributeTextsReadBack) {
    // In a page such a text stands between [[ and ]], as in Name:[[n]]. A value like "x]" would
    // run into its own end mark and "Last]]" would end early. "%5B]]&#93;" looks like escapes
    // already and must come back as typed, not decoded.
    const char* const kTexts[] = {
        "First Name[[[[", "Last]]",   "a]]]b",  "[[x",        "]]]]",
        "[[\"q\"]]",      "it's [[",  "[",      "]",          "x]",
        "[[[]]",          "\"]]\"[[", "']]'[[", "%5B]]&#93;",
    };
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        TLrxDoc first;
        TParagraph* p = first.AddTo(first.body, u"merge");
        TLXOTextObj* open = first.Object(p, 0, TLXOTextObjType::lxoobjMergeField, true, false);
        TLXOTextObj* close =
            first.Object(p, p->Count(), TLXOTextObjType::lxoobjMergeField, true, true);
        open->SetTag(31);
        close->SetTag(31);
        open->SetName(text);
        // The closing mark gets the same name and source as the opening, because that is how a
        // loaded pair looks. Params is set on the opening alone.
        close->SetName(text);
        open->SetSource(text);
        close->SetSource(text);
        open->Params = text;
        bool added = false;
        // Sends the same text through the font name, which is stored as a font number in the
        // paragraph and written as text in the page. The added result is not needed here.
        p->SetAttr(AttrCode::CharFont, first.props.FindOrAddFont(text, added));
        const std::string page = SaveDoc(first);
        TLrxDoc second;
        ASSERT_TRUE(LoadDoc(second, page, "LRX"));
        // The dump compares the documents and the next check the bytes. Both are needed: a text
        // altered by the load might still be saved in an acceptable form.
        EXPECT_EQ(Dump(second), Dump(first));
        EXPECT_EQ(SaveDoc(second), page);
    }
}

TEST(LettrixRoundTrip, AnObjectOfAnUnregisteredClassKeepsItsDataVerbatim) {
    TLrxDoc first;
    TParagraph* p = first.AddTo(first.body, u"pic");
    TLXOTextObj* picture = first.Object(p, 1, TLXOTextObjType::lxoobjImage, false, false);
    auto* image = new testing::TTestObject(&first.doc);
    image->Data = "PNGDATA";
    picture->SetObject(image);
    picture->Width = 1440;
    picture->Height = 720;
    std::string text = SaveDoc(first);
    // The same page as another program wrote it, with a class and a data
    // block this one does not know.
    const std::string type = "type=\"TTestObject\">\r\n<!--";
    // The search text includes the line end and the start of the data comment, so it finds exactly
    // where the object's data begins. The search for --> then starts from that point and finds the
    // end of this data, not an earlier one.
    const size_t at = text.find(type);
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find("-->", at);
    ASSERT_NE(end, std::string::npos);
    // Keeps what comes before the type and what follows from --> on, and replaces just the class
    // name and the data between them.
    text = text.substr(0, at) + "type=\"TNoSuchObject\">\r\n<!--dW5yZWdpc3RlcmVkIGRhdGEh" +
           text.substr(end);
    TLrxDoc second;
    ASSERT_TRUE(LoadDoc(second, text, "LRX"));
    // No object of the unknown class can be built, so equal bytes here mean that both the class
    // name and the encoded data were carried along unchanged.
    EXPECT_EQ(SaveDoc(second), text);
}

// The paragraph tree of the body with states 0 (page break), 10 (cell), 16
// (header) and 26 (section start).
std::string BodyTree(TLrxDoc& d) {
    // The tree reads as nested groups of type, states and text. In "(6 (7 (0 s10 a)))" a table (6)
    // holds a row (7) holding a cell with the text a. An object shows as @ and its type number, a
    // character beyond ASCII as # and its code.
    return formats_dump::BlockTree(BodyOf(d.doc));
}

// Loads Text with the marker in front, collecting the trace.
struct TTracedLoad {
    // The handler must be in place before the load, or messages sent during it would be lost. It
    // captures this, so the object has to stay where it was constructed.
    TTracedLoad(const std::string& text, const std::string& format = "AUTO", uint32_t flags = 0) {
        // Joins messages as "code:text;" in the order they arrive. The elapsed time is left out
        // because it would differ from run to run.
        d.doc.OnTraceFormat = [this](platform::TObject*, int32_t code, uint32_t,
                                     const std::string& t) {
            Trace += std::to_string(code) + ":" + t + ";";
        };
        // The two blanks in front of the marker check that a page is recognised behind leading
        // blanks. If the load throws, the exception leaves the constructor and no object remains
        // to be inspected.
        Loaded = LoadDoc(d, "  <!Lettrix_Format V=610/>\r\n" + text, format, flags);
    }
    TLrxDoc d;
    std::string Trace;
    bool Loaded = false;
};

TEST(LettrixReader, OlderFormsTableRepairAndMends) {
    // The tree "!" marks input that must raise EReadError. The trace is compared in full, so an
    // empty one means that the reader must send no message.
    struct Case {
        const char* title;
        std::string text;
        std::string tree;
        std::string trace;
    };
    // In the entities case, "&#65&amp;x&;&#8364;&nbsp" becomes A, &, x, then "&;" unchanged
    // because it names nothing, then codes 8364 and 160. Both &#65 and &nbsp are understood
    // without their semicolon. In the discarded pair case, the opening with tag 1 stands outside a
    // paragraph and is dropped, so its end mark must vanish too, and must not close tag 2: the
    // result is a@2bc, with just the second mark left.
    const Case kCases[] = {
        {"dix is div", "<dix>a</dix><p>b</p>", "(0 a)(1 b)", ""},
        {"mergefield pair", "<p>x<mergefield name=\"Name\" command=\"c\">N</mergefield></p>",
         "(1 x@1N@1)", ""},
        {"foot is skipped", "<p>a<foot><p>note</p></foot>b</p>", "(1 ab)", ""},
        {"newsection starts a paragraph", "<div>a</div><newsection/>b", "(0 a)(0 s0 s26 b)", ""},
        {"td in a table makes the row", "<table><td>a</td></table>", "(6 (7 (0 s10 a)))",
         "1:LETTRIX READER: <TR> missing;"},
        {"td without a table makes both", "<td>a</td>", "(6 (7 (0 s10 a)))",
         "1:LETTRIX READER: <TR> missing;"},
        {"td inside a cell closes the cell", "<table><tr><td>a<td>b</td></tr></table>",
         "(6 (7 (0 s10 a)(0 s10 b)))", "1:LETTRIX READER: </TD> missing;"},
        {"two th are siblings", "<table><tr><th>a</th><th>b</th></tr></table>",
         "(6 (7 (0 s10 s16 a)(0 s10 s16 b)))", ""},
        {"end of a cell outside a row", "<p>a</td>b</p>", "(1 ab)",
         "1:LETTRIX READER: <TD> missing;"},
        {"a row left without cells goes", "<table><tr><td>a</td></tr><tr></table>",
         "(6 (7 (0 s10 a)))", ""},
        {"unknown range name",
         "<element kind=\"Header\" Range=\"Sometimes\"><p>h</p></element><p>b</p>", "(1 b)",
         "1:Wrong parameters for <Element>;"},
        {"a < opening no tag stays", "<p>a < b</p>", "(1 a < b)", ""},
        {"entities", "<p>&#65&amp;x&;&#8364;&nbsp</p>", "(1 A&x&;#8364#160)", ""},
        {"text outside paragraphs is dropped", "out<p>in</p>out", "(1 in)", ""},
        // Damaged input: a row stands only in a table, and tables and rows
        // hold no text of their own (the editor could not type there).
        {"a row outside a table is a plain paragraph", "<tr>ab</tr><p>c</p>", "(0 ab)(1 c)", ""},
        {"a row in a paragraph is a plain paragraph", "<p>a<tr>b</tr></p>", "(1 a(0 b))", ""},
        {"text in a table or row is dropped", "<table>a &amp; &#65;<tr>b<td>c</td></tr></table>",
         "(6 (7 (0 s10 c)))", ""},
        {"hostile set and style numbers are ignored",
         "<pstyle name=\"S\" nr=2000000000/><cs nr=2000000000/><p><c nr=2000000000/>x</p>", "(1 x)",
         ""},
        {"unmatched end tags", "</td></tr></table></div><p>a</p></p></p>", "(1 a)",
         "1:LETTRIX READER: <TD> missing;"},
        {"unknown class and short base64",
         "<p><txtobj lxosty=[[Type:12;]] data=\"lxovcl-binary\" "
         "type=\"TNoSuch\">\r\n<!--QQ--></txtobj></p>",
         "(1 @12)", ""},
        // Input cut off inside a tag is damage: "!" for the reader's error.
        {"hostile size",
         "<p><txtobj data=\"lxovcl-binary-embedded\" type=\"TNoSuch\" size=2147483647>ab", "!", ""},
        {"truncated tag", "<p>ab<c nr=", "!", ""},
        {"end of a discarded pair below the top",
         "<begin Tag=1/><p>a<begin Tag=2 lxosty=[[Type:2;]]/>b<end Tag=1/>c</p>", "(1 a@2bc)", ""},
        // A table end inside the data takes out the empty row holding the
        // object; the end of the data then has no object to fill.
        {"data object in a row the table end takes out",
         "<table><tr><txtobj lxosty=[[Type:12;]] data=\"lxovcl-binary\" "
         "type=\"TTestObject\">\r\n<!--QQ</table></txtobj><p>a</p>",
         "(6 )(1 a)", ""},
        {"opening of a pair in a row the table end takes out",
         "<table><tr><begin Tag=1 lxosty=[[Type:2;]]/></table><p>a<end Tag=1/>b</p>", "(6 )(1 ab)",
         ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        if (c.tree == "!") {
            // The constructor itself throws, so there is no tree or trace to compare and the loop
            // goes on with the next case.
            EXPECT_THROW(TTracedLoad{c.text}, platform::EReadError);
            continue;
        }
        TTracedLoad load(c.text);
        ASSERT_TRUE(load.Loaded);
        EXPECT_EQ(BodyTree(load.d), c.tree);
        EXPECT_EQ(load.Trace, c.trace);
    }
}

// A link whose text is an object with data (a picture) closes with the
// link's own name and source, in a page written by hand and in the
// renderer's fixture of pictures.
TEST(LettrixReader, ALinkAroundADataObjectClosesWithItsSource) {
    // The end tag carries nothing but its tag number and ch, so the name and source of the closing
    // mark can come only from the opening with tag 7. The picture between them has data of its
    // own, which must not disturb that lookup.
    const std::string page =
        "<p>x<begin Tag=7 lxosty=[[Type:2;Mode:3;Name:[[n]];Source:[[http://a/b.png]];]] ch=1/>"
        "<txtobj lxosty=[[Type:12;Width:600;Height:600;]] ch=1 data=\"lxovcl-binary\" "
        "type=\"TNoSuch\">\r\n<!--QQ-->\r\n</txtobj><end Tag=7 ch=1/>y</p>";
    // Cuts the path of this source file where the test directory begins, which leaves the root of
    // the source tree. If the directory is not part of __FILE__, rfind gives npos, the whole path
    // is kept, and the fixture is not found.
    const std::string here = __FILE__;
    const std::string fixture =
        formats_dump::FileBytes(here.substr(0, here.rfind("richtext/formats/tests/")) +
                                "tools/tests/fixtures/picture-places.lrx");
    ASSERT_FALSE(fixture.empty());
    struct Case {
        const char* name;
        std::string text;
        const char* source;
    };
    const Case kCases[] = {{"by hand", "  <!Lettrix_Format V=610/>\r\n" + page, "http://a/b.png"},
                           {"fixture", fixture, "http://example.com/large.png"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TLrxDoc d;
        ASSERT_TRUE(LoadDoc(d, c.text, "AUTO", 0));
        std::vector<TLXOTextObj*> links;
        for (TParagraph* p = formats_dump::BodyBlock(d.doc)->FirstPar; p; p = p->NextPar())
            for (int32_t i = 0; i < p->Count(); ++i)
                if (TLXOTextObj* obj = p->ObjectAt(i))
                    if (obj->Type == TLXOTextObjType::lxoobjHyperlink) links.push_back(obj);
        // Exactly two marks are expected, in text order: the opening, then the closing. The checks
        // below index both, so a wrong count has to stop the test.
        ASSERT_EQ(links.size(), 2u);
        EXPECT_TRUE(links[0]->HasMode(TLXOTextObjMode::lxomOpening));
        EXPECT_TRUE(links[1]->HasMode(TLXOTextObjMode::lxomClosing));
        EXPECT_EQ(links[1]->Tag, links[0]->Tag);
        // Compares the object itself and not just the tag, so the lookup has to arrive at this
        // very opening mark.
        EXPECT_EQ(links[1]->FindOpening(), links[0]);
        for (TLXOTextObj* link : links) {
            // The getter and the field are checked separately, so the closing mark must hold the
            // source itself.
            EXPECT_EQ(link->GetSource(), c.source);
            EXPECT_EQ(link->Source, c.source);
        }
        EXPECT_EQ(links[1]->Name, links[0]->Name);
    }
}

TEST(LettrixReader, OlderDataFormsAndFontNotation) {
    // The older font notation packs the size into the name: 'Courier$S: 1000$' must split into the
    // font Courier and the size 1000. The older data form puts raw bytes right after the tag, and
    // size=7 is the length of RAWDATA, so a change to one needs the other changed.
    TTracedLoad load(
        "<StandardFont lxocss=\"CharFont:'Courier$S: 1000$;\"/>"
        "<p><txtobj lxosty=[[Type:12;]] data=\"lxovcl-binary-embedded\" "
        "type=\"TTestObject\" size=7>RAWDATA</txtobj></p>");
    ASSERT_TRUE(load.Loaded);
    EXPECT_EQ(GetCharAttrText(*load.d.doc.DefaultAttributes(), false, false),
              "CharFont:'Courier';CharFontSize:1000;");
    TParagraph* par = BodyOf(load.d.doc)->FirstPar;
    ASSERT_NE(par, nullptr);
    TLXOTextObj* obj = par->ObjectAt(0);
    ASSERT_NE(obj, nullptr);
    // The cast succeeds only if the registered class was really created; a placeholder for an
    // unknown class would give null.
    auto* data = dynamic_cast<testing::TTestObject*>(obj->GetObject());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Data, "RAWDATA");
}

TEST(LettrixReader, OptionWordsAndLoadFlags) {
    // One page holds something for each option to remove: a variable, a page break through
    // mode=64, which appears as state s0, and the ParKeepN attribute.
    const std::string text =
        "<variables><variable name=\"V\" data=\"ansi\" text=\"t\"/></variables>"
        "<p mode=64 lxosty=[[ParKeepN:1;]]>a</p>";
    struct Case {
        const char* format;
        uint32_t flags;
        std::string tree;
        std::string variable;
        std::string attrs;
    };
    // Option words follow the format name, each with a dash in front and a comma behind, and upper
    // or lower case does not matter. Variables can be suppressed in three ways: by their own word,
    // by the clipboard word, and by the kLoadNoVariables flag. An absent variable reads as empty
    // text.
    const Case kCases[] = {
        {"LRX", 0, "(1 s0 a)", "t", "ParKeepN:1;"},
        {"LRX-nopagebreaks,-ignorekeepn,", 0, "(1 a)", "t", ""},
        {"LRX-NoVariables,", 0, "(1 s0 a)", "", "ParKeepN:1;"},
        {"LRX-clipboardoperation,", 0, "(1 s0 a)", "", "ParKeepN:1;"},
        {"LRX", kLoadNoVariables, "(1 s0 a)", "", "ParKeepN:1;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        TTracedLoad load(text, c.format, c.flags);
        ASSERT_TRUE(load.Loaded);
        EXPECT_EQ(BodyTree(load.d), c.tree);
        EXPECT_EQ(load.d.doc.RTFVariables()->GetText("V"), c.variable);
        EXPECT_EQ(BodyOf(load.d.doc)->FirstPar->WriteAttrString(false, true, false, false, true),
                  c.attrs);
    }
}

TEST(LettrixReader, MarkerVersionAndFormatChoice) {
    TLrxDoc d;
    platform::TMemoryStream s;
    const std::string text = "<!Lettrix_Format V=610/><p>a</p>";
    s.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    s.SetPosition(0);
    // Drives the reader directly instead of through LoadFromStream, so the options have to be set
    // by hand before Parse. That also leaves the reader in reach afterwards, to look at the
    // version it took from V=610.
    TLETTRIXReader reader(&d.doc);
    reader.SetOptions("LRX");
    ASSERT_NE(reader.Parse(s), nullptr);
    EXPECT_EQ(reader.FormatVersion, 610);
    EXPECT_TRUE(TLETTRIXReader::Class().SupportsFormat("lettrix"));
    EXPECT_TRUE(TLETTRIXReader::Class().SupportsFormat("LRX"));
    EXPECT_TRUE(TLETTRIXWriter::Class().SupportsFormat("Lettrix"));
    // The marker still counts behind 480 blanks, while 500 blanks with no marker are refused.
    EXPECT_TRUE(TLETTRIXReader::CanRead(std::string(480, ' ') + "<!Lettrix_Format"));
    EXPECT_FALSE(TLETTRIXReader::CanRead(std::string(500, ' ')));
    EXPECT_EQ(d.doc.SelectReader(&s, "AUTO", ""), &TLETTRIXReader::Class());
    EXPECT_EQ(d.doc.SelectWriter("LRX", ""), &TLETTRIXWriter::Class());
}

// Opens 30000 levels, more than the reader keeps. The surplus levels must not become paragraphs,
// their end tags must not upset what follows, and no step may exhaust the stack.
TEST(LettrixReader, DeepNestingLoadsSavesAndFrees) {
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "<div>";
    text += "deep";
    for (int i = 0; i < 30000; ++i) text += "</div>";
    text += "<p>after</p>";
    auto load = std::make_unique<TTracedLoad>(text);
    ASSERT_TRUE(load->Loaded);
    int32_t depth = 0;
    // Follows first children with a loop, counting the levels actually built; the reader's limit
    // leaves kMaxDepth + 1 of them.
    for (TParagraph* p = BodyOf(load->d.doc)->FirstPar; p; p = p->FirstChild()) ++depth;
    EXPECT_EQ(depth, TLETTRIXReader::kMaxDepth + 1);
    // The paragraph after the nest must still stand as one of its own, which shows that the
    // surplus end tags were matched correctly.
    EXPECT_NE(SaveDoc(load->d).find("<p><c nr=1/>after</p>"), std::string::npos);
    // Freeing the tree is part of what is tested, so the load lives on the heap and is released
    // here, inside the test.
    load.reset();
}

// Joins the text of the top paragraphs without separators. A document without a body gives an
// empty text, which is what a refused load is compared with.
std::u16string BodyText(TLrxDoc& d) {
    std::u16string text;
    if (TLXORTFDataBlock* body = BodyOf(d.doc))
        for (TParagraph* p = body->FirstPar; p; p = p->Next()) text += p->GetPlainText();
    return text;
}

TEST(LettrixReader, TruncatedGoldenFileLoadsWholeOrRaisesAndLoadsNothing) {
    const std::string golden = GoldenFile("fixture.lrx");
    int32_t raised = 0;
    // Samples cuts 41 bytes apart, beginning with 0, the empty page. The format is named as "LRX"
    // because an empty prefix has no marker to be recognised by.
    for (size_t cut = 0; cut < golden.size(); cut += 41) {
        SCOPED_TRACE(cut);
        TLrxDoc d;
        // A cut inside a tag is damage; elsewhere the page reads as far as
        // it goes.
        try {
            ASSERT_TRUE(LoadDoc(d, golden.substr(0, cut), "LRX"));
        } catch (const platform::EReadError&) {
            ++raised;
            EXPECT_EQ(BodyText(d), u"");
        }
        // The bytes are not compared; the point is that a document can still be saved after a
        // short or a refused load.
        SaveDoc(d);
    }
    // Makes sure that some cuts did fall inside a tag, since otherwise the checks in the catch
    // block would never have run.
    EXPECT_GT(raised, 0);
}

TEST(LettrixReader, DamagedInputRaisesTheReadersErrorAndLoadsNothing) {
    const std::string marker = "<!Lettrix_Format V=610/>\r\n";
    // The literal holds zero bytes, so it must be copied by length; sizeof counts the closing
    // terminator too, hence the minus 1 where it is used. The m of "more" is no hex digit, so the
    // escape \xff ends before it.
    static const char kZero[] = "<div>Zero</div>\r\n\x00\x00\xffmore";
    struct Case {
        const char* what;
        std::string text;
        const char* damage;  // "" for input that reads whole
    };
    // The explicit 16 in the trailing zeros case counts 12 characters of markup, the line end and
    // two zero bytes. Without it the string would stop at the first zero and the case would test
    // nothing.
    const Case cases[] = {
        {"zero then data", marker + std::string(kZero, sizeof kZero - 1), "zero byte"},
        {"control bytes", marker + "<div>a</div>\r\n\x01\x02\xfe garbage", "control bytes"},
        {"cut in a tag", marker + "<div>a</div><GlobalPageFormat lxocss=\"paperw:1",
         "inside a tag"},
        {"cut in a cell", marker + "<table><tr><td>a</td><td>b<c nr=1", "inside a tag"},
        // Whole input: trailing zero bytes (a clipboard's end), tabs and
        // line ends, and text that no tag opens (dropped).
        {"trailing zeros", marker + std::string("<div>z</div>\r\n\0\0", 16), ""},
        {"blanks", marker + "<div>a\tb</div>\r\n\t\n", ""},
        {"no tags", marker + "only words here", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLrxDoc d;
        // Fills the document first, so that a refused load has content it could destroy. The saved
        // bytes are the measure for that afterwards.
        ASSERT_TRUE(LoadDoc(d, marker + "<div>Before</div>\r\n", "LRX"));
        const std::string before = SaveDoc(d);
        if (*c.damage) {
            try {
                // The result is ignored because the call is expected to throw; reaching the next
                // statement is the failure.
                LoadDoc(d, c.text, "AUTO");
                ADD_FAILURE() << "no error";
            } catch (const platform::EReadError& e) {
                EXPECT_NE(std::string(e.what()).find(c.damage), std::string::npos) << e.what();
            }
            // The page had readable text before the damage, so equal bytes mean that none of it
            // reached the document and the old content is still there.
            EXPECT_EQ(SaveDoc(d), before);
        } else {
            EXPECT_TRUE(LoadDoc(d, c.text, "AUTO"));
        }
    }
}

// A page whose numbering style equals one the document already has uses
// that style: nothing is added, and the page's text refers to it, whatever
// number the page gave it; loaded twice, and loaded again after the
// document was cleared.
TEST(LettrixReader, AnEqualNumberingStyleIsReusedOnLoad) {
    enum Own { kDefault, kPlain, kLevelText, kColour, kFontAndFlags };
    const struct {
        const char* name;
        int32_t defaultIndex;  // the default style used (kDefault only)
        Own own;
    } kCases[] = {
        {"default bullets in their font", 0, kDefault},
        {"default outline level 2", 20, kDefault},
        {"own style", 0, kPlain},
        {"own style with level placeholders", 0, kLevelText},
        {"own style with a colour", 0, kColour},
        {"own style with font, size and flags", 0, kFontAndFlags},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Gives the document the style of this case and returns its ID there. It runs once for the
        // page and again for the loading document, so both hold equal styles that may have
        // different numbers. A default style is looked up, not added.
        auto pick = [&c](TLrxDoc& d) {
            TLXORTFNumberStyleCollection* numbering = d.props.NumberStyles();
            if (c.own == kDefault) return numbering->ElementAt(c.defaultIndex)->ID();
            TLXORTFStyleElement* s =
                numbering->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser);
            TLXOTextStyle* t = s->TextStyle();
            t->SetAttr(AttrCode::NumberINDENT, 360);
            t->SetAttr(AttrCode::NumberMode, 1);
            // The bytes 1 and 2 are the level placeholders inside the number text. Being control
            // characters, they have to survive the trip through the page for the two styles to
            // compare as equal.
            if (c.own == kLevelText) t->SetAttrString(AttrCode::NumberTEXT, u"\x01.\x02)");
            if (c.own == kColour) t->SetAttrColor(AttrCode::CharColor, 0x0000FF);
            if (c.own == kFontAndFlags) {
                t->SetFontName("Courier New");
                t->SetAttr(AttrCode::CharFontSize, 1200);
                t->SetAttr(AttrCode::NumberFLAGS, 2);
            }
            return s->ID();
        };
        TLrxDoc page;
        TParagraph* item = page.AddTo(page.body, u"Item");
        item->SetAttr(AttrCode::NumberStyle, pick(page));
        const std::string bytes = SaveDoc(page);

        TLrxDoc d;
        // Another style first, so that an own style gets another number.
        d.props.NumberStyles()
            ->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser)
            ->TextStyle()
            ->SetAttr(AttrCode::NumberINDENT, 720);
        int32_t id = 0;
        for (int32_t load = 0; load < 3; ++load) {
            SCOPED_TRACE(load);
            // The third load follows a clear, which brings back the defaults.
            if (load == 2) d.doc.Clear(true, true, false);
            // The second load keeps the ID from the first, since picking again would add another
            // equal style and leave two to choose from. After the clear the style has to be made
            // anew.
            if (load != 1) id = pick(d);
            // Counted after pick, so a style added by the test itself is not taken for one added
            // by the load.
            const int32_t before = d.props.NumberStyles()->Count();
            ASSERT_TRUE(LoadDoc(d, bytes, "LRX"));
            EXPECT_EQ(d.props.NumberStyles()->Count(), before);
            TParagraph* loaded = nullptr;
            // Ends with the last paragraph that has text, passing over empty ones.
            for (TParagraph* p = BodyOf(d.doc)->FirstPar; p; p = p->NextPar())
                if (p->Count() > 0) loaded = p;
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->GetAttr(AttrCode::NumberStyle, 0), id);
        }
    }
}

TEST(LettrixReader, RepairsWhileReadingRecordNoUndo) {
    // A damaged page whose repairs once left undo records behind that
    // outlived the objects they named.
    const std::string page = GoldenFile("repairs-undo.lrx");
    // Held by pointer so that the document is destroyed inside the test, after Undo and Clear have
    // run.
    auto d = std::make_unique<TLrxDoc>();
    // It ends inside a tag: read, repaired, and then refused as damaged.
    EXPECT_THROW(LoadDoc(*d, page, "LRX"), platform::EReadError);
    // Has to be checked before the clear, while records from the refused load could still be
    // there. False means there was nothing to undo.
    EXPECT_FALSE(d->doc.Undo());
    d->doc.Clear(false, false, false);
    d.reset();
}

TEST(LettrixFormats, TraceEventGetsCodeTimeAndText) {
    TLrxDoc d;
    // With no handler set the call must simply do nothing; the expected list below has no entry
    // for it.
    d.doc.TraceFormat(1, "before any handler");
    std::vector<std::string> seen;
    d.doc.OnTraceFormat = [&](platform::TObject* sender, int32_t code, uint32_t elapsed,
                              const std::string& text) {
        EXPECT_EQ(sender, &d.doc);
        // The elapsed time is recorded for the first message alone, where 0 is expected; later
        // times depend on the machine. seen.empty() is evaluated before push_back adds the entry.
        seen.push_back(std::to_string(code) + ":" + text +
                       (seen.empty() ? "@" + std::to_string(elapsed) : ""));
    };
    d.doc.TraceFormat(1, "first");
    d.doc.TraceFormat(20, "");
    d.doc.TraceFormat(3, "second");
    // The message with code 20 and no text is missing here because it must not reach the handler.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:first@0", "3:second"}));
}

TEST(LettrixFormats, StartUpRegistersTheFormatsInTheirOrder) {
    TLettrixBasicEnviroment* env = GlobalEnviroment();
    ASSERT_NE(env, nullptr);
    // Called twice on purpose: the counts of 1 below show that a second start adds no duplicates.
    // Classes are compared by address, so Class() has to return the same object each time.
    StartupRichTextFormats();
    StartupRichTextFormats();
    EXPECT_EQ(std::count(env->Readers().begin(), env->Readers().end(), &TLETTRIXReader::Class()),
              1);
    EXPECT_EQ(std::count(env->Writers().begin(), env->Writers().end(), &TLETTRIXWriter::Class()),
              1);
    // Plain ANSI text first, Unicode text before the native format.
    const auto& readers = env->Readers();
    // Gives the position in the list, or the list's size for a class that is absent. A missing
    // Unicode reader therefore fails the order check, and a missing native reader has already
    // failed the count above.
    const auto at = [&](const TLettrixReaderWriterClass& c) {
        return std::find(readers.begin(), readers.end(), &c) - readers.begin();
    };
    // front() on an empty vector is undefined, so an empty list must stop the test here.
    ASSERT_FALSE(readers.empty());
    EXPECT_EQ(readers.front(), &TLXOTextReader::Class());
    EXPECT_LT(at(TLXOUNITextReader::Class()), at(TLETTRIXReader::Class()));
    ASSERT_FALSE(env->Writers().empty());
    EXPECT_EQ(env->Writers().front(), &TLXOTextWriter::Class());
    EXPECT_EQ(std::count(env->Writers().begin(), env->Writers().end(), &TLXOUNITextWriter::Class()),
              1);
    // The environment is global and outlasts this test, so the formats are taken down again. The
    // second call checks that an extra shutdown does no harm.
    ShutdownRichTextFormats();
    ShutdownRichTextFormats();
}

}  // namespace
}  // namespace lettrix_test
}  // namespace richtext
