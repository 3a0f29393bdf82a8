// The thesaurus service over MyThes: words in a Windows code page converted
// to the thesaurus' encoding, meanings and synonyms converted back.
#include <cstdio>
// MyThes' header uses FILE without including its declaration.
#include <mythes.hxx>
#include <string>
#include <vector>

#include "platform/spell/dictfiles.h"
#include "platform/spell/thesaurus.h"
#include "platform/system/casemap.h"
#include "platform/system/codepage.h"

namespace platform {

namespace {

using spellfiles::Readable;

// "fast (similar term)" -> "fast".
std::string WithoutNote(std::string word) {
    // The last " (" is searched, so just the final note goes: "fast (a) (similar term)" becomes
    // "fast (a)". A word that does not end in ')' stays whole, and one made of nothing but a note
    // after a space becomes empty.
    const size_t open = word.rfind(" (");
    if (open != std::string::npos && !word.empty() && word.back() == ')') word.resize(open);
    return word;
}

class TMyThesThesaurus : public TThesaurusData {
  public:
    TMyThesThesaurus(const std::string& idxPath, const std::string& datPath, uint32_t codePage)
        : FCodePage(ResolveCodePage(codePage)) {
        if (!Readable(idxPath) || !Readable(datPath)) {
            FMessage = "The thesaurus " + datPath + " was not found";
            return;
        }
        // The encoding is read from the opened thesaurus. If it is not one of the names below,
        // FThes is dropped again, so an open thesaurus has a non-zero FThesCodePage.
        FThes = std::make_unique<MyThes>(idxPath.c_str(), datPath.c_str());
        const char* encoding = FThes->get_th_encoding();
        const std::string name = encoding ? encoding : "";
        if (name == "UTF-8" || name == "utf-8")
            FThesCodePage = CP_UTF8;
        else if (name == "ISO8859-1")
            FThesCodePage = 28591;
        else {
            FThes.reset();
            FMessage = "The thesaurus " + datPath + " uses the unsupported encoding " + name;
        }
    }

    bool Ready() const override { return FThes != nullptr; }
    const std::string& Message() const override { return FMessage; }

    std::vector<TThesaurusMeaning> Lookup(const std::string& word) override {
        std::vector<TThesaurusMeaning> out;
        // This length test covers the word as given; Find repeats it on the converted key, which
        // can be longer.
        if (!FThes || word.empty() || word.size() >= kLongestWord) return out;
        const std::u16string wide = MultiByteToWide(FCodePage, word);
        // The key is handed to MyThes as a C string, which a NUL inside the word would cut short.
        if (wide.find(u'\0') != std::u16string::npos) return out;
        out = Find(wide);
        // The word is tried as written first, so an entry with capitals is found under its own
        // spelling. Then "Fast" at the start of a sentence is tried as "fast"; the search is not
        // repeated when lowering changes nothing.
        if (out.empty()) {
            const std::u16string lower = WideLowerCase(wide);
            if (lower != wide) out = Find(lower);
        }
        return out;
    }

  private:
    // MyThes copies a word into a buffer of this size.
    static constexpr size_t kLongestWord = 200;

    // Looks up one exact spelling. An empty result stands for a word that cannot be converted, one
    // too long and one not found alike.
    std::vector<TThesaurusMeaning> Find(const std::u16string& wide) {
        std::vector<TThesaurusMeaning> out;
        bool lost = false;
        const std::string key = WideToMultiByte(FThesCodePage, wide, '?', &lost);
        // An accented letter of one byte in the caller's code page takes two in UTF-8, so 150 of
        // them pass the test in Lookup but make a key of 300 bytes and stop here.
        if (lost || key.empty() || key.size() >= kLongestWord) return out;
        mentry* meanings = nullptr;
        const int count = FThes->Lookup(key.c_str(), static_cast<int>(key.size()), &meanings);
        for (int i = 0; i < count; ++i) {
            TThesaurusMeaning m;
            // Back makes converted copies of MyThes' strings, so the result stays valid after the
            // clean-up below.
            m.Definition = Back(meanings[i].defn ? meanings[i].defn : "");
            for (int j = 0; j < meanings[i].count; ++j) {
                std::string synonym = WithoutNote(Back(meanings[i].psyns[j]));
                // A synonym that consisted of a note alone is empty by now and is left out.
                if (!synonym.empty()) m.Synonyms.push_back(std::move(synonym));
            }
            out.push_back(std::move(m));
        }
        // The meanings were allocated by MyThes and must go back to it with the same count.
        if (meanings) FThes->CleanUpAfterLookup(&meanings, count);
        return out;
    }
    // The reverse of the conversion in Find: from the thesaurus' encoding through UTF-16 to the
    // caller's code page.
    std::string Back(const char* text) const {
        return WideToMultiByte(FCodePage, MultiByteToWide(FThesCodePage, text));
    }

    uint32_t FCodePage;
    uint32_t FThesCodePage = 0;
    std::unique_ptr<MyThes> FThes;
    std::string FMessage;
};

}  // namespace

std::unique_ptr<TThesaurusData> CreateThesaurus(const std::string& idxPath,
                                                const std::string& datPath, uint32_t codePage) {
    return std::make_unique<TMyThesThesaurus>(idxPath, datPath, codePage);
}

std::unique_ptr<TThesaurusData> CreateThesaurusForLanguage(const std::string& language,
                                                           uint32_t codePage) {
    // As with the dictionaries, a text that is not a plain name is not built into a path.
    if (!spellfiles::IsLanguageName(language)) return CreateThesaurus("", language, codePage);
    // "en_US" gives /usr/share/mythes/th_en_US_v2.idx and .dat. Whether they exist is left to the
    // constructor, whose message names the .dat file.
    const std::string base = "/usr/share/mythes/th_" + language + "_v2";
    return CreateThesaurus(base + ".idx", base + ".dat", codePage);
}

}  // namespace platform
