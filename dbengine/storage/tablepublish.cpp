// Published updates of the table manager: the log entry that a published
// table writes for each row change, publishing and unpublishing a table, and
// copying the entries out to an update file and applying entries read back
// from one.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/publishfile.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// Operation codes as an entry stores them.
constexpr int32_t ENTRY_INSERT = 1;
constexpr int32_t ENTRY_UPDATE = 2;
constexpr int32_t ENTRY_DELETE = 3;

// The most bytes an update file's entries may take together: their total
// is written as an int32.
constexpr int32_t UPDATES_TOTAL_LIMIT = std::numeric_limits<int32_t>::max();

// The most bytes one entry holds, inflated or as it is: the session's
// inflation cap, so that an update file from elsewhere cannot make the engine
// allocate more.
int32_t EntryLimit(TBVXTableManager& Manager) {
    return Manager.GetSessionManager().GetCompressionManager().UncompressLimit();
}

// The room a deflated entry of EntryLimit bytes can take at most (deflate's
// own bound for stored blocks and headers).
int64_t DeflatedEntryLimit(TBVXTableManager& Manager) {
    const int64_t Limit = EntryLimit(Manager);
    return Limit + (Limit >> 12) + (Limit >> 14) + 64;
}

// The smallest column item of an entry: an empty name, DataType, SubType and
// a NULL value.
constexpr int32_t MIN_COLUMN_ITEM = 4 + 4 + 4 + 1;

int32_t PercentDone(int64_t Done, int64_t Total) {
    if (Total <= 0) return 100;
    const long double Ratio = static_cast<long double>(Done) / static_cast<long double>(Total);
    return static_cast<int32_t>(std::min<long double>(Ratio * 100.0L, 100.0L));
}

// Reads the fields of an entry, each checked against what is left of it: a
// field that does not fit, a negative count or length, or an unknown data
// type raises the table's update read error before anything is read.
class TEntryReader {
  public:
    TEntryReader(TBVXTableManager& AManager, TBVXMemoryStream& AStream)
        : Manager(AManager), Stream(AStream) {}

    void Need(int64_t Count) {
        if (Count < 0 || Count > Stream.Remaining()) Manager.RaiseUpdateReadError();
    }
    int32_t Integer() {
        Need(4);
        return Stream.ReadInteger();
    }
    int64_t Int64() {
        Need(8);
        return Stream.ReadInt64();
    }
    // A count of items of at least ItemSize bytes each.
    int32_t Count(int32_t ItemSize) {
        const int32_t N = Integer();
        Need(static_cast<int64_t>(N) * ItemSize);
        return N;
    }
    std::string String() {
        const int32_t Length = Integer();
        Need(Length);
        std::string S;
        Stream.ReadFixedString(S, Length);
        return S;
    }
    // The size of the value image of DataType at the position (a NULL
    // marker, then the datum); the position stays.
    int32_t ValueSize(int32_t DataType) {
        Need(1);
        const int32_t At = Stream.Position();
        if (Stream.Memory[At] != 0) return 1;
        int64_t Size = 0;
        switch (static_cast<uint32_t>(DataType)) {
            case DATATYPE_CHAR:
            case DATATYPE_BYTE:
            case DATATYPE_LOB: {
                Need(5);
                int32_t Length = 0;
                std::memcpy(&Length, Stream.Memory + At + 1, 4);
                if (Length < 0) Manager.RaiseUpdateReadError();
                Size = 5 + static_cast<int64_t>(Length);
                break;
            }
            case DATATYPE_BOOLEAN:
                Size = 2;
                break;
            case DATATYPE_SMALLINT:
                Size = 3;
                break;
            case DATATYPE_INTEGER:
            case DATATYPE_DATE:
            case DATATYPE_TIME:
            case DATATYPE_YEARMONTH:
                Size = 5;
                break;
            case DATATYPE_BIGINT:
            case DATATYPE_TIMESTAMP:
            case DATATYPE_DAYTIME:
            case DATATYPE_FLOAT:
            case DATATYPE_DECIMAL:
                Size = 9;
                break;
            default:
                Manager.RaiseUpdateReadError();
        }
        Need(Size);
        return static_cast<int32_t>(Size);
    }

