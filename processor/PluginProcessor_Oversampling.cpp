#include "PluginProcessor_Oversampling.h"

#include "PluginProcessor_FilterStage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zundrel
{
namespace
{
std::unique_ptr<juce::dsp::Oversampling<float>> juceOversampler(size_t numStages)
{
    return std::make_unique<juce::dsp::Oversampling<float>>(
        2, numStages, juce::dsp::Oversampling<float>::FilterType::filterHalfBandPolyphaseIIR, true, false);
}
} // namespace

std::unique_ptr<juce::dsp::Oversampling<float>> makeJuceOversampler(int factor)
{
    return juceOversampler(static_cast<size_t>(oversamplingStages(factor)));
}

#if defined(__x86_64__) || defined(_M_X64)
namespace
{
// The design arguments JUCE's oversampler uses for stage n at maximum quality.
struct StageDesign
{
    float transitionWidthUp, stopbandDbUp, transitionWidthDown, stopbandDbDown;
};

StageDesign maximumQualityDesign(size_t n)
{
    const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
    const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
    return {twUp, -90.0f + 10.0f * static_cast<float>(n), twDown, -75.0f + 10.0f * static_cast<float>(n)};
}

// The shape of one direction's cascade: its number of sections, and whether the delayed lanes run the last one (they
// do not where the direct path has one section more than the delayed path).
struct Shape
{
    size_t sections;
    bool delayedInLast;

    constexpr bool operator==(const Shape& other) const noexcept
    {
        return sections == other.sections && delayedInLast == other.delayedInLast;
    }
};

// What the maximum-quality design gives, stage by stage; the kernels are compiled for these shapes, and the
// constructor checks the design against them.
constexpr Shape upShapes[] = {{4, false}, {3, false}, {2, true}, {2, true}};
constexpr Shape downShapes[] = {{3, true}, {2, true}, {2, false}, {2, false}};
static_assert(std::size(upShapes) == HalfBandOversampler::maxStages && std::size(downShapes) == std::size(upShapes));

// Lane coefficients of one direction: section k holds the direct path's k-th coefficient in lanes 0 and 1 and the
// delayed path's in lanes 2 and 3 (the delayed path's first element is the pure delay that the polyphase split
// itself provides, so it has no section).
template <size_t Size>
Shape designCascade(float transitionWidth, float stopbandDb, std::array<float, Size>& coefficients)
{
    const auto structure =
        juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod(transitionWidth, stopbandDb);
    const auto direct = std::min<size_t>(static_cast<size_t>(structure.directPath.size()), Size / 4);
    const auto delayed = static_cast<size_t>(structure.delayedPath.size()) - 1;

    coefficients.fill(0.0f);
    for (size_t k = 0; k < direct; ++k)
    {
        const float d = structure.directPath.getObjectPointer(static_cast<int>(k))->coefficients[0];
        const float e =
            k < delayed ? structure.delayedPath.getObjectPointer(static_cast<int>(k + 1))->coefficients[0] : 0.0f;
        coefficients[4 * k] = coefficients[4 * k + 1] = d;
        coefficients[4 * k + 2] = coefficients[4 * k + 3] = e;
    }
    return {static_cast<size_t>(structure.directPath.size()), direct == delayed};
}

// A cascade of K allpass sections per lane, its states held in registers for the length of a call. The coefficients
// stay in memory: the states are what each sample waits for, so they get the registers when a chain of stages needs
// more than there are. Every section is addressed by a constant index, so the compiler can keep each state in a
// register of its own.
template <size_t K, bool DelayedInLast>
struct CascadeRegisters
{
    using Sections = std::make_index_sequence<K>;

    const float* coefficients;
    __m128 s[K];

    CascadeRegisters(const float* coefficientsToUse, const float* states) noexcept : coefficients(coefficientsToUse)
    {
        load(states, Sections{});
    }

    void storeStates(float* states) const noexcept { store(states, Sections{}); }

    __m128 run(__m128 x) noexcept { return run(x, Sections{}); }

private:
    template <size_t... k>
    void load(const float* states, std::index_sequence<k...>) noexcept
    {
        ((s[k] = _mm_load_ps(states + 4 * k)), ...);
    }

    template <size_t... k>
    void store(float* states, std::index_sequence<k...>) const noexcept
    {
        (_mm_store_ps(states + 4 * k, s[k]), ...);
    }

    template <size_t... k>
    __m128 run(__m128 x, std::index_sequence<k...>) noexcept
    {
        ((x = section<k>(x)), ...);
        return x;
    }

    // One allpass section per lane: y = a x + s, s' = x - a y (JUCE's order of operations, no contraction).
    template <size_t k>
    __m128 section(__m128 x) noexcept
    {
        const __m128 a = _mm_load_ps(coefficients + 4 * k);
        const __m128 y = _mm_add_ps(_mm_mul_ps(a, x), s[k]);
        s[k] = _mm_sub_ps(x, _mm_mul_ps(a, y));
        // Where the delayed path has no last section its lanes keep the section's input.
        if constexpr (!DelayedInLast && k + 1 == K)
            return _mm_shuffle_ps(y, x, _MM_SHUFFLE(3, 2, 1, 0));
        else
            return y;
    }
};

// What a chain of stages works on: per stage its coefficients and states, its frames buffer, and on the way down its
// delayed-path output.
struct StageView
{
    const float* coefficients;
    float* states;
    float* frames;
    float* delay;
};

// The schedule both directions share: a software pipeline over the block's base-rate frames. In each step every
// stage works on one base-rate frame's worth of its own frames (one for the first stage, two for the second...), each
// stage `stepsBetweenStages` steps behind the stage that feeds it, on frames that stage gave earlier. The stages'
// recursions wait only on themselves, so the core runs them side by side instead of each stage waiting for the whole
// block of the one before. The gap of a few steps covers the time a frame takes to pass through the feeding stage's
// sections; with a gap of one step the stage taking the frames still waits for them at x4 and x8. Every stage keeps
// its output where it would running alone: in its frames buffer, and the last one in the planar block.
constexpr size_t stepsBetweenStages = 4;

// Runs a chain of `Count` stages over a block of numSamples base-rate frames: the last stage starts
// (Count - 1) × stepsBetweenStages steps after the first. The states go back to memory at the end.
template <size_t Count, class Chain>
void runPipeline(Chain&& chain, const StageView* views, size_t numSamples) noexcept
{
    for (size_t step = 0; step < numSamples + (Count - 1) * stepsBetweenStages; ++step)
        chain.advance(step, numSamples);
    chain.storeStates(views);
}

// Stage n of `Count` on the way up: frame {L, R} in, the frames {L, R} of its direct and its delayed path out. Only
// the first stage sees fewer than two channels: the lanes of a missing channel run on silence and their output is not
// kept, so the next stage takes what the frames buffer holds for that channel, as JUCE's stages do.
template <size_t Count, size_t n, size_t Channels>
struct UpStage
{
    static constexpr bool last = n + 1 == Count;
    static constexpr size_t framesPerStep = size_t{1} << n;
    static constexpr size_t lag = n * stepsBetweenStages;
    using Next = std::conditional_t<last, char, UpStage<Count, n + 1, 2>>;

    CascadeRegisters<upShapes[n].sections, upShapes[n].delayedInLast> cascade;
    const float* const* planarIn; // first stage only
    const float* framesIn;        // all other stages: the frames buffer of the stage before
    float* framesOut;             // all but the last stage
    float* const* planarOut;      // last stage only
    Next next;

    UpStage(const StageView* views, const float* const* in, float* const* out) noexcept
        : cascade(views[n].coefficients, views[n].states), planarIn(in),
          framesIn(n > 0 ? views[n - 1].frames : nullptr), framesOut(views[n].frames), planarOut(out),
          next(nextOf(views, in, out))
    {
    }

    static Next nextOf(const StageView* views, const float* const* in, float* const* out) noexcept
    {
        if constexpr (last)
            return {};
        else
            return Next(views, in, out);
    }

    void storeStates(const StageView* views) const noexcept
    {
        cascade.storeStates(views[n].states);
        if constexpr (!last)
            next.storeStates(views);
    }

    // Runs step `step` of a block of `numSamples` base-rate frames, the later stages first.
    void advance(size_t step, size_t numSamples) noexcept
    {
        if constexpr (!last)
            next.advance(step, numSamples);
        if (step >= lag && step - lag < numSamples)
            for (size_t i = (step - lag) * framesPerStep, end = i + framesPerStep; i < end; ++i)
                write(i, cascade.run(read(i)));
    }

    // Input frame i as {L, R, L, R}.
    __m128 read(size_t i) const noexcept
    {
        __m128 frame;
        if constexpr (n == 0)
            frame = _mm_unpacklo_ps(Channels > 0 ? _mm_load_ss(planarIn[0] + i) : _mm_setzero_ps(),
                                    Channels > 1 ? _mm_load_ss(planarIn[1] + i) : _mm_setzero_ps());
        else
            frame = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(framesIn + 2 * i));
        return _mm_movelh_ps(frame, frame);
    }

    // Output {L direct, R direct, L delayed, R delayed}: frames 2i and 2i + 1.
    void write(size_t i, __m128 y) const noexcept
    {
        if constexpr (last)
        {
            const __m128 planar = _mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 1, 2, 0));
            if constexpr (Channels > 0)
                _mm_storel_pi(reinterpret_cast<__m64*>(planarOut[0] + 2 * i), planar);
            if constexpr (Channels > 1)
                _mm_storeh_pi(reinterpret_cast<__m64*>(planarOut[1] + 2 * i), planar);
        }
        else if constexpr (Channels == 2)
        {
            _mm_storeu_ps(framesOut + 4 * i, y);
        }
        else if constexpr (Channels == 1)
        {
            // The lanes of the first channel; the second channel's keep what the buffer holds (with no channel at all
            // the whole buffer does).
            const __m128 firstChannel = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
            float* out = framesOut + 4 * i;
            _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(firstChannel, y), _mm_andnot_ps(firstChannel, _mm_loadu_ps(out))));
        }
    }
};

