#include "ui/window_restore.h"

namespace pelorix {

RestoreStep NextRestoreStep(RestoreProgress& progress, const ShownFacts& facts) {
    const bool shown = facts.visible && facts.exposed && !facts.minimised;
    // Activation may be refused (focus stealing prevention): it is asked
    // for, and waited for a while, but a shown window is what counts.
    if (shown && (facts.active || progress.checks >= kRestoreReassertEvery))
        return RestoreStep::Done;
    ++progress.checks;
    if (progress.checks > kRestoreChecks)
        return RestoreStep::GiveUp;
    if (!shown && progress.checks % kRestoreReassertEvery == 0)
        return RestoreStep::Reassert;
    return RestoreStep::Wait;
}

}  // namespace pelorix
