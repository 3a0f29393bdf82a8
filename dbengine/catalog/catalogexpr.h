// The compiled SQL held by catalog and configuration objects, down to the
// body of a job: text, image and copying. Binding names to a catalog comes
// with the catalog itself.
#pragma once

#include <string>

#include "dbengine/sql/compiledexpr.h"
#include "platform/system/classref.h"

namespace dbengine {

class TBVXCatalog;
class TBVXConfigObject;

// TBVXCatalogExpr: a compiled expression that belongs to an object (its
// Owner) and resolves names in a catalog. A new text marks the owner changed,
// so that the owner's file is written again.
//
// Ownership: created and freed by its owner; HomeCatalog, CurrentCatalog,
// Owner and User are borrowed.
class TBVXCatalogExpr : public TBVXCompiledExpr {
  public:
    // Class descriptor: the virtual constructor Create(Owner).
    using ClassRef = platform::TClassRef<TBVXCatalogExpr, TBVXConfigObject*>;
    static const ClassRef& ClassType();

    // ---- fields after the base's, in order ----
    TBVXCatalog* HomeCatalog = nullptr;
    TBVXCatalog* CurrentCatalog = nullptr;
    TBVXConfigObject* Owner = nullptr;  // may be nullptr
    TBVXConfigObject* User = nullptr;   // nullptr: no privilege filter

    void GetDescription(std::string& Text) override;  // "expression"
    // Drops the tree, then Changed(True) on the owner.
    void Invalidate() override;

    // HomeCatalog and CurrentCatalog := Catalog.
    void SetCatalog(TBVXCatalog* Catalog);
    void ResetCatalog();

    // Create(Owner).
    explicit TBVXCatalogExpr(TBVXConfigObject* AOwner);
};

// One SQL statement.
class TBVXCatalogStatement : public TBVXCatalogExpr {
  public:
    static const ClassRef& ClassType();
    void GetDescription(std::string& Text) override;  // "statement"
    explicit TBVXCatalogStatement(TBVXConfigObject* AOwner);
};

// The body of a routine.
class TBVXCatalogRoutine : public TBVXCatalogStatement {
  public:
    static const ClassRef& ClassType();
    void GetDescription(std::string& Text) override;  // "routine"
    explicit TBVXCatalogRoutine(TBVXConfigObject* AOwner);
};

// The body of a configuration routine (a job or a script).
class TBVXConfigRoutine : public TBVXCatalogRoutine {
  public:
    static const ClassRef& ClassType();
    explicit TBVXConfigRoutine(TBVXConfigObject* AOwner);
};

// The body of a job.
class TBVXJobRoutine : public TBVXConfigRoutine {
  public:
    static const ClassRef& ClassType();
    void GetDescription(std::string& Text) override;  // "job"
    explicit TBVXJobRoutine(TBVXConfigObject* AOwner);
};

}  // namespace dbengine
