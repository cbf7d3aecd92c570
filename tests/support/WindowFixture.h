#pragma once

#include "StoreFixture.h"
#include "WindowControls.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "ui/Toolkit.h"

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The program opened on a store and its main window, as a user starts it
// but with no banner. Messages are recorded instead of shown.
struct ProgramWindow
{
    QStringList messages;
    std::unique_ptr<Program> program;
    std::unique_ptr<MainWindow> form;

    ProgramWindow()
    {
        toolkit::setMessageSink([this](const QString &t) { messages << t; });
        // The window's remembered state lives in a folder of this process
        // (test executables run side by side), and every test starts from
        // none.
        static const QTemporaryDir settingsFolder;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
        QSettings(QStringLiteral("Talvexa"), QStringLiteral("window")).clear();
    }
    ~ProgramWindow()
    {
        form.reset();
        program.reset();
        toolkit::setMessageSink({});
    }
    ProgramWindow(const ProgramWindow &) = delete;
    ProgramWindow &operator=(const ProgramWindow &) = delete;

    // False when the program refused the store (and told why).
    bool open(const QString &storePath, const QUrl &bannerUrl = {})
    {
        form.reset();
        program.reset();
        Program::Options options;
        options.storePath = storePath;
        options.bannerUrl = bannerUrl;
        program = std::make_unique<Program>(options);
        if (!program->open())
            return false;
        form = std::make_unique<MainWindow>(*program);
        return true;
    }
    WindowControls ui() const { return controls(*form); }
    QueryRunner &runner() const { return program->runner(); }
};

// A window on a store of its own, filled by `fill` before it opens.
struct WindowFixture : ProgramWindow
{
    StoreFixture files;
    // Checks every change of the results list against the model rules.
    std::unique_ptr<QAbstractItemModelTester> modelTester;

    explicit WindowFixture(const std::function<void(ResultStore &)> &fill = {})
    {
        if (fill)
            fill(*files.store);
        files.store.reset();
    }
    bool create()
    {
        if (!open(files.path()))
            return false;
        modelTester = std::make_unique<QAbstractItemModelTester>(
            ui().resultsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        return true;
    }
    ~WindowFixture() { modelTester.reset(); }
    QString cell(int r, int c) const
    {
        return ui().resultsView()->model()->index(r, c).data().toString();
    }
};
