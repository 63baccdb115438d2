#include "tests/windows/ProgramFixture.h"
