// Discovery: the process-wide engine that finds every array controller, host
// adapter, external controller and switch module the command library reaches,
// keeps one controller model per discovery number, and the stateless facade
// through which the rest of the system reaches it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "commands/binding/QBusInterface.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "glue/LIFORelease.h"
#include "engine/DeviceCreators.h"
#include "engine/DeviceWalk.h"
#include "model/keys/DKey.h"
#include "model/devices/PathContext.h"
#include "model/keys/QBigContainerOf.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/controller/RedundantController.h"
#include "model/devices/Switch.h"
#include "model/devices/SystemPropertySource.h"
#include "values/QHostContext.h"
#include "values/QSignature.h"

// What a caller iterates to learn which controllers exist: the focus names
// the controller's discovery number at its DISC level, the kind is its family
// type code.
class ControllerKey {
public:
    ControllerKey() = default;
    ControllerKey(const Glue::Focus& focus, int32_t kind) : focus_(focus), kind_(kind) {}
    ControllerKey(const ControllerKey&) = default;
    ControllerKey& operator=(const ControllerKey&) = default;

    Glue::Focus GetFocus() const { return focus_; }
    int32_t GetKind() const { return kind_; }
    // The kind is 0 exactly when the focus has no DISC level.
    bool IsValid() const { return marker_.IsValid() && (kind_ == 0) == !focus_.HasDiscovery(); }
    bool operator==(const ControllerKey& other) const { return kind_ == other.kind_ && focus_ == other.focus_; }
    bool operator!=(const ControllerKey& other) const { return !(*this == other); }

private:
    CSignature marker_;
    Glue::Focus focus_;
    int32_t kind_ = 0;
};

// The root of a context chain at the DISC level; it holds nothing.
class DiscoveryContext : public ContextCapsule {
public:
    DiscoveryContext() = default;
    DiscoveryContext(const DiscoveryContext&) = default;
    ~DiscoveryContext() override;
    std::unique_ptr<ContextCapsule> Clone() const override;
    bool IsValid() const override;
    void SendPath(PathReceiver&) const override {}
};

// An iterator over the controller values of the result map, in key order.
template <class MapIterator>
class MemberDataIteratorAdapter {
public:
    MemberDataIteratorAdapter() = default;
    explicit MemberDataIteratorAdapter(MapIterator at) : at_(at) {}
    auto& operator*() const { return at_->second; }
    auto* operator->() const { return &at_->second; }
    MemberDataIteratorAdapter& operator++() {
        ++at_;
        return *this;
    }
    bool operator==(const MemberDataIteratorAdapter& other) const { return at_ == other.at_; }
    bool operator!=(const MemberDataIteratorAdapter& other) const { return at_ != other.at_; }

private:
    MapIterator at_{};
};

using ControllerIterator = MemberDataIteratorAdapter<DiscoveredControllers::iterator>;

// The identity keys of the later paths to an external controller already
// found under a lower discovery number: the controller's name text is the
// world-wide-name text behind a Fibre Channel adapter, the serial text of
// the subsystem information behind a host-array controller, else empty (and
// never a duplicate).
class DuplicateCtrlrList {
public:
    DuplicateCtrlrList(ControllerIterator first, ControllerIterator end);
    virtual ~DuplicateCtrlrList();
    const std::vector<DKey>& GetKeys() const { return keys_; }

private:
    std::vector<DKey> keys_;
};

// Hands a switch module to the controller it belongs to.
class SwitchSource {
public:
    virtual ~SwitchSource();
    virtual void Attach(const Switch& aSwitch, SwitchSink& sink);
};

// Attaches each switch, in list order, to the first controller in range
// order it belongs to; a switch that belongs to none stays unattached.
class SwitchMatcher : public SwitchSource {
public:
    SwitchMatcher(ControllerIterator firstController, ControllerIterator endController,
                  SwitchList::const_iterator firstSwitch, SwitchList::const_iterator endSwitch);
    void Run();

private:
    ControllerIterator firstController_, endController_;
    SwitchList::const_iterator firstSwitch_, endSwitch_;
};

// What one redundancy extraction concerns: given the container of every
// result controller and a copy of it, the extractor pairs and sets aside.
class ExtractFunctor {
public:
    using Controllers = RedundantPairExtractor::Controllers;
    explicit ExtractFunctor(RedundantPairExtractor* extractor) : extractor_(extractor) {}
    virtual ~ExtractFunctor();
    virtual void Apply(Controllers& all, Controllers& copy) const = 0;

protected:
    RedundantPairExtractor* extractor_;  // not owned
};

class ExtractAll : public ExtractFunctor {
public:
    using ExtractFunctor::ExtractFunctor;
    void Apply(Controllers& all, Controllers& copy) const override;
};

class ExtractOne : public ExtractFunctor {
public:
    ExtractOne(RedundantPairExtractor* extractor, QScsiController* controller)
        : ExtractFunctor(extractor), controller_(controller) {}
    void Apply(Controllers& all, Controllers& copy) const override;

private:
    QScsiController* controller_;  // not owned
};

