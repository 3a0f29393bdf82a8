// ALTER TABLE with key constraints on disk: a primary, unique or foreign key
// that the alteration adds is checked against every row as its index is
// built (a row that breaks it leaves table and files as they were), and a
// key that it drops takes its index with it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/tests/definition_world.h"
#include "tests/support/dbengine_index_doubles.h"

namespace dbengine::testing {
namespace alterkeys_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Restructure flags of the key clauses of ALTER TABLE.
constexpr int32_t kAddKey = 1 | 8 | 4096 | 8192;
constexpr int32_t kDropKey = 1 | 8 | 4096 | 32768;

class AlterKeyConstraints : public ::testing::Test {
  public:
    // Parts (Code INTEGER, Label VARCHAR(10)) with its hidden primary key,
    // made as CREATE TABLE makes it, with three rows whose codes are
    // customers' IDs.
    AlterKeyConstraints() {
        World.CreateCodeLabelTable("Parts");
        for (const char* Row : {"1, 'Ann'", "2, 'Bob'", "3, 'Cid'"}) Insert(Row);
    }

    // The statement is freed also when it fails, so that it leaves the
    // table closed for the next alteration.
    void Insert(const std::string& Values) {
        TQueryWorld& Q = World.World;
        TBVXLocalStatementManager& Statement =
            Q.Prepare("INSERT INTO Parts (Code, Label) VALUES (" + Values + ")");
        try {
            Q.ExecuteStatement(Statement);
        } catch (...) {
            Q.Free(Statement);
            throw;
        }
        Q.Free(Statement);
    }
    TRows Parts() {
        return World.World.StatementRows("SELECT Code, Label FROM Parts ORDER BY Code");
    }

    // ALTER TABLE Parts as its handler runs it: Change fills the working copy.
    void Alter(const std::function<void(TBVXBaseTable& Copy)>& Change, int32_t Flags) {
        World.AlterTable("Parts", [&](TBVXBaseTable& Copy) {
            Change(Copy);
            Copy.RestructureFlags = Flags;
        });
    }

    // A key constraint as ALTER TABLE ... ADD CONSTRAINT leaves it in the
    // working copy: without its index, which the alteration makes.
    static TBVXConstraint& AddConstraint(TBVXBaseTable& Copy, const std::string& Name, int32_t Type,
                                         const std::string& Column) {
        std::unique_ptr<TBVXConfigObject> Made = Copy.Constraints->NewItem();
        auto& Key = static_cast<TBVXConstraint&>(*Made);
        Key.Name = Name;
        Key.SetConstraintType(Type);
        std::unique_ptr<TBVXConfigObject> Link = Key.Columns->NewItem();
        static_cast<TBVXConstraintColumn*>(Link.get())
            ->SetColumn(static_cast<TBVXColumn*>(Copy.Columns->FindByName(Column, true)));
        Key.Columns->Add(Link.release());
        Copy.Constraints->Add(Made.release());
        return Key;
    }

    // The foreign key "CustomerKey" of Parts.Code on Customers.ID.
    TBVXConstraint& AddCustomerKey(TBVXBaseTable& Copy) {
        TBVXConstraint& Key = AddConstraint(Copy, "CustomerKey", ctForeignKey, "Code");
        TBVXBaseTable& Customers = *World.FindTable("Customers");
        Key.SetTargetTable(&Customers);
        std::unique_ptr<TBVXConfigObject> Link = Key.TargetColumns->NewItem();
        static_cast<TBVXColumnLink*>(Link.get())
            ->SetColumn(static_cast<TBVXColumn*>(Customers.Columns->FindByName("ID", true)));
        Key.TargetColumns->Add(Link.release());
        Key.SetTargetConstraint(Customers.FindCandidateKey(*Key.TargetColumns));
        return Key;
    }

    int32_t ErrorOf(const std::function<void()>& Work, std::string* Message = nullptr) {
        return TDefinitionWorld::ErrorCodeOf(Work, Message);
    }

