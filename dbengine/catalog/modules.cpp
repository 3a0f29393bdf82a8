// Modules: loading shared libraries with dlopen, resolving their entry points
// by name, use counting, the kind and character-set checks, the two-call rule
// with its length checks, and the text filters and word generators on them.
#include "dbengine/catalog/modules.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/versions.h"

namespace dbengine {

namespace {

// Start of the file region that holds the module locks. Each module's slot starts at this base
// plus 4096 times its LockIndex, so LockIndex 2 starts at 50339842 + 8192 = 50348034. Changing
// either constant moves the ranges, and processes that use different values would no longer
// exclude each other.
constexpr int64_t kModuleLockBase = 50339842;
constexpr int64_t kLockSlotSize = 4096;

using TValidate = uint8_t (*)(int32_t);
using TOpen = uint8_t (*)(void**);
using TClose = uint8_t (*)(void*);
using TGetText = uint8_t (*)(void*, char*, int32_t*);
using TGetTextOf = uint8_t (*)(void*, const char*, char*, int32_t*);
using TGetTextOf2 = uint8_t (*)(void*, const char*, const char*, char*, int32_t*);
using TGetBytes = uint8_t (*)(void*, void*, int32_t*);
using TPutBytes = uint8_t (*)(void*, const void*, int32_t);
using TCallRoutine = uint8_t (*)(void*, const char*, const void*, int32_t);
using TCallFilter = uint8_t (*)(void*, const char*, const char*, int32_t);
using TCallWords = uint8_t (*)(void*, int32_t, const char*, int32_t, char*, int32_t, int32_t*,
                               int32_t*, uint8_t);
using TRowCount = uint8_t (*)(void*, const char*, int32_t*);

// The position of a name is its TBVXModuleEntry value, so this table and the enumeration must keep
// the same order. ResolveEntries walks spans of it, which also requires the entries of one module
// kind to stay next to each other.
const char* const kEntryNames[BVX_MODULE_ENTRY_COUNT] = {
    "ValidateBVXModule",    "ValidateBVXModuleCharacterSet",
    "OpenBVXModule",        "CloseBVXModule",
    "GetBVXModuleErrorMsg", "CallBVXRoutine",
    "GetBVXOutputParams",   "CallBVXTextFilter",
    "GetBVXOutputText",     "CallBVXWordGenerator",
    "GetBVXParams",         "SetBVXParams",
    "GetBVXTableNames",     "GetBVXCreateTableStatement",
    "GetBVXIndexNames",     "GetBVXCreateIndexStatement",
    "GetBVXTriggerNames",   "GetBVXCreateTriggerStatement",
    "GetBVXViewNames",      "GetBVXCreateViewStatement",
    "GetBVXFunctionNames",  "GetBVXCreateFunctionStatement",
    "GetBVXProcedureNames", "GetBVXCreateProcedureStatement",
    "GetBVXRowsToInsert",   "GetBVXInsertStatement",
};

size_t Slot(TBVXModuleEntry E) {
    return static_cast<size_t>(E);
}

// The system's message for the last error of the calling thread.
std::string LastOSErrorText() {
    // Reads errno, so it has to be called straight after the failing call, before anything else
    // can change the value.
    return std::strerror(errno);
}

// The system's message for a length a module gave that the engine cannot
// use: out of range.
std::string BadLengthText() {
    // Uses a fixed error code because a module that returns a bad length has reported success, so
    // errno says nothing about the problem.
    return std::strerror(ERANGE);
}

// Turns an address from dlsym into a typed function pointer. Nothing checks the signature, so F
// must match what the module exports under that name. A null address stays null, which lets
// callers test the result.
template <class F>
F As(void* Address) {
    return reinterpret_cast<F>(Address);
}

// Serves both the type name shown for a module and the wording of the wrong-kind errors. Kind 0,
// which GetModuleType gives for an unrecognised module, yields an empty text.
const char* ModuleTypeName(int32_t Kind) {
    switch (Kind) {
        case BVX_MODULE_EXTERNAL_ROUTINES:
            return "External Routines";
        case BVX_MODULE_TEXT_FILTER:
            return "Text Filter";
        case BVX_MODULE_WORD_GENERATOR:
            return "Word Generator";
        case BVX_MODULE_MIGRATOR:
            return "Migrator";
        default:
            return "";
    }
}

const char* CharacterSetName(int32_t CharacterSet) {
    switch (CharacterSet) {
        case BVX_CHARSET_ANSI:
            return "ANSI";
        case BVX_CHARSET_UNICODE:
            return "Unicode";
        default:
            return "";
    }
}

// Decides whether a reference by name means Target. The cast keeps an object of another kind with
// the same name from matching, and an empty ModuleName refers to nothing.
bool NamesModule(const TBVXConfigObject& Target, const std::string& ModuleName) {
    return dynamic_cast<const TBVXModule*>(&Target) && !ModuleName.empty() &&
           SameTextCI(ModuleName, Target.GetName());
}

// An overridden raiser must raise; one that returns is reported as a fault.
[[noreturn]] void RaiserReturned() {
    throw platform::Exception("An error raiser of the configuration returned");
}

}  // namespace

// The range check makes a value outside the enumeration give an empty name instead of reading past
// the table.
const char* GetModuleEntryName(TBVXModuleEntry Entry) {
    const auto i = static_cast<int32_t>(Entry);
    return (i >= 0 && i < BVX_MODULE_ENTRY_COUNT) ? kEntryNames[i] : "";
}

// ---------------------------------------------------------------------------
// TBVXModule

const TBVXConfigObject::ClassRef& TBVXModule::ClassType() {
    // Built once, on the first call. Asking for the base's ClassType here makes sure the parent
    // reference exists before this one points to it.
    static const ClassRef ref("TBVXModule", &TBVXLockableConfigObject::ClassType(),
                              platform::MakeFactory<TBVXModule, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXModule::TBVXModule(TBVXConfig* ARoot) : TBVXLockableConfigObject(ARoot) {}

// Forces the release, so the library is closed even when uses are still counted. Exceptions stop
// here because one leaving a destructor would end the process.
TBVXModule::~TBVXModule() {
    try {
        ReleaseUse(true);
    } catch (...) {
        // A hook that raises while the module goes away changes nothing here.
    }
}

std::string TBVXModule::GetTypeName() const {
    return "module";
}

// Deliberately does nothing: a module's ID stays as it is, and its lock range comes from LockIndex
// instead.
void TBVXModule::AssignID() {}

int64_t TBVXModule::LockOffset(uint8_t Kind) const {
    // Lock kinds 1 and 2 share the module's one slot. For other kinds both the offset and the
    // length are 0, so LockOffset and LockLength must test for the same kinds.
    return (Kind == 1 || Kind == 2) ? kModuleLockBase + kLockSlotSize * LockIndex : 0;
}

int64_t TBVXModule::LockLength(uint8_t Kind) const {
    return (Kind == 1 || Kind == 2) ? kLockSlotSize : 0;
}

// Copies the path but not LockIndex, the library handle or the use count, so the target keeps its
// own lock slot and its own load state.
void TBVXModule::Assign(const TBVXConfigObject& Source) {
    TBVXLockableConfigObject::Assign(Source);
    if (const auto* source = dynamic_cast<const TBVXModule*>(&Source)) Path = source->Path;
}

// The order of the writes is the stored format: LoadFromStream must read the base image, Path and
// LockIndex in the same sequence.
void TBVXModule::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXLockableConfigObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteString(Path);
    Stream.WriteInteger(LockIndex);
}

void TBVXModule::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXLockableConfigObject::LoadFromStream(Stream);
    Stream.ReadString(Path);
    // An image below version 20400 carries no LockIndex, so the field keeps its present value.
    // Reading it regardless would consume bytes that belong to whatever follows in the stream.
    if (GetVersion() >= 20400) LockIndex = Stream.ReadInteger();
}

// Each list passes the question on to its objects, and those whose ModuleName matches add
// themselves to this module's dependencies through ReportModuleReference. Lists the configuration
// does not have are skipped.
void TBVXModule::CollectDependencies() {
    if (!Root) return;
    // External routines of every database's catalog name their module.
    if (Root->Databases) Root->Databases->ReportReferenceTo(*this);
    if (Root->TextFilters) Root->TextFilters->ReportReferenceTo(*this);
    if (Root->WordGenerators) Root->WordGenerators->ReportReferenceTo(*this);
    if (Root->Migrators) Root->Migrators->ReportReferenceTo(*this);
}

// Visits the same four lists as CollectDependencies, and a new kind of referrer has to be added to
// both. References are matched against GetName, so this must run while the module still carries
// its old name.
void TBVXModule::BroadcastRename(const std::string& NewName) {
    if (!Root) return;
    if (Root->Databases) Root->Databases->RenameReferenceTo(*this, NewName);
    if (Root->TextFilters) Root->TextFilters->RenameReferenceTo(*this, NewName);
    if (Root->WordGenerators) Root->WordGenerators->RenameReferenceTo(*this, NewName);
    if (Root->Migrators) Root->Migrators->RenameReferenceTo(*this, NewName);
}

void TBVXModule::RaiseModuleError(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::ModuleError, {GetTypeName(), GetName(), Detail});
}

