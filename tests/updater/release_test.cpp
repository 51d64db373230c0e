// scripts/release as a maintainer runs it, on the Windows build's program: keys, a throwaway
// code-signing certificate and a local RFC 3161 time-stamping service are made here. The
// manifest is read back with the updater's own code; the Authenticode signatures are checked
// with osslsigncode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "desktop_session.h"
#include "release_fixtures.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "updater/manifest.h"
#include "updater/signature.h"

namespace fs = std::filesystem;
using namespace ostrel;
using namespace ostrel::test;

namespace {

constexpr const char* kKeyPassword = "update key pass phrase";
constexpr const char* kCertificatePassword = "certificate pass phrase";
// This name and the next carry the version that release() passes as --version, so the three change
// together.
constexpr const char* kSetupName = "Ostrel_1.0.4_x64-setup.exe";
constexpr const char* kSymbolsName = "Ostrel_1.0.4_x64-symbols.zip";
constexpr const char* kBaseUrl = "https://updates.example.test/ostrel";

fs::path from_env(const char* name) {
  // An empty value counts as unset. The fixture calls this while its members are built, so a
  // missing variable fails the test before SetUp runs.
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

// The test CA's certificate profiles.
constexpr const char* kExtensions = R"([leaf]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
[tsa]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,nonRepudiation
extendedKeyUsage=critical,timeStamping
)";

class ReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(keys);
    fs::create_directories(temp);
    // The release's temporary files go to a folder of their own, so that a test can ask afterwards
    // whether it is empty.
    session.set_env("TMPDIR", temp.string());
    // The update key, with a password as a maintainer's has.
    must_run({"sh", "-c",
              "printf '%s\\n%s\\n' \"$1\" \"$1\" | minisign -G -p \"$2/release.pub\" -s "
              "\"$2/release.key\"",
              "sh", kKeyPassword, keys.string()});
    // A well-formed key that signs nothing here: checks against it must fail because it is the
    // wrong key, not because it cannot be read.
    SigningTool(keys).make_key("stranger");
    make_certificates();
    tsa.answer([this](const RecordedRequest& r) { return time_stamp(r.body); });

