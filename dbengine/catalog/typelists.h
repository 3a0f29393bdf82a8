// The configuration's lists of data types and collations: what SQL users can
// name as a type or a collation, rebuilt in memory when a session starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/configobjects.h"

namespace dbengine {

class TBVXEnvironment;

// TBVXDataType: one available data type, kind word "data type"; keeps ID 0.
class TBVXDataType : public TBVXConfigObject {
  public:
    static const ClassRef& ClassType();

    int32_t DataType = 0;
    int32_t SubType = 0;

    std::string GetTypeName() const override;   // "data type"
    bool NeedsIdentifierName() const override;  // False: names hold blanks
    void AssignID() override;                   // nothing
    // The fixed storage size of the type; 0 for character, byte and LOB types.
    int32_t GetStorageSize() const;

    explicit TBVXDataType(TBVXConfig* ARoot);
};

// TBVXDataTypes: the owned list of data types, kind word "data type".
class TBVXDataTypes : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "DataTypes"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "data type"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    TBVXDataType* Item(int32_t Index) const;

    // Replaces the content by the engine's 34 data types, in their order.
    void Fill();

    explicit TBVXDataTypes(TBVXConfig* ARoot);
};

// TBVXCollation: one available collation, kind word "collation"; its ID is
// the collation's locale value.
class TBVXCollation : public TBVXConfigObject {
  public:
    static const ClassRef& ClassType();

    std::string GetTypeName() const override;  // "collation"
    void AssignID() override;                  // nothing

    explicit TBVXCollation(TBVXConfig* ARoot);
};

// TBVXCollations: the owned list of collations, kind word "collation". Adding
// does not check names: Fill skips a name already present instead.
class TBVXCollations : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Collations"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;              // "collation"
    void CheckDuplicate(TBVXConfigObject& Item) override;  // nothing
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    TBVXCollation* Item(int32_t Index) const;

    // Replaces the content by one entry per locale of the environment, in its
    // order (ID the locale value, Name its code, Description its name); a
    // name already in the list is not added again.
    void Fill(const TBVXEnvironment& Environment);

    explicit TBVXCollations(TBVXConfig* ARoot);
};

}  // namespace dbengine