// RaiserReturned after the raise guarantees that control never comes back, which callers such as
// LoadAs depend on: they go on to use the library without another test.
void TBVXModule::RaiseModuleLoadError(const std::string& OSError) {
    RaiseModuleError("The module could not be loaded (OS Error: " + OSError + ")");
    RaiserReturned();
}

void TBVXModule::RaiseModuleCallError(const std::string& EntryName, const std::string& OSError) {
    RaiseModuleError("An error occurred with the module call " + EntryName +
                     " (OS Error: " + OSError + ")");
    RaiserReturned();
}

void TBVXModule::RaiseModuleExecutionError(const std::string& Text) {
    RaiseModuleError("Execution Error: " + Text);
    RaiserReturned();
}

// A relative Path is taken from the configuration's folder and not from the process's working
// directory. Without a Root there is no such folder, and the path is returned as stored.
std::string TBVXModule::GetFullPath() const {
    if (!IsRelativePath(Path) || !Root) return Path;
    std::string folder;
    IncludeTrailingBackslash(Root->ConfigPath, folder);
    return folder + Path;
}

// Must accompany the closing of the library, because the stored addresses point into its mapped
// code. The lookup errors go too, so a later load does not report old ones.
void TBVXModule::ClearEntries() {
    for (size_t i = 0; i < BVX_MODULE_ENTRY_COUNT; ++i) {
        Entries[i] = nullptr;
        FEntryErrors[i].clear();
    }
}

