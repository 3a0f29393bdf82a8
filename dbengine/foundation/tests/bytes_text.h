// Test helpers: byte arrays written and read as upper-case hexadecimal text,
// and pseudorandom byte arrays that every run makes alike.
#pragma once

#include <cstdio>
#include <string>

#include "dbengine/foundation/types.h"

namespace dbengine {

inline std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        s += buf;
    }
    return s;
}

inline std::string Hex(const TBVXBytes& b) {
    return Hex(b.data(), b.size());
}

inline TBVXBytes FromHex(const std::string& h) {
    TBVXBytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return b;
}

// N bytes from a linear congruential generator started at Seed.
inline TBVXBytes Pseudorandom(size_t N, uint32_t Seed) {
    TBVXBytes b(N);
    for (size_t i = 0; i < N; ++i) {
        Seed = Seed * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(Seed >> 16);
    }
    return b;
}

}  // namespace dbengine
