/* Instantiates the LV2 plug-in through lilv with the block-length options written in the ways hosts write them, and
   checks what each gets:
     - 4-byte atom:Int values (the plain case),
     - 8-byte values typed atom:Int, as Audacity 3.2 writes its size_t block lengths,
     - 8-byte atom:Long values,
   each instantiate and process the same test signal to the same samples, bit for bit, with nothing on the host's log;
     - no block length at all (the plug-in then takes a default maximum of its own),
     - a maximum block length shorter than the blocks the host runs (the plug-in runs them in pieces, and the output
       equals that of a host running blocks of the maximum length),
     - no features at all and no event ports, as ecasound gives; saving the state is then refused (the plug-in's
       URIDs would mean nothing to the host) and stores nothing;
   and, with 4-byte block lengths, that NaN, infinities and absurd magnitudes in the input give finite output, bit
   for bit that of the same input with silence in their places.
   The features are otherwise those Audacity gives (bounded and fixed block length, URID map and unmap, options,
   log).

   Usage: lilv_host_options PLUGIN_URI   (the plug-in is found on LV2_PATH)
   Exit status: 0 every case as expected, 1 otherwise (one line per case on stdout). */

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "UridMap.h"

enum
{
    atomCapacity = 65536,
    maxPorts = 64,
    blockSize = 512,
    numBlocks = 16,
    numFrames = blockSize * numBlocks
};

static const double sampleRate = 44100.0;

/* The host's log: every line the plug-in writes. */
static char logText[4096];

static int logVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list arguments)
{
    (void)handle;
    const size_t used = strlen(logText);
    (void)type;
    return vsnprintf(logText + used, sizeof logText - used, format, arguments);
}

static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = logVprintf(handle, type, format, arguments);
    va_end(arguments);
    return written;
}

typedef enum
{
    int32Values,
    int64ValuesTypedInt,
    longValues,
    noBlockLength,
    shortMaximum,
    noFeatures
} OptionStyle;

typedef struct
{
    const char* name;
    OptionStyle style;
    int runBlock;       /* frames per run() */
    int referenceBlock; /* frames per run() of the 4-byte case it must equal */
} Case;

/* The stereo test signal, planar: tones and a little deterministic noise at a level the styles and clipper act on. */
static void makeSignal(float* signal)
{
    uint32_t seed = 12345;
    for (int i = 0; i < numFrames; ++i)
    {
        const double t = i / sampleRate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = ((double)(seed >> 8) / (double)(1u << 24) - 0.5) * 0.05;
        signal[i] = (float)(0.5 * sin(2 * M_PI * 110 * t) + 0.3 * sin(2 * M_PI * 2500 * t) + noise);
        signal[numFrames + i] = (float)(0.6 * sin(2 * M_PI * 330 * t) + 0.2 * sin(2 * M_PI * 9000 * t) - noise);
    }
}

/* Saving the state without the host's URID map: how many values the plug-in stored, and whether it refused. */
static int stores;
static int refusedSave;

static LV2_State_Status countStore(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                   uint32_t type, uint32_t flags)
{
    (void)handle, (void)key, (void)value, (void)size, (void)type, (void)flags;
    ++stores;
    return LV2_STATE_SUCCESS;
}

/* Instantiates the plug-in with the case's options; on success runs the signal through it in blocks of runBlock
   frames into output (planar, as the plug-in wrote it, latency included) and returns 1, else 0. */
