// Undo: the stack's steps, groups, checkpoints, limit and lists, and the
// document's recorder, undo and redo of typed text, block and table records.
#include "richtext/model/undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/object.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_text_format.h"

namespace richtext {
namespace undo_test {
namespace {

using testing::BlockText;
using testing::TEditFixture;

// A plain record that logs its name when applied.
std::unique_ptr<TLXOUndoObject> Rec(std::vector<std::string>& log, const std::string& name,
                                    uint8_t op = kUndoOpChange) {
    // The record is handed over by unique_ptr and its handler holds log by reference but name by
    // value, so the log must still be alive whenever the stack applies the record.
    auto r = std::make_unique<TLXOUndoObject>();
    r->Operation = op;
    r->Text = name;
    r->ApplyHandler = [&log, name](TLXOUndoStack*, TLXOUndoObject*, TLXOUndoObject*& rec) {
        log.push_back(name);
        // Null in the reference parameter means this handler gives the stack no record in return,
        // so undoing such a record puts nothing of its own on the redo list.
        rec = nullptr;
    };
    return r;
}

// Pushes a, the group b and c, then d, which makes three steps out of four records, and undoes
// them one step at a time.
TEST(UndoStack, GroupsAreOneStepAndLoneRecordsOneEach) {
    TLXOUndoStack stack(nullptr);
    std::vector<std::string> log;
    stack.Push(false, Rec(log, "a"));
    stack.BeginGroup();
    stack.Push(false, Rec(log, "b"));
    stack.BeginGroup();  // nested: the same step
    stack.Push(false, Rec(log, "c"));
    // EndGroup answers whether a group is still open: true after closing the inner one, false once
    // the outer one is closed too.
    EXPECT_TRUE(stack.EndGroup());
    EXPECT_FALSE(stack.EndGroup());
    stack.Push(false, Rec(log, "d"));
    EXPECT_EQ(stack.LevelCount(), 3);
    // The stack's own Undo answers whether another step is left, not whether one was undone. Here
    // d is undone and two steps remain, so it is true; undoing a further down succeeds and still
    // gives false. The document's Undo answers differently.
    EXPECT_TRUE(stack.Undo());
    EXPECT_EQ(log, (std::vector<std::string>{"d"}));
    EXPECT_TRUE(stack.Undo());
    // Within a group the records are applied last first, so c comes before b, which lets each
    // handler find the state its record was made in.
    EXPECT_EQ(log, (std::vector<std::string>{"d", "c", "b"}));
    EXPECT_FALSE(stack.Undo());
    EXPECT_EQ(log, (std::vector<std::string>{"d", "c", "b", "a"}));
    EXPECT_FALSE(stack.Undo());
    // A null record is refused with false instead of being listed.
    EXPECT_FALSE(stack.Push(false, nullptr));
}

TEST(UndoStack, CheckpointsAreSkippedAndNotCounted) {
    TLXOUndoStack stack(nullptr);
    std::vector<std::string> log;
    stack.Push(false, Rec(log, "cp", kUndoOpCheckpoint));
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_EQ(stack.LevelCount(), 0);
    stack.Push(false, Rec(log, "a"));
    stack.Push(false, Rec(log, "cp2", kUndoOpCheckpoint));
    // The newest record is now a checkpoint, so CanUndo has to look past it to find a.
    EXPECT_TRUE(stack.CanUndo());
    EXPECT_EQ(stack.LevelCount(), 1);
    // The list is cp, a, cp2. This one call drops cp2 without applying it, applies a and stops
    // there, which leaves only cp.
    stack.Undo();
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_EQ(stack.UndoCount(), 1);  // the first checkpoint stays, never applied
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_EQ(TLXOUndoObject().GetCaption(), "Change");
    EXPECT_EQ(Rec(log, "x", kUndoOpSetPosition)->GetCaption(), "Set Position");
}

TEST(UndoStack, MaxCountKeepsTheLastWholeSteps) {
    TLXOUndoStack stack(nullptr);
    // The limit counts steps, not records: three groups of two records make six, and the oldest
    // group goes as a whole, leaving four. Cutting by records could keep half a group, and undo
    // would then restore only part of a step.
    stack.MaxCount = 2;
    std::vector<std::string> log;
    for (const char* step : {"1", "2", "3"}) {
        stack.BeginGroup();
        stack.Push(false, Rec(log, std::string(step) + "a"));
        stack.Push(false, Rec(log, std::string(step) + "b"));
        stack.EndGroup();
    }
    ASSERT_EQ(stack.UndoCount(), 4);
    EXPECT_EQ(stack.LevelCount(), 2);
    std::vector<std::string> names;
    for (int32_t i = 0; i < stack.UndoCount(); ++i) names.push_back(stack.UndoRecord(i)->Text);
    EXPECT_EQ(names, (std::vector<std::string>{"2a", "2b", "3a", "3b"}));
}

TEST(UndoStack, RedoListIsClearedByNewRecordsButNotDuringRedo) {
    TLXOUndoStack stack(nullptr);
    std::vector<std::string> log;
    stack.Push(false, Rec(log, "a"));
    // The first argument of Push chooses the list: true puts the record straight on the redo list,
    // with no undo needed first.
    stack.Push(true, Rec(log, "r1"));
    EXPECT_TRUE(stack.CanRedo());
    stack.Push(false, Rec(log, "b"));  // a new record outside redo
    EXPECT_FALSE(stack.CanRedo());
    // A record made while a redo record is applied keeps the redo list.
    stack.Push(true, Rec(log, "r2"));
    // Pushed after r2, so r3 is the newest redo record and the one Redo takes first.
    auto r3 = Rec(log, "r3");
    r3->ApplyHandler = [&](TLXOUndoStack* s, TLXOUndoObject*, TLXOUndoObject*& rec) {
        // This is the same kind of push that cleared the redo list above; only its timing, inside
        // a redo, makes the difference.
        s->Push(false, Rec(log, "made"));
        rec = nullptr;
    };
    stack.Push(true, std::move(r3));
    stack.Redo();
    // The one record left is r2. It would be gone if the push made inside the handler had cleared
    // the list as an ordinary edit does.
    EXPECT_EQ(stack.RedoCount(), 1);
    EXPECT_EQ(stack.UndoRecord(stack.UndoCount() - 1)->Text, "made");
}

TEST(UndoStack, FreeingAnUnlistedRecordIsReported) {
    TLXOUndoStack stack(nullptr);
    TLXOUndoObject stray;
    // The record names the stack as its owner but was not pushed, so it is in neither list.
    // FreeRecord must throw before it deletes anything, as this object is a local variable.
    stray.Owner = &stack;
    try {
        stack.FreeRecord(&stray);
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Error - Undostack");
    }
    // IsRedo decides which list is searched, and so which of the two messages is raised.
    stray.IsRedo = true;
    try {
        stack.FreeRecord(&stray);
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Error - Redostack");
    }
    std::vector<std::string> log;
    stack.Push(false, Rec(log, "a"));
    // For a listed record the same call takes it out of the list and raises nothing.
    stack.FreeRecord(stack.UndoRecord(0));
    EXPECT_EQ(stack.UndoCount(), 0);
}

// Locks count for one source or, with LockAll, for every source; a link calls its handlers for the
// records that carry its source.
TEST(UndoStack, LocksAndLinks) {
    TLXOUndoStack stack(nullptr);
    platform::TObject source;
    EXPECT_FALSE(stack.IsLocked(&source));
    stack.Lock(&source);
    EXPECT_TRUE(stack.IsLocked(&source));
    stack.Unlock(&source);
    stack.LockAll();
    EXPECT_TRUE(stack.IsLocked(&source));
    // The general lock is lifted before the pushes below, so that they and the undo run unlocked.
    stack.UnlockAll();
    std::vector<std::string> calls;
    TLXOUndoManagerLink* link = stack.AddLink(&source);
    link->BeforeApply = [&](TLXOUndoStack*, platform::TObject*) { calls.push_back("before"); };
    link->AfterApply = [&](TLXOUndoStack*, platform::TObject*) { calls.push_back("after"); };
    std::vector<std::string> log;
    stack.BeginGroup();
    for (const char* n : {"a", "b"}) {
        auto r = Rec(log, n);
        // The source is set before the push; it ties the record to the link added for the same
        // object.
        r->Source = &source;
        stack.Push(false, std::move(r));
    }
    stack.EndGroup();
    stack.Undo();
    // BeforeApply runs once for each of the two records, AfterApply once when the whole step is
    // done.
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "before", "after"}));
    // This record's Source is left as Rec made it, and asking for the records of the null source
    // takes it off the list. The undo above already removed a and b.
    stack.Push(false, Rec(log, "c"));
    stack.RemoveRecordsOf(nullptr);
    EXPECT_EQ(stack.UndoCount(), 0);
}

