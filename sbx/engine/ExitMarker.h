// The file a client's session end touches, so that whoever watches it learns
// that a session ended.
#pragma once

namespace Images {

// The variable naming the marker file.
inline constexpr char kExitMarkerVariable[] = "MARLOW_SBXQN_EXIT_MARKER_FILE";

// Creates the file the variable's whole value names (a relative path from
// the current folder), or sets the time of an existing one, keeping its
// content. A link at that path is not followed, only a regular file is
// touched, nothing waits, and failures are ignored. A new file gets 0600,
// not the default under the file-creation mask: the daemon's mask is 0, so
// that would make it world-writable.
void TouchExitMarker();

}  // namespace Images
