// Configuration objects and lists: identity and IDs, membership, names,
// numbered errors, stream images and merge-reading, checksums, dependencies
// and the lock layout of lockable objects.
#include "dbengine/catalog/configobjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/tests/config_doubles.h"

namespace dbengine {
namespace configobjects_test {
namespace {

using testing::CatchEngineError;
using testing::TTestConfig;
using testing::TTestShelf;
using testing::TTestWidget;
using testing::TTestWidgets;

// Copies the whole stream from its start, whatever the current position is, and leaves that
// position alone.
std::vector<uint8_t> Bytes(const TBVXMemoryStream& S) {
    return std::vector<uint8_t>(S.Memory, S.Memory + S.Size());
}

// Int32 little-endian, then a string with its Int32 length.
void PutInt(std::vector<uint8_t>& B, int32_t V) {
    // The value is made unsigned before the shift, so negative numbers come out in two's
    // complement: 258 gives 02 01 00 00 and -1 gives four bytes of FF.
    for (int i = 0; i < 4; ++i)
        B.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i)));
}
// The length counts bytes and no terminator follows; an empty string is four zero bytes.
void PutString(std::vector<uint8_t>& B, const std::string& S) {
    PutInt(B, static_cast<int32_t>(S.size()));
    B.insert(B.end(), S.begin(), S.end());
}

// Replaces the stream's content by B and rewinds it.
void Fill(TBVXMemoryStream& S, const std::vector<uint8_t>& B) {
    S.Clear();
    S.Write(B.data(), static_cast<int32_t>(B.size()));
    // Writing leaves the position at the end, where a following LoadFromStream would find nothing
    // to read.
    S.SetPosition(0);
}

// A configuration with a list of widgets directly under it.
struct ConfigWithWidgets {
    // Declared before the list, which takes its address. Members are destroyed in reverse order,
    // so the list and the widgets it owns are gone before their root is.
    TTestConfig Config;
    TTestWidgets Widgets{&Config};
    ConfigWithWidgets() { Widgets.Parent = &Config; }
};

// ---------------------------------------------------------------------------
// Identity, IDs and change reports

TEST(ConfigObjectIdentity, AddAssignsRootIdsPositionsAndReportsChange) {
    ConfigWithWidgets c;
    EXPECT_EQ(c.Config.ID, 1);
    // A new configuration starts at 2, so the first object that takes an ID from it gets 3.
    // Several expected IDs below are counted from here.
    EXPECT_EQ(c.Config.LastID, 2);
    EXPECT_FALSE(c.Config.Modified);

    TTestWidget* a = c.Widgets.AddWidget("Alpha");
    TTestWidget* b = c.Widgets.AddWidget("Beta");
    EXPECT_EQ(a->ID, 3);
    EXPECT_EQ(b->ID, 4);
    EXPECT_EQ(c.Config.LastID, 4);
    EXPECT_TRUE(c.Config.Modified);
    EXPECT_EQ(a->Parent, &c.Widgets);
    EXPECT_EQ(a->Position, 0);
    EXPECT_EQ(b->Position, 1);
    EXPECT_EQ(c.Widgets.ListChanges, 2);

    // Insert at the front renumbers every following item.
    std::unique_ptr<TBVXConfigObject> made = c.Widgets.NewItem();
    made->Name = "Gamma";
    c.Widgets.Insert(0, made.get());
    // Ownership passes to the list once Insert has returned. Until then the unique_ptr keeps the
    // item, so nothing leaks if Insert raises.
    TBVXConfigObject* g = made.release();
    EXPECT_EQ(g->Position, 0);
    EXPECT_EQ(a->Position, 1);
    EXPECT_EQ(b->Position, 2);
    EXPECT_EQ(c.Widgets.Count, 3);

    // An ID already given is kept.
    auto kept = std::make_unique<TTestWidget>(&c.Config);
    kept->Name = "Kept";
    kept->ID = 77;
    c.Widgets.Add(kept.get());
    EXPECT_EQ(kept.release()->ID, 77);
    // Gamma took 5. The given ID 77 neither used a number nor moved the counter past itself.
    EXPECT_EQ(c.Config.LastID, 5);
}

TEST(ConfigObjectIdentity, NextIdWrapsAndMarksTheConfigurationModified) {
    TTestConfig config;
    // One below the largest Int32: the first call reaches 2147483647 and the second wraps to 1,
    // leaving out zero, which stands for an object without an ID.
    config.LastID = 2147483646;
    EXPECT_EQ(config.NextID(), 2147483647);
    EXPECT_EQ(config.NextID(), 1);
    EXPECT_TRUE(config.Modified);
    config.Changed(false);
    EXPECT_FALSE(config.IsModified());
}

TEST(ConfigObjectIdentity, SettersReportOnlyRealChangesOfPersistentListedObjects) {
    struct Case {
        const char* what;
        bool parent, system, internal, temporary, reported;
    };
    // A change is reported only when the object has a parent and is none of system, internal and
    // temporary; each further row breaks one of these conditions.
    const Case kCases[] = {
        {"listed persistent object", true, false, false, false, true},
        {"unlisted object", false, false, false, false, false},
        {"built-in object", true, true, false, false, false},
        {"engine-internal object", true, false, true, false, false},
        {"session-temporary object", true, false, false, true, false},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        ConfigWithWidgets c;
        TTestWidget w(&c.Config);
        // The fields are stored directly here, since the setters are what is being tested. For the
        // same reason Parent is set by hand: adding the widget to the list would itself mark the
        // configuration modified.
        w.Name = "Name";
        w.Parent = k.parent ? &c.Widgets : nullptr;
        w.System = k.system;
        w.Internal = k.internal;
        w.Temporary = k.temporary;
        // Each setter is first given the value the field already has, which must not count as a
        // change even for the listed persistent object.
        w.SetName("Name");
        w.SetDescription("");
        w.SetAttributes("");
        w.SetID(0);
        EXPECT_FALSE(c.Config.Modified) << "an unchanged value is no change";
        w.SetName("NAME");  // case counts
        EXPECT_EQ(c.Config.Modified, k.reported);
        EXPECT_EQ(w.Name, "NAME");
    }
}

TEST(ConfigObjectIdentity, VersionAndModifiedComeFromTheRoot) {
    TTestConfig config;
    config.Version = 20400;
    // An object keeps no version or modified mark of its own but asks its root; without a root it
    // answers 0 and false.
    TBVXConfigObject rooted(&config);
    TBVXConfigObject rootless(nullptr);
    EXPECT_EQ(rooted.GetVersion(), 20400);
    EXPECT_EQ(rootless.GetVersion(), 0);
    config.Modified = true;
    EXPECT_TRUE(rooted.IsModified());
    EXPECT_FALSE(rootless.IsModified());
    rootless.AssignID();
    EXPECT_EQ(rootless.ID, 0) << "no root, no ID";
}

TEST(ConfigObjectIdentity, InternalItemsTakeLocalIdsAndSystemListsMarkTheirItems) {
    ConfigWithWidgets c;
    // The flag was set on the list before this call, so the item gets it while being added. That
    // is why a name of 41 characters passes here, one more than other objects may have.
    c.Widgets.SetInternal(true);
    TTestWidget* a = c.Widgets.AddWidget(std::string(41, 'x'));  // long names allowed
    TTestWidget* b = c.Widgets.AddWidget("B");
    EXPECT_TRUE(a->Internal);
    EXPECT_EQ(a->ID, 1);
    EXPECT_EQ(b->ID, 2);
    EXPECT_EQ(c.Config.LastID, 2) << "the root's counter is not used";
    EXPECT_FALSE(c.Config.Modified);

    TTestShelf shelf(&c.Config);
    shelf.Widgets.SetSystem(true);
    TTestWidget* s = shelf.Widgets.AddWidget("Builtin");
    EXPECT_TRUE(s->System);
    // System items still draw from the root's counter, unlike internal ones. It stood at 2 because
    // the two internal widgets had not touched it.
    EXPECT_EQ(s->ID, 3);
    // Setting a list's flags reaches its items, except Hidden and ReadOnly.
    shelf.Widgets.SetTemporary(true);
    shelf.Widgets.SetHidden(true);
    EXPECT_TRUE(s->Temporary);
    EXPECT_FALSE(s->Hidden);
}

