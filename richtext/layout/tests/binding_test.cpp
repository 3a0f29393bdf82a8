// The view engine's binding to its document, the shown block, the base
// notifications, loading and saving through the document, and blob texts
// applied to and taken from a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/environment.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_test_control.h"

using namespace richtext;
using richtext::testing::TRecordingEngine;
using richtext::testing::TTestControl;

namespace binding_test {
namespace {

// What the last reader and writer were given.
struct TSeen {
    // Parse stores what it read from its stream, after any narrowing the engine did, so the zap
    // tests compare this field and not the paragraph text.
    std::string Bytes;
    std::string Options;
    uint32_t ReaderOptions = 0;
    uint16_t ReaderSetting = 0;
    int32_t ReaderValue = 0;
    uint32_t WriteOptions = 0;
    uint16_t WriteValue = 0;
};
// One static object is shared by the reader, the writer and the tests, because the engine creates
// the reader and writer itself and a test has no pointer to them. Values stay from one load or
// save to the next until the fixture resets them.
TSeen& Seen() {
    static TSeen seen;
    return seen;
}

// Reads the rest of the stream as one paragraph; "FAIL" raises.
class TCaptureReader : public TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
    void SetOptions(const std::string& optionString) override {
        // The string is stored whole, before the base class parses it, so a test sees the format
        // name together with its options, as in "ANSI-nostyles".
        Seen().Options = optionString;
        TLXOCustomTextReader::SetOptions(optionString);
    }
    TLXORTFDataBlock* Parse(platform::TStream& stream) override {
        // Only the bytes after the current position count: a stream of 8 bytes standing at
        // position 4 gives a string of 4.
        std::string data(static_cast<size_t>(stream.Size() - stream.Position()), '\0');
        if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<int32_t>(data.size()));
        // Recording comes before the "FAIL" check, so even a load that raises leaves its bytes and
        // reader values in Seen().
        Seen().Bytes = data;
        Seen().ReaderOptions = ReaderOptions;
        Seen().ReaderSetting = ReaderSetting;
        Seen().ReaderValue = ReaderValue;
        if (data == "FAIL") throw std::runtime_error("unreadable text");
        // The block is added as a loaded body, not as the body. The tests later find the shown
        // block to be lxoIsBody, so that change belongs to the load around Parse and not to the
        // reader.
        TLXORTFDataBlock* block = Document->AddBlock(TLXOPagePropertyKind::lxoIsLoadedBody,
                                                     TLXOPagePropertyRange::lxoraIgnored, "");
        // Each byte becomes one UTF-16 unit by plain conversion, without decoding, so test texts
        // should be ASCII.
        block->AppendParagraph(nullptr)->SetText(std::u16string(data.begin(), data.end()), 0);
        return block;
    }
};

// Writes "W:" and the text of the block's first paragraph.
class TCaptureWriter : public TLXOCustomTextWriter {
  public:
    using TLXOCustomTextWriter::TLXOCustomTextWriter;
    // The paragraph and position arguments are unnamed and unused. The output therefore cannot
    // show which range was asked for, and the selection test checks the options and states instead
    // of the written text.
    bool Write(platform::TStream& stream, TLXORTFDataBlock* block, TParagraph*, TParagraph*,
               int32_t, int32_t) override {
        Seen().WriteOptions = OptionWord;
        Seen().WriteValue = OptionValue;
        const std::u16string text = block->GetFirstPar()->GetPlainText();
        // The "W:" prefix marks text that passed through this writer. A test that finds it once
        // knows the text was written once and not copied directly.
        const std::string out = "W:" + std::string(text.begin(), text.end());
        stream.WriteBuffer(out.data(), static_cast<int32_t>(out.size()));
        return true;
    }
};

// The function's static gives one address for the whole run. The environment is given that
// pointer, and tests compare it with what SelectReaderFor returns, so the object must not be built
// anew on each call.
const TLettrixReaderWriterClass& CaptureReader() {
    static const TLettrixReaderWriterClass kClass(
        "TCaptureReader", nullptr,
        platform::MakeFactory<TCaptureReader, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"ANSI"});
    return kClass;
}
// Built like the reader's class, but under the format name "RTF". In the tests "AUTO" also leads
// to this writer, while "HTML" finds none.
const TLettrixReaderWriterClass& CaptureWriter() {
    static const TLettrixReaderWriterClass kClass(
        "TCaptureWriter", nullptr,
        platform::MakeFactory<TCaptureWriter, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"RTF"});
    return kClass;
}

