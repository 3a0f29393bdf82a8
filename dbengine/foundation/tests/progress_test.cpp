// The progress reporter: nested runs, the report interval, status-message
// gating, log messages and the elapsed time of a run.
#include "dbengine/foundation/progress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dbengine {
namespace progress_test {
namespace {

// A reporter over a tick count the test sets; every output is noted in Log as
// "report <percent>", "status <text>" or "log <text>".
class TTestProgress : public TBVXProgress {
  public:
    // Tests move this by hand, so intervals and elapsed times come out as exact numbers.
    uint32_t Ticks = 0;
    // DoReport hands this back. Step and Update pass it on when they report, and answer true when
    // they don't.
    bool Continue = true;
    std::vector<std::string> Log;

    uint32_t GetTicks() override { return Ticks; }
    // Unsigned subtraction works modulo 2^32, so a Stop below Start still gives the distance: 200
    // - 4294967000 is 496.
    uint32_t TicksBetween(uint32_t Start, uint32_t Stop) override { return Stop - Start; }
    bool DoReport() override {
        Log.push_back("report " + std::to_string(Info->PercentDone));
        return Continue;
    }
    void DoStatusMessage(const std::string& Text) override { Log.push_back("status " + Text); }
    void DoLogMessage(const std::string& Text) override { Log.push_back("log " + Text); }
};

// Info is null until AfterConstruction has run, and DoReport reads it, so a reporter must go
// through this step before its first run. It is a separate call, made once the object is complete,
// which lets a derived class supply its own information object.
std::unique_ptr<TTestProgress> NewProgress() {
    auto progress = std::make_unique<TTestProgress>();
    progress->AfterConstruction();
    return progress;
}

using Lines = std::vector<std::string>;

// Start reports at once with 0. Finish raises the percentage to 100 before its report, so the 40
// set in between never shows up in the log.
TEST(Progress, ReportsTheStartAndTheFinishOfARun) {
    auto p = NewProgress();
    EXPECT_EQ(p->MinReportInterval, 1000u);
    p->Ticks = 500;
    p->Start();
    EXPECT_EQ(p->Nesting, 1);
    EXPECT_EQ(p->StartTicks, 500u);
    EXPECT_EQ(p->LastReportTicks, 500u);
    p->Info->PercentDone = 40;
    p->Ticks = 700;
    p->Finish();
    EXPECT_EQ(p->Nesting, 0);
    EXPECT_EQ(p->EndTicks, 700u);
    EXPECT_EQ(p->Log, (Lines{"report 0", "report 100"}));
}

TEST(Progress, NestedRunsReportNothing) {
    auto p = NewProgress();
    p->Start();
    p->Start();
    p->Ticks = 5000;
    p->Info->PercentDone = 50;
    // If Step or Update did report here, this false would come back as their answer. The 5000
    // ticks are well past the interval of 1000, so only the nesting can hold the reports back.
    p->Continue = false;
    EXPECT_TRUE(p->Step());
    EXPECT_TRUE(p->Update());
    p->Finish();
    EXPECT_EQ(p->Nesting, 1);
    // Only the Finish that brings Nesting back to 0 notes the end; the inner one leaves EndTicks
    // as it was.
    EXPECT_EQ(p->EndTicks, 0u);
    EXPECT_EQ(p->Log, Lines{"report 0"});
}

TEST(Progress, StepReportsAtMostOncePerInterval) {
    struct Case {
        uint32_t ticks;
        bool reports;
    };
    // The interval runs from the last report, not from the start or the last Step: 2500 is 1500
    // after the report at 1000, while 2600 is only 100 after the one at 2500.
    const Case kCases[] = {
        {999, false},   // 999 after the start
        {1000, true},   // 1000 after the start
        {1999, false},  // 999 after that report
        {2500, true},  {2600, false},
    };
    auto p = NewProgress();
    p->Start();
    p->Log.clear();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ticks);
        p->Ticks = c.ticks;
        p->Info->PercentDone = static_cast<int32_t>(c.ticks / 100);
        EXPECT_TRUE(p->Step());
        // The current ticks are noted on every Step, including those that report nothing.
        EXPECT_EQ(p->CurrentTicks, c.ticks);
        EXPECT_EQ(p->Log, c.reports ? Lines{"report " + std::to_string(c.ticks / 100)} : Lines{});
        p->Log.clear();
    }
}

TEST(Progress, StepPassesOnTheAnswerOfItsReport) {
    auto p = NewProgress();
    p->MinReportInterval = 10;
    p->Start();
    p->Continue = false;
    p->Ticks = 5;
    EXPECT_TRUE(p->Step());  // no report, nothing to stop
    p->Ticks = 10;
    EXPECT_FALSE(p->Step());
    // A report answered with false still counts as the last report, so the next interval starts
    // from it.
    EXPECT_EQ(p->LastReportTicks, 10u);
}