TEST(ConfigObjectIdentity, RenewIdStoresTheNewIdEvenWhenTheHookRaises) {
    ConfigWithWidgets c;
    TTestWidget* a = c.Widgets.AddWidget("A");
    TTestWidget* b = c.Widgets.AddWidget("B");
    // Renewing a list renews its items in order: they held 3 and 4 and now get the next free
    // numbers, 5 and 6.
    c.Widgets.RenewID();
    EXPECT_EQ(a->ID, 5);
    EXPECT_EQ(b->ID, 6);
    a->RefuseIDChange = true;
    // The hook raises only after the new ID has been stored, so a caller that catches this error
    // must not assume that the object still has its old ID.
    const EBVXException e = CatchEngineError([&] { a->RenewID(); });
    EXPECT_EQ(e.ErrorCode, 100);
    EXPECT_EQ(a->ID, 7);
}

// ---------------------------------------------------------------------------
// Names and the errors of lists

TEST(ConfigObjectNames, IdentifierRuleAndLength) {
    struct Case {
        std::string name;
        bool internal;
        bool valid;
    };
    // Names of 40 characters pass and 41 fail, unless the object is internal, which may also have
    // no name at all. A byte above 127 can count as a letter, but D7 does not. The literal with 8A
    // is split because a hex escape would otherwise swallow the following a as a further digit.
    const Case kCases[] = {
        {"Customers", false, true},
        {"My Table-2", false, true},
        {"_x", false, true},
        {"\xC0l\xE9", false, true},
        {"\x8A"
         "a",
         false, true},
        {std::string(40, 'a'), false, true},
        {std::string(41, 'a'), false, false},
        {std::string(41, 'a'), true, true},
        {"", false, false},
        {"", true, false},
        {"2Table", false, false},
        {"a.b", false, false},
        {" lead", false, false},
        {"\xD7x", false, false},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        TTestConfig config;
        TTestShelf shelf(&config);
        shelf.Name = "Main";
        std::unique_ptr<TBVXConfigObject> w = shelf.Widgets.NewItem();
        w->Name = k.name;
        w->Internal = k.internal;
        if (k.valid) {
            EXPECT_NO_THROW(shelf.Widgets.Add(w.get()));
            // The list owns the widget now. In the refused cases below, the unique_ptr still owns
            // it and frees it at the end of the round.
            w.release();
            continue;
        }
        // The message quotes the name as it was given and adds the parent's type and name.
        const EBVXException e = CatchEngineError([&] { shelf.Widgets.Add(w.get()); });
        EXPECT_EQ(e.ErrorCode, 406);
        EXPECT_EQ(e.ErrorMsg, "Invalid widget identifier '" + k.name + "' in the shelf Main");
        EXPECT_EQ(shelf.Widgets.Count, 0);
    }
}

TEST(ConfigObjectNames, FailedAddStoresNothingButKeepsParentAndId) {
    ConfigWithWidgets c;
    std::unique_ptr<TBVXConfigObject> w = c.Widgets.NewItem();
    w->Name = "9lives";
    const EBVXException e = CatchEngineError([&] { c.Widgets.Add(w.get()); });
    EXPECT_EQ(e.ErrorMsg, "Invalid widget identifier '9lives'") << "the configuration has no name";
    EXPECT_EQ(c.Widgets.Count, 0);
    EXPECT_EQ(c.Widgets.ListChanges, 0);
    EXPECT_EQ(w->Parent, &c.Widgets);
    // The ID is drawn before the name is checked and is not given back, so a refused name leaves a
    // gap: LastID is 3 although no object with that ID is listed.
    EXPECT_EQ(w->ID, 3);
    // Still the position of an unlisted object; only a completed Add sets it.
    EXPECT_EQ(w->Position, -1);
    EXPECT_EQ(c.Config.LastID, 3);
}

TEST(ConfigObjectNames, DuplicatesAndRenames) {
    TTestConfig config;
    TTestShelf shelf(&config);
    shelf.Name = "Main";
    TTestWidget* first = shelf.Widgets.AddWidget("Lamp");
    shelf.Widgets.AddWidget("Desk");

    // A name differing only in case (or in trailing blanks) names the existing item.
    for (const char* name : {"LAMP", "lamp  "}) {
        SCOPED_TRACE(name);
        std::unique_ptr<TBVXConfigObject> w = shelf.Widgets.NewItem();
        // The error names the item already in the list, in its own spelling, and not the name that
        // was refused.
        w->Name = name;
        const EBVXException e = CatchEngineError([&] { shelf.Widgets.Add(w.get()); });
        EXPECT_EQ(e.ErrorCode, 400);
        EXPECT_EQ(e.ErrorMsg, "The widget Lamp already exists in the shelf Main");
        EXPECT_EQ(w->ID, 0) << "refused before an ID is taken";
    }

    // The search for the new name finds the object itself, which is no conflict, so a rename may
    // change nothing but the case.
    EXPECT_NO_THROW(shelf.Widgets.CheckRename(*first, "LAMP"));
    EXPECT_NO_THROW(shelf.Widgets.CheckRename(*first, "Chair"));
    const EBVXException e = CatchEngineError([&] { shelf.Widgets.CheckRename(*first, "desk"); });
    EXPECT_EQ(e.ErrorMsg, "The widget Desk already exists in the shelf Main");

    // A duplicate made behind the list's back is found by validation, naming
    // the second of the pair.
    shelf.Widgets.Widget(1)->Name = "LAMP";
    const EBVXException v = CatchEngineError([&] { shelf.Widgets.Validate(); });
    EXPECT_EQ(v.ErrorMsg, "The widget LAMP already exists in the shelf Main");
}

TEST(ConfigObjectNames, LookupsAndNotFoundMessages) {
    TTestConfig config;
    TTestShelf shelf(&config);
    shelf.Name = "Main";
    TTestWidget* a = shelf.Widgets.AddWidget("Lamp");
    // Given a value unlike Name, so that a lookup by stored name cannot succeed by way of the
    // current one.
    a->StoredName = "OldLamp";
    EXPECT_EQ(shelf.Widgets.FindByID(a->ID, true), a);
    EXPECT_EQ(shelf.Widgets.FindByName("LAMP ", true), a);
    EXPECT_EQ(shelf.Widgets.FindByStoredName("oldlamp", true), a);
    // The second argument chooses the answer for a missing item: false gives null, true raises
    // error 401.
    EXPECT_EQ(shelf.Widgets.FindByName("Sofa", false), nullptr);
    EXPECT_EQ(shelf.Widgets.FindByID(99, false), nullptr);

    EXPECT_EQ(CatchEngineError([&] { shelf.Widgets.FindByID(99, true); }).ErrorMsg,
              "The widget 99 does not exist in the shelf Main");
    EXPECT_EQ(CatchEngineError([&] { shelf.Widgets.FindByName("Sofa", true); }).ErrorMsg,
              "The widget Sofa does not exist in the shelf Main");
    // This list has no parent, so the message ends after the item's name. The text of what() also
    // has the engine's prefix and the error number in front of ErrorMsg.
    TTestWidgets loose(&config);
    const EBVXException e = CatchEngineError([&] { loose.FindByStoredName("Sofa", true); });
    EXPECT_EQ(e.ErrorCode, 401);
    EXPECT_STREQ(e.what(), "Brevantix Error #401 The widget Sofa does not exist");
}

TEST(ConfigObjectNames, UniqueNames) {
    TTestConfig config;
    TTestWidgets list(&config);
    list.AddWidget("Col1");
    list.AddWidget("COL2");
    // Names are compared without regard to case, so Col1 and COL2 are both taken and the first
    // free number is 3. A stem that is not in use starts at 1.
    EXPECT_EQ(list.GetUniqueName("Col"), "Col3");
    EXPECT_EQ(list.GetUniqueName("Other"), "Other1");

    // The stored-name form skips a number already taken and makes the name valid.
    const int32_t n = NextGlobalNumber();
    TTestWidget* w = list.AddWidget("Taken");
    // The next number drawn will be n + 1, and this widget occupies it in lower case. With n = 7,
    // Tmp_8 collides with tmp_8 and the answer is Tmp_9. The dot is not valid in a name and
    // becomes an underscore. The expected value holds only while no other thread draws numbers in
    // between.
    w->StoredName = "tmp_" + std::to_string(n + 1);
    EXPECT_EQ(list.GetUniqueStoredName("Tmp."), "Tmp_" + std::to_string(n + 2));
}