  private:
    TBVXTableManager& Manager;
    TBVXMemoryStream& Stream;
};

// The length of an entry in an update file: below 0 or beyond Left is
// refused, and so is more than the entry buffer may hold (Deflated: more
// than an entry of that size deflates to).
void CheckEntryLength(TBVXTableManager& Manager, int32_t Length, int64_t Left, bool Deflated) {
    if (Length > (Deflated ? DeflatedEntryLimit(Manager) : EntryLimit(Manager)))
        Manager.RaiseUpdatesBufferError();
    if (Length < 0 || Length > Left) Manager.RaiseUpdateReadError();
}

// What is left of Stream behind its position.
int64_t StreamLeft(TBVXStream& Stream) {
    return std::max<int64_t>(Stream.GetSize() - Stream.GetPosition(), 0);
}

// Writes Length bytes at Data as an int32 length and the bytes; false when
// the stream took fewer.
bool WriteLengthPrefixed(TBVXStream& Stream, const uint8_t* Data, int32_t Length) {
    if (Stream.WriteInt32(Length) != 4) return false;
    return Length == 0 || Stream.Write(Data, Length) == Length;
}

// The column of Table named Name that an entry's value can be read into;
// nullptr when there is none (a computed column stores no value).
TBVXColumn* EntryColumn(TBVXBaseTable& Table, const std::string& Name) {
    auto* Column = static_cast<TBVXColumn*>(Table.Columns->FindByName(Name, false));
    return Column && !Column->Computed ? Column : nullptr;
}

// Copies the stored row RowNumber into Into, whose values Values are then
// unmarked (their large objects read afresh); false when there is no such
// row. Copying a block's bytes raises nothing, so the row is always given
// back.
bool CopyStoredRow(TBVXTableManager& Manager, int32_t RowNumber, TBVXRowsetRow& Into,
                   TBVXRowValues& Values) {
    TBVXRowsetRow* Stored = Manager.GetRow(RowNumber, false);
    if (!Stored) return false;
    Into.AssignRow(*Stored);
    Manager.ReleaseRow(Stored);
    Values.ClearModified();
    return true;
}

// One column item of an entry: name, DataType, SubType and the value image.
void WriteColumnItem(TBVXMemoryStream& Entry, TBVXColumn& Column, TBVXValue& Value) {
    Entry.WriteString(Column.Name);
    Entry.WriteInteger(Column.DataType);
    Entry.WriteInteger(Column.SubType);
    Value.SaveToStream(Entry);
}

}  // namespace

// ---- errors ----

void TBVXTableManager::RaiseUpdateFileError(bool Saving, const std::string& Detail) {
    if (DatabaseManager) {
        if (Saving) DatabaseManager->RaiseSaveUpdatesError(Detail);
        DatabaseManager->RaiseLoadUpdatesError(Detail);
    }
    // A manager without a database manager names its database itself.
    TBVXDatabaseContainer& Database = GetDatabase();
    RaiseError(Saving ? TBVXErrorMessage::SaveUpdatesError : TBVXErrorMessage::LoadUpdatesError,
               {Database.GetTypeName(), Database.Name, Detail});
}

void TBVXTableManager::RaiseNotPublishedError() {
    RaiseUpdateFileError(
        true, FormatText("The %s %s is not published", {Table->GetTypeName(), Table->GetName()}));
}

void TBVXTableManager::RaiseUpdateWriteError() {
    RaiseUpdateFileError(true, FormatText("Error writing the %s %s to the update file",
                                          {Table->GetTypeName(), Table->GetName()}));
}

