/*
 * Reads the logs in one merged stream, gathers each selected reading under its port, then writes
 * the ports' figures and draws the picture. RunReport builds a ReportRun for a single call of Run,
 * whose steps share sources_, states_ and diagnostics_ and depend on their order. A port's state
 * comes into being with its first selected reading, and its callbacks pass interval rows to a
 * temporary file and to the picture's history while reading goes on. WriteFigures calls Finish
 * before the rows are copied and before DrawPicture takes the histories, so rows handed on that
 * late still reach both.
 */
#include "report/Report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "report/Diagnostics.h"
#include "report/LogSource.h"
#include "report/PortReport.h"
#include "report/ReadingMerger.h"
#include "report/ReportText.h"
#include "report/TemporaryFile.h"
#include "report/TimeHistory.h"

namespace report {

namespace {

// A port's interval rows as they are handed on, kept in a temporary file so
// that memory stays bounded however many there are; written after the port's
// summary.
class IntervalRows {
public:
    IntervalRows() : file_(OpenTemporaryFile()) {
        // A failure is only noted here: Append then drops its rows, and ReadPass reports the
        // reason once the pass is over.
        if (!file_)
            Fail("no temporary file for the interval rows");
    }
    ~IntervalRows() {
        // The file is null when opening failed, and fclose must not be given null.
        if (file_)
            std::fclose(file_);
    }
    // The object owns a raw FILE*; a copy would close it a second time.
    IntervalRows(const IntervalRows&) = delete;
    IntervalRows& operator=(const IntervalRows&) = delete;

    void Append(const std::string& text) {
        // After the first failure nothing more is written, so failure_ keeps the first reason and
        // no row follows a torn one.
        if (file_ && failure_.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
            Fail("cannot keep the interval rows");
    }
    // Failures on the temporary file show in Failure(); those of out stay in its stream state,
    // which WriteFigures tests at its end.
    void CopyTo(std::ostream& out) {
        if (!failure_.empty())
            return;
        // The last rows reach the file only here; rewind would hide that they did not.
        if (std::fflush(file_) != 0) {
            Fail("cannot keep the interval rows");
            return;
        }
        // C requires a flush or a seek between writing a stream and reading it; fseek is used
        // because it returns whether it worked.
        if (std::fseek(file_, 0, SEEK_SET) != 0) {
            Fail("cannot read the interval rows back");
            return;
        }
        std::array<char, 65536> block;
        // A count of 0 means either the end or an error, which is why ferror is asked afterwards.
        // 100000 bytes pass as 65536, then 34464, then 0.
        for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file_)) > 0;)
            out.write(block.data(), static_cast<std::streamsize>(got));
        if (std::ferror(file_))
            Fail("cannot read the interval rows back");
    }
    const std::string& Failure() const { return failure_; }

private:
    // Reads errno, so it must directly follow the call that failed.
    void Fail(const char* what) { failure_ = std::string(what) + ": " + std::strerror(errno); }

    std::FILE* file_;
    std::string failure_;
};

// A port's figures, interval rows and time history as they build up.
struct PortState {
    std::unique_ptr<PortReport> report;
    // Null when no picture is asked for.
    std::unique_ptr<TimeHistory> history;
    // Null when no interval is asked for.
    std::unique_ptr<IntervalRows> rows;
};

// The period includes its start and excludes its end, so two periods that meet share no reading:
// with --to 09:00 local, 08:59:59.999 is in and 09:00:00.000 is out. A local bound is compared
// with the reading's own local clock, any other with UTC.
bool InBound(const Reading& reading, const TimeBound& bound, bool from) {
    const std::int64_t at = bound.local ? LocalMs(reading) : reading.utcMs;
    return from ? at >= bound.ms : at < bound.ms;
}