// ---- The document ----

class DocUndoTest : public ::testing::Test, public TEditFixture {};

TEST_F(DocUndoTest, TypingIsOneRecordAndOneUndo) {
    TParagraph* p = Add(u"ab");
    Caret(p, 2);
    for (char16_t c : std::u16string(u"xyz")) {
        // The text goes in at the caret and the caret is then moved by hand: x at 2, y at 3, z at
        // 4, which leaves the caret at 5. The redo at the end expects that position again.
        p->InsertText(cursor.CaretPos, std::u16string(1, c), 0);
        ++cursor.CaretPos;
    }
    EXPECT_EQ(BlockText(body), "abxyz");
    ASSERT_EQ(doc.GetUndoStack()->UndoCount(), 1);
    // The stack lists plain TLXOUndoObject records; those the document makes are of the derived
    // type, which adds the Kind.
    auto* rec = dynamic_cast<TLettrixUndoObject*>(doc.GetUndoStack()->UndoRecord(0));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Kind, kUndoKindParText);
    // Forgets the notifications sent while typing, so that the count below holds only those of the
    // undo.
    engine.Codes.clear();
    doc.Undo();
    EXPECT_EQ(BlockText(body), "ab");
    // The record's reformat request and the end of the step.
    EXPECT_EQ(std::count(engine.Codes.begin(), engine.Codes.end(), kNotifyTextChanged), 2);
    // The paragraph is fetched from the body again instead of through p, so the check holds even
    // if undo put a new object in its place.
    EXPECT_EQ(cursor.CaretPar, body->FirstPar);
    EXPECT_EQ(cursor.CaretPos, 2);
    EXPECT_FALSE(doc.GetUndoStack()->CanUndo());
    // Redo brings the typed text back; the caret record of the undo stays
    // until the next redo, which only moves the caret back.
    EXPECT_TRUE(doc.Redo());
    EXPECT_EQ(BlockText(body), "abxyz");
    EXPECT_TRUE(doc.GetUndoStack()->CanUndo());
    EXPECT_FALSE(doc.Redo());
    EXPECT_EQ(BlockText(body), "abxyz");
    EXPECT_EQ(cursor.CaretPos, 5);
    // A record made after an undo clears the redo list.
    doc.Undo();
    EXPECT_TRUE(doc.GetUndoStack()->CanRedo());
    body->FirstPar->InsertText(0, u"!", 0);
    EXPECT_FALSE(doc.GetUndoStack()->CanRedo());
}

