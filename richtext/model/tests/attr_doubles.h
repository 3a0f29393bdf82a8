// Small in-memory document properties, style sheet, numbering styles and
// document for the attribute holder and attribute table tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace richtext::testing {

inline const platform::TCollectionItemClass& AbstractItemClass() {
    static const platform::TCollectionItemClass kClass("TCollectionItem", nullptr, nullptr);
    return kClass;
}

// Text blocks made by the test document's Add (the paragraph tree tests
// walk blocks in collection order).
inline const platform::TCollectionItemClass& BlockItemClass() {
    static const platform::TCollectionItemClass kClass(
        "TLXORTFDataBlock", nullptr, [](platform::TCollection* c) -> std::unique_ptr<platform::TCollectionItem> {
            return std::make_unique<TLXORTFDataBlock>(static_cast<TLXORTFDataCollection*>(c));
        });
    return kClass;
}

// A style with a number and its own holder.
class TTestStyle : public TLXORTFNumberingStyle {
public:
    TTestStyle(int32_t id, TLXORTFProps* props) : TLXORTFNumberingStyle(nullptr) {
        FID = id;
        FTextStyle = std::make_unique<TLXOTextStyle>(props);
    }
};

// Styles by number; CheckStyleChain walks base references and answers 2 for
// a circle.
class TTestStyleSheet : public TLXORTFNumberStyleCollection {
public:
    TTestStyleSheet() : TLXORTFNumberStyleCollection(AbstractItemClass()) {}

    TTestStyle& Add(int32_t id, TLXORTFProps* props, const std::string& name = std::string()) {
        Styles.push_back(std::make_unique<TTestStyle>(id, props));
        Styles.back()->TextStyle()->SetName(name);
        return *Styles.back();
    }
    TLXOTextStyle* Style(int32_t id) { return GetTextStyle(id); }

    TLXOTextStyle* GetTextStyle(int32_t id) override {
        TLXORTFStyleElement* s = FindByID(id);
        return s ? s->TextStyle() : nullptr;
    }
    TLXORTFStyleElement* FindByID(int32_t id) override {
        for (auto& s : Styles)
            if (s->ID() == id) return s.get();
        return nullptr;
    }
    std::string GetStyleName(int32_t id) override {
        TLXOTextStyle* ts = GetTextStyle(id);
        return ts ? ts->GetName() : std::string();
    }
    int32_t FindIDByTextStyle(const TLXOTextStyle* holder) override {
        for (auto& s : Styles)
            if (s->TextStyle() == holder) return s->ID();
        return 0;
    }
    TLXORTFStyleElement* FindStyle(const std::string& name, const std::string& element, uint32_t) override {
        LastElement = element;
        for (auto& s : Styles)
            if (platform::SameText(s->TextStyle()->GetName(), name)) return s.get();
        return nullptr;
    }
    int32_t CheckStyleChain(const TLXOTextStyle* holder, int32_t id) override {
        if (id == 0) return 0;
        TLXORTFStyleElement* s = FindByID(id);
        if (!s) return 1;
        std::vector<TLXORTFStyleElement*> passed;
        while (s) {
            if (s->TextStyle() == holder) return 2;
            for (auto* p : passed)
                if (p == s) return 2;
            passed.push_back(s);
            s = FindByID(s->TextStyle()->StyleID());
        }
        return 0;
    }
    // The numbering style named by the holder's NumberStyle, with its own
    // NumberLevel.
    TLXORTFNumberingStyle* NumberStyleOf(TLXOTextStyle* holder, int32_t& level, bool& noNumber) override {
        level = holder->GetAttr(32, 0);
        noNumber = false;
        const int32_t ref = holder->GetAttr(31, 0);
        return ref > 0 ? static_cast<TTestStyle*>(FindByID(ref)) : nullptr;
    }

    std::vector<std::unique_ptr<TTestStyle>> Styles;
    std::string LastElement = "(none)";
};

