// The RTF reader's pictures, shapes and embedded objects: the picture record
// and its words, hexadecimal and binary picture data, the picture object and
// its text object, shape placement, linked pictures and the engine's object
// flag words.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "richtext/formats/rtfreader.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/object.h"
#include "richtext/model/readpict.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using M = TLXOTextObjMode;

// The engine's packed object mode flags, bit 0 upwards, as the mode bits
// they add.
constexpr M kObjectFlagModes[] = {M::lxomBehindText, M::lxomAlignRight, M::lxomAlignCenter,
                                  M::lxomInMargin,   M::lxomFixedPos,   M::lxomNoSizing,
                                  M::lxomKeepAspect, M::lxomLinkIsText};

// The registry name of a picture kind; nil for kinds without one.
const char* PictureClassName(uint8_t kind) {
    // The values 7 to 10 are set by the metafile and bitmap words in PictureAction. Kind 1, the
    // engine object, has no name here because CreatePictureObject loads it from its own stream
    // before asking for a class.
    switch (kind) {
        case 2:
        case 9:
        case 10:
            return "BMP";
        case 3:
        case 8:
            return "EMF";
        case 4:
            return "PNG";
        case 5:
            return "JPG";
        case 6:
            return "PICT";
        case 7:
            return "WMF";
        default:
            return nullptr;
    }
}

// The wrap a shape's "\shpwr" and "\shpwrk" give.
uint8_t ShapeWrap(int32_t kind, int32_t side) {
    // The side counts for kinds 2, 4 and 5 alone. Kind 2 with side 1 gives 1 and with side 3 gives
    // 0, while kind 1 gives 6 and kind 3 gives 3 whatever the side is.
    if (kind == 1) return 6;
    if (kind == 2 || kind == 4 || kind == 5) {
        switch (side) {
            case 0:
                return 4;
            case 1:
                return 1;
            case 2:
                return 2;
            default:
                return 0;
        }
    }
    return 3;
}

}  // namespace

// Must run before any picture word is handled: the other picture methods dereference FPict without
// a test. The record is made once and then reused from one reset to the next.
void TLXORTFReader::ResetPictures() {
    if (!FPict) FPict = std::make_unique<TLXOReadPictData>(RTFProps);
    FPict->Clear();
    FPicName.clear();
    FPicSource.clear();
    FPrevPictureFailed = false;
    FPictureRead = false;
    FShape = TLXORTFShapeState();
}

// Active is what lets PictureAction store picture words in the record; while it is off, those
// words are swallowed.
void TLXORTFReader::StartPicture() {
    FPict->Clear();
    FPict->Active = true;
    Top()->SetState(RTFState::Picture);
    FPicName.clear();
    FPicSource.clear();
}

// HorzAnchor 2 makes PlaceShapeObject add the left page margin, and ParAnchor makes the vertical
// offset count from the paragraph. These hold until a shape word changes them.
void TLXORTFReader::ResetShape() {
    FShape = TLXORTFShapeState();
    FShape.HorzAnchor = 2;
    FShape.ParAnchor = true;
    FShape.Active = true;
}

// True means the word was a picture destination, even when its group is then skipped; false leaves
// the word to the caller.
bool TLXORTFReader::BeginPictureDestination(int32_t code, int32_t value) {
    (void)value;
    TLXORTFReaderStack* top = Top();
    switch (code) {
        case 3:  // "pict"
            if (top->FState == RTFState::ShapeResult) return true;
            if (top->FInShapeResult || (ReaderOptions & kLoadNoPictures))
                top->SetState(RTFState::Skipped);
            else
                StartPicture();
            return true;
        case 4:  // "nonshppict": read only when the picture before it failed
            // EndPicture sets this flag when a picture gave no object. Clearing it here lets one
            // failure admit one substitute.
            if (FPrevPictureFailed) {
                FPrevPictureFailed = false;
                top->SetState(RTFState::Text);
            } else {
                top->SetState(RTFState::Skipped);
            }
            return true;
        case 5:  // "lettrix": engine object data
            if (ReaderOptions & kLoadNoEngineObjects) {
                top->SetState(RTFState::Skipped);
                return true;
            }
            StartPicture();
            // Has to follow StartPicture, which clears the record. Kind 1 sends
            // CreatePictureObject down the stream-loading path.
            FPict->Kind = 1;
            return true;
        case 6:  // "shppict"
            top->SetState(RTFState::Text);
            // A failure left by an earlier picture must not admit the next "nonshppict"; from here
            // a new picture has to fail first.
            FPrevPictureFailed = false;
            ResetShape();
            // Undoes the anchor ResetShape has just set. Together with InShapePicture this makes
            // PlaceShapeObject give the object neither a page nor a paragraph anchor, unless a
            // shape word asks for one.
            FShape.ParAnchor = false;
            FShape.InShapePicture = true;
            return true;
        case 60:  // "shpinst"
            // A repeated word in the same state must not reset the shape, or the edges and anchors
            // already read would be lost.
            if (top->FState != RTFState::ShapeInst) {
                top->SetState(RTFState::ShapeInst);
                ResetShape();
            }
            return true;
        case 78:  // "lxoextradata"
            if (FPict->Active) {
                FPict->EnsureExtraData().Clear();
                top->SetState(RTFState::ExtraData);
            } else {
                top->SetState(RTFState::Skipped);
            }
            return true;
        case 79:  // "lxoobjdata"
            FObjectData.Clear();
            top->SetState(RTFState::ObjectData);
            return true;
        default:
            return false;
    }
}

