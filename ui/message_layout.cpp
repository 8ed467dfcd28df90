#include "ui/message_layout.h"

namespace {

constexpr wchar_t kEllipsis = L'\u2026';

// True when a break before text[at] would split a surrogate pair.
bool SplitsPair(const wchar_t* text, std::size_t at) {
  return at > 0 && text[at - 1] >= 0xD800 && text[at - 1] <= 0xDBFF && text[at] >= 0xDC00 && text[at] <= 0xDFFF;
}

// The end of the paragraph that starts at `at`: its line feed, or the
// carriage return before it, or the text's end.
std::size_t ParagraphEnd(const wchar_t* text, std::size_t length, std::size_t at) {
  while (at < length && text[at] != L'\n') ++at;
  if (at > 0 && text[at - 1] == L'\r') --at;
  return at;
}

// The end of the line that starts at `at` in text[..end): after the last
// space among what fits, else (one long word) where the fitting part ends,
// at least one whole character.
std::size_t LineEnd(const wchar_t* text, std::size_t at, std::size_t end, const LineFit& fit) {
  std::size_t fits = fit.fit(text + at, end - at, fit.context);
  if (fits >= end - at) return end;
  for (std::size_t i = at + fits; i > at; --i) {
    if (text[i] == L' ') return i;
  }
  std::size_t lineEnd = at + (fits == 0 ? 1 : fits);
  if (lineEnd < end && SplitsPair(text, lineEnd)) {
    if (lineEnd - at > 1) {
      --lineEnd;
    } else {
      ++lineEnd;
    }
  }
  return lineEnd;
}

// Writes to `out` the beginning of text[at..end) that fits with the
// ellipsis after it, and the ellipsis; returns the units written.
std::size_t WriteShortenedLine(const wchar_t* text, std::size_t at, std::size_t end, const LineFit& fit,
                               wchar_t* out) {
  std::size_t keep = fit.fit(text + at, end - at, fit.context);
  if (keep > end - at) keep = end - at;
  for (std::size_t i = 0; i < keep; ++i) out[i] = text[at + i];
  for (; keep > 0; --keep) {
    out[keep] = kEllipsis;
    if (fit.fit(out, keep + 1, fit.context) >= keep + 1) break;
  }
  if (keep > 0 && at + keep < end && SplitsPair(text, at + keep)) --keep;
  while (keep > 0 && out[keep - 1] == L' ') --keep;
  out[keep] = kEllipsis;
  return keep + 1;
}

}  // namespace

std::size_t LayOutMessage(const wchar_t* text, std::size_t length, std::size_t maxLines, const LineFit& fit,
                          wchar_t* out, std::size_t* lineCount) {
  // Line breaks and spaces at the end show nothing.
  while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' ')) {
    --length;
  }
  std::size_t written = 0, lines = 0;
  std::size_t lastLineAt = 0, lastLineOut = 0;  // where the last line starts in text and in out
  for (std::size_t start = 0;;) {
    const std::size_t end = ParagraphEnd(text, length, start);
    std::size_t at = start;
    do {
      if (lines == maxLines) {
        if (lines != 0) {
          written = lastLineOut + WriteShortenedLine(text, lastLineAt, ParagraphEnd(text, length, lastLineAt), fit,
                                                     out + lastLineOut);
        }
        out[written] = L'\0';
        *lineCount = lines;
        return written;
      }
      const std::size_t lineEnd = LineEnd(text, at, end, fit);
      if (lines != 0) out[written++] = L'\n';
      lastLineAt = at;
      lastLineOut = written;
      for (; at < lineEnd; ++at) out[written++] = text[at];
      ++lines;
      while (at < end && text[at] == L' ') ++at;
    } while (at < end);
    std::size_t next = end;
    while (next < length && text[next] != L'\n') ++next;
    if (next >= length) break;
    start = next + 1;
  }
  out[written] = L'\0';
  *lineCount = lines;
  return written;
}
