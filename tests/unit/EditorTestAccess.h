/*
 * Gives tests direct reach into the editor's private sliders, buttons, label, meter and state, and
 * opens a processor with its editor the way a host holds them. EditorTestAccess maps each knob
 * identifier and style index to an editor member, using pointers to members for the style buttons
 * and their on and off images. OpenEditor stores the GUI size before it asks the processor for an
 * editor, so the editor is built at that size. It then stops the editor's timer, so each test
 * advances refreshes and fades itself, one tick at a time. Its destructor closes the editor while
 * the processor still exists.
 */
#pragma once

#include "editor/MessageTexts.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <memory>

// Access to the editor's controls and state for tests; the editor names this struct as a friend.
struct EditorTestAccess
{
    using Editor = QmSaturationPluginAudioProcessorEditor;
    using Knob = zundrel::messages::Knob;

    // Each knob identifier selects its slider. The output gain case breaks out of the switch to
    // the final return, so any value the switch does not list also yields the output gain slider.
    static juce::Slider& knob(Editor& e, Knob k)
    {
        switch (k)
        {
        case Knob::frequency:
            return e.frequencySlider;
        case Knob::resonance:
            return e.resonanceSlider;
        case Knob::bandwidth:
            return e.bandwidthSlider;
        case Knob::mix:
            return e.mixSlider;
        case Knob::drive:
            return e.driveSlider;
        case Knob::outputGain:
            break;
        }
        return e.outputGainSlider;
    }

    // By style index, 0 (red) to 6 (orange).
    static juce::Button& styleButton(Editor& e, int index)
    {
        // Looks the index up in the editor's table of style entries and applies the entry's
        // pointer to member. An index with no entry, such as 7 or -1, falls back to the red
        // button.
        for (const auto& entry : Editor::styleButtons)
            if (entry.index == index)
                return e.*entry.button;
        return e.redToggleButton;
    }

    static juce::Button& bypassButton(Editor& e) { return e.bypassButton; }
    static juce::Button& leftSwitch(Editor& e) { return e.toggleSwitchLeftButton; }
    static juce::Button& rightSwitch(Editor& e) { return e.toggleSwitchRightButton; }
    static juce::Button& resizerButton(Editor& e) { return e.guiResizerButton; }
    static juce::Button& presetsLeftButton(Editor& e) { return e.presetsLeftButton; }
    static juce::Button& presetsRightButton(Editor& e) { return e.presetsRightButton; }
    static juce::Button& presetsMenuButton(Editor& e) { return e.presetsMenuButton; }
    static juce::Label& label(Editor& e) { return e.currentValueLabel; }
    static VolumeMeter& meter(Editor& e) { return e.volumeMeter; }
    // Returned by reference, so a test can set the number of messages to hold directly.
    static int& holdCount(Editor& e) { return e.valueLabelHoldCount; }
    static void loadFromBrowser(Editor& e, const juce::File& file) { e.loadPresetFromBrowser(file); }
    static float currentScale(const Editor& e) { return e.currentScale; }
    static const juce::String& presetNameShown(const Editor& e) { return e.presetNameShown; }
    // Writes the shown name directly, without the refresh tick that normally sets it.
    static void showPresetName(Editor& e, const juce::String& name) { e.presetNameShown = name; }
    static const juce::Image& styleOnImage(const Editor& e, int index) { return e.*styleImages(index).first; }
    static const juce::Image& styleOffImage(const Editor& e, int index) { return e.*styleImages(index).second; }

private:
    // Returns pointers to the on and off image members for a style. Index 6 and any index outside
    // 0 to 5 take the default branch and get the orange pair.
    static std::pair<juce::Image Editor::*, juce::Image Editor::*> styleImages(int index)
    {
        switch (index)
        {
        case 0:
            return {&Editor::redButtonOnImage, &Editor::redButtonOffImage};
        case 1:
            return {&Editor::greenButtonOnImage, &Editor::greenButtonOffImage};
        case 2:
            return {&Editor::blueButtonOnImage, &Editor::blueButtonOffImage};
        case 3:
            return {&Editor::tealButtonOnImage, &Editor::tealButtonOffImage};
        case 4:
            return {&Editor::whiteButtonOnImage, &Editor::whiteButtonOffImage};
        case 5:
            return {&Editor::purpleButtonOnImage, &Editor::purpleButtonOffImage};
        default:
            return {&Editor::orangeButtonOnImage, &Editor::orangeButtonOffImage};
        }
    }
};

// A processor with its editor open, as a host holds them; the editor is closed first.
struct OpenEditor
{
    // The size is stored first because the editor is created from the processor's state. The cast
    // turns the generic editor that createEditor returns into the concrete type that the
    // unique_ptr owns.
    explicit OpenEditor(int guiSize = 1)
    {
        processor.guiSize.store(guiSize);
        editor.reset(dynamic_cast<QmSaturationPluginAudioProcessorEditor*>(processor.createEditor()));
        // Tests tick the editor themselves, so that every count of ticks is exact.
        editor->stopTimer();
    }

    // Resets the editor explicitly, so it is always gone before the processor it refers to is
    // destroyed.
    ~OpenEditor() { editor.reset(); }

    QmSaturationPluginAudioProcessorEditor& operator*() { return *editor; }
    QmSaturationPluginAudioProcessorEditor* operator->() { return editor.get(); }

    QmSaturationPluginAudioProcessor processor;
    std::unique_ptr<QmSaturationPluginAudioProcessorEditor> editor;
};
