// Enumeration of the devices the command library sees: local controllers
// (EISA, then PCI) and the remote devices behind one host controller, each
// matched against the engine's device-match records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "commands/DeviceMatchRecord.h"
#include "commands/QSignature.h"
#include "nexa/NexaCallTable.h"

// The main program's own copy of a device context: a blank one made from a
// call table, and copies that take and give back the library's references
// through its clone and delete hooks.
class OwnedControllerContext {
public:
    explicit OwnedControllerContext(const NexaSlotFunction* table);
    OwnedControllerContext(const OwnedControllerContext& other);
    OwnedControllerContext& operator=(const OwnedControllerContext& other);
    ~OwnedControllerContext();

    ControllerContext& Get() { return record_; }
    const ControllerContext& Get() const { return record_; }

private:
    const NexaSlotFunction* Table() const { return static_cast<const NexaSlotFunction*>(record_.pCallTable); }
    void ClonePointers();
    void ReleasePointers();

    ControllerContext record_;
};

// A found device: its controller handle (0: nothing usable) and the setup
// object of the record it matched.
class NexaFoundDevice {
public:
    NexaFoundDevice(uint16_t handle, NexaDeviceSetup* setup) : handle_(handle), setup_(setup) {}
    uint16_t GetHandle() const { return handle_; }
    NexaDeviceSetup* GetSetup() const { return setup_; }
    // Has the setup object build the model object for this device.
    void Setup() const {
        if (setup_) setup_->Setup(handle_);
    }

private:
    uint16_t handle_;
    NexaDeviceSetup* setup_;
};

// Asks the library for one candidate after the other of one kind of device.
class NexaDeviceXtor {
public:
    NexaDeviceXtor(const NexaSlotFunction* table, uint16_t host, const DeviceMatchRecord* records, uint8_t count)
        : host_(host), records_(records), count_(count), table_(table) {}
    virtual ~NexaDeviceXtor() = default;
    // The next matching device into `context`, with the index of its record.
    virtual bool Next(OwnedControllerContext& context, uint8_t& record) = 0;
    virtual std::unique_ptr<NexaDeviceXtor> Clone() const = 0;

protected:
    template <class Fn>
    Fn Slot(NexaSlot slot) const {
        return table_ && table_[slot] ? reinterpret_cast<Fn>(table_[slot]) : nullptr;
    }
    void Blank(OwnedControllerContext& context) const { context = OwnedControllerContext(table_); }
    void Setup(OwnedControllerContext& context, int kind) const;

    uint16_t host_;
    const DeviceMatchRecord* records_;
    uint8_t count_;
    const NexaSlotFunction* table_;
};

class NexaNullDeviceXtor : public NexaDeviceXtor {
public:
    NexaNullDeviceXtor() : NexaDeviceXtor(nullptr, 0, nullptr, 0) {}
    bool Next(OwnedControllerContext&, uint8_t&) override { return false; }
    std::unique_ptr<NexaDeviceXtor> Clone() const override { return std::make_unique<NexaNullDeviceXtor>(*this); }
};

class NexaEisaDeviceXtor : public NexaDeviceXtor {
public:
    using NexaDeviceXtor::NexaDeviceXtor;
    bool Next(OwnedControllerContext& context, uint8_t& record) override;
    std::unique_ptr<NexaDeviceXtor> Clone() const override { return std::make_unique<NexaEisaDeviceXtor>(*this); }

private:
    uint32_t slot_ = 0;
};

class NexaPciDeviceXtor : public NexaDeviceXtor {
public:
    using NexaDeviceXtor::NexaDeviceXtor;
    bool Next(OwnedControllerContext& context, uint8_t& record) override;
    std::unique_ptr<NexaDeviceXtor> Clone() const override { return std::make_unique<NexaPciDeviceXtor>(*this); }
    // Whether a record stands for the PCI controller in the context.
    static bool Matches(const DeviceMatchRecord& record, const ControllerContext& context);

private:
    uint8_t record_ = 0;
    uint8_t pci_ = 0;
};

