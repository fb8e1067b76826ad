// The ordinary JSON documents of the json_* patterns (see json_documents.h).
#include "json_documents.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <vector>

#include "documents.h"

namespace bench {

namespace {

constexpr std::size_t kNumbersBytes = 2000000;
constexpr std::size_t kObjectsBytes = 1700000;
constexpr std::size_t kTextsBytes = 600000;

// Writes a document with no whitespace, counting what it writes. A value written after
// Key is that member's value; any other value, or a key, is the next element or member
// of the array or object open last, and gets its comma.
class Writer {
 public:
  explicit Writer(JsonDocumentText& doc) : doc_(doc) {}

  void Open(char bracket) {
    Value();
    doc_.text += bracket;
    first_.push_back(true);
  }
  void Close(char bracket) {
    doc_.text += bracket;
    first_.pop_back();
  }
  void Key(const char* key) {
    Separate();
    String(key, false);
    doc_.text += ':';
    ++doc_.keys;
    afterKey_ = true;
  }
  void Whole(std::int64_t n) {
    Value();
    doc_.text += std::to_string(n);
  }
  void Real(double x) {
    Value();
    AppendReal(doc_.text, x);
    if (x != std::floor(x)) {
      ++doc_.reals;
      doc_.realDigits += ShortestDigits(x);
    }
  }
  void Literal(const char* literal) {
    Value();
    doc_.text += literal;
  }
  // A string value; `escapeAll`: every character above 0x7F as \u escapes (a pair for
  // one beyond the first plane) and '/' as "\/", as some writers do.
  void Text(const std::string& s, bool escapeAll = false) {
    Value();
    String(s, escapeAll);
  }
  void Member(const char* key, const std::string& s, bool escapeAll = false) {
    Key(key);
    Text(s, escapeAll);
  }
  void MemberWhole(const char* key, std::int64_t n) {
    Key(key);
    Whole(n);
  }
  void MemberLiteral(const char* key, const char* literal) {
    Key(key);
    Literal(literal);
  }

 private:
  void Separate() {
    if (first_.empty()) return;
    if (!first_.back()) doc_.text += ',';
    first_.back() = false;
  }
  void Value() {
    ++doc_.values;
    if (afterKey_)
      afterKey_ = false;
    else
      Separate();
  }
  void Escape(unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", code);
    doc_.text += buf;
    ++doc_.escapes;
  }
  void String(const std::string& s, bool escapeAll) {
    std::string& out = doc_.text;
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
      const auto byte = static_cast<unsigned char>(s[i]);
      if (byte >= 0x80 && escapeAll) {
        // The generated texts are well-formed UTF-8 of 2 to 4 bytes a character.
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        unsigned code = byte & (0x7Fu >> length);
        for (int k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        if (code >= 0x10000) {
          Escape(0xD800 + ((code - 0x10000) >> 10));
          Escape(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
          Escape(code);
        }
        i += length;
        continue;
      }
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '/': out += escapeAll ? "\\/" : "/"; break;
        default:
          if (byte < 0x20)
            Escape(byte);
          else
            out += static_cast<char>(byte);
      }
      ++i;
    }
    out += '"';
  }

  JsonDocumentText& doc_;
  std::vector<bool> first_;
  bool afterKey_ = false;
};

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // 0 to n - 1.
  std::int64_t Below(std::int64_t n) { return static_cast<std::int64_t>(engine_() % static_cast<std::uint64_t>(n)); }
  std::int64_t Between(std::int64_t lo, std::int64_t hi) { return lo + Below(hi - lo + 1); }
  bool OneIn(std::int64_t n) { return Below(n) == 0; }
  template <class T, std::size_t N>
  const T& Of(const T (&items)[N]) {
    return items[Below(static_cast<std::int64_t>(N))];
  }

 private:
  std::mt19937_64 engine_;
};

// ---- numbers ----

// A real near `around` (within `spread`) written with `digits` significant digits,
// read back as the nearest double: its shortest form has that many digits or, now and
// then, one or two fewer.
double Coordinate(Random& random, double around, double spread, int digits) {
  const double x = around + spread * (static_cast<double>(random.Below(2000001)) / 1000000.0 - 1.0);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, x);
  // Fresh digits from the text's seventh byte to the exponent (past the first four
  // significant digits of a negative real, five of a positive one), so that they are not
  // those of a short decimal.
  for (char* p = buf + 6; *p && *p != 'e'; ++p) *p = static_cast<char>('0' + random.Below(10));
  return std::strtod(buf, nullptr);
}