void TBVXTableManager::RaiseUpdateSaveError(const std::string& Message) {
    RaiseUpdateFileError(true, FormatText("Unknown error occurred with the %s %s (%s)",
                                          {Table->GetTypeName(), Table->GetName(), Message}));
}

void TBVXTableManager::RaiseNoPrimaryKeyError() {
    RaiseUpdateFileError(false, FormatText("No primary key constraint present in the %s %s",
                                           {Table->GetTypeName(), Table->GetName()}));
}

void TBVXTableManager::RaiseUpdatesBufferError() {
    RaiseUpdateFileError(false, FormatText("Updates buffer size of %s exceeded in the %s %s",
                                           {std::to_string(EntryLimit(*this)), Table->GetTypeName(),
                                            Table->GetName()}));
}

void TBVXTableManager::RaiseUpdateReadError() {
    RaiseUpdateFileError(false, FormatText("Error reading the %s %s from the update file",
                                           {Table->GetTypeName(), Table->GetName()}));
}

void TBVXTableManager::RaiseUpdateMetadataError(TBVXColumn& Column) {
    RaiseUpdateFileError(
        false, FormatText("Invalid or mismatched metadata for the %s %s in the %s %s in the "
                          "update file",
                          {Column.GetTypeName(), Column.GetName(), Table->GetTypeName(),
                           Table->GetName()}));
}

void TBVXTableManager::RaiseUpdateRowNotFoundError(const std::string& KeyText) {
    RaiseUpdateFileError(false,
                         FormatText("No row found in the %s %s with the primary key values of %s",
                                    {Table->GetTypeName(), Table->GetName(), KeyText}));
}

void TBVXTableManager::RaiseUpdateLoadError(const std::string& Message) {
    RaiseUpdateFileError(false, FormatText("Unknown error occurred with the %s %s (%s)",
                                           {Table->GetTypeName(), Table->GetName(), Message}));
}

// ---- the log of a published table ----

void TBVXTableManager::ReadPublishedUpdate(int32_t& EntryNumber, TBVXMemoryStream& Stream,
                                           bool Compressed) {
    if (!Table->Published) return;
    try {
        if (Compressed) {
            CompressionBuffer->SetSize(0);
            PublishedUpdatesManager->ReadRecord(EntryNumber, *CompressionBuffer);
            Stream.SetSize(0);
            if (CompressionBuffer->Size() > 0) {
                CompressionBuffer->SetPosition(0);
                GetSessionManager().GetCompressionManager().UncompressStream(*CompressionBuffer,
                                                                             Stream);
            }
            CompressionBuffer->SetSize(0);
        } else {
            PublishedUpdatesManager->ReadRecord(EntryNumber, Stream);
        }
        Stream.SetPosition(0);
    } catch (...) {
        CompressionBuffer->SetSize(0);
        UnlockObject(LOCK_READ);
        throw;
    }
    UnlockObject(LOCK_READ);
}

void TBVXTableManager::WritePublishedUpdate(TBVXMemoryStream& Stream, int32_t CompressionLevel) {
    if (!Table->Published) return;
    try {
        TBVXCompressionManager& Compressor = GetSessionManager().GetCompressionManager();
        // An entry is never logged that its reading would refuse.
        Compressor.CheckUncompressedSize(Stream.Size());
        if (Stream.Size() > 0 && CompressionLevel > 0) {
            Compressor.SetCompressionLevel(CompressionLevel);
            CompressionBuffer->SetSize(0);
            Stream.SetPosition(0);
            Compressor.CompressStream(Stream, *CompressionBuffer);
            PublishedUpdatesManager->AppendRecord(*CompressionBuffer);
        } else {
            PublishedUpdatesManager->AppendRecord(Stream);
        }
    } catch (...) {
        CompressionBuffer->SetSize(0);
        throw;
    }
    CompressionBuffer->SetSize(0);
}

