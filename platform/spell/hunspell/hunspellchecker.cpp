// The spell-check service over Hunspell: words in a Windows code page are
// converted to the dictionary's encoding and judged by Hunspell.
#include <cstdio>
#include <hunspell/hunspell.hxx>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spell/dictfiles.h"
#include "platform/spell/spell.h"
#include "platform/system/codepage.h"

namespace platform {

namespace {

using spellfiles::Readable;

// The code page of a dictionary encoding as Hunspell names it ("UTF-8",
// "ISO8859-1", "microsoft-cp1251"); 0 for one the conversions lack.
uint32_t CodePageOfEncoding(const std::string& name) {
    // Encoding names are compared in upper case and without '-' and '_', so "iso-8859-1" and
    // "ISO8859-1" both become "ISO88591". The letters are raised by hand, which keeps the result
    // independent of the locale.
    std::string n;
    for (char c : name) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 'a' && b <= 'z')
            n += static_cast<char>(b - 32);
        else if (b != '-' && b != '_')
            n += c;
    }
    uint32_t cp = 0;
    // Reads the rest of n, starting at from, as a decimal number. An empty rest, more than four
    // characters or a non-digit makes it fail, so value cannot overflow. "ISO88591" read from 7
    // gives 1; "MICROSOFTCP1251" read from 11 gives 1251.
    auto number = [&n](size_t from, uint32_t& value) {
        if (from >= n.size() || n.size() - from > 4) return false;
        value = 0;
        for (size_t i = from; i < n.size(); ++i) {
            const auto d = static_cast<uint8_t>(n[i]);
            if (d < '0' || d > '9') return false;
            value = value * 10 + (d - '0');
        }
        return true;
    };
    uint32_t v = 0;
    if (n == "UTF8")
        cp = CP_UTF8;
    else if (n.rfind("ISO8859", 0) == 0 && number(7, v) && v >= 1 && v <= 15)
        cp = 28590 + v;
    else if (n.rfind("MICROSOFTCP", 0) == 0 && number(11, v))
        cp = v;
    else if (n.rfind("CP", 0) == 0 && number(2, v))
        cp = v;
    // A well-formed number may still name no code page that can be converted; it ends as 0 like an
    // unknown name.
    return cp != 0 && IsValidCodePage(cp) ? cp : 0;
}

class THunspellChecker : public TSpellChecker {
  public:
    // A failed load does not throw here: it leaves FHunspell empty and the reason in FMessage, and
    // the other methods test FHunspell before they use it.
    THunspellChecker(const std::string& affPath, const std::string& dicPath, uint32_t codePage)
        : FCodePage(ResolveCodePage(codePage)) {
        // Checked beforehand because Hunspell's constructor does not report a file it cannot open.
        if (!Readable(affPath) || !Readable(dicPath)) {
            FMessage = "Spell checking is off: the dictionary " + dicPath + " was not found";
            return;
        }
        FHunspell = std::make_unique<Hunspell>(affPath.c_str(), dicPath.c_str());
        // The encoding is known only once Hunspell has read the files, so the dictionary is loaded
        // first and dropped again if its words could not be converted. A loaded checker therefore
        // has a non-zero FDictCodePage.
        const std::string encoding = FHunspell->get_dict_encoding();
        FDictCodePage = CodePageOfEncoding(encoding);
        if (FDictCodePage == 0) {
            FHunspell.reset();
            FMessage = "Spell checking is off: the dictionary " + dicPath +
                       " uses the unsupported encoding " + encoding;
        }
    }

    bool Ready() const override { return FHunspell != nullptr; }
    const std::string& Message() const override { return FMessage; }

    bool IsWordAcceptable(const std::string& word) override {
        if (!FHunspell || word.empty()) return true;
        std::string converted;
        // A word that cannot be written in the dictionary's encoding cannot be in it, so it counts
        // as misspelled without asking Hunspell.
        if (!ToDictionary(word, converted)) return false;
        return FHunspell->spell(converted);
    }

    std::vector<std::string> Suggest(const std::string& word) override {
        std::vector<std::string> out;
        std::string converted;
        // Hunspell's suggestion search grows fast with the word's length.
        if (!FHunspell || word.empty() || word.size() > kLongestSuggested ||
            !ToDictionary(word, converted))
            return out;
        // Hunspell's order is kept. A suggestion with a character the caller's code page lacks is
        // left out, since a '?' in its place would offer a wrong spelling.
        for (const std::string& s : FHunspell->suggest(converted)) {
            const std::u16string wide = MultiByteToWide(FDictCodePage, s);
            bool lost = false;
            std::string back = WideToMultiByte(FCodePage, wide, '?', &lost);
            if (!lost && !back.empty()) out.push_back(std::move(back));
        }
        return out;
    }

    void AddWord(const std::string& word) override {
        std::string converted;
        // A word that cannot be converted is passed over silently, and the caller gets no sign of
        // it.
        if (FHunspell && !word.empty() && ToDictionary(word, converted)) FHunspell->add(converted);
    }

  private:
    static constexpr size_t kLongestSuggested = 100;

    // Word in the dictionary's encoding; false when it holds a character
    // the dictionary cannot write (no word of it) or a NUL (Hunspell reads
    // C strings).
    bool ToDictionary(const std::string& word, std::string& converted) const {
        // With equal code pages the bytes are passed on as they are, which spares two conversions
        // for each word.
        if (FDictCodePage == FCodePage) {
            converted = word;
        } else {
            const std::u16string wide = MultiByteToWide(FCodePage, word);
            bool lost = false;
            converted = WideToMultiByte(FDictCodePage, wide, '?', &lost);
            // U+FFFD stands for bytes that did not decode. It needs its own test because UTF-8 can
            // write it, so lost would stay false.
            if (lost || wide.find(u'\xFFFD') != std::u16string::npos) return false;
        }
        return converted.find('\0') == std::string::npos;
    }

    uint32_t FCodePage;
    uint32_t FDictCodePage = 0;
    std::unique_ptr<Hunspell> FHunspell;
    std::string FMessage;
};

}  // namespace

// The result is not null even when loading failed; callers learn of that through Ready and
// Message.
std::unique_ptr<TSpellChecker> CreateSpellChecker(const std::string& affPath,
                                                  const std::string& dicPath, uint32_t codePage) {
    return std::make_unique<THunspellChecker>(affPath, dicPath, codePage);
}

std::unique_ptr<TSpellChecker> CreateSpellCheckerForLanguage(const std::string& language,
                                                             uint32_t codePage) {
    static const char* const kFolders[] = {"/usr/share/hunspell", "/usr/share/myspell"};
    // A text that is not a plain name is not joined to a folder, so it cannot lead out of the
    // dictionary folders.
    if (!spellfiles::IsLanguageName(language)) return CreateSpellChecker("", language, codePage);
    for (const char* folder : kFolders) {
        // The first folder holding both files wins: for "en_US", /usr/share/hunspell/en_US.aff and
        // .dic come before the pair in /usr/share/myspell.
        const std::string base = std::string(folder) + "/" + language;
        if (Readable(base + ".aff") && Readable(base + ".dic"))
            return CreateSpellChecker(base + ".aff", base + ".dic", codePage);
    }
    // Neither folder has the pair, so the first one's paths are passed on to give the checker a
    // file name for its message.
    return CreateSpellChecker(std::string(kFolders[0]) + "/" + language + ".aff",
                              std::string(kFolders[0]) + "/" + language + ".dic", codePage);
}

}  // namespace platform
