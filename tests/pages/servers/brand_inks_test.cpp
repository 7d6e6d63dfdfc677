// The brand colours of a server row and a subscription card's header on the light and the dark
// theme: every text reaches a contrast of 4.5 on what it is drawn on and every icon or control 3,
// a readable provider colour is kept as it is, and without a brand the theme's colours stand.

#include <gtest/gtest.h>

#include <array>

#include "pages/servers/rows/brand_inks.h"
#include "pages/theme/color_contrast.h"

namespace tovik {
namespace {

double contrast(const QColor& ink, const QColor& background) {
  return contrastRatio(relativeLuminance(composeOver(ink, background)), relativeLuminance(background));
}

ZoroColors brandOf(std::initializer_list<std::pair<ZoroColorRole, const char*>> roles) {
  ZoroColors brand;
  for (const auto& [role, color] : roles) brand.colors[role] = QColor(QString::fromLatin1(color));
  return brand;
}

struct Case {
  const char* name;
  ZoroColors brand;
};

std::vector<Case> cases() {
  using R = ZoroColorRole;
  return {
      {"no brand", {}},
      // A dark header whose texts and controls are as dark as the header itself.
      {"dark header, dark inks", brandOf({{R::subsHeaderColor, "#1E3A5F"},
                                          {R::disclosureHeaderTextColor, "#1E3A5F"},
                                          {R::disclosureSubHeaderTextColor, "#203050"},
                                          {R::subHeaderButtonColor, "#1E3A5F"},
                                          {R::additionalOptionsButtonColor, "#22334A"},
                                          {R::supportIconColor, "#EAF1FE"},
                                          {R::profileWebPageIconColor, "#FFFFFF"}})},
      // A pale header with pale inks and no button colours (the theme's muted colours must adapt).
      {"pale header, pale inks", brandOf({{R::subsHeaderColor, "#FAFAF0"},
                                          {R::disclosureHeaderTextColor, "#F0F0F0"},
                                          {R::disclosureSubHeaderTextColor, "#DDDDDD"}})},
      // Readable colours the provider chose, on rows too.
      {"readable", brandOf({{R::subsHeaderColor, "#FFFFFF"},
                            {R::disclosureHeaderTextColor, "#1E3A5F"},
                            {R::serverRowBackgroundColor, "#FFFFFF"},
                            {R::serverRowTitleTextColor, "#5A1E1E"}})},
      // Rows: a translucent background, titles in the background's own colour.
      {"rows, unreadable", brandOf({{R::serverRowBackgroundColor, "#80102030"},
                                    {R::serverRowTitleTextColor, "#102030"},
                                    {R::serverRowSubTitleTextColor, "#203040"},
                                    {R::serverRowChevronColor, "#102030"},
                                    {R::selectedServerRowColor, "#2B6BF3"}})},
      // A brand with only page backgrounds: the rows' and header's theme colours stand.
      {"backgrounds only",
       [] {
         ZoroColors b;
         b.backgrounds = {QColor("#000000")};
         return b;
       }()},
  };
}

TEST(BrandInks, HeaderTextsReach45AndControls3OnLightAndDark) {
  for (const AppPalette* palette : {&AppPalette::light(), &AppPalette::dark()}) {
    for (const bool compact : {false, true}) {
      for (const Case& c : cases()) {
        const GroupHeaderInks inks = groupHeaderInks(c.brand, *palette, compact);
        const std::string where =
            std::string(c.name) + (palette == &AppPalette::light() ? " light" : " dark") + (compact ? " compact" : "");
        EXPECT_GE(contrast(inks.name, inks.background), 4.5) << where;
        EXPECT_GE(contrast(inks.meta, inks.background), 4.5) << where;
        EXPECT_GE(contrast(inks.update, inks.background), 3.0) << where;
        EXPECT_GE(contrast(inks.more, inks.background), 3.0) << where;
        const QColor chip = compact ? inks.background : composeOver(palette->accent, inks.background);
        EXPECT_GE(contrast(inks.supportIcon, chip), 3.0) << where;
        EXPECT_GE(contrast(inks.websiteIcon, chip), 3.0) << where;
        EXPECT_GE(contrast(inks.logsIcon, chip), 3.0) << where;
        if (c.brand.active())
          EXPECT_GE(contrast(inks.chipLabel, composeOver(palette->accent, inks.background)), 4.5) << where;
      }
    }
  }
}

TEST(BrandInks, RowTextsReach45AndTheChevron3OnLightAndDark) {
  for (const AppPalette* palette : {&AppPalette::light(), &AppPalette::dark()}) {
    for (const bool highlighted : {false, true}) {
      for (const Case& c : cases()) {
        const ServerRowInks inks = serverRowInks(c.brand, *palette, highlighted);
        const std::string where = std::string(c.name) + (palette == &AppPalette::light() ? " light" : " dark") +
                                  (highlighted ? " chosen" : "");
        // The rule holds for what the provider coloured: a role of its own or the row's
        // background (the theme's own pairs are the theme's).
        using R = ZoroColorRole;
        const auto branded = [&c, highlighted](R role) {
          return c.brand[role] || c.brand[R::serverRowBackgroundColor] ||
                 (highlighted && c.brand[R::selectedServerRowColor]);
        };
        if (branded(R::serverRowTitleTextColor)) EXPECT_GE(contrast(inks.title, inks.background), 4.5) << where;
        if (branded(R::serverRowSubTitleTextColor)) EXPECT_GE(contrast(inks.subtitle, inks.background), 4.5) << where;
        if (branded(R::serverRowChevronColor)) EXPECT_GE(contrast(inks.chevron, inks.background), 3.0) << where;
      }
    }
  }
}

TEST(BrandInks, GroupRowsBlendTheHeaderColourOverTheirOwnBackground) {
  for (const AppPalette* palette : {&AppPalette::light(), &AppPalette::dark()}) {
    for (const bool active : {false, true}) {
      const QColor base = active ? palette->selectedRow : palette->card;
      for (const Case& c : cases()) {
        const GroupRowInks inks = groupRowInks(c.brand, *palette, active);
        const std::string where =
            std::string(c.name) + (palette == &AppPalette::light() ? " light" : " dark") + (active ? " active" : "");
        const std::optional<QColor> panel = c.brand[ZoroColorRole::subsHeaderColor];
        EXPECT_EQ(inks.background, panel ? composeOver(*panel, base) : base) << where;
        // The rule holds for what the provider coloured (the theme's own pairs are the theme's).
        using R = ZoroColorRole;
        const auto branded = [&](R role) { return panel || c.brand[role]; };
        if (branded(R::disclosureHeaderTextColor)) EXPECT_GE(contrast(inks.name, inks.background), 4.5) << where;
        if (branded(R::disclosureSubHeaderTextColor)) {
          EXPECT_GE(contrast(inks.meta, inks.background), 4.5) << where;
          EXPECT_GE(contrast(inks.chevron, inks.background), 3.0) << where;
        }
      }
    }
  }
  const AppPalette& light = AppPalette::light();
  // A readable provider colour stays as chosen; without a brand the row is the theme's.
  EXPECT_EQ(groupRowInks(cases()[3].brand, light, false).name, QColor("#1E3A5F"));
  EXPECT_EQ(groupRowInks({}, light, false),
            (GroupRowInks{light.card, light.foreground, light.mutedForeground, light.mutedForeground}));
  EXPECT_EQ(groupRowInks({}, light, true).background, light.selectedRow);
}

TEST(BrandInks, ReadableProviderColoursAreKeptAndNoBrandKeepsTheTheme) {
  const std::vector<Case> all = cases();
  const AppPalette& light = AppPalette::light();
  const GroupHeaderInks readable = groupHeaderInks(all[3].brand, light, false);
  EXPECT_EQ(readable.name, QColor("#1E3A5F"));
  EXPECT_EQ(serverRowInks(all[3].brand, light, false).title, QColor("#5A1E1E"));

  for (const AppPalette* palette : {&AppPalette::light(), &AppPalette::dark()}) {
    const GroupHeaderInks plain = groupHeaderInks({}, *palette, false);
    EXPECT_FALSE(plain.panel.has_value());
    EXPECT_EQ(plain.background, palette->card);
    EXPECT_EQ(plain.name, palette->foreground);
    EXPECT_EQ(plain.meta, palette->mutedForeground);
    EXPECT_EQ(plain.chipLabel, palette->accentForeground);
    const ServerRowInks row = serverRowInks({}, *palette, false);
    const ServerRowInks chosen = serverRowInks({}, *palette, true);
    EXPECT_EQ(row,
              (ServerRowInks{palette->card, palette->foreground, palette->mutedForeground, palette->mutedForeground}));
    EXPECT_EQ(chosen.background, palette->selectedRow);
    EXPECT_EQ(chosen.title, palette->primary);
  }
}

}  // namespace
}  // namespace tovik
