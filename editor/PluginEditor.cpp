#include "editor/PluginEditor.h"

#include "editor/Dialogs.h"
#include "editor/EditorLayout.h"
#include "editor/HostWindowSize.h"
#include "editor/MessageTexts.h"
#include "processor/PluginProcessor.h"
#include "resources/ResourceNames.h"

#include <algorithm>

namespace
{
namespace skin = zundrel::skin;
namespace layout = zundrel::layout;
using Editor = QmSaturationPluginAudioProcessorEditor;

constexpr int timerIntervalMs = 45;
constexpr float popupMenuFontHeight = 23.0f;
constexpr float dialogFontHeight = 19.0f;
constexpr float focusRingAlpha = 0.85f;

juce::Image loadImage(const zundrel::EmbeddedResource& resource)
{
    return juce::ImageCache::getFromMemory(resource.data(), resource.size);
}

// Each font gets its own typeface instance, registered with the system from the embedded file.
juce::Font displayTypefaceFont(float height)
{
    const auto& file = BinaryData::displayTypeface;
    return juce::Font(juce::Typeface::createSystemTypefaceFor(file.data(), static_cast<size_t>(file.size)))
        .withHeight(height);
}

template <typename ImageData>
std::vector<ImageData> knobFrames(const std::array<zundrel::EmbeddedResource, 3>& strips,
                                  const std::array<skin::Filmstrip, 3>& geometry)
{
    std::vector<ImageData> frames;
    for (std::size_t i = 0; i < strips.size(); ++i)
        frames.push_back({loadImage(strips[i]), geometry[i].frameWidth, geometry[i].frameHeight});
    return frames;
}

juce::Rectangle<int> toBounds(skin::Rect r)
{
    return {r.x, r.y, r.width, r.height};
}

// A range whose knob position n maps to start × (end / start)^n, and back.
juce::NormalisableRange<double> logarithmicRange(double start, double end)
{
    return {start, end, [](double s, double e, double n) { return s * std::pow(e / s, n); },
            [](double s, double e, double v) { return std::log(v / s) / std::log(e / s); }};
}

void setImages(juce::ImageButton& button, const juce::Image& normal, const juce::Image& pressed)
{
    const auto none = juce::Colours::transparentBlack;
    button.setImages(false, true, true, normal, 1.0f, none, normal, 1.0f, none, pressed, 1.0f, none, 0.0f);
}
} // namespace

// In the order the buttons are added: blue, green, red, white, teal, purple, orange.
const std::array<Editor::StyleButton, skin::styleButtonCount> Editor::styleButtons{{
    {&Editor::blueToggleButton, &Editor::blueButtonLookAndFeel, 2},
    {&Editor::greenToggleButton, &Editor::greenButtonLookAndFeel, 1},
    {&Editor::redToggleButton, &Editor::redButtonLookAndFeel, 0},
    {&Editor::whiteToggleButton, &Editor::whiteButtonLookAndFeel, 4},
    {&Editor::tealToggleButton, &Editor::tealButtonLookAndFeel, 3},
    {&Editor::purpleToggleButton, &Editor::purpleButtonLookAndFeel, 5},
    {&Editor::orangeToggleButton, &Editor::orangeButtonLookAndFeel, 6},
}};

