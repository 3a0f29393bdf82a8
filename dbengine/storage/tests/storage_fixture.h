// The world of the storage tests: an engine, a local session, a database and a
// base table in a temporary folder, the bytes of files on disk, and an
// in-memory file manager that keeps a journal of what reaches its files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {

using TBytes = std::vector<uint8_t>;

// One event of a journal file: a write (offset, length, the byte at offset 53
// when the write starts at 0) or a flush to disk.
struct TJournalEntry {
    char Kind;  // 'W' write, 'F' flush
    int64_t Offset;
    int32_t Length;
    int32_t Mark;  // write-in-progress byte of a header write, else -1
    bool operator==(const TJournalEntry&) const = default;
};

class TJournalFileManager;

// A memory file that notes its writes and flushes and can refuse writes.
class TJournalFile : public TBVXMemoryFile {
  public:
    TJournalFile(TBVXFileManager* Manager, TJournalFileManager* AJournal)
        : TBVXMemoryFile(Manager), Journal(AJournal) {}
    int32_t WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) override;
    void FlushBuffers() override;

    TJournalFileManager* Journal;
};

// An in-memory file manager whose files keep one journal, refuse writes after
// WritesLeft reaches 0 (-1: never) and end at Limit bytes.
class TJournalFileManager : public TBVXMemoryFileManager {
  public:
    TJournalFileManager() : TBVXMemoryFileManager(nullptr) {}
    std::unique_ptr<TBVXFile> CreateFileObject() override {
        return std::make_unique<TJournalFile>(this, this);
    }
    int64_t GetMaxFileSize() override { return Limit; }

    std::vector<TJournalEntry> Entries;
    int32_t WritesLeft = -1;
    int64_t Limit = 2000000000;
};

inline int32_t TJournalFile::WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) {
    const int64_t Offset = Stream.GetPosition();
    if (Journal->WritesLeft == 0) return -1;
    if (Journal->WritesLeft > 0) --Journal->WritesLeft;
    const uint8_t* Bytes = static_cast<const uint8_t*>(Buffer);
    Journal->Entries.push_back({'W', Offset, Count, Offset == 0 && Count > 53 ? Bytes[53] : -1});
    return TBVXMemoryFile::WriteAt(Stream, Buffer, Count);
}

inline void TJournalFile::FlushBuffers() {
    Journal->Entries.push_back({'F', 0, 0, -1});
    TBVXMemoryFile::FlushBuffers();
}

// Bytes given as numbers, as text (for comparing with a file's bytes).
inline std::string ByteText(std::initializer_list<int> List) {
    std::string S;
    for (int B : List) S.push_back(static_cast<char>(B));
    return S;
}

