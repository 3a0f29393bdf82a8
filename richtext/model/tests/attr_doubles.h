// The parts of the document that later work answers, for model tests; the
// style sheet, numbering styles and document properties come from the
// support shared with the benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_style_doubles.h"

namespace richtext::testing {

struct TUndoCall {
    platform::TPersistent* Element;
    int32_t Kind;
};

// The document members that undo, the cursor, the attribute interfaces,
// layout and the reader and writer choice answer in the full system.
class TTestDocument : public TLXORTFDataCollection {
  public:
    using TLXORTFDataCollection::TLXORTFDataCollection;
    void AddUndo(platform::TPersistent* element, int32_t kind, int32_t, platform::TObject*,
                 bool) override {
        UndoCalls.push_back({element, kind});
    }
    bool IgnoreNumberingStyles() const override { return IgnoreNumbering; }
    TLXORTFDataCursor* Cursor() const override { return CursorObj; }
    bool RecordsUndo() const override { return Undo; }
    void AddDeletedObject(TLXOTextObj* obj) override {
        TLXORTFDataCollection::AddDeletedObject(obj);
        DeletedObjects.push_back(obj);
    }
    void ReformatBlock(TLXORTFDataBlock* block) override { ReformattedBlocks.push_back(block); }
    int32_t BlockPageCount(const TLXORTFDataBlock*) const override {
        return static_cast<int32_t>(Pages.size());
    }
    bool PageHoldsLine(const TLXORTFDataBlock*, int32_t page, const TParagraph* par,
                       int32_t line) const override {
        if (page < 0 || page >= static_cast<int32_t>(Pages.size())) return false;
        for (const auto& entry : Pages[static_cast<size_t>(page)])
            if (entry.first == par && entry.second == line) return true;
        return false;
    }
    int32_t CharLimit() const override { return Limit; }
    // The first registered reader; the writer registered under the format
    // name, or under the extension (without ".") for "AUTO", "RTF" without.
    const TLettrixReaderWriterClass* SelectReader(platform::TStream*, const std::string&,
                                                  const std::string&) override {
        return Readers.empty() ? nullptr : Readers.front();
    }
    const TLettrixReaderWriterClass* SelectWriter(const std::string& formatString,
                                                  const std::string& extension) override {
        std::string name = formatString;
        if (platform::SameText(name, "AUTO"))
            name = extension.empty() ? std::string("RTF") : extension;
        if (!name.empty() && name[0] == '.') name.erase(0, 1);
        for (const auto& entry : Writers)
            if (platform::SameText(entry.first, name)) return entry.second;
        return nullptr;
    }
    TLXORTFDataBlock* ReadBlock(platform::TStream& stream, TLXOCustomTextReader& reader,
                                bool newBlock) override {
        reader.CreateNewBlock = newBlock;
        return reader.Parse(stream);
    }

    std::vector<TUndoCall> UndoCalls;
    bool IgnoreNumbering = false;
    TLXORTFDataCursor* CursorObj = nullptr;
    bool Undo = false;
    std::vector<TLXOTextObj*> DeletedObjects;
    std::vector<TLXORTFDataBlock*> ReformattedBlocks;
    // Per page the (paragraph, line) entries placed on it.
    std::vector<std::vector<std::pair<const TParagraph*, int32_t>>> Pages;
    int32_t Limit = 0;
    std::vector<const TLettrixReaderWriterClass*> Readers;
    std::vector<std::pair<std::string, const TLettrixReaderWriterClass*>> Writers;
};

// A holder that belongs to a text block, as a paragraph does.
class TTestParagraph : public TLXOTextStyle {
  public:
    TTestParagraph(TLXORTFProps* props, TLXORTFDataBlock* block) : TLXOTextStyle(props) {
        FOwner = block;
    }

  protected:
    std::string StyleLookupElement() const override { return "p"; }
};

}  // namespace richtext::testing