QmSaturationPluginAudioProcessorEditor::QmSaturationPluginAudioProcessorEditor(QmSaturationPluginAudioProcessor& p)
    : AudioProcessorEditor(&p), backgroundImage(loadImage(BinaryData::backgroundImage)),
      popupTileImage(loadImage(BinaryData::popupTileImage)),
      blueButtonOnImage(loadImage(BinaryData::blueButtonOnImage)),
      blueButtonOffImage(loadImage(BinaryData::blueButtonOffImage)),
      greenButtonOnImage(loadImage(BinaryData::greenButtonOnImage)),
      greenButtonOffImage(loadImage(BinaryData::greenButtonOffImage)),
      redButtonOnImage(loadImage(BinaryData::redButtonOnImage)),
      redButtonOffImage(loadImage(BinaryData::redButtonOffImage)),
      meterNeedleStrip(loadImage(BinaryData::meterNeedleStrip)),
      resizerButtonImage(loadImage(BinaryData::resizerButtonImage)),
      resizerButtonDownImage(loadImage(BinaryData::resizerButtonDownImage)),
      bypassOnImage(loadImage(BinaryData::bypassOnImage)), bypassOffImage(loadImage(BinaryData::bypassOffImage)),
      presetsLeftDownImage(loadImage(BinaryData::presetsLeftDownImage)),
      presetsLeftImage(loadImage(BinaryData::presetsLeftImage)),
      presetsRightDownImage(loadImage(BinaryData::presetsRightDownImage)),
      presetsRightImage(loadImage(BinaryData::presetsRightImage)),
      switchKnobLeftImage(loadImage(BinaryData::switchKnobLeftImage)),
      switchKnobRightImage(loadImage(BinaryData::switchKnobRightImage)),
      tealButtonOnImage(loadImage(BinaryData::tealButtonOnImage)),
      tealButtonOffImage(loadImage(BinaryData::tealButtonOffImage)),
      whiteButtonOnImage(loadImage(BinaryData::whiteButtonOnImage)),
      whiteButtonOffImage(loadImage(BinaryData::whiteButtonOffImage)),
      purpleButtonOnImage(loadImage(BinaryData::purpleButtonOnImage)),
      purpleButtonOffImage(loadImage(BinaryData::purpleButtonOffImage)),
      orangeButtonOnImage(loadImage(BinaryData::orangeButtonOnImage)),
      orangeButtonOffImage(loadImage(BinaryData::orangeButtonOffImage)),
      largeKnobFrames(knobFrames<myLookAndFeel::ImageData>(
          {BinaryData::largeKnobFilmstrip100, BinaryData::largeKnobFilmstrip75, BinaryData::largeKnobFilmstrip50},
          skin::largeKnobFilmstrips)),
      smallKnobFrames(knobFrames<myLookAndFeel_SmallKnob::ImageData>(
          {BinaryData::smallKnobFilmstrip100, BinaryData::smallKnobFilmstrip75, BinaryData::smallKnobFilmstrip50},
          skin::smallKnobFilmstrips)),
      knobLookAndFeel(largeKnobFrames), smallKnobLookAndFeel(smallKnobFrames),
      blueButtonLookAndFeel(blueButtonOnImage, blueButtonOffImage),
      greenButtonLookAndFeel(greenButtonOnImage, greenButtonOffImage),
      redButtonLookAndFeel(redButtonOnImage, redButtonOffImage), bypassButtonLookAndFeel(bypassOnImage, bypassOffImage),
      toggleSwitchLookAndFeel(switchKnobLeftImage, switchKnobRightImage),
      popupMenuLookAndFeel(displayTypefaceFont(popupMenuFontHeight)),
      dialogLookAndFeel(displayTypefaceFont(dialogFontHeight)),
      tealButtonLookAndFeel(tealButtonOnImage, tealButtonOffImage),
      whiteButtonLookAndFeel(whiteButtonOnImage, whiteButtonOffImage),
      purpleButtonLookAndFeel(purpleButtonOnImage, purpleButtonOffImage),
      orangeButtonLookAndFeel(orangeButtonOnImage, orangeButtonOffImage), audioProcessor(p),
      volumeMeter(meterNeedleStrip, 0, skin::meterNeedleStrip.frames, 1.0f),
      // The attachments exist before any knob is configured; the knob settings below override what they set.
      frequencyAttachment(p.apvts, zundrel::params::frequency, frequencySlider),
      resonanceAttachment(p.apvts, zundrel::params::resonance, resonanceSlider),
      bandwidthAttachment(p.apvts, zundrel::params::bandwidth, bandwidthSlider),
      mixAttachment(p.apvts, zundrel::params::mix, mixSlider),
      driveAttachment(p.apvts, zundrel::params::inputGain, driveSlider),
      outputGainAttachment(p.apvts, zundrel::params::outputGain, outputGainSlider),
      bypassAttachment(p.apvts, zundrel::params::bypass, bypassButton),
      toggleSwitchLeftAttachment(p.apvts, zundrel::params::toggleLeft, toggleSwitchLeftButton),
      toggleSwitchRightAttachment(p.apvts, zundrel::params::toggleRight, toggleSwitchRightButton)
{
    // No initial update: the style buttons take their states from the processor below, and the label stays empty
    // until the first change.
    if (auto* style = dynamic_cast<juce::AudioParameterChoice*>(p.apvts.getParameter(zundrel::params::saturationStyle)))
        saturationChoiceAttachment =
            std::make_unique<juce::ParameterAttachment>(*style, [this](float value) { styleParameterChanged(value); });
    if (auto* clipping = p.apvts.getParameter(zundrel::params::clippingFlag))
        clippingFlagAttachment = std::make_unique<juce::ParameterAttachment>(*clipping, [this](float value)
                                                                             { clippingParameterChanged(value); });

    presetNameShown = p.getPresetDisplayName();
    displayFont = displayTypefaceFont(skin::messageFontHeight);
    setLookAndFeel(&knobLookAndFeel);

    addAndMakeVisible(volumeMeter);
    configureKnobs();
    configureButtons();

    currentValueLabel.setText(" ", juce::dontSendNotification);
    currentValueLabel.setFont(displayFont);
    currentValueLabel.setColour(juce::Label::textColourId, juce::Colours::lightgoldenrodyellow);
    currentValueLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(currentValueLabel);

    configureAccessibility();
    configureFocus();

    startTimer(timerIntervalMs);

    resizeTheGUI(layout::scaleForGuiSize(p.guiSize.load()));
    resized();
}

