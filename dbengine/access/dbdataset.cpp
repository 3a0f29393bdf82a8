// The dataset bound to its session and database: usage flags that hold the
// database component, the names, the update object and the provider's
// transactions.
#include "dbengine/access/dbdataset.h"

#include <string>
#include <utility>
#include <vector>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/componentprops.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/access/sessioncomponent.h"
#include "platform/data/dberrors.h"
#include "platform/system/sysutils.h"

namespace dbengine {

namespace {

// True while the component is being read from a stream. SetDatabaseName then stores the name with
// no checks.
bool Reading(const platform::TComponent& C) {
    return C.ComponentState().Contains(platform::TComponentStateItem::csReading);
}

// Raises instead of answering null, so callers can use the result at once. The instance exists
// while at least one engine component does.
TBVXEngineInstance& EngineOf() {
    TBVXEngineInstance* I = TBVXEngine::Instance();
    if (!I) platform::DatabaseError("No engine component exists");
    return *I;
}

}  // namespace

// Walks from Source's dataset to its master and onwards. With Source on B and B's master A, the
// walk for A goes B, A and answers true; a null Source answers false. The limit of 1000 steps ends
// the walk in a ring of links that does not contain DataSet.
bool LinksBackTo(const platform::TDataSource* Source, const platform::TDataSet* DataSet) {
    const platform::TDataSet* At = Source ? Source->DataSet() : nullptr;
    for (int32_t Depth = 0; At && Depth < 1000; ++Depth) {
        if (At == DataSet) return true;
        const platform::TDataSource* Master = At->GetDataSource();
        At = Master ? Master->DataSet() : nullptr;
    }
    return false;
}

TBVXDBDataSet::TBVXDBDataSet(platform::TComponent* AOwner) : TBVXDataSet(AOwner) {}

// Close has to run here: once the base destructor runs, virtual calls no longer reach this class's
// CloseCursor. The second block is separate so that a failing Close still lets the update object
// and the flags go.
TBVXDBDataSet::~TBVXDBDataSet() {
    try {
        Close();
    } catch (...) {
        // The dataset goes all the same.
    }
    try {
        SetUpdateObject(nullptr);
        for (int32_t Flag = 0; Flag < 8; ++Flag) SetDBFlag(Flag, false);
    } catch (...) {
        // As above.
    }
}

bool TBVXDBDataSet::DBFlag(int32_t Flag) const {
    return Flag >= 0 && Flag < 8 && (FDBFlags & (1u << Flag)) != 0;
}

// The flags work as a count of uses. Setting 0 makes the mask 1 and opens the database; setting 5
// makes it 33 and opens nothing more; clearing 0 leaves 32, still held; clearing 5 gives 0 and
// releases it.
bool TBVXDBDataSet::SetDBFlag(int32_t Flag, bool Value) {
    if (Flag < 0 || Flag > 7) return false;
    const bool Was = DBFlag(Flag);
    const auto Bit = static_cast<uint8_t>(1u << Flag);
    if (Value && !Was) {
        if (FDBFlags == 0) {
            TBVXSession* Session = EngineOf().GetSession(FSessionName);
            TBVXDatabase* D = Session->OpenDatabase(FDatabaseName);
            D->RegisterClient(this);
            // Stored after the calls that may raise, as is the bit below.
            FDatabase = D;
        }
        FDBFlags = static_cast<uint8_t>(FDBFlags | Bit);
    } else if (!Value && Was) {
        FDBFlags = static_cast<uint8_t>(FDBFlags & ~Bit);
        if (FDBFlags == 0 && FDatabase) {
            TBVXDatabase* D = FDatabase;
            // The reference goes before the calls out, so code that comes back here finds no
            // database. The session is reached through the database, not through EngineOf, so
            // releasing needs no lookup by name.
            FDatabase = nullptr;
            D->UnRegisterClient(this);
            if (TBVXSession* Session = D->Session()) Session->CloseDatabase(D);
        }
    }
    return Was;
}

// Makes no calls back to the database, which is already going. A later SetDBFlag with false finds
// the bit clear and does nothing.
void TBVXDBDataSet::DatabaseFreed() {
    FDBFlags = 0;
    FDatabase = nullptr;
}

void TBVXDBDataSet::Disconnect() {
    const platform::TDataSetState S = State();
    if (S == platform::TDataSetState::dsEdit || S == platform::TDataSetState::dsInsert ||
        S == platform::TDataSetState::dsSetKey)
        Cancel();
    Close();
}

void TBVXDBDataSet::OpenCursor(bool InfoQuery) {
    // The flag comes first because it opens the database that the inherited open works on.
    SetDBFlag(BVX_DBFLAG_OPEN, true);
    TBVXDataSet::OpenCursor(InfoQuery);
}

// The reverse order of OpenCursor: the cursor closes while the database is still held, and the
// flag is cleared whether or not that raises.
void TBVXDBDataSet::CloseCursor() {
    try {
        TBVXDataSet::CloseCursor();
    } catch (...) {
        SetDBFlag(BVX_DBFLAG_OPEN, false);
        throw;
    }
    SetDBFlag(BVX_DBFLAG_OPEN, false);
}

std::unique_ptr<TBVXCursor> TBVXDBDataSet::CreateHandle() {
    // The flag decides, not the pointer, so a second call during the same open gets an empty
    // handle and not a newly created cursor.
    if (FSuppliedCursorFlag) return std::move(FSuppliedCursor);
    return TBVXDataSet::CreateHandle();
}

void TBVXDBDataSet::OpenOnCursor(std::unique_ptr<TBVXCursor> ACursor) {
    if (!ACursor) {
        SetDBFlag(BVX_DBFLAG_OPEN, false);
        return;
    }
    FSuppliedCursorFlag = true;
    FSuppliedCursor = std::move(ACursor);
    try {
        Open();
    } catch (...) {
        FSuppliedCursorFlag = false;
        FSuppliedCursor.reset();
        throw;
    }
    FSuppliedCursorFlag = false;
    // Frees the cursor if Open never asked for it; after CreateHandle has moved it out this does
    // nothing.
    FSuppliedCursor.reset();
}

// ---- names ----

void TBVXDBDataSet::SetDatabaseName(const std::string& Value) {
    if (Reading(*this)) {
        FDatabaseName = Value;
        return;
    }
    // A change of case alone counts as no change and keeps the stored spelling.
    if (platform::SameText(Value, FDatabaseName)) return;
    CheckInactive();
    // A prepared statement has a usage flag of its own, so the query is unprepared before the test
    // for a held database.
    if (auto* Query = dynamic_cast<TBVXQuery*>(this)) Query->UnPrepare();
    if (FDatabase) platform::DatabaseError("Cannot perform this operation on an open database");
    FDatabaseName = Value;
    DataEvent(platform::TDataEvent::dePropertyChange, 0);
}

void TBVXDBDataSet::SetSessionName(const std::string& Value) {
    // Compared exactly, unlike DatabaseName: a change of case is a change here.
    if (Value == FSessionName) return;
    CheckInactive();
    if (auto* Query = dynamic_cast<TBVXQuery*>(this)) Query->UnPrepare();
    FSessionName = Value;
    DataEvent(platform::TDataEvent::dePropertyChange, 0);
}

// ---- the update object ----

void TBVXDBDataSet::SetUpdateObject(TBVXDataSetUpdateObject* Value) {
    if (Value == FUpdateObject) return;
    if (FUpdateObject) {
        FUpdateObject->RemoveFreeNotification(this);
        if (FUpdateObject->GetDataSet() == this) FUpdateObject->SetDataSet(nullptr);
    }
    FUpdateObject = Value;
    if (!Value) return;
    Value->FreeNotification(this);
    // An update object serves one dataset at a time. The other dataset's detach sets the object's
    // dataset to null, so it has to come before the link to this one is made.
    TBVXDataSet* Other = Value->GetDataSet();
    if (Other && Other != this)
        if (auto* Bound = dynamic_cast<TBVXDBDataSet*>(Other)) Bound->SetUpdateObject(nullptr);
    Value->SetDataSet(this);
}

void TBVXDBDataSet::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
    TBVXDataSet::Notification(AComponent, Operation);
    if (Operation == platform::TOperation::opRemove && FUpdateObject &&
        AComponent == static_cast<platform::TComponent*>(FUpdateObject))
        FUpdateObject = nullptr;
}

