// What the controller images need of the commit step: re-reading a
// controller copy from the hardware and writing an edited copy to it.
#pragma once

class QScsiController;

namespace Images {

// Re-reads the copy's whole model from its controller.
void ReloadController(QScsiController& controller);

// Writes the edited copy against the baseline. The outcome is recorded in
// the copy's fault list: 290 when the copy is not valid, 268 when the
// controller did not take the changes.
void CommitController(QScsiController& edited, const QScsiController& baseline);

}  // namespace Images
