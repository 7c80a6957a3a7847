// The four services of a page that lists items, in row order: the user
// tag's, the focus tag's, then the one that lists the item keys and the one
// that describes each item, in the order the page's row gives them.
#pragma once

#include "dialog/Presentation.h"

struct ListPageServices {
    ListPageServices(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& third,
                     const ServiceHandle& fourth)
        : common(common), focus(focus), third(third), fourth(fourth) {}
    // In row order, stopping at the first that fails.
    bool IsValid() const {
        return IsValidService(common) && IsValidService(focus) && IsValidService(third) && IsValidService(fourth);
    }

    // FOCUS and TAG; false for any other id.
    bool WriteCommonTag(int pageTagId, OutputCallback& out) const;
    // The items whose keys list value `listId` of `lists` gives, described by
    // `items`, posting "NEW_FOCUS"; only the first is checked, or none.
    static void WriteFocusList(const ServiceHandle& lists, int listId, const ServiceHandle& items, bool firstChecked,
                               OutputCallback& out);

    ServiceHandle common;
    ServiceHandle focus;
    ServiceHandle third;
    ServiceHandle fourth;
};
