// Embedded objects: creation by registry name, the object data stream,
// loading from files, scaling and the data blocks of RTF objects.
#include "richtext/model/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/streams.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_objects.h"

namespace richtext {
namespace object_test {
namespace {

// An object that writes its bytes as data and reads them back from the
// stream's position, as pictures do.
class TByteObject : public TLXOObject {
  public:
    using TLXOObject::TLXOObject;
    // This name goes into the stream header, and LoadData compares it with the header it finds to
    // decide whether the stream belongs to the object.
    std::string ClassName() const override { return "TByteObject"; }
    static const TLXOObjectClass& Class() {
        // The description is built once, at the first call, and identified by its address, so it
        // must remain a single static object. The factory makes the object for a document, and the
        // list holds the names besides the class name that CreateForName accepts.
        static const TLXOObjectClass kClass(
            "TByteObject", &TLXOObject::Class(),
            platform::MakeFactory<TByteObject, TLXOObject, TLXORTFDataCollection*>(), {"BYT"});
        return kClass;
    }
    // Gives the description through a base pointer. A derived class has to override it too, or its
    // objects would be described as the parent class.
    const TLXOObjectClass& ObjectClass() const override { return Class(); }
    std::string GetDefaultExtension() const override { return "BYT"; }
    int32_t LoadFromStream(platform::TStream* stream) override {
        // Takes what lies between the position and the end, so a header that was consumed already
        // stays out of the data. With a size of 14 and the position 5 it would read 9 bytes.
        Bytes.assign(static_cast<size_t>(stream->Size() - stream->Position()), '\0');
        if (!Bytes.empty()) stream->ReadBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
        return 1;
    }
    int32_t SaveData(platform::TStream* stream) override {
        if (!Bytes.empty()) stream->WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
        return static_cast<int32_t>(Bytes.size());
    }
    void GetContentSize(int32_t& width, int32_t& height) override {
        // The size is made up from the data so that tests can predict it: 10 bytes give 100 x 300,
        // 3 bytes give 30 x 300.
        width = static_cast<int32_t>(Bytes.size()) * 10;
        height = 300;
    }
    std::string Bytes;
};

// A second class that accepts "BYT": registered later, it wins.
class TOtherByteObject : public TByteObject {
  public:
    using TByteObject::TByteObject;
    std::string ClassName() const override { return "TOtherByteObject"; }
    static const TLXOObjectClass& Class() {
        // The accepted name is the same as that of the parent class on purpose; which of the two
        // is made then depends on the order of registration alone.
        static const TLXOObjectClass kClass(
            "TOtherByteObject", &TByteObject::Class(),
            platform::MakeFactory<TOtherByteObject, TLXOObject, TLXORTFDataCollection*>(), {"BYT"});
        return kClass;
    }
    const TLXOObjectClass& ObjectClass() const override { return Class(); }
};

// Classes whose constructor raises, counting how often they were tried.
std::atomic<int32_t> gRaisingConstructions{0};
// The parameter gives each test a static description of its own. With one shared function the
// first name passed would stick, and later names would be ignored.
template <int Which>
const TLXOObjectClass& RaisingClass(const char* name) {
    static const TLXOObjectClass kClass(name, &TLXOObject::Class(),
                                        [](TLXORTFDataCollection*) -> std::unique_ptr<TLXOObject> {
                                            // Counted before the throw, so that a failed attempt
                                            // is counted too. The yield gives other threads a
                                            // chance to ask for the same name while this
                                            // construction is still under way.
                                            ++gRaisingConstructions;
                                            std::this_thread::yield();
                                            throw platform::Exception("object cannot be made");
                                        });
    return kClass;
}

struct TObjectFixture : testing::TEditFixture {
    TObjectFixture() {
        env.RegisterObjectClasses({&TByteObject::Class(), &testing::TTestPicture::Class()});
    }
};

// Copies the whole stream by its size, whatever its position is, and keeps zero bytes, at which a
// plain C string would end.
std::string StreamBytes(platform::TMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.Size()));
}

TEST(ObjectCreation, TheLastAcceptingClassWinsAndRemembersTheName) {
    TObjectFixture fx;
    // Names are matched without regard to case, and a leading dot is dropped, as the ".BYT" below
    // shows.
    std::unique_ptr<TLXOObject> first = TLXOObject::CreateForName(&fx.doc, "byt");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ClassName(), "TByteObject");
    EXPECT_EQ(first->CreatedForName, "byt");
    EXPECT_EQ(first->Document(), &fx.doc);

    fx.env.RegisterObjectClasses({&TOtherByteObject::Class()});
    std::unique_ptr<TLXOObject> second = TLXOObject::CreateForName(&fx.doc, ".BYT");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ClassName(), "TOtherByteObject");

    std::unique_ptr<TLXOObject> base = TLXOObject::CreateForName(&fx.doc, "tlxoobject");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->ClassName(), "TLXOObject");
    // A name that no class accepts gives null and raises nothing.
    EXPECT_EQ(TLXOObject::CreateForName(&fx.doc, "GIF"), nullptr);
}