TEST(ConfigObjectNames, GlobalNumbersAreDistinctAcrossThreads) {
    // One vector for each thread, all made before the threads start, so the threads share nothing
    // but the counter under test and the references to the vectors stay valid.
    std::vector<std::vector<int32_t>> got(4);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&g] {
            for (int i = 0; i < 500; ++i) g.push_back(NextGlobalNumber());
        });
    for (auto& t : threads) t.join();
    std::set<int32_t> all;
    for (const auto& g : got) {
        // Within one thread the numbers rise, even though other threads take numbers in between.
        EXPECT_TRUE(std::is_sorted(g.begin(), g.end()));
        all.insert(g.begin(), g.end());
    }
    // 4 threads with 500 numbers each; a number handed out twice would make the set smaller.
    EXPECT_EQ(all.size(), 2000u);
}

TEST(ConfigObjectNames, MetadataAndSystemObjectErrors) {
    TTestConfig config;
    TTestShelf shelf(&config);
    shelf.Name = "Main";
    TTestWidget* w = shelf.Widgets.AddWidget("Lamp");
    // The last two arguments are passed on as the error's line and column, and the text goes into
    // the parentheses.
    const EBVXException m = CatchEngineError([&] { w->RaiseMetadataError("bad", 3, 9); });
    EXPECT_EQ(m.ErrorCode, 100);
    EXPECT_EQ(m.ErrorMsg,
              "There is an error in the metadata for the widget Lamp in the shelf Main (bad)");
    EXPECT_EQ(m.ErrorLine, 3);
    EXPECT_EQ(m.ErrorColumn, 9);
    EXPECT_EQ(CatchEngineError([&] { shelf.RaiseMetadataError("x", 0, 0); }).ErrorMsg,
              "There is an error in the metadata for the shelf Main (x)");

    EXPECT_NO_THROW(w->CheckNotSystem());
    // The system mark alone makes CheckNotSystem raise; the same call passed one line earlier.
    w->SetSystem(true);
    const EBVXException s = CatchEngineError([&] { w->CheckNotSystem(); });
    EXPECT_EQ(s.ErrorCode, 200);
    EXPECT_EQ(s.ErrorMsg,
              "This operation cannot be performed on the system widget Lamp in the shelf Main or "
              "any privileges granted to it");
}

// ---------------------------------------------------------------------------
// Maximum counts

TEST(ConfigObjectLimits, MaximumCountIsReachedExactly) {
    TTestConfig config;
    TTestShelf shelf(&config, 3);
    shelf.Name = "Main";
    for (const char* n : {"A", "B", "C"}) shelf.Widgets.AddWidget(n);
    std::unique_ptr<TBVXConfigObject> w = shelf.Widgets.NewItem();
    w->Name = "D";
    const EBVXException e = CatchEngineError([&] { shelf.Widgets.Add(w.get()); });
    EXPECT_EQ(e.ErrorCode, 405);
    EXPECT_EQ(e.ErrorMsg, "The maximum number of widgets in the shelf Main has been reached (3)");
    // A list holding exactly its maximum is valid. Lowering Max afterwards removes nothing, but
    // Validate then finds 3 items where 2 are allowed.
    EXPECT_NO_THROW(shelf.Widgets.Validate());
    shelf.Widgets.Max = 2;
    EXPECT_EQ(CatchEngineError([&] { shelf.Widgets.Validate(); }).ErrorCode, 405);
    TTestWidgets loose(&config, 0);
    EXPECT_EQ(CatchEngineError([&] { loose.RaiseMaximumReached(); }).ErrorMsg,
              "The maximum number of widgets has been reached (0)");
}

TEST(ConfigObjectLimits, AFullListOf4096IsWrittenReadAndValidated) {
    ConfigWithWidgets c;
    // Attributes are written in any case, but the reader goes by the root's version to decide
    // whether to expect them. Without a version of at least 20400 it would take them for the
    // fields that follow.
    c.Config.Version = BVX_CONFIG_IMAGE_VERSION;
    c.Widgets.Max = 4096;
    for (int i = 1; i <= 4096; ++i) c.Widgets.AddWidget("User" + std::to_string(i));
    std::unique_ptr<TBVXConfigObject> extra = c.Widgets.NewItem();
    extra->Name = "User4097";
    EXPECT_EQ(CatchEngineError([&] { c.Widgets.Add(extra.get()); }).ErrorCode, 405);

    TBVXMemoryStream s;
    c.Widgets.SaveToStream(s, false);
    s.SetPosition(0);
    // The reading list needs the same maximum as the one written, because Validate compares its
    // count with it.
    TTestWidgets back(&c.Config, 4096);
    back.LoadFromStream(s);
    EXPECT_EQ(back.Count, 4096);
    EXPECT_NO_THROW(back.Validate());
    EXPECT_TRUE(back.Equals(c.Widgets));
}

// ---------------------------------------------------------------------------
// Membership

TEST(ConfigObjectMembership, DeleteAndExtractDoNotFree) {
    ConfigWithWidgets c;
    TTestWidget* a = c.Widgets.AddWidget("A");
    TTestWidget* b = c.Widgets.AddWidget("B");
    TTestWidget* d = c.Widgets.AddWidget("D");
    // The additions above have set this mark; it is cleared so that Delete must set it again by
    // itself.
    c.Config.Modified = false;
    const int32_t changes = c.Widgets.ListChanges;

    c.Widgets.Delete(0);
    // Delete takes the item out without freeing it, so from here on the test has to own it. Unlike
    // Extract, Delete does not set Removed either.
    std::unique_ptr<TBVXConfigObject> freed(a);
    EXPECT_EQ(a->Name, "A") << "still alive after Delete";
    EXPECT_FALSE(a->Removed);
    EXPECT_EQ(b->Position, 0);
    EXPECT_EQ(d->Position, 1);
    EXPECT_TRUE(c.Config.Modified);

    c.Widgets.Extract(d);
    std::unique_ptr<TBVXConfigObject> extracted(d);
    EXPECT_TRUE(d->Removed);
    EXPECT_EQ(c.Widgets.Count, 1);
    // Delete and Extract count as one list change each.
    EXPECT_EQ(c.Widgets.ListChanges, changes + 2);
    // One item is left, so index 1 is already out of range for Delete, and inserting at 5 lies
    // beyond the end. Both raise a platform exception and not a numbered engine error.
    EXPECT_THROW(c.Widgets.Delete(1), platform::Exception);
    EXPECT_THROW(c.Widgets.Insert(5, nullptr), platform::Exception);
}

// A widget with a rule of its own over its parts: a negative weight is
// refused, and each run of its rules is counted.
class TRuledWidget : public TTestWidget {
  public:
    using TTestWidget::TTestWidget;
    int32_t Validations = 0;
    void Validate() override {
        // Counted before the inherited rules run, so a validation that fails on the name is
        // counted too. That is how the table can expect one validation along with error 406.
        ++Validations;
        TTestWidget::Validate();
        if (Weight < 0) RaiseMetadataError("The weight is negative", 0, 0);
    }
};

// Add checks an item whole; AddUnchanged (an item validated whole before and
// renamed since) checks the list's rules and the name rule alone.
TEST(ConfigObjectMembership, AddUnchangedChecksTheListAndTheNameButNotTheParts) {
    struct Case {
        const char* name;
        int32_t weight;
        bool unchanged;
        int32_t code;  // 0: listed
        int32_t validations;
    };
    // The negative weight shows the difference: Add refuses it by error 100, AddUnchanged lists
    // the widget without running its Validate. The name rule gives 406 either way. Duplicates give
    // 400 with no validation at all, so they are looked for before the item is checked.
    const Case kCases[] = {
        {"Chair", 1, false, 0, 1}, {"Chair", 1, true, 0, 0},     {"Chair", -1, false, 100, 1},
        {"Chair", -1, true, 0, 0}, {"9lives", 1, false, 406, 1}, {"9lives", 1, true, 406, 0},
        {"", 1, true, 406, 0},     {"LAMP", 1, false, 400, 0},   {"lamp  ", 1, true, 400, 0},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(std::string(k.name) + (k.unchanged ? " unchanged" : " whole"));
        TTestConfig config;
        TTestShelf shelf(&config);
        shelf.Name = "Main";
        shelf.Widgets.AddWidget("Lamp");
        shelf.Widgets.AddWidget("Desk");
        auto widget = std::make_unique<TRuledWidget>(&config);
        widget->Name = k.name;
        widget->Weight = k.weight;
        const int32_t changes = shelf.Widgets.ListChanges;
        auto add = [&] {
            if (k.unchanged)
                shelf.Widgets.AddUnchanged(widget.get());
            else
                shelf.Widgets.Add(widget.get());
        };
        if (k.code == 0) {
            EXPECT_NO_THROW(add());
            // Released only after the addition has gone through; in the refused cases the
            // unique_ptr still owns the widget.
            TRuledWidget* listed = widget.release();
            EXPECT_EQ(shelf.Widgets.Count, 3);
            EXPECT_EQ(shelf.Widgets.Items[2], listed);
            EXPECT_EQ(listed->Position, 2);
            EXPECT_EQ(listed->Parent, &shelf.Widgets);
            // The widget came without an ID, and the last number handed out by the root must be
            // its own.
            EXPECT_EQ(listed->ID, config.LastID) << "a new root ID, as Add gives";
            EXPECT_EQ(shelf.Widgets.ListChanges, changes + 1);
            EXPECT_EQ(listed->Validations, k.validations);
            continue;
        }
        const EBVXException e = CatchEngineError(add);
        EXPECT_EQ(e.ErrorCode, k.code) << e.ErrorMsg;
        EXPECT_EQ(shelf.Widgets.Count, 2);
        EXPECT_EQ(shelf.Widgets.ListChanges, changes);
        EXPECT_EQ(widget->Validations, k.validations);
    }
}

