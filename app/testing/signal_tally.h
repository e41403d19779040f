#pragma once
// The change signals a step fired: each named signal (no arguments) once per emission, in the
// order the names are given, so a test says which parts of a model notified and how often.

#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace vt::test {

inline QStringList fired(const QObject& object, const QStringList& signalNames,
                         const std::function<void()>& step) {
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const QString& name : signalNames) {
        // SIGNAL()'s form: the code 2, then the signature.
        const QByteArray signature = "2" + name.toLatin1() + "()";
        spies.push_back(std::make_unique<QSignalSpy>(&object, signature.constData()));
        if (!spies.back()->isValid()) return {QStringLiteral("no signal ") + name};
    }
    step();
    QStringList out;
    for (size_t i = 0; i < spies.size(); ++i)
        for (qsizetype n = 0; n < spies[i]->count(); ++n)
            out << signalNames[qsizetype(i)];
    return out;
}

} // namespace vt::test
