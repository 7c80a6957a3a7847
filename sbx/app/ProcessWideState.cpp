// The one process-wide application state.
#include "ProcessWideState.h"

ProcessWideApplicationState& TheProcessWideApplicationState() {
    static ProcessWideApplicationState state;
    return state;
}