QmSaturationPluginAudioProcessorEditor::~QmSaturationPluginAudioProcessorEditor()
{
    for (auto* slider :
         {&outputGainSlider, &frequencySlider, &resonanceSlider, &bandwidthSlider, &mixSlider, &driveSlider})
        slider->removeListener(this);
    setLookAndFeel(nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    if (keysHeardFrom != nullptr)
        keysHeardFrom->removeKeyListener(&unfocusedKeys);
}

void QmSaturationPluginAudioProcessorEditor::configureKnobs()
{
    using zundrel::messages::Knob;
    struct Setup
    {
        zundrel::KnobSlider Editor::*slider;
        Knob knob;
        const char* parameterId;
        int textBoxWidth;
    };
    // In the order the knobs are added.
    constexpr std::array<Setup, 6> knobs{{
        {&Editor::outputGainSlider, Knob::outputGain, zundrel::params::outputGain, 40},
        {&Editor::frequencySlider, Knob::frequency, zundrel::params::frequency, 60},
        {&Editor::resonanceSlider, Knob::resonance, zundrel::params::resonance, 40},
        {&Editor::bandwidthSlider, Knob::bandwidth, zundrel::params::bandwidth, 60},
        {&Editor::mixSlider, Knob::mix, zundrel::params::mix, 40},
        {&Editor::driveSlider, Knob::drive, zundrel::params::inputGain, 40},
    }};

    // The step 0.01 of the percentage knobs, as the single-precision value widened.
    const auto percentStep = static_cast<double>(0.01f);

    for (const auto& setup : knobs)
    {
        auto& slider = this->*setup.slider;
        slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, setup.textBoxWidth, 20);
        slider.setTextValueSuffix(zundrel::messages::knobSuffix(setup.knob));
        slider.setVelocityBasedMode(false);

        switch (setup.knob)
        {
        case Knob::frequency:
            slider.setNormalisableRange(logarithmicRange(20.0, 20000.0));
            break;
        case Knob::bandwidth:
            slider.setNormalisableRange(logarithmicRange(20.0, 19000.0));
            slider.setValue(audioProcessor.cachedBandwidth.load(), juce::sendNotificationAsync);
            break;
        case Knob::resonance:
            slider.setLookAndFeel(&smallKnobLookAndFeel);
            slider.setRange(0.0, 1.0, percentStep);
            slider.setValue(audioProcessor.cachedResonance.load(), juce::sendNotificationAsync);
            break;
        case Knob::mix:
            slider.setLookAndFeel(&smallKnobLookAndFeel);
            slider.setRange(0.0, 1.0, percentStep);
            slider.setValue(audioProcessor.cachedMix.load(), juce::sendNotificationAsync);
            break;
        case Knob::drive:
            slider.setRange(0.0, 1.0, percentStep);
            slider.setValue(audioProcessor.cachedInputGain.load(), juce::sendNotificationAsync);
            break;
        case Knob::outputGain:
            break;
        }

        slider.rememberValue(audioProcessor.apvts.getRawParameterValue(setup.parameterId)->load());
        addAndMakeVisible(slider);
        slider.addListener(this);
    }
}

