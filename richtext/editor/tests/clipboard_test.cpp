// The editor's clipboard: copy in every format with its terminators, the
// scrambled private format, paste by priority with its option words, the
// paste modes and the automatic space, pictures, cut and its undo, the keys
// and edit messages, and what refuses a paste.
#include "platform/ui/clipboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/streams.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace clipboard_test {
namespace {

using O = TLXOClipboardOption;
using platform::TUiDriver;
using testing::BodyText;
using testing::TEditorForm;

// The modifiers are Qt's own bits and reach KeyClick as a separate argument beside the key code;
// each click here carries exactly one of them.
constexpr int32_t kCtrl = 0x04000000;
constexpr int32_t kShiftMod = 0x02000000;
// Key codes are those of the capital letters. The control character a real keyboard delivers with
// Ctrl goes separately as the text of the click and equals the code's low five bits: 0x43 gives
// 0x03, 0x56 gives 0x16, 0x58 gives 0x18.
constexpr int32_t kKeyC = 0x43;
constexpr int32_t kKeyV = 0x56;
constexpr int32_t kKeyX = 0x58;

// The pictures of the body.
int32_t PictureCount(TLXOCustomRtfEdit& e) {
    // Walks the body paragraph by paragraph and counts only text objects that hold a loaded
    // object. An image whose picture was not found keeps its text object but has a null
    // GetObject(), so it does not count here.
    int32_t n = 0;
    for (TParagraph* p = e.GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
        for (TLXOTextObj* obj : p->TextObjects())
            if (obj && obj->GetObject()) ++n;
    return n;
}

// Copies byte for byte and does not stop at a zero, so a search in the result covers the whole
// block, including anything behind an embedded zero.
std::string BlockText(const std::vector<uint8_t>& block) {
    return std::string(block.begin(), block.end());
}

// An editor whose text is set and whose caret is at offset At.
void Prepare(TEditorForm& f, const std::string& text, int32_t at) {
    // Replaces the whole text, then sets the selection last so that the offset counts in the new
    // text. Length 0 leaves a bare caret; a test that copies or cuts must select afterwards,
    // because any selection made before this call is lost.
    f.Editor->SetAsString(text);
    TEditorForm::Settle();
    f.Editor->SetSelPosLen(at, 0, false);
}

// Puts formats on the clipboard as a Qt program does, all at once.
void PutFormats(const std::vector<std::pair<uint32_t, std::string>>& formats) {
    // Clear between Open and Close drops what an earlier test left. Without it a leftover RTF
    // block could win over the HTML a case wants to paste. All blocks are put before Close, so the
    // editor finds them side by side and has to choose by priority.
    platform::TClipboard& cb = platform::Clipboard();
    cb.Open();
    cb.Clear();
    for (const auto& [format, bytes] : formats)
        cb.SetAsBlock(format, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    cb.Close();
}

// The id comes from registering the name each time, so no test depends on a fixed number.
uint32_t Html() {
    return platform::RegisterClipboardFormat("HTML Format");
}
uint32_t Rtf() {
    return platform::RegisterClipboardFormat("Rich Text Format");
}

// Copies twice from one editor, first with the default options and then with HTML switched on, and
// looks at the raw blocks each time. The second copy is also what the other editor pastes, so the
// round trip runs with every format of this test present.
TEST(EditorClipboard, CopyWritesEveryEnabledFormatWithItsTerminatorsAndAnotherEditorPastesIt) {
    TEditorForm source;
    TLXOCustomRtfEdit& a = *source.Editor;
    Prepare(source, "Hello brave world", 6);
    // "Hello " takes six characters, so offset 6 and length 5 select "brave".
    a.SetSelPosLen(6, 5, false);
    int32_t afterCopy = 0;
    // Starts as true so that the later check for false can only pass if the event really ran and
    // reported a plain copy.
    bool sawCut = true;
    a.AfterCopyToClipboard = [&](platform::TObject*, bool inCut) {
        ++afterCopy;
        sawCut = inCut;
    };
    a.CopyToClipboard(false);
    EXPECT_EQ(afterCopy, 1);
    EXPECT_FALSE(sawCut);
    platform::TClipboard& cb = platform::Clipboard();
    const auto& f = a.ClipboardFormats();
    EXPECT_TRUE(cb.HasFormat(f[0]));   // native
    EXPECT_FALSE(cb.HasFormat(f[1]));  // HTML only with lxocoAlsoCopyHTML
    EXPECT_TRUE(cb.HasFormat(f[2]));   // RTF
    EXPECT_FALSE(cb.HasFormat(f[3]));  // private only on its own
    EXPECT_EQ(platform::ClipboardText(), u"brave");
    EXPECT_NE(BlockText(cb.GetAsBlock(f[2])).find("brave"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The same idiom serves the other "begins with" checks below.
    EXPECT_EQ(BlockText(cb.GetAsBlock(f[2])).rfind("{\\rtf", 0), 0u);
    // The native block ends with the four zero bytes and its spare one.
    const std::vector<uint8_t> native = cb.GetAsBlock(f[0]);
    // Must stop the test on failure: on a shorter block, end() - 5 would point before the
    // beginning.
    ASSERT_GE(native.size(), 5u);
    EXPECT_EQ(std::vector<uint8_t>(native.end() - 5, native.end()), std::vector<uint8_t>(5, 0));

    a.ClipboardOptions.Include(O::lxocoAlsoCopyHTML);
    a.CopyToClipboard(false);
    EXPECT_TRUE(cb.HasFormat(f[1]));
    EXPECT_NE(BlockText(cb.GetAsBlock(f[1])).find("brave"), std::string::npos);

    TEditorForm target;
    TLXOCustomRtfEdit& b = *target.Editor;
    Prepare(target, "One two", 4);
    // The caret stands in front of the "t" of "two". Without this option the paste would add a
    // space after the word, and the result would not be "bravetwo".
    b.ClipboardOptions.Include(O::lxocoDontAutoAppendSpace);
    b.Paste(0);
    EXPECT_EQ(BodyText(b), u"One bravetwo");
}

// Each option is tried alone for the format it removes, with the plain text checked to be still
// complete; then both text options are set together and the native format has to remain.
TEST(EditorClipboard, FormatsLeftOutByTheCopyOptions) {
    struct Case {
        O option;
        size_t slot;  // 0 native, 2 RTF, 4 CF_TEXT / CF_UNICODETEXT
    };
    const Case cases[] = {{O::lxocoDontCopyLETTRIX, 0}, {O::lxocoDontCopyRTF, 2}};
    for (const Case& c : cases) {
        // A fresh editor for each case keeps the options from adding up, so a missing format can
        // be put down to the one option just set.
        TEditorForm f;
        Prepare(f, "Some text", 0);
        f.Editor->SelectAll();
        f.Editor->ClipboardOptions.Include(c.option);
        f.Editor->CopyToClipboard(false);
        SCOPED_TRACE(c.slot);
        EXPECT_FALSE(platform::Clipboard().HasFormat(f.Editor->ClipboardFormats()[c.slot]));
        EXPECT_EQ(platform::ClipboardText(), u"Some text");
    }
    TEditorForm f;
    Prepare(f, "Some text", 0);
    f.Editor->SelectAll();
    // Both text options are set before the single copy, so this part says nothing about either one
    // alone.
    f.Editor->ClipboardOptions.Include(O::lxocoDontCopyANSI);
    f.Editor->ClipboardOptions.Include(O::lxocoDontCopyUNICODE);
    f.Editor->CopyToClipboard(false);
    EXPECT_FALSE(platform::Clipboard().HasFormat(platform::CF_UNICODETEXT));
    EXPECT_TRUE(platform::Clipboard().HasFormat(f.Editor->ClipboardFormats()[0]));
}

// Copies in the mode that allows only the internal clipboard, checks that text, native and RTF are
// all absent, and then takes the private block apart. A second editor, whose security options are
// left as created, must still be able to read it.
TEST(EditorClipboard, TheInternalClipboardIsScrambledSeenByNoTextReaderAndPastedHere) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    Prepare(f, "Secret words here", 0);
    e.SecurityOptions = {TLXOSecurityMode::lxoSecDontUseGlobalSettings,
                         TLXOSecurityMode::lxoSecOnlyInternalClipboard};
    e.SetSelPosLen(0, 6, false);
    e.CopyToClipboard(false);
    platform::TClipboard& cb = platform::Clipboard();
    EXPECT_FALSE(cb.HasFormat(platform::CF_UNICODETEXT));
    EXPECT_EQ(platform::ClipboardText(), u"");
    EXPECT_FALSE(cb.HasFormat(e.ClipboardFormats()[0]));
    EXPECT_FALSE(cb.HasFormat(e.ClipboardFormats()[2]));
    const std::vector<uint8_t> block = cb.GetAsBlock(e.ClipboardFormats()[3]);
    // Nine bytes are four for the length field, four of content and one more. The check also
    // guards the reads of block[0] to block[3] that follow.
    ASSERT_GE(block.size(), 9u);
    // The length is stored with its lowest byte first. The top byte is made unsigned before the
    // shift by 24, because a value of 0x80 or more would otherwise run into the sign bit of an
    // int.
    const uint32_t length =
        block[0] | (block[1] << 8) | (block[2] << 16) | (static_cast<uint32_t>(block[3]) << 24);
    // The field counts neither its own four bytes nor one further byte: a block of 105 bytes
    // carries the length 100.
    EXPECT_EQ(length + 5, block.size());
    // The copied word must not be found in clear anywhere in the block.
    EXPECT_EQ(BlockText(block).find("Secret"), std::string::npos);

    TEditorForm g;
    // The caret stands at the paragraph's end, where the paste adds no automatic space; the
    // expected text is therefore "EndSecret" without one.
    Prepare(g, "End", 3);
    g.Editor->Paste(0);
    EXPECT_EQ(BodyText(*g.Editor), u"EndSecret");
}

TEST(EditorClipboard, APrivateBlockWhoseLengthDoesNotFitPastesNothing) {
    // Length fields a program may offer under the private format's name:
    // beyond the block, negative as a signed number, 4 bytes too long.
    const uint32_t lengths[] = {1000, 0xFFFFFFF0u, 12, 0};
    // Each round builds a block of 12 bytes: four for the length and the eight of "LETTRIX!". By
    // the rule length + 5 == size that the copy follows, only 7 would fit, and none of the four
    // values is 7.
    for (uint32_t length : lengths) {
        SCOPED_TRACE(length);
        TEditorForm f;
        Prepare(f, "Keep", 4);
        std::string bytes(4, '\0');
        // Writes the length lowest byte first, as the copy does. The cast keeps the low eight bits
        // of each shifted value: 1000 is 0x3E8 and becomes E8 03 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<char>(length >> (8 * i));
        bytes += "LETTRIX!";
        // The block is offered under a MIME name instead of a registered format id, so it reaches
        // the paste by the way data of another program takes.
        TUiDriver::SetForeignClipboard("application/x-helpmanual-LETTRIX_X_Format", bytes);
        f.Editor->Paste(0);
        EXPECT_EQ(BodyText(*f.Editor), u"Keep");
    }
}

TEST(EditorClipboard, ACopyWithNothingSelectedPutsNothingButReportsAndPostsTheEditState) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    Prepare(f, "Nothing chosen", 3);
    // A marker: if the copy cleared the clipboard before it noticed the empty selection, this text
    // would be gone.
    platform::SetClipboardText(u"before");
    int32_t afterCopy = 0;
    e.AfterCopyToClipboard = [&](platform::TObject*, bool) { ++afterCopy; };
    // Starts as false, so a true at the end proves that the event came and that it reported a
    // clipboard with content.
    bool clipboardState = false;
    e.OnEditStateChanged = [&](platform::TObject*, bool, bool notEmpty, int32_t) {
        clipboardState = notEmpty;
    };
    // Must come directly before the copy. Preparing the text and caret may record updates of its
    // own, and the count of exactly one selection update below is meant for the copy alone.
    f.Editor->Forget();
    e.CopyToClipboard(false);
    // The edit state is posted rather than reported at once, so the queue has to run before the
    // event's result is checked.
    TEditorForm::Settle();
    EXPECT_EQ(afterCopy, 1);
    EXPECT_EQ(platform::ClipboardText(), u"before");
    EXPECT_EQ(f.Editor->Count(f.Editor->Performed, UpdateCode::Selection), 1);
    EXPECT_TRUE(clipboardState);
}

TEST(EditorClipboard, ACutIsUndoneInOneStep) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    Prepare(f, "Cut this word", 4);
    // Closes the step that holds the preparation. The single Undo below then takes back the cut
    // and nothing else; without the border it could also undo the setting of the text.
    e.GetDataCollection()->StartNewUndoStep();
    e.SetSelPosLen(4, 5, false);
    bool inCut = false;
    e.AfterCopyToClipboard = [&](platform::TObject*, bool cut) { inCut = cut; };
    e.CutToClipboard();
    TEditorForm::Settle();
    // The event was told that a cut is going on, while the editor's own flag must be down again
    // once the cut has returned. A flag left standing would make the next plain copy look like a
    // cut.
    EXPECT_TRUE(inCut);
    EXPECT_FALSE(e.InCutToClipboard());
    EXPECT_EQ(BodyText(e), u"Cut word");
    EXPECT_EQ(platform::ClipboardText(), u"this ");
    // One Undo has to bring back all five characters of "this " together.
    EXPECT_TRUE(e.Undo());
    EXPECT_EQ(BodyText(e), u"Cut this word");
}

// Tries three refusals in turn: the copy event, the cut event and the security mode. Each handler
// is removed before the next step, so that every check rests on one cause. The clipboard text
// "old" shows whether a copy got through, and the body text whether a cut did.
TEST(EditorClipboard, ARefusingEventOrSecurityModeStopsCopyAndCut) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    Prepare(f, "Stay here", 0);
    e.SelectAll();
    platform::SetClipboardText(u"old");
    e.BeforeCopyText = [](platform::TObject*, bool& doIt) { doIt = false; };
    e.CopyToClipboard(false);
    EXPECT_EQ(platform::ClipboardText(), u"old");
    e.BeforeCopyText = nullptr;
    e.BeforeCutText = [](platform::TObject*, bool& doIt) { doIt = false; };
    e.CutToClipboard();
    EXPECT_EQ(BodyText(e), u"Stay here");
    e.BeforeCutText = nullptr;
    // Both handlers are gone by now and the text is still selected, so only this mode can hold
    // back the copy.
    e.SecurityOptions = {TLXOSecurityMode::lxoSecDontUseGlobalSettings,
                         TLXOSecurityMode::lxoSecDontAllowCopy};
    e.CopyToClipboard(false);
    EXPECT_EQ(platform::ClipboardText(), u"old");
}

TEST(EditorClipboard, PastedFormatsOfOtherProgramsByPriority) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::string>> formats;
        bool htmlWhenAvailable;
        std::u16string expected;
    };
    // The first row has empty bytes because its text is put as Unicode text instead of a block.
    // The two rows with RTF and HTML hold the same data and differ only in the option, which turns
    // the choice from RTF to HTML. In the last row only what lies between the fragment marks may
    // arrive.
    const Case cases[] = {
        {"plain text with non-ASCII letters", {{platform::CF_TEXT, ""}}, false, u"Gr\u00FC\u00DFe"},
        {"HTML",
         {{Html(), "<html><body><p>From <b>HTML</b></p></body></html>"}},
         false,
         u"From HTML"},
        {"RTF", {{Rtf(), "{\\rtf1\\ansi From {\\b RTF}\\par}"}}, false, u"From RTF"},
        {"a browser's fragment without a body",
         {{Html(), "<meta charset='utf-8'><p>From a <b>browser</b></p>"}},
         false,
         u"From a browser"},
        {"RTF over HTML",
         {{Html(), "<p>From HTML</p>"}, {Rtf(), "{\\rtf1\\ansi From RTF\\par}"}},
         false,
         u"From RTF"},
        {"HTML when available",
         {{Html(), "<p>From HTML</p>"}, {Rtf(), "{\\rtf1\\ansi From RTF\\par}"}},
         true,
         u"From HTML"},
        {"HTML fragment of the other platform",
         {{Html(),
           "Version:0.9\r\nStartHTML:0\r\n<html><body><!--StartFragment-->Only "
           "this<!--EndFragment-->Skipped too</body></html>"}},
         false,
         u"Only this"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEditorForm f;
        f.Editor->SetAsString("");
        TEditorForm::Settle();
        if (c.formats.front().first == platform::CF_TEXT) {
            // Text as a Qt program puts it (QClipboard::setText).
            platform::SetClipboardText(u"Gr\u00FC\u00DFe");
        } else {
            PutFormats(c.formats);
        }
        // Set after the clipboard is filled but before the paste; the option concerns the choice
        // made at pasting and not the content offered.
        if (c.htmlWhenAvailable) f.Editor->ClipboardOptions.Include(O::lxocoPasteHTMLWhenAvailable);
        f.Editor->Paste(0);
        // Formats may differ in what they leave around the text. Marks and spaces at the end and
        // marks at the front are cut off, so "From RTF|" passes as "From RTF"; a space at the
        // front still counts as an error.
        std::u16string text = BodyText(*f.Editor);
        while (!text.empty() && (text.back() == u'|' || text.back() == u' ')) text.pop_back();
        while (!text.empty() && text.front() == u'|') text.erase(0, 1);
        EXPECT_EQ(text, c.expected);
    }
}

