#pragma once

// The tables of schema version 16 as SQL: one definition text per column, used both to create
// a table and to add a column to an older file, so both give the same definition.

#include <QString>
#include <vector>

namespace tovik {

struct ColumnDefinition {
  QString name;
  QString definition;  // the full text: quoted name, type, NULL or NOT NULL, default, CHECK
};

struct TableDefinition {
  QString name;
  std::vector<ColumnDefinition> columns;
  QString tableConstraints;  // written after the columns; empty for most tables

  QString createStatement() const;
  const ColumnDefinition& column(const QString& columnName) const;
};

class Schema {
 public:
  static constexpr int version = 16;

  // The six tables in the order in which they are created.
  static const std::vector<TableDefinition>& tables();
  static const TableDefinition& table(const QString& name);
};

}  // namespace tovik
