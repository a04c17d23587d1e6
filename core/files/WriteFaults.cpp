// The kill and full-disk faults a test plants in core's writes, counted down byte by byte.
#include "core/files/WriteFaults.h"

#include <algorithm>
#include <csignal>

namespace faults {

namespace {

int64_t killBudget = -1;
int64_t failBudget = -1;

} // namespace

void KillAfterBytes(int64_t bytes) {
    killBudget = bytes;
}

void FailAfterBytes(int64_t bytes) {
    failBudget = bytes;
}

bool Armed() {
    return killBudget >= 0 || failBudget >= 0;
}

int64_t WritableBytes(int64_t wanted) {
    if (failBudget >= 0) {
        const int64_t n = std::min(wanted, failBudget);
        failBudget -= n;
        return n; // none: the write fails as on a full disk
    }
    if (killBudget < 0)
        return wanted;
    if (killBudget == 0)
        ::raise(SIGKILL);
    const int64_t n = std::min(wanted, killBudget);
    killBudget -= n;
    return n;
}

} // namespace faults
