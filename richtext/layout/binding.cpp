// The view engine's binding: the document it shows (assigned, a source
// control's or its own), the shown block, the base notifications, and loading
// and saving through the document.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "richtext/editor/rtfcontrol.h"
#include "richtext/layout/engine.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

constexpr int32_t kListenerLoadStarts = 2;
constexpr int32_t kListenerLoadEnded = 3;
constexpr int32_t kListenerSaveStarts = 4;
constexpr int32_t kListenerSaveEnded = 5;
constexpr int32_t kNotifyShownBlock = 1021;
// One piece is 1,073,741,824 bytes, which fits an int32_t count (at most 2,147,483,647). A 2.5 GiB
// text thus goes through in pieces of 1, 1 and 0.5 GiB.
constexpr size_t kStreamPiece = size_t{1} << 30;

}  // namespace

// No document is made here. GetRTFData finds or creates one on first use, so hooks and assigned
// data can still be set after construction.
TLXORTFEngineBasis::TLXORTFEngineBasis(platform::TComponent* owner) : TComponent(owner) {
    FViewOptions.Include(TLXOViewOption::lxoTraditionalMisspellMarkers);
}

// The order matters: the engine leaves the document and its cursor while both still exist, then
// its own document goes, and last the properties that document points to. Errors are swallowed
// because an exception leaving a destructor ends the program.
TLXORTFEngineBasis::~TLXORTFEngineBasis() {
    try {
        ClearPlacedObjects();
        // The fields are read directly, since GetRTFData would create a document just to destroy
        // it.
        TLXORTFDataCollection* doc = FAssignedDoc ? FAssignedDoc : FOwnDoc.get();
        if (doc && FRegistered) doc->AttachEngine(this, false);
        if (doc)
            if (TLXORTFDataCursor* cursor = doc->Cursor(); cursor && cursor->GetEngine() == this)
                cursor->SetEngine(nullptr);
        FOwnDoc.reset();
        if (FOwnProps) {
            // An assigned document may outlive the engine, so it must not keep a pointer to
            // properties freed below.
            if (FAssignedDoc && FAssignedDoc->DocumentProps() == FOwnProps.get())
                FAssignedDoc->SetProps(nullptr);
            FOwnProps.reset();
        }
    } catch (...) {
    }
}

// ---- The document ----

void TLXORTFEngineBasis::AssignRTFData(TLXORTFDataCollection* doc, TLXORTFProps* props) {
    // Properties may come without a document; they are kept for the document GetRTFData creates
    // later.
    if (!doc && !props) return;
    // Once the engine has its own document, an assigned one is refused without notice;
    // ReleaseRTFData has to drop the own one first.
    if (doc && FOwnDoc) return;
    FAssignedDoc = doc;
    FAssignedProps = props;
    if (doc) {
        // Registered now, so that the engine leaves the document when it
        // goes, whether or not it asked for the document meanwhile.
        FRegistered = true;
        doc->AttachEngine(this, true);
    }
}

// Tests without creating anything. Methods that must not bring a document into being ask this
// before they call GetRTFData or GetCursor.
bool TLXORTFEngineBasis::HasRTFData() const {
    return FSourceControl || FAssignedDoc || FOwnDoc;
}

// Looks for the document in a fixed order: assigned, the source control's, the own one, one
// supplied by the BeforeCreateRTFData hook, and only then a new one. A mere query can therefore
// create a document and run hooks.
TLXORTFDataCollection* TLXORTFEngineBasis::GetRTFData() {
    TLXORTFDataCollection* doc = FAssignedDoc;
    if (!doc && FSourceControl) {
        // Stored as the assigned document, so later calls don't ask the control again and
        // ReleaseRTFData detaches from it instead of deleting it.
        FAssignedDoc = FSourceControl->GetDataCollection();
        doc = FAssignedDoc;
    }
    if (!doc) doc = FOwnDoc.get();
    if (!doc && BeforeCreateRTFData) {
        BeforeCreateRTFData(this);
        doc = FAssignedDoc;
    }
    if (!doc) {
        FOwnDoc = std::make_unique<TLXORTFDataCollection>(this);
        doc = FOwnDoc.get();
        if (FAssignedProps) {
            doc->SetProps(FAssignedProps);
        } else {
            // Own properties survive ReleaseRTFData, so a second own document reuses them, and
            // AfterCreateRTFProps then runs again for the same object.
            if (!FOwnProps) FOwnProps = std::make_unique<TLXORTFProps>();
            doc->SetProps(FOwnProps.get());
            if (AfterCreateRTFProps) AfterCreateRTFProps(this);
        }
        if (AfterCreateRTFData) AfterCreateRTFData(this);
        // A hook may have let the engine show another document.
        doc = FAssignedDoc ? FAssignedDoc : FOwnDoc.get();
    }
    // Registers once per binding. A document that a hook passed through AssignRTFData is already
    // registered and is not attached twice.
    if (doc && !FRegistered) {
        FRegistered = true;
        doc->AttachEngine(this, true);
    }
    return doc;
}

