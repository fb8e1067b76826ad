// Trees built from small JSON texts through the linked exports, for the tests of the
// JSON writer: a reader of the tests' own, kept apart from the library's code, that
// makes each value a node of its kind (an object's members texts holding their keys,
// each with its value as its one child). Recursive and plain; it reads only texts the
// tests write, and answers 0 for one it cannot read. Numbers are read by strtod, which
// rounds correctly as JavaScript does.
#ifndef VORNIK_TESTS_JSON_BUILDER_H
#define VORNIK_TESTS_JSON_BUILDER_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/kinds.h"
#include "vornik.h"

namespace json_builder {

// A new last child of `parent` of a kind with no payload.
inline double MakeKind(double parent, vornik::ValueKind kind) {
  const double h = VornikCreate(parent);
  VornikSetKind(h, static_cast<double>(static_cast<int>(kind)));
  return h;
}

class Reader {
 public:
  explicit Reader(const char* text) : p_(text) {}

  // Reads one value and appends it under `parent`; 0 when the text is not one.
  double Value(double parent) {
    Space();
    switch (*p_) {
      case '{': {
        ++p_;
        const double object = MakeKind(parent, vornik::ValueKind::Object);
        Space();
        if (*p_ == '}') return ++p_, object;
        for (;;) {
          Space();
          std::string key;
          if (*p_ != '"' || !String(&key)) return 0;
          const double member = VornikCreate(object);
          VornikSetString(member, key.c_str());
          Space();
          if (*p_++ != ':' || !Value(member)) return 0;
          Space();
          if (*p_ == '}') return ++p_, object;
          if (*p_++ != ',') return 0;
        }
      }
      case '[': {
        ++p_;
        const double array = MakeKind(parent, vornik::ValueKind::Array);
        Space();
        if (*p_ == ']') return ++p_, array;
        for (;;) {
          if (!Value(array)) return 0;
          Space();
          if (*p_ == ']') return ++p_, array;
          if (*p_++ != ',') return 0;
        }
      }
      case '"': {
        std::string text;
        if (!String(&text)) return 0;
        const double node = VornikCreate(parent);
        VornikSetString(node, text.c_str());
        return node;
      }
      case 't': return Word("true") ? MakeKind(parent, vornik::ValueKind::True) : 0;
      case 'f': return Word("false") ? MakeKind(parent, vornik::ValueKind::False) : 0;
      case 'n': return Word("null") ? MakeKind(parent, vornik::ValueKind::Null) : 0;
      default: {
        char* end;
        const double real = std::strtod(p_, &end);
        if (end == p_) return 0;
        p_ = end;
        const double node = VornikCreate(parent);
        VornikSetReal(node, real);
        return node;
      }
    }
  }

  bool AtEnd() {
    Space();
    return *p_ == '\0';
  }

 private:
  void Space() {
    while (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r') ++p_;
  }
  bool Word(const char* word) {
    const std::size_t n = std::strlen(word);
    if (std::strncmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }
  static void PutUtf8(std::uint32_t c, std::string* out) {
    if (c < 0x80) {
      *out += static_cast<char>(c);
    } else if (c < 0x800) {
      *out += static_cast<char>(0xC0 | c >> 6), *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += static_cast<char>(0xE0 | c >> 12), *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | c >> 18), *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      *out += static_cast<char>(0x80 | (c >> 6 & 0x3F)), *out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  bool Hex4(std::uint32_t* c) {
    *c = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = *p_++;
      const int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (v < 0) return false;
      *c = *c << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
  }
  bool String(std::string* out) {
    ++p_;  // the opening quote
    for (;;) {
      const char c = *p_++;
      if (c == '\0') return false;
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      const char e = *p_++;
      switch (e) {
        case '"': case '\\': case '/': *out += e; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          std::uint32_t c1;
          if (!Hex4(&c1)) return false;
          if (c1 >= 0xD800 && c1 < 0xDC00 && p_[0] == '\\' && p_[1] == 'u') {
            p_ += 2;
            std::uint32_t c2;
            if (!Hex4(&c2) || c2 < 0xDC00 || c2 > 0xDFFF) return false;
            c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          }
          PutUtf8(c1, out);
          break;
        }
        default: return false;
      }
    }
  }

  const char* p_;
};

// The JSON value of `text` appended under `parent`, as one node; 0 when it is not one.
inline double Build(double parent, const char* text) {
  Reader reader(text);
  const double node = reader.Value(parent);
  return node && reader.AtEnd() ? node : 0;
}

}  // namespace json_builder

#endif
