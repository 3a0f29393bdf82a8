// Data links between datasets: the detail link that names the dataset it
// feeds, and the master link through which a detail follows the fields of
// its master's active record.
#pragma once

#include <string>
#include <vector>

#include "platform/data/dataset.h"

namespace platform {

// A link owned by a detail dataset (a query fed by its master, a table
// ranged by it): it names that detail, so that a data source can refuse a
// circle of links.
class TDetailDataLink : public TDataLink {
  public:
    std::string ClassName() const override { return "TDetailDataLink"; }
    // The dataset this link feeds; nullptr in the base.
    virtual TDataSet* DetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to its master: FieldNames (";"-separated)
// name fields of the master, resolved when the link becomes active or the
// master's layout changes; OnMasterChange runs when the master moves to
// another record or one of those fields changes, OnMasterDisable when the
// master closes or the names resolve to no field.
//
// Ownership: owned by its detail dataset; the master fields are the master's.
// Threading: used by the thread of the datasets.
// Failures: resolving raises EDatabaseError "Field '<name>' not found" for
// a name the master lacks (while designing the names are kept unresolved).
class TMasterDataLink : public TDetailDataLink {
  public:
    explicit TMasterDataLink(TDataSet* dataSet) : FDataSet(dataSet) {}
    std::string ClassName() const override { return "TMasterDataLink"; }
    TDataSet* DetailDataSet() const override { return FDataSet; }

    const std::string& FieldNames() const { return FFieldNames; }
    void SetFieldNames(const std::string& value);
    // The master's fields named by FieldNames, in order.
    const std::vector<TField*>& Fields() const { return FFields; }

    TNotifyEvent OnMasterChange;
    TNotifyEvent OnMasterDisable;

  protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;

  private:
    TDataSet* FDataSet;
    std::string FFieldNames;
    std::vector<TField*> FFields;
};

}  // namespace platform
