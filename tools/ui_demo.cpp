// A small program on the platform's windows: a form with a sample control
// that paints lines of text, puts the caret where it is clicked, echoes
// typed characters and scrolls with its bar and the wheel. On a display it
// runs until its window is closed; with --png it writes the window's grab
// as a PNG image and exits (headless when there is no display). --click and
// --type feed real input to the window first, in the order given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/ui/caret.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qtui.h"
#include "platform/ui/qt/uidriver.h"

namespace {

using namespace platform;

// Lines of text, a caret in them, and a vertical scroll offset in pixels.
class TSampleView : public TCustomControl {
  public:
    explicit TSampleView(TComponent* owner) : TCustomControl(owner) {
        SetTabStop(true);
        SetWantTabs(true);
        SetCursor(crIBeam);
        SetScrollBars(TScrollStyle::ssVertical);
        SetBorderStyle(TBorderStyle::bsSingle);
        FLines = {u"Click to place the caret; type to add text.",
                  u"Return starts a line, Backspace takes a character back.",
                  u"The bar and the wheel scroll."};
        for (int i = 1; i <= 40; ++i) FLines.push_back(u"Line " + Number(i));
        FLines.push_back(u"");
        FCaretLine = static_cast<int32_t>(FLines.size()) - 1;
    }

    void WndProc(TMessage& m) override {
        switch (m.Msg) {
            case WM_VSCROLL:
                Scroll(static_cast<uint16_t>(m.WParam & 0xFFFF),
                       static_cast<int32_t>(m.WParam >> 16));
                return;
            case WM_GETDLGCODE:
                m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
                return;
            case WM_ERASEBKGND:
                m.Result = 1;  // Paint covers everything
                return;
            case WM_SETFOCUS:
                CreateCaret(*this, 1, LineHeight());
                PlaceCaret();
                ShowCaret(*this);
                break;
            case WM_KILLFOCUS:
                DestroyCaret(*this);
                break;
            default:
                break;
        }
        TCustomControl::WndProc(m);
    }

  protected:
    void CreateWnd() override {
        TCustomControl::CreateWnd();
        UpdateBar();
    }
    void Paint() override {
        TCanvas& canvas = Canvas();
        Prepare(canvas);
        canvas.Brush().Color = 0xFFFFFF;
        canvas.FillRect(ClientRect());
        canvas.SetBkMode(TBkMode::bkTransparent);
        int32_t h = LineHeight();
        for (size_t i = 0; i < FLines.size(); ++i) {
            int32_t y = static_cast<int32_t>(i) * h - FScrollY + kMargin;
            if (y + h < 0 || y > ClientHeight()) continue;
            canvas.SetTextColor(i < 3 ? 0x804000 : 0x000000);
            canvas.TextOut(kMargin, y, FLines[i]);
        }
    }
    void Resize() override {
        TCustomControl::Resize();
        UpdateBar();
    }
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
        TCustomControl::MouseDown(button, shift, x, y);
        if (button != TMouseButton::mbLeft) return;
        int32_t line = (y + FScrollY - kMargin) / LineHeight();
        FCaretLine = std::clamp(line, 0, static_cast<int32_t>(FLines.size()) - 1);
        // The character boundary nearest to the click.
        const std::u16string& text = FLines[FCaretLine];
        Prepare(Canvas());
        FCaretColumn = 0;
        int32_t best = std::abs(x - kMargin);
        for (size_t n = 1; n <= text.size(); ++n) {
            int32_t edge = kMargin + Canvas().TextWidth(std::u16string_view(text).substr(0, n));
            if (std::abs(x - edge) < best) {
                best = std::abs(x - edge);
                FCaretColumn = static_cast<int32_t>(n);
            }
        }
        PlaceCaret();
    }
    void KeyPress(char16_t& key) override {
        TCustomControl::KeyPress(key);
        std::u16string& line = FLines[FCaretLine];
        if (key == u'\r') {
            FLines.insert(FLines.begin() + FCaretLine + 1, line.substr(FCaretColumn));
            line.erase(FCaretColumn);
            ++FCaretLine;
            FCaretColumn = 0;
            UpdateBar();
        } else if (key == u'\b') {
            if (FCaretColumn > 0) line.erase(--FCaretColumn, 1);
        } else if (key >= 0x20) {
            line.insert(line.begin() + FCaretColumn, key);
            ++FCaretColumn;
        } else {
            return;
        }
        Invalidate();
        PlaceCaret();
    }
    bool DoMouseWheelDown(TShiftState, TPoint) override {
        ScrollTo(FScrollY + 3 * LineHeight());
        return true;
    }
    bool DoMouseWheelUp(TShiftState, TPoint) override {
        ScrollTo(FScrollY - 3 * LineHeight());
        return true;
    }

  private:
    static constexpr int32_t kMargin = 6;

