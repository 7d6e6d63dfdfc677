/*
 * Builds two SQL conditions with positional parameters, the second wrapping the first, so the
 * values must be listed in the order of their ? marks.
 */
#include "core/db/active_server_condition.h"

#include "core/db/subscription_enums.h"

namespace tovik {

SqlCondition activeOutboundCondition() {
  return {QStringLiteral("(\"type\" = ? AND (\"sub_id\" = 0 OR \"sub_id\" NOT IN (SELECT \"id\" FROM \"subscription\")"
                         " OR \"sub_id\" IN (SELECT \"id\" FROM \"subscription\" WHERE \"mode\" = ?)))"),
          {QStringLiteral("outbound"), subscriptionModeName(SubscriptionMode::appManaged)}};
}

SqlCondition activeServerCondition() {
  SqlCondition condition = activeOutboundCondition();
  condition.sql = QStringLiteral(
                      "(%1 OR (\"type\" = ? AND \"sub_id\" IN "
                      "(SELECT \"id\" FROM \"subscription\" WHERE \"mode\" = ?)))")
                      .arg(condition.sql);
  // Appended last because the inner condition comes first in the text: the outbound type and
  // app-managed mode bind before this type and its mode.
  condition.params.push_back(QStringLiteral("Remnawave"));
  condition.params.push_back(subscriptionModeName(SubscriptionMode::providerManaged));
  return condition;
}

}  // namespace tovik
