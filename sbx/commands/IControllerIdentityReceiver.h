// The callback through which the controller model reports the texts that
// identify one controller (where it sits and what else names it).
#pragma once

#include <string>

class IControllerIdentityReceiver {
public:
    IControllerIdentityReceiver() = default;
    IControllerIdentityReceiver(const IControllerIdentityReceiver&) = default;
    IControllerIdentityReceiver& operator=(const IControllerIdentityReceiver&) { return *this; }

    // The slot number, or an empty text when the controller has none.
    virtual void ReceiveSlotNumber(const std::string& slot) = 0;
    // The three parts of the PCI location, or three empty texts.
    virtual void ReceivePciLocation(const std::string& first, const std::string& second,
                                    const std::string& third) = 0;
    virtual void ReceiveOther(const std::string& text) = 0;
    virtual void ReceiveIdentityText(const std::string&) {}
    virtual ~IControllerIdentityReceiver() = default;
    virtual bool IsValid() const { return true; }
};
