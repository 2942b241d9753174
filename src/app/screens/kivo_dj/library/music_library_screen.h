/*
 * A deck panel's music library widget keeps its own view state (compact or wide, search open,
 * armed delete, last shown content) and takes the library data from a controller reading that
 * setReading() can replace. MusicLibraryScreenView is the form in which that data reaches
 * refreshRows() and refreshStatus(). Menus and buttons are KivoPressable entries, and the phone
 * source opens through a callback given at construction.
 */
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/library/music_library_controller_reading.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace quorvalen {

class KivoPressable;

QString musicLibrarySortName(const QWidget* widget, MusicLibrarySort sort);
QString musicLibrarySourceName(const QWidget* widget, MusicLibrarySource source);

// The library of one deck's panel: header with search, import and sort menus, the sources and the
// tracks. Compact on the phone form or below 908 wide.
class MusicLibraryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 908;

    MusicLibraryScreen(MusicLibraryControllerReading* reading, KivoStageForm form, std::function<void()> openPhoneSource,
                       QWidget* parent = nullptr);
    ~MusicLibraryScreen() override;

    void setReading(MusicLibraryControllerReading* reading);
    bool compact() const { return compact_; }
    bool searchOpen() const { return searchOpen_; }
    void toggleSearch();
    void toggleImportMenu();
    void toggleSortMenu();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString text(const char* en, const char* es, const char* pt) const;
    void followReading();
    void updateLayout();
    void placeMenus();
    void closeMenus();
    void refreshRows(const MusicLibraryScreenView& view);
    void refreshStatus(const MusicLibraryScreenView& view);
    void deleteSelected();
    QWidget* menu(const QString& key, const QList<KivoPressable*>& entries);
    // The row comes back by value, so it stays usable when the list is rebuilt; an empty optional
    // has to be handled before any field is read.
    std::optional<MusicLibraryRow> selectedRow() const;

    // Turns null by itself when the reading is destroyed, so it has to be tested before each use.
    QPointer<MusicLibraryControllerReading> reading_;
    // Holding the handle allows exactly this connection to be cut when another reading is
    // followed.
    QMetaObject::Connection following_;
    KivoStageForm form_;
    std::function<void()> openPhoneSource_;
    bool compact_ = false;
    bool searchOpen_ = false;
    std::optional<QString> deleteArmed_;
    // What the list shows: the rows, or the groups of the folders or playlists.
    struct Shown {
        QList<MusicLibraryRow> rows;
        QList<LibraryGroup> groups;
        bool showsGroups = false;
        // Compares rows and groups member by member and in order, so a changed field or a moved
        // row makes two states unequal.
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    // Empty is different from a Shown with no rows: the first holds no content at all, the second
    // an empty list.
    std::optional<Shown> shown_;

    // The widget pointers from here on have no initialiser, so the constructor has to set each one
    // before a method reads it.
    QWidget* titleBlock_;
    QLabel* toDeck_;
    QLineEdit* search_;
    KivoPressable* importButton_;
    KivoPressable* sortButton_;
    KivoPressable* searchToggle_;
    QBoxLayout* bodyLayout_;
    QBoxLayout* sourcesLayout_;
    QList<KivoPressable*> sources_;
    QTreeWidget* tracks_;
    QLabel* empty_;
    QLabel* status_;
    KivoPressable* groupBack_;
    KivoPressable* enqueue_;
    KivoPressable* delete_;
    QWidget* importMenu_;
    QWidget* sortMenu_;
};

}  // namespace quorvalen
