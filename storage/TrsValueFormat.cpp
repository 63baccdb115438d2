/*
 * Encodes variant arrays, property lists and components into byte strings and decodes them back.
 * Each element is a 4-byte type code followed by its payload; a string carries a 32-bit length
 * whose high bit marks UTF-16 code units. A property list is pairs of a length-prefixed name and
 * an element, ended by a zero byte, and a component is its class name and name followed by its
 * property list. Decoding goes through Reader, which throws the read error for its word on any
 * overrun, and encoding throws the write error for a value it cannot store.
 */
#include "storage/TrsValueFormat.h"

#include <cstdint>
#include <cstring>

#include "storage/AppendRaw.h"
#include "storage/TrsException.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// Reads within [data, data + size) only; running past the end throws the read error of `word`.
class Reader {
 public:
  Reader(std::string_view bytes, const char* word) : bytes_(bytes), word_(word) {}
  template <typename T>
  T Get() {
    T v;
    // The bytes are copied in host order, so no alignment of the input is needed.
    std::memcpy(&v, Take(sizeof(T)).data(), sizeof(T));
    return v;
  }
  std::string_view Take(std::size_t n) {
    // Compared with what is left rather than as pos_ + n, so a huge `n` cannot overflow past the
    // check.
    if (n > bytes_.size() - pos_) rsReadError(word_);
    const std::string_view s = bytes_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  const char* word_;
};

void PutElement(std::string& out, const TrsVariant& e, const char* word) {
  // The code written is the element's own type, which the decoder uses to pick the payload form.
  const std::int32_t code = e.Type();
  switch (e.Type()) {
    case varSmallint:
      AppendRaw(out, code);
      AppendRaw(out, static_cast<std::int16_t>(e.AsInt64()));
      return;
    case varInteger:
      AppendRaw(out, code);
      AppendRaw(out, static_cast<std::int32_t>(e.AsInt64()));
      return;
    case varSingle:
      AppendRaw(out, code);
      AppendRaw(out, static_cast<float>(e.AsDouble()));
      return;
    case varDouble:
    case varDate:
      AppendRaw(out, code);
      AppendRaw(out, e.AsDouble());
      return;
    case varCurrency:
      AppendRaw(out, code);
      AppendRaw(out, e.AsCurrency().Scaled);
      return;
    case varOleStr:
    case varString: {
      AppendRaw(out, code);
      if (e.Type() == varString) {
        AppendRaw(out, static_cast<std::int32_t>(e.AsString().size()));
        out += e.AsString();
        return;
      }
      const std::u16string& text = e.AsWideString();
      bool wide = !IsNarrowable(text);
      // Any character above 255 forces the wide form even when IsNarrowable accepted the text.
      for (char16_t c : text) wide = wide || c > 255;
      if (wide) {
        // The length is in bytes with the high bit set: 3 code units give 6 | 0x80000000.
        const std::uint32_t length = static_cast<std::uint32_t>(text.size() * 2) | 0x80000000u;
        AppendRaw(out, length);
        out.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
      } else {
        const std::string narrow = WideToNarrow(text);
        AppendRaw(out, static_cast<std::int32_t>(narrow.size()));
        out += narrow;
      }
      return;
    }
    case varBoolean:
      AppendRaw(out, code);
      AppendRaw(out, static_cast<std::uint8_t>(e.AsBoolean() ? 1 : 0));
      return;
    case varByte:
      AppendRaw(out, code);
      // Decoding does not restore these narrower types: varSmallint and varByte come back as
      // Integer, and varSingle as Double.
      AppendRaw(out, static_cast<std::uint8_t>(e.AsInt64()));
      return;
    default:
      // An element of any other type stops the encoding with the write error for `word`.
      rsWriteError(word);
  }
}

TrsVariant GetElement(Reader& in) {
  const std::int32_t code = in.Get<std::int32_t>();
  switch (code) {
    case varSmallint:
      return TrsVariant::Integer(in.Get<std::int16_t>());
    case varInteger:
      return TrsVariant::Integer(in.Get<std::int32_t>());
    case varSingle:
      return TrsVariant::Double(in.Get<float>());
    case varDouble:
      return TrsVariant::Double(in.Get<double>());
    case varCurrency:
      return TrsVariant::Currency(TrsCurrency{in.Get<std::int64_t>()});
    case varDate:
      return TrsVariant::Date(in.Get<double>());
    case varOleStr:
    case varString: {
      const std::uint32_t length = in.Get<std::uint32_t>();
      // Only a wide length has the high bit set; a narrow length written as a signed int32 reads
      // back as the same unsigned value.
      if (length & 0x80000000u) {
        const std::string_view raw = in.Take(length & 0x7FFFFFFFu);
        std::u16string text(raw.size() / 2, u'\0');
        std::memcpy(text.data(), raw.data(), text.size() * 2);
        return TrsVariant::WideString(std::move(text));
      }
      return TrsVariant::String(std::string(in.Take(length)));
    }
    case varBoolean:
      return TrsVariant::Boolean(in.Get<std::uint8_t>() != 0);
    case varByte:
      return TrsVariant::Integer(in.Get<std::uint8_t>());
    default:
      return {};  // unknown code: no bytes, an empty element
  }
}

void PutName(std::string& out, const std::string& name, const char* word) {
  // A zero length byte ends a property list, so an empty name cannot be written; the one length
  // byte caps names at 255.
  if (name.empty() || name.size() > 255) rsWriteError(word);
  out += static_cast<char>(static_cast<unsigned char>(name.size()));
  out += name;
}

std::string GetName(Reader& in) {
  const std::uint8_t n = in.Get<std::uint8_t>();
  return std::string(in.Take(n));
}

void PutProperties(std::string& out, const TrsPersistent& object) {
  for (const auto& [name, value] : object.GetProperties()) {
    PutName(out, name, "persistent");
    PutElement(out, value, "persistent");
  }
  out += '\0';
}

void GetProperties(Reader& in, TrsPersistent& object) {
  for (;;) {
    const std::uint8_t n = in.Get<std::uint8_t>();
    // The zero byte that PutProperties appends ends the list.
    if (n == 0) return;
    const std::string name(in.Take(n));
    // Properties are set in stored order, so a name stored twice gets SetProperty called twice.
    object.SetProperty(name, GetElement(in));
  }
}

}  // namespace