// The text record of a split or a join holds only the characters that
// move; undo and redo still give back every character with its attribute
// word and the paragraph's attributes.
TEST_F(DocUndoTest, SplitAndJoinRecordOnlyTheCharactersThatMove) {
    TLXOCharAttrEntry large;
    large.SetSlot(AttrCode::CharFontSize, 2400);
    // The cache gives back an index for the entry, and that index serves as the attribute word of
    // a character.
    const uint32_t big = static_cast<uint32_t>(props.AttrCache().AddEntry(large));
    const std::u16string text = u"abcdefgh";
    auto lastTextRecord = [&]() -> TLettrixUndoObject* {
        TLXOUndoStack* stack = doc.GetUndoStack();
        // Searches from the newest record back, because a step can also hold records of other
        // kinds. The result belongs to the stack and is good only until the step is undone or the
        // list cleared.
        for (int32_t i = stack->UndoCount() - 1; i >= 0; --i)
            if (auto* r = dynamic_cast<TLettrixUndoObject*>(stack->UndoRecord(i)))
                if (r->Kind == kUndoKindParText) return r;
        return nullptr;
    };
    auto wordsOf = [](const TParagraph* p) {
        std::vector<uint32_t> words;
        for (int32_t i = 0; i < p->Count(); ++i) words.push_back(p->WordAt(i));
        return words;
    };
    // The three places are the start, where all characters move, the middle, and the end, where
    // none do. At both ends one of the two paragraphs is empty.
    for (const int32_t at : {0, 3, 8}) {
        SCOPED_TRACE(at);
        // The cursor must let go of the last round's paragraph before the body is cleared, or it
        // would point to one that is gone.
        cursor.CaretPar = nullptr;
        doc.ClearUndo();
        body->Clear(true);
        TParagraph* p = Add(text);
        // The formatting is preparation, so it is done without recording.
        doc.DisableUndo();
        // Characters 1, 4 and 7 get the large font and the rest word 0. A split at 3 therefore
        // leaves formatted characters on both sides, and a shifted or lost word shows up in the
        // comparison.
        for (int32_t i = 0; i < p->Count(); ++i) p->SetWordAt(i, i % 3 == 1 ? big : 0);
        p->SetAttr(AttrCode::ParKeep, 1);
        doc.EnableUndo();
        const std::vector<uint32_t> words = wordsOf(p);
        Caret(p, at);
        // Empties the lists once more, so that the split is the only step and the search below
        // cannot find an older text record.
        doc.ClearUndo();

        // One step, as the editor's Enter makes it.
        doc.BeginUndoGroup();
        ASSERT_NE(p->SplitAt(at, false), nullptr);
        doc.EndUndoGroup();
        TLettrixUndoObject* split = lastTextRecord();
        ASSERT_NE(split, nullptr);
        // For a split at 3 the record keeps a prefix of 3 by number alone and stores the 5
        // characters "defgh". The two always add up to 8.
        EXPECT_EQ(split->KeptPrefix, at);
        EXPECT_EQ(split->DataPar->Count(), 8 - at);
        doc.Undo();
        ASSERT_EQ(BlockText(body), "abcdefgh");
        EXPECT_EQ(wordsOf(body->FirstPar), words);
        EXPECT_EQ(body->FirstPar->GetAttr(AttrCode::ParKeep, 0), 1);
        doc.Redo();
        // BlockText puts a bar between paragraphs, so a split at 3 reads "abc|defgh", at 0
        // "|abcdefgh" and at 8 "abcdefgh|".
        const std::string parts = std::string("abcdefgh").substr(0, static_cast<size_t>(at)) + "|" +
                                  std::string("abcdefgh").substr(static_cast<size_t>(at));
        ASSERT_EQ(BlockText(body), parts);
        // Undo and redo have run since p was set, so it is fetched again before the join uses it.
        p = body->FirstPar;

        doc.ClearUndo();
        doc.BeginUndoGroup();
        ASSERT_TRUE(p->CombineWithNext());
        doc.EndUndoGroup();
        TLettrixUndoObject* join = lastTextRecord();
        ASSERT_NE(join, nullptr);
        // In a join the first paragraph keeps all its characters, so the prefix is its old length
        // and the record stores none. The undo below still has to bring the second paragraph back
        // in full.
        EXPECT_EQ(join->KeptPrefix, at);
        EXPECT_EQ(join->DataPar->Count(), 0);
        EXPECT_EQ(BlockText(body), "abcdefgh");
        doc.Undo();
        ASSERT_EQ(BlockText(body), parts);
        // The words of both paragraphs are put end to end, which must give the list taken before
        // the split.
        std::vector<uint32_t> both = wordsOf(body->FirstPar);
        const std::vector<uint32_t> second = wordsOf(body->FirstPar->Next());
        both.insert(both.end(), second.begin(), second.end());
        EXPECT_EQ(both, words);
        doc.Redo();
        EXPECT_EQ(BlockText(body), "abcdefgh");
        EXPECT_EQ(wordsOf(body->FirstPar), words);
    }
}

