/*
 * Checks how a form post chooses its verb, body and headers, first by driving the callback by hand
 * and then over a real connection. A callback created with a form starts as a POST, and a redirect
 * notice turns it into a GET without body or content type. The second test runs the bind in a
 * background job, waits for its result and compares the server's log with that rule.
 */
#include "online/core/CBindStatusCallback.h"
#include "platform/core/HttpAsync.h"
#include "tools/server/PublisherServer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace form_post_test {

using pryxserver::PublisherServer;

TEST(FormPost, VerbAndHeadersFollowTheFormAndTheRedirect)
{
    const QByteArray form = "A=1";
    auto post = CBindStatusCallback::Create(&form, true);
    CBindStatusCallback::BindInfo info;
    // The same info object is filled again after each step, so the later check for an empty body
    // also proves that the old form was cleared from it.
    ASSERT_TRUE(post->GetBindInfo(info));
    EXPECT_EQ(info.verb, CBindStatusCallback::Verb::Post);
    EXPECT_EQ(info.body, form);
    ASSERT_EQ(post->BeginningTransaction().size(), 1u);
    EXPECT_EQ(post->BeginningTransaction()[0].second, QByteArray("application/x-www-form-urlencoded"));

    post->OnProgress(1, {});
    ASSERT_TRUE(post->GetBindInfo(info));
    EXPECT_EQ(info.verb, CBindStatusCallback::Verb::Post) << "only a redirect turns a POST into a GET";
    post->OnProgress(CBindStatusCallback::kStatusRedirecting, "http://127.0.0.1/x");
    ASSERT_TRUE(post->GetBindInfo(info));
    EXPECT_EQ(info.verb, CBindStatusCallback::Verb::Get);
    EXPECT_TRUE(info.body.isEmpty());
    EXPECT_TRUE(post->BeginningTransaction().empty());

    // Without a form the callback is a GET from the start and has no content type to add.
    auto get = CBindStatusCallback::Create(nullptr, false);
    ASSERT_TRUE(get->GetBindInfo(info));
    EXPECT_EQ(info.verb, CBindStatusCallback::Verb::Get);
    EXPECT_TRUE(get->BeginningTransaction().empty());
}

TEST(FormPost, PostsTheFormAndFollowsTheRedirectWithAGet)
{
    PublisherServer server;
    ASSERT_TRUE(server.Start());
    // The form is already encoded: + stands for a space, %3E for > and %26 for an ampersand inside
    // a value, while a bare ampersand separates fields. MSG therefore decodes to "IBM > 90 &
    // rising".
    const QByteArray form = "PIN=5551234&MSG=IBM+%3E+90+%26+rising&FROM=pryx%40example.com";
    auto callback = CBindStatusCallback::Create(&form, true);

    // Run as the user-interface thread does: off the thread, result delivered back.
    http::AsyncRequest async;
    QSignalSpy done(&async, &http::AsyncRequest::Finished);
    // The job uses the test's locals by reference, so they must stay alive until Finished arrives.
    async.StartJob([&](const std::atomic<bool>& cancel) { return callback->Bind(server.BaseUrl() + "/formpost", &cancel); });
    ASSERT_TRUE(done.wait(60000));
    const auto response = done.at(0).at(0).value<http::Response>();
    ASSERT_TRUE(response.ok()) << response.errorText.toStdString();
    EXPECT_EQ(response.status, 200);

    const QMap<QString, QString> fields = server.LastForm();
    EXPECT_EQ(fields.value("PIN"), QString("5551234"));
    EXPECT_EQ(fields.value("MSG"), QString("IBM > 90 & rising"));
    EXPECT_EQ(fields.value("FROM"), QString("pryx@example.com"));

    const auto log = server.Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, QString("POST"));
    EXPECT_EQ(log[0].Header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(log[0].body, form);
    EXPECT_EQ(log[1].method, QString("GET"));
    EXPECT_EQ(log[1].path, QString("/formpost/done"));
    EXPECT_FALSE(log[1].HasHeader("Content-Type"));
    EXPECT_TRUE(log[1].body.isEmpty());
    // An outside service gets neither the account nor the client header.
    for (const auto& r : log) {
        EXPECT_FALSE(r.HasHeader("Authorization"));
        EXPECT_FALSE(r.HasHeader("KWAC"));
    }
    EXPECT_TRUE(callback->Redirected());
    EXPECT_EQ(callback->CurrentVerb(), CBindStatusCallback::Verb::Get);
    EXPECT_FALSE(callback->Binding());
    EXPECT_GT(callback->BytesRead(), 0u);
}

} // namespace form_post_test