static int render(LilvWorld* world, const LilvPlugin* plugin, OptionStyle style, int runBlock, const float* input,
                  float* output)
{
    LV2_URID_Map map = {NULL, mapUri};
    LV2_URID_Unmap unmap = {NULL, unmapUri};
    LV2_Log_Log log = {NULL, logPrintf, logVprintf};
    const LV2_URID atomInt = mapUri(NULL, LV2_ATOM__Int);
    const LV2_URID atomLong = mapUri(NULL, LV2_ATOM__Long);
    const LV2_URID atomFloat = mapUri(NULL, LV2_ATOM__Float);
    const LV2_URID blockKeys[] = {mapUri(NULL, LV2_BUF_SIZE__minBlockLength),
                                  mapUri(NULL, LV2_BUF_SIZE__maxBlockLength),
                                  mapUri(NULL, LV2_BUF_SIZE__nominalBlockLength)};
    /* Audacity's values: blocks of 1 to 1048576 frames, nominally the largest. */
    const int32_t blockValues32[] = {1, 1048576, 1048576};
    const int32_t shortValues32[] = {1, 128, 128};
    const int64_t blockValues64[] = {1, 1048576, 1048576};
    const int32_t sequenceSize = 8192;
    const float rate = (float)sampleRate;

    LV2_Options_Option options[6];
    int numOptions = 0;
    options[numOptions++] = (LV2_Options_Option){
        LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__sequenceSize), sizeof sequenceSize, atomInt, &sequenceSize};
    for (int i = 0; i < 3 && style != noBlockLength; ++i)
    {
        const int wide = style == int64ValuesTypedInt || style == longValues;
        options[numOptions++] = (LV2_Options_Option){LV2_OPTIONS_INSTANCE,
                                                     0,
                                                     blockKeys[i],
                                                     wide ? 8 : 4,
                                                     style == longValues ? atomLong : atomInt,
                                                     wide                    ? (const void*)&blockValues64[i]
                                                     : style == shortMaximum ? (const void*)&shortValues32[i]
                                                                             : (const void*)&blockValues32[i]};
    }
    options[numOptions++] = (LV2_Options_Option){
        LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_PARAMETERS__sampleRate), sizeof rate, atomFloat, &rate};
    options[numOptions] = (LV2_Options_Option){LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL};

    const LV2_Feature bounded = {LV2_BUF_SIZE__boundedBlockLength, NULL};
    const LV2_Feature fixed = {LV2_BUF_SIZE__fixedBlockLength, NULL};
    const LV2_Feature mapFeature = {LV2_URID__map, &map};
    const LV2_Feature unmapFeature = {LV2_URID__unmap, &unmap};
    const LV2_Feature optionsFeature = {LV2_OPTIONS__options, options};
    const LV2_Feature logFeature = {LV2_LOG__log, &log};
    const LV2_Feature* features[] = {&bounded, &fixed, &mapFeature, &unmapFeature, &optionsFeature, &logFeature, NULL};
    const LV2_Feature* none[] = {NULL};

    LilvInstance* instance = lilv_plugin_instantiate(plugin, sampleRate, style == noFeatures ? none : features);
    if (!instance)
        return 0;

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    static float audioIn[2][blockSize], audioOut[2][blockSize];
    static float controls[maxPorts];
    static union
    {
        LV2_Atom_Sequence sequence;
        uint8_t bytes[atomCapacity];
    } atomIn, atomOut;
    int ins = 0, outs = 0;
    LV2_Atom_Sequence* atomOutPort = NULL;
    const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
    for (uint32_t index = 0; index < numPorts && index < maxPorts; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const int isInput = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass))
        {
            if (isInput && ins < 2)
                lilv_instance_connect_port(instance, index, audioIn[ins++]);
            else if (!isInput && outs < 2)
                lilv_instance_connect_port(instance, index, audioOut[outs++]);
        }
        else if (lilv_port_is_a(plugin, port, atomClass) && style != noFeatures)
        {
            if (isInput)
            {
                atomIn.sequence.atom.size = sizeof(LV2_Atom_Sequence_Body);
                atomIn.sequence.atom.type = mapUri(NULL, LV2_ATOM__Sequence);
                atomIn.sequence.body.unit = 0;
                atomIn.sequence.body.pad = 0;
                lilv_instance_connect_port(instance, index, &atomIn);
            }
            else
            {
                atomOutPort = &atomOut.sequence;
                lilv_instance_connect_port(instance, index, &atomOut);
            }
        }
        else if (lilv_port_is_a(plugin, port, controlClass))
        {
            /* Control inputs at their defaults; control outputs (the latency) written into the same array. */
            LilvNode* value = NULL;
            lilv_port_get_range(plugin, port, &value, NULL, NULL);
            controls[index] = value ? lilv_node_as_float(value) : 0.0f;
            lilv_node_free(value);
            lilv_instance_connect_port(instance, index, &controls[index]);
        }
    }
    lilv_node_free(inputClass);
    lilv_node_free(controlClass);
    lilv_node_free(atomClass);
    lilv_node_free(audioClass);

    lilv_instance_activate(instance);
    for (int start = 0; start < numFrames; start += runBlock)
    {
        const size_t bytes = (size_t)runBlock * sizeof(float);
        for (int c = 0; c < 2; ++c)
            memcpy(audioIn[c], input + c * numFrames + start, bytes);
        if (atomOutPort)
        {
            atomOutPort->atom.size = atomCapacity - sizeof(LV2_Atom);
            atomOutPort->atom.type = mapUri(NULL, LV2_ATOM__Chunk);
        }
        lilv_instance_run(instance, (uint32_t)runBlock);
        for (int c = 0; c < 2; ++c)
            memcpy(output + c * numFrames + start, audioOut[c], bytes);
    }
    if (style == noFeatures)
    {
        const LV2_State_Interface* state = lilv_instance_get_extension_data(instance, LV2_STATE__interface);
        stores = 0;
        refusedSave = state && state->save(lilv_instance_get_handle(instance), countStore, NULL, 0, NULL) ==
                                   LV2_STATE_ERR_NO_FEATURE && stores == 0;
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    return ins == 2 && outs == 2;
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: lilv_host_options PLUGIN_URI\n");
        return 1;
    }
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* pluginUri = lilv_new_uri(world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    if (!plugin)
    {
        printf("FAIL: %s not found on LV2_PATH\n", argv[1]);
        return 1;
    }

    static float input[2 * numFrames], plain[2 * numFrames], reference[2 * numFrames], output[2 * numFrames];
    makeSignal(input);

    const Case cases[] = {
        {"4-byte atom:Int block lengths", int32Values, blockSize, blockSize},
        {"8-byte atom:Int block lengths (as Audacity writes them)", int64ValuesTypedInt, blockSize, blockSize},
        {"atom:Long block lengths", longValues, blockSize, blockSize},
        {"no block length", noBlockLength, blockSize, blockSize},
        {"a maximum block length of 128 with blocks of 512", shortMaximum, blockSize, 128},
        {"no features and no event ports (as ecasound gives)", noFeatures, blockSize, blockSize}};
    int failures = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        const Case* c = &cases[i];
        logText[0] = '\0';
        float* result = c->style == int32Values ? plain : output;
        const int instantiated = render(world, plugin, c->style, c->runBlock, input, result);
        const float* expected = plain;
        if (c->referenceBlock != blockSize)
        {
            render(world, plugin, int32Values, c->referenceBlock, input, reference);
            expected = reference;
        }
        const char* problem = NULL;
        if (!instantiated)
            problem = "not instantiated";
        else if (logText[0] != '\0')
            problem = "wrote to the host's log";
        else if (c->style == int32Values)
        {
            double changed = 0.0;
            for (int s = 0; s < 2 * numFrames; ++s)
            {
                if (!isfinite(plain[s]))
                {
                    problem = "non-finite output";
                    break;
                }
                changed = fmax(changed, fabs(plain[s] - input[s]));
            }
            if (!problem && changed < 1e-3)
                problem = "the output is the input: nothing was processed";
        }
        else if (memcmp(result, expected, sizeof output) != 0)
            problem = "the output differs from the 4-byte case";
        else if (c->style == noFeatures && !refusedSave)
            problem = "saving the state without the host's URID map was not refused";

        failures += problem != NULL;
        printf("%s %s: %s%s%s", problem ? "FAIL" : "ok", c->name, problem ? problem : "instantiated and processed",
               c->style == int32Values || !instantiated ? "" : ", output equal to the 4-byte case bit for bit",
               logText[0] ? "; the host's log: " : "\n");
        if (logText[0])
            printf("%s%s", logText, logText[strlen(logText) - 1] == '\n' ? "" : "\n");
    }

    /* Unusable input samples in both channels, within a block and over a whole one. */
    static float unusable[2 * numFrames], silenced[2 * numFrames], fromSilenced[2 * numFrames];
    const float values[] = {NAN, INFINITY, -INFINITY, 1e38f, -3e38f};
    memcpy(unusable, input, sizeof input);
    memcpy(silenced, input, sizeof input);
    for (int i = 0; i < blockSize + 300; ++i)
    {
        const int at = i < 300 ? 3 * blockSize + 40 + i : numFrames + 6 * blockSize + i - 300;
        unusable[at] = values[i % 5];
        silenced[at] = 0.0f;
    }
    const char* problem = NULL;
    if (!render(world, plugin, int32Values, blockSize, unusable, output) ||
        !render(world, plugin, int32Values, blockSize, silenced, fromSilenced))
        problem = "not instantiated";
    for (int s = 0; s < 2 * numFrames && !problem; ++s)
        if (!isfinite(output[s]))
            problem = "non-finite output";
    if (!problem && memcmp(output, fromSilenced, sizeof output) != 0)
        problem = "the output differs from that of silence in their places";
    failures += problem != NULL;
    printf("%s NaN, infinities and absurd magnitudes in the input: %s\n", problem ? "FAIL" : "ok",
           problem ? problem : "finite output, equal to that of silence in their places bit for bit");

    lilv_node_free(pluginUri);
    lilv_world_free(world);
    return failures ? 1 : 0;
}
