// Fuzzing forms that hold the engine's session, database, dataset, query
// and table components (a query's SQL text read from the form goes through
// the parameter scan; a table reads the field and index definitions the form
// keeps for it and opens what its names give): any bytes read into a form are refused
// with the platform's errors (the components' own among them), the names the stream gives keep each
// session's database names unique, and the form, with whatever it connected while loading, is freed
// without a crash. The engine keeps its configuration in memory, so nothing reaches the disk.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/dbdataset.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/access/sessioncomponent.h"
#include "platform/data/dberrors.h"
#include "platform/data/fields.h"
#include "platform/system/filer.h"
#include "platform/system/sysutils.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// A bound dataset over the table its Filter text names.
class TFuzzTable : public dbengine::TBVXDBDataSet {
  public:
    using dbengine::TBVXDBDataSet::TBVXDBDataSet;
    ~TFuzzTable() override {
        try {
            Close();
        } catch (...) {
        }
    }
    std::string ClassName() const override { return "TFuzzTable"; }

  protected:
    std::unique_ptr<dbengine::TBVXCursor> CreateHandle() override {
        return Database()->DatabaseManager()->OpenTable("", Filter(), false, true);
    }
};

const platform::TComponentClass& TableClass() {
    static const platform::TComponentClass kClass(
        "TFuzzTable", nullptr,
        platform::MakeFactory<TFuzzTable, platform::TComponent, platform::TComponent*>());
    return kClass;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool kStarted = [] {
        dbengine::StartupBVXComponents();
        dbengine::Engine()->SetConfigMemory(true);
        platform::RegisterFieldClasses();
        platform::RegisterClass(TableClass());
        return true;
    }();
    (void)kStarted;
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    platform::TStringStream S(Bytes);
    {
        platform::TComponent Form(nullptr);
        try {
            platform::TReader(S).ReadRootComponent(&Form);
        } catch (const platform::Exception&) {
        }
        Check(S.Position() <= static_cast<int64_t>(Bytes.size()));
        for (int32_t i = 0; i < Form.ComponentCount(); ++i) {
            // What a query read from the form tells a provider comes from its
            // text alone.
            if (auto* Query = dynamic_cast<dbengine::TBVXQuery*>(Form.Components(i))) {
                (void)Query->PSGetTableName();
                (void)Query->PSGetDefaultOrder();
            }
            auto* Session = dynamic_cast<dbengine::TBVXSession*>(Form.Components(i));
            if (!Session) continue;
            for (int32_t a = 0; a < Session->Databases.Count(); ++a)
                for (int32_t b = a + 1; b < Session->Databases.Count(); ++b) {
                    const std::string& A = Session->Databases.Items(a)->DatabaseName();
                    Check(A.empty() ||
                          !platform::SameText(A, Session->Databases.Items(b)->DatabaseName()));
                }
        }
    }
    // What the form connected went with it; the default session is left
    // as the start-up made it.
    try {
        dbengine::Engine()->SetActive(false);
    } catch (const platform::Exception&) {
    }
    return 0;
}
