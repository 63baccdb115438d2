#pragma once

#include <cstdint>

#include "storage/TrsEncryptor.h"

namespace dvel {

// A reversible test cipher: XOR with a key byte; it grows the data by one trailing check byte,
// so that a buffer it did not encrypt fails to decrypt.
class XorEncryptor : public TrsEncryptor {
 public:
  int CalcEncryptBufferSize(int size) override { return size + 1; }
  int CalcDecryptBufferSize(int size) override { return size; }
  int EncryptBuffer(std::uint8_t* buffer, int size) override {
    for (int i = 0; i < size; ++i) buffer[i] ^= 0x5A;
    buffer[size] = 0xEE;
    return size + 1;
  }
  int DecryptBuffer(std::uint8_t* buffer, int size) override {
    if (size < 1 || buffer[size - 1] != 0xEE) return -1;
    for (int i = 0; i < size - 1; ++i) buffer[i] ^= 0x5A;
    return size - 1;
  }
};

}  // namespace dvel
