// The clock of time played on a game. It counts only while the game window
// is active and the player is at it: each action keeps it running for two
// more minutes, so someone who walks away from an open game is not charged
// for the hours it sat there, while someone studying the pieces is.
//
// Pure logic: the caller passes the time (seconds on a clock that never
// goes back, such as a monotonic timer) with every call, so the clock needs
// no timer of its own and tests replay any sequence of events.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

// Seconds without an action after which the clock stops.
inline constexpr double PLAY_IDLE_SECONDS = 120;

class TPlayClock {
  public:
    // The player did something in the game: a click, a drag, a key.
    // Ignored while the window is not active.
    void Activity(double nowSeconds);
    // The game window became active (true), or was deactivated or minimised
    // (false). Coming back counts as an action: the player brought the
    // window to the front and is looking at the game again.
    void SetActive(bool active, double nowSeconds);
    // Whole seconds played until nowSeconds.
    int64_t Seconds(double nowSeconds) const;
    // Starts over from seconds already played (a loaded game's, or 0); the
    // clock waits for the next action. Whether the window is active stays.
    void Reset(int64_t seconds);

  private:
    double Later(double nowSeconds) const;
    double Running(double now) const;

    double played_ = 0; // the runs that have ended
    double since_ = 0;  // start of the current run
    double until_ = 0;  // when it ends unless another action comes
    // The latest time passed in: a clock that steps back counts nothing.
    double latest_ = std::numeric_limits<double>::lowest();
    bool running_ = false;
    bool active_ = true;
};

// Seconds played as the player reads them: "12:04" below an hour (minutes
// and seconds), "1:05:09" from an hour on. Negative counts read as "0:00".
std::string FormatPlayTime(int64_t seconds);