// Looks at the first paragraph only and narrows each unit to one byte, which suits ASCII texts.
// The block must not be null and must have a paragraph.
std::string TextOf(TLXORTFDataBlock* block) {
    const std::u16string text = block->GetFirstPar()->GetPlainText();
    return std::string(text.begin(), text.end());
}

std::string Contents(platform::TMemoryStream& stream) {
    std::string out(static_cast<size_t>(stream.Size()), '\0');
    // Writing leaves the position behind the last byte, so the stream is rewound before reading;
    // otherwise nothing would be left to read.
    stream.SetPosition(0);
    if (!out.empty()) stream.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
    return out;
}

// A control whose engine's own document reads and writes through the
// capture reader and writer of its own environment.
struct TLoadFixture {
    // The order matters: the reader and writer are registered and the hook is set before anything
    // asks the engine for its document, because the document is made on the first request and the
    // hook runs only then.
    TLoadFixture() : env(nullptr) {
        env.RegisterReaders({&CaptureReader()});
        env.RegisterWriters({&CaptureWriter()});
        // The hook runs while GetRTFData is still creating the document, and the nested GetRTFData
        // call returns that same document. The lambda keeps the fixture's address, so a fixture
        // must stay where it was built.
        control.Engine->AfterCreateRTFProps = [this](TLXORTFEngineBasis* engine) {
            engine->GetRTFData()->DocumentProps()->SetEnviroment(&env);
        };
        // Clears what an earlier fixture's load or save recorded, which would otherwise let a
        // later check pass on old values.
        Seen() = TSeen();
    }
    // Goes through the engine's LoadFromStream with no callback and item 0. An exception from the
    // reader is not caught here, so it reaches the test.
    bool Load(const std::string& bytes, const std::string& format, bool insert = false) {
        platform::TStringStream stream(bytes);
        return control.Engine->LoadFromStream(stream, insert, format, false, nullptr, 0, nullptr);
    }
    // Not a plain getter: the first call creates the document and so runs the hook that installs
    // env.
    TLXORTFDataCollection* Doc() { return control.Engine->GetRTFData(); }

    // Declared before control so that it is destroyed after it. The document properties that the
    // engine creates are given a pointer to this environment.
    TLettrixBasicEnviroment env;
    TTestControl control;
};

}  // namespace

TEST(EngineBinding, CreatesItsOwnDocumentWithPropertiesAndHooksInOrder) {
    TTestControl control;
    TRecordingEngine& engine = *control.Engine;
    std::vector<std::string> calls;
    // The hooks are set before the first GetRTFData call, since the document is created there and
    // not in the engine's constructor.
    engine.BeforeCreateRTFData = [&](TLXORTFEngineBasis*) { calls.push_back("before"); };
    engine.AfterCreateRTFProps = [&](TLXORTFEngineBasis* e) {
        calls.push_back("props");
        EXPECT_NE(e->GetRTFData()->DocumentProps(), nullptr);
    };
    engine.AfterCreateRTFData = [&](TLXORTFEngineBasis*) { calls.push_back("document"); };
    // HasRTFData only reports: it is false before the first request and does not create the
    // document, as the still complete hook order below confirms.
    EXPECT_FALSE(engine.HasRTFData());
    TLXORTFDataCollection* doc = engine.GetRTFData();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(engine.HasRTFData());
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "props", "document"}));
    EXPECT_EQ(doc->GetOwner(), &engine);
    EXPECT_NE(doc->Cursor(), nullptr);
    EXPECT_EQ(engine.GetCursor(), doc->Cursor());
    // Asked again: the same document, registered once, no hook again.
    EXPECT_EQ(engine.GetRTFData(), doc);
    EXPECT_EQ(doc->EngineCount(), 1);
    EXPECT_EQ(doc->Engines(0), &engine);
    EXPECT_EQ(calls.size(), 3u);
}

TEST(EngineBinding, TheBeforeHookMayAssignADocument) {
    TTestControl control;
    TLXORTFProps props;
    TLXORTFDataCollection outside;
    outside.SetProps(&props);
    bool afterCalled = false;
    control.Engine->BeforeCreateRTFData = [&](TLXORTFEngineBasis* e) {
        e->AssignRTFData(&outside, nullptr);
    };
    control.Engine->AfterCreateRTFData = [&](TLXORTFEngineBasis*) { afterCalled = true; };
    EXPECT_EQ(control.Engine->GetRTFData(), &outside);
    // The engine created nothing here, so the hook for a created document is skipped, and
    // GetRTFData returns the one the before hook assigned.
    EXPECT_FALSE(afterCalled);
    EXPECT_EQ(outside.EngineCount(), 1);
    // The engine goes first because outside and props are declared after control and would be
    // destroyed before it. The reset also shows that a dying engine unregisters from a document it
    // does not own.
    control.Engine.reset();
    EXPECT_EQ(outside.EngineCount(), 0);
    outside.SetProps(nullptr);
}

