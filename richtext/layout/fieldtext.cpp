// Field texts: page numbers by numbering style, date and time fields, check
// boxes, form edit fields and the code texts of tagged objects.
#include "richtext/layout/fieldtext.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/fieldinstr.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// One placeholder of a code text and what replaces it.
struct TCodePart {
    // Byte offset of the placeholder in the unexpanded code text.
    size_t At;
    const std::string* Value;
};

}  // namespace

// The field's source matters only in the by-field mode; the two roman modes and the decimal
// default ignore it. The number is not checked here: GetTextObjText turns values below 1 into
// blanks before it gets this far.
std::string PageNumberText(int32_t number, int32_t numberingMode, const std::string& source) {
    std::string text;
    switch (numberingMode) {
        case kPageNumbersByField:
            // The searches are case-sensitive, because case alone tells upper from lower numerals
            // and letters. The first match in this order wins, and a source without a known word
            // gives plain decimals. With "ArabicDash" the number 4 reads "- 4 -".
            if (source.find("ROMAN") != std::string::npos) {
                AppendRoman(number, false, text);
            } else if (source.find("roman") != std::string::npos) {
                AppendRoman(number, true, text);
            } else if (source.find("ArabicDash") != std::string::npos) {
                text = "- " + std::to_string(number) + " -";
            } else if (source.find("alphabetic") != std::string::npos) {
                text = NumberToText(number, 5);
            } else if (source.find("ALPHABETIC") != std::string::npos) {
                text = NumberToText(number, 4);
            } else {
                text = std::to_string(number);
            }
            return text;
        case kPageNumbersLowerRoman:
            AppendRoman(number, true, text);
            return text;
        case kPageNumbersUpperRoman:
            AppendRoman(number, false, text);
            return text;
        default:
            return std::to_string(number);
    }
}

std::string NumberBlanks(int32_t number) {
    const int64_t n = number < 0 ? -static_cast<int64_t>(number) : number;
    return std::string(2 * std::to_string(n).size(), ' ');
}

// The known words, in any case, become a single character that GetTextObjText shows in the
// Wingdings face; empty parameters count as "false". Other text is returned as it stands.
std::string CheckBoxText(const std::string& params) {
    if (platform::SameText(params, "true") || platform::SameText(params, "yes"))
        return std::string(1, static_cast<char>(253));
    if (params.empty() || platform::SameText(params, "false") || platform::SameText(params, "no"))
        return std::string(1, static_cast<char>(112));
    if (platform::SameText(params, "on")) return std::string(1, static_cast<char>(164));
    if (platform::SameText(params, "off")) return std::string(1, static_cast<char>(161));
    return params;
}

std::string DateTimeFieldText(const std::string& source, bool time, platform::TDateTime now) {
    const TLXOWordCommands commands(source);
    // The picture switch may be stored with no, one or two backslashes before the "@"; the first
    // spelling with a value wins.
    std::string picture = commands.GetValue("@");
    if (picture.empty()) picture = commands.GetValue("\\@");
    if (picture.empty()) picture = commands.GetValue("\\\\@");
    std::string text;
    // A picture that cannot be formatted falls through to the default format instead of leaving
    // the field empty.
    if (!picture.empty() && platform::TryFormatDateTime(picture, now, text)) return text;
    if (!platform::TryFormatDateTime(time ? platform::kLongTimeFormat : platform::kShortDateFormat,
                                     now, text))
        text.clear();
    return text;
}

std::string FormEditFieldText(const std::string& params) {
    // Without the marker find gives npos, and substr then returns the whole text.
    return params.substr(0, params.find("@@HINT@@"));
}

std::string ExpandCodeText(const std::string& text, const TLXOTextObj& obj) {
    // The places are found in the code text itself, so that a name holding
    // "%S" is not expanded again.
    std::vector<TCodePart> parts;
    const std::pair<const char*, const std::string*> keys[] = {
        {"%N", &obj.Name}, {"%S", &obj.Source}, {"%Y", &obj.Class}, {"%P", &obj.Params}};
    // Only the first occurrence of each placeholder is recorded, so in "%N %N" the second one
    // stays as written.
    for (const auto& [key, value] : keys) {
        const size_t at = text.find(key);
        if (at != std::string::npos) parts.push_back({at, value});
    }
    // Replacing from the back keeps the recorded offsets valid. In "<%N %P>" the places are 1 and
    // 4: filling 4 first leaves 1 where it was, while the other way round a long name would shift
    // the "%P".
    std::sort(parts.begin(), parts.end(),
              [](const TCodePart& a, const TCodePart& b) { return a.At > b.At; });
    std::string result = text;
    for (const TCodePart& p : parts) result.replace(p.At, 2, *p.Value);
    return result;
}

