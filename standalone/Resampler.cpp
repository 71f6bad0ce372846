/*
 * Wraps a two-channel libsamplerate converter. pull() feeds the converter from an interleaved
 * input block, refilling the block through the Read callback whenever it is used up. It then
 * splits the interleaved output into the caller's left and right arrays. After a seek, reset()
 * drops the buffered input and the filter state.
 */
#include "standalone/Resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <stdexcept>

namespace zundrel::standalone
{
void Resampler::StateDeleter::operator()(SRC_STATE_tag* s) const noexcept
{
    src_delete(s);
}

Resampler::Resampler(double outputPerInput)
    : ratio(outputPerInput), input(2 * inputBlock), readLeft(inputBlock), readRight(inputBlock)
{
    int error = 0;
    state.reset(src_new(SRC_SINC_BEST_QUALITY, 2, &error));
    if (state == nullptr)
        throw std::runtime_error(src_strerror(error));
}

Resampler::~Resampler() = default;

void Resampler::reset()
{
    src_reset(state.get());
    inputOffset = inputFrames = 0;
    inputEnded = false;
}

int Resampler::pull(float* left, float* right, int frames, const Read& read)
{
    // Grows the output buffer to the request; the other buffers keep the sizes set in the
    // constructor.
    output.resize(2 * static_cast<std::size_t>(frames));
    int produced = 0;
    while (produced < frames)
    {
        // An empty read marks the end, after which the converter is flushed with end_of_input.
        if (inputOffset == inputFrames && !inputEnded)
        {
            inputOffset = 0;
            inputFrames = read(readLeft.data(), readRight.data(), inputBlock);
            inputEnded = inputFrames == 0;
            for (int i = 0; i < inputFrames; ++i)
            {
                input[2 * static_cast<std::size_t>(i)] = readLeft[static_cast<std::size_t>(i)];
                input[2 * static_cast<std::size_t>(i) + 1] = readRight[static_cast<std::size_t>(i)];
            }
        }

        SRC_DATA data{};
        data.data_in = input.data() + 2 * inputOffset;
        data.input_frames = inputFrames - inputOffset;
        data.data_out = output.data() + 2 * produced;
        data.output_frames = frames - produced;
        data.end_of_input = inputEnded ? 1 : 0;
        data.src_ratio = ratio;
        // A converter error ends the loop, and only what was produced so far is returned.
        if (src_process(state.get(), &data) != 0)
            break;
        inputOffset += static_cast<int>(data.input_frames_used);
        produced += static_cast<int>(data.output_frames_gen);
        // Once the input has ended, zero output means the converter is drained; this is the only
        // exit while fewer frames than requested exist.
        if (inputEnded && data.output_frames_gen == 0)
            break;
    }

    for (int i = 0; i < produced; ++i)
    {
        left[i] = output[2 * static_cast<std::size_t>(i)];
        right[i] = output[2 * static_cast<std::size_t>(i) + 1];
    }
    return produced;
}
} // namespace zundrel::standalone
