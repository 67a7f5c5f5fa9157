// How often the file layer makes one kind of call, counted through its fault seam while the counter lives.
#pragma once

#include "files/faults.h"

namespace testsupport {

class CallCount {
public:
    explicit CallCount(files::FileCall call) : call_(call) { arm(); }
    ~CallCount() { files::faults::clear(); }
    CallCount(const CallCount&) = delete;
    CallCount& operator=(const CallCount&) = delete;

    int count() const { return count_; }

private:
    // The seam runs an action once; each run asks for the next.
    void arm() {
        files::faults::beforeCall(call_, [this] {
            ++count_;
            arm();
        });
    }

    files::FileCall call_;
    int count_ = 0;
};

}  // namespace testsupport
