// Access-control, host-mode and connection-name commands (codes 14, 16, 17,
// 24, 25 and 32). Every change quotes the key in force on the controller and
// installs the system's key; a refused key is retried once with the zero key.
#pragma once

#include <cstdint>

#include "commands/core/CommandClasses.h"
#include "commands/access/ManagementKey.h"

// The current key quoted to the controller; it starts as the system key.
class QManagementKeyHolder {
public:
    const ManagementKey& GetCurrentKey() const { return currentKey_; }
    void SetCurrentKey(const ManagementKey& key) { currentKey_ = key; }

private:
    ManagementKey currentKey_ = SystemManagementKey();
};

// The controller's generation as the last report stored it; the next manage
// call hands it back unchanged.
class QGenerationHolder {
public:
protected:
    uint32_t generation_ = 0;
};

class QCmdConnectionNameWWNMapping : public QFixedCommand<14, 2048> {
public:
    SBX_READ_OVERRIDE;
    // Sends the table with its empty rows dropped and the gaps closed.
    SBX_WRITE_OVERRIDE;
};

class QCmdSsp2Disable : public QFixedCommand<16, 3>, public QManagementKeyHolder {
public:
    QCmdSsp2Disable();
    SBX_WRITE_OVERRIDE;
};

class QCmdSsp2ACL : public QFixedCommand<17, 4460>, public QManagementKeyHolder, public QGenerationHolder {
public:
    static constexpr uint8_t kRowCapacity = 91;
    SBX_READ_OVERRIDE;
    SBX_WRITE_OVERRIDE;
    // Reports into `buffer` (the command's length); refreshes key and generation.
    int ReadACL(QBasicBuffer& buffer, QBusInterface& bus, unsigned short handle);
};

class QCmdReportHostModes : public QFixedCommand<24, 2197>, public QManagementKeyHolder, public QGenerationHolder {
public:
    static constexpr uint32_t kRowCapacity = 129;
    SBX_READ_OVERRIDE;
    int ReadHostModes(QBasicBuffer& buffer, QBusInterface& bus, unsigned short handle);
};

class QCmdHostAttributes : public QFixedCommand<25, 4322>, public QManagementKeyHolder, public QGenerationHolder {
public:
    static constexpr uint32_t kRowCapacity = 127;
    SBX_READ_OVERRIDE;
    SBX_WRITE_OVERRIDE;
    int ReadHostAttributes(QBasicBuffer& buffer, QBusInterface& bus, unsigned short handle);
};

// The access list of one logical drive, then its enable flag at 1089.
class QCmdACL : public QLogicalDriveCommand<32, 1090>, public QManagementKeyHolder {
public:
    static constexpr uint8_t kRowCapacity = 64;
    static constexpr int kFlagOffset = 1089;
    using QLogicalDriveCommand::QLogicalDriveCommand;
    SBX_READ_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};
