#pragma once

// The skin of every popup menu and dialog box: a textured tile repeated down the background, a dark 2-pixel border
// and light text in the display typeface. Callers set the font, the tile (and for a dialog its scale and title)
// before every menu or dialog they show.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace zundrel
{

// The skin's two fixed colours.
inline constexpr juce::uint32 skinBorderColour = 0xFF323232;
inline constexpr juce::uint32 skinTextColour = 0xB2FFFFFF;
inline constexpr int skinBorderThickness = 2;

// Where the background tiles go, top edges from y = 0 down: every step pixels, as many as reach below height.
// A step below 1 places no tile.
std::vector<int> tileTops(int height, int step);

// The popup menu's tiles overlap by two rows.
constexpr int popupMenuTileStep(int tileHeight) noexcept
{
    return tileHeight - 2;
}

// A dialog's title band: its height is the dialog font's height × 1.5, truncated.
constexpr int dialogTitleHeight(float fontHeight) noexcept
{
    return static_cast<int>(fontHeight * 1.5f);
}

// A dialog's button height at a GUI scale: 28, 21 and 14 at 100, 75 and 50 %.
constexpr int dialogButtonHeight(float scale) noexcept
{
    return static_cast<int>(scale * 28.5f);
}

// A dialog button's text height: the button is mostly text at 50 %, where the font would otherwise be unreadable.
constexpr float dialogButtonTextHeight(float scale, int buttonHeight) noexcept
{
    return (scale == 0.5f ? 0.8f : 0.6f) * static_cast<float>(buttonHeight);
}

// The rectangle a dialog's message is drawn into: centred across the text area the alert window computed, below the
// title band, then raised by a fifth of its available height.
juce::Rectangle<float> dialogMessageArea(juce::Rectangle<int> textArea, int titleHeight, float layoutWidth) noexcept;

} // namespace zundrel

class vexoCustomPopupMenu : public juce::LookAndFeel_V4
{
public:
    explicit vexoCustomPopupMenu(juce::Font menuFontToUse);

    void setMenuFont(const juce::Font& font) { menuFont = font; }
    void setBackgroundTile(const juce::Image& tile) { backgroundTile = tile; }

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    // The options' parent if it still exists; else the plug-in editor that holds the options' target, so that a menu
    // opened from a control inside the editor opens inside it; else none (a top-level menu window).
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options&) override;

private:
    juce::Font menuFont;
    juce::Image backgroundTile;
};

class vexoCustomDialogBox : public juce::LookAndFeel_V4
{
public:
    explicit vexoCustomDialogBox(juce::Font dialogFontToUse);

    void setScale(float newScale) { scale = newScale; }
    void setDialogFont(const juce::Font& font) { dialogFont = font; }
    void setBackgroundTile(const juce::Image& tile) { backgroundTile = tile; }
    void setTitle(const juce::String& newTitle) { title = newTitle; }

    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    // Tiles, border, title and message; no icon, whatever the dialog's type.
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

private:
    float scale = 1.0f;
    juce::Font dialogFont;
    juce::Image backgroundTile;
    juce::String title{"Save Preset"};
};
