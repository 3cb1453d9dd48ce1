// How the simulated meter answers a request: the fault it plays, if any.
#pragma once

#include <optional>
#include <string>

enum class ReplyKind { Normal, Late, Partial, Extra, Exception, Silent, BadCrc, OtherStation, Echo };

struct ReplyMode {
    ReplyKind kind = ReplyKind::Normal;
    // Late: delay in ms; Partial: bytes kept; Extra: bytes added; Exception:
    // code; OtherStation: the station address the reply carries.
    int amount = 0;
};

// "normal", "late 300", "partial 10", "extra 1", "exception 4", "silent",
// "badcrc", "other-station 11", "echo".
std::optional<ReplyMode> ParseReplyMode(const std::string& text);
std::string DescribeReplyMode(const ReplyMode& mode);
