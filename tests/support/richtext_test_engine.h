// A view engine for model tests and benchmarks: measures paragraphs (after
// the base engine's paddings) with the fixed-metric drawing backend at the
// document properties' resolution and records the notifications it receives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/graphics/fixed/fixed.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/model/docprops.h"
#include "richtext/model/paragraph.h"

namespace richtext::testing {

class TTestEngine : public TLXORTFEngineBasis {
  public:
    TTestEngine() : TLXORTFEngineBasis(nullptr) {}

    // Character metrics from the fixed metrics of the character's font size
    // (hundredths of a point); an object character takes its object's size.
    // The base's paddings and paragraph hooks come first.
    void MeasureParagraph(TLXORTFDataBlock* block, TParagraph* par, int32_t first,
                          int32_t last) override {
        TLXORTFEngineBasis::MeasureParagraph(block, par, first, last);
        ++MeasureCalls;
        const int32_t resolution = par->Props() ? par->Props()->ResolutionY() : 96;
        platform::TFixedCanvas canvas(resolution, resolution);
        par->EnsureMetrics();
        auto setSize = [&](int32_t hundredths) {
            canvas.Font().SetHeight(-std::max(1, platform::MulDiv(hundredths, resolution, 7200)));
        };
        int32_t widest = 0, word = 0, line = 0, natural = 0;
        for (int32_t i = 0; i < par->Count(); ++i) {
            TLXOCharMetric& m = par->Metrics()[static_cast<size_t>(i)];
            const char16_t c = par->Text()[i];
            if (TLXOTextObj* obj = par->ObjectAt(i)) {
                m.Width = platform::MulDiv(obj->Width, resolution, 1440);
                m.Height = static_cast<uint16_t>(platform::MulDiv(obj->Height, resolution, 1440));
                m.Ascent = obj->IsPlainImage() ? 0 : m.Height;
            } else {
                setSize(par->CharFontSizeAt(i));
                const platform::TTextMetric tm = canvas.GetTextMetrics();
                m.Width = c == 10 ? 0 : canvas.CharWidth(c);
                m.Height = static_cast<uint16_t>(tm.Height);
                m.Ascent = static_cast<uint16_t>(tm.Ascent);
            }
            m.Advance = 0;
            if (c == 32 || c == 9 || c == 10)
                word = 0;
            else
                widest = std::max(widest, word += m.Width);
            if (c == 10)
                line = 0;
            else
                natural = std::max(natural, line += m.Width);
        }
        setSize(par->CharFontSizeAt(-1));
        const platform::TTextMetric tm = canvas.GetTextMetrics();
        par->EmptyLineHeight = static_cast<uint16_t>(tm.Height);
        par->EmptyLineAscent = static_cast<uint16_t>(tm.Ascent);
        par->SetMeasuredWidths(widest, natural);
    }

    // Every notification, with its object, in arrival order.
    void Notify(int32_t code, platform::TObject* obj) override {
        Codes.push_back(code);
        Objects.push_back(obj);
    }

    int32_t MeasureCalls = 0;
    std::vector<int32_t> Codes;
    std::vector<platform::TObject*> Objects;
};

}  // namespace richtext::testing
