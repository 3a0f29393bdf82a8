// A rich-text document with nothing of the later subsystems behind it (no
// undo, cursor, layout, readers or writers) and document properties without
// style sheets, for benchmarks of the model.
#pragma once

#include <cstdint>
#include <string>

#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/textblock.h"

namespace richtext::testing {

// At the screen resolution, as TTestProps.
class TBareProps : public TLXORTFProps {
  public:
    TBareProps() { SetResolutionMode(true); }
    TLXORTFStyleCollection* StyleSheet() const override { return nullptr; }
    TLXORTFNumberStyleCollection* NumberStyles() const override { return nullptr; }
    bool RunsWithoutCharAttrs() const override { return false; }
};

class TBareDocument : public TLXORTFDataCollection {
  public:
    void AddUndo(platform::TPersistent*, int32_t, int32_t, platform::TObject*, bool) override {}
    bool IgnoreNumberingStyles() const override { return false; }
    TLXORTFDataCursor* Cursor() const override { return nullptr; }
    bool RecordsUndo() const override { return false; }
    void ReformatBlock(TLXORTFDataBlock*) override {}
    int32_t BlockPageCount(const TLXORTFDataBlock*) const override { return 0; }
    bool PageHoldsLine(const TLXORTFDataBlock*, int32_t, const TParagraph*,
                       int32_t) const override {
        return false;
    }
    int32_t CharLimit() const override { return 0; }
    const TLettrixReaderWriterClass* SelectReader(platform::TStream*, const std::string&,
                                                  const std::string&) override {
        return nullptr;
    }
    const TLettrixReaderWriterClass* SelectWriter(const std::string&, const std::string&) override {
        return nullptr;
    }
    TLXORTFDataBlock* ReadBlock(platform::TStream&, TLXOCustomTextReader&, bool) override {
        return nullptr;
    }
};

}  // namespace richtext::testing
