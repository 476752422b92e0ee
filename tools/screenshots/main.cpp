// brindle-screenshots: renders each window headless at 96 DPI into PNG files, and names any text
// that does not fit its control.
//   brindle-screenshots OUTPUT_FOLDER
#include "shots.h"

#include "ui/window_font.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using brindle::ui::apply_window_font;

namespace {

// Labels, buttons and check boxes whose text needs more room than the control has.
QStringList clipped_controls(const QWidget& window)
{
    QStringList found;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisible()) {
            continue;
        }
        const QRect room = label->contentsRect();
        const bool clipped = label->wordWrap()
            ? label->heightForWidth(label->width()) > label->height()
            : label->sizeHint().width() > label->width() || label->sizeHint().height() > label->height() + 2;
        if (clipped || room.isEmpty()) {
            found << QStringLiteral("%1 (%2x%3, wants %4x%5)")
                         .arg(label->objectName())
                         .arg(label->width())
                         .arg(label->height())
                         .arg(label->sizeHint().width())
                         .arg(label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height());
        }
    }
    // Buttons are measured by their text (and icon) plus a little padding, not by the style's
    // preferred width, which asks for more than the text needs.
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) {
            continue;
        }
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        int widest = 0; // a caption may be broken over lines, as a tall button shows it
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            widest = std::max(widest, button->fontMetrics().horizontalAdvance(line));
        }
        int needed = widest + 12;
        if (!button->icon().isNull()) {
            needed += button->iconSize().width() + 4;
        }
        if (qobject_cast<const QCheckBox*>(button) != nullptr || qobject_cast<const QRadioButton*>(button) != nullptr) {
            needed = button->sizeHint().width();
        }
        if (needed > button->width()) {
            found
                << QStringLiteral("%1 (%2 wide, wants %3)").arg(button->objectName()).arg(button->width()).arg(needed);
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: brindle-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    // Render off screen at 96 DPI, and keep the windows' settings away from the user's own.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "brindle-screenshots: no temporary folder\n");
        return 1;
    }
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        qputenv(name, QFile::encodeName(home.path()));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    QApplication app(argc, argv);
    apply_window_font();

    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "brindle-screenshots: cannot create %s\n", qPrintable(out));
        return 1;
    }
    prepare_sample_state(home.path());

    int failures = 0;
    for (const Shot& shot : all_shots()) {
        std::unique_ptr<QWidget> window = shot.make();
        const QString path = out + QLatin1Char('/') + shot.file;
        bool taken = false;
        const auto take = [&] {
            taken = true;
            if (!window->grab().save(path, "PNG")) {
                std::fprintf(stderr, "brindle-screenshots: cannot write %s\n", qPrintable(path));
                ++failures;
                return;
            }
            std::printf("%s\n", qPrintable(path));
            for (const QString& control : clipped_controls(*window)) {
                std::printf("  text may not fit: %s\n", qPrintable(control));
            }
        };
        if (shot.show) {
            shot.show(*window, take);
        } else {
            window->show();
            QApplication::processEvents();
            take();
        }
        if (!taken) {
            std::fprintf(stderr, "brindle-screenshots: %s was never rendered\n", qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
