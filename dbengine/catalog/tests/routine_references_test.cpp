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
#include "dbengine/catalog/tests/real_catalog.h"
#include "dbengine/catalog/triggers.h"

namespace dbengine {
namespace routine_references_test {
namespace {

using testing::kInteger;
using testing::Names;

// Compiles expressions and bodies attached to the table T and follows the routines they call.
// Compile fills the lists of referenced routines, ReportReferenceTo enters the caller as a
// dependant of a given target, and Uncompile empties the lists. RenameReferenceTo changes only the
// caller's text, so the tests set the target's Name themselves before they compile again. Twice
// and Touch are the routines being called; Other is called nowhere and must gain no dependants.
class RoutineReferences : public testing::RealCatalogFixture {
  protected:
    void SetUp() override {
        // The base fixture creates the table T, which the helpers below attach their objects to,
        // so it has to run first.
        RealCatalogFixture::SetUp();
        // The routines have empty bodies because the tests only resolve their names and never run
        // them.
        Other = AddRoutine<TBVXFunction>(Functions(), "Other", "", {}, kInteger);
        Twice = AddRoutine<TBVXFunction>(Functions(), "Twice", "", {{"n", kInteger}}, kInteger);
        Touch = AddRoutine<TBVXProcedure>(*Schema().Procedures, "Touch", "", {});
    }

    TBVXFunctions& Functions() { return *Schema().Functions; }

    TBVXColumn* AddColumn(const std::string& AName) {
        std::unique_ptr<TBVXConfigObject> made = T->Columns->NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = AName;
        column->SetDataType(kInteger);
        // Ownership passes to the column list of T, and the returned pointer stays usable for as
        // long as the list holds the column.
        T->Columns->Add(made.release());
        return column;
    }

    TBVXConstraint* AddCheck(const std::string& AName, const std::string& Condition) {
        TBVXConstraints& constraints = *T->GetConstraints();
        std::unique_ptr<TBVXConfigObject> made = constraints.NewItem();
        auto* check = static_cast<TBVXConstraint*>(made.get());
        check->Name = AName;
        check->SetConstraintType(ctCheck);
        // The condition is only stored here. Compiling is left to the test, which is how Small can
        // stay uncompiled.
        check->CheckExpr->SetText(Condition);
        constraints.Add(made.release());
        return check;
    }

    TBVXTrigger* AddTrigger(const std::string& AName, const std::string& Body) {
        std::unique_ptr<TBVXConfigObject> made = T->Triggers->NewItem();
        auto* trigger = static_cast<TBVXTrigger*>(made.get());
        trigger->Name = AName;
        trigger->ActionTime = ttAfter;
        trigger->ActionType = ttInsert;
        trigger->Body->SetText(Body);
        T->Triggers->Add(made.release());
        return trigger;
    }

    // The objects that reported a reference to Target.
    static std::vector<std::string> Dependants(TBVXConfigObject& Target,
                                               std::vector<TBVXConfigObject*> Referrers) {
        // The target collects its dependants across calls. Without clearing them first, an earlier
        // question about the same target would add to this answer.
        Target.ClearDependencies();
        for (TBVXConfigObject* referrer : Referrers) referrer->ReportReferenceTo(Target);
        // A target nobody refers to gives an empty list, without asking for its dependencies.
        // Otherwise the names come in the order of Referrers.
        if (!Target.HasDependencies()) return {};
        return Names(Target.GetDependencies());
    }

