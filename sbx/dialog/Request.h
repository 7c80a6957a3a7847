// Requests: everything the dialog engine needs of one user action, read from
// a browser's form post or built by the scripting mode.
#pragma once

#include <string>

#include "dialog/CommandList.h"
#include "glue/Focus.h"
#include "glue/StateTag.h"
#include "glue/User.h"
#include "values/QSignature.h"

namespace Glue {

class Request {
public:
    Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    virtual ~Request();

    virtual bool IsValid() const { return signature_.IsValid(); }
    virtual std::string GetSourcePage() const = 0;
    virtual std::string GetTargetPage() const = 0;
    virtual User GetUser() const = 0;
    virtual Focus GetFocus() const = 0;
    virtual StateTag GetTag() const = 0;
    // The commands in the order given.
    virtual CommandIterator CommandsBegin() const = 0;
    virtual CommandIterator CommandsEnd() const = 0;

private:
    CSignature signature_;
};

// A request of the scripting mode: its fixed user, a cleared stamp with the
// flag set, and the commands added one by one.
class CLIRequest : public Request {
public:
    static constexpr const char* kUser = "CLI_VLM_SBXQN_USER";

    CLIRequest(const std::string& focusKey, const std::string& sourcePage, const std::string& targetPage);

    bool IsValid() const override;
    std::string GetSourcePage() const override { return source_; }
    std::string GetTargetPage() const override { return target_; }
    User GetUser() const override { return user_; }
    Focus GetFocus() const override { return focus_; }
    StateTag GetTag() const override { return tag_; }
    CommandIterator CommandsBegin() const override { return commands_.begin(); }
    CommandIterator CommandsEnd() const override { return commands_.end(); }

    // Appends the command MakeCommand types from the value.
    void AddCommand(int commandId, const std::string& value);

private:
    User user_;
    Focus focus_;
    StateTag tag_;
    std::string source_;
    std::string target_;
    CommandList commands_;
};

// A browser's form post. The user is the session number of the server's
// security cookie, empty when the cookie header holds no such token; the
// target page is the last element of the path without ".HTM"; the body's
// words give source page, focus, new focus, stamp and commands.
class HTMLRequest : public Request {
public:
    static constexpr const char* kCookieName = "Tarvex-ZYMD";

    HTMLRequest(const std::string& cookieHeader, const std::string& path, const std::string& body);

    bool IsValid() const override;
    std::string GetSourcePage() const override { return source_; }
    std::string GetTargetPage() const override { return target_; }
    User GetUser() const override { return user_; }
    // The new focus when one was posted, else the focus.
    Focus GetFocus() const override;
    StateTag GetTag() const override { return tag_; }
    CommandIterator CommandsBegin() const override { return commands_.begin(); }
    CommandIterator CommandsEnd() const override { return commands_.end(); }

private:
    void ReadWord(const std::string& word);

    User user_;
    Focus focus_;
    Focus newFocus_;
    StateTag tag_;
    std::string source_;
    std::string target_;
    CommandList commands_;
};

// The user of a cookie header: the session number (4 hex digits after the
// 8 of the server) of the first security cookie of token form; empty when none.
std::string UserOfCookieHeader(const std::string& cookieHeader);
// The page name of a request path, upper-cased.
std::string TargetPageOfPath(const std::string& path);
// The body with the form's escapes replaced, row by row of the escape table.
std::string UnescapeFormBody(const std::string& body);

}  // namespace Glue
