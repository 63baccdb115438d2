/*
 * Encrypts key values and whole section contents of its storage in place and decrypts them back.
 * Ciphertext always starts with a marker, so plain values are recognised and left alone. The four
 * buffer hooks return -1 unless a subclass overrides them, and then Encrypt fails and nothing is
 * changed. DoEncrypt and DoDecrypt work on the paths in EncryptKeys, or on the whole top level
 * when encryptAll_ is set. A section's content is serialised, removed, and kept as one buffer key
 * inside that section, and decryption deletes that key and reads the content back.
 */
#include "storage/TrsEncryptor.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "storage/TrsStorage.h"
#include "storage/TrsValueLayout.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

constexpr std::string_view kMarker = "rsE1";

bool HasMarker(std::string_view bytes) {
  return bytes.compare(0, kMarker.size(), kMarker) == 0;
}

// What a message names: a key, or a section ("" the top level).
std::string KeyNamed(std::u16string_view path) {
  return "The key \"" + WideToUtf8(path) + "\"";
}
std::string SectionNamed(std::u16string_view path) {
  return path.empty() ? std::string("The top level") : "The section \"" + WideToUtf8(path) + "\"";
}

[[noreturn]] void CannotDecrypt(std::string_view what) {
  rsError(egOther, std::string(what) + " holds ciphertext that cannot be decrypted.",
          ErrorKind::kFile);
}

std::u16string ContentKeyPath(std::u16string_view sectionPath) {
  std::u16string path(sectionPath);
  path += u'\\';
  path += TrsEncryptor::kEncryptedContentKey;
  return path;
}

}  // namespace

TrsEncryptor::~TrsEncryptor() {
  if (storage_ != nullptr) storage_->SetEncryptor(nullptr);
}

void TrsEncryptor::SetStorage(TrsStorage* storage) {
  if (storage == storage_) return;
  // The link is changed through the storage's SetEncryptor instead of by assigning storage_ here.
  if (storage != nullptr)
    storage->SetEncryptor(this);
  else
    storage_->SetEncryptor(nullptr);
}

int TrsEncryptor::DecryptBuffer(std::uint8_t*, int) {
  return -1;
}
int TrsEncryptor::EncryptBuffer(std::uint8_t*, int) {
  return -1;
}
int TrsEncryptor::CalcDecryptBufferSize(int) {
  return -1;
}
int TrsEncryptor::CalcEncryptBufferSize(int) {
  return -1;
}

bool TrsEncryptor::Encrypt(std::string& bytes) {
  const int size = static_cast<int>(bytes.size());
  const int need = CalcEncryptBufferSize(size);
  if (need < 0) return false;
  // The buffer is grown to the larger of input and hook-reported size, so the hook can write its
  // output in place. For 10 input bytes and a need of 16, a hook returning 16 gives a result of
  // the marker plus 16 bytes.
  std::string buffer = bytes;
  buffer.resize(static_cast<std::size_t>(std::max(size, need)));
  const int n = EncryptBuffer(reinterpret_cast<std::uint8_t*>(buffer.data()), size);
  if (n < 0 || static_cast<std::size_t>(n) > buffer.size()) return false;
  buffer.resize(static_cast<std::size_t>(n));
  bytes = std::string(kMarker) + buffer;
  return true;
}

bool TrsEncryptor::Decrypt(std::string& bytes) {
  // Strips the marker without checking for it; every caller tests HasMarker first.
  std::string buffer = bytes.substr(kMarker.size());
  const int size = static_cast<int>(buffer.size());
  const int need = CalcDecryptBufferSize(size);
  if (need < 0) return false;
  buffer.resize(static_cast<std::size_t>(std::max(size, need)));
  const int n = DecryptBuffer(reinterpret_cast<std::uint8_t*>(buffer.data()), size);
  if (n < 0 || static_cast<std::size_t>(n) > buffer.size()) return false;
  buffer.resize(static_cast<std::size_t>(n));
  bytes = std::move(buffer);
  return true;
}

void TrsEncryptor::DecryptContent(std::string bytes, int sectionId, std::u16string_view path) {
  // A failed decryption, a read error and leftover bytes after the content all give the same error
  // naming the section.
  if (!Decrypt(bytes)) CannotDecrypt(SectionNamed(path));
  std::istringstream in(std::move(bytes));
  try {
    storage_->ReadSectionContent(in, sectionId);
  } catch (const TrsException&) {
    CannotDecrypt(SectionNamed(path));
  }
  if (in.peek() != std::char_traits<char>::eof()) CannotDecrypt(SectionNamed(path));
}

void TrsEncryptor::DoEncrypt() {
  if (storage_ == nullptr) return;
  if (encryptAll_) {
    DoEncryptAll();
    return;
  }
  for (const std::u16string& path : EncryptKeys) {
    if (storage_->KeyExist(path))
      DoEncryptKey(path);
    else if (storage_->SectionExist(path))
      DoEncryptSection(path);
  }
}

