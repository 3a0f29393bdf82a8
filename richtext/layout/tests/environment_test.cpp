// The global environment: registries in order, unregistering, Assign,
// resolutions and the shared bitmap.
#include "richtext/layout/environment.h"

#include <gtest/gtest.h>

#include "richtext/model/startup.h"

using namespace richtext;

namespace environment_test {
namespace {

// Hands out references into a function-local static array, so an index gives the same address on
// each call. The registries take pointers and the checks below compare addresses, not names. The
// index is not checked and must be 0 to 2.
const TLettrixReaderWriterClass& Reader(int i) {
    static const TLettrixReaderWriterClass kRefs[3] = {{"TTestReaderA", nullptr, nullptr},
                                                       {"TTestReaderB", nullptr, nullptr},
                                                       {"TTestReaderC", nullptr, nullptr}};
    return kRefs[i];
}

const TLXOObjectClass& Object(int i) {
    static const TLXOObjectClass kRefs[2] = {{"TTestPicture", nullptr, nullptr},
                                             {"TTestShape", nullptr, nullptr}};
    return kRefs[i];
}

}  // namespace

TEST(Enviroment, RegistriesKeepOrderAndUnregisterFirstOccurrence) {
    TLettrixBasicEnviroment env(nullptr);
    env.RegisterReaders({&Reader(0), &Reader(1)});
    env.RegisterReaders({&Reader(0)});
    env.RegisterWriters({&Reader(2)});
    env.RegisterObjectClasses({&Object(0), &Object(1)});
    // The readers are A, B, A at this point. One removal of A takes the one at index 0, which
    // leaves B, A. Reader(2) was registered as a writer only, so the reader list has nothing to
    // remove for it.
    env.UnregisterReaders({&Reader(0), &Reader(2)});
    ASSERT_EQ(env.Readers().size(), 2u);
    EXPECT_EQ(env.Readers()[0], &Reader(1));
    EXPECT_EQ(env.Readers()[1], &Reader(0));
    env.UnregisterObjectClasses({&Object(0)});
    env.UnregisterObjectClasses({&Object(0)});  // not registered any more: skipped
    ASSERT_EQ(env.ObjectClasses().size(), 1u);
    EXPECT_EQ(env.ObjectClasses()[0], &Object(1));
    EXPECT_EQ(env.Writers().size(), 1u);
}

TEST(Enviroment, ReplacementKeepsRegistrationsInOrder) {
    TLettrixBasicEnviroment old(nullptr);
    old.RegisterReaders({&Reader(2), &Reader(0)});
    old.RegisterObjectClasses({&Object(1)});
    int created = 0;
    old.OnCreate = [&](platform::TObject*) { ++created; };
    old.OnMailMergeGetText = [](platform::TObject*, const std::string&, TLXOMMInsertTextContents*) {
    };
    TLettrixBasicEnviroment fresh(nullptr);
    fresh.RegisterWriters({&Reader(1)});
    // Assign replaces the lists instead of merging them: the writer registered above is gone
    // because the source has none. Of the two handlers, OnCreate comes across and
    // OnMailMergeGetText does not.
    fresh.Assign(&old);
    EXPECT_EQ(fresh.Readers(), old.Readers());
    EXPECT_TRUE(fresh.Writers().empty());
    EXPECT_EQ(fresh.ObjectClasses(), old.ObjectClasses());
    EXPECT_FALSE(static_cast<bool>(fresh.OnMailMergeGetText));
    // The source environment is not loaded here, so the single count must come from the copied
    // OnCreate running once for this BeginLoad and EndLoad pair.
    fresh.BeginLoad();
    fresh.EndLoad();
    EXPECT_EQ(created, 1);
    platform::TPersistent other;
    fresh.Assign(&other);  // ignored
    EXPECT_EQ(fresh.Readers().size(), 2u);
}

TEST(Enviroment, BasicEnviromentAnswersTheScreenResolution) {
    TLettrixBasicEnviroment env(nullptr);
    EXPECT_EQ(env.ScreenReference(), nullptr);
    EXPECT_EQ(env.PrinterReference(), nullptr);
    EXPECT_EQ(env.GetScreenResX(), ScreenResolution());
    EXPECT_EQ(env.GetPrinterResY(), ScreenResolution());
    // The size is set through one call and read through the next, so both must return the same
    // bitmap.
    env.SharedBitmap().SetSize(4, 4);
    EXPECT_EQ(env.SharedBitmap().Width(), 4);
    EXPECT_EQ(env.SharedBitmapOwner(), nullptr);
}

}  // namespace environment_test
