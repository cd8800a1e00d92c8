// The program package download against the local publisher server: kept only when it
// is complete and signed with the publisher's key; never left behind otherwise.
#include "appservices/core/AppSettings.h"
#include "online/core/ProgramUpdate.h"
#include "platform/core/Signature.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/resource.h>
#include <thread>

namespace program_update_test {

using programupdate::Download;
using programupdate::kMaxPackageBytes;
using programupdate::Outcome;
using programupdate::Request;
using pryxserver::PackageFault;

namespace {

// Each test gets its own running server, key pair and temporary folders, plus a request that would
// succeed as it stands. A test then changes one side, the server's fault or a field of the
// request, before it calls Download, so a failure can be traced to that one change.
class ProgramUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server keeps the secret half and the request below gets the public half of the same
        // pair. Taking them from two calls would make a good package fail its check.
        keys = pryxserver::GenerateSigningKeys();
        server.SetSigningKey(keys.secretKey);
        package = QByteArray(300000, 'p');
        // Every seventh byte takes the low eight bits of its index, so the pattern repeats only
        // after 7 * 256 = 1792 bytes. In a body of one repeated letter, shifted or swapped pieces
        // would still compare equal.
        for (int i = 0; i < package.size(); i += 7)
            package[i] = char(i);
        server.SetProgramPackage(package);
        ASSERT_TRUE(server.Start());
        QDir().mkpath(dir.filePath("install"));
        QDir().mkpath(dir.filePath("data"));
        // Download builds its own address from this prefix: "/7/219/2433/" leads to
        // "/f/219/2433/15m/install/latest/update.exe", as the good package's test checks.
        request.zipPrepend = server.BaseUrl() + "/7/219/2433/";
        request.dataFolder = dir.filePath("data");
        request.publicKey = keys.publicKey;
        // Answering No ends an attempt at the first question instead of repeating it, and the list
        // lets a test check whether anything was asked.
        request.askRetry = [this](const QString& q) {
            questions << q;
            return false;
        };
    }

    QString Target() const { return dir.filePath("data/update.exe"); }
    // What the download left: the package and its partial file, in the data folder.
    QStringList PackageFiles() const { return QDir(dir.filePath("data")).entryList({"update.exe*"}, QDir::Files); }

    // Declared first and so destroyed last: the folder outlives the server and the request that
    // refers to it.
    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    pryxserver::SigningKeys keys;
    QByteArray package;
    Request request;
    QStringList questions;
};

// The publisher's side: the Ed25519ph signature of `message`.
QByteArray Sign(const QByteArray& message, const QByteArray& secretKey)
{
    // The multi-part calls sign a hash of the message (Ed25519ph). Their result is not
    // interchangeable with that of libsodium's one-shot crypto_sign_detached, so signer and
    // checker must both use this form.
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()));
    // The buffer needs its full 64 bytes beforehand, because libsodium writes straight into it.
    // The length is fixed, hence the null length pointer in the next call.
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return sig;
}

// The program's check of a downloaded file holding `message`.
bool Verify(const QByteArray& message, const QByteArray& sig, const QByteArray& publicKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("package");
    // A file that could not be written also gives false, as the signature check is then skipped.
    return testutil::WriteAll(path, message) && signature::VerifyFile(path, sig, publicKey);
}

} // namespace

TEST(SignatureTest, VerifiesOnlyTheSignedBytesWithTheRightKey)
{
    const auto a = pryxserver::GenerateSigningKeys();
    const auto b = pryxserver::GenerateSigningKeys();
    const QByteArray sig = Sign("package", a.secretKey);
    EXPECT_TRUE(Verify("package", sig, a.publicKey));
    // Same length, last letter changed: only the content can give it away.
    EXPECT_FALSE(Verify("packagf", sig, a.publicKey));
    EXPECT_FALSE(Verify("package", sig, b.publicKey));
    // One byte short of the 64 a signature has.
    EXPECT_FALSE(Verify("package", sig.left(63), a.publicKey));
    EXPECT_EQ(signature::DecodeKey(QString::fromLatin1(a.publicKey.toBase64()), 32), a.publicKey);
    // Text that does not decode to 32 bytes gives an empty key, never a partial one.
    EXPECT_TRUE(signature::DecodeKey("not a key", 32).isEmpty());
}

