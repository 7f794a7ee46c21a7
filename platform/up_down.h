#pragma once
// A spin control with a buddy edit: two arrow buttons at the edit's right
// edge that move a position within a range, one step per click, repeating
// while a button is held, and the same with the arrow keys in the buddy.
// It reports every step and the end of each gesture; the buddy's text is the
// owner's business, never written here.
//
// A gesture lasts from the first step to the release of the mouse button or
// the arrow key: a key held down, whose repeats some platforms report as a
// release and a press at the same instant, is one gesture however long it
// repeats.

#include <QTimer>
#include <QWidget>

class QLineEdit;

class UpDown : public QWidget {
    Q_OBJECT
public:
    // Notification codes of Scrolled.
    static constexpr int SB_THUMBPOSITION = 4;  // one step, the new position is set
    static constexpr int SB_ENDSCROLL = 8;      // the button or key was let go

    explicit UpDown(QWidget* parent = nullptr);

    // The up arrow moves towards upper, which may lie below lower.
    void SetRange(int newLower, int newUpper);
    int Lower() const { return lower; }
    int Upper() const { return upper; }

    // Positions are signed 16-bit numbers, as the settings words are: what
    // is asked for counts by its low 16 bits, so that the word 65531 is the
    // position -5. A position outside the range is brought to its nearer
    // end. Setting the position never notifies.
    void SetPos(int newPos);
    int GetPos() const { return position; }

    // Sits at the buddy's right edge, taking that much of its width, and
    // answers the up and down keys typed into it.
    void SetBuddy(QLineEdit* newBuddy);
    QLineEdit* Buddy() const { return buddy; }

    QSize sizeHint() const override;

signals:
    // SB_THUMBPOSITION after each step (also when the position stood at the
    // end of the range and did not move), SB_ENDSCROLL at the end of a gesture.
    void Scrolled(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(int direction);  // +1 towards upper, -1 towards lower
    void EndGesture();
    void OnRepeat();
    // A key gesture's release not yet told apart from a repeat ends now.
    void EndKeyGesture();

    int lower = 0;
    int upper = 100;
    int position = 0;
    QLineEdit* buddy = nullptr;
    QTimer repeat;
    int heldDirection = 0;  // arrow button held with the mouse, 0 when none
    int keyDirection = 0;   // arrow key held in the buddy, 0 when none
    // After a key release that may be half of a repeat: its time, and the
    // timer that ends the gesture when no press of that time follows.
    quint64 releaseTime = 0;
    QTimer keyEnd;
};
