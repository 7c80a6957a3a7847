/*
 * Drives the token check end to end with hand-built requests: a test sends a cookie, looks at the
 * accepted flag, group and session, and feeds the cookie it got back into its next request. The
 * fixture joins the steps through one server object, one access list file and a clock the tests
 * move by hand. Order matters throughout, because an accepted token rotates the session's sequence
 * number and a token two rotations old is refused. The cases cover rotation, damaged tokens,
 * logins, eviction from a full session list, the local administrator rule, password changes, and
 * forwarded and single-login tokens.
 */
#include "login/Sessions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "client/HttpClient.h"
#include "config/ExtensionRegistry.h"
#include "core/ZymoStrings.h"
#include "http/RequestTestFixture.h"
#include "core/ServerVariables.h"
#include "login/AccessList.h"
#include "login/AclTestRecord.h"

namespace {

// Unix time of Tue, 14 Nov 2023 22:13:20 GMT. The expiry dates expected below are worked out from
// it, so changing this value means changing those strings too.
time_t gNow = 1700000000;
time_t TestClock() { return gNow; }

class SessionsTest : public RequestTest {
protected:
    // The base set-up has to come first because it provides server_. The fixed ServerId is what
    // the cookie pattern expects as 12AB34CD, and gNow is reset because it is a global that an
    // earlier test may have moved forward.
    void SetUp() override {
        RequestTest::SetUp();
        server_->ServerId = 0x12AB34CD;
        gNow = 1700000000;
        SetSessionClock(TestClock);
    }
    // Gives the clock back to the system, since the setting is global and would otherwise hold
    // later tests of the same process at gNow.
    void TearDown() override {
        SetSessionClock(nullptr);
        RequestTest::TearDown();
    }

    // Replaces the access list on disk and has the server load it, so a test can call it at any
    // point to start from known names and passwords.
    void WriteAccessList(const std::vector<ZYMDUserGroup>& records) {
        std::string path = folder_ + "/" + kAclFileName;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(kAclSignature, kAclSignatureSize);
        // Records are written as raw memory, 266 bytes apiece, which relies on ZYMDUserGroup
        // having exactly that size. Three records give 798 bytes after the signature.
        out.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size() * 266));
        // Closing flushes the stream; without it VlmZymoReadACL could read a file that is still
        // incomplete.
        out.close();
        chmod(path.c_str(), 0600);
        VlmZymoReadACL(server_);
    }

    // What one request produced. The request pointer stays usable after Ask has released the
    // session, and tests go on to read its group, variables and session through it.
    struct Answer {
        int accepted;
        std::string token;  // the token of the cookie sent back
        std::string cookie;
        HTTPRequest* request;
    };
    // Plays one request through VlmZymoUpdateUserToken. The user and account arguments fill the
    // forwarded name fields, which are mere claims by the sender; a null leaves the field as
    // NewRequest made it.
    Answer Ask(const std::string& cookie, const char* address = "127.0.0.1", const char* user = nullptr,
               const char* account = nullptr, const char* flagsHeader = nullptr) {
        HTTPRequest* r = NewRequest();
        unsigned a[4] = {};
        std::sscanf(address, "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]);
        for (int i = 0; i < 4; ++i) r->ClientAddress[i] = static_cast<uint8_t>(a[i]);
        if (!cookie.empty()) {
            // The cookie goes both into the request and into the HTTP_COOKIE variable, because the
            // check also rewrites that variable: after a first request it holds the newly issued
            // token.
            RequestSetText(r, &r->Cookie, cookie.c_str(), ZYMO_HERE);
            VlmZymoPutServerVariable(r, "HTTP_COOKIE", "", cookie.c_str(), 1);
        }
        if (user != nullptr) std::snprintf(r->ForwardedUserName, sizeof r->ForwardedUserName, "%s", user);
        if (account != nullptr) std::snprintf(r->ForwardedAccountName, sizeof r->ForwardedAccountName, "%s", account);
        if (flagsHeader != nullptr) VlmZymoAddHeaderToTable(r, &r->Headers, "Tarvex-WBEM-Flags", flagsHeader);
        // The check must run after all fields are filled, and SetCookie may be null afterwards, as
        // for a request that runs without a session; the answer then holds an empty cookie.
        Answer answer{VlmZymoUpdateUserToken(r), "", r->SetCookie != nullptr ? r->SetCookie : "", r};
        // Cuts off the attributes from the first semicolon on, leaving what a browser would send
        // back. With no semicolon, find returns npos and the whole text is kept.
        answer.token = answer.cookie.substr(0, answer.cookie.find(';'));
        if (!underWay_) VlmZymoReleaseSession(r);  // the request's end, as far as its session goes
        return answer;
    }
    // Token layout by position: 0-11 the name with its equals sign, 12-19 the server id, 20-23 the
    // user id, 24-31 the sequence number, 32-35 the type, 36-67 the digest. Digits 001F at
    // position 20 give 31. An empty token makes substr throw, so callers need a real one.
    static uint32_t UserIdOf(const std::string& token) { return std::stoul(token.substr(20, 4), nullptr, 16); }
    // Finds the live session by user id alone and returns a pointer into the server's own list, or
    // null when no session has that id.
    ZymoSession* SessionOf(const std::string& token) {
        for (ZymoSession* s = server_->Sessions; s != nullptr; s = s->Next)
            if (s->UserId == UserIdOf(token)) return s;
        return nullptr;
    }
    // A type 2 login of name and password from the browser's token.
    Answer LogIn(const std::string& token, const char* name, const char* password) {
        // The name is used twice: in building the token and as the forwarded user name of the
        // request that carries it.
        return Ask(VlmZymoManufactureSecurityToken(token.c_str(), name, password), "127.0.0.1", name);
    }
    bool underWay_ = false;  // whether Ask leaves its request under way
};

