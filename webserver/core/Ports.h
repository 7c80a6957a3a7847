// Probes of the server's ports: the address a port is bound on, whether someone holds a port and
// whether something accepts connections on it.
#pragma once

#include <netinet/in.h>

#include <cstdint>

struct WorkingSet;

// The address to bind or reach the port on: the start record's address when it names one, else
// any address (or the loopback address with loopbackDefault).
sockaddr_in BindAddress(const WorkingSet* server, uint32_t port, bool loopbackDefault);
// Non-zero when the port cannot be bound (someone holds it).
int VlmZymoIsPortBound(uint32_t port, WorkingSet* server);
// 1 when something accepts connections on the port.
int AreWeListening(uint32_t port, WorkingSet* server);
