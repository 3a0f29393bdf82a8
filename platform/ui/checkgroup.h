// The check group: a group box of check boxes, one per line of Items,
// laid out down the columns (Columns of them, left to right).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/stdctrls.h"

namespace platform {

// Ownership: owns its check boxes.
// Threading: the user-interface thread.
// Failures: an index out of range throws std::out_of_range.
class TCheckGroup : public TGroupBox {
  public:
    explicit TCheckGroup(TComponent* owner);
    std::string ClassName() const override { return "TCheckGroup"; }
    // Replaces the items (all unchecked).
    void SetItems(const std::vector<std::u16string>& items);
    void AddItem(const std::u16string& item);
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    const std::u16string& Items(int32_t index) const { return FItems.at(index); }
    int32_t Columns() const { return FColumns; }
    void SetColumns(int32_t value);
    bool Checked(int32_t index) const;
    void SetChecked(int32_t index, bool value);
    TCheckBox* CheckBox(int32_t index) const { return FBoxes.at(index); }
    // A box changed by the user or by SetChecked (Index: its item).
    std::function<void(TObject* sender, int32_t index)> OnItemClick;

  protected:
    void Resize() override;

  private:
    void Arrange();
    std::vector<std::u16string> FItems;
    std::vector<TCheckBox*> FBoxes;
    int32_t FColumns = 1;
};

}  // namespace platform
