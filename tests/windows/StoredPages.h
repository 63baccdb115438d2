/*
 * Loads the page database file under a data directory through TrsBinData and TrsStorage, walks its
 * root sections, and keeps only the template sections. For each record under such a section it
 * unscrambles the record's "Data" text with the given key and splits it into values. The values
 * are keyed by section and the record's "Key" text.
 */
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "user/Scramble.h"

namespace dvel {

// What the page database file holds, read from the disk: the values of every page ("~" read as
// empty), by template section and title ("Key").
using StoredPages = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

inline StoredPages ReadStoredPages(const std::filesystem::path& data_dir,
                                   const ScrambleKey& key = kDefaultScrambleKey) {
  TrsBinData file;
  file.SetFileDir(fdCustom);
  file.SetFilePath(data_dir / "Data" / "VELDatabase.dat");
  TrsStorage database;
  database.SetStorageData(&file);
  database.Load();
  StoredPages pages;
  database.SetRootSection("");
  std::vector<std::string> templates;
  database.SectionList(templates);
  for (const std::string& section : templates) {
    if (!IsTemplateSection(section)) continue;
    database.SetRootSection(section);
    std::vector<std::string> names;
    database.SectionList(names);
    for (const std::string& name : names) {
      // Each record is entered from its template section afresh, not from wherever the previous
      // record's descent left the root.
      database.SetRootSection(section);
      database.ChangeDownRootSection(name);
      std::string record = database.ReadText("Data", "");
      UnscrambleText(record, key);
      std::vector<std::string> values;
      for (std::string& piece : SplitRecordText(record))
        values.push_back(piece == "~" ? std::string() : std::move(piece));
      // A record without a Key is filed under "?", and two records of one section with the same
      // title leave only the later one's values in the map.
      pages[{section, database.ReadText("Key", "?")}] = std::move(values);
    }
  }
  return pages;
}

}  // namespace dvel
