// Page texts: the browser-side call that resolves a "PX_TAG_" tag to the
// text of the user's language. The call is program text and, since it holds
// double quotes, is always written as an expression.
#pragma once

#include <string>
#include <string_view>

#include "dialog/JsOutput.h"

inline std::string PageTextCall(std::string_view tag) {
    std::string call = "LoadString(\"";
    call.append(tag);
    call += "\")";
    return call;
}

inline JsText PageText(std::string_view tag) { return ProgramText(PageTextCall(tag)); }
