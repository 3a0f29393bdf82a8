// The field classes of the dataset, one per field type the database
// components make: strings (fixed and GUID too), integers of three widths and
// the auto-increment, floats, packed decimals, Booleans, dates, times and
// timestamps, byte strings, and binary and text large objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/dataset.h"

namespace platform {

// Characters with a zero byte; Size characters at most. A fixed-length
// string field (FixedChar) has the type ftFixedChar.
class TStringField : public TField {
  public:
    explicit TStringField(TComponent* owner);
    std::string ClassName() const override { return "TStringField"; }
    bool FixedChar() const { return DataType() == TFieldType::ftFixedChar; }
    void SetFixedChar(bool value);

  protected:
    int32_t GetDataSize() const override { return Size() + 1; }
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerValue(int32_t value) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeIntValue(int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanValue(bool value) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int32_t DefaultWidth() const override { return Size(); }
};

// A GUID in its 38-character text form.
class TGuidField : public TStringField {
  public:
    explicit TGuidField(TComponent* owner);
    std::string ClassName() const override { return "TGuidField"; }
};

// A 32-bit integer, with a range checked on every write.
class TIntegerField : public TField {
  public:
    explicit TIntegerField(TComponent* owner);
    std::string ClassName() const override { return "TIntegerField"; }
    int64_t MinValue() const { return FMinValue; }
    int64_t MaxValue() const { return FMaxValue; }

  protected:
    int32_t GetDataSize() const override { return 4; }
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerValue(int32_t value) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeIntValue(int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int32_t DefaultWidth() const override { return 11; }
    // The stored integer; false when NULL.
    virtual bool GetValue(int64_t& value) const;
    // Checks the range and stores.
    virtual void StoreValue(int64_t value);
    void SetRange(int64_t minValue, int64_t maxValue);

  private:
    int64_t FMinValue;
    int64_t FMaxValue;
};

// A 16-bit integer.
class TSmallintField : public TIntegerField {
  public:
    explicit TSmallintField(TComponent* owner);
    std::string ClassName() const override { return "TSmallintField"; }

  protected:
    int32_t GetDataSize() const override { return 2; }
    int32_t DefaultWidth() const override { return 6; }
    bool GetValue(int64_t& value) const override;
    void StoreValue(int64_t value) override;
};

// The integer a table gives each new row.
class TAutoIncField : public TIntegerField {
  public:
    explicit TAutoIncField(TComponent* owner);
    std::string ClassName() const override { return "TAutoIncField"; }
};

// A 64-bit integer.
class TLargeintField : public TIntegerField {
  public:
    explicit TLargeintField(TComponent* owner);
    std::string ClassName() const override { return "TLargeintField"; }

  protected:
    int32_t GetDataSize() const override { return 8; }
    int32_t DefaultWidth() const override { return 20; }
    Variant GetAsVariant() const override;
    bool GetValue(int64_t& value) const override;
    void StoreValue(int64_t value) override;
};

// A double.
class TFloatField : public TField {
  public:
    explicit TFloatField(TComponent* owner);
    std::string ClassName() const override { return "TFloatField"; }

  protected:
    int32_t GetDataSize() const override { return 8; }
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerValue(int32_t value) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeIntValue(int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double value) override;
    int64_t GetAsCurrency() const override;
    void SetAsCurrencyValue(int64_t value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int32_t DefaultWidth() const override { return 15; }
};

// A packed decimal with Size (0..4) decimals, read and written as a count
// of ten-thousandths.
class TBCDField : public TField {
  public:
    explicit TBCDField(TComponent* owner);
    std::string ClassName() const override { return "TBCDField"; }

  protected:
    int32_t GetDataSize() const override { return static_cast<int32_t>(sizeof(TBcd)); }
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerValue(int32_t value) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeIntValue(int64_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double value) override;
    int64_t GetAsCurrency() const override;
    void SetAsCurrencyValue(int64_t value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int32_t DefaultWidth() const override { return 20; }
};

// A Boolean, "True" or "False" as text.
class TBooleanField : public TField {
  public:
    explicit TBooleanField(TComponent* owner);
    std::string ClassName() const override { return "TBooleanField"; }

