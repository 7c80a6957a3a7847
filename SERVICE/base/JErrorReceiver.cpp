// The command receiver: the error flag goes up once and stays up.
#include "base/JErrorReceiver.h"

namespace Service {

JErrorReceiver::~JErrorReceiver() = default;

void JErrorReceiver::ReceiveError(const JError& error) {
    hasError_ = true;
    OnError(error);
}

}  // namespace Service
