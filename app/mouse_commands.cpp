// TEMPORARY STUB: replaced by the real mouse commands.
#include "F_main.h"
void TForm_main::Image_MainMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TForm_main::ListBox_RootMouseMove(TObject*, TShiftState, int, int) {}
void TForm_main::ListBox_RootMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TForm_main::Label_comportMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TForm_main::ListBox_COMnMouseMove(TObject*, TShiftState, int, int) {}
void TForm_main::ListBox_COMnMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
