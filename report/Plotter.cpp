#include "report/Plotter.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cmath>

#include "report/LevelHistogram.h"
#include "report/Reading.h"
#include "report/ReportText.h"

namespace report {

namespace {

const QColor LevelColor(190, 30, 30);
const QColor BandColor(240, 170, 160);
const QColor StepColor(20, 70, 170);
const QColor ThresholdColor(230, 130, 0);
const QColor GridColor(220, 220, 220);

struct TimeStep {
    std::int64_t ms;
    const char* format;  // how its ticks are labelled
};

// Tick spacings on the time axis, from seconds to weeks.
constexpr std::array<TimeStep, 20> TimeSteps{{
    {1000, "%H:%M:%S"},
    {2000, "%H:%M:%S"},
    {5000, "%H:%M:%S"},
    {10'000, "%H:%M:%S"},
    {15'000, "%H:%M:%S"},
    {30'000, "%H:%M:%S"},
    {MsPerMinute, "%H:%M"},
    {2 * MsPerMinute, "%H:%M"},
    {5 * MsPerMinute, "%H:%M"},
    {10 * MsPerMinute, "%H:%M"},
    {15 * MsPerMinute, "%H:%M"},
    {30 * MsPerMinute, "%H:%M"},
    {MsPerHour, "%H:%M"},
    {2 * MsPerHour, "%H:%M"},
    {3 * MsPerHour, "%H:%M"},
    {6 * MsPerHour, "%d.%m. %H:%M"},
    {12 * MsPerHour, "%d.%m. %H:%M"},
    {MsPerDay, "%d.%m."},
    {2 * MsPerDay, "%d.%m."},
    {7 * MsPerDay, "%d.%m."},
}};

// A local clock time (ms since 1970 on that clock) as the format asks.
QString LocalLabel(std::int64_t localMs, const char* format) {
    const std::int64_t days = (localMs >= 0 ? localMs : localMs - MsPerDay + 1) / MsPerDay;
    const std::int64_t inDay = localMs - days * MsPerDay;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    QString label;
    for (const char* c = format; *c; ++c) {
        if (*c != '%' || !c[1]) {
            label += QChar(*c);
            continue;
        }
        switch (*++c) {
        case 'H': label += QString::asprintf("%02d", static_cast<int>(inDay / MsPerHour)); break;
        case 'M': label += QString::asprintf("%02d", static_cast<int>(inDay / MsPerMinute % 60)); break;
        case 'S': label += QString::asprintf("%02d", static_cast<int>(inDay / 1000 % 60)); break;
        case 'd': label += QString::asprintf("%02d", day); break;
        case 'm': label += QString::asprintf("%02d", month); break;
        default: label += QChar(*c);
        }
    }
    return label;
}

QString OffsetText(std::int32_t offsetMin) {
    const int minutes = std::abs(offsetMin);
    return QString::asprintf("UTC%c%02d:%02d", offsetMin < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

class Panel {
public:
    Panel(QPainter& painter, const QRectF& area, const TimeHistory& history, const PlotRequest& request)
        : painter_(painter), history_(history), request_(request) {
        const QFontMetricsF metrics(painter.font());
        frame_ = area.adjusted(metrics.horizontalAdvance("000 dB") + 24, metrics.height() * 2.6, -20,
                               -metrics.height() * 2.2);
        startMs_ = history.StartMs();
        endMs_ = std::max(history.EndMs(), startMs_ + 1000);
        int low = history.MinTenths();
        int high = history.MaxTenths();
        if (request.threshold) {
            low = std::min(low, static_cast<int>(std::floor(*request.threshold * 10)));
            high = std::max(high, static_cast<int>(std::ceil(*request.threshold * 10)));
        }
        lowDb_ = std::floor(low / 100.0) * 10;
        highDb_ = std::ceil(high / 100.0) * 10;
        if (highDb_ - lowDb_ < 20)
            highDb_ = lowDb_ + 20;
    }

    void Draw() {
        DrawTitle();
        DrawAxes();
        painter_.save();
        painter_.setClipRect(frame_);
        if (history_.Binned())
            DrawBands();
        else
            DrawPieces();
        DrawSteps();
        DrawThreshold();
        painter_.restore();
        painter_.setPen(QPen(Qt::black, 1.2));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(frame_);
        DrawLegend();
    }

private:
    double X(double utcMs) const { return frame_.left() + (utcMs - startMs_) / (endMs_ - startMs_) * frame_.width(); }
    double Y(double db) const { return frame_.bottom() - (db - lowDb_) / (highDb_ - lowDb_) * frame_.height(); }
    std::int64_t LocalMs(double utcMs) const {
        return static_cast<std::int64_t>(std::floor(utcMs)) + history_.OffsetMin() * MsPerMinute;
    }

    void DrawTitle() {
        QFont font = painter_.font();
        font.setBold(true);
        painter_.save();
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        const QString title = QString("Sound level, %1, %2 to %3 (local time, %4)")
                                  .arg(QString::fromStdString(history_.Port()))
                                  .arg(LocalLabel(LocalMs(startMs_), "%d.%m. %H:%M:%S"))
                                  .arg(LocalLabel(LocalMs(history_.EndMs()), "%d.%m. %H:%M:%S"))
                                  .arg(OffsetText(history_.OffsetMin()));
        const QFontMetricsF metrics(font);
        painter_.drawText(QPointF(frame_.left(), frame_.top() - metrics.height() * 1.3), title);
        painter_.restore();
    }

    void DrawAxes() {
        const QFontMetricsF metrics(painter_.font());
        const double dbStep = highDb_ - lowDb_ > 60 ? 20 : highDb_ - lowDb_ > 30 ? 10 : 5;
        for (double db = lowDb_; db <= highDb_ + 0.01; db += dbStep) {
            painter_.setPen(QPen(GridColor, 1));
            painter_.drawLine(QPointF(frame_.left(), Y(db)), QPointF(frame_.right(), Y(db)));
            painter_.setPen(Qt::black);
            const QString label = QString::number(db, 'f', 0) + " dB";
            painter_.drawText(
                QPointF(frame_.left() - 8 - metrics.horizontalAdvance(label), Y(db) + metrics.ascent() / 2.8), label);
        }
        const double span = endMs_ - startMs_;
        const double labelWidth = metrics.horizontalAdvance("00.00. 00:00") + 24;
        const auto maxTicks = std::max(2.0, frame_.width() / labelWidth);
        const TimeStep* step = &TimeSteps.back();
        for (const TimeStep& candidate : TimeSteps)
            if (span / static_cast<double>(candidate.ms) <= maxTicks) {
                step = &candidate;
                break;
            }
        const std::int64_t offsetMs = history_.OffsetMin() * MsPerMinute;
        const std::int64_t firstLocal = LocalMs(startMs_);
        std::int64_t tick = (firstLocal / step->ms + (firstLocal % step->ms ? 1 : 0)) * step->ms;
        for (; static_cast<double>(tick - offsetMs) <= endMs_; tick += step->ms) {
            const double x = X(static_cast<double>(tick - offsetMs));
            painter_.setPen(QPen(GridColor, 1));
            painter_.drawLine(QPointF(x, frame_.top()), QPointF(x, frame_.bottom()));
            painter_.setPen(Qt::black);
            painter_.drawLine(QPointF(x, frame_.bottom()), QPointF(x, frame_.bottom() + 5));
            const QString label = LocalLabel(tick, step->format);
            painter_.drawText(QPointF(x - metrics.horizontalAdvance(label) / 2, frame_.bottom() + 6 + metrics.ascent()),
                              label);
        }
        const QString axis = "Local time (" + OffsetText(history_.OffsetMin()) + ")";
        painter_.drawText(QPointF(frame_.center().x() - metrics.horizontalAdvance(axis) / 2,
                                  frame_.bottom() + 10 + metrics.height() + metrics.ascent()),
                          axis);
    }

    // Each reading as a step over the time it stands for; no line across a gap.
    void DrawPieces() {
        QPainterPath path;
        double lastEnd = -1;
        for (const TimeHistory::Piece& piece : history_.Pieces()) {
            const double y = Y(piece.tenths / 10.0);
            if (path.elementCount() == 0 || piece.startMs > lastEnd + 0.5)
                path.moveTo(X(piece.startMs), y);
            else
                path.lineTo(X(piece.startMs), y);
            path.lineTo(X(piece.endMs), y);
            lastEnd = piece.beforeGap ? -1e300 : piece.endMs;
        }
        painter_.setPen(QPen(LevelColor, 1.6));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPath(path);
    }

    // Per pixel column: the band from the lowest to the highest level and
    // the Leq as a line; a column without readings breaks both.
    void DrawBands() {
        const int columns = std::max(1, static_cast<int>(frame_.width()));
        std::vector<TimeHistory::Bin> pixels(static_cast<std::size_t>(columns));
        const std::vector<TimeHistory::Bin>& bins = history_.Bins();
        for (std::size_t i = 0; i < bins.size(); ++i) {
            const TimeHistory::Bin& bin = bins[i];
            if (bin.minTenths < 0)
                continue;
            const double start = history_.OriginMs() + static_cast<double>(i) * history_.BinMs();
            const int column = std::clamp(static_cast<int>(X(start) - frame_.left()), 0, columns - 1);
            TimeHistory::Bin& pixel = pixels[static_cast<std::size_t>(column)];
            pixel.minTenths = pixel.minTenths < 0 ? bin.minTenths : std::min(pixel.minTenths, bin.minTenths);
            pixel.maxTenths = std::max(pixel.maxTenths, bin.maxTenths);
            pixel.energyMs += bin.energyMs;
            pixel.ms += bin.ms;
        }
        // Columns narrower than a bin stay empty between filled ones: they are
        // no gap, so they take their left neighbour.
        const double binColumns = history_.BinMs() / (endMs_ - startMs_) * frame_.width();
        const int fill = static_cast<int>(std::ceil(binColumns)) - 1;
        for (int column = 1, run = 0; column < columns; ++column) {
            TimeHistory::Bin& pixel = pixels[static_cast<std::size_t>(column)];
            if (pixel.minTenths >= 0) {
                run = 0;
            } else if (pixels[static_cast<std::size_t>(column - 1)].minTenths >= 0 && run < fill) {
                pixel = pixels[static_cast<std::size_t>(column - 1)];
                ++run;
            }
        }
        QPainterPath band;
        QPainterPath leq;
        for (int column = 0; column < columns;) {
            if (pixels[static_cast<std::size_t>(column)].minTenths < 0) {
                ++column;
                continue;
            }
            int end = column;
            while (end < columns && pixels[static_cast<std::size_t>(end)].minTenths >= 0)
                ++end;
            QPolygonF outline;
            for (int c = column; c < end; ++c)
                outline << QPointF(frame_.left() + c, Y(pixels[static_cast<std::size_t>(c)].maxTenths / 10.0))
                        << QPointF(frame_.left() + c + 1, Y(pixels[static_cast<std::size_t>(c)].maxTenths / 10.0));
            for (int c = end - 1; c >= column; --c)
                outline << QPointF(frame_.left() + c + 1, Y(pixels[static_cast<std::size_t>(c)].minTenths / 10.0))
                        << QPointF(frame_.left() + c, Y(pixels[static_cast<std::size_t>(c)].minTenths / 10.0));
            band.addPolygon(outline);
            band.closeSubpath();
            bool started = false;
            for (int c = column; c < end; ++c) {
                const TimeHistory::Bin& pixel = pixels[static_cast<std::size_t>(c)];
                const double level = pixel.ms > 0 ? Decibels(pixel.energyMs / pixel.ms) : pixel.maxTenths / 10.0;
                const QPointF point(frame_.left() + c + 0.5, Y(level));
                if (started) {
                    leq.lineTo(point);
                } else {
                    leq.moveTo(point);
                    started = true;
                }
            }
            column = end;
        }
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(BandColor);
        painter_.drawPath(band);
        painter_.setBrush(Qt::NoBrush);
        painter_.setPen(QPen(LevelColor, 1.4));
        painter_.drawPath(leq);
    }

    void DrawSteps() {
        if (request_.intervalName.empty())
            return;
        QPainterPath path;
        double lastEnd = -1;
        for (const TimeHistory::Step& step : history_.Steps()) {
            const double y = Y(step.leq);
            if (path.elementCount() == 0 || step.startMs > lastEnd + 0.5)
                path.moveTo(X(step.startMs), y);
            else
                path.lineTo(X(step.startMs), y);
            path.lineTo(X(step.endMs), y);
            lastEnd = step.endMs;
        }
        painter_.setPen(QPen(StepColor, 2.4));
        painter_.drawPath(path);
    }

    void DrawThreshold() {
        if (!request_.threshold)
            return;
        QPen pen(ThresholdColor, 2);
        pen.setStyle(Qt::DashLine);
        painter_.setPen(pen);
        const double y = Y(*request_.threshold);
        painter_.drawLine(QPointF(frame_.left(), y), QPointF(frame_.right(), y));
    }

    void DrawLegend() {
        struct Entry {
            QColor color;
            QString text;
            bool dashed;
        };
        std::vector<Entry> entries;
        if (history_.Binned()) {
            entries.push_back({BandColor, "Lmin to Lmax per pixel", false});
            entries.push_back({LevelColor, "Leq per pixel", false});
        } else {
            entries.push_back({LevelColor, "reading", false});
        }
        if (!request_.intervalName.empty())
            entries.push_back({StepColor,
                               "Leq per " + QString::fromStdString(request_.intervalName) +
                                   (history_.StepsLeftOut() ? " (the first intervals only)" : ""),
                               false});
        if (request_.threshold)
            entries.push_back(
                {ThresholdColor,
                 "threshold " +
                     QString::fromStdString(Tenths(static_cast<int>(std::lround(*request_.threshold * 10)))) + " dB",
                 true});
        const QFontMetricsF metrics(painter_.font());
        double x = frame_.right();
        const double y = frame_.top() - metrics.height() * 0.5;
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            x -= metrics.horizontalAdvance(entry->text);
            painter_.setPen(Qt::black);
            painter_.drawText(QPointF(x, y), entry->text);
            QPen pen(entry->color, 4);
            if (entry->dashed)
                pen.setStyle(Qt::DashLine);
            painter_.setPen(pen);
            painter_.drawLine(QPointF(x - 34, y - metrics.ascent() / 3), QPointF(x - 8, y - metrics.ascent() / 3));
            x -= 60;
        }
    }

    QPainter& painter_;
    const TimeHistory& history_;
    const PlotRequest& request_;
    QRectF frame_;
    double startMs_ = 0;
    double endMs_ = 0;
    double lowDb_ = 0;
    double highDb_ = 0;
};

}  // namespace

void DrawPlot(QPainter& painter, const PlotRequest& request) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, PlotWidth, PlotHeight), Qt::white);
    QFont font("Liberation Sans");
    font.setPixelSize(18);
    painter.setFont(font);
    const double height =
        static_cast<double>(PlotHeight) / static_cast<double>(std::max<std::size_t>(1, request.ports.size()));
    for (std::size_t i = 0; i < request.ports.size(); ++i) {
        const QRectF area(0, height * static_cast<double>(i), PlotWidth, height);
        Panel(painter, area.adjusted(10, 10, -10, -10), *request.ports[i], request).Draw();
    }
}

bool SavePlot(const std::string& path, const PlotRequest& request, std::string& error) {
    const QString file = QString::fromStdString(path);
    if (file.endsWith(".svg")) {
        QSvgGenerator generator;
        generator.setFileName(file);
        generator.setSize(QSize(PlotWidth, PlotHeight));
        generator.setViewBox(QRect(0, 0, PlotWidth, PlotHeight));
        generator.setResolution(150);
        generator.setTitle("Sound level");
        QPainter painter;
        if (!painter.begin(&generator)) {
            error = "cannot write the picture";
            return false;
        }
        DrawPlot(painter, request);
        painter.end();
        if (!QFile::exists(file)) {
            error = "cannot write the picture";
            return false;
        }
        return true;
    }
    QImage image(PlotWidth, PlotHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawPlot(painter, request);
    painter.end();
    image.setDotsPerMeterX(5906);  // 150 dpi
    image.setDotsPerMeterY(5906);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG")) {
        error = out.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace report
