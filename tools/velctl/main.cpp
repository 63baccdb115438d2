#include <iostream>
#include <string>
#include <vector>

#include "tools/velctl/Velctl.h"

int main(int argc, char** argv) {
  return dvel::velctl::RunVelctl(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                 std::cerr);
}
