// Row values: column values that read and write in place in a bound row
// image, large objects through the owner's hooks, computed columns evaluated
// against the row, and the row's stream image with its modified flags.
#include "dbengine/foundation/rowvalues.h"

#include <algorithm>
#include <cstring>

#include "dbengine/catalog/columns.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/sql/exprtree.h"

namespace dbengine {

namespace {

// Runs Body with Flag true, restoring false also when Body raises.
template <class Body>
void Flagged(bool& Flag, Body body) {
    // The flag ends as false, not as its former value, so a nested call on the same flag would
    // drop the guard too early. SetModified and Evaluate return first when their flag is up.
    Flag = true;
    try {
        body();
    } catch (...) {
        Flag = false;
        throw;
    }
    Flag = false;
}

// Trailing spaces do not count as lost text: "ab   " has a trimmed length of 2 and fits a column
// of length 2 without a truncation error.
int32_t TrimmedLength(const std::string& S) {
    size_t n = S.size();
    while (n > 0 && S[n - 1] == ' ') --n;
    return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
}

// Lengths are 32-bit signed throughout the row code, so a larger size raises here and does not
// wrap to a negative one.
int32_t SizeOf(size_t N) {
    if (N > static_cast<size_t>(INT32_MAX))
        throw platform::Exception("Value too large for a row column");
    return static_cast<int32_t>(N);
}

}  // namespace

// ---- TBVXRowValue ----

TBVXRowValue::TBVXRowValue(TBVXRowValues* AOwner, TBVXColumn* AColumn)
    : Owner(AOwner), Column(AColumn) {
    SetDataType(static_cast<uint32_t>(AColumn->DataType));
    SetSubType(AColumn->SubType);
    SetScale(static_cast<uint32_t>(AColumn->Scale));
    SetCollation(static_cast<uint32_t>(AColumn->Collation));
    ColumnCollation = AColumn->Collation;
}

// With IsSourceValue the base class reports the offending text; otherwise the message names the
// column. The range and conversion errors below follow the same split.
void TBVXRowValue::RaiseTruncationError(const std::string& Text, bool IsSourceValue) {
    if (IsSourceValue) TBVXValue::RaiseTruncationError(Text, true);
    RaiseValueError("column", Column->Name, "The value would result in truncation");
}

void TBVXRowValue::RaiseRangeError(const std::string& Text, bool IsSourceValue) {
    if (IsSourceValue) TBVXValue::RaiseRangeError(Text, true);
    RaiseValueError("column", Column->Name, RangeErrorReason());
}

void TBVXRowValue::RaiseConversionError(const std::string& Text, bool IsSourceValue) {
    if (IsSourceValue) TBVXValue::RaiseConversionError(Text, true);
    RaiseValueError("column", Column->Name, "A conversion error occurred");
}

void TBVXRowValue::SetModified(bool Flag) {
    // Dependent columns can lead back to this one. The second visit returns here, which ends the
    // recursion.
    if (InSetModified) return;
    // Without dependent columns to mark nothing can come back here or raise:
    // the flags are set without the guard.
    const TBVXSelectedColumns* dependents = Column->DependentColumns.get();
    if (!Flag || !dependents || dependents->Count == 0) {
        PreviousModified = Modified;
        Modified = Flag;
        if (Flag) Owner->Modified = true;
        return;
    }
    Flagged(InSetModified, [&] {
        PreviousModified = Modified;
        Modified = Flag;
        if (!Flag) return;
        // Setting the flag spreads to the columns that depend on this one, which also makes a
        // computed column drop its cached result. Clearing the flag does not spread.
        for (int32_t i = 0; i < dependents->Count; ++i) {
            const int32_t at = dependents->GetItem(i)->Position;
            if (at >= 0 && at < Owner->Count()) Owner->RowValue(at)->SetModified(true);
        }
        Owner->Modified = true;
    });
}

// The large-object operations of this base class do nothing and answer 0. TBVXStaticRowValue
// overrides them, and a computed value keeps them, as it has no slot in the row.
int32_t TBVXRowValue::GetBlobBlock() {
    return 0;
}

void TBVXRowValue::SetBlobBlock(int32_t /*Block*/) {}

int32_t TBVXRowValue::GetBlobLength() {
    return 0;
}

void TBVXRowValue::SetBlobLength(int32_t /*Length*/) {}

void TBVXRowValue::ClearModified() {
    // Modified has to be cleared first, because ReleaseBlob keeps the contents of a modified
    // value.
    Modified = false;
    ReleaseBlob();
}

void TBVXRowValue::LoadBlob() {}

void TBVXRowValue::SaveBlob(void* /*Arg*/) {}

void TBVXRowValue::ReleaseBlob() {}

int32_t TBVXRowValue::DeclaredLength() const {
    return Column->Length;
}

// ---- TBVXStaticRowValueBlobMemoryStream ----

TBVXStaticRowValueBlobMemoryStream::TBVXStaticRowValueBlobMemoryStream(TBVXStaticRowValue* AValue)
    : Value(AValue) {}

// Writing to the stream counts as writing to the column: the value becomes modified and not null.
// Loading suppresses this while stored contents are being read in.
void TBVXStaticRowValueBlobMemoryStream::Notify() {
    if (Loading) return;
    Value->SetModified(true);
    Value->SetNull(false);
}

void TBVXStaticRowValueBlobMemoryStream::SetSize(int64_t Size) {
    TBVXMemoryStream::SetSize(Size);
    // This runs for size 0 too, so emptying the stream gives an empty value and not a null one.
    Notify();
}

int32_t TBVXStaticRowValueBlobMemoryStream::WriteBytes(const TBVXBytes& Bytes, int32_t Offset,
                                                       int32_t Count) {
    const int32_t written = TBVXMemoryStream::WriteBytes(Bytes, Offset, Count);
    Notify();
    return written;
}

int32_t TBVXStaticRowValueBlobMemoryStream::Write(const void* Buffer, int32_t Count) {
    const int32_t written = TBVXMemoryStream::Write(Buffer, Count);
    Notify();
    return written;
}

// Calls the base version directly and so skips Notify. ReleaseBlob needs that, because dropping
// the memory copy must not mark the column as changed.
void TBVXStaticRowValueBlobMemoryStream::SetSizeQuietly(int64_t Size) {
    TBVXMemoryStream::SetSize(Size);
}

// ---- TBVXStaticRowValue ----

TBVXStaticRowValue::TBVXStaticRowValue(TBVXRowValues* AOwner, TBVXColumn* AColumn)
    : TBVXRowValue(AOwner, AColumn) {
    // Text and byte columns get a stream as well, which LoadBlob fills from the slot. For other
    // types BlobStream stays null, so GetBlobStream answers nullptr and the blob steps test for
    // it.
    if (DataType == DATATYPE_CHAR || DataType == DATATYPE_BYTE || DataType == DATATYPE_LOB)
        BlobStream = std::make_unique<TBVXStaticRowValueBlobMemoryStream>(this);
}

void TBVXStaticRowValue::RaiseCorrupt(const std::string& Reason) {
    RaiseError(TBVXErrorMessage::ObjectCorrupt, {"column", Column->Name, Reason});
}

// Every access to the row image goes through this check. The sum is made in 64 bits so that a
// large offset cannot wrap: with Offset 20, At 1 and Width 4 the slot covers bytes 21 to 24, and
// the image must hold at least 25 bytes.
uint8_t* TBVXStaticRowValue::Slot(int32_t At, int32_t Width) {
    TBVXMemoryStream* row = Owner->RowStream;
    const int64_t start = static_cast<int64_t>(Column->Offset) + At;
    if (!row || Column->Offset < 0 || Width < 0 ||
        start + static_cast<int64_t>(Width) > static_cast<int64_t>(row->Size()))
        RaiseCorrupt("The column's slot lies outside the row image");
    return row->Memory + start;
}

void TBVXStaticRowValue::ReadDatum(void* Dest, int32_t Width) {
    // Copied with memcpy because a column's offset need not be aligned for the type being read.
    std::memcpy(Dest, Slot(BVX_ROW_SLOT_DATUM, Width), static_cast<size_t>(Width));
}

void TBVXStaticRowValue::WriteDatum(const void* Source, int32_t Width) {
    // Just the datum bytes change here; the null flag is a separate byte, written by SetNullFlag.
    std::memcpy(Slot(BVX_ROW_SLOT_DATUM, Width), Source, static_cast<size_t>(Width));
}

int32_t TBVXStaticRowValue::ReadSlotInt32(int32_t At) {
    int32_t v = 0;
    std::memcpy(&v, Slot(At, 4), 4);
    return v;
}

void TBVXStaticRowValue::WriteSlotInt32(int32_t At, int32_t V) {
    std::memcpy(Slot(At, 4), &V, 4);
}

// Finds the stored text or bytes without copying them. A fixed column answers its full declared
// length, padding included, while a variable one has a 16-bit length in front of the data. The
// pointer leads into the row image, so it is good only as long as that memory stays in place.
const uint8_t* TBVXStaticRowValue::InPlace(int32_t& Length) {
    const int32_t n = DeclaredLength();
    if (!IsVariable()) {
        Length = std::max(0, n);
        return Slot(BVX_ROW_SLOT_DATUM, Length);
    }
    uint16_t stored = 0;
    std::memcpy(&stored, Slot(BVX_ROW_SLOT_DATUM, BVX_ROW_SLOT_PREFIX), BVX_ROW_SLOT_PREFIX);
    // A column of length 10 whose prefix says 12 is reported here, before the data is touched;
    // otherwise the read would run into the bytes of the next column.
    if (stored > n) RaiseCorrupt("The stored length exceeds the column's length");
    Length = stored;
    return Slot(BVX_ROW_SLOT_DATUM + BVX_ROW_SLOT_PREFIX, Length);
}

// Cuts Data to the declared length without an error; SetString and SetBytes make the truncation
// test beforehand. With length 5, fixed text "abc" is stored as "abc" and two spaces, and fixed
// bytes are filled up with zeros. With length 4, variable text "abcdef" is stored as prefix 4 and
// "abcd".
void TBVXStaticRowValue::StoreInPlace(const uint8_t* Data, int32_t Length, bool Text) {
    const int32_t n = std::max(0, DeclaredLength());
    if (!IsVariable()) {
        uint8_t* slot = Slot(BVX_ROW_SLOT_DATUM, n);
        const int32_t kept = std::min(n, Length);
        if (kept > 0) std::memcpy(slot, Data, static_cast<size_t>(kept));
        std::memset(slot + kept, Text ? ' ' : 0, static_cast<size_t>(n - kept));
        return;
    }
    uint8_t* slot = Slot(BVX_ROW_SLOT_DATUM, BVX_ROW_SLOT_PREFIX + n);
    const int32_t kept = std::min(n, Length);
    // The prefix has 16 bits, so at most 65535 bytes can be recorded. The bytes behind a shorter
    // value keep their old contents and are not read, as InPlace stops at the prefix.
    const auto prefix = static_cast<uint16_t>(std::min(kept, 65535));
    std::memcpy(slot, &prefix, BVX_ROW_SLOT_PREFIX);
    if (prefix > 0) std::memcpy(slot + BVX_ROW_SLOT_PREFIX, Data, prefix);
}

void TBVXStaticRowValue::StoreInBlob(const uint8_t* Data, int32_t Length) {
    // Loading first sets BlobLoaded, so that a later LoadBlob does not replace the new contents
    // with the stored ones.
    LoadBlob();
    BlobStream->SetSize(Length);
    // The stream position belongs to whoever is reading the stream, so it is put back after the
    // write from offset 0.
    const int32_t at = BlobStream->Position();
    BlobStream->SetPosition(0);
    if (Length > 0) BlobStream->Write(Data, Length);
    BlobStream->SetPosition(at);
    // Keeps the length in the slot in step with the stream. For a write made directly to the
    // stream, the slot follows in SaveBlob.
    WriteSlotInt32(BVX_ROW_SLOT_LENGTH, BlobStream->Size());
}

bool TBVXStaticRowValue::IsNull() {
    // Flag byte 0 means null, so a zeroed row image is a row of nulls; SetAllNull depends on this.
    return *Slot(BVX_ROW_SLOT_FLAG, 1) == 0;
}

// The datum bytes stay as they are when a value becomes null, so readers have to ask IsNull before
// they trust the datum.
void TBVXStaticRowValue::SetNullFlag(bool Flag) {
    *Slot(BVX_ROW_SLOT_FLAG, 1) = Flag ? 0 : 1;
    SetModified(true);
}

int32_t TBVXStaticRowValue::GetDataSize() {
    // Once loaded, the stream may have been written to directly, which does not update the slot,
    // so its size wins over the stored length.
    if (IsLob()) return BlobLoaded ? BlobStream->Size() : ReadSlotInt32(BVX_ROW_SLOT_LENGTH);
    return Column->StorageSize;
}

// The column definition fixes the space in the row, so size and length requests have no effect on
// a stored value.
void TBVXStaticRowValue::SetDataSize(int32_t /*Size*/) {}

int32_t TBVXStaticRowValue::GetLength() {
    if (IsLob()) return GetDataSize();
    if (DataType != DATATYPE_CHAR && DataType != DATATYPE_BYTE) return 0;
    int32_t length = 0;
    InPlace(length);
    return length;
}

void TBVXStaticRowValue::SetLength(int32_t /*NewLength*/) {}

TBVXMemoryStream* TBVXStaticRowValue::GetBlobStream() {
    LoadBlob();
    return BlobStream.get();
}

TBVXMemoryStream* TBVXStaticRowValue::GetRowBlobStream() {
    return GetBlobStream();
}

void TBVXStaticRowValue::GetString(std::string& S) {
    int32_t length = 0;
    const char* chars = GetStringBuffer(length);
    // The buffer pointer can be null when there is nothing to read, and the empty literal stands
    // in for it with length 0.
    S.assign(chars ? chars : "", static_cast<size_t>(length));
}

const char* TBVXStaticRowValue::GetStringBuffer(int32_t& Length) {
    return reinterpret_cast<const char*>(GetBytesBuffer(Length));
}

void TBVXStaticRowValue::GetBytes(TBVXBytes& B) {
    int32_t length = 0;
    const uint8_t* bytes = GetBytesBuffer(length);
    B.assign(bytes, bytes + length);
}

// Hands out memory that is not the caller's: the stream's buffer for a large object, the row image
// for text and bytes. A later write to the value or a change of row can make the pointer stale.
// Other types answer nullptr and length 0.
const uint8_t* TBVXStaticRowValue::GetBytesBuffer(int32_t& Length) {
    if (IsLob()) {
        LoadBlob();
        Length = BlobStream->Size();
        return BlobStream->Memory;
    }
    if (DataType == DATATYPE_CHAR || DataType == DATATYPE_BYTE) return InPlace(Length);
    Length = 0;
    return nullptr;
}

bool TBVXStaticRowValue::GetBoolean() {
    return *Slot(BVX_ROW_SLOT_DATUM, 1) != 0;
}

int16_t TBVXStaticRowValue::GetSmallInt() {
    int16_t v = 0;
    ReadDatum(&v, 2);
    return v;
}

int32_t TBVXStaticRowValue::GetInteger() {
    int32_t v = 0;
    ReadDatum(&v, 4);
    return v;
}

int64_t TBVXStaticRowValue::GetBigInt() {
    int64_t v = 0;
    ReadDatum(&v, 8);
    return v;
}

int64_t TBVXStaticRowValue::GetDecimal() {
    // A decimal occupies the same 8 bytes as a big integer; the scale is held by the column and
    // not in the row.
    return GetBigInt();
}

double TBVXStaticRowValue::GetFloat() {
    double v = 0;
    ReadDatum(&v, 8);
    return v;
}

void TBVXStaticRowValue::SetString(const std::string& S) {
    const auto* data = reinterpret_cast<const uint8_t*>(S.data());
    if (IsLob()) {
        StoreInBlob(data, SizeOf(S.size()));
    } else if (DataType == DATATYPE_CHAR || DataType == DATATYPE_BYTE) {
        // The truncation error is for variable columns with RaiseOnTruncation set; a fixed column
        // is cut silently. The test runs before the store, so a refused string leaves the slot
        // unchanged.
        if (IsVariable() && Owner->RaiseOnTruncation && TrimmedLength(S) > DeclaredLength())
            RaiseTruncationError(S, true);
        StoreInPlace(data, SizeOf(S.size()), DataType == DATATYPE_CHAR);
    }
    SetModified(true);
}

void TBVXStaticRowValue::SetBytes(const TBVXBytes& B) {
    if (IsLob()) {
        StoreInBlob(B.data(), SizeOf(B.size()));
    } else if (DataType == DATATYPE_CHAR || DataType == DATATYPE_BYTE) {
        // Unlike SetString, trailing blanks count here: the three bytes 41 20 20 (hex) are refused
        // for a variable column of length 2, while the same text passes SetString.
        if (IsVariable() && Owner->RaiseOnTruncation &&
            B.size() > static_cast<size_t>(std::max(0, DeclaredLength())))
            RaiseTruncationError(BytesToHexText(B), true);
        StoreInPlace(B.data(), SizeOf(B.size()), DataType == DATATYPE_CHAR);
    }
    SetModified(true);
}

void TBVXStaticRowValue::SetBlobFromStream(TBVXStream* Source, int32_t Count) {
    if (!BlobStream) return;
    if (IsLob() && !BlobLoaded) {
        // The whole large object is replaced: the stored one is not read for it.
        Flagged(BlobStream->Loading, [&] { BlobStream->SetSize(0); });
        // Marked as loaded before LoadBlob is called below, which then returns at once instead of
        // fetching the old object through the hook.
        MarkBlobLoaded();
        BlobStream->SetPosition(0);
    }
    LoadBlob();
    // Loading is down again by now, so this call marks the value modified and not null, even when
    // Count is 0.
    BlobStream->SetSize(Count);
    if (Source) BlobStream->LoadFromStream(*Source, Count);
}

void TBVXStaticRowValue::SetBoolean(bool B) {
    // The stored byte is exactly 0 or 1; GetBoolean takes whatever is not 0 as true.
    const uint8_t v = B ? 1 : 0;
    WriteDatum(&v, 1);
    SetModified(true);
}

void TBVXStaticRowValue::SetSmallInt(int16_t N) {
    WriteDatum(&N, 2);
    SetModified(true);
}

void TBVXStaticRowValue::SetInteger(int32_t N) {
    WriteDatum(&N, 4);
    SetModified(true);
}

void TBVXStaticRowValue::SetBigInt(int64_t N) {
    WriteDatum(&N, 8);
    SetModified(true);
}

void TBVXStaticRowValue::SetDecimal(int64_t N) {
    SetBigInt(N);
}

void TBVXStaticRowValue::SetFloat(double X) {
    WriteDatum(&X, 8);
    SetModified(true);
}

void TBVXStaticRowValue::Assign(TBVXValue& Source) {
    TBVXValue::Assign(Source);
    // Marks the column whatever way the base class took to copy the value.
    SetModified(true);
}

bool TBVXStaticRowValue::AssignStoredAlike(TBVXStaticRowValue& Source) {
    // A false answer means nothing was written, and the caller has to use Assign.
    if (!StoresAlike(Source)) return false;
    CopyStoredAlike(Source);
    return true;
}

// Tells whether the stored bytes of Source mean the same in this column, so that a plain copy can
// replace a read and a write. Text of length 10 is not alike to text of length 12, although the
// value would fit. The collation is not compared, as the bytes do not change.
bool TBVXStaticRowValue::StoresAlike(const TBVXStaticRowValue& Source) const {
    switch (DataType) {
        case DATATYPE_BOOLEAN:
        case DATATYPE_SMALLINT:
        case DATATYPE_INTEGER:
        case DATATYPE_BIGINT:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_YEARMONTH:
        case DATATYPE_DAYTIME:
        case DATATYPE_FLOAT:
        case DATATYPE_CHAR:
        case DATATYPE_BYTE:
            break;
        default:
            // Decimals are rounded to the target's scale as they are
            // assigned; large objects live outside the slot.
            return false;
    }
    if (!Column || !Source.Column || DataType != Source.DataType || SubType != Source.SubType ||
        Scale != Source.Scale || DeclaredLength() != Source.DeclaredLength() ||
        Column->StorageSize != Source.Column->StorageSize)
        return false;
    return true;
}

void TBVXStaticRowValue::CopyStoredAlike(TBVXStaticRowValue& Source) {
    // A text or byte string read out and written back is the stored one when
    // both declare the same length; a stored length beyond it is left to
    // Assign, which reports the column corrupt.
    if (IsVariable() && !Source.IsNull()) {
        int32_t length = 0;
        // Called for its check of the stored length; the result is not used.
        Source.InPlace(length);
    }
    const int32_t width = Column->GetRowDataSize();
    // The copy begins at the flag byte, so a null source makes this value null too.
    std::memcpy(Slot(BVX_ROW_SLOT_FLAG, width), Source.Slot(BVX_ROW_SLOT_FLAG, width),
                static_cast<size_t>(width));
    SetModified(true);
}

int32_t TBVXStaticRowValue::GetBlobBlock() {
    return IsLob() ? ReadSlotInt32(BVX_ROW_SLOT_BLOCK) : 0;
}

void TBVXStaticRowValue::SetBlobBlock(int32_t Block) {
    if (IsLob()) WriteSlotInt32(BVX_ROW_SLOT_BLOCK, Block);
}

int32_t TBVXStaticRowValue::GetBlobLength() {
    return IsLob() ? ReadSlotInt32(BVX_ROW_SLOT_LENGTH) : 0;
}

void TBVXStaticRowValue::SetBlobLength(int32_t Length) {
    if (IsLob()) WriteSlotInt32(BVX_ROW_SLOT_LENGTH, Length);
}

// Fills the stream on first use and does nothing once it is loaded. Text and byte columns copy
// from the slot, and large objects come through the owner's hook. The contents are a copy, so
// reading them leaves the row image alone.
void TBVXStaticRowValue::LoadBlob() {
    if (BlobLoaded || !BlobStream) return;
    TBVXStaticRowValueBlobMemoryStream& blob = *BlobStream;
    // Resizing and filling the stream would otherwise reach Notify and mark a column modified that
    // was merely read.
    Flagged(blob.Loading, [&] {
        const bool hasValue = *Slot(BVX_ROW_SLOT_FLAG, 1) == 1;
        if (!IsLob()) {
            int32_t length = 0;
            const uint8_t* bytes = InPlace(length);
            if (hasValue) {
                blob.SetSize(length);
                if (length > 0) std::memcpy(blob.Memory, bytes, static_cast<size_t>(length));
            } else {
                blob.SetSize(0);
            }
            // Leaves the lambda, not LoadBlob, so the marking and the rewind below still run.
            return;
        }
        const int32_t block = ReadSlotInt32(BVX_ROW_SLOT_BLOCK);
        // Block 0 stands for no stored object, as after ClearBlobBlocks, and gives an empty stream
        // even when the flag says there is a value.
        if (hasValue && block > 0) {
            const int32_t length = ReadSlotInt32(BVX_ROW_SLOT_LENGTH);
            // Tested before the length is used to size the stream.
            if (length < 0) RaiseCorrupt("The stored length of the large object is negative");
            blob.SetSize(length);
            if (length > 0) Owner->LoadBlobHook(block, blob, Column->Compression > 0);
        } else {
            blob.SetSize(0);
        }
    });
    // Reached only when the fill did not raise, so a failed load is tried again at the next
    // access.
    MarkBlobLoaded();
    blob.SetPosition(0);
}

void TBVXStaticRowValue::SaveBlob(void* Arg) {
    // A large object that was not loaded or not changed is already stored, and its block and
    // length in the slot remain valid.
    if (!IsLob() || !BlobLoaded || !Modified) return;
    int32_t block = ReadSlotInt32(BVX_ROW_SLOT_BLOCK);
    int32_t length = 0;
    Owner->SaveBlobHook(Arg, block, length, Column->Compression, *BlobStream);
    // The hook may move the object to another block, so both numbers go back into the slot. If the
    // hook raises, the slot keeps the old pair.
    WriteSlotInt32(BVX_ROW_SLOT_BLOCK, block);
    WriteSlotInt32(BVX_ROW_SLOT_LENGTH, length);
}

void TBVXStaticRowValue::ReleaseBlob() {
    // A modified stream holds the sole copy of the new contents and has to stay. Columns with an
    // ID of 0 or less also keep theirs.
    if (!BlobStream || !BlobLoaded || Modified || Column->ID <= 0) return;
    // The next LoadBlob reads the contents again, from the slot or through the hook.
    BlobLoaded = false;
    BlobStream->SetSizeQuietly(0);
}

void TBVXStaticRowValue::MarkBlobLoaded() {
    BlobLoaded = true;
    // Tells ReleaseBlobs that a walk over the values is worthwhile.
    if (Owner) Owner->BlobsLoaded = true;
}

// ---- computed values ----

// TBVXComputedRowValueExpr: holds the computed column's token tree without
// owning it.
class TBVXComputedRowValueExpr : public TBVXExpr {
  public:
    TBVXComputedRowValue* Value = nullptr;
    explicit TBVXComputedRowValueExpr(TBVXComputedRowValue* AValue);
    ~TBVXComputedRowValueExpr() override;
    void GetDescription(std::string& Text) override;
    bool OwnsTree() override;  // false
    void ClearTree() override;
};

TBVXComputedRowValueExpr::TBVXComputedRowValueExpr(TBVXComputedRowValue* AValue) : Value(AValue) {}

TBVXComputedRowValueExpr::~TBVXComputedRowValueExpr() {
    // The pointer is let go before the base destructor runs, because the tree belongs to the
    // column and other rows may share it.
    ClearTree();
}

void TBVXComputedRowValueExpr::GetDescription(std::string& Text) {
    if (Value->Column->ComputeExpr)
        Value->Column->ComputeExpr->GetDescription(Text);
    else
        TBVXExpr::GetDescription(Text);
}

bool TBVXComputedRowValueExpr::OwnsTree() {
    return false;
}

void TBVXComputedRowValueExpr::ClearTree() {
    Tree = nullptr;  // the column expression's tree
}

TBVXContainedRowExprValue::TBVXContainedRowExprValue() : TBVXContainedValue(true) {}

bool TBVXContainedRowExprValue::EnforcesLength() {
    return true;
}

TBVXComputedRowValue::TBVXComputedRowValue(TBVXRowValues* AOwner, TBVXColumn* AColumn)
    : TBVXRowValue(AOwner, AColumn),
      Expr(std::make_unique<TBVXComputedRowValueExpr>(this)),
      Result(std::make_unique<TBVXContainedRowExprValue>()) {
    // The tree is shared with the column; Evaluate checks before each computation that it is still
    // the current one.
    if (AColumn->ComputeExpr) Expr->SetTree(AColumn->ComputeExpr->Tree);
    Result->RaiseOnTruncation = false;
    Result->SetDataType(static_cast<uint32_t>(AColumn->DataType));
    Result->SetSubType(AColumn->SubType);
    Result->SetLength(AColumn->Length);
    Result->SetScale(static_cast<uint32_t>(AColumn->Scale));
    Result->SetCollation(Collation);
    // Nothing is computed yet: the expression first runs when the value is read.
    Evaluate(false);
}

// Defaulted here, below the definition of TBVXComputedRowValueExpr, so that the member Expr is
// destroyed where its class is complete.
TBVXComputedRowValue::~TBVXComputedRowValue() = default;

// With Need true this computes the result unless a current one is cached; with Need false it drops
// the cached state, and the next read computes again. The getters arrive here through Read, and
// changes to the row arrive through SetModified and ClearModified.
void TBVXComputedRowValue::Evaluate(bool Need) {
    // An expression that reads its own column comes back here while it is being computed. It then
    // gets whatever Result holds at that moment, and the recursion ends.
    if (InEvaluation) return;
    Flagged(InEvaluation, [&] {
        if (Need != Evaluated && Need) {
            // The column's expression may have been compiled (or compiled
            // again, freeing the old tree) since this value was made: share
            // its current tree, never a stale one.
            TBVXExprToken* current = Owner->ComputedColumnTree(Column);
            if (Expr->Tree != current) Expr->SetTree(current);
            TBVXExprToken* root = Expr->Tree;
            // The hook works the expression out against this row and leaves the answer in
            // root->Value, from which Result takes its copy. Without a tree or an answer the
            // column is null.
            if (root) Owner->ComputeColumnHook(root);
            if (root && root->Value)
                Result->Assign(*root->Value);
            else
                Result->SetNull(true);
            StreamRewound = false;
        }
        // Set after the computation, so an expression that raises leaves the value unevaluated and
        // the next read tries again.
        Evaluated = Need;
    });
}

TBVXValue& TBVXComputedRowValue::Read() {
    Evaluate(true);
    return *Result;
}

bool TBVXComputedRowValue::IsNull() {
    return Read().IsNull();
}

// A computed column has no slot to write to, so this and the setters below ignore what they are
// given.
void TBVXComputedRowValue::SetNullFlag(bool /*Flag*/) {}

int32_t TBVXComputedRowValue::GetDataSize() {
    return Read().GetDataSize();
}

void TBVXComputedRowValue::SetDataSize(int32_t /*Size*/) {}

int32_t TBVXComputedRowValue::GetLength() {
    return Read().GetLength();
}

void TBVXComputedRowValue::SetLength(int32_t /*NewLength*/) {}

TBVXMemoryStream* TBVXComputedRowValue::GetBlobStream() {
    TBVXMemoryStream* stream = Read().GetBlobStream();
    // The rewind happens once per computation. A caller that reads in portions and asks for the
    // stream again therefore carries on where it stopped.
    if (!StreamRewound && stream) {
        stream->SetPosition(0);
        StreamRewound = true;
    }
    return stream;
}

TBVXMemoryStream* TBVXComputedRowValue::GetRowBlobStream() {
    return GetBlobStream();
}

void TBVXComputedRowValue::GetString(std::string& S) {
    Read().GetString(S);
}

const char* TBVXComputedRowValue::GetStringBuffer(int32_t& Length) {
    return Read().GetStringBuffer(Length);
}

void TBVXComputedRowValue::GetBytes(TBVXBytes& B) {
    Read().GetBytes(B);
}

const uint8_t* TBVXComputedRowValue::GetBytesBuffer(int32_t& Length) {
    return Read().GetBytesBuffer(Length);
}

bool TBVXComputedRowValue::GetBoolean() {
    return Read().GetBoolean();
}

int16_t TBVXComputedRowValue::GetSmallInt() {
    return Read().GetSmallInt();
}

int32_t TBVXComputedRowValue::GetInteger() {
    return Read().GetInteger();
}

int64_t TBVXComputedRowValue::GetBigInt() {
    return Read().GetBigInt();
}

int64_t TBVXComputedRowValue::GetDecimal() {
    return Read().GetDecimal();
}

double TBVXComputedRowValue::GetFloat() {
    return Read().GetFloat();
}

void TBVXComputedRowValue::SetString(const std::string& /*S*/) {}
void TBVXComputedRowValue::SetBytes(const TBVXBytes& /*B*/) {}
void TBVXComputedRowValue::SetBlobFromStream(TBVXStream* /*Source*/, int32_t /*Count*/) {}
void TBVXComputedRowValue::SetBoolean(bool /*B*/) {}
void TBVXComputedRowValue::SetSmallInt(int16_t /*N*/) {}
void TBVXComputedRowValue::SetInteger(int32_t /*N*/) {}
void TBVXComputedRowValue::SetBigInt(int64_t /*N*/) {}
void TBVXComputedRowValue::SetDecimal(int64_t /*N*/) {}
void TBVXComputedRowValue::SetFloat(double /*X*/) {}
void TBVXComputedRowValue::Assign(TBVXValue& /*Source*/) {}
void TBVXComputedRowValue::SaveToStream(TBVXMemoryStream& /*Stream*/) {}
void TBVXComputedRowValue::LoadFromStream(TBVXMemoryStream& /*Stream*/) {}

void TBVXComputedRowValue::SetModified(bool Flag) {
    // This is how a change in a source column arrives: the source marks its dependents, and the
    // cached result is dropped. While an expression is running the call has no effect, so the
    // computation is not disturbed.
    Evaluate(false);
    TBVXRowValue::SetModified(Flag);
}

void TBVXComputedRowValue::ClearModified() {
    // Binding another row ends up here, and a result computed from the former row must not be
    // served for the new one.
    Evaluate(false);
    TBVXRowValue::ClearModified();
}

// ---- TBVXRowValues ----

TBVXRowValues::TBVXRowValues(TBVXColumns* AColumns) : Columns(AColumns) {
    CreateValues();
}

TBVXValue* TBVXRowValues::CreateValue(int32_t Index) {
    TBVXColumn* column = Columns->GetItem(Index);
    if (column->Computed) return new TBVXComputedRowValue(this, column);
    return new TBVXStaticRowValue(this, column);
}

TBVXExprToken* TBVXRowValues::ComputedColumnTree(TBVXColumn* Column) {
    // Asked for at each computation and not remembered, since compiling the column's expression
    // again replaces the tree.
    return Column->ComputeExpr ? Column->ComputeExpr->Tree : nullptr;
}

void TBVXRowValues::CreateValues() {
    SetCapacity(Columns->Count);
    // Values are added in column order, so the index of a value is the index of its column.
    for (int32_t i = 0; i < Columns->Count; ++i) Add(CreateValue(i));
}

void TBVXRowValues::SetAllNull() {
    if (RowStream && RowStream->Size() > 0)
        std::memset(RowStream->Memory, 0, static_cast<size_t>(RowStream->Size()));
    ClearModified();
}

namespace {

// The image bytes behind the header that Source and Dest both hold.
int32_t ImageBodyCount(const TBVXMemoryStream* A, const TBVXMemoryStream* B) {
    if (!A || !B) return 0;
    return std::max(0, std::min(A->Size(), B->Size()) - BVX_ROW_HEADER_SIZE);
}

}  // namespace

TBVXRowValues* TBVXRowValues::AsRowValues() {
    return this;
}

void TBVXRowValues::Assign(TBVXValues& Other) {
    TBVXRowValues* row = Other.AsRowValues();
    if (!row) {
        TBVXValues::Assign(Other);
        return;
    }
    // Clearing first drops the streams and results of the old row. Large objects themselves are
    // not copied: their block numbers travel with the image, and LoadBlob fetches the contents on
    // demand.
    ClearModified();
    const int32_t n = ImageBodyCount(RowStream, row->RowStream);
    // The header stays as it was, and the copy is limited to the shorter image. Two rows bound to
    // the same stream need no copy.
    if (n > 0 && RowStream != row->RowStream)
        std::memmove(RowStream->Memory + BVX_ROW_HEADER_SIZE,
                     row->RowStream->Memory + BVX_ROW_HEADER_SIZE, static_cast<size_t>(n));
}

int32_t TBVXRowValues::Compare(TBVXValues& Other, int32_t PartialLength, bool IgnoreCase) {
    const int32_t others = ComparedCount(Other);
    const int32_t n = std::min(ComparedCount(*this), others);
    for (int32_t i = 0; i < n; ++i) {
        if (Columns->GetItem(i)->Hidden) continue;
        TBVXValue& v = *Values[static_cast<size_t>(i)];
        // PartialLength matters at the last compared position of Other, so a partial text match
        // applies to the end of a key and not to its leading columns.
        const int32_t r = ComparePosition(v, *Other.Values[static_cast<size_t>(i)], i == others - 1,
                                          PartialLength, IgnoreCase, v.Collation);
        if (r != 0) return r;
    }
    return 0;
}

int32_t TBVXRowValues::CompareColumns(TBVXValues& Other, int32_t PartialLength, bool IgnoreCase,
                                      const TBVXConfigObjects& CompareList) {
    // Other is laid out in the order of CompareList, not in row order. If the list names the
    // columns at positions 4 and 1, row value 4 is compared with Other's value 0, and row value 1
    // with its value 1.
    const int32_t n = std::min(CompareList.Count, ComparedCount(Other));
    for (int32_t i = 0; i < n; ++i) {
        const auto* column =
            static_cast<const TBVXColumn*>(CompareList.Items[static_cast<size_t>(i)]);
        const int32_t at = column->Position;
        if (at < 0 || at >= Count())
            RaiseError(TBVXErrorMessage::ObjectCorrupt,
                       {"column", column->Name, "The column is not in the row"});
        TBVXValue& v = *Values[static_cast<size_t>(at)];
        TBVXValue& o = *Other.Values[static_cast<size_t>(i)];
        const int32_t r = ComparePosition(v, o, i == CompareList.Count - 1, PartialLength,
                                          IgnoreCase, v.Collation);
        if (r != 0) return r;
    }
    return 0;
}

void TBVXRowValues::SaveRowToStream(TBVXMemoryStream& Stream, bool WithModified) {
    const int32_t n = RowStream ? std::max(0, RowStream->Size() - BVX_ROW_HEADER_SIZE) : 0;
    // The header is left out. An image with 40 bytes behind its header and 3 columns gives 40
    // bytes, or 43 with the modified flags; the loading side must pass the same WithModified.
    if (n > 0) Stream.Write(RowStream->Memory + BVX_ROW_HEADER_SIZE, n);
    if (!WithModified) return;
    for (int32_t i = 0; i < Count(); ++i) Stream.WriteByte(RowValue(i)->Modified ? 1 : 0);
}

void TBVXRowValues::LoadRowFromStream(TBVXMemoryStream& Stream, bool WithModified) {
    ClearModified();
    const int32_t room = RowStream ? std::max(0, RowStream->Size() - BVX_ROW_HEADER_SIZE) : 0;
    const int32_t n = std::min(room, std::max(0, Stream.Remaining()));
    if (n > 0) Stream.Read(RowStream->Memory + BVX_ROW_HEADER_SIZE, n);
    if (!WithModified) return;
    // The flags come after the image bytes, because ClearModified above has reset them and the
    // load itself does not set them.
    for (int32_t i = 0; i < Count(); ++i) RowValue(i)->SetModified(Stream.ReadByte() != 0);
}

namespace {

// Body(position) for every large-object column of Row that has a value.
template <class Body>
void ForEachBlobColumn(TBVXRowValues& Row, Body body) {
    TBVXSelectedColumns* blobs = Row.Columns->BlobColumns.get();
    if (!blobs) return;
    for (int32_t i = 0; i < blobs->Count; ++i) {
        const int32_t at = blobs->GetItem(i)->Position;
        if (at >= 0 && at < Row.Count()) body(at);
    }
}

}  // namespace

void TBVXRowValues::LoadBlobs() {
    // Has to run while the row is still bound to its stream, since block and length are read from
    // the slots.
    ForEachBlobColumn(*this, [&](int32_t At) { RowValue(At)->LoadBlob(); });
}

void TBVXRowValues::SaveBlobs(void* Arg) {
    ForEachBlobColumn(*this, [&](int32_t At) { RowValue(At)->SaveBlob(Arg); });
}

void TBVXRowValues::ReleaseBlobs() {
    if (!BlobsLoaded) return;
    // Walks all values and not just the large-object columns, because text and byte values can
    // hold a loaded stream too.
    for (int32_t i = 0; i < Count(); ++i) RowValue(i)->ReleaseBlob();
}

void TBVXRowValues::ClearModified() {
    for (int32_t i = 0; i < Count(); ++i) RowValue(i)->ClearModified();
    Modified = false;
}

void TBVXRowValues::SetRowStream(TBVXMemoryStream* Stream) {
    // Binding the same stream again keeps loaded objects and cached results. Whoever replaces the
    // contents of that stream has to call ClearModified.
    if (Stream == RowStream) return;
    RowStream = Stream;
    ClearModified();
}

void TBVXRowValues::SetModified(bool Flag) {
    for (int32_t i = 0; i < Count(); ++i) RowValue(i)->SetModified(Flag);
    Modified = Flag;
}

void TBVXRowValues::CopyBlobBlocks(TBVXRowValues& Other) {
    ForEachBlobColumn(*this, [&](int32_t At) {
        // Copies the block number alone; the stored length and the stream contents of this row
        // stay as they are.
        if (At < Other.Count()) RowValue(At)->SetBlobBlock(Other.RowValue(At)->GetBlobBlock());
    });
}

void TBVXRowValues::ClearBlobBlocks() {
    // With block 0, LoadBlob finds no stored object, and SaveBlob hands the hook 0 as the present
    // block.
    ForEachBlobColumn(*this, [&](int32_t At) { RowValue(At)->SetBlobBlock(0); });
}

}  // namespace dbengine