TEST(ObjectCreation, ANameWhoseConstructionRaisedIsNeverTriedAgain) {
    TObjectFixture fx;
    fx.env.RegisterObjectClasses({&RaisingClass<1>("TRaisingOnce")});
    // The counter is shared by the tests of this program, so each test that reads it has to reset
    // it first.
    gRaisingConstructions = 0;
    EXPECT_THROW(TLXOObject::CreateForName(&fx.doc, "TRaisingOnce"), platform::Exception);
    EXPECT_EQ(gRaisingConstructions.load(), 1);
    // The second attempt returns null without running the factory. The other spelling shows that
    // failed names are remembered without regard to case.
    EXPECT_EQ(TLXOObject::CreateForName(&fx.doc, "traisingonce"), nullptr);
    EXPECT_EQ(gRaisingConstructions.load(), 1);
    // Other names are not affected.
    EXPECT_NE(TLXOObject::CreateForName(&fx.doc, "BYT"), nullptr);
}

TEST(ObjectCreation, SeveralThreadsTryARaisingNameOnce) {
    TObjectFixture fx;
    fx.env.RegisterObjectClasses({&RaisingClass<2>("TRaisingShared")});
    gRaisingConstructions = 0;
    std::atomic<int32_t> raised{0};
    std::atomic<int32_t> nothing{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // The exception has to be caught inside the thread: one that leaves a thread function
            // ends the program. The counters are atomic because all eight threads may write them.
            try {
                if (!TLXOObject::CreateForName(&fx.doc, "TRaisingShared")) ++nothing;
            } catch (const platform::Exception&) {
                ++raised;
            }
        });
    for (std::thread& t : threads) t.join();
    // Whichever thread comes first runs the constructor and gets the exception. The other seven
    // must get null, even those that asked while the construction was running.
    EXPECT_EQ(gRaisingConstructions.load(), 1);
    EXPECT_EQ(raised.load(), 1);
    EXPECT_EQ(nothing.load(), 7);
}

TEST(ObjectCreation, TheSaveHelperIsRegisteredAtStartUp) {
    ASSERT_NE(GlobalEnviroment(), nullptr);
    const std::vector<const TLXOObjectClass*>& classes = GlobalEnviroment()->ObjectClasses();
    EXPECT_NE(std::find(classes.begin(), classes.end(), &TLXOTempSaveTextObjHelper::Class()),
              classes.end());
    // No document is passed, and the helper is still found, so its registration does not depend on
    // a document.
    std::unique_ptr<TLXOObject> helper =
        TLXOObject::CreateForName(nullptr, "tlxotempsavetextobjhelper");
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->ClassName(), "TLXOTempSaveTextObjHelper");
}

// Header of a stream for Name: marker 3601, length with the zero byte, name.
std::string Header(const std::string& name) {
    std::string h;
    // 3601 is 0x0E11 and is stored low byte first, as 11 0E. The length is also two bytes; for
    // "TByteObject" it is 11 + 1 = 12. Its high byte is fixed to 0, so this helper fits names of
    // up to 254 characters.
    h += static_cast<char>(3601 & 0xFF);
    h += static_cast<char>(3601 >> 8);
    h += static_cast<char>(name.size() + 1);
    h += '\0';
    h += name;
    h += '\0';
    return h;
}

TEST(ObjectStream, WrittenAndReadBackEqual) {
    TObjectFixture fx;
    TByteObject source(&fx.doc);
    source.SetName("Pic1");
    source.SetTag(7);
    source.WidthTW = 2000;
    source.HeightTW = 1000;
    source.ObjName = "logo";
    source.ObjTag = 42;
    source.Extra = "x=1";
    source.CustomHTMLWriteAttribute = "class=\"a\"";
    source.WriteRTFMode = TLXOObjectWriteRTFMode::lxoWriteBoth;
    source.UsePageWidth = true;
    // The data holds a zero byte, so its length of 9 is given; without it the string would end
    // after "PNG".
    source.Bytes = std::string("\x89PNG\0data", 9);
    platform::TMemoryStream stream;
    source.SaveWithHeader(&stream);

    const std::string bytes = StreamBytes(stream);
    const std::string header = Header("TByteObject");
    // Properties lie between the header and the data, so the stream must be longer than the fixed
    // parts together. It ends with the data kind, "BYT" filled up to four bytes, followed by the
    // data.
    ASSERT_GT(bytes.size(), header.size() + 4 + source.Bytes.size());
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_EQ(bytes.substr(bytes.size() - source.Bytes.size() - 4),
              std::string("BYT\0", 4) + source.Bytes);

    int32_t tag = 0, height = 0, width = 0;
    std::string name;
    // The results are passed in the order tag, height, width; swapping the last two would compile
    // without complaint.
    std::unique_ptr<TLXOObject> read =
        TLXOObject::LoadFromObjectStream(&fx.doc, &stream, tag, height, width, name);
    ASSERT_NE(read, nullptr);
    auto* copy = dynamic_cast<TByteObject*>(read.get());
    ASSERT_NE(copy, nullptr);
    // The results carry ObjTag and ObjName. Tag and Name of the object are separate properties,
    // here 7 and "Pic1", and come back in the object only.
    EXPECT_EQ(tag, 42);
    EXPECT_EQ(height, 1000);
    EXPECT_EQ(width, 2000);
    EXPECT_EQ(name, "logo");
    EXPECT_EQ(copy->Name(), "Pic1");
    EXPECT_EQ(copy->Tag(), 7);
    EXPECT_EQ(copy->Extra, "x=1");
    EXPECT_EQ(copy->CustomHTMLWriteAttribute, "class=\"a\"");
    EXPECT_EQ(copy->WriteRTFMode, TLXOObjectWriteRTFMode::lxoWriteBoth);
    EXPECT_TRUE(copy->UsePageWidth);
    EXPECT_EQ(copy->FileExtension, "BYT");
    EXPECT_EQ(copy->Bytes, source.Bytes);
    EXPECT_TRUE(copy->DataLoaded);
    EXPECT_EQ(copy->Document(), &fx.doc);

    // LoadData of an object of the named class takes the same.
    TByteObject again(&fx.doc);
    // The stream is not rewound after the first read, since LoadData starts at its beginning
    // whatever the position is.
    again.LoadData(&stream, false);
    EXPECT_EQ(again.ObjName, "logo");
    EXPECT_EQ(again.WidthTW, 2000);
    EXPECT_EQ(again.Bytes, source.Bytes);
}

