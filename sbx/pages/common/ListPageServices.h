// The four services of a page that lists items, in row order: the user
// tag's, the focus tag's, then the one that describes each item and the one
// that lists the item keys, in the order the page's row gives them.
#pragma once

#include "dialog/Presentation.h"

struct ListPageServices {
    // Which of the last two row services lists the keys.
    enum class Order { kItemsThenLists, kListsThenItems };

    // The handles in row order; they are released last to first.
    ListPageServices(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& third,
                     const ServiceHandle& fourth, Order order = Order::kItemsThenLists)
        : common(common), focus(focus), third_(third), fourth_(fourth), listsFirst_(order == Order::kListsThenItems) {}
    bool IsValid() const {
        return IsValidService(common) && IsValidService(focus) && IsValidService(third_) && IsValidService(fourth_);
    }

    // FOCUS and TAG; false for any other id.
    bool WriteCommonTag(int pageTagId, OutputCallback& out) const;
    // The items whose keys list value `listId` of `lists` gives, described by
    // `items`, posting "NEW_FOCUS"; only the first is checked, or none.
    static void WriteFocusList(const ServiceHandle& lists, int listId, const ServiceHandle& items, bool firstChecked,
                               OutputCallback& out);

    // Describes each listed item (the focussed-item service).
    const ServiceHandle& Items() const { return listsFirst_ ? fourth_ : third_; }
    // Lists the item keys (the page's task service).
    const ServiceHandle& Lists() const { return listsFirst_ ? third_ : fourth_; }

    ServiceHandle common;
    ServiceHandle focus;

private:
    ServiceHandle third_;
    ServiceHandle fourth_;
    bool listsFirst_;
};