    static std::u16string Number(int i) {
        std::string s = std::to_string(i);
        return std::u16string(s.begin(), s.end());
    }
    void Prepare(TCanvas& canvas) {
        canvas.Font().SetName("Arial");
        canvas.Font().SetSize(11);
    }
    int32_t LineHeight() {
        Prepare(Canvas());
        return Canvas().TextHeight(u"Xg") + 2;
    }
    int32_t ContentHeight() {
        return static_cast<int32_t>(FLines.size()) * LineHeight() + 2 * kMargin;
    }
    void UpdateBar() {
        if (!HandleAllocated()) return;
        SetScrollInfo(*this, TScrollBarKind::sbVertical,
                      TScrollInfo{0, ContentHeight() - 1, ClientHeight(), FScrollY, FScrollY});
        FScrollY = GetScrollInfo(*this, TScrollBarKind::sbVertical).Pos;
    }
    void ScrollTo(int32_t y) {
        int32_t last = std::max(0, ContentHeight() - ClientHeight());
        y = std::clamp(y, 0, last);
        if (y == FScrollY) return;
        FScrollY = y;
        UpdateBar();
        Invalidate();
        PlaceCaret();
    }
    void Scroll(uint16_t code, int32_t position) {
        int32_t h = LineHeight();
        switch (code) {
            case SB_LINEUP:
                ScrollTo(FScrollY - h);
                break;
            case SB_LINEDOWN:
                ScrollTo(FScrollY + h);
                break;
            case SB_PAGEUP:
                ScrollTo(FScrollY - ClientHeight());
                break;
            case SB_PAGEDOWN:
                ScrollTo(FScrollY + ClientHeight());
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                ScrollTo(position);
                break;
            case SB_TOP:
                ScrollTo(0);
                break;
            case SB_BOTTOM:
                ScrollTo(ContentHeight());
                break;
            default:
                break;
        }
    }
    void PlaceCaret() {
        Prepare(Canvas());
        std::u16string_view text(FLines[FCaretLine]);
        int32_t x = kMargin + Canvas().TextWidth(text.substr(0, FCaretColumn));
        SetCaretPos(*this, x, FCaretLine * LineHeight() - FScrollY + kMargin);
    }

    std::vector<std::u16string> FLines;
    int32_t FCaretLine = 0;
    int32_t FCaretColumn = 0;
    int32_t FScrollY = 0;
};

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--click X,Y] [--type TEXT] ... [--png FILE]\n"
                 "  --click X,Y  clicks the sample control at a client point\n"
                 "  --type TEXT  types TEXT (ASCII) into the focused control\n"
                 "  --png FILE   writes the window as a PNG image and exits\n"
                 "Without --png the window stays until it is closed (a display is needed).\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    struct TStep {
        bool Click;
        std::string Value;
    };
    std::vector<TStep> steps;
    std::string png;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--click") == 0)
            steps.push_back({true, argv[++i]});
        else if (i + 1 < argc && std::strcmp(argv[i], "--type") == 0)
            steps.push_back({false, argv[++i]});
        else if (i + 1 < argc && std::strcmp(argv[i], "--png") == 0)
            png = argv[++i];
        else
            return Usage(argv[0]);
    }
    bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (png.empty() && !display && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "ui_demo: no display; write the window with --png FILE\n");
        return 2;
    }
    // On a display Qt picks its own platform; else the offscreen one.
    if (display && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", std::getenv("WAYLAND_DISPLAY") ? "wayland" : "xcb", 1);

    platform::InstallQtUi();
    platform::TForm form(nullptr);
    form.SetCaption(u"Platform windows");
    form.SetBounds(100, 100, 420, 300);
    auto* view = new TSampleView(&form);
    view->SetParent(&form);
    view->SetAlign(platform::TAlign::alClient);
    platform::TUiDriver::ShowActive(form);
    view->SetFocus();
    platform::Application().ProcessMessages();

    for (const TStep& step : steps) {
        if (step.Click) {
            int x = 0, y = 0;
            if (std::sscanf(step.Value.c_str(), "%d,%d", &x, &y) != 2) return Usage(argv[0]);
            platform::TUiDriver::Click(*view, x, y);
        } else {
            for (char c : step.Value) {
                std::u16string text(1, static_cast<char16_t>(static_cast<unsigned char>(c)));
                int key = c >= 'a' && c <= 'z' ? 'A' + (c - 'a') : static_cast<unsigned char>(c);
                platform::TUiDriver::KeyClick(key, 0, text);
            }
        }
        platform::Application().ProcessMessages();
    }

    if (png.empty()) {
        platform::Application().Run(form);
        return 0;
    }
    platform::TQtBitmap grab;
    form.GrabWindow(grab);
    std::string bytes;
    if (!platform::ImageCodec() ||
        !platform::ImageCodec()->Encode(grab, platform::TImageFileKind::ifPNG, bytes) ||
        !WriteFile(png, bytes)) {
        std::fprintf(stderr, "ui_demo: cannot write %s\n", png.c_str());
        return 1;
    }
    return 0;
}
