/*
 * Moves through random scenes, each with a target and an end, and lets the level approach the
 * target exponentially. State carries over between calls, so times must not run backwards.
 */
#include "sound_level.h"

#include <algorithm>
#include <cmath>

SoundLevel::SoundLevel(unsigned seed) : random_(seed) {}

double SoundLevel::Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
}

// A loud scene is followed by quiet; quiet gives way to speech in about 70% of cases, else to
// noise.
void SoundLevel::NextScene(double seconds) {
    if (scene_ != Scene::Quiet) {
        scene_ = Scene::Quiet;
        target_ = Uniform(38.0, 42.0);
        sceneEnd_ = seconds + Uniform(3.0, 8.0);
    } else if (Uniform(0.0, 1.0) < 0.7) {
        scene_ = Scene::Speech;
        target_ = Uniform(58.0, 72.0);
        sceneEnd_ = seconds + Uniform(1.0, 4.0);
    } else {
        scene_ = Scene::Noise;
        target_ = Uniform(75.0, 90.0);
        sceneEnd_ = seconds + Uniform(0.5, 3.0);
    }
}

int SoundLevel::TenthsAt(double seconds) {
    if (last_ < 0.0) {
        // The run starts in the quiet room.
        last_ = seconds;
        sceneEnd_ = seconds + Uniform(2.0, 5.0);
    }
    // The new scene is timed from the current moment, so scenes missed during a long pause are not
    // replayed.
    while (seconds >= sceneEnd_)
        NextScene(std::max(seconds, sceneEnd_));
    // Sound rises fast and dies away more slowly.
    const double timeConstant = target_ > level_ ? 0.08 : 0.4;
    // The step follows the elapsed time, not the number of calls: 0.08 s into a rise from 40 to 70
    // the level is about 59.
    level_ += (target_ - level_) * (1.0 - std::exp(-(seconds - last_) / timeConstant));
    last_ = seconds;
    // Syllables and rumble make louder scenes restless; a quiet room barely moves.
    const double jitter = scene_ == Scene::Speech ? 4.0 : scene_ == Scene::Noise ? 2.0 : 0.3;
    // Jitter affects only the shown value; added to level_, it would build up.
    const double shown = std::clamp(level_ + Uniform(-jitter, jitter), 30.0, 95.0);
    return static_cast<int>(std::lround(shown * 10.0));
}
