#include <charconv>
#include <map>
#include <ostream>
#include <stdexcept>

#include "app/AppCore.h"
#include "app/TerminalUserInterface.h"
#include "device/DemoHandheld.h"
#include "device/HandheldAgent.h"
#include "device/HandheldFolder.h"
#include "device/HandheldLogon.h"
#include "device/SimulatorState.h"
#include "platform/AtomicFile.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/Json.h"
#include "tools/velctl/PagesCli.h"

// velctl handheld ...: plays the user of the simulated handheld (a folder), and runs its sync
// agent at once where the desktop's link would start it asynchronously.

namespace dvel::velctl {
namespace {

constexpr int kExitBrokenFile = 2;

constexpr const char* kHandheldUsage =
    "usage: velctl handheld init FOLDER [--password P] [--program-prefix X] [--data-prefix Y]\n"
    "       velctl handheld add FOLDER TEMPLATE TITLE TEXT\n"
    "       velctl handheld edit FOLDER ID [--title T] [--text X] [--template N]\n"
    "       velctl handheld delete FOLDER ID\n"
    "       velctl handheld list FOLDER [--json]\n"
    "       velctl handheld agent FOLDER prep|update\n"
    "       velctl handheld agent-delay FOLDER MILLISECONDS\n"
    "       velctl handheld cradle FOLDER in|out\n"
    "       velctl [--data-dir DIR] handheld demo\n"
    "TEMPLATE is the template section name (\"Blank.sho\"); TEXT the plain record text, values\n"
    "joined with \"|\", \"~\" for an empty value. Prefixes are handheld paths (\"\\Storage "
    "Card\").\n"
    "demo makes the handheld the registry value Handheld names (by default DIR/Handheld) with\n"
    "a few pages, when the data directory has none and has never synchronised.\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Terminal text (UTF-8) as the handheld's 8-bit text.
std::string Narrow(const std::string& utf8) {
  return WideToNarrow(Utf8ToWide(utf8));
}
std::string Utf8(const std::string& narrow) {
  return WideToUtf8(NarrowToWide(narrow));
}

int ParseId(const std::string& text) {
  int id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size() || id <= 0) {
    throw UsageError("not a record id: " + text);
  }
  return id;
}

// Options "--name VALUE" after the positional words; returns the positional words.
Args SplitOptions(const Args& args, std::map<std::string, std::string>& options,
                  std::initializer_list<const char*> with_value,
                  std::initializer_list<const char*> flags = {}) {
  Args words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].starts_with("--")) {
      words.push_back(args[i]);
      continue;
    }
    bool known = false;
    for (const char* name : with_value) {
      if (args[i] != name) continue;
      if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
      options[name] = args[++i];
      known = true;
    }
    for (const char* name : flags) {
      if (args[i] == name) options[name] = "", known = true;
    }
    if (!known) throw UsageError("unknown option " + args[i]);
  }
  return words;
}

void Expect(const Args& words, std::size_t count) {
  if (words.size() != count) throw UsageError("wrong number of arguments");
}

// The handheld application takes template section names with their ".sho".
std::string TemplateSection(const std::string& utf8) {
  std::string name = Narrow(utf8);
  const bool has_extension = name.size() >= 4 && (name.ends_with(".sho") || name.ends_with(".SHO"));
  if (!has_extension && !name.starts_with('<')) name += ".sho";
  return name;
}

void PrintRecord(std::ostream& out, const HandheldRecord& r) {
  out << r.id << '\t' << Utf8(r.template_section) << '\t' << Utf8(r.title) << '\t'
      << (r.synced ? "synced" : "unsynced") << '\t' << (r.changed ? "changed" : "unchanged") << '\t'
      << Utf8(r.text) << '\n';
}

