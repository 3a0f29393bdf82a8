// The exact class test of a polymorphic object, and a downcast that remembers
// the classes it met.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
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

// Object as a T (a class derived from U), nullptr when it is none: as
// dynamic_cast answers. Whether the objects of a class are Ts does not
// change, so the answers for the last few classes met are kept (a type_info's
// address, its lowest bit set for a T) and given again without the hierarchy
// search of a dynamic_cast: the paths that open, prepare and park a
// statement's tables ask several such questions a statement.
template <class T, class U>
T* CastByClass(U* Object) {
    static_assert(std::is_base_of_v<U, T> && std::is_polymorphic_v<U>);
    static_assert(alignof(std::type_info) > 1);
    constexpr int kSlots = 4;
    static std::atomic<uintptr_t> known[kSlots];
    static std::atomic<unsigned> next{0};
    if (!Object) return nullptr;
    const auto type = reinterpret_cast<uintptr_t>(&typeid(*Object));
    for (const std::atomic<uintptr_t>& slot : known) {
        const uintptr_t entry = slot.load(std::memory_order_relaxed);
        if ((entry & ~uintptr_t{1}) == type)
            return (entry & 1) != 0 ? static_cast<T*>(Object) : nullptr;
    }
    T* found = dynamic_cast<T*>(Object);
    known[next.fetch_add(1, std::memory_order_relaxed) % kSlots].store(type | (found ? 1 : 0),
                                                                       std::memory_order_relaxed);
    return found;
}

}  // namespace dbengine
