/* Measures how fast an LV2 plug-in runs in a plain lilv host: N instances of it, stereo, 48 kHz, blocks of 512
   frames, control inputs at their defaults, all run one after the other on this thread, as a DAW runs the tracks of
   a session. The input is the engine benchmark's test signal, 0.5 sin(0.0577 (i + 7c)) + 0.2 sin(0.413 i) for frame
   i of channel c, with i running on across blocks, or exact digital silence.

   A run: a warm-up with the signal, then (with --silent) a span of silence for the plug-in to settle, then the
   measured span, signal or silence. The CPU time of the measured span is taken around the whole loop, once for the
   process (every thread the plug-in started included) and once for this thread alone.

   Usage: zundrel_lilv_bench [--instances N] [--seconds S] [--warm-up S] [--silent] [--settle S] PLUGIN_URI
   The plug-in is found on LV2_PATH. Prints one line of key=value pairs:
     instances, input (signal or silence), audio_s (seconds of audio through each instance), cpu_s (process CPU
     seconds), thread_cpu_s (this thread's), x_realtime (instances x audio_s / cpu_s), latency (the value of the
     plug-in's latency port after the first block, -1 without one), nonzero_out (how many instances wrote a sample
     other than exact zero in the block after the measured span).
   Exit status: 0 measured, 2 the plug-in is not on LV2_PATH, 1 any other failure (message on stderr). */

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "../../tests/host/UridMap.h"

enum
{
    blockSize = 512,
    numChannels = 2,
    maxPorts = 64,
    atomCapacity = 8192,
    /* The signal is computed ahead for this many blocks (about 2 s) and played in a loop, so that the measured span
       holds no sine evaluation of the host's own. */
    signalBlocks = 188,
    signalFrames = signalBlocks * blockSize
};

static const double sampleRate = 48000.0;

typedef struct
{
    int instances;
    double seconds;
    double warmUpSeconds;
    double settleSeconds;
    int silent;
    const char* uri;
} Settings;

/* One instance with the buffers its ports are connected to. The audio inputs are connected block by block to the
   shared signal or silence. */
typedef struct
{
    LilvInstance* instance;
    uint32_t audioIn[numChannels];
    float audioOut[numChannels][blockSize];
    float controls[maxPorts];
    int latencyPort;
    union
    {
        LV2_Atom_Sequence sequence;
        uint8_t bytes[atomCapacity];
    } atomIn, atomOut;
    int hasAtomOut;
} Plugin;

static int fail(const char* message, const char* detail)
{
    fprintf(stderr, "zundrel_lilv_bench: %s%s%s\n", message, detail ? ": " : "", detail ? detail : "");
    return 1;
}

static int logVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list arguments)
{
    (void)handle;
    (void)type;
    fputs("zundrel_lilv_bench: the plug-in logs: ", stderr);
    return vfprintf(stderr, format, arguments);
}

static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = logVprintf(handle, type, format, arguments);
    va_end(arguments);
    return written;
}

static double cpuSeconds(clockid_t clock)
{
    struct timespec now;
    clock_gettime(clock, &now);
    return (double)now.tv_sec + 1e-9 * (double)now.tv_nsec;
}

static long blocksIn(double seconds)
{
    return (long)ceil(seconds * sampleRate / blockSize);
}

static int parseArguments(int argc, char** argv, Settings* settings)
{
    *settings = (Settings){1, 60.0, 1.0, 5.0, 0, NULL};
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        const int hasValue = i + 1 < argc;
        if (strcmp(argument, "--silent") == 0)
            settings->silent = 1;
        else if (strcmp(argument, "--instances") == 0 && hasValue)
            settings->instances = atoi(argv[++i]);
        else if (strcmp(argument, "--seconds") == 0 && hasValue)
            settings->seconds = atof(argv[++i]);
        else if (strcmp(argument, "--warm-up") == 0 && hasValue)
            settings->warmUpSeconds = atof(argv[++i]);
        else if (strcmp(argument, "--settle") == 0 && hasValue)
            settings->settleSeconds = atof(argv[++i]);
        else if (argument[0] != '-' && !settings->uri)
            settings->uri = argument;
        else
            return 0;
    }
    return settings->uri && settings->instances > 0 && settings->seconds > 0 && settings->warmUpSeconds >= 0 &&
           settings->settleSeconds >= 0;
}

