// The commit journal: before-images of a commit's table files written before
// the commit's first block and removed after its last, and the roll-back of a
// journal that a writer left behind.
#include "dbengine/storage/commitjournal.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/storage/filesection.h"
#include "dbengine/storage/scratchblocks.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine {

namespace {

constexpr char kMagic[8] = {'B', 'V', 'X', 'J', 'R', 'N', 'L', '\0'};
// The header: 24 bytes from version 3 on (with the flags), 20 before.
constexpr int32_t kHeaderSize = 24;
constexpr int32_t kOldHeaderSize = 20;
// The journal was put in place without its flush: after a power loss its
// bytes may not have reached the disk under its name.
constexpr uint32_t kFlagUnflushed = 1;
constexpr uint8_t kRecordSize = 1;
constexpr uint8_t kRecordImage = 2;
constexpr uint8_t kRecordStands = 3;
constexpr uint8_t kRecordHeader = 4;
// The journal's extension, and the suffix of its name while it is written.
constexpr const char* kJournalExtension = ".BVXJnl";
constexpr const char* kPassingSuffix = "-new";
// As a write lock waits: 32,768 retries 3 ms apart.
constexpr int32_t kLockRetries = 32768;
constexpr int32_t kLockWaitMs = 3;
// Before-images of a whole data area are recorded in pieces of this size.
constexpr int64_t kImagePiece = 1048576;
// The composing memory a thread keeps between journals.
constexpr size_t kKeptStaging = 4194304;

thread_local int32_t WritingDepth = 0;

uint32_t Crc(const uint8_t* Data, size_t Length) {
    return static_cast<uint32_t>(crc32(0L, Data, static_cast<uInt>(Length)));
}

void PutBytes(std::vector<uint8_t>& Out, const void* Data, size_t Length) {
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    Out.insert(Out.end(), Bytes, Bytes + Length);
}
template <class T>
void Put(std::vector<uint8_t>& Out, T Value) {
    PutBytes(Out, &Value, sizeof Value);
}

// A record's bytes in the journal's layout.
void PutRecord(std::vector<uint8_t>& Out, uint8_t Kind, const std::string& Name, int64_t Offset,
               const std::vector<uint8_t>& Bytes) {
    const size_t Start = Out.size();
    Put<uint8_t>(Out, Kind);
    Put<uint16_t>(Out, static_cast<uint16_t>(Name.size()));
    PutBytes(Out, Name.data(), Name.size());
    Put<int64_t>(Out, Offset);
    Put<int32_t>(Out, static_cast<int32_t>(Bytes.size()));
    PutBytes(Out, Bytes.data(), Bytes.size());
    Put<uint32_t>(Out, Crc(Out.data() + Start, Out.size() - Start));
}

// The closing section ends before its last byte: it was never finished.
struct TCutShort {};

// Reads what a journal holds, refusing anything that does not add up.
class TJournalReader {
  public:
    TJournalReader(const std::vector<uint8_t>& AData, const std::string& ADatabaseName)
        : Data(AData), DatabaseName(ADatabaseName) {}
    template <class T>
    T Get() {
        T Value{};
        Need(sizeof Value);
        std::memcpy(&Value, Data.data() + Position, sizeof Value);
        Position += sizeof Value;
        return Value;
    }
    void Need(size_t Length) {
        if (Length <= Data.size() - Position) return;
        if (CutEnds) throw TCutShort{};
        Refuse("The commit journal is cut short");
    }
    [[noreturn]] void Refuse(const std::string& Detail) {
        RaiseError(TBVXErrorMessage::ObjectCorrupt, {"database", DatabaseName, Detail});
    }
    const std::vector<uint8_t>& Data;
    const std::string& DatabaseName;
    size_t Position = 0;
    bool CutEnds = false;  // running out ends a closing section, not refused
};

std::string NamePart(const std::string& Path) {
    const size_t Slash = Path.find_last_of("/\\");
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string FolderPart(const std::string& Path) {
    const size_t Slash = Path.find_last_of("/\\");
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::vector<uint8_t> ReadWhole(TBVXFileManager& Files, const std::string& Name) {
    std::unique_ptr<TBVXFileStream> Stream = Files.OpenFile(Name, false, true, false);
    TBVXFileSection Section(Stream.get());
    const int64_t Size = Stream->GetSize();
    std::vector<uint8_t> Data(static_cast<size_t>(std::max<int64_t>(Size, 0)));
    Stream->Seek(0, 0);
    int64_t Done = 0;
    while (Done < Size) {
        const int32_t Piece = static_cast<int32_t>(std::min<int64_t>(Size - Done, kImagePiece));
        const int32_t Got = Stream->Read(Data.data() + Done, Piece);
        if (Got <= 0) break;
        Done += Got;
    }
    Data.resize(static_cast<size_t>(Done));
    return Data;
}

}  // namespace

TBVXCommitJournal::TBVXCommitJournal(TBVXFileManager& AFiles, TBVXFileStream* ALockStream,
                                     const std::string& ALockFileName,
                                     const std::string& ADatabaseName, TLocks* ALocks)
    : Files(AFiles),
      LockStream(ALockStream),
      FileName(JournalFileName(ALockFileName)),
      DatabaseName(ADatabaseName) {
    if (!TakeByte(LockStream, true))
        RaiseError(TBVXErrorMessage::LockError, {"database", DatabaseName, "write"});
    // A journal lying there belongs to a writer that is gone: its commit is
    // taken back before this one is journaled, never lost under this one's
    // journal. Its tables' locks are waited for as a write lock waits.
    try {
        for (int32_t Attempt = 0;
             Files.FileExists(FileName) && !TakeBack(Files, FileName, DatabaseName, ALocks);
             ++Attempt) {
            if (Attempt >= kLockRetries)
                RaiseError(TBVXErrorMessage::LockError, {"database", DatabaseName, "write"});
            std::this_thread::sleep_for(std::chrono::milliseconds(kLockWaitMs));
        }
    } catch (...) {
        GiveByte(LockStream);
        throw;
    }
    ++WritingDepth;
}

TBVXCommitJournal::~TBVXCommitJournal() {
    // Marks of a commit that never stood stay on the disk for its take-back.
    for (TBVXTableFileManager* File : Marked) File->AwaitingStand = false;
    // A journal that was never put in place goes: its commit wrote nothing.
    if (Passing) {
        Passing.reset();
        try {
            Files.DeleteFile(FileName + kPassingSuffix);
        } catch (...) {
            // The next open removes it.
        }
    }
    --WritingDepth;
    GiveByte(LockStream);
}

bool TBVXCommitJournal::WritingInThisThread() {
    return WritingDepth > 0;
}

std::string TBVXCommitJournal::JournalFileName(const std::string& LockFileName) {
    const std::string Name = NamePart(LockFileName);
    const size_t Dot = Name.find_last_of('.');
    return FolderPart(LockFileName) + (Dot == std::string::npos ? Name : Name.substr(0, Dot)) +
           kJournalExtension;
}

bool TBVXCommitJournal::TakeByte(TBVXFileStream* LockStream, bool Wait) {
    if (!LockStream) return true;
    for (int32_t Attempt = 0;; ++Attempt) {
        if (LockStream->SetLock(true, kLockOffset, 1)) return true;
        if (!Wait || Attempt >= kLockRetries) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockWaitMs));
    }
}

