// The file search: one background thread walks the volume and reports the files whose
// names callers listed, each caller through its callback, until one full circle of the
// walk brought it back to the folder where its request joined.
#include <dirent.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/AgentConfiguration.h"
#include "core/DebugLog.h"
#include "core/WorkingSet.h"

namespace {

// Searches the volume for files by name on one background thread shared by all callers.
// ZYMOCheckListFrom copies the caller's list into a SearchRequest, queues it, starts or wakes the
// thread and blocks until the request is done. The thread walks from Root again and again while
// requests remain: CheckRequest completes requests on entering a folder, CheckFiles matches each
// file, and both report through CallBack. A callback receives only the server, so it reads the
// current request, node and file through the ZymoSearch functions and ZYMOGetFileInfo.
// FileSearch::Lock guards the queue and is never held while a callback runs.
struct SearchNode {
    ZYMOFileNode Node;  // FileName points at Name
    std::string Name;
};

// Held by shared_ptr from the queue, from Current and from the waiting caller, so removing it from
// the queue does not take it away from a caller that has yet to read its status.
struct SearchRequest {
    std::list<SearchNode> Nodes;
    ZymoSearchCallback Callback = nullptr;
    void* Value = nullptr;
    // Empty until the walk enters its next folder after the request was queued; CheckRequest uses
    // that to recognise new requests.
    std::string StopDirectory;
    int Status = kSearchRunning;
    int RootPasses = 0;  // starts of a walk seen since the stop folder was set
    // The caller waits for this and not for Status, which changes earlier, before the last
    // callback has run.
    bool Done = false;   // the completion event
};

// Describes the latest match only. Each match replaces it as a whole, and ZYMOGetFileInfo hands
// out pointers into it.
struct FoundFile {
    uint32_t WriteTime = 0;
    uint32_t FileSize = 0;
    uint32_t Attributes = 0;
    std::string AbsoluteName;
    // Slots 0 to 7 answer the kinds 4 to 11 of ZYMOGetFileInfo and slot 8 answers kind 13; all
    // stay empty texts.
    std::string Versions[9];  // no version resources on this platform
    uint32_t CheckSum = 0;
    uint32_t FileStatus = 0;
};

struct FileSearch {
    std::mutex Lock;
    std::condition_variable Changed;
    std::list<std::shared_ptr<SearchRequest>> Requests;
    std::shared_ptr<SearchRequest> Current;
    const ZYMOFileNode* CurrentNode = nullptr;
    int RequestCounter = 0;  // 2 and more: requests joined since the last folder was entered
    // The loop condition of the thread, used by the thread alone.
    bool ThreadActive = false;
    // Set by the caller that is going to start the thread, before it exists, so that a second
    // caller only signals. Cleared when the thread ends or could not start.
    bool ThreadRunning = false;
    bool WakeUp = false;
    // Set only while no thread runs, so a request that joins a running search shares the root
    // already in use.
    std::string Root;
    FoundFile Found;
};

// Null until the first search was requested on this server.
FileSearch* Search(WorkingSet* server) { return static_cast<FileSearch*>(server->FileSearch); }

bool ShuttingDown(const WorkingSet* server) {
    // Read atomically because the search thread polls the flags while other threads may change
    // them.
    return (__atomic_load_n(&server->StateFlags, __ATOMIC_ACQUIRE) & kStateShutdownDone) != 0;
}

bool Traced() { return VlmZymoDebugCategoryOn(kDbgFileSearch) != 0; }

// Ends a request: its status, the completion event.
void Finish(FileSearch* search, const std::shared_ptr<SearchRequest>& request, int status) {
    // Takes the lock itself, so it must be called without it. All waiters are woken since callers,
    // the search thread and the release share one condition variable and wait for different
    // things.
    std::lock_guard<std::mutex> guard(search->Lock);
    request->Status = status;
    request->Done = true;
    search->Changed.notify_all();
}

// Removes every ended request; 4002 when none remains.
int DeleteRequest(FileSearch* search) {
    std::lock_guard<std::mutex> guard(search->Lock);
    search->Requests.remove_if([](const std::shared_ptr<SearchRequest>& r) {
        return r->Status == kSearchCompleted || r->Status == kSearchUserAbort;
    });
    return search->Requests.empty() ? kSearchAllRequestsDone : 0;
}

// Copies the pointers so that callbacks can run without the lock, while other callers add requests
// to the queue.
std::vector<std::shared_ptr<SearchRequest>> Snapshot(FileSearch* search) {
    std::lock_guard<std::mutex> guard(search->Lock);
    return {search->Requests.begin(), search->Requests.end()};
}

int CallBack(WorkingSet* server, FileSearch* search, const std::shared_ptr<SearchRequest>& request,
             const ZYMOFileNode* node) {
    {
        // Published before the call, because the callback gets only the server and asks for the
        // rest. The lock is given up again first: the query functions take it, and std::mutex
        // would deadlock on a second lock by the same thread.
        std::lock_guard<std::mutex> guard(search->Lock);
        search->Current = request;
        search->CurrentNode = node;
    }
    // A missing callback counts as 1, which means go on.
    return request->Callback != nullptr ? request->Callback(server) : 1;
}

// Gives requests that have just joined their stop folder (the parent of the current folder for
// one that joined during a walk) and completes the requests that came back to theirs. A request
// whose stop folder vanished completes at the second start of a walk after it joined. True when
// the walk is to end, with *result.
bool CheckRequest(WorkingSet* server, FileSearch* search, const std::string& path, int* result) {
    std::vector<std::shared_ptr<SearchRequest>> completed;
    {
        std::lock_guard<std::mutex> guard(search->Lock);
        // Each start of a walk enters the root, so this is where full circles are counted.
        const bool root = path == search->Root;
        for (const auto& request : search->Requests) {
            if (request->StopDirectory.empty()) {
                size_t slash = path.find_last_of('/');
                // The counter rests at 1 while requests are served, so a newcomer raises it to 2.
                // If the walk then enters /usr/lib, the newcomer gets the stop folder /usr; if it
                // enters /usr, the parent is the single slash. A request that starts an idle
                // search has counter 1 and gets the path itself, the root.
                bool joinedDuringWalk = search->RequestCounter >= 2 && !root && slash != std::string::npos;
                request->StopDirectory = joinedDuringWalk ? (slash == 0 ? "/" : path.substr(0, slash)) : path;
                // The entry that sets the stop folder must not also count as the return to it, or
                // the request would complete at once.
                continue;
            }
            if (root) ++request->RootPasses;
            if (request->Status != kSearchUserAbort && (request->StopDirectory == path || request->RootPasses >= 2))
                completed.push_back(request);
        }
        // Back to the resting value, so that only requests joining after this folder are seen as
        // new.
        search->RequestCounter = search->Requests.empty() ? 0 : 1;
    }
    if (completed.empty()) return false;
    for (const auto& request : completed) {
        {
            std::lock_guard<std::mutex> guard(search->Lock);
            // Set before the callback, which tells completion from a match by this status and by
            // the null node. Done follows only in Finish, so the caller cannot return while its
            // callback is still running.
            request->Status = kSearchCompleted;
        }
        CallBack(server, search, request, nullptr);
        Finish(search, request, kSearchCompleted);
    }
    *result = DeleteRequest(search);
    return true;
}

// Builds the attribute bits from the mode: a regular file its owner may not write gives 0x1 | 0x20
// = 0x21, a writable folder gives 0x10.
uint32_t Attributes(const struct stat& status) {
    uint32_t attributes = 0;
    if (!(status.st_mode & S_IWUSR)) attributes |= 0x1;
    if (S_ISDIR(status.st_mode)) attributes |= 0x10;
    if (S_ISLNK(status.st_mode)) attributes |= 0xA000;
    if (S_ISREG(status.st_mode)) attributes |= 0x20;
    return attributes;
}

std::string AttributeText(uint32_t attributes) {
    std::string text = "[";
    text += attributes & 0x1 ? 'R' : '-';
    text += attributes & 0x4 ? 'S' : '-';
    text += attributes & 0x2 ? 'H' : '-';
    text += attributes & 0x20 ? 'A' : '-';
    text += attributes & 0x10 ? 'D' : '-';
    // The link value consists of two bits, so both must be present. As an example of the whole
    // text, 0x21 prints as [R--A--].
    text += (attributes & 0xA000) == 0xA000 ? 'L' : '-';
    return text + "]";
}

int CheckFiles(WorkingSet* server, FileSearch* search, const std::string& folder, const char* file,
               const struct stat& status) {
    // Works on a snapshot, since an abort below removes requests from the queue in the middle of
    // the loop.
    for (const auto& request : Snapshot(search)) {
        if (request->Status == kSearchUserAbort || request->Status == kSearchCompleted) continue;
        for (const SearchNode& node : request->Nodes) {
            // Names are compared without regard to case and without the folder, so a request can
            // match the same name in many folders.
            if (OSStrICmp(node.Name.c_str(), file) != 0) continue;
            if (Traced()) VlmZymoDebugPrint("CheckFiles: Found='%s'\n", file);
            {
                std::lock_guard<std::mutex> guard(search->Lock);
                search->Found = FoundFile{};
                search->Found.Attributes = Attributes(status);
                search->Found.FileSize = static_cast<uint32_t>(status.st_size);
                search->Found.WriteTime = static_cast<uint32_t>(status.st_mtime);
                // The root folder is replaced by an empty text, which gives /name instead of
                // //name.
                search->Found.AbsoluteName = (folder == "/" ? "" : folder) + "/" + file;
                request->Status = kSearchFound;
            }
            // From a callback on a match, 0 ends its request. Other requests go on unless this was
            // the last one.
            if (CallBack(server, search, request, &node.Node) == 0) {
                if (Traced()) VlmZymoDebugPrint("CheckFiles: UserAbort\n");
                Finish(search, request, kSearchUserAbort);
                if (DeleteRequest(search) == kSearchAllRequestsDone) return kSearchAllRequestsDone;
                // Skips the remaining names of the aborted request only; the outer loop continues
                // with the next request.
                break;
            }
        }
    }
    return 0;
}

int SearchFile(WorkingSet* server, FileSearch* search, const std::string& path) {
    int result = 0;
    // Comes before opendir, so a stop folder is recognised even if it can no longer be read.
    if (CheckRequest(server, search, path, &result)) return result;
    DIR* folder = opendir(path.c_str());
    // An unreadable folder is passed over and does not end the walk.
    if (folder == nullptr) return 0;
    int rc = 0;
    while (rc == 0) {
        // Checked for every entry, so a shutdown does not have to wait for the end of a large
        // folder.
        if (ShuttingDown(server)) {
            rc = kSearchExitOnShutdown;
            break;
        }
        dirent* entry = readdir(folder);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        std::string full = (path == "/" ? "" : path) + "/" + entry->d_name;
        struct stat status {};
        // The entry may have vanished since readdir returned it; the walk goes on with the next
        // one.
        if (lstat(full.c_str(), &status) != 0) continue;
        // A link is never followed: a link to a folder above would make the walk endless.
        if (S_ISDIR(status.st_mode)) {
            if (Traced())
                VlmZymoDebugPrint("SearchFile: %s %s\n", AttributeText(Attributes(status)).c_str(), full.c_str());
            // The folder stays open during the recursion, one handle for each level. A result
            // other than 0 ends the loop at every level, so each handle is closed on the way out.
            rc = SearchFile(server, search, full);
        } else {
            rc = CheckFiles(server, search, path, entry->d_name, status);
        }
    }
    closedir(folder);
    return rc;
}

bool WaitForWakeUp(WorkingSet* server, FileSearch* search) {
    if (Traced()) VlmZymoDebugPrint("FileSearchThread: Waiting for signal to search\n");
    std::unique_lock<std::mutex> guard(search->Lock);
    // The queue is part of the condition: a request added between the thread's last look at it and
    // this wait is noticed even if its signal came too early.
    search->Changed.wait(guard, [&] { return search->WakeUp || ShuttingDown(server) || !search->Requests.empty(); });
    search->WakeUp = false;
    return !ShuttingDown(server);
}

void FileSearchThread(void* argument) {
    auto* server = static_cast<WorkingSet*>(argument);
    FileSearch* search = Search(server);
    if (Traced()) VlmZymoDebugPrint("FileSearchThread: Started\n");
    // The loop below makes one walk in each pass. A result of 0 means requests remain, and the
    // next walk starts from the root without waiting.
    search->ThreadActive = true;
    while (search->ThreadActive) {
        if (ShuttingDown(server)) {
            if (Traced()) VlmZymoDebugPrint("FileSearchThread: EXIT_ON_SHUTDOWN\n");
            search->ThreadActive = false;
            break;
        }
        bool empty;
        {
            std::lock_guard<std::mutex> guard(search->Lock);
            empty = search->Requests.empty();
        }
        int rc = empty ? kSearchAllRequestsDone : SearchFile(server, search, search->Root);
        if (rc == kSearchExitOnShutdown) {
            search->ThreadActive = false;
        } else if (rc == kSearchAllRequestsDone) {
            if (Traced()) VlmZymoDebugPrint("FileSearchThread: ALL_REQUEST_DONE\n");
            {
                std::lock_guard<std::mutex> guard(search->Lock);
                // With an idle counter of 0 the next request raises it to 1 and so gets the root
                // as its stop folder. The queue is checked again under the lock because a request
                // may have joined since the walk ended.
                if (search->Requests.empty()) search->RequestCounter = 0;
            }
            if (!WaitForWakeUp(server, search)) search->ThreadActive = false;
        } else if (Traced()) {
            VlmZymoDebugPrint("FileSearch: NextVolume=%s\n", search->Root.c_str());
        }
    }
    if (Traced()) VlmZymoDebugPrint("FileSearchThread: CloseSemaphore\n");
    // Held to the end of the function. Once ThreadRunning is false and the lock is free,
    // VlmZymoReleaseFileSearch may delete the search, so nothing may use it after that.
    std::lock_guard<std::mutex> guard(search->Lock);
    // Callers still waiting learn of the end through their events.
    for (const auto& request : search->Requests) request->Done = true;
    search->ThreadRunning = false;
    server->FileSearchThread = 0;
    if (Traced()) VlmZymoDebugPrint("FileSearchThread: OSEndThread() \n");
    search->Changed.notify_all();
}

}  // namespace

