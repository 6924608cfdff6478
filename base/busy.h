// Marks a piece of work as running for as long as a scope lasts.
//
//     TBusyGuard busy(g.bBusy);
//     if (!busy)
//         return; // someone further up is already at it
//
// The guard that finds the flag clear sets it and clears it again when it
// goes; one that finds it already set leaves it alone both times and tests
// false. So nested commands may ignore the test and simply run inside the
// outer one's guard (the flag stays set until the outermost one ends),
// while timers and re-entered handlers check it and step aside.
#pragma once

class TBusyGuard {
  public:
    [[nodiscard]] explicit TBusyGuard(bool& flag) : flag_(flag), acquired_(!flag) { flag_ = true; }
    ~TBusyGuard()
    {
        if (acquired_)
            flag_ = false;
    }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

    // False when the flag was already set, that is, when this guard owns
    // nothing.
    bool Acquired() const { return acquired_; }
    explicit operator bool() const { return acquired_; }

  private:
    bool& flag_;
    const bool acquired_;
};
