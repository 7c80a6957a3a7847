// The base of the path contexts and the parts that name no model object: the
// system-property source and the cache. Each part that names an object asks
// that object for its validity, so it is defined with it (arrays, logical and
// physical drives, tapes, switches; the controller part with the path context).
#include "model/devices/PathContext.h"

#include "commands/cache/QCache.h"

ContextCapsule::~ContextCapsule() = default;
bool ContextCapsule::IsValid() const { return marker_.IsValid(); }

SystemPropertyContext::~SystemPropertyContext() { source_ = nullptr; }
bool SystemPropertyContext::HasSource() const { return source_ != nullptr; }
SystemPropertySource* SystemPropertyContext::GetSource() const { return source_; }
void SystemPropertyContext::SetSource(SystemPropertySource* source) { source_ = source; }
bool SystemPropertyContext::IsValid() const { return source_ == nullptr || source_->IsValid(); }

CacheContext::~CacheContext() { cache_ = nullptr; }
bool CacheContext::IsValid() const { return cache_ == nullptr || cache_->IsValid(); }
bool CacheContext::HasCache() const { return cache_ != nullptr; }
QCache* CacheContext::GetCache() const { return cache_; }
void CacheContext::SetCache(QCache* cache) { cache_ = cache; }