void MakeNumbers(JsonDocumentText& doc) {
  Random random(20270104);
  Writer w(doc);
  w.Open('{');
  w.Member("type", "FeatureCollection");
  w.Key("features");
  w.Open('[');
  for (int feature = 0; doc.text.size() < kNumbersBytes; ++feature) {
    w.Open('{');
    w.Member("type", "Feature");
    w.Key("properties");
    w.Open('{');
    w.Member("name", "Region " + std::to_string(feature));
    w.MemberWhole("id", feature);
    w.Close('}');
    w.Key("geometry");
    w.Open('{');
    w.Member("type", "Polygon");
    w.Key("coordinates");
    w.Open('[');
    const double lon = -141 + static_cast<double>(random.Below(8900)) / 100, lat = 42 + static_cast<double>(random.Below(4000)) / 100;
    const std::int64_t rings = random.Between(1, 3);
    for (std::int64_t ring = 0; ring < rings; ++ring) {
      w.Open('[');
      const std::int64_t points = random.Between(100, 1500);
      for (std::int64_t i = 0; i < points; ++i) {
        w.Open('[');
        w.Real(Coordinate(random, lon, 2.0, 15 + static_cast<int>(random.Below(3))));
        w.Real(Coordinate(random, lat, 1.0, 15 + static_cast<int>(random.Below(3))));
        w.Close(']');
      }
      w.Close(']');
    }
    w.Close(']');
    w.Close('}');
    w.Close('}');
  }
  w.Close(']');
  w.Close('}');
}

// ---- objects ----

void MakeObjects(JsonDocumentText& doc) {
  Random random(20270105);
  static const char* const kKinds[] = {"Concert", "Opera", "Ballet", "Recital", "Theatre", "Festival"};
  static const char* const kVenues[] = {"PLEYEL_PLEYEL", "OPERA_BASTILLE", "GARNIER", "SALLE_GAVEAU", "CHATELET"};
  Writer w(doc);
  w.Open('{');
  constexpr int kEvents = 400;
  const std::int64_t firstEvent = 138586341;
  w.Key("events");
  w.Open('[');
  for (int e = 0; e < kEvents; ++e) {
    w.Open('{');
    w.MemberLiteral("description", "null");
    w.MemberWhole("id", firstEvent + e * 17);
    w.MemberLiteral("logo", random.OneIn(3) ? "null" : "\"/images/UE0AAAAACEKo6QAAAAZDSVRN\"");
    w.Member("name", std::string(random.Of(kKinds)) + " " + std::to_string(e));
    w.Key("subTopicIds");
    w.Open('[');
    for (std::int64_t i = random.Between(1, 4); i > 0; --i) w.Whole(337184262 + random.Below(40));
    w.Close(']');
    w.MemberLiteral("subjectCode", "null");
    w.MemberLiteral("subtitle", "null");
    w.Key("topicIds");
    w.Open('[');
    for (std::int64_t i = random.Between(1, 3); i > 0; --i) w.Whole(107888604 + random.Below(20) * 1000);
    w.Close(']');
    w.Close('}');
  }
  w.Close(']');
  w.Key("performances");
  w.Open('[');
  for (std::int64_t p = 0; doc.text.size() < kObjectsBytes; ++p) {
    w.Open('{');
    w.MemberWhole("eventId", firstEvent + random.Below(kEvents) * 17);
    w.MemberWhole("id", 339887544 + p);
    w.MemberLiteral("logo", "null");
    w.MemberLiteral("name", "null");
    w.MemberLiteral("onSale", random.OneIn(4) ? "false" : "true");
    const std::int64_t categories = random.Between(1, 5);
    w.Key("prices");
    w.Open('[');
    for (std::int64_t c = 0; c < categories; ++c) {
      w.Open('{');
      w.MemberWhole("amount", random.Between(10, 180) * 500 + 250);
      w.MemberWhole("audienceSubCategoryId", 337100890);
      w.MemberWhole("seatCategoryId", 338937295 + c);
      w.Close('}');
    }
    w.Close(']');
    w.Key("seatCategories");
    w.Open('[');
    for (std::int64_t c = 0; c < categories; ++c) {
      w.Open('{');
      w.Key("areas");
      w.Open('[');
      for (std::int64_t a = random.Between(1, 6); a > 0; --a) {
        w.Open('{');
        w.MemberWhole("areaId", 205705993 + random.Below(30));
        w.Key("blockIds");
        w.Open('[');
        w.Close(']');
        w.Close('}');
      }
      w.Close(']');
      w.MemberWhole("seatCategoryId", 338937295 + c);
      w.Close('}');
    }
    w.Close(']');
    w.MemberLiteral("seatMapImage", "null");
    w.MemberWhole("start", 1372701600000 + random.Below(400) * 86400000);
    w.Member("venueCode", random.Of(kVenues));
    w.Close('}');
  }
  w.Close(']');
  w.Close('}');
}

// ---- texts ----

