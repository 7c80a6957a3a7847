// The callback through which the controller model hands over the texts that
// identify one controller (slot, PCI location, further names) to whoever asks.
#pragma once

#include <string>

class IControllerIdentityReceiver {
public:
    IControllerIdentityReceiver() = default;
    IControllerIdentityReceiver(const IControllerIdentityReceiver&) {}
    IControllerIdentityReceiver& operator=(const IControllerIdentityReceiver&) { return *this; }

    // An empty text when the controller has no slot number.
    virtual void ReceiveSlotNumber(const std::string& slot) = 0;
    // Three empty texts when the controller has no PCI location.
    virtual void ReceivePciLocation(const std::string& first, const std::string& second, const std::string& third) = 0;
    virtual void ReceiveOther(const std::string& text) = 0;
    // Ignored unless a receiver wants the further identity texts.
    virtual void ReceiveIdentityText(const std::string& text);
    virtual ~IControllerIdentityReceiver();
    virtual bool IsValid() const;
};
