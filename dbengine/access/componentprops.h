// Published properties of the engine's components made from typed getters
// and setters: texts, flags and numbers, each with its stored default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/filer.h"

namespace dbengine {

// A text property of component class C.
template <class C, class Get, class Set>
platform::TPropInfo TextProp(const char* Name, Get get, Set set) {
    return platform::MakeProp<C>(
        Name, platform::TPropKind::pkString, [get](const C& O) { return std::string(get(O)); },
        [set](C& O, const platform::TPropValue& V) { set(O, std::get<std::string>(V)); });
}

// A Boolean property, left out of the stream at Default when one is given.
template <class C, class Get, class Set>
platform::TPropInfo FlagProp(const char* Name, Get get, Set set, std::optional<bool> Default) {
    std::optional<platform::TPropValue> D;
    if (Default) D = platform::TPropValue(*Default);
    return platform::MakeProp<C>(
        Name, platform::TPropKind::pkBoolean, [get](const C& O) { return bool(get(O)); },
        [set](C& O, const platform::TPropValue& V) { set(O, std::get<bool>(V)); }, D);
}

// A 32-bit integer property, left out of the stream at Default when one is
// given.
template <class C, class Get, class Set>
platform::TPropInfo NumberProp(const char* Name, Get get, Set set, std::optional<int32_t> Default) {
    std::optional<platform::TPropValue> D;
    if (Default) D = platform::TPropValue(int64_t{*Default});
    return platform::MakeProp<C>(
        Name, platform::TPropKind::pkInteger, [get](const C& O) { return int64_t{get(O)}; },
        [set](C& O, const platform::TPropValue& V) {
            set(O, static_cast<int32_t>(std::get<int64_t>(V)));
        },
        D);
}

}  // namespace dbengine
