/*
 * Implements the popup-menu and dialog looks and two layout helpers. tileTops places the
 * background tiles for both looks: the menu steps two rows short of the tile's height, and the
 * dialog steps by the full height and stretches each tile to its width. Each draw call reads the
 * font, tile, scale and title that the setters last stored.
 */
#include "editor/MenuAndDialogLookAndFeels.h"

#include <algorithm>

namespace zundrel
{

std::vector<int> tileTops(int height, int step)
{
    std::vector<int> tops;

    // A step of zero would divide by zero below.
    if (step < 1)
        return tops;

    // One tile more than fit whole, so that the last one reaches below the bottom edge.
    for (int i = 0; i <= std::max(0, height) / step; ++i)
        tops.push_back(i * step);

    return tops;
}

juce::Rectangle<float> dialogMessageArea(juce::Rectangle<int> textArea, int titleHeight, float layoutWidth) noexcept
{
    // Text area (10, 40, 300, 200), title 28 and layout width 260 give height 200 − 56 = 144, x =
    // 10 + 20 = 30 and y = 68 − 28.8 = 39.2. A layout wider than the area overhangs it equally on
    // both sides.
    const auto height = static_cast<float>(std::max(0, textArea.getHeight() - 2 * titleHeight));
    const auto x = static_cast<float>(textArea.getX()) +
                   (static_cast<float>(std::max(0, textArea.getWidth())) - layoutWidth) / 2.0f;
    const auto y = static_cast<float>(textArea.getY() + titleHeight) - 0.2f * height;

    return {x, y, layoutWidth, height};
}

} // namespace zundrel

vexoCustomPopupMenu::vexoCustomPopupMenu(juce::Font menuFontToUse) : menuFont(std::move(menuFontToUse)) {}

void vexoCustomPopupMenu::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // Menu tiles keep their own width; with no valid tile only the border is drawn.
    if (backgroundTile.isValid())
        for (const auto top : zundrel::tileTops(height, zundrel::popupMenuTileStep(backgroundTile.getHeight())))
            g.drawImageAt(backgroundTile, 0, top);

    g.setColour(juce::Colour(zundrel::skinBorderColour));
    // Drawn after the tiles and inside the bounds, so it covers their outer two pixels.
    g.drawRect(0, 0, width, height, zundrel::skinBorderThickness);
}

void vexoCustomPopupMenu::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour*)
{
    const juce::Colour textColour(zundrel::skinTextColour);
    LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                      shortcutKeyText, icon, &textColour);
}

juce::Font vexoCustomPopupMenu::getPopupMenuFont()
{
    return menuFont;
}

juce::Component* vexoCustomPopupMenu::getParentComponentForMenuOptions(const juce::PopupMenu::Options& options)
{
    // The search starts at the target's parent, and the nearest enclosing AudioProcessorEditor
    // wins.
    if (auto* parent = options.getParentComponent())
        return parent;

    if (auto* target = options.getTargetComponent())
        for (auto* c = target->getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (dynamic_cast<juce::AudioProcessorEditor*>(c) != nullptr)
                return c;

    return nullptr;
}

vexoCustomDialogBox::vexoCustomDialogBox(juce::Font dialogFontToUse) : dialogFont(std::move(dialogFontToUse)) {}

juce::Font vexoCustomDialogBox::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // At scale 0.5 a 14-pixel button gets text 11.2 high; at 1.0 a 28-pixel one gets 16.8.
    return dialogFont.withHeight(zundrel::dialogButtonTextHeight(scale, buttonHeight));
}

void vexoCustomDialogBox::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour(juce::Colour(zundrel::skinTextColour));
    g.setFont(getTextButtonFont(button, button.getHeight()));
    // The text colour ignores the highlighted and down flags, and the text may end in an ellipsis.
    g.drawText(button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred, true);
}

void vexoCustomDialogBox::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto width = alert.getWidth();
    const auto height = alert.getHeight();

    // Full-height steps make the stretched tiles abut without overlap.
    if (backgroundTile.isValid())
        for (const auto top : zundrel::tileTops(height, backgroundTile.getHeight()))
            g.drawImage(backgroundTile, 0, top, width, backgroundTile.getHeight(), 0, 0, backgroundTile.getWidth(),
                        backgroundTile.getHeight());

    g.setColour(juce::Colour(zundrel::skinBorderColour));
    g.drawRect(0, 0, width, height, zundrel::skinBorderThickness);

    // A font 19 high gives a band 28 high.
    const auto titleHeight = zundrel::dialogTitleHeight(dialogFont.getHeight());
    g.setColour(juce::Colour(zundrel::skinTextColour));
    g.setFont(dialogFont);
    // The stored title, not the alert window's own.
    g.drawText(title, 0, 0, width, titleHeight, juce::Justification::centred, true);

    textLayout.draw(g, zundrel::dialogMessageArea(textArea, titleHeight, textLayout.getWidth()));
}

int vexoCustomDialogBox::getAlertWindowButtonHeight()
{
    return zundrel::dialogButtonHeight(scale);
}

juce::Font vexoCustomDialogBox::getAlertWindowTitleFont()
{
    // Title, message and general text all share the one dialog font.
    return dialogFont;
}

juce::Font vexoCustomDialogBox::getAlertWindowMessageFont()
{
    return dialogFont;
}

juce::Font vexoCustomDialogBox::getAlertWindowFont()
{
    return dialogFont;
}
