// The routines that column, check and trigger texts call: the user functions
// and procedures recorded while they compile, reported as dependencies,
// renamed in their texts, and forgotten when the texts are released.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/triggers.h"

namespace dbengine {
namespace {

using testing::kInteger;
using testing::Names;
using testing::TTestCatalog;
using testing::TTestConfig;
using testing::TTestTable;

// The test catalog with calls of the Default schema's functions and
// procedures bound: a function call takes the function's result type and
// position.
class TRoutineCatalog : public TTestCatalog {
  public:
    using TTestCatalog::TTestCatalog;

    void BindToken(TBVXExprToken* Token, TokenKind Kind, const std::string& DefaultTableName,
                   const std::string& DefaultSchemaName, TBVXConfigObject* OwnerTable,
                   TBVXConfigObject* User) override {
        if (Kind == TokenKind::tkProcedureCall) {
            DefaultSchema->Procedures->FindByName(Token->Name, true);
            return;
        }
        if (Kind != TokenKind::tkFunctionCall) {
            TTestCatalog::BindToken(Token, Kind, DefaultTableName, DefaultSchemaName, OwnerTable,
                                    User);
            return;
        }
        auto* function =
            static_cast<TBVXFunction*>(DefaultSchema->Functions->FindByName(Token->Name, true));
        const TBVXRoutineParam& result = *function->Result;
        Token->DataType = result.DataType;
        Token->SubType = result.SubType;
        Token->Length = result.Length;
        Token->Scale = result.Scale;
        Token->Collation = result.Collation;
        Token->Index = function->Position;
    }
    TBVXExprToken* GetFunctionParamToken(const std::string& FunctionName, int32_t Index) override {
        return ParamToken(DefaultSchema->Functions->FindByName(FunctionName, false), Index);
    }
    TBVXExprToken* GetProcedureParamToken(const std::string& ProcedureName,
                                          int32_t Index) override {
        return ParamToken(DefaultSchema->Procedures->FindByName(ProcedureName, false), Index);
    }

  private:
    static TBVXExprToken* ParamToken(TBVXConfigObject* Routine, int32_t Index) {
        auto* routine = static_cast<TBVXRoutine*>(Routine);
        if (!routine || Index < 0 || Index >= routine->Params->Count) return nullptr;
        const TBVXRoutineParam& param = *routine->Params->GetItem(Index);
        auto* token = new TBVXExprToken();
        token->Index = Index;
        token->DataType = param.DataType;
        token->SubType = param.SubType;
        token->Length = param.Length;
        token->Scale = param.Scale;
        token->Collation = param.Collation;
        return token;
    }
};

class RoutineReferences : public ::testing::Test {
  protected:
    RoutineReferences() : Validator(false) {
        Config.Parser = &Parser;
        Config.Validator = &Validator;
        Config.Builder = &Builder;
    }

    void SetUp() override {
        Catalog.Version = BVX_CATALOG_VERSION;
        T = Catalog.AddTable("T");
        T->AddColumn("a", kInteger);
        Other = AddRoutine<TBVXFunction>(*Catalog.DefaultSchema->Functions, "Other");
        Twice = AddRoutine<TBVXFunction>(*Catalog.DefaultSchema->Functions, "Twice");
        std::unique_ptr<TBVXConfigObject> n = Twice->Params->NewItem();
        auto* param = static_cast<TBVXRoutineParam*>(n.get());
        param->Name = "n";
        param->SetMode(pmIn);
        param->SetDataType(kInteger);
        Twice->Params->Add(n.release());
        Touch = AddRoutine<TBVXProcedure>(*Catalog.DefaultSchema->Procedures, "Touch");
    }

    template <class R>
    R* AddRoutine(TBVXPrivilegedCatalogObjects& List, const std::string& AName) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = List.NewItemFor(nullptr);
        auto* routine = static_cast<R*>(made.get());
        routine->Name = AName;
        routine->Result->SetDataType(kInteger);
        List.Add(made.release());
        return routine;
    }