// Undo and redo make a paragraph's objects anew: the cursor's selected
// object is then one of the document's or none, and selecting another
// object afterwards touches no freed one.
TEST_F(DocUndoTest, TheSelectedObjectIsLetGoWhenUndoMakesItAnew) {
    TParagraph* p = Add(u"ab");
    // The object takes one character place, so the paragraph is a, object, b: three characters, or
    // four once c is typed in front.
    p->InsertNewObject(1, TLXOTextObjType::lxoobjImage, 0, false, false);
    doc.ClearUndo();
    doc.RedoRecording = true;
    cursor.SelectObject(p->ObjectAt(1));
    ASSERT_NE(cursor.SelectedObject, nullptr);
    // Typed in front of the object: the record holds the object too.
    Caret(p, 0);
    p->InsertText(0, u"c", 0);
    ++cursor.CaretPos;
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undone" : "redone");
        // The first round does the undo inside the check. The second only checks that a redo is
        // possible and runs it on the next line, without looking at its answer.
        ASSERT_TRUE(undo ? doc.Undo() : doc.GetUndoStack()->CanRedo());
        if (!undo) doc.Redo();
        EXPECT_EQ(body->FirstPar->Count(), undo ? 3 : 4);
        EXPECT_TRUE(cursor.SelectedObject == nullptr || doc.HasTextObject(cursor.SelectedObject));
        // The object stands at 1 when the typed character is undone and at 2 when it is back.
        TLXOTextObj* now = body->FirstPar->ObjectAt(undo ? 1 : 2);
        ASSERT_NE(now, nullptr);
        cursor.SelectObject(now);
        EXPECT_EQ(cursor.SelectedObject, now);
        EXPECT_TRUE(now->HasMode(TLXOTextObjMode::lxomAnnounced));
    }
}