// The bytes of a file on disk, as text.
inline std::string DiskText(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

// Overwrites the bytes of a closed file on disk from Offset with Data.
inline void PatchDisk(const std::string& Name, int64_t Offset, const std::string& Data) {
    std::fstream F(Name, std::ios::binary | std::ios::in | std::ios::out);
    F.seekp(Offset);
    F.write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

// Overwrites four bytes of a closed file on disk with V, little-endian.
inline void PatchDiskInt(const std::string& Name, int64_t Offset, int32_t V) {
    const auto U = static_cast<uint32_t>(V);
    PatchDisk(Name, Offset,
              ByteText({static_cast<int>(U & 0xFF), static_cast<int>((U >> 8) & 0xFF),
                        static_cast<int>((U >> 16) & 0xFF), static_cast<int>(U >> 24)}));
}

// The session's log line of a verification finding in the file Name of the
// table Orders.
inline std::string VerificationLine(const std::string& Name, const std::string& Detail,
                                    bool Repair) {
    return "Verification error for the Orders table file " + Name + " (" + Detail + ") - " +
           (Repair ? "Fixed" : "Not Fixed");
}

// The code and message of the engine error Step raises; {0, "(no error)"}.
struct TRaised {
    int32_t Code;
    std::string Message;
    bool operator==(const TRaised&) const = default;
};
inline std::ostream& operator<<(std::ostream& Out, const TRaised& R) {
    return Out << R.Code << " " << R.Message;
}
inline TRaised RaisedBy(const std::function<void()>& Step) {
    try {
        Step();
    } catch (const EBVXException& e) {
        return {e.ErrorCode, e.ErrorMsg};
    }
    return {0, "(no error)"};
}

// An engine with one session, the database "Sales" in a temporary folder and
// its table "Orders" (structure 77), managed by a test table manager on the
// engine's operating-system files.
class StorageTest : public ::testing::Test {
  protected:
    StorageTest()
        : Engine(TBVXEngineManager::ClassType().Create()),
          Session(std::make_unique<TTestLocalSession>(Engine.get())),
          Database(nullptr),
          Table(nullptr, nullptr, nullptr),
          Folder("bvxstore") {
        Database.Name = "Sales";
        Database.Path = Folder.Path;
        Table.Name = "Orders";
        Table.StoredName = "Orders";
        Table.StructureID = 77;
        Session->Open("host:7", "Reports", "");
        Manager = std::make_unique<TTestTableManager>(*Session, Database, Table,
                                                      Engine->OSFileManager.get(), Folder.Path);
    }
    ~StorageTest() override {
        Files.clear();
        Manager.reset();
        Session.reset();
    }

    // Manager's files from now on live in a journal file manager.
    TJournalFileManager& UseJournal() {
        Journal = std::make_unique<TJournalFileManager>();
        Manager->FileManager = Journal.get();
        return *Journal;
    }

    // A new file of the test kind on Manager (or another owner), its names
    // set (InitHeader), kept by the test.
    TTestBlockFile& NewFile(int32_t Capacity = 16, int32_t BlockSize = 64,
                            TBVXTableManager* Owner = nullptr) {
        Files.push_back(std::make_unique<TTestBlockFile>(Owner ? Owner : Manager.get(), 1024,
                                                         BlockSize, Capacity));
        Files.back()->InitHeader();
        return *Files.back();
    }

    static TBytes DiskBytes(const std::string& Name) {
        std::ifstream In(Name, std::ios::binary);
        return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    static void WriteDiskBytes(const std::string& Name, const TBytes& Bytes) {
        std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
        Out.write(reinterpret_cast<const char*>(Bytes.data()),
                  static_cast<std::streamsize>(Bytes.size()));
    }
    // Changes the plain header bytes of a closed file (deciphered and
    // enciphered again with the engine's key when Encrypted).
    void PatchHeader(const std::string& Name, bool Encrypted,
                     const std::function<void(TBytes&)>& Patch) {
        TBytes Bytes = DiskBytes(Name);
        TBVXMemoryStream Header;
        Header.SetSize(64);
        std::copy(Bytes.begin(), Bytes.begin() + 64, Header.Memory);
        if (Encrypted) {
            Header.SetEncryptionKey(Session->Settings->EncryptionPasswordDigest());
            Header.SetPosition(0);
            Header.Decrypt(64);
        }
        TBytes Plain(Header.Memory, Header.Memory + 64);
        Patch(Plain);
        std::copy(Plain.begin(), Plain.end(), Header.Memory);
        if (Encrypted) {
            Header.SetPosition(0);
            Header.Encrypt(64);
        }
        std::copy(Header.Memory, Header.Memory + 64, Bytes.begin());
        WriteDiskBytes(Name, Bytes);
    }
    // Appends Count blocks whose values are First, First + 1, ... and writes
    // the header.
    static void AppendBlocks(TBVXTableFileManager& File, int32_t Count, int32_t First) {
        for (int32_t I = 0; I < Count; ++I) {
            TBVXTableFileBuffer* Block = File.AllocateBlock();
            TTestBlockFile::SetValue(*Block, First + I);
            File.ReleaseBlock(Block);
        }
        File.WriteHeader(false);
    }
    // The value of block N read through the cache (released at once).
    static int32_t ValueAt(TBVXTableFileManager& File, int32_t N) {
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        int32_t Value = TTestBlockFile::ValueOf(*Block);
        File.ReleaseBlock(Block);
        return Value;
    }

    std::unique_ptr<TBVXEngineManager> Engine;
    std::unique_ptr<TJournalFileManager> Journal;
    std::unique_ptr<TTestLocalSession> Session;
    TBVXDatabaseContainer Database;
    TBVXBaseTable Table;
    TNamedTempFolder Folder;
    std::unique_ptr<TTestTableManager> Manager;
    std::vector<std::unique_ptr<TTestBlockFile>> Files;
};

}  // namespace dbengine::testing
