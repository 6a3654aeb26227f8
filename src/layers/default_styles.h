// The default look of each layer of an export's GeoPackage, stored in its layer_styles table
// (gpkg/layer_styles.h) so that a GIS client opens the layers drawn as a river model is read:
// cut lines dark with their station as a label, banks red, ground points small, the centerline
// blue and dashed, water surfaces and flood outlines translucent blue, a shade a profile, levees
// brown, areas hatched, structures magenta. Each style in QGIS's own form (QML) and as an OGC
// Styled Layer Descriptor (SLD) for other clients.
#pragma once

#include <string>
#include <vector>

#include "gpkg/layer_styles.h"

namespace veltra {

// The most profiles that get a shade of their own; beyond, every profile one blue.
inline constexpr std::size_t kMaxStyledProfiles = 50;

// Every feature layer's style, for an export of `profileNames` (in the header's order, the
// first the lightest blue); the writer keeps those of the layers it writes.
std::vector<gpkg::LayerStyle> DefaultStyles(const std::vector<std::string>& profileNames);

}  // namespace veltra