TEST_F(SessionsTest, AFirstRequestGetsACookieThatIsAcceptedAndRotated) {
    Answer first = Ask("");
    EXPECT_EQ(first.accepted, 0);
    EXPECT_TRUE(std::regex_match(first.cookie,
                                 std::regex("Tarvex-ZYMD=12AB34CD[0-9A-F]{12}0001[0-9A-F]{32}; expires=\\w{3}, \\d\\d "
                                            "\\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT; path=/; SameSite=Lax; HttpOnly")))
        << first.cookie;
    EXPECT_STREQ(FindServerVariable(first.request, "HTTP_COOKIE"), first.token.c_str());
    EXPECT_STREQ(first.request->UserGroup, "anonymous");
    // Thirty days unless minutes are set.
    EXPECT_NE(first.cookie.find("Thu, 14 Dec 2023 22:13:20 GMT"), std::string::npos) << first.cookie;
    // Ten minutes after 22:13:20 is 22:23:20 on the same day, the time the next line looks for.
    server_->Options.UserExpirationMinutes = 10;
    EXPECT_NE(Ask("").cookie.find("Tue, 14 Nov 2023 22:23:20 GMT"), std::string::npos);

    Answer second = Ask(first.token);
    EXPECT_EQ(second.accepted, 1);
    EXPECT_EQ(UserIdOf(second.token), UserIdOf(first.token));
    // Positions 24 to 31 are the sequence number: the user id stays the same while this number
    // must change with the accepted request.
    EXPECT_NE(second.token.substr(24, 8), first.token.substr(24, 8));
    Answer third = Ask(second.token);
    EXPECT_EQ(third.accepted, 1);
    // The same cookie once more is the last valid number and is still taken.
    EXPECT_EQ(Ask(second.token).accepted, 1);
    // By now the number has moved from first to second to third, and a slot remembers just the
    // current and the previous one, so the first is gone.
    EXPECT_EQ(Ask(first.token).accepted, 0);  // two rotations old
}