TEST(EngineBinding, AnAssignedDocumentIsLeftByAnEngineThatNeverAskedForIt) {
    TLXORTFDataCollection outside;
    // Held by pointer so that control and engine can be destroyed while the document is still
    // alive to be asked for its engine count.
    auto control = std::make_unique<TTestControl>();
    control->Engine->AssignRTFData(&outside, nullptr);
    EXPECT_TRUE(control->Engine->HasRTFData());
    // Registration happens at the assignment itself, before any GetRTFData call, so the engine
    // must also unregister if it never asked for the document.
    EXPECT_EQ(outside.EngineCount(), 1);
    control.reset();
    EXPECT_EQ(outside.EngineCount(), 0);
}

TEST(EngineBinding, AssignedPropertiesGoToTheOwnDocument) {
    TTestControl control;
    TLXORTFProps props;
    bool propsHook = false;
    control.Engine->AfterCreateRTFProps = [&](TLXORTFEngineBasis*) { propsHook = true; };
    // Properties without a document are only kept for later: the engine still has no document, and
    // the one it creates on request uses them. The properties hook stays silent because no
    // properties were created.
    control.Engine->AssignRTFData(nullptr, &props);
    EXPECT_FALSE(control.Engine->HasRTFData());
    TLXORTFDataCollection* doc = control.Engine->GetRTFData();
    EXPECT_EQ(doc->DocumentProps(), &props);
    EXPECT_FALSE(propsHook);
    // Destroying the engine takes its own document with it, which leaves the assigned properties
    // with no documents. It must happen before props, declared after control, goes out of scope.
    control.Engine.reset();
    EXPECT_EQ(props.DocumentCount(), 0);
}

TEST(EngineBinding, AnOwnDocumentRefusesAnAssignedOne) {
    TTestControl control;
    TLXORTFDataCollection* own = control.Engine->GetRTFData();
    TLXORTFDataCollection other;
    // Once an own document exists, the call changes nothing: the engine keeps its document and
    // does not register with the other one.
    control.Engine->AssignRTFData(&other, nullptr);
    EXPECT_EQ(control.Engine->GetRTFData(), own);
    EXPECT_EQ(other.EngineCount(), 0);
    // Assigning two nulls does not drop the own document either; ReleaseRTFData does that.
    control.Engine->AssignRTFData(nullptr, nullptr);
    EXPECT_EQ(control.Engine->GetRTFData(), own);
}

TEST(EngineBinding, TwoControlsShareTheFirstOnesDocument) {
    TTestControl first;
    auto second = std::make_unique<TTestControl>(&first);
    TLXORTFDataCollection* doc = first.Engine->GetRTFData();
    TLXORTFDataBlock* body = first.Engine->GetBodyBlock();
    body->GetFirstPar()->SetText(u"shared", 0);
    // The second engine has not asked for a document yet, but it already reports one because it
    // reaches the first control's document.
    EXPECT_TRUE(second->Engine->HasRTFData());
    EXPECT_EQ(second->Engine->GetRTFData(), doc);
    EXPECT_EQ(second->GetDataCollection(), doc);
    EXPECT_EQ(doc->EngineCount(), 2);
    EXPECT_EQ(second->Engine->GetBodyBlock(), body);

    // Releasing the second leaves the document alive and the first bound.
    second->Engine->ReleaseRTFData();
    EXPECT_EQ(doc->EngineCount(), 1);
    EXPECT_EQ(doc->Engines(0), first.Engine.get());
    EXPECT_EQ(TextOf(first.Engine->GetBodyBlock()), "shared");
    // Asked again it binds to the source control's document once more.
    EXPECT_EQ(second->Engine->GetRTFData(), doc);
    EXPECT_EQ(doc->EngineCount(), 2);

    // Destroying the engine that holds the cursor unregisters it and clears
    // the cursor's engine link.
    doc->Cursor()->SetEngine(second->Engine.get());
    // Ownership of the cursor follows the engine link set just above, not who created the
    // document.
    EXPECT_TRUE(second->Engine->OwnsCursor());
    second.reset();
    EXPECT_EQ(doc->EngineCount(), 1);
    EXPECT_EQ(doc->Cursor()->GetEngine(), nullptr);
    EXPECT_EQ(TextOf(first.Engine->GetBodyBlock()), "shared");
}

