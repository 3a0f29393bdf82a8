// Field and index definitions of a dataset.
#include "platform/data/dbdefs.h"

#include <algorithm>

#include "platform/data/dberrors.h"
#include "platform/system/sysutils.h"

namespace platform {

namespace {

// true when the first names of Index are Wanted, compared ignoring case;
// Exact asks for no further names.
bool FieldsStartWith(const std::vector<std::string>& index, const std::vector<std::string>& wanted,
                     bool exact) {
    // An empty list matches no index at all. The length test also protects std::equal below, which
    // walks as many names in the index as there are in wanted and would run past the end of a
    // shorter one.
    if (wanted.empty() || index.size() < wanted.size()) return false;
    if (exact && index.size() != wanted.size()) return false;
    // Names are compared position by position, so order counts: "B;A" does not match an index on
    // "A;B", while "A" matches it unless exact is set.
    return std::equal(wanted.begin(), wanted.end(), index.begin(),
                      [](const std::string& a, const std::string& b) { return SameText(a, b); });
}

bool ContainsName(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameText(n, name); });
}

}  // namespace

std::vector<std::string> SplitFieldNames(const std::string& fields) {
    std::vector<std::string> names;
    size_t start = 0;
    // The bound is inclusive so that a last name without a closing separator, or an empty tail,
    // still gets its turn. For "A; B;;" start takes the values 0, 2, 5 and 6, giving "A", "B" and
    // two empty pieces that are dropped; start then becomes 7 and the loop ends.
    while (start <= fields.size()) {
        size_t end = fields.find(';', start);
        if (end == std::string::npos) end = fields.size();
        std::string name = Trim(std::string_view(fields).substr(start, end - start));
        if (!name.empty()) names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

// ---- TDefCollection ---------------------------------------------------------

void TDefCollection::Update() {
    // The flag is set only once OnUpdate has returned, so a handler that throws leaves it clear
    // and the next call tries again. With no handler assigned the list is simply marked up to date
    // as it stands.
    if (FUpdated) return;
    if (OnUpdate) OnUpdate(this);
    FUpdated = true;
}

// A linear scan through the virtual ItemName, so one search serves both field and index lists.
// Nothing here refills the list: a caller that needs current definitions calls Update() first.
int32_t TDefCollection::IndexOf(const std::string& name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (SameText(ItemName(TCollection::Items(i)), name)) return i;
    return -1;
}

std::vector<std::string> TDefCollection::GetItemNames() const {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(Count()));
    for (int32_t i = 0; i < Count(); ++i) names.push_back(ItemName(TCollection::Items(i)));
    return names;
}

// The collection's change notification, not the refill of the same name. The item is ignored, so
// OnChange learns which list changed but not which item, and FUpdated stays as it is.
void TDefCollection::Update(TCollectionItem* /*item*/) {
    if (OnChange) OnChange(this);
}

// ---- TFieldDef --------------------------------------------------------------

TFieldDef::TFieldDef(TCollection* collection) : TCollectionItem(collection) {}

const TCollectionItemClass& TFieldDef::ItemClass() {
    // Built on the first call and shared afterwards, so it is ready whenever a TFieldDefs
    // constructor asks for it, even during static initialization.
    static const TCollectionItemClass kClass(
        "TFieldDef", nullptr, MakeFactory<TFieldDef, TCollectionItem, TCollection*>());
    return kClass;
}

void TFieldDef::Assign(const TPersistent* source) {
    // The cast gives null for a null source as well as for another type; both cases are left to
    // the base class.
    const auto* other = dynamic_cast<const TFieldDef*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    // The members are written directly instead of through the setters, so the change is reported
    // once, after the last one is copied. The field number is copied too, whatever position this
    // item has in its own list.
    FName = other->FName;
    FDataType = other->FDataType;
    FSize = other->FSize;
    FPrecision = other->FPrecision;
    FFieldNo = other->FFieldNo;
    FAttributes = other->FAttributes;
    Changed(false);
}

void TFieldDef::SetName(const std::string& value) {
    SetProperty(FName, value);
}

void TFieldDef::SetDataType(TFieldType value) {
    SetProperty(FDataType, value);
}

void TFieldDef::SetSize(int32_t value) {
    SetProperty(FSize, value);
}

void TFieldDef::SetPrecision(int32_t value) {
    SetProperty(FPrecision, value);
}

void TFieldDef::SetAttributes(const TFieldAttributes& value) {
    SetProperty(FAttributes, value);
}

void TFieldDef::SetRequired(bool value) {
    // Works on a copy so that the other attributes are kept and the change goes through
    // SetAttributes like any other.
    TFieldAttributes attributes = FAttributes;
    if (value)
        attributes.Include(TFieldAttribute::faRequired);
    else
        attributes.Exclude(TFieldAttribute::faRequired);
    SetAttributes(attributes);
}

// ---- TFieldDefs -------------------------------------------------------------

TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType dataType, int32_t size,
                           bool required) {
    TFieldDef* def = nullptr;
    Updating(*this, [&] {
        def = AddFieldDef();
        def->SetName(name);
        def->SetDataType(dataType);
        def->SetSize(size);
        def->SetRequired(required);
        // Index() is known only once the item is in the list: the third definition has index 2 and
        // gets number 3. A definition made by AddFieldDef alone keeps 0.
        def->SetFieldNo(def->Index() + 1);
    });
    return def;
}

