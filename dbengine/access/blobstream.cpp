// The BLOB stream over a field of a dataset's current record: opening it on
// the column value's BLOB stream with the edit checks, reading, writing,
// seeking and sizing through that stream, and letting go of loaded data.
#include "dbengine/access/blobstream.h"

#include <exception>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/cursordataset.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/stream.h"
#include "platform/data/dberrors.h"

namespace dbengine {

using platform::TBlobStreamMode;
using platform::TDataSetState;

namespace {

[[noreturn]] void CannotModify(const platform::TField* Field) {
    platform::DatabaseError("Field '" + Field->DisplayName() + "' cannot be modified");
}

bool IsTempState(TDataSetState S) {
    return S == TDataSetState::dsFilter || S == TDataSetState::dsOldValue;
}

}  // namespace

TBVXBlobStream::TBVXBlobStream(platform::TBlobField* Field, TBlobStreamMode Mode)
    : FField(Field),
      FDataSet(dynamic_cast<TBVXDataSet*>(Field->DataSet())),
      FFieldNo(Field->FieldNo()),
      FMode(Mode) {
    if (!FDataSet) return;
    FBuffer = FDataSet->GetActiveRecordBuffer();
    if (!FBuffer) return;
    const TDataSetState S = FDataSet->State();
    const bool CountsModified = Field->Modified() && !IsTempState(S);
    if (!CountsModified && Mode != TBlobStreamMode::bmRead) {
        if (Field->ReadOnly()) CannotModify(Field);
        if (S != TDataSetState::dsEdit && S != TDataSetState::dsInsert &&
            S != TDataSetState::dsSetKey)
            platform::DatabaseError("Table is not in edit or insert mode");
    }
    if (FFieldNo < 1) return;
    try {
        ConsumeAbort([&] {
            auto& Value = static_cast<TBVXRowValue&>(
                FDataSet->ColumnValue(FDataSet->RowOf(FBuffer), FFieldNo - 1));
            TBVXMemoryStream* Blob = Value.GetRowBlobStream();
            Blob->SetPosition(0);
            if (Mode == TBlobStreamMode::bmWrite) {
                Blob->SetSize(0);
                Value.SetNull(true);
                FWritten = true;
            }
            FValue = &Value;
        });
    } catch (...) {
        FValue = nullptr;
        throw;
    }
}

TBVXBlobStream::~TBVXBlobStream() {
    if (!FDataSet) return;
    try {
        if (FWritten || FMode == TBlobStreamMode::bmWrite) FField->SetModified(true);
        if (FValue && (IsTempState(FDataSet->State()) || !FField->Modified()))
            FValue->ReleaseBlob();
    } catch (...) {
        // Releasing never fails in practice; the stream goes all the same.
    }
    FValue = nullptr;
    if (!FWritten) return;
    try {
        FDataSet->DataEvent(platform::TDataEvent::deFieldChange,
                            reinterpret_cast<intptr_t>(static_cast<platform::TField*>(FField)));
    } catch (...) {
        try {
            FDataSet->InternalHandleException();
        } catch (...) {
            // No exception leaves a destructor.
        }
    }
}

int32_t TBVXBlobStream::Read(void* Buffer, int32_t Count) {
    if (!FValue) return 0;
    return FValue->GetRowBlobStream()->Read(Buffer, Count);
}

int32_t TBVXBlobStream::Write(const void* Buffer, int32_t Count) {
    if (!FValue) return 0;
    if (FMode == TBlobStreamMode::bmRead) CannotModify(FField);
    const int32_t Written = FValue->GetRowBlobStream()->Write(Buffer, Count);
    FWritten = true;
    return Written;
}

int64_t TBVXBlobStream::SeekValue(int64_t Offset, int32_t Origin) {
    if (!FValue || Origin < 0 || Origin > 2) return 0;
    return FValue->GetRowBlobStream()->Seek(Offset, Origin);
}

int32_t TBVXBlobStream::Seek(int32_t Offset, uint16_t Origin) {
    return static_cast<int32_t>(SeekValue(Offset, Origin));
}

int64_t TBVXBlobStream::Seek(int64_t Offset, platform::TSeekOrigin Origin) {
    return SeekValue(Offset, static_cast<int32_t>(Origin));
}

void TBVXBlobStream::SetSize(int32_t NewSize) {
    SetSize(static_cast<int64_t>(NewSize));
}

void TBVXBlobStream::SetSize(int64_t NewSize) {
    if (!FValue) return;
    // The whole size goes to the value's stream, which refuses one that its
    // 32-bit storage cannot hold before changing anything.
    TBVXMemoryStream* Blob = FValue->GetRowBlobStream();
    if (ConsumeAbort([&] { Blob->SetSize(NewSize); })) FWritten = true;
}

}  // namespace dbengine
