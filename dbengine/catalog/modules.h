// Modules: external shared libraries registered in the configuration (external
// routines, text filters, word generators, migrators), their entry points and
// use counting, and the text-filter and word-generator entries built on them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/stream.h"

namespace dbengine {

class TBVXParamValues;

// Module kinds, in the order the engine asks a library about them.
constexpr int32_t BVX_MODULE_EXTERNAL_ROUTINES = 100;
constexpr int32_t BVX_MODULE_TEXT_FILTER = 200;
constexpr int32_t BVX_MODULE_WORD_GENERATOR = 300;
constexpr int32_t BVX_MODULE_MIGRATOR = 400;
// Character sets; the engine needs ANSI.
constexpr int32_t BVX_CHARSET_ANSI = 0;
constexpr int32_t BVX_CHARSET_UNICODE = 1;
constexpr int32_t BVX_CHARSET_UNKNOWN = 255;
// The word buffer a word generator fills, in characters.
constexpr int32_t BVX_MAX_WORD_LENGTH = 1024;

// The entry points the engine looks up in a module library, by their exported
// names. Every one is a C function answering a byte (non-zero: success); a
// handle is a pointer, lengths and sizes are 32-bit, a text without a length
// ends with a zero byte.
enum class TBVXModuleEntry : int32_t {
    // common: resolved at load
    ValidateBVXModule,              // (int32_t ModuleType)
    ValidateBVXModuleCharacterSet,  // (int32_t CharacterSet)
    OpenBVXModule,                  // (void** Handle)
    CloseBVXModule,                 // (void* Handle)
    GetBVXModuleErrorMsg,           // (void* Handle, char* Buffer, int32_t* Length)
    // kind 100
    CallBVXRoutine,      // (void*, const char* RoutineName, const void* Params, int32_t Size)
    GetBVXOutputParams,  // (void*, void* Buffer, int32_t* Size)
    // kind 200
    CallBVXTextFilter,  // (void*, const char* FilterType, const char* Text, int32_t Length)
    GetBVXOutputText,   // (void*, char* Buffer, int32_t* Length)
    // kind 300: (void*, int32_t Collation, const char* Text, int32_t TextLength,
    // char* WordBuffer, int32_t WordBufferSize, int32_t* WordLength,
    // int32_t* Position, uint8_t SearchMode)
    CallBVXWordGenerator,
    // kind 400
    GetBVXParams,                  // (void*, void* Buffer, int32_t* Size)
    SetBVXParams,                  // (void*, const void* Params, int32_t Size)
    GetBVXTableNames,              // (void*, char* Buffer, int32_t* Length)
    GetBVXCreateTableStatement,    // (void*, const char* Table, char*, int32_t*)
    GetBVXIndexNames,              // (void*, const char* Table, char*, int32_t*)
    GetBVXCreateIndexStatement,    // (void*, const char* Table, const char* Index, char*, int32_t*)
    GetBVXTriggerNames,            // (void*, const char* Table, char*, int32_t*)
    GetBVXCreateTriggerStatement,  // (void*, const char* Table, const char* Trigger, char*,
                                   // int32_t*)
    GetBVXViewNames,               // (void*, char*, int32_t*)
    GetBVXCreateViewStatement,     // (void*, const char* View, char*, int32_t*)
    GetBVXFunctionNames,           // (void*, char*, int32_t*)
    GetBVXCreateFunctionStatement,   // (void*, const char* Function, char*, int32_t*)
    GetBVXProcedureNames,            // (void*, char*, int32_t*)
    GetBVXCreateProcedureStatement,  // (void*, const char* Procedure, char*, int32_t*)
    GetBVXRowsToInsert,              // (void*, const char* Table, int32_t* RowCount)
    GetBVXInsertStatement,           // (void*, const char* Table, char*, int32_t*)
};
constexpr int32_t BVX_MODULE_ENTRY_COUNT = 27;

// The exported name of an entry point.
const char* GetModuleEntryName(TBVXModuleEntry Entry);

// TBVXModule: a module entry, kind word "module"; keeps ID 0.
//
// Ownership: owns the loaded library (closed when the last use ends or the
// object goes away) and Exchange.
// Threading: one session at a time (each session has its own modules).
// Failures: EBVXException 202 "An error occurred with the module %s (%s)";
// a module length that is negative, or larger than the buffer the engine made
// for it, raises 202 through RaiseModuleCallError naming the entry point, so
// the engine never allocates from or reads past such a length.
class TBVXModule : public TBVXLockableConfigObject {
  public:
    static const ClassRef& ClassType();

    ~TBVXModule() override;

