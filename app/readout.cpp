// The seven-segment readout: which digit picture each of the three positions
// shows, and the maximum-hold text in the status row.
#include <iterator>

#include "app/Display.h"
#include "app/F_main.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr int FirstWithoutDecimal = 1000;

// A reading in tenths as text with the point before its last digit ("65.4", ".5").
AnsiString TenthsText(int reading) {
    AnsiString text = IntToStr(reading);
    text.insert(std::prev(text.end()), '.');
    return text;
}

void HideRecorded(const TForm_main& form, int position, int entry) {
    if (entry == NoDigitShown)
        return;
    form.DigitControl(position, DigitOfEntry(entry))->SetVisible(false);
    if (position == MiddlePosition)
        form.DigitControl(position, DigitOfEntry(entry) + PointPictureOffset)->SetVisible(false);
}

void BringUpToDate(const TForm_main& form, int position, int wanted) {
    int& shown = ShownEntry(position);
    if (shown == wanted)
        return;
    HideRecorded(form, position, shown);
    shown = wanted;
    form.DigitControl(position, ControlNumberOfEntry(wanted))->SetVisible(true);
}

}  // namespace

// A reading the digits cannot show leaves them as they are, drawn dimmed, and
// takes no part in the maximum: the maximum is always a number the digits show.
void TForm_main::ShowReading(int Reading) {
    MarkReadingCame(ReadingShowable(Reading));
    if (MaxHold == 1) {
        const AnsiString text = TenthsText(Reading);
        if (ReadingShowable(Reading) && Reading > MaxValue)
            MaxValue = Reading;
        Reading = MaxValue;
        Label_DBV->SetCaption(text);
        Label_BD->SetVisible(true);
        Label_DBV->SetVisible(true);
    }
    if (!ReadingShowable(Reading))
        return;
    DecomposeReading(Reading);
    const int thousands = ReadingDigits[0];
    const int hundreds = ReadingDigits[1];
    const int tens = ReadingDigits[2];
    const int units = ReadingDigits[3];
    if (Reading < FirstWithoutDecimal) {
        BringUpToDate(*this, 1, hundreds);
        BringUpToDate(*this, 2, tens + MiddlePointVariant);
        BringUpToDate(*this, 3, units);
    } else {
        BringUpToDate(*this, 1, thousands);
        BringUpToDate(*this, 2, hundreds);
        BringUpToDate(*this, 3, tens);
    }
}

void DecomposeReading(int Value) {
    if (Value > 9999)
        Value = 9999;
    ReadingDigits[0] = static_cast<Byte>((Value / 1000) % 10);
    ReadingDigits[1] = static_cast<Byte>((Value / 100) % 10);
    ReadingDigits[2] = static_cast<Byte>((Value / 10) % 10);
    ReadingDigits[3] = static_cast<Byte>(Value % 10);
}
