#pragma once

#include <functional>
#include <memory>
#include <vector>

struct SRC_STATE_tag;

namespace zundrel::standalone
{
// Band-limited sample-rate conversion of a stereo stream (libsamplerate's best sinc converter), pulled in blocks of
// output frames. It runs on the player's reading thread, never on the audio thread: it allocates when created.
class Resampler
{
public:
    // Reads up to `frames` input frames into left and right and returns how many it read; 0 means the input ended.
    using Read = std::function<int(float* left, float* right, int frames)>;

    // outputRate / inputRate.
    explicit Resampler(double ratio);
    ~Resampler();

    // Forgets everything buffered, as after a seek.
    void reset();

    // Up to `frames` output frames into left and right: fewer only once the input has ended and all of it is out.
    int pull(float* left, float* right, int frames, const Read& read);

private:
    struct StateDeleter
    {
        void operator()(SRC_STATE_tag* state) const noexcept;
    };

    static constexpr int inputBlock = 1024;

    double ratio;
    std::unique_ptr<SRC_STATE_tag, StateDeleter> state;
    std::vector<float> input;  // interleaved
    std::vector<float> output; // interleaved
    std::vector<float> readLeft, readRight;
    int inputOffset = 0, inputFrames = 0;
    bool inputEnded = false;
};
} // namespace zundrel::standalone
