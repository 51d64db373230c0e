#include "support/aex_fixture.h"

#include <cstdlib>
#include <stdexcept>

#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

constexpr const char* kResourceCompiler = "x86_64-w64-mingw32-windres";
constexpr const char* kCompiler = "x86_64-w64-mingw32-gcc";

std::string quoted(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void run(const std::string& command, const std::string& what) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error(what + " failed: " + command);
}

}  // namespace

std::string version_script(std::string_view block, std::string_view values) {
  std::string s =
      "1 VERSIONINFO\nFILEVERSION 1,0,0,0\nPRODUCTVERSION 1,0,0,0\nBEGIN\n"
      "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"";
  s += block;
  s += "\"\n    BEGIN\n";
  s += values;
  s += "\n    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n"
       "    VALUE \"Translation\", 0x409, 1200\n  END\nEND\n";
  return s;
}

void build_aex(const std::filesystem::path& target, std::string_view script) {
  for (const char* tool : {kResourceCompiler, kCompiler}) {
    if (std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) != 0) {
      throw std::runtime_error(std::string(tool) +
                               " is missing: the MinGW-w64 packages of scripts/setup build the "
                               ".aex fixtures");
    }
  }
  TempDir work;
  write_file(work / "entry.c",
             "int __stdcall entry(void* a, unsigned b, void* c) {"
             " (void)a; (void)b; (void)c; return 1; }\n");
  std::string inputs = quoted(work / "entry.c");
  if (!script.empty()) {
    write_file(work / "version.rc", script);
    run(std::string(kResourceCompiler) + " -c 65001 " + quoted(work / "version.rc") +
            " -O coff -o " + quoted(work / "version.res"),
        "resource compiler");
    inputs += " " + quoted(work / "version.res");
  }
  run(std::string(kCompiler) + " -shared -nostdlib -s -Wl,--entry,entry -o " + quoted(target) +
          " " + inputs,
      "linker");
}

}  // namespace ostrel::test