// Blocks until the request has ended and returns its status. The callback first runs on the
// caller's thread if this call starts the search, and on the search thread from then on.
int ZYMOCheckListFrom(WorkingSet* server, const char* root, ZYMOFileNode* list, ZymoSearchCallback callback,
                      void* value) {
    if (server == nullptr || ShuttingDown(server)) return kSearchExitOnShutdown;
    auto request = std::make_shared<SearchRequest>();
    for (ZYMOFileNode* node = list; node != nullptr; node = node->Next) {
        if (node->FileName == nullptr) continue;
        // The name is copied and the node linked anew, so callbacks see copies that carry the
        // caller's Value. Entries of a std::list do not move, which keeps the FileName and Next
        // pointers set below valid.
        request->Nodes.push_back(SearchNode{});
        SearchNode& copy = request->Nodes.back();
        copy.Name = node->FileName;
        copy.Node = ZYMOFileNode{nullptr, nullptr, node->Value};
    }
    ZYMOFileNode* previous = nullptr;
    for (SearchNode& copy : request->Nodes) {
        copy.Node.FileName = copy.Name.c_str();
        if (previous != nullptr) previous->Next = &copy.Node;
        previous = &copy.Node;
    }
    request->Callback = callback;
    request->Value = value;
    bool start;
    FileSearch* search;
    {
        // Keeps two first callers from each creating a search. The order is this section first,
        // then the search lock.
        CriticalSectionGuard section(kCsWorkingSet, ZYMO_HERE);
        if (server->FileSearch == nullptr) server->FileSearch = new FileSearch;
        search = Search(server);
        std::lock_guard<std::mutex> guard(search->Lock);
        if (!search->ThreadRunning) search->Root = root;
        search->Requests.push_back(request);
        ++search->RequestCounter;
        start = !search->ThreadRunning;
        search->ThreadRunning = true;  // one caller starts the thread
    }
    if (!start) {
        VlmZymoSignalSearchThread(server);
    } else {
        {
            std::lock_guard<std::mutex> guard(search->Lock);
            // Gives the query functions something to answer during the first callback, which runs
            // before the thread exists.
            search->Current = request;
            search->CurrentNode = request->Nodes.empty() ? nullptr : &request->Nodes.front().Node;
        }
        if (Traced()) VlmZymoDebugPrint("ZYMOCheckList: SearchProgressFunction\n");
        if (callback != nullptr && callback(server) == kSearchUserAbort) {
            if (Traced()) VlmZymoDebugPrint("ZYMOCheckList: User abort\n");
            std::lock_guard<std::mutex> guard(search->Lock);
            search->Requests.remove(request);
            search->RequestCounter = 0;
            // Lets the next caller start a thread, as this one never did.
            search->ThreadRunning = false;
            // Requests that joined meanwhile have no thread to serve them.
            for (const auto& other : search->Requests) other->Done = true;
            search->Requests.clear();
            search->Changed.notify_all();
            return kSearchUserAbort;
        }
        server->FileSearchThread = OSStartThread("FileSearchThread", FileSearchThread, server->StackSize, server);
        // Without a thread nobody would set Done, so every queued request is released here and the
        // queue emptied.
        if (server->FileSearchThread == 0) {
            std::lock_guard<std::mutex> guard(search->Lock);
            search->ThreadRunning = false;
            for (const auto& other : search->Requests) other->Done = true;
            search->Requests.clear();
            search->Changed.notify_all();
            return kSearchExitOnShutdown;
        }
    }
    if (Traced()) VlmZymoDebugPrint("ZYMOCheckList: Waiting for a Semaphore Event\n");
    std::unique_lock<std::mutex> guard(search->Lock);
    search->Changed.wait(guard, [&] { return request->Done; });
    return request->Status;
}

