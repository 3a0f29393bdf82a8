// Fuzzing image files as pictures of stored pages carry them: the first byte
// names the kind the file is stored as, the rest is the file, decoded
// through Qt's readers. What is accepted keeps its bytes unchanged and never
// holds more pixels than the limit; a small image decodes to the same colours
// in bitmaps of the fixed and of the Qt backend.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/imagefile.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/graphics/qt/qtimage.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static platform::TQtImageCodec Codec;
    platform::SetImageCodec(&Codec);
    if (Size < 1) return 0;
    const auto Kind = static_cast<platform::TImageFileKind>(Data[0] % 7);
    const std::string Bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);
    int32_t Width = 0, Height = 0;
    const platform::TImageFileKind Content = platform::ImageKindOfData(Bytes);
    const bool HasSize = platform::ReadImageFileSize(Content, Bytes, Width, Height);
    Check(!HasSize || (Width > 0 && Height > 0));
    platform::TSize Frame;
    if (platform::ReadMetafileFrame(Content, Bytes, Frame)) Check(Frame.cx > 0 && Frame.cy > 0);

    platform::TPicture Picture;
    if (!platform::LoadPictureFromBytes(Picture, Bytes, Kind)) {
        Check(Picture.Graphic() == nullptr);
        return 0;
    }
    auto* File = dynamic_cast<platform::TImageFile*>(Picture.Graphic());
    Check(File != nullptr && File->Bytes() == Bytes);
    if (platform::TBitmap* Bitmap = File->Bitmap()) {
        Check(HasSize && int64_t{Width} * Height <= platform::kMaxImagePixels);
        Check(int64_t{Bitmap->Width()} * Bitmap->Height() <= platform::kMaxImagePixels);
        if (int64_t{Bitmap->Width()} * Bitmap->Height() <= 65536) {
            static platform::TQtGraphicsBackend QtBackend;
            platform::SetGraphicsBackend(&QtBackend);
            const std::unique_ptr<platform::TBitmap> Qt = Codec.Decode(Content, Bytes);
            platform::SetGraphicsBackend(nullptr);
            Check(Qt && Qt->Width() == Bitmap->Width() && Qt->Height() == Bitmap->Height());
            for (int32_t Y = 0; Y < Bitmap->Height(); ++Y)
                for (int32_t X = 0; X < Bitmap->Width(); ++X)
                    Check(Qt->Pixel(X, Y) == Bitmap->Pixel(X, Y));
        }
    } else {
        Check(platform::IsMetafileKind(File->Kind()));
    }
    std::string Saved;
    platform::TImageFileKind SavedKind;
    Check(platform::SavePictureToBytes(Picture, platform::TImageFileKind::ifBMP, Saved, SavedKind));
    Check(Saved == Bytes && SavedKind == File->Kind());
    return 0;
}
