// The compact dump by which the formats' tests compare paragraph trees:
// "(type [states] [attributes] text children)", objects as "@" and their
// type.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/streams.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext::formats_dump {

// The paragraph and its children. States: the state bits to show (as
// "s<bit>"); Attrs: the paragraph's attribute text in brackets after them.
inline void Tree(const TParagraph* p, std::string& out, bool attrs = false,
                 std::initializer_list<int32_t> states = {0, 10, 16, 26}) {
    out += "(" + std::to_string(p->ParType());
    for (int32_t bit : states)
        if (p->HasState(bit)) out += " s" + std::to_string(bit);
    if (attrs && !p->Attrs().empty())
        out += " [" + p->WriteAttrString(false, true, true, false, true) + "]";
    out += " ";
    for (int32_t i = 0; i < p->Count(); ++i) {
        if (TLXOTextObj* obj = p->ObjectAt(i)) {
            out += "@" + std::to_string(static_cast<int>(obj->Type));
            continue;
        }
        const char16_t c = p->Text()[i];
        out += c < 128 && c >= 32 ? std::string(1, static_cast<char>(c)) : "#" + std::to_string(c);
    }
    for (const TParagraph* c = p->FirstChild(); c; c = c->Next()) Tree(c, out, attrs, states);
    out += ")";
}

// Every top-level paragraph of a block in turn.
inline std::string BlockTree(const TLXORTFDataBlock* block, bool attrs = false,
                             std::initializer_list<int32_t> states = {0, 10, 16, 26}) {
    std::string out;
    for (const TParagraph* p = block ? block->FirstPar : nullptr; p; p = p->Next())
        Tree(p, out, attrs, states);
    return out;
}

// A document with the text and RTF readers registered and an RTF reader
// that loads into it.
struct TRTFDocument : testing::TEditFixture {
    TRTFDocument() { env.RegisterReaders({&TLXOTextReader::Class(), &TLXORTFReader::Class()}); }
    TLXORTFDataBlock* Body() {
        for (int32_t i = 0; i < doc.Count(); ++i)
            if (doc.Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc.Blocks(i);
        return nullptr;
    }
    // Bytes read as "RTF" followed by Options, with the load flags.
    bool LoadBytes(const std::string& bytes, const std::string& options = "", uint32_t flags = 0) {
        platform::TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        s.SetPosition(0);
        TLXOLoadParams params;
        params.Stream = &s;
        params.Format = "RTF" + options;
        params.ReaderOptions = flags;
        params.Reader = &reader;
        reader.SetOptions(params.Format);
        return doc.LoadFromStream(params);
    }
    // Body inside "{\rtf1 " and "}".
    bool Load(const std::string& body, const std::string& options = "", uint32_t flags = 0) {
        return LoadBytes("{\\rtf1 " + body + "}", options, flags);
    }
    TLXORTFReader reader{&doc};
};

// The body block of a document; nil when it has none.
inline TLXORTFDataBlock* BodyBlock(TLXORTFDataCollection& doc) {
    for (int32_t i = 0; i < doc.Count(); ++i)
        if (doc.Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc.Blocks(i);
    return nullptr;
}

// Bytes read into the document in Format (a format name with its options).
// With a file name the bytes are read as that file's (its folder is the
// base of the files they refer to).
inline bool LoadBytesAs(TLXORTFDataCollection& doc, const std::string& bytes,
                        const std::string& format, const std::string& fileName = std::string()) {
    platform::TMemoryStream s;
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetPosition(0);
    TLXOLoadParams params;
    params.Stream = &s;
    params.Format = format;
    params.FileName = fileName;
    return doc.LoadFromStream(params);
}

// A folder of its own under the system's temporary folder, removed again.
struct TTempFolder {
    TTempFolder() {
        Path = (std::filesystem::temp_directory_path() /
                ("formats_test_" + std::to_string(::getpid()) + "_" + std::to_string(++Count)))
                   .string();
        std::filesystem::create_directories(Path);
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    std::string Path;
    static inline int Count = 0;
};

// The bytes of a file; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The path of a file in a folder of the folder's tests (rtf/, html/,
// golden/), found from the source folder or from the build folder; empty
// when it is in neither.
inline std::string TestFilePath(const std::string& folder, const std::string& name) {
    const std::string here = __FILE__;
    std::vector<std::string> tries = {here.substr(0, here.find_last_of('/') + 1) + folder + "/" +
                                      name};
    std::string up;
    for (int i = 0; i < 5; ++i, up += "../")
        tries.push_back(up + "richtext/formats/tests/" + folder + "/" + name);
    for (const std::string& path : tries)
        if (std::ifstream(path, std::ios::binary)) return path;
    return std::string();
}

// The bytes of such a file.
inline std::string TestFile(const std::string& folder, const std::string& name) {
    const std::string path = TestFilePath(folder, name);
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
        ADD_FAILURE() << "test file missing: " << folder << "/" << name;
        return std::string();
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of an RTF fixture of the folder (tests/rtf).
inline std::string FixtureFile(const std::string& name) {
    return TestFile("rtf", name);
}

// A golden plain text (tests/golden).
inline std::string GoldenFile(const std::string& name) {
    return TestFile("golden", name);
}

// The lines of a text: split at line ends, tabs and form feeds, trailing
// blanks and no-break spaces dropped, empty lines left out.
inline std::vector<std::string> Lines(const std::u16string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() &&
            std::u16string_view(u"\r\n\t\f\v").find(text[i]) == std::u16string_view::npos)
            continue;
        std::u16string line = text.substr(from, i - from);
        while (!line.empty() && (line.back() == u' ' || line.back() == 0xA0)) line.pop_back();
        if (!line.empty() && line.front() == 0xFEFF) line.erase(0, 1);
        if (!line.empty()) lines.push_back(platform::WideToMultiByte(65001, line));
        from = i + 1;
    }
    return lines;
}

// The text of a document as the comparison with LibreOffice normalises
// it: one line per paragraph (table cells one per line), trailing blanks
// and empty lines dropped.
inline std::string NormalisedText(const std::u16string& text) {
    std::string out;
    for (const std::string& line : Lines(text)) out += line + "\n";
    return out;
}

}  // namespace richtext::formats_dump
