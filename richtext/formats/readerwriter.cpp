// The reader and writer base: option words of format strings, the object
// list and the number map.
#include "richtext/formats/readerwriter.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/document.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Takes a quoted path option ("-imgpath:\"") out of the option text and
// answers the path (up to the next quote or the appended comma). The path
// comes from Original, the same text before lower-casing, so that it keeps
// its letter case: file names are case-sensitive here.
std::string TakePath(std::string& options, std::string& original, const std::string& word) {
    // Works on two texts of equal length, so an offset found in the lower-cased one is used
    // unchanged in the other. This relies on lower-casing keeping the byte count.
    const size_t at = options.find(word);
    if (at == std::string::npos) return std::string();
    const size_t start = at + word.size();
    size_t end = options.find('"', start);
    // Without a closing quote the path runs to the end of the text and takes in every option after
    // it; only the appended comma is left off.
    if (end == std::string::npos) end = options.size() - 1;  // the appended ","
    std::string path = original.substr(start, end - start);
    // With -imgpath:"/Pics",-utf8, the path starts at 10 and its closing quote is at 15, so 16
    // bytes go and ",-utf8," stays. The cut is made in both texts to keep their offsets equal for
    // the next path, and it keeps words inside a path from being matched as options.
    const size_t count = std::min(options.size(), end + 1) - at;
    options.erase(at, count);
    original.erase(at, count);
    return path;
}

}  // namespace

// The null test in the initializer list lets a missing document reach the check in the body
// instead of being dereferenced.
TLettrixReaderWriter::TLettrixReaderWriter(TLXORTFDataCollection* document)
    : Document(document), RTFProps(document ? document->DocumentProps() : nullptr) {
    if (!Document || !RTFProps)
        throw platform::Exception("We neeed a DataCollection and RTFProperties");
    // Both helpers are built from the document or its properties, so they come after the check.
    FCharAttrs = std::make_unique<TLXOStoredCharAttrInterface>(Document);
    FScratchStyle = std::make_unique<TLXOTextStyle>(RTFProps);
    FScratchStyle->SetLayoutFlags(TLXOTextStyle::kTabsLocked);
}

// Defaulted here because deleting the two unique_ptr members needs their complete types, which the
// header only forward-declares.
TLettrixReaderWriter::~TLettrixReaderWriter() = default;

void TLettrixReaderWriter::AddObject(TLXOTextObj* textObject) {
    // Text objects without an object take no index, and an object added twice gets two entries.
    // The pointers are not owned, so the objects must outlive their use through this list.
    if (textObject && textObject->GetObject()) FObjects.push_back(textObject->GetObject());
}

TLXOObject* TLettrixReaderWriter::GetObject(int32_t index) const {
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= ObjectCount()) return nullptr;
    return FObjects[static_cast<size_t>(index)];
}

std::string TLettrixReaderWriter::OptionText(const std::string& optionString) {
    const size_t dash = optionString.find('-');
    if (dash == std::string::npos) return std::string();
    // The comma ends the last word like the others: "HTML-NoImages" becomes "-noimages,", which
    // the word table can match.
    return platform::LowerCase(optionString.substr(dash)) + ",";
}

// The quoted paths are taken out first, then the flag words and the code page are searched in what
// remains. Each word needs its own dash: "HTML-nostyles,noimages" sets only NoStyles.
void TLettrixReaderWriter::SetOptions(const std::string& optionString) {
    std::string text = OptionText(optionString);
    if (text.empty()) return;
    // Cut at the same dash and given the same comma as the lower-cased text, so that TakePath can
    // share offsets between the two.
    std::string original = optionString.substr(optionString.find('-')) + ",";
    // Testing first keeps a path set earlier when the option is absent, since TakePath would
    // answer an empty string.
    if (text.find("-imgpath:\"") != std::string::npos)
        ImagePath = TakePath(text, original, "-imgpath:\"");
    if (text.find("-csspath:\"") != std::string::npos)
        CSSPath = TakePath(text, original, "-csspath:\"");
    const auto has = [&](const char* word) { return text.find(word) != std::string::npos; };
    struct Word {
        const char* text;
        bool TLXOCommonOptions::*flag;
    };
    // The closing comma keeps "-ignorefonts," from matching a longer word that begins the same
    // way. Entries without it match as prefixes, whatever follows them.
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
    // Runs after the table, so it wins over "-nonumstyles," wherever the two stand in the string.
    if (has("-usenumstyles,")) Options.NoNumStyles = false;
    const size_t cp = text.find("-codepage");
    if (cp != std::string::npos) {
        int64_t value = 0;
        // The digits must follow the nine characters of "-codepage" directly: "-codepage1250,"
        // gives 1250. With no digit there the value is 0, and the code page still counts as set.
        for (size_t i = cp + 9; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + (text[i] - '0');
            // Capping at each digit keeps the next multiplication by ten within 64 bits;
            // 99999999999 ends as 2147483647.
            if (value > INT32_MAX) value = INT32_MAX;
        }
        CodePage = static_cast<int32_t>(value);
        CodePageSet = true;
    }
}

void TLettrixReaderWriter::AddNumberMap(int32_t oldNumber, int32_t newNumber) {
    // A repeated old number is not replaced: after (3, 7) and (3, 9), MapNumber(3) still answers
    // 7.
    FNumberMap.push_back({oldNumber, newNumber});
}

int32_t TLettrixReaderWriter::MapNumber(int32_t oldNumber) const {
    for (const TLXOCustomIONumMap& entry : FNumberMap)
        if (entry.OldNumber == oldNumber) return entry.NewNumber;
    // A caller cannot tell an unmapped number from one mapped to itself.
    return oldNumber;
}

}  // namespace richtext
