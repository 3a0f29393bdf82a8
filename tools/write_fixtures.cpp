// Writes the native-format pages that the page renderer's tests read, built
// through the document model and saved by the engine's own writer:
//   table-pages.lrx       a table over three pages under a repeated header row
//   header-footer.lrx     a header and a centred footer "Page n of m" on
//                         every page of a three-page body
//   links-lists-tabs.lrx  hyperlinks, a numbered and a bulleted list, and
//                         tab stops with fill characters
//   pictures.lrx          a PNG, a JPEG turned by 90 degrees, a GIF, a BMP,
//                         a picture placed beside its paragraph and every
//                         kind of shape
//   picture-places.lrx    pictures in a line of text, in table cells, in a
//                         list item, inside a link and placed on the right
// Usage: write_fixtures <folder>. The files in tools/tests/fixtures are its
// output; run it again (and the renderer's goldens, see the tests) after a
// change here.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/image.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/shape.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/startup.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_image_files.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace {

using namespace richtext;

// A document of its own on A4 pages with one-inch margins.
class TFixtureDoc {
  public:
    TFixtureDoc() : FEngine(nullptr) {
        FDoc = FEngine.GetRTFData();
        FBody = FEngine.GetBodyBlock();
        TTextHeader* h = FDoc->Header();
        h->SetPageWidth(11906);
        h->SetPageHeight(16838);
        h->SetLeftMargin(1440);
        h->SetRightMargin(1440);
        h->SetTopMargin(1440);
        h->SetBottomMargin(1440);
    }
    TLXORTFDataCollection* Doc() { return FDoc; }
    TLXORTFDataBlock* Body() { return FBody; }
    TLXORTFProps* Props() { return FDoc->DocumentProps(); }

    // A character look: bold and/or of a size (hundredths of a point).
    uint32_t Look(bool bold, int32_t size = 0) {
        TLXOCharAttrEntry e;
        if (bold) {
            e.SetSlot(AttrCode::CharStyleMask, 1);
            e.SetSlot(AttrCode::CharStyleON, 1);
        }
        if (size) e.SetSlot(AttrCode::CharFontSize, static_cast<uint16_t>(size));
        return static_cast<uint32_t>(Props()->AttrCache().AddEntry(e));
    }
    // A paragraph at the end of Block (the body's first, empty one is used
    // first).
    TParagraph* Add(const std::u16string& text, uint32_t word = 0,
                    TLXORTFDataBlock* block = nullptr) {
        if (!block) block = FBody;
        TParagraph* p = block->FirstPar && (block->FirstPar->Count() > 0 || block->FirstPar->Next())
                            ? block->AppendParagraph(nullptr)
                            : block->GetFirstPar();
        p->SetText(text, word);
        return p;
    }
    // An object pair around the characters From..To-1 of Par.
    void Pair(TParagraph* par, int32_t from, int32_t to, TLXOTextObjType kind,
              const std::string& source) {
        const int32_t tag = NewPairTag();
        TLXOTextObj* close = par->InsertNewObject(to, kind, 0, true, true);
        TLXOTextObj* open = par->InsertNewObject(from, kind, 0, false, true);
        open->SetTag(tag);
        close->SetTag(tag);
        open->SetSource(source);
        close->SetSource(source);
    }
    // A field object named Name at Pos of Par.
    void Field(TParagraph* par, int32_t pos, const std::string& name) {
        par->InsertNewObject(pos, TLXOTextObjType::lxoobjTextObject, 0, false, false)
            ->SetName(name);
    }
    bool Save(const std::string& path) {
        platform::TMemoryStream s;
        if (!FEngine.SaveToStream(s, "LETTRIX")) return false;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(s.Memory()),
                  static_cast<std::streamsize>(s.Size()));
        return static_cast<bool>(out);
    }

  private:
    TLXORTFEngineBasis FEngine;
    TLXORTFDataCollection* FDoc = nullptr;
    TLXORTFDataBlock* FBody = nullptr;
};

// A cell with a thin black frame: each of the four sides a single line of
// 15 twips in palette colour 0 (automatic).
void Frame(TParagraph* cell) {
    cell->SetAttr(AttrCode::BorderFlags, 0xF);
    for (int32_t side = 0; side < 4; ++side) {
        const TBorderCodes* codes = BorderCodes(side);
        cell->SetAttr(codes->TypeCode, kBorderSingle);
        cell->SetAttr(codes->WidthCode, 15);
        cell->SetAttr(codes->ColorCode, 0);
    }
}

