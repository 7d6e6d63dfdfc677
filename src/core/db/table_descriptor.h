#pragma once

// What every table descriptor knows, written once for all six tables: the columns in order
// with the record field and partial-row slot of each, how a result row becomes a record (with
// an optional prefix for joined queries), the check of a partial row before it is written, and
// the statements that write records and partial rows.
//
// A table type derives from TableDescriptor<Self, Record, Companion> and provides
// `static constexpr auto fields()` (a tuple of column() entries in column order) and `name()`.
// It may hide adjustRead/adjustWrite to convert a column on its way in and out, and keepsStored
// to leave a column of a record out of whole-row writes.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <tuple>
#include <utility>
#include <vector>

#include "core/db/invalid_data_error.h"
#include "core/db/sql_codec.h"
#include "core/db/sql_result.h"
#include "core/db/value.h"

namespace tovik {

template <typename Record, typename Companion, typename T>
struct ColumnField {
  const char* column;
  T Record::*record;
  Value<T> Companion::*slot;
  bool requiredOnInsert;
};

template <typename Record, typename Companion, typename T>
constexpr ColumnField<Record, Companion, T> column(const char* name, T Record::*record, Value<T> Companion::*slot,
                                                   bool requiredOnInsert = false) {
  return {name, record, slot, requiredOnInsert};
}

// A statement text with its bound values.
struct SqlStatement {
  QString sql;
  SqlParams params;
};

template <typename Self, typename Record, typename Companion>
class TableDescriptor {
 public:
  QStringList columnNames() const {
    QStringList names;
    forEachField([&](const auto& field) { names << QString::fromLatin1(field.column); });
    return names;
  }
  QSet<QString> primaryKey() const { return {QStringLiteral("id")}; }

  // The record of one result row; the value of column c is read from the result column c, or
  // "prefix.c" when a prefix is given. A NULL in a column that takes none fails the read.
  Record map(const SqlResult& result, std::size_t row, const QString& prefix = {}) const {
    return mapRow(result.rows().at(row), indices(result, prefix));
  }
  std::vector<Record> mapAll(const SqlResult& result, const QString& prefix = {}) const {
    std::vector<Record> records;
    if (result.empty()) return records;
    const std::vector<std::size_t> positions = indices(result, prefix);
    records.reserve(result.size());
    for (const auto& row : result.rows()) records.push_back(mapRow(row, positions));
    return records;
  }

  // Refuses a partial row whose present slots put NULL into a NOT NULL column or, for an
  // insert, that lacks a required column. Nothing is written then.
  void validate(const Companion& companion, bool forInsert) const {
    QStringList findings;
    // A slot of a NOT NULL column cannot hold NULL by its type, so only missing columns remain.
    forEachField([&](const auto& field) {
      if (forInsert && field.requiredOnInsert && !(companion.*(field.slot)).present()) {
        findings << QStringLiteral("%1: required").arg(QString::fromLatin1(field.column));
      }
    });
    if (!findings.isEmpty()) throw InvalidDataError(Self::name(), findings);
  }

  // Every slot present, holding the record's values (a column the record keeps as stored stays
  // absent).
  Companion toCompanion(const Record& record) const {
    Companion companion;
    forEachField([&](const auto& field) {
      if (Self::keepsStored(record, QString::fromLatin1(field.column))) return;
      companion.*(field.slot) = record.*(field.record);
    });
    return companion;
  }

