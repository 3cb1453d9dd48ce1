// Modal message boxes; a hook stands in for them in tests.
#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/vcl/QtBridge.h"

namespace {

TDialogHook& Hook() {
    static TDialogHook hook;
    return hook;
}

QMessageBox::Icon IconOf(TDialogKind kind) {
    return kind == TDialogKind::Exception ? QMessageBox::Critical : QMessageBox::NoIcon;
}

int ResultOf(const AnsiString& button) { return button == "Cancel" ? IDCANCEL : IDOK; }

// The box runs its own message loop until a button is pressed.
int ShowBox(const TDialogRequest& request) {
    EnsureGuiApplication();
    QMessageBox box(IconOf(request.kind), ToQString(request.caption), ToQString(request.text));
    std::vector<std::pair<QAbstractButton*, int>> results;
    for (const AnsiString& button : request.buttons) {
        const int result = ResultOf(button);
        const auto role = result == IDCANCEL ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        results.emplace_back(box.addButton(ToQString(button), role), result);
    }
    box.exec();
    for (const auto& [button, result] : results)
        if (box.clickedButton() == button)
            return result;
    // Closed without a button: the box's cancel answer, as Escape gives it.
    return results.size() > 1 ? IDCANCEL : IDOK;
}

}  // namespace

void CloseOpenBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            box->done(0);
}

TDialogHook SetDialogHook(TDialogHook hook) {
    TDialogHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

int RunDialog(const TDialogRequest& request) {
    if (TDialogHook hook = Hook())
        return hook(request);
    return ShowBox(request);
}

void ShowMessage(const AnsiString& msg) { RunDialog({TDialogKind::Message, Application->Title, msg, {"OK"}}); }
