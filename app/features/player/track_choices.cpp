// The track choices: audio, subtitles, speed and chapters, the menus, the volume and night mode,
#include "vantrel_names.h"
// the delays and the automatic subtitle sync.
#include "features/player/track_choices.h"

#include "features/player/player_rules.h"
#include "features/player/player_view.h"
#include "features/player/subtitle_sync.h"

#include <algorithm>

namespace vt::player {

// notifier_ is initialised before positionGroup_, which is built from it, so their order in the
// class matters. chapterChoices is in the group because its checked row moves with the playback
// position, through chapterIndex().
TrackChoices::TrackChoices(TrackSource& source, QObject* parent)
    : QObject(parent), s_(source), notifier_(this),
      positionGroup_(notifier_.group({"chapterChoices"})) {}

// Subtitles.

void TrackChoices::subtitlesListed(const QJsonArray& list) {
    addonSubtitles_ = list;
    // Set for an empty list too: the remembered language can still match one of the media's own
    // tracks.
    subtitlesLoaded_ = true;
    applyRememberedSubtitle();
}

// Selects the title's remembered subtitle language, at most once per object. It needs the
// duration, the add-on list and the tracks, which come in no fixed order, so an early call just
// returns and a later one does the work. The media's own tracks are tried first, the add-ons'
// subtitles only when none of them matches.
void TrackChoices::applyRememberedSubtitle() {
    if (rememberedApplied_ || s_.rememberedTitle().isEmpty() ||
        s_.settingText("subtitleStart", "remember") != QLatin1String("remember") ||
        s_.durationUs() <= 0 || !subtitlesLoaded_ || !s_.media())
        return;
    // mpv may report the duration before the track list; with no track known yet, this runs
    // again when the list comes.
    const QList<Track> tracks = s_.media()->tracks();
    if (tracks.isEmpty()) return;
    QList<Track> candidates;
    for (const Track& t : tracks) {
        if (t.type != QLatin1String("sub") || t.id == QLatin1String("auto") ||
            t.id == QLatin1String("no"))
            continue;
        // The add-on subtitle picked last is loaded as an external track; as a candidate it would
        // match its own language and be selected again as if it belonged to the media.
        if (addonSubtitleUrl_ && t.external && t.externalFilename == *addonSubtitleUrl_) continue;
        candidates.push_back(t);
    }
    // Set before the core answers, so a second call in the meantime doesn't ask again. It stays
    // set when the answer is an error or empty.
    rememberedApplied_ = true;
    auto alive = s_.alive();
    s_.env().core.call(names::cmd::subtitles_choice, {{"metaId", s_.rememberedTitle()}},
                       [this, alive, candidates](tl::expected<QJsonValue, QString> choice) {
                           // alive is tested first: once it is false, this and s_ may be gone, and
                           // even isOpen() could not be called.
                           if (!*alive || !s_.isOpen() || !choice || !choice->isString()) return;
                           const QString language = choice->toString();
                           if (language.isEmpty()) return;
                           // The candidates are a copy from the time of the question, and the
                           // first one in track order with the language wins.
                           for (const Track& t : candidates) {
                               if (sameLanguage(language, t.lang)) {
                                   if (s_.media()) s_.media()->selectSubtitle({t.id, {}, {}, {}});
                                   return;
                               }
                           }
                           pickedRemembered(language);
                       });
}

// Takes the first add-on subtitle in the language, in list order. It passes remember = false
// because the language has just come from the core and needs no storing.
void TrackChoices::pickedRemembered(const QString& language) {
    for (const QJsonValue& entry : addonSubtitles_) {
        if (sameLanguage(language, entry.toObject().value("lang").toString())) {
            pickAddonSubtitle(entry.toObject(), false);
            return;
        }
    }
}

void TrackChoices::pickAddonSubtitle(const QJsonObject& entry, bool remember) {
    if (!s_.media()) return;
    const QString url = entry.value("url").toString();
    // From here on this URL decides which add-on row is checked, leaves every row of
    // subtitleChoices() unchecked and hides the loaded track in trackChoices().
    addonSubtitleUrl_ = url;
    // autoSync() may have stretched the previous subtitle; that factor belongs to the other file,
    // so a new one starts at normal speed.
    s_.media()->setProperty("sub-speed", "1", nullptr);
    const QString lang = entry.value("lang").toString();
    s_.media()->selectSubtitle({{},
                                url,
                                lang,
                                entry.value("language").toString() + QString::fromUtf8(" · ") +
                                    entry.value("addon").toString()});
    if (remember) rememberLanguage(lang);
}

// Audio and night mode.

double TrackChoices::boost() const {
    // Depends on the codec as well as the setting, so a change in either needs the volume sent
    // again. Until readAudioCodec() has an answer the codec is an empty string.
    return boostFactor(s_.settingBool("nightMode", false), audioCodec());
}

// The player reports the volume it plays at, night mode's lift included.
void TrackChoices::playerVolume(double volume) {
    // volume_ is kept without the lift, so the reported level is divided by the factor that
    // setVolume() multiplied with. With a factor of 1.5, a reported 120 becomes a volume of 80.
    volume_ = volume / boost();
}

double TrackChoices::playerLevel() const {
    // The cap applies after the lift: with a factor of 1.5, a volume of 150 would give 225 and
    // becomes 200.
    return std::clamp(volume_ * boost(), 0.0, 200.0);
}

QString TrackChoices::boostText() const {
    // Looks at the user's own volume, so night mode's lift alone never makes the text appear.
    return volume_ > 100 ? boostLabel(volume_) : QString();
}

// Keeps the volume without the lift and sends the player the lifted one. Callers also pass volume_
// itself, when the boost has changed and the same volume needs another player level.
void TrackChoices::setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 200.0);
    const double lifted = std::clamp(volume_ * boost(), 0.0, 200.0);
    if (s_.media()) s_.media()->setVolume(lifted);
    s_.notifyAll();
}

