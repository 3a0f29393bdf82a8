// Fuzzing the local cursor row's reader, through which a client's request row
// arrives: any bytes as a row image followed by its BLOB section read without
// reading outside the input (damage is refused with 601), and each BLOB entry
// read lands whole in its value, marked modified.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_cursor_doubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    const bool withModified = (Data[0] & 1) != 0;
    dbengine::testing::TMemoryCursor cursor("T");
    cursor.AddColumn("__RowID", dbengine::DATATYPE_INTEGER, 0, true);
    cursor.AddColumn("Name", dbengine::DATATYPE_CHAR, 8);
    cursor.AddColumn("Body", dbengine::DATATYPE_LOB)->SetSubType(dbengine::SUBTYPE_CLOB);
    cursor.AddColumn("Data", dbengine::DATATYPE_LOB);
    cursor.Open();
    dbengine::TBVXLocalCursorRow row(&cursor);
    dbengine::TBVXMemoryStream in;
    fuzzing::Fill(in, Data + 1, Size - 1);
    try {
        row.LoadFromStreamEx(in, withModified);
    } catch (const dbengine::EBVXException& E) {
        fuzzing::Check(E.ErrorCode == 601);
        return 0;
    }
    fuzzing::Check(in.Position() <= in.Size());
    for (int32_t column : {2, 3}) {
        auto* value = dynamic_cast<dbengine::TBVXStaticRowValue*>(row.RowValues->RowValue(column));
        fuzzing::Check(value != nullptr);
        // Only an entry of the BLOB section loads a value here; what it gave
        // is no more than the input carried, and it is marked modified.
        if (!value->BlobLoaded) continue;
        fuzzing::Check(value->Modified && !value->IsNull());
        fuzzing::Check(value->BlobStream->Size() <= static_cast<int64_t>(Size));
    }
    return 0;
}
