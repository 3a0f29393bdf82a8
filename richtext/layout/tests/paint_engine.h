// The painting engine as the layout tests drive it: its own document on the
// fixed-metric backend at 600 dots per inch, entries written as (code, value)
// pairs, and a test engine that counts the measuring lock, answers object
// sizes as they are, and can be made to raise from its hooks.
#pragma once

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

#include "richtext/layout/enginepaint.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext::testing {

// The entry with the given slots; style bits (TOneWrtStyle numbers) are
// decided and switched on.
inline TLXOCharAttrEntry Entry(std::initializer_list<std::pair<int32_t, int32_t>> Slots,
                               std::initializer_list<int32_t> styleBits = {}) {
    TLXOCharAttrEntry e;
    for (const auto& [c, v] : Slots) e.SetSlot(c, static_cast<uint16_t>(v));
    uint16_t bits = 0;
    for (int32_t b : styleBits) bits = static_cast<uint16_t>(bits | (1u << b));
    if (bits) {
        e.SetSlot(AttrCode::CharStyleMask, bits);
        e.SetSlot(AttrCode::CharStyleON, bits);
    }
    return e;
}

class TTestPaintEngine : public TLXORTFEnginePaint {
  public:
    TTestPaintEngine() : TLXORTFEnginePaint(nullptr) {}
    void EnterMeasureLock() override {
        TLXORTFEnginePaint::EnterMeasureLock();
        ++Enters;
        ++Depth;
    }
    void LeaveMeasureLock() override {
        --Depth;
        TLXORTFEnginePaint::LeaveMeasureLock();
    }
    // Object sizes come back unchanged (or as ObjectWidth/ObjectHeight when
    // set), with ObjectText; RaiseInObjectText raises instead. With
    // RealObjectTexts the engine's own field texts answer.
    std::u16string GetTextObjText(TLXOTextObj* obj, TParagraph* par, int32_t& width,
                                  int32_t& height) override {
        ++ObjectTextCalls;
        if (RealObjectTexts) return TLXORTFEnginePaint::GetTextObjText(obj, par, width, height);
        if (RaiseInObjectText) throw std::runtime_error("object text");
        if (ObjectWidth != INT32_MIN) width = ObjectWidth;
        if (ObjectHeight != INT32_MIN) height = ObjectHeight;
        return ObjectText;
    }
    bool SpellCheckParagraph(TParagraph* par, bool noReplace) override {
        (void)par;
        (void)noReplace;
        ++SpellChecks;
        return SpellReplaces;
    }

    int32_t Enters = 0;
    int32_t Depth = 0;
    int32_t ObjectTextCalls = 0;
    int32_t SpellChecks = 0;
    bool SpellReplaces = false;
    bool RaiseInObjectText = false;
    bool RealObjectTexts = false;
    int32_t ObjectWidth = INT32_MIN;
    int32_t ObjectHeight = INT32_MIN;
    std::u16string ObjectText;
};

// An engine with its own document and the body's first paragraph.
struct TPaintFixture {
    TPaintFixture() {
        body = engine.GetBodyBlock();
        doc = engine.GetRTFData();
        props = doc->DocumentProps();
        par = body->GetFirstPar();
    }
    uint32_t Word(const TLXOCharAttrEntry& entry) {
        return static_cast<uint32_t>(props->AttrCache().AddEntry(entry));
    }
    TParagraph* Text(const std::u16string& text, const TLXOCharAttrEntry& entry) {
        par->SetText(text, Word(entry));
        return par;
    }
    void Measure(int32_t from = 0, int32_t to = INT32_MAX) {
        engine.MeasureParagraph(body, par, from, to);
    }
    TLXOCharMetric& At(int32_t i) { return par->Metrics()[static_cast<size_t>(i)]; }
    std::vector<int32_t> Widths() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < par->Count(); ++i) out.push_back(At(i).Width);
        return out;
    }
    std::vector<int32_t> Heights() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < par->Count(); ++i) out.push_back(At(i).Height);
        return out;
    }

    TTestPaintEngine engine;
    TLXORTFDataBlock* body = nullptr;
    TLXORTFDataCollection* doc = nullptr;
    TLXORTFProps* props = nullptr;
    TParagraph* par = nullptr;
};

}  // namespace richtext::testing