void TrackChoices::readAudioCodec() {
    if (s_.durationUs() <= 0 || !s_.media()) return;
    auto alive = s_.alive();
    s_.media()->property("audio-codec-name", [this, alive](tl::expected<QString, QString> codec) {
        if (!*alive || !s_.isOpen() || !codec) return;
        const QString lower = codec->toLower();
        // The same codec means the same boost, so the volume isn't sent again.
        if (audioCodec_ == lower) return;
        audioCodec_ = lower;
        setVolume(volume_);
    });
}

// Brings the player in line with the night mode setting. nightApplied_ is empty until the first
// call, which only sets the decoder option; later changes also send the volume again and restart
// the audio track.
void TrackChoices::applyNightMode(std::function<void()> done) {
    const bool night = s_.settingBool("nightMode", false);
    if (nightApplied_ == night || !s_.isOpen()) {
        // done is called even when there is nothing to apply, since a caller may go on from there.
        if (done) done();
        return;
    }
    // Read before nightApplied_ is assigned, because afterwards the first call can't be told from
    // a later one.
    const bool first = !nightApplied_.has_value();
    nightApplied_ = night;
    if (!first) setVolume(volume_);
    auto alive = s_.alive();
    s_.player().setProperty("ad-lavc-ac3drc", night ? "1" : "0",
                            [this, alive, first, done](tl::expected<void, QString>) {
                                if (!*alive) return;
                                // Without a duration nothing is loaded yet, and a track that
                                // starts later takes the option anyway.
                                if (!first && s_.durationUs() > 0) restartAudio();
                                if (done) done();
                            });
}

// The decoder takes the new compression only when the track starts again.
void TrackChoices::restartAudio() {
    if (!s_.isOpen() || !s_.media()) return;
    auto alive = s_.alive();
    s_.media()->property("aid", [this, alive](tl::expected<QString, QString> aid) {
        // With the audio off there is no track to restart, and without an id there would be
        // nothing to go back to.
        if (!*alive || !s_.isOpen() || !aid || aid->isEmpty() || *aid == QLatin1String("no") ||
            !s_.media())
            return;
        const QString id = *aid;
        // The id is set again only in the reply to "no", so the track is really dropped in
        // between; two unordered steps could leave the audio off.
        s_.media()->setProperty("aid", "no", [this, alive, id](tl::expected<void, QString>) {
            if (*alive && s_.isOpen() && s_.media()) s_.media()->setProperty("aid", id, nullptr);
        });
    });
}