class NexaFcDeviceXtor : public NexaDeviceXtor {
public:
    NexaFcDeviceXtor(const NexaSlotFunction* table, uint16_t host, const DeviceMatchRecord* records, uint8_t count,
                     uint16_t hostController)
        : NexaDeviceXtor(table, host, records, count), hostController_(hostController) {}
    bool Next(OwnedControllerContext& context, uint8_t& record) override;
    std::unique_ptr<NexaDeviceXtor> Clone() const override { return std::make_unique<NexaFcDeviceXtor>(*this); }
    // Whether a record stands for the remote device in the context.
    static bool Matches(const DeviceMatchRecord& record, const ControllerContext& context);

private:
    unsigned target_ = 0;
    uint16_t hostController_;
    bool more_ = true;
};

using DeviceMatchRecords = std::shared_ptr<const std::vector<DeviceMatchRecord>>;

// Walks matching devices; at its end once an extraction fails.
class NexaDeviceIterator {
public:
    virtual ~NexaDeviceIterator() = default;
    virtual bool AtEnd() const { return current_ == nullptr; }

    // Iterators compare equal only when both are at their end.
    bool operator==(const NexaDeviceIterator& other) const { return AtEnd() && other.AtEnd(); }
    bool operator!=(const NexaDeviceIterator& other) const { return !(*this == other); }
    // Registers the found device (on first use) and yields its handle and setup object.
    NexaFoundDevice operator*();
    void Advance();

    const ControllerContext* GetContext() const { return current_ ? &current_->Get() : nullptr; }

protected:
    NexaDeviceIterator() = default;
    NexaDeviceIterator(const NexaSlotFunction* table, uint16_t host, const DeviceMatchRecord* first,
                       const DeviceMatchRecord* end);
    NexaDeviceIterator(const NexaDeviceIterator& other);
    NexaDeviceIterator& operator=(const NexaDeviceIterator& other);

    virtual bool Extract(OwnedControllerContext& context, uint8_t& record) = 0;

    const DeviceMatchRecord* Records() const { return records_ ? records_->data() : nullptr; }
    uint8_t RecordCount() const { return recordCount_; }
    const NexaSlotFunction* Table() const { return table_; }
    uint16_t Host() const { return host_; }

private:
    uint16_t host_ = 0;
    uint8_t recordCount_ = 0;
    DeviceMatchRecords records_;
    const NexaSlotFunction* table_ = nullptr;
    std::unique_ptr<OwnedControllerContext> current_;
    uint8_t matched_ = 0;
};

class NexaLocalDeviceIterator : public NexaDeviceIterator {
public:
    NexaLocalDeviceIterator();  // the end
    NexaLocalDeviceIterator(const NexaSlotFunction* table, uint16_t host, const DeviceMatchRecord* first,
                            const DeviceMatchRecord* end);
    NexaLocalDeviceIterator(const NexaLocalDeviceIterator& other);
    NexaLocalDeviceIterator& operator=(const NexaLocalDeviceIterator& other);

protected:
    bool Extract(OwnedControllerContext& context, uint8_t& record) override;

private:
    bool pciPhase_ = false;
    std::unique_ptr<NexaDeviceXtor> xtor_;
};

class NexaRemoteDeviceIterator : public NexaDeviceIterator {
public:
    NexaRemoteDeviceIterator();  // the end
    NexaRemoteDeviceIterator(const NexaSlotFunction* table, uint16_t host, uint16_t hostController,
                             const DeviceMatchRecord* first, const DeviceMatchRecord* end);
    NexaRemoteDeviceIterator(const NexaRemoteDeviceIterator& other);
    NexaRemoteDeviceIterator& operator=(const NexaRemoteDeviceIterator& other);
    bool HasHostController() const { return hostController_ != 0; }

protected:
    // Derived iterators take their first device themselves, with their own rule.
    NexaRemoteDeviceIterator(const NexaSlotFunction* table, uint16_t host, uint16_t hostController,
                             const DeviceMatchRecord* first, const DeviceMatchRecord* end, bool advance);
    bool Extract(OwnedControllerContext& context, uint8_t& record) override;
    NexaDeviceXtor& Xtor() { return *xtor_; }

private:
    std::unique_ptr<NexaDeviceXtor> xtor_;
    uint16_t hostController_ = 0;
};

