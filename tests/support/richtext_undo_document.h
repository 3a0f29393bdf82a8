// The bare document with the model's own undo recorder, reader and writer
// choice and block reading, and a cursor, for tests and benchmarks of undo,
// loading and paragraph edits.
#pragma once

#include <string>

#include "richtext/layout/engine.h"
#include "richtext/layout/startup.h"
#include "richtext/model/cursor.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_bare_document.h"

namespace richtext::testing {

class TUndoDocument : public TBareDocument {
  public:
    void AddUndo(platform::TPersistent* element, int32_t kind, int32_t captionKind,
                 platform::TObject* position, bool toRedo) override {
        TLXORTFDataCollection::AddUndo(element, kind, captionKind, position, toRedo);
    }
    bool RecordsUndo() const override { return TLXORTFDataCollection::RecordsUndo(); }
    TLXORTFDataCursor* Cursor() const override { return CursorObj; }
    const TLettrixReaderWriterClass* SelectReader(platform::TStream* stream,
                                                  const std::string& formatString,
                                                  const std::string& extension) override {
        return TLXORTFDataCollection::SelectReader(stream, formatString, extension);
    }
    const TLettrixReaderWriterClass* SelectWriter(const std::string& formatString,
                                                  const std::string& extension) override {
        return TLXORTFDataCollection::SelectWriter(formatString, extension);
    }
    TLXORTFDataBlock* ReadBlock(platform::TStream& stream, TLXOCustomTextReader& reader,
                                bool newBlock) override {
        return TLXORTFDataCollection::ReadBlock(stream, reader, newBlock);
    }

    TLXORTFDataCursor* CursorObj = nullptr;
};

// A view whose undo switch is on; it measures nothing and ignores
// notifications.
class TUndoView : public TLXORTFEngineBasis {
  public:
    TUndoView() : TLXORTFEngineBasis(nullptr) {
        EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    }
    void MeasureParagraph(TLXORTFDataBlock*, TParagraph*, int32_t, int32_t) override {}
    void Notify(int32_t, platform::TObject*) override {}
};

// The rich-text model started, an undo document with bare properties, a
// view with undo on and a cursor on the first paragraph of a body block;
// everything is let go, and the model shut down, in reverse order.
struct TUndoBodySetup {
    TUndoBodySetup() : cursor(&doc) {
        StartupRichTextModel();
        StartupRichTextLayout();
        doc.CursorObj = &cursor;
        doc.SetProps(&props);
        doc.AttachEngine(&view, true);
        cursor.Engine = &view;
        body = doc.AddBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages,
                            "");
        cursor.Block = body;
        cursor.CaretPar = body->GetFirstPar();
    }
    ~TUndoBodySetup() {
        doc.AttachEngine(&view, false);
        doc.Clear(false, false, false);
        doc.SetProps(nullptr);
        ShutdownRichTextLayout();
        ShutdownRichTextModel();
    }
    TUndoBodySetup(const TUndoBodySetup&) = delete;
    TUndoBodySetup& operator=(const TUndoBodySetup&) = delete;

    TBareProps props;
    TUndoDocument doc;
    TLXORTFDataCursor cursor;
    TUndoView view;
    TLXORTFDataBlock* body = nullptr;
};

}  // namespace richtext::testing