// ---- provider ----

bool TBVXDBDataSet::PSInTransaction() {
    // Looks the names up without opening anything or taking a usage flag.
    TBVXSession* Session = EngineOf().FindSession(FSessionName);
    TBVXDatabase* D = Session ? Session->FindDatabase(FDatabaseName) : nullptr;
    return D && D->InTransaction();
}

void TBVXDBDataSet::PSStartTransaction() {
    // The flag holds the database until PSEndTransaction; only a failed start gives it back here.
    SetDBFlag(BVX_DBFLAG_PROVIDER, true);
    try {
        FDatabase->StartTransaction(std::vector<std::string>(), -1);
    } catch (...) {
        SetDBFlag(BVX_DBFLAG_PROVIDER, false);
        throw;
    }
}

void TBVXDBDataSet::PSEndTransaction(bool Commit) {
    try {
        // The database may have gone since the start, with DatabaseFreed clearing the reference;
        // then there is nothing to end.
        if (FDatabase) {
            if (Commit)
                FDatabase->Commit(true);
            else
                FDatabase->Rollback();
        }
    } catch (...) {
        SetDBFlag(BVX_DBFLAG_PROVIDER, false);
        throw;
    }
    SetDBFlag(BVX_DBFLAG_PROVIDER, false);
}

int32_t TBVXDBDataSet::PSExecuteStatement(const std::string& SQL, const platform::TParams* Params,
                                          std::unique_ptr<TBVXQuery>* ResultSet) {
    // The former state is kept because the statement may run inside a provider transaction, whose
    // hold on the database must outlast it.
    const bool Was = SetDBFlag(BVX_DBFLAG_PROVIDER, true);
    int32_t Rows = 0;
    try {
        platform::TParams Normalised;
        if (Params) {
            // Works on a copy, so the caller's parameters keep their types and values.
            Normalised.Assign(Params);
            DefaultParamTypes(Normalised);
        }
        TBVXQuery* Query = nullptr;
        if (ResultSet) {
            *ResultSet = std::make_unique<TBVXQuery>(nullptr);
            // The caller's pointer owns the query from here on, also when Execute raises.
            Query = ResultSet->get();
        }
        Rows = FDatabase->Execute(SQL, Params ? &Normalised : nullptr, Query);
    } catch (...) {
        SetDBFlag(BVX_DBFLAG_PROVIDER, Was);
        throw;
    }
    SetDBFlag(BVX_DBFLAG_PROVIDER, Was);
    return Rows;
}

bool TBVXDBDataSet::PSUpdateRecord(TUpdateKind UpdateKind, platform::TDataSet* Delta) {
    return TBVXDataSet::PSUpdateRecord(UpdateKind, Delta);
}

// ---- published properties ----

const platform::TPropList& TBVXDBDataSet::PublishedProperties() const {
    using C = TBVXDBDataSet;
    // Built once, on the first call, from the inherited list and the two names.
    static const platform::TPropList kList = [] {
        platform::TPropList L = TBVXDataSet(nullptr).PublishedProperties();
        L.push_back(TextProp<C>(
            "SessionName", [](const C& D) { return D.SessionName(); },
            [](C& D, const std::string& V) { D.SetSessionName(V); }));
        L.push_back(TextProp<C>(
            "DatabaseName", [](const C& D) { return D.DatabaseName(); },
            [](C& D, const std::string& V) { D.SetDatabaseName(V); }));
        return L;
    }();
    return kList;
}

}  // namespace dbengine
