// Row values: the engine's view of one row image (17-byte block header, then
// one fixed slot per stored column), whose column values read and write in
// place, load large objects through the owner's hooks and evaluate computed
// columns against the row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/valuelists.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

class TBVXColumn;
class TBVXColumns;
class TBVXComputedRowValueExpr;
class TBVXConfigObjects;
class TBVXExprToken;
class TBVXRowValues;
class TBVXStaticRowValue;

// Slot layout inside the row image, from the column's offset.
constexpr int32_t BVX_ROW_SLOT_FLAG = 0;    // 1: the column holds a value; 0: NULL
constexpr int32_t BVX_ROW_SLOT_DATUM = 1;   // the datum (or the uint16 length prefix)
constexpr int32_t BVX_ROW_SLOT_PREFIX = 2;  // width of the VarChar and VarByte length prefix
constexpr int32_t BVX_ROW_SLOT_BLOCK = 1;   // large object: int32 first block
constexpr int32_t BVX_ROW_SLOT_LENGTH = 5;  // large object: int32 stored length
constexpr int32_t BVX_ROW_BLOB_SLOT_SIZE = 9;

// TBVXRowValue: a column value of a row values list; abstract.
//
// Ownership: Owner and Column are borrowed; the value belongs to Owner.
// Failures: the three error reports name the column (kind word "column")
// when the column's own content is at fault.
class TBVXRowValue : public TBVXValue {
  public:
    TBVXRowValues* Owner = nullptr;
    TBVXColumn* Column = nullptr;
    int32_t ColumnCollation = 0;
    bool Modified = false;
    bool PreviousModified = false;
    bool InSetModified = false;

    // Create(Owner, Column): the kind, subtype, scale and collation of Column.
    TBVXRowValue(TBVXRowValues* AOwner, TBVXColumn* AColumn);

    // IsSourceValue true: the report of the base ("value", Text); false: the
    // same reason with "column" and the column's name.
    [[noreturn]] void RaiseTruncationError(const std::string& Text, bool IsSourceValue) override;
    [[noreturn]] void RaiseRangeError(const std::string& Text, bool IsSourceValue) override;
    [[noreturn]] void RaiseConversionError(const std::string& Text, bool IsSourceValue) override;

    // ---- added virtual operations, in slot order ----
    // The large-object stream that the dataset components' BLOB streams use.
    virtual TBVXMemoryStream* GetRowBlobStream() = 0;
    // Marks (or clears) the column; a mark reaches the computed and generated
    // columns that read this one and the row. Re-entry is ignored.
    virtual void SetModified(bool Flag);
    virtual int32_t GetBlobBlock();
    virtual void SetBlobBlock(int32_t Block);
    virtual int32_t GetBlobLength();
    virtual void SetBlobLength(int32_t Length);
    // Modified := false, then ReleaseBlob.
    virtual void ClearModified();
    virtual void LoadBlob();
    virtual void SaveBlob(void* Arg);
    virtual void ReleaseBlob();

  protected:
    // The column's declared length (0 without a column).
    int32_t DeclaredLength() const;
};

// TBVXStaticRowValueBlobMemoryStream: the stream of a character, byte-string
// or large-object column; changes through it mark the column modified and
// not NULL, except while the value itself is loading it.
class TBVXStaticRowValueBlobMemoryStream : public TBVXMemoryStream {
  public:
    TBVXStaticRowValue* Value = nullptr;
    bool Loading = false;

    explicit TBVXStaticRowValueBlobMemoryStream(TBVXStaticRowValue* AValue);

    void SetSize(int64_t Size) override;
    int32_t WriteBytes(const TBVXBytes& Bytes, int32_t Offset, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;

    // Resizes without telling the value.
    void SetSizeQuietly(int64_t Size);

  private:
    void Notify();
};

// TBVXStaticRowValue: the value of a stored column, read and written in
// place at the column's offset in the owner's bound row image.
//
// Failures: an access whose slot does not lie wholly inside the bound image,
// or a stored VarChar or VarByte length beyond the declared length, raises
// 601 "The column <name> is corrupt (...)": nothing is read or written
// outside the image. Truncation raises 1011 and leaves the image unchanged.
class TBVXStaticRowValue : public TBVXRowValue {
  public:
    bool BlobLoaded = false;
    std::unique_ptr<TBVXStaticRowValueBlobMemoryStream> BlobStream;  // text, bytes, LOB

    TBVXStaticRowValue(TBVXRowValues* AOwner, TBVXColumn* AColumn);