// COM2 before COM10, and the same for meters named alike.
bool PortBefore(const std::string& a, const std::string& b) {
    // Length decides before letters, so B1 comes before A12. Equal lengths fall back to character
    // order, which gives std::sort the consistent order it needs.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

class ReportRun {
public:
    ReportRun(const ReportOptions& options, std::ostream& out, std::ostream& err, const SavePicture& savePicture)
        : options_(options), out_(out), err_(err), savePicture_(savePicture) {}

    // A read failure returns before anything goes to out_, so no partial table is written for it.
    int Run() {
        OpenLogs();
        if (!ReadAllReadings())
            return 1;
        // States are created only by selected readings, so an empty map means that nothing passed
        // the selection.
        if (states_.empty()) {
            diagnostics_.Write(err_);
            err_ << "krx45d-report: no usable reading in the logs for this selection\n";
            return 1;
        }
        const std::vector<std::pair<std::string, PortState*>> ports = PortsInOrder();
        const bool written = WriteFigures(ports);
        // The picture is not tried once writing the figures has failed.
        const bool drawn = written && DrawPicture(ports);
        diagnostics_.Write(err_);
        return written && drawn && allLogsRead_ ? 0 : 1;
    }

private:
    // A LOG that cannot be opened is named; the others are reported, and the
    // exit status says that one is missing.
    void OpenLogs() {
        for (const std::string& path : options_.logs) {
            auto source = std::make_unique<LogSource>(path, ports_, diagnostics_);
            std::string error;
            if (source->Open(false, error)) {
                sources_.push_back(std::move(source));
                // Kept at the same index as the source just added; the later loops rely on the two
                // vectors running in step.
                sortInMemory_.push_back(false);
            } else {
                // Error returns false, so this prints the line and marks the run at once; nothing
                // sets the flag back to true.
                allLogsRead_ = Error(path, error);
            }
        }
    }

    // Reads the logs merged in time order; a log found out of order is read
    // again, sorted in memory, and so are the others with it.
    bool ReadAllReadings() {
        for (;;) {
            if (!ReadPass())
                return false;
            if (!RestartForSorting())
                break;
            if (!ReopenLogs())
                return false;
        }
        // Noted only after the loop, since each restart clears the diagnostics.
        for (std::size_t i = 0; i < sources_.size(); ++i)
            if (sortInMemory_[i])
                diagnostics_.Note(sources_[i]->Path() + ": not in time order; sorted in memory");
        return true;
    }

    bool ReadPass() {
        std::vector<LogSource*> pointers;
        for (const auto& source : sources_)
            pointers.push_back(source.get());
        // A new merger for each pass; it gets borrowed pointers, which stay valid because sources_
        // no longer changes.
        merger_ = std::make_unique<ReadingMerger>(pointers);
        Reading reading;
        while (merger_->Next(reading))
            if (Selected(reading))
                StateOf(reading).report->Add(reading);
        // Next only says that the stream ended, not why, so read failures are looked up in the
        // sources here, and a log out of order by RestartForSorting.
        for (const auto& source : sources_)
            if (!source->Failure().empty())
                return Error(source->Path(), source->Failure());
        for (const auto& [index, state] : states_)
            if (state->rows && !state->rows->Failure().empty())
                return Error(ports_.Name(index), state->rows->Failure());
        return true;
    }

    // True when the pass was given up on for a log out of time order.
    bool RestartForSorting() {
        LogSource* unordered = merger_->OutOfOrderSource();
        if (!unordered)
            return false;
        for (std::size_t i = 0; i < sources_.size(); ++i)
            if (sources_[i].get() == unordered)
                sortInMemory_[i] = true;
        // The abandoned pass has already counted readings and made notes. Without this they would
        // count twice in the next pass; dropping the states also closes their temporary files.
        diagnostics_.Clear();
        states_.clear();
        return true;
    }

    bool ReopenLogs() {
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            std::string error;
            // Unlike in OpenLogs, a failure here ends the run: this log was already part of the
            // report.
            if (!sources_[i]->Open(sortInMemory_[i], error))
                return Error(sources_[i]->Path(), error);
        }
        return true;
    }

    bool Selected(const Reading& reading) const {
        return (options_.port.empty() || ports_.Name(reading.port) == options_.port) &&
               (!options_.from || InBound(reading, *options_.from, true)) &&
               (!options_.to || InBound(reading, *options_.to, false));
    }

    PortState& StateOf(const Reading& reading) {
        // The map inserts a null pointer for a port not met before, and the reference lets it be
        // filled in place.
        std::unique_ptr<PortState>& state = states_[reading.port];
        if (!state)
            state = NewPortState(ports_.Name(reading.port));
        return *state;
    }

    // A port's report, handing its interval rows to the temporary file and
    // the picture, and each reading's stretch of time to the picture.
    std::unique_ptr<PortState> NewPortState(const std::string& name) {
        auto state = std::make_unique<PortState>();
        // The callbacks keep this pointer. It stays good when the unique_ptr moves into the map,
        // because the PortState itself does not move.
        PortState* raw = state.get();
        if (!options_.plot.empty())
            raw->history = std::make_unique<TimeHistory>(name);
        if (options_.intervalMs > 0)
            raw->rows = std::make_unique<IntervalRows>();
        raw->report = std::make_unique<PortReport>(name, options_, [this, raw](const Figures& row) {
            if (raw->rows)
                raw->rows->Append(options_.csv ? CsvRow(row, RowKind::Interval) : TextIntervalRow(row, options_));
            // An interval with no covered time has no level to draw, so it leaves no step.
            if (raw->history && row.coveredMs > 0)
                raw->history->AddStep(
                    {static_cast<double>(row.start.utcMs), static_cast<double>(row.end.utcMs), row.leq});
        });
        // Registered only when there is a history, so the callback can use it without a test.
        if (raw->history)
            raw->report->OnPiece([raw](const PortReport::Piece& piece) {
                raw->history->AddPiece({piece.startMs, piece.endMs, piece.tenths, piece.beforeGap, piece.offsetMin});
            });
        return state;
    }

    std::vector<std::pair<std::string, PortState*>> PortsInOrder() const {
        std::vector<std::pair<std::string, PortState*>> ordered;
        for (const auto& [index, state] : states_)
            ordered.emplace_back(ports_.Name(index), state.get());
        // The map runs by port index, not by name, hence the sort.
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return PortBefore(a.first, b.first); });
        return ordered;
    }

    // Each port's summary, then its interval rows; false when they could not
    // be written whole.
    bool WriteFigures(const std::vector<std::pair<std::string, PortState*>>& ports) {
        out_ << (options_.csv ? CsvHeader : TextPreamble);
        for (std::size_t i = 0; i < ports.size(); ++i) {
            PortState& state = *ports[i].second;
            // Finish must come before CopyTo, or rows it still hands on would miss the output.
            const Figures figures = state.report->Finish();
            if (options_.csv) {
                out_ << CsvRow(figures, RowKind::Selection);
            } else {
                out_ << '\n' << TextSummary(figures, options_.threshold);
                if (state.rows)
                    out_ << '\n' << TextIntervalHeading(options_);
            }
            if (state.rows) {
                state.rows->CopyTo(out_);
                if (!state.rows->Failure().empty())
                    return Error(ports[i].first, state.rows->Failure());
            }
        }
        // Flushing brings buffered write errors to light; the stream keeps its error state, so one
        // test covers all the writes above.
        out_.flush();
        if (!out_)
            return Error("standard output", std::string("write error: ") + std::strerror(errno));
        return true;
    }

    bool DrawPicture(const std::vector<std::pair<std::string, PortState*>>& ports) {
        if (options_.plot.empty())
            return true;
        PlotRequest request;
        // No history is null here: NewPortState made one for each port because plot is set.
        for (const auto& [name, state] : ports)
            request.ports.push_back(state->history.get());
        request.threshold = options_.threshold;
        if (options_.intervalMs > 0)
            request.intervalName = options_.intervalName;
        std::string error;
        return savePicture_(options_.plot, request, error) || Error(options_.plot, error);
    }

    // One line naming what failed; false, for the caller to hand on.
    bool Error(const std::string& what, const std::string& reason) {
        err_ << "krx45d-report: " << what << ": " << reason << '\n';
        return false;
    }

    const ReportOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    const SavePicture& savePicture_;
    PortNames ports_;
    Diagnostics diagnostics_;
    std::vector<std::unique_ptr<LogSource>> sources_;
    std::vector<bool> sortInMemory_;
    bool allLogsRead_ = true;
    // Declared after sources_ and so destroyed before the sources it points to.
    std::unique_ptr<ReadingMerger> merger_;
    std::map<std::uint16_t, std::unique_ptr<PortState>> states_;
};

}  // namespace

int RunReport(const ReportOptions& options, std::ostream& out, std::ostream& err, const SavePicture& savePicture) {
    return ReportRun(options, out, err, savePicture).Run();
}

}  // namespace report
