/*
 * Saves map styles as rows of a GeoPackage table that is made only when the first style worth
 * keeping turns up. WriteLayerStyles passes over the styles of layers without features, checks the
 * texts of the others, and sends each statement through Run, which prepares, binds, steps and
 * finalizes it. Failures gather in the GeoPackage's status: one already there stops the work
 * before any SQL, and a new one ends the loop.
 */
#include "gpkg/layer_styles.h"

#include <sqlite3.h>

#include <vector>

#include "gpkg/layer_state.h"
#include "textio/utf8_text.h"

namespace veltra::gpkg {

namespace {

// The table as QGIS makes it, column for column.
constexpr const char* kCreateTable =
    "CREATE TABLE \"layer_styles\" ( \"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "\"f_table_catalog\" TEXT(256), \"f_table_schema\" TEXT(256), \"f_table_name\" TEXT(256), "
    "\"f_geometry_column\" TEXT(256), \"styleName\" TEXT(30), \"styleQML\" TEXT, "
    "\"styleSLD\" TEXT, \"useAsDefault\" BOOLEAN, \"description\" TEXT, \"owner\" TEXT(30), "
    "\"ui\" TEXT(30), \"update_time\" DATETIME DEFAULT "
    "(strftime('%Y-%m-%dT%H:%M:%fZ','now')))";

// ?1 is the last_change; left unbound it is NULL, and coalesce then takes the current UTC time.
constexpr const char* kRegister =
    "INSERT INTO gpkg_contents (table_name, data_type, identifier, description, last_change) "
    "VALUES ('layer_styles', 'attributes', 'layer_styles', '', "
    "coalesce(?1, strftime('%Y-%m-%dT%H:%M:%fZ','now')))";

// The numbers ?1 to ?6 follow the order of the list given to Run in WriteLayerStyles, so a change
// to one needs the same change in the other.
constexpr const char* kInsert =
    "INSERT INTO layer_styles (f_table_catalog, f_table_schema, f_table_name, "
    "f_geometry_column, styleName, styleQML, styleSLD, useAsDefault, description, owner, ui, "
    "update_time) VALUES ('', '', ?1, 'geom', ?2, ?3, ?4, 1, ?5, '', NULL, "
    "coalesce(?6, strftime('%Y-%m-%dT%H:%M:%fZ','now')))";

void Bind(sqlite3_stmt* statement, int index, const std::string& text) {
  // SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must outlive the
  // statement; Run finalizes it before its caller's strings can go.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Runs `sql` with the texts bound to ?1, ?2, ... (an empty last_change as NULL); records
// SQLite's failure as the GeoPackage's.
bool Run(GeoPackage& geoPackage, const char* sql, const std::vector<const std::string*>& texts) {
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(geoPackage.db, sql, -1, &statement, nullptr);
  if (code == SQLITE_OK) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // A null pointer leaves its parameter unbound, which SQLite reads as NULL, while an empty
      // string is bound as empty text.
      if (texts[i] != nullptr) Bind(statement, static_cast<int>(i + 1), *texts[i]);
    }
    code = sqlite3_step(statement);
    if (code == SQLITE_DONE) code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  if (code == SQLITE_OK) return true;
  geoPackage.status.sqliteCode = sqlite3_extended_errcode(geoPackage.db);
  // Falls back on the code of the failed call, so that a failure is not recorded as 0.
  if (geoPackage.status.sqliteCode == 0) geoPackage.status.sqliteCode = code;
  geoPackage.status.message = sqlite3_errmsg(geoPackage.db);
  return false;
}

// A table that names no layer with a geometry type gives false too, so its style is skipped
// without an error.
bool HasFeatures(const GeoPackage& geoPackage, const std::string& table) {
  for (const LayerState& layer : geoPackage.layers) {
    if (layer.definition.name == table && layer.definition.shape.type != GeometryType::None)
      return layer.features > 0;
  }
  return false;
}

}  // namespace

Status WriteLayerStyles(GeoPackage& geoPackage, std::span<const LayerStyle> styles) {
  if (Failed(geoPackage.status)) return geoPackage.status;
  if (geoPackage.db == nullptr) {
    geoPackage.status.sqliteCode = kMisuse;
    geoPackage.status.message = "the GeoPackage is not open";
    return geoPackage.status;
  }
  const std::string* lastChange = geoPackage.lastChange.empty() ? nullptr : &geoPackage.lastChange;
  bool made = false;
  for (const LayerStyle& style : styles) {
    if (!HasFeatures(geoPackage, style.table)) continue;
    for (const std::string* text : {&style.name, &style.description, &style.qml, &style.sld}) {
      if (!IsValidUtf8(*text)) {
        geoPackage.status.sqliteCode = kMisuse;
        geoPackage.status.message = "a style of " + style.table + " is not UTF-8";
        return geoPackage.status;
      }
    }
    // With three styles of which the first has a layer without features, the second makes and
    // registers the table, and the third is only inserted.
    if (!made && !(Run(geoPackage, kCreateTable, {}) && Run(geoPackage, kRegister, {lastChange})))
      break;
    made = true;
    if (!Run(geoPackage, kInsert,
             {&style.table, &style.name, &style.qml, &style.sld, &style.description, lastChange}))
      break;
  }
  return geoPackage.status;
}

}  // namespace veltra::gpkg