TEST(ConfigObjectMembership, SetCountClearAndCapacity) {
    ConfigWithWidgets c;
    for (int i = 0; i < 9; ++i) c.Widgets.AddWidget("W" + std::to_string(i));
    // Room is made ahead of need: 9 items leave space for 16, and the 2 references further down
    // get space for 8.
    EXPECT_EQ(c.Widgets.Capacity, 16);
    c.Widgets.SetCount(3);
    EXPECT_EQ(c.Widgets.Count, 3);
    EXPECT_EQ(c.Widgets.Capacity, 16) << "never shrunk";
    // Growing an owning list creates the missing items. They have a parent and a position but went
    // through no name check and have no ID, so the caller must complete them.
    c.Widgets.SetCount(5);
    EXPECT_EQ(c.Widgets.Widget(4)->Parent, &c.Widgets);
    EXPECT_EQ(c.Widgets.Widget(4)->Position, 4);
    EXPECT_EQ(c.Widgets.Widget(4)->ID, 0) << "made, not added";
    c.Config.Modified = false;
    c.Widgets.Clear();
    EXPECT_EQ(c.Widgets.Count, 0);
    EXPECT_TRUE(c.Config.Modified);

    TBVXSelectedConfigObjects refs(&c.Config);
    // A list that does not own its items cannot make any, so the new places hold null until the
    // caller fills them.
    refs.SetCount(2);
    EXPECT_EQ(refs.Count, 2);
    EXPECT_EQ(refs.Items[1], nullptr);
    EXPECT_EQ(refs.Capacity, 8);
}

TEST(ConfigObjectMembership, NonOwningListsOnlyHoldReferences) {
    ConfigWithWidgets c;
    TTestWidget* a = c.Widgets.AddWidget("A");
    {
        TBVXSelectedConfigObjects refs(&c.Config);
        EXPECT_FALSE(refs.FOwnsObjects);
        // Listing A in its owning list has set the mark; it is cleared to show that adding
        // references leaves the configuration unmodified.
        c.Config.Modified = false;
        refs.Add(a);
        refs.Add(a);  // no duplicate check, no ID, no validation
        EXPECT_EQ(refs.Count, 2);
        // Parent and position still tell where the owning list holds the widget. A list of
        // references must not overwrite them, or the object would lose its place.
        EXPECT_EQ(a->Parent, &c.Widgets);
        EXPECT_EQ(a->Position, 0);
        EXPECT_FALSE(c.Config.Modified);
        TBVXMemoryStream s;
        refs.SaveToStream(s, false);
        EXPECT_EQ(s.Size(), 0) << "a non-owning list writes nothing";
        // Takes out a single entry, although the same widget is held twice.
        refs.Extract(a);
        EXPECT_EQ(refs.Count, 1);
    }
    EXPECT_EQ(a->Name, "A") << "not freed with the references";
}

TEST(ConfigObjectMembership, SortsAndIdOrder) {
    ConfigWithWidgets c;
    // The weight 1 occurs twice, so the sort also meets items that compare as equal.
    const int32_t weights[] = {5, 1, 4, 1, 3};
    for (int i = 0; i < 5; ++i) c.Widgets.AddWidget("W" + std::to_string(i))->Weight = weights[i];
    c.Widgets.Sort([](TBVXConfigObject* A, TBVXConfigObject* B) {
        const int32_t a = static_cast<TTestWidget*>(A)->Weight;
        const int32_t b = static_cast<TTestWidget*>(B)->Weight;
        return a < b ? -1 : (a > b ? 1 : 0);
    });
    for (int i = 0; i < 5; ++i) {
        // The positions are renumbered after sorting; they do not travel with the items.
        EXPECT_EQ(c.Widgets.Widget(i)->Position, i);
        if (i > 0) {
            EXPECT_LE(c.Widgets.Widget(i - 1)->Weight, c.Widgets.Widget(i)->Weight);
        }
    }
    // A comparison that answers nonsense never leaves the list.
    c.Widgets.Sort([](TBVXConfigObject*, TBVXConfigObject*) { return -1; });
    EXPECT_EQ(c.Widgets.Count, 5);

    TBVXSelectedConfigObjects refs(&c.Config);
    // Holds the objects for the whole test, since the reference list frees neither these nor the
    // duplicates it drops.
    std::vector<std::unique_ptr<TBVXConfigObject>> objs;
    for (int32_t id : {5, 3, 5, 1, 3}) {
        objs.push_back(std::make_unique<TBVXConfigObject>(nullptr));
        objs.back()->ID = id;
        refs.Add(objs.back().get());
    }
    // Sorting first brings equal IDs next to each other: 5 3 5 1 3 becomes 1 3 3 5 5, and removing
    // the repeats leaves 1 3 5.
    refs.SortByID();
    refs.RemoveDuplicateIDs();
    ASSERT_EQ(refs.Count, 3);
    EXPECT_EQ(refs.Items[0]->ID, 1);
    EXPECT_EQ(refs.Items[1]->ID, 3);
    EXPECT_EQ(refs.Items[2]->ID, 5);
}

TEST(ConfigObjectMembership, AssignAndEqualsOfLists) {
    ConfigWithWidgets c;
    TTestWidgets source(&c.Config);
    for (const char* n : {"A", "B", "C"}) source.AddWidget(n)->SetAttributes("X");
    for (const char* n : {"P", "Q", "R", "S", "T"}) c.Widgets.AddWidget(n);
    // The target has five items and the source three, so Assign also has to get rid of the two in
    // excess.
    c.Widgets.Assign(source);
    ASSERT_EQ(c.Widgets.Count, 3);
    EXPECT_TRUE(c.Widgets.Equals(source));
    EXPECT_NE(c.Widgets.Items[0], source.Items[0]) << "an owning list copies";
    EXPECT_EQ(c.Widgets.Widget(2)->Position, 2);
    // Changing one copy makes the lists differ, which also shows that the source's item was not
    // touched through it.
    c.Widgets.Widget(1)->Weight = 9;
    EXPECT_FALSE(c.Widgets.Equals(source));
    c.Widgets.SetCount(2);
    EXPECT_FALSE(c.Widgets.Equals(source)) << "different counts";

    TBVXSelectedConfigObjects refs(&c.Config), copy(&c.Config);
    refs.Add(source.Items[0]);
    refs.Add(source.Items[2]);
    copy.Assign(refs);
    EXPECT_EQ(copy.Items[1], source.Items[2]) << "a non-owning list copies references";
    EXPECT_TRUE(copy.Equals(refs));
}

// ---------------------------------------------------------------------------
// Objects: Assign and Equals

