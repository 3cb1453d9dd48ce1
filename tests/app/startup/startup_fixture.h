// Creates Form_main as the entry point does, in a fresh working directory,
// with every box answered by OK and kept.
#pragma once

#include <gtest/gtest.h>

#include "BoxRecorder.h"
#include "ScratchFolder.h"
#include "app/F_main.h"

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.Enter();
        Application->Initialize();
    }

    void Create() {
        Application->CreateForm(Form_main);
        ASSERT_NE(Form_main, nullptr);
    }

private:
    ScratchFolder scratch_{"krx45d-startup"};
    BoxRecorder boxes_;
};
