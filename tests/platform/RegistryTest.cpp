/*
 * Writes values of three types through one registry object and reads them back through another,
 * expecting a value of the wrong type to read just like a missing one.
 */
#include "platform/Registry.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(RegistryTest, ValuesOfTheWrongTypeReadAsAbsent)
{
  {
    // The scope ends this object's life, so the reads below come from what was stored.
    Registry registry;
    registry.writeNumber("T/Number", 25);
    registry.writeString("T/Text", "not a number");
    // The length is explicit because a C string would end at the first zero byte.
    registry.writeBinary("T/Binary", QByteArray("\x01\x00\x00\x00", 4));
    registry.writeString("T/Comma", "a, b");
    registry.sync();
  }
  Registry registry;
  EXPECT_EQ(registry.readNumber("T/Number"), 25);
  EXPECT_EQ(registry.readNumber("T/Text"), -1);
  EXPECT_EQ(registry.readNumber("T/Binary"), -1);
  EXPECT_EQ(registry.readNumber("T/Missing"), -1);
  EXPECT_EQ(registry.readString("T/Binary"), QString());
  EXPECT_EQ(registry.readString("T/Comma"), QStringLiteral("a, b"));
  EXPECT_EQ(registry.readBinary("T/Binary"), QByteArray("\x01\x00\x00\x00", 4));
  EXPECT_TRUE(registry.readBinary("T/Text").isEmpty());
  qint64 value = 0;
  EXPECT_FALSE(registry.readNumber("T/Missing", value));
  EXPECT_TRUE(registry.subkeys().contains("T"));
  registry.deleteSubkey("T");
  EXPECT_FALSE(registry.exists("T/Number"));
  EXPECT_TRUE(registry.sync());
  EXPECT_EQ(QFile::permissions(registry.fileName()) & (QFile::ReadOther | QFile::ReadGroup), 0);
}
