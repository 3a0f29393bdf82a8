// The RTF reader's document level: the information group and user
// properties as document variables, the engine's binary variables, the
// generator, header and footer blocks, page setup words, sections and the
// engine's report bands.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "platform/system/codepage.h"
#include "platform/system/object.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// The variable names of the information items by their index.
const char* const kInfoNames[] = {"Title",    "Subject",  "Author",    "Keywords",
                                  "Operator", "DocComm",  "Generator", "Manager",
                                  "Company",  "Category", "HLinkBase"};

// The band-text attribute of report-band paragraphs.
constexpr uint8_t kBandParCode = 133;

// These are the action codes that DocumentAction passes to PageWord. They lie inside its 297 to
// 313 range, so a new length word needs a code in that range, a case in RecordLength and a case in
// PageWord.
constexpr int32_t kPaperWidth = 298, kPaperHeight = 299, kMarginLeft = 300, kMarginRight = 301,
                  kMarginTop = 302, kMarginBottom = 303;

// The page values of a page setup as the record holds them: the width and
// height the words gave, whatever the orientation.
int32_t RawWidth(const TLXORTFSectionProps* o) {
    // A landscape setup has its two sizes exchanged. With PageWidth() 15840 and PageHeight() 12240
    // the raw width is 12240 and the raw height 15840; in portrait both are read directly.
    return o->Landscape() ? o->PageHeight() : o->PageWidth();
}
int32_t RawHeight(const TLXORTFSectionProps* o) {
    return o->Landscape() ? o->PageWidth() : o->PageHeight();
}
void SetRawWidth(TLXORTFSectionProps* o, int32_t v) {
    // The setter is picked by the orientation at the time of the call, so SetLandscape has to come
    // before the raw sizes. Called the other way round, the width would be stored as the height.
    if (o->Landscape())
        o->SetPageHeight(v);
    else
        o->SetPageWidth(v);
}
void SetRawHeight(TLXORTFSectionProps* o, int32_t v) {
    if (o->Landscape())
        o->SetPageWidth(v);
    else
        o->SetPageHeight(v);
}

// The record's field of a length word (width, height, margins).
int32_t& RecordLength(TLXORTFPageRecord& r, int32_t code) {
    // Returning a reference lets PageWord use one assignment for FPageS, FPageD or FPageR. Any
    // code that is not one of the first five ends at the bottom margin, so the caller must have
    // limited the code to the six length words.
    switch (code) {
        case kPaperWidth:
            return r.PageWidth;
        case kPaperHeight:
            return r.PageHeight;
        case kMarginLeft:
            return r.MarginLeft;
        case kMarginRight:
            return r.MarginRight;
        case kMarginTop:
            return r.MarginTop;
        default:
            return r.MarginBottom;
    }
}

// The band number: the integer before the first ";", -1 when that is not
// a number, 0 without ";".
int32_t BandNumber(const std::string& text) {
    // "3;Header" gives 3, ";x" and "3x;" give -1, and "abc" gives 0. ApplyReportBand takes 0 as a
    // report group, so band text without a semicolon is a group too.
    const size_t semi = text.find(';');
    if (semi == std::string::npos) return 0;
    const std::string head = text.substr(0, semi);
    if (head.empty()) return -1;
    char* end = nullptr;
    const long v = std::strtol(head.c_str(), &end, 10);
    // A character left after the number means the head was not a plain integer. The range test
    // matters where long has 64 bits: 4294967299 would otherwise be cut down to 3 and pass for a
    // valid band.
    if (!end || *end != 0 || v < INT32_MIN || v > INT32_MAX) return -1;
    return static_cast<int32_t>(v);
}

// The producer version after "Lettrix_": digits, optionally "." and more
// digits; 0 when none.
long double VersionAfterMarker(const std::string& text) {
    const size_t at = text.find("Lettrix_");
    if (at == std::string::npos) return 0;
    // The marker is 8 characters long, so the digits start right behind it. "Lettrix_5.20" gives
    // 5.2, and "Lettrix_x" gives 0 because no digit follows.
    size_t i = at + 8;
    std::string number;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++];
    if (number.empty()) return 0;
    // The point is taken only with a digit behind it, so "Lettrix_5." gives 5. Only one point is
    // read: "Lettrix_5.2.1" gives 5.2.
    if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') {
        number += text[i++];
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++];
    }
    return std::strtold(number.c_str(), nullptr);
}

