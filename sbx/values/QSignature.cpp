// Validity markers: destruction stamps the marker so stale pointers can be told apart.
#include "values/QSignature.h"

QSignature::~QSignature() { StampDestroyed(marker_); }

bool QSignature::IsValid() const { return marker_ == kSignatureAlive; }

CSignature::~CSignature() { StampDestroyed(marker_); }
