/*
 * Checks a new source's name and address in a fixed order and returns the message for the first
 * rule broken. The cheap text checks come first, and the database is read only once they pass.
 */
#include "service/advanced/xray/geodata/geo_data_validator.h"

#include "core/db/geo_data_dao.h"
#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/rules/geo_data_input.h"

namespace tovik {

QCoro::Task<std::pair<bool, QString>> GeoDataValidator::validate(const AppLocalizations& messages,
                                                                 AppDatabase& database, QString name, QString url) {
  if (name.isEmpty()) co_return std::pair<bool, QString>(false, messages.validationNameRequired());
  if (url.isEmpty()) co_return std::pair<bool, QString>(false, messages.validationUrlRequired());
  try {
    // Surrounding spaces are trimmed because httpsUri refuses whitespace anywhere in the address.
    GeoDataInput::httpsUri(url.trimmed().toStdString());
  } catch (const FormatError&) {
    co_return std::pair<bool, QString>(false, messages.validationUrlInvalid());
  }
  QString canonical;
  try {
    canonical = QString::fromStdString(GeoDataInput::canonicalFileName(name.toStdString())).toLower();
  } catch (const FormatError&) {
    co_return std::pair<bool, QString>(false, messages.prototypeEnterFileName());
  }
  GeoDataDao dao(database);
  const std::vector<GeoDataData> rows = co_await dao.allSources();
  for (const GeoDataData& row : rows) {
    // Both sides are lowercased with the extension added, so entering "Custom.DAT" collides with
    // an existing row named custom.
    if ((row.name + QStringLiteral(".dat")).toLower() == canonical) {
      co_return std::pair<bool, QString>(false, messages.validationNameDuplicate());
    }
  }
  co_return std::pair<bool, QString>(true, QString());
}

}  // namespace tovik