void TrsEncryptor::DoDecrypt() {
  if (storage_ == nullptr) return;
  if (encryptAll_) {
    DoDecryptAll();
    return;
  }
  for (const std::u16string& path : EncryptKeys) {
    if (storage_->KeyExist(path))
      DoDecryptKey(path);
    else if (storage_->SectionExist(path))
      DoDecryptSection(path);
  }
}

void TrsEncryptor::DoEncryptKey(std::u16string_view path) {
  // Passing false to LookupKey means a missing key is not created; the method then returns having
  // done nothing.
  const int index = storage_ == nullptr ? -1 : storage_->LookupKey(path, false);
  if (index < 0) return;
  TrsKeyValue value = storage_->tree_.KeyValue(index);
  std::string bytes;
  AppendKeyValue(bytes, value);
  // On failure the key is left as it was and the storage is not marked modified.
  if (!Encrypt(bytes)) return;
  const std::uint16_t options = value.Options;
  storage_->modified_ = true;
  // Reset clears the options too, so they are saved first and put back on the buffer that now
  // holds the ciphertext.
  value.Reset();
  value.Options = options;
  value.KeyType = ktBuffer;
  value.Bytes = std::move(bytes);
  storage_->tree_.SetKeyValue(index, value);
}

void TrsEncryptor::DoDecryptKey(std::u16string_view path) {
  const int index = storage_ == nullptr ? -1 : storage_->LookupKey(path, false);
  if (index < 0) return;
  const TrsKeyValue value = storage_->tree_.KeyValue(index);
  // A key without the marker was stored plain (it was not encrypted when it was saved).
  if (value.KeyType != ktBuffer || !HasMarker(value.Bytes)) return;
  std::string bytes = value.Bytes;
  if (!Decrypt(bytes)) CannotDecrypt(KeyNamed(path));
  std::istringstream in(std::move(bytes));
  TrsKeyValue plain;
  if (!ReadKeyValue(in, plain) || in.peek() != std::char_traits<char>::eof())
    CannotDecrypt(KeyNamed(path));
  // The options stored on the ciphertext buffer are carried over to the decrypted value.
  plain.Options = value.Options;
  storage_->tree_.SetKeyValue(index, plain);
  storage_->modified_ = true;
}

void TrsEncryptor::DoEncryptSection(std::u16string_view path) {
  if (storage_ == nullptr) return;
  const TrsStorage::Resolved r = storage_->ResolveSection(path, false);
  if (!r.found || r.index < 0) return;
  const int id = storage_->Section(r.index).Id;
  std::string bytes;
  // The content is serialised and encrypted before anything is removed, so a failed Encrypt leaves
  // the section intact.
  storage_->WriteSectionContent(id, bytes);
  if (!Encrypt(bytes)) return;
  storage_->RemoveSectionContent(r.index);
  // For a section named A\B the key path is "\A\B\" followed by kEncryptedContentKey.
  storage_->WriteBuffer(ContentKeyPath(storage_->SectionFullName(r.index).insert(0, 1, u'\\')),
                        bytes.data(), static_cast<int>(bytes.size()));
}

void TrsEncryptor::DoDecryptSection(std::u16string_view path) {
  if (storage_ == nullptr) return;
  const TrsStorage::Resolved r = storage_->ResolveSection(path, false);
  if (!r.found || r.index < 0) return;
  const std::u16string keyPath =
      ContentKeyPath(storage_->SectionFullName(r.index).insert(0, 1, u'\\'));
  if (storage_->GetKeyType(keyPath) != ktBuffer) return;
  // The value is read through keyWrapper_.Key() with no lookup of its own, so nothing may run
  // between GetKeyType and this line.
  std::string bytes = storage_->tree_.KeyValue(storage_->keyWrapper_.Key()).Bytes;
  if (!HasMarker(bytes)) return;
  const int id = storage_->Section(r.index).Id;
  storage_->KeyDelete(keyPath);
  DecryptContent(std::move(bytes), id, path);
}

void TrsEncryptor::DoEncryptAll() {
  if (storage_ == nullptr) return;
  std::string bytes;
  // Section id 0 and index -1 stand for the top level, whose content goes into a single key
  // directly under it.
  storage_->WriteSectionContent(0, bytes);
  if (!Encrypt(bytes)) return;
  storage_->RemoveSectionContent(-1);
  storage_->WriteBuffer(ContentKeyPath(u""), bytes.data(), static_cast<int>(bytes.size()));
}

void TrsEncryptor::DoDecryptAll() {
  if (storage_ == nullptr) return;
  const std::u16string keyPath = ContentKeyPath(u"");
  if (storage_->GetKeyType(keyPath) != ktBuffer) return;
  std::string bytes = storage_->tree_.KeyValue(storage_->keyWrapper_.Key()).Bytes;
  if (!HasMarker(bytes)) return;
  storage_->KeyDelete(keyPath);
  DecryptContent(std::move(bytes), 0, u"");
}

}  // namespace dvel