// Looks up the entries from First to Last, both included. Entries already found are kept, while
// missing ones are tried again. A missing entry raises nothing here: its reason is stored and
// comes out when Entry is asked for it.
void TBVXModule::ResolveEntries(TBVXModuleEntry First, TBVXModuleEntry Last) {
    for (size_t i = Slot(First); i <= Slot(Last); ++i) {
        if (Entries[i]) continue;
        // Discards any earlier error text, so that the dlerror call after dlsym can only report
        // this lookup.
        dlerror();
        Entries[i] = LibraryHandle ? dlsym(LibraryHandle, kEntryNames[i]) : nullptr;
        if (!Entries[i]) {
            const char* why = dlerror();
            // dlerror may have no text, for example when there was no library to search. The name
            // of the entry then makes up the message.
            FEntryErrors[i] = why ? why : std::string(kEntryNames[i]) + " is not exported";
        }
    }
}

// Resolves the entries that one kind of module needs. The spans rely on the order of the
// enumeration: the migrator span runs from GetBVXParams to GetBVXInsertStatement, and the word
// generator has a single entry, so its span starts and ends on the same value.
void TBVXModule::ResolveKindEntries(int32_t Kind) {
    using E = TBVXModuleEntry;
    switch (Kind) {
        case BVX_MODULE_EXTERNAL_ROUTINES:
            ResolveEntries(E::CallBVXRoutine, E::GetBVXOutputParams);
            break;
        case BVX_MODULE_TEXT_FILTER:
            ResolveEntries(E::CallBVXTextFilter, E::GetBVXOutputText);
            break;
        case BVX_MODULE_WORD_GENERATOR:
            ResolveEntries(E::CallBVXWordGenerator, E::CallBVXWordGenerator);
            break;
        case BVX_MODULE_MIGRATOR:
            ResolveEntries(E::GetBVXParams, E::GetBVXInsertStatement);
            break;
        default:
            break;
    }
}

// Counts one use and loads the library if none is loaded. The count goes up even when the load
// fails, so each call needs one ReleaseUse whatever the outcome. The result says whether dlopen
// was tried in this call, not whether it succeeded; LibraryHandle tells that.
bool TBVXModule::AddUse() {
    bool attempted = false;
    if (!LibraryHandle) {
        try {
            // The hook runs before the file is touched. If it raises, FUseStarted is not set and
            // ReleaseUse will not announce the end of a use that never began.
            if (Root && Root->ModuleUseStarting) Root->ModuleUseStarting(this);
            FUseStarted = true;
            const std::string path = GetFullPath();
            // The version data is read from the file before the library is loaded, so it is
            // available even for a library that dlopen then rejects.
            const TBVXVersionInfo version(path);
            FileVersion = version.FileVersion;
            FileDescription = version.FileDescription;
            // ResolveEntries skips slots that are already filled, so they have to be empty before
            // a new library is searched.
            ClearEntries();
            FLoadError.clear();
            dlerror();
            // RTLD_NOW makes unresolved symbols fail here instead of during a later call.
            // RTLD_LOCAL keeps the library's symbols out of the lookups of other libraries, which
            // matters because modules export the same entry names.
            LibraryHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!LibraryHandle) {
                const char* why = dlerror();
                // The failure is kept and not raised, since GetModuleType and GetCharacterSet
                // simply answer "unknown" for such a module. LoadAs is the caller that turns this
                // text into an error.
                FLoadError = why ? why : LastOSErrorText();
            } else {
                // Resolves just the entries that modules of all kinds share. Those of a particular
                // kind follow in LoadAs, once the module has confirmed its kind.
                ResolveEntries(TBVXModuleEntry::ValidateBVXModule,
                               TBVXModuleEntry::GetBVXModuleErrorMsg);
            }
            attempted = true;
        } catch (const std::exception& e) {
            // The exception ends here and is handed to the ModuleUseFailed hook, so callers notice
            // the failure by the missing LibraryHandle.
            ClearEntries();
            if (Root && Root->ModuleUseFailed) Root->ModuleUseFailed(this, e);
            FUseStarted = false;
        }
    }
    ++UseCount;
    return attempted;
}

// Gives back one use and closes the library with the last one. With UseCount 2, the first unforced
// call leaves 1 and returns, and the second reaches 0 and unloads. Force drops all uses at once.
// At count 0 the call is harmless and still cleans up.
void TBVXModule::ReleaseUse(bool Force) {
    if (UseCount > 0) --UseCount;
    if (UseCount > 0 && !Force) return;
    UseCount = 0;
    if (LibraryHandle) dlclose(LibraryHandle);
    LibraryHandle = nullptr;
    ClearEntries();
    if (FUseStarted) {
        // Cleared before the hook is called, so a hook that raises or releases again cannot cause
        // a second end notice. The hook runs after dlclose.
        FUseStarted = false;
        if (Root && Root->ModuleUseEnded) Root->ModuleUseEnded(this);
    }
}

// Asks the module about each kind in a fixed order and takes the first it accepts. The result is 0
// when the library cannot be loaded, lacks the validating entry or accepts none. The use taken
// here is temporary: an unused module is loaded and unloaded again by the call.
int32_t TBVXModule::GetModuleType() {
    AddUse();
    int32_t kind = 0;
    if (auto validate = As<TValidate>(Entries[Slot(TBVXModuleEntry::ValidateBVXModule)]))
        for (int32_t k : {BVX_MODULE_EXTERNAL_ROUTINES, BVX_MODULE_TEXT_FILTER,
                          BVX_MODULE_WORD_GENERATOR, BVX_MODULE_MIGRATOR})
            if (validate(k) != 0) {
                kind = k;
                break;
            }
    ReleaseUse(false);
    return kind;
}

