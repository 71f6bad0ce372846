#include "editor/Dialogs.h"

#include <algorithm>
#include <vector>

namespace zundrel::dialogs
{

namespace
{
// An alert window whose buttons the arrow keys walk. Keys reach it only when the focused child leaves them unused,
// so a text field keeps its arrows for the caret; Return on a focused button is that button's own.
class Dialog final : public juce::AlertWindow
{
public:
    using juce::AlertWindow::AlertWindow;

    bool keyPressed(const juce::KeyPress& key) override
    {
        return juce::AlertWindow::keyPressed(key) || moveButtonFocus(*this, key);
    }
};
} // namespace

bool moveButtonFocus(juce::AlertWindow& window, const juce::KeyPress& key)
{
    int step = 0;
    if (key == juce::KeyPress::rightKey || key == juce::KeyPress::downKey)
        step = 1;
    else if (key == juce::KeyPress::leftKey || key == juce::KeyPress::upKey)
        step = -1;
    else
        return false;

    std::vector<juce::Button*> buttons;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->isShowing())
            buttons.push_back(button);

    const auto focused = std::find_if(buttons.begin(), buttons.end(),
                                      [](const juce::Button* button) { return button->hasKeyboardFocus(false); });
    if (focused == buttons.end())
        return false;

    const auto count = static_cast<int>(buttons.size());
    const auto next = (static_cast<int>(focused - buttons.begin()) + step + count) % count;
    buttons[static_cast<size_t>(next)]->grabKeyboardFocus();
    return true;
}

std::unique_ptr<juce::AlertWindow> createDialog(juce::LookAndFeel& look, const juce::String& accessibleTitle,
                                                const juce::String& message, juce::MessageBoxIconType icon)
{
    auto window = std::make_unique<Dialog>(juce::String(), message, icon);
    window->setLookAndFeel(&look);
    // Screen readers still hear which dialog this is.
    window->setTitle(accessibleTitle);
    return window;
}

void showModal(std::unique_ptr<juce::AlertWindow> window,
               std::function<void(int result, juce::AlertWindow& window)> onResult)
{
    // The framework deletes the window after the callback; a safe pointer still guards the callback against a window
    // deleted by anyone else first.
    const juce::Component::SafePointer<juce::AlertWindow> shown(window.release());
    shown->enterModalState(true,
                           juce::ModalCallbackFunction::create(
                               [shown, onResult = std::move(onResult)](int result)
                               {
                                   if (shown == nullptr)
                                       return;
                                   onResult(result, *shown);
                                   shown->setLookAndFeel(nullptr);
                               }),
                           true);
}

} // namespace zundrel::dialogs
