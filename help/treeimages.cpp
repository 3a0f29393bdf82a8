// The contents tree's images as pixel rows.
#include "help/treeimages.h"

#include <span>

namespace help {

namespace {

// "." is the transparent white; the others the colours of the pictures.
constexpr const char* kPalette =
    ". FFFFFF k 202020 b 8B3A1E r C0503A y F2D27A g 808080 w F8F8F0 l 3A6FC0 c 9FC0F0 "
    "p 2E8B57";

// Each entry is a name, a width, a height, the palette and one string. The 16 literals have no
// commas between them, so they join into 256 characters without row marks, and pixel (x, y) is
// character y * 16 + x. In the first image, (3, 2) is character 35, a "b", which the palette gives
// as 8B3A1E. Every row must keep exactly 16 characters: one too few would shift all the pixels
// after it.
const platform::TNamedImage kTreeImages[] = {
    {"YOR_TREE_BOOK", 16, 16, kPalette,
     "................"
     "...kkkkkkkkkk..."
     "..kbrrrrrrrrrk.."
     "..kbrrrrrrrrrk.."
     "..kbrryyyyyrrk.."
     "..kbrrrrrrrrrk.."
     "..kbrryyyyrrrk.."
     "..kbrrrrrrrrrk.."
     "..kbrrrrrrrrrk.."
     "..kbrrrrrrrrrk.."
     "..kbrrrrrrrrrk.."
     "..kbrrrrrrrrrk.."
     "..kbwwwwwwwwwk.."
     "..kbkkkkkkkkkk.."
     "...kk..........."
     "................"},
    {"YOR_TREE_BOOK_OPEN", 16, 16, kPalette,
     "................"
     "................"
     "................"
     ".kkkkkk..kkkkkk."
     "kwwwwwwkkwwwwwwk"
     "kwggggwkkwggggwk"
     "kwwwwwwkkwwwwwwk"
     "kwggggwkkwgggwwk"
     "kwwwwwwkkwwwwwwk"
     "kwgggwwkkwggggwk"
     "kwwwwwwkkwwwwwwk"
     "kwwwwwwkkwwwwwwk"
     "krrrrrrkkrrrrrrk"
     ".kkkkkkkkkkkkkk."
     "................"
     "................"},
    {"YOR_TREE_CHAPTER", 16, 16, kPalette,
     "................"
     "................"
     "..kkkkk........."
     ".kyyyyyk........"
     ".kyyyyyykkkkkkk."
     ".kyyyyyyyyyyyyk."
     ".kyyyyyyyyyyyyk."
     ".kyyyyyyyyyyyyk."
     ".kyyyyyyyyyyyyk."
     ".kyyyyyyyyyyyyk."
     ".kyyyyyyyyyyyyk."
     ".kyyyyyyyyyyyyk."
     ".kkkkkkkkkkkkkk."
     "................"
     "................"
     "................"},
    {"YOR_TREE_CHAPTER_OPEN", 16, 16, kPalette,
     "................"
     "................"
     "..kkkkk........."
     ".kyyyyyk........"
     ".kyyyyyykkkkkk.."
     ".kyyyyyyyyyyyk.."
     ".kyykkkkkkkkkkkk"
     ".kyykyyyyyyyyyyk"
     ".kykyyyyyyyyyyk."
     ".kykyyyyyyyyyyk."
     ".kkyyyyyyyyyyk.."
     ".kkyyyyyyyyyyk.."
     ".kkkkkkkkkkkk..."
     "................"
     "................"
     "................"},
    {"YOR_TREE_PAGE", 16, 16, kPalette,
     "................"
     "..kkkkkkkk......"
     "..kwwwwwwkwk...."
     "..kwwwwwwkwwk..."
     "..kwggggwkkkkk.."
     "..kwwwwwwwwwwk.."
     "..kwggggggggwk.."
     "..kwwwwwwwwwwk.."
     "..kwggggggggwk.."
     "..kwwwwwwwwwwk.."
     "..kwgggggggwwk.."
     "..kwwwwwwwwwwk.."
     "..kwggggggggwk.."
     "..kwwwwwwwwwwk.."
     "..kkkkkkkkkkkk.."
     "................"},
    {"YOR_TREE_UNLOADED", 16, 16, kPalette,
     "................"
     "................"
     "..kkkkk........."
     ".kyyyyyk........"
     ".kyyyyyykkkkkkk."
     ".kyyyyyyyyyyyyk."
     ".kyyyyykyyyyyyk."
     ".kyyyyykyyyyyyk."
     ".kyykkkkkkkyyyk."
     ".kyyyyykyyyyyyk."
     ".kyyyyykyyyyyyk."
     ".kyyyyyyyyyyyyk."
     ".kkkkkkkkkkkkkk."
     "................"
     "................"
     "................"},
    {"YOR_TREE_PAGE_OPEN", 16, 16, kPalette,
     "................"
     "..kkkkkkkk......"
     "..kccccccckk...."
     "..kcwwwwwwkwk..."
     "..kcwggggwkkkk.."
     "..kcwwwwwwwwwk.."
     "..kcwggggggggk.."
     "..kcwwwwwwwwwk.."
     "..kcwggggggggk.."
     "..kcwwwwwwwwwk.."
     "..kcwgggggggwk.."
     "..kcwwwwwwwwwk.."
     "..kcwggggggggk.."
     "..kcwwwwwwwwwk.."
     "..kkkkkkkkkkkk.."
     "................"},
    {"YOR_TREE_PAGE_PARENT", 16, 16, kPalette,
     "................"
     ".kkkkkkkk......."
     ".kwwwwwwkwk....."
     ".kwwwwwwkwwk...."
     ".kwggggwkkkkk..."
     ".kwwwwwwwwwwk..."
     ".kwggggggggwk..."
     ".kwwwwwwwwwwk..."
     ".kwggggggpppppp."
     ".kwwwwwwwpllllp."
     ".kwgggggwplccp.."
     ".kwwwwwwwpllllp."
     ".kwgggggwpppppp."
     ".kwwwwwwwwwwk..."
     ".kkkkkkkkkkkk..."
     "................"},
};

}  // namespace

// The whole table is entered in one call, so the first entry's name can answer for all eight. Any
// image added to the table is covered by the same test, but that first name must not be registered
// from elsewhere, or none of these would be entered.
void RegisterTreeImages() {
    if (!platform::NamedImageExists(kTreeImages[0].Name))
        platform::RegisterNamedImages(std::span<const platform::TNamedImage>(kTreeImages));
}

void LoadTreeImages(platform::TCustomImageList& List) {
    // Comes before the loop because AddNamed finds the images by name. Repeated calls cost only
    // the lookup.
    RegisterTreeImages();
    // Emptying the list makes the indexes start at 0 again, so a second call gives the same eight
    // images and not sixteen. The size is set while the list is still empty.
    List.Clear();
    List.SetWidth(16);
    List.SetHeight(16);
    // The position in TREE_IMAGE_NAMES decides the index, not the position in kTreeImages:
    // "YOR_TREE_PAGE" gets 4 because it is fifth there. White is the mask and matches the
    // palette's "." (FFFFFF); the page colour "w" is F8F8F0, a different value, so the mask does
    // not take it.
    for (const char* Name : TREE_IMAGE_NAMES) List.AddNamed(Name, platform::clWhite);
}

}  // namespace help
