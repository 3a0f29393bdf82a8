// The project's one bit-set type for sets of enumeration members.
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

namespace platform {

// A set of members of the enumeration E whose underlying values lie in
// 0..Capacity-1. Value semantics; no allocation.
template <typename E, std::size_t Capacity = 256>
class TSet {
    static_assert(std::is_enum_v<E>, "TSet holds enumeration members");

  public:
    constexpr TSet() = default;
    TSet(std::initializer_list<E> members) {
        for (E m : members) Include(m);
    }

    static std::size_t Index(E m) { return static_cast<std::size_t>(m); }

    bool Contains(E m) const { return FBits.test(Index(m)); }
    TSet& Include(E m) {
        FBits.set(Index(m));
        return *this;
    }
    TSet& Exclude(E m) {
        FBits.reset(Index(m));
        return *this;
    }
    bool Empty() const { return FBits.none(); }
    std::size_t Count() const { return FBits.count(); }
    void Clear() { FBits.reset(); }

    // Union, difference and intersection, as the Pascal-like set operators.
    friend TSet operator+(TSet a, const TSet& b) {
        a.FBits |= b.FBits;
        return a;
    }
    friend TSet operator-(TSet a, const TSet& b) {
        a.FBits &= ~b.FBits;
        return a;
    }
    friend TSet operator*(TSet a, const TSet& b) {
        a.FBits &= b.FBits;
        return a;
    }
    TSet& operator+=(const TSet& b) { return *this = *this + b; }
    TSet& operator-=(const TSet& b) { return *this = *this - b; }
    TSet& operator*=(const TSet& b) { return *this = *this * b; }
    friend bool operator==(const TSet& a, const TSet& b) { return a.FBits == b.FBits; }

    // true when every member of this set is in other.
    bool SubsetOf(const TSet& other) const { return (FBits & ~other.FBits).none(); }

    // The members as a bit mask (member value n is bit n), for sets that are
    // stored or sent as integers.
    unsigned long long ToMask() const { return FBits.to_ullong(); }
    static TSet FromMask(unsigned long long mask) {
        TSet s;
        for (std::size_t i = 0; i < Capacity && i < 64; ++i)
            if (mask & (1ULL << i)) s.FBits.set(i);
        return s;
    }

  private:
    std::bitset<Capacity> FBits;
};

}  // namespace platform
