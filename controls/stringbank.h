// The string bank: a non-visual component that holds a text designed with
// its form (the help viewer keeps its word-search statement in one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/strings.h"

namespace controls {

// Owns its lines. Not thread-safe: used by the thread of its form.
class TzuvStringBank : public platform::TComponent {
  public:
    explicit TzuvStringBank(platform::TComponent* owner);
    std::string ClassName() const override { return "TzuvStringBank"; }

    // The stored lines (8-bit text).
    platform::TStrings& Items() { return *FItems; }
    // Copies the lines of Value.
    void SetItems(const platform::TStrings& Value);
    int32_t Count() const { return FItems->Count(); }
    // All lines, each followed by a carriage return and a line feed.
    std::string GetText() const;

  private:
    std::unique_ptr<platform::TStringList> FItems;
};

}  // namespace controls