TEST_F(SessionsTest, ABadTokenRunsAnonymousAndLeavesTheSessionItNames) {
    WriteAccessList({AclTestRecord("anonymous", nullptr), AclTestRecord("administrator", "secret")});
    Answer login = LogIn(Ask("").token, "administrator", "secret");
    ASSERT_EQ(login.accepted, 1);
    ASSERT_STREQ(login.request->UserGroup, "administrator");
    std::string good = login.token;
    std::string changed = good;
    // Position 40 is the fifth digit of the digest. Choosing between A and B guarantees a
    // different character that is still hexadecimal, so the token fails on its digest and not on
    // its form.
    changed[40] = changed[40] == 'A' ? 'B' : 'A';
    std::string badField = good;
    // Position 22 lies inside the user id, so this token already fails when its fixed fields are
    // read as numbers.
    badField[22] = 'G';
    struct Case {
        const char* name;
        std::string cookie;
        const char* address;
    } cases[] = {
        {"one D1 digit changed", changed, "127.0.0.1"},
        {"cut to 40 characters", good.substr(0, 40), "127.0.0.1"},
        {"cut to 67 characters", good.substr(0, 67), "127.0.0.1"},
        {"a fixed field not hexadecimal", badField, "127.0.0.1"},
        {"another address", good, "10.1.2.3"},
        {"a name claimed in a header", changed + "; x=1", "127.0.0.1"},
    };
    // Held across the loop to show that a refused token neither renames the session it points to
    // nor rotates its numbers. Otherwise anyone could log a user out by sending a damaged cookie
    // with that user's id.
    ZymoSession* named = SessionOf(good);
    ASSERT_NE(named, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t current = named->Slot.Current;
        uint32_t previous = named->Slot.Previous;
        // Every case also claims the administrator's name in the forwarded field, which must give
        // no rights without an accepted token.
        Answer a = Ask(c.cookie, c.address, "administrator");
        EXPECT_EQ(a.accepted, 0);
        EXPECT_STREQ(a.request->UserGroup, "anonymous");
        EXPECT_FALSE(VlmZymoIsAdministrator(a.request));
        EXPECT_TRUE(VlmZymoIsAnonymousUser(a.request));
        EXPECT_NE(a.request->Session, named);
        EXPECT_STREQ(named->Name, "administrator");
        EXPECT_EQ(named->Slot.Current, current);
        EXPECT_EQ(named->Slot.Previous, previous);
    }
    // The untouched token still works after all the refusals, because none of them moved the
    // slot's numbers.
    Answer still = Ask(good);
    EXPECT_EQ(still.accepted, 1);
    EXPECT_STREQ(still.request->UserGroup, "administrator");
    // Without IpSecurity every client counts as 127.0.0.1.
    server_->StateFlags |= kStateIpSecurityOff;
    std::string open = Ask(Ask("").token).token;
    EXPECT_EQ(Ask(open, "10.1.2.3").accepted, 1);
}

TEST_F(SessionsTest, ALoginProvesANameOnlyWithItsPassword) {
    static IsapiProperty level4{kIsapiPropertySize, "P", 0, nullptr, 4, 4};
    WriteAccessList({AclTestRecord("anonymous", nullptr), AclTestRecord("administrator", "secret"),
                     AclTestRecord("operator", nullptr)});
    struct Case {
        const char* name;
        const char* password;
        const char* group;
        uint32_t rights;
    } cases[] = {
        {"administrator", "secret", "administrator", 0x80000003u},
        {"administrator", "wrong", "anonymous", 0x80000000u},
        {"Administrator", "secret", "anonymous", 0x80000000u},
        {"operator", "", "anonymous", 0x80000000u},  // no password yet: nothing to prove
    };
    // Every case starts from a new session, so an earlier success cannot carry over. The third row
    // shows that names are compared with regard to case. A refused login still has a session,
    // whose group must read anonymous.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ":" + c.password);
        Answer a = LogIn(Ask("").token, c.name, c.password);
        EXPECT_EQ(a.accepted, std::strcmp(c.group, "anonymous") != 0 ? 1 : 0);
        EXPECT_STREQ(a.request->UserGroup, c.group);
        EXPECT_STREQ(a.request->Session->Group, c.group);
        uint32_t rights = 0;
        VlmZymoGetAccessRights(a.request, &level4, &rights);
        // The two outcomes differ in the low two bits: 0x80000003 for the proven administrator,
        // 0x80000000 for anyone left anonymous.
        EXPECT_EQ(rights, c.rights);
    }
    // Digests over the empty hash of a list without passwords prove nothing either.
    std::filesystem::remove(folder_ + "/" + kAclFileName);
    // Dropping both the file and the list in memory makes WriteACL start afresh, so the passwords
    // from the top of the test are gone when the list is read back.
    server_->AccessList = nullptr;
    ASSERT_EQ(WriteACL(server_), 0);
    VlmZymoReadACL(server_);
    ASSERT_NE(server_->AccessList, nullptr);
    std::string token = Ask("").token;
    std::string forged = VlmZymoManufactureSecurityToken(token.c_str(), "administrator", "");
    // Keeps the first 68 characters of the login token and replaces what follows with a digest
    // over the browser's token and the name alone, which a sender can compute without knowing any
    // password.
    forged = forged.substr(0, kTokenLength) + Md5Text(token.substr(0, kTokenLength) + "administrator");
    Answer a = Ask(forged, "127.0.0.1", "administrator");
    EXPECT_EQ(a.accepted, 0);
    EXPECT_STREQ(a.request->UserGroup, "anonymous");
}

