/*
 * Checks the notifications a TrsStorage sends to its TrsStorageClient objects, the encryptor that
 * hides chosen keys and sections on the back-end, and the storage's lock. Recorder turns each
 * notification into a kind name and a path, so tests compare plain lines. The encryption tests use
 * XorEncryptor, whose ciphertext is a four-character marker, the XORed plain bytes and a final
 * check byte. A save encrypts, writes and then restores the plain tree; a load decrypts, and if
 * any value cannot be decrypted the whole load fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MemoryStorageData.h"
#include "XorEncryptor.h"
#include "storage/TrsEncryptor.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// Indexed by the enum's value, so the names must stay in the enum's order.
const char* KindName(TrsClientNotification k) {
  static const char* names[] = {"None",          "Clear",         "Load",         "SectionAdd",
                                "SectionDelete", "SectionModify", "SectionClear", "RootChanged",
                                "KeyAdd",        "KeyDelete",     "KeyModify",    "KeyValueModify"};
  return names[k];
}

class Recorder : public TrsStorageClient {
 public:
  void rsNotification(TrsClientNotification kind, std::u16string_view first,
                      std::intptr_t second) override {
    // Every notification these tests trigger carries zero as its second parameter.
    EXPECT_EQ(second, 0);
    seen.push_back(std::string(KindName(kind)) + " " + WideToUtf8(first));
  }
  // Returns the lines seen so far and empties the list, so each check sees only the calls made
  // since the last one.
  std::vector<std::string> Take() { return std::exchange(seen, {}); }
  std::vector<std::string> seen;
};

using Lines = std::vector<std::string>;

TEST(TrsStorageNotify, TheStorageSendsEachKindWithItsParameter) {
  TrsStorage s;
  Recorder r;
  r.SetStorage(&s);
  EXPECT_EQ(s.Clients().Count(), 1);

  s.SetRootSection("T");
  EXPECT_EQ(r.Take(), (Lines{"RootChanged T"}));
  s.SectionAdd("P/Q");
  s.SectionAdd("P");  // exists: notified all the same
  // Section notifications carry the full path from the top with backslash separators and the root
  // included, even though the calls gave paths relative to the root.
  EXPECT_EQ(r.Take(), (Lines{"SectionAdd T\\P\\Q", "SectionAdd T\\P"}));
  s.WriteText("P/Q/k", "v");
  s.WriteText("P/Q/k", "w");     // no second creation
  s.ChangeDownRootSection("P");  // sends nothing
  // Key notifications carry only the key's name; writing over an existing key sends nothing
  // further.
  EXPECT_EQ(r.Take(), (Lines{"KeyAdd k"}));
  s.WriteText("j", "v");
  s.KeyDelete("j");
  EXPECT_EQ(r.Take(), (Lines{"KeyAdd j", "KeyDelete j"}));
  s.SectionDelete("Q");
  // Deleting a section reports each key in it first, then the section itself.
  EXPECT_EQ(r.Take(), (Lines{"KeyDelete k", "SectionDelete T\\P\\Q"}));
  s.WriteText("k", "v");
  r.Take();
  s.Clear();  // removals are not told one by one
  EXPECT_EQ(r.Take(), (Lines{"SectionClear T\\P"}));
  s.WriteText("/k", "v");
  r.Take();
  s.ClearAll();
  // ClearAll sends Clear with an empty path, hence the trailing space.
  EXPECT_EQ(r.Take(), (Lines{"Clear "}));
}

TEST(TrsStorageNotify, LoadIsToldOnceAtTheEndAndKeyEventsStillFire) {
  MemoryStorageData data;
  TrsStorage s;
  s.SetStorageData(&data);
  s.WriteText("/a", "1");
  s.Save();
  Recorder r;
  r.SetStorage(&s);
  std::vector<std::string> keyEvents;
  s.OnKeyDeletion = [&](TrsStorage&, std::u16string_view n) {
    keyEvents.push_back("del " + WideToUtf8(n));
  };
  s.Load();
  // The client gets one Clear and one Load rather than a notification per key, while OnKeyDeletion
  // still fires for key a.
  EXPECT_EQ(r.Take(), (Lines{"Clear ", "Load "}));
  EXPECT_EQ(keyEvents, (Lines{"del a"}));
}

TEST(TrsStorageNotify, RenameSuspendsClientsButNotKeyEvents) {
  TrsStorage s;
  s.WriteText("p/k", "v");
  Recorder r;
  r.SetStorage(&s);
  int added = 0;
  s.OnKeyAdd = [&](TrsStorage&, std::u16string_view) { ++added; };
  s.SectionRename("p", "q");
  // Clients hear nothing of the rename, yet OnKeyAdd fires once as k appears under q, and clients
  // are enabled again afterwards.
  EXPECT_TRUE(r.Take().empty());
  EXPECT_EQ(added, 1);
  EXPECT_TRUE(s.Clients().Enabled());
}

TEST(TrsStorageNotify, ClientSetsActivityAndLinks) {
  auto s = std::make_unique<TrsStorage>();
  Recorder keysOnly, inactive, all;
  // Only KeyAdd is requested, so this client misses the SectionAdd below.
  keysOnly.SetNotifications({scnKeyAdd});
  keysOnly.SetStorage(s.get());
  inactive.SetStorage(s.get());
  inactive.SetActive(false);
  all.SetStorage(s.get());
  s->Clients().Add(&all);  // once only
  EXPECT_EQ(s->Clients().Count(), 3);
  // True because at least one client asks for KeyAdd.
  EXPECT_TRUE(s->Clients().NotificationExist(scnKeyAdd));

  s->WriteText("k", "v");
  s->SectionAdd("x");
  EXPECT_EQ(keysOnly.Take(), (Lines{"KeyAdd k"}));
  EXPECT_EQ(all.Take(), (Lines{"KeyAdd k", "SectionAdd x"}));
  EXPECT_TRUE(inactive.Take().empty());

  // Disabling the list silences every client until it is enabled again.
  s->Clients().SetEnabled(false);
  s->WriteText("k2", "v");
  EXPECT_TRUE(all.Take().empty());
  s->Clients().SetEnabled(true);

  {
    Recorder shortLived;
    shortLived.SetStorage(s.get());
    EXPECT_EQ(s->Clients().Count(), 4);
  }
  // The client's destructor took it off the list.
  EXPECT_EQ(s->Clients().Count(), 3);
  all.SetStorage(nullptr);
  EXPECT_EQ(s->Clients().IndexOf(&all), -1);
  s.reset();
  // Destroying the storage unlinks its clients.
  EXPECT_EQ(keysOnly.Storage(), nullptr);
}

// True when any saved key's text contains the given text, that is, when the text reached the
// medium unencrypted.
bool MediumHolds(const MemoryStorageData& data, std::u16string_view text) {
  for (const auto& k : data.keys)
    if (k.Value.Text.find(text) != std::u16string::npos) return true;
  return false;
}

TEST(TrsStorageNotify, EncryptorHidesSelectedKeysAndSectionsOnTheMedium) {
  MemoryStorageData data;
  TrsStorage s;
  XorEncryptor enc;
  // An entry names a key or a section, and a section entry covers everything below it, such as
  // vault/inner/deep.
  enc.EncryptKeys = {u"/plainsection/secret", u"/vault"};
  s.SetStorageData(&data);
  // Linking from the encryptor's side also sets it as the storage's encryptor.
  enc.SetStorage(&s);
  EXPECT_EQ(s.Encryptor(), &enc);
  s.WriteText("/plainsection/secret", "password");
  s.WriteText("/plainsection/open", "visible");
  s.WriteText("/vault/inner/deep", "hidden");
  s.WriteInteger("/vault/n", 7);
  // The root is moved, so the check below shows that the save puts it back.
  s.SetRootSection("vault");
  s.Save();

  EXPECT_TRUE(MediumHolds(data, u"visible"));
  EXPECT_FALSE(MediumHolds(data, u"password"));
  EXPECT_FALSE(MediumHolds(data, u"hidden"));
  // After the save the tree is plain again and the root where it was.
  EXPECT_EQ(s.ReadText("/plainsection/secret", ""), "password");
  EXPECT_EQ(s.ReadText("/vault/inner/deep", ""), "hidden");
  EXPECT_EQ(s.RootSection(), u"vault");

  // A second storage with its own encryptor, this time set from the storage's side, reads the
  // values back.
  TrsStorage t;
  XorEncryptor enc2;
  enc2.EncryptKeys = enc.EncryptKeys;
  t.SetStorageData(&data);
  t.SetEncryptor(&enc2);
  t.Load();
  EXPECT_EQ(t.ReadText("/plainsection/secret", ""), "password");
  EXPECT_EQ(t.ReadText("/vault/inner/deep", ""), "hidden");
  EXPECT_EQ(t.ReadInteger("/vault/n", 0), 7);

  // Inactive encryptors are not called.
  enc.SetActive(false);
  s.Save();
  // With the encryptor inactive, the password now sits on the medium as plain text.
  EXPECT_TRUE(MediumHolds(data, u"password"));
}

TEST(TrsStorageNotify, EncryptionFailingPartWayLeavesTheTreePlain) {
  MemoryStorageData data;
  TrsStorage s;
  XorEncryptor enc;
  // The key is encrypted first; the section cannot be, as a name of 256 characters does not fit
  // the section stream, so the save fails after the key already holds ciphertext.
  enc.EncryptKeys = {u"/secret", u"/vault"};
  s.SetStorageData(&data);
  s.SetEncryptor(&enc);
  s.WriteText("/secret", "password");
  s.WriteString(u"/vault/" + std::u16string(256, u'n'), u"x");
  EXPECT_THROW(s.Save(), TrsException);
  // The back-end was never reached.
  EXPECT_EQ(data.saves, 0);
  EXPECT_EQ(s.ReadText("/secret", ""), "password");

  // Once the section can be written, the key reaches the medium encrypted once, not twice.
  s.SectionDelete("/vault");
  s.WriteText("/vault/k", "y");
  s.Save();
  TrsStorage t;
  XorEncryptor enc2;
  enc2.EncryptKeys = enc.EncryptKeys;
  t.SetStorageData(&data);
  t.SetEncryptor(&enc2);
  t.Load();
  EXPECT_EQ(t.ReadText("/secret", ""), "password");
  EXPECT_EQ(t.ReadText("/vault/k", ""), "y");
}

TEST(TrsStorageNotify, EncryptAllAndTheCipherlessBase) {
  MemoryStorageData data;
  TrsStorage s;
  XorEncryptor enc;
  enc.SetEncryptAll(true);
  s.SetStorageData(&data);
  s.SetEncryptor(&enc);
  s.WriteText("/a/b", "one");
  s.WriteText("/c", "two");
  s.Save();
  // Encrypting everything puts the whole tree into one buffer key and leaves no sections on the
  // medium.
  EXPECT_TRUE(data.sections.empty());
  ASSERT_EQ(data.keys.size(), 1u);
  EXPECT_EQ(data.keys[0].Value.KeyType, ktBuffer);
  s.Load();
  EXPECT_EQ(s.ReadText("/a/b", ""), "one");
  EXPECT_EQ(s.ReadText("/c", ""), "two");

  TrsEncryptor none;  // no cipher: nothing changes
  none.SetEncryptAll(true);
  // Setting a different encryptor unlinks the old one.
  s.SetEncryptor(&none);
  EXPECT_EQ(enc.Storage(), nullptr);
  s.Save();
  // With no cipher, both keys are saved as they are.
  EXPECT_EQ(data.keys.size(), 2u);
}

// The plain bytes inside an XorEncryptor ciphertext: marker, XORed bytes, check byte.
std::string XorPlain(const std::string& cipher) {
  // Drops the four-byte marker and the one final check byte, then undoes the XOR.
  std::string plain = cipher.substr(4, cipher.size() - 5);
  for (char& c : plain) c = static_cast<char>(c ^ 0x5A);
  return plain;
}
// Wraps the XORed bytes in the marker and a fixed final byte, so the tests can build ciphertexts
// by hand.
std::string XorCipher(std::string plain) {
  for (char& c : plain) c = static_cast<char>(c ^ 0x5A);
  return "rsE1" + plain + "\xEE";
}

TEST(TrsStorageNotify, AnEncryptedKeyHoldsItsValueAsTheSectionStreamWritesIt) {
  const struct {
    const char* section;
    std::function<void(TrsStorage&, const std::u16string&)> write;
  } cases[] = {
      {"empty",
       [](TrsStorage& s, const std::u16string& k) {
         s.WriteText(k, "");
         s.SetKeyType(k, ktEmpty);
       }},
      {"unknown",
       [](TrsStorage& s, const std::u16string& k) {
         s.WriteInteger(k, 5);
         s.SetKeyType(k, 42);
       }},
      {"integer", [](TrsStorage& s, const std::u16string& k) { s.WriteInteger(k, 7); }},
      {"point",
       [](TrsStorage& s, const std::u16string& k) {
         s.WritePoint(k, {1, -2});
       }},
      {"text", [](TrsStorage& s, const std::u16string& k) { s.WriteText(k, "hi"); }},
      {"buffer", [](TrsStorage& s, const std::u16string& k) { s.WriteBuffer(k, "\x01\x02", 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    MemoryStorageData data;
    TrsStorage s;
    XorEncryptor enc;
    // Each case uses its own section, so the key's path and the section stream differ from case to
    // case.
    const std::u16string key = u"/" + Utf8ToWide(c.section) + u"/k";
    enc.EncryptKeys = {key};
    s.SetStorageData(&data);
    s.SetEncryptor(&enc);
    c.write(s, key);
    std::ostringstream stream;
    s.SectionSaveToStream(Utf8ToWide(c.section), stream);
    // The section's two counts and the key's name, then the value.
    const std::string value = stream.str().substr(8 + 1 + 2);
    s.Save();
    ASSERT_EQ(data.keys.size(), 1u);
    // The decrypted value on the medium equals the stream bytes that follow the key's name.
    EXPECT_EQ(XorPlain(data.keys[0].Value.Bytes), value);
  }
}

TEST(TrsStorageNotify, AValueThatCannotBeDecryptedFailsTheLoad) {
  // A medium with one encrypted key and one encrypted section.
  MemoryStorageData saved;
  {
    TrsStorage s;
    XorEncryptor enc;
    enc.EncryptKeys = {u"/secret", u"/vault"};
    s.SetStorageData(&saved);
    s.SetEncryptor(&enc);
    s.WriteText("/secret", "password");
    s.WriteText("/vault/k", "hidden");
    s.Save();
  }
  // Returns a reference to the named key's stored bytes, so cases can damage them in place; an
  // unknown name throws.
  auto keyNamed = [](MemoryStorageData& d, std::u16string_view name) -> std::string& {
    for (TrsKeyItem& k : d.keys)
      if (k.Name == name) return k.Value.Bytes;
    throw std::logic_error("no such key");
  };
  // The key name under which an encrypted section's content is kept on the medium, as the section
  // cases show.
  const std::u16string content(TrsEncryptor::kEncryptedContentKey);
  const struct {
    const char* what;
    std::function<void(MemoryStorageData&)> damage;
    bool cipherless;
  } cases[] = {
      {"a key whose check byte is wrong",
       [&](MemoryStorageData& d) { keyNamed(d, u"secret").back() = 'x'; }, false},
      {"a key whose plain bytes end early",
       [&](MemoryStorageData& d) {
         keyNamed(d, u"secret") =
             XorCipher(std::string("\x01\x00\x64\x00\x00\x00"
                                   "ab",
                                   8));
       },
       false},
      {"a key with bytes after its value",
       [&](MemoryStorageData& d) {
         keyNamed(d, u"secret") = XorCipher(std::string("\x03\x00\x01\x00\x00\x00\x00", 7));
       },
       false},
      {"a section whose check byte is wrong",
       [&](MemoryStorageData& d) { keyNamed(d, content).back() = 'x'; }, false},
      {"a section whose stream is cut",
       [&](MemoryStorageData& d) {
         keyNamed(d, content) = XorCipher(std::string("\x01\x00\x00", 3));
       },
       false},
      {"an encrypted key and no cipher", [](MemoryStorageData&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStorageData data;
    // Each case damages its own copy of the one medium saved above.
    data.sections = saved.sections;
    data.keys = saved.keys;
    c.damage(data);
    TrsStorage t;
    XorEncryptor xorEnc;
    TrsEncryptor none;
    // The base encryptor has no cipher, so it cannot read the encrypted values back and the load
    // must fail.
    TrsEncryptor& enc = c.cipherless ? none : static_cast<TrsEncryptor&>(xorEnc);
    enc.EncryptKeys = {u"/secret", u"/vault"};
    t.SetStorageData(&data);
    t.SetEncryptor(&enc);
    EXPECT_THROW(t.Load(), TrsException);
    EXPECT_TRUE(t.LastLoadFailed());
    // A failed load leaves no keys in the tree.
    EXPECT_EQ(t.KeyItemCount(), 0);
  }
}

TEST(TrsStorageNotify, TheLockIsHeldWithScopedLockAndNests) {
  TrsStorage s;
  std::scoped_lock outer(s.Lock());
  // Taking the lock a second time on the same thread succeeds, so its holder may take it again.
  std::scoped_lock inner(s.Lock());
  bool taken = true;
  std::thread([&] {
    // Another thread cannot take the lock while the test thread holds it.
    taken = s.Lock().try_lock();
    if (taken) s.Lock().unlock();
  }).join();
  EXPECT_FALSE(taken);
}

}  // namespace
}  // namespace dvel