TEST_F(ProgramUpdateTest, GoodPackageIsKeptWithTheBuildStamp)
{
    // The stamp is stored lowest byte first, so 10 20 30 40 reads back as 0x40302010 below.
    testutil::WriteAll(dir.filePath("data/update.kwc"), QByteArray("\x10\x20\x30\x40", 4));
    // Starts outside the range of percentages, so the 100 checked later can only have come from
    // the callback.
    int lastPercent = -1;
    request.progress = [&](int p) { lastPercent = p; };
    const programupdate::Result r = Download(request);
    ASSERT_EQ(r.outcome, Outcome::Verified) << r.message.toStdString();
    EXPECT_EQ(r.packagePath, Target());
    EXPECT_EQ(testutil::ReadAll(Target()), package);
    EXPECT_EQ(r.buildStamp, 0x40302010);
    EXPECT_EQ(lastPercent, 100);
    EXPECT_EQ(PackageFiles(), QStringList({"update.exe"}));
    // Nothing downloaded lies beside the program, even where its folder could be written.
    EXPECT_TRUE(QDir(dir.filePath("install")).isEmpty());
    const auto sent = server.RequestsTo("/f/219/2433/15m/install/latest/update.exe");
    ASSERT_EQ(sent.size(), 1u);
    // The package request goes out without this header, unlike the stamp requests of the update
    // check.
    EXPECT_FALSE(sent[0].HasHeader("KWAC"));
}

TEST_F(ProgramUpdateTest, BadCutShortOrUnmeasuredPackagesAreDeletedAndReported)
{
    struct Case {
        PackageFault fault;
        const char* message;
    };
    const Case cases[] = {
        {PackageFault::BadSignature, "does not carry a valid signature"},
        {PackageFault::Truncated, "not received completely"},
        {PackageFault::NoContentLength, "not received completely"},
    };
    for (const Case& c : cases) {
        // A package left from before never survives a new attempt.
        testutil::WriteAll(Target(), "stale installer");
        server.SetPackageFault(c.fault);
        const programupdate::Result r = Download(request);
        EXPECT_EQ(r.outcome, Outcome::Failed);
        // A missing length is reported like a cut-short body: without it there is nothing to
        // measure the received bytes against.
        EXPECT_TRUE(r.message.contains(c.message)) << r.message.toStdString();
        EXPECT_EQ(r.caption, QString("Download Error"));
        EXPECT_TRUE(PackageFiles().isEmpty()) << PackageFiles().join(',').toStdString();
    }
}

TEST_F(ProgramUpdateTest, PackageWithoutAnyOfferedSignatureIsDeleted)
{
    // The server signs nothing: the ".sig" request answers 404.
    server.SetSigningKey(QByteArray());
    testutil::WriteAll(Target(), "stale installer");
    const programupdate::Result r = Download(request);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.message.contains("does not carry a valid signature")) << r.message.toStdString();
    EXPECT_TRUE(r.packagePath.isEmpty());
    EXPECT_TRUE(PackageFiles().isEmpty()) << PackageFiles().join(',').toStdString();
    bool askedForSignature = false;
    // Looks at the ending only, so the test does not depend on where the signature is kept. It
    // shows that the failure followed a real request for one.
    for (const auto& logged : server.Requests())
        askedForSignature = askedForSignature || logged.path.endsWith(".sig");
    EXPECT_TRUE(askedForSignature);
}

