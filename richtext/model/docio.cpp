// Loading and saving through readers and writers: the choice of a reader or
// writer class, loading into the body or at the caret, merging a loaded
// block into text, and saving a block or the selection.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/system/object.h"
#include "platform/system/paths.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/environment.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

// Number of leading bytes SelectReader looks at. The sample string is zero-filled to this size
// first, so a shorter stream leaves zeros behind its data.
constexpr int32_t kSampleSize = 500;
// Bits of StyleLockMode: the first is tested in LoadFromStream, the second in RunWriter.
constexpr uint32_t kNeverLoadStyles = 1, kNeverWriteStyles = 4;
constexpr uint32_t kReaderNoStyles = 0x3000;
// Tested against the options of SaveSelectionToStream. It forces the branch that puts the two
// positions of a selection within one paragraph in order.
constexpr uint32_t kSaveSelectionBetweenMarkers = 1u << 23;
// Undo kind for paragraphs that MergeBlock has already linked into the target. The other kinds
// used here, 2, 3 and 4, are recorded on an existing paragraph before it changes.
constexpr int32_t kUndoInsertedKind = 9;

using K = TLXOPagePropertyKind;
using R = TLXOPagePropertyRange;

// Registry returns a reference, so it needs an object that outlives the call even when there is no
// environment to ask. The static empty list is that object, and searches over it simply find
// nothing.
const std::vector<const TLettrixReaderWriterClass*>& NoClasses() {
    static const std::vector<const TLettrixReaderWriterClass*> kNone;
    return kNone;
}

const std::vector<const TLettrixReaderWriterClass*>& Registry(TLXORTFDataCollection* doc,
                                                              bool readers) {
    TLXORTFProps* props = doc->DocumentProps();
    TLettrixBasicEnviroment* env = props ? props->GetEnviroment() : nullptr;
    if (!env) return NoClasses();
    return readers ? env->Readers() : env->Writers();
}

// The first match in list order wins, so the order of the environment's list decides between
// classes that support the same name.
const TLettrixReaderWriterClass* FirstSupporting(
    const std::vector<const TLettrixReaderWriterClass*>& classes, const std::string& name) {
    for (const TLettrixReaderWriterClass* c : classes)
        if (c->SupportsFormat(name)) return c;
    return nullptr;
}

// The format name of a format string: one leading "." dropped, cut before
// the first "-".
std::string FormatName(std::string format) {
    if (!format.empty() && format[0] == '.') format.erase(0, 1);
    // The cut takes off the options, which LoadFromStream and the reader or writer take from the
    // full string. For example ".rtf-complete" becomes "rtf", and a string that starts with "-"
    // becomes empty.
    const size_t dash = format.find('-');
    if (dash != std::string::npos) format.resize(dash);
    return format;
}

// With the XML-as-tags switch, an extension that contains "xml" reads and
// writes as ".xmltags".
std::string XmlRule(const TLXORTFDataCollection* doc, const std::string& extension) {
    // The result ".xmltags" makes SelectReader skip the content test and look for a class
    // supporting "xmltags"; SelectWriter looks for the same name.
    if (doc->XmlAsTags && platform::LowerCase(extension).find("xml") != std::string::npos)
        return ".xmltags";
    return extension;
}

bool StartsWithText(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && platform::SameText(text.substr(0, n), prefix);
}

// The base path of a web address: the address itself (as a folder) unless
// its text after the last "." names a page.
std::string WebBasePath(const std::string& url) {
    // The query goes first, as it may hold dots and slashes of its own. For example
    // "docs/page.php?v=1.2" is cut to "docs/page.php", its ending is "php", and the answer is
    // "docs/".
    std::string cut = url.substr(0, url.find('?'));
    const size_t dot = cut.rfind('.');
    // Empty means no answer, and LoadFromStream then uses the reader's SourceFolder as the base
    // path.
    if (dot == std::string::npos) return std::string();
    const std::string ext = platform::LowerCase(cut.substr(dot + 1));
    static const char* const kPages[] = {"htm",   "html",  "xml", "rtf",
                                         "xhtml", "shtml", "dll", "cgi"};
    // These two are searched for inside the ending, so "php5" and "aspx" count as pages too, while
    // the endings in the list must match in full.
    bool page = ext.find("php") != std::string::npos || ext.find("asp") != std::string::npos;
    for (const char* p : kPages) page = page || ext == p;
    // The text after the last dot may span a slash: "site/v1.2/docs" gives "2/docs", which is no
    // page, so the answer is "site/v1.2/docs/".
    if (!page) return cut.empty() || cut.back() == '/' ? cut : cut + "/";
    return cut.substr(0, cut.rfind('/') + 1);
}

// The blank last paragraph a loaded text may end with.
bool OnlyBlankAfter(const TParagraph* par) {
    return !par->Next() || (par->Next()->IsBlank() && !par->Next()->Next());
}

// Width of the widest row, because rows may differ: rows of 2, 3 and 1 cells give 3, and a table
// without rows gives 0.
int32_t CellCount(const TParagraph* table) {
    int32_t n = 0;
    for (const TParagraph* r = table->FirstChild(); r; r = r->Next())
        n = std::max(n, r->ColCount());
    return n;
}