// Shape words go to FShape whether or not a picture is open; picture words go to the record and
// need an open picture. True means the word is used up, even if it had no effect.
bool TLXORTFReader::PictureAction(int32_t code, int32_t value) {
    TLXOReadPictData& p = *FPict;
    // The shape words change the shape state at any time.
    switch (code) {
        case 284:
            FShape.Left = value;
            return true;
        case 285:
            FShape.Top = value;
            return true;
        case 286:
            FShape.Right = value;
            return true;
        case 287:
            FShape.Bottom = value;
            return true;
        case 289:  // "shpbypage"
            FShape.PageAnchor = true;
            // PlaceShapeObject tests ParAnchor first, so it must be off for the page anchor to
            // count. For the same reason "shpbypara" can leave PageAnchor alone.
            FShape.ParAnchor = false;
            return true;
        case 290:  // "shpbypara"
            FShape.ParAnchor = true;
            return true;
        case 291:
            FShape.WrapKind = value;
            return true;
        case 292:
            FShape.WrapSide = value;
            return true;
        case 293:
            FShape.BehindText = value;
            return true;
        case 294:  // "shpbxpage", "shpbxpara", "shpbxcolumn"
            // Releases 5.0 to 5.2 of the engine wrote these wrongly.
            if (ProducerVersion < 5 || ProducerVersion > 5.2L) FShape.HorzAnchor = value;
            return true;
        case 322:  // "lxoshppos"
            FShape.HorzPlacement = value;
            return true;
        case 330:  // "lxoshpflg"
            // Bits add up over repeated words. PlaceShapeObject reads bit 0, which turns automatic
            // sizing off.
            FShape.Flags |= value;
            return true;
        case 336:  // "shprotation"
            p.Rotation = value;
            return true;
        case 337:  // "shp"
            Top()->FShapeSeen = 1;
            return true;
        case 267:  // "picscaled"
        case 268:  // "defshp"
        case 288:  // "shpfhdr"
        case 331:  // "posrelh", "posrelv"
        case 332:
        case 333:  // "shpbxignore", "shpbyignore"
        case 334:
            return true;
        default:
            break;
    }
    // Picture words are 252 to 280 and 325; the shape words have already returned above. Code 281,
    // for example, is refused and stays with the caller.
    if (code < 252 || (code > 280 && code != 325)) return false;
    if (!p.Active) return true;
    switch (code) {
        case 252:
            p.Kind = static_cast<uint8_t>(value);
            break;
        case 253:  // "pmmetafile"
            p.Kind = 8;
            p.OS2Value = value;
            break;
        case 254:  // "wmetafile"
            p.Kind = 7;
            p.MetafileMode = value;
            break;
        case 255:
            p.IsBitmap = true;
            break;
        case 256:  // "dibitmap"
            // Another value leaves the kind as earlier words set it.
            if (value == 0) p.Kind = 9;
            break;
        case 257:  // "wbitmap"
            if (value == 0) p.Kind = 10;
            break;
        case 258:
            p.BitsPerPixel = value;
            break;
        case 259:
            p.Planes = value;
            break;
        case 260:
            p.RowBytes = value;
            break;
        case 261:
            p.Width = value;
            p.SizeGiven = true;
            break;
        case 262:
            p.Height = value;
            p.SizeGiven = true;
            break;
        case 263:
            p.GoalWidth = value;
            break;
        case 264:
            p.GoalHeight = value;
            break;
        case 265:
            p.ScaleX = value;
            break;
        case 266:
            p.ScaleY = value;
            break;
        case 269:
            p.CropLeft = value;
            break;
        case 270:
            p.CropRight = value;
            break;
        case 271:
            p.CropTop = value;
            break;
        case 272:
            p.CropBottom = value;
            break;
        case 273:
            p.Tag = value;
            break;
        case 274:
            p.UnitsPerInch = value;
            break;
        case 275:
            // InsertPicture acts on 1, the paragraph, and 2, the page; with other values the
            // offsets and the wrap are not used.
            p.PositionMode = value;
            break;
        // The sum is made in 64 bits and clamped, since a value near the 32-bit limit plus the
        // margin would overflow. A value of 720 with a left margin of 1440 gives 2160.
        case 276:  // "relx": from the page margin; the engine's fifth release
                   // writes "lxorelx" instead
            if (ProducerVersion < 5)
                p.OffsetX = static_cast<int32_t>(std::clamp<int64_t>(
                    static_cast<int64_t>(value) + FPageD.MarginLeft, INT32_MIN, INT32_MAX));
            break;
        case 325:  // "lxorelx"
            p.OffsetX = value;
            break;
        case 277:
            p.OffsetY = value;
            break;
        case 278:
            p.Wrap = value;
            break;
        case 279:
            p.ModeFlags = value;
            break;
        case 280:
            p.FrameFlags = value;
            break;
        default:
            break;
    }
    return true;
}