int ZYMOCheckList(WorkingSet* server, ZYMOFileNode* list, ZymoSearchCallback callback, void* value) {
    return ZYMOCheckListFrom(server, "/", list, callback, value);
}

void VlmZymoSignalSearchThread(WorkingSet* server) {
    FileSearch* search = Search(server);
    if (search == nullptr) return;
    if (Traced()) VlmZymoDebugPrint("VlmZymoSignalSearchThread: Signal FileSearchThread\n");
    std::lock_guard<std::mutex> guard(search->Lock);
    search->WakeUp = true;
    search->Changed.notify_all();
}

// The shutdown state must be set before this call: the thread leaves its loop only for that, and a
// mere wake-up would send it back to waiting while this function waits for it.
void VlmZymoReleaseFileSearch(WorkingSet* server) {
    FileSearch* search = Search(server);
    if (search == nullptr) return;
    VlmZymoSignalSearchThread(server);
    {
        std::unique_lock<std::mutex> guard(search->Lock);
        search->Changed.wait(guard, [&] { return !search->ThreadRunning; });
    }
    delete search;
    server->FileSearch = nullptr;
}

int ZymoSearchStatus(WorkingSet* server) {
    FileSearch* search = Search(server);
    if (search == nullptr) return kSearchCompleted;
    std::lock_guard<std::mutex> guard(search->Lock);
    return search->Current != nullptr ? search->Current->Status : kSearchCompleted;
}

