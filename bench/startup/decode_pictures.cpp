// Decodes the 22 pictures the all-pictures stand-in shows, at the sizes it
// draws them, one after the other on one thread, and prints the processor
// time that took as "decoding NANOSECONDS". No window, no drawing: the least
// processor time any start-up that shows them all can take beyond its own.
#include <time.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/vcl/Jpeg.h"
#include "resources/Pictures.h"

namespace {

long long ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main() {
    using Request = JpegPicture::Request;
    std::vector<std::pair<EmbeddedPicture, Request>> shown = {
        {BackgroundPicture(), {JpegPicture::Kind::TopLeft, QSize(910, 522)}},
        {PowerPicture(), {JpegPicture::Kind::Scaled, QSize(29, 33)}}};
    for (int digit = 0; digit <= 9; ++digit) {
        shown.push_back({DigitPicture(digit), {JpegPicture::Kind::Scaled, QSize(300, 400)}});
        shown.push_back({PointPicture(digit), {JpegPicture::Kind::Scaled, QSize(300, 400)}});
    }
    std::vector<std::shared_ptr<JpegPicture>> pictures;
    for (const auto& [picture, request] : shown)
        pictures.push_back(JpegPicture::FromData(picture.data, picture.size));

    const long long start = ThreadCpuNs();
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        decoded += pictures[i]->Decode(shown[i].second).isNull() ? 0 : 1;
    const long long used = ThreadCpuNs() - start;
    if (decoded != shown.size()) {
        std::fprintf(stderr, "only %zu of %zu pictures decoded\n", decoded, shown.size());
        return 1;
    }
    std::printf("decoding %lld\n", used);
    return 0;
}
