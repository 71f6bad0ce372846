/*
 * Renders one audio file through the processor into a WAV file. The reader is opened, the
 * processor gets a bus layout and is prepared offline, and planRender sizes the run to cover the
 * tail plus the latency. A block loop then reads, checks, processes and writes into a PendingFile,
 * which is committed only after every write and the final flush succeeded. Frames past the input's
 * end reach the processor as silence, and the first latency frames it produces are dropped.
 */
#include "tools/render/Render.h"

#include "audiofiles/AudioFileReading.h"
#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_InputGuard.h"
#include "tools/render/PendingFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zundrel::render
{
namespace
{
// 24-bit fixed point is the default depth; floatOutput selects 32-bit float.
constexpr int fixedPointBits = 24;
constexpr int floatBits = 32; // the WAV writer stores 32-bit samples as IEEE float

std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Takes the result by value so the rate, channel and latency details already filled in stay in the
// returned failure.
RenderResult failure(RenderResult result, std::string error)
{
    result.ok = false;
    result.error = std::move(error);
    return result;
}

// Counts the unusable samples of one channel's block starting at frame `position`, noting the earliest.
void noteUnusableSamples(const float* samples, int numSamples, int channel, juce::int64 position,
                         UnusableInput& unusable)
{
    // The per-sample walk runs only for blocks that holdsUnusableSamples flags.
    if (!holdsUnusableSamples(samples, numSamples))
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        if (isUsableSample(samples[i]))
            continue;
        ++unusable.count;
        // Channels of one block are visited in turn, so a later channel can hold an earlier frame.
        // The strict comparison keeps the earliest frame, and on a tie the channel seen first.
        if (unusable.firstFrame < 0 || position + i < unusable.firstFrame)
        {
            unusable.firstFrame = position + i;
            unusable.firstChannel = channel;
            unusable.firstValue = samples[i];
        }
    }
}

std::string valueText(float value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0.0f ? "+inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}
} // namespace

std::string describeUnusableInput(const UnusableInput& unusable, double sampleRate)
{
    char text[320];
    // The threshold is printed both linearly and in dBFS (20·log10 of it). The first frame is
    // converted to seconds at sampleRate, and the channel is shown 1-based.
    std::snprintf(text, sizeof(text),
                  "%lld input sample%s NaN, infinite or of magnitude %.0f (%+.0f dBFS) or more and %s rendered as "
                  "silence; the first, %s, at %.6f s (frame %lld) of channel %d",
                  static_cast<long long>(unusable.count), unusable.count == 1 ? " was" : "s were",
                  static_cast<double>(unusableInputMagnitude), 20.0 * std::log10(unusableInputMagnitude),
                  unusable.count == 1 ? "was" : "were", valueText(unusable.firstValue).c_str(),
                  static_cast<double>(unusable.firstFrame) / sampleRate, static_cast<long long>(unusable.firstFrame),
                  unusable.firstChannel + 1);
    return text;
}

std::unique_ptr<QmSaturationPluginAudioProcessor> createConfiguredProcessor(const RenderSettings& settings)
{
    auto processor = std::make_unique<QmSaturationPluginAudioProcessor>();
    // A default File() means no preset. The --set values are applied afterwards, so they override
    // the preset's.
    if (settings.preset != juce::File())
        processor->loadPreset(settings.preset);
    applyParameterValues(*processor, settings.values);
    return processor;
}

RenderPlan planRender(juce::int64 inputFrames, double sampleRate, double tailSeconds, int latency)
{
    RenderPlan plan;
    plan.latency = std::max(0, latency);
    // The tail is rounded to whole frames: 48000 input frames with 0.5 s at 48000 Hz and latency
    // 64 give 72000 output and 72064 processed frames.
    plan.outputFrames = inputFrames + static_cast<juce::int64>(std::llround(tailSeconds * sampleRate));
    plan.processedFrames = plan.outputFrames + plan.latency;
    return plan;
}

std::unique_ptr<juce::AudioFormatReader> openInput(const juce::File& file, std::string& error)
{
    juce::String problem;
    auto reader = audiofiles::openAudioFile(file, file.getFullPathName(), problem);
    error = problem.toStdString();
    return reader;
}

RenderResult renderFile(QmSaturationPluginAudioProcessor& processor, const juce::File& input, const juce::File& output,
                        const RenderSettings& settings, std::atomic<juce::int64>& framesDone,
                        const std::atomic<bool>& cancel)
{
    RenderResult result;
    auto reader = openInput(input, result.error);
    if (reader == nullptr)
        return result;

    const int inputChannels = static_cast<int>(reader->numChannels);
    // Only a mono input is widened, and only when stereoOut is set.
    const int outputChannels = inputChannels == 1 && settings.stereoOut ? 2 : inputChannels;
    const double sampleRate = reader->sampleRate;
    result.inputChannels = inputChannels;
    result.outputChannels = outputChannels;
    result.sampleRate = sampleRate;

    const auto setOf = [](int channels)
    { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(setOf(inputChannels));
    layout.outputBuses.add(setOf(outputChannels));
    if (!processor.setBusesLayout(layout))
        return failure(result, "the processor refused the channel layout of " + pathOf(input));

    // Prepared as a host prepares an offline render: the parameters (preset, --set) are already in place, and a run
    // that starts offline starts with the fades and the glide at their ends, so the file sounds from its first
    // sample as the plug-in already running on a track with these settings.
    if (settings.oversampling)
        processor.oversamplingFactor.store(*settings.oversampling);
    // Records the factor in effect after the optional override, before preparation.
    result.oversampling = processor.oversamplingFactor.load();
    processor.setNonRealtime(true);
    processor.setRateAndBufferSizeDetails(sampleRate, settings.blockSize);
    processor.prepareToPlay(sampleRate, settings.blockSize);

    // Latency is read only after prepareToPlay, once rate, block size and oversampling are set.
    const auto plan =
        planRender(reader->lengthInSamples, sampleRate, settings.tailSeconds, processor.getLatencySamples());
    result.latency = plan.latency;

    // Checked before the pending file is created, so the message can tell a missing folder from a
    // path that is not a folder.
    if (const auto folder = output.getParentDirectory(); !folder.isDirectory())
        return failure(result, "cannot write " + pathOf(output) + ": " + pathOf(folder) +
                                   (folder.exists() ? " is not a folder" : " does not exist"));
    auto pending = PendingFile::create(output, result.error);
    if (pending == nullptr)
        return failure(result, result.error);

    auto stream = std::make_unique<juce::FileOutputStream>(pending->temporary());
    if (!stream->openedOk())
        return failure(result, "cannot write " + pathOf(pending->temporary()) + ": " +
                                   stream->getStatus().getErrorMessage().toStdString());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(outputChannels),
                            settings.floatOutput ? floatBits : fixedPointBits, {}, 0));
    if (writer == nullptr)
        return failure(result, "cannot create a WAV writer for " + pathOf(output));
    // Once createWriterFor succeeds the writer owns the stream; the raw pointer is kept only to
    // read its status.
    auto* fileStream = stream.release(); // now owned by the writer

    // The processor gets as many channels as the wider of its buses, like a host's buffer.
    const int bufferChannels = std::max(inputChannels, outputChannels);
    juce::AudioBuffer<float> storage(bufferChannels, settings.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < plan.processedFrames; position += settings.blockSize)
    {
        if (cancel.load())
            return failure(result, "interrupted");

        const int numFrames =
            static_cast<int>(std::min<juce::int64>(settings.blockSize, plan.processedFrames - position));
        // Clearing each block makes frames past the input's end, and the extra channel of a
        // widened mono input, zeros.
        storage.clear();
        // With 1000 input frames and blocks of 512, the block at 512 reads 488 frames and the
        // block at 1024 reads none.
        const auto readable = std::clamp<juce::int64>(reader->lengthInSamples - position, 0, numFrames);
        if (readable > 0 &&
            !reader->read(storage.getArrayOfWritePointers(), inputChannels, position, static_cast<int>(readable)))
            return failure(result, "cannot read " + pathOf(input) + " at sample " + std::to_string(position));
        for (int channel = 0; channel < inputChannels; ++channel)
            noteUnusableSamples(storage.getReadPointer(channel), static_cast<int>(readable), channel, position,
                                result.unusable);

        juce::AudioBuffer<float> block(storage.getArrayOfWritePointers(), bufferChannels, numFrames);
        processor.processBlock(block, midi);

        // Output sample k is what the processor produced at k + latency.
        const auto skip = static_cast<int>(std::clamp<juce::int64>(plan.latency - position, 0, numFrames));
        if (skip < numFrames && !writer->writeFromAudioSampleBuffer(block, skip, numFrames - skip))
            return failure(result, "cannot write " + pathOf(output) + ": " +
                                       fileStream->getStatus().getErrorMessage().toStdString());
        result.frames += numFrames - skip;
        // Counts written frames only, so it reaches plan.outputFrames when the loop completes.
        framesDone.fetch_add(numFrames - skip);
    }

    // The status is checked after flushing, so errors that only surface on flush still fail the
    // render.
    writer->flush();
    fileStream->flush();
    if (!fileStream->getStatus().wasOk())
        return failure(result, "cannot write " + pathOf(output) + ": " +
                                   fileStream->getStatus().getErrorMessage().toStdString());
    // Destroying the writer also destroys the stream it owns, closing the file before the rename.
    writer.reset();

    if (!pending->commit(result.error))
        return failure(result, result.error);
    result.ok = true;
    return result;
}
} // namespace zundrel::render