TEST_F(DocUndoTest, RedoSkipsCaretOnlySteps) {
    TParagraph* a = Add(u"one");
    TParagraph* b = Add(u"two");
    Caret(a, 0);
    a->InsertText(0, u"1", 0);
    // Closes the record, so that the two insertions become two steps and need two undos.
    doc.StartNewUndoRecord();
    Caret(b, 3);
    b->InsertText(3, u"2", 0);
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(BlockText(body), "one|two");
    doc.Redo();
    EXPECT_EQ(BlockText(body), "1one|two");
    // The caret record of the second undo is passed over on the way.
    EXPECT_TRUE(doc.Redo());
    EXPECT_EQ(BlockText(body), "1one|two2");
    // What is left is the caret record of the first undo. The text records have been redone and
    // the caret record between them was passed over.
    EXPECT_EQ(doc.GetUndoStack()->RedoCount(), 1);
}

TEST_F(DocUndoTest, UndoAnswersWhetherAStepWasUndone) {
    TParagraph* p = Add(u"one");
    Caret(p, 3);
    p->InsertText(3, u"1", 0);
    doc.StartNewUndoRecord();
    p->InsertText(4, u"2", 0);
    // The document's own link reports each text change before the answer
    // is made: the answer must not depend on it.
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(BlockText(body), "one1");
    // Nothing remains to undo after this call, yet the answer is true, because the document tells
    // whether this call undid a step. Only the next call, which finds nothing, gives false.
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(BlockText(body), "one");
    EXPECT_FALSE(doc.Undo());
    EXPECT_EQ(BlockText(body), "one");
    // A redone step can be undone again.
    doc.Redo();
    EXPECT_EQ(BlockText(body), "one1");
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(BlockText(body), "one");
}

TEST_F(DocUndoTest, NothingIsRecordedWhileDisabledOrLocked) {
    TParagraph* p = Add(u"text");
    doc.DisableUndo();
    p->InsertText(0, u"a", 0);
    doc.EnableUndo();
    EXPECT_EQ(doc.GetUndoStack()->UndoCount(), 0);
    // The document is the source of its own records, so locking it stops the text record of the
    // insertion. The caret record asked for directly below is still listed.
    doc.GetUndoStack()->Lock(&doc);
    Caret(p, 1);
    p->InsertText(0, u"b", 0);
    doc.AddUndo(p, kUndoKindCaret, 0, nullptr, false);
    ASSERT_EQ(doc.GetUndoStack()->UndoCount(), 1);  // only the caret record
    EXPECT_EQ(doc.GetUndoStack()->UndoRecord(0)->Operation, kUndoOpSetPosition);
    EXPECT_FALSE(doc.Undo());
    doc.GetUndoStack()->Unlock(&doc);
    // Without the view's undo switch nothing is recorded either.
    engine.EditOptions.Exclude(TLXOEditOption::lxoActivateUndo);
    p->InsertText(0, u"c", 0);
    // The count is as before: neither the refused undo nor this insertion changed it.
    EXPECT_EQ(doc.GetUndoStack()->UndoCount(), 1);
}