void TBVXTableManager::WritePublishedUpdateEntry(int32_t RowNumber, TBVXRowValues& Values,
                                                 int32_t Operation) {
    TBVXMemoryStream& Entry = *EntryBuffer;
    try {
        Entry.SetSize(0);
        // A change applied from an update file carries the databases it has
        // passed through.
        const bool Passed = ApplyingUpdates;
        Entry.WriteInteger(Passed ? static_cast<int32_t>(OriginList.size()) + 1 : 1);
        if (Passed)
            for (const std::string& Origin : OriginList) Entry.WriteString(Origin);
        Entry.WriteString(Table->PublishID);
        Entry.WriteInteger(Operation + 1);
        const int64_t Timestamp = GetEngineManager()->NewTimestamp();
        Entry.WriteInt64(Timestamp);
        PublishedUpdatesManager->SetLastUpdateTimestamp(Timestamp);
        if (Operation != BVX_UPDATE_INSERT) {
            if (!CopyStoredRow(*this, RowNumber, *EntryOldRow, *EntryOldValues))
                RaiseRowDeletedError();
            TBVXIndex& Key = *Table->Indexes->GetItem(Table->Indexes->FindByType(itPrimaryKey));
            Entry.WriteInteger(Key.Columns->Count);
            for (int32_t I = 0; I < Key.Columns->Count; ++I) {
                TBVXColumn& Column = *Key.Columns->GetItem(I)->GetColumn();
                WriteColumnItem(Entry, Column, *EntryOldValues->RowValue(Column.Position));
            }
        }
        if (Operation != BVX_UPDATE_DELETE) {
            std::vector<int32_t> Written;
            TBVXColumns& Columns = *Table->Columns;
            for (int32_t I = 0; I < Columns.Count; ++I) {
                TBVXColumn& Column = *Columns.GetItem(I);
                if (Column.Hidden || Column.Computed) continue;
                if (Table->PublishColumns == 1 || Values.RowValue(I)->Modified)
                    Written.push_back(I);
            }
            Entry.WriteInteger(static_cast<int32_t>(Written.size()));
            for (int32_t I : Written)
                WriteColumnItem(Entry, *Columns.GetItem(I), *Values.RowValue(I));
        }
        WritePublishedUpdate(Entry, Table->PublishCompression);
    } catch (...) {
        Entry.SetSize(0);
        throw;
    }
    Entry.SetSize(0);
}

void TBVXTableManager::EmptyPublishedUpdates() {
    if (!Table->Published) return;
    PublishedUpdatesManager->Empty();
    // Through the table's header write, which keeps a journal of the log it
    // cuts: a crash in the middle leaves the log as it was instead of a file
    // marked as half written, which only a repair opens again.
    ReloadOnFailure([this] { WriteFileHeaders(true); });
}

void TBVXTableManager::CreateFileManagers() {
    DropParkedCursor();
    RowsetManager = std::make_unique<TBVXRowsetManager>(this);
    IndexManager = std::make_unique<TBVXIndexManager>(this);
    BlobManager = std::make_unique<TBVXBlobManager>(this);
    PublishedUpdatesManager = std::make_unique<TBVXPublishedUpdatesManager>(this);
}

void TBVXTableManager::ChangePublishing(const std::function<void()>& Change) {
    try {
        CreateFileManagers();
        InitFileHeaders();
        OpenFiles();
        Change();
        // The files carry the table's new structure from their next header.
        Table->UpdateStructureID();
        for (TBVXTableFileManager* File : GetFiles()) File->StructureID = Table->StructureID;
        MarkHeadersChanged();
        WriteHeaders(true);
        CloseFiles();
    } catch (...) {
        FreeFileObjects();
        throw;
    }
    FreeFileObjects();
}

void TBVXTableManager::PublishTable(int32_t ColumnsMode) {
    Table->SetPublished(true);
    ChangePublishing([&] { Table->SetPublishColumns(ColumnsMode); });
}