void TBVXCommitJournal::GiveByte(TBVXFileStream* LockStream) {
    if (LockStream) (void)LockStream->SetLock(false, kLockOffset, 1);  // the close frees it too
}

void TBVXCommitJournal::AddFile(TBVXTableFileManager& File) {
    if (!File.IsOpen()) return;
    TBVXFileStream& Stream = *File.FileStream;
    const std::string Name = NamePart(File.GetFileName());
    // The journal's file is made through the file manager before any table
    // file's section is held (the manager's section comes before a file's),
    // and the table file's section is held only around each seek and read:
    // no file's section is held while the journal's file is written.
    OpenPassing();
    const int64_t Size = Stream.GetSize();
    // The file's bytes are read straight into the record being composed.
    auto Image = [&](int64_t Offset, int64_t Length) {
        Length = std::min(Length, Size - Offset);
        if (Length <= 0) return;
        Append(kRecordImage, Name, Offset, static_cast<size_t>(Length), [&](uint8_t* Into) {
            TBVXFileSection Section(&Stream);
            Stream.Seek(Offset, 0);
            if (Stream.Read(Into, static_cast<int32_t>(Length)) != Length)
                File.RaiseCorrupt("Error reading blocks for the commit journal");
        });
    };
    Append(kRecordSize, Name, Size, 0, [](uint8_t*) {});
    Image(0, File.GetHeaderSize());
    const int64_t DataStart = File.GetDataStart();
    const int64_t BlockSize = File.GetBlockSize();
    if (File.TruncatePending) {
        for (int64_t Offset = DataStart; Offset < Size; Offset += kImagePiece)
            Image(Offset, kImagePiece);
        return;
    }
    // The blocks to be written that the file holds now, in order: neighbours
    // share one image (one read, one record) up to the image piece's size.
    // Blocks beyond the file's end have no bytes to keep and are not listed
    // (a bulk insert appends a million of them). The cached ones are sorted;
    // a transaction's changed blocks moved out of the cache, written too,
    // come ascending already and are merged in.
    const int64_t Stored =
        std::max<int64_t>(0, (Size - DataStart + std::max<int64_t>(BlockSize, 1) - 1) /
                                 std::max<int64_t>(BlockSize, 1));
    const auto Last =
        static_cast<int32_t>(std::min<int64_t>(Stored, std::numeric_limits<int32_t>::max()));
    std::vector<int32_t> Cached;
    for (const auto& Bucket : File.Buckets) {
        if (!Bucket) continue;
        for (int32_t I = 0; I < Bucket->Count; ++I) {
            const TBVXTableFileBuffer& Buffer = *Bucket->Buffers[static_cast<size_t>(I)];
            if ((Buffer.Pending || Buffer.Modified) && Buffer.BlockNumber <= Last)
                Cached.push_back(Buffer.BlockNumber);
        }
    }
    std::sort(Cached.begin(), Cached.end());
    std::vector<int32_t> Numbers;
    if (File.Spill) {
        const std::vector<int32_t> Moved = File.Spill->GetNumbers(Last);
        Numbers.resize(Cached.size() + Moved.size());
        std::merge(Cached.begin(), Cached.end(), Moved.begin(), Moved.end(), Numbers.begin());
    } else {
        Numbers = std::move(Cached);
    }
    const int64_t RunBlocks = std::max<int64_t>(1, kImagePiece / std::max<int64_t>(BlockSize, 1));
    for (size_t I = 0; I < Numbers.size();) {
        size_t Next = I + 1;
        while (Next < Numbers.size() && Numbers[Next] == Numbers[Next - 1] + 1 &&
               static_cast<int64_t>(Next - I) < RunBlocks)
            ++Next;
        Image(DataStart + (static_cast<int64_t>(Numbers[I]) - 1) * BlockSize,
              static_cast<int64_t>(Next - I) * BlockSize);
        I = Next;
    }
}

