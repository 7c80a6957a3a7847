// The process-wide application lock: the dialog engine, the current page and
// the pages' services belong to one holder at a time. A web request holds it
// while it runs the engine and sends its page (the page's variable callbacks
// run inside it on the same thread and do not take it again); a scripting
// run holds it for its length.
#pragma once

class ApplicationLock {
public:
    // Waits until no other holder has it.
    ApplicationLock();
    ~ApplicationLock();
    ApplicationLock(const ApplicationLock&) = delete;
    ApplicationLock& operator=(const ApplicationLock&) = delete;
};

// Told right after the lock is taken (true) and right before it is given
// back (false), on the holder's thread; tests record the holders with it.
using ApplicationLockHook = void (*)(bool taken);
// Installs the hook (null: none) and answers the previous one.
ApplicationLockHook SetApplicationLockHook(ApplicationLockHook hook);
