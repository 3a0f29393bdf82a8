// Fuzzing the IMPORT reader: any bytes as DELIMITED or XML text, in ANSI,
// UTF-16 or either (odd byte counts included), with or without headers and
// quoting, read into a table of many types. Every refusal is error 904; no
// crash and no read past the input; the rows inserted never outnumber the
// lines. Each input runs inside a database transaction that is rolled back,
// so every input meets an empty table.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_query_world.h"

namespace {

using namespace dbengine;
using namespace dbengine::testing;
using fuzzing::Check;

// The world and its table, made once.
struct TImportWorld {
    TQueryWorld World;

    TImportWorld() {
        World.AddTable(
            "Rows", {"Id INTEGER", "Flag BOOLEAN", "Name VARCHAR(20)", "Price DECIMAL(12,2)",
                     "Ratio DOUBLE", "Day DATE", "Clock TIME", "Stamp TIMESTAMP", "Raw VARBYTE(8)",
                     "Months INTERVAL YEAR TO MONTH"});
    }
};

TImportWorld& World() {
    static TImportWorld* Made = new TImportWorld();
    return *Made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    const uint8_t Mode = Data[0];
    const int32_t Format = (Mode & 1) ? BVX_TEXT_XML : BVX_TEXT_DELIMITED;
    const int32_t Encoding = static_cast<int32_t>((Mode >> 1) % 3) - 1;
    const bool Headers = (Mode & 8) != 0;
    const char Quote = (Mode & 16) ? '\0' : '"';
    const char Delimiter = (Mode & 32) ? ';' : ',';
    const int32_t MaxRows = (Mode & 64) ? 3 : -1;

    TImportWorld& W = World();
    TBVXLocalDatabaseManager& Database = W.World.DatabaseManager();
    Database.StartTransaction({}, -1);
    // Upper bounds of the rows: a row per line end and one for a last line
    // without one (DELIMITED), a row per "</row>" (XML). In UTF-16 a CR, LF
    // or '<' still shows as its low byte.
    int64_t LineEnds = 0, Tags = 0;
    for (size_t I = 1; I < Size; ++I) {
        if (Data[I] == '\r' || Data[I] == '\n') ++LineEnds;
        if (Data[I] == '<') ++Tags;
    }
    {
        std::unique_ptr<TBVXCursor> Opened = Database.OpenInternalCursor("", "Rows", false);
        auto& Cursor = static_cast<TBVXLocalCursor&>(*Opened);
        TBVXMemoryStream In;
        fuzzing::Fill(In, Data + 1, Size - 1);
        try {
            Cursor.ImportRows(In, {}, MaxRows, Headers, "FALSE", "TRUE", '.', "PM", "AM",
                              "hh:mm:ss.zzz", "yyyy-mm-dd", Quote, Delimiter, Format, Encoding);
            Check(In.Position() <= In.Size());
            const int32_t Rows = Cursor.GetTotalRowCount();
            Check(Rows <= (Format == BVX_TEXT_XML ? Tags / 2 : LineEnds + 1));
            if (MaxRows >= 0) Check(Rows <= MaxRows);
        } catch (const EBVXException& Error) {
            Check(Error.ErrorCode == 904);
        }
    }
    Database.Rollback();
    return 0;
}
