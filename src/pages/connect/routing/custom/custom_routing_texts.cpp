/*
 * Turns stored routes and rule states into the editor's texts, and works out rule positions for
 * selection and dragging from plain numbers. The functions keep no state: results depend only on
 * the arguments. Dragging builds on one rule, as ruleDragShifts asks ruleDropPosition where the
 * row would land, so a preview and a drop computed from the same places agree.
 */
#include "pages/connect/routing/custom/custom_routing_texts.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "service/connect/routing/custom/custom_routing_editor_exception.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

const QString kJoin = QStringLiteral(" \u00b7 ");

QStringList qlist(const std::vector<std::string>& values) {
  QStringList out;
  for (const std::string& value : values) out << QString::fromStdString(value);
  return out;
}

// A port or a network as the rule keeps it: a number, a text, or a list of either.
QString jsonText(const Json& value) {
  // The string case must come before dump(), which would put quotes around the text. A list [80,
  // "1000-2000"] recurses per item and gives "80, 1000-2000".
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_array()) {
    QStringList parts;
    for (const Json& item : value) parts << jsonText(item);
    return parts.join(QStringLiteral(", "));
  }
  return QString::fromStdString(value.dump());
}

// Does not test for the prefix itself; callers check startsWith first.
QString withoutPrefix(const QString& value, const QString& prefix) { return value.mid(prefix.size()); }

}  // namespace

// Collects the trailing numbers of stored names, then counts up from 1 to the first free one.
// Names ending in 1, 2 and 4 give 3; a name ending in "007" takes 7.
QString defaultCustomRouteName(const AppLocalizations& texts, const std::vector<RoutingProfileData>& stored) {
  static const QRegularExpression trailing(QStringLiteral("(\\d+)$"));
  QSet<qint64> taken;
  for (const RoutingProfileData& row : stored) {
    const QRegularExpressionMatch match = trailing.match(row.name);
    if (!match.hasMatch()) continue;
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok);
    // Digits too long for 64 bits fail to convert and take no number.
    if (ok) taken.insert(number);
  }
  qint64 next = 1;
  while (taken.contains(next)) ++next;
  return texts.prototypeCustomRouting() + QLatin1Char(' ') + QString::number(next);
}

// UTF-32 holds one unit per code point, so a character outside the basic plane counts once, where
// QString::size() would count two.
int codePointCount(const QString& text) { return static_cast<int>(text.toUcs4().size()); }

std::optional<QString> customRouteNameError(const AppLocalizations& texts, const QString& name,
                                            const std::vector<RoutingProfileData>& stored,
                                            std::optional<std::int64_t> editingId) {
  const QString trimmed = name.trimmed();
  // Length is measured after trimming, so blanks around a name of 32 code points do not make it
  // too long.
  if (trimmed.isEmpty() || codePointCount(trimmed) > kCustomRouteNameLimit) return texts.prototypeRouteNameRequired();
  const QString lowered = trimmed.toLower();
  for (const RoutingProfileData& row : stored) {
    // Without this a route saved under its unchanged name would clash with its own stored row.
    if (editingId && row.id == *editingId) continue;
    if (row.name.trimmed().toLower() == lowered) return texts.prototypeRouteNameUnique();
  }
  return std::nullopt;
}

QString customRuleName(const AppLocalizations& texts, const RoutingRuleState& rule) {
  if (!rule.ruleTag.empty()) return QString::fromStdString(rule.ruleTag);
  return texts.prototypeNewRule();
}

QString customRuleAction(const AppLocalizations& texts, const RoutingRuleState& rule) {
  switch (rule.action) {
    case RoutingRuleAction::proxy: return texts.prototypeUseVpn();
    case RoutingRuleAction::direct: return texts.prototypeDirect();
    case RoutingRuleAction::block: return texts.prototypeBlock();
  }
  return texts.prototypeUseVpn();
}

