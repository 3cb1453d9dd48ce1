// The main form's definition: every component in creation order with its
// stored properties and handler bindings.
#include "resources/FormDefinition.h"

#include <functional>

#include "app/Display.h"
#include "app/F_main.h"
#include "resources/Pictures.h"

namespace {

// Makes a component with the form passed to its constructor and gives it its name. Nothing here
// deletes it; the callers store the pointer in a field of the form. Components without a place on
// the form, such as the timers, use this directly.
template <class T>
T* Create(TForm_main& form, const char* name) {
    T* component = new T(&form);
    component->SetName(name);
    return component;
}

// Adds bounds and a parent to Create. The bounds are set before the parent, so the control already
// has its place when it joins the form.
template <class T>
T* Place(TForm_main& form, const char* name, int left, int top, int width, int height) {
    T* control = Create<T>(form, name);
    control->SetBounds(left, top, width, height);
    control->SetParent(&form);
    return control;
}

// Binds a member function to this form, leaving the event's own arguments open. The result holds a
// plain pointer to the form, so the form must outlive every control that keeps such a handler.
TMouseEvent MouseDown(TForm_main& form, void (TForm_main::*handler)(TObject*, TMouseButton, TShiftState, int, int)) {
    return std::bind_front(handler, &form);
}

TMouseMoveEvent MouseMove(TForm_main& form, void (TForm_main::*handler)(TObject*, TShiftState, int, int)) {
    return std::bind_front(handler, &form);
}

void LoadPicture(TImage& image, EmbeddedPicture picture) { image.Picture.LoadFromJpegData(picture.data, picture.size); }

// The window's icon is the menu entry's, at each size drawn.
void DefineIcon(TForm_main& form) {
    for (int index = 0; index < IconPictureCount(); ++index)
        form.AddIconImage(IconPicture(index).data, IconPicture(index).size);
}

// Sets the form's own properties before any component exists. FormCreate is only bound here, not
// called, and the form is made visible after its size, position and handler are set.
void DefineForm(TForm_main& form) {
    form.SetName("Form_main");
    form.SetBorderStyle(bsNone);
    form.SetCaption("Form_main");
    form.SetLeft(375);
    form.SetTop(128);
    form.SetClientSize(InitialClientWidth, InitialClientHeight);
    form.SetPosition(poDesktopCenter);
    form.SetColor(clBtnFace);
    form.SetFont(TFont{"MS Sans Serif", -11, clWindowText, DEFAULT_CHARSET, 0});
    form.OnCreate = std::bind_front(&TForm_main::FormCreate, &form);
    form.SetVisible(true);
}

// The full-size picture comes first, ahead of the controls that lie within its 910 by 522 area.
// The power image takes its bounds from PowerBoundsInitial rather than from numbers written here.
void DefineBackground(TForm_main& form) {
    form.Image_Main = Place<TImage>(form, "Image_Main", 0, 0, 910, 522);
    LoadPicture(*form.Image_Main, BackgroundPicture());
    form.Image_Main->OnMouseDown = MouseDown(form, &TForm_main::Image_MainMouseDown);

    form.ImagePower = Place<TImage>(form, "ImagePower", PowerBoundsInitial.left, PowerBoundsInitial.top,
                                    PowerBoundsInitial.width, PowerBoundsInitial.height);
    LoadPicture(*form.ImagePower, PowerPicture());
    form.ImagePower->Proportional = true;
    form.ImagePower->OnMouseDown = MouseDown(form, &TForm_main::ImagePowerMouseDown);
}

// Every digit image has the same 300 by 400 box and the background's mouse handler, so a press on
// a digit is handled like one on the picture behind it.
TImage* DefineDigit(TForm_main& form, const char* name, int left, int top, EmbeddedPicture picture) {
    TImage* image = Place<TImage>(form, name, left, top, 300, 400);
    LoadPicture(*image, picture);
    image->Stretch = true;
    image->OnMouseDown = MouseDown(form, &TForm_main::Image_MainMouseDown);
    return image;
}

// The controls of each position, in the order of their names.
void DefineDigits(TForm_main& form) {
    // The table holds addresses of the form's fields, so that the loop can fill them. A field's
    // index gives both its name and its picture, so the order must stay 0 to 9. All ten images
    // share one place, and which of them shows is not decided here.
    TImage** const first[10] = {&form.Image1_0, &form.Image1_1, &form.Image1_2, &form.Image1_3, &form.Image1_4,
                                &form.Image1_5, &form.Image1_6, &form.Image1_7, &form.Image1_8, &form.Image1_9};
    for (int digit = 0; digit < 10; ++digit)
        *first[digit] = DefineDigit(form, ("Image1_" + std::to_string(digit)).c_str(), 1, 59, DigitPicture(digit));

    struct Middle {
        TImage** field;
        int number;
    };
    // Sorted by name as text, which puts Image2_10 to Image2_19 before Image2_2. The row is
    // therefore not the control's number, and each entry carries its own: the third row is number
    // 10.
    const Middle middle[20] = {
        {&form.Image2_0, 0},   {&form.Image2_1, 1},   {&form.Image2_10, 10}, {&form.Image2_11, 11},
        {&form.Image2_12, 12}, {&form.Image2_13, 13}, {&form.Image2_14, 14}, {&form.Image2_15, 15},
        {&form.Image2_16, 16}, {&form.Image2_17, 17}, {&form.Image2_18, 18}, {&form.Image2_19, 19},
        {&form.Image2_2, 2},   {&form.Image2_3, 3},   {&form.Image2_4, 4},   {&form.Image2_5, 5},
        {&form.Image2_6, 6},   {&form.Image2_7, 7},   {&form.Image2_8, 8},   {&form.Image2_9, 9}};
    for (const Middle& control : middle) {
        // Numbers 0 to 9 take the plain digit and 10 to 19 the point picture of the number less
        // 10, so 14 uses PointPicture(4).
        const EmbeddedPicture picture =
            control.number < 10 ? DigitPicture(control.number) : PointPicture(control.number - 10);
        *control.field = DefineDigit(form, ("Image2_" + std::to_string(control.number)).c_str(), 305, 56, picture);
    }

    TImage** const last[10] = {&form.Image3_0, &form.Image3_1, &form.Image3_2, &form.Image3_3, &form.Image3_4,
                               &form.Image3_5, &form.Image3_6, &form.Image3_7, &form.Image3_8, &form.Image3_9};
    // The last position starts at 610 and is 300 wide, which ends at the background's right edge
    // of 910.
    for (int digit = 0; digit < 10; ++digit)
        *last[digit] = DefineDigit(form, ("Image3_" + std::to_string(digit)).c_str(), 610, 56, DigitPicture(digit));
}

// Sets the look shared by the labels, white text on a transparent ground; the callers choose only
// place, caption, font height and style.
TLabel* DefineLabel(TForm_main& form, const char* name, int left, int top, int width, int height, const char* caption,
                    int fontHeight, TFontStyles style) {
    TLabel* label = Place<TLabel>(form, name, left, top, width, height);
    label->Transparent = true;
    label->WordWrap = true;
    label->SetFont(TFont{"MS Sans Serif", fontHeight, clWhite, DEFAULT_CHARSET, style});
    label->SetCaption(caption);
    return label;
}

// Sets the look shared by both menu lists. Rows are added by the caller, and each is 16 high.
TListBox* DefineList(TForm_main& form, const char* name, int left, int top, int width, int height, int tabOrder) {
    TListBox* list = Place<TListBox>(form, name, left, top, width, height);
    list->SetColor(clWindowFrame);
    list->SetFont(TFont{"MS Sans Serif", -13, clWindow, DEFAULT_CHARSET, 0});
    list->SetItemHeight(16);
    list->TabOrder = tabOrder;
    return list;
}

void DefineStatusAndMenus(TForm_main& form) {
    form.Label_model = DefineLabel(form, "Label_model", 16, 16, 170, 20, "KRX45D Standalone", -16, fsBold);
    // The model label passes presses to the background's handler, whereas the port label below has
    // a handler of its own. The other labels are given none.
    form.Label_model->OnMouseDown = MouseDown(form, &TForm_main::Image_MainMouseDown);
    form.Label_comport = DefineLabel(form, "Label_comport", 720, 504, 30, 13, "COM5", -11, 0);
    form.Label_comport->OnMouseDown = MouseDown(form, &TForm_main::Label_comportMouseDown);
    // These captions are starting text only; nothing here ties them to Comm1, whose rate is set
    // separately.
    form.Label_baudrate = DefineLabel(form, "Label_baudrate", 760, 504, 24, 13, "9600", -11, 0);
    form.Label_ID = DefineLabel(form, "Label_ID", 816, 504, 12, 13, "10", -11, 0);
    form.Label_Cycle = DefineLabel(form, "Label_Cycle", 840, 504, 24, 13, "1000", -11, 0);
    form.Label_ms = DefineLabel(form, "Label_ms", 872, 504, 15, 13, "mS", -11, 0);
    form.Label_SID = DefineLabel(form, "Label_SID", 800, 504, 11, 13, "ID", -11, 0);
    // Starts empty, to the left of the "dB" label.
    form.Label_DBV = DefineLabel(form, "Label_DBV", 136, 503, 3, 13, "", -11, 0);
    form.Label_BD = DefineLabel(form, "Label_BD", 176, 503, 13, 13, "dB", -11, 0);

    form.Memo1 = Place<TMemo>(form, "Memo1", 312, 384, 185, 89);
    form.Memo1->Lines().Add("Memo1");
    // Hidden from the start, though it still holds tab position 0, ahead of the two lists.
    form.Memo1->SetVisible(false);
    form.Memo1->WordWrap = false;
    form.Memo1->TabOrder = 0;

    form.ListBox_Root = DefineList(form, "ListBox_Root", DisplayMenuBounds.left, DisplayMenuBounds.top,
                                   DisplayMenuBounds.width, DisplayMenuBounds.height, 1);
    // The blank first row shifts the six commands to indexes 1 to 6, with another blank at 7.
    // Adding or moving a row changes the index that a handler would see.
    for (const char* row :
         {"", "显示最大化", "显示最小化", "显示初始大小", "显示测量最大值", "显示正常测量值", "退出设置窗口", ""})
        form.ListBox_Root->Items().Add(row);
    form.ListBox_Root->SetVisible(false);
    form.ListBox_Root->OnMouseDown = MouseDown(form, &TForm_main::ListBox_RootMouseDown);
    form.ListBox_Root->OnMouseMove = MouseMove(form, &TForm_main::ListBox_RootMouseMove);

    form.ListBox_COMn = DefineList(form, "ListBox_COMn", PortMenuBounds.left, PortMenuBounds.top, PortMenuBounds.width,
                                   PortMenuBounds.height, 2);
    // There is no blank row here, so the index is the port number less one: COM5 is at index 4.
    for (int port = 1; port <= 16; ++port)
        form.ListBox_COMn->Items().Add("COM" + std::to_string(port));
    form.ListBox_COMn->OnMouseDown = MouseDown(form, &TForm_main::ListBox_COMnMouseDown);
    form.ListBox_COMn->OnMouseMove = MouseMove(form, &TForm_main::ListBox_COMnMouseMove);
}

// These parts have no bounds or parent, hence Create instead of Place. Timer1 is enabled from the
// start with an interval of 500 ms; Timer2 is prepared with 100 ms but stays off until something
// enables it.
void DefineNonVisual(TForm_main& form) {
    form.Comm1 = Create<TComm>(form, "Comm1");
    form.Comm1->SetBaudRate(115200);

    form.Timer1 = Create<TTimer>(form, "Timer1");
    form.Timer1->SetInterval(500);
    form.Timer1->SetEnabled(true);
    form.Timer1->SetOnTimer(std::bind_front(&TForm_main::Timer1Timer, &form));

    form.Timer2 = Create<TTimer>(form, "Timer2");
    form.Timer2->SetEnabled(false);
    form.Timer2->SetInterval(100);
    form.Timer2->SetOnTimer(std::bind_front(&TForm_main::Timer2Timer, &form));
}

}  // namespace

// Runs the steps in creation order: the form itself, then the background, the digits, and the
// labels and lists that come after them. Call it once per form, since a second call would make new
// components and overwrite the pointers to the first ones.
void LoadFormDefinition(TForm_main& form) {
    DefineForm(form);
    DefineIcon(form);
    DefineBackground(form);
    DefineDigits(form);
    DefineStatusAndMenus(form);
    DefineNonVisual(form);
}
