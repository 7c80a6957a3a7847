// Redundant controller pairs: the redundant-controller parameters a
// controller reports, the per-controller redundancy operations, and the
// extractor that keeps only the primary of each pair in discovery's list.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "model/keys/QBigContainerOf.h"
#include "values/STRING.h"
#include "values/STRUCT.h"

class IControllerIdentityReceiver;
class QCache;
class QError;
class QPhysicalDrive;
class QScsiController;

inline constexpr int kFaultRedundancyIclNotEstablished = 293;
inline constexpr int kFaultRedundancyInvalidDrive = 302;

// The fields of the parameters over the controller's cache, mapped for callers.
class RedundantControllerDataAccessAspect {
public:
    // A fresh read: the mapped value and whether the controller answered.
    template <class T>
    struct Fresh {
        T value = T();
        bool read = false;
    };

    explicit RedundantControllerDataAccessAspect(QCache* cache) : cache_(cache) {}
    virtual ~RedundantControllerDataAccessAspect() { cache_ = nullptr; }
    virtual bool IsValid() const;

    bool GetCapabilityA() const;     // byte 0, bit 0
    bool GetCapabilityB() const;     // byte 0, bit 1
    uint8_t GetMode() const;         // byte 1
    bool GetSlotMatching() const;    // byte 2, bit 0
    bool GetRedundancyFlag() const;  // byte 2, bit 1
    bool GetPrimaryFlag() const;     // byte 2, bit 2
    int GetStatusCode() const;       // byte 3, as its error code
    bool GetByte4Bit0() const;
    bool GetByte4Bit1() const;
    bool GetByte8Bit0() const;            // inverted
    bool GetByte8Bit1() const;            // inverted
    STRUCT GetPairIdentifier() const;     // 32 bytes at 16
    STRUCT GetPartnerIdentifier() const;  // 32 bytes at 48
    STRING GetText() const;               // 32 characters at 80
    uint8_t GetByte112() const;           // 0 gives 5, 0x80 gives 4
    uint8_t GetByte113() const;
    uint8_t GetFirstSlot() const;   // byte 120
    uint8_t GetSecondSlot() const;  // byte 121
    uint8_t GetByte122() const;
    uint8_t GetByte123() const;

    // Read afresh from the controller; the value stays 0 when it did not answer.
    Fresh<uint8_t> ReadMode() const;
    Fresh<int> ReadStatusCode() const;
    Fresh<bool> ReadSlotMatching() const;
    Fresh<bool> ReadRedundancyFlag() const;
    Fresh<bool> ReadPrimaryFlag() const;

private:
    QCache* cache_;
};

// The redundancy operations of one controller.
class RedundantControllerAspect {
public:
    explicit RedundantControllerAspect(QScsiController* controller) : controller_(controller) {}
    bool IsValid() const;

    bool GetCapabilityA() const;
    bool GetCapabilityB() const;
    bool IsRedundant() const;
    bool IsPairPrimary() const;
    bool HasModeByte() const;
    bool GetSlotMatching() const;
    // Fills the error from the redundancy status; for 302 it names the
    // healthy drives the controller flags, and then the controller. True
    // when there is a redundancy error.
    bool CheckRedundancy(QError& error) const;
    void ReportPartnerIdentity(IControllerIdentityReceiver& receiver) const;
    static bool IsDriveFailed(const QPhysicalDrive& drive);

private:
    RedundantControllerDataAccessAspect Access() const;

    QScsiController* controller_;  // not owned
};

// A controller that may have a partner: it has the parameters, one of the
// two capabilities and the redundancy flag.
bool IsRedundantPairCandidate(QScsiController& controller);

// Whether another controller is the partner of the one it was built from.
class RedundantPredicate {
public:
    explicit RedundantPredicate(QScsiController& controller);
    bool operator()(QScsiController& other) const;

    // The other slot of the pair, 0 when the own slot is neither.
    static uint8_t PartnerSlotOf(uint8_t ownSlot, uint8_t firstSlot, uint8_t secondSlot);
    // An identifier of 32 zero bytes names no controller.
    static bool IsEmptyIdentifier(const STRUCT& identifier);

private:
    STRUCT identifier_;
    bool slotMatching_;
    uint8_t partnerSlot_;
};

// Sets the secondary of each redundant pair aside so that only the primary
// remains in discovery's lists.
class RedundantPairExtractor {
public:
    using Controllers = QBigContainerOf<QScsiController>;

    RedundantPairExtractor();
    ~RedundantPairExtractor();
    bool IsValid() const { return queue_ && kept_; }
    void Reset();

    void ExtractAll(Controllers& first, Controllers& second);
    void ExtractPair(QScsiController& a, QScsiController& b, Controllers& first, Controllers& second);
    void ExtractOne(QScsiController& a, Controllers& first, Controllers& second);
    void CopyExtracted(Controllers& container) const;
    bool HasPartner(QScsiController& controller) const;
    // A copy of the first kept partner; ask HasPartner first.
    QScsiController GetPartner(QScsiController& controller) const;
    void RemoveExtracted(uint16_t key);
    std::size_t GetExtractedCount() const { return kept_->size(); }

private:
    void PairQueue(Controllers& first, Controllers& second);
    void Pair(QScsiController& x, QScsiController& y, Controllers& first, Controllers& second);
    void TreatAsLone(QScsiController& x, Controllers& first, Controllers& second);

    std::unique_ptr<std::list<QScsiController*>> queue_;  // not owned
    std::unique_ptr<std::list<QScsiController>> kept_;
};