// Unlocks the cursor when the load leaves, also on error.
class CursorLock {
  public:
    explicit CursorLock(TLXORTFDataCursor* cursor) : FCursor(cursor) {}
    ~CursorLock() { Release(); }
    void Acquire() {
        // FHeld pairs each Lock with one Unlock, so Acquire and Release may be called repeatedly,
        // and a null cursor makes both do nothing.
        if (FCursor && !FHeld) {
            FCursor->Lock();
            FHeld = true;
        }
    }
    // LoadFromStream calls this before it changes the blocks; the destructor then finds FHeld
    // false and does not unlock a second time.
    void Release() {
        if (FCursor && FHeld) FCursor->Unlock();
        FHeld = false;
    }
    CursorLock(const CursorLock&) = delete;
    CursorLock& operator=(const CursorLock&) = delete;

  private:
    TLXORTFDataCursor* FCursor;
    bool FHeld = false;
};

}  // namespace

// ---- Choice of reader and writer ----

const TLettrixReaderWriterClass* TLXORTFDataCollection::SelectReader(
    platform::TStream* stream, const std::string& formatString, const std::string& extension) {
    // Zero-filled so that the test of the first two bytes and the CanRead calls have defined
    // content for a short stream or none at all.
    std::string sample(kSampleSize, '\0');
    int64_t start = 0;
    if (stream) {
        start = stream->Position();
        const int32_t n = stream->Read(sample.data(), kSampleSize);
        (void)n;  // the rest of the sample stays zero
        // Sampling must not consume input, since the chosen reader parses from the stream's
        // current position.
        stream->SetPosition(start);
    }
    std::string name = FormatName(formatString);
    const auto& readers = Registry(this, true);
    // FF FE is the UTF-16 little-endian byte order mark. It overrides only AUTO and TXT; any other
    // requested name stays in force. The stream is left two bytes further on, so the reader starts
    // behind the mark.
    if (static_cast<uint8_t>(sample[0]) == 0xFF && static_cast<uint8_t>(sample[1]) == 0xFE &&
        (name == "AUTO" || name == "TXT")) {
        name = "UNICODE";
        if (stream) stream->SetPosition(start + 2);
    }
    // A named format is tried first, and if no class supports it the search goes on by content and
    // then by extension, as for AUTO.
    if (!name.empty() && name != "AUTO")
        if (const TLettrixReaderWriterClass* c = FirstSupporting(readers, name)) return c;
    const std::string ext = platform::LowerCase(extension);
    // The two XML extensions skip the content test, so that no class which merely accepts the
    // sample can take the text before the extension is considered.
    if (ext != ".xmltags" && ext != ".xml") {
        const TLettrixReaderWriterClass* html = nullptr;
        // The first class without "HTML" in its name that accepts the sample wins at once. An HTML
        // class is only remembered and used when no other accepts, so the outcome does not depend
        // on HTML coming late in the list. The test reads ClassName, so renaming a class can
        // change the choice.
        for (const TLettrixReaderWriterClass* c : readers) {
            if (!c->CanRead(sample)) continue;
            if (platform::UpperCase(c->ClassName()).find("HTML") == std::string::npos) return c;
            html = c;
        }
        if (html) return html;
    }
    std::string e = extension;
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    // The fallback name, kept for an empty extension and for one that no reader supports.
    name = "ANSI";
    if (platform::SameText(e, "RTF") || platform::SameText(e, "DOC")) {
        name = "RTF";
    } else if (platform::SameText(e, "HTM") || platform::SameText(e, "HTML")) {
        name = "HTML";
    } else if (platform::SameText(e, "XML")) {
        name = "XML";
    } else if (!e.empty()) {
        // Other extensions are looked up under their own name; without a match the search goes on
        // with ANSI.
        if (const TLettrixReaderWriterClass* c = FirstSupporting(readers, e)) return c;
    }
    if (const TLettrixReaderWriterClass* c = FirstSupporting(readers, name)) return c;
    // Without a reader for XML the text is read as plain text.
    return name == "XML" ? FirstSupporting(readers, "ANSI") : nullptr;
}

const TLettrixReaderWriterClass* TLXORTFDataCollection::SelectWriter(
    const std::string& formatString, const std::string& extension) {
    std::string ext = extension;
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    const std::string format = FormatName(formatString);
    const bool autoName = platform::SameText(format, "AUTO");
    // The extension counts only for AUTO: AUTO with ".htm" gives "HTML", and AUTO without an
    // extension gives "RTF". Any other format name is looked up as it stands.
    std::string name = !autoName ? format : (!ext.empty() ? ext : std::string("RTF"));
    if (platform::SameText(name, "HTM")) name = "HTML";
    const auto& writers = Registry(this, false);
    if (const TLettrixReaderWriterClass* c = FirstSupporting(writers, name)) return c;
    // Only AUTO falls back to RTF. An unsupported explicit format gives null, and the save methods
    // then return false instead of writing another format.
    return autoName ? FirstSupporting(writers, "RTF") : nullptr;
}

TLXORTFDataBlock* TLXORTFDataCollection::ReadBlock(platform::TStream& stream,
                                                   TLXOCustomTextReader& reader, bool newBlock) {
    return ReadBlockWith(stream, reader, nullptr, 0, newBlock);
}

