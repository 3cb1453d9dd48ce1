/*
 * Copies each box request into a list and answers IDOK through a dialog hook, which gives way to
 * the earlier hook at destruction.
 */
#include "BoxRecorder.h"

#include "platform/win32/Win32Types.h"

BoxRecorder::BoxRecorder() {
    previous_ = SetDialogHook([this](const TDialogRequest& request) {
        boxes.push_back(request);
        return IDOK;
    });
}

BoxRecorder::~BoxRecorder() { SetDialogHook(previous_); }

std::vector<AnsiString> BoxRecorder::Texts() const {
    std::vector<AnsiString> texts;
    for (const TDialogRequest& box : boxes)
        texts.push_back(box.text);
    return texts;
}