  protected:
    int32_t GetDataSize() const override { return 2; }
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanValue(bool value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int32_t DefaultWidth() const override { return 5; }
};

// A timestamp ("yyyy-mm-dd hh:nn:ss" as text); the date and time fields keep
// one part.
class TDateTimeField : public TField {
  public:
    explicit TDateTimeField(TComponent* owner);
    std::string ClassName() const override { return "TDateTimeField"; }

  protected:
    int32_t GetDataSize() const override { return 8; }
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& value) override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int32_t DefaultWidth() const override { return 19; }
    // The picture of the text form.
    virtual const char* Picture() const { return "yyyy-mm-dd hh:nn:ss"; }
};

class TDateField : public TDateTimeField {
  public:
    explicit TDateField(TComponent* owner);
    std::string ClassName() const override { return "TDateField"; }

  protected:
    int32_t GetDataSize() const override { return 4; }
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime value) override;
    int32_t DefaultWidth() const override { return 10; }
    const char* Picture() const override { return "yyyy-mm-dd"; }
};

class TTimeField : public TDateTimeField {
  public:
    explicit TTimeField(TComponent* owner);
    std::string ClassName() const override { return "TTimeField"; }

  protected:
    int32_t GetDataSize() const override { return 4; }
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime value) override;
    int32_t DefaultWidth() const override { return 8; }
    const char* Picture() const override { return "hh:nn:ss"; }
};

// Exactly Size bytes; the text form is the bytes themselves.
class TBytesField : public TField {
  public:
    explicit TBytesField(TComponent* owner);
    std::string ClassName() const override { return "TBytesField"; }
    std::vector<uint8_t> AsBytes() const;
    void SetAsBytes(const std::vector<uint8_t>& value);

  protected:
    int32_t GetDataSize() const override { return Size(); }
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    virtual std::vector<uint8_t> ReadBytes(const std::vector<uint8_t>& buffer) const;
    virtual std::vector<uint8_t> WriteBytes(const std::vector<uint8_t>& value) const;
};

// Up to Size bytes with a 16-bit length.
class TVarBytesField : public TBytesField {
  public:
    explicit TVarBytesField(TComponent* owner);
    std::string ClassName() const override { return "TVarBytesField"; }

  protected:
    int32_t GetDataSize() const override { return Size() + 2; }
    std::vector<uint8_t> ReadBytes(const std::vector<uint8_t>& buffer) const override;
    std::vector<uint8_t> WriteBytes(const std::vector<uint8_t>& value) const override;
};

// A binary large object, read and written through the dataset's BLOB
// stream.
class TBlobField : public TField {
  public:
    explicit TBlobField(TComponent* owner);
    std::string ClassName() const override { return "TBlobField"; }
    bool IsBlob() const override { return true; }
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    std::vector<uint8_t> AsBytes() const;
    void SetAsBytes(const std::vector<uint8_t>& value);
    // Set when a BLOB stream changed the value during the current edit; the
    // dataset clears it when the edit ends.
    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    // The kind of large object (a graphic, formatted text, an OLE object,
    // ...): one of the BLOB types, others are ignored.
    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType type);

  protected:
    std::string GetAsString() const override;
    void SetAsStringValue(const std::string& value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    // The dataset's stream on this field; EDatabaseError when it has none.
    std::unique_ptr<TStream> OpenStream(TBlobStreamMode mode) const;

  private:
    bool FModified = false;
};

// A text large object.
class TMemoField : public TBlobField {
  public:
    explicit TMemoField(TComponent* owner);
    std::string ClassName() const override { return "TMemoField"; }

  protected:
    Variant GetAsVariant() const override;
};

// A picture kept as a large object.
class TGraphicField : public TBlobField {
  public:
    explicit TGraphicField(TComponent* owner);
    std::string ClassName() const override { return "TGraphicField"; }
};

// A new field of the class for Type, owned by Owner; nullptr for a type that
// has no field class (ftWord, ftCurrency and the rest).
TField* CreateFieldOfType(TFieldType type, TComponent* owner);

// Registers the field classes with the component stream, so that persistent
// fields can be read. Called once at start-up by programs that read forms
// holding fields; calling it again changes nothing.
void RegisterFieldClasses();

}  // namespace platform