// Sets up the reader, lets OnBeforeLoad step in, parses, and reports the result. The returned
// block can be null, and the caller has to place or merge it into the document.
TLXORTFDataBlock* TLXORTFDataCollection::ReadBlockWith(platform::TStream& stream,
                                                       TLXOCustomTextReader& reader,
                                                       const TLXOLoadCallback& callback,
                                                       intptr_t userValue, bool newBlock) {
    if (FormatsAsWebpage()) reader.WebPage = true;
    FLoadStatus = 0;
    reader.Document = this;
    reader.RTFProps = DocumentProps();
    // Taken here because SelectReader may have moved the stream past a byte order mark.
    reader.StreamStart = stream.Position();
    reader.CreateNewBlock = newBlock;
    reader.Header = Header();
    bool handled = false;
    // Fired after the fields are filled, so a handler sees the prepared reader. Setting handled
    // skips both parsing and the after-load call, and the null result makes LoadFromStream return
    // false.
    if (OnBeforeLoad) OnBeforeLoad(this, &stream, handled, newBlock, &reader);
    if (handled) return nullptr;
    TLXORTFDataBlock* block = reader.Parse(stream);
    // A callback replaces OnAfterLoad for this load. Either one is also called when Parse gave no
    // block, so it must be ready for null.
    if (callback)
        callback(userValue, this, &stream, block, newBlock, &reader);
    else if (OnAfterLoad)
        OnAfterLoad(this, &stream, block, newBlock, &reader);
    return block;
}

// ---- Loading ----

