/*
 * Gives the wall-clock time and the local date, and blocks for a span or until a condition holds,
 * sleeping in steps of at most kPollStep and calling idle_, when it is set, on each step.
 */
#include "platform/Clock.h"

#include <ctime>
#include <thread>

namespace dvel {
namespace {
constexpr Clock::Duration kPollStep{20};
}

Clock::TimePoint SystemClock::Now() {
  return std::chrono::system_clock::now();
}

std::chrono::year_month_day SystemClock::Today() {
  const std::time_t t = std::chrono::system_clock::to_time_t(Now());
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon counts from 0, hence the offsets.
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

void SystemClock::Sleep(Duration d) {
  const auto end = std::chrono::steady_clock::now() + d;
  for (;;) {
    if (idle_) idle_();
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(end - now, kPollStep));
  }
}

bool SystemClock::WaitFor(const std::function<bool()>& signalled, Duration timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (signalled()) return true;
    if (idle_) idle_();
    const auto now = std::chrono::steady_clock::now();
    // One last check at the deadline counts a condition that was met during the final step, so a
    // zero timeout still calls signalled twice.
    if (now >= end) return signalled();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(end - now, kPollStep));
  }
}

}  // namespace dvel
