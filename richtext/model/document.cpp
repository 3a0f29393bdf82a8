// The document: views and notifications, properties registration, tag
// names, block look-ups, header and footer choice, generation marks, Clear.
#include "richtext/model/document.h"

#include <algorithm>
#include <chrono>

#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/font.h"
#include "richtext/model/labeldef.h"
#include "richtext/model/numbering.h"
#include "richtext/model/object.h"
#include "richtext/model/objenv.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

// The steady clock cannot jump backwards when the system time is set, so differences between two
// readings hold. Its starting point is arbitrary: a single value means nothing as a time of day.
uint64_t TickCount() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool IsHeaderOrFooter(TLXOPagePropertyKind kind) {
    return kind == TLXOPagePropertyKind::lxoIsHeader || kind == TLXOPagePropertyKind::lxoIsFooter;
}

// Loads saved attributes into an owned interface with its change event
// held off.
void LoadWithoutReport(TLXOOwnedCharAttrInterface& attrs, const TLXOAbstractCharAttrStore& store) {
    TLXOOwnedAttrChangeEvent event = std::move(attrs.OnChange);
    // A moved-from event may still hold something, so it is emptied explicitly; otherwise
    // LoadFromStore could still reach the handler.
    attrs.OnChange = nullptr;
    try {
        attrs.LoadFromStore(store);
    } catch (...) {
        // The handler goes back on both paths; without this one a failed load would leave the
        // interface silent for good.
        attrs.OnChange = std::move(event);
        throw;
    }
    attrs.OnChange = std::move(event);
}

}  // namespace

// Without a registered default class the blocks are plain TLXORTFDataBlock items. The owner is
// passed on unchanged to the main constructor.
TLXORTFDataCollection::TLXORTFDataCollection(platform::TPersistent* owner)
    : TLXORTFDataCollection(
          DefaultBlockClass() ? *DefaultBlockClass() : TLXORTFDataBlock::BlockClass(), owner) {}

TLXORTFDataCollection::TLXORTFDataCollection(const platform::TCollectionItemClass& itemClass,
                                             platform::TPersistent* owner)
    : TCollection(itemClass), FOwner(owner) {
    FLabelDef = std::make_unique<TLXOLabelDef>(nullptr);
    FLabelDef->SetDocument(this);
    // The header must exist before the default section, which is given a pointer to it, as are the
    // sections GetSectionProps makes later.
    FHeader = std::make_unique<TTextHeader>(this);
    FDefaultSection = std::make_unique<TLXORTFSectionProps>(this, FHeader.get());
    FDefaultSection->SetForwardAll(true);
    FVariables = std::make_unique<TLXORTFExtraDataCollection>(nullptr);
    // One handler serves both attribute sets; AttrChanged tells them apart by the sender. It
    // captures this, so the interfaces must not outlive the document.
    auto changed = [this](TLXOOwnedCharAttrInterface* sender, const TLXOCharAttrEntry& change) {
        AttrChanged(sender, change);
    };
    FWritingAttrs = std::make_unique<TLXOOwnedCharAttrInterface>(this, changed);
    FDefaultAttrs = std::make_unique<TLXOOwnedCharAttrInterface>(this, changed);
    FFont = std::make_unique<TLXOFont>();
    FObjects = std::make_unique<TLXOObjectList>();
    FObjectEnv = std::make_unique<TLXOObjectEnv>(this);
    FCursor = std::make_unique<TLXORTFDataCursor>(this);
    FPrintParameter = std::make_unique<TLXOPrintParameter>();
    for (int32_t i = 0; i < kSpecialTextAttrCount; ++i) {
        FSpecialText.push_back(MakeSpecialTextAttr(i, this));
        FSpecialText.back()->OnChange = [this](platform::TObject*, uint8_t, int32_t) {
            NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
        };
    }
}

// Answers null for an index outside 0 to the last special text, so callers can probe without
// knowing the count.
TCharacterAttr* TLXORTFDataCollection::SpecialTextAttr(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(FSpecialText.size())) return nullptr;
    return FSpecialText[static_cast<size_t>(index)].get();
}

TLXORTFDataCollection::~TLXORTFDataCollection() {
    // The descendant is gone: blocks and paragraphs must not ask it for the
    // cursor or undo recording any more. Views still attached may already
    // be freed (a view detaches itself while it lives), so they hear
    // nothing now.
    FDestroying = true;
    FEngines.clear();
    // An exception leaving a destructor would end the program, so failures while freeing stop here
    // and the properties are still detached below.
    try {
        FOwnUndo.reset();
        // Blocks are freed here, not left to the base class: its destructor runs after this
        // class's members are gone, and the blocks could no longer reach them.
        FreeAllBlocks();
        FObjects->Clear();
        FCursor.reset();
    } catch (...) {
    }
    TLXORTFProps* props = FProps;
    // The member is emptied before detaching, so a PropsDestroyed call arriving now finds no match
    // and does nothing.
    FProps = nullptr;
    if (props) props->DetachDocument(this);
    // The attached properties may be one of the owned objects, so these go last; freed earlier,
    // DetachDocument would run on a dead object.
    FOwnedProps.clear();
}

