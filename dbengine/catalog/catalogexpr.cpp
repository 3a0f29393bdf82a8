// Catalog expressions: their owner, catalog links and descriptions.
#include "dbengine/catalog/catalogexpr.h"

#include "dbengine/catalog/configobjects.h"

namespace dbengine {

const TBVXCatalogExpr::ClassRef& TBVXCatalogExpr::ClassType() {
    static const ClassRef ref(
        "TBVXCatalogExpr", nullptr,
        platform::MakeFactory<TBVXCatalogExpr, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXCatalogExpr::TBVXCatalogExpr(TBVXConfigObject* AOwner) : Owner(AOwner) {}

void TBVXCatalogExpr::GetDescription(std::string& Text) {
    Text = "expression";
}

void TBVXCatalogExpr::Invalidate() {
    TBVXCompiledExpr::Invalidate();
    if (Owner) Owner->Changed(true);
}

void TBVXCatalogExpr::SetCatalog(TBVXCatalog* Catalog) {
    HomeCatalog = Catalog;
    CurrentCatalog = Catalog;
}

void TBVXCatalogExpr::ResetCatalog() {
    CurrentCatalog = HomeCatalog;
}

const TBVXCatalogExpr::ClassRef& TBVXCatalogStatement::ClassType() {
    static const ClassRef ref(
        "TBVXCatalogStatement", &TBVXCatalogExpr::ClassType(),
        platform::MakeFactory<TBVXCatalogStatement, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXCatalogStatement::TBVXCatalogStatement(TBVXConfigObject* AOwner) : TBVXCatalogExpr(AOwner) {}

void TBVXCatalogStatement::GetDescription(std::string& Text) {
    Text = "statement";
}

const TBVXCatalogExpr::ClassRef& TBVXCatalogRoutine::ClassType() {
    static const ClassRef ref(
        "TBVXCatalogRoutine", &TBVXCatalogStatement::ClassType(),
        platform::MakeFactory<TBVXCatalogRoutine, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXCatalogRoutine::TBVXCatalogRoutine(TBVXConfigObject* AOwner) : TBVXCatalogStatement(AOwner) {}

void TBVXCatalogRoutine::GetDescription(std::string& Text) {
    Text = "routine";
}

const TBVXCatalogExpr::ClassRef& TBVXConfigRoutine::ClassType() {
    static const ClassRef ref(
        "TBVXConfigRoutine", &TBVXCatalogRoutine::ClassType(),
        platform::MakeFactory<TBVXConfigRoutine, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXConfigRoutine::TBVXConfigRoutine(TBVXConfigObject* AOwner) : TBVXCatalogRoutine(AOwner) {}

const TBVXCatalogExpr::ClassRef& TBVXJobRoutine::ClassType() {
    static const ClassRef ref(
        "TBVXJobRoutine", &TBVXConfigRoutine::ClassType(),
        platform::MakeFactory<TBVXJobRoutine, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXJobRoutine::TBVXJobRoutine(TBVXConfigObject* AOwner) : TBVXConfigRoutine(AOwner) {}

void TBVXJobRoutine::GetDescription(std::string& Text) {
    Text = "job";
}

}  // namespace dbengine
