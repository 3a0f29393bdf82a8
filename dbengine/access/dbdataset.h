// The dataset bound to a session component and a database component by
// name: it holds the database exactly while one of its usage flags is set,
// and answers the provider's transaction requests through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/access/cursordataset.h"
#include "platform/data/params.h"
#include "platform/system/classes.h"

namespace dbengine {

class TBVXDatabase;
class TBVXQuery;
class TBVXSession;

// An update object: applies a dataset's update of one kind; it and its
// dataset point at each other.
class TBVXDataSetUpdateObject : public platform::TComponent {
  public:
    using platform::TComponent::TComponent;
    std::string ClassName() const override { return "TBVXDataSetUpdateObject"; }

    // ---- virtual operations, in slot order ----
    virtual TBVXDataSet* GetDataSet() = 0;
    virtual void SetDataSet(TBVXDataSet* ADataSet) = 0;
    virtual void Apply(TUpdateKind UpdateKind) = 0;
};

// Whether the chain of masters from Source's dataset reaches DataSet, so that
// making Source the master of DataSet would close a circle of links.
bool LinksBackTo(const platform::TDataSource* Source, const platform::TDataSet* DataSet);

// The usage flags of a bound dataset.
constexpr int32_t BVX_DBFLAG_OPEN = 0;       // the cursor is open
constexpr int32_t BVX_DBFLAG_PREPARED = 1;   // a statement is prepared
constexpr int32_t BVX_DBFLAG_FIELDDEFS = 3;  // a table is open for its field definitions
constexpr int32_t BVX_DBFLAG_INDEXDEFS = 4;  // a table is open for its index definitions
constexpr int32_t BVX_DBFLAG_PROVIDER = 5;   // a provider transaction or statement

// TBVXDBDataSet: the database component is held from the first usage flag
// set to the last one cleared; each hold is one user of the component, and
// the session closes or frees it when the users are gone unless it keeps its
// connection.
//
// Ownership: the database component is the session's (or the
// application's); the dataset only counts as its user and registered
// client. The update object is not owned.
// Threading: the thread of the application code that uses it.
// Failures: what the session's OpenDatabase raises passes on unchanged and
// leaves the flag unset; "Session name '%s' is not valid" for an unknown
// SessionName; "Cannot perform this operation on an open database" for a
// DatabaseName changed while the database is held.
class TBVXDBDataSet : public TBVXDataSet {
  public:
    explicit TBVXDBDataSet(platform::TComponent* AOwner);
    // Closes, detaches the update object and lets go of the database.
    ~TBVXDBDataSet() override;
    std::string ClassName() const override { return "TBVXDBDataSet"; }
    const platform::TPropList& PublishedProperties() const override;

    // ---- virtual operations added, in slot order ----
    // Cancels a pending edit (or set-key) and closes.
    virtual void Disconnect();
    // Sets or clears usage flag Flag (0..7; others are never stored);
    // answers whether it was set before.
    virtual bool SetDBFlag(int32_t Flag, bool Value);

    // ---- properties ----
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& Value);
    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::string& Value);
    TBVXDataSetUpdateObject* UpdateObject() const { return FUpdateObject; }
    void SetUpdateObject(TBVXDataSetUpdateObject* Value);
    // The database component while a flag is set.
    TBVXDatabase* Database() const { return FDatabase; }
    bool DBFlag(int32_t Flag) const;

    // Opens on a cursor handed in from outside (a statement's result); none
    // releases the open flag the caller had taken and opens nothing.
    void OpenOnCursor(std::unique_ptr<TBVXCursor> ACursor);

    // ---- provider ----
    bool PSIsSQLBased() const { return false; }
    char PSGetQuoteChar() const { return '"'; }
    // The session named SessionName holds a database component named
    // DatabaseName with a transaction running.
    bool PSInTransaction();
    void PSStartTransaction();
    // Commits (with a forced flush) or rolls back through the database held.
    void PSEndTransaction(bool Commit);
    bool PSUpdateRecord(TUpdateKind UpdateKind, platform::TDataSet* Delta) override;
    // Runs SQL through the database held for the statement (flag 5, given
    // back as it was afterwards), Params' values normalised for the engine.
    // With ResultSet, the statement runs through a new query handed back
    // there, which stays open on rows it returns. Answers the rows affected.
    int32_t PSExecuteStatement(const std::string& SQL, const platform::TParams* Params,
                               std::unique_ptr<TBVXQuery>* ResultSet = nullptr);

  protected:
    void OpenCursor(bool InfoQuery) override;
    void CloseCursor() override;
    // The supplied cursor while OpenOnCursor opens; none otherwise.
    std::unique_ptr<TBVXCursor> CreateHandle() override;
    void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;

  private:
    friend class TBVXSession;
    friend class TBVXDatabase;

    // Told by a database component that goes while this dataset still holds
    // it through a flag other than the open cursor's: the flags and the
    // reference go with it.
    void DatabaseFreed();

    std::string FSessionName;
    std::string FDatabaseName;
    uint8_t FDBFlags = 0;
    TBVXDatabase* FDatabase = nullptr;
    bool FSuppliedCursorFlag = false;
    std::unique_ptr<TBVXCursor> FSuppliedCursor;
    TBVXDataSetUpdateObject* FUpdateObject = nullptr;
};

}  // namespace dbengine