TEST(ObjectStream, LinkedDataIsLeftOutUnlessAskedFor) {
    TObjectFixture fx;
    TByteObject source(&fx.doc);
    // A stream name marks the data as linked. By default the stream then ends with four zero
    // bytes, an empty data kind with no data after it; the second argument true writes the data
    // all the same.
    source.StreamName = "pictures/a.byt";
    source.Bytes = "abc";
    platform::TMemoryStream linked;
    source.SaveWithHeader(&linked);
    const std::string bytes = StreamBytes(linked);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));

    platform::TMemoryStream embedded;
    source.SaveWithHeader(&embedded, true);
    const std::string all = StreamBytes(embedded);
    EXPECT_EQ(all.substr(all.size() - 7), std::string("BYT\0abc", 7));
}

TEST(ObjectStream, AStreamWithoutHeaderIsRawData) {
    TObjectFixture fx;
    const std::string raw = "no header here";
    platform::TStringStream stream(raw);
    // The position 5 has no effect: all 14 characters arrive as data.
    stream.SetPosition(5);
    TByteObject obj(&fx.doc);
    obj.LoadData(&stream, false);
    EXPECT_EQ(obj.Bytes, raw);
    EXPECT_EQ(obj.ObjName, "");
    EXPECT_TRUE(obj.DataLoaded);

    // A header of another class is raw data too.
    TByteObject writer(&fx.doc);
    writer.Bytes = "zz";
    platform::TMemoryStream other;
    writer.SaveWithHeader(&other);
    // TOtherByteObject is not TByteObject: the whole stream is data.
    TOtherByteObject foreign(&fx.doc);
    // The names are compared exactly and not by inheritance. The header says "TByteObject", so for
    // the derived class the header bytes become part of the data.
    foreign.LoadData(&other, false);
    EXPECT_EQ(foreign.Bytes, StreamBytes(other));
}

TEST(ObjectStream, AutomaticNamesSkipNamesInUse) {
    TObjectFixture fx;
    auto* taken = new TByteObject(&fx.doc);
    // Names in use are compared without regard to case, in the document and in the shared objects,
    // so 1 and 2 are both taken and the first free number is 3.
    taken->ObjName = "_auto_1";
    fx.doc.Objects()->Add(taken);
    auto* shared = new TByteObject(&fx.doc);
    shared->ObjName = "_AUTO_2";
    fx.props.SharedObjects()->Add(shared);
    platform::TStringStream stream("raw");
    TByteObject first(&fx.doc);
    first.LoadData(&stream, true);
    EXPECT_EQ(first.ObjName, "_AUTO_3");
    // The first object is in no list, yet its number is not given again, because the counter of
    // the document moves on. It holds the last number used.
    TByteObject second(&fx.doc);
    second.LoadData(&stream, true);
    EXPECT_EQ(second.ObjName, "_AUTO_4");
    EXPECT_EQ(fx.doc.AutoNameCounter, 4);
    TByteObject unnamed(&fx.doc);
    // With false as the second argument the object stays unnamed, and the counter is not needed.
    unnamed.LoadData(&stream, false);
    EXPECT_EQ(unnamed.ObjName, "");
}

