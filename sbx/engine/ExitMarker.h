// The file a client's session end touches, so that whoever watches it learns
// that a session ended.
#pragma once

namespace Images {

// The variable naming the marker file.
inline constexpr char kExitMarkerVariable[] = "MARLOW_SBXQN_EXIT_MARKER_FILE";

// Creates the file the variable names (mode 0600), or sets the time of an
// existing one, keeping its content. Only an absolute path is used, a link
// at that path is not followed, only a regular file is touched, nothing
// waits, and failures are ignored.
void TouchExitMarker();

}  // namespace Images
