// A real main form for the display tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScratchForm.h"
#include "app/F_main.h"

// Creates Form_main through the application object in a fresh working
// directory whose Init.ini names COM9, baud index 8, station 10 and a 250 ms
// cycle, on a 1920 x 1080 screen. Every box is answered with OK and kept.
class DisplayFormTest : public ::testing::Test {
protected:
    static constexpr int Cycle = 250;

    void SetUp() override;
    void TearDown() override;

    TForm_main& Form() { return *Form_main; }

    ScratchForm scratch_{"krx45d-display"};
    std::vector<TDialogRequest>& boxes_ = scratch_.Boxes();
};

// What the three positions show, read from the controls' visibility: per
// position the digit, '_' when no control is visible, '#' when more than one
// is; a '.' follows the middle digit when its point picture is the one shown.
std::string VisibleReadout(const TForm_main& form);
// The same, read from ShownDigit.
std::string RecordedReadout();
// Hides all 40 digit controls, so that a later look shows only the
// controls that were made visible since.
void HideAllDigitControls(const TForm_main& form);
