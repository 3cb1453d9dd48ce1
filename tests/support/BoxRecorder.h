// Stands in for every box while it lives: answers OK and keeps the request.
#pragma once

#include <vector>

#include "platform/vcl/Dialogs.h"

class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    // The texts of the boxes so far, in order.
    std::vector<AnsiString> Texts() const;

    std::vector<TDialogRequest> boxes;

private:
    TDialogHook previous_;
};
