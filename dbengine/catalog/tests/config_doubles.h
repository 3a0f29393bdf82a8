// Test doubles of the catalog tests: a configuration root that can be made on
// its own, a lockable "widget" that refers to another widget by name, its
// list, and a "shelf" object that owns a list of widgets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/tests/test_support.h"
#include "tests/support/dbengine_catalog_doubles.h"

namespace dbengine::testing {

// Gives every database that the configuration's references reach an empty
// catalog of its own, as a session opens a database's catalog when its
// references are read or updated. Declared after the configuration, so that
// the catalogs go first.
class TCatalogsOnDemand {
  public:
    explicit TCatalogsOnDemand(TBVXConfig& AConfig) : Config(AConfig) {
        auto open = [this](TBVXDatabaseContainer* Database) { Open(*Database); };
        Config.CatalogReadStarting = open;
        Config.CatalogUpdateStarting = open;
    }
    TCatalogsOnDemand(const TCatalogsOnDemand&) = delete;
    TCatalogsOnDemand& operator=(const TCatalogsOnDemand&) = delete;

    void Open(TBVXDatabaseContainer& Database) {
        if (Database.Catalog) return;
        Catalogs.push_back(std::make_unique<TTestCatalog>(&Config));
        Database.Catalog = Catalogs.back().get();
    }

    TBVXConfig& Config;
    // The entries keep pointing at their catalogs until the configuration
    // goes; nothing reads them then.
    std::vector<std::unique_ptr<TBVXCatalog>> Catalogs;
};

// A configuration root whose ID counter starts again from 2 after the
// built-in objects, so that the objects a test adds get IDs from 3 up; its
// databases' catalogs open on demand.
class TTestConfig : public TBVXConfig {
  public:
    TTestConfig() {
        LastID = 2;
        Modified = false;
    }
    TCatalogsOnDemand Catalogs{*this};
};

// A lockable object with attributes and one field of its own (Weight), which
// refers to another widget by name (RefName), as privileges name users.
class TTestWidget : public TBVXLockableConfigObject {
  public:
    explicit TTestWidget(TBVXConfig* ARoot) : TBVXLockableConfigObject(ARoot) {}

    int32_t Weight = 0;
    std::string RefName;
    // Raised by IDChanging when set.
    bool RefuseIDChange = false;

    std::string GetTypeName() const override { return "widget"; }
    bool HasAttributes() const override { return true; }

    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override {
        TBVXLockableConfigObject::SaveToStream(Stream, StructureOnly);
        Stream.WriteInteger(Weight);
        if (!StructureOnly) Stream.WriteString(RefName);
    }
    void LoadFromStream(TBVXMemoryStream& Stream) override {
        TBVXLockableConfigObject::LoadFromStream(Stream);
        Weight = Stream.ReadInteger();
        Stream.ReadString(RefName);
    }
    void Assign(const TBVXConfigObject& Source) override {
        TBVXLockableConfigObject::Assign(Source);
        if (const auto* w = dynamic_cast<const TTestWidget*>(&Source)) {
            Weight = w->Weight;
            RefName = w->RefName;
        }
    }
    bool Equals(const TBVXConfigObject& Other) const override {
        const auto* w = dynamic_cast<const TTestWidget*>(&Other);
        return w && TBVXLockableConfigObject::Equals(Other) && Weight == w->Weight &&
               RefName == w->RefName;
    }

    bool RefersTo(const TBVXConfigObject& Target) const {
        return !RefName.empty() && SameTextCI(RefName, Target.GetName());
    }
    // The widgets of the same list may refer to this one.
    void CollectDependencies() override {
        if (auto* list = dynamic_cast<TBVXConfigObjects*>(Parent)) list->ReportReferenceTo(*this);
    }
    void BroadcastRename(const std::string& NewName) override {
        if (auto* list = dynamic_cast<TBVXConfigObjects*>(Parent))
            list->RenameReferenceTo(*this, NewName);
    }
    void BroadcastDrop() override {
        if (auto* list = dynamic_cast<TBVXConfigObjects*>(Parent)) list->DropReferenceTo(*this);
    }
    void ReportReferenceTo(TBVXConfigObject& Target) override {
        if (&Target != this && RefersTo(Target)) Target.GetDependencies().Add(this);
    }
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override {
        if (&Target == this || !RefersTo(Target)) return;
        RefName = NewName;
        Changed(true);
    }
    void DropReferenceTo(TBVXConfigObject& Target) override {
        if (&Target == this || !RefersTo(Target)) return;
        RefName.clear();
        Changed(true);
    }
    void IDChanging(int32_t NewID) override {
        if (RefuseIDChange) RaiseMetadataError("refused ID " + std::to_string(NewID), 0, 0);
    }
};

// The list of widgets, with an adjustable maximum and a count of its
// membership changes.
class TTestWidgets : public TBVXConfigObjects {
  public:
    explicit TTestWidgets(TBVXConfig* ARoot, int32_t AMaxCount = 2147483647)
        : TBVXConfigObjects(ARoot), Max(AMaxCount) {}

    int32_t Max;              // the MaxCount answer
    int32_t ListChanges = 0;  // ListChanged calls

    std::string GetTypeName() const override { return "widget"; }
    int32_t MaxCount() const override { return Max; }
    void ListChanged() override { ++ListChanges; }
    std::unique_ptr<TBVXConfigObject> CreateItem() override {
        return std::make_unique<TTestWidget>(Root);
    }

    TTestWidget* Widget(int32_t Index) const {
        return static_cast<TTestWidget*>(Items[static_cast<size_t>(Index)]);
    }
    // A new widget with the given name added to the list.
    TTestWidget* AddWidget(const std::string& AName, const std::string& RefName = "") {
        std::unique_ptr<TBVXConfigObject> made = NewItem();
        auto* w = static_cast<TTestWidget*>(made.get());
        w->Name = AName;
        w->RefName = RefName;
        Add(w);
        made.release();
        return w;
    }
};

// An object owning a list of widgets, so that messages about the widgets name
// "the shelf <name>".
class TTestShelf : public TBVXLockableConfigObject {
  public:
    explicit TTestShelf(TBVXConfig* ARoot, int32_t AMaxCount = 2147483647)
        : TBVXLockableConfigObject(ARoot), Widgets(ARoot, AMaxCount) {
        Widgets.Parent = this;
    }

    TTestWidgets Widgets;

    std::string GetTypeName() const override { return "shelf"; }
};

// The names of a list's items, in list order.
inline std::vector<std::string> Names(const TBVXConfigObjects& L) {
    std::vector<std::string> out;
    for (const TBVXConfigObject* item : L.Items) out.push_back(item->GetName());
    return out;
}

}  // namespace dbengine::testing