void TrackChoices::toggleNightMode() {
    // Only the host's setting changes here; the player follows when applyNightMode() next reads
    // it.
    s_.env().host.setSetting("nightMode", !s_.settingBool("nightMode", false));
    s_.pokeControls();
}

void TrackChoices::setSubDelay(double seconds) {
    // The value roundTenths() returns is both kept and sent, so the views and the player have the
    // same delay.
    subDelay_ = roundTenths(seconds);
    if (s_.media()) s_.media()->setProperty("sub-delay", QString::number(subDelay_), nullptr);
    s_.notifyAll();
}

void TrackChoices::setAudioDelay(double seconds) {
    audioDelay_ = roundTenths(seconds);
    if (s_.media()) s_.media()->setProperty("audio-delay", QString::number(audioDelay_), nullptr);
    s_.notifyAll();
}

// The new rate is kept and announced before the player answers, so the menu's mark moves at once.
// Without a player the rate is only kept.
void TrackChoices::setRate(double rate) {
    playbackRate_ = rate;
    s_.notifyAll();
    if (!s_.media()) return;
    auto alive = s_.alive();
    s_.media()->setProperty("speed", QString::number(rate),
                            [this, alive](tl::expected<void, QString>) {
                                if (*alive && s_.isOpen()) s_.pokeControls();
                            });
}

// The core remembers the title's subtitle language; live TV has no title to remember it for.
void TrackChoices::rememberLanguage(const QString& language) {
    if (s_.rememberedTitle().isEmpty()) return;
    s_.env().core.send(names::cmd::subtitles_setChoice,
                       {{"metaId", s_.rememberedTitle()}, {"language", language}});
}

// The menus.

namespace {

QVariantMap choiceRow(QVariantMap row) {
    row.insert("kind", "choice");
    return row;
}

} // namespace

// Builds one menu's rows, each with the key that choose() needs to act on it. A slot other than
// audio, speed or chapters gets the subtitle menu: the media's own tracks, then the add-ons' under
// a header.
QVariantList TrackChoices::menuRows(const QString& slot) const {
    QVariantList rows;
    if (slot == QLatin1String("audio") || slot == QLatin1String("speed")) {
        for (const QVariant& c : slot == QLatin1String("audio") ? audioChoices() : speedChoices())
            rows.push_back(choiceRow(c.toMap()));
        return rows;
    }
    if (slot == QLatin1String("chapters")) {
        const QVariantList chapters = chapterChoices();
        for (int i = 0; i < chapters.size(); ++i) {
            QVariantMap row = choiceRow(chapters[i].toMap());
            row.insert("index", i);
            rows.push_back(row);
        }
        return rows;
    }
    for (const QVariant& c : subtitleChoices())
        rows.push_back(choiceRow(c.toMap()));
    const QVariantList addons = addonChoices();
    // Without add-on subtitles the divider and header would stand over nothing.
    if (addons.isEmpty()) return rows;
    rows.push_back(QVariantMap{{"kind", "divider"}});
    rows.push_back(QVariantMap{{"kind", "header"}, {"label", "From addons"}});
    for (int i = 0; i < addons.size(); ++i) {
        QVariantMap row = choiceRow(addons[i].toMap());
        // The position in addonSubtitles_, which chooseAddon() takes. The key's mere presence is
        // how choose() tells these rows from the tracks above, which have an id instead.
        row.insert("addon", i);
        rows.push_back(row);
    }
    return rows;
}

QString TrackChoices::menuMark(const QString& slot) const {
    return QString::fromUtf8(slot == QLatin1String("chapters") ? "\u25B6" : "\u2713");
}

void TrackChoices::choose(const QString& slot, const QVariantMap& row) {
    s_.menuChosen();
    if (slot == QLatin1String("audio"))
        chooseAudio(row.value("id").toString());
    else if (slot == QLatin1String("speed"))
        setRate(row.value("speed").toDouble());
    else if (slot == QLatin1String("chapters"))
        chooseChapter(row.value("index").toInt());
    else if (row.contains("addon"))
        chooseAddon(row.value("addon").toInt());
    else
        chooseSubtitle(row.value("id").toString());
    s_.pokeControls();
}

