// A database whose catalog file is damaged on disk: a catalog load that
// fails part-way puts back the image it had in memory, and the managers of
// the tables it freed go with them, so that nothing is left pointing at a
// freed table when the session goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/schemamanagers.h"
#include "tests/support/dbengine_keyed_table.h"

namespace dbengine {
namespace catalogdamage_test {
namespace {

using namespace dbengine::testing;

std::string FileBytes(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// The code of the engine error Step raised (0 when none).
template <class F>
int32_t Raised(F Step) {
    try {
        Step();
    } catch (const EBVXException& Error) {
        return Error.ErrorCode;
    }
    return 0;
}

int32_t ManagerCount(TBVXSchemaObjectManagers& Managers) {
    int32_t Count = 0;
    int32_t Position = 0;
    TBVXSchemaObjectManager* Manager = nullptr;
    while (Managers.GetNextManager(Position, Manager)) ++Count;
    return Count;
}

// The catalog file zeroed after its first 40 bytes reads as a catalog
// without the table, so the session makes the table in memory and opens
// it. REPAIR reads the file again: the load frees the Default schema with
// the table and fails. The table's manager goes with the table it was
// opened on.
TEST(DamagedCatalogFile, AFailedLoadFreesTheManagersOfTheTablesItFreed) {
    TNamedTempFolder Folder("bvxcatdamage");
    {
        TKeyedSession S(Folder.Path);
        TBVXTableManager& M = S.Open(true);
        FillScatteredKeyed(M, 150, 7, 6);
        M.Close(false, true);
        S.SaveCatalog();
    }
    const std::string CatalogFile = Folder.Path + "BVXDatabase.BVXCat";
    std::string Bytes = FileBytes(CatalogFile);
    ASSERT_GT(Bytes.size(), 40u);
    std::fill(Bytes.begin() + 40, Bytes.end(), '\0');
    std::ofstream(CatalogFile, std::ios::binary | std::ios::trunc) << Bytes;

    auto S = std::make_unique<TKeyedSession>(Folder.Path);
    TBVXUser* Administrator = S->Config.AdministratorUser;
    S->Database.Grant(Administrator, *Administrator, piMaintain);
    TBVXTableManagers& Managers = *S->Manager->TableManagers;
    S->Open().Close(false, true);
    ASSERT_EQ(ManagerCount(Managers), 1);

    EXPECT_EQ(Raised([&] { S->Manager->RepairTable("Orders", false); }), 401);
    EXPECT_EQ(ManagerCount(Managers), 0);
    // The session goes with nothing pointing at a freed table.
    S.reset();
}

// A column whose data type code was damaged into one past the known types:
// the catalog is refused as damaged when the table is opened, instead of the
// rows being read with a type no value converts to.
TEST(DamagedCatalogFile, AnUnknownColumnDataTypeIsRefusedAsDamaged) {
    TNamedTempFolder Folder("bvxcatdamage");
    {
        TKeyedSession S(Folder.Path);
        TBVXTableManager& M = S.Open(true);
        FillScatteredKeyed(M, 20, 7, 6);
        M.Close(false, true);
        S.SaveCatalog();
    }
    const std::string CatalogFile = Folder.Path + "BVXDatabase.BVXCat";
    std::string Bytes = FileBytes(CatalogFile);
    // The column's name, its empty description's length and two flags come
    // before its data type.
    const size_t Name = Bytes.find("Amount");
    ASSERT_NE(Name, std::string::npos);
    const size_t DataType = Name + 6 + 4 + 2;
    ASSERT_LT(DataType + 4, Bytes.size());
    const char Sound = Bytes[DataType];
    for (const uint8_t Code : {uint8_t{15}, uint8_t{0xbe}}) {
        Bytes[DataType] = static_cast<char>(Code);
        std::ofstream(CatalogFile, std::ios::binary | std::ios::trunc) << Bytes;
        EXPECT_EQ(Raised([&] {
                      TKeyedSession S(Folder.Path);
                      S.Open();
                  }),
                  100)
            << int{Code};
    }
    Bytes[DataType] = Sound;
    std::ofstream(CatalogFile, std::ios::binary | std::ios::trunc) << Bytes;
    EXPECT_EQ(Raised([&] {
                  TKeyedSession S(Folder.Path);
                  S.Open();
              }),
              0);
}

}  // namespace
}  // namespace catalogdamage_test
}  // namespace dbengine
