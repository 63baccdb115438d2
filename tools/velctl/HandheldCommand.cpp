#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/AppCore.h"
#include "device/handheld/DemoHandheld.h"
#include "device/handheld/HandheldAgent.h"
#include "device/handheld/HandheldFolder.h"
#include "device/handheld/SimulatorState.h"
#include "device/link/HandheldLogon.h"
#include "pages/PageSection.h"
#include "pages/PagesFolder.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/JsonOutput.h"
#include "tools/velctl/Numbers.h"
#include "tools/velctl/PagesCli.h"
#include "user/TerminalUserInterface.h"

// velctl handheld ...: plays the user of the simulated handheld (a folder), and runs its sync
// agent at once where the desktop's link would start it asynchronously.

namespace dvel::velctl {
namespace {

constexpr const char* kHandheldFooter =
    "TEMPLATE is the template section name (\"Blank.sho\"; \".sho\" is added when missing); TEXT\n"
    "the plain record text, values joined with \"|\", \"~\" for an empty value. Prefixes are\n"
    "handheld paths (\"\\Storage Card\"). add and edit say when the desktop (the data directory\n"
    "--data-dir or the registry names) has no such template, or hides it: it will not show the\n"
    "page. list writes a record a line, its fields split by tabs; line breaks, tabs and\n"
    "backslashes in a field are written \\r, \\n, \\t and \\\\ (--json gives the texts as they "
    "are).";

// What a handheld command was given, all UTF-8.
struct HandheldRequest {
  std::string folder;
  std::optional<std::string> password, program_prefix, data_prefix;
  std::string template_name, title, text, id, job, milliseconds, cradle;
  std::optional<std::string> new_title, new_text, new_template;
  bool json = false;
};

int RecordId(const std::string& text) {
  const std::optional<int> id = ParseNumber<int>(text);
  if (!id || *id <= 0) throw CLI::ValidationError("ID", "not a record id: " + text);
  return *id;
}

// The handheld application takes template section names with their ".sho".
std::string TemplateSection(const std::string& utf8) {
  std::string name = Utf8ToNarrow(utf8);
  if (!HasTemplateExtension(name) && !IsSyncOwnName(name)) name += ".sho";
  return name;
}

bool IsFolder(const std::filesystem::path& path) {
  try {
    return CurrentFileSystem().Info(path).kind == FileKind::kDirectory;
  } catch (const FileError&) {
    return false;
  }
}

// A field of a listed record on one line: a line break, a tab (the column separator) and other
// control characters are written as C escapes, and so is the backslash that starts them.
std::string Escaped(const std::string& narrow) {
  std::string out;
  for (const char c : NarrowToUtf8(narrow)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          constexpr char kHex[] = "0123456789abcdef";
          const auto byte = static_cast<unsigned char>(c);
          out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        } else {
          out += c;
        }
    }
  }
  return out;
}

void PrintRecord(std::ostream& out, const HandheldRecord& r) {
  out << r.id << '\t' << Escaped(r.template_section) << '\t' << Escaped(r.title) << '\t'
      << (r.synced ? "synced" : "unsynced") << '\t' << (r.changed ? "changed" : "unchanged") << '\t'
      << Escaped(r.text) << '\n';
}