// Passes over devices the library has registered already.
class NexaRemoteNewDeviceIterator : public NexaRemoteDeviceIterator {
public:
    NexaRemoteNewDeviceIterator() = default;
    NexaRemoteNewDeviceIterator(const NexaSlotFunction* table, uint16_t host, uint16_t hostController,
                                const DeviceMatchRecord* first, const DeviceMatchRecord* end);

protected:
    NexaRemoteNewDeviceIterator(const NexaSlotFunction* table, uint16_t host, uint16_t hostController,
                                const DeviceMatchRecord* first, const DeviceMatchRecord* end, bool advance)
        : NexaRemoteDeviceIterator(table, host, hostController, first, end, advance) {}
    bool Extract(OwnedControllerContext& context, uint8_t& record) override;
    virtual bool Wanted(OwnedControllerContext& context);
};

// Also stops on a registered device that has logged in again, which the
// library is first told to drop.
class NexaRemoteNewAndReloggedDeviceIterator : public NexaRemoteNewDeviceIterator {
public:
    NexaRemoteNewAndReloggedDeviceIterator() = default;
    NexaRemoteNewAndReloggedDeviceIterator(const NexaSlotFunction* table, uint16_t host, uint16_t hostController,
                                           const DeviceMatchRecord* first, const DeviceMatchRecord* end);

protected:
    bool Wanted(OwnedControllerContext& context) override;
};

// Makes the iterators of one host context.
class NexaDeviceSource {
public:
    NexaDeviceSource(const NexaSlotFunction* table, uint16_t host) : table_(table), host_(host) {}

    NexaLocalDeviceIterator Local(const DeviceMatchRecord* first, const DeviceMatchRecord* end) const {
        return NexaLocalDeviceIterator(table_, host_, first, end);
    }
    static NexaLocalDeviceIterator LocalEnd() { return NexaLocalDeviceIterator(); }
    NexaRemoteDeviceIterator Remote(uint16_t controller, const DeviceMatchRecord* first,
                                    const DeviceMatchRecord* end) const {
        return NexaRemoteDeviceIterator(table_, host_, controller, first, end);
    }
    static NexaRemoteDeviceIterator RemoteEnd() { return NexaRemoteDeviceIterator(); }
    NexaRemoteNewDeviceIterator RemoteNew(uint16_t controller, const DeviceMatchRecord* first,
                                          const DeviceMatchRecord* end) const {
        return NexaRemoteNewDeviceIterator(table_, host_, controller, first, end);
    }
    NexaRemoteNewAndReloggedDeviceIterator RemoteNewAndRelogged(uint16_t controller, const DeviceMatchRecord* first,
                                                                const DeviceMatchRecord* end) const {
        return NexaRemoteNewAndReloggedDeviceIterator(table_, host_, controller, first, end);
    }

private:
    const NexaSlotFunction* table_;
    uint16_t host_;
};

// Walks the library's inactive devices (slots 64 and 65, stubs in this library).
class QInactiveDevicesIterator : public CSignature {
public:
    explicit QInactiveDevicesIterator(const NexaSlotFunction* table);
    virtual ~QInactiveDevicesIterator() = default;
    virtual bool IsValid() const { return CSignature::IsValid() && current_ && blank_ && table_; }
    bool IsDone() const { return done_; }
    void Advance();

private:
    bool done_ = false;
    std::unique_ptr<OwnedControllerContext> current_;
    std::unique_ptr<OwnedControllerContext> blank_;
    const NexaSlotFunction* table_;
};
