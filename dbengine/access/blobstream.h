// The BLOB stream: the platform's stream over one BLOB or CLOB field of the
// current record of a dataset over an engine cursor, working on the column
// value's own in-memory BLOB stream in the record's cursor row.
#pragma once

#include <cstdint>

#include "platform/data/dataset.h"
#include "platform/data/fields.h"
#include "platform/system/streams.h"

namespace dbengine {

class TBVXDataSet;
class TBVXRowValue;

// TBVXBlobStream: lives for one read or one write of a field value. The
// stored BLOB is loaded on first use through the cursor and released again
// when the stream goes without changes, so browsing keeps no BLOB in memory;
// written data stays in the cursor row until the dataset posts it.
//
// Ownership: the field, its dataset and the column value are borrowed.
// Threading: the dataset's thread.
// Failures: "Field '%s' cannot be modified" (a write-capable stream on a
// read-only field, a Write on a read stream), "Table is not in edit or
// insert mode" (a write-capable stream outside the edit states); engine
// failures while loading as EBVXError, an engine abort leaving the stream
// empty; a size the engine's BLOB value cannot hold (above 2,147,483,647
// bytes) raises the engine's error as EBVXError and changes nothing.
class TBVXBlobStream : public platform::TStream {
  public:
    TBVXBlobStream(platform::TBlobField* Field, platform::TBlobStreamMode Mode);
    ~TBVXBlobStream() override;
    TBVXBlobStream(const TBVXBlobStream&) = delete;
    TBVXBlobStream& operator=(const TBVXBlobStream&) = delete;

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    // Origin 0 from the start, 1 from the position, 2 from the end; any other
    // origin answers 0 and does not move.
    int32_t Seek(int32_t Offset, uint16_t Origin);
    int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
    void SetSize(int32_t NewSize);
    void SetSize(int64_t NewSize) override;

    // Whether the stream stands on a column value (false without a record
    // buffer, or when loading failed or was aborted).
    bool HasValue() const { return FValue != nullptr; }

  private:
    int64_t SeekValue(int64_t Offset, int32_t Origin);

    platform::TBlobField* FField;
    TBVXDataSet* FDataSet;
    int32_t FFieldNo;
    platform::TBlobStreamMode FMode;
    platform::TRecordBuffer FBuffer = nullptr;
    TBVXRowValue* FValue = nullptr;
    bool FWritten = false;
};

}  // namespace dbengine