TEST(ObjectStream, HeadersThatAreRefused) {
    TObjectFixture fx;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string name99(99, 'A');
    // The first marker is 0x0E10, one below the right value. The length 0x64 is 100, one more than
    // the longest that is accepted, and 0x20 promises 32 bytes where 11 follow. The sizes are
    // given explicitly because the strings contain zero bytes.
    const Case kCases[] = {
        {"no marker", std::string("\x10\x0e\x04\0ABC\0", 8)},
        {"name length 0", std::string("\x11\x0e\0\0", 4)},
        {"name length 100", std::string("\x11\x0e\x64\0", 4) + std::string(100, 'A')},
        {"name beyond the data", std::string("\x11\x0e\x20\0TByteObject", 15)},
        {"empty stream", std::string()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        platform::TStringStream stream(c.bytes);
        EXPECT_EQ(TLXOObject::ReadStreamHeader(&stream), "");
        // The starting values must survive: a refused stream leaves the results of the caller
        // untouched.
        int32_t tag = -1, height = -1, width = -1;
        std::string name = "unchanged";
        EXPECT_EQ(TLXOObject::LoadFromObjectStream(&fx.doc, &stream, tag, height, width, name),
                  nullptr);
        EXPECT_EQ(tag, -1);
        EXPECT_EQ(name, "unchanged");
    }
    // A name of 99 bytes without its zero byte is read up to the length.
    platform::TStringStream longest(std::string("\x11\x0e\x63\0", 4) + name99);
    EXPECT_EQ(TLXOObject::ReadStreamHeader(&longest), name99);
    // A long class name is cut to 98 characters when written.
    platform::TMemoryStream written;
    TLXOObject::WriteStreamHeader(std::string(120, 'B'), &written);
    // The length field is 0x63 = 99, that is 98 characters and the zero byte, so a name written
    // this way stays within the limit that reading accepts.
    EXPECT_EQ(StreamBytes(written),
              std::string("\x11\x0e\x63\0", 4) + std::string(98, 'B') + std::string(1, '\0'));
}

TEST(ObjectStream, SpecialClassNames) {
    TObjectFixture fx;
    int32_t tag = 0, height = 0, width = 0;
    std::string name;
    platform::TMemoryStream line;
    // These streams consist of a header alone, without properties or data, and an object is still
    // made from the class name. For this name it is a dummy that keeps the name found in the
    // stream.
    TLXOObject::WriteStreamHeader("TLXOOHorzLine", &line);
    std::unique_ptr<TLXOObject> dummy =
        TLXOObject::LoadFromObjectStream(&fx.doc, &line, tag, height, width, name);
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->ClassName(), "TLXOODummyObject");
    EXPECT_EQ(dummy->Name(), "TLXOOHorzLine");

    // An old picture class name falls back to the class for "JPEG".
    platform::TMemoryStream jpg;
    TLXOObject::WriteStreamHeader("TLXOOJpgImage", &jpg);
    std::unique_ptr<TLXOObject> picture =
        TLXOObject::LoadFromObjectStream(&fx.doc, &jpg, tag, height, width, name);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->ClassName(), "TTestPicture");
    EXPECT_EQ(picture->CreatedForName, "JPEG");

    platform::TMemoryStream unknown;
    TLXOObject::WriteStreamHeader("TNoSuchObject", &unknown);
    // A class name that is neither registered nor given special treatment ends in null, not in a
    // dummy.
    EXPECT_EQ(TLXOObject::LoadFromObjectStream(&fx.doc, &unknown, tag, height, width, name),
              nullptr);
}

TEST(ObjectFiles, LoadFromFileReadsARealFile) {
    TObjectFixture fx;
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "object_load_test.byt";
    {
        // The inner block closes the file before it is read; otherwise the written bytes might not
        // be there yet.
        platform::TFileStream file(path, platform::fmCreate);
        file.WriteBuffer("0123456789", 10);
    }
    TByteObject obj(&fx.doc);
    EXPECT_TRUE(obj.LoadFromFile(path));
    EXPECT_EQ(obj.Bytes, "0123456789");
    // The extension is taken from the path as it is spelled there, not from GetDefaultExtension,
    // which gives "BYT". The size comes from the content: 10 bytes make 100 x 300.
    EXPECT_EQ(obj.FileExtension, "byt");
    EXPECT_EQ(obj.WidthTW, 100);
    EXPECT_EQ(obj.HeightTW, 300);
    std::remove(path.c_str());

    TByteObject missing(&fx.doc);
    // A missing file is reported by the result and not by an exception. The extension is set from
    // the path even so, while data and size stay empty.
    EXPECT_FALSE(missing.LoadFromFile(dir + "object_load_missing.png"));
    EXPECT_EQ(missing.FileExtension, "png");
    EXPECT_EQ(missing.Bytes, "");
    EXPECT_EQ(missing.WidthTW, 0);

    TByteObject text(&fx.doc);
    EXPECT_EQ(text.LoadFromString("abc"), 1);
    EXPECT_EQ(text.Bytes, "abc");
}

