// How the simulated meter answers a request: the fault it plays, if any.
#pragma once

#include <optional>
#include <string>

#include "wire_frames.h"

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

// The reply as the station's fault sends it, for partial, extra, badcrc and
// other-station; the other faults are in the timing, which the line and the
// gateway play. A Modbus TCP frame has no CRC to spoil: badcrc leaves it whole.
enum class FrameKind { Rtu, Mbap };
Frame SpoilReply(const ReplyMode& mode, Frame reply, FrameKind kind);