// ---- The painting engine's field texts ----

TLXORTFSectionProps* TLXORTFDataCollection::CurrentSectionProps() {
    TLXORTFDataCursor* cursor = Cursor();
    TLXORTFDataBlock* block = cursor ? cursor->Block : nullptr;
    // In a header or footer the caret's own block names the section it serves; its pages are not
    // consulted.
    if (block && (block->Kind() == TLXOPagePropertyKind::lxoIsHeader ||
                  block->Kind() == TLXOPagePropertyKind::lxoIsFooter))
        return GetSectionProps(block->UsedForSectionID);
    TLXORTFDataBlock* body =
        FindBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages, 0, "*");
    TParagraph* par = cursor ? cursor->CaretPar : nullptr;
    // Without a laid-out body that holds the caret's paragraph there is no page to measure, so the
    // document's header properties answer.
    if (!body || !body->Pages || !par || par->Block() != body) return Header();
    // The page the paragraph starts on, or its caret line's when later.
    int32_t index = par->PageIndex;
    // A paragraph can run over several pages, so the caret's line may lie on a later page than the
    // paragraph's start.
    if (par->LineCount() > 0)
        index = std::max(index, par->PageOfLine(par->LineOfPos(cursor->CaretPos, false)));
    const TLXOVirtPage* page =
        index >= 0 && index < body->Pages->Count() ? body->Pages->GetPage(index) : nullptr;
    // Besides a missing page this rejects a zero resolution, by which the conversion below
    // divides.
    if (!page || page->ResX <= 0 || page->ResY <= 0) return Header();
    // Converts device pixels to twips, 1440 to the inch: 816 pixels at 96 dots per inch give
    // 12240. The product is formed in 64 bits because it leaves the 32-bit range from about 1.5
    // million pixels on.
    const auto twips = [](int32_t pixels, int32_t res) {
        return static_cast<int32_t>(static_cast<int64_t>(pixels) * 1440 / res);
    };
    // The measured page is written into the object DefaultSectionProps gives, and that object is
    // the answer; the properties of the page's own section are not touched.
    TLXORTFSectionProps* section = DefaultSectionProps();
    section->SetSelect(kSelectPageSize | kSelectMargins);
    section->TakePageValues(twips(page->DevWidth, page->ResX), twips(page->DevHeight, page->ResY),
                            twips(page->DevLeft, page->ResX), twips(page->DevRight, page->ResX),
                            twips(page->DevTop, page->ResY), twips(page->DevBottom, page->ResY));
    return section;
}

// Counts the body pages that carry this section's ID and remembers the result. Without a document,
// a body or pages the remembered count is returned unchanged; once the body has pages, a section
// with none of them counts 0 and overwrites it.
int32_t TLXORTFSectionProps::CountPages() {
    if (!FDocument) return FPageCount;
    TLXORTFDataBlock* body = FDocument->CurrentBodyBlock();
    if (!body)
        body = FDocument->FindBlock(TLXOPagePropertyKind::lxoIsBody,
                                    TLXOPagePropertyRange::lxoraOnAllPages, 0, "*");
    if (!body || !body->Pages || body->Pages->Count() == 0) return FPageCount;
    int32_t count = 0;
    for (int32_t i = 0; i < body->Pages->Count(); ++i)
        if (const TLXOVirtPage* page = body->Pages->GetPage(i);
            page && page->SectionID == FSectionID)
            ++count;
    FPageCount = count;
    return count;
}

