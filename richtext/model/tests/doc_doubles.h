// A document whose undo recorder, reader and writer choice and block reading
// are the model's own (only layout, the cursor link and objects are answered
// here), with a view that has its undo switch on, for undo, loading and
// paragraph-edit tests.
#pragma once

#include <string>
#include <vector>

#include "richtext/layout/environment.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/test_engine.h"
#include "richtext/model/textblock.h"

namespace richtext::testing {

class TOwnUndoDocument : public TLXORTFDataCollection {
  public:
    bool IgnoreNumberingStyles() const override { return false; }
    TLXORTFDataCursor* Cursor() const override { return CursorObj; }
    void AddDeletedObject(TLXOTextObj*) override {}
    void GetDefaultCharEntry(TLXOCharAttrEntry& entry) const override { entry = DefaultEntry; }
    void ReformatBlock(TLXORTFDataBlock*) override {}
    int32_t BlockPageCount(const TLXORTFDataBlock*) const override { return 0; }
    bool PageHoldsLine(const TLXORTFDataBlock*, int32_t, const TParagraph*,
                       int32_t) const override {
        return false;
    }
    int32_t CharLimit() const override { return 0; }

    TLXORTFDataCursor* CursorObj = nullptr;
    TLXOCharAttrEntry DefaultEntry;
};

// A document with its cursor, properties, style sheet, own environment and
// one view whose undo switch is on; the body holds the given paragraphs.
struct TEditFixture {
    TEditFixture() : cursor(&doc), env(nullptr) {
        sheet.Props = &props;
        props.Sheet = &sheet;
        props.SetEnviroment(&env);
        doc.CursorObj = &cursor;
        doc.SetProps(&props);
        engine.EditOptions.Include(TLXOEditOption::lxoActivateUndo);
        doc.AttachEngine(&engine, true);
        cursor.Engine = &engine;
        body = doc.AddBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages,
                            "");
        cursor.Block = body;
    }
    ~TEditFixture() {
        doc.AttachEngine(&engine, false);
        doc.SetProps(nullptr);
    }
    TParagraph* Add(const std::u16string& text) {
        TParagraph* p = body->AppendParagraph(nullptr);
        doc.SuspendParUndo();
        p->SetText(text, 0);
        doc.ResumeParUndo();
        return p;
    }
    void Caret(TParagraph* par, int32_t pos) {
        cursor.Block = par->Block();
        cursor.CaretPar = par;
        cursor.CaretPos = pos;
    }

    TTestProps props;
    TTestStyleSheet sheet;
    TOwnUndoDocument doc;
    TLXORTFDataCursor cursor;
    TTestEngine engine;
    TLettrixBasicEnviroment env;
    TLXORTFDataBlock* body = nullptr;
};

}  // namespace richtext::testing
