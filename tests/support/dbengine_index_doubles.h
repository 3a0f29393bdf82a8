// An index file for page tests and the index-page fuzz target: fixed-size
// pages kept in memory, whose corruption reports name the table "Orders";
// and indexes added to a base table made without a catalog.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine::testing {

class TTestIndexFile : public TBVXTableFileManager {
  public:
    explicit TTestIndexFile(int32_t APageSize)
        : TBVXTableFileManager(nullptr), PageSize(APageSize) {}

    int32_t PageSize;

    void GetFileExtension(std::string& Ext) override { Ext = ".BVXIdx"; }
    int32_t GetDataStart() override { return 4096; }
    void GetBlockNoun(std::string& Noun) override { Noun = "index page"; }
    std::unique_ptr<TBVXTableFileBuffer> CreateBuffer() override {
        return std::make_unique<TBVXTableFileBuffer>(this);
    }
    int32_t GetBufferCount() override { return 16; }
    int32_t GetBlockSize() override { return PageSize; }
    int32_t GetBufferSize() override { return PageSize; }
    [[noreturn]] void RaiseCorrupt(const std::string& Detail) override {
        RaiseError(TBVXErrorMessage::ObjectCorrupt, {"table", "Orders", Detail});
    }
};

// A new index of Type over the named columns of Table (descending where the
// name starts with '-'), appended to the table's index list.
inline TBVXIndex* AddTableIndex(TBVXBaseTable& Table, const std::string& Name, int32_t Type,
                                const std::vector<std::string>& Columns) {
    std::unique_ptr<TBVXConfigObject> made = Table.Indexes->NewItem();
    auto* index = static_cast<TBVXIndex*>(made.get());
    index->Name = Name;
    index->IndexType = Type;
    for (const std::string& name : Columns) {
        const bool descending = !name.empty() && name[0] == '-';
        std::unique_ptr<TBVXConfigObject> key = index->Columns->NewItem();
        auto* column = static_cast<TBVXIndexColumn*>(key.get());
        column->SetColumn(static_cast<TBVXColumn*>(
            Table.Columns->FindByName(descending ? name.substr(1) : name, true)));
        column->Descending = descending;
        index->Columns->Add(column);
        key.release();
    }
    Table.Indexes->Add(index);
    made.release();
    return index;
}

// A key constraint of Table over Columns with its enforcing index.
inline TBVXConstraint* AddKey(TBVXBaseTable& Table, const std::string& Name, int32_t Type,
                              const std::vector<std::string>& Columns) {
    std::unique_ptr<TBVXConfigObject> made = Table.Constraints->NewItem();
    auto* constraint = static_cast<TBVXConstraint*>(made.get());
    constraint->Name = Name;
    constraint->ID = Table.ID * 100 + Table.Constraints->Count + 1;
    constraint->SetConstraintType(Type);
    for (const std::string& name : Columns) {
        std::unique_ptr<TBVXConfigObject> key = constraint->Columns->NewItem();
        static_cast<TBVXConstraintColumn*>(key.get())->SetColumn(
            static_cast<TBVXColumn*>(Table.Columns->FindByName(name, true)));
        constraint->Columns->Add(key.release());
    }
    Table.Constraints->Add(constraint);
    made.release();
    if (Type == ctCheck) return constraint;
    const int32_t IndexType =
        Type == ctPrimaryKey ? itPrimaryKey : (Type == ctUnique ? itUnique : itForeignKey);
    TBVXIndex* index = AddTableIndex(Table, Name, IndexType, Columns);
    index->ID = constraint->ID;
    index->SetConstraint(constraint);
    constraint->SetIndex(index);
    return constraint;
}

}  // namespace dbengine::testing
