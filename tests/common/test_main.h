// Test entry point: every test process gets its own HOME and XDG folders and runs headless.
#pragma once

#include "app/folder_disposal.h"

#include <QApplication>
#include <QString>
#include <QTest>

namespace brindle::test {

// Creates a private temporary folder and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and XDG_RUNTIME_DIR into it and unsets XDG_CURRENT_DESKTOP, so no test can
// touch the real user's files or follow their desktop's; sets TZ=UTC and LC_ALL=C.UTF-8, so no
// test follows the machine's time zone or language.
// The folder and everything in it is removed when the object goes away.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment&) = delete;
    IsolatedEnvironment& operator=(const IsolatedEnvironment&) = delete;

    // The temporary home folder of this process, without a trailing "/".
    static QString home();

private:
    QString m_root;
};

// Empties the home folder made by IsolatedEnvironment (settings, caches, folders), keeping the
// XDG folders themselves, and resets AppState to its state before start-up.
void reset_user_state();

// Path of a file in ../shared/corpus beside the repository.
QString corpus_file(const QString& name);

// Whether ../shared/corpus is there: a clone of the project alone has no shared/ beside it.
bool corpus_present();

} // namespace brindle::test

// Skips the calling test function when the shared corpus is absent. With BRINDLE_REQUIRE_CORPUS=1
// (CI sets it, and always has the corpus) its absence fails the test instead.
#define BRINDLE_SKIP_WITHOUT_CORPUS()                                                                                  \
    do {                                                                                                               \
        if (!brindle::test::corpus_present()) {                                                                        \
            QVERIFY2(qEnvironmentVariableIntValue("BRINDLE_REQUIRE_CORPUS") != 1,                                      \
                     "the shared corpus (../shared/corpus) is missing and BRINDLE_REQUIRE_CORPUS=1");                  \
            QSKIP("the shared corpus (../shared/corpus) is absent; these cases need it");                              \
        }                                                                                                              \
    } while (false)

#define BRINDLE_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        brindle::test::IsolatedEnvironment isolated_environment;                                                       \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        const int status = QTest::qExec(&tc, argc, argv);                                                              \
        brindle::app::finish_disposals();                                                                              \
        return status;                                                                                                 \
    }
