// The display menu and the port menu as a user works them: a right press on
// the background, or a left press on the port, opens the menu, a press on a
// row chooses the row and closes it.
#pragma once

#include <gtest/gtest.h>

#include "WholeProgram.h"

namespace e2e {

// Opens the display menu of the window at its initial size and chooses the
// row (1 "显示最大化" ... 6); fails, saying which, when the menu did not open
// or stayed open.
::testing::AssertionResult ChooseDisplayRow(WholeProgram& program, int row);
// Opens the port menu and chooses the row (0 "COM1", 2 "COM3" ...); fails
// when the menu did not open.
::testing::AssertionResult ChoosePortRow(WholeProgram& program, int row);

}  // namespace e2e