// Looks at the reader the editor sets up for a paste rather than at the pasted text. Each row
// gives the clipboard options, whether the caret is in a merge field and the field's option bits,
// followed by the flags the reader has to receive.
TEST(EditorClipboard, OptionWordsTheReaderGets) {
    struct Case {
        std::vector<O> options;
        bool inMergeField;
        uint8_t fieldOptions;
        bool noImages, noVariables, noMergeFields, dontNestTable, ignoreFonts, ignoreFontSize;
    };
    // Without options the reader leaves out variables and does not nest tables; two options of the
    // third row turn these off. Inside a merge field, field options 0 also forbid merge fields, 2
    // forbids pictures besides, and 4 lets merge fields in again.
    const Case cases[] = {
        {{}, false, 0, false, true, false, true, false, false},
        {{O::lxocoDontPasteGraphics}, false, 0, true, true, false, true, false, false},
        {{O::lxocoAlsoPasteRTFVariables, O::lxocoPasteAsNestedTable},
         false,
         0,
         false,
         false,
         false,
         false,
         false,
         false},
        {{O::lxocoDontPasteFonts, O::lxocoDontPasteFontSizes},
         false,
         0,
         false,
         true,
         false,
         true,
         true,
         true},
        {{}, true, 0, false, true, true, true, false, false},
        {{}, true, 2, true, true, true, true, false, false},
        {{}, true, 4, false, true, false, true, false, false},
    };
    // The rows have no names; the number in the trace, counted from 0, tells which one failed.
    int32_t row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        TEditorForm f;
        TLXOCustomRtfEdit& e = *f.Editor;
        Prepare(f, "Before after", 7);
        if (c.inMergeField) {
            // "Before " is seven characters long, so the field is inserted at 7 and position 9
            // lies within it. The lookup at the caret confirms this; otherwise the rows for merge
            // fields would quietly test ordinary text.
            ASSERT_NE(e.InsertMergeField("Field", "value", "", 0, 0), nullptr);
            TEditorForm::Settle();
            e.SetSelPosLen(9, 0, false);
            ASSERT_NE(e.MergeFieldAtCP(false), nullptr);
        }
        e.FieldOptions = c.fieldOptions;
        for (O o : c.options) e.ClipboardOptions.Include(o);
        TLXOCommonOptions seen;
        bool waitForFragment = false;
        int32_t calls = 0;
        // The event is where the test gets hold of the reader, so the options are copied by value
        // here and compared after the paste has finished.
        e.BeforePasteText = [&](platform::TObject*, TLXORTFDataCollection*, TParagraph*,
                                platform::TStream*, TLXOCustomTextReader* reader, bool,
                                TLXORTFDataBlock*&) {
            ++calls;
            seen = reader->Options;
            waitForFragment = reader->WaitForFragment;
        };
        PutFormats({{Rtf(), "{\\rtf1\\ansi Pasted\\par}"}});
        e.Paste(0);
        // Stops the row if the event did not run exactly once, since the copied options would then
        // be mere defaults, or those of another call.
        ASSERT_EQ(calls, 1);
        EXPECT_TRUE(waitForFragment);
        EXPECT_TRUE(seen.ClipboardOperation);
        EXPECT_EQ(seen.NoImages, c.noImages);
        EXPECT_EQ(seen.NoVariables, c.noVariables);
        EXPECT_EQ(seen.NoMergeFields, c.noMergeFields);
        EXPECT_EQ(seen.DontNestTable, c.dontNestTable);
        EXPECT_EQ(seen.IgnoreFonts, c.ignoreFonts);
        EXPECT_EQ(seen.IgnoreFontSize, c.ignoreFontSize);
    }
}

