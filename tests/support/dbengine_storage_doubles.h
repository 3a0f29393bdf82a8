// Storage test doubles shared by the storage tests and the fuzz targets: a
// local session that keeps its log entries and acts as the user the test
// sets over the test's configuration, a table manager over a base table
// in a folder of the test's choosing with the test's change check, and a
// temporary folder removed with its contents; a block file kind of the tests'
// own.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine::testing {

// A local session without clock, databases or stores: it keeps every log
// entry and log message it is sent, and counts progress reports. Its
// configuration, configuration lock manager and current user are the test's
// (none unless set).
class TTestLocalSession : public TBVXLocalSessionManager {
  public:
    struct TLogEntry {
        int32_t Category;
        int32_t FunctionCode;
        std::string Text;
    };

    explicit TTestLocalSession(TBVXEngineManager* Manager)
        : TBVXLocalSessionManager(Manager, false) {
        UnlockOnFree = false;
        OnLogMessage = [this](const std::string& Text) { LogMessages.push_back(Text); };
        OnStatusMessage = [this](const std::string& Text) { StatusMessages.push_back(Text); };
        CompressionManager = std::make_unique<TBVXCompressionManager>();
    }

    // Open and Close only mark the session: the test brings the session's
    // configuration, lock manager and evaluator itself.
    void Open(const std::string& AClientID, const std::string& ASessionName,
              const std::string& ASessionDescription) override {
        TBVXSessionManager::Open(AClientID, ASessionName, ASessionDescription);
    }
    void Close() override { TBVXSessionManager::Close(); }
    using TBVXLocalSessionManager::LogEvent;

    void GetCurrentUserName(std::string& Name) override { Name = "Administrator"; }
    int32_t GetTickCount() override { return Ticks; }
    int32_t TicksBetween(int32_t Start, int32_t Stop) override { return Stop - Start; }
    void Login(const std::string&, const std::string&) override {}
    void Logout() override {}
    void GetCollationName(int32_t, std::string& Name) override { Name = "ANSI"; }
    TBVXDatabaseManager* OpenDatabase(const std::string&, uint8_t) override { return nullptr; }
    void LogEvent(int32_t Category, int32_t FunctionCode, const std::string& Text) override {
        LogEntries.push_back({Category, FunctionCode, Text});
    }
    // An error entry (category 2): an engine error's message without its
    // prefix, else the exception's text; FailLogError makes the log fail.
    void LogError(const std::exception& Error, int32_t FunctionCode) override {
        if (FailLogError) throw std::runtime_error("the log is full");
        const auto* engine = dynamic_cast<const EBVXException*>(&Error);
        LogEntries.push_back({2, FunctionCode, engine ? engine->ErrorMsg : Error.what()});
    }
    TBVXConfig* GetConfig() override { return Config; }
    TBVXLocalExprEvaluator* GetEvaluator() override { return Evaluator; }
    TBVXConfigLockManager* GetConfigLockManager() override { return ConfigLockManager; }
    TBVXUser* GetCurrentUser() override { return CurrentUser; }
    void PushCurrentUser() override { SavedUsers.push_back(CurrentUser); }
    void SetCurrentUser(TBVXUser* User) override { CurrentUser = User; }
    TBVXUser* GetSavedUser() override {
        return SavedUsers.empty() ? CurrentUser : SavedUsers.back();
    }
    void PopCurrentUser() override {
        if (SavedUsers.empty()) return;
        CurrentUser = SavedUsers.back();
        SavedUsers.pop_back();
    }
    bool IsAdministrator(const TBVXUser* User) override {
        if (!User || !Config) return false;
        if (User == Config->AdministratorUser) return true;
        return Config->AdministratorsRole && User->HasRole(*Config->AdministratorsRole);
    }
    void CheckPrivilege(TBVXPrivilegedConfigObject& Object, int32_t PrivilegeIndex,
                        const std::string& StatementText) override {
        ++PrivilegeChecks;
        if (!CurrentUser || !Object.HasPrivilege(*CurrentUser, PrivilegeIndex))
            RaiseError(TBVXErrorMessage::PrivilegeRequired, {StatementText});
    }

    TBVXConfig* Config = nullptr;
    TBVXConfigLockManager* ConfigLockManager = nullptr;
    TBVXUser* CurrentUser = nullptr;
    TBVXLocalExprEvaluator* Evaluator = nullptr;  // the test's, when it brings one
    std::vector<TBVXUser*> SavedUsers;
    int32_t PrivilegeChecks = 0;
    bool FailLogError = false;
    int32_t Ticks = 0;
    std::vector<TLogEntry> LogEntries;
    std::vector<std::string> LogMessages;
    std::vector<std::string> StatusMessages;
};

// A table manager whose index upkeep slots are not used by the test: each
// raises. Its row writes, large objects and published updates are the table
// manager's own.
class TStorageSlotsTableManager : public TBVXTableManager {
  public:
    using TBVXTableManager::TBVXTableManager;