// The value comes from "proptype". The fixed information items set it to 0 first, so they get the
// default subtype and not that of the user property read before them.
TLXORTFExtraSubType SubTypeOf(int32_t propType) {
    switch (propType) {
        case 3:
            return TLXORTFExtraSubType::lxoxNumber;
        case 11:
            return TLXORTFExtraSubType::lxoxBoolean;
        case 30:
            return TLXORTFExtraSubType::lxoxString;
        case 64:
            return TLXORTFExtraSubType::lxoxDate;
        default:
            return TLXORTFExtraSubType::lxoxDefault;
    }
}

}  // namespace

// Parse calls this before the root group exists and before Scan. FBinVar has to be created here
// because PutChar writes to it without a test, and FreeParseObjects drops it again after the
// parse.
void TLXORTFReader::ResetDocumentLevel() {
    FVarName.clear();
    FPropType = 0;
    FBinVar = std::make_unique<platform::TMemoryStream>();
    GeneratorText.clear();
    FBlockName.clear();
    FInHeaderFooter = false;
    FSectionId = FPrevSectionId = 0;
    FSectionStart = false;
    FBreakKind = 0;
    FPageNumberRestart = false;
    FSectionDefMode = false;
    FLandscapeSeen = false;
    // The three records start equal and then part. FPageD holds what the next section will get,
    // FPageS collects the lengths given after "\sectd", and FPageR keeps the document's own
    // values, to which "\sectd" returns.
    FPageD = TLXORTFPageRecord();
    FPageS = FPageD;
    FPageR = FPageD;
    FPendingBand = 0;
    FBandText.clear();
    FBandsRead = false;
    if (!OpenSection) OpenSection = Header ? Header : Document->Header();
    // A text without page words sets the document to the record's start.
    TLXORTFSectionProps* page = Header ? Header : Document->Header();
    if (page && !Options.NoPageInfo && !InsertMode() && !(ReaderOptions & kLoadNoPageFormat))
        WritePageRecord(page, FPageD);
}

bool TLXORTFReader::InsertMode() const {
    // Text read into a new block or going on in an existing paragraph joins a document that has
    // its own page setup, so the page words must not change it.
    return CreateNewBlock || ContinuePar != nullptr;
}

bool TLXORTFReader::OpenSectionAllowed() const {
    // The test of OpenSection is part of the answer, so where PageWord finds this true it can use
    // the section without a null test of its own.
    return OpenSection && !Options.NoPageInfo && !InsertMode() &&
           !(ReaderOptions & kLoadNoPageFormat);
}

void TLXORTFReader::WritePageRecord(TLXORTFSectionProps* o, const TLXORTFPageRecord& r) {
    o->BeginUpdate();
    // The orientation goes first because the raw setters look at it. A landscape record of 12240
    // by 15840 then stores 12240 through SetPageHeight and 15840 through SetPageWidth. FacingPages
    // and TitlePage of the record are not written here; PageWord sets them on the section
    // directly.
    o->SetLandscape(r.Landscape != 0);
    SetRawWidth(o, r.PageWidth);
    SetRawHeight(o, r.PageHeight);
    o->SetLeftMargin(r.MarginLeft);
    o->SetRightMargin(r.MarginRight);
    o->SetTopMargin(r.MarginTop);
    o->SetBottomMargin(r.MarginBottom);
    o->SetDefaultTabstop(r.DefaultTab);
    o->SetMarginHeader(r.HeaderDistance);
    o->SetMarginFooter(r.FooterDistance);
    o->SetMarginMirror(r.Mirrored != 0);
    o->EndUpdate();
}

// ---- Destinations ----

