#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dvel {

class TrsStorage;

// The encryption hook of a storage: before a save the selected keys or sections are replaced by
// ciphertext in the tree, after a save or a load they are put back in plain form. A subclass
// supplies the cipher through the four buffer operations; the base class has none (they give -1)
// and then changes nothing.
//
// Ciphertext layout in the tree: an encrypted key becomes a ktBuffer key whose bytes are the
// marker "rsE1" followed by the ciphertext of the key's value in the section stream's layout
// (TrsValueLayout.h); an encrypted section (or the top level for EncryptAll) holds one key named
// kEncryptedContentKey whose bytes are the marker followed by the ciphertext of the section's
// content stream. Decryption leaves a key or section without the marker as it is (it was stored
// plain); one with the marker that cannot be decrypted (no cipher, the cipher refuses it, or the
// plain bytes are not a whole value or stream) throws TrsException, which fails the load.
class TrsEncryptor {
 public:
  static constexpr std::u16string_view kEncryptedContentKey =
      u"\x1F"
      u"rsEncrypted";

  TrsEncryptor() = default;
  virtual ~TrsEncryptor();
  TrsEncryptor(const TrsEncryptor&) = delete;
  TrsEncryptor& operator=(const TrsEncryptor&) = delete;

  bool Active() const { return active_; }
  void SetActive(bool value) { active_ = value; }
  bool EncryptAll() const { return encryptAll_; }
  void SetEncryptAll(bool value) { encryptAll_ = value; }
  // Key or section paths, resolved as the storage resolves paths (from its current root, which
  // is the top level during load and save).
  std::vector<std::u16string> EncryptKeys;

  TrsStorage* Storage() const { return storage_; }
  void SetStorage(TrsStorage* storage);  // links both ways

  // In-place cipher over `size` bytes of a buffer of at least Calc...BufferSize(size) bytes;
  // give the size of the result, or -1 when there is no cipher.
  virtual int DecryptBuffer(std::uint8_t* buffer, int size);
  virtual int EncryptBuffer(std::uint8_t* buffer, int size);
  virtual int CalcDecryptBufferSize(int size);
  virtual int CalcEncryptBufferSize(int size);

  virtual void DoDecrypt();
  virtual void DoDecryptAll();
  virtual void DoDecryptKey(std::u16string_view path);
  virtual void DoDecryptSection(std::u16string_view path);
  virtual void DoEncrypt();
  virtual void DoEncryptAll();
  virtual void DoEncryptKey(std::u16string_view path);
  virtual void DoEncryptSection(std::u16string_view path);

 private:
  friend class TrsStorage;
  bool Encrypt(std::string& bytes);  // false when there is no cipher
  // `bytes` starts with the marker. False when there is no cipher or it refuses the bytes.
  bool Decrypt(std::string& bytes);
  // Decrypts a section's content stream into the section; throws when it cannot.
  void DecryptContent(std::string bytes, int sectionId, std::u16string_view path);

  bool active_ = true;
  bool encryptAll_ = false;
  TrsStorage* storage_ = nullptr;
};

}  // namespace dvel
