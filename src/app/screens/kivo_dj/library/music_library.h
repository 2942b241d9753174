#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "screens/kivo_dj/jingles/jingle_file_picker.h"
#include "screens/kivo_dj/library/music_track.h"
#include "screens/kivo_dj/library/phone_audio.h"
#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/services/music_analyzer.h"

namespace quorvalen {

class KivoEngine;
class KivoSnapshotStream;
struct DeckSnapshot;
namespace platform {
class FileSelector;
}

// loaded: the engine took the track and loads it (the deck shows loading, then the track or, for a file
// it cannot play, the deck as it was); busy (the deck plays or loads), noTrack (nothing queued or no
// such track), cannotLoad (this engine takes no tracks).
enum class LoadOutcome { loaded, busy, noTrack, cannotLoad };

// What an import may ask the user, shown over the panel.
struct MusicImportDialogs {
    QPointer<QWidget> context;
    // A folder (the mounted drive); none when the user cancels.
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
};

// The non-blocking folder dialog over the context.
QCoro::Task<std::optional<QString>> chooseFolderOver(QPointer<QWidget> context);

// The analysis the library runs: the track now analysed, how far it is, and how many wait after it.
struct LibraryAnalysisState {
    QString path;
    double progress = 0;
    int waiting = 0;
    friend bool operator==(const LibraryAnalysisState&, const LibraryAnalysisState&) = default;
};

// A playlist found on an imported drive: its name and the library's copies of its tracks, in its order.
struct LibraryPlaylist {
    QString name;
    QStringList paths;
    friend bool operator==(const LibraryPlaylist&, const LibraryPlaylist&) = default;
};

// The desk's one music library: copies in "<support>/kivo_dj/library" listed in "tracks.json",
// their wave columns in "waves", the trees of imported drives in "usb_trees.json", the queue and the
// history. Every track is analysed once per analysis version, one at a time on the analyzer's worker,
// from the open and after each import. UI thread only.
class MusicLibrary : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        KivoEngine* engine = nullptr;
        KivoSnapshotStream* stream = nullptr;
        QString folder;
        QString usbTreesFile;
        MusicAnalyzer* analyzer = nullptr;
        platform::FileSelector* files = nullptr;
        std::shared_ptr<platform::MethodChannels> channels;
    };
    using PickStep = std::function<QCoro::Task<QList<PickedFile>>()>;

    explicit MusicLibrary(Inputs inputs);

    // Reads "tracks.json": one that holds no JSON object is renamed aside (setFileAside) and the library
    // opens empty; one that cannot be opened fails the open and stays, so no import writes over it.
    QCoro::Task<void> open();
    QCoro::Task<void> close();
    bool isOpened() const { return opened_; }
    bool isClosed() const { return closed_; }

    const QList<MusicTrack>& allTracks() const { return tracks_; }
    std::optional<int> importMarker() const { return importMarker_; }
    // Tracks of the last completed import.
    const QStringList& lastImported() const { return lastImported_; }
    QList<MusicTrack> queue() const { return tracksAt(queue_); }
    QList<MusicTrack> history() const { return tracksAt(history_); }
    const QList<LibraryPlaylist>& playlists() const { return playlists_; }
    // The tracks of the playlist at index, in its order; none for another index.
    QList<MusicTrack> playlistTracks(int index) const;
    const QString& folder() const { return inputs_.folder; }

    // Copies the picked files in and lists them; all or nothing.
    QCoro::Task<void> selectAndImport(PickStep pick, MusicImportDialogs dialogs,
                                      MusicTrackOrigin origin = MusicTrackOrigin::files);
    QCoro::Task<void> importFromDevice(MusicImportDialogs dialogs);
    QCoro::Task<void> importFromUsb(MusicImportDialogs dialogs);
    QCoro::Task<void> importFromAndroidPhone(MusicImportDialogs dialogs, QList<PhoneAudioTrack> tracks);
    // The track analysed now, while one is.
    std::optional<LibraryAnalysisState> analysisState() const;
    // The stored wave columns of an analysed track.
    std::optional<WaveformData> waveformOf(const QString& path) const;

    // Deletes the library's copy; files outside the library folder are never touched.
    QCoro::Task<void> removeTrack(QString path);

    void enqueue(const QString& path);
    LoadOutcome loadTrack(DeckId deck, const QString& path);
    // The title of the track this library loaded onto the deck, while the deck (as the snapshot
    // shows it) still holds that track; none for any other. A load that ended is settled here.
    std::optional<QString> titleOn(DeckId deck, const DeckSnapshot& now);
    // The library's entry of the track this library loaded onto the deck, as the snapshot shows the deck;
    // none for an empty deck, a track from elsewhere or one removed since. Settles nothing, so an older
    // snapshot is as good as the latest.
    std::optional<MusicTrack> trackOn(DeckId deck, const DeckSnapshot& now) const;
    QCoro::Task<LoadOutcome> loadNextFromQueue(DeckId deck);

    // The controllers' browser: one selected entry of allTracks(), the first at the start. Browsing
    // needs an open library with tracks; up is towards the first entry, positive steps go down.
    bool allowsControllerBrowsing() const;
    std::optional<QString> browserSelection() const;
    void moveBrowserSelection(int steps);
    LoadOutcome loadBrowserSelection(DeckId deck);

    // A name for a picked file in the folder: no separators, not "." or "..", a suffix when taken.
    static QString safeNameIn(const QString& folder, const QString& pickedName);
    static bool isAudioFile(const QString& name);

signals:
    void changed();
    // The analysis moved on (analysisState); the tracks it finished come with changed.
    void analysisProgressed();

private:
    void throwIfNotOpen() const;
    QList<MusicTrack> tracksAt(const QStringList& paths) const;
    const MusicTrack* find(const QString& path) const;
    QCoro::Task<void> save();
    QCoro::Task<void> recordUsbTree(QString root, QStringList files);
    // The playlist files of a drive whose listed files were imported as copies (source path to copy).
    QList<LibraryPlaylist> playlistsOf(const QStringList& playlistFiles, const QHash<QString, QString>& copies) const;
    void queueAnalysis(const QStringList& paths);
    QCoro::Task<void> runAnalyses();
    void applyAnalysis(const QString& path, const MusicTrackAnalysis& found);
    // Gives the engine the analysed grid of a track that is the latest load of a deck.
    void handGridToDecks(const MusicTrack& track);
    QString waveFileOf(const QString& path) const;

    // A track on a deck, known by the deck's track generation.
    struct DeckTrack {
        QString title;
        QString path;
        std::int64_t generation = 0;
    };
    struct DeckTracks {
        std::optional<DeckTrack> held;
        std::optional<DeckTrack> loading;  // the generation before the load
        bool loadingSeen = false;          // a snapshot showed the deck loading since the load started
        QString latestLoad;                // the path of the latest load this library started
    };
    const DeckTrack* deckTrackOf(DeckId deck, const DeckSnapshot& now) const;

    Inputs inputs_;
    std::array<DeckTracks, 2> onDecks_;
    bool opened_ = false;
    bool closed_ = false;
    QList<MusicTrack> tracks_;
    QStringList queue_;
    QStringList history_;
    std::optional<int> importMarker_;
    QStringList lastImported_;
    int imports_ = 0;
    int browserIndex_ = 0;
    QList<LibraryPlaylist> playlists_;
    QStringList analysisQueue_;
    std::optional<LibraryAnalysisState> analysing_;
    AnalysisCancel analysisCancel_;
    bool analysisRunning_ = false;
};

}  // namespace quorvalen
