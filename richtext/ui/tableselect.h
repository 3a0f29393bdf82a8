// The table-size picker: a small border-less pop-up form on which the user
// sweeps out the columns and rows of a new table on a grid of square cells,
// and the routine that shows it for an editor and inserts the table.
#pragma once

#include <cstdint>

#include "platform/ui/extctrls.h"
#include "platform/ui/form.h"
#include "platform/ui/stdctrls.h"

namespace richtext {

class TLXOCustomRtfEdit;

// The picker form. Its controls are made by the constructor as its form
// resource lays them out; ShowTableSelect runs it. The grid's font decides
// the cell size. The user-interface thread only.
class TLXOTableSelect : public platform::TForm {
  public:
    explicit TLXOTableSelect(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOTableSelect"; }

    platform::TPanel* Panel2 = nullptr;
    platform::TPaintBox* PaintBox1 = nullptr;
    platform::TPanel* Status = nullptr;
    platform::TPaintBox* PaintBox2 = nullptr;
    platform::TSpeedButton* ShowBord = nullptr;
    platform::TButton* Button1 = nullptr;

    // The chosen size; 0 until the grid is pointed at or painted.
    int32_t Col = 0;
    int32_t Row = 0;

    // The side of one grid cell in pixels: the height of "A" in the grid's
    // font.
    int32_t CellSize();

    // The form's event handlers.
    void FormCreate(platform::TObject* Sender);
    void FormPaint(platform::TObject* Sender);
    void FormResize(platform::TObject* Sender);
    void FormKeyPress(platform::TObject* Sender, char16_t& Key);
    void FormMouseMove(platform::TObject* Sender, platform::TShiftState Shift, int32_t X,
                       int32_t Y);
    void PaintBox1MouseDown(platform::TObject* Sender, platform::TMouseButton Button,
                            platform::TShiftState Shift, int32_t X, int32_t Y);
    void PaintBox1MouseMove(platform::TObject* Sender, platform::TShiftState Shift, int32_t X,
                            int32_t Y);
    void PaintBox1MouseUp(platform::TObject* Sender, platform::TMouseButton Button,
                          platform::TShiftState Shift, int32_t X, int32_t Y);
    void PaintBox1Click(platform::TObject* Sender);
    void PaintBox1DblClick(platform::TObject* Sender);
    void PaintBox2Paint(platform::TObject* Sender);

  protected:
    void Resize() override;
    void PaintWindow() override;

  private:
    // Takes the size under a grid point; true when it changed. With Grow the
    // form widens (heightens) by a cell when the size reaches the grid's
    // edge.
    bool TakePoint(int32_t x, int32_t y, bool grow);
    void CloseWithSize();

    bool FButtonHeld = false;
    bool FDontClose = false;
};

// Shows the picker owned by ParentWindow, under Anchor (a control: a
// windowed or a windowless one) or, without one, at the mouse; kept on the
// desktop. On OK inserts the table at Editor's caret: a new table of its own
// with AllowNested, else one in the caret paragraph's look. Nothing without
// an editor. An exception while inserting reaches the caller after the form
// is freed and undo recording is restored.
void ShowTableSelect(platform::TComponent* ParentWindow, platform::TObject* Anchor,
                     TLXOCustomRtfEdit* Editor, bool AllowNested);

}  // namespace richtext
