// A document with the model's own undo, reader and writer choice and block
// reading, with a view that has its undo switch on, for undo, loading and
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
#include "tests/support/richtext_undo_document.h"

namespace richtext::testing {

using TOwnUndoDocument = TUndoDocument;

// A document with its cursor, properties, style sheet, own environment and
// one view whose undo switch is on; the body holds the given paragraphs.
struct TEditFixture {
    TEditFixture() : cursor(&doc), env(nullptr) {
        sheet.SetProps(&props);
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
