#include "layers/default_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

const gpkg::LayerStyle& StyleOf(const std::vector<gpkg::LayerStyle>& styles, const char* table) {
  for (const gpkg::LayerStyle& style : styles) {
    if (style.table == table) return style;
  }
  static const gpkg::LayerStyle kNone;
  ADD_FAILURE() << "no style for " << table;
  return kNone;
}

// A profile's name stands in the styles as XML text, whatever it holds; each profile is a
// category of the layers drawn by profile, and one more takes the features without a profile.
TEST(DefaultStyles, EveryProfileACategoryItsNameEscapedAsXml) {
  const std::vector<gpkg::LayerStyle> styles = DefaultStyles({"10 yr", "Q<100> & \"peak\" 'a'"});
  for (const char* table : {"water_surfaces", "water_surface_extents", "flood_extents"}) {
    const gpkg::LayerStyle& style = StyleOf(styles, table);
    EXPECT_EQ(Count(style.qml, "<category "), 3u) << table;
    EXPECT_EQ(Count(style.qml, "value=\"Q&lt;100&gt; &amp; &quot;peak&quot; &apos;a&apos;\""), 1u)
        << table;
    EXPECT_EQ(Count(style.sld, "<ogc:Literal>Q&lt;100&gt; &amp; &quot;peak&quot; &apos;a&apos;"
                               "</ogc:Literal>"),
              1u)
        << table;
    EXPECT_EQ(Count(style.qml, "Q<100>"), 0u) << table;
  }
  EXPECT_EQ(Count(StyleOf(styles, "cross_sections").qml, "fieldName=\"station\""), 1u);
  EXPECT_EQ(Count(StyleOf(styles, "cross_sections").qml, "categorizedSymbol"), 0u);
}

// Beyond the profiles that get a shade, every profile is drawn in the one blue.
TEST(DefaultStyles, ManyProfilesOneBlue) {
  std::vector<std::string> profiles;
  for (std::size_t k = 0; k <= kMaxStyledProfiles; ++k) profiles.push_back("PF " + std::to_string(k));
  const auto styles = DefaultStyles(profiles);
  const gpkg::LayerStyle& style = StyleOf(styles, "flood_extents");
  EXPECT_EQ(Count(style.qml, "<category "), 1u);
  EXPECT_EQ(Count(style.sld, "<se:Rule>"), 1u);
  profiles.pop_back();
  EXPECT_EQ(Count(StyleOf(DefaultStyles(profiles), "flood_extents").qml, "<category "),
            kMaxStyledProfiles + 1);
}

}  // namespace
}  // namespace veltra