// The way up through `Count` stages, from the planar input's first `Channels` channels to the planar block.
template <size_t Count, size_t Channels>
void upThroughStages(const StageView* views, const float* const* in, float* const* out, size_t numSamples) noexcept
{
    runPipeline<Count>(UpStage<Count, 0, Channels>(views, in, out), views, numSamples);
}

// Stage n of `Count` on the way down: input frames 2i and 2i + 1 feed its direct and its delayed path; output frame i
// is the mean of the direct path's result and the delayed path's result for the frames before.
template <size_t Count, size_t n, size_t Channels>
struct DownStage
{
    static constexpr bool top = n + 1 == Count;
    static constexpr size_t framesPerStep = size_t{1} << n;
    static constexpr size_t lag = (Count - 1 - n) * stepsBetweenStages; // steps behind the top stage
    using Above = std::conditional_t<top, char, DownStage<Count, n + 1, 2>>;

    CascadeRegisters<downShapes[n].sections, downShapes[n].delayedInLast> cascade;
    __m128 delayed;
    const float* const* planarIn; // top stage only
    const float* framesIn;        // all other stages: their frames buffer, written by the stage above
    float* framesOut;             // all but the first stage: the frames buffer of the stage below
    float* const* planarOut;      // first stage only
    Above above;

    DownStage(const StageView* views, const float* const* in, float* const* out) noexcept
        : cascade(views[n].coefficients, views[n].states),
          delayed(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(views[n].delay))), planarIn(in),
          framesIn(views[n].frames), framesOut(n > 0 ? views[n - 1].frames : nullptr), planarOut(out),
          above(aboveOf(views, in, out))
    {
    }

    static Above aboveOf(const StageView* views, const float* const* in, float* const* out) noexcept
    {
        if constexpr (top)
            return {};
        else
            return Above(views, in, out);
    }

    void storeStates(const StageView* views) const noexcept
    {
        cascade.storeStates(views[n].states);
        _mm_storel_pi(reinterpret_cast<__m64*>(views[n].delay), delayed);
        if constexpr (!top)
            above.storeStates(views);
    }

    // Runs step `step` of a block of `numSamples` base-rate frames, the earlier stages first.
    void advance(size_t step, size_t numSamples) noexcept
    {
        if (step >= lag && step - lag < numSamples)
            for (size_t i = (step - lag) * framesPerStep, end = i + framesPerStep; i < end; ++i)
            {
                const __m128 y = cascade.run(read(i));
                write(i, _mm_mul_ps(_mm_add_ps(delayed, y), _mm_set1_ps(0.5f)));
                delayed = _mm_movehl_ps(y, y);
            }
        if constexpr (!top)
            above.advance(step, numSamples);
    }

    // Input frames 2i and 2i + 1 as {L, R, L, R}.
    __m128 read(size_t i) const noexcept
    {
        if constexpr (top)
            return _mm_unpacklo_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(planarIn[0] + 2 * i)),
                                   _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(planarIn[1] + 2 * i)));
        else
            return _mm_loadu_ps(framesIn + 4 * i);
    }

    // Output frame i {L, R} in the lower two lanes.
    void write(size_t i, __m128 frame) const noexcept
    {
        if constexpr (n > 0)
        {
            _mm_storel_pi(reinterpret_cast<__m64*>(framesOut + 2 * i), frame);
        }
        else
        {
            if constexpr (Channels > 0)
                _mm_store_ss(planarOut[0] + i, frame);
            if constexpr (Channels > 1)
                _mm_store_ss(planarOut[1] + i, _mm_shuffle_ps(frame, frame, _MM_SHUFFLE(1, 1, 1, 1)));
        }
    }
};

