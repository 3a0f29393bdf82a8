// The catalog test doubles shared by the catalog tests and the fuzz targets:
// a table that owns real column, index, constraint and trigger lists, and a
// catalog that binds names over such tables in one "Default" schema.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/catalogbase.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/collations.h"

namespace dbengine::testing {

// A table of the test catalog, kind word "table": owns its column list.
class TTestTable : public TBVXPrivilegedCatalogObject {
  public:
    // The four lists get the same root and catalog as the table. They are created before the body
    // runs, so the body can point each one's Parent back at this table. The table alone owns them,
    // and they go when it goes.
    TTestTable(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner)
        : TBVXPrivilegedCatalogObject(ARoot, ACatalog, AOwner),
          Columns(std::make_unique<TBVXColumns>(ARoot, ACatalog)),
          Indexes(std::make_unique<TBVXIndexes>(ARoot, ACatalog)),
          Constraints(std::make_unique<TBVXConstraints>(ARoot, ACatalog)),
          Triggers(std::make_unique<TBVXTriggers>(ARoot, ACatalog)) {
        Columns->Parent = this;
        Indexes->Parent = this;
        Constraints->Parent = this;
        Triggers->Parent = this;
    }

    std::unique_ptr<TBVXColumns> Columns;
    std::unique_ptr<TBVXIndexes> Indexes;
    std::unique_ptr<TBVXConstraints> Constraints;
    std::unique_ptr<TBVXTriggers> Triggers;
    // What the catalog's IsBaseTable answers for this table. Clear it to have the table treated as
    // something other than a base table.
    bool BaseTable = true;
    // What the catalog's GetTableIndexPageSize returns for this table.
    int32_t IndexPageSize = 4096;

    std::string GetTypeName() const override { return "table"; }
    // The search goes through the catalog, which calls ReportReferenceTo on every test table, this
    // one included. A table without a catalog collects nothing.
    void CollectDependencies() override {
        if (Catalog) Catalog->ReportReferencesTo(*this);
    }
    // The flag must reach the four lists as well as the table itself, or the table and its parts
    // would disagree about being temporary.
    void SetTemporary(bool Value) override {
        TBVXPrivilegedCatalogObject::SetTemporary(Value);
        Columns->SetTemporary(Value);
        Indexes->SetTemporary(Value);
        Constraints->SetTemporary(Value);
        Triggers->SetTemporary(Value);
    }
    // The table compares nothing itself: each list looks for Target among its own items. A new
    // kind of list has to be added here and in RenameReferenceTo, or its references would go
    // unreported and keep the old name.
    void ReportReferenceTo(TBVXConfigObject& Target) override {
        Columns->ReportReferenceTo(Target);
        Indexes->ReportReferenceTo(Target);
        Constraints->ReportReferenceTo(Target);
        Triggers->ReportReferenceTo(Target);
    }
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override {
        Columns->RenameReferenceTo(Target, NewName);
        Indexes->RenameReferenceTo(Target, NewName);
        Constraints->RenameReferenceTo(Target, NewName);
        Triggers->RenameReferenceTo(Target, NewName);
    }
    // Only the index list is told. Columns, constraints and triggers are left as they are.
    void DropReferenceTo(TBVXConfigObject& Target) override { Indexes->DropReferenceTo(Target); }

    // A new constraint of Type over the named key columns (none for a check).
    TBVXConstraint* AddConstraint(const std::string& AName, int32_t Type,
                                  const std::vector<std::string>& ColumnNames) {
        // The unique_ptr keeps the half-built constraint until the list holds it, so an error
        // raised on the way, such as an unknown column name, frees it. AddTrigger, AddIndex and
        // AddColumn follow the same pattern.
        std::unique_ptr<TBVXConfigObject> made = Constraints->NewItem();
        auto* constraint = static_cast<TBVXConstraint*>(made.get());
        constraint->Name = AName;
        constraint->SetConstraintType(Type);
        for (const std::string& name : ColumnNames) {
            std::unique_ptr<TBVXConfigObject> key = constraint->Columns->NewItem();
            auto* column = static_cast<TBVXConstraintColumn*>(key.get());
            // The look-up raises when the name is unknown, so the table's columns must be added
            // before a constraint that uses them.
            column->SetColumn(static_cast<TBVXColumn*>(Columns->FindByName(name, true)));
            constraint->Columns->Add(column);
            // The column list now holds the item. Without the release the item would be deleted at
            // the end of this pass while the list still pointed at it.
            key.release();
        }
        Constraints->Add(constraint);
        made.release();
        return constraint;
    }