namespace {

// Bit of FieldPaintModes that makes the page fields take their numbers from the global environment
// instead of the laid-out pages.
constexpr uint32_t kModeUsePrintPageNumber = 0x80;
constexpr uint16_t kHiddenInsertPoints = 4;  // bit 2 of HiddenStyleMask

std::u16string Widen(const std::string& text) {
    return AnsiToWide(1252, text);
}
// Characters outside code page 1252 do not survive this direction, so a text that went through
// Narrow and Widen may differ from the original.
std::string Narrow(const std::u16string& text) {
    return WideToAnsi(1252, text);
}

int32_t UnitsToTwips(int32_t units, int32_t res) {
    if (res <= 0) return 0;
    const int64_t v = (static_cast<int64_t>(units) * 1440 + res / 2) / res;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The page count a displayed block answers for field texts (0 without one).
int32_t BlockPages(const TLXORTFDataBlock* block) {
    return block && block->Pages ? block->Pages->Count() : 0;
}

}  // namespace

// Gives the canvas on which a field's text is measured or painted. A canvas in the call is
// returned as it is, with whatever font it has; otherwise the paragraph's reference canvas gets
// the font of the object's position. The result may be nullptr, so callers must test it.
platform::TCanvas* TLXORTFEnginePaint::PrepareFieldCanvas(TLXOFieldTextCall& call) {
    if (call.Canvas) return call.Canvas;
    // The font is selected once per call. A second selection would undo the face and size that a
    // field has set on the canvas since the first one.
    if (call.Prepared) return call.Reference;
    call.Prepared = true;
    TLXORTFProps* props = call.Par ? call.Par->Props() : nullptr;
    call.Reference = props ? props->GetReferenceCanvas() : nullptr;
    if (!call.Reference || !call.Par) return call.Reference;
    int32_t pos = call.Position;
    // A closing object is measured in the font of the character after it.
    if (call.Obj && call.Obj->Type != TLXOTextObjType::lxoobjImage &&
        call.Obj->HasMode(TLXOTextObjMode::lxomClosing))
        ++pos;
    // The position may now lie behind the last character; it is pulled back into the paragraph,
    // and an empty paragraph is measured as a blank.
    pos = std::clamp(pos, 0, std::max(call.Par->Count() - 1, 0));
    TLXOPaintExtraParams params;
    const char16_t c = pos < call.Par->Count() ? call.Par->Text()[pos] : u' ';
    SelectCharFont(call.Par, pos, c, false, false, nullptr, params, true, false, *call.Reference);
    // Set on this path only, that is when the call brought no canvas. GetTextObjText reads it to
    // give hidden text no width.
    call.Hidden = params.Hidden != 0;
    return call.Reference;
}

void TLXORTFEnginePaint::GetPageNumberText(int32_t number, TLXOTextObj* obj, std::string& text,
                                           int32_t sectionId, TLXOVirtPage* page) {
    (void)page;
    TLXORTFDataCollection* doc = GetRTFData();
    int32_t mode = 0;
    if (doc) {
        // A total page count follows the document's numbering style even inside a section with its
        // own; the name is compared ignoring case, so "NUMPAGES" matches.
        const bool numPages = obj && platform::SameText(obj->Name, "NumPages");
        TLXORTFSectionProps* setup = sectionId != 0 && !numPages
                                         ? doc->GetSectionProps(sectionId)
                                         : static_cast<TLXORTFSectionProps*>(doc->Header());
        if (setup) mode = setup->PageNumberingMode();
    }
    text = PageNumberText(number, mode, obj ? obj->Source : std::string());
}

// Builds the visible code of a tagged object from special text style k: the opening, closing or
// singular pattern, with its placeholders filled from the object. The text stays empty without a
// document, a style or an object.
void TLXORTFEnginePaint::FormatCodeText(int32_t k, std::string& text, TLXOFieldTextCall& call) {
    TLXORTFDataCollection* doc = GetRTFData();
    TCharacterAttr* style = doc ? doc->SpecialTextAttr(k) : nullptr;
    text.clear();
    if (!style || !call.Obj) return;
    const TLXOTextObj& obj = *call.Obj;
    if (obj.HasMode(TLXOTextObjMode::lxomOpening))
        text = style->CodeOpening;
    else if (obj.HasMode(TLXOTextObjMode::lxomClosing))
        text = style->CodeClosing;
    else
        text = style->CodeSingular;
    text = ExpandCodeText(text, obj);
    // When measuring there is no canvas in the call, and the font is left to PrepareFieldCanvas.
    if (!call.Canvas) return;
    // The view option suppresses only the code colour and the reset of the font style; the charset
    // below is set either way.
    if (!GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoDisableAllSpecialAttributes)) {
        platform::TFont& font = call.Canvas->Font();
        if (style->CodeColor() != platform::clNone) font.SetColor(style->CodeColor());
        font.SetStyle(platform::TFontStyles());
    }
    call.Canvas->Font().SetCharset(1);
}