bool TLXORTFReader::BeginDocumentDestination(int32_t code, int32_t value) {
    // BeginDestination asks this method last, and false makes it skip the group. The state set
    // here decides where PutChar sends the characters of the group, and EndDocumentDestination
    // picks them up when the group closes.
    TLXORTFReaderStack* top = Top();
    switch (code) {
        case 21:  // information items; "staticval" (1000)
            if (value == 1000) {
                // The name was collected by the "propname" group. EndDocumentDestination does
                // nothing for that state, so the text is still in the main buffer. FPropType is
                // left alone here, since "proptype" stands between the name and the value.
                FVarName = FMainBuffer->GetString();
            } else {
                // Index 2 gives "Author". An index outside the table, such as 11 or -1, gives an
                // empty name, with which StoreInfoItem stores nothing.
                FVarName = value >= 0 && value < static_cast<int32_t>(std::size(kInfoNames))
                               ? kInfoNames[value]
                               : std::string();
                FPropType = 0;
            }
            top->SetState(RTFState::InfoItem);
            // The value is collected in the same buffer as the name, so this must come after the
            // name has been read.
            ClearBuffer(FMainBuffer.get());
            return true;
        case 22:  // "info", "userprops"
            top->SetState(value == 1 ? RTFState::UserProps : RTFState::Info);
            return true;
        case 23:  // "propname"
        case 25:  // "lxobinname"
            top->SetState(RTFState::PropName);
            ClearBuffer(FMainBuffer.get());
            return true;
        case 24:  // "lxobininfo"
            top->SetState(RTFState::BinInfo);
            FVarName.clear();
            FBinVar->Clear();
            return true;
        case 26:  // "lxobindata"
            top->SetState(RTFState::BinData);
            FBinVar->Clear();
            // As with "staticval", the name is what the "lxobinname" group left in the main
            // buffer. The data itself goes to FBinVar, so the buffer need not be emptied.
            FVarName = FMainBuffer->GetString();
            return true;
        case 70:  // "generator"
            FVarName = "Generator";
            FPropType = 0;
            top->SetState(RTFState::InfoItem);
            return true;
        case 32:  // headers
        case 33:  // footers
            // The word counts as handled even when the options leave headers out, because
            // BeginHeaderFooter then marks the group as skipped itself.
            BeginHeaderFooter(code, value);
            return true;
        case 34:  // "lxoelementname"
            top->SetState(RTFState::BlockName);
            ClearBuffer(FMainBuffer.get());
            return true;
        case 52:  // "lxomergepar"
            top->SetState(RTFState::MergePar);
            ClearBuffer(FMainBuffer.get());
            return true;
        default:
            return false;
    }
}

void TLXORTFReader::EndDocumentDestination(uint8_t closingState) {
    switch (closingState) {
        case RTFState::InfoItem:
            StoreInfoItem();
            break;
        case RTFState::MergePar:
            // The band text waits in FBandText until ApplyReportBand gives it to a paragraph.
            FBandText = FMainBuffer->GetString();
            ClearBuffer(FMainBuffer.get());
            break;
        case RTFState::BlockName:
            // BeginHeaderFooter uses this name both to look for a block and to add one, so the
            // name group has to come before the header or footer word it belongs to.
            FBlockName = FMainBuffer->GetString();
            ClearBuffer(FMainBuffer.get());
            break;
        case RTFState::BinData:
            StoreBinaryVariable();
            break;
        default:
            break;
    }
}

void TLXORTFReader::StoreInfoItem() {
    const std::string value = FMainBuffer->GetString();
    TLXORTFExtraDataCollection* vars = Document->RTFVariables();
    // The generator is noted whatever the variable options say, because it may also set the
    // producer version. A text without the marker gives 0 and leaves a version set by SetOptions
    // as it is.
    if (FVarName == "Generator") {
        GeneratorText = value;
        if (vars) vars->SetText("generator", value);
        const long double version = VersionAfterMarker(value);
        if (version > 0) ProducerVersion = version;
    }
    if (vars && !FVarName.empty() && !(ReaderOptions & kLoadNoVariables) && !Options.NoVariables) {
        TLXORTFExtraDataItem* item = vars->Find(FVarName, TLXORTFExtraDataKind::lxoxkText);
        if (!item) {
            // When only existing variables may be updated, a missing one is not created; item
            // stays null and the value is dropped. Otherwise the new entry is looked up again,
            // since the lines below fill it in as they do an existing one.
            if (!(ReaderOptions & kLoadUpdateVariablesOnly)) {
                vars->AddText(FVarName, value, false);
                item = vars->Find(FVarName, TLXORTFExtraDataKind::lxoxkText);
            }
        } else if (!item->Options.Contains(TLXORTFExtraDataOption::lxoxLoadFromRTF)) {
            // A variable the document keeps to itself.
            item = nullptr;
        }
        if (item) {
            item->Name = FVarName;
            item->Kind = TLXORTFExtraDataKind::lxoxkText;
            // A variable that came from RTF is marked to be written to RTF again, also when it
            // existed before without that option.
            item->Options.Include(TLXORTFExtraDataOption::lxoxSaveToRTF);
            item->Text = value;
            item->SubType = SubTypeOf(FPropType);
        }
    }
    ClearBuffer(FMainBuffer.get());
    FVarName.clear();
}

