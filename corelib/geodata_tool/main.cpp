// Makes the application's default routing data at build time: "geoip.dat" from the system's
// country range files and our own extra IP lists, "geosite.dat" from our own domain list, the
// index of each made by the core library's own counter, and "timestamp.txt" with the source
// data's time in Unix seconds.
//
//   make_geodata <ipv4 ranges> <ipv6 ranges> <extra ip lists> <domain lists> <output folder>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "geo_data_counter.h"
#include "geo_list_writer.h"
#include "source_lists.h"

namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tovik::geodata_tool;
  if (argc != 6) {
    std::cerr << "usage: make_geodata <ipv4 ranges> <ipv6 ranges> <extra ip lists> <domain lists> <output folder>\n";
    return 2;
  }
  try {
    const std::filesystem::path out = argv[5];
    std::filesystem::create_directories(out);

    std::map<std::string, std::vector<Cidr>> ipLists;
    readRangeFile(argv[1], false, ipLists);
    readRangeFile(argv[2], true, ipLists);
    readCidrText(argv[3], ipLists);
    writeFile(out / "geoip.dat", encodeIpList(ipLists));
    writeFile(out / "geosite.dat", encodeDomainList(readDomainText(argv[4])));

    tovik::corelib::countGeoDataFile("geoip", "ip", out.string());
    tovik::corelib::countGeoDataFile("geosite", "domain", out.string());

    const auto time = std::max(sourceTime(argv[1]), sourceTime(argv[2]));
    writeFile(out / "timestamp.txt", std::to_string(time) + "\n");
  } catch (const std::exception& error) {
    std::cerr << "make_geodata: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