void TBVXTableManager::UnpublishTable() {
    ChangePublishing([&] {
        PublishedUpdatesManager->Close();
        PublishedUpdatesManager->SaveOldCopy(true);
        PublishedUpdatesManager->DeleteFile();
        Table->SetPublished(false);
    });
}

// ---- saving the log into an update file ----

bool TBVXTableManager::ForEachPublishedUpdate(const std::function<bool(int32_t Blocks)>& Each) {
    if (!Table->Published) return true;
    // A log another session appended to is read afresh.
    PublishedUpdatesManager->BeginAccess();
    const bool Compressed = Table->PublishCompression > 0;
    int32_t Entry = 1;
    while (Entry <= PublishedUpdatesManager->GetBlockCount()) {
        const int32_t First = Entry;
        ReadPublishedUpdate(Entry, *UpdateEntryBuffer, Compressed);
        if (Entry <= First) break;
        if (!Each(Entry - First)) return false;
    }
    return true;
}

namespace {

// Runs Body; an engine error of SaveUpdatesError's code (while Saving) or
// LoadUpdatesError's (while loading) passes as it is, any other failure
// becomes the table's save or load error with its message.
template <class Body>
auto WrappingErrors(TBVXTableManager& Manager, bool Saving, Body&& Run) -> decltype(Run()) {
    std::string Message;
    try {
        return Run();
    } catch (const EBVXException& Error) {
        if (Error.ErrorCode == ErrorCodeOf(Saving ? TBVXErrorMessage::SaveUpdatesError
                                                  : TBVXErrorMessage::LoadUpdatesError))
            throw;
        Message = Error.ErrorMsg;
    } catch (const std::exception& Error) {
        Message = Error.what();
    }
    // An override must raise; should one return, the base raises anyway.
    if (Saving) {
        Manager.RaiseUpdateSaveError(Message);
        Manager.TBVXTableManager::RaiseUpdateSaveError(Message);
    }
    Manager.RaiseUpdateLoadError(Message);
    Manager.TBVXTableManager::RaiseUpdateLoadError(Message);
}

// Runs Body and empties the manager's update buffers on every exit.
template <class Body>
auto EmptyingBuffers(TBVXTableManager& Manager, Body&& Run) -> decltype(Run()) {
    try {
        auto Result = Run();
        Manager.ClearUpdatesBuffer();
        return Result;
    } catch (...) {
        Manager.ClearUpdatesBuffer();
        throw;
    }
}

}  // namespace

bool TBVXTableManager::SaveUpdates(TBVXStream& Stream, int64_t& BytesDone, int32_t CompressionLevel,
                                   int64_t& LastTimestamp, int64_t TotalBytes) {
    return EmptyingBuffers(*this, [&] {
        return WrappingErrors(*this, true, [&] {
            if (!Table->Published) RaiseNotPublishedError();
            TBVXLocalSession& Session = GetSessionManager();
            const int64_t BlockSize = PublishedUpdatesManager->GetBlockSize();
            return ForEachPublishedUpdate([&](int32_t Blocks) {
                LastTimestamp = ReadEntryTimestamp();
                TBVXMemoryStream* Out = UpdateEntryBuffer.get();
                TBVXCompressionManager& Compressor = Session.GetCompressionManager();
                // No entry goes into the file that loading it would refuse.
                Compressor.CheckUncompressedSize(Out->Size());
                if (CompressionLevel > 0) {
                    Compressor.SetCompressionLevel(CompressionLevel);
                    CompressionBuffer->SetSize(0);
                    UpdateEntryBuffer->SetPosition(0);
                    Compressor.CompressStream(*UpdateEntryBuffer, *CompressionBuffer);
                    Out = CompressionBuffer.get();
                }
                if (!WriteLengthPrefixed(Stream, Out->Memory, Out->Size())) RaiseUpdateWriteError();
                CompressionBuffer->SetSize(0);
                BytesDone += Blocks * BlockSize;
                return Session.GetEngineSession().ProgressStep(PercentDone(BytesDone, TotalBytes));
            });
        });
    });
}

