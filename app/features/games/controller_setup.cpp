/*
 * Turns pad presses into a list of role and input pairs, one question per entry of kRoles, and
 * hands the list to the core in a single call. RetroSettings delivers the presses to press(),
 * while skip() and startOver() move the same step_ from the dialog. After each move
 * captureWhileAsking() works out from step_ alone whether capture should be on. The label, hint,
 * counter and rows are computed from step_ and binds_ when read, so code that changes either must
 * also emit the matching signals.
 */
#include "features/games/controller_setup.h"
#include "vantrel_names.h"

#include "features/games/retro_settings.h"

#include <QJsonObject>
#include <array>

namespace vt::games {

namespace {

struct Role {
    const char* id;
    const char* label;
    const char* hint;
};
// Indexed by step_, so the row order is the order of the questions. The id is the key a binding is
// stored and sent under; changing one changes what the core receives. The length comes from
// kSteps: a row too many doesn't compile, a row too few leaves null strings at the end.
constexpr std::array<Role, ControllerSetupModel::kSteps> kRoles{{
    {"up", "D-pad up", "The up direction on the cross."},
    {"down", "D-pad down", ""},
    {"left", "D-pad left", ""},
    {"right", "D-pad right", ""},
    {"start", "Start", ""},
    {"select", "Select", ""},
    {"a", "A", "The right face button on a SNES pad."},
    {"b", "B", "The bottom face button on a SNES pad."},
    {"x", "X", "The top face button on a SNES pad."},
    {"y", "Y", "The left face button on a SNES pad."},
    {"l", "L", "The left shoulder button."},
    {"r", "R", "The right shoulder button."},
    {"l2", "L2", "The left trigger."},
    {"r2", "R2", "The right trigger."},
    {"l3", "L3", "Press the left stick in."},
    {"r3", "R3", "Press the right stick in."},
    {"l_y_minus", "Left stick up", "Push the left stick up (down is set to match)."},
    {"l_x_minus", "Left stick left", "Push the left stick left (right is set to match)."},
    {"r_y_minus", "Right stick up", "Push the right stick up."},
    {"r_x_minus", "Right stick left", "Push the right stick left."},
}};

} // namespace

ControllerSetupModel::ControllerSetupModel(QObject* parent)
    : ControllerSetupModel(programEnv(), parent) {}

ControllerSetupModel::ControllerSetupModel(FeatureEnv& env, QObject* parent)
    : QObject(parent), env_(env), settings_(RetroSettings::of(env)) {
    // captureOn_ is still false here, so this call does reach the core.
    capture(true);
    connect(&settings_, &RetroSettings::padPressed, this, &ControllerSetupModel::press);
}

ControllerSetupModel::~ControllerSetupModel() {
    *alive_ = false;
    // Covers a dialog that is removed without finish() having been called; after an earlier
    // finish() it does nothing.
    finish();
}

QString ControllerSetupModel::inputName(const QString& input) {
    static const std::array<std::pair<const char*, const char*>, 12> names{{
        {"a", "A"},
        {"b", "B"},
        {"x", "X"},
        {"y", "Y"},
        {"lb", "Left bumper"},
        {"rb", "Right bumper"},
        {"lt", "Left trigger"},
        {"rt", "Right trigger"},
        {"menu", "Menu"},
        {"view", "View"},
        {"ls", "Left stick press"},
        {"rs", "Right stick press"},
    }};
    for (const auto& [from, to] : names)
        if (input == QLatin1String(from)) return QString::fromLatin1(to);
    // Other names are built from their parts. Underscores go first: "lstick_left" becomes "lstick
    // left", then "Left stick left". A name with none of these parts comes back unchanged.
    QString out = input;
    out.replace('_', ' ');
    out.replace(QStringLiteral("dpad"), QStringLiteral("D-pad"));
    out.replace(QStringLiteral("lstick"), QStringLiteral("Left stick"));
    out.replace(QStringLiteral("rstick"), QStringLiteral("Right stick"));
    return out;
}

QVariantList ControllerSetupModel::roles() const {
    QVariantList out;
    for (int i = 0; i < kSteps; ++i) {
        const QString id = QString::fromLatin1(kRoles[std::size_t(i)].id);
        QString bound;
        for (const auto& [role, input] : binds_)
            if (role == id) bound = input;
        // The question being asked takes precedence over a binding. With step_ at 3, an unanswered
        // row 1 is "unbound" and shows "skipped", while row 5 is "unbound" and shows nothing. At
        // -1 no row is current.
        const QString state = i == step_         ? QStringLiteral("current")
                              : !bound.isEmpty() ? QStringLiteral("bound")
                                                 : QStringLiteral("unbound");
        out.append(QVariantMap{{"label", QString::fromLatin1(kRoles[std::size_t(i)].label)},
                               {"state", state},
                               {"shown", !bound.isEmpty() ? inputName(bound)
                                         : i < step_      ? QStringLiteral("skipped")
                                                          : QString()}});
    }
    return out;
}

QString ControllerSetupModel::label() const {
    return step_ >= 0 && step_ < kSteps ? QString::fromLatin1(kRoles[std::size_t(step_)].label)
                                        : QString();
}

QString ControllerSetupModel::hint() const {
    return step_ >= 0 && step_ < kSteps ? QString::fromLatin1(kRoles[std::size_t(step_)].hint)
                                        : QString();
}

QString ControllerSetupModel::counter() const {
    // step_ counts from zero: the fifth question has step_ 4 and reads "5 of 20".
    return QString::number(step_ + 1) + QStringLiteral(" of ") + QString::number(kSteps);
}

void ControllerSetupModel::press(const QString& input) {
    if (finished_ || input.isEmpty()) return;
    if (step_ < 0) {
        step_ = 0; // the first press only starts the questions
    } else if (step_ < kSteps) {
        const QString role = QString::fromLatin1(kRoles[std::size_t(step_)].id);
        // Removes an earlier answer for the role, so binds_ holds at most one pair per role.
        // Inputs aren't compared, so one button may answer two questions.
        std::erase_if(binds_, [&](const auto& b) { return b.first == role; });
        binds_.emplace_back(role, input);
        ++step_;
    } else {
        return;
    }
    emit stepChanged();
    emit rolesChanged();
    emit saveChanged();
    captureWhileAsking();
}

void ControllerSetupModel::skip() {
    // From -1 this gives 0, so a skip before any press also just starts the questions. From 19 it
    // gives 20, and the clamp holds it there. binds_ is untouched, which is why saveChanged isn't
    // emitted.
    step_ = std::clamp(step_ + 1, 0, kSteps);
    emit stepChanged();
    emit rolesChanged();
    captureWhileAsking();
}

void ControllerSetupModel::startOver() {
    binds_.clear();
    // 0 and not -1: the first question is asked at once, without a starting press. Coming from
    // step 20, captureWhileAsking() then turns capture on again.
    step_ = 0;
    error_.clear();
    emit stepChanged();
    emit rolesChanged();
    emit saveChanged();
    captureWhileAsking();
}

void ControllerSetupModel::captureWhileAsking() {
    capture(step_ < kSteps);
    if (step_ == kSteps) emit done();
}

void ControllerSetupModel::capture(bool on) {
    // Callers ask for the state they want after each step; the command goes out only when that
    // state differs from the last one sent.
    if (on == captureOn_) return;
    captureOn_ = on;
    env_.core.send(names::cmd::retro_capture, {{"on", on}});
}

void ControllerSetupModel::save() {
    if (!canSave()) return;
    saving_ = true;
    error_.clear();
    emit saveChanged();
    QJsonObject binds;
    // A skipped role has no pair, so its key is absent from the object, not present with an empty
    // value.
    for (const auto& [role, input] : binds_)
        binds.insert(role, input);
    // The reply may come after the model is gone. Only alive_ owns the flag, so the weak pointer
    // expires with the model and the callback returns before it touches a member.
    std::weak_ptr<bool> alive = alive_;
    env_.core.call(names::cmd::retro_setControls, {{"binds", binds}},
                   [this, alive](tl::expected<QJsonValue, QString> r) {
                       if (alive.expired()) return;
                       saving_ = false;
                       if (!r) {
                           // Not saved: the dialog stays at "All set" with the bindings.
                           error_ = r.error();
                           emit saveChanged();
                           return;
                       }
                       settings_.load();
                       emit saveChanged();
                       emit saved();
                   });
}

void ControllerSetupModel::finish() {
    if (finished_) return;
    finished_ = true;
    capture(false);
}

} // namespace vt::games
