// Tests of the component stream: properties and owned components written and
// read back, defaults left out, unknown properties skipped, hostile input
// refused.
#include "platform/system/filer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/platform_sample_component.h"

namespace platform {
namespace filer_test {
namespace {

using TSample = TSampleComponent;
using TShade = TSampleShade;

// Registers TSample for the tests of this file.
class ComponentStream : public ::testing::Test {
  protected:
    // The class registry is shared by the whole process, so each test adds the class before it
    // runs and takes it out afterwards.
    void SetUp() override { RegisterClass(TSample::Class()); }
    void TearDown() override { UnRegisterClass(TSample::Class()); }
};

std::string Write(const TComponent& c) {
    return WriteComponentBytes(c);
}

// The published properties of a component as "Name=value" lines, the
// stream's view of it.
std::string Dump(const TComponent& c) {
    // Starts with the class name and not the component's own name, then lists the properties, then
    // each owned component in the same way.
    std::string out = c.ClassName() + "\n";
    for (const TPropInfo& p : c.PublishedProperties()) {
        TPropValue v = p.Get(c);
        out += p.Name + "=";
        // At most one of these tests matches, since the value holds one type at a time. A value of
        // any other type leaves nothing after the "=", which is why binary data needs a comparison
        // of its own.
        if (auto* i = std::get_if<int64_t>(&v)) out += std::to_string(*i);
        if (auto* b = std::get_if<bool>(&v)) out += *b ? "true" : "false";
        if (auto* d = std::get_if<double>(&v)) out += std::to_string(*d);
        if (auto* s = std::get_if<std::string>(&v)) out += "'" + *s + "'";
        out += "\n";
    }
    for (int32_t i = 0; i < c.ComponentCount(); ++i) out += "child " + Dump(*c.Components(i));
    return out;
}

// The bytes of a stream with the given root body after the signature.
std::string Stream(const std::string& body) {
    return std::string("HMC1", 4) + body;
}
// A name is stored as a length byte, the characters and a zero byte: "Width" becomes 5, the five
// letters, then 0. An empty name is therefore two zero bytes.
std::string Name(const std::string& n) {
    return std::string(1, static_cast<char>(n.size())) + n + std::string(1, '\0');
}
// One zero byte closes the property list and another closes the list of children, so a component
// without children ends with two.
const std::string kEnd(1, '\0');

TEST_F(ComponentStream, WrittenAndReadBackGivesEqualProperties) {
    TSample a(nullptr);
    a.SetName("Sample1");
    a.SetTag(-7);
    // The values are picked to need different storage: 70000 does not fit in 16 bits, and two to
    // the power of 40 does not fit in 32.
    a.Width = 70000;
    a.Big = int64_t{1} << 40;
    a.Visible = false;
    a.Caption = std::string("caf\xE9", 4);
    a.Shade = TShade::shDark;
    // 0.125 is exact in binary, so no rounding can blur the comparison.
    a.Scale = 0.125;
    // The explicit length keeps the leading zero byte, which would otherwise end the literal at
    // once.
    a.Data = std::string("\x00\x01\xFF", 3);
    auto* child = new TSample(&a);
    child->SetName("Inner");
    child->Width = -3;
    std::string bytes = Write(a);

    TStringStream in(bytes);
    TSample b(nullptr);
    // The name differs from the one in the stream, so the target is not simply a twin of the
    // source before reading.
    b.SetName("Other");
    EXPECT_EQ(TReader(in).ReadRootComponent(&b), &b);
    EXPECT_EQ(Dump(b), Dump(a));
    EXPECT_EQ(b.Data, a.Data);
    // The reader must stop exactly at the end: everything consumed and nothing left over.
    EXPECT_EQ(in.Position(), static_cast<int64_t>(bytes.size()));
    EXPECT_FALSE(b.ComponentState().Contains(TComponentStateItem::csLoading));

    // Without a root the registered class is made.
    TStringStream again(bytes);
    // With no root given, the caller owns the component that comes back. Freeing it also frees the
    // child it owns.
    std::unique_ptr<TComponent> made(TReader(again).ReadRootComponent(nullptr));
    EXPECT_EQ(Dump(*made), Dump(a));
}

TEST_F(ComponentStream, ValuesAtTheirDefaultAreLeftOut) {
    // Width has no default and is always stored; every other property is at
    // its default; Data is empty and not written.
    TSample a(nullptr);
    // Width is 0 and is written as type 1 with a one-byte value.
    EXPECT_EQ(Write(a), Stream(Name("TSampleComponent") + Name("") + Name("Width") + "\x01" +
                               std::string(1, '\0') + kEnd + kEnd));
    a.SetName("S");
    a.Visible = false;
    a.Width = 300;
    a.Shade = TShade::shLight;
    // 300 no longer fits in one signed byte, so Width becomes type 2 with two bytes, low byte
    // first: 0x2C + 0x01 * 256 = 44 + 256. False is type 5 with no value bytes, and the shade is
    // type 8 followed by its name.
    EXPECT_EQ(Write(a), Stream(Name("TSampleComponent") + Name("S") + Name("Width") + "\x02" +
                               std::string("\x2C\x01", 2) + Name("Visible") + "\x05" +
                               Name("Shade") + "\x08" + Name("shLight") + kEnd + kEnd));
}

TEST_F(ComponentStream, UnknownPropertiesAndUnfitValuesAreSkipped) {
    // The reader has to consume each value in full even when it cannot use it, or the next name
    // would be read from the middle of the old value. Strings and binary data carry a four-byte
    // length, low byte first, and a double takes eight bytes. Caption comes last to show that the
    // position is still right after four skipped values.
    std::string body = Name("TSampleComponent") + Name("X") + Name("Colour") + "\x07" +
                       std::string("\x03\0\0\0red", 7) +                // unknown
                       Name("Width") + "\x09" + std::string(8, '\0') +  // a double
                       Name("Shade") + "\x08" + Name("shPurple") +      // no such name
                       Name("Junk") + "\x0A" +
                       std::string("\x02\0\0\0ab", 6) +  // binary nobody takes
                       Name("Caption") + "\x07" + std::string("\x02\0\0\0ok", 6) + kEnd + kEnd;
    TStringStream in(Stream(body));
    TSample b(nullptr);
    TReader(in).ReadRootComponent(&b);
    EXPECT_EQ(b.Name(), "X");
    EXPECT_EQ(b.Width, 0);
    // An unknown enumeration name leaves the property as it was and raises no error.
    EXPECT_EQ(b.Shade, TShade::shNone);
    EXPECT_EQ(b.Caption, "ok");
    EXPECT_EQ(b.Data, "");
}

TEST_F(ComponentStream, UnregisteredClassIsRefused) {
    // The root is complete with no properties, then a 1 byte announces a child whose class nobody
    // registered.
    std::string body = Name("TSampleComponent") + Name("") + kEnd + "\x01" + Name("TStranger") +
                       Name("") + kEnd + kEnd + kEnd;
    TStringStream in(Stream(body));
    TSample b(nullptr);
    try {
        TReader(in).ReadRootComponent(&b);
        FAIL() << "no error";
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TStranger not found");
    }
    // The failed child must not stay behind in the root.
    EXPECT_EQ(b.ComponentCount(), 0);

    TStringStream root(Stream(Name("TStranger") + Name("") + kEnd + kEnd));
    EXPECT_THROW(TReader(root).ReadRootComponent(nullptr), EClassNotFound);
    UnRegisterClass(TSample::Class());
    EXPECT_EQ(GetClass("tsamplecomponent"), nullptr);
    // Registered again so that the lookup below can succeed and TearDown finds the class it
    // expects to remove. The lookup ignores case.
    RegisterClass(TSample::Class());
    EXPECT_EQ(GetClass("tsamplecomponent"), &TSample::Class());
}

struct HostileCase {
    const char* what;
    // Held as a std::string because the streams contain zero bytes, which would cut a plain C
    // string short.
    std::string bytes;
    const char* message;
};

TEST_F(ComponentStream, MalformedStreamsAreRefusedWithinTheData) {
    const std::string head = Name("TSampleComponent") + Name("");
    // Each row breaks one thing and leaves what comes before it valid, so the message shows which
    // check fired. The overlong string claims 0x7FFFFFFF bytes while only two remain, and type
    // byte 0x0B is reported as 11.
    const HostileCase kCases[] = {
        {"empty", "", "Invalid component stream: unexpected end"},
        {"wrong signature", "HMC2" + head + kEnd + kEnd, "Invalid component stream: no signature"},
        {"truncated name", Stream(std::string("\x07TSam", 5)),
         "Invalid component stream: unexpected end"},
        {"name without its zero byte", Stream(std::string("\x07TSampleX", 9)),
         "Invalid component stream: name without its zero byte"},
        {"empty class name", Stream(Name("") + Name("") + kEnd + kEnd),
         "Invalid component stream: empty name"},
        {"zero inside a name",
         Stream(std::string("\x03"
                            "a\0b\0",
                            5)),
         "Invalid component stream: name holds a zero byte"},
        {"string longer than the data",
         Stream(head + Name("Caption") + "\x07" +
                std::string("\xFF\xFF\xFF\x7F"
                            "ab",
                            6)),
         "Invalid component stream: length beyond the data"},
        {"unknown value type", Stream(head + Name("Width") + "\x0B"),
         "Invalid component stream: unknown value type 11"},
        {"truncated integer", Stream(head + Name("Width") + "\x03\x01\x02"),
         "Invalid component stream: unexpected end"},
        {"no end markers", Stream(head), "Invalid component stream: unexpected end"},
        {"bad child marker", Stream(head + kEnd + "\x02"),
         "Invalid component stream: unknown child marker 2"},
    };
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TStringStream in(c.bytes);
        TSample b(nullptr);
        try {
            TReader(in).ReadRootComponent(&b);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Even after an error the position may not lie beyond the end of the data.
        EXPECT_LE(in.Position(), static_cast<int64_t>(c.bytes.size()));
    }
}

TEST_F(ComponentStream, DeepNestingIsRefused) {
    std::string body = Name("TSampleComponent") + Name("") + kEnd;
    // The root is a level too, so this makes one component more than the limit allows. The end
    // markers are left out, and the expected message shows that the depth is checked before the
    // reader reaches the missing data.
    for (int32_t i = 0; i < kMaxComponentDepth; ++i)
        body += "\x01" + Name("TSampleComponent") + Name("") + kEnd;
    TStringStream in(Stream(body));
    TSample b(nullptr);
    try {
        TReader(in).ReadRootComponent(&b);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Invalid component stream: components nested too deep");
    }
}

TEST_F(ComponentStream, NamesThatCannotBeWrittenAreRefused) {
    struct TBadName : TSample {
        using TSample::TSample;
        // 256 characters is one more than a length byte can express. Cut down to a byte it would
        // become 0 and read back as an empty name, so the writer has to refuse it.
        std::string ClassName() const override { return std::string(256, 'A'); }
    } bad(nullptr);
    TStringStream s;
    try {
        TWriter(s).WriteRootComponent(bad);
        FAIL() << "no error";
    } catch (const EFilerError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Invalid name in component stream: '" + std::string(256, 'A') + "'");
    }
}

}  // namespace
}  // namespace filer_test
}  // namespace platform