void TLXORTFReader::StoreBinaryVariable() {
    // Without a name there is nothing to store. The bytes may stay in FBinVar, because
    // "lxobininfo" and "lxobindata" both empty it before new data comes.
    if (FVarName.empty()) return;
    TLXORTFExtraDataCollection* vars = Document->RTFVariables();
    if (!vars) return;
    TLXORTFExtraDataItem* item = vars->Find(FVarName, TLXORTFExtraDataKind::lxoxkBinary);
    if (!item) {
        // A new variable gets both options, so it is written out again and a later read may
        // replace it. An existing one without lxoxLoadFromRTF keeps its data.
        if (!(ReaderOptions & kLoadUpdateVariablesOnly) && !Options.DontAddRTFVariables) {
            item = vars->GetDataItem(FVarName);
            item->Options.Include(TLXORTFExtraDataOption::lxoxSaveToRTF);
            item->Options.Include(TLXORTFExtraDataOption::lxoxLoadFromRTF);
        }
    } else if (!item->Options.Contains(TLXORTFExtraDataOption::lxoxLoadFromRTF)) {
        item = nullptr;
    }
    if (!item) return;
    platform::TMemoryStream& data = item->GetData();
    // The old content goes even when the group held no data, so an empty group leaves an empty
    // variable and not the previous bytes.
    data.Clear();
    if (FBinVar->Size() > 0) {
        // PutChar stored one byte for each character read, so the stream holds hexadecimal text.
        // It is decoded in place, "0A1F" from four bytes to two, and the size is tested again
        // because nothing may be left.
        HexDecodeStream(*FBinVar);
        if (FBinVar->Size() > 0)
            data.WriteBuffer(FBinVar->Memory(), static_cast<int32_t>(FBinVar->Size()));
        data.SetPosition(0);
    }
    FBinVar->Clear();
    FVarName.clear();
}

// ---- Headers and footers ----

void TLXORTFReader::BeginHeaderFooter(int32_t code, int32_t value) {
    TLXORTFReaderStack* top = Top();
    if (Options.OnlyBody || Options.ClipboardOperation || (ReaderOptions & kLoadNoHeaderFooter)) {
        // FSkipAll is copied to the child groups by PushGroup and makes BeginDestination refuse
        // the destinations inside, so a picture or field in an unwanted header cannot bring its
        // content into the text.
        top->FSkipAll = 1;
        top->SetState(RTFState::Skipped);
        return;
    }
    const TLXOPagePropertyKind kind =
        code == 32 ? TLXOPagePropertyKind::lxoIsHeader : TLXOPagePropertyKind::lxoIsFooter;
    // A parameter outside the known ranges is kept as it is.
    int32_t range = static_cast<uint8_t>(value);
    // Without facing pages the first block of range 1 in a section becomes range 0, as long as
    // FindBlock has none for all pages there. A further one keeps range 1 and is marked as ignored
    // below.
    if (!FPageD.FacingPages && range == 1 &&
        !Document->FindBlock(kind, TLXOPagePropertyRange::lxoraOnAllPages, FSectionId, FBlockName))
        range = 0;
    TLXORTFDataBlock* block =
        Document->AddBlock(kind, static_cast<TLXOPagePropertyRange>(range), FBlockName);
    // The block is entered even when it turns out not to be in use, since its text has to go
    // somewhere other than the body. "facingp" and "titlepg" count here only if they were read
    // before this group.
    EnterBlock(block);
    if (!FPageD.FacingPages && (range == 1 || range == 2 || range == 3) &&
        !(range == 3 && FPageD.TitlePage)) {
        // Read, but not in use.
        block->Range = TLXOPagePropertyRange::lxoraIgnored;
        block->SetKind(TLXOPagePropertyKind::lxoIsDeleted);
    }
}

