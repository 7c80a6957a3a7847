// The configuration pass that every start and every reconfiguration of the server runs: the
// listening port, the access list, the agents of VLMZYMD.CFG, the scheduler and the TLS
// listener; and the import of the trusted certificates.
#include "http/ConfigurationPass.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "client/Discovery.h"
#include "config/AgentConfiguration.h"
#include "config/ExtensionRegistry.h"
#include "config/IniFiles.h"
#include "config/ServerOptions.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/UniqueName.h"
#include "core/WorkingSet.h"
#include "http/Listener.h"
#include "login/AccessList.h"
#include "sched/Scheduler.h"
#include "tls/TlsContexts.h"
#include "tls/TrustList.h"

namespace {

// Takes the server from its stored settings to a bound port with its agents loaded. A full pass
// reads the ini files and the configuration, queues copies of the configuration records, settles
// and binds the port, then walks the queue to reload agents; a bind-only pass goes straight to the
// port. A return code of 0 opens the last stages: agent settings, certificates, scheduler and TLS
// listener. One lock is held for the whole pass, and the working set lock is taken inside it for
// short steps.
int processConfigurationPasses = 0;

// Reads and writes under one hold of the lock, so no other holder can change the working set
// between the two.
void UpdateConfigurationFile(WorkingSet* server) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    VlmZymoReadConfiguration(server);
    VlmZymoWriteConfiguration(server);
}

// A wrong mark is enough on its own; with the right mark only versions 1.21 and 1.31 count, so
// 1.22 gives false.
bool ReadByOldServer(const ZYMORecord* record) {
    return record->Mark != kZymoRecordMark ||
           (record->MajorVersion == 1 && (record->MinorVersion == 21 || record->MinorVersion == 31));
}

}  // namespace

// ---------------------------------------------------------------- proxy stack

void PushExtensionForProxy(WorkingSet* server, ZymoProxyNode** stack, const ZYMORecord* record) {
    // The node is allocated through local copies of the root and group, so the call cannot change
    // the server's own fields.
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    auto* node = VlmZymoCallocRecord<ZymoProxyNode>(&root, &group, ZYMO_HERE);
    node->Record = *record;
    // Copy points into the node itself. PopExtensionForProxy compares this address to recognise
    // the record it handed out, so the node must not be moved or copied.
    node->Copy = &node->Record;
    // New nodes go to the tail, so records come out in the order they went in, first in, first
    // out.
    ZymoProxyNode** tail = stack;
    while (*tail != nullptr) tail = &(*tail)->Next;
    *tail = node;
    VlmZymoDebugPrint("%s: pushed %s\n", "PushExtensionForProxy", record->Name);
}

// Returns the head without removing it; the head is freed only when its own pointer comes back as
// given. With A and B queued, null gives A, A frees A and gives B, and B frees B and gives null. A
// record is therefore valid only until it is passed back.
ZYMORecord* PopExtensionForProxy(ZymoProxyNode** stack, ZYMORecord* given) {
    if (*stack == nullptr) return nullptr;
    if (given != nullptr && (*stack)->Copy == given) {
        ZymoProxyNode* head = *stack;
        *stack = head->Next;
        VlmZymoFreeMemory(head, ZYMO_HERE);
    }
    if (*stack == nullptr) return nullptr;
    VlmZymoDebugPrint("%s: pop %s\n", "PopExtensionForProxy", (*stack)->Copy->Name);
    return (*stack)->Copy;
}

