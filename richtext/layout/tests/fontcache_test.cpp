// The document's font cache: one object per seven-field key, shared by the
// engines of a document, cleared when the font scale changes; font requests
// and their realisation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/fixed/fixed.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/tests/paint_engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/startup.h"

using namespace richtext;
using namespace richtext::testing;

namespace fontcache_test {
using S = TOneWrtStyle;

namespace {

// Sizes count in hundredths of a point. At the 600 dpi used here 1200 gives 1200 * 600 / 7200 =
// 100 units, the line height the tests below expect.
constexpr int32_t k12pt = 1200;

TEST(FontCache, MatchesComparesSevenFields) {
    TLXOFontCacheObject cached;
    cached.Request.LayoutDpi = 600;
    cached.Request.FontIndex = 2;
    cached.Request.Charset = 1;
    // Both sizes start equal, and the cases change one at a time: Size is part of the key, while
    // BaseSize may differ and the object still matches.
    cached.Request.BaseSize = cached.Request.Size = 1200;
    struct Case {
        const char* name;
        std::function<void(TLXOFontRequest&)> change;
        bool matches;
    };
    const Case cases[] = {
        {"the same request", [](TLXOFontRequest&) {}, true},
        {"font index", [](TLXOFontRequest& r) { r.FontIndex = 3; }, false},
        {"size", [](TLXOFontRequest& r) { r.Size = 1020; }, false},
        {"charset", [](TLXOFontRequest& r) { r.Charset = 2; }, false},
        {"resolution", [](TLXOFontRequest& r) { r.LayoutDpi = 96; }, false},
        {"bold", [](TLXOFontRequest& r) { r.Bold = 1; }, false},
        {"italic", [](TLXOFontRequest& r) { r.Italic = 1; }, false},
        {"script", [](TLXOFontRequest& r) { r.Script = 1; }, false},
        {"base size", [](TLXOFontRequest& r) { r.BaseSize = 900; }, true},
        {"hidden", [](TLXOFontRequest& r) { r.Hidden = 1; }, true},
        {"case mode", [](TLXOFontRequest& r) { r.CaseMode = 2; }, true},
        {"letter spacing", [](TLXOFontRequest& r) { r.LetterSpacing = 30; }, true},
        {"font height", [](TLXOFontRequest& r) { r.FontHeight = -7; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy, so exactly one field differs from the cached request and
        // a failure points at that field.
        TLXOFontRequest request = cached.Request;
        c.change(request);
        EXPECT_EQ(cached.Matches(request), c.matches);
    }
}

TEST(FontCache, OneObjectPerKeySharedByTheEnginesOfADocument) {
    TPaintFixture f;
    const uint32_t plain = f.Word(Entry({{AttrCode::CharFontSize, k12pt}}));
    const uint32_t bold =
        f.Word(Entry({{AttrCode::CharFontSize, k12pt}}, {static_cast<int>(S::afsBold)}));
    // Spacing and case are no part of the key: the third look shares the
    // first one's object.
    const uint32_t spaced =
        f.Word(Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharSpacing, 20}},
                     {static_cast<int>(S::afsUppercaseStyle)}));
    // Positions 0, 3 and 5 stay plain, 1 and 4 become bold and 2 gets spacing and upper case. That
    // makes three attribute words but only two keys, hence the count of 2 below.
    f.par->SetText(u"abcabc", plain);
    f.par->SetWordAt(1, bold);
    f.par->SetWordAt(2, spaced);
    f.par->SetWordAt(4, bold);
    f.Measure();
    TLXOCacheList& cache = f.props->CacheList();
    ASSERT_EQ(cache.Count(), 2);
    auto* first = dynamic_cast<TLXOFontCacheObject*>(cache.Items(0));
    ASSERT_NE(first, nullptr);
    // 12 points at 600 dpi give a height of 100; on the test's canvas the ascent is 80 of it and a
    // letter is 50 wide.
    EXPECT_EQ(first->LineHeight, 100);
    EXPECT_EQ(first->Ascent, 80);
    EXPECT_EQ(first->Widths['a'], 50);
    // The width table is indexed by character code; the tab's entry holds the same width as the
    // blank's.
    EXPECT_EQ(first->Widths[9], first->Widths[32]);
    // Kept as the reference, because the widths in the paragraph are wiped before the second
    // engine measures.
    const std::vector<int32_t> widths = f.Widths();