// Gathers the digits as text; EndPicture turns them into bytes. Data is appended, so digits that
// continue after a control word join the earlier ones.
void TLXORTFReader::ReadPictureHex() {
    platform::TMemoryStream& data = FPict->Data();
    uint8_t chunk[4096];
    int32_t n = 0;
    for (;;) {
        const int32_t c = ReadChar();
        if (c < 0) break;
        if (c == '\\' || c == '{' || c == '}') {
            // The character belongs to the RTF syntax, so it goes back for the reader to see as
            // the start of a word or a group's brace.
            Unread(1);
            break;
        }
        // Drops blanks, line breaks and other control characters, which may split the digits
        // anywhere.
        if (c < 33) continue;
        chunk[n++] = static_cast<uint8_t>(c);
        if (n == static_cast<int32_t>(sizeof chunk)) {
            data.WriteBuffer(chunk, n);
            n = 0;
        }
    }
    // Writes the remainder, also when the input ended early. Of 5000 digits, 4096 go out in the
    // loop and 904 here.
    if (n > 0) data.WriteBuffer(chunk, n);
}

// The first binary run discards hexadecimal text gathered so far, and later runs append. The
// Binary flag also keeps EndPicture from decoding these bytes as digits.
void TLXORTFReader::ReadPictureBinary(int32_t count) {
    TLXOReadPictData& p = *FPict;
    if (!p.Binary) {
        p.Binary = true;
        p.Data().Clear();
    }
    if (count > 0) CopyBytes(p.Data(), count);
}

// The caller owns the result. Null means there is nothing to insert, whether through an option, an
// unknown kind or data that did not load.
TLXOObject* TLXORTFReader::CreatePictureObject() {
    if (Top()->FInShapeResult || (ReaderOptions & kLoadNoPictures)) return nullptr;
    TLXOReadPictData& p = *FPict;
    if (p.Kind == 1) {
        std::unique_ptr<TLXOObject> obj;
        int32_t tag = 0, height = 0, width = 0;
        std::string name;
        try {
            // The stream has just been written, so it must be rewound before loading.
            p.Data().SetPosition(0);
            obj = TLXOObject::LoadFromObjectStream(Document, &p.Data(), tag, height, width, name);
        } catch (const std::exception&) {
            // Data that cannot be loaded counts as no object, so the exception does not end the
            // reading of the document.
            obj.reset();
        }
        p.Tag = tag;
        p.Height = height;
        p.Width = width;
        FPicSource = name;
        // Set when the object can also write itself as RTF; the next picture that is not an engine
        // object is then passed over as its copy.
        FPictureRead = obj && obj->CanWriteRTF();
        return obj.release();
    }
    if (FPictureRead) {
        // The standard picture the engine object wrote beside itself.
        FPictureRead = false;
        return nullptr;
    }
    const char* className = PictureClassName(p.Kind);
    if (!className || !FindObjectClassFor(Document, className)) return nullptr;
    std::unique_ptr<TLXOObject> obj = TLXOObject::CreateForName(Document, className);
    if (!obj) return nullptr;
    obj->CreatedForName = className;
    obj->FileExtension = className;
    // On failure the unique_ptr frees the half-loaded object.
    if (!obj->LoadFromRTFPicture(this, p)) return nullptr;
    return obj.release();
}

