// What a model object offers its owner to hand it a path context; the type
// argument names the kind of owner.
#pragma once

class ContextCapsule;

template <class Owner>
class ContextReceiver {
public:
    virtual ~ContextReceiver() = default;
    // Keeps what the object needs of the context (typically a clone).
    virtual void ReceiveContext(const ContextCapsule& context) = 0;

protected:
    ContextReceiver() = default;
    ContextReceiver(const ContextReceiver&) = default;
    ContextReceiver& operator=(const ContextReceiver&) = default;
};
