// The query component: one SQL statement of the engine's language with named
// parameters, prepared on the database its DatabaseName names, executed with
// the parameter values, and open as a dataset on the result cursor when the
// statement returns rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/dbdataset.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/foundation/managers.h"
#include "platform/data/datalinks.h"
#include "platform/data/dbdefs.h"
#include "platform/data/params.h"
#include "platform/system/strings.h"

namespace dbengine {

class TBVXQuery;

// The link from a master dataset whose fields feed a query's parameters.
class TBVXQueryDataLink : public platform::TDetailDataLink {
  public:
    explicit TBVXQueryDataLink(TBVXQuery* AQuery) : FQuery(AQuery) {}
    std::string ClassName() const override { return "TBVXQueryDataLink"; }
    platform::TDataSet* DetailDataSet() const override;

  protected:
    // The master opened, closed or moved: an active query runs again with
    // the master's values.
    void ActiveChanged() override;
    void RecordChanged(platform::TField* Field) override;
    void CheckBrowseMode() override;

  private:
    TBVXQuery* FQuery;
};

// TBVXQuery: unprepared and closed, prepared (Prepare holds the database
// through flag 1 and the engine statement), or open on the statement's
// result cursor (flag 0). SQL is kept as entered; the processed text, with
// every parameter reference replaced by "?", is what the engine prepares.
// Params has one parameter per reference, in order of appearance.
//
// Ownership: owns SQL, Plan, Params, the data link and the prepared
// statement; the result cursor is the dataset's.
// Threading: the user-interface thread; the progress, status and log
// call-backs arrive on it during the execution.
// Failures: "No SQL statement specified", "Circular data links are not
// allowed"; engine failures as EBVXError (a compile error keeps code 700
// with its line and column); an engine abort during the execution ends it
// quietly with the query closed.
class TBVXQuery : public TBVXDBDataSet {
  public:
    using TBVXQueryProgressEvent = bvxcomps::TBVXProgressEvent;

    explicit TBVXQuery(platform::TComponent* AOwner);
    // Closes and unprepares (what that raises is dropped).
    ~TBVXQuery() override;
    std::string ClassName() const override { return "TBVXQuery"; }
    static const platform::TComponentClass& ComponentClass();
    const platform::TPropList& PublishedProperties() const override;

    // ---- virtual operations added, in slot order ----
    virtual void DoProgress(int32_t PercentDone, bool& Continue);
    virtual void DoStatusMessage(const std::string& Message);
    virtual void DoLogMessage(const std::string& Message);
    virtual void DoBeforePrepare();
    virtual void DoAfterPrepare();
    virtual void DoBeforeUnPrepare();
    virtual void DoAfterUnPrepare();

    // ---- statements ----
    // Holds the database (flag 1) and prepares the processed text; an
    // engine abort becomes the silent abort.
    void Prepare();
    // Frees the statement and lets flag 1 go; an engine abort is consumed.
    void UnPrepare();
    bool Prepared() const { return FPrepared; }
    // Runs the statement: one that returns rows leaves the query open on
    // them; any other leaves it closed (and unprepared unless Prepare was
    // called) with RowsAffected set.
    void ExecSQL();
    platform::TParam* ParamByName(const std::string& Name) { return FParams.ParamByName(Name); }

    // ---- properties ----
    platform::TStringList& SQL() { return *FSQL; }
    // A different whole text replaces SQL (closing and unpreparing first).
    void SetSQL(const platform::TStrings& Value);
    void SetSQLText(const std::string& Value);
    // The processed text.
    const std::string& Text() const { return FText; }
    platform::TParams& Params() { return FParams; }
    // Copies values by name.
    void SetParams(const platform::TParams& Value) { FParams.AssignValues(Value); }
    int32_t ParamCount() const { return FParams.Count(); }
    platform::TStringList& Plan() { return *FPlan; }
    int32_t RowsAffected() const { return FRowsAffected; }
    double ExecutionTime() const { return FExecutionTime; }
    bool RequestPlan() const { return FRequestPlan; }
    void SetRequestPlan(bool Value) { FRequestPlan = Value; }
    bool Constrained() const { return FConstrained; }
    void SetConstrained(bool Value) { FConstrained = Value; }
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value) { FParamCheck = Value; }
    bool RequestSensitive() const { return FRequestSensitive; }
    void SetRequestSensitive(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    platform::TDataSource* GetDataSource() const override { return FDataLink->DataSource(); }
    void SetDataSource(platform::TDataSource* Value);
    std::string EngineVersion() const;

    // The master's fields that feed parameters of this query, and the
    // query's fields of the same names.
    void GetDetailLinkFields(std::vector<platform::TField*>& MasterFields,
                             std::vector<platform::TField*>& DetailFields);

    // ---- provider ----
    platform::TParams& PSGetParams() { return FParams; }
    void PSSetParams(const platform::TParams& Value);
    void PSExecute() { ExecSQL(); }
    void PSSetCommandText(const std::string& Value);
    // The index definition the ORDER BY of the text gives (the platform has
    // no order of its own for a query); nullptr without one.
    std::unique_ptr<platform::TIndexDef> PSGetDefaultOrder();
    // The one table the text names; empty for joins and other statements.
    std::string PSGetTableName() const;

    // ---- binding ----
    void Disconnect() override;
    bool SetDBFlag(int32_t Flag, bool Value) override;

    TBVXQueryProgressEvent OnProgress;
    TBVXStatusMessageEvent OnStatusMessage;
    TBVXLogMessageEvent OnLogMessage;
    platform::TNotifyEvent BeforePrepare, AfterPrepare, BeforeUnPrepare, AfterUnPrepare;

  protected:
    std::unique_ptr<TBVXCursor> CreateHandle() override;
    bool GetCanModify() const override;

  private:
    friend class TBVXQueryDataLink;

    void SQLChanged();
    // The processed text of SQL; WithParams rebuilds Params from its
    // references, keeping the values of names that stay.
    void ParseSQL(bool WithParams);
    // Prepares (Value true) or unprepares; Check asks for an inactive query.
    void SetPrepared(bool Value, bool Check);
    // Runs the prepared statement; the result cursor or none.
    std::unique_ptr<TBVXCursor> Execute();
    void SetParamsFromMaster();
    void RefreshParams();

    std::unique_ptr<platform::TStringList> FSQL;
    std::unique_ptr<platform::TStringList> FPlan;
    platform::TParams FParams;
    std::unique_ptr<TBVXQueryDataLink> FDataLink;
    std::unique_ptr<TBVXStatementManager> FStatement;
    std::string FText;
    bool FPrepared = false;
    int32_t FRowsAffected = 0;
    double FExecutionTime = 0;
    bool FRequestPlan = false;
    bool FConstrained = false;
    bool FParamCheck = true;
    bool FRequestSensitive = false;
    bool FReadOnly = false;
};

}  // namespace dbengine
