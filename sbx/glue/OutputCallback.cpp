// The stream-backed output callback of the scripting mode.
#include "glue/OutputCallback.h"

namespace Glue {

void OstreamOutputCallback::Write(const std::string& text) { *stream_ << text << std::endl; }

std::unique_ptr<OutputCallback> OstreamOutputCallback::Clone() const {
    return std::make_unique<OstreamOutputCallback>(*stream_);
}

}  // namespace Glue
