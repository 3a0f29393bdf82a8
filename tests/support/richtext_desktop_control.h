// An editor control without a window for tests of the painting engine's
// desktop: it holds one painting engine (whose editor it is), sets the hooks
// an editor sets and records what they receive; desktops paint onto bitmap
// canvases of the size a test gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "richtext/editor/rtfcontrol.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext::testing {

class TDesktopControl : public TLXOCustomRTFControl {
  public:
    // A4, one-inch margins, 96 pixels per inch on the screen, no window
    // size yet; the dual page view starts left as the editor makes it.
    TDesktopControl()
        : TLXOCustomRTFControl(nullptr), Engine(std::make_unique<TLXORTFEnginePaint>(this)) {
        Engine->SetEditor(this);
        Engine->ScreenRes = 96;
        Engine->DualPageFirstLeft = true;
        Engine->OnBeforeEnginePaint = [this](TLXORTFEnginePaint* e, platform::TBitmap* buffer) {
            Events.emplace_back("before-paint");
            BeforePaintBuffers.push_back(buffer);
            (void)e;
        };
        Engine->OnAfterEnginePaint = [this](TLXORTFEnginePaint*) {
            Events.emplace_back("after-paint");
        };
        Engine->OnAfterBufferPaint = [this](TLXORTFEnginePaint*) {
            Events.emplace_back("after-buffer-paint");
        };
        Engine->OnUpdateScrollBars = [this](TLXORTFEnginePaint*, bool& cancel, bool horizontal) {
            Events.emplace_back(horizontal ? "scroll-horz" : "scroll-vert");
            Scrolls.push_back(horizontal);
            cancel = CancelScrolls;
        };
        Engine->OnChangeZooming = [this](TLXORTFEnginePaint* e) {
            Events.emplace_back("zoom");
            Zooms.push_back(e->ZoomFactor);
        };
        Engine->OnDataNotification = [this](TLXORTFEnginePaint*, int32_t& code,
                                            platform::TObject* obj) {
            Codes.push_back(code);
            Objects.push_back(obj);
            if (ReplaceCode) code = ReplaceCode(code);
        };
        TTextHeader* h = Document()->Header();
        h->SetPageWidth(kA4Width);
        h->SetPageHeight(kA4Height);
        h->SetLeftMargin(kOneInch);
        h->SetRightMargin(kOneInch);
        h->SetTopMargin(kOneInch);
        h->SetBottomMargin(kOneInch);
        TLXOCharAttrEntry entry;
        entry.SetSlot(3, 1200);  // 12 points
        Word = static_cast<uint32_t>(Document()->DocumentProps()->AttrCache().AddEntry(entry));
    }
    ~TDesktopControl() override {
        // The engine goes before the control whose hooks it calls.
        Engine.reset();
    }
    TLXORTFDataCollection* GetDataCollection() override { return Engine->GetRTFData(); }
    TLXORTFEnginePaint* GetPaintEngine() override { return Engine.get(); }
    void NotifyListeners(int32_t state) override { States.push_back(state); }

    TLXORTFDataCollection* Document() { return Engine->GetRTFData(); }
    TLXORTFDataBlock* Body() { return Engine->GetBodyBlock(); }

