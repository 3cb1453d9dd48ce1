// Labels, lists and the multi-line edit.
#include "platform/vcl/StdCtrls.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <cmath>

#include "platform/vcl/QtBridge.h"

// ---- TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) { EnsureGuiApplication(); }

// An unchanged caption returns before any measuring or repainting. Otherwise the text is stored
// first, because AdjustSize measures caption_; Invalidate is still needed when AutoSize is off and
// AdjustSize does nothing.
void TLabel::SetCaption(const AnsiString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    AdjustSize();
    Invalidate();
}

void TLabel::SetFont(const TFont& font) {
    font_ = font;
    AdjustSize();
    Invalidate();
}

void TLabel::AdjustSize() {
    if (!AutoSize)
        return;
    // Wide enough for the whole fractional width of the text, so that word
    // wrap never moves its last character onto a line of its own.
    const QFont font = ToQFont(font_);
    const qreal width = QFontMetricsF(font).horizontalAdvance(ToQString(caption_));
    // Rounding up turns a text 41.2 pixels wide into a width of 42. The height is that of a single
    // line, whatever the caption's length.
    SetBounds(Left(), Top(), static_cast<int>(std::ceil(width)), QFontMetrics(font).height());
}

void TLabel::Paint(QPainter& painter) {
    // A transparent label fills nothing, so what was painted beneath it stays visible around the
    // letters.
    if (!Transparent && Parent())
        painter.fillRect(0, 0, Width(), Height(), ToQColor(Parent()->Color()));
    painter.setFont(ToQFont(font_));
    painter.setPen(ToQColor(font_.Color));
    const int wrap = WordWrap ? Qt::TextWordWrap : 0;
    painter.drawText(QRect(0, 0, Width(), Height()), Qt::AlignLeft | Qt::AlignTop | wrap, ToQString(caption_));
}

// ---- TMemo

namespace {

// Never shown by the program; draws its lines plainly should it be shown.
class MemoWidget : public QWidget {
public:
    explicit MemoWidget(TMemo& memo) : memo_(memo) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (memo_.Parent())
            painter.setFont(ToQFont(memo_.Parent()->Font()));
        const int lineHeight = painter.fontMetrics().height();
        for (int i = 0; i < memo_.Lines().Count(); ++i)
            painter.drawText(2, 2 + i * lineHeight + painter.fontMetrics().ascent(), ToQString(memo_.Lines()[i]));
    }

private:
    TMemo& memo_;
};

}  // namespace

// Qt requires the application object before any widget is constructed, so EnsureGuiApplication
// comes before the new MemoWidget.
TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
    EnsureGuiApplication();
    SetWidget(new MemoWidget(*this));
}

// ---- TListBox

namespace {

// A flat list with a one-pixel border around the rows; the rows start at the
// client origin inside the border.
constexpr int ListBorder = 1;

// Keeps no list state of its own: each paint reads rows, selection and colours from the control,
// and mouse events go back to it in client coordinates.
class ListWidget : public QWidget {
public:
    // Without tracking, Qt reports moves only while a button is down, and MouseMove would miss
    // plain hovering.
    explicit ListWidget(TListBox& list) : list_(list) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QRect client = rect().adjusted(ListBorder, ListBorder, -ListBorder, -ListBorder);
        painter.fillRect(client, ToQColor(list_.Color()));
        // Rows are drawn without checking whether they fit; the clip cuts a partly visible last
        // row so that it cannot paint over the border.
        painter.setClipRect(client);
        painter.setFont(ToQFont(list_.Font()));
        for (int row = 0; row < list_.Items().Count(); ++row) {
            // This geometry must agree with ItemAtPos: at a height of 16, row 3 covers client y 48
            // to 63.
            const QRect line(client.left(), client.top() + row * list_.ItemHeight(), client.width(),
                             list_.ItemHeight());
            const bool selected = list_.Selected(row);
            if (selected)
                painter.fillRect(line, ToQColor(clHighlight));
            painter.setPen(ToQColor(selected ? clHighlightText : list_.Font().Color));
            painter.drawText(line.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             ToQString(list_.Items()[row]));
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        const std::optional<TMouseButton> button = ToMouseButton(event->button());
        if (!button)
            return;
        const QPoint at = ClientPoint(*event);
        RunGuarded([&] { list_.MouseDown(*button, ToShiftState(*event), at.x(), at.y()); });
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = ClientPoint(*event);
        RunGuarded([&] { list_.MouseMove(ToShiftState(*event), at.x(), at.y()); });
    }

private:
    // The widget's pixel (1, 1) is client (0, 0); a press on the left or top border gives -1,
    // which ItemAtPos rejects.
    static QPoint ClientPoint(const QMouseEvent& event) {
        return event.position().toPoint() - QPoint(ListBorder, ListBorder);
    }

    TListBox& list_;
};

}  // namespace

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner) {
    EnsureGuiApplication();
    SetWidget(new ListWidget(*this));
}

// After the rows shrink, an index past the end is cleared: index 4 with 4 rows left becomes -1. An
// index still in range stays as it is.
void TListBox::Rows::Changed() {
    if (owner_.itemIndex_ >= Count())
        owner_.itemIndex_ = -1;
    owner_.Repaint();
}

// Out-of-range values become -1 before the comparison, so a bad index on a list without selection
// causes no repaint.
void TListBox::SetItemIndex(int index) {
    if (index < -1 || index >= items_.Count())
        index = -1;
    if (index == itemIndex_)
        return;
    itemIndex_ = index;
    Repaint();
}

// Deselecting a row that is not the selected one changes nothing: with row 5 selected, clearing
// row 2 leaves row 5.
void TListBox::SetSelected(int index, bool selected) {
    if (selected)
        SetItemIndex(index);
    else if (index == itemIndex_)
        SetItemIndex(-1);
}

void TListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    Repaint();
}

void TListBox::SetColor(TColor color) {
    color_ = color;
    Repaint();
}

void TListBox::SetFont(const TFont& font) {
    font_ = font;
    Repaint();
}

void TListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A standard list selects the row under a left press before the owner
    // hears of the press.
    if (button == mbLeft) {
        const int row = ItemAtPos(x, y);
        // A press below the last row keeps the current selection.
        if (row >= 0)
            SetItemIndex(row);
    }
    TControl::MouseDown(button, shift, x, y);
}

// Takes client coordinates, while Width and Height include both borders: a width of 100 accepts x
// from 0 to 97. The height check also prevents a division by zero. With rows 16 high, y 40 gives
// row 2.
int TListBox::ItemAtPos(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() - 2 * ListBorder || y >= Height() - 2 * ListBorder || itemHeight_ <= 0)
        return -1;
    const int row = y / itemHeight_;
    return row < items_.Count() ? row : -1;
}

// update() only schedules a paint, so several changes in a row can share one.
void TListBox::Repaint() {
    if (Widget())
        Widget()->update();
}