// Lists the player's tracks of one type; a type other than "audio" means subtitles. "auto" is left
// out for both, while "no" stays for subtitles, where it is the off row, and is dropped for audio.
QList<Track> TrackChoices::trackChoices(const QString& type) const {
    QList<Track> out;
    if (!s_.media()) return out;
    const QString mpvType = type == QLatin1String("audio") ? "audio" : "sub";
    for (const Track& t : s_.media()->tracks()) {
        if (t.type != mpvType || t.id == QLatin1String("auto")) continue;
        if (mpvType == QLatin1String("audio") && t.id == QLatin1String("no")) continue;
        // The chosen add-on subtitle already has its row among the add-ons, so its loaded track is
        // not listed a second time.
        if (mpvType == QLatin1String("sub") && addonSubtitleUrl_ && t.external &&
            (t.id == *addonSubtitleUrl_ || t.externalFilename == *addonSubtitleUrl_))
            continue;
        out.push_back(t);
    }
    return out;
}

// The off entry doesn't count as a subtitle, while one listed by an add-on counts before it is
// loaded.
bool TrackChoices::hasSubtitles() const {
    const QList<Track> subs = trackChoices("subtitles");
    return std::any_of(subs.begin(), subs.end(),
                       [](const Track& t) { return t.id != QLatin1String("no"); }) ||
           !addonSubtitles_.isEmpty();
}

QVariantList TrackChoices::audioChoices() const {
    QVariantList out;
    for (const Track& t : trackChoices("audio"))
        out.push_back(QVariantMap{{"id", t.id}, {"label", trackLabel(t)}, {"checked", t.selected}});
    return out;
}

QVariantList TrackChoices::subtitleChoices() const {
    QList<Track> tracks;
    for (const Track& t : trackChoices("subtitles"))
        if (!t.external) tracks.push_back(t);
    const bool hasOff = std::any_of(tracks.begin(), tracks.end(),
                                    [](const Track& t) { return t.id == QLatin1String("no"); });
    // The menu needs an off row even when the player lists none. It counts as selected when no
    // track here is, and goes first.
    if (!hasOff) {
        Track off;
        off.id = "no";
        off.type = "sub";
        off.selected =
            std::none_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.selected; });
        tracks.prepend(off);
    }
    QVariantList out;
    // With an add-on subtitle chosen, no track here is selected and the added off row would seem
    // to be; the test of addonSubtitleUrl_ keeps it unchecked.
    for (const Track& t : tracks)
        out.push_back(QVariantMap{
            {"id", t.id}, {"label", trackLabel(t)}, {"checked", t.selected && !addonSubtitleUrl_}});
    return out;
}

QVariantList TrackChoices::addonChoices() const {
    QVariantList out;
    // The rows keep the order of addonSubtitles_, as their index is used to find the entry again.
    // With no add-on subtitle chosen the optional is empty and equals no URL, not even an empty
    // one.
    for (const QJsonValue& v : addonSubtitles_) {
        const QJsonObject e = v.toObject();
        out.push_back(QVariantMap{{"label", e.value("language").toString()},
                                  {"detail", e.value("addon").toString()},
                                  {"checked", addonSubtitleUrl_ == e.value("url").toString()}});
    }
    return out;
}

QVariantList TrackChoices::speedChoices() const {
    QVariantList out;
    // Comparing doubles exactly works here because a chosen row hands back the very value from
    // kSpeeds. Another rate given to setRate() leaves every row unchecked.
    for (double s : kSpeeds)
        out.push_back(
            QVariantMap{{"speed", s}, {"label", speedEntry(s)}, {"checked", s == playbackRate_}});
    return out;
}

QString TrackChoices::speedButton() const {
    return playbackRate_ == 1.0 ? QString() : speedLabel(playbackRate_) + QString::fromUtf8("×");
}

