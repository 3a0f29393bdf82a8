// Converts a document file from one format to another through the document
// model: the input is read by the reader its format string chooses ("AUTO"
// lets the document choose by content, extension and byte-order mark) and
// written by the writer of the output's format string. Format strings are
// the engine's own, option words included ("ANSI-codepage1251",
// "UNICODE-bigendian,", "LETTRIX").
//
// Usage: convert_document [--from FORMAT] [--any-linked-file] --to FORMAT
//        INPUT OUTPUT
// Exit status: 0 done; 1 the input could not be read or the output not
// written; 2 usage.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/startup.h"
#include "richtext/model/document.h"
#include "richtext/model/linked.h"
#include "richtext/model/startup.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace {

using namespace richtext;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: convert_document [--from FORMAT] [--any-linked-file] --to FORMAT\n"
                 "       INPUT OUTPUT\n"
                 "FORMAT is a format name with option words, for example AUTO, ANSI,\n"
                 "ANSI-codepage1251, UNICODE, UNICODE-bigendian, or LETTRIX; --from\n"
                 "defaults to AUTO. Pictures and style sheets the input links to are\n"
                 "read only from regular files in its own folder; --any-linked-file\n"
                 "reads them wherever they lie.\n");
}

struct TOptions {
    std::string From = "AUTO";
    std::string To;
    std::string Input;
    std::string Output;
    bool AnyLinkedFile = false;
};

bool ParseArguments(int argc, char** argv, TOptions& options) {
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--from" || arg == "--to") && i + 1 < argc) {
            (arg == "--from" ? options.From : options.To) = argv[++i];
        } else if (arg == "--any-linked-file") {
            options.AnyLinkedFile = true;
        } else if (arg.rfind("--", 0) == 0 || files == 2) {
            return false;
        } else {
            (files++ == 0 ? options.Input : options.Output) = arg;
        }
    }
    return files == 2 && !options.To.empty() && !options.From.empty();
}

int Convert(const TOptions& options) {
    std::ifstream in(options.Input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "convert_document: cannot open %s\n", options.Input.c_str());
        return kFailed;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TLXORTFEngineBasis engine(nullptr);
    platform::TMemoryStream source;
    if (!bytes.empty()) source.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    source.SetPosition(0);
    // The input's extension helps an "AUTO" choice, as a file opened by name.
    TLXORTFDataCollection* doc = engine.GetRTFData();
    if (options.AnyLinkedFile) ServeLinkedFilesAnywhere(*doc);
    TLXOLoadParams params;
    params.Stream = &source;
    params.Format = options.From;
    params.FileName = options.Input;
    if (!doc->LoadFromStream(params)) {
        std::fprintf(stderr, "convert_document: cannot read %s as %s\n", options.Input.c_str(),
                     options.From.c_str());
        return kFailed;
    }
    platform::TMemoryStream target;
    if (!engine.SaveToStream(target, options.To)) {
        std::fprintf(stderr, "convert_document: no writer for %s\n", options.To.c_str());
        return kFailed;
    }
    std::ofstream out(options.Output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(target.Memory()),
              static_cast<std::streamsize>(target.Size()));
    if (!out) {
        std::fprintf(stderr, "convert_document: cannot write %s\n", options.Output.c_str());
        return kFailed;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    TOptions options;
    if (!ParseArguments(argc, argv, options)) {
        Usage(stderr);
        return kUsage;
    }
    // Pictures decode and encode through Qt's image readers and writers, as
    // in the editor programs: without them a picture keeps no data.
    platform::TQtImageCodec codec;
    platform::SetImageCodec(&codec);
    StartupRichTextModel();
    StartupRichTextLayout();
    StartupRichTextFormats();
    int status = kFailed;
    try {
        status = Convert(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convert_document: %s\n", e.what());
    }
    ShutdownRichTextFormats();
    ShutdownRichTextLayout();
    ShutdownRichTextModel();
    platform::SetImageCodec(nullptr);
    return status;
}
