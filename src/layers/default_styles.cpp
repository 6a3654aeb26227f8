/*
 * Turns one table of looks, kLooks, into the style texts of an export's layers, so that QGIS and
 * other clients draw a layer from the same colours, sizes and patterns. DefaultStyles settles
 * which profiles get shades, then walks the table and has Qml and Sld each build a text for the
 * row. Both take a profile's colour from Shade, and both fall back to the row's plain colour where
 * there are no profiles to tell apart. The texts are put together by joining strings: only profile
 * names pass through Escaped, so whatever else goes in must already be fit for XML.
 */
#include "layers/default_styles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "number/shortest_double.h"

namespace veltra {

namespace {

// The order counts: QmlSymbol uses the value as an index into its type and class names, so a new
// kind needs an entry there at the same place, and a case in both symbol builders.
enum class Kind { Line, Marker, Fill };

// Each channel runs from 0 to 255, with a at 255 opaque. HexColour relies on that range.
struct Colour {
  int r, g, b, a;
};

// One layer's look: its symbol (a line, a point's marker or an area's fill) and its label.
struct Look {
  // The key of the row: it names the table, the style and the SLD layer, and is written into the
  // XML without escaping.
  const char* table;
  Kind kind;
  Colour colour;
  double size;          // mm: a line's width, a marker's size, a fill's outline width
  // Written as it stands into QML, whose names these are. SldSymbolizer compares it with the few
  // names it must translate, so a new pattern needs a look there too.
  const char* pattern;  // a line's style (solid, dash), a marker's shape, a fill's style
  Colour outline;       // of a marker or a fill
  // Set only for a layer with a field named profile, since the QML categories and the SLD filters
  // both read that field.
  bool byProfile;       // a shade for each profile
  // A field of the layer's own, written unescaped into both texts.
  const char* label;    // the field shown as the label; null: none
};

// Stands in the rows of lines, whose outline is not read.
constexpr Colour kNone{0, 0, 0, 0};

// In the layers' order (export_layers.h).
constexpr Look kLooks[] = {
    {"cross_sections", Kind::Line, {60, 60, 60, 255}, 0.5, "solid", kNone, false, "station"},
    {"surface_lines", Kind::Line, {120, 120, 120, 255}, 0.26, "solid", kNone, false, nullptr},
    {"surface_points", Kind::Marker, {90, 150, 60, 255}, 1.2, "circle", {50, 90, 30, 255}, false,
     nullptr},
    {"bank_points", Kind::Marker, {200, 40, 40, 255}, 2.4, "diamond", {120, 20, 20, 255}, false,
     nullptr},
    {"water_surface_extents", Kind::Line, {30, 80, 200, 160}, 0.8, "solid", kNone, true, nullptr},
    {"water_surfaces", Kind::Line, {30, 110, 230, 150}, 1.0, "solid", kNone, true, nullptr},
    {"centerlines", Kind::Line, {20, 60, 160, 255}, 0.7, "dash", kNone, false, nullptr},
    {"network_points", Kind::Marker, {0, 0, 0, 255}, 2.6, "square", {0, 0, 0, 255}, false, nullptr},
    {"flood_extents", Kind::Fill, {120, 170, 230, 110}, 0.3, "solid", {40, 90, 170, 255}, true,
     nullptr},
    {"storage_areas", Kind::Fill, {40, 120, 190, 255}, 0.4, "b_diagonal", {40, 120, 190, 255},
     false, nullptr},
    {"ineffective_areas", Kind::Fill, {110, 110, 110, 255}, 0.3, "f_diagonal",
     {110, 110, 110, 255}, false, nullptr},
    {"blocked_obstructions", Kind::Fill, {90, 60, 40, 255}, 0.3, "cross", {90, 60, 40, 255},
     false, nullptr},
    {"levees", Kind::Line, {140, 80, 20, 255}, 1.2, "solid", kNone, false, nullptr},
    {"structures", Kind::Line, {200, 0, 200, 255}, 1.0, "solid", kNone, false, nullptr},
    {"structure_profiles", Kind::Line, {200, 0, 200, 255}, 0.5, "dash", kNone, false, nullptr},
};

// The shade of profile k of n: from a lighter blue for the first to a darker for the last.
Colour Shade(Colour base, std::size_t k, std::size_t n) {
  // t runs from 0 at the first profile to 1 at the last. A single profile takes the middle, 0.5,
  // which also keeps n - 1 from being a divisor of zero.
  const double t = n > 1 ? static_cast<double>(k) / static_cast<double>(n - 1) : 0.5;
  const double factor = 1.1 - 0.25 * t;
  // The factor falls from 1.1 to 0.85, so a channel of 200 goes from 220 to 170 and one of 80 from
  // 88 to 68. Adding 0.5 before the cast rounds to the nearest whole number. The clamp holds
  // bright channels in range: 240 would otherwise give 264 at the first shade.
  const auto scale = [&](int c) { return std::clamp(static_cast<int>(c * factor + 0.5), 0, 255); };
  // Alpha is left alone, so that the profiles differ in shade but are equally translucent.
  return {scale(base.r), scale(base.g), scale(base.b), base.a};
}

// A number of a style: to two decimals, in its shortest form, whatever the locale.
std::string Number(double value) {
  std::string text;
  // Dividing the rounded whole number by 100 gives the double nearest to the two-decimal number,
  // whose shortest form has no stray digits: 0.5 / 0.28 = 1.7857... becomes 179 / 100 and is
  // written 1.79.
  AppendShortestDouble(text, std::round(value * 100) / 100);
  return text;
}

// Red, green, blue and alpha in decimal, as in 30,110,230,150. Alpha travels inside the colour
// here, while SLD needs it as a separate opacity.
std::string QgisColour(Colour c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
         std::to_string(c.a);
}

std::string HexColour(Colour c) {
  // Room for the hash sign, six digits and the closing zero: this fits only while every channel is
  // at most 255, two hex digits. Alpha is dropped, so a caller that needs it writes an opacity
  // beside the colour.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// A text in XML's attribute values and elements.
std::string Escaped(const std::string& text) {
  std::string out;
  // One pass over the input, so the ampersand of an entity just written is not escaped again:
  // a<b&c becomes a&lt;b&amp;c. Bytes outside ASCII go through unchanged, which keeps UTF-8 names
  // whole.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// The value goes in as given. Numbers are passed as text too, formed by Number so that the decimal
// sign is a point.
std::string Option(const char* name, const std::string& value) {
  return std::string("       <Option name=\"") + name + "\" type=\"QString\" value=\"" + value +
         "\"/>\n";
}

// A QML symbol of `look` in `colour`, named `name` (its number in the renderer).
std::string QmlSymbol(const Look& look, Colour colour, std::size_t name) {
  // Both lists follow the order of Kind.
  static constexpr const char* kTypes[] = {"line", "marker", "fill"};
  static constexpr const char* kClasses[] = {"SimpleLine", "SimpleMarker", "SimpleFill"};
  const int kind = static_cast<int>(look.kind);
  std::string qml = std::string("   <symbol type=\"") + kTypes[kind] + "\" name=\"" +
                    std::to_string(name) +
                    "\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">\n"
                    "    <layer class=\"" + kClasses[kind] +
                    "\" enabled=\"1\" locked=\"0\" pass=\"0\">\n     <Option type=\"Map\">\n";
  switch (look.kind) {
    case Kind::Line:
      // Here size is the width of the line itself; for a marker it is the marker's size, its
      // outline fixed at 0.2 mm, and for a fill it is the outline's width.
      qml += Option("line_color", QgisColour(colour)) + Option("line_style", look.pattern) +
             Option("line_width", Number(look.size)) + Option("line_width_unit", "MM") +
             Option("capstyle", "round") + Option("joinstyle", "round");
      break;
    case Kind::Marker:
      qml += Option("name", look.pattern) + Option("color", QgisColour(colour)) +
             Option("size", Number(look.size)) + Option("size_unit", "MM") +
             Option("outline_color", QgisColour(look.outline)) + Option("outline_style", "solid") +
             Option("outline_width", "0.2") + Option("outline_width_unit", "MM");
      break;
    case Kind::Fill:
      qml += Option("color", QgisColour(colour)) + Option("style", look.pattern) +
             Option("outline_color", QgisColour(look.outline)) + Option("outline_style", "solid") +
             Option("outline_width", Number(look.size)) + Option("outline_width_unit", "MM");
      break;
  }
  return qml + "     </Option>\n    </layer>\n   </symbol>\n";
}

// The renderer comes first, by categories or with a single symbol, then the labelling. The
// labelsEnabled flag and the labeling element hang on the same test of look.label and must stay in
// step.
std::string Qml(const Look& look, const std::vector<std::string>& profiles) {
  std::string qml =
      std::string("<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
                  "<qgis version=\"3.22.0\" styleCategories=\"Symbology|Labeling\" "
                  "labelsEnabled=\"") +
      (look.label != nullptr ? "1" : "0") + "\">\n";
  if (look.byProfile) {
    // A category a profile, and one for every other value (a feature without a profile name).
    qml += " <renderer-v2 type=\"categorizedSymbol\" attr=\"profile\" symbollevels=\"0\" "
           "enableorderby=\"0\" forceraster=\"0\">\n  <categories>\n";
    // A category finds its symbol by number, so this loop and the one that writes the symbols must
    // count alike. Two profiles use symbols 0 and 1, and the category for other values uses 2;
    // with no profiles that last category is the only one, with symbol 0.
    for (std::size_t k = 0; k < profiles.size(); ++k) {
      qml += "   <category render=\"true\" symbol=\"" + std::to_string(k) + "\" value=\"" +
             Escaped(profiles[k]) + "\" label=\"" + Escaped(profiles[k]) + "\"/>\n";
    }
    qml += "   <category render=\"true\" symbol=\"" + std::to_string(profiles.size()) +
           "\" value=\"\" label=\"\"/>\n  </categories>\n  <symbols>\n";
    for (std::size_t k = 0; k < profiles.size(); ++k)
      qml += QmlSymbol(look, Shade(look.colour, k, profiles.size()), k);
    // The symbol of the last category, in the look's unshaded colour, numbered just past the
    // profiles.
    qml += QmlSymbol(look, look.colour, profiles.size());
    qml += "  </symbols>\n </renderer-v2>\n";
  } else {
    qml += " <renderer-v2 type=\"singleSymbol\" symbollevels=\"0\" enableorderby=\"0\" "
           "forceraster=\"0\">\n  <symbols>\n" +
           QmlSymbol(look, look.colour, 0) + "  </symbols>\n </renderer-v2>\n";
  }
  if (look.label != nullptr) {
    qml += std::string(
               " <labeling type=\"simple\">\n  <settings calloutType=\"simple\">\n"
               "   <text-style fieldName=\"") +
           look.label +
           "\" isExpression=\"0\" fontSize=\"8\" fontSizeUnit=\"Point\" "
           "textColor=\"40,40,40,255\" textOpacity=\"1\" fontWeight=\"50\" fontItalic=\"0\">\n"
           "    <text-buffer bufferDraw=\"1\" bufferSize=\"0.8\" bufferSizeUnits=\"MM\" "
           "bufferColor=\"255,255,255,255\" bufferOpacity=\"1\"/>\n   </text-style>\n"
           "   <placement placement=\"2\" placementFlags=\"10\" dist=\"1\" distUnits=\"MM\"/>\n"
           "   <rendering obstacle=\"1\" drawLabels=\"1\" fontLimitPixelSize=\"0\"/>\n"
           "  </settings>\n </labeling>\n";
  }
  return qml + "</qgis>\n";
}

// The value is element text and goes in unescaped: callers pass numbers, hex colours and fixed
// words.
std::string SldParameter(const char* name, const std::string& value) {
  return std::string("       <se:SvgParameter name=\"") + name + "\">" + value +
         "</se:SvgParameter>\n";
}

// Millimetres as SLD's pixels, at the 0.28 mm pixel of its standard rendering.
std::string Pixels(double mm) { return Number(mm / 0.28); }

std::string SldSymbolizer(const Look& look, Colour colour) {
  // Alpha as a fraction of one: 150 / 255 is written 0.59. It is used for lines and solid fills;
  // the markers and hatches of kLooks are opaque and go without it.
  const std::string opacity = Number(colour.a / 255.0);
  switch (look.kind) {
    case Kind::Line: {
      std::string stroke = SldParameter("stroke", HexColour(colour)) +
                           SldParameter("stroke-opacity", opacity) +
                           SldParameter("stroke-width", Pixels(look.size));
      // Ten pixels drawn and five left open, which is 2.8 mm and 1.4 mm at the pixel size Pixels
      // uses.
      if (std::string(look.pattern) == "dash") stroke += SldParameter("stroke-dasharray", "10 5");
      return "     <se:LineSymbolizer>\n      <se:Stroke>\n" + stroke +
             "      </se:Stroke>\n     </se:LineSymbolizer>\n";
    }
    case Kind::Marker: {
      // The standard's well-known marks include circle and square but no diamond, so a diamond is
      // written as a square turned by 45 degrees. Other marker patterns are written as they are
      // and must be well-known names.
      const bool diamond = std::string(look.pattern) == "diamond";
      return std::string("     <se:PointSymbolizer>\n      <se:Graphic>\n       <se:Mark>\n"
                         "        <se:WellKnownName>") +
             (diamond ? "square" : look.pattern) +
             "</se:WellKnownName>\n        <se:Fill>\n " +
             SldParameter("fill", HexColour(colour)) + "        </se:Fill>\n        <se:Stroke>\n " +
             SldParameter("stroke", HexColour(look.outline)) +
             "        </se:Stroke>\n       </se:Mark>\n       <se:Size>" + Pixels(look.size) +
             "</se:Size>\n" + (diamond ? "       <se:Rotation>45</se:Rotation>\n" : "") +
             "      </se:Graphic>\n     </se:PointSymbolizer>\n";
    }
    case Kind::Fill: {
      std::string fill;
      // A solid fill takes colour and opacity directly. Any other pattern becomes a hatch, and one
      // that is neither of the two diagonals gets the plus mark, as cross does.
      if (std::string(look.pattern) == "solid") {
        fill = SldParameter("fill", HexColour(colour)) + SldParameter("fill-opacity", opacity);
      } else {
        // A hatch: a line mark repeated as the fill's graphic.
        const std::string mark = std::string(look.pattern) == "b_diagonal"   ? "shape://slash"
                                 : std::string(look.pattern) == "f_diagonal" ? "shape://backslash"
                                                                             : "shape://plus";
        fill = "       <se:GraphicFill>\n        <se:Graphic>\n         <se:Mark>\n"
               "          <se:WellKnownName>" + mark +
               "</se:WellKnownName>\n          <se:Stroke>\n " +
               SldParameter("stroke", HexColour(colour)) +
               "          </se:Stroke>\n         </se:Mark>\n         <se:Size>8</se:Size>\n"
               "        </se:Graphic>\n       </se:GraphicFill>\n";
      }
      return "     <se:PolygonSymbolizer>\n      <se:Fill>\n" + fill +
             "      </se:Fill>\n      <se:Stroke>\n" +
             SldParameter("stroke", HexColour(look.outline)) +
             SldParameter("stroke-width", Pixels(look.size)) +
             "      </se:Stroke>\n     </se:PolygonSymbolizer>\n";
    }
  }
  // Not reached for the three kinds, each of which returns above; it gives the function a value on
  // every path.
  return "";
}

// With a profile, the rule bears its name and draws only the features whose profile field equals
// it. With null, the rule is named after the table and has no filter, so it applies to every
// feature.
std::string SldRule(const Look& look, Colour colour, const std::string* profile) {
  std::string rule = "    <se:Rule>\n     <se:Name>" +
                     (profile != nullptr ? Escaped(*profile) : std::string(look.table)) +
                     "</se:Name>\n";
  // The name is escaped for the XML alone: a parser turns it back, so the comparison is with the
  // name as the layer stores it.
  if (profile != nullptr) {
    rule += "     <ogc:Filter>\n      <ogc:PropertyIsEqualTo>\n       "
            "<ogc:PropertyName>profile</ogc:PropertyName>\n       <ogc:Literal>" +
            Escaped(*profile) + "</ogc:Literal>\n      </ogc:PropertyIsEqualTo>\n     </ogc:Filter>\n";
  }
  rule += SldSymbolizer(look, colour);
  // The label follows the shape's symbolizer, since the symbolizers of a rule are drawn in their
  // order and the text should lie on top.
  if (look.label != nullptr) {
    rule += std::string("     <se:TextSymbolizer>\n      <se:Label>\n       <ogc:PropertyName>") +
            look.label +
            "</ogc:PropertyName>\n      </se:Label>\n      <se:Font>\n " +
            SldParameter("font-size", "11") + "      </se:Font>\n      <se:Fill>\n " +
            SldParameter("fill", "#282828") + "      </se:Fill>\n     </se:TextSymbolizer>\n";
  }
  return rule + "    </se:Rule>\n";
}

std::string Sld(const Look& look, const std::vector<std::string>& profiles) {
  std::string sld = std::string(
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<StyledLayerDescriptor xmlns=\"http://www.opengis.net/sld\" "
                        "xmlns:ogc=\"http://www.opengis.net/ogc\" "
                        "xmlns:se=\"http://www.opengis.net/se\" version=\"1.1.0\">\n"
                        " <NamedLayer>\n  <se:Name>") +
                    look.table + "</se:Name>\n  <UserStyle>\n   <se:Name>" + look.table +
                    "</se:Name>\n   <se:FeatureTypeStyle>\n";
  if (look.byProfile) {
    for (std::size_t k = 0; k < profiles.size(); ++k)
      sld += SldRule(look, Shade(look.colour, k, profiles.size()), &profiles[k]);
    // Without profiles the loop writes nothing; this one unfiltered rule in the base colour keeps
    // the layer drawn.
    if (profiles.empty()) sld += SldRule(look, look.colour, nullptr);
  } else {
    sld += SldRule(look, look.colour, nullptr);
  }
  return sld + "   </se:FeatureTypeStyle>\n  </UserStyle>\n </NamedLayer>\n</StyledLayerDescriptor>\n";
}

}  // namespace

std::vector<gpkg::LayerStyle> DefaultStyles(const std::vector<std::string>& profileNames) {
  // Static, so that the reference below can bind to either list without a copy.
  static const std::vector<std::string> kNoProfiles;
  // The limit itself still gets shades: 50 names are passed on, while 51 are replaced by the empty
  // list, which leads Qml and Sld to the base colour for all features.
  const std::vector<std::string>& profiles =
      profileNames.size() <= kMaxStyledProfiles ? profileNames : kNoProfiles;
  std::vector<gpkg::LayerStyle> styles;
  for (const Look& look : kLooks) {
    // The table's name serves as the style's name as well.
    styles.push_back({look.table, look.table, "The default style of the layer",
                      Qml(look, profiles), Sld(look, profiles)});
  }
  return styles;
}

}  // namespace veltra
