// The LV2 binary's entry points, compiled into the LV2 binary only. The framework's wrapper source is compiled with
// its entry points renamed to juce_lv2_descriptor and juce_lv2ui_descriptor (see CMakeLists.txt), so that the
// descriptors here are the ones the binary exports. Each instance and editor of the plug-in is one of this layer's
// (Lv2Plugin.h, Lv2Ui.h) in front of one of the wrapper's; the port numbering, the control ports, the state and the
// host's features are this layer's, the processor, its state blob and the editor's embedding the wrapper's.

#include "processor/Lv2Ui.h"

extern "C" const LV2_Descriptor* juce_lv2_descriptor(uint32_t index);
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor(uint32_t index);

namespace
{
using zundrel::lv2::Plugin;
using zundrel::lv2::Ui;

const LV2_Descriptor& wrapperDescriptor()
{
    static const LV2_Descriptor* const descriptor = juce_lv2_descriptor(0);
    return *descriptor;
}

const LV2UI_Descriptor& wrapperUiDescriptor()
{
    static const LV2UI_Descriptor* const descriptor = juce_lv2ui_descriptor(0);
    return *descriptor;
}

Plugin& pluginOf(LV2_Handle instance)
{
    return *static_cast<Plugin*>(instance);
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features) noexcept
try
{
    return Plugin::create(wrapperDescriptor(), sampleRate, bundlePath, features).release();
}
catch (...)
{
    // No exception may reach the host; for it a failed instantiation is a null instance.
    return nullptr;
}

const LV2_State_Interface stateInterface{
    [](LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
       const LV2_Feature* const* features) { return pluginOf(instance).save(store, handle, flags, features); },
    [](LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags,
       const LV2_Feature* const* features) { return pluginOf(instance).restore(retrieve, handle, flags, features); }};

const void* extensionData(const char* uri)
{
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &stateInterface;
    // The wrapper's remaining extension writes its Turtle when the build's helper program asks for it.
    return wrapperDescriptor().extension_data(uri);
}

Ui& uiOf(LV2UI_Handle handle)
{
    return *static_cast<Ui*>(handle);
}

LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                           LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features) noexcept
try
{
    return Ui::create(wrapperUiDescriptor(), pluginUri, bundlePath, writeFunction, controller, widget, features)
        .release();
}
catch (...)
{
    return nullptr;
}

// The wrapper's UI extensions, called with this layer's handle and passed on with the wrapper's.
template <typename Extension>
const Extension* wrapperUiExtension(const char* uri)
{
    return static_cast<const Extension*>(wrapperUiDescriptor().extension_data(uri));
}

const LV2UI_Idle_Interface idleInterface{[](LV2UI_Handle handle)
                                         {
                                             const auto* idle =
                                                 wrapperUiExtension<LV2UI_Idle_Interface>(LV2_UI__idleInterface);
                                             return idle->idle(uiOf(handle).wrapperUi());
                                         }};

const LV2UI_Resize resizeInterface{nullptr, [](LV2UI_Feature_Handle handle, int width, int height)
                                   {
                                       const auto* resize = wrapperUiExtension<LV2UI_Resize>(LV2_UI__resize);
                                       return resize->ui_resize(uiOf(handle).wrapperUi(), width, height);
                                   }};

const LV2_Options_Interface uiOptionsInterface{
    [](LV2_Handle handle, LV2_Options_Option* options)
    {
        const auto* wrapped = wrapperUiExtension<LV2_Options_Interface>(LV2_OPTIONS__interface);
        return wrapped->get(uiOf(handle).wrapperUi(), options);
    },
    [](LV2_Handle handle, const LV2_Options_Option* options)
    {
        const auto* wrapped = wrapperUiExtension<LV2_Options_Interface>(LV2_OPTIONS__interface);
        return wrapped->set(uiOf(handle).wrapperUi(), options);
    }};

const void* uiExtensionData(const char* uri)
{
    const void* wrapped = wrapperUiDescriptor().extension_data(uri);
    if (wrapped == nullptr)
        return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
        return &uiOptionsInterface;
    // Markers without functions, such as ui:noUserResize.
    return wrapped;
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    static const LV2_Descriptor descriptor{
        wrapperDescriptor().URI,
        instantiate,
        [](LV2_Handle instance, uint32_t port, void* data) { pluginOf(instance).connect(port, data); },
        [](LV2_Handle instance) { pluginOf(instance).activate(); },
        [](LV2_Handle instance, uint32_t numFrames) { pluginOf(instance).run(numFrames); },
        [](LV2_Handle instance) { pluginOf(instance).deactivate(); },
        [](LV2_Handle instance) { delete static_cast<Plugin*>(instance); },
        extensionData};
    return index == 0 ? &descriptor : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    static const LV2UI_Descriptor descriptor{
        wrapperUiDescriptor().URI, instantiateUi, [](LV2UI_Handle handle) { delete static_cast<Ui*>(handle); },
        [](LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
        { uiOf(handle).portEvent(port, size, protocol, data); },
        uiExtensionData};
    return index == 0 ? &descriptor : nullptr;
}
