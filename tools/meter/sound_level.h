// A lifelike sound level: a quiet room near 40 dB with bursts of speech and
// of noise up to about 90 dB.
#pragma once

#include <random>

class SoundLevel {
public:
    explicit SoundLevel(unsigned seed);
    // The level at a moment (seconds on any steady clock), in tenths of a dB.
    int TenthsAt(double seconds);

private:
    enum class Scene { Quiet, Speech, Noise };
    void NextScene(double seconds);
    double Uniform(double low, double high);

    std::mt19937 random_;
    Scene scene_ = Scene::Quiet;
    double sceneEnd_ = -1.0;
    double target_ = 40.0;
    double level_ = 40.0;
    double last_ = -1.0;
};
