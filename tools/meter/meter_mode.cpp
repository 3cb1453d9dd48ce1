/*
 * Turns the text of a fault into a ReplyMode and back, and applies to a finished reply those
 * faults that change its bytes. One table of names serves both directions, so ParseReplyMode reads
 * again what DescribeReplyMode writes for a parsed mode.
 */
#include "meter_mode.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace {

struct ModeName {
    ReplyKind kind;
    const char* name;
    bool takesAmount;
};

constexpr std::array<ModeName, 9> ModeNames = {{
    {ReplyKind::Normal, "normal", false},
    {ReplyKind::Late, "late", true},
    {ReplyKind::Partial, "partial", true},
    {ReplyKind::Extra, "extra", true},
    {ReplyKind::Exception, "exception", true},
    {ReplyKind::Silent, "silent", false},
    {ReplyKind::BadCrc, "badcrc", false},
    {ReplyKind::OtherStation, "other-station", true},
    {ReplyKind::Echo, "echo", false},
}};

}  // namespace

std::optional<ReplyMode> ParseReplyMode(const std::string& text) {
    std::istringstream words(text);
    std::string name;
    words >> name;
    for (const ModeName& entry : ModeNames) {
        if (name != entry.name)
            continue;
        ReplyMode mode{entry.kind, 0};
        // The amount must be there and must not be negative: "late" alone and "late -5" are
        // refused.
        if (entry.takesAmount && !(words >> mode.amount && mode.amount >= 0))
            return std::nullopt;
        // Anything left over refuses the text, such as the 3 of "silent 3" or the x of "partial
        // 10x".
        std::string rest;
        if (words >> rest)
            return std::nullopt;
        return mode;
    }
    return std::nullopt;
}

std::string DescribeReplyMode(const ReplyMode& mode) {
    for (const ModeName& entry : ModeNames) {
        if (entry.kind == mode.kind)
            return entry.takesAmount ? std::string(entry.name) + " " + std::to_string(mode.amount) : entry.name;
    }
    return "normal";
}

// Expects a complete frame: badcrc and other-station write to fixed places in it.
Frame SpoilReply(const ReplyMode& mode, Frame reply, FrameKind kind) {
    switch (mode.kind) {
    // The minimum keeps a short reply from growing: "partial 20" leaves 11 bytes at 11.
    case ReplyKind::Partial: reply.resize(std::min(reply.size(), static_cast<std::size_t>(mode.amount))); break;
    case ReplyKind::Extra: reply.resize(reply.size() + static_cast<std::size_t>(mode.amount), 0); break;
    case ReplyKind::BadCrc:
        if (kind == FrameKind::Rtu)
            reply.back() = static_cast<std::uint8_t>(reply.back() ^ 0xFF);
        break;
    case ReplyKind::OtherStation:
        if (kind == FrameKind::Rtu) {
            reply.front() = static_cast<std::uint8_t>(mode.amount);
            // Sealed after the address has changed, so that the CRC covers the new address and the
            // wrong station is the sole fault.
            SealFrame(reply);
        } else {
            reply[MbapUnitIndex] = static_cast<std::uint8_t>(mode.amount);
        }
        break;
    default: break;
    }
    return reply;
}