TEST(ConfigObjectCopies, AssignCopiesTheGivenFieldsOnly) {
    ConfigWithWidgets c;
    TTestWidget* src = c.Widgets.AddWidget("Source");
    src->Description = "d";
    src->StoredName = "Stored";
    src->Hidden = true;
    src->ReadOnly = true;
    src->System = true;
    src->Attributes = "a=1";
    TTestWidget copy(&c.Config);
    // Something to clear: Assign must drop dependencies collected for the object's former
    // identity, and the mark that says they are complete.
    copy.GetDependencies().Add(src);
    copy.DependenciesBuilt = true;
    copy.Assign(*src);
    // An unlisted object starts at -1, so the 0 has been copied from the source.
    EXPECT_EQ(copy.Position, 0);
    EXPECT_EQ(copy.ID, src->ID);
    EXPECT_EQ(copy.Name, "Source");
    EXPECT_EQ(copy.Description, "d");
    EXPECT_TRUE(copy.Hidden);
    EXPECT_TRUE(copy.ReadOnly);
    EXPECT_EQ(copy.Attributes, "a=1");
    // The stored name and the system mark stay behind. Neither takes part in Equals, which still
    // holds at the end.
    EXPECT_EQ(copy.StoredName, "");
    EXPECT_FALSE(copy.System);
    EXPECT_FALSE(copy.HasDependencies());
    EXPECT_FALSE(copy.DependenciesBuilt);
    EXPECT_TRUE(copy.Equals(*src));
}

TEST(ConfigObjectCopies, EqualityRules) {
    struct Case {
        const char* what;
        int32_t id;
        const char* name;
        const char* description;
        const char* attributes;
        bool equal;
    };
    // Compared with ID 5, "Lamp", "Bright", attributes "Color=Red".
    const Case kCases[] = {
        {"same", 5, "Lamp", "Bright", "Color=Red", true},
        {"name in another case", 5, "LAMP", "Bright", "Color=Red", true},
        {"attributes in another case", 5, "Lamp", "Bright", "COLOR=red", true},
        {"other ID", 6, "Lamp", "Bright", "Color=Red", false},
        {"other name", 5, "Desk", "Bright", "Color=Red", false},
        {"description case counts", 5, "Lamp", "bright", "Color=Red", false},
        {"other attributes", 5, "Lamp", "Bright", "Color=Blue", false},
    };
    TTestConfig config;
    TBVXLockableConfigObject base(&config);
    base.ID = 5;
    base.Name = "Lamp";
    base.Description = "Bright";
    base.Attributes = "Color=Red";
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        TBVXLockableConfigObject other(&config);
        other.ID = k.id;
        other.Name = k.name;
        other.Description = k.description;
        other.Attributes = k.attributes;
        // Between two objects of the same class the answer must not depend on which of them is
        // asked.
        EXPECT_EQ(base.Equals(other), k.equal);
        EXPECT_EQ(other.Equals(base), k.equal);
    }
    TBVXConfigObject plain(&config);
    plain.ID = 5;
    plain.Name = "Lamp";
    plain.Description = "Bright";
    EXPECT_FALSE(base.Equals(plain)) << "a lockable object equals only lockable objects";
    // Across classes it does depend on that: the plain object compares only the fields it knows,
    // while the lockable one first requires the other to be lockable as well.
    EXPECT_TRUE(plain.Equals(base));
}

// ---------------------------------------------------------------------------
// Stream images

TEST(ConfigObjectImages, GoldenBytesOfFullAndStructureImages) {
    TTestConfig config;
    TBVXConfigObject o(&config);
    o.ID = 7;
    o.Name = "Ab";
    o.Description = "d";
    o.Hidden = true;
    TBVXMemoryStream full, structure;
    // The full image is the ID, the name and the description, each with its length, then Hidden
    // and ReadOnly: 4 + 6 + 5 + 2 = 17 bytes. The structure image leaves out the ID, the
    // description and ReadOnly, which makes 7 bytes.
    o.SaveToStream(full, false);
    o.SaveToStream(structure, true);
    EXPECT_EQ(Bytes(full),
              (std::vector<uint8_t>{7, 0, 0, 0, 2, 0, 0, 0, 'A', 'b', 1, 0, 0, 0, 'd', 1, 0}));
    EXPECT_EQ(Bytes(structure), (std::vector<uint8_t>{2, 0, 0, 0, 'A', 'b', 1}));

    // An object without a name writes neither name nor description.
    TBVXConfigObjects list(&config);
    TBVXMemoryStream nameless;
    // The qualified call gets past the list's own SaveToStream to the base image. A list has no
    // name, so only the ID and the two flags remain.
    static_cast<TBVXConfigObject&>(list).TBVXConfigObject::SaveToStream(nameless, false);
    EXPECT_EQ(Bytes(nameless), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
}

TEST(ConfigObjectImages, FullImagesReadBackEqual) {
    ConfigWithWidgets c;
    c.Config.Version = BVX_CONFIG_IMAGE_VERSION;
    TTestWidget* w = c.Widgets.AddWidget("Lamp", "Desk");
    w->Description = "Bright lamp";
    w->Hidden = true;
    w->ReadOnly = true;
    w->Attributes = "Color=Red";
    w->Weight = -12;
    TBVXMemoryStream s;
    w->SaveToStream(s, false);
    s.SetPosition(0);
    TTestWidget back(&c.Config);
    // Given stale dependencies on purpose, so that loading has to clear them together with the
    // mark.
    back.GetDependencies().Add(w);
    back.DependenciesBuilt = true;
    back.LoadFromStream(s);
    EXPECT_TRUE(back.Equals(*w));
    // Loading takes the name in the image for the stored name as well, although the writer never
    // set one.
    EXPECT_EQ(back.StoredName, "Lamp");
    EXPECT_TRUE(back.Loaded);
    EXPECT_TRUE(back.Hidden);
    EXPECT_TRUE(back.ReadOnly);
    EXPECT_EQ(back.RefName, "Desk");
    EXPECT_FALSE(back.HasDependencies());
    EXPECT_FALSE(back.DependenciesBuilt);
    // The image must be used up to its last byte. In a list the images follow one another without
    // separators, and a leftover would shift every item after it.
    EXPECT_EQ(s.Position(), s.Size());
}

TEST(ConfigObjectImages, AttributesAreReadFromVersion204On) {
    struct Case {
        int64_t version;
        bool withAttributes;
    };
    const Case kCases[] = {{20300, false}, {20400, true}, {20500, true}};
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.version);
        // The image as the given version wrote it: base image, [Attributes],
        // then the widget's own Weight and RefName.
        std::vector<uint8_t> b;
        PutInt(b, 9);
        PutString(b, "Lamp");
        PutString(b, "");
        b.push_back(0);
        b.push_back(0);
        // If the reader judged the version wrongly, it would take the text's length, 9, for the
        // weight 42, or the weight for a length. The checks on Weight, RefName and the remaining
        // bytes would all notice such a shift.
        if (k.withAttributes) PutString(b, "Color=Red");
        PutInt(b, 42);
        PutString(b, "Desk");
        TTestConfig config;
        // The image carries no version of its own; the reader asks the root, so the version must
        // be set before loading.
        config.Version = k.version;
        TTestWidget w(&config);
        TBVXMemoryStream s;
        Fill(s, b);
        w.LoadFromStream(s);
        EXPECT_EQ(w.Attributes, k.withAttributes ? "Color=Red" : "");
        EXPECT_EQ(w.Weight, 42);
        EXPECT_EQ(w.RefName, "Desk");
        EXPECT_EQ(s.Remaining(), 0);
    }
}

TEST(ConfigObjectImages, NewerVersionsAreRefused) {
    TTestConfig config;
    EXPECT_NO_THROW(config.CheckVersion(20500));
    // One above the highest version accepted. The configuration in this test has no name, which
    // leaves two blanks in a row in the expected message.
    const EBVXException e = CatchEngineError([&] { config.CheckVersion(20501); });
    EXPECT_EQ(e.ErrorCode, 100);
    EXPECT_EQ(e.ErrorMsg,
              "There is an error in the metadata for the configuration  (The object has been "
              "updated by a newer version of the engine)");
}

TEST(ConfigObjectImages, ListImagesSkipBuiltInItems) {
    ConfigWithWidgets c;
    // Marked after the addition. The image's count covers only the items that are written, so a
    // list of nothing but system items is a bare zero.
    c.Widgets.AddWidget("Builtin")->System = true;
    TBVXMemoryStream only;
    c.Widgets.SaveToStream(only, false);
    EXPECT_EQ(Bytes(only), (std::vector<uint8_t>{0, 0, 0, 0}));

    // The widget's RefName does not appear among the expected bytes below, as it is no part of the
    // structure image.
    c.Widgets.AddWidget("Stored")->Weight = 3;
    TBVXMemoryStream structure;
    c.Widgets.SaveToStream(structure, true);
    std::vector<uint8_t> want;
    PutInt(want, 1);
    PutString(want, "Stored");
    want.push_back(0);    // Hidden
    PutString(want, "");  // Attributes
    PutInt(want, 3);      // Weight
    EXPECT_EQ(Bytes(structure), want);
}

