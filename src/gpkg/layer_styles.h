// The GeoPackage's table layer_styles, where GIS clients keep the styles of its layers (QGIS
// reads the default one of a layer as it opens it, and writes the same table when a user saves
// a style into the GeoPackage): made with the columns QGIS gives it, and registered in
// gpkg_contents as the attributes table it is.
#pragma once

#include <span>
#include <string>

#include "gpkg/geopackage.h"

namespace veltra::gpkg {

struct LayerStyle {
  std::string table;        // the feature layer it styles (f_table_name)
  std::string name;         // styleName
  std::string description;  // description
  std::string qml;          // styleQML: QGIS's own form of the style
  std::string sld;          // styleSLD: the same as an OGC Styled Layer Descriptor
};

// Writes `styles` into layer_styles, each its layer's default (useAsDefault 1), in the order
// given, f_geometry_column "geom" and update_time the GeoPackage's last_change; a style whose
// layer has no feature (and so is not written) is left out, and without any style left the table
// is not made. Call it after the last feature and before Finish. Its failure, as every other,
// is the GeoPackage's first.
Status WriteLayerStyles(GeoPackage& geoPackage, std::span<const LayerStyle> styles);

}  // namespace veltra::gpkg