// ---- Writing and default attributes ----

void TLXORTFDataCollection::GetDefaultCharEntry(TLXOCharAttrEntry& entry) const {
    entry = FDefaultAttrs->Entry();
}

void TLXORTFDataCollection::AttrChanged(TLXOOwnedCharAttrInterface* sender,
                                        const TLXOCharAttrEntry& change) {
    (void)change;
    // Only the writing attributes reach into the text, through the caret's paragraph. A change of
    // the default attributes is just reported to the views.
    if (sender == FWritingAttrs.get()) WritingAttrLink(sender);
    NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
}

// Carries the writing attributes over to an empty caret paragraph, which has no characters to hold
// them, by way of its paragraph end word. Answers the caret paragraph whether or not anything
// changed, and null when there is no cursor or caret.
TParagraph* TLXORTFDataCollection::WritingAttrLink(TLXOOwnedCharAttrInterface* attrs) {
    TLXORTFDataCursor* cursor = Cursor();
    TParagraph* par = cursor ? cursor->CaretPar : nullptr;
    if (!par || !attrs) return par;
    if (par->Count() == 0) {
        const uint32_t index = attrs->GetCharAttrIndex();
        // Only the index part is compared, so a paragraph that already has these attributes is not
        // marked as changed.
        if ((par->ParEndWord() & kAttrWordIndexMask) != index) {
            // The flag bits share the word with the attribute index and must survive, hence the
            // masked merge instead of a plain store.
            par->SetParEndWord((par->ParEndWord() & kAttrWordFlagMask) | index);
            par->State().Include(kParChanged);
        }
    }
    return par;
}

// ---- Views and notifications ----

void TLXORTFDataCollection::NotifyEngines(int32_t code, platform::TObject* obj,
                                          TLXORTFEngineBasis* except) {
    // Views may attach and detach (themselves or others) while notified:
    // every view attached when the call starts hears the code once, unless
    // it is gone by its turn (it may be freed then); views attached
    // meanwhile hear nothing.
    const std::vector<TLXORTFEngineBasis*> views = FEngines;
    for (TLXORTFEngineBasis* engine : views) {
        if (!engine || engine == except) continue;
        // The live list is searched again before every call. With views A, B and C, if A detaches
        // B while being notified, B is skipped and C still hears the code.
        if (std::find(FEngines.begin(), FEngines.end(), engine) == FEngines.end()) continue;
        engine->Notify(code, obj);
    }
}

// Attaching is idempotent: a second attach adds no second entry, so a view is notified once per
// code. Detaching also drops the references that the cursor and ReferenceEngine hold to the view,
// since GetFormatEngine would otherwise go on answering it.
void TLXORTFDataCollection::AttachEngine(TLXORTFEngineBasis* engine, bool attach) {
    if (!engine) return;
    auto it = std::find(FEngines.begin(), FEngines.end(), engine);
    if (attach) {
        if (it == FEngines.end()) FEngines.push_back(engine);
        return;
    }
    if (it == FEngines.end()) return;
    *it = nullptr;
    FEngines.erase(it);
    if (!FDestroying)
        if (TLXORTFDataCursor* cursor = Cursor(); cursor && cursor->Engine == engine)
            cursor->Engine = nullptr;
    if (ReferenceEngine == engine) ReferenceEngine = nullptr;
}

void TLXORTFDataCollection::ReformatBlock(TLXORTFDataBlock* block) {
    if (!block) return;
    // The flag is raised before the call, so the block already counts as needing layout when
    // Reformat runs.
    block->NeedsLayout = true;
    block->Reformat(-1, -1);
}

int32_t TLXORTFDataCollection::BlockPageCount(const TLXORTFDataBlock* block) const {
    return block && block->Pages ? block->Pages->Count() : 0;
}

bool TLXORTFDataCollection::PageHoldsLine(const TLXORTFDataBlock* block, int32_t page,
                                          const TParagraph* par, int32_t line) const {
    const TLXOVirtPage* p = block && block->Pages ? block->Pages->GetPage(page) : nullptr;
    if (!p || !par || line < 0) return false;
    // The line's own record reference answers at once when it lies here.
    if (line < par->LineCount()) {
        // PageLineRef counts from 1, with 0 for no record: a value of 3 means record 2 of the
        // page. The reference may belong to another page or be out of date, so paragraph and line
        // number are checked before it is believed.
        const int32_t ref = par->Lines()[static_cast<size_t>(line)].PageLineRef;
        TLXOPageLine r;
        if (ref > 0 && p->GetLine(ref - 1, r) && r.Par == par && !r.IsBox() &&
            r.LineNo == static_cast<uint32_t>(line))
            return true;
    }
    // The slow path decides when the reference does not fit. Box records are passed over even if
    // they name the same paragraph and line.
    for (int32_t i = 0; i < p->LineCount(); ++i) {
        TLXOPageLine r;
        if (p->GetLine(i, r) && r.Par == par && !r.IsBox() &&
            r.LineNo == static_cast<uint32_t>(line))
            return true;
    }
    return false;
}

