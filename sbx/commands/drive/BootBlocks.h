// The blocks the program writes to a physical drive on its own: the factory
// initialisation block, the master boot record and the boot record.
#pragma once

#include "commands/buffers/QBasicBuffer.h"

inline constexpr int kFactoryInitLength = 212;
inline constexpr int kFactoryNoticeLength = 73;
inline constexpr int kFactoryNoticeFieldLength = 80;
inline constexpr int kSectorLength = 512;

// Positions of the messages in the master boot record.
inline constexpr int kMbrInvalidTableMessage = 139;
inline constexpr int kMbrLoadErrorMessage = 163;
inline constexpr int kMbrMissingSystemMessage = 194;
inline constexpr int kPartitionTableOffset = 446;
// Position of the message and of the marker in the boot record.
inline constexpr int kBootRecordMessage = 37;
inline constexpr int kBootRecordMarker = 506;
inline constexpr int kSignatureOffset = 510;

QBasicBuffer MakeFactoryInitBlock();
QBasicBuffer MakeMasterBootRecord();
QBasicBuffer MakeBootRecord();