// The last chapter that has begun, or -1 before the first or without chapters. It relies on
// ascending starts: with 0, 60000 and 120000 ms, a position of 75000000 µs is 75000 ms and gives
// index 1.
int TrackChoices::chapterIndex() const {
    int index = -1;
    for (int i = 0; i < s_.chapters().size(); ++i)
        if (s_.chapters()[i].startMs <= s_.positionUs() / 1000) index = i;
    return index;
}

QVariantList TrackChoices::chapterChoices() const {
    QVariantList out;
    const int current = chapterIndex();
    for (int i = 0; i < s_.chapters().size(); ++i)
        out.push_back(QVariantMap{{"label", s_.chapters()[i].name},
                                  {"detail", fmt(s_.chapters()[i].startMs)},
                                  {"checked", i == current}});
    return out;
}

void TrackChoices::chooseAudio(const QString& id) {
    // Nothing is kept here: the checked row follows the selected flag of the player's own track
    // list.
    if (s_.media()) s_.media()->setProperty("aid", id, nullptr);
}

void TrackChoices::chooseSubtitle(const QString& id) {
    if (!s_.media()) return;
    // While the URL is set, subtitleChoices() checks no row, so it has to go before a track of the
    // media is chosen.
    addonSubtitleUrl_.reset();
    s_.media()->selectSubtitle({id, {}, {}, {}});
    // Stays empty for "no". An empty language is sent to the core as well, and
    // applyRememberedSubtitle() then picks nothing.
    QString language;
    if (id != QLatin1String("no")) {
        for (const Track& t : s_.media()->tracks())
            if (t.type == QLatin1String("sub") && t.id == id) language = t.lang;
    }
    rememberLanguage(language);
    s_.notifyAll();
}

void TrackChoices::chooseAddon(int index) {
    if (index < 0 || index >= addonSubtitles_.size()) return;
    pickAddonSubtitle(addonSubtitles_.at(index).toObject());
    s_.notifyAll();
}

void TrackChoices::chooseChapter(int index) {
    if (index < 0 || index >= s_.chapters().size() || !s_.media()) return;
    s_.media()->seek(s_.chapters()[index].startMs);
}

// The automatic subtitle sync.

void TrackChoices::autoSync() {
    // One sync at a time: syncing_ stays set until the answer comes.
    if (!s_.isOpen() || syncing_ || !s_.syncEnv().makeDecoder) return;
    if (!addonSubtitleUrl_) {
        s_.showNote("Automatic sync works on subtitles from addons. Pick some first.");
        return;
    }
    syncing_ = true;
    s_.showNote(QString::fromUtf8("Syncing subtitles to the speech…"), true);
    // Kept to compare with the current choice when the answer comes, as the user may pick another
    // subtitle meanwhile.
    const QString subtitle = *addonSubtitleUrl_;
    // Durations and positions are in microseconds and the request takes seconds: 5400000000
    // becomes 5400.
    SyncRequest request{s_.url(),
                        s_.headers(),
                        alangFor(s_.settingText("audioLanguage", "eng")),
                        s_.durationUs() / 1e6,
                        s_.positionUs() / 1e6,
                        subtitle};
    auto alive = s_.alive();
    autoSyncSubtitles(s_.syncEnv(), request,
                      [this, alive, subtitle](tl::expected<QJsonValue, QString> answer) {
                          if (!*alive) return;
                          // Cleared before the other checks, so neither a closed session nor an
                          // error blocks the next sync.
                          syncing_ = false;
                          s_.notifyAll();
                          if (!s_.isOpen()) return;
                          if (!answer) {
                              s_.showNote(answer.error());
                              return;
                          }
                          // The result fits only the subtitle it was measured on; for another, or
                          // none, it is dropped.
                          if (addonSubtitleUrl_ != subtitle) return;
                          const QJsonObject reply = answer->toObject();
                          // A value missing from the reply means no correction: speed 1, delay 0.
                          const double speed = reply.value("speed").toDouble(1.0);
                          const double delay = reply.value("delay").toDouble(0.0);
                          if (s_.media())
                              s_.media()->setProperty("sub-speed", QString::number(speed), nullptr);
                          setSubDelay(delay);
                          s_.showNote(syncNote(delay, speed));
                      });
}

} // namespace vt::player
