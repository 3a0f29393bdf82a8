// Persistent objects, components (ownership, names, notifications, loading)
// and collections.
#include "platform/system/classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace classes_test {
namespace {

// A notification as a probe received it. The subject's name is taken while
// the subject still exists, so that a notification about a component being
// freed can be checked without looking at the freed component's address.
struct Event {
    const TComponent* receiver;
    const TComponent* subject;
    TOperation operation;
    std::string subjectName;
};

// Test component that writes what it is told into a log and its destruction into a counter, both
// owned by the test. Either pointer may be null, which switches that record off. What they point
// to must outlive the probe, because the destructor still writes the counter.
class Probe : public TComponent {
  public:
    Probe(TComponent* owner, std::vector<Event>* log, int* freed = nullptr)
        : TComponent(owner), FLog(log), FFreed(freed) {}
    ~Probe() override {
        if (FFreed) ++*FFreed;
    }
    int LoadedCalls = 0;

  protected:
    // The base class handles the notification first and the log entry follows. The name is copied
    // here because a removed subject may be gone by the time the test reads the log.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (FLog) FLog->push_back({this, component, operation, component->Name()});
    }
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
    }

  private:
    std::vector<Event>* FLog;
    int* FFreed;
};

class Item : public TCollectionItem {
  public:
    using TCollectionItem::TCollectionItem;
    std::string ClassName() const override { return "Item"; }
    // Only another Item supplies a Value. Any other source, null included, fails the cast and goes
    // to the inherited Assign.
    void Assign(const TPersistent* source) override {
        if (auto* i = dynamic_cast<const Item*>(source)) {
            Value = i->Value;
            return;
        }
        TCollectionItem::Assign(source);
    }
    int Value = 0;
};

// The static local is built on the first call, so every collection in these tests shares one class
// reference. Its factory makes an Item from the TCollection pointer it is given.
const TCollectionItemClass& ItemClass() {
    static const TCollectionItemClass ref("Item", nullptr,
                                          MakeFactory<Item, TCollectionItem, TCollection*>());
    return ref;
}

}  // namespace

TEST(Persistent, AssignWithoutKnownSourceRaises) {
    TPersistent a, b;
    try {
        a.Assign(&b);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TPersistent to a TPersistent");
    }
    // A null source takes the same error path as a source of an unsupported type.
    EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

TEST(Component, OwnerFreesOwnedComponentsAndNotifies) {
    std::vector<Event> log;
    int freed = 0;
    auto* owner = new Probe(nullptr, &log);
    auto* first = new Probe(owner, &log, &freed);
    first->SetName("First");
    auto* second = new Probe(owner, &log, &freed);
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(second->ComponentIndex(), 1);
    // Inserting the second told the owner and the first.
    int insertNotes = 0;
    for (const Event& e : log)
        if (e.subject == second && e.operation == TOperation::opInsert) ++insertNotes;
    EXPECT_EQ(insertNotes, 2);  // the owner and the first; the new one is still being built
    // Dropping the insertion entries leaves only what the coming delete reports.
    log.clear();
    delete first;  // an early free leaves the owner
    EXPECT_EQ(owner->ComponentCount(), 1);
    bool ownerTold = false;
    for (const Event& e : log)
        if (e.receiver == owner && e.subjectName == "First" && e.operation == TOperation::opRemove)
            ownerTold = true;
    EXPECT_TRUE(ownerTold);
    // One count comes from the explicit delete of first and one from the owner freeing second. A
    // total of 1 would mean that second leaked.
    delete owner;
    EXPECT_EQ(freed, 2);
}

TEST(Component, NamesAreIdentifiersUniqueWithinOwner) {
    TComponent owner(nullptr);
    // Neither component is deleted here; the owner on the stack frees both when the test ends.
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("Session1");
    EXPECT_EQ(owner.FindComponent("SESSION1"), a);
    // The duplicate check ignores case just as the lookup does, so "session1" collides with
    // "Session1".
    EXPECT_THROW(b->SetName("session1"), Exception);
    EXPECT_THROW(b->SetName("1abc"), Exception);
    b->SetName("_b2");
    EXPECT_EQ(b->Name(), "_b2");
    // An empty name is accepted and clears the old one, but searching for an empty name finds
    // nothing, even though b now has one.
    b->SetName("");
    EXPECT_EQ(owner.FindComponent(""), nullptr);
}

TEST(Component, FreeNotificationReachesPartnersOutsideTheOwner) {
    std::vector<Event> log;
    Probe watcher(nullptr, &log);
    auto* watched = new Probe(nullptr, nullptr);
    watched->SetName("Watched");
    // Neither probe has an owner, so this registration is the only link between them. The single
    // entry expected below also shows that registering logs nothing.
    watcher.FreeNotification(watched);
    delete watched;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].subjectName, "Watched");
    EXPECT_EQ(log[0].operation, TOperation::opRemove);
    // A partner that withdrew, or was freed first, is not told.
    auto* other = new Probe(nullptr, &log);
    {
        Probe shortLived(nullptr, nullptr);
        other->FreeNotification(&shortLived);
        // The link is made from both sides, so the end of the block must undo both before other is
        // deleted.
        shortLived.FreeNotification(other);
    }
    // Freeing shortLived may have told other, so the log is emptied to leave only what deleting
    // other causes.
    log.clear();
    delete other;
    EXPECT_TRUE(log.empty());
}

TEST(Component, LoadingStateAndLoaded) {
    Probe p(nullptr, nullptr);
    p.BeginLoad();
    EXPECT_TRUE(p.ComponentState().Contains(TComponentStateItem::csLoading));
    EXPECT_TRUE(p.ComponentState().Contains(TComponentStateItem::csReading));
    // EndLoad clears both state flags and calls Loaded exactly once.
    p.EndLoad();
    EXPECT_EQ(p.LoadedCalls, 1);
    EXPECT_TRUE(p.ComponentState().Empty());
}

TEST(Collection, AddInsertMoveDeleteAndAssign) {
    TCollection c(ItemClass());
    auto* a = static_cast<Item*>(c.Add());
    auto* b = static_cast<Item*>(c.Add());
    auto* z = static_cast<Item*>(c.Insert(0));
    a->Value = 1;
    b->Value = 2;
    z->Value = 0;
    EXPECT_EQ(z->Index(), 0);
    // IDs follow the order of creation and not the position: a, b and z get 0, 1 and 2, although z
    // was inserted at the front.
    EXPECT_EQ(b->ID(), 1);
    EXPECT_EQ(c.FindItemID(2), z);
    // The order changes from z, a, b to a, b, z, so the copied values below read 1, 2, 0.
    z->SetIndex(2);
    EXPECT_EQ(c.Items(2), z);
    TCollection copy(ItemClass());
    copy.Assign(&c);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(static_cast<Item*>(copy.Items(0))->Value, 1);
    EXPECT_EQ(static_cast<Item*>(copy.Items(2))->Value, 0);
    c.Delete(0);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_THROW(c.Items(5), Exception);
}

}  // namespace classes_test