TEST(ConfigObjectImages, ReadingIntoAnEmptyListMakesTheItems) {
    ConfigWithWidgets c;
    c.Config.Version = BVX_CONFIG_IMAGE_VERSION;
    for (const char* n : {"A", "B", "C"}) c.Widgets.AddWidget(n);
    TBVXMemoryStream s;
    c.Widgets.SaveToStream(s, false);
    s.SetPosition(0);
    TTestWidgets back(&c.Config);
    back.LoadFromStream(s);
    ASSERT_EQ(back.Count, 3);
    // Reading counts as one change of the list, however many items it makes.
    EXPECT_EQ(back.ListChanges, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Widget(i)->Position, i);
        EXPECT_EQ(back.Widget(i)->Parent, &back);
        EXPECT_TRUE(back.Widget(i)->Loaded);
    }
    EXPECT_TRUE(back.Equals(c.Widgets));
}

TEST(ConfigObjectImages, MergeReadingKeepsIdentityAndFreesVanishedObjects) {
    ConfigWithWidgets writer;
    writer.Config.Version = BVX_CONFIG_IMAGE_VERSION;
    writer.Widgets.AddWidget("Builtin")->System = true;
    TTestWidget* a = writer.Widgets.AddWidget("A");
    TTestWidget* b = writer.Widgets.AddWidget("B");
    writer.Widgets.AddWidget("C");
    TBVXMemoryStream first;
    writer.Widgets.SaveToStream(first, false);

    ConfigWithWidgets reader;
    reader.Config.Version = BVX_CONFIG_IMAGE_VERSION;
    std::vector<std::string> removed;
    // Called for each object that a load removes; the names are collected in the order of the
    // calls.
    reader.Config.ObjectRemoved = [&](TBVXConfigObject* o) { removed.push_back(o->GetName()); };
    // The system item is missing from the image, yet the reader must keep it. It has to exist
    // there beforehand, because loading cannot bring it.
    reader.Widgets.AddWidget("Builtin")->System = true;
    TTestWidget* builtin = reader.Widgets.Widget(0);
    first.SetPosition(0);
    reader.Widgets.LoadFromStream(first);
    ASSERT_EQ(reader.Widgets.Count, 4);
    // These pointers are compared again after the second load, to see whether the objects were
    // updated in place or made anew.
    TTestWidget* readA = reader.Widgets.Widget(1);
    TTestWidget* readC = reader.Widgets.Widget(3);
    EXPECT_TRUE(removed.empty());

    // The writer renames A, drops B and adds D; C moves up.
    a->SetName("A2");
    a->Weight = 8;
    writer.Widgets.Extract(b);
    // Extract does not free the item, so the writer's side has to do it.
    delete b;
    writer.Widgets.AddWidget("D");
    TBVXMemoryStream second;
    writer.Widgets.SaveToStream(second, false);
    second.SetPosition(0);
    reader.Widgets.LoadFromStream(second);

    ASSERT_EQ(reader.Widgets.Count, 4);
    EXPECT_EQ(reader.Widgets.Widget(0), builtin);
    // The same object as before with new contents, so pointers held elsewhere in the engine stay
    // valid across a reload.
    EXPECT_EQ(reader.Widgets.Widget(1), readA);
    EXPECT_EQ(readA->Name, "A2");
    EXPECT_EQ(readA->StoredName, "A2");
    EXPECT_EQ(readA->Weight, 8);
    EXPECT_EQ(reader.Widgets.Widget(2), readC);
    EXPECT_EQ(reader.Widgets.Widget(3)->Name, "D");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reader.Widgets.Widget(i)->Position, i);
    // Only B has vanished; the renamed A and the moved C are not reported.
    EXPECT_EQ(removed, std::vector<std::string>{"B"});

    // An image of built-in items only frees every stored item.
    removed.clear();
    TBVXMemoryStream empty;
    empty.WriteInteger(0);
    empty.SetPosition(0);
    reader.Widgets.LoadFromStream(empty);
    ASSERT_EQ(reader.Widgets.Count, 1);
    EXPECT_EQ(reader.Widgets.Widget(0), builtin);
    // The items are removed from the end towards the front, which is why D comes first.
    EXPECT_EQ(removed, (std::vector<std::string>{"D", "C", "A2"}));
}

TEST(ConfigObjectImages, DamagedCountsAreRefused) {
    TTestConfig config;
    TTestShelf shelf(&config);
    shelf.Name = "Main";
    // A negative count, and a count far larger than the four bytes that follow it could fill. Both
    // are refused before anything is added to the list.
    for (int32_t count : {-1, 1000}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> b;
        PutInt(b, count);
        PutInt(b, 3);
        TBVXMemoryStream s;
        Fill(s, b);
        const EBVXException e = CatchEngineError([&] { shelf.Widgets.LoadFromStream(s); });
        EXPECT_EQ(e.ErrorCode, 100);
        EXPECT_EQ(shelf.Widgets.Count, 0);
    }
}

// Into S, rewound: the full image of a shelf's widgets, each given its ID as
// listed.
void WriteWidgetsImage(TTestConfig& Config,
                       const std::vector<std::pair<int32_t, std::string>>& Widgets,
                       TBVXMemoryStream& S) {
    TTestShelf writer(&Config);
    writer.Name = "Main";
    // The ID given by AddWidget is overwritten afterwards, because the normal way would not
    // produce the repeated IDs or the zeros that the cases need.
    for (const auto& [id, name] : Widgets) writer.Widgets.AddWidget(name)->ID = id;
    writer.Widgets.SaveToStream(S, false);
    S.SetPosition(0);
}

TEST(ConfigObjectImages, RepeatedIdsAreRefused) {
    TTestConfig config;
    config.Version = BVX_CONFIG_IMAGE_VERSION;
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, std::string>> image;
        const char* message;  // nullptr: the image is read
    };
    // The message names the first item that has the repeated ID: in the second case that is B at 4
    // and not D. An ID of 0 means none has been assigned yet and may occur more than once.
    const Case kCases[] = {
        {"two items of one ID",
         {{7, "A"}, {7, "B"}},
         "There is an error in the metadata for the widget A in the shelf Main (The ID 7 is "
         "repeated in the image)"},
        {"the repeat further on",
         {{3, "A"}, {4, "B"}, {5, "C"}, {4, "D"}},
         "There is an error in the metadata for the widget B in the shelf Main (The ID 4 is "
         "repeated in the image)"},
        {"IDs not yet assigned may repeat", {{0, "A"}, {0, "B"}}, nullptr},
        {"distinct IDs", {{3, "A"}, {9, "B"}}, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Into an empty list: all or nothing.
        TBVXMemoryStream image;
        WriteWidgetsImage(config, c.image, image);
        TTestShelf reader(&config);
        reader.Name = "Main";
        if (c.message == nullptr) {
            reader.Widgets.LoadFromStream(image);
            EXPECT_EQ(reader.Widgets.Count, static_cast<int32_t>(c.image.size()));
            EXPECT_NO_THROW(reader.Widgets.Validate());
            continue;
        }
        const EBVXException e = CatchEngineError([&] { reader.Widgets.LoadFromStream(image); });
        EXPECT_EQ(e.ErrorCode, 100);
        EXPECT_EQ(e.ErrorMsg, c.message);
        // Into an empty list nothing is kept, not even the items read before the repeat, and no
        // list change is counted.
        EXPECT_EQ(reader.Widgets.Count, 0);
        EXPECT_EQ(reader.Widgets.ListChanges, 0);

        // Merged into a filled list: the repeat is not kept.
        TTestShelf filled(&config);
        filled.Name = "Main";
        // Shares the ID of the image's first item, so the merge starts by reusing this object. It
        // must still be in place 0 after the error.
        filled.Widgets.AddWidget("Old")->ID = c.image[0].first;
        TTestWidget* stays = filled.Widgets.Widget(0);
        TBVXMemoryStream again;
        WriteWidgetsImage(config, c.image, again);
        const EBVXException m = CatchEngineError([&] { filled.Widgets.LoadFromStream(again); });
        EXPECT_EQ(m.ErrorCode, 100);
        EXPECT_EQ(m.ErrorMsg, c.message);
        EXPECT_EQ(filled.Widgets.Widget(0), stays);
        // A merge that fails partway may keep some of what it read, but the list has to stay
        // consistent: positions without gaps and no ID twice.
        std::set<int32_t> ids;
        for (int32_t i = 0; i < filled.Widgets.Count; ++i) {
            EXPECT_EQ(filled.Widgets.Widget(i)->Position, i);
            EXPECT_TRUE(ids.insert(filled.Widgets.Widget(i)->ID).second) << i;
        }
        EXPECT_EQ(static_cast<int32_t>(ids.size()), filled.Widgets.Count);
    }
}