// The data directory whose pages the handheld's records become: --data-dir, else the one the
// registry names. Nullopt when it cannot be told or has not been made yet.
std::optional<std::filesystem::path> DesktopDataDirectory(const CommandContext& ctx) {
  try {
    RegistryStore registry(RegistryStore::DefaultFolder());
    const std::filesystem::path dir =
        ctx.data_dir ? std::filesystem::absolute(*ctx.data_dir) : NamedDataDirectory(registry);
    if (!IsFolder(PagesFolder(dir))) return std::nullopt;
    return dir;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A record the desktop would take in but never show: says why, so that the handheld's user is
// not left looking for the page. The record is added all the same, as the handheld would.
void WarnWhenNotShown(CommandContext& ctx, const std::string& section) {
  if (IsSyncOwnName(section)) {
    ctx.err << "velctl: the desktop ignores records whose template begins with \"<\"; it will "
               "not show this one\n";
    return;
  }
  const std::optional<std::filesystem::path> dir = DesktopDataDirectory(ctx);
  if (!dir) return;
  const std::string name = TemplateNameGiven(section);
  // The Pages folder as the desktop reads it: a file it does not list is one it does not have.
  bool is_hidden = false;
  for (const TemplateFileEntry& file : ListTemplateFiles(PagesFolder(*dir))) {
    if (file.name != NarrowToUtf8(name)) continue;
    if (file.shown) return;
    is_hidden = true;
  }
  const std::filesystem::path hidden = PagesFile(*dir, name + ".hid");
  if (is_hidden) {
    ctx.err << "velctl: the template " << NarrowToUtf8(name) << " is hidden on the desktop ("
            << hidden.string()
            << "): the desktop will not show the page until Settings shows the template\n";
    return;
  }
  ctx.err << "velctl: the desktop has no template " << NarrowToUtf8(name) << " (no "
          << PagesFile(*dir, section).string()
          << "): it will keep the page after a synchronisation but not show it\n";
}

int Init(CommandContext& ctx, const HandheldRequest& r) {
  HandheldSetup setup;
  if (r.password) {
    setup.password = Utf8ToNarrow(*r.password);
    // Scrambled with the installation's key, as the desktop will unscramble it.
    RegistryStore registry(RegistryStore::DefaultFolder());
    setup.key = ReadInstallationSettings(registry).ScrambleKeyBytes;
  }
  setup.program_prefix = Utf8ToWide(r.program_prefix.value_or(""));
  setup.data_prefix = Utf8ToWide(r.data_prefix.value_or(""));
  InitSimulatedHandheld(r.folder, setup);
  ctx.out << "handheld ready in " << r.folder << "\n";
  return kExitOk;
}

int Add(CommandContext& ctx, const HandheldRequest& r) {
  HandheldAgent agent(r.folder);
  HandheldDatabase db = agent.LoadDatabase();
  // A record new on the handheld: never exchanged, changed since.
  HandheldRecord record{
      0,   TemplateSection(r.template_name), Utf8ToNarrow(r.title), Utf8ToNarrow(r.text), false,
      true};
  HandheldDatabase::CheckRecordFields(record);
  const int id = db.Add(record).id;
  agent.SaveDatabase(db);
  ctx.out << id << "\n";
  WarnWhenNotShown(ctx, record.template_section);
  return kExitOk;
}

int Edit(CommandContext& ctx, const HandheldRequest& r) {
  const int id = RecordId(r.id);
  HandheldAgent agent(r.folder);
  HandheldDatabase db = agent.LoadDatabase();
  HandheldRecord* record = db.Find(id);
  if (!record) throw Error(ErrorKind::kRefused, "the handheld has no record " + std::to_string(id));
  HandheldRecord edited = *record;
  if (r.new_title) edited.title = Utf8ToNarrow(*r.new_title);
  if (r.new_text) edited.text = Utf8ToNarrow(*r.new_text);
  if (r.new_template) edited.template_section = TemplateSection(*r.new_template);
  HandheldDatabase::CheckRecordFields(edited);
  edited.changed = true;
  *record = edited;
  agent.SaveDatabase(db);
  PrintRecord(ctx.out, edited);
  if (r.new_template) WarnWhenNotShown(ctx, edited.template_section);
  return kExitOk;
}

int Delete(CommandContext&, const HandheldRequest& r) {
  const int id = RecordId(r.id);
  HandheldAgent agent(r.folder);
  HandheldDatabase db = agent.LoadDatabase();
  if (!db.Remove(id))
    throw Error(ErrorKind::kRefused, "the handheld has no record " + std::to_string(id));
  agent.SaveDatabase(db);
  return kExitOk;
}

int List(CommandContext& ctx, const HandheldRequest& r) {
  const HandheldDatabase db = HandheldAgent(r.folder).LoadDatabase();
  if (!r.json) {
    for (const auto& [id, record] : db.records()) PrintRecord(ctx.out, record);
    return kExitOk;
  }
  Json list = Json::array();
  for (const auto& [id, record] : db.records()) {
    list.push_back({{"id", id},
                    {"template", NarrowToUtf8(record.template_section)},
                    {"title", NarrowToUtf8(record.title)},
                    {"synced", record.synced},
                    {"changed", record.changed},
                    {"text", NarrowToUtf8(record.text)}});
  }
  PrintJson(ctx.out, list);
  return kExitOk;
}

int Agent(CommandContext& ctx, const HandheldRequest& r) {
  HandheldAgent agent(r.folder);
  if (r.job == "prep") {
    agent.Prep();
    ctx.out << "sync.vel written\n";
  } else {
    ctx.out << agent.Update() << " update lines applied\n";
  }
  return kExitOk;
}

// How long the agent takes for a job once the desktop has started it (1000 by default).
int AgentDelay(CommandContext&, const HandheldRequest& r) {
  const std::optional<long long> ms = ParseNumber<long long>(r.milliseconds);
  if (!ms || *ms < 0 || *ms > 3600000) {
    throw CLI::ValidationError("MILLISECONDS",
                               "the delay is a number of milliseconds from 0 to "
                               "3600000");
  }
  if (!IsFolder(r.folder)) throw Error(ErrorKind::kRefused, "no handheld in " + r.folder);
  SetAgentDelay(r.folder, std::chrono::milliseconds(*ms));
  return kExitOk;
}

int Cradle(CommandContext&, const HandheldRequest& r) {
  if (!IsFolder(r.folder)) throw Error(ErrorKind::kRefused, "no handheld in " + r.folder);
  SetInCradle(r.folder, r.cradle == "in");
  return kExitOk;
}

// A handheld to try the program with: made for a data directory that has no handheld yet and
// has never reached one, so the first start's synchronisation has something to bring over. A
// handheld or a synchronisation that is already there is never touched.
int Demo(CommandContext& ctx, const HandheldRequest&) {
  TerminalUserInterface ui(ctx.err);
  SystemClock clock;
  // The handheld's folder is the handheld's, not the desktop's: no lock but for a new data
  // directory.
  AppCore core(ui, clock, SessionOptions(ctx, DataAccess::kReads));
  if (!core.Start()) return kExitFile;
  const std::filesystem::path folder = HandheldFolder(core.RegistryFiles(), core.DataDirectory);
  if (PathExists(folder) || PathExists(HandheldSettingsCopy(core.DataDirectory))) {
    ctx.out << "the handheld in " << folder.string() << " is kept as it is\n";
    return kExitOk;
  }
  const int pages = MakeDemoHandheld(folder, clock.Today());
  ctx.out << "handheld ready in " << folder.string() << " with " << pages
          << " pages to synchronise\n";
  return kExitOk;
}

using HandheldCommand = int (*)(CommandContext&, const HandheldRequest&);

int RunHandheld(CommandContext& ctx, HandheldCommand command, const HandheldRequest& r) {
  try {
    return command(ctx, r);
  } catch (const CodePageError&) {
    // Said as the handheld's limit: the user typed the text for the handheld.
    throw Error(ErrorKind::kRefused, "the text holds a character the handheld cannot keep");
  }
}

}  // namespace

void AddHandheldCommands(CLI::App& app, CommandContext& ctx) {
  CLI::App* handheld = app.add_subcommand("handheld", "The simulated handheld, a folder");
  handheld->require_subcommand(1);
  handheld->footer(kHandheldFooter);
  auto r = std::make_shared<HandheldRequest>();
  const auto command = [&](const char* name, const char* description, HandheldCommand run) {
    CLI::App* sub = handheld->add_subcommand(name, description);
    sub->add_option("FOLDER", r->folder, "The handheld's folder")->required();
    sub->callback([&ctx, r, run] { ctx.exit_code = RunHandheld(ctx, run, *r); });
    return sub;
  };

  CLI::App* init = command("init", "Makes a handheld with the application installed", Init);
  init->add_option("--password", r->password, "The handheld's password");
  init->add_option("--program-prefix", r->program_prefix, "Where VEL\\Bin lies");
  init->add_option("--data-prefix", r->data_prefix, "Where VEL\\Data lies");

  CLI::App* add = command("add", "Adds a record as the handheld's user would", Add);
  add->add_option("TEMPLATE", r->template_name, "The record's template, e.g. Notes")->required();
  add->add_option("TITLE", r->title, "The record's title")->required();
  add->add_option("TEXT", r->text, "The record's values, e.g. \"Garden|~|Plant the bulbs|\"")
      ->required();

  CLI::App* edit = command("edit", "Changes a record as the handheld's user would", Edit);
  edit->add_option("ID", r->id, "The record's id, as handheld list shows it")->required();
  edit->add_option("--title", r->new_title, "The new title");
  edit->add_option("--text", r->new_text, "The new values");
  edit->add_option("--template", r->new_template, "The new template");

  command("delete", "Deletes a record", Delete)
      ->add_option("ID", r->id, "The record's id, as handheld list shows it")
      ->required();

  command("list", "The handheld's records", List)->add_flag("--json", r->json, "As JSON");

  command("agent", "Runs the sync agent's job now", Agent)
      ->add_option("JOB", r->job, "prep writes sync.vel; update applies sync.upd")
      ->required()
      ->check(CLI::IsMember({"prep", "update"}));

  command("agent-delay", "How long the agent takes once started", AgentDelay)
      ->add_option("MILLISECONDS", r->milliseconds, "0 to 3600000; 1000 at first")
      ->required();

  command("cradle", "Puts the handheld in its cradle or takes it out", Cradle)
      ->add_option("STATE", r->cradle, "in or out")
      ->required()
      ->check(CLI::IsMember({"in", "out"}));

  handheld
      ->add_subcommand("demo",
                       "Makes the handheld the registry value Handheld names (by default "
                       "DATA_DIR/Handheld) with a few pages, when the data directory has none and "
                       "has never synchronised")
      ->callback([&ctx, r] { ctx.exit_code = RunHandheld(ctx, Demo, *r); });
}

}  // namespace dvel::velctl