int Init(CommandContext& ctx, const Args& args) {
  std::map<std::string, std::string> options;
  const Args words =
      SplitOptions(args, options, {"--password", "--program-prefix", "--data-prefix"});
  Expect(words, 1);
  HandheldSetup setup;
  if (options.contains("--password")) {
    setup.password = Narrow(options["--password"]);
    // Scrambled with the installation's key, as the desktop will unscramble it.
    RegistryStore registry(RegistryStore::DefaultFolder());
    setup.key = ReadInstallationSettings(registry).ScrambleKeyBytes;
  }
  setup.program_prefix = Utf8ToWide(options["--program-prefix"]);
  setup.data_prefix = Utf8ToWide(options["--data-prefix"]);
  InitSimulatedHandheld(words[0], setup);
  ctx.out << "handheld ready in " << words[0] << "\n";
  return kExitOk;
}

int Add(CommandContext& ctx, const Args& args) {
  Expect(args, 4);
  HandheldAgent agent(args[0]);
  HandheldDatabase db = agent.LoadDatabase();
  // A record new on the handheld: never exchanged, changed since.
  HandheldRecord record{0, TemplateSection(args[1]), Narrow(args[2]), Narrow(args[3]), false, true};
  HandheldDatabase::CheckRecordFields(record);
  const int id = db.Add(record).id;
  agent.SaveDatabase(db);
  ctx.out << id << "\n";
  return kExitOk;
}

int Edit(CommandContext& ctx, const Args& args) {
  std::map<std::string, std::string> options;
  const Args words = SplitOptions(args, options, {"--title", "--text", "--template"});
  Expect(words, 2);
  HandheldAgent agent(words[0]);
  HandheldDatabase db = agent.LoadDatabase();
  const int id = ParseId(words[1]);
  HandheldRecord* r = db.Find(id);
  if (!r) {
    ctx.err << "velctl: the handheld has no record " << id << "\n";
    return kExitRefused;
  }
  HandheldRecord edited = *r;
  if (options.contains("--title")) edited.title = Narrow(options["--title"]);
  if (options.contains("--text")) edited.text = Narrow(options["--text"]);
  if (options.contains("--template"))
    edited.template_section = TemplateSection(options["--template"]);
  HandheldDatabase::CheckRecordFields(edited);
  edited.changed = true;
  *r = edited;
  agent.SaveDatabase(db);
  PrintRecord(ctx.out, edited);
  return kExitOk;
}

int Delete(CommandContext& ctx, const Args& args) {
  Expect(args, 2);
  HandheldAgent agent(args[0]);
  HandheldDatabase db = agent.LoadDatabase();
  const int id = ParseId(args[1]);
  if (!db.Remove(id)) {
    ctx.err << "velctl: the handheld has no record " << id << "\n";
    return kExitRefused;
  }
  agent.SaveDatabase(db);
  return kExitOk;
}

int List(CommandContext& ctx, const Args& args) {
  std::map<std::string, std::string> options;
  const Args words = SplitOptions(args, options, {}, {"--json"});
  Expect(words, 1);
  const HandheldDatabase db = HandheldAgent(words[0]).LoadDatabase();
  if (!options.contains("--json")) {
    for (const auto& [id, r] : db.records()) PrintRecord(ctx.out, r);
    return kExitOk;
  }
  JsonWriter json(ctx.out);
  json.BeginArray();
  for (const auto& [id, r] : db.records()) {
    json.BeginObject();
    json.Key("id").Int(id);
    json.Key("template").String(Utf8(r.template_section));
    json.Key("title").String(Utf8(r.title));
    json.Key("synced").Bool(r.synced);
    json.Key("changed").Bool(r.changed);
    json.Key("text").String(Utf8(r.text));
    json.EndObject();
  }
  json.EndArray();
  ctx.out << "\n";
  return kExitOk;
}