  // INSERT of the present slots (the defaults apply to the others), after the check.
  SqlStatement insertStatement(const Companion& companion, const QString& verb = QStringLiteral("INSERT")) const {
    validate(companion, true);
    QStringList names;
    QStringList marks;
    SqlParams params;
    forEachPresent(companion, [&](const QString& name, SqlValue value) {
      names << quoted(name);
      marks << QStringLiteral("?");
      params.push_back(std::move(value));
    });
    if (names.isEmpty()) return {QStringLiteral("%1 INTO \"%2\" DEFAULT VALUES").arg(verb, Self::name()), {}};
    return {QStringLiteral("%1 INTO \"%2\" (%3) VALUES (%4)")
                .arg(verb, Self::name(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            std::move(params)};
  }

  // UPDATE of every column but the key, for the row with the record's id and the extra
  // conditions (each a column that must equal the record's value).
  SqlStatement updateStatement(const Record& record, const QStringList& alsoMatching = {}) const {
    QStringList sets;
    SqlParams params;
    SqlValue id;
    QHash<QString, SqlValue> values;
    forEachField([&](const auto& field) {
      using T = std::remove_cvref_t<decltype(std::declval<Record>().*(field.record))>;
      const QString name = QString::fromLatin1(field.column);
      SqlValue value = SqlCodec<T>::write(record.*(field.record));
      if (name == QLatin1String("id")) {
        id = value;
        return;
      }
      if (Self::keepsStored(record, name)) return;
      Self::adjustWrite(name, value);
      values.insert(name, value);
      sets << quoted(name) + QStringLiteral(" = ?");
      params.push_back(value);
    });
    QString where = QStringLiteral("\"id\" = ?");
    params.push_back(id);
    for (const QString& name : alsoMatching) {
      where += QStringLiteral(" AND ") + quoted(name) + QStringLiteral(" = ?");
      params.push_back(values.value(name));
    }
    return {QStringLiteral("UPDATE \"%1\" SET %2 WHERE %3").arg(Self::name(), sets.join(QStringLiteral(", ")), where),
            std::move(params)};
  }

  // The readable forms used in diagnostics: the type name and every field in parentheses.
  QString describe(const Record& record, const QString& typeName) const {
    QStringList parts;
    forEachField([&](const auto& field) {
      using T = std::remove_cvref_t<decltype(std::declval<Record>().*(field.record))>;
      parts << QStringLiteral("%1: %2").arg(fieldName(field.column), SqlCodec<T>::show(record.*(field.record)));
    });
    return typeName + QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
  }
  QString describe(const Companion& companion, const QString& typeName) const {
    QStringList parts;
    forEachField([&](const auto& field) {
      using T = std::remove_cvref_t<decltype(std::declval<Record>().*(field.record))>;
      const auto& slot = companion.*(field.slot);
      parts << QStringLiteral("%1: %2").arg(
          fieldName(field.column), slot.present() ? SqlCodec<T>::show(slot.value()) : QStringLiteral("absent"));
    });
    return typeName + QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
  }

  // A hash over every field that agrees with the record's equality.
  std::size_t hash(const Record& record, std::size_t seed) const {
    forEachField([&](const auto& field) {
      using T = std::remove_cvref_t<decltype(std::declval<Record>().*(field.record))>;
      seed = hashValue(SqlCodec<T>::write(record.*(field.record)), seed);
    });
    return seed;
  }

  // Default hooks: no column is converted on its way in or out.
  static void adjustRead(Record&) {}
  static void adjustWrite(const QString&, SqlValue&) {}
  static bool keepsStored(const Record&, const QString&) { return false; }

  static QString quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

 protected:
  template <typename F>
  static void forEachField(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, Self::fields());
  }

  template <typename F>
  void forEachPresent(const Companion& companion, F&& f) const {
    forEachField([&](const auto& field) {
      using T = std::remove_cvref_t<decltype(std::declval<Record>().*(field.record))>;
      const auto& slot = companion.*(field.slot);
      if (!slot.present()) return;
      const QString name = QString::fromLatin1(field.column);
      SqlValue value = SqlCodec<T>::write(slot.value());
      Self::adjustWrite(name, value);
      f(name, std::move(value));
    });
  }

 private:
  std::vector<std::size_t> indices(const SqlResult& result, const QString& prefix) const {
    std::vector<std::size_t> positions;
    forEachField([&](const auto& field) {
      const QString name = prefix.isEmpty() ? QString::fromLatin1(field.column)
                                            : prefix + QStringLiteral(".") + QString::fromLatin1(field.column);
      const auto index = result.indexOf(name);
      if (!index) throw StateError("Missing result column " + name.toStdString());
      positions.push_back(*index);
    });
    return positions;
  }

  Record mapRow(const std::vector<SqlValue>& row, const std::vector<std::size_t>& positions) const {
    Record record;
    std::size_t i = 0;
    forEachField([&](const auto& field) {
      using T = std::remove_cvref_t<decltype(std::declval<Record>().*(field.record))>;
      try {
        record.*(field.record) = SqlCodec<T>::read(row.at(positions[i++]));
      } catch (const SqlNullRead&) {
        throw StateError("NULL read from " + Self::name().toStdString() + "." + field.column);
      }
    });
    Self::adjustRead(record);
    return record;
  }

  // "sub_id" -> "subId", the name of the record field.
  static QString fieldName(const char* column) {
    QString name;
    bool upper = false;
    for (const char* c = column; *c; ++c) {
      if (*c == '_') {
        upper = true;
        continue;
      }
      name += upper ? QChar::fromLatin1(*c).toUpper() : QChar::fromLatin1(*c);
      upper = false;
    }
    return name;
  }

  static std::size_t hashValue(const SqlValue& value, std::size_t seed) {
    return std::visit(
        [seed](const auto& v) -> std::size_t {
          using V = std::remove_cvref_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) {
            return qHashMulti(seed, 0x5eed);
          } else {
            return qHashMulti(seed, v);
          }
        },
        value);
  }
};

}  // namespace tovik
