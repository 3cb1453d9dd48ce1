// Forms, the application object and the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/win32/Win32Types.h"

class FormWindow;

enum TBorderStyle { bsNone, bsSingle, bsSizeable };
enum TPosition { poDesigned, poDesktopCenter, poScreenCenter };

// A monitor's place on the desktop, in pixels; a monitor left of or above
// the primary one has a negative Left or Top.
class TMonitor {
public:
    TMonitor(int left, int top, int width, int height) : left_(left), top_(top), width_(width), height_(height) {}
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int left_;
    int top_;
    int width_;
    int height_;
};

// A top-level window. It paints its graphic controls in creation order (a
// later one above an earlier one) and hands a press to the topmost visible
// control under the pointer; windowed controls lie above all graphic ones.
class TForm : public TComponent {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    HWND Handle() const;
    FormWindow* Window() const { return window_; }

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);
    void SetClientSize(int width, int height);
    // The monitor that holds the window's centre; the primary one until the
    // window is first shown.
    TMonitor Monitor() const;

    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    void Show() { SetVisible(true); }

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font) { font_ = font; }
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool value) { doubleBuffered_ = value; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    // Only a sizeable form lets the window manager change its size; the
    // others keep the size the program gives them.
    void SetBorderStyle(TBorderStyle style);
    // Adds one size of the window's icon in task bars and window switchers,
    // from a PNG image; the window system picks the size it shows.
    void AddIconImage(const std::uint8_t* png, std::size_t size);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }

    TNotifyEvent OnCreate;

    // Closing the main form ends the run once control is back in the main
    // message loop; a handler that is waiting inside ProcessMessages runs to
    // its end first.
    void Close();

    // The controls whose parent is this form, in creation order.
    const std::vector<TControl*>& Controls() const { return controls_; }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // The topmost visible control at a point of the client area, or null.
    TControl* ControlAtPos(int x, int y) const;
    void InvalidateRect(int left, int top, int width, int height);

private:
    friend class TApplication;
    // Shows the window, centred on the first show when the position asks so.
    void ShowWindow();
    void ResizeWindow(int width, int height);

    FormWindow* window_ = nullptr;
    std::vector<TControl*> controls_;
    AnsiString caption_;
    TColor color_ = clBtnFace;
    TFont font_;
    bool visible_ = false;
    bool shownOnce_ = false;
    // While the application creates the form, Visible is only stored.
    bool loading_ = false;
    bool doubleBuffered_ = false;
    TBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();

    // Stores the new form in the reference before the form's constructor body
    // runs. Runs OnCreate after the constructor, makes the first form the main
    // form and shows the form when it is visible. When the constructor throws,
    // the reference is null again and the exception passes on.
    // The fields start at zero because every form initialises each of its
    // fields: a zero fill of the memory before the constructor would not
    // count, as the object's life begins only with its constructor.
    template <class T>
    void CreateForm(T*& reference) {
        void* memory = ::operator new(sizeof(T));
        reference = static_cast<T*>(memory);
        T* form;
        loadingForm_ = true;
        try {
            form = new (memory) T(this);
        } catch (...) {
            loadingForm_ = false;
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        FormCreated(form);
    }

    // The message loop, until the main form closes or the process gets
    // SIGTERM, SIGINT or SIGHUP.
    void Run();
    // Dispatches every message waiting, then returns at once.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }

    TForm* MainForm() const { return mainForm_; }
    HWND Handle() const;
    AnsiString Title = "krx45d";

    // A modal box with its own message loop; returns IDOK, IDCANCEL, ...
    int MessageBox(const char* text, const char* caption, int flags);
    void ShowException(const Exception& e);

private:
    friend class TForm;
    void FormCreated(TForm* form);
    void FormDestroyed(TForm* form);

    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool loadingForm_ = false;
};

extern TApplication* Application;

// False when windows have nowhere to go: no window system is named in the
// environment.
bool DisplayNamed();
// A display that is named but cannot be reached shows only when the
// application connects to it (a second connection just to ask would delay
// every start): then REPORT runs and the process ends with status 1.
void WhenDisplayUnreachable(void (*report)());
// A run with no display at all, for a computer without a screen: forms live
// off screen, no display server is asked, and every box becomes one line on
// standard error, answered as its first button would be, so that a box that
// nobody can see never holds the run. The toolkit's lines about the missing
// desktop are dropped, so that standard error holds the program's own lines
// and the toolkit's real warnings. Called before the application starts.
void RunWithoutDisplay();

class TScreen {
public:
    // The primary screen's size in pixels.
    int Width() const;
    int Height() const;
    // Tests set the size the program sees of every monitor, each at its own
    // origin; 0 x 0 returns to the real sizes.
    static void SetSizeForTesting(int width, int height);
};

extern TScreen* Screen;
