#pragma once

#include <QWidget>
#include <chrono>

namespace quorvalen {

class KivoPressable;
class KivoSetRecorder;

// Minutes (two digits at least, not wrapped at 60), ":", seconds: 2 h 5 min 3 s is "125:03".
QString setRecordingTimeText(std::chrono::microseconds elapsed);

// The record control over the set recorder; a tap starts or stops the recording.
class SetRecordButton : public QWidget {
    Q_OBJECT
public:
    enum class Face { words, icon, circle };

    SetRecordButton(KivoSetRecorder& recorder, Face face, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    KivoPressable* pressable() const { return pressable_; }
    // The word or time shown, and the status the label carries.
    QString statusText() const;
    QString faceText() const;

private:
    class FaceView;
    void toggle();
    void refresh();
    bool recording() const;
    QString timeText() const;

    KivoSetRecorder& recorder_;
    Face face_;
    bool busy_ = false;
    KivoPressable* pressable_ = nullptr;
    FaceView* view_ = nullptr;
};

}  // namespace quorvalen
