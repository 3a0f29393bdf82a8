// The editor actions' glyphs, drawn for this program: 16 x 16 pictures of
// the formatting actions and 16 x 12 ones of the three colour selections
// (the selectors draw the chosen colour as a bar beneath), each named after
// its action style.
#include <iterator>
#include <memory>

#include "platform/ui/imglist.h"
#include "richtext/ui/actions.h"

namespace richtext {

namespace {

// '.' is the transparent colour, kActionGlyphMask.
constexpr const char* kPalette = ". FF00FF K 000000 B 000080 G 808080 Y FFD800 W FFFFFF";

// Adjacent string literals join into one string with no separators, so a 16 x 16 picture is 256
// characters read row after row and a 16 x 12 one is 192. A character too few or too many in one
// row shifts every pixel after it. The name must equal the Name of the style's row in the style
// table, because lookups go by that string alone; a glyph under another spelling leaves its action
// with the empty image. The order of entries is free, except that the first one also serves as the
// probe in RegisterActionGlyphs.
const platform::TNamedImage kActionGlyphs[] = {
    {"lxoaBold", 16, 16, kPalette,
     "................"
     "................"
     "...KKKKKKKK....."
     "....KKK...KKK..."
     "....KKK...KKK..."
     "....KKK...KKK..."
     "....KKK..KKK...."
     "....KKKKKKK....."
     "....KKK...KKK..."
     "....KKK....KKK.."
     "....KKK....KKK.."
     "....KKK....KKK.."
     "....KKK...KKK..."
     "...KKKKKKKKK...."
     "................"
     "................"},
    {"lxoaItalic", 16, 16, kPalette,
     "................"
     "................"
     "......KKKKKK...."
     "........KK......"
     "........KK......"
     ".......KK......."
     ".......KK......."
     "......KK........"
     "......KK........"
     ".....KK........."
     ".....KK........."
     "....KK.........."
     "....KK.........."
     "..KKKKKK........"
     "................"
     "................"},
    {"lxoaUnderline", 16, 16, kPalette,
     "................"
     "...KKKK..KKKK..."
     "....KK....KK...."
     "....KK....KK...."
     "....KK....KK...."
     "....KK....KK...."
     "....KK....KK...."
     "....KK....KK...."
     "....KK....KK...."
     ".....KK..KK....."
     "......KKKK......"
     "................"
     "..KKKKKKKKKKKK.."
     "................"
     "................"
     "................"},
    {"lxoaStrikeout", 16, 16, kPalette,
     "................"
     "................"
     ".....KKKKK......"
     "....KK...KK....."
     "....KK.........."
     ".....KK........."
     "......KKK......."
     ".KKKKKKKKKKKKKK."
     ".........KK....."
     "..........KK...."
     "..........KK...."
     "....KK...KK....."
     ".....KKKKK......"
     "................"
     "................"
     "................"},
    {"lxoaSubscript", 16, 16, kPalette,
     "................"
     "................"
     "................"
     "..KK....KK......"
     "...KK..KK......."
     "....KKKK........"
     ".....KK........."
     "....KKKK........"
     "...KK..KK..BBB.."
     "..KK....KKB...B."
     "..............B."
     ".............B.."
     "............B..."
     "...........BBBB."
     "................"
     "................"},
    {"lxoaSuperscript", 16, 16, kPalette,
     "................"
     "...........BBB.."
     "..........B...B."
     "..............B."
     ".............B.."
     "............B..."
     "...........BBBB."
     "..KK....KK......"
     "...KK..KK......."
     "....KKKK........"
     ".....KK........."
     "....KKKK........"
     "...KK..KK......."
     "..KK....KK......"
     "................"
     "................"},
    {"lxoaLeft", 16, 16, kPalette,
     "................"
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".KKKKKKKK......."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".KKKKKKKK......."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".KKKKKKKK......."
     "................"
     "................"
     "................"},
    {"lxoaCenter", 16, 16, kPalette,
     "................"
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     "....KKKKKKKK...."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     "....KKKKKKKK...."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     "....KKKKKKKK...."
     "................"
     "................"
     "................"},
    {"lxoaRight", 16, 16, kPalette,
     "................"
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".......KKKKKKKK."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".......KKKKKKKK."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".......KKKKKKKK."
     "................"
     "................"
     "................"},
    {"lxoaJustified", 16, 16, kPalette,
     "................"
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     ".KKKKKKK........"
     "................"
     "................"
     "................"},
    {"lxoaBullets", 16, 16, kPalette,
     "................"
     "................"
     ".BB..KKKKKKKKKK."
     ".BB............."
     "................"
     "................"
     ".BB..KKKKKKKKKK."
     ".BB............."
     "................"
     "................"
     ".BB..KKKKKKKKKK."
     ".BB............."
     "................"
     "................"
     "................"
     "................"},
    {"lxoaNumbers", 16, 16, kPalette,
     "..B............."
     ".BB............."
     "..B...KKKKKKKKK."
     "..B............."
     ".BBB............"
     ".BB............."
     "...B............"
     "..B...KKKKKKKKK."
     ".B.............."
     ".BBB............"
     ".BB............."
     "...B............"
     "..B...KKKKKKKKK."
     "...B............"
     ".BB............."
     "................"},
    {"lxoaIncIndent", 16, 16, kPalette,
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     "......KKKKKKKKK."
     ".B.............."
     ".BB...KKKKKKKKK."
     ".BBB............"
     ".BBBB.KKKKKKKKK."
     ".BBB............"
     ".BB...KKKKKKKKK."
     ".B.............."
     "......KKKKKKKKK."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     "................"},
    {"lxoaDecIndent", 16, 16, kPalette,
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     "......KKKKKKKKK."
     "....B..........."
     "...BB.KKKKKKKKK."
     "..BBB..........."
     ".BBBB.KKKKKKKKK."
     "..BBB..........."
     "...BB.KKKKKKKKK."
     "....B..........."
     "......KKKKKKKKK."
     "................"
     ".KKKKKKKKKKKKKK."
     "................"
     "................"},
    {"lxoaFontColorSelection", 16, 12, kPalette,
     "................"
     ".......KK......."
     "......KKKK......"
     "......K..K......"
     ".....KK..KK....."
     ".....K....K....."
     "....KKKKKKKK...."
     "....K......K...."
     "...KK......KK..."
     "...K........K..."
     "..KKK......KKK.."
     "................"},
    {"lxoaFontBKColorSelection", 16, 12, kPalette,
     "................"
     "..........KK...."
     ".........KYYK..."
     "........KYYYK..."
     ".......KYYYK...."
     "......KYYYK....."
     ".....KYYYK......"
     "....KWYYK......."
     "....KWWK........"
     "...KKKK........."
     "...KK..........."
     "................"},
    {"lxoaParColorSelection", 16, 12, kPalette,
     "................"
     ".....KKKKKKK...."
     "....KKKKK.K....."
     "....KKKKK.K....."
     "....KKKKK.K....."
     ".....KKKK.K....."
     "........K.K....."
     "........K.K....."
     "........K.K....."
     "........K.K....."
     ".......KK.KK...."
     "................"},
};

}  // namespace

// The work sits in the initialiser of a local static, which C++ runs on the first call and then
// never again once it has succeeded. If it throws, the static stays uninitialised and the next
// call tries again. The two functions below call this themselves, so neither depends on a start-up
// having run first.
void RegisterActionGlyphs() {
    static const bool kRegistered = [] {
        // One name stands for the whole set: when "lxoaBold" is already among the named images, no
        // entry of the table is registered.
        if (!platform::NamedImageExists(kActionGlyphs[0].Name))
            platform::RegisterNamedImages(kActionGlyphs);
        // The value says only that the initialiser has finished; it is true on both paths, whether
        // or not the table was entered.
        return true;
    }();
    (void)kRegistered;  // the registration is the point
}

// The answer comes from the named images and not from the table above, so a picture entered
// elsewhere under a style's name counts as well. With the table alone, lxoaBold gives true and
// lxoaZoomOut false. A style beyond the last ordinal raises ERangeError in ActionStyleName.
bool ActionGlyphExists(TLettrixActionStyle style) {
    // Must come before the lookup, or a first query would miss the glyphs that are still to be
    // entered.
    RegisterActionGlyphs();
    return platform::NamedImageExists(ActionStyleName(style));
}

// Image index and style ordinal agree only if each pass adds one image and the list is empty on
// entry. With three images already in it, the style of ordinal 0 would be found at index 3.
void AddActionImages(platform::TCustomImageList& images) {
    RegisterActionGlyphs();
    // One empty picture serves every style without a glyph, made when the first of them turns up.
    // The table above covers 17 of the 89 styles, so up to 72 passes share it.
    std::unique_ptr<platform::TBitmap> blank;
    for (int32_t ordinal = 0; ordinal < kActionStyleCount; ++ordinal) {
        // The loop runs from 0 to 88, so the cast gives a valid style each time and the name
        // lookup cannot raise its range error.
        const char* name = ActionStyleName(static_cast<TLettrixActionStyle>(ordinal));
        if (platform::NamedImageExists(name)) {
            // The mask is the same FF00FF that the palette gives to '.', which is what makes the
            // background of the glyph transparent.
            images.AddNamed(name, kActionGlyphMask);
            continue;
        }
        // A style without a glyph keeps its place with an empty image.
        if (!blank) {
            blank = platform::GraphicsBackend().CreateBitmap();
            // The size is taken from the list and not from the glyphs, so the empty picture fits
            // whatever image size the caller has chosen.
            blank->SetSize(images.Width(), images.Height());
            // Each pixel gets the mask colour, so that AddMasked leaves nothing visible. Without
            // the fill, whatever a new bitmap holds could show as a picture.
            for (int32_t y = 0; y < images.Height(); ++y)
                for (int32_t x = 0; x < images.Width(); ++x)
                    blank->SetPixel(x, y, kActionGlyphMask);
        }
        // Leaving out this image would move all later glyphs down. lxoaBullets has ordinal 10 and
        // is the first style with a glyph in the table; without the ten empty images before it, it
        // would land at index 0 and the actions would show the wrong pictures.
        images.AddMasked(*blank, kActionGlyphMask);
    }
}

}  // namespace richtext