void TBVXTableManager::SaveUpdatesWithSize(TBVXStream& Stream, bool WriteSize) {
    EmptyingBuffers(*this, [&] {
        return WrappingErrors(*this, true, [&] {
            const int64_t Start = Stream.GetPosition();
            if (WriteSize && Stream.WriteInt32(0) != 4) RaiseUpdateWriteError();
            int64_t Total = 0;
            ForEachPublishedUpdate([&](int32_t) {
                const int32_t Length = UpdateEntryBuffer->Size();
                if (!WriteLengthPrefixed(Stream, UpdateEntryBuffer->Memory, Length))
                    RaiseUpdateWriteError();
                Total += static_cast<int64_t>(Length) + 4;
                if (Total > UPDATES_TOTAL_LIMIT) RaiseUpdateWriteError();
                return true;
            });
            if (WriteSize) {
                const int64_t End = Stream.GetPosition();
                Stream.SetPosition(Start);
                if (Stream.WriteInt32(static_cast<int32_t>(Total)) != 4) RaiseUpdateWriteError();
                Stream.SetPosition(End);
            }
            return true;
        });
    });
}

int64_t TBVXTableManager::ReadEntryTimestamp() {
    TBVXMemoryStream& Entry = *UpdateEntryBuffer;
    Entry.SetPosition(0);
    TEntryReader Reader(*this, Entry);
    const int32_t Origins = Reader.Count(4);
    for (int32_t I = 0; I < Origins; ++I) Reader.String();
    Reader.Integer();
    return Reader.Int64();
}

void TBVXTableManager::ClearUpdatesBuffer() {
    if (UpdateEntryBuffer) UpdateEntryBuffer->SetSize(0);
    if (CompressionBuffer) CompressionBuffer->SetSize(0);
}

bool TBVXTableManager::CopyPublishedUpdates(TBVXTableManager& Target) {
    TBVXSessionManager& Session = GetSessionManager().GetEngineSession();
    Session.StatusMessage("Altering published updates", false);
    Session.ProgressStart();
    bool Completed = false;
    try {
        const int64_t Total = Table->Published ? PublishedUpdatesManager->GetBlockCount() : 0;
        int64_t Done = 0;
        Completed = EmptyingBuffers(*this, [&] {
            return ForEachPublishedUpdate([&](int32_t Blocks) {
                Target.WritePublishedUpdate(*UpdateEntryBuffer, Target.Table->PublishCompression);
                Done += Blocks;
                return Session.ProgressStep(PercentDone(Done, Total));
            });
        });
        if (Completed && Table->Published && Target.Table->Published) {
            Target.PublishedUpdatesManager->CopyHeaderFields(*PublishedUpdatesManager);
            Target.MarkHeadersChanged();
        }
    } catch (...) {
        Session.ProgressFinish();
        throw;
    }
    Session.ProgressFinish();
    return Completed;
}

// ---- applying an update file ----

void TBVXTableManager::FindPrimaryKeyIndex() {
    PrimaryKeyIndex = Table->Indexes->FindByType(itPrimaryKey);
    if (PrimaryKeyIndex < 0) RaiseNoPrimaryKeyError();
}