std::u16string TLXORTFEnginePaint::GetTextObjText(TLXOTextObj* obj, TParagraph* par, int32_t& width,
                                                  int32_t& height) {
    // An object that is not in this paragraph has no position to work from, so the base class
    // answers for it.
    const int32_t position = par && obj ? par->IndexOfObject(obj) : -1;
    if (position < 0) return TLXORTFEngineBasis::GetTextObjText(obj, par, width, height);
    std::u16string text;
    bool sizeGiven = false;
    TLXOTextObj* paint = obj;
    const int32_t section = static_cast<int32_t>(static_cast<uint32_t>(par->SectionID));
    // The null canvas asks for measuring, and the long overload takes height before width. The
    // paint object it reports goes into a local and is dropped.
    GetTextObjText(1, par, text, sizeGiven, section, nullptr, paint, height, width, nullptr, 0, 0,
                   0, 0, MeasuringForPaint ? FieldPageIndex : 1, position);
    return text;
}

// Refreshes the stored text of the NUMPAGES fields in all blocks. The work is done by a side
// effect: GetTextObjText writes the text it finds into the object's Params, so the returned text
// and sizes are ignored here.
void TLXORTFEnginePaint::KeepPageCountTexts() {
    TLXORTFDataCollection* doc = GetRTFData();
    if (!doc || !GetDisplayedBlock()) return;
    // Measured as for a paint, so the count is the laid-out one and not the
    // larger count of an earlier layout.
    struct TPaintScope {
        TLXORTFEnginePaint& E;
        bool Was;
        int32_t Page;
        ~TPaintScope() {
            E.MeasuringForPaint = Was;
            E.FieldPageIndex = Page;
        }
    } scope{*this, MeasuringForPaint, FieldPageIndex};
    MeasuringForPaint = true;
    FieldPageIndex = 1;
    for (int32_t i = 0; i < doc->Count(); ++i) {
        for (TParagraph* p = doc->Blocks(i)->GetFirstPar(); p; p = p->NextPar()) {
            for (TLXOTextObj* o : p->TextObjects()) {
                if (!o || o->Type != TLXOTextObjType::lxoobjTextObject || o->Name != "NUMPAGES")
                    continue;
                int32_t width = 0, height = 0;
                GetTextObjText(o, p, width, height);
            }
        }
    }
}

