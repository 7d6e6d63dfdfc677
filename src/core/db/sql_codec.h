/*
 * Converts between C++ field types and SqlValue at compile time, with one specialization per type
 * offering read, write and show. Reading is lenient: it converts between storage kinds where it
 * can and throws a StateError where it cannot. The bool and QDateTime codecs read through the
 * integer codec, and the optional codec wraps another one, so they share its conversions and
 * failures.
 */
#pragma once

// How each field type of a row record becomes an SQL value and back: integers and texts as
// they are, booleans as 1 or 0 (any non-zero reads as true), dates as whole seconds since the
// epoch, byte strings as blobs, and an optional field as NULL when empty.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/db/sql_value.h"
#include "core/errors/errors.h"

namespace tovik {

// Declared but not defined, so using a field type without a codec fails to compile.
template <typename T>
struct SqlCodec;

// A type of its own, so a caller can tell a NULL from other StateErrors, yet catching StateError
// still covers it.
struct SqlNullRead : StateError {
  SqlNullRead() : StateError("NULL in a column that takes none") {}
};

template <>
struct SqlCodec<std::int64_t> {
  // False where read throws SqlNullRead on NULL; only the optional codec sets it to true.
  static constexpr bool nullable = false;
  static std::int64_t read(const SqlValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    // The fraction is cut toward zero: 2.9 reads as 2 and -2.9 as -2.
    if (const auto* real = std::get_if<double>(&value)) return static_cast<std::int64_t>(*real);
    // Text that is not wholly a number, such as "12a", gives 0 rather than a failure.
    if (const auto* text = std::get_if<QString>(&value)) return text->toLongLong();
    if (isSqlNull(value)) throw SqlNullRead();
    throw StateError("A byte string where a number was expected");
  }
  static SqlValue write(std::int64_t value) { return value; }
  static QString show(std::int64_t value) { return QString::number(value); }
};

template <>
struct SqlCodec<QString> {
  static constexpr bool nullable = false;
  static QString read(const SqlValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return QString::number(*number);
    // Keeps six significant digits: 1234567.5 becomes "1.23457e+06".
    if (const auto* real = std::get_if<double>(&value)) return QString::number(*real);
    if (const auto* bytes = std::get_if<QByteArray>(&value)) return QString::fromUtf8(*bytes);
    throw SqlNullRead();
  }
  static SqlValue write(const QString& value) { return value; }
  static QString show(const QString& value) { return value; }
};

template <>
struct SqlCodec<bool> {
  static constexpr bool nullable = false;
  // Goes through the integer, so 0.5 is cut to 0 and reads as false.
  static bool read(const SqlValue& value) { return SqlCodec<std::int64_t>::read(value) != 0; }
  static SqlValue write(bool value) { return std::int64_t{value ? 1 : 0}; }
  static QString show(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

template <>
struct SqlCodec<QDateTime> {
  static constexpr bool nullable = false;
  static QDateTime read(const SqlValue& value) {
    // Gives local time at a whole second: 1999 ms is written as 1 and comes back as 1000 ms.
    return QDateTime::fromSecsSinceEpoch(SqlCodec<std::int64_t>::read(value));
  }
  // Whole seconds: the milliseconds divided by 1000, the remainder dropped.
  static SqlValue write(const QDateTime& value) { return std::int64_t{value.toMSecsSinceEpoch() / 1000}; }
  static QString show(const QDateTime& value) { return value.toString(Qt::ISODate); }
};

template <>
struct SqlCodec<QByteArray> {
  static constexpr bool nullable = false;
  static QByteArray read(const SqlValue& value) {
    if (const auto* bytes = std::get_if<QByteArray>(&value)) return *bytes;
    if (const auto* text = std::get_if<QString>(&value)) return text->toUtf8();
    if (isSqlNull(value)) throw SqlNullRead();
    throw StateError("A number where a byte string was expected");
  }
  static SqlValue write(const QByteArray& value) { return value; }
  // Shows the size only, since the bytes need not be readable text.
  static QString show(const QByteArray& value) { return QStringLiteral("%1 bytes").arg(value.size()); }
};

template <typename T>
struct SqlCodec<std::optional<T>> {
  static constexpr bool nullable = true;
  static std::optional<T> read(const SqlValue& value) {
    // Tested first, because the inner codec would throw on NULL.
    if (isSqlNull(value)) return std::nullopt;
    return SqlCodec<T>::read(value);
  }
  static SqlValue write(const std::optional<T>& value) {
    if (!value) return std::monostate{};
    return SqlCodec<T>::write(*value);
  }
  static QString show(const std::optional<T>& value) {
    return value ? SqlCodec<T>::show(*value) : QStringLiteral("null");
  }
};

}  // namespace tovik