void QmSaturationPluginAudioProcessorEditor::configureButtons()
{
    const auto transparent = juce::Colours::transparentBlack;
    presetsMenuButton.setLookAndFeel(&invisibleButtonLookAndFeel);
    for (const auto colour : {juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                              juce::TextButton::textColourOffId, juce::TextButton::textColourOnId})
        presetsMenuButton.setColour(colour, transparent);
    presetsMenuButton.setColour(juce::ComboBox::outlineColourId, transparent);
    addAndMakeVisible(presetsMenuButton);
    presetsMenuButton.addListener(this);

    setImages(guiResizerButton, resizerButtonImage, resizerButtonDownImage);
    setImages(presetsLeftButton, presetsLeftImage, presetsLeftDownImage);
    setImages(presetsRightButton, presetsRightImage, presetsRightDownImage);
    for (auto* button : {&guiResizerButton, &presetsLeftButton, &presetsRightButton})
    {
        addAndMakeVisible(button);
        button->addListener(this);
    }

    const float style = audioProcessor.cachedSaturationStyle.load();
    for (const auto& entry : styleButtons)
    {
        auto& button = this->*entry.button;
        button.setLookAndFeel(&(this->*entry.look));
        button.setClickingTogglesState(true);
        button.setToggleState(static_cast<float>(entry.index) == style, juce::dontSendNotification);
        addAndMakeVisible(button);
        button.addListener(this);
    }

    const auto addSwitch = [this](juce::TextButton& button, juce::LookAndFeel& look, float mirror)
    {
        button.setLookAndFeel(&look);
        button.setClickingTogglesState(true);
        button.setToggleState(mirror != 0.0f, juce::dontSendNotification);
        addAndMakeVisible(button);
        button.addListener(this);
    };
    addSwitch(bypassButton, bypassButtonLookAndFeel, audioProcessor.cachedBypass.load());
    addSwitch(toggleSwitchLeftButton, toggleSwitchLookAndFeel, audioProcessor.cachedToggleLeft.load());
    addSwitch(toggleSwitchRightButton, toggleSwitchLookAndFeel, audioProcessor.cachedToggleRight.load());
}

void QmSaturationPluginAudioProcessorEditor::configureAccessibility()
{
    using zundrel::messages::Knob;
    using zundrel::messages::knobName;

    // Knobs read out their name and their value as the message label shows it, and accept typed values in that
    // form.
    const std::array<std::pair<zundrel::KnobSlider*, Knob>, 6> knobs{{
        {&frequencySlider, Knob::frequency},
        {&resonanceSlider, Knob::resonance},
        {&bandwidthSlider, Knob::bandwidth},
        {&mixSlider, Knob::mix},
        {&driveSlider, Knob::drive},
        {&outputGainSlider, Knob::outputGain},
    }};
    for (const auto& [slider, knob] : knobs)
    {
        slider->setTitle(knobName(knob));
        slider->textFromValueFunction = [knob = knob](double value)
        { return zundrel::messages::knobNumber(knob, static_cast<float>(value)); };
        slider->valueFromTextFunction = [knob = knob](const juce::String& text)
        { return static_cast<double>(zundrel::messages::knobValueFromText(knob, text)); };
    }

    // The switches are toggle buttons whose "on" is named by their title.
    bypassButton.setTitle("Power");
    bypassButton.setDescription("On: the plug-in processes; off: bypassed");
    toggleSwitchLeftButton.setTitle("Pre filter");
    toggleSwitchLeftButton.setDescription(
        "On: the saturated band is mixed into the whole input; off: Mix crossfades the input to the band alone");
    toggleSwitchRightButton.setTitle("Hard clipping");
    toggleSwitchRightButton.setDescription("On: hard clipping; off: soft clipping, when clipping is enabled");
    for (const auto& entry : styleButtons)
        (this->*entry.button).setTitle(zundrel::params::styleNames[static_cast<std::size_t>(entry.index)]);
    guiResizerButton.setTitle("Settings");
    presetsLeftButton.setTitle("Previous preset");
    presetsRightButton.setTitle("Next preset");
    presetsMenuButton.setTitle("Presets");
    presetsMenuButton.setDescription(presetNameShown);
}