    // A new trigger with its texts, added to the list.
    TBVXTrigger* AddTrigger(const std::string& AName, int32_t Time, int32_t Type,
                            const std::string& Body, const std::string& When = "") {
        std::unique_ptr<TBVXConfigObject> made = Triggers->NewItem();
        auto* trigger = static_cast<TBVXTrigger*>(made.get());
        trigger->Name = AName;
        // Time and Type are stored as given, with no check here.
        trigger->ActionTime = Time;
        trigger->ActionType = Type;
        trigger->Body->SetText(Body);
        // Without a When argument the condition gets an empty text.
        trigger->WhenExpr->SetText(When);
        Triggers->Add(trigger);
        made.release();
        return trigger;
    }

    // A new index of Type over the named columns (descending where the name
    // starts with '-').
    TBVXIndex* AddIndex(const std::string& AName, int32_t Type,
                        const std::vector<std::string>& ColumnNames) {
        std::unique_ptr<TBVXConfigObject> made = Indexes->NewItem();
        auto* index = static_cast<TBVXIndex*>(made.get());
        index->Name = AName;
        index->IndexType = Type;
        for (const std::string& name : ColumnNames) {
            // The mark is cut off before the look-up: "-Amount" finds column "Amount" and sets
            // Descending, while "Amount" finds the same column ascending. A column whose own name
            // starts with '-' therefore cannot be given in ascending order.
            const bool descending = !name.empty() && name[0] == '-';
            std::unique_ptr<TBVXConfigObject> key = index->Columns->NewItem();
            auto* column = static_cast<TBVXIndexColumn*>(key.get());
            column->SetColumn(static_cast<TBVXColumn*>(
                Columns->FindByName(descending ? name.substr(1) : name, true)));
            column->Descending = descending;
            index->Columns->Add(column);
            key.release();
        }
        Indexes->Add(index);
        made.release();
        return index;
    }

    // A new column added to the list.
    TBVXColumn* AddColumn(const std::string& AName, int32_t DataType, int32_t Length = 0) {
        std::unique_ptr<TBVXConfigObject> made = Columns->NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = AName;
        column->SetDataType(DataType);
        // A Length of 0 means not given and keeps whatever length the column has after
        // SetDataType.
        if (Length) column->SetLength(Length);
        Columns->Add(column);
        made.release();
        return column;
    }
};

// The tables of the test catalog's one schema.
class TTestTables : public TBVXPrivilegedCatalogObjects {
  public:
    TTestTables(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
        : TBVXPrivilegedCatalogObjects(ARoot, ACatalog) {}
    std::string GetTypeName() const override { return "table"; }
    // AddTable and Table cast this list's items to TTestTable without a check, so nothing but a
    // TTestTable may be created here.
    std::unique_ptr<TBVXPrivilegedConfigObject> CreateItemFor(const TBVXUser* AOwner) override {
        return std::make_unique<TTestTable>(Root, Catalog, AOwner);
    }
    std::unique_ptr<TBVXConfigObject> CreateItem() override { return CreateItemFor(nullptr); }
};

// The schema "Default" that owns the tables.
class TTestSchema : public TBVXCatalogObject {
  public:
    TTestSchema(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
        : TBVXCatalogObject(ARoot, ACatalog),
          Tables(std::make_unique<TTestTables>(ARoot, ACatalog)) {
        Name = "Default";
        Tables->Parent = this;
    }
    std::unique_ptr<TTestTables> Tables;
    std::string GetTypeName() const override { return "schema"; }
};

// The catalog: one schema "Default" whose tables bind columns by name. Every
// look-up of a table, column or schema that fails raises the list's own
// not-found error; a table the user may not see counts as missing.
class TTestCatalog : public TBVXCatalog {
  public:
    // The members are built in the order of their declaration, so Schema exists when BaseTables
    // takes it as its parent. On destruction BaseTables goes first, while its parent is still
    // alive.
    explicit TTestCatalog(TBVXConfig* Config)
        : TBVXCatalog(Config),
          Schema(std::make_unique<TTestSchema>(Config, this)),
          SchemaList(std::make_unique<TBVXCatalogObjects>(Config, this)),
          BaseTables(std::make_unique<TBVXBaseTables>(Config, this)) {
        Schema->Parent = this;
        BaseTables->Parent = Schema.get();
        // The test tables live in their own schema: they take the IDs from 3
        // on, as the catalog's golden images expect.
        LastID = 2;
        // Cleared last, so that the setup above does not count as a change and a test starts from
        // an unmodified catalog.
        Modified = false;
    }

    // The look-ups by name below search the tables of this schema only.
    std::unique_ptr<TTestSchema> Schema;
    // Raises the not-found error of a schema list.
    std::unique_ptr<TBVXCatalogObjects> SchemaList;
    // The names passed to ReleaseTableToken, in the order of the calls. A table released twice is
    // listed twice.
    std::vector<std::string> ReleasedTables;
    // Real base tables of the catalog, beside the test tables.
    std::unique_ptr<TBVXBaseTables> BaseTables;

