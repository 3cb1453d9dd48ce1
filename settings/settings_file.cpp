// LoadSettings: Init.ini in the program's folder, written with the defaults
// when there is none, read into the form's settings fields, and the box a
// file that cannot be read brings up.
#include <optional>

#include "app/F_main.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/WinFile.h"
#include "settings/setting_values.h"
#include "settings/settings_read.h"
#include "settings/settings_text.h"

namespace {

// Any entry counts, a directory too.
bool EntryExists(const AnsiString& path) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

// Throws EFCreateError when the file cannot be created; start-up cannot go
// on without it.
void WriteDefaultSettings(const AnsiString& path) {
    TStrings& lines = Form_main->Memo1->Lines();
    lines.SetText("");
    lines.Add(IntToStr(9));
    lines.Add(IntToStr(8));
    lines.Add(IntToStr(10));
    lines.Add(IntToStr(100));
    lines.SaveToFile(path);
}

// Init.ini in the working folder, whose name ends in a separator only when it
// is the root.
AnsiString SettingsPath() {
    const bool endsInSeparator = !AppDir.empty() && AppDir.back() == '/';
    return AppDir + (endsInSeparator ? "" : "/") + "Init.ini";
}

void ShowSettingsBox(SettingsBox box) {
    if (box == SettingsBox::Empty)
        ShowMessage("文件为空!");
    else if (box == SettingsBox::Alert)
        Application->MessageBox("Can't perform one of the  file read operation", "Alert", MB_OKCANCEL);
}

}  // namespace

void LoadSettings() {
    const AnsiString path = SettingsPath();
    if (!EntryExists(path))
        WriteDefaultSettings(path);

    TForm_main& form = *Form_main;
    SettingsRead read{SettingsBox::Alert, 0};
    try {
        if (const std::optional<AnsiString> bytes = ReadSettingsFile(path))
            read = ReadSettings(*bytes, form.Memo1->Lines(),
                                {&form.FPortNo, &form.FBaudIndex, &form.FStationID, &form.FCycle});
    } catch (...) {
        // Whatever stops the reading is reported in the one alert below.
    }
    ShowSettingsBox(read.box);
    CheckSettingValues(read.fieldsRead);
}