// The node belongs to its request, so a callback should use it during the call and not keep it. It
// is null in the callback that reports completion.
const ZYMOFileNode* ZymoSearchNode(WorkingSet* server) {
    FileSearch* search = Search(server);
    if (search == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(search->Lock);
    return search->CurrentNode;
}

void* ZymoSearchNodeValue(WorkingSet* server) {
    const ZYMOFileNode* node = ZymoSearchNode(server);
    return node != nullptr ? node->Value : nullptr;
}

void* ZymoSearchUserValue(WorkingSet* server) {
    FileSearch* search = Search(server);
    if (search == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(search->Lock);
    return search->Current != nullptr ? search->Current->Value : nullptr;
}

// Numbers come back as a pointer to uint32_t, texts as a C string, and a kind outside 0 to 14 as
// null. The pointers lead into Found, so they hold until the next match; a callback that needs a
// value longer must copy it.
const void* ZYMOGetFileInfo(WorkingSet* server, int kind) {
    static const char* const kNames[] = {"WriteTime",      "FileSize",         "Attributes",  "AbsoluteName",
                                         "CompanyName",    "FileDescription",  "FileVersion", "InternalName",
                                         "LegalCopyright", "OriginalFileName", "ProductName", "ProductVersion",
                                         "CheckSum",       "Language",         "FileStatus"};
    FileSearch* search = Search(server);
    if (search == nullptr || kind < 0 || kind > 14) return nullptr;
    FoundFile& found = search->Found;
    const uint32_t* number = nullptr;
    const std::string* text = nullptr;
    switch (kind) {
        case 0: number = &found.WriteTime; break;
        case 1: number = &found.FileSize; break;
        case 2: number = &found.Attributes; break;
        case 3: text = &found.AbsoluteName; break;
        case 12: number = &found.CheckSum; break;
        case 13: text = &found.Versions[8]; break;
        case 14: number = &found.FileStatus; break;
        // Kinds 4 to 11 remain here, so kind 6, FileVersion, reads slot 2.
        default: text = &found.Versions[kind - 4]; break;
    }
    if (number != nullptr) {
        if (Traced()) VlmZymoDebugPrint("ZYMOGetFileInfo: %s %d\n", kNames[kind], static_cast<int>(*number));
        return number;
    }
    if (Traced()) VlmZymoDebugPrint("ZYMOGetFileInfo: %s %s\n", kNames[kind], text->c_str());
    return text->c_str();
}
