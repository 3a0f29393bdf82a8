// The object environment: pair searches around a place, resizing, moving
// and placing with undo, inserting objects at the caret.
#include "richtext/model/objenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/model/attrinterfaces.h"
#include "richtext/model/object.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/undo.h"
#include "tests/support/richtext_test_objects.h"

namespace richtext {
namespace objenv_test {
namespace {

using K = TLXOTextObjType;
using M = TLXOTextObjMode;
using testing::TEditFixture;
using testing::TTestObject;
using testing::TTestPicture;

// The filter handed to the pair searches below. It names the type being looked for, but objects of
// other types can still affect a search: in the first test a closing bookmark ends a search for
// links.
const TLXOTextObjTypes kLinks{K::lxoobjHyperlink};

// The search runs backwards from the place given, and paragraph and place are passed by reference
// as both input and result. Each case therefore has to set par and pos again, since a failed
// search leaves them at null and 0.
TEST(ObjectEnvPairs, AClosingObjectMetFirstEndsTheSearch) {
    TEditFixture fx;
    // "a<link b[bm c]bm d>e": after the closing bookmark, inside the link.
    TParagraph* p = fx.Add(u"abcde");
    // Each insertion shifts what follows by one, so the later indexes count the objects already
    // placed. The finished places are a0 <1 b2 [3 c4 ]5 d6 >7 e8. The fourth argument makes the
    // closing half of a pair.
    TLXOTextObj* link = p->InsertNewObject(1, K::lxoobjHyperlink, 0, false, true);  // a<b
    p->InsertNewObject(3, K::lxoobjBookmark, 0, false, true);                       // a<b[c
    p->InsertNewObject(5, K::lxoobjBookmark, 0, true, true);                        // a<b[c]d
    p->InsertNewObject(7, K::lxoobjHyperlink, 0, true, true);                       // ...d>e
    TLXOObjectEnv& env = *fx.doc.ObjectEnv();
    TParagraph* par = p;
    // Place 6 holds d. Going back from it, the closing bookmark at 5 is met before the link's
    // opening object at 1, so nothing is found although d lies inside the link.
    int32_t pos = 6;  // just after the closing bookmark
    EXPECT_EQ(env.FindPairAt(kLinks, par, pos), nullptr);
    EXPECT_EQ(par, nullptr);
    EXPECT_EQ(pos, 0);
    par = p;
    // From 3 the search passes only b at 2 before it reaches the opening link at 1. The bookmark
    // standing at 3 itself does not count, just as the link does not count when the search starts
    // at 1.
    pos = 3;  // before the opening bookmark, inside the link
    EXPECT_EQ(env.FindPairAt(kLinks, par, pos), link);
    EXPECT_EQ(par, p);
    EXPECT_EQ(pos, 1);
    par = p;
    pos = 1;  // the link's own place: nothing before it opens
    EXPECT_EQ(env.FindPairAt(kLinks, par, pos), nullptr);
}

// FindPairRange widens a range to the pair around it and writes the new ends back through all four
// arguments. The pair may span paragraphs: here it opens in one and closes in the next.
TEST(ObjectEnvPairs, RangeEndsAtTheClosingObjectWithTheTagOrTheBlockEnd) {
    TEditFixture fx;
    TParagraph* a = fx.Add(u"abc");
    TParagraph* b = fx.Add(u"def");
    TLXOTextObj* open = a->InsertNewObject(1, K::lxoobjHyperlink, 0, false, true);  // a<bc
    TLXOTextObj* close = b->InsertNewObject(2, K::lxoobjHyperlink, 0, true, true);  // de>f
    open->Tag = 5;
    close->Tag = 5;
    TLXOObjectEnv& env = *fx.doc.ObjectEnv();
    TParagraph* sp = a;
    // The range starts at b, just after the opening object at 1, and ends at e in the second
    // paragraph, just before the closing object at 2. Success moves each end outwards by one, to 1
    // and 2.
    int32_t s = 2;
    TParagraph* ep = b;
    int32_t e = 1;
    EXPECT_EQ(env.FindPairRange(kLinks, sp, s, ep, e), open);
    EXPECT_EQ(sp, a);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(ep, b);
    EXPECT_EQ(e, 2);
    // Another tag on the closing object: the range runs to the block end.
    close->Tag = 6;
    sp = a;
    s = 2;
    ep = b;
    e = 1;
    EXPECT_EQ(env.FindPairRange(kLinks, sp, s, ep, e), open);
    EXPECT_EQ(ep, b);
    EXPECT_EQ(e, b->Count());
    // A range that cannot grow at its end fails.
    sp = a;
    // The second paragraph holds four places, d e > f, so this end is 3, already past the closing
    // object at 2. The start could still grow to 1, but the whole search fails and returns null.
    s = 2;
    ep = b;
    e = b->Count() - 1;
    EXPECT_EQ(env.FindPairRange(kLinks, sp, s, ep, e), nullptr);
}

// With equal tags only the nesting tells the pairs apart. The places are [0 [1 a2 ]3 b4 ]5 c6, so
// the outer pair is 0 and 5 and the inner one 1 and 3.
TEST(ObjectEnvPairs, PartnersByDepthAndByTag) {
    TEditFixture fx;
    TParagraph* p = fx.Add(u"abc");
    // [ [ a ] b ] c  (bookmarks, tag 0)
    p->InsertNewObject(0, K::lxoobjBookmark, 0, false, true);
    p->InsertNewObject(1, K::lxoobjBookmark, 0, false, true);
    p->InsertNewObject(3, K::lxoobjBookmark, 0, true, true);
    p->InsertNewObject(5, K::lxoobjBookmark, 0, true, true);
    TLXOObjectEnv& env = *fx.doc.ObjectEnv();
    struct Case {
        int32_t from;
        bool found;
        int32_t to;
    };
    // Every pair is tried from both halves, so the search must work forwards from an opening
    // object and backwards from a closing one. Place 2 holds a letter: the call reports false and
    // leaves the place as it was.
    const Case kCases[] = {{0, true, 5}, {1, true, 3}, {3, true, 1}, {5, true, 0}, {2, false, 2}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.from);
        TParagraph* par = p;
        int32_t pos = c.from;
        EXPECT_EQ(env.FindPartner(par, pos), c.found);
        EXPECT_EQ(pos, c.to);
    }
}

TEST(ObjectEnvSizes, ResizeIsOneUndoStepAndTheObjectMayAdjust) {
    TEditFixture fx;
    TParagraph* p = fx.Add(u"ab");
    TLXOTextObj* obj = p->InsertNewObject(1, K::lxoobjCustom, 0, false, false);
    obj->SetObject(new TTestPicture(&fx.doc));
    obj->Width = 1000;
    obj->Height = 500;
    TLXOObjectEnv& env = *fx.doc.ObjectEnv();
    fx.doc.StartNewUndoStep();
    // The size asked for is a wish that the held picture may cut down. The result fits a scaling
    // by 3000/6000, which turns the height of 1000 into 500, so the stored size has to be read
    // back from the object after the call.
    env.ResizeObject(obj, 6000, 1000);  // the picture keeps within 3000 wide
    EXPECT_EQ(obj->Width, 3000);
    EXPECT_EQ(obj->Height, 500);
    ASSERT_TRUE(fx.doc.GetUndoStack()->CanUndo());
    // One Undo must bring back both width and height, and the text object must still be the same
    // instance in the same place, because the checks go on using obj.
    fx.doc.Undo();
    EXPECT_EQ(p->ObjectAt(1), obj);
    EXPECT_EQ(obj->Width, 1000);
    EXPECT_EQ(obj->Height, 500);
    fx.doc.Redo();
    EXPECT_EQ(obj->Width, 3000);
    EXPECT_EQ(obj->Height, 500);
    // The same size records nothing.
    const int32_t records = fx.doc.GetUndoStack()->UndoCount();
    // This asks for the size the object already has after the redo, so the count of undo records
    // must not change.
    env.ResizeObject(obj, 3000, 500);
    EXPECT_EQ(fx.doc.GetUndoStack()->UndoCount(), records);
}

TEST(ObjectEnvSizes, ClearingFreesUndoRecordsBeforeTheObjectsTheyName) {
    // The deleted paragraph lives on in the undo record with its picture;
    // clearing the document must not free the picture first.
    TEditFixture fx;
    TParagraph* a = fx.Add(u"ab");
    TParagraph* b = fx.Add(u"cd");
    TLXOTextObj* obj = b->InsertNewObject(1, K::lxoobjCustom, 0, false, false);
    obj->SetObject(new TTestPicture(&fx.doc));
    fx.doc.StartNewUndoStep();
    // The deletion runs from place 1 of the first paragraph to the end of the second, so the
    // object goes with the text. The ASSERT after it makes sure a record exists, without which
    // Clear would have nothing to prove.
    ASSERT_TRUE(fx.cursor.DeleteText(a, 1, false, true, b->Count(), b));
    ASSERT_TRUE(fx.doc.GetUndoStack()->CanUndo());
    fx.doc.Clear(true, true, false);
    EXPECT_FALSE(fx.doc.GetUndoStack()->CanUndo());
}

TEST(ObjectEnvSizes, UndoOfATextObjectRecordReadsItsTextFormBack) {
    TEditFixture fx;
    TParagraph* p = fx.Add(u"ab");
    TLXOTextObj* obj = p->InsertNewObject(1, K::lxoobjHyperlink, 0, false, true);
    obj->Name = "before";
    obj->Source = "one";
    fx.doc.StartNewUndoStep();
    // The record has to be made before the fields change, as it holds the object's text form at
    // this moment. Class is still unset here, which is why the recorded text does not name it and
    // Undo leaves the later value alone.
    fx.doc.AddUndo(p, kUndoKindTextObject, 0, obj, false);
    obj->Name = "after";
    obj->Source = "two";
    obj->Class = "cls";
    fx.doc.Undo();
    EXPECT_EQ(obj->Name, "before");
    EXPECT_EQ(obj->Source, "one");
    EXPECT_EQ(obj->Class, "cls");  // not named in the recorded text: kept
    // Redo can bring back the later values only because Undo kept the state it replaced.
    fx.doc.Redo();
    EXPECT_EQ(obj->Name, "after");
    EXPECT_EQ(obj->Source, "two");
    // An object that is not in the paragraph makes no record.
    TLXOTextObj loose;
    const int32_t records = fx.doc.GetUndoStack()->UndoCount();
    fx.doc.AddUndo(p, kUndoKindTextObject, 0, &loose, false);
    EXPECT_EQ(fx.doc.GetUndoStack()->UndoCount(), records);
}

TEST(ObjectEnvMoves, MoveToAnotherParagraphKeepsCharacterAndUndoes) {
    TEditFixture fx;
    TParagraph* a = fx.Add(u"ab");
    TParagraph* b = fx.Add(u"cd");
    TLXOTextObj* obj = a->InsertNewObject(1, K::lxoobjImage, 0, false, false);
    obj->Name = "pic";
    TLXOObjectEnv& env = *fx.doc.ObjectEnv();
    fx.doc.StartNewUndoStep();
    // Place 2 is the end of "cd", so moving there appends. The same text object changes paragraph:
    // the pointer stays valid and its Paragraph() follows.
    EXPECT_TRUE(env.MoveObject(obj, b, 2));
    EXPECT_EQ(a->GetPlainText(), u"ab");
    EXPECT_EQ(b->ObjectAt(2), obj);
    EXPECT_EQ(obj->Paragraph(), b);
    EXPECT_EQ(b->Count(), 3);
    fx.doc.Undo();
    EXPECT_EQ(a->Count(), 3);
    ASSERT_NE(a->ObjectAt(1), nullptr);
    // After Undo the object is looked up again and known by its name, so the test does not depend
    // on getting the same instance back.
    EXPECT_EQ(a->ObjectAt(1)->Name, "pic");
    EXPECT_EQ(b->GetPlainText(), u"cd");
}

TEST(ObjectEnvMoves, MoveWithinTheParagraph) {
    TEditFixture fx;
    TParagraph* a = fx.Add(u"abcd");
    TLXOTextObj* obj = a->InsertNewObject(0, K::lxoobjImage, 0, false, false);
    // The object leaves place 0 before or while it takes its new one, which shifts the letters.
    // The test fixes only that it is no longer at the start and that the count stays at five, four
    // letters and one object.
    EXPECT_TRUE(fx.doc.ObjectEnv()->MoveObject(obj, a, 3));
    EXPECT_EQ(a->ObjectAt(0), nullptr);
    EXPECT_EQ(obj->Paragraph(), a);
    EXPECT_GT(obj->GetCharPos(), 0);
    EXPECT_EQ(a->Count(), 5);
}

TEST(ObjectEnvMoves, PlaceConvertsFromTheReferenceResolution) {
    TEditFixture fx;
    TParagraph* a = fx.Add(u"ab");
    TParagraph* b = fx.Add(u"cd");
    TLXOTextObj* obj = a->InsertNewObject(1, K::lxoobjImage, 0, false, false);
    fx.doc.StartNewUndoStep();
    // The last two arguments are the vertical distance and then the horizontal one: 48 ends up in
    // RelY and 96 in RelX. The 3 is the wrap. The object goes to the start of the target
    // paragraph.
    ASSERT_TRUE(fx.doc.ObjectEnv()->PlaceObject(obj, b, 3, 48, 96));
    const int32_t r = fx.props.ResolutionX();
    EXPECT_EQ(obj->Paragraph(), b);
    EXPECT_EQ(obj->GetCharPos(), 0);
    // Pixels become twentieths of a point, 1440 to the inch. At a resolution of 96, for example,
    // 96 pixels would give 1440. Each axis uses its own resolution.
    EXPECT_EQ(obj->RelX, 96 * 1440 / r);
    EXPECT_EQ(obj->RelY, 48 * 1440 / fx.props.ResolutionY());
    EXPECT_EQ(obj->Wrap, 3);
    // Undo restores both paragraphs from their copies.
    fx.doc.Undo();
    ASSERT_EQ(a->Count(), 3);
    ASSERT_NE(a->ObjectAt(1), nullptr);
    // The restored object is fetched from the paragraph again, not read through obj, since the
    // paragraphs come back from copies. Its offset is 0, as before the placing.
    EXPECT_EQ(a->ObjectAt(1)->RelX, 0);
    EXPECT_EQ(b->GetPlainText(), u"cd");
}

TEST(ObjectEnvInsert, ByClassName) {
    TEditFixture fx;
    fx.env.RegisterObjectClasses({&TTestObject::Class(), &TTestPicture::Class()});
    TParagraph* p = fx.Add(u"abc");
    fx.Caret(p, 1);
    TLXOObjectEnv& env = *fx.doc.ObjectEnv();

    // The arguments after the name are width, place, paragraph, pair half and height. A null
    // paragraph means the caret, so the place of 0 is not used and the line lands at 1. The height
    // of -1 is stored as 0.
    TLXOTextObj* line = env.InsertObjectByClass("TLXOOHorzLine", 500, 0, nullptr, 0, -1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Type, K::lxoobjHorizontalLine);
    EXPECT_EQ(line->Width, 500);
    EXPECT_EQ(line->Height, 0);
    EXPECT_EQ(line->GetCharPos(), 1);
    EXPECT_EQ(fx.cursor.CaretPos, 2);

    // A pair half of 1 makes an opening object and 2 a closing one, seen in the mode values 3 and
    // 5. An empty class name gives a custom object.
    TLXOTextObj* opening = env.InsertObjectByClass("", 0, 0, p, 1, 0);
    ASSERT_NE(opening, nullptr);
    EXPECT_EQ(opening->Type, K::lxoobjCustom);
    EXPECT_EQ(ModeToTextValue(opening->Mode), 3);
    EXPECT_EQ(opening->GetCharPos(), 0);
    // Place 99 is beyond the text and is brought back to the end. The paragraph then has six
    // places, and the closing object is at 5.
    TLXOTextObj* closing = env.InsertObjectByClass("TLXOTextObj", 0, 99, p, 2, 0);
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(ModeToTextValue(closing->Mode), 5);
    EXPECT_EQ(closing->GetCharPos(), p->Count() - 1);

    const int32_t count = p->Count();
    // A name for which no object can be made must return null and leave the paragraph untouched,
    // so no empty text object stays behind.
    EXPECT_EQ(env.InsertObjectByClass("GIF", 10, 0, p, 0, 10), nullptr);
    EXPECT_EQ(p->Count(), count);

    // The picture limits 6000 by 2000 to 3000 by 1000, and both the text object and the picture
    // must end up with the limited size. It is the first entry in the document's object list, as
    // the line and the pair added none.
    TLXOTextObj* image = env.InsertObjectByClass("PNG", 6000, 1, p, 0, 2000);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Type, K::lxoobjImage);
    EXPECT_EQ(image->Width, 3000);
    EXPECT_EQ(image->Height, 1000);
    auto* picture = dynamic_cast<TTestPicture*>(image->Object);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->WidthTW, 3000);
    EXPECT_EQ(picture->ParamWidth, 3000);
    EXPECT_EQ(picture->ParamHeight, 1000);
    EXPECT_EQ(picture->CreatedForName, "PNG");
    EXPECT_EQ(fx.doc.Objects()->IndexOf(picture), 0);
}