TEST(EngineBinding, ReleasingTheOwnDocumentMakesANewOneOnDemand) {
    TTestControl control;
    // A block of the old document is shown first, so that the release has a pointer to forget.
    // Without that step the engine would keep pointing at a block of a document it had left.
    control.Engine->SetDisplayedBlock(control.Engine->GetBodyBlock());
    control.Engine->ReleaseRTFData();
    EXPECT_FALSE(control.Engine->HasRTFData());
    EXPECT_EQ(control.Engine->GetDisplayedBlock(), nullptr);
    // The new document is checked by its engine count and not against the old address, which a
    // later allocation may use again.
    TLXORTFDataCollection* again = control.Engine->GetRTFData();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->EngineCount(), 1);
}

TEST(EngineBinding, TheEditorOrElseTheParentHearsStates) {
    TTestControl editor, parent;
    // Built without a control, so GetEditor starts at null. The parent then serves as a fallback,
    // and an editor set later takes precedence over it.
    TRecordingEngine engine(nullptr);
    EXPECT_EQ(engine.GetEditor(), nullptr);
    engine.SetParentControl(&parent);
    EXPECT_EQ(engine.GetEditor(), &parent);
    engine.SetEditor(&editor);
    EXPECT_EQ(engine.GetEditor(), &editor);
}

TEST(EngineDisplay, ShowingABlockNotifiesAndRemembersItsKindAndRange) {
    TTestControl control;
    TRecordingEngine& engine = *control.Engine;
    TLXORTFDataCollection* doc = engine.GetRTFData();
    TLXORTFDataBlock* footer = doc->AddBlock(TLXOPagePropertyKind::lxoIsFooter,
                                             TLXOPagePropertyRange::lxoraOnEvenPages, "");
    // Making the document and its footer may already have sent notifications. Both lists are
    // emptied so that the checks see only what SetDisplayedBlock sends.
    engine.Codes.clear();
    engine.Objects.clear();
    engine.SetDisplayedBlock(footer);
    EXPECT_EQ(engine.GetDisplayedBlock(), footer);
    EXPECT_EQ(engine.Codes, (std::vector<int32_t>{1006, 1021}));
    // Codes and Objects run in parallel: 1006 comes with a null object, then 1021 with the engine
    // itself.
    EXPECT_EQ(engine.Objects, (std::vector<platform::TObject*>{nullptr, &engine}));
    EXPECT_EQ(engine.DisplayedKind(), TLXOPagePropertyKind::lxoIsFooter);
    EXPECT_EQ(engine.DisplayedRange(), TLXOPagePropertyRange::lxoraOnEvenPages);
    EXPECT_EQ(engine.GetDisplayedFirstPar(), footer->GetFirstPar());

    engine.Codes.clear();
    engine.SetDisplayedBlock(footer);
    // Showing the block that is already shown does nothing, so no listener hears of a change that
    // did not happen.
    EXPECT_TRUE(engine.Codes.empty());

    // Nil: only 1021, the remembered kind stays.
    engine.SetDisplayedBlock(nullptr);
    EXPECT_EQ(engine.Codes, (std::vector<int32_t>{1021}));
    EXPECT_EQ(engine.DisplayedKind(), TLXOPagePropertyKind::lxoIsFooter);
    EXPECT_EQ(engine.GetDisplayedFirstPar(), nullptr);
}

TEST(EngineDisplay, BaseNotificationsRepaintForgetAndShowTheBodyAgain) {
    TLoadFixture f;
    TRecordingEngine& engine = *f.control.Engine;
    // Code 1000 repaints and code 1006 does not: the count goes from 0 to 1 and then stays at 1.
    engine.Notify(1000, nullptr);
    EXPECT_EQ(engine.Repaints, 1);
    engine.Notify(1006, nullptr);
    EXPECT_EQ(engine.Repaints, 1);

    // A cleared document: the shown block left it.
    TLXORTFDataBlock* body = engine.GetBodyBlock();
    engine.SetDisplayedBlock(body);
    f.Doc()->Clear(false, false, false);
    EXPECT_EQ(engine.GetDisplayedBlock(), nullptr);

    // A load that replaces the shown body shows the new body (1015).
    ASSERT_TRUE(f.Load("one", "AUTO"));
    TLXORTFDataBlock* first = engine.GetDisplayedBlock();
    ASSERT_NE(first, nullptr);
    engine.Codes.clear();
    ASSERT_TRUE(f.Load("two", "AUTO"));
    // The code is searched for rather than compared as a whole list, because a load may send other
    // notifications too.
    EXPECT_NE(std::find(engine.Codes.begin(), engine.Codes.end(), 1015), engine.Codes.end());
    ASSERT_NE(engine.GetDisplayedBlock(), nullptr);
    // Makes sure the engine holds a block of the present document and not a pointer to the
    // replaced body.
    EXPECT_TRUE(f.Doc()->HasBlock(engine.GetDisplayedBlock()));
    EXPECT_EQ(engine.GetDisplayedBlock()->Kind(), TLXOPagePropertyKind::lxoIsBody);
    EXPECT_EQ(TextOf(engine.GetDisplayedBlock()), "two");

    // A shown header stays shown through a body load's 1015.
    TLXORTFDataBlock* header = f.Doc()->AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                                 TLXOPagePropertyRange::lxoraOnAllPages, "");
    engine.SetDisplayedBlock(header);
    // The code is sent directly, without a load, so only the engine's answer to it is tested.
    engine.Notify(1015, nullptr);
    EXPECT_EQ(engine.GetDisplayedBlock(), header);
}