// The way down through `Count` stages, from the planar block to the first `Channels` channels of the planar output.
template <size_t Count, size_t Channels>
void downThroughStages(const StageView* views, const float* const* in, float* const* out, size_t numSamples) noexcept
{
    runPipeline<Count>(DownStage<Count, 0, Channels>(views, in, out), views, numSamples);
}

// Both directions' passes, by number of stages and of channels.
using Pass = void (*)(const StageView*, const float* const*, float* const*, size_t) noexcept;

template <size_t Count>
constexpr std::array<Pass, 3> upPassesFor{&upThroughStages<Count, 0>, &upThroughStages<Count, 1>,
                                          &upThroughStages<Count, 2>};
template <size_t Count>
constexpr std::array<Pass, 3> downPassesFor{&downThroughStages<Count, 0>, &downThroughStages<Count, 1>,
                                            &downThroughStages<Count, 2>};

constexpr std::array<Pass, 3> upPasses[] = {upPassesFor<1>, upPassesFor<2>, upPassesFor<3>, upPassesFor<4>};
constexpr std::array<Pass, 3> downPasses[] = {downPassesFor<1>, downPassesFor<2>, downPassesFor<3>, downPassesFor<4>};

// JUCE's snap to zero, after every call on x86: states within ±1e-8, and NaN, become +0.
template <size_t Size>
void snapToZero(std::array<float, Size>& states) noexcept
{
    const __m128 above = _mm_set1_ps(1.0e-8f);
    const __m128 below = _mm_set1_ps(-1.0e-8f);
    for (size_t i = 0; i < Size; i += 4)
    {
        const __m128 s = _mm_load_ps(states.data() + i);
        const __m128 keep = _mm_or_ps(_mm_cmplt_ps(s, below), _mm_cmpgt_ps(s, above));
        _mm_store_ps(states.data() + i, _mm_and_ps(s, keep));
    }
}