TEST(ObjectSize, ScaleToFitsTheBoxWithTheAspectKept) {
    struct Case {
        int32_t width, height;  // requested
        bool fromContent;
        int32_t expectWidth, expectHeight;
    };
    // The object starts with 2000 x 1000 and the content measures 100 x 300. A box of 1000 x 1000
    // allows the factors 0.5 and 1, and the smaller one gives 1000 x 500. A side of 0 or less sets
    // no limit, so 0 x 500 also gives 1000 x 500 and -5 x 0 changes nothing. From the content, 50
    // x 0 gives 50 x 150.
    const Case kCases[] = {
        {1000, 1000, false, 1000, 500},  {0, 500, false, 1000, 500},
        {4000, 4000, false, 4000, 2000}, {-5, 0, false, 2000, 1000},
        {3000, 300, true, 100, 300},     {50, 0, true, 50, 150},
    };
    TObjectFixture fx;
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.fromContent);
        TByteObject obj(&fx.doc);
        obj.Bytes = "0123456789";  // content 100 x 300
        obj.WidthTW = 2000;
        obj.HeightTW = 1000;
        obj.ScaleTo(c.width, c.height, c.fromContent);
        EXPECT_EQ(obj.WidthTW, c.expectWidth);
        EXPECT_EQ(obj.HeightTW, c.expectHeight);
    }
}

