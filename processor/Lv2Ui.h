#pragma once

#include "processor/Lv2Plugin.h"

#include <lv2/ui/ui.h>

#include <memory>
#include <vector>

// The LV2 plug-in's editor as the host sees it, in front of the framework wrapper's UI, which embeds the editor in
// the host's window and runs the framework's events from the host's idle calls. This layer hands the wrapper's UI
// the wrapper's own instance, and writes every change the editor makes to a parameter (a knob, a switch, the
// preset menu) to the host's control port through the UI's write function, inside ui:touch gestures around knob
// drags, so that the host's controls, automation recording and saved session follow the editor. Changes that come
// from the host (its ports, a state it restores) are not written back.
namespace zundrel::lv2
{
class Ui : private juce::AudioProcessorListener
{
public:
    // Null when the host gives no instance of this plug-in or the wrapper's UI refuses.
    static std::unique_ptr<Ui> create(const LV2UI_Descriptor& wrapper, const char* pluginUri, const char* bundlePath,
                                      LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                                      LV2UI_Widget* widget, const LV2_Feature* const* features);
    ~Ui() override;

    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* data);
    LV2UI_Handle wrapperUi() const noexcept { return inner; }

private:
    Ui(const LV2UI_Descriptor& wrapper, Plugin& plugin, LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
       const LV2UI_Touch* touch);

    void audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex) override;

    void send(std::size_t parameterIndex, std::optional<float> value);
    void touch(int parameterIndex, bool grabbed);

    const LV2UI_Descriptor& wrapper;
    Plugin& plugin;
    LV2UI_Write_Function writeFunction;
    LV2UI_Controller controller;
    const LV2UI_Touch* touchFeature;
    LV2UI_Handle inner = nullptr;
};
} // namespace zundrel::lv2
