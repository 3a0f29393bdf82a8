// Helpers for work whose every step must run: the first failure of a series
// kept for later, and a re-entry flag cleared however a scope ends.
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

}  // namespace dbengine
