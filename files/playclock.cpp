/*
 * Keeps the time played as two parts: played_ holds the runs that have ended, and an open run
 * counts from since_ up to the earlier of the current time and until_. Activity and SetActive pass
 * every time through Later and store it in latest_, so latest_ only grows and a time that steps
 * back is treated as the latest one.
 */
#include "files/playclock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double TPlayClock::Later(double nowSeconds) const
{
    return std::max(nowSeconds, latest_);
}

double TPlayClock::Running(double now) const
{
    if (!running_)
        return 0;
    // Example: since_ 10, until_ 130, now 500 gives min 130, so the run counts 120 seconds however
    // long the player has been away.
    return std::max(0.0, std::min(now, until_) - since_);
}

void TPlayClock::Activity(double nowSeconds)
{
    const double now = Later(nowSeconds);
    latest_ = now;
    if (!active_)
        return;
    // A run that lapsed is closed at its until_ before the new one opens, so the idle gap between
    // the two runs is never counted.
    if (!running_ || now > until_) {
        // The last run ended at its idle limit; a new one starts here.
        played_ += Running(now);
        running_ = true;
        since_ = now;
    }
    until_ = now + PLAY_IDLE_SECONDS;
}

void TPlayClock::SetActive(bool active, double nowSeconds)
{
    const double now = Later(nowSeconds);
    latest_ = now;
    // Repeated activations (a dialog closing, the window manager refocusing)
    // must not stretch the idle limit.
    if (active == active_)
        return;
    active_ = active;
    if (active) {
        running_ = true;
        since_ = now;
        until_ = now + PLAY_IDLE_SECONDS;
    } else {
        played_ += Running(now);
        running_ = false;
    }
}

int64_t TPlayClock::Seconds(double nowSeconds) const
{
    return static_cast<int64_t>(std::floor(played_ + Running(Later(nowSeconds))));
}

void TPlayClock::Reset(int64_t seconds)
{
    played_ = static_cast<double>(std::max<int64_t>(seconds, 0));
    running_ = false;
}

std::string FormatPlayTime(int64_t seconds)
{
    const int64_t s = std::max<int64_t>(seconds, 0);
    char text[32];
    if (s < 3600)
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(s / 60),
                      static_cast<int>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(s / 3600),
                      static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return text;
}