std::string TBVXModule::GetModuleTypeName() {
    return ModuleTypeName(GetModuleType());
}

// Works like GetModuleType, with its own temporary use. ANSI is asked first, so a module that
// accepts both sets is reported as ANSI.
int32_t TBVXModule::GetCharacterSet() {
    AddUse();
    int32_t set = BVX_CHARSET_UNKNOWN;
    if (auto validate =
            As<TValidate>(Entries[Slot(TBVXModuleEntry::ValidateBVXModuleCharacterSet)])) {
        if (validate(BVX_CHARSET_ANSI) != 0)
            set = BVX_CHARSET_ANSI;
        else if (validate(BVX_CHARSET_UNICODE) != 0)
            set = BVX_CHARSET_UNICODE;
    }
    ReleaseUse(false);
    return set;
}

std::string TBVXModule::GetCharacterSetName() {
    return CharacterSetName(GetCharacterSet());
}

// Compares with the first kind the module accepts and manages its own use, so it can be called on
// an unloaded module. CheckKindAndCharacterSet instead asks about the wanted kind directly and
// needs the library loaded.
void TBVXModule::CheckModuleType(int32_t Kind) {
    if (GetModuleType() != Kind)
        RaiseModuleError(std::string("The module is not a ") + ModuleTypeName(Kind) + " module");
}

void TBVXModule::CheckKindAndCharacterSet(int32_t Kind) {
    auto validate = As<TValidate>(Entries[Slot(TBVXModuleEntry::ValidateBVXModule)]);
    // A module without the validating entry is refused like one that denies the kind.
    if (!validate || validate(Kind) == 0)
        RaiseModuleError(std::string("The module is not a ") + ModuleTypeName(Kind) + " module");
    auto charset = As<TValidate>(Entries[Slot(TBVXModuleEntry::ValidateBVXModuleCharacterSet)]);
    // The character-set entry is optional: a module that does not export it passes, and one that
    // does must accept ANSI.
    if (charset && charset(BVX_CHARSET_ANSI) == 0)
        RaiseModuleError("The module is not compiled to use the ANSI character set");
}

// Takes a use that the caller must give back with Unload, but only if this returns normally. Kind
// 0 loads the library without checking its kind and without resolving the entries of any kind.
void TBVXModule::LoadAs(int32_t Kind) {
    AddUse();
    try {
        if (!LibraryHandle)
            RaiseModuleLoadError(FLoadError.empty() ? LastOSErrorText() : FLoadError);
        if (Kind != 0) {
            CheckKindAndCharacterSet(Kind);
            // Entries the first load of this kind did not resolve are looked
            // up now; one that is missing stays nullptr.
            ResolveKindEntries(Kind);
        }
    } catch (...) {
        // Gives back the use taken above, so a failed LoadAs must not be followed by Unload. The
        // exception already carries its own text, and clearing the stored errors does not affect
        // it.
        ReleaseUse(false);
        throw;
    }
}

void TBVXModule::Unload() {
    ReleaseUse(false);
}

// Returns a usable address or raises. Since lookups fail silently at load time, a module that
// lacks an entry works until that entry is first needed, and the stored dlsym text then explains
// the error.
void* TBVXModule::Entry(TBVXModuleEntry E) {
    void* address = Entries[Slot(E)];
    if (!address) {
        const std::string& why = FEntryErrors[Slot(E)];
        RaiseModuleCallError(GetModuleEntryName(E), why.empty() ? LastOSErrorText() : why);
    }
    return address;
}

// Errors are reported with the system's message and not the module's, because GetBVXModuleErrorMsg
// takes an instance handle and a failed open provides none. Handle is null after a failure.
void TBVXModule::OpenInstance(void*& Handle) {
    void* address = Entries[Slot(TBVXModuleEntry::OpenBVXModule)];
    if (!address || As<TOpen>(address)(&Handle) == 0) {
        // Saved at once, because building the error text below could change errno.
        const std::string why = LastOSErrorText();
        Handle = nullptr;
        RaiseModuleCallError("OpenBVXModule",
                             address ? why : FEntryErrors[Slot(TBVXModuleEntry::OpenBVXModule)]);
    }
}

void TBVXModule::CloseInstance(void*& Handle) {
    void* address = Entries[Slot(TBVXModuleEntry::CloseBVXModule)];
    void* const instance = Handle;
    // Cleared before the call, so a close that fails does not leave a handle that somebody could
    // close a second time.
    Handle = nullptr;
    if (!address || As<TClose>(address)(instance) == 0) {
        const std::string why = LastOSErrorText();
        RaiseModuleCallError("CloseBVXModule",
                             address ? why : FEntryErrors[Slot(TBVXModuleEntry::CloseBVXModule)]);
    }
}

