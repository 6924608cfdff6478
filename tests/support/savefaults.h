// A save that fails part-way, for the tests of everything that saves through
// TSaveFile.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/savefile.h"

// Lets the first `allowed` steps through and fails every step after them,
// as a disk that fills up stays full; a negative count never fails. Steps
// records each step asked about, so a test can first count the steps of a
// save that succeeds and then fail each of them in turn.
class TFailAfterSteps : public ISaveFaults {
  public:
    explicit TFailAfterSteps(int32_t allowed) : allowed_(allowed) {}

    bool Fail(TSaveStep step) override
    {
        Steps.push_back(step);
        if (allowed_ < 0 || static_cast<int64_t>(Steps.size()) <= allowed_)
            return false;
        if (FailedAt < 0)
            FailedAt = static_cast<int32_t>(Steps.size()) - 1;
        return true;
    }

    // The failed step, when there was one.
    bool FailedStep(TSaveStep& step) const
    {
        if (FailedAt < 0)
            return false;
        step = Steps[static_cast<size_t>(FailedAt)];
        return true;
    }

    std::vector<TSaveStep> Steps;
    int32_t FailedAt = -1; // index into Steps of the first failed step

  private:
    int32_t allowed_;
};