std::u16string Number(int32_t n, int32_t digits) {
    std::u16string s;
    for (; digits > 0 || n > 0; --digits, n /= 10) s.insert(s.begin(), u'0' + n % 10);
    return s;
}

// A parts list whose rows run over three pages; the first row is the
// header row the layout repeats at the top of every page.
void TablePages(TFixtureDoc& d) {
    TParagraph* title = d.Add(u"Parts list", d.Look(true, 1400));
    TParagraph* table = TParagraph::CreateTable(title);
    const uint32_t bold = d.Look(true);
    TLXOTableRowStyle* r = table->BeginRow(nullptr, true);
    for (const char16_t* head : {u"Part", u"Description", u"Price"}) {
        TParagraph* c = r->AddCell();
        c->SetText(head, bold);
        c->State().Include(kParHeaderRow);
        Frame(c);
    }
    TParagraph::EndRow(r)->State().Include(kParHeaderRow);
    constexpr int32_t kRows = 110;
    for (int32_t i = 1; i <= kRows; ++i) {
        r = table->BeginRow(nullptr, true);
        const std::u16string cells[] = {u"P-" + Number(i, 3),
                                        u"Bracket for side panel number " + Number(i, 0),
                                        Number(i, 0) + u".25"};
        for (const std::u16string& text : cells) {
            TParagraph* c = r->AddCell();
            c->SetText(text, 0);
            Frame(c);
        }
        TParagraph::EndRow(r);
    }
    d.Add(u"End of the parts list.");
}

// A header on every page and a centred footer with the page number and the
// page count, over a body of three pages.
void HeaderFooter(TFixtureDoc& d) {
    TLXORTFDataBlock* header = d.Doc()->AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                                 TLXOPagePropertyRange::lxoraOnAllPages, "");
    d.Add(u"User guide: printing pages", d.Look(true), header);
    TLXORTFDataBlock* footer = d.Doc()->AddBlock(TLXOPagePropertyKind::lxoIsFooter,
                                                 TLXOPagePropertyRange::lxoraOnAllPages, "");
    TParagraph* f = d.Add(u"Page  of ", 0, footer);
    f->SetAttr(AttrCode::Alignment, 1);
    // "Page <PAGE> of <NUMPAGES>"
    d.Field(f, 9, "NUMPAGES");
    d.Field(f, 5, "PAGE");
    const std::u16string text =
        u"Every page of this guide carries the same header line and a footer that "
        u"counts its pages, so that a printed copy can be put back in order. ";
    constexpr int32_t kParagraphs = 28;
    for (int32_t i = 1; i <= kParagraphs; ++i) {
        TParagraph* p = d.Add(u"Section " + Number(i, 0) + u". " + text + text);
        p->SetAttr(AttrCode::SpaceAfter, 240);
    }
}

// Links to another page and to a web address, a numbered and a bulleted
// list, and tabbed lines filled with dots, hyphens and a line.
void LinksListsTabs(TFixtureDoc& d) {
    d.Add(u"Links, lists and tabs", d.Look(true, 1400));
    TParagraph* links = d.Add(u"See the installation page or visit the web site for updates.");
    // "web site" (39..47), then "installation page" (8..25): the later one
    // first, so that the earlier positions stay.
    d.Pair(links, 39, 47, TLXOTextObjType::lxoobjHyperlink, "http://example.com/help");
    d.Pair(links, 8, 25, TLXOTextObjType::lxoobjHyperlink, "install.htm");
    TLXORTFNumberStyleCollection* numbering = d.Props()->NumberStyles();
    TLXORTFStyleElement* numbers =
        numbering->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser);
    numbers->TextStyle()->SetAttr(AttrCode::NumberMode, NumberStyleToMode(TLXONumberStyle::lxo_1));
    numbers->TextStyle()->SetAttr(AttrCode::NumberINDENT, 360);
    if (auto* style = dynamic_cast<TLXORTFNumberingStyle*>(numbers)) style->SetTextA(".");
    TLXORTFStyleElement* bullets =
        numbering->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser);
    bullets->TextStyle()->SetAttr(AttrCode::NumberMode,
                                  NumberStyleToMode(TLXONumberStyle::lxo_bullet));
    bullets->TextStyle()->SetAttr(AttrCode::NumberINDENT, 360);
    // The bullet is the text before the (empty) number: a Windows-1252 bullet.
    if (auto* style = dynamic_cast<TLXORTFNumberingStyle*>(bullets)) {
        style->SetTextB("\x95");
        style->SetFont("Arial");
    }
    d.Add(u"Steps:");
    for (const char16_t* step : {u"Open the file menu", u"Choose the printer", u"Select the pages",
                                 u"Press the print button"}) {
        TParagraph* p = d.Add(step);
        p->SetAttr(AttrCode::NumberStyle, numbers->ID());
        p->SetParType(kParTypeListItem);
    }
    d.Add(u"Notes:");
    for (const char16_t* note : {u"Headers repeat on every page", u"Links print as text"}) {
        TParagraph* p = d.Add(note);
        p->SetAttr(AttrCode::NumberStyle, bullets->ID());
        p->SetParType(kParTypeListItem);
    }
    d.Add(u"Contents:", d.Look(true));
    struct TabLine {
        const char16_t* text;
        uint8_t fill;  // 1 dots, 3 hyphens, 4 underline
    };
    for (const TabLine& t : {TabLine{u"Introduction\t1", 1}, TabLine{u"Printing pages\t7", 3},
                             TabLine{u"Index\t12", 4}}) {
        TParagraph* p = d.Add(t.text);
        p->TabAdd(8000, TTabKind::tkRight, 0, t.fill);
    }
}

