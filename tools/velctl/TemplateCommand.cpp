#include <ostream>

#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/PagesCli.h"

namespace dvel::velctl {

// velctl template compile SOURCE OUT.sho | show FILE.sho
int RunTemplateCommand(CommandContext& ctx, const Args& args) {
  if (args.empty() ||
      !((args[0] == "compile" && args.size() == 3) || (args[0] == "show" && args.size() == 2))) {
    ctx.err << "usage: velctl template compile SOURCE OUT.sho | show FILE.sho\n";
    return kExitUsage;
  }
  ScrambleKey key;
  try {
    key = ConfiguredScrambleKey();
  } catch (const std::exception& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitFile;
  }
  if (args.size() == 3 && args[0] == "compile") {
    std::string image;
    try {
      image = CompileTemplateSource(ReadWholeFile(args[1], kMaxTemplateSourceSize), key);
    } catch (const TemplateFormatError& e) {
      ctx.err << "velctl: " << args[1] << ": " << e.what() << "\n";
      return kExitRefused;
    } catch (const FileError& e) {
      ctx.err << "velctl: " << e.what() << "\n";
      return kExitFile;
    }
    try {
      WriteFileAtomically(args[2], image);
    } catch (const FileError& e) {
      ctx.err << "velctl: " << e.what() << "\n";
      return kExitFile;
    }
    return kExitOk;
  }
  if (args.size() == 2 && args[0] == "show") {
    try {
      for (const std::string& record :
           ReadTemplateRecords(ReadWholeFile(args[1], kMaxTemplateFileSize), key))
        ctx.out << FromCore(record) << "\n";
    } catch (const TemplateFormatError& e) {
      ctx.err << "velctl: " << args[1] << ": " << e.what() << "\n";
      return kExitFile;
    } catch (const FileError& e) {
      ctx.err << "velctl: " << e.what() << "\n";
      return kExitFile;
    }
    return kExitOk;
  }
  ctx.err << "usage: velctl template compile SOURCE OUT.sho | show FILE.sho\n";
  return kExitUsage;
}

}  // namespace dvel::velctl
