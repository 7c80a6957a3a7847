// Probes of the server's ports: the address a port is bound on, whether someone holds a port and
// whether something accepts connections on it.
#include "core/Ports.h"

#include <arpa/inet.h>
#include <cerrno>

#include "core/DebugLog.h"
#include "core/OSLayer.h"
#include "core/WorkingSet.h"

// Tests a port by using it: VlmZymoIsPortBound tries to bind it and AreWeListening tries to
// connect to it, each on a socket of its own that is closed again. Both take their target from
// BindAddress, so a start record with kStartUseRecordHost set steers both to the same host.
// Without that flag, binding uses any address while connecting uses loopback. The port is cut to
// 16 bits, so control bits above the number drop out: 0x800008FD gives 2301.
sockaddr_in BindAddress(const WorkingSet* server, uint32_t port, bool loopbackDefault) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (server->StartRecord->Flags & kStartUseRecordHost)
        address.sin_addr.s_addr = OSInetAddr(server->StartRecord->IPAddress);
    else
        address.sin_addr.s_addr = htonl(loopbackDefault ? INADDR_LOOPBACK : INADDR_ANY);
    return address;
}

int VlmZymoIsPortBound(uint32_t port, WorkingSet* server) {
    int socket = OSSocket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return 0;
    sockaddr_in address = BindAddress(server, port, false);
    // A bind that fails for whatever cause counts as held, while a socket that could not be
    // created has already answered 0.
    bool bound = OSBind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    VlmZymoDebugCategoryOn(kDbgPort) && VlmZymoDebugPrint("%s[%d]: %s,port=%d\n", "VlmZymoIsPortBound", socket,
                                                          bound ? "yes" : "no", static_cast<int>(port));
    OSCloseSocket(socket);
    return bound ? 1 : 0;
}

int AreWeListening(uint32_t port, WorkingSet* server) {
    int socket = OSSocket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return 0;
    sockaddr_in address = BindAddress(server, port, true);
    int result = OSConnect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // errno is read at once, since the debug print and the close below may overwrite it.
    int error = result == 0 ? 0 : errno;
    if (result == 0)
        VlmZymoDebugCategoryOn(kDbgPort) && VlmZymoDebugPrint("%s[%d]: connected 127.0.0.1:%u %s", "AreWeListening",
                                                              socket, port, LocalTimeText().c_str());
    else
        VlmZymoDebugCategoryOn(kDbgPort) && VlmZymoDebugPrint("%s[%d]: error %d 127.0.0.1:%u %s", "AreWeListening",
                                                              socket, error, port, LocalTimeText().c_str());
    OSCloseSocket(socket);
    // A timeout or an address in use also counts as listening; other errors answer 0.
    return (result == 0 || OSIsTimeout(error) || OSIsAddressInUse(error)) ? 1 : 0;
}