int ConfigureHTTPServer(WorkingSet* server, int flags, int* result) {
    const char* name = "ConfigureHTTPServer";
    CriticalSectionGuard configuration(kCsPortReconfiguration, ZYMO_HERE);
    ++processConfigurationPasses;
    // result is also an input: a nonzero value from an earlier step is returned at once and
    // nothing is configured.
    if (result != nullptr && *result != 0) return *result;
    int rc = 0;
    if (flags & kConfigureBindOnly) {
        {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            // The rebind flag is only added to a port that is already set; a port of 0 reaches
            // ConnectPort without it.
            if (CurrentPort(server) != 0) server->Port |= kPortRebind;
        }
        rc = ConnectPort(server);
    } else {
        // The reset has to come before the ini files are loaded, or it would undo their values.
        ResetToDefault(server);
        LoadServerIniFiles(server);
        VlmZymoSaveVlmzymdIniFile(server);
        ReadAccessList(server);

        ZymoProxyNode* stack = nullptr;
        {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            VlmZymoReadConfiguration(server);
            if (ConfigurationIsOurs(server)) {
                // The server's own record, found by name, supplies its configuration id and, when
                // nonzero, its port. Every record is queued, the own one included, as a copy that
                // does not depend on this list after the lock is released.
                for (ZymoRecordEntry* entry = server->Configuration->Records; entry != nullptr; entry = entry->Next) {
                    if (OSStrICmp(entry->Record->Name, server->StartRecord->ZYMOName) == 0) {
                        server->ConfigurationId = entry->Record->ConfigurationId;
                        if (entry->Record->Port != 0) server->Port = entry->Record->Port & kPortNumberMask;
                    }
                    PushExtensionForProxy(server, &stack, entry->Record);
                }
            }
            VlmZymoWriteConfiguration(server);
        }

        if (flags & kConfigureCheckAgent) {
            // A 5 here becomes the result of the pass and skips the bind and the last stages.
            // Otherwise, a server off the proxy port gives up its stored port when the proxy port
            // is free.
            if (VerifyAgentOnPort(server, CurrentPort(server)) == 5) {
                rc = 5;
            } else if (CurrentPort(server) != kProxyPort && !VlmZymoIsPortBound(kProxyPort, server)) {
                CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
                server->Port = 0;
                VlmZymoDebugCategoryOn(kDbgPort) &&
                    VlmZymoDebugPrint("ConfigureHTTPServer:Port=0;start from scratch\n");
            }
        }
        if (rc == 0 && (flags & kConfigureHandOverAndBind)) {
            // The order of the tests matters: the reconnect request is sent only once the server
            // is known to be off the proxy port and that port is bound. Only an answer of 200 lets
            // it take the port over.
            if (!(server->StartRecord->Flags & kStartSecondAgentRange) && CurrentPort(server) != kProxyPort &&
                VlmZymoIsPortBound(kProxyPort, server) && SendProxyReconnect(server) == 200) {
                CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
                server->Port = kProxyPort | kPortHandover;
            }
            {
                CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
                if (CurrentPort(server) != 0) server->Port |= kPortRebind;
            }
            rc = ConnectPort(server);
            // PreviousPort can carry flag bits, so it is masked before the comparison; otherwise
            // an unchanged port could look like a new one.
            if (server->PreviousPort != 0 && (server->PreviousPort & kPortNumberMask) != CurrentPort(server)) {
                UpdateIsapiPort(server, server->PreviousPort);
                VlmZymoDebugPrint("%s[%dw]: UpdateConfiguration to have correct port #'s()\n", name,
                                  server->ListenSocket);
                UpdateConfigurationFile(server);
            }
        }
        if (CurrentPort(server) == 0) VlmZymoDebugPrint("%s[%dw]: port not defined\n", name, server->ListenSocket);

        bool loadAgents = !(flags & kConfigureNoAgentExtensions) && !(server->StateFlags & kStateRebindOnly);
        // Read after the bind, because the steps above can change the port.
        const bool proxy = CurrentPort(server) == kProxyPort;
        // The loop runs even when no agents are to be loaded, since popping is what frees the
        // nodes. Each continue still reaches the pop that releases the current record.
        for (ZYMORecord* record = PopExtensionForProxy(&stack, nullptr); record != nullptr;
             record = PopExtensionForProxy(&stack, record)) {
            // The proxy port's holder takes the records of all configurations, any other server
            // only those with its own id.
            if (!loadAgents || (!proxy && record->ConfigurationId != server->ConfigurationId)) continue;
            char id[8];
            MakeBase32Name(record->ConfigurationId, 6, id);
            VlmZymoDebugCategoryOn(kDbgStartup | kDbgBasic) &&
                VlmZymoDebugPrint("%s[%dw]: load EX%s '%s' %08X\n", name, server->ListenSocket, id, record->Name,
                                  record->Port);
            uint32_t port = record->Port & kPortNumberMask;
            if (port == 0) continue;
            // A record that ReadByOldServer accepts is reloaded without asking its port; the
            // others need a 5 from the check.
            if (ReadByOldServer(record) || VerifyAgentOnPort(server, port, record->Name) == 5) {
                CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
                VlmZymoReloadIsapiExtension(server, record->ConfigurationId, static_cast<int>(port));
            }
            if (!proxy && port != CurrentPort(server)) UpdateIsapiPort(server, port);
        }
    }

    if (rc == 0 && server->Extensions != nullptr) {
        SetupAgentConfiguration(server);
        VlmZymoImportCertificates(server);
    }
    if (rc == 0) {
        VlmZymoStartScheduler(server);
        if (CurrentPort(server) == kProxyPort)
            VlmZymoStartSSLServerListener(server);
        else
            StopSSLServerListener(server);
        // The flags are cleared last because the agent loading and the test below still read them.
        // After a failed pass they stay set.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        if ((server->StateFlags & kStateReconfiguring) && !(server->StateFlags & kStateRebindOnly))
            server->Registered = 0;
        server->StateFlags &= ~(kStateReconfiguring | kStateRebindOnly);
        VlmZymoDebugCategoryOn(kDbgPort) &&
            VlmZymoDebugPrint("%s[%d]: done %s\n", name, server->ListenSocket, LocalTimeText().c_str());
    }
    if (result != nullptr) *result = rc;
    return rc;
}

void VlmZymoImportCertificates(WorkingSet* server) {
    std::string folder = std::string(server->StartRecord->WBEMDirectory) + "/" + kCertsFolder;
    OSFindRecord record{};
    long handle = OSFindFirstFile((folder + "/*.*").c_str(), &record);
    if (handle != -1) {
        // The first entry is already in record when the search opens, so it is imported before the
        // next one is fetched.
        do ImportTrustedCertificate(server, (folder + "/" + record.name).c_str());
        while (OSFindNextFile(handle, &record) == 0);
        OSFindClose(handle);
    }
    // Runs after the imports, and also when the search found nothing, so the client context is set
    // up in either case.
    SetupClientTlsContext(server);
}
