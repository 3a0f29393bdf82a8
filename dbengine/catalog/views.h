// Views of a catalog: the compiled query of catalog objects, the view
// definition that keeps a view's columns in step with its query, the view
// object with its dependency lists, and the lists of views and of the
// temporary views that derived tables become.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/tables.h"

namespace dbengine {

class TBVXView;

// TBVXCatalogQuery: a compiled SQL text that is a query. It parses as a
// query statement (flags 0xC40, nothing after it) and is written back as
// statement text.
class TBVXCatalogQuery : public TBVXCatalogExpr {
  public:
    static const ClassRef& ClassType();
    void GetDescription(std::string& Text) override;  // "query"
    TBVXExprToken* Parse() override;
    void BuildText(const TBVXExprToken* Token, bool Plan, bool Costs, bool ParamValues,
                   std::string& AText) override;
    explicit TBVXCatalogQuery(TBVXConfigObject* AOwner);
};

// TBVXViewDefinition: the SELECT of one view (its Owner). While the query is
// validated, the tables and views it names (derived tables aside) and the
// user functions it calls are recorded in the view's lists; after a compile
// the view's stored columns are brought in step with the query; dropping
// the tree empties the lists.
// Ownership: owns its tree unless the view is Internal (a derived table,
// whose tree belongs to the enclosing query).
class TBVXViewDefinition : public TBVXCatalogQuery {
  public:
    static const ClassRef& ClassType();
    void GetDescription(std::string& Text) override;  // "view"
    bool OwnsTree() override;
    void NoticeTableReference(TBVXExprToken* Token) override;
    void NoticeFunctionCall(TBVXExprToken* Token) override;
    void AfterCompile() override;
    void AfterUncompile() override;

    TBVXView* GetView() const;
    explicit TBVXViewDefinition(TBVXConfigObject* AOwner);
    ~TBVXViewDefinition() override;
};

// The tables and views a view's query names (non-owning, sorted by ID).
class TBVXReferencedVirtualTables : public TBVXSelectedConfigObjects {
  public:
    explicit TBVXReferencedVirtualTables(TBVXConfig* ARoot);
};

// TBVXView: a virtual table whose rows come from its Definition; kind word
// "derived table" when Internal, else "view". Its privileges are Select,
// Insert, Update and Delete.
// Ownership: owns Definition; the two dependency lists hold references only.
// Failures: compile errors of the definition (700); what the catalog's
// column definition raises while the columns are rebuilt.
class TBVXView : public TBVXVirtualTable {
  public:
    ~TBVXView() override;

    // ---- fields after the base's, in order ----
    std::unique_ptr<TBVXViewDefinition> Definition;
    bool WithCheck = false;
    // The query can be served live from one base table; derived at compile.
    bool Updateable = false;
    std::unique_ptr<TBVXReferencedVirtualTables> ReferencedVirtualTables;
    std::unique_ptr<TBVXSelectedFunctions> SelectedFunctions;

    std::string GetTypeName() const override;
    // Compiles, then passes a table or view to ReferencedVirtualTables and a
    // function to SelectedFunctions.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    // A new name for a table, view or function the query uses is written
    // into the definition's text; the view is then changed.
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    int32_t GetMemorySize() const override;
    int32_t GetObjectCount() const override;
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;
    // After the virtual-table image: the definition's text, WithCheck,
    // Updateable (the same in the structure-only image).
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    // An Internal view runs only the after-compile step (its tree was bound
    // by the enclosing query); other views compile their definition.
    void Compile() override;
    void Uncompile() override;  // not for an Internal view
    void GrantAllPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) override;
    void GrantStandardPrivileges(const TBVXUser* Grantor,
                                 const TBVXAuthorization& Grantee) override;

    // Changed only when the value differs.
    void SetWithCheck(bool Value);
    void SetUpdateable(bool Value);
    // The after-compile step: sorts the dependency lists, rebuilds the
    // columns and indexes when they no longer match the query (leaving the
    // catalog's modified flag as it was, also on failure), and numbers the
    // computed columns of a live view.
    void RefreshColumns();
    // Whether the stored columns and Updateable still match the query.
    bool ColumnsMatchQuery(bool Sensitive) const;

    TBVXView(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner);
};

// TBVXViews: the owned views of a schema, kind word "view". A new name must
// be free among the schema's tables and views; every change rebuilds the
// schema's list of tables and views (405 at 4096).
class TBVXViews : public TBVXSchemaTableList {
  public:
    static std::string GetSystemTableName();  // "Views"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    std::string GetTypeName() const override;
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    std::unique_ptr<TBVXPrivilegedConfigObject> CreateItemFor(const TBVXUser* Owner) override;
    TBVXView* GetItem(int32_t Index) const;
    TBVXViews(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXTemporaryViews: the owned temporary views of a schema (derived tables
// and session views; never saved, changes do not mark the catalog changed);
// kind word "derived table". A duplicate is named by its stored name, the
// name the user wrote.
class TBVXTemporaryViews : public TBVXViews {
  public:
    static std::string GetSystemTableName();  // "TemporaryViews"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    std::string GetTypeName() const override;
    void Changed(bool Modified) override;  // nothing
    void ListChanged() override;           // nothing
    [[noreturn]] void RaiseAlreadyExists(TBVXConfigObject& Item) override;
    TBVXTemporaryViews(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// The columns of views, for the system table "ViewColumns".
class TBVXViewColumns : public TBVXColumns {
  public:
    static std::string GetSystemTableName();  // "ViewColumns"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    TBVXViewColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// The grants of views, for the system table "ViewPrivileges".
class TBVXViewPrivileges : public TBVXPrivileges {
  public:
    static std::string GetSystemTableName();  // "ViewPrivileges"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXViewPrivileges(TBVXConfig* ARoot);
};

}  // namespace dbengine
