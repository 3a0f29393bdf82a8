// The help database's rules: layer codes and captions, the rights of each
// edit level, quoting and the book filter.
#include "help/helpdatabase.h"

#include <gtest/gtest.h>

#include <string>

namespace help {
namespace helpdatabase_test {
namespace {

// The personal layer has no fixed code: its code is the user name passed in, so reading a code
// back needs the same name. Numbers that are no layer give empty texts.
TEST(Layers, CodesCaptionsAndTheirReadingBack) {
    struct Case {
        int32_t Layer;
        const char* Code;
        const char* Caption;
    };
    const Case kCases[] = {{LAYER_DEVELOPER, "!", "Developer"},
                           {LAYER_COMPANY, "&", "Company"},
                           {LAYER_PERSONAL, "alice", "Personal"},
                           {0, "", ""},
                           {4, "", ""}};
    for (const Case& C : kCases) {
        // The trace names the failing row, since a failed EXPECT lets the loop run on.
        SCOPED_TRACE(C.Layer);
        EXPECT_EQ(LayerCode(C.Layer, "alice"), C.Code);
        EXPECT_EQ(LayerCaption(C.Layer), C.Caption);
    }
    EXPECT_EQ(LayerOfCode("!", "alice"), LAYER_DEVELOPER);
    EXPECT_EQ(LayerOfCode("&", "alice"), LAYER_COMPANY);
    EXPECT_EQ(LayerOfCode("ALICE", "alice"), LAYER_PERSONAL) << "located without regard to case";
    EXPECT_EQ(LayerOfCode("bob", "alice"), 0) << "another user's layer is none of the three";
    // An empty code reads back as 0, so 0 makes the round trip but 4, whose code is also empty,
    // does not.
    EXPECT_EQ(LayerOfCode("", "alice"), 0);
}

TEST(EditLevels, WhatEachLevelMayDo) {
    struct Case {
        int32_t Level;
        const char* Editable;  // the layers it may edit, "123" for all
        bool Creates, Asks, Fixed;
        int32_t Merge;
    };
    // Levels outside 1 to 3 edit no layer, yet share the fixed developer entries and the merge
    // limit of 100 with levels 2 and 3.
    const Case kCases[] = {
        {1, "123", false, true, false, 0}, {2, "23", true, false, true, 100},
        {3, "3", false, false, true, 100}, {0, "", false, false, true, 100},
        {-1, "", false, false, true, 100}, {4, "", false, false, true, 100},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Level);
        std::string Editable;
        // The loop runs one past the layers at both ends, so a right wrongly given for 0 or 4 adds
        // a digit: level 2 must build exactly "23".
        for (int32_t Layer = 0; Layer <= 4; ++Layer)
            if (MayEditLayer(C.Level, Layer)) Editable += std::to_string(Layer);
        EXPECT_EQ(Editable, C.Editable);
        EXPECT_EQ(CreatesMissingEntries(C.Level), C.Creates);
        EXPECT_EQ(AsksForDeveloperEntry(C.Level), C.Asks);
        EXPECT_EQ(DeveloperEntriesFixed(C.Level), C.Fixed);
        EXPECT_EQ(MergeLimit(C.Level), C.Merge);
    }
}

TEST(BookFilter, NoOneOrSeveralBooks) {
    struct Case {
        const char* ShowBooks;
        const char* Filter;
    };
    // Spaces around each name are dropped and its case is kept. An empty list adds no book
    // condition, but a trailing comma counts as one more, empty name: "x," gives two conditions.
    const Case kCases[] = {
        {"", " WHERE (NOT _Developer)"},
        {"APP", " WHERE (NOT _Developer) OR _Book = 'APP'"},
        {"  APP ", " WHERE (NOT _Developer) OR _Book = 'APP'"},
        {"a, b", " WHERE (NOT _Developer) OR _Book = 'a' OR _Book = 'b'"},
        {" a ,b,c ", " WHERE (NOT _Developer) OR _Book = 'a' OR _Book = 'b' OR _Book = 'c'"},
        {"O'Neil", " WHERE (NOT _Developer) OR _Book = 'O''Neil'"},
        {"x,", " WHERE (NOT _Developer) OR _Book = 'x' OR _Book = ''"},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.ShowBooks);
        EXPECT_EQ(BookFilter(C.ShowBooks), C.Filter);
    }
}

TEST(Quoting, InnerQuotesAreDoubled) {
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    // Two inner quotes double to four, and the enclosing pair makes six.
    EXPECT_EQ(QuotedStr("''"), "''''''");
}

}  // namespace
}  // namespace helpdatabase_test
}  // namespace help
