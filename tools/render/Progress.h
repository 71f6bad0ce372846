#pragma once

#include <chrono>
#include <string>

// The progress bar on stderr: drawn only on a terminal, and only once a render has taken longer than a second, so
// short renders and redirected output stay silent.
namespace zundrel::render
{
inline constexpr double progressDelaySeconds = 1.0;

bool shouldShowProgress(bool stderrIsTerminal, double elapsedSeconds);

// "[#########...........]  45%  3.2 s" with a bar of the given width; the fraction is clamped to 0..1.
std::string formatProgressLine(double fraction, double elapsedSeconds, int barWidth);

class ProgressBar
{
public:
    ProgressBar();

    // Redraws the line in place when it is due; call as often as convenient.
    void update(double fraction);

    // Removes the line, so that messages that follow start on a clean line.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    bool terminal;
    bool drawn = false;
    Clock::time_point start;
    Clock::time_point lastDraw;
};
} // namespace zundrel::render
