// Hands out identity keys from one process-wide list of reference-counted
// identities: the lowest key nobody holds is reused, else a new one is made.
#pragma once

#include <list>

#include "model/keys/DKey.h"
#include "model/keys/QIdentity.h"
#include "model/keys/ReferenceCount.h"

class IKeyReceiver;

class KeyGenerator {
public:
    // Entry n (from 1) carries key n; entries are only ever appended. The list
    // holds one use of each entry, so an entry counting 1 is free.
    class ReferenceCountList : public std::list<ReferenceCount<QIdentity<DKey>>*> {
    public:
        ReferenceCountList() = default;
        ReferenceCountList(const ReferenceCountList&) = delete;
        ReferenceCountList& operator=(const ReferenceCountList&) = delete;
        virtual ~ReferenceCountList();
    };

    KeyGenerator() = default;
    KeyGenerator(const KeyGenerator&) = default;
    KeyGenerator& operator=(const KeyGenerator&) = default;

    // Gives the receiver a holder of its key; when all 0xFFFE keys are held
    // it gives an empty holder, which reads as no key.
    virtual void AssignKey(IKeyReceiver& receiver);
    virtual ~KeyGenerator();

    // The process-wide list.
    static ReferenceCountList& GetReferenceCountList();
};
