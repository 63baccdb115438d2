#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tools/velctl/Velctl.h"

namespace dvel::velctl {

// velctl run in-process, with a scratch XDG_CONFIG_HOME so that its registry is the test's own;
// the variable is put back afterwards.
class VelctlFixture : public ::testing::Test {
 protected:
  VelctlFixture() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  }
  ~VelctlFixture() override {
    if (saved_) {
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  struct Result {
    int code;
    std::string out, err;
  };
  Result Run(std::vector<std::string> words) {
    std::ostringstream out, err;
    const int code = RunVelctl(words, out, err);
    return {code, out.str(), err.str()};
  }

  TempDir dir;

 private:
  std::optional<std::string> saved_;
};

}  // namespace dvel::velctl