TEST(ObjectEnvInsert, TextObjectAtTheCaretTakesTheWritingAttributes) {
    TEditFixture fx;
    TParagraph* p = fx.Add(u"abc");
    fx.Caret(p, 2);
    TLXOTextObj* obj =
        fx.doc.ObjectEnv()->InsertTextObjectAtCursor(K::lxoobjHorizontalLine, false, false);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetCharPos(), 2);
    EXPECT_EQ(fx.cursor.CaretPos, 3);
    // The mask takes the remove flag out of the character's attribute word, leaving the index to
    // compare with that of the writing attributes.
    EXPECT_EQ(p->Words()[2] & ~kAttrWordRemove, fx.doc.WritingAttributes()->GetCharAttrIndex());
    TLXOTextObj* end = fx.doc.ObjectEnv()->InsertTextObjectAtCursor(K::lxoobjBookmark, true, true);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(ModeToTextValue(end->Mode), 5);
}

TEST(ObjectEnvInsert, PositionedObjectIsAnAnchoredImage) {
    TEditFixture fx;
    TParagraph* p = fx.Add(u"abc");
    fx.Caret(p, 3);
    auto* picture = new TTestPicture(&fx.doc);
    picture->WidthTW = 720;
    picture->HeightTW = 360;
    picture->ObjName = "chart";
    picture->StreamName = "chart.png";
    // Codes sent while the fixture was set up are dropped, so the check below sees just those of
    // the insertion.
    fx.engine.Codes.clear();
    TLXOTextObj* obj = fx.doc.ObjectEnv()->InsertPositionedObject(picture);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->WriteText(false),
              "Type:12;Mode:8;Name:\"chart\";Source:[[chart.png]];Width:720;Height:360;Wrap:4;"
              "Object:0;");
    EXPECT_EQ(obj->Object, picture);
    EXPECT_EQ(fx.cursor.CaretPos, 4);
    // This must be an ASSERT: with fewer than three codes, end() - 3 would point before the start
    // of the vector.
    ASSERT_GE(fx.engine.Codes.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(fx.engine.Codes.end() - 3, fx.engine.Codes.end()),
              (std::vector<int32_t>{1006, 1000, 1007}));
    // A fixture without a paragraph has no place to insert at, and the call answers with null.
    TEditFixture none;
    EXPECT_EQ(none.doc.ObjectEnv()->InsertPositionedObject(new TTestPicture(&none.doc)), nullptr);
}

}  // namespace
}  // namespace objenv_test
}  // namespace richtext

