/*
 * Runs the tests under a core application, with the private home in place before Qt looks up any
 * folder.
 */
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
  TestEnvironment::isolateHome();
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Holmvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
