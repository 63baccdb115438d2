#pragma once

#include <vector>

#include "platform/Clock.h"

namespace dvel {

// A clock for tests: time moves only when the code under test sleeps or waits, so every wait
// is instant. `on_advance` lets a test play the other side (a handheld agent, say) while time
// passes.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(TimePoint start = TimePoint{std::chrono::hours{24 * 20000}},
                     std::chrono::year_month_day today = std::chrono::year{2026} /
                                                         std::chrono::December / 15)
      : now_(start), today_(today) {}

  TimePoint Now() override { return now_; }
  std::chrono::year_month_day Today() override { return today_; }
  void Sleep(Duration d) override {
    sleeps.push_back(d);
    Advance(d);
  }
  bool WaitFor(const std::function<bool()>& signalled, Duration timeout) override {
    // Checks once a simulated 100 ms so that a condition made true by on_advance is seen.
    Duration waited{0};
    while (!signalled()) {
      if (waited >= timeout) return false;
      const Duration step = std::min(Duration{100}, timeout - waited);
      Advance(step);
      waited += step;
    }
    return true;
  }

  void SetToday(std::chrono::year_month_day d) { today_ = d; }
  void Advance(Duration d) {
    now_ += d;
    if (on_advance) on_advance(now_);
  }

  std::function<void(TimePoint)> on_advance;
  std::vector<Duration> sleeps;

 private:
  TimePoint now_;
  std::chrono::year_month_day today_;
};

}  // namespace dvel