/* Connects every port: audio outputs to the instance's buffers (inputs are connected per block), atom ports to
   empty sequences, the latency output to its slot and the other control ports to their defaults. */
static int connectPorts(LilvWorld* world, const LilvPlugin* lilvPlugin, Plugin* plugin)
{
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* latencyDesignation = lilv_new_uri(world, LV2_CORE__reportsLatency);
    const uint32_t numPorts = lilv_plugin_get_num_ports(lilvPlugin);
    int ins = 0, outs = 0, unknown = 0;
    plugin->latencyPort = -1;
    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(lilvPlugin, index);
        const int isInput = lilv_port_is_a(lilvPlugin, port, inputClass);
        if (lilv_port_is_a(lilvPlugin, port, audioClass))
        {
            if (isInput && ins < numChannels)
                plugin->audioIn[ins++] = index;
            else if (!isInput && outs < numChannels)
                lilv_instance_connect_port(plugin->instance, index, plugin->audioOut[outs++]);
            else
                unknown = 1;
        }
        else if (lilv_port_is_a(lilvPlugin, port, atomClass))
        {
            LV2_Atom_Sequence* sequence = isInput ? &plugin->atomIn.sequence : &plugin->atomOut.sequence;
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->atom.type = mapUri(NULL, LV2_ATOM__Sequence);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
            plugin->hasAtomOut |= !isInput;
            lilv_instance_connect_port(plugin->instance, index, sequence);
        }
        else if (lilv_port_is_a(lilvPlugin, port, controlClass) && index < maxPorts)
        {
            if (!isInput && lilv_port_has_property(lilvPlugin, port, latencyDesignation))
                plugin->latencyPort = (int)index;
            LilvNode* value = NULL;
            lilv_port_get_range(lilvPlugin, port, &value, NULL, NULL);
            plugin->controls[index] = value ? lilv_node_as_float(value) : 0.0f;
            lilv_node_free(value);
            lilv_instance_connect_port(plugin->instance, index, &plugin->controls[index]);
        }
        else
            unknown = 1;
    }
    lilv_node_free(latencyDesignation);
    lilv_node_free(inputClass);
    lilv_node_free(controlClass);
    lilv_node_free(atomClass);
    lilv_node_free(audioClass);
    return ins == numChannels && outs == numChannels && !unknown;
}

/* Runs every instance for a number of blocks on the signal (from the running frame *position on) or on silence;
   returns the number of blocks whose output held a sample other than exact zero. */
static long runBlocks(Plugin* plugins, int instances, long blocks, const float* signal, const float* silence,
                      long* position, int countNonZero)
{
    const LV2_URID chunkType = mapUri(NULL, LV2_ATOM__Chunk);
    long nonZero = 0;
    for (long block = 0; block < blocks; ++block)
    {
        const long offset = signal ? *position % signalFrames : 0;
        for (int n = 0; n < instances; ++n)
        {
            Plugin* plugin = &plugins[n];
            for (int c = 0; c < numChannels; ++c)
                lilv_instance_connect_port(plugin->instance, plugin->audioIn[c],
                                           (void*)(signal ? signal + c * signalFrames + offset : silence));
            if (plugin->hasAtomOut)
            {
                plugin->atomOut.sequence.atom.size = atomCapacity - sizeof(LV2_Atom);
                plugin->atomOut.sequence.atom.type = chunkType;
            }
            lilv_instance_run(plugin->instance, blockSize);
            if (countNonZero)
            {
                int any = 0;
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        any |= plugin->audioOut[c][i] != 0.0f;
                nonZero += any;
            }
        }
        if (signal)
            *position += blockSize;
    }
    return nonZero;
}

