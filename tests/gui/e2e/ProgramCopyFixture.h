// What the end-to-end tests share: a temporary folder with an application folder "app" for
// copies of the test build of the program, temporary, configuration, home and runtime folders of
// their own, a loopback server that the program asks for updates, and the log that every start of
// the program appends its events to. Every copy started is killed when the test ends, and when the
// test's own process dies.
#pragma once

#include "LoopbackHttpServer.h"
#include "TempFolder.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// Every wait is long enough for a machine under load; none is a measurement.
inline constexpr int kWaitMs = 90000;

class ProgramCopyFixture : public testing::Test {
protected:
    ProgramCopyFixture();
    ~ProgramCopyFixture() override;

    // The bytes of the test build of the program.
    static QByteArray TestBuild();

    // Creates a file (and the folders above it) inside the test's folder, holding these bytes and
    // with this mode; returns its path.
    QString PlaceFile(const QString& relative, const QByteArray& bytes, mode_t mode) const;

    // Starts program_ with the arguments, in the test's folders, pointed at the test's server,
    // with the variables of moreEnvironment_ besides.
    QProcess* Start(const QStringList& arguments);

    // The lines of the log.
    QStringList Log() const;
    // The log as a failure message shows it.
    std::string LogText() const;

    // The test's temporary folder, or the path of an item inside it.
    QString Tmp(const QString& name = {}) const;

    TempFolder root_;
    LoopbackHttpServer server_;
    QString program_;  // the program file that Start starts
    QProcessEnvironment moreEnvironment_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};
