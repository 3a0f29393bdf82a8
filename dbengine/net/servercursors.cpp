// The connection thread's cursor requests: opening and describing a served
// cursor, the position check, the row block and every cursor operation.
#include <algorithm>
#include <memory>
#include <utility>

#include "dbengine/catalog/columns.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/net/requests.h"
#include "dbengine/net/serverengine.h"
#include "dbengine/net/serverthread.h"

namespace dbengine {

// ---- the objects a session's client holds ----

void TBVXServerSessionManager::DropGoneClientObjects() {
    // An entry goes when its table no longer returns the same object for the handle, which covers
    // a freed handle as well as one since given to another object. The stored object pointer is
    // only compared, so it may already be stale, but the table pointer is called through, so a
    // table must outlive its entries. erase returns the next position, which is why the loop steps
    // forward only when it keeps an entry.
    for (auto At = FClientObjects.begin(); At != FClientObjects.end();) {
        if (At->first.first->GetObject(At->first.second) != At->second)
            At = FClientObjects.erase(At);
        else
            ++At;
    }
}

// Sweeps out stale entries first, so the map does not fill up with objects that went away without
// RemoveClientObject. The key pairs the table's address with the handle, so equal handle numbers
// in two tables stay apart. The object must already have its handle when it gets here.
void TBVXServerSessionManager::AddClientObject(TBVXHandleObjects& Table, TBVXHandleObject* Object) {
    DropGoneClientObjects();
    FClientObjects[{&Table, Object->Handle}] = Object;
}

// Resolves a handle sent by the client only if it was registered in this session. A handle that is
// valid in the table but was not added through AddClientObject gives nullptr, just like an unknown
// one.
TBVXHandleObject* TBVXServerSessionManager::ClientObject(TBVXHandleObjects& Table, int32_t Handle) {
    if (!Table.IsValidHandle(Handle)) return nullptr;
    const auto At = FClientObjects.find({&Table, Handle});
    if (At == FClientObjects.end()) return nullptr;
    TBVXHandleObject* Object = Table.GetObject(Handle);
    // The comparison guards against handle reuse. If handle 7 was registered for object A, A was
    // freed and 7 now belongs to B, the table returns B while the entry still holds A, and the
    // caller gets nullptr.
    return Object != nullptr && Object == At->second ? Object : nullptr;
}

// Forgets the entry but leaves the object itself alone. It reads the object's handle, so it has to
// be called before the object is deleted.
void TBVXServerSessionManager::RemoveClientObject(TBVXHandleObjects& Table,
                                                  TBVXHandleObject* Object) {
    FClientObjects.erase({&Table, Object->Handle});
}

// ---- the parts of a cursor reply ----

TBVXLocalCursor* TBVXServerThread::CursorOf(TBVXServerSessionManager& Session, int32_t Handle) {
    // A dynamic_cast of nullptr gives nullptr, so an unknown handle and an object of another kind
    // end in the same exception. The RequestRow test belongs here because HandleCursorRequest
    // dereferences that row without testing it again.
    auto* Cursor = dynamic_cast<TBVXLocalCursor*>(Session.ClientObject(*Session.Cursors, Handle));
    if (!Cursor || Cursor->Closed || !Cursor->RequestRow) throw TInvalidRequest();
    return Cursor;
}

// Reads the client's position from the request and moves the cursor to it. The reader must stand
// exactly at the position fields, since they are consumed here. Position only borrows the
// bookmark, and both last no longer than this call.
void TBVXServerThread::SyncCursorPosition(TBVXFieldReader& Fields, TBVXLocalCursor& Cursor) {
    TBVXContainedBookmarkValues Bookmark(&Cursor);
    TBVXCursorPosition Position;
    Position.Bookmark = &Bookmark;
    Position.Fields(Fields);
    Cursor.SyncToBookmark(Bookmark, Position.Bof, Position.Eof);
}

void TBVXServerThread::ReadRowsPerFetch(TBVXFieldReader& Fields) {
    int32_t Rows = 1;
    Fields.I32(Rows);
    // A block of no rows would name a current entry that is not there.
    RowsPerFetch = std::max(Rows, 1);
}

// Takes the values from the cursor at the moment of the call. It therefore has to follow the
// operation, so that the counts and the active index are the new ones, and come before
// WriteRowBlock, which moves the cursor.
void TBVXServerThread::WriteCursorState(TBVXCursor& Cursor) {
    TBVXCursorState State;
    State.ActiveIndex = Cursor.GetActiveIndex();
    State.Filtered = Cursor.GetFiltered();
    State.FilterTime = Cursor.GetFilterExecutionTime();
    State.RangeActive = Cursor.GetRangeActive();
    State.RowCount = Cursor.GetRowCount();
    State.TotalRowCount = Cursor.GetTotalRowCount();
    TBVXFieldWriter f(*Comms->SendMsg, ClientVersion);
    State.Fields(f);
}

// Collects up to RowsPerFetch rows by really moving the cursor, then writes them as one block.
// Rows are read in forward order even for a backward block: the cursor first steps back to where
// the block starts and then reads toward the row it came from.
void TBVXServerThread::WriteRowBlock(TBVXLocalCursor& Cursor, bool Backward, bool RefreshFirst) {
    RowBuffer.Clear();
    try {
        // Both flags are saved before the walk below changes them. The client has to learn where
        // its operation left the cursor, not where the reading stopped.
        const bool Bof = Cursor.GetBOF();
        const bool Eof = Cursor.GetEOF();
        // A move past either end leaves the cursor at that end's row.
        const auto StandOnEnd = [&Cursor](bool AtStart) {
            // Row number 0 means the cursor is on no row. A cursor that already stands on a row is
            // left there.
            if (Cursor.GetCurrentRowNumber() != 0) return;
            if (AtStart)
                Cursor.First();
            else
                Cursor.Last();
        };
        // Moves only when exactly one flag is set, as only then is it clear which end is meant.
        if (Bof != Eof) StandOnEnd(Bof);
        int32_t Count = RowsPerFetch;
        if (Backward) {
            Count = 1;
            // Count starts at 1 for the current row and grows with each step that does not report
            // BOF. With RowsPerFetch at 5, the cursor on its third row and BOF reported by the
            // step before the first row, two steps raise Count to 3 and the third ends the loop,
            // so three rows are sent instead of five.
            while (!Cursor.GetBOF() && Count < RowsPerFetch) {
                Cursor.Prior();
                if (!Cursor.GetBOF()) ++Count;
            }
            // The last step back may have left the cursor before its first row, and the forward
            // reading has to begin on that row.
            if (Cursor.GetBOF()) StandOnEnd(true);
        }
        // This one row is the target of every read in the loop, so each row must be added to
        // RowBuffer before the next read overwrites it.
        TBVXCursorRow& Row = *Cursor.AllocateRequestRow();
        int32_t EntrySize = 0;
        for (int32_t Read = 0; Read < Count; ++Read) {
            const int32_t Number = Cursor.GetCurrentRowNumber();
            // An empty cursor (or one past its rows) has no row to send.
            if (Number == 0) break;
            // Only the first row read can be refreshed. RefreshFirst is set for fcGetCurrentRow
            // alone, whose block runs forward, so that first row is the current one.
            Cursor.GetCurrentRow(Row, RefreshFirst && Read == 0);
            const size_t Before = RowBuffer.Entries.size();
            RowBuffer.AddEntry(Number, Row);
            // The growth of the entry bytes is the size of the entry just added: 300 bytes before
            // and 420 after give 120. The value left after the loop belongs to the last entry, and
            // it stays 0 when no row was read.
            EntrySize = static_cast<int32_t>(RowBuffer.Entries.size() - Before);
            Cursor.Next();
            if (Cursor.GetEOF()) break;
        }
        // The walk has taken the cursor away from the row the client regards as current, so it no
        // longer counts as positioned.
        Cursor.Positioned = false;
        RowBuffer.Bof = Bof;
        RowBuffer.Eof = Eof;
        RowBuffer.Finish(Backward, EntrySize);
        TBVXFieldWriter f(*Comms->SendMsg, ClientVersion);
        RowBuffer.Fields(f);
    } catch (...) {
        // A failure can come in the middle of the walk, so the mark is cleared here as well. The
        // half-filled buffer is emptied before the exception goes on to the caller.
        Cursor.Positioned = false;
        RowBuffer.Clear();
        throw;
    }
    // The buffer belongs to the thread and not to this call, so the rows are dropped once they are
    // in the message.
    RowBuffer.Clear();
}

void TBVXServerThread::WriteCursorOpen(TBVXServerSessionManager& Session,
                                       std::unique_ptr<TBVXCursor> Cursor) {
    TBVXFieldWriter f(*Comms->SendMsg, ClientVersion);
    auto* Served = dynamic_cast<TBVXLocalCursor*>(Cursor.get());
    if (!Served) {
        // Only local cursors are served; anything else is no cursor here.
        int32_t None = 0;
        f.I32(None);
        return;
    }
    // CursorOf refuses a cursor without a request row, so the row is allocated before the handle
    // is given out. The unique_ptr still owns the cursor at this point and frees it if the
    // allocation throws.
    Served->AllocateRequestRow();
    // The session's cursor table owns the cursor from here on.
    TBVXCursor* Owned = Cursor.release();
    Session.AddClientObject(*Session.Cursors, Owned);
    TBVXCursorOpen Open;
    Open.Handle = Owned->Handle;
    Open.Name = Owned->Name;
    Open.ReadOnly = Owned->ReadOnly;
    Open.SecondCursor = Owned->Exclusive;
    Open.AttachCursor(*Owned);
    // The order of these writes is the layout of the reply, with the cursor state following the
    // three lists. No row block is sent on opening.
    f.I32(Open.Handle);
    f.Str(Open.Name);
    f.Bool(Open.ReadOnly);
    f.Bool(Open.SecondCursor);
    f.Objects(Open.Columns, "columns");
    f.Objects(Open.CursorColumns, "cursor columns");
    f.Objects(Open.Indexes, "indexes");
    WriteCursorState(*Owned);
}

// ---- the requests ----

namespace {

// The requests that answer State+Block: whether they carry CursorPosition
// and whether their block is read backward.
struct TMoveKind {
    // Says whether position fields stand before the block size. A wrong value here would make the
    // reader take one for the other.
    bool Positioned;
    // Set for Prior and Last, whose block leads up to the current row instead of starting from it.
    bool Backward;
};

// The column values of a Set to Row Values request: value images typed like
// the cursor's columns, read apart from the request row so that a list of
// another length cannot change the row's own.
class TSentRowValues : public TBVXValues {
  public:
    explicit TSentRowValues(TBVXColumns& AColumns) : Columns(AColumns) {}
    TBVXValue* CreateValue(int32_t Index) override {
        // A value past the last column gets no object. The copying loop of fcSetToRowValues tests
        // for such empty entries.
        if (Index < 0 || Index >= Columns.Count) return nullptr;
        TBVXColumn* Column = Columns.GetItem(Index);
        auto* Value = new TBVXContainedValue();
        Value->SetDataType(static_cast<uint32_t>(Column->DataType));
        Value->SetSubType(Column->SubType);
        Value->SetLength(Column->Length);
        Value->SetScale(static_cast<uint32_t>(Column->Scale));
        Value->SetCollation(static_cast<uint32_t>(Column->Collation));
        return Value;
    }
    // Only a reference, so the cursor's columns must outlive the values read with them.
    TBVXColumns& Columns;
};

// The row of an update comes without its values' modified marks: the
// values that differ from the row stored under its number are the ones the
// update writes, with the large objects the client sent (marked as they
// were read). Against a row the cursor no longer stands on, every value
// counts as changed.
void MarkChangedValues(TBVXLocalCursor& Cursor, TBVXCursorRow& Sent) {
    // The stored row is read into a row of its own, so the values the client sent are not
    // overwritten. The cursor must already be synchronized to the client's position, because the
    // comparison uses its current row.
    std::unique_ptr<TBVXCursorRow> Stored = Cursor.CreateRow();
    bool Same = false;
    try {
        Cursor.ReadCurrentRow(*Stored);
        // Equal row numbers show that it is still the same row, and equal counts let one index
        // serve both value lists.
        Same = Stored->RowNumber == Sent.RowNumber &&
               Stored->RowValues->Count() == Sent.RowValues->Count();
    } catch (const EBVXException&) {
        // A stored row that cannot be read is treated like a different row, so the update goes on
        // with the values marked as changed. Exceptions of other types are not caught here.
        Same = false;
    }
    TBVXRowValues& Values = *Sent.RowValues;
    for (int32_t i = 0; i < Values.Count(); ++i) {
        TBVXRowValue* Value = Values.RowValue(i);
        if (!Value || Value->Modified || Value->DataType == DATATYPE_LOB) continue;
        TBVXRowValue* Old = Same ? Stored->RowValues->RowValue(i) : nullptr;
        // Compare is reached only when both values are present and not null. Null against null is
        // no difference, null against 5 is one, and 5 against 5 is none because Compare returns 0.
        const bool Differs =
            !Old || Value->IsNull() != Old->IsNull() ||
            (!Value->IsNull() && Value->Compare(*Old, 0, false, Value->Collation) != 0);
        if (Differs) Value->SetModified(true);
    }
}

// Serves both as the test whether a code is a move at all and as the source of its message layout.
// A new move needs an entry here and a case in the second switch of HandleCursorRequest; with only
// the entry, that switch ends in its default and returns false.
bool MoveKind(int32_t Code, TMoveKind& Kind) {
    switch (Code) {
        case fcRefreshCursor:
        case fcSetActiveIndex:
        case fcNextRow:
        case fcLocateRow:
        case fcFindRowByKey:
        case fcSetRange:
        case fcCancelRange:
        case fcDropFilter:
        case fcActivateFilter:
        case fcDeactivateFilter:
        case fcGetCurrentRow:
        case fcUpdateRow:
        case fcDeleteRow:
        case fcLoadFromStream:
        case fcSaveToStream:
        case fcApplyCachedUpdates:
            Kind = {true, false};
            return true;
        case fcPriorRow:
            Kind = {true, true};
            return true;
        case fcLastRow:
            Kind = {false, true};
            return true;
        case fcEmptyCursor:
        case fcFirstRow:
        case fcSetToSequenceNumber:
        case fcSetToRowNumber:
        case fcSetToRowValues:
        case fcSetToRowBookmark:
        case fcInsertRow:
            Kind = {false, false};
            return true;
        default:
            return false;
    }
}

}  // namespace

// Returns true once a complete reply is written and false for a code that is not a cursor request.
// Opening a table has its own path because there is no handle yet; every other request begins with
// the cursor's handle.
bool TBVXServerThread::HandleCursorRequest(int32_t Code, TBVXServerSessionManager& Session) {
    TBVXMemoryStream& In = *Comms->ReceiveMsg;
    TBVXFieldReader f(In, ClientVersion, Code);
    if (Code == fcOpenTable) {
        TBVXOpenTableCall Call;
        Call.Request(f);
        TBVXDatabaseManager* Database = DatabaseOf(Session, Call.Database);
        std::unique_ptr<TBVXCursor> Cursor =
            Database->OpenTable(Call.SchemaName, Call.TableName, Call.Exclusive, Call.ReadOnly);
        auto* Served = dynamic_cast<TBVXLocalCursor*>(Cursor.get());
        // Unlike WriteCursorOpen, which answers with handle 0, this path refuses the request. The
        // unique_ptr destroys the opened cursor as the exception leaves.
        if (!Served) throw TInvalidRequest();
        Served->AllocateRequestRow();
        TBVXCursor* Owned = Cursor.release();
        Session.AddClientObject(*Session.Cursors, Owned);
        Call.Cursor = Owned->Handle;
        Call.CursorReadOnly = Owned->ReadOnly;
        Call.AttachCursorLists(*Owned);
        Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
        TBVXFieldWriter w(*Comms->SendMsg, ClientVersion);
        w.I32(Call.Cursor);
        // This flag and the cursor columns go only to clients whose protocol has them. An older
        // client would take the extra bytes for the field that comes next.
        if (w.Reaches(BVX_PROTOCOL_1_06)) w.Bool(Call.CursorReadOnly);
        w.Objects(Call.Columns, "columns");
        if (w.Reaches(BVX_PROTOCOL_2_03)) w.Objects(Call.CursorColumns, "cursor columns");
        w.Objects(Call.Indexes, "indexes");
        WriteCursorState(*Owned);
        Comms->FinishMessage();
        return true;
    }
    switch (Code) {
        case fcFlushCursor:
        case fcFreeCursor:
        case fcReadBLOB:
        case fcCreateFilter:
        case fcLockRow:
        case fcUnlockRow:
        case fcUnlockAllRows:
        case fcInitializeRow:
        case fcCancelRow:
            break;
        default: {
            TMoveKind Kind{};
            // The code is checked before the handle is read, so a refused request still has its
            // fields unread.
            if (!MoveKind(Code, Kind)) return false;
        }
    }
    int32_t Handle = 0;
    f.I32(Handle);
    TBVXLocalCursor& Cursor = *CursorOf(Session, Handle);
    TBVXCursorRow& RequestRow = *Cursor.RequestRow;

    // The requests with an empty or a short reply of their own.
    switch (Code) {
        case fcFlushCursor:
            Cursor.Flush();
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            Comms->FinishMessage();
            return true;
        case fcFreeCursor:
            // The entry is removed first because that step needs the cursor's handle. After the
            // delete, Cursor and RequestRow refer to nothing, so this case must return without
            // using them.
            Session.RemoveClientObject(*Session.Cursors, &Cursor);
            delete &Cursor;
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            Comms->FinishMessage();
            return true;
        case fcReadBLOB: {
            TBVXReadBlobCall Call;
            f.I32(Call.Arg1);
            f.I32(Call.Arg2);
            f.Bool(Call.Arg3);
            // The contents are gathered in a separate stream because their length has to be
            // written before them. It also means a failed read throws before the reply is begun.
            TBVXMemoryStream Blob;
            Cursor.ReadBlob(Call.Arg1, Call.Arg2, Call.Arg3, Blob);
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            TBVXMemoryStream& Out = *Comms->SendMsg;
            // An empty BLOB is answered with the length 0 and no bytes after it.
            Out.WriteInteger(static_cast<int32_t>(Blob.Size()));
            if (Blob.Size() > 0) Out.Write(Blob.Memory, static_cast<int32_t>(Blob.Size()));
            Comms->FinishMessage();
            return true;
        }
        case fcCreateFilter: {
            TBVXCreateFilterCall Call;
            f.Str(Call.Expression);
            f.Bool(Call.Option1);
            f.Bool(Call.Option2);
            f.Bool(Call.Option3);
            Call.Filter = Cursor.CreateFilter(Call.Expression, Call.Option1, Call.Option2,
                                              Call.Option3 ? 1 : 0);
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            WriteReply(*Comms->SendMsg, Call, ClientVersion);
            Comms->FinishMessage();
            return true;
        }
        case fcLockRow:
        case fcUnlockRow:
        case fcCancelRow: {
            // A row the client sends without BLOB contents: the plain row
            // image only.
            RequestRow.TBVXCursorRow::LoadFromStreamEx(In, false);
            if (Code == fcLockRow) {
                int32_t Arg1 = -1;
                int32_t Arg2 = -1;
                // Clients below this protocol do not send the two numbers, and both then stay at
                // -1.
                if (f.Reaches(BVX_PROTOCOL_2_04)) {
                    f.I32(Arg1);
                    f.I32(Arg2);
                }
                Cursor.LockRow(RequestRow, Arg1, Arg2);
            } else if (Code == fcUnlockRow) {
                Cursor.UnlockRow(RequestRow);
            } else {
                Cursor.CancelRow(RequestRow);
            }
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            Comms->FinishMessage();
            return true;
        }
        case fcUnlockAllRows:
            Cursor.UnlockAllRows();
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            Comms->FinishMessage();
            return true;
        case fcInitializeRow: {
            // Nothing but the handle is read from this request. The request row serves as output:
            // the cursor fills it and the reply carries it back.
            Cursor.InitializeRow(RequestRow);
            TBVXInitializeRowCall Call;
            Call.Row = &RequestRow;
            Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
            WriteReply(*Comms->SendMsg, Call, ClientVersion);
            Comms->FinishMessage();
            return true;
        }
        default:
            break;
    }

    // The moves: the operation's own fields, the position check, the block
    // size, the operation, then State+Block.
    TMoveKind Kind{};
    // The result can be ignored, since any code that is neither a move nor answered above has
    // already returned false.
    MoveKind(Code, Kind);
    bool Found = false;
    // Kept apart from Found because a search that finds nothing must still send its false, while
    // the other moves send no such byte at all.
    bool HasFound = false;
    bool Changed = false;
    bool RefreshFirst = false;
    // Reads the trailing fields shared by all moves. Most cases call it after their own fields, to
    // follow the message order, and before the operation, so that the operation starts from the
    // client's row.
    const auto Position = [&] {
        if (Kind.Positioned) SyncCursorPosition(f, Cursor);
        ReadRowsPerFetch(f);
    };
    switch (Code) {
        case fcRefreshCursor:
            Position();
            Changed = Cursor.Refresh();
            break;
        case fcEmptyCursor: {
            bool Flag = false;
            f.Bool(Flag);
            Position();
            // The client's flag is read, but a cursor is emptied with it off.
            Cursor.Empty(false);
            break;
        }
        // These six share one layout, a number followed by the common fields. Kind makes the
        // difference: the moves to a sequence number or a row number carry no position, the other
        // four do.
        case fcSetActiveIndex:
        case fcSetToSequenceNumber:
        case fcSetToRowNumber:
        case fcDropFilter:
        case fcActivateFilter:
        case fcDeactivateFilter: {
            int32_t Number = 0;
            f.I32(Number);
            Position();
            if (Code == fcSetActiveIndex)
                Cursor.SetActiveIndex(Number);
            else if (Code == fcSetToSequenceNumber)
                Cursor.SetToSequenceNumber(Number);
            else if (Code == fcSetToRowNumber)
                Cursor.SetToRowNumber(Number);
            else if (Code == fcDropFilter)
                Cursor.DropFilter(Number);
            else if (Code == fcActivateFilter)
                Cursor.ActivateFilter(Number);
            else
                Cursor.DeactivateFilter(Number);
            break;
        }
        case fcFirstRow:
            Position();
            Cursor.First();
            break;
        case fcLastRow:
            Position();
            Cursor.Last();
            break;
        case fcNextRow:
            Position();
            Cursor.Next();
            break;
        case fcPriorRow:
            Position();
            Cursor.Prior();
            break;
        case fcSetToRowValues: {
            TSentRowValues Sent(*Cursor.Columns);
            f.Values(&Sent);
            TBVXRowValues& Row = *RequestRow.RowValues;
            // The request row is reused between requests, so old values are cleared first. If
            // three values arrive for a row of five, the last two stay null instead of keeping
            // what an earlier request left there.
            Row.SetAllNull();
            const int32_t Count = std::min(Sent.Count(), Row.Count());
            for (int32_t i = 0; i < Count; ++i)
                if (TBVXValue* Value = Sent.Values[static_cast<size_t>(i)])
                    Row.RowValue(i)->Assign(*Value);
            Position();
            Cursor.SetToRowValues(Row);
            break;
        }
        case fcSetToRowBookmark: {
            TBVXContainedBookmarkValues Bookmark(&Cursor);
            f.Values(&Bookmark);
            Position();
            Found = Cursor.SetToBookmark(Bookmark);
            HasFound = true;
            break;
        }
        case fcLocateRow: {
            TBVXMappedCursorColumns Columns(&Cursor);
            f.Objects(&Columns, "locate columns");
            // Built only after the column list has been read, because the values are based on that
            // list.
            TBVXContainedCursorColumnValues Values(&Columns);
            f.Values(&Values);
            int32_t PartialLength = 0;
            bool IgnoreCase = false;
            f.I32(PartialLength);
            f.Bool(IgnoreCase);
            // Refuses unequal lists before the cursor is moved, so LocateRow gets one value for
            // each column.
            f.Expect(Values.Count() == Columns.Count,
                     "the locate values do not match the locate columns");
            Position();
            Found = Cursor.LocateRow(Columns, Values, PartialLength, IgnoreCase);
            HasFound = true;
            break;
        }
        case fcFindRowByKey: {
            TBVXContainedCursorKeyValues Keys(&Cursor);
            f.Values(&Keys);
            bool Partial = false;
            bool IgnoreCase = false;
            f.Bool(Partial);
            f.Bool(IgnoreCase);
            Position();
            Found = Cursor.FindKey(Keys, Partial, IgnoreCase);
            HasFound = true;
            break;
        }
        case fcSetRange: {
            TBVXContainedCursorKeyValues Start(&Cursor);
            TBVXContainedCursorKeyValues End(&Cursor);
            f.Values(&Start);
            f.Values(&End);
            Position();
            Cursor.SetRange(Start, End);
            break;
        }
        case fcCancelRange:
            Position();
            Cursor.CancelRange();
            break;
        case fcGetCurrentRow:
            // The qualified name calls the base class version directly and bypasses any override.
            // Insert and update use the plain call instead, because their message goes on with
            // BLOB columns.
            RequestRow.TBVXCursorRow::LoadFromStreamEx(In, false);
            Position();
            RefreshFirst = true;
            break;
        case fcInsertRow:
        case fcUpdateRow:
            // The row image, then its changed BLOB columns, which go
            // straight into the row's BLOB values.
            RequestRow.LoadFromStreamEx(In, false);
            Position();
            if (Code == fcInsertRow) {
                Cursor.InsertRow(RequestRow);
            } else {
                // Has to stand between the two neighbouring steps: the position makes the stored
                // row the current one, and UpdateRow needs the marks set here.
                MarkChangedValues(Cursor, RequestRow);
                Cursor.UpdateRow(RequestRow);
            }
            break;
        case fcDeleteRow:
            RequestRow.TBVXCursorRow::LoadFromStreamEx(In, false);
            Position();
            Cursor.DeleteRow(RequestRow);
            break;
        case fcLoadFromStream:
        case fcApplyCachedUpdates: {
            bool Flag = false;
            if (Code == fcApplyCachedUpdates) f.Bool(Flag);
            int32_t Size = 0;
            f.I32(Size);
            // Refuses a negative count and one larger than what is left, such as 12 with 10 bytes
            // remaining. The end computed next therefore lies within the message.
            f.Expect(Size >= 0 && Size <= In.Remaining(),
                     "the stream's byte count runs past the message");
            const int32_t End = In.Position() + Size;
            // The operation reads its data from the request in place; its
            // position and block size follow the data.
            if (Size == 0) {
                // An empty stream of its own keeps the operation from running on into the position
                // fields that follow in the request.
                TBVXMemoryStream Nothing;
                if (Code == fcLoadFromStream)
                    Cursor.LoadFromStream(Nothing, 0);
                else
                    Cursor.ApplyUpdatesFromStream(Nothing, 0, Flag);
            } else if (Code == fcLoadFromStream) {
                Cursor.LoadFromStream(In, Size);
            } else {
                Cursor.ApplyUpdatesFromStream(In, Size, Flag);
            }
            // Continues at the computed end however much the operation consumed. With data
            // starting at 40 and a size of 100, the position fields are read from 140.
            In.SetPosition(End);
            Position();
            break;
        }
        case fcSaveToStream:
            // Only the common fields are handled here. The saving itself waits until the reply has
            // been begun, because it writes straight into it.
            Position();
            break;
        default:
            return false;
    }

    // The operation has succeeded by now, apart from the saving of a stream, so its exceptions
    // leave before an OK reply is begun. The reply's order is fixed: the refresh flag or the saved
    // stream if there is one, the state, the row block, and the search result last.
    Comms->BeginMessage(BVX_MESSAGE_REPLY_OK);
    TBVXMemoryStream& Out = *Comms->SendMsg;
    if (Code == fcRefreshCursor && ClientVersion >= BVX_PROTOCOL_2_01) Out.WriteBoolean(Changed);
    // The cursor stream goes straight into the reply: Int32 n, n bytes.
    if (Code == fcSaveToStream) Cursor.SaveToStream(Out, true);
    WriteCursorState(Cursor);
    WriteRowBlock(Cursor, Kind.Backward, RefreshFirst);
    if (HasFound) Out.WriteBoolean(Found);
    Comms->FinishMessage();
    return true;
}

}  // namespace dbengine
