// The print options' published values and their copy from other print
// options.
#include "richtext/layout/printparam.h"

#include <utility>
#include <vector>

#include "platform/system/filer.h"

namespace richtext {

namespace {

using platform::MakeProp;
using platform::TPropInfo;
using platform::TPropKind;
using platform::TPropValue;
using P = TLXOPrintParameter;

// Describes the print options as a list of named properties, each with a getter, a setter and a
// default, and copies one set of options to another through that list. The small builders turn a
// pointer to a field into such an entry, so the list itself only names fields. Values travel in a
// common variant: text as a string, numbers, enumerations and sets as 64-bit integers, flags as a
// bool. Each setter expects the kind its getter yields, since std::get throws on another one.
TPropInfo Text(std::string P::*field, const char* name) {
    return MakeProp<P>(
        name, TPropKind::pkString, [field](const P& p) { return TPropValue(p.*field); },
        [field](P& p, const TPropValue& v) { p.*field = std::get<std::string>(v); },
        TPropValue(std::string()));
}

TPropInfo Integer(int32_t P::*field, const char* name) {
    return MakeProp<P>(
        name, TPropKind::pkInteger,
        [field](const P& p) { return TPropValue(static_cast<int64_t>(p.*field)); },
        [field](P& p, const TPropValue& v) {
            // The variant carries integers in 64 bits, so the value is brought back to the field's
            // own width.
            p.*field = static_cast<int32_t>(std::get<int64_t>(v));
        },
        TPropValue(int64_t{0}));
}

// An enumeration stored by its member name; an ordinal outside the names is
// not taken.
template <class E>
TPropInfo Enumeration(E P::*field, const char* name, std::vector<std::string> names, E def) {
    // Counted before the names are moved into the entry below; the setter keeps only this number,
    // not the list.
    const int64_t count = static_cast<int64_t>(names.size());
    TPropInfo info = MakeProp<P>(
        name, TPropKind::pkEnumeration,
        [field](const P& p) { return TPropValue(static_cast<int64_t>(p.*field)); },
        [field, count](P& p, const TPropValue& v) {
            const int64_t n = std::get<int64_t>(v);
            // An ordinal out of range leaves the field unchanged and raises nothing. With the
            // seven names of PrintHeaderFooter, 6 is taken, while 7 and -1 are ignored.
            if (n >= 0 && n < count) p.*field = static_cast<E>(n);
        },
        TPropValue(static_cast<int64_t>(def)));
    info.EnumNames = std::move(names);
    return info;
}

// A set stored as the mask of its members.
template <class S>
TPropInfo SetOf(S P::*field, const char* name, S def) {
    return MakeProp<P>(
        name, TPropKind::pkInteger,
        [field](const P& p) { return TPropValue(static_cast<int64_t>((p.*field).ToMask())); },
        [field](P& p, const TPropValue& v) {
            // The mask goes through an unsigned type both ways, so writing back what the getter
            // returned gives the same set.
            p.*field = S::FromMask(static_cast<unsigned long long>(std::get<int64_t>(v)));
        },
        TPropValue(static_cast<int64_t>(def.ToMask())));
}

}  // namespace

// The list is built once, on the first call, and shared by all instances. That works because the
// entries hold pointers to members and get the object as an argument; the captured pointer serves
// only to reach the inherited list. The defaults given here repeat the initial values in the
// class, so a change to one must be made in the other too.
const platform::TPropList& TLXOPrintParameter::PublishedProperties() const {
    static const platform::TPropList kProps = [this] {
        const TLXOPrintHeaderFooterPageOpt both{TLXOPrintHeaderFooterPageOptItem::lxorHeader,
                                                TLXOPrintHeaderFooterPageOptItem::lxorFooter};
        // Starts from a copy of the inherited entries, which therefore come before the ones added
        // here.
        platform::TPropList list = TPersistent::PublishedProperties();
        list.push_back(Text(&P::PrintTitle, "PrintTitle"));
        list.push_back(Text(&P::PageList, "PageList"));
        // Names are matched to values by position, so their order must follow the enumeration:
        // lxorAllPages is 0 and lxorPageList is 1. A name inserted in the middle would shift the
        // ones after it.
        list.push_back(Enumeration(&P::PageRange, "PageRange", {"lxorAllPages", "lxorPageList"},
                                   TLXOPageRange::lxorAllPages));
        list.push_back(Enumeration(&P::PageSides, "PageSides", {"lxosAll", "lxosEven", "lxosOdd"},
                                   TLXOPageSides::lxosAll));
        list.push_back(Enumeration(
            &P::PrintHeaderFooter, "PrintHeaderFooter",
            {"lxorNever", "lxorOnAllPages", "lxorNotOnFirstPage", "lxorOnlyOnFirstPage",
             "lxorUseOnlyALLPAGEStext", "lxorNotOnFirstAndLastPages", "lxorNotOnLastPage"},
            TLXOPrintHeaderFooter::lxorOnAllPages));
        list.push_back(SetOf(&P::PrintHeaderLastPage, "PrintHeaderLastPage", both));
        list.push_back(SetOf(&P::PrintHeaderFirstPage, "PrintHeaderFirstPage", both));
        list.push_back(SetOf(&P::PrintHeaderAllPages, "PrintHeaderAllPages", both));
        list.push_back(SetOf(&P::PrintFooterLastPage, "PrintFooterLastPage", both));
        list.push_back(SetOf(&P::PrintFooterFirstPage, "PrintFooterFirstPage", both));
        list.push_back(SetOf(&P::PrintFooterAllPages, "PrintFooterAllPages", both));
        list.push_back(MakeProp<P>(
            "RespectPhysicalMargins", TPropKind::pkBoolean,
            [](const P& p) { return TPropValue(p.RespectPhysicalMargins); },
            [](P& p, const TPropValue& v) { p.RespectPhysicalMargins = std::get<bool>(v); },
            TPropValue(true)));
        list.push_back(SetOf(&P::PrintOptions, "PrintOptions", TLXOPrintOptions()));
        list.push_back(
            Enumeration(&P::DuplexMode, "DuplexMode",
                        {"lxodDontChangeDuplex", "lxodNone", "lxodHorizontal", "lxodVertical"},
                        TLXODuplexMode::lxodDontChangeDuplex));
        list.push_back(Integer(&P::FirstPagePaperSource, "FirstPagePaperSource"));
        list.push_back(Integer(&P::AllPagePaperSource, "AllPagePaperSource"));
        return list;
    }();
    return kProps;
}

void TLXOPrintParameter::Assign(const platform::TPersistent* source) {
    // The cast gives null for a null source as well as for an object of another class, so both
    // take the platform's path. For print parameters, a field is copied only if it has an entry in
    // the published list; a new field needs one there to be carried over.
    const auto* other = dynamic_cast<const TLXOPrintParameter*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // The published list names every value, so a copy through it misses
    // none.
    for (const platform::TPropInfo& prop : PublishedProperties()) prop.Set(*this, prop.Get(*other));
}

}  // namespace richtext
