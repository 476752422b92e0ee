// EngineProbe: drives an UnzipEngine as the program's windows do and records its events.
#include "engine_probe.h"

namespace brindle::test {

// Connects lambdas to three signals of a borrowed engine, so that a test can answer the engine's
// questions from prepared replies and read afterwards what was asked. list() and extract() then
// drive the same engine by writing numbered properties, where writing the action property runs the
// step and the results are read back from the engine. The lambdas hold a bare pointer to the probe
// and stay connected while the engine exists, so the probe must be alive whenever the engine runs
// an action.
EngineProbe::EngineProbe(UnzipEngine& engine)
    : m_engine(engine)
{
    QObject::connect(&engine, &UnzipEngine::message_event,
                     [this](qint32 kind, qint32, qint32, qint32, const QString& text, QString&, qint32& reply) {
                         messages.append({ kind, text });
                         if (kind == UnzipEngine::message_file_exists) {
                             // Each question uses up one reply: with {6, 2} a third question gets
                             // -1.
                             reply = overwrite_replies.isEmpty() ? -1 : overwrite_replies.takeFirst();
                         } else if (kind == UnzipEngine::message_password_needed) {
                             // Only the reply is set; the password string is left as it came.
                             reply = 1;
                         }
                     });
    QObject::connect(&engine, &UnzipEngine::progress_event, [this](const QString&, qint32 percent, qint32& reply) {
        progress_percents.append(percent);
        reply = 0;
    });
    QObject::connect(&engine, &UnzipEngine::cancel_query_event, [this](qint32&, qint32&, qint32& reply) {
        ++cancel_queries;
        reply = cancel_reply;
    });
}

int EngineProbe::count_of(int kind) const
{
    return int(std::count_if(messages.begin(), messages.end(), [kind](const auto& m) { return m.first == kind; }));
}

QStringList EngineProbe::texts_of(int kind) const
{
    QStringList texts;
    for (const auto& m : messages) {
        if (m.first == kind) {
            texts << m.second;
        }
    }
    return texts;
}

QStringList EngineProbe::list(const QString& archive)
{
    m_engine.set_property_value(UnzipEngine::zip_file_number, archive);
    m_engine.set_property_value(UnzipEngine::file_spec_number, QStringLiteral("*.*"));
    // Archive and filter must be in place before this write, which starts the listing.
    m_engine.set_property_value(UnzipEngine::action_number, UnzipEngine::action_list);
    QStringList names;
    const qint64 count = m_engine.item_count();
    for (qint64 i = 0; i < count; ++i) {
        m_engine.set_property_value(UnzipEngine::action_number, UnzipEngine::action_list_next);
        if (m_engine.error_code() != 0) {
            break;
        }
        names << m_engine.item_name();
    }
    return names;
}

int EngineProbe::extract(qint64 index, const QString& password)
{
    m_engine.set_property_value(UnzipEngine::item_index_number, index);
    m_engine.set_property_value(UnzipEngine::action_number, UnzipEngine::action_load);
    // The loaded entry's own number becomes the index, and the password goes in before the action
    // that needs it.
    m_engine.set_property_value(UnzipEngine::item_index_number, m_engine.item_number());
    m_engine.set_property_value(UnzipEngine::decrypt_password_number, password);
    m_engine.set_property_value(UnzipEngine::action_number, UnzipEngine::action_extract);
    return m_engine.error_code();
}

} // namespace brindle::test
