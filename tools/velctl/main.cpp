/*
 * Starts velctl with every word after the program name, printing to the standard output and error
 * streams.
 */
#include <iostream>
#include <string>
#include <vector>

#include "platform/MemoryReuse.h"
#include "tools/velctl/Velctl.h"

int main(int argc, char** argv) {
  // Called first, before RunVelctl does any work; its exit code becomes the process's exit status.
  dvel::KeepFreedMemoryForReuse();
  return dvel::velctl::RunVelctl(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                 std::cerr);
}