TLXORTFEngineBasis* TLXORTFDataCollection::Engines(int32_t index) const {
    return index >= 0 && index < EngineCount() ? FEngines[static_cast<size_t>(index)] : nullptr;
}

// Preference runs from the explicitly set ReferenceEngine to the cursor's view to the view
// attached first; null when no view is attached at all. The cursor is left out during destruction.
TLXORTFEngineBasis* TLXORTFDataCollection::GetFormatEngine() const {
    if (ReferenceEngine) return ReferenceEngine;
    if (!FDestroying)
        if (TLXORTFDataCursor* cursor = Cursor(); cursor && cursor->Engine) return cursor->Engine;
    return FEngines.empty() ? nullptr : FEngines.front();
}

void TLXORTFDataCollection::RequestReformat(bool reMeasure) {
    // The flag is set before the views hear anything, so a view that reacts at once already sees
    // the document as needing a reformat. The repaint code follows the layout code for the same
    // reason: painting needs the new state.
    FReformatNeeded = true;
    NotifyEngines(reMeasure ? kNotifyReMeasure : kNotifyTextChanged, nullptr, nullptr);
    NotifyEngines(kNotifyRepaint, nullptr, nullptr);
}

void TLXORTFDataCollection::ResetLayoutResolution() {
    // The order matters: the option decides the mode, the properties then choose their resolution
    // from it, and only after that do the header and sections update their pixel layout. Cached
    // font metrics are dropped because they were measured for the earlier resolution.
    UseScreenResolution = FormatOptions.Contains(TLXOFormatOption::lxofAlwaysFormatWithScreenRes);
    if (FProps) {
        FProps->CacheList().Clear();
        FProps->SetResolutionMode(UseScreenResolution);
    }
    if (FHeader) FHeader->UpdatePixelLayout();
    for (const auto& section : FSections) section->UpdatePixelLayout();
    RequestReformat(true);
}

void TLXORTFDataCollection::ReformatAllDocuments() {
    TLXORTFProps* props = FProps;
    if (!props) {
        RequestReformat(true);
        return;
    }
    props->CacheList().Clear();
    // The resolution belongs to the shared properties, so this document's screen setting becomes
    // the reference for every document attached to them.
    props->SetResolutionMode(UseScreenResolution);
    // The documents are collected first because notified views may attach or detach documents,
    // which would shift the list during the loop.
    std::vector<TLXORTFDataCollection*> docs;
    for (int32_t i = 0; i < props->DocumentCount(); ++i) docs.push_back(props->Documents(i));
    for (TLXORTFDataCollection* doc : docs) doc->RequestReformat(true);
}

void TLXORTFDataCollection::BeginUpdate() {
    TCollection::BeginUpdate();
    ++FUpdateCount;
}

void TLXORTFDataCollection::EndUpdate() {
    // A surplus EndUpdate is ignored, so the counter cannot go below zero and swallow a later
    // update.
    if (FUpdateCount <= 0) return;
    TCollection::EndUpdate();
    // Only the outermost call reports: after two nested BeginUpdate calls the first EndUpdate
    // leaves the counter at 1 and stays quiet, the second reaches 0 and notifies. It does so
    // whether or not anything was changed in between.
    if (--FUpdateCount == 0) {
        FReformatNeeded = true;
        NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
    }
}

namespace {

// Reports Text with the milliseconds since the previous call of the same
// event (0 on the first); without a text only the time base moves.
void TimedReport(TLXORTFDataCollection* document, const TLXOStatusEvent& event, bool& started,
                 uint64_t& lastTick, int32_t code, const std::string& text) {
    // Without a handler the time base does not move either. With one, calls at 1000, 1200 (empty
    // text) and 1250 ms report 0, nothing and 50.
    if (!event) return;
    const uint64_t now = TickCount();
    const uint32_t elapsed = started ? static_cast<uint32_t>(now - lastTick) : 0;
    // The base moves before the event is called, so time spent inside the handler counts towards
    // the next report.
    lastTick = now;
    started = true;
    if (!text.empty()) event(document, code, elapsed, text);
}

}  // namespace

void TLXORTFDataCollection::ShowStatus(int32_t code, const std::string& text) {
    // Status and trace keep separate time bases, so calls of one do not shorten the times the
    // other reports.
    TimedReport(this, OnStatus, FStatusStarted, FLastTick, code, text);
}

void TLXORTFDataCollection::TraceFormat(int32_t code, const std::string& text) {
    TimedReport(this, OnTraceFormat, FTraceStarted, FLastTraceTick, code, text);
}

void TLXORTFDataCollection::CallDrawHook(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                                         int32_t f) {
    if (OnDrawHook) OnDrawHook(this, a, b, c, d, e, f);
}

bool TLXORTFDataCollection::AllowAction(platform::TObject* item, int32_t kind) {
    // Permission is the default: without a handler, or with one that leaves the flag alone, the
    // action goes ahead.
    bool allowed = true;
    if (OnAllow) OnAllow(this, item, allowed, kind);
    return allowed;
}