    // The script gets the text of the key file, not its path. These three settings are enough for
    // a release without a certificate; sign_with_certificate adds the rest.
    session.set_env("OSTREL_UPDATE_KEY", read_file(keys / "release.key"));
    session.set_env("OSTREL_UPDATE_KEY_PASSWORD", kKeyPassword);
    session.set_env("OSTREL_UPDATER_PUBKEY", base64(read_file(keys / "release.pub")));
  }

  // A failed ASSERT leaves only this function, not its caller, so later steps still run after a
  // failure. The first failure reported is the one to look at.
  void must_run(std::vector<std::string> argv) {
    CommandResult done = session.run(std::move(argv));
    ASSERT_EQ(done.exit_code, 0) << done.out;
  }

  // A CA, a code-signing certificate from it in a password-protected PKCS#12 file, and a
  // time-stamping certificate for the local service.
  void make_certificates() {
    write_file(keys / "extensions.cnf", kExtensions);
    // Each step runs in a new shell, so each has to change to the keys folder itself. The order
    // matters: the CA comes before the certificates it signs, and signer.pem before the PKCS#12
    // file that packs it.
    const std::string ssl = "cd '" + keys.string() + "' && ";
    for (const std::string& step : {
             ssl + "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                   "-subj '/CN=Ostrel Test Root' -addext basicConstraints=critical,CA:TRUE "
                   "-addext keyUsage=critical,keyCertSign,cRLSign",
             ssl + "openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr "
                   "-subj '/CN=Ostrel Test Signer'",
             ssl + "openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                   "-days 2 -extfile extensions.cnf -extensions leaf -out signer.pem",
             ssl + "openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem "
                   "-passout env:PFX_PASSWORD -out signer.pfx",
             ssl + "openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr "
                   "-subj '/CN=Ostrel Test Time Stamps'",
             ssl + "openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                   "-days 2 -extfile extensions.cnf -extensions tsa -out tsa.pem",
         }) {
      // The pkcs12 step reads its password from this variable, through -passout env:PFX_PASSWORD.
      session.set_env("PFX_PASSWORD", kCertificatePassword);
      must_run({"sh", "-c", step + " 2>&1"});
    }
    // openssl keeps the serial number of its time stamps in this file, in hexadecimal.
    write_file(keys / "tsa-serial", "01\n");
    // The paths are absolute because time_stamp runs openssl without changing to the keys folder
    // first.
    write_file(keys / "tsa.cnf", "[tsa]\ndefault_tsa = service\n[service]\nserial = " +
                                     (keys / "tsa-serial").string() +
                                     "\nsigner_cert = " + (keys / "tsa.pem").string() +
                                     "\ncerts = " + (keys / "ca.pem").string() +
                                     "\nsigner_key = " + (keys / "tsa.key").string() +
                                     "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                                     "digests = sha256, sha384, sha512\naccuracy = secs:1\n"
                                     "ess_cert_id_alg = sha256\n");
  }

  // The time-stamping service: openssl answers each RFC 3161 query.
  Reply time_stamp(const std::string& query) {
    // Every query goes through the same two files, so queries have to be answered one after
    // another.
    const fs::path in = keys / "query.tsq";
    const fs::path out = keys / "reply.tsr";
    write_file(in, query);
    const std::string command = "openssl ts -reply -config '" + (keys / "tsa.cnf").string() +
                                "' -queryfile '" + in.string() + "' -out '" + out.string() +
                                "' >/dev/null 2>&1";
    // A failed openssl run becomes a 500 reply, so the release sees a refusing service and not the
    // reply left by an earlier query. Only time stamps really given are counted.
    if (std::system(command.c_str()) != 0) return Reply::text(500, "no time stamp");
    ++time_stamps;
    return Reply::text(200, read_file(out), "application/timestamp-reply");
  }

  // Call this before release(), which starts the script with the session's variables. The PKCS#12
  // file is binary, so it travels as base64.
  void sign_with_certificate() {
    session.set_env("OSTREL_CODESIGN_PFX", base64(read_file(keys / "signer.pfx")));
    session.set_env("OSTREL_CODESIGN_PASSWORD", kCertificatePassword);
    session.set_env("OSTREL_TIMESTAMP_URL", tsa.base_url());
  }

  // Runs the release on the Windows build's program; its exit code.
  std::optional<int> release() {
    // The name "release" is also the one under which said() looks up what the script printed.
    return session
        .start("release", {"/bin/bash", OSTREL_SOURCE_DIR "/scripts/release", "--program-dir",
                           program_dir.string(), "--version", "1.0.4", "--base-url", kBaseUrl,
                           "--notes", "Faster start", "--out", out.string()})
        ->wait(std::chrono::seconds(240));
  }
  std::string said() const { return session.output_of("release") + session.errors_of("release"); }

  // What osslsigncode says of a file's Authenticode signature, checked against the test CA.
  CommandResult verify_authenticode(const fs::path& file) {
    // One CA issued both the signer's and the time-stamping certificate, so ca.pem is the root for
    // both checks. The messages of both streams end up in the result's out, where the tests search
    // them.
    return session.run({"sh", "-c",
                        "osslsigncode verify -CAfile '" + (keys / "ca.pem").string() +
                            "' -TSA-CAfile '" + (keys / "ca.pem").string() + "' -in '" +
                            file.string() + "' 2>&1"});
  }

  // The sections of a Windows program, one per line.
  std::string section_names(const fs::path& program) {
    // objdump starts each section's line with its index and puts the flags on a line of their own.
    // The awk pattern keeps the former: a line "0 .text 00012000" gives ".text".
    return session
        .run({"sh", "-c",
              "x86_64-w64-mingw32-objdump -h '" + program.string() +
                  "' | awk '$1 ~ /^[0-9]+$/ {print $2}'"})
        .out;
  }

  DesktopSession session;  // first: the time-stamping service listens in its own network
  // Members are built in the order they stand, so the paths that start from session.root() have to
  // follow session.
  fs::path keys = session.root() / "keys";
  fs::path temp = session.root() / "tmp";
  // SetUp does not create this folder, so after a refused release it may be absent as well as
  // empty.
  fs::path out = session.root() / "release";
  fs::path program_dir = from_env("OSTREL_PROGRAM_DIR");
  HttpServer tsa;
  int time_stamps = 0;
};