// Carries out the two-call rule: the first call, with a null buffer, gives the length, and the
// second fills the buffer. The second may give fewer bytes: with 10 announced and 7 filled, the
// result has 7. Lengths are counted and not found by a terminator, so zero bytes inside parameter
// images survive.
template <class Call>
std::string TBVXModule::FetchBytes(void* Handle, TBVXModuleEntry E, Call&& Fn, bool ForErrorText) {
    const char* const name = GetModuleEntryName(E);
    auto failed = [&]() {
        // RaiseFailedCall gets the module's message through this same method. If fetching that
        // message fails too, the system's text is used, which prevents endless recursion.
        if (ForErrorText) RaiseModuleCallError(name, LastOSErrorText());
        RaiseFailedCall(Handle);
    };
    int32_t length = 0;
    if (Fn(nullptr, &length) == 0) failed();
    if (length < 0) RaiseModuleCallError(name, BadLengthText());
    std::string buffer(static_cast<size_t>(length), '\0');
    // With nothing to fetch, the second call is skipped.
    if (length == 0) return buffer;
    int32_t filled = length;
    if (Fn(buffer.data(), &filled) == 0) failed();
    // The buffer has room for the first length only, so a larger second length cannot describe
    // valid content. The call is reported as failed and the data is dropped.
    if (filled < 0 || filled > length) RaiseModuleCallError(name, BadLengthText());
    buffer.resize(static_cast<size_t>(filled));
    return buffer;
}

// Turns a module call that returned 0 into an execution error with the module's own message. It
// must run while the instance is still open, since the message is requested through its handle.
void TBVXModule::RaiseFailedCall(void* Handle) {
    void* address = Entries[Slot(TBVXModuleEntry::GetBVXModuleErrorMsg)];
    if (!address)
        RaiseModuleCallError("GetBVXModuleErrorMsg",
                             FEntryErrors[Slot(TBVXModuleEntry::GetBVXModuleErrorMsg)]);
    const auto get = As<TGetText>(address);
    const std::string text = FetchBytes(
        Handle, TBVXModuleEntry::GetBVXModuleErrorMsg,
        [&](char* Buffer, int32_t* Length) { return get(Handle, Buffer, Length); }, true);
    RaiseModuleExecutionError(text);
    RaiserReturned();
}

// Sends the parameters as a stream image and loads the module's answer back into the same Params
// object, so outputs replace what was sent. Exchange belongs to the module object and is reused by
// the parameter calls, so these must not overlap on one module.
void TBVXModule::CallRoutine(void* Handle, const std::string& RoutineName,
                             TBVXParamValues& Params) {
    const auto call = As<TCallRoutine>(Entry(TBVXModuleEntry::CallBVXRoutine));
    Exchange.Clear();
    Params.SaveToStream(Exchange);
    const int32_t size = static_cast<int32_t>(Exchange.Size());
    // With no bytes to send, the module receives a null pointer and size 0 instead of a buffer
    // address.
    if (call(Handle, RoutineName.c_str(), size > 0 ? Exchange.Memory : nullptr, size) == 0)
        RaiseFailedCall(Handle);
    const auto get = As<TGetBytes>(Entry(TBVXModuleEntry::GetBVXOutputParams));
    const std::string image = FetchBytes(
        Handle, TBVXModuleEntry::GetBVXOutputParams,
        [&](char* Buffer, int32_t* Size) { return get(Handle, Buffer, Size); }, false);
    // An empty answer means there is nothing to load, and Params stays as the caller passed it.
    if (image.empty()) return;
    Exchange.Clear();
    Exchange.Write(image.data(), static_cast<int32_t>(image.size()));
    // Writing leaves the position after the image, so it is set back for the load to read from the
    // start.
    Exchange.SetPosition(0);
    Params.LoadFromStream(Exchange);
}

std::string TBVXModule::CallTextFilter(void* Handle, const std::string& FilterType,
                                       const std::string& Text) {
    const auto call = As<TCallFilter>(Entry(TBVXModuleEntry::CallBVXTextFilter));
    // The filter type goes over as a zero-terminated string, but the text goes with its length, so
    // the text may contain zero bytes.
    if (call(Handle, FilterType.c_str(), Text.data(), static_cast<int32_t>(Text.size())) == 0)
        RaiseFailedCall(Handle);
    const auto get = As<TGetText>(Entry(TBVXModuleEntry::GetBVXOutputText));
    OutputText = FetchBytes(
        Handle, TBVXModuleEntry::GetBVXOutputText,
        [&](char* Buffer, int32_t* Length) { return get(Handle, Buffer, Length); }, false);
    return OutputText;
}

// Gets one word per call. Position is passed by address, so the module can both read where to
// continue and store where it stopped; callers keep it between calls. The two-call rule is not
// used, as a word has a fixed maximum length.
void TBVXModule::CallWordGenerator(void* Handle, int32_t Collation, const std::string& Text,
                                   bool SearchMode, std::string& Word, int32_t& Position) {
    const auto call = As<TCallWords>(Entry(TBVXModuleEntry::CallBVXWordGenerator));
    char buffer[BVX_MAX_WORD_LENGTH];
    int32_t length = 0;
    if (call(Handle, Collation, Text.data(), static_cast<int32_t>(Text.size()), buffer,
             BVX_MAX_WORD_LENGTH, &length, &Position, SearchMode ? 1 : 0) == 0)
        RaiseFailedCall(Handle);
    // A length equal to BVX_MAX_WORD_LENGTH is accepted, because the word is copied by length and
    // needs no room for a terminator.
    if (length < 0 || length > BVX_MAX_WORD_LENGTH)
        RaiseModuleCallError("CallBVXWordGenerator", BadLengthText());
    Word.assign(buffer, static_cast<size_t>(length));
}