bool TLXORTFDataCollection::LoadFromStream(const TLXOLoadParams& params) {
    // Places text from a stream in three stages: choose and prepare a reader, parse into a
    // separate block, then make that block the body or merge it into the target. The return value
    // is false when there is no stream or no block; a missing reader class throws.
    ForgetCurrentBody();
    TLXORTFDataCursor* cursor = Cursor();
    CursorLock lock(cursor);
    std::unique_ptr<TLettrixReaderWriter> made;
    TLXORTFDataBlock* loaded = nullptr;
    // Runs on every way out, errors included, so the engines always hear of the change. It is
    // declared after the lock and the reader and is therefore destroyed before them. Exceptions
    // are swallowed because a destructor may run while another exception is under way.
    struct Finally {
        TLXORTFDataCollection* doc;
        ~Finally() {
            try {
                doc->ForgetCurrentBody();
                doc->NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
                doc->NotifyEngines(kNotifyRepaint, nullptr, nullptr);
            } catch (...) {
            }
        }
    } finally{this};
    std::string extension = params.Extension;
    // The extension comes from the parameters first, then from the file name; a web address counts
    // as ".HTM" whatever its own ending is.
    if (extension.empty() && !params.FileName.empty())
        extension = StartsWithText(params.FileName, "http://")
                        ? std::string(".HTM")
                        : platform::ExtractFileExt(params.FileName);
    extension = XmlRule(this, extension);
    const std::string format = params.Format.empty() ? params.DefaultFormat : params.Format;
    TLXOCustomTextReader* reader = params.Reader;
    const TLettrixReaderWriterClass* cls = nullptr;
    // A reader supplied by the caller is used as it is, with no selection, no creation and no
    // SetOptions call.
    if (!reader && params.Stream) cls = SelectReader(params.Stream, format, extension);
    lock.Acquire();
    if (!reader && !cls)
        throw platform::Exception("No reader class was found - please include unit LXOIO");
    if (!reader) {
        made = cls->Create(this);
        reader = dynamic_cast<TLXOCustomTextReader*>(made.get());
        if (!reader)
            throw platform::Exception("No reader class was found - please include unit LXOIO");
        reader->SetOptions(params.Format);
        reader->StreamStart = params.Stream->Position();
    }
    if (!params.Stream) return false;
    platform::TStream& stream = *params.Stream;
    // ReaderOptionsSet must be raised along with the bits, otherwise the assignment from
    // params.ReaderOptions further down would wipe them out.
    if (StyleLockMode & kNeverLoadStyles) {
        reader->ReaderOptions |= kReaderNoStyles;
        reader->ReaderOptionsSet = true;
    }
    if (!params.FileName.empty()) {
        reader->SourceFolder = platform::ExtractFilePath(params.FileName);
        reader->SourceFileName = platform::ExtractFileName(params.FileName);
        if (StartsWithText(params.FileName, "http://")) {
            const std::string base = WebBasePath(params.FileName);
            BasePath = base.empty() ? reader->SourceFolder : base;
        } else {
            BasePath = reader->SourceFolder;
        }
    }
    TParagraph* caretPar = cursor ? cursor->CaretPar : nullptr;
    // Insert mode needs a caret. Without one the flag is dropped and the load replaces content as
    // in normal mode.
    const bool insertMode = params.InsertMode && caretPar;
    if (insertMode) {
        // Text inserted at the caret starts with the attributes used for typing there and
        // continues the caret paragraph; a full load starts from the document's default.
        reader->StartAttrs = WritingAttributes()->Entry();
        reader->ContinuePar = caretPar;
    } else {
        GetDefaultCharEntry(reader->StartAttrs);
        reader->ContinuePar = nullptr;
    }
    if (!reader->ReaderOptionsSet) reader->ReaderOptions = params.ReaderOptions;
    if (!reader->ReaderSettingSet) reader->ReaderSetting = params.ReaderSetting;
    reader->ReaderValue = params.ReaderValue;
    reader->MergeContents = params.MergeContents;
    TLXORTFDataBlock* target = nullptr;
    TParagraph* insPar = nullptr;
    int32_t insPos = 0;
    // The cursor's block goes before params.Target, but only while the document still owns it.
    // With neither, target stays null and the loaded block becomes the body.
    if (cursor && cursor->Block && HasBlock(cursor->Block)) {
        target = cursor->Block;
        insPar = caretPar;
        insPos = cursor->CaretPos;
    } else if (params.Target) {
        target = params.Target;
        insPar = target->GetLastPar();
        insPos = insPar ? insPar->Count() : 0;
    }
    // No target counts as the body, so for a load into an empty document newBlock stays false
    // unless insert mode asks for it.
    const bool targetIsBody = !target || target->Kind() == K::lxoIsBody;
    ShowStatus(0, std::string());
    // Cleared before the read, so that a set flag found afterwards was set during this load.
    Header()->SetTitlePage(false);
    bool newBlock = !targetIsBody || insertMode;
    // The added comma lets the last option match as well: "RTF-Complete,-OverwriteParAttr" turns
    // into "rtf-complete,-overwriteparattr,", in which both searched texts are found.
    const std::string options = platform::LowerCase(format) + ",";
    if (options.find("-complete,") != std::string::npos) newBlock = false;
    const bool overwriteParAttr = options.find("-overwriteparattr,") != std::string::npos;
    // Must come before the read. A read that throws is answered with DiscardNewBlocks, and each
    // normal path after it calls FinishLoadGeneration once.
    MarkLoadGeneration();
    try {
        loaded = ReadBlockWith(stream, *reader, params.AfterLoad, params.UserValue, newBlock);
    } catch (...) {
        DiscardNewBlocks();
        throw;
    }
    ShowStatus(1, "Loaded");
    if (!loaded) {
        FinishLoadGeneration(false, false);
        return false;
    }
    lock.Release();
    if (!target) {
        loaded->SetKind(K::lxoIsBody);
        loaded->Range = R::lxoraOnAllPages;
        // The flags passed to FinishLoadGeneration differ by outcome: true, false when the loaded
        // block itself becomes the body; false, true when its content was merged into another
        // block; false, false when nothing was loaded.
        FinishLoadGeneration(true, false);
        if (Header()->TitlePage()) {
            // With a title page, a header or footer for all pages gets an emptied first-page
            // counterpart if it has none. This is left alone as soon as a header or footer uses
            // one of these special ranges, as the text then has its own page arrangement.
            const TLXOPagePropertyRanges special{R::lxoraOnLastPage, R::lxoraNotOnFirstAndLastPages,
                                                 R::lxoraNotOnLastPage, R::lxoraNotOnFirstPage};
            if (!FindBlockInSets(TLXOPagePropertyKinds{K::lxoIsHeader, K::lxoIsFooter}, special))
                for (K kind : {K::lxoIsHeader, K::lxoIsFooter})
                    if (FindBlock(kind, R::lxoraOnAllPages, 0, "*") &&
                        !FindBlock(kind, R::lxoraOnFirstPage, 0, "*"))
                        GetOrAddBlock(kind, R::lxoraOnFirstPage, "")->Clear(true);
        }
    } else if (!targetIsBody && (!insertMode || !target->FirstPar)) {
        // A header, footer or footnote is never replaced by the loaded
        // block, also not when it is empty in insert mode.
        target->Clear(true);
        ShowStatus(1, "inserting...");
        int32_t caret = 0;
        // MergeBlock is handed target->FirstPar right after this. GetFirstPar is called for its
        // effect on the just cleared block, and its result is not needed.
        target->GetFirstPar();
        MergeBlock(loaded, target, overwriteParAttr, false, caret, 0, target->FirstPar);
        FinishLoadGeneration(false, true);
    } else if (insertMode && target->FirstPar) {
        ShowStatus(1, "inserting...");
        InsertLoadedAtCaret(loaded, insPar, insPos, overwriteParAttr, reader);
        FinishLoadGeneration(false, true);
    } else {
        // Reached only for a body target, either outside insert mode or with no paragraph to
        // insert at. The old body goes first, and then the loaded block takes over its kind and
        // range.
        DeleteBlock(target);
        loaded->SetKind(K::lxoIsBody);
        loaded->Range = R::lxoraOnAllPages;
        FinishLoadGeneration(true, false);
        NotifyEngines(kNotifyBodyLoaded, loaded, nullptr);
    }
    TypedSinceLoad = false;
    PartialReformatFirst = -1;
    PartialReformatLast = -1;
    NotifyEngines(kNotifyTextLoaded, nullptr, nullptr);
    return true;
}

