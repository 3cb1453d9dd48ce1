#include "MeterFrames.h"

void BuildMeterRequest(TBytes& Frame)
{
    Frame.SetLength(static_cast<int>(MeterRequest.size()));
    for (int i = 0; i < Frame.Length(); ++i)
        Frame[i] = MeterRequest[static_cast<std::size_t>(i)];
}

bool IsMeterReply(const TBytes& Reply)
{
    return Reply.Length() == MeterReplyLength;
}

int ReplyReading(const TBytes& Reply)
{
    return Reply[ReadingHighByte] * 256 + Reply[ReadingLowByte];
}
