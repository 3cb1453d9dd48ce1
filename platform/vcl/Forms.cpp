// Forms, the application object with its message loop, and the screen.
#include "platform/vcl/Forms.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormWindow.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/PictureDecoding.h"
#include "platform/vcl/QtBridge.h"
#include "platform/win32/Milestones.h"

// Made during static initialisation, before main, so the constructor of the application sets up
// nothing of Qt; Initialize, Run and ProcessMessages each make sure of that themselves.
TApplication* Application = new TApplication;
TScreen* Screen = new TScreen;

// Buttons without a counterpart give no value, and mousePressEvent then drops the press.
std::optional<TMouseButton> ToMouseButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return std::nullopt;
    }
}

// On a press Qt already counts the new button among those held, so a left press with Shift down
// gives ssShift | ssLeft.
TShiftState ToShiftState(const QMouseEvent& event) {
    TShiftState shift = 0;
    const Qt::KeyboardModifiers keys = event.modifiers();
    const Qt::MouseButtons buttons = event.buttons();
    if (keys & Qt::ShiftModifier)
        shift |= ssShift;
    if (keys & Qt::AltModifier)
        shift |= ssAlt;
    if (keys & Qt::ControlModifier)
        shift |= ssCtrl;
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

namespace {

// A default QSize has a negative width, which the callers' test for a width above 0 takes as "use
// the real screen".
QSize& ScreenSizeForTesting() {
    static QSize size;
    return size;
}

TMonitor MonitorOf(const QScreen& screen) {
    QRect geometry = screen.geometry();
    // Only the size is replaced; the origin stays that of the real screen.
    if (ScreenSizeForTesting().width() > 0)
        geometry.setSize(ScreenSizeForTesting());
    return TMonitor(geometry.x(), geometry.y(), geometry.width(), geometry.height());
}

}  // namespace

// ---- FormWindow

FormWindow::FormWindow(TForm& form) : form_(form) {
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    // Child widgets carry their own background; the form paints its own.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FormWindow::~FormWindow() = default;

void FormWindow::TakeRegion(HRGN region) {
    region_.reset(region);
    if (region_)
        setMask(region_->region);
    else
        clearMask();
}

void FormWindow::AddIconImage(QByteArray png) {
    pendingIconImages_.push_back(std::move(png));
    if (framePainted_)
        ShowIcon();
}

// Decodes the images kept so far and adds them to those already in the icon. An image that does
// not decode is skipped, and clearing the list keeps each from being decoded twice.
void FormWindow::ShowIcon() {
    if (pendingIconImages_.empty())
        return;
    for (const QByteArray& png : pendingIconImages_) {
        QPixmap image;
        if (image.loadFromData(png, "PNG"))
            icon_.addPixmap(image);
    }
    pendingIconImages_.clear();
    setWindowIcon(icon_);
}

void FormWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Going through the rectangles one by one spares the space between two small areas that lie
    // far apart.
    for (const QRect& area : event->region())
        PaintArea(painter, area);
    // Once control is back in the loop the frame is on the screen.
    QTimer::singleShot(0, this, [this] {
        ReportMilestone("painted");
        framePainted_ = true;
        ShowIcon();
    });
    // Pictures still hidden decode once the frame has settled, off the path
    // of start-up and of the frames that follow a change.
    if (!decodeAheadPending_ && HiddenPicturesWaitForDecoding(form_)) {
        // Set before the timer starts, so that further frames within the delay queue no second
        // one. It is cleared before decoding, so that a later frame can ask again.
        decodeAheadPending_ = true;
        QTimer::singleShot(DecodeAheadDelayMs, this, [this] {
            decodeAheadPending_ = false;
            DecodeHiddenPicturesAhead(form_);
        });
    }
}

// Paints one area that needs repainting. Painting starts at the topmost
// visible opaque control that covers the whole area: what lies beneath it
// would only be painted over (a digit that changes must not cost a
// conversion of the background beneath it).
void FormWindow::PaintArea(QPainter& painter, const QRect& area) {
    const std::vector<TControl*>& controls = form_.Controls();
    const auto bounds = [](const TControl* control) {
        return QRect(control->Left(), control->Top(), control->Width(), control->Height());
    };
    const auto paintsHere = [&](const TControl* control) {
        return !control->IsWindowed() && control->Visible() && area.intersects(bounds(control));
    };
    // The search runs from the top down and leaves first one past the control found, or 0 when
    // there is none. With five controls and the covering one at index 2 it stops at 3, is lowered
    // to 2, and controls 2, 3 and 4 are painted.
    std::size_t first = controls.size();
    while (first > 0) {
        const TControl* control = controls[first - 1];
        // The cast relies on every control that is not windowed being a TGraphicControl;
        // paintsHere has ruled out the windowed ones.
        if (paintsHere(control) && static_cast<const TGraphicControl*>(control)->Opaque() &&
            bounds(control).contains(area))
            break;
        --first;
    }
    if (first == 0)
        painter.fillRect(area, ToQColor(form_.Color()));
    else
        --first;
    for (std::size_t index = first; index < controls.size(); ++index) {
        TControl* control = controls[index];
        if (!paintsHere(control))
            continue;
        // Clipped to the area, so that a control can draw just that part of
        // its picture.
        const QRect place = bounds(control);
        // Saved and restored around each control, so that its origin, clip and pen settings do not
        // reach the next one.
        painter.save();
        painter.translate(place.topLeft());
        painter.setClipRect((area & place).translated(-place.topLeft()));
        static_cast<TGraphicControl*>(control)->Paint(painter);
        painter.restore();
    }
}

void FormWindow::mousePressEvent(QMouseEvent* event) {
    const std::optional<TMouseButton> button = ToMouseButton(event->button());
    if (!button)
        return;
    // Kept before the handler runs, so that a drag begun there finds this press in PressPoint.
    pressPoint_ = event->globalPosition().toPoint();
    const QPoint at = event->position().toPoint();
    if (TControl* control = form_.ControlAtPos(at.x(), at.y()))
        RunGuarded([&] {
            control->MouseDown(*button, ToShiftState(*event), at.x() - control->Left(), at.y() - control->Top());
        });
}

void FormWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (TControl* control = form_.ControlAtPos(at.x(), at.y()))
        RunGuarded(
            [&] { control->MouseMove(ToShiftState(*event), at.x() - control->Left(), at.y() - control->Top()); });
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // Qt must not close the window by itself: Close decides whether the run ends or the form is
    // only hidden.
    event->ignore();
    form_.Close();
}

