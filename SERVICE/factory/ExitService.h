// The command with which a client ends its session: it touches the exit
// marker file, the same way the image store's session end does.
#pragma once

#include <memory>

#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

namespace Service {

class ExitService {
public:
    // The context is released at once.
    explicit ExitService(std::unique_ptr<ContextCapsule> context);
    ExitService(const ExitService&) = delete;
    ExitService& operator=(const ExitService&) = delete;

    bool IsValid() const { return marker_.IsValid(); }

    // "EXIT_CLIENT_SESSION": reports nothing, whatever happens to the file.
    void ExitClientSession(JErrorReceiver& receiver);

    const SetServiceMethodTables<ExitService>& SetMethodTables() const;

private:
    CSignature marker_;
};

}  // namespace Service