// An image text object at At of Par (its end when negative) holding Obj at
// Width x Height twips.
TLXOTextObj* Embed(TParagraph* par, TLXOObject* obj, int32_t width, int32_t height,
                   int32_t at = -1) {
    TLXOTextObj* t = par->InsertNewObject(at < 0 ? par->Count() : at, TLXOTextObjType::lxoobjImage,
                                          0, false, false);
    t->SetObject(obj);
    t->Width = width;
    t->Height = height;
    return t;
}

// A picture of the document loaded from the bytes of a file of Kind.
TLXOOImage* Picture(TFixtureDoc& d, const std::string& extension, const std::string& bytes) {
    auto* image = new TLXOOImage(d.Doc());
    image->FileExtension = extension;
    platform::TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetPosition(0);
    image->LoadFromStream(&s);
    return image;
}

void Pictures(TFixtureDoc& d) {
    using platform::TImageFileKind;
    using richtext::testing::PatternFile;
    d.Add(u"Pictures and shapes", d.Look(true, 1600));
    Embed(d.Add(u"A PNG picture: "), Picture(d, "PNG", PatternFile(TImageFileKind::ifPNG, 64, 48)),
          1440, 1080);
    TLXOOImage* jpeg = Picture(d, "JPG", PatternFile(TImageFileKind::ifJPEG, 64, 32));
    jpeg->SetRotation(90);
    Embed(d.Add(u"A JPEG picture turned by 90 degrees: "), jpeg, 720, 1440);
    Embed(d.Add(u"A GIF picture: "), Picture(d, "GIF", richtext::testing::PatternGif(48, 48)), 1080,
          1080);
    Embed(d.Add(u"A BMP picture: "), Picture(d, "BMP", PatternFile(TImageFileKind::ifBMP, 32, 32)),
          720, 720);
    TParagraph* placed = d.Add(
        u"A picture placed beside this paragraph, with the text on its left. The words of this "
        u"paragraph run on for a few lines so that the placed picture has text to stand beside.");
    TLXOTextObj* beside =
        Embed(placed, Picture(d, "PNG", PatternFile(TImageFileKind::ifPNG, 40, 40)), 1200, 1200);
    beside->SetPositionMode(1);
    beside->Wrap = 4;
    beside->RelX = 7200;
    beside->RelY = 0;
    d.Add(u"Shapes:");
    TParagraph* shapes = d.Add(u"");
    const struct {
        TShapeType kind;
        platform::TColor fill;
        const char* caption;
    } kShapes[] = {
        {TShapeType::stRectangle, 0x00C0FF, "Rect"},  {TShapeType::stSquare, 0xFFC000, "Square"},
        {TShapeType::stRoundRect, 0x80FF80, "Round"}, {TShapeType::stRoundSquare, 0xFF80FF, ""},
        {TShapeType::stEllipse, 0x8080FF, "Ellipse"}, {TShapeType::stCircle, 0xFFFF80, ""},
        {TShapeType::stParenteseLeft, 0xFFFFFF, ""},  {TShapeType::stParenteseRight, 0xFFFFFF, ""}};
    for (const auto& k : kShapes) {
        auto* shape = new TLXOOShape(d.Doc());
        shape->SetShape(k.kind);
        shape->Color = 0xF0F0F0;
        shape->GetBrush().Color = k.fill;
        shape->GetPen().Width = 2;
        shape->GetPen().Color = 0x800000;
        shape->Caption = k.caption;
        Embed(shapes, shape, 1000, 700);
        shapes->AppendChar(u' ', 0);
    }
}

