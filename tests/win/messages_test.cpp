// The message routines in console and event-log mode, in process.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/configuration.h"
#include "tests/win/captured_streams.h"
#include "ui/messages.h"

namespace {

std::string SystemText(DWORD error) {
  char text[4000] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0x400, text,
                 sizeof text, nullptr);
  return text;
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    launcherConfig = LauncherConfig{};
    messageTarget = MessageTarget{};
  }
};

TEST_F(Messages, ConsoleNoticesGoToOutputAndErrorsToError) {
  CapturedStreams streams;
  ShowInfo("Servicio %s iniciado.", "Tamo");
  ShowError("No se encuentra la clase: %s", "a/b/Main");
  auto [out, err] = streams.Take();
  EXPECT_EQ(out, "Servicio Tamo iniciado.\n");
  EXPECT_EQ(err, "No se encuentra la clase: a/b/Main\n");
}

// A finished text is never used as a format again.
TEST_F(Messages, PercentSignsReachTheConsoleUnchanged) {
  CapturedStreams streams;
  ShowError("Error en acceso a fichero/directorio: %s", "C:\\100%\\%s%d%n");
  ReportMessage(false, "50% %s");
  auto [out, err] = streams.Take();
  EXPECT_EQ(err, "Error en acceso a fichero/directorio: C:\\100%\\%s%d%n\n");
  EXPECT_EQ(out, "50% %s\n");
}

TEST_F(Messages, ReasonFollowsTheMessageAfterAnEmptyLine) {
  CapturedStreams streams;
  SetLastError(ERROR_FILE_NOT_FOUND);
  ShowErrorWithReason("Error en acceso a fichero/directorio: %s", "CURRENT_DIR");
  auto [out, err] = streams.Take();
  std::string reason = SystemText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(err, "Error en acceso a fichero/directorio: CURRENT_DIR\n\nReason: " + reason + "\n");

  CapturedStreams again;
  SetLastError(ERROR_ACCESS_DENIED);
  ShowLastSystemError();
  EXPECT_EQ(again.Take().second, SystemText(ERROR_ACCESS_DENIED) + "\n");
}

// An error code without a system text still gives a terminated reason.
TEST_F(Messages, ReasonForAnUnknownErrorCode) {
  CapturedStreams streams;
  SetLastError(0x2000ABCD);
  ShowErrorWithReason("Internal error RC0000001");
  std::string err = streams.Take().second;
  EXPECT_EQ(err.rfind("Internal error RC0000001\n\nReason: ", 0), 0u) << err;
  EXPECT_NE(err.find("536914893"), std::string::npos) << err;
}

TEST_F(Messages, ErrorsAreSilentWhileShowErrorsIsClear) {
  showErrors = false;
  CapturedStreams streams;
  ShowError("error");
  ShowErrorWithReason("error with reason");
  ShowLastSystemError();
  ShowInfo("notice");
  auto [out, err] = streams.Take();
  EXPECT_EQ(out, "notice\n");
  EXPECT_EQ(err, "");
}

TEST_F(Messages, DetailsOnTheConsoleFollowTheMessage) {
  CapturedStreams streams;
  ShowErrorWithDetails("linea 1\r\nlinea 2\r\n", "No se puede crear la instacia de la JVM usando %s", "C:\\j\\jvm.dll");
  auto [out, err] = streams.Take();
  EXPECT_EQ(out, "");
  // Lines end in LF here: the stream's text mode makes each a CR LF on the
  // console, so the details' own CR LF ends must not reach it as they are.
  EXPECT_EQ(err, "No se puede crear la instacia de la JVM usando C:\\j\\jvm.dll\n\nDetails:\nlinea 1\nlinea 2\n");
  // Details without a last line end get one.
  CapturedStreams second;
  ShowErrorWithDetails("solo", "%s", "m");
  EXPECT_EQ(second.TakeError(), "m\n\nDetails:\nsolo\n");
}

// In a service every message goes to the event log, and one that comes
// before the service registered its source registers one rather than being
// lost.
TEST_F(Messages, ServiceMessagesGoToTheEventLogWithASourceOnDemand) {
  messageTarget.runningAsService = true;
  launcherConfig.serviceName = "TamoService";
  CapturedStreams streams;
  ShowError("Internal error RC0000003");
  ShowInfo("Servicio %s iniciado.", "TamoService");
  auto [out, err] = streams.Take();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_NE(CurrentEventSource(), nullptr);
  DeregisterServiceEventSource();
}

TEST(CenterWindow, PlacesLargerWindowsAtNegativePositionsKeepingTheirSize) {
  int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  for (int extra : {-201, 0, 301}) {
    int width = screenWidth + extra;
    int height = screenHeight / 2 + extra;
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 5, 5, width, height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    CenterWindow(window);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, (screenWidth - width) / 2);
    EXPECT_EQ(rect.top, (screenHeight - height) / 2);
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.bottom - rect.top, height);
    DestroyWindow(window);
  }
}

}  // namespace