void TLXORTFReader::EndPicture() {
    if (Options.NoImages) return;
    TLXOReadPictData& p = *FPict;
    // Hexadecimal text is decoded in place, and this must come before CreatePictureObject reads
    // the data.
    if (!p.Binary && p.Data().Size() > 0) HexDecodeStream(p.Data());
    if (TLXOObject* obj = CreatePictureObject()) {
        FPrevPictureFailed = false;
        InsertPicture(obj);
    } else {
        FPrevPictureFailed = true;
    }
    // The record and the shape state are released last because InsertPicture still takes the
    // position, wrap and flags from them.
    p.Clear();
    FShape.Active = false;
}

// Takes ownership of the object. It is freed on return unless it is handed to the text object
// further down.
void TLXORTFReader::InsertPicture(TLXOObject* made) {
    std::unique_ptr<TLXOObject> obj(made);
    TLXOReadPictData& p = *FPict;
    EnsureParagraph();
    TLXOTextObj* t =
        InsertTextObject(TLXOTextObjType::lxoobjImage, FPicName, std::string(), false, false);
    if (t) t->SetSource(FPicSource);
    FPicName.clear();
    FPicSource.clear();
    if (!t) return;
    if (dynamic_cast<TLXOTempSaveTextObjHelper*>(obj.get())) {
        // The writer's carrier of an image text object without content.
        t->ReadText(obj->Extra);
        return;
    }
    // A dummy carries no picture: it stands for a horizontal line or gives a size, and is freed
    // here while the text object stays without content.
    if (dynamic_cast<TLXOODummyObject*>(obj.get())) {
        if (obj->Name() == "TLXOOHorzLine") {
            t->SetObjType(TLXOTextObjType::lxoobjHorizontalLine);
        } else {
            t->SetWidth(obj->WidthTW);
            t->SetHeight(obj->HeightTW);
        }
        return;
    }
    TLXOObject* o = obj.release();
    t->SetObject(o);
    if (!o->StreamName.empty()) {
        const std::string source = o->StreamName;
        Document->LoadLinkedPicture(this, SourceFolder, t, source);
        t->SetSource(source);
    }
    t->SetWidth(o->WidthTW);
    t->SetHeight(o->HeightTW);
    AddObject(t);
    // A shape's placement takes precedence: the record's position, mode and frame words are then
    // not applied.
    if (FShape.Active) {
        PlaceShapeObject(t);
        return;
    }
    // The mode set starts empty, so the anchor replaces the modes the text object had. A wrap
    // outside 0 to 4 leaves the existing one.
    if (p.PositionMode == 2 || p.PositionMode == 1) {
        TLXOTextObjModes mode;
        mode.Include(p.PositionMode == 2 ? M::lxomAnchorPage : M::lxomAnchorPar);
        t->SetModeFlags(mode);
        t->SetRelX(p.OffsetX);
        t->SetRelY(p.OffsetY);
        if (p.Wrap < 5 && p.Wrap >= 0) t->SetWrap(static_cast<uint8_t>(p.Wrap));
    }
    if (p.ModeFlags != 0) {
        t->SetPackedMode(p.ModeFlags);
        if (t->HasMode(M::lxomAutoName) && t->GetObject()) t->GetObject()->MakeAutoName();
    }
    if (p.FrameFlags != 0) t->SetPackedFrame(p.FrameFlags);
}

