// An editor in a form for the editor's tests: the form shown and active
// under Qt's offscreen platform, the editor filling it with the focus; the
// editor records the notifications it hears and the delayed updates it
// performs. Text is added to its document paragraph by paragraph.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/imagefile.h"
#include "platform/system/streams.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/pagepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"

namespace richtext::testing {

class TRecordingEditor : public TLXOCustomRtfEdit {
  public:
    explicit TRecordingEditor(platform::TComponent* owner) : TLXOCustomRtfEdit(owner) {
        AfterDelayedUpdate = [this](platform::TObject*, int32_t& code, intptr_t) {
            Performed.push_back(code);
        };
    }
    void DataNotification(int32_t& code, platform::TObject* obj) override {
        Heard.push_back(code);
        if (DuringNotification) DuringNotification(code);
        TLXOCustomRtfEdit::DataNotification(code, obj);
    }
    int32_t Count(const std::vector<int32_t>& codes, int32_t code) const {
        int32_t n = 0;
        for (int32_t c : codes) n += c == code ? 1 : 0;
        return n;
    }
    // The window's size change as the platform reports it.
    void CallResize() { Resize(); }
    void Forget() {
        Heard.clear();
        Performed.clear();
        Painted.clear();
    }
    // Every notification and every performed delayed update, in order.
    std::vector<int32_t> Heard;
    std::vector<int32_t> Performed;
    // The area of the window each paint message painted (its clip).
    std::vector<platform::TRect> Painted;
    std::function<void(int32_t code)> DuringNotification;

  protected:
    void Paint() override {
        Painted.push_back(Canvas().ClipRect());
        TLXOCustomRtfEdit::Paint();
    }
};

// Writes Bitmap as a PNG file; false when it could not.
inline bool SavePng(platform::TBitmap& bitmap, const std::string& path) {
    std::string bytes;
    if (!platform::ImageCodec() ||
        !platform::ImageCodec()->Encode(bitmap, platform::TImageFileKind::ifPNG, bytes))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

class TEditorForm {
  public:
    explicit TEditorForm(int32_t width = 640, int32_t height = 480) {
        platform::TUiDriver::Start();
        // The screen painters' shared buffer only grows: a larger window of
        // an earlier test would have this one paint pages below its client
        // into the buffer (measuring their fields). Each form starts afresh.
        if (TLettrixBasicEnviroment* env = GlobalEnviroment()) env->SharedBitmap().SetSize(0, 0);
        Form = std::make_unique<platform::TForm>(nullptr);
        Form->SetCaption(u"Editor");
        Form->SetBounds(20, 20, width, height);
        Editor = new TRecordingEditor(Form.get());
        Editor->SetParent(Form.get());
        Editor->SetTabStop(true);
        Editor->SetAlign(platform::TAlign::alClient);
        platform::TUiDriver::ShowActive(*Form);
        Editor->SetFocus();
        Settle();
    }
    ~TEditorForm() { Form.reset(); }

    TLXORTFEnginePaint& Engine() { return *Editor->GetPaintEngine(); }
    TLXORTFDataCollection* Document() { return Editor->GetDataCollection(); }

    // A look of 12 points in Font.
    uint32_t Look(const std::string& font = "Arial") {
        TLXOCharAttrEntry entry;
        entry.SetSlot(AttrCode::CharFont,
                      static_cast<uint16_t>(Document()->DocumentProps()->GetFontNr(font)));
        entry.SetSlot(AttrCode::CharFontSize, 1200);
        return static_cast<uint32_t>(Document()->DocumentProps()->AttrCache().AddEntry(entry));
    }
    // Appends a paragraph to the body (the first, empty one first).
    TParagraph* Add(const std::u16string& text, uint32_t word) {
        TLXORTFDataBlock* body = Engine().GetBodyBlock();
        TParagraph* p = FUsed ? body->AppendPar(true) : body->GetFirstPar();
        FUsed = true;
        p->SetText(text, word);
        return p;
    }
    // About Pages pages of one-line paragraphs (52 lines a page).
    void AddPages(int32_t pages) {
        const uint32_t word = Look();
        for (int32_t i = 0; i < 52 * pages - 20; ++i)
            Add(u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)), word);
    }
    // Shows the body and tells the editor the text changed, as the document
    // does; the delayed updates lay it out.
    void Show() {
        Engine().SetDisplayedBlock(Engine().GetBodyBlock());
        Document()->NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
        Settle();
    }
    // Delivers what waits, twice (work posted while handling included).
    static void Settle() {
        platform::Application().ProcessMessages();
        platform::Application().ProcessMessages();
    }
    // The form's pixels as shown.
    std::unique_ptr<platform::TBitmap> Grab() {
        std::unique_ptr<platform::TBitmap> grab = platform::GraphicsBackend().CreateBitmap();
        Form->GrabWindow(*grab);
        return grab;
    }

    std::unique_ptr<platform::TForm> Form;
    TRecordingEditor* Editor = nullptr;

  private:
    bool FUsed = false;
};

inline  // Pixels of the window's grab in Rect that are clearly red.
    int32_t
    RedPixels(TEditorForm& f, const platform::TRect& r) {
    std::unique_ptr<platform::TBitmap> grab = f.Grab();
    const platform::TPoint origin = f.Editor->ClientToScreen({0, 0});
    const platform::TPoint form = f.Form->ClientToScreen({0, 0});
    int32_t n = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x) {
            const uint32_t c = grab->Pixel(x + origin.X - form.X, y + origin.Y - form.Y) & 0xFFFFFF;
            const uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
            n += red > 150 && green < 100 && blue < 100 ? 1 : 0;
        }
    return n;
}

