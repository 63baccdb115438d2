#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "storage/rsUtils.h"
#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/CommandLock.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/PagesCli.h"

// velctl template compile|show: template files from and to their text source.

namespace dvel::velctl {
namespace {

struct TemplateRequest {
  std::string source, out, file;
};

int Compile(CommandContext& ctx, const ScrambleKey& key, const TemplateRequest& r) {
  std::string image;
  const std::string source = ReadWholeFile(r.source, kMaxTemplateSourceSize);
  try {
    image = CompileTemplateSource(source, key);
  } catch (const TemplateFormatError&) {
    RethrowWithContext(r.source + ": ");  // the message names the line only
  }
  // dvel reads the templates of its data directory while it is open.
  if (!LockWhenWritingIn(ctx, "Pages", r.out)) return kExitRefused;
  WriteFileAtomically(r.out, image);
  return kExitOk;
}

int Show(CommandContext& ctx, const ScrambleKey& key, const TemplateRequest& r) {
  const std::string data = ReadWholeFile(r.file, kMaxTemplateFileSize);
  std::vector<std::string> records;
  try {
    records = ReadTemplateRecords(data, key);
  } catch (const TemplateFormatError&) {
    RethrowWithContext(r.file + ": ");  // the message names the record only
  }
  for (const std::string& record : records) ctx.out << NarrowToUtf8(record) << "\n";
  return kExitOk;
}

// Runs `command` with the configured scramble key. Whatever keeps the registry from giving it is
// a file that cannot be read.
template <typename Command>
int WithKey(const Command& command) {
  ScrambleKey key;
  try {
    key = ConfiguredScrambleKey();
  } catch (const std::exception&) {
    RethrowAs(ErrorKind::kFile);
  }
  return command(key);
}

}  // namespace

void AddTemplateCommands(CLI::App& app, CommandContext& ctx) {
  CLI::App* templates = app.add_subcommand("template", "Page template files");
  templates->require_subcommand(1);
  auto r = std::make_shared<TemplateRequest>();

  CLI::App* compile = templates->add_subcommand(
      "compile", "A template from its UTF-8 source, one record text per line");
  compile->add_option("SOURCE", r->source, "The source file, UTF-8 (data/templates/Notes.txt)")
      ->required();
  compile->add_option("OUT", r->out, "The template file, e.g. Notes.sho")->required();
  compile->callback([&ctx, r] {
    ctx.exit_code = WithKey([&](const ScrambleKey& key) { return Compile(ctx, key, *r); });
  });

  CLI::App* show = templates->add_subcommand("show", "The record texts of a template file");
  show->add_option("FILE", r->file, "The template file, e.g. Notes.sho")->required();
  show->callback([&ctx, r] {
    ctx.exit_code = WithKey([&](const ScrambleKey& key) { return Show(ctx, key, *r); });
  });
}

}  // namespace dvel::velctl
