/*
 * Converts a decoded index to its record and then checks the values, reporting each kind of
 * failure as the same FormatError.
 */
#include "service/advanced/xray/geodata/rules/geo_data_index.h"

#include "core/errors/errors.h"

namespace tovik {

XrayGeoList validateGeoDataIndex(const Json& document) {
  if (!document.is_object()) throw FormatError(kInvalidGeoDataIndex);
  XrayGeoList list;
  try {
    list = XrayGeoList::fromJson(document);
  } catch (const std::exception&) {
    throw FormatError(kInvalidGeoDataIndex);
  }
  // A missing count reads as 0 and fails like a real zero.
  bool valid =
      list.categoryCount.value_or(0) > 0 && list.ruleCount.value_or(0) > 0 && list.codes && !list.codes->empty();
  if (valid) {
    for (const XrayGeoListCodes& code : *list.codes) {
      // A single category may have zero rules, unlike the total.
      if (!code.code || code.code->empty() || !code.ruleCount || *code.ruleCount < 0) valid = false;
    }
  }
  if (!valid) throw FormatError(kInvalidGeoDataIndex);
  return list;
}

}  // namespace tovik