void TBVXCommitJournal::OpenPassing() {
    if (Passing) return;
    Passing = Files.CreateFile(FileName + kPassingSuffix, true, false, false);
    // Room for the header, written last, when the record count is known.
    const uint8_t Room[kHeaderSize] = {};
    WritePassing(0, Room, kHeaderSize);
}

void TBVXCommitJournal::WritePassing(int64_t Offset, const uint8_t* Bytes, size_t Length) {
    TBVXFileSection Section(Passing.get());
    if (Offset < 0)
        Passing->Seek(0, 2);
    else
        Passing->Seek(Offset, 0);
    size_t Done = 0;
    while (Done < Length) {
        const int32_t Piece = static_cast<int32_t>(std::min<size_t>(Length - Done, kImagePiece));
        if (Passing->Write(Bytes + Done, Piece) != Piece)
            RaiseError(TBVXErrorMessage::ObjectCorrupt,
                       {"database", DatabaseName, "Error writing the commit journal"});
        Done += static_cast<size_t>(Piece);
    }
}

void TBVXCommitJournal::Append(uint8_t Kind, const std::string& Name, int64_t Offset, size_t Length,
                               const std::function<void(uint8_t*)>& Fill) {
    // Each record goes to the journal's file as it is made: a commit of many
    // changed blocks never holds their images all at once. The composing
    // memory (never zeroed: every byte of a record is written) stays with
    // the thread for the next record.
    struct TStaging {
        std::unique_ptr<uint8_t[]> Data;
        size_t Capacity = 0;
    };
    thread_local TStaging Staging;
    struct TStagingGuard {
        TStaging& Kept;
        ~TStagingGuard() {
            if (Kept.Capacity <= kKeptStaging) return;
            Kept.Data.reset();
            Kept.Capacity = 0;
        }
    } Guard{Staging};
    OpenPassing();
    const size_t Total = 23 + Name.size() + Length;
    if (Total > Staging.Capacity) {
        Staging.Data.reset();
        Staging.Capacity = 0;
        Staging.Data.reset(new uint8_t[Total]);
        Staging.Capacity = Total;
    }
    uint8_t* Out = Staging.Data.get();
    size_t At = 0;
    auto Place = [&](const void* Bytes, size_t Count) {
        std::memcpy(Out + At, Bytes, Count);
        At += Count;
    };
    const auto NameLength = static_cast<uint16_t>(Name.size());
    const auto BytesLength = static_cast<int32_t>(Length);
    Place(&Kind, 1);
    Place(&NameLength, 2);
    Place(Name.data(), Name.size());
    Place(&Offset, 8);
    Place(&BytesLength, 4);
    Fill(Out + At);
    At += Length;
    const uint32_t Sum = Crc(Out, At);
    Place(&Sum, 4);
    WritePassing(-1, Out, At);
    ++Count;
}

