// Cached font metrics: the key comparison.
#include "richtext/layout/fontcache.h"

namespace richtext {

// Compares the seven key fields of the stored request with the asked one, so requests differing in
// case mode or letter spacing share an entry.
bool TLXOFontCacheObject::Matches(const TLXOFontRequest& request) const {
    return Request.FontIndex == request.FontIndex && Request.Size == request.Size &&
           Request.Charset == request.Charset && Request.LayoutDpi == request.LayoutDpi &&
           Request.Bold == request.Bold && Request.Italic == request.Italic &&
           Request.Script == request.Script;
}

}  // namespace richtext
