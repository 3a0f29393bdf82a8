// The progress reporter of long operations.
#include "dbengine/foundation/progress.h"

namespace dbengine {

// Counts nested runs and lets the outermost one alone reach DoReport, with Info carrying the
// percentage. AfterConstruction has to come before Start, because Start and Finish use Info
// without testing it. Start and Finish set the percentage to 0 and 100 themselves, and Step and
// Update report whatever the caller has put there.
void TBVXProgressInfo::MarkStarted() {
    PercentDone = 0;
}

void TBVXProgressInfo::MarkFinished() {
    PercentDone = 100;
}

void TBVXProgress::AfterConstruction() {
    if (!Info) Info = CreateInfo();
}

std::unique_ptr<TBVXProgressInfo> TBVXProgress::CreateInfo() {
    return std::make_unique<TBVXProgressInfo>();
}

void TBVXProgress::Start() {
    ++Nesting;
    if (Nesting != 1) return;
    StartTicks = GetTicks();
    EndTicks = 0;
    LastReportTicks = StartTicks;
    Info->MarkStarted();
    (void)DoReport();  // the start is reported; stopping is asked for by Step
}

bool TBVXProgress::Step() {
    // A nested run gets true, so a request to stop shows up in the outermost run.
    if (Nesting != 1) return true;
    CurrentTicks = GetTicks();
    if (TicksBetween(LastReportTicks, CurrentTicks) < MinReportInterval) return true;
    const bool result = DoReport();
    // The ticks read before the report are kept, so time spent inside DoReport counts toward the
    // next interval.
    LastReportTicks = CurrentTicks;
    return result;
}

bool TBVXProgress::Update() {
    return Nesting == 1 ? DoReport() : true;
}

void TBVXProgress::Finish() {
    if (Nesting <= 0) return;
    --Nesting;
    if (Nesting != 0) return;
    EndTicks = GetTicks();
    Info->MarkFinished();
    (void)DoReport();  // the run is over; there is nothing left to stop
}

void TBVXProgress::StatusMessage(const std::string& Text, bool Force) {
    if (Nesting == 0 || (Force && Nesting == 1)) DoStatusMessage(Text);
}

void TBVXProgress::LogMessage(const std::string& Text) {
    DoLogMessage(Text);
}

uint32_t TBVXProgress::GetElapsedTime() {
    if (Nesting != 0 || EndTicks == 0) return 0;
    return TicksBetween(StartTicks, EndTicks);
}

}  // namespace dbengine