// A data block of an RTF object with the given values.
std::string OleBlock(uint32_t version, uint32_t format, uint32_t nameLength,
                     const std::string& name, uint32_t dataSize, const std::string& data) {
    // The lengths are passed apart from the strings, so that a case can claim more than it
    // contains. The six numbers take 24 bytes, the least a block can have.
    std::string b;
    auto u32 = [&b](uint32_t v) {
        // Writes the low byte first, whatever the machine uses: 1281 is 0x0501 and becomes 01 05
        // 00 00.
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    u32(version);
    u32(format);
    u32(nameLength);
    b += name;
    u32(0);
    u32(0);
    u32(dataSize);
    b += data;
    return b;
}

TEST(ObjectOleData, BlocksAreReadUntilOneDoesNotFit) {
    const std::string good1 = OleBlock(1281, 2, 6, std::string("Paint\0", 6), 3, "abc");
    const std::string good2 = OleBlock(1281, 5, 4, std::string("Pkg\0", 4), 0, "");
    struct Case {
        const char* what;
        std::string data;
        std::vector<std::string> names;
    };
    // Reading stops at the first block that does not fit and keeps those before it; a good block
    // behind a bad one is not searched for. The huge lengths guard the bounds check against
    // wrapping: 0xFFFFFFF0 + 24 is 8 in 32 bits and would seem to fit.
    const Case kCases[] = {
        {"two blocks", good1 + good2, {"Paint", "Pkg"}},
        {"data size beyond the rest",
         good1 + OleBlock(1281, 2, 4, std::string("Big\0", 4), 99, "x"),
         {"Paint"}},
        {"data size that overflows",
         good1 + OleBlock(1281, 2, 4, std::string("Big\0", 4), 0xFFFFFFFFu, "xyz"),
         {"Paint"}},
        {"name length 0", OleBlock(1281, 2, 0, "", 3, "abc") + good1, {}},
        {"name length beyond the rest", OleBlock(1281, 2, 1000, "ab", 0, "") + good1, {}},
        {"name length beyond 32 bits", OleBlock(1281, 2, 0xFFFFFFF0u, "ab", 0, "") + good1, {}},
        {"another version", OleBlock(1280, 2, 6, std::string("Paint\0", 6), 3, "abc"), {}},
        {"fewer than 24 bytes", good1 + std::string(20, '\0'), {"Paint"}},
        {"nothing", std::string(), {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TLXOObject obj(nullptr);
        // A block from before must be gone afterwards, even when the new data yields none.
        obj.AddDataBlock("stale", std::make_unique<TLXOObjectDataStream>());
        platform::TStringStream stream(c.data);
        // The result is true as soon as one block was read, also when a later one did not fit.
        EXPECT_EQ(obj.ReadOLEData(&stream), !c.names.empty());
        std::vector<std::string> names;
        for (int32_t i = 0; i < obj.DataBlockCount(); ++i) names.push_back(obj.DataBlockName(i));
        EXPECT_EQ(names, c.names);
    }
    TLXOObject obj(nullptr);
    platform::TStringStream stream(good1);
    ASSERT_TRUE(obj.ReadOLEData(&stream));
    TLXOObjectDataStream* block = obj.DataBlock(0);
    EXPECT_EQ(block->FormatID, 2u);
    EXPECT_EQ(StreamBytes(*block), "abc");
}

TEST(ObjectOleData, ABlockOfTheSameNameReplacesTheOld) {
    TLXOObject obj(nullptr);
    auto first = std::make_unique<TLXOObjectDataStream>();
    first->FormatID = 1;
    auto second = std::make_unique<TLXOObjectDataStream>();
    second->FormatID = 2;
    // The object takes over the stream, so the local pointer is empty after this. The second name
    // differs only in case and replaces the data, but the name keeps its first spelling.
    obj.AddDataBlock("Paint", std::move(first));
    obj.AddDataBlock("PAINT", std::move(second));
    ASSERT_EQ(obj.DataBlockCount(), 1);
    EXPECT_EQ(obj.DataBlockName(0), "Paint");
    EXPECT_EQ(obj.DataBlock(0)->FormatID, 2u);
    obj.ClearDataBlocks();
    EXPECT_EQ(obj.DataBlockCount(), 0);
}

TEST(ObjectCopies, ADuplicateForAnotherDocumentTakesPropertiesAndData) {
    TObjectFixture one;
    TObjectFixture two;
    TByteObject source(&one.doc);
    source.SetName("Chart");
    source.WidthTW = 1440;
    source.HeightTW = 720;
    source.ObjName = "chart1";
    source.StreamName = "c.byt";
    source.UsePageWidth = true;
    source.Bytes = "payload";
    // The copy is made as the same class but for the other document, which therefore must be its
    // owner and not that of the source.
    std::unique_ptr<TLXOObject> copy = source.Duplicate(&two.doc);
    ASSERT_NE(copy, nullptr);
    auto* bytes = dynamic_cast<TByteObject*>(copy.get());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->Document(), &two.doc);
    EXPECT_EQ(bytes->Name(), "Chart");
    EXPECT_EQ(bytes->WidthTW, 1440);
    EXPECT_EQ(bytes->HeightTW, 720);
    EXPECT_EQ(bytes->ObjName, "chart1");
    EXPECT_EQ(bytes->StreamName, "c.byt");
    EXPECT_TRUE(bytes->UsePageWidth);
    EXPECT_EQ(bytes->Bytes, "payload");
    // The source never had a data kind set; the copy gets "BYT" because the data was passed on as
    // well.
    EXPECT_EQ(bytes->FileExtension, "BYT");

    // Without data nothing is loaded and the data kind stays unset.
    TByteObject empty(&one.doc);
    TByteObject target(&one.doc);
    target.Assign(&empty);
    EXPECT_EQ(target.FileExtension, "");

    std::unique_ptr<platform::TBitmap> bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetSize(4, 3);
    // Assign also takes a graphic, which then becomes the picture of the object. A picture
    // container is neither an object nor a graphic and raises the conversion error.
    target.Assign(bitmap.get());
    ASSERT_NE(target.GetGraphic(), nullptr);
    EXPECT_EQ(target.GetGraphic()->Width(), 4);
    EXPECT_EQ(target.GetGraphic()->Height(), 3);

    platform::TPicture notAnObject;
    EXPECT_THROW(target.Assign(&notAnObject), platform::EConvertError);
}

TEST(ObjectCopies, TextObjectsLoadTheBaseClassFromItsStream) {
    TObjectFixture fx;
    TLXOObject source(&fx.doc);
    source.ObjName = "plain";
    source.WidthTW = 500;
    source.HeightTW = 250;
    platform::TMemoryStream stream;
    source.SaveWithHeader(&stream);
    EXPECT_EQ(StreamBytes(stream).substr(StreamBytes(stream).size() - 4), std::string("???\0", 4));

    TParagraph* p = fx.Add(u"ab");
    TLXOTextObj* obj = p->InsertNewObject(1, TLXOTextObjType::lxoobjCustom, 0, false, false);
    // Loading does more than make the object: it is attached to the text object, whose type
    // changes from custom to image, and entered in the list of the document.
    TLXOObject* loaded = obj->LoadObjectFromStream("TLXOObject", &stream);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->ClassName(), "TLXOObject");
    EXPECT_EQ(loaded->ObjName, "plain");
    EXPECT_EQ(loaded->WidthTW, 500);
    EXPECT_EQ(loaded->FileExtension, "???");
    EXPECT_TRUE(loaded->DataLoaded);
    EXPECT_EQ(obj->Object, loaded);
    EXPECT_EQ(obj->Type, TLXOTextObjType::lxoobjImage);
    EXPECT_EQ(fx.doc.Objects()->IndexOf(loaded), 0);

    // Loading data for a format goes through the registry.
    platform::TStringStream bytes("xyz");
    // The extension is cut from the name with its dot, ".byt", and looked up in the registry. The
    // text object takes its size from the content, 3 bytes giving 30 x 300.
    ASSERT_TRUE(obj->LoadObjectData("pictures/a.byt", &bytes, nullptr));
    auto* byteObject = dynamic_cast<TByteObject*>(obj->Object);
    ASSERT_NE(byteObject, nullptr);
    EXPECT_EQ(byteObject->CreatedForName, ".byt");
    EXPECT_EQ(byteObject->Bytes, "xyz");
    EXPECT_EQ(obj->Width, 30);
    EXPECT_EQ(obj->Height, 300);
}

TEST(ObjectOwners, AHolderOfATextBlockEntersItsObjectIntoTheDocument) {
    TObjectFixture fx;
    TParagraph* p = fx.Add(u"ab");
    auto* obj = new TByteObject(&fx.doc);
    // The paragraph belongs to a text block and so to a document, whose list then takes the
    // object. Setting the same object again must not list it twice.
    p->SetEmbeddedObject(obj);
    EXPECT_EQ(p->EmbeddedObject(), obj);
    ASSERT_EQ(fx.doc.Objects()->Count(), 1);
    EXPECT_EQ(obj->OwnerList(), fx.doc.Objects());
    p->SetEmbeddedObject(obj);  // listed already
    EXPECT_EQ(fx.doc.Objects()->Count(), 1);

    // A holder without text block only keeps the reference.
    TLXOTextStyle loose(&fx.props);
    // This object lives on the stack, which works only because no list takes it over.
    TByteObject kept(&fx.doc);
    loose.SetEmbeddedObject(&kept);
    EXPECT_EQ(loose.EmbeddedObject(), &kept);
    EXPECT_EQ(kept.OwnerList(), nullptr);
    EXPECT_EQ(fx.doc.Objects()->Count(), 1);
}

TEST(ObjectOwners, FindObjectByNameLooksAtTheDocumentThenTheSharedObjects) {
    TObjectFixture fx;
    auto* linked = new TByteObject(&fx.doc);
    linked->StreamName = "img/a.png";
    auto* file = new TByteObject(&fx.doc);
    file->FileName = "B.PNG";
    auto* sharedSame = new TByteObject(&fx.doc);
    // The same stream name as in the document shows the order of the search: the document's object
    // must win over the shared one.
    sharedSame->StreamName = "img/a.png";
    auto* shared = new TByteObject(&fx.doc);
    shared->FileName = "c.png";
    fx.doc.Objects()->Add(linked);
    fx.doc.Objects()->Add(file);
    fx.props.SharedObjects()->Add(sharedSame);
    fx.props.SharedObjects()->Add(shared);
    struct Case {
        const char* name;
        TLXOObject* expected;
    };
    const Case kCases[] = {
        {"IMG/A.PNG", linked}, {"b.png", file}, {"C.png", shared}, {"d.png", nullptr}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The odd address shows that a failed search sets the result to null and does not leave it
        // as it was.
        TLXOObject* found = reinterpret_cast<TLXOObject*>(1);
        EXPECT_EQ(fx.doc.FindObjectByName(c.name, found), c.expected != nullptr);
        EXPECT_EQ(found, c.expected);
    }
    EXPECT_EQ(shared->OwnerList(), fx.props.SharedObjects());
}

TEST(ObjectOwners, UpdateImageSizeReachesTheTextObjectsOfTheImage) {
    TObjectFixture fx;
    TParagraph* p = fx.Add(u"abc");
    TParagraph* q = fx.Add(u"def");
    auto* image = new TByteObject(&fx.doc);
    auto* other = new TByteObject(&fx.doc);
    TLXOTextObj* missing = p->InsertNewObject(1, TLXOTextObjType::lxoobjCustom, 0, false, false);
    missing->SetObject(image);
    missing->Mode.Include(TLXOTextObjMode::lxomDataMissing);
    TLXOTextObj* plain = q->InsertNewObject(1, TLXOTextObjType::lxoobjCustom, 0, false, false);
    plain->SetObject(image);
    TLXOTextObj* foreign = q->InsertNewObject(2, TLXOTextObjType::lxoobjCustom, 0, false, false);
    foreign->SetObject(other);
    // The steps above may have marked the paragraphs as changed. The marks are cleared so that
    // those seen later come from UpdateImageSize.
    p->State().Exclude(kParChanged);
    q->State().Exclude(kParChanged);
    q->State().Exclude(kParLinesOutdated);
    image->WidthTW = 1200;
    image->HeightTW = 800;

    TLXOTextObjModes mask;
    mask.Include(TLXOTextObjMode::lxomDataMissing);
    // With a mask only text objects that have one of its modes are updated, and the mode is
    // removed from them. The second object shows the same image without the mode, so it and its
    // paragraph stay as they are.
    fx.doc.UpdateImageSize(image, mask);
    EXPECT_EQ(missing->Width, 1200);
    EXPECT_EQ(missing->Height, 800);
    EXPECT_FALSE(missing->HasMode(TLXOTextObjMode::lxomDataMissing));
    EXPECT_TRUE(p->HasState(kParChanged));
    EXPECT_TRUE(p->HasState(kParLinesOutdated));
    EXPECT_EQ(plain->Width, 0);  // without the bit of the mask
    EXPECT_FALSE(q->HasState(kParChanged));

    // An empty mask means no restriction: the remaining text object of this image is updated too,
    // but not the one with the other image.
    fx.doc.UpdateImageSize(image, TLXOTextObjModes());
    EXPECT_EQ(plain->Width, 1200);
    EXPECT_EQ(plain->Height, 800);
    EXPECT_EQ(foreign->Width, 0);
    EXPECT_TRUE(q->HasState(kParChanged));
    EXPECT_TRUE(q->HasState(kParLinesOutdated));
}

}  // namespace
}  // namespace object_test
}  // namespace richtext

