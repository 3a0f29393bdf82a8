// The striped grid's built-in glyphs, drawn for this program: the indicator
// images (white is their mask), the BLOB glyphs (transparent 0x008080) and
// the sort and filter glyphs of the titles (transparent 0xC0C0C0).
#include <iterator>

#include "controls/stripedgrid.h"

using namespace platform;

namespace controls {

namespace {

// Holds the grid's pictures as text and enters them into the table of named images when
// RegisterGridGlyphs is first called. Each palette pairs a letter with a colour in six hex digits,
// and each table entry gives a name, a width, a height, a palette and the pixels as letters of
// that palette. The palettes differ in what "." means, so a drawing moved to another palette
// changes its background colour. Code that draws a glyph finds it by name, so registration has to
// come first.
constexpr const char* kIndicatorPalette = ". FFFFFF K 000000 R C00000 B 0000C0";
// Palette colours are written red first, whereas a TColor has red in its lowest byte: the
// transparent 0x008080 is therefore 808000 here.
constexpr const char* kBlobPalette = ". 808000 K 000000 W FFFFFF B 0000C0 G 008000 Y FFFF00";
constexpr const char* kTitlePalette = ". C0C0C0 K 000000 B 0000A0 D 404040";

// The rows of a picture are adjacent literals that the compiler joins into one string without
// separators, so 8 by 10 needs exactly 80 letters. A row one letter short would shift all the rows
// below it.
const TNamedImage kGridGlyphs[] = {
    {"ZUV_DBGARROW", 8, 10, kIndicatorPalette,
     "........"
     ".K......"
     ".KK....."
     ".KKK...."
     ".KKKK..."
     ".KKKK..."
     ".KKK...."
     ".KK....."
     ".K......"
     "........"},
    {"ZUV_DBGEDIT", 8, 10, kIndicatorPalette,
     "..KKK..."
     "...K...."
     "...K...."
     "...K...."
     "...K...."
     "...K...."
     "...K...."
     "...K...."
     "...K...."
     "..KKK..."},
    {"ZUV_DBGINSERT", 8, 10, kIndicatorPalette,
     "........"
     "...K...."
     "K..K..K."
     ".K.K.K.."
     "..KKK..."
     "KKKKKKK."
     "..KKK..."
     ".K.K.K.."
     "K..K..K."
     "...K...."},
    {"ZUV_MSDOT", 8, 10, kIndicatorPalette,
     "........"
     "........"
     "........"
     "..BBB..."
     ".BBBBB.."
     ".BBBBB.."
     "..BBB..."
     "........"
     "........"
     "........"},
    {"ZUV_MSARROW", 8, 10, kIndicatorPalette,
     "........"
     ".B......"
     ".BB....."
     ".BBB...."
     ".BBBB..."
     ".BBBB..."
     ".BBB...."
     ".BB....."
     ".B......"
     "........"},
    {"ZUV_BLOB", 14, 10, kBlobPalette,
     ".............."
     ".KKKKKKKKKKKK."
     ".KWWWWWWWWWWK."
     ".KWKWWKKWKWWK."
     ".KWKWWKWWKWWK."
     ".KWKKWKKWKKWK."
     ".KWWWWWWWWWWK."
     ".KWWWWWWWWWWK."
     ".KKKKKKKKKKKK."
     ".............."},
    {"ZUV_MEMO", 14, 10, kBlobPalette,
     ".............."
     "..KKKKKKKKK..."
     "..KWWWWWWWK..."
     "..KWKKKKKWK..."
     "..KWWWWWWWK..."
     "..KWKKKKWWK..."
     "..KWWWWWWWK..."
     "..KWKKKKKWK..."
     "..KKKKKKKKK..."
     ".............."},
    {"ZUV_PICT", 14, 10, kBlobPalette,
     ".............."
     ".KKKKKKKKKKKK."
     ".KBBBBBBBBBBK."
     ".KBBBYYBBBBBK."
     ".KBBBYYBBBBBK."
     ".KBBBBBBBGBBK."
     ".KBBGBBBGGGBK."
     ".KGGGGGGGGGGK."
     ".KKKKKKKKKKKK."
     ".............."},
    {"ZUV_OLE", 14, 10, kBlobPalette,
     ".............."
     "...KKKKKKKK..."
     "..KWWWWWWWWK.."
     "..KWKKWKWWWK.."
     "..KWKKWKWWWK.."
     "..KWKKWKKKWK.."
     "..KWWWWWWWWK.."
     "...KKKKKKKK..."
     ".............."
     ".............."},
    {"ZUV_ARROWASC", 8, 8, kTitlePalette,
     "........"
     "...D...."
     "..DDD..."
     ".DDDDD.."
     "DDDDDDD."
     "........"
     "........"
     "........"},
    {"ZUV_ARROWDESC", 8, 8, kTitlePalette,
     "........"
     "........"
     "DDDDDDD."
     ".DDDDD.."
     "..DDD..."
     "...D...."
     "........"
     "........"},
    {"ZUV_FILTER", 8, 8, kTitlePalette,
     "BBBBBBB."
     ".BBBBB.."
     "..BBB..."
     "...B...."
     "...B...."
     "...B...."
     "...BB..."
     "........"},
    {"ZUV_FILTERASC", 8, 8, kTitlePalette,
     "BBBBB..."
     ".BBB..K."
     "..B..KKK"
     "..B.KKKK"
     "..B....."
     "..BB...."
     "........"
     "........"},
    {"ZUV_FILTERDESC", 8, 8, kTitlePalette,
     "BBBBB..."
     ".BBB...."
     "..B.KKKK"
     "..B..KKK"
     "..B...K."
     "..BB...."
     "........"
     "........"},
};

}  // namespace

// Later calls cost nothing and cannot register twice, because the work sits in the initializer of
// a local static, which the language runs once even with several threads.
void RegisterGridGlyphs() {
    static const bool kRegistered = [] {
        // The first name stands for the whole table: if it is already present, none of the other
        // glyphs is entered either.
        if (!NamedImageExists(kGridGlyphs[0].Name)) RegisterNamedImages(kGridGlyphs);
        return true;
    }();
    (void)kRegistered;  // the registration is the point
}

}  // namespace controls
