// ModeWindow: what the simple and the advanced window do alike (title, switch request, unload).
#pragma once

#include <QMainWindow>

class ModeWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ModeWindow(QWidget* parent = nullptr);
    ~ModeWindow() override;

    // "Brindle V3.0.0" + suffix; the suffix has four blanks before the mode's name.
    static QString title_for(const QString& suffix);

Q_SIGNALS:
    // The user asked for the other mode; start-up performs the swap.
    void switch_requested();

protected:
    // Fixed single border, minimise button, no maximise button; the size the form was laid out at.
    void apply_window_style();
    // Unload steps, run once whatever closes the window: save the settings, remove the temporary
    // install folder.
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_unloaded = false;
};
