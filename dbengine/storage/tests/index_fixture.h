// The world of the index-file and index-navigator tests: the table Orders with
// an Integer "id", a VarChar "name" and an Integer "code", indexes over them,
// its index file on disk, and helpers that build keys and read entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_index_doubles.h"
#include "tests/support/dbengine_rows_table.h"

namespace dbengine::testing {

class IndexFileTest : public StorageTest {
  protected:
    IndexFileTest() {
        Session->SetProgressTimeInterval(0);
        AddTableColumn(Table, {"id", DATATYPE_INTEGER});
        AddTableColumn(Table, {"name", DATATYPE_CHAR, 10});
        AddTableColumn(Table, {"code", DATATYPE_INTEGER});
        LayOutTable(Table);
        Table.IndexPageSize = 128;
    }

    // A new index of Type over the named columns (descending where the name
    // starts with '-'), appended to the table's index list.
    TBVXIndex* AddIndex(const std::string& Name, int32_t Type,
                        const std::vector<std::string>& Columns) {
        return AddTableIndex(Table, Name, Type, Columns);
    }

    // The index file of Orders, open (created when missing).
    std::unique_ptr<TBVXIndexManager> OpenIndexFile(TBVXTableManager* Owner = nullptr) {
        auto file = std::make_unique<TBVXIndexManager>(Owner ? Owner : Manager.get());
        file->InitHeader();
        file->Open();
        return file;
    }
    std::string FileName() const { return Folder.Path + "Orders.BVXIdx"; }
    TBytes FileBytes() const { return DiskBytes(FileName()); }
    // The 32-bit value at Offset of the file on disk.
    int32_t DiskInt(int64_t Offset) const {
        const TBytes bytes = FileBytes();
        int32_t v = 0;
        for (int32_t i = 3; i >= 0; --i) v = v * 256 + bytes[static_cast<size_t>(Offset + i)];
        return v;
    }

    // Key values of Index from integers (one per key column; a string column
    // takes the number as text) and a row ID.
    static std::unique_ptr<TBVXContainedIndexKeyValues> Key(TBVXIndex* Index,
                                                            const std::vector<int32_t>& Values,
                                                            int32_t RowID) {
        auto key = std::make_unique<TBVXContainedIndexKeyValues>(Index);
        for (size_t i = 0; i < Values.size() && static_cast<int32_t>(i) < key->Count(); ++i) {
            TBVXValue& value = *key->Values[i];
            if (value.IsTextKind())
                value.SetAsString(std::to_string(Values[i]));
            else
                value.SetAsInteger(Values[i]);
        }
        key->SetRowID(RowID);
        return key;
    }
    // Inserts (Id, RowID) with Pointer into Page (an index on one Integer).
    static void InsertInto(TBVXIndexPage& Page, int32_t Id, int32_t RowID, int32_t Pointer) {
        TBVXIndexKey position(Page.Index, &Page);
        Page.InsertKey(*Key(Page.Index, {Id}, RowID), Pointer, position);
    }
};

}  // namespace dbengine::testing