void TLXORTFReader::EnterBlock(TLXORTFDataBlock* block) {
    TLXORTFReaderStack* top = Top();
    // Everything that belongs to the reading position in the old block is put into the group's
    // entry. PopGroup hands that entry to LeaveBlock, which puts it back, so a new member
    // describing the position must be added in both methods.
    auto saved = std::make_shared<TLXORTFReaderStack::TSavedBlock>();
    saved->Block = SelectedBlock();
    saved->Paragraph = Current();
    saved->TableStack = std::move(FTableStack);
    saved->TableLevel = FTableLevel;
    saved->RowDefLevel = FRowDefLevel;
    saved->LxoPage = FLxoPage;
    // A group can enter a second block before it ends. The earlier record is linked behind the new
    // one and LeaveBlock takes them off in reverse order.
    saved->Outer = top->FSavedBlock;
    top->FSavedBlock = std::move(saved);
    FLxoPage = false;
    top->FInTable = 0;
    // The stack was moved into the saved record, and a moved-from container has no defined
    // content. It is emptied and then given a new entry for level 0.
    FTableStack.clear();
    FTableLevel = 0;
    FRowDefLevel = -1;
    FInTableParStarted = false;
    FLastPardPar = nullptr;
    TableStackEntry(0);
    block->UsedForSectionID = FSectionId;
    SetBlock(block);
    FInHeaderFooter = true;
    // The code page of a body font must not reach into the block. With CodePage 1250 the block
    // starts in 1250, with none set it starts in 1252.
    CurrentCodePage = CodePage > 0 ? CodePage : 1252;
    top->FCodePage = CurrentCodePage;
    SetCurrent(block->GetLastPar());
    // The entry may share its style object with the parent group. A new object starts the block
    // without the body's paragraph attributes and leaves the parent's as they are.
    top->FProps = std::make_shared<TLXOTextStyle>(RTFProps);
    top->FStyleNr = 0;
    top->SetState(RTFState::Text);
    // A group closed earlier may have left this flag set, and PushGroup would then not take over
    // the properties of the block's own paragraph.
    FApplyGroupProps = false;
}

void TLXORTFReader::LeaveBlock(TLXORTFReaderStack* entry) {
    std::shared_ptr<TLXORTFReaderStack::TSavedBlock> saved = std::move(entry->FSavedBlock);
    if (!saved) return;
    TParagraph* cur = Current();
    // A closing "\par" opened a paragraph that got no text, and it is removed as FinishParse does
    // for the body. Cell paragraphs stay, and the test of Prev() keeps the block from losing its
    // only paragraph.
    if (FLastAction == RTFAction::ParagraphEnd && cur && cur->ParType() == kParTypeDiv &&
        !cur->HasState(kParCell) && cur->IsBlank() && cur->Prev()) {
        TParagraph* prev = cur->Prev();
        // The pointer must be dropped before the paragraph is deleted, or it would point to a
        // freed object.
        if (FLastPardPar == cur) FLastPardPar = nullptr;
        cur->DeletePar();
        SetCurrent(prev);
    }
    if (TLXORTFDataBlock* block = SelectedBlock())
        for (TParagraph* p = block->FirstPar; p; p = p->NextPar()) p->TrimCapacity();
    FTableStack = std::move(saved->TableStack);
    FTableLevel = saved->TableLevel;
    FRowDefLevel = saved->RowDefLevel;
    FLxoPage = saved->LxoPage;
    FInTableParStarted = false;
    FLastPardPar = nullptr;
    SetBlock(saved->Block);
    SetCurrent(saved->Paragraph);
    // With blocks entered inside one another the restored block may itself be a header, so the
    // flag falls only on the return to the default block.
    if (saved->Block == DefaultBlock()) FInHeaderFooter = false;
    // A group that entered blocks twice goes back one step at a time.
    entry->FSavedBlock = saved->Outer;
    if (FTableStack.empty()) TableStackEntry(0);
    CurrentCodePage = CodePage > 0 ? CodePage : 1252;
    ResetLineSpacing();
}

// ---- Page words, sections and bands ----

