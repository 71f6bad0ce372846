/* Renders raw audio through an LV2 plug-in with lilv, as an LV2 host does, after restoring one of the plug-in's
   presets chosen by its label: the preset is loaded from the bundle and restored (lilv_state_restore), which hands
   its state to the plug-in's state interface and its port values to the host's control buffers; then the plug-in is
   activated and run block by block.

   Usage: lilv_preset_render PLUGIN_URI PRESET_LABEL SAMPLE_RATE BLOCK_SIZE IN.raw OUT.raw
   IN.raw and OUT.raw are two channels of 32-bit floats, planar (all of the left channel, then the right). The output
   is shifted by the latency the plug-in reports, so that it lines up with the input. The plug-in is found on
   LV2_PATH. Exit status: 0 rendered, 1 failure (message on stderr). */

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "UridMap.h"

enum
{
    atomCapacity = 65536
};

static int fail(const char* message, const char* detail)
{
    fprintf(stderr, "lilv_preset_render: %s%s%s\n", message, detail ? ": " : "", detail ? detail : "");
    return 1;
}

static float* readRaw(const char* path, long* frames)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return NULL;
    fseek(file, 0, SEEK_END);
    const long bytes = ftell(file);
    fseek(file, 0, SEEK_SET);
    float* data = malloc((size_t)bytes);
    if (data && fread(data, 1, (size_t)bytes, file) != (size_t)bytes)
    {
        free(data);
        data = NULL;
    }
    fclose(file);
    *frames = bytes / (long)(2 * sizeof(float));
    return data;
}

static const LilvNode* findPreset(LilvWorld* world, const LilvPlugin* plugin, const char* label)
{
    LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNode* labelProperty = lilv_new_uri(world, LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
    const LilvNode* found = NULL;
    LILV_FOREACH(nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world, preset);
        LilvNode* name = lilv_world_get(world, preset, labelProperty, NULL);
        if (name && strcmp(lilv_node_as_string(name), label) == 0)
            found = preset;
        lilv_node_free(name);
        if (found)
            break;
    }
    lilv_node_free(labelProperty);
    lilv_node_free(presetClass);
    /* The nodes stay valid for the world's lifetime once duplicated. */
    const LilvNode* result = found ? lilv_node_duplicate(found) : NULL;
    lilv_nodes_free(presets);
    return result;
}

/* The preset's port values go where a host keeps them: into the buffers connected to the plug-in's control inputs. */
typedef struct
{
    LilvWorld* world;
    const LilvPlugin* plugin;
    float* controls;
    LV2_URID floatType;
} PortValues;