int main(int argc, char** argv)
{
    Settings settings;
    if (!parseArguments(argc, argv, &settings))
        return fail("usage: zundrel_lilv_bench [--instances N] [--seconds S] [--warm-up S] [--silent] [--settle S] "
                    "PLUGIN_URI",
                    NULL);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* pluginUri = lilv_new_uri(world, settings.uri);
    const LilvPlugin* lilvPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    if (!lilvPlugin)
    {
        fail("plug-in not found on LV2_PATH", settings.uri);
        return 2;
    }

    static float signal[numChannels * signalFrames];
    static float silence[blockSize];
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < signalFrames; ++i)
            signal[c * signalFrames + i] = (float)(0.5 * sin(0.0577 * (i + 7 * c)) + 0.2 * sin(0.413 * i));

    LV2_URID_Map map = {NULL, mapUri};
    LV2_URID_Unmap unmap = {NULL, unmapUri};
    LV2_Log_Log log = {NULL, logPrintf, logVprintf};
    const LV2_URID atomInt = mapUri(NULL, LV2_ATOM__Int);
    const LV2_URID atomFloat = mapUri(NULL, LV2_ATOM__Float);
    const int32_t blockLength = blockSize;
    const int32_t sequenceSize = atomCapacity;
    const float rate = (float)sampleRate;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__minBlockLength), sizeof blockLength, atomInt,
         &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__maxBlockLength), sizeof blockLength, atomInt,
         &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__nominalBlockLength), sizeof blockLength, atomInt,
         &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__sequenceSize), sizeof sequenceSize, atomInt,
         &sequenceSize},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_PARAMETERS__sampleRate), sizeof rate, atomFloat, &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL}};
    const LV2_Feature mapFeature = {LV2_URID__map, &map};
    const LV2_Feature unmapFeature = {LV2_URID__unmap, &unmap};
    const LV2_Feature optionsFeature = {LV2_OPTIONS__options, (void*)options};
    const LV2_Feature boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, NULL};
    const LV2_Feature fixedFeature = {LV2_BUF_SIZE__fixedBlockLength, NULL};
    const LV2_Feature logFeature = {LV2_LOG__log, &log};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, &fixedFeature,
                                     &logFeature, NULL};

    Plugin* plugins = calloc((size_t)settings.instances, sizeof(Plugin));
    if (!plugins)
        return fail("out of memory", NULL);
    for (int n = 0; n < settings.instances; ++n)
    {
        plugins[n].instance = lilv_plugin_instantiate(lilvPlugin, sampleRate, features);
        if (!plugins[n].instance)
            return fail("cannot instantiate", settings.uri);
        if (!connectPorts(world, lilvPlugin, &plugins[n]))
            return fail("expected two audio inputs, two audio outputs and control or atom ports only", settings.uri);
        lilv_instance_activate(plugins[n].instance);
    }

    long position = 0;
    runBlocks(plugins, settings.instances, 1, signal, silence, &position, 0);
    const int latency = plugins[0].latencyPort >= 0 ? (int)plugins[0].controls[plugins[0].latencyPort] : -1;
    runBlocks(plugins, settings.instances, blocksIn(settings.warmUpSeconds), signal, silence, &position, 0);
    if (settings.silent)
        runBlocks(plugins, settings.instances, blocksIn(settings.settleSeconds), NULL, silence, &position, 0);

    /* The measured span; the output is checked for non-zero samples in the block after it, so that the check costs
       nothing here. */
    const long blocks = blocksIn(settings.seconds);
    const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    runBlocks(plugins, settings.instances, blocks, settings.silent ? NULL : signal, silence, &position, 0);
    const double threadSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
    const double processSeconds = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const long nonZero =
        runBlocks(plugins, settings.instances, 1, settings.silent ? NULL : signal, silence, &position, 1);

    const double audioSeconds = (double)(blocks * blockSize) / sampleRate;
    printf("instances=%d input=%s audio_s=%.3f cpu_s=%.6f thread_cpu_s=%.6f x_realtime=%.2f latency=%d "
           "nonzero_out=%ld\n",
           settings.instances, settings.silent ? "silence" : "signal", audioSeconds, processSeconds, threadSeconds,
           settings.instances * audioSeconds / processSeconds, latency, nonZero);

    for (int n = 0; n < settings.instances; ++n)
    {
        lilv_instance_deactivate(plugins[n].instance);
        lilv_instance_free(plugins[n].instance);
    }
    free(plugins);
    lilv_node_free(pluginUri);
    lilv_world_free(world);
    return 0;
}