TEST(EngineDisplay, ReturnToBodyLeavesAHeaderThatIsNotShown) {
    TTestControl control;
    TRecordingEngine& engine = *control.Engine;
    TLXORTFDataCollection* doc = engine.GetRTFData();
    TLXORTFDataBlock* body = engine.GetBodyBlock();
    TLXORTFDataBlock* header = doc->AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                             TLXOPagePropertyRange::lxoraOnAllPages, "");
    engine.SetDisplayedBlock(body);
    engine.SetCursorBlock(body);
    // The cursor is already in the body, so there is nothing to leave and the result is false.
    // True means that the cursor block was really changed.
    EXPECT_FALSE(engine.ReturnToBody());
    engine.SetCursorBlock(header);
    EXPECT_EQ(engine.GetCursorBlock(), header);
    EXPECT_TRUE(engine.ReturnToBody());
    EXPECT_EQ(engine.GetCursorBlock(), body);
    // The shown block is never left.
    engine.SetDisplayedBlock(header);
    engine.SetCursorBlock(header);
    EXPECT_FALSE(engine.ReturnToBody());
}

TEST(EngineOptions, CreationDefaultsAndViewOptionsInvalidateTheBuffer) {
    TRecordingEngine engine(nullptr);
    EXPECT_EQ(engine.LoadFormat, "AUTO");
    EXPECT_EQ(engine.SaveFormat, "AUTO");
    EXPECT_EQ(engine.WriteOptions, 48u);
    EXPECT_EQ(engine.WriteValue, 0);
    EXPECT_EQ(engine.ReaderOptions, 0u);
    EXPECT_EQ(engine.ReaderSetting, 0);
    EXPECT_EQ(engine.ReaderValue, 0);
    EXPECT_EQ(engine.GetViewOptions(),
              TLXOViewOptions{TLXOViewOption::lxoTraditionalMisspellMarkers});
    EXPECT_EQ(engine.PlacedObjectCount(), 0);

    engine.SetDesktopBufferValid(true);
    // Setting equal options must keep the buffer valid. The empty set two lines on differs from
    // the default, which holds one option, so it invalidates the buffer.
    engine.SetViewOptions(engine.GetViewOptions());
    EXPECT_TRUE(engine.DesktopBufferValid());
    engine.SetViewOptions(TLXOViewOptions());
    EXPECT_FALSE(engine.DesktopBufferValid());
    engine.SetDesktopBufferValid(true);
    engine.SetViewOptionsEx(engine.GetViewOptionsEx());
    EXPECT_TRUE(engine.DesktopBufferValid());
}

// Either kind of slash is removed, but just one: "/srv//" becomes "/srv/", and an empty path stays
// empty.
TEST(EngineOptions, BasePathLosesOneTrailingSeparator) {
    struct Case {
        const char* path;
        const char* stored;
    };
    const Case kCases[] = {
        {"/srv/manual/", "/srv/manual"},
        {"C:\\pages\\", "C:\\pages"},
        {"/srv//", "/srv/"},
        {"/srv", "/srv"},
        {"", ""},
    };
    TRecordingEngine engine(nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        engine.SetBasePath(c.path);
        EXPECT_EQ(engine.BasePath(), c.stored);
    }
}