    // The objects that reported a reference to Target.
    static std::vector<std::string> Dependants(TBVXConfigObject& Target,
                                               std::vector<TBVXConfigObject*> Referrers) {
        Target.ClearDependencies();
        for (TBVXConfigObject* referrer : Referrers) referrer->ReportReferenceTo(Target);
        if (!Target.HasDependencies()) return {};
        return Names(Target.GetDependencies());
    }

    TBVXExprParser Parser;
    TBVXExprValidater Validator;
    TBVXExprBuilder Builder;
    TTestConfig Config;
    TRoutineCatalog Catalog{&Config};
    TTestTable* T = nullptr;
    TBVXFunction* Other = nullptr;
    TBVXFunction* Twice = nullptr;
    TBVXProcedure* Touch = nullptr;
};

TEST_F(RoutineReferences, ColumnExpressionsRecordTheUserFunctionsTheyCall) {
    TBVXColumn* g = T->AddColumn("g", kInteger);
    g->SetGenerated(true);
    g->GenerateExpr->SetText("Twice(a) + Twice(1) + ABS(a)");
    TBVXColumn* d = T->AddColumn("d", kInteger);
    d->SetHasDefault(true);
    d->DefaultExpr->SetText("Twice(2)");
    TBVXColumn* plain = T->AddColumn("p", kInteger);
    plain->SetHasDefault(true);
    plain->DefaultExpr->SetText("ABS(-2)");  // a built-in function is no user function
    for (TBVXColumn* c : {g, d, plain}) c->Compile();
    EXPECT_TRUE(g->UsesFunctions);
    EXPECT_EQ(Names(*g->ReferencedFunctions), std::vector<std::string>{"Twice"});  // once
    EXPECT_EQ(Names(*d->DefaultReferencedFunctions), std::vector<std::string>{"Twice"});
    EXPECT_EQ(plain->DefaultReferencedFunctions->Count, 0);
    EXPECT_EQ(Dependants(*Twice, {g, d, plain}), (std::vector<std::string>{"g", "d"}));
    EXPECT_EQ(Dependants(*Other, {g, d, plain}), std::vector<std::string>{});

    Catalog.Modified = false;
    for (TBVXColumn* c : {g, d, plain}) c->RenameReferenceTo(*Twice, "Double");
    EXPECT_EQ(g->GenerateExpr->Text, "Double(a) + Double(1) + ABS(a)");
    EXPECT_EQ(d->DefaultExpr->Text, "Double(2)");
    EXPECT_EQ(plain->DefaultExpr->Text, "ABS(-2)");
    EXPECT_TRUE(Catalog.Modified);

    // A copy carries the lists; releasing the texts empties them.
    TBVXColumn copy(&Config, &Catalog);
    copy.Assign(*g);
    EXPECT_EQ(Names(*copy.ReferencedFunctions), std::vector<std::string>{"Twice"});
    Twice->Name = "Double";
    g->Compile();
    d->Compile();
    g->Uncompile();
    d->Uncompile();
    EXPECT_FALSE(g->UsesFunctions);
    EXPECT_EQ(g->ReferencedFunctions->Count, 0);
    EXPECT_EQ(d->DefaultReferencedFunctions->Count, 0);
}

TEST_F(RoutineReferences, CheckConditionsRecordTheUserFunctionsTheyCall) {
    TBVXConstraint* check = T->AddConstraint("Positive", ctCheck, {});
    check->CheckExpr->SetText("Twice(a) > ABS(a)");
    TBVXConstraint* plain = T->AddConstraint("Small", ctCheck, {});
    plain->CheckExpr->SetText("a < 10");
    check->Compile();
    EXPECT_EQ(Names(*check->CheckReferencedFunctions), std::vector<std::string>{"Twice"});
    EXPECT_EQ(Names(*check->CheckReferencedColumns), std::vector<std::string>{"a"});
    EXPECT_EQ(Dependants(*Twice, {check, plain}), std::vector<std::string>{"Positive"});

    for (TBVXConstraint* c : {check, plain}) c->RenameReferenceTo(*Twice, "Double");
    EXPECT_EQ(check->CheckExpr->Text, "Double(a) > ABS(a)");
    EXPECT_EQ(plain->CheckExpr->Text, "a < 10");
    Twice->Name = "Double";
    check->Compile();
    check->Uncompile();
    EXPECT_EQ(check->CheckReferencedFunctions->Count, 0);
}

TEST_F(RoutineReferences, TriggersRecordTheFunctionsAndProceduresTheirBodiesCall) {
    TBVXTrigger* calls =
        T->AddTrigger("Calls", ttAfter, ttInsert,
                      "TRIGGER Calls BEGIN DECLARE v INTEGER; SET v = Twice(NewRow.a) + ABS(1); "
                      "CALL Touch(); CALL Touch(); END");
    TBVXTrigger* quiet = T->AddTrigger("Quiet", ttAfter, ttInsert, "TRIGGER Quiet BEGIN END");
    calls->Compile();
    EXPECT_EQ(Names(*calls->ReferencedFunctions), std::vector<std::string>{"Twice"});
    EXPECT_EQ(Names(*calls->ReferencedProcedures), std::vector<std::string>{"Touch"});
    EXPECT_EQ(Dependants(*Twice, {calls, quiet}), std::vector<std::string>{"Calls"});
    EXPECT_EQ(Dependants(*Touch, {calls, quiet}), std::vector<std::string>{"Calls"});
    EXPECT_EQ(Dependants(*Other, {calls, quiet}), std::vector<std::string>{});

    for (TBVXTrigger* t : {calls, quiet}) t->RenameReferenceTo(*Touch, "Poke");
    EXPECT_EQ(calls->Body->Text,
              "TRIGGER Calls BEGIN DECLARE v INTEGER; SET v = Twice(NewRow.a) + ABS(1); "
              "CALL Poke(); CALL Poke(); END");
    Touch->Name = "Poke";
    for (TBVXTrigger* t : {calls, quiet}) t->RenameReferenceTo(*Twice, "Double");
    EXPECT_EQ(calls->Body->Text,
              "TRIGGER Calls BEGIN DECLARE v INTEGER; SET v = Double(NewRow.a) + ABS(1); "
              "CALL Poke(); CALL Poke(); END");
    EXPECT_EQ(quiet->Body->Text, "TRIGGER Quiet BEGIN END");
    Twice->Name = "Double";

    TBVXTrigger copy(&Config, &Catalog);
    calls->Compile();
    copy.Assign(*calls);
    EXPECT_EQ(Names(*copy.ReferencedProcedures), std::vector<std::string>{"Poke"});
    calls->Uncompile();
    EXPECT_EQ(calls->ReferencedFunctions->Count, 0);
    EXPECT_EQ(calls->ReferencedProcedures->Count, 0);
}

// A routine body that calls a built-in function records nothing for it, and
// a call of a user function that does not exist fails to compile.
TEST_F(RoutineReferences, RoutineBodiesRecordOnlyUserFunctions) {
    auto* f = AddRoutine<TBVXFunction>(*Catalog.DefaultSchema->Functions, "Up");
    f->Routine->SetText(
        "FUNCTION Up (s VARCHAR(10)) RETURNS INTEGER BEGIN RETURN Twice(ABS(-1)); END");
    f->Compile();
    EXPECT_EQ(Names(*f->SelectedFunctions), std::vector<std::string>{"Twice"});
    f->Uncompile();
    f->Routine->SetText("FUNCTION Up () RETURNS INTEGER BEGIN RETURN Missing(1); END");
    EXPECT_EQ(std::string(testing::CatchEngineError([&] { f->Compile(); }).what()),
              "Brevantix Error #700 An error was found in the function at line 1 and column 45 "
              "(Brevantix Error #401 The function Missing does not exist in the schema Default)");
}

}  // namespace
}  // namespace dbengine