TEST_F(ReleaseTest, MakesASignedSetupProgramAndTheManifestTheUpdaterReads) {
  sign_with_certificate();
  ASSERT_EQ(release(), 0) << said();

  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(out)) made.push_back(entry.path().filename());
  // A directory iterator gives no fixed order. Sorted by bytes, the capital O comes before the l
  // of latest.json, and "setup" before "symbols".
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{kSetupName, kSymbolsName, "latest.json"}));
  const std::string setup = read_file(out / kSetupName);

  // The manifest as the updater of an installed program reads it.
  Result<updater::Release> offered =
      updater::parse_manifest(read_file(out / "latest.json"), "windows-x86_64");
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_EQ(offered->version.to_string(), "1.0.4");
  EXPECT_EQ(offered->notes, "Faster start");
  EXPECT_EQ(offered->url, std::string(kBaseUrl) + "/" + kSetupName);
  EXPECT_FALSE(offered->pub_date.empty());
  // The same signature is checked against two keys: the release key must accept it and the
  // stranger's must not, so a check that accepts everything would fail here.
  Result<void> verified =
      updater::verify_signature(setup, read_file(keys / "release.pub"), offered->signature);
  EXPECT_TRUE(verified) << verified.error();
  EXPECT_FALSE(
      updater::verify_signature(setup, read_file(keys / "stranger.pub"), offered->signature));

  // Authenticode with a time stamp on the setup program and on what it unpacks: the program, the
  // uninstaller and the helper that closes a running program.
  const fs::path unpacked = session.root() / "unpacked";
  // 7z wants the output folder joined to -o without a space; -y answers its questions, as nobody
  // is there to do so.
  must_run({"7z", "x", "-y", "-o" + unpacked.string(), (out / kSetupName).string()});
  for (const fs::path& file :
       {out / kSetupName, unpacked / "ostrel.exe.new", unpacked / "uninstall.exe",
        unpacked / "$PLUGINSDIR" / "ostrel-close.exe"}) {
    CommandResult checked = verify_authenticode(file);
    EXPECT_EQ(checked.exit_code, 0) << file << "\n" << checked.out;
    // A signature can be valid without a time stamp, so the exit code alone is not enough and the
    // time stamp's own line is looked for too.
    EXPECT_NE(checked.out.find("Timestamp Server Signature verification: ok"), std::string::npos)
        << file << "\n"
        << checked.out;
  }
  // Each of the four files needs a time stamp of its own. The release may ask for more, so this is
  // a lower bound.
  EXPECT_GE(time_stamps, 4);
  // The build's own program stays as the build made it.
  EXPECT_NE(verify_authenticode(program_dir / "ostrel.exe").exit_code, 0);

  // What ships has no debug information; it stays beside the release, one file per program,
  // which the program's debug link names.
  const fs::path symbols = session.root() / "symbols";
  must_run({"unzip", "-q", "-d", symbols.string(), (out / kSymbolsName).string()});
  for (const auto& [shipped, debug] :
       {std::pair{unpacked / "ostrel.exe.new", symbols / "ostrel.exe.debug"},
        std::pair{unpacked / "$PLUGINSDIR" / "ostrel-close.exe",
                  symbols / "ostrel-close.exe.debug"}}) {
    const std::string sections = section_names(shipped);
    // The search for ".debug_" does not hit ".gnu_debuglink", where an underscore and not a dot
    // stands before "debug". The two checks therefore do not contradict each other.
    EXPECT_EQ(sections.find(".debug_"), std::string::npos) << shipped << "\n" << sections;
    EXPECT_NE(sections.find(".gnu_debuglink"), std::string::npos) << shipped << "\n" << sections;
    // The debug link holds the file's name as plain text, so a search through the program's bytes
    // finds it. Only the name is stored, without a folder.
    EXPECT_NE(read_file(shipped).find(debug.filename().string()), std::string::npos) << shipped;
    EXPECT_NE(section_names(debug).find(".debug_info"), std::string::npos) << debug;
  }
  // Dropping the debug information has to save more than the added signature costs.
  EXPECT_LT(fs::file_size(unpacked / "ostrel.exe.new"), fs::file_size(program_dir / "ostrel.exe"));

  // Nothing secret is shown, and nothing is left behind in the temporary folder.
  for (const std::string& secret :
       {std::string(kKeyPassword), std::string(kCertificatePassword),
        read_file(keys / "release.key").substr(read_file(keys / "release.key").find('\n') + 1, 40),
        base64(read_file(keys / "signer.pfx")).substr(0, 40)}) {
    // Forty characters stand for each of the two long secrets. The sample of the key file starts
    // after its first line break, because its first line is a plain comment and would prove
    // nothing.
    EXPECT_EQ(said().find(secret), std::string::npos) << said();
  }
  EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(ReleaseTest, WithoutACertificateOnlyTheUpdateSignatureIsMade) {
  // sign_with_certificate is not called, so the script gets no certificate from the test and still
  // has to succeed.
  ASSERT_EQ(release(), 0) << said();
  // The setup program must fail the Authenticode check while the update signature below holds: the
  // two kinds of signature do not depend on each other.
  EXPECT_NE(verify_authenticode(out / kSetupName).exit_code, 0);
  Result<updater::Release> offered =
      updater::parse_manifest(read_file(out / "latest.json"), "windows-x86_64");
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_TRUE(updater::verify_signature(read_file(out / kSetupName),
                                        read_file(keys / "release.pub"), offered->signature));
}

