/*
 * Runs the tests that need widgets, without a display: the platform is read when QApplication is
 * built, so it is set before.
 */
#include "TestEnvironment.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
  TestEnvironment::isolateHome();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Holmvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