// Only the first row gets a space: the pasted text ends in a letter and a letter follows the
// caret. Every other row changes one of these conditions. In the second row the space in "word yz"
// is the one that was already there.
TEST(EditorClipboard, TheAutomaticSpaceAfterAPastedWord) {
    struct Case {
        const char* text;
        int32_t at;
        const char16_t* pasted;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"Xyz", 0, u"word", u"word Xyz"},   // in front of a letter
        {" yz", 0, u"word", u"word yz"},    // in front of a space
        {".yz", 0, u"word", u"word.yz"},    // in front of a period
        {"Xyz", 0, u"word ", u"word Xyz"},  // the text ends in a space
        {"Xyz", 3, u"word", u"Xyzword"},    // at the paragraph's end
        {"Xyz", 0, u"(", u"(Xyz"},          // after an opening parenthesis
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TEditorForm f;
        Prepare(f, c.text, c.at);
        platform::SetClipboardText(c.pasted);
        f.Editor->Paste(0);
        EXPECT_EQ(BodyText(*f.Editor), c.expected);
    }
}

TEST(EditorClipboard, PlainPasteTakesTheCaretsLookAndStylePasteKeepsBold) {
    // RTF gives font sizes in half points, so \fs40 is 20 points, which the editor stores as 2000
    // in hundredths of a point. Only the first word is bold, so one paste shows what happens to
    // size and style separately.
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs40 {\\b Bold} plain\\par}";
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        TEditorForm f;
        TLXOCustomRtfEdit& e = *f.Editor;
        Prepare(f, "Base", 4);
        e.ClipboardOptions.Include(O::lxocoDontAutoAppendSpace);
        // Taken before the paste, because afterwards the caret stands behind the new text and its
        // attributes could be those of the pasted part.
        const uint32_t caretWord = e.GetDataCollection()->WritingAttributes()->GetCharAttrIndex();
        PutFormats({{Rtf(), rtf}});
        e.Paste(mode);
        // The mode holds for one paste only; afterwards the editor must be back at 0 whichever
        // mode was asked for.
        EXPECT_EQ(e.PasteMode(), 0);
        TParagraph* par = e.GetBodyBlock()->GetFirstPar();
        ASSERT_EQ(par->GetPlainText(), u"BaseBold plain");
        TLXOCharAttrEntry bold;
        TLXOCharAttrEntry plain;
        TLXORTFProps* props = e.GetDataCollection()->DocumentProps();
        // The low 24 bits of a character's word are the index into the attribute cache; the upper
        // bits must be masked off before the lookup. In "BaseBold plain" offset 4 is the "B" of
        // "Bold" and offset 10 the "l" of "plain".
        ASSERT_TRUE(props->AttrCache().GetEntry(par->WordAt(4) & 0xFFFFFF, bold));
        ASSERT_TRUE(props->AttrCache().GetEntry(par->WordAt(10) & 0xFFFFFF, plain));
        int32_t size = 0;
        plain.Find(AttrCode::CharFontSize, size);
        // The style's enum value is a bit number, while CharHasStyle wants a mask, hence the
        // shift.
        const bool isBold = par->CharHasStyle(4, 1u << static_cast<int>(TOneWrtStyle::afsBold));
        if (mode == 0) {
            EXPECT_TRUE(isBold);
            EXPECT_EQ(size, 2000);
        } else {
            // The caret's look: its font size, not the pasted one.
            EXPECT_NE(size, 2000);
            // The same attribute index means the same look in every respect, which is stronger
            // than comparing the font size alone.
            EXPECT_EQ(par->WordAt(10) & 0xFFFFFF, caretWord & 0xFFFFFF);
            // Here the two modes part: 1 drops the bold of the pasted word, 2 keeps it. Both take
            // the rest from the caret.
            EXPECT_EQ(isBold, mode == 2);
        }
    }
}

