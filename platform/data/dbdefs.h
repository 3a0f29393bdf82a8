// Field and index definitions of a dataset: what a dataset's columns and its
// table's indexes are, filled by the dataset from its cursor and read by
// applications, providers and the designer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/fieldbuffers.h"
#include "platform/system/classes.h"
#include "platform/system/set.h"

namespace platform {

enum class TFieldAttribute : uint8_t {
    faHiddenCol = 0,
    faReadonly = 1,
    faRequired = 2,
    faLink = 3,
    faUnNamed = 4,
    faFixed = 5,
};
using TFieldAttributes = TSet<TFieldAttribute, 8>;

class TDefCollection;

// Field and index definition lists: collections whose items are named, with a
// flag telling whether they reflect their dataset's current state. Update
// asks the owner to refill the list (through OnUpdate) when the flag is
// clear; every change of an item or of the list calls OnChange.
//
// Ownership: owns its items; the owner's events are the owner's.
// Threading: used by the thread of the dataset that owns it.
// Failures: Find raises EDatabaseError for an unknown name; the rest raises
// only where the collection does.
class TDefCollection : public TCollection {
  public:
    explicit TDefCollection(const TCollectionItemClass& itemClass) : TCollection(itemClass) {}
    std::string ClassName() const override { return "TDefCollection"; }

    bool Updated() const { return FUpdated; }
    void SetUpdated(bool value) { FUpdated = value; }
    // Refills through OnUpdate when the list is not up to date, then marks it
    // up to date.
    void Update();

    // The position of the first item named Name (ignoring case), -1 when none.
    int32_t IndexOf(const std::string& name) const;
    // Every item's name, in order.
    std::vector<std::string> GetItemNames() const;

    // Refills the list; set by the dataset that owns it.
    std::function<void(TDefCollection* sender)> OnUpdate;
    // Called after any change of the list or an item (no BeginUpdate open).
    std::function<void(TDefCollection* sender)> OnChange;

  protected:
    void Update(TCollectionItem* item) override;
    virtual std::string ItemName(const TCollectionItem* item) const = 0;

  private:
    bool FUpdated = false;
};

// One column of a dataset.
class TFieldDef : public TCollectionItem {
  public:
    explicit TFieldDef(TCollection* collection);
    static const TCollectionItemClass& ItemClass();
    std::string ClassName() const override { return "TFieldDef"; }
    std::string GetDisplayName() const override { return FName; }
    // From another field definition: every property.
    void Assign(const TPersistent* source) override;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& value);
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value);
    // Characters or bytes of a string or byte field, the scale of a decimal;
    // 0 for other types.
    int32_t Size() const { return FSize; }
    void SetSize(int32_t value);
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t value);
    // The field's number: its position + 1 among the definitions made from
    // the cursor's columns (0 until one is given).
    int32_t FieldNo() const { return FFieldNo; }
    void SetFieldNo(int32_t value) { FFieldNo = value; }
    const TFieldAttributes& Attributes() const { return FAttributes; }
    void SetAttributes(const TFieldAttributes& value);
    // faRequired among the attributes.
    bool Required() const { return FAttributes.Contains(TFieldAttribute::faRequired); }
    void SetRequired(bool value);

  private:
    std::string FName;
    TFieldType FDataType = TFieldType::ftUnknown;
    int32_t FSize = 0;
    int32_t FPrecision = 0;
    int32_t FFieldNo = 0;
    TFieldAttributes FAttributes;
};

// A dataset's column definitions, in column order.
class TFieldDefs : public TDefCollection {
  public:
    TFieldDefs() : TDefCollection(TFieldDef::ItemClass()) {}
    std::string ClassName() const override { return "TFieldDefs"; }

    TFieldDef* Items(int32_t index) const {
        return static_cast<TFieldDef*>(TCollection::Items(index));
    }
    TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
    // A new definition at the end; its FieldNo is its position + 1.
    TFieldDef* Add(const std::string& name, TFieldType dataType, int32_t size = 0,
                   bool required = false);
    // The definition named Name (ignoring case); nullptr when none.
    TFieldDef* Find(const std::string& name) const;
    // The same; EDatabaseError "Field '<name>' not found" when none.
    TFieldDef* ByName(const std::string& name) const;

  protected:
    std::string ItemName(const TCollectionItem* item) const override;
};

enum class TIndexOption : uint8_t {
    ixPrimary = 0,
    ixUnique = 1,
    ixDescending = 2,
    ixCaseInsensitive = 3,
    ixExpression = 4,
    ixNonMaintained = 5,
};
using TIndexOptions = TSet<TIndexOption, 8>;

// One index of a table: its name, options and the ";"-separated lists of its
// fields, of its descending fields and of its fields compared without case.
class TIndexDef : public TCollectionItem {
  public:
    explicit TIndexDef(TCollection* collection);
    static const TCollectionItemClass& ItemClass();
    std::string ClassName() const override { return "TIndexDef"; }
    std::string GetDisplayName() const override { return FName; }
    // From another index definition: every property.
    void Assign(const TPersistent* source) override;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& value);
    const std::string& Fields() const { return FFields; }
    void SetFields(const std::string& value);
    const TIndexOptions& Options() const { return FOptions; }
    void SetOptions(const TIndexOptions& value);
    const std::string& DescFields() const { return FDescFields; }
    void SetDescFields(const std::string& value);
    const std::string& CaseInsFields() const { return FCaseInsFields; }
    void SetCaseInsFields(const std::string& value);

  private:
    std::string FName;
    std::string FFields;
    TIndexOptions FOptions;
    std::string FDescFields;
    std::string FCaseInsFields;
};

// A table's index definitions, in the table's order.
class TIndexDefs : public TDefCollection {
  public:
    TIndexDefs() : TDefCollection(TIndexDef::ItemClass()) {}
    std::string ClassName() const override { return "TIndexDefs"; }

    TIndexDef* Items(int32_t index) const {
        return static_cast<TIndexDef*>(TCollection::Items(index));
    }
    TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
    TIndexDef* Add(const std::string& name, const std::string& fields,
                   const TIndexOptions& options);
    // The definition named Name (ignoring case); nullptr when none.
    TIndexDef* Find(const std::string& name) const;
    // The same; EDatabaseError "Index '<name>' not found" when none.
    TIndexDef* ByName(const std::string& name) const;
    // The index for a ";"-separated field list (names compared ignoring case,
    // blanks around names ignored): the first whose fields are exactly those,
    // else the first whose fields start with them; with CaseInsensitive only
    // indexes with ixCaseInsensitive or whose CaseInsFields cover the list's
    // fields count. nullptr when none.
    TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive) const;
    // The same without regard to case sensitivity; EDatabaseError "No index
    // for fields '<fields>'" when none.
    TIndexDef* FindIndexForFields(const std::string& fields) const;

  protected:
    std::string ItemName(const TCollectionItem* item) const override;
};

// The names of a ";"-separated field list, blanks around each trimmed and
// empty names left out.
std::vector<std::string> SplitFieldNames(const std::string& fields);

}  // namespace platform
