// Creates Form_main as the entry point does, in a fresh working directory,
// with every box answered by OK and kept.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <unistd.h>

#include "app/F_main.h"
#include "platform/vcl/Dialogs.h"

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir_ = std::filesystem::current_path();
        char pattern[] = "/tmp/krx45d-startup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDir_ = pattern;
        std::filesystem::current_path(workDir_);
        SetDialogHook([this](const TDialogRequest& request) {
            Boxes.push_back(request);
            return IDOK;
        });
        Application->Initialize();
    }

    void TearDown() override {
        SetDialogHook({});
        std::filesystem::current_path(previousDir_);
        std::filesystem::remove_all(workDir_);
    }

    void Create() {
        Application->CreateForm(Form_main);
        ASSERT_NE(Form_main, nullptr);
    }

    std::filesystem::path WorkDir() const { return workDir_; }
    std::vector<TDialogRequest> Boxes;

private:
    std::filesystem::path previousDir_;
    std::filesystem::path workDir_;
};