TEST(EditorClipboard, APlainPasteLeavesOutPicturesAndFields) {
    TEditorForm source;
    TLXOCustomRtfEdit& a = *source.Editor;
    Prepare(source, "Start ", 6);
    ASSERT_NE(a.InsertMergeField("Name", "value", "", 0, 0), nullptr);
    a.SelectAll();
    a.CopyToClipboard(false);
    // The clipboard is filled once and serves both rounds, so the two modes see identical data and
    // only the mode can explain a different result.
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        TEditorForm f;
        Prepare(f, "", 0);
        f.Editor->Paste(mode);
        int32_t objects = 0;
        for (TParagraph* p = f.Editor->GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
            objects += static_cast<int32_t>(p->TextObjects().size());
        // Mode 0 serves as the control: it shows that the clipboard really carries the field.
        // Without it, the zero expected for mode 1 would also pass after a copy that had lost the
        // field.
        if (mode == 0)
            EXPECT_GT(objects, 0);
        else
            EXPECT_EQ(objects, 0);
    }
}

TEST(EditorClipboard, ABitmapIsScaledIntoTheTextAreaAndMayBeDropped) {
    auto big = platform::GraphicsBackend().CreateBitmap();
    // Far wider than the text area and exactly 15 to 1, so the paste must shrink it and the aspect
    // can be checked with a round factor.
    big->SetSize(3000, 200);
    big->Canvas().Brush().Color = 0x0000FF;
    big->Canvas().FillRect(platform::TRect{0, 0, 3000, 200});
    {
        TEditorForm f;
        TLXOCustomRtfEdit& e = *f.Editor;
        Prepare(f, "", 0);
        platform::Clipboard().SetBitmap(*big);
        e.Paste(0);
        // Has to stop the block on failure, since the next line takes the first text object
        // without looking whether there is one.
        ASSERT_EQ(PictureCount(e), 1);
        TLXOTextObj* image = e.GetBodyBlock()->GetFirstPar()->TextObjects().front();
        TTextHeader* h = e.GetDataCollection()->Header();
        const int32_t textWidth = h->PageWidth() - h->LeftMargin() - h->RightMargin();
        EXPECT_LE(image->GetObject()->WidthTW, textWidth);
        // Together with the upper bound this demands a picture that fills the text width, with up
        // to 20 units left for rounding. The height, multiplied by 15, may be off by 30, which
        // allows an error of two units in the height itself.
        EXPECT_GE(image->GetObject()->WidthTW, textWidth - 20);
        // The aspect stays: 3000 x 200.
        EXPECT_NEAR(image->GetObject()->HeightTW * 15.0, image->GetObject()->WidthTW, 30.0);
    }
    {
        TEditorForm f;
        TLXOCustomRtfEdit& e = *f.Editor;
        Prepare(f, "", 0);
        platform::Clipboard().SetBitmap(*big);
        int32_t offered = 0;
        // The object comes as a reference to a pointer, so the handler can take the picture out of
        // the paste by setting it to null.
        e.BeforePasteImage = [&](platform::TObject*, TLXORTFDataCollection*, TLXOObject*& obj) {
            ++offered;
            obj = nullptr;
        };
        e.Paste(0);
        // Shows that the picture got as far as the event. Otherwise the count of zero below might
        // come from a paste that never found the bitmap.
        EXPECT_EQ(offered, 1);
        EXPECT_EQ(PictureCount(e), 0);
    }
    {
        TEditorForm f;
        Prepare(f, "", 0);
        platform::Clipboard().SetBitmap(*big);
        f.Editor->ClipboardOptions.Include(O::lxocoDontPasteGraphics);
        f.Editor->Paste(0);
        EXPECT_EQ(PictureCount(*f.Editor), 0);
    }
}