    // The next top-level paragraph of the body with Text.
    TParagraph* Add(const std::u16string& text) {
        TParagraph* p = FUsed ? Body()->AppendPar(true) : Body()->GetFirstPar();
        FUsed = true;
        p->SetText(text, Word);
        return p;
    }
    // N one-line paragraphs "LineA", "LineB", ... (about 56 fill an A4 page).
    void AddLines(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            const std::string s = "Line" + std::string(1, static_cast<char>('A' + i % 26));
            Add(std::u16string(s.begin(), s.end()));
        }
    }
    // The window's client size, as the editor sets it when resized.
    void Resize(int32_t width, int32_t height) {
        Engine->ClientWidth = width;
        Engine->ClientHeight = height;
    }
    // Shows the body and lays it out; the engine collects and arranges its
    // pages on the notifications that follow.
    void Layout() {
        Engine->SetDisplayedBlock(Body());
        Engine->ReformatAll(true, false);
    }
    // Forgets what the hooks recorded.
    void ClearRecords() {
        Events.clear();
        BeforePaintBuffers.clear();
        Scrolls.clear();
        Zooms.clear();
        Codes.clear();
        Objects.clear();
        States.clear();
    }

    static constexpr int32_t kA4Width = 11906;
    static constexpr int32_t kA4Height = 16838;
    static constexpr int32_t kOneInch = 1440;

    std::unique_ptr<TLXORTFEnginePaint> Engine;
    uint32_t Word = 0;
    // Every hook call in order, by name.
    std::vector<std::string> Events;
    std::vector<platform::TBitmap*> BeforePaintBuffers;
    // Scroll hook calls (true: horizontal); CancelScrolls cancels them.
    std::vector<bool> Scrolls;
    bool CancelScrolls = false;
    // The zoom factor at every zoom-change call.
    std::vector<long double> Zooms;
    // The codes and objects of the data-notification hook; ReplaceCode,
    // when set, answers the code the hook hands back.
    std::vector<int32_t> Codes;
    std::vector<platform::TObject*> Objects;
    std::function<int32_t(int32_t)> ReplaceCode;
    std::vector<int32_t> States;

    // --- Desktop painting ---
    // About Pages pages of the body in Mode, laid out in a window of W by H
    // pixels; the records start empty.
    void ShowPages(int32_t pages, TLXOLayoutMode mode, int32_t w, int32_t h) {
        Engine->LayoutMode = mode;
        Resize(w, h);
        if (pages > 0) AddLines(52 * pages - 20);
        Layout();
        ClearRecords();
    }
    const TLXODesktopPage& Entry(int32_t i) const {
        return Engine->DesktopPages[static_cast<size_t>(i)];
    }
    // The window: a bitmap of the current backend of the engine's client
    // size, made on first use.
    platform::TBitmap& WindowCanvasBitmap() {
        if (!WindowBitmap) WindowBitmap = platform::GraphicsBackend().CreateBitmap();
        if (WindowBitmap->Width() != Engine->ClientWidth ||
            WindowBitmap->Height() != Engine->ClientHeight)
            WindowBitmap->SetSize(Engine->ClientWidth, Engine->ClientHeight);
        return *WindowBitmap;
    }
    // Paints the desktop into the window as the editor's paint handler does.
    void PaintWindow(int32_t flags = 0) {
        Engine->PaintDesktop(&WindowCanvasBitmap().Canvas(), Engine->ClientWidth,
                             Engine->ClientHeight, flags);
    }
    void FillWindow(platform::TColor color) {
        platform::TCanvas& c = WindowCanvasBitmap().Canvas();
        c.Brush().Style = platform::TBrushStyle::bsSolid;
        c.Brush().Color = color;
        c.FillRect(platform::TRect{0, 0, Engine->ClientWidth, Engine->ClientHeight});
    }
    platform::TColor Pixel(int32_t x, int32_t y) {
        return WindowCanvasBitmap().Pixel(x, y) & 0xFFFFFF;
    }
    // The window's pixels, row by row.
    std::vector<platform::TColor> Window() { return Pixels(WindowCanvasBitmap()); }
    // What the engine paints straight onto a canvas of the window's size at
    // the same scroll position, without a buffer. The bitmap stays: the
    // engine remembers the canvas of its last paint.
    std::vector<platform::TColor> DirectPicture() {
        if (!DirectBitmap) DirectBitmap = platform::GraphicsBackend().CreateBitmap();
        DirectBitmap->SetSize(Engine->ClientWidth, Engine->ClientHeight);
        Engine->PaintDesktop(&DirectBitmap->Canvas(), Engine->ClientWidth, Engine->ClientHeight,
                             TLXORTFEnginePaint::kPaintDirect);
        return Pixels(*DirectBitmap);
    }
    static std::vector<platform::TColor> Pixels(const platform::TBitmap& b) {
        std::vector<platform::TColor> out;
        out.reserve(static_cast<size_t>(b.Width()) * static_cast<size_t>(b.Height()));
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x) out.push_back(b.Pixel(x, y) & 0xFFFFFF);
        return out;
    }
    std::unique_ptr<platform::TBitmap> WindowBitmap;
    std::unique_ptr<platform::TBitmap> DirectBitmap;

    // --- Mapping and hit testing ---
    // The mouse hooks an editor sets: hot text entered ("hot-on", with the
    // sender, paragraph and position) and left ("hot-off", with the
    // sender), and the caret about to move into another block
    // ("leave-block", with the block), refused while RefuseBlockChange.
    std::vector<platform::TObject*> HotSenders;
    std::vector<std::pair<TParagraph*, int32_t>> HotPlaces;
    std::vector<TLXORTFDataBlock*> BlockChanges;
    bool RefuseBlockChange = false;
    struct THitHooks {
        explicit THitHooks(TDesktopControl& c) {
            c.Engine->OnActivatingHotStyle = [&c](platform::TObject* sender, TParagraph* par,
                                                  int32_t pos) {
                c.Events.emplace_back("hot-on");
                c.HotSenders.push_back(sender);
                c.HotPlaces.push_back({par, pos});
            };
            c.Engine->OnDeactivateHotStyle = [&c](platform::TObject* sender) {
                c.Events.emplace_back("hot-off");
                c.HotSenders.push_back(sender);
            };
            c.Engine->OnLeaveRTFDataBlock = [&c](TLXORTFEnginePaint*, TLXORTFDataBlock* block,
                                                 bool& allow) {
                c.Events.emplace_back("leave-block");
                c.BlockChanges.push_back(block);
                if (c.RefuseBlockChange) allow = false;
            };
        }
    };
    THitHooks HitHooks{*this};

  private:
    bool FUsed = false;
};

}  // namespace richtext::testing
