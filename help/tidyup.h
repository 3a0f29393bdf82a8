// "Tidy Up Personal Contributions": lists the users who wrote personal
// pages and removes every personal row of the users checked.
#pragma once

#include <string>
#include <vector>

#include "controls/buttons.h"
#include "dbengine/access/querycomponent.h"
#include "platform/ui/checkgroup.h"
#include "platform/ui/form.h"
#include "platform/ui/progress.h"

namespace help {

// The help window sets the query's session and database names, shows the
// dialog modally and frees it.
// Failures: engine errors of the statements pass on as EBVXError.
class TyorTidyUpForm : public platform::TForm {
  public:
    explicit TyorTidyUpForm(platform::TComponent* Owner);
    std::string ClassName() const override { return "TyorTidyUpForm"; }

    // "List contributors": the personal layers' user ids into the group.
    void FetchListClick();
    // "Remove Checked Contributors": every row of the checked users goes;
    // the dialog closes.
    void RemoveCheckedClick();

    platform::TProgressBar* ProgressBar1 = nullptr;
    controls::TzuvButton* FetchList = nullptr;
    controls::TzuvButton* RemoveChecked = nullptr;
    platform::TCheckGroup* Contributors = nullptr;
    dbengine::TBVXQuery* Tidier = nullptr;

  private:
    void TidierProgress(int32_t PercentDone);
};

}  // namespace help