// ---- Properties ----

void TLXORTFDataCollection::SetProps(TLXORTFProps* props) {
    // More than a shortcut: attaching the same properties again would give back the same bit, and
    // the detach that follows would then remove the registration just confirmed.
    if (props == FProps) return;
    // Attach first: a refusal leaves the document with its old properties.
    const uint32_t bit = props ? props->AttachDocument(this) : 0;
    if (FProps) FProps->DetachDocument(this);
    FProps = props;
    FPropsBit = bit;
    // The document's font is linked to the document only while there are properties to resolve
    // names and colours against.
    FFont->SetDocument(props ? this : nullptr);
}

void TLXORTFDataCollection::SetOwnedProps(std::unique_ptr<TLXORTFProps> props) {
    TLXORTFProps* raw = props.get();
    // Ownership is taken after the switch. If the new properties refuse the document, the
    // exception frees them on the way out and the old ones stay in use. A null argument just
    // detaches; earlier owned objects are kept.
    SetProps(raw);
    // Paragraphs made under earlier owned properties still use them: every
    // owned properties object lives as long as the document.
    if (props) FOwnedProps.push_back(std::move(props));
}

void TLXORTFDataCollection::PropsDestroyed(TLXORTFProps* props) {
    // A notice from properties the document no longer uses is ignored. There is no DetachDocument
    // call here, because the properties are already being destroyed.
    if (FProps != props) return;
    FProps = nullptr;
    FPropsBit = 0;
    FFont->SetDocument(nullptr);
}

// ---- Page setup, sections, variables, label sheet ----

TLXORTFSectionProps* TLXORTFDataCollection::GetSectionProperty(int32_t index) const {
    // The index is a position in the section list, not a section id, and a wrong one raises.
    // GetSectionProps takes ids and makes what is missing instead.
    if (index < 0 || index >= SectionCount())
        throw platform::Exception(
            "Wrong index in GetSectionProperty!\r(Hint: Use GetSectionProps() with par.SectionID)");
    return FSections[static_cast<size_t>(index)].get();
}

TLXORTFSectionProps* TLXORTFDataCollection::GetSectionProps(int32_t sectionID) {
    // Ids of 0 and below stand for the document's own header properties, so this function gives an
    // answer for any id.
    if (sectionID <= 0) return FHeader.get();
    if (TLXORTFSectionProps* found = GetSectionByID(static_cast<uint32_t>(sectionID))) return found;
    auto section = std::make_unique<TLXORTFSectionProps>(this, FHeader.get());
    section->SetSectionID(sectionID);
    section->Reset();
    // The raw pointer is indexed before the section moves into the list. Later growth of the list
    // moves only the owning pointers, so indexed addresses stay valid until the section is
    // removed.
    FSectionIndex.emplace(sectionID, section.get());
    FSections.push_back(std::move(section));
    return FSections.back().get();
}

TLXORTFSectionProps* TLXORTFDataCollection::GetSectionByID(uint32_t id) const {
    // Sections get their ids here only, so the index answers; readers make
    // sections by the ten thousand.
    if (id == 0 || id > static_cast<uint32_t>(INT32_MAX)) return nullptr;
    // The index is keyed by signed ids, hence the range check before the cast. Nothing is created
    // here, unlike in GetSectionProps.
    const auto it = FSectionIndex.find(static_cast<int32_t>(id));
    return it == FSectionIndex.end() ? nullptr : it->second;
}

TLXORTFSectionProps* TLXORTFDataCollection::AddSectionProps() {
    // Sections that a reader made under their stored ids keep them: the
    // counter passes over ids in use. It wraps like every growing counter.
    do {
        // With the counter at 2 and ids 3 and 4 already read from a file, the loop passes both and
        // settles on 5. The wrap goes to 1, not 0, because 0 means the header.
        FSectionCounter = FSectionCounter == INT32_MAX ? 1 : FSectionCounter + 1;
    } while (GetSectionByID(static_cast<uint32_t>(FSectionCounter)));
    return GetSectionProps(FSectionCounter);
}

TLXORTFSectionProps* TLXORTFDataCollection::NewSection(uint32_t& id) {
    TLXORTFSectionProps* section = AddSectionProps();
    id = static_cast<uint32_t>(section->SectionID());
    return section;
}

