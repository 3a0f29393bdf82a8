// The check group's boxes and their layout.
#include "platform/ui/checkgroup.h"

#include <algorithm>

namespace platform {

namespace {
// The caption's band at the top, the margins and one box's height.
constexpr int32_t kTop = 18;
constexpr int32_t kMargin = 6;
constexpr int32_t kBoxHeight = 20;
}  // namespace

TCheckGroup::TCheckGroup(TComponent* owner) : TGroupBox(owner) {}

// Deletes the boxes themselves, so pointers obtained from CheckBox are dead afterwards. FItems is
// emptied with them because both lists share one index.
void TCheckGroup::Clear() {
    for (TCheckBox* box : FBoxes) delete box;
    FBoxes.clear();
    FItems.clear();
}

void TCheckGroup::SetItems(const std::vector<std::u16string>& items) {
    Clear();
    for (const std::u16string& item : items) AddItem(item);
}

void TCheckGroup::AddItem(const std::u16string& item) {
    auto* box = new TCheckBox(this);
    box->SetCaption(item);
    box->SetParent(this);
    const int32_t index = static_cast<int32_t>(FBoxes.size());
    // The index captured here stays right because boxes are only appended, or all removed together
    // by Clear.
    box->OnClick = [this, index](TObject*) {
        if (OnItemClick) OnItemClick(this, index);
    };
    FItems.push_back(item);
    FBoxes.push_back(box);
    Arrange();
}

// Fewer than one column counts as one, which keeps Arrange from dividing by zero.
void TCheckGroup::SetColumns(int32_t value) {
    FColumns = std::max(1, value);
    Arrange();
}

bool TCheckGroup::Checked(int32_t index) const {
    return FBoxes.at(index)->Checked();
}

void TCheckGroup::SetChecked(int32_t index, bool value) {
    FBoxes.at(index)->SetChecked(value);
}

void TCheckGroup::Resize() {
    TGroupBox::Resize();
    Arrange();
}

void TCheckGroup::Arrange() {
    const int32_t count = static_cast<int32_t>(FBoxes.size());
    if (count == 0) return;
    // Rounds up, then fills column by column: seven boxes in three columns give three rows, so box
    // 4 lands in column 1, row 1. Four boxes in three columns give two rows and leave the last
    // column empty.
    const int32_t rows = (count + FColumns - 1) / FColumns;
    const int32_t width = std::max(1, (ClientWidth() - 2 * kMargin) / FColumns);
    const int32_t height = kBoxHeight + 2;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t column = i / rows;
        const int32_t row = i % rows;
        FBoxes[i]->SetBounds(kMargin + column * width, kTop + row * height, width - 4, kBoxHeight);
    }
}

}  // namespace platform
