// Fuzzing the rows file: a table's rows file whose counters, free list and
// row blocks are arbitrary bytes (after a header that passes the open checks,
// or cut short) is opened, walked both ways, searched and verified, then
// repaired, written to and walked again. Damage gives errors 100 or 601 only:
// no crash, no endless walk, no huge allocation.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/rowset.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_row_doubles.h"
#include "tests/support/dbengine_rows_table.h"

namespace {

using namespace dbengine;
using dbengine::testing::OpenRowsFile;
using dbengine::testing::TTestRowsTable;
using dbengine::testing::TTestRowValues;
using fuzzing::Check;

// The table T (__RowID, an identity Integer, a Char(6), a CLOB) and a fresh
// header of its rows file, made once.
struct TWorld : TTestRowsTable {
    std::vector<uint8_t> Header;
    std::string FileName;

    TWorld()
        : TTestRowsTable("rowsfuzz", "T",
                         {{"n", DATATYPE_INTEGER, 0, 0, true},
                          {"s", DATATYPE_CHAR, 6},
                          {"l", DATATYPE_LOB, 0, SUBTYPE_CLOB}}) {
        Session->SetProgressTimeInterval(0);
        Table.StructureID = 5;
        std::unique_ptr<TBVXRowsetManager> rows = OpenRowsFile(*Manager);
        FileName = rows->GetFileName();
        rows->Close();
        std::ifstream in(FileName, std::ios::binary);
        Header.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(FileName.c_str());
    }
};

bool Allowed(const EBVXException& E) {
    return E.ErrorCode == 100 || E.ErrorCode == 601;
}

// First to the end and Last to the start; each walk takes at most one step
// per block and a few more.
void Walk(TBVXRowsetNavigator& Nav, TBVXRowsetManager& Rows) {
    bool restart = false;
    const int64_t bound = std::max<int64_t>(Rows.GetBlockCount(), 0) + 3;
    int64_t steps = 0;
    for (Nav.First(restart); !Nav.FEOF && steps <= bound; ++steps) Nav.Next(restart);
    Check(steps <= bound);
    steps = 0;
    for (Nav.Last(restart); !Nav.FBOF && steps <= bound; ++steps) Nav.Prior(restart);
    Check(steps <= bound);
}

void Exercise(TWorld& W, const uint8_t* Data, size_t Size) {
    // Byte 0: bit 0 cuts the header short at byte 1. The next bytes replace
    // the header from the change counter on; the rest are the blocks.
    std::vector<uint8_t> file = W.Header;
    size_t at = 0;
    const uint8_t flags = Size > 0 ? Data[at++] : 0;
    if (flags & 1) {
        const size_t cut = Size > at ? Data[at++] % file.size() : 0;
        file.resize(cut);
    } else {
        for (size_t i = 41; i < file.size() && at < Size; ++i) file[i] = Data[at++];
        if (at < Size) {
            file.resize(BVX_ROWSET_DATA_START, 0);
            file.insert(file.end(), Data + at, Data + Size);
        }
    }
    {
        std::ofstream out(W.FileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }

    TBVXRowsetManager rows(W.Manager.get());
    try {
        rows.InitHeader();  // the names
        rows.Open();
    } catch (const EBVXException& e) {
        Check(Allowed(e));
        return;
    }
    TBVXRowsetNavigator nav(&rows);
    try {
        Walk(nav, rows);
    } catch (const EBVXException& e) {
        Check(Allowed(e));
    }
    try {
        TBVXValues key;
        key.Add(new TBVXContainedValue());
        key.Add(new TBVXContainedValue());
        key.Values[1]->SetDataType(DATATYPE_INTEGER);
        key.Values[1]->SetAsInteger(flags);
        bool retry = false;
        nav.FindRow(key, 0, retry, false);
    } catch (const EBVXException& e) {
        Check(Allowed(e));
    }
    bool repaired = false;
    try {
        rows.Verify(repaired, false);
    } catch (const EBVXException& e) {
        Check(Allowed(e));
    }
    try {
        rows.Verify(repaired, true);
        rows.WriteHeader(false);
        // A repaired file verifies clean, takes a row and walks.
        W.Session->LogMessages.clear();
        rows.Verify(repaired, false);
        if (repaired && std::getenv("ROWS_FUZZ_SHOW"))
            for (const std::string& m : W.Session->LogMessages)
                std::fprintf(stderr, "%s\n", m.c_str());
        Check(!repaired);
        TTestRowValues row(W.Table.Columns.get());
        TBVXMemoryStream image;
        image.SetSize(W.Table.RowSize);
        row.SetRowStream(&image);
        row.SetAllNull();
        row.RowValue(0)->SetAsInteger(rows.NextRowID());
        row.RowValue(1)->SetAsInteger(rows.NextIdentityValue(1));
        int32_t counter = 0, number = 0;
        nav.InsertRow(rows.NextRowVersion(), row, counter, number);
        rows.WriteHeader(false);
        Walk(nav, rows);
    } catch (const EBVXException& e) {
        Check(Allowed(e));
    }
    try {
        rows.Close();
    } catch (const EBVXException& e) {
        Check(Allowed(e));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    return fuzzing::RunInWorld<TWorld>(Data, Size, Exercise);
}
