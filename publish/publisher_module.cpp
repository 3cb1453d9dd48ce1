// The publishing module's entry: TReadingPublisher behind TPublisher.
#include <utility>

#include "publish/Publisher.h"
#include "publish/ReadingPublisher.h"

namespace {

// Passes each call on unchanged, so that the program needs to know only the TPublisher interface
// and not the class that does the work.
class TModulePublisher final : public TPublisher {
public:
    explicit TModulePublisher(TMqttTarget target) : publisher_(std::move(target)) {}

    void Start(const std::string& port, unsigned staleMilliseconds) override {
        publisher_.Start(port, staleMilliseconds);
    }
    void Publish(const std::string& time, int reading, const std::string& port, bool inRange) override {
        publisher_.Publish(time, reading, port, inRange);
    }
    void SetLive(bool live) override { publisher_.SetLive(live); }
    void UsePort(const std::string& port) override { publisher_.UsePort(port); }

private:
    TReadingPublisher publisher_;
};

}  // namespace

// C linkage keeps the name unmangled, as LoadPublisher looks it up by its text, and default
// visibility exports it. The caller owns the result; its target is left moved from.
extern "C" __attribute__((visibility("default"))) TPublisher* MakeModulePublisher(TMqttTarget* target) {
    return new TModulePublisher(std::move(*target));
}
