// A "vantrel://" link from a web page or another program: read into its parts, then opened
// against an interface that records what it was asked to do. Only a link of ours with at least
// one part may do anything at all.
#include "fuzz_input.h"

#include "features/links/links.h"

#include <QString>

using namespace vt;

namespace {

struct Core final : input::CoreLink {
    void on(const QString&, Handler) override {}
    QJsonValue last(const QString&) const override { return {}; }
    void send(const QString&, const QJsonObject&) override {}
    // Answers at once, alternating an allowed title and a failure, so both paths run.
    void call(const QString&, const QJsonObject&, Reply done) override {
        if (++calls % 2)
            done(QJsonValue(QJsonObject{{"id", "tt1"}, {"kidsBlocked", false}}));
        else
            done(tl::unexpected(QStringLiteral("The title could not be found.")));
    }
    int calls = 0;
};

struct Actions final : links::LinkActions {
    void bringToFront() override { ++acted; }
    void pushDetails(const QString&, const QString&, const QJsonObject&) override { ++acted; }
    void pushPlayer(const QJsonObject&, const QJsonObject&, const QString&,
                    const QString&) override {
        ++acted;
    }
    void showSearch(const QString&) override { ++acted; }
    void startBestStream(const QJsonObject&, const QString&, PlayStartDone done) override {
        done(QJsonObject{{"ok", true}});
    }
    bool kidsProfile() const override { return kids; }
    bool kids = false;
    int acted = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::text(data, size);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const auto parts = links::linkParts(text);
    if (parts) {
        if (!text.trimmed().startsWith(QStringLiteral("vantrel:"), Qt::CaseInsensitive))
            fuzz::fail("parts were read from a text that is not a vantrel link");
        for (const QString& part : *parts)
            if (part.isEmpty()) fuzz::fail("a link part is empty");
        if (parts->size() >= 3) {
            const QString label = links::episodeLabel(parts->at(2));
            if (!label.isEmpty() && !label.startsWith(u'S')) fuzz::fail("a bad episode label");
        }
    }
    for (const bool kids : {false, true}) {
        Core core;
        Actions actions;
        actions.kids = kids;
        links::LinkOpener(core, actions).open(text);
        if ((!parts || parts->isEmpty()) && (actions.acted != 0 || core.calls != 0))
            fuzz::fail("a text that is no link of ours made the interface act");
    }
    return 0;
}
