// A cut job whose messages reach the game's front end when the job ends, as
// the new-game flow shows them after a cut; tests that check what the
// player is told use it as a temporary: CutJigsaw(ShownCutJob(g)).
#pragma once

#include "app/game.h"

class ShownCutJob {
  public:
    explicit ShownCutJob(TGame& g) : g_(g), job_(CutJobOf(g, &messages_)) {}
    ~ShownCutJob() { ShowMessages(g_, messages_); }
    ShownCutJob(const ShownCutJob&) = delete;
    ShownCutJob& operator=(const ShownCutJob&) = delete;

    operator const TCutJob&() const { return job_; }

  private:
    TGame& g_;
    TMessages messages_;
    TCutJob job_;
};
