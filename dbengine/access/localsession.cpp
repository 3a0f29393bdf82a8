// The local session's settings copy, its construction and the creation and
// verification status texts.
#include "dbengine/access/localsession.h"

#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

TBVXLocalSessionEngineManagerSettings::TBVXLocalSessionEngineManagerSettings(
    TBVXEngineManager* AEngineManager, TBVXLocalSessionManager* ASessionManager)
    : TBVXEngineManagerSettings(AEngineManager), SessionManager(ASessionManager) {}

void TBVXLocalSessionEngineManagerSettings::CheckNotActive(const std::string& Operation) {
    if (SessionManager && SessionManager->Active) RaiseEngineActive(Operation);
}

TBVXLocalSessionManager::TBVXLocalSessionManager(TBVXEngineManager* AEngineManager, bool Lock)
    : TBVXEngineSessionManager(AEngineManager, Lock) {
    Settings = std::make_unique<TBVXLocalSessionEngineManagerSettings>(AEngineManager, this);
    if (AEngineManager) Settings->Assign(AEngineManager->Settings.get());
    CompressionManager = std::make_unique<TBVXCompressionManager>();
}

TBVXLocalSessionManager::~TBVXLocalSessionManager() = default;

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

}  // namespace dbengine
