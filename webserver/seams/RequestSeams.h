// Seams of the request path to the parts of the server that come later. None is left: the tags of
// other agents' extensions are asked in proxy/Proxy.h. Kept for the units that include it.
#pragma once

#include <string>

#include "http/HttpRequest.h"