// Lanes of a channel: its direct and its delayed lane.
constexpr bool laneOfChannel(size_t lane, size_t channel) noexcept
{
    return lane % 2 == channel;
}

// Puts back the states of the channels at and above `numChannels`, which JUCE leaves untouched when a block has fewer
// channels than the oversampler.
template <size_t Size>
void restoreUnprocessedChannels(std::array<float, Size>& states, const std::array<float, Size>& saved,
                                size_t numChannels) noexcept
{
    for (size_t i = 0; i < Size; ++i)
        for (size_t channel = numChannels; channel < 2; ++channel)
            if (laneOfChannel(i % 4, channel))
                states[i] = saved[i];
}
} // namespace

HalfBandOversampler::HalfBandOversampler(size_t numStages)
{
    jassert(numStages <= maxStages);
    numStages = std::min(numStages, maxStages);
    latency = juceOversampler(numStages)->getLatencyInSamples();
    stages.resize(numStages);
    for (size_t n = 0; n < numStages; ++n)
    {
        const auto design = maximumQualityDesign(n);
        auto& stage = stages[n];
        const auto up = designCascade(design.transitionWidthUp, design.stopbandDbUp, stage.up.coefficients);
        const auto down = designCascade(design.transitionWidthDown, design.stopbandDbDown, stage.down.coefficients);
        jassert(up == upShapes[n] && down == downShapes[n]);
        juce::ignoreUnused(up, down);
        factor *= 2;
    }
}

