// Ordered release of the long-lived singletons: they are destroyed
// last-created first when the application ends, so one made while using
// another goes before it.
#pragma once

namespace Glue {

// Registers itself in the process-wide release list while it lives. Only
// objects made with new may derive from it: ReleaseAll deletes them.
class LIFOReleaseable {
public:
    LIFOReleaseable();
    LIFOReleaseable(const LIFOReleaseable&);
    LIFOReleaseable& operator=(const LIFOReleaseable&) { return *this; }
    virtual ~LIFOReleaseable();
};

class LIFOReleaser {
public:
    // Deletes the registered objects, newest first, until the list is empty;
    // an object registered afterwards waits for the next call.
    static void ReleaseAll();
};

}  // namespace Glue