int32_t TBVXTableManager::ReadUpdateEntry(TBVXStream& Stream, int64_t& BytesDone,
                                          int32_t CompressionLevel) {
    return WrappingErrors(*this, false, [&] {
        int32_t Length = 0;
        if (Stream.ReadInt32(Length) != 4) RaiseUpdateReadError();
        const bool Compressed = CompressionLevel > 0;
        CheckEntryLength(*this, Length, StreamLeft(Stream), Compressed);
        UpdateEntryBuffer->SetSize(0);
        if (Length > 0) {
            TBVXMemoryStream& Read = Compressed ? *CompressionBuffer : *UpdateEntryBuffer;
            Read.SetSize(Length);
            if (Stream.Read(Read.Memory, Length) != Length) RaiseUpdateReadError();
            if (Compressed) {
                Read.SetPosition(0);
                UpdateEntryBuffer->SetPosition(0);
                TBVXCompressionManager& Compressor = GetSessionManager().GetCompressionManager();
                try {
                    Compressor.UncompressStream(Read, *UpdateEntryBuffer);
                } catch (const EBVXException&) {
                    if (Compressor.LimitReached()) RaiseUpdatesBufferError();
                    RaiseUpdateReadError();
                }
                // The deflated entry fills its length exactly.
                if (Read.Position() != Read.Size()) RaiseUpdateReadError();
                Read.SetSize(0);
            }
        }
        UpdateEntryBuffer->SetPosition(0);
        BytesDone += static_cast<int64_t>(Length) + 4;
        return Length + 4;
    });
}

void TBVXTableManager::LoadUpdates(TBVXStream& Stream, bool IgnoreMissingRows, int64_t TotalBytes) {
    EmptyingBuffers(*this, [&] {
        return WrappingErrors(*this, false, [&] {
            int64_t Done = 0;
            while (Done < TotalBytes) {
                int32_t Length = 0;
                if (Stream.ReadInt32(Length) != 4) RaiseUpdateReadError();
                CheckEntryLength(*this, Length, std::min(StreamLeft(Stream), TotalBytes - Done - 4),
                                 false);
                if (Length >= 1) {
                    UpdateEntryBuffer->SetSize(Length);
                    if (Stream.Read(UpdateEntryBuffer->Memory, Length) != Length)
                        RaiseUpdateReadError();
                    ApplyUpdateEntry(IgnoreMissingRows);
                }
                Done += static_cast<int64_t>(Length) + 4;
            }
            return true;
        });
    });
}

void TBVXTableManager::ReadEntryColumns(TBVXRowValues& Values) {
    TBVXMemoryStream& Entry = *UpdateEntryBuffer;
    TEntryReader Reader(*this, Entry);
    const int32_t Count = Reader.Count(MIN_COLUMN_ITEM);
    for (int32_t I = 0; I < Count; ++I) {
        const std::string Name = Reader.String();
        const int32_t DataType = Reader.Integer();
        Reader.Integer();  // SubType
        const int32_t Size = Reader.ValueSize(DataType);
        const int32_t Start = Entry.Position();
        if (TBVXColumn* Column = EntryColumn(*Table, Name)) {
            if (Column->DataType != DataType) RaiseUpdateMetadataError(*Column);
            TBVXRowValue& Value = *Values.RowValue(Column->Position);
            Value.LoadFromStream(Entry);
            Value.SetModified(true);
        }
        // A column this table lacks is skipped by the size of its value.
        Entry.SetPosition(Start + Size);
    }
}

bool TBVXTableManager::FindRowByKey(int32_t& RowNumber, int32_t& RowVersion, int32_t& RowID) {
    if (PrimaryKeyIndex < 0) FindPrimaryKeyIndex();
    BuildKey(PrimaryKeyIndex, *LookupValues, false);
    const bool HeldRead = Table->HoldsLock(LOCK_READ);
    bool Found = false;
    try {
        CheckForChanges(false);
        if (FindKeyRow(*KeyValues[static_cast<size_t>(PrimaryKeyIndex)], PrimaryKeyIndex, 0)) {
            RowNumber = IndexNavigators[static_cast<size_t>(PrimaryKeyIndex)]->GetRowID();
            if (CopyStoredRow(*this, RowNumber, *NewRow, *NewValues)) {
                RowVersion = NewRow->RowVersion();
                RowID = NewRow->GetRowID();
                Found = true;
            }
        }
    } catch (...) {
        if (!HeldRead) UnlockObject(LOCK_READ);
        throw;
    }
    if (!HeldRead) UnlockObject(LOCK_READ);
    return Found;
}