// Returns the object's height, or 0 without an object. Edges may come in either order: Left 3000
// and Right 1000 with a margin of 1440 give x = 1000 + 1440 = 2440.
int32_t TLXORTFReader::PlaceShapeObject(TLXOTextObj* t) {
    if (!t) return 0;
    const TLXORTFShapeState& s = FShape;
    int64_t x = std::min(s.Left, s.Right);
    const int32_t y = std::min(s.Top, s.Bottom);
    if (s.HorzAnchor == 2) x += FPageD.MarginLeft;
    t->SetRelX(static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)));
    TLXOTextObjModes mode = t->Mode;
    if (s.BehindText == 1) mode.Include(M::lxomBehindText);
    if (s.ParAnchor) {
        mode.Include(M::lxomAnchorPar);
        t->SetRelY(y);
    } else if (s.PageAnchor || !s.InShapePicture) {
        mode.Include(M::lxomAnchorPage);
        t->SetRelY(y);
    } else {
        // A "shppict" picture without an anchor word ends up here; its vertical offset is left
        // untouched.
        mode.Exclude(M::lxomAnchorPar);
        mode.Exclude(M::lxomAnchorPage);
    }
    t->SetWrap(ShapeWrap(s.WrapKind, s.WrapSide));
    if (s.HorzPlacement == 1) mode.Include(M::lxomInMargin);
    if (s.HorzPlacement == 2) mode.Include(M::lxomAlignCenter);
    if (s.HorzPlacement == 3) mode.Include(M::lxomAlignRight);
    if (s.Flags & 1) mode.Include(M::lxomNoAutoSize);
    t->SetModeFlags(mode);
    // Must follow SetModeFlags: it adds to the mode stored in the object, and the local set would
    // otherwise overwrite its additions.
    ApplyObjectFlags(FFieldFrame, FFieldMode, t);
    // The shape's rectangle serves as the size when the object has neither width nor height and
    // the rectangle is not flat. Left 1000 and Right 3000 give a width of 2000.
    if (s.Left != s.Right && s.Top != s.Bottom && t->GetWidth() == 0 && t->GetHeight() == 0) {
        const auto span = [](int32_t a, int32_t b) {
            return static_cast<int32_t>(
                std::min<int64_t>(std::llabs(static_cast<int64_t>(b) - a), INT32_MAX));
        };
        t->SetWidth(span(s.Left, s.Right));
        t->SetHeight(span(s.Top, s.Bottom));
    }
    FShape.HorzAnchor = 2;
    FShape.ParAnchor = true;
    return t->GetHeight();
}

// Flags are added and none removed. Mode flags of 5, bits 0 and 2, include lxomBehindText and
// lxomAlignCenter; of the frame flags the low four bits count.
void TLXORTFReader::ApplyObjectFlags(int32_t frameFlags, int32_t modeFlags,
                                     TLXOTextObj* textObject) {
    if (!textObject) return;
    textObject->SetFrame(static_cast<uint8_t>(textObject->Frame | (frameFlags & 15)));
    TLXOTextObjModes mode = textObject->Mode;
    for (int32_t bit = 0; bit < 8; ++bit)
        if (modeFlags & (1 << bit)) mode.Include(kObjectFlagModes[bit]);
    textObject->SetModeFlags(mode);
}

// Reads the digits directly after the first match: "\w" in "\w1440\h720" gives 1440. A switch
// followed by no digit still returns true, with value 0.
bool TLXORTFReader::FindSwitchValue(const std::string& sw, int32_t& value,
                                    const std::string& text) {
    value = 0;
    const size_t at = text.find(sw);
    if (at == std::string::npos) return false;
    // Capped at INT32_MAX after each digit, so the next step of times ten plus nine stays well
    // inside 64 bits.
    int64_t v = 0;
    for (size_t i = at + sw.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
    value = static_cast<int32_t>(v);
    return true;
}

void TLXORTFReader::LinkPicture(TLXOTextObj* t, const std::string& path,
                                const std::string& switches) {
    if (!t) return;
    // Doubled backslashes, as field text writes them, are reduced to one: "pics\\a.png" becomes
    // "pics\a.png".
    std::string source;
    source.reserve(path.size());
    for (char c : path)
        if (c != '\\' || source.empty() || source.back() != '\\') source += c;
    t->SetSource(source);
    int32_t v = 0;
    if (FindSwitchValue("\\w", v, switches)) t->SetWidth(v);
    if (FindSwitchValue("\\h", v, switches)) t->SetHeight(v);
    // The offsets and the wrap mean something only with a position mode, so they are looked up
    // inside this test. The variable is reused, which is fine once the mode has been stored.
    if (FindSwitchValue("\\pm", v, switches) && (v == 1 || v == 2)) {
        t->SetPositionMode(v);
        if (FindSwitchValue("\\px", v, switches)) t->SetRelX(v);
        if (FindSwitchValue("\\py", v, switches)) t->SetRelY(v);
        if (FindSwitchValue("\\pw", v, switches) && v >= 1 && v <= 5)
            t->SetWrap(static_cast<uint8_t>(v));
    }
    Document->LoadLinkedPicture(this, SourceFolder, t, source);
    // Without a loaded object the sizes from the switches stand. Otherwise the content's own size
    // fills whichever dimension is still 0, so a given width is kept while a missing height is
    // supplied.
    if (TLXOObject* obj = t->GetObject()) {
        if (t->GetWidth() == 0) t->SetWidth(obj->GetContentWidth());
        if (t->GetHeight() == 0) t->SetHeight(obj->GetContentHeight());
        obj->StreamName = source;
    }
}

}  // namespace richtext