TFieldDef* TFieldDefs::Find(const std::string& name) const {
    const int32_t i = IndexOf(name);
    return i < 0 ? nullptr : Items(i);
}

TFieldDef* TFieldDefs::ByName(const std::string& name) const {
    TFieldDef* def = Find(name);
    if (!def) DatabaseError("Field '" + name + "' not found");
    return def;
}

std::string TFieldDefs::ItemName(const TCollectionItem* item) const {
    // The unchecked cast relies on the constructor having given the collection TFieldDef's item
    // class.
    return static_cast<const TFieldDef*>(item)->Name();
}

// ---- TIndexDef --------------------------------------------------------------

TIndexDef::TIndexDef(TCollection* collection) : TCollectionItem(collection) {}

const TCollectionItemClass& TIndexDef::ItemClass() {
    static const TCollectionItemClass kClass(
        "TIndexDef", nullptr, MakeFactory<TIndexDef, TCollectionItem, TCollection*>());
    return kClass;
}

void TIndexDef::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TIndexDef*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    FName = other->FName;
    FFields = other->FFields;
    FOptions = other->FOptions;
    FDescFields = other->FDescFields;
    FCaseInsFields = other->FCaseInsFields;
    Changed(false);
}

void TIndexDef::SetName(const std::string& value) {
    SetProperty(FName, value);
}

void TIndexDef::SetFields(const std::string& value) {
    SetProperty(FFields, value);
}

void TIndexDef::SetOptions(const TIndexOptions& value) {
    SetProperty(FOptions, value);
}

void TIndexDef::SetDescFields(const std::string& value) {
    SetProperty(FDescFields, value);
}

void TIndexDef::SetCaseInsFields(const std::string& value) {
    SetProperty(FCaseInsFields, value);
}

// ---- TIndexDefs -------------------------------------------------------------

TIndexDef* TIndexDefs::Add(const std::string& name, const std::string& fields,
                           const TIndexOptions& options) {
    TIndexDef* def = nullptr;
    // DescFields and CaseInsFields are left empty here; a caller that needs them sets them on the
    // returned definition.
    Updating(*this, [&] {
        def = AddIndexDef();
        def->SetName(name);
        def->SetFields(fields);
        def->SetOptions(options);
    });
    return def;
}

TIndexDef* TIndexDefs::Find(const std::string& name) const {
    const int32_t i = IndexOf(name);
    return i < 0 ? nullptr : Items(i);
}

TIndexDef* TIndexDefs::ByName(const std::string& name) const {
    TIndexDef* def = Find(name);
    if (!def) DatabaseError("Index '" + name + "' not found");
    return def;
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) const {
    const std::vector<std::string> wanted = SplitFieldNames(fields);
    auto qualifies = [&](const TIndexDef* def) {
        // Without caseInsensitive every index qualifies, including those that ignore case.
        if (!caseInsensitive || def->Options().Contains(TIndexOption::ixCaseInsensitive))
            return true;
        const std::vector<std::string> caseIns = SplitFieldNames(def->CaseInsFields());
        // Every wanted field must be listed, in any order. An empty wanted list would pass here,
        // but FieldsStartWith then rejects it.
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](const std::string& n) { return ContainsName(caseIns, n); });
    };
    // Two full passes, so an exact match late in the list beats an earlier prefix match. With
    // indexes "A;B" and "A" in that order, a search for "A" returns the second; if only "A;B"
    // exists, the second pass returns it.
    for (bool exact : {true, false}) {
        for (int32_t i = 0; i < Count(); ++i) {
            TIndexDef* def = Items(i);
            if (qualifies(def) && FieldsStartWith(SplitFieldNames(def->Fields()), wanted, exact))
                return def;
        }
    }
    return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const std::string& fields) const {
    // An empty field list matches no index, so it ends in the error as well.
    TIndexDef* def = GetIndexForFields(fields, false);
    if (!def) DatabaseError("No index for fields '" + fields + "'");
    return def;
}

std::string TIndexDefs::ItemName(const TCollectionItem* item) const {
    return static_cast<const TIndexDef*>(item)->Name();
}

}  // namespace platform