namespace richtext {
namespace objenv_test {
namespace {

TEST(ObjectEnvInsert, GraphicTakesTheEnvironmentSettingsAndTheObjectSize) {
    testing::TEditFixture fx;
    TParagraph* p = fx.Add(u"ab");
    fx.Caret(p, 1);
    TLXOObjectEnv& env = *fx.doc.ObjectEnv();
    env.Wrap = 2;
    env.PositionMode = 2;
    env.RelX = 30;
    env.RelY = 40;
    auto* picture = new testing::TTestPicture(&fx.doc);
    picture->WidthTW = 500;
    picture->HeightTW = 400;
    // A width of 0 means the picture's own, here 500, while the given height of 300 wins over the
    // picture's 400. Wrap and offsets come from the environment fields set above, so these must be
    // set before the call.
    TLXOTextObj* obj = env.InsertGraphic(picture, 0, 300, "a.png", "A");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->WriteText(false),
              "Type:12;Mode:16;Name:\"A\";Source:[[a.png]];Width:500;Height:300;RelX:30;RelY:40;"
              "Wrap:2;Object:0;");
    EXPECT_EQ(obj->GetCharPos(), 1);
    EXPECT_EQ(fx.cursor.CaretPos, 2);
    testing::TEditFixture none;
    EXPECT_EQ(
        none.doc.ObjectEnv()->InsertGraphic(new testing::TTestPicture(&none.doc), 1, 1, "", ""),
        nullptr);
}

TEST(ObjectEnvInsert, GraphicReplacingASelectedPictureKeepsItsWidthAndLook) {
    struct Case {
        int32_t oldWidth, oldHeight, newWidth, newHeight, width, height;
    };
    // The first case keeps the width of 1000 and takes the height as 400 * 1000 / 500 = 800. If
    // either the old or the new width is 0 there is no ratio to work with, and the old size stays.
    const Case kCases[] = {
        {1000, 700, 500, 400, 1000, 800},  // the new picture's aspect at the old width
        {1000, 700, 0, 400, 1000, 700},    // no new width: the old size
        {0, 700, 500, 400, 0, 700},
        {3, 9, 2, 3, 3, 4},  // 3 / (2/3) = 4.5: the half goes to the even neighbour
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.oldWidth * 10000 + c.newWidth);
        testing::TEditFixture fx;
        TParagraph* p = fx.Add(u"ab");
        TLXOTextObj* old = p->InsertNewObject(1, K::lxoobjImage, 0, false, false);
        old->Width = c.oldWidth;
        old->Height = c.oldHeight;
        old->Mode = {M::lxomAnchorPar, M::lxomKeepAspect};
        old->Frame = 3;
        old->Wrap = 6;
        old->RelX = 11;
        old->RelY = 12;
        fx.Caret(p, 1);
        ASSERT_TRUE(fx.cursor.SelectToObject(old, false));
        fx.cursor.SelectObject(old);
        // The replacement depends on the old picture being the selected object, so this is checked
        // before inserting. Otherwise the call would insert a further picture and the checks below
        // would test another path.
        ASSERT_EQ(fx.cursor.GetSelectedObject(), old);
        auto* picture = new testing::TTestPicture(&fx.doc);
        picture->WidthTW = c.newWidth;
        TLXOTextObj* obj =
            fx.doc.ObjectEnv()->InsertGraphic(picture, c.newWidth, c.newHeight, "", "");
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->Width, c.width);
        EXPECT_EQ(obj->Height, c.height);
        // Mode, frame, wrap and offsets come from the replaced object, not from the environment's
        // settings as in the test above.
        EXPECT_EQ(obj->Mode, (TLXOTextObjModes{M::lxomAnchorPar, M::lxomKeepAspect}));
        EXPECT_EQ(obj->Frame, 3);
        EXPECT_EQ(obj->Wrap, 6);
        EXPECT_EQ(obj->RelX, 11);
        EXPECT_EQ(obj->RelY, 12);
        // Two letters and one object: the new picture took the old one's place and was not added
        // beside it.
        EXPECT_EQ(p->Count(), 3);
    }
}

}  // namespace
}  // namespace objenv_test
}  // namespace richtext
