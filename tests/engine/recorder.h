// A host for engine tests that hands everything to the headless host but
// keeps video memory as it was at every wait and at every present, so the
// steps of an effect or the screen under a pop-up can be looked at.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "host.h"

namespace testing_support {

using screenshot = std::array<unsigned char, 4000>;

class recorder : public con::relay {
public:
    std::vector<int64_t> sleeps;         // every wait, microseconds
    std::vector<screenshot> steps;       // video memory at every wait
    std::vector<bool> shownbeforewait;   // the terminal showed that memory
    std::vector<screenshot> presented;   // every present
    bool keep = true;                    // off: count the waits only

    void present(const con::frame &f) override {
        memcpy(last.data(), f.cells, last.size());
        haslast = true;
        if (keep) presented.push_back(last);
        inner->present(f);
    }
    void sleep(int64_t us) override {
        sleeps.push_back(us);
        if (keep) {
            screenshot now;
            memcpy(now.data(), con::snapshot().cells, now.size());
            shownbeforewait.push_back(haslast && now == last);
            steps.push_back(now);
        }
        inner->sleep(us);
    }

private:
    screenshot last{};
    bool haslast = false;
};

} // namespace testing_support