TEST(Progress, CountsTheIntervalAcrossTheWrapOfTheTicks) {
    auto p = NewProgress();
    // This lies 296 below 2^32, so the count wraps to 0 during the run and a later tick value is
    // smaller than the start.
    p->Ticks = 4294967000u;
    p->Start();
    p->Ticks = 200;  // 496 ticks later
    p->Step();
    p->Ticks = 800;  // 1096 ticks later
    p->Step();
    // The first line is Start's own report; the second comes from the Step at 800, while the Step
    // at 200 stays under the interval of 1000.
    EXPECT_EQ(p->Log, (Lines{"report 0", "report 0"}));
    EXPECT_EQ(p->LastReportTicks, 800u);
}

// Ticks stays at 0 throughout, so a Step would be held back at each of these points where Update
// reports.
TEST(Progress, UpdateReportsWhateverTheInterval) {
    auto p = NewProgress();
    EXPECT_TRUE(p->Update());  // no run: nothing
    p->Start();
    p->Info->PercentDone = 3;
    EXPECT_TRUE(p->Update());
    p->Continue = false;
    EXPECT_FALSE(p->Update());
    EXPECT_EQ(p->Log, (Lines{"report 0", "report 3", "report 3"}));
}

TEST(Progress, IgnoresAFinishWithoutARun) {
    auto p = NewProgress();
    p->Finish();
    // The count must not drop to -1, or the next Start would only bring it to 0 and not be taken
    // for an outermost run.
    EXPECT_EQ(p->Nesting, 0);
    EXPECT_EQ(p->Log, Lines{});
}

TEST(Progress, TimesTheOutermostRun) {
    auto p = NewProgress();
    EXPECT_EQ(p->GetElapsedTime(), 0u);  // before any run
    p->Ticks = 100;
    p->Start();
    p->Ticks = 400;
    EXPECT_EQ(p->GetElapsedTime(), 0u);  // during the run
    p->Start();
    p->Ticks = 900;
    p->Finish();
    EXPECT_EQ(p->GetElapsedTime(), 0u);  // the outer run is still open
    p->Ticks = 1350;
    p->Finish();
    // 1350 - 100: the time spans the outer run, and neither the start of the inner run nor its
    // finish at 900 enters into it.
    EXPECT_EQ(p->GetElapsedTime(), 1250u);
    p->Finish();  // ignored: the time stays
    EXPECT_EQ(p->GetElapsedTime(), 1250u);
    p->Start();
    EXPECT_EQ(p->GetElapsedTime(), 0u);  // a new run
}

// Force lifts the gate by one level only: outside a run a message always shows, in the outermost
// run only when forced, and in a nested run not at all.
TEST(Progress, GatesStatusMessagesByNesting) {
    struct Case {
        int32_t depth;
        bool force;
        bool shown;
    };
    const Case kCases[] = {
        {0, false, true}, {0, true, true},   {1, false, false},
        {1, true, true},  {2, false, false}, {2, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.force ? " forced" : ""));
        auto p = NewProgress();
        for (int32_t i = 0; i < c.depth; ++i) p->Start();
        // Start has already logged its report, which would otherwise stand before the status line.
        p->Log.clear();
        p->StatusMessage("Copying", c.force);
        EXPECT_EQ(p->Log, c.shown ? Lines{"status Copying"} : Lines{});
    }
}

TEST(Progress, PassesEveryLogMessage) {
    auto p = NewProgress();
    p->LogMessage("outside");
    p->Start();
    p->Start();
    p->LogMessage("nested");
    EXPECT_EQ(p->Log, (Lines{"log outside", "report 0", "log nested"}));
}

// Progress information that carries a text besides the percentage.
class TTextProgressInfo : public TBVXProgressInfo {
  public:
    std::string Text;
    void MarkStarted() override {
        TBVXProgressInfo::MarkStarted();
        Text = "started";
    }
};

class TTextProgress : public TTestProgress {
  public:
    std::unique_ptr<TBVXProgressInfo> CreateInfo() override {
        return std::make_unique<TTextProgressInfo>();
    }
};

// A second AfterConstruction must keep the existing Info. The raw pointer taken here, like one
// held by any caller, would dangle if the object were made anew.
TEST(Progress, MakesItsInformationThroughItsOwnSlot) {
    // Built directly and not through NewProgress, so that Info can be seen empty before
    // AfterConstruction.
    TTextProgress p;
    EXPECT_EQ(p.Info, nullptr);
    p.AfterConstruction();
    auto* info = dynamic_cast<TTextProgressInfo*>(p.Info.get());
    ASSERT_NE(info, nullptr);
    p.AfterConstruction();
    EXPECT_EQ(p.Info.get(), info);
    p.Start();
    EXPECT_EQ(info->Text, "started");
    info->PercentDone = 70;
    p.Finish();
    EXPECT_EQ(info->PercentDone, 100);
}

}  // namespace
}  // namespace progress_test
}  // namespace dbengine
