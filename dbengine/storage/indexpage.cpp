// Index keys and index pages: key images, key values and the operations on
// one page of an index's B+ tree.
#include "dbengine/storage/indexpage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/values.h"
#include "dbengine/storage/indexfile.h"

namespace dbengine {

namespace {

// Width of the length before a variable-length string in a key image.
constexpr int32_t kLengthPrefix = 2;

// Entries are packed without alignment, so a word can start at an odd address. Copying through
// memcpy reads it correctly where a cast to uint16_t* could not; the bytes are taken in the
// machine's own order, which matches WriteWordAt.
uint16_t ReadWordAt(const uint8_t* P) {
    uint16_t v = 0;
    std::memcpy(&v, P, 2);
    return v;
}

void WriteWordAt(uint8_t* P, uint16_t V) {
    std::memcpy(P, &V, 2);
}

int32_t ReadInt32At(const uint8_t* P) {
    int32_t v = 0;
    std::memcpy(&v, P, 4);
    return v;
}

bool IsTextIndex(const TBVXIndex& Index) {
    return Index.IndexType == itTextIndex;
}

// The datum width of column I of a non-text index.
int32_t DatumWidth(const TBVXIndex& Index, int32_t I) {
    // A key column that resolves to no table column gets width 0, so it still takes up its one
    // flag byte in the image and nothing else. ReadImage and WriteImage both step by this width
    // plus one and must agree on it.
    TBVXColumn* column = Index.Columns->GetItem(I)->GetColumn();
    return column ? column->StorageSize : 0;
}

// A string slot: the characters or bytes of Value cut to Room, after a
// 2-byte length when Variable, else padded with Pad.
void WriteStringSlot(TBVXValue& Value, uint8_t* Datum, int32_t Room, bool Variable, uint8_t Pad) {
    int32_t length = 0;
    const uint8_t* data = Value.IsTextKind()
                              ? reinterpret_cast<const uint8_t*>(Value.GetStringBuffer(length))
                              : Value.GetBytesBuffer(length);
    const int32_t kept = std::max(0, std::min(length, Room));
    if (Variable) {
        WriteWordAt(Datum, static_cast<uint16_t>(kept));
        // The bytes behind the kept ones are not touched here. WriteImage has cleared the whole
        // image beforehand, so "ab" in a room of 5 becomes the length 2, the two characters and
        // three zero bytes.
        if (kept > 0) std::memcpy(Datum + kLengthPrefix, data, static_cast<size_t>(kept));
        return;
    }
    if (kept > 0) std::memcpy(Datum, data, static_cast<size_t>(kept));
    std::memset(Datum + kept, Pad, static_cast<size_t>(Room - kept));
}

void ReadStringSlot(TBVXValue& Value, const uint8_t* Datum, int32_t Room, bool Variable) {
    int32_t length = Room;
    if (Variable) {
        // The stored length is capped at the room, so a length word larger than the slot cannot
        // make the read run into the next column. A fixed-width slot has no length word and is
        // read in full.
        length = std::min<int32_t>(ReadWordAt(Datum), Room);
        Datum += kLengthPrefix;
    }
    // A fixed-width string comes back with its padding: "ab" stored in a width of 4 is read as
    // "ab" and two blanks.
    if (Value.IsTextKind())
        Value.SetString(std::string(reinterpret_cast<const char*>(Datum), length));
    else
        Value.SetBytes(TBVXBytes(Datum, Datum + length));
    Value.SetNullFlag(false);
}

}  // namespace

// The image covers the flag bytes and datums of the key columns. What follows it in a key entry, a
// pointer on a primary-key page or a pointer count on the others, is not included.
int32_t GetKeyImageSize(const TBVXIndex& Index) {
    return Index.Columns->KeySize;
}

// An indexed word length of 30 stores 29 bytes, and 0 stays 0. SetWord, the images and the
// comparisons in CompareKey share this limit, so a word to be searched is cut exactly as the
// stored one was.
int32_t GetStoredWordLength(const TBVXIndex& Index) {
    return std::max(0, Index.IndexedWordLength - 1);
}

// ---------------------------------------------------------------------------
// Key values
// ---------------------------------------------------------------------------

TBVXIndexKeyValues::TBVXIndexKeyValues(TBVXIndex* AIndex) : TBVXKeyValues(false), Index(AIndex) {}

TBVXIndexKeyValues::TBVXIndexKeyValues(TBVXIndex* AIndex, bool AOwnsValues)
    : TBVXKeyValues(AOwnsValues), Index(AIndex) {}

// The row ID takes part in finding and inserting entries, so it is cleared along with the values;
// otherwise a reused key would carry the row ID of its previous use.
void TBVXIndexKeyValues::SetAllNull() {
    TBVXKeyValues::SetAllNull();
    RowID = 0;
}

// An index outside the key columns yields collation 0. A text index takes the collation of its
// first column for its single word value.
uint32_t TBVXIndexKeyValues::GetKeyCollation(int32_t I) {
    if (I < 0 || I >= Index->Columns->Count) return 0;
    return static_cast<uint32_t>(Index->Columns->GetItem(I)->Collation);
}

// Words of a text index sort ascending whatever the column says, and an index outside the key
// columns counts as ascending too.
bool TBVXIndexKeyValues::IsKeyDescending(int32_t I) {
    if (IsTextIndex(*Index) || I < 0 || I >= Index->Columns->Count) return false;
    return Index->Columns->GetItem(I)->Descending;
}

TBVXContainedIndexKeyValues::TBVXContainedIndexKeyValues(TBVXIndex* AIndex)
    : TBVXIndexKeyValues(AIndex, true) {
    // A text index has one value, the word, however many columns it covers; other indexes have one
    // value per key column. ReadImage and WriteImage rely on this count to walk the image.
    const int32_t n = IsTextIndex(*Index) ? 1 : Index->Columns->Count;
    SetCapacity(n);
    for (int32_t i = 0; i < n; ++i) Add(CreateValue(i));
}

// Makes an empty value typed like key column I, so that the image can be decoded and compared
// without the table's row. For an unresolved column the type stays as constructed and just the
// collation is set.
TBVXValue* TBVXContainedIndexKeyValues::CreateValue(int32_t I) {
    auto* value = new TBVXContainedValue();
    if (IsTextIndex(*Index)) {
        value->SetDataType(DATATYPE_CHAR);
        value->SetSubType(SUBTYPE_VARIABLE);
        value->SetLength(Index->IndexedWordLength);
    } else if (TBVXColumn* column = Index->Columns->GetItem(I)->GetColumn()) {
        value->SetDataType(static_cast<uint32_t>(column->DataType));
        value->SetSubType(column->SubType);
        value->SetLength(column->Length);
        value->SetScale(static_cast<uint32_t>(column->Scale));
    }
    value->SetCollation(GetKeyCollation(I));
    return value;
}

void TBVXContainedIndexKeyValues::SetWord(const std::string& Word) {
    // The cut counts bytes of the string, not characters, just as the stored image does.
    Values[0]->SetAsString(Word.substr(0, static_cast<size_t>(GetStoredWordLength(*Index))));
}

// Decodes an image column by column. Each column is a flag byte, 0 for null, followed by its datum
// at full width. With widths 2 and 4 the flags lie at 0 and 3, the datums at 1 and 4, and the
// image ends at 8.
void TBVXContainedIndexKeyValues::ReadImage(const uint8_t* Image) {
    if (IsTextIndex(*Index)) {
        TBVXValue& value = *Values[0];
        if (Image[0] == 0)
            value.SetNull(true);
        else
            ReadStringSlot(value, Image + 1, GetStoredWordLength(*Index), true);
        return;
    }
    int32_t at = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        TBVXValue& value = *Values[i];
        const int32_t width = DatumWidth(*Index, i);
        const uint8_t* datum = Image + at + 1;
        if (Image[at] == 0) {
            value.SetNull(true);
        } else if (value.DataType == DATATYPE_CHAR || value.DataType == DATATYPE_BYTE) {
            // The width of a variable string includes its 2-byte length, so a width of 12 leaves
            // room for 10 characters.
            const bool variable = value.SubType == SUBTYPE_VARIABLE;
            ReadStringSlot(value, datum, variable ? width - kLengthPrefix : width, variable);
        } else if (width == 1) {
            value.SetBoolean(datum[0] != 0);
        } else if (width == 2) {
            int16_t v = 0;
            std::memcpy(&v, datum, 2);
            value.SetSmallInt(v);
        } else if (width == 4) {
            int32_t v = 0;
            std::memcpy(&v, datum, 4);
            value.SetInteger(v);
        } else if (width == 8) {
            int64_t v = 0;
            std::memcpy(&v, datum, 8);
            value.SetBigInt(v);
        }
        if (Image[at] != 0) value.SetNullFlag(false);
        // A null column takes the same space as a filled one. The offsets therefore depend on the
        // index alone, which is what lets TBVXIndexKey compute them once in its constructor.
        at += width + 1;
    }
}

void TBVXIndexKeyValues::WriteImage(uint8_t* Image) {
    // InsertKey writes images over bytes that held other entries. Clearing first makes null
    // columns and the unused ends of variable strings zero instead of leaving remains of those
    // entries.
    std::memset(Image, 0, static_cast<size_t>(GetKeyImageSize(*Index)));
    if (IsTextIndex(*Index)) {
        TBVXValue& value = *Values[0];
        if (value.IsNull()) return;
        Image[0] = 1;
        WriteStringSlot(value, Image + 1, GetStoredWordLength(*Index), true, 0);
        return;
    }
    int32_t at = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        TBVXValue& value = *Values[i];
        const int32_t width = DatumWidth(*Index, i);
        uint8_t* datum = Image + at + 1;
        // The position moves on before the null test so that the continue below cannot leave it
        // behind. The flag is then found by going back: with a first width of 4, the position is 5
        // and the flag is at 5 - 4 - 1 = 0.
        at += width + 1;
        if (value.IsNull()) continue;
        Image[at - width - 1] = 1;
        if (value.DataType == DATATYPE_CHAR || value.DataType == DATATYPE_BYTE) {
            const bool variable = value.SubType == SUBTYPE_VARIABLE;
            WriteStringSlot(value, datum, variable ? width - kLengthPrefix : width, variable,
                            value.DataType == DATATYPE_CHAR ? ' ' : 0);
        } else if (width == 1) {
            datum[0] = value.GetBoolean() ? 1 : 0;
        } else if (width == 2) {
            const int16_t v = value.GetSmallInt();
            std::memcpy(datum, &v, 2);
        } else if (width == 4) {
            const int32_t v = value.GetInteger();
            std::memcpy(datum, &v, 4);
        } else if (width == 8) {
            const int64_t v = value.GetBigInt();
            std::memcpy(datum, &v, 8);
        }
    }
}

