// frm_unzip: the modal extraction window that runs one extraction with two progress bars.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

class UnzipEngine;

namespace Ui {
class frm_unzip;
}

// Extracts the entries of the ExtractRequest from AppState.current_zipfile into
// AppState.unzip_to_folder. Construct it (that loads it: with extract_scope "ALL" the request is
// filled with every entry of the archive) and exec() it: the first activation starts the run,
// and the window closes itself when the run has ended, however it ended. It offers no way to
// stop a run: no close box, no cancel button, and Escape does nothing.
class frm_unzip : public QDialog
{
    Q_OBJECT

public:
    explicit frm_unzip(QWidget* parent = nullptr);
    ~frm_unzip() override;

    // Activations of the extraction window; only the first one of a run starts it. The count
    // outlives the window and goes back to 0 when a run ends.
    static int activation_count;

public Q_SLOTS:
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void Form_Load();
    void Form_Activate();
    void Get_All_Files();
    void initUNZIP();
    void Extract_Files();
    void SetStatus(int stat, int statvalue, const QString& szText);
    int extract_entry(qint32 entry_number);
    void load_entry(qint32 entry_number);
    void show_unzip_error(int result);
    void restoreStatusBars();

    void unzipctrl2_progress_event(const QString& entry_text, qint32 percent, qint32& reply);
    void unzipctrl2_cancel_query_event(qint32& value1, qint32& value2, qint32& reply);
    void unzipctrl2_message_event(qint32 kind, qint32 value1, qint32 value2, qint32 value3, const QString& text,
                                  QString& title, qint32& reply);

    std::unique_ptr<Ui::frm_unzip> m_ui;
    UnzipEngine* unzipctrl2; // child of the window: a new engine for every run
    int m_listing_error = 0; // result of counting the archive's entries in Get_All_Files
    QElapsedTimer m_repaint_clock;
};