void QmSaturationPluginAudioProcessorEditor::configureFocus()
{
    // A click never takes the keyboard focus, so that after using the mouse the keys still reach the host. The
    // editor itself holds the focus when no control does: it draws no ring and passes on every key but Tab.
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
    for (auto* child : getChildren())
    {
        child->setMouseClickGrabsKeyboardFocus(false);
        child->setWantsKeyboardFocus(false);
    }
    addMouseListener(this, true);

    // The preset display's button is invisible; the arrows beside it step through the presets.
    focusOrder = {
        &bypassButton,       &guiResizerButton,       &presetsLeftButton,
        &presetsRightButton, &toggleSwitchLeftButton, &toggleSwitchRightButton,
        &frequencySlider,    &bandwidthSlider,        &driveSlider,
        &outputGainSlider,   &resonanceSlider,        &tealToggleButton,
        &whiteToggleButton,  &blueToggleButton,       &redToggleButton,
        &greenToggleButton,  &orangeToggleButton,     &purpleToggleButton,
        &mixSlider,
    };
    for (std::size_t i = 0; i < focusOrder.size(); ++i)
    {
        focusOrder[i]->setWantsKeyboardFocus(true);
        focusOrder[i]->setExplicitFocusOrder(static_cast<int>(i) + 1);
    }
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
}

void QmSaturationPluginAudioProcessorEditor::resizeTheGUI(float scale)
{
    if (const auto size = layout::editorSizeForScale(scale))
    {
        setBounds(getX(), getY(), size->width, size->height);
        if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
            zundrel::pinNativeWindowSize(*this);
    }
    applyScaleOfWidth();
}

void QmSaturationPluginAudioProcessorEditor::applyScaleOfWidth()
{
    if (getWidth() <= 0)
        return;
    currentScale = layout::scaleForWidth(getWidth());
    volumeMeter.setScale(currentScale);
    currentValueLabel.setFont(displayFont.withHeight(layout::messageFontHeightForScale(currentScale)));
}

void QmSaturationPluginAudioProcessorEditor::resized()
{
    const auto l = layout::editorLayout(getWidth());

    frequencySlider.setBounds(toBounds(l.frequencyKnob));
    bandwidthSlider.setBounds(toBounds(l.bandwidthKnob));
    driveSlider.setBounds(toBounds(l.driveKnob));
    outputGainSlider.setBounds(toBounds(l.outputGainKnob));
    resonanceSlider.setBounds(toBounds(l.resonanceKnob));
    mixSlider.setBounds(toBounds(l.mixKnob));

    for (const auto& entry : styleButtons)
        (this->*entry.button).setBounds(toBounds(l.styleButtons[static_cast<std::size_t>(entry.index)]));

    bypassButton.setBounds(toBounds(l.bypassButton));
    guiResizerButton.setBounds(toBounds(l.resizerButton));
    presetsLeftButton.setBounds(toBounds(l.presetsLeftButton));
    presetsRightButton.setBounds(toBounds(l.presetsRightButton));
    toggleSwitchLeftButton.setBounds(toBounds(l.toggleSwitchLeft));
    toggleSwitchRightButton.setBounds(toBounds(l.toggleSwitchRight));
    volumeMeter.setBounds(toBounds(l.meter));
    presetsMenuButton.setBounds(toBounds(l.presetsMenuButton));
    currentValueLabel.setBounds(toBounds(l.messageLabel));
    applyScaleOfWidth();
}

void QmSaturationPluginAudioProcessorEditor::visibilityChanged()
{
    if (isVisible())
        resizePending = true;
}

