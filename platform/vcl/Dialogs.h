// Modal message boxes, and the hook through which tests see and answer them.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/System.h"

enum class TDialogKind { Message, MessageBox, Exception };

struct TDialogRequest {
    TDialogKind kind;
    AnsiString caption;
    AnsiString text;
    std::vector<AnsiString> buttons;  // "OK", "Cancel", ...
};

// Returns the result of the button pressed (IDOK, IDCANCEL, ...). While a hook
// is set, no box is shown: the hook stands in for the box and its loop.
using TDialogHook = std::function<int(const TDialogRequest&)>;

// Installs a hook and returns the previous one; an empty hook shows real boxes.
TDialogHook SetDialogHook(TDialogHook hook);

// A modal box with the text and an OK button, titled with the application title.
void ShowMessage(const AnsiString& msg);

// Shows a request through the hook or as a real modal box.
int RunDialog(const TDialogRequest& request);
