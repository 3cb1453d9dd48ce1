/*
 * Checks that message boxes and exception reports reach a replaceable hook, which gets the request
 * and supplies the button result. The fixture installs a hook that stores each request and returns
 * a preset answer, so a test sets the answer, opens a box and then inspects what was stored.
 */
#include <gtest/gtest.h>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        SetDialogHook([this](const TDialogRequest& request) {
            seen_.push_back(request);
            return answer_;
        });
    }
    // The hook captures the fixture, so it must be gone before the fixture is destroyed.
    void TearDown() override { SetDialogHook({}); }

    std::vector<TDialogRequest> seen_;
    int answer_ = IDOK;
};

void ExpectRequest(const TDialogRequest& request, TDialogKind kind, const AnsiString& caption, const AnsiString& text,
                   const std::vector<AnsiString>& buttons) {
    EXPECT_EQ(request.kind, kind);
    EXPECT_EQ(request.caption, caption);
    EXPECT_EQ(request.text, text);
    EXPECT_EQ(request.buttons, buttons);
}

TEST_F(DialogTest, EveryBoxGoesThroughTheHook) {
    ShowMessage("文件为空!");
    // Set after the first box, so only the later ones get it; the cancel must come back as the
    // result of MessageBox.
    answer_ = IDCANCEL;
    const int result = Application->MessageBox("Can't perform one of the  file read operation", "Alert", MB_OKCANCEL);
    Application->ShowException(Exception("Cannot create file"));
    ASSERT_EQ(seen_.size(), 3u);
    ExpectRequest(seen_[0], TDialogKind::Message, "krx45d", "文件为空!", {"OK"});
    ExpectRequest(seen_[1], TDialogKind::MessageBox, "Alert", "Can't perform one of the  file read operation",
                  {"OK", "Cancel"});
    EXPECT_EQ(result, IDCANCEL);
    ExpectRequest(seen_[2], TDialogKind::Exception, "krx45d", "Cannot create file", {"OK"});
}

TEST_F(DialogTest, MessageBoxWithOkOnlyOffersOneButton) {
    EXPECT_EQ(Application->MessageBox("text", "caption", MB_OK), IDOK);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].buttons, std::vector<AnsiString>{"OK"});
}

TEST_F(DialogTest, SettingAHookReturnsThePreviousOne) {
    int calls = 0;
    // The returned hook is the fixture's. The comma expression counts the call and then answers
    // IDOK.
    TDialogHook previous = SetDialogHook([&](const TDialogRequest&) { return ++calls, IDOK; });
    ShowMessage("one");
    // Back to the fixture's hook: it never saw "one", so "two" is its only entry.
    SetDialogHook(previous);
    ShowMessage("two");
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].text, "two");
}

}  // namespace