void TLXORTFEngineBasis::ReleaseRTFData() {
    if (FAssignedDoc) {
        FAssignedDoc->AttachEngine(this, false);
        FAssignedDoc = nullptr;
    } else {
        FOwnDoc.reset();
    }
    // A document bound later registers afresh.
    FRegistered = false;
    // The shown block belonged to the released document, so the pointer must not be carried over
    // to the next one.
    FDisplayedBlock = nullptr;
}

TLXORTFDataCursor* TLXORTFEngineBasis::GetCursor() {
    return GetRTFData()->Cursor();
}

TLXORTFDataBlock* TLXORTFEngineBasis::GetBodyBlock() {
    TLXORTFDataCollection* doc = GetRTFData();
    if (TLXORTFDataBlock* body = doc->CurrentBodyBlock()) return body;
    return doc->GetOrAddBlock(TLXOPagePropertyKind::lxoIsBody,
                              TLXOPagePropertyRange::lxoraOnAllPages, "");
}

TParagraph* TLXORTFEngineBasis::GetDisplayedFirstPar() {
    return FDisplayedBlock ? FDisplayedBlock->GetFirstPar() : nullptr;
}

void TLXORTFEngineBasis::SetDisplayedBlock(TLXORTFDataBlock* block) {
    if (block == FDisplayedBlock) return;
    // Set before the notifications, so an engine that reacts to them already finds the new block.
    // With nullptr, the kind and range of the last block stay, and Notify relies on that kind
    // after a load.
    FDisplayedBlock = block;
    TLXORTFDataCollection* doc = GetRTFData();
    if (block) {
        doc->NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
        FDisplayedKind = block->Kind();
        FDisplayedRange = block->Range;
    }
    doc->NotifyEngines(kNotifyShownBlock, this, nullptr);
}

TLXORTFDataBlock* TLXORTFEngineBasis::GetCursorBlock() {
    if (!HasRTFData()) return nullptr;
    TLXORTFDataCursor* cursor = GetCursor();
    return cursor ? cursor->GetBlock() : nullptr;
}

void TLXORTFEngineBasis::SetCursorBlock(TLXORTFDataBlock* block) {
    // Clearing the cursor's block needs no document, so none is created for it; a real block goes
    // on to GetCursor.
    if (!HasRTFData() && !block) return;
    if (TLXORTFDataCursor* cursor = GetCursor()) cursor->SetBlock(block);
}

bool TLXORTFEngineBasis::ReturnToBody() {
    TLXORTFDataCursor* cursor = GetCursor();
    if (!cursor) return false;
    TLXORTFDataBlock* block = cursor->GetBlock();
    // A cursor without a block is moved to the body too, unless no block is displayed either, as
    // both are then nullptr and count as equal.
    if (block == FDisplayedBlock || (block && block->Kind() == TLXOPagePropertyKind::lxoIsBody))
        return false;
    cursor->SetBlock(GetBodyBlock());
    cursor->ReadCPAttr();
    return true;
}

void TLXORTFEngineBasis::Notify(int32_t code, platform::TObject* obj) {
    (void)obj;
    switch (code) {
        case kNotifyRepaint:
            Repaint();
            break;
        case kNotifyCleared:
            // Compared by address only: the block may be gone.
            if (FDisplayedBlock && !GetRTFData()->HasBlock(FDisplayedBlock))
                FDisplayedBlock = nullptr;
            break;
        case kNotifyBodyLoaded:
            // FDisplayedBlock may be nullptr by now, so the remembered kind decides: an engine
            // that last showed a header is not switched to the body.
            if (FDisplayedKind == TLXOPagePropertyKind::lxoIsBody) FDisplayedBlock = GetBodyBlock();
            break;
        default:
            break;
    }
}

// ---- Options ----

void TLXORTFEngineBasis::SetViewOptions(const TLXOViewOptions& value) {
    if (value == FViewOptions) return;
    FViewOptions = value;
    FDesktopBufferValid = 0;
}

void TLXORTFEngineBasis::SetViewOptionsEx(const TLXOViewOptionsEx& value) {
    if (value == FViewOptionsEx) return;
    FViewOptionsEx = value;
    FDesktopBufferValid = 0;
}

platform::TColor TLXORTFEngineBasis::GetPaletteColor(int32_t index, platform::TColor defaultColor) {
    // Index 0 means the caller's default unless that is kNoColor; then entry 0 is looked up like
    // the others.
    if (!HasRTFData() || (index == 0 && defaultColor != TLXORTFProps::kNoColor))
        return defaultColor;
    TLXORTFProps* props = GetRTFData()->DocumentProps();
    return props ? props->GetColor(index) : defaultColor;
}

// ---- Loading and saving ----

const TLettrixReaderWriterClass* TLXORTFEngineBasis::SelectReaderFor(platform::TStream* stream,
                                                                     const std::string& format) {
    return GetRTFData()->SelectReader(stream, format, FileExtension);
}