    // ---- fields after the base's, in order ----
    int32_t LockIndex = 0;
    std::string Path;  // relative to the configuration's ConfigPath unless absolute
    void* LibraryHandle = nullptr;
    int32_t UseCount = 0;
    std::string FileVersion;
    std::string FileDescription;
    void* Entries[BVX_MODULE_ENTRY_COUNT] = {};
    TBVXMemoryStream Exchange;
    std::string OutputText;

    // ---- overrides ----
    std::string GetTypeName() const override;  // "module"
    void AssignID() override;                  // nothing
    // Shared and exclusive locks at 50,339,842 + 4096 x LockIndex, 4096 bytes.
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;
    void Assign(const TBVXConfigObject& Source) override;  // Path (not LockIndex)
    // After the lockable image: Path, LockIndex (read from 2.04 on).
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    // The text filters, word generators and migrators naming it.
    void CollectDependencies() override;
    void BroadcastRename(const std::string& NewName) override;

    // ---- virtual operations added, in slot order ----
    [[noreturn]] virtual void RaiseModuleError(const std::string& Detail);
    // "The module could not be loaded (OS Error: %s)".
    [[noreturn]] virtual void RaiseModuleLoadError(const std::string& OSError);
    // "An error occurred with the module call %s (OS Error: %s)".
    [[noreturn]] virtual void RaiseModuleCallError(const std::string& EntryName,
                                                   const std::string& OSError);
    // "Execution Error: %s".
    [[noreturn]] virtual void RaiseModuleExecutionError(const std::string& Text);

    // ---- loading and use counting ----
    std::string GetFullPath() const;
    // Loads the library when it is not loaded (hooks, version texts, the
    // common entry points) and counts the use. True when this call made the
    // load attempt without an error (also when the library was not found).
    bool AddUse();
    // One use less (not below 0); at 0 or with Force the library is freed.
    void ReleaseUse(bool Force);
    int32_t GetModuleType();
    std::string GetModuleTypeName();
    int32_t GetCharacterSet();
    std::string GetCharacterSetName();
    void CheckModuleType(int32_t Kind);
    // A use of the library for Kind (0: only loaded): the kind and
    // character-set check and the kind's entry points. On error the use is
    // released and the error passes on.
    void LoadAs(int32_t Kind);
    void Unload();
    // One module instance; CloseInstance clears Handle in every case.
    void OpenInstance(void*& Handle);
    void CloseInstance(void*& Handle);

    // ---- calls ----
    // Kind 100: runs a routine with the parameter image of Params and reads
    // the output parameters back into them.
    void CallRoutine(void* Handle, const std::string& RoutineName, TBVXParamValues& Params);
    // Kind 200: the filtered text (also kept in OutputText).
    std::string CallTextFilter(void* Handle, const std::string& FilterType,
                               const std::string& Text);
    // Kind 300: the next word from Position (1-based, advanced by the
    // module); an empty word ends the text.
    void CallWordGenerator(void* Handle, int32_t Collation, const std::string& Text,
                           bool SearchMode, std::string& Word, int32_t& Position);
    // Kind 400.
    void GetParams(void* Handle, TBVXParamValues& Params);
    void SetParams(void* Handle, TBVXParamValues& Params);
    // An entry answering a text through the two-call rule, with up to two
    // names before the buffer.
    std::string CallForText(void* Handle, TBVXModuleEntry Entry, const std::string* Name1,
                            const std::string* Name2);
    int32_t GetRowsToInsert(void* Handle, const std::string& Table);

    explicit TBVXModule(TBVXConfig* ARoot);

  private:
    bool FUseStarted = false;  // ModuleUseStarting was called for the current load
    std::string FLoadError;    // the system's message when the library did not load
    std::string FEntryErrors[BVX_MODULE_ENTRY_COUNT];  // why an entry is missing

    void ResolveEntries(TBVXModuleEntry First, TBVXModuleEntry Last);
    void ResolveKindEntries(int32_t Kind);
    void ClearEntries();
    void CheckKindAndCharacterSet(int32_t Kind);
    // The entry's address, or 202 naming it when it is missing.
    void* Entry(TBVXModuleEntry E);
    // 202 with the module's own error text (or a call error naming
    // GetBVXModuleErrorMsg when that cannot be had).
    [[noreturn]] void RaiseFailedCall(void* Handle);
    // The two-call rule over Call(Buffer, &Length), as bytes.
    template <class Call>
    std::string FetchBytes(void* Handle, TBVXModuleEntry E, Call&& Fn, bool ForErrorText);
};

// TBVXModules: the configuration's modules, kind word "module", at most 1,024.
class TBVXModules : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Modules"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "module"
    int32_t MaxCount() const override;         // 1,024
    std::unique_ptr<TBVXConfigObject> CreateItem() override;

