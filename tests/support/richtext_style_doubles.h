// Small in-memory style sheet, numbering styles and document properties of
// the rich-text model, shared by its tests and its benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/docprops.h"
#include "richtext/model/numbering.h"
#include "richtext/model/stylesheet.h"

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

}  // namespace richtext::testing
