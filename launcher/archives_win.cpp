#include "launcher/archives.h"

#include "launcher/windows_api.h"

#include "launcher/records.h"
#include "ui/messages.h"

namespace {

constexpr WORD kArchiveResource = 16000;

// True when the executable carries archives: a resource of more than one byte.
bool HasEmbeddedArchives() {
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(kArchiveResource), MAKEINTRESOURCEA(10));  // RT_RCDATA
  return resource != nullptr && SizeofResource(nullptr, resource) > 1;
}

}  // namespace

// Extraction is not available in this build yet: a launcher that carries
// archives says so instead of starting as if it had written them.
void ExtractArchives() {
  if (!HasEmbeddedArchives()) return;
  ShowError("This launcher carries application archives, but this build cannot extract them yet. "
            "The application starts without them.");
}

void StartCleanupChild() {}

void RemoveExtractedFiles(unsigned long) {
  if (!HasEmbeddedArchives()) return;
  ShowError("This build cannot remove extracted application archives yet.");
}
