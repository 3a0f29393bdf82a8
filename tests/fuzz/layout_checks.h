// What the page-layout fuzz targets share: the document they lay out with
// its page set-up read from the input, a formatting pass that takes the
// formatter's answers to pages it cannot fill, and the bounds it must keep.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/graphics/recording.h"
#include "platform/system/object.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/fuzz/fuzz_reader.h"

namespace fuzzing {

// A painting engine's document as the targets lay it out: its body block,
// the document and its properties; undo stays off for the document's life
// when asked.
struct TLayoutDoc {
    explicit TLayoutDoc(bool NoUndo) : FNoUndo(NoUndo) {
        Doc->ReferenceEngine = &Engine;
        if (FNoUndo) Doc->DisableUndo();
    }
    ~TLayoutDoc() {
        if (FNoUndo) Doc->EnableUndo();
    }
    TLayoutDoc(const TLayoutDoc&) = delete;
    TLayoutDoc& operator=(const TLayoutDoc&) = delete;

    // Page width and height below Size twips; the margins below Margin,
    // less Shift (negative margins when Shift is larger), left and right
    // ones only when Sides, read in the order width, height, left, right,
    // top, bottom.
    void PageSetUp(TReader& in, int32_t Size, int32_t Margin, int32_t Shift, bool Sides) {
        richtext::TTextHeader* header = Doc->Header();
        header->SetPageWidth(in.Word() % Size);
        header->SetPageHeight(in.Word() % Size);
        if (Sides) {
            header->SetLeftMargin(in.Word() % Margin - Shift);
            header->SetRightMargin(in.Word() % Margin - Shift);
        }
        header->SetTopMargin(in.Word() % Margin - Shift);
        header->SetBottomMargin(in.Word() % Margin - Shift);
    }
    // The attribute word of a character look of that font size.
    uint32_t Look(int32_t FontSize) {
        richtext::TLXOCharAttrEntry e;
        e.SetSlot(richtext::AttrCode::CharFontSize, static_cast<uint16_t>(FontSize));
        return static_cast<uint32_t>(Props->AttrCache().AddEntry(e));
    }

    richtext::TLXORTFEnginePaint Engine{nullptr};
    richtext::TLXORTFDataBlock* Body = Engine.GetBodyBlock();
    richtext::TLXORTFDataCollection* Doc = Engine.GetRTFData();
    richtext::TLXORTFProps* Props = Doc->DocumentProps();

  private:
    bool FNoUndo;
};

// Formats the pages From to To of Body ("Page too small", "Problem in Text"
// and the reformat error are answers, not faults); then the page count stays
// within the runaway limit and every line of every paragraph lies inside
// its paragraph's text.
inline void FormatAndCheckPages(richtext::TLXORTFDataBlock* Body, int32_t From, int32_t To) {
    try {
        Body->FormatPages(From, To);
    } catch (const platform::Exception&) {
    }
    Check(Body->GetPageCount() <= 5100);
    for (richtext::TParagraph* p = Body->FirstPar; p; p = p->NextPar()) {
        for (const richtext::TLXOParLine& l : p->Lines())
            Check(l.CharCount >= 0 && l.StartPos >= 0 && l.StartPos + l.CharCount <= p->Count());
    }
}

// Paints the pages the engine's desktop collects from its laid-out block
// onto a recording canvas of 600 dots per inch, with the paint modes and
// the resolutions (0: from the canvas) the input gives, then as the editor
// prints them. Errors the system raises are answers, not faults; every
// paint leaves the canvas's saved state as it found it and the engine
// outside any page paint. The first pages and the last one are painted.
inline void PaintEveryPage(richtext::TLXORTFEnginePaint& Engine, TReader& in) {
    using richtext::TLXOPaintMode;
    const auto desktop = richtext::TLXOPaintModes::FromMask(static_cast<uint32_t>(in.Int()));
    const int32_t xRes = in.Byte() % 3 == 0 ? 0 : in.Word() % 1300;
    const int32_t yRes = in.Byte() % 3 == 0 ? 0 : in.Word() % 1300;
    try {
        Engine.CollectPages();
    } catch (const platform::Exception&) {
        return;
    }
    const int32_t count = Engine.GetPageCount();
    for (int32_t i = 0; i < count; i = i < 3 ? i + 1 : std::max(i + 1, count - 1)) {
        for (const bool print : {false, true}) {
            platform::TRecordingCanvas canvas(600, 600);
            const int32_t depth = canvas.SaveDepth();
            try {
                if (print)
                    Engine.PaintPage(
                        i, 0, 0, 0, 0, &canvas,
                        {TLXOPaintMode::lxopOutputToPrinter, TLXOPaintMode::lxopWhiteIsTransparent},
                        0, 0, -1, -1, 0, nullptr);
                else
                    Engine.PaintPage(i, 0, 0, 0, 0, &canvas, desktop, xRes, yRes, -1, -1, 0,
                                     nullptr);
            } catch (const platform::Exception&) {
            }
            Check(canvas.SaveDepth() == depth);
            Check(Engine.PaintDepth == 0 && Engine.PaintContext == nullptr);
        }
    }
}

}  // namespace fuzzing
