// Private home and XDG folders for each test process.
#include "common/test_main.h"

#include "app/app_state.h"
#include "app/folder_disposal.h"

#include <QDir>

#include <cstdlib>
#include <unistd.h>

using brindle::app::app_state;

namespace brindle::test {

namespace {
    QString g_home;

    void set_env(const char* name, const QString& value)
    {
        ::setenv(name, QFile::encodeName(value).constData(), 1);
    }
} // namespace

IsolatedEnvironment::IsolatedEnvironment()
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/brindle-test-XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
        std::abort(); // no private folder: never fall back to the real home
    }
    m_root = QFile::decodeName(made);
    g_home = m_root + QStringLiteral("/home");
    QDir().mkpath(g_home);
    QDir().mkpath(m_root + QStringLiteral("/config"));
    QDir().mkpath(m_root + QStringLiteral("/data"));
    QDir().mkpath(m_root + QStringLiteral("/cache"));
    QDir().mkpath(m_root + QStringLiteral("/runtime"));
    QFile::setPermissions(m_root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set_env("HOME", g_home);
    set_env("XDG_CONFIG_HOME", m_root + QStringLiteral("/config"));
    set_env("XDG_DATA_HOME", m_root + QStringLiteral("/data"));
    set_env("XDG_CACHE_HOME", m_root + QStringLiteral("/cache"));
    set_env("XDG_RUNTIME_DIR", m_root + QStringLiteral("/runtime"));
    // The desktop's own mimeapps.list files come first for the desktop named here; a test names
    // one when it needs one.
    ::unsetenv("XDG_CURRENT_DESKTOP");
    // The same clock and language on every machine: dates shown or compared do not move with the
    // machine's time zone, and texts do not follow its locale.
    set_env("TZ", QStringLiteral("UTC"));
    set_env("LC_ALL", QStringLiteral("C.UTF-8"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        set_env("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    }
}

IsolatedEnvironment::~IsolatedEnvironment()
{
    if (!m_root.isEmpty()) {
        // Make anything a test left read-only removable again before deleting the tree.
        QDir(m_root).removeRecursively();
    }
}

QString IsolatedEnvironment::home()
{
    return g_home;
}

void reset_user_state()
{
    brindle::app::finish_disposals(); // nothing of the last test is still being deleted
    const QString root = QFileInfo(g_home).path();
    for (const char* sub : { "home", "config", "data", "cache" }) {
        QDir dir(root + QLatin1Char('/') + QLatin1String(sub));
        dir.removeRecursively();
        QDir().mkpath(dir.path());
    }
    app_state() = AppState{};
}

QString corpus_file(const QString& name)
{
    return QStringLiteral(BRINDLE_CORPUS_DIR "/") + name;
}

bool corpus_present()
{
    return QFileInfo::exists(corpus_file(QStringLiteral("manifest.json")));
}

} // namespace brindle::test
