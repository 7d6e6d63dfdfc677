/*
 * Keeps the edited rule as page state and gives each domain and IP text a key that stays with it
 * when rows move. The keys live outside the state in two lists that run parallel to the state's
 * domains and ips: position i in one belongs to position i in the other, so adding or removing a
 * row has to change both. Setters go through update(). save() closes the page with a rule drafted
 * from the state, the incoming rule and whether a network was picked, while cancel() closes it
 * with nothing.
 */
#include "pages/connect/routing/custom/rule/custom_rule_controller.h"

#include <algorithm>
#include <stdexcept>

#include "core/async/cancellable.h"
#include "pages/connect/routing/custom/rule/custom_rule_routes.h"

namespace tovik {

namespace {

// A new rule goes through the same initialRuleState() as an existing one, starting from a default
// RoutingRuleState, and differs only in the name it is given afterwards.
CustomRoutingRuleState startState(const std::optional<RoutingRuleState>& rule, const AppLocalizations& texts) {
  if (rule) return initialRuleState(*rule);
  CustomRoutingRuleState state = initialRuleState(RoutingRuleState{});
  state.name = texts.prototypeNewRule();
  return state;
}

}  // namespace

// The rule is read twice, first for the starting state and then for incoming_, so it must not be
// moved from in between.
CustomRoutingRuleController::CustomRoutingRuleController(std::optional<RoutingRuleState> rule, PageUi& ui,
                                                         IndexLoader loadIndex)
    : PageCubit(startState(rule, ui.texts()), ui),
      incoming_(rule.value_or(RoutingRuleState{})),
      loadIndex_(std::move(loadIndex)) {
  // Both lists draw from one counter, so a key is never in both. Two domains and one IP get the
  // keys 0 and 1 for the domains and 2 for the IP, and the next added row gets 3.
  for (qsizetype i = 0; i < state().domains.size(); ++i) domainKeys_.push_back(nextKey_++);
  for (qsizetype i = 0; i < state().ips.size(); ++i) ipKeys_.push_back(nextKey_++);
}

// Hands out the live list, not a copy: iterators into it do not survive addValue() or
// removeValue().
const std::vector<RuleEntryKey>& CustomRoutingRuleController::entries(RoutingRuleCondition condition) const {
  if (condition == RoutingRuleCondition::domains) return domainKeys_;
  if (condition == RoutingRuleCondition::ips) return ipKeys_;
  throw std::invalid_argument("only the domain and IP conditions have rows");
}

// The writable twin of entries(). The choice below takes anything but domains for IPs, which holds
// only because entries() has already thrown for the other conditions.
std::vector<RuleEntryKey>& CustomRoutingRuleController::keysOf(RoutingRuleCondition condition) {
  entries(condition);  // refuses the other conditions
  return condition == RoutingRuleCondition::domains ? domainKeys_ : ipKeys_;
}

// Makes no check of its own, so callers go through keysOf() first. The state is a parameter
// because the list has to be the one inside the state that update() hands out.
QStringList& CustomRoutingRuleController::valuesOf(CustomRoutingRuleState& state, RoutingRuleCondition condition) {
  return condition == RoutingRuleCondition::domains ? state.domains : state.ips;
}

// Turns the key into a position and reads the text at that position. An unknown key gives an empty
// string.
QString CustomRoutingRuleController::entryText(RoutingRuleCondition condition, RuleEntryKey entry) const {
  const std::vector<RuleEntryKey>& keys = entries(condition);
  const auto at = std::find(keys.begin(), keys.end(), entry);
  if (at == keys.end()) return {};
  const QStringList& values = condition == RoutingRuleCondition::domains ? state().domains : state().ips;
  return values.value(at - keys.begin());
}

void CustomRoutingRuleController::setName(const QString& name) {
  update([&](CustomRoutingRuleState& s) { s.name = name; });
}

void CustomRoutingRuleController::setPort(const QString& port) {
  update([&](CustomRoutingRuleState& s) { s.port = port; });
}

// A key that is no longer listed is ignored. The index below is used unchecked, relying on keys
// and values having the same length.
void CustomRoutingRuleController::setEntryText(RoutingRuleCondition condition, RuleEntryKey entry,
                                               const QString& text) {
  const std::vector<RuleEntryKey>& keys = keysOf(condition);
  const auto at = std::find(keys.begin(), keys.end(), entry);
  if (at == keys.end()) return;
  const qsizetype index = at - keys.begin();
  update([&](CustomRoutingRuleState& s) { valuesOf(s, condition)[index] = text; });
}

void CustomRoutingRuleController::addValue(RoutingRuleCondition condition) {
  if (!isPageActive()) return;
  // The key goes in before the update, so whoever reads entries() during the update already finds
  // the new row.
  keysOf(condition).push_back(nextKey_++);
  update([&](CustomRoutingRuleState& s) { valuesOf(s, condition).append(QString()); });
}

void CustomRoutingRuleController::removeValue(RoutingRuleCondition condition, RuleEntryKey entry) {
  if (!isPageActive()) return;
  std::vector<RuleEntryKey>& keys = keysOf(condition);
  const auto at = std::find(keys.begin(), keys.end(), entry);
  if (at == keys.end()) return;
  if (keys.size() == 1) {
    // The last row stays, emptied, so there is always a field to type into.
    update([&](CustomRoutingRuleState& s) { valuesOf(s, condition)[0].clear(); });
    return;
  }
  // Taken before erase() invalidates the iterator. With keys 0, 1, 3, removing key 1 gives index
  // 1: the keys become 0, 3 and the second text goes, so key 3 moves from position 2 to 1 with its
  // own text.
  const qsizetype index = at - keys.begin();
  keys.erase(at);
  update([&](CustomRoutingRuleState& s) { valuesOf(s, condition).removeAt(index); });
}

void CustomRoutingRuleController::toggleCondition(RoutingRuleCondition condition) {
  update([&](CustomRoutingRuleState& s) {
    // remove() tells whether the condition was in the set, so one lookup decides between closing
    // and opening.
    if (!s.expandedConditions.remove(condition)) s.expandedConditions.insert(condition);
  });
}

void CustomRoutingRuleController::toggleMoreConditions() {
  update([](CustomRoutingRuleState& s) { s.moreConditions = !s.moreConditions; });
}

void CustomRoutingRuleController::toggleChoice(RoutingRuleCondition condition, const QString& value) {
  update([&](CustomRoutingRuleState& s) {
    QStringList& list = condition == RoutingRuleCondition::protocol ? s.protocols : s.localOS;
    if (list.contains(value)) {
      list.removeAll(value);
    } else {
      list.append(value);
    }
  });
}

void CustomRoutingRuleController::setNetwork(const QString& value) {
  if (!isPageActive()) return;
  // Set by any pick, even of the value already shown, and not reset afterwards; draftRule() passes
  // it on.
  networkChosen_ = true;
  update([&](CustomRoutingRuleState& s) { s.network = value; });
}

void CustomRoutingRuleController::setAction(RoutingRuleAction action) {
  update([&](CustomRoutingRuleState& s) { s.action = action; });
}

// The text is taken by value because the coroutine still needs it after the index has loaded.
// Blank text returns before any loading; other text is looked up as typed, untrimmed.
QCoro::Task<QStringList> CustomRoutingRuleController::suggestions(QString text, bool domains) {
  if (text.trimmed().isEmpty() || !isPageActive()) co_return QStringList{};
  try {
    const RoutingGeodataIndex index = co_await guard(loadIndex_());
    QStringList out;
    for (const std::string& code : index.suggestions(text.toStdString(), domains)) out << QString::fromStdString(code);
    co_return out;
  } catch (...) {
    // Suggestions are a convenience: unreadable routing data, or a page that went meanwhile,
    // simply offers none.
    co_return QStringList{};
  }
}

RoutingRuleState CustomRoutingRuleController::draftRule() const {
  // The namespace is needed: without it the name would find this member and not the free function.
  return tovik::draftRule(state(), incoming_, networkChosen_);
}

void CustomRoutingRuleController::save() {
  if (!isPageActive()) return;
  // The result travels as a QVariant holding a RoutingRuleState, so the opener has to read it as
  // that type.
  pageUi()->pop(QVariant::fromValue(draftRule()));
}

void CustomRoutingRuleController::cancel() {
  if (!isPageActive()) return;
  pageUi()->pop();
}

}  // namespace tovik