void QmSaturationPluginAudioProcessorEditor::paint(juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageTransformed(backgroundImage,
                               juce::AffineTransform::scale(
                                   static_cast<float>(getWidth()) / static_cast<float>(backgroundImage.getWidth()),
                                   static_cast<float>(getHeight()) / static_cast<float>(backgroundImage.getHeight())));

    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x99)));
    g.setFont(displayFont.withHeight(skin::presetNameFontHeight * currentScale));
    const auto box = layout::presetNameBoxForScale(currentScale);
    g.drawText(presetNameShown, toBounds(box).toFloat(), juce::Justification::centred, true);
}

void QmSaturationPluginAudioProcessorEditor::prepareDialogLook()
{
    dialogLookAndFeel.setScale(currentScale);
    dialogLookAndFeel.setDialogFont(
        dialogLookAndFeel.getAlertWindowFont().withHeight(zundrel::dialogs::dialogFontHeight(currentScale)));
    dialogLookAndFeel.setBackgroundTile(popupTileImage);
}

void QmSaturationPluginAudioProcessorEditor::prepareMenuLook()
{
    popupMenuLookAndFeel.setMenuFont(
        popupMenuLookAndFeel.getPopupMenuFont().withHeight(zundrel::dialogs::menuFontHeight(currentScale)));
    popupMenuLookAndFeel.setBackgroundTile(popupTileImage);
}

void QmSaturationPluginAudioProcessorEditor::showFlowMessage(const juce::String& text)
{
    if (text.isNotEmpty())
        updateCurrentValueLabelWithString(text, zundrel::dialogs::messageOpacity);
}

// Keyboard. The keys reach an open menu only through a window that has the keyboard, and a menu whose window loses it
// closes; a dialog takes it for its own window. The editor takes it (a control that Tab reached keeps it) for as long
// as a menu or dialog is open. In a host's window it then goes back to the host (settleKeyboard).
void QmSaturationPluginAudioProcessorEditor::takeKeyboard()
{
    hostKeyboard.take();
    if (!hasKeyboardFocus(true))
        grabKeyboardFocus();
}

// In a host's window the editor keeps the keyboard only while a menu or dialog is open or a control has it from Tab,
// so that after a click, or once a menu or dialog has closed, every key reaches the host's shortcuts again.
void QmSaturationPluginAudioProcessorEditor::settleKeyboard()
{
    if (hostKeyboard.isTaken() && pendingKeyboardEntry == nullptr && keyboardFocusedControl() == nullptr &&
        juce::Component::getNumCurrentlyModalComponents() == 0)
        hostKeyboard.giveBack();
}

void QmSaturationPluginAudioProcessorEditor::enterControlsFromKeyboard(juce::Component& control)
{
    // Tab that a host passed on while it kept the keyboard: the editor takes it, and the control the focus once the
    // window system reports the window focused.
    if (!hostKeyboard.windowHasFocus() && hostKeyboard.take())
    {
        pendingKeyboardEntry = &control;
        return;
    }
    control.grabKeyboardFocus();
}

void QmSaturationPluginAudioProcessorEditor::takePendingKeyboardEntry()
{
    if (auto* entry = pendingKeyboardEntry.getComponent())
    {
        pendingKeyboardEntry = nullptr;
        if (!entry->hasKeyboardFocus(false))
            entry->grabKeyboardFocus();
    }
}

void QmSaturationPluginAudioProcessorEditor::parentHierarchyChanged()
{
    // Only a plug-in's window lives in a host's; the Standalone app keeps the framework's own focus handling.
    const auto type = audioProcessor.wrapperType;
    const bool inHostWindow =
        type != juce::AudioProcessor::wrapperType_Standalone && type != juce::AudioProcessor::wrapperType_Undefined;
    auto* peer = inHostWindow ? getPeer() : nullptr;
    hostKeyboard.attach(peer);

    // With nothing focused, keys go to the window's top component, the format wrapper around the editor.
    auto* top = peer != nullptr && &peer->getComponent() != this ? &peer->getComponent() : nullptr;
    if (top == keysHeardFrom.getComponent())
        return;
    if (keysHeardFrom != nullptr)
        keysHeardFrom->removeKeyListener(&unfocusedKeys);
    keysHeardFrom = top;
    if (top != nullptr)
        top->addKeyListener(&unfocusedKeys);
}