// Inserts a loaded block at the caret by the insertion rules; the loaded
// block is deleted afterwards.
void TLXORTFDataCollection::InsertLoadedAtCaret(TLXORTFDataBlock* loaded, TParagraph* par,
                                                int32_t pos, bool overwriteParAttr,
                                                TLXOCustomTextReader* reader) {
    // The cases below are tested in order, and each relies on the earlier ones having failed:
    // whole rows, a one-cell table into a blank cell, a plain merge, cell-wise paste, and last a
    // table merged as a table.
    TLXORTFDataCursor* cursor = Cursor();
    TLXORTFDataBlock* target = par->Block();
    TParagraph* cell = par->Cell();
    TParagraph* t = loaded->FirstPar;
    int32_t caret = 0;
    TParagraph* caretPar = nullptr;
    // MergeBlock deletes its source itself, so ownership is checked first. That also allows the
    // common call at the end to run after a branch has already deleted the block.
    const auto deleteLoaded = [&] {
        if (HasBlock(loaded)) DeleteBlock(loaded);
    };
    const bool isTable = t && t->ParType() == kParTypeTable;
    if (RowPaste && cell && cell->IsBlank() && isTable && OnlyBlankAfter(t)) {
        // Copies are linked in front of the caret's row one after another, which keeps their
        // order: rows A and B before row R give A, R and then A, B, R. The caret goes to the first
        // cell of the first copy.
        TParagraph* row = cell->Row();
        TParagraph* first = nullptr;
        for (const TParagraph* r = t->FirstChild(); r; r = r->Next()) {
            TParagraph* copy = TParagraph::CopyParDeep(r, target, TLXOTextObjTypes());
            row->LinkPrev(copy);
            if (!first) first = copy;
        }
        caretPar = first ? first->FirstCell() : nullptr;
        deleteLoaded();
    } else if (!SingleCellPaste && cell && cell->IsBlank() && isTable && t->RowCount() == 1 &&
               t->ColCount() == 1 && OnlyBlankAfter(t)) {
        // The table and row levels go; the cell's content is merged.
        SuspendParUndo();
        // Paragraph undo stays suspended through the merge below and is resumed when the branch
        // ends, also on an error.
        struct Resume {
            TLXORTFDataCollection* doc;
            ~Resume() { doc->ResumeParUndo(); }
        } resume{this};
        TParagraph* only = t->FirstChild()->FirstChild();
        // The cell is taken out, stripped of its cell state and put before the table, and then the
        // table is deleted.
        only->Unlink();
        only->State().Exclude(kParCell);
        t->LinkPrev(only);
        t->DeletePar();
        // The blank paragraph behind the table goes as well. If it stayed, MergeBlock would count
        // several paragraphs and split the target instead of adding to it.
        if (TParagraph* blank = only->Next()) blank->DeletePar();
        MergeBlock(loaded, target, overwriteParAttr, false, caret, pos, par);
        caretPar = par->HasChildren() ? par->LastDescendant() : par;
        caret = caretPar->Count();
    } else if (!isTable || (cell && CellCount(t) > cell->Row()->ColCount()) || !OnlyBlankAfter(t)) {
        // Plain text, a table with more content behind it, and a table wider than the caret's row
        // all end here. A four-column table pasted into a row of three cells is therefore merged
        // as content and not spread over the cells.
        caretPar = MergeBlock(loaded, target, overwriteParAttr, false, caret, pos, par);
    } else if (cell && reader && reader->CellPaste) {
        TParagraph* table = cell->Table();
        if (MergeRecordsUndo()) AddUndo(table, 4, 1, nullptr, false);
        TParagraph* row = cell->Row();
        const bool cellSel = cursor && cursor->CellSelCount > 0;
        // Cells are filled one by one when the caret is outside the first column, cells are
        // selected, or the widths differ. Otherwise the loaded rows fit exactly and are inserted
        // whole in front of the caret's row.
        if (cell->CellIndex() != 0 || cellSel || row->ColCount() != CellCount(t)) {
            // Cells cleared before the paste limit where it writes.
            const std::vector<TParagraph*> clearedBefore =
                cursor ? cursor->ClearedPars : std::vector<TParagraph*>();
            const int32_t rowIndex = row->RowIndex();
            const int32_t cellIndex = cell->CellIndex();
            int32_t r = 0;
            for (const TParagraph* lr = t->FirstChild(); lr; lr = lr->Next(), ++r) {
                TParagraph* tr = table->RowAt(rowIndex + r);
                // Past the last row a cell selection ends the paste, while without one the table
                // grows. Three rows pasted at row index 4 of a five-row table fill index 4 and add
                // two rows, for indexes 5 and 6.
                if (!tr) {
                    if (cellSel) break;
                    tr = table->LastRow()->DuplicatePar(false, false, false, false);
                    for (TParagraph* c = tr->FirstChild(); c; c = c->Next())
                        if (cursor) cursor->ClearedPars.push_back(c);
                }
                int32_t k = 0;
                for (const TParagraph* lc = lr->FirstChild(); lc; lc = lc->Next(), ++k) {
                    // The continuation of a horizontally merged cell has nothing to place, but k
                    // still advances, so the cells after it keep their column.
                    if (lc->HasState(kParHMergeCont)) continue;
                    TParagraph* tc = tr->CellAt(cellIndex + k);
                    // Loaded cells with no counterpart are dropped: from cell index 2 in a row of
                    // three, the second loaded cell would need index 3.
                    if (!tc) continue;
                    if (!clearedBefore.empty() &&
                        std::find(clearedBefore.begin(), clearedBefore.end(), tc) ==
                            clearedBefore.end())
                        continue;
                    if (cursor && std::find(cursor->ClearedPars.begin(), cursor->ClearedPars.end(),
                                            tc) == cursor->ClearedPars.end())
                        cursor->ClearedPars.push_back(tc);
                    // A narrower range than the 1 to 94 MergeBlock uses, so the target cell's
                    // attributes above 59 are not touched.
                    tc->AssignAttrRange(lc, 1, 59);
                    tc->SetCharAttrIndex(
                        static_cast<uint32_t>(const_cast<TParagraph*>(lc)->GetCharAttrIndex()));
                    tc->CopyCharsFrom(0, lc, lc->Count());
                    for (const TParagraph* child = lc->FirstChild(); child; child = child->Next())
                        tc->AppendChildChain(
                            TParagraph::CopyParDeep(child, target, TLXOTextObjTypes()));
                }
            }
            // The cells were filled in place, so the caret paragraph still exists and the caret
            // can stay where it was.
            caretPar = par;
            caret = pos;
        } else {
            TParagraph* last = nullptr;
            for (const TParagraph* lr = t->FirstChild(); lr; lr = lr->Next()) {
                TParagraph* copy = TParagraph::CopyParDeep(lr, target, TLXOTextObjTypes());
                row->LinkPrev(copy);
                last = copy;
            }
            // The caret goes to the end of the last inserted row, or stays in the old paragraph if
            // the table had no rows.
            caretPar = last ? last->LastDescendant() : par;
            caret = caretPar ? caretPar->Count() : 0;
        }
        deleteLoaded();
    } else {
        // Cells of the last row with a right border also get the bottom border flag. This has to
        // happen before the merge, which copies or moves the table and then deletes the loaded
        // block.
        if (TParagraph* lastRow = t->LastRow())
            for (TParagraph* c = lastRow->FirstChild(); c; c = c->Next())
                if (c->GetAttr(AttrCode::BorderFlags, 0) & kBorderFlagRight)
                    c->SetAttr(AttrCode::BorderFlags,
                               c->GetAttr(AttrCode::BorderFlags, 0) | kBorderFlagBottom);
        caretPar = MergeBlock(loaded, target, overwriteParAttr, false, caret, pos, par);
    }
    deleteLoaded();
    // MergeBlock returns null after inserting a lone table, and the cursor is then left as it is.
    // The Contains check keeps it from pointing into another block, and the clamp keeps the
    // position within the paragraph.
    if (cursor && caretPar && target->Contains(caretPar)) {
        cursor->Block = target;
        cursor->CaretPar = caretPar;
        cursor->CaretPos = std::clamp(caret, 0, caretPar->Count());
    }
}

