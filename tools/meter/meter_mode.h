// How the simulated meter answers a request: the fault it plays, if any.
#pragma once

#include <optional>
#include <string>

enum class ReplyKind { Normal, Late, Partial, Extra, Exception, Silent };

struct ReplyMode {
    ReplyKind kind = ReplyKind::Normal;
    // Late: delay in ms; Partial: bytes kept; Extra: bytes added; Exception: code.
    int amount = 0;
};

// "normal", "late 300", "partial 10", "extra 1", "exception 4", "silent".
std::optional<ReplyMode> ParseReplyMode(const std::string& text);
std::string DescribeReplyMode(const ReplyMode& mode);
