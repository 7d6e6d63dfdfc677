/*
 * Converts a stored routing rule into the text form the rule page edits and back again, and
 * supplies the choices and one-line summaries shown around it. A rule enters through
 * initialRuleState, which flattens its port and network to text. draftRule takes that form
 * together with the rule it came from, because the text alone cannot tell a number from a string
 * or a list from its joined elements. Apart from the two constant choice tables nothing is kept
 * between calls.
 */
#include "pages/connect/routing/custom/rule/custom_rule_state.h"

#include "l10n/app_localizations.h"

namespace tovik {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QStringList toTexts(const std::vector<std::string>& values) {
  QStringList out;
  for (const std::string& value : values) out << qs(value);
  return out;
}

std::vector<std::string> toStrings(const QStringList& values) {
  std::vector<std::string> out;
  for (const QString& value : values) out.push_back(value.toStdString());
  return out;
}

// The distinct network values of a stored rule (a text split at ",", or a list); blanks around
// a value do not count and empty pieces are no value.
std::vector<Json> networkValues(const std::optional<Json>& network) {
  std::vector<Json> values;
  const auto add = [&values](Json value) {
    if (value.is_string()) {
      const QString text = qs(value.get<std::string>()).trimmed();
      if (text.isEmpty()) return;
      value = text.toStdString();
    }
    // Values are compared as JSON after trimming, so the number 1 and the text "1" count as two,
    // while "tcp, tcp,,udp" leaves tcp and udp in the order first seen.
    for (const Json& known : values) {
      if (known == value) return;
    }
    values.push_back(std::move(value));
  };
  // An absent network, or JSON that is neither text nor a list, ends up with no values, which
  // initialRuleState shows as "any".
  if (!network) return values;
  if (network->is_string()) {
    for (const QString& piece : qs(network->get<std::string>()).split(QLatin1Char(','))) add(piece.toStdString());
  } else if (network->is_array()) {
    for (const Json& element : *network) add(element);
  }
  return values;
}

QString trimmedJoin(const QStringList& values) {
  QStringList kept;
  for (const QString& value : values) {
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty()) kept << trimmed;
  }
  return kept.join(QStringLiteral(", "));
}

QString labelOf(const QString& value, const RuleChoices& choices) {
  // A value without an entry falls through and is shown as stored, so localOSSummary still lists a
  // system the table does not know.
  for (const auto& [known, label] : choices) {
    if (known == value) return label;
  }
  return value;
}

}  // namespace

QString portText(const std::optional<Json>& port) {
  if (!port || port->is_null()) return {};
  if (port->is_string()) return qs(port->get<std::string>());
  if (port->is_number_integer()) return QString::number(port->get<std::int64_t>());
  if (port->is_array()) {
    // Elements go through this same function, so [80, "1000-2000"] reads "80, 1000-2000" and an
    // empty list reads as an empty text.
    QStringList parts;
    for (const Json& element : *port) parts << portText(element);
    return parts.join(QStringLiteral(", "));
  }
  // Other JSON, such as a boolean or a fraction, shows in its serialized form; draftRule can then
  // still recognise it as untouched.
  return qs(port->dump());
}

CustomRoutingRuleState initialRuleState(const RoutingRuleState& rule) {
  CustomRoutingRuleState state;
  const std::vector<Json> network = networkValues(rule.network);
  // Only one distinct text value fits the form's single choice: "tcp, tcp" collapses to "tcp",
  // whereas "tcp,udp" becomes "any" and relies on draftRule to bring it back.
  state.network =
      network.size() == 1 && network.front().is_string() ? qs(network.front().get<std::string>()) : kAnyNetwork;
  state.port = portText(rule.port);
  // The blank row gives the user something to type in; draftRule drops it again, so saving an
  // untouched form adds no empty condition.
  state.domains = rule.domain.empty() ? QStringList{QString()} : toTexts(rule.domain);
  state.ips = rule.ip.empty() ? QStringList{QString()} : toTexts(rule.ip);
  state.protocols = toTexts(rule.protocol);
  state.localOS = toTexts(rule.localOS);
  state.moreConditions = !rule.protocol.empty() || !rule.localOS.empty();
  state.name = qs(rule.ruleTag);
  state.action = rule.action;
  return state;
}