namespace richtext {
namespace object_test {
namespace {

TEST(ObjectOleData, NamesWithZeroBytesAfterLoadingRawData) {
    // Three blocks without data whose names hold zero bytes.
    const std::string data = DecodeBase64(
        "AQUAABEOOwALAAAAAAAAAQUAANoAAAAAAQUAAAAAAAAAAAABBQAAEQ4CAAsAAAAAAAAAAAAAAAAAAAABBQAAAAAAAA"
        "AA"
        "AAEFAAARDgIACwAAAAAAAAAAAAAAEQ4CAAsAAAAAAAAAAAAA/44A");
    TLXOObject obj(nullptr);
    platform::TStringStream stream(data);
    // Loading the same bytes as raw data comes first, and reading the blocks from the stream
    // afterwards must still find them all.
    obj.LoadData(&stream, false);
    ASSERT_TRUE(obj.ReadOLEData(&stream));
    ASSERT_EQ(obj.DataBlockCount(), 3);
    for (int32_t i = 0; i < obj.DataBlockCount(); ++i) {
        // A block without data still gets a stream object, of size 0, so callers may ask for its
        // size.
        ASSERT_NE(obj.DataBlock(i), nullptr);
        EXPECT_EQ(obj.DataBlock(i)->Size(), 0);
    }
}

}  // namespace
}  // namespace object_test
}  // namespace richtext

