// The exact class test of a polymorphic object.
#pragma once

#include <typeinfo>

namespace dbengine {

// Whether Object's class is exactly T, not a class derived from it. The
// engine's classes are linked into one program, where each has one type_info
// object: comparing their addresses answers as typeid equality does, without
// the name comparison libstdc++ makes for every pair that differs.
template <class T, class U>
bool IsExactly(const U& Object) {
    return &typeid(Object) == &typeid(T);
}

}  // namespace dbengine
