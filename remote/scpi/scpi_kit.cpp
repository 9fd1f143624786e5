#include "remote/scpi/scpi_kit.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages/msg.h"
#include "core/state/system_resource.h"
#include "remote/scpi/scpi.h"

namespace {
constexpr int kMsgBadParameter = 72;  // "Invalid parameter entered!"
}  // namespace

const scpipara kScpiOnOff[] = {{"ON", 1}, {"OFF", 0}, {"1", 1}, {"0", 0}, {"", -1}};

void ScpiAnswer(const char* text) { Scpi.WriteResponseData(text, 0); }

void ScpiAnswerNumber(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", v);
  ScpiAnswer(text);
}

void ScpiAnswerReal(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%-13.6e", v);
  ScpiAnswer(text);
}

long ScpiWhole(double v, long lo, long hi) {
  if (std::isnan(v) || v <= double(lo)) return lo;
  if (v >= double(hi)) return hi;
  return long(v);
}

namespace {
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
const char* SkipDigits(const char* q) {
  while (Digit(*q)) ++q;
  return q;
}
}  // namespace

bool ScpiDecimal(const char* p, double* v, const char** rest) {
  if (!p) return false;
  while (Blank(*p)) ++p;
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  const char* intEnd = SkipDigits(q);
  bool digits = intEnd != q;
  q = intEnd;
  if (*q == '.') {
    const char* fracEnd = SkipDigits(q + 1);
    digits = digits || fracEnd != q + 1;
    q = fracEnd;
  }
  if (!digits) return false;
  // The exponent counts only when digits follow it: "5E" is 5 and a unit "E".
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (Digit(*e)) q = SkipDigits(e);
  }
  // strtod reads exactly the text checked above, which is its own syntax too.
  const std::string text(p, size_t(q - p));
  const double value = std::strtod(text.c_str(), nullptr);
  if (v) *v = value;
  if (rest) *rest = q;
  return true;
}

bool ScpiBlankRest(const char* rest) {
  if (!rest) return true;
  while (Blank(*rest)) ++rest;
  return *rest == '\0';
}

double ScpiSecondsOf(const char* p) {
  struct Unit {
    const char* name;
    double scale;
  };
  static const Unit kUnits[] = {{"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};
  double v = 0;
  const char* rest = nullptr;
  if (!ScpiDecimal(p, &v, &rest)) return std::nan("");
  while (Blank(*rest)) ++rest;
  double scale = 1.0;
  for (const Unit& u : kUnits) {
    const size_t n = std::strlen(u.name);
    if (strncasecmp(rest, u.name, n) == 0) {
      scale = u.scale;
      rest += n;
      break;
    }
  }
  return ScpiBlankRest(rest) ? v * scale : std::nan("");
}

bool ScpiSeconds(const char* p, double* seconds) {
  if (ScpiMissing(p)) return false;
  *seconds = ScpiSecondsOf(p);
  return !ScpiRefuseIf(std::isnan(*seconds));
}

long ScpiLong(const char* p, bool* ok) {
  double v = 0;
  const char* rest = nullptr;
  const bool number = ScpiDecimal(p, &v, &rest) && ScpiBlankRest(rest) && std::trunc(v) == v;
  if (ok) *ok = number;
  return number ? ScpiWhole(v, -kScpiLongLimit, kScpiLongLimit) : 0;
}

bool ScpiNumber(const char* p, long* v) {
  bool ok = false;
  if (ScpiMissing(p)) return false;
  *v = ScpiLong(p, &ok);
  return !ScpiRefuseIf(!ok);
}

int ScpiRefuse() { return ScpiRefuseWith(kMsgBadParameter); }

int ScpiRefuseWith(int n) {
  if (SystemResource.message) SystemResource.message->SetMessage(n);
  return -1;
}

bool ScpiRefuseIf(bool refused) {
  if (refused) ScpiRefuse();
  return refused;
}

void ScpiWarnMissing(const char* p) {
  if (!p) std::printf("Warning : Command parameter missing ... \n");
}

bool ScpiMissing(const char* p) {
  if (p) return false;
  ScpiWarnMissing(p);
  ScpiRefuse();
  return true;
}

int ScpiMatch(const scpipara* words, const char* p) {
  if (!p) return -1;
  const int i = scpi::InstrParaCompare(words, p);
  return i < 0 ? -1 : words[i].value;
}

int ScpiMatchOrRefuse(const scpipara* words, const char* p) {
  const int v = ScpiMatch(words, p);
  return v < 0 ? ScpiRefuse() : v;
}

int ScpiKeyword(const scpipara* words, const char* p) {
  return ScpiMissing(p) ? -1 : ScpiMatchOrRefuse(words, p);
}