    // A second engine of the same document realises no new font: it finds
    // both objects and measures the same.
    TTestPaintEngine second;
    second.AssignRTFData(f.doc, nullptr);
    // Taken before the second engine measures, so a larger LastUse afterwards can only come from
    // that engine finding the object, not from the first pass.
    const uint32_t stamp = cache.UseCounter();
    // The widths live in the document, which both engines share. Without this reset the values of
    // the first pass would satisfy the last comparison even if the second engine measured nothing.
    for (int32_t i = 0; i < 6; ++i) f.At(i).Width = 0;
    second.MeasureParagraph(f.body, f.par, 0, INT32_MAX);
    EXPECT_EQ(cache.Count(), 2);
    // The same pointer shows that the object was reused; the count alone would also be 2 if the
    // list had been emptied and refilled.
    EXPECT_EQ(cache.Items(0), first);
    EXPECT_GT(first->LastUse, stamp);
    EXPECT_EQ(f.Widths(), widths);
}

TEST(FontCache, FontsOutsideTheDefaultCharsetAreNotCached) {
    TPaintFixture f;
    // An explicit charset 0 differs from the 1 that a request gets when its entry names none, and
    // that alone keeps the font out of the list.
    f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharCharset, 0}}));
    f.Measure();
    EXPECT_EQ(f.props->CacheList().Count(), 0);
    EXPECT_EQ(f.Widths(), (std::vector<int32_t>{50, 50}));
    // An uncached font is realised in the engine's own WorkFont, with the same metrics as a cached
    // one of this size.
    EXPECT_EQ(f.engine.WorkFont.LineHeight, 100);
    // A symbol font of the table is realised with the symbol set.
    const int32_t symbol = f.props->GetFontNr("Symbol");
    f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharFont, symbol}}));
    f.Measure();
    EXPECT_EQ(f.props->CacheList().Count(), 0);
    // The entry names no charset; the 2 follows from the font chosen in the table, and it bypasses
    // the cache just as charset 0 does.
    EXPECT_EQ(f.engine.WorkFont.Request.Charset, 2);
}

