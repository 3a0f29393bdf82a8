// The localisation contract: holders, switches and the message procedure.
#include "richtext/ui/language.h"

#include <utility>

#include "platform/system/sysutils.h"
#include "richtext/model/helpers.h"

namespace richtext {

namespace {

// Turns enumeration indexes into text keys and asks the language object for a text under each key.
// The three name tables run parallel to their enumerations, so an entry's position is its
// enumeration value and its spelling is part of the stored key. SetLXOLanguage puts an object in
// the holder and then runs the registered procedures; LocalizeLXOStrings, once registered, is one
// of them and overwrites the engine's texts table by table. The holders and switches are
// function-local statics that callers change through the returned references.
const char* const kMessageNames[kLXOVCLStringCount] = {
    "meDefaultUnit_INCH_or_CM",
    "meUnitInch",
    "meUnitCm",
    "meDecimalSeperator",
    "meDefaultCharSet",
    "meFilterRTF",
    "meFilterHTML",
    "meFilterTXT",
    "meFilterXML",
    "meFilterCSS",
    "meFilterALL",
    "meFilter",
    "meUserCancel",
    "meReady",
    "meReading",
    "meWriting",
    "meFormatA",
    "meFormatB",
    "meClearMemory",
    "meNoSelection",
    "meRichText",
    "mePlainText",
    "meSysError",
    "meClearTabs",
    "meObjGraphicFilter",
    "meObjGraphicFilterExt",
    "meObjTextFilter",
    "meObjNotSupported",
    "meObjGraphicNotLinked",
    "meObjDelete",
    "meObjInsert",
    "meSaveChangedText",
    "meClearChangedText",
    "meCannotRenameFile",
    "meErrorWriteToFile",
    "meErrorReadingFile",
    "meRecursiveToolbarUsage",
    "meWrongScreenmode",
    "meTextNotFound",
    "meUndefinedInsertpoint",
    "meNotSupportedProperty",
    "meUseOnlyBitmaps",
    "meWrongUsageOfFastAppend",
    "mePaletteCompletelyUsed",
    "meWriterClassNotFound",
    "meReaderClassNotFound",
    "meWrongArgumentError",
    "meIOClassError",
    "meNotSupportedError",
    "meutNone",
    "meutAny",
    "meutInput",
    "meutDeleteText",
    "meutChangeAttributes",
    "meutChangeIndent",
    "meutChangeSpacing",
    "meutChangeAlignment",
    "meutChangeTabs",
    "meutChangeBorder",
    "meutDeleteSelection",
    "meutDragAndDrop",
    "meutPaste",
    "meutChangeTable",
    "meutChangeGraphic",
    "meutChangeCode",
    "meutUpdateStyle",
    "meutChangeTemplate",
    "meutInsertBookmark",
    "meutInsertHyperlink",
    "meutInsertField",
    "meDiaAlLeft",
    "meDiaAlCenter",
    "meDiaAlRight",
    "meDiaAlJustified",
    "meDiaYes",
    "meDiaNo",
    "meTkLeft",
    "meTkCenter",
    "meTkRight",
    "meTkDecimal",
    "meSpacingMultiple",
    "meSpacingAtLeast",
    "meSpacingExact",
    "mePaperCustom",
    "meWrongFormat",
    "meReportTemplateErr",
    "meUnicodeModeNotActivated",
    "meUndefinedValue",
    "meUndefinedStyle",
    "meTransparent",
    "meNeutralColor",
    "meCreateNewStyle",
    "meNewStyleName",
    "meEditCurrStyle",
    "meTextFoundAndReplaced",
    "lxoCannotInsObject",
    "lxoInsertTextField",
    "lxoInsertTextField_Name",
    "lxoInsertMailmergeField",
    "lxoInsertMailmergeField_Name",
    "lxoInsertBookmark",
    "lxoInsertBookmark_Name",
    "lxoInsertEditField",
    "lxoInsertEditField_Name",
    "lxoInsertHyperlink",
    "lxoInsertHyperlink_Name",
    "lxoInsertHyperlink_URL",
    "lxoZoomNormal",
    "lxoZoom100",
    "lxoZoomPageWidth",
    "lxoZoomPageHeight",
    "lxoZoomTwoPages",
    "lxoThumbnails",
};

// LocalizeLXOStrings casts the position here straight to TLXOPagePropertyKind, so two swapped
// entries would store each text under the other kind. The array bound rejects surplus names when
// compiling, but a name too few leaves a null pointer at the end, which NameAt would hand out as
// it is.
const char* const kKindNames[kPagePropertyKindCount] = {
    "lxoIsBody",       "lxoIsHeader",  "lxoIsFooter",        "lxoIsFootnote",
    "lxoIsLoadedBody", "lxoIsDeleted", "lxoIsOwnerSelected",
};

// Position is the range's value here too: lxoraNamed stands at 7, so the text found under
// "LXOString/HFR/lxoraNamed" becomes the display name of range 7.
const char* const kRangeNames[kPagePropertyRangeCount] = {
    "lxoraOnAllPages",     "lxoraOnOddPages", "lxoraOnEvenPages",
    "lxoraOnFirstPage",    "lxoraOnLastPage", "lxoraNotOnFirstAndLastPages",
    "lxoraNotOnLastPage",  "lxoraNamed",      "lxoraIgnored",
    "lxoraNotOnFirstPage",
};

// A negative index and an index equal to count both give "" instead of reading beside the table.
// The result points to static storage: callers neither free it nor need to copy it.
const char* NameAt(const char* const* names, int32_t count, int32_t index) {
    return index >= 0 && index < count ? names[index] : "";
}

}  // namespace

// Built on the first call, so start-up code in other source files can use it whatever the order of
// static initialisation.
TLXOLanguageHolder& LXOLanguage() {
    static TLXOLanguageHolder holder;
    return holder;
}

TLXOLanguageHolder& LXOFormLanguage() {
    static TLXOLanguageHolder holder;
    return holder;
}

bool& LocalizeFormsOnCreate() {
    static bool on = false;
    return on;
}

bool& SaveLocalizationOnDestroy() {
    static bool on = false;
    return on;
}

const char* LXOStringName(int32_t Index) {
    return NameAt(kMessageNames, kLXOVCLStringCount, Index);
}

const char* PagePropertyKindMemberName(int32_t Index) {
    return NameAt(kKindNames, kPagePropertyKindCount, Index);
}

const char* PagePropertyRangeMemberName(int32_t Index) {
    return NameAt(kRangeNames, kPagePropertyRangeCount, Index);
}

// The holder is filled before the procedures run, because they read the language from there and
// not from an argument. They run for nullptr as well, so a procedure has to cope with an empty
// holder.
void SetLXOLanguage(std::shared_ptr<ILettrixCustomLanguage> Language) {
    LXOLanguage().Language = std::move(Language);
    for (int32_t slot = 0; slot < kLanguageCallbackSlots; ++slot)
        if (TLXOLanguageProc proc = LanguageCallback(slot)) proc();
}

void LocalizeLXOStrings() {
    // Held for the whole run: a procedure that replaces the language object
    // meanwhile does not free the one asked here.
    std::shared_ptr<ILettrixCustomLanguage> language = LXOLanguage().Language;
    // Texts set by an earlier language stay in place; emptying the holder does not bring back the
    // built-in ones.
    if (!language) return;
    std::string text;
    for (int32_t i = 0; i < kLXOVCLStringCount; ++i) {
        // Cleared before each request, so that an object answering true without writing cannot
        // pass on the previous message's text. An answer of true with an empty text does replace
        // the message by an empty one.
        text.clear();
        if (language->GetString(std::string("LXOString/") + kMessageNames[i], text, 0))
            SetLXOString(static_cast<TLXOVCLString>(i), text);
    }
    for (int32_t i = 0; i < kPagePropertyKindCount; ++i) {
        text.clear();
        if (language->GetString(std::string("LXOString/HFK/") + kKindNames[i], text, 0))
            SetPagePropertyKindName(static_cast<TLXOPagePropertyKind>(i), text);
    }
    for (int32_t i = 0; i < kPagePropertyRangeCount; ++i) {
        text.clear();
        if (language->GetString(std::string("LXOString/HFR/") + kRangeNames[i], text, 0))
            SetPagePropertyRangeName(static_cast<TLXOPagePropertyRange>(i), text);
    }
    // The unit's values in pagesetup.h: UnitCm 0, UnitIn 1.
    const std::string& unit = GetLXOString(TLXOVCLString::meDefaultUnit_INCH_or_CM);
    // Read after the message loop, so a unit text replaced in this run already counts. If the
    // language has no text for it, the message that was there before decides.
    if (platform::SameText(unit, "INCH"))
        DefaultMeasureUnit() = static_cast<TLXOUnit>(1);
    else if (platform::SameText(unit, "CM"))
        DefaultMeasureUnit() = static_cast<TLXOUnit>(0);
}

}  // namespace richtext
