// Style sheets and numbering styles whose styles take the numbers a test
// gives them, and document properties that can answer them, shared by the
// rich-text model's tests and its benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "richtext/model/docprops.h"
#include "richtext/model/numbering.h"
#include "richtext/model/stylesheet.h"

namespace richtext::testing {

// A paragraph style sheet; Add makes a style with a chosen number for all
// users, after which AddStyle numbers on from the highest.
class TTestStyleSheet : public TLXORTFStyleCollection {
  public:
    TTestStyleSheet() : TLXORTFStyleCollection(nullptr, TLXORTFStyleElement::ElementClass()) {}

    TLXORTFStyleElement& Add(int32_t id, TLXORTFProps* props,
                             const std::string& name = std::string()) {
        FProps = props;
        TLXORTFStyleElement* style = AppendStyle(id);
        SetElementUsedBy(style, kAnyUser);
        style->SetName(name);
        FLastID = std::max(FLastID, id);
        return *style;
    }
    TLXOTextStyle* Style(int32_t id) { return GetTextStyle(id); }
    // The properties the holders of later styles use.
    void SetProps(TLXORTFProps* props) { FProps = props; }
};

// Numbering styles with chosen numbers.
class TTestNumbering : public TLXORTFNumberStyleCollection {
  public:
    TTestNumbering() : TLXORTFNumberStyleCollection(nullptr) {}

    TLXORTFNumberingStyle& Add(int32_t id, TLXORTFProps* props) {
        FProps = props;
        return *FindOrCreateByID(id);
    }
};

// Properties answering a test's style sheet and numbering styles when they
// are given, else their own. They measure at the screen resolution (96 dots
// per inch), which the model tests' numbers are written for.
class TTestProps : public TLXORTFProps {
  public:
    TTestProps() { SetResolutionMode(true); }
    TLXORTFStyleCollection* StyleSheet() const override {
        return Sheet ? Sheet : TLXORTFProps::StyleSheet();
    }
    TLXORTFNumberStyleCollection* NumberStyles() const override {
        return Numbering ? Numbering : TLXORTFProps::NumberStyles();
    }
    bool RunsWithoutCharAttrs() const override { return NoCharAttrs; }

    TLXORTFStyleCollection* Sheet = nullptr;
    TLXORTFNumberStyleCollection* Numbering = nullptr;
    bool NoCharAttrs = false;
};

}  // namespace richtext::testing