// Words of the feed's texts: ASCII, accented Latin (2 bytes a letter), Cyrillic
// (2 bytes), Japanese (3 bytes) and emoji (4 bytes, a surrogate pair when escaped).
const char* const kWords[] = {
    "the", "morning", "train", "was", "late", "again", "so", "coffee", "first", "#photo",
    "caf\xc3\xa9", "na\xc3\xafve", "se\xc3\xb1or", "\xc3\xbc" "ber", "gar\xc3\xa7on",
    "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\xbc\xd0\xb8\xd1\x80",
    "\xe6\x9d\xb1\xe4\xba\xac", "\xe3\x81\x8a\xe3\x81\xaf\xe3\x82\x88\xe3\x81\x86",
    "\xe3\x83\xa2\xe3\x83\x8e\xe3\x83\xa9\xe3\x83\xab", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
    "\xf0\x9f\x98\x80", "\xf0\x9f\x8e\x89", "\"quoted\"", "a/b", "line\nbreak", "tab\there",
};

std::string Sentence(Random& random, std::int64_t words) {
  std::string s;
  for (std::int64_t i = 0; i < words; ++i) {
    if (i) s += ' ';
    s += random.Of(kWords);
  }
  return s;
}

void MakeTexts(JsonDocumentText& doc) {
  Random random(20270106);
  static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const kLanguages[] = {"ja", "en", "fr", "ru", "es"};
  Writer w(doc);
  w.Open('{');
  w.Key("statuses");
  w.Open('[');
  for (std::int64_t s = 0; doc.text.size() < kTextsBytes; ++s) {
    const bool escaped = s % 2 == 0;  // every other status as a writer that escapes all
    const std::int64_t id = 505874924095815 + s * 7919;
    w.Open('{');
    char date[40];
    std::snprintf(date, sizeof date, "%s Aug %02d %02d:%02d:%02d +0000 2014", random.Of(kDays),
                  static_cast<int>(random.Between(1, 31)), static_cast<int>(random.Below(24)),
                  static_cast<int>(random.Below(60)), static_cast<int>(random.Below(60)));
    w.Member("created_at", date);
    w.MemberWhole("id", id);
    w.Member("id_str", std::to_string(id));
    w.Member("text", Sentence(random, random.Between(8, 30)), escaped);
    w.Member("source", "<a href=\"http://twitter.com/download/iphone\" rel=\"nofollow\">Twitter for iPhone</a>",
             escaped);
    w.MemberLiteral("truncated", "false");
    w.Key("user");
    w.Open('{');
    w.MemberWhole("id", 1186275104 + random.Below(1000000));
    w.Member("name", Sentence(random, random.Between(1, 3)), escaped);
    w.Member("screen_name", "user_" + std::to_string(random.Below(100000)));
    w.Member("location", Sentence(random, 1), escaped);
    w.Member("description", Sentence(random, random.Between(10, 40)), escaped);
    w.MemberLiteral("url", "null");
    w.MemberWhole("followers_count", random.Below(100000));
    w.MemberWhole("friends_count", random.Below(5000));
    w.MemberLiteral("verified", random.OneIn(20) ? "true" : "false");
    w.Close('}');
    w.Key("entities");
    w.Open('{');
    w.Key("hashtags");
    w.Open('[');
    for (std::int64_t h = random.Below(3); h > 0; --h) {
      w.Open('{');
      w.Member("text", Sentence(random, 1), escaped);
      w.Key("indices");
      w.Open('[');
      const std::int64_t at = random.Below(100);
      w.Whole(at);
      w.Whole(at + random.Between(2, 12));
      w.Close(']');
      w.Close('}');
    }
    w.Close(']');
    w.Key("urls");
    w.Open('[');
    w.Close(']');
    w.Close('}');
    w.MemberWhole("retweet_count", random.Below(50));
    w.MemberLiteral("favorited", "false");
    w.Member("lang", random.Of(kLanguages));
    w.Close('}');
  }
  w.Close(']');
  w.Key("search_metadata");
  w.Open('{');
  w.Member("next_results", "?max_id=505874847260352512&q=%E4%B8%80&count=100&include_entities=1", true);
  w.MemberWhole("count", 100);
  w.Close('}');
  w.Close('}');
}

}  // namespace

const char* JsonShapeName(JsonShape shape) {
  switch (shape) {
    case JsonShape::kNumbers: return "numbers";
    case JsonShape::kObjects: return "objects";
    case JsonShape::kTexts: return "texts";
  }
  return "";
}

const JsonDocumentText& GetJsonDocument(JsonShape shape) {
  static JsonDocumentText made[std::size(kJsonShapes)];
  static bool ready[std::size(kJsonShapes)];
  const auto i = static_cast<std::size_t>(shape);
  if (!ready[i]) {
    switch (shape) {
      case JsonShape::kNumbers: MakeNumbers(made[i]); break;
      case JsonShape::kObjects: MakeObjects(made[i]); break;
      case JsonShape::kTexts: MakeTexts(made[i]); break;
    }
    ready[i] = true;
  }
  return made[i];
}

}  // namespace bench
