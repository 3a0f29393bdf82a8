// The query component: parameter references turned into "?", preparing and
// unpreparing on the held database, execution with the session's call-backs
// pointed at the query, and master values fed through the data link.
#include "dbengine/access/querycomponent.h"

#include <string>
#include <utility>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/componentprops.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/engine.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/preprocessor.h"
#include "dbengine/foundation/sessionmanager.h"
#include "platform/data/dberrors.h"
#include "platform/data/fields.h"
#include "platform/data/provider.h"

namespace dbengine {

namespace {

// Turns SQL text into a statement the engine can run and shows its rows as a dataset. A change of
// the SQL list closes and unprepares the query and rebuilds FText and, as a rule, FParams;
// SetPrepared makes FStatement from FText; Execute moves parameter values in, runs the statement
// and gives the cursor to CreateHandle or ExecSQL. Database flags decide how long the statement
// lives: clearing the last one unprepares, so Prepare's own flag keeps a statement over several
// openings. A move of the master record closes and reopens an active query, and Execute then reads
// the master's values again.
constexpr const char* kNoStatement = "No SQL statement specified";

bool HasState(const platform::TComponent& C, platform::TComponentStateItem Item) {
    return C.ComponentState().Contains(Item);
}

// The engine session behind the database a dataset holds; nullptr without one.
TBVXSessionManager* EngineSessionOf(TBVXDatabase* Database) {
    // No database, no session on it, or a session without a manager all end in nullptr, which
    // Execute takes as nothing to hook.
    TBVXSession* Session = Database ? Database->Session() : nullptr;
    return Session ? Session->SessionManager.get() : nullptr;
}

}  // namespace

// ---- the data link ----

platform::TDataSet* TBVXQueryDataLink::DetailDataSet() const {
    return FQuery;
}

// Also called when the master closes; RefreshParams then finds it inactive and leaves the query
// open on its present rows.
void TBVXQueryDataLink::ActiveChanged() {
    if (FQuery->Active()) FQuery->RefreshParams();
}

// A null Field stands for the whole record. A change to one field is ignored, so editing the
// master does not run the query again at each field.
void TBVXQueryDataLink::RecordChanged(platform::TField* Field) {
    if (!Field && FQuery->Active()) FQuery->RefreshParams();
}

void TBVXQueryDataLink::CheckBrowseMode() {
    if (FQuery->Active()) FQuery->CheckBrowseMode();
}

// ---- the query ----

TBVXQuery::TBVXQuery(platform::TComponent* AOwner) : TBVXDBDataSet(AOwner) {
    FPlan = std::make_unique<platform::TStringList>();
    FSQL = std::make_unique<platform::TStringList>();
    // Changes made directly through SQL() arrive here too, which is why the setters only assign
    // the list and do no parsing.
    FSQL->OnChange = [this](platform::TObject*) { SQLChanged(); };
    FDataLink = std::make_unique<TBVXQueryDataLink>(this);
}

TBVXQuery::~TBVXQuery() {
    try {
        Disconnect();
    } catch (...) {
        // The query goes all the same.
    }
    // Matters when Disconnect threw before the statement was freed; after a normal Disconnect
    // there is nothing left to do here.
    FStatement.reset();
    FPrepared = false;
    // The list and the link are destroyed after this body and both point back at the query, so
    // neither may call it from here on.
    FSQL->OnChange = nullptr;
    FDataLink->SetDataSource(nullptr);
}

const platform::TComponentClass& TBVXQuery::ComponentClass() {
    static const platform::TComponentClass kClass(
        "TBVXQuery", nullptr,
        platform::MakeFactory<TBVXQuery, platform::TComponent, platform::TComponent*>());
    return kClass;
}

std::string TBVXQuery::EngineVersion() const {
    return BVX_ENGINE_VERSION_TEXT;
}

// The Do methods are the overridable step between the engine and the handlers. Without a handler
// Continue keeps the value it came with.
void TBVXQuery::DoProgress(int32_t PercentDone, bool& Continue) {
    if (OnProgress) OnProgress(this, PercentDone, Continue);
}
void TBVXQuery::DoStatusMessage(const std::string& Message) {
    if (OnStatusMessage) OnStatusMessage(this, Message);
}
void TBVXQuery::DoLogMessage(const std::string& Message) {
    if (OnLogMessage) OnLogMessage(this, Message);
}
void TBVXQuery::DoBeforePrepare() {
    if (BeforePrepare) BeforePrepare(this);
}
void TBVXQuery::DoAfterPrepare() {
    if (AfterPrepare) AfterPrepare(this);
}
void TBVXQuery::DoBeforeUnPrepare() {
    if (BeforeUnPrepare) BeforeUnPrepare(this);
}
void TBVXQuery::DoAfterUnPrepare() {
    if (AfterUnPrepare) AfterUnPrepare(this);
}

// ---- the SQL text ----

void TBVXQuery::SetSQL(const platform::TStrings& Value) {
    // Assigning the same text again keeps the cursor, the prepared statement and the parameters,
    // since the list is not touched.
    if (Value.Text() == FSQL->Text()) return;
    FSQL->Assign(&Value);
}

void TBVXQuery::SetSQLText(const std::string& Value) {
    platform::TStringList Lines;
    Lines.SetText(Value);
    SetSQL(Lines);
}

void TBVXQuery::SQLChanged() {
    // While the component is read from a stream only FText is made; FParams stays as it is, and
    // nothing is closed or announced.
    if (HasState(*this, platform::TComponentStateItem::csReading)) {
        ParseSQL(false);
        return;
    }
    // The old statement belongs to the old FText, so it goes before the new text is parsed.
    Disconnect();
    // With ParamCheck off at run time the caller's own FParams stays; in the designer it is
    // rebuilt regardless.
    ParseSQL(FParamCheck || HasState(*this, platform::TComponentStateItem::csDesigning));
    DataEvent(platform::TDataEvent::dePropertyChange, 0);
}

void TBVXQuery::ParseSQL(bool WithParams) {
    // The lines joined by line breaks, with none after the last, so that
    // the engine's error positions count the lines as entered.
    std::string Source;
    for (int32_t i = 0; i < FSQL->Count(); ++i) {
        if (i > 0) Source += "\r\n";
        Source += FSQL->Get(i);
    }
    int32_t Position = 1;
    if (!WithParams) {
        FText = PreprocessSQL(Source, Position, nullptr, nullptr);
        return;
    }
    // The new list is filled apart from FParams so that old values can be carried over by name
    // before the swap. If the text had A and B and now has B and C, B keeps its value, A goes and
    // C starts without one.
    platform::TParams List;
    FText = PreprocessSQL(
        Source, Position, &List, [this](const std::string& Name, platform::TObject* Params) {
            // The list comes back as a plain TObject; the cast holds because a TParams was handed
            // in above. Parameters begin as input, and SetPrepared corrects the direction from the
            // engine's answer.
            CreateParam(Name, PARAM_DIRECTION_INPUT, *static_cast<platform::TParams*>(Params));
        });
    List.AssignValues(FParams);
    FParams.Assign(&List);
}

// ---- preparing ----

void TBVXQuery::SetPrepared(bool Value, bool Check) {
    // Execute and SetDBFlag pass Check as false because they can run in the middle of opening or
    // closing.
    if (Check) CheckInactive();
    // Lets Execute ask for a prepared statement at each run; the events fire on a real change
    // only.
    if (Value == FPrepared) return;
    if (Value) {
        if (FText.empty()) platform::DatabaseError(kNoStatement);
        DoBeforePrepare();
        // FStatement takes over the raw pointer. If the engine raises here, FPrepared is still
        // false and AfterPrepare does not fire.
        FStatement.reset(Database()->DatabaseManager()->PrepareStatement(FText));
        TBVXParamValues& Values = *FStatement->Params;
        // Matched by position and bounded by the shorter list, because FParams may have been built
        // by hand: with three engine values and two parameters only 0 and 1 are visited.
        for (int32_t i = 0; i < Values.Count() && i < FParams.Count(); ++i) {
            auto* Value = dynamic_cast<TBVXParamValue*>(Values.Values[static_cast<size_t>(i)]);
            if (!Value) continue;
            platform::TParam& Param = *FParams.Items(i);
            Param.SetParamType(ParamTypeFromParamKind(Value->Direction));
            // A data type the caller has set wins over the engine's.
            if (Param.DataType() == platform::TFieldType::ftUnknown)
                SetParamDataType(Param, *Value);
        }
        FPrepared = true;
        DoAfterPrepare();
    } else {
        // Fired while the statement still exists; the after-event sees it gone.
        DoBeforeUnPrepare();
        FStatement.reset();
        FPrepared = false;
        DoAfterUnPrepare();
    }
}

void TBVXQuery::Prepare() {
    // The flag comes first because preparing needs the database held. On failure it is given back
    // through the override, which also unprepares if an AfterPrepare handler raised once FPrepared
    // was set and no other flag is held.
    SetDBFlag(BVX_DBFLAG_PREPARED, true);
    try {
        AbortSilently([&] { SetPrepared(true, true); });
    } catch (...) {
        SetDBFlag(BVX_DBFLAG_PREPARED, false);
        throw;
    }
}

void TBVXQuery::UnPrepare() {
    ConsumeAbort([&] { SetPrepared(false, true); });
    // The base version is enough, since the override would only ask again for the unpreparing done
    // above.
    TBVXDBDataSet::SetDBFlag(BVX_DBFLAG_PREPARED, false);
}

bool TBVXQuery::SetDBFlag(int32_t Flag, bool Value) {
    // Clearing the last of flags 0 to 7 frees the statement before the base lets the flag go. With
    // 0 and 1 both set, clearing 0 on closing keeps the statement for Prepare; clearing 1 after
    // that frees it.
    if (!Value && DBFlag(Flag)) {
        bool Others = false;
        for (int32_t Other = 0; Other < 8; ++Other)
            if (Other != Flag && DBFlag(Other)) Others = true;
        if (!Others) SetPrepared(false, false);
    }
    return TBVXDBDataSet::SetDBFlag(Flag, Value);
}

void TBVXQuery::Disconnect() {
    // The base goes first, as UnPrepare asks for an inactive query.
    TBVXDBDataSet::Disconnect();
    UnPrepare();
}

// ---- executing ----

void TBVXQuery::ExecSQL() {
    CheckInactive();
    // Held before Execute, which prepares on Database(). If Execute fails, dropping the flag also
    // unprepares, unless another flag is held.
    SetDBFlag(BVX_DBFLAG_OPEN, true);
    try {
        OpenOnCursor(Execute());
    } catch (...) {
        SetDBFlag(BVX_DBFLAG_OPEN, false);
        throw;
    }
}

std::unique_ptr<TBVXCursor> TBVXQuery::CreateHandle() {
    // A cursor from the base wins; the statement runs only when there is none.
    if (std::unique_ptr<TBVXCursor> Supplied = TBVXDBDataSet::CreateHandle()) return Supplied;
    return Execute();
}

std::unique_ptr<TBVXCursor> TBVXQuery::Execute() {
    if (FSQL->Count() == 0) platform::DatabaseError(kNoStatement);
    // SQL can have lines and still give an empty processed text. A statement already prepared no
    // longer needs the text.
    if (!FPrepared && FText.empty()) platform::DatabaseError(kNoStatement);
    std::unique_ptr<TBVXCursor> Result;
    // An engine abort during the run is swallowed with Result still null, so callers get the same
    // answer as from a statement without rows.
    ConsumeAbort([&] {
        SetPrepared(true, false);
        // Done after preparing, so that a type the engine gave is kept and only one still unknown
        // comes from the master's field.
        if (GetDataSource() && GetDataSource()->DataSet()) SetParamsFromMaster();
        TBVXStatementManager& Statement = *FStatement;
        Statement.RequestSensitive = FRequestSensitive;
        Statement.Constrained = FConstrained;
        Statement.RequestPlan = FRequestPlan;
        Statement.ReportProgress = static_cast<bool>(OnProgress);
        Statement.ReportStatusMessages = static_cast<bool>(OnStatusMessage);
        Statement.ReportLogMessages = static_cast<bool>(OnLogMessage);
        TBVXSessionManager* Session = EngineSessionOf(Database());
        const auto Unhook = [Session] {
            if (!Session) return;
            Session->OnProgress = nullptr;
            Session->OnStatusMessage = nullptr;
            Session->OnLogMessage = nullptr;
        };
        if (Session) {
            // The session manager has one slot for each call-back, shared by whatever runs on it,
            // so they are emptied even where this query has no handler.
            Session->OnProgress = nullptr;
            Session->OnStatusMessage = nullptr;
            Session->OnLogMessage = nullptr;
            if (OnProgress)
                Session->OnProgress = [this](int32_t Percent, bool& Continue) {
                    DoProgress(Percent, Continue);
                };
            if (OnStatusMessage)
                Session->OnStatusMessage = [this](const std::string& Text) {
                    DoStatusMessage(Text);
                };
            if (OnLogMessage)
                Session->OnLogMessage = [this](const std::string& Text) { DoLogMessage(Text); };
        }
        try {
            // Values go in by way of the statement's own list and come back after the run, which
            // brings output parameters home.
            ParamsToValues(FParams, *Statement.Params);
            Result = Statement.Execute();
            ValuesToParams(FParams, *Statement.Params);
        } catch (...) {
            // The call-backs hold a pointer to this query, so they are removed on the failing path
            // as well as on the normal one.
            Unhook();
            throw;
        }
        Unhook();
        // Only raised here, never lowered; SetReadOnly on a closed query lowers it.
        if (Result && Result->ReadOnly) FReadOnly = true;
        std::string PlanText;
        Statement.GetPlan(PlanText);
        FPlan->SetText(PlanText);
        FRowsAffected = Statement.GetRowsAffected();
        // The double divisor keeps the fraction: 1500 becomes 1.5.
        FExecutionTime = Statement.GetExecutionTime() / 1000.0;
    });
    return Result;
}

// ---- master values ----

void TBVXQuery::SetParamsFromMaster() {
    platform::TDataSet* Master = GetDataSource()->DataSet();
    Master->FieldDefs().Update();
    for (int32_t i = 0; i < FParams.Count(); ++i) {
        platform::TParam& Param = *FParams.Items(i);
        // A bound parameter keeps the value the caller gave it.
        if (Param.Bound()) continue;
        // The field is used without a null test, so each unbound parameter has to name a field of
        // the master.
        platform::TField* Field = Master->FieldByName(Param.Name());
        if (Field->IsNull())
            Param.SetValue(platform::Variant::Null());
        else
            Param.SetValue(Field->Value());
        if (Param.DataType() == platform::TFieldType::ftUnknown)
            Param.SetDataType(Field->DataType());
        // Cleared after SetValue so that the test above lets the parameter follow the master again
        // at the next run.
        Param.SetBound(false);
    }
}

void TBVXQuery::RefreshParams() {
    DisableControls();
    try {
        platform::TDataSet* Master = GetDataSource() ? GetDataSource()->DataSet() : nullptr;
        // In dsSetKey the master's fields hold search values, not those of a record, so the query
        // waits.
        if (Master && Master->Active() && Master->State() != platform::TDataSetState::dsSetKey) {
            Close();
            Open();
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TBVXQuery::SetDataSource(platform::TDataSource* Value) {
    // Tested before linking, so a refused source leaves the present one in place.
    if (LinksBackTo(Value, this)) platform::DatabaseError("Circular data links are not allowed");
    FDataLink->SetDataSource(Value);
}

void TBVXQuery::GetDetailLinkFields(std::vector<platform::TField*>& MasterFields,
                                    std::vector<platform::TField*>& DetailFields) {
    MasterFields.clear();
    DetailFields.clear();
    platform::TDataSet* Master = GetDataSource() ? GetDataSource()->DataSet() : nullptr;
    if (!Master) return;
    for (int32_t i = 0; i < FParams.Count(); ++i) {
        const std::string& Name = FParams.Items(i)->Name();
        platform::TField* MasterField = Master->FindField(Name);
        if (!MasterField) continue;
        MasterFields.push_back(MasterField);
        if (platform::TField* Own = FindField(Name)) DetailFields.push_back(Own);
    }
}

// ---- properties ----

void TBVXQuery::SetRequestSensitive(bool Value) {
    if (Value == FRequestSensitive) return;
    CheckInactive();
    // The next run prepares afresh under the new setting. ReadOnly needs no such step, being read
    // only in GetCanModify and after a run.
    UnPrepare();
    FRequestSensitive = Value;
}

void TBVXQuery::SetReadOnly(bool Value) {
    if (Value == FReadOnly) return;
    CheckInactive();
    FReadOnly = Value;
}

bool TBVXQuery::GetCanModify() const {
    return TBVXDBDataSet::GetCanModify() && !FReadOnly;
}

void TBVXQuery::PSSetParams(const platform::TParams& Value) {
    if (Value.Count() > 0) SetParams(Value);
    // Closing makes the next opening run with the new values.
    Close();
}

void TBVXQuery::PSSetCommandText(const std::string& Value) {
    if (!Value.empty()) SetSQLText(Value);
}

std::unique_ptr<platform::TIndexDef> TBVXQuery::PSGetDefaultOrder() {
    return platform::GetIndexForOrderBy(FSQL->Text(), *this);
}

std::string TBVXQuery::PSGetTableName() const {
    return platform::GetTableNameFromSQL(FSQL->Text());
}

// ---- published properties ----

const platform::TPropList& TBVXQuery::PublishedProperties() const {
    using C = TBVXQuery;
    static const platform::TPropList kList = [] {
        platform::TPropList L = TBVXDBDataSet(nullptr).PublishedProperties();
        L.push_back(FlagProp<C>(
            "Constrained", [](const C& Q) { return Q.Constrained(); },
            [](C& Q, bool V) { Q.SetConstrained(V); }, false));
        L.push_back(FlagProp<C>(
            "ParamCheck", [](const C& Q) { return Q.ParamCheck(); },
            [](C& Q, bool V) { Q.SetParamCheck(V); }, true));
        L.push_back(FlagProp<C>(
            "RequestSensitive", [](const C& Q) { return Q.RequestSensitive(); },
            [](C& Q, bool V) { Q.SetRequestSensitive(V); }, false));
        L.push_back(FlagProp<C>(
            "ReadOnly", [](const C& Q) { return Q.ReadOnly(); },
            [](C& Q, bool V) { Q.SetReadOnly(V); }, false));
        L.push_back(TextProp<C>(
            "SQL", [](const C& Q) { return const_cast<C&>(Q).SQL().Text(); },
            [](C& Q, const std::string& V) { Q.SetSQLText(V); }));
        return L;
    }();
    return kList;
}

}  // namespace dbengine