    void ComputeColumn(TBVXRowValues&, TBVXExprToken*) override { Unused(); }

  private:
    [[noreturn]] static void Unused() {
        throw std::logic_error("this storage slot is not used by the test");
    }
};

// A table manager over one base table: the database path is given, the
// change check is the test's.
class TTestTableManager : public TStorageSlotsTableManager {
  public:
    TTestTableManager(TTestLocalSession& ASession, TBVXDatabaseContainer& ADatabase,
                      TBVXBaseTable& ATable, TBVXFileManager* AFileManager,
                      const std::string& APath)
        : TStorageSlotsTableManager(&ATable, AFileManager),
          Session(ASession),
          Database(ADatabase),
          Path(APath) {}

    TBVXLocalSessionManager& GetSessionManager() override { return Session; }
    TBVXDatabaseContainer& GetDatabase() override { return Database; }
    std::string GetDatabasePath() override { return Path; }
    bool IsInformationTable() override { return InformationTable; }
    bool CheckForChanges(bool) override {
        ++ChangeChecks;
        return ChangeCheck ? ChangeCheck() : false;
    }

    void ComputeColumn(TBVXRowValues&, TBVXExprToken*) override { ++Computations; }

    TTestLocalSession& Session;
    TBVXDatabaseContainer& Database;
    std::string Path;
    bool InformationTable = false;
    int32_t ChangeChecks = 0;
    // The check of the table's files (each file's CheckChangeCounter, any
    // moved); without one nothing ever changes.
    std::function<bool()> ChangeCheck;
    int32_t Computations = 0;
};

// A block file of a kind of its own ("test block", extension ".BVXTst") with
// the base block class, the data start, block size and cache capacity the test
// chooses, and one header field of its own (Stamp) after the common ones.
class TTestBlockFile : public TBVXTableFileManager {
  public:
    explicit TTestBlockFile(TBVXTableManager* AOwner, int32_t ADataStart = 1024,
                            int32_t ABlockSize = 64, int32_t ACapacity = 16)
        : TBVXTableFileManager(AOwner),
          DataStart(ADataStart),
          BlockSize(ABlockSize),
          Capacity(ACapacity) {}
    ~TTestBlockFile() override {
        try {
            Close();
        } catch (...) {
        }
    }

    void GetFileExtension(std::string& Ext) override { Ext = ".BVXTst"; }
    int32_t GetDataStart() override { return DataStart; }
    int32_t GetHeaderSize() override { return 64; }  // 54 + 4 rounded up to 8
    void ReadHeaderFields() override {
        TBVXTableFileManager::ReadHeaderFields();
        Stamp = HeaderStream->ReadInteger();
    }
    void WriteHeaderFields(bool IncrementCounter) override {
        TBVXTableFileManager::WriteHeaderFields(IncrementCounter);
        HeaderStream->WriteInteger(Stamp);
    }
    void InitHeader() override {
        TBVXTableFileManager::InitHeader();
        Stamp = 0;
    }
    void GetBlockNoun(std::string& Noun) override { Noun = "test block"; }
    std::unique_ptr<TBVXTableFileBuffer> CreateBuffer() override {
        return std::make_unique<TBVXTableFileBuffer>(this);
    }
    int32_t GetBufferCount() override { return Capacity; }
    int32_t GetBlockSize() override { return BlockSize; }
    int32_t GetBufferSize() override { return BlockSize; }

    // The 32-bit value after a block's link, and setting it (modifies the block).
    static int32_t ValueOf(TBVXTableFileBuffer& Block) {
        Block.DataStream->SetPosition(4);
        return Block.DataStream->ReadInteger();
    }
    static void SetValue(TBVXTableFileBuffer& Block, int32_t Value) {
        Block.DataStream->SetPosition(4);
        Block.DataStream->WriteInteger(Value);
        Block.Modified = true;
    }

    int32_t DataStart;
    int32_t BlockSize;
    int32_t Capacity;
    int32_t Stamp = 0;
};

// A fresh folder under the temporary folder whose name starts with a prefix,
// removed with its contents.
class TNamedTempFolder {
  public:
    explicit TNamedTempFolder(const std::string& Prefix) {
        const char* Base = std::getenv("TMPDIR");
        std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/" + Prefix + "XXXXXX";
        std::vector<char> Buffer(Pattern.begin(), Pattern.end());
        Buffer.push_back('\0');
        if (mkdtemp(Buffer.data())) Path = std::string(Buffer.data()) + "/";
    }
    ~TNamedTempFolder() {
        std::error_code Ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, Ignored);
    }
    TNamedTempFolder(const TNamedTempFolder&) = delete;
    TNamedTempFolder& operator=(const TNamedTempFolder&) = delete;

    std::string Path;  // ends with '/'; empty when the folder could not be made
};

}  // namespace dbengine::testing
