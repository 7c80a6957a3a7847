// The mark that one user of the program is editing a controller image: an
// ownership mark between users, not a thread lock, held in memory only.
#pragma once

#include "glue/User.h"
#include "values/QSignature.h"

class JError;

namespace Images {

class UserLock : public CSignature {
public:
    UserLock() = default;
    UserLock(const UserLock&) = default;
    UserLock& operator=(const UserLock&) = default;
    virtual ~UserLock();

    virtual bool IsValid() const;
    // The user takes a free lock or keeps his own; 2564 when another user
    // holds it. The empty user taking a free lock leaves it free: a request
    // without a user never gets this far, the image store refuses it first.
    virtual void Acquire(const Glue::User& user, JError& error);
    virtual bool IsFree() const;
    virtual bool IsOwner(const Glue::User& user) const;
    virtual bool IsExpired() const;
    virtual void ForceOwner(const Glue::User& user);
    // Only the owner gives the lock back.
    virtual void Release(const Glue::User& user);

    Glue::User GetOwner() const { return owner_; }

private:
    Glue::User owner_;  // the empty user: free
};

}  // namespace Images
