// The document as it stands without layout: its own cursor, its plain
// settings and the answers of a document without laid-out pages.
#include <gtest/gtest.h>

#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

using namespace richtext;

// No view is attached here, which is why the document's own cursor answers null for its engine
// while still naming the document it belongs to. Each setting is read before it is changed, so the
// second round proves the setters and not a lucky default.
TEST(DocumentDefaults, OwnsItsCursorAndStartsWithPlainSettings) {
    TLXORTFProps props;
    TLXORTFDataCollection doc;
    doc.SetProps(&props);
    ASSERT_NE(doc.Cursor(), nullptr);
    EXPECT_EQ(doc.Cursor()->Document(), &doc);
    EXPECT_EQ(doc.Cursor()->GetEngine(), nullptr);
    EXPECT_FALSE(doc.IgnoreNumberingStyles());
    EXPECT_EQ(doc.CharLimit(), 0);
    EXPECT_FALSE(props.RunsWithoutCharAttrs());
    EXPECT_FALSE(doc.TypedSinceLoad);
    doc.SetIgnoreNumberingStyles(true);
    doc.SetCharLimit(72);
    props.SetRunsWithoutCharAttrs(true);
    EXPECT_TRUE(doc.IgnoreNumberingStyles());
    EXPECT_EQ(doc.CharLimit(), 72);
    EXPECT_TRUE(props.RunsWithoutCharAttrs());
    doc.SetProps(nullptr);
}

TEST(DocumentDefaults, AnswersAsADocumentWithoutLaidOutPages) {
    TLXORTFProps props;
    TLXORTFDataCollection doc;
    doc.SetProps(&props);
    TLXORTFDataBlock* body = doc.GetOrAddBlock(TLXOPagePropertyKind::lxoIsBody,
                                               TLXOPagePropertyRange::lxoraOnAllPages, "");
    // Nothing was appended to the body, yet a paragraph comes back that the test can use below.
    TParagraph* par = body->GetFirstPar();
    EXPECT_EQ(doc.BlockPageCount(body), 0);
    EXPECT_FALSE(doc.PageHoldsLine(body, 0, par, 0));
    // The flag is lowered first, so that finding it raised afterwards can only be the work of the
    // call in between.
    body->NeedsLayout = false;
    doc.ReformatBlock(body);
    EXPECT_TRUE(body->NeedsLayout);
    // A paragraph asking for a new layout reaches its block.
    body->NeedsLayout = false;
    par->Reformat();
    EXPECT_TRUE(body->NeedsLayout);
    EXPECT_TRUE(par->HasState(kParChanged));
    // A null block has to be tolerated; no expectation follows, the test just has to get past the
    // call.
    doc.ReformatBlock(nullptr);
    doc.Clear(false, false, false);
    doc.SetProps(nullptr);
}

// Deleting the paragraph that holds the caret has to null CaretPar, or the cursor would keep a
// pointer to a deleted paragraph. The caret is not moved to the remaining paragraph.
TEST(DocumentDefaults, TheCursorFollowsTheCaretThroughParagraphsThatGo) {
    TLXORTFProps props;
    TLXORTFDataCollection doc;
    doc.SetProps(&props);
    TLXORTFDataBlock* body = doc.GetOrAddBlock(TLXOPagePropertyKind::lxoIsBody,
                                               TLXOPagePropertyRange::lxoraOnAllPages, "");
    TParagraph* first = body->GetFirstPar();
    TParagraph* second = body->AppendParagraph(nullptr);
    doc.Cursor()->SetBlock(body);
    doc.Cursor()->CaretPar = second;
    second->DeletePar();
    EXPECT_EQ(doc.Cursor()->CaretPar, nullptr);
    EXPECT_EQ(body->GetFirstPar(), first);
    doc.Clear(false, false, false);
    doc.SetProps(nullptr);
}
