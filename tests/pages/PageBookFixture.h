#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pages/IndexSelection.h"
#include "pages/PageBook.h"
#include "pages/PageRecord.h"
#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "storage/TrsStorageData.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"

namespace dvel {

// A back-end that keeps nothing and counts the saves: a save that does not happen leaves the
// database file untouched.
class CountingStorageData : public TrsStorageData {
 public:
  int saves = 0;

 protected:
  void InternalSave() override { ++saves; }
};

inline std::string DayMonthYear(std::chrono::year_month_day d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", unsigned(d.day()), unsigned(d.month()),
                int(d.year()));
  return text;
}

// A data directory with a Pages folder, an in-memory page database and a page book over them.
// The "Car" template: title (0), a label (1), two texts (2, 3) of at most 5 characters.
// The "Form" template: title (0), a check box (1), a day (2), a memo (3), a text (4), a label (5).
class PageBookTest : public ::testing::Test {
 protected:
  PageBookTest() {
    std::filesystem::create_directories(dir.path() / "Pages");
    database.SetOptions({soSaveOnClose, soSaveEmptySection});
    database.SetStorageData(&backend);
    database.SetActive(true);
    WriteTemplate("Car.sho", "Car",
                  {"1,0,0,100,18,0,0, ,20,0,0,0", "2,0,20,50,18,0,0,Label:,0,0,0,0",
                   "1,50,20,100,18,0,0,Make,5,0,0,0", "1,50,40,100,18,0,0, ,5,0,0,0"});
    WriteTemplate("Form.sho", "Form",
                  {"1,0,0,100,18,0,0, ,20,0,0,0", "6,0,20,20,18,0,0, ,1,0,0,0",
                   "10,0,40,30,18,0,0, ,2,0,0,0", "9,0,60,200,100,0,0, ,200,0,0,0",
                   "1,0,160,100,18,0,0, ,5,0,0,0", "2,0,180,100,18,0,0,Note,0,0,0,0"});
    backend.saves = 0;
  }

  void WriteTemplate(const std::string& file, const std::string& stem,
                     const std::vector<std::string>& fields,
                     const std::string& list = "0,0,0,0,0") {
    std::string source =
        std::to_string(fields.size()) + "\n\n" + stem + "\n0\n" + list + "\n0,0\n0,0,0,0\n";
    for (const std::string& f : fields) source += f + "\n";
    WriteFileAtomically(dir.path() / "Pages" / file,
                        CompileTemplateSource(source, kDefaultScrambleKey));
  }

  // The unscrambled "Data" and the "Key" of a page section.
  std::string StoredRecord(const std::string& section, const std::string& page) {
    database.SetRootSection(section);
    if (!database.ChangeDownRootSection(page)) return "<missing>";
    std::string data = database.ReadText("Data", "");
    UnscrambleText(data, kDefaultScrambleKey);
    return data;
  }
  std::string StoredKey(const std::string& section, const std::string& page) {
    database.SetRootSection(section);
    if (!database.ChangeDownRootSection(page)) return "<missing>";
    return database.ReadText("Key", "<none>");
  }
  std::vector<std::string> Sections(const std::string& path) {
    database.SetRootSection(path);
    std::vector<std::string> names;
    database.SectionList(names);
    return names;
  }
  // Stores a page as another writer (the synchronisation) would.
  void PutPage(const std::string& section, const std::string& title, std::string record) {
    database.SetRootSection(section);
    database.SectionAdd(MapSectionName(title));
    database.ChangeDownRootSection(MapSectionName(title));
    ScrambleText(record, kDefaultScrambleKey);
    database.WriteText("Data", record);
    database.WriteText("Key", title);
  }

  std::vector<std::string> Values() const {
    std::vector<std::string> values;
    for (const TemplateField& f : book.Template().Fields) values.push_back(f.Value);
    return values;
  }

  TempDir dir;
  CountingStorageData backend;
  TrsStorage database;
  FakeUserInterface ui;
  FakeClock clock;
  PageBook book{database, dir.path(), kDefaultScrambleKey, ui, clock, DayMonthYear};
  IndexSelection index{book, ui};
};

}  // namespace dvel
