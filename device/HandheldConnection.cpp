/*
 * Bundles a handheld simulator folder with a device link built over it. The second constructor
 * takes the folder, clock and user interface from the application core.
 */
#include "device/HandheldConnection.h"

#include "app/AppCore.h"
#include "device/HandheldFolder.h"

namespace dvel {

HandheldConnection::HandheldConnection(std::filesystem::path folder, Clock& clock,
                                       UserInterface& ui)
    : handheld_(std::move(folder), clock), link_(handheld_, clock, ui) {}

HandheldConnection::HandheldConnection(AppCore& core)
    : HandheldConnection(HandheldFolder(core.RegistryFiles(), core.DataDirectory), core.clock,
                         core.ui) {}

}  // namespace dvel
