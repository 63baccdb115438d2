/*
 * Tests drive "velctl db" through RunVelctl with captured output and error streams, against one
 * store file in a temporary directory. They check dump's JSON, set-then-get round trips for every
 * type word, and exit codes: 0 on success, 1 for a refused value or unreadable value, 2 for an
 * unusable file, 3 for a missing key, and 64 for bad usage. A failed command must leave the file's
 * bytes as they were. Set creates a missing file, writes through links, keeps permissions, refuses
 * read-only files, and keeps the file's format variant unless an option asks for another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/AtomicFile.h"
#include "tests/support/Bytes.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tools/velctl/Velctl.h"

namespace dvel::velctl {
namespace {

namespace fs = std::filesystem;

// The same 51 bytes the format tests build; the first dump below shows what they hold.
const std::string kWorkedExample(
    "RS02\x02\x00\x02\x00"
    "\x01\x00\x00\x00\x01"
    "A"
    "\x02\x00\x01\x00\x01"
    "B"
    "\x02\x00\x04"
    "Data\x01\x00\x01\x00\x00\x00x"
    "\x02\x00\x08"
    "Modified\x07\x00\xFF\xFF\xFF\xFF",
    51);

struct Result {
  int code;
  std::string out, err;
};

class DbCommandTest : public ::testing::Test {
 protected:
  using Args = std::vector<std::string>;
  // Prepends "db", so each test passes only the subcommand and its arguments.
  Result Run(Args args) {
    std::ostringstream out, err;
    args.insert(args.begin(), "db");
    const int code = RunVelctl(args, out, err);
    return {code, out.str(), err.str()};
  }
  // An ofstream opened with binary alone still opens for output and truncates, so this replaces
  // the whole file.
  void Put(std::string_view bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Bytes() const { return ReadFile(file); }

  TempDir dir;
  std::string file = (dir.path() / "db").string();  // no extension: used exactly as given
};

TEST_F(DbCommandTest, DumpsTheWorkedExampleAsJson) {
  Put(kWorkedExample);
  const Result r = Run({"dump", file});
  EXPECT_EQ(r.code, 0) << r.err;
  // Top-level sections have parent 0, and a boolean key dumps as the text "True".
  EXPECT_EQ(r.out, R"({"format":"RS02","sections":[{"id":1,"parent":0,"name":"A"},)"
                   R"({"id":2,"parent":1,"name":"B"}],"keys":[)"
                   R"({"section":2,"name":"Data","type":1,"value":"x"},)"
                   R"({"section":2,"name":"Modified","type":7,"value":"True"}]})"
                   "\n");

  // Quotes, backslashes and control characters escaped; an unknown type code has no text.
  Put(
      std::string("RS02\x00\x00\x02\x00"
                  "\x00\x00\x01s\x01\x00\x03\x00\x00\x00\"\\\x01"
                  "\x00\x00\x01u\x2A\x00",
                  27));
  EXPECT_EQ(Run({"dump", file}).out, R"({"format":"RS02","sections":[],"keys":[)"
                                     R"({"section":0,"name":"s","type":1,"value":"\"\\\u0001"},)"
                                     R"({"section":0,"name":"u","type":42,"value":null}]})"
                                     "\n");
}

TEST_F(DbCommandTest, EveryTypeIsWrittenAndReadBack) {
  const struct {
    const char* type;
    const char* value;
    const char* printed;
  } cases[] = {
      {"string", "h\xC3\xA9llo \"x\"", "h\xC3\xA9llo \"x\""},
      {"boolean", "true", "True"},
      {"boolean", "false", "False"},
      {"integer", "-2147483648", "-2147483648"},
      {"int64", "9007199254740993", "9007199254740993"},
      {"float", "0.1", "0.1"},
      {"float", "-1e300", "-1e+300"},
      {"currency", "-12.3456", "-12.3456"},
      {"currency", "7", "7"},
      {"datetime", "46000.5", "46000.5"},
      {"point", "3,-4", "3,-4"},
      {"buffer", "01abFF", "01ABFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    // Set uses a backslash before the key and get a leading slash, so both separators work and a
    // leading one is ignored.
    Result r = Run({"set", file, "Notes.sho/Page 1\\k", c.type, c.value});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Run({"get", file, "/Notes.sho/Page 1/k", c.type});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.printed) + "\n");
  }
  // A file created without an option is RS02; "--rs03" on a later set rewrites it as RS03.
  EXPECT_EQ(Bytes().substr(0, 4), "RS02");
  EXPECT_EQ(Run({"set", file, "k", "string", "x", "--rs03"}).code, 0);
  EXPECT_EQ(Bytes().substr(0, 4), "RS03");
}

// The file argument is blank in the table and filled in per case. Every failing case must leave
// the worked example's bytes untouched.
TEST_F(DbCommandTest, ExitCodesAndMessages) {
  Put(kWorkedExample);
  const struct {
    Args args;
    int code;
    const char* err;  // expected start of stderr
  } cases[] = {
      {{"get", "", "A/B/Data", "boolean"},
       1,
       "TrsStorage get key value error: Can't read value as boolean type.\n"},
      {{"get", "", "A/B/Data", "integer"}, 1, "'x' is not a valid integer value\n"},
      {{"get", "", "A/B/Nothing", "string"}, 3, "velctl: no such key"},
      {{"delete", "", "A/Nothing"}, 3, "velctl: no such"},
      {{"get", "", "A/B/Data", "text"}, 64, "velctl: TYPE"},
      {{"set", "", "A/B/n", "integer", "12x"}, 64, "velctl: '12x'"},
      {{"set", "", "A/B/n", "integer", "010x"}, 64, "velctl: '010x'"},
      {{"set", "", "A/B/n", "boolean", "yes"}, 64, "velctl: 'yes'"},
      {{"set", "", "A/B/n", "point", "1"}, 64, "velctl: '1'"},
      {{"set", "", "A/B/n", "buffer", "ABC"}, 64, "velctl: 'ABC'"},
      // Two signs are no number, whether they reach the value or look like an option.
      {{"set", "", "A/B/n", "currency", "--", "--5"}, 64, "velctl: '--5'"},
      {{"set", "", "A/B/n", "currency", "--5"}, 64, "velctl: "},
      {{"set", "", "A/B/n", "currency", "--", "-+5"}, 64, "velctl: '-+5'"},
      {{"set", "", "A/B/n", "string"}, 64, "velctl: VALUE is required"},
      {{"frobnicate", ""}, 64, "velctl: "},
      // Values the file cannot hold are refused values, not broken files.
      {{"set", "", "A/B/n", "string", "\xCE\xA9"}, 1, "velctl: "},  // RS02 lacks it
      {{"set", "", "A/B/" + std::string(256, 'n'), "string", "x"}, 1, "velctl: "},
      // Text that is not UTF-8 is refused, never stored as U+FFFD.
      {{"set", "", "A/B/n", "string", "a\xFFz"}, 1, "velctl: "},
      {{"set", "", "A/B/\xC3", "string", "x"}, 1, "velctl: "},
  };
  // Taken by value so that args[1] can be replaced without touching the table.
  for (auto c : cases) {
    c.args[1] = file;
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    // rfind at position 0 checks that stderr starts with the expected text.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(Bytes(), kWorkedExample);
  }
  // Wrong words come with the help of the command they were meant for.
  EXPECT_NE(Run({"set", file, "A/B/n"})
                .err.find("Usage: velctl db set [OPTIONS] FILE KEYPATH TYPE VALUE"),
            std::string::npos);
  // Help is for "db" itself, since Run prepends it.
  const Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: velctl db [OPTIONS] SUBCOMMAND"), std::string::npos) << help.out;
}

TEST_F(DbCommandTest, BrokenOrMissingFileIsReportedAndLeftAlone) {
  // The first 30 of 51 bytes, cut inside a key record.
  const std::string broken = kWorkedExample.substr(0, 30);
  Put(broken);
  for (const Args& args : {Args{"dump", file}, Args{"get", file, "A/B/Data", "string"},
                           Args{"set", file, "A/x", "integer", "1"}, Args{"delete", file, "A"}}) {
    SCOPED_TRACE(args[0]);
    const Result r = Run(args);
    // Every subcommand reports a broken file with code 2 and names the path.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    EXPECT_EQ(Bytes(), broken);
  }

  fs::remove(file);
  EXPECT_EQ(Run({"dump", file}).code, 2);
  EXPECT_EQ(Run({"delete", file, "A"}).code, 2);
  // Dump and delete on a missing file fail without creating it.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Run({"set", file, "A/k", "integer", "5"}).code, 0) << "set starts a new file";
  // Path lookup ignores case, and the integer 5 reads back as the string "5".
  EXPECT_EQ(Run({"get", file, "a\\K", "string"}).out, "5\n");
}

// Not a store file of a size the format allows: refused before a byte is read, so a device or a
// disk image named by mistake neither hangs the command nor fills the memory.
TEST_F(DbCommandTest, WhatCannotBeAStoreFileIsNotRead) {
  const std::string sparse = (dir.path() / "image").string();
  // Creates the file empty, then resize_file makes it 2 GiB, long enough that reading it would
  // cost that much memory.
  std::ofstream{sparse};
  fs::resize_file(sparse, std::uint64_t{1} << 31);
  // A device with no end, the large file and a directory: each must be refused by name with code
  // 2.
  for (const std::string& name : {std::string("/dev/zero"), sparse, dir.path().string()}) {
    SCOPED_TRACE(name);
    const Result r = Run({"dump", name});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
  }
  // The large file's size is unchanged, so nothing was written to it.
  EXPECT_EQ(fs::file_size(sparse), std::uint64_t{1} << 31);
}

// A save changes what the file holds, not what the user made of it.
TEST_F(DbCommandTest, SetKeepsLinksAndPermissionsAndRefusesReadOnlyFiles) {
  Put(kWorkedExample);
  const std::string link = (dir.path() / "link").string();
  fs::create_symlink(file, link);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  // Writing through the link updates the target and leaves the link in place.
  EXPECT_EQ(Run({"set", link, "A/n", "integer", "1"}).code, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Run({"get", file, "A/n", "integer"}).out, "1\n");
  // The target keeps the owner-only permissions it had before the save.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  const std::string before = Bytes();
  const Result r = Run({"set", file, "A/n", "integer", "2"});
  EXPECT_EQ(r.code, 2);
  // Once the owner loses write permission, set fails with 2, says "read-only", and leaves the
  // bytes.
  EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
  EXPECT_EQ(Bytes(), before);
}

TEST_F(DbCommandTest, AFileThatIsNoStoreIsNeverTakenForAnEmptyOne) {
  // Eight bytes that do not begin with a store magic.
  const std::string picture = Hex("47 49 46 38 39 61 01 00");
  Put(picture);
  for (const Args& args : {Args{"dump", file}, Args{"set", file, "k", "integer", "1"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    // The error points at offset 0, where the magic check fails.
    EXPECT_NE(r.err.find("offset 0"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Bytes(), picture);
}

TEST_F(DbCommandTest, ALoadedFileKeepsItsVariantUnlessAnotherIsAskedFor) {
  // "\xCE\xA9" is an omega: RS03 holds it, RS02 cannot.
  ASSERT_EQ(Run({"set", file, "A/w", "string", "\xCE\xA9", "--rs03"}).code, 0);
  ASSERT_EQ(Bytes().substr(0, 4), "RS03");
  const struct {
    Args args;
    const char* magic;
  } steps[] = {
      {{"set", file, "A/k", "integer", "1"}, "RS03"},
      {{"delete", file, "A/k"}, "RS03"},
      {{"set", file, "B/k", "integer", "2", "--rs03"}, "RS03"},
      {{"delete", file, "A", "--rs02"}, "RS02"},  // the omega went with A
      {{"set", file, "B/k", "integer", "3"}, "RS02"},
      {{"delete", file, "B/k", "--rs03"}, "RS03"},
  };
  for (const auto& step : steps) {
    const Result r = Run(step.args);
    EXPECT_EQ(r.code, 0) << step.args[0] << ": " << r.err;
    EXPECT_EQ(Bytes().substr(0, 4), step.magic) << step.args[0] << " " << step.args.back();
  }
  // Asking for both variants at once is a usage error.
  EXPECT_EQ(Run({"set", file, "k", "integer", "1", "--rs02", "--rs03"}).code, 64);
  // Get writes nothing, so a variant option is a usage error there too.
  EXPECT_EQ(Run({"get", file, "k", "integer", "--rs03"}).code, 64);
}

TEST_F(DbCommandTest, DeleteTakesASectionOrAKey) {
  Put(kWorkedExample);
  EXPECT_EQ(Run({"delete", file, "A/B/Modified"}).code, 0);
  // The deleted key reads as missing, exit 3, while its sibling is untouched.
  EXPECT_EQ(Run({"get", file, "A/B/Modified", "boolean"}).code, 3);
  EXPECT_EQ(Run({"get", file, "A/B/Data", "string"}).out, "x\n");
  EXPECT_EQ(Run({"delete", file, "A/B"}).code, 0);
  // Deleting section B takes its remaining key with it, leaving only A.
  EXPECT_EQ(Run({"dump", file}).out,
            R"({"format":"RS02","sections":[{"id":1,"parent":0,"name":"A"}],"keys":[]})"
            "\n");
}

}  // namespace
}  // namespace dvel::velctl
