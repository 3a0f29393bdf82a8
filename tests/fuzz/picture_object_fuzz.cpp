// Fuzzing picture objects as documents carry them: the first byte chooses
// between an embedded-object data block (the native format's and RTF's
// "lettrix" form) and an RTF picture record whose words come from the next
// 48 bytes and whose data is the rest. What loads is saved, painted onto the
// recording canvas (plain, rotated, for PDF) and written as RTF, in
// hexadecimal and binary.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/graphics/imagefile.h"
#include "platform/graphics/recording.h"
#include "platform/system/streams.h"
#include "richtext/formats/image.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/formats/shape.h"
#include "richtext/layout/environment.h"
#include "richtext/model/docprops.h"
#include "richtext/model/readpict.h"
#include "richtext/model/startup.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textobj.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace {

using namespace richtext;

// Traps instead of using assert, so a failed condition stops the run even in a build where NDEBUG
// removes asserts.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Copies through memcpy because the fields may lie at unaligned offsets, such as 34. The caller
// must guarantee four readable bytes; any bit pattern may come out, negative values included.
int32_t Int(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

class TSink : public TLXOCustomTextWriter {
  public:
    using TLXOCustomTextWriter::TLXOCustomTextWriter;
    void Start(platform::TStream& stream) { Write(stream, nullptr); }
};

struct TWorld : testing::TEditFixture {
    TWorld() { env.RegisterObjectClasses({&TLXOOImage::Class(), &TLXOOShape::Class()}); }
};

// Saves, paints and writes the object; RTF output keeps its braces balanced.
void Exercise(TWorld& w, TLXOObject* obj, uint8_t flags) {
    // Each use of the object follows on the one before it: the first paint sees it as loaded, the
    // later ones after SetRotation.
    platform::TMemoryStream saved;
    obj->SaveWithHeader(&saved);
    platform::TRecordingCanvas canvas(96, 96);
    obj->Paint(&canvas, platform::TRect{0, 0, 40, 30}, 0, 0);
    obj->SetRotation(flags & 1 ? 90 : 0);
    obj->Paint(&canvas, platform::TRect{0, 0, 40, 30}, 4, 0);
    obj->Paint(&canvas, platform::TRect{5, 5, 40, 30}, 1 | 8, 0);
    TParagraph* par = w.Add(u"x");
    TLXOTextObj* t = par->InsertNewObject(0, TLXOTextObjType::lxoobjImage, 0, false, false);
    // Both callers have released obj and nothing here deletes it, so from this call on the text
    // object is what holds it.
    t->SetObject(obj);
    t->Width = 1440;
    t->Height = 720;
    t->SetPositionMode(flags & 2 ? 1 : 0);
    // One flags byte drives several choices at once: 9 gives a rotation of 90, position mode 0, no
    // writer option and, as 9 % 7, a wrap of 2.
    t->Wrap = static_cast<uint8_t>(flags % 7);
    for (bool binary : {false, true}) {
        TSink sink(&w.doc);
        if (flags & 4) sink.SetOptions("RTF-nocompression,");
        platform::TMemoryStream out;
        sink.Start(out);
        obj->WriteRTF(&sink, t, binary, std::string());
        sink.Flush();
        // Binary output carries raw picture bytes, which may happen to be braces, so only the
        // hexadecimal pass can be counted.
        if (binary) continue;
        int64_t depth = 0;
        const auto* text = reinterpret_cast<const char*>(out.Memory());
        for (int64_t i = 0; i < out.Size(); ++i) {
            if (text[i] == '{') ++depth;
            if (text[i] == '}') --depth;
            // Checked at every character, because "}{" would still end at depth zero.
            Check(depth >= 0);
        }
        Check(depth == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::TQtImageCodec codec;
    static bool started = [] {
        StartupRichTextModel();
        return true;
    }();
    (void)started;
    // The codec is static because its address is handed over here and must stay valid between
    // inputs.
    platform::SetImageCodec(&codec);
    if (size < 1) return 0;
    TWorld w;
    const uint8_t mode = data[0];
    if ((mode & 0x80) == 0) {
        platform::TMemoryStream block;
        if (size > 1) block.WriteBuffer(data + 1, static_cast<int32_t>(size - 1));
        int32_t tag = 0, height = 0, width = 0;
        std::string name;
        std::unique_ptr<TLXOObject> obj =
            TLXOObject::LoadFromObjectStream(&w.doc, &block, tag, height, width, name);
        if (obj) Exercise(w, obj.release(), mode);
        return 0;
    }
    constexpr size_t kWords = 48;
    // The record needs 49 bytes in all, which keeps every fixed offset below inside the input.
    if (size < 1 + kWords) return 0;
    const uint8_t* p = data + 1;
    TLXOReadPictData pict(&w.props);
    pict.Kind = static_cast<uint8_t>(p[0] % 12);
    pict.SizeGiven = p[1] & 1;
    pict.IsBitmap = p[1] & 2;
    pict.BitsPerPixel = p[2];
    pict.Planes = p[3];
    pict.Width = Int(p + 4);
    pict.Height = Int(p + 8);
    pict.GoalWidth = Int(p + 12);
    pict.GoalHeight = Int(p + 16);
    pict.ScaleX = Int(p + 20);
    pict.ScaleY = Int(p + 24);
    pict.CropLeft = Int(p + 28);
    // Keeps the low 16 bits, which on a little-endian machine are bytes 32 and 33, so the field
    // does not overlap RowBytes at 34.
    pict.CropRight = static_cast<int16_t>(Int(p + 32));
    pict.RowBytes = Int(p + 34);
    pict.MetafileMode = p[38];
    pict.Rotation = Int(p + 40);
    if (p[44] & 1) pict.Name = "linked.png";
    // An input of exactly 49 bytes leaves the data empty, so a record without picture data is
    // tried too.
    if (size > 1 + kWords)
        pict.Data().WriteBuffer(data + 1 + kWords, static_cast<int32_t>(size - 1 - kWords));
    auto image = std::make_unique<TLXOOImage>(&w.doc);
    static const char* const kExtensions[] = {"", "PNG", "JPG", "BMP", "GIF", "WMF", "EMF"};
    // Chosen independently of Kind and of the data, so an extension that contradicts both is tried
    // as well. The modulus must match the seven entries.
    image->FileExtension = kExtensions[p[45] % 7];
    // On a refusal the unique_ptr still owns the image and frees it; only a loaded one is released
    // to Exercise.
    if (image->LoadFromRTFPicture(nullptr, pict)) {
        Check(image->WidthTW >= 0 && image->HeightTW >= 0);
        Exercise(w, image.release(), p[46]);
    }
    return 0;
}