class ExtractTwo : public ExtractFunctor {
public:
    ExtractTwo(RedundantPairExtractor* extractor, QScsiController* first, QScsiController* second)
        : ExtractFunctor(extractor), first_(first), second_(second) {}
    void Apply(Controllers& all, Controllers& copy) const override;

private:
    QScsiController* first_;   // not owned
    QScsiController* second_;  // not owned
};

class DiscoveryEngineImpl : public Glue::LIFOReleaseable, public SystemPropertySource {
public:
    using DiscoveryPredicate = ::DiscoveryPredicate;
    using KeyIterator = std::vector<ControllerKey>::const_iterator;
    using ErrorIterator = std::vector<JError>::const_iterator;

    DiscoveryEngineImpl();
    DiscoveryEngineImpl(const DiscoveryEngineImpl&) = delete;
    DiscoveryEngineImpl& operator=(const DiscoveryEngineImpl&) = delete;
    ~DiscoveryEngineImpl() override;

    // SystemPropertySource.
    bool IsValid() const override;
    HostAdapterIterator HostAdaptersBegin() const override;
    HostAdapterIterator HostAdaptersEnd() const override;

    bool IsEngineValid() const { return marker_.IsValid(); }

    void Discover();
    KeyIterator ControllersBegin() const { return keys_.begin(); }
    KeyIterator ControllersEnd() const { return keys_.end(); }
    ErrorIterator ErrorsBegin() const { return errors_.begin(); }
    ErrorIterator ErrorsEnd() const { return errors_.end(); }

    std::unique_ptr<QScsiController> GetController(const Glue::Focus& focus) const;
    std::unique_ptr<QScsiController> FindController(const QScsiController& controller) const;
    bool HasRedundantPartner(QScsiController& controller) const;
    // Ask HasRedundantPartner first.
    QScsiController GetRedundantPartner(QScsiController& controller) const;
    void RefreshController(const QScsiController& controller);
    void RefreshControllerPair(const QScsiController& first, const QScsiController& second);

    const SwitchList& GetSwitches() const { return switches_; }
    const HostAdapterList& GetHostAdapters() const { return hostAdapters_; }
    const DiscoveredControllers& GetControllers() const { return controllers_; }

    // The module belongs to a fibre-attached controller on its fabric.
    static bool SwitchBelongsTo(const Switch& aSwitch, QScsiController& controller);
    // The names agree in their first 7 bytes and the high half of the 8th;
    // a name shorter than 8 bytes agrees with none.
    static bool SameFabricName(const WorldWideName& first, const WorldWideName& second);

private:
    void PruneUnavailable();
    void DiscoverLocalControllers();
    void DiscoverHostAdapters();
    void DiscoverRemoteDevices();
    void RemoveDuplicates();
    void ExtractRedundantControllers();
    // Runs the functor over the result and keeps what the extractor leaves.
    void KeepExtracted(const ExtractFunctor& functor);
    void AssociateSwitches();
    void RebuildKeyList();
    bool ContainsController(const QScsiController& controller) const;
    void ReplaceController(const QScsiController& controller);
    // The path context every built object is given: its system properties are this engine.
    OnePathContext ObjectContext();

    CSignature marker_;
    std::vector<ControllerKey> keys_;
    QHostContext hostContext_;
    QBusInterface bus_;
    DiscoveredControllers controllers_;
    HostAdapterList hostAdapters_;
    SwitchList switches_;
    RedundantPairExtractor extractor_;
    std::vector<JError> errors_;
};

// The stateless facade: every operation goes to the one engine.
class DiscoveryEngine {
public:
    // The single facade; the first call builds it, and with it the engine.
    static DiscoveryEngine& Instance(const ContextCapsule& context);
    static DiscoveryEngine& Instance();

    // Builds the engine when the process has none.
    DiscoveryEngine();

    bool IsValid() const;
    void Discover();
    DiscoveryEngineImpl::KeyIterator ControllersBegin() const;
    DiscoveryEngineImpl::KeyIterator ControllersEnd() const;
    DiscoveryEngineImpl::ErrorIterator ErrorsBegin() const;
    DiscoveryEngineImpl::ErrorIterator ErrorsEnd() const;
    // A new copy of the controller of the focus's discovery number; empty when none.
    std::unique_ptr<QScsiController> GetController(const Glue::Focus& focus) const;
    // A new copy of the first controller with the same key value; empty when none.
    std::unique_ptr<QScsiController> FindController(const QScsiController& controller) const;
    bool HasRedundantPartner(QScsiController& controller) const;
    QScsiController GetRedundantPartner(QScsiController& controller) const;
    void RefreshController(const QScsiController& controller);
    void RefreshControllerPair(const QScsiController& first, const QScsiController& second);

    // The engine itself, for what the facade does not forward.
    DiscoveryEngineImpl& Engine() const;
};
