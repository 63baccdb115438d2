#pragma once

#include <string>
#include <utility>
#include <vector>

#include "storage/TrsVariant.h"

namespace dvel {

// An object whose named properties can be stored in one key (WritePersistent/ReadPersistent).
class TrsPersistent {
 public:
  virtual ~TrsPersistent() = default;
  // The properties to store, in the order they are to be written.
  virtual std::vector<std::pair<std::string, TrsVariant>> GetProperties() const = 0;
  // Called for each stored property when reading; unknown names are the object's to ignore.
  virtual void SetProperty(const std::string& name, const TrsVariant& value) = 0;
};

// A named object of a class (WriteComponent/ReadComponent): stored with its class and name.
class TrsComponent : public TrsPersistent {
 public:
  virtual std::string ClassName() const = 0;
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

}  // namespace dvel