int Agent(CommandContext& ctx, const Args& args) {
  Expect(args, 2);
  HandheldAgent agent(args[0]);
  if (args[1] == "prep") {
    agent.Prep();
    ctx.out << "sync.vel written\n";
  } else if (args[1] == "update") {
    ctx.out << agent.Update() << " update lines applied\n";
  } else {
    throw UsageError("the agent knows prep and update");
  }
  return kExitOk;
}

// How long the agent takes for a job once the desktop has started it (1000 by default).
int AgentDelayCommand(CommandContext& ctx, const Args& args) {
  Expect(args, 2);
  long long ms = -1;
  const std::string& text = args[1];
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (ec != std::errc() || end != text.data() + text.size() || ms < 0 || ms > 3600000) {
    throw UsageError("the delay is a number of milliseconds from 0 to 3600000");
  }
  std::error_code dir_ec;
  if (!std::filesystem::is_directory(args[0], dir_ec)) {
    ctx.err << "velctl: no handheld in " << args[0] << "\n";
    return kExitRefused;
  }
  SetAgentDelay(args[0], std::chrono::milliseconds(ms));
  return kExitOk;
}

int Cradle(CommandContext& ctx, const Args& args) {
  Expect(args, 2);
  if (args[1] != "in" && args[1] != "out") throw UsageError("cradle takes in or out");
  std::error_code ec;
  if (!std::filesystem::is_directory(args[0], ec)) {
    ctx.err << "velctl: no handheld in " << args[0] << "\n";
    return kExitRefused;
  }
  SetInCradle(args[0], args[1] == "in");
  return kExitOk;
}

// A handheld to try the program with: made for a data directory that has no handheld yet and
// has never reached one, so the first start's synchronisation has something to bring over. A
// handheld or a synchronisation that is already there is never touched.
int Demo(CommandContext& ctx, const Args& args) {
  Expect(args, 0);
  TerminalUserInterface ui(ctx.err);
  SystemClock clock;
  AppCore core(ui, clock, SessionOptions(ctx));
  if (!core.Start()) return kExitBrokenFile;
  const std::filesystem::path folder = HandheldFolder(core.registryStore(), core.DataDirectory);
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) ||
      std::filesystem::exists(HandheldSettingsCopy(core.DataDirectory), ec)) {
    ctx.out << "the handheld in " << folder.string() << " is kept as it is\n";
    return kExitOk;
  }
  const int pages = MakeDemoHandheld(folder, clock.Today());
  ctx.out << "handheld ready in " << folder.string() << " with " << pages
          << " pages to synchronise\n";
  return kExitOk;
}

}  // namespace

int RunHandheldCommand(CommandContext& ctx, const Args& args) {
  if (args.empty()) {
    ctx.err << kHandheldUsage;
    return kExitUsage;
  }
  const std::string& verb = args[0];
  const Args rest(args.begin() + 1, args.end());
  try {
    if (verb == "init") return Init(ctx, rest);
    if (verb == "add") return Add(ctx, rest);
    if (verb == "edit") return Edit(ctx, rest);
    if (verb == "delete") return Delete(ctx, rest);
    if (verb == "list") return List(ctx, rest);
    if (verb == "agent") return Agent(ctx, rest);
    if (verb == "agent-delay") return AgentDelayCommand(ctx, rest);
    if (verb == "cradle") return Cradle(ctx, rest);
    if (verb == "demo") return Demo(ctx, rest);
    throw UsageError("unknown handheld command " + verb);
  } catch (const UsageError& e) {
    ctx.err << "velctl: " << e.what() << "\n" << kHandheldUsage;
    return kExitUsage;
  } catch (const CodePageError& e) {
    ctx.err << "velctl: the text holds a character the handheld cannot keep\n";
    return kExitRefused;
  } catch (const std::invalid_argument& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitRefused;
  } catch (const std::length_error& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitRefused;
  } catch (const HandheldAgentError& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitBrokenFile;
  } catch (const FileError& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitBrokenFile;
  } catch (const InstallationSettingsError& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitBrokenFile;
  }
}

}  // namespace dvel::velctl
