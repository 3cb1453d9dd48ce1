// What the picture shows: each port's time history, the threshold and the
// interval of the Leq steps.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/TimeHistory.h"

namespace report {

struct PlotRequest {
    std::vector<const TimeHistory*> ports;
    std::optional<double> threshold;
    std::string intervalName;  // empty: no interval Leq
};

// Writes the picture to the file; the reason on failure.
using SavePicture = std::function<bool(const std::string& path, const PlotRequest& request, std::string& error)>;

}  // namespace report