void TBVXModule::GetParams(void* Handle, TBVXParamValues& Params) {
    const auto get = As<TGetBytes>(Entry(TBVXModuleEntry::GetBVXParams));
    const std::string image = FetchBytes(
        Handle, TBVXModuleEntry::GetBVXParams,
        [&](char* Buffer, int32_t* Size) { return get(Handle, Buffer, Size); }, false);
    // Done after the fetch, so a failing call leaves the old parameters in place. Unlike in
    // CallRoutine, an empty image leaves Params empty.
    Params.FreeParams();
    if (image.empty()) return;
    Exchange.Clear();
    Exchange.Write(image.data(), static_cast<int32_t>(image.size()));
    Exchange.SetPosition(0);
    Params.LoadFromStream(Exchange);
}

void TBVXModule::SetParams(void* Handle, TBVXParamValues& Params) {
    const auto set = As<TPutBytes>(Entry(TBVXModuleEntry::SetBVXParams));
    Exchange.Clear();
    Params.SaveToStream(Exchange);
    const int32_t size = static_cast<int32_t>(Exchange.Size());
    if (set(Handle, size > 0 ? Exchange.Memory : nullptr, size) == 0) RaiseFailedCall(Handle);
}

// Shared path for entries that return text and take no, one or two names. The names given select
// the signature, so they must suit the entry E, and Name2 may be given only together with Name1.
std::string TBVXModule::CallForText(void* Handle, TBVXModuleEntry E, const std::string* Name1,
                                    const std::string* Name2) {
    void* address = Entry(E);
    return FetchBytes(
        Handle, E,
        [&](char* Buffer, int32_t* Length) -> uint8_t {
            if (Name2)
                return As<TGetTextOf2>(address)(Handle, Name1->c_str(), Name2->c_str(), Buffer,
                                                Length);
            if (Name1) return As<TGetTextOf>(address)(Handle, Name1->c_str(), Buffer, Length);
            return As<TGetText>(address)(Handle, Buffer, Length);
        },
        false);
}

int32_t TBVXModule::GetRowsToInsert(void* Handle, const std::string& Table) {
    const auto call = As<TRowCount>(Entry(TBVXModuleEntry::GetBVXRowsToInsert));
    int32_t rows = 0;
    if (call(Handle, Table.c_str(), &rows) == 0) RaiseFailedCall(Handle);
    return rows;
}

// ---------------------------------------------------------------------------
// TBVXModules

const TBVXConfigObjectsClassRef& TBVXModules::ClassType() {
    // Besides the factory, a list's class reference carries the functions that name and define its
    // system table.
    static const TBVXConfigObjectsClassRef ref(
        "TBVXModules", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXModules, TBVXConfigObject, TBVXConfig*>(),
        &TBVXModules::GetSystemTableName, &TBVXModules::DefineSystemTable);
    return ref;
}

std::string TBVXModules::GetSystemTableName() {
    return "Modules";
}

void TBVXModules::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"FilePath", icVarChar, 255},
                            {"FileVersion", icVarChar, 15},
                            {"FileDescription", icClob},
                            {"Type", icVarChar, 30},
                            {"CharacterSet", icVarChar, 30}},
                           {"Name"});
}