RoutingRuleState draftRule(const CustomRoutingRuleState& state, const RoutingRuleState& incoming, bool networkChosen) {
  // Starts from a blank rule, not a copy of incoming, so port and network are the only values that
  // can be taken over from it.
  RoutingRuleState rule;
  rule.ruleTag = state.name.trimmed().toStdString();
  const auto kept = [](const QStringList& values) {
    std::vector<std::string> out;
    for (const QString& value : values) {
      const QString trimmed = value.trimmed();
      if (!trimmed.isEmpty()) out.push_back(trimmed.toStdString());
    }
    return out;
  };
  rule.domain = kept(state.domains);
  rule.ip = kept(state.ips);
  const QString port = state.port.trimmed();
  if (!port.isEmpty()) {
    // Equal text stands for an unchanged port: a stored number 443 reads "443" and returns as the
    // number, while typing 8443 stores the text "8443". Typing the original text again also counts
    // as unchanged. A cleared field skips this and leaves the port unset.
    const bool unchanged = incoming.port && port == portText(incoming.port);
    rule.port = unchanged ? *incoming.port : Json(port.toStdString());
  }
  // "any" can mean two things here. Without a choice from the menu it may hide stored values the
  // form cannot show, so those are restored; once the user has chosen it, the network stays unset.
  if (state.network != kAnyNetwork) {
    rule.network = Json(state.network.toStdString());
  } else if (!networkChosen) {
    rule.network = incoming.network;
  }
  rule.protocol = toStrings(state.protocols);
  rule.localOS = toStrings(state.localOS);
  rule.action = state.action;
  return rule;
}

QString valuesSummary(const QStringList& values, const AppLocalizations& texts) {
  const QString joined = trimmedJoin(values);
  return joined.isEmpty() ? texts.prototypeNotSet() : joined;
}

QString portSummary(const QString& port, const AppLocalizations& texts) {
  // Blanks alone count as not set, but a real port is shown exactly as typed, unlike the trimmed
  // parts in valuesSummary.
  return port.trimmed().isEmpty() ? texts.prototypeNotSet() : port;
}

QString networkSummary(const QString& network, const AppLocalizations& texts) {
  return network == kAnyNetwork ? texts.prototypeAny() : network.toUpper();
}

QString moreConditionsSummary(const CustomRoutingRuleState& state, const AppLocalizations& texts) {
  // Names the kinds of condition in use, not their values, since each kind has a summary of its
  // own.
  QStringList used;
  if (!state.protocols.isEmpty()) used << texts.routingRuleProtocol();
  if (!state.localOS.isEmpty()) used << texts.routingRuleLocalOS();
  return used.isEmpty() ? texts.prototypeNotSet() : used.join(QStringLiteral(" \u00b7 "));
}

QString protocolsSummary(const QStringList& protocols, const AppLocalizations& texts) {
  return protocols.isEmpty() ? texts.prototypeAny() : protocols.join(QStringLiteral(", "));
}

QString localOSSummary(const QStringList& localOS, const AppLocalizations& texts) {
  if (localOS.isEmpty()) return texts.prototypeAny();
  QStringList labels;
  for (const QString& value : localOS) labels << labelOf(value, knownOperatingSystems());
  return labels.join(QStringLiteral(", "));
}

const RuleChoices& knownProtocols() {
  // Protocol names read the same in every language.
  static const RuleChoices choices = {{QStringLiteral("http"), QStringLiteral("HTTP")},
                                      {QStringLiteral("tls"), QStringLiteral("TLS")},
                                      {QStringLiteral("quic"), QStringLiteral("QUIC")},
                                      {QStringLiteral("bittorrent"), QStringLiteral("BitTorrent")}};
  return choices;
}

const RuleChoices& knownOperatingSystems() {
  // Built on the first call and kept for the life of the program, so callers may hold the
  // reference.
  static const RuleChoices choices = {{QStringLiteral("android"), QStringLiteral("Android")},
                                      {QStringLiteral("ios"), QStringLiteral("iOS")},
                                      {QStringLiteral("darwin"), QStringLiteral("macOS")},
                                      {QStringLiteral("windows"), QStringLiteral("Windows")},
                                      {QStringLiteral("linux"), QStringLiteral("Linux")}};
  return choices;
}

RuleChoices networkChoices(const AppLocalizations& texts) {
  // Returned by value, unlike the two tables above, because the label of "any" depends on the
  // texts passed in.
  return {{kAnyNetwork, texts.prototypeAny()},
          {QStringLiteral("tcp"), QStringLiteral("TCP")},
          {QStringLiteral("udp"), QStringLiteral("UDP")}};
}

RuleChoices ruleChips(const RuleChoices& known, const QStringList& chosen) {
  RuleChoices chips = known;
  for (const QString& value : chosen) {
    bool listed = false;
    // Searches the growing chips, not just the known ones, so an unlisted value chosen twice
    // yields one chip: known http and tls with chosen tls, dns, dns give http, tls, dns.
    for (const auto& chip : chips) listed = listed || chip.first == value;
    if (!listed) chips.emplace_back(value, value);
  }
  return chips;
}

}  // namespace tovik
