// The fixture of the binding and view tests: a configuration with the
// session's SQL tools and a real catalog whose Default schema holds base
// tables, views, procedures and functions made the way data definition
// makes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/catalog/views.h"

namespace dbengine::testing {

// One column of a table being made: name, type and length (0: the type's).
struct ColumnDef {
    const char* Name;
    int32_t DataType;
    int32_t Length = 0;
};

class RealCatalogFixture : public ::testing::Test {
  protected:
    RealCatalogFixture() : Validator(false) {
        Config.Parser = &Parser;
        Config.Validator = &Validator;
        Config.Builder = &Builder;
        Catalog.Version = BVX_CATALOG_VERSION;
    }

    TBVXExprParser Parser;
    TBVXExprValidater Validator;
    TBVXExprBuilder Builder;
    TTestConfig Config;
    TBVXCatalog Catalog{&Config};
    // The tables every test starts from: T (a Integer, b VarChar(10)) and
    // U (x Integer).
    TBVXBaseTable* T = nullptr;
    TBVXBaseTable* U = nullptr;

    void SetUp() override {
        T = AddTable("T", {{"a", kInteger}, {"b", kChar, 10}});
        U = AddTable("U", {{"x", kInteger}});
    }

    TBVXSchema& Schema() { return *Catalog.DefaultSchema; }

    // A base table with "__RowID" and Columns, its default privileges
    // granted, and the hidden row-ID primary key.
    TBVXBaseTable* AddTable(const std::string& AName, const std::vector<ColumnDef>& Columns) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = Schema().BaseTables->NewItemFor(nullptr);
        auto* table = static_cast<TBVXBaseTable*>(made.get());
        table->Name = AName;
        table->AddRowIDColumn();
        for (const ColumnDef& def : Columns) {
            std::unique_ptr<TBVXConfigObject> column = table->Columns->NewItem();
            auto* c = static_cast<TBVXColumn*>(column.get());
            c->Name = def.Name;
            c->SetDataType(def.DataType);
            if (def.Length) c->SetLength(def.Length);
            table->Columns->Add(c);
            column.release();
        }
        table->AddRowIDPrimaryKey(false);
        table->SetLockNumber(Catalog.GetFreeTableNumber());
        Schema().BaseTables->Add(table);
        made.release();
        table->GrantDefaultPrivileges();
        return table;
    }

    // An index of Type over the named columns of Table.
    TBVXIndex* AddIndex(TBVXBaseTable& Table, const std::string& AName, int32_t Type,
                        const std::vector<std::string>& ColumnNames) {
        std::unique_ptr<TBVXConfigObject> made = Table.Indexes->NewItem();
        auto* index = static_cast<TBVXIndex*>(made.get());
        index->Name = AName;
        index->IndexType = Type;
        for (const std::string& name : ColumnNames) {
            std::unique_ptr<TBVXConfigObject> key = index->Columns->NewItem();
            static_cast<TBVXIndexColumn*>(key.get())->SetColumn(
                static_cast<TBVXColumn*>(Table.Columns->FindByName(name, true)));
            index->Columns->Add(key.get());
            key.release();
        }
        Table.Indexes->Add(index);
        made.release();
        return index;
    }

    // A view of the Default schema with its SQL text, not yet compiled.
    TBVXView* AddView(const std::string& AName, const std::string& Text) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = Schema().Views->NewItemFor(nullptr);
        auto* view = static_cast<TBVXView*>(made.get());
        view->Name = AName;
        view->Definition->SetText(Text);
        view->SetLockNumber(Catalog.GetFreeTableNumber());
        Schema().Views->Add(view);
        made.release();
        view->GrantDefaultPrivileges();
        return view;
    }

    // A routine of List with Body and parameters of the given names and
    // types; a function's result is ResultType.
    template <class T>
    T* AddRoutine(TBVXPrivilegedCatalogObjects& List, const std::string& AName,
                  const std::string& Body,
                  const std::vector<std::pair<std::string, int32_t>>& Params,
                  int32_t ResultType = 0) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = List.NewItemFor(nullptr);
        auto* routine = static_cast<T*>(made.get());
        routine->Name = AName;
        routine->Routine->SetText(Body);
        for (const auto& [name, type] : Params) {
            std::unique_ptr<TBVXConfigObject> param = routine->Params->NewItem();
            auto* p = static_cast<TBVXRoutineParam*>(param.get());
            p->Name = name;
            p->SetMode(pmIn);
            p->SetDataType(type);
            routine->Params->Add(p);
            param.release();
        }
        if (ResultType) routine->Result->SetDataType(ResultType);
        routine->SetLockNumber(Catalog.GetFreeRoutineNumber());
        List.Add(routine);
        made.release();
        routine->GrantDefaultPrivileges();
        return routine;
    }

    // The outcome of compiling Text in Expr against the catalog: "ok", or
    // "error <code> at <line>:<column>: <message>".
    std::string Compile(TBVXCatalogExpr& Expr, const std::string& Text) {
        Expr.SetCatalog(&Catalog);
        Expr.SetText(Text);
        return Outcome(Expr);
    }

    static std::string Outcome(TBVXCompiledExpr& Expr) { return CompileOutcome(Expr); }

    static std::string Built(TBVXCatalogExpr& Expr) {
        std::string text;
        Expr.BuildText(nullptr, false, false, false, text);
        return text;
    }
};

}  // namespace dbengine::testing
