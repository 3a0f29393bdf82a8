// Gives a process-wide setting another value for the guard's lifetime and
// the one it had back at its end, a failed assertion's early return
// included.
#pragma once

namespace platform {

template <class T>
class TScopedSetting {
  public:
    TScopedSetting(T& ASetting, T Value) : Setting(ASetting), Saved(ASetting) { Setting = Value; }
    ~TScopedSetting() { Setting = Saved; }
    TScopedSetting(const TScopedSetting&) = delete;
    TScopedSetting& operator=(const TScopedSetting&) = delete;

  private:
    T& Setting;
    T Saved;
};

}  // namespace platform
