// The engine's placed objects and the look-up of embedded-object classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/fixed/fixed.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/environment.h"
#include "tests/support/richtext_test_objects.h"
#include "tests/support/richtext_undo_document.h"

using namespace richtext;
using richtext::testing::TTestObject;
using richtext::testing::TTestPicture;
using richtext::testing::TUndoView;

namespace placed_test {
namespace {

// Takes four edges, not a position and a size, so moving a rectangle changes all four numbers.
platform::TRect R(int32_t l, int32_t t, int32_t r, int32_t b) {
    return platform::TRect{l, t, r, b};
}

}  // namespace

TEST(PlacedObjects, RepaintEveryEntryMovedByTheOffset) {
    TUndoView engine;
    // Locals are destroyed in reverse order, so these pictures go before the engine that lists
    // them.
    TTestPicture a(nullptr), b(nullptr);
    platform::TFixedCanvas canvas(96, 96);
    engine.AddPlacedObject(R(0, 0, 10, 10), &a, &canvas);
    engine.AddPlacedObject(R(5, 5, 20, 30), &b, &canvas);
    EXPECT_EQ(a.PlacingEngine(), &engine);
    // Without a canvas the call reports false and reaches no object, as the empty list of repaints
    // confirms.
    EXPECT_FALSE(engine.PaintPlacedObjects(nullptr, 1, 1));
    EXPECT_TRUE(a.Repainted.empty());
    // The offset is added to both corners: (0,0,10,10) moved by (3,-2) becomes (3,-2,13,8).
    // Negative offsets are allowed.
    EXPECT_TRUE(engine.PaintPlacedObjects(&canvas, 3, -2));
    EXPECT_EQ(a.Repainted, (std::vector<platform::TRect>{R(3, -2, 13, 8)}));
    EXPECT_EQ(b.Repainted, (std::vector<platform::TRect>{R(8, 3, 23, 28)}));
}

TEST(PlacedObjects, AnObjectThatPaintsNothingCountsNot) {
    TUndoView engine;
    TTestObject plain(nullptr);  // the base repaints nothing
    platform::TFixedCanvas canvas(96, 96);
    engine.AddPlacedObject(R(0, 0, 10, 10), &plain, &canvas);
    // The list is not empty here, so the result tells whether something was painted, not whether
    // there were objects to ask.
    EXPECT_FALSE(engine.PaintPlacedObjects(&canvas, 0, 0));
}

TEST(PlacedObjects, RemoveDropsEveryEntryOfTheObjectAndItsLink) {
    TUndoView engine;
    TTestPicture a(nullptr), b(nullptr);
    engine.AddPlacedObject(R(0, 0, 1, 1), &a, nullptr);
    engine.AddPlacedObject(R(0, 0, 2, 2), &b, nullptr);
    // The same object may be listed more than once. Removing it has to take out both the first and
    // the last entry and keep the one between them.
    engine.AddPlacedObject(R(0, 0, 3, 3), &a, nullptr);
    engine.RemovePlacedObject(&a);
    ASSERT_EQ(engine.PlacedObjectCount(), 1);
    EXPECT_EQ(engine.PlacedObjects(0).Object, &b);
    EXPECT_EQ(engine.PlacedObjects(0).Rect, R(0, 0, 2, 2));
    EXPECT_EQ(a.PlacingEngine(), nullptr);
    EXPECT_EQ(b.PlacingEngine(), &engine);
    engine.ClearPlacedObjects();
    // Clearing also resets the back link of each object still listed, or b would go on pointing to
    // an engine that no longer knows it.
    EXPECT_EQ(engine.PlacedObjectCount(), 0);
    EXPECT_EQ(b.PlacingEngine(), nullptr);
}

TEST(PlacedObjects, AnObjectPlacedElsewhereLeavesTheOtherEngine) {
    TUndoView first, second;
    TTestPicture a(nullptr);
    first.AddPlacedObject(R(0, 0, 1, 1), &a, nullptr);
    // An object has a single link to its placing engine, so placing it in a second engine has to
    // take it out of the first one's list.
    second.AddPlacedObject(R(0, 0, 4, 4), &a, nullptr);
    EXPECT_EQ(first.PlacedObjectCount(), 0);
    EXPECT_EQ(second.PlacedObjectCount(), 1);
    EXPECT_EQ(a.PlacingEngine(), &second);
}

// Engine and object point to each other, so either may be destroyed first and must undo the
// other's pointer. The first block frees the object while the engine lives on, the second frees
// the engine while the object does; a leftover pointer would dangle.
TEST(PlacedObjects, FreedObjectAndFreedEngineForgetEachOther) {
    TUndoView engine;
    {
        TTestPicture gone(nullptr);
        engine.AddPlacedObject(R(0, 0, 1, 1), &gone, nullptr);
    }
    EXPECT_EQ(engine.PlacedObjectCount(), 0);
    TTestPicture kept(nullptr);
    {
        TUndoView view;
        view.AddPlacedObject(R(0, 0, 1, 1), &kept, nullptr);
    }
    EXPECT_EQ(kept.PlacingEngine(), nullptr);
}

namespace {

const TLXOObjectClass& OtherPng() {
    // Look-ups are compared by address, so the class object is a function-local static that is
    // built once and stays at the same place.
    static const TLXOObjectClass kClass("TOtherPng", &TLXOObject::Class(), nullptr, {"png"});
    return kClass;
}

}  // namespace

TEST(ObjectClassLookup, AnswersByNameAndFileTypeTheLastRegisteredWins) {
    TLettrixBasicEnviroment env(nullptr);
    // Order matters: OtherPng comes last and therefore wins "png", while TTestPicture still
    // answers for "jpeg".
    env.RegisterObjectClasses({&TTestObject::Class(), &TTestPicture::Class(), &OtherPng()});
    struct Case {
        const char* name;
        const TLXOObjectClass* expected;
    };
    // Names and file types match without regard to case, and a leading dot is dropped. TLXOObject
    // is found although it is not in the list registered above. An unknown type, an empty string
    // and a lone dot give null.
    const Case kCases[] = {
        {"PNG", &OtherPng()},
        {".png", &OtherPng()},
        {"jpeg", &TTestPicture::Class()},
        {"TTestObject", &TTestObject::Class()},
        {"ttestpicture", &TTestPicture::Class()},
        {"tlxoobject", &TLXOObject::Class()},
        {"GIF", nullptr},
        {"", nullptr},
        {".", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(env.FindObjectClass(nullptr, c.name), c.expected);
    }
}

TEST(ObjectClassLookup, TheCreationEventAnswersFirstWithoutTheDot) {
    TLettrixBasicEnviroment env(nullptr);
    env.RegisterObjectClasses({&TTestPicture::Class()});
    std::vector<std::string> asked;
    env.OnCreateObject = [&](TLXORTFDataCollection*, const std::string& ext,
                             const TLXOObjectClass*& cls) {
        asked.push_back(ext);
        // The handler leaves cls alone for other types, and the look-up then falls back to the
        // registered classes, as "PNG" shows.
        if (ext == "XYZ") cls = &TTestObject::Class();
    };
    EXPECT_EQ(env.FindObjectClass(nullptr, ".XYZ"), &TTestObject::Class());
    EXPECT_EQ(env.FindObjectClass(nullptr, "PNG"), &TTestPicture::Class());
    // The event is asked for "PNG" too, before the registered class answers, and it gets ".XYZ"
    // without its dot but with its case kept.
    EXPECT_EQ(asked, (std::vector<std::string>{"XYZ", "PNG"}));
}

TEST(ObjectClassLookup, ClassesSurviveReplacementOfTheEnvironment) {
    TLettrixBasicEnviroment first(nullptr);
    first.RegisterObjectClasses({&TTestPicture::Class()});
    TLettrixBasicEnviroment second(nullptr);
    // Assign has to carry the registered classes over, since nothing is ever registered with the
    // second environment itself.
    second.Assign(&first);
    EXPECT_EQ(second.FindObjectClass(nullptr, "PNG"), &TTestPicture::Class());
}

}  // namespace placed_test
