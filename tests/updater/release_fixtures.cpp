/*
 * Makes key pairs and signature files by running minisign through the shell, each run handed to
 * by_build_machine with a recipe text and the files it yields, and builds the manifest and
 * settings JSON that carry them in base64. make_key has to come before public_key and sign for the
 * same name, since those read the files it leaves in the folder.
 */
#include "release_fixtures.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <random>

#include "support/recorded_runs.h"
#include "support/temp_dir.h"
#include "updater/manifest.h"

namespace ostrel::test {
namespace {

std::string in_quotes(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) ADD_FAILURE() << command;
}

}  // namespace

std::string base64(std::string_view bytes) {
  if (sodium_init() < 0) ADD_FAILURE() << "libsodium does not start";
  // The length macro counts a terminating zero as well: 3 bytes become 4 characters, so out starts
  // at 5 and is cut to 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::string large_package() {
  std::string package(8u << 20, '\0');
  std::mt19937 random(7);
  // The standard fixes the sequence of mt19937 for a given seed, but not the results of its
  // distributions, so the raw numbers are cut to their low byte.
  for (char& c : package) c = static_cast<char>(random());
  return package;
}

void SigningTool::make_key(const std::string& name) const {
  const auto pub = folder_ / (name + ".pub");
  const auto key = folder_ / (name + ".key");
  by_build_machine("minisign key " + name, {pub, key},
                   [&] { run("minisign -G -W -p " + in_quotes(pub) + " -s " + in_quotes(key)); });
}

std::string SigningTool::public_key(const std::string& name) const {
  return read_file(folder_ / (name + ".pub"));
}

std::string SigningTool::sign(const std::string& data, const std::string& name, bool legacy,
                              const std::string& trusted_comment) const {
  const std::filesystem::path message = folder_ / "to-sign";
  const std::filesystem::path signature = folder_ / "to-sign.minisig";
  write_file(message, data);
  // The file names are the same on each call, so a leftover signature could otherwise be read as
  // this call's.
  std::filesystem::remove(signature);
  const auto key = folder_ / (name + ".key");
  // Form, comment, key text and data are all in the recipe, so a change in one of them gives
  // another recipe.
  const std::string recipe = "minisign sign " + std::string(legacy ? "legacy " : "") +
                             trusted_comment + "\n" + read_file(key) + "\n" + data;
  by_build_machine(recipe, {signature}, [&] {
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + in_quotes(key) + " -m " +
        in_quotes(message) + " -x " + in_quotes(signature) + " -t " + in_quotes(trusted_comment));
  });
  return read_file(signature);
}

std::string manifest_text(const std::string& version, const std::string& url,
                          const std::string& signature, const std::string& target) {
  // The parts are joined without JSON escaping, so they must hold no quotes or backslashes. The
  // signature file has line breaks, which base64 takes out of the way.
  return R"({"version":")" + version +
         R"(","notes":"Faster start","pub_date":"2026-12-01T10:00:00Z",)" + R"("platforms":{")" +
         (target.empty() ? std::string(updater::this_target()) : target) + R"(":{"url":")" + url +
         R"(","signature":")" + base64(signature) + R"("}}})";
}

json::Value updater_settings(const std::string& endpoint, const std::string& public_key) {
  json::Object settings;
  settings["endpoints"] = json::Array{json::Value(endpoint)};
  settings["pubkey"] = base64(public_key);
  return json::Value(std::move(settings));
}

}  // namespace ostrel::test
