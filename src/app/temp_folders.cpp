// The default unzip folder and the temporary install folder.
#include "app/temp_folders.h"

#include "app/app_state.h"
#include "app/file_services.h"
#include "app/product_info.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using brindle::app::app_state;
using brindle::app::delete_folder_tree;
using brindle::app::file_name_from_path;
namespace product_info = brindle::app::product_info;

namespace brindle::app {

void make_unzip_folder()
{
    const QString folder = app_state().last_folder;
    if (!folder.isEmpty()) {
        QDir().mkdir(folder);
    }
}

void make_temp_folder()
{
    const QString folder = app_state().temp_unzip_folder;
    if (!folder.isEmpty()) {
        QDir().mkdir(folder);
    }
}

void remove_temp_folder()
{
    QString p = app_state().temp_unzip_folder;
    if (p.isEmpty()) {
        return;
    }
    if (!p.endsWith(QLatin1Char('/'))) {
        p += QLatin1Char('/');
    }
    const QString entry = p.left(p.size() - 1);
    struct stat st
    {
    };
    if (entry.isEmpty() || ::lstat(QFile::encodeName(entry).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return;
    }
    const QString expected = product_info::product_name + QStringLiteral("_TEMPUNZIP");
    if (file_name_from_path(entry).compare(expected, Qt::CaseInsensitive) != 0) {
        return;
    }
    delete_folder_tree(p);
}

void keep_temp_folder() {}

} // namespace brindle::app