TEST_F(SessionsTest, SessionsExpireAndAFullListNeverGivesUpALiveLogin) {
    WriteAccessList({AclTestRecord("anonymous", nullptr), AclTestRecord("administrator", "secret")});
    Answer login = LogIn(Ask("").token, "administrator", "secret");
    ASSERT_STREQ(login.request->UserGroup, "administrator");
    std::string token = login.token;
    // The least recently used anonymous session goes first; its cache folder goes with it, but
    // not what a link in it points at.
    gNow += 1;
    Answer oldest = Ask("");
    std::string cache = folder_ + "/cache/USER" + oldest.token.substr(20, 4);
    std::filesystem::create_directories(cache);
    std::ofstream(folder_ + "/outside.txt") << "keep";
    std::filesystem::create_symlink(folder_ + "/outside.txt", cache + "/link");
    std::filesystem::create_directory_symlink(folder_, cache + "/folder");
    // With the login and the oldest session already there, 150 more clients overrun the limit of
    // 100, so sessions must be given up. The loop spans 150 seconds, well below the 900 of the
    // idle limit, so eviction is tested here and not expiry.
    for (int i = 0; i < 150; ++i) {
        gNow += 1;
        // The new token has to be kept, because the old one would be refused after two more
        // rotations.
        if (i % 50 == 0) token = Ask(token).token;  // the login stays in use
        Ask("", "127.0.0.3");
    }
    EXPECT_EQ(server_->SessionCount, kMaxSessions);
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/outside.txt"));
    Answer still = Ask(token);
    EXPECT_EQ(still.accepted, 1);
    EXPECT_STREQ(still.request->UserGroup, "administrator");
    token = still.token;

    // 901 seconds idle: anonymous again.
    gNow += 901;
    Answer idle = Ask(token);
    EXPECT_STREQ(idle.request->UserGroup, "anonymous");
    EXPECT_TRUE(VlmZymoIsAnonymousUser(idle.request));

    // When every session is a live login, a new request runs without one.
    for (ZymoSession* s = server_->Sessions; s != nullptr; s = s->Next) {
        // Proved, a fresh LastUse and a name together make a session a live login. The null
        // session expected below also depends on the list still being full at this point.
        s->Proved = 1;
        s->LastUse = gNow;
        std::snprintf(s->Name, sizeof s->Name, "%s", "administrator");
    }
    Answer none = Ask("");
    EXPECT_EQ(none.request->Session, nullptr);
    EXPECT_TRUE(VlmZymoIsAnonymousUser(none.request));
    EXPECT_FALSE(VlmZymoIsAdministrator(none.request));
    EXPECT_EQ(none.request->SetCookie, nullptr);
}

