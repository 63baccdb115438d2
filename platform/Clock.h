#pragma once

#include <chrono>
#include <functional>

namespace dvel {

// All waiting in the core goes through a Clock, so that tests can make every wait instant
// and deterministic (FakeClock) while the program really sleeps (SystemClock).
class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  using Duration = std::chrono::milliseconds;

  virtual ~Clock() = default;

  virtual TimePoint Now() = 0;
  // The local calendar date of Now().
  virtual std::chrono::year_month_day Today() = 0;
  virtual void Sleep(Duration d) = 0;
  // Waits until `signalled` returns true or `timeout` has passed; returns whether it was
  // signalled. `signalled` is polled, so it must be cheap and free of side effects.
  virtual bool WaitFor(const std::function<bool()>& signalled, Duration timeout) = 0;
};

class SystemClock final : public Clock {
 public:
  // Called repeatedly while sleeping or waiting; the windows use it to keep repainting.
  using IdleHook = std::function<void()>;

  explicit SystemClock(IdleHook idle = {}) : idle_(std::move(idle)) {}

  TimePoint Now() override;
  std::chrono::year_month_day Today() override;
  void Sleep(Duration d) override;
  bool WaitFor(const std::function<bool()>& signalled, Duration timeout) override;

 private:
  IdleHook idle_;
};

}  // namespace dvel
