/*
 * Replaces the launcher behind mail::OpenComposer with lambdas, so the test can check the program
 * name, the argument list and the failure results without starting a mail program.
 */
#include "platform/core/MailComposer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mail_composer_test {

namespace {

// The launcher set by a test outlives it and holds references to its locals; resetting it in a
// destructor also covers an early return from a failed ASSERT.
struct LauncherGuard {
    ~LauncherGuard() { mail::SetComposerLauncher({}); }
};

TEST(MailComposer, HandsAnArgumentListWithTheAbsoluteAttachment)
{
    LauncherGuard guard;
    QTemporaryDir dir;
    QFile page(dir.filePath("page one.pdf"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("%PDF-1.4\n");
    page.close();
    QStringList args;
    int launches = 0;
    mail::SetComposerLauncher([&](const QString& program, const QStringList& a) {
        EXPECT_EQ(program, "xdg-email");
        args = a;
        ++launches;
        return true;
    });
    // Texts that look like options or shell syntax stay plain values of their option.
    const mail::Compose message{"--attach /etc/passwd", "$(rm -rf ~); `x`", page.fileName()};
    EXPECT_TRUE(mail::OpenComposer(message));
    // List equality checks order and boundaries too: the space in "page one.pdf" must not split
    // the path into two arguments.
    EXPECT_EQ(args, QStringList({"--utf8", "--subject", "--attach /etc/passwd", "--body", "$(rm -rf ~); `x`", "--attach",
                                 QDir(dir.path()).absoluteFilePath("page one.pdf")}));

    // A missing attachment starts nothing; a composer that cannot start is reported.
    EXPECT_FALSE(mail::OpenComposer({"s", "b", dir.filePath("missing.pdf")}));
    // Still 1 from the first message, so the missing file was refused before the launcher was
    // called.
    EXPECT_EQ(launches, 1);
    mail::SetComposerLauncher([](const QString&, const QStringList&) { return false; });
    // With no attachment named, the failure comes from the launcher returning false.
    const Result failed = mail::OpenComposer({"s", "b", QString()});
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.message, "MAPI is not installed.");
}

} // namespace

} // namespace mail_composer_test
