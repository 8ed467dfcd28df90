#include "runtime/heap_size.h"

#include <cstring>

#include "base/number_text.h"

namespace {

// The text after prefix when option starts with it, else null.
const char* After(const char* option, const char* prefix) {
  std::size_t length = std::strlen(prefix);
  return std::strncmp(option, prefix, length) == 0 ? option + length : nullptr;
}

// The whole-number part of a percentage such as "75" or "62.5" (rounding
// down keeps a size taken from it at or below the VM's); false when the text
// does not start with a digit or names more than 100, which the VM refuses.
bool ParsePercentage(const char* text, std::uint32_t* percent) {
  if (*text < '0' || *text > '9') return false;
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<std::uint32_t>(*text - '0');
    if (value > 100) return false;
  }
  *percent = value;
  return true;
}

// One heap size as the options set it: which option did (the last one wins,
// as in the VM) and the size in MB when it can be read.
struct SetSize {
  const char* option = nullptr;
  bool known = false;
  std::uint32_t megabytes = 0;
};

// Sizes in whole MB, in 32 bits: 4 PB and more count as 4 PB - 1 MB.
std::uint32_t Megabytes(std::uint64_t bytes) {
  bytes >>= 20;
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(bytes);
}

// percent (at most 100) of megabytes, rounded down, without overflow.
std::uint32_t PercentOf(std::uint32_t megabytes, std::uint32_t percent) {
  return megabytes / 100 * percent + megabytes % 100 * percent / 100;
}

// Reads token as one of the options that set a size: the short form (-Xmx,
// -Xms) counts only with a size after it, so that another runtime's option
// that merely starts the same way (-Xmso) is not taken for it.
void ReadSizeOption(const char* token, const char* shortForm, const char* sizeForm, const char* percentForm,
                    std::uint32_t memoryMb, SetSize* size) {
  std::uint64_t value = 0;
  std::uint32_t percent = 0;
  if (const char* text = After(token, shortForm)) {
    if (ParseHeapSize(text, &value)) *size = {token, true, Megabytes(value)};
  } else if (const char* text = After(token, sizeForm)) {
    bool known = ParseHeapSize(text, &value);
    *size = {token, known, Megabytes(value)};
  } else if (const char* text = After(token, percentForm)) {
    bool known = ParsePercentage(text, &percent);
    *size = {token, known, PercentOf(memoryMb, percent)};
  }
}

std::uint32_t ShareOf(std::uint32_t memoryMb, std::uint32_t percent) {
  std::uint32_t megabytes = PercentOf(memoryMb, percent > 100 ? 100 : percent);
  return megabytes == 0 ? 1 : megabytes;
}

void SetSizeOption(char (&option)[kHeapOptionSize], const char* prefix, std::uint32_t megabytes) {
  char digits[kDecimalSize];
  const char* number = Decimal(megabytes, digits);
  std::size_t length = std::strlen(number);
  std::memcpy(option, prefix, 4);
  std::memcpy(option + 4, number, length);
  std::memcpy(option + 4 + length, "m", 2);
}

// ": <N> MB, capped at <cap> MB for a 32-bit runtime"
void SayCapped(TextBuffer* say, std::uint32_t megabytes, std::uint32_t cap) {
  AppendText(say, ": ");
  AppendDecimal(say, megabytes);
  AppendText(say, " MB, capped at ");
  AppendDecimal(say, cap);
  AppendText(say, " MB for a 32-bit runtime");
}

constexpr const char* kMaxSetting = "max-heap-percent";
constexpr const char* kInitialSetting = "initial-heap-percent";

// "<option> already in the options: <setting> left alone"
void SayLeftAlone(TextBuffer* say, const char* option, const char* setting) {
  AppendText(say, option);
  AppendText(say, " already in the options: ");
  AppendText(say, setting);
  AppendText(say, " left alone");
}

// "<setting> <percent> of <memory> MB"
void SayShare(TextBuffer* say, const char* setting, std::uint32_t percent, std::uint32_t memoryMb) {
  AppendText(say, setting);
  AppendText(say, " ");
  AppendDecimal(say, percent);
  AppendText(say, " of ");
  AppendDecimal(say, memoryMb);
  AppendText(say, " MB");
}

}  // namespace

