// The holders that property extractors write: one value each, starting at 0
// (an empty text), one distinct type per property derived from these shapes.
#pragma once

#include <cstdint>

#include "values/STRING.h"

template <class T>
class NumericValue {
public:
    NumericValue() = default;
    T Get() const { return value_; }
    void Set(T value) { value_ = value; }

private:
    T value_ = 0;
};

class ByteValue : public NumericValue<uint8_t> {};  // flags hold 0 or 1
class WordValue : public NumericValue<uint16_t> {};
class LongValue : public NumericValue<uint32_t> {};
class QuadValue : public NumericValue<uint64_t> {};

class StringValue {
public:
    static constexpr int kModelNameLength = 32;
    static constexpr int kIdentityTextLength = 16;

    explicit StringValue(int capacity = kModelNameLength) : value_(capacity) {}
    STRING Get() const { return value_; }
    // Keeps its own capacity: the text is cut or zero-filled to it.
    void Set(const STRING& text) { value_ = text; }

private:
    STRING value_;
};

// The controller's properties, one type each, so that the node's overloaded
// Get picks the extractor by the holder.
#define VLM_PROPERTY_VALUE(Name, Shape) \
    class Name : public Shape {};

// Flags and bytes.
VLM_PROPERTY_VALUE(IsExternalValue, ByteValue)
VLM_PROPERTY_VALUE(IsFibreAttachedValue, ByteValue)
VLM_PROPERTY_VALUE(HasHostSlotNumberValue, ByteValue)
VLM_PROPERTY_VALUE(HasUsableCacheValue, ByteValue)
VLM_PROPERTY_VALUE(HasIdentifyByte40Value, ByteValue)
VLM_PROPERTY_VALUE(IsSupportedHardwareValue, ByteValue)
VLM_PROPERTY_VALUE(IsEmbeddedValue, ByteValue)
VLM_PROPERTY_VALUE(IsLocationUnknownValue, ByteValue)
VLM_PROPERTY_VALUE(UsesCacheForTransformationsValue, ByteValue)
VLM_PROPERTY_VALUE(IsExpansionSupportedValue, ByteValue)
VLM_PROPERTY_VALUE(IsExpansionAllowedNowValue, ByteValue)
VLM_PROPERTY_VALUE(IsRaidMigrationSupportedValue, ByteValue)
VLM_PROPERTY_VALUE(IsRaidMigrationAllowedNowValue, ByteValue)
VLM_PROPERTY_VALUE(IsStripeSizeMigrationSupportedValue, ByteValue)
VLM_PROPERTY_VALUE(IsStripeSizeMigrationAllowedNowValue, ByteValue)
VLM_PROPERTY_VALUE(IsExtensionSupportedValue, ByteValue)
VLM_PROPERTY_VALUE(IsExtensionAllowedNowValue, ByteValue)
VLM_PROPERTY_VALUE(IdentifyByte40Value, ByteValue)
VLM_PROPERTY_VALUE(HasSlotNumberValue, ByteValue)
VLM_PROPERTY_VALUE(HasPciLocationValue, ByteValue)
VLM_PROPERTY_VALUE(IdentityFlagValue, ByteValue)
VLM_PROPERTY_VALUE(StoredIdentifyFlagValue, ByteValue)
VLM_PROPERTY_VALUE(CacheStatusBit0Value, ByteValue)
VLM_PROPERTY_VALUE(CacheStatusBit1ClearValue, ByteValue)
VLM_PROPERTY_VALUE(CacheModulePresentValue, ByteValue)
VLM_PROPERTY_VALUE(HasLogicalDrivesValue, ByteValue)
VLM_PROPERTY_VALUE(HasSwvrSectorsValue, ByteValue)
VLM_PROPERTY_VALUE(LogicalDriveSizeChangedValue, ByteValue)
VLM_PROPERTY_VALUE(FailSafeFirstValue, ByteValue)
VLM_PROPERTY_VALUE(FailSafeSecondClearValue, ByteValue)
VLM_PROPERTY_VALUE(FailSafeSecondValue, ByteValue)
VLM_PROPERTY_VALUE(DoubleParityShieldSupportValue, ByteValue)

// 16-bit values; the key has two holders.
VLM_PROPERTY_VALUE(ControllerTypeValue, WordValue)
VLM_PROPERTY_VALUE(HostSlotNumberValue, WordValue)
VLM_PROPERTY_VALUE(KeyValue, WordValue)
VLM_PROPERTY_VALUE(ControllerKeyValue, WordValue)
VLM_PROPERTY_VALUE(SlotNumberValue, WordValue)
VLM_PROPERTY_VALUE(ArrayCountValue, WordValue)
VLM_PROPERTY_VALUE(PhysicalDriveCountValue, WordValue)
VLM_PROPERTY_VALUE(LogicalDriveCountValue, WordValue)
VLM_PROPERTY_VALUE(HasPartitionsValue, WordValue)

// 32-bit values, sizes in 512-byte blocks; the total cache has two holders.
VLM_PROPERTY_VALUE(PciLocationValue, LongValue)
VLM_PROPERTY_VALUE(ReadCacheSizeValue, LongValue)
VLM_PROPERTY_VALUE(WriteCacheSizeValue, LongValue)
VLM_PROPERTY_VALUE(TotalCacheSizeValue, LongValue)
VLM_PROPERTY_VALUE(TotalCacheMemoryValue, LongValue)
VLM_PROPERTY_VALUE(CacheSize222Value, LongValue)
VLM_PROPERTY_VALUE(AvailableCacheSizeValue, LongValue)
VLM_PROPERTY_VALUE(TransformationMemoryValue, LongValue)
VLM_PROPERTY_VALUE(BlockSizeValue, LongValue)

#undef VLM_PROPERTY_VALUE

// Texts: the model name in 32 characters, the world-wide-name text in 16.
class ModelNameValue : public StringValue {
public:
    ModelNameValue() : StringValue(kModelNameLength) {}
};
class WorldWideNameTextValue : public StringValue {
public:
    WorldWideNameTextValue() : StringValue(kIdentityTextLength) {}
};
