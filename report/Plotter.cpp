/*
 * Draws the time histories of the requested ports as panels one below the other and saves them as
 * one SVG or PNG picture. SavePlot paints into memory first and turns to the target only when the
 * picture is complete; DrawPlot shares the height out evenly and lets a Panel draw each port. A
 * Panel settles its frame and its ranges of time and level when it is built, and X and Y then map
 * to pixels from these. Curves are placed by UTC, while ticks and labels are worked out in local
 * time with the offsets the history gives.
 */
#include "report/Plotter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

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

// A spacing of the time axis' ticks: a fixed time, or whole months on the
// calendar (a year is twelve).
struct TimeStep {
    std::int64_t ms;  // for months, about how long
    // 0 for a step of fixed length. Otherwise the ticks are placed by this number alone, and ms
    // serves only to compare the step with the span shown.
    int months;
    const char* format;  // how its ticks are labelled
};

constexpr std::int64_t MsPerMonth = 30 * MsPerDay;

// Tick spacings on the time axis, from seconds to millennia.
constexpr std::array<TimeStep, 35> TimeSteps{{
    {1000, 0, "%H:%M:%S"},
    {2000, 0, "%H:%M:%S"},
    {5000, 0, "%H:%M:%S"},
    {10'000, 0, "%H:%M:%S"},
    {15'000, 0, "%H:%M:%S"},
    {30'000, 0, "%H:%M:%S"},
    {MsPerMinute, 0, "%H:%M"},
    {2 * MsPerMinute, 0, "%H:%M"},
    {5 * MsPerMinute, 0, "%H:%M"},
    {10 * MsPerMinute, 0, "%H:%M"},
    {15 * MsPerMinute, 0, "%H:%M"},
    {30 * MsPerMinute, 0, "%H:%M"},
    {MsPerHour, 0, "%H:%M"},
    {2 * MsPerHour, 0, "%H:%M"},
    {3 * MsPerHour, 0, "%H:%M"},
    {6 * MsPerHour, 0, "%d.%m. %H:%M"},
    {12 * MsPerHour, 0, "%d.%m. %H:%M"},
    {MsPerDay, 0, "%d.%m."},
    {2 * MsPerDay, 0, "%d.%m."},
    {7 * MsPerDay, 0, "%d.%m."},
    {MsPerMonth, 1, "%m.%Y"},
    {2 * MsPerMonth, 2, "%m.%Y"},
    {3 * MsPerMonth, 3, "%m.%Y"},
    {6 * MsPerMonth, 6, "%m.%Y"},
    {12 * MsPerMonth, 12, "%Y"},
    {24 * MsPerMonth, 24, "%Y"},
    {60 * MsPerMonth, 60, "%Y"},
    {120 * MsPerMonth, 120, "%Y"},
    {240 * MsPerMonth, 240, "%Y"},
    {600 * MsPerMonth, 600, "%Y"},
    {1200 * MsPerMonth, 1200, "%Y"},
    {2400 * MsPerMonth, 2400, "%Y"},
    {6000 * MsPerMonth, 6000, "%Y"},
    {12000 * MsPerMonth, 12000, "%Y"},
    {24000 * MsPerMonth, 24000, "%Y"},
}};

// Rounds down, not towards zero: -1 ms gives (-1 - MsPerDay + 1) / MsPerDay = -1, the day before 1
// January 1970, where a plain division would give day 0.
std::int64_t DayOf(std::int64_t localMs) { return (localMs >= 0 ? localMs : localMs - MsPerDay + 1) / MsPerDay; }

// A local clock time (ms since 1970 on that clock) as the format asks.
QString LocalLabel(std::int64_t localMs, const char* format) {
    const std::int64_t days = DayOf(localMs);
    // Never negative, since DayOf rounds down, so hours, minutes and seconds come out right before
    // 1970 too.
    const std::int64_t inDay = localMs - days * MsPerDay;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    QString label;
    for (const char* c = format; *c; ++c) {
        // A percent sign at the very end is copied like any other character, as no letter follows
        // it.
        if (*c != '%' || !c[1]) {
            label += QChar(*c);
            continue;
        }
        // Moves on to the letter, so the loop's own step then passes it. An unknown letter is
        // written without its percent sign.
        switch (*++c) {
        case 'H': label += QString::asprintf("%02d", static_cast<int>(inDay / MsPerHour)); break;
        case 'M': label += QString::asprintf("%02d", static_cast<int>(inDay / MsPerMinute % 60)); break;
        case 'S': label += QString::asprintf("%02d", static_cast<int>(inDay / 1000 % 60)); break;
        case 'd': label += QString::asprintf("%02d", day); break;
        case 'm': label += QString::asprintf("%02d", month); break;
        case 'Y': label += QString::asprintf("%04d", year); break;
        default: label += QChar(*c);
        }
    }
    return label;
}

// The first tick of the step at or after a local time, and the one after a tick.
std::int64_t FirstTick(std::int64_t localMs, const TimeStep& step) {
    if (step.months == 0) {
        // The division cuts towards zero, so the tick found lies at or before a positive time but
        // at or after a negative one; the comparison below settles both. With a step of 10,000, a
        // time of 23,000 gives 20,000 and then 30,000, while -23,000 gives -20,000 at once. Ticks
        // are multiples counted from 1970, so those of 7 days fall on Thursdays.
        const std::int64_t ticks = localMs / step.ms;
        const std::int64_t tick = ticks * step.ms;
        return tick >= localMs ? tick : tick + step.ms;
    }
    int year = 0, month = 0, day = 0;
    CivilFromDays(DayOf(localMs), year, month, day);
    // Months are counted through from year 0, so that steps of several months start at round
    // places in the calendar. May 2026 is 2026 * 12 + 4 = 24316; with a step of 3 the remainder is
    // 1, which leads back to 24315, April 2026.
    std::int64_t index = static_cast<std::int64_t>(year) * 12 + (month - 1);
    index -= ((index % step.months) + step.months) % step.months;
    std::int64_t tick = DaysFromCivil(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1) * MsPerDay;
    // The month rounded down to begins at or before the time asked for, so the tick moves on
    // unless it fits exactly.
    while (tick < localMs) {
        index += step.months;
        tick = DaysFromCivil(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1) * MsPerDay;
    }
    return tick;
}

std::int64_t NextTick(std::int64_t tick, const TimeStep& step) {
    if (step.months == 0)
        return tick + step.ms;
    int year = 0, month = 0, day = 0;
    CivilFromDays(DayOf(tick), year, month, day);
    // Months differ in length, so the next tick comes from the calendar and not from adding ms. A
    // tick of such a step is the first of a month, so going back to day 1 loses nothing.
    const std::int64_t index = static_cast<std::int64_t>(year) * 12 + (month - 1) + step.months;
    return DaysFromCivil(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1) * MsPerDay;
}

QString OffsetText(std::int32_t offsetMin) {
    // The sign is written separately, so hours and minutes are taken from the absolute value: -210
    // gives UTC-03:30.
    const int minutes = std::abs(offsetMin);
    return QString::asprintf("UTC%c%02d:%02d", offsetMin < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

// The level axis in whole tens of dB, with room above and below what it
// shows so that no level or threshold lies on the frame.
std::pair<double, double> LevelRange(int lowTenths, int highTenths, const std::optional<double>& threshold) {
    double low = lowTenths / 10.0;
    double high = highTenths / 10.0;
    if (threshold) {
        low = std::min(low, *threshold);
        high = std::max(high, *threshold);
    }
    double lowDb = std::floor(low / 10) * 10;
    double highDb = std::ceil(high / 10) * 10;
    // A lowest value that lies exactly on a ten gets another 10 dB below it, though not below 0,
    // and a highest one gets 10 dB above: 60.0 to 80.0 becomes 50 to 90. The range is then at
    // least 20 dB, so 42.3 to 48.0 gives 40 to 50 first and 40 to 60 in the end.
    if (lowDb >= low && lowDb > 0)
        lowDb -= 10;
    if (highDb <= high)
        highDb += 10;
    if (highDb - lowDb < 20)
        highDb = lowDb + 20;
    return {lowDb, highDb};
}

// The part of the picture that belongs to one port. It keeps references to the painter, the
// history and the request, so these have to outlive it; DrawPlot builds one, draws it once and
// drops it.
class Panel {
public:
    Panel(QPainter& painter, const QRectF& area, const TimeHistory& history, const PlotRequest& request)
        : painter_(painter), history_(history), request_(request), area_(area) {
        const QFontMetricsF metrics(painter.font());
        // The margins follow the font: on the left there is room for a level label, above for the
        // title and the legend, below for the tick labels and the line of text under them.
        frame_ = area.adjusted(metrics.horizontalAdvance("000 dB") + 24, metrics.height() * 2.6, -20,
                               -metrics.height() * 2.2);
        startMs_ = history.StartMs();
        // At least one second, so that X does not divide by zero when the history starts and ends
        // at the same moment.
        endMs_ = std::max(history.EndMs(), startMs_ + 1000);
        std::tie(lowDb_, highDb_) = LevelRange(history.MinTenths(), history.MaxTenths(), request.threshold);
    }

    void Draw() {
        DrawTitle();
        DrawLevelAxis();
        DrawTimeAxis();
        painter_.save();
        // Interval steps may reach beyond the time shown, and thick lines beyond the edge; both
        // are cut off at the frame. The restore below lifts this again, as the legend stands
        // outside the frame.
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
    // Pixel rows count downwards, so levels are measured up from the bottom edge.
    double Y(double db) const { return frame_.bottom() - (db - lowDb_) / (highDb_ - lowDb_) * frame_.height(); }
    std::int64_t LocalMs(double utcMs) const {
        // floor keeps times before 1970 from being rounded up towards zero. The offset is looked
        // up for this very moment, so local times follow a change of the clock within the span.
        return static_cast<std::int64_t>(std::floor(utcMs)) + history_.OffsetAt(utcMs) * MsPerMinute;
    }
    // The offset at the start, or the offsets at both ends when the clock changed.
    QString Offsets() const {
        const std::int32_t first = history_.OffsetAt(startMs_);
        // The history's own end, since endMs_ may have been stretched to a full second.
        const std::int32_t last = history_.OffsetAt(history_.EndMs());
        return OffsetText(first) + (first == last ? "" : " to " + OffsetText(last));
    }

    void DrawTitle() {
        QFont font = painter_.font();
        font.setBold(true);
        // Saved and restored so that the bold font does not carry over to the axes and the legend,
        // which measure their text with the painter's font.
        painter_.save();
        painter_.setFont(font);
        painter_.setPen(Qt::black);
        const QString title = QString("Sound level, %1, %2 to %3 (local time, %4)")
                                  .arg(QString::fromStdString(history_.Port()))
                                  .arg(LocalLabel(LocalMs(startMs_), "%d.%m.%Y %H:%M:%S"))
                                  .arg(LocalLabel(LocalMs(history_.EndMs()), "%d.%m.%Y %H:%M:%S"))
                                  .arg(Offsets());
        const QFontMetricsF metrics(font);
        painter_.drawText(QPointF(frame_.left(), frame_.top() - metrics.height() * 1.3), title);
        painter_.restore();
    }

    void DrawLevelAxis() {
        const QFontMetricsF metrics(painter_.font());
        // Grid lines lie closer together on a short range: 50 to 90 spans 40 dB and gets one every
        // 10 dB, while a span of 30 or less gets one every 5.
        const double dbStep = highDb_ - lowDb_ > 60 ? 20 : highDb_ - lowDb_ > 30 ? 10 : 5;
        for (double db = lowDb_; db <= highDb_ + 0.01; db += dbStep) {
            painter_.setPen(QPen(GridColor, 1));
            painter_.drawLine(QPointF(frame_.left(), Y(db)), QPointF(frame_.right(), Y(db)));
            painter_.setPen(Qt::black);
            const QString label = QString::number(db, 'f', 0) + " dB";
            painter_.drawText(
                QPointF(frame_.left() - 8 - metrics.horizontalAdvance(label), Y(db) + metrics.ascent() / 2.8), label);
        }
    }

    // The finest step whose labels fit side by side; the year on day labels
    // when the span runs into another year.
    const TimeStep& ChooseTimeStep(const char*& format) const {
        const QFontMetricsF metrics(painter_.font());
        int firstYear = 0, lastYear = 0, month = 0, day = 0;
        // Only the two years are of interest; month and day are filled in because the call gives
        // them too.
        CivilFromDays(DayOf(LocalMs(startMs_)), firstYear, month, day);
        CivilFromDays(DayOf(LocalMs(endMs_)), lastYear, month, day);
        for (const TimeStep& step : TimeSteps) {
            format = step.ms == MsPerDay || step.ms == 2 * MsPerDay || step.ms == 7 * MsPerDay
                         ? (firstYear == lastYear ? "%d.%m." : "%d.%m.%Y")
                         : step.format;
            // The label of time 0 stands for all labels of this format, and 24 pixels more keep
            // neighbours apart.
            const double labelWidth = metrics.horizontalAdvance(LocalLabel(0, format)) + 24;
            // Compares the number of steps in the span with the number of labels that fit. With
            // room for 10, an hour rules out 5 minutes (12 steps) and takes 10 minutes (6 steps).
            // Steps run from fine to coarse, so the first that fits is the finest; up to two steps
            // are accepted however narrow the frame is.
            if ((endMs_ - startMs_) / static_cast<double>(step.ms) <= std::max(2.0, frame_.width() / labelWidth))
                return step;
        }
        format = TimeSteps.back().format;
        return TimeSteps.back();
    }

    // Ticks at round local times, each placed by the offset in force at it.
    void DrawTimeAxis() {
        const QFontMetricsF metrics(painter_.font());
        const char* format = nullptr;
        const TimeStep& step = ChooseTimeStep(format);
        const std::int64_t lastLocal = LocalMs(endMs_);
        for (std::int64_t tick = FirstTick(LocalMs(startMs_), step); tick <= lastLocal; tick = NextTick(tick, step)) {
            // The offset is looked up by UTC, but the tick is known in local time only. So the
            // offset at the start gives a first guess, and the offset found there gives the place.
            // For a tick at 12:00 with +60 at the start and +120 later, the guess is 11:00 UTC and
            // the tick lands at 10:00 UTC.
            const double guess = static_cast<double>(tick - history_.OffsetAt(startMs_) * MsPerMinute);
            const double utc = static_cast<double>(tick - history_.OffsetAt(guess) * MsPerMinute);
            // The loop is bounded by local times, which need not match the span in UTC once the
            // offset has changed.
            if (utc < startMs_ || utc > endMs_)
                continue;
            const double x = X(utc);
            painter_.setPen(QPen(GridColor, 1));
            painter_.drawLine(QPointF(x, frame_.top()), QPointF(x, frame_.bottom()));
            painter_.setPen(Qt::black);
            painter_.drawLine(QPointF(x, frame_.bottom()), QPointF(x, frame_.bottom() + 5));
            const QString label = LocalLabel(tick, format);
            const double width = metrics.horizontalAdvance(label);
            // Only the label is pushed inwards at the edges of the panel; its tick line stays at
            // the exact time.
            const double left = std::clamp(x - width / 2, area_.left(), area_.right() - width);
            painter_.drawText(QPointF(left, frame_.bottom() + 6 + metrics.ascent()), label);
        }
        QString axis = "Local time (" + Offsets() + ")";
        if (const std::uint64_t leftOut = history_.LeftOut())
            axis += QString("; %1 reading%2 more than a year from these not drawn")
                        .arg(leftOut)
                        .arg(leftOut == 1 ? "" : "s");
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
            // A piece that starts within half a millisecond of the last end is joined to it by an
            // upright line; one that starts later begins a new stroke.
            if (path.elementCount() == 0 || piece.startMs > lastEnd + 0.5)
                path.moveTo(X(piece.startMs), y);
            else
                path.lineTo(X(piece.startMs), y);
            path.lineTo(X(piece.endMs), y);
            // The huge negative value makes the next piece start a new stroke whatever its time,
            // even if it should touch this one.
            lastEnd = piece.beforeGap ? -1e300 : piece.endMs;
        }
        painter_.setPen(QPen(LevelColor, 1.6));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPath(path);
    }

    // Per pixel column: the band from the lowest to the highest level and
    // the Leq as a line; a column without readings breaks both.
    void DrawBands() {
        std::vector<TimeHistory::Bin> pixels = BinsPerColumn();
        // Has to come before the runs are looked for, or the blanks between wide bins would break
        // the band into slivers.
        FillColumnsBetweenBins(pixels);
        QPainterPath band;
        QPainterPath leq;
        const int columns = static_cast<int>(pixels.size());
        // The loop has no step of its own: the body moves on by one empty column, or past a whole
        // run of filled ones.
        for (int column = 0; column < columns;) {
            if (pixels[static_cast<std::size_t>(column)].minTenths < 0) {
                ++column;
                continue;
            }
            int end = column;
            while (end < columns && pixels[static_cast<std::size_t>(end)].minTenths >= 0)
                ++end;
            AddBandRun(pixels, column, end, band, leq);
            column = end;
        }
        // The band is painted first so that the Leq line lies on top of it.
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(BandColor);
        painter_.drawPath(band);
        painter_.setBrush(Qt::NoBrush);
        painter_.setPen(QPen(LevelColor, 1.4));
        painter_.drawPath(leq);
    }

    // The history's bins gathered into the frame's pixel columns.
    std::vector<TimeHistory::Bin> BinsPerColumn() const {
        const int columns = std::max(1, static_cast<int>(frame_.width()));
        std::vector<TimeHistory::Bin> pixels(static_cast<std::size_t>(columns));
        const std::vector<TimeHistory::Bin>& bins = history_.Bins();
        for (std::size_t i = 0; i < bins.size(); ++i) {
            const TimeHistory::Bin& bin = bins[i];
            if (bin.minTenths < 0)
                continue;
            const double start = history_.OriginMs() + static_cast<double>(i) * history_.BinMs();
            // A bin goes wholly to the column its start falls in. The clamp puts one that starts
            // left of the frame into the first column and one at the right edge into the last.
            const int column = std::clamp(static_cast<int>(X(start) - frame_.left()), 0, columns - 1);
            TimeHistory::Bin& pixel = pixels[static_cast<std::size_t>(column)];
            // A negative minimum marks an empty column and has to be replaced, as std::min would
            // keep it for good.
            pixel.minTenths = pixel.minTenths < 0 ? bin.minTenths : std::min(pixel.minTenths, bin.minTenths);
            pixel.maxTenths = std::max(pixel.maxTenths, bin.maxTenths);
            // Energy and time are summed separately, so that the Leq of a column weighs its bins
            // by their time instead of averaging decibels.
            pixel.energyMs += bin.energyMs;
            pixel.ms += bin.ms;
        }
        return pixels;
    }

    // Columns narrower than a bin stay empty between filled ones: they are
    // no gap, so they take their left neighbour.
    void FillColumnsBetweenBins(std::vector<TimeHistory::Bin>& pixels) const {
        const double binColumns = history_.BinMs() / (endMs_ - startMs_) * frame_.width();
        // The most empty columns that can lie between the starts of two adjoining bins. Bins 2.5
        // columns wide start in columns 0, 2, 5 and 7, which leaves one or two between them, and
        // ceil(2.5) - 1 = 2. Bins no wider than a column give 0, so nothing is filled.
        const int fill = static_cast<int>(std::ceil(binColumns)) - 1;
        for (std::size_t column = 1, run = 0; column < pixels.size(); ++column) {
            if (pixels[column].minTenths >= 0) {
                run = 0;
            } else if (pixels[column - 1].minTenths >= 0 && static_cast<int>(run) < fill) {
                // A filled column counts as a left neighbour for the next one, so copies carry on
                // to the right. run limits them; without it one reading would spread over a whole
                // gap.
                pixels[column] = pixels[column - 1];
                ++run;
            }
        }
    }

    // One run of filled columns [from, to): its band's outline and its Leq line.
    void AddBandRun(const std::vector<TimeHistory::Bin>& pixels, int from, int to, QPainterPath& band,
                    QPainterPath& leq) const {
        const auto at = [&pixels](int column) -> const TimeHistory::Bin& {
            return pixels[static_cast<std::size_t>(column)];
        };
        // Goes along the highest levels from left to right and back along the lowest. Two points
        // per column make the edges stepped and give even a single column a width of one pixel.
        QPolygonF outline;
        for (int c = from; c < to; ++c)
            outline << QPointF(frame_.left() + c, Y(at(c).maxTenths / 10.0))
                    << QPointF(frame_.left() + c + 1, Y(at(c).maxTenths / 10.0));
        for (int c = to - 1; c >= from; --c)
            outline << QPointF(frame_.left() + c + 1, Y(at(c).minTenths / 10.0))
                    << QPointF(frame_.left() + c, Y(at(c).minTenths / 10.0));
        // Each run becomes a closed shape of its own within the path, so the gaps between runs are
        // not filled.
        band.addPolygon(outline);
        band.closeSubpath();
        for (int c = from; c < to; ++c) {
            // Energy divided by time is the mean energy, whose level is the Leq. A column without
            // any time has no mean, so its highest level stands in and nothing is divided by zero.
            const double level = at(c).ms > 0 ? Decibels(at(c).energyMs / at(c).ms) : at(c).maxTenths / 10.0;
            const QPointF point(frame_.left() + c + 0.5, Y(level));
            if (c == from)
                leq.moveTo(point);
            else
                leq.lineTo(point);
        }
    }

    void DrawSteps() {
        if (request_.intervalName.empty())
            return;
        QPainterPath path;
        double lastEnd = -1;
        for (const TimeHistory::Step& step : history_.Steps()) {
            // Only steps wholly outside the span are left out; one that crosses an edge is drawn
            // in full and cut off by the clipping set in Draw.
            if (step.endMs < startMs_ || step.startMs > endMs_)
                continue;
            const double y = Y(step.leq);
            // Intervals that follow on one another are joined by an upright line, while a missing
            // interval leaves a break.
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
        // LevelRange took the threshold into account, so the line falls within the frame.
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
        // The label is rounded to a tenth of a dB, while the line itself is drawn at the exact
        // value.
        if (request_.threshold)
            entries.push_back(
                {ThresholdColor,
                 "threshold " +
                     QString::fromStdString(Tenths(static_cast<int>(std::lround(*request_.threshold * 10)))) + " dB",
                 true});
        const QFontMetricsF metrics(painter_.font());
        double x = frame_.right();
        const double y = frame_.top() - metrics.height() * 0.5;
        // Laid out from the right edge leftwards, so the last entry is drawn first and the row
        // reads in list order. x is first moved to where the text begins; the colour sample covers
        // 34 to 8 pixels left of that, and the step of 60 leaves 26 pixels between it and the text
        // of the entry before.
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
    QRectF area_;
    // The plot itself inside the margins; area_ is the whole panel and limits the tick labels.
    QRectF frame_;
    // The span shown in UTC milliseconds, kept as double so that X gets fractions instead of a
    // whole-number division.
    double startMs_ = 0;
    double endMs_ = 0;
    double lowDb_ = 0;
    double highDb_ = 0;
};

}  // namespace

// Draws in units of PlotWidth by PlotHeight, the size PaintPicture gives both of its devices. The
// pointers in request.ports must not be null and have to stay valid during the call.
void DrawPlot(QPainter& painter, const PlotRequest& request) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, PlotWidth, PlotHeight), Qt::white);
    QFont font("Liberation Sans");
    // Set in pixels, not points, so that the text takes up the same room whatever resolution a
    // device reports.
    font.setPixelSize(18);
    painter.setFont(font);
    // Without any port the height is divided by 1, the loop does nothing and the page stays white.
    const double height =
        static_cast<double>(PlotHeight) / static_cast<double>(std::max<std::size_t>(1, request.ports.size()));
    for (std::size_t i = 0; i < request.ports.size(); ++i) {
        const QRectF area(0, height * static_cast<double>(i), PlotWidth, height);
        Panel(painter, area.adjusted(10, 10, -10, -10), *request.ports[i], request).Draw();
    }
}

namespace {

// Draws the picture into the device, SVG or PNG by the file name.
bool PaintPicture(QIODevice& device, const QString& file, const PlotRequest& request) {
    // Upper and lower case count here, and a name with any other ending gives a PNG.
    if (file.endsWith(".svg")) {
        QSvgGenerator generator;
        generator.setOutputDevice(&device);
        generator.setSize(QSize(PlotWidth, PlotHeight));
        generator.setViewBox(QRect(0, 0, PlotWidth, PlotHeight));
        generator.setResolution(150);
        generator.setTitle("Sound level");
        QPainter painter;
        if (!painter.begin(&generator))
            return false;
        DrawPlot(painter, request);
        // The generator completes the document when painting ends, so the result of end decides
        // whether the picture is whole.
        return painter.end();
    }
    QImage image(PlotWidth, PlotHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawPlot(painter, request);
    // The painter has to let go of the image before that is changed and saved.
    painter.end();
    image.setDotsPerMeterX(5906);  // 150 dpi
    image.setDotsPerMeterY(5906);
    return image.save(&device, "PNG");
}

}  // namespace

namespace {

// Writes all the bytes, or says why not: a write cut short is tried again
// for the reason.
bool WriteWhole(QIODevice& out, const QByteArray& bytes, std::string& error) {
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = out.write(bytes.constData() + done, bytes.size() - done);
        // Zero counts as a failure too, since the loop would otherwise turn without getting any
        // further.
        if (written <= 0) {
            error = out.errorString().toStdString();
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

bool SavePlot(const std::string& path, const PlotRequest& request, std::string& error) {
    const QString file = QString::fromStdString(path);
    // Drawn in memory first, so a failure to draw leaves whatever the path names untouched.
    QBuffer picture;
    picture.open(QIODevice::WriteOnly);
    if (!PaintPicture(picture, file, request)) {
        error = "cannot draw the picture";
        return false;
    }
    // A device or a pipe (through a link, too) is written as it is; only a
    // file is replaced, by a temporary file beside it once written whole.
    const QFileInfo target(file);
    if (target.exists() && !target.isFile()) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || !out.flush()) {
            error = out.errorString().toStdString();
            return false;
        }
        if (!WriteWhole(out, picture.data(), error))
            return false;
        // QFile may hold bytes back, so an error of the device can show as late as here.
        if (!out.flush()) {
            error = out.errorString().toStdString();
            return false;
        }
        return true;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString().toStdString();
        return false;
    }
    if (!WriteWhole(out, picture.data(), error)) {
        // Gives up the temporary file and leaves an existing picture as it was.
        out.cancelWriting();
        return false;
    }
    // Only now does the new picture take the name; until this succeeds the old file stays in
    // place.
    if (!out.commit()) {
        error = out.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace report
