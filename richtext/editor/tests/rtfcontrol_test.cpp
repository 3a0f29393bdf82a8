// The editor control's base as the model and the engines see it.
#include "richtext/editor/rtfcontrol.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/richtext_bare_document.h"

namespace richtext {
namespace rtfcontrol_test {
namespace {

// A control just complete enough to be made: it returns the document it was given, which it does
// not own, has no paint engine, and keeps the states it is told in their order.
class TTestControl : public TLXOCustomRTFControl {
  public:
    explicit TTestControl(TLXORTFDataCollection* doc) : TLXOCustomRTFControl(nullptr), Doc(doc) {}
    TLXORTFDataCollection* GetDataCollection() override { return Doc; }
    TLXORTFEnginePaint* GetPaintEngine() override { return nullptr; }
    void NotifyListeners(int32_t state) override { States.push_back(state); }
    TLXORTFDataCollection* Doc;
    std::vector<int32_t> States;
};

TEST(CustomRTFControl, AnswersItsDocumentAndFixedQueriesAndPassesStates) {
    testing::TBareDocument doc;
    TTestControl control(&doc);
    // The calls go through the base class, as the model makes them, so the overrides are reached
    // by virtual dispatch.
    TLXOCustomRTFControl& base = control;
    EXPECT_EQ(base.GetDataCollection(), &doc);
    EXPECT_EQ(base.ReservedQuery1(), -1);
    EXPECT_EQ(base.ReservedQuery2(), 0);
    base.NotifyListeners(2);
    base.NotifyListeners(5);
    EXPECT_EQ(control.States, (std::vector<int32_t>{2, 5}));
    // The test class does not override ClassName(), so the base's name comes back.
    EXPECT_EQ(base.ClassName(), "TLXOCustomRTFControl");
}

}  // namespace
}  // namespace rtfcontrol_test
}  // namespace richtext