void TBVXCommitJournal::StandsWhenComplete(const std::string& FileName,
                                           const std::vector<uint8_t>& Head) {
    const uint32_t Sum = Crc(Head.data(), Head.size());
    Append(kRecordStands, FileName, static_cast<int64_t>(Head.size()), sizeof Sum,
           [&](uint8_t* Into) { std::memcpy(Into, &Sum, sizeof Sum); });
}

void TBVXCommitJournal::Write(bool FlushToDisk) {
    OpenPassing();
    std::vector<uint8_t> Header;
    PutBytes(Header, kMagic, sizeof kMagic);
    Put<uint32_t>(Header, kVersion);
    Put<uint32_t>(Header, Count);
    Put<uint32_t>(Header, FlushToDisk ? 0 : kFlagUnflushed);
    Put<uint32_t>(Header, Crc(Header.data(), Header.size()));
    WritePassing(0, Header.data(), Header.size());
    if (FlushToDisk) {
        TBVXFileSection Section(Passing.get());
        Passing->Flush();
    }
    Passing.reset();
    Files.RenameFile(FileName + kPassingSuffix, FileName);
    if (FlushToDisk) Files.SyncFolder(FileName);
    Written = true;
    Durable = FlushToDisk;
}

void TBVXCommitJournal::AddMarked(TBVXTableFileManager& File) {
    if (std::find(Marked.begin(), Marked.end(), &File) != Marked.end()) return;
    Marked.push_back(&File);
    File.AwaitingStand = true;
}

void TBVXCommitJournal::Stand(bool FlushToDisk) {
    if (Written) {
        std::vector<uint8_t> Section;
        Put<uint32_t>(Section, static_cast<uint32_t>(Marked.size()));
        for (TBVXTableFileManager* File : Marked) {
            // The header with its mark as it is on the disk, then as it is
            // to be: a recovery clears the mark only of a file that still
            // carries it.
            std::vector<uint8_t> Headers(static_cast<size_t>(File->GetHeaderSize()));
            {
                TBVXFileSection FileGuard(File->FileStream.get());
                File->FileStream->Seek(0, 0);
                const auto Length = static_cast<int32_t>(Headers.size());
                if (File->FileStream->Read(Headers.data(), Length) != Length)
                    File->RaiseCorrupt("Error reading header from disk");
            }
            const std::vector<uint8_t> Cleared = File->ClearedHeader();
            Headers.insert(Headers.end(), Cleared.begin(), Cleared.end());
            PutRecord(Section, kRecordHeader, NamePart(File->GetFileName()), 0, Headers);
        }
        Put<uint32_t>(Section, Crc(Section.data(), Section.size()));
        std::unique_ptr<TBVXFileStream> Stream = Files.OpenFile(FileName, false, false, false);
        TBVXFileSection Guard(Stream.get());
        Stream->Seek(0, 2);
        const auto Length = static_cast<int32_t>(Section.size());
        if (Stream->Write(Section.data(), Length) != Length)
            RaiseError(TBVXErrorMessage::ObjectCorrupt,
                       {"database", DatabaseName, "Error writing the commit journal"});
        if (FlushToDisk) Stream->Flush();
    }
    // From here on the commit stands: other sessions may read what it wrote
    // as soon as the first mark is gone.
    std::vector<TBVXTableFileManager*> Clearing;
    Clearing.swap(Marked);
    for (TBVXTableFileManager* File : Clearing) File->ClearHeaderWrite();
    if (FlushToDisk)
        for (TBVXTableFileManager* File : Clearing) File->SyncFile();
}

