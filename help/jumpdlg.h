// "Jump Link": choosing the destination of a jump link as book, chapter and
// page from three drop-down boxes filled from the help database. The
// target is the codes joined by "»" as far as they are chosen.
#pragma once

#include <memory>
#include <string>

#include "controls/buttons.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/querycomponent.h"
#include "platform/system/strings.h"
#include "platform/ui/form.h"
#include "platform/ui/stdctrls.h"

namespace help {

// Made by its caller just before use, set up, shown modally and freed.
// Failures: engine errors of the queries pass on as EBVXError.
class TyorJumpForm : public platform::TForm {
  public:
    explicit TyorJumpForm(platform::TComponent* Owner);
    ~TyorJumpForm() override;
    std::string ClassName() const override { return "TyorJumpForm"; }

    // DisplayText: the link's text; CurrentTarget: the link's target ("":
    // none), chosen in the boxes as far as its codes are found; the queries
    // work on Database's session and database; BookFilter (" WHERE ..."
    // or "") limits the books.
    void SetUp(const std::string& DisplayText, const std::string& CurrentTarget,
               dbengine::TBVXDatabase& Database, const std::string& BookFilter);
    // The destination after OK.
    const std::string& Target() const { return FTarget; }

    platform::TLabel* jlText = nullptr;
    platform::TGroupBox* Destination = nullptr;
    platform::TComboBox* bkLookup = nullptr;
    platform::TComboBox* chLookup = nullptr;
    platform::TComboBox* pgLookup = nullptr;
    controls::TzuvButton* ClearChapter = nullptr;
    controls::TzuvButton* ClearPage = nullptr;
    controls::TzuvButton* InsertLink = nullptr;
    controls::TzuvButton* CancelLink = nullptr;
    dbengine::TBVXQuery* bkInfo = nullptr;
    dbengine::TBVXQuery* chInfo = nullptr;
    dbengine::TBVXQuery* pgInfo = nullptr;

  protected:
    void DoShow() override;

  private:
    // A book chosen (FromBox) or the chapter's "Clear".
    void bkLookupSelect(bool FromBox);
    // A chapter chosen (FromBox) or the page's "Clear".
    void chLookupSelect(bool FromBox);
    void pgLookupSelect();
    // The code at the box's chosen item ("" when none).
    static std::string CodeAt(const platform::TComboBox& Box, const platform::TStringList& Codes);
    // Runs Query and fills Box with the titles and Codes with the codes.
    static void Fill(dbengine::TBVXQuery& Query, const char* CodeField, platform::TComboBox& Box,
                     platform::TStringList& Codes);

    std::unique_ptr<platform::TStringList> FBookCodes;
    std::unique_ptr<platform::TStringList> FChapterCodes;
    std::unique_ptr<platform::TStringList> FPageCodes;
    std::string FTarget;
};

}  // namespace help
