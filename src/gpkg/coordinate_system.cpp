/*
 * Turns an authority's code or the text of a file into a CoordinateSystem by way of PROJ, and
 * compares and labels the results. A reading makes its own Context, which sets PROJ up and catches
 * its first error, then an Object holding the PROJ system that the name and definition are taken
 * from. SystemOfText tries IdentifiedSystem first and falls back to a system of its own; an
 * authority's row is filled by AuthoritySystem on either path. What the readings share is the
 * folder set by UseDatabaseFolder.
 */
#include "gpkg/coordinate_system.h"

#include <proj.h>

#include <charconv>
#include <utility>
#include <vector>

#include "textio/platform.h"
#include "textio/utf8_text.h"

namespace veltra::gpkg {

namespace {

// Read by each Context as it is constructed, without a lock, so a later change does not reach a
// Context already made.
std::string gDatabaseFolder;

// A PROJ context of one reading, with the first error PROJ reports kept as the reason.
struct Context {
  PJ_CONTEXT* context = nullptr;
  std::string reason;

  Context() {
    context = proj_context_create();
    proj_log_level(context, PJ_LOG_ERROR);
    // PROJ keeps this object's address for its log calls, so a Context must stay where it is;
    // hence no copying.
    proj_log_func(context, this, Log);
    proj_context_set_enable_network(context, 0);
    if (!gDatabaseFolder.empty()) {
      std::string path = gDatabaseFolder;
      if (path.back() != '/' && path.back() != '\\') path += '/';
      path += "proj.db";
      platform::FileIdentity identity;
      // Without the file the path is left unset and PROJ's own search stays in force.
      if (platform::IdentityOf(path, identity))
        proj_context_set_database_path(context, path.c_str(), nullptr, nullptr);
    }
  }
  ~Context() { proj_context_destroy(context); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  static void Log(void* data, int level, const char* message) {
    Context& self = *static_cast<Context*>(data);
    // Keeps the first error until the reason is cleared, so a follow-up error does not replace the
    // cause.
    if (level != PJ_LOG_ERROR || message == nullptr || !self.reason.empty()) return;
    std::string_view text(message);
    // PROJ names the function that failed first ("proj_create: missing ]"): the reason alone.
    if (text.starts_with("proj_")) {
      if (const std::size_t colon = text.find(": "); colon != std::string_view::npos)
        text.remove_prefix(colon + 2);
    }
    // With no line break, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\n'));
    self.reason = text;
  }
};

// An object of PROJ's, destroyed at the end of its scope.
struct Object {
  // Null after a failed creation, so callers test it before use. An Object is declared after its
  // Context and so is destroyed before it.
  PJ* object = nullptr;
  explicit Object(PJ* made) : object(made) {}
  ~Object() { proj_destroy(object); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// A code that organization_coordsys_id can hold: a positive whole number.
bool IntegerCode(const char* text, std::int32_t& code) {
  if (text == nullptr) return false;
  const std::string_view digits(text);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  // The whole text must be digits: "2180" passes, while "2180a", "0" and a number beyond 32 bits
  // do not.
  return error == std::errc() && end == digits.data() + digits.size() && code > 0;
}

// PROJ's WKT 1 in GDAL's dialect on one line; a system that WKT 1 cannot hold as WKT 2.
std::string Definition(Context& context, PJ* crs) {
  const char* const options[] = {"MULTILINE=NO", "OUTPUT_AXIS=YES", nullptr};
  const char* wkt = proj_as_wkt(context.context, crs, PJ_WKT1_GDAL, options);
  if (wkt == nullptr) wkt = proj_as_wkt(context.context, crs, PJ_WKT2_2019, options);
  // The text belongs to `crs` and lasts only as long as PROJ keeps it, so it is copied out here.
  return wkt == nullptr ? std::string() : std::string(wkt);
}

// The row of an authority's system.
SystemReading AuthoritySystem(Context& context, PJ* crs, std::string organization,
                              std::int32_t code) {
  SystemReading reading;
  reading.read = true;
  // Compared before the move below empties `organization`, and in capitals, as both callers pass
  // it. EPSG 2271 gets srsId 2271; ESRI 102003 keeps that code but gets kOwnSrsId.
  reading.system.srsId = organization == "EPSG" ? code : kOwnSrsId;
  reading.system.organization = std::move(organization);
  reading.system.code = code;
  const char* name = proj_get_name(crs);
  reading.system.name = name == nullptr ? std::string() : name;
  reading.system.definition = Definition(context, crs);
  return reading;
}

// The authority's system that PROJ takes `crs` for with full confidence, EPSG's before any
// other's; false where there is none with a code organization_coordsys_id can hold.
bool IdentifiedSystem(Context& context, PJ* crs, SystemReading& reading) {
  // PROJ allocates this array alongside the list, one entry per candidate at the same index; both
  // are released at the end.
  int* confidence = nullptr;
  PJ_OBJ_LIST* candidates = proj_identify(context.context, crs, nullptr, nullptr, &confidence);
  if (candidates == nullptr) return false;
  int chosen = -1;
  std::string chosenAuthority;
  std::int32_t chosenCode = 0;
  const int count = proj_list_get_count(candidates);
  for (int k = 0; k < count; ++k) {
    if (confidence[k] != 100) continue;
    Object candidate(proj_list_get(context.context, candidates, k));
    const char* authority = proj_get_id_auth_name(candidate.object, 0);
    std::int32_t code = 0;
    if (authority == nullptr || !IntegerCode(proj_get_id_code(candidate.object, 0), code)) continue;
    const std::string upper = Upper(authority);
    // The first usable candidate is taken, and only the first EPSG one can displace it: ESRI then
    // EPSG ends with EPSG, EPSG then ESRI stays with EPSG.
    if (chosen < 0 || (upper == "EPSG" && chosenAuthority != "EPSG")) {
      chosen = k;
      chosenAuthority = upper;
      chosenCode = code;
    }
  }
  if (chosen >= 0) {
    // Fetched again by index, because the loop's Object destroyed its candidate at the end of its
    // pass.
    Object identified(proj_list_get(context.context, candidates, chosen));
    reading = AuthoritySystem(context, identified.object, chosenAuthority, chosenCode);
  }
  proj_list_destroy(candidates);
  proj_int_list_destroy(confidence);
  return chosen >= 0;
}

}  // namespace

void UseDatabaseFolder(std::string folder) { gDatabaseFolder = std::move(folder); }

SystemReading SystemOfCode(std::string_view authority, std::int32_t code) {
  Context context;
  const std::string upper = Upper(authority);
  const std::string codeText = std::to_string(code);
  Object crs(proj_create_from_database(context.context, upper.c_str(), codeText.c_str(),
                                       PJ_CATEGORY_CRS, 0, nullptr));
  if (crs.object == nullptr) {
    SystemReading unknown;
    // PROJ may fail without logging an error, so the reason has a fallback.
    unknown.reason = context.reason.empty() ? "crs not found" : context.reason;
    return unknown;
  }
  return AuthoritySystem(context, crs.object, upper, code);
}

SystemReading SystemOfText(std::string_view bytes) {
  SystemReading reading;
  // The mark goes before the blanks, since IsBlank does not match its bytes and would stop at
  // them.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty() && IsBlank(bytes.front())) bytes.remove_prefix(1);
  while (!bytes.empty() && IsBlank(bytes.back())) bytes.remove_suffix(1);
  if (bytes.empty()) {
    reading.reason = "the file is empty";
    return reading;
  }
  // The text reaches PROJ as a C string, which would end at the first NUL. This also turns away
  // UTF-16 text with ASCII letters in it.
  if (bytes.find('\0') != std::string_view::npos) {
    reading.reason = "the file holds NUL bytes, it is no text";
    return reading;
  }
  std::string text;
  AppendAsUtf8(text, bytes);
  Context context;
  Object crs(proj_create(context.context, text.c_str()));
  // A PROJ string describes an operation unless it says it is a system (+type=crs).
  if ((crs.object == nullptr || !proj_is_crs(crs.object)) &&
      (text.starts_with('+') || text.starts_with("proj=")) &&
      text.find("type=crs") == std::string::npos) {
    proj_destroy(crs.object);
    crs.object = proj_create(context.context, (text + " +type=crs").c_str());
    // The first attempt's error no longer applies. If the retry fails too, the earliest reason
    // stays.
    if (crs.object != nullptr) context.reason.clear();
  }
  if (crs.object == nullptr) {
    reading.reason = context.reason.empty() ? "not a coordinate system" : context.reason;
    return reading;
  }
  // PROJ also creates objects that are no system, such as an ellipsoid or an operation.
  if (!proj_is_crs(crs.object)) {
    reading.reason = "not a coordinate system";
    return reading;
  }
  // `reading` is filled only when this returns true, so the lines below start from an untouched
  // one.
  if (IdentifiedSystem(context, crs.object, reading)) return reading;
  reading.read = true;
  reading.system.organization = "NONE";
  // Systems of their own share this one number, so the code alone does not tell two of them apart.
  reading.system.code = kOwnSrsId;
  reading.system.srsId = kOwnSrsId;
  const char* name = proj_get_name(crs.object);
  reading.system.name = name == nullptr || *name == '\0' ? "Unknown" : name;
  reading.system.definition = Definition(context, crs.object);
  return reading;
}

bool EquivalentSystems(const CoordinateSystem& a, const CoordinateSystem& b) {
  if (a.organization.empty() || b.organization.empty())
    return a.organization.empty() && b.organization.empty();
  // Spares a PROJ context for identical rows. The definition has to match as well, because two
  // different systems of their own are both "NONE" with code 100000.
  if (a.organization == b.organization && a.code == b.code && a.definition == b.definition)
    return true;
  Context context;
  Object first(proj_create(context.context, a.definition.c_str()));
  Object second(proj_create(context.context, b.definition.c_str()));
  // A definition that PROJ cannot read makes the two count as different.
  return first.object != nullptr && second.object != nullptr &&
         proj_is_equivalent_to_with_ctx(context.context, first.object, second.object,
                                        PJ_COMP_EQUIVALENT) != 0;
}

std::string SystemLabel(const CoordinateSystem& system) {
  if (system.organization.empty()) return {};
  // The code is left out, as it is the same kOwnSrsId for such systems; the name tells them apart.
  if (system.organization == "NONE") return "a system of its own, " + system.name;
  return system.organization + ":" + std::to_string(system.code) + ", " + system.name;
}

}  // namespace veltra::gpkg
