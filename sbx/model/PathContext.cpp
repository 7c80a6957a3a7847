// The base of the path contexts and the cache part.
#include "model/PathContext.h"

#include "commands/QCache.h"

ContextCapsule::~ContextCapsule() = default;
bool ContextCapsule::IsValid() const { return marker_.IsValid(); }

CacheContext::~CacheContext() { cache_ = nullptr; }
bool CacheContext::IsValid() const { return cache_ == nullptr || cache_->IsValid(); }
bool CacheContext::HasCache() const { return cache_ != nullptr; }
QCache* CacheContext::GetCache() const { return cache_; }
void CacheContext::SetCache(QCache* cache) { cache_ = cache; }
