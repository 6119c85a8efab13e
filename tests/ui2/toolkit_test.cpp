// The toolkit program on a fresh machine, walked by a script of keys and one
// of mouse clicks: the choices it reports, and the screen put back after
// every window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_machine.h"

namespace {

std::string RunScript(const char* name, int* code) {
  TestMachine m("", false);
  std::string script = std::string(NK_SOURCE_DIR) + "/tests/ui2/scripts/" + name;
  setenv("NK_SCRIPT", script.c_str(), 1);
  std::string out;
  *code = m.Run("ui_toolkit", "", &out);
  unsetenv("NK_SCRIPT");
  EXPECT_NE(m.Read("state/snapshots.log").find("ui_toolkit_popup"), std::string::npos);
  return out;
}

TEST(ToolkitProgram, WalkedByKeys) {
  int code;
  std::string out = RunScript("toolkit_keys.txt", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("choice 0\nicon 1\nbutton 1\ndialog restored yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("choice 1\npopup 0\npopup restored yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("choice -1\nmain restored yes\nbye\n"), std::string::npos) << out;
}

TEST(ToolkitProgram, WalkedByTheMouse) {
  int code;
  std::string out = RunScript("toolkit_mouse.txt", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("choice 0\nicon 0\nbutton 0\ndialog restored yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("choice 1\npopup 0\npopup restored yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("choice 16\nmain restored yes\nbye\n"), std::string::npos) << out;
}

}  // namespace