void HalfBandOversampler::initProcessing(size_t maximumNumberOfSamplesBeforeOversampling)
{
    maxInputSamples = maximumNumberOfSamplesBeforeOversampling;
    for (size_t n = 0; n + 1 < stages.size(); ++n)
        stages[n].frames.assign(2 * (maximumNumberOfSamplesBeforeOversampling << (n + 1)), 0.0f);
    lastStageBuffer.setSize(2, static_cast<int>(maximumNumberOfSamplesBeforeOversampling * factor), false, false, true);
    ready = true;
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.up.states.fill(0.0f);
        stage.down.states.fill(0.0f);
        stage.delay[0] = stage.delay[1] = 0.0f;
        std::fill(stage.frames.begin(), stage.frames.end(), 0.0f);
    }
    lastStageBuffer.clear();
}

juce::dsp::AudioBlock<float>
HalfBandOversampler::processSamplesUp(const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    if (!ready)
        return {};

    const auto numSamples = inputBlock.getNumSamples();
    const auto numChannels = std::min<size_t>(inputBlock.getNumChannels(), 2);
    jassert(numSamples <= maxInputSamples);
    auto result = juce::dsp::AudioBlock<float>(lastStageBuffer).getSubBlock(0, numSamples * factor);

    if (stages.empty())
    {
        for (size_t channel = 0; channel < numChannels; ++channel)
            std::copy_n(inputBlock.getChannelPointer(channel), numSamples, result.getChannelPointer(channel));
        return result;
    }

    std::array<StageView, maxStages> views{};
    for (size_t n = 0; n < stages.size(); ++n)
        views[n] = {stages[n].up.coefficients.data(), stages[n].up.states.data(), stages[n].frames.data(), nullptr};
    const float* const in[2] = {numChannels > 0 ? inputBlock.getChannelPointer(0) : nullptr,
                                numChannels > 1 ? inputBlock.getChannelPointer(1) : nullptr};
    float* const out[2] = {result.getChannelPointer(0), result.getChannelPointer(1)};

    // The first stage's lanes of a channel the block does not have ran on silence: their states are put back.
    auto& firstStates = stages[0].up.states;
    const auto saved = firstStates;
    upPasses[stages.size() - 1][numChannels](views.data(), in, out, numSamples);
    restoreUnprocessedChannels(firstStates, saved, numChannels);

    for (auto& stage : stages)
        snapToZero(stage.up.states);
    return result;
}

