// The service of the selective-storage-presentation pages: which host
// adapters may see a logical drive of a shared controller, their connection
// names and host modes, and whether presentation is enabled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Focussable.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/node/access/HostAccessReceivers.h"
#include "model/devices/PathContext.h"

class QLogicalDrive;
class QScsiController;

namespace Service {

class JErrorReceiver;

// Two foci: the logical drive of the path, and a host adapter named by the
// text of its world-wide name.
class FocussableSspService : public Focussable, public HostAccessReceiver, public HostAccessCapabilityReceiver {
public:
    explicit FocussableSspService(std::unique_ptr<ContextCapsule> path);
    FocussableSspService(const FocussableSspService&) = delete;
    FocussableSspService& operator=(const FocussableSspService&) = delete;
    ~FocussableSspService() override;

    bool IsValid() const override;
    // A text that parses as a focus key and names a level moves the drive
    // focus; any other text is a host-adapter focus.
    void SetFocus(const std::string& focusKey) override;
    // The first host-adapter focus set.
    std::string GetFocusKey() override;

    void ReceiveHostsWithAccess(HostAccessReceiver::HostIterator first, HostAccessReceiver::HostIterator last) override;
    void ReceiveAccessControlEnabled(bool enabled) override;
    void ReceiveMaximumNameLength(int characters) override;
    void ReceiveHostAdapters(HostAccessCapabilityReceiver::HostIterator first,
                             HostAccessCapabilityReceiver::HostIterator last) override;

    // Values; with no logical drive in the path each answers the empty value
    // of its kind, except the focus key and the controller-wide values: the
    // drive choices, and the state and removed access of the second
    // generation.
    std::int32_t GetSspState();
    std::int32_t HasAccess();
    std::int32_t GetLocation();
    std::int32_t GetStatus();
    std::int32_t HasRemovedAccess();
    std::int32_t HasSspSupport();
    std::int32_t HasSspV1();
    std::int32_t HasSspV2();
    std::int32_t HasHostModeSupport();
    std::int32_t IsDefaultHostModePossible();
    std::vector<std::string> GetAdapterIds();
    std::vector<std::string> GetAdapterIdsWithAccess();
    std::vector<std::string> GetSspDriveChoices();
    std::vector<std::string> GetPossibleHostModes();
    std::string GetFocus();
    std::string GetConnectionName();
    std::string GetMaxConnectionNameLength();
    std::string GetCurrentHostMode();

    // Commands; none reports an error.
    void RemoveConnectionName(JErrorReceiver& receiver);
    void SetSspState(const Option::EnChoice& state, JErrorReceiver& receiver);
    void GrantAccessTo(const std::vector<std::string>& hosts, JErrorReceiver& receiver);
    void AddAccessFor(const std::string& host, JErrorReceiver& receiver);
    void RemoveAccessFor(const std::string& host, JErrorReceiver& receiver);
    void SetAdapterFocus(const std::string& host, JErrorReceiver& receiver);
    void SetDriveFocus(const std::string& focusKey, JErrorReceiver& receiver);
    void SetConnectionName(const std::string& name, JErrorReceiver& receiver);
    void SetHostMode(const std::string& hostMode, JErrorReceiver& receiver);

    const GetServiceMethodTables<FocussableSspService>& GetMethodTables() const;
    const SetServiceMethodTables<FocussableSspService>& SetMethodTables() const;

private:
    QScsiController* Controller() const;
    QLogicalDrive* Drive() const;
    // A host-access object of the path's drive after it reported into the
    // service; null when the path names no drive.
    std::unique_ptr<LogicalDriveHostAccess> Refresh();
    // The read a drive focus move left for later, before anything that uses it.
    void CatchUp();
    // The record of the set whose name text is the text; null when none.
    static const HostAdapterAccessRecord* FindAdapter(const HostAdapterAccessSet& set, const std::string& text);
    bool IsSsp1Usable() const;
    bool IsSsp2Usable() const;
    std::vector<QLogicalDrive*> SspDrives() const;
    void MoveDriveFocus(const std::string& focusKey);

    CSignature marker_;
    std::unique_ptr<ContextCapsule> path_;
    HostAdapterAccessSet withAccess_;
    HostAdapterAccessSet known_;
    std::int32_t maxNameLength_ = 0;
    std::int32_t sspState_;
    std::string hostFocus_;
    bool refreshPending_ = false;
    std::string firstHostFocus_;
};

}  // namespace Service
