/*
 * Draws a one-line bar on stderr, redrawn in place after a carriage return. update() draws at most
 * once per 100 ms after the first draw, and clear() erases the line only when something was drawn.
 */
#include "tools/render/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace zundrel::render
{
bool shouldShowProgress(bool stderrIsTerminal, double elapsedSeconds)
{
    return stderrIsTerminal && elapsedSeconds > progressDelaySeconds;
}

std::string formatProgressLine(double fraction, double elapsedSeconds, int barWidth)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // Flooring keeps the bar and percentage from looking finished early: 0.999 at width 40 fills
    // 39 cells and prints 99%.
    const int filled = static_cast<int>(std::floor(clamped * barWidth));
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]";
    char numbers[64];
    std::snprintf(numbers, sizeof(numbers), " %3d%%  %.1f s", static_cast<int>(std::floor(clamped * 100.0)),
                  elapsedSeconds);
    return line + numbers;
}

ProgressBar::ProgressBar() : terminal(isatty(STDERR_FILENO) == 1), start(Clock::now()), lastDraw(start) {}

void ProgressBar::update(double fraction)
{
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start).count();
    // The first draw comes as soon as the delay has passed; later ones wait 100 ms after the
    // previous one.
    if (!shouldShowProgress(terminal, elapsed) || (drawn && now - lastDraw < std::chrono::milliseconds(100)))
        return;
    std::fprintf(stderr, "\r%s", formatProgressLine(fraction, elapsed, 40).c_str());
    std::fflush(stderr);
    drawn = true;
    lastDraw = now;
}

void ProgressBar::clear()
{
    if (!drawn)
        return;
    // Carriage return, then the ANSI erase-to-end-of-line sequence, blanks the drawn line.
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn = false;
}
} // namespace zundrel::render
