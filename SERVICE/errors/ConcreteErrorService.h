// The error list of one controller: its own errors and faults, those of its
// physical drives, then array by array those of the array and its logical
// drives, each turned into request errors that name the objects concerned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/ErrorService.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"

class QErrorListIterator;
class QScsiController;

namespace Service {

class ConcreteErrorService : public ErrorService {
public:
    // The list is gathered here, once; a path without a controller gives an
    // empty list and a service that is not valid.
    explicit ConcreteErrorService(std::unique_ptr<ContextCapsule> path);
    ConcreteErrorService(const ConcreteErrorService&) = delete;
    ConcreteErrorService& operator=(const ConcreteErrorService&) = delete;
    ~ConcreteErrorService() override;

    bool IsValid() const override;
    Iterator Begin() override { return errors_.cbegin(); }
    Iterator End() override { return errors_.cend(); }

    // "HAS_ERROR", "FOCUS".
    std::int32_t GetHasError();
    std::string GetFocus();

    const GetServiceMethodTables<ConcreteErrorService>& GetMethodTables() const;

private:
    void Gather();
    // Converts every error the iterator accepts once the codes are skipped.
    void Append(QErrorListIterator errors, const unsigned short* skipCodes, unsigned short count);

    CSignature marker_;
    std::unique_ptr<ContextCapsule> path_;
    QScsiController* controller_ = nullptr;
    JErrorList errors_;
};

}  // namespace Service