class TTestSection : public TTextHeader {
public:
    int32_t PageWidth() const override { return Width; }
    int32_t LeftMargin() const override { return Left; }
    int32_t RightMargin() const override { return Right; }
    int32_t DefaultTabstop() const override { return Tab; }
    int32_t Width = 12240;
    int32_t Left = 1880;
    int32_t Right = 1880;
    int32_t Tab = 720;
};

struct TUndoCall {
    platform::TPersistent* Element;
    int32_t Kind;
};

class TTestDocument : public TLXORTFDataCollection {
public:
    TTestDocument() : TLXORTFDataCollection(BlockItemClass()) {}
    void AddUndo(platform::TPersistent* element, int32_t kind, int32_t, platform::TObject*, bool) override {
        UndoCalls.push_back({element, kind});
    }
    TTextHeader* Header() const override { return const_cast<TTestSection*>(&HeaderSetup); }
    int32_t SectionCount() const override { return static_cast<int32_t>(Sections.size()); }
    TLXORTFSectionProps* GetSectionProperty(int32_t index) const override { return Sections[static_cast<size_t>(index)]; }
    bool OutlineMode() const override { return Outline; }
    bool IgnoreNumberingStyles() const override { return IgnoreNumbering; }
    TLXORTFProps* DocumentProps() const override { return PropsObj; }
    TLXORTFDataCursor* Cursor() const override { return CursorObj; }
    bool RecordsUndo() const override { return Undo; }
    bool HasFormatOption(TLXOFormatOption option) const override { return Options.count(option) != 0; }
    int32_t TagNameIndex(const std::string& name, bool add) override {
        for (size_t i = 0; i < TagNames.size(); ++i)
            if (platform::SameText(TagNames[i], name)) return static_cast<int32_t>(i) + 1;
        if (!add) return 0;
        TagNames.push_back(name);
        return static_cast<int32_t>(TagNames.size());
    }
    std::string TagNameAt(int32_t index) const override {
        return index >= 1 && index <= static_cast<int32_t>(TagNames.size()) ? TagNames[static_cast<size_t>(index) - 1]
                                                                              : std::string();
    }
    void AddDeletedObject(TLXOTextObj* obj) override { DeletedObjects.push_back(obj); }
    void GetDefaultCharEntry(TLXOCharAttrEntry& entry) const override { entry = DefaultEntry; }
    TLXORTFSectionProps* GetSectionByID(uint32_t id) const override {
        auto it = SectionsByID.find(id);
        return it == SectionsByID.end() ? nullptr : it->second;
    }
    TLXORTFSectionProps* NewSection(uint32_t& id) override {
        OwnSections.push_back(std::make_unique<TTestSection>());
        TTestSection& section = *OwnSections.back();
        section.Width = HeaderSetup.Width;
        section.Left = HeaderSetup.Left;
        section.Right = HeaderSetup.Right;
        section.Tab = HeaderSetup.Tab;
        id = ++LastSectionID;
        SectionsByID[id] = OwnSections.back().get();
        return OwnSections.back().get();
    }
    TLXORTFEngineBasis* FormatEngine() const override { return Engine; }
    void ReformatBlock(TLXORTFDataBlock* block) override { ReformattedBlocks.push_back(block); }
    int32_t BlockPageCount(const TLXORTFDataBlock*) const override { return static_cast<int32_t>(Pages.size()); }
    bool PageHoldsLine(const TLXORTFDataBlock*, int32_t page, const TParagraph* par, int32_t line) const override {
        if (page < 0 || page >= static_cast<int32_t>(Pages.size())) return false;
        for (const auto& entry : Pages[static_cast<size_t>(page)])
            if (entry.first == par && entry.second == line) return true;
        return false;
    }
    int32_t UpdateCount() const override { return Updates; }
    int32_t CharLimit() const override { return Limit; }

