// Plans the changes to an existing logical drive that leave its layout
// alone: its array-accelerator setting and its host access.
#pragma once

class ContextCapsule;
class QError;

inline constexpr int kFaultLogicalDriveRebuilding = 1090;  // 776 or 778
inline constexpr int kFaultLogicalDriveExpanding = 1089;   // 775 or 777

class ModifyLogicalDriveAspect {
public:
    // With the context's controller active, refuses the first of: a failed
    // physical drive of the array (299), a failed or misconnected drive
    // (271), a drive rebuilding or queued for it (1090), a drive expanding
    // or queued for it (1089). A context without its array and drive is
    // refused with 299.
    static bool CanModify(const ContextCapsule& context, QError& error);
};
