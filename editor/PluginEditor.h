#pragma once

// The plug-in window: a skinned panel of fixed layout at 100, 75 or 50 % of its native 1140 × 400 pixels, with six
// filmstrip knobs, seven style buttons, a bypass rocker, two slide switches, a needle meter, the preset display and a
// one-line message label that reports every change and fades out.

#include "editor/ButtonLookAndFeels.h"
#include "editor/HostKeyboard.h"
#include "editor/KnobLookAndFeel.h"
#include "editor/KnobSlider.h"
#include "editor/MenuAndDialogLookAndFeels.h"
#include "editor/VolumeMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class QmSaturationPluginAudioProcessor;

class QmSaturationPluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                               public juce::Timer,
                                               public juce::Button::Listener,
                                               public juce::Slider::Listener
{
public:
    explicit QmSaturationPluginAudioProcessorEditor(QmSaturationPluginAudioProcessor&);
    ~QmSaturationPluginAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void timerCallback() override;
    void buttonClicked(juce::Button*) override;
    void sliderValueChanged(juce::Slider*) override;
    bool keyPressed(const juce::KeyPress&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void focusGained(FocusChangeType) override;
    void focusOfChildComponentChanged(FocusChangeType) override;
    void parentHierarchyChanged() override;

    // Applies one of the three sizes (scale exactly 1.0, 0.75 or 0.5); any other value keeps the size. A host may
    // keep or force another size: everything drawn then follows the width the editor actually has (resized()).
    void resizeTheGUI(float scale);

    // The menus and dialogs (SettingsMenu.cpp, PresetBrowser.cpp, PresetDialogs.cpp, AboutBox.cpp). Their callbacks
    // hold safe pointers to the editor, so a window closed while one is open is never touched.
    void showSettingsPopupMenu();
    void showPresetsPopupMenu();
    void cyclePresetRight();
    void cyclePresetLeft();
    void saveUserPreset();
    void deletePreset();

    // Shows a message in the label at the given opacity, from where the timer fades it out, unless messages are
    // being held back (valueLabelHoldCount > 0), in which case it is swallowed and the count lowered.
    void updateCurrentValueLabelWithString(juce::String text, float alpha);

private:
    // One style button: its control, its own look (which holds its two images) and the style index it selects; the
    // texts it shows come from the index.
    struct StyleButton
    {
        juce::TextButton QmSaturationPluginAudioProcessorEditor::*button;
        vexoCustomToggleButton QmSaturationPluginAudioProcessorEditor::*look;
        int index;
    };
    static const std::array<StyleButton, 7> styleButtons;

    // One of the three switches bound to a parameter (bypass rocker, pre/post filter, hard/soft clip).
    struct Switch;
    static const std::array<Switch, 3>& switches();

    void configureKnobs();
    void configureButtons();
    void configureAccessibility();
    void configureFocus();
    void applyScaleOfWidth();
    juce::Component* keyboardFocusedControl() const;
    void selectStyle(int styleIndex);
    void styleParameterChanged(float newValue);
    void clippingParameterChanged(float newValue);
    void switchClicked(const Switch& which);

    void loadPresetFromBrowser(const juce::File& presetFile);
    void prepareDialogLook();
    void prepareMenuLook();
    void takeKeyboard();
    void settleKeyboard();
    void enterControlsFromKeyboard(juce::Component& control);
    void takePendingKeyboardEntry();
    void showOverwriteDialog(const juce::String& typedName);
    void showFlowMessage(const juce::String& text);
    void settingsMenuFinished(int result);
    void showAboutBox();

    juce::String presetNameShown;
    int valueLabelHoldCount = 0;

    juce::Image backgroundImage;
    juce::Image popupTileImage;
    juce::Image blueButtonOnImage;
    juce::Image blueButtonOffImage;
    juce::Image greenButtonOnImage;
    juce::Image greenButtonOffImage;
    juce::Image redButtonOnImage;
    juce::Image redButtonOffImage;
    juce::Image meterNeedleStrip;
    juce::Image resizerButtonImage;
    juce::Image resizerButtonDownImage;
    juce::Image bypassOnImage;
    juce::Image bypassOffImage;
    juce::Image presetsLeftDownImage;
    juce::Image presetsLeftImage;
    juce::Image presetsRightDownImage;
    juce::Image presetsRightImage;
    juce::Image switchKnobLeftImage;
    juce::Image switchKnobRightImage;
    juce::Image tealButtonOnImage;
    juce::Image tealButtonOffImage;
    juce::Image whiteButtonOnImage;
    juce::Image whiteButtonOffImage;
    juce::Image purpleButtonOnImage;
    juce::Image purpleButtonOffImage;
    juce::Image orangeButtonOnImage;
    juce::Image orangeButtonOffImage;

    std::vector<myLookAndFeel::ImageData> largeKnobFrames;
    std::vector<myLookAndFeel_SmallKnob::ImageData> smallKnobFrames;

    // The scale of the size the editor has: its width over the native width (1.0, 0.75 or 0.5 unless a host forces
    // another size).
    float currentScale = 1.0f;

    // Every look is declared before the components that use it, so that it outlives them.
    myLookAndFeel knobLookAndFeel;
    myLookAndFeel_SmallKnob smallKnobLookAndFeel;
    vexoCustomToggleButton blueButtonLookAndFeel;
    vexoCustomToggleButton greenButtonLookAndFeel;
    vexoCustomToggleButton redButtonLookAndFeel;
    vexoCustomBypassButton bypassButtonLookAndFeel;
    vexoCustomToggleSwitchLookAndFeel toggleSwitchLookAndFeel;
    vexoCustomInvisibleTextButton invisibleButtonLookAndFeel;
    vexoCustomPopupMenu popupMenuLookAndFeel;
    vexoCustomDialogBox dialogLookAndFeel;
    vexoCustomToggleButton tealButtonLookAndFeel;
    vexoCustomToggleButton whiteButtonLookAndFeel;
    vexoCustomToggleButton purpleButtonLookAndFeel;
    vexoCustomToggleButton orangeButtonLookAndFeel;

    juce::Font displayFont;

    QmSaturationPluginAudioProcessor& audioProcessor;

    VolumeMeter volumeMeter;

    zundrel::KnobSlider frequencySlider;
    zundrel::KnobSlider resonanceSlider;
    zundrel::KnobSlider bandwidthSlider;
    zundrel::KnobSlider mixSlider;
    zundrel::KnobSlider driveSlider;
    zundrel::KnobSlider outputGainSlider;

    juce::Label currentValueLabel;

    juce::TextButton blueToggleButton{"Blue Toggle Button"};
    juce::TextButton greenToggleButton{"Green Toggle Button"};
    juce::TextButton redToggleButton{"Red Toggle Button"};
    juce::TextButton bypassButton{"Bypass Button"};
    juce::TextButton toggleSwitchLeftButton{"Toggle Switch Left Button"};
    juce::TextButton toggleSwitchRightButton{"Toggle Switch Right Button"};
    juce::TextButton presetsMenuButton;
    juce::TextButton tealToggleButton{"Teal Toggle Button"};
    juce::TextButton whiteToggleButton{"White Toggle Button"};
    juce::TextButton purpleToggleButton{"Purple Toggle Button"};
    juce::TextButton orangeToggleButton{"Orange Toggle Button"};
    juce::ImageButton guiResizerButton{"GUI Resizer Button"};
    juce::ImageButton presetsLeftButton{"Presets Left Button"};
    juce::ImageButton presetsRightButton{"Presets Right Button"};

    // Declared after the controls they bind, so that they are destroyed first.
    juce::AudioProcessorValueTreeState::SliderAttachment frequencyAttachment;
    juce::AudioProcessorValueTreeState::SliderAttachment resonanceAttachment;
    juce::AudioProcessorValueTreeState::SliderAttachment bandwidthAttachment;
    juce::AudioProcessorValueTreeState::SliderAttachment mixAttachment;
    juce::AudioProcessorValueTreeState::SliderAttachment driveAttachment;
    juce::AudioProcessorValueTreeState::SliderAttachment outputGainAttachment;
    juce::AudioProcessorValueTreeState::ButtonAttachment bypassAttachment;
    juce::AudioProcessorValueTreeState::ButtonAttachment toggleSwitchLeftAttachment;
    juce::AudioProcessorValueTreeState::ButtonAttachment toggleSwitchRightAttachment;
    std::unique_ptr<juce::ParameterAttachment> saturationChoiceAttachment;
    std::unique_ptr<juce::ParameterAttachment> clippingFlagAttachment;

    bool resizePending = false;

    // Whether a mouse button is down on the editor or one of its controls: a control clicked meanwhile was clicked
    // with the mouse, not from the keyboard or a screen reader.
    bool pointerPressed = false;

    // Tab moves through these, as the panel reads: the top bar, the switches, the large knobs, the bottom row.
    std::vector<juce::Component*> focusOrder;

    // In a host's window the keyboard stays with the host until the editor needs it (PluginEditor.cpp, "Keyboard").
    zundrel::HostKeyboard hostKeyboard;

    // Hands keys to the editor that reach the host window's top component while nothing in it has the focus.
    struct UnfocusedKeys : juce::KeyListener
    {
        explicit UnfocusedKeys(QmSaturationPluginAudioProcessorEditor& e) : editor(e) {}
        bool keyPressed(const juce::KeyPress& key, juce::Component*) override;
        QmSaturationPluginAudioProcessorEditor& editor;
    };
    UnfocusedKeys unfocusedKeys{*this};
    juce::Component::SafePointer<juce::Component> keysHeardFrom;

    // The control that Tab chose while the window did not have the keyboard yet; it takes the focus once the window
    // system's focus event has arrived, which would otherwise hand the focus to the editor itself.
    juce::Component::SafePointer<juce::Component> pendingKeyboardEntry;

    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QmSaturationPluginAudioProcessorEditor)
};