TEST(ConfigObjectImages, ValidateReportsRepeatedIds) {
    TTestConfig config;
    TTestShelf shelf(&config);
    shelf.Name = "Main";
    TTestWidget* a = shelf.Widgets.AddWidget("A");
    TTestWidget* b = shelf.Widgets.AddWidget("B");
    TTestWidget* c = shelf.Widgets.AddWidget("C");
    EXPECT_NO_THROW(shelf.Widgets.Validate());
    // Validate names the later of the two items and mentions the earlier one, the other way round
    // from the error on reading.
    c->ID = a->ID;
    const EBVXException e = CatchEngineError([&] { shelf.Widgets.Validate(); });
    EXPECT_EQ(e.ErrorCode, 100);
    EXPECT_EQ(e.ErrorMsg,
              "There is an error in the metadata for the widget C in the shelf Main "
              "(The ID " +
                  std::to_string(a->ID) + " is also the ID of the widget A)");
    // Items without an ID, and Internal items with their local IDs, do not count.
    a->ID = 0;
    c->ID = 0;
    EXPECT_NO_THROW(shelf.Widgets.Validate());
    // Internal items number themselves within their list, so the same number on an ordinary item
    // is no conflict.
    c->Internal = true;
    c->ID = b->ID;
    EXPECT_NO_THROW(shelf.Widgets.Validate());
}

TEST(ConfigObjectImages, StructureChecksumFollowsStructureOnly) {
    TTestConfig config;
    TTestWidget w(&config);
    w.Name = "Lamp";
    w.Weight = 4;
    TBVXMemoryStream s;
    w.SaveToStream(s, true);
    // The checksum is the CRC32 of the structure image, so exactly the fields written there can
    // change it.
    EXPECT_EQ(w.GetStructureChecksum(), static_cast<int32_t>(s.ComputeCRC32(0)));
    const int32_t base = w.GetStructureChecksum();

    w.ID = 99;
    w.Description = "other";
    w.ReadOnly = true;
    w.RefName = "Desk";
    EXPECT_EQ(w.GetStructureChecksum(), base) << "not part of the structure";
    w.Hidden = true;
    EXPECT_NE(w.GetStructureChecksum(), base);
    w.Hidden = false;
    // The checksum works on the bytes of the name, so here a change of case counts although Equals
    // ignores it.
    w.Name = "LAMP";
    EXPECT_NE(w.GetStructureChecksum(), base);
    // The name is put back first, so that the last difference can come from the weight alone.
    w.Name = "Lamp";
    w.Weight = 5;
    EXPECT_NE(w.GetStructureChecksum(), base);
}

// ---------------------------------------------------------------------------
// Dependencies

TEST(ConfigObjectDependencies, DropRenameAndStillReferenced) {
    TTestConfig config;
    TTestShelf shelf(&config);
    shelf.Name = "Main";
    TTestWidget* target = shelf.Widgets.AddWidget("Target");
    // Refers to Target in lower case; references are matched without regard to case.
    TTestWidget* low = shelf.Widgets.AddWidget("Low", "target");
    shelf.Widgets.AddWidget("High", "Target");
    shelf.Widgets.AddWidget("Other", "Nothing");
    // The list order puts High before Low; the referrer named is the one with
    // the lower ID.
    shelf.Widgets.Sort([](TBVXConfigObject* A, TBVXConfigObject* B) {
        return A->ID == B->ID ? 0 : (A->ID > B->ID ? -1 : 1);
    });
    // Sorted by falling ID the list is Other, High, Low, Target. A search that simply stopped at
    // the first referrer would name High.
    ASSERT_EQ(shelf.Widgets.Widget(2), low);

    const EBVXException e = CatchEngineError([&] { target->CheckNotReferenced("dropped"); });
    EXPECT_EQ(e.ErrorCode, 201);
    EXPECT_EQ(e.ErrorMsg,
              "The widget Target in the shelf Main cannot be dropped because it is still "
              "referenced by the widget Low in the shelf Main");
    // The check has collected the referrers and leaves them in place, Low and High but not Other.
    // Later changes to references therefore need a reset before the next check.
    EXPECT_TRUE(target->DependenciesBuilt);
    EXPECT_EQ(target->GetDependencies().Count, 2);

    // Renaming: referrers follow while the object still has its old name.
    target->RenameReferences("Goal");
    target->SetName("Goal");
    EXPECT_EQ(low->RefName, "Goal");
    EXPECT_EQ(static_cast<TTestWidget*>(shelf.Widgets.FindByName("High", true))->RefName, "Goal");

    // Dropping: after the references are dropped nothing refers any more.
    target->DropReferences();
    EXPECT_FALSE(target->DependenciesBuilt);
    EXPECT_NO_THROW(target->CheckNotReferenced("dropped"));
    EXPECT_FALSE(target->HasDependencies());
    EXPECT_EQ(low->RefName, "");

    // The re-entrancy guard stops a walk already in progress.
    low->RefName = "Goal";
    target->ResetDependencies();
    // While this mark is set, collecting and renaming both return without doing anything. Objects
    // that refer to each other in a circle would otherwise keep calling one another.
    target->Collecting = true;
    target->BuildDependencies();
    EXPECT_FALSE(target->DependenciesBuilt);
    target->RenameReferences("X");
    EXPECT_EQ(low->RefName, "Goal");
    target->Collecting = false;
    // Resetting the list reaches its items, so the target collects again and finds Low once more.
    shelf.Widgets.ResetDependencies();
    EXPECT_EQ(CatchEngineError([&] { target->CheckNotReferenced("renamed"); }).ErrorCode, 201);
}

TEST(ConfigObjectDependencies, StillReferencedMessageForms) {
    TTestConfig config;
    TTestShelf left(&config), right(&config);
    left.Name = "Left";
    right.Name = "Right";
    TTestWidget* inLeft = left.Widgets.AddWidget("A");
    TTestWidget* inRight = right.Widgets.AddWidget("B");
    // Widgets outside any list have no parent to name. The four cases pair listed and loose
    // objects on either side, and each side adds its shelf only when it has one.
    TTestWidget loose1(&config), loose2(&config);
    loose1.Name = "C";
    loose2.Name = "D";
    struct Case {
        TBVXConfigObject* object;
        TBVXConfigObject* referrer;
        const char* message;
    };
    const Case kCases[] = {
        {inLeft, inRight,
         "The widget A in the shelf Left cannot be altered because it is still referenced by the "
         "widget B in the shelf Right"},
        {&loose1, inRight,
         "The widget C cannot be altered because it is still referenced by the widget B in the "
         "shelf Right"},
        {inLeft, &loose2,
         "The widget A in the shelf Left cannot be altered because it is still referenced by the "
         "widget D"},
        {&loose1, &loose2,
         "The widget C cannot be altered because it is still referenced by the widget D"},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.message);
        const EBVXException e =
            CatchEngineError([&] { k.object->RaiseStillReferenced(*k.referrer, "altered"); });
        EXPECT_EQ(e.ErrorCode, 201);
        EXPECT_EQ(e.ErrorMsg, k.message);
    }
}