    TBVXModule* Item(int32_t Index) const;
    TBVXModule* FindModule(const std::string& AName, bool MustExist);

    explicit TBVXModules(TBVXConfig* ARoot);
};

// The module named ModuleName in Object's configuration (401 when it does
// not exist).
TBVXModule& FindModuleOf(const TBVXConfigObject& Object, const std::string& ModuleName);
// The one module instance of a text filter, word generator or migrator:
// opened once (LoadAs(Kind), then an instance; on failure the use is
// released and the error passes on), closed with its module use.
void OpenModuleInstance(const TBVXConfigObject& Object, const std::string& ModuleName, int32_t Kind,
                        TBVXModule*& Module, void*& Instance);
void CloseModuleInstance(TBVXModule*& Module, void*& Instance);
// The same without raising, for destructors.
void CloseModuleInstanceQuietly(TBVXModule*& Module, void*& Instance) noexcept;
// The reference by name of a text filter, word generator or migrator
// (Referrer) to its module: reported to Target's dependencies when Target is
// that module, and renamed with it (the referrer is then marked changed).
void ReportModuleReference(TBVXConfigObject& Referrer, const std::string& ModuleName,
                           TBVXConfigObject& Target);
void RenameModuleReference(TBVXConfigObject& Referrer, std::string& ModuleName,
                           const TBVXConfigObject& Target, const std::string& NewName);

// TBVXTextFilter: turns a stored document of one type into plain text before
// it is indexed, kind word "text filter".
class TBVXTextFilter : public TBVXConfigObject {
  public:
    static const ClassRef& ClassType();

    ~TBVXTextFilter() override;  // closes the instance

    // ---- fields after the base's, in order ----
    std::string FilterType;
    std::string ModuleName;
    TBVXModule* Module = nullptr;  // while the instance is open
    void* Instance = nullptr;

    std::string GetTypeName() const override;  // "text filter"
    void Assign(const TBVXConfigObject& Source) override;
    // The same FilterType exactly and ModuleName ignoring case.
    bool Equals(const TBVXConfigObject& Other) const override;
    // After the base image: FilterType, ModuleName.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    // Itself when Target is the module it names; renames follow the module.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;

    TBVXModule& GetModule() const;
    void Open();
    void Close();
    std::string Filter(const std::string& AFilterType, const std::string& Text);

    explicit TBVXTextFilter(TBVXConfig* ARoot);
};

// TBVXTextFilters: kind word "text filter"; two filters are the same only
// when both their names and their types are equal ignoring case.
class TBVXTextFilters : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "TextFilters"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "text filter"
    bool SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const override;
    std::unique_ptr<TBVXConfigObject> CreateItem() override;

    TBVXTextFilter* Item(int32_t Index) const;
    TBVXTextFilter* FindByType(const std::string& FilterType) const;
    void CloseAll();
    // The text filtered by the first filter of FilterType; unchanged without one.
    std::string FilterText(const std::string& FilterType, const std::string& Text);

    explicit TBVXTextFilters(TBVXConfig* ARoot);
};

// TBVXWordGenerator: splits text into words for text indexes, kind word
// "word generator". The built-in "Default" has no module.
class TBVXWordGenerator : public TBVXConfigObject {
  public:
    static const ClassRef& ClassType();

    ~TBVXWordGenerator() override;  // closes the instance

    // ---- fields after the base's, in order ----
    std::string ModuleName;
    TBVXModule* Module = nullptr;  // while the instance is open
    void* Instance = nullptr;

    std::string GetTypeName() const override;  // "word generator"
    void Assign(const TBVXConfigObject& Source) override;
    // The same ModuleName ignoring case.
    bool Equals(const TBVXConfigObject& Other) const override;
    // After the base image: ModuleName.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    // The text indexes of every database's catalog name their word
    // generator: they report, rename and drop their references.
    void CollectDependencies() override;
    void BroadcastRename(const std::string& NewName) override;
    void BroadcastDrop() override;

    TBVXModule& GetModule() const;
    void Open();
    void Close();
    // The next word of Text from Position; empty when there is none.
    void NextWord(int32_t Collation, const std::string& Text, bool SearchMode, std::string& Word,
                  int32_t& Position);

    explicit TBVXWordGenerator(TBVXConfig* ARoot);
};

// TBVXWordGenerators: kind word "word generator".
class TBVXWordGenerators : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "WordGenerators"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "word generator"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;

    TBVXWordGenerator* Item(int32_t Index) const;
    void CloseAll();

    explicit TBVXWordGenerators(TBVXConfig* ARoot);
};

}  // namespace dbengine