// Conditions appear in a fixed order: domain, IP, port, network, protocol, local OS. Empty or null
// ones add no part, so no separator is left dangling.
QString customRuleSummary(const AppLocalizations& texts, const RoutingRuleState& rule) {
  QStringList parts;
  if (!rule.domain.empty()) {
    // The first entry alone decides the form: "geosite:example" is shown as the website set label
    // and "example", while any other first entry lists all domains.
    const QString first = QString::fromStdString(rule.domain.front());
    const QString set = QStringLiteral("geosite:");
    if (first.startsWith(set)) {
      parts << texts.prototypeWebsiteSet() + kJoin + withoutPrefix(first, set);
    } else {
      parts << qlist(rule.domain).join(QStringLiteral(", "));
    }
  }
  if (!rule.ip.empty()) {
    const QString first = QString::fromStdString(rule.ip.front());
    const QString set = QStringLiteral("geoip:");
    if (first.startsWith(set)) {
      parts << texts.prototypeIpSet() + kJoin + withoutPrefix(first, set);
    } else {
      parts << QStringLiteral("IP") + kJoin + qlist(rule.ip).join(QStringLiteral(", "));
    }
  }
  if (rule.port && !rule.port->is_null()) parts << texts.prototypeTargetPort() + kJoin + jsonText(*rule.port);
  if (rule.network && !rule.network->is_null()) parts << texts.prototypeNetworkType() + kJoin + jsonText(*rule.network);
  if (!rule.protocol.empty()) {
    parts << texts.routingRuleProtocol() + kJoin + qlist(rule.protocol).join(QStringLiteral(", "));
  }
  if (!rule.localOS.empty()) {
    parts << texts.routingRuleLocalOS() + kJoin + qlist(rule.localOS).join(QStringLiteral(", "));
  }
  return parts.join(kJoin);
}

std::optional<std::size_t> initiallySelectedRule(std::size_t ruleCount) {
  // The result is a zero-based index, so 1 is the second rule.
  if (ruleCount >= 2) return 1;
  if (ruleCount == 1) return 0;
  return std::nullopt;
}

// Counts the other rows whose middle lies above dropY. Leaving out the dragged row makes the count
// its index after the move: with middles 30, 98 and 166, dropping row 0 at 110 gives 1.
std::size_t ruleDropPosition(const std::vector<int>& rowMiddles, int dropY, std::size_t from) {
  std::size_t position = 0;
  for (std::size_t i = 0; i < rowMiddles.size(); ++i) {
    if (i != from && rowMiddles[i] < dropY) ++position;
  }
  return position;
}

std::vector<int> ruleDragShifts(const std::vector<int>& rowTops, const std::vector<int>& rowHeights, int gap,
                                std::size_t from, int delta) {
  const std::size_t count = std::min(rowTops.size(), rowHeights.size());
  std::vector<int> shifts(count, 0);
  // An index outside the rows moves nothing, and the check keeps the reads of middles and
  // rowHeights below in range.
  if (from >= count) return shifts;
  std::vector<int> middles(count);
  for (std::size_t i = 0; i < count; ++i) middles[i] = rowTops[i] + rowHeights[i] / 2;
  const std::size_t to = ruleDropPosition(middles, middles[from] + delta, from);
  // Each passed row moves by the dragged row's height plus the gap, whatever its own height. With
  // tops 0, 68, 136, heights 60 and gap 8, dragging row 0 by 80 gives shifts 80, -68, 0.
  const int room = rowHeights[from] + gap;
  for (std::size_t i = 0; i < count; ++i) {
    if (i == from) {
      shifts[i] = delta;
    } else if (from < i && i <= to) {
      shifts[i] = -room;
    } else if (to <= i && i < from) {
      shifts[i] = room;
    }
  }
  return shifts;
}

// The exception is rethrown here because its type can only be told by catching it. The error must
// hold an exception, since rethrowing a null pointer is undefined.
QString customRoutingSaveError(const AppLocalizations& texts, const std::exception_ptr& error) {
  std::string reason;
  try {
    std::rethrow_exception(error);
  } catch (const CustomRoutingEditorException& e) {
    reason = e.reason();
  } catch (...) {
    reason.clear();  // worded by the shared message below
  }
  if (reason == "name") return texts.prototypeRouteNameRequired();
  if (reason == "duplicate") return texts.prototypeRouteNameUnique();
  if (reason == "limit") return texts.prototypeCustomRouteLimit();
  // Reached for an unlisted reason too, not just for other exception types.
  return appFailureMessage(texts, error, texts.buttonSaveFailed());
}

}  // namespace tovik