bool ParseHeapSize(const char* text, std::uint64_t* bytes) {
  if (*text < '0' || *text > '9') return false;
  std::uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    unsigned digit = static_cast<unsigned>(*text - '0');
    if (value > UINT64_MAX / 10) return false;
    value = value * 10 + digit;
    if (value < digit) return false;  // wrapped
  }
  unsigned shift = 0;
  switch (*text) {
    case '\0': break;
    case 'k': case 'K': shift = 10; break;
    case 'm': case 'M': shift = 20; break;
    case 'g': case 'G': shift = 30; break;
    case 't': case 'T': shift = 40; break;
    default: return false;
  }
  if (shift != 0 && *++text != '\0') return false;
  if (value > (UINT64_MAX >> shift)) return false;
  *bytes = value << shift;
  return true;
}

HeapOptions ChooseHeapOptions(char* const* tokens, int count, const HeapRequest& request) {
  HeapOptions result = {};
  if (request.maxPercent == 0 && request.initialPercent == 0) return result;
  std::uint32_t memoryMb = Megabytes(request.physicalMemory);
  TextBuffer* say = &result.explanation;
  if (memoryMb == 0) {
    AppendText(say, "memory size unknown: heap percents not applied");
    return result;
  }

  SetSize setMax;
  SetSize setInitial;
  for (int i = 0; i < count; ++i) {
    if (tokens[i] == nullptr) continue;
    ReadSizeOption(tokens[i], "-Xmx", "-XX:MaxHeapSize=", "-XX:MaxRAMPercentage=", memoryMb, &setMax);
    ReadSizeOption(tokens[i], "-Xms", "-XX:InitialHeapSize=", "-XX:InitialRAMPercentage=", memoryMb, &setInitial);
  }
  std::uint32_t cap = request.runtimeIs32Bit ? (request.cap32BitMb == 0 ? 1 : request.cap32BitMb) : UINT32_MAX;

  // The maximum the VM will use when it can be known, else the cap.
  std::uint32_t ceiling = cap;
  bool ceilingIsCap = true;
  if (setMax.known) {
    ceiling = setMax.megabytes;
    ceilingIsCap = false;
  }
  if (request.maxPercent != 0) {
    if (setMax.option != nullptr) {
      SayLeftAlone(say, setMax.option, kMaxSetting);
    } else {
      std::uint32_t megabytes = ShareOf(memoryMb, request.maxPercent);
      SayShare(say, kMaxSetting, request.maxPercent, memoryMb);
      if (megabytes > cap) {
        SayCapped(say, megabytes, cap);
        megabytes = cap;
      }
      if (setInitial.known && setInitial.megabytes > megabytes) {
        AppendText(say, ", raised to ");
        AppendText(say, setInitial.option);
        AppendText(say, " in the options");
        megabytes = setInitial.megabytes;
      }
      SetSizeOption(result.maxOption, "-Xmx", megabytes);
      AppendText(say, ": ");
      AppendText(say, result.maxOption);
      ceiling = megabytes;
      ceilingIsCap = false;
    }
  }

  if (request.initialPercent != 0) {
    if (say->length != 0) AppendText(say, "; ");
    if (setInitial.option != nullptr) {
      SayLeftAlone(say, setInitial.option, kInitialSetting);
    } else {
      std::uint32_t megabytes = ShareOf(memoryMb, request.initialPercent);
      SayShare(say, kInitialSetting, request.initialPercent, memoryMb);
      if (megabytes > ceiling) {
        if (ceilingIsCap) {
          SayCapped(say, megabytes, cap);
        } else {
          AppendText(say, ": ");
          AppendDecimal(say, megabytes);
          AppendText(say, " MB, lowered to the maximum heap");
        }
        megabytes = ceiling == 0 ? 1 : ceiling;
      }
      SetSizeOption(result.initialOption, "-Xms", megabytes);
      AppendText(say, ": ");
      AppendText(say, result.initialOption);
    }
  }
  return result;
}
