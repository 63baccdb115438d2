#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>

#include "storage/TrsTypes.h"
#include "storage/TrsVariant.h"

namespace dvel {

class TrsStorage;
class TrsPersistent;
class TrsComponent;

// Typed access to one key of a storage: the storage finds or creates the key, points the wrapper
// at it and calls one of the getters or setters. Getters convert whatever type is stored into the
// type asked, or throw TrsException ("TrsStorage get key value error: Can't read value as
// <word> type."); number and date texts go through the conversion locale (TrsConvert.h).
//
// REQUIRES for every key operation: the wrapper denotes a key (the storage's last lookup
// succeeded and the arrays have not changed since). Calls without a key throw std::logic_error.
class TrsKeyWrapper {
 public:
  explicit TrsKeyWrapper(TrsStorage& storage);
  ~TrsKeyWrapper();

  // The index of the key denoted in the storage's key array, or -1.
  int Key() const { return key_; }
  void SetKey(int index) { key_ = index; }

  // Key facts.
  std::u16string GetName() const;
  int GetKeyType() const;
  void SetKeyType(int code);  // overwrites the code only
  std::uint16_t GetKeyOptions() const;
  void SetKeyOptions(std::uint16_t options);
  // The section holding the key: "" and 0 for a key at the top level.
  std::u16string GetSectionName();
  int GetSectionLevel();
  int SectionIndex();  // -1 when the key is at the top level

  // Setters: clear the value, then store.
  void SetAsBoolean(bool value);
  void SetAsInteger(std::int32_t value);
  void SetAsInt64(std::int64_t value);
  void SetAsFloat(double value);
  void SetAsDateTime(TrsDateTime value);
  void SetAsCurrency(TrsCurrency value);
  void SetAsString(std::u16string_view value);
  void SetAsPoint(TrsPoint value);
  void SetAsPointer(std::uint32_t value);
  void SetAsBuffer(const void* buffer, int size);
  void SetAsStream(std::istream& stream);  // the whole stream from its start
  void SetAsArray(const TrsVariant& array);
  void SetAsVariant(const TrsVariant& value);
  void GetComponentProps(const TrsComponent& component);
  void GetPersistentProps(const TrsPersistent& object);

  // Getters.
  bool GetAsBoolean() const;
  std::int32_t GetAsInteger() const;
  std::int64_t GetAsInt64() const;
  double GetAsFloat() const;
  TrsCurrency GetAsCurrency() const;
  TrsDateTime GetAsDateTime() const;
  std::u16string GetAsString() const;
  TrsPoint GetAsPoint() const;
  std::uint32_t GetAsPointer() const;
  // size <= 0: copies nothing and gives the full length; else copies min(size, length) bytes.
  int GetAsBuffer(void* buffer, int size) const;
  int GetAsStream(std::ostream& stream) const;  // at the stream's position
  int GetAsArray(TrsVariant& array) const;      // element count; empty value: 0, untouched
  TrsVariant GetAsVariant() const;
  TrsComponent* SetComponentProps(TrsComponent& component) const;
  bool SetPersistentProps(TrsPersistent& object) const;

  // Whole values.
  void AssignValue(const TrsKeyValue& value);
  void Clear();

  // true: creates the scratch stream or empties it; false: frees it.
  void TempClassesActive(bool value);
  bool HasScratch() const { return scratch_ != nullptr; }

 private:
  friend class TrsStorage;
  int Index() const;
  // A copy of the value.
  TrsKeyValue Value() const;
  // The value for a setter, with its options, type and payload but no text or bytes; Commit()
  // stores it. The storage counts as changed from here on.
  TrsKeyValue& Changing();
  void Commit();
  // The stored bytes of a ktBuffer value, empty for every other type (a safe reading of a key
  // holding something else).
  std::string BufferBytes(const char* typeWord) const;

  TrsStorage* storage_;
  int sectionIndex_ = -1;  // cache
  std::unique_ptr<std::stringstream> scratch_;
  int key_ = -1;
  TrsKeyValue edit_;
};

// A value read as a boolean, as GetAsBoolean reads it: TrsException for one that cannot be.
bool ValueAsBoolean(const TrsKeyValue& value);

// The buffer-to-text form: upper-case hex pairs separated by ",", CR LF after every 26 bytes
// when at least two more follow.
std::u16string BufferToText(std::string_view bytes);

}  // namespace dvel