TEST_F(ProgramUpdateTest, NotFoundAndNoKey)
{
    // The server has no package under 9999, so the answer is a plain 404, and its code must appear
    // in the message.
    request.zipPrepend = server.BaseUrl() + "/7/219/9999/";
    programupdate::Result r = Download(request);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.message, QString("File could not be downloaded - Return Code: 404"));
    EXPECT_TRUE(PackageFiles().isEmpty());

    // Without clearing, the 404 attempt above would still be in the log and the check for no
    // requests at the end would fail.
    server.ClearLog();
    request.publicKey.clear();
    r = Download(request);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.message.contains("UpdatePublicKey"));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ProgramUpdateTest, AbortDuringASlowDownloadEndsQuicklyAndLeavesNothing)
{
    // At the server's pace (40 KiB a second) the download would take most of a minute.
    server.SetPackageFault(PackageFault::Slow);
    server.SetProgramPackage(QByteArray(2000000, 'p'));
    std::atomic<bool> cancel{false};
    // Download reads the flag through this pointer while the other thread sets it, so it is atomic
    // and has to outlive the call.
    request.cancel = &cancel;
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    const programupdate::Result r = Download(request);
    // Joined before any check: leaving the function with the thread still joinable would end the
    // whole test program.
    aborter.join();
    EXPECT_EQ(r.outcome, Outcome::Aborted);
    // 2,000,000 bytes at 40,960 a second take about 49 seconds, so an end within 20 shows that the
    // transfer was broken off, not finished.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(PackageFiles().isEmpty());
}

TEST(DemoSigningKeyTest, TheDemoServersKeyPairBelongsTogether)
{
    const QByteArray secret = pryxserver::ReadKeyFile(testutil::SourceDir() + "/tools/server/demo-signing-key.txt");
    const QByteArray pub = signature::DecodeKey(QString::fromLatin1(testutil::ReadAll(testutil::SourceDir() + "/tools/server/demo-signing-key.pub")), 32);
    // Fatal on purpose: libsodium reads 64 bytes of secret key without being told the length, so a
    // shorter one must not reach Sign.
    ASSERT_EQ(secret.size(), 64);
    ASSERT_EQ(pub.size(), 32);
    EXPECT_TRUE(Verify("demo package", Sign("demo package", secret), pub));
}

TEST_F(ProgramUpdateTest, APackageLargerThanAProgramCanBeIsRefusedBeforeItIsWritten)
{
    // One byte under the package's size, 299,999 against 300,000, so the smallest possible excess
    // is already refused.
    request.maxPackageBytes = package.size() - 1;
    const programupdate::Result r = Download(request);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.message.startsWith("The program update was refused: The server's answer is larger than")) << r.message.toStdString();
    EXPECT_TRUE(PackageFiles().isEmpty());
    // Trying again could not make the package smaller, so no retry is offered.
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_GT(kMaxPackageBytes, qint64(64) << 20);   // room for a program with its libraries
    EXPECT_LE(kMaxPackageBytes, qint64(1) << 30);    // and far below the archives' 4 GiB
}

// The file is written and signed in 1 MiB pieces, 96 in all, so the test never holds the whole of
// it. Doing so would raise the memory peak beforehand and hide what the check itself uses.
TEST(SignatureTest, AFileIsCheckedAPieceAtATimeNotReadWhole)
{
    const auto keys = pryxserver::GenerateSigningKeys();
    QTemporaryDir dir;
    const QString path = dir.filePath("update.exe");
    QByteArray piece(1 << 20, 'u');
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    crypto_sign_state state;
    crypto_sign_init(&state);
    for (int i = 0; i < 96; ++i) {
        // Gives each piece its own first byte, so pieces read twice, skipped or out of order
        // change the hash.
        piece[0] = char(i);
        ASSERT_EQ(f.write(piece), piece.size());
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(piece.constData()), quint64(piece.size()));
    }
    // Closing writes out what is still buffered; the check opens the file by its path and must
    // find all of it.
    f.close();
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(keys.secretKey.constData()));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_TRUE(signature::VerifyFile(path, sig, keys.publicKey));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // The peak counts in kilobytes on Linux, so the limit is 16 MiB, while reading the file whole
    // would need about 96 MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "kilobytes more at the peak";
    // One flipped bit in the signature, with the file untouched, must be enough to fail.
    sig[5] = char(sig[5] ^ 1);
    EXPECT_FALSE(signature::VerifyFile(path, sig, keys.publicKey));
}

} // namespace program_update_test