// ---------------------------------------------------------------------------
// TBVXIndexKeyValue
// ---------------------------------------------------------------------------

TBVXIndexKeyValue::TBVXIndexKeyValue(TBVXIndexKey* AKey, int32_t AIndexColumn, int32_t AValueOffset)
    : Key(AKey), IndexColumn(AIndexColumn), ValueOffset(AValueOffset) {
    // The value is a view of one column in the key entry where its key currently stands; it holds
    // no data itself. For a text index the type comes from the index, since the stored word is not
    // a column's datum.
    const TBVXIndex& index = *AKey->Index;
    if (IsTextIndex(index)) {
        DataType = DATATYPE_CHAR;
        SubType = SUBTYPE_VARIABLE;
        FLength = index.IndexedWordLength;
        StorageSize = index.IndexedWordLength + kLengthPrefix;
        return;
    }
    Column = index.Columns->GetItem(AIndexColumn)->GetColumn();
    if (!Column) return;
    DataType = static_cast<uint32_t>(Column->DataType);
    SubType = Column->SubType;
    Scale = static_cast<uint32_t>(Column->Scale);
    FLength = Column->Length;
    StorageSize = Column->StorageSize;
}

// Turns a position within the column's slot into an address in the page: At 0 is the null flag and
// the datum starts at 1. The address belongs to the page's current memory, so it should be used
// before anything that can grow the page.
uint8_t* TBVXIndexKeyValue::Slot(int32_t At, int32_t Width) {
    TBVXIndexPage* page = Key->Page;
    const int64_t start = static_cast<int64_t>(page->KeyOffset(Key->KeyNumber)) + ValueOffset + At;
    // The slot must lie inside the page's data and inside the key image, so a value cannot reach
    // the pointer or count behind the image. The start is computed in 64 bits so that the sum does
    // not wrap before it is tested.
    if (Key->KeyNumber < 0 || start < 0 || start + Width > page->DataStream->Size() ||
        ValueOffset + At + Width > GetKeyImageSize(*Key->Index))
        page->RaiseDamaged();
    return page->Bytes() + start;
}

bool TBVXIndexKeyValue::IsVariable() const {
    return IsTextIndex(*Key->Index) || ((DataType == DATATYPE_CHAR || DataType == DATATYPE_BYTE) &&
                                        SubType == SUBTYPE_VARIABLE);
}

int32_t TBVXIndexKeyValue::Room() const {
    // The room of a word is taken from the stored word length and not from StorageSize: with an
    // indexed word length of 30 StorageSize is 32, while the room is 29.
    if (IsTextIndex(*Key->Index)) return GetStoredWordLength(*Key->Index);
    return std::max(0, IsVariable() ? StorageSize - kLengthPrefix : StorageSize);
}

bool TBVXIndexKeyValue::IsNull() {
    return *Slot(0, 1) == 0;
}

// The stored byte is the reverse of Flag: 1 means a value is present. The datum bytes stay as they
// are, so setting null does not erase the old value from the page.
void TBVXIndexKeyValue::SetNullFlag(bool Flag) {
    *Slot(0, 1) = Flag ? 0 : 1;
    Key->Page->Modified = true;
}

int32_t TBVXIndexKeyValue::GetDataSize() {
    if (!IsVariable()) return StorageSize;
    // A variable string reports the length stored in the page, capped at its room; other kinds
    // report their fixed width.
    return std::min<int32_t>(ReadWordAt(Slot(1, kLengthPrefix)), Room());
}

// The size of a key slot follows from the index definition, and changing it would shift the
// columns behind it, so the request is ignored. SetLength does the same.
void TBVXIndexKeyValue::SetDataSize(int32_t) {}

int32_t TBVXIndexKeyValue::GetLength() {
    return FLength;
}

void TBVXIndexKeyValue::SetLength(int32_t) {}

TBVXMemoryStream* TBVXIndexKeyValue::GetBlobStream() {
    return nullptr;
}

void TBVXIndexKeyValue::GetString(std::string& S) {
    int32_t length = 0;
    const char* data = GetStringBuffer(length);
    S.assign(data, static_cast<size_t>(length));
}

const char* TBVXIndexKeyValue::GetStringBuffer(int32_t& Length) {
    const uint8_t* data = GetBytesBuffer(Length);
    return reinterpret_cast<const char*>(data);
}

void TBVXIndexKeyValue::GetBytes(TBVXBytes& B) {
    int32_t length = 0;
    const uint8_t* data = GetBytesBuffer(length);
    B.assign(data, data + length);
}

// Returns an address inside the page, without copying, and does not look at the null flag. The
// slot is checked for the whole room even when the stored string is shorter. For a fixed width the
// length includes the padding.
const uint8_t* TBVXIndexKeyValue::GetBytesBuffer(int32_t& Length) {
    const int32_t room = Room();
    if (IsVariable()) {
        Length = std::min<int32_t>(ReadWordAt(Slot(1, kLengthPrefix)), room);
        return Slot(1 + kLengthPrefix, room);
    }
    Length = room;
    return Slot(1, room);
}

// Reads the datum by width alone and widens it to 64 bits. Widths 2 and 4 keep their sign while a
// single byte does not: two bytes of 0xFF give -1, one byte of 0xFF gives 255.
int64_t TBVXIndexKeyValue::ReadRaw() {
    const uint8_t* datum = Slot(1, StorageSize);
    switch (StorageSize) {
        case 1:
            return datum[0];
        case 2: {
            int16_t v = 0;
            std::memcpy(&v, datum, 2);
            return v;
        }
        case 4: {
            int32_t v = 0;
            std::memcpy(&v, datum, 4);
            return v;
        }
        case 8: {
            int64_t v = 0;
            std::memcpy(&v, datum, 8);
            return v;
        }
        default:
            return 0;
    }
}

// Counterpart of ReadRaw: a number too large for the column's width keeps just its low bytes.
// SetNullFlag at the end turns a formerly null column into one with a value and marks the page as
// modified.
void TBVXIndexKeyValue::WriteRaw(int64_t N) {
    uint8_t* datum = Slot(1, StorageSize);
    if (StorageSize == 1) {
        datum[0] = static_cast<uint8_t>(N);
    } else if (StorageSize == 2) {
        const auto v = static_cast<int16_t>(N);
        std::memcpy(datum, &v, 2);
    } else if (StorageSize == 4) {
        const auto v = static_cast<int32_t>(N);
        std::memcpy(datum, &v, 4);
    } else if (StorageSize == 8) {
        std::memcpy(datum, &N, 8);
    }
    SetNullFlag(false);
}

bool TBVXIndexKeyValue::GetBoolean() {
    return ReadRaw() != 0;
}

int16_t TBVXIndexKeyValue::GetSmallInt() {
    return static_cast<int16_t>(ReadRaw());
}

int32_t TBVXIndexKeyValue::GetInteger() {
    return static_cast<int32_t>(ReadRaw());
}

int64_t TBVXIndexKeyValue::GetBigInt() {
    return ReadRaw();
}

int64_t TBVXIndexKeyValue::GetDecimal() {
    return ReadRaw();
}

double TBVXIndexKeyValue::GetFloat() {
    // Only an 8-byte float column holds the bits of a double. The datum of other columns is a
    // whole number and has to be converted, so a stored 7 is returned as 7.0.
    if (DataType != DATATYPE_FLOAT || StorageSize != 8) return static_cast<double>(ReadRaw());
    double v = 0;
    std::memcpy(&v, Slot(1, 8), 8);
    return v;
}

// Cuts the data to the room and overwrites the rest of the slot, because a longer string may have
// stood there. "ab" in a fixed character column of 4 gains two blanks; in a variable one it gets
// length 2 and zeros behind it.
void TBVXIndexKeyValue::StoreString(const uint8_t* Data, int32_t Length) {
    const int32_t room = Room();
    const int32_t kept = std::max(0, std::min(Length, room));
    if (IsVariable()) {
        WriteWordAt(Slot(1, kLengthPrefix), static_cast<uint16_t>(kept));
        uint8_t* datum = Slot(1 + kLengthPrefix, room);
        if (kept > 0) std::memcpy(datum, Data, static_cast<size_t>(kept));
        std::memset(datum + kept, 0, static_cast<size_t>(room - kept));
    } else {
        uint8_t* datum = Slot(1, room);
        if (kept > 0) std::memcpy(datum, Data, static_cast<size_t>(kept));
        std::memset(datum + kept, DataType == DATATYPE_CHAR ? ' ' : 0,
                    static_cast<size_t>(room - kept));
    }
    SetNullFlag(false);
}

void TBVXIndexKeyValue::SetString(const std::string& S) {
    StoreString(reinterpret_cast<const uint8_t*>(S.data()), static_cast<int32_t>(S.size()));
}

void TBVXIndexKeyValue::SetBytes(const TBVXBytes& B) {
    StoreString(B.data(), static_cast<int32_t>(B.size()));
}

