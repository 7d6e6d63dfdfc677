/*
 * Ties a stored row, its partial counterpart and the table's columns together. fields() pairs each
 * column name with one member of each struct, so adding or renaming a column touches both structs
 * and that list. toCompanion() turns a full record into a partial one, while insert() starts one
 * for a row not stored yet.
 */
#pragma once

// The core_config table: one server or configuration. Its row record, its partial row for inserts and
// updates, and its descriptor.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <tuple>

#include "core/db/table_descriptor.h"
#include "core/db/value.h"

namespace tovik {

// Declared early because toCompanion() names it as a return type before its definition below.
struct CoreConfigCompanion;

struct CoreConfigData {
  std::int64_t id = 0;
  QString name;
  QString type;
  QString tags;
  // Null and an empty string are different values here; a record made from a slice read without
  // configurations also has null.
  std::optional<QString> data;
  std::int64_t delay = 0;
  std::int64_t subId = 0;
  std::optional<std::int64_t> manualGroupId;
  std::int64_t manualSortOrder = 0;
  bool favorite = false;

  // Compares the id too, so rows with equal content but different ids are unequal.
  bool operator==(const CoreConfigData&) const = default;
  // The partial row with every slot present and holding this record's values.
  CoreConfigCompanion toCompanion() const;
  QString toString() const;
};

std::size_t qHash(const CoreConfigData& record, std::size_t seed = 0);

struct CoreConfigCompanion {
  Value<std::int64_t> id;
  Value<QString> name;
  Value<QString> type;
  Value<QString> tags;
  // Two levels: an absent slot gives no value for the column, while a present slot holding nullopt
  // gives null.
  Value<std::optional<QString>> data;
  Value<std::int64_t> delay;
  Value<std::int64_t> subId;
  Value<std::optional<std::int64_t>> manualGroupId;
  Value<std::int64_t> manualSortOrder;
  Value<bool> favorite;

  // A new row: the required columns are the arguments; every other slot is absent.
  static CoreConfigCompanion insert(const QString& name, const QString& type, const QString& tags, std::int64_t delay,
                                    std::int64_t subId);
  bool operator==(const CoreConfigCompanion&) const = default;
  QString toString() const;
};

class CoreConfigTable : public TableDescriptor<CoreConfigTable, CoreConfigData, CoreConfigCompanion> {
 public:
  static const CoreConfigTable& instance();
  static QString name() { return QStringLiteral("core_config"); }
  // The order matches the column list and positions used by CoreConfigSlice. The columns flagged
  // true are the ones insert() takes as arguments.
  static constexpr auto fields() {
    return std::make_tuple(
        column("id", &CoreConfigData::id, &CoreConfigCompanion::id),
        column("name", &CoreConfigData::name, &CoreConfigCompanion::name, true),
        column("type", &CoreConfigData::type, &CoreConfigCompanion::type, true),
        column("tags", &CoreConfigData::tags, &CoreConfigCompanion::tags, true),
        column("data", &CoreConfigData::data, &CoreConfigCompanion::data),
        column("delay", &CoreConfigData::delay, &CoreConfigCompanion::delay, true),
        column("sub_id", &CoreConfigData::subId, &CoreConfigCompanion::subId, true),
        column("manual_group_id", &CoreConfigData::manualGroupId, &CoreConfigCompanion::manualGroupId),
        column("manual_sort_order", &CoreConfigData::manualSortOrder, &CoreConfigCompanion::manualSortOrder),
        column("favorite", &CoreConfigData::favorite, &CoreConfigCompanion::favorite));
  }
};

}  // namespace tovik