namespace richtext {
namespace object_test {
namespace {

// Records the folder and name SaveToFile hands on.
class TSavingObject : public TLXOObject {
  public:
    using TLXOObject::TLXOObject;
    bool SaveAsFile(const std::string& folder, const std::string& name, const std::string&, bool,
                    platform::TStream*, std::string& path) override {
        Folder = folder;
        Name = name;
        // The path is built from both parts, so the test can see that it is passed back to the
        // caller of SaveToFile unchanged.
        path = folder + "saved-" + name;
        return true;
    }
    std::string Folder;
    std::string Name;
};

TEST(ObjectDefaults, ThePlainObjectLoadsAndSavesNothing) {
    TLXOObject obj(nullptr);
    EXPECT_EQ(obj.LoadFromURL("http://example.invalid/a.png"), 0);
    // The path is filled beforehand because a failed save has to clear it, not just return false.
    // It is filled again before the second call for the same reason.
    std::string path = "stale";
    EXPECT_FALSE(obj.SaveAsFile("/tmp/", "a", "_%.4d", false, nullptr, path));
    EXPECT_EQ(path, "");
    path = "stale";
    EXPECT_FALSE(obj.SaveToFile("/tmp/a.png", "", false, nullptr, path));
    EXPECT_EQ(path, "");
    obj.PrepareData();
    EXPECT_FALSE(obj.AllowFrame());
    obj.SetAllowFrame(true);
    EXPECT_TRUE(obj.AllowFrame());
}

TEST(ObjectDefaults, SaveToFileSplitsThePathAtEitherSeparator) {
    // The split is at the last "/" or "\", on every platform. The folder keeps its separator, so
    // folder and name joined give the full text again; without a separator the folder is empty,
    // and after a final one the name is empty.
    const struct {
        const char* full;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/tmp/pics/a.png", "/tmp/pics/", "a.png"},
        {"pics\\b.jpg", "pics\\", "b.jpg"},
        {"c.gif", "", "c.gif"},
        {"/tmp/pics/", "/tmp/pics/", ""},
    };
    for (const auto& c : cases) {
        TSavingObject obj(nullptr);
        std::string path;
        EXPECT_TRUE(obj.SaveToFile(c.full, "", false, nullptr, path)) << c.full;
        EXPECT_EQ(obj.Folder, c.folder) << c.full;
        EXPECT_EQ(obj.Name, c.name) << c.full;
        EXPECT_EQ(path, std::string(c.folder) + "saved-" + c.name);
    }
}

TEST(ObjectDefaults, InitializeDropsDataBlocksAndPictureAndShapeParamsStay) {
    TLXOObject obj(nullptr);
    obj.AddDataBlock("one", std::make_unique<TLXOObjectDataStream>());
    std::unique_ptr<platform::TBitmap> bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetSize(4, 4);
    obj.SetGraphic(bitmap.get());
    ASSERT_NE(obj.GetGraphic(), nullptr);
    // Both values differ from the default 96, so the reset by Initialize can be seen.
    obj.CanvasResX = 300;
    obj.CanvasResY = 600;
    // Repeated calls return the same list, so entries added through this pointer belong to the
    // object. Initialize leaves them alone, unlike the data blocks and the picture.
    platform::TStringList* params = obj.GetShapeParams();
    params->Add("fillColor=255");
    EXPECT_EQ(obj.GetShapeParams(), params);

    obj.Initialize();
    EXPECT_EQ(obj.DataBlockCount(), 0);
    EXPECT_EQ(obj.GetGraphic(), nullptr);
    EXPECT_EQ(obj.CanvasResX, 96);
    EXPECT_EQ(obj.CanvasResY, 96);
    EXPECT_EQ(obj.GetShapeParams()->Count(), 1);
}

}  // namespace
}  // namespace object_test
}  // namespace richtext
