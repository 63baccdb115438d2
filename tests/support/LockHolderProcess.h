#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/LockFile.h"
#include "tests/support/FakeClock.h"

namespace dvel {

// Another program holding a lock: a child process that takes the lock of `file` as `program`
// and keeps it until it is killed. Forks, so the test process must have no other threads.
class LockHolderProcess {
 public:
  LockHolderProcess(const std::filesystem::path& file, const std::string& program) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::alarm(120);  // never outlives a test that failed to kill it
      char took = 'e';
      try {
        FakeClock clock;
        LockFile lock;
        took = lock.Take(file, program, clock) ? 'n' : 'y';
        static_cast<void>(::write(ready[1], &took, 1));
        for (;;) ::pause();
      } catch (...) {
        static_cast<void>(::write(ready[1], &took, 1));
      }
      ::_exit(1);
    }
    ::close(ready[1]);
    char took = 0;
    const bool told = ::read(ready[0], &took, 1) == 1;
    ::close(ready[0]);
    EXPECT_TRUE(told && took == 'y') << "the child could not take the lock";
  }
  ~LockHolderProcess() { Kill(); }
  LockHolderProcess(const LockHolderProcess&) = delete;
  LockHolderProcess& operator=(const LockHolderProcess&) = delete;

  long pid() const { return pid_; }

  // SIGKILL: the child ends at once, without any clean-up of its own.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

}  // namespace dvel
