#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "storage/rsUtils.h"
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
  try {
    image = CompileTemplateSource(ReadWholeFile(r.source, kMaxTemplateSourceSize), key);
  } catch (const TemplateFormatError& e) {
    ctx.err << "velctl: " << r.source << ": " << e.what() << "\n";
    return kExitRefused;
  } catch (const FileError& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitFile;
  }
  // dvel reads the templates of its data directory while it is open.
  if (!LockWhenWritingIn(ctx, "Pages", r.out)) return kExitRefused;
  try {
    WriteFileAtomically(r.out, image);
  } catch (const FileError& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitFile;
  }
  return kExitOk;
}

int Show(CommandContext& ctx, const ScrambleKey& key, const TemplateRequest& r) {
  try {
    for (const std::string& record :
         ReadTemplateRecords(ReadWholeFile(r.file, kMaxTemplateFileSize), key))
      ctx.out << NarrowToUtf8(record) << "\n";
  } catch (const TemplateFormatError& e) {
    ctx.err << "velctl: " << r.file << ": " << e.what() << "\n";
    return kExitFile;
  } catch (const FileError& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitFile;
  }
  return kExitOk;
}

// Runs `command` with the configured scramble key.
template <typename Command>
int WithKey(CommandContext& ctx, const Command& command) {
  ScrambleKey key;
  try {
    key = ConfiguredScrambleKey();
  } catch (const std::exception& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitFile;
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
    ctx.exit_code = WithKey(ctx, [&](const ScrambleKey& key) { return Compile(ctx, key, *r); });
  });

  CLI::App* show = templates->add_subcommand("show", "The record texts of a template file");
  show->add_option("FILE", r->file, "The template file, e.g. Notes.sho")->required();
  show->callback([&ctx, r] {
    ctx.exit_code = WithKey(ctx, [&](const ScrambleKey& key) { return Show(ctx, key, *r); });
  });
}

}  // namespace dvel::velctl
