// Anchor of the web server library: keeps the archive non-empty whatever else it holds.
namespace zymo {
int LibraryAnchor() { return 0; }
}  // namespace zymo
