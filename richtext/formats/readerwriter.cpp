// The reader and writer base: option words of format
// strings and the number map.
#include "richtext/formats/readerwriter.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "richtext/model/document.h"

namespace richtext {

namespace {

// Takes a quoted path option ("-imgpath:\"") out of the option text and
// answers the path (up to the next quote or the appended comma).
std::string TakePath(std::string& options, const std::string& word) {
    const size_t at = options.find(word);
    if (at == std::string::npos) return std::string();
    const size_t start = at + word.size();
    size_t end = options.find('"', start);
    if (end == std::string::npos) end = options.size() - 1;  // the appended ","
    std::string path = options.substr(start, end - start);
    options.erase(at, std::min(options.size(), end + 1) - at);
    return path;
}

}  // namespace

TLettrixReaderWriter::TLettrixReaderWriter(TLXORTFDataCollection* document)
    : Document(document), RTFProps(document ? document->DocumentProps() : nullptr) {
    if (!Document || !RTFProps)
        throw platform::Exception("We neeed a DataCollection and RTFProperties");
}

std::string TLettrixReaderWriter::OptionText(const std::string& optionString) {
    const size_t dash = optionString.find('-');
    if (dash == std::string::npos) return std::string();
    return platform::LowerCase(optionString.substr(dash)) + ",";
}

void TLettrixReaderWriter::SetOptions(const std::string& optionString) {
    std::string text = OptionText(optionString);
    if (text.empty()) return;
    if (text.find("-imgpath:\"") != std::string::npos) ImagePath = TakePath(text, "-imgpath:\"");
    if (text.find("-csspath:\"") != std::string::npos) CSSPath = TakePath(text, "-csspath:\"");
    const auto has = [&](const char* word) { return text.find(word) != std::string::npos; };
    struct Word {
        const char* text;
        bool TLXOCommonOptions::*flag;
    };
    static const Word kWords[] = {
        {"-listimages,", &TLXOCommonOptions::ListImages},
        {"-onlybody,", &TLXOCommonOptions::OnlyBody},
        {"-nocompression,", &TLXOCommonOptions::NoCompression},
        {"-writeheaderfooter,", &TLXOCommonOptions::WriteHeaderFooter},
        {"-inheritparattr,", &TLXOCommonOptions::InheritParAttr},
        {"-ignorefonts,", &TLXOCommonOptions::IgnoreFonts},
        {"-clipboardoperation,", &TLXOCommonOptions::ClipboardOperation},
        {"-ignorefontsize,", &TLXOCommonOptions::IgnoreFontSize},
        {"-nostyles,", &TLXOCommonOptions::NoStyles},
        {"-nonumstyles,", &TLXOCommonOptions::NoNumStyles},
        {"-noimages,", &TLXOCommonOptions::NoImages},
        {"-basetext,", &TLXOCommonOptions::BaseText},
        {"-nomergefields,", &TLXOCommonOptions::NoMergeFields},
        {"-nohyperlinks,", &TLXOCommonOptions::NoHyperlinks},
        {"-nobookmarks,", &TLXOCommonOptions::NoBookmarks},
        {"-novariables,", &TLXOCommonOptions::NoVariables},
        {"-nobinary,", &TLXOCommonOptions::NoBinary},
        {"-nopageinfo,", &TLXOCommonOptions::NoPageInfo},
        {"-nopagebreaks,", &TLXOCommonOptions::NoPageBreaks},
        {"-nodefaultfont,", &TLXOCommonOptions::NoDefaultFont},
        {"-ignorekeepn,", &TLXOCommonOptions::IgnoreKeepN},
        {"-ignorecollapsedpar,", &TLXOCommonOptions::IgnoreCollapsedPar},
        {"-alwaysembed,", &TLXOCommonOptions::AlwaysEmbed},
        {"-dontaddrtfvariables", &TLXOCommonOptions::DontAddRTFVariables},
        {"-nostarttags", &TLXOCommonOptions::NoStartTags},
        {"-noafsprotected", &TLXOCommonOptions::NoAfsProtected},
        {"-utf8", &TLXOCommonOptions::UTF8},
        {"-dontnesttable,", &TLXOCommonOptions::DontNestTable},
    };
    for (const Word& w : kWords)
        if (has(w.text)) Options.*w.flag = true;
    if (has("-usenumstyles,")) Options.NoNumStyles = false;
    const size_t cp = text.find("-codepage");
    if (cp != std::string::npos) {
        int64_t value = 0;
        for (size_t i = cp + 9; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + (text[i] - '0');
            if (value > INT32_MAX) value = INT32_MAX;
        }
        CodePage = static_cast<int32_t>(value);
        CodePageSet = true;
    }
}

void TLettrixReaderWriter::AddNumberMap(int32_t oldNumber, int32_t newNumber) {
    FNumberMap.emplace_back(oldNumber, newNumber);
}

int32_t TLettrixReaderWriter::MapNumber(int32_t oldNumber) const {
    for (const auto& entry : FNumberMap)
        if (entry.first == oldNumber) return entry.second;
    return oldNumber;
}

bool TLXOCustomTextWriter::Write(platform::TStream& stream, TLXORTFDataBlock* block, int32_t endPos,
                                 int32_t startPos, TParagraph* endPar, TParagraph* startPar) {
    OnlyPart = true;
    StartPar = startPar;
    StartPos = startPos;
    EndPar = endPar;
    EndPos = endPos;
    return Write(stream, block);
}

}  // namespace richtext