bool TLXORTFReader::DocumentAction(int32_t code, int32_t value, bool section) {
    // The result tells DoAction whether the word was used up. After false it goes on to the
    // character, paragraph and table words.
    switch (code) {
        case 38:  // "lxomergestart", "lxomergeend"
            // Other values of this code are left to the handlers that follow. The pending 1 or 2
            // becomes the start or end mark of a paragraph in ApplyReportBand.
            if (value != 3 && value != 4) return false;
            FPendingBand = value == 3 ? 1 : 2;
            return true;
        case 541:  // "proptype"
            FPropType = value;
            return true;
        case 319:  // "sect", "sectd"
            SectionWord(value == 1);
            return true;
        case 320:
            SectionBreak(value);
            return true;
        case 295:  // "pgnx", "pgny", "brdrart", "lxospecialhf": no effect
        case 296:
        case 307:
        case 314:
            return true;
        default:
            break;
    }
    if ((code >= 297 && code <= 313) || code == 315 || code == 323 || code == 324) {
        PageWord(code, value, section);
        return true;
    }
    return false;
}

void TLXORTFReader::PageWord(int32_t code, int32_t value, bool section) {
    // The same code can come from a document word and from a section word. Only the document
    // spelling changes FPageR, so a later "\sectd" returns to the document's values and not to
    // those of one section.
    const bool docSpelling = !section;
    const bool allowed = OpenSectionAllowed();
    TLXORTFSectionProps* o = OpenSection;
    switch (code) {
        case kPaperWidth:
        case kPaperHeight:
        case kMarginLeft:
        case kMarginRight:
        case kMarginTop:
        case kMarginBottom: {
            if (FInHeaderFooter) return;
            bool toOpen = allowed;
            if (FSectionDefMode) {
                // If the document width was 12240, "\sectd" put 12240 into FPageS. A width of
                // 15840 now goes there and to the open section, while FPageR keeps 12240 for the
                // next "\sectd".
                RecordLength(FPageS, code) = value;
                // The words after "\sectd" belong to the section now open.
                toOpen = allowed && !IgnoreSections;
            } else {
                RecordLength(FPageD, code) = value;
                if (docSpelling) RecordLength(FPageR, code) = value;
            }
            if (!toOpen) return;
            switch (code) {
                case kPaperWidth:
                    SetRawWidth(o, value);
                    break;
                case kPaperHeight:
                    SetRawHeight(o, value);
                    // With a width of 15840 and then a height of 12240 the raw setters have made
                    // PageHeight() 15840 and PageWidth() 12240. The exchange makes the page 15840
                    // wide and 12240 high. It is done at the height word, when a width given
                    // before it is known.
                    if (FLandscapeSeen && o->Landscape()) {
                        // Sizes given after "\landscape" as the page lies.
                        const int32_t w = RawWidth(o), h = RawHeight(o);
                        o->BeginUpdate();
                        SetRawWidth(o, h);
                        SetRawHeight(o, w);
                        o->EndUpdate();
                    }
                    break;
                case kMarginLeft:
                    o->SetLeftMargin(value);
                    break;
                case kMarginRight:
                    o->SetRightMargin(value);
                    break;
                case kMarginTop:
                    o->SetTopMargin(value);
                    break;
                default:
                    o->SetBottomMargin(value);
                    break;
            }
            return;
        }
        case 304:  // "facingp"
            if (FInHeaderFooter) return;
            if (docSpelling) FPageR.FacingPages = value != 0;
            if (allowed) o->SetFacingPages(value != 0);
            // The record is kept up to date even if the section may not be changed, because
            // BeginHeaderFooter decides by it which header ranges are in use.
            FPageD.FacingPages = value != 0;
            return;
        case 305:  // "landscape", "lndscpsxn"
            if (FInHeaderFooter) return;
            if (docSpelling) FPageR.Landscape = value != 0;
            if (allowed) {
                o->SetLandscape(value != 0);
                FLandscapeSeen = true;
            }
            return;
        case 306:  // "deftab"
            // The tab distance has its own load option and does not depend on kLoadNoPageFormat,
            // so the general permission is not used here.
            if (o && !Options.NoPageInfo && !InsertMode() && !(ReaderOptions & kLoadNoDefaultTab))
                o->SetDefaultTabstop(value);
            FPageD.DefaultTab = value;
            return;
        case 308:  // header distance
        case 309:  // footer distance
            if (FSectionDefMode) {
                (code == 308 ? FPageS.HeaderDistance : FPageS.FooterDistance) = value;
                if (!allowed || IgnoreSections) return;
            } else {
                (code == 308 ? FPageD.HeaderDistance : FPageD.FooterDistance) = value;
                if (!allowed) return;
            }
            if (code == 308)
                o->SetMarginHeader(value);
            else
                o->SetMarginFooter(value);
            return;
        case 310:  // "lxoprheadfoot"
            if (!InsertMode() && (ReaderOptions & kLoadPrintHeaderFooter) &&
                Document->PrintParameter())
                Document->PrintParameter()->PrintHeaderFooter =
                    static_cast<TLXOPrintHeaderFooter>(static_cast<uint8_t>(value));
            return;
        case 311:  // "titlepg"
            if (allowed) o->SetTitlePage(value != 0);
            FPageD.TitlePage = value != 0;
            return;
        case 312:  // "margmirror", "margmirsxn"
            if (docSpelling) FPageR.Mirrored = value != 0;
            if (allowed) o->SetMarginMirror(value != 0);
            FPageD.Mirrored = value != 0;
            return;
        case 313:  // page borders: the side's bit
            // Bit 0 is set together with the bit of the side, and the sides add up: value 1 gives
            // 3, and a following 3 adds 8 for 11. Values outside 1 to 6 are dropped.
            if (o && !(ReaderOptions & kLoadNoPageBorders) && value >= 1 && value <= 6)
                o->PageFrame = static_cast<uint8_t>(o->PageFrame | 1 | (1 << value));
            return;
        case 315:  // "pgnstart"
            if (!Options.NoPageInfo && !InsertMode()) Document->StartPageNumber = value;
            return;
        case 297:  // page numbering: only "pgnrestart" (6) counts
            if (value != 6) return;
            // If the paragraph at hand already starts a section, the restart belongs to that
            // section's setup. Otherwise it waits for the next call of ApplySectionStart, which
            // marks the paragraph.
            if (Current() && Current()->HasState(kParSectionStart) && o) {
                o->SetSelect(static_cast<uint8_t>(o->Select() | kSelectResetPageNumber));
            } else {
                FPageNumberRestart = true;
            }
            return;
        case 323:  // "sectionpg"
        case 324:  // "lxoresoutl"
            if (o && (value & 1))
                o->SetSelect(static_cast<uint8_t>(
                    o->Select() | (code == 323 ? kSelectNewHeaders : kSelectResetOutline)));
            return;
        default:
            return;
    }
}