void HalfBandOversampler::processSamplesDown(juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    if (!ready)
        return;

    const auto numSamples = outputBlock.getNumSamples();
    const auto numChannels = std::min<size_t>(outputBlock.getNumChannels(), 2);
    jassert(numSamples <= maxInputSamples);
    const auto worked = juce::dsp::AudioBlock<float>(lastStageBuffer).getSubBlock(0, numSamples * factor);

    if (stages.empty())
    {
        for (size_t channel = 0; channel < numChannels; ++channel)
            std::copy_n(worked.getChannelPointer(channel), numSamples, outputBlock.getChannelPointer(channel));
        return;
    }

    std::array<StageView, maxStages> views{};
    for (size_t n = 0; n < stages.size(); ++n)
        views[n] = {stages[n].down.coefficients.data(), stages[n].down.states.data(), stages[n].frames.data(),
                    stages[n].delay};
    const float* const in[2] = {worked.getChannelPointer(0), worked.getChannelPointer(1)};
    float* const out[2] = {numChannels > 0 ? outputBlock.getChannelPointer(0) : nullptr,
                           numChannels > 1 ? outputBlock.getChannelPointer(1) : nullptr};

    // The first stage, the last on the way down, runs the lanes of a channel the output does not have too: their
    // states and delays are put back.
    auto& firstStage = stages[0];
    const auto saved = firstStage.down.states;
    const float savedDelay[2] = {firstStage.delay[0], firstStage.delay[1]};
    downPasses[stages.size() - 1][numChannels](views.data(), in, out, numSamples);
    restoreUnprocessedChannels(firstStage.down.states, saved, numChannels);
    for (size_t channel = numChannels; channel < 2; ++channel)
        firstStage.delay[channel] = savedDelay[channel];

    for (auto& stage : stages)
        snapToZero(stage.down.states);
}

size_t HalfBandOversampler::numStateValues() const noexcept
{
    size_t values = 0;
    for (const auto& stage : stages)
        values += stage.up.states.size() + stage.down.states.size() + 2;
    return values;
}

void HalfBandOversampler::saveStates(float* saved) const noexcept
{
    for (const auto& stage : stages)
    {
        saved = std::copy(stage.up.states.begin(), stage.up.states.end(), saved);
        saved = std::copy(stage.down.states.begin(), stage.down.states.end(), saved);
        saved = std::copy(stage.delay, stage.delay + 2, saved);
    }
}

bool HalfBandOversampler::statesEqual(const float* saved) const noexcept
{
    // In the order saveStates writes them.
    const auto matches = [&saved](const float* values, size_t count)
    {
        if (std::memcmp(values, saved, count * sizeof(float)) != 0)
            return false;
        saved += count;
        return true;
    };
    return std::all_of(stages.begin(), stages.end(),
                       [&matches](const Stage& stage)
                       {
                           return matches(stage.up.states.data(), stage.up.states.size()) &&
                                  matches(stage.down.states.data(), stage.down.states.size()) &&
                                  matches(stage.delay, 2);
                       });
}

std::unique_ptr<Oversampler> makeOversampler(int factor)
{
    return std::make_unique<HalfBandOversampler>(static_cast<size_t>(oversamplingStages(factor)));
}
#else
std::unique_ptr<Oversampler> makeOversampler(int factor)
{
    return makeJuceOversampler(factor);
}
#endif

int reportedLatencySamples(const Oversampler& oversampler) noexcept
{
    if (oversampler.getOversamplingFactor() <= 1)
        return 0;

    return juce::roundToInt(oversampler.getLatencyInSamples());
}
} // namespace zundrel