bool QmSaturationPluginAudioProcessorEditor::UnfocusedKeys::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // With a component focused, or a menu or dialog open, the key has passed the editor already.
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr ||
        juce::Component::getNumCurrentlyModalComponents() > 0)
        return false;
    return editor.keyPressed(key);
}

juce::Component* QmSaturationPluginAudioProcessorEditor::keyboardFocusedControl() const
{
    auto* focused = getCurrentlyFocusedComponent();
    const bool isControl = std::find(focusOrder.begin(), focusOrder.end(), focused) != focusOrder.end();
    return focused != nullptr && isControl ? focused : nullptr;
}

void QmSaturationPluginAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    const auto* control = keyboardFocusedControl();
    if (control == nullptr)
        return;
    const auto b = control->getBounds();
    const auto ring = layout::focusRingAround({b.getX(), b.getY(), b.getWidth(), b.getHeight()}, currentScale);
    // A light line on a dark one, in the skin's border grey and the display's glow, so that it shows on the metal
    // panel and on the dark displays alike.
    const auto area = toBounds(ring.bounds).toFloat();
    g.setColour(juce::Colour(zundrel::skinBorderColour).withAlpha(focusRingAlpha));
    g.drawRoundedRectangle(area.reduced(ring.lineThickness), ring.cornerSize, 2.0f * ring.lineThickness);
    g.setColour(juce::Colours::lightgoldenrodyellow.withAlpha(focusRingAlpha));
    g.drawRoundedRectangle(area.reduced(ring.lineThickness / 2.0f), ring.cornerSize, ring.lineThickness);
}

void QmSaturationPluginAudioProcessorEditor::focusGained(FocusChangeType)
{
    takePendingKeyboardEntry();
}

void QmSaturationPluginAudioProcessorEditor::focusOfChildComponentChanged(FocusChangeType)
{
    takePendingKeyboardEntry();
    repaint();
}

bool QmSaturationPluginAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    if (focusOrder.empty() || key.getModifiers().withoutFlags(juce::ModifierKeys::shiftModifier).isAnyModifierKeyDown())
        return false;
    const bool controlFocused = keyboardFocusedControl() != nullptr;

    // Escape ends keyboard use: the ring goes, and in a host's window the keys go back to the host.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !key.getModifiers().isShiftDown() && controlFocused)
    {
        grabKeyboardFocus();
        settleKeyboard();
        return true;
    }

    // With no control focused, Tab enters the controls at the first and Shift-Tab at the last.
    if (key.getKeyCode() != juce::KeyPress::tabKey || controlFocused)
        return false;
    enterControlsFromKeyboard(*(key.getModifiers().isShiftDown() ? focusOrder.back() : focusOrder.front()));
    return true;
}

void QmSaturationPluginAudioProcessorEditor::mouseDown(const juce::MouseEvent&)
{
    pointerPressed = true;
    pendingKeyboardEntry = nullptr;
    // A click anywhere ends keyboard use: the ring goes, arrow keys no longer turn a knob, and in a host's window the
    // keys go back to the host.
    if (keyboardFocusedControl() != nullptr)
        grabKeyboardFocus();
    settleKeyboard();
}

void QmSaturationPluginAudioProcessorEditor::mouseUp(const juce::MouseEvent&)
{
    // A button's click runs before its listeners hear of the release.
    pointerPressed = false;
}

void QmSaturationPluginAudioProcessorEditor::timerCallback()
{
    settleKeyboard();

    if (resizePending)
    {
        resizeTheGUI(layout::scaleForGuiSize(audioProcessor.guiSize.load()));
        resizePending = false;
    }

    if (audioProcessor.presetNameChanged.exchange(false))
    {
        presetNameShown = audioProcessor.getPresetDisplayName();
        presetsMenuButton.setDescription(presetNameShown);
        repaint();
    }

    // The label keeps its opacity as a byte, so each tick lowers it by one step of 1/255; it only repaints when that
    // byte changes.
    const float opacity = zundrel::messages::fadedOpacity(currentValueLabel.getAlpha());
    currentValueLabel.setAlpha(opacity);
    if (opacity <= 0.0f)
        currentValueLabel.setText(" ", juce::dontSendNotification);

    volumeMeter.showLevels(audioProcessor.outputLevelLeft.load(), audioProcessor.outputLevelRight.load());
}
