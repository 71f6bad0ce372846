#include "tools/render/Render.h"

#include "processor/PluginProcessor.h"
#include "tools/render/PendingFile.h"

#include <algorithm>
#include <cmath>

namespace zundrel::render
{
namespace
{
constexpr int fixedPointBits = 24;
constexpr int floatBits = 32; // the WAV writer stores 32-bit samples as IEEE float

std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

RenderResult failure(RenderResult result, std::string error)
{
    result.ok = false;
    result.error = std::move(error);
    return result;
}
} // namespace

std::unique_ptr<QmSaturationPluginAudioProcessor> createConfiguredProcessor(const RenderSettings& settings)
{
    auto processor = std::make_unique<QmSaturationPluginAudioProcessor>();
    if (settings.preset != juce::File())
        processor->loadPreset(settings.preset);
    applyParameterValues(*processor, settings.values);
    return processor;
}

RenderPlan planRender(juce::int64 inputFrames, double sampleRate, double tailSeconds, int latency)
{
    RenderPlan plan;
    plan.latency = std::max(0, latency);
    plan.outputFrames = inputFrames + static_cast<juce::int64>(std::llround(tailSeconds * sampleRate));
    plan.processedFrames = plan.outputFrames + plan.latency;
    return plan;
}

std::unique_ptr<juce::AudioFormatReader> openInput(const juce::File& file, std::string& error)
{
    if (file.isDirectory())
    {
        error = pathOf(file) + " is a folder, not an audio file";
        return nullptr;
    }
    if (!file.existsAsFile())
    {
        error = "cannot open " + pathOf(file) + ": no such file";
        return nullptr;
    }

    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        error = pathOf(file) + " is not a readable WAV or AIFF file";
        return nullptr;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = pathOf(file) + " has " + std::to_string(reader->numChannels) +
                " channels; only mono and stereo files can be rendered";
        return nullptr;
    }
    if (!(reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
    {
        error = pathOf(file) + " has no valid sample rate or length";
        return nullptr;
    }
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
    result.oversampling = processor.oversamplingFactor.load();
    processor.setNonRealtime(true);
    processor.setRateAndBufferSizeDetails(sampleRate, settings.blockSize);
    processor.prepareToPlay(sampleRate, settings.blockSize);

    const auto plan =
        planRender(reader->lengthInSamples, sampleRate, settings.tailSeconds, processor.getLatencySamples());
    result.latency = plan.latency;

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
        storage.clear();
        const auto readable = std::clamp<juce::int64>(reader->lengthInSamples - position, 0, numFrames);
        if (readable > 0 &&
            !reader->read(storage.getArrayOfWritePointers(), inputChannels, position, static_cast<int>(readable)))
            return failure(result, "cannot read " + pathOf(input) + " at sample " + std::to_string(position));

        juce::AudioBuffer<float> block(storage.getArrayOfWritePointers(), bufferChannels, numFrames);
        processor.processBlock(block, midi);

        // Output sample k is what the processor produced at k + latency.
        const auto skip = static_cast<int>(std::clamp<juce::int64>(plan.latency - position, 0, numFrames));
        if (skip < numFrames && !writer->writeFromAudioSampleBuffer(block, skip, numFrames - skip))
            return failure(result, "cannot write " + pathOf(output) + ": " +
                                       fileStream->getStatus().getErrorMessage().toStdString());
        result.frames += numFrames - skip;
        framesDone.fetch_add(numFrames - skip);
    }

    writer->flush();
    fileStream->flush();
    if (!fileStream->getStatus().wasOk())
        return failure(result, "cannot write " + pathOf(output) + ": " +
                                   fileStream->getStatus().getErrorMessage().toStdString());
    writer.reset();

    if (!pending->commit(result.error))
        return failure(result, result.error);
    result.ok = true;
    return result;
}
} // namespace zundrel::render
