// Builds every operation of the keyed container over the controller node, so
// that the node's declarations keep what the container needs of them.
#include "model/DKey.h"
#include "model/QBigContainerOf.h"
#include "model/QScsiController.h"

template class QBigContainerOf<QScsiController>;