// ---- TForm

TForm::TForm(TComponent* AOwner) : TComponent(AOwner) {
    // Qt allows no widget before its application object exists.
    EnsureGuiApplication();
    window_ = new FormWindow(*this);
    // A form made while the application is loading one only notes its visibility; FormCreated
    // shows it later.
    loading_ = Application->loadingForm_;
}

TForm::~TForm() {
    // The controls go first: windowed ones hold child widgets of the window.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    delete window_;
    Application->FormDestroyed(this);
}

// The handle is the address of the FormWindow, not of the form, and must be cast back to that
// type.
HWND TForm::Handle() const { return reinterpret_cast<HWND>(window_); }

int TForm::Left() const { return window_->frameGeometry().x(); }
int TForm::Top() const { return window_->frameGeometry().y(); }
int TForm::Width() const { return window_->frameGeometry().width(); }
int TForm::Height() const { return window_->frameGeometry().height(); }

void TForm::SetLeft(int value) { window_->move(value, Top()); }
void TForm::SetTop(int value) { window_->move(Left(), value); }

// The width includes the window frame, while Qt resizes the inside. With a frame 8 wide in all, a
// value of 808 gives an inside of 800.
void TForm::SetWidth(int value) {
    const int frame = window_->frameGeometry().width() - window_->width();
    ResizeWindow(value - frame, window_->height());
}

void TForm::SetHeight(int value) {
    const int frame = window_->frameGeometry().height() - window_->height();
    ResizeWindow(window_->width(), value - frame);
}

void TForm::SetClientSize(int width, int height) { ResizeWindow(width, height); }

// A window whose least and greatest size are its size: the window manager
// neither offers to resize or maximize it nor does so on request.
void TForm::ResizeWindow(int width, int height) {
    if (borderStyle_ == bsSizeable) {
        // Limits left by an earlier fixed size would otherwise hold the window at that size.
        window_->setMinimumSize(0, 0);
        window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window_->resize(width, height);
    } else {
        window_->setFixedSize(width, height);
    }
}

