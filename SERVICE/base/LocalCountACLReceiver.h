// Counts the hosts with access that the host-access objects report into it,
// summed over every report.
#pragma once

#include <cstdint>

#include "model/node/access/HostAccessReceivers.h"

class LocalCountACLReceiver final : public HostAccessReceiver {
public:
    LocalCountACLReceiver() = default;
    ~LocalCountACLReceiver() = default;

    void ReceiveHostsWithAccess(HostIterator first, HostIterator last) override {
        for (; first != last; ++first) ++count_;
    }
    int32_t GetCount() const { return count_; }

private:
    int32_t count_ = 0;
};
