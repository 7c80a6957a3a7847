// A non-owning handle on one controller node, around which the rules about
// the logical drives of the whole controller are grouped.
#pragma once

class QErrorList;
class QScsiController;

class ControllerPointer {
public:
    explicit ControllerPointer(QScsiController* controller);
    ~ControllerPointer();

    // Appends the controller-wide warnings; true when it appended any.
    bool CollectLogicalDriveWarnings(QErrorList& warnings);

private:
    QScsiController* controller_;
};
