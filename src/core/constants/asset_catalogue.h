#pragma once

// The files of the application's asset folder.

#include <array>

#include <QString>

namespace tovik {

namespace Assets {
inline constexpr const char* kGeoipDat = "assets/dat/geoip.dat";
inline constexpr const char* kGeoipJson = "assets/dat/geoip.json";
inline constexpr const char* kGeositeDat = "assets/dat/geosite.dat";
inline constexpr const char* kGeositeJson = "assets/dat/geosite.json";
inline constexpr const char* kTimestampTxt = "assets/dat/timestamp.txt";
inline constexpr const char* kTovikMarkPng = "assets/tovik_mark.png";
// The same mark scaled down, for the places that draw it small (64 pixels).
inline constexpr const char* kTovikMarkSmallPng = "assets/tovik_mark_64.png";
}  // namespace Assets

// The routing-data assets, in this order, which the routing-data service copies into its
// folder.
struct AssetsDatGen {
  static constexpr std::array<const char*, 5> values = {Assets::kGeoipDat, Assets::kGeoipJson, Assets::kGeositeDat,
                                                        Assets::kGeositeJson, Assets::kTimestampTxt};
};

// The path of an asset on disk: the asset folder lies beside the executable.
QString assetFilePath(const char* asset);

}  // namespace tovik
