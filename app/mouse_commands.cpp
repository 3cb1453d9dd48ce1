// The mouse commands: dragging the window, the display menu and the port menu.
#include "app/Display.h"
#include "app/F_main.h"
#include "app/ReadingHandOff.h"
#include "platform/win32/WinWindow.h"

namespace {

constexpr int FirstDisplayRow = 1;
constexpr int LastDisplayRow = 6;
constexpr int LastPortRow = 15;
constexpr int HighestPortNo = 16;

enum DisplayRow { drMaximize = 1, drMinimize = 2, drInitialSize = 3, drMaxHoldOn = 4, drMaxHoldOff = 5 };

// A pointer above the list's top edge (only while the list holds the mouse)
// names no row, so the highlight stays where it is.
void Highlight(TListBox* list, int row) {
    if (row < 0)
        return;
    if (!list->Selected(row))
        list->SetSelected(row, true);
}

void ClosePortIfOpen(TComm* comm) {
    if (comm->FPortOpen == 1)
        comm->SetPortOpen(false);
}

}  // namespace

void TForm_main::Image_MainMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    Timer1->SetEnabled(false);
    if (Button == mbLeft) {
        ReleaseCapture();
        SendMessageA(Handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
    } else if (Button == mbRight) {
        ListBox_Root->SetLeft(DisplayMenuBounds.left);
        ListBox_Root->SetTop(Height() - ListBox_Root->Height());
        ListBox_Root->SetVisible(true);
    }
    Timer1->SetInterval(static_cast<unsigned>(FCycle));
    Timer1->SetEnabled(true);
}

void TForm_main::ListBox_RootMouseMove(TObject*, TShiftState, int, int Y) {
    int row = Y / MenuRowHeight;
    if (row > LastDisplayRow)
        row = LastDisplayRow;
    if (row == 0)
        row = FirstDisplayRow;
    Highlight(ListBox_Root, row);
}

void TForm_main::ListBox_RootMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    switch (ListBox_Root->ItemIndex()) {
    case drMaximize: MaximizeCommand(); break;
    case drMinimize: MinimizeCommand(); break;
    case drInitialSize: InitialSizeCommand(); break;
    case drMaxHoldOn:
        MaxHold = 1;
        MaxValue = 0;
        break;
    case drMaxHoldOff:
        MaxHold = 0;
        MaxValue = 0;
        Label_BD->SetVisible(false);
        Label_DBV->SetVisible(false);
        break;
    default: break;
    }
    ListBox_Root->SetVisible(false);
}

void TForm_main::Label_comportMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Timer1->SetEnabled(false);
    PollSuspended = 1;
    ListBox_COMn->SetLeft(Label_comport->Left());
    ListBox_COMn->SetTop(Height() - PortMenuAboveBottom);
    ListBox_COMn->SetVisible(true);
    ClosePortIfOpen(Comm1);
}

void TForm_main::ListBox_COMnMouseMove(TObject*, TShiftState, int, int Y) {
    int row = Y / MenuRowHeight;
    if (row > LastPortRow)
        row = LastPortRow;
    Highlight(ListBox_COMn, row);
}

// Closing even a port that is not open: a port chosen here that will not open
// is reported anew.
void TForm_main::ListBox_COMnMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Comm1->SetPortOpen(false);
    FPortNo = ListBox_COMn->ItemIndex() + 1;
    if (FPortNo > HighestPortNo)
        FPortNo = HighestPortNo;
    ApplySerialSettings();
    HandOnPortInUse(Comm1->CommPort());
    PollSuspended = 0;
    Timer1->SetEnabled(true);
    ListBox_COMn->SetVisible(false);
}