TMonitor TForm::Monitor() const {
    // Before the first showing the window has no real place yet, so the primary screen counts. It
    // also serves when the centre of the window lies on no screen.
    QScreen* screen = shownOnce_ ? QGuiApplication::screenAt(window_->frameGeometry().center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return MonitorOf(*screen);
}

void TForm::SetVisible(bool value) {
    visible_ = value;
    if (loading_)
        return;
    if (value)
        ShowWindow();
    else
        window_->hide();
}

void TForm::ShowWindow() {
    // Centred only the first time, so that a form hidden and shown again stays where it was moved.
    // On a monitor 1920 wide starting at 0, a form 800 wide goes to 560.
    if (!shownOnce_ && position_ == poDesktopCenter) {
        const TMonitor monitor = Monitor();
        window_->move(monitor.Left() + (monitor.Width() - Width()) / 2,
                      monitor.Top() + (monitor.Height() - Height()) / 2);
    }
    shownOnce_ = true;
    StartDecodingVisiblePictures(*this);
    window_->show();
}

void TForm::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    window_->setWindowTitle(ToQString(caption));
}

void TForm::SetColor(TColor color) {
    if (color == color_)
        return;
    color_ = color;
    window_->update();
}

void TForm::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    window_->setWindowFlag(Qt::FramelessWindowHint, style == bsNone);
    // The size stays the same; the call sets the size limits anew for the new style.
    ResizeWindow(window_->width(), window_->height());
}

void TForm::AddIconImage(const std::uint8_t* png, std::size_t size) {
    // QByteArray copies the bytes here, so the caller's buffer need not last until the image is
    // decoded after the first frame.
    window_->AddIconImage(QByteArray(reinterpret_cast<const char*>(png), static_cast<qsizetype>(size)));
}

// Terminate only ends the loop, and Run hides the main form afterwards. Any other form stays alive
// and can be shown again.
void TForm::Close() {
    if (Application->MainForm() == this)
        Application->Terminate();
    else
        SetVisible(false);
}

void TForm::InsertControl(TControl* control) {
    // The order of this list is the painting order, so a control added later lies above the
    // earlier ones of its kind.
    controls_.push_back(control);
    InvalidateRect(control->Left(), control->Top(), control->Width(), control->Height());
}

// Also called from the destructor of TControl, when the subclass part is already gone: only what
// TControl itself holds may be used here.
void TForm::RemoveControl(TControl* control) {
    std::erase(controls_, control);
    if (control->Visible())
        InvalidateRect(control->Left(), control->Top(), control->Width(), control->Height());
}

TControl* TForm::ControlAtPos(int x, int y) const {
    auto contains = [x, y](const TControl* control) {
        // The right and bottom edges are outside: a control at 10 with a width of 20 takes x from
        // 10 to 29.
        return control->Visible() && x >= control->Left() && y >= control->Top() &&
               x < control->Left() + control->Width() && y < control->Top() + control->Height();
    };
    // Windowed controls lie above every graphic control; among each kind the
    // later one lies above.
    for (bool windowed : {true, false})
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
            if ((*it)->IsWindowed() == windowed && contains(*it))
                return *it;
    return nullptr;
}

void TForm::InvalidateRect(int left, int top, int width, int height) {
    if (width > 0 && height > 0)
        window_->update(left, top, width, height);
}

// ---- TApplication