TEST_F(DocUndoTest, DeletedTableComesBackInItsPlace) {
    struct Case {
        const char* title;
        bool first;
    };
    for (const Case& c : {Case{"after a paragraph", false}, Case{"as the first paragraph", true}}) {
        SCOPED_TRACE(c.title);
        doc.ClearUndo();
        body->Clear(true);
        TParagraph* before = c.first ? nullptr : Add(u"before");
        TParagraph* anchor = Add(u"after");
        // The new table is placed behind the paragraph passed in, as the check on Prev below
        // confirms.
        TParagraph* table = TParagraph::CreateTable(c.first ? anchor : before);
        ASSERT_NE(table, nullptr);
        // To stand first, the table is taken out from behind the anchor and linked in front of it.
        if (c.first) {
            table->Unlink();
            anchor->LinkPrev(table);
        }
        TLXOTableRowStyle* row = table->BeginRow(nullptr, true);
        row->AddCell()->SetText(u"cell", 0);
        TParagraph::EndRow(row);
        EXPECT_EQ(c.first ? body->FirstPar : table->Prev(), c.first ? table : before);
        // Drops the records of building the table, so that the one undo below reverses the
        // deletion alone.
        doc.ClearUndo();
        // The caret is put in the paragraph that outlives the table.
        Caret(anchor, 0);
        table->DeletePar();
        EXPECT_EQ(BlockText(body), c.first ? "after" : "before|after");
        doc.Undo();
        // The table's part of the text is "||cell" in both cases; only what stands in front of it
        // differs.
        EXPECT_EQ(BlockText(body), c.first ? "||cell|after" : "before|||cell|after");
        // The table is looked up by its place, because the old pointer is not usable after the
        // deletion.
        TParagraph* back = c.first ? body->FirstPar : body->FirstPar->Next();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->ParType(), kParTypeTable);
        doc.Redo();
        EXPECT_EQ(BlockText(body), c.first ? "after" : "before|after");
    }
}

TEST_F(DocUndoTest, BlockRecordRestoresEveryParagraph) {
    TParagraph* a = Add(u"alpha");
    Add(u"beta");
    Caret(a, 0);
    // Everything up to EndBlockUndo goes into one record: the removal of beta and the x typed into
    // alpha are undone together.
    doc.BeginBlockUndo(1);
    body->FirstPar->Next()->DeletePar();
    a->InsertText(0, u"x", 0);
    doc.EndBlockUndo();
    EXPECT_EQ(BlockText(body), "xalpha");
    ASSERT_EQ(doc.GetUndoStack()->UndoCount(), 1);
    doc.Undo();
    EXPECT_EQ(BlockText(body), "alpha|beta");
    doc.Redo();
    EXPECT_EQ(BlockText(body), "xalpha");
}

TEST_F(DocUndoTest, AttributeStateStyleAndExchangeRecords) {
    TParagraph* a = Add(u"a");
    TParagraph* b = Add(u"b");
    // Attributes (kind 5): one record per paragraph while typing on.
    a->SetAttr(AttrCode::ParKeep, 1);
    a->SetAttr(AttrCode::ParKeepN, 1);
    // Two attributes of the same paragraph were set, but the second joins the first record.
    ASSERT_EQ(doc.GetUndoStack()->UndoCount(), 1);
    doc.StartNewUndoRecord();
    // State (kind 6) and style number (kind 7) records made by callers.
    doc.AddUndo(b, kUndoKindState, 0, nullptr, false);
    b->State().Include(kParPageBreak);
    doc.StartNewUndoRecord();
    doc.AddUndo(b, kUndoKindStyleNumber, 0, nullptr, false);
    b->SetStyleID(7);
    doc.StartNewUndoRecord();
    a->MoveDown();  // kind 12
    EXPECT_EQ(BlockText(body), "b|a");
    doc.Undo();
    EXPECT_EQ(BlockText(body), "a|b");
    // Fetched after the exchange is undone, when b is second again. The next undos take back the
    // style number, the state and the attributes, in the reverse of the order they were made.
    TParagraph* second = body->FirstPar->Next();
    EXPECT_EQ(second->StyleID(), 7);
    doc.Undo();
    EXPECT_EQ(second->StyleID(), 0);
    EXPECT_TRUE(second->HasState(kParPageBreak));
    doc.Undo();
    EXPECT_FALSE(second->HasState(kParPageBreak));
    doc.Undo();
    EXPECT_EQ(body->FirstPar->GetAttr(AttrCode::ParKeep, 0), 0);
    EXPECT_EQ(body->FirstPar->GetAttr(AttrCode::ParKeepN, 0), 0);
    EXPECT_FALSE(doc.GetUndoStack()->CanUndo());
    // Redo walks the same way forward.
    while (doc.GetUndoStack()->CanRedo()) doc.Redo();
    EXPECT_EQ(BlockText(body), "b|a");
    // After the exchange is redone b stands first with its style number and a second with its
    // attributes.
    EXPECT_EQ(body->FirstPar->StyleID(), 7);
    EXPECT_EQ(body->FirstPar->Next()->GetAttr(AttrCode::ParKeepN, 0), 1);
}

