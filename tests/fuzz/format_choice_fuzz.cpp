// Fuzzing the choice of a reader for outside data and the option words of a
// format string: any stream, format string and extension choose a
// registered reader or none, the stream comes back where it was (two bytes
// on past a byte-order mark read as Unicode), and options parse to sound
// values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"
#include "tests/support/richtext_undo_document.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

class TPlainReader : public richtext::TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
    richtext::TLXORTFDataBlock* Parse(platform::TStream&) override { return nullptr; }
};

const richtext::TLettrixReaderWriterClass& Reader(int I) {
    using Factory = richtext::TLettrixReaderWriterClass::Factory;
    static const richtext::TLettrixReaderWriterClass kReaders[] = {
        {"TAnsiReader", nullptr, Factory(), {"ANSI"}},
        {"TRTFReader",
         nullptr,
         Factory(),
         {"RTF", "DOC"},
         [](const std::string& D) { return D.rfind("{\\rtf", 0) == 0; }},
        {"THTMLReader",
         nullptr,
         Factory(),
         {"HTML", "HTM"},
         [](const std::string& D) { return D.find('<') != std::string::npos; }},
        {"TUniReader", nullptr, Factory(), {"UNICODE"}},
        {"TLrxReader",
         nullptr,
         Factory(),
         {"LRX", "XML"},
         [](const std::string& D) { return D.find("<!Lettrix_Format") != std::string::npos; }},
    };
    return kReaders[I];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool kStarted = [] {
        richtext::StartupRichTextModel();
        richtext::StartupRichTextLayout();
        return true;
    }();
    (void)kStarted;
    if (Size < 2) return 0;
    // The first two bytes cut the rest into format string, extension and
    // stream bytes.
    const std::string Rest(reinterpret_cast<const char*>(Data) + 2, Size - 2);
    const size_t A = std::min<size_t>(Data[0] % 32, Rest.size());
    const size_t B = std::min<size_t>(Data[1] % 16, Rest.size() - A);
    const std::string Format = Rest.substr(0, A);
    const std::string Extension = Rest.substr(A, B);
    const std::string Bytes = Rest.substr(A + B);

    richtext::testing::TBareProps Props;
    richtext::TLettrixBasicEnviroment Env(nullptr);
    Env.RegisterReaders({&Reader(0), &Reader(1), &Reader(2), &Reader(3), &Reader(4)});
    Props.SetEnviroment(&Env);
    richtext::testing::TUndoDocument Doc;
    Doc.SetProps(&Props);

    platform::TMemoryStream Stream;
    if (!Bytes.empty()) Stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    const int64_t Start = Bytes.size() / 3;
    Stream.SetPosition(Start);
    const richtext::TLettrixReaderWriterClass* Chosen =
        Doc.SelectReader(&Stream, Format, Extension);
    bool Known = Chosen == nullptr;
    for (int I = 0; I < 5; ++I) Known = Known || Chosen == &Reader(I);
    Check(Known);
    const int64_t Moved = Stream.Position() - Start;
    Check(Moved == 0 || (Moved == 2 && Chosen == &Reader(3) &&
                         static_cast<uint8_t>(Bytes[static_cast<size_t>(Start)]) == 0xFF));
    // No stream samples like an empty one.
    platform::TMemoryStream Empty;
    Check(Doc.SelectReader(nullptr, Format, Extension) ==
          Doc.SelectReader(&Empty, Format, Extension));
    Check(Empty.Position() == 0);

    TPlainReader Options(&Doc);
    Options.SetOptions(Rest);
    Check(Options.CodePage >= 0);
    Check(!Options.CodePageSet || Rest.find('-') != std::string::npos);
    Doc.SetProps(nullptr);
    return 0;
}