// Takes no more from Source than the slot can hold. The buffer is then cut to what was really
// read, and a negative result counts as nothing read, which stores an empty string and not a null.
void TBVXIndexKeyValue::SetBlobFromStream(TBVXStream* Source, int32_t Count) {
    TBVXBytes bytes(static_cast<size_t>(std::max(0, std::min(Count, Room()))));
    const int32_t read =
        bytes.empty() ? 0 : Source->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max(0, read)));
    StoreString(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TBVXIndexKeyValue::SetBoolean(bool B) {
    WriteRaw(B ? 1 : 0);
}

void TBVXIndexKeyValue::SetSmallInt(int16_t N) {
    WriteRaw(N);
}

void TBVXIndexKeyValue::SetInteger(int32_t N) {
    WriteRaw(N);
}

void TBVXIndexKeyValue::SetBigInt(int64_t N) {
    WriteRaw(N);
}

void TBVXIndexKeyValue::SetDecimal(int64_t N) {
    WriteRaw(N);
}

void TBVXIndexKeyValue::SetFloat(double X) {
    // In a column that does not hold a double the fraction is dropped: 2.9 is stored as 2.
    if (DataType != DATATYPE_FLOAT || StorageSize != 8) {
        WriteRaw(static_cast<int64_t>(X));
        return;
    }
    std::memcpy(Slot(1, 8), &X, 8);
    SetNullFlag(false);
}

// ---------------------------------------------------------------------------
// TBVXIndexKey
// ---------------------------------------------------------------------------

TBVXIndexKey::TBVXIndexKey(TBVXIndex* AIndex, TBVXIndexPage* APage)
    : TBVXIndexKeyValues(AIndex, true), Page(APage) {
    // The values keep a pointer to this key and look up its Page and KeyNumber at each access.
    // Moving the key therefore moves its values along, with no need to create or fill them again.
    const int32_t n = IsTextIndex(*Index) ? 1 : Index->Columns->Count;
    SetCapacity(n);
    int32_t at = 0;
    for (int32_t i = 0; i < n; ++i) {
        auto* value = new TBVXIndexKeyValue(this, i, at);
        value->SetCollation(GetKeyCollation(i));
        Add(value);
        // One byte is added for the null flag: after a first column of 4 bytes the second one
        // starts at offset 5, as in ReadImage.
        at += value->StorageSize + 1;
    }
}

void TBVXIndexKey::First() {
    KeyNumber = 0;
    Duplicate = 0;
}

void TBVXIndexKey::Last() {
    // On an empty page the position is key 0, duplicate 0, the same as after First, although no
    // entry is there.
    KeyNumber = std::max(0, Page->KeyCount - 1);
    Duplicate = Page->KeyCount > 0 ? Page->GroupSize(KeyNumber) - 1 : 0;
}

void TBVXIndexKey::SetKeyNumber(int32_t I) {
    KeyNumber = I;
    Duplicate = 0;
}

void TBVXIndexKey::SetDuplicate(int32_t J) {
    Duplicate = J;
}

// Walks the entries in page order, the duplicates of one key before the next key. With groups of 2
// and 1 the steps are (0,0), (0,1), (1,0). At the last entry it returns false and the position
// stays put.
bool TBVXIndexKey::Next() {
    if (KeyNumber >= Page->KeyCount) return false;
    if (Duplicate + 1 < Page->GroupSize(KeyNumber)) {
        ++Duplicate;
        return true;
    }
    if (KeyNumber + 1 >= Page->KeyCount) return false;
    SetKeyNumber(KeyNumber + 1);
    return true;
}

bool TBVXIndexKey::Prior() {
    if (Duplicate > 0) {
        --Duplicate;
        return true;
    }
    // A key number equal to KeyCount is allowed: from just past the last key the step leads to the
    // last entry. Beyond that there is no group to step into, so the position is left alone.
    if (KeyNumber <= 0 || KeyNumber > Page->KeyCount) return false;
    --KeyNumber;
    Duplicate = Page->GroupSize(KeyNumber) - 1;
    return true;
}

// Takes over the page as well as the place on it, so this key may change to another page. RowID is
// not copied; ReadValues sets it for the new position.
void TBVXIndexKey::CopyPosition(const TBVXIndexKey& Source) {
    Page = Source.Page;
    KeyNumber = Source.KeyNumber;
    Duplicate = Source.Duplicate;
}

void TBVXIndexKey::ReadValues() {
    // The column values need no reading, since they look into the page directly. Just the row ID
    // is fetched, and it is 0 on a primary-key page.
    RowID = GetRowID();
}

int32_t TBVXIndexKey::GetRowID() {
    if (Page->IsPrimary()) return 0;
    // GroupStarts plus the duplicate gives the entry's number among the page's pointer entries.
    // The first 4 bytes of a pointer entry are the row ID and the next 4 the pointer. Primary-key
    // pages have no such entries and store no row ID.
    return Page->ReadInt32(Page->PointerOffset(Page->GroupStarts[KeyNumber] + Duplicate));
}

void TBVXIndexKey::SetRowID(int32_t ID) {
    if (Page->IsPrimary()) return;
    Page->WriteInt32(Page->PointerOffset(Page->GroupStarts[KeyNumber] + Duplicate), ID);
}

// On a primary-key page the pointer sits in the key entry right behind the image; on the others it
// is the second half of the pointer entry.
int32_t TBVXIndexKey::GetPointer() {
    if (Page->IsPrimary())
        return Page->ReadInt32(Page->KeyOffset(KeyNumber) + GetKeyImageSize(*Index));
    return Page->ReadInt32(Page->PointerOffset(Page->GroupStarts[KeyNumber] + Duplicate) + 4);
}

void TBVXIndexKey::SetPointer(int32_t P) {
    if (Page->IsPrimary())
        Page->WriteInt32(Page->KeyOffset(KeyNumber) + GetKeyImageSize(*Index), P);
    else
        Page->WriteInt32(Page->PointerOffset(Page->GroupStarts[KeyNumber] + Duplicate) + 4, P);
}

// Takes the group's size from GroupStarts, whereas GetStoredPointerCount reads the count kept in
// the page. The two differ after SetPointerCount until RebuildGroupStarts has run.
int32_t TBVXIndexKey::GetPointerCount() {
    return Page->IsPrimary() ? 1 : Page->GroupSize(KeyNumber);
}

// Changes just the count word behind the key image. GroupStarts and PointerCount still describe
// the old groups, so the pointer entries must be brought in line and the starts rebuilt before the
// key is used for positions again.
void TBVXIndexKey::SetPointerCount(int32_t N) {
    if (Page->IsPrimary()) return;
    WriteWordAt(Page->Bytes() + Page->KeyOffset(KeyNumber) + GetKeyImageSize(*Index),
                static_cast<uint16_t>(std::clamp(N, 0, 65535)));
    Page->Modified = true;
}

void TBVXIndexKey::IncPointerCount(int32_t N) {
    // Starts from the stored count and not the group's size, so that several changes in a row add
    // up even while GroupStarts is out of date.
    SetPointerCount(GetStoredPointerCount() + N);
}

void TBVXIndexKey::DecPointerCount(int32_t N) {
    SetPointerCount(GetStoredPointerCount() - N);
}

int32_t TBVXIndexKey::GetStoredPointerCount() {
    if (Page->IsPrimary()) return 1;
    return ReadWordAt(Page->Bytes() + Page->KeyOffset(KeyNumber) + GetKeyImageSize(*Index));
}

// Zeroes the image, which makes the columns read as null, and the current pointer entry. The entry
// keeps its place: the counts and the group starts are unchanged, and on a primary-key page so is
// the pointer behind the image.
void TBVXIndexKey::ClearEntry() {
    std::memset(Page->Bytes() + Page->KeyOffset(KeyNumber), 0,
                static_cast<size_t>(GetKeyImageSize(*Index)));
    if (!Page->IsPrimary())
        std::memset(Page->Bytes() + Page->PointerOffset(Page->GroupStarts[KeyNumber] + Duplicate),
                    0, BVX_INDEX_POINTER_ENTRY_SIZE);
    Page->Modified = true;
}

namespace {

// Rows gathered for a bitmap and set in batches (SetBits finds a leaf once
// for the rows of it that follow one another); Flush sets the rest.
class TRowMarks {
  public:
    explicit TRowMarks(TBVXSparseBitmap& ABitmap) : Bitmap(ABitmap) {}
    void Add(int32_t Row) {
        // Rows are numbered from 1 to the bitmap's size; numbers outside that range are dropped
        // here, before they take a place in the batch.
        if (Row < 1 || Row > Bitmap.Size) return;
        Rows[Count++] = Row;
        // Emptying the array as soon as it holds 256 rows keeps the next store in bounds. Nothing
        // is flushed on destruction, so users of this class must call Flush when done.
        if (Count == kBatch) Flush();
    }
    void Flush() {
        Bitmap.SetBits(Rows, Count);
        Count = 0;
    }

  private:
    static constexpr int32_t kBatch = 256;
    TBVXSparseBitmap& Bitmap;
    int32_t Rows[kBatch] = {};
    int32_t Count = 0;
};

// Where the row pointer of entry Duplicate of key KeyNumber's group lies on
// a page that is not a primary-key page (the pointer follows the entry's row
// ID).
const uint8_t* RowPointerAt(TBVXIndexPage& Page, int32_t KeyNumber, int32_t Duplicate) {
    return Page.Bytes() + Page.PointerOffset(Page.GroupStarts[KeyNumber] + Duplicate) + 4;
}

}  // namespace

// Marks the rows from the current duplicate to the end of the group, the current one included, and
// leaves Duplicate on the last. The end test comes after the marking, so the key must stand on an
// entry.
void TBVXIndexKey::MarkRemainingRows(TBVXSparseBitmap& Bitmap) {
    const int32_t last = GetPointerCount() - 1;
    TRowMarks marks(Bitmap);
    if (Page->IsPrimary()) {
        for (;; ++Duplicate) {
            marks.Add(GetPointer());
            if (Duplicate >= last) break;
        }
    } else {
        // A group's pointer entries lie side by side: the rows are read
        // along them.
        const int32_t stride = Page->PointerEntrySize;
        // Advancing the address by one entry size saves looking up the group start for each row.
        // Duplicate is counted along so that the position is right when the loop ends.
        const uint8_t* at = RowPointerAt(*Page, KeyNumber, Duplicate);
        for (;; ++Duplicate, at += stride) {
            marks.Add(ReadInt32At(at));
            if (Duplicate >= last) break;
        }
    }
    marks.Flush();
}

// Mirror of MarkRemainingRows: marks from the current duplicate back to the group's first and
// leaves Duplicate at 0.
void TBVXIndexKey::MarkPrecedingRows(TBVXSparseBitmap& Bitmap) {
    TRowMarks marks(Bitmap);
    if (Page->IsPrimary()) {
        for (;; --Duplicate) {
            marks.Add(GetPointer());
            if (Duplicate <= 0) break;
        }
    } else {
        const int32_t stride = Page->PointerEntrySize;
        const uint8_t* at = RowPointerAt(*Page, KeyNumber, Duplicate);
        for (;; --Duplicate, at -= stride) {
            marks.Add(ReadInt32At(at));
            if (Duplicate <= 0) break;
        }
    }
    marks.Flush();
}

std::string TBVXIndexKey::KeyValuesText(TBVXValues& Values) {
    std::string text;
    for (int32_t i = 0; i < Values.Count(); ++i) {
        if (i > 0) text += ",";
        text += Values.Values[i]->GetAsString();
    }
    return text;
}

// Binary search by row ID, which needs ascending row IDs within the group. Returns 0 when found,
// else -1 or 1 for the last entry compared lying below or above. A primary-key page has a single
// pointer per key and counts as found.
int32_t TBVXIndexKey::FindRowID(int32_t ARowID, bool After) {
    if (Page->IsPrimary()) return 0;
    int32_t low = 0, high = GetPointerCount() - 1, result = 1;
    while (low <= high) {
        Duplicate = low + (high - low) / 2;
        const int32_t id = GetRowID();
        if (id == ARowID) return 0;
        result = id < ARowID ? -1 : 1;
        if (result < 0)
            low = Duplicate + 1;
        else
            high = Duplicate - 1;
    }
    // The last entry compared is next to the place where the ID belongs, so one step is enough.
    // For row IDs 10, 20, 30, a search for 25 stops at 30 and stays on duplicate 2; one for 35
    // also stops at 30 but moves to 3, past the group.
    if (After && result < 0) ++Duplicate;
    return result;
}

// ---------------------------------------------------------------------------
// TBVXIndexPage
// ---------------------------------------------------------------------------

TBVXIndexPage::TBVXIndexPage(TBVXTableFileManager* AIndexFile, TBVXIndex* AIndex)
    : TBVXTableFileBuffer(AIndexFile),
      IndexFile(AIndexFile),
      IndexManager(dynamic_cast<TBVXIndexManager*>(AIndexFile)),
      Index(AIndex),
      Scratch(std::make_unique<TBVXContainedIndexKeyValues>(AIndex)) {
    // Position 0 must exist and be 0 even without keys, because ShiftGroupStarts builds the starts
    // of the first inserted key on it. The sizes have to be computed before the counts are set,
    // since UsedBytes is derived from them.
    GroupStarts.assign(BVX_INDEX_GROUP_STEP, 0);
    ComputeSizes();
    ComputePlainKeyForms();
    SetKeyCountAndUsed(0, 0);
}

bool TBVXIndexPage::IsPrimary() const {
    return Index->IndexType == itPrimaryKey;
}

int32_t TBVXIndexPage::GetPageSize() {
    return IndexFile->GetBlockSize();
}

// The sizes depend on the page type and the index, so this has to run again after either changes.
// For a 5-byte image a key entry takes 9 bytes on a primary-key page, pointer included, and 7 on
// the others, count included.
void TBVXIndexPage::ComputeSizes() {
    HeaderLength = IsLeaf() ? BVX_INDEX_LEAF_HEADER_LENGTH : BVX_INDEX_BRANCH_HEADER_LENGTH;
    const int32_t s = GetKeyImageSize(*Index);
    KeyEntrySize = s + (IsPrimary() ? 4 : 2);
    PointerEntrySize = IsPrimary() ? 0 : BVX_INDEX_POINTER_ENTRY_SIZE;
}

void TBVXIndexPage::SetKeyCountAndUsed(int32_t K, int32_t P) {
    KeyCount = K;
    PointerCount = P;
    // The page is laid out as header, key entries, pointer entries without gaps, so its used size
    // follows from the counts. Three key entries of 7 bytes and five pointer entries of 8 take 61
    // bytes after the header. On a primary-key page the pointer part is 0.
    UsedBytes = HeaderLength + K * KeyEntrySize + P * PointerEntrySize;
}

int32_t TBVXIndexPage::GetHeaderLength() {
    return HeaderLength;
}

// ReadHeader must read the fields in this same order. The number of pointers is not written,
// because it can be added up from the counts behind the keys, and the prior leaf is present on
// leaves alone.
void TBVXIndexPage::WriteHeader(TBVXMemoryStream& Stream) {
    TBVXTableFileBuffer::WriteHeader(Stream);
    Stream.WriteByte(PageType);
    if (IsLeaf()) Stream.WriteInteger(PriorLeaf);
    Stream.WriteWord(static_cast<uint16_t>(KeyCount));
}

// Callers rely on this not returning: after a failed check they go straight on without a return of
// their own.
void TBVXIndexPage::RaiseDamaged() {
    const std::string detail =
        FormatText("The %s %s is damaged", {"index page", std::to_string(BlockNumber)});
    IndexFile->RaiseCorrupt(detail);
    // An override must raise; should one return, the base raises anyway.
    IndexFile->TBVXTableFileManager::RaiseCorrupt(detail);
}

void TBVXIndexPage::ReadHeader(TBVXMemoryStream& Stream) {
    const int32_t limit = std::min<int64_t>(GetPageSize(), DataStream->Size());
    // The leaf header carries the prior leaf on top of what a branch header has, so this minimum
    // covers both kinds before the type is known.
    if (limit < BVX_INDEX_LEAF_HEADER_LENGTH) RaiseDamaged();
    // The index decides the size of the entries, so a change of index must be taken over before
    // the key count is tested against the page.
    if (IndexManager) SetIndex(IndexManager->GetIndex());
    TBVXTableFileBuffer::ReadHeader(Stream);
    PageType = Stream.ReadByte();
    // An unknown type is replaced by an empty root leaf before raising, so that whoever handles
    // the exception is left with a page whose fields agree.
    if (PageType > BVX_INDEX_ROOT_LEAF) {
        PageType = BVX_INDEX_ROOT_LEAF;
        ComputeSizes();
        SetKeyCountAndUsed(0, 0);
        RaiseDamaged();
    }
    ComputeSizes();
    PriorLeaf = IsLeaf() ? Stream.ReadInteger() : 0;
    const int32_t k = Stream.ReadWord();
    // The counts are zero while the new one is tested, so a failure leaves the page empty. The
    // product is taken in 64 bits, as a large count times a large entry could exceed 32.
    SetKeyCountAndUsed(0, 0);
    if (HeaderLength + static_cast<int64_t>(k) * KeyEntrySize > limit) RaiseDamaged();
    KeyCount = k;
    RebuildGroupStartsWithin(limit);
}

void TBVXIndexPage::RebuildGroupStarts() {
    RebuildGroupStartsWithin(DataStream->Size());
}

// Derives the group starts and PointerCount from the counts stored behind the keys. KeyCount must
// be set and the key entries in place. Counts of 2, 1 and 3 give the starts 0, 2, 3 and a closing
// 6, the total.
void TBVXIndexPage::RebuildGroupStartsWithin(int64_t Limit) {
    const int32_t k = KeyCount;
    // One place more than there are keys is needed for the closing total. The room is rounded up
    // to whole steps so that it does not grow with each added key.
    if (static_cast<int32_t>(GroupStarts.size()) < k + 1)
        GroupStarts.resize(static_cast<size_t>((k + 1 + BVX_INDEX_GROUP_STEP - 1) /
                                               BVX_INDEX_GROUP_STEP * BVX_INDEX_GROUP_STEP));
    const int64_t keysEnd = HeaderLength + static_cast<int64_t>(k) * KeyEntrySize;
    int64_t p = 0;
    if (IsPrimary()) {
        // A key of a primary-key page has one pointer: the groups start at
        // 0, 1, 2, ... and the last pointer entry ends furthest.
        for (int32_t i = 0; i < k; ++i) GroupStarts[i] = i;
        p = k;
        if (k > 0 && keysEnd + p * PointerEntrySize > Limit) {
            SetKeyCountAndUsed(0, 0);
            RaiseDamaged();
        }
    } else if (k > 0) {
        // Each key's pointer count follows its image.
        const uint8_t* count = Bytes() + KeyOffset(0) + GetKeyImageSize(*Index);
        for (int32_t i = 0; i < k; ++i, count += KeyEntrySize) {
            GroupStarts[i] = static_cast<int32_t>(p);
            const int32_t n = ReadWordAt(count);
            // A key without pointers is removed together with its last one in DeleteKey, so a
            // count of 0 can only mean damage. The page is emptied before raising, since its
            // starts are half built.
            if (n < 1) {
                SetKeyCountAndUsed(0, 0);
                RaiseDamaged();
            }
            p += n;
            // Tested after each key, so the sum stops at the first group reaching past the limit.
            if (keysEnd + p * PointerEntrySize > Limit) {
                SetKeyCountAndUsed(0, 0);
                RaiseDamaged();
            }
        }
    }
    GroupStarts[k] = static_cast<int32_t>(p);
    SetKeyCountAndUsed(k, static_cast<int32_t>(p));
}

// Updates the starts after one inserted entry without reading the page again. KeyCount must
// already include the new key. Starts 0, 2, 3 with a new key at 1 become 0, 2, 3, 4; an entry
// added to group 0 instead gives 0, 3, 4.
void TBVXIndexPage::ShiftGroupStarts(int32_t I, bool NewKey) {
    const int32_t k = KeyCount;
    if (static_cast<int32_t>(GroupStarts.size()) < k + 1)
        GroupStarts.resize(static_cast<size_t>((k + 1 + BVX_INDEX_GROUP_STEP - 1) /
                                               BVX_INDEX_GROUP_STEP * BVX_INDEX_GROUP_STEP));
    if (NewKey) {
        // Key J > I was key J - 1; key I starts where the group it went
        // before started.
        for (int32_t j = k; j > I; --j) GroupStarts[j] = GroupStarts[j - 1] + 1;
    } else {
        for (int32_t j = I + 1; j <= k; ++j) ++GroupStarts[j];
    }
}

// Returns the page object to an empty root leaf together with the base class's state. Clear sets
// up the same empty page but marks it as modified and leaves the base state alone.
void TBVXIndexPage::Reset() {
    TBVXTableFileBuffer::Reset();
    PageType = BVX_INDEX_ROOT_LEAF;
    PriorLeaf = 0;
    ComputeSizes();
    GroupStarts[0] = 0;
    SetKeyCountAndUsed(0, 0);
}

void TBVXIndexPage::Clear() {
    PageType = BVX_INDEX_ROOT_LEAF;
    PriorLeaf = 0;
    ComputeSizes();
    GroupStarts[0] = 0;
    SetKeyCountAndUsed(0, 0);
    Modified = true;
}

// A null or unchanged index is ignored, so the call costs nothing in the common case. Otherwise
// the decoding values and sizes are made anew and the page counts as empty, since its entries were
// laid out for the other index.
void TBVXIndexPage::SetIndex(TBVXIndex* AIndex) {
    if (!AIndex || AIndex == Index) return;
    Index = AIndex;
    Scratch = std::make_unique<TBVXContainedIndexKeyValues>(AIndex);
    ComputeSizes();
    ComputePlainKeyForms();
    GroupStarts[0] = 0;
    SetKeyCountAndUsed(0, 0);
}

// Delta counts pointer entries, not distinct keys. Leaves change the external count and ordinary
// branches the internal one; a page that is neither of these changes no count.
void TBVXIndexPage::MoveKeyStatistics(int32_t Delta) {
    if (!IndexManager) return;
    if (IsLeaf()) {
        if (Delta > 0)
            IndexManager->IncExternalKeyCount(Delta);
        else
            IndexManager->DecExternalKeyCount(-Delta);
    } else if (PageType == BVX_INDEX_BRANCH) {
        if (Delta > 0)
            IndexManager->IncInternalKeyCount(Delta);
        else
            IndexManager->DecInternalKeyCount(-Delta);
    }
}

// Index, Scratch and the plain key forms are not among the fields copied here, so both pages
// should belong to the same index; the copied entry sizes would not fit otherwise.
void TBVXIndexPage::AssignPage(const TBVXIndexPage& Source) {
    Assign(Source);
    PageType = Source.PageType;
    HeaderLength = Source.HeaderLength;
    KeyEntrySize = Source.KeyEntrySize;
    PointerEntrySize = Source.PointerEntrySize;
    PriorLeaf = Source.PriorLeaf;
    KeyCount = Source.KeyCount;
    PointerCount = Source.PointerCount;
    // Only the starts in use are copied; the room grows in whole steps and
    // is kept, so that a copy onto a page of no more keys allocates nothing.
    const auto used = static_cast<size_t>(Source.KeyCount) + 1;
    if (GroupStarts.size() < used)
        GroupStarts.resize((used + BVX_INDEX_GROUP_STEP - 1) / BVX_INDEX_GROUP_STEP *
                           BVX_INDEX_GROUP_STEP);
    std::copy_n(Source.GroupStarts.begin(), std::min(used, Source.GroupStarts.size()),
                GroupStarts.begin());
    UsedBytes = Source.UsedBytes;
}

// Compares header fields and counts without looking at the entries' bytes.
bool TBVXIndexPage::SamePage(const TBVXIndexPage& Other) const {
    return SameHeader(Other) && PageType == Other.PageType && PriorLeaf == Other.PriorLeaf &&
           KeyCount == Other.KeyCount && PointerCount == Other.PointerCount;
}

void TBVXIndexPage::SetPageType(uint8_t Value) {
    PageType = Value;
    // The old header length has to be noted before ComputeSizes replaces it, because it tells
    // where the entries lie now and how long they are.
    const int32_t oldHeader = HeaderLength;
    ComputeSizes();
    // The entries follow the header wherever it ends.
    const int32_t body = UsedBytes - oldHeader;
    // When a leaf becomes a branch the header loses the prior leaf and the entries move down; the
    // other way they move up and may need room first. Old and new places overlap, hence memmove.
    if (HeaderLength != oldHeader && body > 0) {
        EnsureRoom(HeaderLength + body);
        std::memmove(Bytes() + HeaderLength, Bytes() + oldHeader, static_cast<size_t>(body));
    }
    SetKeyCountAndUsed(KeyCount, PointerCount);
    Modified = true;
}

void TBVXIndexPage::SetPriorLeaf(int32_t Value) {
    // An unchanged link leaves the page unmodified, which saves it from being marked for writing.
    if (PriorLeaf == Value) return;
    PriorLeaf = Value;
    Modified = true;
}

int32_t TBVXIndexPage::ReadInt32(int32_t Offset) const {
    int32_t v = 0;
    std::memcpy(&v, DataStream->Memory + Offset, 4);
    return v;
}

void TBVXIndexPage::WriteInt32(int32_t Offset, int32_t Value) {
    std::memcpy(DataStream->Memory + Offset, &Value, 4);
    Modified = true;
}

// Finds the group that contains pointer entry E: the one before the first group starting past it.
// With starts 0, 2, 3, entry 1 is key 0, duplicate 1, and entry 2 is key 1, duplicate 0. E equal
// to the total lands on the last key, one past its duplicates.
void TBVXIndexPage::EntryPosition(int32_t E, int32_t& Key, int32_t& Dup) const {
    const auto begin = GroupStarts.begin();
    Key = static_cast<int32_t>(std::upper_bound(begin, begin + KeyCount, E) - begin) - 1;
    Key = std::max(0, Key);
    Dup = E - GroupStarts[Key];
}

// Describes the pointers as a start, a step and a number, so a caller can walk them without
// knowing the page kind. On a primary-key page the step is a whole key entry, elsewhere a pointer
// entry, and the 4 bytes skipped first are the row ID.
void TBVXIndexPage::PointerLayout(int32_t& First, int32_t& Stride, int32_t& Entries) const {
    if (IsPrimary()) {
        First = KeyOffset(0) + GetKeyImageSize(*Index);
        Stride = KeyEntrySize;
        Entries = KeyCount;
    } else {
        First = PointerOffset(0) + 4;
        Stride = PointerEntrySize;
        Entries = KeyCount > 0 ? GroupStarts[static_cast<size_t>(KeyCount)] : 0;
    }
}

void TBVXIndexPage::EnsureRoom(int32_t Needed) {
    GrowData(Needed);
}

// ---- searches ----

namespace {

// Whether a key column of DataType stores a whole number (a boolean, date,
// time or interval among them) as its datum.
bool IsWholeNumberKind(uint32_t DataType) {
    return DataType == DATATYPE_BOOLEAN || DataType == DATATYPE_SMALLINT ||
           DataType == DATATYPE_INTEGER || DataType == DATATYPE_BIGINT ||
           DataType == DATATYPE_DATE || DataType == DATATYPE_TIME ||
           DataType == DATATYPE_TIMESTAMP || DataType == DATATYPE_YEARMONTH ||
           DataType == DATATYPE_DAYTIME;
}

template <class T>
int32_t SignOfDifference(T A, T B) {
    // Comparing instead of subtracting avoids overflow: the lowest 64-bit number minus 1 does not
    // fit.
    return A < B ? -1 : (A > B ? 1 : 0);
}

}  // namespace

void TBVXIndexPage::ComputePlainKeyForms() {
    // The list stays empty unless every key column qualifies, and an empty list sends CompareKey
    // and FirstKey to the general comparison. That is why the forms are gathered apart and moved
    // in at the very end.
    PlainKeyForms.clear();
    if (IsTextIndex(*Index)) {
        WordForm.StoredLength = GetStoredWordLength(*Index);
        WordForm.Collation = Scratch->GetKeyCollation(0);
        // The flags are taken off a copy to see whether the bare collation is 0, the ANSI case.
        // WordForm.Collation keeps them for the collated comparison.
        uint32_t Locale = WordForm.Collation;
        StripCollationFlags(Locale);
        WordForm.ANSI = Locale == 0;
        WordForm.ANSIIgnoreCase = IsBitSet(WordForm.Collation, COLLATION_CASE_INSENSITIVE_BIT);
        return;
    }
    std::vector<TPlainKeyForm> Forms;
    for (int32_t i = 0; i < Scratch->Count(); ++i) {
        TBVXValue& Value = *Scratch->Values[i];
        const int32_t Width = DatumWidth(*Index, i);
        if (!IsWholeNumberKind(Value.DataType) ||
            (Width != 1 && Width != 2 && Width != 4 && Width != 8))
            return;
        Forms.push_back({Width, Value.DataType, Scratch->IsKeyDescending(i)});
    }
    PlainKeyForms = std::move(Forms);
}

// Fetches the search values once as 64-bit numbers for ComparePlainImage. Returns false when they
// do not fit the fast comparison, and the caller then has to use the general one; Key may be
// partly filled by then.
bool TBVXIndexPage::ReadPlainSearchKey(TBVXKeyValues& Values, TPlainSearchKey& Key) {
    const int32_t N = std::min(static_cast<int32_t>(PlainKeyForms.size()), ComparedCount(Values));
    if (N > kPlainSearchColumns) return false;
    for (int32_t i = 0; i < N; ++i) {
        const TPlainKeyForm& Form = PlainKeyForms[static_cast<size_t>(i)];
        TBVXValue& Other = *Values.Values[static_cast<size_t>(i)];
        // The types must be equal, not just both whole numbers: a bigint searched in an integer
        // column takes the general comparison.
        if (Other.DataType != Form.DataType) return false;
        const auto At = static_cast<size_t>(i);
        Key.Null[At] = Other.IsNull();
        if (Key.Null[At]) {
            Key.Datum[At] = 0;
        } else if (Form.Width == 1) {
            Key.Datum[At] = Other.GetBoolean() ? 1 : 0;
        } else if (Form.Width == 2) {
            Key.Datum[At] = Other.GetSmallInt();
        } else if (Form.Width == 4) {
            Key.Datum[At] = Other.GetInteger();
        } else {
            Key.Datum[At] = Other.GetBigInt();
        }
    }
    Key.Count = N;
    return true;
}

int32_t TBVXIndexPage::ComparePlainImage(int32_t I, const TPlainSearchKey& Key) {
    // As a key comparison: nothing to compare sorts first.
    if (Key.Count == 0) return -1;
    const uint8_t* Image = Bytes() + KeyOffset(I);
    for (int32_t i = 0; i < Key.Count; ++i) {
        const TPlainKeyForm& Form = PlainKeyForms[static_cast<size_t>(i)];
        const auto At = static_cast<size_t>(i);
        const bool MineNull = Image[0] == 0;
        const bool OtherNull = Key.Null[At];
        const uint8_t* Datum = Image + 1;
        // The step to the next column comes before the comparison, so it also happens for nulls,
        // whose slots have full width.
        Image += Form.Width + 1;
        int32_t r = 0;
        if (MineNull || OtherNull) {
            // Two nulls are equal and a null sorts below a value. The reversal for descending
            // columns further down applies to this result as well, which puts nulls last there.
            r = MineNull == OtherNull ? 0 : (MineNull ? -1 : 1);
        } else if (Form.Width == 1) {
            r = SignOfDifference<int64_t>(Datum[0] != 0, Key.Datum[At]);
        } else if (Form.Width == 2) {
            int16_t Mine = 0;
            std::memcpy(&Mine, Datum, 2);
            r = SignOfDifference<int64_t>(Mine, Key.Datum[At]);
        } else if (Form.Width == 4) {
            int32_t Mine = 0;
            std::memcpy(&Mine, Datum, 4);
            r = SignOfDifference<int64_t>(Mine, Key.Datum[At]);
        } else {
            int64_t Mine = 0;
            std::memcpy(&Mine, Datum, 8);
            r = SignOfDifference<int64_t>(Mine, Key.Datum[At]);
        }
        // The first differing column decides. In a descending column a stored 5 against a searched
        // 3 gives 1, reversed to -1: 5 comes before 3.
        if (r != 0) return Form.Descending ? -r : r;
    }
    return 0;
}

bool TBVXIndexPage::ComparePlainKey(int32_t I, TBVXKeyValues& Values, int32_t& Result) {
    TPlainSearchKey Key;
    if (!ReadPlainSearchKey(Values, Key)) return false;
    Result = ComparePlainImage(I, Key);
    return true;
}

int32_t TBVXIndexPage::CompareKey(int32_t I, TBVXKeyValues& Values, int32_t PartialLength,
                                  bool IgnoreCase) {
    // Whole numbers compare on the page's bytes, without decoding the key.
    int32_t Plain = 0;
    // The partial length and case flag have no meaning for whole numbers and are dropped on this
    // route. The routes in this method must agree on the order, because the entries of a page are
    // placed and found through them.
    if (!PlainKeyForms.empty() && ComparePlainKey(I, Values, Plain)) return Plain;
    // So does a word of a text index, searched with a text.
    if (IsTextIndex(*Index) && ComparedCount(Values) >= 1) {
        TBVXValue& Other = *Values.Values[0];
        if (Other.DataType == DATATYPE_CHAR && Other.IsTextKind()) {
            const uint8_t* Image = Bytes() + KeyOffset(I);
            const bool MineNull = Image[0] == 0;
            const bool OtherNull = Other.IsNull();
            if (MineNull || OtherNull) return MineNull == OtherNull ? 0 : (MineNull ? -1 : 1);
            // The stored length is capped at the word length of the index, so a larger number in
            // the page does not carry the comparison beyond the key.
            const int32_t Length = std::min<int32_t>(ReadWordAt(Image + 1), WordForm.StoredLength);
            int32_t OtherLength = 0;
            const char* OtherChars = Other.GetStringBuffer(OtherLength);
            const auto* Chars = reinterpret_cast<const char*>(Image + 1 + kLengthPrefix);
            // A partial match applies to the last compared value, so it is in force just when the
            // word is the only one.
            const int32_t Partial = ComparedCount(Values) == 1 ? PartialLength : 0;
            // The ANSI collation as the collated comparison takes it there.
            if (WordForm.ANSI)
                return CompareANSIChars(Chars, Length, OtherChars, OtherLength, Partial,
                                        IgnoreCase || WordForm.ANSIIgnoreCase);
            return CompareCollatedChars(WordForm.Collation, Chars, Length, OtherChars, OtherLength,
                                        Partial, IgnoreCase);
        }
    }
    // Scratch is overwritten by each comparison that gets here, so Values must not be Scratch
    // itself.
    Scratch->ReadImage(Bytes() + KeyOffset(I));
    return Scratch->Compare(Values, PartialLength, IgnoreCase);
}

// Returns the first key not below Values or, with Above, the first key above them; KeyCount when
// there is none. For keys 10, 20, 30 and the value 20 that is key 1, and key 2 with Above.
int32_t TBVXIndexPage::FirstKey(TBVXKeyValues& Values, int32_t PartialLength, bool IgnoreCase,
                                bool Sequential, bool Above) {
    // Whole numbers are read from Values once for the whole search.
    TPlainSearchKey Plain;
    const bool IsPlain = !PlainKeyForms.empty() && ReadPlainSearchKey(Values, Plain);
    auto passes = [&](int32_t i) {
        const int32_t c = IsPlain ? ComparePlainImage(i, Plain)
                                  : CompareKey(i, Values, PartialLength, IgnoreCase);
        return Above ? c > 0 : c >= 0;
    };
    // The linear walk does not need the failing keys to lie before the passing ones, as the binary
    // search below does.
    if (Sequential) {
        for (int32_t i = 0; i < KeyCount; ++i)
            if (passes(i)) return i;
        return KeyCount;
    }
    // Keys before low fail the test and keys from high on pass it. The range shrinks until both
    // meet at the first passing key, or at KeyCount.
    int32_t low = 0, high = KeyCount;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (passes(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// Tells whether the key and row ID of Values lie between the page's first and last entry, both
// excluded. With a first entry (10, row 4) and a last (30, row 9), (10, row 5) is inside, while
// (10, row 4) and (30, row 9) are not.
bool TBVXIndexPage::HoldsStrictlyInside(TBVXKeyValues& Values) {
    if (IsPrimary() || KeyCount == 0 || PointerCount == 0) return false;
    const int32_t RowID = Values.GetRowID();
    const int32_t First = CompareKey(0, Values, 0, false);
    if (First > 0 || (First == 0 && ReadInt32(PointerOffset(0)) >= RowID)) return false;
    const int32_t Last = CompareKey(KeyCount - 1, Values, 0, false);
    return Last > 0 || (Last == 0 && ReadInt32(PointerOffset(PointerCount - 1)) > RowID);
}

int32_t TBVXIndexPage::FirstKeyFrom(TBVXKeyValues& Values, int32_t Hint, bool& Equal) {
    // A guess holds when the key before it lies below Values and it does
    // not: on a sound page the first key not below, as the search finds it.
    // The key before the hint serves a key already present whose new row
    // ID goes after its group's last entry: the descent found the entry
    // after the group, on the next key.
    for (const int32_t i : {Hint, Hint - 1, Hint + 1}) {
        // KeyCount itself is a valid guess: the new key may belong after the last one.
        if (i < 0 || i > KeyCount) continue;
        if (i > 0 && CompareKey(i - 1, Values, 0, false) >= 0) continue;
        if (i == KeyCount) {
            Equal = false;
            return i;
        }
        const int32_t c = CompareKey(i, Values, 0, false);
        if (c >= 0) {
            Equal = c == 0;
            return i;
        }
    }
    // No guess held, so the page is searched in full. A wrong hint costs a few comparisons but
    // does not change the result on a sorted page.
    const int32_t i = FirstKey(Values, 0, false, false, false);
    Equal = i < KeyCount && CompareKey(i, Values, 0, false) == 0;
    return i;
}

// The searches use KeyCount - 1 or read the key they stopped at, so they need at least one key and
// call this first.
void TBVXIndexPage::CheckNotEmpty() {
    if (KeyCount == 0) IndexFile->RaiseCorrupt(FormatText("The %s is empty", {"index page"}));
}

void TBVXIndexPage::PlaceEntry(TBVXIndexKey& PositionKey, int32_t E) {
    PositionKey.Page = this;
    EntryPosition(E, PositionKey.KeyNumber, PositionKey.Duplicate);
}

void TBVXIndexPage::PlaceLastOf(TBVXIndexKey& PositionKey, int32_t Key) {
    PositionKey.Page = this;
    PositionKey.KeyNumber = Key;
    PositionKey.Duplicate = GroupSize(Key) - 1;
}

void TBVXIndexPage::PlaceLastEntry(TBVXIndexKey& PositionKey) {
    PlaceLastOf(PositionKey, KeyCount - 1);
}

int32_t TBVXIndexPage::FindBound(TBVXKeyValues& Values, int32_t PartialLength, bool Sequential,
                                 TBVXIndexKey& PositionKey, bool IgnoreCase, bool Above) {
    // With keys 10, 20, 30 and the value 20, Above off, a leaf is positioned on 20 and returns 0;
    // a branch is positioned on the last entry of 10 and returns -1. For 40 a leaf stays on 30 and
    // returns -1, which says nothing there reaches the bound.
    CheckNotEmpty();
    const int32_t i = FirstKey(Values, PartialLength, IgnoreCase, Sequential, Above);
    PositionKey.Page = this;
    if (IsLeaf()) {
        // The first key past the bound, or the page's last entry.
        if (i == KeyCount)
            PlaceLastEntry(PositionKey);
        else
            PositionKey.SetKeyNumber(i);
    } else if (i > 0) {
        // The last entry before it: its child may hold the first match.
        PlaceLastOf(PositionKey, i - 1);
    } else {
        PositionKey.First();
    }
    // Compared once more, because the key positioned on is often not the one the search stopped
    // at.
    return CompareKey(PositionKey.KeyNumber, Values, PartialLength, IgnoreCase);
}

int32_t TBVXIndexPage::FindFirst(TBVXKeyValues& Values, int32_t PartialLength, bool Sequential,
                                 TBVXIndexKey& PositionKey, bool IgnoreCase) {
    return FindBound(Values, PartialLength, Sequential, PositionKey, IgnoreCase, false);
}

int32_t TBVXIndexPage::FindFirstFull(TBVXKeyValues& Values, bool IgnoreCase,
                                     TBVXIndexKey& PositionKey) {
    CheckNotEmpty();
    // On a branch an equal key is taken itself, at its first duplicate, where FindFirst would go
    // to the entry before it. Leaves and keys without an equal go through FindFirst.
    if (!IsLeaf()) {
        const int32_t i = FirstKey(Values, 0, IgnoreCase, false, false);
        if (i < KeyCount && CompareKey(i, Values, 0, IgnoreCase) == 0) {
            PositionKey.Page = this;
            PositionKey.SetKeyNumber(i);
            return 0;
        }
    }
    return FindFirst(Values, 0, false, PositionKey, IgnoreCase);
}

int32_t TBVXIndexPage::FindLast(TBVXKeyValues& Values, int32_t PartialLength, bool Sequential,
                                TBVXIndexKey& PositionKey, bool IgnoreCase) {
    // On a leaf the position is the first key above Values, not the last equal one: for keys 10,
    // 20, 30 and the value 20 it is 30, with the result 1. On a branch it is the last entry of 20,
    // with the result 0.
    return FindBound(Values, PartialLength, Sequential, PositionKey, IgnoreCase, true);
}

int32_t TBVXIndexPage::FindLastFull(TBVXKeyValues& Values, bool IgnoreCase,
                                    TBVXIndexKey& PositionKey) {
    return FindLast(Values, 0, false, PositionKey, IgnoreCase);
}

int32_t TBVXIndexPage::FindRangeStart(TBVXKeyValues& Values, TBVXIndexKey& PositionKey) {
    return FindFirst(Values, 0, false, PositionKey, false);
}

// Positions on the last entry whose key is not above Values, on leaves as well as branches, unlike
// FindLast. If the whole page lies above, the position is the first entry and the result is
// positive, so the caller must look at the result.
int32_t TBVXIndexPage::FindRangeEnd(TBVXKeyValues& Values, TBVXIndexKey& PositionKey) {
    CheckNotEmpty();
    const int32_t i = FirstKey(Values, 0, false, false, true);
    PositionKey.Page = this;
    if (i > 0)
        PlaceLastOf(PositionKey, i - 1);
    else
        PositionKey.First();
    return CompareKey(PositionKey.KeyNumber, Values, 0, false);
}

// Searches by key and row ID together. Take key 10 with rows 1 and 4 and key 20 with row 2: for
// (10, row 3) a leaf is positioned on row 4 and returns 1, a branch on row 1 and returns -1.
int32_t TBVXIndexPage::FindEntry(TBVXKeyValues& Values, TBVXIndexKey& PositionKey) {
    CheckNotEmpty();
    const int32_t i = FirstKey(Values, 0, false, false, false);
    PositionKey.Page = this;
    // E: the first entry not below (key, row ID), P when none.
    int32_t e = i < KeyCount ? GroupStarts[i] : PointerCount;
    bool found = false;
    if (i < KeyCount && CompareKey(i, Values, 0, false) == 0) {
        PositionKey.SetKeyNumber(i);
        const int32_t r = PositionKey.FindRowID(Values.GetRowID(), true);
        found = r == 0;
        // The duplicate may be one past the group, which makes this number the start of the next
        // group. PlaceEntry turns it into that next key: (10, row 9) in the example lands on key
        // 20.
        e = GroupStarts[i] + PositionKey.Duplicate;
    }
    if (IsLeaf()) {
        if (e >= PointerCount) {
            PlaceLastEntry(PositionKey);
            return -1;
        }
        PlaceEntry(PositionKey, e);
        return found ? 0 : 1;
    }
    if (found) {
        PlaceEntry(PositionKey, e);
        return 0;
    }
    // Nothing lies before the first entry, so a branch stays on it and returns 1; in other cases
    // it takes the entry before the place.
    if (e == 0) {
        PositionKey.First();
        return 1;
    }
    PlaceEntry(PositionKey, e - 1);
    return -1;
}

// Settles keys arriving in ascending order with one comparison. When it returns false the position
// is untouched and the caller has to search.
bool TBVXIndexPage::FindEntryAboveLast(TBVXKeyValues& Values, TBVXIndexKey& PositionKey) {
    CheckNotEmpty();
    if (CompareKey(KeyCount - 1, Values, 0, false) >= 0) return false;
    PlaceLastEntry(PositionKey);
    return true;
}

bool TBVXIndexPage::FindEntryAtLast(TBVXKeyValues& Values, TBVXIndexKey& PositionKey,
                                    int32_t& Result) {
    CheckNotEmpty();
    const int32_t c = CompareKey(KeyCount - 1, Values, 0, false);
    // A key above the range of this shortcut needs the full search, and so does an equal key on a
    // branch, where the row ID has to choose among the duplicates.
    if (c > 0 || (c == 0 && !IsLeaf())) return false;
    // The position is moved before the row ID is tested, because reading that ID goes through it.
    // When the result is false, the position therefore must not be relied on.
    PlaceLastEntry(PositionKey);
    // Equal keys: only the last entry's own row ID is found there.
    if (c == 0 && !IsPrimary() && PositionKey.GetRowID() != Values.GetRowID()) return false;
    Result = c;
    return true;
}

// ---- changes ----

void TBVXIndexPage::InsertKey(TBVXContainedIndexKeyValues& Key, int32_t Pointer,
                              TBVXIndexKey& PositionKey, int32_t Hint) {
    // Puts the entry at its sorted place and leaves PositionKey on it. Hint is a guess for the key
    // number and just saves comparisons. The page may outgrow its block here; IsOverflowing tells.
    PositionKey.Page = this;
    const int32_t s = GetKeyImageSize(*Index);
    int32_t i = 0;
    bool present = false;
    if (KeyCount > 0) i = FirstKeyFrom(Key, Hint, present);
    // Nothing before key i's entry moves: a row write under way keeps the
    // header and the bytes from there to the end of one more entry.
    if (IndexFile->OnBlockChanging)
        IndexFile->OnBlockChanging(*this, KeyOffset(i),
                                   UsedBytes + KeyEntrySize + PointerEntrySize);
    auto raiseDuplicate = [&] {
        IndexFile->RaiseCorrupt(
            FormatText("The index %s contains duplicate keys", {Index->GetName()}));
    };
    if (IsPrimary()) {
        if (present) raiseDuplicate();
        // Growing may move the page's memory, so the address is taken after it and not before.
        EnsureRoom(UsedBytes + KeyEntrySize);
        uint8_t* at = Bytes() + KeyOffset(i);
        std::memmove(at + KeyEntrySize, at, static_cast<size_t>(UsedBytes - KeyOffset(i)));
        Key.WriteImage(at);
        std::memcpy(at + s, &Pointer, 4);
        // The counts go up first, since ShiftGroupStarts works from the new KeyCount.
        SetKeyCountAndUsed(KeyCount + 1, PointerCount + 1);
        ShiftGroupStarts(i, true);
        PositionKey.SetKeyNumber(i);
        Modified = true;
        MoveKeyStatistics(1);
        return;
    }
    if (!present) {
        EnsureRoom(UsedBytes + KeyEntrySize + PointerEntrySize);
        const int32_t g = i < KeyCount ? GroupStarts[i] : PointerCount;
        const int32_t pointerAt = PointerOffset(g);  // before the key entry goes in
        // The rear part has to move first: shifting the keys up before it would overwrite pointers
        // not yet moved. With key entries of 7 and pointer entries of 8 bytes, the later pointers
        // move by 15 and the rest by 7, leaving one gap for the key and one for its pointer.
        uint8_t* data = Bytes();
        // Later pointer groups move by E + 8, the earlier pointers and later keys by E.
        std::memmove(data + pointerAt + KeyEntrySize + PointerEntrySize, data + pointerAt,
                     static_cast<size_t>(UsedBytes - pointerAt));
        std::memmove(data + KeyOffset(i) + KeyEntrySize, data + KeyOffset(i),
                     static_cast<size_t>(pointerAt - KeyOffset(i)));
        Key.WriteImage(data + KeyOffset(i));
        WriteWordAt(data + KeyOffset(i) + s, 1);
        // The earlier pointers have moved up by one key entry, so the gap for the new pointer
        // begins that much further on.
        const int32_t newPointerAt = pointerAt + KeyEntrySize;
        const int32_t rowID = Key.GetRowID();
        std::memcpy(data + newPointerAt, &rowID, 4);
        std::memcpy(data + newPointerAt + 4, &Pointer, 4);
        SetKeyCountAndUsed(KeyCount + 1, PointerCount + 1);
        ShiftGroupStarts(i, true);
        PositionKey.SetKeyNumber(i);
        Modified = true;
        MoveKeyStatistics(1);
        return;
    }
    PositionKey.SetKeyNumber(i);
    // The key is there already, so its group gains one entry. Asking for the place after keeps the
    // row IDs ascending, which FindRowID needs; the duplicate may be one past the group.
    PositionKey.FindRowID(Key.GetRowID(), true);
    const int32_t j = PositionKey.Duplicate;
    if (j < GroupSize(i) && PositionKey.GetPointer() == Pointer) {
        // A word can occur several times in one row, and one entry for it is enough, so the page
        // stays as it is. In other indexes the same entry twice is an error.
        if (IsTextIndex(*Index)) return;
        raiseDuplicate();
    }
    const int32_t count = GroupSize(i);
    // The count behind the key is a 16-bit word, and 65535 is the most it can express.
    if (count >= 65535) RaiseDamaged();
    EnsureRoom(UsedBytes + PointerEntrySize);
    const int32_t pointerAt = PointerOffset(GroupStarts[i] + j);
    uint8_t* data = Bytes();
    std::memmove(data + pointerAt + PointerEntrySize, data + pointerAt,
                 static_cast<size_t>(UsedBytes - pointerAt));
    const int32_t rowID = Key.GetRowID();
    std::memcpy(data + pointerAt, &rowID, 4);
    std::memcpy(data + pointerAt + 4, &Pointer, 4);
    // The stored count must match the group, since RebuildGroupStarts derives the starts from it
    // when the page is read again.
    WriteWordAt(data + KeyOffset(i) + s, static_cast<uint16_t>(count + 1));
    SetKeyCountAndUsed(KeyCount, PointerCount + 1);
    ShiftGroupStarts(i, false);
    Modified = true;
    MoveKeyStatistics(1);
}

void TBVXIndexPage::LoadEntries(const uint8_t* KeyEntries, int32_t K, const uint8_t* PointerEntries,
                                int32_t P) {
    // Loading is meant for an empty page. Each key needs at least one pointer, so fewer pointers
    // than keys cannot be right.
    if (KeyCount != 0 || K < 0 || P < K) RaiseDamaged();
    const int32_t keyBytes = K * KeyEntrySize;
    const int32_t pointerBytes = IsPrimary() ? 0 : P * PointerEntrySize;
    EnsureRoom(HeaderLength + keyBytes + pointerBytes);
    if (keyBytes > 0)
        std::memcpy(Bytes() + HeaderLength, KeyEntries, static_cast<size_t>(keyBytes));
    if (pointerBytes > 0)
        std::memcpy(Bytes() + HeaderLength + keyBytes, PointerEntries,
                    static_cast<size_t>(pointerBytes));
    KeyCount = K;
    RebuildGroupStarts();
    // The total added up from the stored counts must be the number of pointer entries passed in;
    // if not, keys and pointers do not belong together. The page is emptied before raising.
    if (PointerCount != P) {
        SetKeyCountAndUsed(0, 0);
        RaiseDamaged();
    }
    Modified = true;
    MoveKeyStatistics(P);
}

// The entries are copied with memcpy over this page, so the buffers must not lie in the page
// itself. Setting the counts to 0 meets the condition of LoadEntries, and the statistics change by
// P minus the old count: 10 replacing 12 lowers them by 2.
void TBVXIndexPage::ReplaceEntries(const uint8_t* KeyEntries, int32_t K,
                                   const uint8_t* PointerEntries, int32_t P) {
    const int32_t Before = PointerCount;
    SetKeyCountAndUsed(0, 0);
    LoadEntries(KeyEntries, K, PointerEntries, P);
    MoveKeyStatistics(-Before);
}

// Removes the pointer entry at the position, and the key as well if it was the last one.
// PositionKey is not moved, so afterwards it may stand on the following entry or past the end.
void TBVXIndexPage::DeleteKey(TBVXIndexKey& PositionKey) {
    const int32_t i = PositionKey.KeyNumber;
    if (KeyCount == 0 || i < 0 || i >= KeyCount) CheckNotEmpty();
    if (i < 0 || i >= KeyCount || PositionKey.Duplicate < 0 ||
        PositionKey.Duplicate >= GroupSize(i))
        RaiseDamaged();
    const int32_t s = GetKeyImageSize(*Index);
    uint8_t* data = Bytes();
    if (IsPrimary()) {
        const int32_t at = KeyOffset(i);
        std::memmove(data + at, data + at + KeyEntrySize,
                     static_cast<size_t>(UsedBytes - at - KeyEntrySize));
        SetKeyCountAndUsed(KeyCount - 1, PointerCount - 1);
        RebuildGroupStarts();
        Modified = true;
        MoveKeyStatistics(-1);
        return;
    }
    const int32_t pointerAt = PointerOffset(GroupStarts[i] + PositionKey.Duplicate);
    // The pointer goes first: it lies behind the key entries, so closing its gap does not shift
    // the key that is handled next.
    std::memmove(data + pointerAt, data + pointerAt + PointerEntrySize,
                 static_cast<size_t>(UsedBytes - pointerAt - PointerEntrySize));
    const int32_t count = GroupSize(i);
    if (count == 1) {
        const int32_t at = KeyOffset(i);
        // UsedBytes still counts the pointer just removed, so its size is taken off the number of
        // bytes to move.
        std::memmove(data + at, data + at + KeyEntrySize,
                     static_cast<size_t>(UsedBytes - PointerEntrySize - at - KeyEntrySize));
        SetKeyCountAndUsed(KeyCount - 1, PointerCount - 1);
    } else {
        WriteWordAt(data + KeyOffset(i) + s, static_cast<uint16_t>(count - 1));
        SetKeyCountAndUsed(KeyCount, PointerCount - 1);
    }
    // Until here GroupStarts described the old page, which is what the group size above relied on.
    // From now on it follows the stored counts.
    RebuildGroupStarts();
    Modified = true;
    MoveKeyStatistics(-1);
}

// Moves the upper half of the entries to NewPage, which takes over the page type. The prior-leaf
// link is set to 0 and left for the caller to fill, and the key statistics stay as they are
// because no entry is added or lost.
void TBVXIndexPage::SplitInto(TBVXIndexPage& NewPage) {
    NewPage.PageType = PageType;
    NewPage.PriorLeaf = 0;
    NewPage.ComputeSizes();
    NewPage.SetKeyCountAndUsed(0, 0);
    const int32_t s = GetKeyImageSize(*Index);
    const int32_t size = GetPageSize();
    uint8_t* data = Bytes();
    if (IsPrimary()) {
        // Of 5 keys, 3 stay and 2 move.
        const int32_t moved = KeyCount / 2, kept = KeyCount - moved;
        NewPage.EnsureRoom(HeaderLength + moved * KeyEntrySize);
        std::memcpy(NewPage.Bytes() + NewPage.KeyOffset(0), data + KeyOffset(kept),
                    static_cast<size_t>(moved * KeyEntrySize));
        NewPage.KeyCount = moved;
        NewPage.RebuildGroupStarts();
        KeyCount = kept;
        RebuildGroupStarts();
        Modified = NewPage.Modified = true;
        return;
    }
    // B pointer entries stay here; key k holds entry B at duplicate o.
    const int32_t p = PointerCount;
    // The split goes by pointer entries and may cut through a group: of 7 entries 4 stay and 3
    // move, before the sizes are looked at.
    int32_t b = p - p / 2, k = 0, o = 0;
    // Besides the two sizes this sets k and o. With groups of 2, 3 and 2 and B = 4, the cut is in
    // key 1 at duplicate 2, so that key is needed on both pages: keys 0 and 1 here, 1 and 2 there.
    auto partsFor = [&](int32_t B, int64_t& Here, int64_t& There) {
        EntryPosition(std::min(B, p - 1), k, o);
        if (B >= p) {
            k = KeyCount - 1;
            o = GroupSize(k);
        }
        const int32_t keysHere = o == 0 ? k : k + 1;
        const int32_t keysThere = o == GroupSize(k) ? KeyCount - k - 1 : KeyCount - k;
        Here = HeaderLength + static_cast<int64_t>(keysHere) * KeyEntrySize +
               static_cast<int64_t>(B) * PointerEntrySize;
        There = HeaderLength + static_cast<int64_t>(keysThere) * KeyEntrySize +
                static_cast<int64_t>(p - B) * PointerEntrySize;
    };
    // An even number of pointers does not mean even sizes, since the keys weigh in too. The cut
    // moves one entry at a time away from the side that is too large, and the guard ends the loop
    // if the two sides keep pushing it back and forth.
    for (int32_t guard = 0; guard <= p; ++guard) {
        int64_t here = 0, there = 0;
        partsFor(b, here, there);
        if (there > size && b < p - 1)
            ++b;
        else if (here > size && b > 1)
            --b;
        else
            break;
    }
    int64_t here = 0, there = 0;
    partsFor(b, here, there);
    // Tested before a byte has moved, so a page that cannot be divided is still whole when the
    // exception is raised.
    if (here > size || there > size) RaiseDamaged();
    const int32_t count = GroupSize(k);
    const int32_t firstThere = o == count ? k + 1 : k;
    const int32_t keysThere = KeyCount - firstThere;
    const int32_t keysHere = o == 0 ? k : k + 1;
    // New: keys firstThere.. and the pointers from entry b on.
    NewPage.EnsureRoom(static_cast<int32_t>(there));
    uint8_t* target = NewPage.Bytes();
    std::memcpy(target + HeaderLength, data + KeyOffset(firstThere),
                static_cast<size_t>(keysThere * KeyEntrySize));
    std::memcpy(target + HeaderLength + keysThere * KeyEntrySize, data + PointerOffset(b),
                static_cast<size_t>((p - b) * PointerEntrySize));
    // The cut key is counted separately on both pages. In the example its 3 pointers become 1 on
    // the new page and 2 here.
    if (firstThere == k) WriteWordAt(target + HeaderLength + s, static_cast<uint16_t>(count - o));
    NewPage.KeyCount = keysThere;
    NewPage.RebuildGroupStarts();
    // Here: keys 0..keysHere-1 and the first b pointers.
    const int32_t pointerStart = PointerOffset(0);
    // The pointers that stay slide down over the keys that left. This destroys those keys, so it
    // has to come after the copy to the new page.
    std::memmove(data + HeaderLength + keysHere * KeyEntrySize, data + pointerStart,
                 static_cast<size_t>(b * PointerEntrySize));
    if (keysHere == k + 1) WriteWordAt(data + KeyOffset(k) + s, static_cast<uint16_t>(o));
    KeyCount = keysHere;
    RebuildGroupStarts();
    Modified = NewPage.Modified = true;
}

void TBVXIndexPage::AppendToPrior(TBVXIndexPage& Prior, bool SkipFirstKey) {
    // Skipping the first key drops its key entry but still hands over its pointers. The stored
    // count of Prior's last key must then include them already: with 2 pointers there and 3 in the
    // first group here, it has to be 5, or RebuildGroupStarts comes out short.
    const int32_t first = !IsPrimary() && SkipFirstKey && KeyCount > 0 ? 1 : 0;
    const int32_t keys = KeyCount - first;
    const int32_t pointers = IsPrimary() ? 0 : PointerCount;
    Prior.EnsureRoom(Prior.UsedBytes + keys * KeyEntrySize + pointers * PointerEntrySize);
    uint8_t* target = Prior.Bytes();
    // Taken while Prior.KeyCount is still the old one; once the keys are added, the same call
    // gives the new start of the pointers.
    const int32_t priorKeysEnd = Prior.PointerOffset(0);
    // Prior's pointers move up past the added keys, then this page's follow.
    std::memmove(target + priorKeysEnd + keys * KeyEntrySize, target + priorKeysEnd,
                 static_cast<size_t>(Prior.PointerCount * PointerEntrySize));
    std::memcpy(target + priorKeysEnd, Bytes() + KeyOffset(first),
                static_cast<size_t>(keys * KeyEntrySize));
    std::memcpy(target + priorKeysEnd + keys * KeyEntrySize + Prior.PointerCount * PointerEntrySize,
                Bytes() + PointerOffset(0), static_cast<size_t>(pointers * PointerEntrySize));
    Prior.KeyCount += keys;
    Prior.RebuildGroupStarts();
    // The bytes remain but no longer count: the page is empty, with its first start back at 0 for
    // a later insert. The statistics are not changed, as the entries live on in Prior.
    SetKeyCountAndUsed(0, 0);
    GroupStarts[0] = 0;
    Modified = Prior.Modified = true;
}

// Reverse of EntryPosition: with group starts 0, 2, 3, key 1 at duplicate 0 is entry 2.
int32_t TBVXIndexPage::GetEntryNumber(const TBVXIndexKey& PositionKey) const {
    if (IsPrimary()) return PositionKey.KeyNumber;
    return GroupStarts[PositionKey.KeyNumber] + PositionKey.Duplicate;
}

bool TBVXIndexPage::IsOverflowing() {
    return UsedBytes > GetPageSize();
}

bool TBVXIndexPage::IsUnderflowing() {
    // Estimates the capacity as if each pointer had its own key. With 4000 bytes after the header
    // and 15 per entry that is 266, so fewer than 133 pointers count as too few.
    const int32_t c = (GetPageSize() - HeaderLength) / (KeyEntrySize + PointerEntrySize);
    return PointerCount < c / 2;
}

bool TBVXIndexPage::CanTakeContentOf(TBVXIndexPage& Prior) {
    // Both used sizes include a header although the joined page has one, so the test errs on the
    // side of refusing when it is close.
    return GetPageSize() - UsedBytes >= Prior.UsedBytes;
}

}  // namespace dbengine
