// Keeps the library non-empty until its first real source lands; remove it then.
namespace dvel {
void Placeholder_device() {}
}  // namespace dvel
