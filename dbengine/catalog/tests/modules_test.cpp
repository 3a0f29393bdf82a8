// Modules and what calls through them: the kind by the first true answer, the
// ANSI check, use counting, the two-call rule and its length checks, text
// filters, word generators, migrators, external routines, every 202 text, and
// the references of filters, generators and migrators to their modules.
#include "dbengine/catalog/modules.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/tests/config_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/foundation/params.h"
#include "platform/system/strings.h"

namespace dbengine {
namespace modules_test {
namespace {

using testing::AddModule;
using testing::CatchEngineError;
using testing::DropObject;
using testing::RenameObject;

// No library exists at this path, so loading it takes the failure branch; LoadErrorOf gives the
// loader's own text for it.
constexpr const char* kMissing = "/nonexistent/libbvxnone.so";

// Name and type are set before Add because the list compares both when it looks for a clash. The
// module name is stored as plain text, so a filter can name a module that was never added. The
// returned pointer is for use only; the list keeps the object.
TBVXTextFilter* AddFilter(TBVXConfig& Config, const std::string& Name, const std::string& Type,
                          const std::string& ModuleName) {
    std::unique_ptr<TBVXConfigObject> made = Config.TextFilters->NewItem();
    auto* filter = static_cast<TBVXTextFilter*>(made.get());
    filter->Name = Name;
    filter->FilterType = Type;
    filter->ModuleName = ModuleName;
    Config.TextFilters->Add(filter);
    // Ownership is given up only once Add has returned. If Add raises, as on a name clash, the
    // unique_ptr still frees the object; releasing earlier would leak it, and not releasing would
    // delete an object the list still holds.
    made.release();
    return filter;
}

// Hands over ownership the same way as AddFilter. The static_cast has no runtime check and relies
// on this list's NewItem making a TBVXWordGenerator.
TBVXWordGenerator* AddGenerator(TBVXConfig& Config, const std::string& Name,
                                const std::string& ModuleName) {
    std::unique_ptr<TBVXConfigObject> made = Config.WordGenerators->NewItem();
    auto* generator = static_cast<TBVXWordGenerator*>(made.get());
    generator->Name = Name;
    generator->ModuleName = ModuleName;
    Config.WordGenerators->Add(generator);
    made.release();
    return generator;
}

// Adding succeeds even when the module name matches nothing or belongs to a module of another
// kind; both mistakes surface only when the migrator is opened.
TBVXMigrator* AddMigrator(TBVXConfig& Config, const std::string& Name,
                          const std::string& ModuleName) {
    std::unique_ptr<TBVXConfigObject> made = Config.Migrators->NewItem();
    auto* migrator = static_cast<TBVXMigrator*>(made.get());
    migrator->Name = Name;
    migrator->ModuleName = ModuleName;
    Config.Migrators->Add(migrator);
    made.release();
    return migrator;
}

// Whether the process has the library loaded, without loading it.
bool LibraryLoaded(const char* Path) {
    // RTLD_NOLOAD gives a handle only if the library is already resident, but that handle still
    // adds a reference. Without the dlclose below, the probe itself would keep the library loaded
    // and later checks would fail.
    void* handle = dlopen(Path, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

// The module's count of open instances (-1 when it is not loaded).
int32_t OpenInstances(const char* Path) {
    // Because the library is already resident, the looked-up function reads the same counter that
    // the engine's calls change, not that of a fresh copy.
    void* handle = dlopen(Path, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return -1;
    auto count = reinterpret_cast<int32_t (*)()>(dlsym(handle, "BVXTestInstances"));
    // The result -2 means loaded but without the counter function, which keeps it apart from -1
    // for not loaded. The call must come before dlclose, since the pointer leads into the library.
    const int32_t n = count ? count() : -2;
    dlclose(handle);
    return n;
}

// Builds the outer text of a 202 error. The detail may itself come from CallError, which gives
// nested brackets: "... the module Strip (An error occurred with the module call GetBVXOutputText
// (OS Error: ...))".
std::string ModuleMessage(const std::string& Module, const std::string& Detail) {
    return "An error occurred with the module " + Module + " (" + Detail + ")";
}

std::string CallError(const std::string& Entry, const std::string& OSError) {
    return "An error occurred with the module call " + Entry + " (OS Error: " + OSError + ")";
}

// Takes the expected text from the running system's loader, because its wording differs between
// systems. A library that loads gives an empty string.
std::string LoadErrorOf(const char* Path) {
    // Clears any error left by an earlier call, so that the text read below belongs to this
    // dlopen.
    dlerror();
    void* handle = dlopen(Path, RTLD_NOW | RTLD_LOCAL);
    if (handle) dlclose(handle);
    const char* why = dlerror();
    return why ? why : "";
}

// The kind and the character set are asked of a module nobody has loaded. The last three checks in
// the loop show that asking leaves no use, handle or resident library behind.
TEST(Modules, KindAndCharacterSetByTheFirstTrueAnswer) {
    struct Case {
        const char* path;
        int32_t kind;
        const char* kindName;
        int32_t charset;
        const char* charsetName;
    };
    // The first row fixes the order of the questions: a module that answers to both 200 and 300
    // counts as 200. The last two rows separate a module with a kind but no character set (200 and
    // 255) from a path that cannot be loaded (0 and 255).
    const Case kCases[] = {
        {BVX_TEST_MODULE_FILTER, 200, "Text Filter", 0, "ANSI"},  // answers 200 and 300
        {BVX_TEST_MODULE_WORDGEN, 300, "Word Generator", 0, "ANSI"},
        {BVX_TEST_MODULE_MIGRATOR, 400, "Migrator", 0, "ANSI"},
        {BVX_TEST_MODULE_ROUTINES, 100, "External Routines", 0, "ANSI"},
        {BVX_TEST_MODULE_UNICODE, 200, "Text Filter", 1, "Unicode"},
        {BVX_TEST_MODULE_BARE, 200, "Text Filter", 255, ""},
        {kMissing, 0, "", 255, ""},
    };
    TBVXConfig config;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        // The count grows with each added module, so every row gets a different name.
        TBVXModule* module = AddModule(config, "M" + std::to_string(config.Modules->Count), c.path);
        EXPECT_EQ(module->GetModuleType(), c.kind);
        EXPECT_EQ(module->GetModuleTypeName(), c.kindName);
        EXPECT_EQ(module->GetCharacterSet(), c.charset);
        EXPECT_EQ(module->GetCharacterSetName(), c.charsetName);
        EXPECT_EQ(module->UseCount, 0);
        EXPECT_EQ(module->LibraryHandle, nullptr);
        EXPECT_FALSE(LibraryLoaded(c.path));
    }
}

TEST(Modules, LoadAsRaisesEachKindOfLoadError) {
    struct Case {
        const char* path;
        int32_t kind;
        std::string detail;
    };
    // The rows follow the stages of a load: the library itself, then the kind, then the character
    // set. The Unicode module does have kind 200, so it passes the kind check and is refused only
    // for its character set.
    const Case kCases[] = {
        {kMissing, 200, "The module could not be loaded (OS Error: " + LoadErrorOf(kMissing) + ")"},
        {BVX_TEST_MODULE_WORDGEN, 200, "The module is not a Text Filter module"},
        {BVX_TEST_MODULE_FILTER, 400, "The module is not a Migrator module"},
        {BVX_TEST_MODULE_UNICODE, 200, "The module is not compiled to use the ANSI character set"},
    };
    TBVXConfig config;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        TBVXModule* module = AddModule(config, "Ext", c.path);
        const EBVXException e = CatchEngineError([&] { module->LoadAs(c.kind); });
        EXPECT_EQ(e.ErrorCode, 202);
        EXPECT_EQ(e.ErrorMsg, ModuleMessage("Ext", c.detail));
        // A refused module had to be loaded to be asked for its kind, so these checks show that a
        // failed LoadAs takes back both the use and the library.
        EXPECT_EQ(module->UseCount, 0);
        EXPECT_FALSE(LibraryLoaded(c.path));
        // Extract removes the module from the list without freeing it, hence the delete. This also
        // frees the name "Ext" for the next row.
        config.Modules->Extract(module);
        delete module;
    }
    // Guards the first row above: if the helper returned an empty text, the comparison would say
    // little about the reason reported.
    EXPECT_NE(LoadErrorOf(kMissing).find("No such file or directory"), std::string::npos);

    TBVXModule* module = AddModule(config, "Ext", BVX_TEST_MODULE_FILTER);
    // This module would answer to 300 as well, yet it is refused as a word generator because its
    // kind was settled by its first answer, 200.
    const EBVXException e = CatchEngineError([&] { module->CheckModuleType(300); });
    EXPECT_EQ(e.ErrorMsg, ModuleMessage("Ext", "The module is not a Word Generator module"));
}

TEST(Modules, UsesAreCountedAndHooksBracketTheLoad) {
    TBVXConfig config;
    std::vector<std::string> events;
    config.ModuleUseStarting = [&](TBVXModule* M) { events.push_back("start " + M->Name); };
    config.ModuleUseEnded = [&](TBVXModule* M) { events.push_back("end " + M->Name); };
    TBVXModule* module = AddModule(config, "Strip", BVX_TEST_MODULE_FILTER);
    module->LoadAs(200);
    module->LoadAs(200);
    // The second load only raises the count. Over the whole sequence it runs 1, 2, 1, 0 and stays
    // at 0.
    EXPECT_EQ(module->UseCount, 2);
    module->Unload();
    EXPECT_EQ(module->UseCount, 1);
    EXPECT_TRUE(LibraryLoaded(BVX_TEST_MODULE_FILTER)) << "one use keeps the library";
    module->Unload();
    EXPECT_EQ(module->UseCount, 0);
    EXPECT_FALSE(LibraryLoaded(BVX_TEST_MODULE_FILTER));
    module->Unload();
    EXPECT_EQ(module->UseCount, 0) << "never below 0";
    // Two loads and three unloads give one pair of events: the start comes when the count leaves 0
    // and the end when it returns to 0. The surplus Unload reports nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"start Strip", "end Strip"}));

    // A hook that raises: the load is not attempted and the failure is reported.
    std::string failure;
    config.ModuleUseStarting = [](TBVXModule*) { throw platform::Exception("no shared lock"); };
    config.ModuleUseFailed = [&](TBVXModule*, const std::exception& E) { failure = E.what(); };
    // The hook's exception does not reach the caller: AddUse returns false and the text goes to
    // ModuleUseFailed.
    EXPECT_FALSE(module->AddUse());
    EXPECT_EQ(failure, "no shared lock");
    EXPECT_EQ(module->LibraryHandle, nullptr);
    // A release after the refused use must also end at 0, not below it.
    module->ReleaseUse(true);
    EXPECT_EQ(module->UseCount, 0);
}

TEST(Modules, PathsAreTakenRelativeToTheConfigurationFolder) {
    TBVXConfig config;
    config.ConfigPath = "/srv/engine";
    TBVXModule* module = AddModule(config, "Rel", "modules/strip.so");
    // The folder has no trailing slash, so the join has to supply one. An absolute path, as set
    // next, is returned unchanged.
    EXPECT_EQ(module->GetFullPath(), "/srv/engine/modules/strip.so");
    module->Path = "/opt/strip.so";
    EXPECT_EQ(module->GetFullPath(), "/opt/strip.so");
}

TEST(TextFilters, FilterThroughTheModuleAndCloseItsInstance) {
    TBVXConfig config;
    AddModule(config, "Strip", BVX_TEST_MODULE_FILTER);
    AddFilter(config, "Html", "HTML", "Strip");
    // The type is matched without regard to case: "html" finds the filter registered for "HTML". A
    // type with no filter returns the text as it came.
    EXPECT_EQ(config.TextFilters->FilterText("html", "<b>Hello</b> World"), "Hello World");
    EXPECT_EQ(config.TextFilters->FilterText("RTF", "{\\rtf1}"), "{\\rtf1}") << "no filter";
    // The first call loads the module and opens an instance that stays open afterwards, holding
    // one use. The next call reuses it, so both counts stay at 1 until CloseAll.
    EXPECT_EQ(OpenInstances(BVX_TEST_MODULE_FILTER), 1);
    EXPECT_EQ(config.Modules->FindModule("Strip", true)->UseCount, 1);
    EXPECT_EQ(config.TextFilters->FilterText("HTML", "<i>again</i>"), "again");
    EXPECT_EQ(OpenInstances(BVX_TEST_MODULE_FILTER), 1) << "one instance from first use on";
    // Closing the filter gives back the module's only use, and that unloads the library.
    config.TextFilters->CloseAll();
    EXPECT_FALSE(LibraryLoaded(BVX_TEST_MODULE_FILTER));
    EXPECT_EQ(config.Modules->FindModule("Strip", true)->UseCount, 0);
}

TEST(TextFilters, ModuleFailuresRaise202WithTheirTexts) {
    TBVXConfig config;
    AddModule(config, "Strip", BVX_TEST_MODULE_FILTER);
    AddModule(config, "Bare", BVX_TEST_MODULE_BARE);
    TBVXTextFilter* html = AddFilter(config, "Html", "HTML", "Strip");
    TBVXTextFilter* bare = AddFilter(config, "Plain", "TXT", "Bare");
    const std::string range = std::strerror(ERANGE);
    struct Case {
        TBVXTextFilter* filter;
        const char* text;
        std::string message;
    };
    // The first row carries the module's own text after "Execution Error: ". In the second,
    // fetching that text fails too, so the message names the fetching call and its OS error.
    // NEGATIVE and GROW both end as a range error on the output call. The last row fails earlier,
    // when the entry point is looked up.
    const Case kCases[] = {
        {html, "FAIL", ModuleMessage("Strip", "Execution Error: The HTML filter refused the text")},
        {html, "FAILSILENT",
         ModuleMessage("Strip", CallError("GetBVXModuleErrorMsg", std::strerror(EACCES)))},
        {html, "NEGATIVE", ModuleMessage("Strip", CallError("GetBVXOutputText", range))},
        {html, "GROW", ModuleMessage("Strip", CallError("GetBVXOutputText", range))},
        {bare, "text",
         ModuleMessage("Bare",
                       CallError("OpenBVXModule", std::string(BVX_TEST_MODULE_BARE) +
                                                      ": undefined symbol: OpenBVXModule"))},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const EBVXException e =
            CatchEngineError([&] { c.filter->Filter(c.filter->FilterType, c.text); });
        EXPECT_EQ(e.ErrorCode, 202);
        EXPECT_EQ(e.ErrorMsg, c.message);
    }
    // The same filter has just failed four times, so this shows that an execution error does not
    // spoil its open instance.
    EXPECT_EQ(html->Filter("HTML", "<p>still works</p>"), "still works");
    EXPECT_EQ(bare->Module, nullptr) << "a failed open releases the use";
    EXPECT_FALSE(LibraryLoaded(BVX_TEST_MODULE_BARE));
}

TEST(TextFilters, SameNameNeedsTheSameTypeToClash) {
    TBVXConfig config;
    AddFilter(config, "Docs", "HTML", "Strip");
    AddFilter(config, "Docs", "RTF", "Strip");
    // Name and type are both compared without regard to case, so DOCS/html clashes with Docs/HTML,
    // while Docs/RTF was accepted. The message uses the stored spelling, Docs, not the one being
    // added.
    const EBVXException e = CatchEngineError([&] { AddFilter(config, "DOCS", "html", "Other"); });
    EXPECT_EQ(e.ErrorCode, 400);
    EXPECT_EQ(e.ErrorMsg, "The text filter Docs already exists");
    EXPECT_EQ(config.TextFilters->FindByType("rtf")->FilterType, "RTF");
    EXPECT_EQ(config.TextFilters->FindByType("PDF"), nullptr);
}

TEST(WordGenerators, NextWordThroughTheModule) {
    TBVXConfig config;
    AddModule(config, "Words", BVX_TEST_MODULE_WORDGEN);
    TBVXWordGenerator* generator = AddGenerator(config, "Blanks", "Words");
    const std::string text = "alpha beta  gamma";
    std::vector<std::string> words;
    // The position starts at 1 and is passed by reference: each call moves it past the word it
    // returns, so the loop must not reset it.
    int32_t position = 1;
    for (;;) {
        std::string word;
        generator->NextWord(0, text, false, word, position);
        // An empty word marks the end of the text. The double blank before "gamma" must therefore
        // be skipped inside the call, or the loop would stop after "beta".
        if (word.empty()) break;
        words.push_back(word);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    std::string word;
    position = 1;
    // The only change from the loop above is the flag, now true; the upper-case result proves that
    // it was passed on.
    generator->NextWord(0, "query", true, word, position);
    EXPECT_EQ(word, "QUERY") << "the search mode reaches the module";

    const std::string range = std::strerror(ERANGE);
    struct Case {
        const char* text;
        std::string message;
    };
    const Case kCases[] = {
        {"LONG", ModuleMessage("Words", CallError("CallBVXWordGenerator", range))},
        {"MINUS", ModuleMessage("Words", CallError("CallBVXWordGenerator", range))},
        {"BAD", ModuleMessage("Words", "Execution Error: The word BAD is not allowed")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Earlier calls may have moved the position, so each row starts again at the first
        // character.
        position = 1;
        const EBVXException e =
            CatchEngineError([&] { generator->NextWord(0, c.text, false, word, position); });
        EXPECT_EQ(e.ErrorCode, 202);
        EXPECT_EQ(e.ErrorMsg, c.message);
    }
    // This generator is present without any AddGenerator call and is marked as a system object.
    EXPECT_TRUE(config.DefaultWordGenerator->System);
    EXPECT_EQ(config.DefaultWordGenerator->ModuleName, "");
    config.WordGenerators->CloseAll();
    EXPECT_FALSE(LibraryLoaded(BVX_TEST_MODULE_WORDGEN));
}

TEST(Migrators, CallTheMigratorEntryPoints) {
    TBVXConfig config;
    AddModule(config, "Legacy", BVX_TEST_MODULE_MIGRATOR);
    TBVXMigrator* migrator = AddMigrator(config, "FromLegacy", "Legacy");
    migrator->Open();
    migrator->GetParams();
    EXPECT_EQ(migrator->Params->Count(), 0);
    migrator->SetParams();
    platform::TStringList names;
    migrator->GetTableNames(names);
    // Text() ends every entry with a carriage return and line feed, including the last.
    EXPECT_EQ(names.Text(), "Customers\r\nOrders\r\n");
    EXPECT_EQ(migrator->GetCreateTableStatement("Orders"), "CREATE TABLE \"Orders\" (ID INTEGER)");
    // The list still holds the two table names here. Getting back only PK_Orders shows that each
    // call replaces the contents instead of adding to them.
    migrator->GetIndexNames("Orders", names);
    EXPECT_EQ(names.Text(), "PK_Orders\r\n");
    EXPECT_EQ(migrator->GetCreateIndexStatement("Orders", "PK_Orders"),
              "CREATE INDEX \"PK_Orders\" ON \"Orders\" (ID)");
    migrator->GetTriggerNames("Orders", names);
    EXPECT_EQ(names.Count(), 0) << "an empty text gives an empty list";
    migrator->GetViewNames(names);
    EXPECT_EQ(names.Text(), "Recent\r\n");
    EXPECT_EQ(migrator->GetCreateViewStatement("Recent"),
              "CREATE VIEW \"Recent\" AS SELECT * FROM Orders");
    migrator->GetFunctionNames(names);
    EXPECT_EQ(names.Count(), 0);
    migrator->GetProcedureNames(names);
    EXPECT_EQ(names.Count(), 0);
    // The row count is asked for first, then each GetInsertStatement call returns the next row:
    // VALUES (1), VALUES (2), and an empty string once both are used up.
    EXPECT_EQ(migrator->GetRowsToInsert("Orders"), 2);
    EXPECT_EQ(migrator->GetInsertStatement("Orders"), "INSERT INTO \"Orders\" VALUES (1)");
    EXPECT_EQ(migrator->GetInsertStatement("Orders"), "INSERT INTO \"Orders\" VALUES (2)");
    EXPECT_EQ(migrator->GetInsertStatement("Orders"), "");
    const EBVXException e = CatchEngineError([&] { migrator->GetCreateTableStatement("Missing"); });
    EXPECT_EQ(e.ErrorMsg, ModuleMessage("Legacy", "Execution Error: No table Missing"));

    EXPECT_EQ(OpenInstances(BVX_TEST_MODULE_MIGRATOR), 1);
    // The migrator leaves the list before it is deleted, so the list keeps no pointer to freed
    // memory. It is still open at this point, with one instance and one use.
    config.Migrators->Extract(migrator);
    delete migrator;  // freeing an open migrator closes it
    EXPECT_FALSE(LibraryLoaded(BVX_TEST_MODULE_MIGRATOR));
    EXPECT_EQ(config.Modules->FindModule("Legacy", true)->UseCount, 0);

    AddModule(config, "Words", BVX_TEST_MODULE_WORDGEN);
    TBVXMigrator* wrong = AddMigrator(config, "Wrong", "Words");
    const EBVXException k = CatchEngineError([&] { wrong->Open(); });
    EXPECT_EQ(k.ErrorMsg, ModuleMessage("Words", "The module is not a Migrator module"));
    // An unknown module is reported with 401, unlike the 202 errors of a module that exists but
    // cannot be used.
    TBVXMigrator* none = AddMigrator(config, "None", "Nowhere");
    const EBVXException n = CatchEngineError([&] { none->Open(); });
    EXPECT_EQ(n.ErrorCode, 401);
    EXPECT_EQ(n.ErrorMsg, "The module Nowhere does not exist");
}

TEST(Modules, ExternalRoutinesExchangeParameterImages) {
    TBVXConfig config;
    TBVXModule* module = AddModule(config, "Ext", BVX_TEST_MODULE_ROUTINES);
    // The steps depend on each other: load the module, open an instance, call routines on it,
    // close the instance, then unload. Here the test does by hand what filters, generators and
    // migrators do for themselves.
    module->LoadAs(100);
    void* instance = nullptr;
    module->OpenInstance(instance);
    TBVXParamValues params;
    module->CallRoutine(instance, "Echo", params);
    EXPECT_EQ(params.Count(), 0);
    // The failed call leaves the instance open, so it still has to be closed below before the
    // unload.
    const EBVXException e =
        CatchEngineError([&] { module->CallRoutine(instance, "Nope", params); });
    EXPECT_EQ(e.ErrorMsg, ModuleMessage("Ext", "Execution Error: No routine Nope"));
    module->CloseInstance(instance);
    // CloseInstance takes the pointer by reference and clears it, so a closed instance cannot be
    // reused by accident.
    EXPECT_EQ(instance, nullptr);
    module->Unload();
    EXPECT_FALSE(LibraryLoaded(BVX_TEST_MODULE_ROUTINES));
}

TEST(ModuleReferences, RenamesReachUsersAndDropsAreRefused) {
    TBVXConfig config;
    testing::TCatalogsOnDemand catalogs(config);
    TBVXModule* module = AddModule(config, "Strip", BVX_TEST_MODULE_FILTER);
    TBVXTextFilter* filter = AddFilter(config, "Html", "HTML", "Strip");
    TBVXWordGenerator* generator = AddGenerator(config, "Blanks", "strip");
    TBVXMigrator* migrator = AddMigrator(config, "FromLegacy", "STRIP");
    // The three users spell the name Strip, strip and STRIP. All of them must follow the rename,
    // so references are matched without regard to case and then take the new spelling.
    RenameObject(*config.Modules, module, "Cleaner");
    EXPECT_EQ(filter->ModuleName, "Cleaner");
    EXPECT_EQ(generator->ModuleName, "Cleaner");
    EXPECT_EQ(migrator->ModuleName, "Cleaner");
    // All three objects still refer to the module, but the message names just one of them, the
    // text filter.
    const EBVXException e = CatchEngineError([&] { DropObject(*config.Modules, module); });
    EXPECT_EQ(e.ErrorCode, 201);
    EXPECT_EQ(e.ErrorMsg,
              "The module Cleaner cannot be dropped because it is still referenced by the text "
              "filter Html");
}

TEST(Modules, ImagesAndCopies) {
    TBVXConfig config;
    config.Version = 20500;
    TBVXModule* module = AddModule(config, "Strip", "/opt/strip.so");
    EXPECT_EQ(module->ID, 0) << "modules keep ID 0";
    EXPECT_EQ(module->LockIndex, 1);
    // The expected offset is 50343938. The 4096 added here equals the length expected for lock 1
    // on the next line.
    EXPECT_EQ(module->LockOffset(2), 50339842 + 4096);
    EXPECT_EQ(module->LockLength(1), 4096);
    EXPECT_EQ(module->LockLength(4), 0);
    TBVXMemoryStream image;
    module->SaveToStream(image, false);
    // Saving leaves the position at the end of the image, so it must be rewound before the copy
    // can read it.
    image.SetPosition(0);
    TBVXModule copy(&config);
    copy.LoadFromStream(image);
    EXPECT_EQ(copy.Path, "/opt/strip.so");
    // The stream image carries the lock index to the copy, whereas Assign below copies the path
    // and leaves the target's index at 0.
    EXPECT_EQ(copy.LockIndex, 1);
    TBVXModule other(&config);
    other.Assign(*module);
    EXPECT_EQ(other.Path, "/opt/strip.so");
    EXPECT_EQ(other.LockIndex, 0) << "Assign leaves the lock index";
}

}  // namespace
}  // namespace modules_test
}  // namespace dbengine