TEST(EngineOptions, PaletteColoursNeedADocumentAndAnIndex) {
    TTestControl control;
    TRecordingEngine& engine = *control.Engine;
    // No document exists yet, so the given colour comes back unchanged.
    EXPECT_EQ(engine.GetPaletteColor(3, 0x123456), 0x123456);
    TLXORTFProps* props = engine.GetRTFData()->DocumentProps();
    EXPECT_EQ(engine.GetPaletteColor(3, 0x123456), props->GetColor(3));
    // Index 0 counts as no index while a real fallback colour is given, so 0x123456 wins. Only
    // with kNoColor as the fallback is the palette's entry 0 used.
    EXPECT_EQ(engine.GetPaletteColor(0, 0x123456), 0x123456);
    EXPECT_EQ(engine.GetPaletteColor(0, TLXORTFProps::kNoColor), props->GetColor(0));
}

TEST(EngineLoading, LoadsThroughTheDocumentWithTheReaderDefaults) {
    TLoadFixture f;
    TRecordingEngine& engine = *f.control.Engine;
    engine.ReaderOptions = 0x11;
    engine.ReaderSetting = 7;
    engine.ReaderValue = -3;
    // Set by hand so that the load has something to clear.
    f.Doc()->TypedSinceLoad = true;
    ASSERT_TRUE(f.Load("hello", "ANSI-nostyles"));
    EXPECT_FALSE(f.Doc()->TypedSinceLoad);
    // The control hears 2 when the load begins and 3 when it has ended.
    EXPECT_EQ(f.control.States, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(Seen().Bytes, "hello");
    EXPECT_EQ(Seen().Options, "ANSI-nostyles");
    // The engine's three reader fields must reach the reader before Parse runs, since Parse is
    // where they are recorded.
    EXPECT_EQ(Seen().ReaderOptions, 0x11u);
    EXPECT_EQ(Seen().ReaderSetting, 7);
    EXPECT_EQ(Seen().ReaderValue, -3);
    ASSERT_NE(engine.GetDisplayedBlock(), nullptr);
    EXPECT_EQ(engine.GetDisplayedBlock()->Kind(), TLXOPagePropertyKind::lxoIsBody);
    EXPECT_EQ(TextOf(engine.GetDisplayedBlock()), "hello");
}

TEST(EngineLoading, AnEmptyFormatIsTheLoadFormat) {
    TLoadFixture f;
    // A value other than the default "AUTO" shows that the empty argument was replaced by this
    // field.
    f.control.Engine->LoadFormat = "ANSI-complete";
    ASSERT_TRUE(f.Load("text", ""));
    EXPECT_EQ(Seen().Options, "ANSI-complete");
}

TEST(EngineLoading, AnErrorPassesWithoutTheClosingState) {
    TLoadFixture f;
    EXPECT_THROW(f.Load("FAIL", "ANSI"), std::runtime_error);
    // State 2 was sent before the reader raised, and 3 does not follow. A listener cannot rely on
    // each 2 being closed by a 3.
    EXPECT_EQ(f.control.States, (std::vector<int32_t>{2}));
}

TEST(EngineLoading, ZapOptionsNarrowSixteenBitInput) {
    struct Case {
        const char* name;
        // The inputs are built with an explicit length because they contain zero bytes, at which a
        // plain C string would end.
        std::string input;
        const char* format;
        std::string narrowed;
    };
    // With -zap2 the second byte of each pair is kept, so 00 H 00 e 00 y gives "Hey". With -zap1
    // the first pair gives its first byte and the later pairs their second: Ax By Cz gives "Ayz".
    // With both options "AxBy" gives "Ay", where -zap2 alone would give "xy". A byte without a
    // partner is dropped.
    const Case kCases[] = {
        {"big-endian text, -zap2", std::string("\0H\0e\0y", 6), "ANSI-zap2", "Hey"},
        {"upper case -ZAP2", std::string("\0H\0i", 4), "ANSI-ZAP2", "Hi"},
        {"-zap1 keeps the first byte", std::string("AxByCz", 6), "ANSI-zap1", "Ayz"},
        {"upper case -ZAP1", std::string("AxBy", 4), "ansi-Zap1", "Ay"},
        {"-zap1 wins over -zap2", std::string("AxBy", 4), "ANSI-zap2,-zap1", "Ay"},
        {"odd length drops the last byte", std::string("\0a\0b\0", 5), "ANSI-zap2", "ab"},
        {"one byte gives nothing", std::string("Q", 1), "ANSI-zap1", ""},
        {"empty input", std::string(), "ANSI-zap2", ""},
        {"without the option the bytes stay", std::string("\0H", 2), "ANSI", std::string("\0H", 2)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case starts with empty states and a cleared Seen(), so no case
        // can pass on the result of the one before.
        TLoadFixture f;
        ASSERT_TRUE(f.Load(c.input, c.format));
        EXPECT_EQ(Seen().Bytes, c.narrowed);
        EXPECT_EQ(f.control.States, (std::vector<int32_t>{2, 3}));
    }
}

TEST(EngineLoading, ZapReadsFromTheStreamPosition) {
    TLoadFixture f;
    platform::TStringStream stream(std::string("skip\0O\0K", 8));
    // Position 4 skips the word "skip" and leaves 00 O 00 K, which narrows to "OK". Narrowing from
    // the start would give "kpOK".
    stream.SetPosition(4);
    ASSERT_TRUE(
        f.control.Engine->LoadFromStream(stream, false, "ANSI-zap2", false, nullptr, 0, nullptr));
    EXPECT_EQ(Seen().Bytes, "OK");
}

TEST(EngineLoading, TheCallbackAndItemReachTheDocument) {
    TLoadFixture f;
    // Starts at 0, unlike the item 42 passed below, so a callback that is not called makes the
    // test fail.
    intptr_t seenItem = 0;
    platform::TStringStream stream("cb");
    ASSERT_TRUE(f.control.Engine->LoadFromStream(
        stream, false, "ANSI", false, nullptr, 42,
        [&](intptr_t item, TLXORTFDataCollection*, platform::TStream*, TLXORTFDataBlock*&, bool,
            TLXOCustomTextReader*) { seenItem = item; }));
    EXPECT_EQ(seenItem, 42);
}

TEST(EngineSaving, SavesTheShownBlockWithWriteOptionsAndStates) {
    TLoadFixture f;
    TRecordingEngine& engine = *f.control.Engine;
    ASSERT_TRUE(f.Load("body text", "ANSI"));
    // Drops the 2 and 3 of the load, so that the list holds only the states of the save, 4 and 5.
    f.control.States.clear();
    platform::TMemoryStream out;
    // The empty format falls back to the engine's SaveFormat, still "AUTO" here, which leads to
    // the capture writer.
    ASSERT_TRUE(engine.SaveToStream(out, ""));
    EXPECT_EQ(Contents(out), "W:body text");
    EXPECT_EQ(f.control.States, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(Seen().WriteOptions, 48u);
    EXPECT_EQ(Seen().WriteValue, 0);

    TLXORTFDataBlock* header = f.Doc()->AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                                 TLXOPagePropertyRange::lxoraOnAllPages, "");
    header->GetFirstPar()->SetText(u"head", 0);
    // SaveToStream writes the shown block, so showing the header changes the output from the
    // body's text to "head" although the body is still in the document.
    engine.SetDisplayedBlock(header);
    engine.WriteOptions = 48 | 0x800000;
    engine.WriteValue = 9;
    platform::TMemoryStream second;
    ASSERT_TRUE(engine.SaveToStream(second, "RTF"));
    EXPECT_EQ(Contents(second), "W:head");
    EXPECT_EQ(Seen().WriteOptions, 48u | 0x800000u);
    EXPECT_EQ(Seen().WriteValue, 9);

    // No writer for the format: false, both states.
    f.control.States.clear();
    platform::TMemoryStream none;
    // A missing writer is reported by the return value and not by an exception, and the closing
    // state 5 still follows 4.
    EXPECT_FALSE(engine.SaveToStream(none, "HTML"));
    EXPECT_EQ(f.control.States, (std::vector<int32_t>{4, 5}));
}

TEST(EngineSaving, TheSelectionIsSavedWithoutStates) {
    TLoadFixture f;
    TRecordingEngine& engine = *f.control.Engine;
    ASSERT_TRUE(f.Load("abcdef", "ANSI"));
    TLXORTFDataCursor* cursor = engine.GetCursor();
    TParagraph* par = engine.GetDisplayedFirstPar();
    // The selection is set directly in the cursor's fields: block, anchor and end in one
    // paragraph, with positions 1 and 3, so that it is not empty.
    cursor->Block = engine.GetDisplayedBlock();
    cursor->AnchorPar = par;
    cursor->AnchorPos = 1;
    cursor->EndPar = par;
    cursor->EndPos = 3;
    f.control.States.clear();
    platform::TMemoryStream out;
    EXPECT_TRUE(engine.SaveSelectionToStream(out, ""));
    EXPECT_TRUE(f.control.States.empty());
    EXPECT_EQ(Seen().WriteOptions, 48u);
}

TEST(EngineSaving, ReaderAndWriterChoiceGoThroughTheDocument) {
    TLoadFixture f;
    TRecordingEngine& engine = *f.control.Engine;
    EXPECT_EQ(engine.SelectReaderFor(nullptr, "ANSI"), &CaptureReader());
    // The only registered reader names just "ANSI", yet it is also chosen for "RTF". The writer
    // choice is stricter: "HTML" gives null.
    EXPECT_EQ(engine.SelectReaderFor(nullptr, "RTF"), &CaptureReader());
    EXPECT_EQ(engine.SelectWriterFor("AUTO"), &CaptureWriter());
    EXPECT_EQ(engine.SelectWriterFor("HTML"), nullptr);
    engine.FileExtension = ".rtf";
    EXPECT_EQ(engine.SelectWriterFor("AUTO"), &CaptureWriter());
}

TEST(BlobContents, ApplyLoadsIntoTheViewsDocumentKeepingVariables) {
    TLoadFixture f;
    TRecordingEngine& engine = *f.control.Engine;
    ASSERT_TRUE(f.Load("old", "ANSI"));
    // Gives the flag a known start, so the check at the end shows that Apply leaves the variables
    // unlocked.
    f.Doc()->RTFVariables()->Locked = false;
    TLXORTFBlobContents blob(&engine);
    blob.SetAsString("new text");
    f.control.States.clear();
    blob.Apply();
    // Apply composes this format itself, and the reader receives it unchanged, with the comma at
    // the end.
    EXPECT_EQ(Seen().Options, "AUTO-novariables,");
    EXPECT_EQ(Seen().Bytes, "new text");
    EXPECT_EQ(TextOf(engine.GetDisplayedBlock()), "new text");
    EXPECT_EQ(f.control.States, (std::vector<int32_t>{2, 3}));
    EXPECT_FALSE(f.Doc()->RTFVariables()->Locked);
}

TEST(BlobContents, ApplyRefusesWithoutAViewAndIgnoresNoBytes) {
    TLXORTFBlobContents empty;
    // Having no bytes is tested before having a view, so an empty blob without a view returns
    // quietly, while the one with "x" raises.
    EXPECT_NO_THROW(empty.Apply());
    TLXORTFBlobContents blob;
    blob.SetAsString("x");
    try {
        blob.Apply();
        // FAIL records a failure and returns from the test; it does not throw, so the handler
        // below cannot swallow it.
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Apply cannot be used for this RTFText object!");
    }
}

TEST(BlobContents, ApplyUnlocksTheVariablesWhenTheLoadFails) {
    TLoadFixture f;
    TLXORTFBlobContents blob(f.control.Engine.get());
    blob.SetAsString("FAIL");
    EXPECT_THROW(blob.Apply(), std::runtime_error);
    // The unlocking must also happen when the reader's exception passes through Apply; otherwise
    // one bad text would leave the document's variables locked.
    EXPECT_FALSE(f.Doc()->RTFVariables()->Locked);
}

TEST(BlobContents, AssignFromAViewTakesItsSaveFormatAndText) {
    TLoadFixture f;
    TRecordingEngine& engine = *f.control.Engine;
    ASSERT_TRUE(f.Load("viewed", "ANSI"));
    // Changed from the default "AUTO" so that the name found in the blob can only have come from
    // the view.
    engine.SaveFormat = "RTF";
    TLXORTFBlobContents blob;
    blob.SetAsString("previous");
    blob.Assign(&engine);
    EXPECT_EQ(blob.FormatName, "RTF");
    // The old bytes are replaced, not added to, and the prefix shows that the view's text came
    // through the writer.
    EXPECT_EQ(blob.AsString(), "W:viewed");
}

TEST(BlobContents, ABlockAssignedFromAViewOrItsBlobTakesTheShownText) {
    TLoadFixture f;
    TRecordingEngine& engine = *f.control.Engine;
    ASSERT_TRUE(f.Load("from view", "ANSI"));
    TLXORTFDataBlock* target = f.Doc()->AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                                 TLXOPagePropertyRange::lxoraOnAllPages, "");
    target->RtfText().FormatName = "ANSI";
    target->Assign(&engine);
    // The view's text goes out through the writer, which adds "W:", and comes in through the
    // reader, which makes a paragraph of it.
    EXPECT_EQ(TextOf(target), "W:from view");

    TLXORTFBlobContents blob(&engine);
    TLXORTFDataBlock* other = f.Doc()->AddBlock(TLXOPagePropertyKind::lxoIsFooter,
                                                TLXOPagePropertyRange::lxoraOnAllPages, "");
    // No text was set in this blob, so the result comes from the view it is bound to. It is the
    // body's text again, because adding and filling the header did not change the shown block.
    other->Assign(&blob);
    EXPECT_EQ(TextOf(other), "W:from view");
}

}  // namespace binding_test
