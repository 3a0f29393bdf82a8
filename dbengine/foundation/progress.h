// The progress reporter behind every long operation of a session: nested
// runs, reports limited to one per interval, status-message gating and the
// elapsed time of a run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/object.h"

namespace dbengine {

// TBVXProgressInfo: what a report carries. Subclasses may add fields.
class TBVXProgressInfo : public platform::TObject {
  public:
    TBVXProgressInfo() = default;

    int32_t PercentDone = 0;

    // ---- virtual operations, in slot order ----
    // PercentDone := 0.
    virtual void MarkStarted();
    // PercentDone := 100.
    virtual void MarkFinished();
};

// TBVXProgress: counts nested runs (Start .. Finish) and reports only for the
// outermost one: at its start, at its finish, on Update, and on Step when at
// least MinReportInterval ticks have passed since the last report. The tick
// source and the outputs are the subclass's.
//
// Whoever constructs a progress reporter calls AfterConstruction, which makes
// Info through CreateInfo (no base constructor may run a subclass's
// override). Callers set Info's PercentDone before Step or Update and bracket
// every run with Start and Finish, also when the run fails.
//
// Ownership: owns Info.
// Threading: one session's thread only.
// Failures: passes on what the subclass's operations raise.
//
// The virtual operations are declared in their slot order.
class TBVXProgress : public platform::TObject {
  public:
    TBVXProgress() = default;
    TBVXProgress(const TBVXProgress&) = delete;
    TBVXProgress& operator=(const TBVXProgress&) = delete;

    // Makes Info through CreateInfo; nothing a second time.
    void AfterConstruction();

    // ---- fields, in order ----
    // Minimum ticks (milliseconds) between two reports made by Step.
    uint32_t MinReportInterval = 1000;
    // Start calls not yet matched by Finish.
    int32_t Nesting = 0;
    uint32_t StartTicks = 0;       // when the outermost run started
    uint32_t LastReportTicks = 0;  // the last report made by Start or Step
    uint32_t CurrentTicks = 0;     // read by the last Step of the outermost run
    uint32_t EndTicks = 0;         // when the outermost run finished; 0 while one is open
    std::unique_ptr<TBVXProgressInfo> Info;

    // ---- virtual operations, in slot order ----
    // A new TBVXProgressInfo.
    virtual std::unique_ptr<TBVXProgressInfo> CreateInfo();
    // A millisecond tick count.
    virtual uint32_t GetTicks() = 0;
    // Elapsed ticks from Start to Stop.
    virtual uint32_t TicksBetween(uint32_t Start, uint32_t Stop) = 0;
    // Reports Info; false asks the operation to stop.
    virtual bool DoReport() = 0;
    virtual void DoStatusMessage(const std::string& Text) = 0;
    virtual void DoLogMessage(const std::string& Text) = 0;
    // Nesting + 1; the outermost run notes its start ticks, marks Info started
    // and reports.
    virtual void Start();
    // True without a report unless this is the outermost run and at least
    // MinReportInterval ticks have passed since the last report; then the
    // report's answer.
    virtual bool Step();
    // The outermost run reports whatever the interval; true elsewhere.
    virtual bool Update();
    // Nothing when no run is open; else Nesting - 1, and the end of the
    // outermost run notes its end ticks, marks Info finished and reports.
    virtual void Finish();
    // Shows Text when no run is open, or with Force in the outermost run;
    // drops it otherwise.
    virtual void StatusMessage(const std::string& Text, bool Force);
    // Always DoLogMessage(Text).
    virtual void LogMessage(const std::string& Text);

    // ---- non-virtual ----
    // The ticks of the last finished outermost run; 0 while a run is open and
    // before the first run has finished.
    uint32_t GetElapsedTime();
};

}  // namespace dbengine