void TLXORTFReader::SectionWord(bool definition) {
    if (FInHeaderFooter) return;
    if (definition) {
        // From here on the length words go to FPageS, until "\sect" ends this mode. The section
        // that is already open is not reset by this copy.
        FSectionDefMode = true;
        FPageS.PageWidth = FPageR.PageWidth;
        FPageS.PageHeight = FPageR.PageHeight;
        FPageS.MarginLeft = FPageR.MarginLeft;
        FPageS.MarginRight = FPageR.MarginRight;
        FPageS.MarginTop = FPageR.MarginTop;
        FPageS.MarginBottom = FPageR.MarginBottom;
        FPageS.HeaderDistance = FPageR.HeaderDistance;
        FPageS.FooterDistance = FPageR.FooterDistance;
        // Orientation and mirrored margins go straight to FPageD, as the copy made at "\sect"
        // takes over only lengths and distances from FPageS.
        FPageD.Landscape = FPageR.Landscape;
        FPageD.Mirrored = FPageR.Mirrored;
        return;
    }
    // This test stands after the "\sectd" part, so the records are still kept when sections are
    // ignored; only new sections are not made.
    if (IgnoreSections) return;
    if (FSectionDefMode) {
        // The values given after "\sectd" become the start of the following section, so a section
        // without a "\sectd" of its own looks like the one before.
        FPageD.PageWidth = FPageS.PageWidth;
        FPageD.PageHeight = FPageS.PageHeight;
        FPageD.MarginLeft = FPageS.MarginLeft;
        FPageD.MarginRight = FPageS.MarginRight;
        FPageD.MarginTop = FPageS.MarginTop;
        FPageD.MarginBottom = FPageS.MarginBottom;
        FPageD.HeaderDistance = FPageS.HeaderDistance;
        FPageD.FooterDistance = FPageS.FooterDistance;
        FSectionDefMode = false;
    }
    // The section exists now but has no paragraph yet. ApplySectionStart ties it to one, and until
    // then the previous number is kept in case the section is dropped.
    FSectionStart = true;
    FBreakKind = 0;
    FPrevSectionId = FSectionId;
    TLXORTFSectionProps* section = Document->AddSectionProps();
    FSectionId = section->SectionID();
    OpenSection = section;
    section->SetSelect(kSelectPageSize | kSelectMargins | kSelectDefaultTab | kSelectMarginMirror);
    FLandscapeSeen = false;
    WritePageRecord(section, FPageD);
    // If the group closes without a further group or break word, PopGroup opens the paragraph for
    // the new section, unless the current one is still empty.
    Top()->FNewParAtEnd = 1;
}

