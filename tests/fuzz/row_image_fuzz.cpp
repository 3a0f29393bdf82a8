// Fuzzing the row readers: any bytes bound as a row image or loaded as a row
// stream image with modified flags, as a cursor row image, as a mapped
// column list of a cursor or as a store file list read without reading
// outside the image (damage is refused with an error), and what is written
// from them reads back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/storefiles.h"
#include "platform/system/object.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_cursor_doubles.h"
#include "tests/support/dbengine_row_doubles.h"

namespace {

using dbengine::EBVXException;
using dbengine::TBVXMemoryStream;
using dbengine::testing::TTestColumns;
using dbengine::testing::TTestRowValues;
using fuzzing::Bytes;
using fuzzing::Check;

// Every stored kind once, and a computed column reading the first.
void MakeColumns(TTestColumns& Cols, uint8_t Choice) {
    using namespace dbengine;
    TBVXColumn* first = Cols.Add("i", DATATYPE_INTEGER);
    Cols.Add("v", DATATYPE_CHAR, 1 + Choice % 12);
    Cols.Add("c", DATATYPE_CHAR, 3, SUBTYPE_FIXED);
    Cols.Add("g", DATATYPE_CHAR, 0, SUBTYPE_GUID);
    Cols.Add("vb", DATATYPE_BYTE, 1 + (Choice >> 4) % 9);
    Cols.Add("b", DATATYPE_BYTE, 2, SUBTYPE_FIXED);
    Cols.Add("lob", DATATYPE_LOB, 0, (Choice & 1) ? SUBTYPE_CLOB : SUBTYPE_VARIABLE);
    Cols.AddComputed("x", DATATYPE_BIGINT, {first});
    for (uint32_t kind = DATATYPE_BOOLEAN; kind <= DATATYPE_DAYTIME; ++kind)
        Cols.Add("k" + std::to_string(kind), kind);
    Cols.Layout();
}

// Reads every column as the dataset components would; refusals are errors.
void ReadAll(TTestRowValues& Row) {
    for (int32_t i = 0; i < Row.Count(); ++i) {
        dbengine::TBVXRowValue& v = *Row.RowValue(i);
        try {
            // A damaged image may name a huge object; its file would say how
            // long it is, the row cannot.
            if (v.DataType == dbengine::DATATYPE_LOB && v.GetBlobLength() > (1 << 16)) continue;
            if (v.IsNull()) continue;
            (void)v.GetLength();
            (void)v.GetDataSize();
            (void)v.GetAsString();
            (void)v.GetAsBytes();
        } catch (const EBVXException&) {
        } catch (const platform::Exception&) {
        }
    }
}

}  // namespace

// A cursor row image, then a mapped column list, of a small cursor.
void FuzzCursorImages(const uint8_t* Data, size_t Size, bool WithModified) {
    dbengine::testing::TMemoryCursor cursor("T");
    cursor.AddColumn("__RowID", dbengine::DATATYPE_INTEGER, 0, true);
    cursor.AddColumn("Name", dbengine::DATATYPE_CHAR, 8);
    cursor.AddColumn("Qty", dbengine::DATATYPE_INTEGER);
    cursor.AddColumn("Note", dbengine::DATATYPE_LOB);
    cursor.Open();
    std::unique_ptr<dbengine::TBVXCursorRow> row = cursor.CreateRow();
    TBVXMemoryStream in;
    fuzzing::Fill(in, Data, Size);
    try {
        row->LoadFromStreamEx(in, WithModified);
        TBVXMemoryStream out;
        row->SaveToStreamEx(out, WithModified);
        std::unique_ptr<dbengine::TBVXCursorRow> copy = cursor.CreateRow();
        out.SetPosition(0);
        copy->LoadFromStreamEx(out, WithModified);
        TBVXMemoryStream again;
        copy->SaveToStreamEx(again, WithModified);
        Check(Bytes(out) == Bytes(again));
    } catch (const EBVXException&) {
    }
    in.SetPosition(0);
    dbengine::TBVXMappedCursorColumns list(&cursor);
    try {
        list.LoadFromStream(in);
        Check(static_cast<int64_t>(list.Count) * 4 <= std::max(0, in.Size() - 4));
        TBVXMemoryStream out;
        list.SaveToStream(out, false);
        dbengine::TBVXMappedCursorColumns back(&cursor);
        out.SetPosition(0);
        back.LoadFromStream(out);
        Check(back.Count == list.Count);
        for (int32_t i = 0; i < back.Count; ++i) Check(back.GetItem(i) == list.GetItem(i));
    } catch (const EBVXException&) {
        Check(list.Count == 0);
    }
}

// A store file list: read, written and read again to the same image.
void FuzzStoreFiles(const uint8_t* Data, size_t Size) {
    TBVXMemoryStream in;
    fuzzing::Fill(in, Data, Size);
    dbengine::TBVXStoreFilesList list;
    try {
        list.LoadFromStream(in);
    } catch (const EBVXException&) {
        return;
    }
    TBVXMemoryStream out;
    list.SaveToStream(out);
    dbengine::TBVXStoreFilesList back;
    out.SetPosition(0);
    back.LoadFromStream(out);
    TBVXMemoryStream again;
    back.SaveToStream(again);
    Check(Bytes(out) == Bytes(again));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2) return 0;
    if (Data[1] & 2) {
        FuzzCursorImages(Data + 2, Size - 2, (Data[1] & 1) != 0);
        FuzzStoreFiles(Data + 2, Size - 2);
        return 0;
    }
    TTestColumns cols;
    MakeColumns(cols, Data[0]);
    const bool withModified = (Data[1] & 1) != 0;
    Data += 2;
    Size -= 2;

    // The input bound as a row image, as long as it is.
    TTestRowValues row(&cols.List);
    row.Compute = [&row](dbengine::TBVXExprToken& Tree) {
        Tree.Value->SetAsBigInt(row.Values[0]->IsNull() ? 0 : row.Values[0]->GetInteger());
    };
    row.Blobs[1] = dbengine::TBVXBytes(16, 'z');
    TBVXMemoryStream image;
    fuzzing::Fill(image, Data, Size);
    row.SetRowStream(&image);
    ReadAll(row);

    // The input as a row stream image into a row of the right length.
    TBVXMemoryStream bound;
    bound.SetSize(cols.List.RowLength);
    TTestRowValues loaded(&cols.List);
    loaded.SetRowStream(&bound);
    TBVXMemoryStream in;
    fuzzing::Fill(in, Data, Size);
    loaded.LoadRowFromStream(in, withModified);
    ReadAll(loaded);

    // Written and read again, the image and the flags are the same.
    TBVXMemoryStream out;
    loaded.SaveRowToStream(out, withModified);
    Check(out.Size() == cols.List.RowLength - 17 + (withModified ? loaded.Count() : 0));
    TBVXMemoryStream again;
    TTestRowValues copy(&cols.List);
    TBVXMemoryStream copyImage;
    copyImage.SetSize(cols.List.RowLength);
    copy.SetRowStream(&copyImage);
    out.SetPosition(0);
    copy.LoadRowFromStream(out, withModified);
    copy.SaveRowToStream(again, withModified);
    Check(Bytes(out) == Bytes(again));
    return 0;
}
