/*
 * Brackets a run of added rows in a SQLite savepoint, so that the run can be kept or taken back as
 * a whole. BeginPart opens the savepoint and records one mark per layer; EndPart releases it, or
 * rolls the database back and then resets the layers in memory from the marks, so that both agree
 * again. Marks and layers are matched by index, which needs the layers declared during a part to
 * stand after the older ones.
 */
#include "gpkg/geopackage_parts.h"

#include <algorithm>

#include "gpkg/layer_state.h"
#include "textio/utf8_text.h"

namespace veltra::gpkg {

Status BeginPart(GeoPackage& geoPackage, std::string_view partValue) {
  if (Failed(geoPackage.status)) return geoPackage.status;
  // Parts do not nest: a second BeginPart before EndPart fails, and that failure stays in the
  // status.
  if (geoPackage.db == nullptr || !geoPackage.parts || geoPackage.inPart) {
    geoPackage.status = {kMisuse, "a part that cannot begin", {}};
    return geoPackage.status;
  }
  if (!IsValidUtf8(partValue)) {
    geoPackage.status = {kMisuse, "a part's text that is not UTF-8", {}};
    return geoPackage.status;
  }
  // The rows of the parts before it go in first: taking this part back keeps them.
  for (LayerState& layer : geoPackage.layers) {
    if (!geopackage_detail::FlushRows(geoPackage, layer)) return geoPackage.status;
  }
  if (!geopackage_detail::Execute(geoPackage, "SAVEPOINT veltra_part")) return geoPackage.status;
  geoPackage.partMarks.clear();
  for (const LayerState& layer : geoPackage.layers) {
    PartMark mark;
    mark.features = layer.features;
    mark.largestBlob = layer.largestBlob;
    std::copy(std::begin(layer.extent), std::end(layer.extent), mark.extent);
    mark.shape = layer.definition.shape;
    mark.columns = layer.definition.columns.size();
    // An insert statement is the sign that the layer's table is made.
    mark.hadTable = layer.insert != nullptr;
    mark.mapped = layer.mapped;
    mark.view = layer.view;
    mark.narrowLater = layer.narrowLater;
    geoPackage.partMarks.push_back(std::move(mark));
  }
  geoPackage.partValue = partValue;
  geoPackage.inPart = true;
  return geoPackage.status;
}

Status EndPart(GeoPackage& geoPackage, bool keep) {
  if (!geoPackage.inPart) {
    if (!Failed(geoPackage.status)) geoPackage.status = {kMisuse, "no part to end", {}};
    return geoPackage.status;
  }
  // Cleared before the status is looked at, so a part that failed is over too.
  geoPackage.inPart = false;
  if (Failed(geoPackage.status)) return geoPackage.status;
  if (keep) {
    geopackage_detail::Execute(geoPackage, "RELEASE veltra_part");
    geoPackage.partMarks.clear();
    return geoPackage.status;
  }
  // Rows still waiting never reached SQLite, so the rollback cannot undo them; BeginPart flushed
  // the older ones, so these are all the part's.
  for (LayerState& layer : geoPackage.layers) {
    layer.pending.clear();
    layer.pendingBytes.clear();
    layer.pendingRows = 0;
  }
  // The layers first declared in the part go, with their statements.
  const std::size_t kept = geoPackage.partMarks.size();
  for (std::size_t k = kept; k < geoPackage.layers.size(); ++k)
    geopackage_detail::FinalizeInserts(geoPackage.layers[k]);
  geoPackage.layers.erase(geoPackage.layers.begin() + static_cast<std::ptrdiff_t>(kept),
                          geoPackage.layers.end());
  // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
  if (!geopackage_detail::Execute(geoPackage, "ROLLBACK TO veltra_part; RELEASE veltra_part"))
    return geoPackage.status;
  for (std::size_t k = 0; k < kept; ++k) {
    LayerState& layer = geoPackage.layers[k];
    PartMark& mark = geoPackage.partMarks[k];
    const bool columnsAdded = layer.definition.columns.size() != mark.columns;
    // With 4 columns marked and 6 now, the last two go.
    layer.definition.columns.resize(mark.columns);
    // A table made in the part is gone; one whose columns grew has them no more.
    if (!mark.hadTable || columnsAdded) geopackage_detail::FinalizeInserts(layer);
    if (mark.hadTable && columnsAdded && !geopackage_detail::PrepareInserts(geoPackage, layer))
      return geoPackage.status;
    layer.features = mark.features;
    layer.largestBlob = mark.largestBlob;
    std::copy(std::begin(mark.extent), std::end(mark.extent), layer.extent);
    layer.definition.shape = mark.shape;
    layer.mapped = mark.mapped;
    layer.view = std::move(mark.view);
    layer.narrowLater = mark.narrowLater;
  }
  geoPackage.partMarks.clear();
  return geoPackage.status;
}

}  // namespace veltra::gpkg
