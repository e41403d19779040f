// A store's sign-in page driven by the couch keys, on a page that the test plays: where an
// arrow goes among the page's boxes, Up out of the top, OK on a field asking for the keyboard
// (a password never read back), the keyboard's text going on into the field and Done moving on,
// OK on a link clicking it, one request at a time, a page that went away answering nothing; the
// remote's arrows reaching the page only while it holds the focus; and the load failures in
// plain words.

#include "features/pcgames/login_view.h"
#include "features/pcgames/page_nav.h"
#include "features/pcgames/pc_login_model.h"
#include "input/remote_command.h"
#include "testing/feature_fakes.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <deque>

namespace vt::pcgames {
namespace {

using D = FocusNav::Direction;

// A sign-in form: the account and password fields, a link at the password's right, the button
// under them, and a footer link at the far left, lower down.
const QList<QRectF> kForm{
    {100, 100, 400, 40}, // 0 account
    {100, 160, 400, 40}, // 1 password
    {520, 170, 120, 20}, // 2 "Forgot?" beside the password
    {100, 230, 400, 44}, // 3 Sign in
    {10, 600, 80, 20},   // 4 footer link
};
const QSizeF kPage(1280, 720);

TEST(PageTarget, TheInterfacesRuleOverThePagesBoxes) {
    const struct {
        int from;
        D direction;
        int to;
    } cases[] = {
        {0, D::Down, 1}, {1, D::Down, 3}, {1, D::Right, 2}, {2, D::Left, 1},  {3, D::Up, 1},
        {1, D::Up, 0},   {0, D::Up, -1},  {3, D::Down, 4},  {0, D::Left, -1}, {2, D::Right, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageTarget(kForm[c.from], kForm, c.from, c.direction, kPage), c.to)
            << "from " << c.from << " going " << c.direction;
}

TEST(PageLoadFailure, PlainWordsForTheBrowsersCodes) {
    const struct {
        int domain;
        int code;
        const char* words;
    } cases[] = {
        {7, 502, "The store's server answered with error 502. Try again in a while."},
        {2, -102, "The store's server can't be reached. Check the internet connection."},
        {2, -106, "This computer isn't connected to the internet."},
        {6, -105, "The store's server can't be found. Check the internet connection."},
        {4, -312, "The sign-in page's address isn't one the browser opens."},
        {3, -202, "The page's security certificate isn't valid, so it wasn't opened."},
        {2, -118, "The store's server didn't answer in time. Try again."},
        {2, -199, "The store's server can't be reached. Check the internet connection."},
        {1, -2, "The page didn't load. Try again."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageLoadFailure(c.domain, c.code), c.words) << c.domain << " " << c.code;
}

// The page's side of the script, played from the commands the scripts carry.
struct FakePage {
    struct Control {
        QRectF box;
        QString kind;
        QString value;
    };
    QList<Control> controls;
    int at = -1;
    int field = -1;
    QStringList clicked;
    QList<QJsonObject> commands;
    // Answers wait here when held; otherwise they come at once.
    bool hold = false;
    std::deque<std::function<void()>> waiting;

    static QJsonObject commandOf(const QString& script) {
        const qsizetype library = PageNav::script({}).size() - 4; // the script without "({})"
        const QString json = script.mid(library + 1, script.size() - library - 2);
        return QJsonDocument::fromJson(json.toUtf8()).object();
    }
    QJsonValue describe(int i) const {
        if (i < 0) return QJsonValue();
        const QRectF& b = controls[i].box;
        return QJsonObject{{"kind", controls[i].kind},
                           {"box", QJsonArray{b.x(), b.y(), b.width(), b.height()}}};
    }
    QJsonValue answer(const QJsonObject& c) {
        const QString op = c.value("op").toString();
        if (op == "list") {
            QJsonArray boxes;
            for (const Control& k : controls)
                boxes << QJsonArray{k.box.x(), k.box.y(), k.box.width(), k.box.height()};
            return QJsonObject{{"at", at}, {"page", QJsonArray{1280, 720}}, {"boxes", boxes}};
        }
        if (op == "focus") {
            if (c.value("count").toInt() != controls.size()) return QJsonValue();
            at = c.value("index").toInt();
            return describe(at);
        }
        if (op == "enter") {
            if (at < 0) at = 0;
            return describe(at);
        }
        if (op == "activate") {
            if (at < 0) return QJsonValue();
            const QString& kind = controls[at].kind;
            if (kind != "text" && kind != "password") {
                clicked << QString::number(at);
                return describe(at);
            }
            field = at;
            QJsonObject d = describe(at).toObject();
            d["value"] = kind == "password" ? QString() : controls[at].value;
            return d;
        }
        if (op == "next") {
            at = (field >= 0 ? field : at) + 1;
            return describe(at);
        }
        if (op == "setText") {
            controls[field].value = c.value("text").toString();
            return true;
        }
        return QJsonValue();
    }
    PageNav::Run runner() {
        return [this](const QString& script, auto done) {
            const QJsonObject c = commandOf(script);
            commands << c;
            auto reply = [this, c, done] {
                done(QString::fromUtf8(QJsonDocument(QJsonArray{answer(c)})
                                           .toJson(QJsonDocument::Compact)
                                           .mid(1)
                                           .chopped(1)));
            };
            if (hold)
                waiting.push_back(reply);
            else
                reply();
        };
    }
    QStringList ops() const {
        QStringList out;
        for (const QJsonObject& c : commands)
            out << c.value("op").toString();
        return out;
    }
};

FakePage form() {
    FakePage p;
    p.controls = {{kForm[0], "text", "ann@example.org"},
                  {kForm[1], "password", "old secret"},
                  {kForm[2], "link", ""},
                  {kForm[3], "button", ""},
                  {kForm[4], "link", ""}};
    return p;
}

TEST(PageNav, ArrowsMoveThroughThePageAndUpFromTheTopLeavesIt) {
    FakePage page = form();
    PageNav nav(page.runner());
    QSignalSpy left(&nav, &PageNav::left);
    nav.enter();
    EXPECT_EQ(page.at, 0) << "the first field, when nothing in the page has the focus";
    EXPECT_EQ(nav.ring(), kForm[0]);
    EXPECT_TRUE(nav.key(PageKey::down));
    EXPECT_EQ(page.at, 1);
    EXPECT_TRUE(nav.key(PageKey::right));
    EXPECT_EQ(page.at, 2);
    EXPECT_EQ(nav.ring(), kForm[2]);
    nav.key(PageKey::left);
    nav.key(PageKey::up);
    nav.key(PageKey::up);
    EXPECT_EQ(page.at, 0);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(left[0][0].value<D>(), D::Up);
    // A page whose focus went elsewhere by itself starts again from its first field.
    page.at = -1;
    nav.key(PageKey::down);
    EXPECT_EQ(page.at, 0);
}

TEST(PageNav, OkOnAFieldOpensTheKeyboardWhoseTextGoesIntoThePage) {
    FakePage page = form();
    PageNav nav(page.runner());
    QSignalSpy keyboard(&nav, &PageNav::keyboardRequested);
    auto* field = qobject_cast<PageField*>(nav.field());
    nav.enter();
    nav.key(PageKey::ok);
    ASSERT_EQ(keyboard.count(), 1);
    EXPECT_EQ(field->text(), "ann@example.org");
    EXPECT_EQ(field->echoMode(), 0);
    field->setText("ann@example.orgx");
    EXPECT_EQ(page.controls[0].value, "ann@example.orgx");
    // Done moves on to the next control, the password: its keyboard starts empty, bullets.
    field->submit(field->text());
    EXPECT_EQ(page.at, 1);
    EXPECT_EQ(field->text(), "");
    nav.key(PageKey::ok);
    ASSERT_EQ(keyboard.count(), 2);
    EXPECT_EQ(field->text(), "") << "the page's password is never read";
    EXPECT_EQ(field->echoMode(), 2);
    field->setText("s3cret");
    EXPECT_EQ(page.controls[1].value, "s3cret");
    field->release();
    EXPECT_EQ(field->text(), "");
    // OK on the button clicks it; nothing asks for the keyboard.
    nav.key(PageKey::down);
    nav.key(PageKey::ok);
    EXPECT_EQ(page.clicked, QStringList{"3"});
    EXPECT_EQ(keyboard.count(), 2);
}

TEST(PageNav, OneRequestAtATimeAndALeftPageAnswersNothing) {
    FakePage page = form();
    page.at = 0;
    page.hold = true;
    PageNav nav(page.runner());
    EXPECT_TRUE(nav.key(PageKey::down));
    EXPECT_TRUE(nav.key(PageKey::down)) << "taken, and dropped";
    EXPECT_EQ(page.ops(), QStringList{"list"});
    page.waiting.front()();
    page.waiting.pop_front();
    ASSERT_EQ(page.ops(), (QStringList{"list", "focus"}));
    page.waiting.front()();
    page.waiting.pop_front();
    EXPECT_EQ(page.at, 1);
    EXPECT_EQ(nav.ring(), kForm[1]);

    // The page goes elsewhere while an answer is on its way: the answer is the old page's.
    nav.key(PageKey::down);
    nav.forget();
    EXPECT_TRUE(nav.ring().isEmpty());
    page.waiting.front()();
    page.waiting.pop_front();
    EXPECT_TRUE(page.waiting.empty()) << "no move made from the old page's list";
    nav.key(PageKey::up);
    EXPECT_EQ(page.ops().size(), 4) << "and the next key is asked at once";

    // Done while the focus coming back asks the page where it is: the move on waits its turn.
    nav.forget();
    page.waiting.clear();
    page.field = 1;
    nav.enter();
    qobject_cast<PageField*>(nav.field())->submit({});
    while (!page.waiting.empty()) {
        page.waiting.front()();
        page.waiting.pop_front();
    }
    EXPECT_EQ(page.ops().mid(page.ops().size() - 2), (QStringList{"enter", "next"}));
    EXPECT_EQ(page.at, 2);
}

// A host that records the screens' remote handlers.
class HandlerHost final : public FeatureHost {
  public:
    int addRemoteHandler(std::function<bool(input::RemoteCommand)> handler) override {
        handlers[next] = std::move(handler);
        return next++;
    }
    void removeRemoteHandler(int id) override { handlers.erase(id); }
    bool run(input::RemoteCommand c) {
        for (auto& [id, h] : handlers)
            if (h(c)) return true;
        return false;
    }
    std::map<int, std::function<bool(input::RemoteCommand)>> handlers;
    int next = 1;
};

class DrivenView final : public LoginView {
  public:
    DrivenView(FakePage& page, PageInput& input, bool& focused)
        : page_(page), input_(input), focused_(focused) {}
    void start(Done done) override { done({}); }
    void follow(Address) override {}
    void load(const QString&, Done done) override { done({}); }
    void run(const QString& script, Answer done) override { page_.runner()(script, done); }
    void drive(PageInput input) override { input_ = std::move(input); }
    bool focused() const override { return focused_; }

  private:
    FakePage& page_;
    PageInput& input_;
    bool& focused_;
};

TEST(PcLoginModelPage, TheRemotesArrowsAreThePagesOnlyWhileItHoldsTheFocus) {
    test::FeatureRig<test::StackNav, HandlerHost> rig{QDateTime::currentDateTime()};
    FakePage page = form();
    PageInput input;
    bool focused = false;
    auto model = std::make_unique<PcLoginModel>(
        rig.env, [&] { return std::make_unique<DrivenView>(page, input, focused); });
    model->setStore("gog");
    model->start();
    ASSERT_TRUE(
        rig.core.answer(vt::names::cmd::pcgames_loginUrl, QJsonValue("http://127.0.0.1:5/auth")));
    ASSERT_TRUE(model->ready());
    ASSERT_EQ(rig.host.handlers.size(), 1u);
    EXPECT_FALSE(rig.host.run(input::RemoteCommand::down)) << "the header has the focus";
    EXPECT_TRUE(page.commands.isEmpty());

    focused = true;
    input.focus(true);
    EXPECT_TRUE(model->pageFocused());
    EXPECT_EQ(page.at, 0) << "the page's first field, on entering it";
    EXPECT_TRUE(rig.host.run(input::RemoteCommand::down));
    EXPECT_EQ(page.at, 1);
    EXPECT_TRUE(input.key(PageKey::down)) << "the keyboard's arrows the same";
    EXPECT_EQ(page.at, 3);
    EXPECT_TRUE(rig.host.run(input::RemoteCommand::select));
    EXPECT_EQ(page.clicked, QStringList{"3"});
    EXPECT_FALSE(rig.host.run(input::RemoteCommand::back)) << "Back leaves the screen";

    model.reset();
    EXPECT_TRUE(rig.host.handlers.empty());
}

} // namespace
} // namespace vt::pcgames
