/*
 * Keeps the editing mark as a single owner, with the default-constructed user meaning free, so
 * taking, forcing and releasing are all plain assignments to owner_.
 */
#include "engine/UserLock.h"

#include "glue/JError.h"

namespace Images {

UserLock::~UserLock() = default;

bool UserLock::IsValid() const { return CSignature::IsValid() && owner_.IsValid(); }

void UserLock::Acquire(const Glue::User& user, JError& error) {
    // A refused user leaves the owner untouched; only the error changes.
    if (!IsFree() && !IsOwner(user)) {
        error = JError(RequestErrorCode::kImageHeldByOtherUser);
        return;
    }
    owner_ = user;
}

bool UserLock::IsFree() const { return owner_ == Glue::User(); }

bool UserLock::IsOwner(const Glue::User& user) const { return owner_ == user; }

bool UserLock::IsExpired() const { return false; }

// Makes no ownership check, so the displaced owner's later Release no longer matches and does
// nothing.
void UserLock::ForceOwner(const Glue::User& user) { owner_ = user; }

void UserLock::Release(const Glue::User& user) {
    if (IsOwner(user)) owner_ = Glue::User();
}

}  // namespace Images