TEST_F(DocUndoTest, ClearEmptiesTheUndoLists) {
    TParagraph* p = Add(u"text");
    p->InsertText(0, u"a", 0);
    EXPECT_TRUE(doc.GetUndoStack()->CanUndo());
    doc.Clear(false, false, false);
    EXPECT_EQ(doc.GetUndoStack()->UndoCount(), 0);
    // The document has been cleared, so the fixture's pointer into it is dropped and cannot be
    // used afterwards.
    body = nullptr;
}

TEST_F(DocUndoTest, StyleRecordPutsTheStyleAttributesBack) {
    TLXOUndoStack* stack = doc.GetUndoStack();
    TLXORTFStyleElement& style = sheet.Add(101, &props, "Body");
    style.TextStyle()->SetAttr(AttrCode::IndentLeft, 720);
    style.TextStyle()->TabAdd(360, TTabKind::tkRight, 0, 0);
    // The recorder never makes style records; callers push them.
    doc.AddUndo(style.TextStyle(), kUndoKindStyle, 0, nullptr, false);
    EXPECT_EQ(stack->UndoCount(), 0);
    // Made while the style still has the indent of 720 and its one tab; the changes that follow
    // are what undo must take back.
    stack->Push(false, TLettrixUndoObject::MakeStyleRecord(&doc, &style));
    style.TextStyle()->SetAttr(AttrCode::IndentLeft, 1440);
    style.TextStyle()->TabClear();
    engine.Codes.clear();
    doc.Undo();
    EXPECT_EQ(style.TextStyle()->GetAttr(AttrCode::IndentLeft, 0), 720);
    EXPECT_EQ(style.TextStyle()->TabCount(), 1);
    EXPECT_NE(std::count(engine.Codes.begin(), engine.Codes.end(), kNotifyTextChanged), 0);
    ASSERT_TRUE(stack->CanRedo());
    doc.Redo();
    EXPECT_EQ(style.TextStyle()->GetAttr(AttrCode::IndentLeft, 0), 1440);
    EXPECT_EQ(style.TextStyle()->TabCount(), 0);

    // Numbering styles are found among the numbering styles by number.
    auto* numbered = dynamic_cast<TLXORTFNumberingStyle*>(props.NumberStyles()->FindByID(3));
    ASSERT_NE(numbered, nullptr);
    // Starts a new step, so that the next record is not joined to what the redo left on the list.
    stack->SetUndoBreak();
    stack->Push(false, TLettrixUndoObject::MakeStyleRecord(&doc, numbered));
    numbered->SetTextA(":");
    doc.Undo();
    EXPECT_EQ(numbered->TextA(), ".");

    // A record whose style is gone changes nothing.
    stack->Clear();
    stack->Push(false, TLettrixUndoObject::MakeStyleRecord(&doc, &style));
    // From here the style reference must not be used. The record has to find its style again when
    // applied, and as the sheet is empty it makes no redo record either.
    sheet.Clear();
    doc.Undo();
    EXPECT_FALSE(stack->CanRedo());
}

}  // namespace
}  // namespace undo_test
}  // namespace richtext
