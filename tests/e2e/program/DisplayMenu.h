// The display menu as a user works it: a right press on the background opens
// it, a press on a row chooses the row and closes it.
#pragma once

#include <gtest/gtest.h>

#include "WholeProgram.h"

namespace e2e {

// Opens the display menu of the window at its initial size and chooses the
// row (1 "显示最大化" ... 6); fails, saying which, when the menu did not open
// or stayed open.
::testing::AssertionResult ChooseDisplayRow(WholeProgram& program, int row);

}  // namespace e2e
