// The status messages a session sends about the work of its statements:
// creation, verification and execution.
#include "dbengine/access/localsession.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/compiledexpr.h"

namespace dbengine {

void TBVXLocalSessionManager::ReportCreateStatus(int32_t Stage, const TBVXConfigObject& Object) {
    std::string Text;
    switch (Stage) {
        case BVX_STATUS_STARTED:
            Text =
                FormatText("%s the %s %s...", {"Creating", Object.GetTypeName(), Object.GetName()});
            break;
        case BVX_STATUS_INCOMPLETE:
            Text = FormatText("The %s of the %s %s did not complete",
                              {"creation", Object.GetTypeName(), Object.GetName()});
            break;
        case BVX_STATUS_DONE:
            Text = FormatText("The %s %s was %s successfully",
                              {Object.GetTypeName(), Object.GetName(), "created"});
            break;
        default:
            return;
    }
    StatusMessage(Text, false);
}

void TBVXLocalSessionManager::ReportVerifyStatus(int32_t Stage, const TBVXConfigObject& Object,
                                                 const std::string& Detail) {
    std::string Name = Object.GetName();
    if (!Detail.empty()) Name += " - " + Detail;
    std::string Text;
    switch (Stage) {
        case BVX_STATUS_STARTED:
            Text = FormatText("%s the %s %s...", {"Verifying", Object.GetTypeName(), Name});
            break;
        case BVX_STATUS_INCOMPLETE:
            Text = FormatText("The %s of the %s %s did not complete",
                              {"verify", Object.GetTypeName(), Name});
            break;
        case BVX_STATUS_DONE:
            Text = FormatText("The %s %s was %s successfully",
                              {Object.GetTypeName(), Name, "verified"});
            break;
        default:
            return;
    }
    StatusMessage(Text, false);
}

void TBVXLocalSessionManager::ReportExecutionStatus(int32_t Kind, TBVXCompiledExpr& Expr,
                                                    bool ShowTime, int32_t ExecutionTime,
                                                    bool ShowRows, int32_t RowsAffected) {
    std::string Description;
    Expr.GetDescription(Description);
    const std::string Seconds = FloatToText(static_cast<double>(ExecutionTime) / 1000.0);
    std::string Text;
    switch (Kind) {
        case BVX_STATUS_STARTED:
            Text = FormatText("Executing the %s...", {Description});
            break;
        case BVX_STATUS_INCOMPLETE:
            if (ShowRows)
                Text = FormatText(
                    "The execution of the %s did not complete, %s rows were affected in %s seconds",
                    {Description, IntToText(RowsAffected), Seconds});
            else if (ShowTime)
                Text = FormatText(
                    "The execution of the %s did not complete and was stopped at %s seconds",
                    {Description, Seconds});
            else
                Text = FormatText("The execution of the %s did not complete", {Description});
            break;
        case BVX_STATUS_DONE:
            if (ShowRows)
                Text = FormatText(
                    "The %s was executed successfully, %s rows were affected in %s seconds",
                    {Description, IntToText(RowsAffected), Seconds});
            else if (ShowTime)
                Text = FormatText("The %s was executed successfully in %s seconds",
                                  {Description, Seconds});
            else
                Text = FormatText("The %s was executed successfully", {Description});
            break;
        default:
            return;
    }
    StatusMessage(Text, false);
}

}  // namespace dbengine
