/*
 * Answers questions about the controller a path context names. RAID tables and the use of cache
 * for transformations come from a family personality, while the transformation memory comes from
 * the controller's cache. A caller first looks up the answering object through the context, which
 * may yield null. Activation makes the same cache current that the memory figure is read from.
 */
#include "model/node/controller/ControllerServices.h"

#include "atoms/ControllerFields.h"
#include "commands/cache/QCache.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/devices/PathContext.h"
#include "model/node/families/QAbstractController.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "values/QError.h"

// Services set on the context win over a node it names. Both casts go sideways to another base of
// the same object, so a context lacking that part gives null.
const ControllerServices* ControllerServicesOf(const ContextCapsule& context) {
    const auto* part = dynamic_cast<const ControllerServicesContext*>(&context);
    if (part != nullptr && part->HasControllerServices()) return part->GetControllerServices();
    // A context naming a controller node: the node answers.
    const auto* node = dynamic_cast<const ScsiControllerContext*>(&context);
    return node != nullptr && node->HasController() ? &node->GetController()->GetControllerServices() : nullptr;
}

// The personality is cloned, so the caller's object may go away; the cache is only pointed to and
// must outlive this object.
PersonalityControllerServices::PersonalityControllerServices(const QAbstractController& personality, QCache* cache,
                                                             bool largeVolumes)
    : personality_(personality.Clone()), cache_(cache), largeVolumes_(largeVolumes) {}

PersonalityControllerServices::PersonalityControllerServices(const PersonalityControllerServices& other)
    : ControllerServices(other),
      personality_(other.personality_->Clone()),
      cache_(other.cache_),
      largeVolumes_(other.largeVolumes_) {}

PersonalityControllerServices::~PersonalityControllerServices() = default;

bool PersonalityControllerServices::IsValid() const {
    return personality_ != nullptr && personality_->IsValid() && cache_ != nullptr && cache_->IsValid();
}

std::unique_ptr<ControllerRaidTable> PersonalityControllerServices::CreateRaidTable() const {
    return personality_->CreateRaidTable();
}

std::unique_ptr<ControllerRaidTable> PersonalityControllerServices::GetRaidTable() const {
    return personality_->GetRaidTable();
}

bool PersonalityControllerServices::CheckRaidTable(const public_RAID::Raid& level, QError& error) const {
    if (level.GetCode() == kDoubleParityShieldCode) {
        // 1100: the family cannot do dual parity; 1101: this controller does not offer it.
        if (!CreateRaidTable()->HasLevel(kDoubleParityShieldCode)) {
            error = QError(1100);
            return false;
        }
        // The offered table is asked only after the complete one, so the two codes tell a family
        // limit from a limit of this controller.
        if (!GetRaidTable()->HasLevel(kDoubleParityShieldCode)) {
            error = QError(1101);
            return false;
        }
        return true;
    }
    if (GetRaidTable()->HasLevel(level)) return true;
    // The level's too-few code is also its not-offered code.
    level.CheckMinimumDrives(0, error);
    return false;
}

bool PersonalityControllerServices::UsesCacheForTransformations() const {
    return personality_->UsesCacheForTransformations();
}

uint32_t PersonalityControllerServices::GetTransformationMemory() const {
    if (!UsesCacheForTransformations()) return 0;
    // The value is widened before doubling so the product cannot wrap: 0x1000 gives 0x2000, while
    // 0x80000000 gives 0x100000000 and is cut to 0xFFFFFFFF.
    const uint64_t doubled = uint64_t{static_cast<uint32_t>(TransformationMemoryAtom(cache_).Value())} * 2;
    return doubled > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(doubled);
}

void PersonalityControllerServices::Activate() const { QCurrentCache::Set(cache_); }