// Moves or copies the content of source into target at pos in par and uses up source on every
// path. The result is the paragraph for the caret, with caretPos as the position in it, or null
// when a lone table was inserted.
TParagraph* TLXORTFDataCollection::MergeBlock(TLXORTFDataBlock* source, TLXORTFDataBlock* target,
                                              bool overwriteParAttr, bool atEnd, int32_t& caretPos,
                                              int32_t pos, TParagraph* par) {
    caretPos = 0;
    ForgetCurrentBody();
    // No paragraph means append: the end of the last paragraph is used, or the first one as
    // GetFirstPar provides it.
    if (!par) {
        par = target->GetLastPar();
        if (!par) par = target->GetFirstPar();
        pos = par->Count();
    }
    pos = std::clamp(pos, 0, par->Count());
    const bool undo = MergeRecordsUndo();
    bool grouped = false;
    // Closes the undo group and deletes the source on each return and on errors. grouped is a
    // reference because it is only set once the group has really been opened.
    struct Finish {
        TLXORTFDataCollection* doc;
        TLXORTFDataBlock* source;
        bool& grouped;
        ~Finish() {
            try {
                if (grouped) doc->EndUndoGroup();
                if (doc->HasBlock(source)) doc->DeleteBlock(source);
            } catch (...) {
            }
        }
    } finish{this, source, grouped};
    if (undo) {
        bool inBand = false;
        // The walk starts at par itself and goes up through its parents, so a paragraph nested
        // deep inside a report band is recognised too. A band takes precedence over a cell in the
        // undo record.
        for (const TParagraph* p = par; p; p = p->Parent())
            inBand = inBand ||
                     (p->ParType() >= kParTypeReportGroup && p->ParType() <= kParTypeReportFooter);
        if (inBand)
            AddUndo(par, 3, 1, nullptr, false);
        else if (par->HasState(kParCell))
            AddUndo(par, 4, 1, nullptr, false);
        BeginUndoGroup();
        grouped = true;
    }
    // Cell paragraphs are left out, so they keep their own attributes where the range 1 to 94 is
    // copied below.
    const bool mergeAttrs = !par->Attrs().empty() && !par->HasState(kParCell);
    const bool takeAttrs =
        overwriteParAttr || mergeAttrs || par->IsEmptyExcept(TLXOTextObjTypes(), false, true);
    TParagraph* first = source->FirstPar;
    // An empty source changes nothing; the caret goes to position 0 of par, and Finish still
    // deletes the source.
    if (!first) return par;
    const auto recordInserted = [&](TParagraph* p) {
        if (undo) AddUndo(p, kUndoInsertedKind, 1, nullptr, false);
    };
    const bool several = first->Next() != nullptr;
    if (several || !atEnd) {
        if (first->ParType() == kParTypeTable && OnlyBlankAfter(first) && !several) {
            // Inside a paragraph the table goes between the two halves, so it is linked before the
            // second one. At position 0 nothing is split and it stands before par.
            TParagraph* at = pos > 0 ? par->SplitAt(pos, false) : par;
            TParagraph* copy = TParagraph::CopyParDeep(first, target, TLXOTextObjTypes());
            at->LinkPrev(copy);
            recordInserted(copy);
            return nullptr;
        }
        if (!several && first->ParType() != kParTypeTable) {
            if (undo) AddUndo(par, 2, 1, nullptr, false);
            // One loaded paragraph without a table adds only its characters, with no new
            // paragraph. Inserting 6 characters at position 4 puts the caret at 10.
            par->CopyCharsFrom(pos, first, first->Count());
            caretPos = pos + first->Count();
            if (mergeAttrs && takeAttrs) {
                // The id belongs to the paragraph in the target, so it is saved and put back
                // around the attribute copy.
                const int32_t id = par->GetParID();
                par->AssignAttrRange(first, 1, 94);
                par->SetParID(id);
                par->SetStyleID(first->StyleID());
            }
            return par;
        }
        if (undo) AddUndo(par, 4, 1, nullptr, false);
        // The loaded paragraphs become paragraphs of the target.
        TParagraph* chain = first;
        // From here the paragraphs are moved, not copied. FirstPar is cleared so that deleting the
        // source later does not take them along, and each is given its new block and properties,
        // descendants included.
        chain->DetachChain();
        source->FirstPar = nullptr;
        for (TParagraph* p = chain; p; p = p->Next()) p->SetBlockDeep(target, target->Props());
        TParagraph* lastInserted = nullptr;
        if (par->IsBlank() && par->HasState(kParCell) && chain->ParType() == kParTypeTable) {
            // A table goes into a blank cell as the cell's content.
            auto* inner = new TParagraph(target->Props(), target);
            par->LinkFirstChild(inner);
            par = inner;
        }
        // A blank paragraph takes over the content of the first loaded one, so no empty line is
        // left above the inserted text.
        if (par->IsBlank()) {
            TParagraph* rest = chain->Next();
            // Detached before the first paragraph is deleted, so that the others survive and can
            // be linked behind par.
            if (rest) rest->DetachChain();
            const bool keepNumbering =
                !overwriteParAttr && chain->GetAttr(AttrCode::NumberStyle, 0) == 0;
            // Read before CopyFrom overwrites them. The target's numbering is restored only when
            // the loaded paragraph has none and overwriting was not asked for.
            const int32_t numberStyle = par->GetAttr(AttrCode::NumberStyle, 0),
                          numberLevel = par->GetAttr(AttrCode::NumberLevel, 0);
            par->CopyFrom(chain, true, TLXOTextObjTypes());
            par->SetStyleID(chain->StyleID());
            if (keepNumbering && numberStyle) {
                par->SetAttr(AttrCode::NumberStyle, numberStyle);
                par->SetAttr(AttrCode::NumberLevel, numberLevel);
            }
            par->SetParType(chain->ParType());
            // The children move whether or not more paragraphs follow, so
            // that a loaded table keeps its rows.
            if (chain->FirstChild()) {
                TParagraph* kids = chain->FirstChild();
                kids->DetachChain();
                par->AppendChildChain(kids);
            }
            // Its content, type and children have been handed to par by now, so only an empty
            // shell is deleted.
            delete chain;
            lastInserted = par;
            if (rest) {
                par->LinkNext(rest);
                for (TParagraph* p = rest; p; p = p->Next()) {
                    recordInserted(p);
                    lastInserted = p;
                    if (!p->Next() || p->Next()->Parent() != rest->Parent()) break;
                }
            }
            caretPos = lastInserted->Count();
            return lastInserted;
        }
        if (mergeAttrs && takeAttrs) {
            const int32_t id = par->GetParID();
            par->AssignAttrRange(chain, 1, 94);
            par->SetParID(id);
        }
        TParagraph* tail = par->SplitAt(pos, false);
        // The end of the chain has to be found before linking, because afterwards Next runs on
        // into the tail and the paragraphs behind it.
        TParagraph* last = chain;
        while (last->Next()) last = last->Next();
        // Inserting paragraphs "A" and "B" at position 6 of "Hello world" gives "Hello ", "A",
        // "B", "world". The joins below turn this into "Hello A" and "Bworld", with the caret at
        // position 1 of the second.
        par->LinkNext(chain);
        for (TParagraph* p = chain; p; p = p->Next()) {
            recordInserted(p);
            if (p == last) break;
        }
        // Joins at both seams: the tail onto the last inserted paragraph,
        // the first inserted paragraph onto the head.
        const int32_t lastLen = last->Count();
        if (last->ParType() != kParTypeTable && last->Next() == tail) last->CombineWithNext();
        caretPos = lastLen;
        TParagraph* answer = last;
        // A table at the front is not joined to the head and stays a paragraph of its own, just as
        // a table at the end does not take in the tail.
        if (chain->ParType() != kParTypeTable && par->Next() == chain) {
            if (answer == chain) caretPos += par->Count();
            par->CombineWithNext();
            if (answer == chain) answer = par;
        }
        return answer;
    }
    // At the end with one paragraph.
    TParagraph* copy = TParagraph::CopyParDeep(first, target, TLXOTextObjTypes());
    if (pos < par->Count()) {
        if (undo) AddUndo(par, 2, 1, nullptr, false);
        // Inside a paragraph the copy goes between the halves, and the caret goes to the start of
        // the second half.
        TParagraph* second = par->SplitAt(pos, false);
        par->LinkNext(copy);
        recordInserted(copy);
        caretPos = 0;
        return second;
    }
    par->LinkNext(copy);
    recordInserted(copy);
    caretPos = 0;
    // The caret goes behind the copy when a paragraph follows, otherwise into the copy itself.
    return copy->Next() ? copy->Next() : copy;
}

