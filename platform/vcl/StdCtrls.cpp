// Labels, lists and the multi-line edit.
#include "platform/vcl/StdCtrls.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <thread>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/LabelDrawing.h"
#include "platform/vcl/QtBridge.h"

// ---- TLabel

namespace {

// Wide enough for the whole fractional width of the text, so that word wrap
// never moves its last character onto a line of its own.
QSize CaptionSize(const QFont& font, const QString& caption) {
    const qreal width = QFontMetricsF(font).horizontalAdvance(caption);
    return QSize(static_cast<int>(std::ceil(width)), QFontMetrics(font).height());
}

void DrawCaption(QPainter& painter, QSize size, const TFont& font, bool wordWrap, const QString& caption) {
    painter.setFont(ToQFont(font));
    painter.setPen(ToQColor(font.Color));
    const int wrap = wordWrap ? Qt::TextWordWrap : 0;
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop | wrap, caption);
}

}  // namespace

// Reading the font list, loading the fonts and shaping the first texts takes
// longer than anything else before a form's first frame, while the UI thread
// mostly waits for the display as the window is made: the visible labels of
// a form being shown are measured and drawn then, on a helper thread, and
// the first label asked for its size takes the results of all.
struct LabelsDrawnAhead {
    struct Label {
        TLabel* label;
        AnsiString caption;
        TFont font;
        bool wordWrap;
        QSize size;
        std::shared_ptr<const QImage> image;
    };
    std::vector<Label> labels;
    std::thread helper;

    ~LabelsDrawnAhead() {
        if (helper.joinable())
            helper.join();
    }

    // Of the UI thread: a program that ends before its first frame joins the
    // helper as the thread's own objects go, before Qt's are torn down.
    static std::unique_ptr<LabelsDrawnAhead>& Started() {
        static thread_local std::unique_ptr<LabelsDrawnAhead> started;
        return started;
    }

    static void Start(const TForm& form) {
        Finish();
        auto batch = std::make_unique<LabelsDrawnAhead>();
        for (TControl* control : form.Controls()) {
            auto* label = dynamic_cast<TLabel*>(control);
            if (label && label->Visible() && label->SizeDeferred())
                batch->labels.push_back({label, label->caption_, label->font_, label->WordWrap, {}, {}});
        }
        if (batch->labels.empty())
            return;
        batch->helper = std::thread([&labels = batch->labels] {
            for (Label& label : labels)
                Draw(label);
        });
        Started() = std::move(batch);
    }

    // A label whose caption or font changed meanwhile has measured itself.
    static void Finish() {
        const std::unique_ptr<LabelsDrawnAhead> batch = std::move(Started());
        if (!batch)
            return;
        batch->helper.join();
        for (Label& label : batch->labels) {
            if (!label.label->SizeDeferred())
                continue;
            label.label->drawnAhead_ = std::move(label.image);
            label.label->SetMeasuredSize(label.size.width(), label.size.height());
        }
    }

    static void Draw(Label& label) {
        const QFont font = ToQFont(label.font);
        const QString caption = ToQString(label.caption);
        label.size = CaptionSize(font, caption);
        if (label.size.isEmpty())
            return;
        auto image = std::make_shared<QImage>(label.size, QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        QPainter painter(image.get());
        DrawCaption(painter, label.size, label.font, label.wordWrap, caption);
        painter.end();
        label.image = std::move(image);
    }
};

void StartDrawingVisibleLabels(const TForm& form) { LabelsDrawnAhead::Start(form); }

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) { EnsureGuiApplication(); }

// The helper must not outlive a label it measures.
TLabel::~TLabel() { LabelsDrawnAhead::Finish(); }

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
    drawnAhead_.reset();
    if (!AutoSize)
        return;
    if (!Parent() || !Parent()->Showing()) {
        DeferSize();
        return;
    }
    const QSize size = CaptionSize(ToQFont(font_), ToQString(caption_));
    SetMeasuredSize(size.width(), size.height());
}

void TLabel::SettleSize() {
    LabelsDrawnAhead::Finish();
    if (!SizeDeferred())
        return;
    const QSize size = CaptionSize(ToQFont(font_), ToQString(caption_));
    SetMeasuredSize(size.width(), size.height());
}

void TLabel::Paint(QPainter& painter) {
    if (!Transparent && Parent())
        painter.fillRect(0, 0, Width(), Height(), ToQColor(Parent()->Color()));
    const QSize size(Width(), Height());
    if (drawnAhead_ && drawnAhead_->size() == size && painter.device()->devicePixelRatio() == 1.0) {
        painter.drawImage(0, 0, *drawnAhead_);
        return;
    }
    DrawCaption(painter, size, font_, WordWrap, ToQString(caption_));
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

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
    EnsureGuiApplication();
    SetWidget(new MemoWidget(*this));
}

// ---- TListBox

namespace {

// A flat list with a one-pixel border around the rows; the rows start at the
// client origin inside the border.
constexpr int ListBorder = 1;

class ListWidget : public QWidget {
public:
    explicit ListWidget(TListBox& list) : list_(list) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QRect client = rect().adjusted(ListBorder, ListBorder, -ListBorder, -ListBorder);
        painter.fillRect(client, ToQColor(list_.Color()));
        painter.setClipRect(client);
        painter.setFont(ToQFont(list_.Font()));
        for (int row = 0; row < list_.Items().Count(); ++row) {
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

void TListBox::Rows::Changed() {
    if (owner_.itemIndex_ >= Count())
        owner_.itemIndex_ = -1;
    owner_.Repaint();
}

void TListBox::SetItemIndex(int index) {
    if (index < -1 || index >= items_.Count())
        index = -1;
    if (index == itemIndex_)
        return;
    itemIndex_ = index;
    Repaint();
}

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
        if (row >= 0)
            SetItemIndex(row);
    }
    TControl::MouseDown(button, shift, x, y);
}

int TListBox::ItemAtPos(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() - 2 * ListBorder || y >= Height() - 2 * ListBorder || itemHeight_ <= 0)
        return -1;
    const int row = y / itemHeight_;
    return row < items_.Count() ? row : -1;
}

void TListBox::Repaint() {
    if (Widget())
        Widget()->update();
}
