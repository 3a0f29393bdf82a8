// Engine exceptions: the message prefix rule, positions, wrapping, the silent
// abort and the table of codes and messages.
#include "dbengine/foundation/exceptions.h"

#include <gtest/gtest.h>

#include <set>

#include "dbengine/foundation/strutils.h"

namespace dbengine {
namespace exceptions_test {
namespace {

TEST(EngineExceptions, PrefixOnlyForCodesOneToNineThousandNineHundredNinetyNine) {
    struct Case {
        int32_t code;
        const char* msg;
        const char* shown;
    };
    // The prefix belongs to codes 1 to 9999, and both ends are tried along with their neighbours 0
    // and 10000. An empty message keeps the space after the number, so code 5 shows as "Brevantix
    // Error #5 ".
    const Case kCases[] = {
        {1, "x", "Brevantix Error #1 x"},
        {9999, "x", "Brevantix Error #9999 x"},
        {1011, "An error occurred with the value 5 (Out of range)",
         "Brevantix Error #1011 An error occurred with the value 5 (Out of range)"},
        {5, "", "Brevantix Error #5 "},
        {0, "x", "x"},
        {-1, "x", "x"},
        {10000, "x", "x"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        const EBVXException e(c.code, c.msg);
        EXPECT_STREQ(e.what(), c.shown);
        // ErrorMsg keeps the bare message even when what() shows the prefix; wrapping an error
        // relies on this difference.
        EXPECT_EQ(e.ErrorMsg, c.msg);
        EXPECT_EQ(e.ErrorCode, c.code);
        // Without a position in the constructor, line and column are both 0.
        EXPECT_EQ(e.ErrorLine, 0);
        EXPECT_EQ(e.ErrorColumn, 0);
    }
}

TEST(EngineExceptions, PositionKeptAndMessageSameAsWithout) {
    const EBVXException plain(700, "bad");
    const EBVXException placed(700, "bad", 3, 14);
    EXPECT_EQ(placed.ErrorLine, 3);
    EXPECT_EQ(placed.ErrorColumn, 14);
    // The position goes into the fields alone: neither 3 nor 14 shows up in the text.
    EXPECT_STREQ(placed.what(), plain.what());
}

TEST(EngineExceptions, MessageNotRebuiltWhenFieldsChange) {
    EBVXException e(401, "gone");
    // Code 0 would take no prefix, so a text composed on demand would now read "other". The old
    // text shows that it is composed once, in the constructor.
    e.ErrorCode = 0;
    e.ErrorMsg = "other";
    EXPECT_STREQ(e.what(), "Brevantix Error #401 gone");
}

TEST(EngineExceptions, WrappingKeepsOnePrefix) {
    try {
        try {
            // The three texts fill the %s places of the template in order: "value", then "'abc'",
            // then the reason in the brackets.
            RaiseError(TBVXErrorMessage::ValueError, {"value", "'abc'", "Invalid integer"});
        } catch (const EBVXException& inner) {
            EXPECT_STREQ(
                inner.what(),
                "Brevantix Error #1011 An error occurred with the value 'abc' (Invalid integer)");
            // The wrapper passes on the inner ErrorMsg, not what(). The constructor adds the
            // prefix again for code 1011, so wrapping what() would show "Brevantix Error #1011"
            // twice.
            throw EBVXException(inner.ErrorCode,
                                FormatText("An error occurred with the statement at line %s and "
                                           "column %s (%s)",
                                           {"1", "8", inner.ErrorMsg}));
        }
        // Reached when neither throw happened; FAIL returns from the test.
        FAIL() << "nothing raised";
    } catch (const EBVXException& outer) {
        const std::string shown = outer.what();
        EXPECT_EQ(outer.ErrorCode, 1011);
        EXPECT_EQ(shown.find("Brevantix Error #"), 0u);
        // The search starts at 1 to step over the prefix just found at 0, so a hit here would be a
        // second one.
        EXPECT_EQ(shown.find("Brevantix Error #", 1), std::string::npos);
        EXPECT_EQ(outer.ErrorMsg.find("Brevantix"), std::string::npos);
    }
}

TEST(EngineExceptions, RaiseAbortIsNotAnEngineError) {
    try {
        RaiseAbort("Invalid backup file");
        FAIL() << "nothing raised";
    } catch (const EBVXException&) {
        // This handler stands first on purpose: if the abort class derived from EBVXException, it
        // would be caught here and fail the test.
        FAIL() << "raised as an engine error";
    } catch (const EBVXAbortException& e) {
        EXPECT_STREQ(e.what(), "Invalid backup file");
    }
}

TEST(EngineExceptions, RaiseWithPositionFillsTemplate) {
    try {
        // The position is given twice, as numbers for the fields and as texts for the template.
        // Nothing in this call ties the two together, so a caller must keep them equal.
        RaiseErrorWithPosition(TBVXErrorMessage::CompileError, 2, 7,
                               {"expression", "2", "7", "Expected FROM"});
        FAIL() << "nothing raised";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 700);
        EXPECT_EQ(e.ErrorLine, 2);
        EXPECT_EQ(e.ErrorColumn, 7);
        EXPECT_EQ(e.ErrorMsg,
                  "An error was found in the expression at line 2 and column 7 (Expected FROM)");
    }
}

TEST(EngineExceptions, ClassDescriptorConstructs) {
    const auto e = EBVXException::ClassType().Create(404, "x", 1, 2);
    // Create hands the exception back without throwing it, so it can be inspected like an ordinary
    // object once the pointer is known not to be null.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ErrorCode, 404);
    EXPECT_EQ(e->ErrorLine, 1);
    EXPECT_EQ(e->ErrorColumn, 2);
    EXPECT_STREQ(e->what(), "Brevantix Error #404 x");
}

TEST(EngineErrorMessages, TableRowsMatchTheirEntriesAndFamilies) {
    const std::vector<TBVXErrorMessageInfo>& table = ErrorMessageTable();
    // The allowed hundreds; 800 is not among them. A code is reduced by integer division, so 1011
    // / 100 * 100 gives 1000. A message in a new family needs its hundred added here.
    const std::set<int32_t> families = {100, 200,  300,  400,  500,  600, 700,
                                        900, 1000, 1100, 1200, 1300, 1400};
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].Template);
        // The enum value doubles as the row index, so a new message must take the same place in
        // the enum and in the table.
        EXPECT_EQ(static_cast<size_t>(table[i].Message), i);
        // Comparing addresses shows that the lookup returns the table row itself and not a copy.
        EXPECT_EQ(&ErrorMessageInfo(table[i].Message), &table[i]);
        EXPECT_TRUE(families.count(table[i].Code / 100 * 100)) << table[i].Code;
        if (i > 0) {
            // Codes may repeat from one row to the next but must not fall.
            EXPECT_GE(table[i].Code, table[i - 1].Code);
        }
    }
    EXPECT_EQ(ErrorMessageInfo(TBVXErrorMessage::ValueError).Code, 1011);
    EXPECT_STREQ(ErrorMessageInfo(TBVXErrorMessage::ValueError).Template,
                 "An error occurred with the %s %s (%s)");
    EXPECT_EQ(ErrorMessageInfo(TBVXErrorMessage::FormatStringError).Code, 1400);
    // table.size() is one past the last valid enum value, so the lookup has to check its index and
    // throw instead of reading beyond the vector.
    EXPECT_THROW(ErrorMessageInfo(static_cast<TBVXErrorMessage>(table.size())),
                 platform::Exception);
}

}  // namespace
}  // namespace exceptions_test
}  // namespace dbengine