    bool IsNull() override;
    // Writes the flag byte only, then SetModified(true).
    void SetNullFlag(bool Flag) override;
    int32_t GetDataSize() override;
    void SetDataSize(int32_t Size) override;
    int32_t GetLength() override;
    void SetLength(int32_t NewLength) override;
    TBVXMemoryStream* GetBlobStream() override;
    void GetString(std::string& S) override;
    const char* GetStringBuffer(int32_t& Length) override;
    void GetBytes(TBVXBytes& B) override;
    const uint8_t* GetBytesBuffer(int32_t& Length) override;
    bool GetBoolean() override;
    int16_t GetSmallInt() override;
    int32_t GetInteger() override;
    int64_t GetBigInt() override;
    int64_t GetDecimal() override;
    double GetFloat() override;
    void SetString(const std::string& S) override;
    void SetBytes(const TBVXBytes& B) override;
    void SetBlobFromStream(TBVXStream* Source, int32_t Count) override;
    void SetBoolean(bool B) override;
    void SetSmallInt(int16_t N) override;
    void SetInteger(int32_t N) override;
    void SetBigInt(int64_t N) override;
    void SetDecimal(int64_t N) override;
    void SetFloat(double X) override;
    void Assign(TBVXValue& Source) override;
    // Assign of a value stored alike (the same kind, subtype, scale, declared
    // length and slot size, not a large object) by a copy of its slot, flag
    // and datum together; false, with nothing changed, for any other.
    bool AssignStoredAlike(TBVXStaticRowValue& Source);
    // Whether Source is stored alike (AssignStoredAlike would copy it): what
    // holds for a pair of values while their columns stay as they are.
    bool StoresAlike(const TBVXStaticRowValue& Source) const;
    // AssignStoredAlike's copy, for a Source known to be stored alike.
    void CopyStoredAlike(TBVXStaticRowValue& Source);

    TBVXMemoryStream* GetRowBlobStream() override;
    int32_t GetBlobBlock() override;
    void SetBlobBlock(int32_t Block) override;
    int32_t GetBlobLength() override;
    void SetBlobLength(int32_t Length) override;
    void LoadBlob() override;
    void SaveBlob(void* Arg) override;
    void ReleaseBlob() override;
    // BlobLoaded := true, noted with the owner (TBVXRowValues::BlobsLoaded):
    // every load of the stream goes through here.
    void MarkBlobLoaded();

  private:
    bool IsLob() const { return DataType == DATATYPE_LOB; }
    bool IsVariable() const {
        return (DataType == DATATYPE_CHAR || DataType == DATATYPE_BYTE) &&
               SubType == SUBTYPE_VARIABLE;
    }
    // The image bytes [offset + At, offset + At + Width), checked to lie in
    // the bound image.
    uint8_t* Slot(int32_t At, int32_t Width);
    void ReadDatum(void* Dest, int32_t Width);
    void WriteDatum(const void* Source, int32_t Width);
    int32_t ReadSlotInt32(int32_t At);
    void WriteSlotInt32(int32_t At, int32_t V);
    // The characters or bytes of a text or byte-string column in place.
    const uint8_t* InPlace(int32_t& Length);
    // Writes Data (Length bytes) as the datum of a text or byte-string column.
    void StoreInPlace(const uint8_t* Data, int32_t Length, bool Text);
    void StoreInBlob(const uint8_t* Data, int32_t Length);
    [[noreturn]] void RaiseCorrupt(const std::string& Reason);
};

// TBVXContainedRowExprValue: the result of a computed column; enforces its
// declared length.
class TBVXContainedRowExprValue : public TBVXContainedValue {
  public:
    TBVXContainedRowExprValue();
    bool EnforcesLength() override;  // true
};

// TBVXComputedRowValue: the value of a computed column, evaluated against the
// row when read; writes do nothing and it takes no space in the image.
class TBVXComputedRowValue : public TBVXRowValue {
  public:
    bool InEvaluation = false;
    bool Evaluated = false;
    bool StreamRewound = false;
    std::unique_ptr<TBVXComputedRowValueExpr> Expr;  // holds the column's token tree
    std::unique_ptr<TBVXContainedRowExprValue> Result;

    TBVXComputedRowValue(TBVXRowValues* AOwner, TBVXColumn* AColumn);
    ~TBVXComputedRowValue() override;  // in rowvalues.cpp, where the expression class is complete