void TBVXCommitJournal::Remove() {
    if (!Written) return;
    Files.DeleteFile(FileName);
    Written = false;
    // Once the removal is on the disk the commit stands after a power loss.
    if (Durable) Files.SyncFolder(FileName);
}

void TBVXCommitJournal::RollBack() {
    if (!Written) return;
    // The images come back from the journal's file, as after a crash, and
    // the files awaiting the commit read their headers as they are again.
    Apply(Files, FolderPart(FileName), ReadRecords(Files, FileName, DatabaseName));
    Remove();
    std::vector<TBVXTableFileManager*> Reloading;
    Reloading.swap(Marked);
    for (TBVXTableFileManager* File : Reloading) {
        try {
            File->ReloadHeader();
        } catch (...) {
            // The next change check reads the header again.
        }
    }
}

std::vector<TBVXCommitJournal::TRecord> TBVXCommitJournal::ReadRecords(
    TBVXFileManager& Files, const std::string& Name, const std::string& DatabaseName,
    std::vector<TRecord>* Closing, bool* Torn) {
    const std::vector<uint8_t> Data = ReadWhole(Files, Name);
    TJournalReader In(Data, DatabaseName);
    // A journal under its name whose header never reached the disk (the
    // file cut before it or its bytes still zero) was put in place without
    // its flush: a journal with its flush is on the disk before its name.
    if (Torn && (Data.size() < static_cast<size_t>(kOldHeaderSize) ||
                 std::all_of(Data.begin(), Data.begin() + kOldHeaderSize,
                             [](uint8_t Byte) { return Byte == 0; }))) {
        *Torn = true;
        return {};
    }
    In.Need(kOldHeaderSize);
    if (std::memcmp(Data.data(), kMagic, sizeof kMagic) != 0)
        In.Refuse("The commit journal is not a journal of this engine");
    In.Position = sizeof kMagic;
    const uint32_t Version = In.Get<uint32_t>();
    const uint32_t Count = In.Get<uint32_t>();
    if (Version > kVersion)
        In.Refuse("The commit journal was written by a newer version of the engine");
    const int32_t HeaderSize = Version >= 3 ? kHeaderSize : kOldHeaderSize;
    In.Need(static_cast<size_t>(HeaderSize - In.Position));
    const uint32_t Flags = Version >= 3 ? In.Get<uint32_t>() : 0;
    if (In.Get<uint32_t>() != Crc(Data.data(), static_cast<size_t>(HeaderSize) - 4))
        In.Refuse("The commit journal's header fails its checksum");
    auto ReadAll = [&] {
        const int64_t Limit = Files.GetMaxFileSize();
        auto ReadRecord = [&](bool InClosing) {
            const size_t Start = In.Position;
            TRecord Record;
            Record.Kind = In.Get<uint8_t>();
            const uint16_t NameLength = In.Get<uint16_t>();
            In.Need(NameLength);
            Record.Name.assign(reinterpret_cast<const char*>(Data.data() + In.Position),
                               NameLength);
            In.Position += NameLength;
            Record.Offset = In.Get<int64_t>();
            const int32_t Length = In.Get<int32_t>();
            if (Length < 0) In.Refuse("The commit journal holds a record of negative length");
            In.Need(static_cast<size_t>(Length));
            Record.Bytes.assign(Data.begin() + static_cast<std::ptrdiff_t>(In.Position),
                                Data.begin() + static_cast<std::ptrdiff_t>(In.Position) + Length);
            In.Position += static_cast<size_t>(Length);
            const uint32_t Sum = Crc(Data.data() + Start, In.Position - Start);
            if (In.Get<uint32_t>() != Sum)
                In.Refuse("A record of the commit journal fails its checksum");
            const bool Stands = Record.Kind == kRecordStands && Version >= 2 && !InClosing;
            const bool Header = Record.Kind == kRecordHeader && InClosing;
            const bool Known =
                ((Record.Kind == kRecordSize || Record.Kind == kRecordImage) && !InClosing) ||
                Stands || Header;
            const bool Named = !Record.Name.empty() &&
                               (Stands || (Record.Name.find_first_of("/\\") == std::string::npos &&
                                           Record.Name != "." && Record.Name != ".."));
            if (!Known || !Named || Record.Offset < 0 || Record.Offset > Limit - Length ||
                (Record.Kind == kRecordSize && Length != 0) || (Stands && Length != 4) ||
                (Header && (Record.Offset != 0 || Length == 0 || Length % 2 != 0)))
                In.Refuse("The commit journal holds a record it cannot apply");
            return Record;
        };
        std::vector<TRecord> Records;
        for (uint32_t I = 0; I < Count; ++I) Records.push_back(ReadRecord(false));
        if (In.Position != Data.size() && Version >= 3) {
            // The closing section is written in one piece: one that ends early
            // was cut off while it was written, and the commit does not stand;
            // one that is whole must add up.
            const size_t Start = In.Position;
            std::vector<TRecord> Headers;
            In.CutEnds = true;
            try {
                const uint32_t HeaderCount = In.Get<uint32_t>();
                for (uint32_t I = 0; I < HeaderCount; ++I) Headers.push_back(ReadRecord(true));
                const uint32_t Sum = Crc(Data.data() + Start, In.Position - Start);
                if (In.Get<uint32_t>() != Sum) {
                    // Without its flush, a power loss may have kept only part
                    // of it: as one cut short.
                    if ((Flags & kFlagUnflushed) != 0) throw TCutShort{};
                    In.Refuse("The commit journal's closing section fails its checksum");
                }
                if (Closing) *Closing = std::move(Headers);
            } catch (const TCutShort&) {
                In.Position = Data.size();
            }
            In.CutEnds = false;
        }
        if (In.Position != Data.size())
            In.Refuse("The commit journal has bytes beyond its records");
        return Records;
    };
    // The rest of a journal put in place without its flush may not have
    // reached the disk before a power loss: one that does not add up is
    // torn, not damaged.
    if (Torn && (Flags & kFlagUnflushed) != 0) {
        try {
            return ReadAll();
        } catch (const EBVXException&) {
            *Torn = true;
            return {};
        }
    }
    return ReadAll();
}