    TBVXFunction* Other = nullptr;
    TBVXFunction* Twice = nullptr;
    TBVXProcedure* Touch = nullptr;
};

TEST_F(RoutineReferences, ColumnExpressionsRecordTheUserFunctionsTheyCall) {
    TBVXColumn* g = AddColumn("g");
    g->SetGenerated(true);
    // Twice occurs two times but is recorded once, and the built-in ABS is left out.
    g->GenerateExpr->SetText("Twice(a) + Twice(1) + ABS(a)");
    TBVXColumn* d = AddColumn("d");
    d->SetHasDefault(true);
    d->DefaultExpr->SetText("Twice(2)");
    TBVXColumn* plain = AddColumn("p");
    plain->SetHasDefault(true);
    plain->DefaultExpr->SetText("ABS(-2)");  // a built-in function is no user function
    for (TBVXColumn* c : {g, d, plain}) c->Compile();
    EXPECT_TRUE(g->UsesFunctions);
    EXPECT_EQ(Names(*g->ReferencedFunctions), std::vector<std::string>{"Twice"});  // once
    EXPECT_EQ(Names(*d->DefaultReferencedFunctions), std::vector<std::string>{"Twice"});
    EXPECT_EQ(plain->DefaultReferencedFunctions->Count, 0);
    EXPECT_EQ(Dependants(*Twice, {g, d, plain}), (std::vector<std::string>{"g", "d"}));
    EXPECT_EQ(Dependants(*Other, {g, d, plain}), std::vector<std::string>{});

    // The setup may already have marked the catalog as modified. Resetting the flag ties the check
    // below to the renames.
    Catalog.Modified = false;
    // Twice still carries its old name while the texts are rewritten. Both calls in g change,
    // although its list holds the function only once.
    for (TBVXColumn* c : {g, d, plain}) c->RenameReferenceTo(*Twice, "Double");
    EXPECT_EQ(g->GenerateExpr->Text, "Double(a) + Double(1) + ABS(a)");
    EXPECT_EQ(d->DefaultExpr->Text, "Double(2)");
    EXPECT_EQ(plain->DefaultExpr->Text, "ABS(-2)");
    EXPECT_TRUE(Catalog.Modified);

    // A copy carries the lists; releasing the texts empties them.
    TBVXColumn copy(&Config, &Catalog);
    // The copy is taken while the list of g is filled, so it also shows that Assign brings the
    // recorded functions along without a compile.
    copy.Assign(*g);
    EXPECT_EQ(Names(*copy.ReferencedFunctions), std::vector<std::string>{"Twice"});
    // The texts now call Double, so the function has to bear that name before they are compiled,
    // or the lookup would fail.
    Twice->Name = "Double";
    // Compiling again fills the lists from the renamed texts, so finding them empty afterwards is
    // the work of Uncompile.
    g->Compile();
    d->Compile();
    g->Uncompile();
    d->Uncompile();
    EXPECT_FALSE(g->UsesFunctions);
    EXPECT_EQ(g->ReferencedFunctions->Count, 0);
    EXPECT_EQ(d->DefaultReferencedFunctions->Count, 0);
}

TEST_F(RoutineReferences, CheckConditionsRecordTheUserFunctionsTheyCall) {
    TBVXConstraint* check = AddCheck("Positive", "Twice(a) > ABS(a)");
    TBVXConstraint* plain = AddCheck("Small", "a < 10");
    check->Compile();
    EXPECT_EQ(Names(*check->CheckReferencedFunctions), std::vector<std::string>{"Twice"});
    // The column a is used twice in the condition and recorded once, like a function.
    EXPECT_EQ(Names(*check->CheckReferencedColumns), std::vector<std::string>{"a"});
    EXPECT_EQ(Dependants(*Twice, {check, plain}), std::vector<std::string>{"Positive"});

    // Small does not call Twice and must come through with its text untouched.
    for (TBVXConstraint* c : {check, plain}) c->RenameReferenceTo(*Twice, "Double");
    EXPECT_EQ(check->CheckExpr->Text, "Double(a) > ABS(a)");
    EXPECT_EQ(plain->CheckExpr->Text, "a < 10");
    Twice->Name = "Double";
    check->Compile();
    check->Uncompile();
    EXPECT_EQ(check->CheckReferencedFunctions->Count, 0);
}

TEST_F(RoutineReferences, TriggersRecordTheFunctionsAndProceduresTheirBodiesCall) {
    // The body mixes a user function, a built-in function and two calls of one procedure. Only
    // Twice and a single Touch may be recorded, each in the list for its kind.
    TBVXTrigger* calls =
        AddTrigger("Calls",
                   "TRIGGER Calls BEGIN DECLARE v INTEGER; SET v = Twice(NewRow.a) + ABS(1); "
                   "CALL Touch(); CALL Touch(); END");
    TBVXTrigger* quiet = AddTrigger("Quiet", "TRIGGER Quiet BEGIN END");
    calls->Compile();
    EXPECT_EQ(Names(*calls->ReferencedFunctions), std::vector<std::string>{"Twice"});
    EXPECT_EQ(Names(*calls->ReferencedProcedures), std::vector<std::string>{"Touch"});
    EXPECT_EQ(Dependants(*Twice, {calls, quiet}), std::vector<std::string>{"Calls"});
    EXPECT_EQ(Dependants(*Touch, {calls, quiet}), std::vector<std::string>{"Calls"});
    EXPECT_EQ(Dependants(*Other, {calls, quiet}), std::vector<std::string>{});

    // Renaming the procedure rewrites both CALL statements and leaves the call of Twice alone.
    for (TBVXTrigger* t : {calls, quiet}) t->RenameReferenceTo(*Touch, "Poke");
    EXPECT_EQ(calls->Body->Text,
              "TRIGGER Calls BEGIN DECLARE v INTEGER; SET v = Twice(NewRow.a) + ABS(1); "
              "CALL Poke(); CALL Poke(); END");
    // The procedure takes its new name before the next rename, so the body, which now calls Poke,
    // agrees with the catalog again.
    Touch->Name = "Poke";
    for (TBVXTrigger* t : {calls, quiet}) t->RenameReferenceTo(*Twice, "Double");
    EXPECT_EQ(calls->Body->Text,
              "TRIGGER Calls BEGIN DECLARE v INTEGER; SET v = Double(NewRow.a) + ABS(1); "
              "CALL Poke(); CALL Poke(); END");
    EXPECT_EQ(quiet->Body->Text, "TRIGGER Quiet BEGIN END");
    Twice->Name = "Double";

    TBVXTrigger copy(&Config, &Catalog);
    // This compile resolves both new names, which gives the copy its list with Poke in it.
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
    auto* f = AddRoutine<TBVXFunction>(
        Functions(), "Up",
        "FUNCTION Up (s VARCHAR(10)) RETURNS INTEGER BEGIN RETURN Twice(ABS(-1)); END", {});
    f->Compile();
    EXPECT_EQ(Names(*f->SelectedFunctions), std::vector<std::string>{"Twice"});
    // The old compilation is released before the text is replaced, so the next Compile works on
    // the new text.
    f->Uncompile();
    f->Routine->SetText("FUNCTION Up () RETURNS INTEGER BEGIN RETURN Missing(1); END");
    // The text before the call takes 44 characters, so Missing begins at column 45. The outer
    // error 700 gives the place and wraps the error 401 that names the cause.
    EXPECT_EQ(std::string(testing::CatchEngineError([&] { f->Compile(); }).what()),
              "Brevantix Error #700 An error was found in the function at line 1 and column 45 "
              "(Brevantix Error #401 The function Missing does not exist in the schema Default)");
}

}  // namespace
}  // namespace routine_references_test
}  // namespace dbengine