TEST(EditorClipboard, AnHtmlFragmentsImageWithoutAFileTakesTheBitmapBesideIt) {
    auto green = platform::GraphicsBackend().CreateBitmap();
    // The size is the picture's identity in this test: an image of 30 x 20 afterwards can only be
    // this bitmap, as the file named in the HTML has none to offer.
    green->SetSize(30, 20);
    green->Canvas().Brush().Color = 0x00A000;
    green->Canvas().FillRect(platform::TRect{0, 0, 30, 20});
    const std::string html =
        "<html><body><p>A <img src=\"file:///nowhere/missing.png\"> picture</p></body></html>";
    struct Case {
        const char* name;
        bool bitmap;
        bool picture;
    };
    const Case cases[] = {
        {"a bitmap beside the fragment", true, true},
        {"the fragment alone", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEditorForm f;
        Prepare(f, "", 0);
        platform::TClipboard& cb = platform::Clipboard();
        // Filled by hand because PutFormats takes only byte blocks. Fragment and bitmap must go in
        // between the same Open and Close so that the paste finds them beside each other.
        cb.Open();
        cb.Clear();
        cb.SetAsBlock(Html(), std::vector<uint8_t>(html.begin(), html.end()));
        if (c.bitmap) cb.SetBitmap(*green);
        cb.Close();
        f.Editor->Paste(0);
        TLXOTextObj* image = nullptr;
        for (TParagraph* p = f.Editor->GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
            for (TLXOTextObj* obj : p->TextObjects())
                if (obj && obj->Type == TLXOTextObjType::lxoobjImage) image = obj;
        // The image has to be in the text in both rows. Even without a picture its text object
        // stays, so the place and the file name are not lost.
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(BodyText(*f.Editor).substr(0, 2), u"A ");
        if (c.picture) {
            ASSERT_NE(image->GetObject(), nullptr);
            ASSERT_NE(image->GetObject()->GetGraphic(), nullptr);
            EXPECT_EQ(image->GetObject()->GetGraphic()->Width(), 30);
            EXPECT_EQ(image->GetObject()->GetGraphic()->Height(), 20);
            // Once the bitmap has been taken, the reference to the file is emptied. In the other
            // row the name remains and GetObject() is null.
            EXPECT_EQ(image->Source, "");
        } else {
            EXPECT_EQ(image->GetObject(), nullptr);
            EXPECT_EQ(image->Source, "file:///nowhere/missing.png");
        }
    }
}

TEST(EditorClipboard, NothingIsPastedWhereTheEditorRefuses) {
    struct Case {
        const char* name;
        std::function<void(TLXOCustomRtfEdit&)> setUp;
    };
    // Each row puts one obstacle in the way. The text holds no table, so the caret of the second
    // row is outside one wherever it stands; the last row refuses only because two characters are
    // selected.
    const Case cases[] = {
        {"read-only", [](TLXOCustomRtfEdit& e) { e.SetReadonly(true); }},
        {"outside a table",
         [](TLXOCustomRtfEdit& e) {
             e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoNoEditOutsideTable);
         }},
        {"paste not allowed",
         [](TLXOCustomRtfEdit& e) {
             e.SecurityOptions = {TLXOSecurityMode::lxoSecDontUseGlobalSettings,
                                  TLXOSecurityMode::lxoSecDontAllowPaste};
         }},
        {"a prompt is open", [](TLXOCustomRtfEdit& e) { e.PromptOpen = true; }},
        {"text selected",
         [](TLXOCustomRtfEdit& e) {
             e.ClipboardOptions.Include(O::lxocoDontPasteWhenTextIsSelected);
             e.SetSelPosLen(0, 2, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEditorForm f;
        Prepare(f, "Fixed", 5);
        // Must follow Prepare, which sets the text and a bare caret: done earlier, the selection
        // of the last row would be lost and a refusal might already affect the preparation.
        c.setUp(*f.Editor);
        platform::SetClipboardText(u"new");
        // Both ways in are tried, the method and the window message, because a refusal checked in
        // only one of them would leave the other open.
        f.Editor->Paste(0);
        f.Editor->Perform(platform::WM_PASTE, 0, 0);
        EXPECT_EQ(BodyText(*f.Editor), u"Fixed");
    }
}

// One text is carried through a chain of edits, so each step depends on the clipboard and the text
// that the step before left behind. A change in the middle means working out all later offsets and
// texts again.
TEST(EditorClipboard, KeysAndEditMessagesCutCopyAndPaste) {
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    Prepare(f, "alpha beta", 0);
    e.SetSelPosLen(0, 5, false);
    TUiDriver::KeyClick(kKeyC, kCtrl, u"\x03");
    TEditorForm::Settle();
    EXPECT_EQ(platform::ClipboardText(), u"alpha");
    e.SetSelPosLen(10, 0, false);
    TUiDriver::KeyClick(kKeyV, kCtrl, u"\x16");
    TEditorForm::Settle();
    EXPECT_EQ(BodyText(e), u"alpha betaalpha");
    // Takes "alpha " with its space, which leaves "betaalpha". The space on the clipboard matters
    // for the next paste: text that ends in a space gets no automatic one.
    e.SetSelPosLen(0, 6, false);
    TUiDriver::KeyClick(kKeyX, kCtrl, u"\x18");
    TEditorForm::Settle();
    EXPECT_EQ(BodyText(e), u"betaalpha");
    EXPECT_EQ(platform::ClipboardText(), u"alpha ");
    // Shift+Insert pastes, Ctrl+Insert copies, Shift+Delete cuts.
    e.SetSelPosLen(0, 0, false);
    TUiDriver::KeyClick(0x01000006, kShiftMod, u"");
    TEditorForm::Settle();
    EXPECT_EQ(BodyText(e), u"alpha betaalpha");
    e.SetSelPosLen(6, 4, false);
    TUiDriver::KeyClick(0x01000006, kCtrl, u"");
    TEditorForm::Settle();
    EXPECT_EQ(platform::ClipboardText(), u"beta");
    TUiDriver::KeyClick(0x01000007, kShiftMod, u"");
    TEditorForm::Settle();
    EXPECT_EQ(BodyText(e), u"alpha alpha");
    // The edit messages.
    e.SetSelPosLen(0, 5, false);
    // The messages are checked directly after Perform, without letting the queue run as after a
    // key click, so they have to do their work before they return.
    e.Perform(platform::WM_COPY, 0, 0);
    EXPECT_EQ(platform::ClipboardText(), u"alpha");
    e.Perform(platform::WM_CUT, 0, 0);
    EXPECT_EQ(BodyText(e), u" alpha");
    // Pasted in front of the space that the cut left, so no automatic space is added and the text
    // is whole again.
    e.Perform(platform::WM_PASTE, 0, 0);
    EXPECT_EQ(BodyText(e), u"alpha alpha");
    // A read-only editor still copies with Ctrl+C.
    e.SetReadonly(true);
    e.SetSelPosLen(6, 5, false);
    // A marker again: the clipboard already held "alpha" from the steps before, and only after
    // this does finding it prove that the read-only editor copied.
    platform::SetClipboardText(u"x");
    TUiDriver::KeyClick(kKeyC, kCtrl, u"\x03");
    TEditorForm::Settle();
    EXPECT_EQ(platform::ClipboardText(), u"alpha");
    TUiDriver::KeyClick(kKeyX, kCtrl, u"\x18");
    TEditorForm::Settle();
    EXPECT_EQ(BodyText(e), u"alpha alpha");
}

TEST(EditorClipboard, DamagedTextsOfEveryFormatLeaveAUsableEditor) {
    // The texts break off inside groups, pictures or tags, or announce more data than follows, as
    // \bin does with its large count. Where a text contains a zero byte its length is given, since
    // a string built from the bare literal would end at that zero.
    const std::string damaged[] = {
        "{\\rtf1{{{{{\\pict\\pngblip 89504e47",
        std::string("<html><table><tr><td>\0\xff<b", 22),
        std::string("\xff\xfe\x00\xd8\x41", 5),
        "{\\rtf1\\bin99999999 x}",
    };
    // Runs parallel to the damaged texts by index; a text added above needs its format at the same
    // place here.
    const uint32_t formats[] = {Rtf(), Html(), platform::CF_TEXT, Rtf()};
    for (size_t i = 0; i < std::size(damaged); ++i) {
        SCOPED_TRACE(i);
        TEditorForm f;
        Prepare(f, "Still here", 10);
        PutFormats({{formats[i], damaged[i]}});
        // All three modes run one after the other in the same editor, so each must also cope with
        // what the former left. The caret starts at the end of the text, so whatever a reader
        // salvages lands behind "Still here" and the check looks only at the beginning.
        f.Editor->Paste(0);
        f.Editor->Paste(1);
        f.Editor->Paste(2);
        TEditorForm::Settle();
        EXPECT_EQ(BodyText(*f.Editor).rfind(u"Still here", 0), 0u);
        f.Editor->SetSelPosLen(0, 0, false);
        // Typing at the front shows that the editor still takes input and puts it in the right
        // place after the failed readers.
        f.Editor->InputString("A");
        EXPECT_EQ(BodyText(*f.Editor).rfind(u"AStill here", 0), 0u);
    }
}

// A file's bytes; empty when it is not there.
std::string FileText(const std::string& path) {
    // Reads through stream buffer iterators, which skip neither white space nor zero bytes; the
    // checks that no zero reached the peer rely on this. A file that does not open gives the end
    // iterator at once and so an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileThere(const std::string& path) {
    // Needed beside FileText, which returns the same empty string for a missing file and for an
    // empty one.
    return std::ifstream(path).good();
}

// The other program is this test program started as a clipboard peer on the
// same display; Copy has just put the editor's formats on the clipboard.
// Folder receives what the peer read.
bool RunPeer(const std::string& folder) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The folder is emptied before each start. The test runs two peers in the same folder and
    // expects no text files from the second, which would fail if those of the first were still
    // there.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return TUiDriver::StartProgram(self, {"--clipboard-peer", folder}, "ready");
}

// Takes the clipboard back and tells the peer by a file too: the display
// ignores an owner change stamped earlier than the peer's own.
void EndPeer(const std::string& folder) {
    platform::SetClipboardText(u"taken back");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the wait for the program's end begins.
    std::ofstream(folder + "/end") << "end";
    EXPECT_EQ(TUiDriver::EndProgram(), 0);
}

// Only a display server shares the clipboard between programs: under the
// offscreen platform the test runs itself again on a virtual X display,
// where xvfb-run is installed. The search for a free display starts at a
// number of this process's own, so that runs started together never share
// one X server and its clipboard.
TEST(EditorClipboardBetweenPrograms, AnotherProgramReadsOurFormatsAndPutsItsOwn) {
    // Folder and log carry the process number, so runs at the same time do not read or delete each
    // other's files.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string folder = std::filesystem::temp_directory_path().string() +
                               "/clipboard_peer_" + std::to_string(::getpid());
    // The inner run is started with the xcb platform, so it does not enter this branch again and
    // goes on to the real test; the outer run only judges its result.
    if (TUiDriver::PlatformName() == "offscreen") {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xvfb-run is not installed: no display shares a clipboard";
        const std::string log = folder + ".log";
        // The sharding variables are removed because the inner run has a single test, which an
        // inherited shard could leave out. The first display tried is 100 plus the process number
        // modulo 5000: process 12345 starts at 2445. The paths stand in quotes for the shell.
        const std::string command =
            "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX QT_QPA_PLATFORM=xcb xvfb-run -a -n " +
            std::to_string(100 + ::getpid() % 5000) + " '" + self +
            "' --gtest_filter=EditorClipboardBetweenPrograms.* >'" + log + "' 2>&1";
        const int rc = std::system(command.c_str());
        const std::string output = FileText(log);
        std::remove(log.c_str());
        EXPECT_EQ(rc, 0) << output;
        // Exit code 0 alone is not enough, as a run in which the test was skipped or no test
        // matched the filter also ends with it. The line demands one test that passed.
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        return;
    }
    TEditorForm f;
    TLXOCustomRtfEdit& e = *f.Editor;
    Prepare(f, "Copied for another program", 0);
    e.ClipboardOptions.Include(O::lxocoAlsoCopyHTML);
    // 26 is the length of the whole text.
    e.SetSelPosLen(0, 26, false);
    e.CopyToClipboard(false);

    // The peer reads our text, HTML and RTF, and puts its own.
    ASSERT_TRUE(RunPeer(folder));
    EXPECT_EQ(FileText(folder + "/text.txt"), "Copied for another program");
    const std::string html = FileText(folder + "/html.txt");
    EXPECT_NE(html.find("Copied for another program"), std::string::npos) << html;
    EXPECT_NE(html.find("<"), std::string::npos) << html;
    const std::string rtf = FileText(folder + "/rtf.txt");
    EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf;
    EXPECT_NE(rtf.find("Copied for another program"), std::string::npos) << rtf;
    // The terminating zeros stay ours: a program reads the text alone.
    EXPECT_EQ(html.find('\0'), std::string::npos);
    // In this process the native block was seen to end in zeros. The peer's HTML and RTF must be
    // free of them, or another program could take them for part of the text.
    EXPECT_EQ(rtf.find('\0'), std::string::npos);

    // Its HTML (no RTF beside it) is pasted here.
    TEditorForm g;
    Prepare(g, "", 0);
    // Has to happen while the peer still owns the clipboard; EndPeer replaces its content with a
    // text of this process.
    g.Editor->Paste(0);
    std::u16string pasted = BodyText(*g.Editor);
    EXPECT_EQ(pasted.rfind(u"From the peer: Gr\u00FC\u00DFe", 0), 0u);
    // Taking the clipboard back (or the end file) ends the peer.
    EndPeer(folder);

    // The internal clipboard shows another program no text at all.
    e.SecurityOptions = {TLXOSecurityMode::lxoSecDontUseGlobalSettings,
                         TLXOSecurityMode::lxoSecOnlyInternalClipboard};
    // The selection from the first copy still stands, so the same words are copied again, this
    // time under the internal mode, and replace the text EndPeer put there.
    e.CopyToClipboard(false);
    ASSERT_TRUE(RunPeer(folder));
    EXPECT_FALSE(FileThere(folder + "/text.txt"));
    EXPECT_FALSE(FileThere(folder + "/html.txt"));
    EXPECT_FALSE(FileThere(folder + "/rtf.txt"));
    // Only the scrambled private block is offered.
    EXPECT_NE(FileText(folder + "/formats.txt").find("LETTRIX_X_Format"), std::string::npos)
        << FileText(folder + "/formats.txt");
    EndPeer(folder);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace clipboard_test
}  // namespace richtext
