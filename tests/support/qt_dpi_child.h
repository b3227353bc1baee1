// Runs one test of this binary again in a child process at another font DPI (Qt
// reads QT_FONT_DPI once, at start), without Qt's own scaling, offscreen. The child
// sees QT_FONT_DPI set, which is how the parent test tells itself from it.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <string>

namespace bf::test {

inline bool InDpiChild() { return !qEnvironmentVariableIsEmpty("QT_FONT_DPI"); }

// Fails the calling test unless the test named filter passes in the child.
inline void ExpectPassesAtDpi(const std::string& filter, int dpi) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_FONT_DPI", QString::number(dpi));
  env.insert("QT_ENABLE_HIGHDPI_SCALING", "0");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationFilePath(),
          {QString::fromStdString("--gtest_filter=" + filter)});
  ASSERT_TRUE(p.waitForFinished(60000));
  const std::string out = QString::fromLocal8Bit(p.readAllStandardOutput()).toStdString();
  EXPECT_EQ(p.exitCode(), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace bf::test
