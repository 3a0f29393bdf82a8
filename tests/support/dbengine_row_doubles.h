// Row doubles shared by the row tests, the row benchmark and the row fuzz
// target: a column list built without a catalog, and row values whose large
// objects live in a map and whose computed columns run a test function.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"

namespace dbengine::testing {

// A column list of a table without a catalog; columns get IDs from 1.
class TTestColumns {
  public:
    TBVXColumns List{nullptr, nullptr};

    TBVXColumn* Add(const std::string& Name, uint32_t DataType, int32_t Length = 0,
                    int32_t SubType = 0) {
        std::unique_ptr<TBVXConfigObject> made = List.NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = Name;
        column->ID = List.Count + 1;
        column->SetDataType(static_cast<int32_t>(DataType));
        if (SubType) column->SetSubType(SubType);
        if (Length) column->SetLength(Length);
        List.Add(column);
        made.release();
        return column;
    }

    // A computed column whose token tree is one token with a value of the
    // column's kind; the row's compute function fills that value.
    TBVXColumn* AddComputed(const std::string& Name, uint32_t DataType,
                            const std::vector<TBVXColumn*>& Reads, int32_t Length = 0) {
        TBVXColumn* column = Add(Name, DataType, Length);
        column->SetComputed(true);
        auto* root = new TBVXExprToken();
        auto value = std::make_unique<TBVXContainedValue>();
        value->SetDataType(DataType);
        if (Length) value->SetLength(Length);
        root->Value = std::move(value);
        column->ComputeExpr->Tree = root;
        for (TBVXColumn* read : Reads) column->ReferencedColumns->Add(read);
        return column;
    }

    // Offsets, row length, quick lists and dependents.
    void Layout() {
        List.ComputeLayout();
        List.BuildDependentColumns();
    }
};

// Row values whose large objects are kept by block number in Blobs.
class TTestRowValues : public TBVXRowValues {
  public:
    std::map<int32_t, TBVXBytes> Blobs;
    std::vector<int32_t> Loaded;  // blocks asked for, in order
    int32_t NextBlock = 100;
    int32_t Computes = 0;
    // Fills the computed column's root value; the default leaves it NULL.
    std::function<void(TBVXExprToken&)> Compute;

    explicit TTestRowValues(TBVXColumns* AColumns) : TBVXRowValues(AColumns) {}

    void LoadBlobHook(int32_t Block, TBVXMemoryStream& Stream, bool /*Compressed*/) override {
        Loaded.push_back(Block);
        auto found = Blobs.find(Block);
        if (found == Blobs.end()) return;
        const size_t n = std::min(found->second.size(), static_cast<size_t>(Stream.Size()));
        if (n > 0) std::memcpy(Stream.Memory, found->second.data(), n);
    }
    void SaveBlobHook(void* /*Arg*/, int32_t& Block, int32_t& Length, int32_t /*Compression*/,
                      TBVXMemoryStream& Stream) override {
        Block = NextBlock++;
        Blobs[Block] = TBVXBytes(Stream.Memory, Stream.Memory + Stream.Size());
        Length = Stream.Size();
    }
    void ComputeColumnHook(TBVXExprToken* Tree) override {
        ++Computes;
        if (Compute) Compute(*Tree);
    }
};

}  // namespace dbengine::testing