// A full list gives up the least recently used anonymous session only when no request of it is
// under way: that request's page lies in the cache folder that goes with the session.
TEST_F(SessionsTest, AFullListKeepsASessionWhoseRequestIsUnderWay) {
    // Makes Ask skip the release, so the first session stays marked busy while the list fills up.
    underWay_ = true;
    Answer busy = Ask("");
    underWay_ = false;
    Answer idle = Ask("");
    const std::string busyCache = folder_ + "/cache/USER" + busy.token.substr(20, 4);
    const std::string idleCache = folder_ + "/cache/USER" + idle.token.substr(20, 4);
    std::filesystem::create_directories(busyCache);
    std::filesystem::create_directories(idleCache);
    // Two sessions plus 99 make 101 for 100 places, so exactly one has to go. The busy one was
    // opened first, yet the idle one must be chosen. The clock stands still in this test, so age
    // in seconds does not separate the sessions.
    for (uint32_t i = 0; i < kMaxSessions - 1; ++i) Ask("", "127.0.0.3");
    EXPECT_EQ(server_->SessionCount, kMaxSessions);
    EXPECT_TRUE(std::filesystem::exists(busyCache));
    EXPECT_FALSE(std::filesystem::exists(idleCache));
    // Once it has ended, it may go like any other.
    ZymoEndRequest(busy.request);
    // As many new sessions as the list has places, so that the turn also comes to the one just
    // released.
    for (uint32_t i = 0; i < kMaxSessions; ++i) Ask("", "127.0.0.3");
    EXPECT_FALSE(std::filesystem::exists(busyCache));
}

TEST_F(SessionsTest, TheLocalAdministratorRuleNamesOnlyTheServersOwnAddresses) {
    // Both flags are set for the whole test, so the rows differ just in address, port and
    // forwarding. The first row meets all conditions and each later row breaks one of them.
    server_->StateFlags |= kStateLocalAccessEnabled | kStateLocalAdministrator;
    struct Case {
        const char* address;
        uint32_t port;
        uint32_t forwarded;
        bool administrator;
    } cases[] = {
        {"127.0.0.1", kProxyPort, 0, true},
        {"127.0.0.3", kProxyPort, 0, false},
        {"127.0.0.1", 49400, 0, false},
        {"127.0.0.1", kProxyPort, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " port " + std::to_string(c.port));
        server_->Port = c.port;
        HTTPRequest* r = NewRequest();
        unsigned a[4] = {};
        std::sscanf(c.address, "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]);
        for (int i = 0; i < 4; ++i) r->ClientAddress[i] = static_cast<uint8_t>(a[i]);
        // Ask offers no way to set ForwardFlags, and they must be in place before the check, so
        // the request is built here by hand.
        r->ForwardFlags = c.forwarded;
        VlmZymoUpdateUserToken(r);
        EXPECT_EQ(VlmZymoIsAdministrator(r), c.administrator);
        EXPECT_STREQ(r->UserGroup, c.administrator ? "administrator" : "anonymous");
    }
    server_->Port = kProxyPort;
    // Its cookie keeps working from the same address.
    Answer first = Ask("");
    Answer next = Ask(first.token);
    EXPECT_EQ(next.accepted, 1);
    // The same session pointer shows that the cookie led back to its session, and that the rule
    // did not simply open another one for the local client.
    EXPECT_EQ(next.request->Session, first.request->Session);
}

TEST_F(SessionsTest, APasswordChangeNeedsAnAdministratorsSession) {
    WriteAccessList({AclTestRecord("anonymous", nullptr), AclTestRecord("administrator", "secret"),
                     AclTestRecord("operator", "op")});
    struct Case {
        const char* name;
        const char* password;
        bool changed;
    } cases[] = {
        {"operator", "op", false},
        {"administrator", "secret", true},
    };
    // The order of the rows matters: the operator's attempt must come first, while the hash is
    // still that of "op". After the administrator's row the password is "fresh" and the operator's
    // login would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer login = LogIn(Ask("").token, c.name, c.password);
        ASSERT_EQ(login.accepted, 1);
        HTTPRequest* form = Ask(login.token).request;
        // An operator's token is built over the operator's own hash; the check refuses the group.
        std::string token = VlmZymoManufacturePwdChangeToken(form, "operator", "fresh");
        ASSERT_EQ(token.size(), 108u);
        // The session's user goes in as the user name and the account to be changed as the account
        // name; the two differ in the administrator's row.
        Answer change = Ask(token, "127.0.0.1", c.name, "operator");
        std::string hash;
        LookUpAccessRecord(server_, "operator", &hash, nullptr);
        // The stored hash is the MD5 text of name, colon and password, so reading it back shows
        // which password is in force.
        EXPECT_EQ(hash, Md5Text(c.changed ? "operator:fresh" : "operator:op"));
        EXPECT_EQ((change.request->SecurityFlags & kPasswordChangeNotDone) != 0, !c.changed);
    }
    // A name of 200 characters with a password of 60 is too long for the token, and the result is
    // empty instead of a shortened token.
    EXPECT_EQ(
        VlmZymoManufacturePwdChangeToken(Ask("").request, std::string(200, 'n').c_str(), std::string(60, 'p').c_str()),
        "");
}