void TBVXCommitJournal::Apply(TBVXFileManager& Files, const std::string& Folder,
                              const std::vector<TRecord>& Records) {
    // A table file that is gone cannot be taken back: the open's check of
    // missing files reports it and REPAIR TABLE makes it anew; the files
    // that are there are all taken back.
    std::map<std::string, std::unique_ptr<TBVXFileStream>> Open;
    for (const TRecord& Record : Records)
        if (Record.Kind != kRecordStands && !Open.count(Record.Name))
            Open[Record.Name] = Files.FileExists(Folder + Record.Name)
                                    ? Files.OpenFile(Folder + Record.Name, false, false, false)
                                    : nullptr;
    for (const TRecord& Record : Records) {
        if (!Open[Record.Name]) continue;
        TBVXFileStream& Stream = *Open[Record.Name];
        TBVXFileSection Section(&Stream);
        if (Record.Kind == kRecordImage) {
            Stream.Seek(Record.Offset, 0);
            const auto Length = static_cast<int32_t>(Record.Bytes.size());
            if (Stream.Write(Record.Bytes.data(), Length) != Length)
                Files.RaiseFileManagerError("Cannot write back the commit journal to " +
                                            Record.Name);
        }
    }
    // The sizes last: a file cut back to its size before the commit loses
    // only the blocks the commit appended.
    for (const TRecord& Record : Records) {
        if (Record.Kind != kRecordSize || !Open[Record.Name]) continue;
        TBVXFileStream& Stream = *Open[Record.Name];
        TBVXFileSection Section(&Stream);
        if (Stream.GetSize() != Record.Offset) Stream.SetSize(Record.Offset);
    }
    for (auto& Each : Open)
        if (Each.second) Each.second->Flush();
}

