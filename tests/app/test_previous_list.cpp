// The exchange sort of the history lists: order, duplicates, letter case and equal keys.
#include "app/previous_list.h"
#include "common/test_main.h"

using brindle::app::add_to_previous_list;
using brindle::app::remove_from_previous_list;

// Runs the add and remove functions on small lists and compares the resulting order. The expected
// lists record the exchange procedure exactly, including how it moves entries with equal keys, so
// a stable sort in its place would fail here. File names serve as keys in the first tests and full
// paths in a later one.
class TestPreviousList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void add_by_file_name_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("into empty") << QStringList() << "/a/x.zip" << QStringList({ "/a/x.zip" });
        // By full path "/a/beta.zip" would come first; by file name "alpha.zip" does.
        QTest::newRow("file name order, folders ignored")
            << QStringList({ "/a/beta.zip" }) << "/z/alpha.zip" << QStringList({ "/z/alpha.zip", "/a/beta.zip" });
        QTest::newRow("case variants both kept")
            << QStringList({ "/a/X.ZIP" }) << "/a/x.zip" << QStringList({ "/a/X.ZIP", "/a/x.zip" });
        QTest::newRow("exact duplicate not added but list re-sorted")
            << QStringList({ "/p/a.zip", "/q/a.zip", "/r/b.zip" }) << "/r/b.zip"
            << QStringList({ "/q/a.zip", "/p/a.zip", "/r/b.zip" });
        QTest::newRow("prefix key is smaller")
            << QStringList({ "/a/ab.zip" }) << "/a/a.zip" << QStringList({ "/a/a.zip", "/a/ab.zip" });
    }

    void add_by_file_name()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, added);
        QFETCH(QStringList, after);
        add_to_previous_list(before, added, PreviousListKey::file_name);
        QCOMPARE(before, after);
    }

    void equal_keys_swap_on_every_sort()
    {
        // keys A, A, B with paths p, q: one run gives q, p, B; the next p, q, B again
        QStringList list{ "/p/a.zip", "/q/a.zip", "/r/b.zip" };
        // Here i = 0 exchanges with j = 2, giving b, q, p; i = 1 with j = 0, giving q, b, p; and i
        // = 2 with j = 1, giving q, p, b.
        add_to_previous_list(list, QStringLiteral("/r/b.zip"), PreviousListKey::file_name);
        QCOMPARE(list, QStringList({ "/q/a.zip", "/p/a.zip", "/r/b.zip" }));
        add_to_previous_list(list, QStringLiteral("/r/b.zip"), PreviousListKey::file_name);
        QCOMPARE(list, QStringList({ "/p/a.zip", "/q/a.zip", "/r/b.zip" }));
    }

    void add_by_full_path()
    {
        QStringList list{ "/data/" };
        add_to_previous_list(list, QStringLiteral("/DATA/"), PreviousListKey::full_path);
        add_to_previous_list(list, QStringLiteral("/Archive/"), PreviousListKey::full_path);
        // Already present, so the size stays 3.
        add_to_previous_list(list, QStringLiteral("/Archive/"), PreviousListKey::full_path);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.first(), QStringLiteral("/Archive/"));
        // Only the presence of the two case variants is checked, not their order.
        QVERIFY(list.contains(QStringLiteral("/data/")) && list.contains(QStringLiteral("/DATA/")));
    }

    void remove_positions()
    {
        QStringList list{ "/1.zip", "/2.zip", "/3.zip" };
        remove_from_previous_list(list, 2);
        QCOMPARE(list, QStringList({ "/1.zip", "/3.zip" }));
        // With two entries left, 0 and 3 lie just outside the valid positions 1 to 2, so neither
        // call may remove anything.
        remove_from_previous_list(list, 0);
        remove_from_previous_list(list, 3);
        QCOMPARE(list.size(), 2);
        // Removes the last entry first, so position 1 is still valid for the next call.
        remove_from_previous_list(list, 2);
        remove_from_previous_list(list, 1);
        QVERIFY(list.isEmpty());
    }
};

BRINDLE_TEST_MAIN(TestPreviousList)
#include "test_previous_list.moc"