void TBVXTableManager::ApplyEntryOperation(int32_t Operation, bool IgnoreMissingRows) {
    const auto Kind = static_cast<uint8_t>(Operation - 1);
    TBVXReferencedTriggers& Before = GetTriggerList(ttBefore, toLoad);
    TBVXReferencedTriggers& After = GetTriggerList(ttAfter, toLoad);
    TBVXRowValues* Old = LookupValues.get();
    int32_t RowNumber = 0;
    int32_t RowVersion = 0;
    int32_t RowID = 0;
    switch (Operation) {
        case ENTRY_INSERT: {
            NewValues->SetAllNull();
            if (FireBeforeTriggers(Before, Kind, NewValues.get(), Old)) return;
            // The entry's columns; the others stay NULL for their defaults.
            for (int32_t I = 1; I < NewValues->Count(); ++I)
                if (LookupValues->RowValue(I)->Modified)
                    NewValues->RowValue(I)->Assign(*LookupValues->RowValue(I));
            InsertRow(*NewValues, RowNumber, false, 0, RowVersion);
            FireAfterTriggers(After, Kind, NewValues.get(), Old);
            return;
        }
        case ENTRY_UPDATE: {
            if (FireBeforeTriggers(Before, Kind, NewValues.get(), Old)) return;
            if (!FindRowByKey(RowNumber, RowVersion, RowID)) {
                if (!IgnoreMissingRows) RaiseUpdateRowNotFoundError(KeyValuesText(PrimaryKeyIndex));
                return;
            }
            ReadEntryColumns(*NewValues);
            UpdateRow(this, *NewValues, RowVersion, RowID, RowNumber);
            FireAfterTriggers(After, Kind, NewValues.get(), Old);
            return;
        }
        default: {
            if (FireBeforeTriggers(Before, Kind, nullptr, Old)) return;
            if (!FindRowByKey(RowNumber, RowVersion, RowID)) return;
            DeleteRow(this, *NewValues, RowVersion, RowID, RowNumber);
            FireAfterTriggers(After, Kind, nullptr, Old);
            return;
        }
    }
}

void TBVXTableManager::ApplyUpdateEntry(bool IgnoreMissingRows) {
    TGuardFlag Applying(ApplyingUpdates);
    TBVXMemoryStream& Entry = *UpdateEntryBuffer;
    Entry.SetPosition(0);
    TEntryReader Reader(*this, Entry);
    OriginList.clear();
    const int32_t Origins = Reader.Count(4);
    for (int32_t I = 0; I < Origins; ++I) OriginList.push_back(Reader.String());
    // A change that started here has come back: it is not applied again.
    if (!Table->PublishID.empty() &&
        std::find(OriginList.begin(), OriginList.end(), Table->PublishID) != OriginList.end())
        return;
    LookupValues->SetAllNull();
    const int32_t Operation = Reader.Integer();
    if (Operation < ENTRY_INSERT || Operation > ENTRY_DELETE) RaiseUpdateReadError();
    Reader.Int64();  // Timestamp
    ReadEntryColumns(*LookupValues);
    const int32_t Mark = Entry.Position();
    bool Retry = true;
    while (Retry) {
        Retry = false;
        Entry.SetPosition(Mark);
        try {
            ApplyEntryOperation(Operation, IgnoreMissingRows);
        } catch (const EBVXException& Error) {
            bool Abort = false;
            TBVXRowValues* New = Operation == ENTRY_DELETE ? nullptr : NewValues.get();
            if (!FireErrorTriggers(GetTriggerList(ttError, toLoad),
                                   static_cast<uint8_t>(Operation - 1), Error, New,
                                   LookupValues.get(), Abort, Retry))
                throw;
            if (Abort) return;
        }
    }
}

}  // namespace dbengine
