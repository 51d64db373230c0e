// embed_ui_assets <dist folder> <output .cpp> [function name]
// Writes the embedded tables of the built page as C++ source. The output is replaced only when
// its content changes, so an unchanged page does not recompile the program.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "embed.h"

namespace {

bool same_content(const std::filesystem::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return old == text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: embed_ui_assets <dist folder> <output.cpp> [function name]\n");
    return 2;
  }
  const std::filesystem::path dist = argv[1];
  const std::filesystem::path output = argv[2];
  const std::string function = argc == 4 ? argv[3] : "embedded_assets";

  auto files = ostrel::embed::read_dist(dist);
  if (!files) {
    std::fprintf(stderr, "embed_ui_assets: %s\n", files.error().c_str());
    return 1;
  }
  auto tables = ostrel::embed::embed(std::move(*files));
  if (!tables) {
    std::fprintf(stderr, "embed_ui_assets: %s\n", tables.error().c_str());
    return 1;
  }
  std::string source = ostrel::embed::emit_source(*tables, function);
  if (same_content(output, source)) {
    return 0;
  }
  std::filesystem::path temp = output;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(source.data(), static_cast<std::streamsize>(source.size()));
    if (!out) {
      std::fprintf(stderr, "embed_ui_assets: cannot write %s\n", temp.string().c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, output, ec);
  if (ec) {
    std::fprintf(stderr, "embed_ui_assets: cannot write %s: %s\n", output.string().c_str(),
                 ec.message().c_str());
    return 1;
  }
  return 0;
}