TEST_F(SessionsTest, SpecialTokensOfForwardingAndSingleLogin) {
    WriteAccessList({AclTestRecord("anonymous", nullptr), AclTestRecord("administrator", "secret")});
    Answer login = LogIn(Ask("").token, "administrator", "secret");
    ASSERT_EQ(login.accepted, 1);
    std::string hash = Md5Text("administrator:secret");
    // The token stands behind another cookie to show that just the token is replaced and the text
    // before it is kept.
    std::string forwarded = CreateSecurityToken0003(("a=1; " + login.token).c_str(), hash, 0x0BADF00D, 0);
    ASSERT_EQ(forwarded.substr(0, 5), "a=1; ");
    Answer a = Ask(forwarded, "127.0.0.1", "administrator");
    EXPECT_EQ(a.accepted, 1);
    // The number handed to CreateSecurityToken0003 comes back as the sequence number of the cookie
    // issued next, at positions 24 to 31.
    EXPECT_EQ(a.token.substr(24, 8), "0BADF00D");
    EXPECT_STREQ(a.request->UserGroup, "administrator");
    EXPECT_EQ(Ask(CreateSecurityToken0003(login.token.c_str(), Md5Text("administrator:guess"), 7, 0), "127.0.0.1",
                  "administrator")
                  .accepted,
              0);

    // A request that asks for no cookie shares the session with UserId 0 and keeps its variable.
    Answer quiet = Ask("", "127.0.0.1", nullptr, nullptr, "NoCookie");
    EXPECT_EQ(quiet.request->UserId, 0u);
    EXPECT_STREQ(FindServerVariable(quiet.request, "HTTP_COOKIE"), "");

    // A single login of level 4 gets an administrator's cookie, also in the forwarded headers.
    HTTPRequest* sso = Ask("").request;
    // Allocated from the request, like the value below, so nothing here has to free it. The record
    // must be attached before GenerateSSOSTEUserToken is called, which takes the access level from
    // it.
    auto* record = static_cast<ZymoSsoPair*>(RequestAlloc(sso, sizeof(ZymoSsoPair) * kSsoPairCount, ZYMO_HERE));
    record[4].Value = RequestDup(sso, "4", ZYMO_HERE);
    sso->SsoRecord = record;
    GenerateSSOSTEUserToken(sso);
    EXPECT_STREQ(sso->UserGroup, "administrator");
    std::string cookie = sso->SetCookie;
    bool inHeaders = false;
    // rfind with position 0 tests whether the cookie begins with the header's value, since the
    // forwarded header carries no attributes such as expiry or path.
    for (ZymoHeaderEntry* h = sso->Headers; h != nullptr; h = h->Next)
        inHeaders = inHeaders || (std::strcmp(h->Name, "Cookie") == 0 && cookie.rfind(h->Value, 0) == 0);
    EXPECT_TRUE(inHeaders);
    // Sent back without its attributes, the cookie must be accepted by the ordinary check, so the
    // group now belongs to the session and not just to the single-login request.
    Answer after = Ask(cookie.substr(0, cookie.find(';')));
    EXPECT_EQ(after.accepted, 1);
    EXPECT_STREQ(after.request->UserGroup, "administrator");
}

}  // namespace