static void setPortValue(const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type)
{
    const PortValues* ports = userData;
    LilvNode* name = lilv_new_string(ports->world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(ports->plugin, name);
    lilv_node_free(name);
    if (port && type == ports->floatType && size == sizeof(float))
    {
        const uint32_t index = lilv_port_get_index(ports->plugin, port);
        if (index < 64)
            memcpy(&ports->controls[index], value, sizeof(float));
    }
}

int main(int argc, char** argv)
{
    if (argc != 7)
        return fail("usage: lilv_preset_render PLUGIN_URI PRESET_LABEL SAMPLE_RATE BLOCK_SIZE IN.raw OUT.raw", NULL);
    const double sampleRate = atof(argv[3]);
    const int32_t blockSize = atoi(argv[4]);
    if (sampleRate <= 0 || blockSize <= 0)
        return fail("bad sample rate or block size", NULL);

    long frames = 0;
    float* input = readRaw(argv[5], &frames);
    if (!input)
        return fail("cannot read", argv[5]);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* pluginUri = lilv_new_uri(world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    if (!plugin)
        return fail("plug-in not found on LV2_PATH", argv[1]);
    const LilvNode* preset = findPreset(world, plugin, argv[2]);
    if (!preset)
        return fail("no preset with the label", argv[2]);

    LV2_URID_Map map = {NULL, mapUri};
    LV2_URID_Unmap unmap = {NULL, unmapUri};
    const LV2_URID atomInt = mapUri(NULL, LV2_ATOM__Int);
    const LV2_URID atomFloat = mapUri(NULL, LV2_ATOM__Float);
    const float rate = (float)sampleRate;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), atomInt, &blockSize},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &blockSize},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atomInt, &blockSize},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(NULL, LV2_PARAMETERS__sampleRate), sizeof(float), atomFloat, &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL}};
    const LV2_Feature mapFeature = {LV2_URID__map, &map};
    const LV2_Feature unmapFeature = {LV2_URID__unmap, &unmap};
    const LV2_Feature optionsFeature = {LV2_OPTIONS__options, (void*)options};
    const LV2_Feature boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, NULL};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, NULL};

    LilvInstance* instance = lilv_plugin_instantiate(plugin, sampleRate, features);
    if (!instance)
        return fail("cannot instantiate", argv[1]);

    /* Ports by kind: audio in and out in index order, the control atom ports, the latency output and the other
       control inputs at their defaults. */
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* latencyDesignation = lilv_new_uri(world, LV2_CORE__reportsLatency);
    const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
    float* audioIn[2] = {NULL, NULL};
    float* audioOut[2] = {NULL, NULL};
    int ins = 0, outs = 0;
    float controls[64] = {0};
    float latency = 0.0f;
    int latencyPort = -1;
    union
    {
        LV2_Atom_Sequence sequence;
        uint8_t bytes[atomCapacity];
    } atomIn, atomOut;
    const LV2_URID sequenceType = mapUri(NULL, LV2_ATOM__Sequence);
    const LV2_URID chunkType = mapUri(NULL, LV2_ATOM__Chunk);
    LV2_Atom_Sequence* atomOutPort = NULL;
    for (uint32_t index = 0; index < numPorts && index < 64; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const int isInput = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass))
        {
            float* buffer = calloc((size_t)blockSize, sizeof(float));
            if (isInput && ins < 2)
                audioIn[ins++] = buffer;
            else if (!isInput && outs < 2)
                audioOut[outs++] = buffer;
            lilv_instance_connect_port(instance, index, buffer);
        }
        else if (lilv_port_is_a(plugin, port, atomClass))
        {
            if (isInput)
            {
                atomIn.sequence.atom.size = sizeof(LV2_Atom_Sequence_Body);
                atomIn.sequence.atom.type = sequenceType;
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
            if (lilv_port_has_property(plugin, port, latencyDesignation))
            {
                latencyPort = (int)index;
                lilv_instance_connect_port(instance, index, &latency);
            }
            else
            {
                LilvNode* value = NULL;
                lilv_port_get_range(plugin, port, &value, NULL, NULL);
                controls[index] = value ? lilv_node_as_float(value) : 0.0f;
                lilv_node_free(value);
                lilv_instance_connect_port(instance, index, &controls[index]);
            }
        }
    }
    if (ins != 2 || outs != 2)
        return fail("expected two audio inputs and two audio outputs", NULL);

    LilvState* state = lilv_state_new_from_world(world, &map, preset);
    if (!state)
        return fail("cannot load the preset's state", argv[2]);
    PortValues portValues = {world, plugin, controls, atomFloat};
    lilv_state_restore(state, instance, setPortValue, &portValues, 0, features);
    lilv_instance_activate(instance);

    /* The first block reports the latency; the output is shifted by it, with silence fed after the input. */
    float* output = calloc((size_t)(2 * frames), sizeof(float));
    long written = 0;
    long skip = -1;
    for (long position = 0; written < frames; position += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < blockSize; ++i)
                audioIn[c][i] = position + i < frames ? input[c * frames + position + i] : 0.0f;
        if (atomOutPort)
        {
            atomOutPort->atom.size = atomCapacity - sizeof(LV2_Atom);
            atomOutPort->atom.type = chunkType;
        }
        lilv_instance_run(instance, (uint32_t)blockSize);
        if (skip < 0)
            skip = latencyPort >= 0 ? (long)latency : 0;
        for (int32_t i = 0; i < blockSize && written < frames; ++i)
            if (position + i >= skip)
            {
                output[written] = audioOut[0][i];
                output[frames + written] = audioOut[1][i];
                ++written;
            }
    }
    lilv_instance_deactivate(instance);

    FILE* file = fopen(argv[6], "wb");
    if (!file || fwrite(output, sizeof(float), (size_t)(2 * frames), file) != (size_t)(2 * frames))
        return fail("cannot write", argv[6]);
    fclose(file);
    printf("rendered %ld frames through preset \"%s\" (latency %ld)\n", frames, argv[2], skip);

    lilv_state_free(state);
    lilv_instance_free(instance);
    lilv_world_free(world);
    return 0;
}