TEST(ConfigObjectDependencies, SelectedListsReportTheirOwner) {
    TTestConfig config;
    TTestWidget owner(&config), target(&config), stranger(&config);
    owner.ID = 10;
    target.ID = 20;
    stranger.ID = 30;
    TBVXSelectedConfigObjects uses(&config);
    // The list reports this object as the referrer, since the list itself is just a part of it.
    uses.Parent = &owner;
    uses.Add(&target);
    uses.Add(&target);
    uses.ReportReferenceTo(stranger);
    EXPECT_FALSE(stranger.HasDependencies());
    uses.ReportReferenceTo(target);
    // One report for each matching entry; the repeated target is not reduced to a single one.
    ASSERT_EQ(target.GetDependencies().Count, 2);
    EXPECT_EQ(target.GetDependencies().Items[0], &owner);

    uses.RenameReferenceTo(target, "x");
    uses.DropReferenceTo(target);
    EXPECT_EQ(uses.Count, 2) << "renames and drops leave a selection alone";

    TBVXConfigObject low(&config);
    // Lies between the target's old ID 20 and its new ID 40. Before the change the order is
    // target, target, low; afterwards low has to come first.
    low.ID = 25;
    uses.Add(&low);
    uses.ChangeReferenceID(target, 40);
    EXPECT_EQ(target.ID, 40);
    EXPECT_EQ(uses.Items[0], &low) << "re-sorted by ID";
}

TEST(ConfigObjectDependencies, MemorySizeAndObjectCount) {
    TTestConfig config;
    TTestShelf shelf(&config);
    TTestWidget* w = shelf.Widgets.AddWidget("Lamp");
    const int32_t before = w->GetMemorySize();
    w->Description = "0123456789";
    // Ten characters of description add exactly ten bytes, so the size follows the contents and
    // not just the class.
    EXPECT_EQ(w->GetMemorySize(), before + 10);
    EXPECT_GE(shelf.Widgets.GetMemorySize(), w->GetMemorySize());
    shelf.Widgets.AddWidget("Desk");
    EXPECT_EQ(w->GetObjectCount(), 1);
    EXPECT_EQ(shelf.Widgets.GetObjectCount(), 1 + 2 + 2);
    TBVXSelectedConfigObjects refs(&config);
    refs.Add(w);
    // References are not counted as objects, just as they are neither written nor freed by such a
    // list.
    EXPECT_EQ(refs.GetObjectCount(), 1);
}

// ---------------------------------------------------------------------------
// Lockable objects

TEST(LockableConfigObjects, RetrySettingsAndStateBits) {
    struct Case {
        uint8_t kind;
        int32_t retries, wait;
        uint8_t bit;
    };
    // Kinds 1 to 5 each have one bit, doubling from 1 to 16; 0 and 6 lie outside the range and get
    // neither a bit nor any retries.
    const Case kCases[] = {{0, 0, 0, 0},     {1, 256, 3, 1},    {2, 256, 3, 2}, {3, 32768, 3, 4},
                           {4, 32768, 3, 8}, {5, 32768, 3, 16}, {6, 0, 0, 0}};
    TBVXLockableConfigObject o(nullptr);
    for (const Case& k : kCases) {
        SCOPED_TRACE(static_cast<int>(k.kind));
        EXPECT_EQ(o.LockRetryCount(k.kind), k.retries);
        EXPECT_EQ(o.LockRetryWait(k.kind), k.wait);
        EXPECT_EQ(o.LockOffset(k.kind), 0);
        EXPECT_EQ(o.LockLength(k.kind), 0);
        // 0x80 belongs to none of the kinds and must survive both calls: for kind 3 the state goes
        // to 0x84 and back to 0x80.
        o.LockState = 0x80;
        o.SetLockState(k.kind);
        EXPECT_EQ(o.LockState, 0x80 | k.bit);
        EXPECT_EQ(o.HoldsLock(k.kind), k.bit != 0);
        o.ClearLockState(k.kind);
        EXPECT_EQ(o.LockState, 0x80);
    }
    o.IncLockCount();
    o.DecLockCount();
    // One decrement more than there were increments; the count stops at 0 and does not turn
    // negative.
    o.DecLockCount();
    EXPECT_EQ(o.LockCount, 0);
}

TEST(LockableConfigObjects, LockRegionsOfTheConfigurationAndTheLog) {
    struct Case {
        uint8_t kind;
        int64_t configOffset, configLength, logOffset, logLength;
    };
    // Read and write locks share one region of 4096 bytes, and the transaction lock is the single
    // byte before it. The configuration's regions end at 4097 + 4096 - 1 = 8192 and the log's
    // begin at 8193, so the two do not overlap. Shared and exclusive locks have no region here.
    const Case kCases[] = {{1, 0, 0, 0, 0},
                           {2, 0, 0, 0, 0},
                           {3, 4097, 4096, 8194, 4096},
                           {4, 4097, 4096, 8194, 4096},
                           {5, 4096, 1, 8193, 1},
                           {0, 0, 0, 0, 0}};
    TTestConfig config;
    TBVXLog log(&config);
    for (const Case& k : kCases) {
        SCOPED_TRACE(static_cast<int>(k.kind));
        EXPECT_EQ(config.LockOffset(k.kind), k.configOffset);
        EXPECT_EQ(config.LockLength(k.kind), k.configLength);
        EXPECT_EQ(log.LockOffset(k.kind), k.logOffset);
        EXPECT_EQ(log.LockLength(k.kind), k.logLength);
    }
}

TEST(LockableConfigObjects, LockErrorsNameObjectParentAndKind) {
    TTestConfig config;
    config.Name = "BVXConfig";
    TTestShelf shelf(&config);
    shelf.Name = "Main";
    TTestWidget* w = shelf.Widgets.AddWidget("Lamp");
    TBVXLog log(&config);
    log.Name = "Events";
    struct Case {
        TBVXLockableConfigObject* object;
        bool lock;
        uint8_t kind;
        int32_t code;
        const char* message;
    };
    // Kinds 1 to 5 read as shared, exclusive, read, write and transaction access. Failing to lock
    // is error 300, failing to unlock 301. The log and the configuration appear without a parent
    // in the message.
    const Case kCases[] = {
        {w, true, 2, 300, "Cannot lock the widget Lamp in the shelf Main for exclusive access"},
        {w, false, 1, 301, "Cannot unlock the widget Lamp in the shelf Main for shared access"},
        {&log, true, 5, 300, "Cannot lock the log Events for transaction access"},
        {&log, false, 4, 301, "Cannot unlock the log Events for write access"},
        {&config, true, 3, 300, "Cannot lock the configuration BVXConfig for read access"},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.message);
        const EBVXException e = CatchEngineError([&] {
            if (k.lock)
                k.object->RaiseCannotLock(k.kind);
            else
                k.object->RaiseCannotUnlock(k.kind);
        });
        EXPECT_EQ(e.ErrorCode, k.code);
        EXPECT_EQ(e.ErrorMsg, k.message);
    }
}

// ---------------------------------------------------------------------------
// Class references

TEST(ConfigObjectClasses, VirtualConstructorsAndClassLevelNames) {
    TTestConfig config;
    // The object is made through the class reference alone, as code does that knows the item class
    // only at run time. Root, position and type name show that the log's own constructor ran.
    std::unique_ptr<TBVXConfigObject> o = TBVXLog::ClassType().Create(&config);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Root, &config);
    EXPECT_EQ(o->Position, -1);
    EXPECT_EQ(o->GetTypeName(), "log");
    EXPECT_TRUE(TBVXLog::ClassType().InheritsFrom(&TBVXLockableConfigObject::ClassType()));
    EXPECT_TRUE(TBVXDependencies::ClassType().InheritsFrom(&TBVXConfigObject::ClassType()));
    // The relation holds in one direction only: a base class does not inherit from its descendant.
    EXPECT_FALSE(TBVXConfigObject::ClassType().InheritsFrom(&TBVXLog::ClassType()));

    std::unique_ptr<TBVXConfigObject> refs = TBVXSelectedConfigObjects::ClassType().Create(&config);
    // Created through its class reference, the list must still come out as one that does not own
    // its items; otherwise it would free objects that belong to other lists.
    EXPECT_FALSE(static_cast<TBVXConfigObjects&>(*refs).FOwnsObjects);
    EXPECT_FALSE(refs->HasName());
    EXPECT_EQ(TBVXDependencies::ClassType().GetSystemTableName(), "Dependencies");
    EXPECT_EQ(TBVXConfigObjects::ClassType().GetSystemTableName(), "");
    EXPECT_EQ(TBVXSelectedConfigObjects::ClassType().GetSystemTableName(), "");

    TBVXConfigObjects plain(&config);
    // A list class has to name the class of its items before NewItem can work. The base list names
    // none and raises a platform exception instead of returning null.
    EXPECT_THROW(plain.NewItem(), platform::Exception) << "the base list has no item class";
}

}  // namespace
}  // namespace configobjects_test
}  // namespace dbengine
