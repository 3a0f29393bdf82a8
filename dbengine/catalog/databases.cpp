// Database entries of the configuration.
#include "dbengine/catalog/databases.h"

#include "dbengine/foundation/collations.h"

namespace dbengine {

const TBVXConfigObject::ClassRef& TBVXDatabaseContainer::ClassType() {
    static const ClassRef ref(
        "TBVXDatabaseContainer", &TBVXLockableConfigObject::ClassType(),
        platform::MakeFactory<TBVXDatabaseContainer, TBVXConfigObject, TBVXConfig*>());
    return ref;
}

TBVXDatabaseContainer::TBVXDatabaseContainer(TBVXConfig* ARoot) : TBVXLockableConfigObject(ARoot) {}

std::string TBVXDatabaseContainer::GetTypeName() const {
    return "database";
}

void TBVXDatabaseContainer::SetPath(const std::string& Value) {
    if (SameTextCI(Path, Value)) return;
    Path = Value;
    Changed(true);
}

void TBVXDatabaseContainer::SetInMemory(bool Value) {
    if (InMemory == Value) return;
    InMemory = Value;
    Changed(true);
}

}  // namespace dbengine