// Where BodyText writes the "|" between paragraphs: before every paragraph
// but the first, or only once text was written (empty paragraphs at the
// start then leave none).
enum class TBodySeparators { BeforeEveryParagraph, AfterText };

// The text of the editor's body, its paragraphs joined by "|": 16-bit text,
// or with Text std::string the text in code page 1252.
template <class Text = std::u16string>
Text BodyText(TLXOCustomRtfEdit& e, TBodySeparators separators = TBodySeparators::AfterText) {
    Text text;
    TParagraph* first = e.GetBodyBlock()->GetFirstPar();
    for (TParagraph* p = first; p; p = p->NextPar()) {
        if (separators == TBodySeparators::AfterText ? !text.empty() : p != first)
            text += static_cast<typename Text::value_type>('|');
        if constexpr (std::is_same_v<Text, std::string>)
            text += p->GetAnsiText(1252);
        else
            text += p->GetPlainText();
    }
    return text;
}

// The window point just right of the left edge of (Par, Pos), in the
// middle of its line.
inline platform::TPoint PointAt(TEditorForm& f, TParagraph* par, int32_t pos) {
    int32_t entry = 0, x = 0, y = 0, xb = 0, yb = 0;
    const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
    TLXORTFDataBlock* block = par->Block();
    EXPECT_TRUE(f.Engine().PositionToWindow(block, par, pos, entry, x, y, flags));
    EXPECT_TRUE(f.Engine().PositionToWindow(block, par, pos, entry, xb, yb,
                                            flags | TLXORTFEnginePaint::kPosLineBottom));
    return {x + 1, (y + yb) / 2};
}

// The pages of a file painted by a layout engine of its own, at the
// screen's 96 dots per inch (or Dpi), onto white.
// FormatOptionsEx, when given, are the document options the layout works
// with (an editor's own, which its file does not hold).
inline std::vector<std::unique_ptr<platform::TBitmap>> PaintFile(
    const std::string& path, const TLXOFormatOptionsEx* formatOptionsEx = nullptr,
    int32_t dpi = 96) {
    TLXORTFEnginePaint engine(nullptr);
    TLXORTFDataCollection* doc = engine.GetRTFData();
    doc->ReferenceEngine = &engine;
    if (formatOptionsEx) doc->FormatOptionsEx = *formatOptionsEx;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    platform::TStringStream stream(bytes);
    std::vector<std::unique_ptr<platform::TBitmap>> pages;
    if (engine.LoadFromStream(stream, false, "", false, nullptr, 0, nullptr)) {
        engine.ReformatAll(true, false);
        engine.ReformatAll(true, false);
        engine.CollectPages();
        for (int32_t i = 0; i < engine.GetPageCount(); ++i) {
            TLXODesktopPage entry;
            TLXOVirtPage* page = nullptr;
            if (!engine.GetPageInfo(i, entry, page) || !page) continue;
            auto bitmap = platform::GraphicsBackend().CreateBitmap();
            bitmap->SetSize(platform::MulDiv(page->DevWidth, dpi, std::max(1, page->ResX)),
                            platform::MulDiv(page->DevHeight, dpi, std::max(1, page->ResY)));
            bitmap->Canvas().Brush().Color = platform::clWhite;
            bitmap->Canvas().FillRect(platform::TRect{0, 0, bitmap->Width(), bitmap->Height()});
            engine.PaintPage(
                i, 0, 0, 0, 0, &bitmap->Canvas(),
                {TLXOPaintMode::lxopOutputToPrinter, TLXOPaintMode::lxopWhiteIsTransparent}, dpi,
                dpi, -1, -1, 0, nullptr);
            pages.push_back(std::move(bitmap));
        }
    }
    doc->ReferenceEngine = nullptr;
    return pages;
}

// The pixels of the window's grab that differ from the pages painted by the
// layout alone, over the part of each shown page inside the editor's client
// area (scroll bars left out);
// Compared counts the pixels looked at. A page the window shows without a
// painted counterpart counts as wholly different.
inline int32_t DifferingPixels(TEditorForm& f, const platform::TBitmap& window,
                               const std::vector<std::unique_ptr<platform::TBitmap>>& pages,
                               int32_t& compared) {
    TLXOCustomRtfEdit& e = *f.Editor;
    const platform::TPoint origin = e.ClientToScreen({0, 0});
    const platform::TPoint formOrigin = f.Form->ClientToScreen({0, 0});
    const int32_t dx = origin.X - formOrigin.X;
    const int32_t dy = origin.Y - formOrigin.Y;
    int32_t differing = 0;
    for (int32_t i = 0; i < f.Engine().GetPageCount(); ++i) {
        const TLXODesktopPage& p = f.Engine().DesktopPages[static_cast<size_t>(i)];
        if (static_cast<size_t>(i) >= pages.size()) return differing + 1;
        const platform::TBitmap& page = *pages[static_cast<size_t>(i)];
        const int32_t left = p.Left - f.Engine().HorzScrollPos() + dx;
        const int32_t top = p.Top - f.Engine().VertScrollPos() + dy;
        if (page.Width() != p.Right - p.Left) ++differing;
        const int32_t bottom =
            std::min(std::min(window.Height(), dy + e.ClientHeight()), top + page.Height());
        for (int32_t y = std::max(0, top); y < bottom; ++y)
            for (int32_t x = std::max(0, left);
                 x < std::min(std::min(window.Width(), dx + e.ClientWidth()), left + page.Width());
                 ++x) {
                ++compared;
                differing +=
                    (window.Pixel(x, y) & 0xFFFFFF) != (page.Pixel(x - left, y - top) & 0xFFFFFF)
                        ? 1
                        : 0;
            }
    }
    return differing;
}

}  // namespace richtext::testing
