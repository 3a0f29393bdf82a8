// Detail and master data links.
#include "platform/data/datalinks.h"

#include <algorithm>

namespace platform {

// Resolves the master's field names into field pointers and turns changes of the master into
// OnMasterChange or OnMasterDisable. New names are resolved at once if the link is active,
// otherwise when it becomes active.
void TMasterDataLink::SetFieldNames(const std::string& value) {
    if (value == FFieldNames) return;
    FFieldNames = value;
    if (Active()) ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    FFields.clear();
    if (Active()) {
        try {
            for (const std::string& name : SplitFieldNames(FFieldNames))
                FFields.push_back(DataSet()->FieldByName(name));
        } catch (...) {
            // A name that fails halfway leaves no partial list; in the designer the empty list
            // then leads to OnMasterDisable.
            FFields.clear();
            const bool designing =
                FDataSet && FDataSet->ComponentState().Contains(TComponentStateItem::csDesigning);
            if (!designing) throw;
        }
    }
    if (Active() && !FFields.empty()) {
        if (OnMasterChange) OnMasterChange(this);
    } else if (OnMasterDisable) {
        OnMasterDisable(this);
    }
}

void TMasterDataLink::CheckBrowseMode() {
    // A detail that is editing posts or cancels before its master moves.
    if (FDataSet && FDataSet->Active()) FDataSet->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged() {
    ActiveChanged();
}

void TMasterDataLink::RecordChanged(TField* field) {
    if (!DataSource() || DataSource()->State() == TDataSetState::dsSetKey || FFields.empty())
        return;
    // A null field stands for a change of the whole record, so it passes this filter.
    if (field && std::find(FFields.begin(), FFields.end(), field) == FFields.end()) return;
    if (OnMasterChange) OnMasterChange(this);
}

}  // namespace platform