// ---- Saving ----

namespace {

// Creates and prepares a writer for both save methods. With part false the range arguments are
// ignored and the whole block is written; otherwise the range from startPar to endPar is. The
// writer lives only for this call.
bool RunWriter(TLXORTFDataCollection* doc, const TLettrixReaderWriterClass* cls,
               TLXORTFDataBlock* block, platform::TStream& stream, uint16_t option1,
               uint32_t option2, const std::string& extension, const std::string& formatString,
               bool part, TParagraph* startPar, int32_t startPos, TParagraph* endPar,
               int32_t endPos, bool cellSelection) {
    std::unique_ptr<TLettrixReaderWriter> made = cls->Create(doc);
    auto* writer = dynamic_cast<TLXOCustomTextWriter*>(made.get());
    // The registered class may create something that is not a text writer; nothing is written
    // then, and the save reports false.
    if (!writer) return false;
    writer->FileName = doc->FileName;
    writer->SetOptions(extension);
    // Applied after the extension, so the writer sees the options of the format string last.
    writer->SetOptions(formatString);
    if (doc->StyleLockMode & kNeverWriteStyles) writer->NoStyles = true;
    writer->OptionWord = option2;
    writer->OptionValue = option1;
    writer->Block = block;
    writer->CellSelection = cellSelection;
    if (doc->FormatsAsWebpage()) writer->WebPage = true;
    writer->FolderName = platform::ExtractFilePath(doc->FileName);
    // Fired once the writer is fully set up and before any output. The arguments name the end
    // before the start, and a whole-block save passes -1 and null in place of a range.
    if (doc->OnBeforeWrite)
        doc->OnBeforeWrite(doc, writer, part ? endPos : -1, part ? startPos : -1,
                           part ? endPar : nullptr, part ? startPar : nullptr, block, &stream);
    if (!part) return writer->Write(stream, block);
    return writer->Write(stream, block, startPar, endPar, startPos, endPos);
}

}  // namespace

