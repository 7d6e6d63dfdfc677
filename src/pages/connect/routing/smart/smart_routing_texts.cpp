/*
 * Turns the edited smart options into the short texts of the preview and the regions row, and
 * filters the compiled rules by outbound tag. The functions keep no state: the controller passes
 * in the draft, catalog and names, so the texts follow unsaved edits.
 */
#include "pages/connect/routing/smart/smart_routing_texts.h"

#include <QStringList>
#include <algorithm>

#include "service/connect/compiler/connection_compiler.h"

namespace tovik {

namespace {

// Gives region codes one form for comparing and naming, so "de" becomes "DE".
QString upper(const std::string& code) { return QString::fromStdString(code).toUpper(); }

}  // namespace

// A single chosen server is one entry whatever the draft says: with an entryCount of 4 the result
// is 1, but 4 for a source or automatic selection.
std::int64_t effectiveEntryCount(const std::optional<ServerSelection>& storedSelection,
                                 const SmartRoutingSettings& draft) {
  if (storedSelection && storedSelection->kind == SelectionKind::server) return 1;
  return draft.entryCount();
}

std::vector<XrayRoutingRule> smartRulesFor(const SmartRoutingSettings& draft, const RegionCatalog& catalog,
                                           const std::string& tag) {
  std::vector<XrayRoutingRule> kept;
  for (XrayRoutingRule& rule : ConnectionCompiler::smartRules(draft, catalog)) {
    // A rule without an outbound tag matches no tag and is dropped; the kept rules stay in
    // compiled order.
    if (rule.outboundTag == std::optional<std::string>(tag)) kept.push_back(std::move(rule));
  }
  return kept;
}

QString directPreview(const AppLocalizations& texts, const SmartRoutingSettings& draft, const RegionCatalog* catalog) {
  QStringList labels;
  const auto add = [&labels](const QString& label) {
    // Skips a label already listed, so two options with the same text show once.
    if (!labels.contains(label)) labels << label;
  };
  if (draft.directPrivate()) add(texts.prototypeLocalNetworkPrivateAddresses());
  if (draft.directApple()) add(texts.prototypeAppleServices());
  if (draft.directWindows()) add(texts.windowsServices());
  if (catalog) {
    const std::vector<std::string> supported = catalog->regionCodes();
    for (const std::string& code : draft.directRegions()) {
      const QString region = upper(code);
      // The upper-case code is looked up in the catalog's list, and a region it lacks is left out
      // without a message.
      if (std::find(supported.begin(), supported.end(), region.toStdString()) == supported.end()) continue;
      add(texts.countryRegionName(region));
    }
  }
  return labels.isEmpty() ? texts.prototypeNone() : labels.join(QStringLiteral(" / "));
}

// A source named A with three entries and a final exit B gives A, a dot, the text for three
// entries, an arrow and B. A missing name is replaced by the unavailable text; without a final
// exit the arrow is left out too.
QString vpnPath(const AppLocalizations& texts, const ServerSelection& selection,
                const std::optional<QString>& selectionName, std::int64_t entryCount,
                const std::optional<std::int64_t>& finalExitId, const std::optional<QString>& finalExitName) {
  const QString name = selectionName.value_or(texts.prototypeTemporarilyUnavailable());
  QString path;
  switch (selection.kind) {
    case SelectionKind::server: path = name; break;
    case SelectionKind::source:
      path = name + QStringLiteral(" \u00b7 ") + texts.prototypeUseEntryServers(entryCount);
      break;
    case SelectionKind::automatic: path = texts.prototypeAutomaticEntries(entryCount); break;
  }
  if (finalExitId) {
    path += QStringLiteral(" \u2192 ") + finalExitName.value_or(texts.prototypeTemporarilyUnavailable());
  }
  return path;
}

QString blockPreview(const AppLocalizations& texts, bool hasBlockRules) {
  return hasBlockRules ? texts.prototypeCommonAdDomains() : texts.prototypeNone();
}

QString regionsSummary(const AppLocalizations& texts, const std::vector<std::string>& regions) {
  QStringList names;
  for (const std::string& code : regions) names << texts.countryRegionName(upper(code));
  if (names.isEmpty()) return texts.prototypeNoDirectRegions();
  // Up to two regions are all named; with five, the text gets the first name and the number 4.
  if (names.size() <= 2) return names.join(QStringLiteral(" \u00b7 "));
  return texts.prototypeMoreRegions(names.front(), names.size() - 1);
}

}  // namespace tovik
