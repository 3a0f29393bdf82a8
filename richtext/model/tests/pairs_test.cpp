// Pair searches of text objects: the partner of an opening or closing end
// across paragraphs, by kind and nesting or by tag.
#include <gtest/gtest.h>

#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace pairs_test {
namespace {

using K = TLXOTextObjType;

TEST(TextObjPairs, NestedPairsOfOneKindMatchAcrossParagraphs) {
    testing::TEditFixture fx;
    TParagraph* a = fx.Add(u"abc");
    TParagraph* b = fx.Add(u"");
    TParagraph* c = fx.Add(u"de");
    // a: [ a < b [ c     c: d ] > e ]   ("<" ">" are hyperlinks)
    TLXOTextObj* outer = a->InsertNewObject(0, K::lxoobjMergeField, 0, false, true);
    TLXOTextObj* link = a->InsertNewObject(2, K::lxoobjHyperlink, 0, false, true);
    TLXOTextObj* inner = a->InsertNewObject(4, K::lxoobjMergeField, 0, false, true);
    TLXOTextObj* innerEnd = c->InsertNewObject(1, K::lxoobjMergeField, 0, true, true);
    TLXOTextObj* linkEnd = c->InsertNewObject(2, K::lxoobjHyperlink, 0, true, true);
    TLXOTextObj* outerEnd = c->InsertNewObject(c->Count(), K::lxoobjMergeField, 0, true, true);
    (void)b;
    EXPECT_EQ(outer->FindClosing(), outerEnd);
    EXPECT_EQ(inner->FindClosing(), innerEnd);
    EXPECT_EQ(link->FindClosing(), linkEnd);
    EXPECT_EQ(outerEnd->FindOpening(), outer);
    EXPECT_EQ(innerEnd->FindOpening(), inner);
    EXPECT_EQ(linkEnd->FindOpening(), link);
    // Only the matching end looks: a closing end has no closing partner.
    EXPECT_EQ(outerEnd->FindClosing(), nullptr);
    EXPECT_EQ(outer->FindOpening(), nullptr);
    TParagraph* par = a;
    int32_t pos = 5;  // from a given place after the inner opening object
    ASSERT_TRUE(inner->FindClosingPos(par, pos));
    EXPECT_EQ(par, c);
    EXPECT_EQ(pos, 1);
}

TEST(TextObjPairs, TaggedObjectsMatchTheFirstOtherObjectWithTheTag) {
    testing::TEditFixture fx;
    TParagraph* a = fx.Add(u"abcd");
    TLXOTextObj* first = a->InsertNewObject(0, K::lxoobjBookmark, 0, false, true);
    TLXOTextObj* other = a->InsertNewObject(2, K::lxoobjCustom, 0, false, false);
    TLXOTextObj* last = a->InsertNewObject(4, K::lxoobjBookmark, 0, true, true);
    first->Tag = 7;
    last->Tag = 7;
    other->Tag = 8;
    EXPECT_EQ(first->FindClosing(), last);
    EXPECT_EQ(last->FindOpening(), first);
    EXPECT_EQ(other->FindClosing(), nullptr);
    TLXOTextObj loose;
    EXPECT_EQ(loose.FindClosing(), nullptr);
}

}  // namespace
}  // namespace pairs_test
}  // namespace richtext