// Takes the sections out and hands them to the caller, so pointers to them stay valid for as long
// as the caller keeps the result. The section counter is not turned back.
std::vector<std::unique_ptr<TLXORTFSectionProps>> TLXORTFDataCollection::RemoveSectionProps(
    int32_t sectionID) {
    std::vector<std::unique_ptr<TLXORTFSectionProps>> removed;
    if (sectionID <= 0) return removed;
    for (auto it = FSections.begin(); it != FSections.end();) {
        if ((*it)->SectionID() == sectionID) {
            // The index entry must go together with the list entry; otherwise GetSectionByID would
            // keep answering a section the document no longer owns.
            FSectionIndex.erase(sectionID);
            removed.push_back(std::move(*it));
            it = FSections.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

bool TLXORTFDataCollection::HasLandscapeSection() const {
    for (const auto& section : FSections)
        if ((section->Select() & kSelectPageSize) != 0 && section->Landscape()) return true;
    return false;
}

void TLXORTFDataCollection::SetActiveSectionID(int32_t id) {
    // While the label sheet is active the section id is forced to 0, which GetSectionProps
    // resolves to the header.
    FActiveSectionID = FLabelDef->GetActive() ? 0 : id;
}

// ---- Tag names ----

int32_t TLXORTFDataCollection::AddTagName(const std::string& name) {
    if (name.empty()) return 0;
    const std::string lower = platform::LowerCase(name);
    for (size_t i = 0; i < FTagNames.size(); ++i)
        if (FTagNames[i] == lower) return static_cast<int32_t>(i) + 1;
    FTagNames.push_back(lower);
    return static_cast<int32_t>(FTagNames.size());
}

std::string TLXORTFDataCollection::GetTagName(int32_t index) const {
    return index >= 1 && index <= static_cast<int32_t>(FTagNames.size())
               ? FTagNames[static_cast<size_t>(index) - 1]
               : std::string();
}

int32_t TLXORTFDataCollection::TagNameIndex(const std::string& name, bool add) {
    if (add) return AddTagName(name);
    const std::string lower = platform::LowerCase(name);
    for (size_t i = 0; i < FTagNames.size(); ++i)
        if (!lower.empty() && FTagNames[i] == lower) return static_cast<int32_t>(i) + 1;
    return 0;
}

// ---- Blocks ----

TLXORTFDataBlock* TLXORTFDataCollection::Blocks(int32_t index) const {
    // The cast is unchecked: whatever item class the constructor was given must derive from
    // TLXORTFDataBlock.
    return index >= 0 && index < Count() ? static_cast<TLXORTFDataBlock*>(Items(index)) : nullptr;
}

// Answers the first match in collection order. The name "*" accepts any block, while an empty name
// accepts unnamed blocks only. Names compare without regard to case.
TLXORTFDataBlock* TLXORTFDataCollection::FindBlock(TLXOPagePropertyKind kind,
                                                   TLXOPagePropertyRange range, int32_t sectionID,
                                                   const std::string& name) {
    for (int32_t i = 0; i < Count(); ++i) {
        TLXORTFDataBlock* b = Blocks(i);
        if (b->Kind() != kind) continue;
        // A body matches whatever its range is; the range only tells headers and footers apart.
        if (kind != TLXOPagePropertyKind::lxoIsBody && b->Range != range) continue;
        if (b->UsedForSectionID != sectionID) continue;
        if (name != "*" && !platform::SameText(b->Name, name)) continue;
        return b;
    }
    // A failed search for a last-page footer also switches LastPageFooter off. This side effect is
    // why the function is not const.
    if (kind == TLXOPagePropertyKind::lxoIsFooter &&
        range == TLXOPagePropertyRange::lxoraOnLastPage)
        LastPageFooter = false;
    return nullptr;
}

TLXORTFDataBlock* TLXORTFDataCollection::FindBlockInSets(
    const TLXOPagePropertyKinds& kinds, const TLXOPagePropertyRanges& ranges) const {
    for (int32_t i = 0; i < Count(); ++i) {
        TLXORTFDataBlock* b = Blocks(i);
        if (kinds.Contains(b->Kind()) && ranges.Contains(b->Range)) return b;
    }
    return nullptr;
}

// These three ranges cannot be decided for a page until it is known whether it is the last one.
// Section and name do not matter here: one such block anywhere is enough.
bool TLXORTFDataCollection::NeedsLastPageInfo() const {
    return FindBlockInSets({TLXOPagePropertyKind::lxoIsHeader, TLXOPagePropertyKind::lxoIsFooter},
                           {TLXOPagePropertyRange::lxoraOnLastPage,
                            TLXOPagePropertyRange::lxoraNotOnFirstAndLastPages,
                            TLXOPagePropertyRange::lxoraNotOnLastPage}) != nullptr;
}

// Picks the header or footer text for one page of a section. The event comes first, then blocks
// with the most specific range, then a block the event merely offered, and last the general ranges
// in collection order. The page index counts from 0.
TLXORTFDataBlock* TLXORTFDataCollection::GetSpecialText(TParagraph* par, int32_t posInPar,
                                                        int32_t sectionID, bool& isLastPage,
                                                        TLXOPagePropertyKind kind,
                                                        int32_t pageIndex) {
    using R = TLXOPagePropertyRange;
    TLXORTFDataBlock* fromEvent = nullptr;
    if (OnGetSpecialText) {
        bool useThis = false;
        // The event gets the page number counted from 1, so index 0 is reported as page 1.
        OnGetSpecialText(this, par, posInPar, pageIndex + 1, kind, isLastPage, useThis, fromEvent);
        // With useThis set, the event's answer is final even when it is null, which leaves the
        // page without such a text.
        if (useThis) {
            SpecialTextFromEvent = true;
            return fromEvent;
        }
    }
    auto find = [&](R range) { return FindBlock(kind, range, sectionID, "*"); };
    TLXORTFDataBlock* block = nullptr;
    // The first page prefers its own block. If it is also the last page, as in a one-page
    // document, the last-page block comes next, and then the one for odd pages.
    if (pageIndex == 0) {
        block = find(R::lxoraOnFirstPage);
        if (!block && isLastPage) block = find(R::lxoraOnLastPage);
        if (!block) block = find(R::lxoraOnOddPages);
    } else {
        // For a footer on the last page a miss here also clears LastPageFooter through FindBlock.
        block = find(isLastPage ? R::lxoraOnLastPage : R::lxoraNotOnFirstAndLastPages);
    }
    // Index parity is the reverse of page parity: index 3 is page 4, so 3 % 2 = 1 selects the
    // even-page block.
    if (!block) block = find(pageIndex % 2 == 0 ? R::lxoraOnOddPages : R::lxoraOnEvenPages);
    if (!block) block = fromEvent;
    if (block) return block;
    // This is where blocks for all pages, not on the first page and not on the last page get their
    // turn. None outranks another, so the one added first wins.
    for (int32_t i = 0; i < Count(); ++i) {
        TLXORTFDataBlock* b = Blocks(i);
        if (b->Kind() != kind || b->UsedForSectionID != sectionID) continue;
        bool accepts = false;
        switch (b->Range) {
            case R::lxoraOnAllPages:
                accepts = true;
                break;
            case R::lxoraOnOddPages:
                accepts = pageIndex % 2 == 0;
                break;
            case R::lxoraOnEvenPages:
                accepts = pageIndex % 2 != 0;
                break;
            case R::lxoraOnFirstPage:
                accepts = pageIndex == 0;
                break;
            case R::lxoraNotOnLastPage:
                accepts = !isLastPage;
                break;
            case R::lxoraNotOnFirstPage:
                accepts = pageIndex > 0;
                break;
            default:
                break;
        }
        if (accepts) return b;
    }
    return nullptr;
}

TLXORTFDataBlock* TLXORTFDataCollection::AddBlock(TLXOPagePropertyKind kind,
                                                  TLXOPagePropertyRange range,
                                                  const std::string& name) {
    auto* block = static_cast<TLXORTFDataBlock*>(Add());
    block->SetKind(kind);
    block->Range = range;
    block->Name = name;
    // Views are told after kind, range and name are set, so they can judge the block by them.
    // Content comes later.
    NotifyEngines(kNotifyNewBlock, block, nullptr);
    return block;
}

TLXORTFDataBlock* TLXORTFDataCollection::GetOrAddBlock(TLXOPagePropertyKind kind,
                                                       TLXOPagePropertyRange range,
                                                       const std::string& name) {
    // Only blocks of section 0 are looked at: a header used for section 3 is not found, and a new
    // one is added beside it.
    TLXORTFDataBlock* block = FindBlock(kind, range, 0, name);
    if (!block) {
        block = AddBlock(kind, range, name);
        RequestReformat(false);
    }
    if (kind == TLXOPagePropertyKind::lxoIsBody &&
        range == TLXOPagePropertyRange::lxoraOnAllPages && name.empty())
        FCurrentBody = block;
    return block;
}

void TLXORTFDataCollection::DeleteBlock(TLXORTFDataBlock* block) {
    // The pointer is checked by address against the collection before it is used, so a block of
    // another document is left alone.
    if (!block || !HasBlock(block)) return;
    if (TLXORTFDataCursor* cursor = FDestroying ? nullptr : Cursor();
        cursor && cursor->Block == block) {
        // The cursor lets go of the block's paragraphs before they are freed; otherwise its
        // anchor, end and caret would point at freed memory.
        cursor->AnchorPar = nullptr;
        cursor->EndPar = nullptr;
        cursor->CaretPar = nullptr;
        cursor->Block = nullptr;
    }
    Delete(block->Index());
}

void TLXORTFDataCollection::AddDeletedObject(TLXOTextObj* obj) {
    if (obj) FDeletedObjects.push_back(obj);
}

bool TLXORTFDataCollection::IsDeletedObject(const TLXOTextObj* obj) const {
    // Only addresses are compared and the object is not read, so the question can be asked about
    // one that has already been freed.
    return obj &&
           std::find(FDeletedObjects.begin(), FDeletedObjects.end(), obj) != FDeletedObjects.end();
}

void TLXORTFDataCollection::MeasurePage(TLXOVirtPage* page, int32_t pageNo, int32_t& width,
                                        int32_t& height, int32_t& left, int32_t& top,
                                        int32_t& right, int32_t& bottom, int32_t& columns) {
    if (page && page->NotMeasurable) return;
    // Freed on every exit, also when an event or a view raises.
    auto param = std::make_unique<TLXOMeasurePageParam>();
    // The record starts with the current values, so a handler sets just what it wants different
    // and leaves the rest.
    param->Page = page;
    param->PageNo = pageNo;
    param->PageWidth = width;
    param->PageHeight = height;
    param->LeftMargin = left;
    param->TopMargin = top;
    param->RightMargin = right;
    param->BottomMargin = bottom;
    param->ColumnCount = columns;
    param->ColumnMargin = ColumnGap;
    param->ColumnMode = page ? page->ColumnMode : 0;
    if (OnMeasurePage) OnMeasurePage(this, param.get());
    // The event, the second event and the views are asked in turn, each only while nobody before
    // it has set Changed. Values altered without setting Changed are dropped.
    if (!param->Changed && OnMeasurePage2) OnMeasurePage2(this, param.get());
    if (!param->Changed) NotifyEngines(kNotifyMeasurePage, param.get(), nullptr);
    if (!param->Changed) return;
    // Page width and side margins decide where lines break. With a width going from 12000 to 15000
    // the block needs a new layout; a change of height alone does not set the flag here.
    const bool widthChanged =
        param->PageWidth != width || param->RightMargin != right || param->LeftMargin != left;
    if (widthChanged && !param->InternalChanged && page && page->Block())
        page->Block()->NeedsLayout = true;
    width = param->PageWidth;
    height = param->PageHeight;
    left = param->LeftMargin;
    top = param->TopMargin;
    right = param->RightMargin;
    bottom = param->BottomMargin;
    columns = param->ColumnCount;
    // The column gap is kept in the document, not the page, so a changed gap becomes the starting
    // value for the next page measured.
    ColumnGap = param->ColumnMargin;
    if (page) page->ColumnMode = param->ColumnMode;
}

bool TLXORTFDataCollection::HasBlock(const TLXORTFDataBlock* block) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (Blocks(i) == block) return true;
    return false;
}

bool TLXORTFDataCollection::HasParagraph(const TParagraph* par) const {
    if (!par) return false;
    for (int32_t i = 0; i < Count(); ++i)
        if (Blocks(i)->Contains(par)) return true;
    return false;
}

// Walks the paragraphs of all blocks and compares addresses, so the cost grows with the document.
// The object itself is not read.
bool TLXORTFDataCollection::HasTextObject(const TLXOTextObj* obj) const {
    if (!obj) return false;
    for (int32_t i = 0; i < Count(); ++i)
        for (const TParagraph* p = Blocks(i)->FirstPar; p; p = p->NextPar())
            for (const TLXOTextObj* own : p->TextObjects())
                if (own == obj) return true;
    return false;
}

TParagraph* TLXORTFDataCollection::GetFirstPar() const {
    // Blocks without paragraphs are passed over, so the result may lie in a later block; null
    // means that the document has no paragraph.
    for (int32_t i = 0; i < Count(); ++i)
        if (Blocks(i)->FirstPar) return Blocks(i)->FirstPar;
    return nullptr;
}

// ---- Generation marks ----

void TLXORTFDataCollection::MarkLoadGeneration() {
    FMarking = true;
    // Each marked load gets its own number. Blocks stamped with it count as new until
    // FinishLoadGeneration or DiscardNewBlocks ends the load.
    ++FGeneration;
}

void TLXORTFDataCollection::FinishLoadGeneration(bool deleteOld, bool deleteNew) {
    if (!FMarking) return;
    // Marking ends on every way out of this function, also when deleting a block raises.
    struct ClearFlag {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{FMarking};
    // Runs backwards because a deletion shifts the blocks behind it; going forwards would skip the
    // next one.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        TLXORTFDataBlock* b = Blocks(i);
        if (!IsHeaderOrFooter(b->Kind()) || !b->Name.empty()) continue;
        // In generation 5, a header stamped 5 is new and one stamped 0 is old. With deleteOld
        // alone the load's header replaces the earlier one; with deleteNew alone the earlier one
        // stays.
        const bool isNew = b->GenerationStamp == FGeneration;
        if ((isNew && deleteNew) || (!isNew && deleteOld)) DeleteBlock(b);
    }
    // Surviving blocks of any kind lose their stamp and count as old from the next load on.
    for (int32_t i = 0; i < Count(); ++i)
        if (Blocks(i)->GenerationStamp == FGeneration) Blocks(i)->GenerationStamp = 0;
}

void TLXORTFDataCollection::DiscardNewBlocks() {
    // Outside a marked load every ordinary block carries stamp 0, which may
    // equal the generation: there is nothing new to discard.
    if (!FMarking) return;
    // Unlike FinishLoadGeneration this takes new blocks of every kind, bodies and named ones
    // included.
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (Blocks(i)->GenerationStamp == FGeneration) DeleteBlock(Blocks(i));
    FMarking = false;
}

// ---- Life cycle ----

void TLXORTFDataCollection::FreeAllBlocks() {
    // Cleared first, so that nothing called while the blocks are being freed can reach a dead body
    // through it.
    FCurrentBody = nullptr;
    while (Count() > 0) Delete(Count() - 1);
}

// Empties the document in a fixed order: views are warned, blocks go, then styles and tables if
// asked for, then header, sections, undo records and objects, and the views hear that it is done.
// Tag names and attached views stay.
void TLXORTFDataCollection::Clear(bool clearStyles, bool clearHeader, bool newProps) {
    if (TLXORTFDataCursor* cursor = Cursor()) {
        cursor->ClearedPars.clear();
        cursor->SelectedObject = nullptr;
    }
    if (newProps && !(clearStyles && clearHeader))
        throw platform::Exception(
            "When a new RTFProp object should be set all data must be deleted");
    // Sent while the blocks still exist, so views can drop what they hold before the paragraphs
    // are freed.
    NotifyEngines(kNotifyClearStart, nullptr, nullptr);
    FreeAllBlocks();
    // The next section added gets id 1 again.
    FSectionCounter = 0;
    if (clearStyles && !(FProps && FProps->Locked) && !FVariables->Locked)
        FVariables->ClearVariables();
    if (clearStyles && FProps && !FProps->Locked) {
        // The two attribute sets survive by name and colour.
        TLXOAbstractCharAttrStore writing, defaults;
        // Attribute indexes lose their meaning once the tables below are emptied, so both sets are
        // saved before that and loaded again after the properties have their new fonts and
        // palette.
        FWritingAttrs->SaveToStore(writing);
        FDefaultAttrs->SaveToStore(defaults);
        // The numbering defaults come back with the properties' Clear.
        if (TLXORTFStyleCollection* sheet = FProps->StyleSheet()) sheet->Clear();
        if (TLXORTFNumberStyleCollection* numbering = FProps->NumberStyles()) numbering->Clear();
        FProps->ResetStringCounter();
        FProps->AttrCache().Clear();
        FProps->CacheList().Clear();
        FProps->Clear(std::string(), UseScreenResolution);
        // Loaded without the change event: views should hear nothing between the start and end
        // codes, and the writing attributes should not be applied to a paragraph.
        LoadWithoutReport(*FWritingAttrs, writing);
        LoadWithoutReport(*FDefaultAttrs, defaults);
    }
    if (clearHeader) FHeader->Reset();
    FSections.clear();
    // The index holds plain pointers to the sections just freed, so the two must be emptied
    // together.
    FSectionIndex.clear();
    // Undo records name embedded objects: they go before the objects do.
    try {
        ClearUndo();
    } catch (...) {
        // Undo records that cannot be freed do not stop the clearing.
    }
    FDeletedObjects.clear();
    FObjects->Clear();
    NotifyEngines(kNotifyCleared, nullptr, nullptr);
}

void TLXORTFDataCollection::Assign(const platform::TPersistent* source) {
    const auto* other = dynamic_cast<const TLXORTFDataCollection*>(source);
    if (!other) {
        TCollection::Assign(source);
        return;
    }
    // Must come before Clear, which would otherwise destroy the source of the copy.
    if (other == this) return;
    Clear(true, true, false);
    for (int32_t i = 0; i < other->Count(); ++i) {
        TLXORTFDataBlock* from = other->Blocks(i);
        // The new block is created and announced with its kind, range and name; its own Assign
        // then brings over the rest.
        TLXORTFDataBlock* to = AddBlock(from->Kind(), from->Range, from->Name);
        to->Assign(from);
    }
}

namespace {

// The first object of List whose StreamName or FileName is Name.
TLXOObject* FindNamedObject(const TLXOObjectList* list, const std::string& name) {
    if (!list) return nullptr;
    for (int32_t i = 0; i < list->Count(); ++i) {
        TLXOObject* obj = list->Items(i);
        if (platform::SameText(obj->StreamName, name) || platform::SameText(obj->FileName, name))
            return obj;
    }
    return nullptr;
}

}  // namespace

bool TLXORTFDataCollection::FindObjectByName(const std::string& name, TLXOObject*& obj) const {
    // The document's own objects take precedence over those shared through the properties. The
    // output is written in every case and is null when nothing matches.
    obj = FindNamedObject(FObjects.get(), name);
    if (!obj && FProps) obj = FindNamedObject(FProps->SharedObjects(), name);
    return obj != nullptr;
}

void TLXORTFDataCollection::UpdateImageSize(const TLXOObject* image,
                                            const platform::TSet<TLXOTextObjMode, 32>& modeMask) {
    if (!image) return;
    for (TParagraph* par = GetFirstPar(); par; par = par->NextParAllBlocks()) {
        for (TLXOTextObj* obj : par->TextObjects()) {
            if (!obj || obj->Object != image) continue;
            // An empty mask takes every object showing the image. Otherwise the object must have
            // at least one of the mask's modes.
            if (!modeMask.Empty() && (obj->Mode * modeMask).Empty()) continue;
            obj->Width = image->WidthTW;
            obj->Height = image->HeightTW;
            // Removing the modes marks the update as done: a second call with the same non-empty
            // mask passes over this object and keeps any size it was given since.
            obj->Mode -= modeMask;
            par->State().Include(kParChanged);
            // The paragraph is only marked here. No view is notified, so the caller has to ask for
            // the reformat.
            par->State().Include(kParLinesOutdated);
        }
    }
}

}  // namespace richtext