// Works in four steps: it finds the object at the position, makes its text by type, lets
// OnTextObjGetTextEx replace text and size, and then, without a canvas, measures and stores the
// size in the object. On return obj is the object to paint, or nullptr when the text is all there
// is, and sizeGiven says that the handler or hiding fixed the size.
void TLXORTFEnginePaint::GetTextObjText(uint8_t mode, TParagraph* par, std::u16string& text,
                                        bool& sizeGiven, int32_t sectionId,
                                        platform::TCanvas* canvas, TLXOTextObj*& obj,
                                        int32_t& height, int32_t& width, TLXOVirtPage* page,
                                        int32_t value1, int32_t value2, int32_t value3,
                                        int32_t value4, int32_t pageNo, int32_t position) {
    (void)value1, (void)value2, (void)value3, (void)value4;
    TLXOMeasureLockScope lock(*this);
    CurrentPageNr = pageNo;
    text.clear();
    sizeGiven = false;
    // Saved before height is cleared, since it is the last resort when the handler gives no height
    // and none can be measured.
    const int32_t fallbackHeight = height;
    width = 0;
    height = 0;
    // The object comes from the position; the obj passed in is not read, it only carries the
    // result out.
    TLXOTextObj* o = par ? par->ObjectAt(position) : nullptr;
    if (!o) return;
    using M = TLXOTextObjMode;
    using T = TLXOTextObjType;
    TLXOFieldTextCall call;
    call.Mode = mode;
    call.Par = par;
    call.Position = position;
    call.Obj = o;
    call.Canvas = canvas;
    call.Page = page;
    call.SectionID = sectionId;
    call.PageNo = pageNo;
    const bool measuring = canvas == nullptr;
    // An image with a position mode keeps the page it already has.
    if (!(o->Type == T::lxoobjImage && o->GetPositionMode() != 0))
        o->Page = page ? page->PageNo : pageNo;
    const int32_t resX = page && page->ResX > 0 ? page->ResX : GetLayoutResX();
    const int32_t resY = page && page->ResY > 0 ? page->ResY : GetLayoutResY();
    TLXORTFDataCollection* doc = GetRTFData();
    const bool insertPointsHidden = (HiddenStyleMask & kHiddenInsertPoints) != 0;
    TLXORTFDataBlock* shown = GetDisplayedBlock();
    TLettrixBasicEnviroment* env = GlobalEnviroment();
    // Measuring for a page paint gives the texts painting gives.
    const bool painting = !measuring || MeasuringForPaint;
    // The printing numbers apply to painting and to measuring for a paint, never to plain layout.
    const bool envPageNumbers = painting && (FieldPaintModes & kModeUsePrintPageNumber) && env;
    std::string narrow;
    obj = nullptr;

    // The number of a page field through OnCalcPageNr and the numbering
    // style; below 1 as Blank.
    auto pageNumber = [&](int32_t number, const std::string& below) {
        // The handler runs before the test, so it can give a number to a field that had none, or
        // blank a field by answering less than 1.
        if (OnCalcPageNr) OnCalcPageNr(this, o, CurrentPageNr, pageNo, number);
        if (number < 1) return below;
        std::string t;
        GetPageNumberText(number, o, t, sectionId, page);
        return t;
    };

    switch (o->Type) {
        case T::lxoobjTextObject: {
            const std::string& name = o->Name;
            int32_t m = pageNo;
            if (name == "UNICODEC") {
                text = std::u16string(1, static_cast<char16_t>(o->CParam));
            } else if (name == "PAGE") {
                // Here m counts pages from zero: a page with PageNo 3 gives m = 2 and n = 3.
                // Without a page m stays pageNo.
                if (page && page->PageNo >= 0) m = page->PageNo - 1;
                int32_t n = m + 1;
                // Plain layout puts the displayed block's OldPageCount in place of the page's own
                // number, so the measured width does not hang on the page the field happens to be
                // on.
                if (envPageNumbers)
                    n = env->PrintingPageNumber;
                else if (!painting && shown)
                    n = shown->OldPageCount;
                narrow = pageNumber(n, "");
            } else if (name == "SECTIONPAGE") {
                if (page && page->PageNo >= 0) m = page->PageNo - 1;
                narrow = pageNumber(m + 1, "");
            } else if (name == "NEXTPAGE") {
                if (page && page->PageNo >= 0) m = page->PageNo - 1;
                int32_t n;
                if (envPageNumbers) {
                    const int32_t count = env->CombinedPrintPageCount > 0
                                              ? env->CombinedPrintPageCount
                                              : BlockPages(shown);
                    // On the last printed page there is no next one; 0 makes the field empty.
                    n = env->PrintingPageNumber < count ? env->PrintingPageNumber + 1 : 0;
                } else {
                    // The negative value marks a missing next page and keeps its number. On the
                    // last of 5 pages m is 4, so n is -6 and the text becomes the blanks for 6,
                    // that is two.
                    n = m + 1 < BlockPages(shown) ? m + 2 : -(m + 2);
                }
                narrow = pageNumber(n, n == -(m + 2) ? NumberBlanks(m + 2) : "");
            } else if (name == "PRIORPAGE") {
                if (page && page->PageNo >= 0) m = page->PageNo - 1;
                int32_t n = 0;
                // Since m counts from zero, it is already the number of the page before: on page 3
                // it is 2. The first page gives 0 and thus a blank text.
                if (envPageNumbers)
                    n = env->PrintingPageNumber > 1 ? env->PrintingPageNumber - 1 : 0;
                else if (m > 0)
                    n = m;
                const bool body =
                    par->Block() && par->Block()->Kind() == TLXOPagePropertyKind::lxoIsBody;
                // In a header or footer the missing number becomes blanks for OldPageCount, four
                // for a count of 12; in the body it becomes nothing.
                narrow = pageNumber(n, body || !shown ? "" : NumberBlanks(shown->OldPageCount));
            } else if (name == "NUMPAGES") {
                if (envPageNumbers && env->CombinedPrintPageCount > 0) {
                    narrow = pageNumber(env->CombinedPrintPageCount, "");
                } else if (shown) {
                    // Plain layout takes the earlier count while it is the larger one, as a bare
                    // decimal without handler or numbering style. With no pages at all the text
                    // read with the document stays; otherwise the present count is used.
                    const int32_t count = BlockPages(shown);
                    if (!painting && shown->OldPageCount > count)
                        narrow = std::to_string(shown->OldPageCount);
                    else if (count == 0 && shown->OldPageCount == 0 && !o->Params.empty())
                        narrow = o->Params;
                    else
                        narrow = pageNumber(count, envPageNumbers ? "" : " ");
                } else {
                    narrow = "99";
                }
            } else if (name == "SECTIONPAGES") {
                // Counted on the body's pages of the object's section; the
                // section keeps the count for while the body has no pages.
                int32_t count = 0;
                if (TLXORTFSectionProps* section = doc ? doc->GetSectionProps(sectionId) : nullptr)
                    count = section->CountPages();
                narrow = pageNumber(count, "  ");
            } else if (name == "PARNUM") {
                // Counts the paragraphs before this one in its block, so the first reads "0". The
                // walk starts at the block's first paragraph each time.
                int32_t n = 0;
                for (TParagraph* p = par->Block() ? par->Block()->GetFirstPar() : nullptr;
                     p && p != par; p = p->NextPar())
                    ++n;
                narrow = std::to_string(n);
            } else if (name == "CALC" || name == "PAINT_CALC") {
                narrow = o->Params;
            } else if (name == "DATE" || name == "TIME") {
                narrow = DateTimeFieldText(o->Source, name == "TIME", platform::Now());
            } else if (name == "FORMEDITFIELD") {
                narrow = FormEditFieldText(o->Params);
            } else if (name == "FORMCHECKBOX") {
                narrow = CheckBoxText(o->Params);
            } else if (name == "SYMBOL") {
                text = TLXOWordCommands(o->Source).GetCharCode();
            } else {
                narrow = o->Params;
            }
            // UNICODEC and SYMBOL fill the wide text directly, which spares them the way through
            // code page 1252; the others arrive here in narrow.
            if (text.empty()) text = Widen(narrow);
            // The number of the page being painted is no part of the
            // document: the field keeps the text it was read with, so that
            // a save writes what a fresh load shows, whichever page was
            // painted last.
            const bool ofThePage = name == "PAGE" || name == "SECTIONPAGE" || name == "NEXTPAGE" ||
                                   name == "PRIORPAGE";
            // These two keep their state in Params: the edit field its hint marker, the check box
            // words such as "true". Writing the shown text back would destroy it.
            if (name != "FORMEDITFIELD" && name != "FORMCHECKBOX") {
                // A positive IParam is a least width in twips; the measuring step below may widen
                // it but not go under it.
                if (o->IParam > 0) width = std::max(width, TwipsToDevice(o->IParam, resX));
                if (!text.empty() && !ofThePage) o->Params = Narrow(text);
            }
            // The field's own font.
            if (platform::TCanvas* c = PrepareFieldCanvas(call)) {
                const TLXOWordCommands commands(o->Source);
                std::string face = commands.GetValue("f");
                // Overrides the face given in the source, because the characters of CheckBoxText
                // are meant for this font.
                if (name == "FORMCHECKBOX") face = "Wingdings";
                if (!face.empty()) {
                    face = SubstituteFontName(face);
                    c->Font().SetName(face);
                    c->Font().SetCharset(TLXORTFProps::IsSymbolFontName(face) ? 2 : 1);
                }
                double points = 0;
                // A size that is no number leaves points at 0, and the field keeps the font size
                // of its surroundings.
                try {
                    points = commands.GetFloat("s");
                } catch (const platform::EConvertError&) {
                }
                if (points > 0) {
                    // Stored sizes may be absurd: the height stays inside 32 bits.
                    const double h = std::min(
                        points * static_cast<double>(FontScale) * GetLayoutResY() / 72, 1e7);
                    // With a scale of 1 and 600 dots per inch, 12 points give 12 * 600 / 72 = 100,
                    // set as -100.
                    c->Font().SetHeight(-static_cast<int32_t>(std::lround(h)));
                }
            }
            break;
        }
        case T::lxoobjMergeField:
            if (o->Name == "__TOC__" || insertPointsHidden) {
                o->SetWidth(0);
                o->SetHeight(0);
                // The paragraph's cached width is cleared too, so that the place takes no room at
                // once; the metrics can be shorter than the text, hence the bound.
                if (position < static_cast<int32_t>(par->Metrics().size()))
                    par->Metrics()[static_cast<size_t>(position)].Width = 0;
            } else {
                FormatCodeText(2, narrow, call);
                text = Widen(narrow);
            }
            break;
        case T::lxoobjHyperlink:
        case T::lxoobjBookmark:
        case T::lxoobjSPANStyle: {
            const bool hyperlink = o->Type == T::lxoobjHyperlink;
            const bool bookmark = o->Type == T::lxoobjBookmark;
            const TLXOFormatOption show = hyperlink  ? TLXOFormatOption::lxoShowHyperlinkCodes
                                          : bookmark ? TLXOFormatOption::lxoShowBookmarkCodes
                                                     : TLXOFormatOption::lxoShowSPANCodes;
            // While the option is off the text stays empty, and the measuring step then leaves the
            // object's stored size alone.
            if (doc && doc->HasFormatOption(show)) {
                FormatCodeText(hyperlink ? 3 : bookmark ? 7 : 4, narrow, call);
                text = Widen(narrow);
            }
            break;
        }
        case T::lxoobjCode:
            if (doc && doc->HasFormatOption(TLXOFormatOptionEx2::lxofCodeObjectAsXMLTags)) {
                // An object named "b" reads "  [b[" when opening, "]b] " when closing and " [b] "
                // otherwise.
                if (o->HasMode(M::lxomOpening))
                    narrow = "  [" + o->Name + "[";
                else if (o->HasMode(M::lxomClosing))
                    narrow = "]" + o->Name + "] ";
                else
                    narrow = " [" + o->Name + "] ";
                text = Widen(narrow);
            }
            break;
        case T::lxoobjReference: {
            TLXORTFDataBlock* block = par->Block();
            std::string ident = o->GetIdentName();
            int32_t index = block ? block->FindFieldValue(ident) : -1;
            // A second try without the switches: for an identifier "Note \x" the part before the
            // backslash, without trailing blanks, is looked up as "Note".
            if (index < 0 && block) {
                const size_t slash = ident.find('\\');
                if (slash != std::string::npos) {
                    ident = platform::TrimRight(ident.substr(0, slash));
                    index = block->FindFieldValue(ident);
                }
            }
            if (index >= 0) {
                // IParam keeps the index from zero and Source the shown number from one: index 0
                // reads "1". When nothing is found, IParam is -1 and the last Source goes on being
                // shown.
                o->IParam = index;
                o->Source = std::to_string(static_cast<int64_t>(index) + 1);
            } else {
                o->IParam = -1;
            }
            text = Widen(o->Source);
            break;
        }
        case T::lxoobjImage:
            width = TwipsToDevice(o->Width, resX);
            height = TwipsToDevice(o->Height, resY);
            // Tells the caller to paint the object itself; images have no text and skip the
            // handler below.
            obj = o;
            break;
        case T::lxoobjHorizontalLine:
            width = 36;
            height = TwipsToDevice(o->Height > 0 ? o->Height : 36, resY);
            if (canvas) {
                platform::TColor colour = 0;
                // A style decides the colour alone, even over a set IParam; clNone and a missing
                // colour both end as 0.
                if (TLXOTextStyle* style = o->Style())
                    colour = style->GetAttrColor(AttrCode::FGColor);
                else if (o->IParam != 0)
                    colour = static_cast<platform::TColor>(o->IParam);
                if (colour == platform::clNone) colour = 0;
                canvas->Brush().Color = colour;
            }
            break;
        case T::lxoobjFootnote:
            if (o->Name.empty() && !o->Params.empty()) text = Widen(o->Params.substr(0, 1));
            break;
        default:
            break;
    }

    // The editor may take over.
    if (OnTextObjGetTextEx && o->Type != T::lxoobjImage && o->Type != T::lxoobjHorizontalLine) {
        platform::TCanvas* c = PrepareFieldCanvas(call);
        // Hidden text gets width 0 without asking the handler, and sizeGiven keeps the measuring
        // step from widening it again.
        if (call.Hidden) {
            width = 0;
            sizeGiven = true;
        } else {
            // The value -1 means that the handler has given no answer; 0 is a valid size and is
            // taken over.
            int32_t w = -1, h = -1;
            TLXOTextObj* toPaint = obj;
            OnTextObjGetTextEx(c, o, text, w, h, toPaint, GetLayoutResX(), GetLayoutResY());
            obj = toPaint;
            if (w >= 0) {
                width = w;
                sizeGiven = true;
            }
            if (h >= 0)
                height = h;
            else
                height = width > 0 && c ? c->TextHeight(u"Ag") : fallbackHeight;
        }
    }

    if (measuring) {
        // The flag is cleared on each measurement and set again only where the size handler fixes
        // the width, so a stale one cannot remain.
        o->Mode.Exclude(M::lxomFixedWidth);
        const bool mergeField = o->Type == T::lxoobjMergeField;
        // The closing half takes over the editable mark, because the test below looks at the
        // closing object's own mode.
        if (mergeField && o->HasMode(M::lxomOpening) && o->HasMode(M::lxomEditable))
            if (TLXOTextObj* closing = o->FindClosing()) closing->Mode.Include(M::lxomEditable);
        const bool editableEnd = mergeField && o->HasMode(M::lxomClosing) &&
                                 o->HasMode(M::lxomEditable) && OnEditFieldGetSize;
        // Hidden insert points take no room, except for the end of an editable field, whose width
        // the handler decides.
        if (mergeField && insertPointsHidden && !editableEnd) {
            width = 0;
        } else if (editableEnd) {
            platform::TCanvas* c = PrepareFieldCanvas(call);
            TLXOTextObj* opening = o->FindOpening();
            if (c) height = c->TextHeight(u"Ag");
            // The handler works in twips: it gets the closing text's width in endWidth, which is
            // read back afterwards as the final width, and the width of the embedded text for
            // comparison.
            int32_t endWidth = c ? UnitsToTwips(c->TextWidth(text), resX) : 0;
            int32_t align = 0;
            const std::u16string embedded = opening ? opening->GetEmbeddedText() : std::u16string();
            const int32_t embeddedWidth = c ? UnitsToTwips(c->TextWidth(embedded), resX) : 0;
            TParagraph* openingPar = opening ? opening->Paragraph() : nullptr;
            const int32_t openingPos = openingPar ? openingPar->IndexOfObject(opening) : -1;
            OnEditFieldGetSize(opening ? opening->Name : std::string(), endWidth, align,
                               embeddedWidth, static_cast<int32_t>(embedded.size()), openingPar,
                               openingPos, o);
            o->SetWidth(endWidth);
            width = TwipsToDevice(endWidth, resX);
            o->Mode.Include(M::lxomFixedWidth);
        } else {
            const bool sized = o->Type == T::lxoobjMergeField || o->Type == T::lxoobjHyperlink ||
                               o->Type == T::lxoobjBookmark || o->Type == T::lxoobjSPANStyle ||
                               o->Type == T::lxoobjTextObject || o->Type == T::lxoobjReference ||
                               o->Type == T::lxoobjFootnote || o->Type == T::lxoobjCode;
            // Images and lines are left out since their size is already set above. An empty text
            // skips the step, so the object keeps the size stored earlier.
            if (sized && !text.empty()) {
                platform::TCanvas* c = PrepareFieldCanvas(call);
                // A width from the handler stands as it is; otherwise the text's width counts, but
                // not less than the least width of the field.
                if (c && !sizeGiven) width = std::max(width, c->TextWidth(text));
                o->SetWidth(UnitsToTwips(width, resX));
                if (c && height == 0 && !sizeGiven) height = c->TextHeight(text);
                o->SetHeight(UnitsToTwips(height, resY));
                // Measuring a text clears the paragraph's changed mark, so code that relies on the
                // mark must read it before this call.
                par->State().Exclude(kParChanged);
            }
        }
    } else if (o->Type == T::lxoobjMergeField && insertPointsHidden) {
        // Comes after the handler, so a merge field stays unpainted under hidden insert points
        // even when the handler supplied a text.
        text.clear();
    }
}

}  // namespace richtext
