#include "processor/Lv2Ui.h"

#include <lv2/instance-access/instance-access.h>

#include <cstring>

namespace zundrel::lv2
{
Ui::Ui(const LV2UI_Descriptor& wrapperDescriptor, Plugin& instance, LV2UI_Write_Function write,
       LV2UI_Controller hostController, const LV2UI_Touch* touch)
    : wrapper(wrapperDescriptor), plugin(instance), writeFunction(write), controller(hostController),
      touchFeature(touch)
{
}

std::unique_ptr<Ui> Ui::create(const LV2UI_Descriptor& wrapper, const char* pluginUri, const char* bundlePath,
                               LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                               const LV2_Feature* const* features)
{
    auto* plugin = static_cast<Plugin*>(const_cast<void*>(findFeatureData(features, LV2_INSTANCE_ACCESS_URI)));
    if (plugin == nullptr || features == nullptr)
        return nullptr;

    // The wrapper's UI reaches its own instance through instance access, so it gets that instead of this layer's.
    const LV2_Feature instanceAccess{LV2_INSTANCE_ACCESS_URI, plugin->wrapperInstance()};
    std::vector<const LV2_Feature*> wrapperFeatures;
    for (auto feature = features; *feature != nullptr; ++feature)
        wrapperFeatures.push_back(std::strcmp((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 ? &instanceAccess
                                                                                             : *feature);
    wrapperFeatures.push_back(nullptr);

    const auto* touch = static_cast<const LV2UI_Touch*>(findFeatureData(features, LV2_UI__touch));
    std::unique_ptr<Ui> ui(new Ui(wrapper, *plugin, writeFunction, controller, touch));
    ui->inner =
        wrapper.instantiate(&wrapper, pluginUri, bundlePath, writeFunction, controller, widget, wrapperFeatures.data());
    if (ui->inner == nullptr)
        return nullptr;

    // A host whose ports lag behind a state the plug-in restored learns the plug-in's values now.
    for (std::size_t i = 0; i < numParameterPorts; ++i)
        ui->send(i, plugin->controlPorts().valueToSendOnOpen(i));
    plugin->processor().addListener(ui.get());
    return ui;
}

Ui::~Ui()
{
    plugin.processor().removeListener(this);
    if (inner != nullptr)
        wrapper.cleanup(inner);
}

void Ui::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* data)
{
    // The plug-in reads its control ports itself at every run; the wrapper's UI listens to the processor.
    if (wrapper.port_event != nullptr)
        wrapper.port_event(inner, port, size, protocol, data);
}

void Ui::send(std::size_t parameterIndex, std::optional<float> value)
{
    if (value && writeFunction != nullptr)
        writeFunction(controller, portOfParameter(parameterIndex), sizeof(float), 0, &*value);
}

void Ui::touch(int parameterIndex, bool grabbed)
{
    if (touchFeature != nullptr && touchFeature->touch != nullptr &&
        juce::isPositiveAndBelow(parameterIndex, static_cast<int>(numParameterPorts)) &&
        juce::MessageManager::existsAndIsCurrentThread())
        touchFeature->touch(touchFeature->handle, portOfParameter(static_cast<std::size_t>(parameterIndex)), grabbed);
}

// Only changes made on the message thread are the editor's (the UI's thread, from which the host takes writes);
// the host's own port values are applied on its audio thread and its state restores on threads of its own.
void Ui::audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float)
{
    if (juce::isPositiveAndBelow(parameterIndex, static_cast<int>(numParameterPorts)) &&
        juce::MessageManager::existsAndIsCurrentThread())
    {
        const auto index = static_cast<std::size_t>(parameterIndex);
        send(index, plugin.controlPorts().valueToSend(index));
    }
}

void Ui::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex)
{
    touch(parameterIndex, true);
}

void Ui::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex)
{
    touch(parameterIndex, false);
}
} // namespace zundrel::lv2