// Each case spoils one variable and leaves the others good, so the refusal can be put down to that
// variable. The expected text tells the refusals apart, as they all exit with 1.
TEST_F(ReleaseTest, RefusesWhatWouldMakeAReleaseNobodyCanInstall) {
  struct Case {
    std::string name;
    std::string variable;
    std::string value;  // empty: unset
    std::string expected;
  };
  const Case cases[] = {
      {"no key", "OSTREL_UPDATE_KEY", "", "OSTREL_UPDATE_KEY must hold"},
      {"wrong password", "OSTREL_UPDATE_KEY_PASSWORD", "not it", "signing with OSTREL_UPDATE_KEY"},
      {"key the program does not trust", "OSTREL_UPDATER_PUBKEY",
       base64(read_file(keys / "stranger.pub")),
       "is not the key whose public half is built into Ostrel"},
      {"certificate without a time stamp", "OSTREL_TIMESTAMP_URL", "",
       "OSTREL_TIMESTAMP_URL must name"},
  };
  // Needed for the time-stamp case, and it also gives OSTREL_TIMESTAMP_URL a value, without which
  // the at() below would throw.
  sign_with_certificate();
  for (const Case& c : cases) {
    const std::string kept = session.env().at(c.variable);
    session.set_env(c.variable, c.value);
    EXPECT_EQ(release(), 1) << c.name << "\n" << said();
    // Put back before the checks, so that the next case starts from a complete environment. said()
    // still gives the output of the run just made.
    session.set_env(c.variable, kept);
    EXPECT_NE(said().find(c.expected), std::string::npos) << c.name << "\n" << said();
    // A refusal must leave no half-made release that could be published by mistake.
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << c.name;
    EXPECT_TRUE(fs::is_empty(temp)) << c.name;
  }
}

}  // namespace
