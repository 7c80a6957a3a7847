// The constant tables that route every request: the page records by page
// name, the target pages whose requests never stamp a controller image, the
// image commands, and the creators that turn a page id or an error-page id
// into a new page.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dialog/Presentation.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "glue/StateTag.h"
#include "glue/User.h"

// One page: the set service that runs the commands of requests coming from
// it, the get services its page reads and those of its error page (each
// list ends at the first 0), its page id and its error-page id (0: none).
struct PageRecord {
    const char* name;
    std::int32_t setService;
    std::int32_t pageServices[6];
    std::int32_t errorServices[6];
    std::int32_t pageId;
    std::int32_t errorPageId;
};

// Record 0 has the empty name and all integers 0.
std::span<const PageRecord> PageTable();
// The first record of that name, exactly and case-sensitively; null when none.
const PageRecord* FindPageRecord(const std::string& name);

std::span<const char* const> TagFlagPages();
bool IsTagFlagPage(const std::string& name);

// The operations of the image commands, each on a fresh image manager.
using ImageOperation = void (*)(const Glue::User&, const Glue::Focus&, const Glue::StateTag&, JError&);
struct ImageCommandRow {
    std::int32_t commandId;
    ImageOperation operation;
};
// "IMAGE_UNLOCK" (47), "IMAGE_OVERRIDE" (48), "IMAGE_EXIT_CLIENT_SESSION" (46), in this order.
std::span<const ImageCommandRow> ImageCommandTable();

using ServiceList = std::vector<ServiceHandle>;
using ServiceIterator = ServiceList::const_iterator;

// Builds the page of one page id from the first handles of the list; the caller owns the page.
using PageCreator = std::unique_ptr<Presentation> (*)(ServiceIterator first, ServiceIterator last);
struct PageCreatorRow {
    std::int32_t pageId;
    // How many handles the page class takes.
    int services;
    // Builds the page; a row without one would create no page.
    PageCreator create;
};
std::span<const PageCreatorRow> PageCreatorTable();

// Builds an error page from the source page's name, the target, the error
// and the first handle of the list.
using ErrorPageCreator = std::unique_ptr<Presentation> (*)(const std::string& sourcePage, Target* target,
                                                           const JError& error, ServiceIterator first,
                                                           ServiceIterator last);
struct ErrorPageCreatorRow {
    std::int32_t errorPageId;
    ErrorPageCreator create;
};
std::span<const ErrorPageCreatorRow> ErrorPageCreatorTable();

// The first row of the id; null when the table has none.
const PageCreatorRow* FindPageCreator(std::span<const PageCreatorRow> table, int pageId);
const ErrorPageCreatorRow* FindErrorPageCreator(std::span<const ErrorPageCreatorRow> table, int errorPageId);