namespace {

// Read end first, write end second; global because a signal handler gets no context of its own.
int EndSignalPipe[2] = {-1, -1};

void OnEndSignal(int) {
    // The interrupted code may be about to read errno, so the write must not change it. If the
    // pipe is full the byte is lost without harm, as those waiting in it wake the loop anyway.
    const int savedErrno = errno;
    const char byte = 0;
    (void)!write(EndSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

// SIGTERM, SIGINT and SIGHUP end the run as a close of the main form does, so
// that what the program does once the loop returns (letting go of the serial
// port) happens for them too. The handler only writes to a pipe; the loop
// sees it and ends, closing a box that is up, whose own loop would hold it.
void EndRunOnSignals() {
    static QSocketNotifier* notifier = nullptr;
    // A second Run keeps the notifier of the first. Without a pipe no handler is installed, and
    // the signals keep the action they had.
    if (notifier || pipe2(EndSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(EndSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        // Emptied completely, since the notifier fires again as long as bytes are left. The pipe
        // does not block, so the read fails once it is empty and ends the loop.
        while (read(EndSignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // Marked as ended before the boxes close, so that the loop in Run stops as soon as a box's
        // own loop returns to it.
        Application->Terminate();
        CloseOpenBoxes();
    });
    // Installed last, when the pipe and its reader are in place, so that the handler always has
    // somewhere to write.
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() { EnsureGuiApplication(); }

void TApplication::FormCreated(TForm* form) {
    // Both flags are cleared before OnCreate, so that a SetVisible in the handler acts at once and
    // forms it makes directly are not held back.
    loadingForm_ = false;
    form->loading_ = false;
    if (TNotifyEvent handler = form->OnCreate)
        handler(form);
    // The first form to get here becomes the main form. This comes after the handler, so a form
    // completed within it would take the place first.
    if (!mainForm_)
        mainForm_ = form;
    // The handler may have shown the form already; showing it again does not centre it a second
    // time.
    if (form->visible_)
        form->ShowWindow();
}

void TApplication::FormDestroyed(TForm* form) {
    // Forgotten here so that Run, which looks again after its loop, does not touch a deleted form.
    if (mainForm_ == form)
        mainForm_ = nullptr;
}

void TApplication::Run() {
    EnsureGuiApplication();
    // Without a main form there would be no window whose closing could end the loop.
    if (!mainForm_)
        return;
    EndRunOnSignals();
    // A Terminate before Run, for instance from OnCreate, means that the body never runs.
    while (!terminated_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Qt leaves deleteLater requests waiting when events are processed outside its own exec
        // loop, so they are carried out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (mainForm_)
        mainForm_->window_->hide();
}

void TApplication::ProcessMessages() {
    EnsureGuiApplication();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
    terminated_ = true;
    // The loop may be asleep waiting for an event and would not notice the flag until one came.
    // Before Qt is set up there is no dispatcher to wake.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

// Only a distinct value to pass around: it is the address of this object, and no window lies
// behind it.
HWND TApplication::Handle() const { return reinterpret_cast<HWND>(const_cast<TApplication*>(this)); }

int TApplication::MessageBox(const char* text, const char* caption, int flags) {
    std::vector<AnsiString> buttons{"OK"};
    // The low four bits name the button set; icon and other flags above them are ignored. Any set
    // but OK and Cancel gets a lone OK button.
    if ((flags & 0xF) == MB_OKCANCEL)
        buttons.push_back("Cancel");
    return RunDialog({TDialogKind::MessageBox, caption ? caption : "", text ? text : "", buttons});
}

void TApplication::ShowException(const Exception& e) { RunDialog({TDialogKind::Exception, Title, e.Message, {"OK"}}); }

// Looks at the environment alone and tries no connection. A platform other than xcb counts as
// given, xcb needs DISPLAY, and WAYLAND_DISPLAY counts only when no platform is set.
bool DisplayNamed() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0)
        return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return !platform && std::getenv("WAYLAND_DISPLAY");
    return true;
}

void RunWithoutDisplay() {
    // Qt reads this when its application object is made, so the call must come before that. A
    // value already set is replaced.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    DropHarmlessMessagesWithoutDisplay();
    // Boxes become lines on the error output. Each is answered with OK, so a question that also
    // offers Cancel counts as confirmed.
    SetDialogHook([](const TDialogRequest& request) {
        const AnsiString line = "krx45d: " + request.text + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return IDOK;
    });
}

// ---- TScreen

int TScreen::Width() const {
    // Checked first, so that with a test size set the answer needs no Qt application.
    if (ScreenSizeForTesting().width() > 0)
        return ScreenSizeForTesting().width();
    EnsureGuiApplication();
    return QGuiApplication::primaryScreen()->geometry().width();
}

int TScreen::Height() const {
    if (ScreenSizeForTesting().height() > 0)
        return ScreenSizeForTesting().height();
    EnsureGuiApplication();
    return QGuiApplication::primaryScreen()->geometry().height();
}

// A size of 0 by 0 brings back that of the real screen.
void TScreen::SetSizeForTesting(int width, int height) { ScreenSizeForTesting() = QSize(width, height); }