    bool IsNull() override;
    void SetNullFlag(bool Flag) override;
    int32_t GetDataSize() override;
    void SetDataSize(int32_t Size) override;
    int32_t GetLength() override;
    void SetLength(int32_t NewLength) override;
    TBVXMemoryStream* GetBlobStream() override;
    void GetString(std::string& S) override;
    const char* GetStringBuffer(int32_t& Length) override;
    void GetBytes(TBVXBytes& B) override;
    const uint8_t* GetBytesBuffer(int32_t& Length) override;
    bool GetBoolean() override;
    int16_t GetSmallInt() override;
    int32_t GetInteger() override;
    int64_t GetBigInt() override;
    int64_t GetDecimal() override;
    double GetFloat() override;
    void SetString(const std::string& S) override;
    void SetBytes(const TBVXBytes& B) override;
    void SetBlobFromStream(TBVXStream* Source, int32_t Count) override;
    void SetBoolean(bool B) override;
    void SetSmallInt(int16_t N) override;
    void SetInteger(int32_t N) override;
    void SetBigInt(int64_t N) override;
    void SetDecimal(int64_t N) override;
    void SetFloat(double X) override;
    void Assign(TBVXValue& Source) override;                 // nothing
    void SaveToStream(TBVXMemoryStream& Stream) override;    // nothing
    void LoadFromStream(TBVXMemoryStream& Stream) override;  // nothing

    TBVXMemoryStream* GetRowBlobStream() override;
    void SetModified(bool Flag) override;
    void ClearModified() override;

    // Need true: computes the column unless it is computed already; false:
    // the next read computes it again. A column reaching itself while being
    // computed reads its last result.
    void Evaluate(bool Need);

  private:
    TBVXValue& Read();
};

// TBVXRowValues: one value per column over a row image that the owner binds.
//
// Ownership: owns its values; RowStream and Columns are borrowed.
// Threading: one cursor or table buffer of one session; nothing locks.
// Failures: truncation 1011; a damaged image (short, or a stored length
// beyond its slot) 601; the hooks' errors pass unchanged.
class TBVXRowValues : public TBVXValues {
  public:
    TBVXMemoryStream* RowStream = nullptr;
    TBVXColumns* Columns = nullptr;
    bool RaiseOnTruncation = true;
    bool Modified = false;
    // The version of the row the buffer holds, passed on by large-object
    // reads and writes.
    int32_t RowVersion = 0;
    // Set once a value of the row has loaded its stream (see
    // TBVXStaticRowValue::MarkBlobLoaded): until then no value holds a
    // large object or text to release, and ReleaseBlobs visits none.
    bool BlobsLoaded = false;

    // Create(Columns): one value per column, made by this class's
    // CreateValue (no base constructor may run a subclass's override).
    explicit TBVXRowValues(TBVXColumns* AColumns);

    TBVXValue* CreateValue(int32_t Index) override;
    // Zero-fills the whole image (header too), then ClearModified.
    void SetAllNull() override;
    void Assign(TBVXValues& Other) override;
    TBVXRowValues* AsRowValues() override;
    // As the list compare, hidden columns skipped.
    int32_t Compare(TBVXValues& Other, int32_t PartialLength, bool IgnoreCase) override;

    // ---- added virtual operations, in slot order ----
    // Fills Stream (already sized to the stored length) with the large object
    // stored from Block.
    virtual void LoadBlobHook(int32_t Block, TBVXMemoryStream& Stream, bool Compressed) = 0;
    // Stores Stream's content; returns the new first block and stored length.
    virtual void SaveBlobHook(void* Arg, int32_t& Block, int32_t& Length, int32_t Compression,
                              TBVXMemoryStream& Stream) = 0;
    virtual void CreateValues();
    // Evaluates a computed column's tree against this row into its root value.
    virtual void ComputeColumnHook(TBVXExprToken* Tree) = 0;
    // This row's values at the positions of Columns against Other's values in
    // order; the first difference decides.
    // CompareList holds columns (a column list or a selection of one).
    virtual int32_t CompareColumns(TBVXValues& Other, int32_t PartialLength, bool IgnoreCase,
                                   const TBVXConfigObjects& CompareList);
    // The image from offset 17, then (WithModified) one byte per value.
    virtual void SaveRowToStream(TBVXMemoryStream& Stream, bool WithModified);
    // The reverse; the image does not grow.
    virtual void LoadRowFromStream(TBVXMemoryStream& Stream, bool WithModified);
    virtual void LoadBlobs();
    virtual void SaveBlobs(void* Arg);
    // Every value's ReleaseBlob; nothing while BlobsLoaded is false.
    virtual void ReleaseBlobs();
    virtual void ClearModified();
    // The compiled tree a computed column of this row is evaluated with: the
    // column expression's own (nil while it is not compiled).
    virtual TBVXExprToken* ComputedColumnTree(TBVXColumn* Column);

    // Binds the row image; a different image clears the modified flags and
    // releases unmodified large objects.
    void SetRowStream(TBVXMemoryStream* Stream);
    void SetModified(bool Flag);
    void SetRowVersion(int32_t Value) { RowVersion = Value; }
    void CopyBlobBlocks(TBVXRowValues& Other);
    void ClearBlobBlocks();

    TBVXRowValue* RowValue(int32_t Index) const {
        return static_cast<TBVXRowValue*>(Values[static_cast<size_t>(Index)]);
    }
};

}  // namespace dbengine