bool TLXORTFDataCollection::SaveToStream(TLXORTFDataBlock* block, platform::TStream& stream,
                                         uint16_t option1, uint32_t option2,
                                         const std::string& extension,
                                         const std::string& formatString) {
    // Without a block the body for all pages is saved; if there is none, the result is false.
    if (!block) block = FindBlock(K::lxoIsBody, R::lxoraOnAllPages, 0, "");
    // The document's own file name supplies the extension when none is given, which matters for an
    // AUTO format.
    std::string ext = extension.empty() ? platform::ExtractFileExt(FileName) : extension;
    ext = XmlRule(this, ext);
    const TLettrixReaderWriterClass* cls = SelectWriter(formatString, ext);
    if (!cls || !block) return false;
    return RunWriter(this, cls, block, stream, option1, option2, ext, formatString, false, nullptr,
                     0, nullptr, 0, false);
}

bool TLXORTFDataCollection::SaveSelectionToStream(TLXORTFDataBlock* block,
                                                  platform::TStream& stream, uint16_t option1,
                                                  uint32_t options, const std::string& extension,
                                                  const std::string& formatString) {
    TLXORTFDataCursor* cursor = Cursor();
    // Without a block the cursor's block is used, and the range always comes from the cursor, so a
    // missing cursor makes the save fail.
    if (!block && cursor) block = cursor->Block;
    const std::string ext = extension.empty() ? platform::ExtractFileExt(FileName) : extension;
    const TLettrixReaderWriterClass* cls = SelectWriter(formatString, ext);
    if (!cls || !block || !cursor) return false;
    TParagraph *startPar = nullptr, *endPar = nullptr;
    int32_t startPos = 0, endPos = 0;
    TParagraph* anchor = cursor->AnchorPar;
    TParagraph* end = cursor->EndPar;
    const bool cellSelection = cursor->CellSelCount > 0;
    // One selected cell is saved whole, whatever the text positions are: from its start to the end
    // of its last descendant, or of the cell itself if it has no children.
    if (cursor->CellSelCount == 1 && anchor && anchor->Cell()) {
        TParagraph* cell = anchor->Cell();
        startPar = cell;
        startPos = 0;
        endPar = cell->HasChildren() ? cell->LastDescendant() : cell;
        endPos = endPar->Count();
    } else if ((options & kSaveSelectionBetweenMarkers) || (anchor && anchor == end)) {
        // The stored order is the selection's direction; the writer gets the
        // earlier place first.
        startPar = cursor->Reversed ? end : anchor;
        startPos = cursor->Reversed ? cursor->EndPos : cursor->AnchorPos;
        endPar = cursor->Reversed ? anchor : end;
        endPos = cursor->Reversed ? cursor->AnchorPos : cursor->EndPos;
        // Within one paragraph the positions alone decide the order, so 9 and 4 are passed on as 4
        // and 9.
        if (startPar == endPar && startPos > endPos) std::swap(startPos, endPos);
    } else {
        // Here anchor and end are not the same paragraph, so their positions cannot be compared
        // and Reversed alone gives the order.
        startPar = cursor->Reversed ? end : anchor;
        startPos = cursor->Reversed ? cursor->EndPos : cursor->AnchorPos;
        endPar = cursor->Reversed ? anchor : end;
        endPos = cursor->Reversed ? cursor->AnchorPos : cursor->EndPos;
    }
    // A cursor with no selection set has no paragraphs here, and the save ends before a writer is
    // created or the stream touched.
    if (!startPar || !endPar) return false;
    return RunWriter(this, cls, block, stream, option1, options, ext, formatString, true, startPar,
                     startPos, endPar, endPos, cellSelection);
}

}  // namespace richtext