void TBVXCommitJournal::ClearMarks(TBVXFileManager& Files, const std::string& Folder,
                                   const std::vector<TRecord>& Closing) {
    for (const TRecord& Record : Closing) {
        if (!Files.FileExists(Folder + Record.Name)) continue;
        const size_t Half = Record.Bytes.size() / 2;
        std::unique_ptr<TBVXFileStream> Stream =
            Files.OpenFile(Folder + Record.Name, false, false, false);
        TBVXFileSection Section(Stream.get());
        std::vector<uint8_t> Now(Half);
        Stream->Seek(0, 0);
        // A file whose header is no longer the marked one was cleared
        // already, or made anew since.
        if (Stream->Read(Now.data(), static_cast<int32_t>(Half)) != static_cast<int32_t>(Half) ||
            !std::equal(Now.begin(), Now.end(), Record.Bytes.begin()))
            continue;
        Stream->Seek(0, 0);
        if (Stream->Write(Record.Bytes.data() + Half, static_cast<int32_t>(Half)) !=
            static_cast<int32_t>(Half))
            Files.RaiseFileManagerError("Cannot write back the commit journal to " + Record.Name);
        Stream->Flush();
    }
}

bool TBVXCommitJournal::Recover(TBVXFileManager& Files, TBVXFileStream* LockStream,
                                const std::string& LockFileName, const std::string& DatabaseName,
                                bool Wait, TLocks* Locks) {
    if (Files.GetInMemory()) return false;
    const std::string Name = JournalFileName(LockFileName);
    for (int32_t Attempt = 0;; ++Attempt) {
        // Everything is given back between attempts: a session waiting here
        // holds nothing that the writer or reader it waits for may need.
        if (TakeByte(LockStream, false)) {
            struct TGiveBack {
                TBVXFileStream* Stream;
                ~TGiveBack() { GiveByte(Stream); }
            } GiveBack{LockStream};
            // A journal not yet in place: its commit wrote nothing to the tables.
            if (Files.FileExists(Name + kPassingSuffix)) Files.DeleteFile(Name + kPassingSuffix);
            if (!Files.FileExists(Name) || TakeBack(Files, Name, DatabaseName, Locks)) return true;
        }
        if (!Wait || Attempt >= kLockRetries) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockWaitMs));
    }
}

bool TBVXCommitJournal::CommitStands(TBVXFileManager& Files, const std::vector<TRecord>& Records) {
    for (const TRecord& Record : Records) {
        if (Record.Kind != kRecordStands || !Files.FileExists(Record.Name)) continue;
        std::unique_ptr<TBVXFileStream> Stream = Files.OpenFile(Record.Name, false, true, false);
        TBVXFileSection Section(Stream.get());
        if (Stream->GetSize() < Record.Offset) continue;
        std::vector<uint8_t> Head(static_cast<size_t>(Record.Offset));
        Stream->Seek(0, 0);
        if (Stream->Read(Head.data(), static_cast<int32_t>(Head.size())) !=
            static_cast<int32_t>(Head.size()))
            continue;
        uint32_t Sum = 0;
        std::memcpy(&Sum, Record.Bytes.data(), sizeof Sum);
        if (Crc(Head.data(), Head.size()) == Sum) return true;
    }
    return false;
}

bool TBVXCommitJournal::TakeBack(TBVXFileManager& Files, const std::string& Name,
                                 const std::string& DatabaseName, TLocks* Locks) {
    std::vector<TRecord> Closing;
    bool Torn = false;
    const std::vector<TRecord> Records = ReadRecords(Files, Name, DatabaseName, &Closing, &Torn);
    if (Torn) {
        // A journal torn by a power loss belongs to a commit that was not
        // flushed, which promised nothing across one: nothing of it can be
        // applied, and a table file whose mark reached the disk asks for
        // its repair on its own.
        Files.DeleteFile(Name);
        Files.SyncFolder(Name);
        return true;
    }
    if (Locks) {
        std::vector<std::string> Tables;
        for (const TRecord& Record : Records)
            if (Record.Kind != kRecordStands &&
                std::find(Tables.begin(), Tables.end(), Record.Name) == Tables.end())
                Tables.push_back(Record.Name);
        if (!Locks->Take(Tables)) return false;
    }
    struct TRelease {
        TLocks* Locks;
        ~TRelease() {
            if (Locks) Locks->Release();
        }
    } Release{Locks};
    if (!Closing.empty()) {
        // The commit stood: its blocks are all written and others may have
        // read them; the marks it had not cleared yet are cleared.
        ClearMarks(Files, FolderPart(Name), Closing);
    } else if (!CommitStands(Files, Records)) {
        Apply(Files, FolderPart(Name), Records);
    }
    Files.DeleteFile(Name);
    Files.SyncFolder(Name);
    return true;
}

}  // namespace dbengine