void TLXORTFReader::SectionBreak(int32_t kind) {
    if (IgnoreSections) return;
    Top()->FNewParAtEnd = 0;
    FBreakKind = kind;
    // A page break belongs to the first paragraph of the section. If the current paragraph already
    // has content it is ended first, so that the mark does not fall on text of the old section.
    if (FSectionStart && kind < 3 && Current() && Current()->Count() > 0) {
        EndParagraph();
        EnsureParagraph();
    }
}

void TLXORTFReader::ApplySectionStart(TParagraph* p) {
    if (FSectionStart && !FInHeaderFooter) {
        FSectionStart = false;
        // In a table the row carries the section mark and the page break, not the paragraph inside
        // the cell.
        TParagraph* row = p->Row();
        TParagraph* target = row ? row : p;
        if (MarkSectionStart(target)) {
            ApplySectionBreak(target);
        } else {
            // The section is dropped.
            const int32_t dropped = FSectionId;
            // OpenSection is turned back to the previous section before the dropped one is
            // removed, so that later page words do not write to a removed object.
            FSectionId = FPrevSectionId;
            OpenSection = Document->GetSectionProps(FPrevSectionId);
            Document->RemoveSectionProps(dropped);
        }
    }
    if (FPageNumberRestart) {
        FPageNumberRestart = false;
        p->State().Include(kParRestartPageNumbers);
    }
}

bool TLXORTFReader::MarkSectionStart(TParagraph* par) {
    par->SectionID = static_cast<uint32_t>(FSectionId);
    par->State().Include(kParSectionStart);
    return true;
}

void TLXORTFReader::ApplySectionBreak(TParagraph* par) {
    // SectionWord sets the kind to 0, so a "\sect" without a break word starts a new page. A kind
    // of 3 or more begins the section without this break.
    if (FBreakKind < 3) par->State().Include(kParPageBreak);
}

void TLXORTFReader::ApplyReportBand(TParagraph* p) {
    if (FPendingBand == 0 || !p) return;
    p->State().Include(FPendingBand == 1 ? kParBandStart : kParBandEnd);
    p->SetAttr(kBandParCode, p->StringToIndex(platform::MultiByteToWide(1252, FBandText)));
    // For "3;Header" the paragraph becomes a report header. A number without a case here, -1 among
    // them, leaves the paragraph type alone, though the band mark and its text are already set.
    switch (BandNumber(FBandText)) {
        case 0:
            p->SetParType(kParTypeReportGroup);
            // FinishParse looks at this flag: it then calls FixGroups and adds no empty paragraph
            // after a table at the end.
            FBandsRead = true;
            break;
        case 1:
        case 2:
            p->SetParType(kParTypeReportData);
            break;
        case 3:
            p->SetParType(kParTypeReportHeader);
            break;
        case 4:
            p->SetParType(kParTypeReportFooter);
            break;
        default:
            break;
    }
    TLXORTFTableStack* entry = TableStackEntry(TableLevel());
    // The band closes the table at this level, so a row that follows does not continue the table
    // from before the band.
    entry->FTableOpen = 0;
    entry->FTable = nullptr;
    FPendingBand = 0;
}

}  // namespace richtext
