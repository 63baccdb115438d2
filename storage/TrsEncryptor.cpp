#include "storage/TrsEncryptor.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "storage/TrsStorage.h"

namespace dvel {
namespace {

constexpr std::string_view kMarker = "rsE1";

bool HasMarker(const std::string& bytes) {
  return bytes.compare(0, kMarker.size(), kMarker) == 0;
}

// A key's type and payload in the section stream's key form (without the name).
std::string EncodeValue(const TrsKeyValue& v) {
  std::string out;
  auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
  put(&v.KeyType, 2);
  if (v.KeyType == ktString) {
    const auto n = static_cast<std::int32_t>(v.Text.size() * 2);
    put(&n, 4);
    put(v.Text.data(), v.Text.size() * 2);
  } else if (v.KeyType == ktBuffer) {
    const auto n = static_cast<std::int32_t>(v.Bytes.size());
    put(&n, 4);
    out += v.Bytes;
  } else {
    put(&v.Payload, 8);
  }
  return out;
}

bool DecodeValue(std::string_view in, TrsKeyValue& v) {
  if (in.size() < 2) return false;
  std::uint16_t type;
  std::memcpy(&type, in.data(), 2);
  in.remove_prefix(2);
  TrsKeyValue out;
  out.Options = v.Options;
  out.KeyType = type;
  if (type == ktString || type == ktBuffer) {
    std::int32_t n;
    if (in.size() < 4) return false;
    std::memcpy(&n, in.data(), 4);
    in.remove_prefix(4);
    if (n < 0 || static_cast<std::size_t>(n) != in.size()) return false;
    if (type == ktString) {
      if (n % 2 != 0) return false;
      out.Text.resize(in.size() / 2);
      std::memcpy(out.Text.data(), in.data(), in.size());
    } else {
      out.Bytes.assign(in);
    }
  } else {
    if (in.size() != 8) return false;
    std::memcpy(&out.Payload, in.data(), 8);
  }
  v = std::move(out);
  return true;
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
  std::string buffer = bytes;
  buffer.resize(static_cast<std::size_t>(std::max(size, need)));
  const int n = EncryptBuffer(reinterpret_cast<std::uint8_t*>(buffer.data()), size);
  if (n < 0 || static_cast<std::size_t>(n) > buffer.size()) return false;
  buffer.resize(static_cast<std::size_t>(n));
  bytes = std::string(kMarker) + buffer;
  return true;
}

bool TrsEncryptor::Decrypt(std::string& bytes) {
  if (!HasMarker(bytes)) return false;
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
  if (storage_ == nullptr || storage_->LookupKey(path, false) < 0) return;
  TrsKeyValue& value = storage_->keyWrapper_.Key()->Value;
  std::string bytes = EncodeValue(value);
  if (!Encrypt(bytes)) return;
  const std::uint16_t options = value.Options;
  storage_->modified_ = true;
  value.Reset();
  value.Options = options;
  value.KeyType = ktBuffer;
  value.Bytes = std::move(bytes);
}

void TrsEncryptor::DoDecryptKey(std::u16string_view path) {
  if (storage_ == nullptr || storage_->LookupKey(path, false) < 0) return;
  TrsKeyValue& value = storage_->keyWrapper_.Key()->Value;
  if (value.KeyType != ktBuffer) return;
  std::string bytes = value.Bytes;
  if (Decrypt(bytes) && DecodeValue(bytes, value)) storage_->modified_ = true;
}

void TrsEncryptor::DoEncryptSection(std::u16string_view path) {
  if (storage_ == nullptr) return;
  const TrsStorage::Resolved r = storage_->ResolveSection(path, false);
  if (!r.found || r.index < 0) return;
  const int id = storage_->sections_[static_cast<std::size_t>(r.index)].Id;
  std::string bytes;
  storage_->WriteSectionContent(id, bytes);
  if (!Encrypt(bytes)) return;
  storage_->RemoveSectionContent(r.index);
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
  std::string bytes = storage_->keyWrapper_.Key()->Value.Bytes;
  if (!Decrypt(bytes)) return;
  const int id = storage_->sections_[static_cast<std::size_t>(r.index)].Id;
  storage_->KeyDelete(keyPath);
  std::istringstream in(bytes);
  storage_->ReadSectionContent(in, id);
}

void TrsEncryptor::DoEncryptAll() {
  if (storage_ == nullptr) return;
  std::string bytes;
  storage_->WriteSectionContent(0, bytes);
  if (!Encrypt(bytes)) return;
  storage_->RemoveSectionContent(-1);
  storage_->WriteBuffer(ContentKeyPath(u""), bytes.data(), static_cast<int>(bytes.size()));
}

void TrsEncryptor::DoDecryptAll() {
  if (storage_ == nullptr) return;
  const std::u16string keyPath = ContentKeyPath(u"");
  if (storage_->GetKeyType(keyPath) != ktBuffer) return;
  std::string bytes = storage_->keyWrapper_.Key()->Value.Bytes;
  if (!Decrypt(bytes)) return;
  storage_->KeyDelete(keyPath);
  std::istringstream in(bytes);
  storage_->ReadSectionContent(in, 0);
}

}  // namespace dvel
