// Helpers for work whose every step must run: the first failure of a series
// kept for later, a re-entry flag cleared and a value given back however a
// scope ends.
#pragma once

#include <exception>

namespace dbengine {

// Runs Step; the first failure of a series is kept in Failure, later ones
// are dropped, so that every step runs. The caller rethrows Failure at the end.
template <class Step>
void KeepFirstFailure(std::exception_ptr& Failure, Step step) {
    try {
        step();
    } catch (...) {
        if (!Failure) Failure = std::current_exception();
    }
}

// Sets a re-entry guard for the scope and clears it however the scope ends.
class TGuardFlag {
  public:
    explicit TGuardFlag(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
    TGuardFlag(const TGuardFlag&) = delete;
    TGuardFlag& operator=(const TGuardFlag&) = delete;
    ~TGuardFlag() { FFlag = false; }

  private:
    bool& FFlag;
};

// Gives Target NewValue for the scope and its former value back however the
// scope ends.
template <typename T>
class TScopedValue {
  public:
    TScopedValue(T& Target, T NewValue) : FTarget(Target), FSaved(Target) { Target = NewValue; }
    ~TScopedValue() { FTarget = FSaved; }
    TScopedValue(const TScopedValue&) = delete;
    TScopedValue& operator=(const TScopedValue&) = delete;

  private:
    T& FTarget;
    T FSaved;
};

}  // namespace dbengine
