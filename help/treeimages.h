// The contents tree's images, drawn for the help viewer and found by name:
// closed and open book, closed and open chapter, page, entry whose children
// are not loaded yet, open page and page with children (indexes 0 to 7).
#pragma once

#include "platform/ui/imglist.h"

namespace help {

// The names of the images, in image-list order.
constexpr const char* TREE_IMAGE_NAMES[8] = {
    "YOR_TREE_BOOK", "YOR_TREE_BOOK_OPEN", "YOR_TREE_CHAPTER",   "YOR_TREE_CHAPTER_OPEN",
    "YOR_TREE_PAGE", "YOR_TREE_UNLOADED",  "YOR_TREE_PAGE_OPEN", "YOR_TREE_PAGE_PARENT",
};

// Enters the images into the table of named images (once per process).
void RegisterTreeImages();
// Empties List and fills it with the eight images (16 x 16), each found by
// its name.
void LoadTreeImages(platform::TCustomImageList& List);

}  // namespace help