TBVXModules::TBVXModules(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXModules::GetTypeName() const {
    return "module";
}

// With 4096 bytes per lock slot, 1024 modules take up 4194304 bytes from kModuleLockBase.
int32_t TBVXModules::MaxCount() const {
    return 1024;
}

std::unique_ptr<TBVXConfigObject> TBVXModules::CreateItem() {
    return std::make_unique<TBVXModule>(Root);
}

// Index is not checked here and must lie between 0 and Count - 1. The cast relies on the list
// holding the modules that CreateItem makes.
TBVXModule* TBVXModules::Item(int32_t Index) const {
    return static_cast<TBVXModule*>(Items[static_cast<size_t>(Index)]);
}

TBVXModule* TBVXModules::FindModule(const std::string& AName, bool MustExist) {
    return static_cast<TBVXModule*>(FindByName(AName, MustExist));
}

// ---------------------------------------------------------------------------
// Module instances of text filters, word generators and migrators

TBVXModule& FindModuleOf(const TBVXConfigObject& Object, const std::string& ModuleName) {
    // A missing configuration or module list raises the same error as an unknown name. The
    // reference returned relies on FindModule raising, not returning null, when the module must
    // exist.
    if (!Object.Root || !Object.Root->Modules)
        RaiseError(TBVXErrorMessage::ObjectNotFound, {"module", ModuleName});
    return *Object.Root->Modules->FindModule(ModuleName, true);
}

// Does nothing when an instance is already open, so callers can invoke it before each operation.
// Otherwise it loads the module as the given kind and opens an instance.
void OpenModuleInstance(const TBVXConfigObject& Object, const std::string& ModuleName, int32_t Kind,
                        TBVXModule*& Module, void*& Instance) {
    if (Module && Instance) return;
    TBVXModule& module = FindModuleOf(Object, ModuleName);
    module.LoadAs(Kind);
    try {
        module.OpenInstance(Instance);
    } catch (...) {
        // Gives back the use that LoadAs took, as no instance will hold it.
        module.Unload();
        throw;
    }
    // Set last, so a non-null Module means that a use is held and CloseModuleInstance has
    // something to give back.
    Module = &module;
}

// Closes the instance and gives back the module's use, also when the close raises. Module is
// cleared first, so a repeated call returns early and the use is not given back twice.
void CloseModuleInstance(TBVXModule*& Module, void*& Instance) {
    TBVXModule* module = Module;
    Module = nullptr;
    if (!module) return;
    try {
        if (Instance) module->CloseInstance(Instance);
    } catch (...) {
        module->Unload();
        throw;
    }
    module->Unload();
}

// Records the referrer in the dependencies of Target, which is how a module learns who names it.
void ReportModuleReference(TBVXConfigObject& Referrer, const std::string& ModuleName,
                           TBVXConfigObject& Target) {
    if (NamesModule(Target, ModuleName)) Target.GetDependencies().Add(&Referrer);
}

// Compares with the target's current name, then stores the new one and marks the referrer as
// changed. An object that names another module is left alone and not marked.
void RenameModuleReference(TBVXConfigObject& Referrer, std::string& ModuleName,
                           const TBVXConfigObject& Target, const std::string& NewName) {
    if (!NamesModule(Target, ModuleName)) return;
    ModuleName = NewName;
    Referrer.Changed(true);
}

// For destructors, where an exception must not escape. Explicit Close calls use
// CloseModuleInstance, so their callers do see a failure.
void CloseModuleInstanceQuietly(TBVXModule*& Module, void*& Instance) noexcept {
    try {
        CloseModuleInstance(Module, Instance);
    } catch (...) {
        // Nothing more can be done for an instance whose close failed.
    }
}

// ---------------------------------------------------------------------------
// TBVXTextFilter and TBVXTextFilters

const TBVXConfigObject::ClassRef& TBVXTextFilter::ClassType() {
    static const ClassRef ref(
        "TBVXTextFilter", &TBVXConfigObject::ClassType(),
        platform::MakeFactory<TBVXTextFilter, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXTextFilter::TBVXTextFilter(TBVXConfig* ARoot) : TBVXConfigObject(ARoot) {}

TBVXTextFilter::~TBVXTextFilter() {
    CloseModuleInstanceQuietly(Module, Instance);
}

std::string TBVXTextFilter::GetTypeName() const {
    return "text filter";
}

// Copies the settings but not Module and Instance: an open instance has one owner, and a copied
// handle would be closed twice.
void TBVXTextFilter::Assign(const TBVXConfigObject& Source) {
    TBVXConfigObject::Assign(Source);
    if (const auto* source = dynamic_cast<const TBVXTextFilter*>(&Source)) {
        FilterType = source->FilterType;
        ModuleName = source->ModuleName;
    }
}

bool TBVXTextFilter::Equals(const TBVXConfigObject& Other) const {
    const auto* other = dynamic_cast<const TBVXTextFilter*>(&Other);
    // The filter type is compared exactly, so a change of case alone counts as a difference, while
    // the module name is compared with SameTextCI.
    return other && FilterType == other->FilterType && SameTextCI(ModuleName, other->ModuleName);
}

void TBVXTextFilter::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXConfigObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteString(FilterType);
    Stream.WriteString(ModuleName);
}

void TBVXTextFilter::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXConfigObject::LoadFromStream(Stream);
    Stream.ReadString(FilterType);
    Stream.ReadString(ModuleName);
}

void TBVXTextFilter::ReportReferenceTo(TBVXConfigObject& Target) {
    ReportModuleReference(*this, ModuleName, Target);
}

void TBVXTextFilter::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    RenameModuleReference(*this, ModuleName, Target, NewName);
}

TBVXModule& TBVXTextFilter::GetModule() const {
    return FindModuleOf(*this, ModuleName);
}

void TBVXTextFilter::Open() {
    OpenModuleInstance(*this, ModuleName, BVX_MODULE_TEXT_FILTER, Module, Instance);
}

void TBVXTextFilter::Close() {
    CloseModuleInstance(Module, Instance);
}

// Opens the instance on first use and keeps it open for later calls, until Close or the destructor
// ends it. The module receives the type as the caller wrote it, not the stored FilterType.
std::string TBVXTextFilter::Filter(const std::string& AFilterType, const std::string& Text) {
    Open();
    return Module->CallTextFilter(Instance, AFilterType, Text);
}

const TBVXConfigObjectsClassRef& TBVXTextFilters::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXTextFilters", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXTextFilters, TBVXConfigObject, TBVXConfig*>(),
        &TBVXTextFilters::GetSystemTableName, &TBVXTextFilters::DefineSystemTable);
    return ref;
}

std::string TBVXTextFilters::GetSystemTableName() {
    return "TextFilters";
}

void TBVXTextFilters::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(*Table,
                           {{"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"Type", icVarChar, 15},
                            {"ModuleName", icVarChar, 255}},
                           {"Name"});
}