const TLettrixReaderWriterClass* TLXORTFEngineBasis::SelectWriterFor(const std::string& format) {
    return GetRTFData()->SelectWriter(format, FileExtension);
}

// Returns nullptr when the format carries neither marker, and the caller then reads the stream
// itself. Otherwise the stream is consumed from its current position to its end.
std::unique_ptr<platform::TMemoryStream> TLXORTFEngineBasis::Narrowed(platform::TStream& stream,
                                                                      const std::string& format) {
    const std::string lower = platform::LowerCase(format);
    const bool zap1 = lower.find("-zap1") != std::string::npos;
    const bool zap2 = lower.find("-zap2") != std::string::npos;
    if (!zap1 && !zap2) return nullptr;
    const int64_t remaining = stream.Size() - stream.Position();
    std::string wide(static_cast<size_t>(remaining > 0 ? remaining : 0), '\0');
    // Read in pieces that a 32-bit count can carry.
    for (size_t done = 0; done < wide.size();) {
        const size_t piece = std::min<size_t>(wide.size() - done, kStreamPiece);
        stream.ReadBuffer(wide.data() + done, static_cast<int32_t>(piece));
        done += piece;
    }
    // Byte k of the narrow text is the byte at 2k + 1; "-zap1" keeps the
    // first byte as it is.
    std::string narrow(wide.size() / 2, '\0');
    // The bytes "xayb" give "ab" with "-zap2" and "xb" with "-zap1". An odd last byte is dropped:
    // 5 bytes make 2, and the highest index read is 3.
    for (size_t k = 0; k < narrow.size(); ++k)
        narrow[k] = (zap1 && k == 0) ? wide[0] : wide[2 * k + 1];
    auto memory = std::make_unique<platform::TMemoryStream>();
    for (size_t done = 0; done < narrow.size();) {
        const size_t piece = std::min<size_t>(narrow.size() - done, kStreamPiece);
        memory->WriteBuffer(narrow.data() + done, static_cast<int32_t>(piece));
        done += piece;
    }
    memory->SetPosition(0);
    return memory;
}

void TLXORTFEngineBasis::NotifyEditor(int32_t state) {
    if (TLXOCustomRTFControl* editor = GetEditor()) editor->NotifyListeners(state);
}

bool TLXORTFEngineBasis::LoadFromStream(platform::TStream& stream, bool insert,
                                        const std::string& format, bool keepInCell,
                                        TLXOCustomTextReader* reader, intptr_t item,
                                        const TLXOEngineLoadCallback& callback) {
    // Must live until the load is over, because params.Stream points into it.
    std::unique_ptr<platform::TMemoryStream> narrowed = Narrowed(stream, format);
    platform::TStream& input = narrowed ? *narrowed : stream;
    NotifyEditor(kListenerLoadStarts);
    TLXORTFDataCollection* doc = GetRTFData();
    TLXOLoadParams params;
    params.Stream = &input;
    params.InsertMode = insert;
    params.AfterLoad = callback;
    params.UserValue = item;
    params.Target = FDisplayedBlock;
    params.ReaderOptions = ReaderOptions;
    params.ReaderSetting = ReaderSetting;
    params.ReaderValue = ReaderValue;
    params.DefaultFormat = LoadFormat;
    params.Extension = FileExtension;
    params.FileName = LastFileName;
    params.Reader = reader;
    params.KeepInCell = keepInCell;
    params.Format = format.empty() ? LoadFormat : format;
    const bool loaded = doc->LoadFromStream(params);
    doc->ForgetCurrentBody();
    // The body is shown after a successful load that left nothing displayed, and also when the
    // displayed block is gone, even if the load failed.
    if ((loaded && !FDisplayedBlock) || (FDisplayedBlock && !doc->HasBlock(FDisplayedBlock)))
        SetDisplayedBlock(GetBodyBlock());
    NotifyEditor(kListenerLoadEnded);
    return loaded;
}

bool TLXORTFEngineBasis::SaveToStream(platform::TStream& stream, const std::string& format) {
    NotifyEditor(kListenerSaveStarts);
    const bool saved =
        GetRTFData()->SaveToStream(FDisplayedBlock, stream, WriteValue, WriteOptions, FileExtension,
                                   format.empty() ? SaveFormat : format);
    // Sent for a save that returned false as well, so listeners can pair it with the start.
    NotifyEditor(kListenerSaveEnded);
    return saved;
}

bool TLXORTFEngineBasis::SaveSelectionToStream(platform::TStream& stream,
                                               const std::string& format) {
    return GetRTFData()->SaveSelectionToStream(FDisplayedBlock, stream, WriteValue, WriteOptions,
                                               FileExtension, format.empty() ? SaveFormat : format);
}

void TLXORTFEngineBasis::SetBasePath(const std::string& path) {
    FBasePath = path;
    // Removes a single separator: "docs/" becomes "docs", "docs//" becomes "docs/", and "/" alone
    // becomes empty.
    if (!FBasePath.empty() && (FBasePath.back() == '\\' || FBasePath.back() == '/'))
        FBasePath.pop_back();
}

}  // namespace richtext
