#include "report/Report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "report/Diagnostics.h"
#include "report/LogSource.h"
#include "report/Plotter.h"
#include "report/PortReport.h"
#include "report/ReadingMerger.h"
#include "report/ReportText.h"
#include "report/TimeHistory.h"

namespace report {

namespace {

// A port's figures as they build up: its interval rows go to a temporary
// file as each interval ends, so that memory stays bounded however many
// there are, and are written after the port's summary.
struct PortState {
    std::unique_ptr<PortReport> report;
    std::unique_ptr<TimeHistory> history;
    std::FILE* rows = nullptr;

    PortState() = default;
    PortState(const PortState&) = delete;
    PortState& operator=(const PortState&) = delete;
    ~PortState() {
        if (rows)
            std::fclose(rows);
    }
};

bool InBound(const Reading& reading, const TimeBound& bound, bool from) {
    const std::int64_t at = bound.local ? LocalMs(reading) : reading.utcMs;
    return from ? at >= bound.ms : at < bound.ms;
}

// COM2 before COM10.
bool PortBefore(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

int RunReport(const ReportOptions& options, std::ostream& out, std::ostream& err) {
    PortNames ports;
    Diagnostics diagnostics;
    std::vector<std::unique_ptr<LogSource>> sources;
    std::vector<bool> sortInMemory;
    for (const std::string& path : options.logs) {
        auto source = std::make_unique<LogSource>(path, ports, diagnostics);
        std::string error;
        if (!source->Open(false, error)) {
            err << "krx45d-report: " << path << ": " << error << '\n';
            continue;
        }
        sources.push_back(std::move(source));
        sortInMemory.push_back(false);
    }

    std::map<std::uint16_t, std::unique_ptr<PortState>> states;
    for (bool firstPass = true;; firstPass = false) {
        if (!firstPass) {
            diagnostics.Clear();
            states.clear();
            for (std::size_t i = 0; i < sources.size(); ++i) {
                std::string error;
                if (!sources[i]->Open(sortInMemory[i], error)) {
                    err << "krx45d-report: " << sources[i]->Path() << ": " << error << '\n';
                    return 1;
                }
            }
        }
        std::vector<LogSource*> pointers;
        for (const auto& source : sources)
            pointers.push_back(source.get());
        ReadingMerger merger(pointers);
        Reading reading;
        while (merger.Next(reading)) {
            if ((!options.port.empty() && ports.Name(reading.port) != options.port) ||
                (options.from && !InBound(reading, *options.from, true)) ||
                (options.to && !InBound(reading, *options.to, false)))
                continue;
            std::unique_ptr<PortState>& state = states[reading.port];
            if (!state) {
                state = std::make_unique<PortState>();
                PortState* raw = state.get();
                const std::string& name = ports.Name(reading.port);
                if (!options.plot.empty()) {
                    raw->history = std::make_unique<TimeHistory>(name);
                    raw->history->SetOffset(reading.offsetMin);
                }
                if (options.intervalMs > 0)
                    raw->rows = std::tmpfile();
                raw->report = std::make_unique<PortReport>(name, options, [&options, raw](const Figures& row) {
                    if (raw->rows) {
                        const std::string text = options.csv ? CsvRow(row) : TextIntervalRow(row);
                        std::fwrite(text.data(), 1, text.size(), raw->rows);
                    }
                    if (raw->history && row.coveredMs > 0)
                        raw->history->AddStep(
                            {static_cast<double>(row.start.utcMs), static_cast<double>(row.end.utcMs), row.leq});
                });
                if (raw->history)
                    raw->report->OnPiece([raw](const PortReport::Piece& piece) {
                        raw->history->AddPiece({piece.startMs, piece.endMs, piece.tenths, piece.beforeGap});
                    });
            }
            state->report->Add(reading);
        }
        LogSource* unordered = merger.OutOfOrderSource();
        if (!unordered)
            break;
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (sources[i].get() == unordered)
                sortInMemory[i] = true;
    }
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sortInMemory[i])
            diagnostics.Note(sources[i]->Path() + ": not in time order; sorted in memory");

    std::vector<std::pair<std::string, PortState*>> ordered;
    for (const auto& [index, state] : states)
        ordered.emplace_back(ports.Name(index), state.get());
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return PortBefore(a.first, b.first); });
    if (ordered.empty()) {
        diagnostics.Write(err);
        err << "krx45d-report: no usable reading in the logs for this selection\n";
        return 1;
    }

    if (options.csv)
        out << CsvHeader;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        PortState& state = *ordered[i].second;
        const Figures figures = state.report->Finish();
        if (options.csv) {
            out << CsvRow(figures);
        } else {
            out << (i ? "\n" : "") << TextSummary(figures, options.threshold);
            if (state.rows)
                out << '\n' << TextIntervalHeading(options.intervalName, options.threshold.has_value());
        }
        if (state.rows) {
            std::rewind(state.rows);
            std::array<char, 65536> block;
            for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), state.rows)) > 0;)
                out.write(block.data(), static_cast<std::streamsize>(got));
        }
    }
    out.flush();

    int status = 0;
    if (!options.plot.empty()) {
        PlotRequest request;
        for (const auto& [name, state] : ordered)
            request.ports.push_back(state->history.get());
        request.threshold = options.threshold;
        if (options.intervalMs > 0)
            request.intervalName = options.intervalName;
        std::string error;
        if (!SavePlot(options.plot, request, error)) {
            err << "krx45d-report: " << options.plot << ": " << error << '\n';
            status = 1;
        }
    }
    diagnostics.Write(err);
    return status;
}

}  // namespace report