std::string EncodeVariantArray(const TrsVariant& array) {
  if (!array.IsArray()) rsWriteError("array");
  std::string out;
  AppendRaw(out, static_cast<std::int32_t>(array.Elements().size()));
  for (const TrsVariant& e : array.Elements()) PutElement(out, e, "array");
  return out;
}

TrsVariant DecodeVariantArray(std::string_view bytes) {
  Reader in(bytes, "array");
  const std::int32_t count = in.Get<std::int32_t>();
  // Every element takes at least its 4-byte code.
  if (count < 0 || static_cast<std::size_t>(count) > bytes.size() / 4) rsReadError("array");
  std::vector<TrsVariant> elements;
  elements.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) elements.push_back(GetElement(in));
  return TrsVariant::Array(std::move(elements));
}

std::string EncodeProperties(const TrsPersistent& object) {
  std::string out;
  PutProperties(out, object);
  return out;
}

void DecodeProperties(std::string_view bytes, TrsPersistent& object) {
  Reader in(bytes, "persistent");
  GetProperties(in, object);
}

std::string EncodeComponent(const TrsComponent& component) {
  std::string out;
  PutName(out, component.ClassName(), "component");
  // A component may be unnamed, so its name may be empty.
  if (component.Name().size() > 255) rsWriteError("component");
  // The same single length byte as PutName, but a zero length is allowed here; GetName reads it
  // back and accepts 0.
  out += static_cast<char>(static_cast<unsigned char>(component.Name().size()));
  out += component.Name();
  PutProperties(out, component);
  return out;
}

void DecodeComponent(std::string_view bytes, TrsComponent& component) {
  Reader in(bytes, "component");
  const std::string className = GetName(in);
  // The bytes must have been written for the same class as the component given.
  if (className != component.ClassName()) rsReadError("component");
  component.SetName(GetName(in));
  GetProperties(in, component);
}

}  // namespace dvel