TEST(FontCache, ClearedWhenTheFontScaleChanges) {
    TPaintFixture f;
    f.Text(u"a", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.Measure();
    EXPECT_EQ(f.props->CacheList().Count(), 1);
    // The scale is none of the seven key fields, so an object realised at 100 percent would still
    // match a request at 200. The list therefore has to be emptied, and the paragraph marked as
    // changed so that it is measured again.
    f.engine.SetResizing(200);
    EXPECT_EQ(f.props->CacheList().Count(), 0);
    EXPECT_EQ(f.engine.GetResizing(), 200);
    EXPECT_TRUE(f.par->HasState(kParChanged));
    f.Measure();
    // Twice the unscaled values: width 50 becomes 100 and height 100 becomes 200.
    EXPECT_EQ(f.At(0).Width, 100);
    EXPECT_EQ(f.At(0).Height, 200);
    // The same scale again keeps the cache; 0 means 100.
    f.engine.SetResizing(200);
    // The one object is the font realised by the measuring at 200 percent.
    EXPECT_EQ(f.props->CacheList().Count(), 1);
    f.engine.SetResizing(0);
    EXPECT_EQ(f.engine.GetResizing(), 100);
    EXPECT_EQ(f.props->CacheList().Count(), 0);
}

TEST(FontRequests, FromAttributeEntries) {
    TPaintFixture f;
    f.engine.HiddenStyleMask = 1;
    // The same request is filled by every call below, so each call has to overwrite what the one
    // before left, as FontIndex going from 0 to -1 shows.
    TLXOFontRequest r;
    f.engine.CharAttrToFontRequest(
        Entry({{AttrCode::CharFont, 0}, {AttrCode::CharFontSize, 900}, {AttrCode::CharSpacing, 40}},
              {static_cast<int>(S::afsBold), static_cast<int>(S::afsItalic),
               static_cast<int>(S::afsSmallCaps), static_cast<int>(S::afsUppercaseStyle),
               static_cast<int>(S::afsSub), static_cast<int>(S::afsHidden)}),
        0, r);
    EXPECT_EQ(r.FontIndex, 0);
    EXPECT_EQ(r.BaseSize, 900);
    // Size stays at the full 900 although the entry is a subscript; the reduction to two thirds
    // happens in ApplyFontRequest.
    EXPECT_EQ(r.Size, 900);
    EXPECT_EQ(r.Charset, 1);
    EXPECT_EQ(r.LetterSpacing, 40);
    EXPECT_EQ(r.Bold, 1);
    EXPECT_EQ(r.Italic, 1);
    EXPECT_EQ(r.CaseMode, 1);  // upper case wins over small capitals
    EXPECT_EQ(r.Script, 1);
    EXPECT_EQ(r.Hidden, 1);
    EXPECT_EQ(r.LayoutDpi, 600);
    // Without a size: the document's default size, else 11 points.
    f.engine.CharAttrToFontRequest(TLXOCharAttrEntry(), 0, r);
    EXPECT_EQ(r.FontIndex, -1);
    const float defaultSize = f.doc->DefaultAttributes()->GetFontSize();
    EXPECT_EQ(r.BaseSize, defaultSize > 0 ? static_cast<int32_t>(defaultSize * 100) : 1100);
    // Hot styles hide through the mask; with merge field names shown the
    // merge-field bit hides and the insert-point bit shows.
    f.engine.HiddenStyleMask = 1u << 3;
    // The entry itself is not hidden here: the second argument carries the hot style bits, and a
    // bit that is also in HiddenStyleMask hides the text.
    f.engine.CharAttrToFontRequest(TLXOCharAttrEntry(), 1u << 3, r);
    EXPECT_EQ(r.Hidden, 1);
    f.engine.ShowMergeFieldNames = true;
    f.engine.HiddenStyleMask = 1u << 2;
    f.engine.CharAttrToFontRequest(TLXOCharAttrEntry(), 1u << 2, r);
    EXPECT_EQ(r.Hidden, 0);
    // With an empty mask the result can only come from the merge-field bit together with
    // ShowMergeFieldNames, which is still on.
    f.engine.HiddenStyleMask = 0;
    f.engine.CharAttrToFontRequest(TLXOCharAttrEntry(), 1u << 5, r);
    EXPECT_EQ(r.Hidden, 1);
}

TEST(FontRequests, RealisedNamesAndHeights) {
    TPaintFixture f;
    platform::TFixedCanvas canvas(600, 600);
    struct Case {
        const char* name;
        std::string font;  // empty: an index outside the table
        int32_t size;
        bool script;
        int32_t scale;
        const char* realised;
        int32_t height;
    };
    // The height is the negated size * dpi / 7200 * scale. For 1200 that is -100, at 150 percent
    // -150, and for raised text 100 * 2 / 3 = 66.67, rounded to -67.
    const Case cases[] = {
        {"MS Sans Serif is realised as Arial", "MS Sans Serif", 1200, false, 100, "Arial", -100},
        {"another name stays", "Times New Roman", 1200, false, 100, "Times New Roman", -100},
        {"raised text at two thirds", "Arial", 1200, true, 100, "Arial", -67},
        {"scaled", "Arial", 1200, false, 150, "Arial", -150},
        // 1100 * 600 / 7200 = 91.67; 1500 * 600 / 7200 = 125.
        {"rounded to nearest", "Arial", 1100, false, 100, "Arial", -92},
        {"size 0", "Arial", 0, false, 100, "Arial", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLXOFontRequest r;
        r.FontIndex = c.font.empty() ? 999 : f.props->GetFontNr(c.font);
        r.Size = c.size;
        r.Script = c.script ? 1 : 0;
        r.LayoutDpi = 600;
        // Set for every case, so the 150 percent of one does not reach the next; the last case
        // leaves the factor at 1 for the checks after the loop.
        f.engine.FontScale = static_cast<long double>(c.scale) / 100;
        f.engine.ApplyFontRequest(r, canvas);
        EXPECT_EQ(canvas.Font().Name(), c.realised);
        // ApplyFontRequest writes the computed height back into the request as well as into the
        // canvas font, and the two must agree.
        EXPECT_EQ(r.FontHeight, c.height);
        EXPECT_EQ(canvas.Font().Height(), c.height);
    }
    // An index outside the table: the document's default font, else the
    // engine's.
    TLXOFontRequest r;
    r.FontIndex = 999;
    r.Size = 1200;
    r.LayoutDpi = 600;
    // The fallback name passes through the same replacement as a name from the table, so Arial is
    // expected.
    f.doc->DefaultAttributes()->SetFontName("MS Sans Serif");
    f.engine.ApplyFontRequest(r, canvas);
    EXPECT_EQ(canvas.Font().Name(), "Arial");
    f.doc->DefaultAttributes()->SetFontName("");
    f.engine.DefaultFontName = "Verdana";
    f.engine.ApplyFontRequest(r, canvas);
    EXPECT_EQ(canvas.Font().Name(), "Verdana");
}

}  // namespace

namespace {

TEST(ReferenceCanvas, LayoutReferenceOutsideScreenMode) {
    TPaintFixture f;
    TLettrixBasicEnviroment* env = f.props->GetEnviroment();
    ASSERT_NE(env, nullptr);
    platform::TCanvas* layout = f.props->GetReferenceCanvas();
    // The properties hand out the environment's own canvas, not a copy.
    EXPECT_EQ(layout, env->GetLayoutReference());
    EXPECT_EQ(layout->PixelsPerInchX(), 600);
    EXPECT_EQ(layout->PixelsPerInchY(), 600);
    EXPECT_EQ(f.props->ResolutionX(), 600);
    // In screen mode the properties measure on a screen canvas of their own.
    f.props->SetResolutionMode(true);
    platform::TCanvas* screen = f.props->GetReferenceCanvas();
    EXPECT_NE(screen, layout);
    EXPECT_EQ(screen->PixelsPerInchY(), ScreenResolution());
    EXPECT_EQ(f.props->ResolutionY(), ScreenResolution());
    // Asking again returns the same object: the screen canvas is kept between calls.
    EXPECT_EQ(f.props->GetReferenceCanvas(), screen);
    // Measuring follows the properties' resolution.
    f.Text(u"a", Entry({{AttrCode::CharFontSize, 7200}}));
    f.Measure();
    EXPECT_EQ(f.engine.GetLayoutResY(), ScreenResolution());
    EXPECT_EQ(f.At(0).Height, ScreenResolution());
}

}  // namespace
}  // namespace fontcache_test
