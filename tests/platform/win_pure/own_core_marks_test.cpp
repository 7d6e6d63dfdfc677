/*
 * Puts a table of process images and argument lists to carriesCoreMarks against one fixed pair of
 * marks. Each row expected to fail breaks one mark and keeps the other, so a check that looked at
 * the image or the configuration alone would be caught.
 */
#include "platform/win/pure/own_core_marks.h"

#include <gtest/gtest.h>

namespace tovik::win {
namespace {

// A process of the core's name is this profile's core only with both marks: this installation's
// core file and a configuration inside this profile's input folder.
TEST(OwnCoreMarks, BothMarksAreNeeded) {
  const CoreMarks marks{u"C:/Program Files/Tovik/TovikCore.exe",
                        u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\run\\core-inputs"};
  const std::u16string image = u"C:\\Program Files\\Tovik\\TovikCore.exe";
  const auto argv = [](std::u16string config) {
    return std::vector<std::u16string>{u"C:\\Program Files\\Tovik\\TovikCore.exe", u"run", u"-config", config};
  };
  // This path has forward slashes while the input folder above has backslashes, and the core file
  // and image differ the other way round. Even the plain first row therefore needs separators to
  // compare as equal.
  const std::u16string ours = u"C:/Users/ann/AppData/Roaming/Tovik/run/core-inputs/input-7/xray.json";
  struct Case {
    const char* name;
    std::u16string image;
    std::vector<std::u16string> argv;
    bool own;
  };
  // Two rows rule out a bare prefix comparison: core-inputs-old begins with the folder's name, and
  // core-inputs\..\x.json begins with the folder itself but resolves to run\x.json. In the last
  // row nothing follows -config, so the lookup must stop at the end of the arguments.
  const Case cases[] = {
      {"our core", image, argv(ours), true},
      {"letter case and slashes aside", u"c:\\program files\\tovik\\TOVIKCORE.EXE",
       argv(u"c:\\users\\ANN\\appdata\\roaming\\tovik\\run\\core-inputs\\input-7\\xray.json"), true},
      {"another installation", u"D:\\Tovik\\TovikCore.exe", argv(ours), false},
      {"another profile", image, argv(u"C:\\Users\\bob\\AppData\\Roaming\\Tovik\\run\\core-inputs\\i\\x.json"), false},
      {"a folder beside the input folder", image,
       argv(u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\run\\core-inputs-old\\x.json"), false},
      {"a path that climbs out of it", image,
       argv(u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\run\\core-inputs\\..\\x.json"), false},
      {"no configuration", image, {image, u"run"}, false},
      {"the configuration flag last", image, {image, u"-config"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(carriesCoreMarks(marks, c.image, c.argv), c.own) << c.name;
}

}  // namespace
}  // namespace tovik::win
