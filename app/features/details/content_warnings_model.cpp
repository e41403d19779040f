/*
 * Asks the core for a title's warnings, checks the reply and shows the panel for a fixed time.
 * start() sends the request, show() turns the reply into rows and starts the timer, and the timer
 * hides the panel again.
 */
#include "features/details/content_warnings_model.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QPointer>

namespace vt::details {

// An unknown severity keeps its own text as the word, in the same grey as "mild".
Severity severityOf(const QString& severity) {
    if (severity == QLatin1String("severe")) return {"Severe", "#FF8A80"};
    if (severity == QLatin1String("moderate")) return {"Moderate", ""};
    if (severity == QLatin1String("mild")) return {"Mild", "#ADB0BE"};
    return {severity, "#ADB0BE"};
}

ContentWarningsModel::ContentWarningsModel(QObject* parent)
    : ContentWarningsModel(streams::titleEnv(), parent) {}
ContentWarningsModel::ContentWarningsModel(streams::TitleEnv& env, QObject* parent)
    : QObject(parent), env_(env) {}

// A running timer is cancelled; timer_ is 0 when there is none.
ContentWarningsModel::~ContentWarningsModel() {
    if (timer_) env_.clock.cancelTimer(timer_);
}

void ContentWarningsModel::start() {
    if (started_) return;
    started_ = true;
    QPointer<ContentWarningsModel> self(this);
    env_.core.call(names::cmd::warnings, {{"meta", meta_}},
                   [self](tl::expected<QJsonValue, QString> reply) {
                       if (self && reply) self->show(*reply);
                   });
}

// The reply is checked in full before any member changes, so a bad one leaves the panel hidden.
void ContentWarningsModel::show(const QJsonValue& reply) {
    if (!reply.isObject()) return;
    const QJsonObject answer = reply.toObject();
    const QJsonValue list = answer.value("warnings");
    const QJsonValue rating = answer.value("rating");
    if (!(list.isArray() || list.isUndefined() || list.isNull())) return;
    if (!(rating.isString() || rating.isNull() || rating.isUndefined())) return;
    QVariantList warnings;
    for (const QJsonValue& w : list.toArray()) {
        // Checked before the entry is read, so a malformed sixth entry doesn't reject the reply.
        if (warnings.size() == kMaxWarnings) break;
        if (!w.isObject()) return;
        const QJsonObject o = w.toObject();
        const Severity s = severityOf(o.value("severity").toString());
        warnings << QVariantMap{
            {"label", o.value("label").toString()}, {"word", s.word}, {"color", s.color}};
    }
    const QString text = rating.toString();
    if (warnings.isEmpty() && text.isEmpty()) return;
    warnings_ = warnings;
    rating_ = text;
    visible_ = true;
    emit changed();
    QPointer<ContentWarningsModel> self(this);
    timer_ = env_.clock.startTimer(kShownMs, false, [self] {
        if (!self) return;
        // Cleared so that the destructor won't cancel a timer that has already fired.
        self->timer_ = 0;
        self->visible_ = false;
        emit self->changed();
    });
}

QString ContentWarningsModel::ratingLine() const {
    return rating_.isEmpty() ? QString() : "Rated " + rating_;
}

} // namespace vt::details