TBVXTextFilters::TBVXTextFilters(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXTextFilters::GetTypeName() const {
    return "text filter";
}

// A text filter is identified by name and type together, so two filters may share a name if their
// types differ.
bool TBVXTextFilters::SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const {
    const auto* a = dynamic_cast<const TBVXTextFilter*>(&A);
    const auto* b = dynamic_cast<const TBVXTextFilter*>(&B);
    return a && b && SameTextCI(a->GetName(), b->GetName()) &&
           SameTextCI(a->FilterType, b->FilterType);
}

std::unique_ptr<TBVXConfigObject> TBVXTextFilters::CreateItem() {
    return std::make_unique<TBVXTextFilter>(Root);
}

TBVXTextFilter* TBVXTextFilters::Item(int32_t Index) const {
    return static_cast<TBVXTextFilter*>(Items[static_cast<size_t>(Index)]);
}

// The first filter of the type in list order wins. Null means there is none.
TBVXTextFilter* TBVXTextFilters::FindByType(const std::string& FilterType) const {
    for (int32_t i = 0; i < Count; ++i)
        if (SameTextCI(Item(i)->FilterType, FilterType)) return Item(i);
    return nullptr;
}

void TBVXTextFilters::CloseAll() {
    // Filters without an open instance are unaffected, because CloseModuleInstance returns when
    // Module is null.
    for (int32_t i = 0; i < Count; ++i) Item(i)->Close();
}

// Text of a type that has no filter comes back unchanged and raises no error.
std::string TBVXTextFilters::FilterText(const std::string& FilterType, const std::string& Text) {
    TBVXTextFilter* filter = FindByType(FilterType);
    return filter ? filter->Filter(FilterType, Text) : Text;
}

// ---------------------------------------------------------------------------
// TBVXWordGenerator and TBVXWordGenerators

const TBVXConfigObject::ClassRef& TBVXWordGenerator::ClassType() {
    static const ClassRef ref(
        "TBVXWordGenerator", &TBVXConfigObject::ClassType(),
        platform::MakeFactory<TBVXWordGenerator, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXWordGenerator::TBVXWordGenerator(TBVXConfig* ARoot) : TBVXConfigObject(ARoot) {}

TBVXWordGenerator::~TBVXWordGenerator() {
    // The configuration is told while the object is still intact, so that it does not keep a
    // pointer to a destroyed generator.
    if (Root) Root->ForgetBuiltIn(this);
    CloseModuleInstanceQuietly(Module, Instance);
}

std::string TBVXWordGenerator::GetTypeName() const {
    return "word generator";
}

void TBVXWordGenerator::Assign(const TBVXConfigObject& Source) {
    TBVXConfigObject::Assign(Source);
    if (const auto* source = dynamic_cast<const TBVXWordGenerator*>(&Source))
        ModuleName = source->ModuleName;
}

bool TBVXWordGenerator::Equals(const TBVXConfigObject& Other) const {
    const auto* other = dynamic_cast<const TBVXWordGenerator*>(&Other);
    return other && SameTextCI(ModuleName, other->ModuleName);
}

void TBVXWordGenerator::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXConfigObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteString(ModuleName);
}

void TBVXWordGenerator::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXConfigObject::LoadFromStream(Stream);
    Stream.ReadString(ModuleName);
}

void TBVXWordGenerator::ReportReferenceTo(TBVXConfigObject& Target) {
    ReportModuleReference(*this, ModuleName, Target);
}

void TBVXWordGenerator::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    RenameModuleReference(*this, ModuleName, Target, NewName);
}

// Word generators are themselves referred to from the databases, so they pass on dependency
// queries, renames and drops there, while their own reference to a module goes through
// ReportReferenceTo and RenameReferenceTo.
void TBVXWordGenerator::CollectDependencies() {
    if (Root && Root->Databases) Root->Databases->ReportReferenceTo(*this);
}

void TBVXWordGenerator::BroadcastRename(const std::string& NewName) {
    if (Root && Root->Databases) Root->Databases->RenameReferenceTo(*this, NewName);
}

// Has the databases remove their references to this generator, so none is left naming it after the
// drop.
void TBVXWordGenerator::BroadcastDrop() {
    if (Root && Root->Databases) Root->Databases->DropReferenceTo(*this);
}

TBVXModule& TBVXWordGenerator::GetModule() const {
    return FindModuleOf(*this, ModuleName);
}

void TBVXWordGenerator::Open() {
    OpenModuleInstance(*this, ModuleName, BVX_MODULE_WORD_GENERATOR, Module, Instance);
}

void TBVXWordGenerator::Close() {
    CloseModuleInstance(Module, Instance);
}

// Opens the instance when needed and fetches one word. To walk through a text, call it repeatedly
// with the same Text and hand back the Position that the previous call left.
void TBVXWordGenerator::NextWord(int32_t Collation, const std::string& Text, bool SearchMode,
                                 std::string& Word, int32_t& Position) {
    Open();
    Module->CallWordGenerator(Instance, Collation, Text, SearchMode, Word, Position);
}

const TBVXConfigObjectsClassRef& TBVXWordGenerators::ClassType() {
    static const TBVXConfigObjectsClassRef ref(
        "TBVXWordGenerators", &TBVXConfigObjects::ClassType(),
        platform::MakeFactory<TBVXWordGenerators, TBVXConfigObject, TBVXConfig*>(),
        &TBVXWordGenerators::GetSystemTableName, &TBVXWordGenerators::DefineSystemTable);
    return ref;
}

std::string TBVXWordGenerators::GetSystemTableName() {
    return "WordGenerators";
}

void TBVXWordGenerators::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(
        *Table, {{"Name", icVarChar, 40}, {"Description", icClob}, {"ModuleName", icVarChar, 255}},
        {"Name"});
}

TBVXWordGenerators::TBVXWordGenerators(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}

std::string TBVXWordGenerators::GetTypeName() const {
    return "word generator";
}

std::unique_ptr<TBVXConfigObject> TBVXWordGenerators::CreateItem() {
    return std::make_unique<TBVXWordGenerator>(Root);
}

TBVXWordGenerator* TBVXWordGenerators::Item(int32_t Index) const {
    return static_cast<TBVXWordGenerator*>(Items[static_cast<size_t>(Index)]);
}

void TBVXWordGenerators::CloseAll() {
    for (int32_t i = 0; i < Count; ++i) Item(i)->Close();
}

}  // namespace dbengine
