// Model start-up values, security modes and the clipboard scrambling.
#include "richtext/model/startup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "richtext/layout/environment.h"
#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/textblock.h"

using namespace richtext;

// No case here starts the model itself, so it must already be running when the test bodies begin.
// The values checked are shared by the whole process, which is why a case that changes one has to
// put it back.
TEST(ModelStartup, ProcessWideValuesExist) {
    ASSERT_TRUE(RichTextModelStarted());
    EXPECT_NE(GlobalEnviroment(), nullptr);
    ASSERT_EQ(DefaultBlockClass(), &TLXORTFDataBlock::BlockClass());
    {
        richtext::testing::TTestDocument doc;  // made with the default block class
        EXPECT_EQ(&doc.ItemClass(), DefaultBlockClass());
    }
    EXPECT_EQ(EntityLookupHook()("lt"), 60);
    EXPECT_EQ(ScreenResolution(), 96);
    EXPECT_EQ(LXONumberFormat().DecimalSeparator, '.');
    const std::string& key = ClipboardKey();
    ASSERT_EQ(key.size(), 20u);
    // The key's characters run from 'A' (65) to '`' (96), a span of 32 codes.
    for (char c : key) {
        EXPECT_GE(c, 'A');
        EXPECT_LE(c, '`');
    }
    EXPECT_TRUE(IsBase64Char('+'));
    EXPECT_EQ(Base64Value('/'), 63);
    // The capitals take the values 0 to 25, so 'a' comes next with 26, and '/' holds the last
    // value, 63. '=' is padding and has no value.
    EXPECT_EQ(Base64Value('a'), 26);
    EXPECT_FALSE(IsBase64Char('='));
}

TEST(ModelStartup, CountedCallsRunOnce) {
    TLettrixBasicEnviroment* env = GlobalEnviroment();
    std::string key = ClipboardKey();
    // The model is already started, so this call only raises a count and the shutdown below lowers
    // it again. Without the count, that shutdown would destroy the environment that later cases
    // use.
    StartupRichTextModel();
    EXPECT_EQ(GlobalEnviroment(), env);
    EXPECT_EQ(ClipboardKey(), key);
    ShutdownRichTextModel();
    EXPECT_TRUE(RichTextModelStarted());
    EXPECT_EQ(GlobalEnviroment(), env);
}

TEST(ModelStartup, WordDelimiters) {
    struct Case {
        uint8_t c;
        bool delimiter;
    };
    const Case cases[] = {{'0', false}, {'9', false}, {'_', true},  {' ', true},
                          {'@', true},  {'A', false}, {'^', false}, {'~', true},
                          {160, true},  {171, true},  {200, false}, {131, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(IsWordDelimiterCode(c.c), c.delimiter);
    }
}

TEST(ModelStartup, SecurityModesFollowGlobalSetUnlessTheEditorOptsOut) {
    // The editor's own set is ignored while the global set applies. Paste therefore stays allowed
    // until lxoSecDontUseGlobalSettings is included, and from then on the global ban on the print
    // dialog no longer counts.
    TLXOSecurityModes editor{TLXOSecurityMode::lxoSecDontAllowPaste};
    EXPECT_FALSE(HasSecurityMode(editor, TLXOSecurityMode::lxoSecDontAllowPaste));
    GlobalSecurityModes().Include(TLXOSecurityMode::lxoSecNoPrintDialog);
    EXPECT_TRUE(HasSecurityMode(editor, TLXOSecurityMode::lxoSecNoPrintDialog));
    editor.Include(TLXOSecurityMode::lxoSecDontUseGlobalSettings);
    EXPECT_TRUE(HasSecurityMode(editor, TLXOSecurityMode::lxoSecDontAllowPaste));
    EXPECT_FALSE(HasSecurityMode(editor, TLXOSecurityMode::lxoSecNoPrintDialog));
    EXPECT_FALSE(HasSecurityMode(editor, static_cast<TLXOSecurityMode>(8)));
    // The global set outlives this case, so the mode included above would otherwise leak into
    // later tests.
    GlobalSecurityModes().Clear();
}

TEST(ModelStartup, ClipboardScramblingRoundTrips) {
    uint8_t data[64];
    // The product wraps at 256, so index 37 gives 259 - 256 = 3. As 7 is odd, the 64 bytes all
    // differ.
    for (int i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i * 7);
    uint8_t copy[64];
    std::memcpy(copy, data, sizeof data);
    EXPECT_TRUE(RC4Crypt(data, 64));
    EXPECT_NE(std::memcmp(data, copy, sizeof data), 0);
    // RC4 combines the data with a key stream by exclusive or, so a second run restores the bytes,
    // provided that both runs start the stream afresh.
    EXPECT_TRUE(RC4Crypt(data, 64));
    EXPECT_EQ(std::memcmp(data, copy, sizeof data), 0);
    // A length of zero is refused, and the buffer stays as it was.
    EXPECT_FALSE(RC4Crypt(data, 0));
    EXPECT_EQ(std::memcmp(data, copy, sizeof data), 0);
}