    // A new real base table added to BaseTables.
    TBVXBaseTable* AddBaseTable(const std::string& AName) {
        // The table has no owner and, unlike in AddTable, gets no default privileges here.
        // FindBaseTableByID finds it, but FindTableOrView does not, because that searches only the
        // test tables.
        std::unique_ptr<TBVXPrivilegedConfigObject> made = BaseTables->NewItemFor(nullptr);
        auto* table = static_cast<TBVXBaseTable*>(made.get());
        table->Name = AName;
        BaseTables->Add(table);
        made.release();
        return table;
    }

    TTestTable* AddTable(const std::string& AName, const TBVXUser* AOwner = nullptr) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = Schema->Tables->NewItemFor(AOwner);
        auto* table = static_cast<TTestTable*>(made.get());
        table->Name = AName;
        Schema->Tables->Add(table);
        made.release();
        // Granted once the table has its owner and name and is in the list. Look-ups made for a
        // user depend on privileges.
        table->GrantDefaultPrivileges();
        return table;
    }
    // An unknown name raises an error, so the caller need not test the result for null.
    TTestTable* Table(const std::string& AName) {
        return static_cast<TTestTable*>(Schema->Tables->FindByName(AName, true));
    }

    TBVXConfigObject* FindSchemaOfToken(const TBVXExprToken* Token, bool RaiseIfMissing) override {
        // Only a table reference carries a schema in its qualifier. For a column the qualifier
        // names a table, so it is ignored here and the answer is "Default". The reference keeps
        // the temporary string alive until the function returns.
        const std::string& qualifier =
            Token->Kind == TokenKind::tkTableReference ? Token->QualifierName : std::string();
        if (qualifier.empty() || SameTextCI(qualifier, "Default")) return Schema.get();
        if (RaiseIfMissing) SchemaList->RaiseNotFoundByName(qualifier);
        return nullptr;
    }
    TBVXConfigObject* FindTableOrView(TBVXConfigObject* ASchema, const std::string& AName,
                                      bool IncludeTemporary, bool RaiseIfMissing,
                                      TBVXConfigObject* User) override {
        (void)IncludeTemporary;
        // The cast is unchecked, so ASchema must be this catalog's own Schema, as it is in the
        // calls below. A User that is null or not a TBVXUser is passed on as null.
        auto* schema = static_cast<TTestSchema*>(ASchema);
        return schema->Tables->FindByNameFor(AName, dynamic_cast<TBVXUser*>(User), RaiseIfMissing);
    }
    void BindToken(TBVXExprToken* Token, TokenKind Kind, const std::string& DefaultTableName,
                   const std::string& DefaultSchemaName, TBVXConfigObject* OwnerTable,
                   TBVXConfigObject* User) override {
        (void)DefaultSchemaName;
        switch (Kind) {
            case TokenKind::tkColumnReference:
            case TokenKind::tkRowColumnReference: {
                TBVXConfigObject* table = nullptr;
                // A column already linked to a table reference is looked up in that table,
                // whatever its qualifier or OwnerTable says.
                if (Token->Reference && Token->Reference->Kind == TokenKind::tkTableReference) {
                    table = FindTableOrView(Schema.get(), Token->Reference->Name, true, true, User);
                } else if (Kind == TokenKind::tkRowColumnReference ||
                           !Token->QualifierName.empty() || !OwnerTable) {
                    // OldRow and NewRow stand for the row of the default table. With
                    // DefaultTableName "Orders", NewRow.Amount and a bare Amount are both sought
                    // in Orders, while Notes.Body is sought in Notes.
                    const bool own = Token->QualifierName.empty() ||
                                     SameTextCI(Token->QualifierName, "OldRow") ||
                                     SameTextCI(Token->QualifierName, "NewRow");
                    table =
                        FindTableOrView(Schema.get(), own ? DefaultTableName : Token->QualifierName,
                                        true, true, User);
                } else {
                    // An unqualified column of a known owner needs no look-up by name, so User
                    // plays no part in finding the table.
                    table = OwnerTable;
                }
                TBVXColumns* columns = GetTableColumns(table);
                auto* column = static_cast<TBVXColumn*>(columns->FindByName(Token->Name, true));
                // The token takes the column's position and type by value, so a later change to
                // the column does not reach a token that is already bound.
                Token->Index = column->Position;
                Token->DataType = column->DataType;
                Token->SubType = column->SubType;
                Token->Length = column->Length;
                Token->Scale = column->Scale;
                Token->Collation = column->Collation;
                break;
            }
            case TokenKind::tkTableReference:
                // Called only for the error it raises when the table is missing or hidden from
                // User. The result is dropped and the token stays unchanged.
                FindTableOrView(Schema.get(), Token->Name, true, true, User);
                break;
            // Tokens of other kinds stay unbound, and no error is raised for them.
            default:
                break;
        }
    }
    bool TableHasColumn(const TBVXExprToken* TableToken, const TBVXExprToken* ColumnToken,
                        TBVXConfigObject* User) override {
        (void)User;
        if (ColumnToken->Kind != TokenKind::tkColumnReference) return false;
        // This is a question, not a binding: a missing table gives false instead of an error, and
        // the search is made without a user.
        TBVXConfigObject* table =
            FindTableOrView(Schema.get(), TableToken->Name, true, false, nullptr);
        return table && GetTableColumns(table)->FindByName(ColumnToken->Name, false);
    }
    bool ColumnHasTextIndex(const TBVXExprToken* ColumnToken, TBVXConfigObject* User,
                            const std::string& DefaultTableName, const std::string&,
                            TBVXConfigObject* OwnerTable) override {
        // OwnerTable comes first, then the table the column is linked to, then the default table.
        // The column's qualifier is not consulted, and a missing table raises an error.
        TBVXConfigObject* table = OwnerTable;
        if (!table)
            table = FindTableOrView(
                Schema.get(),
                ColumnToken->Reference ? ColumnToken->Reference->Name : DefaultTableName, true,
                true, User);
        return GetTableIndexes(table)->FindTextIndex(ColumnToken) >= 0;
    }
    // Functions and procedures have no parameters in this catalog, whatever the name or index.
    TBVXExprToken* GetFunctionParamToken(const std::string&, int32_t) override { return nullptr; }
    TBVXExprToken* GetProcedureParamToken(const std::string&, int32_t) override { return nullptr; }
    void ReleaseTableToken(TBVXExprToken* Token, TBVXConfigObject*) override {
        ReleasedTables.push_back(Token->Name);
    }
    // Only the test tables are asked. Those in BaseTables are not, so a reference held there is
    // not reported, nor renamed by RenameReferencesTo.
    void ReportReferencesTo(TBVXConfigObject& Target) override {
        for (int32_t i = 0; i < Schema->Tables->Count; ++i)
            Schema->Tables->Items[static_cast<size_t>(i)]->ReportReferenceTo(Target);
    }
    void RenameReferencesTo(TBVXConfigObject& Target, const std::string& NewName) override {
        for (int32_t i = 0; i < Schema->Tables->Count; ++i)
            Schema->Tables->Items[static_cast<size_t>(i)]->RenameReferenceTo(Target, NewName);
    }
    // Tables of the test schema answer from their own lists; the catalog's
    // real tables answer through the catalog.
    TBVXColumns* GetTableColumns(TBVXConfigObject* ATable) override {
        // The cast gives null for a real base table, which sends the question to the base class.
        // The other GetTable overrides and IsBaseTable choose the same way.
        auto* table = dynamic_cast<TTestTable*>(ATable);
        return table ? table->Columns.get() : TBVXCatalog::GetTableColumns(ATable);
    }
    TBVXIndexes* GetTableIndexes(TBVXConfigObject* ATable) override {
        auto* table = dynamic_cast<TTestTable*>(ATable);
        return table ? table->Indexes.get() : TBVXCatalog::GetTableIndexes(ATable);
    }
    TBVXConstraints* GetTableConstraints(TBVXConfigObject* ATable) override {
        auto* table = dynamic_cast<TTestTable*>(ATable);
        return table ? table->Constraints.get() : TBVXCatalog::GetTableConstraints(ATable);
    }
    TBVXConfigObject* FindBaseTableByID(int32_t AID, bool RaiseIfMissing) override {
        // The first search must not raise, or the tables in BaseTables would never be reached. The
        // second one raises if asked to. When both lists hold the same ID, the test table wins.
        if (TBVXConfigObject* table = Schema->Tables->FindByID(AID, false)) return table;
        return BaseTables->FindByID(AID, RaiseIfMissing);
    }
    bool IsBaseTable(const TBVXConfigObject* ATable) override {
        const auto* table = dynamic_cast<const TTestTable*>(ATable);
        return table ? table->BaseTable : TBVXCatalog::IsBaseTable(ATable);
    }
    int32_t GetTableIndexPageSize(const TBVXConfigObject* ATable) override {
        const auto* table = dynamic_cast<const TTestTable*>(ATable);
        return table ? table->IndexPageSize : TBVXCatalog::GetTableIndexPageSize(ATable);
    }
    // The argument is ignored, so the answer is the same for test tables and real base tables.
    std::string GetTableSchemaName(const TBVXConfigObject*) override { return "Default"; }
};

}  // namespace dbengine::testing
