// Small in-memory style sheet and numbering styles, and the parts of the
// document and document properties that later work answers, for model tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/formats/readerwriter.h"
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
    TLXORTFStyleElement* FindStyle(const std::string& name, const std::string& element,
                                   uint32_t) override {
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
    int32_t DefaultStyleID() override { return DefaultID; }
    TLXORTFStyleElement* AddStyle(const std::string& name, uint32_t usedBy) override {
        if (!name.empty())
            if (TLXORTFStyleElement* found = FindStyle(name, std::string(), usedBy)) return found;
        int32_t id = 100;
        for (auto& s : Styles) id = std::max(id, s->ID());
        return &Add(id + 1, Props, name);
    }
    // The numbering style named by the holder's NumberStyle, with its own
    // NumberLevel.
    TLXORTFNumberingStyle* NumberStyleOf(TLXOTextStyle* holder, int32_t& level,
                                         bool& noNumber) override {
        level = holder->GetAttr(32, 0);
        noNumber = false;
        const int32_t ref = holder->GetAttr(31, 0);
        return ref > 0 ? static_cast<TTestStyle*>(FindByID(ref)) : nullptr;
    }

    std::vector<std::unique_ptr<TTestStyle>> Styles;
    std::string LastElement = "(none)";
    int32_t DefaultID = -1;
    // The properties styles made by AddStyle use.
    TLXORTFProps* Props = nullptr;
};

struct TUndoCall {
    platform::TPersistent* Element;
    int32_t Kind;
};

// The document members that undo, the cursor, the attribute interfaces,
// layout and the reader and writer choice answer in the full system.
class TTestDocument : public TLXORTFDataCollection {
  public:
    void AddUndo(platform::TPersistent* element, int32_t kind, int32_t, platform::TObject*,
                 bool) override {
        UndoCalls.push_back({element, kind});
    }
    bool IgnoreNumberingStyles() const override { return IgnoreNumbering; }
    TLXORTFDataCursor* Cursor() const override { return CursorObj; }
    bool RecordsUndo() const override { return Undo; }
    void AddDeletedObject(TLXOTextObj* obj) override { DeletedObjects.push_back(obj); }
    void GetDefaultCharEntry(TLXOCharAttrEntry& entry) const override { entry = DefaultEntry; }
    void ReformatBlock(TLXORTFDataBlock* block) override { ReformattedBlocks.push_back(block); }
    int32_t BlockPageCount(const TLXORTFDataBlock*) const override {
        return static_cast<int32_t>(Pages.size());
    }
    bool PageHoldsLine(const TLXORTFDataBlock*, int32_t page, const TParagraph* par,
                       int32_t line) const override {
        if (page < 0 || page >= static_cast<int32_t>(Pages.size())) return false;
        for (const auto& entry : Pages[static_cast<size_t>(page)])
            if (entry.first == par && entry.second == line) return true;
        return false;
    }
    int32_t CharLimit() const override { return Limit; }
    // The first registered reader; the writer registered under the format
    // name, or under the extension (without ".") for "AUTO", "RTF" without.
    const TLettrixReaderWriterClass* SelectReader(platform::TStream*, const std::string&,
                                                  const std::string&) override {
        return Readers.empty() ? nullptr : Readers.front();
    }
    const TLettrixReaderWriterClass* SelectWriter(const std::string& formatString,
                                                  const std::string& extension) override {
        std::string name = formatString;
        if (platform::SameText(name, "AUTO"))
            name = extension.empty() ? std::string("RTF") : extension;
        if (!name.empty() && name[0] == '.') name.erase(0, 1);
        for (const auto& entry : Writers)
            if (platform::SameText(entry.first, name)) return entry.second;
        return nullptr;
    }
    TLXORTFDataBlock* ReadBlock(platform::TStream& stream, TLXOCustomTextReader& reader,
                                bool newBlock) override {
        reader.CreateNewBlock = newBlock;
        return reader.Parse(stream);
    }

    std::vector<TUndoCall> UndoCalls;
    bool IgnoreNumbering = false;
    TLXORTFDataCursor* CursorObj = nullptr;
    bool Undo = false;
    std::vector<TLXOTextObj*> DeletedObjects;
    TLXOCharAttrEntry DefaultEntry;
    std::vector<TLXORTFDataBlock*> ReformattedBlocks;
    // Per page the (paragraph, line) entries placed on it.
    std::vector<std::vector<std::pair<const TParagraph*, int32_t>>> Pages;
    int32_t Limit = 0;
    std::vector<const TLettrixReaderWriterClass*> Readers;
    std::vector<std::pair<std::string, const TLettrixReaderWriterClass*>> Writers;
};

// The style sheet, numbering styles and the character-word switch that
// style sheets and numbering answer in the full system.
class TTestProps : public TLXORTFProps {
  public:
    TLXORTFStyleCollection* StyleSheet() const override { return Sheet; }
    TLXORTFNumberStyleCollection* NumberStyles() const override { return Numbering; }
    bool RunsWithoutCharAttrs() const override { return NoCharAttrs; }

    TTestStyleSheet* Sheet = nullptr;
    TTestStyleSheet* Numbering = nullptr;
    bool NoCharAttrs = false;
};

// A holder that belongs to a text block, as a paragraph does.
class TTestParagraph : public TLXOTextStyle {
  public:
    TTestParagraph(TLXORTFProps* props, TLXORTFDataBlock* block) : TLXOTextStyle(props) {
        FOwner = block;
    }

  protected:
    std::string StyleLookupElement() const override { return "p"; }
};

}  // namespace richtext::testing
