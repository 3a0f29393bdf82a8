// The remote cursor: requests to the server's cursor, and the row block the
// client walks between them.
#include "dbengine/net/remotecursor.h"

#include <algorithm>
#include <cstring>

#include "dbengine/access/cachedupdates.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/net/remotedatabase.h"
#include "dbengine/net/remoteevaluator.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/requests.h"

namespace dbengine {

namespace {

// Gives the client a cursor whose rows come from a cursor on the server. Replies to moves bring
// the cursor's state and a block of rows, and single steps walk that block without a request until
// they would leave it. Requests that move carry the bookmark and the end flags, which tell the
// server where the client stands. The state has to be taken before the block, since an index
// change rebuilds the row, the bookmark and the entry size the block is read with. Computed
// columns, the row filter and cached edits are handled on the client.
constexpr int32_t kFilterCapacity = 256;
// The protocol versions from which a server initializes rows and cancels
// row edits itself.
constexpr int64_t kProtocolInitializeRow = 10300;
// Between the two limits a server initializes rows but does not cancel edits: with version 10350,
// InitializeRow sends its request and CancelRow falls back to unlocking the row.
constexpr int64_t kProtocolCancelRow = 10400;

// A reply whose row block does not fit this cursor's rows.
[[noreturn]] void RaiseBadBlock(int32_t Code, const std::string& Detail) {
    RaiseError(TBVXErrorMessage::ObjectCorrupt, {"message", std::to_string(Code), Detail});
}

}  // namespace

// ---- TBVXRemoteRowValue ----------------------------------------------------------

bool TBVXRemoteRowValue::HasNoChain() {
    // A length above 0 with block 0 marks a large object whose bytes did not come with the row and
    // have to be asked for.
    return DataType == DATATYPE_LOB && !IsNull() && GetBlobBlock() == 0 && GetBlobLength() > 0;
}

void TBVXRemoteRowValue::LoadBlob() {
    if (BlobLoaded || !BlobStream || !HasNoChain()) {
        TBVXStaticRowValue::LoadBlob();
        return;
    }
    const TBVXCursorRow& Row = *static_cast<TBVXCursorRowValues*>(Owner)->Row;
    TBVXMemoryStream Data;
    // The column takes the place of the block number, negated and shifted by one: position 0
    // becomes -1 and position 2 becomes -3, so no column can be taken for block 0. The bytes land
    // in a separate stream first, so a failed request leaves the value unloaded and its own stream
    // untouched.
    Row.Cursor->ReadBlob(Row.RowNumber, -(Column->Position + 1), false, Data);
    BlobStream->SetSizeQuietly(Data.Size());
    if (Data.Size() > 0)
        std::memcpy(BlobStream->Memory, Data.Memory, static_cast<size_t>(Data.Size()));
    MarkBlobLoaded();
    BlobStream->SetPosition(0);
}

void TBVXRemoteRowValue::ReleaseBlob() {
    // A modified value keeps its bytes, because the edit exists only here until ChangedBlobs
    // collects it for the server. An unmodified one can be dropped, as LoadBlob is able to fetch
    // it again.
    if (!BlobStream || !BlobLoaded || Modified) return;
    BlobLoaded = false;
    BlobStream->SetSizeQuietly(0);
}

// ---- TBVXRemoteCursorRowValues ----------------------------------------------------

TBVXRemoteCursorRowValues::TBVXRemoteCursorRowValues(TBVXCursorRow* ARow, TBVXColumns* AColumns)
    : TBVXCursorRowValues(ARow, AColumns) {
    // The base constructor made its own kind of values.
    FreeValues();
    // A virtual call made while the base constructor ran could not reach this class's CreateValue,
    // so the values are made a second time now that it can.
    CreateValues();
}

TBVXValue* TBVXRemoteCursorRowValues::CreateValue(int32_t Index) {
    TBVXColumn* Column = Columns->GetItem(Index);
    if (Column->Computed) return TBVXCursorRowValues::CreateValue(Index);
    return new TBVXRemoteRowValue(this, Column);
}

// ---- TBVXRemoteCursorRow ---------------------------------------------------------

TBVXRemoteCursorRow::TBVXRemoteCursorRow(TBVXCursor* ACursor) : TBVXCursorRow(ACursor) {
    auto Values = std::make_unique<TBVXRemoteCursorRowValues>(this, ACursor->Columns.get());
    BookmarkValues->Clear();
    RowValues = std::move(Values);
    BuildBookmarkValues();
}

std::vector<TBVXBlobColumn> TBVXRemoteCursorRow::ChangedBlobs() {
    std::vector<TBVXBlobColumn> Changed;
    for (int32_t i = 0; i < RowValues->Count(); ++i) {
        TBVXRowValue* Value = RowValues->RowValue(i);
        if (!Value || !Value->Modified) continue;
        // SaveBlob hands a loaded, modified large object to the cursor's
        // WriteBlob, which appends its size and bytes here; other values
        // write nothing.
        TBVXMemoryStream Written;
        Value->SaveBlob(&Written);
        // The first 4 bytes are the length that WriteBlob put in front: 14 bytes written give 10
        // bytes of data. Exactly 4 bytes mean a large object left empty by the edit, which is
        // still sent; fewer mean the value wrote nothing.
        if (Written.Size() < 4) continue;
        TBVXBlobColumn Blob;
        Blob.Column = i;
        Blob.Data.assign(reinterpret_cast<const char*>(Written.Memory) + 4,
                         static_cast<size_t>(Written.Size() - 4));
        Changed.push_back(std::move(Blob));
    }
    return Changed;
}

// ---- TBVXRemoteCursor --------------------------------------------------------------

TBVXRemoteCursor::TBVXRemoteCursor(TBVXRemoteDatabaseManager* ADatabase, int32_t AServerHandle,
                                   const std::string& AName, bool AReadOnly, bool AExclusive)
    : TBVXCursor(AName, AReadOnly, AExclusive),
      Database(ADatabase),
      ServerHandle(AServerHandle),
      Filters(std::make_unique<TBVXHandleObjects>(kFilterCapacity, false)) {
    Database->Cursors->Add(this, false);
    ResetPositionValues();
}

TBVXRemoteCursor::~TBVXRemoteCursor() {
    // Each stage has its own try block, so a failure in one does not keep the later ones from
    // running. The cache table goes first, while the cursor is still registered and its server
    // cursor has not been freed from here.
    try {
        CacheTable.reset();
    } catch (...) {
        // A destructor passes nothing on.
    }
    try {
        RowLocks->ClearLocks();
        if (Database && Database->Cursors->GetObject(Handle) == this)
            Database->Cursors->Remove(this, false);
    } catch (...) {
        // A destructor passes nothing on.
    }
    // The server frees its cursor; a session that is gone has nothing to
    // free, and a lost connection is not reopened to free it.
    try {
        TBVXRemoteSessionManager& S = Session();
        if (ServerHandle != 0 && S.ResourcesCreated && S.Connected && S.LoggedIn) {
            TBVXFreeCursorCall Call;
            Call.Handle = ServerHandle;
            S.Perform(Call);
        }
    } catch (...) {
        // Freeing never raises.
    }
    Filters.reset();
    RangeStart.reset();
    RangeEnd.reset();
    Bookmark.reset();
    CurrentRow.reset();
}

TBVXRemoteSessionManager& TBVXRemoteCursor::Session() const {
    return *Database->Session;
}

// Order matters: the columns get the session's parser, validator and builder before Compile, and
// the position objects are built once the columns are complete, because EntrySize is measured on a
// row made from them. The server's state comes last.
void TBVXRemoteCursor::Ready(const TBVXCursorState& State, bool CursorColumnsLoaded) {
    TBVXRemoteSessionManager& S = Session();
    Columns->Parser = S.Parser.get();
    Columns->Validator = S.Validator.get();
    Columns->Builder = S.Builder.get();
    for (int32_t i = 0; i < Columns->Count; ++i) {
        TBVXColumn* Column = Columns->GetItem(i);
        if (Column->Computed) Column->Compile();
    }
    if (!CursorColumnsLoaded) BuildCursorColumns();
    ResetPositionValues();
    ReadCursorState(State);
}

void TBVXRemoteCursor::ResetPositionValues() {
    CurrentRow = CreateRow();
    Bookmark = std::make_unique<TBVXContainedBookmarkValues>(this);
    RangeStart = std::make_unique<TBVXContainedCursorKeyValues>(this);
    RangeEnd = std::make_unique<TBVXContainedCursorKeyValues>(this);
    TBVXMemoryStream Image;
    // Blocks are walked as entries of one fixed size, so a new row's image is enough to measure
    // it: an image of 100 bytes plus a 4-byte row number gives an EntrySize of 104. The false
    // matches the flag LoadRowFromBlock loads with.
    CurrentRow->SaveToStreamEx(Image, false);
    EntrySize = static_cast<int32_t>(Image.Size()) + 4;
}

// ---- the row block ----

void TBVXRemoteCursor::ReadCursorState(const TBVXCursorState& State) {
    // The qualified call sets the index in the base only; this class's own SetActiveIndex would
    // send another request. Rebuilding the position objects also ends the pointers handed out by
    // GetRangeStartValues and GetRangeEndValues.
    if (State.ActiveIndex != ServerActiveIndex) {
        TBVXCursor::SetActiveIndex(State.ActiveIndex);
        ServerActiveIndex = State.ActiveIndex;
        ResetPositionValues();
    }
    Filtered = State.Filtered;
    FilterTime = State.FilterTime;
    RangeActive = State.RangeActive;
    RowCount = State.RowCount;
    TotalRowCount = State.TotalRowCount;
}

void TBVXRemoteCursor::ReadRowBlock(const TBVXRowBlock& RowBlock) {
    const auto Size = static_cast<int64_t>(RowBlock.Entries.size());
    // Whole entries of this cursor's rows, and a current entry among them.
    if (Size % EntrySize != 0)
        RaiseBadBlock(fcNextRow, "the row block does not hold whole rows of the cursor");
    // With an EntrySize of 104 and a block of 312 bytes, offsets 0, 104 and 208 pass and 312 is
    // refused, as no entry would fit behind it. Both checks stand before the first change to the
    // block, so a bad reply leaves the block held so far as it was.
    if (Size > 0 && (RowBlock.Offset < 0 || RowBlock.Offset % EntrySize != 0 ||
                     RowBlock.Offset + EntrySize > Size))
        RaiseBadBlock(fcNextRow, "the row block's current entry lies outside its rows");
    CursorBOF = RowBlock.Bof;
    CursorEOF = RowBlock.Eof;
    Block.SetSize(Size);
    if (Size > 0) std::memcpy(Block.Memory, RowBlock.Entries.data(), static_cast<size_t>(Size));
    if (Size == 0) {
        // No row: nothing is current.
        Block.SetPosition(0);
        CurrentRowNumber = 0;
        CurrentRow->ClearValues();
        Bookmark->SetAllNull();
        return;
    }
    // Reading the number leaves the position at the row image, 4 bytes into the entry.
    // NextInBlock, PriorInBlock and LoadRowFromBlock count on the position resting there.
    Block.SetPosition(RowBlock.Offset);
    int32_t Number = 0;
    Block.ReadInt32(Number);
    CurrentRowNumber = Number;
    LoadRowFromBlock(*CurrentRow);
}

// Loads without moving on: the position is put back whether the load succeeds or raises, so the
// same row can be loaded again. Bookmark follows the loaded row even if Row is the caller's. With
// an empty block Row is cleared and Bookmark stays.
void TBVXRemoteCursor::LoadRowFromBlock(TBVXCursorRow& Row) {
    if (Block.Size() == 0) {
        Row.ClearValues();
        return;
    }
    const int64_t At = Block.Position();
    try {
        // The qualified call runs the base's load even if Row's class overrides it.
        Row.TBVXCursorRow::LoadFromStreamEx(Block, false);
    } catch (...) {
        Block.SetPosition(At);
        throw;
    }
    Block.SetPosition(At);
    Bookmark->Assign(*Row.BookmarkValues);
}

bool TBVXRemoteCursor::NextInBlock() {
    CursorBOF = false;
    CursorEOF = false;
    // From the resting position, one row image further on is the next entry. With an EntrySize of
    // 104 and 3 rows in 312 bytes, position 4 leads to 104 and then rests at 108; from 212 the sum
    // is 312, the end of the block, and the answer is false.
    const int64_t RowSize = EntrySize - 4;
    if (Block.Size() == 0 || Block.Position() + RowSize >= Block.Size()) return false;
    Block.SetPosition(Block.Position() + RowSize);
    int32_t Number = 0;
    Block.ReadInt32(Number);
    CurrentRowNumber = Number;
    return true;
}

bool TBVXRemoteCursor::PriorInBlock() {
    CursorBOF = false;
    CursorEOF = false;
    // Back over one row image and two 4-byte row numbers, this entry's and the one before: with an
    // EntrySize of 104, position 108 gives 108 - 100 - 8 = 0, the start of the first entry, and
    // position 4 gives -104, so the block holds no prior row.
    const int64_t Back = Block.Position() - (EntrySize - 4) - 8;
    if (Block.Size() == 0 || Back < 0) return false;
    Block.SetPosition(Back);
    int32_t Number = 0;
    Block.ReadInt32(Number);
    CurrentRowNumber = Number;
    return true;
}

// With no bytes left both block walks answer false, so the next step in either direction asks the
// server.
void TBVXRemoteCursor::EmptyBlock() {
    Block.SetSize(0);
    Block.SetPosition(0);
}

// ---- the request frame ----

template <class C>
void TBVXRemoteCursor::Send(C& Call) {
    // Steps inside the block are not reported to the server, so each request sent through here
    // states the client's position itself. RowsPerFetch is at least 1, even for a RowBlockSize of
    // 0 or less.
    Call.Cursor = ServerHandle;
    Call.Position.Bookmark = Bookmark.get();
    Call.Position.Bof = CursorBOF;
    Call.Position.Eof = CursorEOF;
    Call.RowsPerFetch = std::max(RowBlockSize, 1);
    Session().Perform(Call);
}

template <class C>
void TBVXRemoteCursor::TakeStateAndBlock(C& Call) {
    ReadCursorState(Call.Result.State);
    ReadRowBlock(Call.Result.Block);
}

template <class C>
void TBVXRemoteCursor::Move(C& Call) {
    Send(Call);
    TakeStateAndBlock(Call);
}

void TBVXRemoteCursor::KeepFilterWalkEnds() {
    CursorBOF = FBOF;
    CursorEOF = FEOF;
}

// Returns what the row filter step answers, not whether the server found something; callers that
// need Call.Found or Call.Changed read it from the call afterwards.
template <class C>
bool TBVXRemoteCursor::Move(C& Call, int32_t Skip) {
    Move(Call);
    return SkipFilteredRows(Skip);
}

// Filter IDs given to callers are handles in Filters, not the server's numbers. The range test
// comes before the lookup, and an empty slot or an object of another class ends in the same error.
TBVXRemoteFilter& TBVXRemoteCursor::FindFilter(int32_t Handle) {
    auto* Filter = Filters->IsHandleInRange(Handle)
                       ? dynamic_cast<TBVXRemoteFilter*>(Filters->GetObject(Handle))
                       : nullptr;
    if (!Filter) RaiseFilterError("Filter not found");
    return *Filter;
}

// ---- the abstract cursor's operations ----

int32_t TBVXRemoteCursor::GetActiveIndex() {
    return ServerActiveIndex;
}

// ServerActiveIndex is not touched here; it changes when the reply's state is read, so a failed
// request leaves the old index in force.
void TBVXRemoteCursor::SetActiveIndex(int32_t Index) {
    TBVXSetActiveIndexCall Call;
    Call.Number = Index;
    Move(Call, BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::GetRangeActive() {
    return RangeActive;
}

TBVXContainedCursorKeyValues* TBVXRemoteCursor::GetRangeStartValues() {
    return RangeStart.get();
}

TBVXContainedCursorKeyValues* TBVXRemoteCursor::GetRangeEndValues() {
    return RangeEnd.get();
}

bool TBVXRemoteCursor::GetBOF() {
    return CursorBOF;
}

bool TBVXRemoteCursor::GetEOF() {
    return CursorEOF;
}

bool TBVXRemoteCursor::GetFiltered() {
    return Filtered;
}

double TBVXRemoteCursor::GetFilterExecutionTime() {
    return FilterTime;
}

int32_t TBVXRemoteCursor::GetCurrentRowNumber() {
    return CurrentRowNumber;
}

bool TBVXRemoteCursor::SetToRowNumber(int32_t RowNumber) {
    TBVXSetToRowNumberCall Call;
    Call.Number = RowNumber;
    return Move(Call, BVX_SKIP_HERE);
}

int32_t TBVXRemoteCursor::GetRowCount() {
    return RowCount;
}

int32_t TBVXRemoteCursor::GetTotalRowCount() {
    return TotalRowCount;
}

void TBVXRemoteCursor::ReadCurrentRow(TBVXCursorRow& Row) {
    LoadRowFromBlock(Row);
}

// A step inside the block moves only the block position and CurrentRowNumber and clears both end
// flags. Bookmark does not follow until LoadRowFromBlock reads the row.
void TBVXRemoteCursor::NextRow() {
    if (NextInBlock()) return;
    TBVXNextRowCall Call;
    Move(Call);
}

void TBVXRemoteCursor::PriorRow() {
    if (PriorInBlock()) return;
    TBVXPriorRowCall Call;
    Move(Call);
}

void TBVXRemoteCursor::ReadBlob(int32_t RowID, int32_t BlockNumber, bool Compressed,
                                TBVXMemoryStream& Stream) {
    TBVXReadBlobCall Call;
    Call.Cursor = ServerHandle;
    Call.Arg1 = RowID;
    Call.Arg2 = BlockNumber;
    Call.Arg3 = Compressed;
    Session().Perform(Call);
    Stream.SetSize(static_cast<int64_t>(Call.Data.size()));
    if (!Call.Data.empty()) std::memcpy(Stream.Memory, Call.Data.data(), Call.Data.size());
    Stream.SetPosition(0);
}

// Sends nothing: with a target stream the length and the bytes are appended for ChangedBlobs to
// pick up, and without one only Length is reported.
void TBVXRemoteCursor::WriteBlob(void* Arg, int32_t& /*BlockNumber*/, int32_t& Length,
                                 int32_t /*Compression*/, TBVXMemoryStream& Stream) {
    auto* Target = static_cast<TBVXMemoryStream*>(Arg);
    Length = static_cast<int32_t>(Stream.Size());
    if (!Target) return;
    Target->WriteInt32(Length);
    if (Length > 0) Target->Write(Stream.Memory, Length);
}

void TBVXRemoteCursor::ComputeColumn(TBVXExprToken* Tree, TBVXRowValues& RowValues) {
    TBVXRemoteExprEvaluator* Evaluator = Session().Evaluator.get();
    if (!Evaluator) throw platform::Exception("The remote session has no evaluator");
    Evaluator->ComputeColumn(Tree, RowValues);
}

bool TBVXRemoteCursor::First() {
    TBVXFirstRowCall Call;
    return Move(Call, BVX_SKIP_FORWARD);
}

bool TBVXRemoteCursor::Next() {
    NextRow();
    return SkipFilteredRows(BVX_SKIP_FORWARD);
}

bool TBVXRemoteCursor::Prior() {
    PriorRow();
    return SkipFilteredRows(BVX_SKIP_BACKWARD);
}

bool TBVXRemoteCursor::Last() {
    TBVXLastRowCall Call;
    return Move(Call, BVX_SKIP_BACKWARD);
}

bool TBVXRemoteCursor::Refresh() {
    TBVXRefreshCursorCall Call;
    Move(Call, BVX_SKIP_HERE);
    return Call.Changed;
}

void TBVXRemoteCursor::LockRow(TBVXCursorRow& Row, int32_t P2, int32_t P3) {
    TBVXLockRowCall Call;
    Call.Cursor = ServerHandle;
    Call.Row.Row = &Row;
    Call.LockArg1 = P2;
    Call.LockArg2 = P3;
    // The server is asked first, so a refused lock raises before the base's LockRow runs.
    Session().Perform(Call);
    TBVXCursor::LockRow(Row, P2, P3);
}

void TBVXRemoteCursor::UnlockRow(TBVXCursorRow& Row) {
    TBVXUnlockRowCall Call;
    Call.Cursor = ServerHandle;
    Call.Row.Row = &Row;
    Session().Perform(Call);
    TBVXCursor::UnlockRow(Row);
}

void TBVXRemoteCursor::UnlockAllRows() {
    TBVXUnlockAllRowsCall Call;
    Call.Handle = ServerHandle;
    Session().Perform(Call);
    TBVXCursor::UnlockAllRows();
}

std::unique_ptr<TBVXCursorRow> TBVXRemoteCursor::CreateRow() {
    return std::make_unique<TBVXRemoteCursorRow>(this);
}

void TBVXRemoteCursor::InitializeRow(TBVXCursorRow& Row) {
    TBVXCursor::InitializeRow(Row);
    if (Session().ServerVersion < kProtocolInitializeRow) return;
    TBVXInitializeRowCall Call;
    Call.Cursor = ServerHandle;
    Call.Row = &Row;
    Session().Perform(Call);
}

void TBVXRemoteCursor::GetCurrentRow(TBVXCursorRow& Row, bool Refresh) {
    if (!Refresh) {
        LoadRowFromBlock(Row);
        SkipFilteredRows(BVX_SKIP_HERE);
        return;
    }
    TBVXGetCurrentRowCall Call;
    Call.Row.Row = &Row;
    Move(Call);
    LoadRowFromBlock(Row);
    UpdateBOFEOF();
}

namespace {

// The changed large objects of a row that goes to the server; a row this
// cursor did not make has none that it could send.
std::vector<TBVXBlobColumn> BlobsOf(TBVXCursorRow& Row) {
    auto* Remote = dynamic_cast<TBVXRemoteCursorRow*>(&Row);
    return Remote ? Remote->ChangedBlobs() : std::vector<TBVXBlobColumn>();
}

}  // namespace

// Insert, update and delete: the row (with its changed large objects when
// the request carries them), the reply's rows, and the row read back.
template <class C>
bool TBVXRemoteCursor::EditRow(C& Call, TBVXCursorRow& Row) {
    Call.Row.Row = &Row;
    if (Call.Row.WithBlobs) Call.Row.Blobs = BlobsOf(Row);
    // The blobs have to be collected before this, since the reply's current row is loaded over Row
    // afterwards. Failures raise, so the result is true whatever the filter step answers.
    Move(Call);
    LoadRowFromBlock(Row);
    SkipFilteredRows(BVX_SKIP_HERE);
    return true;
}

bool TBVXRemoteCursor::InsertRow(TBVXCursorRow& Row) {
    TBVXInsertRowCall Call;
    return EditRow(Call, Row);
}

bool TBVXRemoteCursor::UpdateRow(TBVXCursorRow& Row) {
    TBVXUpdateRowCall Call;
    return EditRow(Call, Row);
}

bool TBVXRemoteCursor::DeleteRow(TBVXCursorRow& Row) {
    TBVXDeleteRowCall Call;
    return EditRow(Call, Row);
}

void TBVXRemoteCursor::CancelRow(TBVXCursorRow& Row) {
    if (Session().ServerVersion < kProtocolCancelRow) {
        UnlockRow(Row);
        return;
    }
    TBVXCancelRowCall Call;
    Call.Cursor = ServerHandle;
    Call.Row.Row = &Row;
    Session().Perform(Call);
}

void TBVXRemoteCursor::Flush() {
    TBVXFlushCursorCall Call;
    Call.Handle = ServerHandle;
    Session().Perform(Call);
}

bool TBVXRemoteCursor::SetToBookmark(TBVXKeyValues& Values) {
    TBVXSetToRowBookmarkCall Call;
    Call.Bookmark = &Values;
    Move(Call, BVX_SKIP_HERE);
    return Call.Found;
}

bool TBVXRemoteCursor::SetToSequenceNumber(int32_t N) {
    TBVXSetToSequenceNumberCall Call;
    Call.Number = N;
    return Move(Call, BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::SetToRowValues(TBVXRowValues& RowValues) {
    TBVXSetToRowValuesCall Call;
    Call.RowValues = &RowValues;
    return Move(Call, BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::LocateRow(TBVXMappedCursorColumns& LocateColumns, TBVXValues& Values,
                                 int32_t PartialLength, bool IgnoreCase) {
    TBVXLocateRowCall Call;
    Call.LocateColumns = &LocateColumns;
    Call.LocateValues = &Values;
    Call.PartialLength = PartialLength;
    Call.IgnoreCase = IgnoreCase;
    Move(Call);
    if (SkipFilteredRows(BVX_SKIP_HERE)) return Call.Found;
    // The row filter moved the cursor on: does the row now current match?
    return CurrentRowMatchesKey(LocateColumns, Values, PartialLength, IgnoreCase);
}

bool TBVXRemoteCursor::FindKey(TBVXKeyValues& KeyValues, bool Partial, bool IgnoreCase) {
    const int32_t PartialLength = Partial ? GetPartialKeyLength(KeyValues) : 0;
    TBVXFindRowByKeyCall Call;
    Call.KeyValues = &KeyValues;
    Call.PartialKey = Partial;
    Call.IgnoreCase = IgnoreCase;
    Move(Call);
    if (SkipFilteredRows(BVX_SKIP_HERE)) return Call.Found;
    std::unique_ptr<TBVXMappedCursorColumns> KeyColumns = GetActiveIndexColumns();
    return KeyColumns && CurrentRowMatchesKey(*KeyColumns, KeyValues, PartialLength, IgnoreCase);
}

bool TBVXRemoteCursor::SetRange(TBVXKeyValues& StartValues, TBVXKeyValues& EndValues) {
    TBVXSetRangeCall Call;
    Call.StartValues = &StartValues;
    Call.EndValues = &EndValues;
    Move(Call);
    // Assigned after the reply: a failed request keeps the old ends, and an index change in the
    // reply would have replaced objects filled earlier.
    RangeStart->Assign(StartValues);
    RangeEnd->Assign(EndValues);
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::CancelRange() {
    TBVXCancelRangeCall Call;
    Move(Call);
    RangeStart->SetAllNull();
    RangeEnd->SetAllNull();
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::SetSequenceRange(int32_t FirstNumber, int32_t LastNumber) {
    TBVXSetSequenceRangeCall Call;
    Call.First = FirstNumber;
    Call.Last = LastNumber;
    return Move(Call, BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::CancelSequenceRange() {
    TBVXCancelSequenceRangeCall Call;
    return Move(Call, BVX_SKIP_HERE);
}

int32_t TBVXRemoteCursor::CreateFilter(const std::string& Text, bool CaseInsensitive,
                                       bool NoPartialCompare, int32_t Option) {
    TBVXCreateFilterCall Call;
    Call.Cursor = ServerHandle;
    Call.Expression = Text;
    Call.Option1 = CaseInsensitive;
    Call.Option2 = NoPartialCompare;
    Call.Option3 = Option != 0;
    Session().Perform(Call);
    // The caller gets the local handle, while Call.Filter stays inside as ServerFilter. The
    // pointer is released only after Add, so an exception there still frees the filter.
    auto Filter = std::make_unique<TBVXRemoteFilter>(Call.Filter);
    Filters->Add(Filter.get(), false);
    return Filter.release()->Handle;
}

bool TBVXRemoteCursor::DropFilter(int32_t FilterID) {
    TBVXRemoteFilter& Filter = FindFilter(FilterID);
    TBVXDropFilterCall Call;
    Call.Number = Filter.ServerFilter;
    // Sending and taking the reply are separate steps here, unlike in Move, to remove the local
    // filter between them; if the request raises, the filter stays.
    Send(Call);
    // The server's filter is gone: so is the local one, before the reply's
    // rows are taken.
    Filters->Remove(&Filter, false);
    delete &Filter;
    TakeStateAndBlock(Call);
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::ActivateFilter(int32_t FilterID) {
    TBVXActivateFilterCall Call;
    Call.Number = FindFilter(FilterID).ServerFilter;
    return Move(Call, BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::DeactivateFilter(int32_t FilterID) {
    TBVXDeactivateFilterCall Call;
    Call.Number = FindFilter(FilterID).ServerFilter;
    return Move(Call, BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::LoadFromStream(TBVXStream& Stream, int64_t Size) {
    // Size caps the read only if it is above 0. With 800 bytes left, a Size of 500 takes 500,
    // while 0 or 2000 takes all 800.
    const int64_t Held = std::max<int64_t>(0, Stream.GetSize() - Stream.GetPosition());
    const int64_t Taken = Size > 0 ? std::min(Size, Held) : Held;
    TBVXLoadFromStreamCall Call;
    Call.Data.resize(static_cast<size_t>(Taken));
    if (Taken > 0 && Stream.Read(Call.Data.data(), static_cast<int32_t>(Taken)) != Taken)
        RaiseBadBlock(fcLoadFromStream, "the cursor stream could not be read whole");
    return Move(Call, BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::SaveToStream(TBVXStream& Stream, bool WithTotal) {
    TBVXSaveToStreamCall Call;
    Move(Call);
    const auto Count = static_cast<int32_t>(Call.Data.size());
    if (WithTotal) Stream.WriteInt32(Count);
    if (Count > 0) Stream.Write(Call.Data.data(), Count);
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::ApplyRowFilter() {
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXRemoteCursor::Empty(bool Flag) {
    TBVXEmptyCursorCall Call;
    Call.Flag = Flag;
    return Move(Call, BVX_SKIP_HERE);
}

TBVXCachedUpdatesManager& TBVXRemoteCursor::Cache() const {
    TBVXRemoteSessionManager& S = Session();
    if (!S.CachedUpdates) RaiseError(TBVXErrorMessage::InvalidRequest, {});
    return *S.CachedUpdates;
}

TBVXCursor* TBVXRemoteCursor::StartCachedUpdates() {
    TBVXCachedUpdatesManager& Manager = Cache();
    // The table is made once and reused, and loaded anew at each start. It stays owned by the
    // cursor, so the caller must not free the returned pointer.
    if (!CacheTable) CacheTable = Manager.CreateCacheTable(*this);
    Manager.LoadCacheTable(*this, *CacheTable);
    return CacheTable.get();
}

bool TBVXRemoteCursor::ApplyCachedUpdates(bool IgnoreMissingRows) {
    // Nothing was cached before the first start.
    if (!CacheTable) return SkipFilteredRows(BVX_SKIP_HERE);
    TBVXCachedUpdatesManager& Manager = Cache();
    TBVXApplyCachedUpdatesCall Call;
    Call.Flag = IgnoreMissingRows;
    TBVXMemoryStream Updates;
    Manager.SaveCachedUpdates(*CacheTable, Updates, false);
    Call.Updates.assign(reinterpret_cast<const char*>(Updates.Memory),
                        static_cast<size_t>(Updates.Size()));
    // The block is dropped before the request, so if applying fails the next step fetches rows
    // from the server rather than walking the ones held before.
    EmptyBlock();
    Move(Call);
    // The edits stay cached when applying them failed.
    Manager.ClearCachedUpdates(*CacheTable);
    return SkipFilteredRows(BVX_SKIP_HERE);
}

void TBVXRemoteCursor::CancelCachedUpdates() {
    // The table stays for a later start. Emptying the block afterwards makes the next step ask the
    // server for rows instead of using those already held.
    if (CacheTable) Cache().ClearCachedUpdates(*CacheTable);
    EmptyBlock();
}

}  // namespace dbengine