    TDefinitionWorld World;
};

TEST_F(AlterKeyConstraints, AnAddedKeyIsCheckedAgainstEveryRow) {
    struct Case {
        const char* What;
        const char* ExtraRow;  // inserted before the alteration; nullptr for none
        std::function<void(AlterKeyConstraints&, TBVXBaseTable&)> Add;
        int32_t ExtraFlags;
        const char* Refusal;  // the alteration's error; nullptr when it succeeds
        const char* Breaker;  // a row the new key refuses afterwards
    };
    const Case kCases[] = {
        {"foreign key whose parents exist", nullptr,
         [](AlterKeyConstraints& T, TBVXBaseTable& Copy) { T.AddCustomerKey(Copy); }, 0, nullptr,
         "9, 'Ivy'"},
        {"foreign key with a row without its parent", "7, 'Eve'",
         [](AlterKeyConstraints& T, TBVXBaseTable& Copy) { T.AddCustomerKey(Copy); }, 0,
         "does not match any existing primary or unique key", nullptr},
        {"unique key over distinct labels", nullptr,
         [](AlterKeyConstraints&, TBVXBaseTable& Copy) {
             AddConstraint(Copy, "LabelKey", ctUnique, "Label");
         },
         0, nullptr, "4, 'Ann'"},
        {"unique key over a repeated label", "4, 'Ann'",
         [](AlterKeyConstraints&, TBVXBaseTable& Copy) {
             AddConstraint(Copy, "LabelKey", ctUnique, "Label");
         },
         0, "Duplicate key Ann found", nullptr},
        {"primary key in place of the hidden one", nullptr,
         [](AlterKeyConstraints&, TBVXBaseTable& Copy) {
             Copy.RemoveRowIDPrimaryKey(false);
             AddConstraint(Copy, "PrimaryKey", ctPrimaryKey, "Code");
         },
         32768, nullptr, "2, 'Two'"},
        {"primary key over a repeated code", "2, 'Dan'",
         [](AlterKeyConstraints&, TBVXBaseTable& Copy) {
             Copy.RemoveRowIDPrimaryKey(false);
             AddConstraint(Copy, "PrimaryKey", ctPrimaryKey, "Code");
         },
         32768, "Duplicate key 2 found", nullptr},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.What);
        World.Execute("DELETE FROM Parts WHERE Code > 3 OR Label = 'Dan'");
        if (C.ExtraRow) Insert(C.ExtraRow);
        const TRows Before = Parts();
        const auto Files = World.FilesOf("Parts");
        const int32_t Indexes = World.FindTable("Parts")->Indexes->Count;
        std::string Message;
        const int32_t Code = ErrorOf(
            [&] {
                Alter([&](TBVXBaseTable& Copy) { C.Add(*this, Copy); }, kAddKey | C.ExtraFlags);
            },
            &Message);
        EXPECT_EQ(Parts(), Before);
        if (C.Refusal) {
            EXPECT_EQ(Code, 1004) << Message;
            EXPECT_NE(Message.find(C.Refusal), std::string::npos) << Message;
            EXPECT_EQ(World.FilesOf("Parts"), Files) << "the files are as they were";
            World.ReadCatalogBack();
            EXPECT_EQ(World.FindTable("Parts")->Indexes->Count, Indexes);
            EXPECT_EQ(World.Schema().TemporaryTables->Count, 0);
            continue;
        }
        ASSERT_EQ(Code, 0) << Message;
        World.ReadCatalogBack();
        // The key's index is in the catalog, and the rows can be found by it.
        TBVXBaseTable& Table = *World.FindTable("Parts");
        EXPECT_EQ(Table.Indexes->Count, Indexes + (C.ExtraFlags == 0 ? 1 : 0));
        std::string Refused;
        EXPECT_EQ(ErrorOf([&] { Insert(C.Breaker); }, &Refused), 1004) << Refused;
        EXPECT_EQ(Parts(), Before);
        // The next case starts from the table without the key.
        const std::string Name = Table.Constraints->GetItem(Table.Constraints->Count - 1)->Name;
        const bool Primary = Name == "PrimaryKey";
        // The dropped key outlives the alteration: its index, still in the
        // working copy until the alteration drops it, refers to it.
        std::unique_ptr<TBVXConstraint> Dropped;
        Alter(
            [&](TBVXBaseTable& Copy) {
                auto* Key = static_cast<TBVXConstraint*>(Copy.Constraints->FindByName(Name, true));
                Copy.Constraints->Delete(Copy.Constraints->IndexOf(Key));
                Dropped.reset(Key);
                if (Primary) Copy.EnsurePrimaryKey();
            },
            kDropKey | (Primary ? 8192 : 0));
        World.ReadCatalogBack();
        EXPECT_EQ(World.FindTable("Parts")->Indexes->Count, Indexes) << "the key's index went";
        EXPECT_EQ(World.FindTable("Parts")->Constraints->FindByName(Name, false), nullptr);
        EXPECT_EQ(World.World.StatementRows("SELECT Label FROM Parts WHERE Code = 2"),
                  (TRows{{"Bob"}}));
    }
}

}  // namespace
}  // namespace alterkeys_test
}  // namespace dbengine::testing
