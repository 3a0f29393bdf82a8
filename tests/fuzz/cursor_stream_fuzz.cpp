// Fuzzing the cursor-stream reader: the input is loaded into an empty table
// of every stored kind through a local cursor, after a valid header block
// (and column block) when the first byte asks for them, so that inputs reach
// the rows without guessing the signature digest. Every refusal is an engine
// error and leaves the table empty; nothing reads past a block or allocates
// what a length claims.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dbengine/access/localsession.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_stream_table.h"

namespace {

using namespace dbengine;
using namespace dbengine::testing;
using fuzzing::Check;

// The table Items and a cursor on it, made once; the header and column
// blocks of a stream saved from it.
struct TWorld {
    TStreamWorld World;
    TBVXBaseTable& Items = World.AddTable("Items", ItemColumns());
    std::unique_ptr<TBVXLocalCursor> Cursor = World.OpenCursor(Items);
    TBVXMemoryStream Header;
    TBVXMemoryStream Columns;

    TWorld() {
        TBVXMemoryStream Saved;
        Cursor->SaveToStream(Saved, false);
        // An empty cursor writes the header block (4 + 24 bytes), then the
        // column block.
        Header.Write(Saved.Memory, 28);
        Columns.Write(Saved.Memory + 28, Saved.Size() - 28);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 300000) return 0;
    static TWorld* world = new TWorld();  // lives for the whole run
    TBVXLocalCursor& cursor = *world->Cursor;
    TBVXMemoryStream stream;
    if (Data[0] & 1) {
        stream.Write(world->Header.Memory, world->Header.Size());
        if (Data[0] & 2) stream.Write(world->Columns.Memory, world->Columns.Size());
    }
    // Bit 2: the load is given the stream's size rather than reading to its end.
    const bool sized = (Data[0] & 4) != 0;
    fuzzing::Fill(stream, Data + 1, Size - 1);
    stream.SetPosition(0);
    try {
        cursor.LoadFromStream(stream, sized ? stream.Size() : 0);
        // A row takes at least one byte of the stream.
        Check(cursor.GetTotalRowCount() <= stream.Size());
        Check(stream.Position() == stream.Size());
        cursor.Empty(false);
    } catch (const EBVXException&) {
        // A failed load keeps no row.
        Check(cursor.GetTotalRowCount() == 0);
    }
    return 0;
}