    std::vector<TUndoCall> UndoCalls;
    TTestSection HeaderSetup;
    std::vector<TLXORTFSectionProps*> Sections;
    bool Outline = false;
    bool IgnoreNumbering = false;
    TLXORTFProps* PropsObj = nullptr;
    TLXORTFDataCursor* CursorObj = nullptr;
    bool Undo = false;
    std::set<TLXOFormatOption> Options;
    std::vector<std::string> TagNames;
    std::vector<TLXOTextObj*> DeletedObjects;
    TLXOCharAttrEntry DefaultEntry;
    std::map<uint32_t, TLXORTFSectionProps*> SectionsByID;
    std::vector<std::unique_ptr<TTestSection>> OwnSections;
    uint32_t LastSectionID = 100;
    TLXORTFEngineBasis* Engine = nullptr;
    std::vector<TLXORTFDataBlock*> ReformattedBlocks;
    // Per page the (paragraph, line) entries placed on it.
    std::vector<std::vector<std::pair<const TParagraph*, int32_t>>> Pages;
    int32_t Updates = 0;
    int32_t Limit = 0;
};

// Fonts, a growing palette and a string table in vectors.
class TTestProps : public TLXORTFProps {
public:
    TTestProps() {
        static const platform::TColor kBuiltIn[16] = {0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x00FFFF, 0xFF00FF,
                                                      0x800080, 0x000080, 0x00FF00, 0xFFFF00, 0x808000, 0x800000,
                                                      0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000};
        Palette.assign(kBuiltIn, kBuiltIn + 16);
        Fonts.push_back("Arial");
        Strings.push_back(u"");
    }
    int32_t GetFontNr(const std::string& name) override {
        if (name.empty() || name == "-") return -1;
        for (size_t i = 0; i < Fonts.size(); ++i)
            if (platform::SameText(Fonts[i], name)) return static_cast<int32_t>(i);
        Fonts.push_back(name);
        return static_cast<int32_t>(Fonts.size()) - 1;
    }
    std::string GetFontName(int32_t index) const override {
        return index >= 0 && index < static_cast<int32_t>(Fonts.size()) ? Fonts[static_cast<size_t>(index)] : "";
    }
    platform::TColor GetColor(int32_t index) const override {
        return index >= 0 && index < static_cast<int32_t>(Palette.size()) ? Palette[static_cast<size_t>(index)]
                                                                           : 0x1FFFFFFF;
    }
    int32_t GetColorNr(platform::TColor color) override {
        if (color == 0) return 0;
        for (size_t i = 1; i < Palette.size(); ++i)
            if (Palette[i] == color) return static_cast<int32_t>(i);
        Palette.push_back(color);
        return static_cast<int32_t>(Palette.size()) - 1;
    }
    int32_t AddString(const std::u16string& text) override {
        for (size_t i = 0; i < Strings.size(); ++i)
            if (Strings[i] == text) return static_cast<int32_t>(i);
        Strings.push_back(text);
        return static_cast<int32_t>(Strings.size()) - 1;
    }
    std::u16string GetString(int32_t index) const override {
        return index >= 1 && index < static_cast<int32_t>(Strings.size()) ? Strings[static_cast<size_t>(index)]
                                                                            : u"";
    }
    TLXORTFStyleCollection* StyleSheet() const override { return Sheet; }
    TLXORTFNumberStyleCollection* NumberStyles() const override { return Numbering; }
    int32_t DocumentCount() const override { return static_cast<int32_t>(Docs.size()); }
    TLXORTFDataCollection* Documents(int32_t index) const override { return Docs[static_cast<size_t>(index)]; }
    int32_t ResolutionX() const override { return Resolution; }
    int32_t ResolutionY() const override { return Resolution; }
    bool RunsWithoutCharAttrs() const override { return NoCharAttrs; }

    std::vector<std::string> Fonts;
    std::vector<platform::TColor> Palette;
    std::vector<std::u16string> Strings;
    TTestStyleSheet* Sheet = nullptr;
    TTestStyleSheet* Numbering = nullptr;
    std::vector<TLXORTFDataCollection*> Docs;
    int32_t Resolution = 96;
    bool NoCharAttrs = false;
};

// A holder that belongs to a text block, as a paragraph does.
class TTestParagraph : public TLXOTextStyle {
public:
    TTestParagraph(TLXORTFProps* props, TLXORTFDataBlock* block) : TLXOTextStyle(props) { FOwner = block; }

protected:
    std::string StyleLookupElement() const override { return "p"; }
};

}  // namespace richtext::testing