// Pictures where a page's pictures stand: in the middle of a line, alone
// and after text in table cells, in a list item, as the content of a link
// and placed at the right of its paragraph.
void PicturePlaces(TFixtureDoc& d) {
    using platform::TImageFileKind;
    using richtext::testing::PatternFile;
    d.Add(u"Pictures in their places", d.Look(true, 1400));
    TParagraph* line = d.Add(u"A logo  in the middle of a line.");
    // The logo between the two blanks.
    Embed(line, Picture(d, "PNG", PatternFile(TImageFileKind::ifPNG, 64, 48)), 960, 720, 7);
    TParagraph* table = TParagraph::CreateTable(d.Add(u"In a table:"));
    TLXOTableRowStyle* r = table->BeginRow(nullptr, true);
    TParagraph* photo = r->AddCell();
    photo->SetText(u"Photo: ", 0);
    Embed(photo, Picture(d, "JPG", PatternFile(TImageFileKind::ifJPEG, 64, 32)), 1440, 720);
    TParagraph* alone = r->AddCell();
    Embed(alone, Picture(d, "BMP", PatternFile(TImageFileKind::ifBMP, 32, 32)), 480, 480);
    for (TParagraph* c : {photo, alone}) Frame(c);
    TParagraph::EndRow(r);
    TLXORTFStyleElement* bullets =
        d.Props()->NumberStyles()->AddStyle(std::string(), TLXORTFStyleCollection::kAnyUser);
    bullets->TextStyle()->SetAttr(AttrCode::NumberMode,
                                  NumberStyleToMode(TLXONumberStyle::lxo_bullet));
    bullets->TextStyle()->SetAttr(AttrCode::NumberINDENT, 360);
    TParagraph* item = d.Add(u"A list item with a picture: ");
    item->SetAttr(AttrCode::NumberStyle, bullets->ID());
    item->SetParType(kParTypeListItem);
    Embed(item, Picture(d, "PNG", PatternFile(TImageFileKind::ifPNG, 24, 24)), 360, 360);
    TParagraph* link = d.Add(u"A picture that is a link: ");
    const int32_t at = link->Count();
    Embed(link, Picture(d, "PNG", PatternFile(TImageFileKind::ifPNG, 40, 40)), 600, 600);
    d.Pair(link, at, at + 1, TLXOTextObjType::lxoobjHyperlink, "http://example.com/large.png");
    TParagraph* placed = d.Add(u"A picture placed at the right of this paragraph.");
    TLXOTextObj* right =
        Embed(placed, Picture(d, "PNG", PatternFile(TImageFileKind::ifPNG, 40, 40)), 1200, 1200);
    TLXOTextObjModes modes = right->Mode;
    modes.Include(TLXOTextObjMode::lxomAnchorPar);
    modes.Include(TLXOTextObjMode::lxomAlignRight);
    right->SetModeFlags(modes);
    d.Add(u"The end.");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_fixtures <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    StartupRichTextModel();
    StartupRichTextLayout();
    StartupRichTextFormats();
    const struct {
        const char* name;
        void (*build)(TFixtureDoc&);
    } kFixtures[] = {{"table-pages.lrx", TablePages},
                     {"header-footer.lrx", HeaderFooter},
                     {"links-lists-tabs.lrx", LinksListsTabs},
                     {"pictures.lrx", Pictures},
                     {"picture-places.lrx", PicturePlaces}};
    // Pictures are encoded through Qt's image writers.
    platform::TQtImageCodec codec;
    platform::SetImageCodec(&codec);
    int status = 0;
    try {
        for (const auto& f : kFixtures) {
            TFixtureDoc d;
            f.build(d);
            const std::string path = folder + "/" + f.name;
            if (!d.Save(path)) {
                std::fprintf(stderr, "write_fixtures: cannot write %s\n", path.c_str());
                status = 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_fixtures: %s\n", e.what());
        status = 1;
    }
    ShutdownRichTextFormats();
    ShutdownRichTextLayout();
    ShutdownRichTextModel();
    return status;
}
