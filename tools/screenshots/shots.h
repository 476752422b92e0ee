// The windows brindle-screenshots renders: one entry per PNG file.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

struct Shot
{
    QString file; // written into the output folder
    // Builds the window as the user would see it; it is shown, rendered and then destroyed.
    std::function<std::unique_ptr<QWidget>()> make;
    // For a window that changes once shown: shows it and calls take() at the moment to render.
    // Without it the window is rendered once it has been shown and painted.
    std::function<void(QWidget& window, const std::function<void()>& take)> show;
};

// Sets up what the windows show (sample folders, a list of previous folders, AppState) inside the
// private home folder the tool runs in.
void prepare_sample_state(const QString& home);

// Every window to render. To add one, append an entry in shots.cpp.
std::vector<Shot> all_shots();
