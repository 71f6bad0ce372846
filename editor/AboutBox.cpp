/*
 * Builds and shows the editor's about dialog. aboutText joins its lines with newlines, and
 * createAboutBox wraps that text in a dialog from dialogs::createDialog with three buttons, each
 * carrying its own result code. showAboutBox prepares the dialog look, takes the keyboard and sets
 * the look's title before creating the window. It then shows the window modally, and pageForResult
 * turns the dismissal result into the page to open.
 */
#include "editor/AboutBox.h"

#include "editor/Dialogs.h"
#include "editor/PluginEditor.h"

namespace zundrel::about
{

juce::String aboutText()
{
    // joinIntoString puts separators only between entries, so the text ends after the last line
    // with no trailing newline.
    return juce::StringArray{"",
                             "",
                             makerAddress,
                             "",
                             "Click on the button below to see what other plugins we offer.",
                             "",
                             "Or click the video tutorial link to learn how to use this plugin."}
        .joinIntoString("\n");
}

std::unique_ptr<juce::AlertWindow> createAboutBox(juce::LookAndFeel& look)
{
    auto window = dialogs::createDialog(look, title, aboutText(), juce::MessageBoxIconType::NoIcon);
    // Only OK has a shortcut: Return dismisses the dialog with okResult.
    window->addButton("OK", okResult, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Check out our other plugins", catalogueResult);
    window->addButton("Video Tutorial", tutorialResult);
    return window;
}

std::optional<juce::URL> pageForResult(int result)
{
    // Any result other than the two link codes, such as okResult, opens nothing.
    if (result == catalogueResult)
        return juce::URL(cataloguePage);
    if (result == tutorialResult)
        return juce::URL(tutorialPage);
    return std::nullopt;
}

} // namespace zundrel::about

void QmSaturationPluginAudioProcessorEditor::showAboutBox()
{
    prepareDialogLook();
    takeKeyboard();
    // The look paints the title itself, so the title must be on the look before the window is
    // shown.
    dialogLookAndFeel.setTitle(zundrel::about::title);
    zundrel::dialogs::showModal(zundrel::about::createAboutBox(dialogLookAndFeel),
                                [](int result, juce::AlertWindow&)
                                {
                                    // Runs once the dialog is dismissed; the browser launch's
                                    // success is not checked.
                                    if (const auto page = zundrel::about::pageForResult(result))
                                        page->launchInDefaultBrowser();
                                });
}
